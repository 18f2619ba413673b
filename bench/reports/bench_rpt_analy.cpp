// The period chart over one year of history in the benchmark store (100,000
// sales of 5 lines, 5,000 retail returns, 10,000 wholesale bills; --quick:
// 2,000 drugs and one bill in 50), on the engine under test (PostgreSQL when
// CORVALIS_TEST_PG is set), 99th percentile: the year drawn as 12 months,
// each month's cost and sales read through its command, the chart and the
// list filled; target under 2 s. The months' sales must add up to the year's.
#include "../common/BenchSupport.h"
#include "ReportBench.h"
#include "AnalyServer.h"
#include "BenchStore.h"
#include "Globals.h"
#include "MessageService.h"
#include "TestSupport.h"
#include "frmAnalyGain.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QElapsedTimer>
#include <cstdio>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(ReportBench::quietHandler);
    QApplication app(argc, argv);
    const bool quick = Bench::quick(argc, argv);
    const int runs = quick ? 5 : 20;
    TestStore store;
    Connection &c = store.conn();
    const QDate yearStart(2025, 1, 1);
    QElapsedTimer gen;
    gen.start();
    const BenchStore::History h = ReportBench::generateYear(c, yearStart, quick);
    std::printf("one year of history: %lld sale lines, %lld return lines, %lld wholesale lines, ... written in %.1f s\n",
                h.saleLines, h.returnLines, h.wholesaleLines, double(gen.elapsed()) / 1000.0);
    std::fflush(stdout);
    ReportBench::signIn();
    Msg::Script script;

    frmAnalyGainByTime w;
    w.resize(1024, 700);
    w.show();
    QApplication::processEvents();
    // The window reads whole days: the year's every second.
    const QDateTime from(yearStart, QTime(0, 0)), to(yearStart.addDays(364), QTime(23, 59, 59));
    w.dtpStart->setDateTime(from);
    w.dtpEnd->setDateTime(to);
    const Money yearSale = AnalyServer::sums(c, AnalyServer::By::Total, from, to, AnalyServer::End::Included)
                               .value(0, QStringLiteral("SaleMoney"))
                               .value<Money>();

    bool ok = true;
    std::vector<double> s;
    for (int i = 0; i < runs + 1; ++i) {
        QElapsedTimer t;
        t.start();
        w.ShowGainByTime();
        QApplication::processEvents();
        if (i > 0)
            s.push_back(double(t.nsecsElapsed()) / 1e9);
        Money sum;
        for (const QVector<Money> &row : w.chartData().values)
            sum += row.value(1);
        ok = ok && w.chartData().rowLabels.size() == 12 && w.listLines().size() == 12 && sum == yearSale
            && !yearSale.isZero();
    }
    ok = ok && script.shown().isEmpty();

    const char *engine = ReportBench::engineName(c);
    const double p = Bench::percentile(s, 99);
    std::printf("%s: 按时间统计销售分析 over the year, 12 months (sales %s) %.2f s (target < 2 s) %s "
                "(99th percentile of %d runs)%s\n",
                engine, qPrintable(yearSale.toString(2)), p, p < 2.0 ? "ok" : "SLOW", runs, ok ? "" : "; FIGURES WRONG");
    return ok ? 0 : 1;
}
