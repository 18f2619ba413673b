// A wholesale sale bill of 200 lines saved (header and lines in one durable
// transaction) and checked (stock taken through the ledger, the client's
// sales booked, a second durable transaction), in a generated store of
// 100,000 drugs and 1,000,000 stock rows (--quick: 10,000 and 100,000, fewer
// rounds), on the engine under test. The 200-line goods receipt is measured
// in the same run, round by round beside the sale. Prints the median and the
// 99th percentile of both and their ratio; the targets are a sale under
// 500 ms at the 99th percentile and at most 1.5 x the receipt.
#include "../common/BenchDurable.h"
#include "../common/BenchSupport.h"
#include "BenchStore.h"
#include "DataEnv.h"
#include "Money.h"
#include "Procedures.h"
#include "SaleBill.h"
#include "StockLedger.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <cstdio>
#include <vector>

namespace {
// One drug line, used for both bills. Receipt lines leave stockId and batchNo empty, because each
// round's receipt makes up its own batch number. Sale lines carry the stock row found during
// setup.
struct Line {
    QString mediId;
    QString unitId;
    QString stockId;
    QString batchNo;
};
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool quick = Bench::quick(argc, argv);
    const int drugs = quick ? 10000 : 100000;
    const int rounds = quick ? 20 : 200;
    const int linesPerBill = 200;
    TestStore store;
    Connection &c = store.conn();
    BenchStore::generate(c, drugs, drugs * 10);
    // The receipts below name supplier G01 and the sales name client C01, so both rows go in
    // before the first round.
    c.exec(QStringLiteral("INSERT INTO GHS (GHSID, GHSName) VALUES ('G01', '基准供货商')"));
    c.exec(QStringLiteral("INSERT INTO Client (ClientID, ClientName, BatchLevel) VALUES ('C01', '基准客户', 1)"));

    // 200 drugs spread over the store, each in its default unit, the sale
    // from one stock row of each, filled up so every round has stock.
    std::vector<Line> receipt, sale;
    {
        // Setup runs in one transaction, outside the timed part, and is committed before
        // makeDurable is called.
        Transaction t(c);
        StockLedger ledger(c);
        for (int k = 0; k < linesPerBill; ++k) {
            // Stepping by 487 spreads the 200 lines over the store. The step shares no factor with
            // 10,000 or 100,000, so no drug comes up twice: the last line, k = 199, gives 96913 in
            // the full store and wraps to 6913 in the quick one. The sale steps by 491 from 7 in
            // the same way, ending at 97716 or 7716.
            const QString medi = BenchStore::codesOf((k * 487) % drugs).mediId;
            const QString unit = c.scalar(QStringLiteral("SELECT DefaultUnit FROM MediInfo WHERE MediID = ?"), {medi}).toString();
            receipt.push_back({medi, unit, QString(), QString()});
            const QString saleMedi = BenchStore::codesOf((k * 491 + 7) % drugs).mediId;
            const RowSet row = c.query(QStringLiteral("SELECT StockID, BatchNo FROM Stock WHERE MediID = ? "
                                                      "ORDER BY StockID, BatchNo LIMIT 1"),
                                       {saleMedi});
            // A drug without a stock row is left out, so the sale can have fewer than 200 lines.
            // The result line therefore prints sale.size() and not linesPerBill.
            if (row.isEmpty())
                continue;
            const QString saleUnit
                = c.scalar(QStringLiteral("SELECT DefaultUnit FROM MediInfo WHERE MediID = ?"), {saleMedi}).toString();
            Line l{saleMedi, saleUnit, row.text(0, QStringLiteral("StockID")), row.text(0, QStringLiteral("BatchNo"))};
            // Every round sells from these same rows. The amount added is rounds + 10, which is
            // 210 in the full run and 30 in the quick one, so it stays above the number of rounds.
            ledger.add(StockLine{l.stockId, l.mediId, l.batchNo, QDate(), Money::fromInt(rounds + 10), l.unitId,
                                 StockLedgerTypes::UnitLevel::Base});
            sale.push_back(l);
        }
        t.commit();
    }
    // Called after the fill and before the first timed round, so that the measured commits run
    // with its settings. The returned text is printed as the engine's name.
    const QString engine = Bench::makeDurable(c);

    std::vector<double> receiptMs, saleMs;
    qint64 checkSent = 0;
    receiptMs.reserve(rounds);
    saleMs.reserve(rounds);
    // Taken once, so all the bills carry the same day even if the run passes midnight. The round
    // number alone keeps the bill numbers apart.
    const QDateTime created = QDateTime::currentDateTime();
    const QString day = created.toString(QStringLiteral("yyyyMMdd"));
    for (int r = 0; r < rounds; ++r) {
        // Round 7 gives JH, the day, 000007 and then 1000. The zero padding keeps the numbers the
        // same length.
        const QString jh = QStringLiteral("JH%1%2").arg(day).arg(r, 6, 10, QLatin1Char('0')) + QStringLiteral("1000");
        QElapsedTimer t;
        // The time covers both transactions of the receipt, the save and the check, each with its
        // commit.
        t.start();
        {
            Transaction tx(c);
            QVariantList head{jh, QString(), QStringLiteral("G01"), QString(), QVariant::fromValue(Money()),
                              QStringLiteral("0001"), QString(), 1, 0, created, QStringLiteral("1"), QString(),
                              QStringLiteral("公司进货")};
            DataEnv::instance().execute(QStringLiteral("JHFormAdd"), head);
            // The same 200 drugs come in every round, but under a new batch number: R0, R1 and so
            // on.
            for (const Line &l : receipt)
                Procedures::call(c, QStringLiteral("hsp_JHFormDetailAdd"),
                                 {jh, l.mediId, QStringLiteral("R%1").arg(r), l.unitId, QDate(2028, 12, 31),
                                  Money::fromInt(5).toStored(), Money::fromInt(10).toStored(), QStringLiteral("0001"), 0,
                                  QStringLiteral("合格"), QStringLiteral("合格"), QStringLiteral("1"),
                                  Money::fromInt(8).toStored()});
            tx.commit();
        }
        {
            Transaction tx(c);
            // A check that refuses the bill must stop the run, because its time would otherwise
            // count as a finished receipt.
            if (DataEnv::instance().execute(QStringLiteral("JHFormCheck"), {jh, QStringLiteral("0001"), 0}) != 0)
                qFatal("the receipt was not checked");
            tx.commit();
        }
        receiptMs.push_back(double(t.nsecsElapsed()) / 1e6);

        SaleBill::Header h;
        h.formNo = QStringLiteral("BS%1%2").arg(day).arg(r, 6, 10, QLatin1Char('0')) + QStringLiteral("1000");
        h.clientId = QStringLiteral("C01");
        h.operId = QStringLiteral("0001");
        h.salerId = QStringLiteral("0001");
        QVector<SaleBill::Line> lines;
        lines.reserve(int(sale.size()));
        // SaleBill::Line orders its fields differently from the local Line, so they are placed one
        // by one. This happens before the timer restarts and is not part of the sale's time.
        for (const Line &l : sale)
            lines.push_back({l.mediId, l.batchNo, l.unitId, Money::fromInt(50), Money::fromInt(1), QString(), l.stockId});
        t.restart();
        {
            Transaction tx(c);
            SaleBill::write(c, h, lines, true, QStringLiteral("0001"));
            tx.commit();
        }
        // Read after the save has committed, so the difference taken below counts the check's
        // statements only.
        const qint64 sent0 = c.statementsSent();
        {
            Transaction tx(c);
            if (SaleBill::check(c, h.formNo, QStringLiteral("0001")) != 0)
                qFatal("the sale was not checked");
            tx.commit();
        }
        // Nanoseconds to milliseconds: 12,500,000 becomes 12.5. As with the receipt, one figure
        // holds save and check together.
        saleMs.push_back(double(t.nsecsElapsed()) / 1e6);
        checkSent += c.statementsSent() - sent0;
    }
    const double saleP99 = Bench::percentile(saleMs, 99);
    std::printf("the sale's check sends %.1f statements (with BEGIN and COMMIT; on PostgreSQL each a round trip)\n",
                saleMs.empty() ? 0.0 : double(checkSent) / double(saleMs.size()));
    const double receiptP99 = Bench::percentile(receiptMs, 99);
    std::printf("wholesale sale of %d lines saved and checked (%s, %d drugs, %d rounds): median %.1f ms, p99 %.1f ms "
                "(target p99 under 500 ms)\n",
                int(sale.size()), qPrintable(engine), drugs, rounds, Bench::percentile(saleMs, 50), saleP99);
    // Both figures come from the same rounds: a sale at 300 ms beside a receipt at 240 ms prints
    // 1.25. A receipt figure of zero prints 0.00 instead of dividing by it.
    std::printf("goods receipt of %d lines in the same run: median %.1f ms, p99 %.1f ms; sale / receipt at p99 %.2f "
                "(target at most 1.5)\n",
                linesPerBill, Bench::percentile(receiptMs, 50), receiptP99, receiptP99 > 0 ? saleP99 / receiptP99 : 0.0);
    // The targets are only printed. A run that misses them still returns 0, so the output has to
    // be read.
    return 0;
}
