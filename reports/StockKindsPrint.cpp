#include "StockKindsPrint.h"
#include "Connections.h"
#include "Globals.h"
#include "RptModel.h"
#include "modReport.h"

namespace {
void setCaption(Rpt::Report &report, const QString &name, const QString &text)
{
    if (Rpt::Control *c = report.findControl(name))
        c->caption = text;
}
}

void StockKindsPrint::registerAll()
{
    // The correction lists are by date, but their print-outs show no range.
    for (int kind : {411, 412}) {
        modReport::PrintHook hook;
        hook.adjust = [](Rpt::Report &report, const modReport::PrintContext &) {
            setCaption(report, QStringLiteral("lblCondition"), QString());
        };
        modReport::setPrintHook(kind, hook);
    }
    modReport::PrintHook price;
    price.adjust = [](Rpt::Report &report, const modReport::PrintContext &) {
        // The server's day (the workstation's when the server cannot be asked).
        setCaption(report, QStringLiteral("CreateDate"), QStringLiteral("打印时间：") + GetServerTime(0));
        setCaption(report, QStringLiteral("Operater"), QStringLiteral("操作员：") + gCurUser.UserID);
    };
    modReport::setPrintHook(413, price);
    // The location typed in the filter's value box heads the record sheets.
    for (int kind : {495, 496}) {
        modReport::PrintHook hook;
        hook.adjust = [](Rpt::Report &report, const modReport::PrintContext &context) {
            setCaption(report, QStringLiteral("lblCondition"), QStringLiteral("货位：") + context.kindText);
        };
        modReport::setPrintHook(kind, hook);
    }
}
