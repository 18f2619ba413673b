#include "modFunction.h"
#include <QTreeWidgetItemIterator>
#include <QTreeWidget>
#include <QStyle>
#include "DataEnv.h"
#include "DbError.h"
#include "Gbk.h"
#include "Globals.h"
#include "MessageService.h"
#include "Procedures.h"
#include "VbConv.h"
#include "frmMain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryFile>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <limits>

#include <xlsxwriter.h>

// ================================================================ numbers

namespace {
bool isNumberType(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Long: case QMetaType::ULong: case QMetaType::SChar: case QMetaType::UChar:
        return true;
    default:
        return v.metaType() == QMetaType::fromType<Money>();
    }
}

// A number as an exact amount of four decimals. Binary fractions are read at
// their fourth decimal first, so 1.005 stays 1.005 and rounds to 1.01.
std::optional<Money> exactAmount(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>();
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        if (!std::isfinite(d) || std::fabs(d) >= 9.0e14)
            return std::nullopt;
        return Money::fromRaw(std::llround(d * Money::Scale));
    }
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong:
    case QMetaType::SChar: case QMetaType::UChar: {
        const qlonglong n = v.toLongLong();
        if (n > std::numeric_limits<int64_t>::max() / Money::Scale || n < std::numeric_limits<int64_t>::min() / Money::Scale)
            return std::nullopt;
        return Money::fromInt(n);
    }
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        return numberValue(v.toString());
    }
    default:
        return std::nullopt;
    }
}

QString formatted(Money m, int decimals)
{
    const Money r = m.rounded(decimals);
    // No "-0.00" for an amount that rounds to nothing.
    return (r.isZero() ? Money() : r).toString(decimals);
}

// "yyyy-MM-dd", with " HH:mm:ss" when a time is given, written directly:
// a long list shows a date in every row, and a format string is read anew at
// each call. Years outside 1..9999 take the general road.
QString dateText(const QDate &d, const QTime *t, const QString &format)
{
    if (!d.isValid() || d.year() < 1 || d.year() > 9999 || (t && !t->isValid()))
        return t ? QDateTime(d, *t).toString(format) : d.toString(format);
    char buf[20];
    const auto put = [&buf](int at, int value, int digits) {
        for (int i = digits - 1; i >= 0; --i) {
            buf[at + i] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
    };
    put(0, d.year(), 4);
    buf[4] = '-';
    put(5, d.month(), 2);
    buf[7] = '-';
    put(8, d.day(), 2);
    if (!t)
        return QString::fromLatin1(buf, 10);
    buf[10] = ' ';
    put(11, t->hour(), 2);
    buf[13] = ':';
    put(14, t->minute(), 2);
    buf[16] = ':';
    put(17, t->second(), 2);
    return QString::fromLatin1(buf, 19);
}

// The text of a value as a cell shows it.
QString valueText(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QString();
    if (v.typeId() == QMetaType::QDate)
        return dateText(v.toDate(), nullptr, QStringLiteral("yyyy-MM-dd"));
    if (v.typeId() == QMetaType::QDateTime) {
        const QDateTime dt = v.toDateTime();
        const QTime time = dt.time();
        if (time == QTime(0, 0))
            return dateText(dt.date(), nullptr, QStringLiteral("yyyy-MM-dd"));
        return dateText(dt.date(), &time, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>().toString(4);
    return v.toString();
}
}

QString BillTotalText(const Money &total)
{
    return total.toString(2) + QStringLiteral("元");
}

QVariant FormatByType(const QVariant &value, int kind)
{
    switch (kind) {
    case 1:
    case 2:
    case 3: {
        const auto m = exactAmount(value);
        if (!m)
            return value;
        return formatted(*m, kind == 2 ? 2 : 3);
    }
    case 4: {
        if (value.typeId() == QMetaType::QDate || value.typeId() == QMetaType::QDateTime)
            return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
        if (value.typeId() == QMetaType::QString) {
            const QString t = value.toString().trimmed();
            // The engines' own date texts first: long candidate lists are full of them.
            if (t.size() >= 10 && t.at(4) == QLatin1Char('-') && t.at(7) == QLatin1Char('-')) {
                const QDate d = QDate::fromString(t.left(10), Qt::ISODate);
                if (d.isValid() && (t.size() == 10 || t.at(10) == QLatin1Char(' ') || t.at(10) == QLatin1Char('T'))
                    && (t.size() == 10 || QDateTime::fromString(t.left(19), Qt::ISODate).isValid()
                        || QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid()))
                    return d.toString(QStringLiteral("yyyy-MM-dd"));
            }
            for (const char *f : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd", "yyyy-M-d", "yyyy/M/d"}) {
                const QDateTime dt = QDateTime::fromString(t, QLatin1String(f));
                if (dt.isValid())
                    return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
            }
        }
        return value;
    }
    default:
        return value;
    }
}

Money leadingMoney(const QString &text)
{
    // The part of the text in the one number form (readNumber); a number
    // beyond four decimals is rounded, as an amount is.
    return Money::parse(leadingNumberText(text)).value_or(Money());
}

QString MoneyToUpper(const QString &amount)
{
    static const QString digitWords = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
    // Unit of each integer position, counted from the yuan.
    static const QString units = QStringLiteral("元拾佰仟万拾佰仟亿拾佰仟万拾佰仟");

    // Too large to be held gives nothing rather than a wrong amount.
    QString lead = amount.trimmed();
    Money m;
    {
        // leadingMoney reads 0 for an amount it cannot hold; tell the two apart.
        int i = 0;
        while (i < lead.size() && (lead[i] == QLatin1Char('-') || lead[i] == QLatin1Char('+') || lead[i] == QLatin1Char('0')))
            ++i;
        int intDigits = 0;
        while (i + intDigits < lead.size() && lead[i + intDigits].unicode() < 0x80 && lead[i + intDigits].isDigit())
            ++intDigits;
        if (intDigits > 14)
            return QString();
        m = leadingMoney(amount);
    }
    const Money r = m.rounded(2);
    const bool negative = r < Money();
    const Money a = negative ? -r : r;
    const int64_t fen = a.raw() / 100;   // exact: rounded to two places
    const int64_t yuan = fen / 100;
    const int jiao = static_cast<int>((fen / 10) % 10);
    const int fenDigit = static_cast<int>(fen % 10);

    QString prefix = negative ? QStringLiteral("负") : QString();
    if (yuan < 100000)
        prefix += QStringLiteral("￥");

    const QString intDigitsText = QString::number(yuan);
    QString words;
    const int len = static_cast<int>(intDigitsText.size());
    for (int k = 0; k < len; ++k) {
        const int pos = len - 1 - k;
        words += digitWords.at(intDigitsText.at(k).digitValue());
        words += units.at(pos);
    }
    words += digitWords.at(jiao) + QStringLiteral("角") + digitWords.at(fenDigit) + QStringLiteral("分");
    return prefix + words;
}

// ================================================================ texts

QString GetItemCode(const QString &text)
{
    const QString t = text.trimmed();
    const qsizetype dash = t.indexOf(QLatin1Char('-'));
    if (t.isEmpty() || dash < 0)
        return QString();
    return t.left(dash).toUpper();
}

QString GetItemName(const QString &text)
{
    const QString t = text.trimmed();
    const qsizetype dash = t.indexOf(QLatin1Char('-'));
    if (dash < 0)
        return t;
    return t.mid(dash + 1);
}

int GetByteLen(const QString &text)
{
    return static_cast<int>(Gbk::encode(text.trimmed()).size());
}

int GetTextWidth(const QString &text)
{
    // Width follows the code page: a double-byte code is two columns wide,
    // and a character without a code shows one "?" per unit.
    return static_cast<int>(Gbk::encode(text).size());
}

int BillNoTextWidth(const QFontMetrics &fm)
{
    int letter = 0;
    for (char16_t c = u'A'; c <= u'Z'; ++c)
        letter = std::max(letter, fm.horizontalAdvance(QChar(c)));
    int digit = 0;
    for (char16_t c = u'0'; c <= u'9'; ++c)
        digit = std::max(digit, fm.horizontalAdvance(QChar(c)));
    return 2 * letter + 18 * digit;
}

int TreeTextWidth(const QTreeWidget *tree, int maxDepth)
{
    const QStyle *st = tree->style();
    const QFontMetrics fm = tree->fontMetrics();
    const int icon = (tree->iconSize().isValid() ? tree->iconSize().width() : st->pixelMetric(QStyle::PM_SmallIconSize)) + 6;
    int widest = 0;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget *>(tree)); *it; ++it) {
        int depth = 0;
        for (const QTreeWidgetItem *p = (*it)->parent(); p; p = p->parent())
            ++depth;
        if (maxDepth >= 0 && depth > maxDepth)
            continue;
        widest = std::max(widest, (depth + 1) * tree->indentation() + ((*it)->icon(0).isNull() ? 0 : icon)
                                      + fm.horizontalAdvance((*it)->text(0)));
    }
    const int margins = 2 * (st->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1) + 6;
    return widest + margins + 2 * tree->frameWidth() + st->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tree);
}

// ================================================================ keys

void SelAllText(QLineEdit *box)
{
    if (box)
        box->setSelection(0, static_cast<int>(box->text().size()));
}

void SelAllMask(QLineEdit *box)
{
    SelAllText(box);
}


int TestNumKey(int keyAscii, const QString &text, int caret, bool noNegative)
{
    // Digits, one point, and a sign in front only: what the box can then hold
    // is always on its way to a number the field test reads.
    if (keyAscii == 8 || keyAscii == 13)
        return keyAscii;
    const bool digit = keyAscii >= 48 && keyAscii <= 57;
    const bool point = keyAscii == 46;
    const bool sign = keyAscii == 43 || keyAscii == 45;
    if (!digit && !point && !sign)
        return 0;
    if (keyAscii == 45 && noNegative)
        return 0;
    caret = std::clamp(caret, 0, static_cast<int>(text.size()));
    if (sign && !text.left(caret).trimmed().isEmpty())
        return 0;
    const QString candidate = text.left(caret) + QChar(keyAscii) + text.mid(caret);
    return isNumberPrefix(candidate) ? keyAscii : 0;
}

int TestNumKey(int keyAscii, QLineEdit *box, bool noNegative)
{
    if (!box)
        return keyAscii;
    // A typed character replaces the selected text: the box's text without
    // it is what the character joins (a box selected on entry is typed over).
    if (box->hasSelectedText() && keyAscii != 8 && keyAscii != 13) {
        const int from = box->selectionStart();
        const QString rest = box->text().remove(from, box->selectedText().size());
        return TestNumKey(keyAscii, rest, from, noNegative);
    }
    return TestNumKey(keyAscii, box->text(), box->cursorPosition(), noNegative);
}

namespace {
class NumKeyFilter : public QObject {
public:
    NumKeyFilter(QLineEdit *box, bool noNegative) : QObject(box), m_noNegative(noNegative) {}
    bool eventFilter(QObject *obj, QEvent *e) override
    {
        if (e->type() != QEvent::KeyPress)
            return false;
        auto *ke = static_cast<QKeyEvent *>(e);
        const QString t = ke->text();
        // Only typed characters are filtered; moving keys and shortcuts pass.
        if (t.size() != 1 || (ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            return false;
        const int code = t.at(0).unicode();
        if (code < 32 && code != 8 && code != 13)
            return false;
        return TestNumKey(code, static_cast<QLineEdit *>(obj), m_noNegative) == 0;
    }

private:
    bool m_noNegative;
};
}

void InstallNumKeyFilter(QLineEdit *box, bool noNegative)
{
    if (box)
        box->installEventFilter(new NumKeyFilter(box, noNegative));
}

// ================================================================ windows

void SetCmdEnabled(QAbstractButton *button, bool enabled)
{
    if (button)
        button->setEnabled(enabled);
}

void SetHourglass(bool busy)
{
    // A state, not a stack: the last call wins.
    if (busy) {
        if (!QApplication::overrideCursor())
            QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }
}

void SetFormIcon(QWidget *form)
{
    if (form)
        form->setWindowIcon(QApplication::windowIcon());
}

void CenterForm(QWidget *form)
{
    if (!form)
        return;
    auto *sub = qobject_cast<QMdiSubWindow *>(form->parentWidget());
    // A document window joins the main window's work area when it is laid out,
    // as it would be shown there anyway.
    if (!sub && form->isWindow() && !form->inherits("QDialog") && frmMain::exists())
        sub = frmMain::instance()->mdiArea()->addSubWindow(form);
    if (sub && sub->mdiArea()) {
        const QWidget *area = sub->mdiArea()->viewport();
        sub->resize(twipsToPixelsX(10500), twipsToPixelsY(6200));
        sub->move((area->width() - sub->width()) / 2, (area->height() - sub->height()) / 2);
        return;
    }
    const QScreen *screen = form->screen() ? form->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect g = screen->availableGeometry();
    form->move(g.x() + (g.width() - form->width()) / 2, g.y() + (g.height() - form->height()) / 2);
}

void SetTitleLabel(const QString &caption, QLabel *label, bool withShopName, QWidget *form)
{
    if (!label)
        return;
    label->setText(withShopName ? gSysPara.ShopName + caption.trimmed() : caption.trimmed());
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Qt::blue);
    label->setPalette(p);
    QFont f = label->font();
    f.setFamilies({QStringLiteral("楷体_GB2312"), QStringLiteral("KaiTi"), QStringLiteral("AR PL UKai CN"),
                   QStringLiteral("WenQuanYi Micro Hei")});
    label->setFont(f);
    if (form)
        label->move((form->width() - label->width()) / 2, label->y());
}

// ================================================================ export

namespace {
// A worksheet cell holds at most this many characters.
constexpr qsizetype CellCharLimit = 32767;

// The text cut to what a cell holds (whole characters, never half a pair).
QString cellLimited(const QString &text, bool &cut)
{
    cut = false;
    qsizetype chars = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isLowSurrogate())
            continue;
        if (++chars > CellCharLimit) {
            cut = true;
            return text.left(i);
        }
    }
    return text;
}

// "A1" style name of a zero-based cell.
QString cellName(int row, int col)
{
    QString letters;
    for (int c = col + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(QLatin1Char('A').unicode() + (c - 1) % 26));
    return letters + QString::number(row + 1);
}
}

short ExportToExcel(const RowSet &rs, const QString &fileName)
{
    if (rs.count() <= 0) {
        Msg::info(QStringLiteral("要导出的表中没有数据！"));
        return 0;
    }
    QString path = fileName;
    const bool openAfter = path.isEmpty();
    const auto failed = [&path] {
        // Nothing usable was written: the user must know, or they would look for it.
        Msg::box(QStringLiteral("无法写入文件‘") + QDir::toNativeSeparators(path) + QStringLiteral("’，导出失败！"), Msg::OK,
                 Msg::Exclamation, QStringLiteral("提示"));
        return short(0);
    };
    if (openAfter) {
        QTemporaryFile tmp(QDir::temp().filePath(QStringLiteral("Corvalis-XXXXXX.xlsx")));
        tmp.setAutoRemove(false);
        if (!tmp.open()) {
            path = tmp.fileTemplate();
            return failed();
        }
        path = tmp.fileName();
        tmp.close();
    }
    const QByteArray path8 = QFile::encodeName(path);
    lxw_workbook *wb = workbook_new(path8.constData());
    if (!wb)
        return failed();
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    lxw_format *headFmt = workbook_add_format(wb);
    format_set_font_name(headFmt, "宋体");
    format_set_border(headFmt, LXW_BORDER_THIN);
    lxw_format *cellFmt = workbook_add_format(wb);
    format_set_border(cellFmt, LXW_BORDER_THIN);

    QStringList cutCells;
    bool writeFailed = false;
    // Texts longer than a cell holds are cut, and the cell is reported.
    const auto writeText = [&](lxw_row_t row, lxw_col_t col, const QString &text, lxw_format *fmt) {
        bool cut = false;
        const QString shown = cellLimited(text, cut);
        if (cut)
            cutCells << cellName(static_cast<int>(row), static_cast<int>(col));
        if (worksheet_write_string(ws, row, col, shown.toUtf8().constData(), fmt) != LXW_NO_ERROR)
            writeFailed = true;
    };

    const int nCols = static_cast<int>(rs.columns().size());
    QVector<int> widths(nCols, -1);
    for (int c = 0; c < nCols; ++c)
        writeText(0, static_cast<lxw_col_t>(c), rs.columns()[c], headFmt);
    for (int r = 0; r < rs.count(); ++r) {
        for (int c = 0; c < nCols; ++c) {
            const QVariant v = rs.value(r, c);
            const lxw_row_t row = static_cast<lxw_row_t>(r + 1);
            const lxw_col_t col = static_cast<lxw_col_t>(c);
            QString shown;
            if (!v.isValid() || v.isNull()) {
                worksheet_write_blank(ws, row, col, cellFmt);
                if (r == 0)
                    widths[c] = static_cast<int>(rs.columns()[c].size()) * 2;
                continue;
            }
            if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime) {
                shown = v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
                writeText(row, col, shown, cellFmt);
            } else if (v.metaType() == QMetaType::fromType<Money>()) {
                const Money m = v.value<Money>();
                shown = m.toString(4);
                worksheet_write_number(ws, row, col, static_cast<double>(m.raw()) / Money::Scale, cellFmt);
            } else if (isNumberType(v)) {
                shown = v.toString();
                worksheet_write_number(ws, row, col, v.toDouble(), cellFmt);
            } else if (v.typeId() == QMetaType::Bool) {
                shown = v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
                worksheet_write_boolean(ws, row, col, v.toBool(), cellFmt);
            } else {
                shown = v.toString();
                writeText(row, col, shown, cellFmt);
            }
            // Widths in two bytes a character, as wide as the longest value.
            widths[c] = std::max(widths[c], static_cast<int>(std::min<qsizetype>(shown.size(), CellCharLimit)) * 2);
        }
    }
    for (int c = 0; c < nCols; ++c) {
        // A column of empty values keeps its name readable.
        int w = widths[c] > 0 ? widths[c] : static_cast<int>(rs.columns()[c].size()) * 2;
        worksheet_set_column(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), std::min(w, 255), nullptr);
    }
    const lxw_error err = workbook_close(wb);
    if (err != LXW_NO_ERROR || writeFailed) {
        // A workbook we wrote with cells missing is worse than none; a file
        // we could not write is left as it was.
        if (err == LXW_NO_ERROR)
            QFile::remove(path);
        return failed();
    }
    if (!cutCells.isEmpty()) {
        QStringList named = cutCells.mid(0, 10);
        if (cutCells.size() > named.size())
            named << QStringLiteral("…");
        Msg::box(QStringLiteral("以下单元格的内容超过 32767 个字符，已截断：") + named.join(QStringLiteral("、")), Msg::OK,
                 Msg::Information, QStringLiteral("提示"));
    }
    if (openAfter)
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    return 0;
}

// ================================================================ code counters

void SetClassId(QLineEdit *box, const QString &key)
{
    QVariantList args{key, 0};
    const ProcResult r = Procedures::call(DataEnv::instance().Conn(), QStringLiteral("Lsp_SelClassId"), args);
    const QString code = r.rows.isEmpty() || r.rows.columnIndex(QStringLiteral("classid")) < 0
                             ? QString()
                             : r.rows.text(0, QStringLiteral("classid"));
    if (box)
        box->setText(code);
}

// ================================================================ grids

void IniGridCols(FlexGrid *grid, const QVector<GridColInfo> &cols)
{
    if (!grid)
        return;
    // Users may widen the columns of every laid-out grid.
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grid->setRedraw(false);
    grid->setCols(static_cast<int>(cols.size()));
    for (int i = 0; i < cols.size(); ++i) {
        grid->setTextMatrix(0, i, cols[i].Caption);
        grid->setColWidth(i, cols[i].Width);
        grid->setColAlignment(i, cols[i].Align);
        grid->setFixedAlignment(i, cols[i].Align);
    }
    grid->setRedraw(true);
}

void SetGridStyle(FlexGrid *grid)
{
    if (!grid)
        return;
    grid->setBackColorBkg(QColor(230, 231, 205));
    grid->setForeColorFixed(QColor(0, 0, 255));
    grid->setFixedAlignment(0, 4);
}

void ClearGridRow(FlexGrid *grid, int &row)
{
    if (!grid)
        return;
    if (row == -1) {
        grid->setRows(2);
        row = 1;
    }
    for (int c = 0; c < grid->cols(); ++c)
        grid->setTextMatrix(row, c, QString());
}

Money SumGridCol(FlexGrid *grid, int col)
{
    Money sum;
    if (!grid)
        return sum;
    // Each cell's kept exact value; a cell without one gives the leading
    // number of its text, in the one number form the field test accepts.
    for (int r = 1; r < grid->rows(); ++r)
        sum += grid->cellMoney(r, col);
    return sum;
}

namespace {
// Flags, codes and settings (a port, a time-out) are numbers by type only:
// shown as they are, never summed.
bool isFlagOrCode(const QString &field)
{
    static const QRegularExpression name(QStringLiteral("(标志|编码|代码|编号|端口|延时|flag|id|port|timeout)$"),
                                         QRegularExpression::CaseInsensitiveOption);
    return name.match(field.trimmed()).hasMatch();
}
}

bool IsNumericField(const RowSet &rs, int field)
{
    for (int r = 0; r < rs.count(); ++r) {
        const QVariant &v = rs.row(r).at(field);
        // A blank text (an expression's '' for a missing figure) decides nothing.
        if (v.isNull() || !v.isValid() || (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty()))
            continue;
        return isNumberType(v);
    }
    return false;
}

namespace {
// How a field's values are shown in the grid.
enum class CellForm : char { Text, Figure, CostPrice };

// A cell's amount: a stored count of ten-thousandths read as
// RowSet::withMoney reads it, any other value as the number it holds.
std::optional<Money> cellAmount(const QVariant &v, bool stored)
{
    if (!stored)
        return exactAmount(v);
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return Money::fromStored(v);
}

// Whether a column of stored amounts holds a figure: any value that is not
// null turns into one.
bool holdsStoredAmount(const RowSet &rs, int field)
{
    for (int r = 0; r < rs.count(); ++r)
        if (const QVariant &v = rs.row(r).at(field); v.isValid() && !v.isNull())
            return true;
    return false;
}

// The rows of a result as the grid shows them, formatted when a cell is
// painted or read: a long result is on screen as soon as it is read, and
// only the rows in view are ever formatted.
class ResultRows : public GridRowSource {
public:
    ResultRows(RowSet rs, int firstCol, QVector<CellForm> forms, QVector<bool> stored, QVector<char> colour)
        : m_rs(std::move(rs)), m_first(firstCol), m_forms(std::move(forms)), m_stored(std::move(stored)),
          m_colour(std::move(colour))
    {
    }

    QString text(int row, int col) const override
    {
        const int k = col - m_first;
        if (col == 0 && m_first > 0)
            return QString::number(row + 1);
        if (k < 0 || k >= m_forms.size() || row < 0 || row >= m_rs.count())
            return QString();
        const QVariant &v = m_rs.row(row).at(k);
        switch (m_forms.at(k)) {
        case CellForm::CostPrice: {
            const auto m = cellAmount(v, m_stored.at(k));
            return m ? formatted(*m, 3) : valueText(v).trimmed();
        }
        case CellForm::Figure: {
            const auto m = cellAmount(v, m_stored.at(k));
            return m ? formatted(m->rounded(2), 2) : valueText(v).trimmed();
        }
        default:
            return valueText(v).trimmed();
        }
    }
    std::optional<Money> money(int row, int col) const override
    {
        const int k = col - m_first;
        if (k < 0 || k >= m_forms.size() || row < 0 || row >= m_rs.count() || m_forms.at(k) == CellForm::Text)
            return std::nullopt;
        return cellAmount(m_rs.row(row).at(k), m_stored.at(k));
    }
    QColor backColor(int row, int col) const override
    {
        switch (colourOf(row, col)) {
        case 1: return QColor(255, 0, 0);
        case 2: return QColor(255, 255, 0);
        case 3: return QColor(0, 0, 255);
        default: return QColor();
        }
    }
    QColor foreColor(int row, int col) const override
    {
        return colourOf(row, col) == 3 ? QColor(255, 255, 255) : QColor();
    }
    int numberColumn() const override { return m_first > 0 ? 0 : -1; }

private:
    // 0 none, 1 red, 2 yellow, 3 blue; the number column keeps the grid's.
    int colourOf(int row, int col) const
    {
        if (m_colour.isEmpty() || col < m_first || row < 0 || row >= m_colour.size())
            return 0;
        return m_colour.at(row);
    }

    RowSet m_rs;
    int m_first;
    QVector<CellForm> m_forms;
    QVector<bool> m_stored;
    QVector<char> m_colour;
};
}

void FillGridByRs(FlexGrid *grid, const RowSet &rs, int firstCol, int header, const QString &noTotals,
                  const QString &highlight, const QStringList &storedMoney)
{
    if (!grid)
        return;
    const int f = std::max(firstCol, 0);
    const int nFields = static_cast<int>(rs.columns().size());
    grid->setRedraw(false);
    grid->setCols(nFields + f);

    QVector<CellForm> forms(nFields, CellForm::Text);
    // The columns RowSet::withMoney turns: the first of each name.
    QVector<bool> stored(nFields, false);
    for (const QString &name : storedMoney)
        if (const int k = rs.columnIndex(name); k >= 0)
            stored[k] = true;
    for (int k = 0; k < nFields; ++k) {
        const bool numeric = (stored.at(k) ? holdsStoredAmount(rs, k) : IsNumericField(rs, k))
            && !isFlagOrCode(rs.columns()[k]);
        const QString up = rs.columns()[k].toUpper();
        if (up == QLatin1String("COSTPRICE") || up == QStringLiteral("成本价"))
            forms[k] = CellForm::CostPrice;
        else if (numeric)
            forms[k] = CellForm::Figure;
        const int c = f + k;
        if (header == 1) {
            if (up == QLatin1String("UNITNAME"))
                grid->setColWidth(c, 0);
            else
                grid->setTextMatrix(0, c, rs.columns()[k]);
        }
        const int align = numeric ? 7 : 1;
        grid->setColAlignment(c, align);
        grid->setFixedAlignment(c, align);
    }

    if (rs.isEmpty()) {
        grid->gridModel()->setBlankRow();
        grid->setRedraw(true);
        return;
    }

    const int nCols = nFields + f;
    const int nRows = rs.count();
    const int hiField = highlight.isEmpty() ? -1 : static_cast<int>(rs.columns().indexOf(highlight));
    QVector<Money> totals(nFields);
    QVector<char> hiColour;
    if (hiField >= 0)
        hiColour.resize(nRows, 0);

    // One pass over the rows while they are taken in: the totals (the
    // values as their cells show them) and the highlight. Texts are left to
    // the view, which formats only the rows it paints.
    QVector<int> summed;
    for (int k = 0; k < nFields; ++k)
        if (forms.at(k) == CellForm::Figure)
            summed << k;
    const bool hiStored = hiField >= 0 && stored.at(hiField);
    // The rows of a long result lie apart in memory: the values of rows a
    // little ahead are fetched while this one is added.
    constexpr int Ahead = 16;
    const int firstSummed = summed.isEmpty() ? hiField : summed.first();
    for (int r = 0; r < nRows; ++r) {
        if (firstSummed >= 0 && r + Ahead < nRows) {
            const QVector<QVariant> &ahead = rs.row(r + Ahead);
            if (firstSummed < ahead.size())
                __builtin_prefetch(ahead.constData() + firstSummed);
        }
        const QVector<QVariant> &rec = rs.row(r);
        for (const int k : std::as_const(summed))
            if (const auto m = cellAmount(rec.at(k), stored.at(k)))
                totals[k] += m->rounded(2);
        if (hiField < 0)
            continue;
        const auto m = cellAmount(rec.at(hiField), hiStored);
        if (!m)
            continue;
        if (m->isZero())
            hiColour[r] = 1;
        else if (*m > Money() && *m <= Money::fromInt(90))
            hiColour[r] = 2;
        else if (*m > Money::fromInt(90) && *m <= Money::fromInt(180))
            hiColour[r] = 3;
    }

    // Totals row.
    QVector<QString> tot(nCols);
    for (int k = 0; k < nFields; ++k)
        if (forms.at(k) == CellForm::Figure)
            tot[f + k] = formatted(totals[k], 2);
    if (noTotals.isEmpty()) {
        if (nCols > 1)
            tot[1] = QStringLiteral("合计");
    } else {
        for (int c = f; c < nCols; ++c)
            tot[c].clear();
    }

    QVector<bool> figure(nFields);
    for (int k = 0; k < nFields; ++k)
        figure[k] = forms.at(k) == CellForm::Figure;
    grid->gridModel()->setSourceRows(std::make_shared<ResultRows>(rs, f, std::move(forms), std::move(stored), std::move(hiColour)), nRows,
                                     {tot});
    // The totals keep their amounts beside their texts, as the rows do.
    if (noTotals.isEmpty())
        for (int k = 0; k < nFields; ++k)
            if (figure.at(k) && f + k != 1)
                grid->gridModel()->setMoney(nRows + 1, f + k, tot.at(f + k), totals.at(k));
    grid->setRedraw(true);
}

// ================================================================ combos

void FillCboByRs(QComboBox *combo, const RowSet &rs, const QString &codeField, const QString &nameField,
                 const QString &firstItem)
{
    if (!combo)
        return;
    combo->clear();
    if (!firstItem.isEmpty())
        combo->addItem(firstItem);
    if (rs.isEmpty())
        return;
    const bool codeOnly = nameField.trimmed().isEmpty();
    QStringList items;
    items.reserve(rs.count());
    for (int r = 0; r < rs.count(); ++r) {
        const QString code = rs.text(r, codeField).trimmed();
        items << (codeOnly ? code : code + QLatin1Char('-') + rs.text(r, nameField).trimmed());
    }
    combo->addItems(items);
}

void MatchComboText(QComboBox *combo)
{
    if (!combo)
        return;
    const QString text = combo->currentText().trimmed();
    if (text.isEmpty())
        return;
    int found = -1;
    if (!text.contains(QLatin1Char('-'))) {
        const QString up = text.toUpper();
        for (int i = 0; i < combo->count() && found < 0; ++i)
            if (GetItemCode(combo->itemText(i)) == up)
                found = i;
        for (int i = 0; i < combo->count() && found < 0; ++i)
            if (GetItemName(combo->itemText(i)).toUpper() == up)
                found = i;
    } else {
        for (int i = 0; i < combo->count() && found < 0; ++i)
            if (combo->itemText(i) == text)
                found = i;
    }
    if (found >= 0) {
        combo->setCurrentIndex(found);
        if (combo->isEditable())
            combo->setEditText(combo->itemText(found));
    } else {
        combo->setCurrentIndex(-1);
        if (combo->isEditable())
            combo->setEditText(QString());
    }
}

namespace {
void setComboText(QComboBox *combo, const QString &text)
{
    if (combo->isEditable()) {
        combo->setEditText(text);
    } else {
        const int i = combo->findText(text);
        combo->setCurrentIndex(i);
    }
}

// Shows the search's rows: one row goes into the text, several into the list.
void showPartnerRows(QComboBox *combo, const RowSet &rs)
{
    if (rs.isEmpty()) {
        setComboText(combo, QString());
        return;
    }
    auto item = [&](int r) {
        return rs.value(r, 0).toString().trimmed() + QLatin1Char('-') + rs.value(r, 1).toString();
    };
    if (rs.count() == 1) {
        setComboText(combo, item(0));
        return;
    }
    combo->clear();
    for (int r = 0; r < rs.count(); ++r)
        combo->addItem(item(r));
    combo->setCurrentIndex(-1);
    if (combo->isEditable())
        combo->setEditText(QString());
}
}

void FindGHS(QString &text, QComboBox *combo)
{
    text = text.trimmed();
    if (!combo)
        return;
    // Matches at the start of id, help code or name; the text is a literal,
    // never a pattern, and case does not count on either engine.
    const QString p = Dialect::likeEscape(text.toUpper()) + QLatin1Char('%');
    const RowSet rs = DataEnv::instance().Conn().query(
        QStringLiteral("SELECT GHSID, GHSName, HelpCode FROM vGHSInfo "
                       "WHERE UPPER(GHSID) LIKE ? ESCAPE '!' OR UPPER(HelpCode) LIKE ? ESCAPE '!' "
                       "OR UPPER(GHSName) LIKE ? ESCAPE '!' ORDER BY GHSID"),
        {p, p, p});
    showPartnerRows(combo, rs);
}

void FindClient(QString &text, QComboBox *combo)
{
    text = text.trimmed();
    if (!combo)
        return;
    const QString p = QLatin1Char('%') + Dialect::likeEscape(text.toUpper()) + QLatin1Char('%');
    const RowSet rs = DataEnv::instance().Conn().query(
        QStringLiteral("SELECT ClientID, ClientName, HelpCode FROM vclientInfo "
                       "WHERE UPPER(ClientID) LIKE ? ESCAPE '!' OR UPPER(HelpCode) LIKE ? ESCAPE '!' "
                       "OR UPPER(ClientName) LIKE ? ESCAPE '!' ORDER BY ClientID"),
        {p, p, p});
    showPartnerRows(combo, rs);
}
