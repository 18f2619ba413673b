#include "RetailBrowse.h"
#include "Connection.h"

namespace RetailBrowse {

QVector<Bill> retailBills(Connection &, int) { return {}; }
QVector<Bill> heldBills(Connection &, int) { return {}; }
QVector<Bill> returnBills(Connection &, int) { return {}; }
RowSet saleLines(Connection &, const QString &) { return {}; }
RowSet returnLines(Connection &, const QString &) { return {}; }
VoidResult voidHeldBill(Connection &, const QString &, const QString &) { return VoidResult::NotFound; }

}
