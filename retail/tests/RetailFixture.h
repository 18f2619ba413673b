#pragma once
// A small store for the retail sale tests: units 片 / 板 / 盒, drugs of the
// rule 盒x10板x12[片] (base 盒), counter rooms "01" and "02", a cashier and a
// salesperson, a member, and a bundle of two drugs.
#include "Connection.h"
#include "Money.h"
#include "StockLedger.h"

#include <QDate>

namespace RetailFixture {
inline Money m(const char *text)
{
    return *Money::parse(QString::fromLatin1(text));
}

inline void addDrug(Connection &c, const QString &mediId, int batchSale = 1, int isBind = 0,
                    const QString &ethCode = QString())
{
    const QString ruleId = QStringLiteral("R") + mediId;
    c.exec(QStringLiteral("INSERT INTO UnitConvertForm (UnitConvertID, Name, HelpCode) VALUES (?, ?, '')"),
           {ruleId, QStringLiteral("[盒]x10板x12片 ") + mediId});
    const QStringList units{QStringLiteral("PI"), QStringLiteral("BA"), QStringLiteral("HE")};
    const QList<Money> qty{m("1"), m("12"), m("10")};
    for (int i = 0; i < 3; ++i)
        c.exec(QStringLiteral("INSERT INTO UnitConvertDetail (UnitConvertId, UnitID, Levels, Quantity, IsBase) "
                              "VALUES (?, ?, ?, ?, ?)"),
               {ruleId, units[i], i + 1, qty[i].toStored(), i == 2 ? 1 : 0});
    c.exec(QStringLiteral("INSERT INTO MediInfo (MediID, MediName, FactID, HelpWord1, ClassID, TypeID, Spec, UnitConvertID, "
                          "DefaultUnit, BatchSale, IsBind, MinUnitID, BaseUnitID, MaxUnitID, AllowNo, HyJf, Eth_UnitCode) "
                          "VALUES (?, ?, 'F1', ?, '01', 'T1', '0.25g', ?, 'HE', ?, ?, 'PI', 'HE', 'HE', ?, ?, ?)"),
           {mediId, QStringLiteral("药品") + mediId, QStringLiteral("YP") + mediId, ruleId, batchSale, isBind,
            QStringLiteral("国药准字H") + mediId, m("50").toStored(),
            ethCode.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(ethCode)});
    for (int i = 0; i < 3; ++i)
        c.exec(QStringLiteral("INSERT INTO MediPriceInfo (MediID, UnitID, SalePrice, BatchPrice, BatchPrice1, BatchPrice2) "
                              "VALUES (?, ?, ?, ?, ?, ?)"),
               {mediId, units[i], m("12").toStored(), m("10").toStored(), m("10").toStored(), m("11").toStored()});
}

inline void addStock(Connection &c, const QString &stockId, const QString &mediId, const QString &batch, Money boxes,
                     StockLedgerTypes::StockTable table = StockLedgerTypes::StockTable::Stock)
{
    StockLedger(c, table).add(StockLine{stockId, mediId, batch, QDate(2028, 6, 30), boxes, QStringLiteral("HE"),
                                        StockLedgerTypes::UnitLevel::Base});
}

inline Money boxesOf(Connection &c, const QString &stockId, const QString &mediId, const QString &batch)
{
    return Money::fromStored(
        c.scalar(QStringLiteral("SELECT BaseConvert FROM Stock WHERE StockID = ? AND MediID = ? AND BatchNo = ?"),
                 {stockId, mediId, batch}));
}

// Drugs 1001, 1002 (batch B1, 10 盒 each in "01"; 1002 also 5 盒 in "02"),
// 1003 (prescription drug "RX1", 10 盒), bundle 2001 (2 盒 of 1001 and 1 板
// of 1002 per 盒), member "H001" and user "0002".
inline void seed(Connection &c)
{
    c.exec(QStringLiteral("UPDATE SysPara SET Value = 0 WHERE name = 'Fu'"));
    for (const QString &u : {QStringLiteral("PI:片"), QStringLiteral("BA:板"), QStringLiteral("HE:盒")})
        c.exec(QStringLiteral("INSERT INTO MediUnit (UnitID, UnitName) VALUES (?, ?)"),
               {u.section(':', 0, 0), u.section(':', 1)});
    c.exec(QStringLiteral("INSERT INTO MediClass (ClassID, ClassName) VALUES ('01', '西药')"));
    c.exec(QStringLiteral("INSERT INTO MediType (TypeID, TypeName) VALUES ('T1', '片剂')"));
    c.exec(QStringLiteral("INSERT INTO Factory (FactoryID, FactoryName, ShortName) VALUES ('F1', '华康药厂', '华康')"));
    c.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName, StockType) VALUES ('01', '一号柜', 0)"));
    c.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName, StockType) VALUES ('02', '二号柜', 0)"));
    if (!c.scalar(QStringLiteral("SELECT UserID FROM Users WHERE UserID = '0002'")).isValid())
        c.exec(QStringLiteral("INSERT INTO Users (UserID, UserName, Enable, Password) VALUES ('0002', '张三', 1, 'x')"));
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
