// Confirmations under sudden death: a child process (branch_ac_kill_child)
// confirms the transfers waiting at the source in the branch's database in a
// loop and is killed with SIGKILL at random moments, many times. After a
// listing every transfer either still waits at the source with no checked
// confirmation here, or is flagged there with exactly one; the branch's
// stock is its opening plus the checked confirmations' lines, each booked
// once; and no number is used twice.
//
// And step by step: one confirmation of 20 盒 (the head office 30 -> 10)
// dies at each of its steps (the child kills itself there) or fails there as
// a lost COMMIT or connection would, on both engines and on mixed ones. The
// head office then tries to void the transfer: refused while the branch may
// hold the goods. After the repair road (the branch's listing) the transfer
// is flagged exactly when the branch booked it; confirmed again where it was
// not, the chain holds 30 盒, booked once.
#include "ChainStores.h"
#include "FormNoServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <QtTest>
#include <map>

using namespace AcTransFixture;

namespace {
const Money Opening = m("7");
constexpr int Transfers = 240;

QString childPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("branch_ac_kill_child"));
}
}

class TestBranchAcKill : public QObject {
    Q_OBJECT
private slots:
    void killedConfirmerNeverBooksTwiceNorLosesAFlag();
    void failureAtEachStep_data();
    void failureAtEachStep();
};

void TestBranchAcKill::failureAtEachStep_data()
{
    QTest::addColumn<QString>("engines");
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("kill");   // SIGKILL of the child; else a failure in the routine there
    for (const QString &e : ChainStores::engineNames())
        for (int step = 1; step <= 5; ++step)
            for (bool kill : {true, false})
                QTest::addRow("%s, step %d, %s", qPrintable(e), step, kill ? "killed" : "lost") << e << step << kill;
}

void TestBranchAcKill::failureAtEachStep()
{
    QFETCH(QString, engines);
    QFETCH(int, step);
    QFETCH(bool, kill);
    if (ChainStores::needsServer(engines) && !testingPostgres())
        QSKIP("two engines need the server of CORVALIS_TEST_PG");
    TestEnv env;
    ChainStores::Stores s(ChainStores::enginesOf(engines));
    const QString no = QStringLiteral("FD202612140010001000");
    makeTransfer(s.head, no, {m("20")});

    if (kill) {
        const auto spec = [](const TestDb &db) {
            return (db.onServer() ? QStringLiteral("pg:") : QStringLiteral("sq:")) + db.values().database;
        };
        QProcess child;
        if (qEnvironmentVariableIsSet("AC_KILL_DEBUG"))
            child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(childPath(), {spec(s.headDb), spec(s.branchDb), QStringLiteral("1"), QStringLiteral("kill"),
                                  QString::number(step), no});
        QVERIFY2(child.waitForStarted(), qPrintable(childPath()));
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    } else {
        FdAcTransServer::AcBill b = billFrom(s.head, no);
        const FdAcTransServer::ConfirmResult r = FdAcTransServer::confirm(s.branch, &s.head, b, Branch, Checker, [step](int at) {
            if (at == step)
                throw DbError(QStringLiteral("连接中断"));
        });
        // Refused before this store's commit; checked (the flag owed) after it.
        QCOMPARE(int(r.outcome), int(step < 4 ? FdAcTransServer::Outcome::Refused : FdAcTransServer::Outcome::CheckedFlagDue));
    }

    const auto checkedHere = [&] {
        return s.branch.scalar(QStringLiteral("SELECT COUNT(*) FROM FdAcTransform WHERE TransFormNo = ? AND FdCheckFlag <> ''"),
                               {no})
                   .toInt();
    };
    const bool booked = checkedHere() == 1;
    QCOMPARE(booked, step >= 4);
    // The head office tries to void it: never while the branch holds the goods.
    const QString voidText = TransferFixture::refusal([&] { TransferFixture::voidBill(s.head, no); });
    const bool voided = voidText.isEmpty();
    QVERIFY2(!(booked && voided), "a transfer the branch booked was voided");

    // The repair road: the branch's listing.
    FdAcTransServer::browseTransfers(s.branch, &s.head, HeadOffice, Branch);
    QCOMPARE(s.head.scalar(QStringLiteral("SELECT AcMark FROM FdTransForm WHERE TransFormNo = ?"), {no}).toString().trimmed(),
             QString());
    QCOMPARE(sourceFlag(s.head, no), booked ? QStringLiteral("1") : QString());
    QVERIFY(FdAcTransServer::sourcesWithFlagsDue(s.branch).isEmpty());
    if (!booked && !voided) {
        FdAcTransServer::AcBill again = billFrom(s.head, no);
        QCOMPARE(int(FdAcTransServer::confirm(s.branch, &s.head, again, Branch, Checker).outcome),
                 int(FdAcTransServer::Outcome::Checked));
    }
    QCOMPARE(checkedHere(), voided ? 0 : 1);
    QCOMPARE(s.branch.scalar(QStringLiteral("SELECT COUNT(*) FROM StockBooking WHERE BillKind = ?"), {FdAcTransServer::FormKind})
                 .toInt(),
             voided ? 0 : 1);
    QCOMPARE(s.chainPieces(D1), m("3600"));
    qInfo("%s: branch %s 盒, head office %s 盒, chain 30 盒", voided ? "voided" : "confirmed",
          qPrintable(boxes(s.branch, D1).toPlainString()),
          qPrintable(boxes(s.head, D1, TransferFixture::Room02).toPlainString()));
}

void TestBranchAcKill::killedConfirmerNeverBooksTwiceNorLosesAFlag()
{
    Stores s;
    for (const QString &d : {D1, D2}) {
        StoreFixture::addStock(s.source, TransferFixture::Room02, d, Batch, m("100000"));
        StoreFixture::addStock(s.branch, Room05, d, Batch, Opening);
    }
    QRandomGenerator rng(20261215);
    QStringList numbers;
    for (int i = 1; i <= Transfers; ++i) {
        const QString no = QStringLiteral("FD20261215%1%2").arg(i, 6, 10, QLatin1Char('0')).arg(HeadOffice);
        QVector<TransferFixture::Line> lines{{D1, Money::fromInt(1 + rng.bounded(5))}};
        if (rng.bounded(2))
            lines.push_back({D2, Money::fromInt(1 + rng.bounded(12)), m("0.335"), TransferFixture::Room02,
                             QStringLiteral("PI")});
        TransferFixture::save(s.source, transferBill(no), lines);
        TransferFixture::check(s.source, no);
        numbers << no;
    }
    const auto waiting = [&] {
        return s.source.scalar(QStringLiteral("SELECT COUNT(*) FROM FdTransForm WHERE FdCheckFlag = ''")).toInt();
    };

    QElapsedTimer clock;
    clock.start();
    int rounds = 0;
    while (clock.elapsed() < 90000 && rounds < 400 && waiting() > 12) {
        QProcess child;
        if (qEnvironmentVariableIsSet("AC_KILL_DEBUG"))
            child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(childPath(), {s.sourceDb.values().database, s.branchDb.values().database,
                                  QString::number(rng.generate())});
        QVERIFY2(child.waitForStarted(), qPrintable(childPath()));
        // The child needs a while to start (longer on the server engine, two
        // connections); until a first confirmation got through it gets longer.
        const int start = waiting() == Transfers ? 1500 : testingPostgres() ? 150 : 40;
        QThread::msleep(start + rng.bounded(160));
        child.kill();   // SIGKILL
        QVERIFY(child.waitForFinished(10000));
        ++rounds;
    }
    QVERIFY2(waiting() < Transfers, "no confirmation got through");

    const int due = s.branch.scalar(QStringLiteral("SELECT COUNT(*) FROM FdAcTransform WHERE FlagDue = 1")).toInt();
    // The listing first: it writes the flags left due.
    FdAcTransServer::browseTransfers(s.branch, &s.source, HeadOffice, Branch);
    QVERIFY(FdAcTransServer::sourcesWithFlagsDue(s.branch).isEmpty());

    // Each transfer: waiting with no checked confirmation, or flagged with one
    // whose lines are the transfer's.
    std::map<std::pair<QString, QString>, Money> expected;   // (drug, batch) -> smallest units
    int flagged = 0;
    for (const QString &no : numbers) {
        const QString flag = sourceFlag(s.source, no);
        const RowSet acs = s.branch.query(QStringLiteral("SELECT ACFormNo, FdCheckFlag FROM FdAcTransform WHERE TransFormNo = ?"),
                                          {no});
        QVERIFY2(acs.count() <= 1, qPrintable(no));
        const bool checked = acs.count() == 1 && !acs.value(0, 1).toString().trimmed().isEmpty();
        QCOMPARE(checked, flag == QLatin1String("1"));
        if (!checked)
            continue;
        ++flagged;
        const QString ac = acs.value(0, 0).toString().trimmed();
        const RowSet mine = s.branch.query(QStringLiteral("SELECT MediID, BatchNo, MinConvert FROM FdAcTransformdetail "
                                                          "WHERE ACFormNo = ? ORDER BY MediID"),
                                           {ac});
        const RowSet theirs = s.source.query(QStringLiteral("SELECT MediID, BatchNo, MinConvert FROM FdTransFormDetail "
                                                            "WHERE TransFormNo = ? ORDER BY MediID"),
                                             {no});
        QCOMPARE(mine.count(), theirs.count());
        for (int r = 0; r < mine.count(); ++r) {
            QCOMPARE(mine.value(r, 0).toString(), theirs.value(r, 0).toString());
            QCOMPARE(Money::fromStored(mine.value(r, 2)), Money::fromStored(theirs.value(r, 2)));
            expected[{mine.value(r, 0).toString().trimmed(), mine.value(r, 1).toString()}] +=
                Money::fromStored(mine.value(r, 2));
            // Booked once, by this bill.
            const RowSet bk = s.branch.query(QStringLiteral("SELECT COUNT(*), SUM(MinQuan) FROM StockBooking WHERE BillKind = ? "
                                                            "AND FormNo = ? AND MediID = ?"),
                                             {FdAcTransServer::FormKind, ac, mine.value(r, 0)});
            QCOMPARE(bk.value(0, 0).toInt(), 1);
            QCOMPARE(Money::fromStored(bk.value(0, 1)), Money::fromStored(mine.value(r, 2)));
        }
    }
    // Unchecked confirmations booked nothing.
    QCOMPARE(s.branch.scalar(QStringLiteral("SELECT COUNT(*) FROM StockBooking B INNER JOIN FdAcTransform A "
                                            "ON A.ACFormNo = B.FormNo WHERE B.BillKind = ? AND A.FdCheckFlag = ''"),
                             {FdAcTransServer::FormKind})
                 .toInt(),
             0);
    // Both drugs are of the rule 盒x10板x12片: 120 smallest units a box.
    for (const QString &d : {D1, D2}) {
        const Money received = expected[std::make_pair(d, Batch)];
        const Money stock = Money::fromStored(s.branch.scalar(
            QStringLiteral("SELECT MinConvert FROM Stock WHERE StockID = ? AND MediID = ? AND BatchNo = ?"), {Room05, d, Batch}));
        QCOMPARE(stock, Opening * 120 + received);
    }
    // The counter is past every kept number: the next one is new.
    Transaction t(s.branch);
    const QString next = FormNoServer::drawBillNo(s.branch, QStringLiteral("AC"), Branch, s.branch.serverNow().date());
    QCOMPARE(s.branch.scalar(QStringLiteral("SELECT COUNT(*) FROM FdAcTransform WHERE ACFormNo = ?"), {next}).toInt(), 0);
    qInfo("%d kills, %d of %d transfers confirmed, %d flags left due", rounds, flagged, Transfers, due);
}

QTEST_GUILESS_MAIN(TestBranchAcKill)
#include "tst_branch_ac_kill.moc"
