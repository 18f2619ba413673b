#pragma once
// The order picker of the goods receipt window: the supplier's checked orders
// that no receipt took over, the lines of the order pointed at, and the
// question when a saved receipt already names that order. It runs on the
// shared bill picker (BillTreePicker, object name "frmJHByOrder").
#include "RowSet.h"

#include <QString>

namespace frmJHByOrder {
// Shows the picker for a supplier ("code-name" or a bare code) and returns
// the chosen order's lines in drug order; empty when none was chosen. The
// close box counts as Cancel.
RowSet Init(const QString &strGHS);
}
