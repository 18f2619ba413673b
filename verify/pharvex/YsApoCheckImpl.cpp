/*
 * Links the counter to the attendance window. An InitCheck variant stores the mode and the
 * connection values without connecting; ApothecaryCheck then tries the database through connect()
 * and, if that succeeds, builds the window from the same values. The window is kept in m_dlg and
 * reused until this object is destroyed. Failures from connect() and from the window's messenger
 * meet in show().
 */
#include "YsApoCheckImpl.h"
#include "AppPaths.h"
#include "AttendDlg.h"
#include "LogFile.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QSettings>
#include <QThread>

namespace {
// A missing key reads as an empty string, which is no number, so the fallback applies. " 15 "
// gives 15 and "15s" the fallback. The range is left to the caller.
int iniNumber(const QSettings &ini, const QString &key, int fallback)
{
    bool ok = false;
    const int v = ini.value(key).toString().trimmed().toInt(&ok);
    return ok ? v : fallback;
}
}

CYsApoCheck::CYsApoCheck() : m_hostFolder(programFolder())
{
    const QSettings ini(QDir(m_hostFolder).filePath(QStringLiteral("Pharvex.ini")), QSettings::IniFormat);
    m_time = iniNumber(ini, QStringLiteral("FingerCheck/Time"), 10);
    m_initPort = iniNumber(ini, QStringLiteral("FingerCheck/Port"), 10);
    // A server that stops answering costs the counter this long, no more.
    m_limit = iniNumber(ini, QStringLiteral("FingerCheck/DbTimeout"), 5);
    // Zero and negative numbers pass iniNumber, so they are replaced here, before both handlers
    // and later the window take the limit.
    if (m_limit <= 0)
        m_limit = 5;
    m_db.setTimeLimit(m_limit);
    m_mysql.setTimeLimit(m_limit);
    GetLogFile();
}

CYsApoCheck::~CYsApoCheck()
{
    // The window ends its worker and its connection first.
    m_dlg.reset();
    m_db.Close();
    m_mysql.close();
}

void CYsApoCheck::InitCheckWithSql(const QString &connection, const QString &user, const QString &password,
                                   const QString &address, int port)
{
    m_mode = Mode::SqlServer;
    m_ds = connection;
    m_user = user;
    m_pwd = password;
    m_address = address;
    m_port = port;
}

void CYsApoCheck::InitCheck2(const QString &dataSource, const QString &user, const QString &password,
                             const QString &address, int port)
{
    m_mode = Mode::Oracle;
    m_ds = dataSource;
    m_user = user;
    m_pwd = password;
    m_address = address;
    m_port = port;
}

void CYsApoCheck::InitCheckWithMySql(const QString &server, const QString &database, const QString &user,
                                     const QString &password, const QString &address, int port)
{
    m_mode = Mode::MySql;
    m_server = server;
    // m_ds holds the database name in this mode, but the connection or data source in the others;
    // connect() and ApothecaryCheck read it accordingly.
    m_ds = database;
    m_user = user;
    m_pwd = password;
    m_address = address;
    m_port = port;
}

void CYsApoCheck::InitCheck(const QString &, const QString &, const QString &, const QString &, const QString &, int)
{
}

void CYsApoCheck::UnInitCheck()
{
}

void CYsApoCheck::show(const QString &text, bool warning)
{
    LogPrintf(1, text);
    if (m_messenger) {
        m_messenger(text, warning);
        return;
    }
    // Widgets may be used only on the application's own thread and need a QApplication. Without
    // these the log line is the only trace of the message.
    if (qobject_cast<QApplication *>(QCoreApplication::instance())
        && QThread::currentThread() == QCoreApplication::instance()->thread()) {
        auto *box = new QMessageBox(warning ? QMessageBox::Warning : QMessageBox::Information, QStringLiteral("错误"), text);
        // The box is shown without waiting and nobody keeps its pointer, so it has to delete
        // itself when closed.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
        box->show();
    }
}

QString CYsApoCheck::noAnswer() const
{
    return QStringLiteral("数据库服务器在%1秒内没有应答!").arg(m_limit);
}

// Opens or reuses the connection for the current mode and tells the user itself when that fails,
// so the caller needs only the result. Without a mode it succeeds, and the window opens with no
// source of pharmacists.
bool CYsApoCheck::connect()
{
    switch (m_mode) {
    case Mode::None:
        return true;
    case Mode::Oracle:
        // No Oracle client on this platform: the connection always fails.
        // The log names the data source and the user, never the password.
        LogPrintf(1, QStringLiteral("CDBHandler::Open(%1,%2) failed! (没有 Oracle 客户端)").arg(m_ds, m_user));
        show(QStringLiteral("oracle数据库连接失败!"), true);
        return false;
    case Mode::SqlServer:
        m_db.setKind(3);
        // Clears the mark of an earlier attempt, which would otherwise make a plain failure now
        // read as a timeout.
        m_db.clearTimedOut();
        if (m_db.isOpenFor(m_ds, m_user, m_pwd) || m_db.Open(m_ds, m_user, m_pwd))
            return true;
        show(m_db.timedOut() ? noAnswer() : QStringLiteral("sqlserver数据库连接失败!"), true);
        return false;
    case Mode::MySql:
        m_mysql.clearTimedOut();
        if (m_mysql.DriverConnect(m_server, m_user, m_pwd, m_ds))
            return true;
        show(m_mysql.timedOut() ? noAnswer() : QStringLiteral("mysql数据库连接失败!"), true);
        return false;
    }
    return false;
}

int CYsApoCheck::ApothecaryCheck()
{
    // An existing window starts a new capture without going through connect(). It keeps the setup
    // it was built with, so values stored by a later InitCheck variant do not reach it.
    if (m_dlg) {
        m_dlg->OnStartAttend();
        m_dlg->showOnTop();
        return 1;
    }
    if (!connect())
        return 0;
    CAttendDlg::Setup setup;
    setup.hostFolder = m_hostFolder;
    setup.address = m_address;
    setup.port = m_port;
    setup.waitSeconds = m_time;
    setup.source.timeLimit = m_limit;
    switch (m_mode) {
    case Mode::SqlServer:
        setup.source.kind = PharmacistSource::Kind::Store;
        setup.source.connection = m_ds;
        setup.source.user = m_user;
        setup.source.password = m_pwd;
        break;
    case Mode::MySql:
        setup.source.kind = PharmacistSource::Kind::MySql;
        setup.source.server = m_server;
        setup.source.database = m_ds;
        setup.source.user = m_user;
        setup.source.password = m_pwd;
        break;
    // Without a mode the source keeps its default kind, None. Oracle does not get this far, since
    // connect() has already returned false.
    case Mode::None:
    case Mode::Oracle:
        break;
    }
    // The function holds a bare pointer to this object, so the window must not outlive it; the
    // destructor therefore resets m_dlg first.
    setup.messenger = [this](const QString &text, bool warning) { show(text, warning); };
    m_dlg = std::make_unique<CAttendDlg>(std::move(setup));
    m_dlg->showOnTop();
    return 1;
}
