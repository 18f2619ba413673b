// The road of a retail return into the store database (see RetailReturn.h).
#include "RetailReturn.h"

namespace RetailReturn {

RowSet saleSummary(Connection &, const QString &) { return {}; }
RowSet returnableLines(Connection &, const QString &) { return {}; }
OverReturn findOverReturn(Connection &, const QString &, const QVector<Line> &) { return {}; }
void writeHeader(Connection &, const Header &) {}
void writeLine(Connection &, const QString &, const Line &, const QString &) {}
void checkReturn(Connection &, const QString &, const QString &) {}
Result confirmInTransaction(Connection &, Header &, const QVector<Line> &, const Steps &) { return {}; }
Result confirmReturn(Connection &, Header &, const QVector<Line> &, const Steps &) { return {}; }
void registerAll() {}

}
