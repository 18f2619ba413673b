// The stock ledger on the engine under test: unit conversions of the
// packaging rules, refused and allowed takes below zero, the caller's
// rollback, and two counters taking the last box at once.
#include "DataEnv.h"
#include "DbError.h"
#include "Procedures.h"
#include "StockLedger.h"
#include "TestSupport.h"

#include <QtTest>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

using UnitLevel = StockLedger::UnitLevel;
using NegativeStock = StockLedger::NegativeStock;

namespace {
// The parse result is dereferenced unchecked, so text must be a valid number.
Money m(const char *text) { return *Money::parse(QString::fromLatin1(text)); }

// Rule text as the ladder reads, smallest first: "PI:1:base,BA:12,HE:10" is
// 盒x10板x12[片]. Units: PI 片, BA 板, HE 盒, PG 瓶.
void addDrug(Connection &c, const QString &mediId, const QString &ladder)
{
    const QString ruleId = QStringLiteral("R") + mediId;
    c.exec(QStringLiteral("INSERT INTO UnitConvertForm (UnitConvertID, Name, HelpCode) VALUES (?, ?, ?)"),
           {ruleId, ladder, QString()});
    const QStringList levels = ladder.split(QLatin1Char(','));
    // Levels are numbered from 1 in the order of the ladder text, so the smallest unit has to come
    // first. Each quantity counts units of the level below: in "PI:1,BA:12,HE:10" a 盒 is 10 板 and
    // therefore 120 片.
    for (int i = 0; i < levels.size(); ++i) {
        const QStringList p = levels[i].split(QLatin1Char(':'));
        // value(2) yields an empty string when a level has no third part, where an index would run
        // past the end. Levels without the word "base" thus get IsBase 0.
        c.exec(QStringLiteral("INSERT INTO UnitConvertDetail (UnitConvertId, UnitID, Levels, Quantity, IsBase) "
                              "VALUES (?, ?, ?, ?, ?)"),
               {ruleId, p[0], i + 1, m(p[1].toLatin1().constData()).toStored(), p.value(2) == QLatin1String("base") ? 1 : 0});
    }
    c.exec(QStringLiteral("INSERT INTO MediInfo (MediID, MediName, UnitConvertID) VALUES (?, ?, ?)"),
           {mediId, QStringLiteral("测试药品") + mediId, ruleId});
}

// One stock row in its smallest, base and largest units. The flag is needed because a missing row
// and a row at zero have the same quantities.
struct Row {
    Money min, base, max;
    bool exists = false;
};

// Reads through the given connection, so it also sees what that connection has written but not yet
// committed. The table name is put into the text because SQL parameters can't stand for names.
Row stored(Connection &c, const QString &stock, const QString &medi, const QString &batch,
           const QString &table = QStringLiteral("Stock"))
{
    const RowSet rs = c.query(QStringLiteral("SELECT MinConvert, BaseConvert, MaxConvert FROM %1 "
                                             "WHERE StockID = ? AND MediID = ? AND BatchNo = ?").arg(table),
                              {stock, medi, batch});
    if (rs.isEmpty())
        return {};
    return {Money::fromStored(rs.value(0, 0)), Money::fromStored(rs.value(0, 1)), Money::fromStored(rs.value(0, 2)), true};
}

// A unit code, when given, wins over the level: 1 "HE" of A1 is 120 片 although the level says
// Base. Without a code the level decides. The fixed expiry 2027-06-30 is what later tests look for
// in the rows.
StockLine line(const QString &medi, const QString &batch, Money q, const QString &unit = QString(),
               UnitLevel level = UnitLevel::Base, const QString &stock = QStringLiteral("01"))
{
    return {stock, medi, batch, QDate(2027, 6, 30), q, unit, level};
}
}

// Each test function and data row gets a new store from init, so row counts and booking counts
// start from zero stock.
class TestStockLedger : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void conversions_data();
    void conversions();
    void noDriftOverManyTakes();
    void badLinesRefused_data();
    void badLinesRefused();
    void shortTakeRefused();
    void multiLineTakeAllOrNothing();
    void multiLineTakeRecomputesEveryRow();
    void multiLineTakeOverHeldRows();
    void multiLineTakeOfHeldRows_data();
    void multiLineTakeOfHeldRows();
    void multiLineTakeKeepsOverlongValues_data();
    void multiLineTakeKeepsOverlongValues();
    void fuAllowsNegative();
    void refuseIgnoresFu();
    void callerRollbackUndoesEverything();
    void bulkAddSumsAndAddsToExistingRows();
    void giftStockIsSeparate();
    void bookingsRecordTheBill();
    void insZeroStockProcedure();
    void twoCountersTakeTheLastBox();
    void secondBillTakesWhatTheFirstLeft_data();
    void secondBillTakesWhatTheFirstLeft();
    void opposingBillsDoNotDeadlock_data();
    void opposingBillsDoNotDeadlock();

private:
    std::unique_ptr<TestStore> m_store;
    Connection &conn() { return m_store->conn(); }
};

// Sets up units, drugs and warehouses but no stock. The drugs differ in where the base level sits
// and in how evenly their units divide, which the conversion and rounding tests depend on.
void TestStockLedger::init()
{
    m_store = std::make_unique<TestStore>();
    Connection &c = conn();
    const QStringList units{QStringLiteral("PI:片"), QStringLiteral("BA:板"), QStringLiteral("HE:盒"),
                            QStringLiteral("PG:瓶")};
    for (const QString &u : units)
        c.exec(QStringLiteral("INSERT INTO MediUnit (UnitID, UnitName) VALUES (?, ?)"), {u.section(':', 0, 0), u.section(':', 1)});
    addDrug(c, QStringLiteral("A1"), QStringLiteral("PI:1:base,BA:12,HE:10"));   // 盒x10板x12[片]
    // The base is the middle level, so the three stored quantities differ: 36 片 are 3 板 and 0.3 盒.
    addDrug(c, QStringLiteral("A2"), QStringLiteral("PI:1,BA:12:base,HE:10"));   // 盒x10[板]x12片
    addDrug(c, QStringLiteral("A3"), QStringLiteral("PG:1:base"));               // [瓶]
    // One 盒 is 4 x 1.5 = 6 片, so a whole number of 板 need not be a whole number of 片.
    addDrug(c, QStringLiteral("A4"), QStringLiteral("PI:1,BA:1.5:base,HE:4"));   // 盒x4[板]x1.5片
    // Thirds never end as decimals, so the largest quantity of this drug has to be rounded.
    addDrug(c, QStringLiteral("A5"), QStringLiteral("PI:1:base,HE:3"));          // 盒x3[片]
    for (const char *room : {"01", "02", "03"})
        c.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName) VALUES (?, ?)"),
               {QString::fromLatin1(room), QStringLiteral("库房") + QString::fromLatin1(room)});
    // 1/32 is 0.03125, exactly half way at four decimals; it shows which way halves go.
    addDrug(c, QStringLiteral("A6"), QStringLiteral("PI:1:base,HE:32"));         // 盒x32[片]
}

void TestStockLedger::cleanup()
{
    m_store.reset();
}

// Expected values are the three stored quantities. The smallest is found first by multiplying up
// the ladder; base and largest are that number divided by their size in smallest units, to four
// decimals.
void TestStockLedger::conversions_data()
{
    QTest::addColumn<QString>("medi");
    QTest::addColumn<QString>("unit");     // unit code, or "min" / "base" / "max"
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("minQ");
    QTest::addColumn<QString>("baseQ");
    QTest::addColumn<QString>("maxQ");

    QTest::newRow("1 盒 of 盒x10板x12[片]") << "A1" << "HE" << "1" << "120" << "120" << "1";
    QTest::newRow("1 板 of 盒x10板x12[片]") << "A1" << "BA" << "1" << "12" << "12" << "0.1";
    // 5 / 120 = 0.041666..., stored as 0.0417.
    QTest::newRow("5 片 of 盒x10板x12[片]") << "A1" << "PI" << "5" << "5" << "5" << "0.0417";
    QTest::newRow("largest level by name") << "A1" << "max" << "2" << "240" << "240" << "2";
    // The same 片 is 1/12 of the base 板 and 1/120 of a 盒, giving 0.0833 and 0.0083.
    QTest::newRow("1 片 with base 板") << "A2" << "PI" << "1" << "1" << "0.0833" << "0.0083";
    // 2.5 x 120 = 300 片, which are 300 / 12 = 25 板.
    QTest::newRow("2.5 盒 with base 板") << "A2" << "HE" << "2.5" << "300" << "25" << "2.5";
    QTest::newRow("base level by name") << "A2" << "base" << "3" << "36" << "3" << "0.3";
    // 6 片 are half a 板, and 6 / 120 = 0.05 盒.
    QTest::newRow("smallest level by name") << "A2" << "min" << "6" << "6" << "0.5" << "0.05";
    QTest::newRow("single level [瓶]") << "A3" << "PG" << "7" << "7" << "7" << "7";
    // 1 板 is 1.5 片, and 1.5 / 6 = 0.25 盒.
    QTest::newRow("fractional level 1.5") << "A4" << "BA" << "1" << "1.5" << "1" << "0.25";
    QTest::newRow("fractional: 1 盒 = 6 片") << "A4" << "HE" << "1" << "6" << "4" << "1";
    QTest::newRow("1/3 rounds down") << "A5" << "PI" << "1" << "1" << "1" << "0.3333";
    QTest::newRow("2/3 rounds up") << "A5" << "PI" << "2" << "2" << "2" << "0.6667";
    QTest::newRow("1/32 half rounds away") << "A6" << "PI" << "1" << "1" << "1" << "0.0313";
    // The smallest unit may itself be split: 0.5 / 120 = 0.00416..., stored as 0.0042.
    QTest::newRow("fraction of the smallest unit") << "A1" << "PI" << "0.5" << "0.5" << "0.5" << "0.0042";
}

void TestStockLedger::conversions()
{
    QFETCH(QString, medi);
    QFETCH(QString, unit);
    QFETCH(QString, quantity);
    QFETCH(QString, minQ);
    QFETCH(QString, baseQ);
    QFETCH(QString, maxQ);

    // Starts without a unit code and at the base level; the branches below then set either the
    // level or the code, so each data row tries one way of naming the unit.
    StockLine l = line(medi, QStringLiteral("B1"), *Money::parse(quantity));
    if (unit == QLatin1String("min"))
        l.level = UnitLevel::Min;
    else if (unit == QLatin1String("base"))
        l.level = UnitLevel::Base;
    else if (unit == QLatin1String("max"))
        l.level = UnitLevel::Max;
    else
        l.unitId = unit;

    StockLedger ledger(conn());
    ledger.add(l);
    const Row r = stored(conn(), QStringLiteral("01"), medi, QStringLiteral("B1"));
    QVERIFY(r.exists);
    // Both sides are written out with four decimals, the precision the expected values are given
    // in.
    QCOMPARE(r.min.toString(4), Money::parse(minQ)->toString(4));
    QCOMPARE(r.base.toString(4), Money::parse(baseQ)->toString(4));
    QCOMPARE(r.max.toString(4), Money::parse(maxQ)->toString(4));

    // Taking the same line back leaves exactly nothing in every unit.
    QVERIFY(ledger.take(l, NegativeStock::Refuse).ok);
    // The zero is exact for rounded rows too. For 1 片 of A5 the largest quantity was 0.3333, yet
    // it ends at 0 because it is worked out from the smallest quantity, which is 1 - 1.
    const Row z = stored(conn(), QStringLiteral("01"), medi, QStringLiteral("B1"));
    QVERIFY(z.min.isZero() && z.base.isZero() && z.max.isZero());
}

// Empties a box piece by piece to show that rounding does not add up. The row's smallest quantity
// is what counts; the other two are recomputed from it at each take.
void TestStockLedger::noDriftOverManyTakes()
{
    StockLedger ledger(conn());
    ledger.add(line(QStringLiteral("A1"), QStringLiteral("B1"), m("1"), QStringLiteral("HE")));
    for (int i = 0; i < 119; ++i)
        QVERIFY(ledger.take(line(QStringLiteral("A1"), QStringLiteral("B1"), m("1"), QStringLiteral("PI")),
                            NegativeStock::Refuse).ok);
    Row r = stored(conn(), QStringLiteral("01"), QStringLiteral("A1"), QStringLiteral("B1"));
    QCOMPARE(r.min, m("1"));
    // Subtracting a rounded 0.0083 for each of 119 takes would leave 1 - 0.9877 = 0.0123 instead.
    QCOMPARE(r.max, m("0.0083"));   // 1/120, not 119 rounded steps
    QVERIFY(ledger.take(line(QStringLiteral("A1"), QStringLiteral("B1"), m("1"), QStringLiteral("PI")),
                        NegativeStock::Refuse).ok);
    r = stored(conn(), QStringLiteral("01"), QStringLiteral("A1"), QStringLiteral("B1"));
    QVERIFY(r.min.isZero() && r.base.isZero() && r.max.isZero());
    // The ledger's own reading has to agree with the row read directly from the table.
    QCOMPARE(ledger.quantity(QStringLiteral("01"), QStringLiteral("A1"), QStringLiteral("B1")), Money());
}

// Lines that can't be converted or make no sense, as opposed to lines that are merely short of
// stock.
void TestStockLedger::badLinesRefused_data()
{
    QTest::addColumn<QString>("medi");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("quantity");
    QTest::newRow("unknown drug") << "ZZ" << "" << "1";
    // A3 has the single level PG, so a 盒 of it has no size in smallest units.
    QTest::newRow("unit outside the rule") << "A3" << "HE" << "1";
    QTest::newRow("negative quantity") << "A1" << "" << "-1";
}

void TestStockLedger::badLinesRefused()
{
    QFETCH(QString, medi);
    QFETCH(QString, unit);
    QFETCH(QString, quantity);
    StockLedger ledger(conn());
    const StockLine l = line(medi, QStringLiteral("B1"), *Money::parse(quantity), unit);
    // A bad line throws, while a lack of stock comes back as a result with ok false. Callers have
    // to handle both.
    QVERIFY_THROWS_EXCEPTION(DbError, ledger.add(l));
    QVERIFY_THROWS_EXCEPTION(DbError, ledger.take(l));
    // Neither call may leave a row behind, not even one at zero.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM Stock")).toInt(), 0);
}

void TestStockLedger::shortTakeRefused()
{
    StockLedger ledger(conn());
    ledger.add(line(QStringLiteral("A1"), QStringLiteral("B1"), m("5"), QStringLiteral("PI")));

    // No rule is passed, so the "Fu" setting decides; in a new store it does not allow going below
    // zero. One 盒 is 120 片 and only 5 are there.
    const TakeResult res = ledger.take(line(QStringLiteral("A1"), QStringLiteral("B1"), m("1"), QStringLiteral("HE")));
    QVERIFY(!res.ok);
    QCOMPARE(res.shortLines.size(), size_t(1));
    // A short line speaks in the unit that was asked for, so a message can set wanted and
    // available side by side.
    const ShortLine &s = res.shortLines.front();
    QCOMPARE(s.stockId, QStringLiteral("01"));
    QCOMPARE(s.mediId, QStringLiteral("A1"));
    QCOMPARE(s.batchNo, QStringLiteral("B1"));
    QCOMPARE(s.unitId, QStringLiteral("HE"));
    QCOMPARE(s.wanted, m("1"));
    QCOMPARE(s.available, m("0.0417"));   // 5 片 in 盒
    QVERIFY(res.message().contains(QStringLiteral("A1")));
    // The refused take has changed nothing.
    QCOMPARE(stored(conn(), QStringLiteral("01"), QStringLiteral("A1"), QStringLiteral("B1")).min, m("5"));

    // A batch the warehouse does not hold is short by all of it.
    const TakeResult none = ledger.take(line(QStringLiteral("A1"), QStringLiteral("B9"), m("2"), QStringLiteral("PI")));
    QVERIFY(!none.ok);
    QCOMPARE(none.shortLines.front().available, Money());
    // Being refused must not create an empty row for the unknown batch.
    QVERIFY(!stored(conn(), QStringLiteral("01"), QStringLiteral("A1"), QStringLiteral("B9")).exists);

    // Exactly what is there may be taken.
    QVERIFY(ledger.take(line(QStringLiteral("A1"), QStringLiteral("B1"), m("5"), QStringLiteral("PI"))).ok);
}

// A take of several lines is tested as a whole before anything is changed; one short batch stops
// the lines that could have been served.
void TestStockLedger::multiLineTakeAllOrNothing()
{
    StockLedger ledger(conn());
    ledger.add({line(QStringLiteral("A1"), QStringLiteral("B1"), m("1"), QStringLiteral("BA")),
                line(QStringLiteral("A3"), QStringLiteral("B1"), m("10"))});

    // Two lines of the same batch are tested together: 8 + 8 片 > 12 片.
    const TakeResult res = ledger.take({line(QStringLiteral("A3"), QStringLiteral("B1"), m("4")),
                                        line(QStringLiteral("A1"), QStringLiteral("B1"), m("8"), QStringLiteral("PI")),
                                        line(QStringLiteral("A1"), QStringLiteral("B1"), m("8"), QStringLiteral("PI"))});
    QVERIFY(!res.ok);
    // The two lines of A1 are reported one by one, while the A3 line, which asks for 4 of 10, is
    // not listed.
    QCOMPARE(res.shortLines.size(), size_t(2));
    // Each short line shows the whole 12 片 of the batch, not the 4 left over after the other line.
    QCOMPARE(res.shortLines[0].available, m("12"));
    QCOMPARE(stored(conn(), QStringLiteral("01"), QStringLiteral("A3"), QStringLiteral("B1")).min, m("10"));
    QCOMPARE(stored(conn(), QStringLiteral("01"), QStringLiteral("A1"), QStringLiteral("B1")).min, m("12"));

    // The same lines with 8 + 4 = 12 片 of A1 fit exactly, so the batch goes to zero and A3 to 10 -
    // 4 = 6.
    QVERIFY(ledger.take({line(QStringLiteral("A3"), QStringLiteral("B1"), m("4")),
                         line(QStringLiteral("A1"), QStringLiteral("B1"), m("8"), QStringLiteral("PI")),
                         line(QStringLiteral("A1"), QStringLiteral("B1"), m("4"), QStringLiteral("PI"))})
                .ok);
    QCOMPARE(stored(conn(), QStringLiteral("01"), QStringLiteral("A3"), QStringLiteral("B1")).min, m("6"));
    QCOMPARE(stored(conn(), QStringLiteral("01"), QStringLiteral("A1"), QStringLiteral("B1")).min, Money());
}

// A several-line take over existing rows (one of them twice, in two units)
// and a missing one: each row ends at its summed take, base and largest
// quantities recomputed; an existing row keeps its expiry, a new one gets the
// line's.
void TestStockLedger::multiLineTakeRecomputesEveryRow()
{
    StockLedger ledger(conn());
    // In 片 the rows start at 120 for A1, 36 for A2 and 4 x 1.5 = 6 for A4.
    ledger.add({line(QStringLiteral("A1"), QStringLiteral("B1"), m("1"), QStringLiteral("HE")),
                line(QStringLiteral("A2"), QStringLiteral("B1"), m("3"), QStringLiteral("BA")),
                line(QStringLiteral("A4"), QStringLiteral("B1"), m("4"), QStringLiteral("BA"))});
    // Differs from the date that line() sets, so the checks at the end can tell whether a row kept
    // its expiry or took the one of the take.
    const QDate other(2028, 1, 31);
    // Takes the line by value, so the date is changed in a copy.
    auto dated = [&](StockLine l) {
        l.usefulDate = other;
        return l;
    };
    // Allow is needed because A3 has no row for B9, and Refuse would turn down all five lines. The
    // lines are out of key order, and A2 appears twice in different units.
    QVERIFY(ledger.take({dated(line(QStringLiteral("A4"), QStringLiteral("B1"), m("1"), QStringLiteral("HE"))),
                         dated(line(QStringLiteral("A2"), QStringLiteral("B1"), m("5"), QStringLiteral("PI"))),
                         dated(line(QStringLiteral("A3"), QStringLiteral("B9"), m("2"))),
                         dated(line(QStringLiteral("A1"), QStringLiteral("B1"), m("7"), QStringLiteral("PI"))),
                         dated(line(QStringLiteral("A2"), QStringLiteral("B1"), m("1"), QStringLiteral("BA")))},
                        NegativeStock::Allow)
                .ok);
    const Row a1 = stored(conn(), QStringLiteral("01"), QStringLiteral("A1"), QStringLiteral("B1"));
    QCOMPARE(a1.min, m("113"));
    QCOMPARE(a1.base, m("113"));
    // 113 / 120 = 0.94166..., stored as 0.9417.
    QCOMPARE(a1.max, m("0.9417"));
    const Row a2 = stored(conn(), QStringLiteral("01"), QStringLiteral("A2"), QStringLiteral("B1"));
    // Both A2 lines count: 36 - 5 - 12 = 19 片, which are 19 / 12 = 1.5833 板 and 19 / 120 = 0.1583
    // 盒.
    QCOMPARE(a2.min, m("19"));
    QCOMPARE(a2.base, m("1.5833"));
    QCOMPARE(a2.max, m("0.1583"));
    const Row a4 = stored(conn(), QStringLiteral("01"), QStringLiteral("A4"), QStringLiteral("B1"));
    // One 盒 of A4 is 6 片, all that was there.
    QCOMPARE(a4.min, Money());
    QCOMPARE(a4.max, Money());
    // The row was missing, so it is created by the take and starts below zero.
    QCOMPARE(stored(conn(), QStringLiteral("01"), QStringLiteral("A3"), QStringLiteral("B9")).base, m("-2"));
    auto expiry = [&](const char *medi, const char *batch) {
        return conn()
            .scalar(QStringLiteral("SELECT usefuldate FROM Stock WHERE StockID = '01' AND MediID = ? AND BatchNo = ?"),
                    {QString::fromLatin1(medi), QString::fromLatin1(batch)})
            .toDate();
    };
    QCOMPARE(expiry("A1", "B1"), QDate(2027, 6, 30));
    QCOMPARE(expiry("A3", "B9"), other);
}

// A several-line take whose rows all exist and hold enough: on the server
// engine one statement locks, tests, changes and books them. Each row ends at
// its summed take with base and largest quantities recomputed, each line is
// booked in key order. A short take with "Fu" set goes the long road below
// zero, and no booking is written twice.
void TestStockLedger::multiLineTakeOverHeldRows()
{
    const QString A1 = QStringLiteral("A1"), A2 = QStringLiteral("A2"), B1 = QStringLiteral("B1");
    StockLedger ledger(conn());
    ledger.add({line(A1, B1, m("1"), QStringLiteral("HE")), line(A2, B1, m("3"), QStringLiteral("BA"))});   // 120 and 36 片
    // Lists a bill's bookings as "drug quantity" in the order of their IDs, so one comparison
    // covers the signs, the order and the absence of extra rows.
    auto booked = [&](const QString &formNo) {
        QStringList out;
        const RowSet rs = conn().query(
            QStringLiteral("SELECT MediID, MinQuan FROM StockBooking WHERE FormNo = ? ORDER BY ID"), {formNo});
        for (int r = 0; r < rs.count(); ++r)
            out << rs.text(r, QStringLiteral("MediID")) + QLatin1Char(' ') + Money::fromStored(rs.value(r, 1)).toString();
        return out.join(QStringLiteral(", "));
    };
    {
        Transaction t(conn());
        // The bill's time given, as a check that stamped it gives it.
        ledger.setBill(10, QStringLiteral("SF1"), QDateTime(QDate(2026, 3, 1), QTime(9, 30)));
        // Read after the bill is set, so the difference below counts the statements of the take
        // alone.
        const qint64 sent = conn().statementsSent();
        QVERIFY(ledger.take({line(A2, B1, m("5"), QStringLiteral("PI")), line(A1, B1, m("7"), QStringLiteral("PI")),
                             line(A2, B1, m("1"), QStringLiteral("BA"))})
                    .ok);
        // The one-statement promise holds for PostgreSQL; the other engine may use several, so
        // nothing is asked of it here.
        if (conn().engine() == Engine::Postgres)
            QCOMPARE(conn().statementsSent() - sent, qint64(1));
        t.commit();
    }
    const Row a1 = stored(conn(), QStringLiteral("01"), A1, B1);
    QCOMPARE(a1.min, m("113"));
    QCOMPARE(a1.max, m("0.9417"));
    const Row a2 = stored(conn(), QStringLiteral("01"), A2, B1);
    QCOMPARE(a2.min, m("19"));
    QCOMPARE(a2.base, m("1.5833"));
    QCOMPARE(a2.max, m("0.1583"));
    // Given as A2, A1, A2 but booked by key; the two A2 lines keep their own order and are not
    // summed. The last is 1 板, booked as 12 片.
    QCOMPARE(booked(QStringLiteral("SF1")), QStringLiteral("A1 -7.00, A2 -5.00, A2 -12.00"));

    // From here on a take without an explicit rule may go below zero.
    conn().exec(QStringLiteral("UPDATE SysPara SET Value = 1 WHERE name = ?"), {QStringLiteral("Fu")});
    ledger.setBill(10, QStringLiteral("SF2"));
    // 200 片 are more than the 113 left of A1. The short row sends both lines down the other road,
    // including A2, which has enough.
    QVERIFY(ledger.take({line(A1, B1, m("200"), QStringLiteral("PI")), line(A2, B1, m("1"), QStringLiteral("PI"))}).ok);
    QCOMPARE(stored(conn(), QStringLiteral("01"), A1, B1).min, m("-87"));
    // 113 - 200 = -87, and -87 / 120 = -0.725.
    QCOMPARE(stored(conn(), QStringLiteral("01"), A1, B1).max, m("-0.725"));
    QCOMPARE(stored(conn(), QStringLiteral("01"), A2, B1).min, m("18"));
    // One booking for each line shows that the first attempt left none behind before the lines
    // were taken the other way.
    QCOMPARE(booked(QStringLiteral("SF2")), QStringLiteral("A1 -200.00, A2 -1.00"));
}

// The rows start at 36 片 of A2 and 1 片 each of A5 and A6. The expected quantities already include
// the second take of 1 片 of A2 that the test makes in the same bill.
void TestStockLedger::multiLineTakeOfHeldRows_data()
{
    QTest::addColumn<bool>("gift");
    QTest::addColumn<int>("rule");
    QTest::addColumn<QString>("lines");      // medi unit quantity; ...
    QTest::addColumn<QString>("rows");       // A2, A5, A6 after it and a take of 1 片 of A2: "min base max; ..."
    QTest::addColumn<QString>("bookings");   // the bill's bookings in order
    // A2 ends at 36 - 1 = 35: 35 / 12 = 2.9167 and 35 / 120 = 0.2917. A5 and A6 end at 1 - 2 = -1,
    // so A6 has -1/32 = -0.03125, which rounds away from zero to -0.0313.
    const QString halves = QStringLiteral("35 2.9167 0.2917; -1 -1 -0.3333; -1 -1 -0.0313");
    QTest::newRow("halves below zero") << false << int(NegativeStock::Allow) << "A6 PI 2; A5 PI 2" << halves
                                       << "A5 -2.00, A6 -2.00, A2 -1.00";
    // The same quantities as in the normal table, but no bookings, since gift stock is not
    // recorded.
    QTest::newRow("gift stock below zero") << true << int(NegativeStock::Allow) << "A6 PI 2; A5 PI 2" << halves << "";
    // Lines of quantity 0 leave their rows alone and are not booked; only the 1 片 of A5 and the
    // later take of A2 are.
    QTest::newRow("zero lines") << false << int(NegativeStock::Refuse) << "A2 PI 0; A5 PI 1; A6 HE 0"
                                << "35 2.9167 0.2917; 0 0 0; 1 1 0.0313" << "A5 -1.00, A2 -1.00";
    // 0.1 盒, 6 片 and 1 板 are 12 + 6 + 12 = 30 片. With the later take, 36 - 30 - 1 = 5 are left,
    // and each line keeps its own booking.
    QTest::newRow("one row in three units") << false << int(NegativeStock::Refuse) << "A2 HE 0.1; A2 PI 6; A2 BA 1"
                                            << "5 0.4167 0.0417; 1 1 0.3333; 1 1 0.0313"
                                            << "A2 -12.00, A2 -6.00, A2 -12.00, A2 -1.00";
}

// Several-line takes of rows that all exist, two in one transaction of a bill
// whose time is read from the server: the rows keep their expiry, their base
// and largest quantities follow the smallest (halves away from zero), every
// line that moves stock is booked once, in key order, all at one time.
void TestStockLedger::multiLineTakeOfHeldRows()
{
    QFETCH(bool, gift);
    QFETCH(int, rule);
    QFETCH(QString, lines);
    QFETCH(QString, rows);
    QFETCH(QString, bookings);
    const auto table = gift ? StockLedger::StockTable::Gift : StockLedger::StockTable::Stock;
    const QString tableName = gift ? QStringLiteral("StockZp") : QStringLiteral("Stock");
    const QString B1 = QStringLiteral("B1"), PI = QStringLiteral("PI");
    const QStringList medis{QStringLiteral("A2"), QStringLiteral("A5"), QStringLiteral("A6")};
    // The opening stock goes in through a ledger without a bill, so it adds nothing to the
    // bookings checked below.
    StockLedger(conn(), table).add({line(medis[0], B1, m("36"), PI), line(medis[1], B1, m("1"), PI),
                                    line(medis[2], B1, m("1"), PI)});
    std::vector<StockLine> take;
    for (const QString &l : lines.split(QStringLiteral("; "))) {
        const QStringList p = l.split(QLatin1Char(' '));
        take.push_back(line(p[0], B1, *Money::parse(p[2]), p[1]));
    }
    {
        // Both takes share one transaction and one ledger, which is what the check for a single
        // booking time rests on.
        Transaction t(conn());
        StockLedger ledger(conn(), table);
        // No time is passed, so the ledger has to get it itself.
        ledger.setBill(10, QStringLiteral("SF1"));
        QVERIFY(ledger.take(take, NegativeStock(rule)).ok);
        // The second line has quantity 0. It makes this a take of several lines without moving or
        // booking anything more.
        QVERIFY(ledger.take({line(medis[0], B1, m("1"), PI), line(medis[0], B1, m("0"), QStringLiteral("BA"))}).ok);
        t.commit();
    }
    // The expected rows stand in the order of medis, whatever order the lines were taken in.
    const QStringList want = rows.split(QStringLiteral("; "));
    for (int i = 0; i < medis.size(); ++i) {
        const Row r = stored(conn(), QStringLiteral("01"), medis[i], B1, tableName);
        const QStringList q = want[i].split(QLatin1Char(' '));
        QCOMPARE(r.min, *Money::parse(q[0]));
        QCOMPARE(r.base, *Money::parse(q[1]));
        QCOMPARE(r.max, *Money::parse(q[2]));
        // Filtering by drug alone is enough because each drug has one row in this test.
        QCOMPARE(conn().scalar(QStringLiteral("SELECT usefuldate FROM %1 WHERE MediID = ?").arg(tableName), {medis[i]})
                     .toDate(),
                 QDate(2027, 6, 30));
    }
    QStringList booked;
    const RowSet rs = conn().query(QStringLiteral("SELECT MediID, MinQuan FROM StockBooking WHERE FormNo = ? ORDER BY ID"),
                                   {QStringLiteral("SF1")});
    for (int r = 0; r < rs.count(); ++r)
        booked << rs.text(r, QStringLiteral("MediID")) + QLatin1Char(' ') + Money::fromStored(rs.value(r, 1)).toString();
    QCOMPARE(booked.join(QStringLiteral(", ")), bookings);
    // Two takes of one bill must carry the same time, hence one distinct value; the gift table
    // gives 0 as it books nothing.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(DISTINCT BookTime) FROM StockBooking")).toInt(), gift ? 0 : 1);
}

// A value longer than its column names no row: a several-line take of it
// must not take (or book) the row whose key is its cut-off beginning, and a
// bill number longer than its column is never booked cut off.
void TestStockLedger::multiLineTakeKeepsOverlongValues_data()
{
    QTest::addColumn<QString>("stock");    // the held row's warehouse; the line's has "9" added when cut
    QTest::addColumn<QString>("batch");    // likewise the batch
    QTest::addColumn<QString>("cut");      // "stock", "batch" or "formNo": the value one longer than its column
    QTest::addColumn<int>("lines");        // lines taken (1: the one-line road)
    // The batch is 20 characters long. The test adds a "9" to the line's batch, so a value cut to
    // 20 would name the held row.
    QTest::newRow("batch") << "01" << "B1234567890123456789" << "batch" << 2;
    // The same with a warehouse of 10 characters, asked for with 11.
    QTest::newRow("warehouse") << "0123456789" << "B1" << "stock" << 2;
    QTest::newRow("bill number") << "01" << "B1" << "formNo" << 2;
    // A single line is taken another way than several, so the bill number is checked there too.
    QTest::newRow("bill number, one line") << "01" << "B1" << "formNo" << 1;
}

void TestStockLedger::multiLineTakeKeepsOverlongValues()
{
    QFETCH(QString, stock);
    QFETCH(QString, batch);
    QFETCH(QString, cut);
    QFETCH(int, lines);
    const QString A1 = QStringLiteral("A1"), A2 = QStringLiteral("A2");
    // The rows are written by plain SQL so that the held keys fill their columns and no booking
    // arises from the setup.
    for (const QString &medi : {A1, A2})
        conn().exec(QStringLiteral("INSERT INTO Stock (StockID, MediID, BatchNo, MinConvert, BaseConvert, MaxConvert) "
                                   "VALUES (?, ?, ?, ?, ?, ?)"),
                    {stock, medi, batch, m("120").toStored(), m("10").toStored(), m("1").toStored()});
    // Exactly 20 characters. With a "9" added it is too long, and cut off it would become this
    // value again, which is what the count below looks for.
    const QString formNo = QStringLiteral("SF345678901234567890");
    StockLedger ledger(conn());
    ledger.setBill(10, cut == QLatin1String("formNo") ? formNo + QLatin1Char('9') : formNo);
    const QString lineStock = cut == QLatin1String("stock") ? stock + QLatin1Char('9') : stock;
    const QString lineBatch = cut == QLatin1String("batch") ? batch + QLatin1Char('9') : batch;
    // Stays false when the take throws, so a thrown refusal and a short result are judged alike.
    bool ok = false;
    try {
        std::vector<StockLine> taken{line(A1, lineBatch, m("5"), QStringLiteral("PI"), UnitLevel::Base, lineStock),
                                     line(A2, lineBatch, m("1"), QStringLiteral("PI"), UnitLevel::Base, lineStock)};
        // With a count of 1 the A1 line remains.
        taken.resize(size_t(lines));
        ok = ledger.take(taken, NegativeStock::Refuse).ok;
    } catch (const DbError &) {
        // refused as too long: as good as a short line
    }
    const qlonglong cutBooked = conn()
                                    .scalar(QStringLiteral("SELECT COUNT(*) FROM StockBooking WHERE FormNo = ?"), {formNo})
                                    .toLongLong();
    // Here the keys match the held rows, so whether the take succeeds is left open. What matters
    // is that nothing is booked under the shortened number.
    if (cut == QLatin1String("formNo")) {
        QCOMPARE(cutBooked, qlonglong(0));
        return;
    }
    QVERIFY(!ok);
    // The rows whose keys are the shortened values must still hold all their 片.
    QCOMPARE(stored(conn(), stock, A1, batch).min, m("120"));
    QCOMPARE(stored(conn(), stock, A2, batch).min, m("120"));
    QCOMPARE(cutBooked, qlonglong(0));
}

// Goes below zero with the default rule, which follows the "Fu" setting, then checks rounding on
// the negative side and the way back up.
void TestStockLedger::fuAllowsNegative()
{
    conn().exec(QStringLiteral("UPDATE SysPara SET Value = 1 WHERE name = ?"), {QStringLiteral("Fu")});
    StockLedger ledger(conn());
    ledger.add(line(QStringLiteral("A1"), QStringLiteral("B1"), m("5"), QStringLiteral("PI")));

    // 5 片 less one 盒 of 120 is -115, and -115 / 120 = -0.95833..., stored as -0.9583.
    QVERIFY(ledger.take(line(QStringLiteral("A1"), QStringLiteral("B1"), m("1"), QStringLiteral("HE"))).ok);
    const Row r = stored(conn(), QStringLiteral("01"), QStringLiteral("A1"), QStringLiteral("B1"));
    QCOMPARE(r.min, m("-115"));
    QCOMPARE(r.base, m("-115"));
    QCOMPARE(r.max, m("-0.9583"));   // halves and above round away from zero below zero too

    // A batch without a row goes below zero as a new row; several lines as well.
    QVERIFY(ledger.take({line(QStringLiteral("A3"), QStringLiteral("B2"), m("2")),
                         line(QStringLiteral("A3"), QStringLiteral("B3"), m("1"))})
                .ok);
    QCOMPARE(stored(conn(), QStringLiteral("01"), QStringLiteral("A3"), QStringLiteral("B2")).base, m("-2"));
    QCOMPARE(stored(conn(), QStringLiteral("01"), QStringLiteral("A3"), QStringLiteral("B3")).base, m("-1"));

    // Halves round away from zero below zero as well: -1/32 of a box.
    QVERIFY(ledger.take(line(QStringLiteral("A6"), QStringLiteral("B1"), m("1"), QStringLiteral("PI"))).ok);
    // -0.03125 becomes -0.0313, the mirror image of the positive case in conversions_data.
    QCOMPARE(stored(conn(), QStringLiteral("01"), QStringLiteral("A6"), QStringLiteral("B1")).max, m("-0.0313"));

    // Adding brings a negative row back up exactly.
    ledger.add(line(QStringLiteral("A1"), QStringLiteral("B1"), m("1"), QStringLiteral("HE")));
    // -115 + 120 = 5. The result is exact because the sum is made in 片, not on the rounded
    // -0.9583.
    const Row back = stored(conn(), QStringLiteral("01"), QStringLiteral("A1"), QStringLiteral("B1"));
    QCOMPARE(back.min, m("5"));
    QCOMPARE(back.max, m("0.0417"));
}

// A rule passed by the caller beats the setting: Refuse holds although "Fu" is on.
void TestStockLedger::refuseIgnoresFu()
{
    conn().exec(QStringLiteral("UPDATE SysPara SET Value = 1 WHERE name = ?"), {QStringLiteral("Fu")});
    StockLedger ledger(conn());
    ledger.add(line(QStringLiteral("A3"), QStringLiteral("B1"), m("1")));
    QVERIFY(!ledger.take(line(QStringLiteral("A3"), QStringLiteral("B1"), m("2")), NegativeStock::Refuse).ok);
    QVERIFY(ledger.take(line(QStringLiteral("A3"), QStringLiteral("B1"), m("2")), NegativeStock::Allow).ok);
    // 1 - 2 = -1 also shows that the refused take before it had removed nothing.
    QCOMPARE(stored(conn(), QStringLiteral("01"), QStringLiteral("A3"), QStringLiteral("B1")).min, m("-1"));
}

// The ledger's writes belong to the caller's transaction. Leaving the block without a commit
// undoes adds, takes, bulk adds, zero rows and gift stock together.
void TestStockLedger::callerRollbackUndoesEverything()
{
    StockLedger ledger(conn());
    // Stands outside the transaction, so these 10 are what must be left at the end.
    ledger.add(line(QStringLiteral("A3"), QStringLiteral("B1"), m("10")));
    {
        Transaction t(conn());
        ledger.add(line(QStringLiteral("A3"), QStringLiteral("B1"), m("5")));
        ledger.add({line(QStringLiteral("A1"), QStringLiteral("B2"), m("1"), QStringLiteral("HE"))});
        // 12 can be taken only because the 5 added in the same open transaction count: 10 + 5 - 12
        // = 3.
        QVERIFY(ledger.take(line(QStringLiteral("A3"), QStringLiteral("B1"), m("12"))).ok);
        QVERIFY(ledger.take({line(QStringLiteral("A3"), QStringLiteral("B1"), m("1")),
                             line(QStringLiteral("A1"), QStringLiteral("B2"), m("1"), QStringLiteral("PI"))})
                    .ok);
        ledger.bulkAdd({line(QStringLiteral("A3"), QStringLiteral("B4"), m("3"))});
        ledger.ensureZeroRow(QStringLiteral("02"), QStringLiteral("A3"), QStringLiteral("B5"));
        StockLedger gifts(conn(), StockLedger::StockTable::Gift);
        gifts.add(line(QStringLiteral("A3"), QStringLiteral("B1"), m("1")));
        // no commit: the caller gives up
    }
    // The single row is the A3 batch from before the transaction; B2, B4 and the row in warehouse
    // 02 are gone.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM Stock")).toInt(), 1);
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM StockZp")).toInt(), 0);
    QCOMPARE(stored(conn(), QStringLiteral("01"), QStringLiteral("A3"), QStringLiteral("B1")).min, m("10"));
}

// One call mixes new rows, a drug and batch already in the table, and a batch named twice in the
// list. The result has to be the same as adding the lines one after another.
void TestStockLedger::bulkAddSumsAndAddsToExistingRows()
{
    StockLedger ledger(conn());
    ledger.add(line(QStringLiteral("A1"), QStringLiteral("B1"), m("1"), QStringLiteral("BA")));
    std::vector<StockLine> lines;
    for (int i = 0; i < 250; ++i)   // more than one chunk
        lines.push_back(line(QStringLiteral("A3"), QStringLiteral("N%1").arg(i), m("2")));
    // This batch already has 12 片, so the call must add 120 to the row instead of inserting a
    // second one.
    lines.push_back(line(QStringLiteral("A1"), QStringLiteral("B1"), m("1"), QStringLiteral("HE")));
    // N7 is already in the list with 2, so the two lines have to be summed to 5 even when they
    // fall into different chunks.
    lines.push_back(line(QStringLiteral("A3"), QStringLiteral("N7"), m("3")));
    ledger.bulkAdd(lines);

    // 250 new batches and the one row that was there before; the repeated lines add none.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM Stock")).toInt(), 251);
    QCOMPARE(stored(conn(), QStringLiteral("01"), QStringLiteral("A3"), QStringLiteral("N7")).min, m("5"));
    // The last generated batch shows that the end of the list is written too, not just full
    // chunks.
    QCOMPARE(stored(conn(), QStringLiteral("01"), QStringLiteral("A3"), QStringLiteral("N249")).min, m("2"));
    const Row r = stored(conn(), QStringLiteral("01"), QStringLiteral("A1"), QStringLiteral("B1"));
    QCOMPARE(r.min, m("132"));
    // 132 / 120 = 1.1.
    QCOMPARE(r.max, m("1.1"));
    const QVariant expiry = conn().scalar(QStringLiteral("SELECT usefuldate FROM Stock WHERE BatchNo = ?"),
                                          {QStringLiteral("N0")});
    QCOMPARE(expiry.toDate(), QDate(2027, 6, 30));
}

// The two ledgers use different tables for the same key, so adding gifts gives the normal stock
// nothing to sell, and a refused normal take leaves the gifts untouched.
void TestStockLedger::giftStockIsSeparate()
{
    StockLedger gifts(conn(), StockLedger::StockTable::Gift);
    gifts.add(line(QStringLiteral("A3"), QStringLiteral("B1"), m("3")));
    QCOMPARE(stored(conn(), QStringLiteral("01"), QStringLiteral("A3"), QStringLiteral("B1"), QStringLiteral("StockZp")).min, m("3"));
    QVERIFY(!stored(conn(), QStringLiteral("01"), QStringLiteral("A3"), QStringLiteral("B1")).exists);
    StockLedger stock(conn());
    QVERIFY(!stock.take(line(QStringLiteral("A3"), QStringLiteral("B1"), m("1")), NegativeStock::Refuse).ok);
    QVERIFY(gifts.take(line(QStringLiteral("A3"), QStringLiteral("B1"), m("3")), NegativeStock::Refuse).ok);
}

// Each booking of a bill is one row: signed, in smallest units, with the bill;
// a refused take, the gift table and work without a bill record nothing.
void TestStockLedger::bookingsRecordTheBill()
{
    // Without a call to setBill the ledger changes stock but writes no booking.
    StockLedger plain(conn());
    plain.add(line(QStringLiteral("A1"), QStringLiteral("B1"), m("2"), QStringLiteral("HE")));   // 240 片, no bill
    StockLedger gifts(conn(), StockLedger::StockTable::Gift);
    // Setting a bill makes no difference on the gift table, which stays out of the bookings.
    gifts.setBill(3, QStringLiteral("ZP1"));
    gifts.add(line(QStringLiteral("A3"), QStringLiteral("B1"), m("3")));

    StockLedger ledger(conn());
    ledger.setBill(4, QStringLiteral("DB1"));
    QVERIFY(ledger.take(line(QStringLiteral("A1"), QStringLiteral("B1"), m("1"), QStringLiteral("BA"))).ok);   // -12
    ledger.add(line(QStringLiteral("A1"), QStringLiteral("B1"), m("5"), QStringLiteral("PI"), UnitLevel::Base,
                    QStringLiteral("02")));                                                                        // +5
    // A1 has 228 片 left in warehouse 01 and A3 has no normal stock, so the take is refused and
    // must not add to the bookings.
    QVERIFY(!ledger.take({line(QStringLiteral("A1"), QStringLiteral("B1"), m("300"), QStringLiteral("PI")),
                          line(QStringLiteral("A3"), QStringLiteral("B1"), m("1"))},
                         NegativeStock::Refuse)
                 .ok);
    // Kind 0 with an empty number is still a bill: the bulk add below is booked, unlike the work
    // of a ledger on which setBill was never called.
    ledger.setBill(0, QString());
    ledger.bulkAdd({line(QStringLiteral("A3"), QStringLiteral("B2"), m("2")),
                    line(QStringLiteral("A3"), QStringLiteral("B2"), m("3"))});   // one row of +5

    const RowSet rs = conn().query(QStringLiteral("SELECT BillKind, FormNo, StockID, MediID, BatchNo, MinQuan, BookTime "
                                                  "FROM StockBooking ORDER BY ID"));
    QCOMPARE(rs.count(), 3);
    // Quantities are in 片 with their sign, so the 板 appears as -12. The double space in the last
    // entry is the empty bill number.
    const QStringList want{QStringLiteral("4 DB1 01 A1 B1 -12.00"), QStringLiteral("4 DB1 02 A1 B1 5.00"),
                           QStringLiteral("0  01 A3 B2 5.00")};
    for (int r = 0; r < rs.count(); ++r) {
        const QString got = QStringLiteral("%1 %2 %3 %4 %5 %6")
                                .arg(rs.value(r, 0).toInt())
                                .arg(rs.text(r, QStringLiteral("FormNo")), rs.text(r, QStringLiteral("StockID")),
                                     rs.text(r, QStringLiteral("MediID")), rs.text(r, QStringLiteral("BatchNo")),
                                     Money::fromStored(rs.value(r, 5)).toString());
        QCOMPARE(got, want[r]);
        // A booking has a time even though this test never passes one.
        QVERIFY(!rs.text(r, QStringLiteral("BookTime")).isEmpty());
    }

    // The caller's rollback takes the bookings with the stock.
    {
        Transaction t(conn());
        StockLedger l2(conn());
        l2.setBill(5, QStringLiteral("LS1"));
        QVERIFY(l2.take(line(QStringLiteral("A1"), QStringLiteral("B1"), m("1"), QStringLiteral("PI"))).ok);
    }
    // Still three, as the block above ended without a commit.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM StockBooking")).toInt(), 3);

    // Merging a drug's batches takes its bookings along into the merged batch.
    ledger.mergeBatches(QStringLiteral("A1"), QStringLiteral("1"));
    // The two are the take in warehouse 01 and the add in 02, both booked under batch B1 before
    // the merge.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM StockBooking WHERE MediID = ? AND BatchNo = ?"),
                           {QStringLiteral("A1"), QStringLiteral("1")}).toInt(),
             2);
}

// The procedure adds a row at zero for a warehouse, drug and batch. Unknown drugs, unknown
// warehouses and a batch in another form than 20250301 raise an error.
void TestStockLedger::insZeroStockProcedure()
{
    Procedures::call(conn(), QStringLiteral("Lsp_InsZeroStock"),
                     {QStringLiteral("01"), QStringLiteral("A1"), QStringLiteral("20250301")});
    const Row r = stored(conn(), QStringLiteral("01"), QStringLiteral("A1"), QStringLiteral("20250301"));
    QVERIFY(r.exists);
    QVERIFY(r.min.isZero());
    // Once the drug has a row in the warehouse, nothing more is added.
    Procedures::call(conn(), QStringLiteral("Lsp_InsZeroStock"),
                     {QStringLiteral("01"), QStringLiteral("A1"), QStringLiteral("20250302")});
    // The second call named a new batch and still added nothing: it is the drug and warehouse that
    // count, not the batch.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM Stock")).toInt(), 1);

    QVERIFY_THROWS_EXCEPTION(DbError, Procedures::call(conn(), QStringLiteral("Lsp_InsZeroStock"),
                                                       {QStringLiteral("01"), QStringLiteral("ZZ"), QStringLiteral("20250301")}));
    QVERIFY_THROWS_EXCEPTION(DbError, Procedures::call(conn(), QStringLiteral("Lsp_InsZeroStock"),
                                                       {QStringLiteral("99"), QStringLiteral("A1"), QStringLiteral("20250301")}));
    // A1 already has a row in 01, so the form of the batch must be tested before the procedure
    // decides that there is nothing to add.
    QVERIFY_THROWS_EXCEPTION(DbError, Procedures::call(conn(), QStringLiteral("Lsp_InsZeroStock"),
                                                       {QStringLiteral("01"), QStringLiteral("A1"), QStringLiteral("2025-3-1")}));
}

// Two counters, each on its own connection and thread, sell the last box of
// the same batch at the same moment: the first holds its transaction open
// while the second tries. Exactly one sale goes through.
void TestStockLedger::twoCountersTakeTheLastBox()
{
    {
        StockLedger ledger(conn());
        ledger.add(line(QStringLiteral("A1"), QStringLiteral("B1"), m("1"), QStringLiteral("HE")));
    }
    // Each thread opens its own connection from these values, as the two sales must be separate
    // sessions of the same database.
    const ConnValues values = m_store->db.values();
    // Set to 1 once the first counter has its box, or has thrown, so the second starts its take
    // only then.
    std::atomic<int> firstTook{0};
    std::atomic<int> successes{0};
    std::atomic<int> shorts{0};
    std::atomic<bool> failed{false};

    // Run by both threads. The first lets the other go after its take but before its commit, so
    // the second meets an uncommitted sale and must not count the box as still there.
    auto counter = [&](int id, bool first) {
        try {
            Connection c(QStringLiteral("counter%1").arg(id));
            if (!c.open(values)) {
                failed = true;
                return;
            }
            if (!first)
                while (firstTook.load() == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            {
                Transaction t(c);
                StockLedger ledger(c);
                const TakeResult r = ledger.take(line(QStringLiteral("A1"), QStringLiteral("B1"), m("1"), QStringLiteral("HE")),
                                                 NegativeStock::Refuse);
                if (first) {
                    firstTook = 1;
                    // Keep the box locked while the other counter tries.
                    std::this_thread::sleep_for(std::chrono::milliseconds(400));
                }
                // Counted with atomics because both threads write here; a refused take is an
                // expected outcome, not an error.
                if (r.ok)
                    ++successes;
                else
                    ++shorts;
                t.commit();
            }
            c.close();
        } catch (const DbError &e) {
            qWarning("counter %d: %s", id, qPrintable(e.text()));
            failed = true;
            // Also set after an exception, or the second counter would wait for a take that never
            // comes.
            firstTook = 1;
        }
    };
    std::thread a(counter, 1, true);
    std::thread b(counter, 2, false);
    // Both threads are joined before the first check, because a failed check returns from the
    // function and a thread still joinable at that point ends the program.
    a.join();
    b.join();
    QVERIFY(!failed);
    QCOMPARE(successes.load(), 1);
    QCOMPARE(shorts.load(), 1);
    const Row r = stored(conn(), QStringLiteral("01"), QStringLiteral("A1"), QStringLiteral("B1"));
    QVERIFY(r.min.isZero() && r.max.isZero());
}

void TestStockLedger::secondBillTakesWhatTheFirstLeft_data()
{
    QTest::addColumn<QString>("first");   // the first bill, holding its rows: "take" 100 of each row, or "delete" A2's row
    QTest::addColumn<QString>("wanted");  // the second bill's take of each row, 片
    QTest::addColumn<int>("rule");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("a1");      // the rows after both, 片 ("none": no row)
    QTest::addColumn<QString>("a2");
    QTest::addColumn<int>("booked");      // the second bill's bookings
    // 120 - 100 leaves 20 片 in each row, then 10 are taken.
    QTest::newRow("enough left") << "take" << "10" << int(NegativeStock::Refuse) << true << "10" << "10" << 2;
    // 30 are more than the 20 left, though less than the 120 seen before the first bill. Granting
    // this take would mean it had used the old number.
    QTest::newRow("too little left") << "take" << "30" << int(NegativeStock::Refuse) << false << "20" << "20" << 0;
    // 20 - 30 = -10 in both rows, and both lines are booked.
    QTest::newRow("below zero allowed") << "take" << "30" << int(NegativeStock::Allow) << true << "-10" << "-10" << 2;
    // A2's row disappears while the second bill waits, so the whole bill is refused and A1 keeps
    // its 120.
    QTest::newRow("row deleted") << "delete" << "10" << int(NegativeStock::Refuse) << false << "120" << "none" << 0;
    // A1 goes to 120 - 10 = 110, and A2 gets a new row that starts at -10.
    QTest::newRow("row deleted, below zero allowed") << "delete" << "10" << int(NegativeStock::Allow) << true << "110"
                                                     << "-10" << 2;
}

// A second bill wanting the rows a first bill holds waits for it, then takes
// from what the first left (never from what it read before the wait), books
// each line once, or is refused with nothing written.
void TestStockLedger::secondBillTakesWhatTheFirstLeft()
{
    QFETCH(QString, first);
    QFETCH(QString, wanted);
    QFETCH(int, rule);
    QFETCH(bool, ok);
    QFETCH(QString, a1);
    QFETCH(QString, a2);
    QFETCH(int, booked);
    Connection &c = conn();
    const QString A1 = QStringLiteral("A1"), A2 = QStringLiteral("A2"), B1 = QStringLiteral("B1");
    const QString PI = QStringLiteral("PI");
    {
        StockLedger ledger(c);
        ledger.add({line(A1, B1, m("120"), PI), line(A2, B1, m("120"), PI)});
    }
    // Opened by hand rather than by a Transaction object, since the commit has to come at a chosen
    // moment after the second bill has started.
    c.begin();
    StockLedger firstLedger(c);
    firstLedger.setBill(10, QStringLiteral("F1"));
    if (first == QLatin1String("take"))
        QVERIFY(firstLedger.take({line(A1, B1, m("100"), PI), line(A2, B1, m("100"), PI)}).ok);
    else
        c.exec(QStringLiteral("DELETE FROM Stock WHERE MediID = ?"), {A2});

    const ConnValues values = m_store->db.values();
    QString error;
    bool took = false;
    // The thread writes error and took, which are read only after the join, so they need no lock.
    std::thread second([&] {
        try {
            Connection cc(QStringLiteral("second"));
            if (!cc.open(values)) {
                error = QStringLiteral("not opened");
                return;
            }
            {
                Transaction t(cc);
                StockLedger ledger(cc);
                ledger.setBill(10, QStringLiteral("F2"));
                const Money q = *Money::parse(wanted);
                took = ledger.take({line(A1, B1, q, PI), line(A2, B1, q, PI)}, NegativeStock(rule)).ok;
                t.commit();
            }
            cc.close();
        } catch (const DbError &e) {
            error = e.text();
        }
    });
    // Holds the commit back until the second bill is really blocked. Without this it might start
    // after the commit, and the test would show nothing about waiting.
    waitForLockWaiters(c, 1);
    c.commit();
    second.join();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(took, ok);
    for (const auto &[medi, want] : {std::pair{A1, a1}, std::pair{A2, a2}}) {
        const Row r = stored(c, QStringLiteral("01"), medi, B1);
        // "none" asks for the row to be absent, so the quantities below are compared only when it
        // exists.
        QCOMPARE(r.exists, want != QLatin1String("none"));
        if (r.exists) {
            QCOMPARE(r.min, *Money::parse(want));
            // 120 片 make the largest unit of A1 and of A2, so one divisor serves both.
            QCOMPARE(r.max, *Money::parse(want) / m("120"));
        }
    }
    // Only the second bill is counted; the first books under F1.
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM StockBooking WHERE FormNo = ?"), {QStringLiteral("F2")}).toInt(),
             booked);
}

void TestStockLedger::opposingBillsDoNotDeadlock_data()
{
    QTest::addColumn<QString>("op");   // "take" or "add"
    QTest::addColumn<int>("rule");     // NegativeStock of a take
    QTest::addColumn<int>("fu");
    QTest::newRow("take, below zero refused") << "take" << int(NegativeStock::Refuse) << 0;
    // The rule leaves the decision to the setting, which this row switches on.
    QTest::newRow("take, Fu allows below zero") << "take" << int(NegativeStock::FromSysPara) << 1;
    QTest::newRow("take, below zero allowed") << "take" << int(NegativeStock::Allow) << 0;
    // An add has no rule about going below zero; the value just fills the column.
    QTest::newRow("add") << "add" << int(NegativeStock::Refuse) << 0;
}

// Two counters book the same ten batches in opposite line orders. A third
// workstation holds every row until both bills wait on it, then lets go, so
// both start at once: rows locked in line order deadlock every time.
void TestStockLedger::opposingBillsDoNotDeadlock()
{
    QFETCH(QString, op);
    QFETCH(int, rule);
    QFETCH(int, fu);
    Connection &c = conn();
    // Written in each case, so a row with 0 runs with the setting explicitly off.
    c.exec(QStringLiteral("UPDATE SysPara SET Value = ? WHERE name = ?"), {fu, QStringLiteral("Fu")});
    std::vector<StockLine> forward;
    // Batches B01 to B10, padded with a zero so that their order as text is also their order as
    // numbers.
    for (int i = 1; i <= 10; ++i)
        forward.push_back(line(QStringLiteral("A3"), QStringLiteral("B%1").arg(i, 2, 10, QLatin1Char('0')), m("1")));
    {
        StockLedger ledger(c);
        // The loop variable is a copy: the opening stock is 100 for each batch while the lines
        // kept for the bills stay at 1.
        for (StockLine l : forward) {
            l.quantity = m("100");
            ledger.add(l);
        }
    }
    // The same ten lines from last to first. If rows were locked in line order, one bill would
    // hold B01 and want B10 while the other held B10 and wanted B01.
    const std::vector<StockLine> backward(forward.rbegin(), forward.rend());

    // The third workstation: the write lock on the embedded engine, every row on PostgreSQL.
    c.begin();
    for (const StockLine &l : forward)
        c.scalar(QStringLiteral("SELECT MinConvert FROM Stock WHERE StockID = ? AND MediID = ? AND BatchNo = ?")
                     + Dialect::forUpdate(c.engine()),
                 {l.stockId, l.mediId, l.batchNo});

    const ConnValues values = m_store->db.values();
    QStringList errors;
    std::mutex errorsLock;
    // Run by both threads, each with its own connection. An error is kept locally and added to the
    // shared list once, under the lock.
    auto counter = [&](int id, const std::vector<StockLine> &lines) {
        QString error;
        try {
            Connection cc(QStringLiteral("bill%1").arg(id));
            if (!cc.open(values)) {
                error = QStringLiteral("not opened");
            } else {
                {
                    Transaction t(cc);
                    StockLedger ledger(cc);
                    if (op == QLatin1String("add"))
                        ledger.add(lines);
                    else if (!ledger.take(lines, NegativeStock(rule)).ok)
                        error = QStringLiteral("refused");
                    t.commit();
                }
                cc.close();
            }
        } catch (const DbError &e) {
            error = e.text();
        }
        if (!error.isEmpty()) {
            const std::lock_guard<std::mutex> g(errorsLock);
            errors << QStringLiteral("bill %1: %2").arg(id).arg(error);
        }
    };
    // std::thread copies its arguments; the reference wrappers avoid that. Both vectors live until
    // after the joins.
    std::thread a(counter, 1, std::cref(forward));
    std::thread b(counter, 2, std::cref(backward));
    // Waits until both bills are blocked, so that the commit sets them off together.
    waitForLockWaiters(c, 2);
    c.commit();
    a.join();
    b.join();
    // A deadlock would reach this list as the error text of the bill the database gave up.
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    // Two bills of 1 each on 100: 102 after adding, 98 after taking. Any other number would mean
    // that one bill overwrote the other.
    const Money expected = op == QLatin1String("add") ? m("102") : m("98");
    for (const StockLine &l : forward)
        QCOMPARE(stored(c, l.stockId, l.mediId, l.batchNo).base, expected);
}

// The ledger needs no windows, so the tests run with a core application and without a display.
QTEST_GUILESS_MAIN(TestStockLedger)
#include "tst_stock_ledger.moc"
