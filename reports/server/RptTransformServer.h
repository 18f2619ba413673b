#pragma once
// The database side of the transfer report: the view of the transfer lines
// it lists (vTransFind) and the delivered rows of its print-out's layout
// name "调拨管理报表".
#include <QString>

class Connection;

namespace RptTransformServer {
void registerAll();

// The layout name of the transfer report's print-out.
QString layoutName();

// Writes the delivered style and column rows of "调拨管理报表" unless the
// store already holds rows of that name (delivered earlier, or set up by the
// user): safe to run from every schema step that needs the layout.
void seedLayout(Connection &c);
}
