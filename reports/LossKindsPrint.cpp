/*
 * Builds the grouped loss and overflow print-outs straight from the database instead of from the
 * rows on screen. registerHooks() gives each of the four kinds a build hook, and the hook hands
 * the kind and the print context to buildGrouped(), which reads the lines, loads the kind's layout
 * resource, styles it, attaches the data and fills in the title texts. The caller receives a
 * finished report, and nothing is kept between calls.
 */
#include "LossKindsPrint.h"
#include "DataEnv.h"
#include "Globals.h"
#include "LossKindsServer.h"
#include "PrintLayout.h"
#include "RptModel.h"
#include "modReport.h"

#include <QDateTime>

namespace {
const QString DateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

Rpt::Report buildGrouped(const ReportKinds::Kind &kind, const modReport::PrintContext &context)
{
    // The window's rows and filter do not reach the print-out: it reads the
    // range's lines itself.
    const QDateTime start = QDateTime::fromString(context.start, DateTimeFormat);
    const QDateTime end = QDateTime::fromString(context.end, DateTimeFormat);
    const LossKindsServer::GroupedLines lines =
        LossKindsServer::groupedLines(DataEnv::instance().Conn(), kind.kind, start, end);

    Rpt::Report report = Rpt::Report::fromResource(kind.definition.designer);
    Rpt::Section &title = report.section(QStringLiteral("Section4"));
    Rpt::Section &groupHead = report.section(QStringLiteral("Section6"));
    Rpt::Section &data = report.section(QStringLiteral("Section1"));
    Rpt::Section &groupFoot = report.section(QStringLiteral("Section7"));
    Rpt::Section &foot = report.section(QStringLiteral("Section5"));
    Rpt::Control &shop = title.control(QStringLiteral("ShopName"));
    int goPaper = 0, rowHeight = 0;
    // The width returned here is needed again by CentreShopTitle() once the title text is known;
    // zero or less means the layout could not be arranged and ends the print-out with an RptError.
    const int width = ApplyRptStyle(kind.definition.layoutName, &title, &groupHead, &data, &shop,
                                    &foot.control(QStringLiteral("LblRptFoot")), &groupFoot, &foot,
                                    &foot.control(QStringLiteral("LblRptShowSoft")), goPaper, rowHeight);
    if (width <= 0)
        throw Rpt::RptError(QStringLiteral("报表“%1”的格式无法排版").arg(kind.definition.layoutName));
    report.data = Rpt::DataSource::fromRowSetExact(lines.lines.withMoney(LossKindsServer::moneyColumns()));
    // Kind 40 takes the window's caption, the others their own.
    report.caption = kind.kind == 40 ? context.caption : kind.caption;
    report.tag = kind.definition.layoutName;
    shop.caption = gSysPara.ShopName + context.caption;
    title.control(QStringLiteral("CreateDate")).caption =
        QStringLiteral("查询条件：从") + context.start.trimmed() + QStringLiteral(" 到") + context.end.trimmed();
    // The counts come from the lines read above, not from the window's rows, which may be filtered
    // differently.
    SetRptPaper(&report, lines.groups, 0, 0, lines.lines.count(), 2 * groupFoot.height, 0);
    CentreShopTitle(shop, width);
    report.windowMaximised = true;
    return report;
}
}

void LossKindsPrint::registerHooks()
{
    for (int kind : {40, 49, 400, 48}) {
        modReport::PrintHook hook;
        hook.build = [](const ReportKinds::Kind &kind, const RowSet &, const modReport::PrintContext &context) {
            return buildGrouped(kind, context);
        };
        modReport::setPrintHook(kind, std::move(hook));
    }
}
