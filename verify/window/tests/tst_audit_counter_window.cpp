// The demo store at the counter with the audit switched on: its pharmacist,
// enrolled from a synthetic finger, confirms a prescription sale in "药师审核"
// with another impression of that finger served by the folder reader; all
// through the real audit library loaded from its folder.
#include "AppPaths.h"
#include "AuditCodec.h"
#include "BillEntry.h"
#include "Connection.h"
#include "CounterAudit.h"
#include "CounterFixture.h"
#include "DemoPharmacist.h"
#include "DemoStore.h"
#include "FlexGrid.h"
#include "FpReader.h"
#include "Globals.h"
#include "IniFile.h"
#include "MessageService.h"
#include "RegSettings.h"
#include "RetailWindows.h"
#include "SaleAudit.h"
#include "SaleWindowFixture.h"
#include "SysParams.h"
#include "TestSupport.h"
#include "WindowRegistry.h"
#include "frmMain.h"
#include "frmSaleForm.h"
#include "frmSelHelpWord.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using OrdwellCounter::auditRows;

class TestAuditCounterWindow : public QObject {
    Q_OBJECT
private slots:
    void pharmacistConfirmsAtTheCounter();
    void demoNamesTheFolderReader_data();
    void demoNamesTheFolderReader();
};

void TestAuditCounterWindow::pharmacistConfirmsAtTheCounter()
{
    // Declared first so that it outlives the windows and the library, which are let go at the end
    // of this function.
    TestStore store;
    Connection &c = store.conn();
    QVERIFY(DemoStore::seed(c));
    QCOMPARE(c.scalar(QStringLiteral("SELECT DpName FROM apothecaryinfo")).toString(), DemoPharmacist::Name);
    // The drug must match a prescription entry on both maker code and approval number. Exactly one
    // match is required, so row 0 below is certain to be the drug whose sale needs the pharmacist.
    const RowSet drug = c.query(QStringLiteral("SELECT M.MediID, M.HelpWord2 FROM MediInfo M INNER JOIN RecipeEthicals R "
                                               "ON R.eth_unitcode = M.Eth_UnitCode AND R.ETH_PZWH = M.AllowNo"));
    QCOMPARE(drug.count(), 1);
    const QString mediId = drug.value(0, 0).toString();
    // Other impressions of the pharmacist's finger, for the folder reader.
    QVERIFY(!QDir(programFile(QStringLiteral("fingers"))).entryList({QStringLiteral("*.pgm")}, QDir::Files).isEmpty());
    // ... which the station reads, not having named a reader before.
    const fpreader::ReaderSettings reader = fpreader::readerSettings(programFile(QStringLiteral("Velmora.Ini")));
    // Checked on the settings as the seeding left them, before the test writes its own further
    // down.
    QCOMPARE(int(reader.kind), int(fpreader::ReaderSettings::Kind::Folder));
    QCOMPARE(reader.folder, programFile(QStringLiteral("fingers")));

    storeLocalValues(store.db.values());
    RegSettings::write(QStringLiteral("Ordwell"), QStringLiteral("CounterPhrase"), QStringLiteral("phrase-of-the-demo"));
    // The reader's two keys are repeated beside the station's own, so the folder reader stays
    // chosen.
    store.env.writeFile(QStringLiteral("Velmora.Ini"),
                        QStringLiteral("[Station]\r\nMediCf=1\r\nRetailStock=1-零售一柜(西药)\r\nRetailTHStock=1-零售一柜(西药)\r\n"
                                       "FingerReader=folder\r\nFingerFolder=fingers\r\n")
                            .toUtf8());
    RWIniFile::shared().setIniFileName(programFile(QStringLiteral("Velmora.Ini")));
    // Cleared first, so the MediCf of 1 checked below can come only from loading the settings, not
    // from an earlier value.
    gStation = StationInfo();
    LoadStationInfo();
    QCOMPARE(gStation.MediCf, short(1));
    gSysPara = SysParaInfo();
    gSysPara.ZtcNo = QStringLiteral("ZT01");
    RetailFixture::signIn();
    SaleAudit::setLibraryFolder(QStringLiteral(ORDWELL_LIBRARY_DIR));
    // Unloading after the folder is set makes the sale load the library from that folder, not go
    // on with a copy loaded before.
    SaleAudit::instance().unload();
    // Answers the help-word window by taking its first row. The hook is static and would outlast
    // this test, so it is cleared at the end.
    frmSelHelpWord::onShown = BillEntry::pickFirstRow<frmSelHelpWord>;
    frmSaleForm *w = nullptr;
    SaleWindowFixture::openFromMenu(w, QStringLiteral("零售管理(&L)"));
    // Without a sale window there is nothing to drive, and the steps below would use a null
    // pointer.
    if (!w)
        return;

    // What the pharmacist sees: the window as it opens, and every status line.
    QString title;
    QStringList listed, firstLines, status;
    // Texts are copied out here because the checks come after the sale, when the audit window need
    // not exist any more.
    OrdwellCounter::onAuditWindow([&](QWidget *audit) {
        title = audit->windowTitle();
        if (auto *list = audit->findChild<QTableWidget *>())
            for (int col = 0; col < list->columnCount() && list->rowCount() > 0; ++col)
                listed << (list->item(0, col) ? list->item(0, col)->text() : QString());
        auto *lines = audit->findChild<QListWidget *>();
        QVERIFY(lines);
        firstLines = OrdwellCounter::statusLines(audit);
        // Lines already present send no signal, so the record starts with them and the connection
        // below adds the later ones.
        status = firstLines;
        // `lines` is captured by value because it is local to this callback, which has returned by
        // the time rows arrive; `status` belongs to the test function and is still there. With
        // `audit` as context the connection ends with the window.
        connect(lines->model(), &QAbstractItemModel::rowsInserted, audit, [&, lines](const QModelIndex &, int first, int last) {
            for (int i = first; i <= last; ++i)
                status << lines->item(i)->text();
        });
    });

    Msg::Script script;
    // The second help word is typed, and the next check wants the cell to hold the drug's id
    // instead, which shows that the lookup took place.
    BillEntry::typeCell(*w, 1, frmSaleForm::ColMedi, drug.value(0, 1).toString());
    QCOMPARE(w->grdData->textMatrix(1, frmSaleForm::ColMedi), mediId);
    BillEntry::typeCell(*w, 1, frmSaleForm::ColQty, QStringLiteral("1"));
    BillEntry::typeCell(*w, 1, frmSaleForm::ColSaler, QStringLiteral("0001"));
    w->txtPayMoney->setFocus();
    w->txtPayMoney->setText(QStringLiteral("100"));
    QTest::keyClick(w->txtPayMoney, Qt::Key_Return);
    // Nothing waits after this key, so the audit and the saving have to be finished when the call
    // returns; the checks below rely on it.
    QTest::keyClick(w->cmdCheck, Qt::Key_Return);

    QCOMPARE(title, QStringLiteral("药师审核"));
    // value() gives an empty string when the callback never ran, so the comparison fails instead
    // of reading past the end.
    QCOMPARE(listed.value(3), DemoPharmacist::DrugName);
    QCOMPARE(listed.value(4), mediId);
    QCOMPARE(firstLines, (QStringList{QStringLiteral("指纹模板比对开始..."), QStringLiteral("请按下手指...")}));
    // `status` began as a copy of the two lines just compared, so last() has something to return.
    QCOMPARE(status.last(), QStringLiteral("指纹比对成功..."));
    QVERIFY(script.violations().isEmpty());
    QCOMPARE(script.texts(), QStringList{QStringLiteral("单据保存成功！！")});
    const QString sold = w->txtFormNo->text();
    QVERIFY(sold.startsWith(QStringLiteral("SF")));
    // The confirmed pharmacist's name must have reached the saved sale line itself, not just the
    // audit queue.
    QCOMPARE(c.scalar(QStringLiteral("SELECT zdys FROM SaleFormDetail WHERE SaleFormNo = ? AND MediID = ?"), {sold, mediId})
                 .toString(),
             DemoPharmacist::Name);
    const auto queue = auditRows(store, QStringLiteral("SELECT ApothecaryName, ApothecaryId, SellNo FROM MessageQueue"));
    QCOMPARE(queue.size(), 1);
    // The queue holds scrambled text, so the expected values are scrambled the same way before
    // comparing. The bill number ties the row to this very sale.
    QCOMPARE(queue[0][0].toString(), AuditCodec::scrambled(DemoPharmacist::Name));
    QCOMPARE(queue[0][1].toString(), AuditCodec::scrambled(DemoPharmacist::IdCard));
    QCOMPARE(queue[0][2].toString(), AuditCodec::scrambled(sold));
    QVERIFY(OrdwellCounter::todaysLog(store).contains(QStringLiteral("稽核累计")));

    frmSelHelpWord::onShown = nullptr;
    // The No is set before close(), so that it is ready for a question the closing window asks.
    script.answer(Msg::AnsNo);
    w->close();
    delete frmMain::instance();
    // Unloaded last, once the sale window is closed and the main window deleted, so later tests
    // start without a loaded library.
    SaleAudit::instance().unload();
}

// The demo names the folder reader only where the station has chosen no
// reader; whatever the settings file holds stays.
void TestAuditCounterWindow::demoNamesTheFolderReader_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    // A null `before` means that no file exists at all, which differs from an empty file; the test
    // checks isNull() for this.
    QTest::newRow("no settings file") << QByteArray() << QByteArray("[Station]\r\nFingerReader=folder\r\nFingerFolder=fingers\r\n");
    // The new keys belong at the end of [Station], ahead of [Other]; appended to the end of the
    // file they would fall into the wrong section.
    QTest::newRow("other settings") << QByteArray("[Station]\r\nShopId=1000\r\n[Other]\r\nA=1\r\n")
                                    << QByteArray("[Station]\r\nShopId=1000\r\nFingerReader=folder\r\nFingerFolder=fingers\r\n"
                                                  "[Other]\r\nA=1\r\n");
    // The lower-case key still counts as a chosen reader, and no folder is added beside it.
    QTest::newRow("reader chosen") << QByteArray("[Station]\r\nfingerreader=libfprint\r\n")
                                   << QByteArray("[Station]\r\nfingerreader=libfprint\r\n");
    // An empty value counts as a choice too: what matters is that the key is there.
    QTest::newRow("reader left empty") << QByteArray("[Station]\r\nFingerReader=\r\n")
                                       << QByteArray("[Station]\r\nFingerReader=\r\n");
    // A folder without a reader keeps its path and gains just the reader key, placed after it.
    QTest::newRow("folder named") << QByteArray("[Station]\r\nFingerFolder=/srv/fingers\r\n")
                                  << QByteArray("[Station]\r\nFingerFolder=/srv/fingers\r\nFingerReader=folder\r\n");
}

void TestAuditCounterWindow::demoNamesTheFolderReader()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    TestStore store;
    const QString ini = programFile(QStringLiteral("Velmora.Ini"));
    if (!before.isNull())
        store.env.writeFile(QStringLiteral("Velmora.Ini"), before);
    // seed() returns true when it filled the store; the second call below must return false.
    QVERIFY(DemoStore::seed(store.conn()));
    QFile f(ini);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The whole file is compared byte for byte, so key order, line endings and untouched sections
    // all count.
    QCOMPARE(f.readAll(), after);
    // A later start (the store seeded already) writes nothing more.
    f.close();
    // With the file gone, anything the second seeding wrote would show as a new file. Comparing
    // contents could miss a rewrite with the same text.
    QVERIFY(f.remove());
    QVERIFY(!DemoStore::seed(store.conn()));
    QVERIFY(!QFile::exists(ini));
}

QTEST_MAIN(TestAuditCounterWindow)
#include "tst_audit_counter_window.moc"
