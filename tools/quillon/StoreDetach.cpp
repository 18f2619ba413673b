#include "StoreDetach.h"
#include "AppPaths.h"
#include "DbError.h"
#include "Password.h"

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
    if (!embedded()) {
        ConnValues v = m_store;
        v.database = QStringLiteral("postgres");
        v.user = admin;
        v.password = password;
        v.timeout = QStringLiteral("150");
        if (!m_conn.open(v))
            return false;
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
    try {
        // The password is checked here against the stored hash, so the user
        // is selected by id alone; ids compare without regard to case.
        const RowSet rs = m_conn.query(QStringLiteral("SELECT Password FROM Users WHERE UPPER(UserID) = UPPER(?) "
                                                      "AND GroupID = ? AND Enable = 1"),
                                       {admin, AdminGroup});
        for (int r = 0; r < rs.count(); ++r)
            if (verifyPassword(rs.value(r, 0).toString(), password))
                return true;
    } catch (const DbError &) {
        // not a store database we can check: refused like a wrong password
    }
    m_conn.close();
    return false;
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
    if (!isPlainDatabaseName(m_store.database) || !QFileInfo::exists(from)) {
        *error = QStringLiteral("数据库文件不存在：%1").arg(m_store.database + QStringLiteral(".db"));
        return false;
    }
    for (const QString &s : FileSuffixes) {
        if (QFileInfo::exists(to + s)) {
            *error = QStringLiteral("文件已经存在：%1").arg(QFileInfo(to + s).fileName());
            return false;
        }
    }
    // Leaving WAL mode folds the log into the file, so the file alone holds
    // the data, and it only succeeds when no other program has the database
    // open: a database in use is not moved from under it.
    if (!m_conn.isOpen() && !m_conn.open(m_store, error))
        return false;
    const QString inUse = QStringLiteral("数据库正在被其他程序使用，无法分离。");
    {
        QSqlQuery q(m_conn.database());
        if (!q.exec(QStringLiteral("PRAGMA busy_timeout = 2000"))
            || !q.exec(QStringLiteral("PRAGMA journal_mode = DELETE")) || !q.next()
            || q.value(0).toString().compare(QLatin1String("delete"), Qt::CaseInsensitive) != 0) {
            *error = inUse;
            return false;
        }
    }
    // Held from the check until the files are moved: a program starting in
    // between can neither read nor write the store, so nothing it does lands
    // in the copy set aside.
    QSqlQuery lock(m_conn.database());
    if (!lock.exec(QStringLiteral("BEGIN EXCLUSIVE"))) {
        *error = inUse;
        return false;
    }
    const auto unlock = [&] {
        lock.exec(QStringLiteral("ROLLBACK"));
        lock.finish();
        m_conn.close();
    };
    if (whileLocked)
        whileLocked();

    QStringList moved;
    for (const QString &s : FileSuffixes) {
        if (!QFileInfo::exists(from + s))
            continue;
        QFile f(from + s);
        // rename() never replaces an existing file.
        if (!f.rename(to + s)) {
            *error = QStringLiteral("无法移动文件 %1：%2").arg(QFileInfo(from + s).fileName(), f.errorString());
            // Put back what was moved, so the database stays whole where it was.
            for (const QString &m : moved)
                QFile::rename(to + m, from + m);
            unlock();
            return false;
        }
        moved << s;
    }
    // The copy holds everything the store did (password hashes, members):
    // its owner's alone, whatever the mode of an older store file was.
    for (const QString &m : moved)
        QFile::setPermissions(to + m, QFile::ReadOwner | QFile::WriteOwner);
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
