#pragma once
// The conversions the settings loaders rely on: the leading number of a text,
// and rounding to a 16-bit integer half to even, failing on overflow.
#include <QString>
#include <optional>

// The leading number of a text as written: blanks skipped, optional sign,
// digits, optional fraction ("12.5abc" gives "12.5"); it may hold no digit.
QString leadingNumberText(const QString &text);
// The platform's numeric-text test: optional blanks and sign, digits with
// group commas, one decimal point, an optional exponent ("e" or "d").
bool isNumericText(const QString &text);
// Leading number of a text: blanks skipped, optional sign, digits, optional
// fraction; "12abc" gives 12, "" and "abc" give 0.
double leadingNumber(const QString &text);
// Rounds half to even into the 16-bit range; nullopt when out of range.
std::optional<short> toInt16HalfEven(double v);
// A direct conversion: the whole text must be a number; nullopt otherwise.
std::optional<short> textToInt16(const QString &text);
