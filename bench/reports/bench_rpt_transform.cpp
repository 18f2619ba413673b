// The transfer report over one year of history in the benchmark store
// (100,000 drugs, 1,000,000 transfer lines a year; --quick: 2,000 drugs and
// one bill in 50), on the engine under test (PostgreSQL when
// CORVALIS_TEST_PG is set), 99th percentile:
// - one month queried and shown in the grid with its total row (刷新);
//   target under 2 s;
// - the filter bar's "含有" on 药品名称 over a result of 100,000 lines (37
//   days; --quick: 2,000), as the window applies it (its statement wrapped,
//   the condition bound), rows read and shown; target under 300 ms.
#include "../common/BenchSupport.h"
#include "ReportBench.h"
#include "BenchStore.h"
#include "FlexGrid.h"
#include "FrmRptTransform.h"
#include "Globals.h"
#include "MessageService.h"
#include "TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QElapsedTimer>
#include <QLineEdit>
#include <cstdio>
#include <functional>

namespace {
void pick(FrmRptTransform &w, const QDate &from, const QDate &to)
{
    w.dtpStart->setDateTime(QDateTime(from, QTime(0, 0, 1)));
    w.dtpEnd->setDateTime(QDateTime(to, QTime(23, 59, 59)));
}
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
    std::printf("one year of history: %lld sale lines, %lld transfer lines, %lld wholesale lines, ... written in %.1f s\n",
                h.saleLines, h.transferLines, h.wholesaleLines, double(gen.elapsed()) / 1000.0);
    std::fflush(stdout);
    ReportBench::signIn();
    Msg::Script script;

    FrmRptTransform w;
    w.resize(1024, 700);
    w.show();
    QApplication::processEvents();
    bool ok = true;

    // One month: March.
    const QDate monthFrom(2025, 3, 1), monthTo(2025, 3, 31);
    pick(w, monthFrom, monthTo);
    const qint64 monthLines = c.scalar(QStringLiteral("SELECT COUNT(*) FROM TransForm T INNER JOIN TransFormDetail D "
                                                      "ON D.TransFormNo = T.TransFormNo WHERE T.CreateDate >= ? AND "
                                                      "T.CreateDate < ?"),
                                       {QDateTime(monthFrom, QTime(0, 0)), QDateTime(monthTo.addDays(1), QTime(0, 0))})
                                  .toLongLong();
    const std::vector<double> month = ReportBench::measure(runs, [&] {
        return w.RefreshData() && w.grdData->rows() == monthLines + 2;
    }, ok);

    // The statement alone, rows read, as the window sends it.
    const QVariantList range{QDateTime(monthFrom, QTime(0, 0)), QDateTime(monthTo.addDays(1), QTime(0, 0))};
    const std::vector<double> statement = ReportBench::measure(runs, [&] {
        const RowSet rs = c.query(QStringLiteral("SELECT * FROM (SELECT * FROM vTransFind WHERE TransTime >= ? AND "
                                                 "TransTime < ?) AS o ORDER BY TransTime, \"调拨单号\""),
                                  range);
        return rs.count() == monthLines;
    }, ok);

    // About 100,000 lines (37 days of 1,000,000 a year), then 药品名称 含有 "阿莫".
    pick(w, QDate(2025, 3, 1), QDate(2025, 4, 6));
    ok = w.RefreshData() && ok;
    const int wide = w.grdData->rows() - 2;
    w.cboField->setCurrentIndex(w.cboField->findText(QStringLiteral("药品名称")));
    w.cboCondition->setCurrentIndex(w.cboCondition->findText(QStringLiteral("含有")));
    w.txtValue->setText(QStringLiteral("阿莫"));
    int narrowed = 0;
    const std::vector<double> filter = ReportBench::measure(runs, [&] {
        w.cmdField_Click();
        narrowed = w.grdData->rows() - 2;
        return narrowed > 0 && narrowed < wide;
    }, ok);
    ok = ok && script.shown().isEmpty();

    const char *engine = ReportBench::engineName(c);
    const double m = Bench::percentile(month, 99), f = Bench::percentile(filter, 99);
    std::printf("%s: the month's statement alone, rows read: %.2f s\n", ReportBench::engineName(c),
                Bench::percentile(statement, 99));
    std::printf("%s: 调拨管理报表 one month (%lld lines), query and grid %.2f s (target < 2 s) %s; "
                "含有 on 药品名称 over %d lines (%d kept) %.0f ms (target < 300 ms) %s (99th percentile of %d runs)%s\n",
                engine, monthLines, m, m < 2.0 ? "ok" : "SLOW", wide, narrowed, f * 1000, f < 0.3 ? "ok" : "SLOW", runs,
                ok ? "" : "; ROWS WRONG");
    return ok ? 0 : 1;
}
