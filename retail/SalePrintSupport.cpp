/*
 * Gives the two sheet print-outs their common captions and their common end: a finished report
 * goes through deliver, a caught exception through reportFailure. The caption helpers return an
 * empty text for missing or unknown input, so a caller can assign the result without a test.
 */
#include "SalePrintSupport.h"

#include "Connections.h"
#include "DbError.h"
#include "ErrLog.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MessageService.h"
#include "Money.h"
#include "PrintLayout.h"
#include "RptRender.h"

#include <QFontMetrics>

namespace SalePrintSupport {

QString saleTypeCaption(const QString &saleType)
{
    // Without ok, an empty or non-numeric text would convert to 0 and print as the cash caption.
    bool ok = false;
    const int t = saleType.trimmed().toInt(&ok);
    if (!ok)
        return QString();
    switch (t) {
    case 0: return QStringLiteral("现金金额:");
    case 1: return QStringLiteral("市保金额:");
    case 2: return QStringLiteral("省保金额:");
    case 3: return QStringLiteral("铁保金额:");
    default: return QString();
    }
}

QString memberLine(const QString &hyId, Points points, const QString &module, const QString &routine)
{
    if (hyId.trimmed().isEmpty())
        return QString();
    try {
        if (!OpenHyConn())
            return QString();
        const RowSet rs = gHyConn().query(QStringLiteral("SELECT HyID, HyName, HyJf FROM HyInfo WHERE HyID = ?"),
                                          {hyId.trimmed()});
        if (rs.isEmpty())
            return QString();
        // Points of 12.50 print as 12.5 with Plain and as 12.50 with TwoDecimals.
        const Money jf = Money::fromStored(rs.value(0, QStringLiteral("HyJf")));
        return QStringLiteral("编号：") + hyId.trimmed() + QStringLiteral("-") + rs.text(0, QStringLiteral("HyName")).trimmed()
               + QStringLiteral(" ") + QStringLiteral("积分：")
               + (points == Points::Plain ? jf.toPlainString() : jf.toString(2));
    } catch (const DbError &e) {
        WriteErrLog(module, routine, e.text(), &e.dbErrors());
        return QString();
    }
}

void deliver(const Rpt::Report &report, const SalePrintOutput &output, std::function<void()> onClose)
{
    // onClose is handed only to the preview; with the hook or the printer it is dropped and does
    // not run.
    const bool toPreview = gStation.PrePrint != 0;
    if (output)
        output(report, toPreview);
    else if (toPreview)
        Rpt::preview(report, false, nullptr, std::move(onClose));
    else
        Rpt::printOut(report, false);
}

void reportFailure(const std::exception &e, Connection &c, const QString &module, const QString &routine)
{
    QString text;
    // The connection's errors serve for exceptions of other kinds; a DbError brings its own list,
    // which replaces them.
    QStringList dbErrors = c.lastErrors();
    if (const auto *db = dynamic_cast<const DbError *>(&e)) {
        text = db->text();
        dbErrors = db->dbErrors();
    } else {
        text = QString::fromUtf8(e.what());
    }
    WriteErrLog(module, routine, text, &dbErrors);
    Msg::box(QStringLiteral("打印失败 ") + QStringLiteral("\n") + text, Msg::OK, Msg::Information,
             QStringLiteral("警告"));
}

} // namespace SalePrintSupport
