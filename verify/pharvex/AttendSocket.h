#pragma once
// The attendance window's connection to the service: one TCP connection,
// tried once when the window opens, with a time limit so the window never
// waits on it. Everything arrives on the window's thread as Qt signals.
#include "AttendProtocol.h"

#include <QObject>
#include <QTcpSocket>
#include <QTimer>

class CAttendSocket : public QObject {
    Q_OBJECT
public:
    // How long a connection attempt may take.
    static constexpr int ConnectLimitMs = 5000;
    // How long a reply may take once its request is sent; a reply cut short
    // is then read as far as it came.
    static constexpr int ReplyLimitMs = 5000;

    explicit CAttendSocket(QObject *parent = nullptr);
    ~CAttendSocket() override;

    // A port outside 1 to 65535 is no port: nothing is tried.
    void connectToService(const QString &address, int port);
    bool isConnected() const { return m_connected; }
    // Sends one request once connected (at once when connected already);
    // without a connection it is dropped.
    void sendRequest(const QByteArray &bytes);
    // Shuts the connection down in both directions.
    void shutdown();

signals:
    // A status line for the window ("连接服务器成功...", a reply's line, ...).
    void statusLine(const QString &line);
    // The service answered 1: the attendance is recorded.
    void attendanceRecorded();

private:
    void onConnected();
    void onError(QAbstractSocket::SocketError error);
    void onTimeout();
    void onReadyRead();
    void writeRequest(const QByteArray &bytes);
    void finishReply();

    QTcpSocket m_socket;
    QTimer m_limit;
    QTimer m_replyLimit;
    bool m_connected = false;
    // One reply per request: bytes that come while none is awaited are
    // no reply (a tail after it, a stream that never ends).
    bool m_awaiting = false;
    QByteArray m_pending;
    AttendProtocol::ReplyReader m_reply;
};
