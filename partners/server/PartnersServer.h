#pragma once
// Schema steps, procedures and commands of this subsystem's store database.
#include "RowSet.h"

#include <QStringList>

namespace PartnersServer {
void registerAll();
// The partner tables and views (migration steps of subsystem "partners").
void registerSchema();
void registerCommands();
// The master-data lists, warehouses and the member points reset.
void registerBaseInfo();
// Suppliers, their salesmen and agreed prices.
void registerSuppliers();
// Wholesale clients, branch stores with a new store's prices, and members.
void registerClients();
void registerStores();
void registerMembers();
// Stock warning limits (migration steps of subsystem "stocklimits").
void registerStockLimits();
// Sale-price change bills, their hand-over to the stores and their print.
void registerPriceBills();
}
