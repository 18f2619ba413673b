// Opening the stock warning limits window on all classes (class tree, the
// query and the grid fill) in a generated store of 100,000 drugs (--quick:
// 10,000), every tenth with a stored limit, on the engine under test
// (PostgreSQL when CORVALIS_TEST_PG is set). Target: under 1 s.
#include "../common/BenchSupport.h"
#include "BenchStore.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MessageService.h"
#include "Money.h"
#include "TestSupport.h"
#include "frmStockLimit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <memory>

// Times the construction of frmStockLimit over a generated store in which a tenth of the drugs
// have a stored limit. The drugs, the limit rows and the signed-in user must be in place first,
// because the constructor itself fills the grid. The exit code judges the result, not the speed: a
// wrong row count or any message shown gives 1, while a slow run prints SLOW and can still return
// 0.
int main(int argc, char **argv)
{
    const bool quick = Bench::quick(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int drugs = quick ? 10000 : 100000;
    TestStore store;
    Connection &c = store.conn();
    QElapsedTimer gen;
    gen.start();
    const BenchStore::Sizes sizes = BenchStore::generate(c, drugs, 1000);
    {
        Transaction t(c);
        c.exec(QStringLiteral("INSERT INTO StockLimit (MediID, UnitID, HiLimit, LowLimit) "
                              "SELECT M.MediID, B.UnitID, ?, ? FROM MediInfo M INNER JOIN UnitConvertDetail B "
                              "ON B.UnitConvertId = M.UnitConvertID AND B.IsBase = 1"),
               {Money::fromInt(500).toStored(), Money::fromInt(20).toStored()});
        // The insert above gave a limit to each drug with a base unit; this keeps those whose
        // number divides by 10, so 120 stays and 121 goes. The cast needs digits from the second
        // character of MediID on.
        c.exec(QStringLiteral("DELETE FROM StockLimit WHERE CAST(SUBSTR(MediID, 2) AS INTEGER) % 10 <> 0"));
        t.commit();
    }
    const int limits = c.scalar(QStringLiteral("SELECT COUNT(*) FROM StockLimit")).toInt();
    std::printf("store: %d drugs, %d limit rows, generated in %.1f s\n", sizes.drugs, limits,
                double(gen.elapsed()) / 1000.0);
    gCurUser.UserID = QStringLiteral("0001");
    Msg::Script script;

    std::vector<double> samples;
    int rows = 0;
    for (int i = 0; i < (quick ? 3 : 7); ++i) {
        QElapsedTimer t;
        t.start();
        auto w = std::make_unique<frmStockLimit>();
        // Taken before w is destroyed at the end of the pass, so tearing the window down stays out
        // of the figure.
        samples.push_back(double(t.nsecsElapsed()) / 1e9);
        // Two of the grid's rows are not drugs; the last run's count is the one checked at the
        // end.
        rows = w->grdData->rows() - 2;
    }
    const double p90 = Bench::percentile(samples, 90);
    const char *engine = c.engine() == Engine::Postgres ? "PostgreSQL" : "SQLite";
    std::printf("%s: stock limits window on all classes, %d drugs: p90 %.3f s, best %.3f s (target < 1 s) %s\n",
                engine, rows, p90, *std::min_element(samples.begin(), samples.end()), p90 < 1.0 ? "ok" : "SLOW");
    std::printf("runs:");
    for (const double v : samples)
        std::printf(" %.3f", v);
    std::printf(" s\n");
    return rows == sizes.drugs && script.shown().isEmpty() ? 0 : 1;
}
