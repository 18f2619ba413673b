#pragma once
// Registers the branch windows with the window registry.
namespace BranchWindows {
void registerAll();
}
