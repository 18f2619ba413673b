#include "Connection.h"
#include "AppPaths.h"
#include "DbError.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QSqlError>
#include <QSqlRecord>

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
}

Connection::Connection(const QString &name) : m_name(name) {}

Connection::~Connection()
{
    close();
    if (QSqlDatabase::contains(m_name))
        QSqlDatabase::removeDatabase(m_name);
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
        QDir().mkpath(dataFolder());
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(QDir(dataFolder()).filePath(v.database + QStringLiteral(".db")));
        // Several counters on one machine may write at once: wait rather than fail.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        if (!db.open()) {
            setError(db.lastError().text());
            return false;
        }
        m_engine = Engine::Sqlite;
        QSqlQuery q(db);
        q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        q.exec(QStringLiteral("PRAGMA foreign_keys=ON"));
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
        q.exec(QStringLiteral("SET client_min_messages TO WARNING"));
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
        }
        q.bindValue(i, a);
    }
}

QSqlQuery &Connection::prepared(const QString &sql)
{
    if (!isOpen())
        throw DbError(QStringLiteral("对象关闭时，不允许操作。"), 3704);
    auto it = m_cache.find(sql);
    if (it == m_cache.end()) {
        auto q = std::make_shared<QSqlQuery>(database());
        q->setForwardOnly(true);
        if (!q->prepare(sql))
            fail(*q);
        it = m_cache.insert(sql, q);
    }
    return **it;
}

void Connection::fail(const QSqlQuery &q)
{
    const QSqlError e = q.lastError();
    m_lastErrors = errorTexts(e);
    if (m_depth > 0)
        m_rollbackOnly = true;
    bool ok = false;
    const int native = e.nativeErrorCode().toInt(&ok);
    throw DbError(e.text().trimmed(), ok ? native : -2147217900, m_lastErrors);
}

QSqlQuery &Connection::run(const QString &sql, const QVariantList &args)
{
    QSqlQuery &q = prepared(sql);
    bindAll(q, args);
    if (!q.exec()) {
        // Out of the cache, but kept alive until its error has been read.
        const auto failed = m_cache.take(sql);
        fail(*failed);
    }
    return q;
}

RowSet Connection::query(const QString &sql, const QVariantList &args)
{
    QSqlQuery &q = run(sql, args);
    QStringList cols;
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i)
        cols << rec.fieldName(i);
    QVector<QVector<QVariant>> rows;
    while (q.next()) {
        QVector<QVariant> r(cols.size());
        for (int i = 0; i < cols.size(); ++i)
            r[i] = q.value(i);
        rows.push_back(std::move(r));
    }
    q.finish();
    return RowSet(cols, std::move(rows));
}

int Connection::exec(const QString &sql, const QVariantList &args)
{
    QSqlQuery &q = run(sql, args);
    const int n = q.numRowsAffected();
    q.finish();
    return n;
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
    if (m_depth == 0) {
        if (!isOpen())
            throw DbError(QStringLiteral("对象关闭时，不允许操作。"), 3704);
        // The embedded engine takes its write lock at once, so two writers queue
        // on the busy timeout instead of failing when a reader turns writer.
        QSqlQuery q(database());
        const bool ok = m_engine == Engine::Sqlite ? q.exec(QStringLiteral("BEGIN IMMEDIATE"))
                                                   : q.exec(QStringLiteral("BEGIN"));
        if (!ok)
            throw DbError(q.lastError().text(), -2147217900, errorTexts(q.lastError()));
        m_rollbackOnly = false;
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
    if (!q.exec(QStringLiteral("COMMIT"))) {
        const QSqlError e = q.lastError();
        QSqlQuery(database()).exec(QStringLiteral("ROLLBACK"));
        throw DbError(e.text(), -2147217900, errorTexts(e));
    }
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
    QSqlQuery(database()).exec(QStringLiteral("ROLLBACK"));
    m_cache.clear();   // statements prepared in an aborted transaction are not reused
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
