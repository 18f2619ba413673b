// The audit library on MariaDB through ODBC (types 5 and 6). Runs when
// CORVALIS_TEST_MYSQL names a server ("socket=…;user=…;password=…"); each
// case gets a database of its own, laid out by the MariaDB script.
#include "MariaProbe.h"
#include "OrdwellFixture.h"
#include "Scramble.h"
#include "Silence.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace OrdwellTest;

namespace {
// Gives each case its own database and wires the callbacks of Backend to it. The callbacks capture
// this, so an object must stay where it was built and may not be copied or moved.
struct MariaBackend {
    TestEnv env;
    MariaServer srv = MariaServer::fromEnv();
    QString database;
    Probe admin;
    Probe probe;
    Backend b;
    MariaBackend()
    {
        // Process id plus a random number below 1000000 keeps runs that share a server apart:
        // process 4123 drawing 57 gets ordwell_4123_57. The name holds letters, digits and
        // underscores only, so the statements can take it unquoted.
        database = QStringLiteral("ordwell_%1_%2").arg(QCoreApplication::applicationPid()).arg(QRandomGenerator::global()->generate() % 1000000);
        // The admin connection opens on the server's mysql schema because the case's own database
        // does not exist yet.
        if (!admin.DriverConnect(srv.socket, srv.user, srv.password, QStringLiteral("mysql")))
            qFatal("cannot reach the MariaDB test server");
        admin.exec(QStringLiteral("CREATE DATABASE ") + database + QStringLiteral(" CHARACTER SET utf8mb4"));
        if (!probe.DriverConnect(srv.socket, srv.user, srv.password, database))
            qFatal("cannot open the test database");
        // The script goes through probe, whose default database is the new one, so unqualified
        // table names land there.
        for (const QString &s : mariaScript())
            probe.exec(s);
        b.auditType = 5;
        b.recordType = 6;
        // Socket and database travel in one text with "::" between them, as in
        // "/run/my.sock::ordwell_4123_57". dsWithoutSeparator shows what the library answers when
        // the separator is absent.
        b.ds = srv.socket + QStringLiteral("::") + database;
        b.user = srv.user;
        b.password = srv.password;
        // Sale tables and audit tables share one database here, so the three callbacks can use the
        // same connection.
        b.storeExec = [this](const QString &sql, const QVariantList &args) { probe.exec(sql, args); };
        b.auditQuery = [this](const QString &sql, const QVariantList &args) { return probe.query(sql, args); };
        b.auditExec = [this](const QString &sql, const QVariantList &args) { probe.exec(sql, args); };
        // Each call opens a new connection with a handler of its own, which the caller owns.
        b.openHandler = [this]() {
            auto h = std::make_unique<CMySqlDBHandler>();
            if (!h->DriverConnect(srv.socket, srv.user, srv.password, database))
                qFatal("cannot open the handler");
            return std::unique_ptr<CAuditHandler>(std::move(h));
        };
        setUpEnv(env);
    }
    // The body runs before the members are destroyed, so admin is still connected for the DROP.
    ~MariaBackend() { admin.exec(QStringLiteral("DROP DATABASE IF EXISTS ") + database); }
};
}

class TestOrdwellMariaDb : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // Qt Test calls init() before each case, and a skip here skips that case alone.
        // silentServer is let through because it brings its own socket.
        if (qEnvironmentVariable("CORVALIS_TEST_MYSQL").isEmpty() && qstrcmp(QTest::currentTestFunction(), "silentServer") != 0)
            QSKIP("no MariaDB test server (CORVALIS_TEST_MYSQL)");
    }
    void answerTable();
    void damagedCounter();
    void counterRules();
    void twoWorkstationsCount();
    void queueIsWhole();
    void refusedConnection();
    void connectionValuesAreBraced();
    void dsWithoutSeparator();
    void templates();
    void silentServer();
};

void TestOrdwellMariaDb::answerTable()
{
    MariaBackend m;
    OrdwellTest::answerTable(m.b, m.env);
}

void TestOrdwellMariaDb::damagedCounter()
{
    MariaBackend m;
    OrdwellTest::damagedCounter(m.b);
}

void TestOrdwellMariaDb::counterRules()
{
    MariaBackend m;
    OrdwellTest::counterRules(m.b);
}

void TestOrdwellMariaDb::twoWorkstationsCount()
{
    MariaBackend m;
    OrdwellTest::twoWorkstationsCount(m.b, 200);
}

void TestOrdwellMariaDb::queueIsWhole()
{
    MariaBackend m;
    OrdwellTest::queueIsWhole(m.b);
}

void TestOrdwellMariaDb::refusedConnection()
{
    MariaBackend m;
    // A text that occurs nowhere else, so finding it in the log could only mean that the password
    // was written there.
    const QString secret = QStringLiteral("Wrong-Secret-77");
    CYsCheck y;
    QStringList shown;
    y.setMessenger([&](const QString &t, bool) { shown << t; });
    y.YsdaClear(5, m.b.ds, m.srv.user, secret, Shop, QString());
    y.CheckRx2(QStringLiteral("XS1"), QString(), QStringLiteral("Z"), QString(), QStringLiteral("M"), QString(), QString(),
               QString(), QStringLiteral("1"), QString());
    // A leading 10 is the answer for a failed connection. The same line gets a leading 0 below
    // once the password is right.
    QCOMPARE(y.YsdaCheck(), QStringLiteral("10*+**+*"));
    QVERIFY(y.connectFailed());
    QCOMPARE(shown, QStringList{QStringLiteral("mysql数据库连接失败!")});
    // The right password afterwards: the handler connects again.
    y.YsdaClear(5, m.b.ds, m.srv.user, m.srv.password, Shop, QString());
    y.CheckRx2(QStringLiteral("XS1"), QString(), QStringLiteral("Z"), QString(), QStringLiteral("M"), QString(), QString(),
               QString(), QStringLiteral("1"), QString());
    QCOMPARE(y.YsdaCheck(), QStringLiteral("0*+**+*"));
    const QString log = logText(m.env);
    // The log has to name the failed call and the database, yet hold neither the refused password
    // nor the right one.
    QVERIFY(log.contains(QStringLiteral("CODBCDatabase::DriverConnect failed")));
    QVERIFY(log.contains(m.database));
    QVERIFY(!log.contains(secret));
    QVERIFY(!log.contains(m.srv.password));
}

// In an ODBC connection text a semicolon ends a value unless the value stands in braces, and a
// closing brace inside has to be doubled. Passed on raw, this password would end after "a}b" and
// its next piece would be read as a DATABASE setting.
void TestOrdwellMariaDb::connectionValuesAreBraced()
{
    MariaBackend m;
    // A password with the connection text's own characters in it.
    const QString pw = QStringLiteral("a}b;DATABASE=mysql;{c");
    // (An account statement takes no bound value; the test's own fixed text.)
    m.admin.exec(QStringLiteral("CREATE USER IF NOT EXISTS 'ordwell_b'@'localhost' IDENTIFIED BY '") + pw + QStringLiteral("'"));
    m.admin.exec(QStringLiteral("GRANT ALL PRIVILEGES ON ") + m.database + QStringLiteral(".* TO 'ordwell_b'@'localhost'"));
    CMySqlDBHandler h;
    QCOMPARE(h.DriverConnect(m.srv.socket, QStringLiteral("ordwell_b"), pw, m.database), 1);
    // Starts at -1, so the 0 checked below must have been written by IsRecipe; its return value of
    // 1 only says that the query ran.
    int flag = -1;
    QCOMPARE(h.IsRecipe(QStringLiteral("x"), flag), 1);
    QCOMPARE(flag, 0);
    // The part of the password before the semicolon is refused, which shows that the login above
    // needed the whole text.
    CMySqlDBHandler wrong;
    QCOMPARE(wrong.DriverConnect(m.srv.socket, QStringLiteral("ordwell_b"), QStringLiteral("a}b"), m.database), 0);
    // An account belongs to the server and would outlive the database that the destructor drops.
    m.admin.exec(QStringLiteral("DROP USER 'ordwell_b'@'localhost'"));
    QVERIFY(!logText(m.env).contains(pw));
}

void TestOrdwellMariaDb::dsWithoutSeparator()
{
    MariaBackend m;
    CYsCheck y;
    QStringList shown;
    y.setMessenger([&](const QString &t, bool) { shown << t; });
    // The credentials are right and only "::" and the database are missing, so the failure comes
    // from the form of the text.
    y.YsdaClear(6, m.srv.socket, m.srv.user, m.srv.password, Shop, QString());
    QCOMPARE(y.YsdaCheck(), QStringLiteral("10*+**+*"));
    QCOMPARE(shown, QStringList{QStringLiteral("mysql数据库连接失败!")});
}

void TestOrdwellMariaDb::templates()
{
    MariaBackend m;
    // Each byte equals its index, so the expected value at a position follows from the position.
    QByteArray full(256, '\0');
    for (int i = 0; i < 256; ++i)
        full[i] = char(i);
    const QString ins = QStringLiteral("INSERT INTO ApothecaryInfo VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // The name has ten characters, 20 bytes in the national code page and one too many for its
    // field. The template columns hold hex text: 512 digits for 256 bytes, a null, 1500 digits,
    // and five digits in mixed case. Values follow the table's column order, as the statement
    // names no columns.
    m.probe.exec(ins, {1, QStringLiteral("P1"), QStringLiteral("欧阳张三李四王五赵六"), QStringLiteral("110101199001011234"),
                       QStringLiteral("男"), QStringLiteral("药师"), QStringLiteral("E1"), QString::fromLatin1(full.toHex()),
                       QVariant(QMetaType(QMetaType::QString)), QString(1500, QLatin1Char('1')), QStringLiteral("0A0b7")});
    QList<ApothecaryRecord> got;
    auto h = m.b.openHandler();
    auto *db = static_cast<CMySqlDBHandler *>(h.get());
    // The worker fills got and the test reads it only after wait(), so no lock is needed.
    QThread *worker = QThread::create([&] { QCOMPARE(db->GetApothecaryByMySql([&](const ApothecaryRecord &r) { got << r; }), 1); });
    worker->start();
    worker->wait();
    delete worker;
    QCOMPARE(got.size(), 1);
    const ApothecaryRecord &r = got.first();
    QCOMPARE(r.Id, 1);
    // Fixed fields: a name is cut to 19 bytes of the national code page, never inside a character.
    QCOMPARE(r.DpName, QStringLiteral("欧阳张三李四王五赵"));
    QCOMPARE(r.BData[0].size(), 1500);
    // The first 255 bytes come back XORed with ScrambleByte. Byte 255 is left as stored, and byte
    // 256 lies past the decoded data and is zero.
    QCOMPARE(uint8_t(r.BData[0][1]), uint8_t(1 ^ ScrambleByte));
    QCOMPARE(uint8_t(r.BData[0][255]), uint8_t(255));
    QCOMPARE(uint8_t(r.BData[0][256]), uint8_t(0));
    // A null column reads as zero bytes, and zero XOR ScrambleByte is ScrambleByte itself.
    QCOMPARE(uint8_t(r.BData[1][0]), uint8_t(ScrambleByte));
    // 1499 digits at most: 749 bytes.
    QCOMPARE(uint8_t(r.BData[2][748]), uint8_t(0x11));
    QCOMPARE(uint8_t(r.BData[2][749]), uint8_t(0));
    // "0A0b7" gives 0x0a and 0x0b; the single 7 left over makes no byte, so index 2 is a scrambled
    // zero.
    QCOMPARE(uint8_t(r.BData[3][0]), uint8_t(0x0a ^ ScrambleByte));
    QCOMPARE(uint8_t(r.BData[3][1]), uint8_t(0x0b ^ ScrambleByte));
    QCOMPARE(uint8_t(r.BData[3][2]), uint8_t(ScrambleByte));
}

// A server socket that accepts and never speaks (no server needed): the
// connect gives up after the limit, says so and logs why.
void TestOrdwellMariaDb::silentServer()
{
    TestEnv env;
    setUpEnv(env);
    // A short path matters, since a Unix socket address on Linux holds only about 108 bytes.
    QTemporaryDir dir(QStringLiteral("/tmp/silent-XXXXXX"));
    SilentSocket silent(dir.filePath(QStringLiteral("mysqld.sock")));
    CYsCheck y;
    QStringList shown;
    y.setMessenger([&](const QString &t, bool) { shown << t; });
    y.YsdaClear(5, dir.filePath(QStringLiteral("mysqld.sock")) + QStringLiteral("::silent"), QStringLiteral("counter"),
                QStringLiteral("pw"), Shop, QString());
    addLines(y, {line(QStringLiteral("XS1"), QStringLiteral("Z"), QStringLiteral("M1"))});
    QString answer;
    // The second callable is empty because nothing has to be set going again after the call.
    const StillCall c = callWhileStill([&] { answer = y.YsdaCheck(); }, [] {});
    QVERIFY(c.returnedWhileStill);
    // An accepted connection proves that the library reached the socket, so the failure comes from
    // the silence and not from a missing file.
    QVERIFY(silent.accepted() >= 1);
    QCOMPARE(answer, QStringLiteral("10*+**+*"));
    QVERIFY(y.connectFailed());
    // The text differs from the one for a refused connection, so the user can tell a silent server
    // from a wrong login.
    QCOMPARE(shown, QStringList{QStringLiteral("数据库服务器在5秒内没有应答!")});
    QVERIFY(logText(env).contains(QStringLiteral("CODBCDatabase: 服务器在 5 秒内没有应答")));
}

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestOrdwellMariaDb)
#include "tst_ordwell_mariadb.moc"
