// Confirmation of received transfers on the database side, on the engine
// under test with the sending store and the receiving branch as databases of
// their own: the confirmation that books the goods once and marks the
// transfer at the source, the refusals that leave both stores as they were,
// two workstations confirming one transfer, a failure at each step of the
// two-database routine and the repair of a flag left due, a check whose
// commit fails here (a disk that fails to sync the log, a lost reply), the
// head office's confirmation of a branch's return, and the confirmation's
// print reads.
#include "AcTransFixture.h"
#include "PgCommitCut.h"
#include "Procedures.h"
#include "WalSyncFault.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using namespace AcTransFixture;
using FdAcTransServer::Outcome;

namespace {
const QString Trans = QStringLiteral("FD202612140000011000");
const QString Trans2 = QStringLiteral("FD202612140000021000");

FdAcTransServer::ConfirmResult confirmAt(Stores &s, FdAcTransServer::AcBill &b, const QString &checker = Checker,
                                         const std::function<void(int)> &probe = {})
{
    return FdAcTransServer::confirm(s.branch, &s.source, b, Branch, checker, probe);
}

QVariant acHead(Connection &c, const QString &column, const QString &transNo = Trans)
{
    return c.scalar(QStringLiteral("SELECT %1 FROM FdAcTransform WHERE TransFormNo = ?").arg(column), {transNo});
}

// A confirmation of the transfer as another workstation: its own connections.
class Confirmer : public QThread {
public:
    Confirmer(const ConnValues &source, const ConnValues &branch, int id) : m_source(source), m_branch(branch), m_id(id) {}
    Outcome outcome = Outcome::Unknown;
    QString error;

protected:
    void run() override
    {
        Connection src(QStringLiteral("src%1").arg(m_id));
        Connection here(QStringLiteral("here%1").arg(m_id));
        if (!src.open(m_source, &error) || !here.open(m_branch, &error))
            return;
        try {
            FdAcTransServer::AcBill b = billFrom(src, Trans);
            outcome = FdAcTransServer::confirm(here, &src, b, Branch, Checker).outcome;
        } catch (const DbError &e) {
            error = e.text();
        }
        src.close();
        here.close();
    }

private:
    ConnValues m_source, m_branch;
    int m_id;
};

// The check procedure of one saved confirmation, as another workstation.
class ProcChecker : public QThread {
public:
    ProcChecker(const ConnValues &branch, const QString &acNo, int id) : m_branch(branch), m_acNo(acNo), m_id(id) {}
    bool booked = false;
    QString error;

protected:
    void run() override
    {
        Connection here(QStringLiteral("proc%1").arg(m_id));
        if (!here.open(m_branch, &error))
            return;
        try {
            Transaction t(here);
            Procedures::call(here, QStringLiteral("hsp_FdAcTransFormCheck"), {m_acNo, Trans, 0, Checker, 0});
            t.commit();
            booked = true;
        } catch (const DbError &e) {
            error = e.text();
        }
        here.close();
    }

private:
    ConnValues m_branch;
    QString m_acNo;
    int m_id;
};

// On the server engine: a COMMIT that writes `table` waits, inside the
// commit, for the advisory lock `key` (a rule checked at the commit).
void commitWaitsForLock(Connection &c, const QString &table, const QString &events, int key)
{
    c.execScript(QStringLiteral("CREATE FUNCTION test_commit_waits() RETURNS trigger AS $$ BEGIN PERFORM "
                                "pg_advisory_xact_lock(%1); RETURN NULL; END $$ LANGUAGE plpgsql;\n"
                                "CREATE CONSTRAINT TRIGGER test_commit_waits AFTER %2 ON %3 "
                                "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION test_commit_waits()")
                     .arg(key)
                     .arg(events, table));
}

// True once the server process `pid` has ended.
bool serverProcessGone(Connection &c, qint64 pid)
{
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE pid = ?"), {pid}).toInt() == 0;
}
}

class TestBranchAcServer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { WalSyncFault::install(); }
    void cleanup() { WalSyncFault::failNextSyncs(0); }
    void confirmationBooksOnceAndFlagsTheSource();
    void refusalsLeaveBothStoresAsTheyWere_data();
    void refusalsLeaveBothStoresAsTheyWere();
    void twoWorkstationsOneBooks();
    void checkProcedureBooksOnce();
    void noConfirmationWithoutALine();
    void failureBeforeTheLocalCommitLeavesNothing_data();
    void failureBeforeTheLocalCommitLeavesNothing();
    void flagLeftDueIsWrittenLater_data();
    void flagLeftDueIsWrittenLater();
    void failedCheckCommitLeavesTheGoodsInOneStore_data();
    void failedCheckCommitLeavesTheGoodsInOneStore();
    void checkCommitReplyLostIsChecked();
    void checkCommitCutBeforeTheServerCommits();
    void lostProgramsCommitIsNotFinishedLater();
    void headOfficeConfirmsABranchReturn();
    void printReadsOfAConfirmation();
};

// 20 盒 of D1 and 3 盒 of D2 at 1.235: the AC bill is checked by the
// checker, location 05 holds them (batch and expiry kept), the source's
// flag reads "1", the totals are the stored line amounts, the transfer is no
// longer listed and a second load is refused.
void TestBranchAcServer::confirmationBooksOnceAndFlagsTheSource()
{
    Stores s;
    TransferFixture::save(s.source, transferBill(Trans), {{D1, m("20")}, {D2, m("3"), m("1.235")}});
    TransferFixture::check(s.source, Trans);
    QCOMPARE(FdAcTransServer::browseTransfers(s.branch, &s.source, HeadOffice, Branch).count(), 1);
    QCOMPARE(FdAcTransServer::transferHeader(s.source, false, Trans, Branch).count(), 1);

    FdAcTransServer::AcBill b = billFrom(s.source, Trans);
    const FdAcTransServer::ConfirmResult r = confirmAt(s, b);
    QCOMPARE(int(r.outcome), int(Outcome::Checked));
    QVERIFY2(r.acFormNo.startsWith(QStringLiteral("AC")) && r.acFormNo.endsWith(Branch), qPrintable(r.acFormNo));
    QCOMPARE(confirmations(s.branch, Trans), QStringList{QStringLiteral("AC:0001:0")});
    QCOMPARE(boxes(s.branch, D1), m("20"));
    QCOMPARE(boxes(s.branch, D2), m("3"));
    QCOMPARE(s.branch.scalar(QStringLiteral("SELECT UsefulDate FROM Stock WHERE StockID = '05' AND MediID = 'D1'"))
                 .toString()
                 .left(10),
             QStringLiteral("2028-06-30"));
    QCOMPARE(sourceFlag(s.source, Trans), QStringLiteral("1"));
    QCOMPARE(Money::fromStored(acHead(s.branch, QStringLiteral("DBMoney"))), m("203.71"));
    // DcMoney is the transfer's own figure, as the source stored it.
    QCOMPARE(Money::fromStored(acHead(s.branch, QStringLiteral("DcMoney"))), m("203.71"));
    QCOMPARE(Money::fromStored(s.source.scalar(QStringLiteral("SELECT DcMoney FROM FdTransForm WHERE TransFormNo = ?"), {Trans})),
             m("203.71"));

    QVERIFY(FdAcTransServer::browseTransfers(s.branch, &s.source, HeadOffice, Branch).isEmpty());
    QVERIFY(FdAcTransServer::transferHeader(s.source, false, Trans, Branch).isEmpty());
    QVERIFY(FdAcTransServer::testAccepted(s.branch, &s.source, Trans, Branch));
    const RowSet own = Procedures::call(s.branch, QStringLiteral("Lsp_BrowFdACTrans"), {HeadOffice}).rows;
    QCOMPARE(own.count(), 1);
    QCOMPARE(own.text(0, QStringLiteral("确认单号")), r.acFormNo);
}

// What is refused books nothing here and writes nothing at the source.
void TestBranchAcServer::refusalsLeaveBothStoresAsTheyWere_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("checker");
    QTest::addColumn<QString>("message");
    QTest::newRow("checked bill checked again") << "again" << "0001" << "不是等待本店确认";
    QTest::newRow("second confirmation of a confirmed transfer") << "second" << "0001" << "不是等待本店确认";
    QTest::newRow("voided transfer") << "void" << "0001" << "不是等待本店确认";
    QTest::newRow("unchecked transfer") << "unchecked" << "0001" << "不是等待本店确认";
    QTest::newRow("transfer to another store") << "other" << "0001" << "不是等待本店确认";
    QTest::newRow("checker without right 12") << "plain" << "0002" << "您没有复核权限！！";
}

void TestBranchAcServer::refusalsLeaveBothStoresAsTheyWere()
{
    QFETCH(QString, kind);
    QFETCH(QString, checker);
    QFETCH(QString, message);
    Stores s;
    const bool confirmedFirst = kind == QLatin1String("again") || kind == QLatin1String("second");
    TransferFixture::save(s.source, transferBill(Trans, kind == QLatin1String("other") ? QStringLiteral("2001") : Branch), {{D1, m("20")}});
    if (kind != QLatin1String("unchecked"))
        TransferFixture::check(s.source, Trans);
    if (kind == QLatin1String("void"))
        TransferFixture::voidBill(s.source, Trans);
    FdAcTransServer::AcBill first = billFrom(s.source, Trans);
    if (confirmedFirst)
        QCOMPARE(int(confirmAt(s, first).outcome), int(Outcome::Checked));
    const QStringList before = confirmations(s.branch, Trans);
    const Money stock = boxes(s.branch, D1);
    const QString flag = sourceFlag(s.source, Trans);

    FdAcTransServer::AcBill b = kind == QLatin1String("again") ? first : billFrom(s.source, Trans);
    const QString number = b.acFormNo;
    const FdAcTransServer::ConfirmResult r = confirmAt(s, b, checker);
    QCOMPARE(int(r.outcome), int(Outcome::Refused));
    QVERIFY2(r.message.contains(message), qPrintable(r.message));
    QCOMPARE(b.acFormNo, number);
    QCOMPARE(confirmations(s.branch, Trans), before);
    QCOMPARE(boxes(s.branch, D1), stock);
    QCOMPARE(sourceFlag(s.source, Trans), flag);
}

// Two workstations confirm one transfer at once, each with its own
// connections to both stores: one books, the other is refused.
void TestBranchAcServer::twoWorkstationsOneBooks()
{
    Stores s;
    makeTransfer(s.source, Trans, {m("20")});
    Confirmer a(s.sourceDb.values(), s.branchDb.values(), 1);
    Confirmer b(s.sourceDb.values(), s.branchDb.values(), 2);
    a.start();
    b.start();
    QVERIFY(a.wait(60000) && b.wait(60000));
    QVERIFY2(a.error.isEmpty() && b.error.isEmpty(), qPrintable(a.error + b.error));
    QCOMPARE(QList<int>({int(a.outcome), int(b.outcome)}).count(int(Outcome::Checked)), 1);
    QCOMPARE(QList<int>({int(a.outcome), int(b.outcome)}).count(int(Outcome::Refused)), 1);
    QCOMPARE(confirmations(s.branch, Trans), QStringList{QStringLiteral("AC:0001:0")});
    QCOMPARE(boxes(s.branch, D1), m("20"));
    QCOMPARE(sourceFlag(s.source, Trans), QStringLiteral("1"));
}

// Two workstations run the check of one saved confirmation at once: one
// books, the other finds it checked.
void TestBranchAcServer::checkProcedureBooksOnce()
{
    Stores s;
    makeTransfer(s.source, Trans, {m("20")});
    FdAcTransServer::AcBill b = billFrom(s.source, Trans);
    QCOMPARE(int(FdAcTransServer::saveBill(s.branch, b).outcome), int(Outcome::Saved));
    QCOMPARE(confirmations(s.branch, Trans), QStringList{QStringLiteral("AC::0")});
    ProcChecker a(s.branchDb.values(), b.acFormNo, 1);
    ProcChecker c(s.branchDb.values(), b.acFormNo, 2);
    a.start();
    c.start();
    QVERIFY(a.wait(60000) && c.wait(60000));
    QCOMPARE(int(a.booked) + int(c.booked), 1);
    QVERIFY2((a.booked ? c.error : a.error).contains(QStringLiteral("已经复核")), qPrintable(a.error + c.error));
    QCOMPARE(boxes(s.branch, D1), m("20"));
    QCOMPARE(confirmations(s.branch, Trans), QStringList{QStringLiteral("AC:0001:1")});

    // A second bill of the same transfer is refused by the writer too.
    FdAcTransServer::AcBill other = billFrom(s.source, Trans);
    const FdAcTransServer::ConfirmResult r = FdAcTransServer::saveBill(s.branch, other);
    QCOMPARE(int(r.outcome), int(Outcome::Refused));
    QCOMPARE(r.message, FdAcTransServer::alreadyAcceptedText());
}

// A confirmation whose lines were all left out is stored neither by the
// save nor by the confirm: no header, no number kept, the transfer still
// waiting for its confirmation.
void TestBranchAcServer::noConfirmationWithoutALine()
{
    Stores s;
    makeTransfer(s.source, Trans, {m("20")});
    const QString flag = sourceFlag(s.source, Trans);
    for (bool confirm : {false, true}) {
        FdAcTransServer::AcBill b = billFrom(s.source, Trans);
        b.lines.clear();
        const FdAcTransServer::ConfirmResult r = confirm ? confirmAt(s, b) : FdAcTransServer::saveBill(s.branch, b);
        QCOMPARE(int(r.outcome), int(Outcome::Refused));
        QVERIFY2(r.message.contains(QStringLiteral("没有药品明细")), qPrintable(r.message));
        QVERIFY(b.acFormNo.isEmpty());
        QVERIFY(confirmations(s.branch, Trans).isEmpty());
        QCOMPARE(s.branch.scalar(QStringLiteral("SELECT COUNT(*) FROM FdAcTransform")).toInt(), 0);
    }
    QCOMPARE(sourceFlag(s.source, Trans), flag);
    FdAcTransServer::AcBill b = billFrom(s.source, Trans);
    QCOMPARE(int(confirmAt(s, b).outcome), int(Outcome::Checked));
}

// A failure after the source's lock, after the check here or after the
// source's flag, but before this store commits: nothing anywhere, the number
// is drawn again, and the transfer can still be confirmed.
void TestBranchAcServer::failureBeforeTheLocalCommitLeavesNothing_data()
{
    QTest::addColumn<int>("failAfter");
    QTest::newRow("source locked") << 1;
    QTest::newRow("checked here") << 2;
    QTest::newRow("flag written at the source") << 3;
}

void TestBranchAcServer::failureBeforeTheLocalCommitLeavesNothing()
{
    QFETCH(int, failAfter);
    Stores s;
    makeTransfer(s.source, Trans, {m("20")});
    FdAcTransServer::AcBill b = billFrom(s.source, Trans);
    const FdAcTransServer::ConfirmResult r = confirmAt(s, b, Checker, [&](int step) {
        if (step == failAfter)
            throw DbError(QStringLiteral("网络中断"));
    });
    QCOMPARE(int(r.outcome), int(Outcome::Refused));
    QVERIFY(b.acFormNo.isEmpty());
    QVERIFY(confirmations(s.branch, Trans).isEmpty());
    QCOMPARE(boxes(s.branch, D1), Money());
    QCOMPARE(sourceFlag(s.source, Trans), QString());

    FdAcTransServer::AcBill again = billFrom(s.source, Trans);
    const FdAcTransServer::ConfirmResult r2 = confirmAt(s, again);
    QCOMPARE(int(r2.outcome), int(Outcome::Checked));
    QCOMPARE(boxes(s.branch, D1), m("20"));
}

// The source's commit fails after this store committed: the bill is checked
// here (the window's state 4) and marked due; the listing, the load of the
// transfer or the next confirmation writes the flag and clears the mark, and
// the goods stay booked once.
void TestBranchAcServer::flagLeftDueIsWrittenLater_data()
{
    QTest::addColumn<QString>("repair");
    QTest::newRow("listing") << "listing";
    QTest::newRow("loading the transfer again") << "load";
    QTest::newRow("next confirmation") << "next";
}

void TestBranchAcServer::flagLeftDueIsWrittenLater()
{
    QFETCH(QString, repair);
    Stores s;
    makeTransfer(s.source, Trans, {m("20")});
    makeTransfer(s.source, Trans2, {m("4")});
    FdAcTransServer::AcBill b = billFrom(s.source, Trans);
    const FdAcTransServer::ConfirmResult r = confirmAt(s, b, Checker, [](int step) {
        if (step == 4)
            throw DbError(QStringLiteral("网络中断"));
    });
    QCOMPARE(int(r.outcome), int(Outcome::CheckedFlagDue));
    QCOMPARE(confirmations(s.branch, Trans), QStringList{QStringLiteral("AC:0001:1")});
    QCOMPARE(sourceFlag(s.source, Trans), QString());
    QCOMPARE(FdAcTransServer::sourcesWithFlagsDue(s.branch), QStringList{HeadOffice});

    if (repair == QLatin1String("listing")) {
        const RowSet rs = FdAcTransServer::browseTransfers(s.branch, &s.source, HeadOffice, Branch);
        QCOMPARE(rs.count(), 1);
        QCOMPARE(rs.value(0, 0).toString(), Trans2);
    } else if (repair == QLatin1String("load")) {
        QVERIFY(FdAcTransServer::testAccepted(s.branch, &s.source, Trans, Branch));
    } else {
        FdAcTransServer::AcBill next = billFrom(s.source, Trans2);
        QCOMPARE(int(confirmAt(s, next).outcome), int(Outcome::Checked));
    }
    QCOMPARE(sourceFlag(s.source, Trans), QStringLiteral("1"));
    QCOMPARE(confirmations(s.branch, Trans), QStringList{QStringLiteral("AC:0001:0")});
    QVERIFY(FdAcTransServer::sourcesWithFlagsDue(s.branch).isEmpty());
    QCOMPARE(boxes(s.branch, D1), repair == QLatin1String("next") ? m("24") : m("20"));
}

namespace {
// The embedded store's files as they are on disk now: what the next first
// opener would find if every program on the store ended at this moment.
class StoreImage {
public:
    explicit StoreImage(const QString &file) : m_file(file)
    {
        for (const QString &suffix : {QString(), QStringLiteral("-wal")})
            if (QFile::exists(file + suffix))
                QFile::copy(file + suffix, m_dir.filePath(QStringLiteral("image") + suffix));
    }
    // Puts the image back in place of the store (every connection closed).
    void restore() const
    {
        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
            QFile::remove(m_file + suffix);
            const QString kept = m_dir.filePath(QStringLiteral("image") + suffix);
            if (QFile::exists(kept))
                QFile::copy(kept, m_file + suffix);
        }
    }

private:
    QString m_file;
    QTemporaryDir m_dir;
};

bool checkedHere(Connection &branch)
{
    const QStringList acs = confirmations(branch, Trans);
    return acs.size() == 1 && acs.first().startsWith(QStringLiteral("AC:") + Checker);
}
}

// The branch store's log fails to sync at the check's COMMIT, while another
// workstation reads the store (its log cannot be emptied) or not, the fault
// passing or staying; then every program on the store ends, closed or
// killed, and the store is opened again. The pages of the failed commit may
// come back at that opening: whatever the clerk was told, the goods end in
// exactly one store, and the head office cannot void the transfer until the
// listing has settled what the branch holds.
void TestBranchAcServer::failedCheckCommitLeavesTheGoodsInOneStore_data()
{
    QTest::addColumn<bool>("savedFirst");   // the bill saved, then checked
    QTest::addColumn<bool>("reader");       // another workstation in a read of the store
    QTest::addColumn<bool>("sticky");       // the disk keeps failing until the programs end
    QTest::addColumn<bool>("killed");       // the programs killed, else closed
    QTest::addColumn<int>("told");          // the outcome the clerk is given
    QTest::newRow("saved first, once, store read by nobody") << true << false << false << false << int(Outcome::Refused);
    QTest::newRow("saved first, once, store read elsewhere, closed") << true << true << false << false << int(Outcome::Unknown);
    QTest::newRow("saved first, once, store read elsewhere, killed") << true << true << false << true << int(Outcome::Unknown);
    QTest::newRow("saved first, on and on, store read elsewhere, killed") << true << true << true << true << int(Outcome::Unknown);
    // The store closed and opened again at the failed commit (it was its
    // only opener) reads the log back: the check is there, and its own mark
    // cannot be cleared while the disk fails.
    QTest::newRow("saved first, on and on, store read by nobody, killed")
        << true << false << true << true << int(Outcome::CheckedFlagDue);
    QTest::newRow("new, once, store read elsewhere, killed") << false << true << false << true << int(Outcome::Unknown);
    QTest::newRow("new, on and on, store read elsewhere, closed") << false << true << true << false << int(Outcome::Unknown);
}

void TestBranchAcServer::failedCheckCommitLeavesTheGoodsInOneStore()
{
    if (testingPostgres())
        QSKIP("the embedded store's log");
    QFETCH(bool, savedFirst);
    QFETCH(bool, reader);
    QFETCH(bool, sticky);
    QFETCH(bool, killed);
    QFETCH(int, told);
    Stores s;
    makeTransfer(s.source, Trans, {m("20")});
    QCOMPARE(TransferFixture::boxes(s.source, D1), m("10"));
    ConnValues values = s.branchDb.values();
    values.timeout = QStringLiteral("1");   // a reader waited for costs a second, not ten
    QVERIFY(s.branch.open(values));
    const QString file = s.branch.database().databaseName();
    FdAcTransServer::AcBill b = billFrom(s.source, Trans);
    if (savedFirst)
        QCOMPARE(int(FdAcTransServer::saveBill(s.branch, b).outcome), int(Outcome::Saved));
    // The store's log holds a commit not yet copied into the store: emptying
    // it needs a sync of the log, and a reader that started after it holds it.
    s.branch.exec(QStringLiteral("UPDATE FdInfo SET FdName = FdName || '' WHERE FdID = ?"), {Branch});
    Connection other(QStringLiteral("other"));
    if (reader) {
        QVERIFY(other.open(values));
        other.beginRead();
        QCOMPARE(other.scalar(QStringLiteral("SELECT COUNT(*) FROM FdAcTransform")).toInt(), savedFirst ? 1 : 0);
    }

    const FdAcTransServer::ConfirmResult r = confirmAt(s, b, Checker, [&](int step) {
        if (step == 2)
            WalSyncFault::failNextSyncs(sticky ? 1000000 : 1, file);
    });
    QVERIFY(WalSyncFault::failedSyncs() > 0);
    QVERIFY2(int(r.outcome) == told, qPrintable(QStringLiteral("%1 %2").arg(int(r.outcome)).arg(r.message)));
    if (r.outcome == Outcome::Unknown)
        QVERIFY2(r.message.contains(QStringLiteral("暂时不能确定")), qPrintable(r.message));
    // The head office voids what the clerk was told is refused, and cannot
    // void what is checked or not known yet.
    const bool voidedAtOnce = TransferFixture::refusal([&] { TransferFixture::voidBill(s.source, Trans); }).isEmpty();
    QCOMPARE(voidedAtOnce, r.outcome == Outcome::Refused);
    if (reader) {
        // A listing while the other workstation reads on cannot empty the
        // branch's log: the mark stays, and the void is still refused.
        FdAcTransServer::browseTransfers(s.branch, &s.source, HeadOffice, Branch);
        QVERIFY(!TransferFixture::refusal([&] { TransferFixture::voidBill(s.source, Trans); }).isEmpty());
    }

    // Every program on the branch store ends.
    std::unique_ptr<StoreImage> image;
    if (killed)
        image = std::make_unique<StoreImage>(file);
    other.close();
    s.branch.close();
    WalSyncFault::failNextSyncs(0);
    if (image)
        image->restore();
    QVERIFY(s.branch.open(values));
    const bool here = checkedHere(s.branch);
    // A killed program, or a last one that cannot empty the log as it closes,
    // leaves the failed commit's pages whole in the log: the opening reads
    // them back, and the check is stored after all.
    QCOMPARE(here, killed || sticky);
    QCOMPARE(boxes(s.branch, D1), here ? m("20") : Money());

    // The listing settles the mark by what the branch holds.
    FdAcTransServer::browseTransfers(s.branch, &s.source, HeadOffice, Branch);
    QCOMPARE(sourceFlag(s.source, Trans), here ? QStringLiteral("1") : QString());
    QCOMPARE(s.source.scalar(QStringLiteral("SELECT AcMark FROM FdTransForm WHERE TransFormNo = ?"), {Trans}).toString().trimmed(),
             QString());
    if (!voidedAtOnce) {
        const QString voided = TransferFixture::refusal([&] { TransferFixture::voidBill(s.source, Trans); });
        QCOMPARE(voided.isEmpty(), !here);
    }
    // The goods are in one store: the branch's, or back in the head office's room.
    QCOMPARE(boxes(s.branch, D1) + TransferFixture::boxes(s.source, D1), m("30"));
}

// PostgreSQL commits the check here and its reply is lost: the store opened
// afresh shows the bill checked, and the flag is written at the source.
void TestBranchAcServer::checkCommitReplyLostIsChecked()
{
    if (!testingPostgres())
        QSKIP("PostgreSQL's server process");
    Stores s;
    makeTransfer(s.source, Trans, {m("20")});
    const ConnValues store = s.branchDb.values();
    PgCommitCut relay(PgCommitCut::serverSocket(store));
    QString error;
    QVERIFY2(s.branch.open(relay.throughRelay(store), &error), qPrintable(error));
    const qint64 pid = s.branch.scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
    FdAcTransServer::AcBill b = billFrom(s.source, Trans);
    const FdAcTransServer::ConfirmResult r = confirmAt(s, b, Checker, [&](int step) {
        if (step == 2)
            relay.armToEndProcess(store, pid);
    });
    QVERIFY(relay.cut());
    QCOMPARE(int(r.outcome), int(Outcome::Checked));
    QCOMPARE(confirmations(s.branch, Trans), QStringList{QStringLiteral("AC:0001:0")});
    QCOMPARE(boxes(s.branch, D1), m("20"));
    QCOMPARE(sourceFlag(s.source, Trans), QStringLiteral("1"));
    QVERIFY(!TransferFixture::refusal([&] { TransferFixture::voidBill(s.source, Trans); }).isEmpty());
    QCOMPARE(TransferFixture::boxes(s.source, D1), m("10"));
}

// The connection is lost once the check's COMMIT has gone out, while the
// server still works at it (here: a rule checked at the commit waits for a
// lock another program holds). Whatever the clerk is told, the server must
// not commit the check after the outcome was read: the goods end in one store.
void TestBranchAcServer::checkCommitCutBeforeTheServerCommits()
{
    if (!testingPostgres())
        QSKIP("PostgreSQL's server process");
    Stores s;
    makeTransfer(s.source, Trans, {m("20")});
    commitWaitsForLock(s.branch, QStringLiteral("FdAcTransform"), QStringLiteral("INSERT OR UPDATE"), 4242);
    const ConnValues store = s.branchDb.values();
    Connection holder(QStringLiteral("holder"));
    QVERIFY(holder.open(store));
    holder.scalar(QStringLiteral("SELECT pg_advisory_lock(4242)"));
    PgCommitCut relay(PgCommitCut::serverSocket(store));
    QString error;
    QVERIFY2(s.branch.open(relay.throughRelay(store), &error), qPrintable(error));
    const qint64 pid = s.branch.scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
    FdAcTransServer::AcBill b = billFrom(s.source, Trans);
    const FdAcTransServer::ConfirmResult r = confirmAt(s, b, Checker, [&](int step) {
        if (step == 2)
            relay.armToCutAtCommitSent();
    });
    QVERIFY(relay.cut());
    // What the clerk is told refused, the head office voids.
    if (r.outcome == Outcome::Refused)
        QCOMPARE(TransferFixture::refusal([&] { TransferFixture::voidBill(s.source, Trans); }), QString());

    // The lock goes; the server process of the lost connection ends.
    holder.scalar(QStringLiteral("SELECT pg_advisory_unlock(4242)"));
    QTRY_VERIFY_WITH_TIMEOUT(serverProcessGone(holder, pid), 120000);
    const bool here = checkedHere(s.branch);
    QVERIFY2(!(here && r.outcome == Outcome::Refused), qPrintable(r.message));
    FdAcTransServer::browseTransfers(s.branch, &s.source, HeadOffice, Branch);
    if (r.outcome != Outcome::Refused)
        TransferFixture::refusal([&] { TransferFixture::voidBill(s.source, Trans); });
    QCOMPARE(boxes(s.branch, D1) + TransferFixture::boxes(s.source, D1), m("30"));
}

// The program ends right after its COMMIT went out, while the server still
// waits at that commit (a rule checked at the commit waits for a lock): no
// one asks after the outcome. The server process gives up on its own while
// the lock is still held, so the commit can never land after the next
// program has read the store.
void TestBranchAcServer::lostProgramsCommitIsNotFinishedLater()
{
    if (!testingPostgres())
        QSKIP("PostgreSQL's server process");
    Stores s;
    s.branch.execScript(QStringLiteral("CREATE TABLE test_lost (k INTEGER)"));
    commitWaitsForLock(s.branch, QStringLiteral("test_lost"), QStringLiteral("INSERT"), 4243);
    const ConnValues store = s.branchDb.values();
    Connection holder(QStringLiteral("holder"));
    QVERIFY(holder.open(store));
    holder.scalar(QStringLiteral("SELECT pg_advisory_lock(4243)"));
    qint64 pid = 0;
    {
        PgCommitCut relay(PgCommitCut::serverSocket(store));
        Connection lost(QStringLiteral("lost"));
        // No time limit on its statements: nothing else ends the wait.
        ConnValues unbounded = relay.throughRelay(store);
        unbounded.timeout = QStringLiteral("0");
        QString error;
        QVERIFY2(lost.open(unbounded, &error), qPrintable(error));
        pid = lost.scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
        lost.begin();
        lost.exec(QStringLiteral("INSERT INTO test_lost (k) VALUES (1)"));
        relay.armToCutAtCommitSent();
        try {
            lost.commit();
        } catch (const std::exception &) {
        }
        QVERIFY(relay.cut());
    }
    // Still holding the lock the commit waits for.
    QTRY_VERIFY_WITH_TIMEOUT(serverProcessGone(holder, pid), 120000);
    holder.scalar(QStringLiteral("SELECT pg_advisory_unlock(4243)"));
    QCOMPARE(holder.scalar(QStringLiteral("SELECT COUNT(*) FROM test_lost")).toInt(), 0);
}

// At the head office a branch's return, as the exchange brought it into
// FdTransFormByFd, is confirmed on the one database: the flag is set with
// the check; a failure inside leaves the flag and the stock alone.
void TestBranchAcServer::headOfficeConfirmsABranchReturn()
{
    Stores s;
    Connection &h = s.source;
    const QString ret = QStringLiteral("FD202612140000011001");
    h.exec(QStringLiteral("INSERT INTO FdTransFormByFd (TransFormNo, FromFd, ToFd, UserID, CreateDate, CheckerID, AcFormNo, "
                          "FdCheckFlag, ZfFlag) VALUES (?, '1001', '1000', '0002', CURRENT_TIMESTAMP, '0002', "
                          "'AC202612140000011001', '', 0)"),
           {ret});
    // The copy carries what the branch's line writer stored: the quantity
    // in smallest units and the amounts too.
    h.exec(QStringLiteral("INSERT INTO FdTransFormByFdDetail (TransFormNo, MediID, BatchNo, UnitID, Quantity, MinConvert, "
                          "BaseConvert, MaxConvert, SalePrice, BatchPrice, CostPrice, SaleMoney, BatchMoney, CostMoney, "
                          "UsefulDate, StockID, FromStockID) "
                          "VALUES (?, 'D1', 'B1', 'HE', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '2028-06-30', '02', '05')"),
           {ret, m("12").toStored(), m("1440").toStored(), m("12").toStored(), m("12").toStored(), m("15").toStored(),
            m("10").toStored(), m("8").toStored(), m("180").toStored(), m("120").toStored(), m("96").toStored()});
    const RowSet listed = FdAcTransServer::browseTransfers(h, nullptr, Branch, HeadOffice);
    QCOMPARE(listed.count(), 1);
    QCOMPARE(listed.value(0, 0).toString(), ret);

    FdAcTransServer::AcBill failing = billFrom(h, ret, true, Branch, HeadOffice);
    const auto fail = [](int step) {
        if (step == 2)
            throw DbError(QStringLiteral("中断"));
    };
    QCOMPARE(int(FdAcTransServer::confirm(h, nullptr, failing, HeadOffice, Checker, fail).outcome), int(Outcome::Refused));
    QCOMPARE(sourceFlag(h, ret, QStringLiteral("FdTransFormByFd")), QString());
    QCOMPARE(boxes(h, D1, TransferFixture::Room02), m("30"));

    FdAcTransServer::AcBill b = billFrom(h, ret, true, Branch, HeadOffice);
    QCOMPARE(b.lines.size(), size_t(1));
    QCOMPARE(int(FdAcTransServer::confirm(h, nullptr, b, HeadOffice, Checker).outcome), int(Outcome::Checked));
    QCOMPARE(sourceFlag(h, ret, QStringLiteral("FdTransFormByFd")), QStringLiteral("1"));
    QCOMPARE(boxes(h, D1, TransferFixture::Room02), m("42"));
    QCOMPARE(confirmations(h, ret), QStringList{QStringLiteral("AC:0001:0")});
    const FdAcTransServer::ConfirmResult again = FdAcTransServer::confirm(h, nullptr, b, HeadOffice, Checker);
    QCOMPARE(int(again.outcome), int(Outcome::Refused));
    QVERIFY2(again.message.contains(QStringLiteral("已经复核")), qPrintable(again.message));
    QCOMPARE(boxes(h, D1, TransferFixture::Room02), m("42"));
    QVERIFY(FdAcTransServer::browseTransfers(h, nullptr, Branch, HeadOffice).isEmpty());
    QVERIFY(FdAcTransServer::testAccepted(h, nullptr, ret, HeadOffice));
}

// The print view groups by receiving location; the quality record answers
// an "AC" number with the confirmation's lines.
void TestBranchAcServer::printReadsOfAConfirmation()
{
    Stores s;
    makeTransfer(s.source, Trans, {m("20")});
    FdAcTransServer::AcBill b = billFrom(s.source, Trans);
    QCOMPARE(int(confirmAt(s, b).outcome), int(Outcome::Checked));

    const RowSet view = s.branch.query(QStringLiteral("SELECT \"分店货位\", \"数量\", \"批发金额\", \"成本金额\" "
                                                      "FROM vRptDJFDAcTransForm WHERE \"确认单号\" = ?"),
                                       {b.acFormNo});
    QCOMPARE(view.count(), 1);
    QCOMPARE(view.value(0, 0).toString(), QStringLiteral("05-分店货位"));
    QCOMPARE(Money::fromStored(view.value(0, 1)), m("20"));
    QCOMPARE(Money::fromStored(view.value(0, 2)), m("200"));
    QCOMPARE(Money::fromStored(view.value(0, 3)), m("160"));

    const RowSet gsp = Procedures::call(s.branch, QStringLiteral("hsp_RPTGspDBReport"), {b.acFormNo}).rows;
    QCOMPARE(gsp.count(), 1);
    QCOMPARE(gsp.text(0, QStringLiteral("单号")), b.acFormNo);
    QCOMPARE(gsp.text(0, QStringLiteral("区号")), Room05);
    QCOMPARE(gsp.text(0, QStringLiteral("数量")), QStringLiteral("20.000"));
    QCOMPARE(gsp.text(0, QStringLiteral("金额")), QStringLiteral("200.00"));
    QCOMPARE(gsp.text(0, QStringLiteral("产品批号")), Batch);
}

QTEST_GUILESS_MAIN(TestBranchAcServer)
#include "tst_branch_acserver.moc"
