#pragma once
// Member days of the retail counter: the receipt mark, the points factor and
// the discount of one drug. The rules are the rows of HyRZk; the system
// parameter HYR says whether a rule's day is a day of the month (0, with its
// time window) or a weekday, Sunday 1 to Saturday 7 (1, the whole day).
//
// Time form: `begintime` and `endtime` hold the time of day as "HH:mm:ss"
// (24 hours, two digits each, e.g. "08:00:00", "23:59:59"), the one form in
// which comparing the texts compares the times. Whoever writes a rule writes
// this form (MemberDayTime gives it); the routines below bring the time text
// they are given to it first, so "8:05", "08-05-00" (the server time) or
// "下午 2:05:09" all compare right. A time text that is no time of day
// matches no time window.
#include "Money.h"

#include <QString>

class QTime;

// The "HH:mm:ss" form of a time text; empty when it is no time of day.
QString MemberDayTime(const QString &timeText);
QString MemberDayTime(const QTime &time);

// "(会员日)" when a rule of the day (always a day of the month here) covers
// the time, else an empty text. The third argument is not used.
QString GetHyDayText(short day, const QString &timeText, const QString &unused = QString());

// The amount times the day's points factor, rounded to the fen; the amount
// unchanged when no rule applies or its factor is not above 0.
Money GetHyDayJf(short day, const QString &timeText, Money amount);

// The day's discount percent for the drug: 100 when members buy at the member
// price, when no member is chosen (`memberTag` empty), for a special-price
// drug, for a drug not in the catalogue, and when no rule applies.
short GetHyDayZk(short day, const QString &timeText, const QString &mediId, const QString &memberTag);
