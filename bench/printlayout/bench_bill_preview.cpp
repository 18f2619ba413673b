// The preview of a one-page bill on the demo store: the checked wholesale
// sale bill the demo seeds, laid out from its stored layout, queried and
// shown in the preview window, from the print button to the shown pages.
// The first preview of the run (fonts and layouts read for the first time)
// and the median and slowest of those after it. Target: under 1 s.
#include "../common/BenchSupport.h"
#include "DataEnv.h"
#include "DemoStore.h"
#include "RptRender.h"
#include "SalePrint.h"
#include "TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = Bench::quick(argc, argv) ? 5 : 30;
    TestStore store;
    DemoStore::seed(store.conn());
    const QString formNo = store.conn().scalar(QStringLiteral("SELECT MIN(BSFormNO) FROM BSForm WHERE CheckerID <> ''")).toString();
    if (formNo.isEmpty()) {
        std::printf("the demo store holds no wholesale sale bill\n");
        return 1;
    }
    SalePrint::Heading h;
    h.shopName = QStringLiteral("演示药房");
    h.formNo = formNo;
    h.date = QStringLiteral("2026-01-01");
    std::vector<double> times, builds;
    double first = 0;
    for (int i = 0; i <= rounds; ++i) {
        QElapsedTimer t;
        t.start();
        const Rpt::Report r = i % 2 ? SalePrint::checkRecord(formNo, h.shopName) : SalePrint::groupedBill(h);
        const double built = t.nsecsElapsed() / 1e6;
        QWidget *w = Rpt::preview(r, false);
        auto *view = w ? w->findChild<QPrintPreviewWidget *>() : nullptr;
        const double ms = t.nsecsElapsed() / 1e6;
        if (!view || view->pageCount() < 1) {
            std::printf("the preview shows no page\n");
            return 1;
        }
        w->close();
        QCoreApplication::processEvents();
        if (i == 0) {
            first = ms;
            continue;
        }
        times.push_back(ms);
        builds.push_back(built);
    }
    std::printf("bill preview on the demo store: first %.0f ms; then median %.0f ms, slowest %.0f ms "
                "(of which the layout and its query median %.0f ms); target under 1000 ms\n",
                first, Bench::percentile(times, 50), Bench::percentile(times, 100), Bench::percentile(builds, 50));
    return 0;
}
