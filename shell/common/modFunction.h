#pragma once
// Shared routines of every window: formatting, "code-name" texts, byte
// lengths in the Chinese code page, key filters, window placement, money in
// words, export to a workbook, code counters, and the grid and combo routines.
// They run on the window thread and keep no state.
#include "ErrLog.h"
#include "FlexGrid.h"
#include "GridCols.h"
#include "Money.h"
#include "RowSet.h"

#include <QFontMetrics>
#include <QString>
#include <QVariant>
#include <QVector>

class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QTreeWidget;
class QWidget;

// ---- text and number routines

// Kinds 1 and 3 "0.000", kind 2 "0.00", kind 4 "yyyy-MM-dd"; other kinds, and
// values that are not numbers (dates for kind 4), come back unchanged.
// Numbers round half away from zero, as money does.
QVariant FormatByType(const QVariant &value, int kind);

// A bill's total as its total label reads: always two places, then "元"
// ("0.00元", "95.00元").
QString BillTotalText(const Money &total);

// "code-name" texts: the code before the first "-" (upper-cased; empty when
// there is no "-"), and the name after it (the whole text when there is none).
QString GetItemCode(const QString &text);
QString GetItemName(const QString &text);

// Bytes of the trimmed text in the Chinese code page.
int GetByteLen(const QString &text);
// Display width: 2 for every double-byte character, 1 for the others.
int GetTextWidth(const QString &text);
// Pixels a whole bill number takes in a font: two letters of its kind and 18
// digits, each as wide as the widest the font draws.
int BillNoTextWidth(const QFontMetrics &fm);
// The width a tree needs to show the text of each item down to `maxDepth`
// (0 the top level, -1 every level) whole: indentation, icon, the item's
// margins, the frame and room for the vertical scroll bar.
int TreeTextWidth(const QTreeWidget *tree, int maxDepth = -1);

// The amount (its leading number) in money words, rounded to the fen:
// "1234.5" gives "￥壹仟贰佰叁拾肆元伍角零分". Amounts of 100000 and more carry
// no "￥"; every position is written, zeros included. Empty when the
// amount is too large to be held.
QString MoneyToUpper(const QString &amount);

// Leading number of a text as an exact amount ("123.56元" reads 123.56;
// "" and "abc" read 0).
Money leadingMoney(const QString &text);

// ---- keys and text boxes

void SelAllText(QLineEdit *box);
void SelAllMask(QLineEdit *box);
// Key filter of numeric text boxes: the key code to keep, or 0 to swallow it.
// Digits, one point and a sign in front pass; every other character is swallowed.
int TestNumKey(int keyAscii, QLineEdit *box, bool noNegative = false);
int TestNumKey(int keyAscii, const QString &text, int caret, bool noNegative = false);
// Installs TestNumKey on a text box's typed characters.
void InstallNumKeyFilter(QLineEdit *box, bool noNegative = false);

// ---- windows

void SetCmdEnabled(QAbstractButton *button, bool enabled);
// True shows the busy pointer, False the normal one.
void SetHourglass(bool busy);
void SetFormIcon(QWidget *form);
// A document window inside the main window is sized to 10500 x 6200 twips and
// centred in the work area; any other window is centred on the screen.
void CenterForm(QWidget *form);
// The coloured title of bill and report windows, with the store's name in
// front when asked; centred on the form when one is given.
void SetTitleLabel(const QString &caption, QLabel *label, bool withShopName, QWidget *form = nullptr);

// Writes the rows to a new .xlsx workbook: names in row 1, one row per
// record, dates as "yyyy-MM-dd", header font "宋体", thin borders. Without a
// file name the workbook goes to a new file in the temporary folder and is
// opened with the desktop's program for it. A workbook that cannot be written
// is reported to the user ("无法写入文件‘…’，导出失败！"); texts longer than a
// cell holds (32,767 characters) are cut and the cells named in a message.
// Always returns 0.
short ExportToExcel(const RowSet &rs, const QString &fileName = QString());

// Puts the next code of a code counter ("GHSAAAAA", "CLIENTAA", "FACTORYA",
// "HYAAAAAA", "Medi") into the text box; empty when the counter gives none.
// Database errors are raised to the caller (DbError).
void SetClassId(QLineEdit *box, const QString &key);

// ---- grids

// Lays the grid's columns out from the array (entry i is column i).
void IniGridCols(FlexGrid *grid, const QVector<GridColInfo> &cols);
void SetGridStyle(FlexGrid *grid);
// Empties one row; -1 first shrinks the grid to one data row and sets row to 1.
void ClearGridRow(FlexGrid *grid, int &row);
// Sum of a column's leading numbers over the data rows: the leading part of
// each cell in the one number form (readNumber), so every value the field
// test accepts is summed as exactly that value.
Money SumGridCol(FlexGrid *grid, int col);
// Fills the grid from the rows with row numbers and a totals row ("合计").
// A non-empty noTotals text leaves the last row empty instead; rows whose
// `highlight` field is 0, up to 90 or up to 180 are coloured red, yellow or blue.
// The `storedMoney` columns hold stored counts (ten-thousandths): shown and
// summed as RowSet::withMoney would turn them, each cell when it is shown,
// so a long result is not turned before it is on screen.
void FillGridByRs(FlexGrid *grid, const RowSet &rs, int firstCol = 1, int header = 1,
                  const QString &noTotals = QString(), const QString &highlight = QString(),
                  const QStringList &storedMoney = {});
// Whether a field holds numbers, as the grid fill decides it: by its first
// non-empty value.
bool IsNumericField(const RowSet &rs, int field);

// ---- combos

// Items "code-name" (or the code alone when nameField is empty), after the
// first item when it is not empty.
void FillCboByRs(QComboBox *combo, const RowSet &rs, const QString &codeField, const QString &nameField,
                 const QString &firstItem = QString());
// Replaces the typed text by the matching item, or empties it.
void MatchComboText(QComboBox *combo);
// Typed searches of the partner combos: suppliers whose id, help code or name
// begins with the text, clients holding it anywhere. One match is put into
// the combo's text, several fill its list. The text is trimmed in place.
void FindGHS(QString &text, QComboBox *combo);
void FindClient(QString &text, QComboBox *combo);

// ---- the boxed settlement sheet of a transfer to a franchise store

// One cell of the sheet's table: the value's text cut at the last whole
// character that fits `width` display columns (a double-byte character is
// never split), filled with blanks to the width (in front when right-aligned)
// and followed by "│".
QString PadTextCell(const QVariant &value, int width, bool rightAlign = false);
// A money cell: the amount as "#,###,###,##0.00", its first `width`
// characters (a wider amount loses its right-most ones), blanks in front up to
// the width, then "│".
QString PadMoneyCell(Money amount, int width);
// Prints the settlement sheet ("分店结算单") of a transfer, read by its number,
// on the desktop's default printer: the boxed table drawn on a grid of display
// columns, so the bars line up whatever the font, over as many pages as its
// lines need, each with the header lines, the column header and "页数: n/m";
// the total and the total in words on the last page. `kind` is "2" (the
// branch settlement sheet). A bill without lines says "没有药品记录!" and
// prints nothing. Database errors are raised (DbError), a printer that
// cannot be used as std::runtime_error; call it outside any transaction.
void PrintDjText(const QString &formNo, const QString &kind, const QString &operId);
// Tests: while set, the sheet is written to this PDF file (A4) instead.
void SetDjTextPdf(const QString &path);
