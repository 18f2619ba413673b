#pragma once
// Shared between the settlement schema, procedures and reads (not for windows).
#include "Connection.h"
#include "RowSet.h"

#include <QDateTime>
#include <QStringList>

namespace RetailSettleImpl {
// Names of the retail sale types "0" to "5", in code order.
QStringList saleTypeNames();
// A CASE expression giving the sale type name of a type code column.
QString saleTypeNameSql(const QString &column);

// A period bound passed as a date-time or as "yyyy-MM-dd hh:mm:ss" text (also
// as read back from a TIMESTAMP column of either engine).
QDateTime toTime(const QVariant &v);

// Item rows (Xmid, Xmname, flag, je as stored counts) of the period; an empty
// user counts every cashier.
RowSet items(Connection &c, const QString &userId, const QDateTime &from, const QDateTime &to);
// Location summary rows (项目名称, 金额 as stored counts, 备注).
RowSet byStock(Connection &c, const QString &userId, const QDateTime &from, const QDateTime &to);
// Stock settlement rows of the period: stockname, mediid, unitname, stockquan,
// salequan, salemoney (counts), ordered by room name then in-store code.
RowSet stockRows(Connection &c, const QDateTime &from, const QDateTime &to);

void registerSchema();
void registerProcedures();
}
