#pragma once
// Schema steps, procedures and commands of the purchasing subsystem.
#include <QString>

class Connection;

namespace PurchasingServer {
void registerAll();
// Tables of purchase orders and supplier quotes (subsystem "orders").
void registerOrderSchema();
// Order procedures and commands, purchase-price figures, supplier quotes.
void registerOrders();
void registerPrices();
void registerQuotes();
// A bill or quote about to name the supplier: share-locks its row for the
// caller's transaction, so a delete of the supplier at another workstation
// waits and then sees the bill, or went first and the save is refused here.
void lockSupplier(Connection &c, const QString &ghsId);
}
