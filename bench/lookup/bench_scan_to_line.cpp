// Scan-to-line at the counter: a typed drug code, in-store code or barcode
// goes through SearchMedi (retail stock rooms, "allstockid"), the picker
// takes its first row without being shown, and the chosen drug fills a bill
// line of a grid. Measured per lookup in a generated store of 100,000 drugs
// and 1,000,000 stock rows (--quick: 20,000 and 200,000) on the engine under
// test (SQLite file database in WAL mode; PostgreSQL when CORVALIS_TEST_PG
// is set). Prints p50 and p99; in full mode exits with 1 when p99 reaches
// 30 ms.
//
// Three-letter help-code prefixes (about 2,500 candidate rows in the full
// store) are timed to the picker's first screen (the grid filled, before the
// pick) and to the filled line. A few of them are then scrolled to the end to
// check that every candidate is reachable and the stock adds up to the
// unpaged search's.
#include "../common/BenchSupport.h"
#include "BenchStore.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MediLookup.h"
#include "Money.h"
#include "TestSupport.h"
#include "frmSelHelpWord.h"

#include "Procedures.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
const char *const kHeaders[] = {"", "药品编码", "药品名称", "规格", "单位", "生产厂商", "批号", "货位", "零售价"};
constexpr int kCols = static_cast<int>(std::size(kHeaders));

// Writes the chosen drug into the line as a sale window does.
void fillLine(FlexGrid &grid, int row, const RowSet &rs, const frmSelHelpWord &picker)
{
    grid.setTextMatrix(row, 1, rs.text(0, QStringLiteral("MediID")));
    grid.setTextMatrix(row, 2, rs.text(0, QStringLiteral("MediName")));
    grid.setTextMatrix(row, 3, rs.text(0, QStringLiteral("Spec")));
    grid.setTextMatrix(row, 4, rs.text(0, QStringLiteral("Unit")));
    grid.setTextMatrix(row, 5, rs.text(0, QStringLiteral("Factory")));
    grid.setTextMatrix(row, 6, picker.BatchNo);
    grid.setTextMatrix(row, 7, picker.StockId);
    grid.setTextMatrix(row, 8, Money::fromStored(rs.value(0, QStringLiteral("SalePrice"))).toString(2));
}
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool quick = Bench::quick(argc, argv);
    const int drugs = quick ? 20000 : 100000;
    const int stockRows = quick ? 200000 : 1000000;
    const int lookups = quick ? 300 : 2000;

    TestStore store;
    Connection &c = store.conn();
    QElapsedTimer gen;
    gen.start();
    const BenchStore::Sizes sizes = BenchStore::generate(c, drugs, stockRows);
    const double genSeconds = double(gen.elapsed()) / 1000.0;
    gShopId = QStringLiteral("1000");

    // The picker accepts its first row the moment it is filled; the time to
    // that moment is the first screen.
    QElapsedTimer scanClock;
    double firstScreenMs = 0;
    frmSelHelpWord::onShown = [&](frmSelHelpWord &p) {
        firstScreenMs = double(scanClock.nsecsElapsed()) / 1e6;
        p.Hflx->setRow(1);
        p.cmdOK_Click();
    };

    FlexGrid grid;
    grid.setCols(kCols);
    for (int k = 0; k < kCols; ++k)
        grid.setTextMatrix(0, k, QString::fromUtf8(kHeaders[k]));
    grid.setRows(2);

    // Codes of drugs spread over the store: drug codes, in-store codes and
    // barcodes in turn, the same for every run; and help-code prefixes of
    // three letters, which the counter types as often.
    QRandomGenerator rand(8);
    std::vector<QString> typed;
    std::vector<QString> prefixes;
    for (int i = 0; i < lookups + 100; ++i) {
        const BenchStore::Codes k = BenchStore::codesOf(static_cast<int>(rand.bounded(drugs)));
        typed.push_back(i % 3 == 0 ? k.mediId : i % 3 == 1 ? k.helpWord2 : k.helpWord3);
        prefixes.push_back(k.helpWord1.left(3).toLower());
    }

    int failed = 0;
    auto scan = [&](const QString &code) {
        QString text = code;
        RowSet rs;
        if (!SearchMedi(text, rs, QStringLiteral("allstockid"), 0) || rs.isEmpty()) {
            ++failed;
            return;
        }
        fillLine(grid, 1, rs, frmSelHelpWord::instance());
    };
    // Times `count` scans after 100 unmeasured ones that warm the statements
    // and the cache; `screens` gets the times to the first screen.
    auto measure = [&](const std::vector<QString> &texts, int count, std::vector<double> *screens = nullptr) {
        for (int i = 0; i < 100; ++i) {
            scanClock.start();
            scan(texts[static_cast<size_t>(lookups + i)]);
        }
        failed = 0;
        std::vector<double> ms;
        ms.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            scanClock.start();
            scan(texts[static_cast<size_t>(i)]);
            ms.push_back(double(scanClock.nsecsElapsed()) / 1e6);
            if (screens)
                screens->push_back(firstScreenMs);
        }
        return ms;
    };

    const int helpLookups = std::min(lookups, 200);
    std::vector<double> screens;
    const std::vector<double> help = measure(prefixes, helpLookups, &screens);
    const int helpFailed = failed;

    // Every candidate reachable by scrolling, with the stock of the unpaged search.
    int pagingFaults = 0;
    int candidatesSeen = 0;
    frmSelHelpWord::onShown = [&](frmSelHelpWord &p) {
        while (p.canFetchMore())
            p.fetchMore();
        candidatesSeen = p.Hflx->rows() - 1;
        Money shown;
        for (int r = 1; r < p.Hflx->rows(); ++r)
            shown += Money::parse(p.Hflx->textMatrix(r, 9)).value_or(Money());
        const RowSet all = Procedures::call(c, QStringLiteral("sp_SaleSelMediInfoBySale"),
                                            QVariantList{p.txtHelpWord->text(), 1, QStringLiteral("allstockid")})
                               .rows;
        Money stored;
        for (int r = 0; r < all.count(); ++r)
            stored += Money::fromStored(all.value(r, QStringLiteral("Quantity")));
        if (all.count() != candidatesSeen || stored != shown)
            ++pagingFaults;
        p.cmdCancel_Click();
    };
    for (int i = 0; i < 5; ++i) {
        QString text = prefixes[static_cast<size_t>(i)];
        RowSet rs;
        SearchMedi(text, rs, QStringLiteral("allstockid"), 0);
    }
    frmSelHelpWord::onShown = [&](frmSelHelpWord &p) {
        firstScreenMs = double(scanClock.nsecsElapsed()) / 1e6;
        p.Hflx->setRow(1);
        p.cmdOK_Click();
    };
    const std::vector<double> ms = measure(typed, lookups);
    const double p50 = Bench::percentile(ms, 50);
    const double p99 = Bench::percentile(ms, 99);

    std::printf("engine: %s\n", testingPostgres() ? "PostgreSQL" : "SQLite (file, WAL)");
    std::printf("store: %d drugs, %d stock rows (generated in %.1f s)\n", sizes.drugs, sizes.stockRows, genSeconds);
    std::printf("scan-to-line over %d lookups (drug codes, in-store codes, barcodes): p50 %.2f ms, p99 %.2f ms, "
                "max %.2f ms, %d without a line\n",
                lookups, p50, p99, *std::max_element(ms.begin(), ms.end()), failed);
    const double screenP99 = Bench::percentile(screens, 99);
    std::printf("help-code prefix of 3 letters to the picker's first screen over %d lookups: p50 %.2f ms, "
                "p99 %.2f ms (%d rows a page)\n",
                helpLookups, Bench::percentile(screens, 50), screenP99, frmSelHelpWord::PageRows);
    std::printf("help-code prefix of 3 letters to line over %d lookups: p50 %.2f ms, p99 %.2f ms, %d without a line\n",
                helpLookups, Bench::percentile(help, 50), Bench::percentile(help, 99), helpFailed);
    std::printf("scrolled to the end: 5 prefixes, last one %d candidates, %d with rows or stock missing\n",
                candidatesSeen, pagingFaults);
    if (failed > 0) {
        std::printf("FAILED: some codes found no drug\n");
        return 1;
    }
    if (pagingFaults > 0) {
        std::printf("FAILED: candidates not reachable by scrolling\n");
        return 1;
    }
    if (!quick) {
        std::printf("target p99 under 30 ms: %s\n", p99 < 30.0 ? "met" : "NOT MET");
        std::printf("target first screen p99 under 30 ms: %s\n", screenP99 < 30.0 ? "met" : "NOT MET");
        if (p99 >= 30.0 || screenP99 >= 30.0)
            return 1;
    }
    return 0;
}
