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

bool StoreDetach::connectAdmin(const QString &admin, const QString &password)
{
    m_conn.close();
    if (!embedded()) {
        ConnValues v = m_store;
        v.database = QStringLiteral("postgres");
        v.user = admin;
        v.password = password;
        v.timeout = QStringLiteral("150");
        return m_conn.open(v);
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

bool StoreDetach::detach(QString *error)
{
    return embedded() ? detachEmbedded(error) : detachPostgres(error);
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
    {
        QSqlQuery q(m_conn.database());
        if (!q.exec(QStringLiteral("PRAGMA busy_timeout = 2000"))
            || !q.exec(QStringLiteral("PRAGMA journal_mode = DELETE")) || !q.next()
            || q.value(0).toString().compare(QLatin1String("delete"), Qt::CaseInsensitive) != 0) {
            *error = QStringLiteral("数据库正在被其他程序使用，无法分离。");
            return false;
        }
    }
    m_conn.close();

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
            return false;
        }
        moved << s;
    }
    return true;
}

bool StoreDetach::detachPostgres(QString *error)
{
    const QString target = detachedName();
    try {
        // A database in use cannot be renamed: end the other sessions on it.
        m_conn.query(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                    "WHERE datname = ? AND pid <> pg_backend_pid()"),
                     {m_store.database});
    } catch (const DbError &e) {
        *error = e.text();
        return false;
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
