#pragma once
// Registers the dosage-form and manufacturer dialogs with the window registry.
namespace DrugsBaseInfoWindows {
void registerAll();
}
