#include "PurchasingServer.h"
#include "PrintLayoutServer.h"
#include "ReceiptServer.h"

void PurchasingServer::registerAll()
{
    // The layout tables come first: the orders' and receipts' steps seed
    // their column rows.
    PrintLayoutServer::registerAll();
    registerOrderSchema();
    registerOrders();
    registerPrices();
    registerQuotes();
    ReceiptServer::registerAll();
}
