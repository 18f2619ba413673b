#pragma once
// Connection values: where a store database lives. A server value "." means
// this machine's embedded database file; any other server value is a
// PostgreSQL host.
#include <QString>

struct ConnValues {
    QString server;
    QString database;
    QString user;
    QString password;
    QString port;
    QString timeout;

    bool isEmbedded() const { return server == QLatin1String("."); }
    // Whole seconds from the leading number of `timeout`; 0 means no limit.
    int timeoutSeconds() const;
};

// An embedded database name comes from a setting and becomes a file name: it
// must be a plain name that stays inside the data folder.
bool isPlainDatabaseName(const QString &name);

// The six values of one set ("local" or "Remote") from the per-user settings.
ConnValues readConnValues(const QString &prefix);
inline ConnValues readLocalValues() { return readConnValues(QStringLiteral("local")); }
inline ConnValues readRemoteValues() { return readConnValues(QStringLiteral("Remote")); }

// The connection description in the program's traditional shape. The password
// is masked unless `withPassword` is set; nothing that logs or shows a
// description may ask for it.
QString BuildConnString(const ConnValues &v, bool withPassword = false);
