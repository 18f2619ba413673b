#pragma once
// Shared routines of the bill and master-data windows: bill numbers, the
// standard messages, the rights test, the operation log, the row routines of
// the grids, the fillers of the common lists and the drug-class tree.
#include <QHash>
#include <QIcon>
#include <QString>

class FlexGrid;
class QComboBox;
class QTreeWidget;
class QTreeWidgetItem;

// Draws the number of a new bill of kind 1 to 28 (prefix, day, running number,
// store id); empty when the database call fails. Shows nothing.
//
// The number is drawn in the caller's transaction when there is one: if that
// transaction is rolled back, the counter goes back too and the same number
// will be drawn again, so the caller must forget it (empty its number box and
// treat the bill as never saved). Drawn outside a transaction, it is committed
// at once and a later failed save leaves a gap.
QString GetNextFormNo(int kind);
// The two-letter prefix of a bill kind; empty outside 1 to 28.
QString FormNoPrefix(int kind);

// The standard messages 1 to 12 of the bill windows; the answer (6 yes, 7 no,
// 2 cancel, 1 OK), 0 for code 1 and for codes outside 1 to 12.
short ShowMsg(const QString &item, int code);

// True when the current user's rights string holds "1" at position `index`
// (counted from 1). Positions outside the string are refused.
bool JudgeRight(int index);

// Right to change members' points and balances by hand (the administrators'
// group holds it with every other right).
constexpr int RightMemberPoints = 83;
// Right to print a goods receipt as the supplier's sale bill.
constexpr int RightJhSaleBillPrint = 84;
// Right to clear unchecked bills (工具 → 清理未复核单据).
constexpr int RightBillDel = 81;
// Right to allocate expiring drugs to salespeople.
constexpr int RightDqMediAssign = 82;

// Master data (drugs, classes, units, partners, warehouses) is written only at
// the head office "1000". At a branch this shows "本店不是总店,没有建立基本信息的权限！"
// and returns false; call it after the field checks and before any write.
bool TestHeadOfficeWrite();

// Writes one operation-log entry for the current user. Failures are shown and
// the caller's work goes on.
void WriteOperLog(const QString &operation);

// ---- grid rows

// Numbers rows 1 to the last (True) or to the one before it (False, which
// leaves the empty entry row unnumbered).
void SetRowNo(FlexGrid *grid, bool toLast = true);
// Deletes the current row when its key cell is not empty.
void DelGridRow(FlexGrid *grid, int keyCol);
// Scrolls sideways after the current column moved to `col`.
void ShowGridCol(FlexGrid *grid, int col);

// ---- common lists (items "code-name")

void FillStockCbo(QComboBox *combo);
void FillGHSCbo(QComboBox *combo);
// Every store but `leaveOut`, after the first item when it is not empty.
void FillFdCbo(QComboBox *combo, const QString &leaveOut, const QString &firstItem = QString());
void FillUnitCbo(QComboBox *combo, const QString &mediId);
void FillMediUnitCbo(QComboBox *combo, const QString &mediId);
// Clients with their price level as each item's data; ends quietly on an error.
void FillClientCbo(QComboBox *combo);
void FillSalerCbo(QComboBox *combo);
void FillZpTypeCbo(QComboBox *combo);

// ---- drug classes

// Named pictures of a tree ("All", "AllSel", "Class", "ClassSel").
using ImageList = QHash<QString, QIcon>;
// Fills the drug-class tree: root "R" ("药品类别"), classes keyed "A" + id
// under their parents, three levels of 2, 4 and 6 characters.
void FillClassTree(QTreeWidget *tree, const ImageList &images);
// The node of a key ("R", "A0101"), nullptr when there is none.
QTreeWidgetItem *TreeNodeByKey(QTreeWidget *tree, const QString &key);
