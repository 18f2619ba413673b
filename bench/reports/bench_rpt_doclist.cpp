// The document lists over the benchmark store's year (100,000 drugs; --quick:
// 2,000 drugs and one bill in 50), on the engine under test (PostgreSQL when
// CORVALIS_TEST_PG is set), 99th percentile:
// - 零售单报表 (kind 1203) over one month with about 85,000 retail receipts
//   (the year's sales and 77,000 more receipts in March; --quick: 1,500),
//   queried and shown with its total row; target under 2 s;
// - 库存药品明细报表: one drug's booked movements over the year (3,000
//   bookings among 1,000,000; --quick: 300 among 20,000) shown below the
//   drug list; target under 1 s.
#include "../common/BenchSupport.h"
#include "ReportBench.h"
#include "BenchStore.h"
#include "DocListServer.h"
#include "FlexGrid.h"
#include "FrmRptFormDetail.h"
#include "Globals.h"
#include "MessageService.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QElapsedTimer>
#include <cstdio>
#include <functional>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(ReportBench::quietHandler);
    QApplication app(argc, argv);
    const bool quick = Bench::quick(argc, argv);
    const int runs = quick ? 5 : 20;
    const int drugs = quick ? 2000 : 100000;
    TestStore store;
    Connection &c = store.conn();
    const Engine e = c.engine();
    const QDate yearStart(2025, 1, 1);
    QElapsedTimer gen;
    gen.start();
    BenchStore::generate(c, drugs, 0);
    const BenchStore::History h = BenchStore::generateHistory(c, yearStart, quick ? 50 : 1);
    // More receipts in March (headers: the list reads no lines), every 30 seconds.
    const qint64 extra = quick ? 1500 : 77000;
    BenchStore::overNumbers(c, extra,
                            QStringLiteral("INSERT INTO SaleForm (SaleFormNo, SaleTime, TotalMoney, PayMoney, UserID, StockID) "
                                           "SELECT 'SX' || CAST(1000000 + i AS VARCHAR(10)), %1, 5000000, 5000000, "
                                           "'0001', '1' FROM N")
                                .arg(ReportBench::timeAfter(e, QStringLiteral("2025-03-01 00:00:00"), QStringLiteral("i * 30"))));
    // Stock bookings over the year, spread over every drug, and many more of the first drug.
    const qint64 bookings = quick ? 20000 : 1000000, busy = quick ? 300 : 3000;
    BenchStore::overNumbers(c, bookings,
                            QStringLiteral("INSERT INTO StockBooking (BookTime, BillKind, FormNo, StockID, MediID, BatchNo, "
                                           "MinQuan) SELECT %1, 10, 'SF' || CAST(i AS VARCHAR(10)), '1', "
                                           "CAST(1000000 + i % %2 AS VARCHAR(10)), 'B0001', -10000 FROM N")
                                .arg(ReportBench::timeAfter(e, QStringLiteral("2025-01-01 00:00:00"),
                                               QStringLiteral("i * %1").arg(31536000 / bookings)))
                                .arg(drugs));
    BenchStore::overNumbers(c, busy,
                            QStringLiteral("INSERT INTO StockBooking (BookTime, BillKind, FormNo, StockID, MediID, BatchNo, "
                                           "MinQuan) SELECT %1, 2, 'JH' || CAST(i AS VARCHAR(10)), '1', '1000000', "
                                           "'B0001', 100000 FROM N")
                                .arg(ReportBench::timeAfter(e, QStringLiteral("2025-01-01 06:00:00"),
                                               QStringLiteral("i * %1").arg(31536000 / busy))));
    std::printf("one year of history: %lld sales, %lld more in March, %lld stock bookings, written in %.1f s\n", h.sales,
                extra, bookings + busy, double(gen.elapsed()) / 1000.0);
    std::fflush(stdout);
    ReportBench::signIn();
    Msg::Script script;
    bool ok = true;

    // 零售单报表 over March.
    FrmRptFormDetail list;
    list.resize(1024, 700);
    list.InitForm(1203, DocListServer::caption(1203), true, {});
    list.show();
    const QDateTime from(QDate(2025, 3, 1), QTime(0, 0, 1)), to(QDate(2025, 3, 31), QTime(23, 59, 59));
    list.dtpStart->setDateTime(from);
    list.dtpEnd->setDateTime(to);
    const qint64 monthSales =
        c.scalar(QStringLiteral("SELECT COUNT(*) FROM SaleForm WHERE SaleTime >= ? AND SaleTime < ?"), {from, to.addSecs(1)})
            .toLongLong();
    const std::vector<double> month = ReportBench::measure(runs, [&] {
        return list.RefreshData() && list.grdData->rows() == monthSales + 2;
    }, ok);

    // The list's statement alone, rows read as the window reads them.
    const std::vector<double> statement = ReportBench::measure(runs, [&] {
        return DocListServer::run(c, DocListServer::GetDocListSql(1203, from, to)).count() == monthSales;
    }, ok);

    // One drug's year in 库存药品明细报表.
    FrmRptFormDetail drugsList;
    drugsList.resize(1024, 700);
    drugsList.InitForm(1601, DocListServer::caption(1601), true, {});
    drugsList.show();
    drugsList.dtpStart->setDateTime(QDateTime(yearStart, QTime(0, 0, 1)));
    drugsList.dtpEnd->setDateTime(QDateTime(yearStart.addDays(364), QTime(23, 59, 59)));
    ok = drugsList.RefreshData() && ok;
    int row = -1;
    for (int r = 1; r < drugsList.grdData->rows() && row < 0; ++r)
        if (drugsList.grdData->textMatrix(r, 1) == QLatin1String("1000000"))
            row = r;
    const qint64 drugBookings =
        c.scalar(QStringLiteral("SELECT COUNT(*) FROM StockBooking WHERE MediID = '1000000' AND BookTime >= ? AND BookTime <= ?"),
                 {drugsList.dtpStart->dateTime(), drugsList.dtpEnd->dateTime()})
            .toLongLong();
    const std::vector<double> ledger = ReportBench::measure(runs, [&] {
        drugsList.ShowDetail(QStringLiteral("1000000"), row, QStringLiteral("MX"));
        return row > 0 && drugsList.grdDataDetail->rows() == drugBookings + 1;
    }, ok);
    if (!ok)
        std::fprintf(stderr, "list rows %d of %lld, ledger rows %d of %lld\n", list.grdData->rows() - 2, monthSales,
                     drugsList.grdDataDetail->rows() - 1, drugBookings);
    ok = ok && script.shown().isEmpty();

    const char *engine = ReportBench::engineName(c);
    std::printf("%s: the month's list statement alone, rows read: %.2f s\n", engine, Bench::percentile(statement, 99));
    const double m = Bench::percentile(month, 99), l = Bench::percentile(ledger, 99);
    std::printf("%s: 零售单报表 one month (%lld receipts) %.2f s (target < 2 s) %s; one drug's ledger over the year "
                "(%lld bookings) %.0f ms (target < 1 s) %s (99th percentile of %d runs)%s\n",
                engine, monthSales, m, m < 2.0 ? "ok" : "SLOW", drugBookings, l * 1000, l < 1.0 ? "ok" : "SLOW", runs,
                ok ? "" : "; ROWS WRONG");
    return ok ? 0 : 1;
}
