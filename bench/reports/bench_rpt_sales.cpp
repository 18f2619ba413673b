// The retail sales kinds over one year of history in the benchmark store
// (100,000 drugs, 100,000 checked sales of 5 lines and 5,000 returns of 2
// lines a year; --quick: 2,000 drugs and one bill in 50), on the engine under
// test (PostgreSQL when CORVALIS_TEST_PG is set), 99th percentile, each
// queried through the kind's routine and shown in its report window:
// - 销售报表(按药品汇总) (kind 511) over the year; target under 2 s;
// - 销售报表(按销售员汇总) (kind 514) over the year; target under 2 s;
// - 零售明细报表 (kind 1004) over one day, and over ten days (about 14,000
//   lines, a day of a store with ten times the sales); target under 1 s.
#include "../common/BenchSupport.h"
#include "ReportBench.h"
#include "BenchStore.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MessageService.h"
#include "TestSupport.h"
#include "frmReport.h"
#include "modReport.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QElapsedTimer>
#include <cstdio>
#include <functional>

namespace {
struct Case {
    int kind;
    QDate from, to;
    double target;
};
}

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
    std::printf("one year of history: %lld sales with %lld lines, %lld returns with %lld lines, ... written in %.1f s\n",
                h.sales, h.saleLines, h.returns, h.returnLines, double(gen.elapsed()) / 1000.0);
    std::fflush(stdout);
    ReportBench::signIn();
    Msg::Script script;

    const char *engine = ReportBench::engineName(c);
    const Case cases[] = {{511, yearStart, yearStart.addDays(364), 2.0},
                          {514, yearStart, yearStart.addDays(364), 2.0},
                          {1004, QDate(2025, 3, 3), QDate(2025, 3, 3), 1.0},
                          // Ten days of this store: the lines of one day of a store ten times as busy.
                          {1004, QDate(2025, 3, 3), QDate(2025, 3, 12), 1.0}};
    bool allOk = true;
    for (const Case &k : cases) {
        const ReportKinds::Kind *kind = ReportKinds::find(k.kind);
        ReportBench::Window w;
        w.resize(1024, 700);
        w.show();
        w.InitForm(k.kind, kind->caption, true, kind->merge);
        w.dtpStart->setDateTime(QDateTime(k.from, QTime(0, 0, 1)));
        w.dtpEnd->setDateTime(QDateTime(k.to, QTime(23, 59, 59)));
        QApplication::processEvents();
        bool ok = true;
        int rows = 0;
        const std::vector<double> shown = ReportBench::measure(runs, [&] {
            const bool done = w.RequeryReport();
            rows = w.grdData->rows() - 2;
            return done && rows > 0;
        }, ok);
        // The routine alone: the kind's statements, rows read.
        RowSet read;
        const std::vector<double> routine = ReportBench::measure(runs, [&] {
            QStringList merge;
            QString caption;
            QString start = k.from.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:01");
            QString end = k.to.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59");
            bool byDate = true;
            RowSet rs;
            const bool done =
                GetReportInfoXS(2, k.kind, merge, caption, byDate, rs, start, end, false, QString()) && rs.count() == rows;
            read = rs;
            return done;
        }, ok);
        // The grid's fill alone.
        const double fill = ReportBench::fillSeconds(w, read, runs, ok);
        const double p = Bench::percentile(shown, 99);
        std::printf("%s: %s (kind %d, %s to %s, %d rows): query %.2f s, grid fill %.3f s, query and grid %.2f s "
                    "(target < %.0f s) %s (99th percentile of %d runs)%s\n",
                    engine, qPrintable(kind->caption), k.kind, qPrintable(k.from.toString(Qt::ISODate)),
                    qPrintable(k.to.toString(Qt::ISODate)), rows, Bench::percentile(routine, 99), fill, p, k.target,
                    p < k.target ? "ok" : "SLOW", runs, ok ? "" : "; ROWS WRONG");
        std::fflush(stdout);
        allOk = allOk && ok;
    }
    allOk = allOk && script.shown().isEmpty();
    return allOk ? 0 : 1;
}
