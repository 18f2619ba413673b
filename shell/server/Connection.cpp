#include "Connection.h"
#include "AppPaths.h"
#include "DbError.h"
#include "StoreSwap.h"

#include <QDate>
#include <QDateTime>
#include <QTimeZone>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlRecord>
#include <algorithm>
#include <atomic>
#include <limits>
#include <sys/stat.h>

namespace {
QStringList errorTexts(const QSqlError &e)
{
    QStringList l;
    if (!e.databaseText().isEmpty())
        l << e.databaseText();
    if (!e.driverText().isEmpty() && e.driverText() != e.databaseText())
        l << e.driverText();
    return l;
}

// SQLite waits this long for another writer when the connection values set
// no timeout of their own.
constexpr int DefaultBusyMs = 10000;

int timeoutMs(const ConnValues &v)
{
    const qint64 ms = qint64(v.timeoutSeconds()) * 1000;
    return int(std::min<qint64>(ms, std::numeric_limits<int>::max()));
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// True when the select list holds a star ("SELECT *", "t.*", "RETURNING *"):
// such a statement's columns follow the table, so a copy prepared before
// another program changed the table must not be reused. A star after "(" or
// after an operand is a COUNT(*) or a product.
bool hasStarColumns(const QString &sql)
{
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype end = sql.indexOf(c, i + 1);
            if (end < 0)
                return false;
            i = end;
            continue;
        }
        if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            const qsizetype end = sql.indexOf(QLatin1Char('\n'), i);
            if (end < 0)
                return false;
            i = end;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            if (end < 0)
                return false;
            i = end + 1;
            continue;
        }
        if (c != QLatin1Char('*'))
            continue;
        qsizetype p = i - 1;
        while (p >= 0 && sql[p].isSpace())
            --p;
        if (p < 0 || sql[p] == QLatin1Char('.') || sql[p] == QLatin1Char(','))
            return true;
        if (!isWordChar(sql[p]))
            continue;
        qsizetype w = p;
        while (w > 0 && isWordChar(sql[w - 1]))
            --w;
        const QString word = sql.mid(w, p - w + 1).toUpper();
        if (word == QLatin1String("SELECT") || word == QLatin1String("DISTINCT") || word == QLatin1String("ALL")
            || word == QLatin1String("RETURNING"))
            return true;
    }
    return false;
}

// PostgreSQL refuses a prepared statement whose result columns changed under
// it ("cached plan must not change result type").
bool planOutdated(Engine e, const QSqlError &err)
{
    return e == Engine::Postgres && err.nativeErrorCode() == QLatin1String("0A000");
}

// Group and others lose every right on an embedded store file.
void restrictToOwner(const QString &path)
{
    if (!QFileInfo::exists(path))
        return;
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    if ((QFile::permissions(path) & others) != QFileDevice::Permissions())
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Runs one PRAGMA and returns its first answer, or an invalid value on
// failure, with the engine's reason in `error` when it gave one.
QVariant pragma(QSqlDatabase &db, const QString &statement, QString *error = nullptr)
{
    QSqlQuery q(db);
    if (!q.exec(statement) || !q.next()) {
        if (error)
            *error = q.lastError().text();
        return QVariant();
    }
    return q.value(0);
}

// The embedded store's settings, each read back: a store that cannot run in
// WAL mode with full syncing is refused at open rather than found out later.
// A COMMIT that failed because the database refused it, the transaction
// rolled back for certain: a broken constraint (the embedded engine), or an
// error of the statement's own on a connection that still answers
// (PostgreSQL; not a lost connection, an administrator's shutdown, an I/O or
// internal fault, whose outcome is unknown).
bool refusedAtCommit(Engine e, const QSqlError &err)
{
    const QString code = err.nativeErrorCode();
    if (e == Engine::Sqlite) {
        bool ok = false;
        const int n = code.toInt(&ok);
        return ok && (n & 0xff) == 19;   // SQLITE_CONSTRAINT
    }
    if (code.size() != 5)
        return false;
    static const QStringList unknownClasses{QStringLiteral("08"), QStringLiteral("53"), QStringLiteral("57"),
                                            QStringLiteral("58"), QStringLiteral("XX")};
    return !unknownClasses.contains(code.left(2));
}

QString setUpSqlite(QSqlDatabase &db, int busyMs)
{
    // The first statement reads the file: one that cannot be read (a disk
    // fault, a damaged file) fails here, and that is the cause to give.
    QString error;
    const QVariant answer = pragma(db, QStringLiteral("PRAGMA journal_mode=WAL"), &error);
    if (!answer.isValid())
        return QStringLiteral("数据库不能打开：%1").arg(error.trimmed().isEmpty() ? QStringLiteral("不能读取数据库文件") : error.trimmed());
    const QString mode = answer.toString();
    if (mode.compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        return QStringLiteral("数据库不能使用 WAL 日志方式（journal_mode=%1）").arg(mode);
    // A confirmed sale must survive a power cut: every commit reaches the disk.
    pragma(db, QStringLiteral("PRAGMA synchronous=FULL"));
    if (pragma(db, QStringLiteral("PRAGMA synchronous")).toInt() != 2)
        return QStringLiteral("数据库不能设置 synchronous=FULL");
    pragma(db, QStringLiteral("PRAGMA foreign_keys=ON"));
    if (pragma(db, QStringLiteral("PRAGMA foreign_keys")).toInt() != 1)
        return QStringLiteral("数据库不能设置 foreign_keys=ON");
    // A report over a year of history reads tens of megabytes of pages (the
    // bills of its range and every drug they name); the engine's default
    // cache of 2 MB would read them from the file again at each query.
    pragma(db, QStringLiteral("PRAGMA cache_size=-65536"));
    if (pragma(db, QStringLiteral("PRAGMA busy_timeout")).toInt() != busyMs)
        return QStringLiteral("数据库不能设置等待时间 busy_timeout=%1").arg(busyMs);
    return QString();
}
}

Connection::Connection(const QString &name) : m_name(name) {}

Connection::~Connection()
{
    close();
    if (QSqlDatabase::contains(m_name))
        QSqlDatabase::removeDatabase(m_name);
}

namespace {
std::atomic<Connection::StepHook> stepHook{nullptr};

inline void step()
{
    if (const Connection::StepHook h = stepHook.load(std::memory_order_relaxed))
        h();
}
}

void Connection::setStepHook(StepHook hook)
{
    stepHook.store(hook);
}

QSqlDatabase Connection::database() const
{
    return QSqlDatabase::database(m_name, false);
}

bool Connection::isOpen() const
{
    return QSqlDatabase::contains(m_name) && database().isOpen();
}

bool Connection::open(const ConnValues &v, QString *error)
{
    close();
    if (QSqlDatabase::contains(m_name))
        QSqlDatabase::removeDatabase(m_name);
    auto setError = [&](const QString &e) { if (error) *error = e; m_lastErrors = {e}; };

    if (v.isEmbedded()) {
        if (!isPlainDatabaseName(v.database)) {
            setError(QStringLiteral("数据库名称无效：%1").arg(v.database));
            return false;
        }
        if (!makeDataFolder()) {
            setError(QStringLiteral("不能建立数据文件夹：%1").arg(dataFolder()));
            return false;
        }
        // A restore cut short is finished first: the store and its audit
        // file are both the old ones or both the restored ones.
        StoreSwap::finish(v.database);
        const QString file = QDir(dataFolder()).filePath(v.database + QStringLiteral(".db"));
        // The store holds password hashes, other stores' passwords and members'
        // data: its files are its owner's alone, also those an older version left.
        for (const char *suffix : {"", "-wal", "-shm", "-journal"})
            restrictToOwner(file + QLatin1String(suffix));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(file);
        // Several counters on one machine may write at once: wait rather than
        // fail, as long as the connection values allow.
        const int busyMs = v.timeoutSeconds() > 0 ? timeoutMs(v) : DefaultBusyMs;
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyMs));
        // SQLite makes the file and its journals with the process umask (the
        // journals copy the file's mode); new ones start private.
        // The umask belongs to the whole process: connections opened by other
        // threads at the same moment must not restore each other's mask.
        static QMutex maskLock;
        bool opened = false;
        QString setupError;
        {
            const QMutexLocker locker(&maskLock);
            const mode_t oldMask = ::umask(077);
            opened = db.open();
            setupError = opened ? setUpSqlite(db, busyMs) : QString();
            ::umask(oldMask);
        }
        if (!opened) {
            setError(db.lastError().text());
            return false;
        }
        if (!setupError.isEmpty()) {
            setError(setupError);
            db.close();
            return false;
        }
        m_engine = Engine::Sqlite;
    } else {
        if (v.server.trimmed().isEmpty() || v.database.trimmed().isEmpty()) {
            setError(QStringLiteral("服务器或数据库名称为空"));
            return false;
        }
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        db.setHostName(v.server.trimmed());
        bool ok = false;
        const int port = v.port.trimmed().toInt(&ok);
        db.setPort(ok && port > 0 ? port : 5432);
        db.setDatabaseName(v.database.trimmed());
        db.setUserName(v.user);
        db.setPassword(v.password);
        QStringList opts{QStringLiteral("application_name=Corvalis")};
        if (v.timeoutSeconds() > 0)
            opts << QStringLiteral("connect_timeout=%1").arg(v.timeoutSeconds());
        db.setConnectOptions(opts.join(QLatin1Char(';')));
        if (!db.open()) {
            setError(db.lastError().text());
            db.setPassword(QString());
            return false;
        }
        m_engine = Engine::Postgres;
        QSqlQuery q(db);
        bool set = q.exec(QStringLiteral("SET client_min_messages TO WARNING"));
        // The connection's timeout bounds every statement and every wait for a
        // lock another workstation holds; without one nothing is bounded.
        if (set && v.timeoutSeconds() > 0) {
            const QString ms = QString::number(timeoutMs(v));
            set = q.prepare(QStringLiteral("SELECT set_config('statement_timeout', ?, false), "
                                           "set_config('lock_timeout', ?, false)"));
            q.addBindValue(ms);
            q.addBindValue(ms);
            set = set && q.exec();
        }
        // A server process whose program is gone (ended, its network cut)
        // gives up at its next look instead of finishing later a commit it
        // still waits at: what the next program reads there stays true.
        if (set) {
            QSqlQuery check(db);
            check.exec(QStringLiteral("SELECT set_config('client_connection_check_interval', '1000', false) "
                                      "WHERE current_setting('server_version_num')::int >= 140000"));
            check.finish();
        }
        // Times travel as instants and come back as wall-clock times: the
        // session reads and writes them in this workstation's zone, as the
        // embedded engine does, so that a time comes back as it was written.
        if (set) {
            const QByteArray zone = QTimeZone::systemTimeZoneId();
            QSqlQuery tz(db);
            if (!zone.isEmpty() && tz.prepare(QStringLiteral("SELECT set_config('TimeZone', ?, false)"))) {
                tz.addBindValue(QString::fromLatin1(zone));
                tz.exec();   // a zone the server does not know leaves its own
            }
            tz.finish();
        }
        // Who serves this connection: after a lost COMMIT that process is
        // ended before the outcome is read (see settleFailedCommit).
        if (set) {
            QSqlQuery who(db);
            set = who.exec(QStringLiteral("SELECT pid, (EXTRACT(EPOCH FROM backend_start) * 1000000)::bigint "
                                          "FROM pg_stat_activity WHERE pid = pg_backend_pid()"))
                  && who.next();
            if (set) {
                m_serverPid = who.value(0).toLongLong();
                m_serverStart = who.value(1).toLongLong();
            } else {
                q = std::move(who);
            }
        }
        if (!set) {
            setError(QStringLiteral("数据库会话设置失败：%1").arg(q.lastError().text()));
            q.finish();
            db.close();
            return false;
        }
    }
    m_values = v;
    m_hasValues = true;
    m_depth = 0;
    m_rollbackOnly = false;
    return true;
}

bool Connection::reopen(QString *error)
{
    if (!m_hasValues) {
        if (error)
            *error = QStringLiteral("连接尚未建立");
        return false;
    }
    const ConnValues v = m_values;
    return open(v, error);
}

void Connection::close()
{
    m_cache.clear();
    m_failed.clear();
    m_depth = 0;
    m_rollbackOnly = false;
    if (QSqlDatabase::contains(m_name)) {
        QSqlDatabase db = database();
        if (db.isOpen())
            db.close();
    }
}

void Connection::bindAll(QSqlQuery &q, const QVariantList &args) const
{
    for (int i = 0; i < args.size(); ++i) {
        QVariant a = args[i];
        // Dates travel as text on the embedded engine so that they compare as text.
        if (m_engine == Engine::Sqlite) {
            if (a.typeId() == QMetaType::QDateTime)
                a = a.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            else if (a.typeId() == QMetaType::QDate)
                a = a.toDate().toString(QStringLiteral("yyyy-MM-dd"));
        } else if (a.typeId() == QMetaType::QDateTime) {
            // The store keeps times to the second on both engines: a bill
            // stamped from the clock at 23:59:59.5 is in a range ending 23:59:59.
            const QDateTime t = a.toDateTime();
            a = t.addMSecs(-t.time().msec());
        }
        q.bindValue(i, a);
    }
}

std::shared_ptr<QSqlQuery> Connection::prepared(const QString &sql)
{
    if (!isOpen())
        throw DbError(QStringLiteral("对象关闭时，不允许操作。"), 3704);
    if (const auto it = m_cache.constFind(sql); it != m_cache.cend())
        return *it;
    auto q = std::make_shared<QSqlQuery>(database());
    q->setForwardOnly(true);
    ++m_prepares;
    if (!q->prepare(sql))
        fail(*q);
    // A star's columns can change while this program runs (a newer version's
    // migration on another workstation): such statements are prepared afresh.
    if (!hasStarColumns(sql))
        m_cache.insert(sql, q);
    return q;
}

void Connection::fail(const QSqlQuery &q)
{
    const QSqlError e = q.lastError();
    m_lastErrors = errorTexts(e);
    m_lastState = e.nativeErrorCode();
    if (m_depth > 0)
        m_rollbackOnly = true;
    bool ok = false;
    const int native = e.nativeErrorCode().toInt(&ok);
    throw DbError(e.text().trimmed(), ok ? native : -2147217900, m_lastErrors);
}

bool Connection::embeddedStar(const QString &sql) const
{
    return m_engine == Engine::Sqlite && isOpen() && hasStarColumns(sql);
}

std::shared_ptr<QSqlQuery> Connection::run(const QString &sql, const QVariantList &args, bool embeddedStar)
{
    // The embedded engine compiles a statement against the schema it last
    // read, and recompiles it at its first step when another program changed
    // the schema since; a star then comes back with more columns than it was
    // prepared with, which the SQL driver does not survive. A read of the
    // schema table first brings this connection's schema up to date.
    if (embeddedStar)
        QSqlQuery(database()).exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE 0"));
    for (int attempt = 0;; ++attempt) {
        const std::shared_ptr<QSqlQuery> q = prepared(sql);
        bindAll(*q, args);
        ++m_sent;
        step();
        const bool ok = q->exec();
        step();
        if (ok)
            return q;
        dropFailed(sql, q);
        // Prepared before another program changed a table: prepared again and
        // run once more, unless the failure already doomed an open transaction.
        if (attempt == 0 && m_depth == 0 && planOutdated(m_engine, q->lastError()))
            continue;
        fail(*q);
    }
}

RowSet Connection::query(const QString &sql, const QVariantList &args)
{
    // Outside a transaction of its own, a star statement on the embedded
    // engine runs in a read transaction begun by the schema read above, so
    // that no change can come between that read and the statement.
    // The statement's text is scanned once per call, not again in run().
    const bool star = embeddedStar(sql);
    const bool snapshot = star && m_depth == 0;
    if (snapshot)
        QSqlQuery(database()).exec(QStringLiteral("BEGIN"));
    try {
        RowSet rs = readAll(sql, args, star);
        if (snapshot)
            QSqlQuery(database()).exec(QStringLiteral("COMMIT"));
        return rs;
    } catch (...) {
        if (snapshot)
            QSqlQuery(database()).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
}

RowSet Connection::readAll(const QString &sql, const QVariantList &args, bool embeddedStar)
{
    const std::shared_ptr<QSqlQuery> q = run(sql, args, embeddedStar);
    QStringList cols;
    const QSqlRecord rec = q->record();
    for (int i = 0; i < rec.count(); ++i)
        cols << rec.fieldName(i);
    QVector<QVector<QVariant>> rows;
    while (q->next()) {
        QVector<QVariant> r(cols.size());
        for (int i = 0; i < cols.size(); ++i)
            r[i] = q->value(i);
        rows.push_back(std::move(r));
    }
    // A failure after the first rows (an overflow in a later group, a damaged
    // page) is a failed statement: its rows are not a result.
    if (q->lastError().isValid()) {
        dropFailed(sql, q);
        fail(*q);
    }
    q->finish();
    return RowSet(cols, std::move(rows));
}

int Connection::exec(const QString &sql, const QVariantList &args)
{
    const std::shared_ptr<QSqlQuery> q = run(sql, args, embeddedStar(sql));
    const int n = q->numRowsAffected();
    q->finish();
    return n;
}

QDateTime Connection::serverNow()
{
    // PostgreSQL answers a timestamp, SQLite its text.
    const QVariant v = scalar(Dialect::nowQuery(engine()));
    QDateTime t = v.toDateTime();
    if (!t.isValid())
        t = QDateTime::fromString(v.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return t.isValid() ? t : QDateTime::currentDateTime();
}

QVariant Connection::scalar(const QString &sql, const QVariantList &args)
{
    const RowSet rs = query(sql, args);
    return rs.isEmpty() || rs.columns().isEmpty() ? QVariant() : rs.value(0, 0);
}

void Connection::execScript(const QString &script)
{
    if (!isOpen())
        throw DbError(QStringLiteral("对象关闭时，不允许操作。"), 3704);
    QString current;
    const QStringList lines = script.split(QLatin1Char('\n'));
    auto run = [&](const QString &stmt) {
        if (stmt.trimmed().isEmpty())
            return;
        QSqlQuery q(database());
        if (!q.exec(stmt))
            fail(q);
    };
    for (const QString &line : lines) {
        if (line.trimmed().startsWith(QLatin1String("--")))
            continue;
        current += line + QLatin1Char('\n');
        if (line.trimmed().endsWith(QLatin1Char(';'))) {
            run(current);
            current.clear();
        }
    }
    run(current);
}

void Connection::begin()
{
    // The embedded engine takes its write lock at once, so two writers queue
    // on the busy timeout instead of failing when a reader turns writer.
    beginWith(QStringLiteral("BEGIN IMMEDIATE"), QStringLiteral("BEGIN"));
}

void Connection::beginRead()
{
    beginWith(QStringLiteral("BEGIN DEFERRED"), QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY"));
}

void Connection::beginReadAt(const QString &snapshot)
{
    // The name comes from the server; nothing but its own form is sent.
    static const QRegularExpression name(QStringLiteral("^[0-9A-F]+(-[0-9A-F]+)+$"));
    if (m_engine != Engine::Postgres || m_depth > 0 || !name.match(snapshot).hasMatch())
        throw DbError(QStringLiteral("不能读取另一连接的快照：%1").arg(snapshot));
    beginRead();
    QSqlQuery q(database());
    ++m_sent;
    step();
    const bool ok = q.exec(QStringLiteral("SET TRANSACTION SNAPSHOT '%1'").arg(snapshot));
    step();
    if (!ok) {
        const QSqlError e = q.lastError();
        rollback();
        throw DbError(e.text(), -2147217900, errorTexts(e));
    }
}

void Connection::beginWith(const QString &sqliteBegin, const QString &serverBegin)
{
    if (m_depth == 0) {
        // A failed commit could not open the connection again at once (the
        // server away): each new transaction tries again.
        if (!isOpen() && m_commitFailed)
            reopen();
        if (!isOpen())
            throw DbError(QStringLiteral("对象关闭时，不允许操作。"), 3704);
        QSqlQuery q(database());
        ++m_sent;
        step();
        const bool ok = q.exec(m_engine == Engine::Sqlite ? sqliteBegin : serverBegin);
        step();
        if (!ok)
            throw DbError(q.lastError().text(), -2147217900, errorTexts(q.lastError()));
        m_rollbackOnly = false;
        m_commitFailed = false;
        m_failedPid = 0;
    }
    ++m_depth;
}

void Connection::commit()
{
    if (m_depth <= 0)
        throw DbError(QStringLiteral("没有活动的事务。"), 3704);
    if (m_depth > 1) {
        --m_depth;
        return;
    }
    if (m_rollbackOnly) {
        rollback();
        throw DbError(QStringLiteral("事务中的操作失败，事务已回滚。"));
    }
    m_depth = 0;
    QSqlQuery q(database());
    ++m_sent;
    step();
    const bool committed = q.exec(QStringLiteral("COMMIT"));
    step();
    if (!committed) {
        const QSqlError e = q.lastError();
        m_lastErrors = errorTexts(e);
        QSqlQuery(database()).exec(QStringLiteral("ROLLBACK"));
        // A commit the database refused (a deferred rule broken) was rolled
        // back for certain.
        if (refusedAtCommit(m_engine, e))
            throw DbError(e.text(), -2147217900, m_lastErrors);
        q.finish();
        q = QSqlQuery();
        // Outcome unknown: a connection the server dropped is opened again,
        // and the embedded store is closed and opened, which settles its log
        // (a log that could not be written to the end is read back from disk).
        const QStringList errors = m_lastErrors;
        m_failedPid = m_engine == Engine::Postgres ? m_serverPid : 0;
        m_failedStart = m_serverStart;
        reopen();
        m_lastErrors = errors;
        m_commitFailed = true;
        throw DbError(e.text(), -2147217900, errors);
    }
}

CommitOutcome Connection::settleFailedCommit(const QString &table, const QString &keyColumn, const QString &key,
                                             const QString &doneWhere)
{
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (key.isEmpty() || !plainName.match(table).hasMatch() || !plainName.match(keyColumn).hasMatch())
        return CommitOutcome::Unknown;
    if (m_depth > 0) {
        m_depth = 1;
        rollback();
    }
    QString sql = QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(table, keyColumn);
    if (!doneWhere.isEmpty())
        sql += QStringLiteral(" AND (%1)").arg(doneWhere);
    // The handle whose commit failed is gone (commit() opened the store
    // afresh, or left it closed to be opened here).
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt > 0 || !isOpen()) {
            if (!reopen())
                return CommitOutcome::Unknown;
        }
        try {
            // The server may still be at the lost connection's COMMIT (a
            // rule checked at the commit waiting for a lock): what is read
            // now could change after. Its process is ended first; one that
            // has not committed by then rolls back.
            if (m_engine == Engine::Postgres && m_failedPid != 0) {
                const RowSet ended = query(
                    QStringLiteral("SELECT pg_terminate_backend(pid, ?) FROM pg_stat_activity WHERE pid = ? "
                                   "AND (EXTRACT(EPOCH FROM backend_start) * 1000000)::bigint = ?"),
                    {m_values.timeoutSeconds() > 0 ? timeoutMs(m_values) : DefaultBusyMs, m_failedPid, m_failedStart});
                if (!ended.isEmpty() && !ended.value(0, 0).toBool())
                    return CommitOutcome::Unknown;
                m_failedPid = 0;
            }
            // Committed pages are never taken back: a state seen is saved.
            if (!query(sql, {key}).isEmpty())
                return CommitOutcome::Stored;
            if (m_engine == Engine::Postgres)
                return CommitOutcome::NotStored;
            // The embedded store: pages written past the log's last commit
            // could still be read back by the next first opener of the store.
            return clearUnseenLog(true) ? CommitOutcome::NotStored : CommitOutcome::Unknown;
        } catch (const DbError &) {
            // A dropped connection shows only when it is used: open it again once.
        }
    }
    return CommitOutcome::Unknown;
}

bool Connection::clearUnseenLog(bool wait)
{
    if (m_engine != Engine::Sqlite)
        return true;
    if (m_depth > 0 || !isOpen())
        return false;
    // Emptying the log drops whatever lies past its last commit; it cannot
    // while another reader holds the log, and without `wait` it does not
    // wait for one.
    int busyMs = -1;
    try {
        if (!wait) {
            busyMs = scalar(QStringLiteral("PRAGMA busy_timeout")).toInt();
            exec(QStringLiteral("PRAGMA busy_timeout = 0"));
        }
        const RowSet cp = query(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        if (busyMs >= 0)
            exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(busyMs));
        return !cp.isEmpty() && cp.value(0, 0).toInt() == 0;
    } catch (const DbError &) {
        if (busyMs >= 0) {
            try {
                exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(busyMs));
            } catch (const DbError &) {
                // The connection is failing: the next reopen sets it again.
            }
        }
        return false;
    }
}

QString Connection::unsettledCommitText(const QString &formNo)
{
    return QStringLiteral("单据%1保存时与数据库的连接中断，不能确定是否已保存！\n"
                          "请先查询单据%1：查到则不要重新录入，查不到再重新录入。")
        .arg(formNo);
}

void Connection::rollback()
{
    if (m_depth <= 0)
        return;
    if (m_depth > 1) {
        --m_depth;
        m_rollbackOnly = true;
        return;
    }
    m_depth = 0;
    m_rollbackOnly = false;
    ++m_sent;
    step();
    QSqlQuery(database()).exec(QStringLiteral("ROLLBACK"));
    step();
    // The cache stays: a prepared statement outlives a rollback on both
    // engines. The ones that failed left the cache when they failed and are
    // freed now.
    releaseFailed();
}

// A failed statement leaves the cache (its plan may be what failed). On the
// server it is freed by a statement of its own, which a transaction aborted by
// the failure refuses: there it is kept until the transaction ends, or it
// would stay on the server until the connection closes.
void Connection::dropFailed(const QString &sql, const std::shared_ptr<QSqlQuery> &q)
{
    m_cache.remove(sql);
    if (m_engine == Engine::Postgres && m_depth > 0)
        m_failed.push_back(q);
}

void Connection::releaseFailed()
{
    if (m_engine == Engine::Postgres)
        m_sent += static_cast<qint64>(m_failed.size());   // one round trip each
    m_failed.clear();
}

Transaction::~Transaction()
{
    if (!m_done)
        m_conn.rollback();
}

void Transaction::commit()
{
    m_done = true;
    m_conn.commit();
}

QString Dialect::nowQuery(Engine e)
{
    return e == Engine::Postgres ? QStringLiteral("SELECT LOCALTIMESTAMP(0) AS SvrDateTime")
                                 : QStringLiteral("SELECT datetime('now','localtime') AS SvrDateTime");
}

QString Dialect::autoId(Engine e)
{
    return e == Engine::Postgres ? QStringLiteral("BIGSERIAL PRIMARY KEY")
                                 : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
}

QString Dialect::quoteIdent(const QString &ident)
{
    QString s = ident;
    s.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

QString Dialect::forUpdate(Engine e)
{
    return e == Engine::Postgres ? QStringLiteral(" FOR UPDATE") : QString();
}

QString Dialect::likeEscape(const QString &text)
{
    QString out;
    out.reserve(text.size() + 4);
    for (const QChar c : text) {
        if (c == QLatin1Char('!') || c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('['))
            out += QLatin1Char('!');
        out += c;
    }
    return out;
}
