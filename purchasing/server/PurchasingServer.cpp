#include "PurchasingServer.h"
#include "ReceiptServer.h"

void PurchasingServer::registerAll()
{
    registerOrderSchema();
    registerOrders();
    registerPrices();
    registerQuotes();
    ReceiptServer::registerAll();
}
