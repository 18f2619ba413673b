#include "VbConv.h"

#include <cmath>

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
