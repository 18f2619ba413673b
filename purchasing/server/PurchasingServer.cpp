#include "PurchasingServer.h"

void PurchasingServer::registerAll()
{
    registerOrderSchema();
    registerOrders();
    registerPrices();
    registerQuotes();
}
