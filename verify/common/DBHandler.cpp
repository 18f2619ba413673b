#include "DBHandler.h"
#include "AppPaths.h"
#include "AuditCodec.h"
#include "AuditTables.h"
#include "LogFile.h"

#include <QAtomicInt>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <sys/stat.h>

namespace {
QAtomicInt g_serial;

bool plainName(const QString &name)
{
    static const QRegularExpression bad(QStringLiteral("[/\\\\:*?\"<>|\\x00-\\x1f]"));
    return !name.trimmed().isEmpty() && !name.startsWith(QLatin1Char('.')) && !name.contains(bad);
}

QString errorText(const QSqlError &e)
{
    QString t = e.databaseText();
    if (!e.driverText().isEmpty() && e.driverText() != t)
        t = t.isEmpty() ? e.driverText() : t + QStringLiteral(" ") + e.driverText();
    return t;
}

bool execPlain(QSqlDatabase &db, const QString &sql, QString &error)
{
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        error = errorText(q.lastError());
        return false;
    }
    return true;
}

void ownerOnly(const QString &path)
{
    if (QFileInfo::exists(path))
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

bool setUpSqlite(QSqlDatabase &db, QString &error)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !q.next()
        || q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
        error = QStringLiteral("数据库不能使用 WAL 日志方式");
        return false;
    }
    return execPlain(db, QStringLiteral("PRAGMA synchronous=FULL"), error);
}

// Reads one template of the store's binary columns: NULL stays zero, a value
// that does not fit skips the row (unless it begins with a zero byte, when
// its first 256 bytes are kept).
bool readTemplate(const QVariant &v, QByteArray &out)
{
    out = QByteArray(256, '\0');
    if (v.isNull())
        return true;
    const QByteArray b = v.toByteArray();
    if (b.size() > 256 && b.at(0) != '\0')
        return false;
    memcpy(out.data(), b.constData(), size_t(std::min<qsizetype>(b.size(), 256)));
    return true;
}
}

CDBHandler::CDBHandler() : m_base(QStringLiteral("ordwell-db-%1").arg(g_serial.fetchAndAddRelaxed(1))) {}

CDBHandler::~CDBHandler()
{
    Close();
}

void CDBHandler::parseConnText(const QString &text, QString &server, QString &database, QString &port)
{
    server.clear();
    database.clear();
    port.clear();
    for (const QString &part : text.split(QLatin1Char(';'))) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = part.left(eq).trimmed();
        const QString value = part.mid(eq + 1).trimmed();
        if (key.compare(QLatin1String("Server"), Qt::CaseInsensitive) == 0
            || key.compare(QLatin1String("Data Source"), Qt::CaseInsensitive) == 0) {
            const qsizetype comma = value.lastIndexOf(QLatin1Char(','));
            server = comma < 0 ? value : value.left(comma).trimmed();
            if (comma >= 0)
                port = value.mid(comma + 1).trimmed();
        } else if (key.compare(QLatin1String("Database"), Qt::CaseInsensitive) == 0
                   || key.compare(QLatin1String("Initial Catalog"), Qt::CaseInsensitive) == 0) {
            database = value;
        }
    }
}

QString CDBHandler::auditFileFor(const QString &database)
{
    return QDir(dataFolder()).filePath(database + QStringLiteral("_audit.db"));
}

QString CDBHandler::connName(Target t) const
{
    if (t == Target::Audit && m_dialect == Dialect::EmbeddedFile)
        return m_base + QStringLiteral("-audit");
    return m_base;
}

bool CDBHandler::openConnections(const QString &storeName, const QString &auditName, QString &error) const
{
    if (m_dialect == Dialect::EmbeddedFile) {
        const QString storeFile = QDir(dataFolder()).filePath(m_database + QStringLiteral(".db"));
        if (!QFileInfo::exists(storeFile)) {
            error = QStringLiteral("数据库文件不存在：%1").arg(storeFile);
            return false;
        }
        QSqlDatabase store = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), storeName);
        store.setDatabaseName(storeFile);
        store.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (!store.open()) {
            error = errorText(store.lastError());
            return false;
        }
        if (auditName.isEmpty())
            return true;
        // The audit file is made here with the store's privacy: its owner's alone.
        const QString auditFile = auditFileFor(m_database);
        QSqlDatabase audit = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), auditName);
        audit.setDatabaseName(auditFile);
        audit.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        static QMutex maskLock;
        bool opened = false;
        {
            const QMutexLocker locker(&maskLock);
            const mode_t old = ::umask(077);
            opened = audit.open();
            ::umask(old);
        }
        for (const char *suffix : {"", "-wal", "-shm"})
            ownerOnly(auditFile + QLatin1String(suffix));
        if (!opened) {
            error = errorText(audit.lastError());
            return false;
        }
        if (!setUpSqlite(audit, error))
            return false;
        for (const QString &s : auditTableStatements(Dialect::EmbeddedFile))
            if (!execPlain(audit, s, error))
                return false;
        return true;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), storeName);
    db.setHostName(m_server);
    bool ok = false;
    const int port = m_port.toInt(&ok);
    db.setPort(ok && port > 0 ? port : 5432);
    db.setDatabaseName(m_database);
    db.setUserName(m_user);
    db.setPassword(m_password);
    db.setConnectOptions(QStringLiteral("connect_timeout=5;application_name=Ordwell"));
    if (!db.open()) {
        error = errorText(db.lastError());
        return false;
    }
    return execPlain(db, QStringLiteral("SET client_min_messages TO WARNING"), error);
}

int CDBHandler::Open(const QString &connText, const QString &user, const QString &password)
{
    Close();
    m_connText = connText;
    parseConnText(connText, m_server, m_database, m_port);
    m_user = user;
    m_password = password;
    m_owner = QThread::currentThread();
    m_dialect = m_server == QLatin1String(".") ? Dialect::EmbeddedFile : Dialect::Postgres;
    QString error;
    bool ok = false;
    if (m_server.isEmpty() || !plainName(m_database) || (m_dialect == Dialect::Postgres && m_database.isEmpty()))
        error = QStringLiteral("服务器或数据库名称无效");
    else
        ok = openTimed(error);
    if (!ok) {
        // Names the server, the database and the user; never the password.
        m_lastError = error;
        LogPrintf(1, QStringLiteral("CDBHandler::Open(%1,%2,%3) failed! (%4)").arg(m_server, m_database, m_user, error));
        Close();
        return 0;
    }
    m_open = true;
    if (m_dialect == Dialect::EmbeddedFile)
        m_fileIds = embeddedFileIds();
    return 1;
}

bool CDBHandler::openTimed(QString &error)
{
    QElapsedTimer timer;
    timer.start();
    const bool ok = openConnections(connName(Target::Store),
                                    m_dialect == Dialect::EmbeddedFile ? connName(Target::Audit) : QString(), error);
    ++m_stats.opens;
    m_stats.openNs += timer.nsecsElapsed();
    return ok;
}

void CDBHandler::closeConnections()
{
    m_prepared.clear();
    m_inWrite = false;
    for (const QString &name : {connName(Target::Store), m_base + QStringLiteral("-audit")}) {
        if (QSqlDatabase::contains(name)) {
            {
                QSqlDatabase db = QSqlDatabase::database(name, false);
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        }
    }
}

bool CDBHandler::reopenIfLost()
{
    if (m_dialect != Dialect::Postgres || m_inWrite)
        return false;
    {
        QSqlQuery ping(QSqlDatabase::database(connName(Target::Store), false));
        if (ping.exec(QStringLiteral("SELECT 1")) && ping.next())
            return false;
    }
    closeConnections();
    QString error;
    if (!openTimed(error)) {
        m_open = false;
        LogPrintf(1, QStringLiteral("CDBHandler::Open(%1,%2,%3) failed! (%4)").arg(m_server, m_database, m_user, error));
        return false;
    }
    LogPrintf(1, QStringLiteral("CDBHandler: 连接已断开，已重新连接 (%1,%2,%3)").arg(m_server, m_database, m_user));
    return true;
}

QByteArray CDBHandler::embeddedFileIds() const
{
    QByteArray ids;
    for (const QString &path : {QDir(dataFolder()).filePath(m_database + QStringLiteral(".db")), auditFileFor(m_database)}) {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return QByteArray();
        ids += QByteArray::number(quint64(st.st_dev)) + ':' + QByteArray::number(quint64(st.st_ino)) + ';';
    }
    return ids;
}

int CDBHandler::Close()
{
    closeConnections();
    m_open = false;
    m_password.clear();
    return 1;
}

bool CDBHandler::isOpen() const
{
    return m_open;
}

bool CDBHandler::isOpenFor(const QString &connText, const QString &user, const QString &password)
{
    if (!m_open || connText != m_connText || user != m_user || password != m_password
        || QThread::currentThread() != m_owner)
        return false;
    if (m_dialect == Dialect::EmbeddedFile) {
        // A file removed or moved aside since: open again rather than count
        // into a file nobody will read.
        const QByteArray ids = embeddedFileIds();
        return !ids.isEmpty() && ids == m_fileIds;
    }
    // No round trip to ask whether the server is still there: a read that
    // fails on a lost connection opens it again and runs once more (run).
    return QSqlDatabase::database(connName(Target::Store), false).isOpen();
}

bool CDBHandler::run(Target t, const QString &sql, const QVariantList &args, Rows *rows, QString &error)
{
    if (runOnce(t, sql, args, rows, error))
        return true;
    // A kept server connection may have been lost since the last call (the
    // server restarted): a read runs again on a new connection. A write is
    // never sent twice: the server may have committed it before the reply
    // was lost, so it stays a failure and only the connection is renewed.
    if (!rows) {
        reopenIfLost();
        return false;
    }
    return reopenIfLost() && runOnce(t, sql, args, rows, error);
}

bool CDBHandler::runOnce(Target t, const QString &sql, const QVariantList &args, Rows *rows, QString &error)
{
    m_retryable = false;
    if (!m_open) {
        error = QStringLiteral("连接未打开");
        return false;
    }
    const QString key = connName(t) + QLatin1Char('\n') + sql;
    auto it = m_prepared.find(key);
    if (it == m_prepared.end()) {
        QSqlQuery fresh(QSqlDatabase::database(connName(t), false));
        fresh.setForwardOnly(true);
        ++m_stats.prepares;
        if (!fresh.prepare(sql)) {
            error = errorText(fresh.lastError());
            return false;
        }
        it = m_prepared.insert(key, fresh);
    }
    QSqlQuery &q = it.value();
    for (int i = 0; i < args.size(); ++i)
        q.bindValue(i, args[i]);
    if (!q.exec()) {
        const QString code = q.lastError().nativeErrorCode();
        m_retryable = code == QLatin1String("40001") || code == QLatin1String("40P01");
        error = errorText(q.lastError());
        q.finish();
        return false;
    }
    if (rows) {
        rows->rows.clear();
        const int cols = q.record().count();
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < cols; ++i)
                row << q.value(i);
            rows->rows << row;
        }
        if (q.lastError().isValid()) {
            error = errorText(q.lastError());
            q.finish();
            return false;
        }
    }
    q.finish();
    return true;
}

bool CDBHandler::beginWrite(Target t, QString &error)
{
    if (!m_open) {
        error = QStringLiteral("连接未打开");
        return false;
    }
    QSqlDatabase db = QSqlDatabase::database(connName(t), false);
    if (m_dialect == Dialect::EmbeddedFile) {
        // Takes the audit file's write lock at once, so two workstations
        // never both read a counter before either writes it.
        if (!execPlain(db, QStringLiteral("BEGIN IMMEDIATE"), error))
            return false;
    } else if (!db.transaction()) {
        error = errorText(db.lastError());
        return false;
    }
    m_inWrite = true;
    return true;
}

bool CDBHandler::commitWrite(Target t, QString &error)
{
    QSqlDatabase db = QSqlDatabase::database(connName(t), false);
    if (m_dialect == Dialect::EmbeddedFile) {
        if (!execPlain(db, QStringLiteral("COMMIT"), error))
            return false;
    } else if (!db.commit()) {
        error = errorText(db.lastError());
        return false;
    }
    m_inWrite = false;
    return true;
}

void CDBHandler::rollbackWrite(Target t)
{
    m_inWrite = false;
    if (!m_open)
        return;
    QSqlDatabase db = QSqlDatabase::database(connName(t), false);
    QString ignored;
    if (m_dialect == Dialect::EmbeddedFile)
        execPlain(db, QStringLiteral("ROLLBACK"), ignored);
    else
        db.rollback();
}

void CDBHandler::logFailure(const QString &operation, const QString &error)
{
    LogPrintf(1, QStringLiteral("CDBHandler::%1 failed! (%2)").arg(operation, error));
}

int CDBHandler::GetApothecary(const ApothecaryCallback &callback)
{
    if (!m_open) {
        fail(QStringLiteral("GetApothecary"), QStringLiteral("连接未打开"));
        return 0;
    }
    const bool own = QThread::currentThread() != m_owner;
    const QString name = own ? m_base + QStringLiteral("-worker-%1").arg(g_serial.fetchAndAddRelaxed(1))
                             : connName(Target::Store);
    QString error;
    int result = 1;
    {
        if (own && !openConnections(name, QString(), error)) {
            result = 0;
        } else {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            QSqlQuery q(db);
            q.setForwardOnly(true);
            if (!q.exec(QStringLiteral("SELECT Id, DisphId, DpName, CIdCard, CSex, Postion, CEntCode, "
                                       "BData1, BData2, BData3, BData4 FROM apothecaryinfo ORDER BY Id"))) {
                error = errorText(q.lastError());
                result = 0;
            }
            while (result && q.next()) {
                ApothecaryRecord r;
                r.Id = q.value(0).toInt();
                r.DisphId = q.value(1).toString();
                r.DpName = q.value(2).toString();
                r.CIdCard = q.value(3).toString();
                r.CSex = q.value(4).toString();
                r.Postion = q.value(5).toString();
                r.CEntCode = q.value(6).toString();
                bool usable = true;
                for (int i = 0; i < 4 && usable; ++i)
                    usable = readTemplate(q.value(7 + i), r.BData[i]);
                if (!usable)
                    continue;
                for (auto &b : r.BData)
                    AuditCodec::ScrambleTemplate(reinterpret_cast<unsigned char *>(b.data()));
                callback(r);
            }
        }
    }
    if (own && QSqlDatabase::contains(name)) {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    if (!result) {
        m_lastError = error;
        logFailure(QStringLiteral("GetApothecary"), error);
    }
    return result;
}
