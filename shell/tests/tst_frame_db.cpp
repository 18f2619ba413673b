// The main window against a store database: the member-day test before the
// retail window, and start-up up to the navigator and the reminder window.
#include "DataEnv.h"
#include "Globals.h"
#include "Login.h"
#include "MessageService.h"
#include "RegSettings.h"
#include "ShellServer.h"
#include "Startup.h"
#include "FrameTestSupport.h"
#include "TestSupport.h"
#include "WindowRegistry.h"
#include "frmBack.h"
#include "frmMain.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {
// The factory captures the name by value because it runs later, when something opens the window. A
// test then reads WindowRegistry::find(name) to learn whether that window was opened.
void registerDummy(const QString &name)
{
    WindowRegistry::add(name, [name] { return new Dummy(name); });
}

// The scripted Yes answers a question raised during close(), so the script must outlive that call.
// QTRY_VERIFY then keeps the event loop running until the frame is gone. If it times out, it
// returns from this helper only, and the calling test carries on.
void closeFrame()
{
    Msg::Script yes;
    yes.answer(Msg::AnsYes);
    frmMain::instance()->close();
    QTRY_VERIFY(!frmMain::exists());
}
}

class TestFrameDb : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void memberDayRules_data();
    void memberDayRules();
    void startupShowsNavigatorAndReminder_data();
    void startupShowsNavigatorAndReminder();
};

// Runs before each data row. The registry and gSysPara are global, so without this reset a dummy
// window or an HYR value from one row would leak into the next.
void TestFrameDb::init()
{
    WindowRegistry::clear();
    InitVersion();
    gSysPara = SysParaInfo();
}

// A failed QCOMPARE or QVERIFY returns from the test at once and skips its own teardown, so a
// frame left over from such a row is deleted here.
void TestFrameDb::cleanup()
{
    if (frmMain::exists())
        delete frmMain::instance();
    WindowRegistry::clear();
    gCurUser = LoginUser();
}

void TestFrameDb::memberDayRules_data()
{
    QTest::addColumn<int>("mode");           // system parameter HYR
    QTest::addColumn<QList<int>>("flags");   // the rules' modes; empty: no rules
    QTest::addColumn<bool>("opens");
    // A single rule whose flag differs from the mode is enough to refuse: mode 0 with flags 0 and
    // 1 must not open the window, while 0 and 0 must.
    QTest::newRow("monthly mode, a weekday rule") << 0 << QList<int>{0, 1} << false;
    QTest::newRow("monthly mode, monthly rules") << 0 << QList<int>{0, 0} << true;
    QTest::newRow("weekday mode, a monthly rule") << 1 << QList<int>{1, 0} << false;
    QTest::newRow("weekday mode, weekday rules") << 1 << QList<int>{1} << true;
    QTest::newRow("another mode tests nothing") << 2 << QList<int>{0, 1} << true;
    QTest::newRow("no rules kept yet") << 0 << QList<int>{} << true;
}

void TestFrameDb::memberDayRules()
{
    QFETCH(int, mode);
    QFETCH(QList<int>, flags);
    QFETCH(bool, opens);
    TestStore store;
    Connection &c = store.conn();
    int day = 1;
    // Each rule gets its own HyDate: flags {0, 1} give day 1 with flag 0 and day 2 with flag 1. An
    // empty list leaves the loop without an insert.
    for (int flag : flags)
        c.exec(QStringLiteral("INSERT INTO HyRZk (HyDate, begintime, endtime, sbjf, HyZk, flag) VALUES (?, ?, ?, ?, ?, ?)"),
               {day++, QStringLiteral("00:00:00"), QStringLiteral("23:59:59"), 2, 90, flag});
    gSysPara.HYR = short(mode);
    registerDummy(QStringLiteral("frmSaleForm"));
    gCurUser.UserID = QStringLiteral("0001");
    gCurUser.RightIndex = QString(75, QLatin1Char('1'));
    gShopId = QStringLiteral("1000");
    frmMain *m = frmMain::instance();
    m->SetMenu();
    m->show();

    // Created after show(), so it records only messages raised from the trigger onwards.
    Msg::Script script;
    m->toolButton(QStringLiteral("Sale"))->trigger();
    QCOMPARE(WindowRegistry::find(QStringLiteral("frmSaleForm")) != nullptr, opens);
    if (opens) {
        QVERIFY(script.shown().isEmpty());
    } else {
        QCOMPARE(script.texts(),
                 QStringList{QStringLiteral("错误！会员日不能同时按照每月或星期执行会员日折扣，请重新设置会员日折扣信息！")});
        QCOMPARE(script.shown()[0].title, QStringLiteral("提示"));
        // The menu item asks the same.
        m->runItem(QStringLiteral("mnuSaleSale"));
        // The script accumulates: one message from the tool button plus one from the menu item
        // makes two.
        QCOMPARE(script.shown().size(), 2);
        QVERIFY(!WindowRegistry::find(QStringLiteral("frmSaleForm")));
    }
    // Deleted directly instead of through closeFrame(), so no closing question has to be answered.
    delete m;
}

void TestFrameDb::startupShowsNavigatorAndReminder_data()
{
    QTest::addColumn<QString>("showNavigation");   // "<none>" when the settings file has no key
    QTest::addColumn<QString>("showTip");          // "<none>" when the value is missing
    QTest::addColumn<bool>("navigatorShown");
    QTest::addColumn<bool>("reminderShown");
    // The two switches are varied separately, to show that turning one window off leaves the other
    // on.
    QTest::newRow("defaults") << "<none>" << "<none>" << true << true;
    QTest::newRow("navigator switched off") << "0" << "1" << false << true;
    QTest::newRow("reminder switched off") << "1" << "0" << true << false;
}

void TestFrameDb::startupShowsNavigatorAndReminder()
{
    QFETCH(QString, showNavigation);
    QFETCH(QString, showTip);
    QFETCH(bool, navigatorShown);
    QFETCH(bool, reminderShown);
    TestEnv env;
    TestDb db;
    storeLocalValues(db.values());
    if (showNavigation != QLatin1String("<none>"))
        env.writeFile(QStringLiteral("Velmora.Ini"), "[Station]\r\nShopId=1000\r\nShowNavigation=" + showNavigation.toUtf8() + "\r\n");
    if (showTip != QLatin1String("<none>"))
        RegSettings::write(QStringLiteral("SysInfo"), QStringLiteral("ShowTip"), showTip);
    ShellServer::registerAll();
    registerDummy(QStringLiteral("frmDailyTip"));
    registerDummy(QStringLiteral("frmSaleDailyTip"));
    Msg::Script script;
    // Must be arranged before Main(), because the login takes place inside that call.
    loginWhenShown(QStringLiteral("0001"), ShellServer::initialAdminPassword());
    // Main() returns with the frame still open, and the checks below depend on that.
    QCOMPARE(Main(), -1);
    QVERIFY(script.shown().isEmpty());
    frmMain *m = frmMain::instance();
    QVERIFY(m->isVisible());
    QVERIFY(m->navigator());
    // The navigator object exists even when switched off; only its visibility changes, and the
    // check box must agree with it.
    QCOMPARE(m->navigator()->isVisible(), navigatorShown);
    QCOMPARE(m->ChkShowN->isChecked(), navigatorShown);
    QCOMPARE(m->navigator()->currentArea(), 4);
    // The full edition's reminder window, never the retail one.
    QCOMPARE(WindowRegistry::find(QStringLiteral("frmDailyTip")) != nullptr, reminderShown);
    QVERIFY(!WindowRegistry::find(QStringLiteral("frmSaleDailyTip")));
    // The administrator sees the whole tree; the wholesale client list stays shown.
    QVERIFY(m->isItemVisible(QStringLiteral("mnuBaseInfoClient")));
    // The expected state is taken from the registry, so the check holds whether or not a
    // frmUserAdmin window is registered.
    QVERIFY(m->isItemEnabled(QStringLiteral("mnuToolUsers")) == WindowRegistry::has(QStringLiteral("frmUserAdmin")));
    QVERIFY(m->isItemEnabled(QStringLiteral("mnuReportOrder")));
    closeFrame();
    // Closed once the frame is gone and before db and env are destroyed at the end of the
    // function.
    DataEnv::instance().Conn().close();
}

QTEST_MAIN(TestFrameDb)
#include "tst_frame_db.moc"
