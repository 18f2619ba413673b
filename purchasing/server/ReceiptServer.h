#pragma once
// Goods receipts on the database side: tables, procedures and commands.
class Connection;
class QString;
namespace PeriodSums {
struct Family;
}

namespace ReceiptServer {
// The operator's rights the receipt procedures test, as the window does.
constexpr int SaveRight = 7;
constexpr int CheckRight = 8;
void registerSchema();
void registerProcedures();
void registerCommands();
// Print rows, and the column settings of the receipt's layouts.
void registerPrints();
// The last purchase price per base unit of every drug bought (table
// MediLastJhPrice), kept by the receipt check.
void registerLastJhPrice();
// Inside the check's transaction: the lines of receipt `formNo` become their
// drugs' last purchase prices.
void keepLastJhPrice(Connection &c, const QString &formNo);
// The checked lines summed by month and year per drug and unit (table
// JHPeriodSum), kept by triggers for the reports over long ranges.
void registerPeriodSums();
PeriodSums::Family periodSums();
inline void registerAll()
{
    registerSchema();
    registerLastJhPrice();
    registerPeriodSums();
    registerProcedures();
    registerCommands();
    registerPrints();
}
}
