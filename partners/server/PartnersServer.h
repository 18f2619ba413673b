#pragma once
// Schema steps, procedures and commands of this subsystem's store database.
namespace PartnersServer {
void registerAll();
// The partner tables and views (migration steps of subsystem "partners").
void registerSchema();
void registerCommands();
// The master-data lists, warehouses and the member points reset.
void registerBaseInfo();
// Suppliers, their salesmen and agreed prices.
void registerSuppliers();
}
