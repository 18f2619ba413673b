#pragma once
// The readability check of a print-out, on what the renderer draws: no two
// cells' texts overlap, no text crosses a rule, leaves its cell, the page's
// margins or the table it stands in, and no label is cut; and no caption is
// a field name.
#include "RptRender.h"

#include <QLine>
#include <QSet>
#include <QStringList>

namespace LayoutCheck {

// A rule as drawn: from (x1, y1) to (x2, y2), in twips.
struct Rule {
    QLine line;
    bool vertical() const { return line.x1() == line.x2(); }
};

inline QString describe(const Rpt::DrawnText &t)
{
    return QStringLiteral("%1.%2 “%3” [%4..%5 x %6..%7]")
        .arg(t.section, t.control, t.text)
        .arg(t.box.left(), 0, 'f', 0)
        .arg(t.box.right(), 0, 'f', 0)
        .arg(t.box.top(), 0, 'f', 0)
        .arg(t.box.bottom(), 0, 'f', 0);
}

// Half a rule's stroke: a text closer than this to a rule touches it.
const double Stroke = 8;
// Rounding of the font engine: boxes may touch by this much.
const double Slack = 1;
// Texts of two cells side by side stand at least this far apart: closer,
// two columns read as one run of text.
const double Gap = 2 * Rpt::CellPadding - 20;
// A caption ending in a colon and the value it heads read as one phrase;
// they only must not touch.
const double PhraseGap = 40;
// Width left free beside a row that a cut field should have taken.
const double FreeWidth = 40;

inline bool headsItsValue(const QString &text)
{
    return text.endsWith(QChar(0xFF1A)) || text.endsWith(QLatin1Char(':'));
}

inline bool overlap(double a1, double a2, double b1, double b2, double by = Slack)
{
    return std::min(a2, b2) - std::max(a1, b1) > by;
}

// The faults of one page laid out on paper with these margins.
// `captionsMayBeCut` when the page has no room for every caption;
// `footsAsDesigned` leaves aside a caption of a total's section running into
// a total (the total stands under its column wherever the settings put it).
// `fitted` when each page fits its table's columns to its rows (the layout
// engine's tables and those placed by hand): then no field is cut while its
// row has width free or a column stands empty on every row. `fields`, when
// given, names the columns that have a field (txt<id>, lower case): a caption
// without one is a column to write in by hand, empty by design.
inline QStringList pageFaults(const Rpt::PlacedPage &page, const Rpt::PageSetup &setup, int pageNo,
                              bool captionsMayBeCut = false, bool footsAsDesigned = false, bool fitted = false,
                              const QSet<QString> &fields = {})
{
    QStringList out;
    const QString where = QStringLiteral("page %1: ").arg(pageNo);
    const QVector<Rpt::DrawnText> texts = Rpt::drawnTexts(page);
    QVector<Rule> rules;
    for (const Rpt::PlacedItem &it : page.items)
        if (it.type == Rpt::PlacedItem::Line)
            rules.append(Rule{QLine(it.rect.left(), it.rect.top(), it.rect.left() + it.rect.width(),
                                    it.rect.top() + it.rect.height())});
    const QRectF frame(setup.leftMargin, setup.topMargin, setup.paperWidth - setup.leftMargin - setup.rightMargin,
                       setup.paperHeight - setup.topMargin - setup.bottomMargin);
    for (int i = 0; i < texts.size(); ++i) {
        const Rpt::DrawnText &t = texts[i];
        const QRectF &b = t.box;
        if (b.left() < frame.left() - Slack || b.right() > frame.right() + Slack || b.top() < frame.top() - Slack
            || b.bottom() > frame.bottom() + Slack)
            out << where + QStringLiteral("past the margins: ") + describe(t);
        if (b.left() < t.cell.left() - Slack || b.right() > t.cell.left() + t.cell.width() + Slack)
            out << where + QStringLiteral("out of its cell: ") + describe(t);
        if (t.label && t.cut && !captionsMayBeCut)
            out << where + QStringLiteral("caption cut: ") + describe(t);
        for (int j = i + 1; j < texts.size(); ++j) {
            const Rpt::DrawnText &u = texts[j];
            if (u.control == t.control && u.section == t.section && u.cell == t.cell)
                continue;   // lines of one text
            if (footsAsDesigned && u.section == t.section && t.label != u.label && (t.number || u.number))
                continue;
            if (!overlap(b.top(), b.bottom(), u.box.top(), u.box.bottom()))
                continue;
            const Rpt::DrawnText &first = b.left() <= u.box.left() ? t : u;
            // The mark of an amount without room gives up its padding.
            const double gap = headsItsValue(first.text.trimmed()) || t.text == QLatin1String("###")
                                       || u.text == QLatin1String("###")
                                   ? PhraseGap
                                   : Gap;
            if (overlap(b.left(), b.right(), u.box.left(), u.box.right()))
                out << where + QStringLiteral("overlap: ") + describe(t) + QStringLiteral(" and ") + describe(u);
            else if (overlap(b.left() - gap, b.right() + gap, u.box.left(), u.box.right(), 0))
                out << where + QStringLiteral("touching: ") + describe(t) + QStringLiteral(" and ") + describe(u);
        }
        // A field cut in a row that leaves width free on the page: its column
        // should have widened first.
        // (A page of totals only shows no table to measure: its totals keep
        // the widths of the page before.)
        const bool tableOnPage = std::any_of(page.items.cbegin(), page.items.cend(), [](const Rpt::PlacedItem &it) {
            return it.control.startsWith(QLatin1String("txt"), Qt::CaseInsensitive);
        });
        if (fitted && tableOnPage && t.cut && !t.label) {
            // A total's row ends where the table does: its fields, or the
            // rules across its printed row.
            double rowRight = 0;
            for (const Rpt::PlacedItem &it : page.items)
                if (it.control.startsWith(QLatin1String("txt"), Qt::CaseInsensitive)
                    || (it.type == Rpt::PlacedItem::Line && it.rect.height() == 0 && it.rect.left() == setup.leftMargin))
                    rowRight = std::max<double>(rowRight, it.rect.left() + it.rect.width());
            for (const Rpt::PlacedItem &it : page.items)
                if (it.section == t.section && it.rect.top() <= t.cell.top() + t.cell.height()
                    && t.cell.top() <= it.rect.top() + it.rect.height())
                    rowRight = std::max<double>(rowRight, it.rect.left() + it.rect.width());
            if (frame.right() - rowRight > FreeWidth)
                out << where + QStringLiteral("cut with %1 twips free beside its row: ").arg(frame.right() - rowRight, 0, 'f', 0)
                               + describe(t);
        }
        // Rules: none through the text; a text between two rules of a table
        // stays within their length.
        const Rule *above = nullptr, *below = nullptr;
        for (const Rule &r : rules) {
            const QLine &l = r.line;
            if (r.vertical()) {
                if (l.x1() > b.left() - Stroke && l.x1() < b.right() + Stroke
                    && overlap(b.top(), b.bottom(), std::min(l.y1(), l.y2()), std::max(l.y1(), l.y2())))
                    out << where + QStringLiteral("rule at x %1 through ").arg(l.x1()) + describe(t);
                continue;
            }
            const double x1 = std::min(l.x1(), l.x2()), x2 = std::max(l.x1(), l.x2());
            if (!overlap(b.left(), b.right(), x1, x2, 0))
                continue;
            // A rule along the top or foot of a line's box (its ascent or
            // descent, no ink) touches no character.
            if (l.y1() > b.top() + Slack && l.y1() < b.bottom() - Slack) {
                out << where + QStringLiteral("rule at y %1 through ").arg(l.y1()) + describe(t);
                continue;
            }
            if (l.y1() <= b.top() && (!above || l.y1() > above->line.y1()))
                above = &r;
            if (l.y1() >= b.bottom() && (!below || l.y1() < below->line.y1()))
                below = &r;
        }
        if (above && below) {
            const double left = std::max(std::min(above->line.x1(), above->line.x2()),
                                         std::min(below->line.x1(), below->line.x2()));
            const double right = std::min(std::max(above->line.x1(), above->line.x2()),
                                          std::max(below->line.x1(), below->line.x2()));
            if (b.left() < left - Slack || b.right() > right + Slack)
                out << where + QStringLiteral("past the table's edge %1..%2: ").arg(left).arg(right) + describe(t);
        }
    }
    // A field cut while a column of its table stands empty on every row of
    // the page, wider than its caption: the empty column should have given
    // its width.
    bool cutField = false;
    QSet<QString> filled;
    for (const Rpt::DrawnText &t : texts)
        if (!t.label && t.control.startsWith(QLatin1String("txt"), Qt::CaseInsensitive) && !t.text.trimmed().isEmpty()) {
            filled.insert(t.control.mid(3).toLower());
            cutField = cutField || t.cut;
        }
    if (fitted && cutField)
        for (const Rpt::DrawnText &t : texts) {
            if (!t.label || !t.control.startsWith(QLatin1String("lbl"), Qt::CaseInsensitive))
                continue;
            const QString id = t.control.mid(3).toLower();
            if (!fields.isEmpty() && !fields.contains(id))
                continue;
            bool inTable = false;
            for (const Rpt::DrawnText &u : texts)
                inTable = inTable || (u.label && u.section == t.section && u.cell.top() == t.cell.top() && &u != &t
                                      && u.control.startsWith(QLatin1String("lbl"), Qt::CaseInsensitive)
                                      && filled.contains(u.control.mid(3).toLower()));
            if (inTable && !filled.contains(id)
                && t.cell.width() > t.box.width() + 2 * Rpt::CellPadding + 1 + FreeWidth)
                out << where + QStringLiteral("column empty on every row while a field is cut: ") + describe(t);
        }
    return out;
}

// Whether a text holds a Chinese character (or a full-width sign): words of
// this program, not a field name of a record set.
inline bool hasCjk(const QString &text)
{
    for (const QChar ch : text) {
        const ushort u = ch.unicode();
        if ((u >= 0x3000 && u <= 0x303F) || (u >= 0x3400 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF)
            || (u >= 0xFF00 && u <= 0xFFEF) || ch.isHighSurrogate())
            return true;
    }
    return false;
}

// A caption that names a column: without a Chinese character (a colon after
// it aside), equal in any letter case to one of `columns` (the bound rows'
// fields, the layout's column ids).
inline bool namesAColumn(const QString &caption, const QStringList &columns)
{
    QString t = caption.trimmed();
    while (t.endsWith(QChar(0xFF1A)) || t.endsWith(QLatin1Char(':')))
        t.chop(1);
    t = t.trimmed();
    if (t.isEmpty() || hasCjk(t))
        return false;
    return columns.contains(t, Qt::CaseInsensitive);
}

// The printed labels of a document whose caption is a field name: paper
// shows captions, never a field name. Labels are read whole, as placed
// (a cut caption still names its field).
inline QStringList fieldNameCaptions(const Rpt::PlacedDocument &doc, const QStringList &columns)
{
    QStringList out;
    QSet<QString> seen;
    for (int p = 0; p < doc.pages.size(); ++p)
        for (const Rpt::PlacedItem &it : doc.pages[p].items) {
            if (it.type != Rpt::PlacedItem::Text || !it.label || !namesAColumn(it.text, columns))
                continue;
            const QString what = QStringLiteral("%1.%2 “%3”").arg(it.section, it.control, it.text);
            if (!seen.contains(what)) {
                seen.insert(what);
                out << QStringLiteral("page %1: a field name as caption: ").arg(p + 1) + what;
            }
        }
    return out;
}

// The field names a report binds: its fields, group keys and data columns.
inline QStringList boundFields(const Rpt::Report &r)
{
    QStringList out = r.data.columns();
    for (int i = 0; i < r.sectionCount(); ++i) {
        const Rpt::Section &s = r.section(i);
        out << s.groupBy;
        for (int k = 1; k <= s.count(); ++k)
            if (!s.control(k).dataField.isEmpty())
                out << s.control(k).dataField;
    }
    out.removeDuplicates();
    return out;
}

inline QStringList faults(const Rpt::PlacedDocument &doc, const Rpt::PageSetup &setup, bool captionsMayBeCut = false,
                          bool footsAsDesigned = false, bool fitted = false, const QSet<QString> &fields = {})
{
    QStringList out;
    for (int p = 0; p < doc.pages.size(); ++p)
        out << pageFaults(doc.pages[p], setup, p + 1, captionsMayBeCut, footsAsDesigned, fitted, fields);
    return out;
}

}
