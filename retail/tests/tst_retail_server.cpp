// The retail sale on the database side: what the writers store, what the
// check takes out of stock and what it refuses, the member booking, and the
// confirm road's all-or-nothing.
#include "DataEnv.h"
#include "DbError.h"
#include "Procedures.h"
#include "RetailFixture.h"
#include "RetailSale.h"
#include "TestSupport.h"
#include "UseList.h"

#include <QtTest>
#include <memory>

using namespace RetailFixture;

namespace QTest {
// Lets QCOMPARE print both amounts when a Money comparison fails. It has to be declared before the
// first QCOMPARE on Money, as a specialisation may not follow a use that would instantiate the
// general template.
template <>
char *toString(const Money &m)
{
    // QTest releases the returned text with delete[], and the byte array is a temporary, so the
    // characters are copied out with qstrdup.
    return qstrdup(m.toString(4).toUtf8().constData());
}
}
using RetailSale::Outcome;

namespace {
// The figures below count from the seed: room 01 holds 10 盒 of batch B1 for each of 1001, 1002 and
// 1003. A 盒 of 1001 or 1002 is 120 片 and a 板 of 1002 is 12 片. One bundle 2001 takes 2 盒 of 1001
// and 1 板 of 1002.
const QString B1 = QStringLiteral("B1");
const QString R01 = QStringLiteral("01");
const QString R02 = QStringLiteral("02");

Connection &conn()
{
    return DataEnv::instance().Conn();
}

// The form number stays empty, so confirmSale draws one; tests that call the writers directly must
// set it themselves. Without an argument the sale has no member.
RetailSale::Header header(const QString &hyId = QString())
{
    RetailSale::Header h;
    h.totalMoney = m("123");   // the server recomputes it
    h.payMoney = m("50");
    h.discountRate = m("100");
    h.discountMoney = m("1");
    h.chargeMoney = m("1");
    h.userId = QStringLiteral("0002");
    h.salerId = QStringLiteral("0002");
    h.stockId = R01;
    h.saleTime = QDateTime(QDate(2026, 12, 13), QTime(10, 30, 5));
    h.saleType = QStringLiteral("1");
    h.hyId = hyId;
    return h;
}

// With the default price and rate the amount does not come out even: 3 x 3.333 x 0.9 = 8.9991,
// stored as 9.00. Quantity and gift are separate arguments because both leave the stock while only
// the quantity is charged.
RetailSale::Line line(const QString &medi, const char *qty, const char *price = "3.333", const char *rate = "90",
                      const QString &room = R01, const char *gift = "0", const QString &unit = QStringLiteral("HE"))
{
    RetailSale::Line l;
    l.mediId = medi;
    l.batchNo = B1;
    l.unitId = unit;
    l.costPrice = m("2");
    l.salePrice = m(price);
    l.quantity = m(qty);
    l.discountRate = m(rate);
    l.stockId = room;
    l.salerId = QStringLiteral("0002");
    l.giftQuantity = m(gift);
    return l;
}

// Reads the first value of the result as an integer, so the statement should be a COUNT or another
// single number.
int count(const QString &sql, const QVariantList &args = {})
{
    return conn().scalar(sql, args).toInt();
}

struct Member {
    Money money, points;
};

// The values are filled in by position, so the order of the two columns must match the order of
// the fields in Member. The seeded H001 starts with 100 in money and 7 points.
Member member(const QString &id = QStringLiteral("H001"))
{
    const RowSet rs = conn().query(QStringLiteral("SELECT HyXfMoney, HyJf FROM HyInfo WHERE HyID = ?"), {id});
    return {Money::fromStored(rs.value(0, 0)), Money::fromStored(rs.value(0, 1))};
}

// Tries the update first and inserts only when no row was touched, so a test need not know whether
// the seed already holds the parameter. It has to run before the sale whose behaviour it sets.
void setPara(const char *name, int value)
{
    const QString n = QString::fromLatin1(name);
    if (conn().exec(QStringLiteral("UPDATE SysPara SET Value = ? WHERE name = ?"), {value, n}) == 0)
        conn().exec(QStringLiteral("INSERT INTO SysPara (name, Value) VALUES (?, ?)"), {n, value});
}
}

// QTest runs the private slots in the order they are declared, and init and cleanup around each
// test and each of its data rows. A slot ending in _data feeds the slot of the same name, so the
// two must be renamed together.
class TestRetailServer : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void headerAndLinesStoredAsGiven();
    void checkTakesSoldAndGiftThroughLedger();
    void checkedBillRefused();
    void shortStockRefusesEverything_data();
    void shortStockRefusesEverything();
    void bundleTakesItsParts();
    void memberBooking_data();
    void memberBooking();
    void confirmBooksMemberOnce();
    void headerWithoutRoomIsStored();
    void failedConfirmLeavesNothing_data();
    void failedConfirmLeavesNothing();
    void refusedSaleKeepsPreparedStatements();
    void linesSharingAStockRow_data();
    void linesSharingAStockRow();
    void viewsAndBranchPrices();

private:
    // Built and dropped once per data row. Several tests count whole tables such as SaleForm and
    // expect 0 or 1, which holds only while no row of an earlier test is left.
    std::unique_ptr<TestStore> m_store;
};

// The store must stand before seed runs, since seed writes through the connection that conn()
// hands out.
void TestRetailServer::init()
{
    m_store = std::make_unique<TestStore>();
    seed(conn());
}

void TestRetailServer::cleanup()
{
    m_store.reset();
}

// Calls the writers without the confirm road, so what is stored can be read before a check has
// touched it.
void TestRetailServer::headerAndLinesStoredAsGiven()
{
    RetailSale::Header h = header(QStringLiteral("H001"));
    h.formNo = QStringLiteral("SF202612130000011000");
    {
        // The block ends the transaction before the reads that follow, and both writers work
        // inside the one transaction that is committed here.
        Transaction t(conn());
        RetailSale::writeHeader(conn(), h);
        RetailSale::writeLine(conn(), h.formNo, line(QStringLiteral("1001"), "3"), h.userId);
        // This line differs from the header in its room and from the first line in unit, rate and
        // gift. A writer that copied the header's room or ignored the unit would show up in the
        // reads below.
        RetailSale::writeLine(conn(), h.formNo, line(QStringLiteral("1002"), "1", "5", "100", R02, "2", QStringLiteral("BA")),
                              h.userId);
        t.commit();
    }
    const RowSet head = conn().query(QStringLiteral("SELECT TotalMoney, PayMoney, DiscountRate, DiscountMoney, ChargeMoney, "
                                                    "UserID, SalerID, StockID, SaleTime, saletype, Hyid, CheckerID "
                                                    "FROM SaleForm WHERE SaleFormNo = ?"),
                                     {h.formNo});
    QCOMPARE(head.count(), 1);
    // Due is the sum of the lines: 3 x 3.333 at 90 % gives 9.00, plus 5.00.
    QCOMPARE(Money::fromStored(head.value(0, 0)), m("14"));
    // Payment, rate and discount come back as they were sent. Only the total is replaced: 14
    // instead of the 123 in the header, and the discount of 1 is not taken off it.
    QCOMPARE(Money::fromStored(head.value(0, 1)), m("50"));
    QCOMPARE(Money::fromStored(head.value(0, 2)), m("100"));
    QCOMPARE(Money::fromStored(head.value(0, 3)), m("1"));
    QCOMPARE(head.text(0, QStringLiteral("UserID")), QStringLiteral("0002"));
    QCOMPARE(head.text(0, QStringLiteral("StockID")), R01);
    QCOMPARE(head.value(0, QStringLiteral("SaleTime")).toDateTime(), h.saleTime);
    QCOMPARE(head.text(0, QStringLiteral("saletype")), QStringLiteral("1"));
    QCOMPARE(head.text(0, QStringLiteral("Hyid")), QStringLiteral("H001"));
    // Writing a bill does not check it; the checker is filled in only by the check, as the next
    // test shows.
    QCOMPARE(head.text(0, QStringLiteral("CheckerID")), QString());

    // DetailID gives the order of writing, so row 0 is the 1001 line and row 1 the 1002 line.
    const RowSet lines = conn().query(QStringLiteral("SELECT MediID, UnitID, SalePrice, Quantity, DiscountRate, Amount, ZpQuan, "
                                                     "StockID, SalerID, THQuan, zdys, MinConvert FROM SaleFormDetail "
                                                     "WHERE SaleFormNo = ? ORDER BY DetailID"),
                                      {h.formNo});
    QCOMPARE(lines.count(), 2);
    QCOMPARE(Money::fromStored(lines.value(0, QStringLiteral("Amount"))), m("9"));
    QCOMPARE(Money::fromStored(lines.value(0, QStringLiteral("SalePrice"))), m("3.333"));
    QCOMPARE(Money::fromStored(lines.value(0, QStringLiteral("DiscountRate"))), m("90"));
    QCOMPARE(lines.text(1, QStringLiteral("StockID")), R02);
    QCOMPARE(lines.text(1, QStringLiteral("UnitID")), QStringLiteral("BA"));
    QCOMPARE(Money::fromStored(lines.value(1, QStringLiteral("ZpQuan"))), m("2"));
    // On a sale line MinConvert is the size of the unit in 片, 12 for one 板. It is not multiplied
    // by the quantity, which with the gift would give 3 x 12 = 36. The Stock column of the same
    // name holds the whole amount in 片.
    QCOMPARE(Money::fromStored(lines.value(1, QStringLiteral("MinConvert"))), m("12"));
    QCOMPARE(lines.text(1, QStringLiteral("SalerID")), QStringLiteral("0002"));
    QCOMPARE(Money::fromStored(lines.value(1, QStringLiteral("THQuan"))), Money());

    // A rewrite (NewEdit 0) replaces the lines and the amount.
    h.newEdit = 0;
    {
        Transaction t(conn());
        RetailSale::writeHeader(conn(), h);
        RetailSale::writeLine(conn(), h.formNo, line(QStringLiteral("1001"), "1", "4", "100"), h.userId);
        t.commit();
    }
    // Had the first two lines stayed, there would be three here and the total below would be 9 + 5
    // + 4 = 18 instead of 4.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM SaleFormDetail WHERE SaleFormNo = ?"), {h.formNo}), 1);
    QCOMPARE(Money::fromStored(conn().scalar(QStringLiteral("SELECT TotalMoney FROM SaleForm WHERE SaleFormNo = ?"), {h.formNo})),
             m("4"));

    // A negative sold quantity is refused even when the gift makes the sum positive.
    QVERIFY_THROWS_EXCEPTION(DbError, RetailSale::writeLine(conn(), h.formNo,
                                                            line(QStringLiteral("1001"), "-1", "4", "100", R01, "3"),
                                                            h.userId));
}

// Follows one confirmed sale from the stock row to the bookings and the checker. One line has a
// gift and the other a smaller unit, so both the sum and the conversion are exercised.
void TestRetailServer::checkTakesSoldAndGiftThroughLedger()
{
    RetailSale::Header h = header();
    const RetailSale::Result r = RetailSale::confirmSale(
        conn(), h, {line(QStringLiteral("1001"), "3", "3.333", "90", R01, "1"), line(QStringLiteral("1002"), "6", "1", "100", R01, "0", QStringLiteral("BA"))},
        {});
    QCOMPARE(int(r.outcome), int(Outcome::Checked));
    QVERIFY(r.formNo.startsWith(QStringLiteral("SF")));
    QCOMPARE(r.formNo.size(), 20);
    // The drawn number is also written back to the caller's header, which is why other tests can
    // query by h.formNo after a sale.
    QCOMPARE(h.formNo, r.formNo);
    QCOMPARE(boxesOf(conn(), R01, QStringLiteral("1001"), B1), m("6"));     // 3 sold + 1 gift
    QCOMPARE(boxesOf(conn(), R01, QStringLiteral("1002"), B1), m("9.4"));   // 6 板 of 12 片, 盒 of 120
    const RowSet bookings = conn().query(QStringLiteral("SELECT MediID, MinQuan FROM StockBooking WHERE BillKind = 10 "
                                                        "AND FormNo = ? ORDER BY MediID"),
                                         {r.formNo});
    QCOMPARE(bookings.count(), 2);
    // Bookings are in 片 and negative for goods going out: (3 + 1) x 120 = 480 for 1001, and 6 x 12
    // = 72 for 1002. These match the 4 盒 and 0.6 盒 missing from stock above.
    QCOMPARE(Money::fromStored(bookings.value(0, 1)), m("-480"));
    QCOMPARE(Money::fromStored(bookings.value(1, 1)), m("-72"));
    const RowSet head = conn().query(QStringLiteral("SELECT CheckerID, CheckDate FROM SaleForm WHERE SaleFormNo = ?"), {r.formNo});
    QCOMPARE(head.value(0, 0).toString(), QStringLiteral("0002"));
    QVERIFY(head.value(0, 1).toDateTime().isValid());
}

// A checked bill is closed to both roads that could change it: a second check and a rewrite.
void TestRetailServer::checkedBillRefused()
{
    RetailSale::Header h = header();
    QCOMPARE(int(RetailSale::confirmSale(conn(), h, {line(QStringLiteral("1001"), "1")}, {}).outcome), int(Outcome::Checked));
    // Checked again through the command: refused, stock untouched.
    QVariantList args{h.formNo, 0, QStringLiteral("0002"), R01};
    QVERIFY_THROWS_EXCEPTION(DbError, DataEnv::instance().execute(QStringLiteral("SaleFormCheck"), args));
    // One 盒 went with the sale. A second check that took stock before refusing would leave 8.
    QCOMPARE(boxesOf(conn(), R01, QStringLiteral("1001"), B1), m("9"));
    // Nor may it be written again.
    h.newEdit = 0;
    QVERIFY_THROWS_EXCEPTION(DbError, RetailSale::writeHeader(conn(), h));
    // A rewrite removes the old lines, so the refusal has to come before that step; the line of
    // the sale must still be there.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM SaleFormDetail WHERE SaleFormNo = ?"), {h.formNo}), 1);
}

// The parameter Fu decides whether a sale may push a stock row below zero, 1 allowing it. Both
// rows run the same sale, so the outcome depends on this value alone.
void TestRetailServer::shortStockRefusesEverything_data()
{
    QTest::addColumn<int>("fu");
    QTest::newRow("negative stock refused") << 0;
    QTest::newRow("negative stock allowed") << 1;
}

void TestRetailServer::shortStockRefusesEverything()
{
    QFETCH(int, fu);
    setPara("Fu", fu);
    RetailSale::Header h = header();
    // 1001 holds 10 盒: 8 sold + 3 gift is short; 1002 is fine; 1003 short in the other line.
    const RetailSale::Result r = RetailSale::confirmSale(
        conn(), h,
        {line(QStringLiteral("1001"), "8", "1", "100", R01, "3"), line(QStringLiteral("1002"), "2", "1"),
         line(QStringLiteral("1003"), "12", "1")},
        {});
    // With negative stock allowed the rows simply go below zero: 10 - (8 + 3) = -1 for 1001 and 10
    // - 12 = -2 for 1003. The shortage checks further down do not apply, hence the return.
    if (fu == 1) {
        QCOMPARE(int(r.outcome), int(Outcome::Checked));
        QCOMPARE(boxesOf(conn(), R01, QStringLiteral("1001"), B1), m("-1"));
        QCOMPARE(boxesOf(conn(), R01, QStringLiteral("1003"), B1), m("-2"));
        return;
    }
    QCOMPARE(int(r.outcome), int(Outcome::StockShort));
    // The short lines are reported together rather than stopping at the first. 1002, with 2 wanted
    // of 10, is not listed.
    QCOMPARE(r.shortage.count(), 2);
    QCOMPARE(r.shortage.value(0, 0).toString(), QStringLiteral("1001"));
    QCOMPARE(r.shortage.value(0, 1).toString(), B1);
    QCOMPARE(r.shortage.value(0, 2).toString(), QStringLiteral("一号柜"));
    QCOMPARE(r.shortage.value(0, 3).toString(), QStringLiteral("盒"));
    // The wanted amount includes the gift: 8 + 3 = 11. Without the gift the line would fit into
    // the 10 held, shown in the next column. Both are texts with three decimals.
    QCOMPARE(r.shortage.value(0, 4).toString(), QStringLiteral("11.000"));
    QCOMPARE(r.shortage.value(0, 5).toString(), QStringLiteral("10.000"));
    QCOMPARE(r.shortage.value(1, 0).toString(), QStringLiteral("1003"));
    QCOMPARE(boxesOf(conn(), R01, QStringLiteral("1001"), B1), m("10"));
    // The line that could have been served is not taken either; one short line refuses the whole
    // bill.
    QCOMPARE(boxesOf(conn(), R01, QStringLiteral("1002"), B1), m("10"));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM SaleForm")), 0);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM SaleFormDetail")), 0);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM StockBooking WHERE BillKind = 10")), 0);
    // No number stays on the header when the sale is refused here. It is different once an audit
    // has seen the number, as failedConfirmLeavesNothing shows.
    QVERIFY(h.formNo.isEmpty());
}

// A bundle has no stock of its own; the check resolves it into its parts and books those.
void TestRetailServer::bundleTakesItsParts()
{
    RetailSale::Header h = header();
    // 6 bundles: 12 盒 of 1001 (10 held) and 6 板 of 1002. Negative stock is
    // off, yet a bundle's parts are never refused.
    const RetailSale::Result r = RetailSale::confirmSale(conn(), h, {line(QStringLiteral("2001"), "6", "20", "100")}, {});
    QVERIFY2(r.outcome == Outcome::Checked, qPrintable(r.error));
    QCOMPARE(boxesOf(conn(), R01, QStringLiteral("1001"), B1), m("-2"));
    QCOMPARE(boxesOf(conn(), R01, QStringLiteral("1002"), B1), m("9.4"));
    // Guards against the check adding a stock row for the bundle itself.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Stock WHERE MediID = '2001'")), 0);
    // One booking for each part, 1001 and 1002, and none for 2001.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM StockBooking WHERE FormNo = ?"), {h.formNo}), 2);
}

// The results start from the seeded 100 and 7 points. Points are the amount divided by HYJFChange,
// rounded down: 25.90 / 1 gives 25, so 32; 29.99 / 10 gives 2, so 9. A value of 0 switches points
// off and must not end in a division by zero.
void TestRetailServer::memberBooking_data()
{
    QTest::addColumn<int>("change");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("money");
    QTest::addColumn<QString>("points");
    QTest::newRow("sale, a point a yuan") << 1 << 0 << "25.90" << "125.90" << "32";
    QTest::newRow("sale, points floored") << 10 << 0 << "29.99" << "129.99" << "9";
    QTest::newRow("sale, no points at 0") << 0 << 0 << "25.90" << "125.90" << "7";
    // A return takes money and points away. 5 / 2 = 2.5 is rounded down to 2 before it is
    // subtracted, leaving 5 points; rounding after the sign change would take 3 and leave 4.
    QTest::newRow("return") << 2 << 1 << "5" << "95" << "5";
}

// Books directly under a made-up number, so bookMember must not depend on a stored sale. The kind
// is 0 for a sale and 1 for a return.
void TestRetailServer::memberBooking()
{
    QFETCH(int, change);
    QFETCH(int, kind);
    QFETCH(QString, amount);
    QFETCH(QString, money);
    QFETCH(QString, points);
    setPara("HYJFChange", change);
    const QString no = QStringLiteral("SF202612130000091000");
    // The return value tells whether this call did the booking: true the first time, false for a
    // repeat, and an exception when the member does not exist.
    QVERIFY(RetailSale::bookMember(conn(), no, kind, *Money::parse(amount), QStringLiteral("H001")));
    QCOMPARE(member().money, *Money::parse(money));
    QCOMPARE(member().points, *Money::parse(points));
    // Once per bill and kind: a repeat books nothing.
    QVERIFY(!RetailSale::bookMember(conn(), no, kind, *Money::parse(amount), QStringLiteral("H001")));
    QCOMPARE(member().money, *Money::parse(money));
    QCOMPARE(member().points, *Money::parse(points));
    // An unknown member is an error, and leaves no record behind.
    QVERIFY_THROWS_EXCEPTION(DbError, RetailSale::bookMember(conn(), QStringLiteral("SF2"), kind, m("1"), QStringLiteral("NOBODY")));
    // The failing call used a number of its own, SF2, so it could not be taken for a repeat of the
    // booking above. A record left behind would make a later, correct booking under that number
    // count as already done.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM HyMoneyBooking WHERE FormNo = 'SF2'")), 0);
}

// Covers the booking made inside the confirming transaction and shows that it shares its once-only
// rule with a direct call to bookMember.
void TestRetailServer::confirmBooksMemberOnce()
{
    setPara("HYJFChange", 1);
    RetailSale::Header h = header(QStringLiteral("H001"));
    RetailSale::Steps steps;
    steps.memberAmount = m("18");   // 9.00 due, doubled on a member day
    steps.bookMemberInTransaction = true;
    const RetailSale::Result r = RetailSale::confirmSale(conn(), h, {line(QStringLiteral("1001"), "3")}, steps);
    QCOMPARE(int(r.outcome), int(Outcome::Checked));
    QVERIFY(r.memberBooked);
    // The member is credited with the 18 passed in the steps, not with the 9.00 due: 100 + 18 =
    // 118, and 7 + 18 = 25 points.
    QCOMPARE(member().money, m("118"));
    QCOMPARE(member().points, m("25"));
    // The confirm has already booked this number for kind 0, so a caller that books again
    // afterwards adds nothing.
    QVERIFY(!RetailSale::bookMember(conn(), r.formNo, 0, m("18"), QStringLiteral("H001")));
    QCOMPARE(member().money, m("118"));
    // Without a member on the header nothing is booked.
    RetailSale::Header plain = header();
    // The same steps are passed again, still asking for a booking of 18; the empty member on the
    // header alone keeps it from happening.
    QCOMPARE(int(RetailSale::confirmSale(conn(), plain, {line(QStringLiteral("1001"), "1")}, steps).outcome),
             int(Outcome::Checked));
    QCOMPARE(member().money, m("118"));
    // The first sale stored H001 on its header, so the member now counts as in use and SaleForm is
    // named as the place.
    QCOMPARE(UseList::firstUse(conn(), QStringLiteral("HyID"), QStringLiteral("H001")), QStringLiteral("SaleForm"));
}

// The counter's header names no room when the workstation has none set; the
// lines carry their own rooms, so the sale goes through.
void TestRetailServer::headerWithoutRoomIsStored()
{
    RetailSale::Header h = header();
    h.stockId.clear();
    const RetailSale::Result r = RetailSale::confirmSale(conn(), h, {line(QStringLiteral("1001"), "1")}, {});
    QCOMPARE(int(r.outcome), int(Outcome::Checked));
    // A NULL turns into an empty string here, so the comparison accepts a room stored as NULL as
    // well as one stored empty.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT StockID FROM SaleForm WHERE SaleFormNo = ?"), {r.formNo}).toString(),
             QString());
}

// Each row breaks the sale at a different stage: writing a line, the audit, the stock test and the
// member booking. The outcome has to tell them apart, while what is left in the tables must be the
// same.
void TestRetailServer::failedConfirmLeavesNothing_data()
{
    QTest::addColumn<int>("failure");
    QTest::addColumn<int>("outcome");
    QTest::newRow("bad line") << 0 << int(Outcome::SaveFailed);
    QTest::newRow("audit refused") << 1 << int(Outcome::AuditRefused);
    QTest::newRow("stock short") << 2 << int(Outcome::StockShort);
    QTest::newRow("member missing") << 3 << int(Outcome::Failed);
}

void TestRetailServer::failedConfirmLeavesNothing()
{
    QFETCH(int, failure);
    QFETCH(int, outcome);
    RetailSale::Header h = header(failure == 3 ? QStringLiteral("NOBODY") : QStringLiteral("H001"));
    // 1003 is the prescription drug. It is in the list in each case so that the audit is called
    // every time; 1001 is not shown to the audit.
    QVector<RetailSale::Line> lines{line(QStringLiteral("1001"), "3"), line(QStringLiteral("1003"), "1")};
    if (failure == 0)
        lines << line(QStringLiteral("9999"), "1");
    // 1002 holds 10 盒, so 11 is one too many. The line itself is written without trouble and fails
    // only at the stock test.
    if (failure == 2)
        lines << line(QStringLiteral("1002"), "11");
    RetailSale::Steps steps;
    steps.memberAmount = m("10");
    steps.bookMemberInTransaction = true;
    QString auditedNo;
    // Starts as false, so the check after the sale also fails when the audit was never called. The
    // result is carried out in a variable because QVERIFY returns without a value and cannot stand
    // in a lambda that returns bool.
    bool asExpected = false;
    steps.audit = [&](const QString &no, const RowSet &rows) {
        auditedNo = no;
        // The audit comes before anything is written, under the bill's own
        // number (the service's record of the sale looks it up by that), with
        // the prescription line as the audit view will show it.
        asExpected = no.startsWith(QStringLiteral("SF")) && !conn().inTransaction()
                     && count(QStringLiteral("SELECT COUNT(*) FROM SaleForm")) == 0 && rows.count() == 1
                     && rows.value(0, QStringLiteral("销售单号")).toString() == no
                     && rows.value(0, QStringLiteral("药品编码")).toString() == QStringLiteral("1003");
        // Only the second case refuses. In the others the audit agrees and the failure comes
        // later, after the number has been drawn.
        return failure != 1;
    };
    const RetailSale::Result r = RetailSale::confirmSale(conn(), h, lines, steps);
    QCOMPARE(int(r.outcome), outcome);
    QVERIFY(asExpected);
    // In the last case the failing step is the booking itself; the sale, its lines and the stock
    // already taken must go back with it, as the counts below show.
    QVERIFY(!r.memberBooked);
    // The number drawn for the audit stays with the bill.
    QCOMPARE(h.formNo, auditedNo);
    QCOMPARE(r.formNo, auditedNo);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM SaleForm")), 0);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM SaleFormDetail")), 0);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM StockBooking WHERE BillKind = 10")), 0);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM HyMoneyBooking")), 0);
    QCOMPARE(boxesOf(conn(), R01, QStringLiteral("1001"), B1), m("10"));
    QCOMPARE(member().money, m("100"));
    QCOMPARE(member().points, m("7"));
    // The bill tried again goes through under that number.
    h.hyId = QStringLiteral("H001");
    // The member was put right just above for the case that used NOBODY. The header keeps its
    // number and is still a new bill, since nothing was stored under it. The empty steps leave out
    // both audit and member booking.
    const RetailSale::Result ok = RetailSale::confirmSale(conn(), h, {line(QStringLiteral("1001"), "1")}, {});
    QCOMPARE(int(ok.outcome), int(Outcome::Checked));
    QCOMPARE(ok.formNo, auditedNo);
}

// A sale refused for short stock rolls back; the connection keeps what it
// prepared, so the next sale of the same shape prepares nothing.
void TestRetailServer::refusedSaleKeepsPreparedStatements()
{
    setPara("HYJFChange", 1);
    RetailSale::Steps steps;
    steps.memberAmount = m("2");
    steps.bookMemberInTransaction = true;
    // Only the quantity changes between calls; the lines, the member and the steps stay the same,
    // so each call needs the same statements. The header is made anew so that each sale draws its
    // own number.
    auto sale = [&](const char *qty) {
        RetailSale::Header h = header(QStringLiteral("H001"));
        return RetailSale::confirmSale(conn(), h, {line(QStringLiteral("1001"), qty), line(QStringLiteral("1003"), "1")},
                                       steps)
            .outcome;
    };
    QCOMPARE(int(sale("1")), int(Outcome::Checked));
    QCOMPARE(int(sale("50")), int(Outcome::StockShort));
    // Read after the refusal, so statements needed only for refusing do not count. If the rollback
    // had dropped the prepared ones, the sale below would raise the counter.
    const qint64 before = conn().statementsPrepared();
    QCOMPARE(int(sale("1")), int(Outcome::Checked));
    QCOMPARE(conn().statementsPrepared(), before);
    // Two of the three sales went through: 10 - 1 - 1 = 8. The 50 left no trace.
    QCOMPARE(boxesOf(conn(), R01, QStringLiteral("1001"), B1), m("8"));
}

// Lines that take from one stock row (twice the same batch, or a bundle's
// part beside its own line) are tested and booked together, one line alone
// by its own road.
void TestRetailServer::linesSharingAStockRow_data()
{
    QTest::addColumn<QStringList>("lines");   // medi:qty:gift
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("left");        // 盒 of 1001 left in 01
    QTest::addColumn<int>("bookings");
    QTest::newRow("one line, all of it") << QStringList{"1001:9:1"} << true << "0" << 1;
    QTest::newRow("one line, short") << QStringList{"1001:10:1"} << false << "10" << 0;
    // 6 + 3 sold and 1 gift use up the 10 exactly. Each line keeps its own booking although they
    // are tested as one sum.
    QTest::newRow("same row twice, all of it") << QStringList{"1001:6:0", "1001:3:1"} << true << "0" << 2;
    // Each line alone would fit, 6 and 4 + 1 = 5, but together they want 11 of 10. A test line by
    // line against the untouched row would let this through.
    QTest::newRow("same row twice, short") << QStringList{"1001:6:0", "1001:4:1"} << false << "10" << 0;
    QTest::newRow("same row twice, short, other line fine")
        << QStringList{"1002:1:0", "1001:6:0", "1001:5:0"} << false << "10" << 0;
    // The line of 9 fits by itself. The bundle takes 2 more and is not refused for its parts, so
    // the row ends at 10 - 11 = -1 even with Fu at 0. The three bookings are the 1001 line and the
    // bundle's two parts.
    QTest::newRow("own line and a bundle's part") << QStringList{"1001:9:0", "2001:1:0"} << true << "-1" << 3;
}

void TestRetailServer::linesSharingAStockRow()
{
    QFETCH(QStringList, lines);
    QFETCH(bool, checked);
    QFETCH(QString, left);
    QFETCH(int, bookings);
    setPara("Fu", 0);
    QVector<RetailSale::Line> ls;
    for (const QString &t : lines) {
        const QStringList p = t.split(QLatin1Char(':'));
        // The texts are temporaries that live until the end of this statement, which is enough
        // because line() parses them into Money before it returns.
        ls << line(p[0], p[1].toLatin1().constData(), "1", "100", R01, p[2].toLatin1().constData());
    }
    RetailSale::Header h = header();
    const RetailSale::Result r = RetailSale::confirmSale(conn(), h, ls, {});
    QVERIFY2(r.outcome == (checked ? Outcome::Checked : Outcome::StockShort), qPrintable(r.error));
    QCOMPARE(boxesOf(conn(), R01, QStringLiteral("1001"), B1), *Money::parse(left));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM StockBooking WHERE BillKind = 10")), bookings);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM SaleForm WHERE CheckerID <> ''")), checked ? 1 : 0);
    // The bookings of 1001 add up to what left its row (盒 of 120 片).
    const Money booked = Money::fromStored(
        conn().scalar(QStringLiteral("SELECT COALESCE(-SUM(MinQuan), 0) FROM StockBooking WHERE MediID = '1001'")));
    QCOMPARE(booked, (m("10") - *Money::parse(left)) * m("120"));
}

// One sale feeds the views: a plain line, a prescription line with a gift, and a line from the
// second room. Their order matters, since the reads below pick rows by position.
void TestRetailServer::viewsAndBranchPrices()
{
    RetailSale::Header h = header(QStringLiteral("H001"));
    QCOMPARE(int(RetailSale::confirmSale(conn(), h,
                                         {line(QStringLiteral("1001"), "3"), line(QStringLiteral("1003"), "2", "5", "100", R01, "1"),
                                          line(QStringLiteral("1002"), "1", "5", "100", R02)},
                                         {})
                     .outcome),
             int(Outcome::Checked));
    // The audit view holds the prescription line only.
    const RowSet rx = conn().query(QStringLiteral("SELECT \"销售单号\", \"销售日期\", \"批准文号\", \"通用名\", \"药品编码\", "
                                                  "\"药品剂型\", \"药品规格\", \"药品单位\", \"药品数量\", \"药品零售价\" "
                                                  "FROM VbrowZtcMediSale WHERE \"销售单号\" = ?"),
                                   {h.formNo});
    QCOMPARE(rx.count(), 1);
    QCOMPARE(rx.value(0, 4).toString(), QStringLiteral("1003"));
    QCOMPARE(rx.value(0, 2).toString(), QStringLiteral("国药准字H1003"));
    QCOMPARE(rx.value(0, 5).toString(), QStringLiteral("片剂"));
    QCOMPARE(rx.value(0, 7).toString(), QStringLiteral("盒"));
    // The audit view gives the quantity sold, 2, without the gift of 1.
    QCOMPARE(Money::fromStored(rx.value(0, 8)), m("2"));
    // The approving pharmacist goes on the prescription line only.
    QCOMPARE(RetailSale::recordPharmacist(conn(), h.formNo, QStringLiteral("王'药师")), 1);
    const RowSet zd = conn().query(QStringLiteral("SELECT MediID, zdys FROM SaleFormDetail WHERE SaleFormNo = ? ORDER BY DetailID"),
                                   {h.formNo});
    // Row 0 is the 1001 line, which gets no name. The apostrophe in the name on the other line
    // must come back unchanged, so it may not be pasted into the SQL text unescaped.
    QCOMPARE(zd.value(0, 1).toString(), QString());
    QCOMPARE(zd.value(1, 1).toString(), QStringLiteral("王'药师"));

    // The print view: one row per line with the print-out's columns.
    QCOMPARE(probeColumns(conn(), QStringLiteral("vRptSaleForm"),
                          QStringLiteral("\"零售单号\", \"药品编码\", \"药品名称\", \"批号\", \"生产厂商\", \"厂商\", \"药品类别\", "
                                         "\"单位\", \"规格\", \"零售单价\", \"折扣率\", \"数量\", \"小计金额\", \"件数\", \"包装\", "
                                         "UnitName, classid, stockid, \"自定义编码\", \"参考零售价\", \"药品效期\", BaseUnit, "
                                         "BaseCount, BaseSalePrice, BasebatchPrice2, \"销售员\", \"监管码\", receiverid, "
                                         "salerid, hyid, saletype, \"库存\", \"店内码\", \"收银员\", saletime, \"合计金额\", "
                                         "\"实收金额\", \"找零金额\"")),
             0);
    // The probe above only names the columns; this query checks the values of some of them, in the
    // order the lines were written.
    const RowSet rpt = conn().query(QStringLiteral("SELECT \"药品编码\", classid, \"小计金额\", \"销售员\", hyid, saletype, \"库存\", "
                                                   "\"药品效期\", BaseSalePrice FROM vRptSaleForm WHERE \"零售单号\" = ? "
                                                   "ORDER BY DetailID"),
                                    {h.formNo});
    QCOMPARE(rpt.count(), 3);
    // classid carries the room of the line, here 02, not the room of the header.
    QCOMPARE(rpt.value(2, 1).toString(), R02);
    QCOMPARE(Money::fromStored(rpt.value(0, 2)), m("9"));
    QCOMPARE(rpt.value(0, 3).toString(), QStringLiteral("张三"));
    QCOMPARE(rpt.value(0, 4).toString(), QStringLiteral("H001"));
    QCOMPARE(rpt.value(0, 5).toString(), QStringLiteral("1"));
    // The stock shown is what is left after the sale, 10 - 3 = 7.
    QCOMPARE(Money::fromStored(rpt.value(0, 6)), m("7"));
    QCOMPARE(rpt.value(0, 7).toDate(), QDate(2028, 6, 30));
    // The base price of 12 is independent of the 3.333 at which the line was sold.
    QCOMPARE(Money::fromStored(rpt.value(0, 8)), m("12"));

    // The gift list: gift stock with the points each gift costs.
    addStock(conn(), R02, QStringLiteral("1002"), B1, m("4"), StockLedgerTypes::StockTable::Gift);
    const RowSet zp = conn().query(QStringLiteral("SELECT \"库房编码\", \"库房名称\", \"赠品编码\", \"赠品名称\", \"单位\", \"数量\", "
                                                  "\"兑换积分\" FROM VbrowHyZp WHERE \"兑换积分\" <= ?"),
                                   {m("50").toStored()});
    // Room 02 also has ordinary stock movements of 1002 from the sale above, yet the list has a
    // single row of 4: gift stock is kept apart and only that is shown.
    QCOMPARE(zp.count(), 1);
    QCOMPARE(zp.value(0, 1).toString(), QStringLiteral("二号柜"));
    QCOMPARE(zp.value(0, 4).toString(), QStringLiteral("盒"));
    QCOMPARE(Money::fromStored(zp.value(0, 5)), m("4"));

    // The branch's purchase figures: the row, figures empty until branch receipts exist.
    const RowSet fd = Procedures::call(conn(), QStringLiteral("Return_JHPriceByFd"), {QStringLiteral("1001"), QStringLiteral("HE")}).rows;
    QCOMPARE(fd.count(), 1);
    QCOMPARE(fd.columns(), (QStringList{QStringLiteral("最高进价"), QStringLiteral("最低进价"), QStringLiteral("平均进价")}));
    // Without receipts the figures are NULL, not 0, and the row is still returned. A caller must
    // test for NULL, or it would take a missing price for a price of zero.
    QVERIFY(fd.value(0, 0).isNull());
}

// Supplies a main with a QCoreApplication, so the tests run without a display. The include below
// is needed because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(TestRetailServer)
#include "tst_retail_server.moc"
