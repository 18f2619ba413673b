// A retail sale of 5 lines confirmed end to end (number "SF" drawn, header,
// lines, the check taking stock through the ledger, the member's money and
// points, one durable commit) in a generated store of 100,000 drugs and
// 1,000,000 stock rows (--quick: 10,000 and 100,000, fewer rounds), against a
// bare durable commit of one row measured in the same run on the same
// connection. Every fifth sale follows a sale refused for short stock (rolled
// back), and is also reported on its own. Prints both rates, their ratio, the
// sale's 99th percentile, the statements one sale sends (on PostgreSQL each is
// a round trip) and, on SQLite, the pages one sale's commit appends to the
// log; the targets are a ratio of at least 40 % on PostgreSQL and 30 % on
// SQLite, a p99 under 50 ms, and a sale after a refused one no slower. To show
// where a sale's time goes, more sales of the same shape are timed with their
// statements and their commit apart, and on SQLite the pages of one sale's
// commit are counted by the table or index they belong to.
#include "../common/BenchDurable.h"
#include "../common/BenchSupport.h"
#include "BenchStore.h"
#include "DbError.h"
#include "Money.h"
#include "PeriodSums.h"
#include "RetailSale.h"
#include "RetailServer.h"
#include "StockLedger.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool quick = Bench::quick(argc, argv);
    const int drugs = quick ? 10000 : 100000;
    const int rounds = quick ? 50 : 500;
    const int linesPerSale = 5;
    TestStore store;
    Connection &c = store.conn();
    BenchStore::generate(c, drugs, drugs * 10);
    c.exec(QStringLiteral("INSERT INTO HyInfo (HyID, HyName, HyXfMoney, HyJf, UsingFlag) VALUES ('8800000001', '基准会员', 0, 0, '0')"));
    c.execScript(QStringLiteral("CREATE TABLE BenchCommit (ID INTEGER NOT NULL PRIMARY KEY, Memo VARCHAR(20) NOT NULL)"));
    const QString engine = Bench::makeDurable(c);
    const QString shopId = c.scalar(QStringLiteral("SELECT FdID FROM FdInfo WHERE localflag = 1")).toString();
    // Short stock refuses a sale (the refused sales below).
    if (c.exec(QStringLiteral("UPDATE SysPara SET Value = '0' WHERE name = 'Fu'")) == 0)
        c.exec(QStringLiteral("INSERT INTO SysPara (name, Value) VALUES ('Fu', '0')"));

    // Each sale takes one base unit of 5 drugs spread over the store, from
    // the drug's first batch in room "1" (every generated drug has one).
    struct Pick {
        QString mediId, unitId;
        Money price;
    };
    std::vector<Pick> picks;
    for (int k = 0; k < (3 * rounds + 20) * linesPerSale; ++k) {
        const QString medi = BenchStore::codesOf((k * 7919) % drugs).mediId;
        const QString unit = c.scalar(QStringLiteral("SELECT DefaultUnit FROM MediInfo WHERE MediID = ?"), {medi}).toString();
        const Money price = Money::fromStored(
            c.scalar(QStringLiteral("SELECT SalePrice FROM MediPriceInfo WHERE MediID = ? AND UnitID = ?"), {medi, unit}));
        picks.push_back({medi, unit, price});
    }

    auto makeSale = [&](int r, RetailSale::Header &h, QVector<RetailSale::Line> &lines, RetailSale::Steps &steps,
                        bool refused) {
        h.userId = QStringLiteral("0001");
        h.salerId = QStringLiteral("0001");
        h.stockId = QStringLiteral("1");
        h.saleType = QStringLiteral("0");
        h.saleTime = QDateTime::currentDateTime();   // the window's sale time
        h.discountRate = Money::fromInt(100);
        h.hyId = QStringLiteral("8800000001");
        Money due;
        for (int k = 0; k < linesPerSale; ++k) {
            const Pick &p = picks[size_t(r * linesPerSale + k) % picks.size()];
            RetailSale::Line l;
            l.mediId = p.mediId;
            l.batchNo = QStringLiteral("B0001");
            l.unitId = p.unitId;
            l.salePrice = p.price;
            // A refused sale asks far more of its last line than any batch holds.
            l.quantity = Money::fromInt(refused && k == linesPerSale - 1 ? 1000000 : 1);
            l.discountRate = Money::fromInt(100);
            l.stockId = QStringLiteral("1");
            l.salerId = QStringLiteral("0001");
            due += RetailServer::lineAmount(l.salePrice, l.quantity, l.discountRate);
            lines << l;
        }
        h.totalMoney = due;
        h.payMoney = due;
        steps.memberAmount = due;
        steps.bookMemberInTransaction = true;
        steps.shopId = shopId;   // as the counter knows its store
    };
    struct Sale {
        RetailSale::Header h;
        QVector<RetailSale::Line> lines;
        RetailSale::Steps steps;
    };
    auto newSale = [&](int r, bool refused) {
        Sale s;
        makeSale(r, s.h, s.lines, s.steps, refused);
        return s;
    };
    auto confirm = [&](int r, bool refused) {
        Sale s = newSale(r, refused);
        QElapsedTimer t;
        t.start();
        const RetailSale::Result res = RetailSale::confirmSale(c, s.h, s.lines, s.steps);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        const RetailSale::Outcome expected = refused ? RetailSale::Outcome::StockShort : RetailSale::Outcome::Checked;
        if (res.outcome != expected || (!refused && !res.memberBooked))
            qFatal("sale %d did not end as expected: %s", r, qPrintable(res.error));
        return ms;
    };

    // The same sale in a transaction of the benchmark's own, to time its
    // statements and its commit apart.
    std::vector<double> statementsMs, commitMs;
    auto split = [&](int r) {
        Sale s = newSale(r, false);
        QElapsedTimer t;
        t.start();
        Transaction tx(c);
        const RetailSale::Result res = RetailSale::confirmInTransaction(c, s.h, s.lines, s.steps);
        const qint64 written = t.nsecsElapsed();
        if (res.outcome != RetailSale::Outcome::Checked)
            qFatal("sale %d did not end as expected: %s", r, qPrintable(res.error));
        tx.commit();
        statementsMs.push_back(double(written) / 1e6);
        commitMs.push_back(double(t.nsecsElapsed() - written) / 1e6);
    };
    // The two alternate, so both see the same state of disk and server.
    std::vector<double> bare, sale, afterRefused, others;
    bare.reserve(rounds);
    sale.reserve(rounds);
    qint64 sent = 0, prepared = 0;
    int counted = 0;
    for (int r = 0; r < rounds; ++r) {
        {
            // The bare durable commit: one row, one transaction.
            QElapsedTimer t;
            t.start();
            Transaction tx(c);
            c.exec(QStringLiteral("INSERT INTO BenchCommit (ID, Memo) VALUES (?, ?)"), {r, QStringLiteral("commit")});
            tx.commit();
            bare.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        split(rounds + 10 + r);   // its own drugs (picks past the timed sales')
        const bool afterRefusal = r % 5 == 4;
        if (afterRefusal)
            confirm(r, true);
        const qint64 sent0 = c.statementsSent(), prepared0 = c.statementsPrepared();
        const double ms = confirm(r, false);
        sale.push_back(ms);
        (afterRefusal ? afterRefused : others).push_back(ms);
        if (r >= 5) {
            sent += c.statementsSent() - sent0;
            prepared += c.statementsPrepared() - prepared0;
            ++counted;
        }
    }

    // On SQLite: the pages one commit appends to the write-ahead log, from an
    // emptied log (a few more sales and bare commits, not timed).
    QString pages;
    if (c.engine() == Engine::Sqlite) {
        auto frames = [&](const std::function<void()> &work) {
            c.query(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            work();
            return c.query(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)")).value(0, 1).toInt();
        };
        std::vector<double> salePages, barePages;
        for (int k = 0; k < 10; ++k) {
            salePages.push_back(frames([&] { confirm(rounds + k, false); }));
            barePages.push_back(frames([&] {
                Transaction tx(c);
                c.exec(QStringLiteral("INSERT INTO BenchCommit (ID, Memo) VALUES (?, ?)"), {rounds + k, QStringLiteral("commit")});
                tx.commit();
            }));
        }
        pages = QStringLiteral("; log pages per commit (median): sale %1, bare commit %2")
                    .arg(Bench::percentile(salePages, 50))
                    .arg(Bench::percentile(barePages, 50));
    }

    // On SQLite: which trees the pages of one sale's commit belong to.
    QString trees;
    if (c.engine() == Engine::Sqlite) {
        c.query(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        confirm(2 * rounds + 15, false);
        QFile wal(c.scalar(QStringLiteral("SELECT file FROM pragma_database_list WHERE name = 'main'")).toString()
                  + QStringLiteral("-wal"));
        const int pageSize = c.scalar(QStringLiteral("PRAGMA page_size")).toInt();
        std::map<QString, int> byTree;
        if (wal.open(QIODevice::ReadOnly)) {
            // Frames follow the 32-byte log header: a 24-byte frame header
            // (page number first, big-endian) and the page.
            const QByteArray w = wal.readAll();
            for (qsizetype off = 32; off + 24 + pageSize <= w.size(); off += 24 + pageSize) {
                const auto *h = reinterpret_cast<const uchar *>(w.constData() + off);
                const quint32 page = (quint32(h[0]) << 24) | (quint32(h[1]) << 16) | (quint32(h[2]) << 8) | h[3];
                QString tree;
                try {
                    tree = c.scalar(QStringLiteral("SELECT name FROM dbstat WHERE pageno = ?"), {page}).toString();
                } catch (const DbError &) {
                    tree = QStringLiteral("?");   // the engine was built without its page statistics
                }
                ++byTree[tree.isEmpty() ? QStringLiteral("(new page)") : tree];
            }
        }
        for (const auto &[tree, n] : byTree)
            trees += QStringLiteral(" %1 %2,").arg(tree).arg(n);
        trees.chop(1);
    }

    // On SQLite: the sale whose lines fill the sales' log adds the log's
    // lines to the month and year sums in its own commit. The log is
    // first filled with lines of drugs spread over the store, to two rows
    // short of that.
    std::vector<double> foldMs;
    for (int k = 0; k < 3 && c.engine() == Engine::Sqlite; ++k) {
        const qint64 last = c.scalar(QStringLiteral("SELECT COALESCE(MAX(LogID), 0) FROM SalePeriodLog")).toLongLong();
        const qint64 every = PeriodSums::LogRowsPerFold;
        const qint64 fill = (last + 2) / every * every + every - 2 - last;
        c.exec(QStringLiteral("INSERT INTO SalePeriodLog (MonthNo, MediID, UnitID, LineCount, Quantity, Gross, Amount) "
                              "SELECT ?, MediID, COALESCE(DefaultUnit, ''), 1, 10000, 100000, 100000 FROM MediInfo "
                              "ORDER BY substr(MediID, length(MediID) - 2), MediID LIMIT ?"),
               {QDate::currentDate().year() * 100 + QDate::currentDate().month(), fill});
        foldMs.push_back(confirm(2 * rounds + 16 + k, false));
        if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM SalePeriodLog")).toLongLong() > 16)
            qFatal("the sale did not add the log to the sums");
    }

    // Rates from the medians: the disk's flush time, which dominates both,
    // varies with the machine's load.
    auto rate = [](const std::vector<double> &ms) { return 1000.0 / Bench::percentile(ms, 50); };
    const double bareRate = rate(bare);
    const double saleRate = rate(sale);
    std::printf("bare durable commit (%s): %.0f/s (median), p99 %.2f ms\n", qPrintable(engine), bareRate,
                Bench::percentile(bare, 99));
    std::printf("sale of %d lines confirmed (%d drugs, %d rounds): %.0f/s (median) = %.0f %% of the bare commit "
                "(target at least %d %%), median %.2f ms, p99 %.2f ms (target under 50 ms)\n",
                linesPerSale, drugs, rounds, saleRate, 100.0 * saleRate / bareRate,
                c.engine() == Engine::Postgres ? 40 : 30, Bench::percentile(sale, 50),
                Bench::percentile(sale, 99));
    std::printf("sale after a refused sale: median %.2f ms, p99 %.2f ms (%zu sales); other sales: median %.2f ms\n",
                Bench::percentile(afterRefused, 50), Bench::percentile(afterRefused, 99), afterRefused.size(),
                Bench::percentile(others, 50));
    std::printf("one sale sends %.1f statements (with BEGIN and COMMIT) and prepares %.2f%s\n",
                counted ? double(sent) / counted : 0.0, counted ? double(prepared) / counted : 0.0, qPrintable(pages));
    std::printf("a sale in a transaction of its own: statements median %.2f ms, commit median %.2f ms\n",
                Bench::percentile(statementsMs, 50), Bench::percentile(commitMs, 50));
    if (!trees.isEmpty())
        std::printf("pages of one sale's commit by tree:%s\n", qPrintable(trees));
    if (!foldMs.empty())
        std::printf("a sale that adds the sales' log (%d lines of as many drugs) to the month and year sums: %.1f, %.1f, %.1f ms\n",
                    PeriodSums::LogRowsPerFold, foldMs[0], foldMs[1], foldMs[2]);
    return 0;
}
