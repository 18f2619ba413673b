#include "RetailServer.h"
#include "RetailBrowse.h"
#include "RetailPrintSeeds.h"

void RetailServer::registerAll()
{
    registerSchema();
    registerProcedures();
    RetailBrowse::registerProcedures();
    registerCommands();
    RetailPrintSeeds::registerAll();
}
