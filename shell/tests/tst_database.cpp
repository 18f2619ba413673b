// The store database engine on the engine under test: migrations, bound
// commands, procedures in the caller's transaction, and the start-up loaders.
#include "AppPaths.h"
#include "Connections.h"
#include "DataEnv.h"
#include "DbError.h"
#include "ErrLog.h"
#include "Globals.h"
#include "MessageService.h"
#include "Migrations.h"
#include "modCorvalis.h"
#include "Procedures.h"
#include "RegSettings.h"
#include "SysParams.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QtTest>
#include <memory>
#include <sys/stat.h>

// Exercises the store database from its first layout to the start-up loaders, on PostgreSQL or on
// the embedded SQLite engine; testingPostgres() picks the expectations where the two differ. A new
// TestStore is built before each test and dropped after it, and most tests work through conn(),
// the main connection held by DataEnv. Other state belongs to the whole process: the remote and
// member connections, gSysPara, gShopId and the registered migration steps and procedures. Tests
// that add a migration step therefore take it out again, and tests that need a store id set it
// themselves.
class TestDatabase : public QObject {
    Q_OBJECT
private slots:
    // Qt Test recognises init and cleanup by name and runs them around each test function, and
    // around each data row of one, so rows do not see each other's changes.
    void init();
    void cleanup();

    void newDatabaseIsComplete();
    void migrationsApplyOnce();
    void failingStepLeavesNothing();
    void stepNumberTakenTwiceIsRefused_data();
    void stepNumberTakenTwiceIsRefused();
    void newerDatabaseIsRefused_data();
    void newerDatabaseIsRefused();
    void workstationRoleWithoutCreateRight();
    void storeInTheLoginsOwnSchemaStartsAgain();
    void failingProcedureRollsBackCallersWork();
    void nestedTransactionJoinsOuter();
    void readAtAnotherConnectionsSnapshot();
    void commandsBindValues();
    void commandTextLongerThanItsSizeIsRefused();
    void storeIdLongerThanItsParameterDrawsNoNumber();
    void schemaChangedByAnotherProgram_data();
    void schemaChangedByAnotherProgram();
    void outdatedPlanInTransactionDoomsOnlyIt();
    void failureAfterFirstRowsRaises();
    void timeoutBoundsWaits_data();
    void timeoutBoundsWaits();
    void embeddedStoreRefusingWalFailsToOpen();
    void embeddedStoreSyncsFullyOnEveryConnection();
    void embeddedStoreFilesArePrivate();
    void unknownCommandAndProcedureRaise();
    void failedStatementRaisesAndConnectionGoesOn();
    void rollbackFreesOnlyTheFailedStatement();
    void procedureMoneyArguments_data();
    void procedureMoneyArguments();
    void procedureBillHeaderState();

    void loadSysParaInsertsDefaultsOnce();
    void loadSysParaWithoutFuStops();
    void loadSysParaDefaultsWithoutSettingsFile();

    void openLocalConnFromSettings();
    void openLocalConnFailureHidesPassword();
    void openRemoteKeepsBranchConnection();
    void memberConnectionTakesRemoteTimeout();
    void getFdTypeWithoutRowIsNotHeadOffice();
    void getServerTimeFormats();
    void errLogEntryShape();

private:
    // Owned here from init to cleanup; nothing taken from the store may be kept beyond the test.
    std::unique_ptr<TestStore> m_store;
    Connection &conn() { return DataEnv::instance().Conn(); }
};

void TestDatabase::init()
{
    m_store = std::make_unique<TestStore>();
    // A global: without the reset, values loaded by an earlier test could make a loader look as if
    // it had worked.
    gSysPara = SysParaInfo();
}

void TestDatabase::cleanup()
{
    // The two extra connections may point at this test's store. They go first, as PostgreSQL
    // refuses to drop a database that still has sessions.
    gRemoteConn().close();
    gHyConn().close();
    m_store.reset();
}

void TestDatabase::newDatabaseIsComplete()
{
    // A missing table makes the query raise. Columns are counted and not rows, since a new table
    // may rightly be empty.
    for (const char *table : {"SysInfo", "SysPara", "Users", "UsersGroup", "FdInfo", "OperationLog", "FormNoBase"})
        QVERIFY2(conn().query(QStringLiteral("SELECT * FROM %1").arg(QString::fromLatin1(table))).columns().size() > 0, table);
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM SysInfo")).toInt(), 1);
    // Store 1000 with type 1 is seeded; the member connection and GetFdType tests below build on
    // it.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT FdType FROM FdInfo WHERE FdID = '1000'")).toInt(), 1);
    const RowSet admin = conn().query(QStringLiteral("SELECT u.Password, g.RightIndex FROM Users u JOIN UsersGroup g "
                                                     "ON g.GroupID = u.GroupID WHERE u.UserID = '0001'"));
    QCOMPARE(admin.count(), 1);
    // The stored password is an Argon2id hash in its encoded form, which begins with the name of
    // the algorithm, and not the password itself.
    QVERIFY(admin.text(0, QStringLiteral("Password")).startsWith(QLatin1String("$argon2id$")));
    // The first user's group starts with all 100 positions of its rights string set to 1.
    QCOMPARE(admin.text(0, QStringLiteral("RightIndex")), QString(100, QLatin1Char('1')));
}

void TestDatabase::migrationsApplyOnce()
{
    const int before = Migrations::version(conn(), QStringLiteral("shell"));
    QVERIFY(before >= 2);
    // The return value is the number of steps run. The store is already up to date, so a second
    // start has nothing to do.
    QCOMPARE(Migrations::apply(conn()), 0);
    // A step that ran again could also have added the first user again.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM Users")).toInt(), 1);
}

void TestDatabase::failingStepLeavesNothing()
{
    // The first statement succeeds and the second fails on the same table name, so there is real
    // work that has to be undone.
    Migrations::add(QStringLiteral("zz_broken"), 1, QStringLiteral("CREATE TABLE ZzKept (A INTEGER);\nCREATE TABLE ZzKept (A INTEGER);"));
    QVERIFY_THROWS_EXCEPTION(DbError, Migrations::apply(conn()));
    // The registry outlives this store. Left in place, the broken step would make every later
    // apply fail as well.
    Migrations::remove(QStringLiteral("zz_broken"));
    QVERIFY(!conn().inTransaction());
    QVERIFY_THROWS_EXCEPTION(DbError, conn().query(QStringLiteral("SELECT * FROM ZzKept")));
    // A subsystem without a recorded step reports version 0, so the failed step would be tried
    // again at the next start.
    QCOMPARE(Migrations::version(conn(), QStringLiteral("zz_broken")), 0);
}

namespace {
// Both bodies are empty on purpose: only the identity of the function can tell the two steps
// apart.
void zzStepA(Connection &) {}
void zzStepB(Connection &) {}
}

void TestDatabase::stepNumberTakenTwiceIsRefused_data()
{
    // The name picks what is registered second under number 1, after script A has taken it.
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("refused");
    QTest::newRow("the same script again") << "scriptA" << false;
    QTest::newRow("another script") << "scriptB" << true;
    QTest::newRow("a C++ step") << "fnA" << true;
}

// Two steps under one number would leave one of them never run on a store
// that has the number: the second registration is refused, while the same
// step registered again (each start-up of a test store does) is not.
void TestDatabase::stepNumberTakenTwiceIsRefused()
{
    QFETCH(QString, second);
    QFETCH(bool, refused);
    const QString sub = QStringLiteral("zz_twice");
    // Runs however the test ends, also after a failed check, so the extra steps don't reach the
    // stores of later tests.
    auto forget = qScopeGuard([&] { Migrations::remove(sub); });
    const QByteArray before = Migrations::fingerprint();
    Migrations::add(sub, 1, QStringLiteral("CREATE TABLE ZzA (A INTEGER)"));
    const QByteArray registered = Migrations::fingerprint();
    // The fingerprint covers the registered steps, so adding one must change it.
    QVERIFY(registered != before);
    const auto again = [&] {
        if (second == QLatin1String("fnA"))
            Migrations::add(sub, 1, zzStepA);
        else
            Migrations::add(sub, 1, second == QLatin1String("scriptA") ? QStringLiteral("CREATE TABLE ZzA (A INTEGER)")
                                                                        : QStringLiteral("CREATE TABLE ZzB (A INTEGER)"));
    };
    if (refused)
        QVERIFY_THROWS_EXCEPTION(std::logic_error, again());
    else
        again();
    // Neither a refused step nor a harmless repeat may leave a trace in the registry.
    QCOMPARE(Migrations::fingerprint(), registered);

    // C++ steps: the same function again is the same step, another is not.
    Migrations::add(sub, 2, zzStepA);
    Migrations::add(sub, 2, zzStepA);
    QVERIFY_THROWS_EXCEPTION(std::logic_error, Migrations::add(sub, 2, zzStepB));
    // A lambda written in place has a type of its own and so counts as a different step, even
    // though it does as little as zzStepA.
    QVERIFY_THROWS_EXCEPTION(std::logic_error, Migrations::add(sub, 2, [](Connection &) {}));
}

void TestDatabase::newerDatabaseIsRefused_data()
{
    QTest::addColumn<QString>("change");
    // One version above what this program registers for shell, as if a newer program had been
    // here.
    QTest::newRow("later step of a known subsystem")
        << "UPDATE SchemaVersion SET Version = Version + 1 WHERE Subsystem = 'shell'";
    // The subsystem has no registered steps at all, so comparing the known ones alone would miss
    // it.
    QTest::newRow("subsystem this program does not know")
        << "INSERT INTO SchemaVersion (Subsystem, Version) VALUES ('zz_future', 1)";
}

// A database that a newer program laid out is not used by an older one.
void TestDatabase::newerDatabaseIsRefused()
{
    QFETCH(QString, change);
    conn().exec(change);
    try {
        // Only a Refused is caught below. Any other error leaves the function and fails the test,
        // so the refusal can't be confused with a failing statement.
        Migrations::apply(conn());
        QFAIL("a newer database should be refused");
    } catch (const Migrations::Refused &e) {
        QCOMPARE(e.text(), QStringLiteral("数据库版本高于程序版本，请升级程序！"));
    }
    // The refusal must also end whatever transaction the version check was using.
    QVERIFY(!conn().inTransaction());
}

// A workstation login that may read and write rows but not create tables
// starts on an up-to-date store; a store that needs a step is left to an
// administrator, with a message that says so.
// A server login with a schema of its own lays the store out there (the
// server looks in the login's schema first); the next start finds the store
// it laid out and leaves it alone.
void TestDatabase::storeInTheLoginsOwnSchemaStartsAgain()
{
    if (!testingPostgres())
        QSKIP("the embedded engine has no logins or schemas");
    // A database of its own, apart from the store that init laid out, so that the new login starts
    // with no store at all.
    TestDb db(QStringLiteral("own"));
    // Roles belong to the whole server and not to one database. Process id and random number keep
    // test runs on the same server from colliding.
    const QString role = QStringLiteral("t_own_%1_%2").arg(QCoreApplication::applicationPid())
                             .arg(QRandomGenerator::global()->bounded(1000000));
    const QString password = QStringLiteral("own%1").arg(QRandomGenerator::global()->generate());
    Connection admin(QStringLiteral("schema-admin"));
    QVERIFY(admin.open(db.values()));
    // The schema has the same name as the role; PostgreSQL's default search path begins with the
    // schema named after the current user, so unqualified tables land there.
    admin.execScript(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2';\nCREATE SCHEMA %1 AUTHORIZATION %1").arg(role, password));
    Connection own(QStringLiteral("own-schema"));
    // Declared after both connections, so it runs while admin is still open. The login's own
    // session is closed first, and DROP OWNED comes before DROP ROLE because a role that still
    // owns objects can't be dropped.
    auto dropRole = qScopeGuard([&] {
        own.close();
        try {
            admin.execScript(QStringLiteral("DROP OWNED BY %1;\nDROP ROLE %1").arg(role));
        } catch (const DbError &e) {
            // Reported and swallowed: an exception leaving the guard's destructor would end the
            // program.
            qWarning("role %s not dropped: %s", qPrintable(role), qPrintable(e.text()));
        }
    });
    // A copy of the values with only the login changed, so both connections reach the same
    // database.
    ConnValues v = db.values();
    v.user = role;
    v.password = password;
    QVERIFY(own.open(v));
    // Steps have to run here, which shows that the login did not take some other store for its
    // own.
    QVERIFY(Migrations::apply(own) > 0);
    QVERIFY(Migrations::version(own, QStringLiteral("shell")) >= 2);
    // The version table must be found again in the login's schema; if it were looked up elsewhere,
    // the steps would run twice and fail on existing tables.
    QCOMPARE(Migrations::apply(own), 0);
    QCOMPARE(own.scalar(QStringLiteral("SELECT COUNT(*) FROM Users")).toInt(), 1);
}

void TestDatabase::workstationRoleWithoutCreateRight()
{
    if (!testingPostgres())
        QSKIP("the embedded engine has no logins");
    // Server-wide name, made unique as in the schema test above.
    const QString role = QStringLiteral("t_ws_%1_%2").arg(QCoreApplication::applicationPid())
                             .arg(QRandomGenerator::global()->bounded(1000000));
    const QString password = QStringLiteral("ws%1").arg(QRandomGenerator::global()->generate());
    conn().execScript(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(role, password));
    Connection ws(QStringLiteral("workstation"));
    // Closes the workstation's session before dropping its role, while the main connection is
    // still open to do it.
    auto dropRole = qScopeGuard([&] {
        ws.close();
        try {
            conn().execScript(QStringLiteral("DROP OWNED BY %1;\nDROP ROLE %1").arg(role));
        } catch (const DbError &e) {
            qWarning("role %s not dropped: %s", qPrintable(role), qPrintable(e.text()));
        }
    });
    // Every role is a member of PUBLIC, so the right to create has to be taken from there. After
    // that the login is given what daily work needs: rows and sequences, but no new tables.
    conn().execScript(QStringLiteral("REVOKE CREATE ON SCHEMA public FROM PUBLIC;\n"
                                     "GRANT USAGE ON SCHEMA public TO %1;\n"
                                     "GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO %1;\n"
                                     "GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA public TO %1")
                          .arg(role));
    ConnValues v = m_store->db.values();
    v.user = role;
    v.password = password;
    QString err;
    QVERIFY2(ws.open(v, &err), qPrintable(err));

    // An up-to-date store must open without attempting anything that needs the create right.
    QCOMPARE(Migrations::apply(ws), 0);
    QVERIFY(Migrations::version(ws, QStringLiteral("shell")) >= 2);

    // Registering a further step makes the same store outdated without touching the database.
    Migrations::add(QStringLiteral("zz_later"), 1, QStringLiteral("CREATE TABLE ZzLater (A INTEGER)"));
    auto forget = qScopeGuard([] { Migrations::remove(QStringLiteral("zz_later")); });
    try {
        Migrations::apply(ws);
        QFAIL("the missing step should be left to an administrator");
    } catch (const Migrations::Refused &e) {
        // The message has to tell the user whom to call; a bare permission error from the server
        // would not.
        QCOMPARE(e.text(), QStringLiteral("数据库版本低于程序版本，请由系统管理员升级门店数据库！"));
    }
    QVERIFY(!ws.inTransaction());
    // The administrator's start then brings the store up to date.
    QCOMPARE(Migrations::apply(conn()), 1);
    // With the step applied by the main connection, the restricted login can start again.
    QCOMPARE(Migrations::apply(ws), 0);
}

void TestDatabase::failingProcedureRollsBackCallersWork()
{
    // Writes a row first and raises after it, so there is work by the procedure as well as by its
    // caller to roll back.
    Procedures::add(QStringLiteral("tsp_WriteThenFail"), [](Connection &c, QVariantList &args) -> ProcResult {
        c.exec(QStringLiteral("INSERT INTO FormNoBase (FormType, FormNo) VALUES (?, '1')"), {args.value(0)});
        throw DbError(QStringLiteral("库存不足"));
    });
    try {
        Transaction t(conn());
        conn().exec(QStringLiteral("INSERT INTO FormNoBase (FormType, FormNo) VALUES ('HEAD', '1')"));
        // Registered as tsp_WriteThenFail and called in capitals: procedure names are matched
        // without regard to case.
        Procedures::call(conn(), QStringLiteral("TSP_WRITETHENFAIL"), {QStringLiteral("LINE")});
        t.commit();
        // Not reached as long as the error passes through call(); the Transaction's destructor
        // then undoes both inserts.
        QFAIL("the procedure should have raised");
    } catch (const DbError &e) {
        QCOMPARE(e.text(), QStringLiteral("库存不足"));
    }
    QVERIFY(!conn().inTransaction());
    // Neither the caller's HEAD row nor the procedure's LINE row may remain.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM FormNoBase")).toInt(), 0);
}

void TestDatabase::nestedTransactionJoinsOuter()
{
    {
        Transaction outer(conn());
        {
            Transaction inner(conn());
            conn().exec(QStringLiteral("INSERT INTO FormNoBase (FormType, FormNo) VALUES ('A', '1')"));
            // Only marks the inner part as done. Nothing is final until the outermost transaction
            // commits.
            inner.commit();
        }
        // The outer one never commits: the inner work goes with it.
    }
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM FormNoBase")).toInt(), 0);

    // An inner rollback dooms the outer transaction; its commit reports it.
    Transaction outer(conn());
    {
        // Leaves its block without a commit, which counts as a rollback.
        Transaction inner(conn());
        conn().exec(QStringLiteral("INSERT INTO FormNoBase (FormType, FormNo) VALUES ('B', '1')"));
    }
    // Commit has to raise. If it returned quietly, the caller would believe that row B had been
    // saved.
    QVERIFY_THROWS_EXCEPTION(DbError, outer.commit());
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM FormNoBase")).toInt(), 0);
}

// A second connection reads what the first one's read transaction sees, by
// the name its server gave that state, and by nothing else.
void TestDatabase::readAtAnotherConnectionsSnapshot()
{
    Connection &c = conn();
    Connection second(QStringLiteral("second"));
    QVERIFY(second.open(c.values()));
    // The embedded engine has no such snapshots, so even a well-formed name is refused, and no
    // transaction may be left open by the attempt.
    if (c.engine() != Engine::Postgres) {
        QVERIFY_THROWS_EXCEPTION(DbError, second.beginReadAt(QStringLiteral("00000003-0000001B-1")));
        QVERIFY(!second.inTransaction());
        return;
    }
    // The transaction must be open before the state is exported and stay open while it is used,
    // since PostgreSQL lets a snapshot be adopted only as long as its transaction runs.
    c.beginRead();
    const QString snapshot = c.scalar(QStringLiteral("SELECT pg_export_snapshot()")).toString();
    Connection writer(QStringLiteral("writer"));
    QVERIFY(writer.open(c.values()));
    // Saved after the snapshot was taken: an ordinary read would see this row, a read at the
    // snapshot must not.
    writer.exec(QStringLiteral("INSERT INTO FormNoBase (FormType, FormNo) VALUES ('A', '1')"));
    // A name with a quote that would close the literal and add a statement, one of the wrong form,
    // and an empty one. PostgreSQL takes the snapshot name as a literal in the statement and not
    // as a bound value, so its form has to be checked.
    for (const QString &refused : {QStringLiteral("1-1' ; SET statement_timeout = 0; --"), QStringLiteral("1"), QString()}) {
        QVERIFY_THROWS_EXCEPTION(DbError, second.beginReadAt(refused));
        QVERIFY(!second.inTransaction());
    }
    second.beginReadAt(snapshot);
    // Still 0 although the writer has committed, which proves that the second connection reads the
    // first one's state.
    QCOMPARE(second.scalar(QStringLiteral("SELECT COUNT(*) FROM FormNoBase")).toInt(), 0);
    second.rollback();
    c.rollback();
    // Outside the snapshot the same connection sees the row at once.
    QCOMPARE(second.scalar(QStringLiteral("SELECT COUNT(*) FROM FormNoBase")).toInt(), 1);
    // Once the first transaction has ended its state can no longer be read.
    QVERIFY_THROWS_EXCEPTION(DbError, second.beginReadAt(snapshot));
    QVERIFY(!second.inTransaction());
}

void TestDatabase::commandsBindValues()
{
    // A quote in a user id is a value, never part of the statement.
    const RowSet none = DataEnv::instance().open(QStringLiteral("SelUser"), {QStringLiteral("'or'")});
    // Pasted into the text, the quotes would have ended the literal and changed the condition; as
    // a bound value it is just an id that nobody has.
    QCOMPARE(none.count(), 0);
    const RowSet admin = DataEnv::instance().open(QStringLiteral("SelUser"), {QStringLiteral("0001")});
    QCOMPARE(admin.count(), 1);
    QCOMPARE(admin.text(0, QStringLiteral("username")), QStringLiteral("系统管理员"));
    // Each run gives its own rows: running twice needs no re-arming.
    QCOMPARE(DataEnv::instance().open(QStringLiteral("SelUser"), {QStringLiteral("0001")}).count(), 1);
    QCOMPARE(DataEnv::instance().open(QStringLiteral("UserGroup")).filtered(QStringLiteral("GroupID"), QStringLiteral("0001")).count(), 1);
}

void TestDatabase::commandTextLongerThanItsSizeIsRefused()
{
    // One text parameter P with a size of 4, built here so that the limit can be tested without
    // touching a real command.
    Command c{QStringLiteral("tstCut"), CmdKind::Select, QStringLiteral("SELECT ?"),
              {{QStringLiteral("P"), ParamType::Text, 4}}, true};
    // Four characters in a parameter of four: the limit itself is still allowed.
    QCOMPARE(DataEnv::bindArgs(c, {QStringLiteral("0001")}).value(0).toString(), QStringLiteral("0001"));
    try {
        // Cutting the value would turn 000123 into 0001, which is another valid id, so it has to
        // be refused.
        DataEnv::bindArgs(c, {QStringLiteral("000123")});
        QFAIL("a value longer than its parameter must be refused");
    } catch (const DbError &e) {
        // The message names the parameter, which is enough to find the caller at fault.
        QVERIFY2(e.text().contains(QLatin1String("'P'")), qPrintable(e.text()));
        QVERIFY(!e.text().contains(QLatin1String("000123")));   // a value may be a password
    }
    // The number of values has to match as well: two for a single parameter raise an error.
    QVERIFY_THROWS_EXCEPTION(DbError, DataEnv::bindArgs(c, {1, 2}));
}

void TestDatabase::storeIdLongerThanItsParameterDrawsNoNumber()
{
    // Store "10001" must not draw the numbers of store "1000".
    QVariantList args{QStringLiteral("JH"), QStringLiteral("10001"), QString()};
    try {
        DataEnv::instance().execute(QStringLiteral("GetNextNo"), args);
        QFAIL("store id longer than its parameter was accepted");
    } catch (const DbError &e) {
        // It must be the store id that is complained about, not some other argument.
        QVERIFY2(e.text().contains(QLatin1String("@ShopID")), qPrintable(e.text()));
    }
    gShopId = QStringLiteral("10001");
    // This wrapper returns an empty number where the command raises, so its callers have to test
    // for an empty result.
    QCOMPARE(GetNextFormNo(2), QString());
    // Neither attempt may have started a counter.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM FormNoBase")).toInt(), 0);
}

void TestDatabase::schemaChangedByAnotherProgram_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("columns");
    // Adds a third column, which a star must pick up and a list of names must not.
    const QString addColumn = QStringLiteral("ALTER TABLE ZzWide ADD COLUMN C INTEGER");
    QTest::newRow("star") << QStringLiteral("SELECT * FROM ZzWide") << addColumn << 3;
    QTest::newRow("qualified star") << QStringLiteral("SELECT w.* FROM ZzWide w WHERE w.A = 1") << addColumn << 3;
    QTest::newRow("named columns") << QStringLiteral("SELECT A, B FROM ZzWide") << addColumn << 2;
    // The view is replaced and the table stays the same, so watching the table alone would not
    // reveal the change.
    QTest::newRow("star through a view") << QStringLiteral("SELECT * FROM ZzWideView")
                                         << QStringLiteral("DROP VIEW ZzWideView;\nCREATE VIEW ZzWideView AS SELECT A, B, A + 1 AS D FROM ZzWide;")
                                         << 3;
    // Run on the server only, as SQLite can't change a column's type in place. The view is dropped
    // first because PostgreSQL refuses to alter a column that a view uses.
    if (testingPostgres())
        QTest::newRow("named column changes type") << QStringLiteral("SELECT A, B FROM ZzWide")
                                                   << QStringLiteral("DROP VIEW ZzWideView;\nALTER TABLE ZzWide ALTER COLUMN B TYPE VARCHAR(40);")
                                                   << 2;
}

void TestDatabase::schemaChangedByAnotherProgram()
{
    QFETCH(QString, sql);
    QFETCH(QString, change);
    QFETCH(int, columns);
    conn().execScript(QStringLiteral("CREATE TABLE ZzWide (A INTEGER, B VARCHAR(20));\n"
                                     "CREATE VIEW ZzWideView AS SELECT A, B FROM ZzWide;\n"
                                     "INSERT INTO ZzWide (A, B) VALUES (1, 'x');"));
    // Read once, so that the statement is prepared, as a running counter has it.
    QCOMPARE(conn().query(sql).count(), 1);
    {
        // In a block of its own, so the other program's connection is closed before the store is
        // read again.
        Connection other(QStringLiteral("tst-other-program"));
        QVERIFY(other.open(m_store->db.values()));
        other.execScript(change);
    }
    // The first round meets the outdated statement, the second the one prepared in its place; both
    // must give the new shape.
    for (int round = 0; round < 2; ++round) {
        const RowSet rs = conn().query(sql);
        QCOMPARE(rs.count(), 1);
        QCOMPARE(rs.columns().size(), columns);
        QCOMPARE(rs.text(0, QStringLiteral("B")), QStringLiteral("x"));
    }
    // Also inside a transaction, which stays usable.
    Transaction t(conn());
    QCOMPARE(conn().query(sql).columns().size(), columns);
    conn().exec(QStringLiteral("INSERT INTO ZzWide (A, B) VALUES (2, 'y')"));
    t.commit();
    // The row inserted in the transaction has been saved, so the reread inside it did no harm.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM ZzWide")).toInt(), 2);
}

void TestDatabase::outdatedPlanInTransactionDoomsOnlyIt()
{
    // Named columns whose type another program changed: on the server the
    // prepared copy fails once inside a transaction; that transaction is
    // doomed, and the next one works. The embedded engine never fails here.
    const QString sql = QStringLiteral("SELECT A, B FROM ZzWide");
    conn().execScript(QStringLiteral("CREATE TABLE ZzWide (A INTEGER, B VARCHAR(20));\n"
                                     "INSERT INTO ZzWide (A, B) VALUES (1, 'x');"));
    // Running it once leaves a prepared copy behind, which the change below makes outdated.
    QCOMPARE(conn().query(sql).count(), 1);
    {
        Connection other(QStringLiteral("tst-other-program"));
        QVERIFY(other.open(m_store->db.values()));
        // The embedded engine gets an added column in place of a changed type, and the named
        // columns are unaffected by that.
        other.execScript(testingPostgres() ? QStringLiteral("ALTER TABLE ZzWide ALTER COLUMN B TYPE VARCHAR(40)")
                                           : QStringLiteral("ALTER TABLE ZzWide ADD COLUMN C INTEGER"));
    }
    {
        Transaction t(conn());
        // Work done ahead of the failing read, so that there is something to lose if the
        // transaction is doomed.
        conn().exec(QStringLiteral("INSERT INTO ZzWide (A, B) VALUES (2, 'y')"));
        try {
            // Here the two engines part: the server raises, while the embedded one returns both
            // rows and goes on to commit.
            QCOMPARE(conn().query(sql).count(), 2);
            t.commit();
            QVERIFY(!testingPostgres());
        } catch (const DbError &) {
            QVERIFY(testingPostgres());
            // Code that swallows the first error must not be able to commit half of its work
            // afterwards.
            QVERIFY_THROWS_EXCEPTION(DbError, t.commit());
        }
    }
    QVERIFY(!conn().inTransaction());
    // A new transaction on the same connection prepares the statement afresh and works, so the
    // failure does not stick.
    Transaction t(conn());
    QCOMPARE(conn().query(sql).columns().size(), 2);
    t.commit();
}

void TestDatabase::failureAfterFirstRowsRaises()
{
    // The first group sums fine, the second overflows (embedded engine) or
    // divides by zero (server) after the first row has come back.
    conn().execScript(QStringLiteral("CREATE TABLE ZzSum (G INTEGER, V BIGINT);\n"
                                     "INSERT INTO ZzSum (G, V) VALUES (1, 1);\n"
                                     "INSERT INTO ZzSum (G, V) VALUES (2, 9223372036854775807);\n"
                                     "INSERT INTO ZzSum (G, V) VALUES (2, 1);"));
    // On the server G = 1 gives 10 / -1 = -10 and G = 2 divides by zero. On the embedded engine
    // ORDER BY brings group 1 out first, and group 2 adds 1 to the largest 64-bit integer.
    const QString sql = testingPostgres()
                            ? QStringLiteral("SELECT G, 10 / (G - 2) AS R FROM ZzSum")
                            : QStringLiteral("SELECT G, SUM(V) AS R FROM ZzSum GROUP BY G ORDER BY G");
    // Run twice, because a failed run must not leave the prepared statement half read and let the
    // second one end quietly. Returning only the rows read so far would pass for a complete
    // result.
    for (int round = 0; round < 2; ++round)
        QVERIFY_THROWS_EXCEPTION(DbError, conn().query(sql));
    QVERIFY(!conn().lastErrors().isEmpty());
    // The transaction it ran in can only roll back.
    {
        Transaction t(conn());
        conn().exec(QStringLiteral("INSERT INTO FormNoBase (FormType, FormNo) VALUES ('X', '1')"));
        QVERIFY_THROWS_EXCEPTION(DbError, conn().query(sql));
        // The error came while fetching and not while starting the statement, yet it must doom the
        // transaction just the same.
        QVERIFY_THROWS_EXCEPTION(DbError, t.commit());
    }
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM FormNoBase")).toInt(), 0);
}

void TestDatabase::timeoutBoundsWaits_data()
{
    QTest::addColumn<QString>("timeout");
    QTest::addColumn<int>("ms");
    QTest::newRow("none given") << QString() << 0;
    // The setting is in seconds and both engines count in milliseconds: 150 becomes 150000.
    QTest::newRow("local") << QStringLiteral("150") << 150000;
    QTest::newRow("short") << QStringLiteral("3") << 3000;
}

void TestDatabase::timeoutBoundsWaits()
{
    QFETCH(QString, timeout);
    QFETCH(int, ms);
    // Same store as the main connection, opened a second time so that only the timeout differs.
    ConnValues v = m_store->db.values();
    v.timeout = timeout;
    Connection c(QStringLiteral("tst-timeout"));
    QString err;
    QVERIFY2(c.open(v, &err), qPrintable(err));
    if (testingPostgres()) {
        // SHOW answers in its own units; the setting in milliseconds compares exactly.
        const QString sql = QStringLiteral("SELECT setting FROM pg_settings WHERE name = ?");
        // Both limits are set, one for the running time of a statement and one for waiting on a
        // lock.
        QCOMPARE(c.scalar(sql, {QStringLiteral("statement_timeout")}).toInt(), ms);
        QCOMPARE(c.scalar(sql, {QStringLiteral("lock_timeout")}).toInt(), ms);
    } else {
        // Without a timeout the embedded engine still waits 10 s for another writer.
        QCOMPARE(c.scalar(QStringLiteral("PRAGMA busy_timeout")).toInt(), ms ? ms : 10000);
    }
}

namespace {
// Values for an embedded store even when the other tests run on the server: "." is the server and
// the password is empty. The process id in the name keeps runs that share a data folder apart.
ConnValues embeddedValues(const QString &tag)
{
    return {QStringLiteral("."), QStringLiteral("t_%1_%2").arg(QCoreApplication::applicationPid()).arg(tag),
            QStringLiteral("sa"), QString(), QString(), QString()};
}

// Path of a store's main file or, with a suffix, of the files SQLite keeps beside it: database
// t_7_sync and suffix -wal give t_7_sync.db-wal.
QString storeFile(const ConnValues &v, const char *suffix = "")
{
    return QDir(dataFolder()).filePath(v.database + QStringLiteral(".db") + QLatin1String(suffix));
}

const QFileDevice::Permissions OwnerRw = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
const QFileDevice::Permissions OwnerRwx = OwnerRw | QFileDevice::ExeOwner;

// The mode bits of a path (group and other included), as stat shows them.
QFileDevice::Permissions modeOf(const QString &path)
{
    // Qt also reports what the current user may do as separate flags. Unless they are masked out,
    // a comparison with owner bits alone would never match.
    return QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
}
}

void TestDatabase::embeddedStoreRefusingWalFailsToOpen()
{
    // A folder where the write-ahead log belongs: the store cannot run in WAL
    // mode, and the open fails instead of running without it, with the
    // engine's own cause (an I/O error), not an empty journal mode.
    const ConnValues v = embeddedValues(QStringLiteral("nowal"));
    // The folder has to exist beforehand, so that the only obstacle the open meets is the one made
    // on the next line.
    QVERIFY(makeDataFolder());
    QVERIFY(QDir().mkpath(storeFile(v, "-wal")));
    Connection c(QStringLiteral("tst-nowal"));
    QString err;
    QVERIFY(!c.open(v, &err));
    // Three things at once: the usual introduction, the engine's I/O error, and no mention of the
    // journal setting, which would hide the real cause.
    QVERIFY2(err.startsWith(QStringLiteral("数据库不能打开：")) && err.contains(QLatin1String("I/O"), Qt::CaseInsensitive)
                 && !err.contains(QLatin1String("journal_mode")),
             qPrintable(err));
    // A failed open must not leave a half-open connection behind that later code could write
    // through.
    QVERIFY(!c.isOpen());
}

void TestDatabase::embeddedStoreSyncsFullyOnEveryConnection()
{
    // Main, member and remote connections to an embedded store, whichever
    // engine the other tests use.
    const ConnValues v = embeddedValues(QStringLiteral("sync"));
    // Placed in the settings, because OpenLocalConn takes no arguments and reads its values from
    // there.
    storeLocalValues(v);
    QVERIFY(OpenLocalConn());
    // A new embedded store has no tables yet. The steps also seed store 1000, whose type lets
    // OpenHyConn use the local store.
    Migrations::apply(conn());
    gShopId = QStringLiteral("1000");
    QVERIFY(OpenHyConn());
    QVERIFY(OpenFdConn(v.server, v.database, v.user, v.password, v.port, 5));
    for (Connection *c : {&conn(), &gHyConn(), &gRemoteConn()}) {
        // Makes sure that the connection really is on the embedded store before its settings are
        // judged.
        QCOMPARE(c->values().database, v.database);
        // SQLite keeps this setting for each connection and not in the file, so it has to be made
        // again at every open; WAL mode, by contrast, stays with the database.
        QCOMPARE(c->scalar(QStringLiteral("PRAGMA synchronous")).toInt(), 2);   // FULL
        QCOMPARE(c->scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    }
}

void TestDatabase::embeddedStoreFilesArePrivate()
{
    // A loose mask on purpose, so that strict modes can only come from the program and not from
    // the environment.
    const mode_t oldMask = ::umask(022);
    // A fresh program folder: data/ and the new store's files.
    conn().close();
    // The main connection is closed just before, so that no open store loses its files.
    QDir(dataFolder()).removeRecursively();
    const ConnValues fresh = embeddedValues(QStringLiteral("fresh"));
    Connection c(QStringLiteral("tst-modes"));
    QVERIFY(c.open(fresh));
    // A write is needed to bring the -wal and -shm files into being.
    c.exec(QStringLiteral("CREATE TABLE ZzM (A INTEGER)"));
    // Modes are read while the connection is open, since SQLite removes both side files when the
    // last connection closes.
    const QFileDevice::Permissions folder = modeOf(dataFolder());
    QStringList files;
    for (const char *suffix : {"", "-wal", "-shm"})
        files << storeFile(fresh, suffix);
    QList<QFileDevice::Permissions> modes;
    // An empty mode stands for a missing file, so it can't pass as private when compared below.
    for (const QString &f : files)
        modes << (QFile::exists(f) ? modeOf(f) : QFileDevice::Permissions());
    c.close();

    // Files and a folder an older version left readable by everyone are fixed at open.
    const ConnValues old = embeddedValues(QStringLiteral("old"));
    QVERIFY(c.open(old));
    c.exec(QStringLiteral("CREATE TABLE ZzM (A INTEGER)"));
    c.close();
    // Others may now read and enter the folder, as an older version could have left it.
    QVERIFY(QFile::setPermissions(dataFolder(), OwnerRwx | QFileDevice::ReadOther | QFileDevice::ExeOther));
    for (const char *suffix : {"", "-wal", "-shm"}) {
        QFile f(storeFile(old, suffix));
        // Closing has normally removed the side files, so empty ones are put in their place to
        // have something to loosen.
        if (!f.exists())
            QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(QFile::setPermissions(storeFile(old, suffix), OwnerRw | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    }
    // Opening has to tighten what is already there, not just choose the modes of new files.
    QVERIFY(c.open(old));
    QList<QFileDevice::Permissions> fixed;
    for (const char *suffix : {"", "-wal", "-shm"})
        fixed << modeOf(storeFile(old, suffix));
    const QFileDevice::Permissions folderFixed = modeOf(dataFolder());
    c.close();

    // The error log, new and left readable.
    WriteErrLog(QStringLiteral("m"), QStringLiteral("r"), QStringLiteral("e"));
    // This first entry creates the log, as the whole data folder was replaced but the log is
    // looked up through programFile.
    const QFileDevice::Permissions logNew = modeOf(programFile(QStringLiteral("Error.txt")));
    QFile::setPermissions(programFile(QStringLiteral("Error.txt")), OwnerRw | QFileDevice::ReadOther);
    // Appending to an existing log must tighten it too, just as opening does for a store.
    WriteErrLog(QStringLiteral("m"), QStringLiteral("r"), QStringLiteral("e"));
    const QFileDevice::Permissions logOld = modeOf(programFile(QStringLiteral("Error.txt")));
    ::umask(oldMask);

    // Compared only after the mask is back, since a failed check would otherwise leave the loose
    // mask to later tests.
    QCOMPARE(folder, OwnerRwx);
    QCOMPARE(folderFixed, OwnerRwx);
    for (const auto m : modes)
        QCOMPARE(m, OwnerRw);   // a missing file has no mode and fails here
    for (const auto m : fixed)
        QCOMPARE(m, OwnerRw);
    QCOMPARE(logNew, OwnerRw);
    QCOMPARE(logOld, OwnerRw);
}

void TestDatabase::unknownCommandAndProcedureRaise()
{
    // An empty result would make a misspelt command look like a table without rows, so an unknown
    // name has to raise.
    QVERIFY_THROWS_EXCEPTION(DbError, DataEnv::instance().open(QStringLiteral("NoSuchCommand")));
    QVERIFY_THROWS_EXCEPTION(DbError, Procedures::call(conn(), QStringLiteral("hsp_Nothing"), {}));
}

void TestDatabase::failedStatementRaisesAndConnectionGoesOn()
{
    const QString insert = QStringLiteral("INSERT INTO FormNoBase (FormType, FormNo) VALUES (?, '1')");
    // The first run succeeds and leaves the statement prepared; the second run with the same value
    // then breaks the key.
    conn().exec(insert, {QStringLiteral("DUP")});
    // The same prepared statement fails when it runs, not when it is prepared.
    QVERIFY_THROWS_EXCEPTION(DbError, conn().exec(insert, {QStringLiteral("DUP")}));
    QVERIFY(!conn().lastErrors().isEmpty());
    // No transaction was open, so the failure costs nothing but its own statement, and the next
    // insert works.
    conn().exec(insert, {QStringLiteral("NEXT")});
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM FormNoBase")).toInt(), 2);
}

// A statement that failed in a transaction is dropped and, on the server,
// freed when the transaction ends; the others stay prepared.
void TestDatabase::rollbackFreesOnlyTheFailedStatement()
{
    const QString kept = QStringLiteral("SELECT COUNT(*) FROM FormNoBase WHERE FormType = ?");
    const QString insert = QStringLiteral("INSERT INTO FormNoBase (FormType, FormNo) VALUES (?, '1')");
    // The server view lists the prepared statements of the current session, so the count must be
    // taken on this same connection.
    const QString onServer = QStringLiteral("SELECT COUNT(*) FROM pg_prepared_statements");
    conn().exec(insert, {QStringLiteral("DUP")});
    // Run once before counting, so that both statements are already prepared and the count only
    // changes by what is freed.
    conn().scalar(kept, {QStringLiteral("DUP")});
    const int serverBefore = testingPostgres() ? conn().scalar(onServer).toInt() : 0;
    {
        Transaction t(conn());
        QCOMPARE(conn().scalar(kept, {QStringLiteral("DUP")}).toInt(), 1);
        // The insert fails and the block ends without a commit, so the transaction rolls back.
        QVERIFY_THROWS_EXCEPTION(DbError, conn().exec(insert, {QStringLiteral("DUP")}));
    }
    QVERIFY(!conn().inTransaction());
    // One fewer than before: the failed insert is gone, while the kept query still exists on the
    // server.
    if (testingPostgres())
        QCOMPARE(conn().scalar(onServer).toInt(), serverBefore - 1);
    // Counts the preparations made so far, so the difference shows whether a statement was reused
    // or prepared anew.
    const qint64 prepared = conn().statementsPrepared();
    QCOMPARE(conn().scalar(kept, {QStringLiteral("DUP")}).toInt(), 1);
    // Unchanged, so the kept query ran from its existing copy.
    QCOMPARE(conn().statementsPrepared(), prepared);
    conn().exec(insert, {QStringLiteral("NEXT")});
    // One more: the dropped insert had to be prepared again, and only that one.
    QCOMPARE(conn().statementsPrepared(), prepared + 1);
}

void TestDatabase::loadSysParaInsertsDefaultsOnce()
{
    // Removes the other parameters so that the loader has to put them back; Fu stays because it is
    // not given a default.
    conn().exec(QStringLiteral("DELETE FROM SysPara WHERE name NOT IN ('DiaoBo', 'Fu')"));
    conn().exec(QStringLiteral("UPDATE SysPara SET Value = 1 WHERE name = 'Fu'"));
    // Records the messages shown from here on, so it has to exist before the loader runs.
    Msg::Script script;
    QVERIFY(LoadSysPara());
    // The second call finds the rows written by the first and must not add them again, or the
    // count below would exceed 10.
    QVERIFY(LoadSysPara());
    QVERIFY(script.shown().isEmpty());
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM SysPara")).toInt(), 10);
    const RowSet hyjf = conn().query(QStringLiteral("SELECT Value, Memo FROM SysPara WHERE name = 'HYJF'"));
    QCOMPARE(hyjf.count(), 1);
    // The inserted row carries its value and its explanatory memo, and the global below holds the
    // same value.
    QCOMPARE(hyjf.value(0, 0).toInt(), 1);
    QCOMPARE(hyjf.text(0, QStringLiteral("Memo")), QStringLiteral("几个积分"));
    QCOMPARE(gSysPara.Fu, short(1));
    QCOMPARE(gSysPara.HYJFChange, short(1));
    QCOMPARE(gSysPara.ShopName, QStringLiteral("Arventa演示药房"));
}

void TestDatabase::loadSysParaWithoutFuStops()
{
    conn().exec(QStringLiteral("DELETE FROM SysPara WHERE name = 'Fu'"));
    Msg::Script script;
    // Without Fu the loader reports failure and shows one message, where other missing parameters
    // are quietly filled in.
    QVERIFY(!LoadSysPara());
    QCOMPARE(script.shown().size(), 1);
    QCOMPARE(script.shown()[0].title, QStringLiteral("错误"));
    // The message begins with the error number, so the start is compared and the wording after it
    // is left open.
    QVERIFY(script.shown()[0].text.startsWith(QLatin1String("3021")));
}

void TestDatabase::loadSysParaDefaultsWithoutSettingsFile()
{
    // init has just reset gSysPara and no ini file is written here, so the values below are what a
    // workstation without settings works with.
    QVERIFY(LoadSysPara());
    QCOMPARE(gSysPara.DefaultHelpWord, short(1));
    QCOMPARE(gSysPara.BeforeDays, short(10));
    QCOMPARE(gSysPara.ShowNavigation, short(1));
    QCOMPARE(gSysPara.SaleStockType, short(3));
    QCOMPARE(gSysPara.SalePrintCopy, short(1));
    // Kept as text although it looks like a number, unlike the short fields above.
    QCOMPARE(gSysPara.QhDays, QStringLiteral("3"));
    QCOMPARE(gSysPara.ZtcIp, QString());
}

void TestDatabase::openLocalConnFromSettings()
{
    // Closed first, so that OpenLocalConn has to make the connection and can't succeed on the one
    // already open.
    conn().close();
    storeLocalValues(m_store->db.values());
    QVERIFY(OpenLocalConn());
    // The server name is published in two globals, and both have to follow the connection that was
    // opened.
    QCOMPARE(gLocalServer, m_store->db.values().server);
    QCOMPARE(gSysPara.ServerName, m_store->db.values().server);
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM Users")).toInt(), 1);
    // A closed connection is opened again before the next command.
    conn().close();
    // Called with the connection closed; it has to reopen it from the stored settings.
    ResetDataEnvRs();
    QVERIFY(conn().isOpen());
}

void TestDatabase::openLocalConnFailureHidesPassword()
{
    // On the server a wrong password is enough to fail. The embedded store has none to check, so
    // its failure is forced through a database name that points out of the data folder.
    ConnValues bad = testingPostgres() ? postgresAdminValues() : m_store->db.values();
    bad.password = QStringLiteral("Wr0ng-Secret");
    if (!testingPostgres())
        bad.database = QStringLiteral("../escape");   // must stay inside the data folder
    else
        bad.timeout = QStringLiteral("5");
    Connection c(QStringLiteral("tst-bad"));
    QString err;
    QVERIFY(!c.open(bad, &err));
    // The text must still say why the open failed; hiding the password by returning nothing would
    // not do.
    QVERIFY(!err.isEmpty());
    QVERIFY(!err.contains(QLatin1String("Wr0ng-Secret")));
    // The description stays available after a failed open and is as likely to be logged, so it has
    // to be masked too.
    QVERIFY(!c.description().contains(QLatin1String("Wr0ng-Secret")));
}

void TestDatabase::openRemoteKeepsBranchConnection()
{
    const ConnValues v = m_store->db.values();
    // Puts the branch on the shared remote connection, which OpenRemoteConn would otherwise use
    // for the remote set.
    QVERIFY(OpenFdConn(v.server, v.database, v.user, v.password, v.port, 5));
    // The remote set in the settings is empty: still true, since a connection is open.
    QVERIFY(OpenRemoteConn());
    // The branch's database is still there: a true result does not mean that the remote set was
    // opened.
    QCOMPARE(gRemoteConn().values().database, v.database);
    gRemoteConn().close();
    // Once nothing is open and the settings name no remote server, the same call returns false.
    QVERIFY(!OpenRemoteConn());
}

void TestDatabase::memberConnectionTakesRemoteTimeout()
{
    storeLocalValues(m_store->db.values());
    // Differs from the local timeout, so the check below can tell which of the two was taken.
    RegSettings::write(QStringLiteral("Sysinfo"), QStringLiteral("RemoteTimeout"), QStringLiteral("42"));
    gShopId = QStringLiteral("1000");
    QVERIFY(OpenHyConn());
    // Store 1000 has type 1, so members are read from the local database, though with the remote
    // timeout.
    QCOMPARE(gHyConn().values().database, m_store->db.values().database);
    QCOMPARE(gHyConn().values().timeout, QStringLiteral("42"));
}

void TestDatabase::getFdTypeWithoutRowIsNotHeadOffice()
{
    Msg::Script script;
    // The seeded store has a row, so its type comes back without a message.
    QCOMPARE(GetFdType(QStringLiteral("1000")), short(1));
    QVERIFY(script.shown().isEmpty());
    const short t = GetFdType(QStringLiteral("0099"));
    // An id without a row is reported to the user once, and the call still returns.
    QCOMPARE(script.texts(), QStringList{QStringLiteral("此分店编号设置错误，请检查，分店类型先设置为总店！")});
    // Neither 1 nor 2, so a wrong store id can't gain the treatment that either of those types
    // gets.
    QVERIFY(t != 1 && t != 2);
    // A store that is not the head office reaches members through the remote set.
    gShopId = QStringLiteral("0099");
    // No remote set is stored in the settings, so for this store there is nothing to connect to.
    QVERIFY(!OpenHyConn());
}

void TestDatabase::getServerTimeFormats()
{
    // Argument 0 asks for the date, with a four-digit year.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$")).match(GetServerTime(0)).hasMatch());
    // Argument 1 asks for the time, with dashes between the parts: 14-05-09 and not 14:05:09.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{2}-\\d{2}-\\d{2}$")).match(GetServerTime(1)).hasMatch());
    // Without a server the workstation's date comes back, even when the time was asked for.
    conn().close();
    // An empty server name keeps the closed connection from simply being opened again.
    RegSettings::write(QStringLiteral("Sysinfo"), QStringLiteral("localServer"), QString());
    // Callers that ask for the time must be ready for a ten-character date in its place.
    QCOMPARE(GetServerTime(1), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    // The failure is not lost: it has been written to the error log.
    QVERIFY(QFile::exists(m_store->env.file(QStringLiteral("Error.txt"))));
}

void TestDatabase::errLogEntryShape()
{
    WriteErrLog(QStringLiteral("frmJH"), QStringLiteral("cmdSave_Click"), QStringLiteral("出错了"));
    const QStringList none;
    // An empty list counts as no list, so this entry gets no database section either.
    WriteErrLog(QStringLiteral("frmJH"), QStringLiteral("cmdSave_Click"), QStringLiteral("再错"), &none);
    const QStringList two{QStringLiteral("e1"), QStringLiteral("e2")};
    WriteErrLog(QStringLiteral("frmJH"), QStringLiteral("cmdCheck_Click"), QStringLiteral("三错"), &two);
    QFile f(m_store->env.file(QStringLiteral("Error.txt")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
    // Two plain entries of four lines, then one with the database section.
    QVERIFY(lines[0].startsWith(QLatin1String("------")) && lines[0].endsWith(QString(58, QLatin1Char('-'))));
    QCOMPARE(lines[1], QStringLiteral("程序错误提示：         模块名：  frmJH\\cmdSave_Click"));
    QCOMPARE(lines[2], QStringLiteral("     出错了"));
    // A plain entry ends with an extra carriage return before its line end; splitting at CRLF
    // leaves it as a line of its own.
    QCOMPARE(lines[3], QStringLiteral("\r"));
    QCOMPARE(lines[6], QStringLiteral("     再错"));
    QCOMPARE(lines[7], QStringLiteral("\r"));
    QCOMPARE(lines[11], QStringLiteral("数据库错误提示： "));
    QCOMPARE(lines[12], QStringLiteral("     e1"));
    QCOMPARE(lines[13], QStringLiteral("     e2"));
}

void TestDatabase::procedureMoneyArguments_data()
{
    // A QVariant column, as the type of the argument is the very thing being tested.
    QTest::addColumn<QVariant>("arg");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<qint64>("raw");
    // 12345 units are 1.2345, the same amount in each of the accepted forms that carry a value.
    QTest::newRow("Money") << QVariant::fromValue(Money::fromRaw(12345)) << false << qint64(12345);
    // Blanks around the number are dropped before it is parsed.
    QTest::newRow("decimal text") << QVariant(QStringLiteral(" 1.2345 ")) << false << qint64(12345);
    QTest::newRow("blank text") << QVariant(QStringLiteral("  ")) << false << qint64(0);
    QTest::newRow("null") << QVariant() << false << qint64(0);
    // An integer is taken as units already scaled, so 12345 means 1.2345 and not twelve thousand.
    QTest::newRow("stored count") << QVariant(qlonglong(12345)) << false << qint64(12345);
    QTest::newRow("no number") << QVariant(QStringLiteral("1,2")) << true << qint64(0);
    // A double would be read as a stored count, 10000 times too small.
    QTest::newRow("double") << QVariant(1.5) << true << qint64(0);
}

void TestDatabase::procedureMoneyArguments()
{
    QFETCH(QVariant, arg);
    QFETCH(bool, refused);
    QFETCH(qint64, raw);
    const QVariantList args{arg};
    if (refused) {
        // Text or types that don't fit raise an error; a silent zero would book a wrong amount.
        QVERIFY_THROWS_EXCEPTION(DbError, Procedures::argMoney(args, 0));
        return;
    }
    QCOMPARE(qint64(Procedures::argMoney(args, 0).raw()), raw);
    // The list has one value, so position 5 lies past its end. It reads as zero, like a null.
    QCOMPARE(Procedures::argMoney(args, 5), Money());
    // A null string becomes an empty one that is not null, so the difference can't travel on to
    // the database.
    QCOMPARE(Procedures::emptyText(QString()).isNull(), false);
}

void TestDatabase::procedureBillHeaderState()
{
    Connection &c = m_store->conn();
    c.execScript(QStringLiteral("CREATE TABLE TstHead (FormNo VARCHAR(20) PRIMARY KEY, StockID VARCHAR(4), CheckerID VARCHAR(4))"));
    // An empty CheckerID marks an open bill and a filled one a checked bill: A1 is open, A2 was
    // checked by 0001.
    c.exec(QStringLiteral("INSERT INTO TstHead VALUES ('A1', '01', ''), ('A2', '02', '0001')"));
    Transaction t(c);
    // A bill that isn't there is reported through exists and not by an error, so callers have to
    // look at it or pass the result to requireOpenBill.
    const auto missing = Procedures::billHeader(c, QStringLiteral("TstHead"), QStringLiteral("FormNo"), QStringLiteral("A0"));
    QVERIFY(!missing.exists);
    QVERIFY_THROWS_EXCEPTION(DbError, Procedures::requireOpenBill(missing, QStringLiteral("no"), QStringLiteral("checked")));
    // Further columns have to be asked for by name, as StockID is here, before they can be read
    // from row.
    const auto open = Procedures::billHeader(c, QStringLiteral("TstHead"), QStringLiteral("FormNo"), QStringLiteral("A1"), true,
                                             {QStringLiteral("StockID")});
    QVERIFY(open.exists);
    QVERIFY(!open.checked);
    QCOMPARE(open.row.text(0, QStringLiteral("StockID")), QStringLiteral("01"));
    // Must return without raising: this bill exists and has not been checked.
    Procedures::requireOpenBill(open, QStringLiteral("no"), QStringLiteral("checked"));
    const auto checked = Procedures::billHeader(c, QStringLiteral("TstHead"), QStringLiteral("FormNo"), QStringLiteral("A2"), false);
    QVERIFY(checked.checked);
    // The counterpart for a checked bill, which has to stop the procedure before it changes
    // anything.
    QVERIFY_THROWS_EXCEPTION(DbError, Procedures::refuseChecked(checked, QStringLiteral("checked")));
    // Names are the code's own, never text that could change the statement.
    QVERIFY_THROWS_EXCEPTION(DbError, Procedures::billHeader(c, QStringLiteral("TstHead; DELETE FROM TstHead"),
                                                             QStringLiteral("FormNo"), QStringLiteral("A1")));
    // The list of extra columns becomes part of the statement as well, so it is held to the same
    // rule as table and key.
    QVERIFY_THROWS_EXCEPTION(DbError, Procedures::billHeader(c, QStringLiteral("TstHead"), QStringLiteral("FormNo"),
                                                             QStringLiteral("A1"), false, {QStringLiteral("1=1 OR x")}));
}

// Provides main() for this test program; the moc include after it carries the generated code for
// the Q_OBJECT class defined in this source.
QTEST_MAIN(TestDatabase)
#include "tst_database.moc"
