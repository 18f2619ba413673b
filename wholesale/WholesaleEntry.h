#pragma once
// Steps the wholesale sale and order bills share at the client box and the
// total: the client list opened from the bill, the price column of a client's
// level and the total's caption.
#include "Money.h"
#include "SettleEntry.h"

#include <QString>

class FlexGrid;
class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;

namespace WholesaleEntry {

// Opens the client list, refills `clients` keeping the text typed in it and
// brings `bill` back to the front.
void openClientList(QWidget *bill, QComboBox *clients);

// The wholesale price level of the selected client item; 0 when the text
// matches no item.
int selectedLevel(const QComboBox *clients);

// The price field of a level: "BatchPrice1", "BatchPrice2", else "BatchPrice".
QString priceField(int level);

// "合计金额:<total>元", the total to the fen.
QString totalCaption(const Money &total);

// A saved bill shows the server's sum of its stored lines: `column` of the
// header read by `command` with the bill's number. The label stays as it was
// when the header cannot be read.
void showStoredTotal(QLabel *label, const QString &command, const QString &formNo, const QString &column);

// The memo box of a bill: at most 255 characters typed, and refused at the
// save with the shared length message when it holds more than the header
// keeps (the focus then goes to it).
void limitMemo(QLineEdit *memo);
bool memoFits(QLineEdit *memo);

// A price cell: the price kept exactly, shown with the places it is stored
// with ("0.000", or "0.0000" for a fourth place).
void setPriceCell(FlexGrid *grid, int row, int col, Money price);

// The client as the settlement windows settle with it: the client list, a
// typed code matched in the list and any other text searched by help code.
SettlePartner settlePartner();

} // namespace WholesaleEntry
