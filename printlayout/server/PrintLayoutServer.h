#pragma once
// Schema steps of this subsystem's store database: the two layout tables and
// the rows delivered with a new database.
#include <QString>

#include <vector>

class Connection;

namespace PrintLayoutServer {
void registerAll();

// One delivered column of a layout: its id (its caption too, see
// deliveredCaption), width in twips, alignment word ("左", "中", "右") and
// show mark ("S", "Y", "N").
struct LayoutColumn {
    const char *id;
    int width;
    const char *align;
    const char *show;
};
// Writes a delivered layout: its style row (宋体 throughout, as the designers
// use it) and one column row per column, in order.
void writeLayoutRows(Connection &c, const QString &rptName, const std::vector<LayoutColumn> &cols);
// The same column in the delivered tables' short form: alignment 'L', 'C' or
// 'R', show mark 'S', 'Y' or 'N'.
struct DeliveredColumn {
    const char *id;
    int width;
    char align;
    char show;
};
void writeLayoutRows(Connection &c, const QString &rptName, const std::vector<DeliveredColumn> &cols);

// The caption a column is delivered with: its id, or, for an id that is a
// field name of the bound rows (ClsName, UnitName, FacName, CustomID in any
// letter case), the words the report windows and the other print-outs show
// for that field. Paper shows captions, never a field name.
QString deliveredCaption(const QString &colId);
// Columns delivered by earlier versions under their field name as caption,
// still unchanged, get the caption of deliveredCaption; captions a user set
// stay. Returns the number of rows changed.
int mendFieldNameCaptions(Connection &c);

// The checker of a bill as its print-out signs it ("code-name"), empty while
// the bill is unchecked. `table` and `key` name the bill's table and number
// column (names of the caller's own code, never a user's text).
QString billChecker(Connection &c, const QString &table, const QString &key, const QString &formNo);
}
