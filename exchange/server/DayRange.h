#pragma once
// The end of a branch query's range as its statements compare it. The
// pickers show whole seconds and a day runs up to the next day's 00:00:00,
// so a range holds every time from its start up to, not including, the
// second after the one its end shows: a bill stamped within the end second
// is in, one at the next second is out ("start <= t < afterEnd(end)").
#include <QDateTime>

namespace DayRange {
inline QDateTime afterEnd(const QDateTime &end)
{
    return end.addMSecs(-end.time().msec()).addSecs(1);
}
}
