#pragma once
// A family of bills' checked lines summed by month and by year, per drug and
// unit, so that a report over a year adds some 100,000 sums instead of
// grouping the year's millions of lines.
//
// The sums' table has PeriodNo (the month as yyyymm or the year as yyyy of
// the header's date), MediID, a second key (the line's unit), LineCount and
// one exact sum per value of the family. Triggers on the header and line
// tables keep the sums whatever writes them (a check, a rewrite, a deletion,
// data clearing, an import), in the writer's own transaction: a line counts
// while its header exists, is checked and has a date. A family without a
// header (a table of bookings) dates each line by its own column and counts
// the lines its condition picks.
//
// A family written at a busy counter keeps a log instead, on the embedded
// engine only: its triggers append one row per line to the log's last page,
// and every LogRowsPerFold-th row adds the log to the sums and empties it,
// so that a sale does not write a sums page per drug. The sums over a period are then
// the sums' rows and the log's rows of that period. On the server engine a
// trigger call per line would cost such a sale about a tenth of its time:
// there both tables stay empty, and the reports read the lines.
#include "Connection.h"

#include <QDateTime>
#include <QStringList>
#include <QVariantList>
#include <QVector>
#include <optional>

namespace PeriodSums {

// A log is added to the sums at every this many rows.
constexpr int LogRowsPerFold = 4096;

// One summed value: its column in the sums' table and its expression over
// the line's columns, each written "S.<column>".
struct Value {
    QString column;
    QString expression;
};

struct Family {
    QString table{};        // the sums' table
    QString prefix{};       // the server engine's trigger functions' prefix
    QString head{};         // the header table, its bill number, its date
    QString headKey{};
    QString date{};
    QString lines{};        // the line table and its bill number
    QString lineKey{};
    QStringList inputs{};   // the line's columns the values read
    QVector<Value> values{};
    QString log{};          // the log of lines not yet summed; empty: none
    QString key = QStringLiteral("UnitID");   // the sums' key beside the drug
    QString keyType = QStringLiteral("VARCHAR(10)");
    // Without a header (head empty; then the family keeps a log): the lines
    // that count, a condition over the line written as %1.
    QString where{};
};

// Creates the tables, sums the lines already checked and creates the
// triggers for every later write: the body of a migration step.

// Whether the family's sums are kept on the connection's engine.
bool kept(const Connection &c, const Family &f);
void create(Connection &c, const Family &f);

// A range [start, before) as sums of whole months and years and the lines of
// the pieces between the range's ends and the month starts nearest to them:
// a piece inside the range is added, one outside it taken off. None when the
// range does not reach from one month start to the next, or when the pieces
// span half as long as the range: its own lines are then read sooner.
struct Cover {
    QVariantList periods;   // yyyy or yyyymm
    struct Piece {
        QDateTime from, before;
        bool add;
    };
    QVector<Piece> pieces;
};
std::optional<Cover> cover(const QDateTime &start, const QDateTime &before);

// The rows (MediID, the key, LineCount, then the values in order) whose sums
// per drug and key are the family's lines over the cover's periods; their
// values are appended to `args`.
QString coverRows(const Family &f, const Cover &cover, QVariantList &args);

// The cover's rows above and, signed, the family's lines of its pieces: the
// same columns, whose sums per drug and key are the family's lines over the
// whole range.
QString rangeRows(const Family &f, const Cover &cover, QVariantList &args);

}
