// A sale whose COMMIT reports an error has an unknown outcome: the road opens
// the connection again, looks the drawn number up, and reports the sale
// checked exactly when the store keeps it. The store's own failed commits:
// the embedded store's log not synced at the commit (its pages are in the
// log file, and the next first opener of the store would read them back),
// and PostgreSQL's server process ended after it committed, its reply lost.
#include "DataEnv.h"
#include "PgCommitCut.h"
#include "RetailFixture.h"
#include "RetailSale.h"
#include "TestSupport.h"
#include "WalSyncFault.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace RetailFixture;
using RetailSale::Outcome;

namespace {
const QString B1 = QStringLiteral("B1");
const QString R01 = QStringLiteral("01");
const QString Drug = QStringLiteral("1001");

Connection &conn()
{
    return DataEnv::instance().Conn();
}

RetailSale::Header header()
{
    RetailSale::Header h;
    h.payMoney = m("30");
    h.discountRate = m("100");
    h.userId = QStringLiteral("0002");
    h.salerId = QStringLiteral("0002");
    h.stockId = R01;
    h.saleTime = QDateTime(QDate(2026, 12, 13), QTime(10, 30, 5));
    h.saleType = QStringLiteral("0");
    return h;
}

QVector<RetailSale::Line> lines()
{
    RetailSale::Line l;
    l.mediId = Drug;
    l.batchNo = B1;
    l.unitId = QStringLiteral("HE");
    l.costPrice = m("2");
    l.salePrice = m("10");
    l.quantity = m("3");
    l.discountRate = m("100");
    l.stockId = R01;
    l.salerId = QStringLiteral("0002");
    return {l};
}

// What the next first opener of the embedded store would find under the
// number: a copy of the store and its log as they are on disk now, opened
// afresh (a crash at this moment, then a start).
int salesInStoreImage(const QString &formNo)
{
    const QString file = conn().database().databaseName();
    QTemporaryDir dir;
    const QString copy = QDir(dir.path()).filePath(QStringLiteral("image.db"));
    QFile::copy(file, copy);
    if (QFile::exists(file + QStringLiteral("-wal")))
        QFile::copy(file + QStringLiteral("-wal"), copy + QStringLiteral("-wal"));
    int n = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("image"));
        db.setDatabaseName(copy);
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("SELECT COUNT(*) FROM SaleForm WHERE SaleFormNo = ?"));
            q.addBindValue(formNo);
            if (q.exec() && q.next())
                n = q.value(0).toInt();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("image"));
    return n;
}

int salesStored(Connection &c, const QString &formNo)
{
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM SaleForm WHERE SaleFormNo = ? AND CheckerID <> ''"), {formNo})
        .toInt();
}
}

class TestRetailLostCommit : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void logNotSyncedAtCommit_data();
    void logNotSyncedAtCommit();
    void serverProcessEndedAfterCommit();
    void auditedSaleServerProcessEnded_data();
    void auditedSaleServerProcessEnded();

private:
    std::unique_ptr<TestStore> m_store;
};

void TestRetailLostCommit::initTestCase()
{
    WalSyncFault::install();
}

void TestRetailLostCommit::init()
{
    m_store = std::make_unique<TestStore>();
    seed(conn());
}

void TestRetailLostCommit::cleanup()
{
    WalSyncFault::failNextSyncs(0);
    m_store.reset();
}

void TestRetailLostCommit::logNotSyncedAtCommit_data()
{
    QTest::addColumn<bool>("otherOpen");   // another connection holds the store open
    QTest::addColumn<bool>("audited");     // a prescription line: numbered before its audit
    QTest::newRow("store open once") << false << false;
    QTest::newRow("another connection open") << true << false;
    QTest::newRow("audited, store open once") << false << true;
    QTest::newRow("audited, another connection open") << true << true;
}

void TestRetailLostCommit::logNotSyncedAtCommit()
{
    if (testingPostgres())
        QSKIP("the embedded store's log");
    QFETCH(bool, otherOpen);
    QFETCH(bool, audited);
    Connection other(QStringLiteral("other"));
    if (otherOpen) {
        QVERIFY(other.open(m_store->db.values()));
        QCOMPARE(salesStored(other, QStringLiteral("none")), 0);
    }
    RetailSale::Header h = header();
    QVector<RetailSale::Line> sold = lines();
    RetailSale::Steps steps;
    QString auditedNo;
    if (audited) {
        RetailSale::Line rx = sold.first();
        rx.mediId = QStringLiteral("1003");
        sold << rx;
        // The sale's own commit fails, not the number's.
        steps.audit = [&](const QString &no, const RowSet &) {
            auditedNo = no;
            WalSyncFault::failNextSyncs(1);
            return true;
        };
    } else {
        WalSyncFault::failNextSyncs(1);
    }
    const RetailSale::Result r = RetailSale::confirmSale(conn(), h, sold, steps);
    QCOMPARE(WalSyncFault::failedSyncs(), 1);
    if (audited)
        QCOMPARE(r.formNo, auditedNo);
    QVERIFY(!r.formNo.isEmpty());
    // The report agrees with the store, at its next first open and now.
    const bool reportedSaved = r.outcome == Outcome::Checked;
    QCOMPARE(salesInStoreImage(r.formNo), reportedSaved ? 1 : 0);
    Connection fresh(QStringLiteral("fresh"));
    QVERIFY(fresh.open(m_store->db.values()));
    QCOMPARE(salesStored(fresh, r.formNo), reportedSaved ? 1 : 0);
    QCOMPARE(salesStored(conn(), r.formNo), reportedSaved ? 1 : 0);
    QCOMPARE(boxesOf(conn(), R01, Drug, B1), reportedSaved ? m("7") : m("10"));
    if (!reportedSaved)
        QCOMPARE(h.formNo, auditedNo);

    // The connection goes on: the next sale is booked once.
    RetailSale::Header next = header();
    const RetailSale::Result again = RetailSale::confirmSale(conn(), next, lines(), {});
    QCOMPARE(int(again.outcome), int(Outcome::Checked));
    QCOMPARE(boxesOf(conn(), R01, Drug, B1), reportedSaved ? m("4") : m("7"));
    QCOMPARE(salesStored(fresh, again.formNo), 1);
    // A number given back is drawn again; one kept, or drawn for the audit, is not.
    QCOMPARE(again.formNo == r.formNo, !reportedSaved && !audited);
    QCOMPARE(fresh.scalar(QStringLiteral("SELECT COUNT(*) FROM SaleForm")).toInt(), reportedSaved ? 2 : 1);
}

// The sale committed on the server; its server process is ended before the
// reply reaches the counter.
void TestRetailLostCommit::serverProcessEndedAfterCommit()
{
    if (!testingPostgres())
        QSKIP("PostgreSQL's server process");
    const ConnValues store = m_store->db.values();
    PgCommitCut relay(PgCommitCut::serverSocket(store));
    Connection sale(QStringLiteral("sale"));
    QString error;
    QVERIFY2(sale.open(relay.throughRelay(store), &error), qPrintable(error));
    const qint64 pid = sale.scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
    relay.armToEndProcess(store, pid);

    RetailSale::Header h = header();
    const RetailSale::Result r = RetailSale::confirmSale(sale, h, lines(), {});
    QVERIFY(relay.cut());
    QVERIFY(!r.formNo.isEmpty());
    QCOMPARE(salesStored(conn(), r.formNo), 1);
    QCOMPARE(int(r.outcome), int(Outcome::Checked));
    QCOMPARE(h.formNo, r.formNo);
    QCOMPARE(boxesOf(conn(), R01, Drug, B1), m("7"));

    // The same connection goes on.
    RetailSale::Header next = header();
    QCOMPARE(int(RetailSale::confirmSale(sale, next, lines(), {}).outcome), int(Outcome::Checked));
    QCOMPARE(boxesOf(conn(), R01, Drug, B1), m("4"));
    sale.close();
}

void TestRetailLostCommit::auditedSaleServerProcessEnded_data()
{
    QTest::addColumn<bool>("atNumber");   // the reply lost is the number's, else the sale's
    QTest::newRow("sale's commit") << false;
    QTest::newRow("number's commit") << true;
}

void TestRetailLostCommit::auditedSaleServerProcessEnded()
{
    if (!testingPostgres())
        QSKIP("PostgreSQL's server process");
    QFETCH(bool, atNumber);
    const ConnValues store = m_store->db.values();
    PgCommitCut relay(PgCommitCut::serverSocket(store));
    Connection sale(QStringLiteral("sale"));
    QString error;
    QVERIFY2(sale.open(relay.throughRelay(store), &error), qPrintable(error));
    const qint64 pid = sale.scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
    auto arm = [&] { relay.armToEndProcess(store, pid); };
    QVector<RetailSale::Line> sold = lines();
    sold.first().mediId = QStringLiteral("1003");
    RetailSale::Steps steps;
    QStringList audited;
    steps.audit = [&](const QString &no, const RowSet &) {
        audited << no;
        if (!atNumber && audited.size() == 1)
            arm();
        return true;
    };
    if (atNumber)
        arm();
    RetailSale::Header h = header();
    RetailSale::Result r = RetailSale::confirmSale(sale, h, sold, steps);
    QVERIFY(relay.cut());
    if (atNumber) {
        // Nothing was audited or sold under a number the counter never got;
        // the bill tried again is numbered anew on the same connection.
        QCOMPARE(int(r.outcome), int(Outcome::Failed));
        QVERIFY(audited.isEmpty());
        QVERIFY(h.formNo.isEmpty());
        r = RetailSale::confirmSale(sale, h, sold, steps);
    }
    // The sale's lost reply: found under the number it was audited under.
    QCOMPARE(int(r.outcome), int(Outcome::Checked));
    QCOMPARE(h.formNo, r.formNo);
    QCOMPARE(salesStored(conn(), r.formNo), 1);
    QCOMPARE(audited, QStringList{r.formNo});
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM SaleForm")).toInt(), 1);
    QCOMPARE(boxesOf(conn(), R01, QStringLiteral("1003"), B1), m("7"));
    sale.close();
}

QTEST_GUILESS_MAIN(TestRetailLostCommit)
#include "tst_retail_lost_commit.moc"
