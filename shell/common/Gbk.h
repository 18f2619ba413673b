#pragma once
// The Chinese code page (GBK, code page 936) through iconv: byte codes of
// characters for help codes, byte lengths of field values and display widths.
#include <QByteArray>
#include <QString>

namespace Gbk {
// The GBK bytes of one character (one or two), empty when GBK has no code for it.
QByteArray encodeChar(char32_t ch);
// The GBK bytes of a text; a character GBK cannot hold becomes one "?" per
// UTF-16 unit, as the code-page conversion of the desktop does.
QByteArray encode(const QString &text);

// Calls fn(codePoint, units) for each character of the text, a surrogate pair
// being one character of two UTF-16 units.
template <typename Fn>
void forEachChar(const QString &text, Fn fn)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            fn(QChar::surrogateToUcs4(c, text.at(i + 1)), 2);
            ++i;
        } else {
            fn(char32_t(c.unicode()), 1);
        }
    }
}
}
