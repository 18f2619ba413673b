/*
 * Reads numbers out of text by several rules of differing strictness. leadingNumber takes what it
 * can from the front and falls back to 0, while the 16-bit conversions want the whole text and
 * give nullopt on failure. readNumber and isNumberPrefix share one splitter, so a text that reads
 * as an amount also passes as the beginning of one. No function keeps state between calls.
 */
#include "VbConv.h"

#include <cmath>
#include <limits>

QString leadingNumberText(const QString &text)
{
    int i = 0;
    const int n = text.size();
    while (i < n && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
        ++i;
    QString num;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        num += text[i++];
    bool dot = false;
    for (; i < n; ++i) {
        const QChar c = text[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            num += c;
        else if (c == QLatin1Char('.') && !dot) {
            dot = true;
            num += c;
        } else
            break;
    }
    return num;
}

double leadingNumber(const QString &text)
{
    bool ok = false;
    const double v = leadingNumberText(text).toDouble(&ok);
    return ok ? v : 0.0;
}

std::optional<short> toInt16HalfEven(double v)
{
    const double r = std::nearbyint(v);   // default rounding mode: half to even
    // The range is tested on the rounded value: 32767.4 is kept as 32767, but 32767.5 becomes
    // 32768 and is refused. The test must precede the cast, which is undefined for values a short
    // cannot hold.
    if (!std::isfinite(r) || r < -32768.0 || r > 32767.0)
        return std::nullopt;
    return static_cast<short>(r);
}

std::optional<short> textToInt16(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return toInt16HalfEven(v);
}

bool isNumericText(const QString &text)
{
    const QString t = text.trimmed();
    int i = 0;
    const int n = static_cast<int>(t.size());
    if (i < n && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
        ++i;
    bool digits = false;
    // A comma counts only after a first digit, and group sizes are not checked: "1,2" passes, ",5"
    // does not.
    while (i < n && ((t[i] >= QLatin1Char('0') && t[i] <= QLatin1Char('9')) || (digits && t[i] == QLatin1Char(',')))) {
        if (t[i] != QLatin1Char(','))
            digits = true;
        ++i;
    }
    if (i < n && t[i] == QLatin1Char('.')) {
        ++i;
        while (i < n && t[i] >= QLatin1Char('0') && t[i] <= QLatin1Char('9')) {
            digits = true;
            ++i;
        }
    }
    if (!digits)
        return false;
    if (i < n && (t[i] == QLatin1Char('e') || t[i] == QLatin1Char('E') || t[i] == QLatin1Char('d') || t[i] == QLatin1Char('D'))) {
        ++i;
        if (i < n && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
            ++i;
        bool exp = false;
        while (i < n && t[i] >= QLatin1Char('0') && t[i] <= QLatin1Char('9')) {
            exp = true;
            ++i;
        }
        if (!exp)
            return false;
    }
    return i == n;
}

namespace {
bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Splits a trimmed text into sign, whole digits and fraction digits; false
// when it is not of the one number form (the digits may be missing).
bool splitNumber(const QString &t, bool &negative, QString &whole, QString &fraction, bool &point)
{
    qsizetype i = 0;
    const qsizetype n = t.size();
    negative = false;
    point = false;
    if (i < n && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+')))
        negative = t[i++] == QLatin1Char('-');
    while (i < n && isAsciiDigit(t[i]))
        whole += t[i++];
    if (i < n && t[i] == QLatin1Char('.')) {
        point = true;
        ++i;
        while (i < n && isAsciiDigit(t[i]))
            fraction += t[i++];
    }
    return i == n;
}
}

NumberRead readNumber(const QString &text)
{
    NumberRead r;
    bool negative = false;
    bool point = false;
    QString whole;
    QString fraction;
    if (!splitNumber(text.trimmed(), negative, whole, fraction, point) || (whole.isEmpty() && fraction.isEmpty()))
        return r;
    // Trailing zeros of the fraction are exact; a fifth digit that is not 0 is not.
    while (fraction.size() > 4 && fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    if (fraction.size() > 4)
        return r;
    // Set before the size tests, so that a too large number still reports its sign.
    r.negative = negative;
    int first = 0;
    // Leading zeros must not count towards the 15 digits below; the last digit stays, so "000"
    // becomes "0".
    while (first < whole.size() - 1 && whole[first] == QLatin1Char('0'))
        ++first;
    whole = whole.mid(first);
    // int64 counts of 1/10000 hold at most 922,337,203,685,477 whole units.
    if (whole.size() > 15) {
        r.status = NumberRead::TooLarge;
        return r;
    }
    const qint64 units = whole.isEmpty() ? 0 : whole.toLongLong();
    // Stops one whole unit short of the limit, at 922,337,203,685,476, so that adding any fraction
    // below cannot overflow.
    if (units > std::numeric_limits<qint64>::max() / Money::Scale - 1) {
        r.status = NumberRead::TooLarge;
        return r;
    }
    // "12.5" gives 12 * 10000 + 5000 = 125000. The sign comes from the flag because the whole part
    // of "-0.5" is 0 and cannot carry it.
    qint64 raw = units * Money::Scale + fraction.leftJustified(4, QLatin1Char('0')).toLongLong();
    r.value = Money::fromRaw(negative ? -raw : raw);
    r.status = NumberRead::Ok;
    return r;
}

std::optional<Money> numberValue(const QString &text)
{
    const NumberRead r = readNumber(text);
    return r.ok() ? std::optional<Money>(r.value) : std::nullopt;
}

bool isNumberPrefix(const QString &text)
{
    bool negative = false;
    bool point = false;
    QString whole;
    QString fraction;
    // Missing digits, a fifth decimal and the size are not tested here: "1.23456" passes although
    // readNumber refuses it.
    return splitNumber(text.trimmed(), negative, whole, fraction, point);
}
