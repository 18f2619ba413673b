/*
 * Calls the registration steps for data initialisation, backup and the reminder lists.
 */
#include "MaintenanceServer.h"

void MaintenanceServer::registerAll()
{
    registerDataInit();
    registerBackup();
    registerDailyTip();
}
