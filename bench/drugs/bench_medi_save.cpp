// The drug editor's checks and save of one new drug with a 3-level packaging
// rule at a head office with 50 branch stores: 1 MediInfo, 3 MediPriceInfo
// and 150 MediPriceByFd rows per save, in a generated store of 100,000 drugs
// (--quick: 10,000), on the engine under test (PostgreSQL when
// CORVALIS_TEST_PG is set), each save a durable commit. Prints the median
// and the 99th percentile; the target is a 99th percentile under 50 ms.
#include "../common/BenchDurable.h"
#include "../common/BenchSupport.h"
#include "BenchStore.h"
#include "DrugsWindows.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MessageService.h"
#include "Money.h"
#include "TestSupport.h"
#include "WindowRegistry.h"
#include "frmMedi.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <cstdio>
#include <vector>

namespace {
// Index of the first item whose text starts with prefix, or -1 when there is none, which
// setCurrentIndex takes as no selection. A short prefix such as 01 also matches longer codes, so
// the order of the items decides.
int indexOf(QComboBox *c, const QString &prefix)
{
    for (int i = 0; i < c->count(); ++i)
        if (c->itemText(i).startsWith(prefix))
            return i;
    return -1;
}
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool quick = Bench::quick(argc, argv);
    const int drugs = quick ? 10000 : 100000;
    const int rounds = quick ? 50 : 500;
    TestStore store;
    Connection &c = store.conn();
    BenchStore::generate(c, drugs, 0);
    {
        // Replaces the stores with exactly one head office and branches 0001 to 0050; the row
        // check at the end of main counts on these 50.
        Transaction t(c);
        c.exec(QStringLiteral("DELETE FROM FdInfo"));
        c.exec(QStringLiteral("INSERT INTO FdInfo (FdID, FdName, FdType) VALUES ('1000', ?, 1)"), {QStringLiteral("总店")});
        for (int i = 1; i <= 50; ++i)
            c.exec(QStringLiteral("INSERT INTO FdInfo (FdID, FdName, FdType) VALUES (?, ?, 0)"),
                   {QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("分店%1").arg(i)});
        c.exec(QStringLiteral("INSERT INTO UnitConvertForm (UnitConvertID, Name, HelpCode) VALUES ('BM3', ?, 'h5b10p')"),
               {QStringLiteral("盒x5板x10[片]")});
        // Quantities by level, counted in the level below: level 1 is the base unit, level 2 holds
        // 10 of it and level 3 holds 5 of level 2, so one box is 50 tablets.
        const int quantities[] = {1, 10, 5};
        for (int level = 1; level <= 3; ++level)
            c.exec(QStringLiteral("INSERT INTO UnitConvertDetail (UnitConvertId, UnitID, Levels, Quantity, IsBase) "
                                  "VALUES ('BM3', ?, ?, ?, ?)"),
                   {QStringLiteral("0%1").arg(level), level, Money::fromInt(quantities[level - 1]).toStored(),
                    level == 1 ? 1 : 0});
        t.commit();
    }
    // Comes after the seeding has committed: SQLite does not change synchronous inside a
    // transaction, and the bulk load need not pay for durable commits.
    const QString engine = Bench::makeDurable(c);
    gShopId = QStringLiteral("1000");
    gCurUser.UserID = QStringLiteral("0001");
    gVersion.Edition = 2;

    DrugsWindows::registerAll();
    Msg::Script script;
    auto *w = dynamic_cast<frmMedi *>(WindowRegistry::instance(QStringLiteral("frmMedi")));
    if (!w || !w->LoadForm(QString(), QString()))
        qFatal("the drug editor did not open");
    w->cboClassID->setCurrentIndex(indexOf(w->cboClassID, QStringLiteral("010101")));
    w->cboTypeID->setCurrentIndex(indexOf(w->cboTypeID, QStringLiteral("01")));
    w->cboFactID()->setCurrentIndex(0);
    w->txtSpec->setText(QStringLiteral("0.25g*50片"));
    w->cboUnitConvertID->setCurrentIndex(indexOf(w->cboUnitConvertID, QStringLiteral("BM3")));
    w->SetUnitConvert(QStringLiteral("BM3"));
    // Fills the four price columns of the first grid row only. ComputePrice is called for each
    // column once its cell holds the value.
    for (int col = 5; col <= 8; ++col) {
        w->grdData->setTextMatrix(1, col, QStringLiteral("2.500"));
        w->ComputePrice(col);
    }

    std::vector<double> ms;
    // Five saves more than are measured. They store real drugs too, so they count in the row check
    // below.
    for (int i = 0; i < rounds + 5; ++i) {
        // Each round gets its own number, name and approval number, so it saves a new drug instead
        // of repeating the last one. This is done before the timer starts.
        w->txtMediID->setText(w->GetClassId(0));
        w->txtMediName->setText(QStringLiteral("基准新药%1").arg(i));
        w->txtAllowNO->setText(QStringLiteral("国药准字B%1").arg(i, 8, 10, QLatin1Char('0')));
        // Drops what earlier rounds collected, so that a refusal reports the messages of its own
        // round.
        script.clear();
        QElapsedTimer t;
        t.start();
        // Update runs only when Test has passed, and the time covers both. A false from either
        // ends the benchmark, so no failed save enters the figures.
        const bool ok = w->Test() && w->Update(1);
        const double elapsed = double(t.nsecsElapsed()) / 1e6;
        if (!ok)
            qFatal("the save was refused: %s", qPrintable(script.texts().join(QLatin1Char('|'))));
        if (i >= 5)   // the first saves warm the statements
            ms.push_back(elapsed);
    }
    const qlonglong byFd = c.scalar(QStringLiteral("SELECT COUNT(*) FROM MediPriceByFd")).toLongLong();
    // Each drug needs 3 levels times 50 branches = 150 rows, warm-up saves included: 55 * 150 =
    // 8,250 with --quick, 505 * 150 = 75,750 otherwise. The whole table is counted, so rows from
    // anywhere else would fail the check as well.
    if (byFd != qlonglong(rounds + 5) * 150)
        qFatal("expected 150 branch price rows per drug, found %lld in all", byFd);
    std::printf("engine: %s, %d drugs, 50 branch stores\n", qPrintable(engine), drugs);
    // With 50 samples the p99 is index 49, the slowest save; with 500 it is index 495, the fifth
    // slowest. Missing the target does not change the exit code.
    std::printf("Test + Update of a new drug (1 + 3 + 150 rows): median %.2f ms, p99 %.2f ms (target p99 under 50 ms)\n",
                Bench::percentile(ms, 50), Bench::percentile(ms, 99));
    return 0;
}
