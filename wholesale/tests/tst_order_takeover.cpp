// A sale bill taken over from a checked wholesale order, offscreen with
// scripted messages: the order picker (no open order, the root, an order then
// the root, a date node, an order a checked sale bill already names), the
// lines, prices and quantities taken over and placed in a room as typed lines
// are (also from the keyboard alone, and moved to another room), and the
// save and check that mark the order.
#include "BillTreePicker.h"
#include "DataEnv.h"
#include "MessageService.h"
#include "OrderWindowFixture.h"
#include "WindowRegistry.h"
#include "frmBatchSaleForm.h"
#include "frmSaleBSOrder.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

using namespace OrderWindowFixture;
using OrderFixture::m;
using W = frmBatchSaleForm;

namespace {
const QString Order1 = QStringLiteral("BO202612140000011000");
const QString Order2 = QStringLiteral("BO202612140000021000");
const QString Sale1 = QStringLiteral("BS202612140000011000");
}

class TestOrderTakeover : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void clientWithoutOpenOrders();
    void pickerChoice_data();
    void pickerChoice();
    void orderNamedByCheckedSale_data();
    void orderNamedByCheckedSale();
    void takeOverThenSell();
    void orderPriceMeetsTheFloor();
    void takeOverFromTheKeyboard();
    void takenLineMovesToAnotherRoom();

private:
    std::unique_ptr<Store> m_s;
};

void TestOrderTakeover::init()
{
    m_s = std::make_unique<Store>();
    WindowRegistry::add(QStringLiteral("frmSaleBSOrder"), [] { return new frmSaleBSOrder; });
    // Two checked orders of C01: D001 20 boxes at 5.50 and D005 2 at 6.
    Connection &c = m_s->conn();
    OrderFixture::Head h;
    h.formNo = Order1;
    OrderFixture::save(c, h, {{QStringLiteral("D001"), QStringLiteral("HE"), m("5.5"), m("20")}});
    OrderFixture::check(c, Order1);
    h.formNo = Order2;
    OrderFixture::save(c, h, {{QStringLiteral("D005"), QStringLiteral("HE"), m("6"), m("2")}});
    OrderFixture::check(c, Order2);
}

void TestOrderTakeover::cleanup()
{
    BillTreePicker::onShown = nullptr;
    m_s.reset();
}

void TestOrderTakeover::clientWithoutOpenOrders()
{
    Msg::Script script;
    W w;
    chooseClient(w.cboClient, QStringLiteral("C02"));
    QVERIFY(w.cmdOrderJH->isEnabled());
    w.cmdOrderJH_Click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("此批发客户没有未出库的订单！！")});
    QCOMPARE(w.grdData->textMatrix(1, W::ColMedi), QString());
    QCOMPARE(w.txtOrderFormNo->text(), QString());
}

// Node keys clicked before OK ("" for none); the order whose lines come back.
void TestOrderTakeover::pickerChoice_data()
{
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QString>("returned");   // empty: nothing
    QTest::newRow("OK on the root") << QStringList() << QString();
    QTest::newRow("an order, then the root") << QStringList{QStringLiteral("A") + Order2, QStringLiteral("R")} << Order2;
    QTest::newRow("a date node") << QStringList{QStringLiteral("C") + Order2} << Order2;
    QTest::newRow("another order last") << QStringList{QStringLiteral("A") + Order2, QStringLiteral("D") + Order1} << Order1;
}

void TestOrderTakeover::pickerChoice()
{
    QFETCH(QStringList, clicks);
    QFETCH(QString, returned);
    Msg::Script script;
    QStringList tree;
    BillTreePicker::onShown = [&](BillTreePicker &p) {
        QTreeWidgetItem *root = p.tvwOrder->topLevelItem(0);
        p.show();
        for (int i = 0; i < root->childCount(); ++i) {
            tree << root->child(i)->text(0);
            // The node shows its whole bill number.
            const QRect node = p.tvwOrder->visualItemRect(root->child(i));
            QVERIFY2(node.left() + p.tvwOrder->fontMetrics().horizontalAdvance(root->child(i)->text(0)) + 6
                         <= p.tvwOrder->viewport()->width(),
                     qPrintable(root->child(i)->text(0)));
            for (int k = 0; k < root->child(i)->childCount(); ++k)
                tree << root->child(i)->child(k)->text(0);
        }
        for (const QString &key : clicks)
            p.NodeClick(key);
        p.cmdOK_Click();
    };
    frmSaleBSOrder picker;
    const QVariantList lines = picker.Init(QStringLiteral("C01-康泰诊所"));
    QCOMPARE(script.texts(), QStringList());
    QCOMPARE(tree.size(), 8);
    QCOMPARE(tree.at(0), QStringLiteral("订单号:") + Order1);
    QVERIFY(tree.at(1).startsWith(QStringLiteral("订货日期:")));
    QCOMPARE(tree.at(2), QStringLiteral("有效日期:") + QDate::currentDate().addDays(5).toString(QStringLiteral("yyyy-MM-dd")));
    QCOMPARE(tree.at(3), QStringLiteral("订货金额:110.00(元)"));
    if (returned.isEmpty()) {
        QVERIFY(lines.isEmpty());
        return;
    }
    QCOMPARE(lines.size(), 1);
    const QVariantMap l = lines.first().toMap();
    QCOMPARE(l.value(QStringLiteral("OrderFormNo")).toString(), returned);
    QCOMPARE(l.value(QStringLiteral("MediID")).toString(), returned == Order1 ? QStringLiteral("D001") : QStringLiteral("D005"));
    QCOMPARE(l.value(QStringLiteral("Unit")).toString(), QStringLiteral("HE-盒"));
}

// A checked sale bill already names the order: Yes takes it, No returns
// nothing, Cancel keeps the picker open.
void TestOrderTakeover::orderNamedByCheckedSale_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("lines");
    QTest::newRow("yes") << int(Msg::AnsYes) << 1;
    QTest::newRow("no") << int(Msg::AnsNo) << 0;
    QTest::newRow("cancel") << int(Msg::AnsCancel) << 0;
}

void TestOrderTakeover::orderNamedByCheckedSale()
{
    QFETCH(int, answer);
    QFETCH(int, lines);
    Connection &c = m_s->conn();
    SaleFixture::Head h;
    h.formNo = Sale1;
    h.orderNo = Order2;
    SaleFixture::save(c, h, {{QStringLiteral("D005"), QString(), QStringLiteral("HE"), m("6"), m("1"), QStringLiteral("K02"), Order2}});
    QCOMPARE(SaleFixture::check(c, Sale1), 0);
    // Offered again, as an order taken over before the mark was kept.
    c.exec(QStringLiteral("UPDATE BSOrderForm SET BSSaleFormNo = '' WHERE BSOrderFormNo = ?"), {Order2});
    Msg::Script script;
    script.answer(answer);
    bool stayedOpen = false;
    BillTreePicker::onShown = [&](BillTreePicker &p) {
        p.NodeClick(QStringLiteral("A") + Order2);
        p.cmdOK_Click();
        if (p.result() == 0) {
            stayedOpen = true;
            p.cmdCancel_Click();
        }
    };
    frmSaleBSOrder picker;
    QCOMPARE(picker.Init(QStringLiteral("C01-康泰诊所")).size(), lines);
    QCOMPARE(script.texts(),
             QStringList{QStringLiteral("订货单:") + Order2 + QStringLiteral(" 已在进货单:") + Sale1 + QStringLiteral("中使用，是否继续？")});
    QCOMPARE(stayedOpen, answer == Msg::AnsCancel);
}

// The order's lines replace the bill's, each placed in a room holding its
// drug; the drug entered again keeps the order's quantity and price, the
// bill saves, checks, takes the stock and marks the order, which the picker
// then no longer offers.
void TestOrderTakeover::takeOverThenSell()
{
    Connection &c = m_s->conn();
    Msg::Script script;
    W w;
    chooseClient(w.cboClient, QStringLiteral("C01"));
    w.TxtSaler->setText(QStringLiteral("0001"));
    m_s->pick(QStringLiteral("D005"));
    QVERIFY(enter(w, 1, W::ColMedi, QStringLiteral("D005")));
    w.setChanged(false);
    BillTreePicker::onShown = [](BillTreePicker &p) {
        p.NodeClick(QStringLiteral("A") + Order1);
        p.cmdOK_Click();
    };
    w.cmdOrderJH_Click();
    QCOMPARE(script.texts(), QStringList());
    QCOMPARE(w.txtOrderFormNo->text(), Order1);
    QCOMPARE(w.grdData->rows(), 3);
    QCOMPARE(w.grdData->textMatrix(1, W::ColMedi), QStringLiteral("D001"));
    QCOMPARE(w.grdData->textMatrix(1, W::ColQty), QStringLiteral("20.000"));
    QCOMPARE(w.grdData->textMatrix(1, W::ColPrice), QStringLiteral("5.500"));
    QCOMPARE(w.grdData->textMatrix(1, W::ColOrderNo), Order1);
    QCOMPARE(w.grdData->textMatrix(1, W::ColRoom), QStringLiteral("K01-一号库"));
    QCOMPARE(w.lblMoney->text(), QStringLiteral("合计金额:110.00元"));
    QVERIFY(w.changed());

    w.cmdOrderJH_Click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("此进货单已确定订单！！")});

    m_s->pick(QStringLiteral("D001"), QString(), QStringLiteral("K01"));
    QVERIFY(enter(w, 1, W::ColMedi, QStringLiteral("D001")));
    QCOMPARE(w.grdData->textMatrix(1, W::ColQty), QStringLiteral("20.000"));
    QCOMPARE(w.grdData->textMatrix(1, W::ColPrice), QStringLiteral("5.500"));
    script.clear();
    script.answer(Msg::AnsYes);
    w.cmdSave->click();
    QVERIFY2(script.texts().contains(QStringLiteral("单据复核成功！！")),
             qPrintable(script.texts().join(QLatin1Char('|')).replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '))));
    const QString sale = w.txtFormNo->text();
    QCOMPARE(c.scalar(QStringLiteral("SELECT BSOrderFormNO FROM BSForm WHERE BSFormNO = ?"), {sale}).toString(), Order1);
    QCOMPARE(OrderFixture::headValue(c, Order1, QStringLiteral("BSSaleFormNo")).toString(), sale);
    QCOMPARE(SaleFixture::stockMin(c, QStringLiteral("K01"), QStringLiteral("D001"), QStringLiteral("B0")), m("100"));
    const RowSet open = DataEnv::instance().open(QStringLiteral("SelOrderFormByClient"), {QStringLiteral("C01")});
    QCOMPARE(open.count(), 1);
    QCOMPARE(open.text(0, QStringLiteral("BSOrderFormNo")).trimmed(), Order2);
}

// An order priced below the client's floor is taken over as ordered; the
// sale's save applies the floor to it.
void TestOrderTakeover::orderPriceMeetsTheFloor()
{
    Connection &c = m_s->conn();
    c.exec(QStringLiteral("UPDATE BSOrderFormDetail SET OrderPrice = ? WHERE BSOrderFormNO = ?"), {m("4").toStored(), Order1});
    // No right to sell below the floor (57), the floor the level-1 price.
    c.exec(QStringLiteral("UPDATE UsersGroup SET RightIndex = ? WHERE GroupID = '0001'"), {SaleFixture::rights({22, 23, 24, 25})});
    setRight(57, false);
    Msg::Script script;
    W w;
    chooseClient(w.cboClient, QStringLiteral("C01"));
    w.TxtSaler->setText(QStringLiteral("0001"));
    BillTreePicker::onShown = [](BillTreePicker &p) {
        p.NodeClick(QStringLiteral("A") + Order1);
        p.cmdOK_Click();
    };
    w.cmdOrderJH_Click();
    QCOMPARE(w.grdData->textMatrix(1, W::ColPrice), QStringLiteral("4.000"));
    m_s->pick(QStringLiteral("D001"), QString(), QStringLiteral("K01"));
    QVERIFY(enter(w, 1, W::ColMedi, QStringLiteral("D001")));
    script.clear();
    w.cmdSave->click();
    QVERIFY2(script.texts().contains(QStringLiteral("销售价格低于指定批发限价,请调整参考(批)后,才能销售！")),
             qPrintable(script.texts().join(QLatin1Char('|'))));
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM BSForm")).toInt(), 0);
}

// The keyboard alone: client and salesperson typed, Alt+O opens the picker,
// Down points at the first order and lists its lines, Enter takes it. The
// line comes placed as a typed line is (room, batch, rule, its stock), and
// Alt+S saves and checks the sale, taking the stock and marking the order.
void TestOrderTakeover::takeOverFromTheKeyboard()
{
    Connection &c = m_s->conn();
    Msg::Script script;
    W w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.cboClient->setFocus();
    QTest::keyClicks(w.cboClient->lineEdit(), QStringLiteral("C01"));
    QTest::keyClick(w.cboClient->lineEdit(), Qt::Key_Return);
    QCOMPARE(w.cboClient->currentText(), QStringLiteral("C01-康泰诊所"));
    QTest::keyClicks(w.TxtSaler, QStringLiteral("0001"));
    QTest::keyClick(w.TxtSaler, Qt::Key_Return);
    int listed = -1;
    BillTreePicker::onShown = [&](BillTreePicker &p) {
        p.show();
        QTest::keyClick(p.tvwOrder, Qt::Key_Down);
        listed = p.lvwOrderDetail->topLevelItemCount();
        QTest::keyClick(p.tvwOrder, Qt::Key_Return);
    };
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::AltModifier);
    QTRY_COMPARE(listed, 1);
    QCOMPARE(script.texts(), QStringList());
    QCOMPARE(w.txtOrderFormNo->text(), Order1);
    QCOMPARE(w.grdData->textMatrix(1, W::ColMedi), QStringLiteral("D001"));
    QCOMPARE(w.grdData->textMatrix(1, W::ColRoom), QStringLiteral("K01-一号库"));
    QCOMPARE(w.grdData->textMatrix(1, W::ColBatch), QStringLiteral("B0"));
    QCOMPARE(w.grdData->textMatrix(1, W::ColRule), QStringLiteral("盒x10[片]D001"));
    QCOMPARE(w.grdData->textMatrix(1, W::ColStock), QStringLiteral("30.000"));
    QCOMPARE(w.grdData->textMatrix(1, W::ColQty), QStringLiteral("20.000"));
    QCOMPARE(w.grdData->textMatrix(1, W::ColPrice), QStringLiteral("5.500"));

    // The picker closed, the bill's window is active again.
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.grdData));
    script.answer(Msg::AnsYes);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
    QTRY_VERIFY2(script.texts().contains(QStringLiteral("单据复核成功！！")), qPrintable(script.texts().join(QLatin1Char('|'))));
    const QString sale = w.txtFormNo->text();
    QCOMPARE(OrderFixture::headValue(c, Order1, QStringLiteral("BSSaleFormNo")).toString(), sale);
    QCOMPARE(SaleFixture::stockMin(c, QStringLiteral("K01"), QStringLiteral("D001"), QStringLiteral("B0")), m("100"));
}

// A line taken over can be moved to another room holding the drug: its batch
// kept where that room has it, its stock read there and the quantity cut to it.
void TestOrderTakeover::takenLineMovesToAnotherRoom()
{
    Connection &c = m_s->conn();
    const QString order3 = QStringLiteral("BO202612140000031000");
    OrderFixture::Head h;
    h.formNo = order3;
    h.clientId = QStringLiteral("C02");
    OrderFixture::save(c, h, {{QStringLiteral("D003"), QStringLiteral("HE"), m("6"), m("3")}});
    OrderFixture::check(c, order3);
    Msg::Script script;
    W w;
    chooseClient(w.cboClient, QStringLiteral("C02"));
    w.TxtSaler->setText(QStringLiteral("0001"));
    BillTreePicker::onShown = [&](BillTreePicker &p) {
        p.NodeClick(QStringLiteral("A") + order3);
        p.cmdOK_Click();
    };
    w.cmdOrderJH_Click();
    QCOMPARE(w.grdData->textMatrix(1, W::ColRoom), QStringLiteral("K01-一号库"));
    QCOMPARE(w.grdData->textMatrix(1, W::ColBatch), QStringLiteral("B1"));
    QCOMPARE(w.grdData->textMatrix(1, W::ColStock), QStringLiteral("5.000"));
    QVERIFY(enter(w, 1, W::ColRoom, QStringLiteral("K02-二号库")));
    QCOMPARE(w.grdData->textMatrix(1, W::ColRoom), QStringLiteral("K02-二号库"));
    QCOMPARE(w.grdData->textMatrix(1, W::ColBatch), QStringLiteral("B1"));
    QCOMPARE(w.grdData->textMatrix(1, W::ColStock), QStringLiteral("2.000"));
    QCOMPARE(w.grdData->textMatrix(1, W::ColQty), QStringLiteral("2.000"));
    script.clear();
    script.answer(Msg::AnsYes);
    w.cmdSave->click();
    QVERIFY2(script.texts().contains(QStringLiteral("单据复核成功！！")), qPrintable(script.texts().join(QLatin1Char('|'))));
    QCOMPARE(SaleFixture::stockMin(c, QStringLiteral("K02"), QStringLiteral("D003"), QStringLiteral("B1")), Money());
}

QTEST_MAIN(TestOrderTakeover)
#include "tst_order_takeover.moc"
