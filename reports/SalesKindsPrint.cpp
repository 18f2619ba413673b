/*
 * Builds the print-outs of kinds 561 to 563 and fills in two header lines of kind 1001.
 * registerAll installs one hook for each kind, and the work is done later, when a report prints. A
 * commission print goes through commissionPrint: it picks the designer and its columns by kind,
 * reads the salespeople and lines in one snapshot, regroups the lines in the designer's column
 * order, and then styles and captions the report's sections. Kind 1001 keeps its ordinary build
 * and only has its captions adjusted.
 */
#include "SalesKindsPrint.h"
#include "Connections.h"
#include "DataEnv.h"
#include "Globals.h"
#include "PrintLayout.h"
#include "Procedures.h"
#include "RptModel.h"
#include "SalesKindsServer.h"
#include "modReport.h"

#include <QHash>

namespace {
// The text has to match this format exactly; anything else gives an invalid QDateTime rather than
// an error.
QDateTime at(const QString &text)
{
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

struct Commission {
    QString designer;
    QStringList columns;   // the designer's columns, in order
    QStringList money;
};

// The salespeople of the period and their commission lines, read in one
// snapshot so that the groups and their lines agree.
void readCommission(int kind, const QDateTime &start, const QDateTime &end, RowSet &people, RowSet &lines)
{
    Connection &c = DataEnv::instance().Conn();
    // Declared before the first read and alive until the function ends, so both reads fall inside
    // it.
    ReportKinds::ReadSnapshot snapshot(c);
    people = SalesKindsServer::salespeople(c, start, end);
    // Kinds 561 and 562 have a stored procedure each; whatever else is passed, here 563, takes the
    // price commission query.
    if (kind == 561)
        lines = Procedures::call(c, QStringLiteral("hsp_RptMediDeductSaler"), {start, end}).rows;
    else if (kind == 562)
        lines = Procedures::call(c, QStringLiteral("hsp_RptMediDeduct"), {start, end}).rows;
    else
        lines = SalesKindsServer::priceCommission(c, start, end);
}   // the snapshot is rolled back: a report writes nothing

// The lines grouped by their own 销售员: the period's salespeople first, in
// their order, then any other salesperson the lines name; a group holds its
// lines in their order. Kind 563's columns take the designer's names.
RowSet grouped(const Commission &layout, const RowSet &people, const RowSet &lines)
{
    // Maps the designer's column name to the one the rows may carry. The designer's own name is
    // tried first: 提成 is looked up as 提成, and only when that is absent as 提成比例.
    const QHash<QString, QString> alias{{QStringLiteral("生产厂商"), QStringLiteral("生产厂家")},
                                        {QStringLiteral("提成"), QStringLiteral("提成比例")}};
    QVector<int> source;
    for (const QString &col : layout.columns) {
        int i = lines.columnIndex(col);
        if (i < 0 && alias.contains(col))
            i = lines.columnIndex(alias.value(col));
        // A column found under neither name keeps its place as -1 and prints as an empty cell, so
        // the later columns do not shift.
        source << i;
    }
    const int salerCol = lines.columnIndex(QStringLiteral("销售员"));
    QStringList order;
    for (int r = 0; r < people.count(); ++r)
        order << people.text(r, QStringLiteral("销售员"));
    // Holds row numbers, not rows, so the lines can be written out by person without being sorted.
    QHash<QString, QVector<int>> byPerson;
    for (int r = 0; r < lines.count(); ++r) {
        const QString who = lines.value(r, salerCol).toString();
        if (!order.contains(who))
            order << who;
        byPerson[who] << r;
    }
    QVector<QVector<QVariant>> rows;
    // Someone in the period without lines has no entry in byPerson and adds no row, so no group
    // appears for them. Each name in the order writes its whole group once, so the names in people
    // have to be distinct.
    for (const QString &who : std::as_const(order)) {
        for (int r : byPerson.value(who)) {
            QVector<QVariant> row;
            for (int i : std::as_const(source))
                row << (i < 0 ? QVariant() : lines.value(r, i));
            rows << row;
        }
    }
    return RowSet(layout.columns, rows).withMoney(layout.money);
}

Rpt::Report commissionPrint(int kind, const ReportKinds::Kind &k, const modReport::PrintContext &context)
{
    Commission layout;
    if (kind == 561) {
        // The columns of each layout must stay in step with its designer. The second list names
        // those of them to be treated as money.
        layout = {QStringLiteral("RptSaleQzDeuctReport"),
                  {"药品编码", "药品名称", "规格", "单位", "生产厂商", "销售员", "提成", "强制数量", "销售数量", "提成金额"},
                  {"提成", "强制数量", "销售数量", "提成金额"}};
    } else {
        layout = {QStringLiteral("RptSaleDeuctReport"),
                  {"药品编码", "药品名称", "规格", "单位", "生产厂商", "销售员", "提成", "销售数量", "销售金额", "提成金额"},
                  {"提成", "销售数量", "销售金额", "提成金额"}};
    }
    RowSet people, lines;
    readCommission(kind, at(context.start), at(context.end), people, lines);

    Rpt::Report report = Rpt::Report::fromResource(layout.designer);
    Rpt::Section &title = report.section(QStringLiteral("Section4"));
    Rpt::Section &groupHead = report.section(QStringLiteral("Section6"));
    Rpt::Section &data = report.section(QStringLiteral("Section1"));
    Rpt::Section &groupFoot = report.section(QStringLiteral("Section7"));
    Rpt::Section &foot = report.section(QStringLiteral("Section5"));
    Rpt::Control &shop = title.control(QStringLiteral("ShopName"));
    int goPaper = 0, rowHeight = 0;
    const int width = ApplyRptStyle(k.definition.layoutName, &title, &groupHead, &data, &shop,
                                    report.findControl(QStringLiteral("lblrptfoot")), &groupFoot, &foot,
                                    report.findControl(QStringLiteral("lblrptshowsoft")), goPaper, rowHeight);
    // Without a usable width the title cannot be centred, so the print stops here before any data
    // is attached.
    if (width <= 0)
        throw Rpt::RptError(QStringLiteral("报表“%1”的格式无法排版").arg(k.definition.layoutName));
    report.data = Rpt::DataSource::fromRowSetExact(grouped(layout, people, lines));
    report.caption = context.caption;
    report.tag = k.definition.layoutName;
    shop.caption = gSysPara.ShopName + context.caption;
    // The range is printed as the text the context holds, not reformatted from the parsed dates.
    title.control(QStringLiteral("CreateDate")).caption =
        QStringLiteral("时间从") + context.start + QStringLiteral(" 到 ") + context.end;
    CentreShopTitle(shop, width);
    report.windowMaximised = true;
    return report;
}
}

void SalesKindsPrint::registerAll()
{
    for (int kind : {561, 562, 563}) {
        modReport::PrintHook hook;
        // The rows handed to the hook are ignored, because commissionPrint reads its own. The kind
        // is captured by value, as the hook outlives the loop.
        hook.build = [kind](const ReportKinds::Kind &k, const RowSet &, const modReport::PrintContext &context) {
            return commissionPrint(kind, k, context);
        };
        modReport::setPrintHook(kind, std::move(hook));
    }
    // The price list states the server's date and who printed it.
    modReport::PrintHook price;
    // The date and the user are read when the report prints, not when the hook is registered, so a
    // later login shows correctly.
    price.adjust = [](Rpt::Report &report, const modReport::PrintContext &) {
        report.control(QStringLiteral("CreateDate")).caption = QStringLiteral("打印时间：") + GetServerTime(0);
        report.control(QStringLiteral("Operater")).caption = QStringLiteral("操作员：") + gCurUser.UserID;
    };
    modReport::setPrintHook(1001, std::move(price));
}
