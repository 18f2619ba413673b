#include "RetailServer.h"
#include "RetailBrowse.h"
#include "RetailPrintSeeds.h"
#include "RetailReturn.h"
#include "RetailSettle.h"
#include "SaleTotal.h"
#include "SettlePrintSeeds.h"

void RetailServer::registerAll()
{
    registerSchema();
    registerProcedures();
    RetailBrowse::registerProcedures();
    registerCommands();
    RetailPrintSeeds::registerAll();
    RetailReturn::registerAll();
    RetailSettle::registerAll();
    SaleTotal::registerAll();
    SettlePrintSeeds::registerAll();
}
