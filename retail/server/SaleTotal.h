#pragma once
// Salesperson totals: one salesperson's retail sales and returns over a date
// range (procedure FindSale) and the refunds he paid out on other
// salespersons' sales. Reads only.
#include "Connection.h"
#include "Money.h"
#include "RowSet.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace SaleTotal {

// Every user as "id-name", in the order the table gives them.
QStringList salers(Connection &c);
// FindSale(code, from, to): one row per drug line of the salesperson's sales
// and returns from the start of `from` to the end of `to`, in the 14 columns
// of the totals grid (column index 9 sale money, 12 return money, Money values).
RowSet findSale(Connection &c, const QString &salerId, const QDate &from, const QDate &to);
// The refunds the salesperson handled on other salespersons' sale lines,
// from the start of `from` to the end of `to`.
Money refundsForOthers(Connection &c, const QString &salerId, const QDate &from, const QDate &to);

void registerAll();

}
