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

// The bills a settlement counts: those it took (formNo given), or the
// checked ones no settlement of its kind holds yet, dated up to `to` (of
// the cashier `userId` for a cashier's settlement).
struct Scope {
    bool day = false;
    QString userId;
    QString formNo;
    QDateTime to;
};
// The condition on a bill header table (SaleForm or SaleTHForm, here named
// `bill`, with its time column) that picks the scope's bills; values appended.
QString billCondition(const Scope &scope, const QString &bill, const QString &timeColumn, QVariantList &args);
// The same on the view VbrowSaleMx.
QString mxCondition(const Scope &scope, QVariantList &args);

// Item rows (Xmid, Xmname, flag, je as stored counts).
RowSet items(Connection &c, const Scope &scope);
// Location summary rows (项目名称, 金额 as stored counts, 备注).
RowSet byStock(Connection &c, const Scope &scope);
// Stock settlement rows: stockname, mediid, unitname, stockquan, salequan,
// salemoney (counts), ordered by room name then in-store code.
RowSet stockRows(Connection &c, const Scope &scope);

void registerSchema();
void registerProcedures();
}
