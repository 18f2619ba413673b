#pragma once
// The client's checked sale and return bills open for settlement, as a tree
// (number, date, memo) with the chosen bill's drug lines and what is settled
// of them beside it (the tree-and-list picker).
#include <QString>

namespace frmBSJkBrowByMedi {
// Shows the picker for a client code and returns the chosen bill number;
// empty after Cancel or when nothing is open (a message says so), "R" or a
// short text when no bill was chosen.
QString Init(const QString &clientId);
}
