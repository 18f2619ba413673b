// The operation-log browser on a log of 1,000,000 entries (--quick: 50,000):
// the time until its first screen is shown, and the time a "含有" condition
// over all entries takes, 90th percentile of a few runs each, on the engine
// under test (PostgreSQL when CORVALIS_TEST_PG is set). Target: under 1 s each.
#include "../common/BenchSupport.h"
#include "DataEnv.h"
#include "Globals.h"
#include "MessageService.h"
#include "TestSupport.h"
#include "frmOperLog.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QLineEdit>
#include <QTableView>
#include <cstdio>

namespace {
// Writes the log in blocks of 400 rows inside one transaction. A block is never cut short, so
// entries has to be a multiple of 400 (50,000 is 125 blocks, 1,000,000 is 2,500); any other count
// would be rounded up and upset the row check in main.
void fill(Connection &c, int entries)
{
    const QDateTime base(QDate(2026, 1, 1), QTime(8, 0, 0));
    const char *const ops[] = {"进入用户管理系统", "进入零售管理", "退出零售管理", "进入进货管理", "退出用户管理系统"};
    constexpr int perStatement = 400;
    QString sql = QStringLiteral("INSERT INTO OperationLog (UserID, MechineName, Operation, CreateDate, IsDel) VALUES ");
    for (int i = 0; i < perStatement; ++i)
        sql += (i ? QStringLiteral(",") : QString()) + QStringLiteral("(?, ?, ?, ?, 0)");
    Transaction t(c);
    for (int done = 0; done < entries; done += perStatement) {
        QVariantList args;
        for (int i = 0; i < perStatement; ++i) {
            // Numbers the entry across all blocks, so the data is the same on each run: n = 47
            // gives user 0008, POS7, the third operation and 08:00:47.
            const int n = done + i;
            args << QStringLiteral("%1").arg(n % 40 + 1, 4, 10, QLatin1Char('0')) << QStringLiteral("POS%1").arg(n % 8)
                 << QString::fromUtf8(ops[n % 5]) << base.addSecs(n);
        }
        c.exec(sql, args);
    }
    t.commit();
}
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool quick = Bench::quick(argc, argv);
    const int entries = quick ? 50000 : 1000000;
    TestStore store;
    Connection &c = store.conn();
    QElapsedTimer gen;
    gen.start();
    fill(c, entries);
    std::printf("log: %d entries, written in %.1f s\n", entries, double(gen.elapsed()) / 1000.0);
    gCurUser.UserID = QStringLiteral("0001");
    gCurUser.RightIndex = QString(100, QLatin1Char('1'));
    Msg::Script script;

    std::vector<double> open, contains;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer t;
        t.start();
        frmOperLog w;
        w.show();
        QApplication::processEvents();
        open.push_back(double(t.nsecsElapsed()) / 1e9);
        w.cboField->setCurrentIndex(w.cboField->findText(QStringLiteral("操作")));
        w.cboCondition->setCurrentIndex(w.cboCondition->findText(QStringLiteral("含有")));
        w.txtValue->setText(QStringLiteral("用户"));
        // Restarted only after the condition is filled in, so the figure covers the click and the
        // events it leaves queued, not the setup.
        t.restart();
        w.cmdField_Click();
        QApplication::processEvents();
        contains.push_back(double(t.nsecsElapsed()) / 1e9);
        // Two of the five operations in fill contain 用户, the first and the last, so two fifths of
        // the log must match: 20,000 of 50,000 or 400,000 of 1,000,000. A mismatch is printed but
        // does not stop the run.
        if (w.model.rowCount() != entries * 2 / 5)
            std::printf("unexpected rows: %d\n", w.model.rowCount());
    }
    const char *engine = c.engine() == Engine::Postgres ? "PostgreSQL" : "SQLite";
    // With five samples the nearest rank is index min(4, 5 * 90 / 100) = 4, which is the slowest
    // round.
    const double o = Bench::percentile(open, 90), f = Bench::percentile(contains, 90);
    std::printf("%s: first screen %.2f s, 含有 over all %.2f s (90th percentile, target < 1 s) %s\n", engine, o, f,
                o < 1.0 && f < 1.0 ? "ok" : "SLOW");
    return 0;
}
