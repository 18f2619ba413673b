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

// The height of a line of text in a stored font, in twips.
int fontLineHeight(const Font &f);

// The room every cell keeps on either side of its text, in twips, so that
// neighbouring columns never touch whatever their alignment: two of them
// part two texts by two thirds of a character of the usual 9-point print,
// which reads as two columns, not one run of text.
constexpr int CellPadding = 60;

// The width of a text in a stored font, in twips (rounded up).
int textWidth(const QString &text, const Font &f);

// The lines a text wraps to in a cell `cellWidth` twips wide (its padding
// left aside), as the renderer draws it when the cell is high enough; a code
// that fits at a smaller size stays on one line.
QStringList wrappedLines(const QString &text, const Font &f, int cellWidth);

// One line of text as a page shows it: its box runs from the first
// character's start to the last one's end and from the font's ascent to its
// descent, in twips from the paper's top-left corner.
struct DrawnText {
    QString text;
    QRectF box;
    QString section;
    QString control;
    // The item's own box, which the text never leaves.
    QRect cell;
    // The item's text does not show whole (cut with "…" or given as "###").
    bool cut = false;
    bool label = false;
    bool number = false;
};

// What paintPage draws for the texts of a page, line by line.
QVector<DrawnText> drawnTexts(const PlacedPage &page);

// Sizes a title label to its caption and centres it over a printed row
// `width` twips wide; a title wider than the row starts at the left edge.
void centreTitle(Control &title, int width);

// Told the pages done and the pages to do while an output runs; returning
// false cancels it.
using Progress = std::function<bool(int done, int total)>;
// Progress for an output started from a window: a progress dialog with a
// cancel button appears when the output takes more than a few seconds, and
// the window stays responsive meanwhile.
Progress windowProgress(QWidget *parent, const QString &label = QString());

// Paints one placed page on a painter whose device counts `dotsPerInch`.
void paintPage(QPainter &p, const PlacedDocument &doc, int page, double dotsPerInchX, double dotsPerInchY);

void paintPage(QPainter &p, const PlacedPage &page, double dotsPerInchX, double dotsPerInchY);

// Writes the report to a PDF file on its own paper; false with the reason on
// failure or when cancelled (no file is left then).
bool exportPdf(const Report &report, const QString &path, QString *error = nullptr,
               const QDateTime &printedAt = QDateTime::currentDateTime(), const Progress &progress = {});
// Prints on the printer as it is set up (its paper is never changed), the
// pages of its page range only; false with the reason when the printer could
// not be opened or the output was cancelled.
bool printOn(const Report &report, QPrinter &printer, QString *error = nullptr, const Progress &progress = {});
// Prints on the default printer, after the print dialog when asked; false when
// the dialog was cancelled or no printer could be used (the user is told).
bool printOut(const Report &report, bool showDialog, QWidget *parent = nullptr);
// printOut on a given printer (tests and callers that set one up).
bool printOut(const Report &report, QPrinter &printer, bool showDialog, QWidget *parent = nullptr);
// Shows the preview window with the report's caption, maximised when the
// layout says so (on a display without a window manager it covers the
// screen's free area whatever the layout says); modal or not. `onClose` runs when the window closes. A
// modeless preview's window is returned (it deletes itself when closed).
QWidget *preview(const Report &report, bool modal, QWidget *parent = nullptr, std::function<void()> onClose = {});

}
