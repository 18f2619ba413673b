// Cashier settlements and the day close in the store database (see RetailSettle.h).
#include "RetailSettle.h"

namespace RetailSettle {

QDateTime periodStart(Connection &, Kind, const QString &) { return {}; }
std::optional<Settlement> latest(Connection &, Kind, const QString &) { return std::nullopt; }
std::optional<Settlement> onDate(Connection &, Kind, const QDate &, const QString &) { return std::nullopt; }
RowSet liveItems(Connection &, Kind, const QString &, const QDateTime &, const QDateTime &) { return {}; }
RowSet storedItems(Connection &, Kind, const QString &) { return {}; }
RowSet printItems(Connection &, Kind, const QString &) { return {}; }
RowSet byStock(Connection &, Kind, const QString &, const QDateTime &, const QDateTime &) { return {}; }
RowSet saleLines(Connection &, const QString &, const QDateTime &, const QDateTime &, const QString &, const QString &)
{
    return {};
}
RowSet stockSummary(Connection &, const QDate &, const QDateTime &, const QDateTime &, const QString &, const QString &)
{
    return {};
}
RowSet stockChanges(Connection &, const QDateTime &, const QDateTime &, bool, const QString &) { return {}; }
SaveResult save(Connection &, Kind, const QString &, const QDateTime &, const QDateTime &) { return {}; }
void registerAll() {}

}
