#pragma once
// Small pieces the retail counter windows (sale, return, their browsers) share:
// named controls, the head of a counter bill, grid and row-set readers, the member-day number and the text
// of a failure.
#include "Money.h"

#include <QString>

#include <array>
#include <exception>
#include <utility>

class BillWindow;
class FlexGrid;
class QComboBox;
class QDate;
class QFrame;
class QLabel;
class QLineEdit;
class QVariant;
class QWidget;
class RowSet;

namespace RetailWindow {

QLabel *label(const QString &name, const QString &text, QWidget *parent);
QLineEdit *lineEdit(const QString &name, QWidget *parent);
// A label of a text the window fills in (a room's or a person's name, a
// member's points): its layout keeps room for `reserve` at least and gives it
// more when there is more; a longer text shows whole when the window has the
// room, else ends in "…" with the whole text as its tool tip, so the
// controls beside it stay where they are. text() is always the whole text.
QLabel *valueLabel(const QString &name, const QString &text, const QString &reserve, QWidget *parent);

// The bill frame of a counter window: its captions; number and operator are
// shown, never typed; no further header frame.
void counterBillFrame(BillWindow &w, const QString &noCaption, const QString &dateCaption);

// The sale-type list a counter window's strip starts with, cash chosen.
QComboBox *saleTypeCombo(QWidget *parent);

// The money strip of a counter window ("fraMoney"): the amount due and the
// change are shown only, the paid amount is typed; each box after its caption
// (label object name and text, in that order).
struct MoneyStrip {
    QFrame *frame = nullptr;
    QLineEdit *total = nullptr;
    QLineEdit *paid = nullptr;
    QLineEdit *change = nullptr;
};
MoneyStrip moneyStrip(QWidget *parent, const std::array<std::pair<QString, QString>, 3> &captions);

// Lays out the lower part of a counter window: the command row centred above
// `bottom`, the money strip over it, the bill grid from `gridTop` down to the
// strip, the member list over the grid's right side, the stamp at the top right.
void layoutCounterBody(BillWindow &w, QFrame *money, FlexGrid *members, int gridTop, int bottom);

// The leading amount of a grid cell.
Money cell(FlexGrid *g, int r, int c);

// A value of a row set: a Money the road handed over, or a stored count.
Money moneyOf(const QVariant &v);

// A column's text, empty when the row set has no such column.
QString fieldText(const RowSet &rs, int row, const QString &name);

// The member-day number of today: day of month (HYR 0) or weekday, Sunday 1
// to Saturday 7 (HYR 1); 0 for any other setting.
short memberDay(const QDate &today);

// The database's own text of a failure, else the exception's.
QString errorText(const std::exception &e);

} // namespace RetailWindow
