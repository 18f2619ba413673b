// The counter with both verification libraries in one process, loaded from
// the program folder as the counter loads them, on the embedded store or
// PostgreSQL (CORVALIS_TEST_PG) and, where the libraries reach it, MariaDB
// (CORVALIS_TEST_MYSQL): the attendance check between audits, the program
// ending with either or both loaded, long drug names in the queue, a server
// that stops answering, and the reader's one connection. (The record owed by
// a sale: tst_counter_record.)
#include "AuditTables.h"
#include "CounterLibraries.h"
#include "DataEnv.h"
#include "Migrations.h"
#include "ServerCatalog.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <set>

using namespace CounterLibraries;

class TestCounterLibraries : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { closeLibraryBoxes(); }

    // Both libraries in one process.
    void attendanceBetweenAudits_data();
    void attendanceBetweenAudits();
    void eitherLibraryUnloaded();
    void programEnds_data();
    void programEnds();
    void programEndsMariaDb_data();
    void programEndsMariaDb();
    void attendanceBetweenAuditsMariaDb();

    // Values the queue must hold.
    void longGenericName_data();
    void longGenericName();
    void longGenericNameMariaDb_data();
    void longGenericNameMariaDb();
    void longestValues();
    void longestValuesMariaDb();
    void queueWidthsFollowTheStore();
    void existingStoreWidened();
    void existingMariaDbWidened();

    // A server that stops answering.
    void stoppedBackend();
    void lockedAuditFile();
    void stoppedMariaDb();
    void silentSocket_data();
    void silentSocket();

    // The fingerprint worker's one connection.
    void readerKeepsOneConnection();
    void readerKeepsOneConnectionMariaDb();
};

namespace {
// "A": a plain sale audited and recorded through the counter; "K": 药师考勤
// (a finger laid on the reader, the pharmacist found and reported).
void runSteps(Counter &k, const QString &steps, int &audits)
{
    for (const QChar step : steps) {
        if (step == QLatin1Char('A')) {
            const QString no = k.bill();
            QVERIFY2(SaleAudit::instance().AuditSaleLines(no), qPrintable(OrdwellCounter::todaysLog(k.store)));
            QVERIFY(SaleAudit::instance().RecordAuditedSale(no));
            QCOMPARE(SaleAudit::instance().lastAnswer(), QStringLiteral("6*+**+*"));
            ++audits;
        } else {
            Msg::Script script;
            SaleAudit::instance().ApothecaryAttendance();
            QVERIFY(script.texts().isEmpty());
            QTRY_VERIFY_WITH_TIMEOUT(attendanceLines().contains(QStringLiteral("考勤成功...")), 30000);
            QVERIFY(attendanceLines().contains(QStringLiteral("考勤对象为(%1)...").arg(PharvexTest::Name)));
        }
    }
}

QList<QPair<int, int>> fingers(int n)
{
    QList<QPair<int, int>> out;
    for (int i = 0; i < n; ++i)
        out << qMakePair(PharvexTest::Finger, 3 + i % 5);
    return out;
}

// A generic name of `n` Chinese characters.
QString chineseName(int n)
{
    return QString(n, QChar(0x836F));   // 药
}

// The longest text a store column of `chars` characters holds: each one a
// character that takes four bytes in the national code page.
QString longest(int chars)
{
    QString s;
    for (int i = 0; i < chars; ++i)
        s += QString::fromUcs4(U"\U00020000");
    return s;
}

SaleLine longestLine(const QString &bill)
{
    auto len = [](const char *column) {
        for (const AuditTables::QueueColumn &c : AuditTables::queueColumns())
            if (QLatin1String(c.table) == QLatin1String("MessageQueueInfo") && QLatin1String(c.column) == QLatin1String(column))
                return c.storeChars;
        return 0;
    };
    return SaleLine{bill,
                    longest(len("AuditDate")),
                    longest(len("GoodsPzwh")),
                    longest(len("GoodsTym")),
                    longest(len("GoodsId")),
                    longest(len("GoodsJx")),
                    longest(len("GoodsForm")),
                    longest(len("GoodsUnit")),
                    QStringLiteral("-922337203685477.5808"),
                    QStringLiteral("-922337203685477.5808")};
}

// The widths the queue's columns have in a PostgreSQL store.
std::map<QString, int> postgresWidths(Connection &c)
{
    std::map<QString, int> out;
    const RowSet rs = c.query(QStringLiteral("SELECT table_name, column_name, character_maximum_length FROM information_schema.columns "
                                             "WHERE table_schema = current_schema() AND table_name IN ('messagequeue', 'messagequeueinfo')"));
    for (int r = 0; r < rs.count(); ++r)
        out[rs.value(r, 0).toString().toLower() + QLatin1Char('.') + rs.value(r, 1).toString().toLower()] = rs.value(r, 2).toInt();
    return out;
}

std::map<QString, int> mariaWidths(MariaStore &m)
{
    std::map<QString, int> out;
    for (const auto &row : m.probe.query(QStringLiteral("SELECT table_name, column_name, character_maximum_length FROM information_schema.columns "
                                                        "WHERE table_schema = DATABASE() AND table_name IN ('MessageQueue', 'MessageQueueInfo')")))
        out[row.value(0).toString().toLower() + QLatin1Char('.') + row.value(1).toString().toLower()] = row.value(2).toInt();
    return out;
}

QString key(const AuditTables::QueueColumn &c)
{
    return QString::fromLatin1(c.table).toLower() + QLatin1Char('.') + QString::fromLatin1(c.column).toLower();
}

QList<int> backendPids(Connection &c, const QString &application)
{
    const RowSet rs = c.query(QStringLiteral("SELECT pid FROM pg_stat_activity WHERE application_name = ? AND datname = current_database() "
                                             "ORDER BY pid"),
                              {application});
    QList<int> out;
    for (int r = 0; r < rs.count(); ++r)
        out << rs.value(r, 0).toInt();
    return out;
}


QStringList connectionsOf(const QString &library)
{
    QStringList out;
    for (const QString &n : QSqlDatabase::connectionNames())
        if (n.startsWith(library + QLatin1Char('-')))
            out << n;
    out.sort();
    return out;
}

// The child of programEnds: the counter on the store, its steps through
// SaleAudit ("A" a sale audited and recorded, "K" 药师考勤, "o" and "p" the
// audit or the attendance library unloaded), then the program ends as the
// counter's does, the libraries still loaded left so. 0 when every step
// answered as it should; otherwise the step's number (from 10) and its kind.
int useThenEnd(const QString &database, const QString &steps)
{
    registerAllServers();
    Connection &c = DataEnv::instance().Conn();
    if (!c.open(storeValues(database)))
        return 2;
    RetailFixture::signIn();
    PharvexTest::Service service;
    gSysPara = SysParaInfo();
    gSysPara.ZtcNo = QStringLiteral("ZT01");
    gSysPara.ZtcIp = QStringLiteral("127.0.0.1");
    gSysPara.ZtcDk = QString::number(service.port());
    SaleAudit::setLibraryFolder(libraryDir());
    Msg::Script script;
    int bills = 0;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const int failed = 10 + int(i);
        const QChar step = steps.at(i);
        if (step == QLatin1Char('A')) {
            const QString no = QStringLiteral("SF2026121400%1%2").arg(++bills, 4, 10, QLatin1Char('0')).arg(Shop);
            insertBill(c, no);
            if (!SaleAudit::instance().AuditSaleLines(no) || !SaleAudit::instance().RecordAuditedSale(no)
                || SaleAudit::instance().lastAnswer() != QStringLiteral("6*+**+*")) {
                qWarning("step %d: the sale was not audited and recorded", failed);
                return failed;
            }
        } else if (step == QLatin1Char('K')) {
            closeLibraryBoxes();
            if (QDialog *w = attendanceWindow())
                w->close();
            SaleAudit::instance().ApothecaryAttendance();
            if (!QTest::qWaitFor([] { return attendanceLines().contains(QStringLiteral("考勤成功...")); }, 30000)) {
                qWarning("step %d: no attendance: %s", failed, qPrintable(attendanceLines().join(QLatin1Char('|'))));
                return failed;
            }
        } else {
            // The other library's connections stay as they were; the
            // unloaded library's are gone.
            const QString gone = step == QLatin1Char('o') ? QStringLiteral("Ordwell") : QStringLiteral("Pharvex");
            const QString other = step == QLatin1Char('o') ? QStringLiteral("Pharvex") : QStringLiteral("Ordwell");
            const QStringList kept = connectionsOf(other);
            SaleAudit::instance().unload(gone);
            if (connectionsOf(other) != kept || !connectionsOf(gone).isEmpty()) {
                qWarning("step %d: %s unloaded, %s's connections %s, now %s; left of %s: %s", failed, qPrintable(gone),
                         qPrintable(other), qPrintable(kept.join(QLatin1Char(','))),
                         qPrintable(connectionsOf(other).join(QLatin1Char(','))), qPrintable(gone),
                         qPrintable(connectionsOf(gone).join(QLatin1Char(','))));
                return failed;
            }
        }
    }
    if (!script.texts().isEmpty()) {
        qWarning("boxes: %s", qPrintable(script.texts().join(QLatin1Char('|'))));
        return 3;
    }
    return 0;
}

// The same on MariaDB through the libraries' own objects (types 5 and 6,
// the attendance's MariaDB road), kept to the end as the counter keeps them.
int useThenEndMariaDb(const QString &database, const QString &steps)
{
    const MariaServer srv = MariaServer::fromEnv();
    const QString ds = srv.socket + QStringLiteral("::") + database;
    PharvexTest::Service service;
    std::unique_ptr<LoadedYsCheck> y;
    std::unique_ptr<LoadedYsApoCheck> apo;
    int bills = 0;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const int failed = 10 + int(i);
        const QChar step = steps.at(i);
        if (step == QLatin1Char('A')) {
            if (!y)
                y = loadYsCheck();
            const QString no = QStringLiteral("SF-M-%1").arg(++bills);
            for (int type : {5, 6}) {
                y->object->YsdaClear(type, ds, srv.user, srv.password, Shop, QStringLiteral("ZT01"));
                addLine(*y->object, no);
                if (y->object->YsdaCheck() != QString::fromLatin1(type == 5 ? "0*+**+*" : "6*+**+*")) {
                    qWarning("step %d: the sale was not audited and recorded", failed);
                    return failed;
                }
            }
        } else if (step == QLatin1Char('K')) {
            if (!apo)
                apo = loadYsApoCheck();
            if (QDialog *w = attendanceWindow())
                w->close();
            apo->object->InitCheckWithMySql(srv.socket, database, srv.user, srv.password, QStringLiteral("127.0.0.1"),
                                            service.port());
            if (apo->object->ApothecaryCheck() != 1
                || !QTest::qWaitFor([] { return attendanceLines().contains(QStringLiteral("考勤成功...")); }, 30000)) {
                qWarning("step %d: no attendance", failed);
                return failed;
            }
        } else if (step == QLatin1Char('o') && y) {
            y->unload();
            y.reset();
        } else if (step == QLatin1Char('p') && apo) {
            apo->unload();
            apo.reset();
        }
    }
    // Never destroyed: the counter keeps its objects for the run.
    (void)y.release();
    (void)apo.release();
    return 0;
}
}

// ================================================================ both libraries

void TestCounterLibraries::attendanceBetweenAudits_data()
{
    QTest::addColumn<QString>("steps");
    QTest::newRow("audit first") << QStringLiteral("AKAAA");
    QTest::newRow("attendance first, repeated") << QStringLiteral("KAKAKAA");
}

// Four sales with 药师考勤 between: every audit answers as it would alone,
// every one is counted, nothing crashes.
void TestCounterLibraries::attendanceBetweenAudits()
{
    QFETCH(QString, steps);
    Counter k(fingers(int(steps.count(QLatin1Char('K')))));
    int audits = 0;
    runSteps(k, steps, audits);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(audits, 4);
    const QList<qint64> counted{4, 4, 4, 4, 4, 0, 0};
    QCOMPARE(k.counters(), counted);
}

// Unloading either library leaves the other working, in either order.
void TestCounterLibraries::eitherLibraryUnloaded()
{
    Counter k(fingers(3));
    int audits = 0;
    // What to unload after each run of steps.
    const QList<QPair<QString, QStringList>> plan{
        {QStringLiteral("AK"), {QStringLiteral("Pharvex")}},
        {QStringLiteral("AA"), {QStringLiteral("Ordwell")}},
        {QStringLiteral("KA"), {QStringLiteral("Ordwell"), QStringLiteral("Pharvex")}},
        {QStringLiteral("KA"), {}},
    };
    for (const auto &[steps, unload] : plan) {
        runSteps(k, steps, audits);
        if (QTest::currentTestFailed())
            return;
        for (const QString &name : unload)
            SaleAudit::instance().unload(name);
        if (unload.contains(QStringLiteral("Pharvex")))
            QVERIFY(!attendanceWindow());
    }
    QCOMPARE(audits, 5);
    QCOMPARE(k.counters(), (QList<qint64>{5, 5, 5, 5, 5, 0, 0}));
}

void TestCounterLibraries::programEnds_data()
{
    QTest::addColumn<QString>("steps");
    QTest::newRow("both loaded at the end, audit first") << QStringLiteral("AKA");
    QTest::newRow("both loaded at the end, attendance first") << QStringLiteral("KAK");
    QTest::newRow("audit library unloaded, attendance goes on") << QStringLiteral("AKoK");
    QTest::newRow("attendance library unloaded, audit goes on") << QStringLiteral("KApA");
    QTest::newRow("both unloaded, the audit library first") << QStringLiteral("AKoKp");
    QTest::newRow("both unloaded, the attendance library first") << QStringLiteral("KApAo");
}

// A counter that used both libraries ends normally, whichever it unloaded
// before and in whichever order: no crash on the way out, and unloading one
// closes none of the other's connections.
void TestCounterLibraries::programEnds()
{
    QFETCH(QString, steps);
    Counter k(fingers(int(steps.count(QLatin1Char('K')))));
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--use-then-end"), k.store.db.values().database, steps});
    QVERIFY(child.waitForStarted());
    QVERIFY(child.waitForFinished(180000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    const qint64 sales = steps.count(QLatin1Char('A'));
    QCOMPARE(k.counters(), (QList<qint64>{sales, sales, sales, sales, sales, 0, 0}));
}

void TestCounterLibraries::programEndsMariaDb_data()
{
    programEnds_data();
}

void TestCounterLibraries::programEndsMariaDb()
{
    if (!testingMariaDb())
        QSKIP("no MariaDB test server (CORVALIS_TEST_MYSQL)");
    QFETCH(QString, steps);
    TestEnv env;
    RegSettings::write(QStringLiteral("Ordwell"), QStringLiteral("CounterPhrase"), QString::fromLatin1(Phrase));
    MariaStore m;
    m.enrol();
    PharvexTest::setUpReader(env, fingers(int(steps.count(QLatin1Char('K')))), 5);
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--use-then-end-mariadb"), m.database, steps});
    QVERIFY(child.waitForStarted());
    QVERIFY(child.waitForFinished(180000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    const qint64 sales = steps.count(QLatin1Char('A'));
    QCOMPARE(m.counters(), (QList<qint64>{sales, sales, sales, sales, sales, 0, 0}));
}

// MariaDB through the libraries' own objects: the audit (types 5 and 6)
// and the attendance on the same server, in one process.
void TestCounterLibraries::attendanceBetweenAuditsMariaDb()
{
    if (!testingMariaDb())
        QSKIP("no MariaDB test server (CORVALIS_TEST_MYSQL)");
    TestEnv env;
    MariaStore m;
    RegSettings::write(QStringLiteral("Ordwell"), QStringLiteral("CounterPhrase"), QString::fromLatin1(Phrase));
    m.enrol();
    PharvexTest::setUpReader(env, fingers(2), 5);
    PharvexTest::Service service;
    auto y = loadYsCheck();
    auto apo = loadYsApoCheck();
    int n = 0;
    for (const QChar step : QStringLiteral("AKAKAA")) {
        if (step == QLatin1Char('A')) {
            const QString no = QStringLiteral("SF-M-%1").arg(++n);
            for (int type : {5, 6}) {
                y->object->YsdaClear(type, m.ds(), m.srv.user, m.srv.password, Shop, QStringLiteral("ZT01"));
                addLine(*y->object, no);
                QCOMPARE(y->object->YsdaCheck(), QString::fromLatin1(type == 5 ? "0*+**+*" : "6*+**+*"));
            }
        } else {
            apo->object->InitCheckWithMySql(m.srv.socket, m.database, m.srv.user, m.srv.password, QStringLiteral("127.0.0.1"),
                                    service.port());
            QCOMPARE(apo->object->ApothecaryCheck(), 1);
            QTRY_VERIFY_WITH_TIMEOUT(attendanceLines().contains(QStringLiteral("考勤成功...")), 30000);
        }
    }
    QCOMPARE(m.counters(), (QList<qint64>{4, 4, 4, 4, 4, 0, 0}));
}

// ================================================================ long values

void TestCounterLibraries::longGenericName_data()
{
    QTest::addColumn<int>("length");
    for (int n : {40, 63, 64, 70, 80})
        QTest::addRow("%d characters", n) << n;
}

// A generic name as long as the store allows sells with the audit on.
void TestCounterLibraries::longGenericName()
{
    QFETCH(int, length);
    Counter k;
    k.c.exec(QStringLiteral("UPDATE MediInfo SET MediName = ? WHERE MediID = '1003'"), {chineseName(length)});
    const QString no = k.bill();
    Msg::Script script;
    QVERIFY2(SaleAudit::instance().AuditSaleLines(no), qPrintable(libraryBoxes().join(QLatin1Char('|'))));
    QVERIFY(SaleAudit::instance().RecordAuditedSale(no));
    QCOMPARE(SaleAudit::instance().lastAnswer(), QStringLiteral("6*+**+*"));
    QCOMPARE(k.counters(), (QList<qint64>{1, 1, 1, 1, 1, 0, 0}));
    QVERIFY(script.texts().isEmpty());
    QVERIFY(libraryBoxes().isEmpty());
}

void TestCounterLibraries::longGenericNameMariaDb_data()
{
    longGenericName_data();
}

void TestCounterLibraries::longGenericNameMariaDb()
{
    if (!testingMariaDb())
        QSKIP("no MariaDB test server (CORVALIS_TEST_MYSQL)");
    QFETCH(int, length);
    TestEnv env;
    RegSettings::write(QStringLiteral("Ordwell"), QStringLiteral("CounterPhrase"), QString::fromLatin1(Phrase));
    MariaStore m;
    auto y = loadYsCheck();
    for (int type : {5, 6}) {
        y->object->YsdaClear(type, m.ds(), m.srv.user, m.srv.password, Shop, QStringLiteral("ZT01"));
        addLine(*y->object, QStringLiteral("SF-LONG"), chineseName(length));
        QCOMPARE(y->object->YsdaCheck(), QString::fromLatin1(type == 5 ? "0*+**+*" : "6*+**+*"));
    }
    QCOMPARE(m.queued(QStringLiteral("SF-LONG")), 1);
}

// Every queue column takes the longest value the store can give it, each
// character one that takes four bytes in the national code page.
void TestCounterLibraries::longestValues()
{
    TestStore s;
    RegSettings::write(QStringLiteral("Ordwell"), QStringLiteral("CounterPhrase"), QString::fromLatin1(Phrase));
    const ConnValues v = s.db.values();
    CDBHandler h;
    const QString text = QStringLiteral("Database=%1;Server=%2%3").arg(v.database, v.server,
                                                                        v.port.isEmpty() ? QString() : QLatin1Char(',') + v.port);
    QVERIFY(h.Open(text, v.user, v.password));
    const SaleLine l = longestLine(QStringLiteral("SF2026121400999991000"));
    QCOMPARE(h.AddMsgQueue(longest(10), longest(10), longest(20), longest(50), l.StoreNo, {l, l}), 1);
    int flag = 0;
    QCOMPARE(h.IsHaveSellInfo(l, flag), 1);
    QCOMPARE(flag, 1);
    QString name, id;
    QCOMPARE(h.IsHaveSellNo(l.StoreNo, name, id, flag), 1);
    QCOMPARE(name, longest(50));
}

void TestCounterLibraries::longestValuesMariaDb()
{
    if (!testingMariaDb())
        QSKIP("no MariaDB test server (CORVALIS_TEST_MYSQL)");
    TestEnv env;
    MariaStore m;
    CMySqlDBHandler h;
    QVERIFY(h.DriverConnect(m.srv.socket, m.srv.user, m.srv.password, m.database));
    const SaleLine l = longestLine(QStringLiteral("SF2026121400999991000"));
    QCOMPARE(h.AddMsgQueue(longest(10), longest(10), longest(20), longest(50), l.StoreNo, {l, l}), 1);
    int flag = 0;
    QCOMPARE(h.IsHaveSellInfo(l, flag), 1);
    QCOMPARE(flag, 1);
}

// The widths are worked out from the store's own columns: each queue column
// is eight digits a character of the column its value comes from.
void TestCounterLibraries::queueWidthsFollowTheStore()
{
    if (!testingPostgres())
        QSKIP("the store server's column lengths");
    TestStore s;
    const std::map<QString, int> widths = postgresWidths(s.conn());
    for (const AuditTables::QueueColumn &col : AuditTables::queueColumns()) {
        const QString source = QString::fromLatin1(col.source);
        const qsizetype dot = source.indexOf(QLatin1Char('.'));
        if (dot > 0 && !source.endsWith(QLatin1String("Quantity")) && !source.endsWith(QLatin1String("SalePrice"))) {
            const QVariant len = s.conn().scalar(QStringLiteral("SELECT character_maximum_length FROM information_schema.columns "
                                                                "WHERE table_schema = current_schema() AND table_name = ? AND column_name = ?"),
                                                 {source.left(dot).toLower(), source.mid(dot + 1).toLower()});
            QVERIFY2(len.isValid(), qPrintable(source));
            QCOMPARE(len.toInt(), col.storeChars);
        }
        QVERIFY2(widths.count(key(col)), qPrintable(key(col)));
        QVERIFY2(widths.at(key(col)) >= AuditTables::storedWidth(col.storeChars), qPrintable(key(col)));
    }
}

// A store laid out before: its schema step widens the queue.
void TestCounterLibraries::existingStoreWidened()
{
    if (!testingPostgres())
        QSKIP("the embedded store's audit file holds any length");
    Counter k;
    for (const AuditTables::QueueColumn &col : AuditTables::queueColumns())
        k.c.execScript(QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TYPE VARCHAR(255)").arg(QLatin1String(col.table), QLatin1String(col.column)));
    k.c.exec(QStringLiteral("UPDATE SchemaVersion SET Version = 1 WHERE Subsystem = 'verify'"));
    // As the store was: 63 characters fit, 64 do not.
    for (int n : {63, 64, 80}) {
        k.c.exec(QStringLiteral("UPDATE MediInfo SET MediName = ? WHERE MediID = '1003'"), {chineseName(n)});
        Msg::Script script;
        QCOMPARE(SaleAudit::instance().AuditSaleLines(k.bill()), n == 63);
        QCOMPARE(libraryBoxes(), n == 63 ? QStringList() : QStringList{QStringLiteral("数据库表MessageQueueInfo出错!")});
        closeLibraryBoxes();
    }
    QVERIFY(Migrations::apply(k.c) >= 1);
    for (const auto &[name, width] : postgresWidths(k.c))
        QVERIFY2(width >= 255, qPrintable(name));
    QCOMPARE(postgresWidths(k.c).at(QStringLiteral("messagequeueinfo.goodstym")), 640);
    SaleAudit::instance().unload();
    const QString after = k.bill();
    QVERIFY(SaleAudit::instance().AuditSaleLines(after));
    QCOMPARE(k.queued(after), 1);
}

// A MariaDB store laid out by the script of before: running the script
// again widens the queue.
void TestCounterLibraries::existingMariaDbWidened()
{
    if (!testingMariaDb())
        QSKIP("no MariaDB test server (CORVALIS_TEST_MYSQL)");
    TestEnv env;
    RegSettings::write(QStringLiteral("Ordwell"), QStringLiteral("CounterPhrase"), QString::fromLatin1(Phrase));
    MariaStore m(false);
    static const QRegularExpression width(QStringLiteral("VARCHAR\\((400|480|640|320)\\)"));
    for (QString s : mariaScript())
        if (!s.startsWith(QLatin1String("ALTER")))
            m.probe.exec(s.replace(width, QStringLiteral("VARCHAR(255)")));
    QCOMPARE(mariaWidths(m).at(QStringLiteral("messagequeueinfo.goodstym")), 255);
    {
        // As the store was: 63 characters fit, 64 do not.
        auto y = loadYsCheck();
        for (int n : {63, 64}) {
            y->object->YsdaClear(5, m.ds(), m.srv.user, m.srv.password, Shop, QStringLiteral("ZT01"));
            addLine(*y->object, QStringLiteral("SF-%1").arg(n), chineseName(n));
            QCOMPARE(y->object->YsdaCheck(), QString::fromLatin1(n == 63 ? "0*+**+*" : "10*+**+*"));
        }
        QCOMPARE(libraryBoxes(), QStringList{QStringLiteral("数据库表MessageQueueInfo出错!")});
        closeLibraryBoxes();
    }
    m.runScript();
    for (const AuditTables::QueueColumn &col : AuditTables::queueColumns())
        QCOMPARE(mariaWidths(m).at(key(col)), AuditTables::columnWidth(col.storeChars));
    // Twice is the same as once.
    m.runScript();
    auto y = loadYsCheck();
    y->object->YsdaClear(5, m.ds(), m.srv.user, m.srv.password, Shop, QStringLiteral("ZT01"));
    addLine(*y->object, QStringLiteral("SF-80"), chineseName(80));
    QCOMPARE(y->object->YsdaCheck(), QStringLiteral("0*+**+*"));
}

// ================================================================ silence

// The library's PostgreSQL backend stops (SIGSTOP) after the first sale:
// the next audit answers "no" within the limit while the counter's window
// keeps painting, the cashier is told the server does not answer, and the
// sale after the server is back goes through.
void TestCounterLibraries::stoppedBackend()
{
    if (!testingPostgres())
        QSKIP("a server's backend");
    Counter k;
    const QString first = k.bill();
    QVERIFY(SaleAudit::instance().AuditSaleLines(first));
    const QList<int> pids = backendPids(k.c, QStringLiteral("Ordwell"));
    QCOMPARE(pids.size(), 1);
    QVERIFY(stopProcess(pid_t(pids.first())));
    const QString second = k.bill();
    Msg::Script script;
    const Standstill s = whileStill([&] { return SaleAudit::instance().AuditSaleLines(second) ? QStringLiteral("passed")
                                                                                            : QStringLiteral("refused"); },
                                    [&] { ::kill(pid_t(pids.first()), SIGCONT); });
    qInfo("stopped backend: answered after %lld ms, %d repaints while waiting", s.ms, s.paints);
    QVERIFY(s.returnedWhileStill);
    QCOMPARE(s.answer, QStringLiteral("refused"));
    QVERIFY(s.paints > 0);
    QVERIFY2(libraryBoxes().contains(QStringLiteral("数据库服务器在5秒内没有应答!")), qPrintable(libraryBoxes().join(QLatin1Char('|'))));
    closeLibraryBoxes();
    const QString third = k.bill();
    QVERIFY(SaleAudit::instance().AuditSaleLines(third));
    QVERIFY(SaleAudit::instance().RecordAuditedSale(third));
    QCOMPARE(k.queued(third), 1);
}

// The embedded store's audit file held by another workstation: the window
// paints while the audit waits, and the audit fails within the file's own
// time-out.
void TestCounterLibraries::lockedAuditFile()
{
    if (testingPostgres())
        QSKIP("the embedded store's audit file");
    Counter k;
    const QString first = k.bill();
    QVERIFY(SaleAudit::instance().AuditSaleLines(first));
    const QString name = QStringLiteral("holder");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(CDBHandler::auditFileFor(k.store.db.values().database));
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("BEGIN EXCLUSIVE")));
    }
    const QString second = k.bill();
    Msg::Script script;
    const Standstill s = whileStill([&] { return SaleAudit::instance().AuditSaleLines(second) ? QStringLiteral("passed")
                                                                                            : QStringLiteral("refused"); },
                                    [&] {});
    QSqlDatabase::database(name).rollback();
    QSqlDatabase::database(name).close();
    QSqlDatabase::removeDatabase(name);
    qInfo("locked audit file: answered after %lld ms, %d repaints while waiting", s.ms, s.paints);
    QCOMPARE(s.answer, QStringLiteral("refused"));
    QVERIFY(s.returnedWhileStill);
    QVERIFY(s.paints > 0);
}

// The MariaDB server stops: the audit (types 5 and 6 through the loaded
// library) answers 10 within the limit while the window paints; back, the
// next sale goes through.
void TestCounterLibraries::stoppedMariaDb()
{
    if (!testingMariaDb())
        QSKIP("no MariaDB test server (CORVALIS_TEST_MYSQL)");
    TestEnv env;
    RegSettings::write(QStringLiteral("Ordwell"), QStringLiteral("CounterPhrase"), QString::fromLatin1(Phrase));
    MariaStore m;
    const pid_t server = m.serverPid();
    QVERIFY(server > 0);
    auto y = loadYsCheck();
    auto audit = [&](const QString &no) {
        y->object->YsdaClear(5, m.ds(), m.srv.user, m.srv.password, Shop, QStringLiteral("ZT01"));
        addLine(*y->object, no);
        return y->object->YsdaCheck();
    };
    QCOMPARE(audit(QStringLiteral("SF-1")), QStringLiteral("0*+**+*"));
    QVERIFY(stopProcess(server));
    const Standstill s = whileStill([&] { return audit(QStringLiteral("SF-2")); }, [&] { ::kill(server, SIGCONT); });
    qInfo("stopped MariaDB: answered after %lld ms, %d repaints while waiting", s.ms, s.paints);
    QVERIFY(s.returnedWhileStill);
    QCOMPARE(s.answer, QStringLiteral("10*+**+*"));
    QVERIFY(s.paints > 0);
    QVERIFY2(libraryBoxes().contains(QStringLiteral("数据库服务器在5秒内没有应答!")), qPrintable(libraryBoxes().join(QLatin1Char('|'))));
    closeLibraryBoxes();
    QCOMPARE(audit(QStringLiteral("SF-3")), QStringLiteral("0*+**+*"));
    QCOMPARE(m.queued(QStringLiteral("SF-3")), 1);
}

void TestCounterLibraries::silentSocket_data()
{
    QTest::addColumn<QString>("road");
    QTest::newRow("audit, store server") << QStringLiteral("audit-store");
    QTest::newRow("attendance, store server") << QStringLiteral("attend-store");
    QTest::newRow("audit, MariaDB") << QStringLiteral("audit-mariadb");
    QTest::newRow("attendance, MariaDB") << QStringLiteral("attend-mariadb");
}

// A server socket that accepts and never speaks: every road gives up within
// the limit, the window painting meanwhile.
void TestCounterLibraries::silentSocket()
{
    QFETCH(QString, road);
    Counter k;
    QTemporaryDir dir(QStringLiteral("/tmp/silent-XXXXXX"));
    const int port = 40000 + int(QRandomGenerator::global()->bounded(20000));
    // libpq's socket name for the port, or the MariaDB socket itself.
    const bool store = road.endsWith(QLatin1String("store"));
    SilentSocket silent(store ? dir.filePath(QStringLiteral(".s.PGSQL.%1").arg(port)) : dir.filePath(QStringLiteral("mysqld.sock")));
    ConnValues v{dir.path(), QStringLiteral("silent"), QStringLiteral("counter"), QStringLiteral("pw"), QString::number(port), QString()};
    std::function<QString()> call;
    std::unique_ptr<LoadedYsCheck> y;
    std::unique_ptr<LoadedYsApoCheck> apo;
    if (road == QLatin1String("audit-store")) {
        storeLocalValues(v);
        const QString no = k.bill();
        call = [no] { return SaleAudit::instance().AuditSaleLines(no) ? QStringLiteral("passed") : QStringLiteral("refused"); };
    } else if (road == QLatin1String("attend-store")) {
        storeLocalValues(v);
        call = [] {
            SaleAudit::instance().ApothecaryAttendance();
            return attendanceWindow() ? QStringLiteral("window") : QStringLiteral("no window");
        };
    } else if (road == QLatin1String("audit-mariadb")) {
        y = loadYsCheck();
        call = [&] {
            y->object->YsdaClear(5, dir.filePath(QStringLiteral("mysqld.sock")) + QStringLiteral("::silent"), QStringLiteral("counter"),
                         QStringLiteral("pw"), Shop, QStringLiteral("ZT01"));
            addLine(*y->object, QStringLiteral("SF-S"));
            return y->object->YsdaCheck();
        };
    } else {
        apo = loadYsApoCheck();
        call = [&] {
            apo->object->InitCheckWithMySql(dir.filePath(QStringLiteral("mysqld.sock")), QStringLiteral("silent"), QStringLiteral("counter"),
                                    QStringLiteral("pw"), QStringLiteral("127.0.0.1"), k.service->port());
            return QString::number(apo->object->ApothecaryCheck());
        };
    }
    Msg::Script script;
    // Nothing to resume: should the call hang, the watchdog lets the test fail.
    const Standstill s = whileStill(call, [] {});
    qInfo("%s: answered after %lld ms, %d repaints while waiting", qPrintable(road), s.ms, s.paints);
    QVERIFY(s.returnedWhileStill);
    QVERIFY(silent.accepted() >= 1);
    if (road == QLatin1String("audit-store"))
        QCOMPARE(s.answer, QStringLiteral("refused"));
    else if (road == QLatin1String("audit-mariadb"))
        QCOMPARE(s.answer, QStringLiteral("10*+**+*"));
    else if (road == QLatin1String("attend-store"))
        QCOMPARE(s.answer, QStringLiteral("no window"));
    else
        QCOMPARE(s.answer, QStringLiteral("0"));
    QVERIFY(s.paints > 0);
    QVERIFY2(libraryBoxes().contains(QStringLiteral("数据库服务器在5秒内没有应答!")), qPrintable(libraryBoxes().join(QLatin1Char('|'))));
}

// ================================================================ the reader

// Three fingers at the attendance window: the worker reads the pharmacists
// over one connection, kept between the fingers.
void TestCounterLibraries::readerKeepsOneConnection()
{
    Counter k(fingers(3));
    std::set<QString> names;
    QList<int> pids;
    auto pharvexConnections = [] {
        std::set<QString> out;
        for (const QString &n : QSqlDatabase::connectionNames())
            if (n.startsWith(QLatin1String("Pharvex")) && n.endsWith(QLatin1String("-store")))
                out.insert(n);
        return out;
    };
    for (int i = 0; i < 3; ++i) {
        SaleAudit::instance().ApothecaryAttendance();
        QTRY_VERIFY_WITH_TIMEOUT(attendanceLines().contains(QStringLiteral("考勤成功...")), 30000);
        const std::set<QString> now = pharvexConnections();
        if (i == 0)
            names = now;
        QCOMPARE(now, names);
        if (testingPostgres()) {
            const QList<int> p = backendPids(k.c, QStringLiteral("Pharvex"));
            if (i == 0)
                pids = p;
            QCOMPARE(p, pids);
        }
    }
    // The object's own connection and the reader's.
    QCOMPARE(int(names.size()), 2);
    if (testingPostgres())
        QCOMPARE(pids.size(), 2);
}

void TestCounterLibraries::readerKeepsOneConnectionMariaDb()
{
    if (!testingMariaDb())
        QSKIP("no MariaDB test server (CORVALIS_TEST_MYSQL)");
    TestEnv env;
    MariaStore m;
    m.enrol();
    PharvexTest::setUpReader(env, fingers(3), 5);
    PharvexTest::Service service;
    auto apo = loadYsApoCheck();
    apo->object->InitCheckWithMySql(m.srv.socket, m.database, m.srv.user, m.srv.password, QStringLiteral("127.0.0.1"), service.port());
    // The connections on this database but the probe's own, by their ids.
    auto connections = [&] {
        QList<qint64> ids;
        for (const auto &row : m.probe.query(QStringLiteral("SELECT ID FROM information_schema.PROCESSLIST WHERE DB = DATABASE() "
                                                            "AND ID <> CONNECTION_ID() ORDER BY ID")))
            ids << row.value(0).toLongLong();
        return ids;
    };
    QList<qint64> first;
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(apo->object->ApothecaryCheck(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(attendanceLines().contains(QStringLiteral("考勤成功...")), 30000);
        const QList<qint64> now = connections();
        if (i == 0)
            first = now;
        QCOMPARE(now, first);
    }
    // The object's own connection and the reader's.
    QCOMPARE(first.size(), 2);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--use-then-end") == 0)
        return useThenEnd(QString::fromLocal8Bit(argv[2]), QString::fromUtf8(argv[3]));
    if (argc == 4 && qstrcmp(argv[1], "--use-then-end-mariadb") == 0)
        return useThenEndMariaDb(QString::fromLocal8Bit(argv[2]), QString::fromUtf8(argv[3]));
    TestCounterLibraries t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_counter_libraries.moc"
