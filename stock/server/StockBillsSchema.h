#pragma once
// The loss, overflow and stock correction bills: their tables, views,
// procedures and named commands.
namespace StockBills {
// Schema steps of the subsystem key "stockbills", then the procedures and commands.
void registerAll();
void registerLoss();
void registerCorrection();
}
