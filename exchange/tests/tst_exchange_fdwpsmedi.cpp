// The head office's undelivered branch drugs, offscreen with scripted
// messages: the undelivered quantities of unconfirmed transfers, the uploaded
// snapshot, the pull of the branches' own stock over connections of its own
// (one branch unreachable), two windows on two workstations, the close, the
// print-out, and the window reached through its menu item at 1024x768.
#include "Connections.h"
#include "DataEnv.h"
#include "ExchangeWindows.h"
#include "FlexGrid.h"
#include "FrmFdWpsMedi.h"
#include "Globals.h"
#include "HeadOfficeSession.h"
#include "Login.h"
#include "MessageService.h"
#include "RptModel.h"
#include "RptRender.h"
#include "StoreFixture.h"
#include "TestSupport.h"
#include "WindowRegistry.h"
#include "frmMain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QtTest>
#include <memory>

using StoreFixture::m;
using W = FrmFdWpsMedi;

namespace {
// The store box shows each branch as id, hyphen, name. choose() looks for exactly this text, so it
// has to match the FdInfo rows that init() seeds.
const QString Branch1 = QStringLiteral("1001-一分店");
const QString AllStores = QStringLiteral("全部分店");

// Finds a column by its heading in row 0 and returns -1 when there is none. gridRows() passes the
// result on unchecked, so a heading renamed in the window has to be renamed there as well.
int column(const FlexGrid *g, const QString &name)
{
    for (int c = 0; c < g->cols(); ++c)
        if (g->textMatrix(0, c) == name)
            return c;
    return -1;
}

// "drug|库存数量|未配送数量|分店数量" of each data row.
QStringList gridRows(const FlexGrid *g)
{
    QStringList rows;
    // Row 0 holds the headings, and the grid's last row is left out too. With rows() at 4, rows 1
    // and 2 are read; a grid of headings and one further row gives an empty list.
    for (int r = 1; r < g->rows() - 1; ++r) {
        QStringList cells;
        for (const char *f : {"药品编码", "库存数量", "未配送数量", "分店数量"})
            cells << g->textMatrix(r, column(g, QString::fromUtf8(f)));
        // Quantities are compared as the grid displays them, two decimals included, for example
        // "A01|0.00|10.00|0.00".
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// Selects by exact text. findText() gives -1 for a store the box does not offer, and
// setCurrentIndex(-1) then leaves nothing chosen, so a mistyped store shows up as a missing choice
// and not as an error here.
void choose(W &w, const QString &store)
{
    w.cboFdInfo->setCurrentIndex(w.cboFdInfo->findText(store));
}

// Catches the workbook an export would open with the desktop's program.
class Opened : public QObject {
    Q_OBJECT
public:
    QStringList files;
public slots:
    // QDesktopServices calls this by its name and with a QUrl, so it must stay a slot called
    // "open" with that parameter.
    void open(const QUrl &url) { files << url.toLocalFile(); }
};
}

// Each test runs against a fresh head office store from init(), which seeds the transfers and
// snapshots that the expected grid rows are worked out from. A test drives the window through its
// tool buttons or its methods and compares the grid text, the scripted messages and the work
// tables. Tests that pull stock first create branch databases with branchStore(), which also
// enters them in FdInfo. cleanup() takes everything down again in a fixed order.
class TestFdWpsMedi : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void undelivered_data();
    void undelivered();
    void confirmedIsGone();
    void twoWorkstations();
    void pullWithUnreachableStore();
    void pullNeedsStore();
    void pullFailureNamesStore();
    void printTitle();
    void exportShowsGridColumns();

    void mustShowThroughMenu();
    void allControlsAt1024x768();

private:
    // Valid only between init() and cleanup(), while m_store exists.
    Connection &conn() { return m_store->conn(); }
    void transfer(const char *no, const char *toFd, const char *flag, const QList<QStringList> &lines);
    void branchStore(const char *fdId, TestDb &db, Connection &c, const QList<QStringList> &stock);
    int workRows(const W &w);
    W *openFromMenu();
    std::unique_ptr<TestStore> m_store;
    // The branch databases and the connections to them are created just by the tests that pull
    // stock; elsewhere they stay null, and resetting them in cleanup() does nothing.
    std::unique_ptr<TestDb> m_b1, m_b2;
    std::unique_ptr<Connection> m_c1, m_c2;
};

// Books one transfer from store 1000 to toFd. The flag is stored as given, so a caller can tell an
// empty flag from "0".
void TestFdWpsMedi::transfer(const char *no, const char *toFd, const char *flag, const QList<QStringList> &lines)
{
    conn().exec(QStringLiteral("INSERT INTO FdTransForm (TransFormNo, FromStockID, FromFd, ToFd, CreateDate, FdCheckFlag) "
                               "VALUES (?, '01', '1000', ?, ?, ?)"),
                {QString::fromLatin1(no), QString::fromLatin1(toFd), QDateTime::currentDateTime(), QString::fromLatin1(flag)});
    // The same amount goes into Quantity and BaseConvert. Amounts are stored as whole
    // ten-thousandths, so "10" becomes 100000.
    for (const QStringList &l : lines)   // drug, base units
        conn().exec(QStringLiteral("INSERT INTO FdTransFormDetail (TransFormNo, MediID, BatchNo, UnitID, Quantity, BaseConvert, "
                                   "FromStockID) VALUES (?, ?, 'B1', 'HE', ?, ?, '01')"),
                    {QString::fromLatin1(no), l[0], m(qPrintable(l[1])).toStored(), m(qPrintable(l[1])).toStored()});
}

// Builds a branch's own database and makes it reachable for the pull. The FdInfo row for fdId must
// exist already: the UPDATE at the end changes nothing for an unknown id.
void TestFdWpsMedi::branchStore(const char *fdId, TestDb &db, Connection &c, const QList<QStringList> &stock)
{
    // The tables have to exist before the stock rows can go in.
    db.migrate(c);
    for (const QStringList &s : stock)   // drug, batch, smallest units, base units
        c.exec(QStringLiteral("INSERT INTO Stock (StockID, MediID, BatchNo, MinConvert, BaseConvert) VALUES ('01', ?, ?, ?, ?)"),
               {s[0], s[1], m(qPrintable(s[2])).toStored(), m(qPrintable(s[3])).toStored()});
    // The pull looks up how to reach a branch in the head office's FdInfo, so the test database's
    // connection values are written there.
    const ConnValues &v = db.values();
    conn().exec(QStringLiteral("UPDATE FdInfo SET iporwebname = ?, FdDatabase = ?, Loginname = ?, PWD = ?, DataPort = ?, "
                               "TimeOut = 5 WHERE FdID = ?"),
                {v.server, v.database, v.user, v.password, v.port, QString::fromLatin1(fdId)});
}

// Counts the rows that the three work tables hold under this window's key. Zero after a close
// means that the window left nothing behind.
int TestFdWpsMedi::workRows(const W &w)
{
    int n = 0;
    for (const char *t : {"StockByFdTmp", "FdTransNoInputStock", "StockFdByDetail"})
        n += conn().scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Workstation = ? AND OpenID = ?").arg(QLatin1String(t)),
                           {w.windowKey.workstation, w.windowKey.opening})
                 .toInt();
    return n;
}

void TestFdWpsMedi::init()
{
    startHeadOfficeSession();
    // The report hook is static and shared by all windows, so one left by an earlier test would
    // still be called here.
    W::onReport = nullptr;
    m_store = std::make_unique<TestStore>();
    Connection &c = conn();
    // The stores are replaced completely, so that the box offers exactly the ones seeded here and
    // "all branches" has known members.
    c.exec(QStringLiteral("DELETE FROM FdInfo"));
    c.exec(QStringLiteral("INSERT INTO FdInfo (FdID, FdName, FdType) VALUES ('1000', '总店', 1), "
                          "('1001', '一分店', 0), ('1002', '二分店', 0), ('1003', '三分店', 0)"));
    StoreFixture::seedUnitsAndUser(c);
    c.exec(QStringLiteral("INSERT INTO Factory (FactoryID, FactoryName) VALUES ('F1', '第一药厂')"));
    for (const char *d : {"A01", "A02", "A03"})
        StoreFixture::addDrug(c, QString::fromLatin1(d), {});
    // Unconfirmed, checked or not: undelivered. Confirmed: delivered.
    transfer("FD1", "1001", "", {{"A01", "10"}});
    // Flag "1" is the confirmed state. These 5 of A02 must not turn up in any expected row,
    // whereas the empty flag of FD1 and the "0" of FD3 both count as unconfirmed.
    transfer("FD2", "1001", "1", {{"A02", "5"}});
    // The second branch shares A01 with the first, so that all branches together must add up: 10 +
    // 3 = 13.
    transfer("FD3", "1002", "0", {{"A01", "3"}, {"A02", "1"}});
    // The snapshots of today and of yesterday.
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QString before = QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyy-MM-dd"));
    // The last value of each row is in base units and is scaled by 10000 to the stored form. The
    // 50 of store 1000 are there to be ignored: all branches must show 7 + 2 = 9 of A03, not 59.
    for (const auto &row : QList<QVariantList>{{QStringLiteral("1001"), day, QStringLiteral("A03"), 7},
                                               {QStringLiteral("1002"), day, QStringLiteral("A03"), 2},
                                               {QStringLiteral("1000"), day, QStringLiteral("A03"), 50},
                                               {QStringLiteral("1001"), before, QStringLiteral("A02"), 9}})
        c.exec(QStringLiteral("INSERT INTO StockByFd (Fdid, createdate, StockID, MediID, BatchNo, MinConvert, BaseConvert) "
                              "VALUES (?, ?, '01', ?, 'B1', ?, ?)"),
               {row[0], row[1], row[2], m("1").toStored(), Money::fromRaw(row[3].toLongLong() * 10000).toStored()});
}

void TestFdWpsMedi::cleanup()
{
    // The main window goes first, since windows opened in it still use the store. exists() is
    // asked beforehand so that instance() is not called when no test opened the main window.
    if (frmMain::exists())
        delete frmMain::instance();
    WindowRegistry::clear();
    W::onReport = nullptr;
    // This connection is global and outlives the test. It has to let go of the head office
    // database before m_store is dropped.
    gRemoteConn().close();
    // The connections are dropped before m_b1 and m_b2, the databases they were opened on.
    m_c1.reset();
    m_c2.reset();
    m_store.reset();
    m_b1.reset();
    m_b2.reset();
}

void TestFdWpsMedi::undelivered_data()
{
    QTest::addColumn<QString>("store");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QStringList>("rows");
    const QDate today = QDate::currentDate();
    // A01 comes from transfer FD1 and A03 from today's snapshot. A02 is missing because FD2 is
    // confirmed and today's snapshot has no A02 for this branch.
    QTest::newRow("one branch") << Branch1 << today
                                << QStringList{QStringLiteral("A01|0.00|10.00|0.00"), QStringLiteral("A03|7.00|0.00|0.00")};
    QTest::newRow("all branches") << AllStores << today
                                  << QStringList{QStringLiteral("A01|0.00|13.00|0.00"), QStringLiteral("A02|0.00|1.00|0.00"),
                                                 QStringLiteral("A03|9.00|0.00|0.00")};
    // The date selects the snapshot only. A01 keeps its 10 undelivered, as transfers are not
    // limited by the date, while the stock now comes from yesterday's 9 of A02.
    QTest::newRow("yesterday's snapshot") << Branch1 << today.addDays(-1)
                                          << QStringList{QStringLiteral("A01|0.00|10.00|0.00"),
                                                         QStringLiteral("A02|9.00|0.00|0.00")};
}

void TestFdWpsMedi::undelivered()
{
    QFETCH(QString, store);
    QFETCH(QDate, date);
    QFETCH(QStringList, rows);
    // Collects the messages the window would show. It is created before the window so that
    // messages from its construction are caught as well.
    Msg::Script script;
    W w;
    QCOMPARE(w.windowTitle(), QStringLiteral("分店未配送药品"));
    // The own store is not offered, and none is chosen.
    QVERIFY(w.cboFdInfo->findText(QStringLiteral("1000-总店")) < 0);
    // The entry for all branches comes first in the list, but it is not preselected, as the next
    // check shows.
    QCOMPARE(w.cboFdInfo->itemText(0), AllStores);
    QVERIFY(w.cboFdInfo->currentText().isEmpty());
    QVERIFY(gridRows(w.grdData).isEmpty());
    choose(w, store);
    w.DtpDate->setDate(date);
    w.toolButton(QStringLiteral("Refresh"))->trigger();
    // A refresh that works is silent; if a message did appear, its text becomes the failure
    // output.
    QVERIFY2(script.texts().isEmpty(), qPrintable(script.texts().join('|')));
    QCOMPARE(gridRows(w.grdData), rows);
    // The key columns are neither shown nor offered to the filter.
    QCOMPARE(w.grdData->colWidth(column(w.grdData, QStringLiteral("Workstation"))), 0);
    // A negative index means that the field list does not contain the key column.
    QVERIFY(w.cboField->findText(QStringLiteral("OpenID")) < 0);
}

void TestFdWpsMedi::confirmedIsGone()
{
    Msg::Script script;
    W w;
    choose(w, Branch1);
    QVERIFY(w.RefreshData());
    QCOMPARE(gridRows(w.grdData).first(), QStringLiteral("A01|0.00|10.00|0.00"));
    // FD1 is confirmed between two refreshes of the same window. The second refresh has to rebuild
    // the rows, and A01 disappears because nothing else supplies it.
    conn().exec(QStringLiteral("UPDATE FdTransForm SET FdCheckFlag = '1' WHERE TransFormNo = 'FD1'"));
    QVERIFY(w.RefreshData());
    QCOMPARE(gridRows(w.grdData), QStringList{QStringLiteral("A03|7.00|0.00|0.00")});
    // A filter narrows the window's rows without filling the tables again.
    w.cboField->setCurrentText(QStringLiteral("药品编码"));
    // "A0" occurs in every seeded drug code, so the filter itself removes nothing. The single A03
    // row shows that it works on the window's current rows and does not bring A01 back.
    w.cboCondition->setCurrentIndex(ReportQueryWindow::Contains);
    w.txtValue->setText(QStringLiteral("A0"));
    w.cmdField->click();
    QCOMPARE(gridRows(w.grdData), QStringList{QStringLiteral("A03|7.00|0.00|0.00")});
    QVERIFY(script.texts().isEmpty());
}

void TestFdWpsMedi::twoWorkstations()
{
    Msg::Script script;
    W a;
    W b;
    // The key is changed before the first refresh, so all rows of this window are filed under the
    // other workstation from the start.
    b.windowKey.workstation = QStringLiteral("另一台电脑");
    choose(a, Branch1);
    QVERIFY(a.RefreshData());
    choose(b, QStringLiteral("1002-二分店"));
    QVERIFY(b.RefreshData());
    // The second refresh of a comes after b has filled its rows. It may replace only the rows
    // under its own key.
    QVERIFY(a.RefreshData());
    QCOMPARE(gridRows(a.grdData), (QStringList{QStringLiteral("A01|0.00|10.00|0.00"), QStringLiteral("A03|7.00|0.00|0.00")}));
    QCOMPARE(gridRows(b.grdData), (QStringList{QStringLiteral("A01|0.00|3.00|0.00"), QStringLiteral("A02|0.00|1.00|0.00"),
                                               QStringLiteral("A03|2.00|0.00|0.00")}));
    QVERIFY(workRows(a) > 0);
    // Taken before a closes, as the value that must be unchanged afterwards.
    const int others = workRows(b);
    a.close();
    // Closing empties its own rows only.
    QCOMPARE(workRows(a), 0);
    QCOMPARE(workRows(b), others);
    // The other window must still be able to rebuild its three rows after the first one has
    // cleaned up.
    QVERIFY(b.RefreshData());
    QCOMPARE(gridRows(b.grdData).size(), 3);
    QVERIFY(script.texts().isEmpty());
}

void TestFdWpsMedi::pullWithUnreachableStore()
{
    m_b1 = std::make_unique<TestDb>(QStringLiteral("b1"));
    m_b2 = std::make_unique<TestDb>(QStringLiteral("b2"));
    m_c1 = std::make_unique<Connection>(QStringLiteral("b1"));
    m_c2 = std::make_unique<Connection>(QStringLiteral("b2"));
    // A01 lies in two batches, 4 and 1.2 base units, which have to arrive as one row of 5.2. A02
    // has 3 base units but none in the smallest unit, so it must be dropped.
    branchStore("1001", *m_b1, *m_c1,
                {{"A01", "B1", "40", "4"}, {"A01", "B2", "12", "1.2"}, {"A02", "B1", "0", "3"}});
    branchStore("1002", *m_b2, *m_c2, {{"A03", "B1", "20", "2"}});
    conn().exec(QStringLiteral("UPDATE FdInfo SET iporwebname = '127.0.0.1', DataPort = '1', FdDatabase = 'none', "
                               "Loginname = 'nobody', PWD = 'secret-pw', TimeOut = 2 WHERE FdID = '1003'"));
    // The shared remote connection points at the head office, as an upload needs it.
    QVERIFY(gRemoteConn().open(m_store->db.values()));

    Msg::Script script;
    W w;
    choose(w, AllStores);
    w.toolButton(QStringLiteral("accept"))->trigger();
    // One message for the whole pull, although two of the three stores were reached.
    QCOMPARE(script.texts(), QStringList{QStringLiteral("远程连接服务器时失败，请检查远程服务器的设置！")});
    QCOMPARE(script.shown()[0].icon, int(Msg::Critical));
    // The connection error must not carry the store's password into the message.
    QVERIFY(!script.texts()[0].contains(QStringLiteral("secret-pw")));
    // The first two stores' stock is kept; a line without stock in the smallest unit is not.
    const RowSet pulled = conn().query(QStringLiteral("SELECT fdid, mediid, baseconvert FROM StockFdByDetail "
                                                      "WHERE Workstation = ? AND OpenID = ? ORDER BY fdid, mediid"),
                                       {w.windowKey.workstation, w.windowKey.opening});
    // One row per store and drug: A01 of 1001 and A03 of 1002.
    QCOMPARE(pulled.count(), 2);
    QCOMPARE(pulled.text(0, QStringLiteral("fdid")), QStringLiteral("1001"));
    QCOMPARE(Money::fromStored(pulled.value(0, QStringLiteral("baseconvert"))), m("5.2"));
    QCOMPARE(pulled.text(1, QStringLiteral("mediid")), QStringLiteral("A03"));
    // The three quantities stay apart. A03 shows 9.00 from the snapshots (7 + 2) beside 2.00 from
    // the branch itself, and A02 shows 0.00 in the branch column because its line was dropped.
    QCOMPARE(gridRows(w.grdData), (QStringList{QStringLiteral("A01|0.00|13.00|5.20"), QStringLiteral("A02|0.00|1.00|0.00"),
                                               QStringLiteral("A03|9.00|0.00|2.00")}));
    // The progress display must be cleared even though the last store failed.
    QVERIFY(!w.pgbJd->isVisible());
    QVERIFY(w.lblName->text().isEmpty());
    // The remote connection still reaches the head office.
    QVERIFY(gRemoteConn().isOpen());
    // An open connection alone would not show where it leads, so its database and the name of
    // store 1000 are checked as well.
    QCOMPARE(gRemoteConn().values().database, m_store->db.values().database);
    QCOMPARE(gRemoteConn().scalar(QStringLiteral("SELECT FdName FROM FdInfo WHERE FdID = '1000'")).toString(),
             QStringLiteral("总店"));
    // A second pull replaces the window's rows, it does not add to them.
    script.clear();
    choose(w, Branch1);
    w.toolButton(QStringLiteral("accept"))->trigger();
    QVERIFY(script.texts().isEmpty());
    // Counted by OpenID over all stores: the row of 1002 from the first pull must be gone, leaving
    // just A01 of 1001.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM StockFdByDetail WHERE OpenID = ?"), {w.windowKey.opening}).toInt(), 1);
    w.close();
    QCOMPARE(workRows(w), 0);
}

void TestFdWpsMedi::pullNeedsStore()
{
    W w;
    Msg::Script script;
    w.show();
    // Without an active window focusWidget() would not give the grid, and the focus checks below
    // would mean nothing.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // The focus starts on the grid, so finding it in the store box later shows that the refused
    // pull moved it.
    w.grdData->setFocus();
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.grdData));
    w.toolButton(QStringLiteral("accept"))->trigger();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("请选择分店信息！")});
    // The refresh that follows leaves the user in the store box.
    QCoreApplication::processEvents();
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.cboFdInfo));
    // The store is deleted after the box was filled, so it can still be chosen although its
    // connection data are gone.
    conn().exec(QStringLiteral("DELETE FROM FdInfo WHERE FdID = '1001'"));
    script.clear();
    choose(w, Branch1);
    w.PullBranchStock();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("分店信息不详，请重新选择！")});
}

void TestFdWpsMedi::pullFailureNamesStore()
{
    m_b1 = std::make_unique<TestDb>(QStringLiteral("b1"));
    m_c1 = std::make_unique<Connection>(QStringLiteral("b1"));
    branchStore("1001", *m_b1, *m_c1, {{"A01", "B1", "40", "4"}});
    // No "accept" folder can be made where a file of that name lies.
    QDir(m_store->env.home()).rmdir(QStringLiteral("accept"));
    m_store->env.writeFile(QStringLiteral("accept"), "x");
    Msg::Script script;
    W w;
    choose(w, Branch1);
    w.PullBranchStock();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("分店1001的库存数据接收失败！")});
    // A failed store leaves no partial rows behind.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM StockFdByDetail")).toInt(), 0);
    QVERIFY(!w.pgbJd->isVisible());
    // With the blocking file gone the folder can be created again, and the same window must be
    // able to pull without being reopened.
    QFile::remove(m_store->env.file(QStringLiteral("accept")));
    script.clear();
    w.PullBranchStock();
    QVERIFY(script.texts().isEmpty());
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM StockFdByDetail")).toInt(), 1);
}

void TestFdWpsMedi::printTitle()
{
    QStringList titles;
    // Stays -1 if the hook is never called, which the later comparison with 2 would expose.
    int rows = -1;
    // The hook receives the finished report. It refers to locals of this test, so it must not be
    // called after the test returns; cleanup() resets it.
    W::onReport = [&](const Rpt::Report &report, const QString &) {
        // The report is passed as const, so the checks and the rendering work on a copy.
        Rpt::Report r = report;
        titles << r.control(QStringLiteral("ShopName")).caption;
        rows = r.data.rowCount();
        // The print-out lays out and renders.
        QString error;
        QVERIFY2(Rpt::exportPdf(r, m_store->env.file(QStringLiteral("print.pdf")), &error), qPrintable(error));
        // The report data hold the plain number, "10", where the grid displays "10.00".
        QCOMPARE(r.data.value(0, QStringLiteral("未配送数量")).toString(), QStringLiteral("10"));
    };
    Msg::Script script;
    W w;
    choose(w, Branch1);
    w.RefreshData();
    w.toolButton(QStringLiteral("Preview"))->trigger();
    w.toolButton(QStringLiteral("Print"))->trigger();
    // Preview and print must both reach the hook with the same title, made from the store's name
    // without its id.
    QCOMPARE(titles, (QStringList{QStringLiteral("一分店 未配送药品报表"), QStringLiteral("一分店 未配送药品报表")}));
    QCOMPARE(rows, 2);
    // Another store chosen but not yet refreshed: the print-out still names
    // the store whose rows the grid shows.
    choose(w, QStringLiteral("1002-二分店"));
    w.toolButton(QStringLiteral("Preview"))->trigger();
    QCOMPARE(titles.last(), QStringLiteral("一分店 未配送药品报表"));
    QCOMPARE(rows, 2);
    QVERIFY2(script.texts().isEmpty(), qPrintable(script.texts().join('|')));
}

void TestFdWpsMedi::exportShowsGridColumns()
{
    Opened opened;
    // While this handler is set, file links go to the local object instead of starting a desktop
    // program.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
    Msg::Script script;
    W w;
    choose(w, Branch1);
    QVERIFY(w.RefreshData());
    w.toolButton(QStringLiteral("Init"))->trigger();
    // The handler points to a local object, so it is removed as soon as the export has run.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QVERIFY2(script.texts().isEmpty(), qPrintable(script.texts().join('|')));
    QCOMPARE(opened.files.size(), 1);
    // unzip comes with scripts/install-deps.sh.
    QProcess p;
    // An xlsx workbook is a zip archive that can keep its cell texts in this shared part; -p
    // writes that part to standard output.
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), opened.files[0], QStringLiteral("xl/sharedStrings.xml")});
    QVERIFY(p.waitForFinished());
    const QString strings = QString::fromUtf8(p.readAllStandardOutput());
    // Removed before the content checks, so that a failing check does not leave the workbook
    // behind.
    QFile::remove(opened.files[0]);
    // A heading that must be present comes first. Without it, empty output from unzip would pass
    // the checks for absent texts below.
    QVERIFY(strings.contains(QStringLiteral("药品编码")));
    // The window's key is no column of the grid: the workbook holds what the grid shows.
    for (const QString &hidden : {QStringLiteral("Workstation"), QStringLiteral("OpenID"), w.windowKey.opening})
        QVERIFY2(!strings.contains(hidden), qPrintable(hidden));
}

// Opens the window the way a user does. Returns null when the menu item is missing or disabled or
// the window did not register, so callers have to check it. They must not delete the window; it
// goes with the main window in cleanup().
W *TestFdWpsMedi::openFromMenu()
{
    frmMain *main = frmMain::instance();
    main->resize(1024, 768);
    // The menu is built before menuItem() is asked for an entry.
    main->SetMenu();
    main->show();
    QAction *item = main->menuItem(QStringLiteral("MnuFdWpsMedi"));
    if (!item || !item->isEnabled())
        return nullptr;
    item->trigger();
    QCoreApplication::processEvents();
    return qobject_cast<W *>(WindowRegistry::find(QStringLiteral("FrmFdWpsMedi")));
}

void TestFdWpsMedi::mustShowThroughMenu()
{
    m_b1 = std::make_unique<TestDb>(QStringLiteral("b1"));
    m_c1 = std::make_unique<Connection>(QStringLiteral("b1"));
    branchStore("1001", *m_b1, *m_c1, {{"A01", "B1", "40", "4"}});
    Msg::Script script;
    W *w = openFromMenu();
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("分店未配送药品"));
    // 1001, 刷新: the drug on the unconfirmed transfer with its quantity.
    choose(*w, Branch1);
    w->toolButton(QStringLiteral("Refresh"))->trigger();
    QCOMPARE(gridRows(w->grdData).first(), QStringLiteral("A01|0.00|10.00|0.00"));
    // 接收: 分店数量 from the branch.
    w->toolButton(QStringLiteral("accept"))->trigger();
    // The branch holds 40 smallest units or 4 base units of A01, and the column shows the base
    // units.
    QCOMPARE(gridRows(w->grdData).first(), QStringLiteral("A01|0.00|10.00|4.00"));
    QVERIFY(script.texts().isEmpty());
}

void TestFdWpsMedi::allControlsAt1024x768()
{
    W *w = openFromMenu();
    QVERIFY(w);
    // The subwindow that the main window places in its MDI area is the direct parent of the form.
    auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget());
    QVERIFY(sub);
    // Maximizing may take effect only after further events, so this waits instead of checking
    // once.
    QTRY_VERIFY(sub->isMaximized());
    QVERIFY(frmMain::instance()->mdiArea()->viewport()->rect().contains(QRect(sub->pos(), sub->size())));
    for (QWidget *c : w->findChildren<QWidget *>()) {
        // Skips hidden controls, unnamed ones and Qt's internal parts, whose names begin with
        // "qt_". isVisibleTo() asks about visibility relative to the form.
        if (!c->isVisibleTo(w) || c->objectName().isEmpty() || c->objectName().startsWith(QLatin1String("qt_")))
            continue;
        // A control may sit inside a nested container, so its corner is mapped to the form before
        // the rectangles are compared.
        const QRect r(c->mapTo(w, QPoint(0, 0)), c->size());
        QVERIFY2(w->rect().contains(r), qPrintable(c->objectName()));
        // A button narrower than its size hint would cut off its text.
        if (auto *b = qobject_cast<QAbstractButton *>(c))
            QVERIFY2(b->width() >= b->sizeHint().width(), qPrintable(c->objectName()));
    }
    // The other controls must not squeeze the grid down to a strip at this screen size.
    QVERIFY(w->grdData->height() > 100);
}

// Widgets need a QApplication, which this macro creates. The moc file is included below because
// classes with Q_OBJECT are defined in this source file.
QTEST_MAIN(TestFdWpsMedi)
#include "tst_exchange_fdwpsmedi.moc"
