#pragma once
// Exact amounts for money and quantities: a 64-bit count of ten-thousandths,
// the resolution of the store server's money type. No binary floating point
// ever touches a stored amount. Arithmetic and conversions that leave the
// range raise DbError 6 ("溢出"), a division by zero DbError 11 ("除数为零"),
// so every caller reports them as it reports a database error.
#include <QString>
#include <QVariant>
#include <compare>
#include <cstdint>
#include <optional>

class Money {
public:
    static constexpr int64_t Scale = 10000;   // four decimal places

    constexpr Money() = default;
    static constexpr Money fromRaw(int64_t raw) { Money m; m.m_raw = raw; return m; }
    static Money fromInt(int64_t units);

    // Parses "12", "-3.5", "0.0001", "1,234.50". Commas may only separate
    // whole groups of three digits before the point ("12,50" is refused).
    // Digits beyond the fourth decimal are rounded half away from zero.
    static std::optional<Money> parse(const QString &text);
    // Reads a stored value: an integer column holds the raw count.
    static Money fromStored(const QVariant &v) { return fromRaw(v.toLongLong()); }

    constexpr int64_t raw() const { return m_raw; }
    QVariant toStored() const { return QVariant::fromValue<qlonglong>(m_raw); }

    // Text with exactly `decimals` places (0..4), rounded half away from zero.
    // Never throws: every stored amount can be printed.
    QString toString(int decimals = 2) const;
    // The exact figure in its shortest form, without trailing zeros: "2",
    // "1.5", "12.5", "-0.25".
    QString toPlainString() const;

    // Rounds to `decimals` places (0..4), half away from zero, as money is rounded.
    Money rounded(int decimals) const;

    Money operator+(Money o) const;
    Money operator-(Money o) const;
    Money operator-() const;
    Money &operator+=(Money o) { *this = *this + o; return *this; }
    Money &operator-=(Money o) { *this = *this - o; return *this; }

    // Product of two amounts (price x quantity), rounded to four places.
    Money operator*(Money o) const;
    Money operator*(int64_t n) const;
    // Quotient rounded to four places.
    Money operator/(Money o) const;
    Money operator/(int64_t n) const;

    // A bill line's amount: price x quantity x rate / 100, taken from the
    // exact product and rounded once, half away from zero, to the fen.
    //
    // Where amounts are rounded: only here, at the line. Every bill window
    // and every server procedure gives a line's amount with this routine and
    // stores it; a bill header's amount, a partner's balance, a settlement's
    // due and a day's totals are sums of stored line amounts and are never
    // rounded again. Prices and quantities themselves are kept as given (four
    // places); the grid shows fewer but keeps the exact value beside the text.
    static Money lineAmount(Money price, Money quantity, Money ratePercent = fromRaw(100 * Scale));

    constexpr auto operator<=>(const Money &) const = default;
    constexpr bool isZero() const { return m_raw == 0; }

private:
    int64_t m_raw = 0;
};

// Rounds num/den to the nearest integer, halves away from zero. Raises as above.
int64_t roundHalfAwayDiv(__int128 num, __int128 den);
