// The two small price windows: the purchase-price popup as the order window
// calls it (through its registry interface), and the drug lookup of the batch
// price window.
#include "Connection.h"
#include "DbError.h"
#include "FlexGrid.h"
#include "FrmBatchTj.h"
#include "FrmMediPrice.h"
#include "Globals.h"
#include "MediPricePicker.h"
#include "MessageService.h"
#include "PartnersWindows.h"
#include "Procedures.h"
#include "TestSupport.h"
#include "WindowRegistry.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <memory>

// Both windows are driven without a user: the popup through a timer that fires inside its modal
// loop, the batch window by calling its handler directly. QtTest runs init and cleanup around
// every data row, so each case has its own store and registry.
class TestPricePopups : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void pickPurchasePrice_data();
    void pickPurchasePrice();
    void batchLookup_data();
    void batchLookup();
    void batchLookupError();

private:
    std::unique_ptr<TestStore> m_store;
};

void TestPricePopups::init()
{
    m_store = std::make_unique<TestStore>();
    gShopId = QStringLiteral("1000");
    gCurUser.UserID = QStringLiteral("0001");
    // Emptying the registry first means that the windows found by name are the ones registerAll
    // puts in next.
    WindowRegistry::clear();
    PartnersWindows::registerAll();
    Connection &c = m_store->conn();
    Transaction t(c);
    // The shop table is emptied so that the two shops inserted below are the only ones. 1000 is
    // the local shop and matches gShopId; 0001 is the branch that batchLookup expects in the combo
    // box.
    c.exec(QStringLiteral("DELETE FROM FdInfo"));
    c.exec(QStringLiteral("INSERT INTO FdInfo (FdID, FdName, FdType, localflag) VALUES ('1000', ?, 1, 1), "
                          "('0001', ?, 0, 0)"),
           {QStringLiteral("总店"), QStringLiteral("一分店")});
    c.exec(QStringLiteral("INSERT INTO MediClass (ClassID, ClassName) VALUES ('010101', ?)"), {QStringLiteral("西药")});
    c.exec(QStringLiteral("INSERT INTO MediUnit (UnitID, UnitName) VALUES ('01', ?)"), {QStringLiteral("盒")});
    c.exec(QStringLiteral("INSERT INTO UnitConvertForm (UnitConvertID, Name) VALUES ('P1', ?)"), {QStringLiteral("盒")});
    // Quantities and prices are stored as whole numbers with four decimal places: 10000 is one
    // unit here, and the BaseCostPrice of 125000 below appears as 12.50 in batchLookup.
    c.exec(QStringLiteral("INSERT INTO UnitConvertDetail (UnitConvertId, UnitID, Levels, Quantity, IsBase) VALUES "
                          "('P1', '01', 1, 10000, 1)"));
    c.exec(QStringLiteral("INSERT INTO Factory (FactoryID, FactoryName) VALUES ('F1', ?)"), {QStringLiteral("华北制药")});
    // The second drug's help code looks like the first drug's code.
    const char *const drugs[][4] = {{"10001", "阿莫西林胶囊", "AMXL", "D01"}, {"30001", "头孢拉定胶囊", "10001", "D02"}};
    // Both drugs get the same factory, unit and price, so only code, name and help words differ.
    // The help word checked in Text2 then shows which of the two was found.
    for (const auto &d : drugs) {
        c.exec(QStringLiteral("INSERT INTO MediInfo (MediID, MediName, Spec, FactID, UnitConvertID, DefaultUnit, ClassID, "
                              "HelpWord1, HelpWord2, BaseCostPrice) VALUES (?, ?, '0.25g', 'F1', 'P1', '01', '010101', ?, ?, "
                              "125000)"),
               {QString::fromUtf8(d[0]), QString::fromUtf8(d[1]), QString::fromUtf8(d[2]), QString::fromUtf8(d[3])});
        c.exec(QStringLiteral("INSERT INTO MediPriceInfo (MediID, UnitID, SalePrice) VALUES (?, '01', 300000)"),
               {QString::fromUtf8(d[0])});
    }
    t.commit();
}

void TestPricePopups::cleanup()
{
    // Widgets waiting on deleteLater are destroyed now, while the store and its connection still
    // exist. Resetting m_store first would let them outlive the database.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    WindowRegistry::clear();
    m_store.reset();
    gCurUser = LoginUser();
}

// The row counts as the grid does, with the heading as row 0, so the first purchase is 1. An
// unknown word in the first column would fall through to the Escape branch of the test.
void TestPricePopups::pickPurchasePrice_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("row");        // grid row the user is on
    QTest::addColumn<bool>("picked");
    QTest::newRow("click on the second purchase") << "click" << 2 << true;
    QTest::newRow("Enter on the second purchase") << "enter" << 2 << true;
    QTest::newRow("OK on the first purchase") << "ok" << 1 << true;
    QTest::newRow("cancel") << "cancel" << 2 << false;
    QTest::newRow("Esc") << "esc" << 2 << false;
}

void TestPricePopups::pickPurchasePrice()
{
    QFETCH(QString, how);
    QFETCH(int, row);
    QFETCH(bool, picked);
    const QStringList cols{"药品名称", "规格", "生产批号", "生产厂商", "供货商", "联系人",
                           "联系电话", "进货时间", "进货价格", "进货数量", "传真"};
    // The two purchases differ in price, quantity, supplier and contact, so taking the wrong row
    // shows up in each of the checks at the end.
    const RowSet history(cols, {{"阿莫西林胶囊", "0.25g", "B1", "华北制药", "G0001-国药控股", "张伟", "139",
                                 "2026-12-01", "12.50", "100.000", ""},
                                {"阿莫西林胶囊", "0.25g", "B0", "华北制药", "G0002-九州通", "李明", "137",
                                 "2026-11-02", "11.80", "60.000", "021"}});

    // The order window's way in: the registry name and the picker interface.
    auto *picker = dynamic_cast<MediPricePicker *>(WindowRegistry::instance(QStringLiteral("FrmMediPrice")));
    QVERIFY(picker);
    bool shown = false;
    // PickPrice does not return until the popup closes, so the user's part is queued beforehand
    // and runs from the popup's own event loop. The flag shown proves afterwards that the popup
    // really came up.
    QTimer::singleShot(0, [&] {
        auto *dlg = qobject_cast<FrmMediPrice *>(QApplication::activeModalWidget());
        QVERIFY(dlg);
        shown = true;
        QCOMPARE(dlg->windowTitle(), QStringLiteral("显示进货价"));
        QCOMPARE(dlg->HflxMediInfo->textMatrix(0, 8), QStringLiteral("进货价格"));
        QCOMPARE(dlg->HflxMediInfo->colAlignment(8), 7);
        FlexGrid *g = dlg->HflxMediInfo;
        if (how == QLatin1String("click")) {
            // The model does not count the heading row: grid row 2 is model row 1. The click goes
            // to the viewport because that is where the cells are drawn and receive the mouse.
            const QRect cell = g->visualRect(g->model()->index(row - 1, 2));
            QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cell.center());
        } else if (how == QLatin1String("enter")) {
            g->setRow(row);
            g->setFocus();
            QTest::keyClick(g, Qt::Key_Return);
        } else if (how == QLatin1String("ok")) {
            g->setRow(row);
            dlg->cmdOK->click();
        } else if (how == QLatin1String("cancel")) {
            g->setRow(row);
            dlg->cmdCancel->click();
        } else {
            g->setRow(row);
            QTest::keyClick(dlg, Qt::Key_Escape);
        }
        if (dlg->isVisible())
            dlg->reject();   // a pick that did not close the popup fails below
    });
    // The preset price makes a cancelled pick visible: PickPrice must return false and leave this
    // text as it was.
    MediPricePick pick;
    pick.price = QStringLiteral("untouched");
    QCOMPARE(picker->PickPrice(QStringLiteral("显示进货价"), history, pick), picked);
    QVERIFY(shown);
    if (!picked) {
        QCOMPARE(pick.price, QStringLiteral("untouched"));
        return;
    }
    // Grid row 2 is history row 1, so the second purchase must give the price 11.80 and the
    // quantity 60.000.
    const int r = row - 1;
    QCOMPARE(pick.price, history.text(r, QStringLiteral("进货价格")));
    QCOMPARE(pick.quantity, history.text(r, QStringLiteral("进货数量")));
    QCOMPARE(pick.supplier, history.text(r, QStringLiteral("供货商")));
    // Contact and telephone come back joined in one labelled text, for the second purchase 联系人：李明
    // 联系电话：137.
    QCOMPARE(pick.contact, QStringLiteral("联系人：") + history.text(r, QStringLiteral("联系人")) + QStringLiteral("  联系电话：")
                               + history.text(r, QStringLiteral("联系电话")));

    // No history, no popup.
    picker = dynamic_cast<MediPricePicker *>(WindowRegistry::instance(QStringLiteral("FrmMediPrice")));
    // No timer is queued this time, so a popup that opened on the empty history would wait for a
    // user and hold up the test.
    QVERIFY(!picker->PickPrice(QStringLiteral("显示进货价"), RowSet(cols, {}), pick));
}

void TestPricePopups::batchLookup_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("found");   // empty: none
    // 10001 is the code of the first drug and also a help word of the second. The leading digit
    // must decide for the code; a help code search would lead to 30001.
    QTest::newRow("a digit first is a code") << "10001" << "10001";
    QTest::newRow("full-width digits too") << "１０００１" << "10001";
    // Lower case and the spaces around the text must not matter, since the stored help word is
    // AMXL.
    QTest::newRow("letters are a help code") << " amxl " << "10001";
    QTest::newRow("no such drug") << "99999" << "";
}

void TestPricePopups::batchLookup()
{
    QFETCH(QString, typed);
    QFETCH(QString, found);
    Msg::Script script;
    FrmBatchTj w;
    QVERIFY(!w.cmdOk->isEnabled());
    QCOMPARE(w.cboToStock->itemText(0), QStringLiteral("全部分店"));
    // findText gives -1 for a missing entry and 0 is the all-shops entry, so the branch must come
    // somewhere after it.
    QVERIFY(w.cboToStock->findText(QStringLiteral("0001-一分店")) > 0);
    w.TxtMediid->setText(typed);
    w.TxtMediid_Enter();
    QVERIFY(script.shown().isEmpty());   // outside the program no drug menu offers a new drug
    // An unknown drug leaves the details empty and raises no message.
    if (found.isEmpty()) {
        QVERIFY(w.Text3->text().isEmpty());
        return;
    }
    // Whatever was typed, the box ends up holding the drug's code: amxl is replaced by 10001.
    QCOMPARE(w.TxtMediid->text(), found);
    QCOMPARE(w.Text2->text(), QStringLiteral("D01"));
    QCOMPARE(w.Text3->text(), QStringLiteral("F1-华北制药"));
    QCOMPARE(w.Text4->text(), QStringLiteral("0.25g"));
    QCOMPARE(w.Text5->text(), QStringLiteral("01-盒"));
    QCOMPARE(w.Text6->text(), QStringLiteral("12.50"));
}

void TestPricePopups::batchLookupError()
{
    // The procedure behind the lookup is replaced by one that fails. The window must catch the
    // error and show its text as a message, not let it escape from the handler. This is the last
    // test slot, so in declared order no other lookup here runs after the replacement.
    Procedures::add(QStringLiteral("Lsp_SelJhOrderMediInfo"), [](Connection &, QVariantList &) -> ProcResult {
        throw DbError(QStringLiteral("查询药品失败"));
    });
    Msg::Script script;
    FrmBatchTj w;
    w.TxtMediid->setText(QStringLiteral("amxl"));
    w.TxtMediid_Enter();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("查询药品失败")});
    QCOMPARE(script.shown().value(0).title, QStringLiteral("提示"));
}

QTEST_MAIN(TestPricePopups)
#include "tst_pricepopups.moc"
