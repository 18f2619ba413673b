#pragma once
// Supplier settlements on the database side: settlement by bill ("JK",
// tables JKForm/JKFormDetail) and by drug line ("JM", jkmform/jkmformdetail,
// also written as purchase invoices). They move no stock; their checks book
// the settled amounts onto the receipt and return lines and the supplier.
#include "SettleBills.h"

namespace SettleServer {
// The operator's rights the settlement procedures test, as the windows do:
// saving a settlement, saving a purchase invoice, checking either.
constexpr int SaveRight = 28;
constexpr int InvoiceRight = 61;
constexpr int CheckRight = 29;
// The tables of the settlements, as the shared settlement rules name them.
const SettleBills::Settlements &settlements();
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
