// The wholesale return window offscreen on a store database, answers
// scripted: the road from a checked sale to a checked return, the return
// line's entry, smallest units closing a sale line, the typed sale-bill
// number, the client changed on a reopened bill, a save without the check
// right, the returner, the sale-bill picker and the print-out as PDF text.
#include "BillEntry.h"
#include "BillTreePicker.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MessageService.h"
#include "ReturnFixture.h"
#include "RptRender.h"
#include "TestSupport.h"
#include "clsEditGrid.h"
#include "frmBSTH.h"
#include "frmSelBSForm.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>
#include <optional>

using ReturnFixture::m;

namespace {
// Sale1 is sold by init before each test; Sale2 exists only in the tests that sell or save it
// themselves. Both numbers are 20 characters long, BS and 18 digits, which the cases for a wrong
// length and a wrong prefix rely on.
const QString Sale1 = QStringLiteral("BS202612140000011000");
const QString Sale2 = QStringLiteral("BS202612140000021000");
// The client texts must equal the combo box entries letter for letter, because chooseClient looks
// them up with findText.
const QString C01 = QStringLiteral("C01-康泰诊所");
const QString C02 = QStringLiteral("C02-二号客户");
const QString K01 = QStringLiteral("K01");
const QString D003 = QStringLiteral("D003");
const QString B1 = QStringLiteral("B1");
const QString HE = QStringLiteral("HE");

// Asked for anew on each call, so no test keeps a connection beyond the store that init builds for
// it.
Connection &conn()
{
    return DataEnv::instance().Conn();
}

// Selects the client and then runs the click handler by hand. A text that is not in the list gives
// index -1, which leaves the box without a client instead of failing here.
void chooseClient(frmBSTH &w, const QString &text)
{
    w.cboClient->setCurrentIndex(w.cboClient->findText(text));
    w.cboClient_Click();
}

// Hands a value to the line-entry handler as the editor does after Enter.
void enter(frmBSTH &w, int row, int col, const QString &value)
{
    // The cursor is put on the cell first, so that the grid's current cell and the row and column
    // handed over agree. The outcome is read afterwards from the cell text, from isCancelled and
    // from the scripted messages.
    w.grdData->setRow(row);
    w.grdData->setCol(col);
    QString v = value;
    w.mclsEdit_FinishInput(v, row, col);
}

// A window with the client's sale bill shown and the returner named.
void open(frmBSTH &w, const QString &saleNo, const QString &client = C01)
{
    // The client comes before the bill: choosing one is an action of its own that can start a new
    // bill, as the test on a reopened bill shows, so it must not follow ShowBSDetail.
    chooseClient(w, client);
    w.ShowBSDetail(saleNo);
    // Only the id is set; TxtTHsaler_Enter is not run here. The save tests the returner again by
    // itself and refuses an empty one.
    w.TxtTHsaler->setText(QStringLiteral("0001"));
}

// Exports the report into the test store's folder and has pdftotext turn it into text. If the
// export fails, the error message is returned as the text, so the caller's QVERIFY2 prints the
// cause. The tool must be on the path; without it the text is empty and the checks fail.
QString pdfText(TestStore &store, const Rpt::Report &r)
{
    const QString pdf = store.env.file(QStringLiteral("bt.pdf"));
    QString error;
    if (!Rpt::exportPdf(r, pdf, &error))
        return error;
    QProcess p;
    // The -layout switch keeps the columns of the page side by side, and the final dash sends the
    // text to standard output, from where it is read below.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}
}

// Qt Test runs the private slots one by one and calls init before and cleanup after each of them,
// also for each row of a _data slot. Every row therefore starts from a fresh store in which Sale1
// has no returns yet.
class TestFrmBSTH : public QObject {
    Q_OBJECT
private slots:
    void init();
    void saleNumberBeforeClient();
    void refusedNumberOnce();
    void saveAfterRefusedNumberSaysWhy();
    void cleanup();
    void pickedSaleSavedAndChecked();
    void returnQuantityEntry_data();
    void returnQuantityEntry();
    void returnPriceEntry();
    void zeroLineIsNotWritten();
    void smallestUnitsCloseTheLine();
    void typedSaleNumber_data();
    void typedSaleNumber();
    void clientChangedOnReopenedBillStartsANewOne();
    void typedNumberWithoutEnterIsNotSaved();
    void saveWithoutCheckRightGoesOn();
    void returnerIsAnEnabledUser();
    void loadedUncheckedReturnShowsWhatIsLeft();
    void picker();
    void printOutGroupsByClass();
    void splitReturnsRefundWhatTheLineTookIn();

private:
    // Made by init and released by cleanup, so a store lasts for one test function or one data
    // row.
    std::unique_ptr<TestStore> m_store;
};

void TestFrmBSTH::init()
{
    // The store comes first because all seeding below goes through conn(). Stock is put in before
    // the sale that draws on it.
    m_store = std::make_unique<TestStore>();
    ReturnFixture::seed(conn());
    SaleFixture::putStock(conn(), K01, D003, B1, "20");
    gShopId = QStringLiteral("1000");
    gCurUser = LoginUser();
    gCurUser.UserID = QStringLiteral("0001");
    gCurUser.UserName = QStringLiteral("系统管理员");
    // One character for each right, '1' meaning granted. Right n is at index n - 1, so a test
    // takes away a single right by changing one character.
    gCurUser.RightIndex = QString(100, QLatin1Char('1'));
    // Ten at 5.5 out of the 20 in stock. ReturnFixture::sell leaves a bill that can be returned
    // against, while SaleFixture::save, used in typedSaleNumber, leaves an unchecked one that
    // cannot.
    ReturnFixture::sell(conn(), Sale1, {{D003, B1, HE, m("5.5"), m("10"), K01}});
}

void TestFrmBSTH::cleanup()
{
    // The hooks are static and some of the lambdas hold references to locals of the test. Cleared
    // here, they cannot be called once those locals are gone, even when a failed check ended the
    // test early.
    BillTreePicker::onShown = nullptr;
    frmBSTH::onPreview = nullptr;
    m_store.reset();
    gCurUser = LoginUser();
}

void TestFrmBSTH::pickedSaleSavedAndChecked()
{
    Msg::Script script;
    frmBSTH w;
    QCOMPARE(w.lblMoney->text(), QStringLiteral("0.00元"));
    chooseClient(w, C01);
    // The hook works the picker from within the button click below, so the results can be checked
    // right after that click. A failing QCOMPARE in here returns from the lambda only, before OK
    // is pressed.
    BillTreePicker::onShown = [](BillTreePicker &p) {
        QCOMPARE(p.windowTitle(), QStringLiteral("选择批发销售单"));
        QCOMPARE(p.tvwOrder->topLevelItem(0)->childCount(), 1);
        QCOMPARE(p.tvwOrder->topLevelItem(0)->child(0)->text(0), QStringLiteral("批发单号:") + Sale1);
        // The key of a bill node is "A" followed by the bill number. Choosing it fills the detail
        // list with the bill's single line.
        p.NodeClick(QStringLiteral("A") + Sale1);
        QCOMPARE(p.lvwOrderDetail->topLevelItemCount(), 1);
        p.cmdOK_Click();
    };
    w.cmdBrowJHForm->click();
    QCOMPARE(w.txtBSFormNo->text(), Sale1);
    QCOMPARE(w.TxtSaler->text(), QStringLiteral("0001"));
    // A freshly shown sale line takes over the sale price, has a return quantity of 0 and allows
    // the whole quantity sold, here 10.
    QCOMPARE(w.grdData->textMatrix(1, frmBSTH::ColPrice), QStringLiteral("5.500"));
    QCOMPARE(w.grdData->textMatrix(1, frmBSTH::ColQty), QStringLiteral("0.000"));
    QCOMPARE(w.grdData->textMatrix(1, frmBSTH::ColAllow), QStringLiteral("10.000"));
    QCOMPARE(w.grdData->textMatrix(1, frmBSTH::ColStock), QStringLiteral("K01-一号库"));
    w.TxtTHsaler->setText(QStringLiteral("0001"));
    // Looks up the returner's id and shows the result in the label next to it.
    w.TxtTHsaler_Enter();
    QVERIFY(!w.LblTHsaler->text().isEmpty());
    // 4 at 5.5 gives 22.00 for the line and, as it is the only line, for the bill as well.
    enter(w, 1, frmBSTH::ColQty, QStringLiteral("4"));
    QVERIFY(w.mclsEdit->Interrupt);   // the last line: on to Save
    QCOMPARE(w.grdData->textMatrix(1, frmBSTH::ColAmount), QStringLiteral("22.00"));
    QCOMPARE(w.lblMoney->text(), QStringLiteral("22.00元"));

    script.clear();
    // Yes to the question whether to check the bill right after saving. The save then ends in
    // state 4, saved and checked; with No it would end in state 3, saved but still open to
    // changes.
    script.answer(Msg::AnsYes);
    w.cmdSave->click();
    QCOMPARE(script.texts(), (QStringList{QStringLiteral("单据保存成功，是否复核！！"), QStringLiteral("单据复核成功！！")}));
    QCOMPARE(w.state(), 4);
    QVERIFY(w.cmdPrint->isEnabled());
    const QString no = w.txtFormNo->text();
    QVERIFY(no.startsWith(QStringLiteral("BT")));
    QCOMPARE(Money::fromStored(conn().scalar(QStringLiteral("SELECT THMoney FROM BTForm WHERE BTFormNO = ?"), {no})), m("22"));
    // 20 in stock, less 10 sold, plus 4 returned leaves 14, held as 140 smallest units. The return
    // reaches the stock, the sale line and the client's returns alike, which is why all three are
    // read.
    QCOMPARE(SaleFixture::stockMin(conn(), K01, D003, B1), m("140"));
    QCOMPARE(Money::fromStored(conn().scalar(QStringLiteral("SELECT THQuan FROM BSFormDetail"))), m("4"));
    QCOMPARE(ReturnFixture::clientReturns(conn(), QStringLiteral("C01")), m("22"));
    // Save and check must both have closed their transaction by now.
    QVERIFY(!conn().inTransaction());

    // A second window on the same sale bill sees 10 - 4 = 6 left to return.
    frmBSTH next;
    open(next, Sale1);
    QCOMPARE(next.grdData->textMatrix(1, frmBSTH::ColAllow), QStringLiteral("6.000"));

    // Reopened by its number, a checked return comes back in state 4 with Save disabled.
    frmBSTH loaded;
    loaded.ShowBTForm(no);
    QCOMPARE(loaded.state(), 4);
    QVERIFY(!loaded.cmdSave->isEnabled());
    QCOMPARE(loaded.grdData->textMatrix(1, frmBSTH::ColQty), QStringLiteral("4.000"));
    QCOMPARE(loaded.cboClient->currentText(), C01);
    QCOMPARE(loaded.LblTHsaler->text().isEmpty(), false);
}

void TestFrmBSTH::returnQuantityEntry_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("answer");       // 0: no question expected
    QTest::addColumn<QString>("message");  // the text shown
    QTest::addColumn<QString>("cell");     // empty: the editor stays open, the cell unchanged
    // The messages are compared character by character, including the line break and the space at
    // the end.
    QTest::newRow("12 above 10") << "12" << 0
                                 << "编码为：[D003] 品名为：[测试药品D003] 批号为：[B1] 的药品 \r\n最大可退货数量为：[10.000盒]！ "
                                 << "";
    QTest::newRow("10 taken") << "10" << 0 << "" << "10.000";
    // The two rows for 0 show the same cell text, since the cell starts at 0.000 anyway. Only
    // isCancelled tells them apart: Yes takes the value, No keeps the editor open.
    QTest::newRow("0, Yes") << "0" << int(Msg::AnsYes) << "退货数量为零，是不续继？" << "0.000";
    QTest::newRow("0, No") << "0" << int(Msg::AnsNo) << "退货数量为零，是不续继？" << "";
    QTest::newRow("-1 refused") << "-1" << 0 << "‘退货数量’应为大于0的数！！" << "";
}

void TestFrmBSTH::returnQuantityEntry()
{
    QFETCH(QString, typed);
    QFETCH(int, answer);
    QFETCH(QString, message);
    QFETCH(QString, cell);
    Msg::Script script;
    frmBSTH w;
    open(w, Sale1);
    // An answer is scripted only where a question is expected; the other rows show plain messages
    // or none.
    if (answer)
        script.answer(answer);
    enter(w, 1, frmBSTH::ColQty, typed);
    QCOMPARE(script.texts(), message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(w.grdData->textMatrix(1, frmBSTH::ColQty), cell.isEmpty() ? QStringLiteral("0.000") : cell);
    // A refused value must do both: leave the cell as it was and keep the editor open.
    QCOMPARE(w.mclsEdit->isCancelled(), cell.isEmpty());
}

// The sale price of 5.5 is the mark: 6 is above it and raises a question, where No keeps 5.500. A
// price of 0 is taken without a question, unlike a quantity of 0, and -1 is refused so that the
// cell keeps the 0.000 entered before.
void TestFrmBSTH::returnPriceEntry()
{
    Msg::Script script;
    frmBSTH w;
    open(w, Sale1);
    script.answer(Msg::AnsNo);
    enter(w, 1, frmBSTH::ColPrice, QStringLiteral("6"));
    QCOMPARE(script.texts(), QStringList{QStringLiteral("退货价格高于批发价？\n是否继续？")});
    QCOMPARE(w.grdData->textMatrix(1, frmBSTH::ColPrice), QStringLiteral("5.500"));
    QVERIFY(w.mclsEdit->isCancelled());
    script.clear();
    enter(w, 1, frmBSTH::ColPrice, QStringLiteral("0"));
    QCOMPARE(script.texts(), QStringList());
    QCOMPARE(w.grdData->textMatrix(1, frmBSTH::ColPrice), QStringLiteral("0.000"));
    enter(w, 1, frmBSTH::ColPrice, QStringLiteral("-1"));
    QCOMPARE(script.texts(), QStringList{QStringLiteral("‘退货单价’应为大于0的数！！")});
    QCOMPARE(w.grdData->textMatrix(1, frmBSTH::ColPrice), QStringLiteral("0.000"));
}

// A line set to 0 through the question is not written and its amount counts
// nowhere; with no line above 0 the save asks for a quantity.
void TestFrmBSTH::zeroLineIsNotWritten()
{
    SaleFixture::putStock(conn(), QStringLiteral("K02"), QStringLiteral("D005"), QString(), "5");
    // Two lines with different prices and stores, so that the total and the stored detail row show
    // which of them was written.
    ReturnFixture::sell(conn(), Sale2, {{D003, B1, HE, m("5"), m("2"), K01}, {QStringLiteral("D005"), QString(), HE, m("3"), m("2"), QStringLiteral("K02")}});
    Msg::Script script;
    frmBSTH w;
    open(w, Sale2);
    // The sale lines are rows 1 and 2; the count also takes in one row before and one after them.
    QCOMPARE(w.grdData->rows(), 4);
    // Nothing entered yet: the quantities read 0.000, as entered ones do.
    w.cmdSave->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("退货数量不能为零！！")});
    script.clear();
    // Yes confirms the zero. After that the save no longer complains of a zero quantity but asks
    // for a quantity to be entered, as no line is left to write.
    script.answer(Msg::AnsYes);
    enter(w, 1, frmBSTH::ColQty, QStringLiteral("0"));
    script.clear();
    w.cmdSave->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("请输入退货数量！")});
    enter(w, 2, frmBSTH::ColQty, QStringLiteral("1"));
    QCOMPARE(w.lblMoney->text(), QStringLiteral("3.00元"));
    QCOMPARE(w.grdData->textMatrix(1, frmBSTH::ColQty), QStringLiteral("0.000"));
    QCOMPARE(w.grdData->textMatrix(2, frmBSTH::ColQty), QStringLiteral("1.000"));
    script.clear();
    script.answer(Msg::AnsNo);
    w.cmdSave->click();
    QCOMPARE(script.texts(), (QStringList{QStringLiteral("单据保存成功，是否复核！！"), QStringLiteral("单据保存成功！！")}));
    // One detail row only, for the line above 0. Its stock id is that of the sale line, so the
    // goods go back to the store they were sold from.
    const RowSet lines = conn().query(QStringLiteral("SELECT MediID, thstockid FROM BTFormDetail WHERE BTFormNO = ?"), {w.txtFormNo->text()});
    QCOMPARE(lines.count(), 1);
    QCOMPARE(lines.value(0, 0).toString(), QStringLiteral("D005"));
    QCOMPARE(lines.value(0, 1).toString(), QStringLiteral("K02"));
    QCOMPARE(Money::fromStored(conn().scalar(QStringLiteral("SELECT THMoney FROM BTForm"))), m("3"));
}

// 片|板10|[盒]2, one 盒 sold: 0.3 and 0.7 盒 (6 and 14 片) close the line; a
// further 0.001 盒 entered while 0.7 was still open is refused by the save.
void TestFrmBSTH::smallestUnitsCloseTheLine()
{
    // One 盒 holds 2 x 10 = 20 片, so 0.3 is 6 and 0.7 is 14, and together they make exactly the 20
    // sold.
    SaleFixture::putStock(conn(), K01, QStringLiteral("D007"), B1, "5");
    ReturnFixture::sell(conn(), Sale2, {{QStringLiteral("D007"), B1, HE, m("15"), m("1"), K01}});
    Msg::Script script;
    frmBSTH a;
    open(a, Sale2);
    enter(a, 1, frmBSTH::ColQty, QStringLiteral("0.3"));
    QCOMPARE(a.grdData->textMatrix(1, frmBSTH::ColQty), QStringLiteral("0.300"));
    script.answer(Msg::AnsYes);
    a.cmdSave->click();
    QCOMPARE(a.state(), 4);

    // Both windows are opened before either saves, so each shows 0.700 as still allowed. The entry
    // of 0.001 passes against that shown figure; only the save of the second window meets the new
    // state of the database.
    frmBSTH b, late;
    open(b, Sale2);
    open(late, Sale2);
    QCOMPARE(b.grdData->textMatrix(1, frmBSTH::ColAllow), QStringLiteral("0.700"));
    enter(b, 1, frmBSTH::ColQty, QStringLiteral("0.7"));
    enter(late, 1, frmBSTH::ColQty, QStringLiteral("0.001"));
    script.clear();
    script.answer(Msg::AnsYes);
    b.cmdSave->click();
    QCOMPARE(b.state(), 4);
    // 6 + 14 = 20 smallest units returned, the whole line with no rounding remainder.
    QCOMPARE(Money::fromStored(conn().scalar(QStringLiteral("SELECT MinTHQuan FROM BSFormDetail WHERE BSFormNO = ?"), {Sale2})), m("20"));

    script.clear();
    // No answer is scripted, because the refusal comes before the question about checking. The
    // window gets no bill number, so nothing looks saved.
    late.cmdSave->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("药品[D007]可退货的最大数量\r\n为0.000(盒)...")});
    QCOMPARE(late.state(), 8);
    QVERIFY(late.txtFormNo->text().isEmpty());

    // A line returned in full is no longer offered: the bill opens with an empty first row.
    frmBSTH closed;
    open(closed, Sale2);
    QVERIFY(closed.grdData->textMatrix(1, frmBSTH::ColMedi).isEmpty());
}

void TestFrmBSTH::typedSaleNumber_data()
{
    QTest::addColumn<QString>("client");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");   // empty: taken
    // One message serves the three well-formed numbers that find nothing to return: an unknown
    // bill, another client's bill and an unchecked one. The wrong length and the wrong prefix have
    // a message of their own.
    const QString notFound = QStringLiteral("此批发单中不存在可退货药品\n或不存在此批发单！！");
    QTest::newRow("lower case is taken upper-cased") << C01 << Sale1.toLower() << "";
    QTest::newRow("19 characters") << C01 << Sale1.left(19) << "批发单号不正确！！";
    QTest::newRow("not a sale number") << C01 << QStringLiteral("BT202612140000011000") << "批发单号不正确！！";
    QTest::newRow("no such sale bill") << C01 << QStringLiteral("BS202612140000991000") << notFound;
    QTest::newRow("another client's sale bill") << C02 << Sale1 << notFound;
    QTest::newRow("an unchecked sale bill") << C01 << Sale2 << notFound;
}

void TestFrmBSTH::typedSaleNumber()
{
    QFETCH(QString, client);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    SaleFixture::Head h;
    h.formNo = Sale2;
    // Saved but not checked, for the last data row. It is there for the other rows too, where it
    // plays no part.
    SaleFixture::save(conn(), h, {{D003, B1, HE, m("5"), m("1"), K01}});
    Msg::Script script;
    frmBSTH w;
    chooseClient(w, client);
    w.txtBSFormNo->setText(typed);
    // Called directly in place of Enter. The return value tells whether the number was taken; a
    // refused one must leave the grid without lines.
    const bool taken = w.txtBSFormNo_Validate();
    QCOMPARE(taken, message.isEmpty());
    QCOMPARE(script.texts(), message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(w.grdData->textMatrix(1, frmBSTH::ColMedi), taken ? D003 : QString());
    if (taken)
        QCOMPARE(w.txtBSFormNo->text(), Sale1);
}

void TestFrmBSTH::clientChangedOnReopenedBillStartsANewOne()
{
    Msg::Script script;
    QString no;
    {
        frmBSTH w;
        open(w, Sale1);
        enter(w, 1, frmBSTH::ColQty, QStringLiteral("1"));
        // No leaves the bill saved but unchecked, which is what lets the second window reopen it
        // for editing.
        script.answer(Msg::AnsNo);
        w.cmdSave->click();
        no = w.txtFormNo->text();
    }
    frmBSTH w;
    w.ShowBTForm(no);
    QCOMPARE(w.state(), 3);
    QCOMPARE(w.saveMode(), QStringLiteral("EDIT"));
    // The saved bill belongs to C01. Mode NEW together with an empty number keeps a later save
    // from writing C02's return over it.
    chooseClient(w, C02);
    QCOMPARE(w.saveMode(), QStringLiteral("NEW"));
    QVERIFY(w.txtFormNo->text().isEmpty());
    QCOMPARE(w.cboClient->currentText(), C02);
    QVERIFY(w.grdData->textMatrix(1, frmBSTH::ColMedi).isEmpty());
}

// A sale-bill number typed over the shown bill without Enter is not saved
// with the shown bill's lines: the save shows that bill and asks for its
// quantities, nothing written.
void TestFrmBSTH::typedNumberWithoutEnterIsNotSaved()
{
    // Takes the 10 that Sale1 left of the 20 in stock. The price of 6.6 differs from Sale1's 5.5,
    // so the grid shows whose lines it holds.
    ReturnFixture::sell(conn(), Sale2, {{D003, B1, HE, m("6.6"), m("10"), K01}});
    Msg::Script script;
    frmBSTH w;
    open(w, Sale1);
    enter(w, 1, frmBSTH::ColQty, QStringLiteral("4"));
    // setText changes the box without Enter and without a call of txtBSFormNo_Validate, so box and
    // grid name different bills until the save.
    w.txtBSFormNo->setText(Sale2);
    script.clear();
    script.answer(Msg::AnsNo);
    w.cmdSave->click();
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM BTForm")).toInt(), 0);
    // The grid's bsFormNo property names the bill whose lines are shown, apart from what stands in
    // the box. The 4 entered for the first bill must not be carried over to the second.
    QCOMPARE(w.grdData->property("bsFormNo").toString(), Sale2);
    QCOMPARE(w.grdData->textMatrix(1, frmBSTH::ColBSPrice), QStringLiteral("6.600"));
    QCOMPARE(w.grdData->textMatrix(1, frmBSTH::ColQty), QStringLiteral("0.000"));
}

// Without check right 27 a save is a success and the action that asked for
// it goes on.
void TestFrmBSTH::saveWithoutCheckRightGoesOn()
{
    // Taken away before the window is built, since the state of the check button is tested
    // straight after construction.
    gCurUser.RightIndex[27 - 1] = QLatin1Char('0');
    Msg::Script script;
    frmBSTH w;
    QVERIFY(!w.cmdCheck->isEnabled());
    open(w, Sale1);
    enter(w, 1, frmBSTH::ColQty, QStringLiteral("2"));
    script.clear();
    // Nothing is scripted: without the right the question about checking is not put, and the save
    // ends in state 3.
    w.cmdSave->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("单据保存成功！！")});
    QCOMPARE(w.state(), 3);
    // A change after the save makes New ask whether to save first. Yes saves and then carries on
    // to an empty bill in state 1.
    enter(w, 1, frmBSTH::ColQty, QStringLiteral("3"));
    script.clear();
    script.answer(Msg::AnsYes);
    w.cmdNew->click();
    QCOMPARE(script.texts(), (QStringList{QStringLiteral("新建前是否保存单据？"), QStringLiteral("单据保存成功！！")}));
    QCOMPARE(w.state(), 1);
    QCOMPARE(w.saveMode(), QStringLiteral("NEW"));
    // Still one bill, now with quantity 3 instead of 2: the second save rewrote the first bill and
    // did not add another.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM BTForm")).toInt(), 1);
    QCOMPARE(Money::fromStored(conn().scalar(QStringLiteral("SELECT THQuantity FROM BTFormDetail"))), m("3"));
}

void TestFrmBSTH::returnerIsAnEnabledUser()
{
    Msg::Script script;
    frmBSTH w;
    open(w, Sale1);
    w.TxtTHsaler->setText(QStringLiteral("0003"));
    w.TxtTHsaler_Enter();
    const QString refused = QStringLiteral("没有编号为'0003'的销售员，请重新输入。");
    QCOMPARE(script.texts(), QStringList{refused});
    w.TxtTHsaler_Enter();   // the same id again: no second message
    QCOMPARE(script.texts(), QStringList{refused});
    enter(w, 1, frmBSTH::ColQty, QStringLiteral("1"));
    script.clear();
    // On leaving the field the same wrong id is reported only once, but the save reports it again,
    // so that a refused click has a visible reason. Nothing is written.
    w.cmdSave->click();
    QCOMPARE(script.texts(), QStringList{refused});
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM BTForm")).toInt(), 0);
    // An empty returner is a case of its own with its own message.
    w.TxtTHsaler->clear();
    script.clear();
    w.cmdSave->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("退货员不能为空！")});
}

void TestFrmBSTH::loadedUncheckedReturnShowsWhatIsLeft()
{
    ReturnFixture::save(conn(), ReturnFixture::head(QStringLiteral("BT202612140000011000"), Sale1),
                        {ReturnFixture::line(D003, B1, HE, "5.5", "3", K01)});
    ReturnFixture::save(conn(), ReturnFixture::head(QStringLiteral("BT202612140000021000"), Sale1),
                        {ReturnFixture::line(D003, B1, HE, "5.5", "2", K01)});
    // Only the second return is checked, so only its 2 count as returned: 10 - 2 = 8 are allowed.
    // The 3 of the loaded, unchecked bill are not taken off, and its total is 3 x 5.5 = 16.50.
    QCOMPARE(ReturnFixture::check(conn(), QStringLiteral("BT202612140000021000")), 0);
    frmBSTH w;
    w.ShowBTForm(QStringLiteral("BT202612140000011000"));
    QCOMPARE(w.state(), 3);
    QCOMPARE(w.grdData->textMatrix(1, frmBSTH::ColQty), QStringLiteral("3.000"));
    QCOMPARE(w.grdData->textMatrix(1, frmBSTH::ColAllow), QStringLiteral("8.000"));
    QCOMPARE(w.lblMoney->text(), QStringLiteral("16.50元"));
}

void TestFrmBSTH::picker()
{
    Msg::Script script;
    // A client without returnable bills: a message and no picker.
    bool shown = false;
    BillTreePicker::onShown = [&](BillTreePicker &) { shown = true; };
    // An empty string is the answer both when there is nothing to choose from and when the picker
    // is cancelled, so callers need not tell the two apart.
    QCOMPARE(frmSelBSForm::Init(C02), QString());
    QCOMPARE(script.texts(), QStringList{QStringLiteral("此批发客户没有可退销售单！！")});
    QVERIFY(!shown);

    script.clear();
    // Starts at -1 so that a hook that never ran cannot pass for a count.
    int reads = -1;
    BillTreePicker::onShown = [&](BillTreePicker &p) {
        p.cmdOK_Click();   // the client node: choose a bill first
        // OK with only the client node chosen must not accept the dialog; result 0 is Qt's value
        // for not accepted.
        QVERIFY(p.isVisible() || p.result() == 0);
        QCOMPARE(p.choice(), QStringLiteral("R"));
        p.NodeClick(QStringLiteral("C") + Sale1);   // the memo node chooses its bill
        QCOMPARE(p.choice(), Sale1);
        p.NodeClick(QStringLiteral("A") + Sale1);   // the same bill: not read again
        // Two different nodes of one bill were clicked, yet its lines were read once.
        reads = p.linesRead();
        // The splitter keeps the tree above 100 and the list above 5000 twips.
        // (The tree starts widened to show its bill numbers whole.)
        QVERIFY(!p.moveSplitter(2000));
        // Moving by -500 and then by 500 brings the splitter back to where it started, so the
        // refused -4500 is measured from the same place as the refused 2000.
        QVERIFY(p.moveSplitter(-500));
        QVERIFY(p.moveSplitter(500));
        QVERIFY(!p.moveSplitter(-4500));
        p.cmdOK_Click();
    };
    QCOMPARE(frmSelBSForm::Init(C01), Sale1);
    QCOMPARE(reads, 1);
    QCOMPARE(script.texts(), QStringList{QStringLiteral("请先选择‘批发单’信息！！")});
    // A bill chosen and then cancelled is dropped: Init returns an empty string, not the last
    // choice.
    BillTreePicker::onShown = [](BillTreePicker &p) {
        p.NodeClick(QStringLiteral("A") + Sale1);
        p.cmdCancel_Click();
    };
    QCOMPARE(frmSelBSForm::Init(C01), QString());
}

// Three drug classes: three groups with their subtotals and one total equal
// to their sum, amounts and quantities negative.
void TestFrmBSTH::printOutGroupsByClass()
{
    // A third class is added and D007 moved into it, so that the three lines of the bill fall into
    // three groups.
    conn().exec(QStringLiteral("INSERT INTO MediClass (ClassID, ClassName) VALUES ('03', '外用药')"));
    conn().exec(QStringLiteral("UPDATE MediInfo SET ClassID = '03' WHERE MediID = 'D007'"));
    SaleFixture::putStock(conn(), QStringLiteral("K02"), QStringLiteral("D005"), QString(), "5");
    SaleFixture::putStock(conn(), K01, QStringLiteral("D007"), B1, "5");
    ReturnFixture::sell(conn(), Sale2,
                        {{D003, B1, HE, m("5.5"), m("5"), K01},
                         {QStringLiteral("D005"), QString(), HE, m("3"), m("2"), QStringLiteral("K02")},
                         {QStringLiteral("D007"), B1, HE, m("15"), m("1"), K01}});
    Msg::Script script;
    frmBSTH w;
    open(w, Sale2);
    // 4 x 5.5 = 22.00, 1 x 3 = 3.00 and 0.5 x 15 = 7.50 make 32.50. The window shows these amounts
    // as positive, the print-out with a minus sign.
    enter(w, 1, frmBSTH::ColQty, QStringLiteral("4"));
    enter(w, 2, frmBSTH::ColQty, QStringLiteral("1"));
    enter(w, 3, frmBSTH::ColQty, QStringLiteral("0.5"));
    QCOMPARE(w.lblMoney->text(), QStringLiteral("32.50元"));
    script.answer(Msg::AnsYes);
    w.cmdSave->click();
    QCOMPARE(w.state(), 4);

    // Stays empty until a preview is asked for, which lets the end of the test prove that none
    // was. The hook copies the report, as it receives only a reference.
    std::optional<Rpt::Report> printed;
    frmBSTH::onPreview = [&](const Rpt::Report &r) { printed = r; };
    w.cmdPrint->click();
    QVERIFY(printed.has_value());
    const QString text = pdfText(*m_store, *printed);
    QVERIFY2(text.contains(QStringLiteral("批发退货单")), qPrintable(text));
    for (const char *part : {"西药", "中成药", "外用药", "-4.000", "-22.00", "-3.00", "-7.50", "-32.50", "康泰诊所"})
        QVERIFY2(text.contains(QString::fromUtf8(part)), qPrintable(QString::fromUtf8(part) + QLatin1Char('\n') + text));
    // One subtotal for each class and a single grand total.
    QCOMPARE(text.count(QStringLiteral("小计金额")), 3);
    QCOMPARE(text.count(QStringLiteral("合计金额")), 1);
    // The checked bill is signed by its checker.
    const QString checker = conn()
                                .scalar(QStringLiteral("SELECT TRIM(B.CheckerID) || '-' || TRIM(U.UserName) FROM BTForm B "
                                                       "INNER JOIN Users U ON U.UserID = B.CheckerID"))
                                .toString();
    // More than one character, because an empty id and name would still leave the dash between
    // them.
    QVERIFY(checker.size() > 1);
    QCOMPARE(printed->control(QStringLiteral("LblNote3_1")).caption, QStringLiteral("复核员：") + checker);
    QVERIFY2(text.contains(QStringLiteral("复核员：") + checker), qPrintable(text));

    // A returner no longer a user: no header row, nothing shown, the log has it.
    conn().exec(QStringLiteral("UPDATE BTForm SET salerthid = '0999'"));
    // Emptied first, or the report of the earlier print would pass for a new one.
    printed.reset();
    script.clear();
    w.cmdPrint->click();
    QVERIFY(!printed.has_value());
    QCOMPARE(script.texts(), QStringList());
}

// A sale line of 4 tablets at 0.0850 took in 0.34; returned as 1 and then 3
// tablets it refunds 0.09 and 0.25, the last return taking the remainder, and
// the client's returns grow by what the line took in, no more.
void TestFrmBSTH::splitReturnsRefundWhatTheLineTookIn()
{
    const QString sale = QStringLiteral("BS202612140000071000");
    SaleFixture::putStock(conn(), K01, QStringLiteral("D007"), QStringLiteral("B7"), "5");
    // Gives D007 a price for the unit PI, in which the line below is sold.
    conn().exec(QStringLiteral("INSERT INTO MediPriceInfo (MediID, UnitID, SalePrice, BatchPrice, BatchPrice1, BatchPrice2) "
                               "VALUES ('D007', 'PI', ?, ?, ?, ?)"),
                {m("0.1").toStored(), m("0.085").toStored(), m("0.08").toStored(), m("0.075").toStored()});
    ReturnFixture::sell(conn(), sale, {{QStringLiteral("D007"), QStringLiteral("B7"), QStringLiteral("PI"), m("0.085"), m("4"), K01, QString()}});
    // 4 x 0.085 = 0.34 exactly. Rounded one by one, the returns would give 0.085 as 0.09 and 0.255
    // as 0.26, together 0.35 and a cent too much; the last one therefore takes 0.34 - 0.09 = 0.25.
    QCOMPARE(Money::fromStored(conn().scalar(QStringLiteral("SELECT Amount FROM BSFormDetail WHERE BSFormNO = ?"), {sale})),
             m("0.34"));
    const Money before = ReturnFixture::clientReturns(conn(), QStringLiteral("C01"));
    QStringList refunds;
    // A new window for each return, so that the second reads from the database what the first has
    // already refunded. The quantity goes in through BillEntry::typeCell on a shown window, not by
    // a direct call of the entry handler.
    for (const char *qty : {"1", "3"}) {
        Msg::Script script;
        frmBSTH w;
        w.show();
        open(w, sale);
        w.TxtTHsaler_Enter();
        BillEntry::typeCell(w, 1, frmBSTH::ColQty, QString::fromLatin1(qty));
        script.clear();
        script.answer(Msg::AnsYes);
        w.cmdSave->click();
        QCOMPARE(script.texts(), (QStringList{QStringLiteral("单据保存成功，是否复核！！"), QStringLiteral("单据复核成功！！")}));
        const Money refund = Money::fromStored(
            conn().scalar(QStringLiteral("SELECT THMoney FROM BTForm WHERE BTFormNO = ?"), {w.txtFormNo->text()}));
        refunds << refund.toString(2);
        // The total on screen must be the amount stored, also for the return that takes the
        // remainder.
        QCOMPARE(w.lblMoney->text(), refund.toString(2) + QStringLiteral("元"));
    }
    QCOMPARE(refunds, (QStringList{QStringLiteral("0.09"), QStringLiteral("0.25")}));
    QCOMPARE(ReturnFixture::clientReturns(conn(), QStringLiteral("C01")) - before, m("0.34"));
}

// A sale number typed before the client takes the client from the bill and
// shows its lines, with no message; the returner, which the save needs, is
// asked for next.
void TestFrmBSTH::saleNumberBeforeClient()
{
    Msg::Script script;
    frmBSTH w;
    w.show();
    // Keyboard focus counts only in an active window; without this wait the focus check at the end
    // would have nothing to go by.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.txtBSFormNo->setFocus();
    QTest::keyClicks(w.txtBSFormNo, Sale1);
    QTest::keyClick(w.txtBSFormNo, Qt::Key_Return);
    QCOMPARE(script.texts(), QStringList());
    QCOMPARE(w.cboClient->currentText(), C01);
    QCOMPARE(w.txtBSFormNo->text(), Sale1);
    QCOMPARE(w.grdData->textMatrix(1, frmBSTH::ColMedi), D003);
    // The cast gives both sides the same pointer type, which QCOMPARE requires.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.TxtTHsaler));
}

// A number refused is refused once: Enter again, or the focus leaving the
// box, says nothing more until the number is changed.
void TestFrmBSTH::refusedNumberOnce()
{
    Msg::Script script;
    frmBSTH w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    chooseClient(w, C01);
    w.txtBSFormNo->setFocus();
    // Well formed but unknown, so it passes the test of its form and is refused by the lookup.
    QTest::keyClicks(w.txtBSFormNo, QStringLiteral("BS209912310000091000"));
    QTest::keyClick(w.txtBSFormNo, Qt::Key_Return);
    QTest::keyClick(w.txtBSFormNo, Qt::Key_Return);
    QTest::keyClick(w.txtBSFormNo, Qt::Key_Tab);
    QCOMPARE(script.texts(), QStringList{QStringLiteral("此批发单中不存在可退货药品\n或不存在此批发单！！")});
    // Tab does not get past a refused number: the focus stays in the box, though without a second
    // message.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.txtBSFormNo));
    // Changed, it is tested again.
    w.txtBSFormNo->selectAll();
    // Typing replaces the selected text. The new number is too short, so the other message comes,
    // and it is the second in a script that has not been cleared.
    QTest::keyClicks(w.txtBSFormNo, QStringLiteral("BS2099"));
    QTest::keyClick(w.txtBSFormNo, Qt::Key_Return);
    QCOMPARE(script.texts().size(), 2);
    QCOMPARE(script.texts().last(), QStringLiteral("批发单号不正确！！"));
}

// A number refused in the box and then the save: the save is refused too,
// and says why, never a click that does nothing.
void TestFrmBSTH::saveAfterRefusedNumberSaysWhy()
{
    Msg::Script script;
    frmBSTH w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    open(w, Sale1);
    // The entered quantity gives the window something to lose, which is why it asks about saving
    // before it turns to another bill.
    enter(w, 1, frmBSTH::ColQty, QStringLiteral("2"));
    w.txtBSFormNo->setFocus();
    w.txtBSFormNo->selectAll();
    QTest::keyClicks(w.txtBSFormNo, QStringLiteral("BS209912310000091000"));
    // Not saved before another bill is shown; the number is refused.
    script.answer(Msg::AnsNo);
    QTest::keyClick(w.txtBSFormNo, Qt::Key_Return);
    const QString refused = QStringLiteral("此批发单中不存在可退货药品\n或不存在此批发单！！");
    QCOMPARE(script.texts(), (QStringList{QStringLiteral("新建前是否保存单据？"), refused}));
    script.clear();
    // Enter would stay silent on this number by now, but the save gives the reason again. It
    // writes nothing, neither under the refused number nor for the lines of Sale1.
    w.cmdSave->click();
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM BTForm")).toInt(), 0);
    QCOMPARE(script.texts(), QStringList{refused});
}

// Builds the application object that the widgets need and then runs the slots of the class.
QTEST_MAIN(TestFrmBSTH)
#include "tst_frmbsth.moc"
