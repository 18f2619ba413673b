#pragma once
// The store of the transfer report tests: rooms 1 零售一柜 and 2 零售二柜,
// the drugs Y1 阿莫西林胶囊 and Y2 板蓝根颗粒 (rule 盒x10板x12[片], 100 盒 of
// batch B1 each in room 1), and transfers saved and checked through the
// transfer window's own commands.
#include "DataEnv.h"
#include "StoreFixture.h"

#include <QDateTime>
#include <QVector>

namespace TransferReportFixture {
using StoreFixture::m;

inline void seed(Connection &c)
{
    StoreFixture::seedUnitsAndUser(c);
    c.exec(QStringLiteral("INSERT INTO Factory (FactoryID, FactoryName) VALUES ('F1', '华康药厂')"));
    c.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName, StockType) VALUES ('1', '零售一柜', 0)"));
    c.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName, StockType) VALUES ('2', '零售二柜', 0)"));
    const QPair<QString, QString> drugs[] = {{QStringLiteral("Y1"), QStringLiteral("阿莫西林胶囊")},
                                             {QStringLiteral("Y2"), QStringLiteral("板蓝根颗粒")}};
    for (const auto &[id, name] : drugs) {
        StoreFixture::addDrug(c, id, {});
        c.exec(QStringLiteral("UPDATE MediInfo SET MediName = ? WHERE MediID = ?"), {name, id});
        StoreFixture::addStock(c, QStringLiteral("1"), id, QStringLiteral("B1"), m("100"));
    }
}

struct Line {
    QString mediId;
    const char *boxes;
};

// Transfer `no` of the lines (盒 of batch B1) from room 1 to room 2, saved and
// checked; stamped `at` when given (else the server's time of the save).
inline void transfer(const QString &no, const QVector<Line> &lines, const QDateTime &at = QDateTime())
{
    DataEnv &env = DataEnv::instance();
    Connection &c = env.Conn();
    {
        Transaction t(c);
        env.execute(QStringLiteral("TransFormAdd"),
                    {no, QStringLiteral("1"), QStringLiteral("2"), QString(""), 1, 0, QStringLiteral("0002")});
        for (const Line &l : lines)
            env.execute(QStringLiteral("TransFormDetailAdd"),
                        {no, l.mediId, QStringLiteral("B1"), QStringLiteral("HE"), QVariant::fromValue(m(l.boxes)), 0,
                         QStringLiteral("0002"), QVariant::fromValue(m("12")), QVariant::fromValue(m("10")),
                         QVariant::fromValue(m("8")), QStringLiteral("2028-06-30"), QVariant()});
        t.commit();
    }
    {
        Transaction t(c);
        env.execute(QStringLiteral("TransFormCheck"), {no, 0, QStringLiteral("0002")});
        t.commit();
    }
    if (at.isValid())
        c.exec(QStringLiteral("UPDATE TransForm SET CreateDate = ? WHERE TransFormNo = ?"), {at, no});
}
}
