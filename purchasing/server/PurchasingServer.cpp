#include "PurchasingServer.h"
#include "PrintLayoutServer.h"
#include "ReceiptServer.h"
#include "ReturnServer.h"
#include "SettleServer.h"

void PurchasingServer::registerAll()
{
    // The print-outs seed their layout rows into the layout tables: those come first.
    PrintLayoutServer::registerAll();
    // Orders before receipts: a receipt takes an order over.
    registerOrderSchema();
    registerOrders();
    registerPrices();
    registerQuotes();
    ReceiptServer::registerAll();
    ReturnServer::registerAll();
    SettleServer::registerAll();
}
