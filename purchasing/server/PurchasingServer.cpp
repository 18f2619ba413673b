#include "PurchasingServer.h"
#include "PrintLayoutServer.h"

void PurchasingServer::registerAll()
{
    // The print-outs seed their layout rows into the layout tables: those come first.
    PrintLayoutServer::registerAll();
    registerOrderSchema();
    registerOrders();
    registerPrices();
    registerQuotes();
}
