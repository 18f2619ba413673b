#pragma once
// Registers the administration windows with the window registry.
namespace AdminWindows {
void registerAll();
}
