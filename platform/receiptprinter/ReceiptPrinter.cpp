#include "ReceiptPrinter.h"
#include "AppPaths.h"
#include "Gbk.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>

namespace ReceiptPrinter {

namespace {
QString g_pdfFolder;
int g_pdfCount = 0;

const QByteArray Prefix("\x1c\x21\x00", 3);

bool isParallel(const QString &dkname, int *index)
{
    static const QRegularExpression re(QStringLiteral("^LPT([1-3])$"), QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(dkname.trimmed());
    if (!m.hasMatch())
        return false;
    *index = m.captured(1).toInt() - 1;
    return true;
}
}

QString portPath(const QString &dkname)
{
    int index = 0;
    if (isParallel(dkname, &index))
        return QStringLiteral("/dev/lp%1").arg(index);
    const QString name = dkname.trimmed();
    if (QDir::isAbsolutePath(name))
        return QDir::cleanPath(name);
    return QDir::cleanPath(QDir(programFolder()).filePath(name));
}

QByteArray lineBytes(const QString &text)
{
    return Prefix + Gbk::encode(text) + QByteArray("\r\n");
}

QByteArray drawerBytes()
{
    return QByteArray("\x1b\x70\x00\x22\x22", 5);
}

QByteArray cutBytes()
{
    return QByteArray("\x1d\x56\x00", 3);
}

Port::Port(const QString &dkname)
{
    int index = 0;
    const bool parallel = isParallel(dkname, &index);
    if (dkname.trimmed().isEmpty())
        return;
    m_file.setFileName(portPath(dkname));
    // Append never empties a file; on a device it writes as a plain write does.
    QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Append;
    if (parallel)
        mode |= QIODevice::ExistingOnly;
    if (QFileInfo(m_file.fileName()).isDir())
        return;
    m_file.open(mode);
}

bool Port::write(const QByteArray &bytes)
{
    if (!m_file.isOpen())
        return false;
    const bool ok = m_file.write(bytes) == bytes.size();
    // The bytes reach the device only here: a port that refuses them failed.
    return m_file.flush() && ok;
}

bool sendCommand(const QString &dkname, const QByteArray &bytes, QString *error)
{
    Port port(dkname);
    if (!port.isOpen()) {
        if (error)
            *error = QStringLiteral("无法打开端口 %1：%2").arg(dkname, port.errorString());
        return false;
    }
    const bool ok = port.write(bytes);
    if (!ok && error)
        *error = QStringLiteral("写端口 %1 失败：%2").arg(dkname, port.errorString());
    port.close();
    return ok;
}

void setPdfFolder(const QString &folder)
{
    g_pdfFolder = folder;
    g_pdfCount = 0;
}

PrinterDoc::PrinterDoc() = default;

PrinterDoc::~PrinterDoc()
{
    end();
}

bool PrinterDoc::begin()
{
    if (m_painter)
        return true;
    if (m_failed)
        return false;
    if (g_pdfFolder.isEmpty()) {
        const QPrinterInfo info = QPrinterInfo::defaultPrinter();
        if (info.isNull()) {
            m_failed = true;
            return false;
        }
        m_printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    } else {
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        m_printer->setOutputFormat(QPrinter::PdfFormat);
        QDir().mkpath(g_pdfFolder);
        m_printer->setOutputFileName(QDir(g_pdfFolder).filePath(QStringLiteral("%1.pdf").arg(++g_pdfCount)));
    }
    // Millimetres from the left edge: no margin of our own.
    m_printer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    m_painter = std::make_unique<QPainter>();
    if (!m_painter->begin(m_printer.get())) {
        m_painter.reset();
        m_printer.reset();
        m_failed = true;
        return false;
    }
    m_y = 0;
    setFont(m_family, m_points);
    return true;
}

void PrinterDoc::setFont(const QString &family, int points)
{
    if (!family.isEmpty())
        m_family = family;
    if (points > 0)
        m_points = points;
    if (!m_painter)
        return;
    QFont f = m_painter->font();
    if (!m_family.isEmpty()) {
        // 黑体 is not on every machine: the CJK sans face stands in for it.
        QStringList families{m_family};
        if (m_family == QStringLiteral("黑体"))
            families << QStringLiteral("WenQuanYi Micro Hei");
        f.setFamilies(families);
    }
    if (m_points > 0)
        f.setPointSize(m_points);
    m_painter->setFont(f);
}

void PrinterDoc::line(const QString &text)
{
    if (!begin())
        return;
    const QFontMetricsF fm(m_painter->font(), m_printer.get());
    const double bottom = m_printer->pageLayout().paintRectPixels(m_printer->resolution()).height();
    if (m_y + fm.height() > bottom && m_y > 0) {
        m_printer->newPage();
        m_y = 0;
    }
    if (!text.isEmpty())
        m_painter->drawText(QPointF(0, m_y + fm.ascent()), text);
    m_y += fm.lineSpacing();
}

void PrinterDoc::end()
{
    if (m_painter && m_painter->isActive())
        m_painter->end();
    m_painter.reset();
    m_printer.reset();
}

}
