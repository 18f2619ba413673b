// The retail sale window offscreen on a store database, answers scripted:
// its layout and states, the totals, the keys, the sale type, the questions
// before leaving a bill, and the confirm that stores, checks and takes stock
// in one transaction or leaves everything as it was.
#include "BillEntry.h"
#include "CounterFixture.h"
#include "Connections.h"
#include "DataEnv.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MessageService.h"
#include "StockLedger.h"
#include "TestSupport.h"
#include "WindowRegistry.h"
#include "clsEditGrid.h"
#include "SaleAudit.h"
#include "SalePrint.h"
#include "frmSaleForm.h"
#include "frmSelHelpWord.h"
#include "modCorvalis.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {
// Each helper asks for the connection again instead of keeping a reference of its own, so the
// tests and their helpers all work on the one connection that DataEnv hands out while the store
// built by init() is in place.
Connection &conn()
{
    return DataEnv::instance().Conn();
}

// Turns a literal into Money for comparisons, so amounts are compared as Money and not as
// floating-point values. The parse result is dereferenced without a test, so pass plain numbers
// such as "3.333" that are known to parse.
Money m(const char *text)
{
    return *Money::parse(QString::fromLatin1(text));
}

using F = frmSaleForm;
// Must agree with the StockList row written by init() and with the part before the dash in
// "01-零售库". The stock is booked under this code and stockOf() reads under it, so a mismatch would
// make the stock checks look at an empty room.
const QString Room = QStringLiteral("01");

// Sets up one sellable drug: a conversion rule of its own, named R plus the drug's code, the drug
// itself and its price row. The help word is YP plus the code, which is why typing "YPD1" in the
// grid finds D1. init() must already have written the unit HE, the class and the factory that
// these rows name.
void addDrug(Connection &c, const QString &mediId, const char *price)
{
    const QString ruleId = QStringLiteral("R") + mediId;
    c.exec(QStringLiteral("INSERT INTO UnitConvertForm (UnitConvertID, Name, HelpCode) VALUES (?, ?, '')"),
           {ruleId, QStringLiteral("[盒]x10片 ") + mediId});
    // One level with quantity 1 makes the box the base unit. A quantity typed in boxes can
    // therefore be compared directly with the base quantities that stockOf() adds up, for example
    // 10 in stock less 3 sold leaves 7.
    c.exec(QStringLiteral("INSERT INTO UnitConvertDetail (UnitConvertId, UnitID, Levels, Quantity, IsBase) "
                          "VALUES (?, 'HE', 1, ?, 1)"),
           {ruleId, m("1").toStored()});
    c.exec(QStringLiteral("INSERT INTO MediInfo (MediID, MediName, FactID, HelpWord1, ClassID, Spec, UnitConvertID, "
                          "DefaultUnit) VALUES (?, ?, 'F1', ?, '010101', '0.25g', ?, 'HE')"),
           {mediId, QStringLiteral("药品") + mediId, QStringLiteral("YP") + mediId, ruleId});
    // The last price, BatchPrice2, starts at 0. removingTheMemberReprices() raises it to 16 for
    // its drug to get a member price.
    c.exec(QStringLiteral("INSERT INTO MediPriceInfo (MediID, UnitID, SalePrice, BatchPrice, BatchPrice1, BatchPrice2) "
                          "VALUES (?, 'HE', ?, ?, ?, 0)"),
           {mediId, m(price).toStored(), m("2").toStored(), m("2").toStored()});
}

// Adds up the base quantities of all batches of the drug in the counter's room. Stock booked in
// another room would not show here, and a test that needs to tell batches apart needs its own
// query.
Money stockOf(const QString &medi)
{
    return Money::fromStored(conn().scalar(
        QStringLiteral("SELECT SUM(BaseConvert) FROM Stock WHERE StockID = ? AND MediID = ?"), {Room, medi}));
}

// A finished line as line entry leaves it: price, quantities, discount, the
// line amount, the room and the salesperson.
void putLine(F &w, int row, const QString &medi, const QString &price, const QString &qty, const QString &discount,
             const QString &gift = QStringLiteral("0.000"))
{
    FlexGrid *g = w.grdData;
    // Keeps one blank entry row below the line, as the grid has during entry. A line in row 1
    // needs three rows: heading, line, entry row. Two lines make four rows, which is the count
    // deleteAndNew() checks. A grid that is already long enough is left alone.
    if (g->rows() <= row + 1)
        g->setRows(row + 2);
    g->setTextMatrix(row, F::ColMedi, medi);
    g->setTextMatrix(row, F::ColName, QStringLiteral("药品") + medi);
    g->setTextMatrix(row, F::ColBatch, QStringLiteral("B1"));
    g->setTextMatrix(row, F::ColUnit, QStringLiteral("HE-盒"));
    g->setTextMatrix(row, F::ColPrice, price);
    g->setTextMatrix(row, F::ColQty, qty);
    g->setTextMatrix(row, F::ColGift, gift);
    g->setTextMatrix(row, F::ColDiscount, discount);
    g->setTextMatrix(row, F::ColBatchSale, QStringLiteral("0"));
    g->setTextMatrix(row, F::ColCost, QStringLiteral("2"));
    g->setTextMatrix(row, F::ColBind, QStringLiteral("0"));
    g->setTextMatrix(row, F::ColStock, QStringLiteral("01-零售库"));
    g->setTextMatrix(row, F::ColSaler, QStringLiteral("0001-系统管理员"));
    g->setTextMatrix(row, F::ColFlag, QStringLiteral("积"));
    // The product is rounded once, at the end, to two places. For 3.333 x 3 at 90 that is 8.9991,
    // shown as 9.00, and the tests build on that figure. A gift line passes a quantity of 0, so
    // its amount is 0.00.
    const Money amount = (*Money::parse(price) * *Money::parse(qty) * *Money::parse(discount) / 100).rounded(2);
    g->setTextMatrix(row, F::ColAmount, amount.toString(2));
    SetRowNo(g, true);
    // The sums are taken after the amount cell is filled, and the state is set last so that the
    // bill ends as a changed one. A test that needs an unchanged bill must call setChanged(false)
    // after this helper, not before it.
    w.SumMoney();
    w.SetState(8);
}

// Counts all bill headers, held and checked alike. Zero therefore means that not even a held bill
// was written, and 1 after a second confirm means that the same bill was used again.
int saleCount()
{
    return conn().scalar(QStringLiteral("SELECT COUNT(*) FROM SaleForm")).toInt();
}

// Stands in for the transfer window: takes the caller's preset by name.
class FakeTransfer : public QWidget {
    Q_OBJECT
public:
    // Has to be invokable: a call by name goes through Qt's meta-object, which does not list an
    // ordinary method. Each target received is kept, so the test sees both the value and how many
    // times it was handed over.
    Q_INVOKABLE void presetByCaller(const QString &target) { presets << target; }
    QStringList presets;
};

Money stored(const QString &sql, const QVariantList &args)
{
    return Money::fromStored(conn().scalar(sql, args));
}

// Builds a string of 100 places with right n at index n - 1. The numbers listed get '0' and the
// others stay '1', so rights({50}) clears index 49. layout() uses that string for the user without
// right 50, whatever the parameter's name suggests.
QString rights(std::initializer_list<int> granted)
{
    QString r(100, QLatin1Char('1'));
    for (int n : granted)
        r[n - 1] = QLatin1Char('0');
    return r;
}
}

// Qt Test runs the private slots in the order they are declared. A slot ending in _data supplies
// rows for the test of the same name, and init() and cleanup() run around each row, so no row sees
// another's bills or stock. A new test needs its declaration among these slots, or it will not
// run.
class TestSaleForm : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void layout_data();
    void layout();
    void stateTable_data();
    void stateTable();
    void totals();
    void payMoneyBox();
    void deleteAndNew();
    void closeQuestion_data();
    void closeQuestion();
    void saleTypeChange();
    void leavingSaleTypeClearsTheMember();
    void keys();
    void transferOffer();
    void validationInOrder_data();
    void validationInOrder();
    void paidBelowDueStoresNothing_data();
    void paidBelowDueStoresNothing();
    void goodSaleStoresWhatIsShown_data();
    void goodSaleStoresWhatIsShown();
    void unreachableMemberIsLogged();
    void stockRefusalStoresNothing();
    void saveFirstRoad_data();
    void saveFirstRoad();
    void counterWalk();
    void auditRefusalStoresNothing();
    void amountAskedIsAmountStored_data();
    void amountAskedIsAmountStored();
    void removingTheMemberReprices_data();
    void removingTheMemberReprices();
    void discountMeetsFloorAndRights_data();
    void discountMeetsFloorAndRights();
    void priceAfterDiscountMeetsFloor();
    void keyboardSale();
    void emptyRowNeverValidated_data();
    void emptyRowNeverValidated();

private:
    // Drug "P1" at `price` a box, 10 boxes in the counter's room, the picker
    // taking the first row, and a window shown to type into.
    void counterWithDrug(const char *price);
    // Holds the store for a single data row. Some tests also read it directly: its connection
    // values to open the member connection on the same database, and its folder to find the error
    // log.
    std::unique_ptr<TestStore> m_store;
};

// Builds the counter that every row starts from. The globals are cleared first, then the store is
// created and filled, then the user signs in and the counter gets its room. Tests change station
// settings and rights after this and before they create the window. The gift and discount columns
// are on by default.
void TestSaleForm::init()
{
    gSysPara = SysParaInfo();
    gStation = StationInfo();
    gStation.SaleMediDz = 1;
    gStation.SalerZp = 1;
    m_store = std::make_unique<TestStore>();
    Connection &c = conn();
    c.exec(QStringLiteral("UPDATE SysPara SET Value = '0' WHERE name = 'Fu'"));
    c.exec(QStringLiteral("INSERT INTO MediUnit (UnitID, UnitName) VALUES ('HE', '盒')"));
    c.exec(QStringLiteral("INSERT INTO MediClass (ClassID, ClassName) VALUES ('010101', '西药')"));
    c.exec(QStringLiteral("INSERT INTO Factory (FactoryID, FactoryName) VALUES ('F1', '华康药厂')"));
    c.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName, StockType) VALUES ('01', '零售库', 0)"));
    // The three decimals are there to make rounding visible. Three boxes come to 9.999 before
    // discount and 8.9991 at 90, so the gross sum, the amount due and the discount shown all
    // differ from their unrounded values.
    addDrug(c, QStringLiteral("D1"), "3.333");
    addDrug(c, QStringLiteral("D2"), "5");
    // Ten boxes of D1 cover the ordinary sales. D2 gets only two boxes, so that two lines of two
    // boxes each pass one by one and fail together in stockRefusalStoresNothing(). Both are in
    // batch B1, the batch putLine() writes.
    StockLedger ledger(c);
    ledger.add({Room, QStringLiteral("D1"), QStringLiteral("B1"), QDate(2028, 6, 30), m("10"), QStringLiteral("HE"),
                StockLedgerTypes::UnitLevel::Base});
    ledger.add({Room, QStringLiteral("D2"), QStringLiteral("B1"), QDate(2028, 6, 30), m("2"), QStringLiteral("HE"),
                StockLedgerTypes::UnitLevel::Base});
    RetailFixture::signIn();
    gStation.RetailStock = QStringLiteral("01-零售库");
}

// Clears the store and the user, station and system globals, so that one row's settings do not
// reach the next. The picker hook, the member connection, the window registry and the print output
// are not touched here. A test that sets one of them puts it back itself.
void TestSaleForm::cleanup()
{
    m_store.reset();
    gCurUser = LoginUser();
    gStation = StationInfo();
    gSysPara = SysParaInfo();
}

// The three switches move together, so two rows are enough to see each one both on and off.
void TestSaleForm::layout_data()
{
    QTest::addColumn<bool>("gifts");
    QTest::addColumn<bool>("discounts");
    QTest::addColumn<bool>("right50");
    QTest::newRow("gifts, discounts, purchase prices") << true << true << true;
    QTest::newRow("neither, no right 50") << false << false << false;
}

void TestSaleForm::layout()
{
    QFETCH(bool, gifts);
    QFETCH(bool, discounts);
    QFETCH(bool, right50);
    // The settings must be in place before the window is created. Nothing is called between its
    // construction and the checks, so the columns and the status bar come from what the globals
    // held at that moment.
    gStation.SalerZp = gifts ? 1 : 0;
    gStation.SaleMediDz = discounts ? 1 : 0;
    gCurUser.RightIndex = right50 ? QString(100, QLatin1Char('1')) : rights({50});
    // Declared before the window, so it is destroyed after it. Messages raised while the window is
    // being built or torn down therefore still meet the script. The other tests keep the same
    // order.
    Msg::Script script;
    F w;
    QCOMPARE(w.windowTitle(), QStringLiteral("零售单"));
    QCOMPARE(w.grdData->cols(), 20);
    QCOMPARE(w.grdData->rows(), 2);
    QCOMPARE(w.grdData->textMatrix(0, F::ColQty), QStringLiteral("销售数量"));
    // A column that is switched off keeps its place under the heading 隐藏列 and loses its width. The
    // grid has 20 columns in both rows, so the column numbers do not depend on the station's
    // settings.
    QCOMPARE(w.grdData->textMatrix(0, F::ColGift), gifts ? QStringLiteral("赠品数量") : QStringLiteral("隐藏列"));
    QCOMPARE(w.grdData->textMatrix(0, F::ColDiscount), discounts ? QStringLiteral("折扣") : QStringLiteral("隐藏列"));
    QCOMPARE(w.grdData->colWidth(F::ColGift) > 0, gifts);
    QCOMPARE(w.grdData->textMatrix(0, F::ColFlag), QStringLiteral("标志"));
    // These four have no width in either row of the table, whatever the settings. The window still
    // keeps values in them: putLine() fills the batch-sale, cost and bind cells, and validation
    // reads the batch-sale one.
    for (int c : {F::ColClass, F::ColBatchSale, F::ColCost, F::ColBind})
        QCOMPARE(w.grdData->colWidth(c), 0);
    QCOMPARE(w.cboSaleType->currentText(), QStringLiteral("0-现金销售"));
    QCOMPARE(w.cboSaleType->count(), 6);

    // The command row, left to right.
    QStringList order;
    auto *row = static_cast<QHBoxLayout *>(w.fraCommand->layout());
    // A layout item without a widget gives null here, and the cast passes it over. isHidden() is
    // asked instead of isVisible() because the window is not shown in this test, and isVisible()
    // would then be false for every button.
    for (int i = 0; i < row->count(); ++i)
        if (auto *b = qobject_cast<QPushButton *>(row->itemAt(i)->widget()); b && !b->isHidden())
            order << b->text();
    QCOMPARE(order, (QStringList{QStringLiteral("新建(&N)"), QStringLiteral("删除(&D)"), QStringLiteral("确定(&O)"),
                                 QStringLiteral("挂单浏览(&G)"), QStringLiteral("单据浏览(&B)"),
                                 QStringLiteral("浏览各店库存(&S)"), QStringLiteral("库存对比"),
                                 QStringLiteral("打开钱箱"), QStringLiteral("药师考勤"), QStringLiteral("退出(&E)")}));
    // Browsers and drawer serve at once; windows not registered stay closed.
    QVERIFY(w.CmdBrowGd->isEnabled());
    QVERIFY(w.cmdBrow->isEnabled());
    QVERIFY(w.CmdOpenQx->isEnabled());
    QCOMPARE(w.CmdSearchMedi->isEnabled(), WindowRegistry::has(QStringLiteral("FrmSearchMedi")));
    // isVisibleTo() tells whether the widget would appear if the window were shown, which is the
    // only useful question for a window that stays offscreen.
    QCOMPARE(w.StatusBar1->isVisibleTo(&w), right50);
    QCOMPARE(w.panels.size(), 7);
    // A braced list in a range-for needs one element type. The boxes, the combo and the grid are
    // different classes, so each is cast to QWidget.
    for (QWidget *hidden : {static_cast<QWidget *>(w.cboStock), static_cast<QWidget *>(w.TxtSaler),
                            static_cast<QWidget *>(w.txtDiscountRate), static_cast<QWidget *>(w.txtDiscountMoney),
                            static_cast<QWidget *>(w.txtEraseMoney), static_cast<QWidget *>(w.grdHy)})
        QVERIFY(!hidden->isVisibleTo(&w));
    // The stock-room list is filled and never chosen from.
    QVERIFY(w.cboStock->count() >= 1);
    QVERIFY(w.cboStock->currentText().isEmpty());
    QVERIFY(w.txtTotalMoney->isReadOnly());
}

// Of the states listed only 4 shows the stamp, and it closes delete, confirm and the money frame.
// States 2 and 8 count as changed, while 3 and 4 do not. States 2, 3 and 8 leave the same controls
// open and differ only in that flag.
void TestSaleForm::stateTable_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("del");
    QTest::addColumn<bool>("check");
    QTest::addColumn<bool>("money");
    QTest::addColumn<bool>("stamp");
    QTest::addColumn<bool>("changed");
    QTest::newRow("2 line deleted") << 2 << true << true << true << false << true;
    QTest::newRow("3 saved") << 3 << true << true << true << false << false;
    QTest::newRow("4 checked") << 4 << false << false << false << true << false;
    QTest::newRow("8 changed") << 8 << true << true << true << false << true;
}

void TestSaleForm::stateTable()
{
    QFETCH(int, state);
    QFETCH(bool, del);
    QFETCH(bool, check);
    QFETCH(bool, money);
    QFETCH(bool, stamp);
    QFETCH(bool, changed);
    Msg::Script script;
    F w;
    w.SetState(state);
    QCOMPARE(w.cmdDelete->isEnabled(), del);
    QCOMPARE(w.cmdCheck->isEnabled(), check);
    QCOMPARE(w.fraMoney->isEnabled(), money);
    QCOMPARE(!w.imgCheck->isHidden(), stamp);
    QCOMPARE(w.changed(), changed);
    // New and exit stay open in every listed state, so the cashier can leave even a checked bill.
    QVERIFY(w.cmdNew->isEnabled());
    QVERIFY(w.cmdExit->isEnabled());

    // New from any state: an empty bill with the boxes preset, which counts
    // as changed because the boxes are written after the flag is cleared.
    w.setChanged(false);
    // The changed flag was cleared just above. Without that, states 2 and 8 would raise the save
    // question, for which no answer is scripted here.
    w.cmdNew->click();
    QCOMPARE(w.state(), 1);
    QCOMPARE(w.saveMode(), QStringLiteral("NEW"));
    QVERIFY(w.imgCheck->isHidden());
    QVERIFY(w.fraMoney->isEnabled());
    QVERIFY(w.txtFormNo->text().isEmpty());
    QCOMPARE(w.txtUsers->text(), QStringLiteral("0001-系统管理员"));
    QCOMPARE(w.txtDiscountRate->text(), QStringLiteral("100"));
    QCOMPARE(w.txtPayMoney->text(), QStringLiteral("0.00"));
    QVERIFY(w.changed());
}

void TestSaleForm::totals()
{
    Msg::Script script;
    F w;
    putLine(w, 1, QStringLiteral("D1"), QStringLiteral("3.333"), QStringLiteral("3.000"), QStringLiteral("90"));
    QCOMPARE(w.grdData->textMatrix(1, F::ColAmount), QStringLiteral("9.00"));
    QCOMPARE(w.txtTotalMoney->text(), QStringLiteral("9.00"));
    QCOMPARE(w.txtTotalMoney->property("Tag").toString(), QStringLiteral("9.00"));
    // The gross sum is not rounded: 3 x 3.333 is 9.999. The discount box shows the gross less the
    // amount due, 9.999 - 9.00 = 0.999, rounded to 1.00. The paid box follows the total, so the
    // change starts at 0.00.
    QCOMPARE(w.grossMoney(), m("9.999"));
    QCOMPARE(w.txtDiscountMoney->text(), QStringLiteral("1.00"));
    QCOMPARE(w.txtPayMoney->text(), QStringLiteral("9.00"));
    QCOMPARE(w.txtChargeMoney->text(), QStringLiteral("0.00"));

    // A gift line counts in neither sum; a second sold line adds to both.
    putLine(w, 2, QStringLiteral("D2"), QStringLiteral("5.000"), QStringLiteral("0.000"), QStringLiteral("100"),
            QStringLiteral("1.000"));
    // The flag is set after putLine(), which writes 积 into every line, and the sums have to be
    // taken again because a cell written directly does not bring them up to date.
    w.grdData->setTextMatrix(2, F::ColFlag, QStringLiteral("赠"));
    w.SumMoney();
    QCOMPARE(w.txtTotalMoney->text(), QStringLiteral("9.00"));
    // The third line adds 5.00 to the amount due and 5.000 to the gross, giving 14.00 and 14.999.
    // The gift line in between adds nothing to either sum, although it has a price.
    putLine(w, 3, QStringLiteral("D2"), QStringLiteral("5.000"), QStringLiteral("1.000"), QStringLiteral("100"));
    QCOMPARE(w.txtTotalMoney->text(), QStringLiteral("14.00"));
    QCOMPARE(w.grossMoney(), m("14.999"));
    // The bill's discount rate stays while lines exist.
    w.txtDiscountRate->setText(QStringLiteral("95"));
    w.SumMoney();
    QCOMPARE(w.txtDiscountRate->text(), QStringLiteral("95"));
}

void TestSaleForm::payMoneyBox()
{
    Msg::Script script;
    F w;
    putLine(w, 1, QStringLiteral("D1"), QStringLiteral("3.333"), QStringLiteral("3.000"), QStringLiteral("90"));
    w.setChanged(false);
    w.txtPayMoney->setText(QStringLiteral("10"));
    QCOMPARE(w.txtChargeMoney->text(), QStringLiteral("1.00"));
    // The flag was cleared after the line was put in, so only the paid box can have raised it
    // again.
    QVERIFY(w.changed());
    w.txtPayMoney->setText(QStringLiteral("8"));
    QCOMPARE(w.txtChargeMoney->text(), QStringLiteral("-1.00"));
    // Empty keeps the change; a non-number is refused with a message.
    w.txtPayMoney->clear();
    QCOMPARE(w.txtChargeMoney->text(), QStringLiteral("-1.00"));
    QVERIFY(script.texts().isEmpty());
    w.txtPayMoney->setText(QStringLiteral("1x"));
    QCOMPARE(script.texts(), QStringList{QStringLiteral("付款金额只能是数字！！")});
    QCOMPARE(w.txtChargeMoney->text(), QStringLiteral("-1.00"));
}

void TestSaleForm::deleteAndNew()
{
    Msg::Script script;
    F w;
    putLine(w, 1, QStringLiteral("D1"), QStringLiteral("3.333"), QStringLiteral("3.000"), QStringLiteral("90"));
    putLine(w, 2, QStringLiteral("D2"), QStringLiteral("5.000"), QStringLiteral("1.000"), QStringLiteral("100"));
    QCOMPARE(w.txtTotalMoney->text(), QStringLiteral("14.00"));
    // The entry row (blank code) is never removed, yet the bill counts as changed.
    w.grdData->setRow(3);
    w.setChanged(false);
    // With two lines in the grid, row 3 is the blank entry row. The row count stays at 4, yet the
    // state goes to 2 and the changed flag comes back.
    w.cmdDelete->click();
    QCOMPARE(w.grdData->rows(), 4);
    QCOMPARE(w.state(), 2);
    QVERIFY(w.changed());
    w.grdData->setRow(1);
    // Removing the first line moves D2 up into row 1 and takes its 9.00 off the total, 14.00 -
    // 9.00 = 5.00. Deleting asks no question, as the empty script shows below.
    w.cmdDelete->click();
    QCOMPARE(w.grdData->rows(), 3);
    QCOMPARE(w.grdData->textMatrix(1, F::ColMedi), QStringLiteral("D2"));
    QCOMPARE(w.txtTotalMoney->text(), QStringLiteral("5.00"));
    QVERIFY(script.texts().isEmpty());

    // New on a changed bill asks first; Cancel keeps the bill, No drops it.
    script.answer(Msg::AnsCancel);
    w.cmdNew->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("新建前是否保存单据？")});
    QCOMPARE(w.grdData->textMatrix(1, F::ColMedi), QStringLiteral("D2"));
    script.answer(Msg::AnsNo);
    w.cmdNew->click();
    // Two rows are the heading and one blank entry row, the size of an empty bill.
    QCOMPARE(w.grdData->rows(), 2);
    QVERIFY(w.grdData->textMatrix(1, F::ColMedi).isEmpty());
    QCOMPARE(w.txtTotalMoney->text(), QStringLiteral("0.00"));
}

// The untouched row scripts Cancel on purpose. If a question were asked after all, the window
// would stay open and the message list would not be empty, so the row would fail on both counts.
void TestSaleForm::closeQuestion_data()
{
    QTest::addColumn<bool>("line");   // a line typed before 退出
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QStringList>("texts");
    const QString q = QStringLiteral("数据已经改变,退出前是否保存单据？");
    // Nothing typed: nothing to save, nothing asked.
    QTest::newRow("untouched") << false << int(Msg::AnsCancel) << true << QStringList();
    QTest::newRow("a line, no") << true << int(Msg::AnsNo) << true << QStringList{q};
    QTest::newRow("a line, cancel") << true << int(Msg::AnsCancel) << false << QStringList{q};
}

// The window has to be shown first, because the close is read from isVisible(). None of the three
// answers stores anything, so the sale count is 0 in every row. Answering yes belongs to
// saveFirstRoad().
void TestSaleForm::closeQuestion()
{
    QFETCH(bool, line);
    QFETCH(int, answer);
    QFETCH(bool, closed);
    QFETCH(QStringList, texts);
    Msg::Script script;
    F w;
    w.show();
    if (line) {
        putLine(w, 1, QStringLiteral("D1"), QStringLiteral("3.333"), QStringLiteral("1.000"), QStringLiteral("100"));
        w.SetState(8);
    }
    script.answer(answer);
    w.cmdExit->click();
    QCOMPARE(script.texts(), texts);
    QCOMPARE(w.isVisible(), !closed);
    QCOMPARE(saleCount(), 0);
}

// The handler is called by hand after the index is set, in place of the cashier's pick from the
// list. The index is therefore already the new one when the question comes, and Cancel has to put
// the former type back.
void TestSaleForm::saleTypeChange()
{
    Msg::Script script;
    F w;
    // Unchanged bill: another type empties grid and number without a question.
    putLine(w, 1, QStringLiteral("D1"), QStringLiteral("3.333"), QStringLiteral("3.000"), QStringLiteral("90"));
    // putLine() leaves the bill changed. The flag is cleared so that this first switch takes the
    // road without a question.
    w.setChanged(false);
    w.txtFormNo->setText(QStringLiteral("SF-OLD"));
    w.cboSaleType->setCurrentIndex(1);
    w.cboSaleType_Click();
    QVERIFY(script.texts().isEmpty());
    QCOMPARE(w.grdData->rows(), 2);
    QVERIFY(w.txtFormNo->text().isEmpty());

    // Changed bill: question 2; Cancel puts the type back, No starts a new bill of the chosen type.
    putLine(w, 1, QStringLiteral("D1"), QStringLiteral("3.333"), QStringLiteral("3.000"), QStringLiteral("90"));
    script.answer(Msg::AnsCancel);
    w.cboSaleType->setCurrentIndex(4);
    w.cboSaleType_Click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("数据已经改变,重新选择前是否保存单据？")});
    // The type put back is the one chosen in the first part of the test, index 1, not the first
    // entry of the list. The line typed before the question is still in the grid as well.
    QCOMPARE(w.cboSaleType->currentText(), QStringLiteral("1-市保销售"));
    QCOMPARE(w.grdData->textMatrix(1, F::ColMedi), QStringLiteral("D1"));
    script.clear();
    script.answer(Msg::AnsNo);
    w.cboSaleType->setCurrentIndex(4);
    w.cboSaleType_Click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("数据已经改变,重新选择前是否保存单据？")});
    QCOMPARE(w.cboSaleType->currentText(), QStringLiteral("4-刷卡销售"));
    QVERIFY(w.grdData->textMatrix(1, F::ColMedi).isEmpty());
    // After a change of type the new bill is unchanged, unlike after the New button, where
    // stateTable() finds the changed flag set.
    QVERIFY(!w.changed());
    QCOMPARE(saleCount(), 0);
}

void TestSaleForm::leavingSaleTypeClearsTheMember()
{
    Msg::Script script;
    F w;
    w.show();
    w.activateWindow();
    w.TxtHyCode->setText(QStringLiteral("HY001-张三"));
    w.LblHyJf->setText(QStringLiteral("积分：120分"));
    w.LblHyJf->setProperty("Tag", QStringLiteral("120"));
    // Focus events reach a widget only while its window is active. Without the wait the two
    // setFocus() calls below might not raise the event of leaving the sale type, and the member
    // box would keep its text.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.cboSaleType->setFocus();
    w.grdData->setFocus();
    // The points are kept twice, as the label's text and as a number in its Tag property. Both
    // must be emptied with the code. A value left in Tag could go on counting for a sale that no
    // longer has a member.
    QVERIFY(w.TxtHyCode->text().isEmpty());
    QCOMPARE(w.LblHyJf->text(), QStringLiteral("积分："));
    // Code and points go together: no member-day discount without a member.
    QVERIFY(w.LblHyJf->property("Tag").toString().isEmpty());
}

void TestSaleForm::keys()
{
    Msg::Script script;
    F w;
    w.show();
    putLine(w, 1, QStringLiteral("D1"), QStringLiteral("3.333"), QStringLiteral("3.000"), QStringLiteral("90"));
    // Keypad "/" from any control: the entry row, column 1.
    w.txtPayMoney->setFocus();
    // The key is sent to the paid box and yet moves the grid, and the box does not receive the
    // slash. The window has to catch the key before the control that holds the focus.
    QTest::keyClick(w.txtPayMoney, Qt::Key_Slash, Qt::KeypadModifier);
    // With one line in the grid the last row is row 2, the blank entry row.
    QCOMPARE(w.grdData->row(), w.grdData->rows() - 1);
    QCOMPARE(w.grdData->col(), int(F::ColMedi));
    QVERIFY(!w.txtPayMoney->text().contains(QLatin1Char('/')));
    // "=" is swallowed.
    const QString paid = w.txtPayMoney->text();
    QTest::keyClick(w.txtPayMoney, Qt::Key_Equal);
    QCOMPARE(w.txtPayMoney->text(), paid);
    // Enter in the paid box goes to the confirm button, a second Enter confirms.
    w.txtPayMoney->setText(QStringLiteral("8"));
    w.txtPayMoney->setFocus();
    QTest::keyClick(w.txtPayMoney, Qt::Key_Return);
    QVERIFY(script.texts().isEmpty());
    // The first Enter raised no message, so it only moved the focus. This one confirms and is
    // refused, because 8 is below the 9.00 due. Nothing is stored, so the bill is still changed
    // when Esc is tried below.
    QTest::keyClick(w.cmdCheck, Qt::Key_Return);
    QCOMPARE(script.texts(), QStringList{QStringLiteral("付款金额不能小于应收金额！！")});
    script.clear();
    // Esc is ignored while a cell editor was open, closes otherwise (after the question).
    w.Editing = true;
    QTest::keyClick(w.txtPayMoney, Qt::Key_Escape);
    QVERIFY(script.texts().isEmpty());
    QVERIFY(w.isVisible());
    w.Editing = false;
    // The answer is scripted only now, because the Esc pressed while Editing was set must not ask
    // anything. Once the flag is down, the same key raises the exit question and No closes the
    // window.
    script.answer(Msg::AnsNo);
    QTest::keyClick(w.txtPayMoney, Qt::Key_Escape);
    QCOMPARE(script.texts(), QStringList{QStringLiteral("数据已经改变,退出前是否保存单据？")});
    QVERIFY(!w.isVisible());
}

// Line entry asked for a transfer: the transfer window opens through the
// registry with the counter's room as its locked target, and the log says so.
void TestSaleForm::transferOffer()
{
    Msg::Script script;
    FakeTransfer *opened = nullptr;
    // The lambda stands in for the real window's factory and hands the created object back through
    // a reference to a local variable. The registration must therefore be gone before this
    // function returns.
    WindowRegistry::add(QStringLiteral("frmTransForm"), [&opened] { return opened = new FakeTransfer; });
    F w;
    // The flag tells the window that line entry stopped to ask for a transfer. The handler is
    // called directly here and must lower the flag again, otherwise the same request would still
    // be standing afterwards.
    w.mclsEdit->Interrupt = true;
    w.mclsEdit_InterruptEvent();
    QVERIFY(opened);
    QCOMPARE(opened->presets, QStringList{QStringLiteral("01-零售库")});
    QVERIFY(!w.mclsEdit->Interrupt);
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM OperationLog WHERE Operation = ?"),
                           {QStringLiteral("进入调拨单的管理系统！！")})
                 .toInt(),
             1);
    QVERIFY(script.texts().isEmpty());
    // Takes the factory with its reference to the local variable out of the registry. The test
    // then deletes the window it was given.
    WindowRegistry::clear();
    delete opened;
}

// Each cell text is a list of column=value pairs parted by semicolons. "13=1;4=" writes 1 into
// column 13 and empties column 4. The column numbers are written out, so they have to be changed
// here if the columns of the form are renumbered. The last field is the column where the cursor
// must stop.
void TestSaleForm::validationInOrder_data()
{
    QTest::addColumn<QString>("cell");   // "col=value" changed on the line
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("col");
    QTest::newRow("batch missing while sold by batch") << "13=1;4=" << "请输入药品批号！！" << int(F::ColBatch);
    // Quantity and gift together make 2, which is above zero. The row still fails on the quantity
    // itself, so the sign of the quantity is checked on its own and not only through the sum of
    // both.
    QTest::newRow("negative quantity, gift makes it positive") << "9=-1.000;10=3.000" << "‘销售数量’应为大于0的数！！"
                                                               << int(F::ColQty);
    QTest::newRow("nothing sold or given") << "9=0.000;10=0.000" << "销售数量或赠品不能小于等于0！！" << int(F::ColQty);
    QTest::newRow("no price") << "8=0" << "销售价格不能为零！！" << int(F::ColPrice);
    // One more than the ten boxes init() put in stock. The message names the largest quantity the
    // cashier may sell.
    QTest::newRow("more than the stock") << "9=11.000" << "药品‘D1’最大销售数量为10.000" << int(F::ColQty);
    QTest::newRow("no salesperson") << "18=" << "销售员不能为空！！" << int(F::ColSaler);
    // With one gift and nothing sold, the zero price is passed over and the first complaint is the
    // blank salesperson. The row shows both that a gift needs no price and that the salesperson is
    // still required.
    QTest::newRow("gift only passes quantity and price") << "9=0.000;10=1.000;8=0;18=" << "销售员不能为空！！"
                                                         << int(F::ColSaler);
}

void TestSaleForm::validationInOrder()
{
    QFETCH(QString, cell);
    QFETCH(QString, message);
    QFETCH(int, col);
    Msg::Script script;
    F w;
    putLine(w, 1, QStringLiteral("D1"), QStringLiteral("3.333"), QStringLiteral("3.000"), QStringLiteral("100"));
    // Everything after the first equals sign is the value, so "4=" gives an empty text and clears
    // the cell.
    for (const QString &part : cell.split(QLatin1Char(';'))) {
        const int c = part.section(QLatin1Char('='), 0, 0).toInt();
        w.grdData->setTextMatrix(1, c, part.section(QLatin1Char('='), 1));
    }
    w.SumMoney();
    // Far above any amount due in these rows, so that the check of the amount paid cannot be what
    // refuses the bill.
    w.txtPayMoney->setText(QStringLiteral("100"));
    w.cmdCheck->click();
    QCOMPARE(script.texts(), QStringList{message});
    // After a refusal the cursor stands on the offending cell, the confirm button is open again
    // and no bill number is left behind, so the cashier can correct the line and confirm the same
    // bill.
    QCOMPARE(w.grdData->row(), 1);
    QCOMPARE(w.grdData->col(), col);
    QVERIFY(w.cmdCheck->isEnabled());
    QCOMPARE(saleCount(), 0);
    QVERIFY(w.txtFormNo->text().isEmpty());
}

void TestSaleForm::paidBelowDueStoresNothing_data()
{
    QTest::addColumn<QString>("paid");
    QTest::addColumn<QStringList>("texts");
    const QString notNumber = QStringLiteral("付款金额只能是数字！！");
    QTest::newRow("below due") << "8" << QStringList{QStringLiteral("付款金额不能小于应收金额！！")};
    // The box's own message when typed, and again at the confirm: its
    // leading digits are no amount paid.
    QTest::newRow("group comma") << "20,00" << QStringList{notNumber, notNumber};
    QTest::newRow("trailing text") << "12abc" << QStringList{notNumber, notNumber};
}

void TestSaleForm::paidBelowDueStoresNothing()
{
    QFETCH(QString, paid);
    QFETCH(QStringList, texts);
    Msg::Script script;
    F w;
    putLine(w, 1, QStringLiteral("D1"), QStringLiteral("3.333"), QStringLiteral("3.000"), QStringLiteral("90"));
    // The text goes in as a whole, so the box complains once for it and not once per character.
    // The confirm then adds the second message in the rows that are not numbers.
    w.txtPayMoney->setText(paid);
    w.cmdCheck->click();
    QCOMPARE(script.texts(), texts);
    QCOMPARE(saleCount(), 0);
    // The refusal comes before anything is written: the ten boxes are all there, the number is
    // blank and the bill still counts as changed.
    QCOMPARE(stockOf(QStringLiteral("D1")), m("10"));
    QVERIFY(w.cmdCheck->isEnabled());
    QVERIFY(w.txtFormNo->text().isEmpty());
    QVERIFY(w.changed());
}

// The three rows cover a sale without a member and both settings of the store's type, since that
// setting decides how the member's booking is made. The same figures are expected either way.
void TestSaleForm::goodSaleStoresWhatIsShown_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<bool>("inStore");
    QTest::newRow("no member") << QString() << true;
    QTest::newRow("member, this store's database") << QStringLiteral("H001-张三") << true;
    QTest::newRow("member, another database") << QStringLiteral("H001-张三") << false;
}

// 3 x 3.333 at 90, paid 10: the stored bill reads as the window showed it,
// the room gives 3, the member's money grows by the amount due.
void TestSaleForm::goodSaleStoresWhatIsShown()
{
    QFETCH(QString, member);
    QFETCH(bool, inStore);
    // exec() gives the number of rows it changed. When the store has no record for its own branch
    // yet, the update changes none and the record is inserted instead.
    if (conn().exec(QStringLiteral("UPDATE FdInfo SET FdType = ?, localflag = 1 WHERE FdID = '1000'"), {inStore ? 1 : 0}) == 0)
        conn().exec(QStringLiteral("INSERT INTO FdInfo (FdID, FdName, FdType, localflag) VALUES ('1000', '总店', ?, 1)"),
                    {inStore ? 1 : 0});
    gHyConn().close();
    // The member connection is opened on the same test database as the store. The row called
    // another database therefore takes the separate road but writes where conn() can read it, and
    // the member's money can be checked below with the ordinary connection.
    QVERIFY(gHyConn().open(m_store->db.values()));
    gHyConn().exec(QStringLiteral("INSERT INTO HyInfo (HyID, HyName, HyJf, HyXfMoney, UsingFlag) VALUES ('H001', '张三', 0, 0, '0')"));
    Msg::Script script;
    F w;
    putLine(w, 1, QStringLiteral("D1"), QStringLiteral("3.333"), QStringLiteral("3.000"), QStringLiteral("90"));
    w.TxtHyCode->setText(member);
    w.txtPayMoney->setText(QStringLiteral("10"));
    QCOMPARE(w.txtChargeMoney->text(), QStringLiteral("1.00"));
    w.cmdCheck->click();
    QVERIFY(script.violations().isEmpty());
    QCOMPARE(script.texts(), QStringList{QStringLiteral("单据保存成功！！")});
    QCOMPARE(w.state(), 4);
    QVERIFY(!w.imgCheck->isHidden());
    QVERIFY(!w.cmdCheck->isEnabled());
    QVERIFY(!w.fraMoney->isEnabled());
    QVERIFY(!w.changed());
    QVERIFY(!conn().inTransaction());
    const QString no = w.txtFormNo->text();
    QVERIFY(no.startsWith(QStringLiteral("SF")));
    QCOMPARE(no.size(), 20);
    const QVariantList key{no};
    QCOMPARE(saleCount(), 1);
    QCOMPARE(stored(QStringLiteral("SELECT TotalMoney FROM SaleForm WHERE SaleFormNo = ?"), key), m("9"));
    QCOMPARE(stored(QStringLiteral("SELECT PayMoney FROM SaleForm WHERE SaleFormNo = ?"), key), m("10"));
    QCOMPARE(stored(QStringLiteral("SELECT ChargeMoney FROM SaleForm WHERE SaleFormNo = ?"), key), m("1"));
    QCOMPARE(stored(QStringLiteral("SELECT DiscountMoney FROM SaleForm WHERE SaleFormNo = ?"), key), m("1"));
    // The box holds code and name joined by a dash, and only the code before the dash is stored. A
    // sale without a member stores no code.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT Hyid FROM SaleForm WHERE SaleFormNo = ?"), key).toString(),
             member.isEmpty() ? QString() : QStringLiteral("H001"));
    QCOMPARE(stored(QStringLiteral("SELECT Quantity FROM SaleFormDetail WHERE SaleFormNo = ?"), key), m("3"));
    QCOMPARE(stored(QStringLiteral("SELECT SalePrice FROM SaleFormDetail WHERE SaleFormNo = ?"), key), m("3.333"));
    // Ten in stock less three sold. The grid's stock column must show the same 7.000 without the
    // bill being loaded again.
    QCOMPARE(stockOf(QStringLiteral("D1")), m("7"));
    // The line shows the stock the sale left.
    QCOMPARE(w.grdData->textMatrix(1, F::ColStockQty), QStringLiteral("7.000"));
    // The member is credited with the 9.00 due and not with the 10 handed over. Without a member
    // the record stays at zero.
    QCOMPARE(stored(QStringLiteral("SELECT HyXfMoney FROM HyInfo WHERE HyID = 'H001'"), {}),
             member.isEmpty() ? Money() : m("9"));

    // Checked: no second confirm, New starts the next bill.
    w.cmdNew->click();
    QCOMPARE(w.state(), 1);
    QVERIFY(w.txtFormNo->text().isEmpty());
    gHyConn().close();
}

// The member kept in another database that cannot be reached after the
// commit: the sale stands, the cashier is told, and the log names the bill
// whose booking is missing.
void TestSaleForm::unreachableMemberIsLogged()
{
    if (conn().exec(QStringLiteral("UPDATE FdInfo SET FdType = 0, localflag = 1 WHERE FdID = '1000'")) == 0)
        conn().exec(QStringLiteral("INSERT INTO FdInfo (FdID, FdName, FdType, localflag) VALUES ('1000', '总店', 0, 1)"));
    // Closed and not opened again, so that the booking has to try the connection itself and fail.
    gHyConn().close();
    Msg::Script script;
    F w;
    putLine(w, 1, QStringLiteral("D1"), QStringLiteral("3.333"), QStringLiteral("3.000"), QStringLiteral("90"));
    w.TxtHyCode->setText(QStringLiteral("H001-张三"));
    w.txtPayMoney->setText(QStringLiteral("10"));
    w.cmdCheck->click();
    QVERIFY(script.violations().isEmpty());
    // The order matters: the failed connection is reported first and the stored sale after it. The
    // second message shows that the lost booking did not undo the sale.
    QCOMPARE(script.texts(), (QStringList{QStringLiteral("远程连接服务器时失败，不能使用会员！"), QStringLiteral("单据保存成功！！")}));
    const QString no = w.txtFormNo->text();
    QVERIFY(no.startsWith(QStringLiteral("SF")));
    QCOMPARE(saleCount(), 1);
    // The log lies in the store's own folder, so it holds entries of this run only. The bill
    // number must be in the text, because it is what lets someone book the missing points later.
    QFile f(m_store->env.file(QStringLiteral("Error.txt")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(f.readAll()).contains(QStringLiteral("会员积分未记入，单据号 ") + no));
}

// Each line fits the room, both together do not: the check refuses, the
// shortage list shows once with "storing failed" once, nothing is stored,
// and the window is as before the confirm.
void TestSaleForm::stockRefusalStoresNothing()
{
    Msg::Script script;
    F w;
    // Two lines of the same drug and batch, two boxes each, against a stock of two. The check made
    // line by line passes both, and only the check on their sum, four, can refuse.
    putLine(w, 1, QStringLiteral("D2"), QStringLiteral("5.000"), QStringLiteral("2.000"), QStringLiteral("100"));
    putLine(w, 2, QStringLiteral("D2"), QStringLiteral("5.000"), QStringLiteral("2.000"), QStringLiteral("100"));
    w.txtPayMoney->setText(QStringLiteral("20"));
    QVERIFY(w.changed());
    w.cmdCheck->click();
    QVERIFY(script.violations().isEmpty());
    QCOMPARE(script.shown().size(), 2);
    QCOMPARE(script.shown()[0].title, QStringLiteral("销售提示"));
    // Empty parts are dropped so that a closing line break does not count as a row. What remains
    // is the heading and one row, as both lines are joined into one shortage of 4.000 against
    // 2.000.
    const QStringList list = script.shown()[0].text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(list.value(0), QStringLiteral("下列销售药品所在库房库存不足,请修改销售数量！"));
    QCOMPARE(list.size(), 2);
    QVERIFY(list[1].startsWith(QStringLiteral("药品编码：D2生产批号：B1库房名称：零售库")));
    QVERIFY(list[1].endsWith(QStringLiteral("销售数量：4.000库存数量：2.000")));
    QCOMPARE(script.shown()[1].text, QStringLiteral("复核单据时，数据存储失败！！"));
    QCOMPARE(saleCount(), 0);
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM SaleFormDetail")).toInt(), 0);
    QCOMPARE(stockOf(QStringLiteral("D2")), m("2"));
    // The transaction must be closed after the refusal. The number, the state and the save mode
    // below are also back to their former values, so the next confirm starts as a first one.
    QVERIFY(!conn().inTransaction());
    QVERIFY(w.txtFormNo->text().isEmpty());
    QVERIFY(w.changed());
    QVERIFY(w.cmdCheck->isEnabled());
    QCOMPARE(w.state(), 8);
    QVERIFY(w.imgCheck->isHidden());
    QCOMPARE(w.saveMode(), QStringLiteral("NEW"));

    // One line less and the same window confirms.
    w.grdData->setRow(2);
    w.cmdDelete->click();
    // Set after the deletion, because the total falls to 10.00 there and the paid box follows the
    // total when the sums are taken. The remaining line sells exactly what the room holds, which
    // is allowed and leaves zero.
    w.txtPayMoney->setText(QStringLiteral("10"));
    script.clear();
    w.cmdCheck->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("单据保存成功！！")});
    QCOMPARE(stockOf(QStringLiteral("D2")), Money());
}

void TestSaleForm::saveFirstRoad_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("paid");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QStringList>("texts");
    const QString ask = QStringLiteral("新建前是否保存单据？");
    const QString q6 = QStringLiteral("单据保存成功，是否复核！！");
    QTest::newRow("no: a held bill") << int(Msg::AnsNo) << "9" << false
                                     << QStringList{ask, q6, QStringLiteral("单据保存成功！！")};
    QTest::newRow("yes: checked") << int(Msg::AnsYes) << "9" << true
                                  << QStringList{ask, q6, QStringLiteral("单据复核成功！！")};
    QTest::newRow("yes, paid below due: held") << int(Msg::AnsYes) << "8" << false
                                               << QStringList{ask, q6, QStringLiteral("付款金额不能小于应收金额！！")};
}

// New on a changed bill, Yes: saved first; the check offered then passes the
// confirm's gates or leaves a held bill.
void TestSaleForm::saveFirstRoad()
{
    // The changed bill meets two questions in a row: save before New, and then check the saved
    // bill. The first is answered yes in each row, and the second comes from the table.
    QFETCH(int, answer);
    QFETCH(QString, paid);
    QFETCH(bool, checked);
    QFETCH(QStringList, texts);
    Msg::Script script;
    F w;
    putLine(w, 1, QStringLiteral("D1"), QStringLiteral("3.333"), QStringLiteral("3.000"), QStringLiteral("90"));
    w.txtPayMoney->setText(paid);
    script.answer(Msg::AnsYes).answer(answer);
    w.cmdNew->click();
    QVERIFY(script.violations().isEmpty());
    QCOMPARE(script.texts(), texts);
    // The bill is stored in all three rows, even in the one where the check is refused, because
    // saving comes before the question about checking.
    QCOMPARE(saleCount(), 1);
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM SaleFormDetail")).toInt(), 1);
    const QString checker = conn().scalar(QStringLiteral("SELECT CheckerID FROM SaleForm")).toString().trimmed();
    QCOMPARE(!checker.isEmpty(), checked);
    // Stock moves with the check and not with saving. A held bill leaves all ten boxes in the
    // room, a checked one leaves seven.
    QCOMPARE(stockOf(QStringLiteral("D1")), checked ? m("7") : m("10"));
    QVERIFY(!conn().inTransaction());
    if (paid == QStringLiteral("8")) {
        // New stopped: the held bill stays on screen and confirms later, as the same bill.
        QCOMPARE(w.state(), 3);
        const QString no = w.txtFormNo->text();
        QVERIFY(!no.isEmpty());
        w.txtPayMoney->setText(QStringLiteral("10"));
        script.clear();
        w.cmdCheck->click();
        QCOMPARE(script.texts(), QStringList{QStringLiteral("单据保存成功！！")});
        QCOMPARE(w.txtFormNo->text(), no);
        // Still one header after the confirm, with the number given at the first save. The held
        // bill was completed and not stored a second time.
        QCOMPARE(saleCount(), 1);
        QCOMPARE(stockOf(QStringLiteral("D1")), m("7"));
    } else {
        // Held or checked, the saved bill has made way for an empty one, since New went on to its
        // end.
        QCOMPARE(w.state(), 1);
    }
}

using BillEntry::typeCell;

// At the counter: a member found by part of the phone number, a drug typed
// into the grid through line entry, paid too little and then enough, the
// stored sale, the stock, the member's money and points, the sheet previewed.
void TestSaleForm::counterWalk()
{
    // With gifts off and discounts on, the cells typed below are the code, the quantity, the
    // discount and the salesperson.
    gStation.SalerZp = 0;
    gStation.SaleMediDz = 1;
    gStation.RetailPrint = true;
    gStation.SalePrint = 0;
    gStation.PrePrint = 1;
    conn().exec(QStringLiteral("UPDATE SysPara SET Value = '1' WHERE name = 'HYJFChange'"));
    gHyConn().close();
    QVERIFY(gHyConn().open(m_store->db.values()));
    // The points are written in stored form. After a sale of 9.00 the field reads back as 129, so
    // the start has to be 120 points for the final check to hold.
    gHyConn().exec(QStringLiteral("INSERT INTO HyInfo (HyID, HyName, TelePhone, CardId, HyJf, HyXfMoney, UsingFlag, FdID) "
                                  "VALUES ('H001', '张三', '13900001111', 'C1', 1200000, 0, '0', '1000')"));
    // The picker is a window of its own that waits for a choice. The hook makes the choice as soon
    // as it is shown, and without it the typed help word would leave the test waiting.
    frmSelHelpWord::onShown = BillEntry::pickFirstRow<frmSelHelpWord>;
    conn().exec(QStringLiteral("INSERT INTO Users (UserID, UserName, Enable, Password) VALUES ('0002', '李营业', 1, '')"));
    gCurUser.RightIndex[57] = QLatin1Char('0');   // the discount below retail is not asked about
    QStringList previews;
    // Replaces the real output, so nothing reaches a printer, and notes whether each sheet was
    // meant for preview or for paper. The lambda refers to a local list and must be taken out
    // before the function ends.
    SetSalePrintOutput([&previews](const Rpt::Report &, bool preview) { previews << (preview ? "preview" : "print"); });
    Msg::Script script;
    F w;
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QCOMPARE(w.cboSaleType->currentText(), QStringLiteral("0-现金销售"));

    w.TxtHyCode->setFocus();
    // Seven digits from the middle of the number stored above. They match neither the member's
    // code nor the start of the phone number, so only a search inside the number can find the
    // member.
    QTest::keyClicks(w.TxtHyCode, QStringLiteral("0000111"));
    QTest::keyClick(w.TxtHyCode, Qt::Key_Return);
    QCOMPARE(w.TxtHyCode->text(), QStringLiteral("H001-张三"));
    QVERIFY(w.LblHyJf->text().startsWith(QStringLiteral("积分：")));
    QVERIFY(w.LblHyJf->text().endsWith(QStringLiteral("分")));

    typeCell(w, 1, F::ColMedi, QStringLiteral("YPD1"));
    QCOMPARE(w.grdData->textMatrix(1, F::ColMedi), QStringLiteral("D1"));
    QCOMPARE(w.grdData->textMatrix(1, F::ColPrice), QStringLiteral("3.333"));
    typeCell(w, 1, F::ColQty, QStringLiteral("3"));
    typeCell(w, 1, F::ColDiscount, QStringLiteral("90"));
    typeCell(w, 1, F::ColSaler, QStringLiteral("0002"));
    QCOMPARE(w.grdData->textMatrix(1, F::ColSaler), QStringLiteral("0002-李营业"));
    QCOMPARE(w.grdData->textMatrix(1, F::ColAmount), QStringLiteral("9.00"));
    QCOMPARE(w.txtTotalMoney->text(), QStringLiteral("9.00"));
    QCOMPARE(w.txtDiscountMoney->text(), QStringLiteral("1.00"));
    // Joined into one text so that a failure prints the messages themselves. It is empty here,
    // which also shows that a discount of 90 raised no question with the right set above.
    QCOMPARE(script.texts().join(QLatin1Char('|')), QString());

    w.txtPayMoney->setFocus();
    w.txtPayMoney->setText(QStringLiteral("8"));
    // The first Enter moves from the paid box to the confirm button and the second one confirms.
    // The refusal leaves the window ready, so the same two keys are used again after the amount is
    // corrected.
    QTest::keyClick(w.txtPayMoney, Qt::Key_Return);
    QTest::keyClick(w.cmdCheck, Qt::Key_Return);
    QCOMPARE(script.texts(), QStringList{QStringLiteral("付款金额不能小于应收金额！！")});
    QCOMPARE(saleCount(), 0);

    script.clear();
    w.txtPayMoney->setText(QStringLiteral("10"));
    QTest::keyClick(w.txtPayMoney, Qt::Key_Return);
    QTest::keyClick(w.cmdCheck, Qt::Key_Return);
    QVERIFY(script.violations().isEmpty());
    QCOMPARE(script.texts(), QStringList{QStringLiteral("单据保存成功！！")});
    QVERIFY(!w.imgCheck->isHidden());
    const QString no = w.txtFormNo->text();
    QVERIFY(no.startsWith(QStringLiteral("SF")));
    const QVariantList key{no};
    QCOMPARE(stored(QStringLiteral("SELECT TotalMoney FROM SaleForm WHERE SaleFormNo = ?"), key), m("9"));
    QCOMPARE(stored(QStringLiteral("SELECT PayMoney FROM SaleForm WHERE SaleFormNo = ?"), key), m("10"));
    QCOMPARE(stored(QStringLiteral("SELECT ChargeMoney FROM SaleForm WHERE SaleFormNo = ?"), key), m("1"));
    QCOMPARE(stored(QStringLiteral("SELECT DiscountMoney FROM SaleForm WHERE SaleFormNo = ?"), key), m("1"));
    QCOMPARE(stockOf(QStringLiteral("D1")), m("7"));
    QCOMPARE(stored(QStringLiteral("SELECT HyXfMoney FROM HyInfo WHERE HyID = 'H001'"), {}), m("9"));
    // One point for each whole unit of the 9.00 due, on top of the 120 at the start. The 10 handed
    // over plays no part here either.
    QCOMPARE(stored(QStringLiteral("SELECT HyJf FROM HyInfo WHERE HyID = 'H001'"), {}), m("129"));
    QCOMPARE(previews, QStringList{QStringLiteral("preview")});

    // Done before the local list goes out of scope, since the replaced output still refers to it.
    SetSalePrintOutput({});
    frmSelHelpWord::onShown = nullptr;
    script.answer(Msg::AnsNo);
    w.close();
    gHyConn().close();
}

// With the audit asked for and no audit library at hand, a bill with a
// prescription line is refused and rolled back; one without is confirmed.
void TestSaleForm::auditRefusalStoresNothing()
{
    // Two settings and a drug with a prescription code together make the bill subject to the
    // audit. D2 gets no such code and serves as the counterexample below.
    gStation.MediCf = 1;
    gSysPara.ZtcNo = QStringLiteral("Z01");
    conn().exec(QStringLiteral("INSERT INTO RecipeEthicals (eth_unitcode, Memo) VALUES ('RX1', '处方药')"));
    conn().exec(QStringLiteral("UPDATE MediInfo SET Eth_UnitCode = 'RX1' WHERE MediID = 'D1'"));
    // No audit library where the counter looks for it.
    QTemporaryDir empty;
    SaleAudit::setLibraryFolder(empty.path());
    // A library loaded earlier in the same process would still answer, even with the folder
    // changed. It has to be dropped so that the next audit looks in the empty folder.
    SaleAudit::instance().unload();
    // Runs on every way out, including the early return of a failed check. It is declared after
    // the temporary folder and is therefore destroyed before it, so the setting is put back while
    // the folder still exists.
    const auto restore = qScopeGuard([] {
        SaleAudit::setLibraryFolder(QString());
        SaleAudit::instance().unload();
    });
    Msg::Script script;
    F w;
    putLine(w, 1, QStringLiteral("D1"), QStringLiteral("3.333"), QStringLiteral("3.000"), QStringLiteral("90"));
    // The paid box is not filled here. It follows the total, so the bill counts as paid in full
    // and the audit is the first thing that can refuse it.
    w.cmdCheck->click();
    QVERIFY(script.violations().isEmpty());
    QCOMPARE(script.texts().join(QLatin1Char('|')), QStringLiteral("处方审核失败！|处方审核未通过，请重新确认！"));
    QCOMPARE(saleCount(), 0);
    QCOMPARE(stockOf(QStringLiteral("D1")), m("10"));
    QVERIFY(w.txtFormNo->text().isEmpty());
    QVERIFY(w.changed());
    QVERIFY(w.cmdCheck->isEnabled());
    QCOMPARE(w.state(), 8);

    // The same window with a line that needs no audit.
    w.grdData->setRow(1);
    w.cmdDelete->click();
    // The library is still missing, so the confirm that follows shows that a bill without a
    // prescription line does not need it.
    putLine(w, 1, QStringLiteral("D2"), QStringLiteral("5.000"), QStringLiteral("1.000"), QStringLiteral("100"));
    script.clear();
    w.cmdCheck->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("单据保存成功！！")});
    QCOMPARE(saleCount(), 1);
}

// Call it after init() and before the window is created. It adds to the store that init() filled
// and installs the picker hook, which cleanup() does not remove, so each caller resets the hook on
// its last lines.
void TestSaleForm::counterWithDrug(const char *price)
{
    Connection &c = conn();
    addDrug(c, QStringLiteral("P1"), price);
    c.exec(QStringLiteral("UPDATE MediInfo SET CustomID = '否' WHERE MediID = 'P1'"));
    StockLedger(c).add({Room, QStringLiteral("P1"), QStringLiteral("B1"), QDate(2028, 6, 30), m("10"), QStringLiteral("HE"),
                        StockLedgerTypes::UnitLevel::Base});
    frmSelHelpWord::onShown = BillEntry::pickFirstRow<frmSelHelpWord>;
}

// Confirms the window's bill paid exactly what it asks; the stored header and
// line of drug P1.
struct StoredSale {
    // All fields start at zero or empty, and they stay so when the confirm fails.
    Money total, pay, amount, quantity, gift, price, discount;
    QString hyId;
};

// Copies the total shown into the paid box, confirms, and reads the bill back by its number. If
// the messages are anything but the single success text, they are printed and an empty result is
// returned, and the caller's comparisons fail on it. Rows due 0.00 are still caught, because they
// expect a gift of 2.
StoredSale confirmPaidAsAsked(F &w, Msg::Script &script)
{
    w.txtPayMoney->setText(w.txtTotalMoney->text());
    script.clear();
    w.cmdCheck->click();
    StoredSale s;
    if (script.texts() != QStringList{QStringLiteral("单据保存成功！！")}) {
        qWarning() << script.texts();
        return s;
    }
    const QVariantList key{w.txtFormNo->text()};
    s.total = stored(QStringLiteral("SELECT TotalMoney FROM SaleForm WHERE SaleFormNo = ?"), key);
    s.pay = stored(QStringLiteral("SELECT PayMoney FROM SaleForm WHERE SaleFormNo = ?"), key);
    s.hyId = conn().scalar(QStringLiteral("SELECT Hyid FROM SaleForm WHERE SaleFormNo = ?"), key).toString();
    const RowSet d = conn().query(QStringLiteral("SELECT Amount, Quantity, ZpQuan, SalePrice, DiscountRate FROM SaleFormDetail "
                                                 "WHERE SaleFormNo = ?"),
                                  key);
    // The line is read only if the bill has exactly one. A stored blank row, or a second line,
    // would leave the line's figures at zero and so show up in the caller.
    if (d.count() == 1) {
        s.amount = Money::fromStored(d.value(0, 0));
        s.quantity = Money::fromStored(d.value(0, 1));
        s.gift = Money::fromStored(d.value(0, 2));
        s.price = Money::fromStored(d.value(0, 3));
        s.discount = Money::fromStored(d.value(0, 4));
    }
    return s;
}

// Whatever the cashier does to a line, the bill asks what it stores: a gift
// line sells nothing, the gift key gives back the line's discount, a store
// without member days sells at full price, and the line amount is one
// rounding of price x quantity x discount.
void TestSaleForm::amountAskedIsAmountStored_data()
{
    QTest::addColumn<QString>("price");
    QTest::addColumn<QStringList>("steps");   // Q quantity, D discount, F9 gift key, G flag "赠"
    QTest::addColumn<QString>("due");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("gift");
    QTest::newRow("no member-day rule") << "10" << QStringList{"Q2"} << "20.00" << "2" << "0";
    // The flag turns the sale into a gift: the two boxes move from the quantity to the gift column
    // and nothing is due.
    QTest::newRow("gift flag on a sold line") << "10" << QStringList{"Q2", "G"} << "0.00" << "0" << "2";
    // The other order gives the same result. On a line that is already a gift, a typed quantity
    // counts as boxes given and not as boxes sold.
    QTest::newRow("gift key, then a quantity") << "10" << QStringList{"F9", "Q2"} << "0.00" << "0" << "2";
    // The first press makes the line a gift and the second takes that back, with the discount of
    // 90 restored: 2 x 10 at 90 is 18.00. A discount lost on the way would ask 20.00.
    QTest::newRow("gift key twice at 90 %") << "10" << QStringList{"Q2", "D90", "F9", "F9"} << "18.00" << "2" << "0";
    // The last three rows separate one rounding from two. Here 1.121 x 0.95 is 1.06495, which
    // rounds to 1.06. Rounding first to 1.065 would give 1.07. In the same way 2.16495 becomes
    // 2.16 and 12.05498 becomes 12.05. No quantity is typed, so the line keeps the 1 it starts
    // with.
    QTest::newRow("1.121 at 95 %") << "1.121" << QStringList{"D95"} << "1.06" << "1" << "0";
    QTest::newRow("2.547 at 85 %") << "2.547" << QStringList{"D85"} << "2.16" << "1" << "0";
    QTest::newRow("12.301 at 98 %") << "12.301" << QStringList{"D98"} << "12.05" << "1" << "0";
}

void TestSaleForm::amountAskedIsAmountStored()
{
    QFETCH(QString, price);
    QFETCH(QStringList, steps);
    QFETCH(QString, due);
    QFETCH(QString, quantity);
    QFETCH(QString, gift);
    gSysPara.HYR = 2;   // member days kept neither by day of month nor by weekday
    gCurUser.RightIndex[57] = QLatin1Char('0');   // a discount is not asked about
    const QByteArray p = price.toLatin1();
    counterWithDrug(p.constData());
    Msg::Script script;
    F w;
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    typeCell(w, 1, F::ColMedi, QStringLiteral("YPP1"));
    // Each step is played as the cashier would do it: F9 as a key on the line, Q and D typed into
    // their cells without the leading letter. G has no typing of its own and goes straight to the
    // routine that takes a finished input.
    for (const QString &step : steps) {
        if (step == QLatin1String("F9")) {
            w.grdData->setRow(1);
            QTest::keyClick(w.grdData, Qt::Key_F9);
        } else if (step == QLatin1String("G")) {
            QString flag = QStringLiteral("赠");
            w.mclsEdit_FinishInput(flag, 1, F::ColFlag);
        } else {
            typeCell(w, 1, step.startsWith(QLatin1Char('Q')) ? F::ColQty : F::ColDiscount, step.mid(1));
        }
    }
    // The confirm refuses a line without a salesperson, so the cell is filled last, after all the
    // steps that could change the line.
    typeCell(w, 1, F::ColSaler, QStringLiteral("0001"));
    QCOMPARE(w.txtTotalMoney->text(), due);
    const StoredSale s = confirmPaidAsAsked(w, script);
    // The due amount of the table is compared with the screen, the stored total, the amount paid
    // and the line. A rounding done differently in one place would part at least two of them.
    QCOMPARE(s.total, *Money::parse(due));
    QCOMPARE(s.pay, *Money::parse(due));
    QCOMPARE(s.amount, *Money::parse(due));
    QCOMPARE(s.quantity, *Money::parse(quantity));
    QCOMPARE(s.gift, *Money::parse(gift));
    frmSelHelpWord::onShown = nullptr;
}

// A line priced for a member (member price 16.00, or the member day's 90 %
// of 20.00) is priced at 20.00 once the member box is emptied, and stored so.
void TestSaleForm::removingTheMemberReprices_data()
{
    QTest::addColumn<int>("memberPrices");   // HYSALEPRICE
    QTest::addColumn<QString>("withMember");
    QTest::newRow("member price") << 1 << "16.00";
    QTest::newRow("member day") << 0 << "18.00";
}

void TestSaleForm::removingTheMemberReprices()
{
    QFETCH(int, memberPrices);
    QFETCH(QString, withMember);
    // With 1 the line takes the member price of 16.00. With 0 that price is passed over, although
    // it is stored in both rows, and the member day's 90 % gives 18.00.
    gSysPara.HYSALEPRICE = memberPrices;
    gSysPara.HYR = 1;
    gCurUser.RightIndex[57] = QLatin1Char('0');
    counterWithDrug("20");
    Connection &c = conn();
    c.exec(QStringLiteral("UPDATE MediPriceInfo SET BatchPrice2 = ? WHERE MediID = 'P1'"), {m("16").toStored()});
    // Makes today a member day, whatever day the test runs on. Qt counts Monday as 1 and Sunday as
    // 7, and the expression turns that into a week starting with Sunday as 1: Monday becomes 2 and
    // Saturday 7. The hours cover the whole day.
    c.exec(QStringLiteral("INSERT INTO HyRZk (HyDate, HyZk, begintime, endtime, sbjf, flag) "
                          "VALUES (?, 90, '00:00:00', '23:59:59', 0, 1)"),
           {QDate::currentDate().dayOfWeek() % 7 + 1});
    gHyConn().close();
    QVERIFY(gHyConn().open(m_store->db.values()));
    gHyConn().exec(QStringLiteral("INSERT INTO HyInfo (HyID, HyName, HyJf, HyXfMoney, UsingFlag) VALUES ('H001', '张三', 0, 0, '0')"));
    Msg::Script script;
    F w;
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.TxtHyCode->setFocus();
    QTest::keyClicks(w.TxtHyCode, QStringLiteral("H001"));
    QTest::keyClick(w.TxtHyCode, Qt::Key_Return);
    QCOMPARE(w.TxtHyCode->text(), QStringLiteral("H001-张三"));
    typeCell(w, 1, F::ColMedi, QStringLiteral("YPP1"));
    typeCell(w, 1, F::ColSaler, QStringLiteral("0001"));
    QCOMPARE(w.txtTotalMoney->text(), withMember);

    // The box is emptied and then left, as a cashier would do it. The line has already been priced
    // by then, so its price and its discount both have to be set back.
    w.TxtHyCode->setFocus();
    w.TxtHyCode->clear();
    w.grdData->setFocus();
    QCOMPARE(w.grdData->textMatrix(1, F::ColPrice), QStringLiteral("20.000"));
    QCOMPARE(w.grdData->textMatrix(1, F::ColDiscount), QStringLiteral("100"));
    QCOMPARE(w.grdData->textMatrix(1, F::ColAmount), QStringLiteral("20.00"));
    QCOMPARE(w.txtTotalMoney->text(), QStringLiteral("20.00"));
    const StoredSale s = confirmPaidAsAsked(w, script);
    QCOMPARE(s.total, m("20"));
    // Price and discount are checked apart, because either road could leave its trace in one of
    // them: 16 in the price, or 90 in the discount.
    QCOMPARE(s.price, m("20"));
    QCOMPARE(s.discount, m("100"));
    QVERIFY(s.hyId.isEmpty());
    frmSelHelpWord::onShown = nullptr;
    gHyConn().close();
}

// Under a floor of 18.00 (90 % of 20.00) a discount is held to the floor and
// to the rights of a price below retail as a typed price is.
void TestSaleForm::discountMeetsFloorAndRights_data()
{
    // At 20.00 a box, 50 % asks 10.00, which is below the floor and is refused even with both
    // rights. 95 % asks 19.00, above the floor but below retail, so there the rights decide. A
    // refused discount leaves the line at 20.00.
    QTest::addColumn<QString>("rights");   // of 57 and 58
    QTest::addColumn<QString>("discount");
    QTest::addColumn<QString>("message");  // empty: taken
    QTest::addColumn<QString>("amount");
    const QString floor = QStringLiteral("销售单价低于销售低限，不能销售！");
    QTest::newRow("50, no rights") << "" << "50" << floor << "20.00";
    QTest::newRow("50, both rights") << "57 58" << "50" << floor << "20.00";
    QTest::newRow("95, no rights") << "" << "95"
                                   << "您没有修改药品销售价格权限,如果想修改,请联系系统管理元！" << "20.00";
    QTest::newRow("95, right 57") << "57" << "95" << "" << "19.00";
}

void TestSaleForm::discountMeetsFloorAndRights()
{
    QFETCH(QString, rights);
    QFETCH(QString, discount);
    QFETCH(QString, message);
    QFETCH(QString, amount);
    // The floor is set as a share of the retail price, 90 % of 20.00. Like the other station
    // settings it has to be in place before the window is used.
    gStation.Salepricesx = 1;
    gStation.SXStyle = 1;
    gStation.SXBL = 90;
    gSysPara.HYR = 2;
    // Right 57 lies at index 56 and right 58 at index 57, as in rights() above. The text of the
    // row lists the rights held, and an empty text means neither.
    gCurUser.RightIndex[56] = rights.contains(QStringLiteral("57")) ? QLatin1Char('1') : QLatin1Char('0');
    gCurUser.RightIndex[57] = rights.contains(QStringLiteral("58")) ? QLatin1Char('1') : QLatin1Char('0');
    counterWithDrug("20");
    Msg::Script script;
    F w;
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    typeCell(w, 1, F::ColMedi, QStringLiteral("YPP1"));
    // Drops whatever entering the drug may have said, so that the messages compared below come
    // from the discount alone.
    script.clear();
    typeCell(w, 1, F::ColDiscount, discount);
    QCOMPARE(script.texts().join(QLatin1Char('|')), message);
    QCOMPARE(w.grdData->textMatrix(1, F::ColAmount), amount);
    QCOMPARE(w.txtTotalMoney->text(), amount);
    frmSelHelpWord::onShown = nullptr;
}

// A price typed on a discounted line is held to the floor at the net price
// the line sells at: 18.50 at 95 % sells at 17.58, below the floor of 18.00.
void TestSaleForm::priceAfterDiscountMeetsFloor()
{
    gStation.Salepricesx = 1;
    gStation.SXStyle = 1;
    gStation.SXBL = 90;
    gSysPara.HYR = 2;
    // The right to sell below retail is given, so that only the floor can refuse the price typed
    // below.
    gCurUser.RightIndex[56] = QLatin1Char('1');
    gCurUser.RightIndex[57] = QLatin1Char('0');
    counterWithDrug("20");
    Msg::Script script;
    F w;
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    typeCell(w, 1, F::ColMedi, QStringLiteral("YPP1"));
    typeCell(w, 1, F::ColDiscount, QStringLiteral("95"));
    QCOMPARE(w.grdData->textMatrix(1, F::ColAmount), QStringLiteral("19.00"));
    script.clear();
    // Taken alone, 18.50 lies above the floor of 18.00 and would pass. Only with the line's 95 %
    // does it fall below. The refusal leaves the former price in place, 20.00 at 95 %, which is
    // 19.00.
    typeCell(w, 1, F::ColPrice, QStringLiteral("18.5"));
    QCOMPARE(script.texts(), QStringList{QStringLiteral("销售单价低于销售低限，不能销售！")});
    QCOMPARE(w.grdData->textMatrix(1, F::ColAmount), QStringLiteral("19.00"));
    QCOMPARE(w.txtTotalMoney->text(), QStringLiteral("19.00"));
    frmSelHelpWord::onShown = nullptr;
}



namespace {
// Keys to whatever holds the focus, as a keyboard sends them.
void typeKeys(const QString &text)
{
    // The focus is asked for again at each character, because the first key on a grid cell can
    // open an editor that takes the focus, and the rest has to go there. Only Latin-1 characters
    // can be sent this way.
    for (QChar ch : text)
        QTest::keyClick(QApplication::focusWidget(), ch.toLatin1());
}

// Sends one key to the widget that holds the focus at this moment. A failed check in here records
// the failure and returns from this helper alone, so the calling test runs on.
void pressKey(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWidget *w = QApplication::focusWidget();
    QVERIFY(w);
    QTest::keyClick(w, k, mods);
}
}

// A sale with the keyboard alone at 1024x768: the focus starts in the first
// drug code, the salesperson is chosen from the list by keys, the sale is
// paid and confirmed, the window shows what the database holds, the focus is
// back in the first drug code and the next code starts the next sale.
void TestSaleForm::keyboardSale()
{
    // Without gift and discount columns, Enter leads from the code to the quantity and from there
    // to the salesperson, the path checked step by step below.
    gStation.SalerZp = 0;
    gStation.SaleMediDz = 0;
    gStation.RetailPrint = false;
    frmSelHelpWord::onShown = BillEntry::pickFirstRow<frmSelHelpWord>;
    Msg::Script script;
    F w;
    w.resize(1024, 768);
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // Nothing has set the focus so far. Window and grid must have brought it to the first code by
    // themselves.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.grdData));
    QCOMPARE(w.grdData->row(), 1);
    QCOMPARE(w.grdData->col(), int(F::ColMedi));

    typeKeys(QStringLiteral("YPD1"));
    pressKey(Qt::Key_Return);
    QCOMPARE(w.grdData->textMatrix(1, F::ColMedi), QStringLiteral("D1"));
    QCOMPARE(w.grdData->col(), int(F::ColQty));
    typeKeys(QStringLiteral("2"));
    pressKey(Qt::Key_Return);
    QCOMPARE(w.grdData->col(), int(F::ColSaler));
    // The salesperson from the list: open it, step down, take it, confirm.
    pressKey(Qt::Key_Return);
    QVERIFY(w.cboInput1->isVisible());
    pressKey(Qt::Key_Down, Qt::AltModifier);
    // The list may open only after some turns of the event loop, so the check is repeated until it
    // is visible. Keys sent earlier would be lost. The closing of the list is awaited in the same
    // way.
    QTRY_VERIFY(w.cboInput1->view()->isVisible());
    QTest::keyClick(w.cboInput1->view(), Qt::Key_Down);
    QTest::keyClick(w.cboInput1->view(), Qt::Key_Return);
    QTRY_VERIFY(!w.cboInput1->view()->isVisible());
    pressKey(Qt::Key_Return);
    QVERIFY(script.texts().isEmpty());
    QVERIFY(w.grdData->textMatrix(1, F::ColSaler).startsWith(QStringLiteral("0001-")));
    // The salesperson belongs to the finished line. The new entry row must not take the name over,
    // or it would no longer be empty.
    QVERIFY(w.grdData->textMatrix(2, F::ColSaler).isEmpty());
    QCOMPARE(w.grdData->row(), 2);
    QCOMPARE(w.grdData->col(), int(F::ColMedi));
    // 2 x 3.333 is 6.666, rounded to 6.67. With 10 paid, the change below is 3.33.
    QCOMPARE(w.txtTotalMoney->text(), QStringLiteral("6.67"));
    // Enter on the empty code goes to the paid box, Enter to 确定, Enter confirms.
    pressKey(Qt::Key_Return);
    // The first of the two Enters opens an editor on the blank code, and this one leaves it empty.
    // That is the sign that the bill has no more lines.
    pressKey(Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.txtPayMoney));
    // The box already shows the amount due. Selecting it lets the typed digits replace that amount
    // instead of joining it.
    w.txtPayMoney->selectAll();
    typeKeys(QStringLiteral("10"));
    pressKey(Qt::Key_Return);
    pressKey(Qt::Key_Return);
    QVERIFY(script.violations().isEmpty());
    QCOMPARE(script.texts(), QStringList{QStringLiteral("单据保存成功！！")});
    const QString no = w.txtFormNo->text();
    QCOMPARE(no.size(), 20);
    const QVariantList k{no};
    QCOMPARE(stored(QStringLiteral("SELECT TotalMoney FROM SaleForm WHERE SaleFormNo = ?"), k), m("6.67"));
    QCOMPARE(stored(QStringLiteral("SELECT ChargeMoney FROM SaleForm WHERE SaleFormNo = ?"), k), m("3.33"));
    QCOMPARE(w.txtChargeMoney->text(), QStringLiteral("3.33"));
    QCOMPARE(stored(QStringLiteral("SELECT SUM(Quantity) FROM SaleFormDetail WHERE SaleFormNo = ?"), k), m("2"));
    // One line only: the blank entry row below the drug is not stored as a line of the sale.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM SaleFormDetail WHERE SaleFormNo = ?"), k).toInt(), 1);
    QCOMPARE(stockOf(QStringLiteral("D1")), m("8"));
    QCOMPARE(w.grdData->textMatrix(1, F::ColStockQty), QStringLiteral("8.000"));
    // Back in the first drug code; the next code starts the next sale.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.grdData));
    QCOMPARE(w.grdData->row(), 1);
    QCOMPARE(w.grdData->col(), int(F::ColMedi));
    script.clear();
    // The checked bill is still on screen. The first code typed into it clears the stamp and the
    // number and starts a new bill, without a question, since a checked bill has nothing left to
    // save. The sale count stays at 1.
    typeKeys(QStringLiteral("YPD2"));
    pressKey(Qt::Key_Return);
    QVERIFY(script.texts().isEmpty());
    QVERIFY(w.imgCheck->isHidden());
    QVERIFY(w.txtFormNo->text().isEmpty());
    QCOMPARE(w.grdData->textMatrix(1, F::ColMedi), QStringLiteral("D2"));
    QCOMPARE(saleCount(), 1);
    // That sale dropped, the untouched new bill closes without a question.
    script.answer(Msg::AnsNo);
    // The line of D2 makes this bill a changed one, so New asks again.
    w.cmdNew->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("新建前是否保存单据？")});
    script.clear();
    // The exit is silent although stateTable() finds the changed flag set after New. A bill
    // without lines gives nothing to save.
    w.cmdExit->click();
    QVERIFY(script.texts().isEmpty());
    QVERIFY(!w.isVisible());
    frmSelHelpWord::onShown = nullptr;
}

void TestSaleForm::emptyRowNeverValidated_data()
{
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("leaveBy");   // 0 Tab, 2 a click on the paid box
    QTest::newRow("salesperson, Tab") << int(F::ColSaler) << 0;
    QTest::newRow("salesperson, click") << int(F::ColSaler) << 2;
    QTest::newRow("quantity, click") << int(F::ColQty) << 2;
    QTest::newRow("drug code, click") << int(F::ColMedi) << 2;
}

// An editor opened on the empty entry row and left empty asks nothing and
// writes nothing; the cashier is free to go.
void TestSaleForm::emptyRowNeverValidated()
{
    // putLine() fills row 1, so row 2 is the blank entry row, and the editor is opened there with
    // Enter. The finished line above it must not be drawn into the checks either.
    QFETCH(int, col);
    QFETCH(int, leaveBy);
    Msg::Script script;
    F w;
    w.resize(1024, 768);
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    putLine(w, 1, QStringLiteral("D1"), QStringLiteral("3.333"), QStringLiteral("1.000"), QStringLiteral("100"));
    w.grdData->setRow(2);
    w.grdData->setCol(col);
    w.grdData->setFocus();
    QTest::keyClick(w.grdData, Qt::Key_Return);
    QWidget *editor = QApplication::focusWidget();
    QVERIFY(editor && editor != w.grdData);
    // Applies only where the editor is a line edit. The others are left as they were opened.
    if (auto *box = qobject_cast<QLineEdit *>(editor)) {
        // Typed and taken back: a value was entered, and it is empty.
        QTest::keyClick(box, Qt::Key_1);
        QTest::keyClick(box, Qt::Key_Backspace);
    }
    if (leaveBy == 0)
        QTest::keyClick(editor, Qt::Key_Tab);
    else
        w.txtPayMoney->setFocus(Qt::MouseFocusReason);
    QVERIFY(script.texts().isEmpty());
    // Only a click names its target, so the focus is compared only there. An entry that refused to
    // let go would have pulled the focus back to the cell.
    if (leaveBy == 2)
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.txtPayMoney));
    // Goes through the columns from 1 on, and the column number is printed when one of them holds
    // a value.
    for (int c = 1; c < F::ColCount; ++c)
        QVERIFY2(w.grdData->textMatrix(2, c).isEmpty(), qPrintable(QString::number(c)));
    QVERIFY(!w.txtInput1->isVisible());
    QVERIFY(!w.cboInput1->isVisible());
}

// Creates the application object the widgets need and runs the test class. The moc file is
// included after it because classes with Q_OBJECT are defined in this source file and not in a
// header.
QTEST_MAIN(TestSaleForm)
#include "tst_saleform.moc"
