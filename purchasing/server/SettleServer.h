#pragma once
// Supplier settlements on the database side: settlement by bill ("JK",
// tables JKForm/JKFormDetail) and by drug line ("JM", jkmform/jkmformdetail,
// also written as purchase invoices). They move no stock; their checks book
// the settled amounts onto the receipt and return lines and the supplier.
namespace SettleServer {
void registerSchema();
void registerProcedures();
void registerCommands();
void registerPrints();
inline void registerAll()
{
    registerSchema();
    registerProcedures();
    registerCommands();
    registerPrints();
}
}
