#include "AdminServer.h"
#include "UserServer.h"

void AdminServer::registerAll()
{
    UserServer::registerAll();
}
