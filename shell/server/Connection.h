#pragma once
// One database connection over either engine. Every value goes in as a bound
// parameter; statements are prepared once per connection and reused, except
// those whose columns follow a table ("SELECT *"), which are prepared each time.
#include <QDateTime>
#include "ConnValues.h"
#include "RowSet.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariantList>
#include <memory>
#include <vector>

enum class Engine { Sqlite, Postgres };

// What a bill whose COMMIT failed turned out to be.
enum class CommitOutcome {
    Stored,      // the bill is in the store: it was saved after all
    NotStored,   // it is not, and cannot turn up later
    Unknown      // the store could not be asked, or cannot tell yet
};

class Connection {
public:
    explicit Connection(const QString &name);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Opens with the given values; false on failure, with the reason (never
    // holding the password) in `error`. The timeout of the values bounds every
    // statement and lock wait (PostgreSQL) or the wait for another writer
    // (embedded store; 10 s without a timeout). An embedded store runs in WAL
    // mode with full syncing, its files readable by their owner alone; a store
    // that refuses a setting fails to open.
    bool open(const ConnValues &values, QString *error = nullptr);
    void close();
    bool isOpen() const;
    // Opens again with the values of the last successful open.
    bool reopen(QString *error = nullptr);

    Engine engine() const { return m_engine; }
    const ConnValues &values() const { return m_values; }
    QString name() const { return m_name; }
    QSqlDatabase database() const;
    // The traditional connection description, password masked.
    QString description() const { return BuildConnString(m_values); }

    // Runs a statement and reads every row. Throws DbError, also when the
    // statement fails after its first rows (and dooms an open transaction).
    RowSet query(const QString &sql, const QVariantList &args = {});
    // Runs a statement; returns the number of rows it changed. Throws DbError.
    int exec(const QString &sql, const QVariantList &args = {});
    // First column of the first row, or an invalid QVariant without rows.
    QVariant scalar(const QString &sql, const QVariantList &args = {});
    // The database server's local time, to the second (stamps on bills).
    QDateTime serverNow();
    // Runs several statements separated by ";" lines (schema steps). Throws DbError.
    void execScript(const QString &script);

    // Transactions nest: only the outermost begin/commit reaches the database,
    // so a procedure that opens its own joins its caller's.
    // A COMMIT that fails leaves the outcome unknown (the reply may have been
    // lost, or the bill's last pages may sit in the write-ahead log): the
    // connection is opened again at once (the embedded store closed and
    // opened), so that it is usable, and commitFailed() is set until the next
    // begin. The caller then settles the bill with settleFailedCommit().
    void begin();
    // A transaction that only reads, every read seeing one state of the
    // store: on the embedded engine a deferred one, which takes no write lock
    // (writers go on while it reads); on the server engine repeatable read,
    // read only. Nested, it joins the transaction open. End it with rollback().
    void beginRead();
    // On the server engine, a read transaction as beginRead() that sees
    // exactly what another connection's read transaction sees: `snapshot`
    // is the name that transaction's server gave it (pg_export_snapshot()),
    // valid while that transaction lasts. Not nested. Throws DbError.
    void beginReadAt(const QString &snapshot);
    void commit();
    void rollback();
    bool inTransaction() const { return m_depth > 0; }
    bool commitFailed() const { return m_commitFailed; }

    // After a failed COMMIT: looks the bill's key up in its header table on
    // the store opened afresh, never through the handle whose commit failed.
    // `doneWhere`, when given, is what the row shows once the commit took
    // place (a check's mark, a void flag): a row without it is the state
    // before. On the embedded store, pages of the failed commit that no
    // reader can see yet are cleared out of the log, so a state not found now
    // cannot appear later; when they cannot be cleared (another reader holds
    // the log, the disk still fails) and the state is not found, the outcome
    // is Unknown. On the server engine the server process of the lost
    // connection is ended first (it may still be at the commit), and the
    // outcome is Unknown while it runs on. Table, column and condition are
    // the program's own text; the key is bound.
    CommitOutcome settleFailedCommit(const QString &table, const QString &keyColumn, const QString &key,
                                     const QString &doneWhere = QString());
    // On the embedded store, empties the write-ahead log, so that pages a
    // failed commit left past its end can never be read back; true when it is
    // empty (always on the server engine). Without `wait` it gives up at once
    // when another reader or writer holds the log. Outside a transaction only.
    bool clearUnseenLog(bool wait);
    // The message that tells the user to look the bill up before entering it again.
    static QString unsettledCommitText(const QString &formNo);

    // The connection's own error texts of the last failure.
    QStringList lastErrors() const { return m_lastErrors; }
    // The code of the last failed statement (SQLSTATE on the server engine).
    QString lastState() const { return m_lastState; }

    // How many statements this connection has prepared, and how many it has
    // sent (statements, BEGIN, COMMIT, ROLLBACK), since it was made: on the
    // server engine each is one round trip.
    qint64 statementsPrepared() const { return m_prepares; }
    qint64 statementsSent() const { return m_sent; }

    // For kill tests: called before and after every statement any connection
    // of this program sends (BEGIN, COMMIT and ROLLBACK included), so a test
    // can stop a program at a chosen step however fast the machine is.
    using StepHook = void (*)();
    static void setStepHook(StepHook hook);

private:
    void beginWith(const QString &sqliteBegin, const QString &serverBegin);
    std::shared_ptr<QSqlQuery> prepared(const QString &sql);
    void bindAll(QSqlQuery &q, const QVariantList &args) const;
    // Prepares (once), binds and runs; throws DbError when the statement fails.
    // True for a star statement ("SELECT *") on the open embedded engine.
    bool embeddedStar(const QString &sql) const;
    std::shared_ptr<QSqlQuery> run(const QString &sql, const QVariantList &args, bool embeddedStar);
    RowSet readAll(const QString &sql, const QVariantList &args, bool embeddedStar);
    [[noreturn]] void fail(const QSqlQuery &q);
    void dropFailed(const QString &sql, const std::shared_ptr<QSqlQuery> &q);
    void releaseFailed();

    QString m_name;
    ConnValues m_values;
    Engine m_engine = Engine::Sqlite;
    bool m_hasValues = false;
    int m_depth = 0;
    bool m_rollbackOnly = false;
    bool m_commitFailed = false;
    // The server process of this connection (its pid and start, in
    // microseconds), and that of the connection whose COMMIT failed: it may
    // still be at that commit after the connection was lost.
    qint64 m_serverPid = 0;
    qint64 m_serverStart = 0;
    qint64 m_failedPid = 0;
    qint64 m_failedStart = 0;
    QHash<QString, std::shared_ptr<QSqlQuery>> m_cache;
    // Statements that failed inside the open transaction, freed at its end.
    std::vector<std::shared_ptr<QSqlQuery>> m_failed;
    QStringList m_lastErrors;
    QString m_lastState;
    qint64 m_prepares = 0;
    qint64 m_sent = 0;
};

// Commits only when asked; otherwise rolls back when it goes out of scope.
class Transaction {
public:
    explicit Transaction(Connection &c) : m_conn(c) { m_conn.begin(); }
    ~Transaction();
    void commit();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

private:
    Connection &m_conn;
    bool m_done = false;
};

// The few places where the two engines differ.
namespace Dialect {
// The statement that returns the server's current local date and time as one column.
QString nowQuery(Engine e);
// A column that numbers rows by itself.
QString autoId(Engine e);
// Quotes an identifier (table or database name) for statements that cannot bind it.
QString quoteIdent(const QString &ident);
// The lock clause (with its leading blank) of a read followed by a change of
// the same rows. The embedded engine has none: the caller's write transaction
// already holds the database's only write lock.
QString forUpdate(Engine e);
// A LIKE pattern part that matches the text literally; the statement says
// ESCAPE '!'.
QString likeEscape(const QString &text);
}
