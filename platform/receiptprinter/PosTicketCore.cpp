/*
 * Supplies what ticket code builds on: text fitting, number reading and formatting, and two
 * interchangeable outputs, one for the raw receipt port and one for a printer document. Callers
 * write lines through the output interface, then feed and finish. Station settings arrive as text
 * and go through the same number reader as table cells, so unreadable text counts as no number
 * rather than an error. Port failures meet in one function, which shares a counter and a flag with
 * the notice objects to limit the messages shown.
 */
#include "PosTicketCore.h"
#include "Connection.h"
#include "Connections.h"
#include "DbError.h"
#include "ErrLog.h"
#include "Globals.h"
#include "MessageService.h"
#include "ReceiptPrinter.h"

#include <QDateTime>

namespace PosTicket {

QString cut(const QString &text, int n)
{
    // A negative count is raised to 0 because QString::left() would return the whole text for it.
    return text.left(qMax(0, n));
}

QString pad(const QString &text, int n)
{
    const qsizetype missing = n - text.size();
    return missing > 0 ? text + QString(missing, QLatin1Char(' ')) : text;
}

QString cutPad(const QString &text, int n)
{
    return pad(cut(text, n), n);
}

QString centred(const QString &name, int width)
{
    // The cut only bounds the measurement; the full name is returned. Six characters on 32 columns
    // count as 12 and get 10 leading spaces, and a name wider than the paper gets none.
    const int twice = 2 * static_cast<int>(cut(name, width).size());
    const int lead = qMax(0, (width - twice) / 2);
    return QString(lead, QLatin1Char(' ')) + name;
}

QString spaces(qsizetype n)
{
    return QString(qMax<qsizetype>(0, n), QLatin1Char(' '));
}

Money needNumber(const QVariant &v)
{
    if (const std::optional<Money> m = number(v))
        return *m;
    throw Unreadable{};
}

QString hyphens(int width)
{
    return QString(width, QLatin1Char('-'));
}

// Money::parse() reports bad text by throwing DbError, which is turned into an empty result here,
// so callers need no handler of their own.
std::optional<Money> number(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>();
    try {
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            return Money::fromInt(v.toLongLong());
        case QMetaType::Double:
        case QMetaType::Float:
            // Floating values go through text with six decimals, so 0.1 is parsed as "0.100000"
            // without its binary tail.
            return Money::parse(QString::number(v.toDouble(), 'f', 6));
        case QMetaType::QString:
        case QMetaType::QByteArray:
            return Money::parse(v.toString().trimmed());
        default:
            return std::nullopt;
        }
    } catch (const DbError &) {
        return std::nullopt;
    }
}

QString amount(Money m)
{
    // The point is part of both prefixes, so "0.50" becomes ".50" and "-0.50" becomes "-.50",
    // while "10.00" stays whole.
    QString s = m.toString(2);
    // No digit before the point for a whole part of 0.
    if (s.startsWith(QLatin1String("0.")))
        s.remove(0, 1);
    else if (s.startsWith(QLatin1String("-0.")))
        s.remove(1, 1);
    return s;
}

QString plain(const QVariant &v)
{
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    // The embedded store hands times back as ISO text.
    if (v.typeId() == QMetaType::QString) {
        const QString t = v.toString().trimmed();
        // Needs at least a full date, the T and a time to the second. Text that has this shape but
        // is no valid time falls through and is printed unchanged.
        if (t.size() >= 19 && t.at(10) == QLatin1Char('T')) {
            const QDateTime at = QDateTime::fromString(t, Qt::ISODateWithMs);
            if (at.isValid())
                return plain(at);
        }
    }
    // Text is not in this list, so a code such as "007" keeps its leading zeros.
    const bool numeric = v.metaType() == QMetaType::fromType<Money>() || v.typeId() == QMetaType::Int
        || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Double || v.typeId() == QMetaType::UInt
        || v.typeId() == QMetaType::ULongLong || v.typeId() == QMetaType::Float;
    if (!numeric)
        return v.toString();
    const auto m = number(v);
    // Also reached by an unsigned 64-bit value, for which number() has no case; its own text is
    // printed.
    if (!m)
        return v.toString();
    return m->toPlainString();
}

namespace {

class RawOutput : public Output {
public:
    RawOutput() : m_port(gStation.DKNAME) {}
    void line(const QString &text) override { m_port.write(ReceiptPrinter::lineBytes(text)); }
    void feed() override { m_port.write(ReceiptPrinter::lineBytes(QString())); }
    void setFont(const QString &, int) override {}
    // Port trouble is reported here, once the port is closed, so a finished ticket gives at most
    // one report however many lines it had.
    void finish() override
    {
        QString error;
        if (!m_port.close(&error))
            portFailed(QStringLiteral("PrintReceipt"), QStringLiteral("小票打印失败"), error);
    }

private:
    ReceiptPrinter::Port m_port;
};

class PrinterOutput : public Output {
public:
    void line(const QString &text) override { m_doc.line(text); }
    void feed() override { m_doc.line(QString()); }
    void setFont(const QString &family, int points) override { m_doc.setFont(family, points); }
    void finish() override { m_doc.end(); }

private:
    ReceiptPrinter::PrinterDoc m_doc;
};

// A setting read as a number; nothing when it is not one.
std::optional<Money> settingNumber(const QString &s)
{
    return number(QVariant(s.trimmed()));
}

// On for "true" in any case or for a number other than 0; "0" and text that is no number are off.
bool switchOn(const QString &s)
{
    if (s.trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    const auto n = settingNumber(s);
    return n && !n->isZero();
}

}

namespace {
int g_noticeRuns = 0;        // OnePortNotice objects alive
bool g_noticeShown = false;  // a failure was shown in the current run
}

OnePortNotice::OnePortNotice()
{
    // Only the outermost notice clears the flag. One created inside a running print run keeps it,
    // so the cashier is not told again.
    if (g_noticeRuns++ == 0)
        g_noticeShown = false;
}

OnePortNotice::~OnePortNotice() { --g_noticeRuns; }

void portFailed(const QString &routine, const QString &what, const QString &error)
{
    // Logged before the early return, so failures that are not shown still leave a trace. With no
    // notice alive, each failure is shown.
    WriteErrLog(QStringLiteral("mod76PosPrint"), routine, error);
    if (g_noticeRuns > 0 && g_noticeShown)
        return;
    g_noticeShown = true;
    Msg::box(what + QStringLiteral("：") + error, Msg::OK, Msg::Exclamation, QStringLiteral("提示"));
}

std::unique_ptr<Output> rawOutput()
{
    return std::make_unique<RawOutput>();
}

std::unique_ptr<Output> printerOutput()
{
    return std::make_unique<PrinterOutput>();
}

void feedRows(Output &out)
{
    const auto n = settingNumber(gStation.Row);
    // A whole number of lines, at most 1000, so a mistyped count cannot run
    // out the roll.
    const int64_t rows = n ? n->raw() / Money::Scale : 0;
    // The division drops the fraction, so 3.7 feeds 3 lines. A negative or unreadable setting
    // feeds none.
    for (int64_t i = 0; i < qMin<int64_t>(rows, 1000); ++i)
        out.feed();
}

bool lptOn()
{
    return switchOn(gStation.LPT);
}

bool usbOn()
{
    return switchOn(gStation.USB);
}

bool drawerOn()
{
    const auto n = settingNumber(gStation.QXGL);
    // Compared as a number, so "1" and "1.00" both switch it on, but 2 does not.
    return n && *n == Money::fromInt(1);
}

bool cutOn()
{
    return gStation.CUTPAPER == 1;
}

std::optional<QString> memberPoints(const QString &hyid)
{
    if (!OpenHyConn()) {
        Msg::box(QStringLiteral("远程连接服务器时失败，不能使用会员！"), Msg::OK, Msg::Critical, QStringLiteral("提示"));
        return std::nullopt;
    }
    // A failed query is only logged, without a message, and the caller gets the same empty result
    // as for an unknown member, so the ticket can still be printed.
    try {
        const RowSet rs = gHyConn().query(QStringLiteral("SELECT HyJf FROM HyInfo WHERE HyID = ?"), {hyid});
        if (rs.isEmpty())
            return std::nullopt;
        return plain(QVariant::fromValue(Money::fromStored(rs.value(0, 0))));
    } catch (const DbError &e) {
        WriteErrLog(QStringLiteral("mod76PosPrint"), QStringLiteral("memberPoints"), e.text());
        return std::nullopt;
    }
}

}
