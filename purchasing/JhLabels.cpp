/*
 * Turns the stored lines of a receipt into rows of price labels and sends them to the printer. The
 * lines are read from the database by receipt number, expanded into one entry per label row, and
 * only then is the printer sheet opened, filled and closed. A database or printer failure ends the
 * job, is logged and shown through fail, and gives false.
 */
#include "JhLabels.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "Globals.h"
#include "LabelPrinter.h"
#include "MessageService.h"
#include "Money.h"

#include <vector>

namespace {
// The connections the label printer may sit on; any other setting prints nothing.
bool knownPort(const QString &port)
{
    static const QStringList ports{QStringLiteral("Lpt1Port"), QStringLiteral("UsbPort"), QStringLiteral("NetPort"),
                                   QStringLiteral("Com3Port")};
    return ports.contains(port.trimmed(), Qt::CaseInsensitive);
}

void fail(const QString &text, QWidget *parent)
{
    Q_UNUSED(parent);
    WriteErrLog(QStringLiteral("frmJH"), QStringLiteral("CmdTmPrint_Click"), text);
    Msg::error(text);
}
}

int JhLabels::labelRows(const Money &quantity)
{
    // Every received unit gets a label: the whole quantity (halves to the
    // even number), three labels to a row, the last row possibly short.
    const int64_t raw = quantity.toStored().toLongLong();
    if (raw <= 0)
        return 0;
    int64_t units = raw / Money::Scale;
    const int64_t frac = raw % Money::Scale;
    // A half rounds to the even number: 2.5 becomes 2, 3.5 becomes 4, and 0.5 becomes 0, which
    // gives no row at all.
    if (frac > Money::Scale / 2 || (frac == Money::Scale / 2 && units % 2 == 1))
        ++units;
    // Adding 2 rounds the division up: 7 units give 9 / 3 = 3 rows, the last with one label
    // needed.
    return static_cast<int>((units + 2) / 3);
}

QString JhLabels::priceText(const Money &price)
{
    // "#####.00": no leading zero, two decimals.
    const Money r = price.rounded(2);
    QString t = r.toString(2);
    const bool negative = t.startsWith(QLatin1Char('-'));
    // The sign is taken off first so that the "0." test sees the digits: "-0.50" becomes "0.50",
    // then ".50", and goes out as "-.50".
    if (negative)
        t.remove(0, 1);
    if (t.startsWith(QLatin1String("0.")))
        t.remove(0, 1);
    return negative ? QLatin1Char('-') + t : t;
}

bool JhLabels::CmdTmPrint(const QString &formNo, QWidget *parent)
{
    // A station without a known label port counts as success, so the caller gets no error.
    if (!knownPort(gStation.PrintPort))
        return true;
    RowSet lines;
    try {
        lines = DataEnv::instance().Conn().query(
            QStringLiteral("SELECT MediID, Quantity, saleprice FROM JHFormDetail WHERE JHFormNo = ? ORDER BY MediID, BatchNo"),
            {formNo.trimmed()});
    } catch (const DbError &e) {
        fail(e.text(), parent);
        return false;
    }
    std::vector<LabelPrinter::Label> rows;
    for (int r = 0; r < lines.count(); ++r) {
        const LabelPrinter::Label label{lines.value(r, 0).toString().trimmed(), gStation.TmDm,
                                        priceText(Money::fromStored(lines.value(r, 2)))};
        for (int i = labelRows(Money::fromStored(lines.value(r, 1))); i > 0; --i)
            rows.push_back(label);
    }
    // Nothing to print returns before the sheet is opened.
    if (rows.empty())
        return true;
    LabelPrinter::Sheet sheet;
    QString error;
    if (!sheet.open(&error)) {
        fail(error, parent);
        return false;
    }
    for (const LabelPrinter::Label &label : rows) {
        if (!sheet.printRow(label, &error)) {
            // The null argument keeps the text of the failed row in `error` for the message below.
            sheet.close(nullptr);
            fail(error, parent);
            return false;
        }
    }
    if (!sheet.close(&error)) {
        fail(error, parent);
        return false;
    }
    return true;
}
