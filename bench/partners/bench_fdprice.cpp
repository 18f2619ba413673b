// Price rows of a new branch store: Hsp_UpdateFdPrice for one new store in a
// generated store of 100,000 drugs (--quick: 10,000), together with the
// store's row in one transaction, as the branch-store dialog saves it, on the
// engine under test (PostgreSQL when CORVALIS_TEST_PG is set). Target: under
// 5 s on each engine.
#include "../common/BenchSupport.h"
#include "BenchStore.h"
#include "DataEnv.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool quick = Bench::quick(argc, argv);
    const int drugs = quick ? 10000 : 100000;
    TestStore store;
    Connection &c = store.conn();
    QElapsedTimer gen;
    gen.start();
    const BenchStore::Sizes sizes = BenchStore::generate(c, drugs, quick ? 10000 : 100000);
    std::printf("store: %d drugs, %d price rows, generated in %.1f s\n", sizes.drugs, sizes.priceRows,
                double(gen.elapsed()) / 1000.0);

    const int existing = c.scalar(QStringLiteral("SELECT COUNT(*) FROM MediPriceByFd")).toInt();
    QElapsedTimer t;
    t.start();
    {
        Transaction tx(c);
        DataEnv::instance().execute(QStringLiteral("UpatePayMode"),
                                    {QStringLiteral("0099"), QStringLiteral("基准分店"), QString(), QString(),
                                     QStringLiteral("."), QString(), QStringLiteral("0"), 0, 1, QStringLiteral("0001"),
                                     QStringLiteral("bench"), QVariant(), QStringLiteral("5432"), QStringLiteral("sa"), 30});
        DataEnv::instance().execute(QStringLiteral("UpdateFdPrice"), {QStringLiteral("0099")});
        tx.commit();
    }
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    const int added = c.scalar(QStringLiteral("SELECT COUNT(*) FROM MediPriceByFd")).toInt() - existing;
    const char *engine = c.engine() == Engine::Postgres ? "PostgreSQL" : "SQLite";
    std::printf("%s: new store's prices, %d rows: %.2f s (target < 5 s) %s\n", engine, added, seconds,
                seconds < 5.0 ? "ok" : "SLOW");
    return added == sizes.priceRows ? 0 : 1;
}
