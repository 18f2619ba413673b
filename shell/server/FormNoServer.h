#pragma once
// Number counters of the store database (table FormNoBase): bill numbers
// (hsp_GetNextNo, command "GetNextNo") and the master-data code counters
// (Lsp_SelClassId).
//
// A bill number is the two-letter prefix, the day as yyyyMMdd, a six-digit
// running number of that day and the store id: "SF" "20240105" "000123"
// "1000". The counter of (prefix, store) is advanced in the caller's
// transaction with the counter row locked, so two drawers never get the same
// number. When the caller's transaction is rolled back the counter goes back
// with it and the number will be given again: a caller that rolls back must
// forget the number it drew (empty its number box) and draw again.
#include "Connection.h"

#include <QDate>

namespace FormNoServer {
void registerAll();

// Draws the next bill number; throws DbError on failure (empty prefix or
// store id, a number that would not fit in 20 characters, a full day).
QString drawBillNo(Connection &c, const QString &prefix, const QString &shopId, const QDate &today);

// Draws the next code of a code counter; a counter not yet used starts at
// "00001". Empty for an empty key.
QString drawCode(Connection &c, const QString &key);

// The code after `code`: its trailing digits counted up, keeping their width
// ("00009" gives "00010"); "00001" appended when it ends in no digit.
QString nextCode(const QString &code);
}
