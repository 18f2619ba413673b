#pragma once
// The database side of the sales and profit charts: cost and sales of the
// checked retail and wholesale lines of a range, less their checked returns,
// by drug class, by drug type, retail against wholesale, and in total for one
// period. Each is a procedure with its named command (the procedure's name
// without "hsp_"), taking the begin and the end date-time, bound.
//
// Amounts: a line's cost is the one cost rule of SoldCost (what the profit
// reports show), summed exactly and rounded once per figure; its sale is the
// line's stored amount. A return counts with the opposite sign, on the day it
// was made.
#include <QDateTime>
#include <QString>

class Connection;
class RowSet;

namespace AnalyServer {
void registerAll();

// What a figure is summed by.
enum class By { Class, MediType, Channel, Total };
// How the range's end counts: with the class, type and retail/wholesale
// charts the whole range, both ends included; with a period of the period
// chart from its start up to, not including, its end.
enum class End { Included, Excluded };

// Key (class id, type id, "LS"/"BS" or empty), CostMoney and SaleMoney
// (Money) per key that has lines in the range, ordered by key. Throws DbError.
RowSet sums(Connection &c, By by, const QDateTime &begin, const QDateTime &end, End endRule);
}
