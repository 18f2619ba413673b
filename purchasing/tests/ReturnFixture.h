/*
 * Prepares returns for tests on top of the receipt fixture. The order is checkedReceipt, then save
 * with the same receipt number and supplier, then check; save and check each commit their own
 * transaction.
 */
#pragma once
// A checked receipt to return goods against, and the save and check of a
// return as the window sends them.
#include "ReceiptFixture.h"

namespace ReturnFixture {
using ReceiptFixture::m;

struct Line {
    QString mediId;
    QString batchNo;
    QString unitId;
    Money price;
    Money quantity;
    QString stockId;
};

// Receipt `jhNo` of G01: D003 batch B1, 10 盒 at 5.00 into K01, checked.
inline void checkedReceipt(Connection &c, const QString &jhNo, const QString &ghsId = QStringLiteral("G01"))
{
    ReceiptFixture::Head h;
    h.formNo = jhNo;
    h.ghsId = ghsId;
    ReceiptFixture::save(c, h, {{QStringLiteral("D003"), QStringLiteral("B1"), QStringLiteral("HE"), m("5"), m("10"),
                                 QStringLiteral("K01")}});
    // A refused check is raised at once, so a test does not go on with goods that never reached
    // the stock.
    if (ReceiptFixture::check(c, jhNo) != 0)
        throw DbError(QStringLiteral("receipt check refused"));
}

inline void save(Connection &c, const QString &thNo, const QString &jhNo, const QVector<Line> &lines,
                 const QString &ghsId = QStringLiteral("G01"), int newEdit = 1)
{
    Transaction t(c);
    if (DataEnv::instance().execute(QStringLiteral("THFormAdd"),
                                    {thNo, jhNo, ghsId, QString(), QVariant::fromValue(Money()), QStringLiteral("0001"),
                                     QStringLiteral("备注"), newEdit, 0})
        != 0)
        throw DbError(QStringLiteral("header refused"));
    // The fixed 5 and 10 repeat the price and quantity of checkedReceipt's line; the line's own
    // price and quantity follow them. A return against a different receipt would send figures that
    // do not match it.
    for (const Line &l : lines)
        Procedures::call(c, QStringLiteral("hsp_THFormDetailAdd"),
                         {thNo, l.mediId, l.batchNo, l.unitId, QVariant::fromValue(m("5")), QVariant::fromValue(m("10")),
                          QVariant::fromValue(l.price), QVariant::fromValue(l.quantity), QStringLiteral("0001"), 0,
                          l.stockId, QStringLiteral("8")});
    t.commit();
}

// Returns the procedure's code after committing; a refusal is reported only through a value other
// than 0.
inline int check(Connection &c, const QString &thNo)
{
    Transaction t(c);
    const int r = DataEnv::instance().execute(QStringLiteral("THFormCheck"), {thNo, QStringLiteral("0001"), 0});
    t.commit();
    return r;
}
}
