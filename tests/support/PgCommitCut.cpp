/*
 * Relays PostgreSQL traffic between two Unix sockets on one background thread, which serves a
 * single client at a time until that connection ends. Client bytes go on as they arrive, while
 * server bytes are gathered into whole protocol messages so that a COMMIT reply can be withheld.
 * The test's thread steers the relay through atomic flags; each arming is used up by the first
 * COMMIT it matches.
 */
#include "PgCommitCut.h"
#include "Connection.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
sockaddr_un address(const QString &path)
{
    // Zero-filled, so a copy of at most size - 1 bytes always ends in a zero.
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const QByteArray p = QFile::encodeName(path);
    std::strncpy(a.sun_path, p.constData(), sizeof a.sun_path - 1);
    return a;
}

bool sendAll(int fd, const char *data, qsizetype n)
{
    while (n > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return; otherwise SIGPIPE
        // could end the test program. A send may also take only part of the data, hence the loop.
        const ssize_t w = ::send(fd, data, size_t(n), MSG_NOSIGNAL);
        if (w <= 0)
            return false;
        data += w;
        n -= w;
    }
    return true;
}

quint32 bigEndian(const char *p)
{
    // Unsigned, because a plain char of 0x80 or more could be sign-extended and spoil the sum.
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return (quint32(u[0]) << 24) | (quint32(u[1]) << 16) | (quint32(u[2]) << 8) | quint32(u[3]);
}
}

PgCommitCut::PgCommitCut(const QString &serverSocket) : m_server(serverSocket)
{
    static QTemporaryDir folder;
    m_dir = folder.path();
    // Folder and port are the same for each relay of the process, so a socket file left by an
    // earlier one must go, or bind fails.
    const QString path = QDir(m_dir).filePath(QStringLiteral(".s.PGSQL.%1").arg(port()));
    ::unlink(QFile::encodeName(path).constData());
    m_listen = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un a = address(path);
    if (::bind(m_listen, reinterpret_cast<const sockaddr *>(&a), sizeof a) != 0 || ::listen(m_listen, 4) != 0) {
        ::close(m_listen);
        m_listen = -1;
        return;
    }
    m_thread = std::thread([this] { run(); });
}

PgCommitCut::~PgCommitCut()
{
    // The thread polls m_listen, so it is joined before the socket is closed; it sees the flag
    // within about 100 ms when idle.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_listen >= 0)
        ::close(m_listen);
}

void PgCommitCut::arm(std::function<void()> onHeld)
{
    // Stored before the flag is raised: the relay thread reads m_onHeld only after it has seen
    // m_armed set.
    m_onHeld = std::move(onHeld);
    m_armed = true;
}

void PgCommitCut::armToEndProcess(const ConnValues &store, qint64 pid)
{
    // Runs later on the relay thread, hence the copies. `store` must name the server directly, as
    // the relay cannot serve another connection meanwhile.
    arm([store, pid] {
        Connection killer(QStringLiteral("killer"));
        if (killer.open(store))
            killer.scalar(QStringLiteral("SELECT pg_terminate_backend(?)"), {pid});
    });
}

void PgCommitCut::armToCutAtCommitSent()
{
    m_armedAtSend = true;
}

ConnValues PgCommitCut::throughRelay(ConnValues store) const
{
    store.server = dir();
    store.port = QString::number(port());
    return store;
}

QString PgCommitCut::serverSocket(const ConnValues &store)
{
    // An empty, non-numeric or non-positive port falls back to 5432.
    return QDir(store.server).filePath(QStringLiteral(".s.PGSQL.%1").arg(store.port.toInt() > 0 ? store.port.toInt() : 5432));
}

void PgCommitCut::run()
{
    while (!m_stop) {
        pollfd l{m_listen, POLLIN, 0};
        if (::poll(&l, 1, 100) <= 0)
            continue;
        const int client = ::accept(m_listen, nullptr, nullptr);
        if (client < 0)
            continue;
        if (m_refusing) {
            ::close(client);
            continue;
        }
        const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const sockaddr_un a = address(m_server);
        if (::connect(server, reinterpret_cast<const sockaddr *>(&a), sizeof a) != 0) {
            ::close(server);
            ::close(client);
            continue;
        }
        QByteArray fromServer;   // bytes of a message not yet whole
        bool open = true;
        while (open && !m_stop) {
            pollfd p[2]{{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (::poll(p, 2, 100) <= 0)
                continue;
            char buf[16384];
            if (p[0].revents) {
                const ssize_t n = ::recv(client, buf, sizeof buf, 0);
                open = n > 0 && sendAll(server, buf, n);
                // A simple query "COMMIT": type, length 11, the text.
                static const QByteArray commitSent("Q\0\0\0\x0b" "COMMIT\0", 12);
                // The bytes have already been sent on. The exchange comes last, so other traffic
                // leaves the arming in place.
                if (open && QByteArray::fromRawData(buf, int(n)).contains(commitSent) && m_armedAtSend.exchange(false)) {
                    m_cut = true;
                    open = false;
                    break;
                }
            }
            if (open && p[1].revents) {
                const ssize_t n = ::recv(server, buf, sizeof buf, 0);
                if (n <= 0) {
                    open = false;
                    break;
                }
                fromServer.append(buf, n);
                // Pass on whole messages (type byte, length) one at a time.
                while (open && fromServer.size() >= 5) {
                    // The length counts itself but not the type byte: a "COMMIT" reply has length
                    // 4 + 7 = 11, so 12 bytes in all.
                    const qsizetype whole = 1 + qsizetype(bigEndian(fromServer.constData() + 1));
                    if (fromServer.size() < whole)
                        break;
                    const bool commitDone = fromServer.at(0) == 'C' && fromServer.mid(5).startsWith("COMMIT");
                    if (commitDone && m_armed.exchange(false)) {
                        if (m_onHeld)
                            m_onHeld();
                        // Set after the callback returns, so here cut() also tells that it has
                        // finished.
                        m_cut = true;
                        open = false;
                        break;
                    }
                    open = sendAll(client, fromServer.constData(), whole);
                    fromServer.remove(0, whole);
                }
            }
        }
        ::close(server);
        ::close(client);
    }
}
