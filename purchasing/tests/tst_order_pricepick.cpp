// The purchase order window with the purchase-price popup registered: a line's
// unit shows the drug's past purchases, and the pick fills the line's price,
// quantity and supplier, the order's supplier and its contact.
#include "DbError.h"
#include "FlexGrid.h"
#include "FrmMediPrice.h"
#include "Globals.h"
#include "MessageService.h"
#include "PartnersWindows.h"
#include "PurchasingFixture.h"
#include "TestSupport.h"
#include "WindowRegistry.h"
#include "clsEditGrid.h"
#include "frmOrder.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <memory>

// Drives an order window through key events and compares one line with what was picked in the
// modal price popup. init fills a fresh store with two past receipts and registers the windows;
// the test chooses supplier G02, enters drug D001, then enters a unit, which opens the popup. A
// queued lambda answers the popup from inside its own event loop. The same steps run twice, with
// the pick confirmed or cancelled, and cancelling must leave price, quantity, amount, memo,
// supplier and contact as they were.
class TestOrderPricePick : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void pickFillsTheOrder_data();
    void pickFillsTheOrder();

private:
    std::unique_ptr<TestStore> m_store;
};

void TestOrderPricePick::init()
{
    m_store = std::make_unique<TestStore>();
    Connection &c = m_store->conn();
    try {
        PurchasingFixture::seed(c);
        // Two checked receipts of D001 in boxes from G01, the newer first in the history.
        c.exec(QStringLiteral("INSERT INTO JHForm (JHFormNO, GHSID, CreateDate, CheckerID) VALUES "
                              "('JH1', 'G01', ?, '0001'), ('JH2', 'G02', ?, '0001')"),
               {QDateTime(QDate(2026, 11, 2), QTime(9, 0)), QDateTime(QDate(2026, 12, 1), QTime(9, 0))});
        // Stored figures are ten thousand times the real ones: 125000 is 12.5 and 1000000 is 100
        // boxes for JH1, against 11.8 and 60 for JH2. The pairs differ, so the filled line shows
        // which receipt it came from.
        c.exec(QStringLiteral("INSERT INTO JHFormDetail (JHFormNo, MediID, BatchNo, UnitID, JHPrice, Quantity, stockid) "
                              "VALUES ('JH1', 'D001', 'B1', 'HE', 125000, 1000000, 'K01'), "
                              "('JH2', 'D001', 'B2', 'HE', 118000, 600000, 'K01')"));
    } catch (const DbError &e) {
        QFAIL(qPrintable(e.text()));
    }
    gShopId = QStringLiteral("1000");
    gCurUser.UserID = QStringLiteral("0001");
    gCurUser.RightIndex = QString(100, QLatin1Char('1'));
    WindowRegistry::clear();
    PartnersWindows::registerAll();
}

void TestOrderPricePick::cleanup()
{
    WindowRegistry::clear();
    m_store.reset();
    gCurUser = LoginUser();
}

void TestOrderPricePick::pickFillsTheOrder_data()
{
    QTest::addColumn<bool>("pick");
    QTest::newRow("picked") << true;
    QTest::newRow("cancelled") << false;
}

void TestOrderPricePick::pickFillsTheOrder()
{
    QFETCH(bool, pick);
    // Made before the window, so messages raised while it opens count as well.
    Msg::Script script;
    frmOrder w;
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // The order is for G02; the pick names G01.
    w.cboGHS->setCurrentIndex(w.cboGHS->findText(QStringLiteral("G02"), Qt::MatchStartsWith));
    w.cboGHS_Click();
    w.grdData->setRow(1);
    w.grdData->setCol(frmOrder::ColMedi);
    w.grdData->setFocus();
    // The grid gets the first letter and the line's edit box the rest; together they spell the
    // help code ypd001, which Return turns into D001.
    QTest::keyClicks(w.grdData, QStringLiteral("y"));
    QTest::keyClicks(w.txtInput1, QStringLiteral("pd001"));
    QTest::keyClick(w.txtInput1, Qt::Key_Return);
    QCOMPARE(w.grdData->textMatrix(1, frmOrder::ColMedi), QStringLiteral("D001"));

    const QString ghsBefore = w.cboGHS->currentText();
    const QString contactBefore = w.TxtLxfs->text();
    QStringList offered;
    // Queued before the popup exists: the modal loop started by Return holds this function, and
    // the lambda, run by that loop, closes the popup again.
    QTimer::singleShot(0, [&] {
        auto *dlg = qobject_cast<FrmMediPrice *>(QApplication::activeModalWidget());
        QVERIFY(dlg);
        for (int r = 1; r < dlg->HflxMediInfo->rows(); ++r)
            offered << dlg->HflxMediInfo->textMatrix(r, 4);
        // Row 2 is the older receipt from G01; row 1 is from G02, the order's present supplier,
        // and picking it would show no change of supplier.
        dlg->HflxMediInfo->setRow(2);
        if (pick)
            dlg->cmdOK->click();
        else
            dlg->cmdCancel->click();
    });
    w.grdData->setCol(frmOrder::ColUnit);
    w.grdData->setFocus();
    QTest::keyClicks(w.grdData, QStringLiteral("H"));
    QVERIFY(w.cboInput1->isVisible());
    w.cboInput1->setCurrentIndex(w.cboInput1->findText(QStringLiteral("HE-盒")));
    QTest::keyClick(w.cboInput1, Qt::Key_Return);
    QCOMPARE(offered, (QStringList{"G02-华东医药", "G01-国药控股"}));
    // 12.5 times 100 gives the amount 1250.00. After a cancel the cells stay empty.
    QCOMPARE(w.grdData->textMatrix(1, frmOrder::ColPrice), pick ? QStringLiteral("12.500") : QString());
    QCOMPARE(w.grdData->textMatrix(1, frmOrder::ColQty), pick ? QStringLiteral("100.000") : QString());
    QCOMPARE(w.grdData->textMatrix(1, frmOrder::ColAmount), pick ? QStringLiteral("1250.00") : QString());
    QCOMPARE(w.grdData->textMatrix(1, frmOrder::ColMemo), pick ? QStringLiteral("G01-国药控股") : QString());
    QCOMPARE(w.cboGHS->currentText(), pick ? QStringLiteral("G01-国药控股") : ghsBefore);
    QCOMPARE(w.TxtLxfs->text(), pick ? QStringLiteral("联系人：王五  联系电话：010-1") : contactBefore);
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join(QLatin1Char('|'))));
}

QTEST_MAIN(TestOrderPricePick)
#include "tst_order_pricepick.moc"
