#pragma once
// A relay in front of a PostgreSQL server for the lost-reply case: clients
// connect to its socket (folder `dir()`, port `port()`), and it passes every
// byte on, except that once armed it holds back the server's reply to the next
// COMMIT, runs `onHeld` (which ends the server process of that connection),
// and closes the client's connection. The commit has then happened on the
// server, and the client only learns that the connection was lost.
#include "ConnValues.h"

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class PgCommitCut {
public:
    // `serverSocket`: the server's socket file (".../.s.PGSQL.<port>").
    explicit PgCommitCut(const QString &serverSocket);
    ~PgCommitCut();
    QString dir() const { return m_dir; }
    int port() const { return 5999; }
    void arm(std::function<void()> onHeld);
    // Armed so that the server process `pid` of `store` ends while the reply
    // is held: the commit has happened, the client only sees a lost connection.
    void armToEndProcess(const ConnValues &store, qint64 pid);
    // Armed so that the client's connection is cut as soon as its next
    // COMMIT has been passed on, before the server has done it: the server
    // may still commit after the client has learnt of the lost connection.
    void armToCutAtCommitSent();
    // The store's connection values going through this relay.
    ConnValues throughRelay(ConnValues store) const;
    // The store server's socket file, for a relay in front of it.
    static QString serverSocket(const ConnValues &store);
    bool cut() const { return m_cut; }
    // While set, every new client is closed at once, so that a connection
    // cannot be opened again through the relay (a server still out of reach).
    void setRefusing(bool refusing) { m_refusing = refusing; }

private:
    void run();
    QString m_server;
    QString m_dir;
    int m_listen = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_armed{false};
    std::atomic<bool> m_armedAtSend{false};
    std::atomic<bool> m_cut{false};
    std::atomic<bool> m_refusing{false};
    std::function<void()> m_onHeld;
    std::thread m_thread;
};
