// The branch stock, slow-seller and sales-task windows, offscreen with
// scripted messages, on both engines: the stock snapshots by store id and
// cut-off date (order, an empty opening, two stores of one name, an Or filter
// within store and date, the print title), the slow sellers at a branch and
// at the head office (the limit, sales after the period, two rooms, the
// snapshot day), the sales beside the tasks (the store check, the task
// period, the in-store code's start, salespersons, the total row, the sales
// at a day's edges); the windows reached through their menu items.
#include "DataEnv.h"
#include "DayEdges.h"
#include "ExchangeWindows.h"
#include "FdReportWindow.h"
#include "FlexGrid.h"
#include "FrmFdRwSearch.h"
#include "FrmFdStock.h"
#include "FrmFdZxMedi.h"
#include "Globals.h"
#include "HeadOfficeSession.h"
#include "Login.h"
#include "MessageService.h"
#include "RptModel.h"
#include "StoreFixture.h"
#include "TestSupport.h"
#include "WindowRegistry.h"
#include "frmMain.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QtTest>
#include <memory>

using StoreFixture::m;

namespace {
// The fixtures are dated relative to this day. The expiry that snapshot() writes, 2024-04-09, lies
// 30 days after it, which is the figure the near-expiry check works out for a query of this day.
const QDate Day(2024, 3, 10);

// Amounts are compared as plain text, so that a quantity reads "5" or a price "12" in the expected
// rows whatever form the stored value has.
QString qty(const QVariant &v)
{
    return v.value<Money>().toPlainString();
}

// Every named control of a window opened in the 1024x768 frame lies inside it.
void checkAllInside(QWidget *w)
{
    // Pending show and layout events must run first, or the geometry read below could be that of a
    // window not yet laid out.
    QCoreApplication::processEvents();
    // Hidden controls have no place that matters, unnamed ones could not be told apart in a
    // failure, and names starting with qt_ belong to parts Qt creates inside its own widgets.
    for (QWidget *c : w->findChildren<QWidget *>()) {
        if (!c->isVisibleTo(w) || c->objectName().isEmpty() || c->objectName().startsWith(QLatin1String("qt_")))
            continue;
        // The control's own origin is mapped into the window, so one nested in a frame or tab is
        // measured against the window and not against its parent. A failure returns from this
        // helper alone: the test is marked failed, but its caller goes on.
        QVERIFY2(w->rect().contains(QRect(c->mapTo(w, QPoint(0, 0)), c->size())), qPrintable(c->objectName()));
    }
}

// Collects the reports that the windows hand to the report window, through the static onReport
// hook. The hook captures this object, so the destructor has to clear it. There is one hook for
// the program: a second Shown would take it over, and the end of either would clear it for both.
struct Shown {
    QList<Rpt::Report> reports;
    Shown()
    {
        FdReportWindow::onReport = [this](const Rpt::Report &r, const QString &) { reports << r; };
    }
    ~Shown() { FdReportWindow::onReport = nullptr; }
};
}

// Each test gets a new store from init(), adds its own rows, drives a window through its public
// controls and compares the result as joined text rows. Slots ending in _data supply the rows for
// the slot of the same name, and init() and cleanup() run around each of those rows, so no data
// passes from one to the next.
class TestFdStock : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void stockQuery_data();
    void stockQuery();
    void stockOrWithinStoreAndDate();
    void stockPrintTitle();
    void mustShowStockThroughMenu();

    void slowAtBranch_data();
    void slowAtBranch();
    void slowAtHeadOffice();
    void slowThroughMenu();

    void tasksNeedStore();
    void tasks_data();
    void tasks();
    void tasksAtBranch();
    void tasksStoreById();
    void tasksOfTwoPeriodsCountSaleOnce();
    void tasksDayEdges_data();
    void tasksDayEdges();

private:
    // Valid between init() and cleanup(); outside them m_store is empty and there is nothing to
    // dereference.
    Connection &conn() { return m_store->conn(); }
    void snapshot(const char *fd, const QDate &day, const char *room, const char *medi, const char *quantity);
    QWidget *openFromMenu(const QString &item, const QString &window);
    // Owns the database connection that the fixtures write to. It is replaced for every test and
    // released last in cleanup().
    std::unique_ptr<TestStore> m_store;
};

void TestFdStock::init()
{
    // The branch tests set gShopId after this has run, and cleanup() does not put it back. The
    // head office tests therefore depend on the session being started anew here.
    startHeadOfficeSession();
    gSysPara.ShowMedi = 1;
    gSysPara.ShowDnm = 1;
    m_store = std::make_unique<TestStore>();
    Connection &c = conn();
    // The tests compare exact store lists, such as three entries in the task window, so the table
    // must hold the four stores below and no others.
    c.exec(QStringLiteral("DELETE FROM FdInfo"));
    // Two stores share a name.
    c.exec(QStringLiteral("INSERT INTO FdInfo (FdID, FdName, FdType) VALUES ('1000', '总店', 1), ('1001', 'Alpha', 0), "
                          "('1002', 'Beta', 0), ('1003', 'Alpha', 0)"));
    // The names sort opposite to the ids: Back is R2 and Front is R1. The expected rows thereby
    // show which of the two a window orders by: the stock window puts Back first, the slow sellers
    // put R1-Front first.
    c.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName) VALUES ('R1', 'Front'), ('R2', 'Back')"));
    StoreFixture::seedUnitsAndUser(c);
    // The task tests search by this code: "abc" finds M1 whatever the case, while "123" from its
    // middle must find nothing.
    StoreFixture::addDrug(c, QStringLiteral("M1"), {{QStringLiteral("HelpWord2"), QStringLiteral("ABC123")}});
    StoreFixture::addDrug(c, QStringLiteral("M2"), {{QStringLiteral("HelpWord2"), QStringLiteral("XYZ")}});
}

// The order matters: the main window goes first with the windows opened in it, then the registry
// is emptied of their entries, and the store is released last, when no window is left to use its
// connection. The exists() test avoids asking for an instance in tests that opened no main window.
void TestFdStock::cleanup()
{
    if (frmMain::exists())
        delete frmMain::instance();
    WindowRegistry::clear();
    m_store.reset();
}

// Writes one stock line of a store for one day. The batch and the expiry are fixed, so that lines
// differ by store, day, room, drug and quantity alone. The day is bound as yyyy-MM-dd text, and
// the quantity goes into BaseConvert in its stored form.
void TestFdStock::snapshot(const char *fd, const QDate &day, const char *room, const char *medi, const char *quantity)
{
    conn().exec(QStringLiteral("INSERT INTO StockByFd (Fdid, createdate, StockID, MediID, BatchNo, usefuldate, BaseConvert) "
                               "VALUES (?, ?, ?, ?, 'B1', ?, ?)"),
                {QString::fromLatin1(fd), day.toString(QStringLiteral("yyyy-MM-dd")), QString::fromLatin1(room),
                 QString::fromLatin1(medi), QDate(2024, 4, 9), m(quantity).toStored()});
}

// Opens a window the way a user does, by its menu item, and returns it from the registry. The
// result is null if the item is missing or disabled, or if no window is registered under the name.
// qobject_cast passes a null on, so callers check once, after the cast.
QWidget *TestFdStock::openFromMenu(const QString &item, const QString &window)
{
    frmMain *main = frmMain::instance();
    // The frame size is set before the window opens, because checkAllInside() measures the
    // controls within a frame of this size.
    main->resize(1024, 768);
    main->SetMenu();
    main->show();
    QAction *a = main->menuItem(item);
    if (!a || !a->isEnabled())
        return nullptr;
    a->trigger();
    // Lets events posted while the window was opening run before it is looked up and used.
    QCoreApplication::processEvents();
    return WindowRegistry::find(window);
}

// ---------------------------------------------------------------- stock

namespace {
// Makes each record a line of store|location|drug|quantity. The record order is kept, so comparing
// the lists checks the sorting as well as the content.
QStringList stockRows(const RowSet &rs)
{
    QStringList out;
    for (int r = 0; r < rs.count(); ++r)
        out << QStringList{rs.text(r, QStringLiteral("分店编号")), rs.text(r, QStringLiteral("货位名称")),
                           rs.text(r, QStringLiteral("药品编码")), qty(rs.value(r, QStringLiteral("数量")))}
                   .join(QLatin1Char('|'));
    return out;
}
}

void TestFdStock::stockQuery_data()
{
    QTest::addColumn<QString>("store");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QStringList>("rows");
    // 1003 comes before 1002 because the rows follow the store's name: Alpha, Alpha, Beta. The id
    // separates the two Alphas. Within 1001, Back precedes Front, and in Front M1 precedes M2.
    QTest::newRow("all stores, by store, location, drug")
        << QStringLiteral("全部分店") << Day
        << QStringList{"1001|Back|M1|5", "1001|Front|M1|3", "1001|Front|M2|1", "1003|Front|M1|1", "1002|Front|M1|5"};
    QTest::newRow("one of two stores of a name") << QStringLiteral("1001-Alpha") << Day
                                                 << QStringList{"1001|Back|M1|5", "1001|Front|M1|3", "1001|Front|M2|1"};
    QTest::newRow("the other one") << QStringLiteral("1003-Alpha") << Day << QStringList{"1003|Front|M1|1"};
    // Snapshots exist for Day and the day after. Five days later the result is empty, so the query
    // takes the exact day and does not fall back on the latest earlier snapshot.
    QTest::newRow("a day without snapshot") << QStringLiteral("全部分店") << Day.addDays(5) << QStringList{};
    QTest::newRow("no store") << QString() << Day << QStringList{};
}

void TestFdStock::stockQuery()
{
    QFETCH(QString, store);
    QFETCH(QDate, date);
    QFETCH(QStringList, rows);
    // The lines are inserted out of the expected order, M2 before M1 and 1003 before 1002, so that
    // a right order can't come from the order of insertion.
    snapshot("1001", Day, "R1", "M2", "1");
    snapshot("1001", Day, "R2", "M1", "5");
    snapshot("1001", Day, "R1", "M1", "3");
    snapshot("1003", Day, "R1", "M1", "1");
    snapshot("1002", Day, "R1", "M1", "5");
    // A line for the following day. If the date were ignored, 1001's M1 in Front would appear a
    // second time, with quantity 1.
    snapshot("1001", Day.addDays(1), "R1", "M1", "1");
    Msg::Script script;
    FrmFdStock w;
    QCOMPARE(w.windowTitle(), QStringLiteral("分店库存管理"));
    // No store is chosen at opening: no rows.
    QVERIFY(w.cboFdInfo->currentText().isEmpty());
    QCOMPARE(w.recordset().count(), 0);
    QCOMPARE(w.cboFdInfo->itemText(0), QStringLiteral("全部分店"));
    QCOMPARE(w.cboFdInfo->itemText(1), QStringLiteral("1000-总店"));
    // For a text that is not in the list findText() gives -1, and that index leaves the box
    // without a choice. This is how the row "no store" gets its state.
    w.cboFdInfo->setCurrentIndex(w.cboFdInfo->findText(store));
    w.DtpDate->setDate(date);
    w.toolButtonClick(QStringLiteral("Refresh"));
    // An empty result is no reason for a message, nor is a missing store: both rows without data
    // pass through here too.
    QVERIFY(script.texts().isEmpty());
    QCOMPARE(stockRows(w.recordset()), rows);
    // The checks below read record 0, which exists only when rows are expected.
    if (!rows.isEmpty()) {
        const RowSet &rs = w.recordset();
        // 近效期天数 counts from the snapshot's day to the expiry.
        QCOMPARE(rs.value(0, QStringLiteral("近效期天数")).toInt(), int(date.daysTo(QDate(2024, 4, 9))));
        QCOMPARE(qty(rs.value(0, QStringLiteral("零售价"))), QStringLiteral("12"));
        // The amount must be price times quantity. For the row of all stores the first record has
        // quantity 5, so the amount is 60; for store 1003 it is 1 and 12.
        QCOMPARE(rs.value(0, QStringLiteral("零售金额")).value<Money>(), rs.value(0, QStringLiteral("数量")).value<Money>() * m("12"));
    }
}

// The added lines are decoys for a filter joined without brackets. With "store and date and = 1 or
// = 5", the 5 of store 1002 would slip in; with the conditions the other way round, the 1 of store
// 1003 or of the next day would.
void TestFdStock::stockOrWithinStoreAndDate()
{
    snapshot("1001", Day, "R1", "M2", "1");
    snapshot("1001", Day, "R2", "M1", "5");
    snapshot("1001", Day, "R1", "M1", "3");
    snapshot("1003", Day, "R1", "M1", "1");
    snapshot("1002", Day, "R1", "M1", "5");
    snapshot("1001", Day.addDays(1), "R1", "M1", "1");
    Msg::Script script;
    FrmFdStock w;
    w.cboFdInfo->setCurrentIndex(w.cboFdInfo->findText(QStringLiteral("1001-Alpha")));
    w.DtpDate->setDate(Day);
    QVERIFY(w.RefreshData());
    for (const char *value : {"1", "5"}) {
        w.cboField->setCurrentText(QStringLiteral("数量"));
        w.cboCondition->setCurrentIndex(ReportQueryWindow::Equal);
        w.txtValue->setText(QString::fromLatin1(value));
        // The box is off for the first condition and on for the second, which joins 5 to the 1
        // already there. It has to be set before the click that adds the condition.
        w.ChkOr->setChecked(QByteArray(value) == "5");
        w.cmdField->click();
    }
    QVERIFY(script.texts().isEmpty());
    QCOMPARE(w.filterText(), QStringLiteral("[数量] = 1 Or [数量] = 5"));
    // Of the three lines of 1001 on this day, those with 5 and 1 remain and the one with 3 goes.
    // The sort order survives the filtering.
    QCOMPARE(stockRows(w.recordset()), (QStringList{"1001|Back|M1|5", "1001|Front|M2|1"}));
}

void TestFdStock::stockPrintTitle()
{
    snapshot("1001", Day, "R1", "M1", "3");
    // Declared before the window, so that the hook is in place for every report and is cleared
    // after the window is gone.
    Shown shown;
    FrmFdStock w;
    w.cboFdInfo->setCurrentIndex(0);
    w.DtpDate->setDate(Day);
    QVERIFY(w.RefreshData());
    w.toolButtonClick(QStringLiteral("Preview"));
    // The store is changed without a new query. The second title must still name the new choice,
    // so it follows the box at the moment of printing and not the last query.
    w.cboFdInfo->setCurrentIndex(w.cboFdInfo->findText(QStringLiteral("1001-Alpha")));
    w.toolButtonClick(QStringLiteral("Print"));
    // Also guards the indexing below: a failed comparison leaves the test here.
    QCOMPARE(shown.reports.size(), 2);
    // The title is the store's name followed by the report's name. The entry for all stores is
    // used whole, while "1001-Alpha" loses its id and gives "Alpha".
    QCOMPARE(shown.reports[0].control(QStringLiteral("ShopName")).caption, QStringLiteral("全部分店分店库存报表"));
    QCOMPARE(shown.reports[1].control(QStringLiteral("ShopName")).caption, QStringLiteral("Alpha分店库存报表"));
    // The print time that follows changes with each run, so the comparison stops at its label.
    QVERIFY(shown.reports[0].control(QStringLiteral("Lbloption")).caption.startsWith(QStringLiteral("库存截止日期：2024-03-10   打印时间：")));
    QVERIFY(shown.reports[0].control(QStringLiteral("lblCondition")).caption.isEmpty());
    QCOMPARE(shown.reports[0].data.rowCount(), 1);
}

void TestFdStock::mustShowStockThroughMenu()
{
    // The window's date is left as it opens, which is today, so the snapshots have to be dated by
    // the real calendar and not by Day.
    const QDate today = QDate::currentDate();
    snapshot("1001", today, "R1", "M1", "3");
    snapshot("1001", today, "R2", "M2", "4");
    snapshot("1002", today, "R1", "M1", "9");
    snapshot("1001", today.addDays(-1), "R1", "M1", "8");
    auto *w = qobject_cast<FrmFdStock *>(openFromMenu(QStringLiteral("MnuFdStockReport"), QStringLiteral("FrmFdStock")));
    QVERIFY(w);
    // The maximized state may arrive with later events, so it is polled instead of being read
    // once.
    QTRY_VERIFY(qobject_cast<QMdiSubWindow *>(w->parentWidget())->isMaximized());
    QCOMPARE(w->recordset().count(), 0);
    Msg::Script script;
    w->cboFdInfo->setCurrentIndex(w->cboFdInfo->findText(QStringLiteral("1001-Alpha")));
    QCOMPARE(w->DtpDate->date(), today);
    // Triggers the tool bar's own action, so its link to the query is tested too; the other stock
    // tests call the handler directly.
    w->toolButton(QStringLiteral("Refresh"))->trigger();
    QVERIFY(script.texts().isEmpty());
    // M2 stands before M1 here, because the location Back is compared before the drug code. The 8
    // of yesterday and the 9 of store 1002 stay out.
    QCOMPARE(stockRows(w->recordset()), (QStringList{"1001|Back|M2|4", "1001|Front|M1|3"}));
    checkAllInside(w);
}

// ---------------------------------------------------------------- slow sellers

namespace {
// Makes each record a line of batch|room|received|sold|stock, in record order.
QStringList slowRows(const RowSet &rs)
{
    QStringList out;
    for (int r = 0; r < rs.count(); ++r)
        out << QStringList{rs.text(r, QStringLiteral("批号")), rs.text(r, QStringLiteral("货位号")),
                           qty(rs.value(r, QStringLiteral("进货数量"))), qty(rs.value(r, QStringLiteral("销售数量"))),
                           qty(rs.value(r, QStringLiteral("库存数量")))}
                   .join(QLatin1Char('|'));
    return out;
}
}

void TestFdStock::slowAtBranch_data()
{
    QTest::addColumn<QString>("limit");
    QTest::addColumn<QStringList>("rows");   // batch|room|received|sold|stock
    const QString b0 = QStringLiteral("B0|R1-Front|5|0|5");
    // Received is 6 + 4 from two receipts and sold is 1 + 2 from two sales. Both figures belong to
    // the batch as a whole, so the line for room R2 repeats them, though every sale was made in
    // R1. The stock alone differs by room, 4 and 3.
    const QString b3r1 = QStringLiteral("B3|R1-Front|10|3|4");
    const QString b3r2 = QStringLiteral("B3|R2-Back|10|3|3");
    const QString b4 = QStringLiteral("B4|R1-Front|6|4|2");
    const QString b6 = QStringLiteral("B6|R1-Front|1|4|1");
    // The limit is inclusive: B3 with 3 sold is listed at limit 3, while B4 and B6 with 4 sold are
    // not.
    QTest::newRow("limit 3") << QStringLiteral("3") << QStringList{b0, b3r1, b3r2};
    QTest::newRow("no limit") << QString() << QStringList{b0, b3r1, b3r2, b4, b6};
    // The blanks around the number must not matter. At 4 the batches with exactly 4 sold come in,
    // which here gives the same list as no limit.
    QTest::newRow("limit 4") << QStringLiteral(" 4 ") << QStringList{b0, b3r1, b3r2, b4, b6};
    // Text that is no number acts as a limit of 0, so the one batch without counted sales is left.
    // It is not treated like an empty field, which lists everything.
    QTest::newRow("not a number") << QStringLiteral("abc") << QStringList{b0};
}

void TestFdStock::slowAtBranch()
{
    QFETCH(QString, limit);
    QFETCH(QStringList, rows);
    // Set before the window is created, because its constructor fills the store list, and at a
    // branch that list holds the branch alone.
    gShopId = QStringLiteral("1001");
    Connection &c = conn();
    const QDateTime received(Day, QTime(10, 0));
    // Writes one receipt from the head office to 1001 under a single number for both number
    // fields, with one detail line for each pair of batch and quantity.
    auto receipt = [&](const char *no, const QDateTime &at, const QList<QPair<const char *, const char *>> &lines) {
        c.exec(QStringLiteral("INSERT INTO FdAcTransform (ACFormNo, TransFormNo, FromFd, ToFd, CreateDate, FdCheckFlag) "
                              "VALUES (?, ?, '1000', '1001', ?, '0002')"),
               {QString::fromLatin1(no), QString::fromLatin1(no), at});
        for (const auto &l : lines)
            c.exec(QStringLiteral("INSERT INTO FdAcTransformdetail (ACFormNo, TransFormNo, MediID, BatchNo, UnitID, Quantity, "
                                  "BaseConvert) VALUES (?, ?, 'M1', ?, 'HE', ?, ?)"),
                   {QString::fromLatin1(no), QString::fromLatin1(no), QString::fromLatin1(l.first), m(l.second).toStored(),
                    m(l.second).toStored()});
    };
    // B3 appears here and in the next receipt, so its quantities must be summed. B7 never enters
    // Stock below and must be missing from the result, although it was received in the period.
    receipt("AC1", received, {{"B0", "5"}, {"B3", "6"}, {"B4", "6"}, {"B6", "1"}, {"B7", "2"}});
    receipt("AC2", received.addSecs(3600), {{"B3", "4"}});
    // At the end day's start: outside the period.
    receipt("AC3", QDateTime(Day.addDays(1), QTime(0, 0)), {{"B8", "5"}});
    for (const QStringList &s : QList<QStringList>{{"R1", "B0", "5"}, {"R1", "B3", "4"}, {"R2", "B3", "3"}, {"R1", "B4", "2"},
                                                   {"R1", "B6", "1"}, {"R1", "B8", "5"}, {"R1", "B9", "0"}})
        c.exec(QStringLiteral("INSERT INTO Stock (StockID, MediID, BatchNo, usefuldate, BaseConvert) VALUES (?, 'M1', ?, ?, ?)"),
               {s[0], s[1], QDate(2026, 1, 1), m(s[2].toLatin1().constData()).toStored()});
    // B7 is gone from stock.
    int no = 0;
    // Each sale gets a form number of its own from the counter, SF1, SF2 and so on, so that two
    // sales of one batch stay two forms.
    auto sale = [&](const QDateTime &at, const char *batch, const char *quantity) {
        const QString form = QStringLiteral("SF%1").arg(++no);
        c.exec(QStringLiteral("INSERT INTO SaleForm (SaleFormNo, SaleTime, StockID, CheckerID) VALUES (?, ?, 'R1', '0002')"),
               {form, at});
        c.exec(QStringLiteral("INSERT INTO SaleFormDetail (SaleFormNo, MediID, BatchNo, UnitID, Quantity, BaseConvert, StockID) "
                              "VALUES (?, 'M1', ?, 'HE', ?, ?, 'R1')"),
               {form, QString::fromLatin1(batch), m(quantity).toStored(), m(quantity).toStored()});
    };
    sale(received, "B3", "1");
    sale(received.addDays(1), "B3", "2");
    sale(received, "B4", "4");
    // After the period's end: still counted.
    sale(QDateTime(Day.addDays(5), QTime(9, 0)), "B6", "4");
    // Before the period's start: not counted.
    sale(QDateTime(Day.addDays(-2), QTime(9, 0)), "B0", "7");

    Msg::Script script;
    FrmFdZxMedi w;
    QCOMPARE(w.CmbFdInfo->count(), 1);
    QCOMPARE(w.CmbFdInfo->currentText(), QStringLiteral("1001-Alpha"));
    QCOMPARE(w.recordset().count(), 0);
    // The field opens with a limit of 3; the row "no limit" has to empty it to get every batch.
    QCOMPARE(w.TxtMedi->text(), QStringLiteral("3"));
    QVERIFY(!w.Command3->isEnabled());
    QCOMPARE(w.Command3->text(), QStringLiteral("打印(&P)"));
    // The period runs from the start of the day before Day up to, but not including, 00:00 of the
    // day after. The receipts of Day at 10:00 and 11:00 are in it, and AC3, at that very midnight,
    // is out.
    w.DtpFrom->setDate(Day.addDays(-1));
    w.DtpTo->setDate(Day.addDays(1));
    w.TxtMedi->setText(limit);
    // Return in the limit field is what starts the query here; no button is pressed.
    QTest::keyClick(w.TxtMedi, Qt::Key_Return);
    QVERIFY(script.texts().isEmpty());
    QCOMPARE(slowRows(w.recordset()), rows);
    QCOMPARE(w.recordset().text(0, QStringLiteral("单位")), QStringLiteral("HE-盒"));
    QCOMPARE(qty(w.recordset().value(0, QStringLiteral("零售价"))), QStringLiteral("12"));
    QCOMPARE(qty(w.recordset().value(0, QStringLiteral("成本价"))), QStringLiteral("0"));
}

void TestFdStock::slowAtHeadOffice()
{
    Connection &c = conn();
    const QDateTime sent(Day, QTime(10, 0));
    // FD1 is the one form that qualifies for 1001: FD2 went to another store, and FD3 has an empty
    // check flag, so its batch B5 stays out even though the snapshot holds it.
    c.exec(QStringLiteral("INSERT INTO FdTransForm (TransFormNo, FromFd, ToFd, CreateDate, FdCheckFlag) VALUES "
                          "('FD1', '1000', '1001', ?, '1'), ('FD2', '1000', '1002', ?, '1'), ('FD3', '1000', '1001', ?, '')"),
           {sent, sent, sent});
    for (const QStringList &l : QList<QStringList>{{"FD1", "B3", "10"}, {"FD2", "B4", "5"}, {"FD3", "B5", "5"}})
        c.exec(QStringLiteral("INSERT INTO FdTransFormDetail (TransFormNo, MediID, BatchNo, UnitID, Quantity, BaseConvert) "
                              "VALUES (?, 'M1', ?, 'HE', ?, ?)"),
               {l[0], l[1], m(l[2].toLatin1().constData()).toStored(), m(l[2].toLatin1().constData()).toStored()});
    // The snapshot of the chosen day counts; another day's does not.
    c.exec(QStringLiteral("INSERT INTO StockByFd (Fdid, createdate, StockID, MediID, BatchNo, BaseConvert) VALUES "
                          "('1001', ?, 'R1', 'M1', 'B3', ?), ('1001', ?, 'R1', 'M1', 'B3', ?), "
                          "('1002', ?, 'R1', 'M1', 'B4', ?), ('1001', ?, 'R1', 'M1', 'B5', ?)"),
           {Day.addDays(2).toString(QStringLiteral("yyyy-MM-dd")), m("8").toStored(),
            Day.addDays(3).toString(QStringLiteral("yyyy-MM-dd")), m("7").toStored(),
            Day.addDays(2).toString(QStringLiteral("yyyy-MM-dd")), m("5").toStored(),
            Day.addDays(2).toString(QStringLiteral("yyyy-MM-dd")), m("5").toStored()});
    // The branch's uploaded sales; another branch's sale of the batch is not its.
    for (const QStringList &s : QList<QStringList>{{"1001", "S1", "2"}, {"1002", "S2", "5"}}) {
        c.exec(QStringLiteral("INSERT INTO FdSaleForm (Fdid, SaleFormNo, SaleTime, StockID, CheckerID) VALUES (?, ?, ?, 'R1', '0002')"),
               {s[0], s[1], sent.addSecs(60)});
        // The head office tables hold the sales of several stores, so the store id is part of the
        // key here. S2 sells 5 of the same batch at 1002; were it counted, the result would show 7
        // sold instead of 2.
        c.exec(QStringLiteral("INSERT INTO FdSaleFormDetail (Fdid, SaleFormNo, DetailID, MediID, BatchNo, UnitID, Quantity, "
                              "BaseConvert, StockID) VALUES (?, ?, 1, 'M1', 'B3', 'HE', ?, ?, 'R1')"),
               {s[0], s[1], m(s[2].toLatin1().constData()).toStored(), m(s[2].toLatin1().constData()).toStored()});
    }
    Msg::Script script;
    FrmFdZxMedi w;
    QCOMPARE(w.CmbFdInfo->itemText(0), QStringLiteral("1000-总店"));
    QCOMPARE(w.CmbFdInfo->currentIndex(), 0);
    w.CmbFdInfo->setCurrentIndex(w.CmbFdInfo->findText(QStringLiteral("1001-Alpha")));
    w.DtpFrom->setDate(Day);
    w.DtpTo->setDate(Day.addDays(1));
    w.DtpDate->setDate(Day.addDays(2));
    // Empties the opening limit of 3, so that the sales figure can't remove a row and the snapshot
    // day alone decides.
    w.TxtMedi->clear();
    QVERIFY(w.Command1_Click());
    // Received 10 by FD1, sold 2 by S1, and 8 in the snapshot of the chosen day. Stock is read
    // from the snapshot and not worked out; that 10 - 2 gives 8 is chance, as the 7 of the next
    // day shows.
    QCOMPARE(slowRows(w.recordset()), QStringList{"B3|R1-Front|10|2|8"});
    w.DtpDate->setDate(Day.addDays(3));
    QVERIFY(w.Command1_Click());
    QCOMPARE(slowRows(w.recordset()), QStringList{"B3|R1-Front|10|2|7"});
    w.DtpDate->setDate(Day.addDays(4));
    QVERIFY(w.Command1_Click());
    // With no snapshot for the day the batch disappears, rather than being listed with a stock of
    // 0.
    QCOMPARE(w.recordset().count(), 0);
    QVERIFY(script.texts().isEmpty());
}

void TestFdStock::slowThroughMenu()
{
    auto *w = qobject_cast<FrmFdZxMedi *>(openFromMenu(QStringLiteral("MnuFdZxYp"), QStringLiteral("FrmFdZxMedi")));
    QVERIFY(w);
    QTRY_VERIFY(qobject_cast<QMdiSubWindow *>(w->parentWidget())->isMaximized());
    QCOMPARE(w->windowTitle(), QStringLiteral("分店滞销药品查询"));
    // The headings must be there before any query has run.
    QCOMPARE(w->grdData->textMatrix(0, 1), QStringLiteral("药品编码"));
    checkAllInside(w);
}

// ---------------------------------------------------------------- tasks

namespace {
// Turns the grid into lines of store|drug|salesperson|sold|task. Row 0 is the header and the last
// row is the total, so the loop covers what lies between. A query without results leaves just the
// total line, "total|0". Call it after a query, since it takes the last row for the total.
QStringList taskRows(const FlexGrid *g)
{
    using C = FrmFdRwSearch;
    QStringList rows;
    for (int r = 1; r < g->rows() - 1; ++r)
        rows << QStringList{g->textMatrix(r, C::ColFdName), g->textMatrix(r, C::ColMedi), g->textMatrix(r, C::ColSaler),
                            g->textMatrix(r, C::ColQuan), g->textMatrix(r, C::ColTask)}
                    .join(QLatin1Char('|'));
    rows << QStringLiteral("total|") + g->textMatrix(g->rows() - 1, C::ColQuan);
    return rows;
}

// Seeds one task for each of two stores in January, with sales inside it. For 1001, salesperson
// 0002 sells 1 + 2 and 0003 sells 3, so the lines show 3 each and the total is 6. The flag selects
// the tables: a branch keeps its sales without a store id, the head office keeps them with one.
void taskFixture(Connection &c, bool branch)
{
    c.exec(QStringLiteral("INSERT INTO FdRwMang (FdID, MediID, UnitID, Quantity, StartTime, EndTime) VALUES "
                          "('1001', 'M1', 'HE', ?, ?, ?), ('1002', 'M2', 'HE', ?, ?, ?)"),
           {m("10").toStored(), QDate(2024, 1, 1), QDate(2024, 1, 31), m("5").toStored(), QDate(2024, 1, 1), QDate(2024, 1, 31)});
    const QList<QStringList> sales{{"1001", "S1", "2024-01-10 10:00:00", "0002", "M1", "1"},
                                   {"1001", "S2", "2024-01-11 10:00:00", "0003", "M1", "3"},
                                   {"1001", "S3", "2024-01-12 10:00:00", "0002", "M1", "2"},
                                   {"1002", "S4", "2024-01-12 10:00:00", "0002", "M2", "4"}};
    for (const QStringList &s : sales) {
        const QDateTime at = QDateTime::fromString(s[2], QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        const QVariant q = m(s[5].toLatin1().constData()).toStored();
        if (branch) {
            // The branch tables have no column for the store, so a sale of 1002 written there
            // would count as the branch's own.
            if (s[0] != QLatin1String("1001"))
                continue;
            c.exec(QStringLiteral("INSERT INTO SaleForm (SaleFormNo, SaleTime, SalerID, StockID, CheckerID) VALUES (?, ?, ?, 'R1', '0002')"),
                   {s[1], at, s[3]});
            c.exec(QStringLiteral("INSERT INTO SaleFormDetail (SaleFormNo, MediID, BatchNo, UnitID, Quantity, BaseConvert, StockID) "
                                  "VALUES (?, ?, 'B1', 'HE', ?, ?, 'R1')"),
                   {s[1], s[4], q, q});
        } else {
            c.exec(QStringLiteral("INSERT INTO FdSaleForm (Fdid, SaleFormNo, SaleTime, SalerID, StockID, CheckerID) "
                                  "VALUES (?, ?, ?, ?, 'R1', '0002')"),
                   {s[0], s[1], at, s[3]});
            c.exec(QStringLiteral("INSERT INTO FdSaleFormDetail (Fdid, SaleFormNo, DetailID, MediID, BatchNo, UnitID, Quantity, "
                                  "BaseConvert, StockID) VALUES (?, ?, 1, ?, 'B1', 'HE', ?, ?, 'R1')"),
                   {s[0], s[1], s[4], q, q});
        }
    }
}
}

void TestFdStock::tasksNeedStore()
{
    Msg::Script script;
    FrmFdRwSearch w;
    // Every store but the head office, none chosen.
    QCOMPARE(w.CmbFdInfo->count(), 3);
    QCOMPARE(w.CmbFdInfo->itemText(0), QStringLiteral("1001-Alpha"));
    QCOMPARE(w.CmbFdInfo->currentIndex(), -1);
    // Without a store there must be one message and no query; the grid keeps its two opening rows.
    w.cmdPrint->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("请选择分店名称！")});
    QCOMPARE(script.shown()[0].title, QStringLiteral("提示"));
    QCOMPARE(w.grdData->rows(), 2);
}

void TestFdStock::tasks_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("rows");
    const QDate first(2024, 1, 1);
    QTest::newRow("two salespersons") << first << QString()
                                      << QStringList{"Alpha|M1|0002|3|10", "Alpha|M1|0003|3|10", "total|6"};
    // The sales of 10 to 12 January lie within these dates, but the task began on the 1st. A task
    // counts only if its whole period lies within the dates asked for, so nothing is listed.
    QTest::newRow("task starts before the dates") << QDate(2024, 1, 5) << QString() << QStringList{"total|0"};
    QTest::newRow("in-store code's start") << first << QStringLiteral("abc")
                                           << QStringList{"Alpha|M1|0002|3|10", "Alpha|M1|0003|3|10", "total|6"};
    QTest::newRow("in-store code's middle") << first << QStringLiteral("123") << QStringList{"total|0"};
    // The same field also finds salespersons by id. The total follows the filter and falls from 6
    // to 3.
    QTest::newRow("salesperson") << first << QStringLiteral("0003") << QStringList{"Alpha|M1|0003|3|10", "total|3"};
    // The input must be matched as plain text. If it became part of the statement, its condition
    // would be true for every row and the list would not be empty.
    QTest::newRow("quote") << first << QStringLiteral("' OR '1'='1") << QStringList{"total|0"};
    // As a pattern this would match everything; taken literally it matches no code and no
    // salesperson.
    QTest::newRow("pattern characters") << first << QStringLiteral("%") << QStringList{"total|0"};
}

void TestFdStock::tasks()
{
    QFETCH(QDate, from);
    QFETCH(QString, text);
    QFETCH(QStringList, rows);
    taskFixture(conn(), false);
    Msg::Script script;
    auto *w = qobject_cast<FrmFdRwSearch *>(openFromMenu(QStringLiteral("MnuFdRwSearch"), QStringLiteral("FrmFdRwSearch")));
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("分店任务查询情况"));
    QTRY_VERIFY(qobject_cast<QMdiSubWindow *>(w->parentWidget())->isMaximized());
    checkAllInside(w);
    w->CmbFdInfo->setCurrentIndex(w->CmbFdInfo->findText(QStringLiteral("1001-Alpha")));
    w->dtpStart->setDateTime(QDateTime(from, QTime(0, 0, 0)));
    // The end is set to the last second of the day on which the task ends, so the task just fits
    // into the period.
    w->dtpEnd->setDateTime(QDateTime(QDate(2024, 1, 31), QTime(23, 59, 59)));
    w->TxtMedi->setText(text);
    QTest::keyClick(w->TxtMedi, Qt::Key_Return);
    QVERIFY(script.texts().isEmpty());
    QCOMPARE(taskRows(w->grdData), rows);
    // Every row below the header numbered, the total row too.
    const int last = w->grdData->rows() - 1;
    // Column 0 carries the row's own index, so the total row must show the number of the last row.
    QCOMPARE(w->grdData->textMatrix(last, 0), QString::number(last));
}

void TestFdStock::tasksAtBranch()
{
    gShopId = QStringLiteral("1001");
    taskFixture(conn(), true);
    Msg::Script script;
    FrmFdRwSearch w;
    QCOMPARE(w.CmbFdInfo->count(), 1);
    QCOMPARE(w.CmbFdInfo->currentText(), QStringLiteral("1001-Alpha"));
    w.dtpStart->setDateTime(QDateTime(QDate(2024, 1, 1), QTime(0, 0, 0)));
    // This is the very second of sale S2, but the task runs on to 31 January and so does not fit
    // the period.
    w.dtpEnd->setDateTime(QDateTime(QDate(2024, 1, 11), QTime(10, 0, 0)));
    w.cmdPrint->click();
    QVERIFY(script.texts().isEmpty());
    // The sale at the end's second counts; the task reaches beyond the end day: none.
    QCOMPARE(taskRows(w.grdData), QStringList{"total|0"});
    w.dtpEnd->setDateTime(QDateTime(QDate(2024, 1, 31), QTime(23, 59, 59)));
    w.cmdPrint->click();
    // A branch shows the store's id in place of its name, and a salesperson's name where one is
    // known: 0002 appears by name, 0003 by id. The order of the two lines differs from the head
    // office's accordingly.
    QCOMPARE(taskRows(w.grdData), (QStringList{"1001|M1|0003|3|10", "1001|M1|张三|3|10", "total|6"}));
}

void TestFdStock::tasksStoreById()
{
    // 1003 shares 1001's name, with a task and a sale of its own of the same drug.
    taskFixture(conn(), false);
    Connection &c = conn();
    c.exec(QStringLiteral("INSERT INTO FdRwMang (FdID, MediID, UnitID, Quantity, StartTime, EndTime) VALUES ('1003', 'M1', 'HE', ?, ?, ?)"),
           {m("10").toStored(), QDate(2024, 1, 1), QDate(2024, 1, 31)});
    c.exec(QStringLiteral("INSERT INTO FdSaleForm (Fdid, SaleFormNo, SaleTime, SalerID, StockID, CheckerID) "
                          "VALUES ('1003', 'S9', ?, '0002', 'R1', '0002')"),
           {QDateTime(QDate(2024, 1, 15), QTime(10, 0))});
    c.exec(QStringLiteral("INSERT INTO FdSaleFormDetail (Fdid, SaleFormNo, DetailID, MediID, BatchNo, UnitID, Quantity, "
                          "BaseConvert, StockID) VALUES ('1003', 'S9', 1, 'M1', 'B1', 'HE', ?, ?, 'R1')"),
           {m("7").toStored(), m("7").toStored()});
    Msg::Script script;
    FrmFdRwSearch w;
    w.dtpStart->setDateTime(QDateTime(QDate(2024, 1, 1), QTime(0, 0, 0)));
    w.dtpEnd->setDateTime(QDateTime(QDate(2024, 1, 31), QTime(23, 59, 59)));
    // Both entries end in the same name, so the choice has to be carried by its id. Joined by
    // name, the 7 sold at 1003 would be mixed into the figures of 1001.
    w.CmbFdInfo->setCurrentIndex(w.CmbFdInfo->findText(QStringLiteral("1001-Alpha")));
    w.cmdPrint->click();
    QCOMPARE(taskRows(w.grdData), (QStringList{"Alpha|M1|0002|3|10", "Alpha|M1|0003|3|10", "total|6"}));
    w.CmbFdInfo->setCurrentIndex(w.CmbFdInfo->findText(QStringLiteral("1003-Alpha")));
    w.cmdPrint->click();
    QCOMPARE(taskRows(w.grdData), (QStringList{"Alpha|M1|0002|7|10", "total|7"}));
    QVERIFY(script.texts().isEmpty());
}

void TestFdStock::tasksOfTwoPeriodsCountSaleOnce()
{
    // 1001's task of M1 split in two halves of the month; the sales lie in the first.
    taskFixture(conn(), false);
    // Shortens the fixture's task to the first half of the month; the row inserted next covers the
    // second half, so the periods do not overlap.
    conn().exec(QStringLiteral("UPDATE FdRwMang SET EndTime = ? WHERE FdID = '1001'"), {QDate(2024, 1, 15)});
    conn().exec(QStringLiteral("INSERT INTO FdRwMang (FdID, MediID, UnitID, Quantity, StartTime, EndTime) VALUES ('1001', 'M1', 'HE', ?, ?, ?)"),
           {m("10").toStored(), QDate(2024, 1, 16), QDate(2024, 1, 31)});
    Msg::Script script;
    FrmFdRwSearch w;
    w.dtpStart->setDateTime(QDateTime(QDate(2024, 1, 1), QTime(0, 0, 0)));
    w.dtpEnd->setDateTime(QDateTime(QDate(2024, 1, 31), QTime(23, 59, 59)));
    w.CmbFdInfo->setCurrentIndex(w.CmbFdInfo->findText(QStringLiteral("1001-Alpha")));
    w.cmdPrint->click();
    // Both tasks fit the dates asked for and concern the same drug. Each sale must be joined to
    // the task whose period contains it, or the total would be 12 instead of 6. The second task
    // has no sales and gives no line.
    QCOMPARE(taskRows(w.grdData), (QStringList{"Alpha|M1|0002|3|10", "Alpha|M1|0003|3|10", "total|6"}));
}

// A day's query from the window's opening times, at the head office and at a
// branch: a sale at the day's 00:00:00 or in its last second is in it, one at
// the next day's 00:00:00 is not.
void TestFdStock::tasksDayEdges_data()
{
    QTest::addColumn<bool>("branch");
    QTest::addColumn<QDateTime>("sold");
    QTest::addColumn<bool>("listed");
    // Every edge is run against both sets of sales tables, since each has its own query to get
    // wrong. The expected outcome comes from the edge itself.
    for (bool branch : {false, true})
        for (const DayEdges::Edge &e : DayEdges::edges())
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(branch ? "branch" : "head office", e.name)))
                << branch << DayEdges::at(Day, e) << e.inDay;
}

void TestFdStock::tasksDayEdges()
{
    QFETCH(bool, branch);
    QFETCH(QDateTime, sold);
    QFETCH(bool, listed);
    Connection &c = conn();
    if (branch)
        gShopId = QStringLiteral("1001");
    // The task starts and ends on the day itself, so it fits a query of one day, and the time of
    // the sale alone decides the result.
    c.exec(QStringLiteral("INSERT INTO FdRwMang (FdID, MediID, UnitID, Quantity, StartTime, EndTime) VALUES ('1001', 'M1', 'HE', ?, ?, ?)"),
           {m("10").toStored(), Day, Day});
    const QVariant q = m("3").toStored();
    if (branch) {
        c.exec(QStringLiteral("INSERT INTO SaleForm (SaleFormNo, SaleTime, SalerID, StockID, CheckerID) VALUES ('S1', ?, '0003', 'R1', '0002')"),
               {sold});
        c.exec(QStringLiteral("INSERT INTO SaleFormDetail (SaleFormNo, MediID, BatchNo, UnitID, Quantity, BaseConvert, StockID) "
                              "VALUES ('S1', 'M1', 'B1', 'HE', ?, ?, 'R1')"),
               {q, q});
        // Sets the sale time on the row just inserted, so it has to follow the insert. The
        // condition names that one row; at the head office it needs the store id as well.
        DayEdges::stamp(c, QStringLiteral("SaleForm"), QStringLiteral("SaleTime"), QStringLiteral("SaleFormNo = 'S1'"), {},
                        sold);
    } else {
        c.exec(QStringLiteral("INSERT INTO FdSaleForm (Fdid, SaleFormNo, SaleTime, SalerID, StockID, CheckerID) "
                              "VALUES ('1001', 'S1', ?, '0003', 'R1', '0002')"),
               {sold});
        c.exec(QStringLiteral("INSERT INTO FdSaleFormDetail (Fdid, SaleFormNo, DetailID, MediID, BatchNo, UnitID, Quantity, "
                              "BaseConvert, StockID) VALUES ('1001', 'S1', 1, 'M1', 'B1', 'HE', ?, ?, 'R1')"),
               {q, q});
        DayEdges::stamp(c, QStringLiteral("FdSaleForm"), QStringLiteral("SaleTime"),
                        QStringLiteral("Fdid = '1001' AND SaleFormNo = 'S1'"), {}, sold);
    }
    // A check that fails inside a helper returns from the helper alone. Without this stop the test
    // would go on with a sale whose time was not set and report a second, misleading failure.
    if (QTest::currentTestFailed())
        return;
    Msg::Script script;
    FrmFdRwSearch w;
    // setDate() changes the date and keeps the time, so the times with which the window opened
    // stay in force: 00:00:00 for the start and 23:59:59 for the end. The two comparisons below
    // make sure of that before the query relies on it.
    w.dtpStart->setDate(Day);
    w.dtpEnd->setDate(Day);
    QCOMPARE(w.dtpStart->dateTime(), QDateTime(Day, QTime(0, 0, 0)));
    QCOMPARE(w.dtpEnd->dateTime(), QDateTime(Day, QTime(23, 59, 59)));
    w.CmbFdInfo->setCurrentIndex(w.CmbFdInfo->findText(QStringLiteral("1001-Alpha")));
    w.cmdPrint->click();
    QVERIFY(script.texts().isEmpty());
    const QString store = branch ? QStringLiteral("1001") : QStringLiteral("Alpha");
    // A sale in the day gives its line and a total of 3. One at the next midnight leaves the total
    // row alone.
    QCOMPARE(taskRows(w.grdData), (listed ? QStringList{store + QStringLiteral("|M1|0003|3|10"), QStringLiteral("total|3")}
                                          : QStringList{QStringLiteral("total|0")}));
}

// Supplies main() with an application object and runs the private slots. The class is declared in
// a source file, so its generated meta-object code has to be included below it.
QTEST_MAIN(TestFdStock)
#include "tst_exchange_fdstock.moc"
