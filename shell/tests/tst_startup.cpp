// Start-up and the main frame: store id, caption, connection values, the
// whole start-up through the login window, re-login and the exit question.
#include "DataEnv.h"
#include "Globals.h"
#include "IniFile.h"
#include "Login.h"
#include "MessageService.h"
#include "RegSettings.h"
#include "ShellServer.h"
#include "Startup.h"
#include "FrameTestSupport.h"
#include "TestSupport.h"
#include "frmMain.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void shopId_data();
    void shopId();
    void captionOfEachEdition_data();
    void captionOfEachEdition();
    void needServerSetting_data();
    void needServerSetting();
    void secondCopyEndsSilently();
    void wholeStartupToMainWindow();
    void newerStoreDatabaseRefusesToStart();
    void exitQuestion();
    void reloginStopsAtAStubbornWindow();
};

void TestStartup::shopId_data()
{
    QTest::addColumn<QString>("stored");     // "<none>" when the file has no key
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("goesOn");
    QTest::addColumn<QString>("shopId");
    QTest::addColumn<bool>("asked");
    QTest::newRow("missing key means head office") << "<none>" << "" << true << "1000" << false;
    QTest::newRow("leading zeros kept") << "0001" << "" << true << "0001" << false;
    QTest::newRow("letters ask; answer with letters kept") << "abc" << "B12" << true << "B12" << true;
    QTest::newRow("blank answer ends the program") << "abc" << "   " << false << "" << true;
}

void TestStartup::shopId()
{
    QFETCH(QString, stored);
    QFETCH(QString, answer);
    QFETCH(bool, goesOn);
    QFETCH(QString, shopId);
    QFETCH(bool, asked);
    TestEnv env;
    if (stored != QLatin1String("<none>"))
        env.writeFile(QStringLiteral("Velmora.Ini"), "[Station]\r\nShopId=" + stored.toUtf8() + "\r\n");
    gShopId.clear();
    Msg::Script script;
    script.answerText(answer);
    QCOMPARE(ReadShopId(), goesOn);
    QCOMPARE(gShopId, shopId);
    QCOMPARE(!script.shown().isEmpty(), asked);
    if (asked) {
        QCOMPARE(script.shown()[0].text, QStringLiteral("请你输入本店编号"));
        QCOMPARE(script.shown()[0].title, QStringLiteral("本店编号输入窗口"));
    }
    if (asked && !goesOn)
        QCOMPARE(script.shown().last().text, QStringLiteral("请你正确输入本店编号号"));
    if (asked && goesOn)
        QCOMPARE(RWIniFile().ReadINI(QStringLiteral("Station"), QStringLiteral("ShopId"), QString(),
                                     env.file(QStringLiteral("Velmora.Ini"))), shopId);
}

void TestStartup::captionOfEachEdition_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("caption");
    QTest::newRow("this build") << 2 << 1 << "Arventa药房管理系统[Ver 6.1 ]---网络完整版";
    QTest::newRow("retail, single user") << 0 << 0 << "Arventa药房管理系统[Ver 6.1 ]---单用户零售版";
    QTest::newRow("unknown words stay empty") << 7 << 5 << "Arventa药房管理系统[Ver 6.1 ]---";
}

void TestStartup::captionOfEachEdition()
{
    QFETCH(int, edition);
    QFETCH(int, mode);
    QFETCH(QString, caption);
    SetVersion(edition, mode, 6.1f);
    QCOMPARE(GetAppCaption(), caption);
    InitVersion();
    QCOMPARE(gVersion.Edition, 2);
}

void TestStartup::needServerSetting_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("needed");
    QTest::newRow("complete, no password or port") << "." << "Corvalis" << "sa" << false;
    QTest::newRow("no server") << "" << "Corvalis" << "sa" << true;
    QTest::newRow("no database") << "." << "" << "sa" << true;
    QTest::newRow("no user") << "." << "Corvalis" << "" << true;
}

void TestStartup::needServerSetting()
{
    QFETCH(QString, server);
    QFETCH(QString, database);
    QFETCH(QString, user);
    QFETCH(bool, needed);
    TestEnv env;
    storeLocalValues({server, database, user, QString(), QString(), QString()});
    QCOMPARE(NeedServerSetting(), needed);
    QCOMPARE(gLocalServer, server);
}

void TestStartup::secondCopyEndsSilently()
{
    TestEnv env;
    QLockFile other(env.file(QStringLiteral("Corvalis.lock")));
    QVERIFY(other.tryLock(0));
    Msg::Script script;
    QCOMPARE(Main(), 0);
    QVERIFY(script.shown().isEmpty());
    QVERIFY(!frmMain::exists());
}

void TestStartup::wholeStartupToMainWindow()
{
    TestEnv env;
    TestDb db;
    storeLocalValues(db.values());
    ShellServer::registerAll();
    Msg::Script script;
    int storeReadyCalls = 0;
    bool laidOutInOneTransaction = false;
    startupHooks().storeReady = [&](Connection &c) {
        ++storeReadyCalls;
        laidOutInOneTransaction = c.inTransaction() && c.scalar(QStringLiteral("SELECT COUNT(*) FROM Users")).toInt() == 1;
    };
    loginWhenShown(QStringLiteral("0001"), ShellServer::initialAdminPassword());
    QCOMPARE(Main(), -1);
    startupHooks().storeReady = nullptr;
    QCOMPARE(storeReadyCalls, 1);
    QVERIFY(laidOutInOneTransaction);
    QVERIFY(script.shown().isEmpty());
    QVERIFY(frmMain::exists());
    frmMain *m = frmMain::instance();
    QVERIFY(m->isVisible());
    QCOMPARE(m->windowTitle(), QStringLiteral("Arventa药房管理系统[Ver 6.1 ]---网络完整版"));
    QCOMPARE(m->panel(QStringLiteral("Operater"))->text(), QStringLiteral("操作员:  0001-系统管理员"));
    QCOMPARE(m->panel(QStringLiteral("No"))->text(), QStringLiteral("本店编号：1000"));
    QCOMPARE(gCurUser.GroupID, QStringLiteral("0001"));
    QCOMPARE(gSysPara.ServerName, db.values().server);
    // The database was laid out and the eight parameters added.
    QCOMPARE(DataEnv::instance().Conn().scalar(QStringLiteral("SELECT COUNT(*) FROM SysPara")).toInt(), 10);
    script.answer(Msg::AnsYes);
    QVERIFY(m->close());
    QTRY_VERIFY(!frmMain::exists());
    DataEnv::instance().Conn().close();
}

// A store database that a newer program brought up to date stops the start
// before anything else is read from it.
void TestStartup::newerStoreDatabaseRefusesToStart()
{
    TestEnv env;
    TestDb db;
    storeLocalValues(db.values());
    {
        Connection c(QStringLiteral("newer"));
        db.migrate(c);
        c.exec(QStringLiteral("UPDATE SchemaVersion SET Version = Version + 1 WHERE Subsystem = 'shell'"));
        c.close();
    }
    Msg::Script script;
    int storeReadyCalls = 0;
    startupHooks().storeReady = [&](Connection &) { ++storeReadyCalls; };
    QCOMPARE(Main(), 1);
    startupHooks().storeReady = nullptr;
    QCOMPARE(script.texts(), QStringList{QStringLiteral("数据库版本高于程序版本，请升级程序！")});
    QCOMPARE(script.shown()[0].icon, int(Msg::Critical));
    QCOMPARE(storeReadyCalls, 0);
    QVERIFY(!frmMain::exists());
    DataEnv::instance().Conn().close();
}

void TestStartup::exitQuestion()
{
    TestEnv env;
    frmMain *m = frmMain::instance();
    m->show();
    auto *child = m->mdiArea()->addSubWindow(new QWidget);
    child->show();
    Msg::Script script;
    script.answer(Msg::AnsNo);
    QVERIFY(!m->close());
    QCOMPARE(script.texts(), QStringList{QStringLiteral("是否退出系统！！")});
    QCOMPARE(script.shown()[0].buttons, int(Msg::YesNo));
    QVERIFY(m->isVisible());
    QVERIFY(m->mdiArea()->subWindowList().isEmpty());   // child windows closed first stay closed
    script.answer(Msg::AnsYes);
    QVERIFY(m->close());
    QTRY_VERIFY(!frmMain::exists());
}

void TestStartup::reloginStopsAtAStubbornWindow()
{
    TestEnv env;
    frmMain *m = frmMain::instance();
    m->show();
    auto *sub = m->mdiArea()->addSubWindow(new Stubborn);
    sub->setAttribute(Qt::WA_DeleteOnClose, false);
    sub->widget()->show();
    sub->show();
    m->mnuRelogin_Click();
    QVERIFY(m->findChildren<frmLogin *>().isEmpty());
    QCOMPARE(m->mdiArea()->subWindowList().size(), 1);
    delete sub;
    m->mnuRelogin_Click();
    frmLogin *login = m->findChild<frmLogin *>();
    QVERIFY(login && login->isVisible());
    QCOMPARE(login->windowModality(), Qt::ApplicationModal);
    delete login;
    Msg::Script script;
    script.answer(Msg::AnsYes);
    m->close();
    QTRY_VERIFY(!frmMain::exists());
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
