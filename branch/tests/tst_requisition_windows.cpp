// The requisition window, its shortage list and the head office's plan, on
// the engine under test with scripted messages: line entry and its refusals,
// the status bar, validation, save and check with and without the right, a
// failed save, loading and re-saving, the shortage list's figures and its
// take-over, and the plan filling a purchase order.
#include "DataEnv.h"
#include "FlexGrid.h"
#include "FrmBrowQhDh.h"
#include "FrmQhBrow.h"
#include "FrmQhOrder.h"
#include "Globals.h"
#include "MessageService.h"
#include "RptRender.h"
#include "ShortageGrid.h"
#include "RequisitionFixture.h"
#include "TestSupport.h"
#include "WindowRegistry.h"
#include "clsEditGrid.h"
#include "frmOrder.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

using namespace RequisitionFixture;

namespace {
// The tests read and prepare data through the global environment's connection. It is asked for
// anew on each call, since init() sets up a new store for each case.
Connection &conn()
{
    return DataEnv::instance().Conn();
}

// Must come after gCurUser is replaced, as that discards the rights. Windows take their button
// states from the rights when they are built, so call this before creating one.
void giveRights(bool check)
{
    gCurUser.RightIndex = QString(100, QLatin1Char('1'));
    // The rights are counted from 1 and the string from 0, so right 62 is at index 61.
    if (!check)
        gCurUser.RightIndex[61] = QLatin1Char('0');   // right 62
}

// Enters a value the way a user does, so that the window's own checks run. The first key goes to
// the grid and opens an editor, the rest goes into whichever editor has the focus. The window must
// be shown and active, or the focus test fails.
void type(FrmQhOrder &w, int row, int col, const QString &text)
{
    // An empty text has no first key to open the editor with. The editor is opened with Return,
    // code 13, instead, then the box is emptied and committed.
    if (text.isEmpty()) {
        w.show();
        w.grdData->setRow(row);
        w.grdData->setCol(col);
        short key = 13;
        w.grdData_KeyPress(key);
        w.cboInput1->setEditText(text);
        w.mclsEdit->CommitEdit();
        return;
    }
    w.grdData->setRow(row);
    w.grdData->setCol(col);
    w.grdData->setFocus();
    // For "ypa01" the grid gets "y" and the text box "pa01". A text of one character, such as "0",
    // leaves nothing more to type before Return.
    QTest::keyClicks(w.grdData, text.left(1));
    // QVERIFY in a helper only leaves the helper. The failure is recorded, but the calling test
    // goes on.
    QVERIFY(w.txtInput1->hasFocus() || w.cboInput1->hasFocus());
    if (w.txtInput1->hasFocus()) {
        QTest::keyClicks(w.txtInput1, text.mid(1));
        QTest::keyClick(w.txtInput1, Qt::Key_Return);
    } else {
        // The combo box gets the whole text at once, which also replaces the key that opened it.
        w.cboInput1->setEditText(text);
        w.mclsEdit->CommitEdit();
    }
}

// Writes the cells directly, past the entry checks, so a test can build lines that typing would
// refuse, such as one without a unit.
void putLine(FrmQhOrder &w, int row, const QString &medi, const QString &unit, Money price, Money qty)
{
    // Row 0 is the caption, and an empty row is kept below the last line: for row 1 the grid has
    // at least 3 rows.
    if (w.grdData->rows() <= row + 1)
        w.grdData->setRows(row + 2);
    w.grdData->setTextMatrix(row, FrmQhOrder::ColMedi, medi);
    w.grdData->setTextMatrix(row, FrmQhOrder::ColUnit, unit);
    w.grdData->setCellMoney(row, FrmQhOrder::ColPrice, price, 3);
    w.grdData->setCellMoney(row, FrmQhOrder::ColQty, qty, 3);
    // Writing cells does not by itself count as an edit here, so the state is set to changed by
    // hand. Without it the save questions would not be asked.
    w.SetState(8);
}

// Nine 盒 of A01 sold over the last days with 2 in stock; 2 of A02 with 1.
void seedShortages(Connection &c)
{
    const QDate today = QDate::currentDate();
    addSale(c, QStringLiteral("A01"), m("5"), QDateTime(today.addDays(-2), QTime(10, 0)));
    addSale(c, QStringLiteral("A01"), m("4"), QDateTime(today, QTime(9, 0)));
    addSale(c, QStringLiteral("A02"), m("2"), QDateTime(today.addDays(-1), QTime(9, 0)));
    // A03 was sold but has 30 in stock, and A04 has a stock row of 0 but no sale. Both must stay
    // off the list, each for its own reason.
    addSale(c, QStringLiteral("A03"), m("1"), QDateTime(today.addDays(-1), QTime(9, 0)));
    StoreFixture::addStock(c, QStringLiteral("K01"), QStringLiteral("A01"), QStringLiteral("B1"), m("2"));
    StoreFixture::addStock(c, QStringLiteral("K01"), QStringLiteral("A02"), QStringLiteral("B1"), m("1"));
    StoreFixture::addStock(c, QStringLiteral("K01"), QStringLiteral("A03"), QStringLiteral("B1"), m("30"));
    StoreFixture::addStock(c, QStringLiteral("K01"), QStringLiteral("A04"), QStringLiteral("B1"), m("0"));
}

// Exports the report and reads it back as text through the pdftotext program, which has to be
// installed. An export error is returned as the text itself, so a failed QVERIFY2 prints the
// reason. The directory and the file go when the function returns.
QString pdfText(const Rpt::Report &r)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("r.pdf"));
    QString error;
    if (!Rpt::exportPdf(r, pdf, &error))
        return error;
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // An empty text comes back when the program does not finish within 30 seconds, and the first
    // comparison in the test then fails.
    if (!p.waitForFinished(30000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Starts at row 1 because row 0 holds the captions, so -1 and not 0 means that the text was not
// found.
int rowOf(FlexGrid *g, int col, const QString &text)
{
    for (int r = 1; r < g->rows(); ++r)
        if (g->textMatrix(r, col) == text)
            return r;
    return -1;
}
}

class TestRequisitionWindows : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void lineEntry_data();
    void lineEntry();
    void statusBarByRight();
    void validation_data();
    void validation();
    void saveAndCheck_data();
    void saveAndCheck();
    void failedSaveKeepsNoNumber_data();
    void failedSaveKeepsNoNumber();
    void failedQueriesShowTheirError();
    void refusedCheckAfterSaveLeavesASavedBill();
    void loadedBillReSavedKeepsItsPrices();
    void shortageButtonOpensOnANewBillOnly_data();
    void shortageButtonOpensOnANewBillOnly();
    void shortageList();
    void shortageDaysNotWholeListNothing_data();
    void shortageDaysNotWholeListNothing();
    void planFillsThePurchaseOrder();
    void printOuts();

private:
    std::unique_ptr<TestStore> m_store;
};

// The order counts: the store has to exist before conn() is used for seeding, and the user has to
// be reset before the rights are given. Tests that change a global do so after this and before
// they build a window.
void TestRequisitionWindows::init()
{
    gSysPara = SysParaInfo();
    // The days are kept as text, the way the setting is entered; a later test puts values here
    // that are not whole numbers.
    gSysPara.QhDays = QStringLiteral("3");
    gSysPara.ShowMedi = 1;
    gSysPara.ShowDnm = 1;
    m_store = std::make_unique<TestStore>();
    seed(conn());
    gShopId = QStringLiteral("1001");
    gCurUser = LoginUser();
    gCurUser.UserID = QStringLiteral("0002");
    gCurUser.UserName = QStringLiteral("张三");
    giveRights(true);
    gRightJhPrice = true;
}

// The settings, the user and the price right are globals, so they are put back here and no test
// passes its changes on.
void TestRequisitionWindows::cleanup()
{
    m_store.reset();
    gCurUser = LoginUser();
    gSysPara = SysParaInfo();
    gRightJhPrice = false;
}

void TestRequisitionWindows::lineEntry_data()
{
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("bundle drug") << int(FrmQhOrder::ColMedi) << "ypb01" << "不能对捆绑药品进行订货！！";
    // The message is left empty because this row takes its own path, which only counts the
    // messages.
    QTest::newRow("a second row of one drug") << int(FrmQhOrder::ColMedi) << "ypa01" << "";   // row 2 below
    // The empty text makes type() open the unit box with Return rather than with a typed key.
    QTest::newRow("empty unit") << int(FrmQhOrder::ColUnit) << "" << "请先选择‘药品单位’信息！！";
    QTest::newRow("price 0") << int(FrmQhOrder::ColPrice) << "0" << "‘药品订价’应为大于0的数！！";
    QTest::newRow("quantity -1") << int(FrmQhOrder::ColQty) << "-1" << "‘订货数量’应为大于0的数！！";
}

void TestRequisitionWindows::lineEntry()
{
    QFETCH(int, col);
    QFETCH(QString, text);
    QFETCH(QString, message);
    Msg::Script script;
    FrmQhOrder w;
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // A valid first line is entered for each row of data. The help code alone has to bring in
    // unit, price and name, without a message.
    type(w, 1, FrmQhOrder::ColMedi, QStringLiteral("ypa01"));
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join('|')));
    QCOMPARE(w.grdData->textMatrix(1, FrmQhOrder::ColUnit), QStringLiteral("HE-盒"));
    QCOMPARE(w.grdData->textMatrix(1, FrmQhOrder::ColPrice), QStringLiteral("12.000"));
    QCOMPARE(w.grdData->textMatrix(1, FrmQhOrder::ColHelp2), QStringLiteral("NA01"));
    QCOMPARE(w.state(), 8);
    QVERIFY(w.changed());
    // currentDataTag() returns a char pointer; the QByteArray makes this a comparison of the
    // characters and not of addresses.
    if (QTest::currentDataTag() == QByteArray("a second row of one drug")) {
        type(w, 2, FrmQhOrder::ColMedi, text);
        QCOMPARE(script.shown().size(), 1);   // named by the duplicate test
        QVERIFY(w.grdData->textMatrix(2, FrmQhOrder::ColMedi).isEmpty());
        // After a refusal the editor may still be open, so input is ended before the next cell is
        // typed in.
        w.mclsEdit->StopInput();
        script.clear();
        // The duplicate test must leave out the row being edited, or confirming a drug on its own
        // line would be refused.
        type(w, 1, FrmQhOrder::ColMedi, text);   // retyped on its own row
        QVERIFY(script.shown().isEmpty());
        return;
    }
    // The bundle drug is tried on the free second row, where a refusal must leave the cell empty.
    // The other columns are tried on the line that already holds A01.
    const int row = col == FrmQhOrder::ColMedi ? 2 : 1;
    type(w, row, col, text);
    QCOMPARE(script.texts(), QStringList{message});
    w.mclsEdit->StopInput();
    // A refused drug must not stay in the grid, and a refused price of 0 must not replace the
    // 12.000 that was there.
    if (col == FrmQhOrder::ColMedi)
        QVERIFY(w.grdData->textMatrix(2, FrmQhOrder::ColMedi).isEmpty());
    else
        QCOMPARE(w.grdData->textMatrix(1, FrmQhOrder::ColPrice), QStringLiteral("12.000"));
}

void TestRequisitionWindows::statusBarByRight()
{
    Msg::Script script;
    FrmQhOrder w;
    // isHidden() tells whether the bar was hidden on purpose. isVisible() would be false in both
    // cases, because the window itself is not shown.
    QVERIFY(!w.StatusBar1->isHidden());
    putLine(w, 1, QStringLiteral("A01"), QStringLiteral("HE-盒"), m("12"), m("1"));
    // The bar describes the current row, so the row is chosen before the refresh.
    w.grdData->setRow(1);
    w.RefreshStatusBar();
    QCOMPARE(w.panels[0]->text(), QStringLiteral("编码：A01"));
    QCOMPARE(w.panels[6]->text(), QStringLiteral("未找到最近的进价"));
    // The right is looked at when a window is built, so the second window is created after the
    // right is taken away.
    gRightJhPrice = false;
    FrmQhOrder without;
    QVERIFY(without.StatusBar1->isHidden());
}

void TestRequisitionWindows::validation_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("no line") << "empty" << "请先输入数据！！";
    QTest::newRow("valid until yesterday") << "date" << "订货单有效日期不能小于进货日月！！";
    QTest::newRow("a taken-over line of quantity 0") << "zero" << "订货数量不能小于等于0！！";
    QTest::newRow("a line without unit") << "unit" << "单位不能为空！！";
}

void TestRequisitionWindows::validation()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    Msg::Script script;
    FrmQhOrder w;
    // Each kind spoils one thing and leaves the rest of the line valid, so the single message can
    // only come from the rule under test. For "empty" the grid stays as it was built.
    if (kind != QLatin1String("empty"))
        putLine(w, 1, QStringLiteral("A01"), kind == QLatin1String("unit") ? QString() : QStringLiteral("HE-盒"), m("12"),
                kind == QLatin1String("zero") ? Money() : m("1"));
    if (kind == QLatin1String("date")) {
        // A QDateEdit keeps its date within its range, so the minimum is lowered first to let
        // yesterday in.
        w.dtpOrderDate->setMinimumDate(QDate::currentDate().addDays(-10));
        w.dtpOrderDate->setDate(QDate::currentDate().addDays(-1));
    }
    w.cmdSave_Click();
    // One message and no more: validation stops at the first fault, before a number is given or
    // the database is written.
    QCOMPARE(script.texts(), QStringList{message});
    QVERIFY(w.txtFormNo->text().isEmpty());
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM FdOrderForm")).toInt(), 0);
}

void TestRequisitionWindows::saveAndCheck_data()
{
    QTest::addColumn<bool>("right62");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("checked");
    QTest::newRow("with the right, yes") << true << int(Msg::AnsYes)
                                         << QStringList{QStringLiteral("单据保存成功，是否复核！！"), QStringLiteral("单据复核成功！！")}
                                         << true;
    QTest::newRow("with the right, no") << true << int(Msg::AnsNo)
                                        << QStringList{QStringLiteral("单据保存成功，是否复核！！"), QStringLiteral("单据保存成功！！")}
                                        << false;
    // Without the right there is no question to answer, so 0 is only a filler and the save ends
    // with its plain message.
    QTest::newRow("without the right") << false << 0 << QStringList{QStringLiteral("单据保存成功！！")} << false;
}

void TestRequisitionWindows::saveAndCheck()
{
    QFETCH(bool, right62);
    QFETCH(int, answer);
    QFETCH(QStringList, messages);
    QFETCH(bool, checked);
    // Set before the window is built, because the check button is enabled or disabled from it
    // there.
    giveRights(right62);
    Msg::Script script;
    script.answer(answer);
    FrmQhOrder w;
    QCOMPARE(w.cmdCheck->isEnabled(), right62);
    putLine(w, 1, QStringLiteral("A01"), QStringLiteral("BA-板"), m("1.5"), m("5"));
    w.cmdSave_Click();
    QCOMPARE(script.texts(), messages);
    // Violations are asked for separately because the texts alone would not show a message that
    // went against the script.
    QVERIFY(script.violations().isEmpty());
    const QString no = w.txtFormNo->text().trimmed();
    QVERIFY(no.startsWith(QLatin1String("FO")));
    // The number is FO and 18 more characters.
    QCOMPARE(no.size(), 20);
    QCOMPARE(conn().scalar(QStringLiteral("SELECT CheckerID FROM FdOrderForm WHERE FdOrderFormNo = ?"), {no}).toString(),
             checked ? QStringLiteral("0002") : QString());
    // The line is in 板 at 1.5; the price is stored for that unit as entered and not converted to
    // 盒.
    QCOMPARE(Money::fromStored(conn().scalar(QStringLiteral("SELECT SalePrice FROM FdOrderFormDetail WHERE FdOrderFormNO = ?"), {no})),
             m("1.5"));
    // A saved bill is in state 3, a checked one in state 4. Both are in EDIT mode, but only the
    // checked one can be printed, and only the unchecked one can still be checked.
    QCOMPARE(w.state(), checked ? 4 : 3);
    QCOMPARE(w.saveMode(), QStringLiteral("EDIT"));
    QCOMPARE(w.cmdPrint->isEnabled(), checked);
    QCOMPARE(w.cmdCheck->isEnabled(), !checked && right62);
    if (!checked && !right62) {
        // The check button tests the right when it runs.
        script.clear();
        // The slot is called directly, which works although the button is disabled. It therefore
        // has to refuse by itself.
        w.cmdCheck_Click();
        QCOMPARE(script.texts(), QStringList{QStringLiteral("您没有复核权限！！")});
    }
    if (checked) {
        // A checked requisition is final: a second check changes nothing.
        script.clear();
        giveRights(true);
        // The check has disabled the button. Enabling it by hand with the right given leaves the
        // bill's own state as the one reason to refuse.
        w.cmdCheck->setEnabled(true);
        w.cmdCheck_Click();
        QCOMPARE(script.texts(), QStringList{QStringLiteral("此请货单已经复核，不能修改！")});
        QCOMPARE(w.state(), 4);
    }
}

void TestRequisitionWindows::failedSaveKeepsNoNumber_data()
{
    QTest::addColumn<bool>("checkButton");
    QTest::newRow("save") << false;
    QTest::newRow("check") << true;
}

// The server refuses a line: no number stays, the bill stays changed.
void TestRequisitionWindows::failedSaveKeepsNoNumber()
{
    QFETCH(bool, checkButton);
    Msg::Script script;
    FrmQhOrder w;
    // The unit is not empty, so the window's validation lets it pass, but 瓶 is no unit of A01 and
    // the server refuses the line. That puts the failure after the number was needed.
    putLine(w, 1, QStringLiteral("A01"), QStringLiteral("PN-瓶"), m("12"), m("1"));
    // The check button on an unsaved bill has to save first, so it must clean up after a failed
    // save in the same way.
    if (checkButton)
        w.cmdCheck_Click();
    else
        w.cmdSave_Click();
    QVERIFY(!script.shown().isEmpty());
    QVERIFY(script.violations().isEmpty());
    // A number left in the box with nothing stored would make the next save look like a rewrite of
    // a bill that does not exist.
    QVERIFY(w.txtFormNo->text().isEmpty());
    QVERIFY(w.changed());
    QCOMPARE(w.saveMode(), QStringLiteral("NEW"));
    QVERIFY(w.cmdSave->isEnabled());
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM FdOrderForm")).toInt(), 0);
}

// A list whose query fails says why rather than showing an empty list.
void TestRequisitionWindows::failedQueriesShowTheirError()
{
    // Taking away the views that the two lists read makes their queries fail on a working
    // connection. The store is rebuilt for the next test.
    conn().execScript(QStringLiteral("DROP VIEW VBrowFdQhJh"));
    // PostgreSQL refuses to drop a view that other views depend on unless CASCADE is given.
    conn().execScript(conn().engine() == Engine::Postgres ? QStringLiteral("DROP VIEW VbrowSaleMx CASCADE")
                                                    : QStringLiteral("DROP VIEW VbrowSaleMx"));
    Msg::Script script;
    FrmBrowQhDh plan;
    // The list is queried while the window is being built, so the one critical message is already
    // there before a button is pressed.
    QCOMPARE(script.shown().size(), 1);
    QCOMPARE(script.shown().at(0).icon, int(Msg::Critical));
    script.clear();
    FrmQhOrder w;
    // The order window is only the owner here and adds no message; the count of 1 belongs to the
    // shortage list.
    FrmQhBrow b(&w);
    QCOMPARE(script.shown().size(), 1);
    QCOMPARE(script.shown().at(0).icon, int(Msg::Critical));
}

// Save, yes to the check, the check refused by the server: the bill stays
// saved under its number, and the next save writes that number again.
void TestRequisitionWindows::refusedCheckAfterSaveLeavesASavedBill()
{
    Msg::Script script;
    script.answer(Msg::AnsYes);
    FrmQhOrder w;
    putLine(w, 1, QStringLiteral("A01"), QStringLiteral("HE-盒"), m("12"), m("1"));
    // The hook runs while the question is on the screen, after the save and before the check.
    // Stamping another checker at that moment makes the server refuse the check that follows. No
    // condition is needed, as there is only this bill.
    script.onShow = [](const Msg::Request &r) {
        if (r.text == QStringLiteral("单据保存成功，是否复核！！"))
            conn().exec(QStringLiteral("UPDATE FdOrderForm SET CheckerID = '0009'"));
    };
    w.cmdSave_Click();
    // The hook is removed before the results are read, so that it cannot act on a later message.
    script.onShow = nullptr;
    QCOMPARE(script.texts().last(), QStringLiteral("复核单据时，数据存储失败！！"));
    const QString no = w.txtFormNo->text().trimmed();
    // State 3 and EDIT show that the window still takes the bill as saved. Falling back to NEW
    // would make the next save write a second bill.
    QCOMPARE(w.state(), 3);
    QCOMPARE(w.saveMode(), QStringLiteral("EDIT"));
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM FdOrderForm")).toInt(), 1);
    QCOMPARE(conn().scalar(QStringLiteral("SELECT FdOrderFormNo FROM FdOrderForm")).toString(), no);
}

void TestRequisitionWindows::loadedBillReSavedKeepsItsPrices()
{
    // 15.5 and 1.25 are not what the drug records would give (12 for a 盒 of A01), so a load or
    // save that looked the prices up again would show.
    save(conn(), QStringLiteral("FO202601010000011001"),
         {{QStringLiteral("A01"), QStringLiteral("HE"), m("2"), m("15.5"), QStringLiteral("急")},
          {QStringLiteral("A02"), QStringLiteral("PI"), m("3"), m("1.25")}});
    StoreFixture::addStock(conn(), QStringLiteral("K01"), QStringLiteral("A01"), QStringLiteral("B1"), m("4"));
    Msg::Script script;
    script.answer(Msg::AnsNo);
    FrmQhOrder w;
    w.LoadBill(QStringLiteral("FO202601010000011001"));
    QCOMPARE(w.state(), 3);
    QCOMPARE(w.grdData->textMatrix(1, FrmQhOrder::ColPrice), QStringLiteral("15.500"));
    // Loading shows the stock with its unit's name, whereas a line taken over from the shortage
    // list shows the bare number.
    QCOMPARE(w.grdData->textMatrix(1, FrmQhOrder::ColStock), QStringLiteral("4盒"));
    QCOMPARE(w.grdData->textMatrix(1, FrmQhOrder::ColHelp2), QStringLiteral("NA01"));
    QVERIFY(!w.cmdPrint->isEnabled());
    // Only the quantity of the second line is changed; the grid is told so by hand, as with
    // putLine().
    w.grdData->setCellMoney(2, FrmQhOrder::ColQty, m("4"), 3);
    w.SetState(8);
    w.cmdSave_Click();
    // The answer No leaves the bill unchecked, so two messages appear: the question and then the
    // plain confirmation.
    QCOMPARE(script.texts(), (QStringList{QStringLiteral("单据保存成功，是否复核！！"), QStringLiteral("单据保存成功！！")}));
    const RowSet rs = conn().query(QStringLiteral("SELECT MediID, SalePrice, Quantity, Memo FROM FdOrderFormDetail ORDER BY MediID"));
    QCOMPARE(rs.count(), 2);
    // The first line was not touched and must come back with its own price and memo. The second
    // keeps its price and has the new quantity of 4.
    QCOMPARE(Money::fromStored(rs.value(0, 1)), m("15.5"));
    QCOMPARE(rs.text(0, QStringLiteral("Memo")), QStringLiteral("急"));
    QCOMPARE(Money::fromStored(rs.value(1, 1)), m("1.25"));
    QCOMPARE(Money::fromStored(rs.value(1, 2)), m("4"));
    // One head shows that the loaded bill was rewritten under its number and not stored a second
    // time.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM FdOrderForm")).toInt(), 1);
}

void TestRequisitionWindows::shortageButtonOpensOnANewBillOnly_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("opened");
    QTest::newRow("cancel at the save question") << int(Msg::AnsCancel) << false;
    QTest::newRow("no at the save question") << int(Msg::AnsNo) << true;
}

void TestRequisitionWindows::shortageButtonOpensOnANewBillOnly()
{
    QFETCH(int, answer);
    QFETCH(bool, opened);
    Msg::Script script;
    // The answer is given to the question that the unsaved line brings up before a new bill is
    // begun.
    script.answer(answer);
    FrmQhOrder w;
    bool wasOpened = false;
    // Stands in for opening the real dialog, which would block the test, and only notes that it
    // would have been opened.
    w.openShortages = [&](FrmQhOrder &) { wasOpened = true; };
    putLine(w, 1, QStringLiteral("A01"), QStringLiteral("HE-盒"), m("12"), m("1"));
    w.CmdQhBrow_Click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("新建前是否保存单据？")});
    QCOMPARE(wasOpened, opened);
    // One comparison covers both rows: after No the grid has been cleared for the new bill, after
    // Cancel the line is still there.
    QCOMPARE(w.grdData->textMatrix(1, FrmQhOrder::ColMedi).isEmpty(), opened);
}

void TestRequisitionWindows::shortageList()
{
    // Sales and stock must be in place before the shortage window is built, since it runs its
    // query then.
    seedShortages(conn());
    Msg::Script script;
    FrmQhOrder w;
    FrmQhBrow b(&w);
    QCOMPARE(b.LblBt->text(), QStringLiteral("显示近3天销售的请货计划"));
    QVERIFY(script.shown().isEmpty());
    FlexGrid *g = b.grdDetail;
    const int a01 = rowOf(g, 1, QStringLiteral("A01"));
    const int a02 = rowOf(g, 1, QStringLiteral("A02"));
    QVERIFY(a01 > 0 && a02 > 0);
    QCOMPARE(rowOf(g, 1, QStringLiteral("A03")), -1);   // stock lasts
    QCOMPARE(rowOf(g, 1, QStringLiteral("A04")), -1);   // nothing sold
    // Finds a column by its caption, so the figures do not depend on the column order. An unknown
    // caption gives a text that is no number, and the comparison fails.
    auto cell = [&](int r, const char *caption) {
        for (int c = 1; c < g->cols(); ++c)
            if (g->textMatrix(0, c) == QString::fromUtf8(caption))
                return g->textMatrix(r, c);
        return QStringLiteral("<none>");
    };
    // Over 3 days, 9 sold make 3 a day, 2 in stock last no whole day, and 3 x 3 - 2 = 7 are asked
    // for. For A02, 2 / 3 is cut to 0 a day and 2 are asked for.
    QCOMPARE(Money::parse(cell(a01, "每天平均销量")), std::optional<Money>(m("3")));
    QCOMPARE(Money::parse(cell(a01, "可出库天数")), std::optional<Money>(m("0")));
    QCOMPARE(Money::parse(cell(a01, "请货数量")), std::optional<Money>(m("7")));
    QCOMPARE(Money::parse(cell(a02, "每天平均销量")), std::optional<Money>(m("0")));
    QCOMPARE(Money::parse(cell(a02, "请货数量")), std::optional<Money>(m("2")));
    // The totals row sums every numeric column, the retail prices included.
    const int total = g->rows() - 1;
    QCOMPARE(g->textMatrix(total, 1), QStringLiteral("合计"));
    // 7 + 2 = 9 asked for, and the two prices of 12 add up to 24 although such a sum has no use.
    QCOMPARE(Money::parse(cell(total, "请货数量")), std::optional<Money>(m("9")));
    QCOMPARE(Money::parse(cell(total, "零售价")), std::optional<Money>(m("24")));
    QCOMPARE(g->colWidth(13), 0);   // the help code is hidden

    b.CmdOk_Click();
    QCOMPARE(b.result(), int(QDialog::Accepted));
    // Caption, two lines and the empty row for the next entry. The totals row of the list must not
    // come along as a third drug.
    QCOMPARE(w.grdData->rows(), 4);
    QCOMPARE(w.grdData->textMatrix(1, FrmQhOrder::ColMedi), QStringLiteral("A01"));
    QCOMPARE(w.grdData->textMatrix(1, FrmQhOrder::ColHelp2), QStringLiteral("NA01"));
    QCOMPARE(w.grdData->textMatrix(1, FrmQhOrder::ColUnit), QStringLiteral("HE-盒"));
    QCOMPARE(w.grdData->textMatrix(1, FrmQhOrder::ColPrice), QStringLiteral("12.000"));
    // The quantity taken over is the one asked for, 7, and not the 9 sold; the stock of 2 goes
    // into its own column.
    QCOMPARE(w.grdData->cellMoney(1, FrmQhOrder::ColQty), m("7"));
    QCOMPARE(w.grdData->textMatrix(1, FrmQhOrder::ColStock), QStringLiteral("2"));
    QVERIFY(w.grdData->textMatrix(1, FrmQhOrder::ColMemo).isEmpty());
    QVERIFY(w.grdData->textMatrix(3, FrmQhOrder::ColMedi).isEmpty());
    // The lines came from the dialog and not from typing, yet they count as a change. Otherwise
    // closing the window would drop them without a word.
    QVERIFY(w.changed());   // closing now asks
    script.answer(Msg::AnsCancel);
    // close() returns false when the window refuses, which is what Cancel at the question must
    // lead to.
    QVERIFY(!w.close());
    QCOMPARE(script.texts().last(), QStringLiteral("数据已经改变,退出前是否保存单据？"));
    script.clear();

    // A unit, save and check: one checked requisition with its lines.
    script.answer(Msg::AnsYes);
    // The lines taken over are complete enough to pass validation, the save and the check without
    // a further edit.
    w.cmdSave_Click();
    QCOMPARE(script.texts().last(), QStringLiteral("单据复核成功！！"));
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM FdOrderFormDetail")).toInt(), 2);
}

void TestRequisitionWindows::shortageDaysNotWholeListNothing_data()
{
    QTest::addColumn<QString>("days");
    // These are the values that cannot serve as a number of days: zero, below zero, a fraction and
    // plain text.
    QTest::newRow("0") << "0";
    QTest::newRow("-2") << "-2";
    QTest::newRow("1.5") << "1.5";
    QTest::newRow("text") << "abc";
}

void TestRequisitionWindows::shortageDaysNotWholeListNothing()
{
    QFETCH(QString, days);
    seedShortages(conn());
    // Set before the windows are built, because the list reads it then. The sales seeded above
    // would fill the list if the value were accepted.
    gSysPara.QhDays = days;
    Msg::Script script;
    FrmQhOrder w;
    FrmQhBrow b(&w);
    QVERIFY(b.rows().isEmpty());
    // The caption names the faulty setting instead of the usual heading, so an empty list is not
    // taken for one without shortages.
    QVERIFY(b.LblBt->text().contains(days));
    QVERIFY(!b.LblBt->text().startsWith(QStringLiteral("显示近")));
    b.CmdOk_Click();
    // A QDialog's result is Rejected until it is accepted, so this shows that OK did nothing.
    QCOMPARE(b.result(), int(QDialog::Rejected));   // stays open
    QVERIFY(!w.changed());
}

// The head office's plan of today's received requisitions fills an open
// purchase order, replacing its lines at the last purchase price.
void TestRequisitionWindows::planFillsThePurchaseOrder()
{
    Connection &c = conn();
    // The plan belongs to the head office, so this test leaves the branch id that init() has set.
    gShopId = QStringLiteral("1000");
    const QDateTime now = QDateTime::currentDateTime();
    auto received = [&](const QString &no, const QDateTime &when, const QString &medi, Money base) {
        c.exec(QStringLiteral("INSERT INTO FdAcOrderForm (FdOrderFormNo, FdID, CreateDate, UserID, CheckerID) VALUES (?, '1001', ?, '0002', '0002')"),
               {no, when});
        c.exec(QStringLiteral("INSERT INTO FdAcOrderFormDetail (FdOrderFormNO, MediID, UnitID, Quantity, baseconvert) VALUES (?, ?, 'HE', ?, ?)"),
               {no, medi, base.toStored(), base.toStored()});
    };
    received(QStringLiteral("FO1"), now, QStringLiteral("A01"), m("5"));
    received(QStringLiteral("FO2"), now, QStringLiteral("A02"), m("2"));
    // Received two days ago, so it is outside the period of today alone with which the plan opens.
    received(QStringLiteral("FO3"), now.addDays(-2), QStringLiteral("A03"), m("4"));
    StoreFixture::addStock(c, QStringLiteral("K01"), QStringLiteral("A02"), QStringLiteral("B1"), m("2"));
    c.exec(QStringLiteral("INSERT INTO MediLastJhPrice (MediID, baseJhprice) VALUES ('A01', ?)"), {m("8.5").toStored()});

    WindowRegistry::add(QStringLiteral("frmOrder"), [] { return new frmOrder; });
    Msg::Script script;
    // The plan looks for the purchase order in the registry, so the order is created through it
    // and not directly; otherwise the plan would find no window to fill.
    auto *order = qobject_cast<frmOrder *>(WindowRegistry::instance(QStringLiteral("frmOrder")));
    QVERIFY(order);
    // An old line that must be gone after the take-over. Written straight into the grid it does
    // not mark the order as changed, so no save question comes between.
    order->grdData->setTextMatrix(1, frmOrder::ColMedi, QStringLiteral("A04"));
    order->grdData->setRows(3);
    QVERIFY(!order->changed());

    FrmBrowQhDh plan;
    QCOMPARE(plan.DtpFrom->date(), QDate::currentDate());
    QCOMPARE(plan.rows().count(), 2);   // today's only
    plan.TxtMedi->setText(QStringLiteral("药品A01"));
    plan.Command1_Click();
    QCOMPARE(plan.rows().count(), 1);
    // The filter is emptied after each query. The second click therefore lists both drugs again.
    QVERIFY(plan.TxtMedi->text().isEmpty());
    plan.Command1_Click();
    QCOMPARE(plan.rows().count(), 2);

    plan.CmdOk_Click();
    QCOMPARE(plan.result(), int(QDialog::Accepted));
    FlexGrid *g = order->grdData;
    // Caption, two lines and an empty row; A04 was replaced and not kept in front of them.
    QCOMPARE(g->rows(), 4);
    QCOMPARE(rowOf(g, frmOrder::ColMedi, QStringLiteral("A04")), -1);
    const int a01 = rowOf(g, frmOrder::ColMedi, QStringLiteral("A01"));
    const int a02 = rowOf(g, frmOrder::ColMedi, QStringLiteral("A02"));
    QCOMPARE(g->cellMoney(a01, frmOrder::ColPrice), m("8.5"));
    QCOMPARE(g->cellMoney(a01, frmOrder::ColQty), m("5"));
    // 5 x 8.5 = 42.50. For A02 the plan has no last price, so price and amount arrive as plain 0,
    // and the quantity is 2 - 2 = 0.
    QCOMPARE(g->textMatrix(a01, frmOrder::ColAmount), QStringLiteral("42.50"));
    QCOMPARE(g->textMatrix(a02, frmOrder::ColPrice), QStringLiteral("0"));
    QCOMPARE(g->cellMoney(a02, frmOrder::ColQty), Money());
    QCOMPARE(g->textMatrix(a02, frmOrder::ColAmount), QStringLiteral("0"));
    QVERIFY(order->changed());

    // An empty list keeps the order and the window.
    c.exec(QStringLiteral("DELETE FROM FdAcOrderFormDetail"));
    // Built after the lines were deleted, because the list is read at that point.
    FrmBrowQhDh empty;
    empty.CmdOk_Click();
    QCOMPARE(empty.result(), int(QDialog::Rejected));
    // With nothing to take over, OK must not clear the order, so the line filled before is still
    // in its row.
    QCOMPARE(g->textMatrix(a01, frmOrder::ColMedi), QStringLiteral("A01"));
    QVERIFY(script.shown().isEmpty());
    // Cleared first so that close() does not ask about saving. The window is then deleted here,
    // and the registry is emptied so that a later test does not meet this entry.
    order->setChanged(false);
    order->close();
    delete order;
    WindowRegistry::clear();
}

// The bill only when checked, the shortage list and the plan, each with its
// lines and the total of its summed column.
void TestRequisitionWindows::printOuts()
{
    gSysPara.ShopName = QStringLiteral("演示药房");
    seedShortages(conn());
    const QString no = QStringLiteral("FO202601010000011001");
    save(conn(), no, {{QStringLiteral("A01"), QStringLiteral("HE"), m("2"), m("15.5")}, {QStringLiteral("A02"), QStringLiteral("HE"), m("3")}});
    Msg::Script script;
    FrmQhOrder w;
    // The bill is loaded twice because the print button follows the state found at loading, and
    // the check in between goes to the database past the window.
    w.LoadBill(no);
    QVERIFY(!w.cmdPrint->isEnabled());
    check(conn(), no);
    w.LoadBill(no);
    QVERIFY(w.cmdPrint->isEnabled());
    QString text = pdfText(w.billReport(no));
    // The shop's name is printed directly before the title, so both are looked for as one text.
    QVERIFY2(text.contains(QStringLiteral("演示药房请货管理报表")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("药品A01")));
    QVERIFY(text.contains(QStringLiteral("15.50")));
    QVERIFY(text.contains(QStringLiteral("请货数量：")));
    // The total of the quantities, 2 + 3 = 5.
    QVERIFY(text.contains(QStringLiteral("5.000")));

    FrmQhBrow b(&w);
    // The report is built from the rows the window already holds, so it prints the same figures as
    // the list on the screen.
    text = pdfText(ShortageReport(QStringLiteral("RptQhDjReport"), QStringLiteral("缺货药品管理报表"),
                                  QStringLiteral("缺货药品管理报表"), b.windowTitle(), b.rows()));
    QVERIFY2(text.contains(QStringLiteral("演示药房缺货药品管理报表")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("药品A01")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("9.000")));   // 7 + 2 asked for

    // The plan is the head office's, so the shop changes only now, after the branch's two reports
    // are done.
    gShopId = QStringLiteral("1000");
    conn().exec(QStringLiteral("INSERT INTO FdAcOrderForm (FdOrderFormNo, FdID, CreateDate, UserID, CheckerID) VALUES ('FO9', '1001', ?, '0002', '0002')"),
                {QDateTime::currentDateTime()});
    conn().exec(QStringLiteral("INSERT INTO FdAcOrderFormDetail (FdOrderFormNO, MediID, UnitID, Quantity, baseconvert) VALUES ('FO9', 'A04', 'HE', ?, ?)"),
                {m("6").toStored(), m("6").toStored()});
    // The amount looked for at the end is 6 x 2.25 = 13.50, with no stock of A04 to take off.
    conn().exec(QStringLiteral("INSERT INTO MediLastJhPrice (MediID, baseJhprice) VALUES ('A04', ?)"), {m("2.25").toStored()});
    FrmBrowQhDh plan;
    text = pdfText(ShortageReport(QStringLiteral("RptQhDhReport"), QStringLiteral("缺货药品订货报表"),
                                  QStringLiteral("缺货药品管理报表"), plan.windowTitle(), plan.rows()));
    // The heading looked for is the shop's name followed by the third argument, not the second,
    // which differs from it only in this report.
    QVERIFY2(text.contains(QStringLiteral("演示药房缺货药品管理报表")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("13.50")));
}

// The windows need a full QApplication, so this file takes QTEST_MAIN. The moc include belongs to
// the Q_OBJECT class declared above.
QTEST_MAIN(TestRequisitionWindows)
#include "tst_requisition_windows.moc"
