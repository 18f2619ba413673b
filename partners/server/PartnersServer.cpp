#include "PartnersServer.h"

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
}
