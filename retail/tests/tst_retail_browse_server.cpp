// What the retail bill browsers read on the database side: the sale, held and
// return lists of the last days, a sale's and a return's lines, the return
// receipt view, and the void of a held sale.
#include "DataEnv.h"
#include "DbError.h"
#include "MediServer.h"
#include "RetailBrowse.h"
#include "RetailFixture.h"
#include "RetailSale.h"
#include "TestSupport.h"
#include "UseList.h"

#include <QtTest>
#include <memory>
#include <thread>

using namespace RetailFixture;
using RetailBrowse::VoidResult;

namespace QTest {
// QCOMPARE prints a failing Money pair through this specialization, so it must stand before the
// first comparison of Money. Four decimals are shown because the net prices below differ in the
// fourth place: 0.1100 and 0.1101 would look alike with two. QtTest frees the returned text
// itself, hence the qstrdup copy.
template <>
char *toString(const Money &m)
{
    return qstrdup(m.toString(4).toUtf8().constData());
}
}

namespace {
Connection &conn()
{
    return DataEnv::instance().Conn();
}

// The date comes from the server's clock, but startOfDay() builds midnight in the zone of this
// process, so the result follows a zone set through m_zone.
QDateTime todayStart()
{
    return conn().serverNow().date().startOfDay();
}

// Writes a bill header without lines. What makes a bill checked is the checker: a checked one gets
// '0002' and its sale time as CheckDate, a held one gets no checker and a null CheckDate. Stock
// comes before salesperson in the parameters but after it in the bound values, so keep both orders
// in mind when adding a column.
void addSale(const QString &no, const QDateTime &time, bool checked, const QString &stock = QStringLiteral("01"),
             const QString &saler = QStringLiteral("0002"))
{
    conn().exec(QStringLiteral("INSERT INTO SaleForm (SaleFormNo, TotalMoney, PayMoney, UserID, SalerID, StockID, SaleTime, "
                               "saletype, Hyid, CheckerID, CheckDate) VALUES (?, 0, 0, '0002', ?, ?, ?, '0', '', ?, ?)"),
                {no, saler, stock, time, checked ? QStringLiteral("0002") : QString(QLatin1String("")),
                 checked ? QVariant(time) : QVariant(QMetaType(QMetaType::QDateTime))});
}

// The arguments run price, rate, quantity, returned, while the statement binds quantity before
// rate. "3.333", "90", "4", "1.5" thus means 4 pieces at 3.333 and 90 %, of which 1.5 were
// returned. Figures are passed as text and turned into Money, so no binary fraction creeps into
// the expected values. Amount is stored as 0, so no test may rely on it.
void addSaleLine(const QString &no, const QString &medi, const char *price, const char *rate, const char *qty,
                 const char *returned = "0", const QString &saler = QStringLiteral("0002"))
{
    conn().exec(QStringLiteral("INSERT INTO SaleFormDetail (SaleFormNo, MediID, BatchNo, UnitID, SalePrice, Quantity, "
                               "DiscountRate, Amount, THQuan, StockID, SalerID) VALUES (?, ?, 'B1', 'HE', ?, ?, ?, 0, ?, '01', ?)"),
                {no, medi, m(price).toStored(), m(qty).toStored(), m(rate).toStored(), m(returned).toStored(), saler});
}

// The header carries fixed sums that agree with each other, 20 paid less 6.5 change is 13.5, and
// the member H001, which the use check at the end of returnLinesAndReceiptView looks for. It names
// SF1 as its sale without creating it; that test adds no sale at all, so the insert must succeed
// without one.
void addReturn(const QString &no, const QDateTime &time)
{
    conn().exec(QStringLiteral("INSERT INTO SaleTHForm (SaleTHFormNo, SaleFormNo, THMoney, PayMoney, ChargeMoney, UserID, "
                               "SalerThID, StockID, THTime, saletype, Hyid, CheckerID, CheckDate, Checkerout) "
                               "VALUES (?, 'SF1', ?, ?, ?, '0002', '0002', '01', ?, '1', 'H001', '0002', ?, '1')"),
                {no, m("13.5").toStored(), m("20").toStored(), m("6.5").toStored(), time, time});
}

void addReturnLine(const QString &no, const QString &medi, const QString &unit, const char *price, const char *qty,
                   const QString &saler = QStringLiteral("0002"))
{
    // The stored amount is derived here, so a test gives price and quantity alone: 4.5 x 2 is
    // stored as 9.00, the figure the receipt view is later compared with.
    const Money amount = (m(price) * m(qty)).rounded(2);
    conn().exec(QStringLiteral("INSERT INTO SaleTHFormDetail (SaleTHFormNo, MediID, BatchNo, UnitID, THPrice, Quantity, "
                               "Amount, THStockID, THSalerID) VALUES (?, ?, 'B1', ?, ?, ?, ?, '01', ?)"),
                {no, medi, unit, m(price).toStored(), m(qty).toStored(), amount.toStored(), saler});
}

// Keeps the order of the bills, so comparing the result checks the sorting of a list as well as
// its content.
QStringList numbers(const QVector<RetailBrowse::Bill> &bills)
{
    QStringList out;
    for (const RetailBrowse::Bill &b : bills)
        out << b.formNo;
    return out;
}

int count(const QString &sql, const QVariantList &args = {})
{
    return conn().scalar(sql, args).toInt();
}
}

// QtTest runs init() and cleanup() around every data row, so each row has a store of its own and
// the short numbers SF1, SF2 and ST1 can be used again without clashing.
class TstRetailBrowseServer : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void billListsOfTheLastDays_data();
    void billListsOfTheLastDays();
    void billTimesInTheStationsZone_data();
    void billTimesInTheStationsZone();
    void saleLinesWithNetPrice();
    void returnLinesAndReceiptView();
    void voidHeldBill_data();
    void voidHeldBill();
    void voidAndCheckRace_data();
    void voidAndCheckRace();

private:
    // Holds the database of the running row. The race test also takes the settings for its second
    // connection from it, so it must live until that thread is joined.
    std::unique_ptr<TestStore> m_store;
    // Set by the zone test alone, but cleanup() restores it after every row.
    ZoneSwitch m_zone;
};

void TstRetailBrowseServer::init()
{
    // The store comes first, because seed() writes through the shared connection, which has to
    // lead to the new database by then.
    m_store = std::make_unique<TestStore>();
    seed(conn());
}

// QtTest calls this after a failed row too, so neither the database nor a switched time zone is
// carried into the next row.
void TstRetailBrowseServer::cleanup()
{
    m_store.reset();
    m_zone.restore();
}

void TstRetailBrowseServer::billListsOfTheLastDays_data()
{
    QTest::addColumn<int>("days");
    QTest::addColumn<QStringList>("sales");
    QTest::addColumn<QStringList>("held");
    QTest::addColumn<QStringList>("returns");
    // Zero days means from midnight today on. SF1 stands exactly on that midnight and still
    // counts; SF3, a minute later, comes before it because the newest bill is listed first.
    QTest::newRow("today") << 0 << QStringList{"SF3", "SF1"} << QStringList{"SF5"} << QStringList{"ST1"};
    // The limit moves to midnight two days back. SF2 lies exactly on it and is in, SF4 and the
    // held SF6 lie one second before it and stay out until the ten-day row. For returns the same
    // limit is tested an hour to either side, with ST2 and ST3.
    QTest::newRow("two days") << 2 << QStringList{"SF3", "SF1", "SF2"} << QStringList{"SF5"}
                              << QStringList{"ST1", "ST2"};
    QTest::newRow("ten days") << 10 << QStringList{"SF3", "SF1", "SF2", "SF4"} << QStringList{"SF5", "SF6"}
                              << QStringList{"ST1", "ST2", "ST3"};
}

// Sales and returns around the start of "today less two days"; held bills
// appear only in their own list, checked ones only in the sale list.
void TstRetailBrowseServer::billListsOfTheLastDays()
{
    QFETCH(int, days);
    QFETCH(QStringList, sales);
    QFETCH(QStringList, held);
    QFETCH(QStringList, returns);
    // Read once, so that all bills below are placed against the same midnight.
    const QDateTime today = todayStart();
    const QDateTime twoDays = today.addDays(-2);
    // SF1 differs from the defaults in stock and salesperson, so a list that mixed up the two
    // columns would fail the comparisons at the end.
    addSale(QStringLiteral("SF1"), today, true, QStringLiteral("02"), QStringLiteral("0001"));
    addSale(QStringLiteral("SF2"), twoDays, true);
    addSale(QStringLiteral("SF3"), today.addSecs(60), true);
    addSale(QStringLiteral("SF4"), twoDays.addSecs(-1), true);
    addSale(QStringLiteral("SF5"), today.addSecs(30), false);
    addSale(QStringLiteral("SF6"), twoDays.addSecs(-1), false);
    addReturn(QStringLiteral("ST1"), today.addSecs(120));
    addReturn(QStringLiteral("ST2"), twoDays.addSecs(3600));
    addReturn(QStringLiteral("ST3"), twoDays.addSecs(-3600));

    const QVector<RetailBrowse::Bill> saleBills = RetailBrowse::retailBills(conn(), days);
    QCOMPARE(numbers(saleBills), sales);
    QCOMPARE(numbers(RetailBrowse::heldBills(conn(), days)), held);
    const QVector<RetailBrowse::Bill> returnBills = RetailBrowse::returnBills(conn(), days);
    QCOMPARE(numbers(returnBills), returns);

    // SF1 is expected in all three rows, so indexOf() finds it, and the index from the expected
    // list fits saleBills because the two were just found equal; a failed QCOMPARE would have left
    // the function.
    const RetailBrowse::Bill &sf1 = saleBills.at(sales.indexOf(QStringLiteral("SF1")));
    QCOMPARE(sf1.time, today);
    QCOMPARE(sf1.stockId, QStringLiteral("02"));
    QCOMPARE(sf1.salerId, QStringLiteral("0001"));
    QCOMPARE(returnBills.first().time, today.addSecs(120));
}

void TstRetailBrowseServer::billTimesInTheStationsZone_data()
{
    // One zone lies on either side of UTC, so a time shifted by the zone difference is caught in
    // both directions.
    QTest::addColumn<QByteArray>("zone");
    QTest::newRow("east of the server") << QByteArray("Asia/Shanghai");
    QTest::newRow("west of the server") << QByteArray("America/New_York");
}

// A workstation whose zone is not the server's: a sale and a return written at
// the start of its day are listed with that time, and the return receipt shows
// it; the server's today is the workstation's.
void TstRetailBrowseServer::billTimesInTheStationsZone()
{
    QFETCH(QByteArray, zone);
    m_zone.set(zone);
    // The connection is opened again after the switch, so that its session starts with the new
    // zone in force.
    QVERIFY(conn().reopen());
    const QDateTime today = QDate::currentDate().startOfDay();
    QCOMPARE(todayStart(), today);
    // Midnight is the hardest case: with zero days it is the limit itself, so a time read or
    // written even a second early would drop the sale from the list.
    addSale(QStringLiteral("SF1"), today, true);
    addReturn(QStringLiteral("ST1"), today.addSecs(5));
    addReturnLine(QStringLiteral("ST1"), QStringLiteral("1003"), QStringLiteral("HE"), "4.5", "2");

    const QVector<RetailBrowse::Bill> sales = RetailBrowse::retailBills(conn(), 0);
    QCOMPARE(numbers(sales), QStringList{QStringLiteral("SF1")});
    QCOMPARE(sales.first().time, today);
    const QVector<RetailBrowse::Bill> returns = RetailBrowse::returnBills(conn(), 0);
    QCOMPARE(numbers(returns), QStringList{QStringLiteral("ST1")});
    QCOMPARE(returns.first().time, today.addSecs(5));
    QCOMPARE(conn().scalar(QStringLiteral("SELECT saletime FROM vRptSaleTHForm WHERE 零售单号 = ?"),
                           {QStringLiteral("ST1")}).toDateTime(),
             today.addSecs(5));
}

void TstRetailBrowseServer::saleLinesWithNetPrice()
{
    addSale(QStringLiteral("SF1"), todayStart(), true);
    addSale(QStringLiteral("SF2"), todayStart(), true);
    // The net price is 3.333 x 90 % = 2.9997 and the quantity that can still be returned is 4 -
    // 1.5 = 2.5; both are compared below.
    addSaleLine(QStringLiteral("SF1"), QStringLiteral("1002"), "3.333", "90", "4", "1.5");
    // 1.0007 x 10.9973 % is 0.11004998...: rounded once 0.1100; rounding the
    // product first would give 0.1101.
    addSaleLine(QStringLiteral("SF1"), QStringLiteral("1001"), "1.0007", "10.9973", "2", "0", QStringLiteral("9999"));
    // A line of another bill, which must not turn up among the two lines of SF1.
    addSaleLine(QStringLiteral("SF2"), QStringLiteral("1003"), "5", "100", "1");

    // The number is passed with blanks on both sides; it has to match all the same.
    const RowSet rs = RetailBrowse::saleLines(conn(), QStringLiteral(" SF1 "));
    QCOMPARE(rs.count(), 2);
    // 1002 was added first and is expected first, although 1001 has the lower code, so the lines
    // do not come sorted by drug.
    QCOMPARE(rs.text(0, QStringLiteral("MediID")), QStringLiteral("1002"));
    QCOMPARE(rs.text(0, QStringLiteral("MediName")), QStringLiteral("药品1002"));
    QCOMPARE(rs.text(0, QStringLiteral("Unit")), QStringLiteral("HE-盒"));
    QCOMPARE(rs.text(0, QStringLiteral("Spec")), QStringLiteral("0.25g"));
    QCOMPARE(rs.text(0, QStringLiteral("Class")), QStringLiteral("01-西药"));
    QCOMPARE(rs.text(0, QStringLiteral("BatchNo")), QStringLiteral("B1"));
    // This column follows the salesperson of the line, not of the bill: the second line was given
    // 9999 under a header that names 0002, and 9999 is what it must show.
    QCOMPARE(rs.text(0, QStringLiteral("Users")), QStringLiteral("0002-张三"));
    QCOMPARE(rs.text(0, QStringLiteral("salerName")), QStringLiteral("0002-张三"));
    // saleLines() hands its figures over as Money, so they are taken out with value<Money>(); the
    // raw view query in the next test has to convert with Money::fromStored() instead.
    QCOMPARE(rs.value(0, QStringLiteral("SalePrice")).value<Money>(), m("2.9997"));
    QCOMPARE(rs.value(0, QStringLiteral("Quantity")).value<Money>(), m("4"));
    QCOMPARE(rs.value(0, QStringLiteral("AllowTHQuan")).value<Money>(), m("2.5"));
    QCOMPARE(rs.value(1, QStringLiteral("SalePrice")).value<Money>(), m("0.11"));
    // A salesperson who is no user shows by id.
    QCOMPARE(rs.text(1, QStringLiteral("Users")), QStringLiteral("9999"));
    // An unknown number gives an empty set and no exception.
    QCOMPARE(RetailBrowse::saleLines(conn(), QStringLiteral("SF9")).count(), 0);
}

void TstRetailBrowseServer::returnLinesAndReceiptView()
{
    // 01:00:05 has an hour and seconds, so a view that cut the time down to the date or the minute
    // would be noticed.
    const QDateTime at = todayStart().addSecs(3600 + 5);
    addReturn(QStringLiteral("ST1"), at);
    addReturn(QStringLiteral("ST2"), at);
    // The two lines of ST1 come to 4.5 x 2 + 1.5 x 3 = 13.5, which agrees with the sum in its
    // header.
    addReturnLine(QStringLiteral("ST1"), QStringLiteral("1003"), QStringLiteral("HE"), "4.5", "2");
    addReturnLine(QStringLiteral("ST1"), QStringLiteral("1001"), QStringLiteral("BA"), "1.5", "3", QStringLiteral("9999"));
    // 1009 is added for the return line of ST2 and put on no sale in this test, so the use check
    // at the end has to find it among the returns.
    addDrug(conn(), QStringLiteral("1009"));
    addReturnLine(QStringLiteral("ST2"), QStringLiteral("1009"), QStringLiteral("HE"), "1", "1");

    const RowSet lines = RetailBrowse::returnLines(conn(), QStringLiteral("ST1 "));
    QCOMPARE(lines.count(), 2);
    QCOMPARE(lines.text(0, QStringLiteral("MediID")), QStringLiteral("1003"));
    QCOMPARE(lines.text(0, QStringLiteral("MediName")), QStringLiteral("药品1003"));
    QCOMPARE(lines.text(0, QStringLiteral("Unit")), QStringLiteral("HE-盒"));
    QCOMPARE(lines.text(0, QStringLiteral("Spec")), QStringLiteral("0.25g"));
    QCOMPARE(lines.value(0, QStringLiteral("THPrice")).value<Money>(), m("4.5"));
    QCOMPARE(lines.value(0, QStringLiteral("Quantity")).value<Money>(), m("2"));
    QCOMPARE(lines.text(1, QStringLiteral("Unit")), QStringLiteral("BA-板"));

    // The columns the return receipts select, as the ticket dispatcher reads them.
    const RowSet rs = conn().query(
        QStringLiteral("select 零售单号,销售员,药品编码,店内码,监管码,药品名称,规格,厂商,批号,零售单价,数量,小计金额,折扣率,"
                       "收银员,saletype as 销售方式 ,saletime as 销售时间,hyid as 会员号 ,合计金额, 实收金额, 找零金额 "
                       "from vRptSaleTHForm where 零售单号 = ? order by 零售单号,销售员,药品编码"),
        {QStringLiteral("ST1")});
    QCOMPARE(rs.count(), 2);
    // The view is sorted by salesperson name first, and whether 张三 or 9999 comes first depends on
    // the collation of the database. The row is therefore looked up by drug code, and 1 - rx is
    // the other of the two.
    const int rx = rs.text(0, QStringLiteral("药品编码")) == QLatin1String("1003") ? 0 : 1;
    QCOMPARE(rs.text(rx, QStringLiteral("药品编码")), QStringLiteral("1003"));
    // The receipt shows the bare name, where the browser lists show "0002-张三"; a salesperson who
    // is no user again falls back to the id.
    QCOMPARE(rs.text(rx, QStringLiteral("销售员")), QStringLiteral("张三"));
    QCOMPARE(rs.text(1 - rx, QStringLiteral("销售员")), QStringLiteral("9999"));
    QCOMPARE(rs.text(rx, QStringLiteral("监管码")), QStringLiteral("RX1"));
    QCOMPARE(rs.text(rx, QStringLiteral("药品名称")), QStringLiteral("药品1003"));
    QCOMPARE(rs.text(rx, QStringLiteral("规格")), QStringLiteral("0.25g"));
    QCOMPARE(rs.text(rx, QStringLiteral("厂商")), QStringLiteral("华康"));
    QCOMPARE(rs.text(rx, QStringLiteral("批号")), QStringLiteral("B1"));
    QCOMPARE(Money::fromStored(rs.value(rx, QStringLiteral("零售单价"))), m("4.5"));
    QCOMPARE(Money::fromStored(rs.value(rx, QStringLiteral("数量"))), m("2"));
    QCOMPARE(Money::fromStored(rs.value(rx, QStringLiteral("小计金额"))), m("9"));
    // addReturnLine() sets no discount rate, yet the view has to deliver 100.
    QCOMPARE(Money::fromStored(rs.value(rx, QStringLiteral("折扣率"))), m("100"));
    QCOMPARE(rs.text(rx, QStringLiteral("收银员")), QStringLiteral("张三"));
    QCOMPARE(rs.text(rx, QStringLiteral("销售方式")), QStringLiteral("1"));
    QCOMPARE(rs.value(rx, QStringLiteral("销售时间")).toDateTime(), at);
    QCOMPARE(rs.text(rx, QStringLiteral("会员号")), QStringLiteral("H001"));
    QCOMPARE(Money::fromStored(rs.value(rx, QStringLiteral("合计金额"))), m("13.5"));
    QCOMPARE(Money::fromStored(rs.value(rx, QStringLiteral("实收金额"))), m("20"));
    QCOMPARE(Money::fromStored(rs.value(rx, QStringLiteral("找零金额"))), m("6.5"));

    // A drug or member named only by returns is still in use.
    QCOMPARE(UseList::firstUse(conn(), MediServer::useKey(), QStringLiteral("1009")), QStringLiteral("SaleTHFormDetail"));
    QCOMPARE(UseList::firstUse(conn(), QStringLiteral("HyID"), QStringLiteral("H001")), QStringLiteral("SaleTHForm"));
}

void TstRetailBrowseServer::voidHeldBill_data()
{
    QTest::addColumn<QString>("formNo");
    QTest::addColumn<bool>("logFails");
    QTest::addColumn<int>("result");   // -1: the void throws
    // Speaks of SF1 in every row, also in those that try to void another number.
    QTest::addColumn<bool>("deleted");
    QTest::newRow("held") << "SF1" << false << int(VoidResult::Voided) << true;
    QTest::newRow("held, number padded") << " SF1 " << false << int(VoidResult::Voided) << true;
    QTest::newRow("checked") << "SF2" << false << int(VoidResult::Checked) << false;
    QTest::newRow("unknown") << "SF9" << false << int(VoidResult::NotFound) << false;
    QTest::newRow("empty") << "" << false << int(VoidResult::NotFound) << false;
    // The void has to be undone as a whole: with no log table to write to, it throws, and the bill
    // and its lines must still be there.
    QTest::newRow("log fails") << "SF1" << true << -1 << false;
}

void TstRetailBrowseServer::voidHeldBill()
{
    QFETCH(QString, formNo);
    QFETCH(bool, logFails);
    QFETCH(int, result);
    QFETCH(bool, deleted);
    // SF1 is the held bill to void, SF2 is checked, and SF3 is a second held bill that shows
    // whether the void reaches beyond its own number.
    addSale(QStringLiteral("SF1"), todayStart(), false);
    addSaleLine(QStringLiteral("SF1"), QStringLiteral("1001"), "3", "100", "1");
    addSaleLine(QStringLiteral("SF1"), QStringLiteral("1002"), "3", "100", "2");
    addSale(QStringLiteral("SF2"), todayStart(), true);
    addSaleLine(QStringLiteral("SF2"), QStringLiteral("1001"), "3", "100", "1");
    addSale(QStringLiteral("SF3"), todayStart(), false);
    addSaleLine(QStringLiteral("SF3"), QStringLiteral("1001"), "3", "100", "1");
    if (logFails)
        conn().execScript(QStringLiteral("DROP TABLE OperationLog"));
    // Taken before the void, so that entries already in the log do not count; in the failing row
    // there is no table left to count.
    const int logBefore = logFails ? 0 : count(QStringLiteral("SELECT COUNT(*) FROM OperationLog"));

    if (result < 0)
        QVERIFY_THROWS_EXCEPTION(DbError, RetailBrowse::voidHeldBill(conn(), formNo, QStringLiteral("0002")));
    else
        QCOMPARE(int(RetailBrowse::voidHeldBill(conn(), formNo, QStringLiteral("0002"))), result);
    // Holds after a normal return and after the exception alike: a transaction left open would
    // keep its locks and swallow the statements that follow.
    QVERIFY(!conn().inTransaction());

    // A table name cannot be a bound value, so it is put into the text, while the number is bound.
    const auto rows = [](const char *table, const QString &no) {
        return count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE SaleFormNo = ?").arg(QLatin1String(table)), {no});
    };
    QCOMPARE(rows("SaleForm", QStringLiteral("SF1")), deleted ? 0 : 1);
    QCOMPARE(rows("SaleFormDetail", QStringLiteral("SF1")), deleted ? 0 : 2);
    QCOMPARE(rows("SaleForm", QStringLiteral("SF2")) + rows("SaleForm", QStringLiteral("SF3")), 2);
    QCOMPARE(rows("SaleFormDetail", QStringLiteral("SF2")) + rows("SaleFormDetail", QStringLiteral("SF3")), 2);
    if (logFails)
        return;
    // A successful void leaves exactly one entry, a refused one leaves none.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM OperationLog")), logBefore + (deleted ? 1 : 0));
    if (deleted)
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM OperationLog WHERE UserID = '0002' AND Operation LIKE ?"),
                       {QStringLiteral("%SF1%")}),
                 1);
}

void TstRetailBrowseServer::voidAndCheckRace_data()
{
    QTest::addColumn<bool>("voidFirst");
    QTest::newRow("check holds the bill, void waits") << false;
    QTest::newRow("void holds the bill, check waits") << true;
}

// Two workstations: one voids a held bill while the other checks it. The
// second waits for the first; whichever wins, the bill is either checked
// with all its rows and its stock taken, or gone with nothing taken.
void TstRetailBrowseServer::voidAndCheckRace()
{
    QFETCH(bool, voidFirst);
    const QString no = QStringLiteral("SF1");
    addSale(no, todayStart(), false);
    addSaleLine(no, QStringLiteral("1001"), "3", "100", "2");
    Connection &c = conn();

    // With the transaction opened here, the first action keeps its locks after it returns, until
    // the commit below. Both voidHeldBill() and checkSale() must therefore work inside a
    // transaction of their caller without ending it.
    c.begin();
    if (voidFirst)
        QCOMPARE(int(RetailBrowse::voidHeldBill(c, no, QStringLiteral("0002"))), int(VoidResult::Voided));
    else
        QCOMPARE(RetailSale::checkSale(c, no, QStringLiteral("0002"), QStringLiteral("01")), 0);
    // Both are written by the other thread and read after join(), so they need no lock.
    QString error;
    int voidResult = -1;
    // An exception that left the thread function would end the whole program, so a DbError is
    // caught inside and its text passed out for the checks below.
    std::thread other([&] {
        try {
            // A connection of its own makes this a second database session; the locks held by c
            // would not stop work done through c itself.
            Connection cc(QStringLiteral("other"));
            if (!cc.open(m_store->db.values())) {
                error = QStringLiteral("not opened");
                return;
            }
            if (voidFirst)
                RetailSale::checkSale(cc, no, QStringLiteral("0002"), QStringLiteral("01"));
            else
                voidResult = int(RetailBrowse::voidHeldBill(cc, no, QStringLiteral("0002")));
            cc.close();
        } catch (const DbError &e) {
            error = e.text();
        }
    });
    // Commits once the other session is really waiting. Without this the first action could be
    // finished before the second began, and no race would be tested.
    waitForLockWaiters(c, 1);
    c.commit();
    other.join();

    const int header = count(QStringLiteral("SELECT COUNT(*) FROM SaleForm WHERE SaleFormNo = ?"), {no});
    const int lines = count(QStringLiteral("SELECT COUNT(*) FROM SaleFormDetail WHERE SaleFormNo = ?"), {no});
    // The check finds no bill any more, fails with a DbError, and the 10 boxes in stock stay
    // untouched.
    if (voidFirst) {
        QVERIFY2(!error.isEmpty(), "the check of a voided bill must be refused");
        QCOMPARE(header, 0);
        QCOMPARE(lines, 0);
        QCOMPARE(boxesOf(c, QStringLiteral("01"), QStringLiteral("1001"), QStringLiteral("B1")), m("10"));
    } else {
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The void sees the checker set while it waited and gives up; the checked sale took 2
        // boxes, which leaves 10 - 2 = 8.
        QCOMPARE(voidResult, int(VoidResult::Checked));
        QCOMPARE(header, 1);
        QCOMPARE(lines, 1);
        QCOMPARE(boxesOf(c, QStringLiteral("01"), QStringLiteral("1001"), QStringLiteral("B1")), m("8"));
    }
}

// Supplies main(). The .moc include after it is needed because the Q_OBJECT class is defined in a
// source file and not in a header.
QTEST_MAIN(TstRetailBrowseServer)
#include "tst_retail_browse_server.moc"
