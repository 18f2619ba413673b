/*
 * Builds in code the fixed layout of a one-section report and returns it by value, with no data
 * source set. Two local helpers place controls by absolute position: one adds captions, the other
 * adds text boxes bound to a column of the rows. As everything sits in the Detail section, the
 * headings and signature captions repeat with each printed record. The block runs from top to
 * bottom: heading, two bands of captions over fields, conclusion, signatures.
 */
#include "GspDbRecord.h"

Rpt::Report GspDbRecord::layout(const QString &shopName)
{
    using Rpt::Kind;
    Rpt::Report report;
    report.name = QStringLiteral("rptGspDBreport");
    report.caption = QStringLiteral("药品内部出（入）库复核记录");
    report.tag = QStringLiteral("药品购进验收入库记录");
    report.windowMaximised = true;
    Rpt::Section &s = report.addSection(QStringLiteral("Detail"), Rpt::SectionKind::Detail);
    // The lowest controls end at 3500 + 260 = 3760, so 470 stays blank before the next record's
    // block.
    s.height = 4230;
    // The explicit reference return matters: a plain lambda would return a copy, and the font
    // changes made below would never reach the section.
    const auto label = [&](const QString &name, const QString &caption, int left, int top, int width) -> Rpt::Control & {
        Rpt::Control &c = s.add(Kind::Label, name);
        c.caption = caption;
        c.left = left;
        c.top = top;
        c.width = width;
        c.height = 260;
        return c;
    };
    // The name doubles as the data column, so 单号 gives a control txt单号 bound to 单号; a changed
    // spelling breaks the binding.
    const auto field = [&](const QString &name, int left, int top, int width) {
        Rpt::Control &c = s.add(Kind::TextBox, QStringLiteral("txt") + name);
        c.dataField = name;
        c.left = left;
        c.top = top;
        c.width = width;
        c.height = 260;
    };
    Rpt::Control &shop = label(QStringLiteral("lblshopname"), shopName, 0, 100, 4000);
    shop.font.size = 12;
    shop.font.bold = true;
    Rpt::Control &title = label(QStringLiteral("lblTitle"), QStringLiteral("药品内部出（入）库复核记录"), 4000, 100, 4200);
    title.font.size = 12;
    title.font.bold = true;
    field(QStringLiteral("单号"), 8300, 120, 2200);
    label(QStringLiteral("lblArea"), QStringLiteral("区号："), 0, 600, 700);
    field(QStringLiteral("区号"), 700, 600, 2400);
    label(QStringLiteral("lblDate"), QStringLiteral("出（入）库日期："), 3400, 600, 1700);
    field(QStringLiteral("销售日期"), 5100, 600, 1600);

    const QStringList caps1{QStringLiteral("通用名称"), QStringLiteral("商品名"), QStringLiteral("规  格"),
                            QStringLiteral("单位"),     QStringLiteral("数 量"),  QStringLiteral("进价"),
                            QStringLiteral("批发价"),   QStringLiteral("零售价"), QStringLiteral("包装"),
                            QStringLiteral("金额")};
    const QStringList fields1{QStringLiteral("通用名"), QStringLiteral("商品名"), QStringLiteral("规格"),
                              QStringLiteral("单位"),   QStringLiteral("数量"),   QStringLiteral("销售价"),
                              QStringLiteral("批发价"), QStringLiteral("零售价"), QStringLiteral("包装"),
                              QStringLiteral("金额")};
    const int widths1[] = {1700, 1700, 900, 500, 800, 900, 800, 800, 1100, 900};
    // Captions, fields and widths pair up by index, so a new column needs an entry in all three.
    // The step adds the width of the column just placed before i moves on: left runs 0, 1700,
    // 3400, 4300 and the band ends at 10100.
    for (int i = 0, left = 0; i < caps1.size(); left += widths1[i], ++i) {
        label(QStringLiteral("lblT1_%1").arg(i), caps1[i], left, 1000, widths1[i]);
        field(fields1[i], left, 1300, widths1[i]);
    }
    const QStringList caps2{QStringLiteral("剂  型"),   QStringLiteral("生产厂商"),   QStringLiteral("批准文号"),
                            QStringLiteral("产品批号"), QStringLiteral("有 效 期 至"), QStringLiteral("质量状况")};
    const QStringList fields2{QStringLiteral("剂型"),     QStringLiteral("生产厂商"), QStringLiteral("批准文号"),
                              QStringLiteral("产品批号"), QStringLiteral("有效期至"), QStringLiteral("质量状况")};
    // Six equal columns end at 6 * 1750 = 10500, the right edge that 单号 and 验收结论 also reach.
    const int w2 = 1750;
    for (int i = 0; i < caps2.size(); ++i) {
        label(QStringLiteral("lblT2_%1").arg(i), caps2[i], i * w2, 1900, w2);
        field(fields2[i], i * w2, 2200, w2);
    }
    label(QStringLiteral("lblConclusion"), QStringLiteral("验收结论"), 7000, 2800, 1200);
    field(QStringLiteral("验收结论"), 8200, 2800, 2300);
    label(QStringLiteral("lblMaker"), QStringLiteral("制单人："), 0, 3500, 900);
    field(QStringLiteral("制单人"), 900, 3500, 1700);
    // These last three captions have no bound field; their extra width leaves blank room after the
    // text.
    label(QStringLiteral("lblOutKeeper"), QStringLiteral("出库保管员："), 2800, 3500, 2400);
    label(QStringLiteral("lblChecker"), QStringLiteral("复核人："), 5400, 3500, 2200);
    label(QStringLiteral("lblReceiver"), QStringLiteral("收货人："), 7800, 3500, 2200);

    return report;
}
