/*
 * Wires the retail counter into the server: one call runs the registrations of sales, browsing,
 * printing, returns and settlements in turn, then hands data initialisation the tables to empty,
 * with the detail tables named before their headers.
 */
#include "RetailServer.h"
#include "DataInitTables.h"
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
    // Settlements call their procedures by name, so these must be registered before one is saved.
    RetailSettle::registerAll();
    SaleTotal::registerAll();
    SettlePrintSeeds::registerAll();
    // Data initialisation empties the sales and settlements with the business data.
    DataInitTables::addUseData({QStringLiteral("SaleFormDetail"), QStringLiteral("SaleForm"), QStringLiteral("RecipeEthicals"), QStringLiteral("HyMoneyBooking"), QStringLiteral("SaleTHFormDetail"), QStringLiteral("SaleTHForm"), QStringLiteral("UserJsFormDetail"), QStringLiteral("UserJsForm"), QStringLiteral("DayJsFormDetail"), QStringLiteral("DayJsForm"), QStringLiteral("StockJsFormDetail"), QStringLiteral("StockJsForm")});
}
