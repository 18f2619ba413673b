// The stock-against-sales reports: the sales kinds' range and unit level,
// and the planning kinds' prompt before they print (cancel or 0: every row;
// N: the rows lasting N days or more, and those without any quantity out).
#include "Connections.h"
#include "Globals.h"
#include "LossStockSaleFixture.h"
#include "RetailSale.h"
#include "SaleBill.h"
#include "MessageService.h"
#include "StockSaleKindsPrint.h"
#include "TestSupport.h"
#include "WindowRegistry.h"
#include "modReport.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QRegularExpression>
#include <QtTest>
#include <memory>

using LossStockSaleFixture::m;

namespace {
// Fetches the connection from DataEnv at each call rather than keeping a copy, so it follows
// whatever the environment holds. initTestCase() creates the TestStore before the first call, and
// tests must keep that order.
Connection &conn()
{
    return DataEnv::instance().Conn();
}

// A quantity out of room 1 as the stock ledger books it, in 盒.
void bookOut(int billKind, const QString &mediId, const char *boxes, const QDateTime &at)
{
    // Writes the ledger row alone and leaves the Stock table as it was, so a case sets stock and
    // quantity out independently. Boxes become smallest units and the sign is turned, since goods
    // going out are negative: "20" is 20 x 120 = 2400 片, booked as -2400 in the stored form of
    // Money.
    conn().exec(QStringLiteral("INSERT INTO StockBooking (BookTime, BillKind, FormNo, StockID, MediID, BatchNo, MinQuan) "
                               "VALUES (?, ?, 'X1', '1', ?, 'B1', ?)"),
                {at, billKind, mediId, (-(m(boxes) * int64_t(120))).toStored()});
}

// The stock and the quantities out of the plan kinds' cases below, over the
// 30 days that end on `day`; the first of them is returned.
QDate seedPlan(const QDate &day)
{
    // Both ends count, so 29 days back gives a range of 30 days. The expected days in the plan
    // tests are worked out with that 30; moving this date changes them all.
    const QDate first = day.addDays(-29);
    const struct {
        const char *id;
        const char *stock;
    } stock[] = {{"A", "10"}, {"B", "60"}, {"C", "5"}, {"D", "10"}};
    // All the stock lies in room 1 under batch B1, the same room and batch that bookOut() writes,
    // so stock and bookings meet on one drug and room.
    for (const auto &s : stock)
        StoreFixture::addStock(conn(), QStringLiteral("1"), QString::fromLatin1(s.id), QStringLiteral("B1"), m(s.stock));
    // A sits on the very first second of the range and must be counted: 10 盒 in stock x 30 days /
    // 20 out = 15 days.
    bookOut(10, QStringLiteral("A"), "20", QDateTime(first, QTime(0, 0, 0)));
    bookOut(10, QStringLiteral("B"), "30", QDateTime(day, QTime(9, 0, 0)));
    // Kind 4 is the passing to another room. Report 491 counts it, giving 30 + 60 = 90 out and 60
    // x 30 / 90 = 20 days; report 494 leaves it out, giving 60 x 30 / 30 = 60 days. B is the drug
    // that tells the two reports apart.
    bookOut(4, QStringLiteral("B"), "60", QDateTime(day, QTime(10, 0, 0)));
    // One second before the range opens, so C must show nothing out. Its 50 盒 would otherwise give
    // it a number of days and drop it from the filtered lists.
    bookOut(10, QStringLiteral("C"), "50", QDateTime(first.addDays(-1), QTime(23, 59, 59)));
    // The last second of the range still counts, and so does booking kind 12, in both reports: 10
    // x 30 / 10 = 30 days, exactly the limit that the cases answering 30 use.
    bookOut(12, QStringLiteral("D"), "10", QDateTime(day, QTime(23, 59, 59)));
    return first;
}

// Puts a cell into a form that can be compared with a literal: Money gets two decimals, anything
// else its plain text. The number of days is therefore expected as "15", and an empty cell as "".
// Raw figures must go through withMoney() first, or they come out as their stored numbers.
QString text(const RowSet &rs, int r, const QString &column)
{
    const QVariant v = rs.value(r, column);
    return v.metaType() == QMetaType::fromType<Money>() ? v.value<Money>().toString(2) : v.toString();
}
}

// Checks the stock-against-sales reports end to end on a test store. A test seeds stock, bookings
// and bills, calls GetReportINfoKC with 2 to get the rows a window would show and, where printing
// matters, again with 3 to print. init() hooks the report output, so printed rows and reports land
// in m_printed and m_reports instead of being looked for on paper. The store and its drugs last
// for the whole run, while bills, stock and globals are reset before each data row; whatever else
// a test changes stays for the tests after it.
class TestRptStockSale : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void planPrintsAfterThePrompt_data();
    void planPrintsAfterThePrompt();
    void planDaysAskedInTheProgramsInputBox_data();
    void planDaysAskedInTheProgramsInputBox();
    void salesKindsRangeAndUnit_data();
    void salesKindsRangeAndUnit();
    void slowSellersAreStockWithoutSales();
    void salesOfTheBillRoadsInTheReportUnit_data();
    void salesOfTheBillRoadsInTheReportUnit();
    void stockInTheReportUnit_data();
    void stockInTheReportUnit();
    void rangeEndsWithItsLastSecond_data();
    void rangeEndsWithItsLastSecond();

private:
    // Gives the text of the last report printed in the current data row, by writing it to a PDF
    // and reading that back.
    QString printed(const QString &name);

    // Shared by all tests and released in cleanupTestCase(); its env also supplies the folder for
    // the PDFs and the error log.
    std::unique_ptr<TestStore> m_store;
    // Filled by the output hook in step with m_reports, one entry for each report output, so its
    // size tells how often a test printed.
    QList<RowSet> m_printed;
    QList<Rpt::Report> m_reports;
    // The server's current day, read again in init(). Seeds and ranges are built from it, apart
    // from the last test, which uses a fixed day.
    QDate m_day;
    decltype(StockSaleKindsPrint::askDays) m_askDays;   // the program's own, before any test replaces it
};

void TestRptStockSale::initTestCase()
{
    // Has to come first: the seeding below already goes through conn().
    m_store = std::make_unique<TestStore>();
    LossStockSaleFixture::seed(conn());
    // The four drugs stay for the whole run, because init() does not clear the drug table. Tests
    // may use them without adding them, and must not add them again.
    for (const char *id : {"A", "B", "C", "D"})
        LossStockSaleFixture::addDrug(conn(), QString::fromLatin1(id), QStringLiteral("药品") + QString::fromLatin1(id));
    StockSaleKindsPrint::registerHooks();
    // Has to be copied here, after the hooks are registered and before a test puts its own
    // function in place; planDaysAskedInTheProgramsInputBox() puts this copy back.
    m_askDays = StockSaleKindsPrint::askDays;
}

void TestRptStockSale::cleanupTestCase()
{
    // Drops the last function a test installed before the object goes, so that the static hook
    // does not outlive what it refers to.
    StockSaleKindsPrint::askDays = nullptr;
    m_store.reset();
}

void TestRptStockSale::init()
{
    // Runs before each data row, not just once for each test. Detail tables are cleared before
    // their headers, so no detail line is left without its bill. Only these six tables are
    // emptied: drugs, users, clients and unit rules keep what earlier tests did to them.
    for (const char *table : {"StockBooking", "Stock", "SaleFormDetail", "SaleForm", "BSFormDetail", "BSForm"})
        conn().exec(QStringLiteral("DELETE FROM ") + QString::fromLatin1(table));
    // Level 2 is the base unit. Several tests store another level and do not put it back, so the
    // plan tests, which never set one, rely on this line.
    conn().exec(QStringLiteral("UPDATE SysInfo SET ReportUnitLevel = 2"));
    // Taken from the server and not from the local clock, so that the seeded days agree with bills
    // the store stamps itself.
    m_day = QDate::fromString(GetServerTime(0), QStringLiteral("yyyy-MM-dd"));
    // These globals belong to the whole process. They are set afresh so that the outcome of a row
    // does not depend on the rows before it; the shop name is looked for in the print-out of the
    // sales kinds.
    gVersion.Edition = 2;
    gSysPara = SysParaInfo();
    gSysPara.ShopName = QStringLiteral("康宁药房");
    gShopId = QStringLiteral("1000");
    m_printed.clear();
    m_reports.clear();
    // Keeps the rows as well as the report: rows are compared cell by cell, the report is turned
    // into text by printed(). The hook captures this object, which is why cleanup() takes it away
    // after each row.
    modReport::onOutput = [this](int, const Rpt::Report &r, const RowSet &rows) {
        m_printed << rows;
        m_reports << r;
    };
}

void TestRptStockSale::cleanup()
{
    modReport::onOutput = nullptr;
}

QString TestRptStockSale::printed(const QString &name)
{
    // Returning a readable marker instead of failing here lets the caller's own check fail, with
    // this text shown as its message.
    if (m_reports.isEmpty())
        return QStringLiteral("<nothing printed>");
    return LossStockSaleFixture::pdfText(m_reports.last(), QDir(m_store->env.home()).filePath(name + QStringLiteral(".pdf")));
}

// Over 30 days: A 10 盒 in stock, 20 out (15 days); B 60 in stock, 30 sold
// and 60 passed to another room (60 days for the store, 20 for the room);
// C 5 and nothing out in the range; D 10 and 10 out (30 days).
void TestRptStockSale::planPrintsAfterThePrompt_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("answer");   // -1: cancelled
    QTest::addColumn<QStringList>("drugs");
    const QStringList all{"A", "B", "C", "D"};
    QTest::newRow("491 cancelled") << 491 << -1 << all;
    QTest::newRow("491 0") << 491 << 0 << all;
    // A lasts 15 days and B, with the passing to another room counted, 20, so both fall below 30.
    // D lasts exactly 30 and stays, which pins the limit as inclusive; C has no quantity out and
    // stays under any limit.
    QTest::newRow("491 30") << 491 << 30 << QStringList{"C", "D"};
    QTest::newRow("494 cancelled") << 494 << -1 << all;
    // The same answer keeps B here, because only the 30 盒 sold count for the store and its stock
    // lasts 60 days.
    QTest::newRow("494 30") << 494 << 30 << QStringList{"B", "C", "D"};
    // One day above B's 60, so everything with a number of days goes and C alone is left.
    QTest::newRow("494 61") << 494 << 61 << QStringList{"C"};
}

void TestRptStockSale::planPrintsAfterThePrompt()
{
    QFETCH(int, kind);
    QFETCH(int, answer);
    QFETCH(QStringList, drugs);
    const QDate first = seedPlan(m_day);

    QStringList asked;
    // Stands in for the input box and records what it was asked. It refers to locals of this
    // method, so it is good only until the method returns: a test that prints 491 or 494 must set
    // askDays itself before doing so.
    StockSaleKindsPrint::askDays = [&](const QString &title, const QString &prompt) -> std::optional<int> {
        asked << title << prompt;
        // Cancelling is an empty optional and 0 is a real answer. They travel separately, though
        // both have to print every row.
        return answer < 0 ? std::nullopt : std::optional<int>(answer);
    };
    // Has to live across both calls to catch any message. No answer is queued, since askDays is
    // replaced and nothing should be shown.
    Msg::Script script;
    QStringList merge;
    QString caption = QStringLiteral("报表");
    bool byDate = true;
    RowSet rs;
    QString start = first.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
    QString end = m_day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59");
    // The window's rows: every drug, whatever is answered later.
    QVERIFY(GetReportINfoKC(2, kind, merge, caption, byDate, rs, start, end, false, QString()));
    QCOMPARE(rs.count(), 4);
    // Hands the print call just the first row. The expected lists can come out right only if
    // printing reads the data again for the range and then applies the days.
    RowSet shown(rs.columns(), {rs.row(0)});   // a filtered window does not narrow the print-out
    QVERIFY(GetReportINfoKC(3, kind, merge, caption, byDate, shown, start, end, false, QString()));
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join(QLatin1Char('\n'))));
    // Comparing the whole list proves two things at once: the wording fits the kind, and the
    // question was put exactly once. A second prompt would add two more entries.
    QCOMPARE(asked, (QStringList{QStringLiteral("选择打印记录"),
                                 kind == 491 ? QStringLiteral("请指定库存药品可调拨的最小天数，全部打印请输入0！")
                                             : QStringLiteral("请指定库存药品可销售的最小天数，全部打印请输入0！")}));
    QCOMPARE(m_printed.size(), 1);
    const RowSet &rows = m_printed.last();
    // Compared as a list, so the order of the drugs is checked along with the choice of rows.
    QStringList listed;
    for (int r = 0; r < rows.count(); ++r)
        listed << rows.value(r, QStringLiteral("药品编码")).toString();
    QCOMPARE(listed, drugs);
    // 491 plans by room and names it in a column. That column is not looked for in the 494 case,
    // whose figures are for the store as a whole.
    if (kind == 491)
        QCOMPARE(rows.value(0, QStringLiteral("库房")).toString(), QStringLiteral("零售一柜"));
    const QString out = printed(QStringLiteral("plan%1").arg(kind));
    // The signature captions are not part of the rows, so they can be checked only in the text of
    // the finished document.
    for (const QString &sign : {QStringLiteral("制表人："), QStringLiteral("业务部门经理："), QStringLiteral("质量管理："),
                                QStringLiteral("财务部："), QStringLiteral("总经理：")})
        QVERIFY2(out.contains(sign), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("药品") + drugs.last()), qPrintable(out));
    for (int r = 0; r < rows.count(); ++r) {
        const QString drug = listed.at(r);
        const QStringList figures{text(rows, r, QStringLiteral("当前库存")), text(rows, r, QStringLiteral("出库数量")),
                                  text(rows, r, QStringLiteral("可出天数")), text(rows, r, QStringLiteral("拟购数量")),
                                  text(rows, r, QStringLiteral("供货价")), text(rows, r, QStringLiteral("金额"))};
        // The quantity to buy is what went out less what is in stock, never below zero, and the
        // amount is that times the price of 5.00. A: 20 - 10 = 10, so 50.00. B in 491: 90 - 60 =
        // 30, so 150.00; in 494: 30 - 60 is negative, so 0.00. C had nothing out, so its days stay
        // blank instead of dividing by zero.
        QStringList expected;
        if (drug == QStringLiteral("A"))
            expected = QStringList{"10.00", "20.00", "15", "10.00", "5.00", "50.00"};
        else if (drug == QStringLiteral("B"))
            expected = kind == 491 ? QStringList{"60.00", "90.00", "20", "30.00", "5.00", "150.00"}
                                   : QStringList{"60.00", "30.00", "60", "0.00", "5.00", "0.00"};
        else if (drug == QStringLiteral("C"))
            expected = QStringList{"5.00", "0.00", "", "0.00", "5.00", "0.00"};
        else
            expected = QStringList{"10.00", "10.00", "30", "0.00", "5.00", "0.00"};
        QCOMPARE(figures, expected);
    }
}

// The days are asked in the program's own input box (its buttons read 确定
// and 取消, and a script answers it): an empty answer or 取消 prints every
// row, a whole number the rows lasting that long, anything else fails with a
// message and the error log and prints nothing.
void TestRptStockSale::planDaysAskedInTheProgramsInputBox_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("answers");   // none: 取消
    QTest::addColumn<QStringList>("drugs");     // empty: nothing printed
    const QStringList all{"A", "B", "C", "D"};
    QTest::newRow("491 30") << 491 << QStringList{"30"} << QStringList{"C", "D"};
    // Blanks around the number are dropped before it is read, so the outcome equals that of a
    // plain 30.
    QTest::newRow("491 30 with blanks") << 491 << QStringList{" 30 "} << QStringList{"C", "D"};
    // An empty answer is not a wrong number: it counts as no limit, like cancelling, while the
    // text in the last two rows is refused.
    QTest::newRow("491 empty") << 491 << QStringList{""} << all;
    QTest::newRow("491 cancelled") << 491 << QStringList() << all;
    QTest::newRow("494 61") << 494 << QStringList{"61"} << QStringList{"C"};
    QTest::newRow("494 0") << 494 << QStringList{"0"} << all;
    QTest::newRow("494 not whole") << 494 << QStringList{"3.5"} << QStringList();
    QTest::newRow("491 not a number") << 491 << QStringList{"abc"} << QStringList();
}

void TestRptStockSale::planDaysAskedInTheProgramsInputBox()
{
    QFETCH(int, kind);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, drugs);
    const QDate first = seedPlan(m_day);
    // Puts the program's own prompt back, since the test before this one leaves its own function
    // in the hook.
    StockSaleKindsPrint::askDays = m_askDays;
    const QString logFile = m_store->env.file(QStringLiteral("Error.txt"));
    // Removed first, so that finding the file later proves that this data row wrote it and not an
    // earlier one.
    QFile::remove(logFile);

    // A box of its own would wait for a hand: it is turned down, and the
    // request missing from the script tells.
    bool ownBox = false;
    QTimer guard;
    // A modal dialog runs its own event loop, and the timer keeps firing inside it. Without this
    // the call would never return if a real dialog opened, and the run would hang instead of
    // failing.
    connect(&guard, &QTimer::timeout, this, [&ownBox] {
        if (auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            ownBox = true;
            box->reject();
        }
    });
    guard.start(20);

    Msg::Script script;
    // Answers have to be queued before the print call, which asks at once. With an empty list
    // nothing is queued, and the script then acts as 取消.
    for (const QString &a : answers)
        script.answerText(a);
    QStringList merge;
    QString caption = QStringLiteral("报表");
    bool byDate = true;
    RowSet rs;
    QString start = first.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
    QString end = m_day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59");
    QVERIFY(GetReportINfoKC(2, kind, merge, caption, byDate, rs, start, end, false, QString()));
    // Inside this test the name hides the method printed(). The result is kept rather than checked
    // at once, because a refused answer must make it false.
    const bool printed = GetReportINfoKC(3, kind, merge, caption, byDate, rs, start, end, false, QString());
    guard.stop();
    QVERIFY(!ownBox);

    QVERIFY(!script.shown().isEmpty());
    // The question must be the first request of all, which also shows that the call for the
    // window's rows before it asked nothing.
    const Msg::Request &asked = script.shown().first();
    QCOMPARE(asked.kind, Msg::Request::Input);
    QCOMPARE(asked.title, QStringLiteral("选择打印记录"));
    QCOMPARE(asked.text, kind == 491 ? QStringLiteral("请指定库存药品可调拨的最小天数，全部打印请输入0！")
                                     : QStringLiteral("请指定库存药品可销售的最小天数，全部打印请输入0！"));
    if (drugs.isEmpty()) {
        QVERIFY(!printed);
        QVERIFY(m_printed.isEmpty());
        // Exactly two requests: the input and then one message box. The failure has to be told
        // once, leave the log behind and hand nothing to the output hook.
        QCOMPARE(script.shown().size(), 2);
        QCOMPARE(script.shown().at(1).kind, Msg::Request::Box);
        QVERIFY(QFile::exists(logFile));
        return;
    }
    QVERIFY(printed);
    QCOMPARE(script.shown().size(), 1);
    QCOMPARE(m_printed.size(), 1);
    QStringList listed;
    for (int r = 0; r < m_printed.last().count(); ++r)
        listed << m_printed.last().value(r, QStringLiteral("药品编码")).toString();
    QCOMPARE(listed, drugs);
}

// A retail and a wholesale sale of 2 盒 of A from room 1 (10 盒 left) at
// 18:00 of the last day: the retail kind compares the time of day, the
// wholesale kind takes the whole last day; quantities in the report unit.
void TestRptStockSale::salesKindsRangeAndUnit_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("level");
    QTest::addColumn<QTime>("endTime");
    QTest::addColumn<QStringList>("figures");   // 当前库存, 销售数量, 销售金额; empty: no row
    const QTime last(23, 59, 59), noon(12, 0, 0);
    // Drug A has 120 片 to the 盒, so 10 盒 in stock read 1200 and 2 盒 sold read 240 in the smallest
    // unit. The amount is money and stays 24.00 at whatever level.
    QTest::newRow("492 smallest unit") << 492 << 1 << last << QStringList{"1200.00", "240.00", "24.00"};
    QTest::newRow("492 base unit") << 492 << 2 << last << QStringList{"10.00", "2.00", "24.00"};
    // For A the base unit is also the largest one, so levels 2 and 3 give the same figures. Drug E
    // further down has a different base and separates them.
    QTest::newRow("492 largest unit") << 492 << 3 << last << QStringList{"10.00", "2.00", "24.00"};
    QTest::newRow("492 level 0 read as base") << 492 << 0 << last << QStringList{"10.00", "2.00", "24.00"};
    QTest::newRow("492 ends before the sale") << 492 << 2 << noon << QStringList();
    // The same noon that empties the retail report changes nothing here: of the end, 490 uses the
    // day and not the time.
    QTest::newRow("490 whole last day") << 490 << 2 << noon << QStringList{"10.00", "2.00", "24.00"};
    QTest::newRow("490 smallest unit") << 490 << 1 << last << QStringList{"1200.00", "240.00", "24.00"};
}

void TestRptStockSale::salesKindsRangeAndUnit()
{
    QFETCH(int, kind);
    QFETCH(int, level);
    QFETCH(QTime, endTime);
    QFETCH(QStringList, figures);
    Connection &c = conn();
    StoreFixture::addStock(c, QStringLiteral("1"), QStringLiteral("A"), QStringLiteral("B1"), m("10"));
    // Has to follow init(), which has just set level 2, and come before the report is asked for.
    c.exec(QStringLiteral("UPDATE SysInfo SET ReportUnitLevel = ?"), {level});
    const QDateTime at(m_day, QTime(18, 0, 0));
    // Bound to both detail inserts in the order of their placeholders: drug, then the quantity in
    // smallest, base and largest units, then the amount. The literal 20000 in the statements is
    // the same 2 盒 in stored form, four decimals kept in a whole number.
    const QVariantList line{QStringLiteral("A"), m("240").toStored(), m("2").toStored(), m("2").toStored(),
                            m("24").toStored()};
    // Both a retail and a wholesale bill are written whichever kind is tested. A report that mixed
    // the two would show 4.00 instead of 2.00.
    c.exec(QStringLiteral("INSERT INTO SaleForm (SaleFormNo, StockID, SaleTime, CheckerID) VALUES ('SF1', '1', ?, '0002')"),
           {at});
    c.exec(QStringLiteral("INSERT INTO SaleFormDetail (SaleFormNo, MediID, BatchNo, UnitID, Quantity, MinConvert, "
                          "BaseConvert, MaxConvert, Amount, StockID) VALUES ('SF1', ?, 'B1', 'HE', 20000, ?, ?, ?, ?, '1')"),
           line);
    c.exec(QStringLiteral("INSERT INTO BSForm (BSFormNO, ClientID, StockID, CreateDate, CheckerID) "
                          "VALUES ('BS1', 'C1', '1', ?, '0002')"),
           {at});
    c.exec(QStringLiteral("INSERT INTO BSFormDetail (BSFormNO, MediID, BatchNo, UnitID, Quantity, MinConvert, "
                          "BaseConvert, MaxConvert, Amount, stockid) VALUES ('BS1', ?, 'B1', 'HE', 20000, ?, ?, ?, ?, '1')"),
           line);
    // An unchecked sale counts nowhere.
    c.exec(QStringLiteral("INSERT INTO SaleForm (SaleFormNo, StockID, SaleTime, CheckerID) VALUES ('SF2', '1', ?, '')"), {at});
    // The line equals that of the checked sale, so counting it by mistake would double the
    // quantity and the amount. What sets it apart is the empty CheckerID on its header.
    c.exec(QStringLiteral("INSERT INTO SaleFormDetail (SaleFormNo, MediID, BatchNo, UnitID, Quantity, MinConvert, "
                          "BaseConvert, MaxConvert, Amount, StockID) VALUES ('SF2', ?, 'B1', 'HE', 20000, ?, ?, ?, ?, '1')"),
           line);

    Msg::Script script;
    QStringList merge;
    QString caption;
    bool byDate = true;
    RowSet rs;
    QString start = m_day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
    QString end = m_day.toString(QStringLiteral("yyyy-MM-dd ")) + endTime.toString(QStringLiteral("HH:mm:ss"));
    QVERIFY(GetReportINfoKC(2, kind, merge, caption, byDate, rs, start, end, false, QString()));
    QVERIFY(script.shown().isEmpty());
    // The window call leaves figures in stored form. The money columns named by the kind's
    // definition are turned into Money here, so that text() can show them with two decimals.
    const RowSet rows = rs.withMoney(ReportKinds::find(kind)->definition.moneyColumns);
    if (figures.isEmpty()) {
        QCOMPARE(rows.count(), 0);
        return;
    }
    QCOMPARE(rows.count(), 1);
    QCOMPARE(rows.value(0, QStringLiteral("库房")).toString(), QStringLiteral("零售一柜"));
    QCOMPARE((QStringList{text(rows, 0, QStringLiteral("当前库存")), text(rows, 0, QStringLiteral("销售数量")),
                          text(rows, 0, QStringLiteral("销售金额"))}),
             figures);

    // The print-out lists the window's rows under the store's title, with the total.
    RowSet shown = rows;   // what the window hands on: the exact figures
    QVERIFY(GetReportINfoKC(3, kind, merge, caption, byDate, shown, start, end, false, QString()));
    const QString out = printed(QStringLiteral("sales%1").arg(kind));
    QVERIFY2(out.contains(QStringLiteral("康宁药房")) && out.contains(QStringLiteral("查询条件：从") + start + QStringLiteral(" 到") + end)
                 && out.contains(QStringLiteral("零售一柜")),
             qPrintable(out));
    // The spacing between caption and figure depends on the layout, so the pattern accepts any run
    // of blanks but insists on the amount.
    QVERIFY2(QRegularExpression(QStringLiteral("合计金额：\\(元\\)\\s+24\\.00")).match(out).hasMatch(), qPrintable(out));

    // A filter names the report's own columns; its value is bound.
    ReportKinds::KindFilter filter;
    // The limit is the row's own quantity and the comparison is strict, so 2.00 > 2.00 fails and
    // no row may remain. A filter that was ignored would leave one. The value is bound in stored
    // form, as the column holds it.
    filter.condition = QStringLiteral("\"销售数量\" > ?");
    filter.args = {rows.value(0, QStringLiteral("销售数量")).value<Money>().toStored()};
    RowSet narrowed;
    QVERIFY(GetReportINfoKC(2, kind, merge, caption, byDate, narrowed, start, end, false, QString(), filter));
    QCOMPARE(narrowed.count(), 0);
}

// Room 1 holds A, B and C; A was sold at retail and B by wholesale in the
// range, C only the day before: C is the slow seller, priced at cost.
void TestRptStockSale::slowSellersAreStockWithoutSales()
{
    Connection &c = conn();
    for (const char *id : {"A", "B", "C"})
        StoreFixture::addStock(c, QStringLiteral("1"), QString::fromLatin1(id), QStringLiteral("B1"), m("4"));
    // The earlier sale lies exactly one day before the range opens, which is at 23:59:59 thirty
    // days back. It must not save C from being listed.
    const QDateTime in(m_day, QTime(9, 0, 0)), before(m_day.addDays(-31), QTime(23, 59, 59));
    c.exec(QStringLiteral("INSERT INTO SaleForm (SaleFormNo, StockID, SaleTime, CheckerID) VALUES ('SF1', '1', ?, '0002')"), {in});
    c.exec(QStringLiteral("INSERT INTO SaleForm (SaleFormNo, StockID, SaleTime, CheckerID) VALUES ('SF2', '1', ?, '0002')"),
           {before});
    // Quantities are left out and the amounts are 0: a drug counts as sold because a checked bill
    // in the range has a line for it, not because of how much was sold.
    c.exec(QStringLiteral("INSERT INTO SaleFormDetail (SaleFormNo, MediID, UnitID, Amount, StockID) VALUES ('SF1', 'A', 'HE', 0, '1')"));
    c.exec(QStringLiteral("INSERT INTO SaleFormDetail (SaleFormNo, MediID, UnitID, Amount, StockID) VALUES ('SF2', 'C', 'HE', 0, '1')"));
    c.exec(QStringLiteral("INSERT INTO BSForm (BSFormNO, ClientID, StockID, CreateDate, CheckerID) VALUES ('BS1', 'C1', '1', ?, '0002')"),
           {in});
    c.exec(QStringLiteral("INSERT INTO BSFormDetail (BSFormNO, MediID, UnitID, Amount, stockid) VALUES ('BS1', 'B', 'HE', 0, '1')"));

    Msg::Script script;
    QStringList merge;
    QString caption = QStringLiteral("滞销药品库存明细报表");
    bool byDate = true;
    RowSet rs;
    QString start = m_day.addDays(-30).toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59");
    QString end = m_day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59");
    QVERIFY(GetReportINfoKC(2, 493, merge, caption, byDate, rs, start, end, false, QString()));
    const RowSet rows = rs.withMoney(ReportKinds::find(493)->definition.moneyColumns);
    QCOMPARE(rows.count(), 1);
    QCOMPARE(rows.value(0, QStringLiteral("药品编码")).toString(), QStringLiteral("C"));
    // Valued at cost, not at a sales price: 4 盒 x 5.00 = 20.00.
    QCOMPARE((QStringList{rows.value(0, QStringLiteral("库房编号")).toString(), text(rows, 0, QStringLiteral("库存数量")),
                          text(rows, 0, QStringLiteral("成本价")), text(rows, 0, QStringLiteral("成本金额"))}),
             (QStringList{"1", "4.00", "5.00", "20.00"}));
    RowSet shown = rows;
    QVERIFY(GetReportINfoKC(3, 493, merge, caption, byDate, shown, start, end, false, QString()));
    const QString out = printed(QStringLiteral("slow"));
    QVERIFY2(QRegularExpression(QStringLiteral("合计数量\\s+4\\.00")).match(out).hasMatch(), qPrintable(out));
    QVERIFY(script.shown().isEmpty());
}

// Drug E of the rule 盒x10板x12[片] with 板 as its base, sold through the
// counter's and the wholesale bill's own roads: 1 盒 and three times 5 片 on
// each road, 135 片 (11.25 板, 1.125 盒). The report unit's figure is the
// summed quantity converted once, not a sum of lines each rounded to four
// places (3 x 0.0417 盒 would make 1.1251), and the buying plan counts the
// same sales out.
void TestRptStockSale::salesOfTheBillRoadsInTheReportUnit_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("sold");
    for (int kind : {492, 490}) {
        // 1 盒 is 120 片 and three times 5 add 15, making 135 片. Divided by 12 that is 11.25 板, and
        // by 120 it is 1.125 盒. Four decimals are compared because the rounding error would show
        // only in the last of them.
        QTest::addRow("%d smallest unit", kind) << kind << 1 << "135.0000";
        QTest::addRow("%d base unit", kind) << kind << 2 << "11.2500";
        QTest::addRow("%d largest unit", kind) << kind << 3 << "1.1250";
    }
}

void TestRptStockSale::salesOfTheBillRoadsInTheReportUnit()
{
    QFETCH(int, kind);
    QFETCH(int, level);
    QFETCH(QString, sold);
    Connection &c = conn();
    const QString drug = QStringLiteral("E"), room = QStringLiteral("1");
    // init() leaves drugs, rules, users and clients alone, so this set-up must run in the first of
    // the six data rows only; inserting the same keys again would collide.
    if (!c.scalar(QStringLiteral("SELECT MediID FROM MediInfo WHERE MediID = 'E'")).isValid()) {
        LossStockSaleFixture::addDrug(c, drug, QStringLiteral("药品E"));
        // Moves the base flag of the rule from 盒 to 板, and the drug's own BaseUnitID follows
        // below. Both have to agree. With 板 as base the three report levels give three different
        // figures.
        c.exec(QStringLiteral("UPDATE UnitConvertDetail SET IsBase = CASE WHEN UnitID = 'BA' THEN 1 ELSE 0 END "
                              "WHERE UnitConvertId = 'RE'"));
        c.exec(QStringLiteral("UPDATE MediInfo SET BaseUnitID = 'BA' WHERE MediID = 'E'"));
        c.exec(QStringLiteral("INSERT INTO UsersGroup (GroupID, GroupName, RightIndex) VALUES ('G9', '全部', ?)"),
               {QString(100, QLatin1Char('1'))});
        c.exec(QStringLiteral("UPDATE Users SET GroupID = 'G9' WHERE UserID = '0002'"));
        c.exec(QStringLiteral("INSERT INTO Client (ClientID, ClientName, BatchLevel) VALUES ('C9', '九号客户', 0)"));
    }
    StoreFixture::addStock(c, room, drug, QStringLiteral("B1"), m("10"), StockLedgerTypes::StockTable::Stock);
    // addStock books 盒 as the base unit: with 板 as base that is 10 板; top up in 片.
    StockLedger(c).add(StockLine{room, drug, QStringLiteral("B1"), QDate(2028, 6, 30), m("1200"), QStringLiteral("PI"),
                                 StockLedgerTypes::UnitLevel::Min});
    c.exec(QStringLiteral("UPDATE SysInfo SET ReportUnitLevel = ?"), {level});
    const QString user = QStringLiteral("0002");
    const struct {
        const char *unit, *qty;
    } lines[] = {{"HE", "1"}, {"PI", "5"}, {"PI", "5"}, {"PI", "5"}};
    int n = 0;
    for (const auto &l : lines) {
        ++n;
        RetailSale::Header h;
        h.formNo = QStringLiteral("SF9%1").arg(n);
        h.discountRate = m("100");
        h.userId = user;
        h.stockId = room;
        h.saleTime = QDateTime(m_day, QTime(9, 0, 0));
        h.saleType = QStringLiteral("1");
        RetailSale::Line line;
        line.mediId = drug;
        line.batchNo = QStringLiteral("B1");
        line.unitId = QString::fromLatin1(l.unit);
        line.costPrice = m("1");
        line.salePrice = m("12");
        line.quantity = m(l.qty);
        line.discountRate = m("100");
        line.stockId = room;
        const RetailSale::Result r = RetailSale::confirmSale(c, h, {line}, {});
        // Only a sale that was really confirmed books stock and counts in the reports, so a
        // refusal stops the test here with its reason instead of as a wrong sum later.
        QVERIFY2(r.outcome == RetailSale::Outcome::Checked, qPrintable(r.error));

        SaleBill::Header b;
        b.formNo = QStringLiteral("BS9%1").arg(n);
        b.clientId = QStringLiteral("C9");
        b.operId = user;
        b.salerId = user;
        SaleBill::Line bl{drug, QStringLiteral("B1"), QString::fromLatin1(l.unit), m("10"), m(l.qty), QString(), room};
        // The bill is written first and checked by its number afterwards. Like a retail sale it
        // counts only once checked, and 0 is the result that means it went through.
        SaleBill::write(c, b, {bl}, true, user);
        QCOMPARE(SaleBill::check(c, b.formNo, user), 0);
    }

    Msg::Script script;
    QStringList merge;
    QString caption;
    bool byDate = true;
    RowSet rs;
    QString start = m_day.toString(QStringLiteral("yyyy-MM-dd 00:00:00"));
    QString end = m_day.toString(QStringLiteral("yyyy-MM-dd 23:59:59"));
    // The server settings the report takes for its own read stay with it.
    const auto settings = [&c] {
        QStringList out;
        if (c.engine() == Engine::Postgres)
            for (const char *name : {"work_mem", "jit", "transaction_read_only"})
                out << c.scalar(QStringLiteral("SELECT current_setting(?)"), {QString::fromLatin1(name)}).toString();
        return out;
    };
    const QStringList before = settings();
    QVERIFY(GetReportINfoKC(2, kind, merge, caption, byDate, rs, start, end, false, QString()));
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join(QLatin1Char('\n'))));
    QCOMPARE(settings(), before);
    // The report may open a transaction for its read, but must have closed it by now, or later
    // statements on this shared connection would run inside it.
    QVERIFY(!c.inTransaction());
    const RowSet rows = rs.withMoney(ReportKinds::find(kind)->definition.moneyColumns);
    QCOMPARE(rows.count(), 1);
    QCOMPARE(rows.value(0, QStringLiteral("销售数量")).value<Money>().toString(4), sold);

    // The buying plan counts both roads' sales out: twice the figure above.
    RowSet plan;
    QVERIFY(GetReportINfoKC(2, 494, merge, caption, byDate, plan, start, end, false, QString()));
    plan = plan.withMoney(ReportKinds::find(494)->definition.moneyColumns);
    QCOMPARE(plan.count(), 1);
    // This test writes no booking itself, so the quantity out can come only from what the two
    // roads booked. In the largest unit that is 2 x 1.1250 = 2.2500, compared exactly and without
    // rounding to text.
    QCOMPARE(plan.value(0, QStringLiteral("出库数量")).value<Money>(),
             rows.value(0, QStringLiteral("销售数量")).value<Money>() * int64_t(2));
}

// Twelve batches of 10 片 of A in room 1 are 120 片, one 盒: each kind's
// stock figure is the batches' smallest units summed and converted once (the
// batches' own 0.0833 盒 each would add up to 0.9996).
void TestRptStockSale::stockInTheReportUnit_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("column");
    // Only levels above the smallest unit divide, so only they can show a rounding error. For drug
    // A both mean 盒, hence one expected figure for all rows.
    for (int level : {2, 3}) {
        QTest::addRow("492 level %d", level) << 492 << level << "当前库存";
        QTest::addRow("490 level %d", level) << 490 << level << "当前库存";
        QTest::addRow("491 level %d", level) << 491 << level << "当前库存";
        QTest::addRow("494 level %d", level) << 494 << level << "当前库存";
        QTest::addRow("493 level %d", level) << 493 << level << "库存数量";
    }
}

void TestRptStockSale::stockInTheReportUnit()
{
    QFETCH(int, kind);
    QFETCH(int, level);
    QFETCH(QString, column);
    Connection &c = conn();
    c.exec(QStringLiteral("UPDATE SysInfo SET ReportUnitLevel = ?"), {level});
    // The numbers are padded to B01 to B12, giving twelve separate batches. Each holds 10 片, and
    // it takes all of them to make the 120 of one 盒.
    for (int b = 1; b <= 12; ++b)
        StockLedger(c).add(StockLine{QStringLiteral("1"), QStringLiteral("A"), QStringLiteral("B%1").arg(b, 2, 10, QLatin1Char('0')),
                                     QDate(2028, 6, 30), m("10"), QStringLiteral("PI"), StockLedgerTypes::UnitLevel::Min});
    const QDateTime at(m_day, QTime(9, 0, 0));
    // The sales kinds list a drug only if it was sold. The other kinds must go without: a sale in
    // the range would take A out of the slow sellers in 493. The bills are inserted directly, so
    // the stock stays at 120 片.
    if (kind == 492 || kind == 490) {   // a sale of the day lists the drug
        c.exec(QStringLiteral("INSERT INTO SaleForm (SaleFormNo, StockID, SaleTime, CheckerID) VALUES ('SF1', '1', ?, '0002')"), {at});
        c.exec(QStringLiteral("INSERT INTO SaleFormDetail (SaleFormNo, MediID, UnitID, Quantity, MinConvert, Amount, StockID) "
                              "VALUES ('SF1', 'A', 'PI', 10000, 10000, 10000, '1')"));
        c.exec(QStringLiteral("INSERT INTO BSForm (BSFormNO, ClientID, StockID, CreateDate, CheckerID) "
                              "VALUES ('BS1', 'C1', '1', ?, '0002')"),
               {at});
        c.exec(QStringLiteral("INSERT INTO BSFormDetail (BSFormNO, MediID, UnitID, Quantity, MinConvert, Amount, stockid) "
                              "VALUES ('BS1', 'A', 'PI', 10000, 10000, 10000, '1')"));
    }
    Msg::Script script;
    QStringList merge;
    QString caption;
    bool byDate = true;
    RowSet rs;
    QString start = m_day.toString(QStringLiteral("yyyy-MM-dd 00:00:00"));
    QString end = m_day.toString(QStringLiteral("yyyy-MM-dd 23:59:59"));
    QVERIFY(GetReportINfoKC(2, kind, merge, caption, byDate, rs, start, end, false, QString()));
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join(QLatin1Char('\n'))));
    const RowSet rows = rs.withMoney(ReportKinds::find(kind)->definition.moneyColumns);
    QCOMPARE(rows.count(), 1);
    // 120 / 120 is 1.0000. Converting batch by batch would give 12 x 0.0833 = 0.9996, which two
    // decimals would hide as 1.00.
    QCOMPARE(rows.value(0, column).value<Money>().toString(4), QStringLiteral("1.0000"));
}

// A day's report holds the bills and bookings stamped within its last
// second, kept to the millisecond (23:59:59.400), and none of the next day's
// 00:00:00. Room 1 holds 4 盒 each of A, B, C and D; on the day A goes out
// 2 盒 (booked), A is sold at retail and B by wholesale; the next day A goes
// out 3 盒, C is sold at retail and D by wholesale.
void TestRptStockSale::rangeEndsWithItsLastSecond_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("figure");   // the column summed over the rows
    // Counting the next day as well would give 2 + 3 = 5.00, and stopping at 23:59:59.000 would
    // give 0.00, so this one figure guards both sides of the boundary.
    QTest::newRow("491 out of the room") << 491 << "出库数量" << "2.00";
    QTest::newRow("494 out of the store") << 494 << "出库数量" << "2.00";
    // 4 + 4 for C and D. If the sales in the last second were missed, A and B would be listed too
    // and make 16.00; if the next day's were counted, C and D would disappear and leave 0.00.
    QTest::newRow("493 slow sellers: C and D") << 493 << "库存数量" << "8.00";
}

void TestRptStockSale::rangeEndsWithItsLastSecond()
{
    QFETCH(int, kind);
    QFETCH(QString, column);
    QFETCH(QString, figure);
    Connection &c = conn();
    const QDate day(2025, 3, 31);
    // Bound as text with its milliseconds written out, so the fraction reaches the store in just
    // this form.
    const QString lastSecond = QDateTime(day, QTime(23, 59, 59, 400)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    const QDateTime next(day.addDays(1), QTime(0, 0));
    for (const char *id : {"A", "B", "C", "D"})
        StoreFixture::addStock(c, QStringLiteral("1"), QString::fromLatin1(id), QStringLiteral("B1"), m("4"));
    const QDateTime end(day, QTime(23, 59, 59));
    // Booked on the whole second first, then moved to the fraction by the update that follows. The
    // update finds its row by this exact time, so the booking of the next day is not touched.
    bookOut(10, QStringLiteral("A"), "2", end);
    bookOut(10, QStringLiteral("A"), "3", next);
    c.exec(QStringLiteral("UPDATE StockBooking SET BookTime = ? WHERE BookTime = ?"), {lastSecond, end});
    // Writes a bill already checked, with one line and no quantity, which is enough for the slow
    // sellers. The time is a QVariant because callers pass either the text with milliseconds or a
    // QDateTime.
    const auto sale = [&c](bool wholesale, const QString &no, const char *drug, const QVariant &at) {
        c.exec(wholesale ? QStringLiteral("INSERT INTO BSForm (BSFormNO, ClientID, StockID, CreateDate, CheckerID) "
                                          "VALUES (?, 'C1', '1', ?, '0002')")
                         : QStringLiteral("INSERT INTO SaleForm (SaleFormNo, StockID, SaleTime, CheckerID) VALUES (?, '1', ?, '0002')"),
               {no, at});
        c.exec(wholesale ? QStringLiteral("INSERT INTO BSFormDetail (BSFormNO, MediID, UnitID, Amount, stockid) "
                                          "VALUES (?, ?, 'HE', 0, '1')")
                         : QStringLiteral("INSERT INTO SaleFormDetail (SaleFormNo, MediID, UnitID, Amount, StockID) "
                                          "VALUES (?, ?, 'HE', 0, '1')"),
               {no, QString::fromLatin1(drug)});
    };
    sale(false, QStringLiteral("SF1"), "A", lastSecond);
    sale(true, QStringLiteral("BS1"), "B", lastSecond);
    sale(false, QStringLiteral("SF2"), "C", next);
    sale(true, QStringLiteral("BS2"), "D", next);
    // The store keeps the fraction as the server engine keeps a stamp's.
    for (const auto &[table, time] : {std::pair("StockBooking", "BookTime"), std::pair("SaleForm", "SaleTime"),
                                      std::pair("BSForm", "CreateDate")})
        QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 > ? AND %2 < ?")
                              .arg(QLatin1String(table), QLatin1String(time)),
                          {end, next})
                     .toInt(),
                 1);

    Msg::Script script;
    QStringList merge;
    QString caption;
    bool byDate = true;
    RowSet rs;
    QString start = day.toString(QStringLiteral("yyyy-MM-dd 00:00:00"));
    // The range is given in whole seconds, as the other tests give it, so covering the rest of the
    // last second is left to the report.
    QString endText = end.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QVERIFY(GetReportINfoKC(2, kind, merge, caption, byDate, rs, start, endText, false, QString()));
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join(QLatin1Char('\n'))));
    const RowSet rows = rs.withMoney(ReportKinds::find(kind)->definition.moneyColumns);
    Money sum;
    // The plan kinds also list drugs with nothing out, so the column is summed instead of reading
    // one row; those rows add zero.
    for (int r = 0; r < rows.count(); ++r)
        sum += rows.value(r, column).value<Money>();
    QCOMPARE(sum.toString(2), figure);
}

// Supplies main() and the application object that the dialog guard relies on. The class is
// declared in a source file, so its moc output has to be included after it.
QTEST_MAIN(TestRptStockSale)
#include "tst_rpt_stocksale.moc"
