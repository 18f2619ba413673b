// Line entry of the retail sale against a store database: a small host with
// the sale grid, the in-grid editor and the status panels, driven by typing
// into the grid as the cashier does. Covers the drug step (price rule,
// member-day discount, negative stock), the price floor and price rights,
// quantity and gift limits, discount, salesperson, the gift key, the line
// amount and the totals callback.
#include "BillEntry.h"
#include "CounterFixture.h"
#include "DataEnv.h"
#include "DbError.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MessageService.h"
#include "Procedures.h"
#include "SaleLineEntry.h"
#include "StockLedger.h"
#include "TestSupport.h"
#include "clsEditGrid.h"
#include "frmMain.h"
#include "frmSelHelpWord.h"
#include "modFunction.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>
#include <optional>

namespace {
// Asked anew at each call instead of being kept, because init() builds a new store for each test
// and the helpers must work on the current one.
Connection &conn()
{
    return DataEnv::instance().Conn();
}

// The parse result is dereferenced unchecked, so text has to be a valid number. Tests whose data
// leaves an amount empty check isEmpty() before they call this.
Money m(const QString &text)
{
    return *Money::parse(text);
}

// Grid column numbers. They must stay in step with the caption list in Host, where a caption's
// position is its column. Columns 6, 7 and 13 have captions but no name here because no test
// touches them. The enum is unscoped so that a name passes as an int column; QCOMPARE wants equal
// types on both sides, hence the int(...) casts in the checks.
enum Col {
    ColMedi = 1,
    ColInCode = 2,
    ColName = 3,
    ColBatch = 4,
    ColUnit = 5,
    ColPrice = 8,
    ColQty = 9,
    ColGift = 10,
    ColDz = 11,
    ColMoney = 12,
    ColStock = 14,
    ColCost = 15,
    ColBind = 16,
    ColRoom = 17,
    ColSaler = 18,
    ColFlag = 19
};

// The code half of the counter's room. Stock rows hold it bare, while the grid and
// gStation.RetailStock show it joined to the name as 01-零售库.
const QString Room = QStringLiteral("01");

// An aggregate with id first, so addDrug({id}) gives the plain drug and further values override
// the defaults in order. Prices and cost are per box. A memberPrice of 0 means there is none and
// the retail price applies; customId 是 marks a special-price drug, which gets neither the member
// price nor the member-day discount.
struct Drug {
    QString id;
    QString salePrice = QStringLiteral("3.333");
    QString memberPrice = QStringLiteral("3");
    QString customId = QStringLiteral("否");
    QString cost = QStringLiteral("2");
    int isBind = 0;
    int batchSale = 0;
};

// A drug sold in boxes of 10 pieces, with prices for both units.
void addDrug(const Drug &d)
{
    Connection &c = conn();
    // Each drug gets a conversion rule of its own, its key derived from the drug id, so adding
    // several drugs never reuses a rule key.
    const QString rule = QStringLiteral("R") + d.id;
    c.exec(QStringLiteral("INSERT INTO UnitConvertForm (UnitConvertID, Name, HelpCode) VALUES (?, ?, '')"),
           {rule, QStringLiteral("[盒]x10片 ") + d.id});
    // The piece is level 1 and holds 1; the box below is level 2, holds 10 pieces and is the base
    // unit. This ratio is why 10 boxes in stock show as 100.000 once a line changes to pieces.
    c.exec(QStringLiteral("INSERT INTO UnitConvertDetail (UnitConvertId, UnitID, Levels, Quantity, IsBase) "
                          "VALUES (?, 'PI', 1, ?, 0)"),
           {rule, m(QStringLiteral("1")).toStored()});
    c.exec(QStringLiteral("INSERT INTO UnitConvertDetail (UnitConvertId, UnitID, Levels, Quantity, IsBase) "
                          "VALUES (?, 'HE', 2, ?, 1)"),
           {rule, m(QStringLiteral("10")).toStored()});
    // The second help word, N1001 for drug 1001, is the tail of the in-code cell that
    // drugStepPrice() checks. DefaultUnit HE makes a new line start in boxes.
    c.exec(QStringLiteral("INSERT INTO MediInfo (MediID, MediName, FactID, HelpWord1, HelpWord2, ClassID, Spec, "
                          "UnitConvertID, DefaultUnit, BatchSale, IsBind, CustomID, BaseCostPrice) "
                          "VALUES (?, ?, 'F1', 'YP', ?, '010101', '0.25g', ?, 'HE', ?, ?, ?, ?)"),
           {d.id, QStringLiteral("药品") + d.id, QStringLiteral("N") + d.id, rule, d.batchSale, d.isBind, d.customId,
            m(d.cost).toStored()});
    // The member price goes into BatchPrice2 of the box row. The two other batch prices stay 0.
    c.exec(QStringLiteral("INSERT INTO MediPriceInfo (MediID, UnitID, SalePrice, BatchPrice, BatchPrice1, BatchPrice2) "
                          "VALUES (?, 'HE', ?, 0, 0, ?)"),
           {d.id, m(d.salePrice).toStored(), m(d.memberPrice).toStored()});
    // The piece costs a tenth of the box: 3.333 gives a cell of 0.333, and the bundle's 20 gives
    // 2.000. The piece row has no member price.
    c.exec(QStringLiteral("INSERT INTO MediPriceInfo (MediID, UnitID, SalePrice, BatchPrice, BatchPrice1, BatchPrice2) "
                          "VALUES (?, 'PI', ?, 0, 0, 0)"),
           {d.id, (m(d.salePrice) / 10).toStored()});
}

void addStock(const QString &room, const QString &medi, const QString &batch, const QString &boxes)
{
    // Quantities are given in boxes, the base unit, and the level passed must agree with the unit
    // HE. The expiry date lies years after the clock the host hands to the line entry.
    StockLedger ledger(conn());
    ledger.add(StockLine{room, medi, batch, QDate(2029, 6, 30), m(boxes), QStringLiteral("HE"),
                         StockLedgerTypes::UnitLevel::Base});
}

// The sale grid, its editor and the status panels, wired as the window wires them.
class Host : public QWidget {
public:
    // Builds from the inside out: grid and input boxes first, then the editor bound to them, then
    // the SaleLineHost record, and last the line entry made from that record. The record has to be
    // complete before the entry is constructed from it, and the signals are connected after that
    // because their handlers call the entry.
    Host()
    {
        auto *lay = new QVBoxLayout(this);
        grid = new FlexGrid(this);
        // Twenty columns match the twenty captions, 0 to 19. Two rows are the caption row and one
        // empty entry row, so the first sale line is row 1.
        grid->setCols(20);
        grid->setRows(2);
        const QStringList captions{QString(), QStringLiteral("药品编码"), QStringLiteral("店内码"), QStringLiteral("药品名称"),
                                   QStringLiteral("药品批号"), QStringLiteral("单位"), QStringLiteral("规格"),
                                   QStringLiteral("类别"), QStringLiteral("零售价"), QStringLiteral("销售数量"),
                                   QStringLiteral("赠品数量"), QStringLiteral("折扣"), QStringLiteral("销售金额"),
                                   QStringLiteral("批号销售"), QStringLiteral("库存数量"), QStringLiteral("成本价"),
                                   QStringLiteral("捆绑"), QStringLiteral("货位编号"), QStringLiteral("销售员"),
                                   QStringLiteral("标志")};
        for (int c = 0; c < captions.size(); ++c)
            grid->setTextMatrix(0, c, captions.at(c));
        lay->addWidget(grid);
        // One text box and one combo box serve the whole grid. Both start hidden, and type() and
        // escape() judge by their visibility whether an editor is open and which one it is.
        text = new QLineEdit(this);
        text->hide();
        combo = new QComboBox(this);
        combo->setEditable(true);
        combo->hide();
        editor = new clsEditGrid(this);
        editor->BindGrid(grid);
        editor->BindText(text);
        editor->BindComBox(combo);
        // The callbacks capture this and read the members when they are called, not when they are
        // set. A test can therefore change memberCode, clock or checked after construction and the
        // next step sees the new value.
        SaleLineHost h;
        h.grid = grid;
        h.editor = editor;
        // Seven panels, in the order statusBar() compares them: code, name, unit, highest, lowest,
        // average and latest purchase price.
        for (int i = 0; i < 7; ++i) {
            auto *l = new QLabel(this);
            lay->addWidget(l);
            panels << l;
        }
        h.statusPanels = panels;
        h.memberCode = [this] { return memberCode; };
        h.memberTag = [this] { return memberTag; };
        h.isChecked = [this] { return checked; };
        // Adds up the amount column afresh at each call, starting at row 1 to skip the captions.
        // The empty entry row adds nothing, so due equals the sum of the filled lines. The counter
        // lets a test check how often an action asked for totals.
        h.sumMoney = [this] {
            ++sums;
            Money sum;
            for (int r = 1; r < grid->rows(); ++r)
                sum += leadingMoney(grid->textMatrix(r, ColMoney));
            due = sum;
        };
        h.setState = [this](int s) { state = s; };
        h.setEditing = [this](bool on) { editing = on; };
        h.combo = combo;
        h.text = text;
        // The entry takes the time from here, which keeps the member-day tests independent of the
        // real date.
        h.now = [this] { return clock; };
        entry = std::make_unique<SaleLineEntry>(h);
        // The key is handed on by reference, so StartCellEdit() is able to change it for the grid.
        connect(grid, &FlexGrid::KeyPress, this, [this](short &key) { entry->StartCellEdit(key); });
        // The value too is passed by reference, so the handler can replace what was typed: PI ends
        // up as PI-片 in the cell, and an excessive quantity as the capped one.
        connect(editor, &clsEditGrid::FinishInput, this,
                [this](QString &v, int r, int c) { entry->FinishInput(v, r, c); });
    }

    // The widgets are children of this window and are deleted with it, so these are plain pointers
    // without ownership.
    FlexGrid *grid;
    QLineEdit *text;
    QComboBox *combo;
    clsEditGrid *editor;
    QVector<QLabel *> panels;
    // Owned here. As a member it is destroyed before the QWidget base deletes the child widgets,
    // so the entry goes before the grid and editor it works on.
    std::unique_ptr<SaleLineEntry> entry;
    // Empty means a sale without a member. Tests set memberCode and memberTag together, both
    // filled or both empty.
    QString memberCode;
    QString memberTag;
    QDateTime clock{QDate(2026, 12, 15), QTime(10, 0)};   // a Tuesday
    // Number of sumMoney calls so far. Entering a line may already raise it, so tests save the
    // value and compare the difference.
    int sums = 0;
    Money due;
    // The last value passed to setState. The drug step leaves 8 here; giftToggle() sets it to 0
    // first to show that the toggle does not touch it.
    int state = 0;
    // The last value passed to setEditing: true while a cell editor is open, false again once the
    // value is taken or no editor opens.
    bool editing = false;
    bool checked = false;
};
}

// Each test function, and each row of its data, runs between its own init() and cleanup(), so it
// starts with a new store, new globals and an empty grid. The private helpers drive the host;
// m_lastPrice is the one piece of purchase history a test can choose.
class TestSaleLines : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void drugStepPrice_data();
    void drugStepPrice();
    void memberDayDiscount_data();
    void memberDayDiscount();
    void drugStepRefusalsAndReentry();
    void negativeStockAtTheCodeStep();
    void transferOfferInterruptsTheEditor();
    void batchColumn();
    void bundleLine();
    void editorsByColumn();
    void errorsAreLogged();
    void priceFloor_data();
    void priceFloor();
    void priceRights_data();
    void priceRights();
    void missingPriceRow();
    void quantityLimits_data();
    void quantityLimits();
    void giftAndDiscountLimits_data();
    void giftAndDiscountLimits();
    void totalsAndUnitChange();
    void giftToggle();
    void duplicateRefusedAtTheSalesperson();
    void statusBar_data();
    void statusBar();

private:
    // Types into a cell: the first key opens the editor, Enter hands the value
    // over. True when the editor closed (the value was taken).
    bool type(int row, int col, const QString &text);
    // Closes a refused editor.
    void escape();
    // A line for the drug as far as its quantity; the picker takes the drug.
    void enterDrug(int row, const QString &medi);
    // editPrice allows changing the sale price at all; lowPrice adds the question before a price
    // below retail. What the pairs lead to is laid out in priceRights_data().
    void setRights(bool editPrice, bool lowPrice);

    // Declared before the host, so the store also outlives it if the test object is destroyed
    // without cleanup().
    std::unique_ptr<TestStore> m_store;
    std::unique_ptr<Host> m_host;
    // Empty means the drug was never bought. The Return_LastPrice handler reads it when called, so
    // a test may set it after init() but before the step that needs it.
    std::optional<Money> m_lastPrice;
};

// The order matters: globals are emptied first, then the store is made and filled, the procedures
// are registered, the user is signed in, and only then is the host built on top of all that.
void TestSaleLines::init()
{
    gSysPara = SysParaInfo();
    gStation = StationInfo();
    m_store = std::make_unique<TestStore>();
    Connection &c = conn();
    // Each entry is split at its colon: section 0 is the unit code, the rest is the name, so PI:片
    // gives PI and 片. The grid joins the two again with a dash, as in HE-盒.
    for (const QString &u : {QStringLiteral("PI:片"), QStringLiteral("HE:盒")})
        c.exec(QStringLiteral("INSERT INTO MediUnit (UnitID, UnitName) VALUES (?, ?)"),
               {u.section(':', 0, 0), u.section(':', 1)});
    c.exec(QStringLiteral("INSERT INTO MediClass (ClassID, ClassName) VALUES ('010101', '西药')"));
    c.exec(QStringLiteral("INSERT INTO Factory (FactoryID, FactoryName) VALUES ('F1', '华康药厂')"));
    c.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName, StockType) VALUES ('01', '零售库', 0)"));
    // Negative stock and transfer start switched off in the store. Tests that need one of them set
    // the field in gSysPara directly afterwards.
    c.exec(QStringLiteral("UPDATE SysPara SET Value = '0' WHERE name IN ('Fu', 'DiaoBo')"));
    // Each drug stands for one case: 1001 is plain, 1002 has no member price, 1003 is
    // special-price, 1004 has no stock, 1005 is sold by batch and 1006 is a bundle. 1006 gets no
    // stock either, but as a bundle it is still sold.
    addDrug({QStringLiteral("1001")});
    addDrug({QStringLiteral("1002"), QStringLiteral("5"), QStringLiteral("0")});
    addDrug({QStringLiteral("1003"), QStringLiteral("8"), QStringLiteral("6"), QStringLiteral("是")});
    addDrug({QStringLiteral("1004")});   // no stock anywhere
    Drug byBatch{QStringLiteral("1005")};
    byBatch.batchSale = 1;
    addDrug(byBatch);
    Drug bundle{QStringLiteral("1006"), QStringLiteral("20"), QStringLiteral("0")};
    bundle.isBind = 1;
    addDrug(bundle);
    // The two batches differ in quantity on purpose: 2.5 boxes fit into E1 with 3 but not into E2
    // with 2, which is how batchColumn() makes the cap act.
    addStock(Room, QStringLiteral("1005"), QStringLiteral("E1"), QStringLiteral("3"));
    addStock(Room, QStringLiteral("1005"), QStringLiteral("E2"), QStringLiteral("2"));
    addStock(Room, QStringLiteral("1001"), QStringLiteral("B1"), QStringLiteral("10"));
    addStock(Room, QStringLiteral("1002"), QStringLiteral("C1"), QStringLiteral("10"));
    addStock(Room, QStringLiteral("1003"), QStringLiteral("D1"), QStringLiteral("10"));
    // Member days: the 15th from 8 to 12 at 90 %, Tuesdays (weekday 3) at 85 %.
    c.exec(QStringLiteral("INSERT INTO HyRZk (HyDate, HyZk, begintime, endtime, sbjf, flag) "
                          "VALUES (15, 90, '08:00:00', '12:00:00', 0, 0), (3, 85, '00:00:00', '23:59:59', 0, 1)"));

    // Purchase history as the purchase side would give it.
    m_lastPrice.reset();
    // Answers with one row when m_lastPrice is set and with no rows otherwise. No rows is the
    // never-bought case: the price floor then does not apply and the last status panel says that
    // no purchase price was found.
    Procedures::add(QStringLiteral("Return_LastPrice"), [this](Connection &, QVariantList &) {
        QVector<QVector<QVariant>> rows;
        if (m_lastPrice)
            rows << QVector<QVariant>{m_lastPrice->toStored()};
        return ProcResult::withRows(RowSet({QStringLiteral("最近进价")}, rows));
    });
    // Makes a handler that returns a given highest price, a fixed lowest price of 1.5 and a null
    // average, which the status panel must show as 0.00. The lambda keeps only the pointer, so hi
    // has to be a string literal or something else that outlives the registration.
    const auto figures = [](const char *hi) {
        return [hi](Connection &, QVariantList &) {
            return ProcResult::withRows(RowSet({QStringLiteral("最高进价"), QStringLiteral("最低进价"), QStringLiteral("平均进价")},
                                               {{m(QString::fromLatin1(hi)).toStored(), m(QStringLiteral("1.5")).toStored(),
                                                 QVariant()}}));
        };
    };
    // The two procedures return different highest prices, 2.50 and 2.75, so statusBar() can tell
    // from the panel which of them was asked.
    Procedures::add(QStringLiteral("Return_JHPrice"), figures("2.5"));
    Procedures::add(QStringLiteral("Return_JHPriceByFd"), figures("2.75"));

    RetailFixture::signIn();
    gStation.RetailStock = QStringLiteral("01-零售库");

    // The drug picker takes its first row as soon as it is shown, so no test waits for a choice by
    // hand. The hook is static and outlasts the test, which is why cleanup() clears it.
    frmSelHelpWord::onShown = BillEntry::pickFirstRow<frmSelHelpWord>;
    m_host = std::make_unique<Host>();
    // The window has to be really shown and active: focus goes to an active window, and the
    // helpers rely on isVisible(), which is false for children of a hidden window.
    m_host->show();
    m_host->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_host.get()));
}

// Takes things down in the reverse order: the host with its line entry first, then the main
// window, then the store they work on, and the globals at the end. QtTest also calls this after a
// failed test, so nothing leaks into the next one.
void TestSaleLines::cleanup()
{
    m_host.reset();
    // Asks exists() first, because only some tests bring the main window to life, such as the one
    // for the transfer offer.
    if (frmMain::exists())
        delete frmMain::instance();
    frmSelHelpWord::onShown = nullptr;
    m_store.reset();
    gCurUser = LoginUser();
    gSysPara = SysParaInfo();
    gStation = StationInfo();
}

// Sends real key events, so a value takes the same path as at the counter: grid KeyPress,
// StartCellEdit(), editor, FinishInput(). The text needs at least one character, because that
// first key is what opens the editor. False means either that no editor opened or that it stayed
// open on a refused value; only in the second case may escape() follow.
bool TestSaleLines::type(int row, int col, const QString &text)
{
    Host &h = *m_host;
    h.grid->setRow(row);
    h.grid->setCol(col);
    h.grid->setFocus();
    QTest::keyClicks(h.grid, text.left(1));
    // The column decides which box opens. If the text box is not visible, the combo's line edit is
    // tried, and its own visibility then tells whether anything opened.
    QWidget *box = h.text->isVisible() ? static_cast<QWidget *>(h.text) : h.combo->lineEdit();
    if (!box || !box->isVisible())
        return false;
    // The editor already holds the first key, so only the rest is typed: for 1001 the grid gets 1
    // and the box 001.
    QTest::keyClicks(box, text.mid(1));
    QTest::keyClick(box, Qt::Key_Return);
    return !h.text->isVisible() && !h.combo->isVisible();
}

// Needs an open editor. Escape drops the typed value and the cell keeps what it had, which the
// callers then check.
void TestSaleLines::escape()
{
    Host &h = *m_host;
    QWidget *box = h.text->isVisible() ? static_cast<QWidget *>(h.text) : h.combo->lineEdit();
    QTest::keyClick(box, Qt::Key_Escape);
    QVERIFY(!h.text->isVisible() && !h.combo->isVisible());
}

// Leaves the line with its defaults: quantity 1.000, gift 0.000 and the cursor on the quantity.
// Messages the step raises are not checked here, so tests queue the answers beforehand. A failed
// check returns from this helper only; the calling test goes on but is marked as failed.
void TestSaleLines::enterDrug(int row, const QString &medi)
{
    QVERIFY(type(row, ColMedi, medi));
    QCOMPARE(m_host->grid->textMatrix(row, ColMedi), medi);
}

void TestSaleLines::setRights(bool editPrice, bool lowPrice)
{
    // Rights are single characters, 1 for granted. Position 56 is the right to change the price
    // and 57 the one for selling below retail, so RightIndex must already reach position 57.
    gCurUser.RightIndex[56] = editPrice ? QLatin1Char('1') : QLatin1Char('0');
    gCurUser.RightIndex[57] = lowPrice ? QLatin1Char('1') : QLatin1Char('0');
}

void TestSaleLines::drugStepPrice_data()
{
    QTest::addColumn<QString>("medi");
    QTest::addColumn<int>("hySalePrice");
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("amount");

    // Drug 1001 has a retail price of 3.333 and a member price of 3. With the switch at 1 and a
    // member present the line takes 3.000, and with the default quantity of 1 the amount is 3.00.
    QTest::newRow("member price") << "1001" << 1 << "H001" << "3.000" << "3.00";
    QTest::newRow("member price 0 gives the retail price") << "1002" << 1 << "H001" << "5.000" << "5.00";
    // 1003 does have a member price, 6, but its customId is 是, so the member still pays 8.
    QTest::newRow("special-price drug") << "1003" << 1 << "H001" << "8.000" << "8.00";
    // Prices show three decimals and amounts two, so a single box at 3.333 comes to 3.33.
    QTest::newRow("no member") << "1001" << 1 << "" << "3.333" << "3.33";
    QTest::newRow("members at retail price") << "1001" << 0 << "H001" << "3.333" << "3.33";
}

void TestSaleLines::drugStepPrice()
{
    QFETCH(QString, medi);
    QFETCH(int, hySalePrice);
    QFETCH(QString, member);
    QFETCH(QString, price);
    QFETCH(QString, amount);
    Msg::Script script;
    // Switch and member must be in place before the drug is entered, because the code step is what
    // decides the price.
    gSysPara.HYSALEPRICE = static_cast<short>(hySalePrice);
    gSysPara.HYR = 2;   // no member-day discount here
    m_host->memberCode = member;
    m_host->memberTag = member.isEmpty() ? QString() : QStringLiteral("100");

    enterDrug(1, medi);
    QVERIFY(script.shown().isEmpty());
    FlexGrid *g = m_host->grid;
    QCOMPARE(g->textMatrix(1, ColName), QStringLiteral("药品") + medi);
    QCOMPARE(g->textMatrix(1, ColUnit), QStringLiteral("HE-盒"));
    QCOMPARE(g->textMatrix(1, ColRoom), QStringLiteral("01-零售库"));
    QVERIFY(!g->textMatrix(1, ColBatch).isEmpty());
    QCOMPARE(g->textMatrix(1, ColPrice), price);
    QCOMPARE(g->textMatrix(1, ColQty), QStringLiteral("1.000"));
    QCOMPARE(g->textMatrix(1, ColGift), QStringLiteral("0.000"));
    QCOMPARE(g->textMatrix(1, ColMoney), amount);
    QCOMPARE(g->textMatrix(1, ColStock), QStringLiteral("10.000"));
    QCOMPARE(g->textMatrix(1, ColCost), QStringLiteral("2.000"));
    QCOMPARE(g->textMatrix(1, ColFlag), QStringLiteral("积"));
    QCOMPARE(g->textMatrix(1, ColInCode), QStringLiteral("A-N") + medi);
    // The cursor waits on the quantity; an empty entry row stays below.
    QCOMPARE(g->col(), int(ColQty));
    // Caption row, the new line and the next empty row.
    QCOMPARE(g->rows(), 3);
    QCOMPARE(m_host->state, 8);
    QVERIFY(!m_host->editing);
}

void TestSaleLines::memberDayDiscount_data()
{
    QTest::addColumn<int>("hyr");
    QTest::addColumn<QDateTime>("at");
    QTest::addColumn<QString>("medi");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("discount");

    // Chosen to be both the 15th and a Tuesday, so both member-day rows could match and the hyr
    // value alone decides: 0 looks at the day of the month, 1 at the weekday. Weekdays count from
    // Sunday as 1, which makes Tuesday 3.
    const QDateTime day15(QDate(2026, 12, 15), QTime(10, 0));   // a Tuesday
    const QDateTime day15Late(QDate(2026, 12, 15), QTime(12, 30));
    const QDateTime wednesday(QDate(2026, 12, 16), QTime(10, 0));
    QTest::newRow("day of month in its hours") << 0 << day15 << "1001" << "100" << "90";
    // 12:30 is past the end of the 08:00 to 12:00 window, so the discount stays at 100. The
    // weekday row runs all day and still gives 85 at that time.
    QTest::newRow("day of month after its hours") << 0 << day15Late << "1001" << "100" << "100";
    QTest::newRow("weekday") << 1 << day15Late << "1001" << "100" << "85";
    QTest::newRow("another weekday") << 1 << wednesday << "1001" << "100" << "100";
    QTest::newRow("special-price drug") << 0 << day15 << "1003" << "100" << "100";
    QTest::newRow("no member") << 0 << day15 << "1001" << "" << "100";
}

void TestSaleLines::memberDayDiscount()
{
    QFETCH(int, hyr);
    QFETCH(QDateTime, at);
    QFETCH(QString, medi);
    QFETCH(QString, tag);
    QFETCH(QString, discount);
    Msg::Script script;
    gSysPara.HYR = static_cast<short>(hyr);
    m_host->clock = at;
    m_host->memberCode = tag.isEmpty() ? QString() : QStringLiteral("H001");
    m_host->memberTag = tag;

    enterDrug(1, medi);
    QCOMPARE(m_host->grid->textMatrix(1, ColDz), discount);
    // The discount counts once the quantity is finished.
    QVERIFY(type(1, ColQty, QStringLiteral("2")));
    // The price is read back from the grid, so the check does not depend on which price the member
    // was given. At 3.333 the line would be 3.333 x 2 x 90 % = 5.9994, shown as 6.00.
    const Money price = leadingMoney(m_host->grid->textMatrix(1, ColPrice));
    QCOMPARE(m_host->grid->textMatrix(1, ColMoney), SaleLineEntry::lineMoney(price, m(QStringLiteral("2")), m(discount)).toString(2));
}

void TestSaleLines::drugStepRefusalsAndReentry()
{
    Msg::Script script;
    FlexGrid *g = m_host->grid;
    // A drug the counter's rooms lack, with neither transfer nor negative stock allowed.
    QVERIFY(!type(1, ColMedi, QStringLiteral("1004")));
    escape();
    QVERIFY(g->textMatrix(1, ColMedi).isEmpty());

    // Enter again on the unchanged code moves on without a new lookup.
    enterDrug(1, QStringLiteral("1001"));
    // A marker written past the editor: a new lookup would set the quantity back to 1.000, so
    // finding 4.000 afterwards proves there was none. The unchanged totals counter shows the same
    // for the amount.
    g->setTextMatrix(1, ColQty, QStringLiteral("4.000"));
    const int sums = m_host->sums;
    QVERIFY(type(1, ColMedi, QStringLiteral("1001")));
    QCOMPARE(g->col(), int(ColUnit));
    QCOMPARE(g->textMatrix(1, ColQty), QStringLiteral("4.000"));
    QCOMPARE(m_host->sums, sums);
}

void TestSaleLines::negativeStockAtTheCodeStep()
{
    Msg::Script script;
    gSysPara.Fu = 1;
    // Answers are queued before the keys are sent, because the question comes up while the typing
    // is still being handled.
    script.answer(Msg::AnsYes);   // sell into negative stock
    enterDrug(1, QStringLiteral("1004"));
    QCOMPARE(script.shown().size(), 1);
    QVERIFY(script.shown().at(0).text.contains(QStringLiteral("出售将出现负库存")));
    FlexGrid *g = m_host->grid;
    // The empty row sits in the counter's room, and the line reads it back.
    const RowSet rows = conn().query(QStringLiteral("SELECT StockID, BatchNo, MinConvert FROM Stock WHERE MediID = '1004'"));
    // Exactly one row was created by the Yes, since 1004 had no stock row before. Its batch number
    // is generated, so the grid is compared with the database and not with a fixed text.
    QCOMPARE(rows.count(), 1);
    QCOMPARE(rows.text(0, QStringLiteral("StockID")), Room);
    QCOMPARE(g->textMatrix(1, ColRoom), QStringLiteral("01-零售库"));
    QCOMPARE(g->textMatrix(1, ColBatch), rows.text(0, QStringLiteral("BatchNo")));
    QCOMPARE(g->textMatrix(1, ColName), QStringLiteral("药品1004"));
    QCOMPARE(g->textMatrix(1, ColPrice), QStringLiteral("3.333"));
    QCOMPARE(g->textMatrix(1, ColStock), QStringLiteral("0.000"));
    // Yes at the cap of an empty room leaves nothing to sell: refused.
    script.clear();
    script.answer(Msg::AnsYes);
    QVERIFY(!type(1, ColQty, QStringLiteral("2")));
    // The cap question comes first and the refusal second: the sellable maximum is 0, the quantity
    // is cut to 0, and that fails the above-zero rule.
    QCOMPARE(script.texts().size(), 2);
    QCOMPARE(script.texts().at(1), QStringLiteral("‘销售数量’应为大于0的数！！"));
    escape();
    QCOMPARE(g->textMatrix(1, ColQty), QStringLiteral("1.000"));
    // With negative stock allowed, No at the cap keeps the typed quantity.
    script.answer(Msg::AnsNo);
    QVERIFY(type(1, ColQty, QStringLiteral("2")));
    QCOMPARE(g->textMatrix(1, ColQty), QStringLiteral("2.000"));
}

void TestSaleLines::transferOfferInterruptsTheEditor()
{
    Msg::Script script;
    gSysPara.DiaoBo = 1;
    // Fetching the instance brings the main window to life for this test. Its transfer menu item
    // is then made enabled and visible, so that the transfer is available to this user when the
    // offer is due.
    QAction *item = frmMain::instance()->menuItem(QStringLiteral("mnuStockTrans"));
    QVERIFY(item);
    item->setEnabled(true);
    item->setVisible(true);
    int interrupts = 0;
    connect(m_host->editor, &clsEditGrid::InterruptEvent, this, [&interrupts] { ++interrupts; });
    script.answer(Msg::AnsYes);
    // The editor closes so that the window can open the transfer; the line stays empty.
    QVERIFY(type(1, ColMedi, QStringLiteral("1004")));
    QCOMPARE(script.shown().size(), 1);
    QVERIFY(script.shown().at(0).text.contains(QStringLiteral("是否现在调拨")));
    QCOMPARE(interrupts, 1);
    // The flag stays set after the editor has closed, so the test clears it by hand before the
    // second attempt. type() returned true above although no drug was taken; it reports only that
    // the editor closed.
    QVERIFY(m_host->editor->Interrupt);
    QVERIFY(m_host->grid->textMatrix(1, ColMedi).isEmpty());
    QVERIFY(m_host->grid->textMatrix(1, ColName).isEmpty());
    // No row is added, because the line was not filled.
    QCOMPARE(m_host->grid->rows(), 2);

    // Declining both offers refuses the code and clears the interrupt.
    m_host->editor->Interrupt = false;
    script.clear();
    script.answer(Msg::AnsNo);
    QVERIFY(!type(1, ColMedi, QStringLiteral("1004")));
    QVERIFY(!m_host->editor->Interrupt);
    escape();
}

void TestSaleLines::batchColumn()
{
    Msg::Script script;
    FlexGrid *g = m_host->grid;
    enterDrug(1, QStringLiteral("1005"));
    // Fits the line's first batch without a question. Changing to E2 below then has to cut it to
    // 2.
    QVERIFY(type(1, ColQty, QStringLiteral("2.5")));
    // Enter on the unchanged code of a drug sold by batch goes to the batch.
    QVERIFY(type(1, ColMedi, QStringLiteral("1005")));
    QCOMPARE(g->col(), int(ColBatch));
    QVERIFY(type(1, ColBatch, QStringLiteral("E2")));
    QVERIFY(script.shown().isEmpty());
    QCOMPARE(g->textMatrix(1, ColBatch), QStringLiteral("E2"));
    QCOMPARE(g->textMatrix(1, ColStock), QStringLiteral("2.000"));
    QCOMPARE(g->textMatrix(1, ColQty), QStringLiteral("2.000"));   // capped to the batch
    QCOMPARE(g->textMatrix(1, ColMoney), QStringLiteral("6.67"));  // the line follows its capped quantity
    QCOMPARE(m_host->due, m(QStringLiteral("6.67")));
    QCOMPARE(g->col(), int(ColUnit));                               // two batches to choose from
    // A batch brings back the drug's own unit, and with it that unit's price.
    QVERIFY(type(1, ColUnit, QStringLiteral("PI")));
    // Going to pieces first makes the next check meaningful: choosing E2 again must replace the
    // unit and the price as well, not just the batch number.
    QCOMPARE(g->textMatrix(1, ColPrice), QStringLiteral("0.333"));
    QVERIFY(type(1, ColBatch, QStringLiteral("E2")));
    QCOMPARE(g->textMatrix(1, ColUnit), QStringLiteral("HE-盒"));
    QCOMPARE(g->textMatrix(1, ColPrice), QStringLiteral("3.333"));
    QCOMPARE(g->textMatrix(1, ColCost), QStringLiteral("2.000"));
    QCOMPARE(g->textMatrix(1, ColQty), QStringLiteral("2.000"));
    QCOMPARE(g->textMatrix(1, ColMoney), QStringLiteral("6.67"));
    QVERIFY(script.shown().isEmpty());
    // Another line may not hold the same batch.
    enterDrug(2, QStringLiteral("1005"));
    // The first line already holds drug 1005, batch E2 and the same room, and that combination may
    // occur once in the grid.
    QVERIFY(!type(2, ColBatch, QStringLiteral("E2")));
    QCOMPARE(script.shown().size(), 1);
    QVERIFY(script.shown().at(0).text.contains(QStringLiteral("的信息已存在")));
    escape();
}

void TestSaleLines::bundleLine()
{
    Msg::Script script;
    FlexGrid *g = m_host->grid;
    enterDrug(1, QStringLiteral("1006"));
    QVERIFY(script.shown().isEmpty());
    // The bind flag on the line is what sets the later rules: zero stock raised no question at the
    // code step and sets no cap on the quantity.
    QCOMPARE(g->textMatrix(1, ColBind), QStringLiteral("1"));
    QCOMPARE(g->textMatrix(1, ColStock), QStringLiteral("0.000"));
    QCOMPARE(g->textMatrix(1, ColPrice), QStringLiteral("20.000"));
    // Quantities are not capped on a bundle, but any gift is refused.
    QVERIFY(type(1, ColQty, QStringLiteral("3")));
    QVERIFY(script.shown().isEmpty());
    QCOMPARE(g->textMatrix(1, ColQty), QStringLiteral("3.000"));
    QVERIFY(!type(1, ColGift, QStringLiteral("1")));
    QCOMPARE(script.shown().at(0).text, QStringLiteral("药品库存数量不足,请重新输入！"));
    escape();
    // Its unit prices come from the unit's price row.
    QVERIFY(type(1, ColUnit, QStringLiteral("PI")));
    // Twenty per box and ten pieces to the box give 2.000. The quantity stays at 3, so the amount
    // becomes 3 x 2 = 6.00.
    QCOMPARE(g->textMatrix(1, ColPrice), QStringLiteral("2.000"));
    QCOMPARE(g->textMatrix(1, ColQty), QStringLiteral("3.000"));
    QCOMPARE(g->textMatrix(1, ColMoney), QStringLiteral("6.00"));

    // A refused code (a drug without stock) leaves the bundle line as it was:
    // its quantity is still taken uncapped.
    script.clear();
    // The risk here is that the refused lookup has already overwritten what the entry knows about
    // the line. The bind flag must still be 1, or the quantity 5 below would run into the stock
    // cap.
    QVERIFY(!type(1, ColMedi, QStringLiteral("1004")));
    escape();
    QCOMPARE(g->textMatrix(1, ColMedi), QStringLiteral("1006"));
    QCOMPARE(g->textMatrix(1, ColBind), QStringLiteral("1"));
    script.clear();
    QVERIFY(type(1, ColQty, QStringLiteral("5")));
    QVERIFY(script.shown().isEmpty());
    QCOMPARE(g->textMatrix(1, ColQty), QStringLiteral("5.000"));
}

// Calls StartCellEdit() directly instead of going through type(), so the editor can be looked at
// while it is open, before a value is entered.
void TestSaleLines::editorsByColumn()
{
    Msg::Script script;
    FlexGrid *g = m_host->grid;
    enterDrug(1, QStringLiteral("1001"));
    // A drug not sold by batch opens no batch editor.
    m_host->editing = true;
    g->setRow(1);
    g->setCol(ColBatch);
    // The code for Enter. It is not a printable character, so the editor opens with the cell's own
    // text instead of a typed key. It has to be a variable because the parameter is a reference.
    short key = 13;
    m_host->entry->StartCellEdit(key);
    QVERIFY(!m_host->text->isVisible() && !m_host->combo->isVisible());
    // The flag was set to true just before, so false here shows that the entry itself reported
    // that nothing is being edited.
    QVERIFY(!m_host->editing);
    // The flag column offers 赠 and 积.
    g->setCol(ColFlag);
    m_host->entry->StartCellEdit(key);
    QVERIFY(m_host->combo->isVisible());
    QCOMPARE(m_host->combo->count(), 2);
    QCOMPARE(m_host->combo->currentText(), QStringLiteral("积"));
    QVERIFY(m_host->editing);
    escape();
    // The quantity editor opens on the cell's text.
    g->setCol(ColQty);
    m_host->entry->StartCellEdit(key);
    QVERIFY(m_host->text->isVisible());
    QCOMPARE(m_host->text->text(), QStringLiteral("1.000"));
    escape();
    // A checked bill opens no editor at all.
    m_host->checked = true;
    m_host->editing = false;
    m_host->entry->StartCellEdit(key);
    QVERIFY(!m_host->text->isVisible() && !m_host->combo->isVisible());
    QVERIFY(!m_host->editing);
    QVERIFY(script.shown().isEmpty());
}

void TestSaleLines::errorsAreLogged()
{
    Msg::Script script;
    // A bundle is used because its unit change reads the unit's price row. The failing procedure
    // is registered only after the drug is on the line, so the error strikes at the unit and not
    // at the code step.
    enterDrug(1, QStringLiteral("1006"));
    Procedures::add(QStringLiteral("Lsp_SelMediUnit"),
                    [](Connection &, QVariantList &) -> ProcResult { throw DbError(QStringLiteral("单位价格读取失败")); });
    // Logged without a message; the unit is not taken.
    QVERIFY(!type(1, ColUnit, QStringLiteral("PI")));
    QVERIFY(script.shown().isEmpty());
    escape();
    QCOMPARE(m_host->grid->textMatrix(1, ColUnit), QStringLiteral("HE-盒"));
    // The log entry has to name the form, the handler and the error text, so that a failure hidden
    // from the cashier can still be traced.
    QFile log(m_store->env.file(QStringLiteral("Error.txt")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    QVERIFY(text.contains(QStringLiteral("frmSaleForm")));
    QVERIFY(text.contains(QStringLiteral("mclsEdit_FinishInput")));
    QVERIFY(text.contains(QStringLiteral("单位价格读取失败")));
}

void TestSaleLines::priceFloor_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("rate");
    QTest::addColumn<QString>("lastPrice");   // empty: never bought
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");     // empty: taken

    const QString low = QStringLiteral("销售单价低于销售低限，不能销售！");
    const QString cost = QStringLiteral("销售单价低于销售成本，不能销售！");
    // Style 0 builds the floor from the last purchase price plus the rate: 3 plus 10 % is 3.30. So
    // 3.29 is refused and 3.3, exactly at the floor, is taken.
    QTest::newRow("purchase price: below") << 0 << 10 << "3" << "3.29" << low;
    QTest::newRow("purchase price: at") << 0 << 10 << "3" << "3.3" << "";
    QTest::newRow("purchase price: never bought") << 0 << 10 << "" << "0.5" << "";
    // Style 1 takes the rate as a share of the retail price: 90 % of 3.333 is 2.9997. So 2.99 is
    // below it and 3.0 just above.
    QTest::newRow("retail price: below") << 1 << 90 << "" << "2.99" << low;
    QTest::newRow("retail price: above") << 1 << 90 << "" << "3.0" << "";
    // Style 2 uses the cost of 2 as it stands. The rate of 50 has no effect: 1.99 is refused and 2
    // is taken.
    QTest::newRow("cost price: below") << 2 << 50 << "" << "1.99" << cost;
    QTest::newRow("cost price: at") << 2 << 50 << "" << "2" << "";
}

void TestSaleLines::priceFloor()
{
    QFETCH(int, style);
    QFETCH(int, rate);
    QFETCH(QString, lastPrice);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    // Turns the price floor on; style and rate then say how it is worked out.
    gStation.Salepricesx = 1;
    gStation.SXStyle = static_cast<short>(style);
    gStation.SXBL = static_cast<short>(rate);
    if (!lastPrice.isEmpty())
        m_lastPrice = m(lastPrice);
    setRights(true, false);   // a price below retail is the right's own matter
    Msg::Script script;
    enterDrug(1, QStringLiteral("1001"));
    const bool taken = type(1, ColPrice, typed);
    if (message.isEmpty()) {
        QVERIFY(taken);
        QVERIFY(script.shown().isEmpty());
        // The cell shows three decimals, so a typed 3.3 is expected as 3.300.
        QCOMPARE(m_host->grid->textMatrix(1, ColPrice), m(typed).toString(3));
        QCOMPARE(m_host->grid->col(), int(ColSaler));
    } else {
        QVERIFY(!taken);
        QCOMPARE(script.shown().size(), 1);
        QCOMPARE(script.shown().at(0).text, message);
        QCOMPARE(script.shown().at(0).title, QStringLiteral("提示"));
        escape();
        QCOMPARE(m_host->grid->textMatrix(1, ColPrice), QStringLiteral("3.333"));
    }
}

void TestSaleLines::priceRights_data()
{
    QTest::addColumn<bool>("editPrice");
    QTest::addColumn<bool>("lowPrice");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("taken");

    const QString noRight = QStringLiteral("您没有修改药品销售价格权限,如果想修改,请联系系统管理元！");
    const QString question = QStringLiteral("销售价格低于指定零售价！\n是否继续？");
    // All rows type 3 against a retail price of 3.333. An answer of 0 means that no question may
    // come up. With the price right alone the lower price is taken silently; it is the second
    // right that brings the question.
    QTest::newRow("no right") << false << false << 0 << noRight << false;
    QTest::newRow("both rights, No") << true << true << int(Msg::AnsNo) << question << false;
    QTest::newRow("both rights, Yes") << true << true << int(Msg::AnsYes) << question << true;
    QTest::newRow("price right alone") << true << false << 0 << "" << true;
}

void TestSaleLines::priceRights()
{
    QFETCH(bool, editPrice);
    QFETCH(bool, lowPrice);
    QFETCH(int, answer);
    QFETCH(QString, shown);
    QFETCH(bool, taken);
    setRights(editPrice, lowPrice);
    Msg::Script script;
    enterDrug(1, QStringLiteral("1001"));
    QVERIFY(type(1, ColQty, QStringLiteral("3")));
    // An answer is queued only for rows that expect the question, and the count of shown messages
    // below checks that it appeared exactly there.
    if (answer)
        script.answer(answer);
    QCOMPARE(type(1, ColPrice, QStringLiteral("3")), taken);
    QCOMPARE(script.shown().size(), shown.isEmpty() ? 0 : 1);
    if (!shown.isEmpty())
        QCOMPARE(script.shown().at(0).text, shown);
    if (taken) {
        QCOMPARE(m_host->grid->textMatrix(1, ColPrice), QStringLiteral("3.000"));
        // The quantity was set to 3 before the price, so the new amount is 3 x 3.000 = 9.00.
        QCOMPARE(m_host->grid->textMatrix(1, ColMoney), QStringLiteral("9.00"));
    } else {
        // The editor shows the retail price again.
        QCOMPARE(m_host->text->text(), QStringLiteral("3.333"));
        escape();
        QCOMPARE(m_host->grid->textMatrix(1, ColPrice), QStringLiteral("3.333"));
    }
}

void TestSaleLines::missingPriceRow()
{
    Msg::Script script;
    enterDrug(1, QStringLiteral("1001"));
    // Deleted only after the drug step, which still needed the price rows. What fails is the
    // lookup made when the price is edited, and the editor then goes back to the old price.
    conn().exec(QStringLiteral("DELETE FROM MediPriceInfo WHERE MediID = '1001'"));
    QVERIFY(!type(1, ColPrice, QStringLiteral("4")));
    QCOMPARE(script.shown().size(), 1);
    QCOMPARE(script.shown().at(0).text, QStringLiteral("药品价格信息有错误，请重新生成药品价格信息！"));
    QCOMPARE(script.shown().at(0).title, QStringLiteral("错误提示"));
    QCOMPARE(m_host->text->text(), QStringLiteral("3.333"));
    escape();
}

void TestSaleLines::quantityLimits_data()
{
    QTest::addColumn<QString>("gift");        // written into the line before
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("fu");
    QTest::addColumn<int>("answer");          // to the cap question, 0: none asked
    QTest::addColumn<QString>("message");     // a refusal's message
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("quantity");    // the cell afterwards

    const QString notAbove0 = QStringLiteral("‘销售数量’应为大于0的数！！");
    QTest::newRow("within stock") << "0" << "4" << 0 << 0 << "" << true << "4.000";
    QTest::newRow("above stock, Yes caps") << "0" << "12" << 0 << int(Msg::AnsYes) << "" << true << "10.000";
    // Quantity and gift share the stock: 10 boxes less a gift of 3 leave 7 to sell.
    QTest::newRow("above stock with a gift, Yes leaves room for the gift")
        << "3" << "12" << 0 << int(Msg::AnsYes) << "" << true << "7.000";
    QTest::newRow("above stock, No refuses") << "0" << "12" << 0 << int(Msg::AnsNo) << "" << false << "1.000";
    // With negative stock allowed, No means keep what was typed, so 12 stands. Without it the same
    // answer refuses the value.
    QTest::newRow("above stock, No with negative stock") << "0" << "12" << 1 << int(Msg::AnsNo) << "" << true << "12.000";
    QTest::newRow("zero") << "0" << "0" << 0 << 0 << notAbove0 << false << "1.000";
    // Quantity and gift add up to 3, which is above zero, yet a negative quantity is refused on
    // its own account.
    QTest::newRow("negative although the gift is larger") << "5" << "-2" << 0 << 0 << notAbove0 << false << "1.000";
    // Zero is allowed once there is a gift, so a line may consist of gifts alone.
    QTest::newRow("gift only") << "2" << "0" << 0 << 0 << "" << true << "0.000";
}

void TestSaleLines::quantityLimits()
{
    QFETCH(QString, gift);
    QFETCH(QString, typed);
    QFETCH(int, fu);
    QFETCH(int, answer);
    QFETCH(QString, message);
    QFETCH(bool, taken);
    QFETCH(QString, quantity);
    gSysPara.Fu = static_cast<short>(fu);
    Msg::Script script;
    enterDrug(1, QStringLiteral("1001"));
    // Written straight into the cell, so the gift's own checks do not run and the quantity step
    // finds it already there.
    m_host->grid->setTextMatrix(1, ColGift, m(gift).toString(3));
    if (answer)
        script.answer(answer);
    QCOMPARE(type(1, ColQty, typed), taken);
    if (answer) {
        QCOMPARE(script.shown().size(), 1);
        // The message names the whole stock, 10.000, even in the row with a gift of 3 where the
        // cap works out at 7.
        QCOMPARE(script.shown().at(0).text,
                 QStringLiteral("药品‘1001药品1001’最大可销售数量为 10.000\n是否按最大可销售数量处理？"));
    } else if (!message.isEmpty()) {
        QCOMPARE(script.shown().size(), 1);
        QCOMPARE(script.shown().at(0).text, message);
    } else {
        QVERIFY(script.shown().isEmpty());
    }
    if (!taken)
        escape();
    QCOMPARE(m_host->grid->textMatrix(1, ColQty), quantity);
}

void TestSaleLines::giftAndDiscountLimits_data()
{
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");   // empty: taken
    QTest::addColumn<QString>("cell");

    QTest::newRow("gift within stock") << int(ColGift) << "2" << "" << "2.000";
    // The quantity is 3 by then, so a gift of 8 needs 11 of the 10 boxes. A gift of 2 needs 5 and
    // fits.
    QTest::newRow("gift above stock") << int(ColGift) << "8" << "药品库存数量不足,请重新输入！" << "0.000";
    QTest::newRow("negative gift") << int(ColGift) << "-1" << "‘赠品数量’应为大于0的数！！" << "0.000";
    QTest::newRow("discount 90") << int(ColDz) << "90" << "" << "90";
    // Both ends of the range count as valid: 0 is taken here, and 100 is the value a line starts
    // with.
    QTest::newRow("discount 0") << int(ColDz) << "0" << "" << "0";
    QTest::newRow("discount 101") << int(ColDz) << "101" << "药品折扣率应在‘0--100’之间！！" << "100";
}

void TestSaleLines::giftAndDiscountLimits()
{
    QFETCH(int, col);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(QString, cell);
    // The member-day rule is on, but no member is set, so the line still starts at a discount of
    // 100, the value the refused 101 must leave in place.
    gSysPara.HYR = 0;
    setRights(true, false);   // a discount sells below the retail price
    Msg::Script script;
    enterDrug(1, QStringLiteral("1001"));
    QVERIFY(type(1, ColQty, QStringLiteral("3")));
    QCOMPARE(type(1, col, typed), message.isEmpty());
    if (message.isEmpty()) {
        QVERIFY(script.shown().isEmpty());
    } else {
        QCOMPARE(script.shown().size(), 1);
        QCOMPARE(script.shown().at(0).text, message);
        escape();
    }
    QCOMPARE(m_host->grid->textMatrix(1, col), cell);
}

void TestSaleLines::totalsAndUnitChange()
{
    Msg::Script script;
    // With this switch on, the cursor goes from the quantity to the discount, as checked below.
    gStation.SaleMediDz = 1;
    setRights(true, false);   // a discount sells below the retail price
    enterDrug(1, QStringLiteral("1001"));
    QVERIFY(type(1, ColQty, QStringLiteral("3")));
    QCOMPARE(m_host->grid->col(), int(ColDz));
    QVERIFY(type(1, ColDz, QStringLiteral("90")));
    FlexGrid *g = m_host->grid;
    QCOMPARE(g->textMatrix(1, ColMoney), QStringLiteral("9.00"));   // 9.999 x 90 % = 8.9991
    QCOMPARE(m_host->due, m(QStringLiteral("9")));
    QCOMPARE(g->col(), int(ColSaler));

    // Pieces: a tenth of the box price; line and totals follow at once.
    const int sums = m_host->sums;
    QVERIFY(type(1, ColUnit, QStringLiteral("PI")));
    QVERIFY(script.shown().isEmpty());
    QCOMPARE(g->textMatrix(1, ColUnit), QStringLiteral("PI-片"));
    QCOMPARE(g->textMatrix(1, ColPrice), QStringLiteral("0.333"));
    // The 10 boxes in stock counted in pieces.
    QCOMPARE(g->textMatrix(1, ColStock), QStringLiteral("100.000"));
    QCOMPARE(g->textMatrix(1, ColMoney), QStringLiteral("0.90"));   // 0.333 x 3 x 90 % = 0.8991
    // Exactly one totals call for the unit change, so due is up to date without the quantity being
    // entered again.
    QCOMPARE(m_host->sums, sums + 1);
    QCOMPARE(m_host->due, m(QStringLiteral("0.9")));
    QCOMPARE(g->col(), int(ColQty));
}

void TestSaleLines::giftToggle()
{
    Msg::Script script;
    enterDrug(1, QStringLiteral("1001"));
    QVERIFY(type(1, ColQty, QStringLiteral("3")));
    FlexGrid *g = m_host->grid;
    // A gift beside the quantity shows that the toggle moves the sum: 3 sold and 1 given become 4
    // given and 0 sold, with an amount of 0.00.
    g->setTextMatrix(1, ColGift, QStringLiteral("1.000"));
    g->setRow(1);
    m_host->state = 0;
    const int sums = m_host->sums;
    m_host->entry->ToggleGift();
    QCOMPARE(g->textMatrix(1, ColFlag), QStringLiteral("赠"));
    QCOMPARE(g->textMatrix(1, ColGift), QStringLiteral("4"));
    QCOMPARE(g->textMatrix(1, ColQty), QStringLiteral("0"));
    QCOMPARE(g->textMatrix(1, ColMoney), QStringLiteral("0.00"));
    QCOMPARE(m_host->due, Money());
    // Toggling back moves all 4 pieces to the quantity; the earlier split of 3 and 1 is not
    // restored. The amount is 4 x 3.333 = 13.332, shown as 13.33.
    m_host->entry->ToggleGift();
    QCOMPARE(g->textMatrix(1, ColFlag), QStringLiteral("积"));
    QCOMPARE(g->textMatrix(1, ColQty), QStringLiteral("4"));
    QCOMPARE(g->textMatrix(1, ColGift), QStringLiteral("0"));
    QCOMPARE(g->textMatrix(1, ColMoney), QStringLiteral("13.33"));
    QCOMPARE(m_host->due, m(QStringLiteral("13.33")));
    QCOMPARE(m_host->sums, sums + 2);
    QCOMPARE(m_host->state, 0);   // the toggle leaves the changed flag alone
    // The empty entry row toggles too.
    g->setRow(2);
    m_host->entry->ToggleGift();
    // An empty flag goes to 积 first, and not to 赠 as on a line that already had 积.
    QCOMPARE(g->textMatrix(2, ColFlag), QStringLiteral("积"));
}

void TestSaleLines::duplicateRefusedAtTheSalesperson()
{
    Msg::Script script;
    FlexGrid *g = m_host->grid;
    enterDrug(1, QStringLiteral("1001"));
    // The salesperson is the last step of a line: the code is completed with the name, and the
    // cursor moves to the drug code of the next row.
    QVERIFY(type(1, ColSaler, QStringLiteral("0001")));
    QCOMPARE(g->textMatrix(1, ColSaler), QStringLiteral("0001-系统管理员"));
    QCOMPARE(g->row(), 2);
    QCOMPARE(g->col(), int(ColMedi));
    // The second line passes its code step (its batch and room were still
    // empty there) and is refused once it is complete.
    enterDrug(2, QStringLiteral("1001"));
    QVERIFY(script.shown().isEmpty());
    // By now both lines have the same drug, batch and room, so the check that had nothing to
    // compare at the code step finds the first line.
    QVERIFY(!type(2, ColSaler, QStringLiteral("0001")));
    QCOMPARE(script.shown().size(), 1);
    QVERIFY(script.shown().at(0).text.contains(QStringLiteral("的信息已存在")));
    escape();
    QVERIFY(g->textMatrix(2, ColSaler).isEmpty());
    // An empty salesperson asks for one.
    script.clear();
    g->setRow(2);
    g->setCol(ColSaler);
    QString empty;
    // Called directly because type() needs a first key and so cannot hand over an empty value. The
    // parameter is a reference, hence the named variable.
    m_host->entry->FinishInput(empty, 2, ColSaler);
    QCOMPARE(script.shown().size(), 1);
    QCOMPARE(script.shown().at(0).text, QStringLiteral("请先选择‘销售员’信息！！"));
}

void TestSaleLines::statusBar_data()
{
    QTest::addColumn<int>("fdType");
    QTest::addColumn<QString>("lastPrice");
    QTest::addColumn<QStringList>("panels");

    // Head office reads its figures from Return_JHPrice, with a highest price of 2.50; a branch
    // reads Return_JHPriceByFd, with 2.75. The null average appears as 0.00 in both.
    QTest::newRow("head office") << 1 << "2.2"
                                 << QStringList{"编码：1001", "名称：药品1001", "单位:盒", "最高进价:2.50", "最低进价:1.50",
                                                "平均进价:0.00", "最近进价:2.20"};
    QTest::newRow("branch, never bought") << 0 << ""
                                          << QStringList{"编码：1001", "名称：药品1001", "单位:盒", "最高进价:2.75",
                                                         "最低进价:1.50", "平均进价:0.00", "未找到最近的进价"};
}

void TestSaleLines::statusBar()
{
    QFETCH(int, fdType);
    QFETCH(QString, lastPrice);
    QFETCH(QStringList, panels);
    // Branch type and last price are set before the drug is entered, because the drug step already
    // fills the panels.
    conn().exec(QStringLiteral("UPDATE FdInfo SET FdType = ? WHERE FdID = '1000'"), {fdType});
    if (!lastPrice.isEmpty())
        m_lastPrice = m(lastPrice);
    Msg::Script script;
    enterDrug(1, QStringLiteral("1001"));
    QStringList shown;
    for (QLabel *l : m_host->panels)
        shown << l->text();
    QCOMPARE(shown, panels);
    // On the empty entry row the panels are emptied.
    m_host->grid->setRow(2);
    // Called by hand, since the host connects nothing to a change of row and the panels would keep
    // the previous line's text.
    m_host->entry->RefreshStatusBar();
    for (QLabel *l : m_host->panels)
        QVERIFY(l->text().isEmpty());
    QVERIFY(script.shown().isEmpty());
}

// Supplies main() with a QApplication, which the widgets need. The moc include after it is
// required because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestSaleLines)
#include "tst_sale_lines.moc"
