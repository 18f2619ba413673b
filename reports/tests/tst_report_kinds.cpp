// The summary reports offscreen with scripted messages, over stub kinds of
// the kind table on a small fixture view of one day's sales lines (and one
// line the day before and after): the entry by kind through the menu and the
// window registry, the four routines' mode and kind tests, the title width,
// the column rules, the filter on both roads, the print-outs read back as PDF
// text and the export.
#include "Connections.h"
#include "DataEnv.h"
#include "DbError.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MessageService.h"
#include "PrintLayoutServer.h"
#include "ReportKinds.h"
#include "ReportTestSupport.h"
#include "RowField.h"
#include "RptRender.h"
#include "StoreFixture.h"
#include "TestSupport.h"
#include "WindowRegistry.h"
#include "frmMain.h"
#include "frmReport.h"
#include "modReport.h"

#include <QAction>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QtTest>
#include <memory>

using ReportKinds::KindRequest;
using StoreFixture::m;

using ReportTestSupport::pdfText;
using ReportTestSupport::column;
using ReportTestSupport::reportWindow;

namespace {
const QString Shop = QStringLiteral("康宁药房");
// Counts the runs of the stub queries. Tests set it to 0 after a window has opened and then read
// how many times the database was asked again, which is how the query road and the grid road are
// told apart.
int g_queries = 0;
// While set, the stubs select from a table that does not exist, so the database itself rejects the
// statement and the real error path runs.
bool g_fail = false;

Connection &conn()
{
    return DataEnv::instance().Conn();
}

// The lines of the range (and the filter inside the query), by factory, class and name.
RowSet lines(Connection &c, const KindRequest &req)
{
    // Counted before the failure branch, so a rejected query counts as a run too.
    ++g_queries;
    if (g_fail)
        return c.query(QStringLiteral("SELECT 药品名称 FROM NoSuchReportTable"));
    // The text stops after WHERE because the range supplies the first condition; the filter's
    // conditions follow it and the ORDER BY comes last. The order of the calls is the order of the
    // finished statement.
    return ReportKinds::KindStatement(req)
        .text(QStringLiteral("SELECT 药品名称, 生产厂家, 药品类别, 数量, 金额, 销售时间 FROM vRptKindFixture WHERE "))
        .range(QStringLiteral("销售时间"))
        .filter()
        .text(QStringLiteral(" ORDER BY 生产厂家, 药品类别, 药品名称"))
        .run(c);
}

// Stock by drug, not by date: the stock choice on 数量.
RowSet stock(Connection &c, const KindRequest &req)
{
    ++g_queries;
    if (g_fail)
        return c.query(QStringLiteral("SELECT 药品名称 FROM NoSuchReportTable"));
    // There is no range to open the WHERE clause, so 1 = 1 stands there for the stock choice and
    // the filter to follow. Without a range the lines of yesterday and tomorrow are read as well,
    // nine rows in all. The time column is not selected.
    return ReportKinds::KindStatement(req)
        .text(QStringLiteral("SELECT 药品名称, 生产厂家, 药品类别, 数量, 金额 FROM vRptKindFixture WHERE 1 = 1"))
        .stock(QStringLiteral("数量"))
        .filter()
        .text(QStringLiteral(" ORDER BY 生产厂家, 药品类别, 药品名称"))
        .run(c);
}

void defineStubs()
{
    // Several tests replace a kind with a stub of their own, some capturing locals. Starting from
    // an empty table for each test drops those.
    ReportKinds::clearDefinitions();
    const QStringList money{QStringLiteral("金额")};
    const QString designer = QStringLiteral("RptKindFixture");
    // 12 filters inside its query, 11 and 81 in the grid; 13 stays undefined.
    ReportKinds::define(12, {lines, money, ReportKinds::RangeRule::DateTime, designer, QStringLiteral("测试窄报表")});
    // Apart from the layout name this is the definition of kind 12, query included. Which road a
    // condition takes is therefore settled by the kind's number, and tests that loop over 12 and
    // 11 compare the two roads on equal data.
    ReportKinds::define(11, {lines, money, ReportKinds::RangeRule::DateTime, designer, QStringLiteral("测试宽报表")});
    ReportKinds::define(81, {lines, money, ReportKinds::RangeRule::WholeDays, designer, QStringLiteral("测试宽报表")});
    ReportKinds::define(41, {stock, money, ReportKinds::RangeRule::DateTime, designer, QStringLiteral("测试宽报表")});
    // The last three kinds name neither a designer nor a layout. For 493 printsTheShownRows checks
    // that a preview then hands over nothing.
    ReportKinds::define(493, {lines, money, ReportKinds::RangeRule::WholeDays, QString(), QString()});
    ReportKinds::define(557, {lines, money, ReportKinds::RangeRule::DateTime, QString(), QString()});
    ReportKinds::define(1001, {stock, money, ReportKinds::RangeRule::DateTime, QString(), QString()});
}

// The names of the data rows shown (the total row left out), sorted.
QStringList shownNames(const frmReport &w)
{
    // Sorting makes the comparison independent of the order in the grid, so tests that care about
    // order read textMatrix instead. Duplicates are kept: a name on two lines appears twice, and
    // the expected lists must hold it twice.
    QStringList names;
    const RowSet rows = w.shownRows();
    for (int r = 0; r < rows.count(); ++r)
        names << rows.text(r, QStringLiteral("药品名称"));
    names.sort();
    return names;
}

QString totalOf(const frmReport &w, const QString &header)
{
    // Reads the last grid row, so it gives the total as long as the total row is at the bottom,
    // which gridRoadAfterSortAndBlankCells checks for a sorted grid. The text is the formatted
    // cell, for example "62.50".
    return w.grdData->textMatrix(w.grdData->rows() - 1, column(w, header));
}

void filter(frmReport &w, const QString &field, const QString &relation, const QString &value)
{
    // Works the filter panel as a user would: field, relation, value, then the button. The field
    // comes first because the relation is checked against it; 含有 on a figure ends up as 不等于. A
    // text missing from a list gives index -1 and so no choice at all.
    w.cboField->setCurrentIndex(w.cboField->findText(field));
    w.cboCondition->setCurrentIndex(w.cboCondition->findText(relation));
    w.txtValue->setText(value);
    QTest::mouseClick(w.cmdField, Qt::LeftButton);
}

// The day's drug names; the day before and after each hold one more line.
const QStringList DayNames{QStringLiteral("100号酒精"), QStringLiteral("50%酒精"), QStringLiteral("A_B胶囊"),
                           QStringLiteral("AxB胶囊"),   QStringLiteral("O'Neil片"), QStringLiteral("感冒灵"),
                           QStringLiteral("阿莫西林")};
}

class TestReportKinds : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Qt Test runs init and cleanup around each row of a data-driven test too, so a row may change
    // the edition, the rights or a kind's definition without putting it back. What is written to
    // the store is not undone.
    void init();
    void cleanup();

    void entry_data();
    void entry();
    void sameKindComesForwardWithoutQuery();
    void unknownKindsStayDisabled();
    void routinesRefuseModeAndKind();
    void titleWidth_data();
    void titleWidth();
    void gridColumns_data();
    void gridColumns();
    void filters_data();
    void filters();
    void refreshClearsEveryCondition();
    void rejectedStatementKeepsRowsAndFilter();
    void failedFirstQueryThenRefresh();
    void printStatesTheRangeOfItsRows();
    void gridRoadAfterSortAndBlankCells();
    void figuresAgreeThroughSortsAndNarrowing_data();
    void figuresAgreeThroughSortsAndNarrowing();
    void rangeBoundaries_data();
    void rangeBoundaries();
    void reportWritesNothing();
    void reportLetsWritersOn();
    void printsTheShownRows();
    void titleCentredOrAtTheLeft();
    void exports();
    void printHooks();
    void showsEveryControlAt1024x768();

private:
    frmReport *open(int kind);
    std::unique_ptr<TestStore> m_store;
    QDate m_day;
    // One entry per output caught by the hook set in init: the mode (3 preview, 4 print, 5
    // export), the finished report and the rows handed over with it.
    QVector<std::tuple<int, Rpt::Report, RowSet>> m_outputs;
};

void TestReportKinds::initTestCase()
{
    m_store = std::make_unique<TestStore>();
    Connection &c = conn();
    c.execScript(QStringLiteral(
        "CREATE TABLE RptKindLines (药品名称 VARCHAR(40), 生产厂家 VARCHAR(20), 药品类别 VARCHAR(20), 数量 INTEGER, "
        "金额 BIGINT, 销售时间 TIMESTAMP);\n"
        "CREATE VIEW vRptKindFixture AS SELECT 药品名称, 生产厂家, 药品类别, 数量, 金额, 销售时间 FROM RptKindLines"));
    // The window opens on the workstation's day.
    m_day = QDate::currentDate();
    // One sales line; dayOffset counts days from m_day, so 0 is the day the windows open on.
    struct Line {
        const char *name, *factory, *cls;
        int qty;
        const char *amount;
        int dayOffset;
        QTime time;
    };
    // The seven lines of the day add up to 62.50 (12.50 + 30.00 + 8.00 + 3.00 + 6.00 + 2.00 +
    // 1.00). The line of the next day (20.00) and that of the day before (24.00) repeat names
    // already there, so a range that is too wide shows as a doubled name. Many expected totals
    // below rest on these amounts; change them together.
    const Line rows[] = {
        {"阿莫西林", "F1", "抗生素", 5, "12.50", 0, QTime(9, 0)},  {"感冒灵", "F1", "感冒药", 10, "30.00", 0, QTime(10, 0)},
        {"O'Neil片", "F2", "感冒药", 2, "8.00", 0, QTime(11, 0)},  {"50%酒精", "F2", "消毒", 1, "3.00", 0, QTime(12, 0)},
        {"100号酒精", "F2", "消毒", 3, "6.00", 0, QTime(13, 0)},   {"A_B胶囊", "F3", "胶囊", 4, "2.00", 0, QTime(14, 0)},
        {"AxB胶囊", "F3", "胶囊", 6, "1.00", 0, QTime(15, 0)},     {"阿莫西林", "F1", "抗生素", 7, "20.00", 1, QTime(9, 0)},
        {"感冒灵", "F1", "感冒药", 8, "24.00", -1, QTime(23, 0)},
    };
    // The amount goes in as its stored integer, since the column is a BIGINT. The kinds list 金额
    // among their money columns, which is what brings it back as Money; the quantity is a plain
    // integer.
    for (const Line &l : rows)
        c.exec(QStringLiteral("INSERT INTO RptKindLines VALUES (?, ?, ?, ?, ?, ?)"),
               {QString::fromUtf8(l.name), QString::fromUtf8(l.factory), QString::fromUtf8(l.cls), l.qty,
                m(l.amount).toStored(), QDateTime(m_day.addDays(l.dayOffset), l.time)});
    // Lines at the edges of two days (the day five days back and the next),
    // for the range rules.
    c.execScript(QStringLiteral("CREATE TABLE RptKindEdges (药品名称 VARCHAR(40), 数量 INTEGER, 销售时间 TIMESTAMP)"));
    // Day D0 is five days back and D1 four. The lines sit in a table of their own, so they cannot
    // disturb the counts and totals of the main fixture.
    const QDate d = m_day.addDays(-5);
    const struct {
        const char *name;
        int day;
        QTime time;
    } edges[] = {{"D-1 23:59:59", -1, QTime(23, 59, 59)}, {"D0 00:00:00", 0, QTime(0, 0, 0)},
                 {"D0 00:00:01", 0, QTime(0, 0, 1)},      {"D1 23:59:59", 1, QTime(23, 59, 59)},
                 {"D1 23:59:59.7", 1, QTime(23, 59, 59, 700)},
                 {"D2 00:00:00", 2, QTime(0, 0, 0)}};
    // Each line is named after its own time, so a failed comparison tells directly which edge was
    // wrongly taken or left out. The quantity is 1 throughout, which rangeBoundaries uses for a
    // condition that drops nothing.
    for (const auto &e : edges)
        c.exec(QStringLiteral("INSERT INTO RptKindEdges VALUES (?, 1, ?)"),
               {QString::fromUtf8(e.name), QDateTime(d.addDays(e.day), e.time)});
    // The same columns laid out narrower and wider than the title.
    using Col = PrintLayoutServer::LayoutColumn;
    // These widths add up to 3000, those of the wide layout below to 10500.
    // titleCentredOrAtTheLeft needs both: with the narrow one the title is wider than the columns,
    // with the wide one there is room to centre it.
    PrintLayoutServer::writeLayoutRows(c, QStringLiteral("测试窄报表"),
                                       std::vector<Col>{{"药品名称", 1200, "左", "S"}, {"生产厂家", 300, "左", "N"},
                                                        {"药品类别", 300, "左", "N"}, {"数量", 500, "右", "S"},
                                                        {"金额", 700, "右", "S"}});
    PrintLayoutServer::writeLayoutRows(c, QStringLiteral("测试宽报表"),
                                       std::vector<Col>{{"药品名称", 3000, "左", "S"}, {"生产厂家", 2000, "左", "Y"},
                                                        {"药品类别", 2000, "左", "Y"}, {"数量", 1500, "右", "S"},
                                                        {"金额", 2000, "右", "S"}});
}

void TestReportKinds::cleanupTestCase()
{
    // The definitions go while the store still exists; the store is closed last.
    ReportKinds::clearDefinitions();
    m_store.reset();
}

void TestReportKinds::init()
{
    // cleanup empties the registry after each test, so the report windows are registered again for
    // each one.
    WindowRegistry::clear();
    modReport::registerWindows();
    defineStubs();
    g_queries = 0;
    g_fail = false;
    // The full edition is the starting point; gridColumns and failedFirstQueryThenRefresh lower
    // it, as some columns are hidden in the smaller editions.
    gVersion.Edition = 2;
    gSysPara = SysParaInfo();
    gSysPara.ShopName = Shop;
    gShopId = QStringLiteral("1000");
    gCurUser = LoginUser();
    gCurUser.UserID = QStringLiteral("0002");
    // Each right is granted. unknownKindsStayDisabled takes a single one away by its position in
    // this string.
    gCurUser.RightIndex = QString(100, QLatin1Char('1'));
    m_outputs.clear();
    // With the hook set, previews, prints and exports end in m_outputs and no dialog or file
    // appears. Tests that need the real preview window or the export's own message set the hook
    // back to null first.
    modReport::onOutput = [this](int mode, const Rpt::Report &r, const RowSet &rows) {
        m_outputs.append({mode, r, rows});
    };
}

void TestReportKinds::cleanup()
{
    // The main window goes first and takes the report windows in its work area with it; then the
    // registry is cleared. The hook captures this object, so it must not stay set after the test.
    if (frmMain::exists())
        delete frmMain::instance();
    WindowRegistry::clear();
    modReport::onOutput = nullptr;
}

// A kind's window opened through the menu of the main window.
frmReport *TestReportKinds::open(int kind)
{
    // Calls ShowReport for the kind after making sure the main window is shown; the click on the
    // menu item itself is covered by entry(). The result is null when no window for the kind was
    // opened, hence the checks by the callers.
    return ReportTestSupport::openReport(kind);
}

void TestReportKinds::entry_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("menuItem");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("pickers");
    QTest::addColumn<QString>("option");   // label and chosen item of the option box, or empty
    QTest::addColumn<QStringList>("merge");
    QTest::addColumn<int>("daysBack");
    QTest::addColumn<QStringList>("names");

    const QStringList factoryClass{QStringLiteral("生产厂家"), QStringLiteral("药品类别")};
    QTest::newRow("by date, no merge") << 12 << "mnuRpt12" << "订货报表(按类别汇总)" << true << "" << QStringList()
                                       << 0 << DayNames;
    QTest::newRow("by date, merged") << 11 << "mnuRpt11" << "订货报表(按药品汇总)" << true << "" << factoryClass << 0
                                     << DayNames;
    // No range applies, so all nine lines appear, two names doubled. The merge columns name 生产厂商
    // while the stub delivers 生产厂家, so the factory cells stay unmerged and the last check of
    // entry() expects a span of 1.
    QTest::newRow("stock, not by date, in stock only")
        << 41 << "mnuRpt41" << "库存报表(库存汇总)" << false << "库存条件：有库存"
        << QStringList{QStringLiteral("生产厂商"), QStringLiteral("药品类别")} << 0
        << (DayNames + QStringList{QStringLiteral("感冒灵"), QStringLiteral("阿莫西林")});
    QTest::newRow("profit family, whole days")
        << 81 << "mnuRpt81" << "利润报表(按药品汇总)" << true << ""
        << QStringList{QStringLiteral("药品编码"), QStringLiteral("药品名称"), QStringLiteral("药品类别"),
                       QStringLiteral("生产厂家")}
        << 0 << DayNames;
    // The range reaches back thirty days but still ends today, so the line of the day before joins
    // in (感冒灵 twice) and that of the next day does not.
    QTest::newRow("thirty days back") << 493 << "mnuRpt493" << "滞销药品库存明细报表" << true << ""
                                      << QStringList{QStringLiteral("库房编号"), QStringLiteral("药品编码")} << 30
                                      << (DayNames + QStringList{QStringLiteral("感冒灵")});
    // The option here is the label alone. entry() leaves the chosen item of this kind out of the
    // comparison.
    QTest::newRow("region of the delivery kinds") << 557 << "mnuRpt557" << "配送结算报表" << true << "地区："
                                                  << QStringList{QStringLiteral("客户名称")} << 0 << DayNames;
}

void TestReportKinds::entry()
{
    QFETCH(int, kind);
    QFETCH(QString, menuItem);
    QFETCH(QString, caption);
    QFETCH(bool, pickers);
    QFETCH(QString, option);
    QFETCH(QStringList, merge);
    QFETCH(int, daysBack);
    QFETCH(QStringList, names);
    Msg::Script script;
    frmMain *main = frmMain::instance();
    main->resize(1024, 768);
    // The menu has to be built before its items can be looked up, and an item is enabled only for
    // a kind that is defined and allowed to the user.
    main->SetMenu();
    main->show();
    QAction *item = main->menuItem(menuItem);
    QVERIFY(item && item->isEnabled());
    item->trigger();
    frmReport *w = reportWindow(kind);
    QVERIFY(w);
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join(QLatin1Char('\n'))));
    QCOMPARE(w->windowTitle(), caption);
    QCOMPARE(w->reportNo(), kind);
    QCOMPARE(w->dtpStart->isEnabled() && w->fraDate->isEnabled(), pickers);
    // The end picker stands on the last second of today. The start picker is at 00:00:00 of the
    // same day, or at 23:59:59 thirty days back for kind 493, whose whole-day rule ignores the
    // time.
    QCOMPARE(w->dtpEnd->dateTime(), QDateTime(m_day, QTime(23, 59, 59)));
    // The whole day from its first second (kind 493 thirty days back).
    QCOMPARE(w->dtpStart->dateTime(), QDateTime(m_day.addDays(-daysBack), QTime(daysBack ? 23 : 0, daysBack ? 59 : 0,
                                                                                  daysBack ? 59 : 0)));
    QCOMPARE(w->fradq->isVisible(), !option.isEmpty());
    if (!option.isEmpty())
        QCOMPARE(w->LblOption->text() + (kind == 557 ? QString() : w->cboClient->currentText()), option);
    QCOMPARE(w->mergeColumns(), merge);
    QStringList expected = names;
    expected.sort();
    QCOMPARE(shownNames(*w), expected);
    // The field list leaves nothing out here; the relations are the seven.
    QCOMPARE(w->cboCondition->count(), 7);
    QVERIFY(w->cboField->findText(QStringLiteral("药品名称")) >= 0);

    // Equal neighbours of the merge columns share a cell, inside the runs to their left.
    const int factory = column(*w, QStringLiteral("生产厂家"));
    // rowSpan counts data rows from 0, while textMatrix has the header as row 0. The kind's order
    // gives rows 0 and 1 to F1, 2 to 4 to F2, and 5 and 6 to F3. With header and total row the
    // grid has 9 rows, so the total row is rows() - 2 = 7 for rowSpan.
    const int cls = column(*w, QStringLiteral("药品类别"));
    if (kind == 11) {
        QCOMPARE(w->grdData->rowSpan(0, factory), 2);   // F1: 感冒灵, 阿莫西林
        QCOMPARE(w->grdData->rowSpan(2, factory), 3);   // F2
        QCOMPARE(w->grdData->rowSpan(2, cls), 1);       // 感冒药 once
        QCOMPARE(w->grdData->rowSpan(3, cls), 2);       // 消毒 twice, inside F2
        QCOMPARE(w->grdData->rowSpan(5, cls), 2);       // 胶囊 twice, inside F3
        QCOMPARE(w->grdData->rowSpan(w->grdData->rows() - 2, factory), 1);   // the total row
    } else if (!merge.contains(QStringLiteral("生产厂家"))) {
        // Even where two neighbours hold the same factory, a column outside the merge list keeps
        // single cells.
        QCOMPARE(w->grdData->rowSpan(0, factory), 1);
    }
}

void TestReportKinds::sameKindComesForwardWithoutQuery()
{
    Msg::Script script;
    frmReport *w = open(11);
    QVERIFY(w);
    // Opening a window costs exactly one query, the baseline for the zero expected further down.
    QCOMPARE(g_queries, 1);
    frmReport *other = open(12);
    QVERIFY(other && other != w);
    auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget());
    QVERIFY(sub);
    // Minimised and behind the window of kind 12, the old window has to be both restored and
    // activated to pass the checks below.
    sub->showMinimized();
    // Set back after kind 12 has opened, since that window's own query was counted as well.
    g_queries = 0;
    // The menu, the registry and the entry all bring the open window forward.
    frmMain::instance()->menuItem(QStringLiteral("mnuRpt11"))->trigger();
    ShowReport(11);
    QCOMPARE(reportWindow(11), w);
    QCOMPARE(g_queries, 0);
    QVERIFY(sub->isMaximized());
    QCOMPARE(frmMain::instance()->mdiArea()->activeSubWindow(), sub);
    // Still the windows of 11 and 12: neither the menu nor ShowReport made a second window for a
    // kind already open.
    QCOMPARE(frmMain::instance()->mdiArea()->subWindowList().size(), 2);
    QVERIFY(script.shown().isEmpty());
}

void TestReportKinds::unknownKindsStayDisabled()
{
    Msg::Script script;
    frmMain *main = frmMain::instance();
    main->SetMenu();
    // Kind 13 is catalogued but not defined yet; 9999 is no kind at all.
    QVERIFY(!main->isItemEnabled(QStringLiteral("mnuRpt13")));
    QVERIFY(main->isItemEnabled(QStringLiteral("mnuRpt12")));
    // A kind without a definition has no entry in the registry, so it cannot be opened by its key
    // either.
    QVERIFY(!WindowRegistry::has(QStringLiteral("ShowReport:13")));
    QVERIFY(!WindowRegistry::has(QStringLiteral("ShowReport:9999")));
    ShowReport(13);
    ShowReport(9999);
    // A key whose part after the colon is no number is refused with a plain false and no message.
    QVERIFY(!WindowRegistry::open(QStringLiteral("ShowReport:abc")));
    QVERIFY(!reportWindow(13));
    QVERIFY(script.shown().isEmpty());

    // Without the report menu's right nothing opens, whoever asks.
    gCurUser.RightIndex = QString(100, QLatin1Char('1'));
    // Rights are numbered from 1 and the string from 0, so right 40 is the character at index 39.
    // The menu is built again afterwards because it reads the rights when SetMenu runs.
    gCurUser.RightIndex[40 - 1] = QLatin1Char('0');
    main->SetMenu();
    QVERIFY(!main->isItemEnabled(QStringLiteral("mnuRpt12")));
    // ShowReport checks the right itself and does not rely on the disabled menu item. The single
    // message in the script comes from this call; building the menu says nothing.
    ShowReport(12);
    QVERIFY(!reportWindow(12));
    QCOMPARE(script.texts(), QStringList{QStringLiteral("你没有此权限！！")});
}

void TestReportKinds::routinesRefuseModeAndKind()
{
    Msg::Script script;
    QStringList merge;
    QString caption;
    bool byDate = true;
    RowSet rs;
    QString start = QStringLiteral("2026-3-4 5:06:07"), end = QStringLiteral("2026-03-05");
    // 0 and 6 lie just outside the modes used in these tests, 1 to 5. The start text must come
    // back untouched, which shows that the mode is tested before the dates are rewritten.
    for (int mode : {0, 6}) {
        QVERIFY(!GetReportINfoJH(mode, 12, merge, caption, byDate, rs, start, end, false, QString()));
        QCOMPARE(start, QStringLiteral("2026-3-4 5:06:07"));
    }
    QCOMPARE(script.texts(), (QStringList{QStringLiteral("非法打印命令！！"), QStringLiteral("非法打印命令！！")}));
    QCOMPARE(script.shown().first().title, QStringLiteral("提示"));
    script.clear();

    // A kind of another family, and a catalogued kind not defined yet.
    QVERIFY(!GetReportINfoLR(1, 41, merge, caption, byDate, rs, start, end, false));
    QVERIFY(!GetReportINfoJH(1, 13, merge, caption, byDate, rs, start, end, false, QString()));
    QCOMPARE(script.texts(), (QStringList{QStringLiteral("报表信息错误！！"), QStringLiteral("报表信息错误！！")}));
    // Both dates are rewritten in place to yyyy-MM-dd hh:mm:ss although the kind was refused:
    // 2026-3-4 5:06:07 gains its zeros and the bare 2026-03-05 gets midnight. The order is thus
    // mode, dates, kind, and a caller's strings may change even when the call returns false.
    QCOMPARE(start, QStringLiteral("2026-03-04 05:06:07"));
    QCOMPARE(end, QStringLiteral("2026-03-05 00:00:00"));
    script.clear();

    // Describe with empty dates: the kind's caption, flag and merge columns, no message.
    QString none1, none2;
    QVERIFY(GetReportINfoKC(1, 41, merge, caption, byDate, rs, none1, none2, false, QString()));
    QCOMPARE(caption, QStringLiteral("库存报表(库存汇总)"));
    // byDate was true before the call, so this shows that the routine wrote it and did not leave
    // the old value.
    QVERIFY(!byDate);
    QCOMPARE(merge, (QStringList{QStringLiteral("生产厂商"), QStringLiteral("药品类别")}));
    QVERIFY(none1.isEmpty() && none2.isEmpty());

    // A failed query is logged under the module and routine; the stock routine also shows it.
    g_fail = true;
    QString s = QStringLiteral("2026-03-04 00:00:00"), e = QStringLiteral("2026-03-04 23:59:59");
    // The order routine reports the failure by its return value and the log alone, so its caller
    // has to tell the user. The stock routine shows one box as well, which the count of 1 below
    // pins down.
    QVERIFY(!GetReportINfoJH(2, 12, merge, caption, byDate, rs, s, e, false, QString()));
    QVERIFY(script.shown().isEmpty());
    QVERIFY(!GetReportINfoKC(2, 41, merge, caption, byDate, rs, s, e, false, QString()));
    QCOMPARE(script.shown().size(), 1);
    // Both failures go to the same log file. The module and routine names are matched letter by
    // letter as they are logged.
    QFile log(m_store->env.file(QStringLiteral("Error.txt")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    QVERIFY(text.contains(QStringLiteral("modReprot")));
    QVERIFY(text.contains(QStringLiteral("GetReportINfoJH")));
    QVERIFY(text.contains(QStringLiteral("GetReportINfoKC")));
}

void TestReportKinds::titleWidth_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("size");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("newSize");
    // The width is the number of characters times the size times 22: 10 x 12 x 22 = 2640. Latin
    // and Chinese characters count the same, as the row with "ab" shows.
    QTest::newRow("whole size") << "一二三四五六七八九十" << 12.0 << 2640.0 << 12.0;
    // The size is rounded with halves going to the even number, and where the result is below the
    // size, 1 is added to the size. 12.5 rounds to 12, so it becomes 13.5 and the width 10 x 13.5
    // x 22 = 2970. 11.5 rounds up to 12 and stays, giving 2530. 9.25 rounds to 9 and becomes
    // 10.25.
    QTest::newRow("half above an even size goes up") << "一二三四五六七八九十" << 12.5 << 2970.0 << 13.5;
    QTest::newRow("half below an even size stays") << "一二三四五六七八九十" << 11.5 << 2530.0 << 11.5;
    QTest::newRow("a little above goes up") << "ab" << 9.25 << 2.0 * 10.25 * 22 << 10.25;
    QTest::newRow("empty") << "" << 12.0 << 0.0 << 12.0;
}

void TestReportKinds::titleWidth()
{
    QFETCH(QString, text);
    QFETCH(double, size);
    QFETCH(double, width);
    QFETCH(double, newSize);
    // The size is passed by reference and may come back larger. The caller has to use the new
    // value for the font, or text and width no longer match.
    QCOMPARE(GetTitleWidth(text, size), width);
    QCOMPARE(size, newSize);
}

void TestReportKinds::gridColumns_data()
{
    // The edition decides whether some columns are shown: 0 is retail, 1 wholesale and 2 the full
    // one. An expected width of 0 means a hidden column, which stays in the grid and can still be
    // found by its header.
    QTest::addColumn<int>("edition");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("alignment");   // 0: not compared
    QTest::newRow("bill number") << 2 << "进货单号" << 1600 << 0;
    QTest::newRow("quantity") << 2 << "数量" << 1200 << 7;
    QTest::newRow("unit price") << 2 << "进货单价" << 1200 << 0;
    QTest::newRow("by its bytes") << 2 << "药品名称" << 1600 << 0;
    QTest::newRow("margin centred") << 2 << "毛利率" << 1200 << 4;
    QTest::newRow("wholesale price, retail edition") << 0 << "批发价" << 0 << 0;
    QTest::newRow("wholesale price, full edition") << 2 << "批发价" << 1200 << 0;
    // The name contains 批发 as 批发价 does, yet the column keeps its width in the retail edition.
    // Hiding goes by more than that part of the name.
    QTest::newRow("wholesale sales kept") << 0 << "销售批发" << 1600 << 0;
    // This total is hidden in the retail edition and the one of the next row in the wholesale
    // edition; the full edition shows the cost total at 1200.
    QTest::newRow("total cost, retail edition") << 0 << "合计成本金额" << 0 << 0;
    QTest::newRow("total sales, wholesale edition") << 1 << "合计销售金额" << 0 << 0;
    QTest::newRow("total cost, full edition") << 2 << "合计成本金额" << 1200 << 0;
    QTest::newRow("help code") << 2 << "助记符1" << 0 << 0;
    QTest::newRow("supplier help code") << 2 << "供货商助记符" << 0 << 0;
    QTest::newRow("unit name") << 2 << "UNITNAME" << 0 << 0;
    QTest::newRow("class name") << 2 << "ClsName" << 0 << 0;
}

void TestReportKinds::gridColumns()
{
    QFETCH(int, edition);
    QFETCH(QString, name);
    QFETCH(int, width);
    QFETCH(int, alignment);
    // The edition must be set before the window opens, because the columns are laid out when the
    // first rows arrive.
    gVersion.Edition = edition;
    Msg::Script script;
    // The query yields a text column and one column with the name under test. The name is quoted
    // so that mixed case such as ClsName comes back unchanged on an engine that folds plain names.
    ReportKinds::define(12, {[name](Connection &c, const KindRequest &) {
                                 return c.query(QStringLiteral("SELECT 'x' AS 药品, 1.5 AS %1").arg(Dialect::quoteIdent(name)));
                             },
                             {}, ReportKinds::RangeRule::DateTime, QString(), QString()});
    frmReport *w = open(12);
    QVERIFY(w);
    const int c = column(*w, name);
    // Column 0 is the row number, so a data column has to be found to the right of it; -1 would
    // mean the header is missing.
    QVERIFY(c > 0);
    QCOMPARE(w->grdData->colWidth(c), width);
    if (alignment)
        QCOMPARE(w->grdData->colAlignment(c), alignment);
    QCOMPARE(w->grdData->colWidth(0), 600);
    QCOMPARE(w->grdData->textMatrix(0, 0), QStringLiteral("序号"));
    // The unit, class and factory names are never offered as fields.
    const bool leftOut = name == QLatin1String("UNITNAME") || name == QLatin1String("ClsName");
    // Checked in both directions: the two names must be absent from the field list, and the others
    // must be there, even those whose column is hidden with width 0, such as the help codes.
    QCOMPARE(w->cboField->findText(name) < 0, leftOut);
}

// One table over both roads: conditions in order (field|relation|value), the
// names shown after them, and the relation the guard left for the last one.
void TestReportKinds::filters_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("conditions");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("panel");

    for (int kind : {12, 11}) {
        const QString road = kind == 12 ? QStringLiteral("query: ") : QStringLiteral("grid: ");
        // Adds the kind to the new row and hands the row back, so that each call below streams
        // just its conditions, names and panel text. The road in front of the name keeps the two
        // sets of rows apart.
        const auto row = [&](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(road + QString::fromUtf8(name))) << kind;
        };
        // More than 5 leaves 30.00, 12.50, 8.00 and 6.00. Of those 酒精 is in 100号酒精 alone, as 50%酒精
        // costs 3.00. If the second condition replaced the first, both would be shown.
        row("two conditions both apply") << QStringList{QStringLiteral("金额|大于|5"), QStringLiteral("药品名称|含有|酒精")}
                                         << QStringList{QStringLiteral("100号酒精")}
                                         << QStringLiteral("[金额] > 5 And [药品名称] LIKE '%酒精%'");
        row("percent literal") << QStringList{QStringLiteral("药品名称|含有|50%")} << QStringList{QStringLiteral("50%酒精")}
                               << QStringLiteral("[药品名称] LIKE '%50%%'");
        // The underscore stands for itself: as a wildcard it would let in AxB胶囊 too. The
        // lower-case value finds A_B, so 含有 does not mind the case, and the panel shows the value
        // as typed.
        row("underscore literal") << QStringList{QStringLiteral("药品名称|含有|a_b")}
                                  << QStringList{QStringLiteral("A_B胶囊")} << QStringLiteral("[药品名称] LIKE '%a_b%'");
        // The quote is doubled in the panel's text while the comparison uses the value as typed.
        row("quote literal") << QStringList{QStringLiteral("药品名称|等于|O'Neil片")}
                             << QStringList{QStringLiteral("O'Neil片")} << QStringLiteral("[药品名称] = 'O''Neil片'");
        // The whole value is compared as one name, and no line has that name.
        row("injection matches nothing") << QStringList{QStringLiteral("药品名称|等于|1' or '1'='1")} << QStringList()
                                         << QStringLiteral("[药品名称] = '1'' or ''1''=''1'");
        // 含有 makes no sense for a number, so the panel turns it into 不等于 and compares with 1.
        // 50%酒精 is the line with quantity 1 and drops out; 100号酒精 with 3 stays, and so does 感冒灵
        // with 10, although "10" contains a 1.
        row("contains on a figure becomes not equal")
            << QStringList{QStringLiteral("数量|含有|1")}
            << QStringList{QStringLiteral("100号酒精"), QStringLiteral("A_B胶囊"), QStringLiteral("AxB胶囊"),
                           QStringLiteral("O'Neil片"), QStringLiteral("感冒灵"), QStringLiteral("阿莫西林")}
            << QStringLiteral("[数量] <> 1");
        // Read as one thousand, above the largest amount of 30.00, so nothing remains. Read as 1
        // it would leave six lines. The panel keeps the comma.
        row("figure with a thousands separator") << QStringList{QStringLiteral("金额|大于|1,000")} << QStringList()
                                                 << QStringLiteral("[金额] > 1,000");
        row("amount to the fen") << QStringList{QStringLiteral("金额|等于|12.5")} << QStringList{QStringLiteral("阿莫西林")}
                                 << QStringLiteral("[金额] = 12.5");
    }
    // The value itself is not less than itself, so O'Neil片 goes. Names starting with a digit or
    // with A sort before it and stay; the two starting with a Chinese character sort after it and
    // go.
    QTest::newRow("grid: less removes an equal text")
        << 11 << QStringList{QStringLiteral("药品名称|小于|O'Neil片")}
        << QStringList{QStringLiteral("100号酒精"), QStringLiteral("50%酒精"), QStringLiteral("A_B胶囊"),
                       QStringLiteral("AxB胶囊")}
        << QStringLiteral("[药品名称] < 'O''Neil片'");
    QTest::newRow("grid: every row removed") << 11 << QStringList{QStringLiteral("数量|大于|1000")} << QStringList()
                                             << QStringLiteral("[数量] > 1000");
}

void TestReportKinds::filters()
{
    QFETCH(int, kind);
    QFETCH(QStringList, conditions);
    QFETCH(QStringList, names);
    QFETCH(QString, panel);
    Msg::Script script;
    frmReport *w = open(kind);
    QVERIFY(w);
    QCOMPARE(shownNames(*w), DayNames);
    // The query of the opening is not to be counted, just those caused by the conditions.
    g_queries = 0;
    for (const QString &cond : conditions) {
        const QStringList p = cond.split(QLatin1Char('|'));
        filter(*w, p[0], p[1], p[2]);
    }
    // The changed relation is also visible in the box, so the user sees which comparison was made.
    if (panel.startsWith(QStringLiteral("[数量] <>")))
        QCOMPARE(w->cboCondition->currentText(), QStringLiteral("不等于"));
    QCOMPARE(shownNames(*w), names);
    QCOMPARE(w->filterText(), panel);
    // The query road asks again for every condition; the grid road never does.
    QCOMPARE(g_queries, kind == 12 ? int(conditions.size()) : 0);
    QVERIFY(script.shown().isEmpty());

    // The total row adds what is shown; with no row left, a total row at 0.00 under the header.
    Money sum;
    // The sum is built from the rows handed out, not from the cells, so a total that is out of
    // step with the grid is noticed. It is rounded to 2 places because the total cell is compared
    // as shown.
    const RowSet shown = w->shownRows();
    for (int r = 0; r < shown.count(); ++r)
        sum += shown.value(r, QStringLiteral("金额")).value<Money>();
    if (names.isEmpty() && kind == 11) {
        // Two rows remain: the header and the total row. The quantity shows 0.00 as well, although
        // it holds whole numbers.
        QCOMPARE(w->grdData->rows(), 2);
        QCOMPARE(totalOf(*w, QStringLiteral("金额")), QStringLiteral("0.00"));
        QCOMPARE(totalOf(*w, QStringLiteral("数量")), QStringLiteral("0.00"));
    } else if (!names.isEmpty()) {
        QCOMPARE(w->grdData->cellMoney(w->grdData->rows() - 1, column(*w, QStringLiteral("金额"))), sum.rounded(2));
    }
}

void TestReportKinds::refreshClearsEveryCondition()
{
    Msg::Script script;
    // Two conditions are set first on purpose: a refresh that took back just the last one would
    // still leave a shorter list.
    for (int kind : {12, 11}) {
        frmReport *w = open(kind);
        filter(*w, QStringLiteral("金额"), QStringLiteral("大于"), QStringLiteral("5"));
        filter(*w, QStringLiteral("药品名称"), QStringLiteral("含有"), QStringLiteral("酒精"));
        QCOMPARE(shownNames(*w), QStringList{QStringLiteral("100号酒精")});
        w->toolButtonClick(QStringLiteral("Refresh"));
        QCOMPARE(shownNames(*w), DayNames);
        QVERIFY(w->filterText().isEmpty());
        // Index -1 means nothing is chosen. The panel is emptied together with the conditions, so
        // it does not go on showing one that no longer applies.
        QCOMPARE(w->cboField->currentIndex(), -1);
        QCOMPARE(w->cboCondition->currentIndex(), -1);
        QVERIFY(w->txtValue->text().isEmpty());
        QCOMPARE(totalOf(*w, QStringLiteral("金额")), QStringLiteral("62.50"));
        // A new condition after the refresh stands alone.
        filter(*w, QStringLiteral("药品名称"), QStringLiteral("等于"), QStringLiteral("感冒灵"));
        QCOMPARE(shownNames(*w), QStringList{QStringLiteral("感冒灵")});
        QCOMPARE(w->filterText(), QStringLiteral("[药品名称] = '感冒灵'"));
    }
    QVERIFY(script.shown().isEmpty());
}

void TestReportKinds::rejectedStatementKeepsRowsAndFilter()
{
    Msg::Script script;
    frmReport *w = open(12);
    filter(*w, QStringLiteral("金额"), QStringLiteral("大于"), QStringLiteral("5"));
    const QStringList before = shownNames(*w);
    // From here on the second condition's query is rejected. The window has to drop that condition
    // and keep the first one with its rows, so that the text of the filter and the grid still
    // agree.
    g_fail = true;
    filter(*w, QStringLiteral("药品名称"), QStringLiteral("含有"), QStringLiteral("酒精"));
    QCOMPARE(shownNames(*w), before);
    QCOMPARE(w->filterText(), QStringLiteral("[金额] > 5"));
    QCOMPARE(script.shown().size(), 1);
    QCOMPARE(script.shown().first().title, QStringLiteral("提示"));
    // A failed refresh keeps them as well.
    w->toolButtonClick(QStringLiteral("Refresh"));
    QCOMPARE(shownNames(*w), before);
    QCOMPARE(w->filterText(), QStringLiteral("[金额] > 5"));
    g_fail = false;
    filter(*w, QStringLiteral("药品名称"), QStringLiteral("含有"), QStringLiteral("酒精"));
    // This result needs both conditions. Had the failures lost the first one, 50%酒精 at 3.00 would
    // be listed too.
    QCOMPARE(shownNames(*w), QStringList{QStringLiteral("100号酒精")});
}

// A window whose first query failed is whole once a refresh brings rows:
// its columns laid out, its fields and relations listed.
void TestReportKinds::failedFirstQueryThenRefresh()
{
    Msg::Script script;
    // The retail edition hides 批发价, so its width of 0 after the refresh proves that the column
    // rules ran then and not just at the opening.
    gVersion.Edition = 0;
    // The statement has no filter() part, as kind 11 narrows the rows in the grid. The two extra
    // columns repeat the name and the amount under headers that have to be hidden.
    ReportKinds::define(11, {[](Connection &c, const KindRequest &req) {
                                 ++g_queries;
                                 if (g_fail)
                                     return c.query(QStringLiteral("SELECT 药品名称 FROM NoSuchReportTable"));
                                 return ReportKinds::KindStatement(req)
                                     .text(QStringLiteral("SELECT 药品名称, 药品名称 AS 助记符1, 金额 AS 批发价, 数量, 金额 "
                                                          "FROM vRptKindFixture WHERE "))
                                     .range(QStringLiteral("销售时间"))
                                     .run(c);
                             },
                             {QStringLiteral("金额"), QStringLiteral("批发价")}, ReportKinds::RangeRule::DateTime,
                             QString(), QString()});
    g_fail = true;
    frmReport *w = open(11);
    QVERIFY(w);
    // The window opens in spite of the failed query and shows one box. The count is checked again
    // at the end: neither the refresh nor the condition may add another.
    QCOMPARE(script.shown().size(), 1);
    g_fail = false;
    w->toolButtonClick(QStringLiteral("Refresh"));
    QCOMPARE(shownNames(*w), DayNames);
    QCOMPARE(w->grdData->colWidth(column(*w, QStringLiteral("助记符1"))), 0);
    QCOMPARE(w->grdData->colWidth(column(*w, QStringLiteral("批发价"))), 0);
    QCOMPARE(w->cboCondition->count(), 7);
    filter(*w, QStringLiteral("药品名称"), QStringLiteral("等于"), QStringLiteral("感冒灵"));
    QCOMPARE(shownNames(*w), QStringList{QStringLiteral("感冒灵")});
    QCOMPARE(script.shown().size(), 1);
}

// The condition line of a print-out states the range its rows were read
// for, also when the pickers were moved afterwards without a refresh.
void TestReportKinds::printStatesTheRangeOfItsRows()
{
    Msg::Script script;
    const QString day = m_day.toString(QStringLiteral("yyyy-MM-dd"));
    const QString read = QStringLiteral("查询条件：从") + day + QStringLiteral(" 00:00:00 到") + day
        + QStringLiteral(" 23:59:59");
    for (int kind : {11, 12}) {
        frmReport *w = open(kind);
        // The picker moves a day back without a refresh. A print-out that took its range from the
        // pickers would now claim a day whose lines are not among its rows.
        w->dtpStart->setDateTime(QDateTime(m_day.addDays(-1), QTime(0, 0, 0)));
        // The grid road reads nothing again: its rows stay those of the day.
        if (kind == 11)
            filter(*w, QStringLiteral("药品名称"), QStringLiteral("等于"), QStringLiteral("感冒灵"));
        w->toolButtonClick(QStringLiteral("Preview"));
        // A copy is taken because each further output is appended to m_outputs and may move its
        // entries, while the control found below is a pointer into the report. The cast is needed
        // as findControl is not const.
        const Rpt::Report report = std::get<1>(m_outputs.last());
        const Rpt::Control *line = const_cast<Rpt::Report &>(report).findControl(QStringLiteral("lblCondition"));
        QVERIFY(line);
        QCOMPARE(line->caption, read);
        // Kind 11 prints the one 感冒灵 of today. Kind 12 got no condition here and prints the seven
        // lines of the day.
        QCOMPARE(std::get<2>(m_outputs.last()).count(), kind == 11 ? 1 : 7);
        if (kind == 12) {
            // A refresh reads the new range, and the print-out says so.
            w->toolButtonClick(QStringLiteral("Refresh"));
            w->toolButtonClick(QStringLiteral("Preview"));
            const Rpt::Report again = std::get<1>(m_outputs.last());
            QCOMPARE(const_cast<Rpt::Report &>(again).findControl(QStringLiteral("lblCondition"))->caption,
                     QStringLiteral("查询条件：从") + m_day.addDays(-1).toString(QStringLiteral("yyyy-MM-dd"))
                         + QStringLiteral(" 00:00:00 到") + day + QStringLiteral(" 23:59:59"));
            // Eight are the seven of the day and 感冒灵 of the day before at 23:00, now inside the
            // range.
            QCOMPARE(std::get<2>(m_outputs.last()).count(), 8);
        }
    }
    QVERIFY(script.shown().isEmpty());
}

// The grid road narrows whatever order the rows are in and whatever their
// first cell holds: the total row sorted to the top, a blank first cell.
void TestReportKinds::gridRoadAfterSortAndBlankCells()
{
    Msg::Script script;
    frmReport *w = open(11);
    const int amount = column(*w, QStringLiteral("金额"));
    // The current cell's column is the one sorted by. The first double-click on it sorts up and
    // the next one down.
    w->grdData->setCurrentIndex(w->grdData->model()->index(0, amount));
    w->grdData_DblClick();   // up
    w->grdData_DblClick();   // down: the total row stays last
    QCOMPARE(w->grdData->textMatrix(w->grdData->rows() - 1, 1), QStringLiteral("合计"));
    QCOMPARE(w->grdData->textMatrix(1, amount), QStringLiteral("30.00"));
    filter(*w, QStringLiteral("药品名称"), QStringLiteral("含有"), QStringLiteral("酒精"));
    QCOMPARE(shownNames(*w), (QStringList{QStringLiteral("100号酒精"), QStringLiteral("50%酒精")}));
    // Header, two lines and the total row. The total below is 6.00 + 3.00 = 9.00, and 6.00 still
    // stands first: narrowing keeps the descending order.
    QCOMPARE(w->grdData->rows(), 4);
    QCOMPARE(w->grdData->textMatrix(3, amount), QStringLiteral("9.00"));
    QCOMPARE(w->grdData->cellMoney(3, amount), m("9.00"));
    QCOMPARE(w->grdData->textMatrix(1, amount), QStringLiteral("6.00"));
    // The two lines of F2 消毒 share their merged cells again.
    QCOMPARE(w->grdData->rowSpan(1, column(*w, QStringLiteral("生产厂家"))), 2);
    w->toolButtonClick(QStringLiteral("Preview"));
    // The print-out gets the two lines in the grid's order, without the total row.
    QCOMPARE(std::get<2>(m_outputs.last()).count(), 2);
    QCOMPARE(std::get<2>(m_outputs.last()).text(0, QStringLiteral("药品名称")), QStringLiteral("100号酒精"));

    // A line without a name sorted first still lets the filter narrow.
    ReportKinds::define(81, {[](Connection &c, const KindRequest &req) {
                                 return ReportKinds::KindStatement(req)
                                     .text(QStringLiteral("SELECT CASE WHEN 药品名称 = '感冒灵' THEN NULL ELSE 药品名称 END "
                                                          "AS 药品名称, 生产厂家, 数量, 金额 FROM vRptKindFixture WHERE "))
                                     .range(QStringLiteral("销售时间"))
                                     .text(QStringLiteral(" ORDER BY 1"))
                                     .run(c);
                             },
                             {QStringLiteral("金额")}, ReportKinds::RangeRule::WholeDays, QString(), QString()});
    frmReport *blank = open(81);
    // Engines differ on whether a missing name sorts first or last, so the blank line may be the
    // first data row (row 1) or the last one above the total row (rows() - 2).
    QVERIFY(blank->grdData->textMatrix(1, 1).isEmpty() || blank->grdData->textMatrix(blank->grdData->rows() - 2, 1).isEmpty());
    const int name = column(*blank, QStringLiteral("药品名称"));
    blank->grdData->setCurrentIndex(blank->grdData->model()->index(0, name));
    blank->grdData_DblClick();   // the blank name first
    QVERIFY(blank->grdData->textMatrix(1, 1).isEmpty());
    // The condition is on another column than the blank one. F3 has 2.00 and 1.00, hence the total
    // of 3.00 below.
    filter(*blank, QStringLiteral("生产厂家"), QStringLiteral("等于"), QStringLiteral("F3"));
    QCOMPARE(shownNames(*blank), (QStringList{QStringLiteral("A_B胶囊"), QStringLiteral("AxB胶囊")}));
    QCOMPARE(totalOf(*blank, QStringLiteral("金额")), QStringLiteral("3.00"));
    QVERIFY(script.shown().isEmpty());
}

// The grid, its total row and what a print-out is handed read the same rows:
// the amounts shown, the total of the rows left and the rows printed agree
// after sorts and narrowing, and the print-out gets the amounts as money.
void TestReportKinds::figuresAgreeThroughSortsAndNarrowing_data()
{
    QTest::addColumn<QStringList>("steps");   // "sort", "refresh", or "narrow|field|relation|value"
    QTest::addColumn<QStringList>("amounts"); // the rows' 金额 as shown, in order
    QTest::addColumn<QString>("total");
    // By factory, class and name, as the kind reads them.
    const QStringList read{"30.00", "12.50", "8.00", "6.00", "3.00", "2.00", "1.00"};
    QTest::newRow("as read") << QStringList() << read << "62.50";
    // Amounts sort by value: 12.50 comes after 8.00, where as text it would stand between 1.00 and
    // 2.00. The total does not change with the order.
    QTest::newRow("sorted up") << QStringList{"sort"}
                               << QStringList{"1.00", "2.00", "3.00", "6.00", "8.00", "12.50", "30.00"} << "62.50";
    QTest::newRow("sorted down") << QStringList{"sort", "sort"}
                                 << QStringList{"30.00", "12.50", "8.00", "6.00", "3.00", "2.00", "1.00"} << "62.50";
    QTest::newRow("narrowed by amount") << QStringList{"narrow|金额|大于|5"}
                                        << QStringList{"30.00", "12.50", "8.00", "6.00"} << "56.50";
    // The lines that remain keep the order of the sort made before: 3.00, 6.00 and 8.00 of F2,
    // 17.00 together.
    QTest::newRow("sorted, then narrowed by factory")
        << QStringList{"sort", "narrow|生产厂家|等于|F2"} << QStringList{"3.00", "6.00", "8.00"} << "17.00";
    // Sorting after a condition must not bring the removed lines back; 30.00 + 12.50 + 8.00 + 6.00
    // make 56.50.
    QTest::newRow("narrowed, then sorted down") << QStringList{"narrow|金额|大于|5", "sort", "sort"}
                                                << QStringList{"30.00", "12.50", "8.00", "6.00"} << "56.50";
    QTest::newRow("two refreshes before the window draws") << QStringList{"refresh", "refresh"} << read << "62.50";
}

void TestReportKinds::figuresAgreeThroughSortsAndNarrowing()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, amounts);
    QFETCH(QString, total);
    const auto money = [](const QString &t) { return Money::parse(t).value(); };
    Msg::Script script;
    frmReport *w = open(11);
    const int amount = column(*w, QStringLiteral("金额"));
    for (const QString &step : std::as_const(steps)) {
        const QStringList parts = step.split(QLatin1Char('|'));
        if (parts.first() == QLatin1String("sort")) {
            w->grdData->setCurrentIndex(w->grdData->model()->index(0, amount));
            w->grdData_DblClick();
        } else if (parts.first() == QLatin1String("refresh")) {
            w->toolButtonClick(QStringLiteral("Refresh"));
        } else {
            filter(*w, parts.at(1), parts.at(2), parts.at(3));
        }
    }
    // Work the window has put off until it draws is done here, so the checks see the settled grid,
    // also after two refreshes in a row.
    QCoreApplication::processEvents();

    const int rows = w->grdData->rows();
    // The header and the total row come on top of the data rows.
    QCOMPARE(rows, amounts.size() + 2);
    QCOMPARE(totalOf(*w, QStringLiteral("金额")), total);
    QCOMPARE(w->grdData->cellMoney(rows - 1, amount), money(total));
    const RowSet shown = w->shownRows();
    QCOMPARE(shown.count(), amounts.size());
    Money sum;
    for (int r = 0; r < amounts.size(); ++r) {
        QCOMPARE(w->grdData->textMatrix(r + 1, amount), amounts.at(r));
        QCOMPARE(w->grdData->cellMoney(r + 1, amount), money(amounts.at(r)));
        // The row handed on is the row the grid shows, its amount as money.
        const QVariant v = shown.value(r, QStringLiteral("金额"));
        // The type matters as well as the value: a formatted text handed on in place of Money
        // would leave print-out and export with nothing exact to add up.
        QCOMPARE(v.metaType(), QMetaType::fromType<Money>());
        QCOMPARE(v.value<Money>(), money(amounts.at(r)));
        // Row r of the set is grid row r + 1, below the header. The names are compared too,
        // because two lists can agree on amounts and still belong to different lines.
        QCOMPARE(shown.text(r, QStringLiteral("药品名称")), w->grdData->textMatrix(r + 1, column(*w, QStringLiteral("药品名称"))));
        sum += v.value<Money>();
    }
    QCOMPARE(sum, money(total));

    // Preview and export are handed the same rows with the same amounts.
    for (const QString &key : {QStringLiteral("Preview"), QStringLiteral("OutPut")}) {
        const int before = m_outputs.size();
        w->toolButtonClick(key);
        // An action that hands over nothing for this kind is passed over; the check after the loop
        // makes sure that at least one of the two did.
        if (m_outputs.size() == before)
            continue;
        const RowSet out = std::get<2>(m_outputs.last());
        QCOMPARE(out.count(), amounts.size());
        for (int r = 0; r < amounts.size(); ++r) {
            QCOMPARE(moneyOfValue(out.value(r, QStringLiteral("金额"))), money(amounts.at(r)));
            QCOMPARE(out.text(r, QStringLiteral("药品名称")), shown.text(r, QStringLiteral("药品名称")));
        }
    }
    QVERIFY(!m_outputs.isEmpty());
    QVERIFY(script.shown().isEmpty());
}

// The range rule of each kind at the edges of its days: date-time kinds take
// the pickers' values, both ends' seconds included; whole-day kinds take the start day
// from 00:00:00 up to, not including, the day after the end day.
void TestReportKinds::rangeBoundaries_data()
{
    QTest::addColumn<bool>("wholeDays");
    QTest::addColumn<QTime>("from");
    QTest::addColumn<QTime>("to");
    QTest::addColumn<QStringList>("names");
    // A stored time may carry a fraction of its second (PostgreSQL keeps it).
    const QStringList inner{QStringLiteral("D0 00:00:00"), QStringLiteral("D0 00:00:01"), QStringLiteral("D1 23:59:59"),
                            QStringLiteral("D1 23:59:59.7")};
    // D1 23:59:59.7 belongs to the range although the picker says 23:59:59, because the end counts
    // with its whole second. D-1 23:59:59 and D2 00:00:00 are the nearest lines outside and must
    // be missing.
    QTest::newRow("date-time, day edges") << false << QTime(0, 0, 0) << QTime(23, 59, 59) << inner;
    // One second off at either end: from 00:00:01 the line at midnight falls out, and an end at
    // 23:59:58 leaves out both lines of the last second.
    QTest::newRow("date-time, picker values")
        << false << QTime(0, 0, 1) << QTime(23, 59, 58) << QStringList{QStringLiteral("D0 00:00:01")};
    // Both pickers stand at 08:00, yet the lines from before 08:00 on D0 and after 08:00 on D1 are
    // in. Just the dates count.
    QTest::newRow("whole days, times ignored") << true << QTime(8, 0) << QTime(8, 0) << inner;
    QTest::newRow("whole days, day edges") << true << QTime(0, 0, 0) << QTime(23, 59, 59) << inner;
}

void TestReportKinds::rangeBoundaries()
{
    QFETCH(bool, wholeDays);
    QFETCH(QTime, from);
    QFETCH(QTime, to);
    QFETCH(QStringList, names);
    Msg::Script script;
    // Kind 12 is pointed at the table of the edge lines, and the row under test chooses the rule,
    // so the same statement is read under both of them.
    ReportKinds::define(12, {[](Connection &conn, const KindRequest &req) {
                                 return ReportKinds::KindStatement(req)
                                     .text(QStringLiteral("SELECT 药品名称, 数量 FROM RptKindEdges WHERE "))
                                     .range(QStringLiteral("销售时间"))
                                     .filter()
                                     .run(conn);
                             },
                             {}, wholeDays ? ReportKinds::RangeRule::WholeDays : ReportKinds::RangeRule::DateTime,
                             QString(), QString()});
    frmReport *w = open(12);
    const QDate d = m_day.addDays(-5);
    w->dtpStart->setDateTime(QDateTime(d, from));
    w->dtpEnd->setDateTime(QDateTime(d.addDays(1), to));
    // The window opened on today's range, for which the edge table has no lines. The pickers take
    // effect with the refresh.
    w->toolButtonClick(QStringLiteral("Refresh"));
    QCOMPARE(shownNames(*w), names);
    // A condition inside the query keeps the same range.
    filter(*w, QStringLiteral("数量"), QStringLiteral("等于"), QStringLiteral("1"));
    // Each edge line has quantity 1, so the condition drops none; a changed list would mean that
    // the second query had lost or altered the range.
    QCOMPARE(shownNames(*w), names);
    QVERIFY(script.shown().isEmpty());
}

// A kind's query runs in a transaction that is never committed (read-only on
// the server engine): whatever it would change stays as it was.
void TestReportKinds::reportWritesNothing()
{
    Msg::Script script;
    // The stub empties the table before it reads. Neither the window nor the messages are checked,
    // since on an engine with read-only transactions the delete itself is refused; what counts is
    // the state afterwards.
    ReportKinds::define(12, {[](Connection &c, const KindRequest &req) {
                                 c.exec(QStringLiteral("DELETE FROM RptKindLines"));
                                 return lines(c, req);
                             },
                             {}, ReportKinds::RangeRule::DateTime, QString(), QString()});
    open(12);
    // Nine are the lines put in by initTestCase. Finding them on the report's own connection, with
    // no transaction left open, shows that the delete was rolled back and is not just unseen by
    // others.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM RptKindLines")).toInt(), 9);
    QVERIFY(!conn().inTransaction());
}

// A report reads one state of the store and holds no write lock while it
// reads: a sale on another workstation is written at once, and the report
// does not see it halfway through.
void TestReportKinds::reportLetsWritersOn()
{
    Msg::Script script;
    // A second connection to the same store, under its own name, plays the other workstation.
    Connection other(QStringLiteral("other-workstation"));
    QVERIFY(other.open(m_store->db.values()));
    int before = -1, after = -1;
    QElapsedTimer written;
    // The sale is written from inside the report's query, between two counts of the same table, so
    // it falls for certain into the time the report is reading. The stub captures locals by
    // reference and may run only during this test; init defines kind 12 anew for the next one.
    ReportKinds::define(12, {[&](Connection &c, const KindRequest &req) {
                                 before = c.scalar(QStringLiteral("SELECT COUNT(*) FROM RptKindLines")).toInt();
                                 written.start();
                                 Transaction t(other);
                                 other.exec(QStringLiteral("INSERT INTO RptKindLines (药品名称, 数量) VALUES ('另一台', 1)"));
                                 t.commit();
                                 after = c.scalar(QStringLiteral("SELECT COUNT(*) FROM RptKindLines")).toInt();
                                 return lines(c, req);
                             },
                             {}, ReportKinds::RangeRule::DateTime, QString(), QString()});
    QVERIFY(open(12));
    // The clock started just before the insert, so the time includes the rest of the opening. A
    // writer that had to wait for a lock held by the report would use up the 2 seconds or fail.
    QVERIFY2(written.elapsed() < 2000, qPrintable(QString::number(written.elapsed())));
    // Both counts were taken in the report's transaction and must agree although the sale was
    // committed between them. The next check, made after the report has ended, sees one line more.
    QCOMPARE(after, before);
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM RptKindLines")).toInt(), before + 1);
    // The store is shared by the tests that follow. The line has no date, so kinds with a range
    // would pass over it, but kind 41 and the count of nine would not.
    conn().exec(QStringLiteral("DELETE FROM RptKindLines WHERE 药品名称 = '另一台'"));
    QVERIFY(!conn().inTransaction());
    QVERIFY(script.shown().isEmpty());
}

void TestReportKinds::printsTheShownRows()
{
    Msg::Script script;
    frmReport *w = open(11);
    filter(*w, QStringLiteral("金额"), QStringLiteral("大于"), QStringLiteral("5"));
    // F2 has 8.00, 6.00 and 3.00, and the first condition has already taken the 3.00 away. O'Neil片
    // and 100号酒精 are left, with a total of 14.00.
    filter(*w, QStringLiteral("生产厂家"), QStringLiteral("等于"), QStringLiteral("F2"));
    // Sorting moves the rows; the print-out still holds exactly those shown.
    w->grdData->setCurrentIndex(w->grdData->model()->index(0, column(*w, QStringLiteral("金额"))));
    w->grdData_DblClick();
    w->toolButtonClick(QStringLiteral("Preview"));
    QCOMPARE(m_outputs.size(), 1);
    // These names refer into the first entry of m_outputs. They are not used after the next
    // output, which is appended and may move the entries.
    const auto &[mode, report, rows] = m_outputs.first();
    QCOMPARE(mode, 3);
    QCOMPARE(rows.count(), 2);
    QCOMPARE(report.caption, QStringLiteral("订货报表(按药品汇总)"));
    QVERIFY(report.windowMaximised);
    const QString text = pdfText(report, m_store->env.file(QStringLiteral("kind11.pdf")));
    // The texts that must be present are checked first. When the export or pdftotext fails, the
    // text is just a marker, and the checks for absent names alone would pass on it.
    QVERIFY2(text.contains(QStringLiteral("康宁药房订货报表(按药品汇总)")), qPrintable(text));
    const QString range = QStringLiteral("查询条件：从") + m_day.toString(QStringLiteral("yyyy-MM-dd"))
        + QStringLiteral(" 00:00:00 到") + m_day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59");
    QVERIFY2(text.contains(range), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("100号酒精")));
    QVERIFY(text.contains(QStringLiteral("O'Neil片")));
    QVERIFY(!text.contains(QStringLiteral("阿莫西林")));
    QVERIFY(!text.contains(QStringLiteral("50%酒精")));
    QVERIFY2(text.contains(QStringLiteral("14.00")), qPrintable(text));
    // 62.50 is the total of the whole day; it would appear if the print-out summed the rows as
    // read and not those shown.
    QVERIFY(!text.contains(QStringLiteral("62.50")));

    // Print hands over the same rows; a kind without a print-out prints nothing.
    w->toolButtonClick(QStringLiteral("Print"));
    QCOMPARE(m_outputs.size(), 2);
    QCOMPARE(std::get<0>(m_outputs.last()), 4);
    QCOMPARE(std::get<2>(m_outputs.last()).count(), 2);
    // Kind 493 names no designer and no layout, so the preview ends without an output and without
    // a message.
    frmReport *days = open(493);
    days->toolButtonClick(QStringLiteral("Preview"));
    QCOMPARE(m_outputs.size(), 2);
    QVERIFY(script.shown().isEmpty());
}

void TestReportKinds::titleCentredOrAtTheLeft()
{
    Msg::Script script;
    for (int kind : {12, 11}) {
        frmReport *w = open(kind);
        w->toolButtonClick(QStringLiteral("Preview"));
        QVERIFY(!m_outputs.isEmpty());
        const Rpt::Report report = std::get<1>(m_outputs.last());
        const Rpt::Control &title = *const_cast<Rpt::Report &>(report).findControl(QStringLiteral("ShopName"));
        QCOMPARE(title.caption, Shop + w->windowTitle());
        // A copy, because GetTitleWidth may raise the size it is given while the report's own font
        // is const here. The width is cut to a whole number just as the control stores it.
        double size = title.font.size;
        QCOMPARE(title.width, int(GetTitleWidth(title.caption, size)));
        if (kind == 12)
            QCOMPARE(title.left, 0);   // the narrow layout: the title is wider
        else
            QVERIFY(title.left > 0);
        const QString text = pdfText(report, m_store->env.file(QStringLiteral("title%1.pdf").arg(kind)));
        QVERIFY2(text.contains(Shop + w->windowTitle()), qPrintable(text));
    }
    QVERIFY(script.shown().isEmpty());
}

// A kind's print hook: a prompt that stops or narrows, its own labels on the
// straight build, a print-out built in place of the layout, and a preview
// that replaces the kind's preview still open.
void TestReportKinds::printHooks()
{
    Msg::Script script;
    frmReport *w = open(11);
    const int shown = w->shownRows().count();
    // More than two rows are needed, so that the one row left by the hook is clearly its doing.
    QVERIFY(shown > 2);
    bool stop = true;
    modReport::PrintHook hook;
    // Runs before the report is built. Returning false ends the action with no output and no
    // message; otherwise the rows it leaves are the ones printed. The flag is captured by
    // reference, so the same hook first stops and then narrows.
    hook.before = [&stop](RowSet &rows, const modReport::PrintContext &) {
        if (stop)
            return false;
        // A new set with the same columns and the first row alone replaces the rows. The window
        // keeps its own, as the later count of all shown rows confirms.
        rows = RowSet(rows.columns(), {rows.row(0)});
        return true;
    };
    // Gets the finished straight build and may change its controls. Here it adds the context's
    // kindText in brackets after the title; for kind 11 that text is empty, so the title has to
    // end in （）.
    hook.adjust = [](Rpt::Report &report, const modReport::PrintContext &context) {
        report.findControl(QStringLiteral("ShopName"))->caption += QStringLiteral("（") + context.kindText + QStringLiteral("）");
    };
    modReport::setPrintHook(11, hook);
    w->toolButtonClick(QStringLiteral("Preview"));
    QVERIFY(m_outputs.isEmpty());
    stop = false;
    w->toolButtonClick(QStringLiteral("Print"));
    QCOMPARE(m_outputs.size(), 1);
    QCOMPARE(std::get<2>(m_outputs.last()).count(), 1);
    QVERIFY(std::get<1>(m_outputs.last()).findControl(QStringLiteral("ShopName"))->caption.endsWith(QStringLiteral("（）")));

    // A build of its own replaces the straight one, and may print a kind
    // whose layout is not set.
    modReport::PrintHook own;
    // Uses the straight builder and then changes the caption, so the output shows that this
    // function was called in place of the usual one. It has no prompt, hence the full number of
    // rows below.
    own.build = [](const ReportKinds::Kind &kind, const RowSet &rows, const modReport::PrintContext &context) {
        Rpt::Report r = modReport::buildPrint(kind, rows, context.caption, context.start, context.end);
        r.caption = QStringLiteral("自建");
        return r;
    };
    modReport::setPrintHook(11, own);
    w->toolButtonClick(QStringLiteral("Preview"));
    QCOMPARE(m_outputs.size(), 2);
    QCOMPARE(std::get<1>(m_outputs.last()).caption, QStringLiteral("自建"));
    QCOMPARE(std::get<2>(m_outputs.last()).count(), shown);

    // With real previews: a second preview of the kind closes the first.
    modReport::onOutput = nullptr;
    modReport::PrintHook replace;
    replace.replaceOpenPreview = true;
    modReport::setPrintHook(11, replace);
    // Counts the preview windows that are visible, by class name. A replaced preview that is
    // closed but not yet deleted is left out.
    const auto previews = [] {
        int n = 0;
        for (QWidget *top : QApplication::topLevelWidgets())
            n += top->inherits("QPrintPreviewDialog") && top->isVisible();
        return n;
    };
    w->toolButtonClick(QStringLiteral("Preview"));
    QTRY_COMPARE(previews(), 1);
    w->toolButtonClick(QStringLiteral("Preview"));
    QTRY_COMPARE(previews(), 1);
    // An empty hook takes the old one off, and printHook then gives nothing. With no replacing
    // asked for, the next preview opens beside the one still there, which makes two.
    modReport::setPrintHook(11, {});
    QVERIFY(!modReport::printHook(11));
    w->toolButtonClick(QStringLiteral("Preview"));
    QTRY_COMPARE(previews(), 2);
    // The previews are windows of their own, so they are closed here and not left to the next
    // test.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->inherits("QPrintPreviewDialog"))
            top->close();
    QVERIFY(script.shown().isEmpty());
}

void TestReportKinds::exports()
{
    Msg::Script script;
    // Kind 12 has no export: nothing at all.
    frmReport *w = open(12);
    // The export button does nothing for this kind, and says nothing either.
    w->toolButtonClick(QStringLiteral("OutPut"));
    QVERIFY(m_outputs.isEmpty());
    QVERIFY(script.shown().isEmpty());

    // Kind 41 exports the rows shown, filtered in its query.
    frmReport *stockWindow = open(41);
    filter(*stockWindow, QStringLiteral("生产厂家"), QStringLiteral("等于"), QStringLiteral("F3"));
    stockWindow->toolButtonClick(QStringLiteral("OutPut"));
    QCOMPARE(m_outputs.size(), 1);
    QCOMPARE(std::get<0>(m_outputs.first()), 5);
    // F3 has two lines. The export is mode 5 and gets the rows as narrowed by the condition.
    QCOMPARE(std::get<2>(m_outputs.first()).count(), 2);

    // Without stock there are no rows: the export says so.
    modReport::onOutput = nullptr;
    // The third item is the choice without stock. Each line of the fixture has a quantity above
    // zero, so the refresh, which also drops the condition on F3, finds no rows. The hook is off
    // by now, so the export itself answers.
    stockWindow->cboClient->setCurrentIndex(2);
    stockWindow->toolButtonClick(QStringLiteral("Refresh"));
    QVERIFY(stockWindow->shownRows().isEmpty());
    stockWindow->toolButtonClick(QStringLiteral("OutPut"));
    QCOMPARE(script.texts(), QStringList{QStringLiteral("要导出的表中没有数据！")});
}

void TestReportKinds::showsEveryControlAt1024x768()
{
    Msg::Script script;
    frmReport *w = open(1001);
    QVERIFY(w);
    // This kind has no range, so the date frame is hidden; the price choice is shown in its
    // window, with the base price ticked.
    QVERIFY(!w->fraDate->isVisible());
    QVERIFY(w->FraMediPrice->isVisible());
    QVERIFY(w->OptBasePrice->isChecked());
    auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget());
    sub->showMaximized();
    // The layout has to settle after the window is maximised, or the positions measured below
    // would be the old ones.
    QApplication::processEvents();
    for (QWidget *c : {static_cast<QWidget *>(w->cmdField), static_cast<QWidget *>(w->txtValue),
                       static_cast<QWidget *>(w->FraMediPrice), static_cast<QWidget *>(w->grdData)}) {
        // The control's rectangle is translated into the window's coordinates and must lie wholly
        // inside it; a control cut off at the edge fails under its object name.
        const QRect r(c->mapTo(w, QPoint(0, 0)), c->size());
        QVERIFY2(w->rect().contains(r), qPrintable(c->objectName()));
    }
}

QTEST_MAIN(TestReportKinds)
#include "tst_report_kinds.moc"
