#pragma once
// The store's settings on the database side: the store row, the settings
// rows, the local store mark, and the member-day rules with their mode.
#include <QString>

namespace SettingsServer {
void registerAll();

// The list line of a member-day rule in the given mode (0 day of the month,
// 1 weekday).
QString memberDayLine(int mode, int day, int discount, const QString &begin, const QString &end, qint64 points);
}
