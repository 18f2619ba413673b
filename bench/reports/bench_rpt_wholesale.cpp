// The wholesale sales by drug (kind 551) over one year of the benchmark
// store (100,000 drugs; 500,000 checked wholesale lines and 4,000 return
// lines a year; --quick: 2,000 drugs and one bill in 50), on the engine under
// test (PostgreSQL when CORVALIS_TEST_PG is set), 99th percentile: the year
// queried through the sales routine, rows read; target under 2 s. The same
// with the rows shown in the report window's grid is printed beside it.
#include "../common/BenchSupport.h"
#include "ReportBench.h"
#include "BenchStore.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MessageService.h"
#include "StockLedger.h"
#include "TestSupport.h"
#include "frmReport.h"
#include "modReport.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QElapsedTimer>
#include <cstdio>
#include <functional>

namespace {
struct Wholesale {
    qint64 lines = 0;
    qint64 returnLines = 0;
};

// The history's wholesale bills checked, and a year's wholesale business
// brought to 500,000 lines (÷ divisor): 40,000 more checked bills of 10 lines
// to 20 clients, every other one on account, and 2,000 checked returns of 2
// lines. Deterministic, set-based over a run of numbers.
Wholesale addWholesaleYear(Connection &c, const QDate &yearStart, int divisor, qint64 historyLines)
{
    const Engine e = c.engine();
    const qint64 drugs = c.scalar(QStringLiteral("SELECT COUNT(*) FROM MediInfo")).toLongLong();
    const qint64 bills = std::max<qint64>(1, 40000 / divisor), returns = std::max<qint64>(1, 2000 / divisor);
    constexpr qint64 YearSeconds = 365LL * 86400;
    const QString midnight = yearStart.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
    Transaction t(c);
    for (int k = 1; k <= 20; ++k)
        c.exec(QStringLiteral("INSERT INTO Client (ClientID, ClientName, LocalInfo) VALUES (?, ?, ?)"),
               {QStringLiteral("C%1").arg(k, 4, 10, QLatin1Char('0')), QStringLiteral("批发客户%1").arg(k),
                k % 2 ? QStringLiteral("华东") : QStringLiteral("华南")});
    c.exec(QStringLiteral("UPDATE BSForm SET CheckerID = '0001', salerid = '0001' WHERE CheckerID = ''"));
    const QString drug = QStringLiteral("CAST(1000000 + (CAST(i AS BIGINT) * 7919) % %1 AS VARCHAR(20))").arg(drugs);
    const QString at = ReportBench::timeAfter(
        e, midnight, QStringLiteral("(%1) * %2").arg(QStringLiteral("i"), QString::number(YearSeconds / bills)));
    BenchStore::overNumbers(
        c, bills,
        QStringLiteral("INSERT INTO BSForm (BSFormNO, ClientID, StockID, SaleMoney, UserID, salerid, jkfs, CreateDate, "
                       "CheckerID, CheckDate) SELECT 'BW' || CAST(100000000 + i AS VARCHAR(12)), "
                       "'C' || SUBSTR(CAST(10001 + i % 20 AS VARCHAR(10)), 2, 4), '', 850000, '0001', '0001', i % 2, "
                       "%1, '0001', %1 FROM N")
            .arg(at));
    BenchStore::overNumbers(
        c, bills * 10,
        QStringLiteral("INSERT INTO BSFormDetail (BSFormNO, MediID, BatchNo, UnitID, BatchPrice, Quantity, Amount, "
                       "MinConvert, BaseConvert, stockid, UserID) SELECT 'BW' || CAST(100000000 + i / 10 AS VARCHAR(12)), "
                       "M.MediID, 'B0001', M.BaseUnitID, 85000, 10000, 85000, 10000, 10000, CAST(i % 5 + 1 AS VARCHAR(10)), "
                       "'0001' "
                       "FROM N INNER JOIN MediInfo M ON M.MediID = %1")
            .arg(drug));
    const QString returnAt = ReportBench::timeAfter(e, midnight, QStringLiteral("i * %1 + 3600").arg(YearSeconds / returns));
    BenchStore::overNumbers(
        c, returns,
        QStringLiteral("INSERT INTO BTForm (BTFormNO, ClientID, StockID, BSFormNO, THMoney, UserID, salerthid, CreateDate, "
                       "CheckerID, CheckDate) SELECT 'BR' || CAST(100000000 + i AS VARCHAR(12)), 'C0001', '', "
                       "'BW' || CAST(100000000 + i AS VARCHAR(12)), 170000, '0001', '0001', %1, '0001', %1 FROM N")
            .arg(returnAt));
    BenchStore::overNumbers(
        c, returns * 2,
        QStringLiteral("INSERT INTO BTFormDetail (BTFormNO, BSDetailID, MediID, BatchNo, UnitID, BSPrice, BSQuan, THPrice, "
                       "THQuantity, THMoney, MinConvert, BaseConvert, thstockid, UserID) SELECT "
                       "'BR' || CAST(100000000 + i / 2 AS VARCHAR(12)), i, M.MediID, 'B0001', M.BaseUnitID, 85000, 10000, "
                       "85000, 10000, 85000, 10000, 10000, '1', '0001' FROM N INNER JOIN MediInfo M ON M.MediID = %1")
            .arg(drug));
    // Every line is one base unit; the report sums smallest units, so they
    // hold the drug's smallest units per base unit as the bills' saves keep them.
    const RowSet rules = c.query(QStringLiteral("SELECT UnitConvertID, MIN(MediID) FROM MediInfo GROUP BY UnitConvertID"));
    StockLedger ledger(c);
    for (int r = 0; r < rules.count(); ++r) {
        const QVariant perBase = ledger.rule(rules.value(r, 1).toString()).minPerBase().toStored();
        for (const char *table : {"BSFormDetail", "BTFormDetail"})
            c.exec(QStringLiteral("UPDATE %1 SET MinConvert = ? WHERE MediID IN (SELECT MediID FROM MediInfo WHERE UnitConvertID = ?)")
                       .arg(QString::fromLatin1(table)),
                   {perBase, rules.value(r, 0)});
    }
    t.commit();
    // The lines' index as a store that wrote them once holds it, not as
    // scattered by the update above.
    if (e == Engine::Postgres)
        c.execScript(QStringLiteral("VACUUM BSFormDetail;\nVACUUM BTFormDetail;\nANALYZE;"));
    else
        c.execScript(QStringLiteral("REINDEX IX_BSFormDetail_RptMin;"));
    return {historyLines + bills * 10, returns * 2};
}
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(ReportBench::quietHandler);
    QApplication app(argc, argv);
    const bool quick = Bench::quick(argc, argv);
    const int runs = quick ? 5 : 20;
    const int divisor = quick ? 50 : 1;
    TestStore store;
    Connection &c = store.conn();
    const QDate yearStart(2025, 1, 1);
    QElapsedTimer gen;
    gen.start();
    BenchStore::generate(c, quick ? 2000 : 100000, 0);
    const BenchStore::History h = BenchStore::generateHistory(c, yearStart, divisor);
    const Wholesale w = addWholesaleYear(c, yearStart, divisor, h.wholesaleLines);
    std::printf("one year of history: %lld sale lines, %lld wholesale lines, %lld wholesale return lines, written in %.1f s\n",
                h.saleLines, w.lines, w.returnLines, double(gen.elapsed()) / 1000.0);
    std::fflush(stdout);
    ReportBench::signIn();
    gVersion.Edition = 2;
    Msg::Script script;
    bool ok = true;

    const QString start = QStringLiteral("2025-01-01 00:00:00"), end = QStringLiteral("2025-12-31 23:59:59");
    const Money lines = Money::fromInt(w.lines), returned = Money::fromInt(w.returnLines);
    qint64 rows = 0;
    RowSet read;
    const std::vector<double> routine = ReportBench::measure(runs, [&] {
        QStringList merge;
        QString caption, s = start, e = end;
        bool byDate = true;
        RowSet rs;
        if (!GetReportInfoXS(2, 551, merge, caption, byDate, rs, s, e, false, QString()))
            return false;
        rows = rs.count();
        read = rs;
        Money sold, back;
        for (int r = 0; r < rs.count(); ++r) {
            sold += Money::fromStored(rs.value(r, QStringLiteral("批发数量")));
            back += Money::fromStored(rs.value(r, QStringLiteral("批发退货数量")));
        }
        return sold == lines && back == returned;
    }, ok);

    // The same year in the report window: query, grid and merged columns.
    modReport::registerWindows();
    ReportBench::Window window;
    window.resize(1024, 700);
    window.show();
    window.InitForm(551, QStringLiteral("批发销售报表(按药品汇总)"), true, ReportKinds::catalogued(551)->merge);
    window.dtpStart->setDateTime(QDateTime(QDate(2025, 1, 1), QTime(0, 0, 0)));
    window.dtpEnd->setDateTime(QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59)));
    const std::vector<double> shown = ReportBench::measure(quick ? 2 : 3, [&] {
        return window.QueryReport() && window.grdData->rows() == rows + 2;
    }, ok);
    // The grid's fill alone.
    const double fill = ReportBench::fillSeconds(window, read, runs, ok);
    ok = ok && script.shown().isEmpty();

    const char *engine = ReportBench::engineName(c);
    const double q = Bench::percentile(routine, 99);
    std::printf("%s: 批发销售报表(按药品汇总) over the year (%lld wholesale lines, %lld drugs), routine and rows %.2f s "
                "(target < 2 s) %s, median %.2f s; the grid's fill alone %.3f s; in the window with its grid %.2f s "
                "(99th percentile of %d runs)%s\n",
                engine, w.lines, rows, q, q < 2.0 ? "ok" : "SLOW", Bench::percentile(routine, 50), fill,
                Bench::percentile(shown, 99), runs, ok ? "" : "; ROWS WRONG");
    return ok ? 0 : 1;
}
