#pragma once
// What the attendance tests share: a pharmacist enrolled in the store from
// a synthetic finger, the folder reader serving other impressions, and an
// attendance service on 127.0.0.1 that answers as a test tells it.
#include "AuditCodec.h"
#include "Connection.h"
#include "Scramble.h"
#include "TessFpDll.h"
#include "TestSupport.h"
#include "fpsynth.h"

#include <QDir>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QTest>

namespace PharvexTest {
const QString Name = QStringLiteral("李药师");
const QString EntCode = QStringLiteral("3301");
const QString IdCard = QStringLiteral("110105199001011234");
constexpr int Finger = 40;
constexpr int OtherFinger = 41;

inline QByteArray combined(const QByteArray &plain)
{
    QByteArray out(plain);
    for (char &c : out)
        c = char(uchar(c) ^ AttendProtocolByte);
    return out;
}

inline QByteArray feature(const fpsynth::Image &image)
{
    QByteArray f(256, '\0');
    if (!GetTz(image.pixels.data(), reinterpret_cast<unsigned char *>(f.data())))
        return QByteArray();
    return f;
}

// The template of impressions 0 to 2 of `finger`, as the store keeps it:
// bytes 0 to 254 scrambled.
inline QByteArray storedTemplate(int finger)
{
    const fpsynth::Finger f{uint32_t(finger)};
    QByteArray blocks[3];
    for (int i = 0; i < 3; ++i)
        blocks[i] = feature(f.impression(i));
    QByteArray t(256, '\0');
    auto *out = reinterpret_cast<unsigned char *>(t.data());
    if (GetMB3(reinterpret_cast<const uchar *>(blocks[0].constData()), reinterpret_cast<const uchar *>(blocks[1].constData()),
               reinterpret_cast<const uchar *>(blocks[2].constData()), out) < 20)
        qFatal("finger %d does not enrol", finger);
    AuditCodec::ScrambleTemplate(out);
    return t;
}

// Enrols the pharmacist with a template of `finger` in the first slot.
inline void enrol(Connection &c, int finger = Finger)
{
    c.exec(QStringLiteral("INSERT INTO apothecaryinfo (Id, DisphId, DpName, CIdCard, CSex, Postion, CEntCode, BData1) "
                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
           {1, QStringLiteral("P01"), Name, IdCard, QStringLiteral("女"), QStringLiteral("执业药师"), EntCode,
            storedTemplate(finger)});
}

// Puts impressions of fingers in the reader's folder, served in this order,
// and names the folder reader in the workstation settings; the finger is
// waited for `waitSeconds`.
inline void setUpReader(TestEnv &env, const QList<QPair<int, int>> &impressions, int waitSeconds = 3)
{
    QDir(env.home()).mkpath(QStringLiteral("finger"));
    int n = 0;
    for (const auto &[finger, index] : impressions) {
        const fpsynth::Image img = fpsynth::Finger(uint32_t(finger)).impression(index);
        const QString path = env.file(QStringLiteral("finger/%1.pgm").arg(n++, 2, 10, QLatin1Char('0')));
        if (!fpsynth::writePgm(path.toStdString(), img))
            qFatal("cannot write %s", qPrintable(path));
    }
    env.writeFile(QStringLiteral("Velmora.Ini"), "[Station]\r\nFingerReader=folder\r\nFingerFolder=finger\r\n");
    env.writeFile(QStringLiteral("Pharvex.ini"), QStringLiteral("[FingerCheck]\r\nTime=%1\r\n").arg(waitSeconds).toLatin1());
}

// The attendance service: reads one request up to its "FF" and answers with
// the reply's pieces (each combined), a short pause between two pieces; an
// empty piece closes the connection.
class Service : public QObject {
public:
    explicit Service(QList<QByteArray> reply = {QByteArrayLiteral("EE1FF")}) : m_reply(std::move(reply))
    {
        if (!m_server.listen(QHostAddress::LocalHost))
            qFatal("cannot listen");
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                ++connections;
                connect(s, &QTcpSocket::readyRead, this, [this, s] { onRead(s); });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }

    int connections = 0;
    // Each request as received, still combined.
    QList<QByteArray> requests;

private:
    void onRead(QTcpSocket *s)
    {
        m_buffer += s->readAll();
        if (!combined(m_buffer).endsWith("FF"))
            return;
        requests << m_buffer;
        m_buffer.clear();
        int delay = 0;
        for (const QByteArray &piece : m_reply) {
            QTimer::singleShot(delay, s, [s, piece] {
                if (piece.isEmpty()) {
                    s->disconnectFromHost();
                    return;
                }
                s->write(combined(piece));
                s->flush();
            });
            delay += 150;
        }
    }

    QTcpServer m_server;
    QList<QByteArray> m_reply;
    QByteArray m_buffer;
};

// A service whose connections never complete: its queue of connections is
// full, so a connection attempt waits until the caller gives up.
class StuckService {
public:
    StuckService()
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&a), len) != 0 || ::listen(m_listener, 0) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&a), &len) != 0
            || ::connect(m_filler, reinterpret_cast<sockaddr *>(&a), len) != 0)
            qFatal("cannot set up a stuck service");
        m_port = ntohs(a.sin_port);
    }
    ~StuckService()
    {
        ::close(m_filler);
        ::close(m_listener);
    }
    StuckService(const StuckService &) = delete;
    StuckService &operator=(const StuckService &) = delete;
    quint16 port() const { return m_port; }

private:
    int m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    int m_filler = ::socket(AF_INET, SOCK_STREAM, 0);
    quint16 m_port = 0;
};

// A port nobody listens on.
inline quint16 closedPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost);
    return s.serverPort();
}
}
