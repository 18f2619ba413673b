#pragma once
// Registers the purchasing windows with the window registry.
namespace PurchasingWindows {
void registerAll();
}
