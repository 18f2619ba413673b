#pragma once
// Before the system is installed again: checks the administrator login of the
// local store server and sets the store database aside so that a new one can
// take its place. Nothing is deleted; the old database stays under a dated name.
#include "Connection.h"

#include <QDateTime>
#include <functional>

class StoreDetach {
public:
    explicit StoreDetach(const ConnValues &store);

    bool embedded() const { return m_store.isEmbedded(); }
    const ConnValues &store() const { return m_store; }

    // Embedded: one of the store's own enabled administrators (group "0001")
    // with this password; with no store file there is nothing to guard.
    // PostgreSQL: a login to the maintenance database "postgres" on the host.
    bool connectAdmin(const QString &admin, const QString &password);
    // Whether the store database is there; false (with the reason) when the
    // check itself failed.
    bool exists(bool *present, QString *error);
    // Sets the store database aside under detachedName(); false (with the
    // reason) when it stays where it was.
    bool detach(QString *error);

    // "<database>.detached-yyyyMMdd-HHmmss" at the current time.
    QString detachedName() const;
    // The time used for the dated name.
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };

private:
    bool detachEmbedded(QString *error);
    bool detachPostgres(QString *error);
    QString storeFile() const;

    ConnValues m_store;
    Connection m_conn;   // kept for the window's life, as the login left it
};
