// Salesperson totals (see SaleTotal.h).
#include "SaleTotal.h"

namespace SaleTotal {

QStringList salers(Connection &) { return {}; }
RowSet findSale(Connection &, const QString &, const QDate &, const QDate &) { return {}; }
Money refundsForOthers(Connection &, const QString &, const QDate &, const QDate &) { return {}; }
void registerAll() {}

}
