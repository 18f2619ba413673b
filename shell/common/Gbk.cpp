/*
 * Turns Unicode text into GBK bytes one character at a time. encode walks the text by code point
 * and asks encodeChar for each; ASCII is answered directly, and the rest goes through the calling
 * thread's own iconv descriptor. An empty result means no bytes could be produced, and encode then
 * writes question marks.
 */
#include "Gbk.h"

#include <iconv.h>

namespace {
// One converter per thread; iconv descriptors must not be shared.
class Converter {
public:
    Converter() : m_cd(iconv_open("GBK", "UTF-32LE")) {}
    ~Converter()
    {
        if (m_cd != reinterpret_cast<iconv_t>(-1))
            iconv_close(m_cd);
    }
    QByteArray convert(char32_t ch)
    {
        if (m_cd == reinterpret_cast<iconv_t>(-1))
            return ch < 0x80 ? QByteArray(1, static_cast<char>(ch)) : QByteArray();
        // Puts the descriptor back in its initial state, so an earlier failed conversion cannot
        // affect this one.
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        // Low byte first, matching UTF-32LE whatever the host's byte order: U+4E2D goes in as 2D
        // 4E 00 00.
        unsigned char in[4] = {static_cast<unsigned char>(ch & 0xFF), static_cast<unsigned char>((ch >> 8) & 0xFF),
                               static_cast<unsigned char>((ch >> 16) & 0xFF), static_cast<unsigned char>((ch >> 24) & 0xFF)};
        char out[8];
        char *inp = reinterpret_cast<char *>(in);
        char *outp = out;
        size_t inLeft = 4, outLeft = sizeof out;
        if (iconv(m_cd, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1))
            return QByteArray();
        // Flush any shift state (GBK has none, but the call is cheap).
        iconv(m_cd, nullptr, nullptr, &outp, &outLeft);
        return QByteArray(out, static_cast<int>(outp - out));
    }

private:
    iconv_t m_cd;
};

Converter &converter()
{
    thread_local Converter c;
    return c;
}
}

QByteArray Gbk::encodeChar(char32_t ch)
{
    if (ch < 0x80)
        return QByteArray(1, static_cast<char>(ch));
    return converter().convert(ch);
}

QByteArray Gbk::encode(const QString &text)
{
    QByteArray out;
    out.reserve(text.size() * 2);
    forEachChar(text, [&](char32_t cp, int units) {
        const QByteArray b = encodeChar(cp);
        if (b.isEmpty())
            out.append(QByteArray(units, '?'));
        else
            out.append(b);
    });
    return out;
}
