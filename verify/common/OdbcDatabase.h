#pragma once
// MariaDB through ODBC (unixODBC with the "MariaDB Unicode" driver).
// CODBCDatabase holds the environment and the connection; CMySqlDBHandler
// offers the audit operations over it. Every value is bound
// (SQLBindParameter); connection values are braced with "}" doubled, so no
// value can add a key; statements and connection texts have no fixed length.
// A server beginning with "/" is a socket path.
//
// The connection lives on a thread of the handler's own (DbWorker): the
// connect and every statement have a time limit (the driver's own connect,
// read and write time-outs, and the caller's wait), after which the call
// fails and the connection is given up; the next DriverConnect starts
// afresh. Any thread may call; one call at a time.
#include "AuditHandler.h"

#include <functional>
#include <memory>
#include <sql.h>
#include <sqlext.h>

class DbWorker;

class CODBCDatabase {
public:
    CODBCDatabase();
    virtual ~CODBCDatabase();
    CODBCDatabase(const CODBCDatabase &) = delete;
    CODBCDatabase &operator=(const CODBCDatabase &) = delete;

    // Connects, keeping a live connection to the same values and
    // disconnecting first otherwise; 1 when connected.
    int DriverConnect(const QString &server, const QString &user, const QString &password, const QString &database);
    // Connects with a whole connection text; 1 when connected.
    int Reconnect(const QString &connText);
    void close();
    bool connected() const { return m_connected; }
    // The time limit of the connect and of each statement, in seconds (at
    // least 1; 5 unless set).
    void setTimeLimit(int seconds);
    int timeLimit() const { return m_limitSeconds; }

    // The connection text for the values (holds the password: never log it),
    // with the driver's time-outs a little beyond `limitSeconds`.
    static QString connectionText(const QString &server, const QString &user, const QString &password,
                                  const QString &database, int limitSeconds = 5);
    // Logs the title, then the handle's first diagnostic record.
    static void DumpOdbcError(SQLSMALLINT handleType, SQLHANDLE handle, const QString &title);
    // The first diagnostic record's state and text.
    static void diagnostic(SQLSMALLINT handleType, SQLHANDLE handle, QString &state, int &native, QString &message);

    // One connection's handles, freed (disconnected first) with the object,
    // on the thread that used them.
    struct Session {
        SQLHENV env = SQL_NULL_HENV;
        SQLHDBC dbc = SQL_NULL_HDBC;
        bool connected = false;
        ~Session();
    };

protected:
    // Runs `job` on the connection's thread within the limit; false (the
    // connection given up, `error` saying so) when it ran out. The job must
    // hold what it touches by value: it may run on after a time-out.
    bool onWorker(const std::function<void(Session &)> &job, QString &error);
    // Called when a limit ran out.
    virtual void timeLimitRanOut() {}

    std::unique_ptr<DbWorker> m_worker;
    std::shared_ptr<Session> m_session;
    bool m_connected = false;
    int m_limitSeconds = 5;
    QString m_server, m_user, m_password, m_database;
};

class CMySqlDBHandler : public CODBCDatabase, public CAuditHandler {
public:
    CMySqlDBHandler() = default;
    ~CMySqlDBHandler() override;
    int GetApothecaryByMySql(const ApothecaryCallback &callback);

protected:
    Dialect dialect() const override { return Dialect::MariaDb; }
    bool run(Target t, const QString &sql, const QVariantList &args, Rows *rows, QString &error) override;
    bool beginWrite(Target t, QString &error) override;
    bool commitWrite(Target t, QString &error) override;
    void rollbackWrite(Target t) override;
    bool retryable() const override { return m_retryable; }
    void logFailure(const QString &operation, const QString &error) override;
    void timeLimitRanOut() override { m_timedOut = true; }

private:
    bool m_retryable = false;
};
