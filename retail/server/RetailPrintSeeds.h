#pragma once
// The delivered column settings of the retail bill's sheet print-out.
namespace RetailPrintSeeds {
void registerAll();
}
