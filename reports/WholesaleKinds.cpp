#include "WholesaleKinds.h"
#include "RptModel.h"
#include "modReport.h"

void WholesaleKinds::registerPrintHooks()
{
    // The distribution reports name the region they were asked for.
    modReport::PrintHook region;
    region.adjust = [](Rpt::Report &report, const modReport::PrintContext &context) {
        if (Rpt::Control *label = report.findControl(QStringLiteral("lbluserid")))
            label->caption = QStringLiteral("地区：") + context.kindText;
    };
    modReport::setPrintHook(557, region);
    modReport::setPrintHook(558, region);

    // A preview of the orders by class still on screen leaves it before the
    // new one is shown.
    modReport::PrintHook orders;
    orders.replaceOpenPreview = true;
    modReport::setPrintHook(62, orders);
}
