#include "ServerCatalog.h"
#include "AdminServer.h"
#include "AnalyServer.h"
#include "BranchServer.h"
#include "DocListServer.h"
#include "DrugsServer.h"
#include "ExchangeServer.h"
#include "PartnersServer.h"
#include "PrintLayoutServer.h"
#include "PurchasingServer.h"
#include "RptTransformServer.h"
#include "SalesKindsServer.h"
#include "ProfitKindsServer.h"
#include "StockKindsServer.h"
#include "LossKindsServer.h"
#include "StockSaleKindsServer.h"
#include "PurchaseKindsServer.h"
#include "RetailServer.h"
#include "ShellServer.h"
#include "StockServer.h"
#include "WholesaleServer.h"
#include "WholesaleKindsServer.h"
#include "VerifyServer.h"

void registerAllServers()
{
    // Registration order is migration order: later subsystems build on earlier tables.
    ShellServer::registerAll();
    DrugsServer::registerAll();
    PartnersServer::registerAll();
    StockServer::registerAll();
    PurchasingServer::registerAll();
    PrintLayoutServer::registerAll();
    RetailServer::registerAll();
    WholesaleServer::registerAll();
    VerifyServer::registerAll();
    AdminServer::registerAll();
    BranchServer::registerAll();
    // The report views read the tables above.
    RptTransformServer::registerAll();
    AnalyServer::registerAll();
    DocListServer::registerAll();
    SalesKindsServer::registerAll();
    ProfitKindsServer::registerAll();
    StockKindsServer::registerAll();
    LossKindsServer::registerAll();
    StockSaleKindsServer::registerAll();
    PurchaseKindsServer::registerAll();
    WholesaleKindsServer::registerAll();
    // The head office's copies of what branches send follow the tables they copy.
    ExchangeServer::registerAll();
}
