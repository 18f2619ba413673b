#pragma once
// Registers data initialisation, backup and restore with the window registry.
namespace MaintenanceWindows {
void registerAll();
}
