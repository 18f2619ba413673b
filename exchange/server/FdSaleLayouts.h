#pragma once
// The delivered column and style rows of the branch information print-outs,
// one layout name a print-out (the two loss kinds share a designer but not a
// layout name).
#include <QStringList>

namespace FdSaleLayouts {
// Registers the rows as a schema step after the layout tables.
void registerSchema();
// The layout names delivered, in the order of the branch information tree.
QStringList layoutNames();
}
