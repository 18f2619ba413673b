// Lookup of one drug by drug code, help-code prefix, in-store code or barcode
// in a generated store (100,000 drugs and 1,000,000 stock rows; --quick:
// 10,000 and 100,000), on the engine under test. Prints the median and the
// 95th percentile of single lookups; the target is a median under 1 ms on
// SQLite.
#include "../common/BenchSupport.h"
#include "BenchStore.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {
// The candidate row the picker shows: the drug with its default unit's price.
const char *const Select =
    "SELECT M.MediID, M.MediName, M.Spec, M.HelpWord1, M.HelpWord2, M.HelpWord3, M.DefaultUnit, P.SalePrice "
    "FROM MediInfo M LEFT JOIN MediPriceInfo P ON P.MediID = M.MediID AND P.UnitID = M.DefaultUnit ";

// The smallest text above every text that begins with `prefix` (help codes
// are upper-case ASCII letters and digits).
QString prefixEnd(const QString &prefix)
{
    QString end = prefix;
    end[end.size() - 1] = QChar(end.at(end.size() - 1).unicode() + 1);
    return end;
}

struct Figures { double median; double p95; int rows; };

Figures measure(int rounds, const std::function<int(int)> &lookup)
{
    std::vector<double> us;
    us.reserve(static_cast<size_t>(rounds));
    int rows = 0;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        rows += lookup(i);
        us.push_back(double(t.nsecsElapsed()) / 1000.0);
    }
    return {Bench::percentile(us, 50), Bench::percentile(us, 95), rows};
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool quick = Bench::quick(argc, argv);
    const int drugs = quick ? 10000 : 100000;
    const int stockRows = quick ? 100000 : 1000000;
    const int rounds = quick ? 500 : 3000;
    TestStore store;
    Connection &c = store.conn();

    QElapsedTimer gen;
    gen.start();
    const BenchStore::Sizes sizes = BenchStore::generate(c, drugs, stockRows);
    const double genSeconds = double(gen.elapsed()) / 1000.0;

    // Keys of drugs spread over the whole store, the same for every run.
    QRandomGenerator rand(6);
    std::vector<BenchStore::Codes> keys;
    for (int i = 0; i < rounds; ++i)
        keys.push_back(BenchStore::codesOf(static_cast<int>(rand.bounded(drugs))));

    const QString byCode = QString::fromUtf8(Select) + QStringLiteral("WHERE M.MediID = ?");
    const QString byInStore = QString::fromUtf8(Select) + QStringLiteral("WHERE M.HelpWord2 = ?");
    const QString byBarcode = QString::fromUtf8(Select) + QStringLiteral("WHERE M.HelpWord3 = ?");
    // A range on the index finds the prefix on both engines; the picker shows
    // the first page of candidates.
    const QString byHelp = QString::fromUtf8(Select)
                           + QStringLiteral("WHERE M.HelpWord1 >= ? AND M.HelpWord1 < ? ORDER BY M.HelpWord1, M.MediID LIMIT 50");

    auto one = [&](const QString &sql, const QVariantList &args) { return c.query(sql, args).count(); };
    // Warm the statements and the cache once.
    for (int i = 0; i < std::min(rounds, 200); ++i) {
        one(byCode, {keys[i].mediId});
        one(byBarcode, {keys[i].helpWord3});
    }
    const Figures code = measure(rounds, [&](int i) { return one(byCode, {keys[i].mediId}); });
    const Figures inStore = measure(rounds, [&](int i) { return one(byInStore, {keys[i].helpWord2}); });
    const Figures barcode = measure(rounds, [&](int i) { return one(byBarcode, {keys[i].helpWord3}); });
    const Figures help = measure(rounds, [&](int i) {
        const QString prefix = keys[i].helpWord1.left(std::max<qsizetype>(2, keys[i].helpWord1.size() - 1));
        return one(byHelp, {prefix, prefixEnd(prefix)});
    });

    std::printf("engine: %s\n", testingPostgres() ? "PostgreSQL" : "SQLite");
    std::printf("store: %d drugs, %d price rows, %d stock rows (generated in %.1f s)\n", sizes.drugs,
                sizes.priceRows, sizes.stockRows, genSeconds);
    auto line = [&](const char *what, const Figures &f) {
        std::printf("lookup by %-16s median %7.1f us, p95 %7.1f us, %.1f rows/lookup\n", what, f.median, f.p95,
                    double(f.rows) / rounds);
    };
    line("drug code:", code);
    line("help-code prefix:", help);
    line("in-store code:", inStore);
    line("barcode:", barcode);
    const double worst = std::max({code.median, help.median, inStore.median, barcode.median});
    std::printf("slowest median: %.3f ms (target under 1 ms on SQLite)%s\n", worst / 1000.0,
                testingPostgres() ? "" : (worst < 1000.0 ? " - met" : " - NOT MET"));
    return 0;
}
