/*
 * Produces the two print-outs of a gifts-out bill. One path fills a report template with the
 * bill's rows and heading and returns it to the caller; the other sends till slips straight to the
 * POS print routines. Both fetch their rows by bill number through stored procedures on the main
 * connection, while the member's points come from a separate member connection.
 */
#include "GiftPrint.h"
#include "Connections.h"
#include "DataEnv.h"
#include "ErrLog.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "Money.h"
#include "PosTicketCore.h"
#include "PrintLayout.h"
#include "Procedures.h"
#include "RptRender.h"
#include "mod76PosPrint.h"

#include <QFontMetrics>

namespace GiftPrint {
namespace {
void caption(Rpt::Report &r, const QString &name, const QString &text)
{
    r.control(name).caption = text;
}

// "会员名称：… 当前积分：…", or empty when the member database cannot be asked.
QString memberLine(const Heading &h)
{
    if (h.hyId.trimmed().isEmpty())
        return QString();
    try {
        if (!OpenHyConn())
            return QString();
        const RowSet rs = gHyConn().query(QStringLiteral("SELECT HyJf FROM HyInfo WHERE HyID = ?"), {h.hyId.trimmed()});
        if (rs.isEmpty())
            return QString();
        // The points are read at print time, so a reprint shows the balance of that moment; the
        // name is taken from the heading as passed in.
        return QStringLiteral("会员名称：") + h.hyText + QLatin1Char(' ') + QStringLiteral("当前积分：")
            + Money::fromStored(rs.value(0, 0)).toPlainString();
    } catch (const std::exception &e) {
        // A failed member query is logged and leaves the line empty, so it does not stop the bill
        // from printing.
        WriteErrLog(QStringLiteral("FrmZpZc"), QStringLiteral("cmdPrint_Click"), QString::fromUtf8(e.what()));
        return QString();
    }
}
}

Rpt::Report groupedBill(const Heading &h)
{
    Rpt::Report r = Rpt::Report::fromResource(QStringLiteral("RptZpZcGroup"));
    Rpt::Control &title = r.control(QStringLiteral("ShopName"));
    int goPaper = 0, rowHeight = 0;
    const int width = ApplyRptStyle(QStringLiteral("赠品赠出单"), &r.section(QStringLiteral("Section4")),
                                    &r.section(QStringLiteral("Section6")), &r.section(QStringLiteral("Section1")), &title,
                                    &r.control(QStringLiteral("LblFootNode")), &r.section(QStringLiteral("Section7")),
                                    &r.section(QStringLiteral("Section5")), &r.control(QStringLiteral("LblFootSoft")), goPaper,
                                    rowHeight);
    r.data = Rpt::DataSource::fromRowSet(
        Procedures::call(DataEnv::instance().Conn(), QStringLiteral("Lsp_RptZpZcForm"), QVariantList{h.formNo}).rows);
    r.tag = QStringLiteral("赠品赠出单");
    title.caption = h.shopName.trimmed() + QStringLiteral("赠品赠出单据");
    // Centring needs the width that ApplyRptStyle returned, so the styling has to run first.
    Rpt::centreTitle(title, width);
    caption(r, QStringLiteral("Lbl单号"), QStringLiteral("赠出单号：") + h.formNo);
    caption(r, QStringLiteral("Lbl日期"), QStringLiteral("赠出日期：") + h.date);
    caption(r, QStringLiteral("LblFs"), QStringLiteral("使用方式：") + h.use);
    caption(r, QStringLiteral("Lbl操作员"), QStringLiteral("操作员：") + h.operId + QStringLiteral("    销售员：") + h.salerId);
    // Set even when the result is empty, which overwrites whatever caption the template holds.
    caption(r, QStringLiteral("LblHy"), memberLine(h));
    return r;
}

void tickets(const QString &formNo)
{
    // 1 selects the 80MM routines and 2 the 57MM ones; with other values no slip is printed.
    if (gStation.SalePrint != 1 && gStation.SalePrint != 2)
        return;
    const bool wide = gStation.SalePrint == 1;
    Connection &c = DataEnv::instance().Conn();
    // A count of zero or less prints nothing. Rows and foot text are read again for each copy.
    for (int copy = 0; copy < gSysPara.SalePrintCopy; ++copy) {
        const RowSet rows = Procedures::call(c, QStringLiteral("Lsp_RptZpZcTicket"), QVariantList{formNo}).rows;
        // The foot text comes from the style row of 药品零售单, so changing that row changes these
        // slips too.
        const QVariant foot = c.scalar(QStringLiteral("SELECT footfootnode FROM FormatRptStyle WHERE RptName = ?"),
                                       {QStringLiteral("药品零售单")});
        const QString footText = foot.isNull() ? QString() : foot.toString();
        // USB and LPT are tested independently: with both on and SalePrintCopy at 2, four print
        // calls are made.
        if (PosTicket::usbOn())
            (wide ? PrintZpZc80MMUsb : PrintZpZc57MMUsb)(rows, QStringLiteral("1"), footText);
        if (PosTicket::lptOn())
            (wide ? PrintZpZc80MMLpt : PrintZpZc57MMLpt)(rows, QStringLiteral("1"), footText);
    }
}
}
