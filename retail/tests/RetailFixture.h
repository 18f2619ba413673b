#pragma once
// A small store for the retail sale tests: units 片 / 板 / 盒, drugs of the
// rule 盒x10板x12[片] (base 盒), counter rooms "01" and "02", a cashier and a
// salesperson, a member, and a bundle of two drugs; the sales and returns
// made there and the settlements taken of them.
#include "Connection.h"
#include "Money.h"
#include "RetailReturn.h"
#include "RetailSale.h"
#include "RetailSettle.h"
#include "StockLedger.h"
#include "StoreFixture.h"

#include <QDate>
#include <QDateTime>

namespace RetailFixture {
using StoreFixture::addStock;
using StoreFixture::boxesOf;
using StoreFixture::m;

inline void addDrug(Connection &c, const QString &mediId, int batchSale = 1, int isBind = 0,
                    const QString &ethCode = QString())
{
    StoreFixture::addDrug(c, mediId,
                          {{QStringLiteral("ClassID"), QStringLiteral("01")},
                           {QStringLiteral("TypeID"), QStringLiteral("T1")},
                           {QStringLiteral("BatchSale"), batchSale},
                           {QStringLiteral("IsBind"), isBind},
                           {QStringLiteral("AllowNo"), QStringLiteral("国药准字H") + mediId},
                           {QStringLiteral("HyJf"), m("50").toStored()},
                           {QStringLiteral("Eth_UnitCode"),
                            ethCode.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(ethCode)}},
                          m("11"));
}

// Drugs 1001, 1002 (batch B1, 10 盒 each in "01"; 1002 also 5 盒 in "02"),
// 1003 (prescription drug "RX1", 10 盒), bundle 2001 (2 盒 of 1001 and 1 板
// of 1002 per 盒), member "H001" and user "0002".
inline void seed(Connection &c)
{
    c.exec(QStringLiteral("UPDATE SysPara SET Value = 0 WHERE name = 'Fu'"));
    StoreFixture::seedUnitsAndUser(c);
    c.exec(QStringLiteral("INSERT INTO MediClass (ClassID, ClassName) VALUES ('01', '西药')"));
    c.exec(QStringLiteral("INSERT INTO MediType (TypeID, TypeName) VALUES ('T1', '片剂')"));
    c.exec(QStringLiteral("INSERT INTO Factory (FactoryID, FactoryName, ShortName) VALUES ('F1', '华康药厂', '华康')"));
    c.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName, StockType) VALUES ('01', '一号柜', 0)"));
    c.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName, StockType) VALUES ('02', '二号柜', 0)"));
    c.exec(QStringLiteral("INSERT INTO RecipeEthicals (eth_unitcode) VALUES ('RX1')"));
    addDrug(c, QStringLiteral("1001"));
    addDrug(c, QStringLiteral("1002"));
    addDrug(c, QStringLiteral("1003"), 1, 0, QStringLiteral("RX1"));
    addDrug(c, QStringLiteral("2001"), 0, 1);
    c.exec(QStringLiteral("INSERT INTO GroupMedi (ParentMediID, ChildMediID, UnitID, Quantity, MaxConvert, BaseConvert, "
                          "MinConvert) VALUES ('2001', '1001', 'HE', ?, ?, ?, ?)"),
           {m("2").toStored(), m("2").toStored(), m("2").toStored(), m("240").toStored()});
    c.exec(QStringLiteral("INSERT INTO GroupMedi (ParentMediID, ChildMediID, UnitID, Quantity, MaxConvert, BaseConvert, "
                          "MinConvert) VALUES ('2001', '1002', 'BA', ?, ?, ?, ?)"),
           {m("1").toStored(), m("0.1").toStored(), m("0.1").toStored(), m("12").toStored()});
    const QString b1 = QStringLiteral("B1");
    addStock(c, QStringLiteral("01"), QStringLiteral("1001"), b1, m("10"));
    addStock(c, QStringLiteral("01"), QStringLiteral("1002"), b1, m("10"));
    addStock(c, QStringLiteral("02"), QStringLiteral("1002"), b1, m("5"));
    addStock(c, QStringLiteral("01"), QStringLiteral("1003"), b1, m("10"));
    c.exec(QStringLiteral("INSERT INTO HyInfo (HyID, HyName, HyXfMoney, HyJf, UsingFlag) VALUES ('H001', '李四', ?, ?, '0')"),
           {m("100").toStored(), m("7").toStored()});
}

// A checked cash sale by the cashier 0001 for salesperson 0002 of `qty` 盒
// of batch B1 of a drug from a room, at `price` less `rate` percent, cost 5,
// at `when`; its number (empty, with a warning, when it was refused).
inline QString cashSale(Connection &c, const QString &medi, const char *qty, const char *price, const char *rate,
                        const QString &room, const QDateTime &when)
{
    RetailSale::Header h;
    h.discountRate = m("100");
    h.userId = QStringLiteral("0001");
    h.salerId = QStringLiteral("0002");
    h.stockId = room;
    h.saleTime = when;
    h.saleType = QStringLiteral("0");
    RetailSale::Line l;
    l.mediId = medi;
    l.batchNo = QStringLiteral("B1");
    l.unitId = QStringLiteral("HE");
    l.costPrice = m("5");
    l.salePrice = m(price);
    l.quantity = m(qty);
    l.discountRate = m(rate);
    l.stockId = room;
    l.salerId = QStringLiteral("0002");
    h.totalMoney = Money::lineAmount(l.salePrice, l.quantity, l.discountRate);
    h.payMoney = h.totalMoney;
    const RetailSale::Result r = RetailSale::confirmSale(c, h, {l}, {});
    if (r.outcome != RetailSale::Outcome::Checked)
        qWarning("sale failed: %s", qPrintable(r.error));
    return r.formNo;
}

// A confirmed cash return by the cashier 0001 of `qty` 盒 of batch B1 of a
// drug of sale `saleFormNo` into a room, clerk 0002, at `price` each (cost 5),
// all that is due paid back.
inline RetailReturn::Result cashReturn(Connection &c, const QString &saleFormNo, const QString &medi, const char *qty,
                                       const char *price, const QString &room)
{
    RetailReturn::Header h;
    h.saleFormNo = saleFormNo;
    h.thMoney = Money::lineAmount(m(price), m(qty));
    h.payMoney = h.thMoney;
    h.userId = QStringLiteral("0001");
    h.stockId = room;
    h.saleType = QStringLiteral("0");
    RetailReturn::Line l;
    l.mediId = medi;
    l.batchNo = QStringLiteral("B1");
    l.unitId = QStringLiteral("HE");
    l.thPrice = m(price);
    l.quantity = m(qty);
    l.stockId = room;
    l.salerId = QStringLiteral("0002");
    l.costPrice = m("5");
    return RetailReturn::confirmReturn(c, h, {l}, {});
}

// A settlement of the sales from `from` to `to` saved by 0001 as another
// workstation would, then dated back `daysAgo` days; its number.
inline QString settled(Connection &c, RetailSettle::Kind kind, const QDateTime &from, const QDateTime &to, int daysAgo)
{
    const bool day = kind == RetailSettle::Kind::Day;
    const RetailSettle::SaveResult r = RetailSettle::save(c, kind, QStringLiteral("0001"), from, to);
    if (r.outcome != RetailSettle::SaveOutcome::Saved)
        qWarning("settlement failed: %s", qPrintable(r.error));
    if (daysAgo > 0) {
        const QString table = day ? QStringLiteral("DayJsForm") : QStringLiteral("UserJsForm");
        const QString key = day ? QStringLiteral("DayJsFormNo") : QStringLiteral("UserJsFormNo");
        c.exec(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET CreateDate = ? WHERE ") + key + QStringLiteral(" = ?"),
               {QDate::currentDate().addDays(-daysAgo), r.formNo});
        if (day)
            c.exec(QStringLiteral("UPDATE StockJsForm SET CreateDate = ? WHERE StockJsFormNo = ?"),
                   {QDate::currentDate().addDays(-daysAgo), r.stockFormNo});
    }
    return r.formNo;
}
}
