#include "WholesaleServer.h"

void WholesaleServer::registerAll()
{
    SaleServer::registerSchema();
    SaleServer::registerProcedures();
    SaleServer::registerCommands();
    SaleServer::registerPrints();
    ReturnServer::registerSchema();
    ReturnServer::registerProcedures();
    ReturnServer::registerCommands();
    ReturnServer::registerPrints();
}
