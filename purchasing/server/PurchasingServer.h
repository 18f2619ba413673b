#pragma once
// Schema steps, procedures and commands of the purchasing subsystem.
namespace PurchasingServer {
void registerAll();
// Tables of purchase orders and supplier quotes (subsystem "orders").
void registerOrderSchema();
// Order procedures and commands, purchase-price figures, supplier quotes.
void registerOrders();
void registerPrices();
void registerQuotes();
}
