// A goods receipt of 200 lines saved (header and lines in one durable
// transaction) and checked (stock booked through the ledger, a second
// durable transaction), in a generated store of 100,000 drugs and 1,000,000
// stock rows (--quick: 10,000 and 100,000, fewer rounds), on the engine under
// test. Prints the median and the 99th percentile of save plus check; the
// target is under 500 ms at the 99th percentile on both engines.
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
    const int rounds = quick ? 20 : 200;
    const int linesPerReceipt = 200;
    TestStore store;
    Connection &c = store.conn();
    BenchStore::generate(c, drugs, drugs * 10);
    c.exec(QStringLiteral("INSERT INTO GHS (GHSID, GHSName) VALUES ('G01', '基准供货商')"));
    const QString engine = Bench::makeDurable(c);

    // 200 drugs spread over the store, each in its default unit.
    std::vector<Line> lines;
    for (int k = 0; k < linesPerReceipt; ++k) {
        const QString medi = BenchStore::codesOf((k * 487) % drugs).mediId;
        const QString unit = c.scalar(QStringLiteral("SELECT DefaultUnit FROM MediInfo WHERE MediID = ?"), {medi}).toString();
        lines.push_back({medi, unit});
    }

    std::vector<double> ms;
    ms.reserve(rounds);
    const QDateTime created = QDateTime::currentDateTime();
    for (int r = 0; r < rounds; ++r) {
        const QString no = QStringLiteral("JH%1%2").arg(created.toString(QStringLiteral("yyyyMMdd"))).arg(r, 6, 10, QLatin1Char('0'))
                           + QStringLiteral("1000");
        const QString batch = QStringLiteral("R%1").arg(r);
        QElapsedTimer t;
        t.start();
        {
            Transaction tx(c);
            QVariantList head{no, QString(), QStringLiteral("G01"), QString(), QVariant::fromValue(Money()),
                              QStringLiteral("0001"), QString(), 1, 0, created, QStringLiteral("1"), QString(),
                              QStringLiteral("公司进货")};
            DataEnv::instance().execute(QStringLiteral("JHFormAdd"), head);
            for (const Line &l : lines)
                Procedures::call(c, QStringLiteral("hsp_JHFormDetailAdd"),
                                 {no, l.mediId, batch, l.unitId, QDate(2028, 12, 31), Money::fromInt(5).toStored(),
                                  Money::fromInt(10).toStored(), QStringLiteral("0001"), 0, QStringLiteral("合格"),
                                  QStringLiteral("合格"), QStringLiteral("1"), Money::fromInt(8).toStored()});
            tx.commit();
        }
        {
            Transaction tx(c);
            if (DataEnv::instance().execute(QStringLiteral("JHFormCheck"), {no, QStringLiteral("0001"), 0}) != 0)
                qFatal("the receipt was not checked");
            tx.commit();
        }
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::printf("receipt of %d lines saved and checked (%s, %d drugs, %d rounds): median %.1f ms, p99 %.1f ms "
                "(target p99 under 500 ms)\n",
                linesPerReceipt, qPrintable(engine), drugs, rounds, Bench::percentile(ms, 50), Bench::percentile(ms, 99));
    return 0;
}
