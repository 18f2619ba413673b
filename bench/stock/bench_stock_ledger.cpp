// Cost of one ledger take of one line inside a transaction against the bare
// UPDATE that books the same take, on the engine under test (PostgreSQL when
// CORVALIS_TEST_PG is set). Each transaction is a durable commit (SQLite
// synchronous=FULL; PostgreSQL at its durable defaults, as scripts/bench.sh
// starts it). Target: the ledger at most 2x the bare UPDATE. The ledger takes
// for a bill, so each take also records its booking.
#include "../common/BenchDurable.h"
#include "../common/BenchSupport.h"
#include "BillKinds.h"
#include "StockLedger.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <algorithm>
#include <vector>
#include <cstdio>

namespace {
void seed(Connection &c, int rows)
{
    Transaction t(c);
    c.exec(QStringLiteral("INSERT INTO MediUnit (UnitID, UnitName) VALUES ('PI', '片'), ('BA', '板'), ('HE', '盒')"));
    c.exec(QStringLiteral("INSERT INTO UnitConvertForm (UnitConvertID, Name, HelpCode) VALUES ('P1', '盒x10板x12[片]', 'H10B12P')"));
    c.exec(QStringLiteral("INSERT INTO UnitConvertDetail (UnitConvertId, UnitID, Levels, Quantity, IsBase) VALUES "
                          "('P1', 'PI', 1, 10000, 1), ('P1', 'BA', 2, 120000, 0), ('P1', 'HE', 3, 100000, 0)"));
    std::vector<StockLine> lines;
    for (int i = 0; i < rows / 10; ++i) {
        const QString medi = QStringLiteral("M%1").arg(i, 6, 10, QLatin1Char('0'));
        c.exec(QStringLiteral("INSERT INTO MediInfo (MediID, MediName, UnitConvertID) VALUES (?, ?, 'P1')"),
               {medi, QStringLiteral("药品%1").arg(i)});
        for (int s = 0; s < 10; ++s)
            lines.push_back({QStringLiteral("%1").arg(s, 2, 10, QLatin1Char('0')), medi, QStringLiteral("B%1").arg(i),
                             QDate(2027, 1, 1), Money::fromInt(100000), QStringLiteral("HE"),
                             StockLedger::UnitLevel::Base});
    }
    StockLedger(c).bulkAdd(lines);
    t.commit();
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool quick = Bench::quick(argc, argv);
    // Every committed round waits for the disk: fewer of those.
    const int rounds = quick ? 2000 : 20000;
    const int commits = quick ? 300 : 3000;
    const int rows = quick ? 10000 : 100000;
    TestStore store;
    Connection &c = store.conn();
    seed(c, rows);
    const QString engine = Bench::makeDurable(c);

    const QString stock = QStringLiteral("03"), medi = QStringLiteral("M000042"), batch = QStringLiteral("B42");
    const StockLine line{stock, medi, batch, QDate(), Money::fromInt(1), QStringLiteral("PI"), StockLedger::UnitLevel::Base};
    // The statement a take needs at the least: the three quantities of one row.
    const QString bare = QStringLiteral("UPDATE Stock SET MinConvert = MinConvert - ?, BaseConvert = BaseConvert - ?, "
                                        "MaxConvert = MaxConvert - ? WHERE StockID = ? AND MediID = ? AND BatchNo = ?");
    const QVariantList bareArgs{qlonglong(10000), qlonglong(10000), qlonglong(83), stock, medi, batch};

    const QString billNo = QStringLiteral("LS20261213000001BNCH");
    StockLedger ledger(c);
    ledger.setBill(BillKinds::Loss, billNo);
    auto timeIt = [&](auto &&fn) { return Bench::nsPerCall(rounds, fn); };
    auto timeCommits = [&](auto &&fn) { return Bench::nsPerCall(commits, fn); };
    auto bareTx = [&] { Transaction t(c); c.exec(bare, bareArgs); t.commit(); };
    auto ledgerTx = [&] {
        Transaction t(c);
        if (!ledger.take(line).ok)
            qFatal("the benchmark row ran short");
        t.commit();
    };
    auto freshLedgerTx = [&] {
        Transaction t(c);
        StockLedger fresh(c);
        fresh.setBill(BillKinds::Loss, billNo);
        if (!fresh.take(line).ok)
            qFatal("the benchmark row ran short");
        t.commit();
    };
    auto inOne = [&](auto &&fn) {
        Transaction t(c);
        const double ns = timeIt(fn);
        t.commit();
        return ns;
    };

    // Warm every path. The committed kinds are taken one of each in turn, so
    // all meet the disk in the same mood (its flush time wanders widely), and
    // compared by their medians; the statements alone, best of three runs.
    timeCommits(bareTx);
    timeCommits(ledgerTx);
    std::vector<double> bareTimes, ledgerTimes, freshTimes;
    for (int i = 0; i < commits; ++i) {
        bareTimes.push_back(Bench::nsPerCall(1, bareTx));
        ledgerTimes.push_back(Bench::nsPerCall(1, ledgerTx));
        freshTimes.push_back(Bench::nsPerCall(1, freshLedgerTx));
    }
    const double txBare = Bench::percentile(bareTimes, 50), txLedger = Bench::percentile(ledgerTimes, 50),
                 txFresh = Bench::percentile(freshTimes, 50);
    double opBare = 1e18, opLedger = 1e18;
    for (int i = 0; i < 3; ++i) {
        opBare = std::min(opBare, inOne([&] { c.exec(bare, bareArgs); }));
        opLedger = std::min(opLedger, inOne([&] { ledger.take(line); }));
    }
    std::printf("engine: %s, %d stock rows\n", qPrintable(engine), rows);
    std::printf("bare UPDATE, durable commit (baseline, median): %.1f us\n", txBare / 1000);
    std::printf("ledger take, durable commit (median):            %.1f us\n", txLedger / 1000);
    std::printf("ratio: %.2f (target at most 2.00)\n", txLedger / txBare);
    std::printf("  with a new ledger each take (reads the packaging rule): %.1f us, ratio %.2f\n",
                txFresh / 1000, txFresh / txBare);
    std::printf("  statement alone inside one open transaction: bare %.1f us, ledger %.1f us, ratio %.2f\n",
                opBare / 1000, opLedger / 1000, opLedger / opBare);
    return 0;
}
