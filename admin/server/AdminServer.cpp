/*
 * Chains the registration of the four administration parts, so a caller needs one call.
 */
#include "AdminServer.h"
#include "UserServer.h"
#include "SettingsServer.h"
#include "OperLogServer.h"

#include "MaintenanceServer.h"

void AdminServer::registerAll()
{
    UserServer::registerAll();
    SettingsServer::registerAll();
    OperLogServer::registerAll();
    MaintenanceServer::registerAll();
}
