/*
 * Builds the printed bill for a price change and shows it. The report layout comes from a resource
 * and is styled first; the bill's lines are then read from two queries, put in the order of their
 * classes and handed over as the report's data. The captions are filled in last, because the
 * widths of the bill number and the title are measured from their final text. Showing is a
 * separate step that takes the finished report.
 */
#include "ChangePricePrint.h"
#include "DataEnv.h"
#include "Money.h"
#include "PrintLayout.h"
#include "RptRender.h"

#include <QFontMetrics>

// When set, this receives the report in place of the preview window, so a caller can take the
// report without opening a window.
std::function<void(const Rpt::Report &)> ChangePricePrint::onShow;

namespace {
// Prices and quantities of the view, printed exactly as the bill shows them.
const char *const AmountColumns[] = {"售价",     "批发价1",  "批发价2",  "批发价3",  "新售价",
                                     "新批发价1", "新批发价2", "新批发价3", "最后进价", "库存数量",
                                     "调价后零售进销差价", "调价后批发进销差价"};

// The width in twips a label needs for its caption (report fonts are sized in twips).
int titleWidth(const Rpt::Control &title)
{
    // The font's size is given in twips, so the advance measured here is already in twips and
    // needs no conversion. The extra 120 keeps the text off the label's edges.
    const QFontMetrics fm(Rpt::qtFont(title.font));
    return fm.horizontalAdvance(title.caption) + 120;
}
}

Rpt::Report ChangePricePrint::bill(const Header &h)
{
    const QString no = h.formNo.trimmed();
    Rpt::Report report = Rpt::Report::fromResource(QStringLiteral("RptDJChangeSPFormCopy"));
    report.control(QStringLiteral("txtGroupByClass")).dataField = QStringLiteral("classname");
    report.tag = QStringLiteral("调售价单据报表");
    Rpt::Control &shopName = report.control(QStringLiteral("ShopName"));
    shopName.caption = h.title;
    int goPaper = 0, rowHeight = 0;
    // The returned width is used at the end to centre the title.
    const int width = ApplyRptStyle(
        QStringLiteral("调售价单据报表"), &report.section(QStringLiteral("Section4")),
        &report.section(QStringLiteral("Section6")), &report.section(QStringLiteral("Section1")), &shopName,
        &report.control(QStringLiteral("LblRptFoot")), nullptr, &report.section(QStringLiteral("Section5")),
        &report.control(QStringLiteral("LblRptShowSoft")), goPaper, rowHeight);

    // The classes of the bill, then each class's lines under it.
    DataEnv &env = DataEnv::instance();
    const RowSet classes = env.open(QStringLiteral("RptChangePriceClasses"), {no});
    const RowSet lines = env.open(QStringLiteral("RptChangePriceLines"), {no});
    QVector<int> amountCols;
    for (const char *name : AmountColumns)
        amountCols << lines.columnIndex(QString::fromUtf8(name));
    const int classCol = lines.columnIndex(QStringLiteral("Classid"));
    QVector<QVector<QVariant>> rows;
    // The order of the classes query decides the order of the groups: with classes B, A, all lines
    // of B come first, and within a class the lines keep their own order. A line whose Classid is
    // not among the classes is left out of the bill.
    for (int g = 0; g < classes.count(); ++g) {
        const QString classId = classes.text(g, QStringLiteral("Classid"));
        for (int r = 0; r < lines.count(); ++r) {
            if (lines.value(r, classCol).toString() != classId)
                continue;
            // Works on a copy of the row, so the amounts become text in the printed data and the
            // query result keeps its values.
            QVector<QVariant> row = lines.row(r);
            for (int c : amountCols)
                if (c >= 0)
                    row[c] = Money::fromStored(row[c]).toString(3);
            rows << row;
        }
    }
    report.data = Rpt::DataSource(lines.columns(), rows);

    report.control(QStringLiteral("FormNo")).caption = QStringLiteral("调售价单号：") + no;
    report.control(QStringLiteral("CreateDate")).caption =
        QStringLiteral("调售价日期：") + h.createDate.toString(QStringLiteral("yyyy-MM-dd"));
    report.control(QStringLiteral("GHS")).caption = QStringLiteral("调价分店：") + h.store;
    report.control(QStringLiteral("LblOperater")).caption = QStringLiteral("操作员：") + h.operId;
    // A bill number of 20 characters prints whole: its label grows and the
    // labels beside it move along.
    Rpt::Control &formNo = report.control(QStringLiteral("FormNo"));
    const int needed = titleWidth(formNo);
    if (needed > formNo.width) {
        // If the label is 1800 wide and needs 2400, it grows by 600, and a label starting at 3000
        // moves to 3600. Labels that start at or left of the bill number stay where they are.
        const int grow = needed - formNo.width;
        formNo.width = needed;
        for (const char *name : {"CreateDate", "LblOperater"}) {
            Rpt::Control &beside = report.control(QString::fromLatin1(name));
            if (beside.left > formNo.left)
                beside.left += grow;
        }
    }
    const int tw = titleWidth(shopName);
    shopName.width = tw;
    // A width of 10000 and a title of 3000 give a left edge of 3500. A title wider than the page
    // would give a negative edge, so it starts at 0.
    shopName.left = std::max(0, (width - tw) / 2);
    return report;
}

void ChangePricePrint::show(const Rpt::Report &report, QWidget *parent)
{
    if (onShow) {
        onShow(report);
        return;
    }
    Rpt::preview(report, true, parent);
}
