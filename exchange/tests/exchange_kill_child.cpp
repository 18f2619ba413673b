// The child of the exchange's sudden-death and hostile-file tests: does one
// piece of exchange work from start to end and prints what it did; the
// sudden-death test kills it with SIGKILL at random moments. The database values come as the test's: the
// embedded store by name in the program folder of CORVALIS_HOME (inherited),
// or the PostgreSQL server of CORVALIS_TEST_PG with the named database.
//
//   replay <head database> <day folder> <yyyy-MM-dd> <seed>
//       the head office replays the sales, returns and stock snapshot of every
//       store folder under the day folder, the stores in an order drawn from
//       the seed; prints "replayed <bills>"
//   upload <branch database> <head database> <store id> <send folder> <yyyy-MM-dd>
//       the branch uploads its sales; prints "uploaded <bills>"
//   read <exchange file>
//       reads the file through to its end, in a process whose file writes
//       stop at 64 MB and whose data at 1 GB (a file that fills the disk or
//       the memory cannot harm the machine); prints "read <rows> <ms>
//       <peak KB>" or "refused <ms> <peak KB> <reason>", the peak being the
//       program's largest resident size
#include "BranchUpload.h"
#include "Connection.h"
#include "ServerCatalog.h"
#include "TestSupport.h"
#include "UploadDayFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>

namespace {
bool open(Connection &c, const QString &database)
{
    QString err;
    if (c.open(testStoreValues(database), &err))
        return true;
    std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(database), qPrintable(err));
    return false;
}

// The test times the work from this line on.
void opened()
{
    std::printf("open\n");
    std::fflush(stdout);
}

int replay(const QString &database, const QString &root, const QDate &day, quint32 seed)
{
    Connection head(QStringLiteral("head"));
    if (!open(head, database))
        return 2;
    opened();
    QStringList stores = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    QRandomGenerator rng(seed);
    for (int i = int(stores.size()) - 1; i > 0; --i)
        stores.swapItemsAt(i, int(rng.bounded(i + 1)));
    int bills = 0;
    for (const QString &id : stores) {
        const QString folder = QDir(root).filePath(id);
        const auto file = [&folder](const QString &name) { return Exchange::filePath(folder, name); };
        bills += int(BranchUpload::replayBills(head, BranchUpload::Kind::Sale, id, file(UploadDayFiles::SaleHead),
                                               file(UploadDayFiles::SaleLines))
                         .size());
        bills += int(BranchUpload::replayBills(head, BranchUpload::Kind::SaleTh, id, file(UploadDayFiles::ReturnHead),
                                               file(UploadDayFiles::ReturnLines))
                         .size());
        BranchUpload::replayStock(head, id, day, file(UploadDayFiles::StockFile));
    }
    std::printf("replayed %d\n", bills);
    return 0;
}

// The largest resident size of this program since it started (VmHWM: the
// rusage figure also counts what the parent held when it forked).
long peakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

int readFile(const QString &path)
{
    const rlimit files{64L << 20, 64L << 20};
    const rlimit data{1L << 30, 1L << 30};
    std::signal(SIGXFSZ, SIG_IGN);
    if (setrlimit(RLIMIT_FSIZE, &files) != 0 || setrlimit(RLIMIT_DATA, &data) != 0) {
        std::fprintf(stderr, "cannot bound the process\n");
        return 2;
    }
    QElapsedTimer t;
    t.start();
    try {
        Exchange::FileReader f(path);
        QVector<QVector<QVariant>> rows;
        qlonglong n = 0;
        while (f.next(rows))
            n += rows.size();
        std::printf("read %lld %lld %ld\n", n, t.elapsed(), peakKb());
    } catch (const DbError &e) {
        std::printf("refused %lld %ld %s\n", t.elapsed(), peakKb(), e.text().toUtf8().constData());
    }
    return 0;
}

int upload(const QString &branchDb, const QString &headDb, const QString &storeId, const QString &send,
           const QDate &day)
{
    Connection branch(QStringLiteral("branch"));
    Connection head(QStringLiteral("headoffice"));
    if (!open(branch, branchDb) || !open(head, headDb))
        return 2;
    opened();
    const int sent = BranchUpload::uploadKind(branch, head, storeId, BranchUpload::Kind::Sale, day, send);
    std::printf("uploaded %d\n", sent);
    return 0;
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    registerAllServers();
    try {
        if (a.size() == 6 && a.at(1) == QLatin1String("replay"))
            return replay(a.at(2), a.at(3), QDate::fromString(a.at(4), Qt::ISODate), a.at(5).toUInt());
        if (a.size() == 3 && a.at(1) == QLatin1String("read"))
            return readFile(a.at(2));
        if (a.size() == 7 && a.at(1) == QLatin1String("upload"))
            return upload(a.at(2), a.at(3), a.at(4), a.at(5), QDate::fromString(a.at(6), Qt::ISODate));
    } catch (const DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 3;
    }
    std::fprintf(stderr, "usage: replay <db> <folder> <day> <seed> | upload <branch db> <head db> <store> <send> <day> | read <file>\n");
    return 1;
}
