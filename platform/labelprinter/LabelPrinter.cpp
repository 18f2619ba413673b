/*
 * Turns a label into a printed row by laying out three copies in millimetres and drawing them with
 * a painter on the default printer or a PDF. A sheet must be opened first, which picks the target
 * and starts the painter; printing a row then starts a new page when needed, and closing ends the
 * job. The PDF path is shared by all sheets and is read when a sheet opens. The painter pointer
 * doubles as the open flag: null means no job is running.
 */
#include "LabelPrinter.h"

#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include <zint.h>

namespace {
QString g_pdf;

// Label stock: three labels of 40 x 30 mm on a row, 2 mm apart.
constexpr double LabelW = 40.0;
constexpr double LabelH = 30.0;
constexpr double Gap = 2.0;
// Comes to 3 * 40 + 2 * 2 = 124 mm, which is also the page width set in open().
constexpr double RowW = 3 * LabelW + 2 * Gap;
}

void LabelPrinter::setPdfOutput(const QString &path)
{
    g_pdf = path;
}

QString LabelPrinter::pdfOutput()
{
    return g_pdf;
}

bool LabelPrinter::drawCode128(QPainter &p, const QRectF &rect, const QString &data, QString *error)
{
    zint_symbol *sym = ZBarcode_Create();
    if (!sym) {
        if (error)
            *error = QStringLiteral("条码库无法使用！");
        return false;
    }
    sym->symbology = BARCODE_CODE128;
    // The code's text and the quiet zone are left out here because printRow() draws the text
    // itself and insets the rectangle.
    sym->show_hrt = 0;
    sym->scale = 1.0f;
    sym->height = 50.0f;
    sym->whitespace_width = 0;
    sym->input_mode = DATA_MODE;
    const QByteArray bytes = data.toUtf8();
    const int rc = ZBarcode_Encode_and_Buffer(sym, reinterpret_cast<const unsigned char *>(bytes.constData()),
                                              static_cast<int>(bytes.size()), 0);
    // Codes below ZINT_ERROR are warnings, and the symbol is still usable. The error text lives in
    // the symbol, so it is copied before the symbol is deleted.
    if (rc >= ZINT_ERROR || !sym->bitmap) {
        if (error)
            *error = QStringLiteral("无法生成条码：") + QString::fromLatin1(sym->errtxt);
        ZBarcode_Delete(sym);
        return false;
    }
    // Rows are copied one at a time because QImage pads each scan line to a multiple of 4 bytes
    // while zint packs its rows: 101 pixels take 303 bytes in the bitmap but 304 in the image.
    QImage img(sym->bitmap_width, sym->bitmap_height, QImage::Format_RGB888);
    for (int y = 0; y < sym->bitmap_height; ++y)
        memcpy(img.scanLine(y), sym->bitmap + static_cast<size_t>(y) * sym->bitmap_width * 3,
               static_cast<size_t>(sym->bitmap_width) * 3);
    ZBarcode_Delete(sym);
    // Bars stay sharp: no smoothing when the bitmap is stretched.
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(rect, img);
    p.restore();
    return true;
}

LabelPrinter::Sheet::Sheet() = default;

LabelPrinter::Sheet::~Sheet()
{
    if (m_painter && m_painter->isActive())
        m_painter->end();
}

bool LabelPrinter::Sheet::open(QString *error)
{
    if (g_pdf.isEmpty()) {
        const QPrinterInfo info = QPrinterInfo::defaultPrinter();
        if (info.isNull()) {
            if (error)
                *error = QStringLiteral("没有安装打印机！");
            return false;
        }
        m_printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    } else {
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        m_printer->setOutputFormat(QPrinter::PdfFormat);
        m_printer->setOutputFileName(g_pdf);
    }
    // Set before the painter begins so that the first page already has the label size. Zero
    // margins put the origin at the corner of the first label.
    m_printer->setPageLayout(QPageLayout(QPageSize(QSizeF(RowW, LabelH), QPageSize::Millimeter), QPageLayout::Portrait,
                                         QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    m_painter = std::make_unique<QPainter>();
    if (!m_painter->begin(m_printer.get())) {
        if (error)
            *error = g_pdf.isEmpty() ? QStringLiteral("打印机无法打印！") : QStringLiteral("无法写入文件：") + g_pdf;
        m_painter.reset();
        m_printer.reset();
        return false;
    }
    return true;
}

bool LabelPrinter::Sheet::printRow(const Label &label, QString *error)
{
    if (!m_painter)
        return false;
    // Beginning the painter already opened the first page, so only later rows ask for a new one;
    // otherwise the job would start with a blank row of labels.
    if (m_rows > 0 && !m_printer->newPage()) {
        if (error)
            *error = QStringLiteral("打印机无法打印！");
        return false;
    }
    QPainter &p = *m_painter;
    // Positions in millimetres, drawn in device units.
    const double k = m_printer->resolution() / 25.4;
    // At 300 dpi, k is about 11.81, so the second label's left edge at 42 mm falls near unit 496.
    auto mm = [k](double x, double y, double w, double h) { return QRectF(x * k, y * k, w * k, h * k); };
    QFont shop(QStringLiteral("宋体"));
    shop.setPointSizeF(7);
    shop.setBold(true);
    QFont plain(QStringLiteral("DejaVu Sans"));
    plain.setPointSizeF(7);
    bool ok = true;
    // Labels start at 0, 42 and 84 mm. A symbol that fails stops the loop, and the row is not
    // counted.
    for (int i = 0; i < 3 && ok; ++i) {
        const double x = i * (LabelW + Gap);
        p.setFont(shop);
        p.drawText(mm(x + 1, 1, LabelW - 2, 5), Qt::AlignLeft | Qt::AlignVCenter, label.shopText);
        // A 4 mm quiet zone either side keeps the symbol readable.
        ok = drawCode128(p, mm(x + 4, 7, LabelW - 8, 13), label.code, error);
        p.setFont(plain);
        p.drawText(mm(x + 1, 21, LabelW / 2 - 1, 6), Qt::AlignLeft | Qt::AlignVCenter, label.code);
        p.drawText(mm(x + LabelW / 2, 21, LabelW / 2 - 1, 6), Qt::AlignRight | Qt::AlignVCenter, label.price);
    }
    if (ok)
        ++m_rows;
    return ok;
}

bool LabelPrinter::Sheet::close(QString *error)
{
    if (!m_painter)
        return true;
    // The painter has to end before its printer is destroyed. Closing a sheet that is not open
    // succeeds.
    const bool ok = m_painter->end();
    m_painter.reset();
    m_printer.reset();
    if (!ok && error)
        *error = QStringLiteral("打印机无法打印！");
    return ok;
}
