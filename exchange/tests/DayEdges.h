#pragma once
// The bills at the edges of a day for the range tests of the branch query
// windows: the day's 00:00:00 and 23:59:59.500 belong to the day, the next
// day's 00:00:00 does not.
#include "Connection.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QtTest>

namespace DayEdges {

struct Edge {
    const char *name;
    QTime time;
    int dayOffset;   // 0 the day itself, 1 the next day
    bool inDay;
};

inline QList<Edge> edges()
{
    return {{"the day's 00:00:00", QTime(0, 0, 0), 0, true},
            {"the day's 23:59:59.500", QTime(23, 59, 59, 500), 0, true},
            {"the next day's 00:00:00", QTime(0, 0, 0), 1, false}};
}

inline QDateTime at(const QDate &day, const Edge &e)
{
    return QDateTime(day.addDays(e.dayOffset), e.time);
}

// Stamps the rows `where` selects with `time`, its fraction of a second kept:
// the store binds times to the whole second, but a time may reach a table
// with its fraction, and the server engine keeps it. Checks that the rows
// hold it, so that a test of the end second is not one of a whole second.
inline void stamp(Connection &c, const QString &table, const QString &column, const QString &where,
                  const QVariantList &whereArgs, const QDateTime &time)
{
    c.exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3").arg(table, column, where),
           QVariantList{time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))} + whereArgs);
    if (time.time().msec() == 0)
        return;
    const QDateTime whole = time.addMSecs(-time.time().msec());
    QVERIFY2(c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 AND %3 > ?").arg(table, where, column),
                      whereArgs + QVariantList{whole})
                     .toInt()
                 > 0,
             qPrintable(table));
}

}
