#pragma once
// Goods receipts on the database side: tables, procedures and commands.
namespace ReceiptServer {
void registerSchema();
void registerProcedures();
void registerCommands();
// Print rows, and the column settings of the receipt's layouts.
void registerPrints();
inline void registerAll()
{
    registerSchema();
    registerProcedures();
    registerCommands();
    registerPrints();
}
}
