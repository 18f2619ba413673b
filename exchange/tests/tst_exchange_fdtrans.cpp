// The transfer report windows, offscreen with scripted messages, on both
// engines: the transfers out (costs hidden at a branch, also after a filter;
// the bill printed for the row's drug and batch; the list print-out), the
// transfers taken in (the pickers' times, the order) and the stock movement
// (bounds, stock still held, sums, the two filter fields, totals); the
// bills at a day's edges; the windows reached through their menu items.
#include "DataEnv.h"
#include "DayEdges.h"
#include "ExchangeWindows.h"
#include "FdReportViews.h"
#include "FdReportWindow.h"
#include "FlexGrid.h"
#include "FrmFdTransBd.h"
#include "FrmFdTransBrow.h"
#include "FrmFdTransInput.h"
#include "Globals.h"
#include "HeadOfficeSession.h"
#include "Login.h"
#include "MessageService.h"
#include "RptModel.h"
#include "RptStore.h"
#include "StoreFixture.h"
#include "TestSupport.h"
#include "WindowRegistry.h"
#include "frmMain.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QtTest>
#include <memory>

using StoreFixture::m;

namespace {
// The date is read again on each call, so the bills and the expected texts of one test agree only
// while the run stays within one day. Minutes and seconds default to zero: today(9) is 09:00:00.
QDateTime today(int h, int min = 0, int s = 0)
{
    return QDateTime(QDate::currentDate(), QTime(h, min, s));
}

// Header texts sit in grid row 0, and the match is exact, case included. With two columns of the
// same name the first one wins.
int colOf(const FlexGrid *g, const QString &name)
{
    for (int c = 0; c < g->cols(); ++c)
        if (g->textMatrix(0, c) == name)
            return c;
    // A missing column gives -1, which callers pass straight on as a column number, so the name
    // has to be one the grid really shows.
    return -1;
}

// The values of one column over the rows of a result.
QStringList column(const RowSet &rs, const QString &name)
{
    QStringList out;
    // Rows of a result count from 0, while the grid's data rows count from 1 below the header:
    // result row 0 is grid row 1.
    for (int r = 0; r < rs.count(); ++r)
        out << rs.text(r, name).trimmed();
    return out;
}

// Reads the report's own data, not the window's grid, and keeps the text as it is. Number
// formatting therefore shows in the comparison, as in "3.000" for the quantity of a bill.
QStringList reportColumn(const Rpt::Report &r, const QString &name)
{
    QStringList out;
    for (int i = 0; i < r.data.rowCount(); ++i)
        out << r.data.value(i, name).toString();
    return out;
}

// Every named control of a window opened in the 1024x768 frame lies inside it.
void checkAllInside(QWidget *w)
{
    // Pending resize and layout events have to be handled first, or the positions read below would
    // be those from before the window got its final size.
    QCoreApplication::processEvents();
    for (QWidget *c : w->findChildren<QWidget *>()) {
        // Controls hidden within the window take no room, and nameless ones could not be reported
        // usefully. Names beginning with qt_ belong to Qt's own inner widgets, such as a scroll
        // area's viewport.
        if (!c->isVisibleTo(w) || c->objectName().isEmpty() || c->objectName().startsWith(QLatin1String("qt_")))
            continue;
        // A control may sit inside nested containers, so its corner is mapped to the window before
        // comparing. A failure returns from this helper only: the calling test is marked failed
        // but runs on.
        QVERIFY2(w->rect().contains(QRect(c->mapTo(w, QPoint(0, 0)), c->size())), qPrintable(c->objectName()));
    }
}

// Catches each report a window hands over, with the key it was opened with, for as long as the
// object lives. The hook is one static function, so only one Shown may exist at a time: a second
// would take over the reports, and its end would unhook both.
struct Shown {
    QList<Rpt::Report> reports;
    QStringList keys;
    Shown()
    {
        // The hook holds this object's address, so a Shown must stay where it was built and must
        // not be copied.
        FdReportWindow::onReport = [this](const Rpt::Report &r, const QString &key) {
            reports << r;
            keys << key;
        };
    }
    // Without this the hook would point at a dead object when the next test opens a report.
    ~Shown() { FdReportWindow::onReport = nullptr; }
};
}

// Qt Test calls init before and cleanup after every test function, and for the data-driven ones
// around every data row. Each case thus starts from its own fresh store, and no bill is carried
// from one case to the next. The two helpers transfer and confirmation write the bills; the tests
// then open a window and read its record set, grid or print-out.
class TestFdTrans : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void transfersOutColumns_data();
    void transfersOutColumns();
    void billForRowDrugAndBatch();
    void listPrintOut();
    void listPrintOutAfterASortAndMovedPickers();
    void layoutSeedKeepsSettings();
    void mustShowBillThroughMenu();

    void transfersInRange();

    void movementQuery();
    void movementFilter_data();
    void movementFilter();
    void movementThroughMenu();

    void dayEdges_data();
    void dayEdges();

private:
    // Valid between init and cleanup only, since the store behind it is created and dropped there.
    Connection &conn() { return m_store->conn(); }
    void transfer(const QString &no, const QDateTime &time, const QString &room, const QList<QStringList> &lines);
    void confirmation(const QString &ac, const QString &no, const QDateTime &time, const QString &medi);
    QWidget *openFromMenu(const QString &item, const QString &window);
    std::unique_ptr<TestStore> m_store;
};

void TestFdTrans::init()
{
    startHeadOfficeSession();
    m_store = std::make_unique<TestStore>();
    Connection &c = conn();
    // The shops are replaced outright, leaving exactly the head office 1000 and the branch 1001,
    // whose codes and names appear in the expected captions.
    c.exec(QStringLiteral("DELETE FROM FdInfo"));
    c.exec(QStringLiteral("INSERT INTO FdInfo (FdID, FdName, FdType) VALUES ('1000', '总店', 1), ('1001', '一分店', 0)"));
    // Room 1001 has the same code as the branch shop 1001. A query that confuses shop and room can
    // therefore still find a row; the room's own name tells them apart.
    c.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName) VALUES ('1001', '总店库房'), ('02', '二号库')"));
    StoreFixture::seedUnitsAndUser(c);
    // XAB1 and XAB2 both contain "AB" while M1 and M2 do not, which is what the "contains" filter
    // of the movement test relies on.
    for (const char *d : {"M1", "M2", "XAB1", "XAB2"})
        StoreFixture::addDrug(c, QString::fromLatin1(d), {});
}

void TestFdTrans::cleanup()
{
    // The main window goes first, together with the windows opened in it, while the store they
    // read from still exists. Resetting the store earlier would leave open windows without their
    // database.
    if (frmMain::exists())
        delete frmMain::instance();
    WindowRegistry::clear();
    m_store.reset();
}

// A transfer to 一分店 of lines "drug|batch|quantity|sale price|cost price".
void TestFdTrans::transfer(const QString &no, const QDateTime &time, const QString &room, const QList<QStringList> &lines)
{
    // The header always runs from shop 1000 to shop 1001. The room is written here and again on
    // each detail line, so both agree.
    conn().exec(QStringLiteral("INSERT INTO FdTransForm (TransFormNo, FromStockID, FromFd, ToFd, UserID, CreateDate) "
                               "VALUES (?, ?, '1000', '1001', '0002', ?)"),
                {no, room, time});
    for (const QStringList &l : lines) {
        // Each line needs all five fields, with numbers in the last three: the parse results are
        // used without a check.
        const Money q = *Money::parse(l[2]), sale = *Money::parse(l[3]), cost = *Money::parse(l[4]);
        // The money columns are worked out here: the line "M2|B2|2|12|8" stores 24 as sale money
        // and 16 as cost money. BaseConvert takes the same value as the quantity, so one unit sent
        // counts as one base unit.
        conn().exec(QStringLiteral("INSERT INTO FdTransFormDetail (TransFormNo, MediID, BatchNo, UnitID, Quantity, "
                                   "BaseConvert, SalePrice, CostPrice, SaleMoney, CostMoney, UsefulDate, FromStockID, StockID) "
                                   "VALUES (?, ?, ?, 'HE', ?, ?, ?, ?, ?, ?, '2028-06-30', ?, '01')"),
                    {no, l[0], l[1], q.toStored(), q.toStored(), sale.toStored(), cost.toStored(),
                     (q * sale).toStored(), (q * cost).toStored(), room});
    }
}

// Writes one confirmation with a single line: 2 of the drug, batch B1, at 12. Both its creation
// and its check time are set to the given time. No transfer out is written with it, so the window
// for transfers taken in has to list the row from the confirmation tables.
void TestFdTrans::confirmation(const QString &ac, const QString &no, const QDateTime &time, const QString &medi)
{
    conn().exec(QStringLiteral("INSERT INTO FdAcTransform (ACFormNo, TransFormNo, FdStock, FromFd, ToFd, CreateDate, "
                               "UserID, FdCheckFlag, CheckDate) VALUES (?, ?, '01', '1000', '1001', ?, '0002', '0002', ?)"),
                {ac, no, time, time});
    conn().exec(QStringLiteral("INSERT INTO FdAcTransformdetail (ACFormNo, TransFormNo, MediID, BatchNo, UnitID, Quantity, "
                               "SalePrice, BaseConvert) VALUES (?, ?, ?, 'B1', 'HE', ?, ?, ?)"),
                {ac, no, medi, m("2").toStored(), m("12").toStored(), m("2").toStored()});
}

// Opens a window the way the user does. The result is null when the menu item is missing or
// disabled, or when no window is registered under the name; callers cast it and verify the pointer
// before use.
QWidget *TestFdTrans::openFromMenu(const QString &item, const QString &window)
{
    frmMain *main = frmMain::instance();
    // This is the frame size that checkAllInside measures against, so it has to be set before the
    // window is opened.
    main->resize(1024, 768);
    main->SetMenu();
    main->show();
    QAction *a = main->menuItem(item);
    if (!a || !a->isEnabled())
        return nullptr;
    a->trigger();
    // Lets the events posted by opening the window run before it is looked up and handed back.
    QCoreApplication::processEvents();
    return WindowRegistry::find(window);
}

void TestFdTrans::transfersOutColumns_data()
{
    QTest::addColumn<QString>("shop");
    QTest::addColumn<QStringList>("costs");   // 成本价|成本金额|利润金额 of each row
    // Newest bill first: FD0002 sends 2 at cost 8 and sale 12, giving cost 8, cost money 16 and
    // profit 24 - 16 = 8. FD0001 sends 1 at cost 10, giving 10, 10 and 12 - 10 = 2.
    QTest::newRow("head office") << QStringLiteral("1000") << QStringList{"8|16|8", "10|10|2"};
    // The profit has to be zero as well as the costs: from a shown profit of 8 and sale money of
    // 24 the cost of 16 could be worked out.
    QTest::newRow("branch") << QStringLiteral("1001") << QStringList{"0|0|0", "0|0|0"};
}

void TestFdTrans::transfersOutColumns()
{
    QFETCH(QString, shop);
    QFETCH(QStringList, costs);
    // Must be set before the window is built, as the constructor already runs the first query: the
    // record set is checked below without a refresh.
    gShopId = shop;
    transfer(QStringLiteral("FD0001"), today(9), QStringLiteral("1001"), {{"M1", "B1", "1", "12", "10"}});
    transfer(QStringLiteral("FD0002"), today(10), QStringLiteral("1001"), {{"M2", "B2", "2", "12", "8"}});
    // Outside the opening range (00:00:00 to 23:59:59): the next day's 00:00:00.
    transfer(QStringLiteral("FD0003"), today(0).addDays(1), QStringLiteral("1001"), {{"M2", "B3", "1", "12", "8"}});
    Msg::Script script;
    FrmFdTransBrow w;
    QCOMPARE(w.windowTitle(), QStringLiteral("分店调出报表管理"));
    QCOMPARE(column(w.recordset(), QStringLiteral("分店调拨单号")), (QStringList{"FD0002", "FD0001"}));
    // Reads the amounts from the grid, not from the record set, so the test sees what the user
    // sees. Starting at row 1 and ending at the record count leaves out the header and the total
    // row.
    auto costsOf = [&] {
        QStringList out;
        const FlexGrid *g = w.grdData;
        for (int r = 1; r <= w.recordset().count(); ++r)
            out << QStringList{g->cellMoney(r, colOf(g, QStringLiteral("成本价"))).toPlainString(),
                               g->cellMoney(r, colOf(g, QStringLiteral("成本金额"))).toPlainString(),
                               g->cellMoney(r, colOf(g, QStringLiteral("利润金额"))).toPlainString()}
                       .join(QLatin1Char('|'));
        return out;
    };
    QCOMPARE(costsOf(), costs);
    // A filter keeps the branch's zeros.
    w.cboField->setCurrentText(QStringLiteral("药品编码"));
    w.cboCondition->setCurrentIndex(ReportQueryWindow::Contains);
    w.txtValue->setText(QStringLiteral("M2"));
    w.cmdField->click();
    QVERIFY2(script.texts().isEmpty(), qPrintable(script.texts().join('|')));
    QCOMPARE(column(w.recordset(), QStringLiteral("药品编码")), QStringList{"M2"});
    // Only the M2 line of FD0002 is left. It was the first row, so the first entry of the expected
    // costs still applies; the M2 line of FD0003 stays out because of its date.
    QCOMPARE(costsOf(), costs.mid(0, 1));
    // The head office's hidden columns.
    if (shop == QLatin1String("1000"))
        for (const char *hidden : {"UNITID", "FROMSTOCKID", "TOSTOCKID", "助记符"}) {
            // The header text is upper-cased before comparing, since the column names in the grid
            // may be written in mixed case. That is why colOf is not used here.
            int c = -1;
            for (int k = 0; k < w.grdData->cols(); ++k)
                if (w.grdData->textMatrix(0, k).toUpper() == QString::fromUtf8(hidden))
                    c = k;
            // Checked before the width, so that a missing column fails under its own name instead
            // of as a wrong width.
            QVERIFY2(c > 0, hidden);
            // Hidden columns stay in the grid with width 0, so their values can still be read by
            // row.
            QCOMPARE(w.grdData->colWidth(c), 0);
        }
}

void TestFdTrans::billForRowDrugAndBatch()
{
    // The lines are chosen so that neither key is enough alone: M1 comes in batches B1 and B2, and
    // B2 belongs to M1 and M2. Only drug and batch together pick the line with quantity 3.
    transfer(QStringLiteral("FD0001"), today(9), QStringLiteral("1001"),
             {{"M1", "B1", "1", "12", "10"}, {"M1", "B2", "3", "12", "10"}, {"M2", "B2", "5", "12", "10"}});
    Shown shown;
    FrmFdTransBrow w;
    QCOMPARE(w.recordset().count(), 3);
    int row = -1;
    // All three lines share one bill and one time, so the row is searched for and not assumed from
    // an order.
    for (int r = 1; r <= 3; ++r)
        if (w.grdData->textMatrix(r, colOf(w.grdData, QStringLiteral("药品编码"))) == QLatin1String("M1")
            && w.grdData->textMatrix(r, colOf(w.grdData, QStringLiteral("批号"))) == QLatin1String("B2"))
            row = r;
    QVERIFY(row > 0);
    w.grdData->setRow(row);
    w.Mnuprint_Click();
    QCOMPARE(shown.reports.size(), 1);
    // This reference holds only until the next report is added to the list, which may move its
    // entries. The second print below therefore indexes the list again.
    Rpt::Report &r = shown.reports[0];
    QCOMPARE(reportColumn(r, QStringLiteral("药品编码")), QStringList{"M1"});
    QCOMPARE(reportColumn(r, QStringLiteral("批号")), QStringList{"B2"});
    QCOMPARE(reportColumn(r, QStringLiteral("数量")), QStringList{"3.000"});
    QCOMPARE(r.caption, QStringLiteral("调拔单据报表"));
    QCOMPARE(r.control(QStringLiteral("ShopName")).caption, QStringLiteral("总店分店调拨单"));
    QCOMPARE(r.control(QStringLiteral("FormNo")).caption, QStringLiteral("单号：FD0001"));
    QCOMPARE(r.control(QStringLiteral("CreateDate")).caption,
             QStringLiteral("日期：") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    QCOMPARE(r.control(QStringLiteral("Stock")).caption, QStringLiteral("源库：1000-总店 目的店：1001-一分店"));
    QCOMPARE(r.control(QStringLiteral("lblOperater")).caption, QStringLiteral("操作员：张三"));
    QVERIFY(!r.control(QStringLiteral("LblRptShowSoft")).visible);
    QVERIFY(!r.windowMaximised);

    // A bill number with a quote is a value, never statement text.
    transfer(QStringLiteral("FD'9"), today(11), QStringLiteral("1001"), {{"M1", "B1", "1", "12", "10"}});
    // The bill was written after the window's first query, so it appears only after a new one.
    w.RefreshData();
    row = -1;
    for (int r = 1; r <= w.recordset().count(); ++r)
        if (w.grdData->textMatrix(r, colOf(w.grdData, QStringLiteral("分店调拨单号"))) == QLatin1String("FD'9"))
            row = r;
    QVERIFY(row > 0);
    w.grdData->setRow(row);
    w.Mnuprint_Click();
    QCOMPARE(shown.reports.size(), 2);
    QCOMPARE(reportColumn(shown.reports[1], QStringLiteral("调拨单号")), QStringList{"FD'9"});
}

void TestFdTrans::listPrintOut()
{
    transfer(QStringLiteral("FD0001"), today(9), QStringLiteral("1001"), {{"M1", "B1", "1", "12", "10"}});
    Shown shown;
    FrmFdTransBrow w;
    // Preview and Print both arrive at the same hook; only the key that comes with the report
    // tells them apart.
    w.toolButtonClick(QStringLiteral("Preview"));
    w.toolButtonClick(QStringLiteral("Print"));
    QCOMPARE(shown.keys, (QStringList{"Preview", "Print"}));
    Rpt::Report &r = shown.reports[0];
    QCOMPARE(r.control(QStringLiteral("ShopName")).caption, QStringLiteral("总店调拨管理报表"));
    // Its own layout: the head office's room transfer list has other columns.
    QCOMPARE(r.tag, QStringLiteral("分店调拨管理报表"));
    QCOMPARE(r.name, QStringLiteral("RptFdTransForm"));
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    // The one argument fills both places marked %1, as the range opens and ends on the same day.
    QCOMPARE(r.control(QStringLiteral("lblCondition")).caption,
             QStringLiteral("查询条件：从%1 00:00:00 到%1 23:59:59").arg(day));
    QCOMPARE(reportColumn(r, QStringLiteral("分店调拨单号")), QStringList{"FD0001"});
    // The list opens maximised, unlike the single bill.
    QVERIFY(r.windowMaximised);
}

// The print-out lists the rows in the grid's order after a sort, and states
// the range they were read for, not the pickers moved since.
void TestFdTrans::listPrintOutAfterASortAndMovedPickers()
{
    transfer(QStringLiteral("FD0001"), today(9), QStringLiteral("1001"), {{"M1", "B1", "1", "12", "10"}});
    transfer(QStringLiteral("FD0002"), today(10), QStringLiteral("1001"), {{"M2", "B1", "1", "12", "10"}});
    transfer(QStringLiteral("FD0003"), today(11), QStringLiteral("1001"), {{"XAB1", "B1", "1", "12", "10"}});
    Shown shown;
    FrmFdTransBrow w;
    w.grdData->setRow(1);
    // The sort goes by the current column, so the cell is set before the double-clicks; the first
    // sorts ascending, the second turns it round.
    w.grdData->setCol(colOf(w.grdData, QStringLiteral("分店调拨单号")));
    w.grdData_DblClick();   // up
    w.grdData_DblClick();   // down
    QStringList grid;
    // Row 0 is the header and the last row holds the totals; the bounds leave out both.
    for (int r = 1; r < w.grdData->rows() - 1; ++r)
        grid << w.grdData->textMatrix(r, colOf(w.grdData, QStringLiteral("分店调拨单号")));
    QCOMPARE(grid, (QStringList{"FD0003", "FD0002", "FD0001"}));
    // The picker moves without a refresh, so the rows are still those read for today. The
    // condition line has to go on naming today as the start, not three days ago.
    w.dtpStart->setDateTime(today(0).addDays(-3));
    w.toolButtonClick(QStringLiteral("Print"));
    QCOMPARE(shown.reports.size(), 1);
    Rpt::Report &r = shown.reports[0];
    QCOMPARE(reportColumn(r, QStringLiteral("分店调拨单号")), grid);
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    QCOMPARE(r.control(QStringLiteral("lblCondition")).caption,
             QStringLiteral("查询条件：从%1 00:00:00 到%1 23:59:59").arg(day));
}

void TestFdTrans::layoutSeedKeepsSettings()
{
    Connection &c = conn();
    const QString count = QStringLiteral("SELECT COUNT(*) FROM formatrpt WHERE RptName = ?");
    // The settings are already there before the test seeds anything itself.
    for (const QString &name : FdReportViews::layoutNames())
        QVERIFY2(c.scalar(count, {name}).toInt() > 0, qPrintable(name));
    // The head office's room transfer list is not this module's to seed.
    QVERIFY(!FdReportViews::layoutNames().contains(QStringLiteral("调拨管理报表")));
    // The table holds one row for each column of a layout, so this is the number of columns in the
    // list.
    QCOMPARE(c.scalar(count, {QStringLiteral("分店调拨管理报表")}).toInt(), 11);
    // The chain edition's layout setup lists it from its rows.
    QVERIFY(RptStore::layoutNames(c, 2).contains(QStringLiteral("分店调拨管理报表")));
    // Seeding again writes nothing: the settings the user (or another
    // window's delivery) made stay as they are.
    c.exec(QStringLiteral("UPDATE formatrpt SET Width = 1234 WHERE RptName = ? AND ColID = ?"),
           {QStringLiteral("分店调拨管理报表"), QStringLiteral("药品名称")});
    // The total count and the changed width are checked together: the count would show rows added
    // twice, the width would show a row overwritten in place.
    const int before = c.scalar(QStringLiteral("SELECT COUNT(*) FROM formatrpt")).toInt();
    FdReportViews::seedLayouts(c);
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM formatrpt")).toInt(), before);
    QCOMPARE(c.scalar(QStringLiteral("SELECT Width FROM formatrpt WHERE RptName = ? AND ColID = ?"),
                      {QStringLiteral("分店调拨管理报表"), QStringLiteral("药品名称")})
                 .toInt(),
             1234);
    // A layout without settings gets them again.
    c.exec(QStringLiteral("DELETE FROM formatrpt WHERE RptName = ?"), {QStringLiteral("分店库存报表")});
    // Columns and style are kept in two tables, and both are emptied so that nothing of this
    // layout is left when it is seeded again.
    c.exec(QStringLiteral("DELETE FROM FormatRptStyle WHERE RptName = ?"), {QStringLiteral("分店库存报表")});
    FdReportViews::seedLayouts(c);
    QCOMPARE(c.scalar(count, {QStringLiteral("分店库存报表")}).toInt(), 15);
}

void TestFdTrans::mustShowBillThroughMenu()
{
    // The two bills differ in drug and batch, so the print-out shows which row it was made for.
    transfer(QStringLiteral("FD0001"), today(9), QStringLiteral("1001"), {{"M1", "B1", "1", "12", "10"}});
    transfer(QStringLiteral("FD0002"), today(10), QStringLiteral("1001"), {{"M2", "B7", "4", "12", "10"}});
    auto *w = qobject_cast<FrmFdTransBrow *>(openFromMenu(QStringLiteral("MnuFdTransReport"), QStringLiteral("FrmFdTransBrow")));
    QVERIFY(w);
    // Inside the main window the maximised state may be reported by the surrounding subwindow
    // instead of the window itself. It may also arrive a little later, hence the waiting check.
    QTRY_VERIFY(w->isMaximized() || qobject_cast<QMdiSubWindow *>(w->parentWidget())->isMaximized());
    // The menu item again brings the one window forward.
    frmMain::instance()->menuItem(QStringLiteral("MnuFdTransReport"))->trigger();
    // A second copy would show up here as a second subwindow.
    QCOMPARE(frmMain::instance()->mdiArea()->subWindowList().size(), 1);
    checkAllInside(w);
    Shown shown;
    // Row 1 is FD0002 (newest first); the right-click on row 2 leaves row 1 current.
    w->grdData->setRow(1);
    const QRect second = w->grdData->visualRect(w->grdData->model()->index(2, 1));
    // The click goes to the viewport because that is where a Qt item view takes mouse events, and
    // the cell's rectangle is given in the viewport's coordinates.
    QTest::mouseClick(w->grdData->viewport(), Qt::RightButton, {}, second.center());
    // The popup opens through the event loop, so the test waits for it.
    QTRY_VERIFY(w->MnuDb->isVisible());
    QCOMPARE(w->grdData->row(), 1);
    // Triggering the action from code does not close the popup, so it is closed by hand
    // afterwards.
    w->Mnuprint->trigger();
    w->MnuDb->close();
    QCOMPARE(shown.reports.size(), 1);
    QCOMPARE(reportColumn(shown.reports[0], QStringLiteral("药品编码")), QStringList{"M2"});
    QCOMPARE(reportColumn(shown.reports[0], QStringLiteral("批号")), QStringList{"B7"});
}

void TestFdTrans::transfersInRange()
{
    // Confirmation numbers, bill numbers and times run in different orders on purpose, so the
    // expected list can match only one way of sorting.
    confirmation(QStringLiteral("AC01"), QStringLiteral("FD0001"), today(9), QStringLiteral("M1"));
    confirmation(QStringLiteral("AC02"), QStringLiteral("FD0003"), today(15), QStringLiteral("M2"));
    confirmation(QStringLiteral("AC03"), QStringLiteral("FD0002"), today(12), QStringLiteral("M1"));
    // Taken in at midnight: inside the opening range; at the next midnight: outside.
    confirmation(QStringLiteral("AC04"), QStringLiteral("FD0009"), today(0), QStringLiteral("M1"));
    confirmation(QStringLiteral("AC05"), QStringLiteral("FD0010"), today(0).addDays(1), QStringLiteral("M1"));
    Msg::Script script;
    Shown shown;
    auto *w = qobject_cast<FrmFdTransInput *>(openFromMenu(QStringLiteral("MnuFdInPutReport"), QStringLiteral("FrmFdTransInput")));
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("分店调入报表管理"));
    checkAllInside(w);
    // The order is by bill number, highest first, and not by time: FD0009 was taken in at
    // 00:00:00, earliest of all, and still leads. FD0010 is missing since it falls on the next
    // day.
    QCOMPARE(column(w->recordset(), QStringLiteral("分店调拨单号")), (QStringList{"FD0009", "FD0003", "FD0002", "FD0001"}));
    QCOMPARE(column(w->recordset(), QStringLiteral("分店确认单号")), (QStringList{"AC04", "AC02", "AC03", "AC01"}));
    // A time in a picker narrows the range to that time of day.
    w->dtpStart->setTime(QTime(10, 0, 0));
    // Between 10:00 and 13:00 only AC03 at 12:00 remains; the others were taken in at 00:00, 09:00
    // and 15:00.
    w->dtpEnd->setTime(QTime(13, 0, 0));
    QVERIFY(w->RefreshData());
    QCOMPARE(column(w->recordset(), QStringLiteral("分店调拨单号")), QStringList{"FD0002"});
    // Puts the opening times back, to show that the narrowed range leaves nothing behind.
    w->dtpStart->setTime(QTime(0, 0, 0));
    w->dtpEnd->setTime(QTime(23, 59, 59));
    QVERIFY(w->RefreshData());
    // The range is the days shown, the next day's midnight left out.
    QCOMPARE(column(w->recordset(), QStringLiteral("分店调拨单号")), (QStringList{"FD0009", "FD0003", "FD0002", "FD0001"}));
    w->toolButtonClick(QStringLiteral("Preview"));
    QCOMPARE(shown.reports.size(), 1);
    QCOMPARE(shown.reports.first().control(QStringLiteral("ShopName")).caption, QStringLiteral("总店分店调入报表"));
    QVERIFY(script.texts().isEmpty());
}

namespace {
// The movement fixture: bills out of rooms 1001 and 02 from 08:00 to 18:00,
// and one a second after.
void movementBills(const std::function<void(const QString &, const QDateTime &, const QString &, const QList<QStringList> &)> &t,
                   Connection &c)
{
    // The amounts 100, 200, 2, 3 and 4 differ so widely that a bill wrongly counted or left out
    // can be recognised from the sum.
    t(QStringLiteral("FD01"), today(8), QStringLiteral("1001"), {{"XAB1", "B1", "100", "12", "10"}});   // at the start
    t(QStringLiteral("FD02"), today(18, 0, 1), QStringLiteral("1001"), {{"XAB1", "B1", "200", "12", "10"}});  // after the end
    t(QStringLiteral("FD03"), today(10), QStringLiteral("1001"), {{"XAB1", "B1", "2", "12", "10"}, {"M1", "B1", "1", "12", "10"}});
    t(QStringLiteral("FD04"), today(12), QStringLiteral("1001"), {{"XAB1", "B1", "3", "12", "10"}, {"XAB2", "B9", "1", "12", "10"}});
    t(QStringLiteral("FD05"), today(11), QStringLiteral("02"), {{"XAB1", "B1", "4", "12", "10"}});
    // Stock is written only for the three pairs that are to be listed, with 7, 6 and 9 as
    // quantities.
    for (const QStringList &s : QList<QStringList>{{"1001", "XAB1", "B1", "7"}, {"1001", "M1", "B1", "6"}, {"02", "XAB1", "B1", "9"}})
        c.exec(QStringLiteral("INSERT INTO Stock (StockID, MediID, BatchNo, BaseConvert) VALUES (?, ?, ?, ?)"),
               {s[0], s[1], s[2], Money::parse(s[3])->toStored()});
    // XAB2 B9 has no stock row any more.
}

// Turns each row into one text, so that a whole result can be compared at once, order included.
// Quantities are taken as Money and written plainly, so 4 appears as "4" and not with trailing
// zeros.
QStringList movementRows(const RowSet &rs)
{
    QStringList out;
    for (int r = 0; r < rs.count(); ++r)
        out << QStringList{rs.text(r, QStringLiteral("库房编号")), rs.text(r, QStringLiteral("库房名称")),
                           rs.text(r, QStringLiteral("药品编码")), rs.text(r, QStringLiteral("批号")),
                           rs.value(r, QStringLiteral("库存数量")).value<Money>().toPlainString(),
                           rs.value(r, QStringLiteral("出库数量")).value<Money>().toPlainString()}
                   .join(QLatin1Char('|'));
    return out;
}
}

void TestFdTrans::movementQuery()
{
    // The lambda hands over the private member transfer, which the free function could not call
    // itself.
    movementBills([this](const QString &n, const QDateTime &t, const QString &r, const QList<QStringList> &l) { transfer(n, t, r, l); },
                  conn());
    Msg::Script script;
    FrmFdTransBd w;
    w.dtpStart->setDateTime(today(8));
    // With the opening end of 23:59:59 the bill at 18:00:01 would be counted too, and 105 would
    // become 305.
    w.dtpEnd->setDateTime(today(18));
    QVERIFY(w.RefreshData());
    // For XAB1 in room 1001 the sum is 100 + 2 + 3 = 105: the bill at exactly 08:00 counts, the
    // one just after 18:00 does not. XAB2 was sent out but has no stock row, so it is left out.
    // Rooms sort as text, which puts "02" before "1001".
    QCOMPARE(movementRows(w.recordset()),
             (QStringList{"02|二号库|XAB1|B1|9|4", "1001|总店库房|M1|B1|6|1", "1001|总店库房|XAB1|B1|7|105"}));
    // The total row sums both quantities.
    const int last = w.grdData->rows() - 1;
    // Stock of 9 + 6 + 7.
    QCOMPARE(w.grdData->cellMoney(last, colOf(w.grdData, QStringLiteral("库存数量"))), m("22"));
    // Sent out: 4 + 1 + 105.
    QCOMPARE(w.grdData->cellMoney(last, colOf(w.grdData, QStringLiteral("出库数量"))), m("110"));
    QCOMPARE(w.grdData->colWidth(colOf(w.grdData, QStringLiteral("助记符"))), 0);
    QVERIFY(script.texts().isEmpty());
    Shown shown;
    w.toolButtonClick(QStringLiteral("Print"));
    QCOMPARE(shown.reports.size(), 1);
    QCOMPARE(shown.reports.first().control(QStringLiteral("ShopName")).caption, QStringLiteral("总店分店出库变动报表"));
    QCOMPARE(reportColumn(shown.reports[0], QStringLiteral("出库数量")), (QStringList{"4", "1", "105"}));
}

void TestFdTrans::movementFilter_data()
{
    QTest::addColumn<QStringList>("steps");   // field|relation|value|join ("", And, Or)
    QTest::addColumn<QStringList>("rows");    // room|drug of the rows shown
    QTest::addColumn<QString>("filterText");
    // The relation is the index in the condition box. As the expected texts show, 0 compares for
    // equality and 6 looks for the value anywhere in the field.
    QTest::newRow("room") << QStringList{"库房编号|0|1001|"} << QStringList{"1001|M1", "1001|XAB1"}
                          << QStringLiteral("[库房编号] = '1001'");
    QTest::newRow("room and drug") << QStringList{"库房编号|0|1001|", "药品编码|6|AB|And"} << QStringList{"1001|XAB1"}
                                   << QStringLiteral("[库房编号] = '1001' And [药品编码] LIKE '%AB%'");
    // A condition on the drug keeps one row for each room, as the sums are made by room, drug and
    // batch.
    QTest::newRow("drug before the sum") << QStringList{"药品编码|0|XAB1|"} << QStringList{"02|XAB1", "1001|XAB1"}
                                         << QStringLiteral("[药品编码] = 'XAB1'");
    // The drug name gives no condition in this window, so joining it with And leaves the earlier
    // room filter standing alone.
    QTest::newRow("name joined changes nothing") << QStringList{"库房编号|0|1001|", "药品名称|6|药品|And"}
                                                 << QStringList{"1001|M1", "1001|XAB1"}
                                                 << QStringLiteral("[库房编号] = '1001'");
    // The same step without a join replaces the room filter, and as it adds no condition of its
    // own, all three rows come back.
    QTest::newRow("name alone clears") << QStringList{"库房编号|0|1001|", "药品名称|6|药品|"}
                                       << QStringList{"02|XAB1", "1001|M1", "1001|XAB1"} << QString();
    // The quotes are doubled in the filter text, so the whole input is compared as one room
    // number. No room has it, and the result is empty instead of holding every row.
    QTest::newRow("quote is a value") << QStringList{"库房编号|0|1001' OR '1'='1|"} << QStringList{}
                                      << QStringLiteral("[库房编号] = '1001'' OR ''1''=''1'");
}

void TestFdTrans::movementFilter()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, rows);
    QFETCH(QString, filterText);
    movementBills([this](const QString &n, const QDateTime &t, const QString &r, const QList<QStringList> &l) { transfer(n, t, r, l); },
                  conn());
    Msg::Script script;
    FrmFdTransBd w;
    w.dtpStart->setDateTime(today(8));
    w.dtpEnd->setDateTime(today(18));
    QVERIFY(w.RefreshData());
    // Each step fills in the filter controls and presses the button. Steps build on each other: a
    // later one joins the filter already set when And or Or is ticked, and replaces it otherwise.
    for (const QString &step : steps) {
        const QStringList s = step.split(QLatin1Char('|'));
        w.cboField->setCurrentText(s[0]);
        w.cboCondition->setCurrentIndex(s[1].toInt());
        w.txtValue->setText(s[2]);
        // Both boxes are set on every step, so that a tick from the step before does not carry
        // over.
        w.ChkAnd->setChecked(s[3] == QLatin1String("And"));
        w.ChkOr->setChecked(s[3] == QLatin1String("Or"));
        w.cmdField->click();
    }
    // No step may raise a message, not even the one that finds no row or the one on a field
    // without effect.
    QVERIFY2(script.texts().isEmpty(), qPrintable(script.texts().join('|')));
    QStringList shown;
    for (int r = 0; r < w.recordset().count(); ++r)
        shown << w.recordset().text(r, QStringLiteral("库房编号")) + QLatin1Char('|') + w.recordset().text(r, QStringLiteral("药品编码"));
    QCOMPARE(shown, rows);
    QCOMPARE(w.filterText(), filterText);
    // The foot of the window has to show the same text as the filter in force, including the empty
    // text after it is cleared.
    QCOMPARE(w.sbFootPanel2->text(), filterText);
}

void TestFdTrans::movementThroughMenu()
{
    auto *w = qobject_cast<FrmFdTransBd *>(openFromMenu(QStringLiteral("MnuFdStockBdReport"), QStringLiteral("FrmFdTransBd")));
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("分店出库变动报表"));
    QVERIFY(w->toolButton(QStringLiteral("Init")));
    QCOMPARE(w->tbrReport->actions().first()->text(), QStringLiteral("导出"));
    checkAllInside(w);
}

// A day's query from each window's opening times: a bill at the day's
// 00:00:00 or in its last second is in it, one at the next day's 00:00:00 is not.
void TestFdTrans::dayEdges_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QDateTime>("billed");
    QTest::addColumn<bool>("listed");
    // A fixed day, so the result does not depend on when the test runs. dayEdges sets the pickers
    // to the same date, and the two have to be changed together.
    const QDate day(2024, 3, 5);
    // Every window is run against every edge, and the row name carries both, so a failure names
    // the window and the moment.
    for (const char *window : {"FrmFdTransBrow", "FrmFdTransInput", "FrmFdTransBd"})
        for (const DayEdges::Edge &e : DayEdges::edges())
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(window, e.name)))
                << QString::fromLatin1(window) << DayEdges::at(day, e) << e.inDay;
}

void TestFdTrans::dayEdges()
{
    QFETCH(QString, window);
    QFETCH(QDateTime, billed);
    QFETCH(bool, listed);
    const QDate day(2024, 3, 5);
    // Held through the shared base class, so that the pickers, the refresh and the record set are
    // used in the same way for all three windows.
    std::unique_ptr<ReportQueryWindow> w;
    if (window != QLatin1String("FrmFdTransInput")) {
        transfer(QStringLiteral("FD0001"), billed, QStringLiteral("1001"), {{"M1", "B1", "1", "12", "10"}});
        DayEdges::stamp(conn(), QStringLiteral("FdTransForm"), QStringLiteral("CreateDate"),
                        QStringLiteral("TransFormNo = 'FD0001'"), {}, billed);
        if (window == QLatin1String("FrmFdTransBrow")) {
            w = std::make_unique<FrmFdTransBrow>();
        } else {
            // The movement lists only drugs that have a stock row, so without this one the bill
            // would be missing even when it lies within the day. The 6 comes back as the stock
            // quantity in the expected row.
            conn().exec(QStringLiteral("INSERT INTO Stock (StockID, MediID, BatchNo, BaseConvert) VALUES ('1001', 'M1', 'B1', ?)"),
                        {m("6").toStored()});
            w = std::make_unique<FrmFdTransBd>();
        }
    } else {
        confirmation(QStringLiteral("AC01"), QStringLiteral("FD0001"), billed, QStringLiteral("M1"));
        // Here the stamped time is the check time; the transfers out are stamped on their creation
        // date.
        DayEdges::stamp(conn(), QStringLiteral("FdAcTransform"), QStringLiteral("CheckDate"),
                        QStringLiteral("ACFormNo = 'AC01'"), {}, billed);
        w = std::make_unique<FrmFdTransInput>();
    }
    // A check that fails inside a helper ends only that helper, so the failure is asked for here
    // before the test goes on with a bill that may not be in place.
    if (QTest::currentTestFailed())
        return;
    Msg::Script script;
    // The opening times are part of what is tested. Only the dates are changed afterwards, which
    // leaves 00:00:00 and 23:59:59 in the pickers for the query.
    QCOMPARE(w->dtpStart->time(), QTime(0, 0, 0));
    QCOMPARE(w->dtpEnd->time(), QTime(23, 59, 59));
    w->dtpStart->setDate(day);
    w->dtpEnd->setDate(day);
    QVERIFY(w->RefreshData());
    QVERIFY(script.texts().isEmpty());
    // The movement lists the drug sent out, the lists the bill.
    if (window == QLatin1String("FrmFdTransBd"))
        QCOMPARE(movementRows(w->recordset()),
                 listed ? QStringList{QStringLiteral("1001|总店库房|M1|B1|6|1")} : QStringList{});
    else
        QCOMPARE(column(w->recordset(), QStringLiteral("分店调拨单号")), listed ? QStringList{QStringLiteral("FD0001")} : QStringList{});
}

// Supplies the main function with the application object the windows need. The generated file
// after it is required because the test class is declared in this source file and not in a header.
QTEST_MAIN(TestFdTrans)
#include "tst_exchange_fdtrans.moc"
