/*
 * Builds the print-outs of the branch information query from a table that ties each kind's text to
 * its layout file and title. A caller looks the kind up with layoutOf and passes the entry to
 * build, which loads the layout, applies the stored style, binds the rows, checks the printed
 * columns and then writes the title and condition line. The loss layouts take a slightly different
 * path, chosen by the entry's loss flag.
 */
#include "FdSalePrint.h"
#include "FrmRptFormatStyle.h"
#include "PrintLayout.h"

#include <algorithm>

namespace {
using FdSalePrint::Layout;

// The last two kinds share the layout file RptFdLoss and differ by layout name, which is also the
// name their style is applied under. No entry sets a title of its own, so each title is the
// store's name followed by the layout name.
const Layout Layouts[] = {
    {"药品零售信息", "RptFDMediSaleInfo", "药品零售信息报表", false},
    {"药品零退信息", "RptFDMediSaleTHInfo", "药品零退信息报表", false},
    {"分店库存结算信息", "RptFDStockJsInfo", "分店库存结算信息报表", false},
    {"分店日结算信息", "RptFDDayJsInfo", "分店日结算信息报表", false},
    {"收银员结算信息", "RptFDUserJsInfo", "收银员结算信息报表", false},
    {"日库存变动信息", "RptFDDayStockTransInfo", "日库存变动信息报表", false},
    {"药品销售利润信息", "RptFDSaleGainInfo", "药品销售利润信息报表", false},
    {"营业员销售利润信息", "RptFDSaleGainBySalerInfo", "营业员销售利润信息报表", false},
    {"销售员提成明细信息", "RptFDSaleDecutInfo", "销售员提成明细信息报表", false},
    {"销售员提成汇总信息", "RptFDSaleDecutHzInfo", "销售员提成汇总信息报表", false},
    {"会员销售汇总信息", "RptFDHYSaleHZInfo", "会员销售汇总信息报表", false},
    {"会员销售明细信息", "RptFDHYSaleDetailInfo", "会员销售明细信息报表", false},
    {"会员赠品汇总信息", "RptFDHYpresentHZInfo", "会员赠品汇总信息报表", false},
    {"会员赠品明细信息", "RptFDHYpresentDetailInfo", "会员赠品明细信息报表", false},
    {"药品报损信息", "RptFdLoss", "分店药品报损信息报表", true},
    {"药品升溢信息", "RptFdLoss", "分店药品升溢信息报表", true},
};

// Every field the data section prints must be among the rows: a print-out
// with an empty column would look like a day without figures.
void checkFields(const Rpt::Report &report, const Rpt::Section &data)
{
    // Controls in a section are numbered from 1. Hidden text boxes may lack a column; a visible
    // one without it stops the print-out.
    for (int i = 1; i <= data.count(); ++i) {
        const Rpt::Control &c = data.control(i);
        if (c.kind == Rpt::Kind::TextBox && c.visible && report.data.column(c.dataField) < 0)
            throw Rpt::RptError(QStringLiteral("要打印的数据中没有列“%1”").arg(c.dataField));
    }
}
}

const Layout *FdSalePrint::layoutOf(const QString &kindText)
{
    // The text must match exactly. The pointer leads into the static table, so the caller must not
    // delete it.
    for (const Layout &l : Layouts)
        if (kindText == QString::fromUtf8(l.kind))
            return &l;
    return nullptr;
}

Rpt::Report FdSalePrint::build(const Layout &layout, const RowSet &rows, const QString &startDate,
                               const QString &endDate, const QString &shopName)
{
    Rpt::Report report = Rpt::Report::fromResource(QString::fromLatin1(layout.designer));
    const QString name = QString::fromUtf8(layout.rptName);
    Rpt::Section &title = report.section(QStringLiteral("Section4"));
    Rpt::Section &caption = report.section(QStringLiteral("Section2"));
    Rpt::Section &data = report.section(QStringLiteral("Section1"));
    Rpt::Section &foot = report.section(QStringLiteral("Section5"));
    Rpt::Control &shop = report.control(QStringLiteral("ShopName"));
    int goPaper = 0, rowHeight = 0;
    const int width = ApplyRptStyle(name, &title, &caption, &data, &shop, &report.control(QStringLiteral("LblRptFoot")),
                                    nullptr, layout.loss ? &foot : nullptr,
                                    &report.control(QStringLiteral("LblRptShowSoft")), goPaper, rowHeight);
    report.data = Rpt::DataSource::fromRowSetExact(rows);
    // Must follow both the style call and the data binding, as it reads the controls' visibility
    // and the report's columns.
    checkFields(report, data);
    report.tag = name;
    shop.caption = shopName + (layout.title ? QString::fromUtf8(layout.title) : name);
    const int titleWidth = static_cast<int>(RptTitleWidth(shop.caption, shop.font.size));
    // Centres the title: with a width of 10000 and a title of 4000 the left edge is 3000. A title
    // wider than the page starts at 0 instead of a negative position.
    shop.left = std::max(0, (width - titleWidth) / 2);
    Rpt::Control &condition = report.control(QStringLiteral("lblCondition"));
    if (layout.loss) {
        report.caption = name;
        shop.width = titleWidth;
        condition.caption.clear();
    } else {
        condition.caption = QStringLiteral("查询条件：从") + startDate + QStringLiteral(" 到") + endDate;
    }
    report.windowMaximised = true;
    return report;
}
