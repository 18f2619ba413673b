#pragma once
// Registers this subsystem's windows by name with the window registry.
namespace DrugsWindows {
void registerAll();
}
