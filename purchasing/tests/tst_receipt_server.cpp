// Goods receipts on the database side, on the engine under test: save, the
// rewrite of a saved receipt, the server's refusals, the check that books the
// stock once, and two workstations checking one receipt at once.
#include "DbError.h"
#include "ReceiptFixture.h"
#include "TestSupport.h"

#include <QtTest>
#include <atomic>
#include <mutex>
#include <thread>

using namespace ReceiptFixture;

namespace {
// Two warehouses, so that a test can tell lines apart by warehouse alone and can book one receipt
// into both.
const QString K01 = QStringLiteral("K01");
const QString K02 = QStringLiteral("K02");
// D003 is kept by batch: the lineRefusals case shows a line of it without a batch number refused.
// D001 is entered with an empty batch throughout, and that is accepted.
const QString D003 = QStringLiteral("D003");
const QString D001 = QStringLiteral("D001");
const QString HE = QStringLiteral("HE");

// Counts the rows stored in the table, not the lines handed to the save, so rows left behind by a
// rewrite, or added by a refused save, show up in the number.
int lineCount(Connection &c, const QString &formNo)
{
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM JHFormDetail WHERE JHFormNo = ?"), {formNo}).toInt();
}

// True when fn throws a DbError whose text contains expectText; an empty expectText accepts any
// DbError. A refusal for another reason gives false and prints the text it got, so a case cannot
// pass on the wrong rule. Exceptions of other types go through to the caller.
bool refused(const std::function<void()> &fn, const QString &expectText = QString())
{
    try {
        fn();
    } catch (const DbError &e) {
        if (!expectText.isEmpty() && !QString::fromStdString(e.what()).contains(expectText)) {
            qWarning() << "unexpected refusal" << e.what();
            return false;
        }
        return true;
    }
    return false;
}
}

// The single-connection rules are rows of one data-driven test, while the three races between
// connections have a function each, because they need threads and transactions of their own. All
// of them start from a newly seeded store, so receipt numbers can be reused from test to test and
// counts over whole tables are meaningful.
class TestReceiptServer : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs this before each test function and before each row of cases(), so no row sees
    // receipts, stock or supplier sums left by another.
    void init()
    {
        m_store = std::make_unique<TestStore>();
        seed(m_store->conn());
    }
    void cleanup() { m_store.reset(); }

    void cases_data();
    void cases();
    void twoConnectionsCheckOneReceipt();
    void aCheckWaitingOnASaveBooksWhatTheSaveWrote();
    void twoReceiptsOfOneOrderCheckOnce();

private:
    // Owns the database and the main connection for one test or row. The worker threads open their
    // own connections from its db.values(), so they must be joined before cleanup() drops it.
    std::unique_ptr<TestStore> m_store;
};

// The string in each row picks the branch in cases(), and the row title is what a failure prints.
// A new row needs a branch of the same kind, or it ends in the QFAIL there.
void TestReceiptServer::cases_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("main road: saved, checked, stock and supplier booked") << "main";
    QTest::newRow("three lines saved again as two leave two rows") << "resave";
    QTest::newRow("same drug, batch and warehouse refused; another warehouse accepted") << "duplicate";
    QTest::newRow("a second check is refused and books nothing") << "secondCheck";
    QTest::newRow("a checked receipt is not saved again") << "resaveChecked";
    QTest::newRow("a branch store neither saves nor checks") << "branch";
    QTest::newRow("header amount is the exact sum of the lines") << "sum";
    QTest::newRow("line refusals: quantity, price, batch, warehouse, unit") << "lineRefusals";
    QTest::newRow("quote, percent and underscore stored unchanged") << "quotes";
    QTest::newRow("a failing line leaves no half receipt") << "failingLine";
}

// One branch per kind, all sharing the receipt number and a default header. A failed QVERIFY or
// QCOMPARE returns at once, so the later steps of a branch can rely on the earlier ones having
// held.
void TestReceiptServer::cases()
{
    QFETCH(QString, kind);
    Connection &c = m_store->conn();
    // Written out instead of drawn from FormNoServer, so the tests know the number beforehand and
    // can offer the same one twice.
    const QString no = QStringLiteral("JH202603020000011000");
    Head h;
    h.formNo = no;

    if (kind == QLatin1String("main")) {
        // A line reads drug, batch, unit, price, quantity, warehouse: price 5 times quantity 10
        // gives the 50 expected in the header and, after the check, in the supplier's sum.
        save(c, h, {{D003, QStringLiteral("B1"), HE, m("5"), m("10"), K01}});
        QCOMPARE(Money::fromStored(c.scalar(QStringLiteral("SELECT JHMoney FROM JHForm WHERE JHFormNO = ?"), {no})), m("50"));
        // The header names no warehouse; each line carries its own, which lets one receipt go into
        // several.
        QCOMPARE(c.scalar(QStringLiteral("SELECT StockID FROM JHForm WHERE JHFormNO = ?"), {no}).toString(), QString());
        QCOMPARE(stock(c, K01, D003, QStringLiteral("B1")), Money());   // a save moves no stock
        QCOMPARE(check(c, no), 0);
        // The stock helper answers in boxes here: 10, although the line's MinConvert below is 100.
        QCOMPARE(stock(c, K01, D003, QStringLiteral("B1")), m("10"));
        QCOMPARE(ghsJhMoney(c, QStringLiteral("G01")), m("50"));
        QCOMPARE(c.scalar(QStringLiteral("SELECT CheckerID FROM JHForm WHERE JHFormNO = ?"), {no}).toString(),
                 QStringLiteral("0001"));
        // The line keeps its quantity at every level: 10 盒 = 100 片.
        const RowSet l = c.query(QStringLiteral("SELECT MinConvert, BaseConvert, MaxConvert, stockid FROM JHFormDetail "
                                                "WHERE JHFormNo = ?"),
                                 {no});
        QCOMPARE(Money::fromStored(l.value(0, 0)), m("100"));
        QCOMPARE(Money::fromStored(l.value(0, 1)), m("10"));
        QCOMPARE(l.text(0, QStringLiteral("stockid")), K01);
    } else if (kind == QLatin1String("resave")) {
        save(c, h, {{D003, QStringLiteral("B1"), HE, m("1"), m("1"), K01},
                    {D003, QStringLiteral("B2"), HE, m("1"), m("2"), K01},
                    {D001, QString(), HE, m("1"), m("3"), K01}});
        QCOMPARE(lineCount(c, no), 3);
        // newEdit 0 rewrites an existing receipt, 1 enters a new one. The rewrite must replace the
        // line set: the B2 line goes, and the amount becomes 1 × 1 + 2 × 3 = 7.
        h.newEdit = 0;
        save(c, h, {{D003, QStringLiteral("B1"), HE, m("1"), m("1"), K01}, {D001, QString(), HE, m("2"), m("3"), K01}});
        QCOMPARE(lineCount(c, no), 2);
        QCOMPARE(Money::fromStored(c.scalar(QStringLiteral("SELECT JHMoney FROM JHForm WHERE JHFormNO = ?"), {no})), m("7"));
        // A new number that already exists is refused, the receipt kept.
        h.newEdit = 1;
        // The refused save offers one line, so a count still at 2 shows that the stored receipt
        // was not replaced.
        QVERIFY(refused([&] { save(c, h, {{D001, QString(), HE, m("1"), m("1"), K01}}); }));
        QCOMPARE(lineCount(c, no), 2);
    } else if (kind == QLatin1String("duplicate")) {
        QVERIFY(refused([&] {
            save(c, h, {{D003, QStringLiteral("B1"), HE, m("1"), m("1"), K01}, {D003, QStringLiteral("B1"), HE, m("1"), m("2"), K01}});
        }, QStringLiteral("已经录入")));
        // The first of the two lines was valid by itself, so an empty JHForm shows the whole
        // receipt refused, not just the repeated line. The same number can therefore be saved as
        // new in the next step.
        QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM JHForm")).toInt(), 0);
        // Drug and batch are the same again and only the warehouse differs, which is enough to
        // make the lines distinct.
        save(c, h, {{D003, QStringLiteral("B1"), HE, m("1"), m("1"), K01}, {D003, QStringLiteral("B1"), HE, m("1"), m("2"), K02}});
        QCOMPARE(lineCount(c, no), 2);
    } else if (kind == QLatin1String("secondCheck")) {
        save(c, h, {{D003, QStringLiteral("B1"), HE, m("5"), m("10"), K01}});
        QCOMPARE(check(c, no), 0);
        QVERIFY(refused([&] { check(c, no); }, QStringLiteral("已经复核")));
        // Booked twice, these would read 20 boxes and 100 owed.
        QCOMPARE(stock(c, K01, D003, QStringLiteral("B1")), m("10"));
        QCOMPARE(ghsJhMoney(c, QStringLiteral("G01")), m("50"));
    } else if (kind == QLatin1String("resaveChecked")) {
        save(c, h, {{D003, QStringLiteral("B1"), HE, m("5"), m("10"), K01}});
        QCOMPARE(check(c, no), 0);
        h.newEdit = 0;
        QVERIFY(refused([&] { save(c, h, {{D003, QStringLiteral("B1"), HE, m("5"), m("20"), K01}}); },
                        QStringLiteral("已经复核")));
        QCOMPARE(lineCount(c, no), 1);
        // The refused save also had one line, so the count alone would not reveal an overwrite;
        // the quantity does, 10 against 20.
        QCOMPARE(Money::fromStored(c.scalar(QStringLiteral("SELECT Quantity FROM JHFormDetail WHERE JHFormNo = ?"), {no})),
                 m("10"));
    } else if (kind == QLatin1String("branch")) {
        save(c, h, {{D003, QStringLiteral("B1"), HE, m("5"), m("10"), K01}});
        // The receipt is saved while the shop may still do so, and the shop is turned into a
        // branch afterwards. That way the check has a real receipt to refuse, and the one JHForm
        // row counted below is this one.
        c.exec(QStringLiteral("UPDATE FdInfo SET FdType = 0 WHERE localflag = 1"));
        QVERIFY(refused([&] { check(c, no); }, QStringLiteral("本店不是总店")));
        Head other;
        other.formNo = QStringLiteral("JH202603020000021000");
        QVERIFY(refused([&] { save(c, other, {{D003, QStringLiteral("B1"), HE, m("5"), m("10"), K01}}); },
                        QStringLiteral("本店不是总店")));
        QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM JHForm")).toInt(), 1);
        QCOMPARE(stock(c, K01, D003, QStringLiteral("B1")), Money());
    } else if (kind == QLatin1String("sum")) {
        // A wrong amount from the caller must not survive: the stored one is worked out from the
        // lines, 0.1 × 3 + 0.2 × 0.5 = 0.4. Binary floating point would not hold these prices
        // exactly, hence the comparison in Money.
        h.jhMoney = m("999");
        save(c, h, {{D003, QStringLiteral("B1"), HE, m("0.1"), m("3"), K01}, {D001, QString(), HE, m("0.2"), m("0.5"), K02}});
        QCOMPARE(Money::fromStored(c.scalar(QStringLiteral("SELECT JHMoney FROM JHForm WHERE JHFormNO = ?"), {no})), m("0.4"));
        QCOMPARE(check(c, no), 0);
        QCOMPARE(ghsJhMoney(c, QStringLiteral("G01")), m("0.4"));
    } else if (kind == QLatin1String("lineRefusals")) {
        // Each entry departs from an acceptable line in a single field, and the expected text
        // proves that this field caused the refusal. The quantity must be above 0, while the price
        // may be 0 but not negative.
        const QVector<std::pair<Line, QString>> bad{
            {{D003, QStringLiteral("B1"), HE, m("1"), m("0"), K01}, QStringLiteral("进货数量不能小于等于0")},
            {{D003, QStringLiteral("B1"), HE, m("-1"), m("1"), K01}, QStringLiteral("进货单价")},
            {{D003, QString(), HE, m("1"), m("1"), K01}, QStringLiteral("请输入药品批号")},
            {{D003, QStringLiteral("B1"), HE, m("1"), m("1"), QString()}, QStringLiteral("库房不能为空")},
            {{D003, QStringLiteral("B1"), QStringLiteral("XX"), m("1"), m("1"), K01}, QStringLiteral("没有单位")},
            {{QStringLiteral("NONE"), QStringLiteral("B1"), HE, m("1"), m("1"), K01}, QStringLiteral("不存在")},
        };
        // All entries use the same receipt number, which works because a refused save leaves no
        // header behind; the count after the loop confirms it.
        for (const auto &b : bad)
            QVERIFY2(refused([&] { save(c, h, {b.first}); }, b.second), qPrintable(b.second));
        QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM JHForm")).toInt(), 0);
        // A price of 0 is accepted.
        save(c, h, {{D001, QString(), HE, m("0"), m("1"), K01}});
        QCOMPARE(lineCount(c, no), 1);
    } else if (kind == QLatin1String("quotes")) {
        // An apostrophe would end a text literal in SQL, and percent and underscore are wildcards
        // in LIKE. The batch carries all three as well, because it also serves as a key when stock
        // is booked and looked up.
        h.memo = QStringLiteral("O'Brien 100% a_b");
        const QString batch = QStringLiteral("B'1%_");
        save(c, h, {{D003, batch, HE, m("1"), m("1"), K01}});
        QCOMPARE(c.scalar(QStringLiteral("SELECT Memo FROM JHForm WHERE JHFormNO = ?"), {no}).toString(), h.memo);
        const RowSet lines = DataEnv::instance().open(QStringLiteral("LoadJHFormDetail"), {no});
        QCOMPARE(lines.count(), 1);
        QCOMPARE(lines.text(0, QStringLiteral("BatchNo")), batch);
        QCOMPARE(check(c, no), 0);
        QCOMPARE(stock(c, K01, D003, batch), m("1"));
        QCOMPARE(stock(c, K01, D003, QStringLiteral("B11")), Money());
    } else if (kind == QLatin1String("failingLine")) {
        // The good line comes first, so it may already be written when the unknown warehouse K99
        // fails. Both tables must be empty afterwards, header included. No text is asked for, as
        // any DbError will do.
        QVERIFY(refused([&] {
            save(c, h, {{D003, QStringLiteral("B1"), HE, m("1"), m("1"), K01}, {D003, QStringLiteral("B2"), HE, m("1"), m("1"), QStringLiteral("K99")}});
        }));
        QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM JHForm")).toInt(), 0);
        QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM JHFormDetail")).toInt(), 0);
    } else {
        QFAIL("unknown case");
    }
}

// Two workstations press Check on the same receipt at once: one books, the
// other is refused, and the stock moves once. On the embedded engine the two
// run one after the other (the single writer); on PostgreSQL the second waits
// on the first's row lock.
void TestReceiptServer::twoConnectionsCheckOneReceipt()
{
    Connection &c = m_store->conn();
    const QString no = QStringLiteral("JH202603020000011000");
    Head h;
    h.formNo = no;
    save(c, h, {{D003, QStringLiteral("B1"), HE, m("5"), m("10"), K01}, {D001, QString(), HE, m("2"), m("4"), K02}});

    // The workers just count their outcomes; the comparisons wait until both threads are joined
    // and run on the test's own thread.
    std::atomic<int> ok{0}, refusedCount{0};
    std::atomic<int> ready{0};
    auto worker = [&](int id) {
        Connection conn(QStringLiteral("check%1").arg(id));
        if (!conn.open(m_store->db.values()))
            return;
        // A starting gate: neither worker begins its transaction until both connections are open,
        // so the time taken to connect does not decide the order.
        ++ready;
        while (ready.load() < 2)
            std::this_thread::yield();
        try {
            // Declared inside the try block, so a refused check leaves the transaction without
            // reaching commit.
            Transaction t(conn);
            QVariantList args{no, QStringLiteral("0001"), 0};
            Procedures::call(conn, QStringLiteral("hsp_JHFormCheck"), args);
            // Hold the lock a moment, so the other one really waits on it.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            t.commit();
            ++ok;
        } catch (const DbError &) {
            ++refusedCount;
        }
        conn.close();
    };
    std::thread a(worker, 1), b(worker, 2);
    a.join();
    b.join();
    // Which worker wins is left open; exactly one success and one refusal is the rule.
    QCOMPARE(ok.load(), 1);
    QCOMPARE(refusedCount.load(), 1);
    QCOMPARE(stock(c, K01, D003, QStringLiteral("B1")), m("10"));
    QCOMPARE(stock(c, K02, D001, QString()), m("4"));
    // 5 × 10 + 2 × 4 = 58; a second booking would make it 116, with 20 and 8 boxes in stock.
    QCOMPARE(ghsJhMoney(c, QStringLiteral("G01")), m("58"));
}

// One workstation saves a receipt again, now taken from an order; another
// presses Check meanwhile and waits for the save's lock. The check books the
// receipt as saved: the order is marked as taken over by it.
void TestReceiptServer::aCheckWaitingOnASaveBooksWhatTheSaveWrote()
{
    Connection &c = m_store->conn();
    const QString no = QStringLiteral("JH202603020000011000");
    const QString orderNo = QStringLiteral("OF202603020000011000");
    Head h;
    h.formNo = no;
    save(c, h, {{D003, QStringLiteral("B1"), HE, m("5"), m("10"), K01}});
    // The order starts with an empty JHFormNo, meaning no receipt has taken it over yet; the check
    // is expected to fill it in.
    c.exec(QStringLiteral("INSERT INTO OrderForm (OrderFormNO, GHSID, OrderMoney, Memo, UserID, CheckerID, JHFormNo) "
                          "VALUES (?, 'G01', 0, '', '0001', '0001', '')"),
           {orderNo});

    std::atomic<bool> checked{false};
    // Written by the checker thread and read after the join, so it needs no lock.
    QString failure;
    // Declared outside the block because the thread outlives the save's transaction.
    std::thread checker;
    {
        // Keeps the rewrite uncommitted while the checker starts. The first save carried no order
        // number, so what the checker finds depends on whether it sees this second save.
        Transaction saving(c);
        h.newEdit = 0;
        h.orderNo = orderNo;
        save(c, h, {{D003, QStringLiteral("B1"), HE, m("5"), m("10"), K01}});
        checker = std::thread([&] {
            Connection other(QStringLiteral("checker"));
            if (!other.open(m_store->db.values())) {
                failure = QStringLiteral("no connection");
                return;
            }
            try {
                Transaction t(other);
                QVariantList args{no, QStringLiteral("0001"), 0};
                Procedures::call(other, QStringLiteral("hsp_JHFormCheck"), args);
                t.commit();
                checked = true;
            } catch (const DbError &e) {
                failure = e.text();
            }
            other.close();
        });
        // Let the check reach the receipt's lock before the save commits.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        saving.commit();
    }
    // The join must come after the commit: the checker is waiting for the lock held by the save,
    // and joining inside the block would leave each side waiting for the other.
    checker.join();
    QVERIFY2(checked.load(), qPrintable(failure));
    // The telling comparison: a check working from the receipt as it stood before the wait would
    // know of no order and leave this column empty. Stock and supplier sum are the same for both
    // versions of the receipt.
    QCOMPARE(c.scalar(QStringLiteral("SELECT JHFormNo FROM OrderForm WHERE OrderFormNO = ?"), {orderNo}).toString(), no);
    QCOMPARE(stock(c, K01, D003, QStringLiteral("B1")), m("10"));
    QCOMPARE(ghsJhMoney(c, QStringLiteral("G01")), m("50"));
}

// Two receipts took over the same order before either was saved; two
// workstations check them at once. The order is received once: one check
// claims it, the other is refused and books nothing.
void TestReceiptServer::twoReceiptsOfOneOrderCheckOnce()
{
    Connection &c = m_store->conn();
    const QString orderNo = QStringLiteral("OF202603020000011000");
    c.exec(QStringLiteral("INSERT INTO OrderForm (OrderFormNO, GHSID, OrderMoney, Memo, UserID, CheckerID, JHFormNo) "
                          "VALUES (?, 'G01', 0, '', '0001', '0001', '')"),
           {orderNo});
    const QStringList nos{QStringLiteral("JH202603020000011000"), QStringLiteral("JH202603020000021000")};
    // Both saves succeed with the same order number, since saving does not claim the order; the
    // claim is made at the check.
    for (const QString &no : nos) {
        Head h;
        h.formNo = no;
        h.orderNo = orderNo;
        save(c, h, {{D003, QStringLiteral("B1"), HE, m("5"), m("10"), K01}});
    }
    std::atomic<int> ok{0}, ready{0};
    QStringList refusals;
    std::mutex guard;
    // The ids are 0 and 1 here because they index nos, giving each worker a receipt of its own.
    // The two therefore compete for the order, not for a receipt.
    auto worker = [&](int id) {
        Connection conn(QStringLiteral("claim%1").arg(id));
        if (!conn.open(m_store->db.values()))
            return;
        ++ready;
        while (ready.load() < 2)
            std::this_thread::yield();
        try {
            Transaction t(conn);
            QVariantList args{nos[id], QStringLiteral("0001"), 0};
            Procedures::call(conn, QStringLiteral("hsp_JHFormCheck"), args);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            t.commit();
            ++ok;
        } catch (const DbError &e) {
            // QStringList is not made for writing from two threads, so the append takes the mutex.
            std::lock_guard<std::mutex> lock(guard);
            refusals << e.text();
        }
        conn.close();
    };
    std::thread a(worker, 0), b(worker, 1);
    a.join();
    b.join();
    QCOMPARE(ok.load(), 1);
    QCOMPARE(refusals.size(), 1);
    QVERIFY2(refusals.first().contains(QStringLiteral("不能重复进货")), qPrintable(refusals.first()));
    // One receipt's worth, 10 boxes and 50 owed; had both been booked, it would be 20 and 100.
    QCOMPARE(stock(c, K01, D003, QStringLiteral("B1")), m("10"));
    QCOMPARE(ghsJhMoney(c, QStringLiteral("G01")), m("50"));
    const QString taken = c.scalar(QStringLiteral("SELECT JHFormNo FROM OrderForm WHERE OrderFormNO = ?"), {orderNo}).toString();
    // Either receipt may win the order, so the test asks for one of the two numbers.
    QVERIFY(nos.contains(taken));
    // The refused receipt stays saved but must not keep a checker's mark, or it would count as
    // checked without having booked anything.
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM JHForm WHERE CheckerID <> ''")).toInt(), 1);
}

// Supplies a main() with a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestReceiptServer)
#include "tst_receipt_server.moc"
