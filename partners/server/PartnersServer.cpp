/*
 * Wires up the partners subsystem: registerAll adds the schema steps first, then the procedures
 * and commands area by area, and last tells data initialisation which tables go with which base
 * table.
 */
#include "PartnersServer.h"
#include "DataInitTables.h"

void PartnersServer::registerAll()
{
    registerSchema();
    registerCommands();
    registerBaseInfo();
    registerSuppliers();
    registerClients();
    registerStores();
    registerMembers();
    registerStockLimits();
    registerPriceBills();
    // What data initialisation empties of this subsystem's tables.
    DataInitTables::addBase(QStringLiteral("MediInfo"), {QStringLiteral("StockLimit"), QStringLiteral("FdMediPriceInfo"), QStringLiteral("FdMediPrice_tmp")});
    // Salesmen and agreed prices are keyed by supplier id, so they are listed together with the
    // suppliers.
    DataInitTables::addBase(QStringLiteral("GHS"), {QStringLiteral("GhsYwy"), QStringLiteral("GhsJsMedi"), QStringLiteral("GHS")});
    DataInitTables::addBase(QStringLiteral("Client"), {QStringLiteral("Client")});
    DataInitTables::addBase(QStringLiteral("StockList"), {QStringLiteral("StockList")});
    DataInitTables::addBase(QStringLiteral("HyInfo"), {QStringLiteral("HyInfo")});
    DataInitTables::addUseData({QStringLiteral("ChangePriceFormDetail"), QStringLiteral("ChangePriceForm")});
}
