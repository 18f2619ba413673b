// The drug catalogue window in a generated store of 100,000 drugs (--quick:
// 10,000) on the engine under test (PostgreSQL when CORVALIS_TEST_PG is set):
// the window opened to its class tree, a click on one small class (a
// twentieth of the drugs: 5,000) to the filled grid, and a "含有" filter on
// 药品名称 across every class. Prints the median and the 99th percentile of
// each (target: p99 under 300 ms) and, beside them, the time to list the root
// (every drug).
#include "../common/BenchSupport.h"
#include "BenchStore.h"
#include "DrugsWindows.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MessageService.h"
#include "TestSupport.h"
#include "WindowRegistry.h"
#include "frmMediInfo.h"
#include "modCorvalis.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTreeWidget>
#include <cstdio>
#include <functional>
#include <vector>

namespace {
// The offscreen platform's notes on window hints would bury the figures.
void quietHandler(QtMsgType type, const QMessageLogContext &ctx, const QString &msg)
{
    if (type == QtWarningMsg && msg.contains(QLatin1String("propagateSizeHints")))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, ctx, msg)));
}

std::vector<double> measure(int rounds, const std::function<void()> &fn)
{
    std::vector<double> ms;
    for (int i = 0; i < rounds + 2; ++i) {
        QElapsedTimer t;
        t.start();
        fn();
        const double elapsed = double(t.nsecsElapsed()) / 1e6;
        if (i >= 2)   // the first runs warm the statements
            ms.push_back(elapsed);
    }
    return ms;
}

void report(const QString &what, const std::vector<double> &ms)
{
    std::printf("%s: median %.1f ms, p99 %.1f ms (target p99 under 300 ms)\n", qPrintable(what), Bench::percentile(ms, 50),
                Bench::percentile(ms, 99));
}
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietHandler);
    QApplication app(argc, argv);
    const bool quick = Bench::quick(argc, argv);
    const int drugs = quick ? 10000 : 100000;
    const int rounds = quick ? 5 : 50;
    TestStore store;
    Connection &c = store.conn();
    BenchStore::generate(c, drugs, 0);
    gShopId = QStringLiteral("1000");
    gCurUser.UserID = QStringLiteral("0001");
    DrugsWindows::registerAll();
    Msg::Script script;

    const std::vector<double> open = measure(rounds, [] {
        auto *w = WindowRegistry::instance(QStringLiteral("frmMediInfo"));
        w->show();
        QApplication::processEvents();
        delete w;
    });
    auto *w = dynamic_cast<frmMediInfo *>(WindowRegistry::instance(QStringLiteral("frmMediInfo")));
    w->show();
    QTreeWidgetItem *small = TreeNodeByKey(w->tvwClass, QStringLiteral("A010101"));
    QTreeWidgetItem *root = TreeNodeByKey(w->tvwClass, QStringLiteral("R"));
    if (!small || !root)
        qFatal("the class tree lacks its classes");
    const std::vector<double> click = measure(rounds, [&] { w->tvwClass_NodeClick(small); });
    const int classRows = w->grdData->rows() - 1;
    w->cboField->setCurrentIndex(w->cboField->findText(QStringLiteral("药品名称")));
    w->cboCondition->setCurrentIndex(w->cboCondition->findText(QStringLiteral("含有")));
    w->txtValue->setText(QStringLiteral("西林胶囊"));
    const std::vector<double> filter = measure(rounds, [&] {
        w->txtValue->setProperty("Tag", QString());
        w->cmdField_Click();
    });
    const int filterRows = w->grdData->rows() - 1;
    const std::vector<double> all = measure(quick ? 2 : 5, [&] { w->tvwClass_NodeClick(root); });
    const int rootRows = w->grdData->rows() - 1;
    if (!script.shown().isEmpty())
        qFatal("the catalogue said: %s", qPrintable(script.texts().join(QLatin1Char('|'))));
    if (rootRows != drugs)
        qFatal("the root listed %d of %d drugs", rootRows, drugs);

    std::printf("engine: %s, %d drugs\n", testingPostgres() ? "PostgreSQL" : "SQLite", drugs);
    report(QStringLiteral("catalogue opened to its class tree"), open);
    report(QStringLiteral("class 010101 (%1 drugs) clicked to filled grid").arg(classRows), click);
    report(QStringLiteral("filter 药品名称 含有 西林胶囊 over all classes (%1 drugs)").arg(filterRows), filter);
    std::printf("root listed (%d drugs): median %.1f ms\n", rootRows, Bench::percentile(all, 50));
    return 0;
}
