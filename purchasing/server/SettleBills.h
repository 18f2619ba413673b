#pragma once
// The receipts ("JH") and returns ("TH") as the settlements see them: per
// line the amount and what is settled of it, per bill the open amount.
// Amounts here are positive for both kinds; the callers give returns their
// minus sign.
#include "Connection.h"
#include "Money.h"

#include <QDateTime>
#include <vector>

namespace SettleBills {

struct Line {
    qlonglong detailId = 0;
    QString mediId;
    QString batchNo;
    Money amount;    // quantity x price, in fen as the supplier is paid
    Money settled;   // settlemoney
    int jkover = 0;
    Money open() const { return jkover == 1 ? Money() : amount - settled; }
};

struct Bill {
    bool exists = false;
    bool isReturn = false;
    bool checked = false;
    int jkover = 0;
    QString formNo;
    QString ghsId;
    QString memo;
    QDateTime created;
    Money formMoney;   // the bill's amount
    std::vector<Line> lines;
    // Open amount: nothing once the bill is marked settled.
    Money open() const;
};

// "JH" or "TH" (as stored, upper case); empty for any other number.
QString kindOf(const QString &formNo);
// Reads one bill with its lines (locked for the check when `lock`).
Bill load(Connection &c, const QString &formNo, bool lock);
// The checked, unsettled bills with an open amount: of one supplier, or the
// one number, or all when both are empty.
std::vector<Bill> openBills(Connection &c, const QString &ghsId, const QString &formNo);

// Books `settled` (positive) onto `lines` (indexes into bill.lines) in their
// order, each line taking at most its open amount; a line left with nothing
// open is marked settled, and so is every line of the group when
// `closeAll`. Writes the lines and the bill's own settled sum.
void book(Connection &c, Bill &bill, const std::vector<int> &lines, Money settled, bool closeAll);
// Marks the bill settled when none of its lines is open any more, or when `force`.
void closeIfDone(Connection &c, const Bill &bill, bool force);
// The supplier's balance: settled and written off, signed (a return negative).
void bookSupplier(Connection &c, const QString &ghsId, Money settleSigned, Money eraseSigned);
}
