#pragma once
// Wholesale on the database side: the sale bill's tables, procedures,
// commands and print rows.
namespace WholesaleServer {
void registerAll();
}

namespace SaleServer {
void registerSchema();
void registerProcedures();
void registerCommands();
void registerPrints();
}

namespace BTReturnServer {
void registerSchema();
void registerProcedures();
void registerCommands();
void registerPrints();
}

namespace GiftServer {
void registerSchema();
void registerProcedures();
void registerCommands();
void registerPrints();
}

namespace OrderServer {
void registerSchema();
void registerProcedures();
void registerCommands();
void registerPrints();
}
