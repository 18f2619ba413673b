// Receipts and purchase orders, offscreen on a store database: the order
// picker (which orders it offers, the used-order question, the close box),
// the lines it hands to the receipt, the order taken over once its receipt is
// checked, and "生成到货" (right, repeat, a failing line).
#include "BillTreePicker.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MessageService.h"
#include "ReceiptFixture.h"
#include "TestSupport.h"
#include "clsEditGrid.h"
#include "frmJH.h"
#include "frmJHByOrder.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

using namespace ReceiptFixture;

namespace {
Connection &conn()
{
    return DataEnv::instance().Conn();
}

// An order of G01 with the given lines (drug, price, quantity in 盒), checked or not.
void addOrder(const QString &no, const QVector<std::tuple<QString, const char *, const char *>> &lines, bool checked,
              const QString &ghs = QStringLiteral("G01"))
{
    // Head, lines and check go in as one transaction. A failing QCOMPARE returns from this helper
    // only: the commit is skipped and the calling test carries on, already marked as failed.
    Transaction t(conn());
    // The values are positional and must keep the order the procedure expects. The invalid QTime
    // makes the date midnight.
    QVariantList head{no, ghs, QDateTime(QDate(2026, 3, 9), QTime()), QVariant::fromValue(Money()), QStringLiteral("0001"),
                      QStringLiteral(""), 1, 0};
    QCOMPARE(DataEnv::instance().execute(QStringLiteral("OrderFormAdd"), head), 0);
    // Lines go in as the caller lists them, so a test can enter drugs out of order and see how the
    // receipt sorts them.
    for (const auto &[medi, price, qty] : lines)
        Procedures::call(conn(), QStringLiteral("hsp_OrderFormDetailAdd"),
                         {no, medi, QStringLiteral("HE"), m(price).toStored(), m(qty).toStored(), QStringLiteral("0001"), 0,
                          QStringLiteral("")});
    // Checking comes last, once the lines are there; 0 is the success result.
    if (checked)
        QCOMPARE(DataEnv::instance().execute(QStringLiteral("OrderFormCheck"), {no, QStringLiteral("0001"), 0}), 0);
    t.commit();
}

// Gives the receipt that took the order, or empty text while none has.
QString jhFormNoOf(const QString &orderNo)
{
    return conn().scalar(QStringLiteral("SELECT JHFormNo FROM OrderForm WHERE OrderFormNO = ?"), {orderNo}).toString();
}

// The handler is called outright because setCurrentIndex() signals nothing when the index stays
// the same. A text not in the box gives index -1, which clears the choice.
void chooseSupplier(frmJH &w, const QString &text)
{
    w.cboGHS->setCurrentIndex(w.cboGHS->findText(text));
    w.cboGHS_Click();
}
}

class TestJhOrders : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void pickerOffersCheckedOrdersNoReceiptTook();
    void usedOrderQuestion_data();
    void usedOrderQuestion();
    void cancelledQuestionKeepsTheCursorOnOk();
    void arrivalNotice();
    void arrivalNoticeOfOrdinaryReceipts_data();
    void arrivalNoticeOfOrdinaryReceipts();

private:
    // Replaced in init() for each test and data row, so order and receipt numbers can be reused
    // between them.
    std::unique_ptr<TestStore> m_store;
};

void TestJhOrders::init()
{
    m_store = std::make_unique<TestStore>();
    seed(conn());
    gShopId = QStringLiteral("1000");
    gCurUser = LoginUser();
    gCurUser.UserID = QStringLiteral("0001");
    gCurUser.UserName = QStringLiteral("系统管理员");
    // All hundred rights are granted; a test that needs one missing sets its character to "0".
    gCurUser.RightIndex = QString(100, QLatin1Char('1'));
    gVersion.Edition = 1;
}

// onShown is static and its lambdas capture locals of the test by reference. It must be emptied
// here, or a picker opened by the next test would call into variables that are gone.
void TestJhOrders::cleanup()
{
    BillTreePicker::onShown = nullptr;
    m_store.reset();
    gCurUser = LoginUser();
}

// Four orders, of which one qualifies: the others are unchecked, already taken by a receipt, or of
// another supplier. The one left is followed through the picker, the receipt grid, saving and
// checking, until the picker has nothing to offer.
void TestJhOrders::pickerOffersCheckedOrdersNoReceiptTook()
{
    // D003 is entered before D001 on purpose, so the sorted lines further down cannot come from
    // the order of entry.
    addOrder(QStringLiteral("OF202603090000011"), {{QStringLiteral("D003"), "4", "6"}, {QStringLiteral("D001"), "2.5", "2"}}, true);
    addOrder(QStringLiteral("OF202603090000021"), {{QStringLiteral("D001"), "1", "1"}}, false);   // not checked
    addOrder(QStringLiteral("OF202603090000031"), {{QStringLiteral("D001"), "1", "1"}}, true);
    // Written straight into the table: a filled JHFormNo is enough to count as taken, without a
    // real receipt JH0.
    conn().exec(QStringLiteral("UPDATE OrderForm SET JHFormNo = 'JH0' WHERE OrderFormNO = 'OF202603090000031'"));
    addOrder(QStringLiteral("OF202603090000041"), {{QStringLiteral("D001"), "1", "1"}}, true, QStringLiteral("G02"));

    Msg::Script script;
    frmJH w;
    chooseSupplier(w, QStringLiteral("G01-一号供货商"));
    QStringList offered;
    // The callback plays the user. It runs inside the click on cmdOrderJH below and must close the
    // picker, or that click would not return.
    BillTreePicker::onShown = [&](BillTreePicker &p) {
        // The top node is the supplier and its children are the orders on offer.
        QTreeWidgetItem *root = p.tvwOrder->topLevelItem(0);
        QCOMPARE(root->text(0), QStringLiteral("G01"));
        for (int i = 0; i < root->childCount(); ++i)
            offered << root->child(i)->text(0);
        // A date node lists its order's lines; OK takes them.
        p.NodeClick(QStringLiteral("B") + QStringLiteral("OF202603090000011"));
        // Both lines must be listed before OK, as these are what the receipt takes over.
        QCOMPARE(p.lvwOrderDetail->topLevelItemCount(), 2);
        p.cmdOK_Click();
    };
    w.cmdOrderJH->click();
    // The whole list is compared, so any of the three other orders slipping in fails here.
    QCOMPARE(offered, QStringList{QStringLiteral("订单号:OF202603090000011")});
    QCOMPARE(w.txtOrderFormNo->text(), QStringLiteral("OF202603090000011"));
    // Lines in drug order, price and quantity from the order, expiry in 30 days.
    QCOMPARE(w.grdData->textMatrix(1, frmJH::ColMedi), QStringLiteral("D001"));
    QCOMPARE(w.grdData->textMatrix(2, frmJH::ColMedi), QStringLiteral("D003"));
    QCOMPARE(w.grdData->textMatrix(2, frmJH::ColPrice), QStringLiteral("4.000"));
    QCOMPARE(w.grdData->textMatrix(2, frmJH::ColQty), QStringLiteral("6.000"));
    // Worked out from today's date, as the receipt does, so the test holds on any day.
    QCOMPARE(w.grdData->textMatrix(2, frmJH::ColUseful),
             QDate::currentDate().addDays(30).toString(QStringLiteral("yyyy-MM-dd")));
    // 2 at 2.5 is 5 and 6 at 4 is 24, together 29.
    QCOMPARE(w.lblMoney->text(), QStringLiteral("29.00元"));
    QVERIFY(w.changed());
    // A line taken from an order keeps its unit.
    w.grdData->setRow(1);
    // 13 is the carriage return character, that is Enter; in the unit column it must not start an
    // edit.
    w.grdData->setCol(frmJH::ColUnit);
    short key = 13;
    w.grdData_KeyPress(key);
    QVERIFY(!w.mclsEdit->isInputting());
    // A second take-over is refused while the order number stands.
    script.clear();
    // No callback change is needed: the refusal message comes instead of the picker.
    w.cmdOrderJH->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("此进货单已确定订单！！")});

    // Warehouses and a batch, then save and check: the order is taken over.
    for (int r : {1, 2})
        w.grdData->setTextMatrix(r, frmJH::ColStock, QStringLiteral("K01-一号库"));
    // Only D003 in row 2 gets a batch; D001 in row 1 is saved without one.
    w.grdData->setTextMatrix(2, frmJH::ColBatch, QStringLiteral("B9"));
    script.clear();
    // The answer is queued before the click because the question comes up while the click is still
    // running.
    script.answer(Msg::AnsYes);
    w.cmdSave->click();
    // A receipt that is saved but not checked loads with state 3, as arrivalNotice() shows, so 4
    // means the check went through too.
    QCOMPARE(w.state(), 4);
    // The link must stand on both sides: the order names its receipt, and the receipt names its
    // order in the next check.
    QCOMPARE(jhFormNoOf(QStringLiteral("OF202603090000011")), w.txtFormNo->text());
    QCOMPARE(conn().scalar(QStringLiteral("SELECT OrderFormNO FROM JHForm WHERE JHFormNO = ?"), {w.txtFormNo->text()}).toString(),
             QStringLiteral("OF202603090000011"));

    // The picker offers nothing more for G01.
    frmJH w2;
    chooseSupplier(w2, QStringLiteral("G01-一号供货商"));
    script.clear();
    bool shown = false;
    // Replaces the callback that took the order. Should the picker open after all, it is cancelled
    // at once, so the test fails on "shown" instead of waiting on an open dialog.
    BillTreePicker::onShown = [&](BillTreePicker &p) { shown = true; p.cmdCancel_Click(); };
    w2.cmdOrderJH->click();
    QVERIFY(!shown);
    QCOMPARE(script.texts(), QStringList{QStringLiteral("此供货商没有未进货订单！！")});
}

void TestJhOrders::usedOrderQuestion_data()
{
    QTest::addColumn<QString>("how");   // the answer, or how the dialog closes
    QTest::addColumn<bool>("linesTaken");
    QTest::newRow("Yes takes the lines") << "yes" << true;
    QTest::newRow("No hands back nothing") << "no" << false;
    QTest::newRow("close box counts as Cancel") << "close" << false;
    QTest::newRow("root pointed at hands back nothing") << "root" << false;
}

// The order is still free, since its JHFormNo is empty, but a saved receipt names it, so OK has to
// ask first. Whatever the way out, grid, order number and changed flag must tell the same story:
// all taken or nothing taken.
void TestJhOrders::usedOrderQuestion()
{
    QFETCH(QString, how);
    QFETCH(bool, linesTaken);
    addOrder(QStringLiteral("OF202603090000011"), {{QStringLiteral("D001"), "2", "3"}}, true);
    // A saved, unchecked receipt already names the order.
    Head h;
    h.formNo = QStringLiteral("JH202603090000011000");
    h.orderNo = QStringLiteral("OF202603090000011");
    // Fields in order: drug, batch, unit, price, quantity, warehouse.
    save(conn(), h, {{QStringLiteral("D001"), QString(), QStringLiteral("HE"), m("2"), m("3"), QStringLiteral("K01")}});

    Msg::Script script;
    frmJH w;
    chooseSupplier(w, QStringLiteral("G01-一号供货商"));
    BillTreePicker::onShown = [&](BillTreePicker &p) {
        // "A" plus the order number is the order's own node; "B" plus the number, used in the test
        // above, is the date node below it.
        p.NodeClick(QStringLiteral("AOF202603090000011"));
        if (how == QLatin1String("close")) {
            // What the title bar's close box does.
            static_cast<QDialog &>(p).reject();
            // No answer is queued and OK is not pressed; closing alone must count as Cancel.
            return;
        }
        // Pointing at the root after the order must drop the earlier choice, so OK has no order to
        // hand back.
        if (how == QLatin1String("root"))
            p.NodeClick(QStringLiteral("R"));
        else
            script.answer(how == QLatin1String("yes") ? Msg::AnsYes : Msg::AnsNo);
        p.cmdOK_Click();
    };
    w.cmdOrderJH->click();
    // The other two ways out never reach the question, so their messages are not compared.
    if (how == QLatin1String("yes") || how == QLatin1String("no"))
        QCOMPARE(script.texts(),
                 QStringList{QStringLiteral("订货单:OF202603090000011 已在进货单:JH202603090000011000中使用，是否继续？")});
    // Row 1 is the first data row; an empty drug cell there means no line arrived.
    QCOMPARE(!w.grdData->textMatrix(1, frmJH::ColMedi).isEmpty(), linesTaken);
    QCOMPARE(w.txtOrderFormNo->text().isEmpty(), !linesTaken);
    QCOMPARE(w.changed(), linesTaken);
}

// By keys: the clerk stands on 确定, Enter asks the used-order question,
// Cancel keeps the picker open with the cursor still on 确定, so the next
// Enter asks again (and Yes takes the order) instead of pressing 取消.
void TestJhOrders::cancelledQuestionKeepsTheCursorOnOk()
{
    addOrder(QStringLiteral("OF202603090000011"), {{QStringLiteral("D001"), "2", "3"}}, true);
    Head h;
    h.formNo = QStringLiteral("JH202603090000011000");
    h.orderNo = QStringLiteral("OF202603090000011");
    save(conn(), h, {{QStringLiteral("D001"), QString(), QStringLiteral("HE"), m("2"), m("3"), QStringLiteral("K01")}});

    Msg::Script script;
    frmJH w;
    chooseSupplier(w, QStringLiteral("G01-一号供货商"));
    QString afterCancel;
    bool openAfterCancel = false;
    BillTreePicker::onShown = [&](BillTreePicker &p) {
        p.show();
        p.activateWindow();
        // Focus can only be followed in an active window. If activation fails the picker is
        // closed, and the test then fails on openAfterCancel, which is still false.
        if (!QTest::qWaitForWindowActive(&p)) {
            p.finish(false);
            return;
        }
        p.tvwOrder->setFocus();
        // The order is reached by key, as a clerk would, and not through NodeClick().
        QTest::keyClick(p.tvwOrder, Qt::Key_Down);
        p.cmdOK->setFocus(Qt::TabFocusReason);
        // Queued ahead of Enter, because the question is asked and answered inside keyClick().
        script.answer(Msg::AnsCancel);
        QTest::keyClick(p.cmdOK, Qt::Key_Return);
        // Both are noted before the second Enter, which may close the picker and move the focus.
        openAfterCancel = p.isVisible();
        afterCancel = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
        script.answer(Msg::AnsYes);
        // The second Enter goes to whatever holds the focus and not to cmdOK by name. Had the
        // focus slipped to 取消, it would cancel and no line would reach the receipt.
        if (QApplication::focusWidget())
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // A last way out, so that the click below returns even if the second Enter left the picker
        // open.
        if (p.isVisible())
            p.finish(false);
    };
    w.cmdOrderJH->click();
    QVERIFY(openAfterCancel);
    QCOMPARE(afterCancel, QStringLiteral("cmdOK"));
    // One question per Enter: the cancelled one and the one answered with Yes.
    QCOMPARE(script.texts().size(), 2);
    QCOMPARE(w.grdData->textMatrix(1, frmJH::ColMedi), QStringLiteral("D001"));
}

// Clicks the button in turn without the right, with it, a second time, and on an empty receipt.
// Just the second click writes an order, which carries the receipt's own number and is checked and
// taken from the start.
void TestJhOrders::arrivalNotice()
{
    // Order numbers hold 17 characters: the receipt is written under one.
    const QString no = QStringLiteral("JH202603090000011");
    Head h;
    h.formNo = no;
    // The apostrophe would end a quoted SQL text early, so the memo must come through unchanged.
    h.memo = QStringLiteral("急'件");
    save(conn(), h, {{QStringLiteral("D003"), QStringLiteral("B1"), QStringLiteral("HE"), m("5"), m("10"), QStringLiteral("K01")},
                     {QStringLiteral("D001"), QString(), QStringLiteral("HE"), m("2"), m("1"), QStringLiteral("K01")}});
    Msg::Script script;
    frmJH w;
    w.LoadBill(no);
    QCOMPARE(w.state(), 3);

    // Without right 6 nothing is written.
    gCurUser.RightIndex[5] = QLatin1Char('0');
    w.CmdCreatOrder->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("您没有复核权限！！")});
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM OrderForm")).toInt(), 0);

    gCurUser.RightIndex[5] = QLatin1Char('1');
    script.clear();
    w.CmdCreatOrder->click();
    // Success is silent; any message here is a failure.
    QCOMPARE(script.texts(), QStringList());
    const RowSet order = conn().query(
        QStringLiteral("SELECT GHSID, CheckerID, JHFormNo, OrderMoney, Memo FROM OrderForm WHERE OrderFormNO = ?"), {no});
    QCOMPARE(order.count(), 1);
    QCOMPARE(order.text(0, QStringLiteral("GHSID")), QStringLiteral("G01"));
    QCOMPARE(order.text(0, QStringLiteral("CheckerID")), QStringLiteral("0001"));
    QCOMPARE(order.text(0, QStringLiteral("JHFormNo")), no);   // taken over by its own receipt
    // 10 at 5 plus 1 at 2 makes 52.
    QCOMPARE(Money::fromStored(order.value(0, QStringLiteral("OrderMoney"))), m("52"));
    QCOMPARE(order.text(0, QStringLiteral("Memo")), h.memo);
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM OrderFormDetail WHERE OrderFormNO = ?"), {no}).toInt(), 2);
    // The notice must be committed in full, with no transaction left open behind the click.
    QVERIFY(!conn().inTransaction());

    script.clear();
    // The order now exists under this number, so a repeat is refused and not written twice.
    w.CmdCreatOrder->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("此进货单已经生成到货通知单！")});

    // The picker never offers the notice.
    frmJH w2;
    chooseSupplier(w2, QStringLiteral("G01-一号供货商"));
    script.clear();
    // The notice is a checked order of G01, so its filled JHFormNo is what keeps it out of the
    // picker.
    w2.cmdOrderJH->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("此供货商没有未进货订单！！")});

    // A receipt without a number has nothing to turn into a notice.
    frmJH empty;
    script.clear();
    empty.CmdCreatOrder->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("进货单号，不能为空 ！ ")});
}

// Any saved receipt gives its notice: a drug's lines in several batches or
// warehouses become one line, free goods come at price 0. A drug received in
// two units is refused by name, and nothing is written.
void TestJhOrders::arrivalNoticeOfOrdinaryReceipts_data()
{
    QTest::addColumn<QVector<Line>>("lines");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("notice");   // MediID:price:quantity per line, in line order
    // Kept as text; empty means that no order may exist afterwards.
    QTest::addColumn<QString>("orderMoney");
    const QString D1 = QStringLiteral("D001"), D3 = QStringLiteral("D003"), HE = QStringLiteral("HE"),
                  PI = QStringLiteral("PI"), K1 = QStringLiteral("K01"), K2 = QStringLiteral("K02");
    // Same drug, unit and price: the quantities add up, 10 + 4 = 14, and 14 at 5 is 70.
    QTest::newRow("one drug in two batches")
        << QVector<Line>{{D3, QStringLiteral("B1"), HE, m("5"), m("10"), K1}, {D3, QStringLiteral("B2"), HE, m("5"), m("4"), K1}}
        << QStringList() << QStringList{QStringLiteral("D003:5:14")} << QStringLiteral("70");
    // The price is averaged by quantity so that the total holds: 1 at 2 plus 3 at 4 is 14, and 14
    // over 4 pieces is 3.5.
    QTest::newRow("one drug in two warehouses at two prices")
        << QVector<Line>{{D1, QString(), HE, m("2"), m("1"), K1}, {D1, QString(), HE, m("4"), m("3"), K2}}
        << QStringList() << QStringList{QStringLiteral("D001:3.5:4")} << QStringLiteral("14");
    // D001 is second on the receipt but first in the notice, and its price of 0 adds nothing to
    // the 50.
    QTest::newRow("a free line at price 0")
        << QVector<Line>{{D3, QStringLiteral("B1"), HE, m("5"), m("10"), K1}, {D1, QString(), HE, m("0"), m("1"), K1}}
        << QStringList() << QStringList{QStringLiteral("D001:0:1"), QStringLiteral("D003:5:10")} << QStringLiteral("50");
    // Quantities in HE and PI cannot be added, so the whole receipt is refused, not just this
    // drug.
    QTest::newRow("one drug in two units: refused by name")
        << QVector<Line>{{D1, QString(), HE, m("2"), m("1"), K1}, {D1, QString(), PI, m("0.2"), m("3"), K2}}
        << QStringList{QStringLiteral("药品[D001]在进货单中有不同的单位，不能生成到货通知单！")} << QStringList() << QString();
}

void TestJhOrders::arrivalNoticeOfOrdinaryReceipts()
{
    QFETCH(QVector<Line>, lines);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, notice);
    QFETCH(QString, orderMoney);
    // Seventeen characters, because the notice takes the receipt's number as its order number.
    const QString no = QStringLiteral("JH202603090000021");
    Head h;
    h.formNo = no;
    save(conn(), h, lines);
    Msg::Script script;
    frmJH w;
    w.LoadBill(no);
    w.CmdCreatOrder->click();
    QCOMPARE(script.texts(), messages);
    // Holds for the refused row too: a refusal must not leave a transaction open.
    QVERIFY(!conn().inTransaction());
    const RowSet rs = conn().query(QStringLiteral("SELECT MediID, OrderPrice, Quantity FROM OrderFormDetail "
                                                  "WHERE OrderFormNO = ? ORDER BY LineNo"),
                                   {no});
    // Builds texts such as "D003:5:14", so a wrong row shows up readably in the failure message.
    QStringList got;
    for (int i = 0; i < rs.count(); ++i)
        got << rs.text(i, QStringLiteral("MediID")) + QLatin1Char(':')
                   + Money::fromStored(rs.value(i, QStringLiteral("OrderPrice"))).toPlainString() + QLatin1Char(':')
                   + Money::fromStored(rs.value(i, QStringLiteral("Quantity"))).toPlainString();
    QCOMPARE(got, notice);
    // Without an order row the value is invalid, which is how the refused row proves that no head
    // was written.
    const QVariant money = conn().scalar(QStringLiteral("SELECT OrderMoney FROM OrderForm WHERE OrderFormNO = ?"), {no});
    QCOMPARE(money.isValid(), !orderMoney.isEmpty());
    // Parsing is reached only when an order exists, and the compare before it has then made sure
    // that orderMoney is not empty.
    if (money.isValid())
        QCOMPARE(Money::fromStored(money), *Money::parse(orderMoney));
}

// Runs each private slot except init() and cleanup() as a test; the _data slots feed the tests
// they are named after.
QTEST_MAIN(TestJhOrders)
#include "tst_jh_orders.moc"
