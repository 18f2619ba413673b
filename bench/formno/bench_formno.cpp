// Bill numbers: how many committed numbers one counter draws per second, and
// that four counters drawing at once on their own connections never get the
// same number; then the time to fill a list grid from 10,000 rows.
// The engine is the one of the tests: PostgreSQL when CORVALIS_TEST_PG is set.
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
#include <cstdio>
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
    const int sequential = quick ? 1000 : 10000;
    const int perThread = quick ? 250 : 2500;

    TestStore store;
    Connection &c = store.conn();
    gShopId = QStringLiteral("1000");
    const bool pg = testingPostgres();
    std::printf("engine: %s%s\n", pg ? "PostgreSQL" : "SQLite",
                pg ? "" : qPrintable(QStringLiteral(" (journal %1)").arg(c.scalar(QStringLiteral("PRAGMA journal_mode")).toString())));
    int failures = 0;

    // One counter: each number is its own committed transaction.
    GetNextFormNo(10);
    QElapsedTimer t;
    t.start();
    QSet<QString> seen;
    for (int i = 0; i < sequential; ++i) {
        const QString no = GetNextFormNo(10);
        if (no.isEmpty() || seen.contains(no)) {
            std::printf("FAILED: empty or repeated number %s\n", qPrintable(no));
            return 1;
        }
        seen.insert(no);
    }
    const double seqRate = sequential / (t.nsecsElapsed() / 1e9);
    std::printf("GetNextFormNo, one connection: %.0f numbers/s over %d (target at least 2000)\n", seqRate, sequential);
    if (!pg && seqRate < 2000)
        ++failures;
    if (!pg) {
        // For comparison: every commit also flushed to the disk (the engine runs
        // with synchronous=NORMAL, durable across a crash of the program).
        c.query(QStringLiteral("PRAGMA synchronous=FULL"));
        const double ns = Bench::nsPerCall(sequential / 4, [] { GetNextFormNo(10); });
        std::printf("  (with synchronous=FULL: %.0f numbers/s, for comparison)\n", 1e9 / ns);
        c.query(QStringLiteral("PRAGMA synchronous=NORMAL"));
    }

    // Four counters at once, each on its own connection.
    std::vector<std::unique_ptr<BillNoDrawer>> drawers;
    for (int i = 0; i < 4; ++i)
        drawers.push_back(std::make_unique<BillNoDrawer>(store.db.values(), QStringLiteral("BS"), i, perThread));
    t.restart();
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
