// The demo store and the benchmark generator on the engine under test.
#include "BenchStore.h"
#include "Connection.h"
#include "DemoStore.h"
#include "Migrations.h"
#include "Money.h"
#include "ShellServer.h"
#include "TestSupport.h"

#include <QThread>
#include <QtTest>
#include <latch>
#include <memory>

class TestDemoStore : public QObject {
    Q_OBJECT
private slots:
    void init() { m_store = std::make_unique<TestStore>(); }
    void cleanup() { m_store.reset(); }

    void seedFillsBelievableStore();
    void seedIsIdempotent();
    void startWithoutDrugsSeeds();
    void twoWorkstationsStartANewStoreAtOnce();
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
    // The counter sales (in base units) carry each line's cost as the counter
    // stores it, so the profit reports and a return of them read a real cost.
    QVERIFY(count("SELECT COUNT(*) FROM SaleFormDetail") > 0);
    QCOMPARE(count("SELECT COUNT(*) FROM SaleFormDetail d JOIN MediInfo m ON m.MediID = d.MediID "
                   "WHERE d.CostPrice <> m.BaseCostPrice OR d.CostPrice <= 0"),
             0);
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

// A "--demo" start fills a store that holds no drugs, also when an earlier
// start was stopped before its demo store was complete; a later start leaves
// the filled store alone.
void TestDemoStore::startWithoutDrugsSeeds()
{
    const Migrations::StepFn demo = [](Connection &c) { DemoStore::seed(c); };
    // The earlier start stopped while seeding: its work was not kept.
    conn().exec("INSERT INTO MediClass (ClassID, ClassName) VALUES ('01', '已有分类')");
    QVERIFY_THROWS_EXCEPTION(DbError, Migrations::apply(conn(), demo));
    QCOMPARE(count("SELECT COUNT(*) FROM MediInfo"), 0);
    conn().exec("DELETE FROM MediClass WHERE ClassID = '01'");

    QCOMPARE(Migrations::apply(conn(), demo), 0);
    QCOMPARE(count("SELECT COUNT(*) FROM MediInfo"), 200);
    const qlonglong stock = count("SELECT SUM(MinConvert) FROM Stock");
    QCOMPARE(Migrations::apply(conn(), demo), 0);
    QCOMPARE(count("SELECT COUNT(*) FROM MediInfo"), 200);
    QCOMPARE(count("SELECT SUM(MinConvert) FROM Stock"), stock);
}

namespace {
// One workstation's start on a store database: its own connection and thread.
// The start-up's parameter defaults are written by both at the same moment.
class Workstation : public QThread {
public:
    Workstation(const ConnValues &v, int id, std::latch &migrated) : m_values(v), m_id(id), m_migrated(migrated) {}
    QString error;

protected:
    void run() override
    {
        Connection c(QStringLiteral("workstation%1").arg(m_id));
        if (c.open(m_values, &error)) {
            try {
                Migrations::apply(c, [](Connection &conn) { DemoStore::seed(conn); });
            } catch (const DbError &e) {
                error = e.text();
            }
        }
        m_migrated.arrive_and_wait();
        if (error.isEmpty()) {
            try {
                ShellServer::addDefaultParas(c);
            } catch (const DbError &e) {
                error = e.text();
            }
        }
        c.close();
    }

private:
    ConnValues m_values;
    int m_id;
    std::latch &m_migrated;
};
}

// Two workstations starting on one new store database at the same moment
// both start; the store is laid out, seeded and given its parameters once.
void TestDemoStore::twoWorkstationsStartANewStoreAtOnce()
{
    for (int round = 0; round < 3; ++round) {
        TestDb fresh(QStringLiteral("twin"));
        Connection c(QStringLiteral("check"));
        // The first start on the new database, then starts that find the
        // parameters gone again (as an older program's database would be).
        for (int start = 0; start < 6; ++start) {
            std::latch migrated(2);
            // One waits while the other seeds the store: however slow the
            // machine, the wait is not what this case tests.
            ConnValues slow = fresh.values();
            slow.timeout = QStringLiteral("300");
            Workstation a(slow, 1, migrated), b(slow, 2, migrated);
            a.start();
            b.start();
            QVERIFY(a.wait(120000) && b.wait(120000));
            QVERIFY2(a.error.isEmpty(), qPrintable(a.error));
            QVERIFY2(b.error.isEmpty(), qPrintable(b.error));
            QVERIFY(c.open(fresh.values()));
            QCOMPARE(c.scalar("SELECT COUNT(*) FROM MediInfo").toLongLong(), 200);
            QCOMPARE(c.scalar("SELECT COUNT(*) FROM SysPara").toLongLong(), 10);
            QCOMPARE(c.scalar("SELECT COUNT(*) FROM Users").toLongLong(), 1);
            c.exec("DELETE FROM SysPara WHERE name NOT IN ('DiaoBo', 'Fu')");
            c.close();
        }
    }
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
