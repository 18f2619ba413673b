#include "Money.h"

#include <limits>
#include <stdexcept>

namespace {
int64_t checked(__int128 v)
{
    if (v > std::numeric_limits<int64_t>::max() || v < std::numeric_limits<int64_t>::min())
        throw std::overflow_error("amount out of range");
    return static_cast<int64_t>(v);
}
constexpr int64_t pow10(int n)
{
    int64_t p = 1;
    while (n-- > 0) p *= 10;
    return p;
}
}

int64_t roundHalfAwayDiv(__int128 num, __int128 den)
{
    if (den == 0)
        throw std::domain_error("division by zero");
    if (den < 0) { num = -num; den = -den; }
    const bool neg = num < 0;
    __int128 a = neg ? -num : num;
    __int128 q = a / den;
    __int128 r = a % den;
    if (r * 2 >= den)
        ++q;
    return checked(neg ? -q : q);
}

std::optional<Money> Money::parse(const QString &text)
{
    QString t = text.trimmed();
    t.remove(QLatin1Char(','));
    if (t.isEmpty())
        return std::nullopt;
    bool neg = false;
    int i = 0;
    if (t[0] == QLatin1Char('-') || t[0] == QLatin1Char('+')) {
        neg = t[0] == QLatin1Char('-');
        ++i;
    }
    __int128 whole = 0;
    int digits = 0;
    for (; i < t.size() && t[i].isDigit(); ++i, ++digits) {
        whole = whole * 10 + t[i].digitValue();
        if (whole > std::numeric_limits<int64_t>::max())
            return std::nullopt;
    }
    __int128 frac = 0;       // all fraction digits
    __int128 fracDen = 1;
    if (i < t.size() && t[i] == QLatin1Char('.')) {
        ++i;
        for (; i < t.size() && t[i].isDigit(); ++i, ++digits) {
            if (fracDen < pow10(18)) {
                frac = frac * 10 + t[i].digitValue();
                fracDen *= 10;
            }
        }
    }
    if (i != t.size() || digits == 0)
        return std::nullopt;
    try {
        __int128 raw = whole * Scale + roundHalfAwayDiv(frac * Scale, fracDen);
        return fromRaw(checked(neg ? -raw : raw));
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

Money Money::rounded(int decimals) const
{
    if (decimals >= 4)
        return *this;
    if (decimals < 0)
        decimals = 0;
    const int64_t step = pow10(4 - decimals);
    return fromRaw(checked(static_cast<__int128>(roundHalfAwayDiv(m_raw, step)) * step));
}

QString Money::toString(int decimals) const
{
    decimals = std::clamp(decimals, 0, 4);
    const Money r = rounded(decimals);
    const bool neg = r.m_raw < 0;
    const uint64_t a = neg ? 0 - static_cast<uint64_t>(r.m_raw) : static_cast<uint64_t>(r.m_raw);
    QString s = QString::number(a / Scale);
    if (decimals > 0) {
        const uint64_t frac = (a % Scale) / pow10(4 - decimals);
        s += QLatin1Char('.') + QString::number(frac).rightJustified(decimals, QLatin1Char('0'));
    }
    return neg ? QLatin1Char('-') + s : s;
}

Money Money::operator+(Money o) const { return fromRaw(checked(static_cast<__int128>(m_raw) + o.m_raw)); }
Money Money::operator-(Money o) const { return fromRaw(checked(static_cast<__int128>(m_raw) - o.m_raw)); }
Money Money::operator*(Money o) const { return fromRaw(roundHalfAwayDiv(static_cast<__int128>(m_raw) * o.m_raw, Scale)); }
Money Money::operator*(int64_t n) const { return fromRaw(checked(static_cast<__int128>(m_raw) * n)); }
Money Money::operator/(Money o) const { return fromRaw(roundHalfAwayDiv(static_cast<__int128>(m_raw) * Scale, o.m_raw)); }
Money Money::operator/(int64_t n) const { return fromRaw(roundHalfAwayDiv(m_raw, n)); }
