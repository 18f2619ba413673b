#pragma once
// The database side of the stock-against-sales reports: the stock of the
// drugs sold at retail (kind 492) and by wholesale (490), the stock a room
// can pass on (491), the buying plan (494) and the slow sellers (493); their
// views, procedures, kind definitions and the delivered rows of their
// print-outs' layout names.
//
// Quantities are given in the unit of SysInfo.ReportUnitLevel (1 smallest,
// 2 base, 3 largest; any other value reads as 2). The planning kinds work
// the range's quantity out (出库数量: sales, losses and, for a room, its
// transfers out), the whole days the stock lasts at the range's daily rate
// (可出天数, empty when nothing went out) and what to buy (拟购数量: the
// quantity out of one more such range less the stock, never below 0).
#include "RowSet.h"

#include <QDateTime>

class Connection;

namespace StockSaleKindsServer {
void registerAll();

// The report unit level as the stock reports read it: 1, 2 or 3.
int reportUnitLevel(Connection &c);

// The rows a planning kind (491 or 494) prints for a minimum number of days
// (0: every row; else the rows lasting that many days or more, and those
// without any quantity out), read in one read-only snapshot. Throws DbError.
RowSet planRows(Connection &c, int kind, const QDateTime &start, const QDateTime &end, int minDays);
}
