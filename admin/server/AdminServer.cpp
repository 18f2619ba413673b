#include "AdminServer.h"
#include "UserServer.h"
#include "SettingsServer.h"
#include "OperLogServer.h"

void AdminServer::registerAll()
{
    UserServer::registerAll();
    SettingsServer::registerAll();
    OperLogServer::registerAll();
}
