/*
 * Turns text into a string of pinyin initials by encoding each character to GBK and looking its
 * bytes up. IndexCode works on area and position: level 1 through a range table, level 2 through a
 * string with one letter per character. GetHelpCode forms a signed number from the two bytes and
 * lets GetCode search a second range table. The two differ on characters they cannot place:
 * IndexCode drops them, GetHelpCode writes "?".
 */
#include "CHelpCode.h"
#include "Gbk.h"

#include <QByteArray>
#include <array>

extern const char *const kLevel2Initials;

namespace {
// Both ends are inclusive; the two tables use it with different numberings, so their entries
// cannot be mixed.
struct Range {
    int from;
    int to;
    char letter;
};

// Level-1 characters are ordered by reading: inclusive area-position ranges.
constexpr std::array<Range, 23> kLevel1{{
    {1601, 1636, 'a'}, {1637, 1832, 'b'}, {1833, 2077, 'c'}, {2078, 2273, 'd'}, {2274, 2301, 'e'},
    {2302, 2432, 'f'}, {2433, 2593, 'g'}, {2594, 2786, 'h'}, {2787, 3105, 'j'}, {3106, 3211, 'k'},
    {3212, 3471, 'l'}, {3472, 3634, 'm'}, {3635, 3721, 'n'}, {3722, 3729, 'o'}, {3730, 3857, 'p'},
    {3858, 4026, 'q'}, {4027, 4085, 'r'}, {4086, 4389, 's'}, {4390, 4557, 't'}, {4558, 4683, 'w'},
    {4684, 4924, 'x'}, {4925, 5248, 'y'}, {5249, 5589, 'z'},
}};

// Raw signed codes; no "o" here, those characters fall into "n".
constexpr std::array<Range, 22> kRaw{{
    {-20416, -20283, 'a'}, {-20282, -19776, 'b'}, {-19775, -19219, 'c'}, {-19218, -18711, 'd'},
    {-18710, -18527, 'e'}, {-18526, -18240, 'f'}, {-18239, -17923, 'g'}, {-17922, -17418, 'h'},
    {-17417, -16475, 'j'}, {-16474, -16213, 'k'}, {-16212, -15641, 'l'}, {-15640, -15166, 'm'},
    {-15165, -14915, 'n'}, {-14914, -14631, 'p'}, {-14630, -14150, 'q'}, {-14149, -14091, 'r'},
    {-14090, -13319, 's'}, {-13318, -12839, 't'}, {-12838, -12557, 'w'}, {-12556, -11848, 'x'},
    {-11847, -11056, 'y'}, {-11055, -352, 'z'},
}};

QString charText(char32_t cp)
{
    return QString::fromUcs4(&cp, 1);
}
}

const QString &CHelpCode::level2Table()
{
    // Built once at the first call; the returned reference stays valid for the rest of the
    // program.
    static const QString t = QString::fromLatin1(kLevel2Initials);
    return t;
}

QString CHelpCode::IndexCode(const QString &IndexTxt) const
{
    QString out;
    Gbk::forEachChar(IndexTxt, [&](char32_t cp, int) {
        const QByteArray b = Gbk::encodeChar(cp);
        if (b.size() == 1) {
            out += charText(cp);
            // Leaves only the callback, so the walk goes on with the next character.
            return;
        }
        if (b.size() != 2)
            return;
        const int lead = static_cast<unsigned char>(b[0]);
        const int trail = static_cast<unsigned char>(b[1]);
        // GB2312 positions run 1 to 94 (trail bytes A1 to FE); anything else is a
        // GBK extension character outside both levels.
        if (lead < 0xA1 || trail < 0xA1)
            return;
        const int area = lead - 160;
        const int pos = trail - 160;
        // Bytes B0 A1 give area 16, position 1 and number 1601, which is "a".
        const int number = area * 100 + pos;
        for (const Range &r : kLevel1) {
            if (number >= r.from && number <= r.to) {
                out += QLatin1Char(r.letter);
                return;
            }
        }
        // Areas 56 to 87 hold 94 characters each, so 5601 maps to index 0, 5701 to 94 and 8794 to
        // 3007. Symbols in the low areas match neither level and add nothing.
        if (number >= 5601 && number <= 8794) {
            const int idx = pos + 94 * (area - 56) - 1;
            const QString &t = level2Table();
            if (idx >= 0 && idx < t.size())
                out += t.at(idx);
        }
    });
    return out;
}

QString CHelpCode::GetCode(int strAscii) const
{
    // Single-byte characters keep their case, while the table letters are lower case.
    if (strAscii >= 0 && strAscii <= 255)
        return QString(QChar(strAscii));
    for (const Range &r : kRaw)
        if (strAscii >= r.from && strAscii <= r.to)
            return QString(QLatin1Char(r.letter));
    return QStringLiteral("?");
}

QString CHelpCode::GetHelpCode(const QString &text) const
{
    // IndexCode returns an empty string here instead.
    if (text.isEmpty())
        return QStringLiteral("?");
    QString out;
    Gbk::forEachChar(text, [&](char32_t cp, int units) {
        const QByteArray b = Gbk::encodeChar(cp);
        if (b.size() == 1) {
            out += GetCode(static_cast<unsigned char>(b[0]));
        } else if (b.size() == 2) {
            // Bytes B0 A1 give 45217 - 65536 = -20319, which is "a". Double-byte codes come out
            // negative and so never meet the 0 to 255 branch of GetCode.
            const int code = static_cast<unsigned char>(b[0]) * 256 + static_cast<unsigned char>(b[1]) - 65536;
            out += GetCode(code);
        } else {
            // A character the code page cannot hold reads as "?".
            out += QString(units, QLatin1Char('?'));
        }
    });
    // The limit of 0x80 confines the test to ASCII digits, as isDigit also accepts other scripts;
    // "12A" becomes "?12A".
    if (!out.isEmpty() && out.at(0).isDigit() && out.at(0).unicode() < 0x80)
        out.prepend(QLatin1Char('?'));
    return out;
}

const CHelpCode &gHelpCode()
{
    static const CHelpCode instance;
    return instance;
}
