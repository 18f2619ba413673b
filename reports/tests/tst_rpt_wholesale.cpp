// The wholesale report kinds on the engine under test, over sales, returns
// and orders saved and checked through the wholesale bills' own commands:
// the summaries (sales less returns, a held bill counting nowhere), the line
// lists' ranges and their filter, the distribution reports per region with
// the region printed, the orders against what was sold of them, the one
// preview of the orders by class, and the distribution report from the menu.
#include "DataEnv.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MessageService.h"
#include "OrderFixture.h"
#include "ReportTestSupport.h"
#include "ReturnFixture.h"
#include "RptRender.h"
#include "TestSupport.h"
#include "WholesaleKinds.h"
#include "WindowRegistry.h"
#include "frmMain.h"
#include "frmReport.h"
#include "Connections.h"
#include "modReport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QLabel>
#include <QPrintPreviewDialog>
#include <QPointer>
#include <QProcess>
#include <QtTest>
#include <memory>

using SaleFixture::m;

using ReportTestSupport::pdfText;

namespace {
// The shop name goes into gSysPara in init(), and the print tests look for it directly in front of
// the report's caption.
const QString Shop = QStringLiteral("康宁药房");
const QString East = QStringLiteral("华东");
// A region with an apostrophe in it: a statement that pasted the region between quotes would break
// on it, so the region kinds have to pass it as a value.
const QString Quoted = QStringLiteral("O'Brien区");
// The sales and returns made by the helpers below are moved to this fixed day, so the ranges asked
// for don't depend on when the tests run.
const QDate Day(2026, 3, 10);

Connection &conn()
{
    return DataEnv::instance().Conn();
}

// Gives a moment on or near Day as text, the form used both for the dates written to the bills and
// for the ends of the ranges. `days` shifts the date: at(0, 0, 0, -1) is 2026-03-09 00:00:00.
QString at(int hour, int minute = 0, int second = 0, int days = 0)
{
    return QDateTime(Day.addDays(days), QTime(hour, minute, second)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A time as an older store may hold it: to the millisecond.
QString withFraction(const QDateTime &t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// saleNo(1) is BS202603100000011000. The closing 1000 is joined on afterwards because "%11000" in
// one literal would be read by arg() as the place marker %11. A single digit for n keeps the
// number at its usual length.
QString saleNo(int n)
{
    return QStringLiteral("BS2026031000000%1").arg(n) + QStringLiteral("1000");
}

// A sale of the lines (boxes of D001 or D005 from room K01) to a client,
// saved, checked unless held, and dated `when`.
void sell(const QString &no, const QString &client, const QString &saler, bool onAccount,
          const QVector<QPair<QString, const char *>> &boxesAt6, const QString &when, bool checked = true,
          const QString &orderNo = QString())
{
    Connection &c = conn();
    SaleFixture::Head h;
    h.formNo = no;
    h.clientId = client;
    h.salerId = saler;
    // "1" puts the sale on account, "0" makes it a cash sale; the line list of kind 559 and the
    // cash and on-account columns of kind 555 depend on it.
    h.jkfs = onAccount ? QStringLiteral("1") : QStringLiteral("0");
    h.orderNo = orderNo;
    QVector<SaleFixture::Line> lines;
    // Each line costs 6.00 a box, so an expected amount is six times the boxes. The order number
    // goes on the line as well as in the head.
    for (const auto &[medi, boxes] : boxesAt6)
        lines.push_back({medi, QString(), QStringLiteral("HE"), m("6"), m(boxes), QStringLiteral("K01"), orderNo});
    SaleFixture::save(c, h, lines);
    // A held sale skips the check and stays saved only. A failed check throws, since a QVERIFY in
    // a helper would merely return from the helper and let the test run on with a bill that isn't
    // checked.
    if (checked && SaleFixture::check(c, no) != 0)
        throw DbError(QStringLiteral("sale not checked"));
    // The date is written last, so it stands whatever date saving and checking gave the bill.
    c.exec(QStringLiteral("UPDATE BSForm SET CreateDate = ? WHERE BSFormNO = ?"), {when, no});
}

// A checked return of boxes of D001 at 6.00 from a sale, dated `when`.
void giveBack(const QString &no, const QString &sale, const QString &client, const char *boxes, const QString &when)
{
    Connection &c = conn();
    ReturnFixture::save(c, ReturnFixture::head(no, sale, client),
                        {ReturnFixture::line(QStringLiteral("D001"), QString(), QStringLiteral("HE"), "6", boxes,
                                             QStringLiteral("K01"))});
    // As in sell(): a return that fails its check ends the test at once, and the date is set only
    // after the check.
    if (ReturnFixture::check(c, no) != 0)
        throw DbError(QStringLiteral("return not checked"));
    c.exec(QStringLiteral("UPDATE BTForm SET CreateDate = ? WHERE BTFormNO = ?"), {when, no});
}

// One line of a sale with its own unit, price and order, where sell() has boxes at 6.00 and one
// order for the whole bill. An orderNo left out of the braces is an empty string, which marks a
// line added by hand.
struct Piece {
    QString mediId, unitId;
    const char *price, *quantity;
    QString orderNo;
};

// A checked sale of the pieces to a client, dated `when`; the header names
// `orderNo`, each line the order it was taken from (none: added by hand).
void sellPieces(const QString &no, const QString &client, const QVector<Piece> &pieces, const QString &when,
                const QString &orderNo = QString())
{
    // Cash sale without a salesperson set here. The head's order and the lines' orders are given
    // separately, so a bill can name an order while one of its lines doesn't.
    Connection &c = conn();
    SaleFixture::Head h;
    h.formNo = no;
    h.clientId = client;
    h.jkfs = QStringLiteral("0");
    h.orderNo = orderNo;
    QVector<SaleFixture::Line> lines;
    for (const Piece &p : pieces)
        lines.push_back({p.mediId, QString(), p.unitId, m(p.price), m(p.quantity), QStringLiteral("K01"), p.orderNo});
    SaleFixture::save(c, h, lines);
    if (SaleFixture::check(c, no) != 0)
        throw DbError(QStringLiteral("sale not checked"));
    // Dated after the check for the same reason as in sell().
    c.exec(QStringLiteral("UPDATE BSForm SET CreateDate = ? WHERE BSFormNO = ?"), {when, no});
}

// What one call of the report engine gave back: its return value, the rows it filled or was
// handed, and the names of the columns to merge.
struct Answer {
    bool ok = false;
    RowSet rows;
    QStringList merge;
};

// Runs one report request with the arguments the tests don't vary filled in. The tests use mode 1
// for the description with its merge columns, 2 to query the rows, 3 to preview and 4 to print.
// For 3 and 4 the caller hands in the rows, normally those of an earlier mode 2 answer. The kind
// must be in the catalogue, as its caption is read straight from the entry; start and end are
// copies, so the caller's texts stay as they were.
Answer ask(int mode, int kind, QString start, QString end, const QString &kindText = QString(),
           const ReportKinds::KindFilter &filter = {}, const RowSet &rows = RowSet())
{
    Answer a;
    QString caption = ReportKinds::catalogued(kind)->caption;
    bool byDate = true;
    a.rows = rows;
    a.ok = GetReportInfoXS(mode, kind, a.merge, caption, byDate, a.rows, start, end, false, kindText, filter);
    return a;
}

// The row whose key column holds the key, -1 when none does.
int rowOf(const RowSet &rs, const QString &column, const QString &key)
{
    // Compares as text and stops at the first match, so a key that occurs in several rows gives
    // the topmost.
    for (int r = 0; r < rs.count(); ++r)
        if (rs.text(r, column) == key)
            return r;
    return -1;
}

// Keeps the order of the rows and repeats duplicates, so comparing the result with a list checks
// the number and the order of the rows as well as their content.
QStringList columnTexts(const RowSet &rs, const QString &column)
{
    QStringList out;
    for (int r = 0; r < rs.count(); ++r)
        out << rs.text(r, column);
    return out;
}

// Counts visible preview dialogs only; one that has been closed but not yet deleted doesn't count.
int openPreviews()
{
    int n = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<QPrintPreviewDialog *>(w) && w->isVisible())
            ++n;
    return n;
}
}

// QtTest calls the private slots itself: initTestCase() once, then init() and cleanup() around
// each test and each data row, with a slot named _data supplying the rows for the test of the same
// name. The store lasts for the whole run while the bills are wiped before each row, so a test may
// use the same bill numbers as another and must save all the bills it needs.
class TestRptWholesale : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void salesLessReturns_data();
    void salesLessReturns();
    void byDrugPrinted();
    void lineListRanges_data();
    void lineListRanges();
    void lineListFilterReachesTheQuery();
    void regionPrinted_data();
    void regionPrinted();
    void ordersAgainstSales_data();
    void ordersAgainstSales();
    void ordersByClassPreviewedTwice();
    void baseUnitSums_data();
    void baseUnitSums();
    void linesAddedToAnOrderedSale();
    void settlementFromTheMenu();
    void endSecondCountsWhole_data();
    void endSecondCountsWhole();

private:
    void standardDay();
    QString printed(const QString &name);

    std::unique_ptr<TestStore> m_store;
    // Mode and report of each output since init(), in order; filled by the hook set there and read
    // by printed().
    QList<QPair<int, Rpt::Report>> m_outputs;
};

// Sets up what stays the same for the whole run: the store, the master data, the clients' regions
// and the print hooks. Bills, stock and globals belong to init().
void TestRptWholesale::initTestCase()
{
    // The store has to come first, since everything after it writes through the connection.
    m_store = std::make_unique<TestStore>();
    Connection &c = conn();
    ReturnFixture::seed(c);
    // C01 and C02 get different regions, so a report for one region must leave out the other's
    // client.
    c.exec(QStringLiteral("UPDATE Client SET LocalInfo = ? WHERE ClientID = 'C01'"), {East});
    c.exec(QStringLiteral("UPDATE Client SET LocalInfo = ? WHERE ClientID = 'C02'"), {Quoted});
    // 0003 is the salesperson of the sales to C02 in the tests below.
    c.exec(QStringLiteral("UPDATE Users SET Enable = 1 WHERE UserID = '0003'"));
    // D009: a box of 12 tablets, so one tablet is no whole count of boxes.
    SaleFixture::addDrug(c, QStringLiteral("D009"), 0, QStringLiteral("01"));
    // The factor is bound in the stored form of Money, the same form the tests turn back with
    // Money::fromStored when they read figures.
    c.exec(QStringLiteral("UPDATE UnitConvertDetail SET Quantity = ? WHERE UnitConvertId = 'RD009' AND UnitID = 'HE'"),
           {m("12").toStored()});
    WholesaleKinds::registerPrintHooks();
}

void TestRptWholesale::cleanupTestCase()
{
    m_store.reset();
}

// Brings bills, stock, globals and windows back to one starting state, so that no test depends on
// what ran before it.
void TestRptWholesale::init()
{
    Connection &c = conn();
    // Detail rows go before their heads, and returns before sales before orders: the reverse of
    // how the bills build on one another.
    for (const char *table : {"BTFormDetail", "BTForm", "BSFormDetail", "BSForm", "BSOrderFormDetail", "BSOrderForm"})
        c.exec(QStringLiteral("DELETE FROM ") + QString::fromLatin1(table));
    // Stock is put back each time, because the tests sell from room K01 again and again and a
    // check that fails ends the test.
    for (const char *drug : {"D001", "D005", "D009"})
        SaleFixture::putStock(c, QStringLiteral("K01"), QString::fromLatin1(drug), QString(), "50");
    gVersion.Edition = 2;
    // Whole fresh objects are assigned before the few fields that are needed, so nothing an
    // earlier test left in these globals survives.
    gSysPara = SysParaInfo();
    gSysPara.ShopName = Shop;
    gShopId = QStringLiteral("1000");
    gCurUser = LoginUser();
    gCurUser.UserID = QStringLiteral("0001");
    gCurUser.RightIndex = QString(100, QLatin1Char('1'));
    // The registry is emptied before the report windows are registered again, so each test starts
    // with just these entries.
    WindowRegistry::clear();
    modReport::registerWindows();
    m_outputs.clear();
    // Reports that are previewed or printed land in m_outputs, where a test can read their mode
    // and content without a dialog. The lambda holds `this`, so cleanup() takes it off again.
    modReport::onOutput = [this](int mode, const Rpt::Report &r, const RowSet &) { m_outputs.append({mode, r}); };
}

void TestRptWholesale::cleanup()
{
    // exists() is asked first so that instance() is called only when a test did open the main
    // window.
    if (frmMain::exists())
        delete frmMain::instance();
    WindowRegistry::clear();
    modReport::onOutput = nullptr;
    // The dialogs are collected before any is deleted, as deleting changes the list of top-level
    // widgets. QPointer turns null if one dialog goes along with another, and deleting null does
    // nothing.
    QList<QPointer<QWidget>> previews;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<QPrintPreviewDialog *>(w))
            previews << w;
    for (const QPointer<QWidget> &w : previews)
        delete w.data();
}

// Renders the latest output to a PDF in the store's home folder and returns the text read back
// from it. With no output it returns a marker instead, so the caller's search fails with a
// readable message rather than on an empty list.
QString TestRptWholesale::printed(const QString &name)
{
    if (m_outputs.isEmpty())
        return QStringLiteral("<nothing printed>");
    return pdfText(m_outputs.last().second, QDir(m_store->env.home()).filePath(name + QStringLiteral(".pdf")));
}

// S1 cash to 康泰诊所 (华东) by 0004: 3 boxes of D001 and 2 of D005 at 6.00;
// S2 on account to 二号客户 (O'Brien区) by 0003: 1 box of D001; S3 held; one
// box of S1's D001 returned.
void TestRptWholesale::standardDay()
{
    // The figures that follow: D001 sold 3 + 1 = 4 boxes for 24.00, less 1 returned for 6.00,
    // leaves 3 for 18.00; D005 sold 2 for 12.00. C01 bought for 18.00 + 12.00 = 30.00 and is left
    // with 24.00.
    const QString d001 = QStringLiteral("D001"), d005 = QStringLiteral("D005");
    sell(saleNo(1), QStringLiteral("C01"), QStringLiteral("0004"), false, {{d001, "3"}, {d005, "2"}}, at(9));
    sell(saleNo(2), QStringLiteral("C02"), QStringLiteral("0003"), true, {{d001, "1"}}, at(10));
    // The held sale: if it counted, D001 would show 9 boxes and 54.00 in place of 4 and 24.00.
    sell(saleNo(3), QStringLiteral("C01"), QStringLiteral("0004"), false, {{d001, "5"}}, at(11), false);
    // The return lies at 14:00, after the sales of the morning, so a range from 12:00 holds the
    // return without its sale.
    giveBack(QStringLiteral("BT202603100000011000"), saleNo(1), QStringLiteral("C01"), "1", at(14));
}

void TestRptWholesale::salesLessReturns_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("region");
    QTest::addColumn<int>("fromHour");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("keyColumn");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("figures");   // column=amount
    // Turns the UTF-8 literals into strings, each later split at its '=' into a column name and
    // the value expected there.
    const auto f = [](std::initializer_list<const char *> l) {
        QStringList out;
        for (const char *s : l)
            out << QString::fromUtf8(s);
        return out;
    };
    // The two rows are D001 and D005; the held sale adds neither a row nor a quantity.
    QTest::newRow("551 drug returned") << 551 << "" << 0 << 2 << "药品编码" << "D001"
                                       << f({"批发数量=4", "批发金额=24", "批发退货数量=1", "批发退货金额=6", "实际批发数量=3",
                                             "实际批发金额=18", "单位=盒", "药品类别=西药"});
    QTest::newRow("551 drug kept") << 551 << "" << 0 << 2 << "药品编码" << "D005"
                                   << f({"批发数量=2", "批发金额=12", "批发退货金额=0", "实际批发金额=12"});
    QTest::newRow("552 class") << 552 << "" << 0 << 2 << "类别编码" << "01"
                               << f({"批发金额=24", "批发退货金额=6", "实际批发金额=18"});
    // The return is taken off the client it came from: 30 - 6 = 24. C02 has the second row.
    QTest::newRow("553 client") << 553 << "" << 0 << 2 << "客户编码" << "C01"
                                << f({"批发金额=30", "批发退货金额=6", "实际批发金额=24"});
    QTest::newRow("554 salesperson") << 554 << "" << 0 << 2 << "销售员编码" << "0004"
                                     << f({"销售金额=30", "销售退货金额=6", "实际销售金额=24"});
    // A sale on account counts in the summary just as a cash sale does.
    QTest::newRow("554 on account") << 554 << "" << 0 << 2 << "销售员编码" << "0003"
                                    << f({"销售金额=6", "销售退货金额=0", "实际销售金额=6"});
    QTest::newRow("557 华东") << 557 << "华东" << 0 << 1 << "客户名称" << "康泰诊所"
                            << f({"批发金额=30", "退货金额=6", "实际批发金额=24"});
    QTest::newRow("557 quoted region") << 557 << "O'Brien区" << 0 << 1 << "客户名称" << "二号客户"
                                       << f({"批发金额=6", "退货金额=0", "实际批发金额=6"});
    // Sale and return are both in the range, yet there is one row: the return lowers the 实际金额 of
    // its sale, 30 - 6 = 24, and gets no row of its own.
    QTest::newRow("558 华东 per bill") << 558 << "华东" << 0 << 1 << "单号" << saleNo(1) << f({"金额=30", "实际金额=24"});
    // From 12:00 there is a return and no sale, so the net figures go below zero: 0 - 1 = -1 box
    // and 0 - 6 = -6.00. The drug must still be listed.
    QTest::newRow("551 only returned in the range")
        << 551 << "" << 12 << 1 << "药品编码" << "D001"
        << f({"批发数量=0", "批发金额=0", "批发退货数量=1", "批发退货金额=6", "实际批发数量=-1", "实际批发金额=-6"});
    // The same return as in the row before last, but its sale lies before the range. With no sale
    // row to lower, it stands as a row under its own number, marked 退货.
    QTest::newRow("558 return of an earlier sale") << 558 << "华东" << 12 << 1 << "单号" << "BT202603100000011000"
                                                   << f({"金额=0", "实际金额=-6", "单据类型=退货"});
    // A region without clients is an answer with no rows, not a failure.
    QTest::newRow("557 no such region") << 557 << "西北" << 0 << 0 << "" << "" << QStringList();
}

void TestRptWholesale::salesLessReturns()
{
    QFETCH(int, kind);
    QFETCH(QString, region);
    QFETCH(int, fromHour);
    QFETCH(int, rows);
    QFETCH(QString, keyColumn);
    QFETCH(QString, key);
    QFETCH(QStringList, figures);
    standardDay();
    // Script records the messages shown while it lives; the test ends by requiring that there were
    // none.
    Msg::Script script;
    const Answer a = ask(2, kind, at(fromHour), at(23, 59, 59), region);
    QVERIFY(a.ok);
    QCOMPARE(a.rows.count(), rows);
    if (rows == 0)
        return;
    const int r = rowOf(a.rows, keyColumn, key);
    QVERIFY2(r >= 0, qPrintable(columnTexts(a.rows, keyColumn).join(QLatin1Char(','))));
    for (const QString &figure : figures) {
        const QString column = figure.section(QLatin1Char('='), 0, 0), value = figure.section(QLatin1Char('='), 1);
        // A value that parses as an amount is compared as Money, so the number of decimals doesn't
        // matter; a text such as 盒 is compared as it stands.
        const std::optional<Money> want = Money::parse(value);
        if (want)
            QCOMPARE(Money::fromStored(a.rows.value(r, column)), *want);
        else
            QCOMPARE(a.rows.text(r, column), value);
    }
    QVERIFY(script.shown().isEmpty());
}

// The print-out by drug binds the class and unit under their layout names.
void TestRptWholesale::byDrugPrinted()
{
    standardDay();
    Msg::Script script;
    const Answer a = ask(2, 551, at(0), at(23, 59, 59));
    QVERIFY(a.ok);
    // Mode 4 is handed the rows already queried, with the kind's money columns turned into amounts
    // first, and the print is then searched for figures with two decimals.
    QVERIFY(ask(4, 551, at(0), at(23, 59, 59), QString(), {},
                a.rows.withMoney(ReportKinds::find(551)->definition.moneyColumns)).ok);
    const QString text = printed(QStringLiteral("bydrug"));
    QVERIFY2(text.contains(Shop + QStringLiteral("批发销售报表(按药品汇总)")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("查询条件：从") + at(0) + QStringLiteral(" 到") + at(23, 59, 59)), qPrintable(text));
    // 18.00 is what is left of D001, and 30.00 is the total once the 12.00 of D005 is added.
    for (const char *shown : {"测试药品D001", "西药", "中成药", "盒", "第一药厂", "18.00", "合计金额：(元)", "30.00"})
        QVERIFY2(text.contains(QString::fromUtf8(shown)), shown);
    QVERIFY(script.shown().isEmpty());
}

// 555 and 559 take both ends of the range; 556 takes the whole last day.
void TestRptWholesale::lineListRanges_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("formColumn");
    QTest::addColumn<QStringList>("forms");
    // The sale of exactly 09:00 is in the range. Its number comes twice because the list has a row
    // per line and the bill has two lines, D001 and D005.
    QTest::newRow("555 sale at the start") << 555 << at(9) << at(12) << "单号" << QStringList{saleNo(1), saleNo(1), saleNo(2)};
    // The sale of exactly 10:00 is still in a range that ends at 10:00.
    QTest::newRow("555 sale at the end") << 555 << at(0) << at(10) << "单号" << QStringList{saleNo(1), saleNo(1), saleNo(2)};
    // One second past the first sale is enough to leave it out.
    QTest::newRow("555 after the first") << 555 << at(9, 0, 1) << at(23) << "单号" << QStringList{saleNo(2)};
    // The third sale is on account too but held, so the second stands alone.
    QTest::newRow("559 on account only") << 559 << at(0) << at(23) << "单号" << QStringList{saleNo(2)};
    // The range ends at 00:00:00 of the 10th, and the return of 15:00 that day is listed all the
    // same: for this kind the end's date counts, not its time.
    QTest::newRow("556 end day at 15:00") << 556 << at(0, 0, 0, -1) << at(0) << "退货单号"
                                         << QStringList{QStringLiteral("BT202603100000021000")};
    // Taking the last day whole must not reach into the next one: a range ending on the 9th leaves
    // out the return of the 10th.
    QTest::newRow("556 the day before") << 556 << at(0, 0, 0, -2) << at(23, 0, 0, -1) << "退货单号" << QStringList();
}

void TestRptWholesale::lineListRanges()
{
    QFETCH(int, kind);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, formColumn);
    QFETCH(QStringList, forms);
    const QString d001 = QStringLiteral("D001"), d005 = QStringLiteral("D005");
    sell(saleNo(1), QStringLiteral("C01"), QStringLiteral("0004"), false, {{d001, "3"}, {d005, "2"}}, at(9));
    sell(saleNo(2), QStringLiteral("C02"), QStringLiteral("0003"), true, {{d001, "1"}}, at(10));
    // Held and on account, so that the row for 559 shows that being on account isn't enough to be
    // listed.
    sell(saleNo(3), QStringLiteral("C02"), QStringLiteral("0003"), true, {{d001, "1"}}, at(11), false);
    giveBack(QStringLiteral("BT202603100000021000"), saleNo(1), QStringLiteral("C01"), "1", at(15));
    Msg::Script script;
    const Answer a = ask(2, kind, start, end);
    QVERIFY(a.ok);
    QCOMPARE(columnTexts(a.rows, formColumn), forms);
    QVERIFY(script.shown().isEmpty());
}

// A condition on 购货单位 reaches the statement after the range, its value
// bound (a quote in it is a quote); the print then shows those rows.
void TestRptWholesale::lineListFilterReachesTheQuery()
{
    standardDay();
    Msg::Script script;
    ReportKinds::KindFilter filter;
    // The condition names the column by its heading in the report and leaves the value as a
    // placeholder; args supplies the values.
    filter.condition = QStringLiteral("\"购货单位\" = ?");
    filter.args = {QStringLiteral("二号客户")};
    const Answer a = ask(2, 555, at(0), at(23, 59, 59), QString(), filter);
    QVERIFY(a.ok);
    QCOMPARE(columnTexts(a.rows, QStringLiteral("单号")), QStringList{saleNo(2)});
    // The sale is on account, so its 6.00 stands in the on-account column and the cash column is
    // zero.
    QCOMPARE(Money::fromStored(a.rows.value(0, QStringLiteral("挂帐销售金额"))), m("6"));
    QCOMPARE(Money::fromStored(a.rows.value(0, QStringLiteral("现金销售金额"))), Money());

    // Pasted into the statement, this text would make the condition true for every row; as a bound
    // value it is merely a client name that nobody has, and no row comes back.
    filter.args = {QStringLiteral("x' OR '1'='1")};
    QCOMPARE(ask(2, 555, at(0), at(23, 59, 59), QString(), filter).rows.count(), 0);

    // The filter is left empty here on purpose: the print has to show the rows handed in, those of
    // 二号客户, and not query the range again, which would bring 康泰诊所 back.
    QVERIFY(ask(3, 555, at(0), at(23, 59, 59), QString(), {}, a.rows.withMoney({QStringLiteral("销售金额")})).ok);
    const QString text = printed(QStringLiteral("filtered"));
    QVERIFY2(text.contains(Shop + QStringLiteral("批发实际销售记录")) && text.contains(QStringLiteral("二号客户"))
                 && !text.contains(QStringLiteral("康泰诊所")),
             qPrintable(text));
    QVERIFY(script.shown().isEmpty());
}

// Each region is paired with the client that must appear and the one that must not, so a print
// that ignored the region would fail in each row.
void TestRptWholesale::regionPrinted_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("region");
    QTest::addColumn<QString>("client");
    QTest::addColumn<QString>("other");
    QTest::newRow("557 华东") << 557 << "华东" << "康泰诊所" << "二号客户";
    QTest::newRow("557 quoted") << 557 << "O'Brien区" << "二号客户" << "康泰诊所";
    QTest::newRow("558 华东") << 558 << "华东" << "康泰诊所" << "二号客户";
    QTest::newRow("558 quoted") << 558 << "O'Brien区" << "二号客户" << "康泰诊所";
}

void TestRptWholesale::regionPrinted()
{
    QFETCH(int, kind);
    QFETCH(QString, region);
    QFETCH(QString, client);
    QFETCH(QString, other);
    standardDay();
    Msg::Script script;
    const Answer a = ask(2, kind, at(0), at(23, 59, 59), region);
    QVERIFY(a.ok);
    // The region is passed again with the print request, since the rows alone don't carry the text
    // after 地区：.
    QVERIFY(ask(4, kind, at(0), at(23, 59, 59), region, {}, a.rows).ok);
    QCOMPARE(m_outputs.size(), 1);
    QCOMPARE(m_outputs.last().first, 4);
    const QString text = printed(QStringLiteral("region"));
    QVERIFY2(text.contains(QStringLiteral("地区：") + region), qPrintable(text));
    QVERIFY2(text.contains(client) && !text.contains(other), qPrintable(text));
    QVERIFY2(text.contains(Shop + ReportKinds::catalogued(kind)->caption), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("合计金额：")), qPrintable(text));
    QVERIFY(script.shown().isEmpty());
}

void TestRptWholesale::ordersAgainstSales_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("keyColumn");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("figures");   // 订货数量, 订货金额, 销售数量, 销售金额 (quantities empty: none)
    QTest::addColumn<bool>("merged");
    // 5 boxes ordered at 6.00 make 30, and the 3 sold from the order make 18.
    QTest::newRow("61 ordered and sold") << 61 << "药品编码" << "D001" << QStringList{"5", "30", "3", "18"} << true;
    // An ordered drug of which nothing was sold keeps its row, with zeros on the sales side.
    QTest::newRow("61 not sold") << 61 << "药品编码" << "D005" << QStringList{"2", "12", "0", "0"} << true;
    QTest::newRow("62 class") << 62 << "类别编码" << "01" << QStringList{"", "30", "", "18"} << false;
    // The client's order adds up over both drugs, 30 + 12 = 42, against 18 sold.
    QTest::newRow("63 client") << 63 << "客户编码" << "C01" << QStringList{"", "42", "", "18"} << false;
    QTest::newRow("64 client and drug") << 64 << "药品编码" << "D001" << QStringList{"5", "30", "3", "18"} << true;
}

// Order O1 of 康泰诊所 (5 boxes of D001, 2 of D005 at 6.00) checked, 3 boxes
// of D001 sold from it; order O2 held, and a sale made without an order,
// count nowhere.
void TestRptWholesale::ordersAgainstSales()
{
    QFETCH(int, kind);
    QFETCH(QString, keyColumn);
    QFETCH(QString, key);
    QFETCH(QStringList, figures);
    QFETCH(bool, merged);
    Connection &c = conn();
    const QString o1 = QStringLiteral("BO202603100000011000"), o2 = QStringLiteral("BO202603100000021000");
    OrderFixture::Head h;
    h.formNo = o1;
    OrderFixture::save(c, h, {{QStringLiteral("D001"), QStringLiteral("HE"), m("6"), m("5")},
                              {QStringLiteral("D005"), QStringLiteral("HE"), m("6"), m("2")}});
    QCOMPARE(OrderFixture::check(c, o1), 0);
    // The head is used again with a new number, and this order is never checked. Counted, its 9
    // boxes would make the ordered quantity of D001 14 instead of 5.
    h.formNo = o2;
    OrderFixture::save(c, h, {{QStringLiteral("D001"), QStringLiteral("HE"), m("6"), m("9")}});
    sell(saleNo(1), QStringLiteral("C01"), QStringLiteral("0004"), false, {{QStringLiteral("D001"), "3"}}, at(9), true, o1);
    // These 7 boxes name no order. Counted, they would make the sold quantity of D001 10 instead
    // of 3.
    sell(saleNo(2), QStringLiteral("C01"), QStringLiteral("0004"), false, {{QStringLiteral("D001"), "7"}}, at(9));
    // The held order gets the same time as the checked one, so it can't be the date that keeps it
    // out of the report.
    c.exec(QStringLiteral("UPDATE BSOrderForm SET CreateDate = ?"), {at(8)});

    Msg::Script script;
    // Mode 1 needs no range; the test reads from it only whether the kind names columns to merge,
    // as 61 and 64 do and 62 and 63 don't.
    const Answer described = ask(1, kind, QString(), QString());
    QVERIFY(described.ok);
    QCOMPARE(described.merge.isEmpty(), !merged);
    const Answer a = ask(2, kind, at(0), at(23, 59, 59));
    QVERIFY(a.ok);
    // Both ordered drugs belong to the one client, so 63 has a single row; the other kinds have
    // two, by drug or by class.
    QCOMPARE(a.rows.count(), kind == 63 ? 1 : 2);
    const int r = rowOf(a.rows, keyColumn, key);
    QVERIFY(r >= 0);
    const QStringList columns{QStringLiteral("订货数量"), QStringLiteral("订货金额"), QStringLiteral("销售数量"),
                              QStringLiteral("销售金额")};
    for (int i = 0; i < columns.size(); ++i) {
        if (figures.at(i).isEmpty())
            continue;
        // Read from its stored form and compared as Money, so 30 and 30.0000 are equal.
        QCOMPARE(Money::fromStored(a.rows.value(r, columns.at(i))), *Money::parse(figures.at(i)));
    }
    // Outside the orders' day nothing is listed.
    QCOMPARE(ask(2, kind, at(0, 0, 0, 1), at(23, 0, 0, 1)).rows.count(), 0);
    QVERIFY(script.shown().isEmpty());
}

// A preview of 62 still open leaves the screen when it is previewed again.
void TestRptWholesale::ordersByClassPreviewedTwice()
{
    // With the hook off, a preview opens its real dialog, which is what this test counts;
    // cleanup() deletes what is left on the screen.
    modReport::onOutput = nullptr;
    Msg::Script script;
    // No bill is saved in this test, so the preview has to open for an empty list as well.
    const Answer a = ask(2, 62, at(0), at(23, 59, 59));
    QVERIFY(a.ok);
    QVERIFY(ask(3, 62, at(0), at(23, 59, 59), QString(), {}, a.rows).ok);
    QCOMPARE(openPreviews(), 1);
    QVERIFY(ask(3, 62, at(0), at(23, 59, 59), QString(), {}, a.rows).ok);
    // Events still queued get their turn first, so the count that follows is of what stays on the
    // screen.
    QApplication::processEvents();
    QCOMPARE(openPreviews(), 1);
    QVERIFY(script.shown().isEmpty());
}

// Quantities in base units are summed as the drug's smallest units and
// turned into boxes once: two single tablets of a box of 12 are 0.1667 box,
// not twice 0.0833.
void TestRptWholesale::baseUnitSums_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("figures");
    // Sold: two single tablets and 2 boxes of 12, 26 tablets, 26 / 12 = 2.1667. Returned: 1 / 12 =
    // 0.0833. Left: 25 / 12 = 2.0833, worked out from the tablets and not from the two rounded
    // figures, whose difference would be 2.0834.
    QTest::newRow("551") << 551 << QStringList{"批发数量=2.1667", "批发退货数量=0.0833", "实际批发数量=2.0833"};
    // Two orders of one tablet each, both sold: 2 / 12 = 0.1667 on either side. The sale of 2
    // boxes names no order and doesn't count here.
    QTest::newRow("61") << 61 << QStringList{"订货数量=0.1667", "销售数量=0.1667"};
    QTest::newRow("64") << 64 << QStringList{"订货数量=0.1667", "销售数量=0.1667"};
}

void TestRptWholesale::baseUnitSums()
{
    QFETCH(int, kind);
    QFETCH(QStringList, figures);
    Connection &c = conn();
    const QString d009 = QStringLiteral("D009"), tablet = QStringLiteral("PI");
    // Two orders, each of one tablet and each sold in full by a bill of its own, so that the
    // report has two separate fractions of a box to add up.
    for (const char *no : {"BO202603100000011000", "BO202603100000021000"}) {
        OrderFixture::Head h;
        h.formNo = QString::fromLatin1(no);
        OrderFixture::save(c, h, {{d009, tablet, m("0.6"), m("1")}});
        QCOMPARE(OrderFixture::check(c, h.formNo), 0);
        // The sale takes the order's number with BS for BO, which gives the same numbers as
        // saleNo(1) and saleNo(2); the next sale therefore uses saleNo(3).
        const QString sale = QStringLiteral("BS%1").arg(h.formNo.mid(2));
        sellPieces(sale, QStringLiteral("C01"), {{d009, tablet, "0.6", "1", h.formNo}}, at(9), h.formNo);
    }
    c.exec(QStringLiteral("UPDATE BSOrderForm SET CreateDate = ?"), {at(8)});
    sellPieces(saleNo(3), QStringLiteral("C01"), {{d009, QStringLiteral("HE"), "6", "2"}}, at(10));
    // One tablet comes back from a sale made in boxes, so the sold and the returned quantity are
    // in different units until both are counted in tablets.
    ReturnFixture::save(c, ReturnFixture::head(QStringLiteral("BT202603100000011000"), saleNo(3)),
                        {ReturnFixture::line(d009, QString(), tablet, "0.6", "1", QStringLiteral("K01"))});
    QCOMPARE(ReturnFixture::check(c, QStringLiteral("BT202603100000011000")), 0);
    c.exec(QStringLiteral("UPDATE BTForm SET CreateDate = ?"), {at(14)});

    Msg::Script script;
    const Answer a = ask(2, kind, at(0), at(23, 59, 59));
    QVERIFY(a.ok);
    const int r = rowOf(a.rows, QStringLiteral("药品编码"), d009);
    QVERIFY(r >= 0);
    // Compared as text to four decimals, because the expected figures are rounded ones: 26 / 12
    // has no exact decimal form.
    for (const QString &figure : figures)
        QCOMPARE(Money::fromStored(a.rows.value(r, figure.section(QLatin1Char('='), 0, 0))).toString(4),
                 figure.section(QLatin1Char('='), 1));
    QVERIFY(script.shown().isEmpty());
}

// A sale taken over from an order, with a drug added to it by hand: what
// the order got is its own lines; the added drug was never ordered.
void TestRptWholesale::linesAddedToAnOrderedSale()
{
    Connection &c = conn();
    const QString o1 = QStringLiteral("BO202603100000011000");
    OrderFixture::Head h;
    h.formNo = o1;
    OrderFixture::save(c, h, {{QStringLiteral("D001"), QStringLiteral("HE"), m("6"), m("5")}});
    QCOMPARE(OrderFixture::check(c, o1), 0);
    c.exec(QStringLiteral("UPDATE BSOrderForm SET CreateDate = ?"), {at(8)});
    // The head names the order, but of the lines only that of D001 does. The reports have to go by
    // the line's order: going by the head would list D005 under kind 61.
    sellPieces(saleNo(1), QStringLiteral("C01"),
               {{QStringLiteral("D001"), QStringLiteral("HE"), "6", "3", o1}, {QStringLiteral("D005"), QStringLiteral("HE"), "6", "2"}},
               at(9), o1);

    Msg::Script script;
    const Answer byDrug = ask(2, 61, at(0), at(23, 59, 59));
    QVERIFY(byDrug.ok);
    QCOMPARE(columnTexts(byDrug.rows, QStringLiteral("药品编码")), QStringList{QStringLiteral("D001")});
    QCOMPARE(Money::fromStored(byDrug.rows.value(0, QStringLiteral("销售金额"))), m("18"));
    const Answer byClient = ask(2, 63, at(0), at(23, 59, 59));
    QVERIFY(byClient.ok);
    QCOMPARE(byClient.rows.count(), 1);
    QCOMPARE(Money::fromStored(byClient.rows.value(0, QStringLiteral("订货金额"))), m("30"));
    // 3 boxes at 6.00 make 18. With the 2 boxes added by hand it would be 30, and the order would
    // look sold in full.
    QCOMPARE(Money::fromStored(byClient.rows.value(0, QStringLiteral("销售金额"))), m("18"));
    QVERIFY(script.shown().isEmpty());
}

// A checked wholesale sale to a client of 华东, then 配送销售报表 ›
// 配送结算报表(&P) with 地区 华东: the client with its 批发金额, and the
// preview names the region.
void TestRptWholesale::settlementFromTheMenu()
{
    // The first sale is saved directly and not through sell(), because it has to keep the date the
    // save gives it: the window is used with the range it opens with, not with one around Day.
    Connection &c = conn();
    SaleFixture::Head h;
    h.formNo = saleNo(1);
    h.clientId = QStringLiteral("C01");
    h.jkfs = QStringLiteral("0");
    SaleFixture::save(c, h, {{QStringLiteral("D001"), QString(), QStringLiteral("HE"), m("6"), m("4"), QStringLiteral("K01"),
                              QString()}});
    QCOMPARE(SaleFixture::check(c, h.formNo), 0);
    // A sale of today to the client of the other region, so it's the choice of region that must
    // keep it out of the rows.
    sell(saleNo(2), QStringLiteral("C02"), QStringLiteral("0003"), false, {{QStringLiteral("D001"), "1"}},
         GetServerTime(0) + QStringLiteral(" 00:30:00"));

    Msg::Script script;
    frmMain *main = ReportTestSupport::shownMain();
    QAction *group = main->menuItem(QStringLiteral("mnuRptPs"));
    QVERIFY(group);
    QCOMPARE(group->text(), QStringLiteral("配送销售报表"));
    QAction *item = main->menuItem(QStringLiteral("mnuRpt557"));
    QVERIFY(item);
    QCOMPARE(item->text(), QStringLiteral("配送结算报表(&P)"));
    QVERIFY(item->isEnabled());
    item->trigger();
    // The window is looked up by the key it is registered under, kind included; a null here means
    // the menu item opened nothing or something else.
    auto *w = qobject_cast<frmReport *>(WindowRegistry::find(QStringLiteral("ShowReport:557")));
    QVERIFY(w);
    QCOMPARE(w->LblOption->text(), QStringLiteral("地区："));
    // findText() gives -1 for a region that isn't in the list, which would clear the choice; the
    // comparison after it catches that before the report is run.
    w->cboClient->setCurrentIndex(w->cboClient->findText(East));
    QCOMPARE(w->cboClient->currentText(), East);
    w->toolButtonClick(QStringLiteral("Refresh"));
    // The rows shown hold Money values already, so they're read as such and not through
    // fromStored: 4 boxes at 6.00 are 24.
    const RowSet rows = w->shownRows();
    QCOMPARE(columnTexts(rows, QStringLiteral("客户名称")), QStringList{QStringLiteral("康泰诊所")});
    QCOMPARE(rows.value(0, QStringLiteral("批发金额")).value<Money>(), m("24"));

    w->toolButtonClick(QStringLiteral("Preview"));
    QCOMPARE(m_outputs.size(), 1);
    // The preview button arrives at the hook as mode 3.
    QCOMPARE(m_outputs.last().first, 3);
    const QString text = printed(QStringLiteral("menu"));
    QVERIFY2(text.contains(QStringLiteral("地区：华东")), qPrintable(text));
    QVERIFY2(text.contains(Shop + QStringLiteral("配送结算报表")) && text.contains(QStringLiteral("康泰诊所"))
                 && text.contains(QStringLiteral("24.00")),
             qPrintable(text));
    QVERIFY(script.shown().isEmpty());
}

// A bill may hold a fraction of its second (an older store): a range to a day's last second takes a
// sale, a return and an order of 23:59:59.400, and none of the next day's
// 00:00:00.
void TestRptWholesale::endSecondCountsWhole_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("region");
    QTest::addColumn<QString>("keyColumn");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("figure");
    // The 2 boxes sold within the last second make 12. If the 4 boxes of the next midnight were
    // taken too, it would be 36.
    QTest::newRow("551 sale") << 551 << "" << "药品编码" << "D001" << "批发金额" << "12";
    // One box returned within the second makes 6; with the 3 of the next midnight it would be 24.
    QTest::newRow("551 return") << 551 << "" << "药品编码" << "D001" << "批发退货金额" << "6";
    QTest::newRow("552 sale") << 552 << "" << "类别编码" << "01" << "批发金额" << "12";
    QTest::newRow("552 return") << 552 << "" << "类别编码" << "01" << "批发退货金额" << "6";
    QTest::newRow("553 sale") << 553 << "" << "客户编码" << "C01" << "批发金额" << "12";
    QTest::newRow("553 return") << 553 << "" << "客户编码" << "C01" << "批发退货金额" << "6";
    QTest::newRow("554 sale") << 554 << "" << "销售员编码" << "0004" << "销售金额" << "12";
    QTest::newRow("554 return") << 554 << "" << "销售员编码" << "0004" << "销售退货金额" << "6";
    QTest::newRow("557 sale") << 557 << "华东" << "客户名称" << "康泰诊所" << "批发金额" << "12";
    QTest::newRow("557 return") << 557 << "华东" << "客户名称" << "康泰诊所" << "退货金额" << "6";
    QTest::newRow("558 sale") << 558 << "华东" << "单号" << saleNo(1) << "金额" << "12";
    // The return within the last second must still find its sale's row: 12 - 6 = 6.
    QTest::newRow("558 return of the sale") << 558 << "华东" << "单号" << saleNo(1) << "实际金额" << "6";
    // 5 boxes make 30; with the 9 boxes of the order dated at the next midnight it would be 84.
    QTest::newRow("61 order") << 61 << "" << "药品编码" << "D001" << "订货金额" << "30";
    QTest::newRow("61 sold of it") << 61 << "" << "药品编码" << "D001" << "销售金额" << "12";
    QTest::newRow("62 order") << 62 << "" << "类别编码" << "01" << "订货金额" << "30";
    QTest::newRow("63 order") << 63 << "" << "客户编码" << "C01" << "订货金额" << "30";
    QTest::newRow("64 sold of it") << 64 << "" << "药品编码" << "D001" << "销售金额" << "12";
}

void TestRptWholesale::endSecondCountsWhole()
{
    QFETCH(int, kind);
    QFETCH(QString, region);
    QFETCH(QString, keyColumn);
    QFETCH(QString, key);
    QFETCH(QString, column);
    QFETCH(QString, figure);
    Connection &c = conn();
    // The two moments on either side of the fraction: `last` is the final whole second of Day,
    // `next` the first moment that must be left out.
    const QDateTime last(Day, QTime(23, 59, 59)), next(Day.addDays(1), QTime(0, 0));
    const QString inside = withFraction(last.addMSecs(400)), after = withFraction(next);
    const QString o1 = QStringLiteral("BO202603100000011000"), o2 = QStringLiteral("BO202603100000021000");
    const QString d001 = QStringLiteral("D001");
    // Both orders are checked, unlike O2 in ordersAgainstSales(), so the date is the one thing
    // that can keep the second out.
    for (const auto &[no, boxes] : {std::pair{o1, "5"}, std::pair{o2, "9"}}) {
        OrderFixture::Head h;
        h.formNo = no;
        OrderFixture::save(c, h, {{d001, QStringLiteral("HE"), m("6"), m(boxes)}});
        QCOMPARE(OrderFixture::check(c, no), 0);
    }
    c.exec(QStringLiteral("UPDATE BSOrderForm SET CreateDate = ? WHERE BSOrderFormNo = ?"), {inside, o1});
    c.exec(QStringLiteral("UPDATE BSOrderForm SET CreateDate = ? WHERE BSOrderFormNo = ?"), {after, o2});
    // Sale, return and order of the first set are all dated 23:59:59.400, and those of the second
    // set all 00:00:00 of the next day.
    sell(saleNo(1), QStringLiteral("C01"), QStringLiteral("0004"), false, {{d001, "2"}}, inside, true, o1);
    sell(saleNo(2), QStringLiteral("C01"), QStringLiteral("0004"), false, {{d001, "4"}}, after, true, o2);
    giveBack(QStringLiteral("BT202603100000011000"), saleNo(1), QStringLiteral("C01"), "1", inside);
    giveBack(QStringLiteral("BT202603100000021000"), saleNo(2), QStringLiteral("C01"), "3", after);
    // The store holds the fraction: the test is one of the end second's fraction.
    for (const char *table : {"BSForm", "BTForm", "BSOrderForm"})
        QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE CreateDate > ? AND CreateDate < ?")
                              .arg(QString::fromLatin1(table)),
                          {last, next})
                     .toInt(),
                 1);

    Msg::Script script;
    // The range ends at 23:59:59 without a fraction, so a plain comparison with that end would
    // miss the bills 400 ms after it.
    const Answer a = ask(2, kind, at(0), at(23, 59, 59), region);
    QVERIFY(a.ok);
    const int r = rowOf(a.rows, keyColumn, key);
    QVERIFY2(r >= 0, qPrintable(columnTexts(a.rows, keyColumn).join(QLatin1Char(','))));
    QCOMPARE(Money::fromStored(a.rows.value(r, column)), *Money::parse(figure));
    QVERIFY(script.shown().isEmpty());
}

// QTEST_MAIN sets up the QApplication that the windows and dialogs need. The moc file is included
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestRptWholesale)
#include "tst_rpt_wholesale.moc"
