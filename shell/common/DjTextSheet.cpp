// The boxed settlement sheet of a transfer to a franchise store. The sheet is
// made of text lines whose bars sit at fixed display columns (a double-byte
// character two columns, anything else one). Printed as text in a
// proportional font the bars would wander; here every line is painted on a
// grid of display columns instead: each word starts at its own column (and is
// squeezed when the font draws it wider than its columns), and every box
// character is drawn as rules from the middle of its two columns to the edges
// of its cell, so the rules of one line meet those of the next.
#include "DataEnv.h"
#include "Gbk.h"
#include "Globals.h"
#include "MessageService.h"
#include "modFunction.h"

#include <QDate>
#include <QDateTime>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace {
QString g_pdf;

const QChar Bar(0x2502);   // "│"

// Display columns of one character: its GBK bytes; one a unit when GBK has
// no code for it (the code page shows a "?" for each).
int charColumns(char32_t ch, int units)
{
    const qsizetype n = Gbk::encodeChar(ch).size();
    return n > 0 ? int(n) : units;
}

// "#,###,###,##0.00"
QString groupedMoney(Money amount)
{
    QString s = amount.toString(2);
    const bool negative = s.startsWith(QLatin1Char('-'));
    if (negative)
        s.remove(0, 1);
    const qsizetype dot = s.indexOf(QLatin1Char('.'));
    const QString whole = s.left(dot);
    QString grouped;
    for (qsizetype i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped += QLatin1Char(',');
        grouped += whole.at(i);
    }
    return (negative ? QStringLiteral("-") : QString()) + grouped + s.mid(dot);
}

// The sheet's fixed lines.
const QString TopBorder = QStringLiteral("┌─┬─────────┬───┬─────┬──┬───┬───┬─────┬────┬────┬──────────");
const QString ColumnHeader = QStringLiteral(
    "│序│　　通用名称　    │店内码│　规  格  │单位│ 数 量│ 单 价│ 金  　额 │批   号 │ 有效期 │   生产厂家         ");
const QString LineSeparator = QStringLiteral("├─┼─────────┼───┼─────┼──┼───┼───┼─────┼────┼────┼──────────");
const QString TotalSeparator = QStringLiteral("├─┼─────────┼───┼─────┼──┼───┼───┼─────┼────────────────────");
const QString TotalStart = QStringLiteral("│  │    合      计  　│　  　│　　      │  　│      │      │");
const QString BottomBorder = QStringLiteral("└─┴─────────┴───┴─────┴──┴───┴───┴─────┴────────────────────");
// A page that the sheet continues on closes its columns as they are.
const QString ContinuedBorder = QStringLiteral("└─┴─────────┴───┴─────┴──┴───┴───┴─────┴────┴────┴──────────");
const QString Signature = QStringLiteral("保管员：              送货人：           收货人：            负责人：   ")
                          + QString(10, QLatin1Char(' '));

struct SheetLine {
    QString text;
    double points;
    bool title;   // the title's face rather than the body's
};

const double BodyPoints = 9.5;
// A line's height as a share of its point size.
const double LineFactor = 1.35;

double lineHeightPt(const SheetLine &l)
{
    return l.points * LineFactor;
}

int lineColumns(const QString &text)
{
    int cols = 0;
    Gbk::forEachChar(text, [&](char32_t ch, int units) { cols += charColumns(ch, units); });
    return cols;
}

// The arms of a box character: left, right, up, down.
bool boxArms(char32_t ch, bool arms[4])
{
    struct Shape {
        char32_t ch;
        bool l, r, u, d;
    };
    static const Shape shapes[] = {
        {0x2500, true, true, false, false},  {0x2502, false, false, true, true}, {0x250C, false, true, false, true},
        {0x2510, true, false, false, true},  {0x2514, false, true, true, false}, {0x2518, true, false, true, false},
        {0x251C, false, true, true, true},   {0x2524, true, false, true, true},  {0x252C, true, true, false, true},
        {0x2534, true, true, true, false},   {0x253C, true, true, true, true}};
    for (const Shape &s : shapes)
        if (s.ch == ch) {
            arms[0] = s.l;
            arms[1] = s.r;
            arms[2] = s.u;
            arms[3] = s.d;
            return true;
        }
    return false;
}

QFont sheetFont(const SheetLine &l)
{
    QFont f;
    // The designers' faces are not on every machine: the CJK face stands in.
    f.setFamilies({l.title ? QStringLiteral("楷体_GB2312") : QStringLiteral("宋体"), QStringLiteral("WenQuanYi Micro Hei")});
    f.setPointSizeF(l.points);
    return f;
}

class SheetPainter {
public:
    SheetPainter(QPainter &p, QPrinter &printer, double pitchPerPoint)
        : m_p(p), m_printer(printer), m_dpi(printer.resolution()), m_pitchPerPoint(pitchPerPoint)
    {
    }

    // Paints the line with its top at y (device units); returns its height.
    double paint(const SheetLine &l, double y)
    {
        const double h = px(lineHeightPt(l));
        const double pitch = px(m_pitchPerPoint * l.points);
        const QFont font = sheetFont(l);
        m_p.setFont(font);
        const QFontMetricsF fm(font, &m_printer);
        const double baseline = y + (h - fm.height()) / 2 + fm.ascent();
        QPen pen(Qt::black);
        pen.setWidthF(std::max(1.0, px(0.6)));
        pen.setCapStyle(Qt::SquareCap);
        m_p.setPen(pen);

        int col = 0, wordCol = 0, wordCols = 0;
        QString word;
        const auto flush = [&] {
            if (!word.isEmpty()) {
                const double room = wordCols * pitch;
                const double natural = fm.horizontalAdvance(word);
                m_p.save();
                m_p.translate(wordCol * pitch, baseline);
                if (natural > room && natural > 0)
                    m_p.scale(room / natural, 1.0);
                m_p.drawText(QPointF(0, 0), word);
                m_p.restore();
            }
            word.clear();
            wordCols = 0;
        };
        Gbk::forEachChar(l.text, [&](char32_t ch, int units) {
            const int w = charColumns(ch, units);
            bool arms[4];
            if (boxArms(ch, arms)) {
                flush();
                const double left = col * pitch, right = (col + w) * pitch, mid = (left + right) / 2, centre = y + h / 2;
                if (arms[0])
                    m_p.drawLine(QPointF(left, centre), QPointF(mid, centre));
                if (arms[1])
                    m_p.drawLine(QPointF(mid, centre), QPointF(right, centre));
                if (arms[2])
                    m_p.drawLine(QPointF(mid, y), QPointF(mid, centre));
                if (arms[3])
                    m_p.drawLine(QPointF(mid, centre), QPointF(mid, y + h));
            } else if (ch == U' ' || ch == U'\u3000' || ch < 0x20) {
                flush();
            } else {
                if (word.isEmpty())
                    wordCol = col;
                word += QString::fromUcs4(&ch, 1);
                wordCols += w;
            }
            col += w;
        });
        flush();
        return h;
    }

    double px(double points) const { return points * m_dpi / 72.0; }

private:
    QPainter &m_p;
    QPrinter &m_printer;
    double m_dpi;
    double m_pitchPerPoint;
};
}

QString PadTextCell(const QVariant &value, int width, bool rightAlign)
{
    const QString text = value.isNull() ? QString() : value.toString();
    QString kept;
    int used = 0;
    bool full = false;
    Gbk::forEachChar(text, [&](char32_t ch, int units) {
        if (full)
            return;
        const int w = charColumns(ch, units);
        if (used + w > width) {
            full = true;
            return;
        }
        used += w;
        kept += QString::fromUcs4(&ch, 1);
    });
    const QString fill(std::max(0, width - used), QLatin1Char(' '));
    return (rightAlign ? fill + kept : kept + fill) + Bar;
}

QString PadMoneyCell(Money amount, int width)
{
    const QString kept = groupedMoney(amount).left(std::max(0, width));
    return QString(std::max<qsizetype>(0, width - kept.size()), QLatin1Char(' ')) + kept + Bar;
}

void SetDjTextPdf(const QString &path)
{
    g_pdf = path;
}

void PrintDjText(const QString &formNo, const QString &kind, const QString &operId)
{
    Q_UNUSED(kind);   // the branch settlement sheet is the one kind
    Connection &c = DataEnv::instance().Conn();
    const RowSet rs = c.query(
        QStringLiteral("SELECT \"药品名称\", \"店内码\", \"规格\", \"单位\", \"数量\", \"批发价\", \"批号\", \"有效期\", "
                       "\"生产厂商\", \"金额\" FROM vRptDJFDTransFormByJm WHERE \"调拨单号\" = ? ORDER BY LineOrder"),
        {formNo});
    if (rs.isEmpty()) {
        Msg::info(QStringLiteral("没有药品记录!"));
        return;
    }
    const RowSet head = c.query(QStringLiteral("SELECT b.FdName, a.CreateDate, a.Memo FROM FdTransForm a "
                                               "LEFT JOIN FdInfo b ON a.ToFd = b.FdID WHERE a.TransFormNo = ?"),
                                {formNo});
    // The issuing rooms: a transfer names them on its lines, its header's own
    // room being empty as a rule.
    const RowSet rooms = c.query(
        QStringLiteral("SELECT DISTINCT S.StockID, S.StockName FROM StockList S "
                       "WHERE S.StockID IN (SELECT a.FromStockID FROM FdTransForm a WHERE a.TransFormNo = ?) "
                       "OR S.StockID IN (SELECT d.FromStockID FROM FdTransFormDetail d WHERE d.TransFormNo = ?) "
                       "ORDER BY S.StockID"),
        {formNo, formNo});

    const auto headText = [&](int col) { return head.isEmpty() ? QString() : head.value(0, col).toString().trimmed(); };
    const QDateTime created = head.isEmpty() ? QDateTime() : head.value(0, 1).toDateTime();
    QStringList roomNames;
    for (int i = 0; i < rooms.count(); ++i)
        roomNames << rooms.text(i, QStringLiteral("StockName")).trimmed();

    QVector<QString> rows;
    Money total;
    for (int i = 0; i < rs.count(); ++i) {
        const auto t = [&](int col) { return rs.value(i, col).isNull() ? QString() : rs.value(i, col).toString().trimmed(); };
        const Money quantity = Money::fromStored(rs.value(i, 4));
        const Money price = Money::fromStored(rs.value(i, 5));
        // The amount stored with the line: the sheet's total is the bill's.
        const Money amount = Money::fromStored(rs.value(i, 9));
        total += amount;
        rows << Bar + PadTextCell(QString::number(i + 1), 2) + PadTextCell(t(0).left(8), 18) + PadTextCell(t(1).left(6), 6)
                    + PadTextCell(t(2).left(8), 10) + PadTextCell(t(3), 4) + PadTextCell(quantity.toPlainString(), 6)
                    + PadMoneyCell(price, 6) + PadMoneyCell(amount, 10) + PadTextCell(t(6), 8) + PadTextCell(t(7), 8)
                    + PadTextCell(t(8).left(14), 15);
    }

    SetHourglass(true);
    struct Pointer {
        ~Pointer() { SetHourglass(false); }
    } pointer;

    std::unique_ptr<QPrinter> printer;
    if (g_pdf.isEmpty()) {
        const QPrinterInfo info = QPrinterInfo::defaultPrinter();
        if (info.isNull())
            throw std::runtime_error(QStringLiteral("没有安装打印机！").toStdString());
        printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    } else {
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(g_pdf);
        printer->setPageSize(QPageSize(QPageSize::A4));
    }
    printer->setPageMargins(QMarginsF(5, 5, 5, 5), QPageLayout::Millimeter);
    printer->setDocName(QStringLiteral("分店结算单"));

    const QString now = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ')
                        + QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    const auto headLines = [&](int page, int pages) {
        return QVector<SheetLine>{
            {QString(18, QLatin1Char(' ')) + gSysPara.ShopName.trimmed() + QStringLiteral("分店结算单"), 14, true},
            {QStringLiteral("   "), 5, true},
            {QString(), 12, true},
            {QStringLiteral(" 客户名称:") + headText(0) + QStringLiteral("   销售日期:")
                 + (created.isValid() ? created.toString(QStringLiteral("yyyy-MM-dd")) : QString())
                 + QStringLiteral("   库房：") + roomNames.join(QStringLiteral("、")) + QStringLiteral("    单号：") + formNo
                 + QStringLiteral("     页数: ") + QString::number(page) + QLatin1Char('/') + QString::number(pages),
             BodyPoints, false},
            {QStringLiteral(" 结款方式:现金结算    操作员：") + operId + QStringLiteral("        制单日期：") + now
                 + QStringLiteral("   备注：") + headText(2),
             BodyPoints, false},
            {TopBorder, BodyPoints, false},
            {ColumnHeader, BodyPoints, false}};
    };
    const QVector<SheetLine> closing{
        {TotalSeparator, BodyPoints, false},
        {TotalStart + PadMoneyCell(total, 10) + QString(10, QLatin1Char(' ')) + PadTextCell(MoneyToUpper(total.toString(2)), 30),
         BodyPoints, false},
        {BottomBorder, BodyPoints, false},
        {Signature, BodyPoints, false}};

    // As many lines a page as fit beside the head and the closing lines; the
    // page count is known before the first page prints.
    const QRectF paper = printer->pageLayout().paintRect(QPageLayout::Point);
    double fixedPt = 0;
    int widestCols = 0;
    double widestPt = 0;   // in points
    for (const SheetLine &l : headLines(99, 99) + closing) {
        fixedPt += lineHeightPt(l);
        widestPt = std::max(widestPt, lineColumns(l.text) * l.points / 2);
    }
    for (const QString &r : rows)
        widestCols = std::max(widestCols, lineColumns(r));
    widestPt = std::max(widestPt, widestCols * BodyPoints / 2);
    const double recordPt = 2 * BodyPoints * LineFactor;
    const int perPage = std::max(1, int(std::floor((paper.height() - fixedPt) / recordPt)));
    const int pages = int((rows.size() + perPage - 1) / perPage);
    // A column is half a point size wide, narrower when the sheet would not fit the paper.
    const double pitchPerPoint = widestPt > paper.width() ? 0.5 * paper.width() / widestPt : 0.5;

    QPainter p;
    if (!p.begin(printer.get()))
        throw std::runtime_error((g_pdf.isEmpty() ? QStringLiteral("打印机无法打印！") : QStringLiteral("无法写入文件：") + g_pdf)
                                     .toStdString());
    SheetPainter sheet(p, *printer, pitchPerPoint);
    for (int page = 1; page <= pages; ++page) {
        if (page > 1)
            printer->newPage();
        double y = 0;
        for (const SheetLine &l : headLines(page, pages))
            y += sheet.paint(l, y);
        const int first = (page - 1) * perPage;
        const int last = std::min<int>(int(rows.size()), first + perPage);
        for (int i = first; i < last; ++i) {
            y += sheet.paint({LineSeparator, BodyPoints, false}, y);
            y += sheet.paint({rows.at(i), BodyPoints, false}, y);
        }
        if (page < pages) {
            sheet.paint({ContinuedBorder, BodyPoints, false}, y);
        } else {
            for (const SheetLine &l : closing)
                y += sheet.paint(l, y);
        }
    }
    if (!p.end())
        throw std::runtime_error(QStringLiteral("打印机无法打印！").toStdString());
}
