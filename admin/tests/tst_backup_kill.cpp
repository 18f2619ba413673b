// A workstation killed in the middle of a backup or a restore: the store
// keeps its name with its old or its restored content, whole, and no partial
// file carries a backup's name. A child process backs up and restores in a
// loop and dies by SIGKILL at a step the parent chooses (before or after any
// statement of its connections).
#include "AppPaths.h"
#include "Connection.h"
#include "DataEnv.h"
#include "Procedures.h"
#include "ServerCatalog.h"
#include "StoreBackup.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

#include <memory>
#include <QRandomGenerator>
#include <QtTest>

namespace {
const char *const ChildFlag = "CORVALIS_BACKUP_KILL_CHILD";

// The child: backs up and restores until it is killed at step `killAt`.
int childLoop(qint64 killAt)
{
    registerAllServers();
    killAtStep(killAt);
    const ConnValues store = readLocalValues();
    const ConnValues admin = testingPostgres() ? postgresAdminValues() : ConnValues();
    Connection c(QStringLiteral("child"));
    for (int i = 0;; ++i) {
        const QString name = QStringLiteral("k%1").arg(i % 3);
        if (c.open(store)) {
            try {
                Procedures::call(c, QStringLiteral("hsp_BackUpData"), {StoreBackup::backupFile(name), name, QString()});
            } catch (...) {
            }
            c.close();
        }
        StoreBackup::RestoreRequest req;
        req.store = store;
        req.admin = admin;
        req.retries = 0;
        req.file = StoreBackup::backupFile(i % 2 ? name : QStringLiteral("base"));
        QString error;
        StoreBackup::restore(req, &error);
    }
}
}

class TestBackupKill : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // The runs go in rows of a few, so no case nears the test watchdog on a
    // slow server; the store and the kill points carry on from row to row.
    void killedAnywhere_data();
    void killedAnywhere();
    void childrenGotAsFarAsRestoring();

private:
    std::unique_ptr<TestStore> m_store;
    QRandomGenerator m_rng{20261215};
};

void TestBackupKill::initTestCase()
{
    m_store = std::make_unique<TestStore>();
    TestStore &s = *m_store;
    storeLocalValues(s.db.values());
    Connection &c = s.conn();
    c.exec(QStringLiteral("INSERT INTO MediInfo (MediID, MediName) VALUES ('10001', 'old')"));
    Procedures::call(c, QStringLiteral("hsp_BackUpData"),
                     {StoreBackup::backupFile(QStringLiteral("base")), QStringLiteral("base"), QString()});
    c.exec(QStringLiteral("UPDATE MediInfo SET MediName = 'new'"));
    c.close();
}

void TestBackupKill::killedAnywhere_data()
{
    QTest::addColumn<int>("first");
    const int runs = testingPostgres() ? 10 : 30;
    for (int first = 0; first < runs; first += 2)
        QTest::addRow("runs %d-%d", first, first + 1) << first;
}

void TestBackupKill::killedAnywhere()
{
    QFETCH(int, first);
    TestStore &s = *m_store;
    Connection &c = s.conn();
    const bool pg = testingPostgres();
    const Engine engine = pg ? Engine::Postgres : Engine::Sqlite;
    QRandomGenerator &rng = m_rng;
    for (int run = first; run < first + 2; ++run) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(ChildFlag), QString::number(1 + rng.bounded(pg ? 400 : 200)));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
        QVERIFY(child.waitForFinished(300000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);   // it never stops by itself

        const QString where = QStringLiteral("run %1").arg(run);
        QVERIFY2(c.open(s.db.values()), qPrintable(where));
        if (!pg) {
            const RowSet ic = c.query(QStringLiteral("PRAGMA integrity_check"));
            QCOMPARE(ic.value(0, 0).toString(), QStringLiteral("ok"));
        }
        const RowSet rs = c.query(QStringLiteral("SELECT MediName FROM MediInfo"));
        QVERIFY2(rs.count() == 1, qPrintable(where));
        const QString name = rs.value(0, 0).toString();
        QVERIFY2(name == QLatin1String("old") || name == QLatin1String("new"), qPrintable(where + name));
        QVERIFY(c.scalar(QStringLiteral("SELECT Version FROM SchemaVersion WHERE Subsystem = 'shell'")).isValid());
        c.close();
        const QDir dir(StoreBackup::backupFolder());
        for (const QString &f : dir.entryList(QDir::Files)) {
            if (!f.endsWith(QLatin1String(".bak"), Qt::CaseInsensitive))
                continue;
            QString why;
            QVERIFY2(StoreBackup::isWholeBackup(dir.filePath(f), engine, &why), qPrintable(where + f + why));
        }
    }
}

void TestBackupKill::childrenGotAsFarAsRestoring()
{
    TestStore &s = *m_store;
    const bool pg = testingPostgres();
    // The children got as far as restoring, and more than once.
    if (!pg)
        QVERIFY(QDir(dataFolder()).entryList(QDir::Files).filter(QStringLiteral(".detached-")).size() > 1);
    if (pg) {
        Connection admin(QStringLiteral("kill-cleanup"));
        QVERIFY(admin.open(postgresAdminValues()));
        const RowSet rs = admin.query(QStringLiteral("SELECT datname FROM pg_database WHERE datname LIKE ? AND datname <> ?"),
                                      {s.db.values().database + QStringLiteral("%"), s.db.values().database});
        QVERIFY(rs.count() > 1);
        for (int r = 0; r < rs.count(); ++r)
            admin.execScript(QStringLiteral("DROP DATABASE IF EXISTS ") + Dialect::quoteIdent(rs.value(r, 0).toString())
                             + QStringLiteral(" WITH (FORCE)"));
    }
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(ChildFlag))
        return childLoop(qEnvironmentVariable(ChildFlag).toLongLong());
    TestBackupKill t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_backup_kill.moc"
