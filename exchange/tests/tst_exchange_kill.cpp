// The exchange under sudden death. A child program (exchange_kill_child,
// built beside this test) does the work and is killed with SIGKILL at random
// moments, many times:
// - the head office replays one day's files of four branches (sales with
//   their lines, returns, the stock snapshot); after every kill it holds
//   whole kinds of whole bills only, and once a run has gone through, its
//   copies equal those of an unkilled run into a second database;
// - a branch uploads its sales, killed anywhere and also right after the head
//   office committed but before the branch marked its bills; after each kill
//   a marked bill is at the head office, and after a last run every bill is
//   there once with all its lines and every bill is marked.
#include "Connection.h"
#include "TestSupport.h"
#include "UploadDayFiles.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>
#include <QtTest>

namespace {
const QStringList Branches{QStringLiteral("1001"), QStringLiteral("1002"), QStringLiteral("1003"),
                           QStringLiteral("1004")};

QString childPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/exchange_kill_child");
}

// A bill kind at the head office: its header and line copies, the bill
// number and the header's amount, the sum of its lines' amounts.
struct BillKind {
    QString head, lines, number, total;
};
const BillKind Sales{QStringLiteral("FdSaleForm"), QStringLiteral("FdSaleFormDetail"), QStringLiteral("SaleFormNo"),
                     QStringLiteral("TotalMoney")};
const BillKind Returns{QStringLiteral("FdSaleTHForm"), QStringLiteral("FdSaleTHFormDetail"),
                       QStringLiteral("SaleTHFormNo"), QStringLiteral("THMoney")};

// Every row of a table as text, in the order of all its columns.
QStringList dump(Connection &c, const QString &table, const QString &where = {}, const QVariantList &args = {},
                 const QStringList &only = {})
{
    QStringList cols = only;
    if (cols.isEmpty())
        for (const Exchange::Column &col : Exchange::tableColumns(c, table))
            cols << col.name;
    QStringList order;
    for (int i = 1; i <= cols.size(); ++i)
        order << QString::number(i);
    // Table and column names come from the schema and this file, never from outside.
    const RowSet rs = c.query(QStringLiteral("SELECT %1 FROM %2 %3 ORDER BY %4")
                                  .arg(cols.join(QStringLiteral(", ")), table, where, order.join(QStringLiteral(", "))),
                              args);
    QStringList out;
    out.reserve(rs.count());
    for (int r = 0; r < rs.count(); ++r) {
        QStringList v;
        for (int k = 0; k < cols.size(); ++k)
            v << (rs.value(r, k).isNull() ? QStringLiteral("<null>") : rs.value(r, k).toString());
        out << v.join(QLatin1Char('|'));
    }
    return out;
}

// Bills torn, doubled or without a header; none of them may ever be seen.
QString broken(Connection &c, const BillKind &k)
{
    const int torn = c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 H WHERE H.%3 <> COALESCE((SELECT SUM(D.Amount) "
                                             "FROM %2 D WHERE D.Fdid = H.Fdid AND D.%4 = H.%4), -1)")
                                  .arg(k.head, k.lines, k.total, k.number))
                         .toInt();
    const int orphans = c.scalar(QStringLiteral("SELECT COUNT(*) FROM %2 D WHERE NOT EXISTS "
                                                "(SELECT 1 FROM %1 H WHERE H.Fdid = D.Fdid AND H.%3 = D.%3)")
                                     .arg(k.head, k.lines, k.number))
                            .toInt();
    const int twice = c.scalar(QStringLiteral("SELECT COUNT(*) FROM (SELECT Fdid, %2 FROM %1 GROUP BY Fdid, %2 "
                                              "HAVING COUNT(*) > 1) X")
                                   .arg(k.head, k.number))
                          .toInt();
    if (torn == 0 && orphans == 0 && twice == 0)
        return {};
    return QStringLiteral("%1: %2 torn, %3 lines without a header, %4 twice").arg(k.head).arg(torn).arg(orphans).arg(twice);
}

// Rows of a table per store.
QHash<QString, int> perStore(Connection &c, const QString &table)
{
    QHash<QString, int> n;
    const RowSet rs = c.query(QStringLiteral("SELECT Fdid, COUNT(*) FROM %1 GROUP BY Fdid").arg(table));
    for (int r = 0; r < rs.count(); ++r)
        n[rs.value(r, 0).toString()] = rs.value(r, 1).toInt();
    return n;
}

// A child started and, once it has opened its connections (it says so on
// its first line), left running for `life` microseconds; then killed.
// Returns true when the kill ended it, false when it had finished.
bool runAndKill(const QStringList &args, qint64 life, bool beforeOpen)
{
    QProcess child;
    child.start(childPath(), args);
    if (!child.waitForStarted(10000))
        qFatal("the child did not start: %s", qPrintable(child.errorString()));
    if (!beforeOpen)
        child.waitForReadyRead(10000);
    QThread::usleep(quint64(life));
    child.kill();   // SIGKILL
    child.waitForFinished(10000);
    if (child.exitStatus() == QProcess::CrashExit)
        return true;
    if (child.exitCode() != 0)
        qFatal("the child failed: %s", child.readAllStandardError().constData());
    return false;
}

// A child run to its end; returns its last line and how long its work took
// after it had opened its connections (microseconds).
QString runToEnd(const QStringList &args, qint64 *workUs = nullptr)
{
    QProcess child;
    child.start(childPath(), args);
    if (!child.waitForStarted(10000))
        qFatal("the child did not start: %s", qPrintable(child.errorString()));
    QElapsedTimer t;
    child.waitForReadyRead(60000);
    t.start();
    if (!child.waitForFinished(120000))
        qFatal("the child did not finish");
    if (workUs)
        *workUs = t.nsecsElapsed() / 1000;
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        qFatal("the child failed: %s", child.readAllStandardError().constData());
    const QList<QByteArray> lines = child.readAllStandardOutput().trimmed().split('\n');
    return QString::fromUtf8(lines.last());
}
}

class TestExchangeKill : public QObject {
    Q_OBJECT
private slots:
    void killedReplayEqualsUnkilled();
    void uploadKilledBeforeItsMarks();
};

void TestExchangeKill::killedReplayEqualsUnkilled()
{
    TestStore store;
    Connection &head = store.conn();
    TestDb refDb(QStringLiteral("ref"));
    Connection ref(QStringLiteral("reference"));
    refDb.migrate(ref);

    // The day's files of four branches.
    const QDate day(2026, 12, 14);
    const QString root = store.env.file(QStringLiteral("day"));
    const UploadDayFiles::Tables tables = UploadDayFiles::branchTables(head);
    QHash<QString, UploadDayFiles::Written> written;
    int sales = 0, lines = 0, bills = 0;
    for (int i = 0; i < Branches.size(); ++i) {
        UploadDayFiles::Shape shape;
        shape.sales = 80 + 20 * i;
        shape.returns = 4 + i;
        shape.stockRows = 120;
        written[Branches[i]] = UploadDayFiles::write(tables, QDir(root).filePath(Branches[i]), Branches[i], day, shape,
                                                     20261214u + quint32(i));
        sales += written[Branches[i]].sales;
        lines += written[Branches[i]].saleLines;
        bills += written[Branches[i]].sales + written[Branches[i]].returns;
    }
    const QString dayText = day.toString(Qt::ISODate);

    // The unkilled run; its length sets the moments of the kills.
    qint64 workUs = 0;
    QCOMPARE(runToEnd({QStringLiteral("replay"), refDb.values().database, root, dayText, QStringLiteral("1")}, &workUs),
             QStringLiteral("replayed %1").arg(bills));

    // The kills. Between them some stores lose their copies, whole or some
    // bills, so the replays have work to do; after each kill every kind of
    // every store is as it was before the run or complete, never between.
    const QStringList tablesOfKinds{Sales.head, Sales.lines, Returns.head, Returns.lines, QStringLiteral("StockByFd")};
    const auto counts = [&] {
        QVector<QHash<QString, int>> n;
        for (const QString &t : tablesOfKinds)
            n << perStore(head, t);
        return n;
    };
    QRandomGenerator rng(20261215);
    QElapsedTimer clock;
    clock.start();
    int rounds = 0, killed = 0;
    while (clock.elapsed() < 20000 && rounds < 300) {
        if (rng.bounded(2) == 0) {
            const QString id = Branches.at(int(rng.bounded(int(Branches.size()))));
            Transaction t(head);
            if (rng.bounded(2) == 0) {
                for (const QString &table : tablesOfKinds)
                    head.exec(QStringLiteral("DELETE FROM %1 WHERE Fdid = ?").arg(table), {id});
            } else {
                // Every third bill of both kinds goes, with its lines.
                for (const BillKind &k : {Sales, Returns}) {
                    const QString pick = QStringLiteral("SELECT %1 FROM %2 WHERE Fdid = ? AND CAST(SUBSTR(%1, 11, 6) "
                                                        "AS INTEGER) % 3 = ?")
                                             .arg(k.number, k.head);
                    const QVariantList args{id, int(rng.bounded(3))};
                    head.exec(QStringLiteral("DELETE FROM %1 WHERE Fdid = ? AND %2 IN (%3)").arg(k.lines, k.number, pick),
                              QVariantList{id} + args);
                    head.exec(QStringLiteral("DELETE FROM %1 WHERE Fdid = ? AND %2 IN (%3)").arg(k.head, k.number, pick),
                              QVariantList{id} + args);
                }
            }
            t.commit();
        }
        const QVector<QHash<QString, int>> before = counts();
        const bool early = rng.bounded(6) == 0;
        // Most runs have only the lost copies to replay: a shorter life than the whole day's.
        const qint64 life = early ? qint64(rng.bounded(30000)) : qint64(rng.bounded(quint32(workUs * 7 / 10 + 1)));
        killed += runAndKill({QStringLiteral("replay"), head.values().database, root, dayText,
                              QString::number(rng.generate())},
                             life, early);
        ++rounds;
        for (const BillKind &k : {Sales, Returns})
            QVERIFY2(broken(head, k).isEmpty(), qPrintable(broken(head, k)));
        const QVector<QHash<QString, int>> after = counts();
        for (const QString &id : Branches) {
            const UploadDayFiles::Written &w = written[id];
            const int whole[] = {w.sales, w.saleLines, w.returns, w.returnLines, w.stockRows};
            for (int t = 0; t < tablesOfKinds.size(); ++t)
                QVERIFY2(after[t].value(id) == before[t].value(id) || after[t].value(id) == whole[t],
                         qPrintable(QStringLiteral("%1 of %2: %3 rows, before the run %4, whole %5")
                                        .arg(tablesOfKinds[t], id)
                                        .arg(after[t].value(id))
                                        .arg(before[t].value(id))
                                        .arg(whole[t])));
        }
    }

    // A run that goes through, then the copies equal the unkilled run's.
    runToEnd({QStringLiteral("replay"), head.values().database, root, dayText, QStringLiteral("2")});
    for (const QString &table : {Sales.head, Sales.lines, Returns.head, Returns.lines, QStringLiteral("StockByFd")}) {
        const QStringList got = dump(head, table), want = dump(ref, table);
        QCOMPARE(got.size(), want.size());
        QCOMPARE(got, want);
    }
    QCOMPARE(head.scalar(QStringLiteral("SELECT COUNT(*) FROM FdSaleForm")).toInt(), sales);
    QCOMPARE(head.scalar(QStringLiteral("SELECT COUNT(*) FROM FdSaleFormDetail")).toInt(), lines);
    for (const BillKind &k : {Sales, Returns})
        QVERIFY2(broken(head, k).isEmpty(), qPrintable(broken(head, k)));
    qInfo("%d rounds, %d killed, the unkilled replay took %lld ms", rounds, killed, workUs / 1000);
}

namespace {
// Checked sales of the branch, TotalMoney the sum of their lines.
void addSales(Connection &branch, const QString &storeId, const QDate &day, int from, int count, QRandomGenerator &rng)
{
    Transaction t(branch);
    for (int s = from; s < from + count; ++s) {
        const QString no = UploadDayFiles::detail::billNo(QStringLiteral("SF"), day, s, storeId);
        const QDateTime at(day, QTime(8, 0).addSecs(s));
        const int n = 1 + int(rng.bounded(6));
        Money total;
        for (int k = 0; k < n; ++k) {
            const Money price = Money::fromRaw(10000 + qint64(rng.bounded(900000)));
            const Money qty = Money::fromInt(1 + rng.bounded(3));
            const Money amount = Money::lineAmount(price, qty);
            total += amount;
            branch.exec(QStringLiteral("INSERT INTO SaleFormDetail (SaleFormNo, MediID, BatchNo, UnitID, SalePrice, Quantity, "
                                       "Amount, MinConvert, BaseConvert, UserID, StockID, SalerID) "
                                       "VALUES (?, ?, 'B1', 'HE', ?, ?, ?, ?, ?, '0002', '01', '0002')"),
                        {no, QStringLiteral("M%1").arg(k + 1), price.toStored(), qty.toStored(), amount.toStored(),
                         (qty * 10).toStored(), qty.toStored()});
        }
        branch.exec(QStringLiteral("INSERT INTO SaleForm (SaleFormNo, TotalMoney, PayMoney, UserID, SalerID, StockID, "
                                   "SaleTime, saletype, CheckerID, CheckDate) VALUES (?, ?, ?, '0002', '0002', '01', ?, '0', "
                                   "'0002', ?)"),
                    {no, total.toStored(), total.toStored(), at, at});
    }
    t.commit();
}
}

void TestExchangeKill::uploadKilledBeforeItsMarks()
{
    TestStore store;
    Connection &head = store.conn();
    TestDb branchDb(QStringLiteral("branch"));
    Connection branch(QStringLiteral("branch"));
    branchDb.migrate(branch);
    const QString storeId = QStringLiteral("1001");
    const QDate day(2026, 12, 14);
    const QString send = store.env.file(QStringLiteral("Send"));
    QDir().mkpath(send);
    QRandomGenerator rng(20261216);
    int next = 1;
    addSales(branch, storeId, day, next, 40, rng);
    next += 40;
    const QStringList upload{QStringLiteral("upload"), branchDb.values().database, head.values().database, storeId, send,
                             day.toString(Qt::ISODate)};
    const auto headBills = [&] {
        return head.scalar(QStringLiteral("SELECT COUNT(*) FROM FdSaleForm WHERE Fdid = ?"), {storeId}).toInt();
    };

    const auto markedBills = [&] {
        return branch.scalar(QStringLiteral("SELECT COUNT(*) FROM SaleForm WHERE SendFlag = 1")).toInt();
    };
    // A marked bill is always at the head office, and no bill is there twice
    // or torn.
    const auto checkMarks = [&]() -> QString {
        QSet<QString> there;
        const RowSet h = head.query(QStringLiteral("SELECT SaleFormNo FROM FdSaleForm WHERE Fdid = ?"), {storeId});
        for (int r = 0; r < h.count(); ++r)
            there.insert(h.value(r, 0).toString());
        const RowSet marked = branch.query(QStringLiteral("SELECT SaleFormNo FROM SaleForm WHERE SendFlag = 1"));
        for (int r = 0; r < marked.count(); ++r)
            if (!there.contains(marked.value(r, 0).toString()))
                return marked.value(r, 0).toString() + QStringLiteral(" is marked sent but not at the head office");
        return broken(head, Sales);
    };

    // A first upload, run through, sets the moments of the kills.
    qint64 workUs = 0;
    QCOMPARE(runToEnd(upload, &workUs), QStringLiteral("uploaded 40"));
    QVERIFY2(checkMarks().isEmpty(), qPrintable(checkMarks()));

    QElapsedTimer clock;
    clock.start();
    int rounds = 0, killed = 0, between = 0;
    while (clock.elapsed() < 18000 && rounds < 300) {
        // New sales for every round, so each upload has bills to send.
        const int fresh = 1 + int(rng.bounded(3));
        addSales(branch, storeId, day, next, fresh, rng);
        next += fresh;
        if (rounds % 3 != 2) {
            const bool early = rng.bounded(6) == 0;
            const qint64 life = early ? qint64(rng.bounded(30000)) : qint64(rng.bounded(quint32(workUs * 6 / 5 + 1)));
            killed += runAndKill(upload, life, early);
        } else if (rounds % 2 == 0) {
            // The branch's bills are held by another workstation's write, so the
            // upload's marks wait; the child is killed as soon as the head
            // office has committed the bills.
            const int before = headBills();
            branch.begin();
            branch.exec(QStringLiteral("UPDATE SaleForm SET SendFlag = 0 WHERE SendFlag = 0"));
            QProcess child;
            child.start(childPath(), upload);
            QVERIFY(child.waitForStarted(10000));
            QElapsedTimer waited;
            waited.start();
            bool committed = false;
            while (!(committed = headBills() > before) && waited.elapsed() < 3000
                   && child.state() == QProcess::Running)
                QThread::usleep(500);
            if (committed) {
                child.kill();
                child.waitForFinished(10000);
                QCOMPARE(child.exitStatus(), QProcess::CrashExit);
                ++between;
                ++killed;
            }
            branch.rollback();
            if (!committed) {
                QVERIFY(child.waitForFinished(30000));
                QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                         child.readAllStandardError().constData());
            }
        } else {
            // The head office's copies are held by another writer: the upload
            // cannot commit there, and meanwhile the branch marks nothing.
            const int marked = markedBills();
            head.begin();
            if (head.engine() == Engine::Postgres)
                head.execScript(QStringLiteral("LOCK TABLE FdSaleForm IN EXCLUSIVE MODE"));
            QProcess child;
            child.start(childPath(), upload);
            QVERIFY(child.waitForStarted(10000));
            QThread::msleep(300 + rng.bounded(500));
            const int markedMeanwhile = markedBills();
            child.kill();
            child.waitForFinished(10000);
            head.rollback();
            QCOMPARE(markedMeanwhile, marked);
            ++killed;
        }
        ++rounds;
        const QString fault = checkMarks();
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // The last run goes through: every bill once with all its lines, every
    // bill marked; the run after it sends nothing.
    runToEnd(upload);
    const QString fault = checkMarks();
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QCOMPARE(branch.scalar(QStringLiteral("SELECT COUNT(*) FROM SaleForm WHERE SendFlag <> 1")).toInt(), 0);
    QCOMPARE(headBills(), next - 1);
    QStringList headCols;
    for (const Exchange::Column &c : Exchange::tableColumns(branch, QStringLiteral("SaleForm")))
        if (c.name.compare(QLatin1String("SendFlag"), Qt::CaseInsensitive) != 0)
            headCols << c.name;
    QStringList lineCols;
    for (const Exchange::Column &c : Exchange::tableColumns(branch, QStringLiteral("SaleFormDetail")))
        lineCols << c.name;
    const QString mine = QStringLiteral("WHERE Fdid = ?");
    QCOMPARE(dump(head, Sales.head, mine, {storeId}, headCols), dump(branch, QStringLiteral("SaleForm"), {}, {}, headCols));
    QCOMPARE(dump(head, Sales.lines, mine, {storeId}, lineCols),
             dump(branch, QStringLiteral("SaleFormDetail"), {}, {}, lineCols));
    QCOMPARE(runToEnd(upload), QStringLiteral("uploaded 0"));
    QVERIFY2(between > 0, "no upload was killed between the head office's commit and the marks");
    qInfo("%d rounds, %d killed, %d of them between the head office's commit and the marks", rounds, killed, between);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestExchangeKill t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_exchange_kill.moc"
