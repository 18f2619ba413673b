#pragma once
// Registers this subsystem's windows by name with the window registry.
namespace PrintLayoutWindows {
void registerAll();
}
