#pragma once
// Registers the retail counter's windows in the window registry.
namespace RetailWindows {
void registerAll();
}
