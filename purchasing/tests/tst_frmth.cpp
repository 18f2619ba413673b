// The return-to-supplier windows offscreen on a store database, answers
// scripted: the road from a checked receipt to a checked return, the return
// quantity's bounds in the line entry, the test before a save, another
// supplier on a saved return, the print-outs as PDF text and the
// one-warehouse variant.
#include "BillTreePicker.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MessageService.h"
#include "ReturnFixture.h"
#include "RptRender.h"
#include "TestSupport.h"
#include "clsEditGrid.h"
#include "frmTH.h"
#include "frmTHByJH.h"
#include "frmTHNew.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

using ReceiptFixture::m;

namespace {
// The receipt that init() books before each test. It has 20 characters and ends in the store id
// 1000, which typedReceiptNumber_data() uses to build wrong numbers from it.
const QString JH = QStringLiteral("JH202603020000011000");
const QString G01 = QStringLiteral("G01-一号供货商");

Connection &conn()
{
    return DataEnv::instance().Conn();
}

void chooseSupplier(frmTH &w, const QString &text)
{
    // Takes the entry's full text. The handler is called directly, so a choice has its effect even
    // if the selected index didn't change. frmTHNew can be passed here too.
    w.cboGHS->setCurrentIndex(w.cboGHS->findText(text));
    w.cboGHS_Click();
}

// Hands a value to the line-entry handler as the editor does after Enter.
void enter(frmTH &w, int row, int col, const QString &value)
{
    // Cursor and arguments name the same cell, as they do when the editor hands over a value, so
    // the handler may read either.
    w.grdData->setRow(row);
    w.grdData->setCol(col);
    QString v = value;
    w.mclsEdit_FinishInput(v, row, col);
}

// Turns a report into text by way of a PDF in the test's own directory. When the export fails it
// returns the error text, so the caller's search for printed words fails and shows the reason.
QString pdfText(TestStore &store, const Rpt::Report &r, int n)
{
    const QString pdf = store.env.file(QStringLiteral("th%1.pdf").arg(n));
    QString error;
    if (!Rpt::exportPdf(r, pdf, &error))
        return error;
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}
}

class TestFrmTH : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void pickedReceiptSavedAndChecked();
    void returnQuantityEntry_data();
    void returnQuantityEntry();
    void priceAbovePurchaseAsksAndOnlyQuantitiesAreSaved();
    void enterThroughThePriceKeepsThePurchasePrice();
    void typedReceiptNumber_data();
    void typedReceiptNumber();
    void keysInTheReceiptBoxAskWhileChanged();
    void testBeforeSaveReadsLimitsAfresh();
    void anotherSupplierOnASavedReturnMakesANewOne();
    void failedSaveShowsItsErrorAndWritesNothing();
    void printsReadBackAsPdfText();
    void oneWarehouseVariant();

private:
    // Lives from init() to cleanup(). pdfText() also puts its files there.
    std::unique_ptr<TestStore> m_store;
};

void TestFrmTH::init()
{
    m_store = std::make_unique<TestStore>();
    ReceiptFixture::seed(conn());
    gShopId = QStringLiteral("1000");
    gCurUser = LoginUser();
    gCurUser.UserID = QStringLiteral("0001");
    gCurUser.UserName = QStringLiteral("系统管理员");
    gCurUser.RightIndex = QString(100, QLatin1Char('1'));
    // Each test starts with one booked receipt of supplier G01: 10 boxes of D003, batch B1, at
    // price 5 in warehouse K01. The quantities below are counted from these.
    ReturnFixture::checkedReceipt(conn(), JH);
}

void TestFrmTH::cleanup()
{
    // Both hooks are static, and some of the functions put into them use locals of a test by
    // reference, so they are cleared before the next test can call them.
    BillTreePicker::onShown = nullptr;
    frmTH::onPreview = nullptr;
    m_store.reset();
    gCurUser = LoginUser();
}

void TestFrmTH::pickedReceiptSavedAndChecked()
{
    Msg::Script script;
    frmTH w;
    QCOMPARE(w.lblMoney->text(), QStringLiteral("0.00元"));
    chooseSupplier(w, G01);
    // Plays the user in the picker: opens the receipt's node, finds its one line and confirms. It
    // has to be set before the button is clicked.
    BillTreePicker::onShown = [](BillTreePicker &p) {
        QCOMPARE(p.tvwOrder->topLevelItem(0)->childCount(), 1);
        // The node's key is the receipt number with an "A" in front.
        p.NodeClick(QStringLiteral("A") + JH);
        QCOMPARE(p.lvwOrderDetail->topLevelItemCount(), 1);
        p.cmdOK_Click();
    };
    w.cmdBrowJHForm->click();
    QCOMPARE(w.txtJHFormNo->text(), JH);
    QCOMPARE(w.grdData->textMatrix(1, frmTH::ColPrice), QStringLiteral("5.000"));
    // Returnable and on hand are separate limits that happen to be equal here, because nothing of
    // the 10 received boxes has been returned or sold.
    QCOMPARE(w.grdData->textMatrix(1, frmTH::ColAllow), QStringLiteral("10.000"));
    QCOMPARE(w.grdData->textMatrix(1, frmTH::ColStockQty), QStringLiteral("10.000"));
    QCOMPARE(w.grdData->textMatrix(1, frmTH::ColStock), QStringLiteral("K01-一号库"));
    // The same price as the purchase, so no question about a higher price is due.
    enter(w, 1, frmTH::ColPrice, QStringLiteral("5"));
    enter(w, 1, frmTH::ColQty, QStringLiteral("4"));
    QVERIFY(w.mclsEdit->Interrupt);   // the last line: on to Save
    QCOMPARE(w.lblMoney->text(), QStringLiteral("20.00元"));
    // 12 agrees with (8 - 5) × 4: the retail price less the return price, for four boxes. The
    // amount of the return itself is 5 × 4 = 20.
    QCOMPARE(w.grdData->textMatrix(1, frmTH::ColJxce), QStringLiteral("12"));

    script.clear();
    script.answer(Msg::AnsYes);
    w.cmdSave->click();
    QCOMPARE(script.texts(), (QStringList{QStringLiteral("单据保存成功，是否复核！！"), QStringLiteral("单据复核成功！！")}));
    QCOMPARE(w.state(), 4);
    const QString no = w.txtFormNo->text();
    QVERIFY(no.startsWith(QStringLiteral("TH")));
    QCOMPARE(Money::fromStored(conn().scalar(QStringLiteral("SELECT THMoney FROM THForm WHERE THFormNO = ?"), {no})), m("20"));
    // The check books the return: 10 - 4 = 6 boxes stay in stock, and the receipt's line notes the
    // 4 as returned. The query on that line needs no condition, because the store holds only one
    // receipt line.
    QCOMPARE(ReceiptFixture::stock(conn(), QStringLiteral("K01"), QStringLiteral("D003"), QStringLiteral("B1")), m("6"));
    QCOMPARE(Money::fromStored(conn().scalar(QStringLiteral("SELECT THQuan FROM JHFormDetail"))), m("4"));
    QVERIFY(!conn().inTransaction());

    // A new return on the same receipt may take only what is left, 10 - 4 = 6.
    frmTH next;
    chooseSupplier(next, G01);
    next.LoadJHLines(JH);
    QCOMPARE(next.grdData->textMatrix(1, frmTH::ColAllow), QStringLiteral("6.000"));

    frmTH loaded;
    loaded.LoadBill(no);
    QCOMPARE(loaded.state(), 4);
    QVERIFY(!loaded.cmdSave->isEnabled());
    QCOMPARE(loaded.grdData->textMatrix(1, frmTH::ColQty), QStringLiteral("4.000"));
    // The loaded return shows its own quantity of 4 beside a returnable of 6, so the 4 it has
    // already booked are not counted as available again.
    QCOMPARE(loaded.grdData->textMatrix(1, frmTH::ColAllow), QStringLiteral("6.000"));
    QCOMPARE(loaded.cboGHS->currentText(), G01);
}

void TestFrmTH::returnQuantityEntry_data()
{
    // The quantity is held to the smaller of the two limits. With 5 returnable and 3 on hand a
    // typed 4 becomes 3 after a Yes; with 5 and 8 a typed 7 becomes 5. A quantity within both is
    // taken silently.
    QTest::addColumn<QString>("allow");
    QTest::addColumn<QString>("onHand");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("answer");     // 0: no question expected
    QTest::addColumn<QString>("cell");   // empty: the editor stays open, the cell unchanged
    QTest::newRow("5, 5, 5: taken without a question") << "5" << "5" << "5" << 0 << "5.000";
    QTest::newRow("5, 3, 4, Yes: the stock") << "5" << "3" << "4" << int(Msg::AnsYes) << "3.000";
    QTest::newRow("5, 8, 7, Yes: the returnable") << "5" << "8" << "7" << int(Msg::AnsYes) << "5.000";
    QTest::newRow("5, 3, 4, No: editor open") << "5" << "3" << "4" << int(Msg::AnsNo) << "";
    QTest::newRow("-1 refused") << "5" << "5" << "-1" << 0 << "";
}

void TestFrmTH::returnQuantityEntry()
{
    QFETCH(QString, allow);
    QFETCH(QString, onHand);
    QFETCH(QString, typed);
    QFETCH(int, answer);
    QFETCH(QString, cell);
    Msg::Script script;
    frmTH w;
    chooseSupplier(w, G01);
    w.LoadJHLines(JH);
    // The limits are written over the loaded ones to get each combination without booking goods.
    // The texts go in as they are, so the question shows "5" and not "5.000".
    w.grdData->setTextMatrix(1, frmTH::ColAllow, allow);
    w.grdData->setTextMatrix(1, frmTH::ColStockQty, onHand);
    if (answer)
        script.answer(answer);
    enter(w, 1, frmTH::ColQty, typed);
    QStringList expected;
    if (answer)
        expected << QStringLiteral("编码为:[D003] 品名为:[测试药品D003] 批号为:[B1]的药品 \r\n最大可退货数量为:[") + allow
                        + QStringLiteral("盒]\n最大库存数量为:[") + onHand + QStringLiteral("盒]\n是否按最大可退货数量处理？");
    if (typed.startsWith(QLatin1Char('-')))
        expected << QStringLiteral("‘退货数量’应为大于0的数！！");
    QCOMPARE(script.texts(), expected);
    // "0.00" is what the quantity cell holds after the lines are loaded, so seeing it again means
    // that nothing was taken.
    QCOMPARE(w.grdData->textMatrix(1, frmTH::ColQty), cell.isEmpty() ? QStringLiteral("0.00") : cell);
}

void TestFrmTH::priceAbovePurchaseAsksAndOnlyQuantitiesAreSaved()
{
    // A second line of the receipt, left at 0.
    ReceiptFixture::Head h;
    h.formNo = QStringLiteral("JH202603020000021000");
    // Two lines from different warehouses, so the test can show that the saved line keeps its own
    // warehouse.
    ReceiptFixture::save(conn(), h, {{QStringLiteral("D001"), QString(), QStringLiteral("HE"), m("2"), m("3"), QStringLiteral("K02")},
                                     {QStringLiteral("D003"), QStringLiteral("B1"), QStringLiteral("HE"), m("5"), m("2"), QStringLiteral("K01")}});
    QCOMPARE(ReceiptFixture::check(conn(), h.formNo), 0);
    Msg::Script script;
    frmTH w;
    chooseSupplier(w, G01);
    w.LoadJHLines(h.formNo);
    // The heading, the two lines of the receipt and an empty last row. D003 is in row 2.
    QCOMPARE(w.grdData->rows(), 4);
    script.answer(Msg::AnsNo);
    enter(w, 2, frmTH::ColPrice, QStringLiteral("6"));
    QCOMPARE(script.texts(), QStringList{QStringLiteral("退货价格高于进货价？\n是否继续？")});
    // After a No the purchase price stays in the cell.
    QCOMPARE(w.grdData->textMatrix(2, frmTH::ColPrice), QStringLiteral("5.000"));
    script.answer(Msg::AnsYes);
    enter(w, 2, frmTH::ColPrice, QStringLiteral("6"));
    QCOMPARE(w.grdData->textMatrix(2, frmTH::ColPrice), QStringLiteral("6.000"));
    enter(w, 2, frmTH::ColQty, QStringLiteral("1"));
    script.clear();
    script.answer(Msg::AnsNo);
    // The first line still has the quantity 0. It must be passed over and must not stop the save.
    w.cmdSave->click();
    QCOMPARE(script.texts(), (QStringList{QStringLiteral("单据保存成功，是否复核！！"), QStringLiteral("单据保存成功！！")}));
    const QString no = w.txtFormNo->text();
    const RowSet lines = conn().query(QStringLiteral("SELECT MediID, THPrice, thstockid FROM THFormDetail WHERE THFormNo = ?"), {no});
    // Only the line with a quantity was written, with the price accepted above the purchase price
    // and warehouse K01.
    QCOMPARE(lines.count(), 1);
    QCOMPARE(lines.value(0, 0).toString(), QStringLiteral("D003"));
    QCOMPARE(Money::fromStored(lines.value(0, 1)), m("6"));
    QCOMPARE(lines.value(0, 2).toString(), QStringLiteral("K01"));
}

// Enter through the price hands back its shown text (three places): the
// line keeps the purchase price it was given, asking nothing.
void TestFrmTH::enterThroughThePriceKeepsThePurchasePrice()
{
    ReceiptFixture::Head h;
    h.formNo = QStringLiteral("JH202603020000021000");
    ReceiptFixture::save(conn(), h, {{QStringLiteral("D003"), QStringLiteral("B1"), QStringLiteral("HE"), m("1.2345"), m("2"), QStringLiteral("K01")}});
    QCOMPARE(ReceiptFixture::check(conn(), h.formNo), 0);
    Msg::Script script;
    frmTH w;
    chooseSupplier(w, G01);
    w.LoadJHLines(h.formNo);
    QCOMPARE(w.grdData->textMatrix(1, frmTH::ColPrice), QStringLiteral("1.235"));
    // The shown 1.235 is higher than the kept 1.2345. Taken as a typed price it would both change
    // the line and raise the question about a price above the purchase price.
    enter(w, 1, frmTH::ColPrice, w.grdData->textMatrix(1, frmTH::ColPrice));
    QCOMPARE(script.texts(), QStringList());
    QCOMPARE(w.grdData->cellMoney(1, frmTH::ColPrice), m("1.2345"));
    enter(w, 1, frmTH::ColQty, QStringLiteral("1"));
    script.answer(Msg::AnsNo);
    w.cmdSave->click();
    // The database is asked as well, since a rounding could still happen between the cell and the
    // save.
    QCOMPARE(Money::fromStored(conn().scalar(QStringLiteral("SELECT THPrice FROM THFormDetail WHERE THFormNo = ?"),
                                             {w.txtFormNo->text()})),
             m("1.2345"));
}

void TestFrmTH::typedReceiptNumber_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");   // empty: taken
    // Wrong numbers are told apart in two steps. A text of the wrong length or with another
    // beginning is refused by its form; a well-formed number is looked up and gets a different
    // message when no receipt is found.
    QTest::newRow("lower case is taken upper-cased") << JH.toLower() << "";
    QTest::newRow("19 characters") << JH.left(19) << "进货单号不正确！！";
    QTest::newRow("not a receipt number") << QStringLiteral("TH202603020000011000") << "进货单号不正确！！";
    QTest::newRow("no such receipt") << QStringLiteral("JH202603020000991000")
                                     << "此进货单中不存在可退货药品\n或不存在此进货单！！";
}

void TestFrmTH::typedReceiptNumber()
{
    QFETCH(QString, typed);
    QFETCH(QString, message);
    Msg::Script script;
    frmTH w;
    w.txtJHFormNo->setText(typed);
    // Called directly, so the test needs no change of focus. The result says whether the number
    // was taken.
    const bool taken = w.txtJHFormNo_Validate();
    QCOMPARE(taken, message.isEmpty());
    QCOMPARE(script.texts(), message.isEmpty() ? QStringList() : QStringList{message});
    if (taken) {
        QCOMPARE(w.txtJHFormNo->text(), JH);
        // No supplier was chosen in this test.
        QCOMPARE(w.cboGHS->currentText(), G01);   // the supplier comes from the receipt
        QCOMPARE(w.grdData->textMatrix(1, frmTH::ColMedi), QStringLiteral("D003"));
        QVERIFY(w.changed());
    } else {
        QCOMPARE(w.grdData->textMatrix(1, frmTH::ColMedi), QString());
    }
}

void TestFrmTH::keysInTheReceiptBoxAskWhileChanged()
{
    Msg::Script script;
    frmTH w;
    chooseSupplier(w, G01);
    w.LoadJHLines(JH);
    // Clearing by code sends no key, so it asks nothing. The box is emptied so that the effect of
    // one key can be seen.
    w.txtJHFormNo->clear();
    // Cancel swallows the key: the box stays empty and the lines stay as they are.
    script.answer(Msg::AnsCancel);
    QTest::keyClick(w.txtJHFormNo, Qt::Key_J);
    QCOMPARE(script.texts(), QStringList{QStringLiteral("新建前是否保存单据？")});
    QCOMPARE(w.txtJHFormNo->text(), QString());
    // No lets the key through. It stays a small "j" here, because the number is put into capitals
    // only when it is validated.
    script.answer(Msg::AnsNo);
    QTest::keyClick(w.txtJHFormNo, Qt::Key_J);
    QCOMPARE(w.txtJHFormNo->text(), QStringLiteral("j"));
    QCOMPARE(script.texts().size(), 2);
    QVERIFY(w.changed());
}

// The limits shown when the lines were offered are read again before the
// save: a return checked meanwhile refuses the line above what is left.
void TestFrmTH::testBeforeSaveReadsLimitsAfresh()
{
    Msg::Script script;
    frmTH w;
    chooseSupplier(w, G01);
    w.LoadJHLines(JH);
    script.clear();
    // With each quantity still at 0 there is nothing to return, and the save stops at once.
    w.cmdSave->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("请输入退货数量！")});
    // 8 is within the 10 offered, so the entry itself is accepted.
    enter(w, 1, frmTH::ColQty, QStringLiteral("8"));

    // A second return of 5 is saved and checked past the window, which goes on showing 10 as
    // returnable.
    ReturnFixture::save(conn(), QStringLiteral("TH202603020000091000"), JH,
                        {{QStringLiteral("D003"), QStringLiteral("B1"), QStringLiteral("HE"), m("5"), m("5"), QStringLiteral("K01")}});
    QCOMPARE(ReturnFixture::check(conn(), QStringLiteral("TH202603020000091000")), 0);
    script.clear();
    w.cmdSave->click();
    // Now only 10 - 5 = 5 are left, so the 8 is refused, and the cell is brought up to date so the
    // user sees the new limit.
    QCOMPARE(script.texts(), QStringList{QStringLiteral("药品‘D003’最大退货数量为5.000")});
    QCOMPARE(w.grdData->textMatrix(1, frmTH::ColAllow), QStringLiteral("5.000"));
    // The one return counted is the one the fixture saved.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM THForm")).toInt(), 1);
}

void TestFrmTH::anotherSupplierOnASavedReturnMakesANewOne()
{
    Msg::Script script;
    frmTH w;
    chooseSupplier(w, G01);
    w.LoadJHLines(JH);
    enter(w, 1, frmTH::ColQty, QStringLiteral("1"));
    // The first return is saved but not checked.
    script.answer(Msg::AnsNo);
    w.cmdSave->click();
    const QString first = w.txtFormNo->text();
    QVERIFY(!first.isEmpty());
    // The change of supplier must start a new return: number and lines go, and the next save will
    // insert.
    chooseSupplier(w, QStringLiteral("G02-二号供货商"));
    QVERIFY(w.txtFormNo->text().isEmpty());
    QCOMPARE(w.saveMode(), QStringLiteral("NEW"));
    QCOMPARE(w.grdData->textMatrix(1, frmTH::ColMedi), QString());
    // The saved return still belongs to G01, so the change of supplier didn't reach the database.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT GHSID FROM THForm WHERE THFormNO = ?"), {first}).toString(),
             QStringLiteral("G01"));
}

// The server refuses a line the window let through: its text is shown once
// the transaction has ended, and no half bill stays behind.
void TestFrmTH::failedSaveShowsItsErrorAndWritesNothing()
{
    Msg::Script script;
    frmTH w;
    chooseSupplier(w, G01);
    w.LoadJHLines(JH);
    enter(w, 1, frmTH::ColQty, QStringLiteral("1"));
    // Written straight into the cell, because the entry handler would refuse it and the save would
    // never get it to the server.
    w.grdData->setTextMatrix(1, frmTH::ColPrice, QStringLiteral("-1"));
    script.clear();
    w.cmdSave->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("‘退货单价’应为大于0的数！！")});
    QVERIFY(script.violations().isEmpty());
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM THForm")).toInt(), 0);
    // The number is not kept after the failure. The window still counts as new and changed, so the
    // entered lines remain and can be saved once they are corrected.
    QVERIFY(w.txtFormNo->text().isEmpty());
    QCOMPARE(w.saveMode(), QStringLiteral("NEW"));
    QVERIFY(w.changed());
}

void TestFrmTH::printsReadBackAsPdfText()
{
    gSysPara.ShopName = QStringLiteral("测试药房");
    const QString th = QStringLiteral("TH202603030000011000");
    // The return price 4.5 differs from the purchase price 5, so the printed sum 4.5 × 4 = 18.00
    // shows that the return's own price is used.
    ReturnFixture::save(conn(), th, JH,
                        {{QStringLiteral("D003"), QStringLiteral("B1"), QStringLiteral("HE"), m("4.5"), m("4"), QStringLiteral("K01")}});
    QCOMPARE(ReturnFixture::check(conn(), th), 0);
    Msg::Script script;
    frmTH w;
    w.LoadBill(th);
    QVERIFY(w.cmdPrint->isEnabled());
    QStringList texts;
    // The size before the new text is added numbers the files, so the two print-outs go to th0.pdf
    // and th1.pdf.
    frmTH::onPreview = [&](const Rpt::Report &r) { texts << pdfText(*m_store, r, texts.size()); };
    // 0 prints the bill grouped by drug class with its sums, 1 the notice with dates and remarks.
    gSysPara.GSPReport = 0;
    w.cmdPrint->click();
    QCOMPARE(texts.size(), 1);
    for (const QString &t : {QStringLiteral("测试药房药品退货单"), QStringLiteral("退货单号：") + th + QStringLiteral(" 进货单号：") + JH,
                             QStringLiteral("供货商：一号供货商"), QStringLiteral("操作员：0001"), QStringLiteral("药品类别"),
                             QStringLiteral("西药"), QStringLiteral("小计金额：(元)"), QStringLiteral("合计金额：(元)"),
                             QStringLiteral("18.00"), QStringLiteral("复核员：")})
        QVERIFY2(texts[0].contains(t), qPrintable(t + QStringLiteral(" missing in:\n") + texts[0]));
    gSysPara.GSPReport = 1;
    w.cmdPrint->click();
    QCOMPARE(texts.size(), 2);
    for (const QString &t : {QStringLiteral("测试药房药品退货通知单"), QStringLiteral("出库日期："), QStringLiteral("采购员："),
                             QStringLiteral("测试药品D003"), QStringLiteral("B1"), QStringLiteral("备注")})
        QVERIFY2(texts[1].contains(t), qPrintable(t + QStringLiteral(" missing in:\n") + texts[1]));
    gSysPara.GSPReport = 0;
    QVERIFY(script.texts().isEmpty());
}

void TestFrmTH::oneWarehouseVariant()
{
    gSysPara.ShopName = QStringLiteral("测试药房");
    Msg::Script script;
    frmTHNew w;
    QCOMPARE(w.grdData->cols(), 16);
    chooseSupplier(w, G01);
    // The warehouse is chosen once for the whole return here, before receipts are listed.
    w.cboStock->setCurrentIndex(w.cboStock->findText(QStringLiteral("K01-一号库")));
    // The day contained in the receipt's number, so that the list finds the receipt booked by
    // init().
    w.DTPicker1->setDate(QDate(2026, 3, 2));
    w.ListJHForms();
    QCOMPARE(w.MSHFlexGrid1->rows(), 2);
    QCOMPARE(w.MSHFlexGrid1->textMatrix(1, 1), JH);
    // A double click on the listed receipt loads its lines, as the picker does in the other
    // window.
    w.MSHFlexGrid1_DblClick(1);
    QCOMPARE(w.grdData->textMatrix(1, frmTH::ColAllow), QStringLiteral("10.000"));
    // Only the returnable bounds the quantity here.
    script.answer(Msg::AnsYes);
    // 12 is more than the 10 returnable. The question names only this limit and leaves out the
    // stock, and a Yes sets 10.
    enter(w, 1, frmTH::ColQty, QStringLiteral("12"));
    QCOMPARE(script.texts(), QStringList{QStringLiteral("编码为:[D003] 品名为:[测试药品D003] 批号为:[B1]的药品 \r\n"
                                                        "最大可退货数量为:[10.000盒]\n是否按最大可退货数量处理？")});
    QCOMPARE(w.grdData->textMatrix(1, frmTH::ColQty), QStringLiteral("10.000"));
    QCOMPARE(w.lblMoney->text(), QStringLiteral("50.00元"));
    script.clear();
    script.answer(Msg::AnsYes);
    w.cmdSave->click();
    QCOMPARE(script.texts(), (QStringList{QStringLiteral("单据保存成功，是否复核！！"), QStringLiteral("单据复核成功！！")}));
    const QString no = w.txtFormNo->text();
    // Unlike a receipt with a warehouse for each line, this return keeps its warehouse in the
    // head.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT StockID FROM THForm WHERE THFormNO = ?"), {no}).toString(), QStringLiteral("K01"));
    // 10 - 10 leaves nothing; a default Money compares as zero.
    QCOMPARE(ReceiptFixture::stock(conn(), QStringLiteral("K01"), QStringLiteral("D003"), QStringLiteral("B1")), Money());

    frmTHNew loaded;
    loaded.LoadBill(no);
    // The warehouse is restored from the head when the return is loaded.
    QCOMPARE(loaded.cboStock->currentText(), QStringLiteral("K01-一号库"));
    QStringList texts;
    frmTH::onPreview = [&](const Rpt::Report &r) { texts << pdfText(*m_store, r, 9); };
    gSysPara.GSPReport = 1;   // no GSP record here: always the bill
    loaded.cmdPrint->click();
    gSysPara.GSPReport = 0;
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts[0].contains(QStringLiteral("供货商：一号供货商 库房：一号库")), qPrintable(texts[0]));
}

QTEST_MAIN(TestFrmTH)
#include "tst_frmth.moc"
