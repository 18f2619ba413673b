#pragma once
// The print views of a transfer to a store and the delivered column settings
// of its two layouts, a schema step after the transfer tables.
namespace TransferPrintViews {
void registerAll();
}
