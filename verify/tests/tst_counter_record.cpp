// What the audit service owes a sale, through the counter with both
// libraries loaded from the program folder: a counter killed between the
// sale's commit and its record gets the record at its next start; a record
// that failed is made after the next sale; the queue of a sale that never
// committed is withdrawn. On the embedded store or PostgreSQL
// (CORVALIS_TEST_PG); MariaDB's withdrawal through the library's own object.
#include "CounterLibraries.h"
#include "AppPaths.h"
#include "BillEntry.h"
#include "DataEnv.h"
#include "FlexGrid.h"
#include "IniFile.h"
#include "MessageService.h"
#include "RetailSale.h"
#include "SaleWindowFixture.h"
#include "ServerCatalog.h"
#include "frmSelHelpWord.h"
#include "modCorvalis.h"

#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>

using namespace CounterLibraries;

class TestCounterRecord : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { closeLibraryBoxes(); }
    void killedBeforeRecord();
    void failedRecordMadeAfterNextSale();
    void refusedSaleQueueWithdrawn_data();
    void refusedSaleQueueWithdrawn();
    void withdrawMariaDb();
};

namespace {
ConnValues storeValues(const QString &database)
{
    if (!testingPostgres())
        return {QStringLiteral("."), database, QStringLiteral("sa"), QString(), QString(), QString()};
    ConnValues v = postgresAdminValues();
    v.database = database;
    return v;
}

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

// The child: sells once, says so in `marker`, and waits to be killed
// before it records the sale.
int sellAndWait(const QString &database, const QString &marker)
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
        return 3;
    QFile f(marker);
    if (!f.open(QIODevice::WriteOnly))
        return 4;
    f.write(r.formNo.toUtf8());
    f.close();
    for (;;)
        QThread::sleep(1);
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
    TestCounterRecord t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_counter_record.moc"
