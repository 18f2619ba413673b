#include "RptRender.h"

#include "ErrLog.h"
#include "MessageService.h"

#include <QCoreApplication>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QMap>
#include <QGlyphRun>
#include <QRawFont>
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

namespace {
// An amount may shrink to this share of its size before it gives way to the mark.
const double SmallestShrink = 0.6;
const QString NoRoom = QStringLiteral("###");
const QChar Ellipsis(0x2026);

struct PaintFont {
    Font key;
    QFont font;
    QFontMetricsF metrics;
    // Plain faces are drawn from their glyphs directly, skipping the text
    // shaper: print-outs of many rows spend most of their time there.
    QRawFont raw;
};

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

bool sameFont(const Font &a, const Font &b)
{
    return a.size == b.size && a.bold == b.bold && a.italic == b.italic && a.underline == b.underline
           && a.name == b.name;
}

// One line of text in a box, aligned, at a vertical offset from its top.
void drawLine(QPainter &p, const QRectF &box, double y, const QString &text, const QFontMetricsF &fm, int alignment)
{
    const double w = fm.horizontalAdvance(text);
    double x = box.left();
    if (alignment == AlignRight)
        x = box.right() - w;
    else if (alignment == AlignCenter)
        x = box.left() + (box.width() - w) / 2;
    p.drawText(QPointF(x, box.top() + y + fm.ascent()), text);
}

void drawText(QPainter &p, const PlacedItem &it, const PaintFont &pf, GlyphBatch &batch)
{
    const QRectF box(it.rect);
    const QFontMetricsF &fm = pf.metrics;
    QList<quint32> glyphs;
    QList<QPointF> advances;
    double width = 0;
    if (glyphsOf(pf, it.text, glyphs, advances, width) && width <= box.width()) {
        double x = box.left();
        if (it.alignment == AlignRight)
            x = box.right() - width;
        else if (it.alignment == AlignCenter)
            x = box.left() + (box.width() - width) / 2;
        const double y = box.top() + fm.ascent();
        // An underline runs under one text only.
        if (batch.font != &pf || pf.key.underline) {
            batch.flush(p);
            batch.font = &pf;
        }
        for (int i = 0; i < glyphs.size(); ++i) {
            batch.glyphs.append(glyphs[i]);
            batch.positions.append(QPointF(x, y));
            x += advances[i].x();
        }
        if (pf.key.underline)
            batch.flush(p);
        return;
    }
    batch.flush(p);
    p.setFont(pf.font);
    p.setPen(Qt::black);
    if (fm.horizontalAdvance(it.text) <= box.width()) {
        drawLine(p, box, 0, it.text, fm, it.alignment);
        return;
    }
    if (it.number) {
        // An amount is never cut: a smaller size while it stays legible, else a
        // mark that no one reads as a figure.
        QFont small = pf.font;
        const int full = pf.font.pixelSize();
        for (int px = full - 1; px >= int(full * SmallestShrink); --px) {
            small.setPixelSize(px);
            const QFontMetricsF sm(small);
            if (sm.horizontalAdvance(it.text) <= box.width()) {
                p.setFont(small);
                drawLine(p, box, (fm.height() - sm.height()) / 2, it.text, sm, it.alignment);
                p.setFont(pf.font);
                return;
            }
        }
        drawLine(p, box, 0, NoRoom, fm, it.alignment);
        return;
    }
    // Text wraps over the lines the box holds; the last one ends in "…" when more is left.
    const int lines = std::max(1, int(box.height() / fm.lineSpacing()));
    if (lines == 1) {
        drawLine(p, box, 0, fm.elidedText(it.text, Qt::ElideRight, box.width()), fm, it.alignment);
        return;
    }
    QTextLayout layout(it.text, pf.font);
    QTextOption opt;
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opt);
    layout.beginLayout();
    QVector<std::pair<int, int>> spans;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(box.width());
        spans.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    for (int i = 0; i < spans.size() && i < lines; ++i) {
        // The last line the box holds takes all that is left, cut with "…".
        const QString text = i == lines - 1 && i < spans.size() - 1
                                 ? fm.elidedText(it.text.mid(spans[i].first), Qt::ElideRight, box.width())
                                 : it.text.mid(spans[i].first, spans[i].second);
        drawLine(p, box, i * fm.lineSpacing(), text.trimmed(), fm, it.alignment);
    }
}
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
    std::deque<PaintFont> fonts;   // stable addresses
    const PaintFont *current = nullptr;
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
        if (!current || !sameFont(current->key, it.font)) {
            current = nullptr;
            for (const PaintFont &f : fonts)
                if (sameFont(f.key, it.font))
                    current = &f;
            if (!current) {
                const QFont q = qtFont(it.font);
                // Bold and italic may be synthesised, which only the shaper does.
                fonts.push_back(PaintFont{it.font, q, QFontMetricsF(q),
                                          it.font.bold || it.font.italic ? QRawFont() : QRawFont::fromFont(q)});
                current = &fonts.back();
            }
            p.setFont(current->font);
        }
        drawText(p, it, *current, batch);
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
    // output runs longer than a few seconds.
    auto dlg = std::shared_ptr<QProgressDialog>(new QProgressDialog(parent), [](QProgressDialog *d) {
        d->hide();
        d->deleteLater();
    });
    QPointer<QProgressDialog> guard(dlg.get());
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
    if (copy.windowMaximised)
        dlg->setWindowState(dlg->windowState() | Qt::WindowMaximized);
    if (modal) {
        dlg->exec();
        delete dlg;
        return nullptr;
    }
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->show();
    return dlg;
}

}
