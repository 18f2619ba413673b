/*
 * Adapts the print-outs of four profit and settlement kinds through print hooks. Kinds 72, 74 and
 * 82 keep the standard report and only have one label changed by an adjust hook, whereas kind 1003
 * has a build hook that makes the whole report in roomReport(). That function reads room and class
 * rows afresh, puts the classes in room order and turns the stored amounts into decimal text
 * before handing them to the layout.
 */
#include "ProfitKindsPrint.h"
#include "DataEnv.h"
#include "Globals.h"
#include "Money.h"
#include "RowField.h"
#include "PrintLayout.h"
#include "ProfitKindsServer.h"
#include "ReportKinds.h"
#include "RptModel.h"
#include "modReport.h"

#include <QHash>

namespace {
const int RoomKind = 1003;

QDateTime readTime(const QString &text)
{
    // An unreadable time stops the print-out with an RptError that quotes the text, so no query
    // runs with an invalid range.
    const QDateTime t = QDateTime::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!t.isValid())
        throw Rpt::RptError(QStringLiteral("日期格式不正确：") + text);
    return t;
}

Money cellMoney(const Rpt::DataSource &data, int row, int col)
{
    return moneyOfValue(data.value(row, col));
}

void clearCondition(Rpt::Report &report, const modReport::PrintContext &)
{
    // find() may come back empty, in which case the layout has no condition line and nothing is
    // done.
    if (Rpt::Control *condition = report.section(QStringLiteral("Section4")).find(QStringLiteral("lblCondition")))
        condition->caption.clear();
}

// The footer's margin from the summed profit and sales of the printed rows,
// not an average of the rows' margins.
void classMargin(Rpt::Report &report, const modReport::PrintContext &)
{
    Rpt::Section *foot = report.findSection(QStringLiteral("Section5"));
    Rpt::Control *label = foot ? foot->find(QStringLiteral("FunSection5毛利率")) : nullptr;
    if (!label)
        return;
    const Rpt::DataSource &data = report.data;
    const int profitCol = data.column(QStringLiteral("利润"));
    const int salesCol = data.column(QStringLiteral("合计销售金额"));
    Money profit, sales;
    if (profitCol >= 0 && salesCol >= 0)
        for (int r = 0; r < data.rowCount(); ++r) {
            profit += cellMoney(data, r, profitCol);
            sales += cellMoney(data, r, salesCol);
        }
    // With one row of profit 10 on sales 100 and another of profit 90 on sales 300, margin()
    // receives 100 and 400, so larger rows weigh more.
    label->caption = ProfitKindsServer::margin(profit, sales).toString(2);
}
}

// The layout is found and styled before the database is read, so an unknown kind or a layout that
// cannot be arranged throws without running the query.
Rpt::Report ProfitKindsPrint::roomReport(const QString &caption, const QDateTime &start, const QDateTime &end)
{
    const ReportKinds::Kind *kind = ReportKinds::find(RoomKind);
    if (!kind)
        throw Rpt::RptError(QStringLiteral("报表信息错误！！"));
    const QString layoutName = kind->definition.layoutName;
    Rpt::Report report = Rpt::Report::fromResource(kind->definition.designer);
    Rpt::Section &title = report.section(QStringLiteral("Section4"));
    Rpt::Control &shop = title.control(QStringLiteral("ShopName"));
    int goPaper = 0, rowHeight = 0;
    const int width = ApplyRptStyle(layoutName, &title, &report.section(QStringLiteral("Section6")),
                                    &report.section(QStringLiteral("Section1")), &shop,
                                    report.findControl(QStringLiteral("lblrptfoot")), &report.section(QStringLiteral("Section7")),
                                    &report.section(QStringLiteral("Section5")),
                                    report.findControl(QStringLiteral("lblrptshowsoft")), goPaper, rowHeight);
    if (width <= 0)
        throw Rpt::RptError(QStringLiteral("报表“%1”的格式无法排版").arg(layoutName));

    // The rooms that sold in the range, each followed by its classes.
    const ProfitKindsServer::RoomProfit rows = ProfitKindsServer::roomProfit(DataEnv::instance().Conn(), start, end);
    const RowSet &classes = rows.classes;
    const QStringList money{QStringLiteral("销售金额"), QStringLiteral("成本金额"), QStringLiteral("利润")};
    // Classes are indexed by the room in their column 0, and the room list then sets the printed
    // order: rooms B, A with classes A1, B1, A2 print as B1, A1, A2. A room without classes adds
    // no line, and a class whose room is not listed is not printed.
    QHash<QString, QVector<int>> byRoom;
    for (int r = 0; r < classes.count(); ++r)
        byRoom[classes.value(r, 0).toString()].push_back(r);
    QVector<QVector<QVariant>> printed;
    for (int i = 0; i < rows.rooms.count(); ++i)
        for (int r : byRoom.value(rows.rooms.value(i, 0).toString())) {
            QVector<QVariant> row = classes.row(r);
            for (const QString &col : money) {
                // k indexes the row directly, so the query must deliver all three money columns.
                // Only the copied row is changed, not the rows read.
                const int k = int(classes.columns().indexOf(col));
                row[k] = Money::fromStored(row.at(k)).toPlainString();
            }
            printed.push_back(row);
        }
    report.data = Rpt::DataSource(classes.columns(), printed);
    report.caption = caption;
    report.tag = layoutName;
    shop.caption = gSysPara.ShopName + caption;
    CentreShopTitle(shop, width);
    report.windowMaximised = true;
    return report;
}

void ProfitKindsPrint::registerAll()
{
    for (int kind : {72, 74}) {
        modReport::PrintHook hook;
        hook.adjust = clearCondition;
        modReport::setPrintHook(kind, hook);
    }
    modReport::PrintHook cls;
    cls.adjust = classMargin;
    modReport::setPrintHook(82, cls);
    modReport::PrintHook rooms;
    rooms.build = [](const ReportKinds::Kind &, const RowSet &, const modReport::PrintContext &context) {
        return roomReport(context.caption, readTime(context.start), readTime(context.end));
    };
    modReport::setPrintHook(RoomKind, rooms);
}
