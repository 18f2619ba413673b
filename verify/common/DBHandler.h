#pragma once
// The audit data handler on the store's own engine (Qt SQL). The connection
// text names the store as the counter's connection values do: server "."
// is the embedded file in the data folder, any other server a PostgreSQL
// host (a "," after it gives the port); user and password come apart.
//
// An embedded store keeps AuditInfo and the queue in a file of their own
// beside the store file ("<database>_audit.db", made here): the counter's
// sale transaction holds the store's only write lock while it audits.
// RecipeEthicals and apothecaryinfo are read from the store itself.
//
// The connections live on a thread of the handler's own (DbWorker), named so
// that no other connection of the process has their names: the other
// verification library holds a copy of this code and opens its own. On a
// server every connect and every statement has a time limit; when it runs
// out the connection is cut, the call fails (timedOut()) and the next Open
// starts afresh. Any thread may call; one call at a time.
#include "AuditHandler.h"

#include <memory>

class DbWorker;

class CDBHandler : public CAuditHandler {
public:
    // `library` goes into the connection names ("Ordwell", "Pharvex").
    explicit CDBHandler(const QString &library = QString());
    ~CDBHandler() override;
    CDBHandler(const CDBHandler &) = delete;
    CDBHandler &operator=(const CDBHandler &) = delete;

    // The caller's type number (3 and 4 here); kept for the dialect's sake only.
    void setKind(int kind) { m_kind = kind; }
    int kind() const { return m_kind; }
    // The time limit of a connect and of each statement on a server, in
    // seconds (at least 1; 5 unless set).
    void setTimeLimit(int seconds);
    int timeLimit() const { return m_limitSeconds; }

    int Open(const QString &connText, const QString &user, const QString &password);
    int Close();
    bool isOpen() const;
    // True when open on these values and the connection still answers.
    bool isOpenFor(const QString &connText, const QString &user, const QString &password);
    int GetApothecary(const ApothecaryCallback &callback);
    // The names of this handler's open connections (empty when closed).
    QStringList connectionNames() const;

    // Splits a connection text ("…;Database=x;Server=y,port") into its values.
    static void parseConnText(const QString &text, QString &server, QString &database, QString &port);
    // The file that keeps an embedded store's audit tables.
    static QString auditFileFor(const QString &database);

protected:
    Dialect dialect() const override { return m_dialect; }
    bool run(Target t, const QString &sql, const QVariantList &args, Rows *rows, QString &error) override;
    bool beginWrite(Target t, QString &error) override;
    bool commitWrite(Target t, QString &error) override;
    void rollbackWrite(Target t) override;
    bool retryable() const override { return m_retryable; }
    void logFailure(const QString &operation, const QString &error) override;

private:
    struct Session;
    struct OpenParams;
    // On the worker's thread: opens the store (and the audit file).
    static bool openConnections(Session &s, const OpenParams &p, QString &error);
    // Runs `job` on the connection's thread within the limit; false (the
    // connection cut and given up, the reason in `error`) when it ran out.
    bool onWorker(const std::function<void(Session &)> &job, QString &error);
    bool openTimed(QString &error);
    // Closes the connections, keeping the values to open them again.
    void closeConnections();
    // Gives the connection up after a time-out: it is cut, and its thread
    // ends on its own.
    void giveUp();
    // On a server connection that no longer answers (and no transaction
    // open on it): opens it again; true when it did.
    bool reopenIfLost();
    bool runOnce(Target t, const QString &sql, const QVariantList &args, Rows *rows, QString &error);
    // BEGIN (or COMMIT) of the audit's write transaction.
    bool writeStep(Target t, bool begin, QString &error);
    QByteArray embeddedFileIds() const;
    int limitMs() const;

    QString m_library;
    quint64 m_object = 0;
    int m_kind = 3;
    int m_limitSeconds = 5;
    Dialect m_dialect = Dialect::EmbeddedFile;
    QString m_server, m_database, m_port, m_user, m_password;
    QString m_connText;
    std::unique_ptr<DbWorker> m_worker;
    std::shared_ptr<Session> m_session;
    bool m_open = false;
    bool m_retryable = false;
    bool m_inWrite = false;
    // The embedded store's file and audit file as opened: a kept connection
    // is used again only while both paths still name these files.
    QByteArray m_fileIds;
};
