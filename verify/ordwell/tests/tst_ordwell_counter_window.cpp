// The retail counter with the audit switched on, as the cashier meets it,
// through the real audit library loaded from its folder. A program of its
// own: the library keeps its log folder for the life of the process.
#include "BillEntry.h"
#include "AppPaths.h"
#include "AuditCodec.h"
#include "Connection.h"
#include "CounterAudit.h"
#include "CounterFixture.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "IniFile.h"
#include "MessageService.h"
#include "RegSettings.h"
#include "RetailFixture.h"
#include "RetailWindows.h"
#include "SaleAudit.h"
#include "SaleWindowFixture.h"
#include "SysParams.h"
#include "TestSupport.h"
#include "WindowRegistry.h"
#include "frmMain.h"
#include "frmSaleForm.h"
#include "frmSelHelpWord.h"
#include "modCorvalis.h"

#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

class TestCounterWindow : public QObject {
    Q_OBJECT
private slots:
    void mustShowAtTheCounter();
};

using OrdwellCounter::auditRows;

namespace {
using BillEntry::typeCell;

// One 盒 of drug 1003 typed by its help word, paid 20, confirmed by Enter.
void sellOne(frmSaleForm &w)
{
    typeCell(w, 1, frmSaleForm::ColMedi, QStringLiteral("YP1003"));
    QCOMPARE(w.grdData->textMatrix(1, frmSaleForm::ColMedi), QStringLiteral("1003"));
    typeCell(w, 1, frmSaleForm::ColQty, QStringLiteral("1"));
    typeCell(w, 1, frmSaleForm::ColSaler, QStringLiteral("0002"));
    w.txtPayMoney->setFocus();
    w.txtPayMoney->setText(QStringLiteral("20"));
    QTest::keyClick(w.txtPayMoney, Qt::Key_Return);
    QTest::keyClick(w.cmdCheck, Qt::Key_Return);
}
}

// The counter as the cashier meets it: the audit switched on in the station's
// settings, 零售管理(&L) from the menu, one 盒 of a drug listed by its
// supervision code sold and confirmed; then one listed by its approval number.
void TestCounterWindow::mustShowAtTheCounter()
{
    TestStore store;
    Connection &c = store.conn();
    RetailFixture::seed(c);
    ConnValues local = store.db.values();
    if (!testingPostgres()) {
        local.user = QStringLiteral("counter");
        local.password = QStringLiteral("Counter-Pw-31");
    }
    storeLocalValues(local);
    RegSettings::write(QStringLiteral("Ordwell"), QStringLiteral("CounterPhrase"), QStringLiteral("phrase-of-the-store"));
    {
        QFile ini(programFile(QStringLiteral("Velmora.Ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Station]\r\nMediCf=1\r\nRetailStock=01-一号柜\r\nRetailTHStock=01-一号柜\r\n");
    }
    RWIniFile::shared().setIniFileName(programFile(QStringLiteral("Velmora.Ini")));
    gStation = StationInfo();
    LoadStationInfo();
    QCOMPARE(gStation.MediCf, short(1));
    gSysPara = SysParaInfo();
    gSysPara.ZtcNo = QStringLiteral("ZT01");
    RetailFixture::signIn();
    SaleAudit::setLibraryFolder(QStringLiteral(ORDWELL_LIBRARY_DIR));
    SaleAudit::instance().unload();
    frmSelHelpWord::onShown = BillEntry::pickFirstRow<frmSelHelpWord>;
    frmSaleForm *w = nullptr;
    SaleWindowFixture::openFromMenu(w, QStringLiteral("零售管理(&L)"));
    if (!w)
        return;

    Msg::Script script;
    sellOne(*w);
    QVERIFY(script.violations().isEmpty());
    QCOMPARE(script.texts(), QStringList{QStringLiteral("单据保存成功！！")});
    const QString sold = w->txtFormNo->text();
    QVERIFY(sold.startsWith(QStringLiteral("SF")));
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM SaleForm WHERE SaleFormNo = ? AND CheckerID IS NOT NULL"), {sold}).toInt(), 1);

    const QList<qint64> counted{1, 1, 1, 1, 1, 0, 0};
    QCOMPARE(OrdwellCounter::todaysCounters(store, "phrase-of-the-store", QStringLiteral("1000")), counted);
    const auto queue = auditRows(store, QStringLiteral("SELECT SellNo FROM MessageQueue"));
    QCOMPARE(queue.size(), 1);
    QCOMPARE(queue.first().first().toString(), AuditCodec::scrambled(sold));
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]+$")).match(queue.first().first().toString()).hasMatch());
    QCOMPARE(auditRows(store, QStringLiteral("SELECT SellNo FROM MessageQueueInfo")).size(), 1);
    const QString text = OrdwellCounter::todaysLog(store);
    QVERIFY(text.contains(QStringLiteral("返回值:0*+**+*")));
    QVERIFY(text.contains(QStringLiteral("A:1 B:1 E:1 G:0")));

    // Listed by its approval number: the pharmacist's window opens; cancelled
    // there, the sale is refused, nothing queued, the bill stays open.
    c.exec(QStringLiteral("UPDATE RecipeEthicals SET ETH_PZWH = ? WHERE eth_unitcode = 'RX1'"), {QStringLiteral("国药准字H1003")});
    const int sales = c.scalar(QStringLiteral("SELECT COUNT(*) FROM SaleForm")).toInt();
    w->cmdNew->click();
    script.clear();
    bool windowShown = false;
    OrdwellCounter::onAuditWindow([&](QWidget *audit) {
        windowShown = true;
        OrdwellCounter::clickButton(audit, QStringLiteral("取 消"));
    });
    sellOne(*w);
    QVERIFY(windowShown);
    QVERIFY(script.texts().contains(QStringLiteral("处方审核未通过，请重新确认！")));
    QVERIFY(!script.texts().contains(QStringLiteral("单据保存成功！！")));
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM SaleForm")).toInt(), sales);
    // The window counted the audit as it opened.
    QCOMPARE(OrdwellCounter::todaysCounters(store, "phrase-of-the-store", QStringLiteral("1000")),
             (QList<qint64>{1, 1, 2, 2, 1, 1, 0}));
    QCOMPARE(auditRows(store, QStringLiteral("SELECT SellNo FROM MessageQueue")).size(), 1);
    QVERIFY(w->cmdCheck->isEnabled());

    frmSelHelpWord::onShown = nullptr;
    script.answer(Msg::AnsNo);
    w->close();
    delete frmMain::instance();
    SaleAudit::instance().unload();
}

QTEST_MAIN(TestCounterWindow)
#include "tst_ordwell_counter_window.moc"
