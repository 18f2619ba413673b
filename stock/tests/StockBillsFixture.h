#pragma once
// A small store for the loss, overflow and correction tests: units 片 / 板 /
// 盒, two drug classes, two warehouses, a user, and drugs of the rule
// 盒x10板x12[片] (base 盒, cost 6 per 盒) with stock in warehouse "01".
#include "Connection.h"
#include "DataEnv.h"
#include "Money.h"
#include "StockLedger.h"
#include "StoreFixture.h"

#include <QDate>

namespace StockBillsFixture {
using StoreFixture::addStock;
using StoreFixture::m;

inline Connection &conn()
{
    return DataEnv::instance().Conn();
}

// Drug `mediId` of class `classId`; batch-managed unless told otherwise.
inline void addDrug(Connection &c, const QString &mediId, const QString &classId, int batchSale = 1,
                    const QString &hwh = QStringLiteral("A-01"))
{
    StoreFixture::addDrug(c, mediId,
                          {{QStringLiteral("HelpWord2"), QStringLiteral("9") + mediId},
                           {QStringLiteral("ClassID"), classId},
                           {QStringLiteral("BatchSale"), batchSale},
                           {QStringLiteral("MinCostPrice"), m("0.05").toStored()},
                           {QStringLiteral("BaseCostPrice"), m("6").toStored()},
                           {QStringLiteral("MaxCostPrice"), m("6").toStored()},
                           {QStringLiteral("Hwh"), hwh}});
}

inline Money boxesOf(const QString &stockId, const QString &mediId, const QString &batch)
{
    return StoreFixture::boxesOf(conn(), stockId, mediId, batch);
}

// Units, classes, factory, warehouses "01" 零售库 and "02" 仓库, user 0002,
// drugs 1001 (class 010101) and 1002 (class 010102), batch B1 of 10 盒 each
// in "01", and 1003 (class 010101, not batch-managed, no stock).
inline void seed(Connection &c)
{
    c.exec(QStringLiteral("UPDATE SysPara SET Value = '0' WHERE name IN ('Fu', 'DiaoBo')"));
    StoreFixture::seedUnitsAndUser(c);
    c.exec(QStringLiteral("INSERT INTO MediClass (ClassID, ClassName) VALUES ('010101', '西药')"));
    c.exec(QStringLiteral("INSERT INTO MediClass (ClassID, ClassName) VALUES ('010102', '中成药')"));
    c.exec(QStringLiteral("INSERT INTO Factory (FactoryID, FactoryName) VALUES ('F1', '华康药厂')"));
    c.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName, StockType) VALUES ('01', '零售库', 0)"));
    c.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName, StockType) VALUES ('02', '仓库', 2)"));
    addDrug(c, QStringLiteral("1001"), QStringLiteral("010101"));
    addDrug(c, QStringLiteral("1002"), QStringLiteral("010102"), 1, QStringLiteral("B-02"));
    addDrug(c, QStringLiteral("1003"), QStringLiteral("010101"), 0);
    addStock(c, QStringLiteral("01"), QStringLiteral("1001"), QStringLiteral("B1"), m("10"));
    addStock(c, QStringLiteral("01"), QStringLiteral("1002"), QStringLiteral("B1"), m("10"));
}
}
