// The stock reports on the benchmark store (100,000 drugs, 1,000,000 stock
// rows, a year of history with its stock bookings; --quick: 2,000 drugs,
// 20,000 stock rows and one bill in 50), on the engine under test
// (PostgreSQL when CORVALIS_TEST_PG is set), 99th percentile:
// - 库存汇总报表 (kind 41) with 有库存, queried and shown in the grid (刷新);
//   target under 2 s;
// - 出库汇总报表 (kind 45) over the year, queried and shown; target under 3 s.
#include "../common/BenchSupport.h"
#include "ReportBench.h"
#include "BenchStore.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MessageService.h"
#include "ReportKinds.h"
#include "TestSupport.h"
#include "frmReport.h"
#include "modReport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QElapsedTimer>
#include <cstdio>
#include <functional>

namespace {
// The stock bookings the generated bills would have written when checked
// (the history writes the bills only): one per line, signed, in the line's
// base quantity, at the bill's time.
qint64 bookHistory(Connection &c)
{
    // Stock leaving a room is booked negative and stock entering it positive. A transfer line
    // gives two rows of kind 4 that cancel out: a Quantity of 30000 books -30000 in FromStockID
    // and 30000 in ToStockID. Kind and sign of a LossForm line both follow TypeID: 0 gives kind 5
    // and a negative quantity, 1 gives kind 6 and a positive one. The room comes from the line for
    // sales and receipts, and from the bill's header for the rest.
    const char *const statements[] = {
        "INSERT INTO StockBooking (BookTime, BillKind, FormNo, StockID, MediID, BatchNo, MinQuan) "
        "SELECT H.SaleTime, 10, D.SaleFormNo, D.StockID, D.MediID, D.BatchNo, -D.BaseConvert "
        "FROM SaleFormDetail D INNER JOIN SaleForm H ON H.SaleFormNo = D.SaleFormNo",
        "INSERT INTO StockBooking (BookTime, BillKind, FormNo, StockID, MediID, BatchNo, MinQuan) "
        "SELECT H.THTime, 11, D.SaleTHFormNo, H.StockID, D.MediID, D.BatchNo, D.BaseConvert "
        "FROM SaleTHFormDetail D INNER JOIN SaleTHForm H ON H.SaleTHFormNo = D.SaleTHFormNo",
        "INSERT INTO StockBooking (BookTime, BillKind, FormNo, StockID, MediID, BatchNo, MinQuan) "
        "SELECT H.CheckDate, 2, D.JHFormNo, D.stockid, D.MediID, D.BatchNo, D.BaseConvert "
        "FROM JHFormDetail D INNER JOIN JHForm H ON H.JHFormNO = D.JHFormNo",
        "INSERT INTO StockBooking (BookTime, BillKind, FormNo, StockID, MediID, BatchNo, MinQuan) "
        "SELECT H.CreateDate, 4, D.TransFormNo, H.FromStockID, D.MediID, D.BatchNo, -D.Quantity "
        "FROM TransFormDetail D INNER JOIN TransForm H ON H.TransFormNo = D.TransFormNo",
        "INSERT INTO StockBooking (BookTime, BillKind, FormNo, StockID, MediID, BatchNo, MinQuan) "
        "SELECT H.CreateDate, 4, D.TransFormNo, H.ToStockID, D.MediID, D.BatchNo, D.Quantity "
        "FROM TransFormDetail D INNER JOIN TransForm H ON H.TransFormNo = D.TransFormNo",
        "INSERT INTO StockBooking (BookTime, BillKind, FormNo, StockID, MediID, BatchNo, MinQuan) "
        "SELECT H.CheckDate, 5 + H.TypeID, D.FormNo, H.StockID, D.MediID, D.BatchNo, "
        "CASE WHEN H.TypeID = 0 THEN -D.Quantity ELSE D.Quantity END "
        "FROM LossFormDetail D INNER JOIN LossForm H ON H.FormNo = D.FormNo",
        "INSERT INTO StockBooking (BookTime, BillKind, FormNo, StockID, MediID, BatchNo, MinQuan) "
        "SELECT H.CheckDate, 12, D.BSFormNO, H.StockID, D.MediID, D.BatchNo, -D.BaseConvert "
        "FROM BSFormDetail D INNER JOIN BSForm H ON H.BSFormNO = D.BSFormNO",
    };
    // One transaction holds all seven inserts, so the bookings appear together at the commit.
    Transaction t(c);
    for (const char *s : statements)
        c.exec(QString::fromLatin1(s));
    t.commit();
    // PostgreSQL plans from stored statistics. Without fresh ones after this bulk insert, the
    // timed queries could be planned for a far smaller table. It comes after the commit, so it
    // samples the finished table.
    if (c.engine() == Engine::Postgres)
        c.execScript(QStringLiteral("ANALYZE StockBooking"));
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM StockBooking")).toLongLong();
}

ReportBench::Window *openKind(int kind)
{
    // The caller owns the returned window; main puts each one in a unique_ptr. The kind must be
    // one that ReportKinds::find knows, as its caption, date flag and merge columns are read
    // straight from the entry.
    auto *w = new ReportBench::Window;
    w->resize(1024, 700);
    w->show();
    const ReportKinds::Kind *k = ReportKinds::find(kind);
    w->InitForm(kind, k->caption, k->byDate, k->merge);
    // Handles the events pending from show() and InitForm() here, so that they don't fall into the
    // first timed run.
    QApplication::processEvents();
    return w;
}
}

int main(int argc, char **argv)
{
    // Must be set before the QApplication is constructed, because Qt picks its platform plugin
    // there.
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
    ReportBench::generateYear(c, yearStart, quick, quick ? 20000 : 1000000);
    // Has to follow generateYear: the bookings are selected from the bills it writes.
    const qint64 bookings = bookHistory(c);
    c.exec(QStringLiteral("UPDATE SysInfo SET ReportUnitLevel = 2"));
    std::printf("store and one year of history: %lld stock bookings, written in %.1f s\n", bookings,
                double(gen.elapsed()) / 1000.0);
    std::fflush(stdout);
    ReportBench::signIn();
    Msg::Script script;
    bool ok = true;

    // Kind 41, 有库存 (the window's first choice).
    std::unique_ptr<frmReport> stock(openKind(41));
    // The expected row count, taken apart from the report and outside the timing. Quantities are
    // summed per drug over all its stock rows, so a drug with rows of 50000 and -50000 sums to 0
    // and is not counted.
    const qint64 inStock = c.scalar(QStringLiteral("SELECT COUNT(*) FROM (SELECT MediID FROM Stock GROUP BY MediID "
                                                   "HAVING SUM(BaseConvert) > 0) q"))
                               .toLongLong();
    // The refreshes below rely on this default choice; with another one the grid's rows could not
    // be held against inStock.
    ok = ok && stock->cboClient->currentText() == QStringLiteral("有库存");
    const std::vector<double> byDrug = ReportBench::measure(runs, [&] {
        stock->toolButton(QStringLiteral("Refresh"))->trigger();
        // Two rows more than the drugs, for the heading and the total: 1500 drugs in stock need
        // 1502 rows. The count is read right after trigger(), so the refresh has to finish within
        // that call.
        return stock->grdData->rows() == inStock + 2;
    }, ok);

    // Kind 45 over the year.
    std::unique_ptr<ReportBench::Window> out(openKind(45));
    out->dtpStart->setDateTime(QDateTime(yearStart, QTime(0, 0, 1)));
    // Gives 31 December 2025, whatever the length of the year.
    out->dtpEnd->setDateTime(QDateTime(yearStart.addYears(1).addDays(-1), QTime(23, 59, 59)));
    int outRows = 0;
    const std::vector<double> year = ReportBench::measure(runs, [&] {
        out->toolButton(QStringLiteral("Refresh"))->trigger();
        // Takes off the heading and total rows. No separate count is made for this kind, so a run
        // passes once one data row is shown.
        outRows = out->grdData->rows() - 2;
        return outRows > 0;
    }, ok);
    // A message shown during the refreshes fails the benchmark, even if the row counts were right.
    ok = ok && script.shown().isEmpty();

    // The queries alone, as the window asks them, rows read.
    RowSet read;
    // Calls the kind's routine without a window, over the same first and last second as set in
    // kind 45's date fields. An empty result counts as a failed run. Each call replaces the rows
    // in read.
    const auto queryOnly = [&](int kind, ReportKinds::StockChoice choice, const QDate &from, const QDate &to) {
        modReport::Call call;
        call.mode = 2;
        call.kind = kind;
        call.start = QDateTime(from, QTime(0, 0, 1)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        call.end = QDateTime(to, QTime(23, 59, 59)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        call.filter.stock = choice;
        const bool done = modReport::callRoutine(call) && !call.rs.isEmpty();
        read = call.rs;
        return done;
    };
    const QDate yearEnd = yearStart.addYears(1).addDays(-1);
    const std::vector<double> q41 = ReportBench::measure(quick ? 5 : 5, [&] {
        return queryOnly(41, ReportKinds::StockChoice::InStock, yearStart, yearEnd);
    }, ok);
    // Must stay after kind 41's runs: the fill measured next takes whatever read holds last, and
    // the window out is set up for kind 45.
    const std::vector<double> q45 = ReportBench::measure(quick ? 5 : 5, [&] {
        return queryOnly(45, ReportKinds::StockChoice::None, yearStart, yearEnd);
    }, ok);
    // The grid's fill alone, kind 45's rows in its window.
    const double fill45 = ReportBench::fillSeconds(*out, read, runs, ok);
    std::printf("queries alone, rows read: kind 41 %.2f s, kind 45 %.2f s; kind 45's grid fill alone %.3f s\n",
                Bench::percentile(q41, 99), Bench::percentile(q45, 99), fill45);

    const char *engine = ReportBench::engineName(c);
    const double s41 = Bench::percentile(byDrug, 99), s45 = Bench::percentile(year, 99);
    std::printf("%s: 库存汇总报表 有库存 (%lld drugs), query and grid %.2f s (target < 2 s) %s; "
                "出库汇总报表 over the year (%d drugs) %.2f s (target < 3 s) %s (99th percentile of %d runs)%s\n",
                engine, inStock, s41, s41 < 2.0 ? "ok" : "SLOW", outRows, s45, s45 < 3.0 ? "ok" : "SLOW", runs,
                ok ? "" : "; ROWS WRONG");
    // The exit code reflects correctness only; a SLOW result is printed but still returns 0.
    return ok ? 0 : 1;
}
