#pragma once
// The sale-bill picker of the return window: the client's checked sale bills
// that can still take returns, and every line of the bill pointed at.
#include <QString>

namespace frmSelBSForm {
// Shows the picker for the client text ("id-name") and returns the chosen
// sale-bill number; empty, "R" or a text of 16 bytes or fewer when nothing
// was chosen. A client without returnable bills gets a message and no picker.
QString Init(const QString &clientText);
}
