// The store's day close (day number "RJ" and stock number "SJ" drawn, both
// headers, the items, one stock settlement row per room and drug sold, one
// durable commit) over one day of 5,000 checked receipts of 5 lines and 200
// returns, in a generated store of 100,000 drugs and 1,000,000 stock rows
// (--quick: 500 receipts in 10,000 drugs). The day's bills are written
// directly in bulk; only the close is timed. Target: under 2 s.
#include "../common/BenchDurable.h"
#include "../common/BenchSupport.h"
#include "BenchStore.h"
#include "Money.h"
#include "RetailSettle.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QStringList>
#include <cstdio>

namespace {
// Rows of `columns` values, many to a statement.
void bulkInsert(Connection &c, const QString &head, int columns, const QVariantList &values)
{
    // The values arrive flat, row after row, so the row count is the length divided by the
    // columns; a list whose length is no multiple of the columns would lose its tail here.
    const int rows = int(values.size()) / columns;
    // Bounds the parameters bound per statement, which database engines limit: the widest table
    // here has 9 columns, so 1,800 values at most.
    const int chunk = 200;
    QStringList marks;
    for (int k = 0; k < columns; ++k)
        marks << QStringLiteral("?");
    const QString one = QLatin1Char('(') + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    for (int first = 0; first < rows; first += chunk) {
        // The last statement takes what is left over; 25,000 lines go out in 125 statements, and
        // an empty list sends none.
        const int n = std::min(chunk, rows - first);
        QStringList all;
        for (int i = 0; i < n; ++i)
            all << one;
        c.exec(head + all.join(QStringLiteral(", ")), values.mid(first * columns, n * columns));
    }
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool quick = Bench::quick(argc, argv);
    const int drugs = quick ? 10000 : 100000;
    const int receipts = quick ? 500 : 5000;
    // One return for every 25th receipt: return r refers to receipt r * 25, so the last of 200
    // points at receipt 4,975, which exists.
    const int returns = receipts / 25;
    const int linesPerReceipt = 5;
    TestStore store;
    Connection &c = store.conn();
    BenchStore::generate(c, drugs, drugs * 10);

    const QDate day = c.serverNow().date();
    const QDateTime from(day, QTime(0, 0, 0));
    // Both bounds must enclose the generated times: the last of 5,000 receipts, 8 s apart from
    // 08:00, falls at 19:06:32.
    const QDateTime to(day, QTime(23, 0, 0));
    {
        // Receipts of one day, checked, from 08:00 every few seconds; lines
        // in the five rooms, in base units.
        Transaction t(c);
        QVariantList heads, lines, thHeads, thLines;
        for (int r = 0; r < receipts; ++r) {
            const QString no = QStringLiteral("SF%1").arg(r, 8, 10, QLatin1Char('0'));
            const QDateTime time = from.addSecs(8 * 3600 + r * 8);
            qint64 total = 0;
            for (int k = 0; k < linesPerReceipt; ++k) {
                const int i = ((r * linesPerReceipt + k) * 7919) % drugs;
                const qint64 qty = Money::fromInt(1 + k % 3).toStored().toLongLong();
                // The stored price is multiplied by the plain count, not by the stored quantity,
                // which would apply the scale twice. Drug 7919 on line k = 1 costs 2 + 62 = 64,
                // times 2 units is 128.
                const qint64 amount = Money::fromInt(2 + i % 97).toStored().toLongLong() * (1 + k % 3);
                total += amount;
                // The room moves on with each line, so a receipt's five lines touch all five
                // rooms; receipt 3 uses 4, 5, 1, 2, 3.
                lines << no << BenchStore::codesOf(i).mediId << QStringLiteral("B0001") << QStringLiteral("X")
                      << qty << qty << amount << QString::number(1 + (r + k) % 5);
            }
            // Appended after the lines because the header carries their total; the order must
            // match the column list of the insert below.
            heads << no << total << QStringLiteral("0001") << QStringLiteral("1") << time
                  << QString::number(r % 6) << QStringLiteral("0001") << time;
        }
        for (int r = 0; r < returns; ++r) {
            const QString no = QStringLiteral("ST%1").arg(r, 8, 10, QLatin1Char('0'));
            const QDateTime time = from.addSecs(9 * 3600 + r * 60);
            // The same formula as line k = 0 of receipt r * 25, so the return takes back that
            // line's drug, single unit and amount. Its room is chosen separately, by r % 5.
            const int i = ((r * 25 * linesPerReceipt) * 7919) % drugs;
            const qint64 qty = Money::fromInt(1).toStored().toLongLong();
            const qint64 amount = Money::fromInt(2 + i % 97).toStored().toLongLong();
            thHeads << no << QStringLiteral("SF%1").arg(r * 25, 8, 10, QLatin1Char('0')) << amount
                    << QStringLiteral("0001") << QStringLiteral("1") << time << QStringLiteral("0")
                    << QStringLiteral("0001") << time;
            thLines << no << BenchStore::codesOf(i).mediId << QStringLiteral("B0001") << QStringLiteral("X") << qty
                    << qty << amount << QString::number(1 + r % 5);
        }
        bulkInsert(c, QStringLiteral("INSERT INTO SaleForm (SaleFormNo, TotalMoney, UserID, StockID, SaleTime, saletype, "
                                     "CheckerID, CheckDate) VALUES "),
                   8, heads);
        bulkInsert(c, QStringLiteral("INSERT INTO SaleFormDetail (SaleFormNo, MediID, BatchNo, UnitID, Quantity, "
                                     "BaseConvert, Amount, StockID) VALUES "),
                   8, lines);
        bulkInsert(c, QStringLiteral("INSERT INTO SaleTHForm (SaleTHFormNo, SaleFormNo, THMoney, UserID, StockID, THTime, "
                                     "saletype, CheckerID, CheckDate) VALUES "),
                   9, thHeads);
        bulkInsert(c, QStringLiteral("INSERT INTO SaleTHFormDetail (SaleTHFormNo, MediID, BatchNo, UnitID, Quantity, "
                                     "BaseConvert, Amount, THStockID) VALUES "),
                   8, thLines);
        t.commit();
    }
    // Gives the planner statistics on the rows just loaded before the close is timed.
    if (c.engine() == Engine::Postgres)
        c.execScript(QStringLiteral("ANALYZE"));
    // Comes after the bulk load and before the clock starts, so only the close is measured with
    // durable commits.
    const QString engine = Bench::makeDurable(c);

    QElapsedTimer t;
    t.start();
    const RetailSettle::SaveResult r = RetailSettle::save(c, RetailSettle::Kind::Day, QStringLiteral("0001"), from, to);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    if (r.outcome != RetailSettle::SaveOutcome::Saved)
        qFatal("the day close was not saved: %s (%s)", qPrintable(r.error), qPrintable(r.lastStatement));
    // Counted after the time is taken, so this query does not add to it.
    const int rows = c.scalar(QStringLiteral("SELECT COUNT(*) FROM StockJsFormDetail WHERE StockJsFormNo = ?"),
                              {r.stockFormNo})
                         .toInt();
    std::printf("day close (%s) of %d receipts (%d lines) and %d returns in %d drugs: %.0f ms, %d stock settlement "
                "rows (target under 2000 ms)\n",
                qPrintable(engine), receipts, receipts * linesPerReceipt, returns, drugs, ms, rows);
    return 0;
}
