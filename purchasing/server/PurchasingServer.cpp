#include "PurchasingServer.h"
#include "DataInitTables.h"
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
    // Data initialisation empties the purchase bills with the business data.
    DataInitTables::addUseData({QStringLiteral("OrderFormDetail"), QStringLiteral("OrderForm"), QStringLiteral("JHFormDetail"), QStringLiteral("JHForm"), QStringLiteral("JHPeriodSum"), QStringLiteral("THFormDetail"), QStringLiteral("THForm"), QStringLiteral("JKFormDetail"), QStringLiteral("JKForm"), QStringLiteral("jkmformdetail"), QStringLiteral("jkmform"), QStringLiteral("GhsMediBj")});
}

void PurchasingServer::lockSupplier(Connection &c, const QString &ghsId)
{
    if (ghsId.isEmpty() || !UseList::lockForUse(c, QStringLiteral("GHSID"), QStringLiteral("GHS"), ghsId))
        throw DbError(QStringLiteral("供货商编码为[%1]的供货商不存在。").arg(ghsId));
}
