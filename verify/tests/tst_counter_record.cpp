// What the audit service owes a sale, through the counter with both
// libraries loaded from the program folder: a counter killed between the
// sale's commit and its record gets the record at its next start; a record
// that failed is made after the next sale; the queue of a sale that never
// committed is withdrawn; a record made again counts nothing. On the
// embedded store or PostgreSQL (CORVALIS_TEST_PG); MariaDB through the
// library's own object.
#include "CounterLibraries.h"
#include "AppPaths.h"
#include "BillEntry.h"
#include "DataEnv.h"
#include "FlexGrid.h"
#include "IniFile.h"
#include "MessageService.h"
#include "Migrations.h"
#include "RetailSale.h"
#include "SaleWindowFixture.h"
#include "ServerCatalog.h"
#include "frmSelHelpWord.h"
#include "modCorvalis.h"

#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

using namespace CounterLibraries;

class TestCounterRecord : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { closeLibraryBoxes(); }
    void killedBeforeRecord();
    void killedDuringRecord();
    void recordedTwiceCountsOnce_data();
    void recordedTwiceCountsOnce();
    void existingAuditStore_data();
    void existingAuditStore();
    void failedRecordMadeAfterNextSale();
    void refusedSaleQueueWithdrawn_data();
    void refusedSaleQueueWithdrawn();
    void withdrawMariaDb();
};

namespace {
// One 盒 of drug 1003 (a prescription drug by its supervision code) at 12.
QVector<RetailSale::Line> lines(int boxes = 1)
{
    RetailSale::Line l;
    l.mediId = QStringLiteral("1003");
    l.batchNo = QStringLiteral("B1");
    l.unitId = QStringLiteral("HE");
    l.salePrice = RetailFixture::m("12");
    l.quantity = Money::fromInt(boxes);
    l.discountRate = Money::fromInt(100);
    l.stockId = QStringLiteral("01");
    l.salerId = QStringLiteral("0002");
    return {l};
}

// The sale's road as the counter takes it: audited before its transaction.
RetailSale::Result sell(Connection &c, int boxes = 1)
{
    RetailSale::Header h;
    h.userId = QStringLiteral("0002");
    h.salerId = QStringLiteral("0002");
    h.stockId = QStringLiteral("01");
    h.saleType = QStringLiteral("0");
    h.discountRate = Money::fromInt(100);
    h.payMoney = Money::fromInt(1000);
    h.saleTime = QDateTime::currentDateTime();
    RetailSale::Steps steps;
    steps.shopId = Shop;
    steps.audit = [](const QString &no, const RowSet &rows) { return SaleAudit::instance().AuditLines(no, rows); };
    return RetailSale::confirmSale(c, h, lines(boxes), steps);
}

// A child's sale on the counter's own road, its number written to
// `marker` once it is stored: 0, else the child's exit status.
int sellAndMark(const QString &database, const QString &marker)
{
    registerAllServers();
    Connection &c = DataEnv::instance().Conn();
    if (!c.open(storeValues(database)))
        return 2;
    RetailFixture::signIn();
    gSysPara.ZtcNo = QStringLiteral("ZT01");
    SaleAudit::setLibraryFolder(libraryDir());
    const RetailSale::Result r = sell(c);
    if (r.outcome != RetailSale::Outcome::Checked)
        return 10 + int(r.outcome);
    QFile f(marker);
    if (!f.open(QIODevice::WriteOnly))
        return 4;
    f.write(r.formNo.toUtf8());
    f.close();
    return 0;
}

// The child: sells once, says so in `marker`, and waits to be killed
// before it records the sale.
int sellAndWait(const QString &database, const QString &marker)
{
    if (const int status = sellAndMark(database, marker))
        return status;
    for (;;)
        QThread::sleep(1);
}

// The child: sells once, says so in `marker`, then settles what the audit
// service is owed (that sale's record), as the counter does after a sale,
// killed at step `killAt` of the settling.
int sellAndSettle(const QString &database, const QString &marker, qint64 killAt)
{
    if (const int status = sellAndMark(database, marker))
        return status;
    killAtStep(killAt);
    SaleAudit::instance().SettleAuditMarks();
    killAtStep(0);
    return 0;
}

// The audit store a case records into: the counter's own store (embedded or
// PostgreSQL) or a MariaDB server, and the library's data source for it.
struct AuditTarget {
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<MariaStore> m;
    std::unique_ptr<Counter> k;
    QString ds, user, password;
    int type = 3;

    explicit AuditTarget(bool maria, bool script = true)
    {
        if (maria) {
            env = std::make_unique<TestEnv>();
            RegSettings::write(QStringLiteral("Ordwell"), QStringLiteral("CounterPhrase"), QString::fromLatin1(Phrase));
            m = std::make_unique<MariaStore>(script);
            ds = m->ds();
            user = m->srv.user;
            password = m->srv.password;
            type = 5;
        } else {
            k = std::make_unique<Counter>();
            const ConnValues v = k->store.db.values();
            ds = QStringLiteral("Database=%1;Server=%2%3")
                     .arg(v.database, v.server, v.port.isEmpty() ? QString() : QLatin1Char(',') + v.port);
            user = v.user;
            password = v.password;
        }
    }
    QList<qint64> counters() { return m ? m->counters() : k->counters(); }
};

std::atomic<qint64> g_steps{0};
void countStep()
{
    ++g_steps;
}

int markCount(Connection &c, const QString &no)
{
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM SaleAuditMark WHERE SaleFormNo = ?"), {no}).toInt();
}

// The counter's sale window with the audit switched on.
void stationWithAudit(Counter &k)
{
    QFile ini(programFile(QStringLiteral("Velmora.Ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[Station]\r\nMediCf=1\r\nRetailStock=01-一号柜\r\nRetailTHStock=01-一号柜\r\n");
    ini.close();
    RWIniFile::shared().setIniFileName(programFile(QStringLiteral("Velmora.Ini")));
    gStation = StationInfo();
    LoadStationInfo();
    QCOMPARE(gStation.MediCf, short(1));
    Q_UNUSED(k);
}

// One 盒 of drug 1003 typed by its help word, paid 20, confirmed.
void sellAtTheWindow(frmSaleForm &w)
{
    w.cmdNew->click();
    BillEntry::typeCell(w, 1, frmSaleForm::ColMedi, QStringLiteral("YP1003"));
    BillEntry::typeCell(w, 1, frmSaleForm::ColQty, QStringLiteral("1"));
    BillEntry::typeCell(w, 1, frmSaleForm::ColSaler, QStringLiteral("0002"));
    w.txtPayMoney->setFocus();
    w.txtPayMoney->setText(QStringLiteral("20"));
    QTest::keyClick(w.txtPayMoney, Qt::Key_Return);
    QTest::keyClick(w.cmdCheck, Qt::Key_Return);
}

void closeWindow(frmSaleForm *w)
{
    frmSelHelpWord::onShown = nullptr;
    Msg::Script script;
    script.answer(Msg::AnsNo);
    w->close();
    delete frmMain::instance();
}
}

// The counter is killed after the sale committed and before its record:
// the sale is counted as audited only. Started again, the counter records it.
void TestCounterRecord::killedBeforeRecord()
{
    Counter k;
    stationWithAudit(k);
    const QString marker = k.store.env.file(QStringLiteral("sold"));
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--sell-and-wait"), k.store.db.values().database, marker});
    QVERIFY(child.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker) || child.state() == QProcess::NotRunning, 60000);
    QVERIFY2(QFile::exists(marker), qPrintable(QStringLiteral("child ended with %1").arg(child.exitCode())));
    child.kill();
    QVERIFY(child.waitForFinished());
    QFile f(marker);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString sold = QString::fromUtf8(f.readAll());
    QCOMPARE(k.c.scalar(QStringLiteral("SELECT CheckerID FROM SaleForm WHERE SaleFormNo = ?"), {sold}).toString(), QStringLiteral("0002"));
    QCOMPARE(k.counters(), (QList<qint64>{0, 0, 1, 1, 0, 0, 0}));

    // The next start of the counter.
    frmSelHelpWord::onShown = BillEntry::pickFirstRow<frmSelHelpWord>;
    frmSaleForm *w = nullptr;
    SaleWindowFixture::openFromMenu(w);
    if (!w)
        return;
    QTRY_COMPARE_WITH_TIMEOUT(k.counters(), (QList<qint64>{1, 1, 1, 1, 1, 0, 0}), 15000);
    closeWindow(w);
}

// The counter is killed at each step of a sale's record in turn, among
// them after the audit store committed the record and before the sale's
// mark went: at its next start the sale is recorded, and counted once.
void TestCounterRecord::killedDuringRecord()
{
    Counter k;
    // A sale for each step.
    RetailFixture::addStock(k.c, QStringLiteral("01"), QStringLiteral("1003"), QStringLiteral("B1"), Money::fromInt(100));
    // The steps the record of one sale takes, counted here.
    const RetailSale::Result first = sell(k.c);
    QCOMPARE(int(first.outcome), int(RetailSale::Outcome::Checked));
    g_steps = 0;
    Connection::setStepHook(countStep);
    const int settled = SaleAudit::instance().SettleAuditMarks();
    Connection::setStepHook(nullptr);
    QCOMPARE(settled, 1);
    const qint64 steps = g_steps;
    QVERIFY(steps > 2);
    QCOMPARE(k.counters(), (QList<qint64>{1, 1, 1, 1, 1, 0, 0}));

    qint64 sales = 1;
    int recordedStillMarked = 0;
    for (qint64 at = 1; at <= steps; ++at) {
        const QString marker = k.store.env.file(QStringLiteral("sold-%1").arg(at));
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--sell-and-settle"), k.store.db.values().database, marker, QString::number(at)});
        QVERIFY(child.waitForStarted());
        QVERIFY(child.waitForFinished(120000));
        QFile f(marker);
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(QStringLiteral("step %1: child ended with %2").arg(at).arg(child.exitCode())));
        const QString sold = QString::fromUtf8(f.readAll());
        ++sales;
        const bool killed = child.exitStatus() == QProcess::CrashExit;
        if (killed && markCount(k.c, sold) == 1 && k.counters().value(0) == sales)
            ++recordedStillMarked;
        // The next start of the counter.
        SaleAudit::instance().SettleAuditMarks();
        QCOMPARE(markCount(k.c, sold), 0);
        QVERIFY2(k.counters() == (QList<qint64>{sales, sales, sales, sales, sales, 0, 0}),
                 qPrintable(QStringLiteral("killed at step %1 of %2").arg(at).arg(steps)));
    }
    // Some kill came between the two stores' commits.
    QVERIFY(recordedStillMarked > 0);
}

void TestCounterRecord::recordedTwiceCountsOnce_data()
{
    QTest::addColumn<bool>("maria");
    QTest::addColumn<bool>("prescription");
    const QString store = testingPostgres() ? QStringLiteral("PostgreSQL") : QStringLiteral("embedded");
    for (bool maria : {false, true})
        for (bool prescription : {false, true})
            QTest::addRow("%s, %s", qPrintable(maria ? QStringLiteral("MariaDB") : store),
                          prescription ? "prescription sale" : "plain sale")
                << maria << prescription;
}

// The same bill recorded twice through the library: both records answer
// alike, the day's counters count the sale once.
void TestCounterRecord::recordedTwiceCountsOnce()
{
    QFETCH(bool, maria);
    QFETCH(bool, prescription);
    if (maria && !testingMariaDb())
        QSKIP("no MariaDB test server (CORVALIS_TEST_MYSQL)");
    const QString bill = QStringLiteral("SF20261214009991000");
    const QString pzwh = QStringLiteral("国药准字H1003");
    const QString recipe = QStringLiteral("INSERT INTO RecipeEthicals (eth_unitcode, ETH_PZWH) VALUES ('RX9', ?)");
    // What the audit of a prescription sale queues once the pharmacist confirmed it.
    const SaleLine queued{bill, QStringLiteral("2026-12-14 10:00:00"), pzwh, QStringLiteral("阿莫西林胶囊"),
                          QStringLiteral("1003"), QStringLiteral("胶囊剂"), QStringLiteral("0.25g*24"), QStringLiteral("盒"),
                          QStringLiteral("1"), QStringLiteral("12.5")};
    AuditTarget a(maria);
    const QString &ds = a.ds, &user = a.user, &password = a.password;
    const int type = a.type;
    if (prescription && maria) {
        a.m->probe.exec(recipe, {pzwh});
        CMySqlDBHandler h;
        QVERIFY(h.DriverConnect(a.m->srv.socket, user, password, a.m->database));
        QCOMPARE(h.AddMsgQueue(Shop, today(), PharvexTest::IdCard, PharvexTest::Name, bill, {queued}), 1);
    } else if (prescription) {
        a.k->c.exec(recipe, {pzwh});
        CDBHandler h;
        QVERIFY(h.Open(ds, user, password));
        QCOMPARE(h.AddMsgQueue(Shop, today(), PharvexTest::IdCard, PharvexTest::Name, bill, {queued}), 1);
    }
    auto counters = [&a] { return a.counters(); };
    auto y = loadYsCheck();
    auto call = [&](int t) {
        y->object->YsdaClear(t, ds, user, password, Shop, QStringLiteral("ZT01"));
        addLine(*y->object, bill);
        return y->object->YsdaCheck();
    };
    if (!prescription)
        QCOMPARE(call(type), QStringLiteral("0*+**+*"));
    const QString recorded = prescription ? QStringLiteral("9*+*%1*+*%2").arg(PharvexTest::Name, PharvexTest::IdCard)
                                          : QStringLiteral("6*+**+*");
    const QList<qint64> once = prescription ? QList<qint64>{1, 1, 0, 0, 1, 0, 1} : QList<qint64>{1, 1, 1, 1, 1, 0, 0};
    QCOMPARE(call(type + 1), recorded);
    QCOMPARE(counters(), once);
    QCOMPARE(call(type + 1), recorded);
    QCOMPARE(counters(), once);
    // A new object of the library (the counter started again) knows it too.
    y.reset();
    y = loadYsCheck();
    QCOMPARE(call(type + 1), recorded);
    QCOMPARE(counters(), once);
    QVERIFY(libraryBoxes().isEmpty());
}

void TestCounterRecord::existingAuditStore_data()
{
    QTest::addColumn<bool>("maria");
    QTest::addColumn<bool>("rerunScript");
    QTest::newRow(testingPostgres() ? "PostgreSQL" : "embedded") << false << false;
    QTest::newRow("MariaDB, script run again") << true << true;
    // The installer has not run the script again: the library lays the table
    // out itself, and no record fails for its lack.
    QTest::newRow("MariaDB, script not run again") << true << false;
}

// An audit store laid out before it kept the bills it counted: its schema
// step (the store's, the audit file's at open, the MariaDB script run
// again) adds the table, and a record made again counts nothing.
void TestCounterRecord::existingAuditStore()
{
    QFETCH(bool, maria);
    QFETCH(bool, rerunScript);
    if (maria && !testingMariaDb())
        QSKIP("no MariaDB test server (CORVALIS_TEST_MYSQL)");
    AuditTarget a(maria, false);
    const QString &ds = a.ds, &user = a.user, &password = a.password;
    const int type = a.type;
    std::unique_ptr<MariaStore> &m = a.m;
    std::unique_ptr<Counter> &k = a.k;
    auto counters = [&a] { return a.counters(); };
    if (maria) {
        for (const QString &st : mariaScript())
            if (!st.contains(QLatin1String("SellRecorded")))
                m->probe.exec(st);
        QVERIFY(m->probe.query(QStringLiteral("SHOW TABLES LIKE 'SellRecorded'")).isEmpty());
        if (rerunScript)
            m->runScript();
    } else {
        const ConnValues v = k->store.db.values();
        if (testingPostgres()) {
            k->c.execScript(QStringLiteral("DROP TABLE SellRecorded"));
            k->c.exec(QStringLiteral("UPDATE SchemaVersion SET Version = 2 WHERE Subsystem = 'verify'"));
            QVERIFY(Migrations::apply(k->c) >= 1);
        } else {
            // The audit file as an earlier library made it.
            {
                CDBHandler h;
                QVERIFY(h.Open(ds, user, password));
            }
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("older"));
                db.setDatabaseName(CDBHandler::auditFileFor(v.database));
                QVERIFY(db.open());
                QVERIFY(QSqlQuery(db).exec(QStringLiteral("DROP TABLE SellRecorded")));
                db.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("older"));
        }
    }
    const QString bill = QStringLiteral("SF20261214009981000");
    auto y = loadYsCheck();
    auto call = [&](int t) {
        y->object->YsdaClear(t, ds, user, password, Shop, QStringLiteral("ZT01"));
        addLine(*y->object, bill);
        return y->object->YsdaCheck();
    };
    QCOMPARE(call(type), QStringLiteral("0*+**+*"));
    QCOMPARE(call(type + 1), QStringLiteral("6*+**+*"));
    QCOMPARE(call(type + 1), QStringLiteral("6*+**+*"));
    QCOMPARE(counters(), (QList<qint64>{1, 1, 1, 1, 1, 0, 0}));
    if (maria)
        QVERIFY(!m->probe.query(QStringLiteral("SHOW TABLES LIKE 'SellRecorded'")).isEmpty());
}

// The record of a sale fails (the audit library not there): the sale after
// it records both.
void TestCounterRecord::failedRecordMadeAfterNextSale()
{
    Counter k;
    stationWithAudit(k);
    frmSelHelpWord::onShown = BillEntry::pickFirstRow<frmSelHelpWord>;
    frmSaleForm *w = nullptr;
    SaleWindowFixture::openFromMenu(w);
    if (!w)
        return;
    QTest::qWait(0);
    const RetailSale::Result first = sell(k.c);
    QCOMPARE(int(first.outcome), int(RetailSale::Outcome::Checked));
    QTemporaryDir empty;
    SaleAudit::setLibraryFolder(empty.path());
    SaleAudit::instance().unload();
    {
        Msg::Script script;
        QVERIFY(!SaleAudit::instance().RecordAuditedSale(first.formNo));
        QVERIFY(script.texts().contains(QStringLiteral("处方审核销售失败！")));
    }
    QCOMPARE(k.counters(), (QList<qint64>{0, 0, 1, 1, 0, 0, 0}));
    SaleAudit::setLibraryFolder(libraryDir());
    SaleAudit::instance().unload();

    Msg::Script script;
    sellAtTheWindow(*w);
    QVERIFY(script.texts().contains(QStringLiteral("单据保存成功！！")));
    QCOMPARE(k.counters(), (QList<qint64>{2, 2, 2, 2, 2, 0, 0}));
    closeWindow(w);
}

void TestCounterRecord::refusedSaleQueueWithdrawn_data()
{
    QTest::addColumn<bool>("restart");
    QTest::newRow("after the next sale") << false;
    QTest::newRow("at the next start") << true;
}

// An audit passes, then the sale is refused (stock short): its queue row
// is withdrawn; the audit stays counted (an audit was made).
void TestCounterRecord::refusedSaleQueueWithdrawn()
{
    QFETCH(bool, restart);
    Counter k;
    stationWithAudit(k);
    frmSelHelpWord::onShown = BillEntry::pickFirstRow<frmSelHelpWord>;
    frmSaleForm *w = nullptr;
    if (!restart) {
        SaleWindowFixture::openFromMenu(w);
        if (!w)
            return;
        QTest::qWait(0);
    }
    const RetailSale::Result refused = sell(k.c, 50);
    QCOMPARE(int(refused.outcome), int(RetailSale::Outcome::StockShort));
    QCOMPARE(k.queued(refused.formNo), 1);
    QCOMPARE(k.c.scalar(QStringLiteral("SELECT COUNT(*) FROM SaleForm WHERE SaleFormNo = ?"), {refused.formNo}).toInt(), 0);
    if (restart) {
        SaleAudit::instance().unload();
        SaleWindowFixture::openFromMenu(w);
        if (!w)
            return;
        QTRY_COMPARE_WITH_TIMEOUT(k.queued(refused.formNo), 0, 15000);
        QCOMPARE(k.counters(), (QList<qint64>{0, 0, 1, 1, 0, 0, 0}));
    } else {
        Msg::Script script;
        sellAtTheWindow(*w);
        QVERIFY(script.texts().contains(QStringLiteral("单据保存成功！！")));
        QCOMPARE(k.queued(refused.formNo), 0);
        QCOMPARE(k.queued(w->txtFormNo->text().trimmed()), 1);
        QCOMPARE(k.counters(), (QList<qint64>{1, 1, 2, 2, 1, 0, 0}));
    }
    closeWindow(w);
}

// MariaDB: the library withdraws the queue of a bill it audited.
void TestCounterRecord::withdrawMariaDb()
{
    if (!testingMariaDb())
        QSKIP("no MariaDB test server (CORVALIS_TEST_MYSQL)");
    TestEnv env;
    RegSettings::write(QStringLiteral("Ordwell"), QStringLiteral("CounterPhrase"), QString::fromLatin1(Phrase));
    MariaStore m;
    auto y = loadYsCheck();
    y->object->YsdaClear(5, m.ds(), m.srv.user, m.srv.password, Shop, QStringLiteral("ZT01"));
    addLine(*y->object, QStringLiteral("SF-W"));
    QCOMPARE(y->object->YsdaCheck(), QStringLiteral("0*+**+*"));
    QCOMPARE(m.queued(QStringLiteral("SF-W")), 1);
    QCOMPARE(y->object->YsdaWithdraw(QStringLiteral("SF-W")), QStringLiteral("0*+**+*"));
    QCOMPARE(m.queued(QStringLiteral("SF-W")), 0);
    QCOMPARE(int(m.probe.query(QStringLiteral("SELECT 1 FROM MessageQueueInfo")).size()), 0);
    // Nothing queued: done all the same.
    QCOMPARE(y->object->YsdaWithdraw(QStringLiteral("SF-W")), QStringLiteral("0*+**+*"));
    QCOMPARE(m.counters(), (QList<qint64>{0, 0, 1, 1, 0, 0, 0}));
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--sell-and-wait") == 0)
        return sellAndWait(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (argc == 5 && qstrcmp(argv[1], "--sell-and-settle") == 0)
        return sellAndSettle(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QByteArray(argv[4]).toLongLong());
    TestCounterRecord t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_counter_record.moc"
