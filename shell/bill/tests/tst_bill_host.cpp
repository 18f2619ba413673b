// A sale-like bill window on the base, end to end against a store database:
// drug lines typed through the in-grid editor (code and help code, the picker,
// the stock test, the duplicate refusal), then saved and checked, the check
// taking the stock through the ledger.
#include "BillWindow.h"
#include "DataEnv.h"
#include "DbError.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MediLookup.h"
#include "MessageService.h"
#include "Procedures.h"
#include "StockLedger.h"
#include "StockTests.h"
#include "TestSupport.h"
#include "clsEditGrid.h"
#include "frmSelHelpWord.h"
#include "modCorvalis.h"
#include "modFunction.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>

namespace {
// Asked for on each use instead of being kept, since init() and cleanup() build and drop the store
// around every test and every data row.
Connection &conn()
{
    return DataEnv::instance().Conn();
}

// Builds an amount from a literal. The parse result is dereferenced unchecked, so the text must be
// a valid number.
Money m(const char *text)
{
    return *Money::parse(QString::fromLatin1(text));
}

// Grid column positions. newGrid() pairs its headings with these by index, so a new column needs
// its heading at the same place, and ColCount has to stay last because it sets the number of
// columns.
enum Col { ColNo, ColMedi, ColName, ColUnit, ColBatch, ColQty, ColPrice, ColCount };
const QString Room = QStringLiteral("01");

// Adds one drug with its own unit rule and price. The rule has two levels, PI with quantity 1 and
// HE with quantity 10, and HE is the base one, so prices and stock in these tests count in HE. The
// unit, class and factory codes used here belong to rows that init() inserts first.
void addDrug(Connection &c, const QString &mediId, const QString &helpCode)
{
    const QString ruleId = QStringLiteral("R") + mediId;
    c.exec(QStringLiteral("INSERT INTO UnitConvertForm (UnitConvertID, Name, HelpCode) VALUES (?, ?, '')"),
           {ruleId, QStringLiteral("[盒]x10片 ") + mediId});
    c.exec(QStringLiteral("INSERT INTO UnitConvertDetail (UnitConvertId, UnitID, Levels, Quantity, IsBase) "
                          "VALUES (?, 'PI', 1, ?, 0)"),
           {ruleId, m("1").toStored()});
    c.exec(QStringLiteral("INSERT INTO UnitConvertDetail (UnitConvertId, UnitID, Levels, Quantity, IsBase) "
                          "VALUES (?, 'HE', 2, ?, 1)"),
           {ruleId, m("10").toStored()});
    c.exec(QStringLiteral("INSERT INTO MediInfo (MediID, MediName, FactID, HelpWord1, ClassID, Spec, UnitConvertID, "
                          "DefaultUnit) VALUES (?, ?, 'F1', ?, '010101', '0.25g', ?, 'HE')"),
           {mediId, QStringLiteral("药品") + mediId, helpCode, ruleId});
    // Amounts go into the tables in their stored form and must be read back with
    // Money::fromStored(). The sale price 12.5 is the one the grid later shows as 12.500.
    c.exec(QStringLiteral("INSERT INTO MediPriceInfo (MediID, UnitID, SalePrice, BatchPrice, BatchPrice1, BatchPrice2) "
                          "VALUES (?, 'HE', ?, ?, ?, ?)"),
           {mediId, m("12.5").toStored(), m("10").toStored(), m("10.5").toStored(), m("11").toStored()});
}

// A stock line at the base unit level, so m("3") means 3 HE, not 3 PI. All lines share one expiry
// date.
StockLine stockLine(const QString &room, const QString &medi, const QString &batch, Money q)
{
    return {room, medi, batch, QDate(2028, 6, 30), q, QStringLiteral("HE"), StockLedgerTypes::UnitLevel::Base};
}

// The quantity left in the retail room for one batch, in base units. The other room is not looked
// at.
Money stockOf(const QString &medi, const QString &batch)
{
    return Money::fromStored(conn().scalar(
        QStringLiteral("SELECT BaseConvert FROM Stock WHERE StockID = ? AND MediID = ? AND BatchNo = ?"),
        {Room, medi, batch}));
}

// Creates the two bill tables and registers the three procedures that SaleHost calls. Arguments
// are read by position, so their order here must match the lists in saveHeader(), saveLine() and
// applyCheck().
void createSaleSchema()
{
    conn().execScript(QStringLiteral(
        "CREATE TABLE TstSaleForm (FormNo VARCHAR(20) PRIMARY KEY, UserID VARCHAR(4), CheckerID VARCHAR(4));\n"
        "CREATE TABLE TstSaleFormDetail (FormNo VARCHAR(20), Seq INTEGER, MediID VARCHAR(20), BatchNo VARCHAR(20), "
        "UnitID VARCHAR(10), Quantity BIGINT)"));
    Procedures::add(QStringLiteral("tsp_TstSaleFormAdd"), [](Connection &c, QVariantList &a) {
        const QString no = Procedures::argText(a, 0);
        Transaction t(c);
        // A new bill (1) gets its header row. Otherwise the header stays and the old lines are
        // deleted, so the lines saved afterwards replace them instead of adding to them.
        if (a.value(1).toInt() == 1)
            c.exec(QStringLiteral("INSERT INTO TstSaleForm (FormNo, UserID, CheckerID) VALUES (?, ?, '')"),
                   {no, Procedures::argText(a, 3)});
        else
            c.exec(QStringLiteral("DELETE FROM TstSaleFormDetail WHERE FormNo = ?"), {no});
        t.commit();
        return ProcResult::ok();
    });
    Procedures::add(QStringLiteral("tsp_TstSaleFormDetailAdd"), [](Connection &c, QVariantList &a) {
        const QString no = Procedures::argText(a, 0);
        // The line number is the count of lines already stored plus one: the first line gets 1,
        // the second 2. That gives no gaps or repeats because an edited bill has its lines removed
        // first. The form number is bound twice, once for the column and once for the subquery.
        c.exec(QStringLiteral("INSERT INTO TstSaleFormDetail (FormNo, Seq, MediID, BatchNo, UnitID, Quantity) "
                              "VALUES (?, (SELECT COUNT(*) + 1 FROM TstSaleFormDetail WHERE FormNo = ?), ?, ?, ?, ?)"),
               {no, no, Procedures::argText(a, 1), Procedures::argText(a, 2), Procedures::argText(a, 3),
                a.value(4).toLongLong()});
        return ProcResult::ok();
    });
    // The check takes every line from the retail room, all or nothing.
    Procedures::add(QStringLiteral("tsp_TstSaleCheck"), [](Connection &c, QVariantList &a) {
        const QString no = Procedures::argText(a, 0);
        Transaction t(c);
        const RowSet rs = c.query(
            QStringLiteral("SELECT MediID, BatchNo, UnitID, Quantity FROM TstSaleFormDetail WHERE FormNo = ? ORDER BY Seq"),
            {no});
        std::vector<StockLine> lines;
        // The lines carry no expiry date, only drug, batch and unit. The quantity is passed at the
        // base level, which fits because HE, the unit the grid gets for these drugs, is the base
        // unit.
        for (int r = 0; r < rs.count(); ++r)
            lines.push_back({Room, rs.text(r, QStringLiteral("MediID")), rs.text(r, QStringLiteral("BatchNo")), QDate(),
                             Money::fromStored(rs.value(r, QStringLiteral("Quantity"))),
                             rs.text(r, QStringLiteral("UnitID")), StockLedgerTypes::UnitLevel::Base});
        // A shortage comes back as a result, not an exception. Throwing here leaves before the
        // checker is written and before the commit, so a refused bill is not marked as checked.
        const TakeResult taken = StockLedger(c).take(lines, StockLedger::NegativeStock::Refuse);
        if (!taken.ok)
            throw DbError(taken.message());
        c.exec(QStringLiteral("UPDATE TstSaleForm SET CheckerID = ? WHERE FormNo = ?"), {Procedures::argText(a, 2), no});
        t.commit();
        return ProcResult::ok();
    });
}

// The host: drug code (text, 13 bytes), quantity (number, no negatives).
class SaleHost : public BillWindow {
public:
    SaleHost()
    {
        resize(900, 560);
        BillConfig cfg(QStringLiteral("TstSaleForm"), QStringLiteral("FormNo"));
        cfg.billKind = 10;
        cfg.rightCheck = 19;
        cfg.caption = QStringLiteral("零售单");
        cfg.errModule = QStringLiteral("frmTstSale");
        initWindow(cfg);
    }

    // Sets up the columns and headings first, then lets the base class do its own part on a grid
    // that already has them.
    void newGrid() override
    {
        grdData->setCols(ColCount);
        const QStringList heads{QStringLiteral("序号"), QStringLiteral("药品编码"), QStringLiteral("药品名称"),
                                QStringLiteral("单位"),  QStringLiteral("药品批号"), QStringLiteral("数量"),
                                QStringLiteral("零售价")};
        for (int c = 0; c < ColCount; ++c) {
            grdData->setTextMatrix(0, c, heads[c]);
            grdData->setColWidth(c, 1100);
        }
        BillWindow::newGrid();
    }

    // Only the drug code and the quantity open the editor. The other cells are filled by
    // mclsEdit_FinishInput(), so a key pressed on them does nothing here.
    void grdData_KeyPress(short &key) override
    {
        if (!gridEditable())
            return;
        switch (grdData->col()) {
        case ColMedi: mclsEdit->ShowText(key, 1, 13, true, false); break;
        case ColQty: mclsEdit->ShowText(key, 3, 0, true, true); break;
        default: break;
        }
    }

    // Takes the value the editor hands over. For a drug code it runs lookup, duplicate test and
    // stock test in that order, and writes to the grid only when all three pass, so a refused code
    // leaves the row as it was. CancelInput() keeps the editor open on the refused value. An empty
    // value changes nothing.
    void mclsEdit_FinishInput(QString &value, int row, int col) override
    {
        value = value.trimmed();
        if (value.isEmpty())
            return;
        if (col == ColMedi) {
            RowSet rs;
            // The lookup works on a copy, so value itself stays as typed.
            QString typed = value;
            if (!SearchMedi(typed, rs, Room, 0)) {
                mclsEdit->CancelInput();
                return;
            }
            const QString medi = rs.text(0, QStringLiteral("MediID")).trimmed();
            // The batch does not come with the row set but is left in the shared picker form, so
            // it has to be read before another lookup can change it.
            const QString batch = frmSelHelpWord::instance().BatchNo.trimmed();
            // Drug and batch are compared together, because stock is taken per batch.
            if (FindSameMedi(2, grdData, medi, ColMedi, batch, ColBatch)) {
                mclsEdit->CancelInput();
                return;
            }
            RowSet stock;
            short answer = 0;
            // Besides deciding whether the drug can be sold from this room, the test fills the row
            // set that supplies unit and price below, so it must come before the cells are
            // written.
            if (!TestSaleStock(Room, medi, stock, true, 1, answer)) {
                mclsEdit->CancelInput();
                return;
            }
            grdData->setTextMatrix(row, ColMedi, medi);
            grdData->setTextMatrix(row, ColName, rs.text(0, QStringLiteral("MediName")).trimmed());
            // The cell holds code and name together, such as HE-盒. saveLine() cuts the code out
            // again with GetItemCode().
            grdData->setTextMatrix(row, ColUnit, stock.text(0, QStringLiteral("Unit")).trimmed());
            grdData->setTextMatrix(row, ColBatch, batch);
            grdData->setTextMatrix(row, ColPrice,
                                   Money::fromStored(stock.value(0, QStringLiteral("SalePrice"))).toString(3));
            grdData->setCol(ColQty);
            if (row == grdData->rows() - 1)
                grdData->setRows(grdData->rows() + 1);
            SetRowNo(grdData, true);
            // Marks the bill as changed. The first test follows the state from 8 while typing to 3
            // after saving and 4 after checking.
            SetState(8);
        } else if (col == ColQty) {
            // The quantity is rewritten in the grid's number format, so 2 becomes 2.000.
            grdData->setTextMatrix(row, ColQty, FormatByType(value, 1).toString());
            // Moves on to the drug code of the next line. That row exists because choosing the
            // drug appended it.
            grdData->setRow(row + 1);
            grdData->setCol(ColMedi);
            SetState(8);
        }
    }

    void saveHeader(const BillSaveArgs &a) override
    {
        Procedures::call(conn(), QStringLiteral("tsp_TstSaleFormAdd"), {a.formNo, a.newEdit, a.withTrans, a.operId});
    }
    // Stores one grid row. The quantity goes over in stored form, which is what the detail table
    // keeps and the check reads back.
    void saveLine(const BillSaveArgs &a, int row) override
    {
        Procedures::call(conn(), QStringLiteral("tsp_TstSaleFormDetailAdd"),
                         {a.formNo, grdData->textMatrix(row, ColMedi).trimmed(),
                          grdData->textMatrix(row, ColBatch).trimmed(),
                          GetItemCode(grdData->textMatrix(row, ColUnit)),
                          Money::parse(grdData->textMatrix(row, ColQty))->toStored(), a.withTrans, a.operId});
    }
    // Checks the bill by the number in the form number box, so the bill must have been saved under
    // it. The current user becomes the checker.
    bool applyCheck(int withTrans) override
    {
        Procedures::call(conn(), QStringLiteral("tsp_TstSaleCheck"),
                         {txtFormNo->text().trimmed(), withTrans, gCurUser.UserID});
        return true;
    }

    // Puts the grid on a cell and gives it the focus.
    void at(int r, int c)
    {
        grdData->setRow(r);
        grdData->setCol(c);
        grdData->setFocus();
    }
};
}

// Qt Test calls init() before and cleanup() after each test function, and again for each data row,
// so no test sees the bills or stock of another.
class TestBillHost : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void linesThroughTheEditorThenSaveAndCheck();
    void valueStillInTheEditor_data();
    void valueStillInTheEditor();

private:
    void type(SaleHost &w, int row, int col, const QString &text);
    std::unique_ptr<TestStore> m_store;
};

// Builds a fresh store with three drugs, two rooms and their stock, then logs in a user. The store
// has to exist before conn() is used, and the unit, class, factory and room rows go in before the
// drugs and stock that name them.
void TestBillHost::init()
{
    gSysPara = SysParaInfo();
    m_store = std::make_unique<TestStore>();
    Connection &c = conn();
    c.exec(QStringLiteral("UPDATE SysPara SET Value = '0' WHERE name IN ('Fu', 'DiaoBo')"));
    // Each entry is split at the colon: PI:片 gives the code PI and the name 片.
    for (const QString &u : {QStringLiteral("PI:片"), QStringLiteral("HE:盒")})
        c.exec(QStringLiteral("INSERT INTO MediUnit (UnitID, UnitName) VALUES (?, ?)"),
               {u.section(':', 0, 0), u.section(':', 1)});
    c.exec(QStringLiteral("INSERT INTO MediClass (ClassID, ClassName) VALUES ('010101', '西药')"));
    c.exec(QStringLiteral("INSERT INTO Factory (FactoryID, FactoryName) VALUES ('F1', '华康药厂')"));
    c.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName, StockType) VALUES ('01', '零售库', 0)"));
    c.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName, StockType) VALUES ('02', '仓库', 2)"));
    // The three help codes share the letters AMX, so typing amx must offer all of them.
    addDrug(c, QStringLiteral("1001001"), QStringLiteral("AMXL"));
    addDrug(c, QStringLiteral("1001002"), QStringLiteral("AMXK"));
    addDrug(c, QStringLiteral("1001003"), QStringLiteral("AMXZ"));
    StockLedger ledger(c);
    ledger.add(stockLine(Room, QStringLiteral("1001001"), QStringLiteral("B1"), m("3")));
    ledger.add(stockLine(Room, QStringLiteral("1001002"), QStringLiteral("C1"), m("5")));
    // The third drug has stock only in the other room, which makes it the one the retail room must
    // refuse.
    ledger.add(stockLine(QStringLiteral("02"), QStringLiteral("1001003"), QStringLiteral("Z1"), m("4")));
    createSaleSchema();

    gShopId = QStringLiteral("1000");
    gCurUser = LoginUser();
    gCurUser.UserID = QStringLiteral("0002");
    gCurUser.UserName = QStringLiteral("张三");
    gCurUser.RightIndex = QString(100, QLatin1Char('1'));
}

// The hook is cleared first, since it may hold references to local variables of the test that has
// just ended. gShopId is left alone because init() sets it again.
void TestBillHost::cleanup()
{
    frmSelHelpWord::onShown = nullptr;
    m_store.reset();
    gCurUser = LoginUser();
    gSysPara = SysParaInfo();
}

// Types into the grid cell: the first key opens the editor, the rest goes into
// its text box, Enter hands the value over.
void TestBillHost::type(SaleHost &w, int row, int col, const QString &text)
{
    w.at(row, col);
    QTest::keyClicks(w.grdData, text.left(1));
    QVERIFY(w.txtInput1->hasFocus());
    QTest::keyClicks(w.txtInput1, text.mid(1));
    QTest::keyClick(w.txtInput1, Qt::Key_Return);
}

void TestBillHost::linesThroughTheEditorThenSaveAndCheck()
{
    Msg::Script script;
    SaleHost w;
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));

    // Every pick goes through the picker; the hook takes the row of the drug
    // the test wants, as a user would.
    QString wanted;
    QStringList offered;
    // The codes on offer are recorded before anything is picked, so a test can compare the whole
    // list. Rows start at 1 because row 0 is the heading. If the wanted drug is not listed, the
    // picker is cancelled.
    frmSelHelpWord::onShown = [&](frmSelHelpWord &p) {
        offered.clear();
        for (int r = 1; r < p.Hflx->rows(); ++r)
            offered << p.Hflx->textMatrix(r, 1).trimmed();
        for (int r = 1; r < p.Hflx->rows(); ++r) {
            if (p.Hflx->textMatrix(r, 1).trimmed() == wanted) {
                p.Hflx->setRow(r);
                p.cmdOK_Click();
                return;
            }
        }
        p.cmdCancel_Click();
    };

    // Line 1 by drug code.
    wanted = QStringLiteral("1001001");
    type(w, 1, ColMedi, QStringLiteral("1001001"));
    QVERIFY(script.shown().isEmpty());
    QCOMPARE(offered, QStringList{QStringLiteral("1001001")});
    QCOMPARE(w.grdData->textMatrix(1, ColName), QStringLiteral("药品1001001"));
    QCOMPARE(w.grdData->textMatrix(1, ColUnit), QStringLiteral("HE-盒"));
    QCOMPARE(w.grdData->textMatrix(1, ColBatch), QStringLiteral("B1"));
    QCOMPARE(w.grdData->textMatrix(1, ColPrice), QStringLiteral("12.500"));
    QCOMPARE(w.grdData->rows(), 3);
    QCOMPARE(w.grdData->col(), int(ColQty));
    QCOMPARE(w.state(), 8);
    type(w, 1, ColQty, QStringLiteral("2"));
    QCOMPARE(w.grdData->textMatrix(1, ColQty), QStringLiteral("2.000"));

    // Line 2 by help code, chosen among several in the picker.
    wanted = QStringLiteral("1001002");
    type(w, 2, ColMedi, QStringLiteral("amx"));
    // Lower case letters find the upper case help codes. The drug without retail stock is listed
    // too, so the list is not narrowed to what the room holds.
    QCOMPARE(offered, (QStringList{QStringLiteral("1001001"), QStringLiteral("1001002"), QStringLiteral("1001003")}));
    QCOMPARE(w.grdData->textMatrix(2, ColMedi), QStringLiteral("1001002"));
    QCOMPARE(w.grdData->textMatrix(2, ColBatch), QStringLiteral("C1"));
    type(w, 2, ColQty, QStringLiteral("4"));

    // A drug the retail room lacks: no line, the editor stays open on the value.
    wanted = QStringLiteral("1001003");
    type(w, 3, ColMedi, QStringLiteral("1001003"));
    QVERIFY(w.mclsEdit->isInputting());
    QVERIFY(w.grdData->textMatrix(3, ColMedi).isEmpty());
    // Closes the editor, which the refusal left open, so that the next attempt can start from the
    // grid again.
    QTest::keyClick(w.txtInput1, Qt::Key_Escape);

    // The same drug and batch twice is refused with the lookup's message.
    wanted = QStringLiteral("1001001");
    type(w, 3, ColMedi, QStringLiteral("1001001"));
    // The script has not been cleared since the test began, so a count of one also shows that the
    // refusal for missing stock gave no message.
    QCOMPARE(script.texts().size(), 1);
    QVERIFY(script.texts()[0].contains(QStringLiteral("1001001")));
    QVERIFY(w.grdData->textMatrix(3, ColMedi).isEmpty());
    QTest::keyClick(w.txtInput1, Qt::Key_Escape);
    // Heading, two lines and one blank row: the refused drugs added nothing.
    QCOMPARE(w.grdData->rows(), 4);

    // Save (no check now), then check: one transaction, stock taken.
    script.clear();
    // Answers the question whether to check the bill at once, so that saving and checking can be
    // tested apart.
    script.answer(Msg::AnsNo);
    w.cmdSave->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("是否要对此单据进行复核？！")});
    const QString no = w.txtFormNo->text();
    QVERIFY2(no.startsWith(QStringLiteral("SF")), qPrintable(no));
    QCOMPARE(w.state(), 3);
    // Saving alone takes no stock; all 3 are still there.
    QCOMPARE(stockOf(QStringLiteral("1001001"), QStringLiteral("B1")), m("3"));

    script.clear();
    w.cmdCheck->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("单据复核成功！！")});
    QCOMPARE(w.state(), 4);
    QCOMPARE(w.txtFormNo->text(), no);
    QCOMPARE(conn().scalar(QStringLiteral("SELECT CheckerID FROM TstSaleForm WHERE FormNo = ?"), {no}).toString(),
             QStringLiteral("0002"));
    const RowSet lines = conn().query(
        QStringLiteral("SELECT MediID, BatchNo, UnitID, Quantity FROM TstSaleFormDetail WHERE FormNo = ? ORDER BY Seq"),
        {no});
    // The blank last row of the grid was not saved as a line.
    QCOMPARE(lines.count(), 2);
    QCOMPARE(lines.text(0, QStringLiteral("MediID")), QStringLiteral("1001001"));
    QCOMPARE(lines.text(1, QStringLiteral("BatchNo")), QStringLiteral("C1"));
    QCOMPARE(lines.text(1, QStringLiteral("UnitID")), QStringLiteral("HE"));
    QCOMPARE(Money::fromStored(lines.value(1, QStringLiteral("Quantity"))), m("4"));
    // Sold 2 of 3 here and 4 of 5 below, so each batch has 1 left.
    QCOMPARE(stockOf(QStringLiteral("1001001"), QStringLiteral("B1")), m("1"));
    QCOMPARE(stockOf(QStringLiteral("1001002"), QStringLiteral("C1")), m("1"));
    QVERIFY(!conn().inTransaction());

    // A checked bill takes no more typing at a branch.
    gShopId = QStringLiteral("1001");
    // Row 3 is the blank row and its drug column normally opens the editor, so only the
    // gridEditable() test in the key handler can keep it shut.
    w.at(3, ColMedi);
    QTest::keyClicks(w.grdData, QStringLiteral("1"));
    QVERIFY(!w.mclsEdit->isInputting());
}

// Both ways of leaving the editor are run with a quantity that passes and one that is refused. The
// accepted column matters only for Alt+S, because the exit cases expect the same result for either
// value.
void TestBillHost::valueStillInTheEditor_data()
{
    QTest::addColumn<QString>("action");   // "alt+s" or "exit"
    QTest::addColumn<QString>("typed");    // left in the quantity editor, no Enter
    QTest::addColumn<bool>("accepted");
    QTest::newRow("Alt+S, quantity taken") << "alt+s" << "5" << true;
    QTest::newRow("Alt+S, quantity refused") << "alt+s" << "999999999" << false;
    QTest::newRow("exit, quantity taken") << "exit" << "5" << true;
    QTest::newRow("exit, quantity refused") << "exit" << "999999999" << false;
}

// A button's mnemonic leaves the focus in the grid editor: the value still in
// it is committed before the action, or refused with its message and the
// action stops. The exit button alone leaves the value alone, taken or not:
// the editor closes unchecked, the cell as it was, and the exit question is
// asked (cancelled here: the window stays).
void TestBillHost::valueStillInTheEditor()
{
    QFETCH(QString, action);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    Msg::Script script;
    SaleHost w;
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // The full drug code gives a single match, so the first row below the heading is the right
    // one.
    frmSelHelpWord::onShown = [](frmSelHelpWord &p) {
        p.Hflx->setRow(1);
        p.cmdOK_Click();
    };
    type(w, 1, ColMedi, QStringLiteral("1001001"));
    QCOMPARE(w.grdData->textMatrix(1, ColMedi), QStringLiteral("1001001"));

    w.at(1, ColQty);
    // The same typing as in type() but without Enter, so the value has not yet been handed over
    // when the action starts.
    QTest::keyClicks(w.grdData, typed.left(1));
    QTest::keyClicks(w.txtInput1, typed.mid(1));
    QVERIFY(w.mclsEdit->isInputting());
    QVERIFY(w.txtInput1->hasFocus());
    const QString before = w.grdData->textMatrix(1, ColQty);
    // Drops earlier messages, so the checks below count only what the action itself shows.
    script.clear();
    // Saved without the check; the exit question cancelled.
    script.answer(action == QLatin1String("alt+s") ? Msg::AnsNo : Msg::AnsCancel);
    if (action == QLatin1String("alt+s"))
        QTest::keyClick(w.txtInput1, Qt::Key_S, Qt::AltModifier);
    else
        w.cmdExit->click();
    // The action may run only once the event loop turns, so this polls until the first message
    // appears instead of testing at once.
    QTRY_VERIFY(!script.shown().isEmpty());
    QTest::qWait(150);   // a mnemonic clicks its button after a moment

    // The store is new for each data row, so this is 0 unless the action saved the bill.
    const int headers = conn().scalar(QStringLiteral("SELECT COUNT(*) FROM TstSaleForm")).toInt();
    if (action == QLatin1String("exit")) {
        QCOMPARE(script.texts(), QStringList{QStringLiteral("数据已经改变,退出前是否保存单据？")});
        QCOMPARE(headers, 0);
        QVERIFY(w.isVisible());
        QVERIFY(!w.mclsEdit->isInputting());
        QVERIFY(!w.txtInput1->isVisible());
        QCOMPARE(w.grdData->textMatrix(1, ColQty), before);
    } else if (accepted) {
        QCOMPARE(headers, 1);
        // No form number is needed in the query, as this bill has the only line in the table.
        QCOMPARE(Money::fromStored(conn().scalar(QStringLiteral("SELECT Quantity FROM TstSaleFormDetail"))), m("5"));
        QCOMPARE(w.grdData->textMatrix(1, ColQty), QStringLiteral("5.000"));
        QVERIFY(w.isVisible());
    } else {
        // Just the refusal: the question about checking never came up, because the save stopped
        // before it.
        QCOMPARE(script.texts().size(), 1);
        QVERIFY2(script.texts()[0].contains(QStringLiteral("99999999")), qPrintable(script.texts()[0]));
        QCOMPARE(headers, 0);
        QVERIFY(w.isVisible());
        QVERIFY(w.mclsEdit->isInputting());
        // The refused text is still there in full for the user to correct.
        QCOMPARE(w.txtInput1->text(), typed);
    }
    QVERIFY(script.violations().isEmpty());
}

// QTEST_MAIN supplies main() with the application object that widgets need. The moc output is
// included below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestBillHost)
#include "tst_bill_host.moc"
