#include "PurchasingServer.h"
#include "PrintLayoutServer.h"
#include "ReceiptServer.h"
#include "ReturnServer.h"
#include "SettleServer.h"
#include "DbError.h"
#include "UseList.h"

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

void PurchasingServer::lockSupplier(Connection &c, const QString &ghsId)
{
    if (ghsId.isEmpty() || !UseList::lockForUse(c, QStringLiteral("GHSID"), QStringLiteral("GHS"), ghsId))
        throw DbError(QStringLiteral("供货商编码为[%1]的供货商不存在。").arg(ghsId));
}
