// The retail check's harder cases: a bundle sold in a smaller unit than its
// default, and two counters whose own lines and bundle parts cross.
#include "DataEnv.h"
#include "DbError.h"
#include "RetailFixture.h"
#include "RetailSale.h"
#include "TestSupport.h"

#include <QtTest>
#include <memory>
#include <mutex>
#include <thread>

using namespace RetailFixture;
using RetailSale::Outcome;

namespace {
const QString B1 = QStringLiteral("B1");
const QString R01 = QStringLiteral("01");

Connection &conn()
{
    return DataEnv::instance().Conn();
}

RetailSale::Header header(const QString &formNo = QString())
{
    RetailSale::Header h;
    h.formNo = formNo;
    h.payMoney = m("100");
    h.discountRate = m("100");
    h.userId = QStringLiteral("0002");
    h.stockId = R01;
    h.saleTime = QDateTime(QDate(2026, 12, 13), QTime(10, 30, 5));
    return h;
}

RetailSale::Line line(const QString &medi, const char *qty, const QString &unit = QStringLiteral("HE"))
{
    RetailSale::Line l;
    l.mediId = medi;
    l.batchNo = medi.startsWith(QLatin1Char('2')) ? QString() : B1;
    l.unitId = unit;
    l.costPrice = m("1");
    l.salePrice = m("2");
    l.quantity = m(qty);
    l.discountRate = m("100");
    l.stockId = R01;
    return l;
}

Money piecesOf(const QString &mediId)
{
    return Money::fromStored(conn().scalar(
        QStringLiteral("SELECT MinConvert FROM Stock WHERE StockID = ? AND MediID = ? AND BatchNo = ?"), {R01, mediId, B1}));
}
}

class TestRetailReview : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void bundlePartsInSmallerUnits_data();
    void bundlePartsInSmallerUnits();
    void crossingBundlesDoNotDeadlock();
    void bundlesSharingAPartSpreadOverItsBatches();
    void checkWaitingOnRewriteSumsNewLines();

private:
    std::unique_ptr<TestStore> m_store;
};

void TestRetailReview::init()
{
    m_store = std::make_unique<TestStore>();
    seed(conn());
}

void TestRetailReview::cleanup()
{
    m_store.reset();
}

void TestRetailReview::bundlePartsInSmallerUnits_data()
{
    // Bundle 2001 per 盒 (120 片): 240 片 of 1001 and 12 片 of 1002; both hold 1200 片.
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("qty");
    QTest::addColumn<QString>("left1001");
    QTest::addColumn<QString>("left1002");
    QTest::newRow("10 片") << "PI" << "10" << "1180" << "1199";
    QTest::newRow("1 板") << "BA" << "1" << "1176" << "1198.8";
    QTest::newRow("1 盒") << "HE" << "1" << "960" << "1188";
}

void TestRetailReview::bundlePartsInSmallerUnits()
{
    QFETCH(QString, unit);
    QFETCH(QString, qty);
    QFETCH(QString, left1001);
    QFETCH(QString, left1002);
    RetailSale::Header h = header();
    const RetailSale::Result r
        = RetailSale::confirmSale(conn(), h, {line(QStringLiteral("2001"), qPrintable(qty), unit)}, {});
    QVERIFY2(r.outcome == Outcome::Checked, qPrintable(r.error));
    QCOMPARE(piecesOf(QStringLiteral("1001")).toString(4), Money::parse(left1001)->toString(4));
    QCOMPARE(piecesOf(QStringLiteral("1002")).toString(4), Money::parse(left1002)->toString(4));
}

// Counter A sells 1001 and 1003 with a bundle of 1001 and 1002; counter B
// sells 1002 and 1003 with the same bundle. A third workstation holds 1003
// until both wait on it, so each holds the drug the other's bundle needs.
void TestRetailReview::crossingBundlesDoNotDeadlock()
{
    Connection &c = conn();
    c.begin();
    c.scalar(QStringLiteral("SELECT MinConvert FROM Stock WHERE StockID = ? AND MediID = ? AND BatchNo = ?")
                 + Dialect::forUpdate(c.engine()),
             {R01, QStringLiteral("1003"), B1});

    const ConnValues values = m_store->db.values();
    QStringList errors;
    std::mutex errorsLock;
    auto counter = [&](const QString &formNo, const QVector<RetailSale::Line> &lines) {
        QString error;
        try {
            Connection cc(QStringLiteral("counter") + formNo.right(6));
            if (!cc.open(values)) {
                error = QStringLiteral("not opened");
            } else {
                RetailSale::Header h = header(formNo);
                const RetailSale::Result r = RetailSale::confirmSale(cc, h, lines, {});
                if (r.outcome != Outcome::Checked)
                    error = QStringLiteral("outcome %1: %2").arg(int(r.outcome)).arg(r.error);
                cc.close();
            }
        } catch (const DbError &e) {
            error = e.text();
        }
        if (!error.isEmpty()) {
            const std::lock_guard<std::mutex> g(errorsLock);
            errors << formNo + QStringLiteral(": ") + error;
        }
    };
    const QVector<RetailSale::Line> a{line(QStringLiteral("1001"), "1"), line(QStringLiteral("1003"), "1"),
                                      line(QStringLiteral("2001"), "1")};
    const QVector<RetailSale::Line> b{line(QStringLiteral("1002"), "1"), line(QStringLiteral("1003"), "1"),
                                      line(QStringLiteral("2001"), "1")};
    std::thread ta(counter, QStringLiteral("SF202612130000011000"), std::cref(a));
    waitForLockWaiters(c, 1);
    std::thread tb(counter, QStringLiteral("SF202612130000021000"), std::cref(b));
    waitForLockWaiters(c, 2);
    c.commit();
    ta.join();
    tb.join();
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    // 1 盒 sold and 2 盒 in each bundle; 1 盒 sold and 1 板 in each bundle; 2 盒 sold.
    QCOMPARE(boxesOf(c, R01, QStringLiteral("1001"), B1), m("5"));
    QCOMPARE(boxesOf(c, R01, QStringLiteral("1002"), B1), m("8.8"));
    QCOMPARE(boxesOf(c, R01, QStringLiteral("1003"), B1), m("8"));
}

// Two lines of one bundle take its part from the batch expiring first only
// what that batch still holds after the other line; the rest from the next.
void TestRetailReview::bundlesSharingAPartSpreadOverItsBatches()
{
    const QString b0 = QStringLiteral("B0");
    StockLedger(conn()).add(StockLine{R01, QStringLiteral("1001"), b0, QDate(2027, 1, 31), m("3"), QStringLiteral("HE"),
                                      StockLedgerTypes::UnitLevel::Base});
    RetailSale::Header h = header();
    const RetailSale::Result r
        = RetailSale::confirmSale(conn(), h, {line(QStringLiteral("2001"), "1"), line(QStringLiteral("2001"), "1")}, {});
    QVERIFY2(r.outcome == Outcome::Checked, qPrintable(r.error));
    // 2 盒 of 1001 in each bundle: 3 from B0, 1 from B1.
    QCOMPARE(boxesOf(conn(), R01, QStringLiteral("1001"), b0), m("0"));
    QCOMPARE(boxesOf(conn(), R01, QStringLiteral("1001"), B1), m("9"));
}

// A bill is rewritten on one workstation while another checks it: the check
// waits for the rewrite and then books the new lines; the amount due it
// stamps is theirs, not the lines the rewrite removed.
void TestRetailReview::checkWaitingOnRewriteSumsNewLines()
{
    Connection &c = conn();
    RetailSale::Header h = header(QStringLiteral("SF202612130000031000"));
    {
        Transaction t(c);
        RetailSale::writeHeader(c, h);
        RetailSale::writeLine(c, h.formNo, line(QStringLiteral("1001"), "3"), h.userId);   // 6.00
        t.commit();
    }
    c.begin();
    h.newEdit = 0;
    RetailSale::writeHeader(c, h);
    RetailSale::writeLine(c, h.formNo, line(QStringLiteral("1002"), "5"), h.userId);       // 10.00

    QString error;
    int ret = -1;
    std::thread checker([&] {
        try {
            Connection cc(QStringLiteral("checker"));
            if (!cc.open(m_store->db.values())) {
                error = QStringLiteral("not opened");
                return;
            }
            ret = RetailSale::checkSale(cc, h.formNo, h.userId, R01);
            cc.close();
        } catch (const DbError &e) {
            error = e.text();
        }
    });
    waitForLockWaiters(c, 1);
    c.commit();
    checker.join();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(ret, 0);
    QCOMPARE(boxesOf(c, R01, QStringLiteral("1001"), B1), m("10"));
    QCOMPARE(boxesOf(c, R01, QStringLiteral("1002"), B1), m("5"));
    QCOMPARE(Money::fromStored(c.scalar(QStringLiteral("SELECT TotalMoney FROM SaleForm WHERE SaleFormNo = ?"), {h.formNo})),
             m("10"));
}

QTEST_GUILESS_MAIN(TestRetailReview)
#include "tst_retail_review.moc"
