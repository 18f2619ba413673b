#include "StoreDetach.h"
#include "AppPaths.h"
#include "DbError.h"
#include "Password.h"
#include "PasswordThrottle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace {
const QString AdminGroup = QStringLiteral("0001");

// The files that make up one embedded database; the journals must travel with
// it or committed data would be left behind.
const QString FileSuffixes[] = {QString(), QStringLiteral("-wal"), QStringLiteral("-journal"),
                                QStringLiteral("-shm")};
}

StoreDetach::StoreDetach(const ConnValues &store) : m_store(store), m_conn(QStringLiteral("quillon")) {}

QString StoreDetach::storeFile() const
{
    return QDir(dataFolder()).filePath(m_store.database + QStringLiteral(".db"));
}

QString StoreDetach::detachedName() const
{
    return m_store.database + QStringLiteral(".detached-") + clock().toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

bool StoreDetach::connectAdmin(const QString &admin, const QString &password, QString *refusal)
{
    m_conn.close();
    LoginThrottle::Attempt attempt;
    attempt.logUser = operatorId;
    attempt.refusal = refusalText.arg(admin);
    attempt.waiting = waiting;
    if (!embedded()) {
        ConnValues v = m_store;
        v.database = QStringLiteral("postgres");
        v.user = admin;
        v.password = password;
        v.timeout = QStringLiteral("150");
        // The server checks the password; the tries are counted in the store,
        // reached with the configured login. A store that cannot be reached
        // has no count to keep, and the server's own checks stand alone.
        Connection state(QStringLiteral("quillon-throttle"));
        bool loggedIn = false;
        if (state.open(m_store)) {
            attempt.userId = QStringLiteral("pg:") + admin;
            try {
                loggedIn = LoginThrottle::instance().check(state, attempt, [&] { return m_conn.open(v); });
            } catch (const DbError &) {
                loggedIn = false;
            }
            state.close();
        } else {
            loggedIn = m_conn.open(v);
        }
        if (!loggedIn) {
            m_conn.close();
            return false;
        }
        // Any role that can log in reaches this far; only the store's owner or
        // a role that may create databases administers it.
        bool allowed = false;
        try {
            allowed = m_conn.scalar(QStringLiteral(
                                        "SELECT r.rolsuper OR r.rolcreatedb OR EXISTS (SELECT 1 FROM pg_database d "
                                        "WHERE d.datname = ? AND pg_has_role(r.oid, d.datdba, 'USAGE')) "
                                        "FROM pg_roles r WHERE r.rolname = current_user"),
                                    {m_store.database})
                          .toBool();
        } catch (const DbError &) {
        }
        if (!allowed) {
            m_conn.close();
            if (refusal)
                *refusal = QStringLiteral("用户 %1 不能管理数据库 %2：需要该数据库的所有者或可以创建数据库的用户。")
                               .arg(admin, m_store.database);
        }
        return allowed;
    }
    if (!isPlainDatabaseName(m_store.database))
        return false;
    // Opening would create the file; without it there is nothing to detach.
    if (!QFileInfo::exists(storeFile()))
        return true;
    if (!m_conn.open(m_store))
        return false;
    bool ok = false;
    try {
        attempt.userId = admin;
        ok = LoginThrottle::instance().check(m_conn, attempt, [&] {
            // The password is checked here against the stored hash, so the
            // user is selected by id alone; ids compare without regard to case.
            const RowSet rs = m_conn.query(QStringLiteral("SELECT Password FROM Users WHERE UPPER(UserID) = UPPER(?) "
                                                          "AND GroupID = ? AND Enable = 1"),
                                           {admin, AdminGroup});
            if (rs.isEmpty())
                return verifyNoUser(password, PasswordCost::stored(m_conn));
            for (int r = 0; r < rs.count(); ++r)
                if (verifyPassword(rs.value(r, 0).toString(), password))
                    return true;
            return false;
        });
    } catch (const DbError &) {
        // not a store database we can check: refused like a wrong password
        ok = false;
    }
    if (!ok)
        m_conn.close();
    return ok;
}

bool StoreDetach::exists(bool *present, QString *error)
{
    *present = false;
    if (embedded()) {
        if (!isPlainDatabaseName(m_store.database)) {
            *error = QStringLiteral("数据库名称无效：%1").arg(m_store.database);
            return false;
        }
        *present = QFileInfo::exists(storeFile());
        return true;
    }
    try {
        const RowSet rs = m_conn.query(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"), {m_store.database});
        *present = !rs.isEmpty();
        return true;
    } catch (const DbError &e) {
        *error = e.text();
        return false;
    }
}

bool StoreDetach::sessions(QStringList *lines, QString *error)
{
    lines->clear();
    m_sessionPids.clear();
    if (embedded())
        return true;
    try {
        const RowSet rs = m_conn.query(
            QStringLiteral("SELECT pid, usename, COALESCE(client_addr::text, ''), COALESCE(application_name, ''), "
                           "backend_start FROM pg_stat_activity WHERE datname = ? AND pid <> pg_backend_pid() "
                           "ORDER BY backend_start, pid"),
            {m_store.database});
        for (int r = 0; r < rs.count(); ++r) {
            m_sessionPids << rs.value(r, 0).toInt();
            const QString from = rs.value(r, 2).toString();
            *lines << QStringLiteral("用户 %1，来自 %2，程序 %3，连接于 %4（进程 %5）")
                          .arg(rs.value(r, 1).toString(), from.isEmpty() ? QStringLiteral("本机") : from,
                               rs.value(r, 3).toString(),
                               rs.value(r, 4).toDateTime().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                               rs.value(r, 0).toString());
        }
        return true;
    } catch (const DbError &e) {
        *error = e.text();
        return false;
    }
}

bool StoreDetach::detach(QString *error, bool endSessions)
{
    return embedded() ? detachEmbedded(error) : detachPostgres(error, endSessions);
}

bool StoreDetach::detachEmbedded(QString *error)
{
    const QString from = storeFile();
    const QString to = QDir(dataFolder()).filePath(detachedName() + QStringLiteral(".db"));
    // The audit file goes with its store: a new store must not take over the
    // old one's counters and queue.
    const QString auditFrom = QDir(dataFolder()).filePath(m_store.database + QStringLiteral("_audit.db"));
    const QString auditTo = QDir(dataFolder()).filePath(detachedName() + QStringLiteral("_audit.db"));
    if (!isPlainDatabaseName(m_store.database) || !QFileInfo::exists(from)) {
        *error = QStringLiteral("数据库文件不存在：%1").arg(m_store.database + QStringLiteral(".db"));
        return false;
    }
    for (const QString &target : {to, auditTo}) {
        for (const QString &s : FileSuffixes) {
            if (QFileInfo::exists(target + s)) {
                *error = QStringLiteral("文件已经存在：%1").arg(QFileInfo(target + s).fileName());
                return false;
            }
        }
    }
    // Leaving WAL mode folds the log into the file, so the file alone holds
    // the data, and it only succeeds when no other program has the database
    // open: a database in use is not moved from under it.
    if (!m_conn.isOpen() && !m_conn.open(m_store, error))
        return false;
    const QString inUse = QStringLiteral("数据库正在被其他程序使用，无法分离。");
    const auto fold = [](const QSqlDatabase &db) {
        QSqlQuery q(db);
        return q.exec(QStringLiteral("PRAGMA busy_timeout = 2000")) && q.exec(QStringLiteral("PRAGMA journal_mode = DELETE"))
               && q.next() && q.value(0).toString().compare(QLatin1String("delete"), Qt::CaseInsensitive) == 0;
    };
    if (!fold(m_conn.database())) {
        *error = inUse;
        return false;
    }
    // Held from the check until the files are moved: a program starting in
    // between can neither read nor write the store, so nothing it does lands
    // in the copy set aside.
    QSqlQuery lock(m_conn.database());
    if (!lock.exec(QStringLiteral("BEGIN EXCLUSIVE"))) {
        *error = inUse;
        return false;
    }
    const QString auditConn = QStringLiteral("quillon-audit");
    const bool withAudit = QFileInfo::exists(auditFrom);
    {
        QSqlDatabase audit = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), auditConn);
        audit.setDatabaseName(auditFrom);
        if (withAudit && !(audit.open() && fold(audit) && QSqlQuery(audit).exec(QStringLiteral("BEGIN EXCLUSIVE")))) {
            *error = inUse;
            audit.close();
        }
    }
    const auto unlock = [&] {
        {
            QSqlDatabase audit = QSqlDatabase::database(auditConn, false);
            if (audit.isOpen())
                QSqlQuery(audit).exec(QStringLiteral("ROLLBACK"));
            audit.close();
        }
        QSqlDatabase::removeDatabase(auditConn);
        lock.exec(QStringLiteral("ROLLBACK"));
        lock.finish();
        m_conn.close();
    };
    if (withAudit && !QSqlDatabase::database(auditConn, false).isOpen()) {
        unlock();
        return false;
    }
    if (whileLocked)
        whileLocked();

    QList<QPair<QString, QString>> moved;
    for (const auto &[src, dst] : {qMakePair(from, to), qMakePair(auditFrom, auditTo)}) {
        for (const QString &s : FileSuffixes) {
            if (!QFileInfo::exists(src + s))
                continue;
            QFile f(src + s);
            // rename() never replaces an existing file.
            if (!f.rename(dst + s)) {
                *error = QStringLiteral("无法移动文件 %1：%2").arg(QFileInfo(src + s).fileName(), f.errorString());
                // Put back what was moved, so the database stays whole where it was.
                for (const auto &m : moved)
                    QFile::rename(m.second, m.first);
                unlock();
                return false;
            }
            moved.append({src + s, dst + s});
        }
    }
    // The copy holds everything the store did (password hashes, members):
    // its owner's alone, whatever the mode of an older store file was.
    for (const auto &m : moved)
        QFile::setPermissions(m.second, QFile::ReadOwner | QFile::WriteOwner);
    unlock();
    return true;
}

bool StoreDetach::detachPostgres(QString *error, bool endSessions)
{
    const QString target = detachedName();
    if (endSessions) {
        try {
            // Only the sessions the user was shown and agreed to end; each is
            // waited for, since a database in use cannot be renamed.
            for (int pid : std::as_const(m_sessionPids))
                m_conn.scalar(QStringLiteral("SELECT pg_terminate_backend(?, 5000)"), {pid});
        } catch (const DbError &e) {
            *error = e.text();
            return false;
        }
    }
    // Names cannot be bound; both are quoted as identifiers. Run as one plain
    // statement (utility statements cannot be prepared).
    QSqlQuery q(m_conn.database());
    if (!q.exec(QStringLiteral("ALTER DATABASE ") + Dialect::quoteIdent(m_store.database)
                + QStringLiteral(" RENAME TO ") + Dialect::quoteIdent(target))) {
        *error = q.lastError().text().trimmed();
        return false;
    }
    return true;
}
