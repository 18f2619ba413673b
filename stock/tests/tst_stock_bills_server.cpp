// The loss, overflow and correction bills on the database side: what a check
// books, what it refuses (leaving stock and the bill as they were), re-saves,
// the browse lists per kind, and a large correction booked in one go.
#include "DataEnv.h"
#include "DbError.h"
#include "Procedures.h"
#include "StockBillsFixture.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QtTest>
#include <memory>
#include <mutex>
#include <thread>

using namespace StockBillsFixture;

namespace {
const QString Room = QStringLiteral("01");
const QString B1 = QStringLiteral("B1");

void lossHeader(const QString &no, int type, int newEdit = 1, const QString &stockId = Room)
{
    DataEnv::instance().execute(QStringLiteral("LossFormAdd"),
                                {no, stockId, type, QStringLiteral("备注"), newEdit, 0, QStringLiteral("0002")});
}

void lossLine(const QString &no, const QString &medi, const QString &unit, Money qty,
              QDate useful = QDate(2029, 1, 31))
{
    DataEnv::instance().execute(QStringLiteral("LossFormDetailAdd"),
                                {no, medi, B1, unit, QVariant::fromValue(qty), 0, QStringLiteral("0002"), useful});
}

void lossCheck(const QString &no)
{
    DataEnv::instance().execute(QStringLiteral("LossFormCheck"), {no, 0, QStringLiteral("0002")});
}

QString checkerOf(const QString &table, const QString &key, const QString &no)
{
    return conn().scalar(QStringLiteral("SELECT CheckerID FROM %1 WHERE %2 = ?").arg(table, key), {no}).toString();
}

void phHeader(const QString &no, int newEdit = 1)
{
    Procedures::call(conn(), QStringLiteral("hsp_PHFormAdd"),
                     {no, Room, QStringLiteral("2026-12-13"), QStringLiteral("0002"), QString(), newEdit, 0});
}

void phLine(const QString &no, const QString &medi, const QString &unit, Money real, Money book)
{
    Procedures::call(conn(), QStringLiteral("hsp_PhFormDetailAdd"),
                     {no, medi, unit, B1, real.toStored(), book.toStored(), book.toStored(), 0, QString(),
                      m("6").toStored()});
}

void phCheck(const QString &no)
{
    Procedures::call(conn(), QStringLiteral("hsp_PhFormCheck"),
                     {no, QStringLiteral("0002"), QStringLiteral("0"), QStringLiteral("0002")});
}
}

class TestStockBillsServer : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void lossTakesOverflowAdds_data();
    void lossTakesOverflowAdds();
    void shortLossRefusedLeavesEverything();
    void checkedBillRefusesResaveAndSecondCheck();
    void resaveReplacesLines();
    void badHeadersAndLinesRefused_data();
    void badHeadersAndLinesRefused();
    void browseListsItsOwnKind();
    void correctionBooksCountedMinusBook_data();
    void correctionBooksCountedMinusBook();
    void correctionShortTakeRefusesWholeBill();
    void correctionOfManyLines();
    void twoWorkstationsCheckOneBillOnce_data();
    void twoWorkstationsCheckOneBillOnce();
    void correctionAndLossDoNotDeadlock();

private:
    std::unique_ptr<TestStore> m_store;
};

void TestStockBillsServer::init()
{
    m_store = std::make_unique<TestStore>();
    seed(conn());
}

void TestStockBillsServer::cleanup()
{
    m_store.reset();
}

void TestStockBillsServer::lossTakesOverflowAdds_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("qty");
    QTest::addColumn<QString>("after");       // 盒 of 1001/B1 in room 01 after the check
    QTest::addColumn<QString>("cost");        // stored cost price of the line
    QTest::newRow("loss 3 盒") << 0 << "HE" << "3" << "7" << "6";
    QTest::newRow("loss 6 片") << 0 << "PI" << "6" << "9.95" << "0.05";
    QTest::newRow("loss 5 板") << 0 << "BA" << "5" << "9.5" << "0.6";
    QTest::newRow("loss all 10 盒") << 0 << "HE" << "10" << "0" << "6";
    QTest::newRow("overflow 2 盒") << 1 << "HE" << "2" << "12" << "6";
    QTest::newRow("overflow 12 片") << 1 << "PI" << "12" << "10.1" << "0.05";
}

void TestStockBillsServer::lossTakesOverflowAdds()
{
    QFETCH(int, type);
    QFETCH(QString, unit);
    QFETCH(QString, qty);
    QFETCH(QString, after);
    QFETCH(QString, cost);
    const QString no = QStringLiteral("LS0001");
    Transaction t(conn());
    lossHeader(no, type);
    lossLine(no, QStringLiteral("1001"), unit, *Money::parse(qty));
    lossCheck(no);
    t.commit();
    QCOMPARE(boxesOf(Room, QStringLiteral("1001"), B1), *Money::parse(after));
    QCOMPARE(boxesOf(Room, QStringLiteral("1002"), B1), m("10"));
    QCOMPARE(checkerOf(QStringLiteral("LossForm"), QStringLiteral("FormNo"), no), QStringLiteral("0002"));
    QCOMPARE(Money::fromStored(conn().scalar(QStringLiteral("SELECT CostPrice FROM LossFormDetail WHERE FormNo = ?"), {no})),
             *Money::parse(cost));
}

// One line above stock: the check raises the ledger's text; neither line is
// taken and the bill stays unchecked.
void TestStockBillsServer::shortLossRefusedLeavesEverything()
{
    const QString no = QStringLiteral("LS0002");
    lossHeader(no, 0);
    lossLine(no, QStringLiteral("1002"), QStringLiteral("HE"), m("2"));
    lossLine(no, QStringLiteral("1001"), QStringLiteral("HE"), m("10.5"));
    conn().begin();
    bool refused = false;
    try {
        lossCheck(no);
    } catch (const DbError &e) {
        refused = true;
        QVERIFY2(e.text().contains(QStringLiteral("1001")), qPrintable(e.text()));
    }
    conn().rollback();
    QVERIFY(refused);
    QCOMPARE(boxesOf(Room, QStringLiteral("1001"), B1), m("10"));
    QCOMPARE(boxesOf(Room, QStringLiteral("1002"), B1), m("10"));
    QCOMPARE(checkerOf(QStringLiteral("LossForm"), QStringLiteral("FormNo"), no), QString());
}

void TestStockBillsServer::checkedBillRefusesResaveAndSecondCheck()
{
    const QString no = QStringLiteral("SY0001");
    lossHeader(no, 1);
    lossLine(no, QStringLiteral("1001"), QStringLiteral("HE"), m("1"));
    lossCheck(no);
    QCOMPARE(boxesOf(Room, QStringLiteral("1001"), B1), m("11"));
    QVERIFY_THROWS_EXCEPTION(DbError, lossCheck(no));
    QVERIFY_THROWS_EXCEPTION(DbError, lossHeader(no, 1, 0));
    QVERIFY_THROWS_EXCEPTION(DbError, lossLine(no, QStringLiteral("1001"), QStringLiteral("HE"), m("1")));
    QCOMPARE(boxesOf(Room, QStringLiteral("1001"), B1), m("11"));
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM LossFormDetail WHERE FormNo = ?"), {no}).toInt(), 1);

    const QString rt = QStringLiteral("RT0001");
    phHeader(rt);
    phLine(rt, QStringLiteral("1001"), QStringLiteral("HE"), m("12"), m("11"));
    phCheck(rt);
    QCOMPARE(boxesOf(Room, QStringLiteral("1001"), B1), m("12"));
    QVERIFY_THROWS_EXCEPTION(DbError, phCheck(rt));
    QVERIFY_THROWS_EXCEPTION(DbError, phHeader(rt, 0));
    QCOMPARE(boxesOf(Room, QStringLiteral("1001"), B1), m("12"));
}

// A re-save (NewEdit 0) leaves exactly the lines sent after it.
void TestStockBillsServer::resaveReplacesLines()
{
    const QString no = QStringLiteral("LS0003");
    lossHeader(no, 0);
    lossLine(no, QStringLiteral("1001"), QStringLiteral("HE"), m("1"));
    lossLine(no, QStringLiteral("1002"), QStringLiteral("HE"), m("2"));
    lossHeader(no, 0, 0, QStringLiteral("02"));
    lossLine(no, QStringLiteral("1002"), QStringLiteral("PI"), m("3"));
    const RowSet rs = DataEnv::instance().open(QStringLiteral("SelLossFormDetail"), {no});
    QCOMPARE(rs.count(), 1);
    QCOMPARE(rs.text(0, QStringLiteral("MediID")), QStringLiteral("1002"));
    QCOMPARE(rs.text(0, QStringLiteral("UnitInfo")), QStringLiteral("PI-片"));
    QCOMPARE(Money::fromStored(rs.value(0, QStringLiteral("LossQuan"))), m("3"));
    const RowSet head = DataEnv::instance().open(QStringLiteral("SelLossForm"), {no});
    QCOMPARE(head.text(0, QStringLiteral("StockID")), QStringLiteral("02"));
    QCOMPARE(head.text(0, QStringLiteral("UserInfo")), QStringLiteral("0002-张三"));

    const QString rt = QStringLiteral("RT0002");
    phHeader(rt);
    phLine(rt, QStringLiteral("1001"), QStringLiteral("HE"), m("9"), m("10"));
    phLine(rt, QStringLiteral("1002"), QStringLiteral("HE"), m("9"), m("10"));
    phHeader(rt, 0);
    phLine(rt, QStringLiteral("1002"), QStringLiteral("HE"), m("8"), m("10"));
    const RowSet d = Procedures::call(conn(), QStringLiteral("Lsp_BrowPHDetail"), {rt}).rows;
    QCOMPARE(d.count(), 1);
    QCOMPARE(Money::fromStored(d.value(0, QStringLiteral("RealQuan"))), m("8"));
}

void TestStockBillsServer::badHeadersAndLinesRefused_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("unknown warehouse") << "stock";
    QTest::newRow("unknown drug") << "drug";
    QTest::newRow("unit not of the drug") << "unit";
    QTest::newRow("line of an unknown bill") << "bill";
    QTest::newRow("number drawn twice") << "twice";
    QTest::newRow("check without lines") << "empty";
}

void TestStockBillsServer::badHeadersAndLinesRefused()
{
    QFETCH(QString, what);
    const QString no = QStringLiteral("LS0009");
    if (what != QLatin1String("stock") && what != QLatin1String("bill"))
        lossHeader(no, 0);
    if (what == QLatin1String("stock"))
        QVERIFY_THROWS_EXCEPTION(DbError, lossHeader(no, 0, 1, QStringLiteral("99")));
    else if (what == QLatin1String("drug"))
        QVERIFY_THROWS_EXCEPTION(DbError, lossLine(no, QStringLiteral("9999"), QStringLiteral("HE"), m("1")));
    else if (what == QLatin1String("unit"))
        QVERIFY_THROWS_EXCEPTION(DbError, lossLine(no, QStringLiteral("1001"), QStringLiteral("XX"), m("1")));
    else if (what == QLatin1String("bill"))
        QVERIFY_THROWS_EXCEPTION(DbError, lossLine(no, QStringLiteral("1001"), QStringLiteral("HE"), m("1")));
    else if (what == QLatin1String("twice"))
        QVERIFY_THROWS_EXCEPTION(DbError, lossHeader(no, 0));
    else
        QVERIFY_THROWS_EXCEPTION(DbError, lossCheck(no));
    QCOMPARE(boxesOf(Room, QStringLiteral("1001"), B1), m("10"));
}

void TestStockBillsServer::browseListsItsOwnKind()
{
    lossHeader(QStringLiteral("LS0001"), 0);
    lossHeader(QStringLiteral("LS0002"), 0);
    lossHeader(QStringLiteral("SY0001"), 1);
    const RowSet loss = DataEnv::instance().open(QStringLiteral("BrowLossForm"));
    const RowSet over = DataEnv::instance().open(QStringLiteral("BrowLossForm1"));
    QCOMPARE(loss.count(), 2);
    QCOMPARE(loss.text(0, QStringLiteral("单据号")), QStringLiteral("LS0002"));
    QCOMPARE(loss.text(0, QStringLiteral("库房信息")), QStringLiteral("01-零售库"));
    QCOMPARE(loss.text(0, QStringLiteral("操作员")), QStringLiteral("0002-张三"));
    QCOMPARE(loss.text(0, QStringLiteral("复核员")), QString());
    QCOMPARE(over.count(), 1);
    QCOMPARE(over.text(0, QStringLiteral("单据号")), QStringLiteral("SY0001"));
}

void TestStockBillsServer::correctionBooksCountedMinusBook_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("book");
    QTest::addColumn<QString>("counted");
    QTest::addColumn<QString>("after");   // 盒
    QTest::newRow("book 10 counted 7 takes 3") << "HE" << "10" << "7" << "7";
    QTest::newRow("book 4 counted 6 adds 2") << "HE" << "4" << "6" << "12";
    QTest::newRow("counted 0 takes the book") << "HE" << "10" << "0" << "0";
    QTest::newRow("in 片: book 120 counted 114") << "PI" << "120" << "114" << "9.95";
    QTest::newRow("no difference") << "HE" << "10" << "10" << "10";
}

void TestStockBillsServer::correctionBooksCountedMinusBook()
{
    QFETCH(QString, unit);
    QFETCH(QString, book);
    QFETCH(QString, counted);
    QFETCH(QString, after);
    const QString no = QStringLiteral("RT0001");
    phHeader(no);
    phLine(no, QStringLiteral("1001"), unit, *Money::parse(counted), *Money::parse(book));
    phCheck(no);
    QCOMPARE(boxesOf(Room, QStringLiteral("1001"), B1), *Money::parse(after));
    QCOMPARE(checkerOf(QStringLiteral("PHForm"), QStringLiteral("FormNo"), no), QStringLiteral("0002"));
    const RowSet head = Procedures::call(conn(), QStringLiteral("Lsp_BrowPHForm"), {no}).rows;
    QCOMPARE(head.text(0, QStringLiteral("StockInfo")), QStringLiteral("01-零售库"));
    QCOMPARE(head.text(0, QStringLiteral("CheckerID")), QStringLiteral("0002"));
}

void TestStockBillsServer::correctionShortTakeRefusesWholeBill()
{
    const QString no = QStringLiteral("RT0003");
    phHeader(no);
    phLine(no, QStringLiteral("1002"), QStringLiteral("HE"), m("12"), m("10"));   // adds 2
    phLine(no, QStringLiteral("1001"), QStringLiteral("HE"), m("0"), m("11"));    // takes 11 of 10
    conn().begin();
    QVERIFY_THROWS_EXCEPTION(DbError, phCheck(no));
    conn().rollback();
    QCOMPARE(boxesOf(Room, QStringLiteral("1001"), B1), m("10"));
    QCOMPARE(boxesOf(Room, QStringLiteral("1002"), B1), m("10"));
    QCOMPARE(checkerOf(QStringLiteral("PHForm"), QStringLiteral("FormNo"), no), QString());
}

// 2,000 drugs, each counted one 盒 below or above its book: every row follows.
// (The timed run of a 10,000-line bill lives with the benchmarks.)
void TestStockBillsServer::correctionOfManyLines()
{
    Connection &c = conn();
    const int n = 2000;
    std::vector<StockLine> seedLines;
    {
        Transaction t(c);
        for (int i = 0; i < n; ++i) {
            const QString medi = QStringLiteral("8%1").arg(i, 5, 10, QLatin1Char('0'));
            c.exec(QStringLiteral("INSERT INTO MediInfo (MediID, MediName, UnitConvertID, DefaultUnit) "
                                  "VALUES (?, ?, 'R1001', 'HE')"),
                   {medi, medi});
            seedLines.push_back({Room, medi, B1, QDate(2028, 1, 1), m("5"), QStringLiteral("HE"),
                                 StockLedgerTypes::UnitLevel::Base});
        }
        StockLedger(c).bulkAdd(seedLines);
        t.commit();
    }
    const QString no = QStringLiteral("RT0009");
    {
        Transaction t(c);
        phHeader(no);
        for (int i = 0; i < n; ++i)
            phLine(no, seedLines[i].mediId, QStringLiteral("HE"), i % 2 ? m("6") : m("4"), m("5"));
        t.commit();
    }
    QElapsedTimer timer;
    timer.start();
    {
        Transaction t(c);
        phCheck(no);
        t.commit();
    }
    qInfo("correction check of %d lines: %lld ms", n, timer.elapsed());
    const RowSet rs = c.query(QStringLiteral("SELECT MediID, BaseConvert FROM Stock WHERE MediID LIKE '8%' ORDER BY MediID"));
    QCOMPARE(rs.count(), n);
    for (int i = 0; i < n; ++i)
        QCOMPARE(Money::fromStored(rs.value(i, 1)), i % 2 ? m("6") : m("4"));
}

void TestStockBillsServer::twoWorkstationsCheckOneBillOnce_data()
{
    QTest::addColumn<QString>("kind");    // "loss", "overflow" or "correction"
    QTest::addColumn<QString>("after");   // 盒 of 1001/B1 in room 01 after one check
    QTest::newRow("loss 1 盒") << "loss" << "9";
    QTest::newRow("overflow 1 盒") << "overflow" << "11";
    QTest::newRow("correction book 10, counted 9") << "correction" << "9";
}

// Two workstations check the same bill at once. A third holds the stock row
// until both checks wait, then lets go: exactly one check books, the other
// is refused as already checked.
void TestStockBillsServer::twoWorkstationsCheckOneBillOnce()
{
    QFETCH(QString, kind);
    QFETCH(QString, after);
    Connection &c = conn();
    const QString no = QStringLiteral("X0001");
    const bool correction = kind == QLatin1String("correction");
    if (correction) {
        phHeader(no);
        phLine(no, QStringLiteral("1001"), QStringLiteral("HE"), m("9"), m("10"));
    } else {
        lossHeader(no, kind == QLatin1String("loss") ? 0 : 1);
        lossLine(no, QStringLiteral("1001"), QStringLiteral("HE"), m("1"));
    }

    c.begin();
    c.scalar(QStringLiteral("SELECT MinConvert FROM Stock WHERE StockID = ? AND MediID = ? AND BatchNo = ?")
                 + Dialect::forUpdate(c.engine()),
             {Room, QStringLiteral("1001"), B1});

    const ConnValues values = m_store->db.values();
    QStringList outcomes;
    std::mutex outcomesLock;
    auto checker = [&](int id) {
        QString outcome = QStringLiteral("booked");
        try {
            Connection cc(QStringLiteral("check%1").arg(id));
            if (!cc.open(values)) {
                outcome = QStringLiteral("not opened");
            } else {
                {
                    Transaction t(cc);
                    if (correction)
                        Procedures::call(cc, QStringLiteral("hsp_PhFormCheck"),
                                         {no, QStringLiteral("0002"), QStringLiteral("0"), QStringLiteral("0002")});
                    else
                        Procedures::call(cc, QStringLiteral("hsp_LossFormCheck"), {no, 0, QStringLiteral("0002")});
                    t.commit();
                }
                cc.close();
            }
        } catch (const DbError &e) {
            outcome = e.text().contains(QStringLiteral("已经复核")) ? QStringLiteral("refused") : e.text();
        }
        const std::lock_guard<std::mutex> g(outcomesLock);
        outcomes << outcome;
    };
    std::thread a(checker, 1);
    std::thread b(checker, 2);
    waitForLockWaiters(c, 2);
    c.commit();
    a.join();
    b.join();
    outcomes.sort();
    QCOMPARE(outcomes, (QStringList{QStringLiteral("booked"), QStringLiteral("refused")}));
    QCOMPARE(boxesOf(Room, QStringLiteral("1001"), B1), *Money::parse(after));
}

// A correction that adds to 1001 and takes from 1002 and a loss of both are
// checked at once. A third workstation holds both rows until both checks
// wait, then lets go: a check that books its takes before locking the rows
// of its adds deadlocks against the loss every time.
void TestStockBillsServer::correctionAndLossDoNotDeadlock()
{
    Connection &c = conn();
    phHeader(QStringLiteral("RT0001"));
    phLine(QStringLiteral("RT0001"), QStringLiteral("1001"), QStringLiteral("HE"), m("12"), m("10"));
    phLine(QStringLiteral("RT0001"), QStringLiteral("1002"), QStringLiteral("HE"), m("9"), m("10"));
    lossHeader(QStringLiteral("LS0001"), 0);
    lossLine(QStringLiteral("LS0001"), QStringLiteral("1001"), QStringLiteral("HE"), m("1"));
    lossLine(QStringLiteral("LS0001"), QStringLiteral("1002"), QStringLiteral("HE"), m("1"));

    c.begin();
    for (const QString &medi : {QStringLiteral("1001"), QStringLiteral("1002")})
        c.scalar(QStringLiteral("SELECT MinConvert FROM Stock WHERE StockID = ? AND MediID = ? AND BatchNo = ?")
                     + Dialect::forUpdate(c.engine()),
                 {Room, medi, B1});

    const ConnValues values = m_store->db.values();
    QStringList errors;
    std::mutex errorsLock;
    auto checker = [&](const QString &proc, QVariantList args) {
        QString error;
        try {
            Connection cc(proc);
            if (!cc.open(values)) {
                error = QStringLiteral("not opened");
            } else {
                {
                    Transaction t(cc);
                    Procedures::call(cc, proc, args);
                    t.commit();
                }
                cc.close();
            }
        } catch (const DbError &e) {
            error = e.text();
        }
        if (!error.isEmpty()) {
            const std::lock_guard<std::mutex> g(errorsLock);
            errors << proc + QStringLiteral(": ") + error;
        }
    };
    std::thread a(checker, QStringLiteral("hsp_PhFormCheck"),
                  QVariantList{QStringLiteral("RT0001"), QStringLiteral("0002"), QStringLiteral("0"), QStringLiteral("0002")});
    std::thread b(checker, QStringLiteral("hsp_LossFormCheck"), QVariantList{QStringLiteral("LS0001"), 0, QStringLiteral("0002")});
    waitForLockWaiters(c, 2);
    c.commit();
    a.join();
    b.join();
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    QCOMPARE(boxesOf(Room, QStringLiteral("1001"), B1), m("11"));
    QCOMPARE(boxesOf(Room, QStringLiteral("1002"), B1), m("8"));
}

QTEST_MAIN(TestStockBillsServer)
#include "tst_stock_bills_server.moc"
