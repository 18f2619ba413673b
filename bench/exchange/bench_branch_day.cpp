// One day's upload of the branch stores replayed at the head office: 500
// branches (--quick: 5), each with 1,000 sales of 5 lines, 50 returns of 100
// lines and a stock snapshot of 2,000 rows, as files of their "Send" folders
// (written straight from rows made in memory, columns as the branch tables
// of a migrated store have them). The head office replays every branch's
// sales, returns and stock, each kind in a transaction of its own, on the
// engine under test with durable commits; then the same day again, which
// must add nothing and take no longer. Target: the day under 10 minutes on
// PostgreSQL.
#include "../common/BenchDurable.h"
#include "../common/BenchSupport.h"
#include "BranchUpload.h"
#include "TestSupport.h"
#include "UploadDayFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <cstdio>
#include <sys/resource.h>

namespace {
const QStringList Tables{QStringLiteral("FdSaleForm"), QStringLiteral("FdSaleFormDetail"), QStringLiteral("FdSaleTHForm"),
                         QStringLiteral("FdSaleTHFormDetail"), QStringLiteral("StockByFd")};

QVector<qint64> rowCounts(Connection &c)
{
    QVector<qint64> n;
    for (const QString &t : Tables)
        n << c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(t)).toLongLong();
    return n;
}

// This process's processor time so far (user and system), in seconds: the
// rest of a pass is the database server's work and the waits for it.
double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Pass {
    double sales = 0, returns = 0, stock = 0;   // seconds
    qint64 added = 0;
    qint64 statements = 0;
    double cpu = 0;
    double total() const { return sales + returns + stock; }
};

Pass replayDay(Connection &c, const QString &root, const QStringList &stores, const QDate &day)
{
    Pass p;
    const qint64 sent0 = c.statementsSent();
    const double cpu0 = cpuSeconds();
    QElapsedTimer t;
    for (const QString &id : stores) {
        const QString folder = QDir(root).filePath(id);
        const auto file = [&folder](const QString &name) { return Exchange::filePath(folder, name); };
        t.start();
        p.added += BranchUpload::replayBills(c, BranchUpload::Kind::Sale, id, file(UploadDayFiles::SaleHead),
                                             file(UploadDayFiles::SaleLines))
                       .size();
        p.sales += double(t.nsecsElapsed()) / 1e9;
        t.start();
        p.added += BranchUpload::replayBills(c, BranchUpload::Kind::SaleTh, id, file(UploadDayFiles::ReturnHead),
                                             file(UploadDayFiles::ReturnLines))
                       .size();
        p.returns += double(t.nsecsElapsed()) / 1e9;
        t.start();
        BranchUpload::replayStock(c, id, day, file(UploadDayFiles::StockFile));
        p.stock += double(t.nsecsElapsed()) / 1e9;
    }
    p.statements = c.statementsSent() - sent0;
    p.cpu = cpuSeconds() - cpu0;
    return p;
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool quick = Bench::quick(argc, argv);
    const int branches = quick ? 5 : 500;
    UploadDayFiles::Shape shape;
    shape.sales = 1000;
    shape.minLines = shape.maxLines = 5;
    shape.returns = 50;
    shape.returnLines = 100;
    shape.stockRows = 2000;

    TestStore store;
    Connection &c = store.conn();
    const QDate day = c.serverNow().date();
    const QString root = store.env.file(QStringLiteral("day"));
    QStringList stores;
    for (int i = 0; i < branches; ++i)
        stores << QString::number(1001 + i);

    // The files, as the branches' uploads leave them.
    QElapsedTimer t;
    t.start();
    const UploadDayFiles::Tables tables = UploadDayFiles::branchTables(c);
    UploadDayFiles::Written all;
    for (int i = 0; i < branches; ++i) {
        const UploadDayFiles::Written w
            = UploadDayFiles::write(tables, QDir(root).filePath(stores[i]), stores[i], day, shape, 7001u + quint32(i));
        all.sales += w.sales;
        all.saleLines += w.saleLines;
        all.returns += w.returns;
        all.returnLines += w.returnLines;
        all.stockRows += w.stockRows;
    }
    const double generated = double(t.nsecsElapsed()) / 1e9;
    qint64 bytes = 0;
    for (const QString &id : stores)
        for (const QFileInfo &f : QDir(QDir(root).filePath(id)).entryInfoList(QDir::Files))
            bytes += f.size();

    // Reading the files alone: the part of the replay that is not the database's.
    t.start();
    qint64 read = 0;
    for (const QString &id : stores)
        for (const QString &name : {UploadDayFiles::SaleHead, UploadDayFiles::SaleLines, UploadDayFiles::ReturnHead,
                                    UploadDayFiles::ReturnLines, UploadDayFiles::StockFile})
            read += Exchange::ReadExchangeFile(Exchange::filePath(QDir(root).filePath(id), name)).rows.size();
    const double reading = double(t.nsecsElapsed()) / 1e9;

    std::printf("files of one day of %d branches written: %d sales with %d lines, %d returns with %d lines, %d stock "
                "rows, %.0f MB, in %.1f s; read back alone in %.1f s (%lld rows)\n",
                branches, all.sales, all.saleLines, all.returns, all.returnLines, all.stockRows, double(bytes) / 1e6,
                generated, reading, read);
    std::fflush(stdout);

    const QString engine = Bench::makeDurable(c);
    const Pass first = replayDay(c, root, stores, day);
    const QVector<qint64> after1 = rowCounts(c);
    std::printf("the day replayed at the head office (%s): %.1f s (sales %.1f s, returns %.1f s, stock %.1f s), "
                "%lld bills added, %lld statements, %.1f s of it this process's processor time (target for 500 branches: "
                "under 600 s)\n",
                qPrintable(engine), first.total(), first.sales, first.returns, first.stock, first.added,
                first.statements, first.cpu);
    std::fflush(stdout);
    const Pass second = replayDay(c, root, stores, day);
    const QVector<qint64> after2 = rowCounts(c);
    const bool same = after1 == after2;
    const bool whole = after1 == QVector<qint64>{all.sales, all.saleLines, all.returns, all.returnLines, all.stockRows};
    std::printf("the same day replayed again: %.1f s (sales %.1f s, returns %.1f s, stock %.1f s), %lld bills added, "
                "%lld statements, %.1f s processor time; rows %s, %s (target no longer and nothing changed)\n",
                second.total(), second.sales, second.returns, second.stock, second.added, second.statements, second.cpu,
                same ? "unchanged" : "CHANGED", whole ? "every row of the files there once" : "ROWS MISSING OR TWICE");
    return same && whole && second.added == 0 ? 0 : 1;
}
