// Transfer bills on the engine under test: the check moves each line's
// smallest-unit quantity between the rooms exactly, all or nothing, and a
// bill is booked once; the unit cost helper.
#include "DataEnv.h"
#include "DbError.h"
#include "Procedures.h"
#include "StockLedger.h"
#include "TestSupport.h"

#include <QtTest>
#include <memory>
#include <mutex>
#include <thread>

namespace {
// Dereferences the parse result unchecked, so it is meant for literals that do parse; the text is
// read as Latin-1, which is enough for digits, sign and point.
Money m(const char *text) { return *Money::parse(QString::fromLatin1(text)); }

const QString Drug = QStringLiteral("T1");

// One Stock row as read back: the same quantity in smallest, base and largest units. The exists
// flag tells a missing row from a row that holds zero.
struct Row {
    Money min, base, max;
    QDate expiry;
    bool exists = false;
};
}

// QtTest runs init() and cleanup() around each test function and each data row, so every case
// starts from a new store with the same stock. The tests write a bill with save(), book it with
// check() and compare what stored() reads back from the Stock table.
class TestTransferServer : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void checkMovesSmallestUnits_data();
    void checkMovesSmallestUnits();
    void shortLineRefusedUnlessFu_data();
    void shortLineRefusedUnlessFu();
    void checkedBillIsFinal();
    void badBillsRefused_data();
    void badBillsRefused();
    void resaveReplacesLines();
    void opposingTransfersDoNotDeadlock();
    void unitCostPrice_data();
    void unitCostPrice();

private:
    // Valid between init() and cleanup(); outside them m_store is null and there is nothing to
    // dereference.
    Connection &conn() { return m_store->conn(); }
    Row stored(const QString &room);
    void save(const QString &no, int newEdit, const QVector<QPair<QString, QString>> &lines,
              const QString &from = QStringLiteral("W1"), const QString &to = QStringLiteral("W2"),
              const QString &minQuan = QString());
    void check(const QString &no);
    std::unique_ptr<TestStore> m_store;
};

void TestTransferServer::init()
{
    m_store = std::make_unique<TestStore>();
    Connection &c = conn();
    // Each entry is the unit's ID and its name joined by a colon, split again by section().
    for (const QString &u : {QStringLiteral("PI:片"), QStringLiteral("BA:板"), QStringLiteral("HE:盒"), QStringLiteral("JI:件")})
        c.exec(QStringLiteral("INSERT INTO MediUnit (UnitID, UnitName) VALUES (?, ?)"), {u.section(':', 0, 0), u.section(':', 1)});
    // 片|板6|[盒]2|件100: 6 片 a 板, 12 片 a 盒 (base), 1200 片 a 件.
    c.exec(QStringLiteral("INSERT INTO UnitConvertForm (UnitConvertID, Name, HelpCode) VALUES ('RT1', '件x100[盒]x2板x6片', '')"));
    // Each entry is the unit, how many units of the level below it holds, and whether it is the
    // base. The position gives Levels, so the order matters: 6, then 6 x 2 = 12, then 12 x 100 =
    // 1200 of the smallest unit.
    const QStringList ladder{QStringLiteral("PI:1:0"), QStringLiteral("BA:6:0"), QStringLiteral("HE:2:1"), QStringLiteral("JI:100:0")};
    for (int i = 0; i < ladder.size(); ++i) {
        const QStringList p = ladder[i].split(QLatin1Char(':'));
        c.exec(QStringLiteral("INSERT INTO UnitConvertDetail (UnitConvertId, UnitID, Levels, Quantity, IsBase) VALUES ('RT1', ?, ?, ?, ?)"),
               {p[0], i + 1, m(p[1].toLatin1().constData()).toStored(), p[2].toInt()});
    }
    // The smallest cost 0.5 differs from 6.6 / 12 = 0.55, and the largest 600 from 6.6 x 100 =
    // 660, so unitCostPrice() can tell a stored price from one worked out from the base price.
    c.exec(QStringLiteral("INSERT INTO MediInfo (MediID, MediName, UnitConvertID, DefaultUnit, MinCostPrice, BaseCostPrice, "
                          "MaxCostPrice) VALUES (?, '调拨药', 'RT1', 'HE', ?, ?, ?)"),
           {Drug, m("0.5").toStored(), m("6.6").toStored(), m("600").toStored()});
    for (const QString &w : {QStringLiteral("W1"), QStringLiteral("W2")})
        c.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName, StockType) VALUES (?, ?, 0)"), {w, QStringLiteral("库") + w});
    c.exec(QStringLiteral("UPDATE SysPara SET Value = '0' WHERE name = 'Fu'"));
    // The opening stock is 5 base units, 5 x 12 = 60 of the smallest, in W1 and none in W2. The
    // expected values of the tests below are counted from this.
    StockLedger(c).add(StockLine{QStringLiteral("W1"), Drug, QStringLiteral("B1"), QDate(2028, 3, 31), m("5"),
                                 QStringLiteral("HE"), StockLedgerTypes::UnitLevel::Base});
}

void TestTransferServer::cleanup()
{
    m_store.reset();
}

// Reads batch B1 of the one test drug in the given room. A room without such a row gives the
// default Row, whose exists is false.
Row TestTransferServer::stored(const QString &room)
{
    const RowSet rs = conn().query(QStringLiteral("SELECT MinConvert, BaseConvert, MaxConvert, usefuldate FROM Stock "
                                                  "WHERE StockID = ? AND MediID = ? AND BatchNo = 'B1'"),
                                   {room, Drug});
    if (rs.isEmpty())
        return {};
    return {Money::fromStored(rs.value(0, 0)), Money::fromStored(rs.value(0, 1)), Money::fromStored(rs.value(0, 2)),
            rs.value(0, 3).toDate(), true};
}

// Writes the header first and then the lines in one transaction, with newEdit 1 for a new bill and
// 0 for a re-save. When a call throws, commit() is not reached, and badBillsRefused() expects that
// neither table then holds anything.
void TestTransferServer::save(const QString &no, int newEdit, const QVector<QPair<QString, QString>> &lines,
                              const QString &from, const QString &to, const QString &minQuan)
{
    DataEnv &env = DataEnv::instance();
    Transaction t(conn());
    env.execute(QStringLiteral("TransFormAdd"), {no, from, to, QStringLiteral("备注"), newEdit, 0, QStringLiteral("0001")});
    // Lines differ in unit and quantity alone; drug, batch, prices and expiry are fixed. An empty
    // minQuan is passed as a null value, as for a line saved without its smallest-unit count.
    for (const auto &[unit, qty] : lines)
        env.execute(QStringLiteral("TransFormDetailAdd"),
                    {no, Drug, QStringLiteral("B1"), unit, QVariant::fromValue(*Money::parse(qty)), 0,
                     QStringLiteral("0001"), QVariant::fromValue(m("8")), QVariant::fromValue(m("7")),
                     QVariant::fromValue(m("6.6")), QStringLiteral("2028-03-31"),
                     minQuan.isEmpty() ? QVariant() : QVariant::fromValue(*Money::parse(minQuan))});
    t.commit();
}

// Checks as user 0002 while save() writes as 0001, so a test that reads CheckerID can tell the
// checker from the writer.
void TestTransferServer::check(const QString &no)
{
    Transaction t(conn());
    DataEnv::instance().execute(QStringLiteral("TransFormCheck"), {no, 0, QStringLiteral("0002")});
    t.commit();
}

void TestTransferServer::checkMovesSmallestUnits_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("moved");   // 片
    QTest::addColumn<QString>("minQuan");   // the line's 片 as saved, empty on older lines
    // These four rows come out whole by the rule itself: 3 x 6 = 18, 6 x 1 = 6, 1.5 x 12 = 18 and
    // 0.005 x 1200 = 6.
    QTest::newRow("3 板") << "BA" << "3" << "18" << "";
    QTest::newRow("6 片") << "PI" << "6" << "6" << "";
    QTest::newRow("1.5 盒") << "HE" << "1.5" << "18" << "";
    QTest::newRow("0.005 件") << "JI" << "0.005" << "6" << "";
    // Here the rounded quantity no longer gives a whole count: 0.417 x 12 = 5.004 and 0.0417 x
    // 1200 = 50.04. The count saved with the line, 5 or 50, has to be what moves.
    QTest::newRow("0.417 盒 saved as 5 片") << "HE" << "0.417" << "5" << "5";
    QTest::newRow("0.0417 件 saved as 50 片") << "JI" << "0.0417" << "50" << "50";
}

void TestTransferServer::checkMovesSmallestUnits()
{
    QFETCH(QString, unit);
    QFETCH(QString, quantity);
    QFETCH(QString, moved);
    QFETCH(QString, minQuan);
    save(QStringLiteral("DB1"), 1, {{unit, quantity}}, QStringLiteral("W1"), QStringLiteral("W2"), minQuan);
    check(QStringLiteral("DB1"));
    const Row from = stored(QStringLiteral("W1"));
    const Row to = stored(QStringLiteral("W2"));
    QVERIFY(to.exists);
    QCOMPARE(to.min, *Money::parse(moved));
    // Whatever the unit, the two rooms together still hold the opening 5 x 12 = 60.
    QCOMPARE(from.min + to.min, m("60"));
    // Base and largest quantities must follow from the smallest one in both rooms. With 18 moved,
    // the source has 42 / 12 = 3.5 and 42 / 1200 = 0.035, the target 1.5 and 0.015. Counts such as
    // 5 / 12 do not divide evenly, so the stored value must also round as Money does.
    for (const Row &r : {from, to}) {
        QCOMPARE(r.base, r.min / m("12"));
        QCOMPARE(r.max, r.min / m("1200"));
    }
    QCOMPARE(to.expiry, QDate(2028, 3, 31));
    QCOMPARE(conn().scalar(QStringLiteral("SELECT CheckerID FROM TransForm WHERE TransFormNo = 'DB1'")).toString(),
             QStringLiteral("0002"));
}

void TestTransferServer::shortLineRefusedUnlessFu_data()
{
    QTest::addColumn<int>("fu");
    QTest::newRow("Fu 0: refused") << 0;
    QTest::newRow("Fu 1: passes") << 1;
}

void TestTransferServer::shortLineRefusedUnlessFu()
{
    QFETCH(int, fu);
    conn().exec(QStringLiteral("UPDATE SysPara SET Value = ? WHERE name = 'Fu'"), {QString::number(fu)});
    // The first line, 6, is covered by the stock of 60; the second, 5 x 12 = 60, is not, as the
    // two need 66. A refusal therefore comes when the first line alone could have been booked.
    save(QStringLiteral("DB2"), 1, {{QStringLiteral("PI"), QStringLiteral("6")}, {QStringLiteral("HE"), QStringLiteral("5")}});
    const QString checker = QStringLiteral("SELECT CheckerID FROM TransForm WHERE TransFormNo = 'DB2'");
    if (fu == 0) {
        try {
            check(QStringLiteral("DB2"));
            QFAIL("a short line was booked");
        } catch (const DbError &e) {
            // The message has to name the drug and the batch that ran short.
            QVERIFY2(e.text().contains(Drug) && e.text().contains(QStringLiteral("B1")), qPrintable(e.text()));
        }
        // The covered first line must be undone as well: the source is back at 60, the target has
        // no row and the bill has no checker.
        QCOMPARE(stored(QStringLiteral("W1")).min, m("60"));
        QVERIFY(!stored(QStringLiteral("W2")).exists);
        QCOMPARE(conn().scalar(checker).toString(), QString());
    } else {
        check(QStringLiteral("DB2"));
        // With Fu at 1 the source may go below zero: 60 - 66 = -6, while the target gets the full
        // 66.
        QCOMPARE(stored(QStringLiteral("W1")).min, m("-6"));
        QCOMPARE(stored(QStringLiteral("W2")).min, m("66"));
        QCOMPARE(conn().scalar(checker).toString(), QStringLiteral("0002"));
    }
}

void TestTransferServer::checkedBillIsFinal()
{
    save(QStringLiteral("DB3"), 1, {{QStringLiteral("HE"), QStringLiteral("1")}});
    check(QStringLiteral("DB3"));
    QVERIFY_THROWS_EXCEPTION(DbError, check(QStringLiteral("DB3")));
    // The refused re-save asks for 2 where the bill has 1, so the quantity read at the end shows
    // whether the old line survived.
    QVERIFY_THROWS_EXCEPTION(DbError, save(QStringLiteral("DB3"), 0, {{QStringLiteral("HE"), QStringLiteral("2")}}));
    // One check took 12 of 60. A second booking would have left 36 and 24.
    QCOMPARE(stored(QStringLiteral("W1")).min, m("48"));
    QCOMPARE(stored(QStringLiteral("W2")).min, m("12"));
    QCOMPARE(conn().scalar(QStringLiteral("SELECT Quantity FROM TransFormDetail WHERE TransFormNo = 'DB3'")).toLongLong(),
             m("1").raw());
}

void TestTransferServer::badBillsRefused_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("unit");
    QTest::newRow("source = target") << "W1" << "W1" << "HE";
    QTest::newRow("unknown warehouse") << "W1" << "W9" << "HE";
    QTest::newRow("unit outside the rule") << "W1" << "W2" << "XX";
}

void TestTransferServer::badBillsRefused()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, unit);
    // The refusal comes from save() itself, before any check. As the header is sent ahead of the
    // lines, a refusal at a line must take the header back too.
    QVERIFY_THROWS_EXCEPTION(DbError, save(QStringLiteral("DB4"), 1, {{unit, QStringLiteral("1")}}, from, to));
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM TransForm")).toInt(), 0);
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM TransFormDetail")).toInt(), 0);
}

void TestTransferServer::resaveReplacesLines()
{
    save(QStringLiteral("DB5"), 1, {{QStringLiteral("HE"), QStringLiteral("1")}, {QStringLiteral("PI"), QStringLiteral("2")}});
    // Two lines are replaced by one in another unit, so a count of 1 with unit BA rules out both
    // appended and leftover lines.
    save(QStringLiteral("DB5"), 0, {{QStringLiteral("BA"), QStringLiteral("3")}});
    const RowSet rs = conn().query(QStringLiteral("SELECT UnitID, Quantity FROM TransFormDetail WHERE TransFormNo = 'DB5'"));
    QCOMPARE(rs.count(), 1);
    QCOMPARE(rs.value(0, 0).toString(), QStringLiteral("BA"));
    // A number the store does not hold yet is created by a re-save.
    save(QStringLiteral("DB6"), 0, {{QStringLiteral("HE"), QStringLiteral("1")}});
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM TransFormDetail WHERE TransFormNo = 'DB6'")).toInt(), 1);
    // Saving as new under a number that is already stored is refused instead of overwriting the
    // bill.
    QVERIFY_THROWS_EXCEPTION(DbError, save(QStringLiteral("DB6"), 1, {{QStringLiteral("HE"), QStringLiteral("1")}}));
}

void TestTransferServer::unitCostPrice_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("cost");   // empty: no row
    QTest::newRow("smallest") << "PI" << "0.5";
    // The middle unit has no cost of its own in MediInfo, so it is worked out from the base: 6.6 x
    // 6 / 12 = 3.3. The smallest, base and largest units return their stored prices.
    QTest::newRow("between: base x 6/12") << "BA" << "3.3";
    QTest::newRow("base") << "HE" << "6.6";
    QTest::newRow("largest") << "JI" << "600";
    QTest::newRow("not in the rule") << "XX" << "";
}

void TestTransferServer::unitCostPrice()
{
    QFETCH(QString, unit);
    QFETCH(QString, cost);
    const RowSet rs = Procedures::call(conn(), QStringLiteral("Return_MediUnitCostPrice"), {Drug, unit}).rows;
    if (cost.isEmpty()) {
        // A unit outside the drug's rule gives no row at all, not a row with a zero price.
        QVERIFY(rs.isEmpty());
        return;
    }
    QCOMPARE(rs.count(), 1);
    QCOMPARE(Money::fromStored(rs.value(0, QStringLiteral("unitcostprice"))), *Money::parse(cost));
}

// Two workstations check opposite transfers of one batch (W1 to W2 and W2 to
// W1) at once. A third holds both rows until both checks wait, then lets go:
// a check that locks its target rows only after taking from the source
// deadlocks every time.
void TestTransferServer::opposingTransfersDoNotDeadlock()
{
    // The second room gets 5 base units too, so neither check can fail for lack of stock,
    // whichever runs first.
    Connection &c = conn();
    StockLedger(c).add(StockLine{QStringLiteral("W2"), Drug, QStringLiteral("B1"), QDate(2028, 3, 31), m("5"),
                                 QStringLiteral("HE"), StockLedgerTypes::UnitLevel::Base});
    save(QStringLiteral("DB0001"), 1, {{QStringLiteral("HE"), QStringLiteral("1")}}, QStringLiteral("W1"), QStringLiteral("W2"));
    save(QStringLiteral("DB0002"), 1, {{QStringLiteral("HE"), QStringLiteral("2")}}, QStringLiteral("W2"), QStringLiteral("W1"));

    // The row locks last until this transaction ends, so it must be open before the selects; their
    // results are not needed.
    c.begin();
    for (const QString &room : {QStringLiteral("W1"), QStringLiteral("W2")})
        c.scalar(QStringLiteral("SELECT MinConvert FROM Stock WHERE StockID = ? AND MediID = ? AND BatchNo = 'B1'")
                     + Dialect::forUpdate(c.engine()),
                 {room, Drug});

    const ConnValues values = m_store->db.values();
    QStringList errors;
    std::mutex errorsLock;
    // Each worker opens its own connection, as locks conflict between connections. Errors are
    // caught and collected, because an exception leaving a std::thread function would end the
    // program, and the main thread judges them after the joins.
    auto checker = [&](int id, const QString &no) {
        QString error;
        try {
            Connection cc(QStringLiteral("transfer%1").arg(id));
            if (!cc.open(values)) {
                error = QStringLiteral("not opened");
            } else {
                {
                    // The inner block ends the transaction before the connection is closed.
                    Transaction t(cc);
                    Procedures::call(cc, QStringLiteral("hsp_TransFormCheck"), {no, 0, QStringLiteral("0002")});
                    t.commit();
                }
                cc.close();
            }
        } catch (const DbError &e) {
            error = e.text();
        }
        if (!error.isEmpty()) {
            const std::lock_guard<std::mutex> g(errorsLock);
            errors << QStringLiteral("%1: %2").arg(no, error);
        }
    };
    std::thread a(checker, 1, QStringLiteral("DB0001"));
    std::thread b(checker, 2, QStringLiteral("DB0002"));
    // The locks may be released only once both checks are waiting. Committing earlier could let
    // one check finish before the other starts, and the two would never meet.
    waitForLockWaiters(c, 2);
    c.commit();
    a.join();
    b.join();
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    // In base units W1 ends at 5 - 1 + 2 = 6 and W2 at 5 + 1 - 2 = 4, whichever check went first.
    QCOMPARE(stored(QStringLiteral("W1")).base, m("6"));
    QCOMPARE(stored(QStringLiteral("W2")).base, m("4"));
}

QTEST_MAIN(TestTransferServer)
#include "tst_transfer_server.moc"
