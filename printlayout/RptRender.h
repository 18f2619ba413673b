#pragma once
// Output of a bound report: PDF, printer (with or without the print dialog)
// and the preview window. Each output places the report on its own paper
// and paints what was placed; Chinese text prints in the CJK font.
#include "RptPaginate.h"

#include <functional>

class QPainter;
class QPrinter;
class QWidget;

namespace Rpt {

// The font the renderer gives a stored font name (the designers' 宋体 and
// every other name fall back on the installed CJK font).
QFont qtFont(const Font &f);

// Paints one placed page on a painter whose device counts `dotsPerInch`.
void paintPage(QPainter &p, const PlacedDocument &doc, int page, double dotsPerInchX, double dotsPerInchY);

// Writes the report to a PDF file on its own paper; false with the reason on failure.
bool exportPdf(const Report &report, const QString &path, QString *error = nullptr,
               const QDateTime &printedAt = QDateTime::currentDateTime());
// Prints on the printer as it is set up (its paper is never changed).
void printOn(const Report &report, QPrinter &printer);
// Prints on the default printer, after the print dialog when asked; false when
// the dialog was cancelled or no printer could be used.
bool printOut(const Report &report, bool showDialog, QWidget *parent = nullptr);
// Shows the preview window with the report's caption, maximised when the
// layout says so; modal or not. `onClose` runs when the window closes.
void preview(const Report &report, bool modal, QWidget *parent = nullptr, std::function<void()> onClose = {});

}
