// Trigonometry on whole degrees from fixed tables. No library trigonometry is
// called, so every build produces the same feature blocks bit for bit.
#include "fp_core.h"
#include "fp_tables.h"

#include <cmath>

namespace tessfp {
namespace {

using tables::kSin;
using tables::kTan;

// Brings a whole-degree angle into 0..359 by one turn at most; -1 when still outside.
int reduce(int deg)
{
    if (deg < 0)
        deg += 360;
    else if (deg >= 360)
        deg -= 360;
    return (deg >= 0 && deg < 360) ? deg : -1;
}

} // namespace

float TableSin(int deg)
{
    deg = reduce(deg);
    if (deg < 0)
        return 0.0f;
    if (deg <= 90)
        return kSin[deg];
    if (deg <= 180)
        return kSin[180 - deg];
    if (deg <= 270)
        return -kSin[deg - 180];
    return -kSin[360 - deg];
}

float TableCos(int deg)
{
    return TableSin(90 - deg);
}

float TableTan(int deg)
{
    deg = reduce(deg);
    if (deg < 0)
        return 0.0f;
    if (deg == 90)
        return 100.0f;
    if (deg == 270)
        return -100.0f;
    if (deg < 90)
        return kTan[deg];
    if (deg < 180)
        return -kTan[180 - deg];
    if (deg < 270)
        return kTan[deg - 180];
    return -kTan[360 - deg];
}

int TableAtan(float q)
{
    return tables::atanDegrees(q);
}

int PointDirection(int x1, int y1, int x2, int y2)
{
    return tables::pointDirection(x1, y1, x2, y2);
}

int MeanDirection(int a, int b)
{
    const int diff = a > b ? a - b : b - a;
    int m = diff > 180 ? (a + b + 360) / 2 : (a + b) / 2;
    if (m >= 360)
        m -= 360;
    return m;
}

int IntSqrt(int n)
{
    if (n <= 0)
        return 0;
    // The double root is within one of the answer for every int; settle it exactly.
    int r = static_cast<int>(std::sqrt(static_cast<double>(n)));
    while (static_cast<long long>(r) * r > n)
        --r;
    while (static_cast<long long>(r + 1) * (r + 1) <= n)
        ++r;
    return r;
}

int LevelThreshold(int level)
{
    return (level >= 1 && level <= 5) ? level * 10 : 30;
}

} // namespace tessfp
