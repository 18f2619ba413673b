#include "RetailServer.h"

void RetailServer::registerAll()
{
    registerSchema();
    registerProcedures();
    registerCommands();
}
