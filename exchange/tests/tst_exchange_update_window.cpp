// The exchange frame on the reminder window's tab "数据更新", offscreen with
// scripted messages, a branch store on the main connection and the head
// office as a second store database reached through the remote settings:
// the upload and the download through the real windows, the re-send, the
// boxes that go together, the failures and the frame at 1024x768.
#include "AdminWindows.h"
#include "Connections.h"
#include "CopyCompare.h"
#include "DataEnv.h"
#include "ExchangeWindows.h"
#include "FrmUpdate.h"
#include "Globals.h"
#include "MessageService.h"
#include "PgCommitCut.h"
#include "RegSettings.h"
#include "StoreFixture.h"
#include "TestSupport.h"
#include "WalSyncFault.h"
#include "WindowRegistry.h"
#include "frmDailyTip.h"
#include "frmMain.h"
#include "modCorvalis.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <QtTest>
#include <memory>

using StoreFixture::m;

namespace {
// The four buttons in unreachableHeadOffice() must each give exactly this text and nothing more,
// because the test compares it with the whole list of messages shown. A changed wording in the
// windows has to be changed here too.
const QString ConnectFailed = QStringLiteral("远程连接服务器时失败，请检查远程服务器的设置！");

// The branch's connection, asked from DataEnv at each use rather than kept, so a test reads the
// branch through the same connection the windows work on.
Connection &conn()
{
    return DataEnv::instance().Conn();
}

// The remote set of the per-user settings, as the connection tool stores it.
void storeRemoteValues(const ConnValues &v)
{
    // The windows take the head office's address from these settings, so writing them steers where
    // an upload or download goes. The values outlast a test; init() writes the good ones again
    // before the next one, which undoes the dead address set by unreachableHeadOffice().
    const QString s = QStringLiteral("Sysinfo");
    RegSettings::write(s, QStringLiteral("RemoteServer"), v.server);
    RegSettings::write(s, QStringLiteral("RemoteDataBase"), v.database);
    RegSettings::write(s, QStringLiteral("RemoteUser"), v.user);
    RegSettings::write(s, QStringLiteral("RemotePwd"), v.password);
    RegSettings::write(s, QStringLiteral("RemoteDk"), v.port);
    RegSettings::write(s, QStringLiteral("RemoteTimeout"), v.timeout);
}

int count(Connection &c, const QString &sql, const QVariantList &args = {})
{
    // QVariant::toInt gives 0 for a null value, so a null and a zero look alike here. That does no
    // harm for COUNT(*), and the one plain column read this way (SysPara.Value in
    // systemSettingsReloaded) is expected to be 1, which a null cannot imitate.
    return c.scalar(sql, args).toInt();
}

// The stores 1000 (head office) and 1001 (branch) as both databases know them.
void seedStores(Connection &c)
{
    // Emptied first, so the table holds exactly the two rows below whatever the migration put
    // there.
    c.exec(QStringLiteral("DELETE FROM FdInfo"));
    c.exec(QStringLiteral("INSERT INTO FdInfo (FdID, FdName, FdType) VALUES ('1000', '总店', 1)"));
    c.exec(QStringLiteral("INSERT INTO FdInfo (FdID, FdName, FdType) VALUES ('1001', '一分店', 0)"));
}

// A checked retail sale of the branch with `lines` lines of drug A01.
void addCheckedSale(Connection &c, const QString &no, int lines)
{
    // The header amount is a fixed 24, the sum of two lines of 12. SaleTime is the present moment
    // while the number carries a fixed day, a difference resendAddsWhatTheHeadOfficeLacks() relies
    // on. SendFlag is left to the column's default; the tests later count the bills where the
    // upload has set it to 1.
    c.exec(QStringLiteral("INSERT INTO SaleForm (SaleFormNo, TotalMoney, PayMoney, UserID, StockID, SaleTime, "
                          "CheckerID, CheckDate) VALUES (?, ?, ?, '0002', '01', ?, '0002', ?)"),
           {no, m("24").toStored(), m("24").toStored(), QDateTime::currentDateTime(), QDateTime::currentDateTime()});
    // The lines of a bill are alike in drug, batch, price and quantity, and DetailID is left to
    // the database. A test that needs one certain line must therefore read its DetailID back, as
    // copiesFollowLaterMarks() does.
    for (int i = 0; i < lines; ++i)
        c.exec(QStringLiteral("INSERT INTO SaleFormDetail (SaleFormNo, MediID, BatchNo, UnitID, SalePrice, Quantity, "
                              "Amount, StockID) VALUES (?, 'A01', 'B1', 'HE', ?, ?, ?, '01')"),
               {no, m("12").toStored(), m("1").toStored(), m("12").toStored()});
}

// The rows of a price query, one text per row.
QStringList priceRows(Connection &c, const QString &sql, const QVariantList &args = {})
{
    // Values become trimmed text, so padding in one of two tables makes no difference, and the row
    // order is that of the query's ORDER BY. No rows give an empty list, and two empty lists are
    // equal: a caller comparing two results should first check the size of one.
    QStringList out;
    const RowSet rs = c.query(sql, args);
    for (int r = 0; r < rs.count(); ++r) {
        QStringList row;
        for (int col = 0; col < rs.columns().size(); ++col)
            row << rs.value(r, col).toString().trimmed();
        out << row.join(QLatin1Char('|'));
    }
    return out;
}
}

// Qt Test calls init() before and cleanup() after each test function and each of its data rows, so
// every test starts with two fresh databases, reset globals and newly registered windows. The
// tests press the real buttons under a Msg::Script and then count rows: conn() shows the branch,
// m_head the head office. What a test leaves in a global, a hook or a fault switch must be undone
// in cleanup(), since a failed check leaves the test function at once.
class TestExchangeUpdateWindow : public QObject {
    Q_OBJECT
private slots:
    // Runs once, before the first init() opens a store. Installing does not yet make anything
    // fail: uploadAfterAFailedMarkingCommit() turns the faults on, and cleanup() turns them off.
    void initTestCase() { WalSyncFault::install(); }
    void init();
    void cleanup();

    void mustShow();
    void reachedThroughTheMenu_data();
    void reachedThroughTheMenu();
    void boxesAtOpen();
    void giftsOutWithoutItsTable();
    void memberDayTicksSystemSettings();
    void taskDateFollowsItsBox();
    void resendRangeRefused();
    void resendAddsWhatTheHeadOfficeLacks();
    void unreachableHeadOffice_data();
    void unreachableHeadOffice();
    void failedKindStopsTheUpload();
    void uploadAfterAFailedMarkingCommit();
    void differentialUpdate_data();
    void differentialUpdate();
    void systemSettingsReloaded();
    void twoWorkstationsUploadAtOnce_data();
    void twoWorkstationsUploadAtOnce();
    void copiesFollowLaterMarks();
    void storesFileGoneAfterReplay_data();
    void storesFileGoneAfterReplay();
    void allControlsAt1024x768();

private:
    // Opens the reminder window through its menu item and shows the tab
    // "数据更新"; the frame on it.
    FrmUpdate *openUpdateTab();
    std::unique_ptr<TestStore> m_store;   // the branch
    // Declared before m_head so that it is destroyed after it: members go in reverse order, and
    // the connection has to be gone before its database. cleanup() resets them in that same order.
    std::unique_ptr<TestDb> m_headDb;
    // The test's own view of the head office, apart from the connections the windows use, so the
    // counts do not depend on the state of gRemoteConn().
    std::unique_ptr<Connection> m_head;
};

void TestExchangeUpdateWindow::init()
{
    WindowRegistry::clear();
    AdminWindows::registerAll();
    ExchangeWindows::registerAll();
    // The globals are set before a window exists, because the menu and the frames read them when
    // they are built. With another user or other rights the menu item may come out disabled, and
    // openUpdateTab() then returns null. A test that needs another store sets gShopId itself
    // before it opens the window.
    gVersion.Edition = 2;
    gSysPara = SysParaInfo();
    gSysPara.ShopName = QStringLiteral("一分店");
    gShowTip = 0;
    gShopId = QStringLiteral("1001");
    gCurUser = LoginUser();
    gCurUser.UserID = QStringLiteral("0002");
    gCurUser.UserName = QStringLiteral("张三");
    gCurUser.RightIndex = QString(100, QLatin1Char('1'));

    // The store comes first, since conn() and the settings written below need its environment.
    m_store = std::make_unique<TestStore>();
    m_headDb = std::make_unique<TestDb>(QStringLiteral("ho"));
    m_head = std::make_unique<Connection>(QStringLiteral("tst-head"));
    m_headDb->migrate(*m_head);
    storeRemoteValues(m_headDb->values());

    // The head office: drugs A01 and A02 with its own prices and the branch's.
    Connection &h = *m_head;
    seedStores(h);
    StoreFixture::seedUnitsAndUser(h);
    h.exec(QStringLiteral("INSERT INTO Factory (FactoryID, FactoryName) VALUES ('F1', '第一药厂')"));
    StoreFixture::addDrug(h, QStringLiteral("A01"), {});
    StoreFixture::addDrug(h, QStringLiteral("A02"), {});
    // Two drugs in three units make the 6 rows mustShow() expects. The four prices of a row differ
    // from each other, so a column copied into the wrong place shows, and 15.5 differs from the
    // branch's 12, so an update that did nothing shows too.
    for (const char *unit : {"PI", "BA", "HE"})
        for (const char *medi : {"A01", "A02"})
            h.exec(QStringLiteral("INSERT INTO MediPriceByFd (FdID, MediID, UnitID, SalePrice, BatchPrice, BatchPrice1, "
                                  "BatchPrice2) VALUES ('1001', ?, ?, ?, ?, ?, ?)"),
                   {QString::fromLatin1(medi), QString::fromLatin1(unit), m("15.5").toStored(), m("11").toStored(),
                    m("10.25").toStored(), m("9.75").toStored()});

    // The branch: drug A01 at the old prices, two checked sales.
    Connection &b = conn();
    // The branch lacks drug A02, so its arrival proves the download of drugs. The two sales have 2
    // and 1 lines, which gives the 2 headers and 3 lines counted at the head office throughout
    // these tests.
    seedStores(b);
    StoreFixture::seedUnitsAndUser(b);
    b.exec(QStringLiteral("INSERT INTO Factory (FactoryID, FactoryName) VALUES ('F1', '第一药厂')"));
    StoreFixture::addDrug(b, QStringLiteral("A01"), {});
    addCheckedSale(b, QStringLiteral("SF202612140001"), 2);
    addCheckedSale(b, QStringLiteral("SF202612140002"), 1);
}

void TestExchangeUpdateWindow::cleanup()
{
    // The faults and the hook go first, so that closing the stores below is not disturbed by them.
    // The hooks hold references to local variables of their test, which are gone by now; one left
    // in place would touch dead memory at the next upload.
    WalSyncFault::failNextSyncs(0);
    WalSyncFault::failOpens(false);
    BranchUpload::setReplayHook({});
    // Asked first, so that no main window is made merely to be deleted. It goes before the
    // connections and databases, as its windows may still use them.
    if (frmMain::exists())
        delete frmMain::instance();
    WindowRegistry::clear();
    // The shared connection outlives a test. It is closed before the databases are dropped,
    // because unreachableHeadOffice() leaves it open on the head office's.
    gRemoteConn().close();
    m_head.reset();
    m_headDb.reset();
    m_store.reset();
}

// Goes the user's way: menu, menu item, reminder window, tab. It returns null at the first step
// that fails, because QVERIFY cannot be used in a function that returns a value; the callers check
// the result. The frame belongs to the reminder window and must not be deleted by the caller.
FrmUpdate *TestExchangeUpdateWindow::openUpdateTab()
{
    frmMain *main = frmMain::instance();
    main->resize(1024, 768);
    main->SetMenu();
    main->show();
    QAction *item = main->menuItem(QStringLiteral("mnuToolEveryTip"));
    if (!item || !item->isEnabled())
        return nullptr;
    item->trigger();
    auto *tip = qobject_cast<frmDailyTip *>(WindowRegistry::find(QStringLiteral("frmDailyTip")));
    if (!tip)
        return nullptr;
    tip->selectTab(QStringLiteral("Update"));
    auto *frame = tip->findChild<FrmUpdate *>();
    // isVisible() is true when the parents are shown as well, so a frame on a tab that is not in
    // front counts as not found.
    return frame && frame->isVisible() ? frame : nullptr;
}

void TestExchangeUpdateWindow::mustShow()
{
    // Another store on the shared remote connection: the upload must not go there.
    TestDb otherDb(QStringLiteral("other"));
    otherDb.migrate(gRemoteConn());

    FrmUpdate *w = openUpdateTab();
    QVERIFY(w);
    // What the label and the bar show while the window thread works.
    QStringList labels;
    bool barShown = false;
    QTimer watch;
    // A timer of 0 ms fires each time the event loop turns, so it can sample the label and the bar
    // during click() only if the upload lets the window's events through. A window that froze
    // while working would leave labels empty and barShown false, and the checks below would fail.
    // The variables are declared before the timer and so outlive it.
    connect(&watch, &QTimer::timeout, this, [&] {
        if (!w->lblName->text().isEmpty() && !labels.contains(w->lblName->text()))
            labels << w->lblName->text();
        barShown = barShown || w->pgbJd->isVisible();
    });
    watch.start(0);
    w->ChkSale->setChecked(true);
    {
        // The script lives in this block, so the next press starts with an empty list of messages
        // and its single text can be compared as a whole.
        Msg::Script script;
        w->CmdSendDate->click();
        QCOMPARE(script.texts(), QStringList{QStringLiteral("数据上传成功完成！")});
        QCOMPARE(script.shown()[0].title, QStringLiteral("提示窗口"));
        QCOMPARE(script.shown()[0].icon, int(Msg::Information));
        QVERIFY(script.violations().isEmpty());
    }
    QCOMPARE(count(*m_head, QStringLiteral("SELECT COUNT(*) FROM FdSaleForm WHERE Fdid = '1001'")), 2);
    QCOMPARE(count(*m_head, QStringLiteral("SELECT COUNT(*) FROM FdSaleFormDetail WHERE Fdid = '1001'")), 3);
    QCOMPARE(count(conn(), QStringLiteral("SELECT COUNT(*) FROM SaleForm WHERE SendFlag = 1")), 2);
    // The shared connection is still on the third database. Had the upload used it instead of the
    // remote settings, the two bills would be found here.
    QCOMPARE(count(gRemoteConn(), QStringLiteral("SELECT COUNT(*) FROM FdSaleForm")), 0);
    QVERIFY2(labels.contains(QStringLiteral("正在上传销售数据，请等待")), qPrintable(labels.join('|')));
    QVERIFY(barShown);
    // isHidden() tells whether the bar itself was hidden, not whether some parent is, so this
    // holds only if the window put its bar away after the work.
    QVERIFY(w->pgbJd->isHidden());
    QVERIFY(w->lblName->text().isEmpty());
    watch.stop();

    // Nothing new: nothing more at the head office.
    {
        Msg::Script script;
        w->CmdSendDate->click();
        QCOMPARE(script.texts(), QStringList{QStringLiteral("数据上传成功完成！")});
    }
    // Counted without a store number this time, so copies booked under any other store would show
    // as well.
    QCOMPARE(count(*m_head, QStringLiteral("SELECT COUNT(*) FROM FdSaleForm")), 2);
    QCOMPARE(count(*m_head, QStringLiteral("SELECT COUNT(*) FROM FdSaleFormDetail")), 3);

    // The download of drugs and prices: the branch takes its head-office prices.
    w->ChkSale->setChecked(false);
    w->chkMediInfo->setChecked(true);
    w->chkMediPrice->setChecked(true);
    {
        Msg::Script script;
        w->Command1->click();
        QCOMPARE(script.texts(), QStringList{QStringLiteral("数据更新完毕！")});
        QCOMPARE(script.shown()[0].title, QStringLiteral("数据更新提示"));
        QVERIFY(script.violations().isEmpty());
    }
    // One text for both sides: %1 is the table and %2 the condition, which the branch's own table
    // does not need. Equal columns and an equal order are what make the two lists comparable.
    const QString prices = QStringLiteral("SELECT MediID, UnitID, SalePrice, BatchPrice, BatchPrice1, BatchPrice2 FROM %1 "
                                          "%2 ORDER BY MediID, UnitID");
    const QStringList headPrices = priceRows(*m_head, prices.arg(QStringLiteral("MediPriceByFd"),
                                                                 QStringLiteral("WHERE FdID = '1001'")));
    // Guards the comparison after it, which two empty lists would also pass.
    QCOMPARE(headPrices.size(), 6);
    QCOMPARE(priceRows(conn(), prices.arg(QStringLiteral("MediPriceInfo"), QString())), headPrices);
    QCOMPARE(count(conn(), QStringLiteral("SELECT COUNT(*) FROM MediInfo")), 2);
    QVERIFY(w->pgbJd->isHidden());
    QVERIFY(w->lblName->text().isEmpty());
}

void TestExchangeUpdateWindow::reachedThroughTheMenu_data()
{
    QTest::addColumn<QString>("store");
    QTest::newRow("branch") << QStringLiteral("1001");
    QTest::newRow("head office") << QStringLiteral("1000");
}

void TestExchangeUpdateWindow::reachedThroughTheMenu()
{
    QFETCH(QString, store);
    // Must follow init(), which sets the branch, and come before the window is opened.
    gShopId = store;
    FrmUpdate *w = openUpdateTab();
    QVERIFY(w);
    auto *tip = qobject_cast<frmDailyTip *>(WindowRegistry::find(QStringLiteral("frmDailyTip")));
    QVERIFY(tip->FrmUpdate->isVisible());
    QVERIFY(!tip->fradq->isVisible());
    QCOMPARE(tip->tabMain->tabText(tip->tabMain->currentIndex()), QStringLiteral("数据更新"));
    // Closed and opened again, the window takes a new frame.
    QPointer<FrmUpdate> first(w);
    tip->close();
    // A deleteLater() waits for the event loop, which does not run between these lines, so the
    // pending deletions are carried out here by hand. The QPointer then turns null if the old
    // frame really went with its window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!first);
    QVERIFY(openUpdateTab());
}

void TestExchangeUpdateWindow::boxesAtOpen()
{
    FrmUpdate w;
    // The frame is made alone, without the main window: ticks, dates and enabled states can be
    // read from a widget that was never shown.
    for (QCheckBox *c : w.findChildren<QCheckBox *>())
        QVERIFY2(!c->isChecked(), qPrintable(c->objectName()));
    QCOMPARE(w.DtpReSendFrom->date(), QDate::currentDate());
    QCOMPARE(w.DtpReSendTo->date(), QDate::currentDate());
    QVERIFY(w.ChkZpInfo->isEnabled());
    // This program keeps no drug sale levels of its own.
    QVERIFY(!w.ChkMediSaleDj->isEnabled());
    QVERIFY(!w.DtpRw->isEnabled());
    const QStringList captions{QStringLiteral("上传请货计划"), QStringLiteral("上传调拨计划"), QStringLiteral("上传销售数据"),
                               QStringLiteral("上传退货数据"), QStringLiteral("上传库存数据"), QStringLiteral("上传赠出信息"),
                               QStringLiteral("上传用户信息"), QStringLiteral("上传收银员结算信息"),
                               QStringLiteral("上传日结算信息"), QStringLiteral("上传库存结算信息"), QStringLiteral("上传损益数据")};
    QStringList shown;
    // The boxes stand in the order of the captions above; the lists are compared place by place,
    // so a new box needs its entry at the same place in both.
    for (QCheckBox *c : {w.ChkSendQh, w.ChkTrans, w.ChkSale, w.ChkSaleTh, w.ChkStock, w.ChkZpInfo, w.ChkUserInfo,
                         w.ChkSyyJs, w.ChkDayJsInfo, w.ChkStockJs, w.ChkLoss})
        shown << c->text();
    QCOMPARE(shown, captions);
}

void TestExchangeUpdateWindow::giftsOutWithoutItsTable()
{
    // Renamed before the frame is made, since the frame settles while it is being built whether
    // the box can be used. The check of ChkSale shows that the missing table takes away its own
    // box and not the uploads in general.
    conn().execScript(QStringLiteral("ALTER TABLE ZpZcForm RENAME TO ZpZcFormGone;"));
    FrmUpdate w;
    QVERIFY(!w.ChkZpInfo->isEnabled());
    QVERIFY(w.ChkSale->isEnabled());
}

void TestExchangeUpdateWindow::memberDayTicksSystemSettings()
{
    FrmUpdate w;
    // click() is used because setChecked() does not emit clicked(), so a handler on that signal
    // would not run. The tie works one way: chkHyr takes chkSystemSet along when ticked and when
    // cleared, while chkSystemSet alone leaves chkHyr as it was.
    w.chkHyr->click();
    QVERIFY(w.chkSystemSet->isChecked());
    w.chkHyr->click();
    QVERIFY(!w.chkSystemSet->isChecked());
    w.chkSystemSet->click();
    QVERIFY(w.chkSystemSet->isChecked());
    QVERIFY(!w.chkHyr->isChecked());
}

void TestExchangeUpdateWindow::taskDateFollowsItsBox()
{
    FrmUpdate w;
    QVERIFY(!w.DtpRw->isEnabled());
    w.ChkRw->click();
    QVERIFY(w.DtpRw->isEnabled());
    w.ChkRw->click();
    QVERIFY(!w.DtpRw->isEnabled());
}

void TestExchangeUpdateWindow::resendRangeRefused()
{
    FrmUpdate w;
    w.ChkSale->setChecked(true);
    // The end date stays at today, as the frame sets it at opening, so the range runs from
    // tomorrow to today. Two unsent sales are waiting in the branch, so the 0 at the head office
    // below shows that nothing was sent before the refusal.
    w.DtpReSendFrom->setDate(QDate::currentDate().addDays(1));
    Msg::Script script;
    w.CmdReSend->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("重新上传的起始时间不能大于结束时间！")});
    QCOMPARE(script.shown()[0].title, QStringLiteral("提示"));
    QCOMPARE(count(*m_head, QStringLiteral("SELECT COUNT(*) FROM FdSaleForm")), 0);
}

void TestExchangeUpdateWindow::resendAddsWhatTheHeadOfficeLacks()
{
    FrmUpdate w;
    w.ChkSale->setChecked(true);
    Msg::Script script;
    w.CmdSendDate->click();
    QCOMPARE(count(*m_head, QStringLiteral("SELECT COUNT(*) FROM FdSaleForm")), 2);
    // The bill disappears at the head office while the branch still has it marked as sent, so an
    // ordinary upload would pass it over. The re-send has to find it by its date. Afterwards 2
    // bills and 3 lines mean that the lost one came back and the surviving one was not doubled.
    m_head->exec(QStringLiteral("DELETE FROM FdSaleFormDetail WHERE SaleFormNo = 'SF202612140001'"));
    m_head->exec(QStringLiteral("DELETE FROM FdSaleForm WHERE SaleFormNo = 'SF202612140001'"));
    // The sales are sent again by the day of their time (today), whatever
    // day their numbers carry.
    w.DtpReSendFrom->setDate(QDate::currentDate().addDays(-1));
    w.DtpReSendTo->setDate(QDate::currentDate().addDays(1));
    script.clear();
    w.CmdReSend->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("数据重新上传成功！")});
    QCOMPARE(script.shown()[0].title, QStringLiteral("提示"));
    QCOMPARE(count(*m_head, QStringLiteral("SELECT COUNT(*) FROM FdSaleForm WHERE Fdid = '1001'")), 2);
    QCOMPARE(count(*m_head, QStringLiteral("SELECT COUNT(*) FROM FdSaleFormDetail WHERE Fdid = '1001'")), 3);
}

void TestExchangeUpdateWindow::unreachableHeadOffice_data()
{
    QTest::addColumn<QString>("button");
    // The values are object names, looked up with findChild() in the test; renaming a button in
    // the frame means renaming it here.
    QTest::newRow("upload") << QStringLiteral("CmdSendDate");
    QTest::newRow("re-send") << QStringLiteral("CmdReSend");
    QTest::newRow("full update") << QStringLiteral("Command1");
    QTest::newRow("differential update") << QStringLiteral("Command2");
}

void TestExchangeUpdateWindow::unreachableHeadOffice()
{
    QFETCH(QString, button);
    // A head office that answers nowhere, while the shared remote connection
    // is open on the head office's database.
    QVERIFY(gRemoteConn().open(m_headDb->values()));
    ConnValues nowhere;
    nowhere.server = QStringLiteral("127.0.0.1");
    nowhere.database = QStringLiteral("nothere");
    nowhere.user = QStringLiteral("nobody");
    nowhere.port = QStringLiteral("1");
    nowhere.timeout = QStringLiteral("2");
    storeRemoteValues(nowhere);
    FrmUpdate w;
    // One box for the uploads and one for the downloads, so the same setup gives each of the four
    // buttons something to do.
    w.ChkSale->setChecked(true);
    w.chkMediPrice->setChecked(true);
    Msg::Script script;
    w.findChild<QPushButton *>(button)->click();
    QCOMPARE(script.texts(), QStringList{ConnectFailed});
    QCOMPARE(script.shown()[0].title, QStringLiteral("提示"));
    QCOMPARE(script.shown()[0].icon, int(Msg::Critical));
    QCOMPARE(count(*m_head, QStringLiteral("SELECT COUNT(*) FROM FdSaleForm")), 0);
    QCOMPARE(count(conn(), QStringLiteral("SELECT COUNT(*) FROM SaleForm WHERE SendFlag = 1")), 0);
    // Drug A01 has a price in three units, and all three must still be the old 12, not the head
    // office's 15.5.
    QCOMPARE(count(conn(), QStringLiteral("SELECT COUNT(*) FROM MediPriceInfo WHERE SalePrice = ?"), {m("12").toStored()}), 3);
    QVERIFY(w.CmdSendDate->isEnabled());
}

void TestExchangeUpdateWindow::failedKindStopsTheUpload()
{
    // The returns cannot go in at the head office: the sales before them stay sent.
    m_head->execScript(QStringLiteral("ALTER TABLE FdSaleTHFormDetail RENAME TO FdSaleTHFormDetailGone;"));
    conn().exec(QStringLiteral("INSERT INTO SaleTHForm (SaleTHFormNo, UserID, StockID, THTime, CheckerID, Checkerout) "
                               "VALUES ('ST202612140001', '0002', '01', ?, '0002', '1')"),
                {QDateTime::currentDateTime()});
    conn().exec(QStringLiteral("INSERT INTO SaleTHFormDetail (SaleTHFormNo, MediID, BatchNo, UnitID, Quantity, THStockID) "
                               "VALUES ('ST202612140001', 'A01', 'B1', 'HE', ?, '01')"),
                {m("1").toStored()});
    // Three kinds are ticked: the sales go through, the returns fail, the losses must not be
    // tried. The last point is read from the log, which may name SaleTHForm but not LossForm.
    FrmUpdate w;
    w.ChkSale->setChecked(true);
    w.ChkSaleTh->setChecked(true);
    w.ChkLoss->setChecked(true);
    Msg::Script script;
    w.CmdSendDate->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("数据上传失败！")});
    QCOMPARE(script.shown()[0].title, QStringLiteral("提示窗口"));
    QVERIFY(script.violations().isEmpty());
    QCOMPARE(count(*m_head, QStringLiteral("SELECT COUNT(*) FROM FdSaleForm")), 2);
    QCOMPARE(count(conn(), QStringLiteral("SELECT COUNT(*) FROM SaleForm WHERE SendFlag = 1")), 2);
    // The header table still exists at the head office, so a header could have gone in before its
    // lines failed. None may remain: a return is booked there whole or not at all.
    QCOMPARE(count(*m_head, QStringLiteral("SELECT COUNT(*) FROM FdSaleTHForm")), 0);
    QCOMPARE(count(conn(), QStringLiteral("SELECT COUNT(*) FROM SaleTHForm WHERE SendFlag = 1")), 0);
    QFile log(m_store->env.file(QStringLiteral("Error.txt")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    QVERIFY2(text.contains(QStringLiteral("SaleTHForm\\数据更新")), qPrintable(text));
    QVERIFY(!text.contains(QLatin1String("LossForm")));
    QVERIFY(w.CmdSendDate->isEnabled());
}

// The branch's commit of the sent marks fails, and the store cannot be
// opened again at once either (the embedded store's disk goes on failing;
// the server's reply is lost and the server is out of reach): the main
// connection stays closed. Once the fault is gone, the next upload opens it
// again and goes through, and nothing is booked twice: the head office holds
// each sale once, the branch has them marked sent.
void TestExchangeUpdateWindow::uploadAfterAFailedMarkingCommit()
{
    const ConnValues branch = m_store->db.values();
    std::unique_ptr<PgCommitCut> relay;
    qint64 pid = 0;
    QString file;
    if (testingPostgres()) {
        relay = std::make_unique<PgCommitCut>(PgCommitCut::serverSocket(branch));
        QString error;
        // The branch's connection is opened again through the relay, because only traffic that
        // passes the relay can be cut. The process number is read afterwards, as the new
        // connection has a server process of its own.
        QVERIFY2(conn().open(relay->throughRelay(branch), &error), qPrintable(error));
        pid = conn().scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
    } else {
        // Limits the failing syncs to the branch's file, so the head office's commit, which comes
        // between the hook and the marks, still succeeds.
        file = conn().database().databaseName();
    }
    bool armed = false;
    // Once the head office has the sales (its commit comes next), the
    // branch's next commit is the one of the marks.
    BranchUpload::setReplayHook([&](const QString &point, const QString &) {
        // The hook may be called again for later replays; armed makes it set the fault once, and
        // afterwards proves that the point was reached at all.
        if (point != QLatin1String("replayed") || armed)
            return;
        armed = true;
        if (relay) {
            relay->setRefusing(true);
            relay->armToEndProcess(branch, pid);
        } else {
            // The count is large enough to outlast any retry, so the fault lasts until it is set
            // back to 0. Failing opens are needed as well: otherwise the store could be opened
            // again at once and the closed connection below would not come about.
            WalSyncFault::failNextSyncs(1000000, file);
            WalSyncFault::failOpens(true);
        }
    });
    FrmUpdate w;
    w.ChkSale->setChecked(true);
    Msg::Script script;
    w.CmdSendDate->click();
    // Taken out before the second upload, which would otherwise pass the same point, and before
    // the local variables it refers to go out of scope.
    BranchUpload::setReplayHook({});
    QVERIFY(armed);
    QCOMPARE(script.texts(), QStringList{QStringLiteral("数据上传失败！")});
    if (relay)
        QVERIFY(relay->cut());
    else
        QVERIFY(WalSyncFault::failedSyncs() > 0);
    QVERIFY(!conn().isOpen());
    // The state that matters: the head office has both bills, but the branch lost its marks and
    // will offer them again. The second upload must recognise them there.
    QCOMPARE(count(*m_head, QStringLiteral("SELECT COUNT(*) FROM FdSaleForm")), 2);

    // The fault is gone; the program runs on.
    if (relay) {
        relay->setRefusing(false);
    } else {
        WalSyncFault::failOpens(false);
        WalSyncFault::failNextSyncs(0);
    }
    script.clear();
    w.CmdSendDate->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("数据上传成功完成！")});
    QVERIFY(script.violations().isEmpty());
    QCOMPARE(count(*m_head, QStringLiteral("SELECT COUNT(*) FROM FdSaleForm WHERE Fdid = '1001'")), 2);
    // Together with the count above it: 2 rows and 2 different numbers, so no bill stands there
    // twice.
    QCOMPARE(count(*m_head, QStringLiteral("SELECT COUNT(DISTINCT SaleFormNo) FROM FdSaleForm")), 2);
    QCOMPARE(count(*m_head, QStringLiteral("SELECT COUNT(*) FROM FdSaleFormDetail WHERE Fdid = '1001'")), 3);
    QCOMPARE(count(conn(), QStringLiteral("SELECT COUNT(*) FROM SaleForm WHERE SendFlag = 1")), 2);
}

void TestExchangeUpdateWindow::differentialUpdate_data()
{
    QTest::addColumn<bool>("typesFail");
    QTest::newRow("all tables") << false;
    QTest::newRow("one table fails") << true;
}

void TestExchangeUpdateWindow::differentialUpdate()
{
    QFETCH(bool, typesFail);
    // The branch knows one factory, so a count of 2 at the end means this one arrived, also in the
    // run where MediType fails.
    m_head->exec(QStringLiteral("INSERT INTO Factory (FactoryID, FactoryName) VALUES ('F2', '第二药厂')"));
    if (typesFail)
        m_head->execScript(QStringLiteral("ALTER TABLE MediType RENAME TO MediTypeGone;"));
    FrmUpdate w;
    w.chkMediType->setChecked(true);
    w.chkFactory->setChecked(true);
    Msg::Script script;
    w.Command2->click();
    QCOMPARE(script.texts(), QStringList{typesFail ? QStringLiteral("以下数据表更新失败：MediType")
                                                   : QStringLiteral("数据更新完毕！")});
    QCOMPARE(script.shown()[0].title, QStringLiteral("数据更新提示"));
    QVERIFY(script.violations().isEmpty());
    // The tables after a failed one are still updated.
    QCOMPARE(count(conn(), QStringLiteral("SELECT COUNT(*) FROM Factory")), 2);
}

void TestExchangeUpdateWindow::systemSettingsReloaded()
{
    m_head->exec(QStringLiteral("INSERT INTO SysPara (name, Value, Memo) VALUES ('HYR', 1, '')"));
    // Set to a value other than the head office's, so the 1 expected at the end can come only from
    // settings read again after the download, not from the table alone.
    gSysPara.HYR = 0;
    FrmUpdate w;
    // This click ticks chkSystemSet as well, as memberDayTicksSystemSettings() shows.
    w.chkHyr->click();
    Msg::Script script;
    w.Command1->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("数据更新完毕！")});
    QCOMPARE(count(conn(), QStringLiteral("SELECT Value FROM SysPara WHERE name = 'HYR'")), 1);
    QCOMPARE(gSysPara.HYR, short(1));
}

void TestExchangeUpdateWindow::allControlsAt1024x768()
{
    FrmUpdate *w = openUpdateTab();
    QVERIFY(w);
    auto *tip = qobject_cast<frmDailyTip *>(WindowRegistry::find(QStringLiteral("frmDailyTip")));
    QWidget *area = frmMain::instance()->mdiArea()->viewport();
    auto *sub = qobject_cast<QMdiSubWindow *>(tip->parentWidget());
    QVERIFY(sub);
    // The reminder window sits in an MDI frame, so it is the outer frame with its title and
    // borders that has to fit into the main window's free area, not just the contents.
    QVERIFY(area->rect().contains(QRect(sub->pos(), sub->size())));
    // A bar in the middle of a run, as the window shows it.
    w->pgbJd->setRange(0, 10);
    w->pgbJd->setValue(4);
    w->pgbJd->show();
    w->lblName->setText(QStringLiteral("正在上传销售数据，请等待"));
    // Lets the layout settle after the bar and the label text appeared; sizes read before that
    // could be the old ones.
    QCoreApplication::processEvents();
    for (QWidget *c : w->findChildren<QWidget *>()) {
        // Unnamed children and those starting with qt_ are inner parts of Qt's own widgets, which
        // may be cut off by design. isVisibleTo() asks about the frame's own children without
        // regard to the windows above it.
        if (!c->isVisibleTo(w) || c->objectName().isEmpty() || c->objectName().startsWith(QLatin1String("qt_")))
            continue;
        const QRect r(c->mapTo(tip, QPoint(0, 0)), c->size());
        QVERIFY2(tip->rect().contains(r), qPrintable(c->objectName()));
        // Check boxes are QAbstractButtons too, so this covers their captions: a width below the
        // size hint would cut the text.
        if (auto *b = qobject_cast<QAbstractButton *>(c))
            QVERIFY2(b->width() >= b->sizeHint().width(), qPrintable(c->objectName()));
    }
    const QString shot = qEnvironmentVariable("CORVALIS_SHOT_DIR");
    if (!shot.isEmpty())
        frmMain::instance()->grab().save(QDir(shot).filePath(QStringLiteral("FrmUpdate.png")));
}

void TestExchangeUpdateWindow::twoWorkstationsUploadAtOnce_data()
{
    QTest::addColumn<bool>("stock");
    QTest::newRow("200 sales") << false;
    QTest::newRow("a 300-row stock snapshot") << true;
}

// Two workstations of the branch press 数据上传(&S) together: the first one's
// replay at the head office is written and not yet committed when the
// window's begins. The window waits for it, finds its rows there and says
// success; every bill and snapshot row is there once and every bill marked.
void TestExchangeUpdateWindow::twoWorkstationsUploadAtOnce()
{
    QFETCH(bool, stock);
    Connection &b = conn();
    // 200 sales join the two from init(), one line each: 202 bills and 2 + 1 + 200 = 203 lines,
    // the numbers expected at the end. The serial is padded to four digits, so i = 3 gives
    // SF20261214000003, which is longer than init()'s numbers and cannot collide with them.
    for (int i = 3; i <= 202; ++i)
        addCheckedSale(b, QStringLiteral("SF2026121400%1").arg(i, 4, 10, QLatin1Char('0')), 1);
    for (int i = 1; i <= 300; ++i)
        b.exec(QStringLiteral("INSERT INTO Stock (StockID, MediID, BatchNo, MinConvert) VALUES ('01', ?, 'B1', ?)"),
               {QStringLiteral("M%1").arg(i, 3, 10, QLatin1Char('0')), m("12").toStored()});
    const BranchUpload::Kind kind = stock ? BranchUpload::Kind::Stock : BranchUpload::Kind::Sale;
    const ConnValues branchValues = m_store->db.values();
    const ConnValues headValues = m_headDb->values();
    // A folder of its own, so the files of the two uploads do not overwrite each other.
    const QString otherFolder = m_store->env.file(QStringLiteral("second/Send"));
    QVERIFY(QDir().mkpath(otherFolder));

    // The first workstation: its own program folder and connections.
    QSemaphore holding;
    QString firstError;
    int firstSent = -1;
    Connection *firstHead = nullptr;
    // The connections are made inside the thread, since a Qt SQL connection may be used only by
    // the thread that created it. An exception must not leave the thread function, so its text is
    // kept in firstError; the semaphore is released then too, or the test would wait out its full
    // time for a replay that is not coming.
    std::unique_ptr<QThread> first(QThread::create([&] {
        Connection local(QStringLiteral("first-local"));
        Connection head(QStringLiteral("first-head"));
        firstHead = &head;
        try {
            if (!local.open(branchValues) || !head.open(headValues))
                throw DbError(QStringLiteral("cannot open"));
            firstSent = BranchUpload::uploadKind(local, head, QStringLiteral("1001"), kind, QDate::currentDate(), otherFolder);
        } catch (const std::exception &e) {
            firstError = QString::fromUtf8(e.what());
            holding.release();
        }
    }));
    QThread *firstThread = first.get();
    bool held = false;
    // Both uploads run through this hook. The thread comparison lets the window's own replay pass,
    // and held keeps the first one from stopping again at a later replay.
    BranchUpload::setReplayHook([&](const QString &point, const QString &) {
        if (point != QLatin1String("replayed") || QThread::currentThread() != firstThread || held)
            return;
        held = true;
        // Must come before the wait below: the window is pressed only after this release, and
        // without the window there is no waiter to wait for.
        holding.release();
        // Committed once the window's replay waits behind it.
        waitForLockWaiters(*firstHead, 1);
    });
    first->start();
    QVERIFY(holding.tryAcquire(1, 120000));
    QVERIFY2(firstError.isEmpty(), qPrintable(firstError));

    FrmUpdate w;
    (stock ? w.ChkStock : w.ChkSale)->setChecked(true);
    Msg::Script script;
    w.CmdSendDate->click();
    // The thread writes firstSent and firstError and runs the hook, so it has to be finished
    // before the hook is removed and the results are read.
    QVERIFY(first->wait(120000));
    BranchUpload::setReplayHook({});
    QCOMPARE(script.texts(), QStringList{QStringLiteral("数据上传成功完成！")});
    QVERIFY2(firstError.isEmpty(), qPrintable(firstError));
    if (stock) {
        // The first upload sent the full set, and the head office holds just that many rows with
        // as many different drugs. So the window, which had read the same snapshot, added nothing
        // of its own.
        QCOMPARE(firstSent, 300);
        QCOMPARE(count(*m_head, QStringLiteral("SELECT COUNT(*) FROM StockByFd WHERE Fdid = '1001'")), 300);
        QCOMPARE(count(*m_head, QStringLiteral("SELECT COUNT(DISTINCT MediID) FROM StockByFd WHERE Fdid = '1001'")), 300);
    } else {
        QCOMPARE(firstSent, 202);
        QCOMPARE(count(*m_head, QStringLiteral("SELECT COUNT(*) FROM FdSaleForm WHERE Fdid = '1001'")), 202);
        QCOMPARE(count(*m_head, QStringLiteral("SELECT COUNT(*) FROM FdSaleFormDetail WHERE Fdid = '1001'")), 203);
        QCOMPARE(count(conn(), QStringLiteral("SELECT COUNT(*) FROM SaleForm WHERE SendFlag = 1")), 202);
    }
}

// A sale uploaded in the morning is returned in part and closed by the
// cashier and the day: uploading the return and the closings brings the
// head office's copy to the branch's bill, marks included; a copy that
// missed them (sent by an older program) follows again after a re-send.
void TestExchangeUpdateWindow::copiesFollowLaterMarks()
{
    const QString sale = QStringLiteral("SF202612140001");
    FrmUpdate w;
    w.ChkSale->setChecked(true);
    Msg::Script script;
    w.CmdSendDate->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("数据上传成功完成！")});
    // The flag tells which side is read: true for the head office's copy, false for the branch's
    // own bill.
    QCOMPARE(CopyCompare::sale(*m_head, sale, true), CopyCompare::sale(conn(), sale, false));

    // One box back; the cashier's and the day's closings stamp the sales.
    Connection &b = conn();
    const QDateTime now = QDateTime::currentDateTime();
    b.exec(QStringLiteral("INSERT INTO SaleTHForm (SaleTHFormNo, SaleFormNo, THMoney, UserID, StockID, THTime, CheckerID, "
                          "CheckDate, Checkerout) VALUES ('ST202612140001', ?, ?, '0002', '01', ?, '0002', ?, '1')"),
           {sale, m("12").toStored(), now, now});
    // The sale has two equal lines; taking the lowest DetailID ties the return to one of them, and
    // the other must stay without a returned quantity.
    const qlonglong line = b.scalar(QStringLiteral("SELECT MIN(DetailID) FROM SaleFormDetail WHERE SaleFormNo = ?"), {sale})
                               .toLongLong();
    b.exec(QStringLiteral("INSERT INTO SaleTHFormDetail (SaleTHFormNo, SaleDetailID, MediID, BatchNo, UnitID, THPrice, "
                          "Quantity, Amount, THStockID) VALUES ('ST202612140001', ?, 'A01', 'B1', 'HE', ?, ?, ?, '01')"),
           {line, m("12").toStored(), m("1").toStored(), m("12").toStored()});
    b.exec(QStringLiteral("UPDATE SaleFormDetail SET THQuan = ? WHERE DetailID = ?"), {m("1").toStored(), line});
    // The number column is named after its table, so %1No becomes UserJsFormNo in the first turn
    // and DayJsFormNo in the second.
    for (const auto &[table, no] : {std::pair{"UserJsForm", "US202612140001"}, std::pair{"DayJsForm", "DA202612140001"}})
        b.exec(QStringLiteral("INSERT INTO %1 (%1No, JsDateFrom, JsDateTo, UserId, CreateDate) VALUES (?, ?, ?, '0002', ?)")
                   .arg(QLatin1String(table)),
               {QLatin1String(no), now.addSecs(-3600), now, now.date()});
    // Without a condition, so both sales get the stamps; that is why both numbers are compared
    // after the upload.
    b.exec(QStringLiteral("UPDATE SaleForm SET UserJsFormNo = 'US202612140001', DayJsFormNo = 'DA202612140001'"));
    b.exec(QStringLiteral("UPDATE SaleTHForm SET UserJsFormNo = 'US202612140001', DayJsFormNo = 'DA202612140001'"));
    // Makes sure the copy is really behind now; otherwise the equality after the next upload would
    // prove nothing.
    QVERIFY(CopyCompare::sale(*m_head, sale, true) != CopyCompare::sale(conn(), sale, false));

    // The sales box is off, so the changes to the sale must reach the head office along with the
    // return and the closings.
    w.ChkSale->setChecked(false);
    for (QCheckBox *box : {w.ChkSaleTh, w.ChkSyyJs, w.ChkDayJsInfo})
        box->setChecked(true);
    script.clear();
    w.CmdSendDate->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("数据上传成功完成！")});
    for (const QString &no : {sale, QStringLiteral("SF202612140002")})
        QCOMPARE(CopyCompare::sale(*m_head, no, true), CopyCompare::sale(conn(), no, false));
    QCOMPARE(CopyCompare::saleReturn(*m_head, QStringLiteral("ST202612140001"), true),
             CopyCompare::saleReturn(conn(), QStringLiteral("ST202612140001"), false));
    // Finding the line by the branch's DetailID also shows that the copy keeps that number.
    QCOMPARE(m_head->scalar(QStringLiteral("SELECT THQuan FROM FdSaleFormDetail WHERE DetailID = ?"), {line}).toLongLong(),
             m("1").toStored().toLongLong());
    QCOMPARE(count(*m_head, QStringLiteral("SELECT COUNT(*) FROM FdSaleForm")), 2);

    // A copy that missed the marks follows after a re-send of its day.
    m_head->exec(QStringLiteral("UPDATE FdSaleForm SET UserJsFormNo = '', DayJsFormNo = ''"));
    m_head->exec(QStringLiteral("UPDATE FdSaleFormDetail SET THQuan = 0"));
    w.ChkSale->setChecked(true);
    script.clear();
    w.CmdReSend->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("数据重新上传成功！")});
    for (const QString &no : {sale, QStringLiteral("SF202612140002")})
        QCOMPARE(CopyCompare::sale(*m_head, no, true), CopyCompare::sale(conn(), no, false));
    QCOMPARE(count(*m_head, QStringLiteral("SELECT COUNT(*) FROM FdSaleForm")), 2);
    QCOMPARE(count(*m_head, QStringLiteral("SELECT COUNT(*) FROM FdSaleFormDetail")), 3);
}

void TestExchangeUpdateWindow::storesFileGoneAfterReplay_data()
{
    QTest::addColumn<bool>("fails");
    QTest::newRow("replayed") << false;
    QTest::newRow("replay failed") << true;
}

// The download's file of the stores holds their database passwords: it is
// gone after the replay, also after a failed one.
void TestExchangeUpdateWindow::storesFileGoneAfterReplay()
{
    QFETCH(bool, fails);
    m_head->exec(QStringLiteral("UPDATE FdInfo SET PWD = 'secret-of-1000' WHERE FdID = '1000'"));
    // A column the branch's table does not have makes the replay fail at the branch, after the
    // file has been fetched, which is the moment the clean-up has to cope with.
    if (fails)
        m_head->execScript(QStringLiteral("ALTER TABLE FdInfo ADD COLUMN OnlyHere VARCHAR(10);"));
    FrmUpdate w;
    w.chkFdInfo->setChecked(true);
    Msg::Script script;
    w.Command1->click();
    QCOMPARE(script.texts(), QStringList{fails ? QStringLiteral("数据更新失败！") : QStringLiteral("数据更新完毕！")});
    const QString accept = m_store->env.file(QStringLiteral("accept"));
    QVERIFY2(!QFileInfo::exists(accept + QStringLiteral("/FdInfo")), qPrintable(accept));
    // Hidden files are listed too, so a copy left under another name is also found.
    QVERIFY(QDir(accept).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // In the failed run the branch must not have taken over the row; in the good run the value
    // proves that the file was really replayed before it was removed.
    QCOMPARE(count(conn(), QStringLiteral("SELECT COUNT(*) FROM FdInfo WHERE PWD = 'secret-of-1000'")), fails ? 0 : 1);
}

// Makes the QApplication the widgets need and runs the private slots in the order of their
// declaration. The moc file is included after it because the Q_OBJECT class is declared in this
// source file and not in a header.
QTEST_MAIN(TestExchangeUpdateWindow)
#include "tst_exchange_update_window.moc"
