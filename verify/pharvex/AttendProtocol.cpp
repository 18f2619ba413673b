/*
 * Turns a store code and identity card number into the bytes of an attendance request, and reply
 * bytes into a status line. The path of a reply is ReplyReader::add, which decodes each piece on
 * arrival, then complete, and then replyLine, which gets its number from replyNumber.
 */
#include "AttendProtocol.h"
#include "AuditCodec.h"
#include "Scramble.h"

namespace AttendProtocol {
QByteArray combine(const QByteArray &bytes)
{
    QByteArray out(bytes);
    for (char &c : out)
        c = char(static_cast<unsigned char>(c) ^ AttendProtocolByte);
    return out;
}

QByteArray request(const QString &entCode, const QString &idCard)
{
    const QByteArray text = QByteArrayLiteral("EE") + AuditCodec::toAnsi(entCode) + '#' + AuditCodec::toAnsi(idCard)
                            + QByteArrayLiteral("FF");
    return combine(text);
}

void ReplyReader::add(const QByteArray &received)
{
    // Whatever would exceed MaxReply is dropped: with 1000 bytes held, a piece of 100 adds only
    // its first 24.
    const qsizetype room = MaxReply - m_plain.size();
    if (room > 0)
        m_plain += combine(received.left(room));
}

bool ReplyReader::complete() const
{
    if (m_plain.size() >= MaxReply)
        return true;
    // The search runs over all the text gathered so far, so a marker split between two pieces is
    // still found.
    const qsizetype ee = m_plain.indexOf("EE");
    return ee >= 0 && m_plain.indexOf("FF", ee + 2) >= 0;
}

int replyNumber(const QByteArray &plain, bool *framed)
{
    if (framed)
        *framed = false;
    const qsizetype ee = plain.indexOf("EE");
    if (ee < 0)
        return -1;
    const qsizetype ff = plain.indexOf("FF", ee + 2);
    if (ff < 0)
        return -1;
    if (framed)
        *framed = true;
    // For "EE1FF" ee is 0 and ff is 3, so one byte from offset 2 is taken: "1".
    const QByteArray digits = plain.mid(ee + 2, ff - ee - 2);
    bool ok = false;
    const int n = digits.toInt(&ok, 10);
    return ok && n >= 0 ? n : -1;
}

QString replyLine(const QByteArray &plain)
{
    // framed separates the two meanings of -1: no frame gives the failure line, a frame without a
    // usable number gives an empty line.
    bool framed = false;
    const int n = replyNumber(plain, &framed);
    if (!framed)
        return QStringLiteral("考勤失败...");
    switch (n) {
    case 0:
        return QStringLiteral("考勤失败...");
    case 1:
        return QStringLiteral("考勤成功...");
    case 2:
        return QStringLiteral("无效考勤...");
    case 3:
        return QStringLiteral("考勤分店编号不存在...");
    case 4:
        return QStringLiteral("药师信息不存在...");
    default:
        return QString();
    }
}
}
