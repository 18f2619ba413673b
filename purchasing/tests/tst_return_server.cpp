// Returns to suppliers on the database side, on the engine under test: the
// bounds the check enforces (each refused with nothing booked), and what a
// good check books.
#include "ReturnFixture.h"
#include "StockLedger.h"
#include "TestSupport.h"

#include <QtTest>
#include <mutex>
#include <thread>

using ReceiptFixture::m;
using ReturnFixture::Line;

namespace {
const QString JH = QStringLiteral("JH202603020000011000");
const QString TH1 = QStringLiteral("TH202603030000011000");
const QString TH2 = QStringLiteral("TH202603030000021000");
const QString K01 = QStringLiteral("K01");
const QString D003 = QStringLiteral("D003");
const QString B1 = QStringLiteral("B1");

Line he(const char *qty) { return {D003, B1, QStringLiteral("HE"), m("5"), m(qty), K01}; }
Line pi(const char *qty) { return {D003, B1, QStringLiteral("PI"), m("0.5"), m(qty), K01}; }

bool refused(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const DbError &) {
        return true;
    }
    return false;
}

Money col(Connection &c, const char *sql, const QVariantList &params = {})
{
    return Money::fromStored(c.scalar(QString::fromLatin1(sql), params));
}
}

class TestReturnServer : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_store = std::make_unique<TestStore>();
        ReceiptFixture::seed(m_store->conn());
    }
    void cleanup() { m_store.reset(); }

    void refusedBooksNothing_data();
    void refusedBooksNothing();
    void goodCheckBooksEverything();
    void resaveReplacesLines();
    void lineWaitingOnACheckIsRefused();
    void opposingReturnsDoNotDeadlock();

private:
    std::unique_ptr<TestStore> m_store;
};

void TestReturnServer::refusedBooksNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("second return of one line from a window with old limits") << "oldLimits";
    QTest::newRow("stock taken meanwhile") << "stockGone";
    QTest::newRow("receipt not checked") << "unchecked";
    QTest::newRow("receipt of another supplier") << "otherSupplier";
    QTest::newRow("21 片 from 2 盒 received") << "smallestUnit";
    QTest::newRow("a second check") << "secondCheck";
}

// Each case sets up a refusal; afterwards stock, returned quantities and the
// supplier's returns are exactly what the checks before it booked.
void TestReturnServer::refusedBooksNothing()
{
    QFETCH(QString, kind);
    Connection &c = m_store->conn();
    Money stockAfter = m("10");
    Money returnedMin;
    Money thMoney;
    if (kind == "unchecked") {
        ReceiptFixture::Head h;
        h.formNo = JH;
        ReceiptFixture::save(c, h, {{D003, B1, QStringLiteral("HE"), m("5"), m("10"), K01}});
        QVERIFY(refused([&] { ReturnFixture::save(c, TH1, JH, {he("1")}); }));
        stockAfter = Money();
    } else if (kind == "otherSupplier") {
        ReturnFixture::checkedReceipt(c, JH);
        QVERIFY(refused([&] { ReturnFixture::save(c, TH1, JH, {he("1")}, QStringLiteral("G02")); }));
    } else if (kind == "oldLimits") {
        ReturnFixture::checkedReceipt(c, JH);
        // Both saved while 10 could be returned; the first check leaves 4.
        ReturnFixture::save(c, TH1, JH, {he("6")});
        ReturnFixture::save(c, TH2, JH, {he("6")});
        QCOMPARE(ReturnFixture::check(c, TH1), 0);
        QVERIFY(refused([&] { ReturnFixture::check(c, TH2); }));
        stockAfter = m("4");
        returnedMin = m("60");
        thMoney = m("30");
    } else if (kind == "stockGone") {
        ReturnFixture::checkedReceipt(c, JH);
        ReturnFixture::save(c, TH1, JH, {he("8")});
        {
            Transaction t(c);
            StockLedger l(c);
            QVERIFY(l.take(StockLine{K01, D003, B1, QDate(), m("5"), QStringLiteral("HE")},
                           StockLedgerTypes::NegativeStock::Refuse)
                        .ok);
            t.commit();
        }
        QVERIFY(refused([&] { ReturnFixture::check(c, TH1); }));
        stockAfter = m("5");
    } else if (kind == "smallestUnit") {
        ReceiptFixture::Head h;
        h.formNo = JH;
        ReceiptFixture::save(c, h, {{D003, B1, QStringLiteral("HE"), m("5"), m("2"), K01}});
        QCOMPARE(ReceiptFixture::check(c, JH), 0);
        ReturnFixture::save(c, TH1, JH, {pi("21")});
        QVERIFY(refused([&] { ReturnFixture::check(c, TH1); }));
        // 20 片 is all that came in: it passes.
        ReturnFixture::save(c, TH2, JH, {pi("20")});
        QCOMPARE(ReturnFixture::check(c, TH2), 0);
        stockAfter = Money();
        returnedMin = m("20");
        thMoney = m("10");
    } else if (kind == "secondCheck") {
        ReturnFixture::checkedReceipt(c, JH);
        ReturnFixture::save(c, TH1, JH, {he("4")});
        QCOMPARE(ReturnFixture::check(c, TH1), 0);
        QVERIFY(refused([&] { ReturnFixture::check(c, TH1); }));
        stockAfter = m("6");
        returnedMin = m("40");
        thMoney = m("20");
    }
    QCOMPARE(ReceiptFixture::stock(c, K01, D003, B1), stockAfter);
    if (kind != "unchecked")
        QCOMPARE(col(c, "SELECT MinTHQuan FROM JHFormDetail WHERE JHFormNo = ?", {JH}), returnedMin);
    QCOMPARE(col(c, "SELECT THMoney FROM GHS WHERE GHSID = 'G01'"), thMoney);
    QCOMPARE(col(c, "SELECT THMoney FROM GHS WHERE GHSID = 'G02'"), Money());
    // A refused check leaves its bill unchecked.
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM THForm WHERE CheckerID <> ''")).toInt(),
             kind == "oldLimits" || kind == "smallestUnit" || kind == "secondCheck" ? 1 : 0);
}

void TestReturnServer::goodCheckBooksEverything()
{
    Connection &c = m_store->conn();
    ReturnFixture::checkedReceipt(c, JH);
    ReturnFixture::save(c, TH1, JH, {he("4")});

    // Before the check the loaded line offers what is left beside itself.
    RowSet d = DataEnv::instance().open(QStringLiteral("LoadTHFormDetail"), {TH1});
    QCOMPARE(Money::fromStored(d.value(0, QStringLiteral("allowthquan"))), m("6"));

    QCOMPARE(ReturnFixture::check(c, TH1), 0);
    QCOMPARE(ReceiptFixture::stock(c, K01, D003, B1), m("6"));
    const RowSet jl = c.query(QStringLiteral("SELECT THQuan, MinTHQuan, BaseTHQuan, MaxTHQuan FROM JHFormDetail "
                                             "WHERE JHFormNo = ?"),
                              {JH});
    QCOMPARE(Money::fromStored(jl.value(0, 0)), m("4"));
    QCOMPARE(Money::fromStored(jl.value(0, 1)), m("40"));
    QCOMPARE(Money::fromStored(jl.value(0, 2)), m("4"));
    QCOMPARE(Money::fromStored(jl.value(0, 3)), m("4"));
    QCOMPARE(col(c, "SELECT THMoney FROM GHS WHERE GHSID = 'G01'"), m("20"));
    QCOMPARE(col(c, "SELECT THMoney FROM THForm WHERE THFormNO = ?", {TH1}), m("20"));
    // The movement is recorded under the return: 40 片 out of K01.
    const RowSet booked = c.query(QStringLiteral("SELECT BillKind, StockID, MinQuan FROM StockBooking WHERE FormNo = ?"), {TH1});
    QCOMPARE(booked.count(), 1);
    QCOMPARE(booked.value(0, 0).toInt(), 3);
    QCOMPARE(booked.value(0, 1).toString(), K01);
    QCOMPARE(Money::fromStored(booked.value(0, 2)), m("-40"));

    d = DataEnv::instance().open(QStringLiteral("LoadTHFormDetail"), {TH1});
    QCOMPARE(Money::fromStored(d.value(0, QStringLiteral("allowthquan"))), m("6"));
    // A new return is offered 6 盒, or 60 片.
    const RowSet offer = Procedures::call(c, QStringLiteral("Hsp_BrowJHDetail"), {JH}).rows;
    QCOMPARE(offer.count(), 1);
    QCOMPARE(offer.value(0, QStringLiteral("AllowTHQuan")).value<Money>(), m("6"));
    QCOMPARE(offer.text(0, QStringLiteral("STOCK")), QStringLiteral("K01-一号库"));
    const RowSet inPi = DataEnv::instance().open(QStringLiteral("SetJHQuanByUnit"), {JH, D003, B1, QStringLiteral("PI"), K01});
    QCOMPARE(inPi.value(0, QStringLiteral("AllowTHQuan")).value<Money>(), m("60"));
    QCOMPARE(inPi.value(0, QStringLiteral("JHQuan")).value<Money>(), m("100"));
    QCOMPARE(inPi.value(0, QStringLiteral("JHPrice")).value<Money>(), m("0.5"));
    // The warehouse may be left open; a returned-out receipt leaves the pickers.
    QCOMPARE(DataEnv::instance().open(QStringLiteral("SetJHQuanByUnit"), {JH, D003, B1, QStringLiteral("HE"), QString()}).count(), 1);
    QCOMPARE(DataEnv::instance().open(QStringLiteral("SelJHByFormNo"), {JH, QString()}).text(0, QStringLiteral("GHSID")),
             QStringLiteral("G01"));
    ReturnFixture::save(c, TH2, JH, {he("6")});
    QCOMPARE(ReturnFixture::check(c, TH2), 0);
    QCOMPARE(Procedures::call(c, QStringLiteral("Hsp_BrowJHDetail"), {JH}).rows.count(), 0);
    QCOMPARE(DataEnv::instance().open(QStringLiteral("SelJHByFormNo"), {JH, QString()}).count(), 0);
    QCOMPARE(Procedures::call(c, QStringLiteral("Lsp_GetJhDetailByGhs"), {QStringLiteral("G01")}).rows.count(), 0);
}

// Saving again with NewEdit 0 makes the lines sent the whole bill.
void TestReturnServer::resaveReplacesLines()
{
    Connection &c = m_store->conn();
    ReturnFixture::checkedReceipt(c, JH);
    ReturnFixture::save(c, TH1, JH, {he("4")});
    ReturnFixture::save(c, TH1, JH, {he("3")}, QStringLiteral("G01"), 0);
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM THFormDetail WHERE THFormNo = ?"), {TH1}).toInt(), 1);
    QCOMPARE(col(c, "SELECT THQuan FROM THFormDetail WHERE THFormNo = ?", {TH1}), m("3"));
    QCOMPARE(col(c, "SELECT THMoney FROM THForm WHERE THFormNO = ?", {TH1}), m("15"));
    QVERIFY(refused([&] { ReturnFixture::save(c, TH1, JH, {he("3")}); }));   // NewEdit 1 on an existing number
}

// A line sent while another workstation checks the bill waits for that
// check and is then refused: a checked bill gains no line and no amount.
void TestReturnServer::lineWaitingOnACheckIsRefused()
{
    Connection &c = m_store->conn();
    ReceiptFixture::Head h;
    h.formNo = JH;
    ReceiptFixture::save(c, h, {{D003, B1, QStringLiteral("HE"), m("5"), m("10"), K01},
                                {D003, QStringLiteral("B2"), QStringLiteral("HE"), m("5"), m("10"), K01}});
    QCOMPARE(ReceiptFixture::check(c, JH), 0);
    ReturnFixture::save(c, TH1, JH, {he("4")});

    // The check's first step on the other workstation, not yet committed.
    c.begin();
    c.exec(QStringLiteral("UPDATE THForm SET CheckerID = '0001' WHERE THFormNO = ?"), {TH1});
    const ConnValues values = m_store->db.values();
    QString error;
    std::thread other([&] {
        try {
            Connection cc(QStringLiteral("other"));
            if (!cc.open(values)) {
                error = QStringLiteral("not opened");
                return;
            }
            Procedures::call(cc, QStringLiteral("hsp_THFormDetailAdd"),
                             {TH1, D003, QStringLiteral("B2"), QStringLiteral("HE"), QVariant::fromValue(m("5")),
                              QVariant::fromValue(m("10")), QVariant::fromValue(m("5")), QVariant::fromValue(m("2")),
                              QStringLiteral("0001"), 0, K01, QStringLiteral("8")});
            cc.close();
        } catch (const DbError &e) {
            error = e.text();
        }
    });
    waitForLockWaiters(c, 1);
    c.commit();
    other.join();
    QVERIFY2(error.contains(QStringLiteral("已经复核")), qPrintable(error));
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM THFormDetail WHERE THFormNo = ?"), {TH1}).toInt(), 1);
    QCOMPARE(col(c, "SELECT THMoney FROM THForm WHERE THFormNO = ?", {TH1}), m("20"));
}

// Two returns of one receipt naming its two lines in opposite order, checked
// on two workstations at once: both book. A third workstation holds the
// receipt's lines until both checks wait, so they start together.
void TestReturnServer::opposingReturnsDoNotDeadlock()
{
    Connection &c = m_store->conn();
    const QString B2 = QStringLiteral("B2");
    ReceiptFixture::Head h;
    h.formNo = JH;
    ReceiptFixture::save(c, h, {{D003, B1, QStringLiteral("HE"), m("5"), m("10"), K01},
                                {D003, B2, QStringLiteral("HE"), m("5"), m("10"), K01}});
    QCOMPARE(ReceiptFixture::check(c, JH), 0);
    const Line b2{D003, B2, QStringLiteral("HE"), m("5"), m("1"), K01};
    ReturnFixture::save(c, TH1, JH, {he("1"), b2});
    ReturnFixture::save(c, TH2, JH, {b2, he("1")});

    c.begin();
    c.query(QStringLiteral("SELECT DetailID FROM JHFormDetail WHERE JHFormNo = ? ORDER BY DetailID")
                + Dialect::forUpdate(c.engine()),
            {JH});
    const ConnValues values = m_store->db.values();
    QStringList errors;
    std::mutex errorsLock;
    auto checker = [&](const QString &no) {
        try {
            Connection cc(no);
            if (!cc.open(values))
                throw DbError(QStringLiteral("not opened"));
            {
                Transaction t(cc);
                Procedures::call(cc, QStringLiteral("hsp_THFormCheck"), {no, QStringLiteral("0001"), 0});
                t.commit();
            }
            cc.close();
        } catch (const DbError &e) {
            const std::lock_guard<std::mutex> g(errorsLock);
            errors << no + QStringLiteral(": ") + e.text();
        }
    };
    std::thread a(checker, TH1);
    std::thread b(checker, TH2);
    waitForLockWaiters(c, 2);
    c.commit();
    a.join();
    b.join();
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    QCOMPARE(ReceiptFixture::stock(c, K01, D003, B1), m("8"));
    QCOMPARE(ReceiptFixture::stock(c, K01, D003, B2), m("8"));
    QCOMPARE(col(c, "SELECT THMoney FROM GHS WHERE GHSID = 'G01'"), m("20"));
}

QTEST_MAIN(TestReturnServer)
#include "tst_return_server.moc"
