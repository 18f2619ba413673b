// A stock correction bill of 10,000 counted lines (half counted one base unit
// more than the book, half one less) saved and checked in one transaction, as
// the window's Check button runs it, in the generated store of 100,000 drugs
// and 1,000,000 stock rows, warehouse "1" (--quick: 10,000 drugs, 100,000 rows
// and 1,000 lines). Prints the time of save plus check; the target is under
// 5 s on both engines (PostgreSQL when CORVALIS_TEST_PG is set).
#include "../common/BenchDurable.h"
#include "../common/BenchSupport.h"
#include "BenchStore.h"
#include "Money.h"
#include "Procedures.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <vector>

namespace {
struct Line {
    QString mediId;
    QString unitId;
    Money book;
    Money real;
};
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool quick = Bench::quick(argc, argv);
    const int drugs = quick ? 10000 : 100000;
    const int lineCount = quick ? 1000 : 10000;
    TestStore store;
    Connection &c = store.conn();
    BenchStore::generate(c, drugs, drugs * 10);
    const QString engine = Bench::makeDurable(c);
    const QString room = QStringLiteral("1");
    const QString batch = QStringLiteral("B0001");

    // Every line a drug of its own in warehouse "1", in the drug's base unit.
    std::vector<Line> lines;
    lines.reserve(lineCount);
    const int step = drugs / lineCount;
    for (int k = 0; k < lineCount; ++k) {
        const QString medi = BenchStore::codesOf(k * step).mediId;
        const RowSet rs = c.query(QStringLiteral("SELECT M.BaseUnitID, S.BaseConvert FROM MediInfo M INNER JOIN Stock S "
                                                 "ON S.MediID = M.MediID WHERE M.MediID = ? AND S.StockID = ? AND S.BatchNo = ?"),
                                  {medi, room, batch});
        if (rs.isEmpty())
            qFatal("the benchmark store has no stock row for a line");
        const Money book = Money::fromStored(rs.value(0, 1));
        lines.push_back({medi, rs.value(0, 0).toString(), book, book + Money::fromInt(k % 2 == 0 ? 1 : -1)});
    }

    const QString no = QStringLiteral("RT202612130000011000");
    QElapsedTimer t;
    double saved = 0;
    t.start();
    {
        Transaction tx(c);
        Procedures::call(c, QStringLiteral("hsp_PHFormAdd"),
                         {no, room, QStringLiteral("2026-12-13"), QStringLiteral("0001"), QString(), 1, 0});
        for (const Line &l : lines)
            Procedures::call(c, QStringLiteral("hsp_PhFormDetailAdd"),
                             {no, l.mediId, l.unitId, batch, l.real.toStored(), l.book.toStored(), l.book.toStored(), 0,
                              QString(), Money::fromInt(5).toStored()});
        saved = double(t.nsecsElapsed()) / 1e6;
        Procedures::call(c, QStringLiteral("hsp_PhFormCheck"), {no, QStringLiteral("0001"), QStringLiteral("0"), QStringLiteral("0001")});
        tx.commit();
    }
    const double ms = double(t.nsecsElapsed()) / 1e6;
    // The bill really booked: the first line went up by one, the second down.
    const auto stockOf = [&](const Line &l) {
        return Money::fromStored(c.scalar(
            QStringLiteral("SELECT BaseConvert FROM Stock WHERE StockID = ? AND MediID = ? AND BatchNo = ?"), {room, l.mediId, batch}));
    };
    if (stockOf(lines[0]) != lines[0].real || stockOf(lines[1]) != lines[1].real)
        qFatal("the correction bill did not book its differences");
    std::printf("stock correction of %d lines saved and checked in one transaction (%s, %d drugs): %.0f ms, "
                "of which the save %.0f ms (target under 5000 ms)\n",
                lineCount, qPrintable(engine), drugs, ms, saved);
    return 0;
}
