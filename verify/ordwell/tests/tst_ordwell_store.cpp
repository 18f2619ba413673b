// The audit library on the store's own engine: the embedded file (with the
// audit tables in a file of their own) and PostgreSQL.
#include "Connection.h"
#include "OrdwellFixture.h"
#include "Scramble.h"
#include "Silence.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <csignal>
#include <sys/wait.h>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

using namespace OrdwellTest;

namespace {
// Builds the connection text from the values of the test store. Server has to stay last because
// the port is appended to it after a comma: server db1 with port 5433 ends in "Server=db1,5433",
// and a blank port adds nothing. The password is left out and handed over separately.
QString connText(const ConnValues &v)
{
    QString s = QStringLiteral("Provider = MSdatashape;UID=") + v.user + QStringLiteral(";Driver={SQL Server};Database=")
                + v.database + QStringLiteral(";Server=") + v.server;
    if (!v.port.trimmed().isEmpty())
        s += QLatin1Char(',') + v.port.trimmed();
    return s;
}

// Brings rows of the store connection into the form auditFileQuery returns, so the shared cases
// can compare either engine's answers alike.
QList<QVariantList> fromRowSet(const RowSet &rs)
{
    QList<QVariantList> out;
    for (int r = 0; r < rs.count(); ++r)
        out << QVariantList(rs.row(r).begin(), rs.row(r).end());
    return out;
}

// Reads the embedded store's audit file on a connection of its own.
QList<QVariantList> auditFileQuery(const QString &database, const QString &sql, const QVariantList &args, bool exec)
{
    // Declared outside the block below, so the rows survive the closing of the connection.
    QList<QVariantList> out;
    {
        // The inner block ends the lives of db and q before removeDatabase; Qt warns that a
        // connection is still in use if either of them is left. The fixed connection name works
        // because each call removes it again before returning.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("audit-probe"));
        db.setDatabaseName(CDBHandler::auditFileFor(database));
        if (!db.open())
            qFatal("audit file: %s", qPrintable(db.lastError().text()));
        QSqlQuery q(db);
        q.prepare(sql);
        // Values are bound by position, so args must follow the order of the question marks.
        for (const QVariant &a : args)
            q.addBindValue(a);
        if (!q.exec())
            qFatal("audit file: %s", qPrintable(q.lastError().text()));
        // With exec set no rows are read and the result stays empty.
        while (!exec && q.next()) {
            QVariantList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << q.value(i);
            out << row;
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("audit-probe"));
    return out;
}

// Runs the shared cases against the store's engine. store is declared before b and so destroyed
// after it, which keeps the callbacks' target alive as long as they exist. They capture this, so
// the object may not be copied or moved.
struct StoreBackend {
    TestStore store;
    Backend b;
    StoreBackend()
    {
        const ConnValues v = store.db.values();
        b.auditType = 3;
        b.recordType = 4;
        b.ds = connText(v);
        b.user = v.user;
        b.password = v.password;
        b.storeExec = [this](const QString &sql, const QVariantList &args) { store.conn().exec(sql, args); };
        // On PostgreSQL the audit tables are reached over the store's own connection. The embedded
        // store keeps them in a second file, so there the audit callbacks open that file for each
        // call and need only the database name, captured by value.
        if (testingPostgres()) {
            b.auditQuery = [this](const QString &sql, const QVariantList &args) {
                return fromRowSet(store.conn().query(sql, args));
            };
            b.auditExec = [this](const QString &sql, const QVariantList &args) { store.conn().exec(sql, args); };
        } else {
            const QString db = v.database;
            b.auditQuery = [db](const QString &sql, const QVariantList &args) { return auditFileQuery(db, sql, args, false); };
            b.auditExec = [db](const QString &sql, const QVariantList &args) { auditFileQuery(db, sql, args, true); };
        }
        // The caller owns the handler. The constructor calls this once and drops the result, so
        // that the audit file is there before auditFileQuery first opens it.
        b.openHandler = [this]() {
            auto h = std::make_unique<CDBHandler>();
            if (!h->Open(b.ds, b.user, b.password))
                qFatal("cannot open the handler: %s", qPrintable(h->lastError()));
            return std::unique_ptr<CAuditHandler>(std::move(h));
        };
        // Makes the embedded store's audit file.
        b.openHandler();
    }
};
}

class TestOrdwellStore : public QObject {
    Q_OBJECT
private slots:
    void answerTable();
    void damagedCounter();
    void counterRules();
    void twoWorkstationsCount();
    void queueIsWhole();
    void refusedConnection();
    void lostServerConnection();
    void stoppedServer();
    void stopProcessLeavesNoStandstill_data();
    void stopProcessLeavesNoStandstill();
    void oracleIsNotAvailable();
    void templates();
    void embeddedAuditDoesNotWaitForTheSale();
    void auditFileIsOwnerOnly();
    void auditFileRemovedBetweenSales();
    void manyItemsLookedUpTogether();
};

void TestOrdwellStore::answerTable()
{
    StoreBackend s;
    setUpEnv(s.store.env);
    OrdwellTest::answerTable(s.b, s.store.env);
}

void TestOrdwellStore::damagedCounter()
{
    StoreBackend s;
    setUpEnv(s.store.env);
    OrdwellTest::damagedCounter(s.b);
}

void TestOrdwellStore::counterRules()
{
    StoreBackend s;
    setUpEnv(s.store.env);
    OrdwellTest::counterRules(s.b);
}

void TestOrdwellStore::twoWorkstationsCount()
{
    StoreBackend s;
    setUpEnv(s.store.env);
    OrdwellTest::twoWorkstationsCount(s.b, 200);
}

void TestOrdwellStore::queueIsWhole()
{
    StoreBackend s;
    setUpEnv(s.store.env);
    OrdwellTest::queueIsWhole(s.b);
}

void TestOrdwellStore::refusedConnection()
{
    StoreBackend s;
    setUpEnv(s.store.env);
    const QString secret = QStringLiteral("Very-Secret-Pw-42");
    ConnValues v = s.store.db.values();
    // An embedded file knows no users, so a wrong name would not be refused there. Each engine
    // gets something it does refuse: PostgreSQL an unknown user, the embedded store a database
    // that does not exist.
    if (testingPostgres())
        v.user = QStringLiteral("nobody_here");
    else
        v.database = QStringLiteral("no_such_store");
    CYsCheck y;
    QStringList shown;
    // A failed QVERIFY in here leaves only the lambda, but it still marks the case as failed.
    y.setMessenger([&](const QString &t, bool warning) {
        shown << t;
        QVERIFY(warning);
    });
    // The text from connText carries no password, so the secret reaches the library through its
    // own argument alone.
    y.YsdaClear(3, connText(v), v.user, secret, Shop, QString());
    y.CheckRx2(QStringLiteral("XS1"), QString(), QStringLiteral("Z"), QString(), QStringLiteral("M"), QString(), QString(),
               QString(), QStringLiteral("1"), QString());
    QCOMPARE(y.YsdaCheck(), QStringLiteral("10*+**+*"));
    QVERIFY(y.connectFailed());
    QCOMPARE(shown, QStringList{QStringLiteral("sqlserver数据库连接失败!")});
    const QString log = logText(s.store.env);
    // The log has to name the call and the database, which is enough to find the cause, without
    // the password.
    QVERIFY(log.contains(QStringLiteral("CDBHandler::Open(")));
    QVERIFY(log.contains(v.database));
    QVERIFY(!log.contains(secret));
}

// The server restarted between two sales: the kept connection is opened
// again and the sale is audited as usual.
void TestOrdwellStore::lostServerConnection()
{
    if (!testingPostgres())
        QSKIP("a server connection only");
    StoreBackend s;
    setUpEnv(s.store.env);
    CYsCheck y;
    QStringList shown;
    y.setMessenger([&](const QString &t, bool) { shown << t; });
    const QList<SaleLine> plain{line(QStringLiteral("XS030"), QStringLiteral("Z"), QStringLiteral("M1"))};
    // This first sale opens the connection that is cut next.
    QCOMPARE(runBatch(s.b, y, 3, plain), QStringLiteral("0*+**+*"));
    // Ends only the library's sessions in this database. The name filter keeps the test's own
    // connection out, which is needed again for the counters.
    s.store.conn().query(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                        "WHERE application_name = 'Ordwell' AND datname = current_database()"));
    QCOMPARE(runBatch(s.b, y, 3, plain), QStringLiteral("0*+**+*"));
    // Type 4 on the same object shows that the reopened connection serves the recording as well as
    // the audit.
    QCOMPARE(runBatch(s.b, y, 4, plain), QStringLiteral("6*+**+*"));
    QCOMPARE(shown, QStringList());
    // A type 3 sale adds one to the third and fourth counters, so two sales give 2 and 2; a sale
    // lost or repeated over the cut would show as 1 or 3. The remaining ones come from the type 4
    // run.
    QCOMPARE(counters(s.b, Shop), (QList<qint64>{1, 1, 2, 2, 1, 0, 0}));
}

// The library's backend stops (SIGSTOP) between two sales: the audit gives
// up after the limit of the settings (2 s here), says so and logs why; once
// the server goes on, the next sale is audited on a new connection.
void TestOrdwellStore::stoppedServer()
{
    if (!testingPostgres())
        QSKIP("a server connection only");
    StoreBackend s;
    setUpEnv(s.store.env);
    // Has to be written before y is built; the timeLimit check then proves that the 2 was taken
    // up, so a later failure cannot be blamed on the settings.
    s.store.env.writeFile(QStringLiteral("YsCheck.ini"), "[Ordwell]\r\nDbTimeout=2\r\n");
    CYsCheck y;
    QCOMPARE(y.timeLimit(), 2);
    QStringList shown;
    y.setMessenger([&](const QString &t, bool) { shown << t; });
    // Opens the kept connection, so that there is a server process to stop.
    QCOMPARE(runBatch(s.b, y, 3, {line(QStringLiteral("XS040"), QStringLiteral("Z"), QStringLiteral("M1"))}), QStringLiteral("0*+**+*"));
    const RowSet rs = s.store.conn().query(QStringLiteral("SELECT pid FROM pg_stat_activity WHERE application_name = 'Ordwell' "
                                                          "AND datname = current_database()"));
    // Exactly one row means that the pid belongs to the library's connection and to no other.
    QCOMPARE(rs.count(), 1);
    // The signal goes to a local pid, so the server must run on this machine under a user whose
    // processes the test may signal.
    const pid_t backend = pid_t(rs.value(0, 0).toInt());
    // Goes on only once the process is known to stand; otherwise the sale below could be answered
    // normally.
    QVERIFY(stopProcess(backend));
    QString answer;
    // The second callable sets the backend going again with SIGCONT, since a stopped one would
    // hang the cleanup.
    const StillCall c = callWhileStill(
        [&] { answer = runBatch(s.b, y, 3, {line(QStringLiteral("XS041"), QStringLiteral("Z"), QStringLiteral("M1"))}); },
        [&] { ::kill(backend, SIGCONT); });
    // The audit has to return while the backend still stands. A return only after SIGCONT would
    // mean that it had waited for the server and not for its own limit.
    QVERIFY(c.returnedWhileStill);
    QCOMPARE(answer, QStringLiteral("10*+**+*"));
    QCOMPARE(shown, QStringList{QStringLiteral("数据库服务器在2秒内没有应答!")});
    // IsRecipe is the query that met the silent server, and the log gives the limit from the
    // settings with it.
    QVERIFY(logText(s.store.env).contains(QStringLiteral("CDBHandler::IsRecipe failed! (服务器在 2 秒内没有应答)")));
    // Cleared so that the check after the next sale sees that sale's messages alone.
    shown.clear();
    QCOMPARE(runBatch(s.b, y, 3, {line(QStringLiteral("XS042"), QStringLiteral("Z"), QStringLiteral("M1"))}), QStringLiteral("0*+**+*"));
    QCOMPARE(shown, QStringList());
    // Three sales were run and two are counted: the one that timed out left nothing behind, even
    // after its backend went on.
    QCOMPARE(counters(s.b, Shop), (QList<qint64>{0, 0, 2, 2, 0, 0, 0}));
}

void TestOrdwellStore::stopProcessLeavesNoStandstill_data()
{
    // The column names must match the QFETCH names in the test function.
    QTest::addColumn<int>("limitMs");
    QTest::addColumn<bool>("stopped");
    QTest::newRow("stopped in time") << 10000 << true;
    // The stop test gives up before the process stands: the process runs on.
    QTest::newRow("not stopped in time") << 0 << false;
}

// A stop that the helper gives up on leaves no process standing for the rest
// of the test (a stopped server makes the cleanup hang instead of failing).
void TestOrdwellStore::stopProcessLeavesNoStandstill()
{
    QFETCH(int, limitMs);
    QFETCH(bool, stopped);
    const pid_t child = ::fork();
    // Must come before the guard below: a failed fork gives -1, and kill(-1, SIGKILL) would go to
    // every process the user may signal.
    QVERIFY(child >= 0);
    // The child must not leave this block, or it would run the remaining cases a second time.
    // pause() returns after a handled signal, hence the loop.
    if (child == 0) {
        for (;;)
            ::pause();
    }
    // Ended however the case ends; a stopped process takes SIGKILL too.
    const auto reap = qScopeGuard([child] {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    });
    // Linux shows the state of a process here as one letter, with T for one stopped by a signal.
    const QString stat = QStringLiteral("/proc/%1/stat").arg(child);
    QCOMPARE(stopProcess(child, limitMs), stopped);
    // A successful stop has to be visible at once. After a stop that was given up, the process may
    // stand for a moment before it runs on, so that branch polls for up to 10 seconds.
    if (stopped)
        QCOMPARE(procState(stat), 'T');
    else
        QTRY_VERIFY_WITH_TIMEOUT(procState(stat) != 'T', 10000);
}

// Types 1 and 2 answer as a failed connection, so this case needs neither a server nor a store.
void TestOrdwellStore::oracleIsNotAvailable()
{
    TestEnv env;
    setUpEnv(env);
    CYsCheck y;
    QStringList shown;
    y.setMessenger([&](const QString &t, bool) { shown << t; });
    y.YsdaClear(2, QStringLiteral("orcl"), QStringLiteral("u"), QStringLiteral("Secret-Ora"), Shop, QString());
    QCOMPARE(y.YsdaCheck(), QStringLiteral("10*+**+*"));
    // Checked before the second call, which may add a message of its own.
    QCOMPARE(shown, QStringList{QStringLiteral("oracle数据库连接失败!")});
    QVERIFY(!logText(env).contains(QStringLiteral("Secret-Ora")));
    // A connection text that holds a password of its own: the log names the
    // server, the database and the user only.
    y.YsdaClear(1, QStringLiteral("Provider=OraOLEDB;Data Source=orcl;Password=Secret-In-Text;Initial Catalog=st"),
                QStringLiteral("u"), QString(), Shop, QString());
    QCOMPARE(y.YsdaCheck(), QStringLiteral("10*+**+*"));
    QVERIFY(logText(env).contains(QStringLiteral("orcl")));
    QVERIFY(!logText(env).contains(QStringLiteral("Secret-In-Text")));
    QCOMPARE(y.GetVer(), QStringLiteral("1.0.2.1"));
}

void TestOrdwellStore::templates()
{
    StoreBackend s;
    setUpEnv(s.store.env);
    QByteArray full(256, '\0');
    for (int i = 0; i < 256; ++i)
        full[i] = char(i);
    // Longer than the 256 bytes a template field returns.
    const QByteArray oversized(300, '\x07');
    // Also 300 bytes, with a zero in front: a copy that took the data for text would stop at its
    // first byte.
    QByteArray zeroLead(300, '\x05');
    zeroLead[0] = '\0';
    const QString ins = QStringLiteral("INSERT INTO apothecaryinfo (Id, DisphId, DpName, CIdCard, CSex, Postion, CEntCode, "
                                       "BData1, BData2, BData3, BData4) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // The first row mixes a full template, a null, an overlong one that begins with zero, and one
    // of two bytes.
    s.b.storeExec(ins, {1, QStringLiteral("P1"), QStringLiteral("张三"), QStringLiteral("110101199001011234"), QStringLiteral("男"),
                        QStringLiteral("药师"), QStringLiteral("E1"), full, QVariant(QMetaType(QMetaType::QByteArray)), zeroLead,
                        QByteArray("\x01\x02", 2)});
    // The second row has a null name and an overlong BData2. It does not reach the callback, yet
    // the read still returns 1.
    s.b.storeExec(ins, {2, QStringLiteral("P2"), QVariant(QMetaType(QMetaType::QString)), QString(), QString(), QString(),
                        QString(), full, oversized, full, full});
    QList<ApothecaryRecord> got;
    // h keeps ownership; db is only the same object under the type that declares GetApothecary.
    auto h = s.b.openHandler();
    auto *db = static_cast<CDBHandler *>(h.get());
    // From a worker thread, on a connection of its own.
    QThread *worker = QThread::create([&] { QCOMPARE(db->GetApothecary([&](const ApothecaryRecord &r) { got << r; }), 1); });
    // A Qt SQL connection may be used only on the thread that made it, so the read cannot share
    // the handler's. wait() ends the worker before got is read.
    worker->start();
    worker->wait();
    delete worker;
    QCOMPARE(got.size(), 1);
    const ApothecaryRecord &r = got.first();
    QCOMPARE(r.Id, 1);
    QCOMPARE(r.DpName, QStringLiteral("张三"));
    QCOMPARE(r.BData[0].size(), 256);
    // Bytes 0 to 254 come back XORed with ScrambleByte and byte 255 as stored, so the stored 0
    // reads as ScrambleByte and the stored 255 stays 255.
    QCOMPARE(uint8_t(r.BData[0][0]), uint8_t(0 ^ ScrambleByte));
    QCOMPARE(uint8_t(r.BData[0][255]), uint8_t(255));
    // A null column counts as 256 zero bytes: 255 of them scrambled, the last one left at zero.
    QCOMPARE(r.BData[1], QByteArray(255, char(ScrambleByte)) + QByteArray(1, '\0'));
    // The byte behind the leading zero is still there, so the zero did not end the field.
    QCOMPARE(uint8_t(r.BData[2][1]), uint8_t(0x05 ^ ScrambleByte));
    QCOMPARE(uint8_t(r.BData[3][1]), uint8_t(0x02 ^ ScrambleByte));
    // The two stored bytes are followed by zeros up to the field's length, and these are scrambled
    // too.
    QCOMPARE(uint8_t(r.BData[3][2]), uint8_t(ScrambleByte));
    // And on the owner's thread.
    got.clear();
    // got was cleared first, because the callback appends and a second read would otherwise make
    // two records.
    QCOMPARE(db->GetApothecary([&](const ApothecaryRecord &r) { got << r; }), 1);
    QCOMPARE(got.size(), 1);
}

void TestOrdwellStore::embeddedAuditDoesNotWaitForTheSale()
{
    if (testingPostgres())
        QSKIP("the embedded store's write lock only");
    StoreBackend s;
    setUpEnv(s.store.env);
    s.b.storeExec(QStringLiteral("INSERT INTO RecipeEthicals (eth_unitcode, ETH_PZWH) VALUES ('RX1', 'H1')"), {});
    // The counter's sale transaction holds the store's write lock.
    Transaction t(s.store.conn());
    // SQLite allows one writer per file, and this open write holds the store's file. The audit's
    // counters live in another file and can be written meanwhile.
    s.store.conn().exec(QStringLiteral("INSERT INTO RecipeEthicals (eth_unitcode, ETH_PZWH) VALUES ('RX2', 'H2')"));
    CYsCheck y;
    // Any message to the user fails the case, so a sale that answers well but complains is caught
    // too.
    y.setMessenger([](const QString &t, bool) { QFAIL(qPrintable(t)); });
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(runBatch(s.b, y, 3, {line(QStringLiteral("XS1"), QStringLiteral("Z1"), QStringLiteral("M1"))}), QStringLiteral("0*+**+*"));
    // An audit that waited for the lock would run into the seconds or fail, as the transaction
    // stays open throughout.
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(counters(s.b, Shop), (QList<qint64>{0, 0, 1, 1, 0, 0, 0}));
}

void TestOrdwellStore::auditFileIsOwnerOnly()
{
    if (testingPostgres())
        QSKIP("the embedded store's audit file only");
    StoreBackend s;
    // In Qt's permission flags the mask 0x0077 covers the rights of group and others. A file of
    // mode 0644 would leave 0x0044 here, while 0600 leaves 0.
    QCOMPARE(int(QFile::permissions(CDBHandler::auditFileFor(s.store.db.values().database)) & 0x0077), 0);
}

// The kept connection never counts into a file that is no longer where the
// store's audit file belongs.
void TestOrdwellStore::auditFileRemovedBetweenSales()
{
    if (testingPostgres())
        QSKIP("the embedded store's audit file only");
    StoreBackend s;
    setUpEnv(s.store.env);
    CYsCheck y;
    y.setMessenger([](const QString &t, bool) { QFAIL(qPrintable(t)); });
    const QList<SaleLine> plain{line(QStringLiteral("XS1"), QStringLiteral("Z1"), QStringLiteral("M1"))};
    // Makes the connection that is kept while its file is taken away.
    QCOMPARE(runBatch(s.b, y, 3, plain), QStringLiteral("0*+**+*"));
    const QString file = CDBHandler::auditFileFor(s.store.db.values().database);
    // The empty suffix is the file itself, the others are SQLite's write-ahead log and its shared
    // index. On Linux a removed file stays writable for whoever has it open, so a kept connection
    // would go on counting where nobody reads.
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(file + QLatin1String(suffix));
    QCOMPARE(runBatch(s.b, y, 3, plain), QStringLiteral("0*+**+*"));
    QVERIFY(QFileInfo::exists(file));
    // One sale and not two: the first went with the removed file, and the second was counted in
    // the new one.
    QCOMPARE(counters(s.b, Shop), (QList<qint64>{0, 0, 1, 1, 0, 0, 0}));
    // The replacement file has to be closed to group and others just like the first.
    QCOMPARE(int(QFile::permissions(file) & 0x0077), 0);
}


// More items than one statement takes: the answers agree with the one-item
// queries, item for item, past the first statement's share.
void TestOrdwellStore::manyItemsLookedUpTogether()
{
    StoreBackend s;
    setUpEnv(s.store.env);
    QStringList approvals;
    QList<SaleLine> lines;
    // Approval numbers run from 70000000 to 70000119 without repeats, so a flag in the wrong place
    // cannot hide behind an equal item.
    for (int i = 0; i < 120; ++i) {
        approvals << QStringLiteral("国药准字H%1").arg(70000000 + i);
        SaleLine l{QStringLiteral("SF-MANY"), today(), approvals.last(), QStringLiteral("药%1").arg(i),
                   QString::number(i), QStringLiteral("片剂"), QStringLiteral("10mg"), QStringLiteral("盒"),
                   QStringLiteral("1"), QStringLiteral("2.50")};
        lines << l;
    }
    // Marks both ends of the list and three places between, two of them neighbours, so that a
    // result shifted by one place shows up.
    for (int i : {0, 49, 50, 77, 119})
        s.store.conn().exec(QStringLiteral("INSERT INTO RecipeEthicals (eth_unitcode, ETH_PZWH) VALUES (?, ?)"),
                            {QStringLiteral("RX%1").arg(i), approvals[i]});
    auto h = s.b.openHandler();
    QList<int> flags;
    // One flag per approval is expected, in the order of the list.
    QCOMPARE(h->IsRecipeAll(approvals, flags), 1);
    QCOMPARE(flags.size(), approvals.size());
    for (int i = 0; i < approvals.size(); ++i) {
        int one = -1;
        QCOMPARE(h->IsRecipe(approvals[i], one), 1);
        QCOMPARE(flags[i], one);
    }
    // Agreement alone would also hold if both queries found nothing; the five hits rule that out.
    QCOMPARE(flags.count(1), 5);

    // Queues all 120 lines under one receipt number, which the lookups below then have to find
    // again.
    QCOMPARE(h->AddMsgQueue(Shop, today(), QStringLiteral("A1"), QStringLiteral("药师"), QStringLiteral("SF-MANY"), lines), 1);
    int flag = -1;
    QCOMPARE(h->IsHaveSellInfoAll(lines, flag), 1);
    QCOMPARE(flag, 1);
    // One line differing in the last statement's share is missed.
    QList<SaleLine> changed = lines;
    changed[110].GoodsCount = QStringLiteral("2");
    QCOMPARE(h->IsHaveSellInfoAll(changed, flag), 1);
    // flag was still 1 from the call before, so the 0 is this call's own answer.
    QCOMPARE(flag, 0);
    int one = -1;
    // The one-item query misses the changed line too, so both ways of asking agree.
    QCOMPARE(h->IsHaveSellInfo(changed[110], one), 1);
    QCOMPARE(one, 0);
}

// No window is used, so the tests run without a display.
QTEST_GUILESS_MAIN(TestOrdwellStore)
#include "tst_ordwell_store.moc"
