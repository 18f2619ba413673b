#pragma once
// The supplier's receipts and returns that still have open lines, as a tree
// (number, date, memo) with the chosen bill's drug lines and what is settled
// of them beside it. It runs on the shared bill picker (BillTreePicker,
// object name "frmGHSJkBrowByMedi").
#include <QString>

class QWidget;

namespace frmGHSJkBrowByMedi {
// Shows the browser modally for a supplier code; the chosen number ("R" for
// the root alone), or empty after Cancel or when nothing is open.
// allBills: every checked bill of the supplier (invoices), else those with
// open lines.
QString Init(const QString &ghsId, QWidget *parent = nullptr, bool allBills = false);
}
