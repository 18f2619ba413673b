// The retail counter's audit through the real library, loaded from its folder
// as the program loads it: a sale of a drug listed as a prescription drug by
// its supervision code only is counted and queued; one listed by its approval
// number is refused (nobody can confirm it yet) and nothing is stored.
#include "AuditCodec.h"
#include "CounterAudit.h"
#include "Connection.h"
#include "Globals.h"
#include "RegSettings.h"
#include "RetailFixture.h"
#include "SaleAudit.h"
#include "TestSupport.h"
#include "FrmLinkwright.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

class TestOrdwellCounter : public QObject {
    Q_OBJECT
private slots:
    void saleAuditedAndRecorded();
    void firstRunCounts();
};

using OrdwellCounter::auditRows;

void TestOrdwellCounter::saleAuditedAndRecorded()
{
    TestStore store;
    Connection &c = store.conn();
    RetailFixture::seed(c);
    const QString password = QStringLiteral("Counter-Pw-31");
    const QString line = QStringLiteral("INSERT INTO SaleFormDetail (SaleFormNo, MediID, BatchNo, UnitID, SalePrice, Quantity, StockID) "
                                        "VALUES (?, ?, 'B1', 'HE', ?, ?, '01')");
    const QStringList forms{QStringLiteral("SF202612140000011000"), QStringLiteral("SF202612140000021000")};
    for (const QString &f : forms) {
        c.exec(QStringLiteral("INSERT INTO SaleForm (SaleFormNo, TotalMoney, UserID, StockID, SaleTime) VALUES (?, 0, '0002', '01', ?)"),
               {f, QDateTime::currentDateTime()});
        c.exec(line, {f, QStringLiteral("1003"), RetailFixture::m("12").toStored(), RetailFixture::m("1").toStored()});
    }
    ConnValues local = store.db.values();
    if (!testingPostgres()) {
        local.user = QStringLiteral("counter");
        local.password = password;
    }
    storeLocalValues(local);
    RegSettings::write(QStringLiteral("Ordwell"), QStringLiteral("CounterPhrase"), QStringLiteral("phrase-of-the-store"));
    gShopId = QStringLiteral("1000");
    gSysPara.ZtcNo = QStringLiteral("ZT01");
    SaleAudit::setLibraryFolder(QStringLiteral(ORDWELL_LIBRARY_DIR));
    SaleAudit::instance().unload();

    // Listed by its supervision code, not by its approval number.
    QVERIFY(SaleAudit::instance().AuditSaleLines(forms[0]));
    QVERIFY(SaleAudit::instance().RecordAuditedSale(forms[0]));
    QCOMPARE(SaleAudit::instance().lastAnswer(), QStringLiteral("6*+**+*"));
    const QList<qint64> counted{1, 1, 1, 1, 1, 0, 0};
    QCOMPARE(OrdwellCounter::todaysCounters(store, "phrase-of-the-store", QStringLiteral("1000")), counted);
    const auto queue = auditRows(store, QStringLiteral("SELECT SellNo FROM MessageQueue"));
    QCOMPARE(queue.size(), 1);
    QCOMPARE(queue.first().first().toString(), AuditCodec::scrambled(forms[0]));
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]+$")).match(queue.first().first().toString()).hasMatch());
    QCOMPARE(auditRows(store, QStringLiteral("SELECT SellNo FROM MessageQueueInfo")).size(), 1);
    const QString text = OrdwellCounter::todaysLog(store);
    QVERIFY(text.contains(QStringLiteral("返回值:0*+**+*")));
    QVERIFY(text.contains(QStringLiteral("A:1 B:1 E:1 G:0")));
    QVERIFY(!text.contains(password));
    QVERIFY(store.db.values().password.isEmpty() || !text.contains(store.db.values().password));

    // Listed by its approval number: the pharmacist's window opens (and
    // counts the audit); cancelled there, the audit is refused and nothing
    // is queued.
    c.exec(QStringLiteral("UPDATE RecipeEthicals SET ETH_PZWH = ? WHERE eth_unitcode = 'RX1'"), {QStringLiteral("国药准字H1003")});
    QStringList lines;
    OrdwellCounter::onAuditWindow([&](QWidget *w) {
        lines = OrdwellCounter::statusLines(w);
        OrdwellCounter::clickButton(w, QStringLiteral("取 消"));
    });
    QVERIFY(!SaleAudit::instance().AuditSaleLines(forms[1]));
    QCOMPARE(lines.value(0), QStringLiteral("指纹模板比对开始..."));
    QCOMPARE(OrdwellCounter::todaysCounters(store, "phrase-of-the-store", QStringLiteral("1000")),
             (QList<qint64>{1, 1, 2, 2, 1, 1, 0}));
    QCOMPARE(auditRows(store, QStringLiteral("SELECT SellNo FROM MessageQueue")).size(), 1);
    SaleAudit::instance().unload();
}

// A new installation: the first-run set-up gives the counters a pass phrase
// of its own, so the first audited sale is counted.
void TestOrdwellCounter::firstRunCounts()
{
    TestStore store;
    Connection &c = store.conn();
    RetailFixture::seed(c);
    const QString form = QStringLiteral("SF202612140000031000");
    c.exec(QStringLiteral("INSERT INTO SaleForm (SaleFormNo, TotalMoney, UserID, StockID, SaleTime) VALUES (?, 0, '0002', '01', ?)"),
           {form, QDateTime::currentDateTime()});
    c.exec(QStringLiteral("INSERT INTO SaleFormDetail (SaleFormNo, MediID, BatchNo, UnitID, SalePrice, Quantity, StockID) "
                          "VALUES (?, '1003', 'B1', 'HE', ?, ?, '01')"),
           {form, RetailFixture::m("12").toStored(), RetailFixture::m("1").toStored()});
    storeLocalValues(store.db.values());
    QVERIFY(!RegSettings::contains(QStringLiteral("Ordwell"), QStringLiteral("CounterPhrase")));
    QVERIFY(Linkwright::saveDefaults());
    const QString phrase = RegSettings::read(QStringLiteral("Ordwell"), QStringLiteral("CounterPhrase"));
    QVERIFY(phrase.size() >= 32);
    // Its own: another new installation gets another one.
    RegSettings::write(QStringLiteral("Ordwell"), QStringLiteral("CounterPhrase"), QString());
    QVERIFY(Linkwright::saveDefaults());
    QVERIFY(RegSettings::read(QStringLiteral("Ordwell"), QStringLiteral("CounterPhrase")) != phrase);
    QVERIFY(Linkwright::saveDefaults());
    const QString kept = RegSettings::read(QStringLiteral("Ordwell"), QStringLiteral("CounterPhrase"));
    QVERIFY(Linkwright::saveDefaults());
    QCOMPARE(RegSettings::read(QStringLiteral("Ordwell"), QStringLiteral("CounterPhrase")), kept);
    QCOMPARE(QFileInfo(RegSettings::filePath()).permissions() & 0x0077, QFileDevice::Permissions());

    gShopId = QStringLiteral("1000");
    gSysPara.ZtcNo = QStringLiteral("ZT01");
    SaleAudit::setLibraryFolder(QStringLiteral(ORDWELL_LIBRARY_DIR));
    SaleAudit::instance().unload();
    QVERIFY(SaleAudit::instance().AuditSaleLines(form));
    QVERIFY(SaleAudit::instance().RecordAuditedSale(form));
    QCOMPARE(SaleAudit::instance().lastAnswer(), QStringLiteral("6*+**+*"));
    SaleAudit::instance().unload();
}

QTEST_MAIN(TestOrdwellCounter)
#include "tst_ordwell_counter.moc"
