#pragma once
// Price labels for the goods of a checked receipt: three across a row, as many
// rows as each line's quantity needs, on the workstation's label printer.
#include "Money.h"

#include <QString>

class QWidget;

namespace JhLabels {
// Prints the labels of receipt `formNo` (trimmed by the caller). A failure is
// shown over `parent` and logged; returns whether the labels went out.
bool CmdTmPrint(const QString &formNo, QWidget *parent);
// Label rows of a line: its quantity as a whole number (halves to the even
// number), three labels to a row, the last row possibly short.
int labelRows(const Money &quantity);
// The price as the label prints it ("#####.00": ".50", "12.50").
QString priceText(const Money &price);
}
