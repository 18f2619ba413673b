#pragma once
// The database side of the settlement and profit reports: what is paid to
// and still owed by suppliers and wholesale clients, and the profit of retail
// and wholesale sales by drug, class, salesperson and retail stock room.
//
// Amounts come back as stored counts (ten-thousandths). A cost is the lines'
// cost price x quantity summed exactly and rounded once to four places;
// returns are deducted. A margin (毛利率) is 100 x profit / sales rounded to
// two decimals, 0 when there are no sales.
#include "Money.h"
#include "RowSet.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

class Connection;

namespace ProfitKindsServer {
// Migrations (the stock-room view, the delivered layout rows), the
// procedures, the named commands and the kind definitions.
void registerAll();

// 100 x profit / sales, rounded to two decimals; 0 when sales are 0.
Money margin(Money profit, Money sales);

// The layout names of the kinds' print-outs, in kind order.
QStringList layoutNames();
// Writes the delivered rows of every layout name that has none yet.
void seedLayouts(Connection &c);

// The grouped print-out of profit by retail stock room: the rooms that sold
// in the range and, per room and drug class, 货位编码, 货位名称, 类别编码,
// 类别名称, 销售金额, 成本金额, 利润 (stored counts), read in one read-only
// snapshot.
struct RoomProfit {
    RowSet rooms;     // 货位编码, in order
    RowSet classes;   // ordered by room and class
};
RoomProfit roomProfit(Connection &c, const QDateTime &start, const QDateTime &end);
}
