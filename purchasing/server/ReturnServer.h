#pragma once
// Returns to suppliers on the database side: tables, procedures, commands
// and print-outs.
namespace ReturnServer {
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
