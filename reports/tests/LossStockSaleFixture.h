#pragma once
// The store of the loss and stock-against-sales report tests: rooms 1
// 零售一柜 and 2 零售二柜, drugs of the rule 盒x10板x12[片] at cost 5.00 a 盒,
// loss and overflow bills saved and checked through the loss window's own
// commands, and the print-out read back as PDF text.
#include "DataEnv.h"
#include "ReportTestSupport.h"
#include "RptRender.h"
#include "StoreFixture.h"

#include <QDateTime>

namespace LossStockSaleFixture {
using StoreFixture::m;

inline void seed(Connection &c)
{
    StoreFixture::seedUnitsAndUser(c);
    c.exec(QStringLiteral("INSERT INTO Factory (FactoryID, FactoryName) VALUES ('F1', '华康药厂')"));
    c.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName, StockType) VALUES ('1', '零售一柜', 0)"));
    c.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName, StockType) VALUES ('2', '零售二柜', 0)"));
}

// Drug `id` named `name`, cost 5.00 a 盒 (base and largest unit).
inline void addDrug(Connection &c, const QString &id, const QString &name)
{
    StoreFixture::addDrug(c, id,
                          {{QStringLiteral("BaseCostPrice"), m("5").toStored()},
                           {QStringLiteral("MaxCostPrice"), m("5").toStored()},
                           {QStringLiteral("MinCostPrice"), m("0.0417").toStored()}});
    c.exec(QStringLiteral("UPDATE MediInfo SET MediName = ? WHERE MediID = ?"), {name, id});
}

// A loss (type 0) or overflow (type 1) bill `no` of `boxes` 盒 of batch B1 in
// room `stockId`, saved, checked and stamped `at`.
inline void lossBill(const QString &no, int type, const QString &stockId, const QString &mediId, const char *boxes,
                     const QDateTime &at)
{
    DataEnv &env = DataEnv::instance();
    Connection &c = env.Conn();
    {
        Transaction t(c);
        env.execute(QStringLiteral("LossFormAdd"), {no, stockId, type, QString(), 1, 0, QStringLiteral("0002")});
        env.execute(QStringLiteral("LossFormDetailAdd"),
                    {no, mediId, QStringLiteral("B1"), QStringLiteral("HE"), QVariant::fromValue(m(boxes)), 0,
                     QStringLiteral("0002"), QStringLiteral("2028-06-30"), QVariant()});
        t.commit();
    }
    {
        Transaction t(c);
        env.execute(QStringLiteral("LossFormCheck"), {no, 0, QStringLiteral("0002")});
        t.commit();
    }
    c.exec(QStringLiteral("UPDATE LossForm SET CreateDate = ? WHERE FormNo = ?"), {at, no});
}

using ReportTestSupport::pdfText;
}
