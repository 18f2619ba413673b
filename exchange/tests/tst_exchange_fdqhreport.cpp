// The head office's requisition report and the external purchase plan below
// it, offscreen with scripted messages, over the requisitions of two
// branches: the detail and the summary, a filter before the grouping, the
// lines at a day's edges, the mode switch, the print-out, the plan's save, states, clearing and export,
// and the window reached through its menu item at 1024x768.
#include "DataEnv.h"
#include "DayEdges.h"
#include "ExchangeWindows.h"
#include "FlexGrid.h"
#include "FrmFdQhReport.h"
#include "Globals.h"
#include "HeadOfficeSession.h"
#include "Login.h"
#include "MessageService.h"
#include "RptModel.h"
#include "RptRender.h"
#include "StoreFixture.h"
#include "TestSupport.h"
#include "WalSyncFault.h"
#include "WindowRegistry.h"
#include "frmMain.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QLabel>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using StoreFixture::m;
using W = FrmFdQhReport;

namespace {
// Gives today's date at the full hour h. Callers shift the result where they need other moments:
// today(10).addSecs(1800) is 10:30 and today(9).addDays(-3) is nine o'clock three days ago.
QDateTime today(int h)
{
    return QDateTime(QDate::currentDate(), QTime(h, 0, 0));
}

// Today in the text form that the plan grid shows and that WcJHdetail.creatdate is compared with,
// so one helper serves both the expected rows and the stored lines.
QString todayText()
{
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

// Finds a column by its heading in row 0, so the expectations do not depend on the order of the
// columns, which differs between detail, summary and filtered summary.
int column(const FlexGrid *g, const QString &name)
{
    for (int c = 0; c < g->cols(); ++c)
        if (g->textMatrix(0, c) == name)
            return c;
    // A missing heading gives -1, and the callers hand that on to textMatrix unchecked. Ask only
    // for headings that the current mode has.
    return -1;
}

// "field|field|…" of each data row (the total row left out), sorted.
QStringList gridRows(const FlexGrid *g, const QStringList &fields)
{
    // Row 0 holds the headings and the last row the totals, so a grid of 6 rows yields 4 entries.
    QStringList rows;
    for (int r = 1; r < g->rows() - 1; ++r) {
        QStringList cells;
        for (const QString &f : fields)
            cells << g->textMatrix(r, column(g, f));
        rows << cells.join(QLatin1Char('|'));
    }
    // Sorting frees the tests from the order in which the query returns rows. It goes by character
    // code, which is why 乙 (U+4E59) stands before 甲 (U+7532) in the expected lists.
    rows.sort();
    return rows;
}

// The summary row of a drug and supplier, -1 when none.
int summaryRow(const FlexGrid *g, const QString &medi, const QString &ghs)
{
    // Drug and supplier must both match, because the summary has one row for each pair. A drug
    // without a supplier is found by passing QString(), which compares equal to an empty cell.
    for (int r = 1; r < g->rows() - 1; ++r)
        if (g->textMatrix(r, column(g, QStringLiteral("药品编码"))) == medi
            && g->textMatrix(r, column(g, QStringLiteral("供货商"))) == ghs)
            return r;
    return -1;
}

// The plan's lines in grid order, unsorted, read through the window's own column constants instead
// of headings. The last row is left out, so the size of the result is the number of plan lines.
QStringList planRows(const FlexGrid *g)
{
    QStringList rows;
    for (int r = 1; r < g->rows() - 1; ++r)
        rows << QStringList{g->textMatrix(r, W::PDate), g->textMatrix(r, W::PMedi), g->textMatrix(r, W::PGhs),
                            g->textMatrix(r, W::PJhPrice), g->textMatrix(r, W::PQuan), g->textMatrix(r, W::PState)}
                    .join(QLatin1Char('|'));
    return rows;
}
}

// Each test runs between init and cleanup on a store of its own with the same seeded receipts and
// requisitions. The tests drive the window through its widgets and then compare three things: the
// messages caught by Msg::Script, the cells of the two grids, and the rows in WcJHdetail. Helpers
// add further requisitions or plan lines before the window reads them. The commit tests also arm a
// sync fault, which cleanup disarms again.
class TestFdQhReport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void detailListsEveryLine();
    void summaryLeavesOutDelivered();
    void filterBeforeGrouping();
    void dayEdges_data();
    void dayEdges();
    void modeSwitchClearsFilter();
    void failedModeSwitchKeepsMode();
    void printTitle();

    void doubleClickTwice();
    void saveOnceOnly();
    void planStates();
    void stateOfUnsavedLine();
    void clearByOption();
    void priceNotANumber();
    void exportWithNone();
    void planFromSummary();
    void failedSaveWritesNothing();
    void saveRefusesDrugTwice();
    void saveWhoseCommitFailed_data();
    void saveWhoseCommitFailed();

    void mustShowThroughMenu();
    void allControlsAt1024x768();

private:
    // Valid only between init and cleanup, since m_store is empty outside a test.
    Connection &conn() { return m_store->conn(); }
    void receipt(const char *no, const char *ghs, const char *medi, const char *price, const QDateTime &checked);
    void requisition(const char *no, const char *fd, const QDateTime &at, const QList<QStringList> &lines);
    void storePlan(const QString &date, const char *medi, int flag);
    int planCount(const QString &where = QString());
    std::unique_ptr<W> summaryWindow();
    W *openFromMenu();
    std::unique_ptr<TestStore> m_store;
};

// Books one checked receipt with a single line of 10 HE. The moment passed in becomes both the
// creation and the check date; it decides which requisition lines see this receipt as the drug's
// last one.
void TestFdQhReport::receipt(const char *no, const char *ghs, const char *medi, const char *price, const QDateTime &checked)
{
    conn().exec(QStringLiteral("INSERT INTO JHForm (JHFormNO, GHSID, StockID, CreateDate, UserID, CheckerID, CheckDate) "
                               "VALUES (?, ?, '01', ?, '0002', '0002', ?)"),
                {QString::fromLatin1(no), QString::fromLatin1(ghs), checked, checked});
    conn().exec(QStringLiteral("INSERT INTO JHFormDetail (JHFormNo, MediID, UnitID, JHPrice, Quantity, stockid) "
                               "VALUES (?, ?, 'HE', ?, ?, '01')"),
                {QString::fromLatin1(no), QString::fromLatin1(medi), m(price).toStored(), m("10").toStored()});
}

// Books one checked requisition. Each entry of lines is {drug, quantity, delivered}. The quantity
// goes into both Quantity and baseconvert and the delivered amount into baseJhquan, and the
// window's delivery state follows from the two: 0 of 10 is 缺货, 1 of 2 is 部分配货, 4 of 4 is 配货完成.
void TestFdQhReport::requisition(const char *no, const char *fd, const QDateTime &at, const QList<QStringList> &lines)
{
    conn().exec(QStringLiteral("INSERT INTO FdAcOrderForm (FdOrderFormNo, FdID, CreateDate, UserID, CheckerID, CheckDate) "
                               "VALUES (?, ?, ?, '0002', '0002', ?)"),
                {QString::fromLatin1(no), QString::fromLatin1(fd), at, at});
    for (const QStringList &l : lines)   // drug, quantity, delivered
        conn().exec(QStringLiteral("INSERT INTO FdAcOrderFormDetail (FdOrderFormNO, MediID, UnitID, Quantity, SalePrice, "
                                   "baseconvert, baseJhquan) VALUES (?, ?, 'HE', ?, ?, ?, ?)"),
                    {QString::fromLatin1(no), l[0], m(qPrintable(l[1])).toStored(), m("12").toStored(),
                     m(qPrintable(l[1])).toStored(), m(qPrintable(l[2])).toStored()});
}

// Puts a plan line straight into the store, past the window. Flag 1 is shown as 1-未报计划 and 2 as
// 2-已报计划. Supplier, quantity and price are not given, so a browse shows such a line with an empty
// supplier and 0.00 twice.
void TestFdQhReport::storePlan(const QString &date, const char *medi, int flag)
{
    conn().exec(QStringLiteral("INSERT INTO WcJHdetail (creatdate, mediid, flag) VALUES (?, ?, ?)"),
                {date, QString::fromLatin1(medi), flag});
}

// The condition is appended to the statement as it is, so it must begin with a space and the word
// WHERE. Without one, all plan lines are counted.
int TestFdQhReport::planCount(const QString &where)
{
    return conn().scalar(QStringLiteral("SELECT COUNT(*) FROM WcJHdetail") + where).toInt();
}

void TestFdQhReport::initTestCase()
{
    // Runs once, before init opens the first store. No sync fails until a test arms the fault with
    // failNextSyncs.
    WalSyncFault::install();
}

void TestFdQhReport::init()
{
    startHeadOfficeSession();
    // The hook is static and printTitle fills it with a lambda that refers to its own locals. It
    // is emptied before and after each test so that no later print-out calls into a stack frame
    // that is gone.
    W::onReport = nullptr;
    m_store = std::make_unique<TestStore>();
    Connection &c = conn();
    // The three stores inserted next are to be the only ones, whatever the fresh store came with.
    c.exec(QStringLiteral("DELETE FROM FdInfo"));
    c.exec(QStringLiteral("INSERT INTO FdInfo (FdID, FdName, FdType) VALUES ('1000', '总店', 1), "
                          "('1001', '一分店', 0), ('1002', '二分店', 0)"));
    StoreFixture::seedUnitsAndUser(c);
    c.exec(QStringLiteral("INSERT INTO Factory (FactoryID, FactoryName) VALUES ('F1', '第一药厂')"));
    for (const char *d : {"A01", "A02", "A03"})
        StoreFixture::addDrug(c, QString::fromLatin1(d), {});
    c.exec(QStringLiteral("INSERT INTO GHS (GHSID, GHSName, LinkMan, Telephone) VALUES ('G1', '甲供货商', '王一', '111'), "
                          "('G2', '乙供货商', '李二', '222')"));
    // A01 came from G1 (last at 8.50), then today at 10:30 from G2 at 9.00:
    // its lines before that name G1, those after G2. A02 from G1; A03 never.
    receipt("JH1", "G1", "A01", "8", today(9).addDays(-3));
    // An hour after JH1 on the same day, so the price 8.50 in the results shows that the latest
    // receipt counts and not just any earlier one.
    receipt("JH2", "G1", "A01", "8.5", today(10).addDays(-3));
    receipt("JH3", "G2", "A01", "9", today(10).addSecs(1800));
    receipt("JH4", "G1", "A02", "5", today(9).addDays(-3));
    // The two requisitions of today cover the three delivery states: A01 has nothing delivered,
    // A02 is complete with 4 of 4, and A03 has 1 of 2. QH1 at 10:00 and QH2 at 11:00 lie on either
    // side of the A01 receipt at 10:30.
    requisition("QH1", "1001", today(10), {{"A01", "10", "0"}, {"A02", "4", "4"}});
    requisition("QH2", "1002", today(11), {{"A01", "5", "0"}, {"A03", "2", "1"}});
    // Yesterday: outside the opening range.
    requisition("QH0", "1001", today(10).addDays(-1), {{"A01", "100", "0"}});
}

void TestFdQhReport::cleanup()
{
    // The teardown goes from the fault to the store. The fault is disarmed first so that closing
    // the store does not run into it, then the main window goes with the windows inside it, and
    // the store they read from is released last.
    WalSyncFault::failNextSyncs(0);
    if (frmMain::exists())
        delete frmMain::instance();
    WindowRegistry::clear();
    W::onReport = nullptr;
    m_store.reset();
}

// A window without the main window around it. It opens in the detail, as the constructor leaves
// it, and is then switched by the same key that its refresh menu uses for the summary.
std::unique_ptr<W> TestFdQhReport::summaryWindow()
{
    auto w = std::make_unique<W>();
    w->ButtonMenuClick(QStringLiteral("qhhz"));
    return w;
}

// A01 appears twice with different suppliers: the line of 10:00 has JH2 as its last receipt
// (8.50), the line of 11:00 has JH3 (9.00). The total to expect is 10 + 4 + 5 + 2 = 21.
void TestFdQhReport::detailListsEveryLine()
{
    // Set up before the window, so that a message raised while the window opens and loads would
    // also be caught and fail the last check.
    Msg::Script script;
    W w;
    QCOMPARE(w.windowTitle(), QStringLiteral("分店请货报表管理"));
    QCOMPARE(w.mode(), QStringLiteral("qhmx"));
    QCOMPARE(w.dtpStart->dateTime(), QDateTime(QDate::currentDate(), QTime(0, 0, 0)));
    QCOMPARE(w.dtpEnd->dateTime(), QDateTime(QDate::currentDate(), QTime(23, 59, 59)));
    QVERIFY(!w.toolButton(QStringLiteral("Order"))->isEnabled());
    // Every line of the range once, the delivered one too, with the supplier
    // and price of the drug's last receipt before the line.
    QCOMPARE(gridRows(w.grdData, {QStringLiteral("请货单号"), QStringLiteral("请货分店"), QStringLiteral("药品编码"),
                                  QStringLiteral("供货商"), QStringLiteral("订货数量"), QStringLiteral("缺货情况"),
                                  QStringLiteral("最后进价")}),
             (QStringList{QStringLiteral("QH1|一分店|A01|甲供货商|10.00|缺货|8.50"),
                          QStringLiteral("QH1|一分店|A02|甲供货商|4.00|配货完成|5.00"),
                          QStringLiteral("QH2|二分店|A01|乙供货商|5.00|缺货|9.00"),
                          QStringLiteral("QH2|二分店|A03||2.00|部分配货|0.00")}));
    // The total row adds each line once.
    QCOMPARE(w.grdData->textMatrix(w.grdData->rows() - 1, column(w.grdData, QStringLiteral("订货数量"))),
             QStringLiteral("21.00"));
    QVERIFY(script.texts().isEmpty());
}

// The summary has one row for each drug and supplier. A02 is missing because it is fully
// delivered. A03 stays with the 2 that were requested, although 1 of them has been delivered.
void TestFdQhReport::summaryLeavesOutDelivered()
{
    Msg::Script script;
    auto w = summaryWindow();
    QVERIFY(w->toolButton(QStringLiteral("Order"))->isEnabled());
    QCOMPARE(w->recordset().columns().size(), 15);
    QCOMPARE(w->recordset().columns().at(11), QStringLiteral("请货数量"));
    QCOMPARE(gridRows(w->grdData, {QStringLiteral("药品编码"), QStringLiteral("供货商"), QStringLiteral("最后进价"),
                                   QStringLiteral("请货数量")}),
             (QStringList{QStringLiteral("A01|乙供货商|9.00|5.00"), QStringLiteral("A01|甲供货商|8.50|10.00"),
                          QStringLiteral("A03||0.00|2.00")}));
    // A wider range takes yesterday's line in.
    w->dtpStart->setDateTime(today(0).addDays(-1));
    // QH0 was raised yesterday, when JH2 was the last receipt of A01, so its 100 join the 10 of
    // QH1 in the row of 甲供货商: 110.
    QVERIFY(w->RefreshData());
    QCOMPARE(w->grdData->textMatrix(summaryRow(w->grdData, QStringLiteral("A01"), QStringLiteral("甲供货商")),
                                    column(w->grdData, QStringLiteral("请货数量"))),
             QStringLiteral("110.00"));
    QVERIFY(script.texts().isEmpty());
}

void TestFdQhReport::filterBeforeGrouping()
{
    Msg::Script script;
    auto w = summaryWindow();
    // From yesterday: A01 of G1 sums yesterday's 100 and today's 10.
    w->dtpStart->setDateTime(today(0).addDays(-1));
    QVERIFY(w->RefreshData());
    w->cboField->setCurrentText(QStringLiteral("请货数量"));
    w->cboCondition->setCurrentIndex(ReportQueryWindow::Less);
    w->txtValue->setText(QStringLiteral("50"));
    w->cmdField->click();
    QVERIFY2(script.texts().isEmpty(), qPrintable(script.texts().join('|')));
    // Only the lines under 50 are summed: today's 10 of G1, not yesterday's 100.
    QCOMPARE(w->recordset().columns().size(), 13);
    // The filtered summary has 13 columns instead of 15 and a different heading for the last
    // price. The rows below are therefore compared without the price, as the unfiltered heading
    // would not be found here.
    QCOMPARE(w->recordset().columns().at(9), QStringLiteral("最后一次进价"));
    // If the filter worked on the finished sums, A01 of 甲供货商 would stand at 110, fail the test
    // against 50 and vanish. Its row with 10.00 shows that single lines are filtered first.
    QCOMPARE(gridRows(w->grdData, {QStringLiteral("药品编码"), QStringLiteral("供货商"), QStringLiteral("请货数量")}),
             (QStringList{QStringLiteral("A01|乙供货商|5.00"), QStringLiteral("A01|甲供货商|10.00"),
                          QStringLiteral("A03||2.00")}));
    // A number is shown bare in the filter text, while a text value is quoted, as in [药品编码] =
    // 'A02'.
    QCOMPARE(w->sbFootPanel2->text(), QStringLiteral("[请货数量] < 50"));
}

// A day's query from the window's opening times, in each mode and through
// the summary's own filtered statement: a line raised at the day's 00:00:00
// or in its last second is in it, one at the next day's 00:00:00 is not.
void TestFdQhReport::dayEdges_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("filtered");
    QTest::addColumn<QDateTime>("raised");
    QTest::addColumn<bool>("listed");
    // A fixed day in the past, away from the seeded requisitions, which are all dated today or
    // yesterday. The line added by the test is then the only one the query can find.
    const QDate day(2024, 3, 5);
    const struct {
        const char *name;
        const char *mode;
        bool filtered;
    } ways[] = {{"detail", "qhmx", false}, {"summary", "qhhz", false}, {"filtered summary", "qhhz", true}};
    // Each way of querying is crossed with each edge, and the row's name joins the two so that a
    // failure tells which pair broke.
    for (const auto &way : ways)
        for (const DayEdges::Edge &e : DayEdges::edges())
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(way.name, e.name)))
                << QString::fromLatin1(way.mode) << way.filtered << DayEdges::at(day, e) << e.inDay;
}

void TestFdQhReport::dayEdges()
{
    QFETCH(QString, mode);
    QFETCH(bool, filtered);
    QFETCH(QDateTime, raised);
    QFETCH(bool, listed);
    const QDate day(2024, 3, 5);
    // Nothing of the 7 is delivered, otherwise the summary would leave the line out for that
    // reason and hide what the edge does.
    requisition("QE1", "1002", raised, {{"A02", "7", "0"}});
    DayEdges::stamp(conn(), QStringLiteral("FdAcOrderForm"), QStringLiteral("CreateDate"),
                    QStringLiteral("FdOrderFormNo = 'QE1'"), {}, raised);
    // A check that fails inside a called helper returns from that helper only, so the test has to
    // stop itself here.
    if (QTest::currentTestFailed())
        return;
    Msg::Script script;
    W w;
    // setDate replaces the date and keeps the time of day, so the range still runs from 00:00:00
    // to 23:59:59 as the window opened it.
    w.dtpStart->setDate(day);
    w.dtpEnd->setDate(day);
    // Switching the mode runs the query with the new dates. In the detail there is no switch, so
    // the refresh has to be asked for.
    if (mode == QLatin1String("qhhz"))
        w.ButtonMenuClick(mode);
    else
        QVERIFY(w.RefreshData());
    QCOMPARE(w.mode(), mode);
    // The condition matches the added line, so it takes nothing away. It is there to send the
    // query through the filtered statement.
    if (filtered) {
        w.cboField->setCurrentText(QStringLiteral("药品编码"));
        w.cboCondition->setCurrentIndex(ReportQueryWindow::Equal);
        w.txtValue->setText(QStringLiteral("A02"));
        w.cmdField->click();
        QCOMPARE(w.sbFootPanel2->text(), QStringLiteral("[药品编码] = 'A02'"));
    }
    QVERIFY2(script.texts().isEmpty(), qPrintable(script.texts().join('|')));
    // The detail lists the line's own quantity, the summary its sum.
    const QString quantity = mode == QLatin1String("qhhz") ? QStringLiteral("请货数量") : QStringLiteral("订货数量");
    QCOMPARE(gridRows(w.grdData, {QStringLiteral("药品编码"), quantity}),
             listed ? QStringList{QStringLiteral("A02|7.00")} : QStringList{});
}

void TestFdQhReport::modeSwitchClearsFilter()
{
    Msg::Script script;
    auto w = summaryWindow();
    w->cboField->setCurrentText(QStringLiteral("药品编码"));
    w->cboCondition->setCurrentIndex(ReportQueryWindow::Equal);
    w->txtValue->setText(QStringLiteral("A03"));
    w->cmdField->click();
    // Three rows are the headings, the one row of A03 and the totals.
    QCOMPARE(w->grdData->rows(), 3);
    // A summary row can stand for several requisitions, so their number is not offered as a filter
    // field. It returns with the detail, which shows that the field list is rebuilt on a switch.
    QVERIFY(w->cboField->findText(QStringLiteral("请货单号")) < 0);
    w->mnuRefresh->actions().at(0)->trigger();
    QCOMPARE(w->mode(), QStringLiteral("qhmx"));
    QVERIFY(!w->toolButton(QStringLiteral("Order"))->isEnabled());
    QVERIFY(w->filterText().isEmpty());
    QVERIFY(w->sbFootPanel2->text().isEmpty());
    QVERIFY(w->cboField->findText(QStringLiteral("请货单号")) >= 0);
    // Headings, the 4 lines of today and the totals: the filter on A03 no longer applies.
    QCOMPARE(w->grdData->rows(), 6);
    // In the detail a double-click takes nothing into the plan.
    w->grdData->setRow(1);
    w->grdData_DblClick();
    QVERIFY(planRows(w->grdDetail).isEmpty());
    QVERIFY(script.texts().isEmpty());
}

// A switch whose query fails leaves the detail's rows on screen: the window
// stays in the detail, so those rows never go into the plan as drugs.
void TestFdQhReport::failedModeSwitchKeepsMode()
{
    W w;
    const int shown = w.grdData->rows();
    // Dropped after the window has loaded its detail, so that only the switch to the summary
    // fails.
    conn().execScript(QStringLiteral("DROP VIEW VBrowFdQhReport"));
    Msg::Script script;
    w.ButtonMenuClick(QStringLiteral("qhhz"));
    QCOMPARE(script.shown().size(), 1);
    QCOMPARE(w.grdData->rows(), shown);
    QCOMPARE(w.mode(), QStringLiteral("qhmx"));
    QVERIFY(!w.toolButton(QStringLiteral("Order"))->isEnabled());
    w.grdData->setRow(1);
    w.grdData_DblClick();
    QVERIFY(planRows(w.grdDetail).isEmpty());
}

void TestFdQhReport::printTitle()
{
    // The hook notes what each print-out was given, so both reports can be compared after the
    // clicks.
    QList<QPair<QString, int>> shown;
    QString shownKey;
    QStringList conditions, captions;
    W::onReport = [&](const Rpt::Report &report, const QString &key) {
        Rpt::Report r = report;
        shown << qMakePair(r.control(QStringLiteral("ShopName")).caption, r.data.rowCount());
        shownKey = key;
        conditions << r.control(QStringLiteral("lblCondition")).caption;
        captions << r.caption;
        // The print-out lays out and renders.
        QString error;
        // A failure here leaves only the lambda; the test is marked as failed but the remaining
        // steps still run.
        QVERIFY2(Rpt::exportPdf(r, m_store->env.file(QStringLiteral("print.pdf")), &error), qPrintable(error));
    };
    Msg::Script script;
    auto w = summaryWindow();
    w->toolButton(QStringLiteral("Print"))->trigger();
    w->ButtonMenuClick(QStringLiteral("qhmx"));
    w->toolButton(QStringLiteral("Preview"))->trigger();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].first, QStringLiteral("总店 采购计划（代合同）"));
    // The report gets the data rows without the grid's total row: 3 in the summary, 4 in the
    // detail.
    QCOMPARE(shown[0].second, 3);
    QCOMPARE(shown[1].second, 4);
    QCOMPARE(conditions, (QStringList{QString(), QString()}));
    QCOMPARE(captions.at(0), QStringLiteral("分店请货报表管理"));
    QVERIFY(script.texts().isEmpty());
}

void TestFdQhReport::doubleClickTwice()
{
    auto w = summaryWindow();
    Msg::Script script;
    w->grdData->setRow(summaryRow(w->grdData, QStringLiteral("A01"), QStringLiteral("甲供货商")));
    w->grdData_DblClick();
    w->grdData_DblClick();
    // The first double-click takes the row without a message. The second is refused by the drug's
    // code alone, which is why the row of the other supplier is refused next.
    QCOMPARE(script.texts(), QStringList{QStringLiteral("药品编码为‘A01’的药品已存在，请重新输入！！")});
    // The other supplier's row of the drug is refused as well.
    w->grdData->setRow(summaryRow(w->grdData, QStringLiteral("A01"), QStringLiteral("乙供货商")));
    w->grdData_DblClick();
    QCOMPARE(script.texts().size(), 2);
    QCOMPARE(planRows(w->grdDetail), QStringList{todayText() + QStringLiteral("|A01|甲供货商|8.50|10.00|1-未报计划")});
    // The total row takes nothing.
    w->grdData->setRow(w->grdData->rows() - 1);
    w->grdData_DblClick();
    QCOMPARE(planRows(w->grdDetail).size(), 1);
    // Row 2 is the last row, behind the single plan line, and already carries the next number.
    QCOMPARE(w->grdDetail->textMatrix(2, W::PNo), QStringLiteral("2"));
}

void TestFdQhReport::saveOnceOnly()
{
    auto w = summaryWindow();
    w->grdData->setRow(summaryRow(w->grdData, QStringLiteral("A03"), QString()));
    w->grdData_DblClick();
    Msg::Script script;
    w->CmdSave->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("外采记录保存成功！")});
    QCOMPARE(planCount(), 1);
    const RowSet stored = conn().query(QStringLiteral("SELECT creatdate, mediid, flag, quantity, jhprice, saleprice FROM WcJHdetail"));
    QCOMPARE(stored.text(0, QStringLiteral("creatdate")), todayText());
    QCOMPARE(stored.text(0, QStringLiteral("mediid")), QStringLiteral("A03"));
    QCOMPARE(stored.value(0, QStringLiteral("flag")).toInt(), 1);
    // The plan takes over the requested 2, not the 1 that is still undelivered.
    QCOMPARE(Money::fromStored(stored.value(0, QStringLiteral("quantity"))), m("2"));
    QCOMPARE(Money::fromStored(stored.value(0, QStringLiteral("saleprice"))), m("12"));
    script.clear();
    // Saved once: a second save writes nothing.
    w->grdData->setRow(summaryRow(w->grdData, QStringLiteral("A01"), QStringLiteral("乙供货商")));
    w->grdData_DblClick();
    w->CmdSave->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("药品编码为：A03的外采记录已经保存！")});
    // The saved A03 makes the whole save stop, so the new line of A01 is not written either and
    // the count stays at 1.
    QCOMPARE(planCount(), 1);
}

void TestFdQhReport::planStates()
{
    storePlan(todayText(), "A01", 1);
    W w;
    Msg::Script script;
    w.CmdBrow->click();
    QCOMPARE(planRows(w.grdDetail).size(), 1);
    w.grdDetail->setRow(1);
    // Answers are laid down before the action that asks for them.
    script.answer(Msg::AnsYes);
    w.grdDetail_DblClick();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("您确定此药品A01已经报完计划？")});
    QCOMPARE(w.grdDetail->textMatrix(1, W::PState), QStringLiteral("2-已报计划"));
    // The state is checked in the grid and in the store, as a change on screen alone would be lost
    // at the next browse.
    QCOMPARE(planCount(QStringLiteral(" WHERE flag = 2")), 1);
    // A reported line: a double-click does nothing.
    script.clear();
    w.grdDetail_DblClick();
    QVERIFY(script.texts().isEmpty());
    // Enter returns it after its question; No keeps it.
    script.answer(Msg::AnsNo);
    QTest::keyClick(w.grdDetail, Qt::Key_Return);
    QCOMPARE(w.grdDetail->textMatrix(1, W::PState), QStringLiteral("2-已报计划"));
    script.answer(Msg::AnsYes);
    QTest::keyClick(w.grdDetail, Qt::Key_Return);
    QCOMPARE(script.texts().last(), QStringLiteral("此药品A01已经报完计划，您确定改为未报计划吗？"));
    QCOMPARE(w.grdDetail->textMatrix(1, W::PState), QStringLiteral("1-未报计划"));
    QCOMPARE(planCount(QStringLiteral(" WHERE flag = 1")), 1);
    // Enter on an unreported line reports it without asking.
    script.clear();
    QTest::keyClick(w.grdDetail, Qt::Key_Return);
    QVERIFY(script.texts().isEmpty());
    QCOMPARE(planCount(QStringLiteral(" WHERE flag = 2")), 1);
    // The line's own summary date counts, not the picker's.
    w.DtpHzTime->setDate(QDate::currentDate().addDays(-5));
    // The line is reported again, so Enter asks. If the picker's day were used to find the stored
    // line, none would match and its flag would stay at 2.
    script.answer(Msg::AnsYes);
    QTest::keyClick(w.grdDetail, Qt::Key_Return);
    QCOMPARE(planCount(QStringLiteral(" WHERE flag = 1")), 1);
}

void TestFdQhReport::stateOfUnsavedLine()
{
    auto w = summaryWindow();
    w->grdData->setRow(summaryRow(w->grdData, QStringLiteral("A03"), QString()));
    w->grdData_DblClick();
    w->grdDetail->setRow(1);
    Msg::Script script;
    script.answer(Msg::AnsYes);
    w->grdDetail_DblClick();
    // The question comes first and the refusal follows the Yes, since the line has no stored row
    // whose flag could change.
    QCOMPARE(script.texts().size(), 2);
    QCOMPARE(script.texts().at(1), QStringLiteral("药品编码为：A03的外采记录还没有保存，不能更改计划状态！"));
    QCOMPARE(w->grdDetail->textMatrix(1, W::PState), QStringLiteral("1-未报计划"));
    QCOMPARE(planCount(), 0);
}

void TestFdQhReport::clearByOption()
{
    const QString yesterday = QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyy-MM-dd"));
    storePlan(todayText(), "A01", 2);
    storePlan(todayText(), "A03", 1);
    storePlan(yesterday, "A01", 2);
    W w;
    Msg::Script script;
    // Index 2 stands for the reported lines, those with flag 2.
    w.CmbOption->setCurrentIndex(2);
    script.answer(Msg::AnsNo);
    w.CmdClear->click();
    QCOMPARE(planCount(), 3);
    script.clear();
    script.answer(Msg::AnsYes);
    w.CmdClear->click();
    QCOMPARE(script.texts(), (QStringList{QStringLiteral("您确定是否清空") + todayText() + QStringLiteral("的外采记录？"),
                                          todayText() + QStringLiteral("的外采记录清空成功！")}));
    // Of three lines just one goes: today's A01 with flag 2. Today's A03 has the other flag and
    // yesterday's A01 another day, so both stay.
    QCOMPARE(planCount(), 2);
    QCOMPARE(planCount(QStringLiteral(" WHERE creatdate = '%1' AND mediid = 'A01'").arg(yesterday)), 1);
    // The browse that follows shows the option's lines: none reported today.
    QVERIFY(planRows(w.grdDetail).isEmpty());
    w.CmbOption->setCurrentIndex(0);
    w.CmdBrow->click();
    QCOMPARE(planRows(w.grdDetail), QStringList{todayText() + QStringLiteral("|A03||0.00|0.00|1-未报计划")});
    // 删除(&D) takes the row off the grid only.
    w.grdDetail->setRow(1);
    w.cmdDelete->click();
    QVERIFY(planRows(w.grdDetail).isEmpty());
    QCOMPARE(planCount(), 2);
}

void TestFdQhReport::priceNotANumber()
{
    auto w = summaryWindow();
    w->grdData->setRow(summaryRow(w->grdData, QStringLiteral("A01"), QStringLiteral("乙供货商")));
    w->grdData_DblClick();
    // Written straight into the cell, past any check made while typing. The save takes text that
    // is not a number as a price of 0 and goes through.
    w->grdDetail->setTextMatrix(1, W::PJhPrice, QStringLiteral("abc"));
    Msg::Script script;
    w->CmdSave->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("外采记录保存成功！")});
    QCOMPARE(Money::fromStored(conn().scalar(QStringLiteral("SELECT jhprice FROM WcJHdetail WHERE mediid = 'A01'"))), m("0"));
    // Browsing reads the line back from the store, so the 0.00 is the saved value and no longer
    // the text in the cell.
    w->CmdBrow->click();
    QCOMPARE(planRows(w->grdDetail), QStringList{todayText() + QStringLiteral("|A01|乙供货商|0.00|5.00|1-未报计划")});
}

void TestFdQhReport::exportWithNone()
{
    storePlan(todayText(), "A01", 1);
    W w;
    Msg::Script script;
    // The only stored line is unreported, so the option for reported lines leaves nothing to
    // export.
    w.CmbOption->setCurrentIndex(2);
    w.cmdPrint->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("没有外采品种！")});
    QCOMPARE(script.shown()[0].title, QStringLiteral("提示"));
}

void TestFdQhReport::planFromSummary()
{
    auto w = summaryWindow();
    Msg::Script script;
    script.answer(Msg::AnsNo);
    w->toolButton(QStringLiteral("Order"))->trigger();
    QVERIFY(planRows(w->grdDetail).isEmpty());
    script.clear();
    script.answer(Msg::AnsYes);
    // After the Yes the plan is filled and saved in one go, which is why the save's message
    // follows the question without a click on the save button.
    w->toolButton(QStringLiteral("Order"))->trigger();
    QCOMPARE(script.texts(), (QStringList{QStringLiteral("您确定将下面的缺货列表生成外采计划？"),
                                          QStringLiteral("外采记录保存成功！")}));
    // The drug of two suppliers gives one line: the supplier listed first,
    // with the drug's whole shortage (10 of G1 and 5 of G2).
    QString firstGhs;
    // Which supplier of A01 the summary lists first is read from the grid instead of being
    // assumed. The loop ends at the first supplier found.
    for (int r = 1; r < w->grdData->rows() - 1 && firstGhs.isEmpty(); ++r)
        if (w->grdData->textMatrix(r, column(w->grdData, QStringLiteral("药品编码"))) == QLatin1String("A01"))
            firstGhs = w->grdData->textMatrix(r, column(w->grdData, QStringLiteral("供货商")));
    QStringList drugs;
    for (int r = 1; r < w->grdDetail->rows() - 1; ++r)
        drugs << QStringList{w->grdDetail->textMatrix(r, W::PMedi), w->grdDetail->textMatrix(r, W::PGhs),
                             w->grdDetail->textMatrix(r, W::PQuan)}
                     .join(QLatin1Char('|'));
    drugs.sort();
    QCOMPARE(drugs, (QStringList{QStringLiteral("A01|") + firstGhs + QStringLiteral("|15.00"), QStringLiteral("A03||2.00")}));
    QCOMPARE(Money::fromStored(conn().scalar(QStringLiteral("SELECT quantity FROM WcJHdetail WHERE mediid = 'A01'"))), m("15"));
    QCOMPARE(planCount(), 2);
}

void TestFdQhReport::failedSaveWritesNothing()
{
    auto w = summaryWindow();
    for (const char *medi : {"A01", "A03"}) {
        w->grdData->setRow(summaryRow(w->grdData, QString::fromLatin1(medi),
                                      QString::fromLatin1(medi) == QLatin1String("A01") ? QStringLiteral("甲供货商") : QString()));
        w->grdData_DblClick();
    }
    // The second line's date cannot be stored: the first must not stay either.
    w->grdDetail->setTextMatrix(2, W::PDate, QStringLiteral("not a day"));
    Msg::Script script;
    w->CmdSave->click();
    QCOMPARE(script.shown().size(), 1);
    QCOMPARE(script.shown()[0].title, QStringLiteral("错误"));
    QVERIFY(script.texts()[0].contains(QStringLiteral("not a day")));
    // The first line is valid by itself, so a count of 0 shows that the lines are written together
    // or not at all.
    QCOMPARE(planCount(), 0);
    QVERIFY(script.violations().isEmpty());
}

void TestFdQhReport::saveRefusesDrugTwice()
{
    auto w = summaryWindow();
    for (const char *medi : {"A01", "A03"}) {
        w->grdData->setRow(summaryRow(w->grdData, QString::fromLatin1(medi),
                                      QString::fromLatin1(medi) == QLatin1String("A01") ? QStringLiteral("甲供货商") : QString()));
        w->grdData_DblClick();
    }
    // Changing the cell gets past the refusal that a double-click gives, so the save has to find
    // the repeated drug by itself.
    w->grdDetail->setTextMatrix(2, W::PMedi, QStringLiteral("A01"));
    Msg::Script script;
    w->CmdSave->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("药品编码为‘A01’的药品在外采计划中出现两次，请删除一行后再保存！")});
    QCOMPARE(planCount(), 0);
}

// The plan lines the next first opener of the embedded store would find: a
// copy of the store and its log as they are on disk now, opened afresh.
int planLinesInStoreImage(Connection &c)
{
    // A copy is opened instead of the file itself, because a further connection to the live store
    // would share its state with those already open.
    const QString file = c.database().databaseName();
    QTemporaryDir dir;
    const QString copy = QDir(dir.path()).filePath(QStringLiteral("image.db"));
    QFile::copy(file, copy);
    // Committed rows may still be in the log and not yet in the main file, so the log must travel
    // under the copy's name; SQLite takes it in when the copy is opened.
    if (QFile::exists(file + QStringLiteral("-wal")))
        QFile::copy(file + QStringLiteral("-wal"), copy + QStringLiteral("-wal"));
    // Stays -1 when the copy cannot be opened or has no such table, which matches neither 0 nor 1
    // in the caller's comparison.
    int n = -1;
    {
        // The inner block ends the life of the connection object and its query before
        // removeDatabase, which Qt requires to be called with neither still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("image"));
        db.setDatabaseName(copy);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT COUNT(*) FROM WcJHdetail")) && q.next())
                n = q.value(0).toInt();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("image"));
    return n;
}

// The save's COMMIT fails (the embedded store's log not synced): what the
// window reports agrees with what the store keeps, now and at its next first
// open, or says it cannot tell.
void TestFdQhReport::saveWhoseCommitFailed_data()
{
    QTest::addColumn<bool>("otherOpen");   // another connection holds the store open
    QTest::newRow("store open once") << false;
    QTest::newRow("another connection open") << true;
}

void TestFdQhReport::saveWhoseCommitFailed()
{
    if (testingPostgres())
        QSKIP("the embedded store's log");
    QFETCH(bool, otherOpen);
    // Declared at this level so that it stays open until the test ends, in the rows that open it.
    Connection other(QStringLiteral("other"));
    if (otherOpen) {
        QVERIFY(other.open(m_store->db.values()));
        // The read makes the second connection really take part in the store, as SQLite may put
        // off touching the file when it is merely opened.
        QCOMPARE(other.scalar(QStringLiteral("SELECT COUNT(*) FROM WcJHdetail")).toInt(), 0);
    }
    auto w = summaryWindow();
    w->grdData->setRow(summaryRow(w->grdData, QStringLiteral("A03"), QString()));
    w->grdData_DblClick();
    Msg::Script script;
    // Armed right before the click, so that neither the seeding nor the window's queries use up
    // the one failure.
    WalSyncFault::failNextSyncs(1);
    w->CmdSave->click();
    // Without this check the test would also pass if the save had not synced the log at all.
    QCOMPARE(WalSyncFault::failedSyncs(), 1);
    const QStringList texts = script.texts();
    QCOMPARE(texts.size(), 1);
    // A message that the outcome cannot be determined is accepted with either state of the store,
    // so nothing is left to compare.
    if (texts[0].contains(QStringLiteral("不能确定")))
        return;
    const bool saved = texts[0] == QStringLiteral("外采记录保存成功！");
    QVERIFY2(saved || texts[0].startsWith(QStringLiteral("外采记录保存失败！")), qPrintable(texts[0]));
    // A message of success needs the line both in the image on disk and on the live connection; a
    // message of failure needs it in neither.
    QCOMPARE(planLinesInStoreImage(conn()), saved ? 1 : 0);
    QCOMPARE(planCount(), saved ? 1 : 0);
}

W *TestFdQhReport::openFromMenu()
{
    frmMain *main = frmMain::instance();
    main->resize(1024, 768);
    main->SetMenu();
    main->show();
    QAction *item = main->menuItem(QStringLiteral("MnuFdQhReport"));
    // Returns null instead of checking here, because QVERIFY cannot be used in a function that
    // returns a value. Callers verify the pointer.
    if (!item || !item->isEnabled())
        return nullptr;
    item->trigger();
    QCoreApplication::processEvents();
    // Null as well when the menu item did not open a window of this type.
    return qobject_cast<W *>(WindowRegistry::find(QStringLiteral("FrmFdQhReport")));
}

void TestFdQhReport::mustShowThroughMenu()
{
    Msg::Script script;
    W *w = openFromMenu();
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("分店请货报表管理"));
    QTRY_VERIFY(w->isMaximized() || (w->parentWidget() && w->parentWidget()->isMaximized()));
    // 刷新 ▾ 请货汇总
    QAction *summary = nullptr;
    // The entry is looked up by its text, as a user would find it, and not by its place in the
    // menu.
    for (QAction *a : w->toolButton(QStringLiteral("Refresh"))->menu()->actions())
        if (a->text() == QStringLiteral("请货汇总"))
            summary = a;
    QVERIFY(summary);
    summary->trigger();
    QCOMPARE(w->mode(), QStringLiteral("qhhz"));
    // Double-click a row: a plan line "1-未报计划".
    const int row = summaryRow(w->grdData, QStringLiteral("A01"), QStringLiteral("甲供货商"));
    w->grdData->setRow(row);
    // The grid's signal is raised instead of calling the handler directly, so the connection
    // between the two is tested too.
    emit w->grdData->DblClick();
    QCOMPARE(planRows(w->grdDetail), QStringList{todayText() + QStringLiteral("|A01|甲供货商|8.50|10.00|1-未报计划")});
    QTest::mouseClick(w->CmdSave, Qt::LeftButton);
    QCOMPARE(script.texts(), QStringList{QStringLiteral("外采记录保存成功！")});
    QCOMPARE(planCount(QStringLiteral(" WHERE flag = 1")), 1);
    // The menu brings the open window forward: still one.
    frmMain::instance()->menuItem(QStringLiteral("MnuFdQhReport"))->trigger();
    QCOMPARE(frmMain::instance()->mdiArea()->subWindowList().size(), 1);
}

void TestFdQhReport::allControlsAt1024x768()
{
    W *w = openFromMenu();
    QVERIFY(w);
    w->ButtonMenuClick(QStringLiteral("qhhz"));
    QCoreApplication::processEvents();
    auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget());
    QVERIFY(sub);
    QTRY_VERIFY(sub->isMaximized());
    QVERIFY(frmMain::instance()->mdiArea()->viewport()->rect().contains(QRect(sub->pos(), sub->size())));
    for (QWidget *c : w->findChildren<QWidget *>()) {
        // Hidden widgets and those without a name are passed over, as are the helpers that Qt
        // creates itself under names beginning with qt_.
        if (!c->isVisibleTo(w) || c->objectName().isEmpty() || c->objectName().startsWith(QLatin1String("qt_")))
            continue;
        // Widgets may be nested, so each position is converted to the window's coordinates before
        // it is compared with the window's area.
        const QRect r(c->mapTo(w, QPoint(0, 0)), c->size());
        QVERIFY2(w->rect().contains(r), qPrintable(c->objectName()));
        if (auto *b = qobject_cast<QAbstractButton *>(c))
            QVERIFY2(b->width() >= b->sizeHint().width(), qPrintable(c->objectName()));
    }
    // Lying inside the window is not enough for the two grids: each must keep more than 80 pixels
    // of height when both share it.
    QVERIFY(w->grdData->height() > 80);
    QVERIFY(w->grdDetail->height() > 80);
}

QTEST_MAIN(TestFdQhReport)
#include "tst_exchange_fdqhreport.moc"
