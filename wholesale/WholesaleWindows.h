#pragma once
// Registers the wholesale windows with the window registry.
namespace WholesaleWindows {
void registerAll();
}
