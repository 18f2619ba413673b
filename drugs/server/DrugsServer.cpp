#include "DrugsServer.h"

void DrugsServer::registerAll()
{
    registerSchema();
    registerCommands();
}
