#pragma once
// The receipt picker of the return window: the supplier's checked receipts
// that still have goods to return, and the lines of the receipt pointed at.
// It runs on the shared bill picker (BillTreePicker, object name "frmTHByJH").
#include <QString>

namespace frmTHByJH {
// Shows the picker for a supplier code and returns the chosen receipt
// number; empty when the supplier has none or the user cancelled. The close
// box keeps the receipt whose lines were shown last.
QString Init(const QString &ghsId);
}
