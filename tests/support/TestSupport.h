#pragma once
// Test fixtures: a fresh program folder and per-user settings folder for each
// test, and a fresh store database on the engine under test (the embedded
// file by default, PostgreSQL when CORVALIS_TEST_PG holds a connection string).
#include "ConnValues.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QStringList>
#include <QThread>
#include <QTemporaryDir>
#include <initializer_list>
#include <memory>

class Connection;

// Points CORVALIS_HOME and the per-user settings at a new temporary folder.
// Call before the first QSettings use (the constructor does it).
class TestEnv {
public:
    TestEnv();
    ~TestEnv();
    QString home() const { return m_dir.path(); }
    QString file(const QString &name) const;
    void writeFile(const QString &name, const QByteArray &content) const;

private:
    QTemporaryDir m_dir;
};

// True when the database tests run on PostgreSQL.
bool testingPostgres();

// The connection values of test store `database` on the engine under test,
// for a child process that opens the same store.
ConnValues testStoreValues(const QString &database);

// Starts this test program again with `args` and waits, two minutes at the
// most, until it dies: empty when it was killed as the kill tests mean it to
// be, else what went otherwise. With `debugVariable` set in the environment
// the child's output is shown.
QString runChildUntilKilled(const QStringList &args, const char *debugVariable = nullptr);

// A stored date-time as a row holds it: a date-time, or the embedded
// engine's text, with or without its milliseconds.
QDateTime storedTime(const QVariant &v);

// The process's time zone switched for a test and put back after it (the
// store connection must be reopened by the caller after either).
class ZoneSwitch {
public:
    // Switches to `zone`, keeping the zone in force before the first switch.
    void set(const QByteArray &zone);
    // Puts the earlier zone back; false when nothing was switched.
    bool restore();

private:
    QByteArray m_before;   // "-": none was set
};

// A rights string granting exactly the given rights (counted from 1).
QString rightsString(std::initializer_list<int> granted);
// A user of group `groupId` (made with `rights`), enabled or not, password 'x'.
void addUser(Connection &c, const QString &userId, const QString &groupId, const QString &rights, int enable);

// The engine of a test database: the one under test, or (for tests of two
// stores on different engines) the embedded one or the PostgreSQL server of
// CORVALIS_TEST_PG whatever the run tests; a server database needs that
// variable (the test skips without it).
enum class TestEngine { UnderTest, Embedded, Server };

// A new, empty store database with its connection values. On PostgreSQL the
// database is created and dropped again by the fixture.
class TestDb {
public:
    explicit TestDb(const QString &tag = QString(), TestEngine engine = TestEngine::UnderTest);
    ~TestDb();
    bool onServer() const { return m_server; }
    // On PostgreSQL the database is created at the first need: empty here,
    // or as a copy of the migrated template by migrate().
    const ConnValues &values() const
    {
        create();
        return m_values;
    }
    // Registers every subsystem's schema and applies every migration to this database
    // through `c` (opened here).
    void migrate(Connection &c) const;

private:
    void create(const QString &source = QStringLiteral("template0")) const;
    ConnValues m_values;
    ConnValues m_admin;   // PostgreSQL: the maintenance database
    mutable bool m_created = false;
    bool m_server = false;
};

// A fresh program folder and a new store database, migrated and open on the
// main connection `Conn` of the command table; closed again at the end.
class TestStore {
public:
    TestStore();
    ~TestStore();
    Connection &conn();
    TestEnv env;
    TestDb db;
};

// Stores the six local connection values in the per-user settings, as the
// connection tool would.
void storeLocalValues(const ConnValues &v);

// The libpq values of CORVALIS_TEST_PG as connection values.
ConnValues postgresAdminValues();

// Schema tests: reads the named columns (a comma-separated list fixed by the
// test, not outside input) of a table or view, asking for no row. Throws
// DbError when the table or a column is missing; otherwise the row count (0).
int probeColumns(Connection &c, const QString &table, const QString &columns);

// Fault tests: from now on the store refuses, with `message`, every row
// inserted into `table` whose `column` holds `value` (a trigger on either
// engine; the names and texts are the test's own).
void refuseRows(Connection &c, const QString &table, const QString &column, const QString &value, const QString &message);
// Ends what refuseRows(c, table, ...) began.
void allowRows(Connection &c, const QString &table);

// Draws `count` bill numbers of one prefix for store "1000" on a connection of
// its own, in its own thread, as one more workstation would.
class BillNoDrawer : public QThread {
public:
    BillNoDrawer(const ConnValues &values, const QString &prefix, int id, int count)
        : m_values(values), m_prefix(prefix), m_id(id), m_count(count) {}
    QStringList numbers;
    QString error;

protected:
    void run() override;

private:
    ConnValues m_values;
    QString m_prefix;
    int m_id;
    int m_count;
};

// Lock tests: lets `waiters` other sessions queue behind the locks held by `c`
// before it commits. On PostgreSQL waits (at most ten seconds) until that many
// sessions of this database wait on a lock; the embedded file cannot be asked,
// so there it gives them a fixed 300 ms.
void waitForLockWaiters(Connection &c, int waiters);

// Kill tests: the program kills itself (SIGKILL, as a killed workstation
// dies) at the `step`-th step of its connections, a step being the moment
// before or after any statement is sent (see Connection::setStepHook). The
// parent chooses the steps, so where the kills land does not depend on the
// machine's speed. 0 leaves the program alone.
void killAtStep(qint64 step);
