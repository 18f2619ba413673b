#pragma once
// Schema steps, procedures and commands of the purchasing subsystem.
namespace PurchasingServer {
void registerAll();
// Tables of purchase orders and supplier quotes (subsystem "orders").
void registerOrderSchema();
}
