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
// One connection per thread: the owner's thread uses the handler's own, and
// GetApothecary called from another thread opens one of its own for the call.
#include "AuditHandler.h"

#include <QHash>
#include <QSqlQuery>
#include <QThread>

class CDBHandler : public CAuditHandler {
public:
    CDBHandler();
    ~CDBHandler() override;
    CDBHandler(const CDBHandler &) = delete;
    CDBHandler &operator=(const CDBHandler &) = delete;

    // The caller's type number (3 and 4 here); kept for the dialect's sake only.
    void setKind(int kind) { m_kind = kind; }
    int kind() const { return m_kind; }

    int Open(const QString &connText, const QString &user, const QString &password);
    int Close();
    bool isOpen() const;
    // True when open on these values and the connection still answers.
    bool isOpenFor(const QString &connText, const QString &user, const QString &password);
    int GetApothecary(const ApothecaryCallback &callback);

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
    // Opens the store (and the audit file) under the given connection names.
    bool openConnections(const QString &storeName, const QString &auditName, QString &error) const;
    bool openTimed(QString &error);
    // Closes the connections, keeping the values to open them again.
    void closeConnections();
    // On a server connection that no longer answers (and no transaction
    // open on it): opens it again; true when it did.
    bool reopenIfLost();
    bool runOnce(Target t, const QString &sql, const QVariantList &args, Rows *rows, QString &error);
    QString connName(Target t) const;
    QByteArray embeddedFileIds() const;

    int m_kind = 3;
    Dialect m_dialect = Dialect::EmbeddedFile;
    QString m_server, m_database, m_port, m_user, m_password;
    QString m_base;
    QString m_connText;
    // Statements prepared once per connection.
    QHash<QString, QSqlQuery> m_prepared;
    bool m_open = false;
    bool m_retryable = false;
    bool m_inWrite = false;
    // The embedded store's file and audit file as opened: a kept connection
    // is used again only while both paths still name these files.
    QByteArray m_fileIds;
    QThread *m_owner = nullptr;
};
