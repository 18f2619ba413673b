#pragma once
// The print-outs of the settlement and profit reports beyond their straight
// layouts: no condition line on the payables and receivables, the class
// report's footer margin from its sums, and the profit by retail stock room
// grouped by room from its own query.
#include "RowSet.h"

#include <QDateTime>

namespace Rpt {
class Report;
}

namespace ProfitKindsPrint {
// Sets the kinds' print hooks (at start-up).
void registerAll();

// The grouped print-out of profit by retail stock room over a range, its
// rows read afresh whatever the window shows.
Rpt::Report roomReport(const QString &caption, const QDateTime &start, const QDateTime &end);
}
