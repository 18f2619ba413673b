#include "frmMain.h"
#include "AppPaths.h"
#include "Globals.h"
#include "Login.h"
#include "MessageService.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

namespace {
QPointer<frmMain> g_main;
}

frmMain *frmMain::instance()
{
    if (!g_main)
        g_main = new frmMain;
    return g_main;
}

bool frmMain::exists()
{
    return !g_main.isNull();
}

frmMain::frmMain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(QApplication::windowIcon());
    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("mdiArea"));
    setCentralWidget(m_mdi);

    // Background picture named by the screen size, with the 1024x768 one as fallback.
    const QSize screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size() : QSize(1024, 768);
    QString bmp = programFile(QStringLiteral("bmp/%1x%2.jpg").arg(screen.width()).arg(screen.height()));
    if (!QFile::exists(bmp))
        bmp = programFile(QStringLiteral("bmp/1024x768.jpg"));
    const QPixmap pm(bmp);
    if (!pm.isNull())
        m_mdi->setBackground(pm);

    QMenu *sys = menuBar()->addMenu(QStringLiteral("系统(&S)"));
    sys->setObjectName(QStringLiteral("mnuSystem"));
    mnuRelogin = sys->addAction(QStringLiteral("重新登录(&R)"), this, &frmMain::mnuRelogin_Click);
    mnuRelogin->setObjectName(QStringLiteral("mnuRelogin"));
    mnuLock = sys->addAction(QStringLiteral("屏幕锁定(&L)"), this, &frmMain::mnuLock_Click);
    mnuLock->setObjectName(QStringLiteral("mnuLock"));
    mnuLock->setShortcut(QKeySequence(QStringLiteral("Ctrl+C")));
    sys->addSeparator();
    mnuExit = sys->addAction(QStringLiteral("退出系统(&X)"), this, &frmMain::mnuExit_Click);
    mnuExit->setObjectName(QStringLiteral("mnuExit"));

    QToolBar *tb = addToolBar(QStringLiteral("tbrMain"));
    tb->setObjectName(QStringLiteral("tbrMain"));
    tb->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    QAction *lock = tb->addAction(QStringLiteral("屏幕锁定"), this, &frmMain::mnuLock_Click);
    lock->setObjectName(QStringLiteral("Lock"));
    QAction *exit = tb->addAction(QStringLiteral("退出系统"), this, &frmMain::mnuExit_Click);
    exit->setObjectName(QStringLiteral("Exit"));

    buildStatusBar();
    resize(1024, 700);
}

void frmMain::buildStatusBar()
{
    const QStringList keys = {QStringLiteral("Content"), QStringLiteral("No"), QStringLiteral("ServerName"),
                              QStringLiteral("Operater"), QStringLiteral("Data"), QStringLiteral("Time")};
    for (const QString &k : keys) {
        auto *l = new QLabel(this);
        l->setObjectName(k);
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        statusBar()->addWidget(l, k == QLatin1String("Content") ? 1 : 0);
    }
    panel(QStringLiteral("Content"))->setText(QStringLiteral("Arventa药房管理系统"));
    m_clock = new QTimer(this);
    connect(m_clock, &QTimer::timeout, this, &frmMain::updateClock);
    m_clock->start(1000);
    updateClock();
}

void frmMain::updateClock()
{
    const QDateTime now = QDateTime::currentDateTime();
    panel(QStringLiteral("Data"))->setText(now.toString(QStringLiteral("yyyy-MM-dd")));
    panel(QStringLiteral("Time"))->setText(now.toString(QStringLiteral("HH:mm:ss")));
}

QLabel *frmMain::panel(const QString &key) const
{
    return statusBar()->findChild<QLabel *>(key);
}

void frmMain::SetMenu()
{
    panel(QStringLiteral("Operater"))->setText(QStringLiteral("操作员:  ") + gCurUser.UserID.trimmed()
                                               + QLatin1Char('-') + gCurUser.UserName);
    panel(QStringLiteral("No"))->setText(QStringLiteral("本店编号：") + gShopId);
    panel(QStringLiteral("ServerName"))->setText(QStringLiteral("服务器名称：") + gLocalServer);
    const QString rights = gCurUser.RightIndex.trimmed();
    auto right = [&](int k) { return k >= 1 && k <= rights.size() && rights.at(k - 1) == QLatin1Char('1'); };
    gRightJhPrice = right(50);
    gRightEditPrice = right(57);
    gRightLowPrice = right(58);
}

void frmMain::mnuRelogin_Click()
{
    for (QMdiSubWindow *w : m_mdi->subWindowList())
        w->close();
    if (!m_mdi->subWindowList().isEmpty())
        return;   // a window refused to close (its own save question)
    // The login blocks every other window until somebody logs in; meanwhile the
    // previous user and rights stay in force.
    auto *login = new frmLogin(this);
    login->setRelogin(true);
    login->setAttribute(Qt::WA_DeleteOnClose);
    login->setWindowModality(Qt::ApplicationModal);
    panel(QStringLiteral("No"))->setText(QStringLiteral("本地编号：") + gShopId);
    panel(QStringLiteral("ServerName"))->setText(QStringLiteral("服务器名称：") + gLocalServer);
    SetMenu();
    login->show();
}

void frmMain::mnuLock_Click()
{
    auto *lock = new frmLock(this);
    lock->setAttribute(Qt::WA_DeleteOnClose);
    lock->show();
    lock->raise();
    lock->activateWindow();
}

void frmMain::mnuExit_Click()
{
    close();
}

void frmMain::closeEvent(QCloseEvent *e)
{
    m_mdi->closeAllSubWindows();
    if (!m_mdi->subWindowList().isEmpty()) {
        e->ignore();
        return;
    }
    if (Msg::box(QStringLiteral("是否退出系统！！"), Msg::YesNo, Msg::Information, QStringLiteral("提示")) != Msg::AnsYes) {
        e->ignore();
        return;
    }
    e->accept();
    QTimer::singleShot(0, [] { UnloadAllForms(); });
}

void UnloadAllForms()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w != g_main)
            w->close();
    }
}
