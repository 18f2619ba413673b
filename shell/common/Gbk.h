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
}
