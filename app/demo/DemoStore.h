#pragma once
// The demo store: about two hundred drugs with their classes, units,
// packaging rules and prices, suppliers with salesmen, wholesale clients,
// warehouses of the four types, branch stores, members and opening stock.
#include "Connection.h"

namespace DemoStore {
// Fills an empty, migrated store database in one transaction. Does nothing
// (and returns false) when the drug table already holds rows. Opening stock
// is booked through the stock ledger. Throws DbError when a statement fails;
// nothing is left half-written then.
bool seed(Connection &c);
}
