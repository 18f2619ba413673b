/*
 * Prints one transfer bill for a single drug and batch of a transfer number. build lays out the
 * stored form, reads the groups and the lines from the same view, joins them in memory into one
 * ordered row list and fills in the header labels. print wraps it with the current shop name,
 * sends the result through FdReportWindow::show as a preview, and turns any standard exception or
 * DbError into a log entry and false.
 */
#include "FdTransBillPrint.h"
#include "Connection.h"
#include "DbError.h"
#include "ErrLog.h"
#include "FdReportWindow.h"
#include "Globals.h"
#include "Money.h"
#include "PrintLayout.h"
#include "RptRender.h"

#include <exception>
#include <map>

namespace FdTransBillPrint {
namespace {
// Stored counts shown with their places: quantities three, money two.
int placesOf(const QString &column)
{
    // A column missing from this table gives -1, which tells build to print its value as trimmed
    // text and not as a number.
    static const std::map<QString, int> places{
        {QStringLiteral("数量"), 3},   {QStringLiteral("件数"), 3},     {QStringLiteral("零售价"), 2},
        {QStringLiteral("批发价"), 2}, {QStringLiteral("成本价"), 2},   {QStringLiteral("合计金额"), 2},
        {QStringLiteral("批发金额"), 2}};
    const auto it = places.find(column);
    return it == places.end() ? -1 : it->second;
}
}

Rpt::Report build(Connection &c, const Line &line, const QString &shopName)
{
    Rpt::Report r = Rpt::Report::fromResource(QStringLiteral("rptDjFDTransForm"));
    Rpt::Control &title = r.control(QStringLiteral("ShopName"));
    int goPaper = 0, rowHeight = 0;
    const int width = ApplyRptStyle(QStringLiteral("分店调拨管理单"), &r.section(QStringLiteral("Section4")),
                                    &r.section(QStringLiteral("Section6")), &r.section(QStringLiteral("Section1")), &title,
                                    &r.control(QStringLiteral("LblRptFoot")), &r.section(QStringLiteral("Section7")),
                                    &r.section(QStringLiteral("Section5")), &r.control(QStringLiteral("LblRptShowSoft")),
                                    goPaper, rowHeight);

    // The bill's lines of that drug and batch, group by group.
    const QString where = QStringLiteral("WHERE \"调拨单号\" = ? AND \"药品编码\" = ? AND \"批号\" = ?");
    // The order follows the three placeholders in the WHERE text, and both queries share it. The
    // bill number is trimmed, while the drug and batch are bound as they come.
    const QVariantList args{line.formNo.trimmed(), line.mediId, line.batchNo};
    const RowSet groups = c.query(QStringLiteral("SELECT DISTINCT \"分店货位\", \"信息\" FROM vRptDJFDTransForm ") + where
                                      + QStringLiteral(" ORDER BY \"分店货位\", \"信息\""),
                                  args);
    const RowSet lines = c.query(QStringLiteral("SELECT * FROM vRptDJFDTransForm ") + where
                                     + QStringLiteral(" ORDER BY \"货位号\", DetailID"),
                                 args);
    QVector<QVector<QVariant>> rows;
    // Runs through the lines once for each group, so the rows come out in group order and, inside
    // a group, in the order of the second query. With groups A and B and lines B1, A1, B2 the
    // result is A1, B1, B2.
    for (int g = 0; g < groups.count(); ++g) {
        const QString place = groups.text(g, QStringLiteral("分店货位"));
        const QString info = groups.text(g, QStringLiteral("信息"));
        for (int i = 0; i < lines.count(); ++i) {
            if (lines.text(i, QStringLiteral("分店货位")) != place || lines.text(i, QStringLiteral("信息")) != info)
                continue;
            QVector<QVariant> row;
            for (int k = 0; k < lines.columns().size(); ++k) {
                const int places = placesOf(lines.columns().at(k));
                const QVariant v = lines.value(i, k);
                // Numbers are turned into text here with fixed places, so a stored 数量 of 5 is
                // printed with three decimals and a 零售价 of 5 with two.
                row << (places < 0 ? QVariant(v.toString().trimmed()) : QVariant(Money::fromStored(v).toString(places)));
            }
            rows << row;
        }
    }
    r.data = Rpt::DataSource(lines.columns(), rows);

    r.caption = QStringLiteral("调拔单据报表");
    title.caption = shopName + QStringLiteral("分店调拨单");
    Rpt::centreTitle(title, width);
    r.control(QStringLiteral("FormNo")).caption = QStringLiteral("单号：") + line.formNo.trimmed();
    Rpt::Control &date = r.control(QStringLiteral("CreateDate"));
    date.caption = QStringLiteral("日期：") + line.date.toString(QStringLiteral("yyyy-MM-dd"));
    // The stores' line sits beside the date in the report header.
    Rpt::Section &head = r.section(QStringLiteral("Section4"));
    Rpt::Control *stock = head.find(QStringLiteral("Stock"));
    // The label is created only when the layout has none of that name. It starts 200 units after
    // the end of the date: a date at 1000 with a width of 2000 puts it at 3200.
    if (!stock) {
        stock = &head.add(Rpt::Kind::Label, QStringLiteral("Stock"));
        stock->top = date.top;
        stock->height = date.height;
        stock->left = date.left + date.width + 200;
        stock->width = 6000;
        stock->font = date.font;
    }
    stock->caption = QStringLiteral("源库：") + line.fromStore.trimmed() + QStringLiteral(" 目的店：") + line.toStore.trimmed();
    if (Rpt::Control *oper = r.findControl(QStringLiteral("lblOperater")))
        oper->caption = QStringLiteral("操作员：") + line.oper;
    // Set after ApplyRptStyle, which was handed this label, so that it is hidden whatever the
    // style did to it.
    r.control(QStringLiteral("LblRptShowSoft")).visible = false;
    r.windowMaximised = false;
    return r;
}

bool print(QWidget *parent, Connection &c, const Line &line)
{
    // The DbError handler stands first because it also logs the list of database errors, which a
    // plain std::exception cannot supply. Failures while building and while showing are treated
    // alike.
    try {
        FdReportWindow::show(parent, build(c, line, gSysPara.ShopName), QStringLiteral("Preview"));
        return true;
    } catch (const DbError &e) {
        WriteErrLog(QStringLiteral("frmFdTrans"), QStringLiteral("cmdPrint_Click"), e.text(), &e.dbErrors());
    } catch (const std::exception &e) {
        WriteErrLog(QStringLiteral("frmFdTrans"), QStringLiteral("cmdPrint_Click"), QString::fromUtf8(e.what()));
    }
    return false;
}
}
