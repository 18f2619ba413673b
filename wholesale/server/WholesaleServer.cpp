/*
 * Registers the wholesale areas one after another, each with its schema before its procedures,
 * commands and prints; client settlement comes last.
 */
#include "WholesaleServer.h"
#include "SettleClients.h"

void WholesaleServer::registerAll()
{
    SaleServer::registerSchema();
    SaleServer::registerProcedures();
    SaleServer::registerCommands();
    SaleServer::registerPrints();
    BTReturnServer::registerSchema();
    BTReturnServer::registerProcedures();
    BTReturnServer::registerCommands();
    BTReturnServer::registerPrints();
    GiftServer::registerSchema();
    GiftServer::registerProcedures();
    GiftServer::registerCommands();
    GiftServer::registerPrints();
    OrderServer::registerSchema();
    OrderServer::registerProcedures();
    OrderServer::registerCommands();
    OrderServer::registerPrints();
    // The settlement views select from BSForm and BTForm, which PostgreSQL needs in place before
    // CREATE VIEW.
    ClientSettleServer::registerAll();
}
