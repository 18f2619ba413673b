#pragma once
// The attendance service's messages: a request "EE<store code>#<identity card
// number>FF" and a reply number between "EE" and "FF", every byte combined
// with the service's byte. A reply is outside input: it is gathered up to its
// "FF" (or 1024 bytes) and read only within the bytes received.
#include <QByteArray>
#include <QString>

namespace AttendProtocol {
inline constexpr int MaxReply = 1024;

// The request as sent: the text's bytes, no terminating zero, each combined.
QByteArray request(const QString &entCode, const QString &idCard);
// Both directions use the same combination.
QByteArray combine(const QByteArray &bytes);

// Collects the pieces of one reply as they arrive.
class ReplyReader {
public:
    // Adds received bytes as they came off the wire; at most MaxReply are kept.
    void add(const QByteArray &received);
    // True when the reply holds "EE" and a "FF" after it, or is full.
    bool complete() const;
    bool isEmpty() const { return m_plain.isEmpty(); }
    QByteArray plain() const { return m_plain; }
    void clear() { m_plain.clear(); }

private:
    QByteArray m_plain;
};

// The status line a reply shows: "考勤失败..." without "EE" or the "FF" after
// it; the line of its number 0 to 4; nothing for any other number or text.
QString replyLine(const QByteArray &plain);
// The number between "EE" and "FF", -1 when there is none or it is not a number.
int replyNumber(const QByteArray &plain, bool *framed = nullptr);
}
