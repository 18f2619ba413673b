/*
 * Takes the program from launch to its open main window: instance lock, server values, version,
 * store id, splash, database with migrations, system parameters, login, main window. The order
 * matters because the steps pass data on through globals: the splash prints gVersion, the
 * navigator setting comes from gSysPara, and the login's outcome is read from gCurUser. A failure
 * after the splash is up closes it before the message is shown. Other parts of the program join in
 * through startupHooks(), which must be filled before Main reaches the step concerned.
 */
#include "Startup.h"
#include "AppPaths.h"
#include "Connections.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "FocusReturn.h"
#include "Globals.h"
#include "IniFile.h"
#include "Login.h"
#include "MessageService.h"
#include "Migrations.h"
#include "RegSettings.h"
#include "SysParams.h"
#include "WindowRegistry.h"
#include "frmMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEventLoop>
#include <QLabel>
#include <QLockFile>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QSplashScreen>
#include <QVBoxLayout>
#include <unistd.h>

namespace {
// Held for the whole run: a second copy of the program finds it taken.
QLockFile *g_instanceLock = nullptr;

// Tries the program folder first and the temporary folder second. The lock object is kept for the
// whole process, since deleting a QLockFile releases its lock.
bool takeInstanceLock()
{
    QDir().mkpath(programFolder());
    g_instanceLock = new QLockFile(programFile(QStringLiteral("Corvalis.lock")));
    // Zero turns off staleness by age. With Qt's default of 30 seconds, a second copy could take
    // the lock of a long-running one for abandoned.
    g_instanceLock->setStaleLockTime(0);
    if (g_instanceLock->tryLock(0))
        return true;
    // Only LockFailedError means that another copy holds the lock; other errors, such as missing
    // write permission, lead on to the second place.
    if (g_instanceLock->error() == QLockFile::LockFailedError)
        return false;
    // A program folder we may not write to: the user's temporary folder keeps the lock.
    delete g_instanceLock;
    // The user id in the name keeps users who share one temporary folder from locking each other
    // out.
    g_instanceLock = new QLockFile(QDir::temp().filePath(QStringLiteral("corvalis-%1.lock").arg(getuid())));
    g_instanceLock->setStaleLockTime(0);
    // If no lock file can be made here either, the program starts without one; false is returned
    // only when another copy holds the lock.
    return g_instanceLock->tryLock(0) || g_instanceLock->error() != QLockFile::LockFailedError;
}

void runLinkwright()
{
    QProcess p;
    p.setProgram(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Linkwright")));
    QEventLoop loop;
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    // A tool that fails to start never sends finished, so the error signal has to end the loop as
    // well.
    QObject::connect(&p, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    p.start();
    // Window messages keep flowing while the tool runs; a tool that cannot be
    // started leaves the values as they were, and opening the connection fails.
    if (p.waitForStarted(5000))
        loop.exec();
}

QString versionText()
{
    // One decimal is printed even for whole numbers: 6.1f gives "6.1" and 7 would give "7.0".
    return QString::number(gVersion.VersionNumber, 'f', 1);
}

QString modeWord()
{
    switch (gVersion.UserMode) {
    case 0: return QStringLiteral("单用户");
    case 1: return QStringLiteral("网络");
    default: return QString();
    }
}

QString editionWord()
{
    switch (gVersion.Edition) {
    case 0: return QStringLiteral("零售版");
    case 1: return QStringLiteral("批发版");
    case 2: return QStringLiteral("完整版");
    default: return QString();
    }
}

class frmSplash : public QWidget {
public:
    frmSplash() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint)
    {
        setObjectName(QStringLiteral("frmSplash"));
        auto *lay = new QVBoxLayout(this);
        auto *title = new QLabel(QStringLiteral("Arventa药房管理系统"), this);
        QFont f = title->font();
        f.setPointSize(20);
        f.setBold(true);
        title->setFont(f);
        lay->addWidget(title, 0, Qt::AlignCenter);
        // The label is built from gVersion, so InitVersion must have run before a splash is
        // created.
        auto *ver = new QLabel(GetVersionLabel(), this);
        ver->setObjectName(QStringLiteral("LblVer"));
        lay->addWidget(ver, 0, Qt::AlignCenter);
        lay->addWidget(new QLabel(QStringLiteral("Tervane软件  Linux 版"), this), 0, Qt::AlignCenter);
        setFixedSize(420, 200);
    }

protected:
    void mousePressEvent(QMouseEvent *) override { close(); }
    void keyPressEvent(QKeyEvent *) override { close(); }
};
}

// Besides answering, this stores the server name in gLocalServer. One empty value among server,
// database and user is enough for true.
bool NeedServerSetting()
{
    const ConnValues v = readLocalValues();
    gLocalServer = v.server;
    return v.server.isEmpty() || v.database.isEmpty() || v.user.isEmpty();
}

void SetVersion(int edition, int userMode, float version)
{
    gVersion.Edition = edition;
    gVersion.UserMode = userMode;
    gVersion.VersionNumber = version;
}

void InitVersion()
{
    // Edition 2 and user mode 1 make the version label read "网络完整版  版本号：6.1".
    SetVersion(2, 1, 6.1f);
}

QString GetAppCaption()
{
    return QStringLiteral("Arventa药房管理系统[Ver ") + versionText() + QStringLiteral(" ]---") + modeWord()
           + editionWord();
}

QString GetVersionLabel()
{
    return modeWord() + editionWord() + QStringLiteral("  版本号：") + versionText();
}

QString dailyTipWindow()
{
    return gVersion.Edition != 0 ? QStringLiteral("frmDailyTip") : QStringLiteral("frmSaleDailyTip");
}

StartupHooks &startupHooks()
{
    // Created on the first call, so hooks can be filled at any time before Main without regard to
    // the order in which globals are initialised.
    static StartupHooks h;
    return h;
}

bool ReadShopId()
{
    const QString ini = programFile(QStringLiteral("Velmora.Ini"));
    RWIniFile &rw = RWIniFile::shared();
    // The default "1000" is itself a number, so a missing key does not lead to the question below;
    // a stored text such as "A12" does.
    const QString stored = rw.ReadINI(QStringLiteral("Station"), QStringLiteral("ShopId"), QStringLiteral("1000"), ini).trimmed();
    bool numeric = false;
    stored.toDouble(&numeric);
    if (numeric) {
        // The text is kept rather than the converted number, so an id such as "0012" keeps its
        // leading zeros.
        gShopId = stored;
        return true;
    }
    const QString answer = Msg::input(QStringLiteral("请你输入本店编号"), QStringLiteral("本店编号输入窗口")).trimmed();
    // A cancelled box also gives an empty text, so cancelling and leaving the field blank both end
    // the start, with nothing written to the file.
    if (answer.isEmpty()) {
        Msg::box(QStringLiteral("请你正确输入本店编号号"), Msg::OK, Msg::Information, QStringLiteral("提示窗口"));
        return false;
    }
    gShopId = answer;
    rw.WriteINI(QStringLiteral("Station"), QStringLiteral("ShopId"), answer, ini);
    return true;
}

int Main()
{
    if (!takeInstanceLock())
        return 0;
    returnFocusAfterDialogs();
    if (NeedServerSetting())
        runLinkwright();
    gRightJhPrice = gRightEditPrice = gRightLowPrice = false;
    InitVersion();
    if (!ReadShopId())
        return 0;

    auto *splash = new frmSplash;
    splash->setAttribute(Qt::WA_DeleteOnClose);
    splash->show();
    // No event loop runs yet; this one pass lets the splash paint before the database work blocks
    // the thread.
    QCoreApplication::processEvents();
    // A click or key closes the splash, and WA_DeleteOnClose then deletes it. The guarded pointer
    // turns null, and closeSplash does nothing instead of touching a deleted window.
    QPointer<QWidget> splashGuard(splash);
    auto closeSplash = [&] { if (splashGuard) splashGuard->close(); };

    if (!OpenLocalConn()) {
        closeSplash();
        Msg::box(QStringLiteral("连接服务器时失败！请重新运行服务器连接。"), Msg::OK, Msg::Critical, QStringLiteral("提示"));
        return 1;
    }
    // A new store database is laid out complete; an older one is brought up to date.
    try {
        Connection &conn = DataEnv::instance().Conn();
        Migrations::apply(conn, startupHooks().storeReady);
    } catch (const Migrations::Refused &e) {
        closeSplash();
        WriteErrLog(QStringLiteral("modMain"), QStringLiteral("Main"), e.text(), &e.dbErrors());
        Msg::box(e.text(), Msg::OK, Msg::Critical, QStringLiteral("提示"));
        return 1;
    } catch (const DbError &e) {
        closeSplash();
        WriteErrLog(QStringLiteral("modMain"), QStringLiteral("Main"), e.text(), &e.dbErrors());
        Msg::error(e.numberAndText());
        return 1;
    }
    if (!LoadSysPara()) {
        closeSplash();
        return 1;
    }
    if (startupHooks().loadGridCols)
        startupHooks().loadGridCols();
    closeSplash();

    // Set before the login window opens, so that the very first login already applies its rights
    // to the menu.
    frmLogin::setLoggedInHook([] { frmMain::instance()->SetMenu(); });
    {
        // The inner block destroys the login window before the main window is shown. The result of
        // exec() is not used: gCurUser.UserID, tested below, tells whether somebody logged in.
        frmLogin login;
        login.exec();
    }
    LoadStationInfo();
    if (gCurUser.UserID.trimmed().isEmpty())
        return 0;

    frmMain *main = frmMain::instance();
    main->setWindowTitle(GetAppCaption());
    main->showMaximized();
    // Maximising is the window manager's work: without one the window is
    // given the screen's free area itself.
    if (!windowManagerRuns() && main->screen())
        main->setGeometry(main->screen()->availableGeometry());
    // The navigator, then the box that may hide it again as the settings say.
    main->showNavigator(true);
    main->ChkShowN->setChecked(gSysPara.ShowNavigation != 0);
    if (startupHooks().afterMainShown)
        startupHooks().afterMainShown();
    // With no stored value the tip is on. A stored text that is not a number converts to 0 and
    // leaves it off.
    gShowTip = static_cast<short>(RegSettings::read(QStringLiteral("SysInfo"), QStringLiteral("ShowTip"), QStringLiteral("1")).toInt());
    // The reminder window opens once administration registers it.
    if (gShowTip == 1)
        WindowRegistry::open(dailyTipWindow());
    return -1;
}
