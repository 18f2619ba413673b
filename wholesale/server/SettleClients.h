#pragma once
// Client settlements on the database side: settlement by bill ("BJ", tables
// BJForm/BJFormDetail) and by drug line ("BM", bjkmform/bjkmformdetail).
// They move no stock; their checks book the settled amounts onto the
// wholesale sale and return lines and the client, by the same rules as the
// supplier settlements (SettleBills).
#include "SettleBills.h"

namespace ClientSettleServer {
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
