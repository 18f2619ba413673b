#include "AdminServer.h"
#include "UserServer.h"
#include "SettingsServer.h"

void AdminServer::registerAll()
{
    UserServer::registerAll();
    SettingsServer::registerAll();
}
