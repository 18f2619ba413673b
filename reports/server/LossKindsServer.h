#pragma once
// The database side of the loss and overflow reports (kinds 40, 400, 49, 48):
// the views of the checked loss and overflow lines, the procedures that sum
// them for the report window, the kinds' definitions and the delivered rows
// of their print-outs' layout names.
#include "RowSet.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

class Connection;

namespace LossKindsServer {
void registerAll();

// What a grouped print-out of a kind shows: the view's lines of the range
// ordered group by group (the groups in key order), and how many groups.
struct GroupedLines {
    QString groupKey;   // the column the groups are keyed by
    RowSet lines;
    int groups = 0;
};

// The lines of a loss or overflow kind's print-out for a range
// (start <= 时间 <= end), read in one read-only snapshot: the group keys of
// the range, then their lines of the range, grouped here. Throws DbError.
GroupedLines groupedLines(Connection &c, int kind, const QDateTime &start, const QDateTime &end);

// Runs report reads in one read-only snapshot: a transaction that is rolled
// back (read-only and repeatable-read on the server engine). Throws DbError.
void readSnapshot(Connection &c, const std::function<void()> &reads);

// The designer and layout name of a kind's grouped print-out; empty for other kinds.
QString designerOf(int kind);
QString layoutNameOf(int kind);

// The stored amounts among the view's and the procedures' columns.
QStringList moneyColumns();
}
