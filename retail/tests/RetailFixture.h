#pragma once
// A small store for the retail sale tests: units 片 / 板 / 盒, drugs of the
// rule 盒x10板x12[片] (base 盒), counter rooms "01" and "02", a cashier and a
// salesperson, a member, and a bundle of two drugs.
#include "Connection.h"
#include "Money.h"
#include "StockLedger.h"
#include "StoreFixture.h"

#include <QDate>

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
}
