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
    // PostgreSQL: a login to the maintenance database "postgres" on the host
    // by a role that owns the store database or may create databases; a role
    // that logs in but is neither is refused with `refusal` set.
    // Every try goes through the program's one password throttle (a wait
    // after repeated failures, kept in the store) and each refused one is
    // written to the store's operation log.
    bool connectAdmin(const QString &admin, const QString &password, QString *refusal = nullptr);

    // The user on whose behalf the login is tried, for the operation log (the
    // main program's current user; empty in the detach tool), and the log's
    // text of a refused try ("%1" is the administrator tried).
    QString operatorId;
    QString refusalText = QStringLiteral("分离数据库失败：管理员 %1 的用户名或密码错误");
    // Called with true before the login waits for its turn and false after.
    std::function<void(bool waiting)> waiting;
    // Whether the store database is there; false (with the reason) when the
    // check itself failed.
    bool exists(bool *present, QString *error);
    // PostgreSQL: the other sessions on the store database, one line each
    // (empty on the embedded engine, which refuses a store in use instead);
    // false (with the reason) when they cannot be read.
    bool sessions(QStringList *lines, QString *error);
    // Sets the store database aside under detachedName(); false (with the
    // reason) when it stays where it was. On PostgreSQL, `endSessions` ends
    // the sessions that sessions() listed, and no others, first.
    bool detach(QString *error, bool endSessions = false);

    // Called with the embedded store locked, between the in-use check and the
    // move (tests look in from there).
    std::function<void()> whileLocked;

    // "<database>.detached-yyyyMMdd-HHmmss" at the current time.
    QString detachedName() const;
    // The time used for the dated name.
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };

private:
    bool detachEmbedded(QString *error);
    bool detachPostgres(QString *error, bool endSessions);
    QString storeFile() const;

    ConnValues m_store;
    Connection m_conn;   // kept for the window's life, as the login left it
    QList<int> m_sessionPids;   // as sessions() last listed them
};
