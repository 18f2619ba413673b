#pragma once
// Registers the stock bill windows with the window registry.
namespace StockWindows {
void registerAll();
}
