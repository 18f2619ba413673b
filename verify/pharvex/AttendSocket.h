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

    explicit CAttendSocket(QObject *parent = nullptr);
    ~CAttendSocket() override;

    void connectToService(const QString &address, quint16 port);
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
    void finishReply();

    QTcpSocket m_socket;
    QTimer m_limit;
    bool m_connected = false;
    QByteArray m_pending;
    AttendProtocol::ReplyReader m_reply;
};
