// Stocktaking sheets of a big warehouse: in a generated store of 100,000
// drugs and 1,000,000 stock rows (--quick: 20,000 and 200,000), warehouse
// "1" holds a fifth of the rows. A sheet by batch (one line a stock row) and
// a sheet by drug (one line a drug) are each taken and saved in one durable
// transaction, as the sheet window does, on the engine under test
// (PostgreSQL when CORVALIS_TEST_PG is set). Target: each under 5 s; in full
// mode the program exits with 1 when one is slower.
#include "../common/BenchDurable.h"
#include "../common/BenchSupport.h"
#include "BenchStore.h"
#include "Procedures.h"
#include "Stocktaking.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

namespace {
const char *const QtyNames[10] = {"UpStockQuan", "JHQUan",       "Thquan",   "RiseQuan",   "LossQuan",
                                  "TransInQuan", "TransOutQuan", "SaleQuan", "SaleTHQuan", "StockQuan"};

// Takes and saves one sheet; returns the lines written and the seconds the take took.
int takeAndSave(Connection &c, bool byBatch, const QString &no, double &takeSecs)
{
    QElapsedTimer timer;
    timer.start();
    Transaction t(c);
    const RowSet rs = Procedures::call(c, byBatch ? QStringLiteral("Lsp_SelPDByBatchNo") : QStringLiteral("hsp_SelPDInfo"),
                                       {QStringLiteral("1"), 3})
                          .rows;
    takeSecs = timer.nsecsElapsed() / 1e9;
    Procedures::call(c, byBatch ? QStringLiteral("Lsp_PDBatchNoAdd") : QStringLiteral("Hsp_PDFormAdd"),
                     {no, QStringLiteral("1"), 3, QStringLiteral("0001"), 0});
    QVariantList drugs, costs, units, batches, qty[10];
    int idx[10];
    for (int k = 0; k < 10; ++k)
        idx[k] = rs.columnIndex(QString::fromLatin1(QtyNames[k]));
    const int iMedi = rs.columnIndex(QStringLiteral("MediId")), iCost = rs.columnIndex(QStringLiteral("CostPrice")),
              iUnit = rs.columnIndex(QStringLiteral("unit")), iBatch = rs.columnIndex(QStringLiteral("BatchNo"));
    for (int r = 0; r < rs.count(); ++r) {
        const QVector<QVariant> &row = rs.row(r);
        drugs << row.at(iMedi);
        costs << row.at(iCost);
        units << row.at(iUnit).toString().section(QLatin1Char('-'), 0, 0);
        if (byBatch)
            batches << row.at(iBatch);
        for (int k = 0; k < 10; ++k)
            qty[k] << row.at(idx[k]);
    }
    QVariantList args{no, drugs, costs, units};
    if (byBatch)
        args << QVariant(batches);
    for (const QVariantList &q : qty)
        args << QVariant(q);
    args << 0 << QStringLiteral("0001");
    Procedures::call(c, byBatch ? QStringLiteral("Lsp_PDBatchNoDetailAdd") : QStringLiteral("Hsp_PDFormDetailAdd"), args);
    t.commit();
    return rs.count();
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool quick = Bench::quick(argc, argv);
    const int drugs = quick ? 20000 : 100000;
    const int stockRows = quick ? 200000 : 1000000;
    TestStore store;
    Connection &c = store.conn();
    BenchStore::generate(c, drugs, stockRows);
    if (!c.scalar(QStringLiteral("SELECT UserID FROM Users WHERE UserID = '0001'")).isValid())
        c.exec(QStringLiteral("INSERT INTO Users (UserID, UserName, Enable, Password) VALUES ('0001', 'bench', 1, 'x')"));
    const QString engine = Bench::makeDurable(c);

    bool slow = false;
    const struct {
        bool byBatch;
        const char *what;
        const char *no;
    } sheets[] = {{true, "sheet by batch", "PB202612130000011000"}, {false, "sheet by drug", "PD202612130000011000"}};
    std::printf("engine: %s, %d drugs, %d stock rows\n", qPrintable(engine), drugs, stockRows);
    for (const auto &s : sheets) {
        QElapsedTimer timer;
        timer.start();
        double takeSecs = 0;
        const int lines = takeAndSave(c, s.byBatch, QString::fromLatin1(s.no), takeSecs);
        const double secs = timer.nsecsElapsed() / 1e9;
        std::printf("%s, taken and saved: %d lines in %.2f s (take %.2f s; target under 5 s)\n", s.what, lines, secs,
                    takeSecs);
        slow = slow || secs >= 5.0;
    }
    return !quick && slow ? 1 : 0;
}
