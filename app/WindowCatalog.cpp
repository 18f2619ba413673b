#include "WindowCatalog.h"
#include "AdminWindows.h"
#include "BranchWindows.h"
#include "DrugsWindows.h"
#include "ExchangeWindows.h"
#include "FrmRptTransform.h"
#include "PartnersWindows.h"
#include "PrintLayoutWindows.h"
#include "PurchasingWindows.h"
#include "RetailWindows.h"
#include "StockWindows.h"
#include "WholesaleWindows.h"
#include "modReport.h"
#include "WholesaleKinds.h"

void registerAllWindows()
{
    PrintLayoutWindows::registerAll();
    DrugsWindows::registerAll();
    PartnersWindows::registerAll();
    StockWindows::registerAll();
    PurchasingWindows::registerAll();
    RetailWindows::registerAll();
    WholesaleWindows::registerAll();
    AdminWindows::registerAll();
    BranchWindows::registerAll();
    FrmRptTransform::registerWindow();
    ExchangeWindows::registerAll();
    modReport::registerWindows();
    WholesaleKinds::registerPrintHooks();
}
