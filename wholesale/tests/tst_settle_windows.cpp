// The client settlement windows offscreen on a store database, answers
// scripted: the by-bill road from the client's open bills to the checked
// settlement and its print, the amount entry, the refreshed due at the save,
// a client change on a saved bill, a save without the check right; the
// by-line road through the picker or a typed number, its amount entry and
// print.
#include "BillTreePicker.h"
#include "ClientSettleFixture.h"
#include "FlexGrid.h"
#include "FrmBSJkByMedi.h"
#include "Globals.h"
#include "MessageService.h"
#include "RptRender.h"
#include "TestSupport.h"
#include "clsEditGrid.h"
#include "frmBSJKForm.h"
#include "modFunction.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTreeWidget>
#include <QPushButton>
#include <QtTest>

using namespace ClientSettleFixture;

namespace {
// Fetched anew on each call instead of being kept, because every test gets its own store; call it
// only once init() has created that store.
Connection &conn()
{
    return DataEnv::instance().Conn();
}

const QString BS1 = QStringLiteral("BS202612140000011000");
const QString BS2 = QStringLiteral("BS202612140000021000");
const QString BT1 = QStringLiteral("BT202612140000011000");
const QString Kangtai = QStringLiteral("C01-康泰诊所");
const QString Second = QStringLiteral("C02-二号客户");

// Stands in for typing into the grid: the cursor is put on the cell, then the window's finish
// handler runs directly, without an open editor. The handler gets a local copy of the text, so the
// tests read the outcome from the grid cells and from mclsEdit, not from the passed value.
template <class W>
void enter(W &w, int row, int col, const QString &value)
{
    w.grdData->setRow(row);
    w.grdData->setCol(col);
    QString v = value;
    w.mclsEdit_FinishInput(v, row, col);
}

// The click handler is called by hand after the index is set, as the real combo would do for a
// user's choice. The text must match an entry exactly: findText() gives -1 otherwise, and the
// combo would then have no selection.
template <class W>
void chooseClient(W &w, const QString &text)
{
    w.cboClient->setCurrentIndex(w.cboClient->findText(text));
    w.cboClient_Click();
}

// Renders the report to a PDF and reads it back through the external pdftotext tool, which must be
// on the path; "-" sends the text to standard output. A failed export returns its error text, so
// the caller's contains() check fails and shows the reason.
QString pdfText(const Rpt::Report &r, const QString &file)
{
    QString error;
    if (!Rpt::exportPdf(r, file, &error))
        return error;
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Reads several cells of one row in the order the columns are listed, so one QCOMPARE can check a
// whole line against a list.
QStringList cells(FlexGrid *g, int row, std::initializer_list<int> cols)
{
    QStringList out;
    for (int c : cols)
        out << g->textMatrix(row, c);
    return out;
}

// Starts from a blank LoginUser so nothing of the previous user stays. The rights are one
// character each, '1' for granted, with right n at index n - 1.
void login(const QString &userId, const QString &rights)
{
    gCurUser = LoginUser();
    gCurUser.UserID = userId;
    gCurUser.UserName = QStringLiteral("操作员") + userId;
    gCurUser.RightIndex = rights;
}
}

// Qt Test runs init() and cleanup() around every test function and around every row of the _data
// tables, so no test sees the bills or the booked client money of another. The window states the
// tests rely on are 1 for a new bill, 3 for saved but unchecked and 4 for checked.
class TestClientSettleWindows : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void byBillMainRoad();
    void byBillEntry_data();
    void byBillEntry();
    void byBillRefusals();
    void clientChangeStartsANewBill();
    void saveWithoutTheCheckRight();
    void byLineMainRoad();
    void byLineEntry_data();
    void byLineEntry();
    void byLineTypedNumber();
    void byLineSavesTheShownBill();

private:
    // Owns the database of the running test and also names the file into which a test writes its
    // PDF.
    std::unique_ptr<TestStore> m_store;
};

// The store comes first, since seeding goes through conn(). The login has 100 rights, all granted,
// so a test that needs a missing right has to log in again before it creates its window.
void TestClientSettleWindows::init()
{
    m_store = std::make_unique<TestStore>();
    ClientSettleFixture::seed(conn());
    gShopId = QStringLiteral("1000");
    login(QStringLiteral("0001"), QString(100, QLatin1Char('1')));
    gVersion.Edition = 1;
    gSysPara.ShopName = QStringLiteral("测试药房");
}

// Runs after a failed test too. The hooks are static and hold lambdas that refer to locals of the
// test, so they must be emptied before another test opens a window. The windows are locals as well
// and are gone by the time the store is released.
void TestClientSettleWindows::cleanup()
{
    frmBSJKForm::onPreview = nullptr;
    FrmBSJkByMedi::onPreview = nullptr;
    BillTreePicker::onShown = nullptr;
    m_store.reset();
    gCurUser = LoginUser();
}

// A sale of 100.00 and a return of 30.00: 80 with the rest written off and
// the whole return; saved, checked, booked, printed, not offered again.
void TestClientSettleWindows::byBillMainRoad()
{
    // BS2 is there to carry the return and is never settled itself, which makes it the one bill
    // still offered at the end.
    sale(conn(), BS1, {"100"});
    sale(conn(), BS2, {"50"});
    giveBack(conn(), BT1, BS2, "30");

    Msg::Script script;
    frmBSJKForm w;
    chooseClient(w, Kangtai);
    QCOMPARE(w.openBills(), (QStringList{BS1, BS2, BT1}));
    // The number is typed in lower case; the line must show it in its stored upper-case form.
    enter(w, 1, frmBSJKForm::ColForm, BS1.toLower());
    QCOMPARE(cells(w.grdData, 1, {frmBSJKForm::ColForm, frmBSJKForm::ColMoney, frmBSJKForm::ColDue}),
             (QStringList{BS1, "100.00", "100.00"}));
    // The answer has to be queued before the entry, because the question comes up inside the
    // finish handler. With Yes the difference 100.00 - 80.00 = 20.00 is written off and nothing
    // stays open; with No it would stay open.
    script.answer(Msg::AnsYes);
    enter(w, 1, frmBSJKForm::ColSettle, QStringLiteral("80"));
    QCOMPARE(script.texts(), QStringList{"输入的结款金额不等于应结金额，是否将其差额作为抹零金额？"});
    QCOMPARE(cells(w.grdData, 1, {frmBSJKForm::ColSettle, frmBSJKForm::ColLast, frmBSJKForm::ColErase}),
             (QStringList{"80.00", "0.00", "20.00"}));
    script.clear();
    enter(w, 2, frmBSJKForm::ColForm, BT1);
    QCOMPARE(w.grdData->textMatrix(2, frmBSJKForm::ColDue), QStringLiteral("-30.00"));
    // A return is settled with a negative amount, so 30 turns into -30.00. That equals the whole
    // due, hence no question is asked. The total becomes 80.00 - 30.00 = 50.00.
    enter(w, 2, frmBSJKForm::ColSettle, QStringLiteral("30"));
    QCOMPARE(w.grdData->textMatrix(2, frmBSJKForm::ColSettle), QStringLiteral("-30.00"));
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join('\n')));
    QCOMPARE(w.lblMoney->text(), QStringLiteral("50.00元"));

    // One Yes is enough: it answers the check question after the save, and the second text is only
    // a message.
    script.answer(Msg::AnsYes);
    w.cmdSave->click();
    QCOMPARE(script.texts(), (QStringList{"单据保存成功，是否复核！！", "单据复核成功！！"}));
    QCOMPARE(w.state(), 4);
    const QString no = w.txtFormNo->text();
    // The number ends with the shop id that init() set.
    QVERIFY2(no.startsWith(QLatin1String("BJ")) && no.endsWith(QLatin1String("1000")) && no.size() == 20, qPrintable(no));
    const RowSet head = conn().query(QStringLiteral("SELECT RestMoney, SettleMoney, LastMoney, EraseMoney FROM BJForm "
                                                    "WHERE BJFormNO = ?"),
                                     {no});
    // The head sums both lines with their signs: due 100 - 30 = 70, settled 80 - 30 = 50, left
    // open 0, written off 20. So 70 = 50 + 0 + 20 holds for the head as it does for each line.
    QCOMPARE(Money::fromStored(head.value(0, 0)), m("70"));
    QCOMPARE(Money::fromStored(head.value(0, 1)), m("50"));
    QCOMPARE(Money::fromStored(head.value(0, 2)), Money());
    QCOMPARE(Money::fromStored(head.value(0, 3)), m("20"));
    // The client's totals move with the check, not with the save alone.
    QCOMPARE(clientMoney(conn(), QStringLiteral("C01"), "SettleMoney"), m("50"));
    QCOMPARE(clientMoney(conn(), QStringLiteral("C01"), "EraseMoney"), m("20"));

    // A second window reads the bill from the database, which shows that the sign of the return
    // line and the checked state were stored and not just kept in the first grid.
    frmBSJKForm loaded;
    loaded.LoadBill(no);
    QCOMPARE(cells(loaded.grdData, 2, {frmBSJKForm::ColForm, frmBSJKForm::ColDue, frmBSJKForm::ColSettle}),
             (QStringList{BT1, "-30.00", "-30.00"}));
    QCOMPARE(loaded.state(), 4);

    QString text;
    // The hook must be set before the click. It turns the report into text at once, while the
    // reference it receives is valid.
    frmBSJKForm::onPreview = [&](const Rpt::Report &r) { text = pdfText(r, m_store->env.file(QStringLiteral("bj.pdf"))); };
    w.cmdPrint->click();
    for (const QString &t : {QStringLiteral("批发结款单"), QStringLiteral("结款单号：") + no, BT1, QStringLiteral("-30.00"),
                             QStringLiteral("批发客户：C01-康泰诊所")})
        QVERIFY2(text.contains(t), qPrintable(t + QStringLiteral(" missing in:\n") + text));

    script.clear();
    frmBSJKForm again;
    chooseClient(again, Kangtai);
    // BS1 counts as closed although only 80.00 was paid, since the written-off 20.00 closes the
    // rest.
    QCOMPARE(again.openBills(), QStringList{BS2});
}

void TestClientSettleWindows::byBillEntry_data()
{
    QTest::addColumn<QString>("bill");
    QTest::addColumn<QString>("typed");
    // The scripted reply to the difference question; 0 means that none is queued.
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("expected");   // settled, open, written off; empty: refused
    // Whether the difference question must appear, which is checked apart from the amounts.
    QTest::addColumn<bool>("asked");
    QTest::newRow("100.00, 100") << "BS" << "100" << 0 << QStringList{"100.00", "0.00", "0.00"} << false;
    QTest::newRow("100.00, 80, Yes") << "BS" << "80" << int(Msg::AnsYes) << QStringList{"80.00", "0.00", "20.00"} << true;
    QTest::newRow("100.00, 80, No") << "BS" << "80" << int(Msg::AnsNo) << QStringList{"80.00", "20.00", "0.00"} << true;
    // An amount above the due is cut to it, so no difference is left to ask about, even with a Yes
    // waiting.
    QTest::newRow("100.00, 120 is cut") << "BS" << "120" << int(Msg::AnsYes) << QStringList{"100.00", "0.00", "0.00"} << false;
    // On a sale the minus sign is kept, so the open rest grows: 100.00 - (-80.00) = 180.00.
    QTest::newRow("100.00, -80 stays negative") << "BS" << "-80" << int(Msg::AnsNo) << QStringList{"-80.00", "180.00", "0.00"}
                                                << true;
    QTest::newRow("100.00, 80, Cancel") << "BS" << "80" << int(Msg::AnsCancel) << QStringList() << true;
    // The amount is rounded to 80.01 before the difference is taken, so the two parts still add up
    // to 100.00: 80.01 + 19.99.
    QTest::newRow("100.00, 80.005, Yes in whole fen") << "BS" << "80.005" << int(Msg::AnsYes)
                                                      << QStringList{"80.01", "0.00", "19.99"} << true;
    QTest::newRow("100.00, 80.005, No in whole fen") << "BS" << "80.005" << int(Msg::AnsNo)
                                                     << QStringList{"80.01", "19.99", "0.00"} << true;
    // On a return the typed sign does not matter: 80 and -80 both settle -80.00 and leave -20.00.
    QTest::newRow("-100.00, 80, No") << "BT" << "80" << int(Msg::AnsNo) << QStringList{"-80.00", "-20.00", "0.00"} << true;
    QTest::newRow("-100.00, -80, No") << "BT" << "-80" << int(Msg::AnsNo) << QStringList{"-80.00", "-20.00", "0.00"} << true;
    // The cut goes by size, not by sign: 150 against -100.00 gives -100.00.
    QTest::newRow("-100.00, 150 is cut") << "BT" << "150" << 0 << QStringList{"-100.00", "0.00", "0.00"} << false;
    QTest::newRow("0 refused") << "BS" << "0" << 0 << QStringList() << false;
}

void TestClientSettleWindows::byBillEntry()
{
    QFETCH(QString, bill);
    QFETCH(QString, typed);
    QFETCH(int, answer);
    QFETCH(QStringList, expected);
    QFETCH(bool, asked);
    sale(conn(), BS1, {"100"});
    // BS2 is 150 so that it can carry a return of 100, which gives BT1 the same size of due as BS1
    // with the opposite sign.
    sale(conn(), BS2, {"150"});
    giveBack(conn(), BT1, BS2, "100");
    Msg::Script script;
    frmBSJKForm w;
    chooseClient(w, Kangtai);
    enter(w, 1, frmBSJKForm::ColForm, bill == QLatin1String("BS") ? BS1 : BT1);
    // Drops whatever was shown while the line was set up, so the texts checked below come from the
    // amount entry alone.
    script.clear();
    if (answer)
        script.answer(answer);
    enter(w, 1, frmBSJKForm::ColSettle, typed);
    QCOMPARE(script.texts().contains(QStringLiteral("输入的结款金额不等于应结金额，是否将其差额作为抹零金额？")), asked);
    // A refused entry has to cancel the edit and leave the cell at 0.00. The zero and the Cancel
    // case share this branch, but only zero has a message of its own.
    if (expected.isEmpty()) {
        QVERIFY(w.mclsEdit->isCancelled());
        QCOMPARE(w.grdData->textMatrix(1, frmBSJKForm::ColSettle), QStringLiteral("0.00"));
        if (typed == QLatin1String("0"))
            QCOMPARE(script.texts(), (QStringList{"‘结款金额’应为大于0的数！！"}));
        return;
    }
    QCOMPARE(cells(w.grdData, 1, {frmBSJKForm::ColSettle, frmBSJKForm::ColLast, frmBSJKForm::ColErase}), expected);
}

// Another client's bill is not taken; a due that fell since the line was
// typed refuses the save and is read again, nothing written.
void TestClientSettleWindows::byBillRefusals()
{
    sale(conn(), BS1, {"100"});
    sale(conn(), BS2, {"40"}, QStringLiteral("C02"));
    Msg::Script script;
    frmBSJKForm w;
    chooseClient(w, Kangtai);
    script.clear();
    enter(w, 1, frmBSJKForm::ColForm, BS2);
    QCOMPARE(script.texts(), (QStringList{"批发客户‘C01-康泰诊所’不存在‘BS202612140000021000’未结款单据！！"}));
    QVERIFY(w.grdData->textMatrix(1, frmBSJKForm::ColForm).isEmpty());

    enter(w, 1, frmBSJKForm::ColForm, BS1);
    // No leaves 20.00 open, so the line is valid when typed and only the later change of the due
    // can stop the save.
    script.answer(Msg::AnsNo);
    enter(w, 1, frmBSJKForm::ColSettle, QStringLiteral("80"));
    const QString other = QStringLiteral("BJ202612140000091000");
    // The figures are due, settled, left open and written off: 100 = 40 + 60 + 0. Checking this
    // second settlement lowers the due of BS1 to 60.00 behind the open window, which still shows
    // 100.00.
    saveBJ(conn(), other, QStringLiteral("C01"), {{BS1, m("100"), m("40"), m("60"), Money()}});
    QCOMPARE(checkBy(conn(), QStringLiteral("BJFormCheck"), other), 0);
    script.clear();
    w.cmdSave->click();
    QCOMPARE(script.texts(),
             (QStringList{"单据‘BS202612140000011000’的应结金额已改变，已重新读取，请重新输入结款金额！！"}));
    // The line takes the new due and its amount goes back to 0.00, so the user must enter it again
    // and an amount typed against the old due is not kept.
    QCOMPARE(cells(w.grdData, 1, {frmBSJKForm::ColDue, frmBSJKForm::ColSettle}), (QStringList{"60.00", "0.00"}));
    // No number was given out, the one BJForm row is the other settlement, and the client's 40
    // comes from that one too.
    QCOMPARE(w.txtFormNo->text(), QString());
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM BJForm")).toInt(), 1);
    QCOMPARE(clientMoney(conn(), QStringLiteral("C01"), "SettleMoney"), m("40"));
}

// Another client chosen for a saved, unchanged bill starts a new one: the
// next save writes a new number, the first bill keeps its line.
void TestClientSettleWindows::clientChangeStartsANewBill()
{
    sale(conn(), BS1, {"100"});
    sale(conn(), BS2, {"40"}, QStringLiteral("C02"));
    Msg::Script script;
    frmBSJKForm w;
    chooseClient(w, Kangtai);
    enter(w, 1, frmBSJKForm::ColForm, BS1);
    enter(w, 1, frmBSJKForm::ColSettle, QStringLiteral("100"));
    // No to the check question leaves the bill saved but unchecked, state 3.
    script.answer(Msg::AnsNo);
    w.cmdSave->click();
    QCOMPARE(w.state(), 3);
    const QString first = w.txtFormNo->text();
    chooseClient(w, Second);
    // The number must be cleared along with the state; if it stayed, the next save would go to the
    // first bill and replace its client and line.
    QCOMPARE(w.state(), 1);
    QCOMPARE(w.txtFormNo->text(), QString());
    enter(w, 1, frmBSJKForm::ColForm, BS2);
    enter(w, 1, frmBSJKForm::ColSettle, QStringLiteral("40"));
    script.answer(Msg::AnsNo);
    w.cmdSave->click();
    QVERIFY(w.txtFormNo->text() != first);
    QCOMPARE(conn().scalar(QStringLiteral("SELECT ClientID FROM BJForm WHERE BJFormNO = ?"), {first}).toString(), QStringLiteral("C01"));
    QCOMPARE(conn().scalar(QStringLiteral("SELECT FormNo FROM BJFormDetail WHERE BJFormNo = ?"), {first}).toString(), BS1);
}

// Without right 31 a save succeeds without the check question, and a client
// change that asked for the save goes on.
void TestClientSettleWindows::saveWithoutTheCheckRight()
{
    sale(conn(), BS1, {"100"});
    sale(conn(), BS2, {"40"}, QStringLiteral("C02"));
    QString rights(100, QLatin1Char('1'));
    // Index 30 holds right 31. The login must come before the window is created, because the check
    // button is tested straight after.
    rights[30] = QLatin1Char('0');
    login(QStringLiteral("0007"), rights);
    Msg::Script script;
    frmBSJKForm w;
    QVERIFY(!w.cmdCheck->isEnabled());
    chooseClient(w, Kangtai);
    enter(w, 1, frmBSJKForm::ColForm, BS1);
    enter(w, 1, frmBSJKForm::ColSettle, QStringLiteral("100"));
    script.clear();
    // This Yes is for the question whether to save before the client changes. The save then ends
    // with a plain message instead of the check question, so no second answer is needed.
    script.answer(Msg::AnsYes);
    chooseClient(w, Second);
    QCOMPARE(script.texts(), (QStringList{"数据已经改变,重新选择前是否保存单据？", "单据保存成功！！"}));
    // The change goes on after the save: the new client is selected on an empty bill and only that
    // client's bill is offered, while the first settlement sits in the store without a checker.
    QCOMPARE(w.cboClient->currentText(), Second);
    QCOMPARE(w.state(), 1);
    QCOMPARE(w.openBills(), QStringList{BS2});
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM BJForm WHERE ClientID = 'C01' AND CheckerID = ''")).toInt(), 1);
}

// A sale of 33.33, 33.33, 33.34 with 50.00 settled by bill: the picker shows
// what is settled, the open lines come offered in full, one is lowered and
// written off; the check books it, the print sums it, nothing stays offered.
void TestClientSettleWindows::byLineMainRoad()
{
    sale(conn(), BS1, {"33.33", "33.33", "33.34"});
    const QString bj = QStringLiteral("BJ202612140000091000");
    // Settling 50.00 by bill fills the lines from the first on: 33.33 on line one, 16.67 on line
    // two, nothing on line three. That leaves 16.66 and 33.34 open.
    saveBJ(conn(), bj, QStringLiteral("C01"), {{BS1, m("100"), m("50"), m("50"), Money()}});
    QCOMPARE(checkBy(conn(), QStringLiteral("BJFormCheck"), bj), 0);

    Msg::Script script;
    FrmBSJkByMedi w;
    chooseClient(w, Kangtai);
    QStringList settledShown;
    // Drives the picker from inside its own hook, so it must be set before the button is clicked.
    // A failed QCOMPARE in the lambda leaves only the lambda, which is why the collected amounts
    // are compared again outside.
    BillTreePicker::onShown = [&](BillTreePicker &p) {
        QCOMPARE(p.windowTitle(), QStringLiteral("按批发单退货"));
        QCOMPARE(p.tvwOrder->topLevelItem(0)->text(0), QStringLiteral("C01"));
        QCOMPARE(p.tvwOrder->topLevelItem(0)->child(0)->text(0), QStringLiteral("单号:") + BS1);
        p.cmdOK_Click();   // the client node: a bill is asked for
        // Bill nodes are keyed by "B" and the bill number; choosing one fills the detail list,
        // whose column 6 is the settled amount with three decimals.
        p.NodeClick(QStringLiteral("B") + BS1);
        for (int i = 0; i < p.lvwOrderDetail->topLevelItemCount(); ++i)
            settledShown << p.lvwOrderDetail->topLevelItem(i)->text(6);
        p.cmdOK_Click();
    };
    w.cmdBrowJTH->click();
    QCOMPARE(script.texts(), QStringList{"请先选择‘批发/批退单’信息！！"});
    QCOMPARE(settledShown, (QStringList{"33.330", "16.670", "0.000"}));
    QCOMPARE(w.txtJHFormNo->text(), BS1);
    // Only the two open lines are taken over, in rows 1 and 2; the count also includes row 0 and
    // one row after them.
    QCOMPARE(w.grdData->rows(), 4);
    // The settled column comes filled with the full due, 33.33 - 16.67 = 16.66, so a line that is
    // paid in full needs no entry.
    QCOMPARE(cells(w.grdData, 1, {FrmBSJkByMedi::ColMedi, FrmBSJkByMedi::ColMoney, FrmBSJkByMedi::ColDue,
                                  FrmBSJkByMedi::ColSettle, FrmBSJkByMedi::ColErase, FrmBSJkByMedi::ColLast,
                                  FrmBSJkByMedi::ColRoom}),
             (QStringList{"D003", "33.33", "16.66", "16.66", "0.00", "0.00", "K01"}));
    QCOMPARE(w.grdData->textMatrix(2, FrmBSJkByMedi::ColDue), QStringLiteral("33.34"));
    script.clear();
    script.answer(Msg::AnsYes);
    // Lowering 33.34 to 30 with Yes writes off 3.34, and the total becomes 16.66 + 30.00 = 46.66.
    enter(w, 2, FrmBSJkByMedi::ColSettle, QStringLiteral("30"));
    QCOMPARE(cells(w.grdData, 2, {FrmBSJkByMedi::ColSettle, FrmBSJkByMedi::ColErase, FrmBSJkByMedi::ColLast}),
             (QStringList{"30.00", "3.34", "0.00"}));
    QCOMPARE(w.lblMoney->text(), QStringLiteral("46.66元"));

    script.clear();
    script.answer(Msg::AnsYes);
    w.cmdSave->click();
    QCOMPARE(script.texts(), (QStringList{"单据保存成功，是否复核！！", "单据复核成功！！"}));
    QCOMPARE(w.state(), 4);
    // Line two reaches 33.33 from both settlements, 16.67 + 16.66. Line three shows 30.00 because
    // the write-off is not counted as settled.
    QCOMPARE(lineSettled(conn(), BS1), (QStringList{"33.33", "33.33", "30.00"}));
    // The earlier 50.00 plus 46.66 gives 96.66, and with the 3.34 written off the sale of 100.00
    // is used up, so it is marked as over.
    QCOMPARE(clientMoney(conn(), QStringLiteral("C01"), "SettleMoney"), m("96.66"));
    QCOMPARE(clientMoney(conn(), QStringLiteral("C01"), "EraseMoney"), m("3.34"));
    QCOMPARE(conn().scalar(QStringLiteral("SELECT jkover FROM BSForm WHERE BSFormNO = ?"), {BS1}).toInt(), 1);

    QString text;
    FrmBSJkByMedi::onPreview = [&](const Rpt::Report &r) { text = pdfText(r, m_store->env.file(QStringLiteral("bm.pdf"))); };
    script.clear();
    w.cmdPrint->click();
    // The sums cover the two printed lines: amount 33.33 + 33.34 = 66.67, due 16.66 + 33.34 =
    // 50.00, settled 46.66, written off 3.34.
    for (const QString &t : {QStringLiteral("批发客户按药品结款"), QStringLiteral("批发单号：") + BS1, QStringLiteral("66.67"),
                             QStringLiteral("50.00"), QStringLiteral("46.66"), QStringLiteral("3.34"),
                             QStringLiteral("批发客户：康泰诊所")})
        QVERIFY2(text.contains(t), qPrintable(t + QStringLiteral(" missing in:\n") + text));

    script.clear();
    bool shown = false;
    // Replaces the hook that drove the picker; this one only notes whether a picker opens at all.
    // With nothing open the window must give its message instead.
    BillTreePicker::onShown = [&](BillTreePicker &) { shown = true; };
    FrmBSJkByMedi again;
    chooseClient(again, Kangtai);
    again.cmdBrowJTH->click();
    QVERIFY(!shown);
    QCOMPARE(script.texts(), QStringList{"此批发商没有可结款的单据！！"});
    script.clear();
    QVERIFY(!again.LoadBillLines(BS1));
    QCOMPARE(script.texts(), QStringList{"此批发客户没有要结款的单据"});
}

void TestClientSettleWindows::byLineEntry_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("answer");
    // Written off comes before open here, the other way round from the by-bill table.
    QTest::addColumn<QStringList>("expected");   // settled, written off, open; empty: refused
    QTest::newRow("30, No") << "30" << int(Msg::AnsNo) << QStringList{"-30.00", "0.00", "-20.00"};
    QTest::newRow("-30, Yes") << "-30" << int(Msg::AnsYes) << QStringList{"-30.00", "-20.00", "0.00"};
    QTest::newRow("70 is cut") << "70" << 0 << QStringList{"-50.00", "0.00", "0.00"};
    // Rounded to -30.01 first, so the written-off rest is -50.00 + 30.01 = -19.99.
    QTest::newRow("30.005, Yes in whole fen") << "30.005" << int(Msg::AnsYes) << QStringList{"-30.01", "-19.99", "0.00"};
    QTest::newRow("30, Cancel") << "30" << int(Msg::AnsCancel) << QStringList();
    QTest::newRow("0 refused") << "0" << 0 << QStringList();
}

// A return line due -50.00; the typed amount is made negative; saved signed.
void TestClientSettleWindows::byLineEntry()
{
    QFETCH(QString, typed);
    QFETCH(int, answer);
    QFETCH(QStringList, expected);
    // The sale only carries the return; the lines loaded below are those of BT1.
    sale(conn(), BS1, {"80"});
    giveBack(conn(), BT1, BS1, "50");
    Msg::Script script;
    FrmBSJkByMedi w;
    chooseClient(w, Kangtai);
    QVERIFY(w.LoadBillLines(BT1));
    QCOMPARE(w.grdData->textMatrix(1, FrmBSJkByMedi::ColDue), QStringLiteral("-50.00"));
    QCOMPARE(w.grdData->textMatrix(1, FrmBSJkByMedi::ColSettle), QStringLiteral("-50.00"));
    if (answer)
        script.answer(answer);
    enter(w, 1, FrmBSJkByMedi::ColSettle, typed);
    if (expected.isEmpty()) {
        // The line came filled with its full due, so a refused entry goes back to -50.00 and not
        // to 0.00 as in the by-bill window.
        QVERIFY(w.mclsEdit->isCancelled());
        QCOMPARE(w.grdData->textMatrix(1, FrmBSJkByMedi::ColSettle), QStringLiteral("-50.00"));
        if (typed == QLatin1String("0"))
            QCOMPARE(script.texts(), (QStringList{"‘结款金额’应为大于0的数！！"}));
        return;
    }
    QCOMPARE(cells(w.grdData, 1, {FrmBSJkByMedi::ColSettle, FrmBSJkByMedi::ColErase, FrmBSJkByMedi::ColLast}), expected);
    script.clear();
    script.answer(Msg::AnsNo);
    w.cmdSave->click();
    QCOMPARE(w.state(), 3);
    // Needs no condition, since the test saves a single line. The stored values must carry the
    // same signs as the grid showed.
    const RowSet stored = conn().query(QStringLiteral("SELECT settlemoney, erasemoney, lastmoney FROM bjkmformdetail"));
    QCOMPARE(Money::fromStored(stored.value(0, 0)).toString(2), expected.at(0));
    QCOMPARE(Money::fromStored(stored.value(0, 1)).toString(2), expected.at(1));
    QCOMPARE(Money::fromStored(stored.value(0, 2)).toString(2), expected.at(2));
}

// A number typed into the bill box (Enter) loads that bill's open lines as
// the picker does; another client's bill is not taken and the grid stays.
void TestClientSettleWindows::byLineTypedNumber()
{
    sale(conn(), BS1, {"10", "20"});
    sale(conn(), BS2, {"40"}, QStringLiteral("C02"));
    Msg::Script script;
    FrmBSJkByMedi w;
    chooseClient(w, Kangtai);
    w.txtJHFormNo->setText(BS1.toLower());
    w.txtJHFormNo_KeyDown();
    QCOMPARE(w.txtJHFormNo->text(), BS1);
    QCOMPARE(w.grdData->rows(), 4);
    // The loaded lines count as an unsaved bill, so taking another number asks first. No gives up
    // the save, but the lines stay because the new number is then refused.
    script.answer(Msg::AnsNo);
    w.txtJHFormNo->setText(BS2);
    w.txtJHFormNo_KeyDown();
    QCOMPARE(script.texts(), (QStringList{"新建前是否保存单据？", "此批发客户没有要结款的单据"}));
    // The refused number is replaced in the box by the bill whose lines are still shown, so box
    // and grid agree.
    QCOMPARE(w.txtJHFormNo->text(), BS1);
    QCOMPARE(w.grdData->rows(), 4);
    QCOMPARE(w.grdData->textMatrix(2, FrmBSJkByMedi::ColMedi), QStringLiteral("D003"));
}

// A number typed into the bill box but not taken (no Enter) does not carry
// the shown lines over to that bill: the save names the bill they came from.
void TestClientSettleWindows::byLineSavesTheShownBill()
{
    sale(conn(), BS1, {"10"});
    sale(conn(), BS2, {"20"});
    Msg::Script script;
    FrmBSJkByMedi w;
    chooseClient(w, Kangtai);
    QVERIFY(w.LoadBillLines(BS1));
    // Only the text changes here; the key handler is not called, so the grid still holds the line
    // of BS1.
    w.txtJHFormNo->setText(BS2);
    script.answer(Msg::AnsNo);
    w.cmdSave->click();
    QCOMPARE(w.state(), 3);
    // Trimmed so that padding in the stored column does not decide the comparison. The box is set
    // back to BS1 as well, matching what was saved.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT formno FROM bjkmform")).toString().trimmed(), BS1);
    QCOMPARE(w.txtJHFormNo->text(), BS1);
}

// Supplies main() with the application object the widgets need. The moc file is included below
// because the Q_OBJECT class is declared in this source and not in a header.
QTEST_MAIN(TestClientSettleWindows)
#include "tst_settle_windows.moc"
