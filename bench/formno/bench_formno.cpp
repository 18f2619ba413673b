// Bill numbers: how many committed numbers one counter draws per second, and
// that four counters drawing at once on their own connections never get the
// same number; then the time to fill a list grid from 10,000 rows.
// The engine is the one of the tests: PostgreSQL when CORVALIS_TEST_PG is set.
// Commits are durable (SQLite synchronous=FULL; PostgreSQL as configured, which
// scripts/bench.sh keeps at its durable defaults), and the figure is set against
// a bare durable commit.
#include "../common/BenchDurable.h"
#include "../common/BenchSupport.h"
#include "DbError.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "Procedures.h"
#include "TestSupport.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QSet>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {
RowSet sampleRows(int n)
{
    QStringList cols{QStringLiteral("单据号"), QStringLiteral("药品编码"), QStringLiteral("药品名称"), QStringLiteral("规格"),
                     QStringLiteral("数量"), QStringLiteral("零售价"), QStringLiteral("销售金额"), QStringLiteral("CostPrice"),
                     QStringLiteral("日期"), QStringLiteral("unitname")};
    QVector<QVector<QVariant>> rows;
    rows.reserve(n);
    const QDate day(2024, 5, 1);
    for (int i = 0; i < n; ++i) {
        const double price = 1.5 + (i % 97) * 0.37;
        const int qty = 1 + i % 9;
        rows.push_back({QStringLiteral("SF20240501%1").arg(i, 6, 10, QLatin1Char('0')) + QStringLiteral("1000"),
                        QStringLiteral("%1").arg(100000 + i), QStringLiteral("阿莫西林胶囊%1").arg(i % 50),
                        QStringLiteral("0.25g*24粒"), qty, price, price * qty, price * 0.8,
                        QDateTime(day.addDays(i % 30), QTime(0, 0)), QStringLiteral("盒")});
    }
    return RowSet(cols, std::move(rows));
}
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool quick = Bench::quick(argc, argv);
    const int sequential = quick ? 500 : 5000;
    const int perThread = quick ? 250 : 2500;

    TestStore store;
    Connection &c = store.conn();
    gShopId = QStringLiteral("1000");
    std::printf("engine: %s\n", qPrintable(Bench::makeDurable(c)));
    int failures = 0;

    // One counter: each number is its own committed transaction, against the
    // bare durable commit of the one counter row it writes.
    GetNextFormNo(10);
    QSet<QString> seen;
    auto draw = [&] {
        const QString no = GetNextFormNo(10);
        if (no.isEmpty() || seen.contains(no)) {
            std::printf("FAILED: empty or repeated number %s\n", qPrintable(no));
            std::exit(1);
        }
        seen.insert(no);
    };
    c.exec(QStringLiteral("INSERT INTO FormNoBase (FormType, FormNo) VALUES ('BENCH', '0')"));
    qlonglong bareNo = 0;
    auto bareCommit = [&] {
        Transaction tx(c);
        c.exec(QStringLiteral("UPDATE FormNoBase SET FormNo = ? WHERE FormType = 'BENCH'"), {QString::number(++bareNo)});
        tx.commit();
    };
    // One of each in turn, so both sides meet the disk in the same mood (its
    // flush time wanders widely); the medians are compared.
    std::vector<double> drawTimes, bareTimes;
    for (int i = 0; i < sequential; ++i) {
        drawTimes.push_back(Bench::nsPerCall(1, draw));
        bareTimes.push_back(Bench::nsPerCall(1, bareCommit));
    }
    const double drawNs = Bench::percentile(drawTimes, 50), bareNs = Bench::percentile(bareTimes, 50);
    const double ratio = drawNs / bareNs;
    std::printf("GetNextFormNo, one connection: %.0f numbers/s; bare durable commit: %.0f/s (medians); "
                "ratio %.2f (target at most 2.00)\n", 1e9 / drawNs, 1e9 / bareNs, ratio);
    // Both sides wait for the disk, whose flush time wanders; the small
    // quick-mode loads only show that the benchmark runs.
    if (!quick && ratio > 2.0)
        ++failures;

    QElapsedTimer t;
    // Four counters at once, each on its own connection.
    std::vector<std::unique_ptr<BillNoDrawer>> drawers;
    for (int i = 0; i < 4; ++i)
        drawers.push_back(std::make_unique<BillNoDrawer>(store.db.values(), QStringLiteral("BS"), i, perThread));
    t.start();
    for (auto &d : drawers)
        d->start();
    QSet<QString> all;
    int drawn = 0;
    for (auto &d : drawers) {
        d->wait();
        if (!d->error.isEmpty()) {
            std::printf("FAILED: drawer error: %s\n", qPrintable(d->error));
            ++failures;
        }
        drawn += static_cast<int>(d->numbers.size());
        for (const QString &n : d->numbers)
            all.insert(n);
    }
    const double parRate = drawn / (t.nsecsElapsed() / 1e9);
    std::printf("hsp_GetNextNo, 4 connections: %.0f numbers/s, %d drawn, %d duplicates\n", parRate, drawn,
                drawn - static_cast<int>(all.size()));
    if (drawn != 4 * perThread || all.size() != drawn)
        ++failures;

    // Filling a list grid: best of five.
    const RowSet rs = sampleRows(10000);
    FlexGrid grid;
    grid.resize(1000, 600);
    grid.show();
    const double best = Bench::bestOf(5, [&] {
        return Bench::nsPerCall(1, [&] {
            FillGridByRs(&grid, rs);
            QApplication::processEvents();
        }) / 1e6;
    });
    std::printf("FillGridByRs, 10000 rows x %d fields: %.1f ms (target under 100 ms); totals row: %s\n",
                static_cast<int>(rs.columns().size()), best, qPrintable(grid.textMatrix(grid.rows() - 1, 7)));
    if (best >= 100)
        ++failures;
    std::printf("%s\n", failures == 0 ? "all targets met" : "TARGETS MISSED");
    return failures == 0 ? 0 : 1;
}
