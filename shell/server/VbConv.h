#pragma once
// The conversions the settings loaders rely on: the leading number of a text,
// and rounding to a 16-bit integer half to even, failing on overflow.
#include "Money.h"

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

// The one reading of a number typed into a field or shown in a grid cell, used
// by the field test, the grid sums and the browse filter alike: blanks around
// it, an optional sign in front, digits with at most one decimal point. No
// group commas, no exponent, nothing else. What an amount cannot hold exactly
// (a non-zero fifth decimal) is no number; a number beyond an amount's range
// reads as too large, with its sign.
struct NumberRead {
    enum Status { Ok, Invalid, TooLarge };
    Status status = Invalid;
    Money value;            // set when Ok
    bool negative = false;  // set when Ok or TooLarge
    bool ok() const { return status == Ok; }
};
NumberRead readNumber(const QString &text);
// The number, or nullopt when readNumber does not give one.
std::optional<Money> numberValue(const QString &text);
// True when the text can still grow into a number of that form as more is
// typed: "", "-", "12.", ".5" are on their way, "1-", "1..2", "1e" are not.
bool isNumberPrefix(const QString &text);
