#pragma once
// Returns to suppliers on the database side: tables, procedures, commands
// and print-outs.
namespace ReturnServer {
// The operator's rights the return procedures test, as the window does.
constexpr int SaveRight = 9;
constexpr int CheckRight = 10;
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
