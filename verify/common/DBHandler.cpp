#include "DBHandler.h"
#include "DbWorker.h"
#include "AppPaths.h"
#include "AuditCodec.h"
#include "AuditTables.h"
#include "LogFile.h"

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
#include <QSqlDriver>
#include <mutex>
#include <libpq-fe.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace {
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


struct CDBHandler::Session {
    // Made on the worker's thread when the connections open.
    QString storeName, auditName;
    // Statements prepared once per connection.
    QHash<QString, QSqlQuery> prepared;
    // The server connection's socket: the one thing touched from another
    // thread, to cut a statement the server never answers. Held under the
    // lock while it is cut, so it is never closed in between.
    std::mutex socketLock;
    int socket = -1;

    void setSocket(int fd)
    {
        std::lock_guard lock(socketLock);
        socket = fd;
    }
    // From any thread: the statement in hand ends at once.
    void cut()
    {
        std::lock_guard lock(socketLock);
        if (socket >= 0)
            ::shutdown(socket, SHUT_RDWR);
        socket = -1;
    }

    // On the worker's thread.
    QSqlDatabase db(bool audit) const { return QSqlDatabase::database(audit ? auditName : storeName, false); }
    void close()
    {
        prepared.clear();
        setSocket(-1);
        for (const QString &name : {storeName, auditName}) {
            if (name.isEmpty() || !QSqlDatabase::contains(name))
                continue;
            {
                QSqlDatabase d = QSqlDatabase::database(name, false);
                d.close();
            }
            QSqlDatabase::removeDatabase(name);
        }
        storeName.clear();
        auditName.clear();
    }
};

// What opening needs, copied for the worker's thread.
struct CDBHandler::OpenParams {
    Dialect dialect = Dialect::EmbeddedFile;
    QString server, database, port, user, password, storeFile, auditFile, library;
    quint64 object = 0;
    int limitSeconds = 5;
};

CDBHandler::CDBHandler(const QString &library) : m_library(library), m_object(nextConnectionObject()) {}

CDBHandler::~CDBHandler()
{
    Close();
}

void CDBHandler::setTimeLimit(int seconds)
{
    m_limitSeconds = std::max(1, seconds);
}

int CDBHandler::limitMs() const
{
    // The embedded store's own waits are bounded by its busy time-outs.
    return m_dialect == Dialect::Postgres ? m_limitSeconds * 1000 : -1;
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

bool CDBHandler::openConnections(Session &s, const OpenParams &p, QString &error)
{
    s.storeName = processUniqueConnectionName(p.library, p.object, QStringLiteral("store"));
    if (p.dialect == Dialect::EmbeddedFile) {
        if (!QFileInfo::exists(p.storeFile)) {
            error = QStringLiteral("数据库文件不存在：%1").arg(p.storeFile);
            return false;
        }
        QSqlDatabase store = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), s.storeName);
        store.setDatabaseName(p.storeFile);
        store.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (!store.open()) {
            error = errorText(store.lastError());
            return false;
        }
        // The audit file is made here with the store's privacy: its owner's alone.
        s.auditName = processUniqueConnectionName(p.library, p.object, QStringLiteral("audit"));
        QSqlDatabase audit = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), s.auditName);
        audit.setDatabaseName(p.auditFile);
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
            ownerOnly(p.auditFile + QLatin1String(suffix));
        if (!opened) {
            error = errorText(audit.lastError());
            return false;
        }
        if (!setUpSqlite(audit, error))
            return false;
        for (const QString &st : auditTableStatements(Dialect::EmbeddedFile))
            if (!execPlain(audit, st, error))
                return false;
        return true;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), s.storeName);
    db.setHostName(p.server);
    bool ok = false;
    const int port = p.port.toInt(&ok);
    db.setPort(ok && port > 0 ? port : 5432);
    db.setDatabaseName(p.database);
    db.setUserName(p.user);
    db.setPassword(p.password);
    // libpq's own limit of the connect comes after the caller's, which so
    // always tells a server that does not answer from one that refuses; it
    // only ends a connect given up already. The server lists the connection
    // under the library that made it.
    db.setConnectOptions(QStringLiteral("connect_timeout=%1;application_name=%2")
                             .arg(p.limitSeconds + 2)
                             .arg(p.library.isEmpty() ? QStringLiteral("Ordwell") : p.library));
    if (!db.open()) {
        error = errorText(db.lastError());
        return false;
    }
    const QVariant handle = db.driver()->handle();
    if (handle.isValid() && qstrcmp(handle.typeName(), "PGconn*") == 0)
        if (PGconn *conn = *static_cast<PGconn *const *>(handle.constData()))
            s.setSocket(PQsocket(conn));
    return execPlain(db, QStringLiteral("SET client_min_messages TO WARNING"), error);
}

bool CDBHandler::onWorker(const std::function<void(Session &)> &job, QString &error)
{
    if (!m_worker || !m_session) {
        error = QStringLiteral("连接未打开");
        return false;
    }
    // The job holds the session, not this handler: after a time-out it may
    // still run when the handler has moved on.
    const std::shared_ptr<Session> session = m_session;
    if (m_worker->run([session, job] { job(*session); }, limitMs()) == DbWorker::Wait::Done)
        return true;
    giveUp();
    error = QStringLiteral("服务器在 %1 秒内没有应答").arg(m_limitSeconds);
    return false;
}

void CDBHandler::giveUp()
{
    m_timedOut = true;
    // The statement in hand ends at once on a cut socket; the connection
    // is not used again.
    if (m_session)
        m_session->cut();
    DbWorker::abandon(std::move(m_worker));
    m_session.reset();
    m_inWrite = false;
    m_open = false;
}

int CDBHandler::Open(const QString &connText, const QString &user, const QString &password)
{
    Close();
    m_connText = connText;
    parseConnText(connText, m_server, m_database, m_port);
    m_user = user;
    m_password = password;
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
    OpenParams p;
    p.dialect = m_dialect;
    p.server = m_server;
    p.database = m_database;
    p.port = m_port;
    p.user = m_user;
    p.password = m_password;
    p.storeFile = QDir(dataFolder()).filePath(m_database + QStringLiteral(".db"));
    p.auditFile = auditFileFor(m_database);
    p.library = m_library;
    p.object = m_object;
    p.limitSeconds = m_limitSeconds;
    m_worker = std::make_unique<DbWorker>();
    m_session = std::make_shared<Session>();
    // Whatever happens to the handler, the thread closes what it opened.
    const std::shared_ptr<Session> session = m_session;
    m_worker->setOnEnd([session] { session->close(); });
    auto out = std::make_shared<std::pair<bool, QString>>(false, QString());
    bool ok = onWorker(
        [p, out](Session &s) {
            out->first = openConnections(s, p, out->second);
            if (!out->first)
                s.close();
        },
        error);
    if (ok) {
        ok = out->first;
        error = out->second;
    }
    ++m_stats.opens;
    m_stats.openNs += timer.nsecsElapsed();
    return ok;
}

void CDBHandler::closeConnections()
{
    // The worker closes the connections on its own thread as it ends.
    m_worker.reset();
    m_session.reset();
    m_inWrite = false;
}

QStringList CDBHandler::connectionNames() const
{
    QStringList names;
    if (m_session)
        for (const QString &n : {m_session->storeName, m_session->auditName})
            if (!n.isEmpty())
                names << n;
    return names;
}

bool CDBHandler::reopenIfLost()
{
    if (m_dialect != Dialect::Postgres || m_inWrite || !m_open)
        return false;
    auto alive = std::make_shared<bool>(false);
    QString error;
    if (!onWorker(
            [alive](Session &s) {
                QSqlQuery ping(s.db(false));
                *alive = ping.exec(QStringLiteral("SELECT 1")) && ping.next();
            },
            error))
        return false;   // no answer at all: given up, not opened again now
    if (*alive)
        return false;
    closeConnections();
    if (!openTimed(error)) {
        m_open = false;
        closeConnections();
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
    if (!m_open || !m_worker || connText != m_connText || user != m_user || password != m_password)
        return false;
    if (m_dialect == Dialect::EmbeddedFile) {
        // A file removed or moved aside since: open again rather than count
        // into a file nobody will read.
        const QByteArray ids = embeddedFileIds();
        return !ids.isEmpty() && ids == m_fileIds;
    }
    // No round trip to ask whether the server is still there: a read that
    // fails on a lost connection opens it again and runs once more (run).
    return true;
}

bool CDBHandler::run(Target t, const QString &sql, const QVariantList &args, Rows *rows, QString &error)
{
    if (runOnce(t, sql, args, rows, error))
        return true;
    // A server that did not answer in time is not asked again now.
    if (!m_open)
        return false;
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

namespace {
struct RunOut {
    bool ok = false;
    bool retryable = false;
    bool prepared = false;
    QString error;
    QList<QVariantList> rows;
};
}

bool CDBHandler::runOnce(Target t, const QString &sql, const QVariantList &args, Rows *rows, QString &error)
{
    m_retryable = false;
    if (!m_open) {
        error = QStringLiteral("连接未打开");
        return false;
    }
    const bool audit = t == Target::Audit && m_dialect == Dialect::EmbeddedFile;
    const bool wantRows = rows != nullptr;
    auto out = std::make_shared<RunOut>();
    if (!onWorker(
            [out, audit, wantRows, sql, args](Session &s) {
                const QString key = (audit ? s.auditName : s.storeName) + QLatin1Char('\n') + sql;
                auto it = s.prepared.find(key);
                if (it == s.prepared.end()) {
                    QSqlQuery fresh(s.db(audit));
                    fresh.setForwardOnly(true);
                    out->prepared = true;
                    if (!fresh.prepare(sql)) {
                        out->error = errorText(fresh.lastError());
                        return;
                    }
                    it = s.prepared.insert(key, fresh);
                }
                QSqlQuery &q = it.value();
                for (int i = 0; i < args.size(); ++i)
                    q.bindValue(i, args[i]);
                if (!q.exec()) {
                    const QString code = q.lastError().nativeErrorCode();
                    out->retryable = code == QLatin1String("40001") || code == QLatin1String("40P01");
                    out->error = errorText(q.lastError());
                    q.finish();
                    return;
                }
                if (wantRows) {
                    const int cols = q.record().count();
                    while (q.next()) {
                        QVariantList row;
                        for (int i = 0; i < cols; ++i)
                            row << q.value(i);
                        out->rows << row;
                    }
                    if (q.lastError().isValid()) {
                        out->error = errorText(q.lastError());
                        q.finish();
                        return;
                    }
                }
                q.finish();
                out->ok = true;
            },
            error))
        return false;
    if (out->prepared)
        ++m_stats.prepares;
    m_retryable = out->retryable;
    if (!out->ok) {
        error = out->error;
        return false;
    }
    if (rows)
        rows->rows = std::move(out->rows);
    return true;
}

bool CDBHandler::writeStep(Target t, bool begin, QString &error)
{
    if (!m_open) {
        error = QStringLiteral("连接未打开");
        return false;
    }
    const bool embedded = m_dialect == Dialect::EmbeddedFile;
    const bool audit = t == Target::Audit && embedded;
    auto out = std::make_shared<std::pair<bool, QString>>(false, QString());
    if (!onWorker(
            [out, audit, embedded, begin](Session &s) {
                QSqlDatabase db = s.db(audit);
                // BEGIN IMMEDIATE takes the audit file's write lock at once,
                // so two workstations never both read a counter before either
                // writes it.
                if (embedded)
                    out->first = execPlain(db, begin ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("COMMIT"), out->second);
                else if (!(out->first = begin ? db.transaction() : db.commit()))
                    out->second = errorText(db.lastError());
            },
            error))
        return false;
    if (!out->first) {
        error = out->second;
        return false;
    }
    m_inWrite = begin;
    return true;
}

bool CDBHandler::beginWrite(Target t, QString &error)
{
    return writeStep(t, true, error);
}

bool CDBHandler::commitWrite(Target t, QString &error)
{
    return writeStep(t, false, error);
}

void CDBHandler::rollbackWrite(Target t)
{
    m_inWrite = false;
    if (!m_open)
        return;
    const bool embedded = m_dialect == Dialect::EmbeddedFile;
    const bool audit = t == Target::Audit && embedded;
    QString ignored;
    onWorker(
        [audit, embedded](Session &s) {
            QSqlDatabase db = s.db(audit);
            QString e;
            if (embedded)
                execPlain(db, QStringLiteral("ROLLBACK"), e);
            else
                db.rollback();
        },
        ignored);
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
    struct Out {
        QList<ApothecaryRecord> records;
        QString error;
    };
    auto out = std::make_shared<Out>();
    QString error;
    const bool answered = onWorker(
        [out](Session &s) {
            QSqlQuery q(s.db(false));
            q.setForwardOnly(true);
            if (!q.exec(QStringLiteral("SELECT Id, DisphId, DpName, CIdCard, CSex, Postion, CEntCode, "
                                       "BData1, BData2, BData3, BData4 FROM apothecaryinfo ORDER BY Id"))) {
                out->error = errorText(q.lastError());
                return;
            }
            while (q.next()) {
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
                out->records << r;
            }
            if (q.lastError().isValid())
                out->error = errorText(q.lastError());
        },
        error);
    if (answered) {
        // The rows read before a failure are passed on all the same.
        for (const ApothecaryRecord &r : out->records)
            callback(r);
        error = out->error;
    }
    if (!error.isEmpty()) {
        m_lastError = error;
        logFailure(QStringLiteral("GetApothecary"), error);
        return 0;
    }
    return 1;
}
