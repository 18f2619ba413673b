#pragma once
// Registers the drug windows and dialogs by name with the window registry.
namespace DrugsWindows {
void registerAll();
}
