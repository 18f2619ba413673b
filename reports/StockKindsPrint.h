#pragma once
// What the stock report kinds print beyond their straight layouts: the
// correction lists without a range line, the price-margin list's print date
// and operator, and the location line of the quality records.
namespace StockKindsPrint {
void registerAll();
}
