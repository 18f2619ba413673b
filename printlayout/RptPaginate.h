#pragma once
// Places a bound report on pages, in twips: report header, page headers
// repeated on every page, group headers and footers with their totals, detail
// rows, page footers at the foot of every page and the report footer. Nothing
// here knows pixels; the renderer only paints what this places.
#include "RptModel.h"

#include <QRect>
#include <QVector>
#include <functional>

namespace Rpt {

struct PlacedItem {
    enum Type { Text, Line } type = Text;
    QRect rect;            // twips from the paper's top-left corner
    QString text;
    Font font;
    int alignment = AlignLeft;
    int lineStyle = LineSolid;
    QString section;       // names, for tests and diagnostics
    QString control;
    // An amount: the renderer never cuts it (it shrinks, or prints a mark).
    bool number = false;
    // A label's caption (not a field's value).
    bool label = false;
};

struct PlacedPage {
    QVector<PlacedItem> items;
};

struct PlacedDocument {
    int paperWidth = 0;
    int paperHeight = 0;
    QVector<PlacedPage> pages;
};

// Receives each laid-out page with its 0-based index and the page count;
// returning false stops the lay-out.
using PageSink = std::function<bool(const PlacedPage &page, int index, int pages)>;

// Lays the report out page by page, handing each finished page to `onPage`
// and keeping none: memory stays bounded however many rows print. Returns
// the page count, or -1 when `onPage` stopped it.
int layOutPages(const Report &report, QSize paperTwips, const QDateTime &printedAt, const PageSink &onPage);

// Lays the report out on paper of the given size in twips (the report's own
// page when empty), with `printedAt` as the time of printing.
PlacedDocument paginate(const Report &report, QSize paperTwips = QSize(),
                        const QDateTime &printedAt = QDateTime::currentDateTime());

// The text a text box or function prints for a value under a format such as
// "0.00", "#,##0.000" or "yyyy-MM-dd".
QString formatValue(const QVariant &v, const QString &format);

}
