#include "TestSupport.h"
#include <ctime>
#include "AppPaths.h"
#include "Connection.h"
#include "DataEnv.h"
#include "DbError.h"
#include "HeapReuse.h"
#include "LocalZone.h"
#include "Migrations.h"
#include "Password.h"
#include "Procedures.h"
#include "RegSettings.h"
#include "ServerCatalog.h"
#include "ShellServer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include <atomic>
#include <csignal>

TestEnv::TestEnv()
{
    // As the program starts (a benchmark's figures depend on it).
    useLocalZoneFileOnce();
    keepFreedMemoryForReuse();
    qputenv("CORVALIS_HOME", m_dir.path().toUtf8());
    const QString cfg = m_dir.path() + QStringLiteral("/config");
    QDir().mkpath(cfg);
    qputenv("XDG_CONFIG_HOME", cfg.toUtf8());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, cfg);
}

TestEnv::~TestEnv() = default;

QString TestEnv::file(const QString &name) const
{
    return QDir(m_dir.path()).filePath(name);
}

void TestEnv::writeFile(const QString &name, const QByteArray &content) const
{
    QFile f(file(name));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

void ZoneSwitch::set(const QByteArray &zone)
{
    if (m_before.isNull())
        m_before = qEnvironmentVariableIsSet("TZ") ? qgetenv("TZ") : QByteArray("-");
    qputenv("TZ", zone);
    tzset();
}

bool ZoneSwitch::restore()
{
    if (m_before.isNull())
        return false;
    if (m_before == "-")
        qunsetenv("TZ");
    else
        qputenv("TZ", m_before);
    tzset();
    m_before.clear();
    return true;
}

bool testingPostgres()
{
    return !qEnvironmentVariable("CORVALIS_TEST_PG").isEmpty();
}

ConnValues postgresAdminValues()
{
    ConnValues v;
    v.server = QStringLiteral("127.0.0.1");
    v.database = QStringLiteral("postgres");
    v.port = QStringLiteral("5432");
    v.timeout = QStringLiteral("10");
    const QString s = qEnvironmentVariable("CORVALIS_TEST_PG");
    static const QRegularExpression kv(QStringLiteral("(\\w+)\\s*=\\s*(\\S+)"));
    for (auto it = kv.globalMatch(s); it.hasNext();) {
        const auto m = it.next();
        const QString k = m.captured(1), val = m.captured(2);
        if (k == QLatin1String("host")) v.server = val;
        else if (k == QLatin1String("port")) v.port = val;
        else if (k == QLatin1String("user")) v.user = val;
        else if (k == QLatin1String("password")) v.password = val;
        else if (k == QLatin1String("dbname")) v.database = val;
    }
    return v;
}

namespace {
// The test server's maintenance database, kept open for the thread's life: a
// test makes and drops a store for each case, and a new server session for
// each of those would cost more than the copy itself. Never closed: the
// program's end closes it, after the connection registry may be gone.
Connection *adminConnection(const ConnValues &values, QString *error)
{
    thread_local Connection *kept = nullptr;
    if (kept && kept->isOpen()) {
        try {
            kept->scalar(QStringLiteral("SELECT 1"));
            return kept;
        } catch (const DbError &) {
            // gone (the server restarted): opened again below
        }
    }
    if (!kept) {
        static std::atomic<int> serial{0};
        kept = new Connection(QStringLiteral("testdb-admin-%1").arg(serial.fetch_add(1)));
    }
    if (!kept->open(values, error))
        return nullptr;
    return kept;
}
}

TestDb::TestDb(const QString &tag, TestEngine engine)
{
    const QString name = QStringLiteral("t_%1_%2%3")
                             .arg(QCoreApplication::applicationPid())
                             .arg(QRandomGenerator::global()->generate() % 1000000)
                             .arg(tag.isEmpty() ? QString() : QLatin1Char('_') + tag);
    m_server = engine == TestEngine::Server || (engine == TestEngine::UnderTest && testingPostgres());
    if (!m_server) {
        m_values = {QStringLiteral("."), name, QStringLiteral("sa"), QString(), QString(), QString()};
        return;
    }
    m_admin = postgresAdminValues();
    m_values = m_admin;
    m_values.database = name;
}

TestDb::~TestDb()
{
    if (!m_server || !m_created)
        return;
    if (Connection *admin = adminConnection(m_admin, nullptr)) {
        try {
            // The store's last sessions are still going away when the test
            // closes them; the server's own wait for them is a tenth of a
            // second a round, longer than most cases. Asked here instead.
            QElapsedTimer waited;
            waited.start();
            while (waited.elapsed() < 10000
                   && admin->scalar(QStringLiteral("SELECT 1 FROM pg_stat_activity WHERE datname = ?"), {m_values.database})
                          .isValid())
                QThread::msleep(2);
            admin->execScript(QStringLiteral("DROP DATABASE IF EXISTS ") + Dialect::quoteIdent(m_values.database)
                              + QStringLiteral(" WITH (FORCE)"));
        } catch (...) {
        }
    }
}

namespace {
// Passwords set in a test store are hashed at the least cost Argon2id allows,
// so the many cases that log in or add users do not spend seconds hashing;
// the standard cost of a new store is tested on its own.
void lowerPasswordCost(Connection &c)
{
    c.exec(QStringLiteral("DELETE FROM SysPara WHERE name IN ('PwdHashOps', 'PwdHashMemKiB')"));
    c.exec(QStringLiteral("INSERT INTO SysPara (name, Value) VALUES ('PwdHashOps', 1)"));
    c.exec(QStringLiteral("INSERT INTO SysPara (name, Value) VALUES ('PwdHashMemKiB', 8)"));
    c.exec(QStringLiteral("UPDATE Users SET Password = ? WHERE UserID = '0001'"),
           {hashPassword(ShellServer::initialAdminPassword(), PasswordCost::stored(c))});
}

// Where migrated stores are kept for copying. The test script names a folder
// for its whole run (CORVALIS_TEST_TEMPLATES), so each schema is laid out once
// per run; otherwise once per test program.
QString templateFolder()
{
    const QString shared = qEnvironmentVariable("CORVALIS_TEST_TEMPLATES");
    if (!shared.isEmpty() && QDir().mkpath(shared))
        return shared;
    static QTemporaryDir own;
    return own.path();
}

// One template per schema, engine and first password; the run's folder (or
// this process) is part of the server template's name, so a template never
// outlives the build that laid it out.
QString templateKey(Engine engine)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(Migrations::fingerprint());
    h.addData(engine == Engine::Postgres ? "pg" : "sqlite");
    h.addData(ShellServer::initialAdminPassword().toUtf8());
    const QString shared = qEnvironmentVariable("CORVALIS_TEST_TEMPLATES");
    h.addData(shared.isEmpty() ? QByteArray::number(QCoreApplication::applicationPid()) : shared.toUtf8());
    return QString::fromLatin1(h.result().toHex().left(20));
}

QString embeddedFile(const QString &database)
{
    return QDir(dataFolder()).filePath(database + QStringLiteral(".db"));
}

// The server refuses a template while a session of it is still going away:
// tried again for a while. A plain file copy is twice as fast as the server's
// default of copying through its log (servers before 15 know only the copy).
void createFrom(Connection &admin, const QString &database, const QString &source)
{
    static bool fileCopy = true;
    for (int attempt = 0;; ++attempt) {
        try {
            admin.execScript(QStringLiteral("CREATE DATABASE ") + Dialect::quoteIdent(database) + QStringLiteral(" TEMPLATE ")
                             + Dialect::quoteIdent(source) + QStringLiteral(" ENCODING 'UTF8'")
                             + (fileCopy ? QStringLiteral(" STRATEGY FILE_COPY") : QString()));
            return;
        } catch (const DbError &e) {
            if (fileCopy && e.text().contains(QLatin1String("strategy"), Qt::CaseInsensitive)) {
                fileCopy = false;
                continue;
            }
            if (attempt >= 50 || !e.text().contains(QLatin1String("being accessed by other users")))
                throw;
            QThread::msleep(200);
        }
    }
}

// The test server's maintenance database, or the test program stops here.
Connection &openAdmin(const ConnValues &values)
{
    QString err;
    Connection *admin = adminConnection(values, &err);
    if (!admin)
        qFatal("cannot reach the PostgreSQL test server: %s", qPrintable(err));
    return *admin;
}
}

void TestDb::create(const QString &source) const
{
    if (m_created || !m_server)
        return;
    createFrom(openAdmin(m_admin), m_values.database, source);
    m_created = true;
}

void TestDb::migrate(Connection &c) const
{
    registerAllServers();
    const bool pg = m_server;
    const QString key = templateKey(pg ? Engine::Postgres : Engine::Sqlite);
    // A server database named after the template, or a file in the templates' folder.
    const QString tpl = pg ? QStringLiteral("tpl_") + key : QDir(templateFolder()).filePath(key + QStringLiteral(".db"));
    bool fromTemplate = false;
    if (pg) {
        if (!m_created) {
            Connection &admin = openAdmin(m_admin);
            fromTemplate = admin.scalar(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"), {tpl}).isValid();
            createFrom(admin, m_values.database, fromTemplate ? tpl : QStringLiteral("template0"));
            m_created = true;
        }
    } else {
        const QString file = embeddedFile(m_values.database);
        if (QFileInfo::exists(tpl) && !QFileInfo::exists(file) && QDir().mkpath(dataFolder()))
            fromTemplate = QFile::copy(tpl, file);
    }
    QString err;
    if (!c.open(m_values, &err))
        qFatal("cannot open the test database: %s", qPrintable(err));
    Migrations::apply(c);
    if (fromTemplate)
        return;
    lowerPasswordCost(c);
    // Kept for the next store: written aside and renamed, so a store is never
    // copied from a half-written template.
    if (pg) {
        const QString building = tpl + QStringLiteral("_") + QString::number(QCoreApplication::applicationPid());
        c.close();
        if (Connection *kept = adminConnection(m_admin, &err)) {
            Connection &admin = *kept;
            try {
                createFrom(admin, building, m_values.database);
                admin.execScript(QStringLiteral("ALTER DATABASE ") + Dialect::quoteIdent(building) + QStringLiteral(" RENAME TO ")
                                 + Dialect::quoteIdent(tpl));
            } catch (const DbError &) {
                // another program laid it out first
                try {
                    admin.execScript(QStringLiteral("DROP DATABASE IF EXISTS ") + Dialect::quoteIdent(building));
                } catch (const DbError &) {
                }
            }
        }
        if (!c.open(m_values, &err))
            qFatal("cannot open the test database again: %s", qPrintable(err));
    } else {
        const QString part = tpl + QStringLiteral(".part") + QString::number(QCoreApplication::applicationPid());
        QFile::remove(part);
        try {
            c.exec(QStringLiteral("VACUUM INTO ?"), {part});
            if (!QFile::rename(part, tpl))
                QFile::remove(part);
        } catch (const DbError &) {
            QFile::remove(part);
        }
    }
}

void storeLocalValues(const ConnValues &v)
{
    const QString s = QStringLiteral("Sysinfo");
    RegSettings::write(s, QStringLiteral("localServer"), v.server);
    RegSettings::write(s, QStringLiteral("localDataBase"), v.database);
    RegSettings::write(s, QStringLiteral("localUser"), v.user);
    RegSettings::write(s, QStringLiteral("localPwd"), v.password);
    RegSettings::write(s, QStringLiteral("localDk"), v.port);
    RegSettings::write(s, QStringLiteral("localTimeout"), v.timeout);
}

TestStore::TestStore()
{
    db.migrate(conn());
}

TestStore::~TestStore()
{
    conn().close();
}

Connection &TestStore::conn()
{
    return DataEnv::instance().Conn();
}

int probeColumns(Connection &c, const QString &table, const QString &columns)
{
    return c.query(QStringLiteral("SELECT %1 FROM %2 WHERE 1 = 0").arg(columns, table)).count();
}

namespace {
QString refusingTrigger(const QString &table)
{
    return QStringLiteral("refuse_") + table;
}
}

void refuseRows(Connection &c, const QString &table, const QString &column, const QString &value, const QString &message)
{
    const QString name = refusingTrigger(table);
    if (c.engine() == Engine::Postgres) {
        // Unprepared: a function body cannot travel as a prepared statement.
        c.execScript(QStringLiteral("CREATE FUNCTION %1() RETURNS trigger AS $$ BEGIN IF NEW.%2 = '%3' THEN RAISE EXCEPTION '%4'; "
                                    "END IF; RETURN NEW; END $$ LANGUAGE plpgsql")
                         .arg(name, column, value, message));
        c.execScript(QStringLiteral("CREATE TRIGGER %1 BEFORE INSERT ON %2 FOR EACH ROW EXECUTE FUNCTION %1()").arg(name, table));
    } else {
        c.exec(QStringLiteral("CREATE TRIGGER %1 BEFORE INSERT ON %2 WHEN NEW.%3 = '%4' BEGIN SELECT RAISE(ABORT, '%5'); END")
                   .arg(name, table, column, value, message));
    }
}

void allowRows(Connection &c, const QString &table)
{
    const QString name = refusingTrigger(table);
    if (c.engine() == Engine::Postgres) {
        c.execScript(QStringLiteral("DROP TRIGGER %1 ON %2").arg(name, table));
        c.execScript(QStringLiteral("DROP FUNCTION %1()").arg(name));
    } else {
        c.exec(QStringLiteral("DROP TRIGGER %1").arg(name));
    }
}

void BillNoDrawer::run()
{
    Connection c(QStringLiteral("drawer%1").arg(m_id));
    if (!c.open(m_values, &error))
        return;
    numbers.reserve(m_count);
    try {
        for (int i = 0; i < m_count; ++i) {
            QVariantList args{m_prefix, QStringLiteral("1000"), QString()};
            Procedures::call(c, QStringLiteral("hsp_GetNextNo"), args);
            numbers << args[2].toString();
        }
    } catch (const DbError &e) {
        error = e.text();
    }
    c.close();
}

void waitForLockWaiters(Connection &c, int waiters)
{
    if (c.engine() != Engine::Postgres) {
        QThread::msleep(300);
        return;
    }
    QElapsedTimer waited;
    waited.start();
    // The statistics views keep one snapshot per transaction: cleared for each look.
    auto waiting = [&c] {
        c.scalar(QStringLiteral("SELECT pg_stat_clear_snapshot()"));
        return c.scalar(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
                                       "AND wait_event_type = 'Lock'")).toInt();
    };
    while (waiting() < waiters && waited.elapsed() < 10000)
        QThread::msleep(10);
}

namespace {
std::atomic<qint64> stepsLeft{0};

void countDownToKill()
{
    if (stepsLeft.fetch_sub(1) == 1)
        std::raise(SIGKILL);
}
}

QString rightsString(std::initializer_list<int> granted)
{
    QString r(100, QLatin1Char('0'));
    for (int k : granted)
        r[k - 1] = QLatin1Char('1');
    return r;
}

void addUser(Connection &c, const QString &userId, const QString &groupId, const QString &rights, int enable)
{
    c.exec(QStringLiteral("INSERT INTO UsersGroup (GroupID, GroupName, RightIndex) VALUES (?, ?, ?)"),
           {groupId, QStringLiteral("组") + groupId, rights});
    c.exec(QStringLiteral("INSERT INTO Users (UserID, UserName, Enable, Password, GroupID) VALUES (?, ?, ?, 'x', ?)"),
           {userId, QStringLiteral("用户") + userId, enable, groupId});
}

void killAtStep(qint64 step)
{
    stepsLeft.store(step);
    Connection::setStepHook(step > 0 ? countDownToKill : nullptr);
}

ConnValues testStoreValues(const QString &database)
{
    if (!testingPostgres())
        return {QStringLiteral("."), database, QStringLiteral("sa"), QString(), QString(), QString()};
    ConnValues v = postgresAdminValues();
    v.database = database;
    return v;
}

QString runChildUntilKilled(const QStringList &args, const char *debugVariable)
{
    QProcess child;
    if (debugVariable && qEnvironmentVariableIsSet(debugVariable))
        child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), args);
    if (!child.waitForStarted())
        return QStringLiteral("the child did not start: ") + child.errorString();
    if (!child.waitForFinished(120000))
        return QStringLiteral("the child did not die within two minutes");
    if (child.exitStatus() != QProcess::CrashExit)   // it never stops by itself
        return QStringLiteral("the child stopped by itself (exit code %1)").arg(child.exitCode());
    return QString();
}

QDateTime storedTime(const QVariant &v)
{
    const QDateTime t = v.toDateTime();
    if (t.isValid())
        return t;
    const QString text = v.toString();
    const QDateTime withMs = QDateTime::fromString(text.left(23), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    return withMs.isValid() ? withMs : QDateTime::fromString(text.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
