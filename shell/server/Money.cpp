/*
 * Does exact decimal arithmetic on 64-bit counts of ten-thousandths. Intermediate values are
 * worked out in 128 bits, rounded by one shared routine where digits must go, and range-checked
 * before they are narrowed again. Text parsing reports bad or oversized input as an empty
 * optional, whereas the operators and conversions throw DbError. Formatting does neither, since it
 * never narrows back to a signed 64-bit count.
 */
#include "Money.h"
#include "DbError.h"

#include <limits>

namespace {
[[noreturn]] void overflow()
{
    throw DbError(QStringLiteral("溢出"), 6);
}

int64_t checked(__int128 v)
{
    if (v > std::numeric_limits<int64_t>::max() || v < std::numeric_limits<int64_t>::min())
        overflow();
    return static_cast<int64_t>(v);
}

constexpr int64_t pow10(int n)
{
    int64_t p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

// num/den rounded half away from zero, without a range check.
__int128 roundDiv(__int128 num, __int128 den)
{
    // With the denominator made positive, the sign of the result rests on num alone.
    if (den < 0) { num = -num; den = -den; }
    const bool neg = num < 0;
    const __int128 a = neg ? -num : num;
    __int128 q = a / den;
    // Works on magnitudes, so halves move away from zero on both sides: -7/2 has a = 7, q = 3,
    // remainder 1, and 1 * 2 >= 2 gives -4.
    if ((a % den) * 2 >= den)
        ++q;
    return neg ? -q : q;
}

// Digits of the whole part: plain, or grouped by commas in whole threes
// ("1,234,567"); anything else is not an amount. A grouped number never starts
// with a zero group: "0,500" is a decimal comma, not five hundred.
bool wholeDigits(const QString &t, int from, int to, QString *digits)
{
    const QString part = t.mid(from, to - from);
    if (!part.contains(QLatin1Char(','))) {
        *digits = part;
        return true;
    }
    const QStringList groups = part.split(QLatin1Char(','));
    for (int g = 0; g < groups.size(); ++g) {
        const int n = int(groups[g].size());
        // The n < 1 test must come first, as it keeps groups[0][0] from reading an empty group
        // (",123"). Characters are not checked for being digits here; parse does that afterwards.
        if (g == 0 ? (n < 1 || n > 3 || groups[g][0] == QLatin1Char('0')) : n != 3)
            return false;
    }
    *digits = groups.join(QString());
    return true;
}
}

int64_t roundHalfAwayDiv(__int128 num, __int128 den)
{
    if (den == 0)
        throw DbError(QStringLiteral("除数为零"), 11);
    return checked(roundDiv(num, den));
}

Money Money::fromInt(int64_t units)
{
    return fromRaw(checked(static_cast<__int128>(units) * Scale));
}

std::optional<Money> Money::parse(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool neg = false;
    int i = 0;
    if (t[0] == QLatin1Char('-') || t[0] == QLatin1Char('+')) {
        neg = t[0] == QLatin1Char('-');
        ++i;
    }
    int dot = int(t.indexOf(QLatin1Char('.'), i));
    if (dot < 0)
        dot = int(t.size());
    QString whole;
    if (!wholeDigits(t, i, dot, &whole))
        return std::nullopt;
    const QString fraction = dot < t.size() ? t.mid(dot + 1) : QString();
    // One side of the point may be missing, so ".5" and "5." are amounts, but a lone sign or point
    // is not.
    if (whole.isEmpty() && fraction.isEmpty())
        return std::nullopt;
    __int128 w = 0;
    for (const QChar c : whole) {
        if (!c.isDigit())
            return std::nullopt;
        w = w * 10 + c.digitValue();
        // Tested after each digit, so a very long number is refused before w can overflow 128
        // bits.
        if (w > std::numeric_limits<int64_t>::max())
            return std::nullopt;
    }
    __int128 frac = 0;       // fraction digits, the first eighteen of them
    __int128 fracDen = 1;
    for (const QChar c : fraction) {
        if (!c.isDigit())
            return std::nullopt;
        // Later digits are still checked but not used: they cannot alter a rounding decided at the
        // fifth decimal. The cap keeps frac * Scale within 128 bits.
        if (fracDen < pow10(18)) {
            frac = frac * 10 + c.digitValue();
            fracDen *= 10;
        }
    }
    // A carry passes into the whole part by itself: "1.99995" gives 10000 + 10000 = 20000, which
    // is 2.
    const __int128 raw = w * Scale + roundDiv(frac * Scale, fracDen);
    const __int128 v = neg ? -raw : raw;
    if (v > std::numeric_limits<int64_t>::max() || v < std::numeric_limits<int64_t>::min())
        return std::nullopt;
    return fromRaw(static_cast<int64_t>(v));
}

Money Money::rounded(int decimals) const
{
    if (decimals >= 4)
        return *this;
    if (decimals < 0)
        decimals = 0;
    const int64_t step = pow10(4 - decimals);
    // Rounding up near the end of the range can leave 64 bits, hence the check.
    return fromRaw(checked(roundDiv(m_raw, step) * step));
}

QString Money::toString(int decimals) const
{
    // Worked in 128 bits, so rounding at the ends of the range cannot overflow.
    decimals = std::clamp(decimals, 0, 4);
    const int64_t step = pow10(4 - decimals);
    const __int128 r = roundDiv(m_raw, step) * step;
    // The sign is read after rounding, so raw -40 at two places prints "0.00" without a minus.
    const bool neg = r < 0;
    const unsigned __int128 a = static_cast<unsigned __int128>(neg ? -r : r);
    const uint64_t units = static_cast<uint64_t>(a / Scale);   // at most 2^63 / 10^4 + 1
    // Written backwards into one buffer: long lists format hundreds of
    // thousands of figures.
    char buf[32];
    char *p = buf + sizeof buf;
    if (decimals > 0) {
        // r is a multiple of step, so this division is exact: raw 12350 at two places becomes
        // 12400, then 2400 / 100 = 24, printed "1.24".
        uint64_t frac = static_cast<uint64_t>(a % Scale) / static_cast<uint64_t>(step);
        for (int i = 0; i < decimals; ++i) {
            *--p = static_cast<char>('0' + frac % 10);
            frac /= 10;
        }
        *--p = '.';
    }
    uint64_t u = units;
    do {
        *--p = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (neg)
        *--p = '-';
    return QString::fromLatin1(p, static_cast<qsizetype>(buf + sizeof buf - p));
}

QString Money::toPlainString() const
{
    QString s = toString(4);
    // Four places guarantee a point, which stops the loop before zeros of the whole part:
    // "100.0000" ends as "100".
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    return s;
}

// Negating the lowest 64-bit value has no 64-bit result; widening first lets checked report it.
Money Money::operator-() const { return fromRaw(checked(-static_cast<__int128>(m_raw))); }
Money Money::operator+(Money o) const { return fromRaw(checked(static_cast<__int128>(m_raw) + o.m_raw)); }
Money Money::operator-(Money o) const { return fromRaw(checked(static_cast<__int128>(m_raw) - o.m_raw)); }
Money Money::operator*(Money o) const { return fromRaw(roundHalfAwayDiv(static_cast<__int128>(m_raw) * o.m_raw, Scale)); }
Money Money::operator*(int64_t n) const { return fromRaw(checked(static_cast<__int128>(m_raw) * n)); }
// Scaling the dividend first keeps four places: 1 / 3 is 10000 * 10000 / 30000 = 3333.
Money Money::operator/(Money o) const { return fromRaw(roundHalfAwayDiv(static_cast<__int128>(m_raw) * Scale, o.m_raw)); }
Money Money::operator/(int64_t n) const { return fromRaw(roundHalfAwayDiv(m_raw, n)); }

Money Money::lineAmount(Money price, Money quantity, Money ratePercent)
{
    __int128 num = 0;
    // Two raw counts always fit in 128 bits, but a third factor may not.
    if (__builtin_mul_overflow(static_cast<__int128>(price.raw()) * quantity.raw(), static_cast<__int128>(ratePercent.raw()), &num))
        throw DbError(QStringLiteral("溢出"), 6);
    // Dividing by 10^12 yields whole fen, then times 100 a raw count: 1.25 x 3 at 90 percent is
    // 337.5, rounded to 338, stored as 33800.
    const __int128 den = static_cast<__int128>(Scale) * Scale * 100 * 100;
    return fromRaw(checked(static_cast<__int128>(roundHalfAwayDiv(num, den)) * (Scale / 100)));
}
