#pragma once
// Schema steps, procedures and commands of this subsystem's store database.
namespace StockServer {
void registerAll();
// The stock and batch lookups: named commands and their procedures.
void registerCommands();
// Data initialisation's clearing of the stock (hsp_DeleteStock) and the
// stock subsystem's tables it empties.
void registerClear();
}
