#pragma once
// Every statement on the two layout tables: the layout engine's two reads, the
// column window's read and update, the style window's read and update, and the
// layout lists of the setup tree. All values are bound.
#include "Connection.h"

#include <QVariantMap>

namespace RptStore {
// The style row of a layout (the first one, when any), the name trimmed.
RowSet readStyle(Connection &c, const QString &rptName);
// The printed columns of a layout ('N' and NULL print-flags left out), in print order.
RowSet readPrintedColumns(Connection &c, const QString &rptName);
// Every column of a layout for the column window: 列名, 显示标题, 对齐方式, 宽度, 序号, 显示.
RowSet readSetupColumns(Connection &c, const QString &rptName);
// Writes the settings named in `values` (Caption, Align, Width, Sort, IsShow)
// of one column, matched by its name and id exactly as stored; any other name
// is refused. Returns the number of rows changed.
int updateColumn(Connection &c, const QString &rptName, const QString &colId, const QVariantMap &values);
// The layout names the setup tree offers to an edition (0 retail, 1 wholesale, 2 full).
QStringList layoutNames(Connection &c, int edition);
// Writes a style row back: every column named in `values` (never RptName).
// Unknown column names are refused. Returns the number of rows changed.
int updateStyle(Connection &c, const QString &rptName, const QVariantMap &values);
}
