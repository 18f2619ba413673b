#pragma once
// A small store for the loss, overflow and correction tests: units 片 / 板 /
// 盒, two drug classes, two warehouses, a user, and drugs of the rule
// 盒x10板x12[片] (base 盒, cost 6 per 盒) with stock in warehouse "01".
#include "Connection.h"
#include "DataEnv.h"
#include "Money.h"
#include "StockLedger.h"

#include <QDate>

namespace StockBillsFixture {
inline Money m(const char *text)
{
    return *Money::parse(QString::fromLatin1(text));
}

inline Connection &conn()
{
    return DataEnv::instance().Conn();
}

// Drug `mediId` of class `classId`; batch-managed unless told otherwise.
inline void addDrug(Connection &c, const QString &mediId, const QString &classId, int batchSale = 1,
                    const QString &hwh = QStringLiteral("A-01"))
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
    c.exec(QStringLiteral("INSERT INTO MediInfo (MediID, MediName, FactID, HelpWord1, HelpWord2, ClassID, Spec, "
                          "UnitConvertID, DefaultUnit, BatchSale, MinCostPrice, BaseCostPrice, MaxCostPrice, Hwh, "
                          "MinUnitID, BaseUnitID, MaxUnitID) "
                          "VALUES (?, ?, 'F1', ?, ?, ?, '0.25g', ?, 'HE', ?, ?, ?, ?, ?, 'PI', 'HE', 'HE')"),
           {mediId, QStringLiteral("药品") + mediId, QStringLiteral("YP") + mediId, QStringLiteral("9") + mediId,
            classId, ruleId, batchSale, m("0.05").toStored(), m("6").toStored(), m("6").toStored(), hwh});
    for (int i = 0; i < 3; ++i)
        c.exec(QStringLiteral("INSERT INTO MediPriceInfo (MediID, UnitID, SalePrice, BatchPrice, BatchPrice1, BatchPrice2) "
                              "VALUES (?, ?, ?, ?, ?, ?)"),
               {mediId, units[i], m("12").toStored(), m("10").toStored(), m("10").toStored(), m("10").toStored()});
}

inline void addStock(Connection &c, const QString &stockId, const QString &mediId, const QString &batch, Money boxes)
{
    StockLedger(c).add(StockLine{stockId, mediId, batch, QDate(2028, 6, 30), boxes, QStringLiteral("HE"),
                                 StockLedgerTypes::UnitLevel::Base});
}

inline Money boxesOf(const QString &stockId, const QString &mediId, const QString &batch)
{
    return Money::fromStored(conn().scalar(
        QStringLiteral("SELECT BaseConvert FROM Stock WHERE StockID = ? AND MediID = ? AND BatchNo = ?"),
        {stockId, mediId, batch}));
}

// Units, classes, factory, warehouses "01" 零售库 and "02" 仓库, user 0002,
// drugs 1001 (class 010101) and 1002 (class 010102), batch B1 of 10 盒 each
// in "01", and 1003 (class 010101, not batch-managed, no stock).
inline void seed(Connection &c)
{
    c.exec(QStringLiteral("UPDATE SysPara SET Value = '0' WHERE name IN ('Fu', 'DiaoBo')"));
    for (const QString &u : {QStringLiteral("PI:片"), QStringLiteral("BA:板"), QStringLiteral("HE:盒")})
        c.exec(QStringLiteral("INSERT INTO MediUnit (UnitID, UnitName) VALUES (?, ?)"),
               {u.section(':', 0, 0), u.section(':', 1)});
    c.exec(QStringLiteral("INSERT INTO MediClass (ClassID, ClassName) VALUES ('010101', '西药')"));
    c.exec(QStringLiteral("INSERT INTO MediClass (ClassID, ClassName) VALUES ('010102', '中成药')"));
    c.exec(QStringLiteral("INSERT INTO Factory (FactoryID, FactoryName) VALUES ('F1', '华康药厂')"));
    c.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName, StockType) VALUES ('01', '零售库', 0)"));
    c.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName, StockType) VALUES ('02', '仓库', 2)"));
    if (!c.scalar(QStringLiteral("SELECT UserID FROM Users WHERE UserID = '0002'")).isValid())
        c.exec(QStringLiteral("INSERT INTO Users (UserID, UserName, Enable, Password) VALUES ('0002', '张三', 1, 'x')"));
    addDrug(c, QStringLiteral("1001"), QStringLiteral("010101"));
    addDrug(c, QStringLiteral("1002"), QStringLiteral("010102"), 1, QStringLiteral("B-02"));
    addDrug(c, QStringLiteral("1003"), QStringLiteral("010101"), 0);
    addStock(c, QStringLiteral("01"), QStringLiteral("1001"), QStringLiteral("B1"), m("10"));
    addStock(c, QStringLiteral("01"), QStringLiteral("1002"), QStringLiteral("B1"), m("10"));
}
}
