/*
 * Produces two reports for a wholesale sale bill, both filled by a server procedure that takes the
 * bill number. The grouped bill goes through the stored layout and then gets its captions and
 * checker, while the check record keeps the layout of its resource and only receives the shop's
 * name. Both return a finished report and leave showing it to the caller.
 */
#include "SalePrint.h"
#include "DataEnv.h"
#include "FlexGrid.h"
#include "PrintLayout.h"
#include "Procedures.h"
#include "RptRender.h"

#include <QFontMetrics>

namespace SalePrint {
namespace {
// Looks the control up by name in the report and changes it in place, so the name must match the
// resource's control exactly.
void caption(Rpt::Report &r, const QString &name, const QString &text)
{
    r.control(name).caption = text;
}
}

Rpt::Report groupedBill(const Heading &h)
{
    Rpt::Report r = Rpt::Report::fromResource(QStringLiteral("RptBsSaleGroup"));
    Rpt::Control &title = r.control(QStringLiteral("ShopName"));
    int goPaper = 0, rowHeight = 0;
    // Sections and labels are handed over as pointers, so they are adjusted inside r itself. The
    // width returned is needed for centring the title.
    const int width = ApplyRptStyle(QStringLiteral("批发销售单"), &r.section(QStringLiteral("Section4")),
                                    &r.section(QStringLiteral("Section6")), &r.section(QStringLiteral("Section1")), &title,
                                    &r.control(QStringLiteral("LblFootNode")), &r.section(QStringLiteral("Section7")),
                                    &r.section(QStringLiteral("Section5")), &r.control(QStringLiteral("LblFootSoft")), goPaper,
                                    rowHeight);
    r.data = Rpt::DataSource::fromRowSet(
        Procedures::call(DataEnv::instance().Conn(), QStringLiteral("Lsp_RptBSSaleForm"), QVariantList{h.formNo}).rows);
    r.tag = QStringLiteral("批发销售单据报表");
    title.caption = h.shopName.trimmed() + QStringLiteral("药品销售单（出库复核记录）");
    Rpt::centreTitle(title, width);
    caption(r, QStringLiteral("Lblfs"), QStringLiteral("结款方式：") + h.jkfs);
    caption(r, QStringLiteral("Lbl单号"), QStringLiteral("销售单号：") + h.formNo);
    caption(r, QStringLiteral("Lbl日期"), QStringLiteral("销售日期：") + h.date);
    caption(r, QStringLiteral("Lbl供货商"), QStringLiteral("客户：") + h.clientName);
    caption(r, QStringLiteral("Lbl操作员"), QStringLiteral("操作员：") + h.operId + QStringLiteral("    销售员：") + h.salerId);
    caption(r, QStringLiteral("Lblgsp"), QStringLiteral("GSP认证号：") + h.gspNo);
    // This label was also passed to ApplyRptStyle, so its text is set afterwards to be the one
    // that stays.
    caption(r, QStringLiteral("LblFootNode"),
            QStringLiteral("复核员：        保管员：        送货人：         收货人：         验收结论：口 合格 口 不合格"));
    signChecker(r, h.checker);
    return r;
}

Rpt::Report checkRecord(const QString &formNo, const QString &shopName)
{
    Rpt::Report r = Rpt::Report::fromResource(QStringLiteral("rptGspbsreport"));
    // The rows are bound as the procedure returns them; no grouping or formatting happens on this
    // side.
    r.data = Rpt::DataSource::fromRowSet(
        Procedures::call(DataEnv::instance().Conn(), QStringLiteral("hsp_RPTGspReport"), QVariantList{formNo}).rows);
    r.tag = QStringLiteral("药品销售出库复核记录");
    caption(r, QStringLiteral("lblshopname"), shopName.trimmed());
    return r;
}
}
