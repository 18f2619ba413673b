// A sale-price change bill of 500 lines for "全部分店" saved as the bill
// window saves it (the header and all lines in one call, one durable
// transaction) and checked (own prices, the hand-over to all 20 branch stores
// at once, the checker; a second durable transaction), in a
// generated store of 100,000 drugs whose 20 branches hold a price row for
// every drug unit (--quick: 10,000 drugs, fewer rounds), on the engine under
// test. Prints the median and the 90th percentile of save plus check; the
// target is under 1 s at the 90th percentile on both engines.
#include "../common/BenchDurable.h"
#include "../common/BenchSupport.h"
#include "BenchStore.h"
#include "DataEnv.h"
#include "Money.h"
#include "Procedures.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <cstdio>
#include <vector>

namespace {
struct Line {
    QString mediId;
    QString unitId;
};
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool quick = Bench::quick(argc, argv);
    const int drugs = quick ? 10000 : 100000;
    const int rounds = quick ? 5 : 30;
    const int linesPerBill = 500;
    const int branches = 20;
    TestStore store;
    Connection &c = store.conn();
    QElapsedTimer gen;
    gen.start();
    BenchStore::generate(c, drugs, drugs);
    {
        Transaction tx(c);
        for (int i = 1; i <= branches; ++i)
            c.exec(QStringLiteral("INSERT INTO FdInfo (FdID, FdName, FdType, localflag) VALUES (?, ?, 0, 0)"),
                   {QStringLiteral("2%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("基准分店%1").arg(i)});
        tx.commit();
    }
    // Each branch's prices as the branch dialog gives them, one store at a time.
    for (int i = 1; i <= branches; ++i) {
        Transaction tx(c);
        DataEnv::instance().execute(QStringLiteral("UpdateFdPrice"), {QStringLiteral("2%1").arg(i, 3, 10, QLatin1Char('0'))});
        tx.commit();
    }
    if (c.engine() == Engine::Postgres)
        c.execScript(QStringLiteral("ANALYZE;\n"));
    const int storeRows = c.scalar(QStringLiteral("SELECT COUNT(*) FROM MediPriceByFd")).toInt();
    std::printf("store: %d drugs, %d branch price rows, generated in %.1f s\n", drugs, storeRows,
                double(gen.elapsed()) / 1000.0);
    const QString engine = Bench::makeDurable(c);

    // 500 drugs spread over the store, each in its default unit; every round
    // takes another 500, so each bill changes prices that the last did not.
    DataEnv &env = DataEnv::instance();
    std::vector<double> ms, saveMs, checkMs;
    ms.reserve(rounds);
    const QString day = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd"));
    for (int r = 0; r < rounds; ++r) {
        std::vector<Line> lines;
        for (int k = 0; k < linesPerBill; ++k) {
            const QString medi = BenchStore::codesOf((k * 197 + r * 53) % drugs).mediId;
            lines.push_back(
                {medi, c.scalar(QStringLiteral("SELECT DefaultUnit FROM MediInfo WHERE MediID = ?"), {medi}).toString()});
        }
        const QString no = QStringLiteral("TJ%1%2").arg(day).arg(r, 6, 10, QLatin1Char('0')) + QStringLiteral("1000");
        const Money price = Money::fromInt(10 + r);
        QElapsedTimer t;
        t.start();
        {
            // As the bill window saves: the header, then every line in one call.
            Transaction tx(c);
            env.execute(QStringLiteral("ChangePriceFormAdd"),
                        {no, QString(), 1, 1, QStringLiteral("0001"), QStringLiteral("全部分店")});
            QVariantList drugs, units, prices, jh, stock;
            for (const Line &l : lines) {
                drugs << l.mediId;
                units << l.unitId;
                prices << QVariant::fromValue(price);
                jh << QVariant::fromValue(Money::fromInt(5));
                stock << QVariant::fromValue(Money::fromInt(3));
            }
            QVariantList call{no, QVariant(drugs), QVariant(units), QVariant(prices), QVariant(prices), QVariant(prices),
                              QVariant(prices), 1, QStringLiteral("0001"), QVariant(jh), QVariant(stock)};
            Procedures::call(c, QStringLiteral("hsp_ChangePriceFormDetailAdd"), call);
            tx.commit();
        }
        saveMs.push_back(double(t.nsecsElapsed()) / 1e6);
        {
            // As the window checks a bill for every store.
            Transaction tx(c);
            env.execute(QStringLiteral("ChangePriceCheck"), {no, 1, QStringLiteral("0001")});
            env.execute(QStringLiteral("ChangePriceFdAddAll"), {no, QStringLiteral("1000")});
            env.execute(QStringLiteral("ChangePriceFormChecked"), {no, QStringLiteral("0001")});
            tx.commit();
        }
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        checkMs.push_back(ms.back() - saveMs.back());
        const int waiting = c.scalar(QStringLiteral("SELECT COUNT(*) FROM FdMediPriceInfo WHERE FdID = '2001' AND MediID = ?"),
                                     {lines.front().mediId})
                                .toInt();
        if (waiting != 1)
            qFatal("the bill was not handed over");
    }
    std::printf("price change bill of %d lines for %d branches saved and checked (%s, %d drugs, %d rounds): "
                "median %.1f ms (save %.1f, check %.1f ms), p90 %.1f ms (save %.1f, check %.1f ms) "
                "(target p90 under 1000 ms) %s\n",
                linesPerBill, branches, qPrintable(engine), drugs, rounds, Bench::percentile(ms, 50),
                Bench::percentile(saveMs, 50), Bench::percentile(checkMs, 50), Bench::percentile(ms, 90),
                Bench::percentile(saveMs, 90), Bench::percentile(checkMs, 90),
                Bench::percentile(ms, 90) < 1000.0 ? "ok" : "SLOW");
    return 0;
}
