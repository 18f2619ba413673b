// A workstation killed in the middle of a backup or a restore: the store
// keeps its name with its old or its restored content, whole, its audit
// counters going with it, and no partial file carries a backup's name. A
// child process backs up or restores and kills itself (SIGKILL) at the k-th
// step of the backup or restore it reaches, for k = 1, 2, ... until it gets
// through; another child backs up and restores in a loop and dies at a
// chosen statement step of its connections.
#include "AppPaths.h"
#include "AuditProbe.h"
#include "Connection.h"
#include "DataEnv.h"
#include "DbError.h"
#include "Procedures.h"
#include "ServerCatalog.h"
#include "StoreBackup.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <unistd.h>

namespace {
const char *const ChildFlag = "CORVALIS_BACKUP_KILL_CHILD";
const char *const KillAtFlag = "CORVALIS_BACKUP_KILL_AT";
const char *const LoopFlag = "CORVALIS_BACKUP_KILL_LOOP";

ConnValues adminValues()
{
    return testingPostgres() ? postgresAdminValues() : ConnValues();
}

bool restoreFrom(const QString &name, QString *error)
{
    StoreBackup::RestoreRequest req;
    req.store = readLocalValues();
    req.admin = adminValues();
    req.retries = 0;
    req.file = StoreBackup::backupFile(name);
    return StoreBackup::restore(req, error) == StoreBackup::RestoreOutcome::Restored;
}

// The child: one backup ("backup <name>") or one restore ("restore <name>"),
// killed at the step the parent chose. Exits 0 when it got through.
int child()
{
    registerAllServers();
    AuditProbe::setUp();
    const int killAt = qEnvironmentVariableIntValue(KillAtFlag);
    int reached = 0;
    StoreBackup::setStepHook([&](const QString &) {
        if (++reached == killAt)
            ::kill(::getpid(), SIGKILL);
    });
    const QStringList args = QCoreApplication::arguments();
    const QString what = args.value(1), name = args.value(2);
    QString error;
    if (what == QLatin1String("backup")) {
        Connection c(QStringLiteral("child"));
        if (!c.open(readLocalValues()))
            return 3;
        try {
            Procedures::call(c, QStringLiteral("hsp_BackUpData"), {StoreBackup::backupFile(name), name, QString()});
        } catch (const DbError &e) {
            qWarning("%s", qPrintable(e.text()));
            return 2;
        }
        return 0;
    }
    if (!restoreFrom(name, &error)) {
        qWarning("%s", qPrintable(error));
        return 2;
    }
    return 0;
}

// One round of the looping child: a backup, then a restore (the older state
// on even rounds, the newer on odd ones).
void loopRound(int i, Connection &c, const ConnValues &store)
{
    const QString name = QStringLiteral("loop%1").arg(i);
    if (c.open(store)) {
        try {
            Procedures::call(c, QStringLiteral("hsp_BackUpData"), {StoreBackup::backupFile(name), name, QString()});
        } catch (...) {
        }
        c.close();
    }
    QString error;
    restoreFrom(i % 2 ? QStringLiteral("newest") : QStringLiteral("base"), &error);
}

// The looping child: backs up and restores until it is killed at statement step `killAt`.
int childLoop(qint64 killAt)
{
    registerAllServers();
    AuditProbe::setUp();
    killAtStep(killAt);
    const ConnValues store = readLocalValues();
    Connection c(QStringLiteral("child"));
    for (int i = 0;; ++i)
        loopRound(i, c, store);
}

std::atomic<qint64> statementsSeen{0};

void countStatement()
{
    ++statementsSeen;
}

// The statements of two rounds of the looping child, counted here: kill
// points drawn up to it reach every statement of a round on the store as
// each round leaves it, without rounds that only add time.
qint64 statementsOfTwoRounds()
{
    statementsSeen = 0;
    Connection::setStepHook(countStatement);
    Connection c(QStringLiteral("count"));
    const ConnValues store = readLocalValues();
    loopRound(0, c, store);
    loopRound(1, c, store);
    Connection::setStepHook(nullptr);
    return statementsSeen;
}
}

class TestBackupKill : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void backupKilledAtEachStep();
    void restoreKilledAtEachStep();
    void killedAtAnyStatement_data();
    void killedAtAnyStatement();
    void childrenGotAsFarAsRestoring();

private:
    // Runs the child killed at step k; true when it got through.
    bool runChild(const QString &what, const QString &name, int k);
    // The store as it stands: "old" (drug "old", one audit) or "new" (drug
    // "new", two audits); anything else is a fault.
    QString state();
    // A file carrying a backup's name that is not whole, with why; empty when none.
    QString brokenBackup();
    void cleanUpServer();
    // The stores kept by restores, embedded files or server databases.
    int keptStores();
    int m_keptBeforeLoops = -1;
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<TestDb> m_db;
};

void TestBackupKill::initTestCase()
{
    m_env = std::make_unique<TestEnv>();
    m_db = std::make_unique<TestDb>(QStringLiteral("bkkill"));
    storeLocalValues(m_db->values());
    AuditProbe::setUp();
    Connection c(QStringLiteral("setup"));
    m_db->migrate(c);
    c.exec(QStringLiteral("INSERT INTO MediInfo (MediID, MediName) VALUES ('10001', 'old')"));
    c.close();
    QVERIFY(AuditProbe::audit(m_db->values(), QStringLiteral("BK1")));
    QVERIFY(c.open(m_db->values()));
    Procedures::call(c, QStringLiteral("hsp_BackUpData"),
                     {StoreBackup::backupFile(QStringLiteral("base")), QStringLiteral("base"), QString()});
    c.exec(QStringLiteral("UPDATE MediInfo SET MediName = 'new'"));
    c.close();
    QVERIFY(AuditProbe::audit(m_db->values(), QStringLiteral("BK2")));
    QVERIFY(c.open(m_db->values()));
    Procedures::call(c, QStringLiteral("hsp_BackUpData"),
                     {StoreBackup::backupFile(QStringLiteral("newest")), QStringLiteral("newest"), QString()});
    c.close();
    QCOMPARE(state(), QStringLiteral("new"));
}

void TestBackupKill::cleanupTestCase()
{
    cleanUpServer();
    m_db.reset();
    m_env.reset();
}

void TestBackupKill::cleanUpServer()
{
    if (!testingPostgres())
        return;
    Connection admin(QStringLiteral("kill-cleanup"));
    if (!admin.open(postgresAdminValues()))
        return;
    const QString db = m_db->values().database;
    const RowSet rs = admin.query(QStringLiteral("SELECT datname FROM pg_database WHERE datname LIKE ? AND datname <> ?"),
                                  {db + QStringLiteral("%"), db});
    for (int r = 0; r < rs.count(); ++r)
        admin.execScript(QStringLiteral("DROP DATABASE IF EXISTS ") + Dialect::quoteIdent(rs.value(r, 0).toString())
                         + QStringLiteral(" WITH (FORCE)"));
}

bool TestBackupKill::runChild(const QString &what, const QString &name, int k)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(ChildFlag), QStringLiteral("1"));
    env.insert(QString::fromLatin1(KillAtFlag), QString::number(k));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), {what, name});
    if (!p.waitForStarted() || !p.waitForFinished(300000))
        qFatal("the child did not run");
    if (p.exitStatus() == QProcess::CrashExit)
        return false;   // killed at step k
    if (p.exitCode() != 0)
        qFatal("the child failed with %d at step %d", p.exitCode(), k);
    return true;
}

QString TestBackupKill::state()
{
    // Opened as the program opens it: a restore cut short is finished first.
    Connection c(QStringLiteral("check"));
    if (!c.open(m_db->values()))
        return QStringLiteral("<does not open>");
    if (!testingPostgres()) {
        const RowSet ic = c.query(QStringLiteral("PRAGMA integrity_check"));
        if (ic.value(0, 0).toString() != QLatin1String("ok"))
            return QStringLiteral("<damaged>");
    }
    if (!c.scalar(QStringLiteral("SELECT Version FROM SchemaVersion WHERE Subsystem = 'shell'")).isValid())
        return QStringLiteral("<no schema>");
    const RowSet rs = c.query(QStringLiteral("SELECT MediName FROM MediInfo"));
    c.close();
    const QString drug = rs.count() == 1 ? rs.value(0, 0).toString() : QStringLiteral("<rows %1>").arg(rs.count());
    const qint64 audits = AuditProbe::audited(m_db->values());
    if (drug == QLatin1String("old") && audits == 1)
        return drug;
    if (drug == QLatin1String("new") && audits == 2)
        return drug;
    return QStringLiteral("%1 with %2 audits").arg(drug).arg(audits);
}

QString TestBackupKill::brokenBackup()
{
    const Engine engine = testingPostgres() ? Engine::Postgres : Engine::Sqlite;
    const QDir dir(StoreBackup::backupFolder());
    for (const QString &f : dir.entryList(QDir::Files)) {
        if (!f.endsWith(QLatin1String(".bak"), Qt::CaseInsensitive))
            continue;
        QString why;
        if (!StoreBackup::isWholeBackup(dir.filePath(f), engine, &why))
            return f + QStringLiteral(" ") + why;
    }
    return QString();
}

void TestBackupKill::backupKilledAtEachStep()
{
    int k = 1;
    for (;; ++k) {
        const QString name = QStringLiteral("k%1").arg(k);
        const bool through = runChild(QStringLiteral("backup"), name, k);
        const QString where = QStringLiteral("killed at step %1").arg(k);
        QVERIFY2(state() == QLatin1String("new"), qPrintable(where));
        const QString broken = brokenBackup();
        QVERIFY2(broken.isEmpty(), qPrintable(where + broken));
        if (through)
            QVERIFY(QFile::exists(StoreBackup::backupFile(name)));
        if (through)
            break;
        QVERIFY2(k < 20, "the backup never gets through");
    }
    // The steps of a backup: the snapshot (embedded), the copy, the written file, its name.
    QCOMPARE(k, testingPostgres() ? 4 : 5);
    // The one that got through restores the state it was made of.
    QString error;
    QVERIFY2(restoreFrom(QStringLiteral("k%1").arg(k), &error), qPrintable(error));
    QCOMPARE(state(), QStringLiteral("new"));
}

void TestBackupKill::restoreKilledAtEachStep()
{
    int k = 1;
    for (;; ++k) {
        // Each run starts from the newer state and restores the older one.
        QString error;
        QVERIFY2(restoreFrom(QStringLiteral("newest"), &error), qPrintable(error));
        QCOMPARE(state(), QStringLiteral("new"));
        const bool through = runChild(QStringLiteral("restore"), QStringLiteral("base"), k);
        const QString now = state();
        QVERIFY2(now == QLatin1String("old") || now == QLatin1String("new"),
                 qPrintable(QStringLiteral("killed at step %1: %2").arg(k).arg(now)));
        if (through) {
            QCOMPARE(now, QStringLiteral("old"));
            break;
        }
        QVERIFY2(k < 30, "the restore never gets through");
        if (!testingPostgres())
            QVERIFY(!QFile::exists(QDir(dataFolder()).filePath(m_db->values().database + QStringLiteral(".restore-plan"))));
    }
    // The steps of a restore: embedded extracted, checked, locked, kept,
    // planned, the audit file and the store moved, done; PostgreSQL
    // extracted, loaded, checked, given its access and settings, done.
    QCOMPARE(k, testingPostgres() ? 6 : 9);
    cleanUpServer();
}

// Kill steps drawn once from a fixed seed over two rounds of the loop (each
// round a backup and a restore), in rows of two runs on one store, so that no
// case nears the test watchdog on a slow server.
void TestBackupKill::killedAtAnyStatement_data()
{
    QTest::addColumn<QList<qint64>>("steps");
    const qint64 twoRounds = statementsOfTwoRounds();
    QVERIFY(twoRounds > 2);
    qInfo("two rounds of the loop: %lld statements", twoRounds);
    QCOMPARE(state(), QStringLiteral("new"));
    const int runs = testingPostgres() ? 10 : 30;
    const int perRow = 2;
    QRandomGenerator rng(20261215);
    for (int first = 0; first < runs; first += perRow) {
        QList<qint64> steps;
        for (int run = first; run < first + perRow && run < runs; ++run)
            steps << 1 + qint64(rng.bounded(quint64(twoRounds)));
        QTest::addRow("runs %d-%d", first + 1, first + int(steps.size())) << steps;
    }
}

void TestBackupKill::killedAtAnyStatement()
{
    QFETCH(QList<qint64>, steps);
    if (m_keptBeforeLoops < 0)
        m_keptBeforeLoops = keptStores();
    for (int run = 0; run < steps.size(); ++run) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(LoopFlag), QString::number(steps.at(run)));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
        QVERIFY(child.waitForFinished(300000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);   // it never stops by itself

        const QString where = QStringLiteral("killed at statement step %1: ").arg(steps.at(run));
        const QString now = state();
        QVERIFY2(now == QLatin1String("old") || now == QLatin1String("new"), qPrintable(where + now));
        const QString broken = brokenBackup();
        QVERIFY2(broken.isEmpty(), qPrintable(where + broken));
    }
}

// The looping children got as far as restoring, and more than once.
void TestBackupKill::childrenGotAsFarAsRestoring()
{
    QVERIFY(m_keptBeforeLoops >= 0);
    QVERIFY2(keptStores() > m_keptBeforeLoops + 1, qPrintable(QString::number(keptStores())));
    cleanUpServer();
}

int TestBackupKill::keptStores()
{
    Connection c(QStringLiteral("kill-count"));
    if (!c.open(m_db->values()))
        return -1;
    return int(StoreBackup::keptStores(c, m_db->values()).size());
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(LoopFlag))
        return childLoop(qEnvironmentVariable(LoopFlag).toLongLong());
    if (qEnvironmentVariableIsSet(ChildFlag))
        return child();
    TestBackupKill t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_backup_kill.moc"
