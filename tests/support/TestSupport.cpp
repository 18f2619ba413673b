#include "TestSupport.h"
#include "Connection.h"
#include "DataEnv.h"
#include "DbError.h"
#include "LocalZone.h"
#include "Migrations.h"
#include "Procedures.h"
#include "RegSettings.h"
#include "ServerCatalog.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

TestEnv::TestEnv()
{
    // As the program starts (a benchmark's figures depend on it).
    useLocalZoneFileOnce();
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

TestDb::TestDb(const QString &tag)
{
    const QString name = QStringLiteral("t_%1_%2%3")
                             .arg(QCoreApplication::applicationPid())
                             .arg(QRandomGenerator::global()->generate() % 1000000)
                             .arg(tag.isEmpty() ? QString() : QLatin1Char('_') + tag);
    if (!testingPostgres()) {
        m_values = {QStringLiteral("."), name, QStringLiteral("sa"), QString(), QString(), QString()};
        return;
    }
    m_admin = postgresAdminValues();
    m_values = m_admin;
    m_values.database = name;
    Connection admin(QStringLiteral("testdb-admin"));
    QString err;
    if (!admin.open(m_admin, &err))
        qFatal("cannot reach the PostgreSQL test server: %s", qPrintable(err));
    admin.execScript(QStringLiteral("CREATE DATABASE ") + Dialect::quoteIdent(name) + QStringLiteral(" TEMPLATE template0 ENCODING 'UTF8'"));
}

TestDb::~TestDb()
{
    if (!testingPostgres())
        return;
    Connection admin(QStringLiteral("testdb-admin"));
    if (admin.open(m_admin)) {
        try {
            admin.execScript(QStringLiteral("DROP DATABASE IF EXISTS ") + Dialect::quoteIdent(m_values.database)
                             + QStringLiteral(" WITH (FORCE)"));
        } catch (...) {
        }
    }
}

void TestDb::migrate(Connection &c) const
{
    registerAllServers();
    QString err;
    if (!c.open(m_values, &err))
        qFatal("cannot open the test database: %s", qPrintable(err));
    Migrations::apply(c);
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
