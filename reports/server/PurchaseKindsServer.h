#pragma once
// The database side of the purchase report kinds: orders, receipts and
// returns summed by drug, class and supplier (registered procedures and their
// named commands), and the record and settlement lists over views (client and
// supplier settlement bills, the acceptance record, receipts by stock room,
// the warehousing notice, drugs per supplier, sale-price changes, gifts
// received); the kinds' definitions and the delivered rows of their layouts.
#include <QString>
#include <QStringList>

class Connection;
class RowSet;

namespace PurchaseKindsServer {
void registerAll();

// The line amount of a price and a quantity column (stored counts), rounded
// half away from zero to the fen as a bill rounds its lines: an SQL
// expression over the two column texts given here (never input).
QString lineAmountSql(const QString &price, const QString &quantity);

// The grouped rows of the warehousing notice (stock rooms in order, each
// room's lines after it) over a range, for its print-out.
RowSet warehousingNoticeRows(Connection &c, const QString &start, const QString &end);

// The layout names whose delivered rows the unit writes.
QStringList layoutNames();
void seedLayouts(Connection &c);
}
