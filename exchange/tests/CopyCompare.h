#pragma once
// A branch's bill and the head office's copy of it, row by row and column by
// column (the copy's Fdid and the sent mark left out, which the copy keeps
// as it was when sent): the two lists are equal when the copy follows the
// bill, marks included. Header only: the upload tests share it.
#include "Connection.h"

#include <QDateTime>
#include <QStringList>

namespace CopyCompare {

inline QStringList rows(Connection &c, const QString &header, const QString &detail, const QString &key,
                        const QString &no)
{
    QStringList out;
    for (const QString &table : {header, detail}) {
        const RowSet rs = c.query(QStringLiteral("SELECT * FROM %1 WHERE %2 = ? ORDER BY 1, 2").arg(table, key), {no});
        for (int r = 0; r < rs.count(); ++r) {
            QStringList cells;
            for (int col = 0; col < rs.columns().size(); ++col) {
                const QString name = rs.columns().at(col);
                if (name.compare(QStringLiteral("Fdid"), Qt::CaseInsensitive) == 0
                    || name.compare(QStringLiteral("SendFlag"), Qt::CaseInsensitive) == 0)
                    continue;
                const QVariant v = rs.value(r, col);
                const QString text = v.isNull()                         ? QStringLiteral("<NULL>")
                                     : v.typeId() == QMetaType::QDateTime ? v.toDateTime().toString(Qt::ISODate)
                                                                          : v.toString();
                cells << name.toLower() + QLatin1Char('=') + text;
            }
            out << cells.join(QLatin1Char('|'));
        }
    }
    return out;
}

// A retail sale at the branch and at the head office.
inline QStringList sale(Connection &c, const QString &no, bool copy)
{
    return copy ? rows(c, QStringLiteral("FdSaleForm"), QStringLiteral("FdSaleFormDetail"), QStringLiteral("SaleFormNo"), no)
                : rows(c, QStringLiteral("SaleForm"), QStringLiteral("SaleFormDetail"), QStringLiteral("SaleFormNo"), no);
}

inline QStringList saleReturn(Connection &c, const QString &no, bool copy)
{
    return copy ? rows(c, QStringLiteral("FdSaleTHForm"), QStringLiteral("FdSaleTHFormDetail"), QStringLiteral("SaleTHFormNo"), no)
                : rows(c, QStringLiteral("SaleTHForm"), QStringLiteral("SaleTHFormDetail"), QStringLiteral("SaleTHFormNo"), no);
}
}
