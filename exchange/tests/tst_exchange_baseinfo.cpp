// The base data a store copies from the sending store before it confirms a
// transfer, on the engine under test with both stores as databases of their
// own: what a branch and a franchise store keep, a drug without prices of the
// store at the source, and a refresh that fails half-way.
#include "BaseInfoRefresh.h"
#include "DownloadFixture.h"
#include "Procedures.h"

#include <QtTest>

using namespace DownloadFixture;

namespace {
const QString Transfer = QStringLiteral("FD202612140000011000");

// The head office (the sender) gets drug D3 of manufacturer F2, prices of
// 1001 for D1 and D3 but none for D2, and a transfer to 1001 of D1 (two
// batches), D2 and D3; the branch has D1 and D2 (its own prices, cost
// prices 5 / 6 / 7 and 3 / 3 / 3) but not D3.
void seedTransfer(Stores &s)
{
    StoreFixture::addDrug(s.head, QStringLiteral("D3"), costs("9", "8", "7"));
    s.head.exec(QStringLiteral("UPDATE MediInfo SET FactID = 'F2' WHERE MediID = 'D3'"));
    s.head.exec(QStringLiteral("DELETE FROM MediPriceByFd WHERE FdID = ? AND MediID = 'D2'"), {Store});
    for (const QString &u : {QStringLiteral("PI"), QStringLiteral("BA"), QStringLiteral("HE")})
        s.head.exec(QStringLiteral("INSERT INTO MediPriceByFd (FdID, MediID, UnitID, SalePrice, BatchPrice, BatchPrice1, "
                                   "BatchPrice2) VALUES (?, 'D3', ?, ?, ?, ?, ?)"),
                    {Store, u, money("16"), money("14"), money("14"), money("14")});
    s.head.exec(QStringLiteral("INSERT INTO FdTransForm (TransFormNo, FromFd, ToFd) VALUES (?, '1000', ?)"), {Transfer, Store});
    int n = 0;
    for (const QString &line : {QStringLiteral("D1:B1"), QStringLiteral("D1:B2"), QStringLiteral("D2:B1"), QStringLiteral("D3:B1")})
        s.head.exec(QStringLiteral("INSERT INTO FdTransFormDetail (TransFormNo, MediID, BatchNo, UnitID, Quantity) "
                                   "VALUES (?, ?, ?, 'HE', ?)"),
                    {Transfer, line.section(':', 0, 0), line.section(':', 1), money("1").toLongLong() * ++n});
    s.branch.exec(QStringLiteral("DELETE FROM MediInfo WHERE MediID = 'D3'"));
    s.branch.exec(QStringLiteral("DELETE FROM MediPriceInfo WHERE MediID = 'D3'"));
    StoreFixture::addDrug(s.branch, QStringLiteral("D2"), costs("3", "3", "3"), m("11"));
    s.branch.exec(QStringLiteral("UPDATE MediInfo SET MediName = '本店旧名'"));
}

const QStringList Copied{QStringLiteral("MediClass"),       QStringLiteral("MediUnit"),  QStringLiteral("StockList"),
                         QStringLiteral("MediType"),        QStringLiteral("BaseRate"),  QStringLiteral("MediInfo"),
                         QStringLiteral("UnitConvertForm"), QStringLiteral("UnitConvertDetail"),
                         QStringLiteral("Factory"),         QStringLiteral("MediPriceInfo")};

QString prices(Connection &c, const QString &mediId, bool byFd)
{
    return byFd ? dump(c, QStringLiteral("SELECT UnitID, SalePrice, BatchPrice, BatchPrice1, BatchPrice2 FROM MediPriceByFd "
                                         "WHERE FdID = ? AND MediID = ? ORDER BY UnitID"),
                       {Store, mediId})
                : dump(c, QStringLiteral("SELECT UnitID, SalePrice, BatchPrice, BatchPrice1, BatchPrice2 FROM MediPriceInfo "
                                         "WHERE MediID = ? ORDER BY UnitID"),
                       {mediId});
}

QString drug(Connection &c, const QString &mediId)
{
    return dump(c, QStringLiteral("SELECT * FROM MediInfo WHERE MediID = ?"), {mediId});
}

QString costsOf(Connection &c, const QString &mediId)
{
    return dump(c, QStringLiteral("SELECT MaxCostPrice, BaseCostPrice, MinCostPrice FROM MediInfo WHERE MediID = ?"), {mediId});
}
}

class TestExchangeBaseInfo : public QObject {
    Q_OBJECT
private slots:
    void drugListOfTheTransfer();
    void copiesByStoreType_data();
    void copiesByStoreType();
    void transferWithoutLinesCopiesTheWholeTablesOnly();
    void failureLeavesEveryTableAsItWas_data();
    void failureLeavesEveryTableAsItWas();
};

// One row per drug of the transfer, with its rule and manufacturer.
void TestExchangeBaseInfo::drugListOfTheTransfer()
{
    Stores s;
    seedTransfer(s);
    const ProcResult r = Procedures::call(s.head, QStringLiteral("Lsp_BrowFdACTransMediInfo"), {Transfer});
    QVERIFY(r.hasRows);
    QStringList rows;
    for (int i = 0; i < r.rows.count(); ++i)
        rows << r.rows.text(i, QStringLiteral("Mediid")) + QLatin1Char('|') + r.rows.text(i, QStringLiteral("unitconvertid"))
                    + QLatin1Char('|') + r.rows.text(i, QStringLiteral("factid"));
    QCOMPARE(rows, (QStringList{QStringLiteral("D1|RD1|F1"), QStringLiteral("D2|RD2|F1"), QStringLiteral("D3|RD3|F2")}));
}

void TestExchangeBaseInfo::copiesByStoreType_data()
{
    QTest::addColumn<short>("storeType");
    QTest::newRow("branch") << short(0);
    QTest::newRow("franchise") << short(2);
}

// A branch takes the sender's drug records and this store's prices of them;
// a franchise store keeps its cost prices and the prices it has, and a drug
// new to it comes with all its price rows. A drug without prices of this
// store at the sender keeps the store's prices and is logged once.
void TestExchangeBaseInfo::copiesByStoreType()
{
    QFETCH(short, storeType);
    Stores s;
    seedTransfer(s);
    const QString d1Prices = prices(s.branch, QStringLiteral("D1"), false);
    const QString d2Prices = prices(s.branch, QStringLiteral("D2"), false);
    const QString d1Costs = costsOf(s.branch, QStringLiteral("D1"));

    QString error;
    QVERIFY2(UpdateBaseInfo(s.branch, s.head, Store, storeType, Transfer, Exchange::acceptFolder(), &error),
             qPrintable(error));

    for (const char *t : {"MediClass", "MediUnit", "StockList", "MediType"})
        QCOMPARE(table(s.branch, QLatin1String(t)), table(s.head, QLatin1String(t)));
    QCOMPARE(table(s.branch, QStringLiteral("Factory")), table(s.head, QStringLiteral("Factory")));
    QCOMPARE(table(s.branch, QStringLiteral("BaseRate")), table(s.head, QStringLiteral("BaseRate")));
    QCOMPARE(dump(s.branch, QStringLiteral("SELECT * FROM UnitConvertDetail WHERE UnitConvertId IN ('RD1', 'RD2', 'RD3') "
                                           "ORDER BY 1, 2")),
             dump(s.head, QStringLiteral("SELECT * FROM UnitConvertDetail WHERE UnitConvertId IN ('RD1', 'RD2', 'RD3') "
                                         "ORDER BY 1, 2")));
    QCOMPARE(s.branch.scalar(QStringLiteral("SELECT MediName FROM MediInfo WHERE MediID = 'D1'")).toString(),
             QStringLiteral("药品D1"));
    if (storeType == 0) {
        for (const char *d : {"D1", "D2", "D3"})
            QCOMPARE(drug(s.branch, QLatin1String(d)), drug(s.head, QLatin1String(d)));
        QCOMPARE(prices(s.branch, QStringLiteral("D1"), false), prices(s.head, QStringLiteral("D1"), true));
    } else {
        QCOMPARE(costsOf(s.branch, QStringLiteral("D1")), d1Costs);
        QCOMPARE(costsOf(s.branch, QStringLiteral("D2")), QStringLiteral("30000|30000|30000"));
        QCOMPARE(costsOf(s.branch, QStringLiteral("D3")), QStringLiteral("0|0|0"));
        QCOMPARE(prices(s.branch, QStringLiteral("D1"), false), d1Prices);
    }
    QCOMPARE(prices(s.branch, QStringLiteral("D2"), false), d2Prices);
    QCOMPARE(prices(s.branch, QStringLiteral("D3"), false), prices(s.head, QStringLiteral("D3"), true));
    QCOMPARE(s.branch.scalar(QStringLiteral("SELECT COUNT(*) FROM MediPriceInfo WHERE MediID = 'D3'")).toInt(), 3);

    const QString log = s.errorLog();
    QCOMPARE(log.count(QStringLiteral("MediPriceByFd不存在")), 1);
    QCOMPARE(log.count(QStringLiteral("模块名：  1001分店更新药品:D2价格信息总店MediPriceByFd不存在！！\\不存在\r\n"
                                      "     分店调拨确认更新药品信息\r\n")),
             1);
}

// A number the sender does not know brings the whole tables and no drug.
void TestExchangeBaseInfo::transferWithoutLinesCopiesTheWholeTablesOnly()
{
    Stores s;
    seedTransfer(s);
    const QString drugs = table(s.branch, QStringLiteral("MediInfo"));
    QString error;
    QVERIFY2(UpdateBaseInfo(s.branch, s.head, Store, 0, QStringLiteral("FD-NONE"), Exchange::acceptFolder(), &error),
             qPrintable(error));
    QCOMPARE(table(s.branch, QStringLiteral("MediClass")), table(s.head, QStringLiteral("MediClass")));
    QCOMPARE(table(s.branch, QStringLiteral("MediInfo")), drugs);
    QCOMPARE(s.errorLog(), QString());
}

void TestExchangeBaseInfo::failureLeavesEveryTableAsItWas_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("a table missing at the sender") << QStringLiteral("source");
    QTest::newRow("a copy refused here") << QStringLiteral("local");
}

// Whatever fails, the refresh says so and every table is as it was, the
// tables copied before the failure included.
void TestExchangeBaseInfo::failureLeavesEveryTableAsItWas()
{
    QFETCH(QString, fault);
    Stores s;
    seedTransfer(s);
    if (fault == QLatin1String("source")) {
        s.head.execScript(s.head.engine() == Engine::Postgres ? QStringLiteral("DROP TABLE Factory CASCADE")
                                                              : QStringLiteral("DROP TABLE Factory"));
    } else {
        // A rule of its own under the name the sender's rule of D3 now has.
        s.branch.exec(QStringLiteral("INSERT INTO UnitConvertForm (UnitConvertID, Name) VALUES ('RX', '共用规则')"));
        s.head.exec(QStringLiteral("UPDATE UnitConvertForm SET Name = '共用规则' WHERE UnitConvertID = 'RD3'"));
    }
    QStringList before;
    for (const QString &t : Copied)
        before << table(s.branch, t);

    QString error;
    QVERIFY(!UpdateBaseInfo(s.branch, s.head, Store, 0, Transfer, Exchange::acceptFolder(), &error));
    QVERIFY(!error.isEmpty());
    for (int i = 0; i < Copied.size(); ++i)
        QVERIFY2(table(s.branch, Copied[i]) == before[i], qPrintable(Copied[i]));
}

QTEST_GUILESS_MAIN(TestExchangeBaseInfo)
#include "tst_exchange_baseinfo.moc"
