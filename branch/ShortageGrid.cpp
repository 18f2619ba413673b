/*
 * Turns a RowSet into a screen grid or a printed report for the lists that share this layout. The
 * column captions steer both: on screen they choose the widths through ShortageColWidth, in print
 * they become the field names of the records. The two builders don't depend on each other and keep
 * nothing between calls; both read display settings from gSysPara.
 */
#include "ShortageGrid.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "Money.h"
#include "PrintLayout.h"
#include "RptRender.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QFontMetrics>

// The first matching rule wins, so a new rule must stand above any wider one that would also match
// its caption. Width 0 hides a column but leaves it in the grid, so column numbers don't shift.
int ShortageColWidth(const QString &caption)
{
    // Compared whole and without regard to case: UnitId is hidden, while UnitId2 falls through to
    // the rules below.
    const QString up = caption.toUpper();
    for (const char *hidden : {"UNITNAME", "CLSNAME", "FACNAME", "FROMSTOCKID", "TOSTOCKID", "UNITID"})
        if (up == QLatin1String(hidden))
            return 0;
    if (caption.left(3) == QStringLiteral("助记符"))
        return 0;
    if (caption.contains(QStringLiteral("药品助记符1")))
        return 0;
    if (caption.contains(QStringLiteral("货位名称")))
        return 1500;
    if (caption.contains(QStringLiteral("单据号")))
        return 1900;
    if (caption.contains(QStringLiteral("药品编码")))
        return gSysPara.ShowMedi == 1 ? 1000 : 0;
    if (caption.contains(QStringLiteral("店内码")))
        return gSysPara.ShowDnm == 1 ? 1000 : 0;
    if (caption.contains(QStringLiteral("单位")))
        return 600;
    if (caption.contains(QStringLiteral("转换规则")))
        return 0;
    if (caption.contains(QStringLiteral("库存数量")))
        return 1000;
    if (caption.contains(QStringLiteral("每天平均销量")))
        return 1500;
    if (caption.contains(QStringLiteral("销售金额")) || caption.contains(QStringLiteral("项目名称"))
        || caption.contains(QStringLiteral("金额")))
        return 1000;
    if (caption.contains(QStringLiteral("可出库天数")))
        return 1200;
    // Captions without a rule get a width by length: 4 bytes give 800.
    return GetByteLen(caption) * 200;
}

void FillShortageGrid(FlexGrid *grid, const RowSet &rs)
{
    SetGridStyle(grid);
    FillGridByRs(grid, rs, 1, 1);
    SetRowNo(grid, false);
    grid->setTextMatrix(0, 0, QStringLiteral("序号"));
    grid->setColWidth(0, 460);
    // Grid column i shows list column i - 1, since column 0 holds the row numbers; the second
    // bound keeps a grid wider than the list from reading past its captions.
    for (int i = 1; i < grid->cols() && i - 1 < rs.columns().size(); ++i) {
        const QString caption = rs.columns().at(i - 1);
        grid->setTextMatrix(0, i, caption);
        grid->setColWidth(i, ShortageColWidth(caption));
    }
    grid->setRedraw(true);
}

Rpt::Report ShortageReport(const QString &resource, const QString &layoutName, const QString &title, const QString &tag,
                           const RowSet &rs)
{
    Rpt::Report r = Rpt::Report::fromResource(resource);
    Rpt::Control &shop = r.control(QStringLiteral("ShopName"));
    shop.caption = gSysPara.ShopName + title;
    int goPaper = 0, rowHeight = 0;
    const int width = ApplyRptStyle(layoutName, &r.section(QStringLiteral("Section4")), &r.section(QStringLiteral("Section2")),
                                    &r.section(QStringLiteral("Section1")), &shop, &r.control(QStringLiteral("LblRptFoot")),
                                    nullptr, &r.section(QStringLiteral("Section5")),
                                    &r.control(QStringLiteral("LblRptShowSoft")), goPaper, rowHeight);
    // Measured only after ApplyRptStyle has had the title control, so the width fits the font it
    // ends up with.
    const QFontMetrics fm(Rpt::qtFont(shop.font));
    const int titleWidth = fm.horizontalAdvance(shop.caption) + 120;
    shop.width = titleWidth;
    // Centred when it fits: width 10000 and title 4000 give left 3000. A title wider than the page
    // starts at 0 instead of a negative position.
    shop.left = width < titleWidth ? 0 : (width - titleWidth) / 2;
    r.tag = tag;
    // Looked up with findControl because a layout may lack this label.
    if (Rpt::Control *c = r.findControl(QStringLiteral("lblCondition")))
        c->caption.clear();
    QList<QVariantMap> records;
    for (int i = 0; i < rs.count(); ++i) {
        QVariantMap m;
        for (int c = 0; c < rs.columns().size(); ++c) {
            const QVariant v = rs.value(i, c);
            // Money goes in as plain text, other values keep their type. Records are keyed by
            // caption, so of two columns with the same caption the later one stays.
            m[rs.columns().at(c)] = v.userType() == qMetaTypeId<Money>() ? QVariant(v.value<Money>().toPlainString()) : v;
        }
        records << m;
    }
    r.data = Rpt::DataSource::fromRecords(records);
    return r;
}
