#include "RptRender.h"

#include <QFont>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

namespace Rpt {

namespace {
const QString CjkFamily = QStringLiteral("WenQuanYi Micro Hei");
const int TwipsPerInch = 1440;
const int TwipsPerPoint = 20;
const int LineWidthTwips = 15;

Qt::PenStyle penStyle(int style)
{
    switch (style) {
    case LineDash: return Qt::DashLine;
    case LineDashDot: return Qt::DashDotLine;
    default: return Qt::SolidLine;   // 1, and any code the designer does not draw otherwise
    }
}

int textFlags(int alignment)
{
    int h = Qt::AlignLeft;
    if (alignment == AlignRight)
        h = Qt::AlignRight;
    else if (alignment == AlignCenter)
        h = Qt::AlignHCenter;
    return h | Qt::AlignTop | Qt::TextSingleLine;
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

void paintPage(QPainter &p, const PlacedDocument &doc, int page, double dotsPerInchX, double dotsPerInchY)
{
    if (page < 0 || page >= doc.pages.size())
        return;
    p.save();
    p.scale(dotsPerInchX / TwipsPerInch, dotsPerInchY / TwipsPerInch);
    QHash<QString, QFont> fonts;
    QPen pen(Qt::black);
    pen.setWidth(LineWidthTwips);
    for (const PlacedItem &it : doc.pages.at(page).items) {
        if (it.type == PlacedItem::Line) {
            pen.setStyle(penStyle(it.lineStyle));
            p.setPen(pen);
            p.drawLine(it.rect.left(), it.rect.top(), it.rect.left() + it.rect.width(),
                       it.rect.top() + it.rect.height());
            continue;
        }
        if (it.rect.width() <= 0 || it.rect.height() <= 0)
            continue;
        const QString key = QStringLiteral("%1|%2|%3%4%5").arg(it.font.name).arg(it.font.size)
                                .arg(it.font.bold).arg(it.font.italic).arg(it.font.underline);
        auto f = fonts.find(key);
        if (f == fonts.end())
            f = fonts.insert(key, qtFont(it.font));
        p.setFont(*f);
        p.setPen(Qt::black);
        p.drawText(it.rect, textFlags(it.alignment), it.text);
    }
    p.restore();
}

namespace {
// Every placed page, each on a new sheet of the device the painter is on.
void paintPages(QPainter &p, QPagedPaintDevice &device, const PlacedDocument &doc, double dpiX, double dpiY)
{
    for (int i = 0; i < doc.pages.size(); ++i) {
        if (i > 0)
            device.newPage();
        paintPage(p, doc, i, dpiX, dpiY);
    }
}
}

bool exportPdf(const Report &report, const QString &path, QString *error, const QDateTime &printedAt)
{
    QPdfWriter pdf(path);
    pdf.setPageSize(QPageSize(QSizeF(double(report.page.paperWidth) / TwipsPerInch,
                                     double(report.page.paperHeight) / TwipsPerInch),
                              QPageSize::Inch));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    pdf.setTitle(report.caption);
    pdf.setCreator(QStringLiteral("Corvalis"));
    const PlacedDocument doc = paginate(report, QSize(), printedAt);
    QPainter p;
    if (!p.begin(&pdf)) {
        if (error)
            *error = QStringLiteral("无法写入文件 %1").arg(path);
        return false;
    }
    paintPages(p, pdf, doc, pdf.resolution(), pdf.resolution());
    if (!p.end()) {
        if (error)
            *error = QStringLiteral("无法写入文件 %1").arg(path);
        return false;
    }
    return true;
}

void printOn(const Report &report, QPrinter &printer)
{
    const PlacedDocument doc = paginate(report, paperOf(printer));
    QPainter p;
    if (!p.begin(&printer))
        return;
    paintPages(p, printer, doc, p.device()->logicalDpiX(), p.device()->logicalDpiY());
    p.end();
}

bool printOut(const Report &report, bool showDialog, QWidget *parent)
{
    QPrinter printer(QPrinter::HighResolution);
    if (report.page.paperWidth > report.page.paperHeight)
        printer.setPageOrientation(QPageLayout::Landscape);
    if (showDialog) {
        QPrintDialog dlg(&printer, parent);
        if (dlg.exec() != QDialog::Accepted)
            return false;
    }
    if (!printer.isValid())
        return false;
    printOn(report, printer);
    return true;
}

void preview(const Report &report, bool modal, QWidget *parent, std::function<void()> onClose)
{
    auto *dlg = new QPrintPreviewDialog(parent);
    const Report copy = report;
    if (copy.page.paperWidth > copy.page.paperHeight)
        dlg->printer()->setPageOrientation(QPageLayout::Landscape);
    dlg->setWindowTitle(copy.caption);
    QObject::connect(dlg, &QPrintPreviewDialog::paintRequested, dlg,
                     [copy](QPrinter *printer) { printOn(copy, *printer); });
    QObject::connect(dlg, &QDialog::finished, dlg, [onClose](int) {
        if (onClose)
            onClose();
    });
    if (copy.windowMaximised)
        dlg->setWindowState(dlg->windowState() | Qt::WindowMaximized);
    if (modal) {
        dlg->exec();
        delete dlg;
    } else {
        dlg->setAttribute(Qt::WA_DeleteOnClose);
        dlg->show();
    }
}

}
