#pragma once
// Rows the requisition tests share: the store's units, user and drugs (rule
// 盒x10板x12[片], base 盒), stock room K01, checked retail sales of a day and
// the save of a requisition as the window sends it.
#include "DbError.h"
#include "Procedures.h"
#include "StoreFixture.h"

#include <QDateTime>

namespace RequisitionFixture {
using StoreFixture::m;

struct Line {
    QString mediId;
    QString unitId;
    Money quantity;
    Money salePrice = m("12");
    QString memo;
};

inline void seed(Connection &c)
{
    StoreFixture::seedUnitsAndUser(c);
    // The operator 0002 is of the group that holds every right: the check
    // tests right 62 in the store's own table.
    c.exec(QStringLiteral("UPDATE Users SET GroupID = '0001' WHERE UserID = '0002'"));
    c.exec(QStringLiteral("INSERT INTO Factory (FactoryID, FactoryName) VALUES ('F1', '第一药厂')"));
    c.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName, StockType) VALUES ('K01', '门店', 0)"));
    for (const char *id : {"A01", "A02", "A03", "A04"})
        StoreFixture::addDrug(c, QString::fromLatin1(id), {{QStringLiteral("HelpWord2"), QStringLiteral("N") + QString::fromLatin1(id)}});
    StoreFixture::addDrug(c, QStringLiteral("B01"), {{QStringLiteral("HelpWord2"), QStringLiteral("NB")}, {QStringLiteral("IsBind"), 1}});
}

// A checked retail sale of `boxes` 盒 of the drug at `when`.
inline void addSale(Connection &c, const QString &mediId, Money boxes, const QDateTime &when)
{
    static int n = 0;
    const QString no = QStringLiteral("XS%1").arg(++n, 18, 10, QLatin1Char('0'));
    c.exec(QStringLiteral("INSERT INTO SaleForm (SaleFormNo, UserID, StockID, SaleTime, CheckerID, CheckDate) "
                          "VALUES (?, '0002', 'K01', ?, '0002', ?)"),
           {no, when, when});
    c.exec(QStringLiteral("INSERT INTO SaleFormDetail (SaleFormNo, MediID, UnitID, SalePrice, Quantity, Amount, "
                          "MinConvert, BaseConvert, MaxConvert, StockID) VALUES (?, ?, 'HE', ?, ?, ?, 0, ?, ?, 'K01')"),
           {no, mediId, m("12").toStored(), boxes.toStored(), Money::lineAmount(m("12"), boxes).toStored(),
            boxes.toStored(), boxes.toStored()});
}

// Header and lines in one transaction, as the window's save does.
inline void save(Connection &c, const QString &formNo, const QVector<Line> &lines, int newEdit = 1)
{
    Transaction t(c);
    Procedures::call(c, QStringLiteral("hsp_FdOrderFormAdd"),
                     {formNo, QStringLiteral("0002"), QStringLiteral("1001"), QString(), newEdit, 0});
    for (const Line &l : lines)
        Procedures::call(c, QStringLiteral("hsp_FdOrderFormDetailAdd"),
                         {formNo, l.mediId, l.unitId, QVariant::fromValue(l.quantity), QStringLiteral("0002"), 0, l.memo,
                          QVariant::fromValue(l.salePrice)});
    t.commit();
}

inline void check(Connection &c, const QString &formNo)
{
    Transaction t(c);
    Procedures::call(c, QStringLiteral("hsp_FdOrderFormCheck"), {formNo, QStringLiteral("0002"), 0});
    t.commit();
}

inline bool refused(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const DbError &) {
        return true;
    }
    return false;
}
}
