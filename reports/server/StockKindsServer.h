#pragma once
// The database side of the stock report kinds: stock on hand by drug, by
// room and drug, by room, drug and batch (also the gift stock), the stock
// value per room, the movements in and out over a range, the stock and cost
// corrections, the price-margin list and the quality records. Views per unit
// level, the movement procedures, the kind definitions and the delivered rows
// of their print-outs' layout names.
#include <QString>

class Connection;

namespace StockKindsServer {
void registerAll();

// The unit level the stock kinds report in: SysInfo.ReportUnitLevel, a value
// outside 1 to 3 read as 2 (the base unit).
int unitLevel(Connection &c);

// Whether the store `shopId` sees cost figures: only a head office (1) or a
// franchise store (2) with its FdInfo row; a branch or a store without a row
// does not.
bool showsCost(Connection &c, const QString &shopId);

// Writes the delivered layout rows of every stock kind's layout name that
// the store does not hold yet.
void seedLayouts(Connection &c);
}
