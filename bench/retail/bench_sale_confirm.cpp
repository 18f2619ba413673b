// A retail sale of 5 lines confirmed end to end (number "SF" drawn, header,
// lines, the check taking stock through the ledger, the member's money and
// points, one durable commit) in a generated store of 100,000 drugs and
// 1,000,000 stock rows (--quick: 10,000 and 100,000, fewer rounds), against a
// bare durable commit of one row measured in the same run on the same
// connection. Prints both rates, their ratio and the sale's 99th percentile;
// the targets are a ratio of at least 50 % and a p99 under 50 ms.
#include "../common/BenchDurable.h"
#include "../common/BenchSupport.h"
#include "BenchStore.h"
#include "Money.h"
#include "RetailSale.h"
#include "RetailServer.h"
#include "StockLedger.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <cstdio>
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

    // Each sale takes one base unit of 5 drugs spread over the store, from
    // the drug's first batch in room "1" (every generated drug has one).
    struct Pick {
        QString mediId, unitId;
        Money price;
    };
    std::vector<Pick> picks;
    for (int k = 0; k < rounds * linesPerSale; ++k) {
        const QString medi = BenchStore::codesOf((k * 7919) % drugs).mediId;
        const QString unit = c.scalar(QStringLiteral("SELECT DefaultUnit FROM MediInfo WHERE MediID = ?"), {medi}).toString();
        const Money price = Money::fromStored(
            c.scalar(QStringLiteral("SELECT SalePrice FROM MediPriceInfo WHERE MediID = ? AND UnitID = ?"), {medi, unit}));
        picks.push_back({medi, unit, price});
    }

    // The two alternate, so both see the same state of disk and server.
    std::vector<double> bare, sale;
    bare.reserve(rounds);
    sale.reserve(rounds);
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
        RetailSale::Header h;
        h.userId = QStringLiteral("0001");
        h.salerId = QStringLiteral("0001");
        h.stockId = QStringLiteral("1");
        h.saleType = QStringLiteral("0");
        h.saleTime = QDateTime::currentDateTime();   // the window's sale time
        h.discountRate = Money::fromInt(100);
        h.hyId = QStringLiteral("8800000001");
        QVector<RetailSale::Line> lines;
        Money due;
        for (int k = 0; k < linesPerSale; ++k) {
            const Pick &p = picks[size_t(r * linesPerSale + k)];
            RetailSale::Line l;
            l.mediId = p.mediId;
            l.batchNo = QStringLiteral("B0001");
            l.unitId = p.unitId;
            l.salePrice = p.price;
            l.quantity = Money::fromInt(1);
            l.discountRate = Money::fromInt(100);
            l.stockId = QStringLiteral("1");
            l.salerId = QStringLiteral("0001");
            due += RetailServer::lineAmount(l.salePrice, l.quantity, l.discountRate);
            lines << l;
        }
        h.totalMoney = due;
        h.payMoney = due;
        RetailSale::Steps steps;
        steps.memberAmount = due;
        steps.bookMemberInTransaction = true;
        steps.shopId = shopId;   // as the counter knows its store
        QElapsedTimer t;
        t.start();
        const RetailSale::Result res = RetailSale::confirmSale(c, h, lines, steps);
        sale.push_back(double(t.nsecsElapsed()) / 1e6);
        if (res.outcome != RetailSale::Outcome::Checked || !res.memberBooked)
            qFatal("sale %d was not confirmed: %s", r, qPrintable(res.error));
    }

    // Rates from the medians: the disk's flush time, which dominates both,
    // varies with the machine's load.
    auto rate = [](const std::vector<double> &ms) { return 1000.0 / Bench::percentile(ms, 50); };
    const double bareRate = rate(bare);
    const double saleRate = rate(sale);
    std::printf("bare durable commit (%s): %.0f/s (median), p99 %.2f ms\n", qPrintable(engine), bareRate,
                Bench::percentile(bare, 99));
    std::printf("sale of %d lines confirmed (%d drugs, %d rounds): %.0f/s (median) = %.0f %% of the bare commit "
                "(target at least 50 %%), median %.2f ms, p99 %.2f ms (target under 50 ms)\n",
                linesPerSale, drugs, rounds, saleRate, 100.0 * saleRate / bareRate, Bench::percentile(sale, 50),
                Bench::percentile(sale, 99));
    return 0;
}
