#include "RptRender.h"

#include "ErrLog.h"
#include "FocusReturn.h"
#include "MessageService.h"

#include <QCoreApplication>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMap>
#include <QGlyphRun>
#include <QRawFont>
#include <QRegularExpression>
#include <QScreen>
#include <QPointer>
#include <QProgressDialog>
#include <QTextLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <cmath>
#include <algorithm>
#include <deque>
#include <memory>
#include <optional>

namespace Rpt {

namespace {
const QString CjkFamily = QStringLiteral("WenQuanYi Micro Hei");
const int TwipsPerInch = 1440;
const int TwipsPerPoint = 20;
const int LineWidthTwips = 15;

// The retail layouts whose preview errors never show a box: a box over the
// counter's receipt would hold the next sale up. Their errors go to the error log.
bool previewErrorsLogged(const Report &r)
{
    return r.name.compare(QStringLiteral("RptRetailGroupByCaption"), Qt::CaseInsensitive) == 0
        || r.name.compare(QStringLiteral("RptRetail"), Qt::CaseInsensitive) == 0;
}

Qt::PenStyle penStyle(int style)
{
    switch (style) {
    case LineDash: return Qt::DashLine;
    case LineDashDot: return Qt::DashDotLine;
    default: return Qt::SolidLine;   // 1, and any code the designer does not draw otherwise
    }
}

QSize paperOf(QPrinter &printer)
{
    printer.setFullPage(true);
    const QRectF r = printer.pageLayout().fullRectPoints();
    return QSize(qRound(r.width() * TwipsPerPoint), qRound(r.height() * TwipsPerPoint));
}
}

QFont qtFont(const Font &f)
{
    QFont q;
    QStringList families;
    if (!f.name.trimmed().isEmpty())
        families << f.name.trimmed();
    families << CjkFamily;
    q.setFamilies(families);
    // Fonts are sized in twips because pages are painted in twips.
    const double size = f.size > 0 && f.size < 400 ? f.size : 9.0;
    q.setPixelSize(std::max(1, qRound(size * TwipsPerPoint)));
    q.setBold(f.bold);
    q.setItalic(f.italic);
    q.setUnderline(f.underline);
    return q;
}

int fontLineHeight(const Font &f)
{
    return int(std::ceil(QFontMetricsF(qtFont(f)).lineSpacing()));
}

void centreTitle(Control &title, int width)
{
    // The font is sized in twips, so the caption's advance is in twips.
    const int titleWidth = QFontMetrics(qtFont(title.font)).horizontalAdvance(title.caption) + 120;
    title.width = titleWidth;
    title.left = width - titleWidth > 0 ? (width - titleWidth) / 2 : 0;
}

int textWidth(const QString &text, const Font &f)
{
    return int(std::ceil(QFontMetricsF(qtFont(f)).horizontalAdvance(text)));
}

namespace {
// An amount or a code may shrink to this share of its size, no further.
const double SmallestShrink = 0.6;
const QString NoRoom = QStringLiteral("###");

struct PaintFont {
    Font key;
    QFont font;
    QFontMetricsF metrics;
    // Plain faces are drawn from their glyphs directly, skipping the text
    // shaper: print-outs of many rows spend most of their time there.
    QRawFont raw;
};

bool sameFont(const Font &a, const Font &b)
{
    return a.size == b.size && a.bold == b.bold && a.italic == b.italic && a.underline == b.underline
           && a.name == b.name;
}

// The fonts of one page, each made once.
class PageFonts {
public:
    const PaintFont &get(const Font &f)
    {
        if (m_last && sameFont(m_last->key, f))
            return *m_last;
        for (const PaintFont &pf : m_fonts)
            if (sameFont(pf.key, f))
                return *(m_last = &pf);
        const QFont q = qtFont(f);
        // Bold and italic may be synthesised, which only the shaper does.
        m_fonts.push_back(PaintFont{f, q, QFontMetricsF(q), f.bold || f.italic ? QRawFont() : QRawFont::fromFont(q)});
        return *(m_last = &m_fonts.back());
    }

private:
    std::deque<PaintFont> m_fonts;   // stable addresses
    const PaintFont *m_last = nullptr;
};

// A text as glyphs of one plain face with their advances; false when the
// face lacks a character (the shaper then finds a fallback font).
bool glyphsOf(const PaintFont &pf, const QString &text, QList<quint32> &glyphs, QList<QPointF> &advances,
              double &width)
{
    if (!pf.raw.isValid())
        return false;
    glyphs = pf.raw.glyphIndexesForString(text);
    if (glyphs.size() != text.size())
        return false;
    for (quint32 g : glyphs)
        if (g == 0)
            return false;
    advances = pf.raw.advancesForGlyphIndexes(glyphs);
    width = 0;
    for (const QPointF &a : advances)
        width += a.x();
    return true;
}

// The part of a cell its text may use: the cell less its padding (less on a
// cell too narrow for the whole padding).
QRectF textRoom(const QRect &cell)
{
    const double pad = std::min<double>(CellPadding, cell.width() / 4.0);
    return QRectF(cell).adjusted(pad, 0, -pad, 0);
}

// A code (a bill or batch number): letters and digits with no space, as
// useless cut as an amount, so it shrinks like one before it is cut.
bool isCode(const QString &text)
{
    static const QRegularExpression code(QStringLiteral("^(?=[^0-9]*[0-9])[A-Za-z0-9][A-Za-z0-9._/-]*$"));
    return code.match(text).hasMatch();
}

// The largest size below `font`'s, down to SmallestShrink of it, at which
// `text` fits `width`; nothing when even the smallest is too wide.
std::optional<QFont> shrunkToFit(const QFont &font, const QString &text, double width)
{
    QFont small = font;
    const int full = font.pixelSize();
    for (int px = full - 1; px >= int(full * SmallestShrink); --px) {
        small.setPixelSize(px);
        if (QFontMetricsF(small).horizontalAdvance(text) <= width)
            return small;
    }
    return std::nullopt;
}

QStringList wrapped(const QString &text, const QFont &font, double width)
{
    QTextLayout layout(text, font);
    QTextOption opt;
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opt);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines << text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return lines;
}

// How a text item is drawn: its lines, each with its origin (the baseline's
// start), in one font.
struct TextPlan {
    QFont font;
    const QFontMetricsF *metrics = nullptr;
    std::optional<QFontMetricsF> ownMetrics;   // a shrunk amount's
    struct Line {
        QString text;
        QPointF origin;
        double width = 0;
    };
    QVector<Line> lines;
    bool cut = false;
    // The one line as glyphs of a plain face (the fast way to draw it).
    bool glyphRun = false;
    QList<quint32> glyphs;
    QList<QPointF> advances;

    const QFontMetricsF &fm() const { return ownMetrics ? *ownMetrics : *metrics; }
};

double alignedX(const QRectF &room, double width, int alignment)
{
    if (alignment == AlignRight)
        return room.right() - width;
    if (alignment == AlignCenter)
        return room.left() + (room.width() - width) / 2;
    return room.left();
}

TextPlan planText(const PlacedItem &it, const PaintFont &pf)
{
    TextPlan plan;
    plan.font = pf.font;
    plan.metrics = &pf.metrics;
    const QRectF box(it.rect);
    QRectF room = textRoom(it.rect);
    const QFontMetricsF &fm = pf.metrics;
    const auto oneLine = [&](const QString &text, double width, double dy = 0) {
        plan.lines.append({text, QPointF(alignedX(room, width, it.alignment), box.top() + dy + plan.fm().ascent()), width});
    };
    double width = 0;
    const bool glyphs = glyphsOf(pf, it.text, plan.glyphs, plan.advances, width);
    if (!glyphs)
        width = fm.horizontalAdvance(it.text);
    // A caption gives up its padding before a character: the cells of a
    // table are made wide enough for theirs, a label of a heading stands free.
    if (it.label && width > room.width() && width <= box.width()) {
        const double pad = (box.width() - width) / 2;
        room = box.adjusted(pad, 0, -pad, 0);
    }
    if (width <= room.width()) {
        plan.glyphRun = glyphs;
        if (!glyphs) {
            plan.glyphs.clear();
            plan.advances.clear();
        }
        oneLine(it.text, width);
        return plan;
    }
    plan.glyphs.clear();
    plan.advances.clear();
    // An amount or a code is never cut while a smaller size keeps it legible.
    if (it.number || (!it.label && isCode(it.text)))
        if (const std::optional<QFont> small = shrunkToFit(pf.font, it.text, room.width())) {
            plan.font = *small;
            plan.ownMetrics.emplace(*small);
            const QFontMetricsF &sm = *plan.ownMetrics;
            oneLine(it.text, sm.horizontalAdvance(it.text), (fm.height() - sm.height()) / 2);
            return plan;
        }
    if (it.number) {
        // An amount too long even so gets a mark that no one reads as a figure.
        // The mark gives up the padding, then shortens to the cell; a cell
        // with room for no mark stays empty.
        plan.cut = true;
        QString mark = NoRoom;
        const double markWidth = fm.horizontalAdvance(mark);
        if (markWidth > room.width() && markWidth <= box.width()) {
            const double pad = (box.width() - markWidth) / 2;
            room = box.adjusted(pad, 0, -pad, 0);
        }
        while (!mark.isEmpty() && fm.horizontalAdvance(mark) > room.width())
            mark.chop(1);
        if (!mark.isEmpty())
            oneLine(mark, fm.horizontalAdvance(mark));
        return plan;
    }
    // Text wraps over the lines the box holds; the last one ends in "…" when more is left.
    const int lines = std::max(1, int(box.height() / fm.lineSpacing()));
    plan.cut = true;
    if (lines == 1) {
        const QString e = fm.elidedText(it.text, Qt::ElideRight, room.width());
        oneLine(e, fm.horizontalAdvance(e));
        return plan;
    }
    const QStringList spans = wrapped(it.text, pf.font, room.width());
    plan.cut = spans.size() > lines;
    int start = 0;
    for (int i = 0; i < spans.size() && i < lines; ++i) {
        // The last line the box holds takes all that is left, cut with "…".
        QString text = i == lines - 1 && i < spans.size() - 1
                           ? fm.elidedText(it.text.mid(start), Qt::ElideRight, room.width())
                           : spans[i];
        start += spans[i].size();
        text = text.trimmed();
        oneLine(text, fm.horizontalAdvance(text), i * fm.lineSpacing());
    }
    return plan;
}

// Glyphs of plain faces gathered over a page and drawn in one go: a text
// object each costs the PDF writer more than its glyphs do.
struct GlyphBatch {
    const PaintFont *font = nullptr;
    QList<quint32> glyphs;
    QList<QPointF> positions;

    void flush(QPainter &p)
    {
        if (glyphs.isEmpty())
            return;
        QGlyphRun run;
        run.setRawFont(font->raw);
        run.setGlyphIndexes(glyphs);
        run.setPositions(positions);
        run.setUnderline(font->key.underline);
        p.setPen(Qt::black);
        p.drawGlyphRun(QPointF(0, 0), run);
        glyphs.clear();
        positions.clear();
    }
};

void drawText(QPainter &p, const PlacedItem &it, const PaintFont &pf, GlyphBatch &batch)
{
    const TextPlan plan = planText(it, pf);
    if (plan.glyphRun) {
        // An underline runs under one text only.
        if (batch.font != &pf || pf.key.underline) {
            batch.flush(p);
            batch.font = &pf;
        }
        QPointF at = plan.lines.first().origin;
        for (int i = 0; i < plan.glyphs.size(); ++i) {
            batch.glyphs.append(plan.glyphs[i]);
            batch.positions.append(at);
            at.rx() += plan.advances[i].x();
        }
        if (pf.key.underline)
            batch.flush(p);
        return;
    }
    batch.flush(p);
    p.setFont(plan.font);
    p.setPen(Qt::black);
    for (const TextPlan::Line &l : plan.lines)
        p.drawText(l.origin, l.text);
}
}

QStringList wrappedLines(const QString &text, const Font &f, int cellWidth)
{
    const QFont font = qtFont(f);
    const QRectF room = textRoom(QRect(0, 0, cellWidth, 1));
    if (QFontMetricsF(font).horizontalAdvance(text) <= room.width()
        || (isCode(text) && shrunkToFit(font, text, room.width())))
        return {text};
    QStringList lines = wrapped(text, font, room.width());
    for (QString &l : lines)
        l = l.trimmed();
    return lines;
}

QVector<DrawnText> drawnTexts(const PlacedPage &page)
{
    QVector<DrawnText> out;
    PageFonts fonts;
    for (const PlacedItem &it : page.items) {
        if (it.type != PlacedItem::Text || it.rect.width() <= 0 || it.rect.height() <= 0)
            continue;
        const TextPlan plan = planText(it, fonts.get(it.font));
        const QFontMetricsF &fm = plan.fm();
        for (const TextPlan::Line &l : plan.lines) {
            DrawnText d;
            d.text = l.text;
            d.box = QRectF(l.origin.x(), l.origin.y() - fm.ascent(), l.width, fm.ascent() + fm.descent());
            d.section = it.section;
            d.control = it.control;
            d.cell = it.rect;
            d.cut = plan.cut;
            d.label = it.label;
            d.number = it.number;
            out.append(d);
        }
    }
    return out;
}

namespace {
// Vertical rules of one style that continue each other (the column rules of
// consecutive rows) as single lines: fewer strokes to write, the same picture.
QList<QLine> joinedRules(QList<QLine> lines)
{
    const auto vertical = [](const QLine &l) { return l.x1() == l.x2() && l.y1() <= l.y2(); };
    std::stable_partition(lines.begin(), lines.end(), [&](const QLine &l) { return !vertical(l); });
    const auto firstVertical = std::find_if(lines.begin(), lines.end(), vertical);
    std::sort(firstVertical, lines.end(), [](const QLine &a, const QLine &b) {
        return a.x1() != b.x1() ? a.x1() < b.x1() : a.y1() < b.y1();
    });
    QList<QLine> out(lines.begin(), firstVertical);
    for (auto it = firstVertical; it != lines.end(); ++it) {
        if (!out.isEmpty() && vertical(out.last()) && out.last().x1() == it->x1() && it->y1() <= out.last().y2())
            out.last().setP2(QPoint(it->x1(), std::max(out.last().y2(), it->y2())));
        else
            out.append(*it);
    }
    return out;
}
}

void paintPage(QPainter &p, const PlacedPage &page, double dotsPerInchX, double dotsPerInchY)
{
    p.save();
    p.scale(dotsPerInchX / TwipsPerInch, dotsPerInchY / TwipsPerInch);
    PageFonts fonts;
    GlyphBatch batch;
    QMap<Qt::PenStyle, QList<QLine>> lines;
    QPen pen(Qt::black);
    pen.setWidth(LineWidthTwips);
    for (const PlacedItem &it : page.items) {
        if (it.type == PlacedItem::Line) {
            // Rules are gathered by style and stroked together at the end of the page.
            lines[penStyle(it.lineStyle)].append(QLine(it.rect.left(), it.rect.top(), it.rect.left() + it.rect.width(),
                                                       it.rect.top() + it.rect.height()));
            continue;
        }
        if (it.rect.width() <= 0 || it.rect.height() <= 0)
            continue;
        drawText(p, it, fonts.get(it.font), batch);
    }
    batch.flush(p);
    for (auto l = lines.begin(); l != lines.end(); ++l) {
        pen.setStyle(l.key());
        p.setPen(pen);
        p.drawLines(joinedRules(l.value()));
    }
    p.restore();
}

void paintPage(QPainter &p, const PlacedDocument &doc, int page, double dotsPerInchX, double dotsPerInchY)
{
    if (page < 0 || page >= doc.pages.size())
        return;
    paintPage(p, doc.pages.at(page), dotsPerInchX, dotsPerInchY);
}

namespace {
const QString Cancelled = QStringLiteral("打印已取消");

const QString NoPageInRange = QStringLiteral("所选页码范围内没有报表的页");

// Lays the report out and paints the pages from `first` to `last` (1-based,
// 0 for no bound), each on a new sheet. False when cancelled, or when no page
// lies in the range (`*painted` cleared).
bool paintPages(QPainter &p, QPagedPaintDevice &device, const Report &report, QSize paper,
                const QDateTime &printedAt, double dpiX, double dpiY, int first, int last, const Progress &progress,
                bool *painted = nullptr)
{
    bool sheet = false, cancelled = false;
    int total = 0;
    layOutPages(report, paper, printedAt, [&](const PlacedPage &page, int index, int count) {
        const int lo = first > 0 ? first : 1;
        const int hi = last > 0 ? std::min(last, count) : count;
        total = std::max(0, hi - lo + 1);
        const int no = index + 1;
        if (no < lo)
            return true;
        if (no > hi)
            return false;   // the rest lies outside the range
        if (progress && !progress(no - lo, total)) {
            cancelled = true;
            return false;
        }
        if (sheet)
            device.newPage();
        sheet = true;
        paintPage(p, page, dpiX, dpiY);
        return true;
    });
    if (progress && !cancelled)
        progress(total, total);
    if (painted)
        *painted = sheet;
    return !cancelled && sheet;
}
}

bool exportPdf(const Report &report, const QString &path, QString *error, const QDateTime &printedAt,
               const Progress &progress)
{
    std::unique_ptr<QPdfWriter> pdf = std::make_unique<QPdfWriter>(path);
    pdf->setPageSize(QPageSize(QSizeF(double(report.page.paperWidth) / TwipsPerInch,
                                      double(report.page.paperHeight) / TwipsPerInch),
                               QPageSize::Inch));
    pdf->setPageMargins(QMarginsF(0, 0, 0, 0));
    pdf->setTitle(report.caption);
    pdf->setCreator(QStringLiteral("Corvalis"));
    QPainter p;
    if (!p.begin(pdf.get())) {
        if (error)
            *error = QStringLiteral("无法写入文件 %1").arg(path);
        return false;
    }
    const bool done = paintPages(p, *pdf, report, QSize(), printedAt, pdf->resolution(), pdf->resolution(), 0, 0,
                                 progress);
    const bool written = p.end();
    pdf.reset();
    if (!done) {
        // A cancelled print-out leaves no half-written file behind.
        QFile::remove(path);
        if (error)
            *error = Cancelled;
        return false;
    }
    if (!written) {
        if (error)
            *error = QStringLiteral("无法写入文件 %1").arg(path);
        return false;
    }
    return true;
}

bool printOn(const Report &report, QPrinter &printer, QString *error, const Progress &progress)
{
    const QSize paper = paperOf(printer);
    int first = 0, last = 0;
    if (printer.printRange() == QPrinter::PageRange) {
        first = printer.fromPage();
        last = printer.toPage();
    }
    QPainter p;
    if (!p.begin(&printer)) {
        if (error)
            *error = QStringLiteral("无法打开打印机%1").arg(printer.printerName().isEmpty()
                                                              ? QString()
                                                              : QStringLiteral("“%1”").arg(printer.printerName()));
        return false;
    }
    bool painted = false;
    const bool done = paintPages(p, printer, report, paper, QDateTime::currentDateTime(), p.device()->logicalDpiX(),
                                 p.device()->logicalDpiY(), first, last, progress, &painted);
    if (!done) {
        // A range past the last page would feed a blank sheet.
        printer.abort();
        p.end();
        if (error)
            *error = painted ? Cancelled : NoPageInRange;
        return false;
    }
    if (!p.end()) {
        if (error)
            *error = QStringLiteral("打印失败");
        return false;
    }
    return true;
}

Progress windowProgress(QWidget *parent, const QString &label)
{
    // The dialog lives as long as the callback; it shows itself only when the
    // output runs longer than a few seconds. It goes with the callback at
    // once: a dialog left for a later event loop would show itself on its
    // timer over the finished preview and hold it until cancelled.
    auto *box = new QProgressDialog(parent);
    QPointer<QProgressDialog> guard(box);
    auto dlg = std::shared_ptr<QProgressDialog>(box, [guard](QProgressDialog *) {
        if (guard)
            delete guard.data();
    });
    dlg->setWindowModality(Qt::WindowModal);
    dlg->setWindowTitle(QStringLiteral("打印"));
    dlg->setLabelText(label.isEmpty() ? QStringLiteral("正在打印，请稍候……") : label);
    dlg->setCancelButtonText(QStringLiteral("取消"));
    dlg->setMinimumDuration(2000);
    dlg->setAutoClose(true);
    dlg->setAutoReset(false);
    dlg->setValue(0);
    return [dlg, guard](int done, int total) {
        if (!guard)
            return false;
        dlg->setMaximum(std::max(1, total));
        dlg->setValue(std::min(done, std::max(1, total)));
        // Events are handled only once the dialog shows and holds the window's
        // input: a click before that (the preview's page setup, say) would start
        // the same output again inside this one.
        if (dlg->isVisible())
            QCoreApplication::processEvents();
        return guard && !dlg->wasCanceled();
    };
}

bool printOut(const Report &report, bool showDialog, QWidget *parent)
{
    QPrinter printer(QPrinter::HighResolution);
    return printOut(report, printer, showDialog, parent);
}

bool printOut(const Report &report, QPrinter &printer, bool showDialog, QWidget *parent)
{
    if (report.page.paperWidth > report.page.paperHeight)
        printer.setPageOrientation(QPageLayout::Landscape);
    if (showDialog) {
        QPrintDialog dlg(&printer, parent);
        dlg.setOption(QAbstractPrintDialog::PrintPageRange, true);
        if (dlg.exec() != QDialog::Accepted)
            return false;
    }
    QString err;
    if (!printer.isValid())
        err = QStringLiteral("没有可用的打印机");
    else if (printOn(report, printer, &err, windowProgress(parent)))
        return true;
    if (err != Cancelled)
        Msg::box(err + QStringLiteral("，报表没有打印。"), Msg::OK, Msg::Exclamation, QStringLiteral("提示"));
    return false;
}

QWidget *preview(const Report &report, bool modal, QWidget *parent, std::function<void()> onClose)
{
    auto *dlg = new QPrintPreviewDialog(parent);
    const Report copy = report;
    if (copy.page.paperWidth > copy.page.paperHeight)
        dlg->printer()->setPageOrientation(QPageLayout::Landscape);
    dlg->setWindowTitle(copy.caption);
    QObject::connect(dlg, &QPrintPreviewDialog::paintRequested, dlg, [copy, dlg](QPrinter *printer) {
        QString err;
        if (printOn(copy, *printer, &err, windowProgress(dlg)) || err == Cancelled)
            return;
        if (previewErrorsLogged(copy))
            WriteErrLog(copy.name, QStringLiteral("preview"), err + QStringLiteral("，报表没有打印。"));
        else
            Msg::box(err + QStringLiteral("，报表没有打印。"), Msg::OK, Msg::Exclamation, QStringLiteral("提示"));
    });
    QObject::connect(dlg, &QDialog::finished, dlg, [onClose](int) {
        if (onClose)
            onClose();
    });
    // Maximising is the window manager's work, and without one a dialog opens
    // at its small hint with no frame to enlarge it by: the preview takes the
    // screen's free area itself (before it is marked maximised, which a
    // geometry set later would undo).
    if (!windowManagerRuns()) {
        QScreen *screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
        if (screen)
            dlg->setGeometry(screen->availableGeometry());
    }
    if (copy.windowMaximised)
        dlg->setWindowState(dlg->windowState() | Qt::WindowMaximized);
    if (modal) {
        dlg->exec();
        delete dlg;
        return nullptr;
    }
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->show();
    // The preview takes the keyboard as it opens (Escape closes it).
    dlg->raise();
    dlg->activateWindow();
    return dlg;
}

}
