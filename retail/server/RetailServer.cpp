#include "RetailServer.h"
#include "RetailPrintSeeds.h"

void RetailServer::registerAll()
{
    registerSchema();
    registerProcedures();
    registerCommands();
    RetailPrintSeeds::registerAll();
}
