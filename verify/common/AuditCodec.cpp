/*
 * Turns texts, templates and counters into their stored forms and back. Texts pass through
 * convert() into GB18030 bytes, are XORed with ScrambleByte and written as hexadecimal digits;
 * reading runs these steps in reverse. XOR undoes itself, so one constant serves both ways, and
 * changing it would make stored values unreadable. Counters take a separate path through RC2, with
 * a key derived from a pass phrase such as the one counterPassPhrase() reads.
 */
#include "AuditCodec.h"
#include "Rc2.h"
#include "RegSettings.h"
#include "Scramble.h"

#include <QCryptographicHash>
#include <QStringList>
#include <cerrno>
#include <iconv.h>

namespace {
QByteArray convert(const char *to, const char *from, const QByteArray &in)
{
    if (in.isEmpty())
        return QByteArray();
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1))
        return QByteArray();
    // A character can grow: some two-byte UTF-8 letters take four bytes in GB18030. What stays
    // unused is cut off at the end by means of dstLeft.
    QByteArray out(in.size() * 4 + 16, Qt::Uninitialized);
    char *src = const_cast<char *>(in.constData());
    size_t srcLeft = size_t(in.size());
    char *dst = out.data();
    size_t dstLeft = size_t(out.size());
    while (srcLeft > 0) {
        // iconv moves src and dst itself, also when it fails, so the loop resumes at the offending
        // byte: the GB18030 input 41 FF 42 becomes "A?B".
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == size_t(-1)) {
            if (errno == EILSEQ || errno == EINVAL) {
                // A byte that is no character: keep a question mark and go on.
                ++src;
                --srcLeft;
                if (dstLeft > 0) {
                    *dst++ = '?';
                    --dstLeft;
                }
                continue;
            }
            break;
        }
    }
    iconv_close(cd);
    out.truncate(out.size() - qsizetype(dstLeft));
    return out;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
}

namespace AuditCodec {
QByteArray toAnsi(const QString &text)
{
    return convert("GB18030", "UTF-8", text.toUtf8());
}

QString fromAnsi(const QByteArray &bytes)
{
    return QString::fromUtf8(convert("UTF-8", "GB18030", bytes));
}

void ScrambleToHex(QString &out, const QString &in)
{
    static const char digits[] = "0123456789abcdef";
    const QByteArray bytes = toAnsi(in);
    out.reserve(out.size() + bytes.size() * 2);
    for (char c : bytes) {
        const unsigned char b = static_cast<unsigned char>(c) ^ ScrambleByte;
        out += QLatin1Char(digits[b >> 4]);
        out += QLatin1Char(digits[b & 15]);
    }
}

// The caller provides room for len / 2 bytes in dst. The pair "1f" gives 1 * 16 + 15 = 31.
int HexToBytes(unsigned char *dst, const char *hex, int len)
{
    const int n = len / 2;
    for (int i = 0; i < n; ++i) {
        const int hi = hexValue(hex[2 * i]);
        const int lo = hexValue(hex[2 * i + 1]);
        // A pair that is not two digits gives its leading digit, or 0.
        dst[i] = hi < 0 ? 0 : lo < 0 ? static_cast<unsigned char>(hi) : static_cast<unsigned char>(hi * 16 + lo);
    }
    return n;
}

QByteArray hexToBytes(const QByteArray &hex)
{
    QByteArray out(hex.size() / 2, Qt::Uninitialized);
    HexToBytes(reinterpret_cast<unsigned char *>(out.data()), hex.constData(), int(hex.size()));
    return out;
}

void UnscrambleFromHex(QString &out, const QString &hex)
{
    QByteArray bytes = hexToBytes(hex.left(2 * 1023).toLatin1());
    for (auto &c : bytes)
        c = char(static_cast<unsigned char>(c) ^ ScrambleByte);
    // The search comes after the XOR, so a stored byte equal to ScrambleByte is what ends the
    // text.
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    out = fromAnsi(bytes);
}

// Works in place, and a second call restores the buffer, which must hold at least 255 bytes.
void ScrambleTemplate(unsigned char *buffer)
{
    if (!buffer)
        return;
    for (int i = 0; i < 255; ++i)
        buffer[i] ^= ScrambleByte;
}

CounterCipher::CounterCipher(const QByteArray &passPhrase)
{
    // The key stays empty, so isValid() is false and both encipher() and decipher() give nothing.
    if (passPhrase.isEmpty())
        return;
    // MD5 of the phrase; the 40-bit key is its first five bytes followed by
    // eleven zero salt bytes, with an effective key length of 40 bits.
    const QByteArray hash = QCryptographicHash::hash(passPhrase, QCryptographicHash::Md5);
    m_key = hash.left(5) + QByteArray(11, '\0');
}

// Pass no negative value: its minus sign would be enciphered too, and decipher() refuses a text
// with a non-digit.
QString CounterCipher::encipher(qint64 value) const
{
    if (!isValid())
        return QString();
    const Rc2 rc2(m_key, 40);
    return QString::fromLatin1(rc2.encryptCbc(QByteArray::number(value)).toHex());
}

std::optional<qint64> CounterCipher::decipher(const QString &hex) const
{
    if (!isValid())
        return std::nullopt;
    // An empty text counts as 0 only with a valid key; without one it gives nothing.
    if (hex.isEmpty())
        return 0;
    const QByteArray text = hex.toLatin1();
    if (text.size() % 2 != 0 || text.size() > 98)
        return std::nullopt;
    // hexToBytes() turns a bad digit into some byte without reporting it, so the digits are
    // checked first.
    for (char c : text)
        if (hexValue(c) < 0)
            return std::nullopt;
    QByteArray plain;
    // Eighteen digits always fit in a qint64, so longer texts are refused before the conversion.
    if (!Rc2(m_key, 40).decryptCbc(hexToBytes(text), plain) || plain.isEmpty() || plain.size() > 18)
        return std::nullopt;
    // toLongLong() would also accept a sign or surrounding spaces; here digits alone pass.
    for (char c : plain)
        if (c < '0' || c > '9')
            return std::nullopt;
    bool ok = false;
    const qint64 v = plain.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

QByteArray counterPassPhrase()
{
    return RegSettings::read(QStringLiteral("Ordwell"), QStringLiteral("CounterPhrase")).toUtf8();
}

// Only the third part is masked, and only if it is longer than four characters: "2*+*A*+*12345678"
// becomes "2*+*A*+*****5678".
QString maskedAnswer(const QString &answer)
{
    const QString sep = QStringLiteral("*+*");
    QStringList parts = answer.split(sep);
    if (parts.size() < 3 || parts[2].size() <= 4)
        return answer;
    QString &id = parts[2];
    id = QString(id.size() - 4, QLatin1Char('*')) + id.right(4);
    return parts.join(sep);
}
}
