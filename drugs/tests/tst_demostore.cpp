// The demo store and the benchmark generator on the engine under test.
#include "BenchStore.h"
#include "Connection.h"
#include "DemoStore.h"
#include "Money.h"
#include "TestSupport.h"

#include <QtTest>
#include <memory>

class TestDemoStore : public QObject {
    Q_OBJECT
private slots:
    void init() { m_store = std::make_unique<TestStore>(); }
    void cleanup() { m_store.reset(); }

    void seedFillsBelievableStore();
    void seedIsIdempotent();
    void benchStoreFindsEveryKey();

private:
    qlonglong count(const QString &sql, const QVariantList &args = {}) { return conn().scalar(sql, args).toLongLong(); }
    std::unique_ptr<TestStore> m_store;
    Connection &conn() { return m_store->conn(); }
};

void TestDemoStore::seedFillsBelievableStore()
{
    QVERIFY(DemoStore::seed(conn()));
    QCOMPARE(count("SELECT COUNT(*) FROM MediInfo"), 200);
    // Warehouses of all four types, branch stores beside the head office.
    QCOMPARE(count("SELECT COUNT(DISTINCT StockType) FROM StockList"), 4);
    QCOMPARE(count("SELECT COUNT(*) FROM FdInfo WHERE FdType = 1"), 1);
    QVERIFY(count("SELECT COUNT(*) FROM FdInfo WHERE FdType <> 1") >= 2);
    QVERIFY(count("SELECT COUNT(*) FROM GHS") >= 3);
    QVERIFY(count("SELECT COUNT(*) FROM GhsYwy") >= 3);
    QVERIFY(count("SELECT COUNT(*) FROM Client") >= 3);
    QVERIFY(count("SELECT COUNT(*) FROM HyInfo") >= 5);

    // Every drug: a class of six characters, a maker, a rule with one base
    // level, and a price for each level of its rule.
    QCOMPARE(count("SELECT COUNT(*) FROM vMediInfo WHERE LENGTH(ClassID) = 6 AND FactoryName IS NOT NULL "
                   "AND UnitName IS NOT NULL"),
             200);
    QCOMPARE(count("SELECT COUNT(*) FROM vMediInfoUnit v LEFT JOIN MediPriceInfo p "
                   "ON p.MediID = v.MediID AND p.UnitID = v.UnitID WHERE p.MediID IS NULL"),
             0);
    QCOMPARE(count("SELECT COUNT(*) FROM (SELECT UnitConvertId FROM UnitConvertDetail GROUP BY UnitConvertId "
                   "HAVING SUM(IsBase) <> 1) x"),
             0);
    QCOMPARE(count("SELECT COUNT(*) FROM UnitConvertForm WHERE Name = '盒x10板x12[片]' OR Name LIKE '%[盒]x24粒'"), 2);
    // Codes the lookups search by are filled and distinct.
    QCOMPARE(count("SELECT COUNT(DISTINCT HelpWord3) FROM MediInfo"), 200);
    QCOMPARE(count("SELECT COUNT(DISTINCT HelpWord2) FROM MediInfo"), 200);
    QCOMPARE(count("SELECT COUNT(*) FROM MediInfo WHERE HelpWord1 IS NULL OR HelpWord1 = ''"), 0);
    // Prices grow with the unit: a box costs more than a tablet.
    QCOMPARE(count("SELECT COUNT(*) FROM vMediInfoUnit a JOIN vMediInfoUnit b ON a.MediID = b.MediID "
                   "AND b.Levels = a.Levels + 1 JOIN MediPriceInfo pa ON pa.MediID = a.MediID AND pa.UnitID = a.UnitID "
                   "JOIN MediPriceInfo pb ON pb.MediID = b.MediID AND pb.UnitID = b.UnitID "
                   "WHERE pb.SalePrice < pa.SalePrice"),
             0);
    // Opening stock in batches with expiry dates, for every drug.
    QCOMPARE(count("SELECT COUNT(DISTINCT MediID) FROM vSelSumStock WHERE BaseStock > 0"), 200);
    QCOMPARE(count("SELECT COUNT(*) FROM vSelSumStock WHERE usefuldate IS NULL OR BatchNo = ''"), 0);
    QCOMPARE(count("SELECT COUNT(*) FROM vSelSumStock s JOIN StockList l ON l.StockID = s.StockID "
                   "WHERE l.StockType = 3"),
             0);
    // A branch price row for every branch, drug and unit.
    QCOMPARE(count("SELECT COUNT(*) FROM MediPriceByFd"),
             count("SELECT COUNT(*) FROM MediPriceInfo") * count("SELECT COUNT(*) FROM FdInfo WHERE FdID <> '1000'"));
    // The drug code counter continues after the seeded codes.
    const QString maxId = conn().scalar("SELECT MAX(MediID) FROM MediInfo").toString();
    QVERIFY(conn().scalar("SELECT FormNo FROM FormNoBase WHERE FormType = 'Medi'").toString() > maxId);
}

void TestDemoStore::seedIsIdempotent()
{
    QVERIFY(DemoStore::seed(conn()));
    const qlonglong stock = count("SELECT SUM(MinConvert) FROM Stock");
    QVERIFY(!DemoStore::seed(conn()));
    QCOMPARE(count("SELECT COUNT(*) FROM MediInfo"), 200);
    QCOMPARE(count("SELECT COUNT(*) FROM StockList"), 5);
    QCOMPARE(count("SELECT SUM(MinConvert) FROM Stock"), stock);
}

void TestDemoStore::benchStoreFindsEveryKey()
{
    const BenchStore::Sizes s = BenchStore::generate(conn(), 300, 1700);
    QCOMPARE(s.drugs, 300);
    QCOMPARE(s.stockRows, 1700);
    QCOMPARE(count("SELECT COUNT(*) FROM Stock"), 1700);
    QCOMPARE(count("SELECT COUNT(*) FROM MediPriceInfo"), s.priceRows);
    for (int i : {0, 149, 299}) {
        const BenchStore::Codes k = BenchStore::codesOf(i);
        QCOMPARE(conn().scalar("SELECT MediID FROM MediInfo WHERE HelpWord3 = ?", {k.helpWord3}).toString(), k.mediId);
        QCOMPARE(conn().scalar("SELECT MediID FROM MediInfo WHERE HelpWord2 = ?", {k.helpWord2}).toString(), k.mediId);
        QVERIFY(count("SELECT COUNT(*) FROM MediInfo WHERE HelpWord1 = ? AND MediID = ?", {k.helpWord1, k.mediId}) == 1);
    }
    // A store that holds drugs is refused.
    QVERIFY_THROWS_EXCEPTION(std::exception, BenchStore::generate(conn(), 10, 10));
}

QTEST_GUILESS_MAIN(TestDemoStore)
#include "tst_demostore.moc"
