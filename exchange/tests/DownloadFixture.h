#pragma once
// Two stores for the download tests: the head office 1000 and branch 1001,
// each a database of its own on the engine under test. The head office holds
// drugs D1 and D2 (cost prices 9 / 8 / 7), its own price list (sale 12) and
// its prices for 1001 (sale 15); the branch an older state: D1 under an old
// name with its own cost prices 5 / 6 / 7, a drug D3 of its own, an old class
// and its own prices.
#include "Connection.h"
#include "DbError.h"
#include "StoreFixture.h"
#include "TestSupport.h"

#include <QFile>

namespace DownloadFixture {
using StoreFixture::m;

const QString Store = QStringLiteral("1001");

inline QVariant money(const char *text)
{
    return m(text).toStored();
}

// Every row of a query as text, one line a row, for comparing two stores.
inline QString dump(Connection &c, const QString &sql, const QVariantList &args = {})
{
    const RowSet rs = c.query(sql, args);
    QStringList lines;
    for (int r = 0; r < rs.count(); ++r) {
        QStringList values;
        for (const QVariant &v : rs.row(r))
            values << (v.isNull() ? QStringLiteral("<null>") : v.toString());
        lines << values.join(QLatin1Char('|'));
    }
    return lines.join(QLatin1Char('\n'));
}

inline QString table(Connection &c, const QString &name)
{
    return dump(c, QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2").arg(name));
}

inline QList<QPair<QString, QVariant>> costs(const char *max, const char *base, const char *min)
{
    return {{QStringLiteral("MaxCostPrice"), money(max)},
            {QStringLiteral("BaseCostPrice"), money(base)},
            {QStringLiteral("MinCostPrice"), money(min)},
            {QStringLiteral("ClassID"), QStringLiteral("01")}};
}

inline void seedHead(Connection &h)
{
    StoreFixture::seedUnitsAndUser(h);
    h.exec(QStringLiteral("INSERT INTO Factory (FactoryID, FactoryName) VALUES ('F1', '第一药厂'), ('F2', '第二药厂')"));
    h.exec(QStringLiteral("INSERT INTO MediClass (ClassID, ClassName) VALUES ('01', '西药'), ('02', '中成药')"));
    h.exec(QStringLiteral("INSERT INTO MediType (TypeID, TypeName) VALUES ('T1', '处方药'), ('T2', '非处方药')"));
    h.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName, StockType) VALUES ('02', '中心药库', 2)"));
    for (const QString &d : {QStringLiteral("D1"), QStringLiteral("D2")})
        StoreFixture::addDrug(h, d, costs("9", "8", "7"));
    h.exec(QStringLiteral("UPDATE MediInfo SET CreateDate = '2026-12-01 08:30:00', Memo = '它''s 药'"));
    h.exec(QStringLiteral("INSERT INTO BaseRate (MediId, BaseRate) VALUES ('D1', ?), ('D2', ?)"), {money("1"), money("2")});
    h.exec(QStringLiteral("INSERT INTO MediLastJhPrice (MediID, baseJhprice) VALUES ('D1', ?), ('D2', ?)"),
           {money("7.5"), money("6.25")});
    for (const QString &d : {QStringLiteral("D1"), QStringLiteral("D2")})
        for (const QString &u : {QStringLiteral("PI"), QStringLiteral("BA"), QStringLiteral("HE")})
            h.exec(QStringLiteral("INSERT INTO MediPriceByFd (FdID, MediID, UnitID, SalePrice, BatchPrice, BatchPrice1, "
                                  "BatchPrice2) VALUES (?, ?, ?, ?, ?, ?, ?), ('2001', ?, ?, ?, ?, ?, ?)"),
                   {Store, d, u, money("15"), money("13.5"), money("13"), money("12.5"), d, u, money("30"), money("1"),
                    money("1"), money("1")});
    h.exec(QStringLiteral("DELETE FROM FdInfo"));
    h.exec(QStringLiteral("INSERT INTO FdInfo (FdID, FdName, FdType, localflag, PWD) VALUES "
                          "('1000', '总店', 1, 1, 'Hq-Secret-77'), ('1001', '城北分店', 0, 0, 'Br-Secret-11'), "
                          "('2001', '加盟店', 2, 0, 'Fr-Secret-22')"));
}

inline void seedBranch(Connection &b)
{
    StoreFixture::seedUnitsAndUser(b);
    b.exec(QStringLiteral("INSERT INTO Factory (FactoryID, FactoryName) VALUES ('F1', '旧药厂')"));
    b.exec(QStringLiteral("INSERT INTO MediClass (ClassID, ClassName) VALUES ('01', '旧分类'), ('09', '本店分类')"));
    b.exec(QStringLiteral("INSERT INTO MediType (TypeID, TypeName) VALUES ('T1', '旧类型')"));
    StoreFixture::addDrug(b, QStringLiteral("D1"), costs("5", "6", "7"));
    StoreFixture::addDrug(b, QStringLiteral("D3"), costs("4", "4", "4"));
    b.exec(QStringLiteral("UPDATE MediInfo SET MediName = '本店旧名' WHERE MediID = 'D1'"));
    b.exec(QStringLiteral("INSERT INTO BaseRate (MediId, BaseRate) VALUES ('D1', ?)"), {money("0.5")});
    b.exec(QStringLiteral("INSERT INTO MediLastJhPrice (MediID, baseJhprice) VALUES ('D1', ?)"), {money("3")});
    b.exec(QStringLiteral("DELETE FROM FdInfo"));
    b.exec(QStringLiteral("INSERT INTO FdInfo (FdID, FdName, FdType, localflag) VALUES ('1000', '总店', 1, 1), "
                          "('1001', '城北分店', 0, 1)"));
}

// The head office and the branch, both migrated and seeded.
struct Stores {
    TestEnv env;
    TestDb headDb{QStringLiteral("head")};
    TestDb branchDb{QStringLiteral("branch")};
    Connection head{QStringLiteral("head")};
    Connection branch{QStringLiteral("branch")};
    Stores()
    {
        headDb.migrate(head);
        branchDb.migrate(branch);
        seedHead(head);
        seedBranch(branch);
    }
    ~Stores()
    {
        head.close();
        branch.close();
    }
    QString errorLog() const
    {
        QFile f(env.file(QStringLiteral("Error.txt")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};
}
