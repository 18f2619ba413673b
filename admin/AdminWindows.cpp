#include "AdminWindows.h"
#include "MaintenanceWindows.h"

void AdminWindows::registerAll()
{
    MaintenanceWindows::registerAll();
}
