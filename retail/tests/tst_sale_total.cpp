// Salesperson totals: what FindSale counts for a salesperson (his sale lines,
// the returns of those lines whoever handled them) and the refunds he paid out
// on other salespersons' sales, over whole days; and the totals window
// offscreen with its panels.
#include "CounterFixture.h"
#include "DataEnv.h"
#include "DbError.h"
#include "FlexGrid.h"
#include "Frm_SaleTotal.h"
#include "MessageService.h"
#include "Procedures.h"
#include "RetailFixture.h"
#include "RetailReturn.h"
#include "RetailSale.h"
#include "RetailServer.h"
#include "RetailSettle.h"
#include "SaleTotal.h"
#include "TestSupport.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QtTest>
#include <memory>

using RetailFixture::m;

namespace QTest {
// QCOMPARE uses this to print both amounts when they differ. Four decimals show a difference below
// the cent, such as 3.3345 against 3.33. Qt Test frees the returned text with delete[], hence
// qstrdup.
template <>
char *toString(const Money &v)
{
    return qstrdup(v.toString(4).toUtf8().constData());
}
}

namespace {
const QString A = QStringLiteral("0002");   // 张三
const QString B = QStringLiteral("0003");   // 李五
// A fixed day for the tests that pass their own range. The window tests use the current date
// instead, because the window's date boxes start there.
const QDate Day(2026, 12, 10);

Connection &conn()
{
    return DataEnv::instance().Conn();
}

// A bill of the fixture day (or `dayOffset` days from it) at `time`: a sale
// of 2 盒 of 1001 at 10.000 less 10 % (18.00) by salesperson `saler`, or a
// return of 1 盒 (9.00) of the last sale's line handled by `saler`.
struct Event {
    // A HeldSale is written but not confirmed. A Return names no bill itself; play() applies it to
    // the sale before it.
    enum Kind { Sale, HeldSale, Return } kind = Sale;
    QString saler;
    int dayOffset = 0;
    QTime time;
};
using Events = QList<Event>;
}
// The macro must stand at global scope, so the unnamed namespace is closed before it and opened
// again after. Without it a list of events could not be a column of a test table.
Q_DECLARE_METATYPE(Events)
namespace {

// By default a sale is at 10:00 and a return at 15:00, so a return falls after its sale unless a
// row says otherwise.
Event sale(const QString &saler, QTime t = QTime(10, 0), int dayOffset = 0)
{
    return {Event::Sale, saler, dayOffset, t};
}
Event held(const QString &saler)
{
    return {Event::HeldSale, saler, 0, QTime(11, 0)};
}
Event giveBack(const QString &handler, QTime t = QTime(15, 0), int dayOffset = 0)
{
    return {Event::Return, handler, dayOffset, t};
}

// Returns the bill's number for a later takeBack(). With `check` the bill goes through the normal
// confirm; without it, header and line are written but not confirmed, which makes a held bill.
QString sell(const QString &saler, const QDateTime &when, bool check = true)
{
    RetailSale::Header h;
    // Must agree with the line below: 2 at 10 with a rate of 90 percent gives 18.00. The rates are
    // the percentage to be paid, so the header's 100 takes nothing off.
    h.payMoney = m("18");
    h.discountRate = m("100");
    h.userId = QStringLiteral("0001");
    h.stockId = QStringLiteral("01");
    h.saleTime = when;
    h.saleType = QStringLiteral("0");
    RetailSale::Line l;
    l.mediId = QStringLiteral("1001");
    l.batchNo = QStringLiteral("B1");
    l.unitId = QStringLiteral("HE");
    l.costPrice = m("8");
    l.salePrice = m("10");
    l.quantity = m("2");
    l.discountRate = m("90");
    l.stockId = QStringLiteral("01");
    l.salerId = saler;
    if (!check) {
        // The number is made from the time of day alone, for example SFHELD110000. Two held bills
        // in one test therefore need different times, even on different days.
        h.formNo = QStringLiteral("SFHELD%1").arg(when.toString(QStringLiteral("hhmmss")));
        // Header and line are committed together, so a bill without its line is not left behind.
        Transaction t(conn());
        RetailSale::writeHeader(conn(), h);
        RetailSale::writeLine(conn(), h.formNo, l, h.userId);
        t.commit();
        return h.formNo;
    }
    const RetailSale::Result r = RetailSale::confirmSale(conn(), h, {l}, {});
    // The helper returns a text, so it cannot use QVERIFY, which returns nothing. qFatal ends the
    // whole test program, since later figures would mean nothing without the sale.
    if (r.outcome != RetailSale::Outcome::Checked)
        qFatal("sale not checked: %s", qPrintable(r.error));
    return r.formNo;
}

// A checked return of 1 盒 (9.00) of the sale's line, handled by `handler`,
// dated `when` (the confirm stamps the server's clock; the fixture's day is
// set afterwards).
void takeBack(const QString &saleNo, const QString &handler, const QDateTime &when)
{
    RetailReturn::Header h;
    h.saleFormNo = saleNo;
    h.thMoney = m("9");
    // One of the two sold, at the discounted price: 10 less 10 percent is 9.00.
    h.payMoney = m("9");
    h.userId = QStringLiteral("0001");
    h.salerThId = handler;
    h.stockId = QStringLiteral("01");
    h.saleType = QStringLiteral("0");
    RetailReturn::Line l;
    l.mediId = QStringLiteral("1001");
    l.batchNo = QStringLiteral("B1");
    l.unitId = QStringLiteral("HE");
    l.thPrice = m("9");
    l.quantity = m("1");
    l.stockId = QStringLiteral("01");
    // The line carries the handler too, not the seller. As the totals list the return under the
    // seller, they have to take him from the sale that was returned.
    l.salerId = handler;
    const RetailReturn::Result r = RetailReturn::confirmReturn(conn(), h, {l}, {});
    if (r.outcome != RetailReturn::Outcome::Checked)
        qFatal("return not checked: %s", qPrintable(r.error));
    conn().exec(QStringLiteral("UPDATE SaleTHForm SET THTime = ? WHERE SaleTHFormNo = ?"), {when, r.formNo});
}

// Runs the events in list order and remembers the last bill number, so a return needs a sale
// before it and after several sales takes back the latest.
void play(const Events &events)
{
    QString lastSale;
    for (const Event &e : events) {
        const QDateTime when(Day.addDays(e.dayOffset), e.time);
        if (e.kind == Event::Return)
            takeBack(lastSale, e.saler, when);
        else
            lastSale = sell(e.saler, when, e.kind == Event::Sale);
    }
}

// Adds exact amounts, not floating-point numbers, so the tests can compare to the cent. A result
// without rows gives zero, and a cell that holds no amount counts as zero.
Money columnSum(const RowSet &rs, const QString &column)
{
    Money sum;
    for (int i = 0; i < rs.count(); ++i)
        sum += rs.value(i, column).value<Money>();
    return sum;
}
}

// Each test row gets a freshly seeded store. The tests before the window ones call the totals
// directly; the rest read the same figures off the window.
class TstSaleTotal : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void totals_data();
    void totals();
    void linesCarryDrugAndPrices();
    void procedureTakesDateTexts();
    void storeDayAgreesEverywhere();

    void windowShowsSalespersonTotals();
    void comboWithoutDashRunsForNobody();
    void queryErrorIsShown();
    void enterMovesOnAndLayoutFollowsSize();

private:
    std::unique_ptr<TestStore> m_store;
};

void TstSaleTotal::init()
{
    m_store = std::make_unique<TestStore>();
    // The seed comes first, then the two further users that only these tests need.
    RetailFixture::seed(conn());
    conn().exec(QStringLiteral("INSERT INTO Users (UserID, UserName, Enable, Password) VALUES ('0003', '李五', 1, 'x')"));
    // The code is in lower case on purpose: a row of totals_data() asks for it as AB01.
    conn().exec(QStringLiteral("INSERT INTO Users (UserID, UserName, Enable, Password) VALUES ('ab01', '王六', 1, 'x')"));
    RetailFixture::signIn();
}

void TstSaleTotal::cleanup()
{
    m_store.reset();
}

// `rows` counts the lines listed for `saler`, where a return of one of his lines is a line of its
// own. `refunds` is what he paid out on others' sales, which adds no line.
void TstSaleTotal::totals_data()
{
    QTest::addColumn<Events>("events");
    QTest::addColumn<QString>("saler");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("sales");
    QTest::addColumn<QString>("ownReturns");
    QTest::addColumn<QString>("refunds");

    // Two sales of 18.00 make 36; the sale by the other salesperson stays out.
    QTest::newRow("sales only") << Events{sale(A), sale(A, QTime(12, 0)), sale(B)} << A << 2 << "36" << "0" << "0";
    QTest::newRow("own returns") << Events{sale(A), giveBack(A)} << A << 2 << "18" << "9" << "0";
    // This row and the next play the same events and ask for each side. The handler has no lines
    // but a refund of 9; the seller has the sale and its return, 18 and 9, and no refund.
    QTest::newRow("refund of another's sale: the handler") << Events{sale(B), giveBack(A)} << A << 0 << "0" << "0" << "9";
    QTest::newRow("refund of another's sale: the seller") << Events{sale(B), giveBack(A)} << B << 2 << "18" << "9" << "0";
    QTest::newRow("own sale returned by another: the seller") << Events{sale(A), giveBack(B)} << A << 2 << "18" << "9" << "0";
    // The handler paid the money out: it is his refund for another's sale.
    QTest::newRow("own sale returned by another: the handler") << Events{sale(A), giveBack(B)} << B << 0 << "0" << "0" << "9";
    QTest::newRow("no rows") << Events{} << A << 0 << "0" << "0" << "0";
    // The to-date counts as a whole day, so 23:30 is inside. In the next row the refund is dated
    // half an hour past midnight and falls out, although its sale was on the day.
    QTest::newRow("refund late on the to-date") << Events{sale(B), giveBack(A, QTime(23, 30))} << A << 0 << "0" << "0" << "9";
    QTest::newRow("refund the day after") << Events{sale(B), giveBack(A, QTime(0, 30), 1)} << A << 0 << "0" << "0" << "0";
    // The first and the last second of the day are both inside. The sales one second before and at
    // the following midnight are outside, which leaves 2 of the 4 and 2 x 18 = 36.
    QTest::newRow("sales at both ends of the range") << Events{sale(A, QTime(0, 0)), sale(A, QTime(23, 59, 59)),
                                                               sale(A, QTime(23, 59, 59), -1), sale(A, QTime(0, 0), 1)}
                                                     << A << 2 << "36" << "0" << "0";
    // A bill that was written but not confirmed gives neither a line nor an amount.
    QTest::newRow("held sale not counted") << Events{held(A)} << A << 0 << "0" << "0" << "0";
    // The return window keeps the clerk code as the user's, the totals window asks in upper case.
    QTest::newRow("clerk code in lower case") << Events{sale(B), giveBack(QStringLiteral("ab01"))} << "AB01" << 0 << "0"
                                              << "0" << "9";
    // Taken as a value, this code matches no salesperson. Pasted into the query text, its quote
    // would end the string and the condition after it would let other rows in.
    QTest::newRow("quote in the code") << Events{sale(A), giveBack(B)} << "0002' OR ''='" << 0 << "0" << "0" << "0";
}

void TstSaleTotal::totals()
{
    QFETCH(Events, events);
    QFETCH(QString, saler);
    QFETCH(int, rows);
    QFETCH(QString, sales);
    QFETCH(QString, ownReturns);
    QFETCH(QString, refunds);
    play(events);

    // The same date for both ends means that one whole day.
    const RowSet rs = SaleTotal::findSale(conn(), saler, Day, Day);
    // The columns are there even when there are no rows, which the grid needs for its headings.
    QCOMPARE(rs.columns().size(), 14);
    QCOMPARE(rs.count(), rows);
    QCOMPARE(columnSum(rs, QStringLiteral("销售金额")), *Money::parse(sales));
    QCOMPARE(columnSum(rs, QStringLiteral("退货金额")), *Money::parse(ownReturns));
    // The amount due is sales less returns of his own lines, for example 18 - 9 = 9. Refunds on
    // others' sales are not part of it and come from a separate call.
    QCOMPARE(columnSum(rs, QStringLiteral("应收金额")), *Money::parse(sales) - *Money::parse(ownReturns));
    QCOMPARE(SaleTotal::refundsForOthers(conn(), saler, Day, Day), *Money::parse(refunds));
}

// A sale line and the return of part of it, column by column.
void TstSaleTotal::linesCarryDrugAndPrices()
{
    // The other salesperson handles the return, so the loop below also proves that the second row
    // names the seller and not the handler.
    play({sale(A), giveBack(B)});
    const RowSet rs = SaleTotal::findSale(conn(), A, Day, Day);
    QCOMPARE(rs.count(), 2);
    const QStringList text{QStringLiteral("销售员编号"), QStringLiteral("销售员名称"), QStringLiteral("药品编号"),
                           QStringLiteral("药品名称"), QStringLiteral("药品批号"), QStringLiteral("药品单位")};
    const QStringList want{A, QStringLiteral("张三"), QStringLiteral("1001"), QStringLiteral("药品1001"), QStringLiteral("B1"),
                           QStringLiteral("盒")};
    // The sale comes first and its return second. Both rows carry the same salesperson, drug,
    // batch and unit.
    for (int r = 0; r < 2; ++r)
        for (int i = 0; i < text.size(); ++i)
            QCOMPARE(rs.text(r, text[i]), want[i]);
    // A cell that is empty and one that holds zero both read as Money() here, so the comparisons
    // with Money() accept either.
    auto money = [&](int r, const char *col) { return rs.value(r, QString::fromUtf8(col)).value<Money>(); };
    // The sale: list price of the unit, quantity, net price, amount after discount.
    QCOMPARE(money(0, "规定售价"), m("12"));
    QCOMPARE(money(0, "销售数量"), m("2"));
    // The line was sold at 10 with a rate of 90, so the net price is 9 and the amount 2 x 9 = 18.
    // The list price of 12 above is independent of what was charged.
    QCOMPARE(money(0, "销售价格"), m("9"));
    QCOMPARE(money(0, "销售金额"), m("18"));
    QCOMPARE(money(0, "退货数量"), Money());
    QCOMPARE(money(0, "应收金额"), m("18"));
    // The return: under the seller, whoever handled it.
    QCOMPARE(money(1, "规定售价"), m("12"));
    QCOMPARE(money(1, "销售金额"), Money());
    QCOMPARE(money(1, "退货数量"), m("1"));
    QCOMPARE(money(1, "退货价格"), m("9"));
    QCOMPARE(money(1, "退货金额"), m("9"));
    // A return counts against the seller: nothing sold less 9 returned gives -9. Summed over both
    // rows, 18 - 9 leaves 9 due.
    QCOMPARE(money(1, "应收金额"), m("-9"));
}

void TstSaleTotal::procedureTakesDateTexts()
{
    // The second sale is two days later, on the to-date at 9:00. Both rows come back only if a
    // date given as text also covers its whole day.
    play({sale(A), sale(A, QTime(9, 0), 2)});
    QVERIFY(Procedures::has(QStringLiteral("FindSale")));
    ProcResult r = Procedures::call(conn(), QStringLiteral("FindSale"),
                                    {A, QStringLiteral("2026-12-10"), QStringLiteral("2026-12-12")});
    QVERIFY(r.hasRows);
    QCOMPARE(r.rows.count(), 2);
    // A text that is no date raises an error, rather than returning an empty result that would
    // look like a day without sales.
    QVERIFY_THROWS_EXCEPTION(DbError, Procedures::call(conn(), QStringLiteral("FindSale"),
                                                       {A, QStringLiteral("x"), QStringLiteral("2026-12-12")}));
}

namespace {
// Prices and quantities are passed as text and turned into exact amounts, so values like 1.17 do
// not pick up a binary rounding error.
RetailSale::Line saleLine(const QString &medi, const QString &unit, const char *price, const char *qty, const char *disc,
                          const QString &saler, const char *gift = "0")
{
    RetailSale::Line l;
    l.mediId = medi;
    l.batchNo = QStringLiteral("B1");
    l.unitId = unit;
    l.costPrice = m("1");
    l.salePrice = m(price);
    l.quantity = m(qty);
    l.discountRate = m(disc);
    l.giftQuantity = m(gift);
    l.stockId = QStringLiteral("01");
    l.salerId = saler;
    return l;
}

QString sellLines(const QString &type, const QDateTime &when, const QVector<RetailSale::Line> &lines)
{
    RetailSale::Header h;
    h.discountRate = m("100");
    h.userId = QStringLiteral("0001");
    h.stockId = QStringLiteral("01");
    h.saleTime = when;
    h.saleType = type;
    // The amount to pay is added up line by line with the server's own line calculation. 1.17 x 3
    // at 95 percent is 3.3345 and counts as 3.33, so the header matches the cents of the lines.
    for (const RetailSale::Line &l : lines)
        h.payMoney += RetailServer::lineAmount(l.salePrice, l.quantity, l.discountRate);
    const RetailSale::Result r = RetailSale::confirmSale(conn(), h, lines, {});
    if (r.outcome != RetailSale::Outcome::Checked)
        qFatal("sale not checked: %s", qPrintable(r.error));
    return r.formNo;
}

// The bill's handler is taken from the first line, so the list must not be empty. The other lines
// may name someone else.
void returnLines(const QString &saleNo, const QString &type, const QDateTime &when, const QVector<RetailReturn::Line> &lines)
{
    RetailReturn::Header h;
    h.saleFormNo = saleNo;
    h.userId = QStringLiteral("0001");
    h.salerThId = lines.first().salerId;
    h.stockId = QStringLiteral("01");
    h.saleType = type;
    // Each line is rounded to the cent before it is added, for example 0.098 x 5 = 0.49. Rounding
    // only the total could differ from the sum of the stored lines.
    for (const RetailReturn::Line &l : lines)
        h.thMoney += (l.thPrice * l.quantity).rounded(2);
    h.payMoney = h.thMoney;
    const RetailReturn::Result r = RetailReturn::confirmReturn(conn(), h, lines, {});
    if (r.outcome != RetailReturn::Outcome::Checked)
        qFatal("return not checked: %s", qPrintable(r.error));
    conn().exec(QStringLiteral("UPDATE SaleTHForm SET THTime = ? WHERE SaleTHFormNo = ?"), {when, r.formNo});
}

RetailReturn::Line returnLine(const QString &medi, const QString &unit, const char *price, const char *qty,
                              const QString &saler)
{
    RetailReturn::Line l;
    l.mediId = medi;
    l.batchNo = QStringLiteral("B1");
    l.unitId = unit;
    l.thPrice = m(price);
    l.quantity = m(qty);
    l.stockId = QStringLiteral("01");
    l.salerId = saler;
    return l;
}

// Looks a figure up by its label, ignoring blanks around it, and takes the first match. An absent
// label gives -999999, which equals none of the expected sums, so it cannot pass for a zero.
Money itemOf(const RowSet &rs, const QString &nameCol, const QString &moneyCol, const QString &name)
{
    for (int i = 0; i < rs.count(); ++i)
        if (rs.text(i, nameCol).trimmed() == name)
            return rs.value(i, moneyCol).value<Money>();
    return Money::fromInt(-999999);
}
}

// One day of sales of two types by two salespersons, with discounts, a gift,
// a bundle, lines in other units and partial returns: the totals of every
// salesperson, the day's items and room summary, the retail lines and the
// stored bills agree to the cent.
void TstSaleTotal::storeDayAgreesEverywhere()
{
    // 10 x 2 at 90 percent is 18.00, and the extra gift unit adds no money. 1.17 x 3 at 95 percent
    // is 3.3345, counted as 3.33.
    const QString s1 = sellLines(QStringLiteral("0"), QDateTime(Day, QTime(9, 0)),
                                 {saleLine(QStringLiteral("1001"), QStringLiteral("HE"), "10", "2", "90", A, "1"),
                                  saleLine(QStringLiteral("1002"), QStringLiteral("PI"), "1.17", "3", "95", B)});
    // 25.00 without discount, and 1.33 at 88 percent is 1.1704, counted as 1.17. The drug 1002 is
    // sold in BA here and in PI on the first bill.
    const QString s2 = sellLines(QStringLiteral("4"), QDateTime(Day, QTime(10, 0)),
                                 {saleLine(QStringLiteral("2001"), QStringLiteral("HE"), "25", "1", "100", A),
                                  saleLine(QStringLiteral("1002"), QStringLiteral("BA"), "1.33", "1", "88", B)});
    // A held bill in the middle of the day: all the sources compared below must leave its 18.00
    // out.
    sell(A, QDateTime(Day, QTime(11, 0)), false);
    // The handlers are crossed, each taking back the other's line. This must not change the sums
    // over all salespersons. The prices are the net ones: 3.33 / 3 = 1.11, and two of them make
    // 2.22.
    returnLines(s1, QStringLiteral("0"), QDateTime(Day, QTime(14, 0)),
                {returnLine(QStringLiteral("1001"), QStringLiteral("HE"), "9", "1", B),
                 returnLine(QStringLiteral("1002"), QStringLiteral("PI"), "1.11", "2", A)});
    // Sold as one BA and partly returned as 5 PI, so the unit of the return differs from that of
    // the sale: 5 x 0.098 = 0.49.
    returnLines(s2, QStringLiteral("4"), QDateTime(Day, QTime(15, 0)),
                {returnLine(QStringLiteral("1002"), QStringLiteral("PI"), "0.098", "5", A)});
    // 18.00 + 3.33 + 25.00 + 1.17 - 9.00 - 2.22 - 0.49
    const Money sales = m("47.5"), returns = m("11.71");

    Money found, foundReturns;
    // The cashier and the empty code are asked for as well. A line filed under either of them, and
    // not under its salesperson, would still be found and counted here.
    for (const QString &saler : {QStringLiteral("0001"), A, B, QString()}) {
        const RowSet rs = SaleTotal::findSale(conn(), saler, Day, Day);
        found += columnSum(rs, QStringLiteral("销售金额"));
        foundReturns += columnSum(rs, QStringLiteral("退货金额"));
    }
    QCOMPARE(found, sales);
    QCOMPARE(foundReturns, returns);

    const QDateTime from(Day, QTime(0, 0)), to(Day, QTime(23, 59, 59));
    // All bills of the day were made by user 0001, so that user's settlement and the settlement of
    // the whole day must give the same sums.
    for (RetailSettle::Kind kind : {RetailSettle::Kind::User, RetailSettle::Kind::Day}) {
        const RowSet items = RetailSettle::liveItems(conn(), kind, QStringLiteral("0001"), from, to);
        QCOMPARE(itemOf(items, QStringLiteral("Xmname"), QStringLiteral("je"), QStringLiteral("退货金额")), returns);
        QCOMPARE(itemOf(items, QStringLiteral("Xmname"), QStringLiteral("je"), QStringLiteral("合计金额")), sales - returns);
        const RowSet rooms = RetailSettle::byStock(conn(), kind, QStringLiteral("0001"), from, to);
        QCOMPARE(itemOf(rooms, QStringLiteral("项目名称"), QStringLiteral("金额"), QStringLiteral("合计金额")), sales - returns);
    }
    // The view's amounts already have the returns taken off. The lower bound is exclusive, which
    // makes no difference here as the first bill is at 9:00.
    QCOMPARE(Money::fromStored(conn().scalar(QStringLiteral("SELECT SUM(\"金额\") FROM VBrowSaleJs WHERE \"销售时间\" > ? "
                                                            "AND \"销售时间\" <= ?"),
                                             {from, to})),
             sales - returns);
    // The condition keeps the held bill out; with its 18.00 the sum would be 65.50 and not 47.50.
    QCOMPARE(Money::fromStored(conn().scalar(QStringLiteral("SELECT SUM(TotalMoney) FROM SaleForm WHERE CheckerID <> ''"))),
             sales);
    QCOMPARE(Money::fromStored(conn().scalar(QStringLiteral("SELECT SUM(THMoney) FROM SaleTHForm WHERE CheckerID <> ''"))),
             returns);
}

namespace {
// The window state is reset before resizing, since a maximised window would not keep the size. The
// fixed size gives the layout test a known start.
std::unique_ptr<Frm_SaleTotal> openWindow()
{
    auto w = std::make_unique<Frm_SaleTotal>();
    w->setWindowState(Qt::WindowNoState);
    w->resize(1000, 600);
    w->show();
    return w;
}

void chooseRange(Frm_SaleTotal &w, const QDate &from, const QDate &to)
{
    w.DTPicker1->setDate(from);
    w.DTPicker2->setDate(to);
}
}

// Sold 2 at 10.000 less 10 % (18.00) by the salesperson, 1 returned (9.00),
// and a refund of another salesperson's sale handled by him.
void TstSaleTotal::windowShowsSalespersonTotals()
{
    const QDateTime now = QDateTime::currentDateTime();
    // The bills are dated in the first seconds of today, so they fall in the range the window
    // opens with and are not in the future at whatever hour the test runs.
    const QString saleNo = sell(A, QDateTime(now.date(), QTime(0, 0, 1)));
    takeBack(saleNo, A, QDateTime(now.date(), QTime(0, 0, 2)));
    const QString otherNo = sell(B, QDateTime(now.date(), QTime(0, 0, 3)));
    takeBack(otherNo, A, QDateTime(now.date(), QTime(0, 0, 4)));

    Msg::Script script;
    auto w = openWindow();
    QCOMPARE(w->DTPicker1->date(), QDate::currentDate());
    QCOMPARE(w->DTPicker2->date(), QDate::currentDate());
    // The 14 columns of the result and a leading one for the row number. Before the first run
    // there are the heading and one empty row.
    QCOMPARE(w->MSHFlexGrid1->cols(), 15);
    QCOMPARE(w->MSHFlexGrid1->rows(), 2);
    QCOMPARE(w->MSHFlexGrid1->textMatrix(0, 10), QStringLiteral("销售金额"));
    QCOMPARE(w->MSHFlexGrid1->textMatrix(0, 13), QStringLiteral("退货金额"));
    QCOMPARE(w->Panels[0]->text(), QStringLiteral("销售金额:"));
    const QStringList salers{QStringLiteral("0001-系统管理员"), QStringLiteral("0002-张三"), QStringLiteral("0003-李五")};
    for (const QString &s : salers.mid(1))
        QVERIFY2(w->Combo1->findText(s) >= 0, qPrintable(s));

    // The whole list entry is chosen, code and name with a dash between;
    // comboWithoutDashRunsForNobody() covers a text without the dash.
    w->Combo1->setCurrentIndex(w->Combo1->findText(QStringLiteral("0002-张三")));
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    QVERIFY(script.shown().isEmpty());
    QCOMPARE(w->Panels[0]->text(), QStringLiteral(" 销售金额:18.00"));
    QCOMPARE(w->Panels[1]->text(), QStringLiteral(" 本人退货金额:9.00"));
    QCOMPARE(w->Panels[2]->text(), QStringLiteral("他人退款金额-9.00"));
    // Sales less own returns less refunds for others: 18 - 9 - 9 = 0.00.
    QCOMPARE(w->Panels[3]->text(), QStringLiteral(" 应结金额:0.00"));
    QVERIFY(w->Panels[4]->text().startsWith(QStringLiteral(" 结账时间从:")));
    QVERIFY(w->Panels[5]->text().startsWith(QStringLiteral(" 至")));
    // The heading, his sale and its return. The refund on the other salesperson's sale shows in
    // the panel but adds no row.
    QCOMPARE(w->MSHFlexGrid1->rows(), 3);
    QCOMPARE(w->MSHFlexGrid1->textMatrix(1, 0), QStringLiteral("1"));
    QCOMPARE(w->MSHFlexGrid1->textMatrix(2, 0), QStringLiteral("2"));
    QCOMPARE(w->MSHFlexGrid1->textMatrix(1, 1), A);
    // Prices are shown with three decimals, amounts with two.
    QCOMPARE(w->MSHFlexGrid1->textMatrix(1, 9), QStringLiteral("9.000"));
    QCOMPARE(w->MSHFlexGrid1->textMatrix(1, 10), QStringLiteral("18.00"));
    QCOMPARE(w->MSHFlexGrid1->textMatrix(2, 13), QStringLiteral("9.00"));

    // Another range runs afresh: nothing the day before.
    chooseRange(*w, QDate::currentDate().addDays(-1), QDate::currentDate().addDays(-1));
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    QCOMPARE(w->Panels[0]->text(), QStringLiteral(" 销售金额:0.00"));
    QCOMPARE(w->Panels[2]->text(), QStringLiteral("他人退款金额-0.00"));
    QCOMPARE(w->Panels[3]->text(), QStringLiteral(" 应结金额:0.00"));
    // The grid shrinks back to the heading and one empty row, so the lines of the run before are
    // gone.
    QCOMPARE(w->MSHFlexGrid1->rows(), 2);
    QVERIFY(w->MSHFlexGrid1->textMatrix(1, 1).isEmpty());
}

// The code is what stands before the dash. A typed "0002" without one selects nobody, although
// that salesperson exists and has a sale today.
void TstSaleTotal::comboWithoutDashRunsForNobody()
{
    // Gives the salesperson a sale of 18.00, so the zeros below show that no code was taken from
    // the text and not merely that the day was empty.
    sell(A, QDateTime(QDate::currentDate(), QTime(0, 0, 1)));
    Msg::Script script;
    auto w = openWindow();
    w->Combo1->setEditText(QStringLiteral("0002"));
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    QVERIFY(script.shown().isEmpty());
    QCOMPARE(w->Panels[0]->text(), QStringLiteral(" 销售金额:0.00"));
    QCOMPARE(w->Panels[1]->text(), QStringLiteral(" 本人退货金额:0.00"));
    QCOMPARE(w->Panels[3]->text(), QStringLiteral(" 应结金额:0.00"));
    QCOMPARE(w->MSHFlexGrid1->rows(), 2);
}

// A failed run shows the error and leaves no figures of an earlier run, which
// would read as the newly chosen salesperson's.
void TstSaleTotal::queryErrorIsShown()
{
    sell(A, QDateTime(QDate::currentDate(), QTime(0, 0, 1)));
    Msg::Script script;
    auto w = openWindow();
    w->Combo1->setCurrentIndex(w->Combo1->findText(QStringLiteral("0002-张三")));
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    // The first run has to show figures; otherwise the empty panels and grid after the failure
    // would prove nothing.
    QCOMPARE(w->Panels[0]->text(), QStringLiteral(" 销售金额:18.00"));
    QCOMPARE(w->MSHFlexGrid1->textMatrix(1, 1), A);

    w->Combo1->setCurrentIndex(w->Combo1->findText(QStringLiteral("0003-李五")));
    // Renamed only now, after the window has opened and run once, so that the next query fails on
    // its own.
    conn().execScript(QStringLiteral("ALTER TABLE SaleTHFormDetail RENAME TO SaleTHFormDetailGone;"));
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    QCOMPARE(script.shown().size(), 1);
    QCOMPARE(script.shown()[0].title, QStringLiteral("错误"));
    QVERIFY(!script.shown()[0].text.isEmpty());
    // The error must not leave a transaction open behind the message.
    QVERIFY(!Msg::transactionOpen());
    // The texts the window opens with. They are worded differently from those after a run, so a
    // panel that was merely set to zero would not match.
    const QStringList start{QStringLiteral("销售金额:"), QStringLiteral("本人退货金额："), QStringLiteral("他人退款金额："),
                            QStringLiteral("应收金额"),  QStringLiteral("结账时间从"),     QStringLiteral("至：")};
    for (int i = 0; i < start.size(); ++i)
        QCOMPARE(w->Panels[i]->text(), start[i]);
    QCOMPARE(w->MSHFlexGrid1->rows(), 2);
    // Each cell of the remaining row is checked, the row number included. The heading must survive
    // the clearing.
    for (int c = 0; c < w->MSHFlexGrid1->cols(); ++c)
        QVERIFY2(w->MSHFlexGrid1->textMatrix(1, c).isEmpty(), qPrintable(QString::number(c)));
    QCOMPARE(w->MSHFlexGrid1->textMatrix(0, 10), QStringLiteral("销售金额"));
}

void TstSaleTotal::enterMovesOnAndLayoutFollowsSize()
{
    auto w = openWindow();
    // The focus can be compared only while the window is active.
    QApplication::setActiveWindow(w.get());
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    w->DTPicker1->setFocus();
    // The main Return key is tried on the first date and the keypad's Enter on the second, since
    // Qt reports them as different keys. Both have to move the focus on.
    QTest::keyClick(w->DTPicker1, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), w->DTPicker2);
    QTest::keyClick(w->DTPicker2, Qt::Key_Enter);
    QCOMPARE(QApplication::focusWidget(), w->Command1);

    w->resize(900, 500);
    // Lets pending resize and layout events run, so the sizes read below are the new ones.
    QCoreApplication::processEvents();
    QCOMPARE(w->MSHFlexGrid1->width(), 900);
    // QRect::bottom() is the last row inside the rectangle, top + height - 1. Adding 1 gives the
    // first row below it, so the grid ends exactly where the status bar begins.
    QCOMPARE(w->MSHFlexGrid1->geometry().bottom() + 1, w->StatusBar1->geometry().top());
    QCOMPARE(w->StatusBar1->geometry().bottom() + 1, 500);
    // A panel takes a fifth of the window's width, here 180.
    QCOMPARE(w->Panels[0]->width(), 900 / 5);
}

// As the test class is declared in this source file, its generated moc code is included after it.
QTEST_MAIN(TstSaleTotal)
#include "tst_sale_total.moc"
