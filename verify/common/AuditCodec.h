#pragma once
// What the verification libraries store: queue values scrambled byte by byte
// and written as lower-case hexadecimal digits, templates scrambled but for
// their last byte, and the day counters enciphered (RC2 with a key derived
// from a pass phrase, as the counters were always written) in hexadecimal.
// Texts become bytes in the Chinese national code page first (GBK, and
// GB18030 for what GBK cannot hold).
#include <QByteArray>
#include <QString>
#include <optional>

namespace AuditCodec {
QByteArray toAnsi(const QString &text);
QString fromAnsi(const QByteArray &bytes);

// Appends the scrambled hexadecimal form of `in` (nothing for an empty text).
void ScrambleToHex(QString &out, const QString &in);
inline QString scrambled(const QString &in)
{
    QString s;
    ScrambleToHex(s, in);
    return s;
}
// Replaces `out` with the text whose scrambled form `hex` is: at most 1023
// bytes, read up to the first zero byte.
void UnscrambleFromHex(QString &out, const QString &hex);
// One byte per pair of digits, `len / 2` of them; a trailing odd digit is
// ignored. Returns the number of bytes written.
int HexToBytes(unsigned char *dst, const char *hex, int len);
QByteArray hexToBytes(const QByteArray &hex);
// Combines bytes 0 to 254 with the scramble byte; byte 255 stays.
void ScrambleTemplate(unsigned char *buffer);

// The day counters' cipher. Without a pass phrase nothing enciphers.
class CounterCipher {
public:
    explicit CounterCipher(const QByteArray &passPhrase);
    bool isValid() const { return !m_key.isEmpty(); }
    // Decimal text, padded and enciphered: 16 hex digits up to 7 characters, 32 up to 15.
    QString encipher(qint64 value) const;
    // The counter of a stored text: empty gives 0; anything that does not
    // decipher to a whole non-negative number gives nothing.
    std::optional<qint64> decipher(const QString &hex) const;

private:
    QByteArray m_key;
};

// The counter pass phrase from the per-user settings (section "Ordwell",
// value "CounterPhrase"); empty when it was never set.
QByteArray counterPassPhrase();

// An answer as it may be logged: an identity card number in it keeps only its
// last four characters.
QString maskedAnswer(const QString &answer);
}
