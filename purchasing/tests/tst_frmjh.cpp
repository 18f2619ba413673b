// The goods receipt window offscreen on a store database, answers scripted:
// the main road from typed lines to the checked receipt, the refusals before
// a save, the line entry's defaults, price questions and totals, another
// supplier on a saved receipt, and a receipt from a branch.
#include "BillEntry.h"
#include "DbError.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "modFunction.h"
#include "MessageService.h"
#include "ReceiptFixture.h"
#include "RptRender.h"
#include "TestSupport.h"
#include "clsEditGrid.h"
#include "frmJH.h"
#include "frmBrow.h"
#include "frmSelHelpWord.h"
#include "modCorvalis.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QProcess>
#include <QtTest>

using namespace ReceiptFixture;

namespace {
// Looked up at each call and not kept, because init() builds a new TestStore for each test and a
// reference held across tests could outlive its store.
Connection &conn()
{
    return DataEnv::instance().Conn();
}

// Hands a value to the line-entry handler as the editor does after Enter.
bool enter(frmJH &w, int row, int col, const QString &value)
{
    // The cursor is put on the cell before the handler runs, as it would be after real typing. The
    // closing test on the column depends on this: it can tell that the handler moved the cursor
    // only because the cursor started in col.
    w.grdData->setRow(row);
    w.grdData->setCol(col);
    const QString before = w.grdData->textMatrix(row, col);
    // The handler gets a local copy, so whatever it does to its argument stays out of the caller's
    // value.
    QString v = value;
    // Taken before the call, like the cell's text. The result is true when the text, the window's
    // state or the cursor's column differs afterwards, so a value that is taken but leaves the
    // text as it was can still count through the other two.
    const int stateBefore = w.state();
    w.mclsEdit_FinishInput(v, row, col);
    return w.grdData->textMatrix(row, col) != before || w.state() != stateBefore || w.grdData->col() != col;
}

void chooseSupplier(frmJH &w, const QString &text)
{
    // The text must be the whole entry as the list shows it, such as "G01-一号供货商". For an unknown
    // text findText gives -1, which leaves the box without a selection. The click handler is then
    // called directly, so the test doesn't depend on which signal the window listens to.
    w.cboGHS->setCurrentIndex(w.cboGHS->findText(text));
    w.cboGHS_Click();
}

// A whole line through the handler: drug, batch, unit, expiry, price, quantity, warehouse.
void typeLine(frmJH &w, int row, const QString &medi, const QString &batch, const QString &price, const QString &qty,
              const QString &room)
{
    // The order matters. The drug comes first because its entry fills defaults into the line. The
    // unit comes before the price because the retail price the typed price is compared with
    // belongs to a unit. The quantity follows the price so that the amount and the total can be
    // worked out as soon as it is entered.
    enter(w, row, frmJH::ColMedi, medi);
    // A drug without batches, such as D001 in these tests, passes an empty text here. The batch
    // cell is then left alone, and no empty value is handed to the handler.
    if (!batch.isEmpty())
        enter(w, row, frmJH::ColBatch, batch);
    enter(w, row, frmJH::ColUnit, QStringLiteral("HE-盒"));
    enter(w, row, frmJH::ColUseful, QStringLiteral("2027-12-31"));
    enter(w, row, frmJH::ColPrice, price);
    enter(w, row, frmJH::ColQty, qty);
    enter(w, row, frmJH::ColStock, room);
}
}

// Qt Test runs init() and cleanup() around each test, and around each row of the tests that have a
// _data partner, so no row sees bills saved by another. Within a test the window has to go before
// the store does; the tests get this by making their windows inside the test body.
class TestFrmJH : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void mainRoadSaveAndCheck();
    void keyboardReceiptWithNewBatch();
    void refusalsBeforeSave_data();
    void refusalsBeforeSave();
    void priceQuestions_data();
    void priceQuestions();
    void defaultsOnlyFromCompanyPurchases();
    void totals();
    void amountBeyondTheRangeIsRefusedAtTheLine_data();
    void amountBeyondTheRangeIsRefusedAtTheLine();
    void reSaveWritesTheGridAndLoadShowsIt();
    void walkingThroughALoadedLineKeepsItsFigures();
    void unitChosenAgainKeepsTheExactSalePrice();
    void anotherSupplierStartsANewReceipt();
    void branchWritesNothing();
    void printsReadBackAsPdfText();
    void browseListsAndLoadsACheckedReceiptReadOnly();
    void saveFirstOffersTheCheck_data();
    void saveFirstOffersTheCheck();

private:
    // Owned here so that one store lives from init() to cleanup(). Resetting it in cleanup() ends
    // the store before the next init() makes another.
    std::unique_ptr<TestStore> m_store;
};

void TestFrmJH::init()
{
    // The store comes first: seed() writes through conn(), which needs an open database behind it.
    m_store = std::make_unique<TestStore>();
    seed(conn());
    // The store id becomes the last four characters of new bill numbers. branchWritesNothing()
    // replaces it with 1001, a store that may not save receipts.
    gShopId = QStringLiteral("1000");
    gCurUser = LoginUser();
    gCurUser.UserID = QStringLiteral("0001");
    gCurUser.UserName = QStringLiteral("系统管理员");
    // A '1' at each of the positions 0 to 99 grants those rights, so buttons that depend on a
    // right are there to be clicked. mainRoadSaveAndCheck() looks at one of them, position 84.
    gCurUser.RightIndex = QString(100, QLatin1Char('1'));
    gVersion.Edition = 1;
    // The picker takes the drug typed.
    frmSelHelpWord::onShown = BillEntry::pickFirstRow<frmSelHelpWord>;
}

void TestFrmJH::cleanup()
{
    // The hook is static and would otherwise stay set after this test. Qt Test calls cleanup()
    // after a failed test too, so the reset doesn't depend on the test reaching its end.
    frmSelHelpWord::onShown = nullptr;
    m_store.reset();
    gCurUser = LoginUser();
}

void TestFrmJH::mainRoadSaveAndCheck()
{
    // Declared before the window. Locals are destroyed in reverse order, so the script is still in
    // place while the window is torn down.
    Msg::Script script;
    frmJH w;
    QVERIFY(w.Command2->isVisibleTo(&w));   // right 84 held
    chooseSupplier(w, QStringLiteral("G01-一号供货商"));
    QCOMPARE(w.TxtLink->text(), QStringLiteral("张三-123"));
    script.answer(Msg::AnsYes);   // price not below the retail price? no question: 5 < 8
    typeLine(w, 1, QStringLiteral("D003"), QStringLiteral("B1"), QStringLiteral("5"), QStringLiteral("10"),
             QStringLiteral("K01-一号库"));
    // One format a column: unit price "0.000", quantity "0.000", amount "0.00".
    QCOMPARE(w.grdData->textMatrix(1, frmJH::ColPrice), QStringLiteral("5.000"));
    QCOMPARE(w.grdData->textMatrix(1, frmJH::ColQty), QStringLiteral("10.000"));
    QCOMPARE(w.grdData->textMatrix(1, frmJH::ColAmount), QStringLiteral("50.00"));
    QCOMPARE(w.lblMoney->text(), QStringLiteral("50.00元"));
    // State 8 is a receipt with typed lines that are not saved yet. From here a save leads to 4
    // when the offered check is accepted and to 3 when it is declined, as
    // reSaveWritesTheGridAndLoadShowsIt() shows.
    QCOMPARE(w.state(), 8);
    QVERIFY(!w.CmdTmPrint->isEnabled());

    // The comparison of texts() below is exact, so the record has to start empty after the typing.
    script.clear();
    // One answer is enough for the two messages expected below: the first asks whether to check
    // the receipt, the second only reports that the check succeeded.
    script.answer(Msg::AnsYes);
    w.cmdSave->click();
    QCOMPARE(script.texts(), (QStringList{QStringLiteral("单据保存成功，是否复核！！"), QStringLiteral("单据复核成功！！")}));
    QCOMPARE(w.state(), 4);
    QVERIFY(w.CmdTmPrint->isEnabled());
    // Read after the save, because the number is given only then. For example JH202603020000011000
    // splits into JH, 20260302, 000001 and 1000, which is 2 + 8 + 6 + 4 = 20 characters.
    const QString no = w.txtFormNo->text();
    QCOMPARE(no.size(), 20);   // "JH", the day, six digits and the store id
    QVERIFY(no.startsWith(QStringLiteral("JH")));
    const RowSet head = conn().query(QStringLiteral("SELECT StockID, JHMoney, CheckerID FROM JHForm WHERE JHFormNO = ?"), {no});
    // The head carries no warehouse, because each line names its own; the query on JHFormDetail
    // finds K01 there. QString() equals an empty string as well as a null one, so either stored
    // form passes.
    QCOMPARE(head.text(0, QStringLiteral("StockID")), QString());
    QCOMPARE(Money::fromStored(head.value(0, QStringLiteral("JHMoney"))), m("50"));
    QCOMPARE(conn().scalar(QStringLiteral("SELECT stockid FROM JHFormDetail WHERE JHFormNo = ?"), {no}).toString(),
             QStringLiteral("K01"));
    // The check, not the save, is what books: the 10 boxes reach the stock of K01 under batch B1,
    // and 5 × 10 = 50 is added to the supplier's purchases.
    QCOMPARE(stock(conn(), QStringLiteral("K01"), QStringLiteral("D003"), QStringLiteral("B1")), m("10"));
    QCOMPARE(ghsJhMoney(conn(), QStringLiteral("G01")), m("50"));
    // Save and check must both have ended their transaction. One left open would hold the booked
    // figures back from being final.
    QVERIFY(!conn().inTransaction());
}

void TestFrmJH::refusalsBeforeSave_data()
{
    QTest::addColumn<QString>("spoil");
    QTest::addColumn<QString>("message");
    // The column the cursor must stand on after the refusal. -1 means that the refusal concerns no
    // single cell, so the cursor isn't looked at.
    QTest::addColumn<int>("col");
    QTest::newRow("no supplier") << "supplier" << "请先选择‘供货商’信息！！" << -1;
    QTest::newRow("no line") << "lines" << "请先输入数据！！" << -1;
    QTest::newRow("no batch for a batch drug") << "batch" << "请输入药品批号！！" << int(frmJH::ColBatch);
    QTest::newRow("quantity 0") << "quantity" << "进货数量不能小于等于0！！" << int(frmJH::ColQty);
    QTest::newRow("no warehouse") << "warehouse" << "库房不能为空！！" << int(frmJH::ColStock);
}

void TestFrmJH::refusalsBeforeSave()
{
    QFETCH(QString, spoil);
    QFETCH(QString, message);
    QFETCH(int, col);
    Msg::Script script;
    frmJH w;
    // Each row spoils exactly one thing and leaves the rest in order, so the message that appears
    // can only come from the spoiled part.
    if (spoil != QLatin1String("supplier"))
        chooseSupplier(w, QStringLiteral("G01-一号供货商"));
    if (spoil != QLatin1String("lines")) {
        FlexGrid *g = w.grdData;
        // Three rows are the heading in row 0, the line in row 1 and an empty row after it, as the
        // grid has when lines are typed. The cells are written directly because the entry handler
        // would fill defaults or turn a bad value away before the save could meet it.
        g->setRows(3);
        g->setTextMatrix(1, frmJH::ColMedi, QStringLiteral("D003"));
        // Marks the line as a drug kept by batch. Entering the drug through the handler would have
        // looked this up; here it is set by hand, and without it the empty batch would be no
        // reason to refuse.
        g->setTextMatrix(1, frmJH::ColBatchSale, QStringLiteral("1"));
        g->setTextMatrix(1, frmJH::ColBatch, spoil == QLatin1String("batch") ? QString() : QStringLiteral("B1"));
        g->setTextMatrix(1, frmJH::ColUnit, QStringLiteral("HE-盒"));
        g->setTextMatrix(1, frmJH::ColPrice, QStringLiteral("5"));
        g->setTextMatrix(1, frmJH::ColQty, spoil == QLatin1String("quantity") ? QStringLiteral("0.000") : QStringLiteral("1.000"));
        g->setTextMatrix(1, frmJH::ColStock, spoil == QLatin1String("warehouse") ? QString() : QStringLiteral("K01-一号库"));
        // Writing cells directly passes the handler by, so the state that typing would have
        // brought is set by hand.
        w.SetState(8);
    }
    w.cmdSave->click();
    // The whole list is compared, so the save has to stop at the first refusal and must not go on
    // to offer the check.
    QCOMPARE(script.texts(), QStringList{message});
    if (col >= 0) {
        // The cursor is led to the cell that has to be corrected. The line is in row 1, as row 0
        // is the heading.
        QCOMPARE(w.grdData->row(), 1);
        QCOMPARE(w.grdData->col(), col);
    }
    // A refused save leaves neither a head in the database nor a number in the window.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM JHForm")).toInt(), 0);
    QVERIFY(w.txtFormNo->text().isEmpty());
}

void TestFrmJH::priceQuestions_data()
{
    // The prices are chosen around two marks: the last purchase price 4 and the retail price 8. So
    // 3 is below both, 5 is above the last price only, and 9 is above both and asks twice. A No to
    // either question ends the entry, and -1 is turned away before any question.
    QTest::addColumn<QString>("price");
    QTest::addColumn<int>("lastAnswer");     // 0: no question expected
    QTest::addColumn<int>("retailAnswer");   // 0: no question expected
    QTest::addColumn<bool>("taken");
    QTest::newRow("below last and retail: no question") << "3" << 0 << 0 << true;
    QTest::newRow("0 accepted") << "0" << 0 << 0 << true;
    QTest::newRow("above last, Yes") << "5" << int(Msg::AnsYes) << 0 << true;
    QTest::newRow("above last, No") << "5" << int(Msg::AnsNo) << 0 << false;
    QTest::newRow("above last and retail, Yes twice") << "9" << int(Msg::AnsYes) << int(Msg::AnsYes) << true;
    QTest::newRow("retail question No") << "9" << int(Msg::AnsYes) << int(Msg::AnsNo) << false;
    QTest::newRow("negative refused") << "-1" << 0 << 0 << false;
}

void TestFrmJH::priceQuestions()
{
    QFETCH(QString, price);
    QFETCH(int, lastAnswer);
    QFETCH(int, retailAnswer);
    QFETCH(bool, taken);
    Head h;
    h.formNo = QStringLiteral("JH202603010000011000");
    // Supplies the last purchase price, 4. The receipt is saved but not checked, so a saved
    // receipt is already enough for the comparison.
    save(conn(), h, {{QStringLiteral("D001"), QString(), QStringLiteral("HE"), m("4"), m("1"), QStringLiteral("K01")}});

    Msg::Script script;
    frmJH w;
    chooseSupplier(w, QStringLiteral("G01-一号供货商"));
    enter(w, 1, frmJH::ColMedi, QStringLiteral("D001"));
    enter(w, 1, frmJH::ColUnit, QStringLiteral("HE-盒"));
    // Makes sure the second mark is in place before a price is typed. Without the retail price in
    // the line, the rows with 9 would fail for the wrong reason.
    QCOMPARE(w.grdData->textMatrix(1, frmJH::ColSalePrice), QStringLiteral("8.00"));
    QStringList expected;
    script.clear();
    // 0 stands for "not asked", which works because the answer codes used in the rows are
    // different from 0.
    if (lastAnswer) {
        script.answer(static_cast<Msg::Answer>(lastAnswer));
        expected << QStringLiteral("进价大于上次进价，是否同意录入？");
    }
    // Added after the other question, so the comparison of the texts also fixes the order: last
    // price first, retail price second.
    if (retailAnswer) {
        script.answer(static_cast<Msg::Answer>(retailAnswer));
        expected << QStringLiteral("进价大于等于零售价，是否同意录入？");
    }
    if (price.startsWith(QLatin1Char('-')))
        expected << QStringLiteral("‘进货单价’应为大于0的数！！");
    enter(w, 1, frmJH::ColPrice, price);
    QCOMPARE(script.texts(), expected);
    // The cell is compared with the typed price at three places. A taken 5 shows "5.000"; after a
    // No the cell keeps what it had and the two differ. The result must agree with the row's flag
    // in both directions.
    QCOMPARE(w.grdData->textMatrix(1, frmJH::ColPrice) == leadingMoney(price).toString(3), taken);
}

void TestFrmJH::defaultsOnlyFromCompanyPurchases()
{
    Head other;
    other.formNo = QStringLiteral("JH202603010000011000");
    // This receipt is of another kind than a company purchase. It is the only one in the store
    // when the first window looks for defaults, so its batch OTHER and its price 2 must not turn
    // up in the line.
    other.jhStyle = QStringLiteral("其它进货");
    save(conn(), other, {{QStringLiteral("D003"), QStringLiteral("OTHER"), QStringLiteral("HE"), m("2"), m("1"), QStringLiteral("K01")}});
    Msg::Script script;
    frmJH w;
    chooseSupplier(w, QStringLiteral("G01-一号供货商"));
    enter(w, 1, frmJH::ColMedi, QStringLiteral("D003"));
    QCOMPARE(w.grdData->textMatrix(1, frmJH::ColBatch), QString());
    QCOMPARE(w.grdData->textMatrix(1, frmJH::ColPrice), QString());
    // The quality default doesn't come from an earlier purchase, so it is there even when batch
    // and price stay empty.
    QCOMPARE(w.grdData->textMatrix(1, frmJH::ColZlzk), QStringLiteral("合格"));
    QCOMPARE(w.grdData->col(), int(frmJH::ColBatch));   // a batch drug goes to the batch

    Head company;
    company.formNo = QStringLiteral("JH202603010000021000");
    company.created = QDateTime(QDate(2026, 3, 1), QTime(9, 0));
    // The apostrophe in the batch shows that the value passes through saving, the search for
    // defaults and the grid unchanged, as it would not if it were pasted into SQL text.
    save(conn(), company, {{QStringLiteral("D003"), QStringLiteral("B'7"), QStringLiteral("HE"), m("3.5"), m("1"), QStringLiteral("K01")}});
    // A fresh window, so that the line starts empty and the defaults can only come from the
    // company purchase saved just above.
    frmJH w2;
    chooseSupplier(w2, QStringLiteral("G01-一号供货商"));
    enter(w2, 1, frmJH::ColMedi, QStringLiteral("D003"));
    QCOMPARE(w2.grdData->textMatrix(1, frmJH::ColBatch), QStringLiteral("B'7"));
    QCOMPARE(w2.grdData->textMatrix(1, frmJH::ColPrice), QStringLiteral("3.500"));
    QCOMPARE(w2.grdData->textMatrix(1, frmJH::ColUseful), QStringLiteral("2027-12-31"));
}

void TestFrmJH::totals()
{
    Msg::Script script;
    frmJH w;
    // An empty receipt shows a total of zero and not an empty label.
    QCOMPARE(w.lblMoney->text(), QStringLiteral("0.00元"));
    FlexGrid *g = w.grdData;
    // Four rows: the heading, two lines and an empty last row that must add nothing to the total.
    g->setRows(4);
    g->setTextMatrix(1, frmJH::ColMedi, QStringLiteral("D001"));
    g->setTextMatrix(1, frmJH::ColPrice, QStringLiteral("2.5"));
    g->setTextMatrix(1, frmJH::ColQty, QStringLiteral("3.000"));
    g->setTextMatrix(2, frmJH::ColMedi, QStringLiteral("D003"));
    g->setTextMatrix(2, frmJH::ColPrice, QStringLiteral("1"));
    g->setTextMatrix(2, frmJH::ColQty, QStringLiteral("5.000"));
    // Only price and quantity were written and the amount cells are still blank, so the total has
    // to be worked out from the first two: 2.5 × 3 = 7.5 and 1 × 5 = 5, together 12.50.
    w.ShowTotal();
    QCOMPARE(w.lblMoney->text(), QStringLiteral("12.50元"));
}

// A price or quantity whose line amount, or the bill's total, leaves the
// range of amounts is refused where it is typed, and the line keeps its value.
void TestFrmJH::amountBeyondTheRangeIsRefusedAtTheLine_data()
{
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    // This row works on the line priced at 900000000000000. One box is accepted at that price, but
    // three would make 2700000000000000 for the line alone.
    QTest::newRow("quantity making the line too large") << int(frmJH::ColQty) << "3" << "1.000";
    // This row gives the other line the same huge price. Its own amount of 900000000000000 is
    // acceptable, but the two lines together come to 1800000000000000, so only the total is out of
    // range.
    QTest::newRow("price making the total too large") << int(frmJH::ColPrice) << "900000000000000" << "1.000";
}

void TestFrmJH::amountBeyondTheRangeIsRefusedAtTheLine()
{
    QFETCH(int, col);
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    Msg::Script script;
    frmJH w;
    chooseSupplier(w, QStringLiteral("G01-一号供货商"));
    typeLine(w, 1, QStringLiteral("D001"), QString(), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("K01-一号库"));
    typeLine(w, 2, QStringLiteral("D003"), QStringLiteral("B1"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("K01-一号库"));
    // Two answers are ready because a price this high can raise up to two price questions. Which
    // of them are asked isn't the subject here.
    script.answer(Msg::AnsYes);
    script.answer(Msg::AnsYes);
    enter(w, 2, frmJH::ColPrice, QStringLiteral("900000000000000"));
    // The huge price itself must have been taken. Otherwise the refusal below would have nothing
    // to do with the range.
    QCOMPARE(w.grdData->textMatrix(2, frmJH::ColPrice), QStringLiteral("900000000000000.000"));
    script.clear();
    script.answer(Msg::AnsYes);
    script.answer(Msg::AnsYes);
    const int row = col == frmJH::ColQty ? 2 : 1;
    enter(w, row, col, typed);
    // Looks for the message among the texts and doesn't compare the whole list, because price
    // questions may stand before it.
    QVERIFY2(script.texts().contains(QStringLiteral("金额超出允许的范围，请重新输入！！")), qPrintable(script.texts().join('|')));
    QCOMPARE(w.grdData->textMatrix(row, col), kept);
}

void TestFrmJH::reSaveWritesTheGridAndLoadShowsIt()
{
    Msg::Script script;
    frmJH w;
    chooseSupplier(w, QStringLiteral("G01-一号供货商"));
    // The spaces at both ends must be trimmed by the save, while the apostrophe, the percent sign
    // and the underscore, which have a meaning in SQL, must be stored as plain characters.
    w.txtMemo->setText(QStringLiteral("  O'Neil 50% a_b "));
    typeLine(w, 1, QStringLiteral("D003"), QStringLiteral("B1"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("K01-一号库"));
    // The same drug again with another batch. The two must stay separate lines, which the count of
    // 3 after the save confirms.
    typeLine(w, 2, QStringLiteral("D003"), QStringLiteral("B2"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("K01-一号库"));
    typeLine(w, 3, QStringLiteral("D001"), QString(), QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("K02-二号库"));
    script.answer(Msg::AnsNo);
    w.cmdSave->click();
    // No to the check leaves the receipt saved but open, so it can still be changed and saved
    // again below.
    QCOMPARE(w.state(), 3);
    const QString no = w.txtFormNo->text();
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM JHFormDetail WHERE JHFormNo = ?"), {no}).toInt(), 3);
    QCOMPARE(conn().scalar(QStringLiteral("SELECT Memo FROM JHForm WHERE JHFormNO = ?"), {no}).toString(),
             QStringLiteral("O'Neil 50% a_b"));

    // cmdDelete works on the row of the cursor, here the line with batch B2.
    w.grdData->setRow(2);
    w.cmdDelete->click();
    script.clear();
    script.answer(Msg::AnsNo);
    w.cmdSave->click();
    // The second save keeps the number and replaces the stored lines. Had it only added or updated
    // lines, the removed B2 would still be counted and the result would not be 2.
    QCOMPARE(w.txtFormNo->text(), no);
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM JHFormDetail WHERE JHFormNo = ?"), {no}).toInt(), 2);

    // A second window reads the receipt from the database, so nothing the first one still holds in
    // memory can make the checks pass.
    frmJH loaded;
    loaded.LoadBill(no);
    QCOMPARE(loaded.state(), 3);
    QCOMPARE(loaded.txtFormNo->text(), no);
    // The heading, the two lines that are left and the empty row for further typing.
    QCOMPARE(loaded.grdData->rows(), 4);
    QCOMPARE(loaded.grdData->textMatrix(1, frmJH::ColMedi), QStringLiteral("D001"));   // drug order
    QCOMPARE(loaded.grdData->textMatrix(2, frmJH::ColBatch), QStringLiteral("B1"));
    QCOMPARE(loaded.grdData->textMatrix(1, frmJH::ColStock), QStringLiteral("K02-二号库"));
    // What is left is 1 × 3 for D001 and 1 × 1 for batch B1.
    QCOMPARE(loaded.lblMoney->text(), QStringLiteral("4.00元"));
    QCOMPARE(loaded.cboGHS->currentText(), QStringLiteral("G01-一号供货商"));
}

// Enter through a loaded line's price and quantity hands the editor the cells'
// shown texts (fewer decimals than kept): the re-saved line keeps its figures.
void TestFrmJH::walkingThroughALoadedLineKeepsItsFigures()
{
    Msg::Script script;
    frmJH w;
    chooseSupplier(w, QStringLiteral("G01-一号供货商"));
    typeLine(w, 1, QStringLiteral("D003"), QStringLiteral("B1"), QStringLiteral("1.2345"), QStringLiteral("2.0005"),
             QStringLiteral("K01-一号库"));
    script.answer(Msg::AnsNo);
    w.cmdSave->click();
    // After a No the second message reports the save and not the check.
    QCOMPARE(script.texts(), (QStringList{QStringLiteral("单据保存成功，是否复核！！"), QStringLiteral("单据保存成功！！")}));
    const QString no = w.txtFormNo->text();
    const QString line = QStringLiteral("SELECT JHPrice, Quantity FROM JHFormDetail WHERE JHFormNo = ?");
    QCOMPARE(Money::fromStored(conn().query(line, {no}).value(0, 0)), m("1.2345"));

    frmJH loaded;
    loaded.LoadBill(no);
    FlexGrid *g = loaded.grdData;
    // The stored 1.2345 is shown rounded to three places. This is the text the editor will hand
    // back, and it differs from the value the cell keeps.
    QCOMPARE(g->textMatrix(1, frmJH::ColPrice), QStringLiteral("1.235"));
    script.clear();
    // Read as a typed value, "1.235" would replace 1.2345. The handler has to notice that the text
    // is the one already shown and leave the kept value alone.
    enter(loaded, 1, frmJH::ColPrice, g->textMatrix(1, frmJH::ColPrice));
    enter(loaded, 1, frmJH::ColQty, g->textMatrix(1, frmJH::ColQty));
    QCOMPARE(script.texts(), QStringList());   // no question: the price is the last one
    QCOMPARE(g->cellMoney(1, frmJH::ColPrice), m("1.2345"));
    QCOMPARE(g->cellMoney(1, frmJH::ColQty), m("2.0005"));
    // From the kept figures the product is 1.2345 × 2.0005 = 2.46961725; from the rounded ones,
    // 1.235 × 2.001 = 2.471235.
    QCOMPARE(g->cellMoney(1, frmJH::ColAmount), Money::lineAmount(m("1.2345"), m("2.0005")));
    // A changed text is the typed value.
    enter(loaded, 1, frmJH::ColQty, QStringLiteral("3"));
    QCOMPARE(g->cellMoney(1, frmJH::ColQty), m("3"));
    // Typing the four places again brings the quantity back exactly, so the save below can be
    // compared with the figures of the first one.
    enter(loaded, 1, frmJH::ColQty, QStringLiteral("2.0005"));
    script.answer(Msg::AnsNo);
    loaded.cmdSave->click();
    const RowSet saved = conn().query(line, {no});
    // One row, because saving again replaces the line and doesn't add a second one.
    QCOMPARE(saved.count(), 1);
    QCOMPARE(Money::fromStored(saved.value(0, 0)), m("1.2345"));
    QCOMPARE(Money::fromStored(saved.value(0, 1)), m("2.0005"));
}

// A unit chosen again after the quantity: the line keeps that unit's retail
// price as stored (four places), not the two places the cell shows.
void TestFrmJH::unitChosenAgainKeepsTheExactSalePrice()
{
    // Gives D003 a second unit with a retail price of four places. Only this test needs it; the
    // store is thrown away afterwards.
    conn().exec(QStringLiteral("INSERT INTO MediPriceInfo (MediID, UnitID, SalePrice) VALUES ('D003', 'PI', ?)"),
                {m("0.8125").toStored()});
    Msg::Script script;
    frmJH w;
    chooseSupplier(w, QStringLiteral("G01-一号供货商"));
    typeLine(w, 1, QStringLiteral("D003"), QStringLiteral("B1"), QStringLiteral("0.5"), QStringLiteral("2"),
             QStringLiteral("K01-一号库"));
    // The line was typed with the unit HE. The new unit has to bring its own retail price even
    // though price and quantity are already filled.
    enter(w, 1, frmJH::ColUnit, QStringLiteral("PI-片"));
    // The cell shows 0.81 while cellMoney() still gives 0.8125. The save has to use the second, as
    // the query at the end confirms.
    QCOMPARE(w.grdData->textMatrix(1, frmJH::ColSalePrice), QStringLiteral("0.81"));
    QCOMPARE(w.grdData->cellMoney(1, frmJH::ColSalePrice), m("0.8125"));
    script.answer(Msg::AnsNo);
    w.cmdSave->click();
    QCOMPARE(Money::fromStored(conn().scalar(QStringLiteral("SELECT saleprice FROM JHFormDetail WHERE JHFormNo = ?"),
                                             {w.txtFormNo->text()})),
             m("0.8125"));
}

void TestFrmJH::anotherSupplierStartsANewReceipt()
{
    Msg::Script script;
    frmJH w;
    chooseSupplier(w, QStringLiteral("G01-一号供货商"));
    typeLine(w, 1, QStringLiteral("D001"), QString(), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("K01-一号库"));
    script.answer(Msg::AnsNo);
    w.cmdSave->click();
    QCOMPARE(w.state(), 3);
    // The receipt is already saved for G01. Choosing another supplier now must not rewrite it, so
    // the window drops number and lines and goes back to the state of a new receipt, keeping only
    // the supplier just chosen.
    chooseSupplier(w, QStringLiteral("G02-二号供货商"));
    QCOMPARE(w.state(), 1);
    QCOMPARE(w.saveMode(), QStringLiteral("NEW"));
    QVERIFY(w.txtFormNo->text().isEmpty());
    QCOMPARE(w.cboGHS->currentText(), QStringLiteral("G02-二号供货商"));
    QVERIFY(w.grdData->textMatrix(1, frmJH::ColMedi).isEmpty());
    typeLine(w, 1, QStringLiteral("D001"), QString(), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("K01-一号库"));
    script.clear();
    script.answer(Msg::AnsNo);
    w.cmdSave->click();
    QCOMPARE(w.state(), 3);
    // Two heads prove that the second save made a receipt of its own. With an overwritten first
    // one there would be a single head, now under G02.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM JHForm")).toInt(), 2);
    QCOMPARE(conn().scalar(QStringLiteral("SELECT GHSID FROM JHForm WHERE JHFormNO = ?"), {w.txtFormNo->text()}).toString(),
             QStringLiteral("G02"));
}

void TestFrmJH::branchWritesNothing()
{
    conn().exec(QStringLiteral("INSERT INTO FdInfo (FdID, FdName, FdType, localflag) VALUES ('1001', '分店', 0, 0)"));
    // Changed before the window is made, so it counts from the window's first step on.
    gShopId = QStringLiteral("1001");
    Msg::Script script;
    frmJH w;
    chooseSupplier(w, QStringLiteral("G01-一号供货商"));
    // A branch may type a whole line; the refusal comes only with the save.
    typeLine(w, 1, QStringLiteral("D003"), QStringLiteral("B1"), QStringLiteral("5"), QStringLiteral("10"), QStringLiteral("K01-一号库"));
    script.clear();
    w.cmdSave->click();
    // The only message. The check is not offered, and the refusal comes before a number is given
    // or a row is written.
    QCOMPARE(script.texts(), QStringList{QStringLiteral("本店不是总店,没有建立基本信息的权限！")});
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM JHForm")).toInt(), 0);
    QVERIFY(w.txtFormNo->text().isEmpty());
}

// Each print-out of a checked receipt with lines in two warehouses, written
// to a PDF and read back as text.
void TestFrmJH::printsReadBackAsPdfText()
{
    gSysPara.ShopName = QStringLiteral("测试药房");
    Head h;
    h.formNo = QStringLiteral("JH202603020000011000");
    h.memo = QStringLiteral("到货完好");
    // Warehouse K01 has 5 × 10 = 50. K02 has 2.5 × 4 = 10 and 1 × 3 = 3, together 13. The whole
    // receipt makes 63. These are the three sums the first print-out must contain.
    save(conn(), h, {{QStringLiteral("D003"), QStringLiteral("B1"), QStringLiteral("HE"), m("5"), m("10"), QStringLiteral("K01")},
                     {QStringLiteral("D001"), QString(), QStringLiteral("HE"), m("2.5"), m("4"), QStringLiteral("K02")},
                     {QStringLiteral("D003"), QStringLiteral("B2"), QStringLiteral("HE"), m("1"), m("3"), QStringLiteral("K02")}});
    // check() gives 0 when the receipt was booked. The window must load it in state 4.
    QCOMPARE(check(conn(), h.formNo), 0);

    Msg::Script script;
    frmJH w;
    w.LoadBill(h.formNo);
    QCOMPARE(w.state(), 4);
    QVERIFY(w.cmdPrint->isEnabled());
    QStringList texts;
    int n = 0;
    // The hook receives each finished report in place of a preview. The lambda uses locals of this
    // test by reference, so it must be gone before they are.
    frmJH::onPreview = [&](const Rpt::Report &r) {
        // The counter goes up with each print-out, so none overwrites an earlier PDF.
        const QString pdf = m_store->env.file(QStringLiteral("print%1.pdf").arg(++n));
        QString error;
        // Inside the lambda a failing QVERIFY2 leaves only the lambda. The test is marked as
        // failed, and texts doesn't grow, so the size check after the click stops the test.
        QVERIFY2(Rpt::exportPdf(r, pdf, &error), qPrintable(error));
        QProcess p;
        // Needs the pdftotext program on the search path. -layout keeps words of one printed line
        // together, which the longer texts below depend on, and "-" sends the result to standard
        // output.
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY(p.waitForFinished(30000));
        texts << QString::fromUtf8(p.readAllStandardOutput());
    };
    // Clears the hook on each way out, including the early return of a failed check; cleanup()
    // doesn't reset this one.
    auto reset = qScopeGuard([] { frmJH::onPreview = nullptr; });

    // The same button prints two different forms. With 0 it is the bill grouped by warehouse with
    // its sums, with 1 the record that also shows quality and expiry details such as 合格.
    gSysPara.GSPReport = 0;
    w.cmdPrint->click();
    QCOMPARE(texts.size(), 1);
    const QString jh = texts[0];
    for (const QString &t : {QStringLiteral("测试药房药品入库通知单"), QStringLiteral("进货单号：JH202603020000011000 订货单号："),
                             QStringLiteral("进货日期：2026-03-02"), QStringLiteral("供货商：一号供货商"),
                             QStringLiteral("操作员：0001"), QStringLiteral("结款方式：1-挂帐"), QStringLiteral("一号库"),
                             QStringLiteral("二号库"), QStringLiteral("小计金额：(元)"), QStringLiteral("合计金额：(元)"),
                             QStringLiteral("50.00"), QStringLiteral("13.00"), QStringLiteral("63.00")})
        QVERIFY2(jh.contains(t), qPrintable(t + QStringLiteral(" missing in:\n") + jh));
    // Both names were found just before, so neither position is -1 and the comparison really shows
    // the order of the groups.
    QVERIFY(jh.indexOf(QStringLiteral("一号库")) < jh.indexOf(QStringLiteral("二号库")));

    gSysPara.GSPReport = 1;
    w.cmdPrint->click();
    QCOMPARE(texts.size(), 2);
    for (const QString &t : {QStringLiteral("测试药房药品入库通知单"), QStringLiteral("入库日期："), QStringLiteral("采购员："),
                             QStringLiteral("测试药品D003"), QStringLiteral("B2"), QStringLiteral("合格"), QStringLiteral("备注")})
        QVERIFY2(texts[1].contains(t), qPrintable(t + QStringLiteral(" missing in:\n") + texts[1]));

    // The same receipt seen from the other side: the supplier's name heads the sheet as the seller
    // and the own store appears as the customer.
    w.Command2->click();
    QCOMPARE(texts.size(), 3);
    for (const QString &t : {QStringLiteral("一号供货商药品销售（出库复核记录）"), QStringLiteral("销售单号：JH202603020000011000"),
                             QStringLiteral("销售日期：2026-03-02"), QStringLiteral("客户：测试药房"), QStringLiteral("西药"),
                             QStringLiteral("63.00")})
        QVERIFY2(texts[2].contains(t), qPrintable(t + QStringLiteral(" missing in:\n") + texts[2]));
    QVERIFY(script.texts().isEmpty());
    // Puts back the parameters changed above, since init() and cleanup() don't touch them and
    // later tests would inherit the store name and the report setting.
    gSysPara = SysParaInfo();
}

void TestFrmJH::browseListsAndLoadsACheckedReceiptReadOnly()
{
    Head h;
    h.formNo = QStringLiteral("JH202603020000011000");
    save(conn(), h, {{QStringLiteral("D001"), QString(), QStringLiteral("HE"), m("2"), m("3"), QStringLiteral("K02")}});
    QCOMPARE(check(conn(), h.formNo), 0);
    Msg::Script script;
    frmJH w;
    QStringList header, first;
    // Must be set before the click, because it plays the user's part once the list is shown: it
    // notes the headings and the first row, selects that row and confirms.
    frmBrow::onShown = [&](frmBrow &b) {
        // Starts at 1 and leaves column 0 out, so index 0 of both lists is the bill number.
        for (int c = 1; c < b.grdData->cols(); ++c) {
            header << b.grdData->textMatrix(0, c);
            first << b.grdData->textMatrix(1, c);
        }
        b.grdData->setRow(1);
        b.cmdOK_Click();
    };
    auto reset = qScopeGuard([] { frmBrow::onShown = nullptr; });
    w.cmdBrow->click();
    QCOMPARE(header.mid(0, 6), (QStringList{QStringLiteral("单据号"), QStringLiteral("供货商"), QStringLiteral("库房"),
                                            QStringLiteral("进货金额"), QStringLiteral("日期"), QStringLiteral("操作员")}));
    // value() gives an empty string when the list is too short, so an empty browse list fails the
    // comparison and doesn't crash.
    QCOMPARE(first.value(0), h.formNo);
    // The head has no warehouse of its own; the name shown belongs to the warehouse of the
    // receipt's line, K02.
    QCOMPARE(first.value(2), QStringLiteral("二号库"));
    QCOMPARE(w.txtFormNo->text(), h.formNo);
    QCOMPARE(w.state(), 4);
    QVERIFY(!w.imgCheck->isHidden());
    QVERIFY(!w.cmdSave->isEnabled());
    QVERIFY(w.CmdTmPrint->isEnabled());
    // A checked receipt takes no typing.
    w.grdData->setRow(1);
    w.grdData->setCol(frmJH::ColQty);
    // The handler takes the key by reference, so a variable is needed.
    short key = '5';
    w.grdData_KeyPress(key);
    QVERIFY(!w.mclsEdit->isInputting());
}

void TestFrmJH::saveFirstOffersTheCheck_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("question");
    QTest::newRow("close") << "close" << "数据已经改变,退出前是否保存单据？";
    QTest::newRow("new") << "new" << "新建前是否保存单据？";
}

// Yes to "save first?" saves as the Save button does: the check is offered
// and, answered Yes, books the receipt.
void TestFrmJH::saveFirstOffersTheCheck()
{
    QFETCH(QString, action);
    QFETCH(QString, question);
    Msg::Script script;
    // Made on the heap so that closing the window and destroying it stay separate steps; the
    // checks after close() still need the store but not the window.
    auto *w = new frmJH;
    chooseSupplier(*w, QStringLiteral("G01-一号供货商"));
    typeLine(*w, 1, QStringLiteral("D003"), QStringLiteral("B1"), QStringLiteral("5"), QStringLiteral("10"),
             QStringLiteral("K01-一号库"));
    script.clear();
    // The first Yes answers the question about saving, the second the offer to check.
    script.answer(Msg::AnsYes);
    script.answer(Msg::AnsYes);
    if (action == QLatin1String("close"))
        QVERIFY(w->close());
    else
        w->cmdNew->click();
    // The order proves the road taken: the question first, then the two messages that the Save
    // button gives in mainRoadSaveAndCheck().
    QCOMPARE(script.texts(), (QStringList{question, QStringLiteral("单据保存成功，是否复核！！"), QStringLiteral("单据复核成功！！")}));
    QCOMPARE(stock(conn(), QStringLiteral("K01"), QStringLiteral("D003"), QStringLiteral("B1")), m("10"));
    QVERIFY(!conn().inTransaction());
    delete w;
}

namespace {
void pressKeys(const QString &text)
{
    // The focus is asked for again before each character, because the first key in a grid cell can
    // open an editor that takes the focus and must get the rest.
    for (QChar ch : text)
        QTest::keyClicks(QApplication::focusWidget(), QString(ch));
}

void press(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QTest::keyClick(QApplication::focusWidget(), k, mods);
}
}

// A receipt with a new batch by the keyboard alone at 1024x768: the supplier
// typed, one line typed cell by cell with its expiry and a price of one
// decimal, saved and checked by the button's key; the database holds what the
// window showed and the new batch is in stock.
void TestFrmJH::keyboardReceiptWithNewBatch()
{
    Msg::Script script;
    // The one answer is for the check offered after the save. Nothing may use it up earlier, which
    // the test for empty texts after the typing makes sure of.
    script.answer(Msg::AnsYes);
    frmJH w;
    w.resize(1024, 768);
    // Calls the base class's show() by name, so nothing that frmJH may declare under that name
    // gets in between.
    w.QWidget::show();
    QApplication::setActiveWindow(&w);
    // Without an active window focusWidget() can be null, and the key helpers below would have
    // nothing to send to.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // A new receipt starts at the supplier.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.cboGHS));
    pressKeys(QStringLiteral("G01"));
    press(Qt::Key_Return);
    QCOMPARE(w.cboGHS->currentText(), QStringLiteral("G01-一号供货商"));
    // Tab along the header to the lines.
    for (int i = 0; i < 15 && QApplication::focusWidget() != w.grdData; ++i)
        press(Qt::Key_Tab);
    // The walk stops after 15 tabs, so a broken tab order fails here and doesn't loop for ever.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.grdData));
    QCOMPARE(w.grdData->row(), 1);
    QCOMPARE(w.grdData->col(), int(frmJH::ColMedi));
    // Drug, a batch never received, the unit offered, the expiry with its
    // dashes, the price, the quantity, the room: each cell typed and Enter.
    const auto cell = [&](const QString &text, int nextCol) {
        // An empty text means "take what is offered": one Enter opens the cell and the second
        // confirms it. A typed text opens the cell itself and needs only the last Enter.
        if (text.isEmpty())
            press(Qt::Key_Return);
        else
            pressKeys(text);
        press(Qt::Key_Return);
        // The next column is checked after each cell, so a wrong jump shows up where it happens
        // and not as text in a wrong column later.
        QCOMPARE(w.grdData->col(), nextCol);
    };
    cell(QStringLiteral("D003"), frmJH::ColBatch);
    // After a typed batch the cursor goes to the unit, and from there to the expiry, price,
    // quantity and warehouse. The last cell leads back to the drug column for the next line.
    cell(QStringLiteral("NB2612"), frmJH::ColUnit);
    cell(QString(), frmJH::ColUseful);
    cell(QStringLiteral("2027-12-31"), frmJH::ColPrice);
    cell(QStringLiteral("4.5"), frmJH::ColQty);
    cell(QStringLiteral("10"), frmJH::ColStock);
    cell(QStringLiteral("K01"), frmJH::ColMedi);
    QVERIFY2(script.texts().isEmpty(), qPrintable(script.texts().join(QLatin1Char('|'))));
    QCOMPARE(w.grdData->textMatrix(1, frmJH::ColUseful), QStringLiteral("2027-12-31"));
    // 4.5 × 10. The price is below the retail price and the new drug has no earlier purchase, so
    // no question was due on the way.
    QCOMPARE(w.lblMoney->text(), QStringLiteral("45.00元"));
    // 保存 by its key; the check offered is answered Yes.
    press(Qt::Key_S, Qt::AltModifier);
    QTRY_COMPARE(script.texts(),
                 (QStringList{QStringLiteral("单据保存成功，是否复核！！"), QStringLiteral("单据复核成功！！")}));
    QCOMPARE(w.state(), 4);
    const QString no = w.txtFormNo->text();
    QCOMPARE(no.size(), 20);
    const RowSet lines = conn().query(QStringLiteral("SELECT MediID, BatchNo, JHPrice, Quantity, stockid FROM JHFormDetail "
                                                     "WHERE JHFormNo = ?"),
                                      {no});
    QCOMPARE(lines.count(), 1);
    QCOMPARE(lines.text(0, QStringLiteral("BatchNo")), QStringLiteral("NB2612"));
    // Compared with the cell first and with the typed 4.5 next, so window and database must agree
    // with each other as well as with the input.
    QCOMPARE(Money::fromStored(lines.value(0, QStringLiteral("JHPrice"))), w.grdData->cellMoney(1, frmJH::ColPrice));
    QCOMPARE(Money::fromStored(lines.value(0, QStringLiteral("JHPrice"))), m("4.5"));
    QCOMPARE(Money::fromStored(lines.value(0, QStringLiteral("Quantity"))), m("10"));
    QCOMPARE(Money::fromStored(conn().scalar(QStringLiteral("SELECT JHMoney FROM JHForm WHERE JHFormNO = ?"), {no})),
             m("45"));
    QCOMPARE(stock(conn(), QStringLiteral("K01"), QStringLiteral("D003"), QStringLiteral("NB2612")), m("10"));
}

QTEST_MAIN(TestFrmJH)
#include "tst_frmjh.moc"
