#include "AdminServer.h"
#include "MaintenanceServer.h"

void AdminServer::registerAll()
{
    MaintenanceServer::registerAll();
}
