#pragma once
// Procedures another store runs on this store's database during an exchange.
namespace ExchangeProcedures {
void registerAll();
}
