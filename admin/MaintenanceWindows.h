#pragma once
// Registers the reminder windows, data initialisation, backup and restore
// with the window registry.
namespace MaintenanceWindows {
void registerAll();
}
