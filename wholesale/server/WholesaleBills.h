#pragma once
// What every wholesale and branch bill procedure does alike: the header is
// locked before anything of the bill is written or booked, a checked bill is
// refused, and the operator's rights and the salesperson are tested here as
// well as in the window.
//
// Procedures run inside their caller's transaction (WithTrans 0) or open one
// that joins it; each refusal is a DbError, so a caller that does not read a
// result still sees the failure and rolls back.
#include "Connection.h"
#include "Money.h"

#include <QDateTime>
#include <QString>

namespace WholesaleBills {

// One bill kind's tables and the word used in its messages.
struct BillTable {
    QString header;     // e.g. "BSForm"
    QString key;        // its number column, e.g. "BSFormNO"
    QString detail;     // e.g. "BSFormDetail"
    QString detailKey;  // the number column of the lines
    QString caption;    // e.g. "批发销售单"
};

struct HeaderState {
    bool exists = false;
    bool checked = false;
};

// Reads the header, locked for update on PostgreSQL (the embedded engine's
// writing transaction is the lock there).
HeaderState lockHeader(Connection &c, const BillTable &t, const QString &formNo);

// Locks the header and refuses a checked one; false when there is no header.
bool lockOpenHeader(Connection &c, const BillTable &t, const QString &formNo);

// Stamps the checker on an unchecked header in one guarded statement, so of
// two workstations checking at once exactly one goes on. Refuses a missing or
// checked bill.
void stampChecker(Connection &c, const BillTable &t, const QString &formNo, const QString &userId,
                  const QDateTime &when);

// The "已经复核" refusal text of a bill.
QString checkedText(const BillTable &t, const QString &formNo);

// Whether the id names an enabled user.
bool enabledUser(Connection &c, const QString &userId);

// A price is shown and printed with the places it is stored with, `places`
// at least: 1.0045 reads "1.0045", so price x quantity reads true.
int pricePlaces(Money price, int places = 3);
QString priceText(Money price, int places = 3);

}
