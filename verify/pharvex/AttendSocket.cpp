/*
 * Carries attendance requests over one TCP connection and turns the replies into signals. A
 * request made while the connection is still being set up waits in m_pending until onConnected
 * writes it. From writeRequest on, m_awaiting marks that a reply is due; it ends in finishReply
 * when the reply is complete, when m_replyLimit runs out or when the service disconnects. Two
 * single-shot timers bound the connecting and the answering separately.
 */
#include "AttendSocket.h"
#include "LogFile.h"

CAttendSocket::CAttendSocket(QObject *parent) : QObject(parent)
{
    m_limit.setSingleShot(true);
    connect(&m_limit, &QTimer::timeout, this, &CAttendSocket::onTimeout);
    m_replyLimit.setSingleShot(true);
    connect(&m_replyLimit, &QTimer::timeout, this, [this] {
        // With nothing received there is no reply to read, so the wait ends without a status line.
        if (!m_reply.isEmpty())
            finishReply();
        m_awaiting = false;
    });
    connect(&m_socket, &QTcpSocket::connected, this, &CAttendSocket::onConnected);
    connect(&m_socket, &QTcpSocket::errorOccurred, this, &CAttendSocket::onError);
    connect(&m_socket, &QTcpSocket::readyRead, this, &CAttendSocket::onReadyRead);
    // A reply cut short by the service is read as far as it came.
    connect(&m_socket, &QTcpSocket::disconnected, this, [this] {
        m_connected = false;
        if (m_awaiting && !m_reply.isEmpty())
            finishReply();
        m_awaiting = false;
        m_replyLimit.stop();
    });
}

CAttendSocket::~CAttendSocket()
{
    // Nothing reaches the window while it goes.
    m_socket.disconnect(this);
    shutdown();
}

void CAttendSocket::connectToService(const QString &address, int port)
{
    if (port < 1 || port > 65535) {
        LogPrintf(1, QStringLiteral("考勤服务端口无效: %1").arg(port));
        // After the window has put up its first lines.
        QTimer::singleShot(0, this, [this] { emit statusLine(QStringLiteral("连接服务器失败...")); });
        return;
    }
    m_socket.connectToHost(address, quint16(port));
    m_limit.start(ConnectLimitMs);
}

void CAttendSocket::onConnected()
{
    m_limit.stop();
    m_connected = true;
    emit statusLine(QStringLiteral("连接服务器成功..."));
    if (!m_pending.isEmpty()) {
        writeRequest(m_pending);
        m_pending.clear();
    }
}

void CAttendSocket::onError(QAbstractSocket::SocketError error)
{
    // An error on an established connection is left to the disconnected handler, which can still
    // read a partial reply.
    if (m_socket.state() == QAbstractSocket::ConnectedState || m_connected)
        return;
    m_limit.stop();
    // The held request goes with the failed attempt, as no later connection will send it.
    m_pending.clear();
    LogPrintf(1, QStringLiteral("考勤服务连接失败: %1").arg(m_socket.errorString()));
    if (error == QAbstractSocket::ConnectionRefusedError)
        emit statusLine(QStringLiteral("连接服务器失败..."));
}

void CAttendSocket::onTimeout()
{
    if (m_connected)
        return;
    m_socket.abort();
    m_pending.clear();
    LogPrintf(1, QStringLiteral("考勤服务连接超时"));
    emit statusLine(QStringLiteral("连接服务器失败..."));
}

void CAttendSocket::sendRequest(const QByteArray &bytes)
{
    // Whatever was gathered for an earlier request is dropped, so that it is not read as the
    // answer to this one.
    m_reply.clear();
    m_awaiting = false;
    m_replyLimit.stop();
    // While connecting, one request is held and a second replaces it. In any other unconnected
    // state nothing is kept.
    if (m_connected)
        writeRequest(bytes);
    else if (m_socket.state() == QAbstractSocket::ConnectingState
             || m_socket.state() == QAbstractSocket::HostLookupState)
        m_pending = bytes;
}

void CAttendSocket::writeRequest(const QByteArray &bytes)
{
    m_reply.clear();
    m_awaiting = true;
    m_socket.write(bytes);
    m_replyLimit.start(ReplyLimitMs);
}

void CAttendSocket::onReadyRead()
{
    if (!m_awaiting) {
        // Reading the bytes away keeps them from waiting in the socket and being taken for the
        // next reply.
        m_socket.readAll();
        return;
    }
    // Read only what the reply may still hold; the rest is not ours to keep.
    while (m_socket.bytesAvailable() > 0) {
        const QByteArray chunk = m_socket.read(AttendProtocol::MaxReply);
        if (chunk.isEmpty())
            break;
        m_reply.add(chunk);
        if (m_reply.complete()) {
            finishReply();
            m_socket.readAll();
            return;
        }
    }
}

void CAttendSocket::finishReply()
{
    // The text is copied and the state reset before any signal goes out, so a slot that sends a
    // new request at once does not have its m_awaiting and timer undone here.
    const QByteArray plain = m_reply.plain();
    m_reply.clear();
    m_awaiting = false;
    m_replyLimit.stop();
    const QString line = AttendProtocol::replyLine(plain);
    LogPrintf(1, QStringLiteral("考勤回复:%1").arg(AttendProtocol::replyNumber(plain)));
    if (!line.isEmpty())
        emit statusLine(line);
    if (AttendProtocol::replyNumber(plain) == 1)
        emit attendanceRecorded();
}

void CAttendSocket::shutdown()
{
    m_limit.stop();
    m_replyLimit.stop();
    // Cleared before the abort, so that the disconnected handler finds no reply due and emits no
    // status line during shutdown.
    m_awaiting = false;
    m_pending.clear();
    m_connected = false;
    if (m_socket.state() != QAbstractSocket::UnconnectedState)
        m_socket.abort();
}
