#pragma once
// Small pieces the retail counter windows (sale, return, their browsers) share:
// named controls, grid and row-set readers, the member-day number and the text
// of a failure.
#include "Money.h"

#include <QString>

#include <exception>

class FlexGrid;
class QDate;
class QLabel;
class QLineEdit;
class QVariant;
class QWidget;
class RowSet;

namespace RetailWindow {

QLabel *label(const QString &name, const QString &text, QWidget *parent);
QLineEdit *lineEdit(const QString &name, QWidget *parent);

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
