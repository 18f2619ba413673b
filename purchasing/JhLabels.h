#pragma once
// Price labels for the goods of a checked receipt: three across a row, as many
// rows as each line's quantity needs, on the workstation's label printer.
#include <QString>

class QWidget;

namespace JhLabels {
// Prints the labels of receipt `formNo` (trimmed by the caller). A failure is
// shown over `parent` and logged; returns whether the labels went out.
bool CmdTmPrint(const QString &formNo, QWidget *parent);
}
