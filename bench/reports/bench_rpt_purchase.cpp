// The receipts summed by drug (进货报表(按药品汇总)) over one year of
// history in the benchmark store: 100,000 drugs and 2,000,000 receipt lines
// (the year's history and 95,000 more receipts of 20 lines; --quick: 2,000
// drugs and one bill in 50), on the engine under test (PostgreSQL when
// CORVALIS_TEST_PG is set), 99th percentile: the year queried through the
// kind's routine and shown in the summary window's grid with its total row
// (刷新); target under 2 s. Every row's quantity and amount are checked
// against the year's lines summed apart.
#include "../common/BenchSupport.h"
#include "ReportBench.h"
#include "BenchStore.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MessageService.h"
#include "MoneySql.h"
#include "TestSupport.h"
#include "frmReport.h"
#include "modReport.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QElapsedTimer>
#include <cstdio>
#include <functional>

namespace {
// More checked receipts of 20 lines over the year, beside the history's
// ("JP" numbers), each line another drug, rooms 1 to 5.
qint64 moreReceipts(Connection &c, const QDate &yearStart, qint64 bills)
{
    const qint64 drugs = c.scalar(QStringLiteral("SELECT COUNT(*) FROM MediInfo")).toLongLong();
    const QString day = yearStart.toString(QStringLiteral("yyyy-MM-dd"));
    const QString step = QString::number(365LL * 86400 / bills);
    const auto at = [&](const QString &bill) {
        const QString seconds = QStringLiteral("(%1) * %2").arg(bill, step);
        return ReportBench::timeAfter(c.engine(), day + QStringLiteral(" 00:00:00"), seconds);
    };
    const auto no = [](const QString &bill) {
        return QStringLiteral("'JP' || CAST((100000000 + %1) AS VARCHAR(12))").arg(bill);
    };
    const QString room = QStringLiteral("CAST((i / 20) % 5 + 1 AS VARCHAR(10))");
    Transaction t(c);
    BenchStore::overNumbers(c, bills,
                            QStringLiteral("INSERT INTO JHForm (JHFormNO, GHSID, StockID, JHMoney, UserID, CheckerID, "
                                           "CreateDate, CheckDate) SELECT %1, 'G0001', CAST(i % 5 + 1 AS VARCHAR(10)), "
                                           "0, '0001', '0001', %2, %2 FROM N")
                                .arg(no(QStringLiteral("i")), at(QStringLiteral("i"))));
    BenchStore::overNumbers(c, bills * 20,
                            QStringLiteral("INSERT INTO JHFormDetail (JHFormNo, MediID, BatchNo, UnitID, JHPrice, Quantity, "
                                           "BaseConvert, stockid, saleprice) SELECT %1, M.MediID, 'B0002', M.BaseUnitID, "
                                           "70000 + (i % 7) * 1250, 100000 + (i % 3) * 10000, 100000, %2, 100000 FROM N "
                                           "INNER JOIN MediInfo M ON M.MediID = CAST(1000000 + (CAST(i AS BIGINT) * 7919) "
                                           "% %3 AS VARCHAR(20))")
                                .arg(no(QStringLiteral("i / 20")), room, QString::number(drugs)));
    t.commit();
    // A year of receipts checked one by one leaves the month and year sums
    // vacuumed as it goes; written at once, each year's row of a drug was
    // rewritten for each of its lines.
    if (c.engine() == Engine::Postgres)
        c.execScript(QStringLiteral("VACUUM JHPeriodSum;\nANALYZE;"));
    return bills * 20;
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
    const qint64 lines = h.receiptLines + moreReceipts(c, yearStart, quick ? 1900 : 95000);
    std::printf("one year of history: %lld receipt lines, written in %.1f s\n", lines, double(gen.elapsed()) / 1000.0);
    std::fflush(stdout);
    ReportBench::signIn();
    gVersion.Edition = 2;
    Msg::Script script;

    // The drugs and units the year received, and its amount, as the kind must list them.
    const QVariantList year{QDateTime(yearStart, QTime(0, 0, 1)), QDateTime(yearStart.addDays(364), QTime(23, 59, 59))};
    const qint64 expected =
        c.scalar(QStringLiteral("SELECT COUNT(*) FROM (SELECT D.MediID, D.UnitID FROM JHFormDetail D INNER JOIN JHForm F "
                                "ON F.JHFormNO = D.JHFormNo WHERE F.CreateDate >= ? AND F.CreateDate <= ? "
                                "GROUP BY D.MediID, D.UnitID) S"),
                 year)
            .toLongLong();

    ReportBench::Window w;
    w.resize(1024, 700);
    w.show();
    w.InitForm(21, QStringLiteral("进货报表(按药品汇总)"), true, {});
    w.dtpStart->setDateTime(year.at(0).toDateTime());
    w.dtpEnd->setDateTime(year.at(1).toDateTime());
    QApplication::processEvents();
    bool ok = true;
    const std::vector<double> refresh = ReportBench::measure(runs, [&] {
        return w.QueryReport() && w.recordset().count() == expected && w.grdData->rows() == expected + 2;
    }, ok);

    // The procedure alone, rows read.
    RowSet read;
    const std::vector<double> procedure = ReportBench::measure(runs, [&] {
        modReport::Call call;
        call.mode = 2;
        call.kind = 21;
        call.start = year.at(0).toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        call.end = year.at(1).toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        const bool done = modReport::callRoutine(call) && call.rs.count() == expected;
        read = call.rs;
        return done;
    }, ok);
    // Every figure as the year's own lines give it (the kind reads the
    // month and year sums of the receipts).
    bool sameFigures = read.count() == expected;
    {
        const QString amount = MoneySql::lineAmount(QStringLiteral("D.JHPrice"), QStringLiteral("D.Quantity"));
        const RowSet byLines = c.query(
            QStringLiteral("SELECT D.MediID, COALESCE(U.UnitName, D.UnitID), CAST(SUM(D.Quantity) AS BIGINT), "
                           "CAST(SUM(%1) AS BIGINT) FROM JHFormDetail D INNER JOIN JHForm F ON F.JHFormNO = D.JHFormNo "
                           "LEFT JOIN MediUnit U ON U.UnitID = D.UnitID WHERE F.CreateDate >= ? AND F.CreateDate <= ? "
                           "AND F.CheckerID <> '' GROUP BY D.MediID, COALESCE(U.UnitName, D.UnitID)").arg(amount),
            year);
        QHash<QString, QPair<qint64, qint64>> wanted;
        for (int r = 0; r < byLines.count(); ++r)
            wanted.insert(byLines.value(r, 0).toString() + QLatin1Char('\t') + byLines.value(r, 1).toString(),
                          {byLines.value(r, 2).toLongLong(), byLines.value(r, 3).toLongLong()});
        sameFigures = sameFigures && wanted.size() == read.count();
        for (int r = 0; sameFigures && r < read.count(); ++r) {
            const auto it = wanted.constFind(read.text(r, QStringLiteral("药品编码")) + QLatin1Char('\t')
                                             + read.text(r, QStringLiteral("UnitName")));
            sameFigures = it != wanted.cend() && it->first == read.value(r, QStringLiteral("进货数量")).toLongLong()
                && it->second == read.value(r, QStringLiteral("小计金额")).toLongLong();
        }
    }
    ok = ok && sameFigures;

    // The grid's fill alone, and a sort of its rows by the amount (a double-click).
    double fillWhole = 0;
    const double fill = ReportBench::fillSeconds(w, read, runs, ok, &fillWhole);
    int amountCol = -1;
    for (int col = 1; col < w.grdData->cols(); ++col)
        if (w.grdData->textMatrix(0, col) == QStringLiteral("小计金额"))
            amountCol = col;
    w.grdData->setCol(amountCol);
    const std::vector<double> sort = ReportBench::measure(quick ? 3 : 5, [&] {
        w.grdData_DblClick();
        return amountCol > 0 && w.grdData->rows() == expected + 2;
    }, ok);
    ok = ok && script.shown().isEmpty();

    const char *engine = ReportBench::engineName(c);
    const double r = Bench::percentile(refresh, 99);
    std::printf("%s: each refresh:", engine);
    for (const double v : refresh)
        std::printf(" %.2f", v);
    std::printf(" s; the procedure alone, median %.2f s\n", Bench::percentile(procedure, 50));
    std::printf("%s: the kind's procedure alone, rows read: %.2f s; the grid's fill alone, to the drawn window %.3f s "
                "(target < 0.1 s), with the rows shown before freed %.3f s; a sort of its rows %.3f s\n",
                engine, Bench::percentile(procedure, 99), fill, fillWhole, Bench::percentile(sort, 99));
    std::printf("%s: 进货报表(按药品汇总) over the year (%lld receipt lines, %lld rows), query and grid %.2f s "
                "(target < 2 s) %s (99th percentile of %d runs; median %.2f s)%s\n",
                engine, lines, expected, r, r < 2.0 ? "ok" : "SLOW", runs, Bench::percentile(refresh, 50),
                !sameFigures ? "; FIGURES DIFFER FROM THE LINES" : ok ? "" : "; ROWS WRONG");
    return ok ? 0 : 1;
}
