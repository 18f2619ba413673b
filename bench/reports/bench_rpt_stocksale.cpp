// The retail stock report (kind 492) over one year of history in the
// benchmark store (100,000 drugs, 1,000,000 stock rows, 500,000 sale lines a
// year; --quick: 2,000 drugs, 20,000 stock rows and one bill in 50), on the
// engine under test (PostgreSQL when CORVALIS_TEST_PG is set), 99th
// percentile: the year's sales summed per room and drug beside the rooms'
// stock, rows read, as the report routine queries it; target under 3 s.
#include "../common/BenchSupport.h"
#include "ReportBench.h"
#include "BenchStore.h"
#include "Globals.h"
#include "MessageService.h"
#include "TestSupport.h"
#include "modReport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool quick = Bench::quick(argc, argv);
    const int runs = quick ? 5 : 20;
    TestStore store;
    Connection &c = store.conn();
    const QDate yearStart(2025, 1, 1);
    QElapsedTimer gen;
    gen.start();
    const BenchStore::History h = ReportBench::generateYear(c, yearStart, quick, quick ? 20000 : 1000000);
    std::printf("one year of history: %lld sale lines, %lld wholesale lines, ... written in %.1f s\n", h.saleLines,
                h.wholesaleLines, double(gen.elapsed()) / 1000.0);
    std::fflush(stdout);
    gShopId = QStringLiteral("1000");
    gSysPara.ShopName = QStringLiteral("基准药房");
    Msg::Script script;

    bool ok = true;
    int rows = 0;
    std::vector<double> s;
    for (int i = 0; i < runs + 1; ++i) {
        QStringList merge;
        QString caption;
        bool byDate = true;
        RowSet rs;
        QString start = yearStart.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
        QString end = yearStart.addYears(1).addDays(-1).toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59");
        QElapsedTimer t;
        t.start();
        ok = GetReportINfoKC(2, 492, merge, caption, byDate, rs, start, end, false, QString()) && rs.count() > 0 && ok;
        if (i > 0)
            s.push_back(double(t.nsecsElapsed()) / 1e9);
        rows = rs.count();
    }
    ok = ok && script.shown().isEmpty();
    const double p = Bench::percentile(s, 99);
    std::printf("%s: 零售药品库存明细报表 over a year (%d rows), query %.2f s (target < 3 s) %s (99th percentile of %d runs)%s\n",
                ReportBench::engineName(c), rows, p, p < 3.0 ? "ok" : "SLOW", runs,
                ok ? "" : "; ROWS WRONG");
    return ok ? 0 : 1;
}
