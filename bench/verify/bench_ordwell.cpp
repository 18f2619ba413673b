// A 5-line sale without prescription lines audited and recorded through the
// prescription-audit library, as the counter calls it, in a generated store
// of 100,000 drugs (--quick: 10,000, fewer rounds) whose prescription list
// holds 5,000 approval numbers. Prints the median and the 99th percentile of
// the two calls together (the target is a p99 under 30 ms), then where a
// sale's time goes: each call's median, and per sale the statements sent
// (each a round trip to a server), the commits, the connections opened and
// the statements prepared, with the median time in statements and in commits;
// and, taken in turn with the sales, the bare durable commit of one row on
// the same engine (on SQLite a WAL file of its own, synchronous FULL, as the
// audit file), which bounds a sale of two commits from below.
#include "../common/BenchSupport.h"
#include "BenchStore.h"
#include "RegSettings.h"
#include "TestSupport.h"
#include "YsCheckImpl.h"
#include "AppPaths.h"
#include "../common/BenchDurable.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool quick = Bench::quick(argc, argv);
    const int drugs = quick ? 10000 : 100000;
    const int rounds = quick ? 50 : 500;
    TestStore store;
    Connection &c = store.conn();
    BenchStore::generate(c, drugs, drugs);
    {
        Transaction tx(c);
        for (int i = 0; i < 5000; ++i)
            c.exec(QStringLiteral("INSERT INTO RecipeEthicals (eth_unitcode, ETH_PZWH) VALUES (?, ?)"),
                   {QStringLiteral("RX%1").arg(i), QStringLiteral("国药准字H%1").arg(90000000 + i)});
        tx.commit();
    }
    RegSettings::write(QStringLiteral("Ordwell"), QStringLiteral("CounterPhrase"), QStringLiteral("bench phrase"));
    const ConnValues v = store.db.values();
    QString ds = QStringLiteral("Provider = MSdatashape;UID=") + v.user + QStringLiteral(";Driver={SQL Server};Database=")
                 + v.database + QStringLiteral(";Server=") + v.server;
    if (!v.port.isEmpty())
        ds += QLatin1Char(',') + v.port;

    // The bare durable commit, beside the sales.
    const bool pg = testingPostgres();
    QSqlDatabase bare;
    if (pg) {
        Bench::makeDurable(c);
        c.execScript(QStringLiteral("CREATE TABLE bench_bare (k INTEGER PRIMARY KEY, v INTEGER NOT NULL)"));
        c.exec(QStringLiteral("INSERT INTO bench_bare VALUES (1, 0)"));
    } else {
        bare = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-bare"));
        bare.setDatabaseName(QDir(dataFolder()).filePath(QStringLiteral("bench_bare.db")));
        if (!bare.open())
            qFatal("bare commit file");
        QSqlQuery q(bare);
        for (const char *sql : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL",
                                "CREATE TABLE bench_bare (k INTEGER PRIMARY KEY, v INTEGER NOT NULL)",
                                "INSERT INTO bench_bare VALUES (1, 0)"})
            if (!q.exec(QString::fromLatin1(sql)))
                qFatal("bare commit file: %s", sql);
    }
    std::vector<double> bareMs;
    auto bareCommit = [&](int r) {
        QElapsedTimer t;
        t.start();
        if (pg) {
            Transaction tx(c);
            c.exec(QStringLiteral("UPDATE bench_bare SET v = ? WHERE k = 1"), {r});
            tx.commit();
        } else {
            QSqlQuery q(bare);
            if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")) || !q.prepare(QStringLiteral("UPDATE bench_bare SET v = ? WHERE k = 1")))
                qFatal("bare commit");
            q.addBindValue(r);
            if (!q.exec() || !q.exec(QStringLiteral("COMMIT")))
                qFatal("bare commit");
        }
        bareMs.push_back(double(t.nsecsElapsed()) / 1e6);
    };

    CYsCheck y;
    y.setMessenger([](const QString &text, bool) { qFatal("audit failed: %s", qPrintable(text)); });
    std::vector<double> ms, auditMs, recordMs, statementMs, commitMs;
    long statements = 0, commits = 0, opens = 0, prepares = 0;
    // The first sale opens the connections and prepares the statements;
    // the figures per sale below count the sales after it.
    const int warm = 1;
    for (int r = 0; r < rounds + warm; ++r) {
        const QString bill = QStringLiteral("SF2026121400%1").arg(r, 6, 10, QLatin1Char('0'));
        if (r >= warm)
            bareCommit(r);
        y.dbHandler().resetStats();
        QElapsedTimer t;
        t.start();
        qint64 auditNs = 0;
        for (int type : {3, 4}) {
            y.YsdaClear(type, ds, v.user, v.password, QStringLiteral("1000"), QStringLiteral("ZT01"));
            for (int k = 0; k < 5; ++k) {
                const auto codes = BenchStore::codesOf((r * 5 + k) * 7919 % drugs);
                y.CheckRx2(bill, QStringLiteral("2026-12-14 10:00:00"), QStringLiteral("国药准字Z%1").arg(r * 5 + k),
                           QStringLiteral("药品"), codes.mediId, QStringLiteral("片剂"), QStringLiteral("0.25g*24"),
                           QStringLiteral("盒"), QStringLiteral("1"), QStringLiteral("12.5"));
            }
            const QString answer = y.YsdaCheck();
            if (answer != (type == 3 ? QStringLiteral("0*+**+*") : QStringLiteral("6*+**+*")))
                qFatal("unexpected answer %s", qPrintable(answer));
            if (type == 3)
                auditNs = t.nsecsElapsed();
        }
        const qint64 total = t.nsecsElapsed();
        if (r < warm)
            continue;
        const CAuditHandler::Stats &st = y.dbHandler().stats();
        ms.push_back(double(total) / 1e6);
        auditMs.push_back(double(auditNs) / 1e6);
        recordMs.push_back(double(total - auditNs) / 1e6);
        statementMs.push_back(double(st.statementNs) / 1e6);
        commitMs.push_back(double(st.commitNs) / 1e6);
        statements += st.statements;
        commits += st.commits;
        opens += st.opens;
        prepares += st.prepares;
    }
    std::printf("sale of 5 lines audited and recorded through the library (%s, %d drugs, %d rounds): median %.2f ms, "
                "p99 %.2f ms (target under 30 ms)\n",
                testingPostgres() ? "PostgreSQL" : "SQLite", drugs, rounds, Bench::percentile(ms, 50),
                Bench::percentile(ms, 99));
    std::printf("  medians: audit %.2f ms, record %.2f ms; in statements %.2f ms, in commits %.2f ms (p99 %.2f ms)\n"
                "  per sale: %.1f statements (round trips), %.1f commits, %.2f connections opened, %.2f statements "
                "prepared\n"
                "  the bare durable commit of one row beside it: median %.2f ms, p99 %.2f ms\n",
                Bench::percentile(auditMs, 50), Bench::percentile(recordMs, 50), Bench::percentile(statementMs, 50),
                Bench::percentile(commitMs, 50), Bench::percentile(commitMs, 99), double(statements) / rounds,
                double(commits) / rounds, double(opens) / rounds, double(prepares) / rounds, Bench::percentile(bareMs, 50), Bench::percentile(bareMs, 99));
    return 0;
}
