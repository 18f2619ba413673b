/*
 * Opens, reopens and closes the main, remote and member connections and asks the server a few
 * things. The main connection belongs to DataEnv; the other two are created on first use.
 * GetFdType reads from the main connection, and OpenHyConn needs its answer to choose between the
 * local and the remote settings, so the main connection has to be open before the member one is
 * opened. The open routines report success as a bool.
 */
#include "Connections.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "Globals.h"
#include "MessageService.h"

#include <QDate>
#include <QDateTime>

Connection &gRemoteConn()
{
    static Connection *c = new Connection(QStringLiteral("gRemoteConn"));   // lives for the run
    return *c;
}

Connection &gHyConn()
{
    static Connection *c = new Connection(QStringLiteral("gHyConn"));   // lives for the run
    return *c;
}

bool OpenLocalConn()
{
    const ConnValues v = readLocalValues();
    gLocalServer = v.server;
    // Closed first, so that the values just read take effect even when a connection was already
    // open.
    Connection &c = DataEnv::instance().Conn();
    c.close();
    if (!c.open(v))
        return false;
    // Set only after a successful open, while gLocalServer already names the server that was
    // tried.
    gSysPara.ServerName = gLocalServer;
    return true;
}

bool OpenRemoteConn()
{
    const ConnValues v = readRemoteValues();
    // Whatever store it reaches (a branch opened by OpenFdConn included) is kept.
    if (gRemoteConn().isOpen())
        return true;
    return gRemoteConn().open(v);
}

bool OpenHyConn()
{
    ConnValues v;
    try {
        // Types 1 and 2 use the local settings. Every other type, including the -1 for a store
        // without a row, uses the remote ones.
        const short type = GetFdType(gShopId);
        if (type == 1 || type == 2) {
            v = readLocalValues();
            // The member connection always waits as long as the remote one.
            v.timeout = readRemoteValues().timeout;
        } else {
            v = readRemoteValues();
        }
    } catch (const DbError &) {
        return false;
    }
    if (gHyConn().isOpen())
        return true;
    return gHyConn().open(v);
}

bool OpenFdConn(const QString &server, const QString &database, const QString &user,
                const QString &password, const QString &port, short timeout)
{
    // Unlike OpenRemoteConn, this drops an open connection, because the caller names a particular
    // store.
    gRemoteConn().close();
    const ConnValues v{server, database, user, password, port, QString::number(timeout)};
    return gRemoteConn().open(v);
}

void ResetDataEnvRs()
{
    Connection &c = DataEnv::instance().Conn();
    if (!c.isOpen())
        c.reopen();
}

Connection &MainConn()
{
    ResetDataEnvRs();
    return DataEnv::instance().Conn();
}

bool CloseDataEnv()
{
    DataEnv::instance().Conn().close();
    return true;
}

QString GetServerTime(int flag)
{
    try {
        Connection &c = DataEnv::instance().Conn();
        if (!c.isOpen() && !OpenLocalConn())
            throw DbError(QStringLiteral("连接服务器时失败！"));
        const QVariant v = c.scalar(Dialect::nowQuery(c.engine()));
        // An engine may hand its time back as text that toDateTime cannot read, hence the second
        // attempt with an explicit format. With a flag of 1, five past two in the afternoon gives
        // "14-05-00".
        QDateTime t = v.toDateTime();
        if (!t.isValid())
            t = QDateTime::fromString(v.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!t.isValid())
            throw DbError(QStringLiteral("服务器时间无效。"));
        return flag != 0 ? t.toString(QStringLiteral("HH-mm-ss")) : t.toString(QStringLiteral("yyyy-MM-dd"));
    } catch (const std::exception &e) {
        WriteErrLog(QStringLiteral("modFunction"), QStringLiteral("GetServerTime"), QString::fromStdString(e.what()));
        return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    }
}

short GetFdType(const QString &shopId)
{
    const RowSet rs = DataEnv::instance().Conn().query(
        QStringLiteral("SELECT FdType FROM FdInfo WHERE FdID = ?"), {shopId});
    if (!rs.isEmpty())
        return static_cast<short>(rs.value(0, 0).toInt());
    Msg::box(QStringLiteral("此分店编号设置错误，请检查，分店类型先设置为总店！"), Msg::OK, Msg::Information,
             QStringLiteral("提示"));
    // A store without its row must not be granted the head office's powers:
    // the answer is no store type at all, which no head-office test accepts.
    return -1;
}
