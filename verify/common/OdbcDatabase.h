#pragma once
// MariaDB through ODBC (unixODBC with the "MariaDB Unicode" driver).
// CODBCDatabase holds the environment and the connection; CMySqlDBHandler
// offers the audit operations over it. Every value is bound
// (SQLBindParameter); connection values are braced with "}" doubled, so no
// value can add a key; statements and connection texts have no fixed length.
// A server beginning with "/" is a socket path.
#include "AuditHandler.h"

#include <QThread>
#include <sql.h>
#include <sqlext.h>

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

    // The connection text for the values (holds the password: never log it).
    static QString connectionText(const QString &server, const QString &user, const QString &password,
                                  const QString &database);
    // Logs the title, then the handle's first diagnostic record.
    static void DumpOdbcError(SQLSMALLINT handleType, SQLHANDLE handle, const QString &title);
    // The first diagnostic record's state and text.
    static void diagnostic(SQLSMALLINT handleType, SQLHANDLE handle, QString &state, int &native, QString &message);

protected:
    SQLHENV m_env = SQL_NULL_HENV;
    SQLHDBC m_dbc = SQL_NULL_HDBC;
    bool m_connected = false;
    QThread *m_owner = nullptr;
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

private:
    bool m_retryable = false;
};
