// The transfer window against a store database: warehouse and line checks
// through the in-grid editor, the quantity limits, save and check with and
// without the check right, the sale windows' transfer offer and opener, and
// the two print-outs read back from PDF.
#include "DataEnv.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MessageService.h"
#include "RptRender.h"
#include "StockLedger.h"
#include "StockTests.h"
#include "StockWindows.h"
#include "TestSupport.h"
#include "TransferOffer.h"
#include "TransferPrint.h"
#include "WindowRegistry.h"
#include "clsEditGrid.h"
#include "frmBrow.h"
#include "frmMain.h"
#include "frmSelHelpWord.h"
#include "frmTransForm.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <memory>

using C = frmTransForm::Col;

namespace {
// The connection is taken from DataEnv at each call and not kept, since each test has its own
// store.
Connection &conn()
{
    return DataEnv::instance().Conn();
}

Money m(const char *text)
{
    return *Money::parse(QString::fromLatin1(text));
}

// These are the StockID codes. The window's combos show code, hyphen and name, so the tests find
// an entry by the code followed by a hyphen.
const QString Store = QStringLiteral("4");     // 4-中心药库
const QString Counter = QStringLiteral("1");   // 1-零售一柜(西药)

// Rule [盒]x12片 (or x`perBox`): the base unit is 盒.
void addDrug(Connection &c, const QString &id, const QString &name, const QString &cls, int batchSale, int isBind,
             const char *perBox = "12")
{
    // Each drug gets a conversion rule of its own, named after its ID, so one drug can have
    // another box size without touching the rest.
    const QString rule = QStringLiteral("R") + id;
    c.exec(QStringLiteral("INSERT INTO UnitConvertForm (UnitConvertID, Name, HelpCode) VALUES (?, ?, '')"),
           {rule, QStringLiteral("[盒]x%1片 ").arg(QLatin1String(perBox)) + id});
    c.exec(QStringLiteral("INSERT INTO UnitConvertDetail (UnitConvertId, UnitID, Levels, Quantity, IsBase) VALUES (?, 'PI', 1, ?, 0)"),
           {rule, m("1").toStored()});
    c.exec(QStringLiteral("INSERT INTO UnitConvertDetail (UnitConvertId, UnitID, Levels, Quantity, IsBase) VALUES (?, 'HE', 2, ?, 1)"),
           {rule, m(perBox).toStored()});
    // The box is both default and base unit and costs 15, which is the figure behind the cost
    // amounts expected below, such as 3 x 15 = 45.
    c.exec(QStringLiteral("INSERT INTO MediInfo (MediID, MediName, FactID, HelpWord1, ClassID, Spec, UnitConvertID, DefaultUnit, "
                          "BatchSale, IsBind, MinCostPrice, BaseCostPrice, MaxCostPrice) "
                          "VALUES (?, ?, 'F1', ?, ?, '0.25g', ?, 'HE', ?, ?, ?, ?, ?)"),
           {id, name, QStringLiteral("YP") + id, cls, rule, batchSale, isBind, m("1.25").toStored(), m("15").toStored(),
            m("15").toStored()});
    // Sale and batch prices exist for the box alone: 20 and 18.
    c.exec(QStringLiteral("INSERT INTO MediPriceInfo (MediID, UnitID, SalePrice, BatchPrice, BatchPrice1, BatchPrice2) "
                          "VALUES (?, 'HE', ?, ?, ?, ?)"),
           {id, m("20").toStored(), m("18").toStored(), m("18").toStored(), m("18").toStored()});
}

// Reads the smallest-unit count, for cases where the box quantity is rounded and cannot prove an
// exact move; stockOf() reads the same row in boxes.
Money piecesOf(const QString &room, const QString &medi, const QString &batch)
{
    return Money::fromStored(conn().scalar(
        QStringLiteral("SELECT MinConvert FROM Stock WHERE StockID = ? AND MediID = ? AND BatchNo = ?"), {room, medi, batch}));
}

Money stockOf(const QString &room, const QString &medi, const QString &batch)
{
    return Money::fromStored(conn().scalar(
        QStringLiteral("SELECT BaseConvert FROM Stock WHERE StockID = ? AND MediID = ? AND BatchNo = ?"), {room, medi, batch}));
}

// Runs pdftotext with its layout option, so that text in one printed row stays together, and with
// "-" so that it writes to standard output. If the tool is missing, a notice is returned in place
// of the text and shows up in the message of a failed check.
QString pdfText(const QString &path)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty())
        return QStringLiteral("<pdftotext missing: install poppler-utils>");
    QProcess p;
    p.start(tool, {QStringLiteral("-layout"), path, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}
}

// The tests drive the real window with key presses and clicks. Dialogs that would need a person
// are answered by hooks: Msg::Script records messages and supplies answers, and static onShown
// callbacks work the drug picker and the bill browser. What the window stored is then read
// straight from the database.
class TestTransferWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void warehousesAndLineChecks();
    void quantityLimits();
    void saveAndCheck_data();
    void saveAndCheck();
    void sourceChangeAsksFirst();
    void failedCheckBooksNothing();
    void offerOpensPresetWindow();
    void printBillAndQualityRecord();
    void wholeStockInLargerUnit();
    void pricesWithoutUnitChoice();
    void pickedBatchKept();
    void keyboardTransfer();

private:
    std::unique_ptr<frmTransForm> openWindow();
    void type(frmTransForm &w, int row, int col, const QString &text);
    void pick(frmTransForm &w, int row, int col, const QString &text);
    void chooseStocks(frmTransForm &w, const QString &from, const QString &to);
    void line(frmTransForm &w, int row, const QString &medi, const QString &batch, const QString &qty);
    std::unique_ptr<TestStore> m_store;
    // The drug ID that the picker hook looks for. Set it before a drug code is typed; when no row
    // fits, the hook cancels the picker.
    QString m_wanted;
    QString m_wantedBatch;   // the picker's row of this batch; empty: the drug's first row
};

// Builds the same shop for each test: two rooms, four drugs and stock in the central store alone.
// The global settings and user are set anew, because they outlive a single test.
void TestTransferWindow::init()
{
    gSysPara = SysParaInfo();
    gSysPara.ShopName = QStringLiteral("康宁药店");
    m_store = std::make_unique<TestStore>();
    Connection &c = conn();
    c.exec(QStringLiteral("UPDATE SysPara SET Value = '0' WHERE name IN ('Fu', 'DiaoBo')"));
    for (const QString &u : {QStringLiteral("PI:片"), QStringLiteral("HE:盒")})
        c.exec(QStringLiteral("INSERT INTO MediUnit (UnitID, UnitName) VALUES (?, ?)"), {u.section(':', 0, 0), u.section(':', 1)});
    // The three classes give the printed bill its three groups.
    for (const QString &k : {QStringLiteral("010101:西药"), QStringLiteral("020101:中成药"), QStringLiteral("030101:器械")})
        c.exec(QStringLiteral("INSERT INTO MediClass (ClassID, ClassName) VALUES (?, ?)"), {k.section(':', 0, 0), k.section(':', 1)});
    c.exec(QStringLiteral("INSERT INTO Factory (FactoryID, FactoryName) VALUES ('F1', '华康药厂')"));
    c.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName, StockType) VALUES ('1', '零售一柜(西药)', 0)"));
    c.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName, StockType) VALUES ('4', '中心药库', 2)"));
    // The last two arguments are batch sale and binding. 1002 is kept without batches, and 1003 is
    // the bound drug that a transfer has to refuse; 1001 and 1004 are plain batch drugs.
    addDrug(c, QStringLiteral("1001"), QStringLiteral("阿莫西林胶囊"), QStringLiteral("010101"), 1, 0);
    addDrug(c, QStringLiteral("1002"), QStringLiteral("板蓝根颗粒"), QStringLiteral("020101"), 0, 0);
    addDrug(c, QStringLiteral("1003"), QStringLiteral("感冒套装"), QStringLiteral("010101"), 1, 1);
    addDrug(c, QStringLiteral("1004"), QStringLiteral("医用棉签"), QStringLiteral("030101"), 1, 0);
    StockLedger ledger(c);
    // Quantities are in boxes. A drug without a batch also gets no expiry date.
    const auto add = [&](const QString &medi, const QString &batch, const char *q) {
        ledger.add(StockLine{Store, medi, batch, batch.isEmpty() ? QDate() : QDate(2028, 6, 30), m(q), QStringLiteral("HE"),
                             StockLedgerTypes::UnitLevel::Base});
    };
    add(QStringLiteral("1001"), QStringLiteral("B1"), "5");
    add(QStringLiteral("1002"), QStringLiteral(""), "3");
    add(QStringLiteral("1003"), QStringLiteral("K1"), "2");
    add(QStringLiteral("1004"), QStringLiteral("M1"), "4");

    gShopId = QStringLiteral("1000");
    gCurUser = LoginUser();
    gCurUser.UserID = QStringLiteral("0001");
    gCurUser.UserName = QStringLiteral("管理员");
    // Grants every right by a string of ones. Right n sits at index n - 1, so saveAndCheck()
    // withdraws right 12 at index 11.
    gCurUser.RightIndex = QString(100, QLatin1Char('1'));
    WindowRegistry::clear();
    StockWindows::registerAll();
    m_wanted.clear();
    m_wantedBatch.clear();
    // Works the picker as a user would. Row 0 is the heading, so the search starts at 1; column 1
    // is compared with the wanted drug and column 6 with the wanted batch, if one is set. The
    // first fitting row is confirmed.
    frmSelHelpWord::onShown = [this](frmSelHelpWord &p) {
        for (int r = 1; r < p.Hflx->rows(); ++r) {
            if (p.Hflx->textMatrix(r, 1).trimmed() == m_wanted
                && (m_wantedBatch.isEmpty() || p.Hflx->textMatrix(r, 6).trimmed() == m_wantedBatch)) {
                p.Hflx->setRow(r);
                p.cmdOK_Click();
                // Leaves once a row is confirmed, as the code after the loop would cancel the
                // picker.
                return;
            }
        }
        p.cmdCancel_Click();
    };
}

// Undoes init() from the outside in: hooks, windows, main window, store, globals. The windows go
// before the store so that none is left with its database gone.
void TestTransferWindow::cleanup()
{
    // The hooks are static but capture the test object or locals of one test by reference, so they
    // must not stay set for the next test.
    TransferPrint::onShow = nullptr;
    frmSelHelpWord::onShown = nullptr;
    frmBrow::onShown = nullptr;
    for (const QString &name : {QStringLiteral("frmTransForm")})
        if (QWidget *w = WindowRegistry::find(name)) {
            // The window is deleted by hand on the next line, so deletion on close is switched off
            // first and it is freed in one place.
            w->setAttribute(Qt::WA_DeleteOnClose, false);
            delete w;
        }
    WindowRegistry::clear();
    if (frmMain::exists())
        delete frmMain::instance();
    m_store.reset();
    gCurUser = LoginUser();
    gSysPara = SysParaInfo();
}

// The caller owns the window, which is destroyed at the end of the test function, before cleanup()
// drops the store.
std::unique_ptr<frmTransForm> TestTransferWindow::openWindow()
{
    auto w = std::make_unique<frmTransForm>();
    w->resize(1000, 600);
    w->show();
    w->activateWindow();
    return w;
}

// Enters a text the way a user does: the first character goes to the grid, which opens the editor,
// the rest to the editor, and Return commits. For "1001" the grid gets "1" and txtInput1 gets
// "001".
void TestTransferWindow::type(frmTransForm &w, int row, int col, const QString &text)
{
    w.grdData->setRow(row);
    w.grdData->setCol(col);
    w.grdData->setFocus();
    QTest::keyClicks(w.grdData, text.left(1));
    QTest::keyClicks(w.txtInput1, text.mid(1));
    QTest::keyClick(w.txtInput1, Qt::Key_Return);
}

// The same path as type(), for columns whose in-grid editor is a combo box.
void TestTransferWindow::pick(frmTransForm &w, int row, int col, const QString &text)
{
    w.grdData->setRow(row);
    w.grdData->setCol(col);
    w.grdData->setFocus();
    QTest::keyClicks(w.grdData, text.left(1));
    // Inside a helper a failed QVERIFY returns from the helper alone: the test is marked as failed
    // but its caller runs on.
    QVERIFY(w.cboInput1->isVisible());
    QTest::keyClicks(w.cboInput1, text.mid(1));
    QTest::keyClick(w.cboInput1, Qt::Key_Return);
}

// Sets the source and calls its click handler directly, since that is where the window reacts to a
// new source; the target needs no such call here. The prefix should include the hyphen, so that
// "1-" cannot match a code that merely begins with 1.
void TestTransferWindow::chooseStocks(frmTransForm &w, const QString &from, const QString &to)
{
    w.cboFromStock->setCurrentIndex(w.cboFromStock->findText(from, Qt::MatchStartsWith));
    w.cboFromStock_Click();
    w.cboToStock->setCurrentIndex(w.cboToStock->findText(to, Qt::MatchStartsWith));
}

// Fills one line in the order drug, batch, unit, quantity. The picker's answer is set before the
// code is typed, as the picker opens during that entry. An empty batch leaves out the batch
// column, which takes no input for a drug without batches.
void TestTransferWindow::line(frmTransForm &w, int row, const QString &medi, const QString &batch, const QString &qty)
{
    m_wanted = medi;
    type(w, row, C::ColMedi, medi);
    if (!batch.isEmpty())
        pick(w, row, C::ColBatch, batch);
    pick(w, row, C::ColUnit, QStringLiteral("HE"));
    type(w, row, C::ColQty, qty);
}

void TestTransferWindow::warehousesAndLineChecks()
{
    // Declared ahead of the window, and so destroyed after it: messages raised while the window
    // closes still reach the script.
    Msg::Script script;
    auto w = openWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    // Enter in a warehouse combo matches the typed code against the list.
    w->cboFromStock->setFocus();
    QTest::keyClicks(w->cboFromStock, Store);
    QTest::keyClick(w->cboFromStock, Qt::Key_Return);
    QCOMPARE(w->cboFromStock->currentText(), QStringLiteral("4-中心药库"));
    // The window remembers the accepted source by its index; sourceChangeAsksFirst() relies on it
    // to see the old choice restored.
    QCOMPARE(w->FromStockIndex, w->cboFromStock->currentIndex());
    QVERIFY(script.texts().isEmpty());

    // Choosing the same room twice passes at first. The refusal comes with the first key in the
    // grid: no editor opens and the target is emptied.
    chooseStocks(*w, Store + QLatin1Char('-'), Store + QLatin1Char('-'));
    w->grdData->setRow(1);
    w->grdData->setCol(C::ColMedi);
    w->grdData->setFocus();
    QTest::keyClicks(w->grdData, QStringLiteral("1"));
    QCOMPARE(script.texts(), QStringList{QStringLiteral("目的库房不能是源库房...")});
    QVERIFY(!w->mclsEdit->isInputting());
    QCOMPARE(w->cboToStock->currentText(), QString());

    chooseStocks(*w, Store + QLatin1Char('-'), Counter + QLatin1Char('-'));
    script.clear();
    m_wanted = QStringLiteral("1003");
    type(*w, 1, C::ColMedi, QStringLiteral("1003"));
    QCOMPARE(script.texts(), QStringList{QStringLiteral("不能对捆绑药品进行调拨！！")});
    QVERIFY(w->grdData->textMatrix(1, C::ColMedi).isEmpty());
    // Ends the refused entry, so that the next type() starts with a closed editor.
    QTest::keyClick(w->txtInput1, Qt::Key_Escape);

    // A drug without batches skips the batch column; a key there does nothing.
    script.clear();
    m_wanted = QStringLiteral("1002");
    type(*w, 1, C::ColMedi, QStringLiteral("1002"));
    QVERIFY(script.texts().isEmpty());
    // After the drug the cursor goes past the batch column straight to the unit.
    QCOMPARE(w->grdData->col(), int(C::ColUnit));
    w->grdData->setCol(C::ColBatch);
    QTest::keyClicks(w->grdData, QStringLiteral("B"));
    QVERIFY(!w->mclsEdit->isInputting());
    // In these tests state 8 is a bill with unsaved input, 3 a saved bill and 4 a checked one.
    QCOMPARE(w->state(), 8);
}

// Two limits are tested one after the other. The editor lets a quantity exceed the stock by up to
// 0.001, while saving compares with the stock itself, so 5.001 of 5 gets into the grid but not
// into the database.
void TestTransferWindow::quantityLimits()
{
    Msg::Script script;
    auto w = openWindow();
    chooseStocks(*w, Store + QLatin1Char('-'), Counter + QLatin1Char('-'));
    m_wanted = QStringLiteral("1001");
    type(*w, 1, C::ColMedi, QStringLiteral("1001"));
    // The batch picked with the drug is kept; the editor goes on to the unit.
    QCOMPARE(w->grdData->textMatrix(1, C::ColBatch), QStringLiteral("B1"));
    QCOMPARE(w->grdData->col(), int(C::ColUnit));
    pick(*w, 1, C::ColBatch, QStringLiteral("B1"));
    QCOMPARE(w->grdData->textMatrix(1, C::ColUsefulDate), QStringLiteral("2028-06-30"));
    pick(*w, 1, C::ColUnit, QStringLiteral("HE"));
    QCOMPARE(w->grdData->textMatrix(1, C::ColStock), QStringLiteral("5.000"));
    QCOMPARE(w->grdData->textMatrix(1, C::ColCostPrice), QStringLiteral("15.000"));
    QCOMPARE(w->grdData->textMatrix(1, C::ColSalePrice), QStringLiteral("20.00"));
    QVERIFY(script.texts().isEmpty());

    // Over the stock by 0.0011, just beyond what the editor tolerates.
    type(*w, 1, C::ColQty, QStringLiteral("5.0011"));
    QCOMPARE(script.texts(), QStringList{QStringLiteral("在当前库房中，编码为[1001]的药品可\r\n调拨的数量最大为5.000(盒)！！")});
    // The refused text stays in the open editor, so it has to be left with Escape before typing
    // again.
    QVERIFY(w->mclsEdit->isInputting());
    QTest::keyClick(w->txtInput1, Qt::Key_Escape);

    script.clear();
    type(*w, 1, C::ColQty, QStringLiteral("5.001"));
    QVERIFY(script.texts().isEmpty());
    QCOMPARE(w->grdData->textMatrix(1, C::ColQty), QStringLiteral("5.001"));
    // 5.001 x 15 = 75.015, shown rounded to 75.02.
    QCOMPARE(w->grdData->textMatrix(1, C::ColCostMoney), QStringLiteral("75.02"));

    // The refusal at save leaves no trace: no bill number, no header row, and the bill still
    // counts as changed.
    w->cmdSave->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("编码为:1001的药品在此库房\r\n可销售的最大数量是:5.000")});
    QVERIFY(w->txtFormNo->text().isEmpty());
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM TransForm")).toInt(), 0);
    QVERIFY(w->changed());
}

void TestTransferWindow::saveAndCheck_data()
{
    QTest::addColumn<bool>("checkRight");
    QTest::newRow("without right 12") << false;
    QTest::newRow("with right 12") << true;
}

void TestTransferWindow::saveAndCheck()
{
    QFETCH(bool, checkRight);
    if (!checkRight)
        gCurUser.RightIndex[11] = QLatin1Char('0');
    Msg::Script script;
    auto w = openWindow();
    chooseStocks(*w, Store + QLatin1Char('-'), Counter + QLatin1Char('-'));
    line(*w, 1, QStringLiteral("1001"), QStringLiteral("B1"), QStringLiteral("3"));
    // One line with a batch and one without, as the two are entered and stored differently.
    line(*w, 2, QStringLiteral("1002"), QString(), QStringLiteral("1"));
    QVERIFY2(script.texts().isEmpty(), qPrintable(script.texts().join(QLatin1Char('|'))));
    w->txtMemo->setText(QStringLiteral("补货"));

    // The answer is queued before the click because the question is asked while the click is being
    // handled. Without the right no question comes, so none is queued.
    if (checkRight)
        script.answer(Msg::AnsYes);
    w->cmdSave->click();
    const QString no = w->txtFormNo->text();
    QVERIFY2(no.startsWith(QStringLiteral("DB")), qPrintable(script.texts().join(QLatin1Char('|'))));
    const RowSet lines = conn().query(
        QStringLiteral("SELECT MediID, BatchNo, UnitID, Quantity FROM TransFormDetail WHERE TransFormNo = ? ORDER BY Seq"), {no});
    QCOMPARE(lines.count(), 2);
    // A drug without batches is stored with an empty batch number.
    QCOMPARE(lines.value(1, 1).toString(), QString());
    QCOMPARE(conn().scalar(QStringLiteral("SELECT Memo FROM TransForm WHERE TransFormNo = ?"), {no}).toString(),
             QStringLiteral("补货"));
    if (!checkRight) {
        QCOMPARE(script.texts(), QStringList{QStringLiteral("单据保存成功！！")});
        QCOMPARE(w->state(), 3);
        // Saving alone moves nothing; stock changes with the check.
        QCOMPARE(stockOf(Store, QStringLiteral("1001"), QStringLiteral("B1")), m("5"));
        script.clear();
        QVERIFY(!w->cmdCheck->isEnabled());
        // A disabled button ignores clicks, so the handler is called directly to show that it
        // tests the right itself.
        w->cmdCheck_Click();
        QCOMPARE(script.texts(), QStringList{QStringLiteral("您没有复核权限！！")});
        QCOMPARE(conn().scalar(QStringLiteral("SELECT CheckerID FROM TransForm WHERE TransFormNo = ?"), {no}).toString(), QString());
        return;
    }
    QCOMPARE(script.texts(), (QStringList{QStringLiteral("是否要对此单据进行复核？！"), QStringLiteral("单据复核成功！！")}));
    QCOMPARE(w->state(), 4);
    // The check moved 3 of 5 boxes, leaving 2, and created the counter's rows.
    QCOMPARE(stockOf(Store, QStringLiteral("1001"), QStringLiteral("B1")), m("2"));
    QCOMPARE(stockOf(Counter, QStringLiteral("1001"), QStringLiteral("B1")), m("3"));
    QCOMPARE(stockOf(Counter, QStringLiteral("1002"), QStringLiteral("")), m("1"));
    // The checker is the user logged in, set to 0001 in init().
    QCOMPARE(conn().scalar(QStringLiteral("SELECT CheckerID FROM TransForm WHERE TransFormNo = ?"), {no}).toString(),
             QStringLiteral("0001"));

    // Loaded again, the checked bill shows its lines and refuses typing.
    auto again = openWindow();
    again->LoadBill(no);
    QCOMPARE(again->state(), 4);
    QCOMPARE(again->grdData->textMatrix(1, C::ColMedi), QStringLiteral("1001"));
    QCOMPARE(again->grdData->textMatrix(1, C::ColQty), QStringLiteral("3.000"));
    // The amount is shown again after loading: 3 x 15 = 45.
    QCOMPARE(again->grdData->textMatrix(1, C::ColCostMoney), QStringLiteral("45.00"));
    QCOMPARE(again->cboFromStock->currentText(), QStringLiteral("4-中心药库"));
    again->grdData->setRow(1);
    again->grdData->setCol(C::ColQty);
    QTest::keyClicks(again->grdData, QStringLiteral("1"));
    QVERIFY(!again->mclsEdit->isInputting());
}

void TestTransferWindow::sourceChangeAsksFirst()
{
    Msg::Script script;
    auto w = openWindow();
    chooseStocks(*w, Store + QLatin1Char('-'), Counter + QLatin1Char('-'));
    line(*w, 1, QStringLiteral("1001"), QStringLiteral("B1"), QStringLiteral("1"));
    script.clear();
    // Both indexes are taken before the change, to compare the combo with the old source after No
    // and with the new one after Yes.
    const int store = w->cboFromStock->currentIndex();
    const int counter = w->cboFromStock->findText(Counter + QLatin1Char('-'), Qt::MatchStartsWith);
    const QString question = QStringLiteral("在改变源库房的时候，调拨药品需要\r\n重新输入，是否要继续...");

    // No: the lines and the old source stay.
    script.answer(Msg::AnsNo);
    // The combo already shows the new room when the handler asks, so after No the window has to
    // put the old index back.
    w->cboFromStock->setCurrentIndex(counter);
    w->cboFromStock_Click();
    QCOMPARE(script.texts(), QStringList{question});
    QCOMPARE(w->cboFromStock->currentIndex(), store);
    QCOMPARE(w->grdData->textMatrix(1, C::ColMedi), QStringLiteral("1001"));

    // Yes: the grid is emptied under the new source.
    script.clear();
    script.answer(Msg::AnsYes);
    w->cboFromStock->setCurrentIndex(counter);
    w->cboFromStock_Click();
    QCOMPARE(script.texts(), QStringList{question});
    QCOMPARE(w->FromStockIndex, counter);
    // Two rows are the heading and one empty line.
    QCOMPARE(w->grdData->rows(), 2);
    QVERIFY(w->grdData->textMatrix(1, C::ColMedi).isEmpty());
}

// Saved without the check, the stock goes before the check: the check is
// refused, nothing is booked and the bill stays saved; browsing finds and
// loads it again.
void TestTransferWindow::failedCheckBooksNothing()
{
    Msg::Script script;
    auto w = openWindow();
    chooseStocks(*w, Store + QLatin1Char('-'), Counter + QLatin1Char('-'));
    line(*w, 1, QStringLiteral("1001"), QStringLiteral("B1"), QStringLiteral("4"));
    script.answer(Msg::AnsNo);
    w->cmdSave->click();
    const QString no = w->txtFormNo->text();
    QCOMPARE(w->state(), 3);
    // Takes 3 of the 5 boxes directly from the ledger, behind the window's back. The 2 left are
    // fewer than the 4 on the saved bill.
    QVERIFY(StockLedger(conn())
                .take(StockLine{Store, QStringLiteral("1001"), QStringLiteral("B1"), QDate(), m("3"), QStringLiteral("HE"),
                                StockLedgerTypes::UnitLevel::Base},
                      StockLedgerTypes::NegativeStock::Refuse)
                .ok);

    script.clear();
    w->cmdCheck->click();
    // The re-save inside the check finds the line above the stock first.
    QCOMPARE(script.texts(), QStringList{QStringLiteral("编码为:1001的药品在此库房\r\n可销售的最大数量是:2.000")});
    QCOMPARE(w->state(), 3);
    QCOMPARE(w->txtFormNo->text(), no);
    QCOMPARE(stockOf(Store, QStringLiteral("1001"), QStringLiteral("B1")), m("2"));
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM Stock WHERE StockID = ?"), {Counter}).toInt(), 0);
    QCOMPARE(conn().scalar(QStringLiteral("SELECT CheckerID FROM TransForm WHERE TransFormNo = ?"), {no}).toString(), QString());
    // The refusal must not leave a transaction open on the connection that later work uses too.
    QVERIFY(!conn().inTransaction());

    w->cmdNew->click();
    QVERIFY(w->txtFormNo->text().isEmpty());
    // Runs while the browser is open: the saved bill must be in the first row below the heading,
    // and it is then chosen.
    frmBrow::onShown = [&](frmBrow &b) {
        QCOMPARE(b.grdData->textMatrix(1, 1).trimmed(), no);
        b.grdData->setRow(1);
        b.cmdOK_Click();
    };
    w->cmdBrow->click();
    QCOMPARE(w->txtFormNo->text(), no);
    QCOMPARE(w->state(), 3);
    QCOMPARE(w->grdData->textMatrix(1, C::ColQty), QStringLiteral("4.000"));
    // Loading fills the same fields as typing, yet must not mark the bill as changed.
    QVERIFY(!w->changed());
}

void TestTransferWindow::offerOpensPresetWindow()
{
    gSysPara.DiaoBo = 1;
    QAction *item = frmMain::instance()->menuItem(QStringLiteral("mnuStockTrans"));
    QVERIFY(item);
    item->setEnabled(true);
    item->setVisible(true);
    Msg::Script script;
    script.answer(Msg::AnsYes);
    RowSet rs;
    short answer = 0;
    // The counter has none of this drug, so the test of one unit fails; with DiaoBo on, the user
    // is offered a transfer, and the Yes queued above comes back as OfferTransfer.
    QVERIFY(!TestSaleStock(Counter, QStringLiteral("1001"), rs, true, 1, answer));
    QCOMPARE(answer, short(OfferTransfer));
    QVERIFY(script.texts().value(0).endsWith(QStringLiteral("]的药品，是否现在调拨？ ")));

    QWidget *opened = OpenTransferWindow(QStringLiteral("1-零售一柜(西药)"));
    QVERIFY(opened);
    // A second call returns the window that is already open, yet the log below has an entry for
    // both calls.
    QCOMPARE(OpenTransferWindow(QStringLiteral("1-零售一柜(西药)")), opened);
    auto *w = qobject_cast<frmTransForm *>(opened);
    QVERIFY(w);
    QCOMPARE(w->cboToStock->currentText(), QStringLiteral("1-零售一柜(西药)"));
    // A target given by the caller is fixed: neither the combo nor its button can be used, and a
    // new bill keeps it.
    QVERIFY(!w->cboToStock->isEnabled());
    QVERIFY(!w->Command1->isEnabled());
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM OperationLog WHERE Operation = '进入调拨单的管理系统！！'")).toInt(), 2);

    w->cmdNew->click();
    QCOMPARE(w->cboToStock->currentText(), QStringLiteral("1-零售一柜(西药)"));
    QVERIFY(!w->cboToStock->isEnabled());
    // Typing in the memo is a change of the bill.
    QVERIFY(!w->changed());
    QTest::keyClicks(w->txtMemo, QStringLiteral("x"));
    QVERIFY(w->changed());
    QCOMPARE(w->state(), 8);
    // The locked target may not be the source: the source gets the focus.
    script.clear();
    // Code can still set a disabled combo, though a user cannot. A free target equal to the source
    // is emptied, as in warehousesAndLineChecks(); the locked one has to stay.
    chooseStocks(*w, Counter + QLatin1Char('-'), Counter + QLatin1Char('-'));
    QVERIFY(!w->TestStock());
    QCOMPARE(script.texts(), QStringList{QStringLiteral("目的库房不能是源库房...")});
    QCOMPARE(w->cboToStock->currentText(), QStringLiteral("1-零售一柜(西药)"));
}

// Prints one checked bill twice, switching GSPReport in between, and reads both PDFs back as text.
// Its three drugs belong to three classes, so each group on the bill has a single line.
void TestTransferWindow::printBillAndQualityRecord()
{
    Msg::Script script;
    auto w = openWindow();
    chooseStocks(*w, Store + QLatin1Char('-'), Counter + QLatin1Char('-'));
    line(*w, 1, QStringLiteral("1001"), QStringLiteral("B1"), QStringLiteral("2"));
    line(*w, 2, QStringLiteral("1002"), QString(), QStringLiteral("1"));
    line(*w, 3, QStringLiteral("1004"), QStringLiteral("M1"), QStringLiteral("3"));
    script.answer(Msg::AnsYes);
    w->cmdSave->click();
    QCOMPARE(w->state(), 4);
    QVERIFY(w->cmdPrint->isEnabled());

    QTemporaryDir dir;
    QList<QPair<Rpt::Report, bool>> shown;
    // Collects each report with its modal flag for the checks below: the quality record is shown
    // modally, the bill is not.
    TransferPrint::onShow = [&](const Rpt::Report &r, bool modal) { shown.append({r, modal}); };

    // "GSPReport" missing from the settings: the quality record, one block a line.
    gSysPara.GSPReport = 1;
    w->cmdPrint->click();
    QCOMPARE(shown.size(), 1);
    QVERIFY(shown[0].second);
    QCOMPARE(shown[0].first.data.rowCount(), 3);
    const QString gspPdf = dir.filePath(QStringLiteral("gsp.pdf"));
    QVERIFY(Rpt::exportPdf(shown[0].first, gspPdf));
    const QString gsp = pdfText(gspPdf);
    // The heading is repeated for each line, so three lines give three headings.
    QCOMPARE(gsp.count(QStringLiteral("药品内部出（入）库复核记录")), 3);
    QVERIFY2(gsp.contains(QStringLiteral("康宁药店")) && gsp.contains(QStringLiteral("阿莫西林胶囊"))
                 && gsp.contains(QStringLiteral("医用棉签")),
             qPrintable(gsp));

    // The bill: one group per class, each with its subtotal, and the total.
    gSysPara.GSPReport = 0;
    w->cmdPrint->click();
    QCOMPARE(shown.size(), 2);
    QVERIFY(!shown[1].second);
    QVERIFY(w->cmdPrint->isEnabled());
    // The title is as wide as its text and centred over the page.
    const Rpt::Control &head = shown[1].first.control(QStringLiteral("ShopName"));
    QVERIFY2(head.left > 0 && head.width < 8000, qPrintable(QStringLiteral("%1 %2").arg(head.left).arg(head.width)));
    const QString billPdf = dir.filePath(QStringLiteral("bill.pdf"));
    QVERIFY(Rpt::exportPdf(shown[1].first, billPdf));
    const QString bill = pdfText(billPdf);
    for (const QString &cls : {QStringLiteral("西药"), QStringLiteral("中成药"), QStringLiteral("器械")})
        QVERIFY2(bill.contains(cls), qPrintable(bill));
    // One subtotal for each of the three classes.
    QCOMPARE(bill.count(QStringLiteral("小计金额：(元)")), 3);
    // 2 x 15, 1 x 15, 3 x 15 at cost; total 90.
    for (const QString &amount : {QStringLiteral("30.00"), QStringLiteral("15.00"), QStringLiteral("45.00"), QStringLiteral("90.00")})
        QVERIFY2(bill.contains(amount), qPrintable(amount + QLatin1Char('\n') + bill));
    QVERIFY(bill.contains(QStringLiteral("单号：") + w->txtFormNo->text()));
    QVERIFY(bill.contains(QStringLiteral("源库：4-中心药库 目的库：1-零售一柜(西药)")));
}


// A whole stock of 50 片 shown as 0.417 of a 120-片 盒, typed as shown, moves
// exactly the 50 片; saved unchecked and loaded again it still does.
void TestTransferWindow::wholeStockInLargerUnit()
{
    // A box of 120 makes the shown quantity inexact: 50 / 120 = 0.41666..., shown as 0.417, while
    // 0.417 x 120 = 50.04, more than the stock.
    addDrug(conn(), QStringLiteral("1005"), QStringLiteral("维生素片"), QStringLiteral("010101"), 0, 0, "120");
    StockLedger(conn()).add(StockLine{Store, QStringLiteral("1005"), QStringLiteral(""), QDate(), m("50"), QStringLiteral("PI"),
                                      StockLedgerTypes::UnitLevel::Base});
    Msg::Script script;
    auto w = openWindow();
    chooseStocks(*w, Store + QLatin1Char('-'), Counter + QLatin1Char('-'));
    line(*w, 1, QStringLiteral("1005"), QString(), QStringLiteral("0.417"));
    QCOMPARE(w->grdData->textMatrix(1, C::ColStock), QStringLiteral("0.417"));
    QCOMPARE(w->grdData->textMatrix(1, C::ColQty), QStringLiteral("0.417"));
    QVERIFY2(script.texts().isEmpty(), qPrintable(script.texts().join(QLatin1Char('|'))));
    // No keeps the bill unchecked, so the exact count has to survive being stored and loaded by a
    // second window before it is booked.
    script.answer(Msg::AnsNo);
    w->cmdSave->click();
    const QString no = w->txtFormNo->text();
    QVERIFY2(!no.isEmpty(), qPrintable(script.texts().join(QLatin1Char('|'))));

    auto again = openWindow();
    again->LoadBill(no);
    script.clear();
    again->cmdCheck->click();
    QCOMPARE(script.texts().last(), QStringLiteral("单据复核成功！！"));
    // Exactly nothing is left. Booking by the rounded quantity would have left -0.04.
    QCOMPARE(piecesOf(Store, QStringLiteral("1005"), QStringLiteral("")), Money());
    QCOMPARE(piecesOf(Counter, QStringLiteral("1005"), QStringLiteral("")), m("50"));
}

// Prices come with the drug: a quantity typed straight after the drug stores
// the unit's prices; a line that lost them is refused at save.
void TestTransferWindow::pricesWithoutUnitChoice()
{
    Msg::Script script;
    auto w = openWindow();
    chooseStocks(*w, Store + QLatin1Char('-'), Counter + QLatin1Char('-'));
    m_wanted = QStringLiteral("1002");
    type(*w, 1, C::ColMedi, QStringLiteral("1002"));
    // No unit is picked first; the amount 2 x 15 = 30 shows that the cost price came with the
    // drug.
    type(*w, 1, C::ColQty, QStringLiteral("2"));
    QCOMPARE(w->grdData->textMatrix(1, C::ColCostMoney), QStringLiteral("30.00"));

    // Emptied prices are never written as 0.
    w->grdData->setTextMatrix(1, C::ColBatchPrice, QString());
    w->cmdSave->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("第1行调拨明细没有批发价，请重新选择药品的单位...")});
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM TransForm")).toInt(), 0);

    // Choosing the unit again brings the prices back, as the message asks, and the save then
    // succeeds.
    pick(*w, 1, C::ColUnit, QStringLiteral("HE"));
    script.clear();
    script.answer(Msg::AnsYes);
    w->cmdSave->click();
    QCOMPARE(script.texts().last(), QStringLiteral("单据复核成功！！"));
    const RowSet rs = conn().query(QStringLiteral("SELECT saleprice, batchprice, costprice FROM TransFormDetail"));
    QCOMPARE(rs.count(), 1);
    QCOMPARE(Money::fromStored(rs.value(0, 0)), m("20"));
    QCOMPARE(Money::fromStored(rs.value(0, 1)), m("18"));
    QCOMPARE(Money::fromStored(rs.value(0, 2)), m("15"));
}

// The batch chosen in the drug picker is the line's batch, with its own stock
// and expiry, though another batch holds less.
void TestTransferWindow::pickedBatchKept()
{
    // B2 expires earlier and holds less than B1, so a batch chosen by either rule would be B2;
    // finding B1 in the line shows that the user's pick was kept.
    StockLedger(conn()).add(StockLine{Store, QStringLiteral("1001"), QStringLiteral("B2"), QDate(2027, 1, 31), m("2"),
                                      QStringLiteral("HE"), StockLedgerTypes::UnitLevel::Base});
    Msg::Script script;
    auto w = openWindow();
    chooseStocks(*w, Store + QLatin1Char('-'), Counter + QLatin1Char('-'));
    m_wanted = QStringLiteral("1001");
    m_wantedBatch = QStringLiteral("B1");
    type(*w, 1, C::ColMedi, QStringLiteral("1001"));
    QCOMPARE(w->grdData->textMatrix(1, C::ColBatch), QStringLiteral("B1"));
    QCOMPARE(w->grdData->textMatrix(1, C::ColStock), QStringLiteral("5.000"));
    QCOMPARE(w->grdData->textMatrix(1, C::ColUsefulDate), QStringLiteral("2028-06-30"));
    // All 5 of B1, which would be refused if the line were limited by the 2 of B2.
    type(*w, 1, C::ColQty, QStringLiteral("5"));
    QVERIFY2(script.texts().isEmpty(), qPrintable(script.texts().join(QLatin1Char('|'))));
    script.answer(Msg::AnsYes);
    w->cmdSave->click();
    QCOMPARE(script.texts().last(), QStringLiteral("单据复核成功！！"));
    QCOMPARE(stockOf(Store, QStringLiteral("1001"), QStringLiteral("B1")), Money());
    QCOMPARE(stockOf(Store, QStringLiteral("1001"), QStringLiteral("B2")), m("2"));
    QCOMPARE(stockOf(Counter, QStringLiteral("1001"), QStringLiteral("B1")), m("5"));
    QCOMPARE(Money::fromStored(conn().scalar(QStringLiteral("SELECT saleprice FROM TransFormDetail"))), m("20"));
}
namespace {
// Looks up the focused widget anew for each character, because the first key in the grid opens an
// editor that takes the focus. A fixed target would miss the rest of the text.
void pressKeys(const QString &text)
{
    for (QChar ch : text)
        QTest::keyClick(QApplication::focusWidget(), ch.toLatin1());
}

void press(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QTest::keyClick(QApplication::focusWidget(), k, mods);
}
}

// A transfer with the keyboard alone at 1024x768: rooms typed by code, two
// lines (one picked with its batch), saved and checked by the button's key;
// every line is stored with its prices as the window showed them.
void TestTransferWindow::keyboardTransfer()
{
    Msg::Script script;
    // Queued at the start for the one question of this test, which comes at the save; the check
    // before saving makes sure that no message came earlier.
    script.answer(Msg::AnsYes);
    frmTransForm w;
    w.resize(1024, 768);
    w.show();
    // Keys go to the application's focus widget, and there is none until a window is active; the
    // wait on the next line makes sure of it.
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // A new transfer starts at the source room.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.cboFromStock));
    pressKeys(Store);
    press(Qt::Key_Return);
    QCOMPARE(w.cboFromStock->currentText(), QStringLiteral("4-中心药库"));
    pressKeys(Counter);
    press(Qt::Key_Return);
    QCOMPARE(w.cboToStock->currentText(), QStringLiteral("1-零售一柜(西药)"));
    // Tabs on until the grid has the focus, ten times at most, so that a broken tab order fails
    // the check below instead of looping forever.
    for (int i = 0; i < 10 && QApplication::focusWidget() != w.grdData; ++i)
        press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.grdData));
    w.grdData->setRow(1);
    w.grdData->setCol(C::ColMedi);
    // Line 1: the drug picked with its batch; the unit as offered; 3 boxes.
    m_wanted = QStringLiteral("1001");
    pressKeys(QStringLiteral("1001"));
    press(Qt::Key_Return);
    QCOMPARE(w.grdData->textMatrix(1, C::ColBatch), QStringLiteral("B1"));
    QCOMPARE(w.grdData->col(), int(C::ColUnit));
    // Two Returns accept the offered unit and bring the cursor to the quantity.
    press(Qt::Key_Return);
    press(Qt::Key_Return);
    QCOMPARE(w.grdData->col(), int(C::ColQty));
    pressKeys(QStringLiteral("3"));
    press(Qt::Key_Return);
    // Line 2: a drug without batches, 1 box.
    w.grdData->setRow(2);
    w.grdData->setCol(C::ColMedi);
    m_wanted = QStringLiteral("1002");
    pressKeys(QStringLiteral("1002"));
    press(Qt::Key_Return);
    QCOMPARE(w.grdData->col(), int(C::ColUnit));
    press(Qt::Key_Return);
    press(Qt::Key_Return);
    QCOMPARE(w.grdData->col(), int(C::ColQty));
    pressKeys(QStringLiteral("1"));
    press(Qt::Key_Return);
    QVERIFY2(script.texts().isEmpty(), qPrintable(script.texts().join(QLatin1Char('|'))));
    // 保存 by its key; the check asked for is answered Yes.
    press(Qt::Key_S, Qt::AltModifier);
    // The effect of the key may arrive through the event loop, so number and state are polled
    // instead of read at once.
    QTRY_VERIFY(w.txtFormNo->text().startsWith(QStringLiteral("DB")));
    QTRY_COMPARE(w.state(), 4);
    const QString no = w.txtFormNo->text();
    QCOMPARE(no.size(), 20);
    const RowSet lines = conn().query(QStringLiteral("SELECT MediID, BatchNo, Quantity, saleprice, batchprice, costprice "
                                                     "FROM TransFormDetail WHERE TransFormNo = ? ORDER BY Seq"),
                                      {no});
    QCOMPARE(lines.count(), 2);
    for (int i = 0; i < 2; ++i) {
        // Grid row 0 is the heading, so the first stored line belongs to row 1; ORDER BY Seq keeps
        // both in the same order.
        const int r = i + 1;
        QCOMPARE(lines.value(i, 0).toString(), w.grdData->textMatrix(r, C::ColMedi));
        QCOMPARE(lines.value(i, 1).toString(), w.grdData->textMatrix(r, C::ColBatch));
        QCOMPARE(Money::fromStored(lines.value(i, 2)), w.grdData->cellMoney(r, C::ColQty));
        // In the order of the last three columns selected above, so that index k fits both.
        const int priceCols[] = {C::ColSalePrice, C::ColBatchPrice, C::ColCostPrice};
        for (int k = 0; k < 3; ++k) {
            const Money stored = Money::fromStored(lines.value(i, 3 + k));
            // Tested before comparing, as a price missing from both grid and table would read as
            // equal.
            QVERIFY2(stored > Money(), qPrintable(QStringLiteral("line %1 price %2").arg(r).arg(k)));
            QCOMPARE(stored, w.grdData->cellMoney(r, priceCols[k]));
        }
    }
    QCOMPARE(stockOf(Counter, QStringLiteral("1001"), QStringLiteral("B1")), m("3"));
    QCOMPARE(stockOf(Counter, QStringLiteral("1002"), QStringLiteral("")), m("1"));
    QCOMPARE(stockOf(Store, QStringLiteral("1001"), QStringLiteral("B1")), m("2"));
}

QTEST_MAIN(TestTransferWindow)
#include "tst_transfer_window.moc"
