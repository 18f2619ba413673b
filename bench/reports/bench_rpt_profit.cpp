// The profit reports over one year of history in the benchmark store
// (100,000 drugs; --quick: 2,000 drugs and one bill in 50), on the engine
// under test (PostgreSQL when CORVALIS_TEST_PG is set), 99th percentile:
// - profit by drug (利润报表(按药品汇总)) over the year, retail and wholesale,
//   rows read; target under 3 s;
// - the preview of profit by retail stock room (利润报表(按零售货位汇总)):
//   both its queries, its layout and its pages laid out; target under 3 s.
#include "../common/BenchSupport.h"
#include "ReportBench.h"
#include "BenchStore.h"
#include "Globals.h"
#include "MessageService.h"
#include "ProfitKindsPrint.h"
#include "RptModel.h"
#include "RptPaginate.h"
#include "TestSupport.h"
#include "modReport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <functional>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool quick = Bench::quick(argc, argv);
    const int runs = quick ? 5 : 20;
    TestStore store;
    Connection &c = store.conn();
    const QDate yearStart(2025, 1, 1);
    QElapsedTimer gen;
    gen.start();
    const BenchStore::History h = ReportBench::generateYear(c, yearStart, quick);
    std::printf("one year of history: %lld sale lines, %lld return lines, %lld wholesale lines written in %.1f s\n",
                h.saleLines, h.returnLines, h.wholesaleLines, double(gen.elapsed()) / 1000.0);
    std::fflush(stdout);
    ReportBench::signIn();
    ProfitKindsPrint::registerAll();
    Msg::Script script;
    bool ok = true;

    const QString yearFrom = QDateTime(yearStart, QTime(0, 0, 0)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QString yearTo =
        QDateTime(yearStart.addDays(364), QTime(23, 59, 59)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    int drugs = 0;
    RowSet read;
    const std::vector<double> byDrug = ReportBench::measure(runs, [&] {
        QStringList merge;
        QString caption, start = yearFrom, end = yearTo;
        bool byDate = true;
        RowSet rs;
        const bool done = GetReportINfoLR(2, 81, merge, caption, byDate, rs, start, end, false);
        drugs = rs.count();
        read = rs;
        return done && drugs > 0;
    }, ok, false);
    // The grid's fill alone, in the kind's window.
    ReportBench::Window window;
    window.resize(1024, 700);
    window.show();
    window.InitForm(81, ReportKinds::catalogued(81)->caption, true, ReportKinds::catalogued(81)->merge);
    const double fill = ReportBench::fillSeconds(window, read, runs, ok);

    Rpt::Report shown;
    modReport::onOutput = [&](int, const Rpt::Report &r, const RowSet &) { shown = r; };
    int rows = 0, pages = 0;
    const std::vector<double> rooms = ReportBench::measure(runs, [&] {
        QStringList merge;
        QString caption = QStringLiteral("利润报表(按零售货位汇总)"), start = yearFrom, end = yearTo;
        bool byDate = true;
        RowSet none;
        shown = Rpt::Report();
        if (!GetReportINfoLR(3, 1003, merge, caption, byDate, none, start, end, false))
            return false;
        rows = shown.data.rowCount();
        pages = int(Rpt::paginate(shown).pages.size());
        return rows > 0 && pages > 0;
    }, ok, false);
    modReport::onOutput = nullptr;
    ok = ok && script.shown().isEmpty();

    const char *engine = ReportBench::engineName(c);
    const double d = Bench::percentile(byDrug, 99), r = Bench::percentile(rooms, 99);
    std::printf("%s: 利润报表(按药品汇总) over the year (%d drugs) %.2f s (target < 3 s) %s, its grid's fill alone %.3f s; "
                "利润报表(按零售货位汇总) preview (%d rows, %d pages) %.2f s (target < 3 s) %s (99th percentile of %d runs)%s\n",
                engine, drugs, d, d < 3.0 ? "ok" : "SLOW", fill, rows, pages, r, r < 3.0 ? "ok" : "SLOW", runs,
                ok ? "" : "; ROWS WRONG");
    return ok ? 0 : 1;
}
