/*
 * Runs the registration calls of the window side one after another, so a caller needs a single
 * function for all of them. Each subsystem keeps its own list of windows or print hooks, and a new
 * subsystem takes part once its call is added here.
 */
#include "WindowCatalog.h"
#include "AdminWindows.h"
#include "BranchWindows.h"
#include "DrugsWindows.h"
#include "ExchangeWindows.h"
#include "FrmRptFormDetail.h"
#include "FrmRptTransform.h"
#include "frmAnalyGain.h"
#include "LossKindsPrint.h"
#include "StockSaleKindsPrint.h"
#include "PartnersWindows.h"
#include "PrintLayoutWindows.h"
#include "ProfitKindsPrint.h"
#include "PurchaseKindPrints.h"
#include "PurchasingWindows.h"
#include "RetailWindows.h"
#include "SalesKindsPrint.h"
#include "StockWindows.h"
#include "WholesaleWindows.h"
#include "modReport.h"
#include "StockKindsPrint.h"
#include "WholesaleKinds.h"

void registerAllWindows()
{
    // No result is looked at, so an exception from one call would leave the subsystems below it
    // unregistered.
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
    frmAnalyGain::registerWindows();
    FrmRptFormDetail::registerWindows();
    ExchangeWindows::registerAll();
    modReport::registerWindows();
    SalesKindsPrint::registerAll();
    ProfitKindsPrint::registerAll();
    StockKindsPrint::registerAll();
    LossKindsPrint::registerHooks();
    StockSaleKindsPrint::registerHooks();
    PurchaseKindPrints::registerAll();
    WholesaleKinds::registerPrintHooks();
}
