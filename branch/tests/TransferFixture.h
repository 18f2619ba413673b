#pragma once
// Rows the transfer tests share: the head office 1000 with branch 1001 and
// franchise store 2001, storage rooms 02 and 05, drugs D1 and D2 (batch
// managed, rule 盒x10板x12[片], base 盒), a requisition of branch 1001, and the
// save, check and void of a transfer as the window sends them.
#include "DbError.h"
#include "Procedures.h"
#include "StoreFixture.h"

namespace TransferFixture {
using StoreFixture::m;

const QString Room02 = QStringLiteral("02");
const QString Room05 = QStringLiteral("05");
const QString D1 = QStringLiteral("D1");
const QString D2 = QStringLiteral("D2");
const QString Batch = QStringLiteral("B1");
const QString Branch = QStringLiteral("1001");
const QString Requisition = QStringLiteral("FO202612140000011001");
// The bill kind under which a transfer books its stock.
constexpr int TransferKind = 25;

struct Line {
    QString mediId;
    Money quantity;                    // in 盒
    Money batchPrice = m("10");        // the transfer price
    QString fromStockId = Room02;
    QString unitId = QStringLiteral("HE");
};

struct Bill {
    QString formNo;
    QString toFd = Branch;
    QString memo;                      // the requisition number
    QString fromFd = QStringLiteral("1000");
    QString fromStockId;               // the header's own room text
};

inline void seed(Connection &c)
{
    StoreFixture::seedUnitsAndUser(c);
    c.exec(QStringLiteral("INSERT INTO Factory (FactoryID, FactoryName) VALUES ('F1', '第一药厂')"));
    c.exec(QStringLiteral("INSERT INTO FdInfo (FdID, FdName, FdType) VALUES ('1001', '城北分店', 0), ('2001', '加盟店', 2)"));
    c.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName, StockType) VALUES ('02', '中心药库', 2), "
                          "('05', '分店货位', 2)"));
    for (const QString &d : {D1, D2})
        StoreFixture::addDrug(c, d, {{QStringLiteral("BatchSale"), 1}});
    c.exec(QStringLiteral("INSERT INTO FdAcOrderForm (FdOrderFormNo, FdID, CreateDate, UserID, CheckerID) "
                          "VALUES (?, '1001', CURRENT_TIMESTAMP, '0002', '0002')"),
           {Requisition});
    for (const QString &d : {D1, D2})
        c.exec(QStringLiteral("INSERT INTO FdAcOrderFormDetail (FdOrderFormNO, MediID, UnitID, Quantity, baseconvert, baseJhquan) "
                              "VALUES (?, ?, 'HE', ?, ?, 0)"),
               {Requisition, d, m("25").toStored(), m("25").toStored()});
}

// Header and lines in one transaction, as the window's save does.
inline void save(Connection &c, const Bill &b, const QVector<Line> &lines, int newEdit = 1)
{
    Transaction t(c);
    Procedures::call(c, QStringLiteral("hsp_FdTransFormAdd"),
                     {b.formNo, b.fromStockId, b.fromFd, b.toFd, b.memo, newEdit, 0, QStringLiteral("0001"),
                      QVariant::fromValue(m("999")), QString()});
    for (const Line &l : lines)
        Procedures::call(c, QStringLiteral("hsp_FDTransFormDetailAdd"),
                         {b.formNo, l.mediId, Batch, l.unitId, QVariant::fromValue(l.quantity), 0, QStringLiteral("0001"),
                          QVariant::fromValue(m("15")), QVariant::fromValue(l.batchPrice), QVariant::fromValue(m("8")),
                          QStringLiteral("2028-06-30"), Room05, l.fromStockId});
    t.commit();
}

inline void check(Connection &c, const QString &formNo, const QString &requisition = QString())
{
    Transaction t(c);
    Procedures::call(c, QStringLiteral("hsp_FDTransFormCheck"), {formNo, requisition, 0, QStringLiteral("0001"), 1});
    t.commit();
}

inline void voidBill(Connection &c, const QString &formNo)
{
    Transaction t(c);
    Procedures::call(c, QStringLiteral("hsp_FDTransFormZfCheck"), {formNo, 0, QStringLiteral("0001")});
    t.commit();
}

// The refusal's text, empty when `fn` went through.
inline QString refusal(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const DbError &e) {
        return e.text();
    }
    return QString();
}

inline Money boxes(Connection &c, const QString &mediId, const QString &room = Room02)
{
    return StoreFixture::boxesOf(c, room, mediId, Batch);
}

inline Money delivered(Connection &c, const QString &mediId)
{
    return Money::fromStored(c.scalar(QStringLiteral("SELECT baseJhquan FROM FdAcOrderFormDetail WHERE FdOrderFormNO = ? "
                                                     "AND MediID = ?"),
                                      {Requisition, mediId}));
}
}
