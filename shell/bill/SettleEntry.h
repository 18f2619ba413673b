#pragma once

#include "Money.h"

#include <QString>

class FlexGrid;

#include <optional>

// An amount typed against one settled line (a client's or a supplier's bill,
// or one of its drug lines), split into what is paid now, what is left open
// and what is written off.
struct SettleSplit {
    Money settle;
    Money last;    // left open
    Money erase;   // written off
};

// The typed amount in whole fen: a finer amount would leave a write-off or
// remainder that no longer adds up to the amount due.
Money typedSettleAmount(const QString &text);

// Splits a typed amount (already in whole fen) against the line's amount due.
// A return's amounts are negative, anything else's positive, whatever the sign
// typed; more than is owed is cut to the due; a shortfall is written off or
// left open as the user answers. Empty when the user cancels.
std::optional<SettleSplit> splitSettlement(Money typed, Money due, bool isReturn);

// Re-reads the amount due of each bill in the grid's lines through `query`
// (a bill number in, its RestMoney out) before a save, so a bill settled
// meanwhile is refused; a bill no longer found owes nothing.
void refreshDues(FlexGrid *g, const QString &query, int colForm, int colDue);
