// The opening stock list and entry dialog, the stocktaking sheet and the
// stock query, offscreen with scripted messages: what the dialog saves and
// refuses, filters that recompute totals and numbers, sheets saved under the
// kind of their take, and the grouped print-outs.
#include "BillKinds.h"
#include "DataEnv.h"
#include "FlexGrid.h"
#include "Frm_BrowPD.h"
#include "Globals.h"
#include "MessageService.h"
#include "PdPrint.h"
#include "Procedures.h"
#include "RptPaginate.h"
#include "RptRender.h"
#include "StockBillsFixture.h"
#include "TestSupport.h"
#include "frmAddStockInit.h"
#include "frmInitStock.h"
#include "frmPDForm.h"
#include "modCorvalis.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QApplication>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTimer>
#include <QtTest>
#include <memory>

using namespace StockBillsFixture;

namespace {
// Warehouse code shared by the helpers and most of the tests. The combo boxes list it with its
// name, as in "01-零售库".
const QString Room = QStringLiteral("01");

// Selects the entry whose text starts with the code and a dash, so "01" cannot match an entry such
// as "010-x". QFAIL returns from this helper alone: the calling test is marked failed but still
// runs its next lines.
void chooseStock(QComboBox *cbo, const QString &code)
{
    for (int i = 0; i < cbo->count(); ++i)
        if (cbo->itemText(i).startsWith(code + QLatin1Char('-'))) {
            cbo->setCurrentIndex(i);
            return;
        }
    QFAIL("warehouse not listed");
}

// Writes an opening row through the stored procedure, without the dialog, so list and print tests
// can set up data with no messages. Price and quantity come in as text and pass through m() to
// become Money; the unit is fixed to HE and the user to the 0002 that init() logs in.
void initRow(const QString &medi, const QString &batch, const char *price, const char *qty)
{
    Procedures::call(conn(), QStringLiteral("hsp_StockInitEdit"),
                     {Room, medi, batch, QStringLiteral("2029-01-31"), QStringLiteral("HE"), QVariant::fromValue(m(price)),
                      QVariant::fromValue(m(qty)), QStringLiteral("0002"), 1});
}

// Reads the stock of one drug and batch in Room, counted in boxes (盒): after 80 板 are saved at 10
// to a box, this gives 8.
Money boxes(const QString &medi, const QString &batch)
{
    return Money::fromStored(conn().scalar(QStringLiteral("SELECT BaseConvert FROM Stock WHERE StockID = ? AND MediID = ? AND BatchNo = ?"),
                                           {Room, medi, batch}));
}

// Counts log entries whose text equals the argument exactly, full-width exclamation mark included.
int logged(const QString &text)
{
    return conn().scalar(QStringLiteral("SELECT COUNT(*) FROM OperationLog WHERE Operation = ?"), {text}).toInt();
}

// Data rows of a list grid: rows whose column 1 holds something other than the totals.
int dataRows(FlexGrid *g)
{
    int n = 0;
    // Starts at 1 because row 0 holds the headings. Blank rows are skipped too, so a grid filtered
    // down to nothing counts 0 even if it keeps an empty line.
    for (int r = 1; r < g->rows(); ++r)
        if (!g->textMatrix(r, 1).trimmed().isEmpty() && g->textMatrix(r, 1) != QStringLiteral("合计"))
            ++n;
    return n;
}
}

// QtTest runs the private slots as tests, apart from init() and cleanup(), which it calls around
// each test and again around each row of a _data slot. No test can therefore build on another;
// steps that depend on each other have to share one slot, as in openingStockDialog().
class TestStocktakingWindows : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void openingStockDialog();
    void openingStockListFilters_data();
    void openingStockListFilters();
    void openingStockPrintKeepsTheFilter();
    void sheetSavedUnderTheKindOfItsTake_data();
    void sheetSavedUnderTheKindOfItsTake();
    void emptyTakeRefusesTheSave();
    void sheetPrintGroupsByClass();
    void sheetByDrugPrintsLongNamesWhole();
    void closingTheSheetPreviewFocusesNew();
    void stockQueryFiltersOnEnter_data();
    void stockQueryFiltersOnEnter();

private:
    // Owned here and replaced for each run, so bills and opening rows written by one test do not
    // reach the next.
    std::unique_ptr<TestStore> m_store;
};

// The store has to exist before seed() and the add helpers write through conn(), and all of this
// has to be done before a test builds a window. The globals are set again each time because they
// outlive the store.
void TestStocktakingWindows::init()
{
    gSysPara = SysParaInfo();
    m_store = std::make_unique<TestStore>();
    seed(conn());
    // A third class, with stock.
    conn().exec(QStringLiteral("INSERT INTO MediClass (ClassID, ClassName) VALUES ('010103', '中药饮片')"));
    addDrug(conn(), QStringLiteral("1004"), QStringLiteral("010103"));
    // These 2 boxes matter to the totals checked below: with 10 each of 1001 and 1002 they make 22
    // boxes, which at 6 gives 132.00. Changing the quantity breaks those amounts.
    addStock(conn(), Room, QStringLiteral("1004"), QStringLiteral("B1"), m("2"));
    gShopId = QStringLiteral("1000");
    gCurUser = LoginUser();
    gCurUser.UserID = QStringLiteral("0002");
    gCurUser.UserName = QStringLiteral("张三");
    // All 100 positions are set alike, so the outcome of a test does not depend on which right a
    // window looks up among them.
    gCurUser.RightIndex = QString(100, QLatin1Char('1'));
}

// QtTest calls this even when a check has failed and left the test early. The hooks must be
// cleared here because their lambdas capture locals of the test by reference, and those are gone
// by now.
void TestStocktakingWindows::cleanup()
{
    frmAddStockInit::onShown = nullptr;
    PdPrint::onPreview = nullptr;
    m_store.reset();
    gCurUser = LoginUser();
    gSysPara = SysParaInfo();
}

// One story in fixed order: add 100 boxes, refuse the same key, change the row to 8 boxes, delete
// it, then block editing once stock has moved. Each step works on the rows left by the one before.
// The onShown hook plays the user, filling the open dialog and pressing its buttons.
void TestStocktakingWindows::openingStockDialog()
{
    Msg::Script script;
    auto fill = [](frmAddStockInit &d, const QString &unit, const char *qty) {
        // The unit list is filled for 1003 before SetcboUnit picks from it. Drug and warehouse are
        // left to the caller.
        FillMediUnitCbo(d.cboUnit, QStringLiteral("1003"));
        d.SetcboUnit(unit);
        d.txtPrice->setText(QStringLiteral("2.5"));
        d.txtQuan->setText(QString::fromLatin1(qty));
    };
    // Adding: 1003 is not kept by batch, so its batch stays empty.
    frmAddStockInit::onShown = [&](frmAddStockInit &d) {
        chooseStock(d.cboStockID, Room);
        d.txtMediID->setText(QStringLiteral("1003"));
        d.lblMediName->setText(QStringLiteral("药品1003"));
        d.txtBatchNO->setEnabled(false);
        fill(d, QStringLiteral("HE-盒"), "100");
        d.cmdOK_Click();
        QCOMPARE(d.txtMediID->text(), QString());   // ready for the next row
        // After a save the drug is cleared but the warehouse stays chosen, so several rows can be
        // entered for one warehouse in turn.
        QVERIFY(d.cboStockID->currentText().startsWith(Room));
    };
    {
        // Three empty keys open the dialog for a new row; a warehouse with a drug code, as further
        // down, opens an existing one. The braces destroy the dialog before the results are
        // checked.
        frmAddStockInit d;
        QVERIFY(d.InitForm(QString(), QString(), QString()));
    }
    QCOMPARE(script.texts(), QStringList{QStringLiteral("数据保存成功! ")});
    QCOMPARE(logged(QStringLiteral("更新期初库存！")), 1);
    QCOMPARE(boxes(QStringLiteral("1003"), QStringLiteral("")), m("100"));

    // The same key again is refused before any call.
    script.clear();
    frmAddStockInit::onShown = [&](frmAddStockInit &d) {
        chooseStock(d.cboStockID, Room);
        d.txtMediID->setText(QStringLiteral("1003"));
        d.lblMediName->setText(QStringLiteral("药品1003"));
        d.txtBatchNO->setEnabled(false);
        fill(d, QStringLiteral("HE-盒"), "5");
        d.cmdOK_Click();
    };
    {
        frmAddStockInit d;
        d.InitForm(QString(), QString(), QString());
    }
    // A single message means the refusal was not followed by a success text. That the 5 was not
    // booked shows in the next step, where the row still reads 100.000.
    QCOMPARE(script.texts().size(), 1);
    QCOMPARE(script.texts()[0], QStringLiteral("期初库房 [零售库] 中编码为 [1003] 品名为 [药品1003] 批号为 [] 的药品信息！"));

    // Changing to 80 板: 8 盒 exactly.
    script.clear();
    frmAddStockInit::onShown = [&](frmAddStockInit &d) {
        QVERIFY(d.isEdit());
        QCOMPARE(d.txtQuan->text(), QStringLiteral("100.000"));
        // The new quantity replaces the old one instead of adding to it: 80 板 at 10 to a box is 8
        // 盒, and the stock must read 8, not 108.
        d.SetcboUnit(QStringLiteral("BA-板"));
        d.txtQuan->setText(QStringLiteral("80"));
        d.cmdOK_Click();
    };
    {
        frmAddStockInit d;
        QVERIFY(d.InitForm(QStringLiteral("01-零售库"), QStringLiteral("1003"), QString()));
    }
    QCOMPARE(script.texts(), QStringList{QStringLiteral("数据保存成功! ")});
    QCOMPARE(boxes(QStringLiteral("1003"), QStringLiteral("")), m("8"));

    // Deleting removes the row and books its stock out.
    script.clear();
    // The answer is queued before the dialog opens, because CmdDel_Click asks for confirmation
    // while InitForm is still running.
    script.answer(Msg::AnsYes);
    frmAddStockInit::onShown = [](frmAddStockInit &d) { d.CmdDel_Click(); };
    {
        frmAddStockInit d;
        d.InitForm(QStringLiteral("01-零售库"), QStringLiteral("1003"), QString());
    }
    QCOMPARE(script.texts(), (QStringList{QStringLiteral("是否确定册除此药品信息？ "), QStringLiteral("数据删除成功！")}));
    QCOMPARE(boxes(QStringLiteral("1003"), QStringLiteral("")), Money());
    // An invalid value means the query found no row at all. That holds for the whole table because
    // this test had only one opening row.
    QVERIFY(!conn().scalar(QStringLiteral("SELECT MediID FROM StockInit")).isValid());

    // The totals row names no opening row.
    script.clear();
    {
        // The deleting hook from the step before is still set. Had the dialog opened, its
        // confirmation question would show up among the messages, so the single read error also
        // proves that it did not.
        frmAddStockInit d;
        QVERIFY(!d.InitForm(QStringLiteral("合计"), QString(), QString()));
    }
    QCOMPARE(script.texts(), QStringList{QStringLiteral("读取期初库房信息时错误.")});

    // Once a bill booked stock, the list opens nothing.
    StockLedger l(conn());
    // Takes 1 box of 1001 out under a loss bill, which is enough to count as use of the stock. The
    // check on ok makes sure the refusal below has its cause.
    l.setBill(BillKinds::Loss, QStringLiteral("LS1"));
    QVERIFY(l.take(StockLine{Room, QStringLiteral("1001"), QStringLiteral("B1"), QDate(), m("1"), QStringLiteral("HE"),
                             StockLedgerTypes::UnitLevel::Base})
                .ok);
    script.clear();
    // Replaces the deleting hook, so that any opening of the dialog from the list fails the test.
    frmAddStockInit::onShown = [](frmAddStockInit &) { QFAIL("dialog opened"); };
    frmInitStock w;
    w.Add_Click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("已有使用数据不能对期初库存进行修改！")});
}

// The cases work on three opening rows of 10, 12.5 and 9.5, 32 in total. The relation is a
// position in cboCondition: as the expected filters show, 0 is =, 1 is >, 2 is >=, 3 is <, 5 is <>
// and 6 is LIKE.
void TestStocktakingWindows::openingStockListFilters_data()
{
    QTest::addColumn<QStringList>("conditions");   // field|relation index|value, applied in order
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("total");            // 数量 of the totals row
    QTest::addColumn<QString>("filter");
    // The row of exactly 9.5 falls out, leaving 10 + 12.5 = 22.50.
    QTest::newRow("numeric greater") << QStringList{QStringLiteral("数量|1|9.5")} << 2 << "22.50" << "[数量] > 9.5";
    QTest::newRow("text equal") << QStringList{QStringLiteral("药品编码|0|1002")} << 1 << "12.50" << "[药品编码] = '1002'";
    // The value is a single blank, yet the filter shows nothing between the percent signs, so the
    // pattern matches each name and all 32.00 stays.
    QTest::newRow("contains nothing keeps all") << QStringList{QStringLiteral("药品名称|6| ")} << 3 << "32.00"
                                                << "[药品名称] LIKE  '%%'";
    // The first condition keeps all three rows, since 9.5 >= 9.5. The second drops the 10 of batch
    // B1, leaving 12.5 + 9.5 = 22.00. The later condition comes first in the filter text.
    QTest::newRow("two conditions narrow, newest first")
        << QStringList{QStringLiteral("数量|2|9.5"), QStringLiteral("药品批号|5|B1")} << 2 << "22.00"
        << "[药品批号] <> 'B1' And [数量] >= 9.5";
    // Applying a condition again must neither repeat it in the filter text nor change the rows.
    QTest::newRow("same condition twice") << QStringList{QStringLiteral("数量|3|10"), QStringLiteral("数量|3|10")} << 1 << "9.50"
                                          << "[数量] < 10";
    // The empty total is never compared, because the test returns early when no rows are expected.
    QTest::newRow("none left") << QStringList{QStringLiteral("数量|1|100")} << 0 << "" << "[数量] > 100";
}

void TestStocktakingWindows::openingStockListFilters()
{
    QFETCH(QStringList, conditions);
    QFETCH(int, rows);
    QFETCH(QString, total);
    QFETCH(QString, filter);
    // The rows are written before the window is built, which has them in its grid as soon as it is
    // constructed.
    initRow(QStringLiteral("1001"), QStringLiteral("B1"), "2", "10");
    initRow(QStringLiteral("1002"), QStringLiteral("B2"), "2", "12.5");
    initRow(QStringLiteral("1001"), QStringLiteral("B3"), "2", "9.5");
    frmInitStock w;
    QCOMPARE(dataRows(w.grdData), 3);
    for (const QString &c : conditions) {
        w.cboField->setCurrentIndex(w.cboField->findText(c.section(QLatin1Char('|'), 0, 0)));
        w.cboCondition->setCurrentIndex(c.section(QLatin1Char('|'), 1, 1).toInt());
        // Takes everything from the third part on, so a value could itself contain the separator.
        w.txtValue->setText(c.section(QLatin1Char('|'), 2));
        w.cmdField_Click();
    }
    QCOMPARE(w.filterText(), filter);
    QCOMPARE(w.panel2->text(), filter);
    QCOMPARE(dataRows(w.grdData), rows);
    QCOMPARE(w.panel1->text(), QStringLiteral("当前记录:%1行").arg(rows));
    // With nothing left there is no totals row to look at, and the last row would be the wrong one
    // to read.
    if (rows == 0)
        return;
    // Totals and row numbers follow what is left.
    const int last = w.grdData->rows() - 1;
    QCOMPARE(w.grdData->textMatrix(last, 1), QStringLiteral("合计"));
    QCOMPARE(w.grdData->textMatrix(last, 9), total);
    // Numbers run from 1 without gaps, so hiding rows while keeping their old numbers would fail
    // here.
    for (int r = 1; r <= rows; ++r)
        QCOMPARE(w.grdData->textMatrix(r, 0), QString::number(r));

    // A refresh brings back all three rows and drops the filter, in the text as well as in the
    // panel.
    w.RefreshGrid();
    QCOMPARE(dataRows(w.grdData), 3);
    QCOMPARE(w.filterText(), QString());
    QCOMPARE(w.panel2->text(), QString());
}

void TestStocktakingWindows::openingStockPrintKeepsTheFilter()
{
    initRow(QStringLiteral("1001"), QStringLiteral("B1"), "2", "10");
    initRow(QStringLiteral("1002"), QStringLiteral("B2"), "2", "12.5");
    initRow(QStringLiteral("1004"), QStringLiteral("B3"), "2", "9.5");
    Rpt::Report printed;
    // The hook stands in for the preview window and keeps a copy of the report, so it can be
    // examined after printing has returned.
    PdPrint::onPreview = [&](const Rpt::Report &r) { printed = r; };
    frmInitStock w;
    w.cboField->setCurrentIndex(w.cboField->findText(QStringLiteral("数量")));
    w.cboCondition->setCurrentIndex(1);
    w.txtValue->setText(QStringLiteral("9.5"));
    w.cmdField_Click();
    w.PrintStockByGroup();
    // The 9.5 of drug 1004 is not greater than 9.5, so two of three rows reach the report. Had
    // printing read the table afresh without the filter, there would be three.
    QCOMPARE(printed.data.rowCount(), 2);
    QCOMPARE(printed.data.value(0, QStringLiteral("库房")).toString(), QStringLiteral("零售库  类别：西药"));
    QCOMPARE(printed.data.value(1, QStringLiteral("库房")).toString(), QStringLiteral("零售库  类别：中成药"));
    // Quantity 10 at price 2.
    QCOMPARE(printed.data.value(0, QStringLiteral("成本金额")).toString(), QStringLiteral("20.00"));
}

// Both cases switch the option after the take. What counts is the kind chosen when the stock was
// taken, which decides the number's prefix and the detail table.
void TestStocktakingWindows::sheetSavedUnderTheKindOfItsTake_data()
{
    QTest::addColumn<bool>("takeByBatch");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("table");
    QTest::newRow("by batch") << true << "PB" << "PdByBatchNodetail";
    QTest::newRow("by drug, option switched after the take") << false << "PD" << "PDFormDetail";
}

void TestStocktakingWindows::sheetSavedUnderTheKindOfItsTake()
{
    QFETCH(bool, takeByBatch);
    QFETCH(QString, prefix);
    QFETCH(QString, table);
    Msg::Script script;
    frmPDForm w;
    chooseStock(w.cboStock, Room);
    (takeByBatch ? w.OptBatch : w.OptNoBatch)->setChecked(true);
    w.cmdRefresh_Click();
    QCOMPARE(w.grdData->textMatrix(1, frmPDForm::ColMedi), QStringLiteral("1001"));
    QCOMPARE(w.lblMoney->text(), QStringLiteral("132.00元"));   // 22 盒 at 6
    (takeByBatch ? w.OptNoBatch : w.OptBatch)->setChecked(true);
    // Read before saving and compared afterwards: saving a sheet records the count but must not
    // move stock.
    const Money before = boxes(QStringLiteral("1001"), QStringLiteral("B1"));
    w.cmdSave_Click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("单据保存成功！！")});
    QVERIFY2(w.txtFormNo->text().startsWith(prefix), qPrintable(w.txtFormNo->text()));
    QCOMPARE(w.txtFormNo->text().size(), 20);
    // Once saved, the sheet cannot be saved a second time, and printing becomes possible.
    QVERIFY(!w.cmdSave->isEnabled());
    QVERIFY(w.cmdPrint->isEnabled());
    // One detail line for each of the three stocked drugs.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE PDFormNo = ?").arg(table), {w.txtFormNo->text()}).toInt(), 3);
    QCOMPARE(boxes(QStringLiteral("1001"), QStringLiteral("B1")), before);

    // Loaded again, in the smallest unit the sheet was not taken in.
    const QString no = w.txtFormNo->text();
    // Clears the window first, so the values checked after loading can only come from the stored
    // sheet. The load method has to match the kind of the take, as each kind has its own detail
    // table.
    w.cmdNew_Click();
    QCOMPARE(w.txtFormNo->text(), QString());
    (takeByBatch ? w.LoadBatchForm(no) : w.LoadPDForm(no));
    QCOMPARE(w.txtFormNo->text(), no);
    QCOMPARE(w.grdData->textMatrix(1, frmPDForm::ColStock), QStringLiteral("10.0000"));
    QCOMPARE(w.lblMoney->text(), QStringLiteral("132.00元"));
}

// Warehouse 02 holds no stock. The take reports it, and the save is then refused without giving
// out a form number or writing a row to PDForm; the save button stays enabled for another try.
void TestStocktakingWindows::emptyTakeRefusesTheSave()
{
    Msg::Script script;
    frmPDForm w;
    chooseStock(w.cboStock, QStringLiteral("02"));
    w.cmdRefresh_Click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("没有要盘点的库存数据！")});
    QCOMPARE(w.lblMoney->text(), QStringLiteral("0.00元"));
    script.clear();
    w.cmdSave_Click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("没有盘点信息，不能保存...")});
    QCOMPARE(w.txtFormNo->text(), QString());
    QVERIFY(w.cmdSave->isEnabled());
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM PDForm")).toInt(), 0);
}

void TestStocktakingWindows::sheetPrintGroupsByClass()
{
    Msg::Script script;
    Rpt::Report printed;
    PdPrint::onPreview = [&](const Rpt::Report &r) { printed = r; };
    frmPDForm w;
    chooseStock(w.cboStock, Room);
    w.OptBatch->setChecked(true);
    w.cmdRefresh_Click();
    w.cmdSave_Click();
    // The unit changes after the save, so the print has to convert by itself: 10 boxes come out as
    // 1200 pieces, 120 to a box.
    w.CboUnitType->setCurrentIndex(2);   // printed in 片
    w.cmdPrint_Click();
    QCOMPARE(printed.name, QStringLiteral("RptDJPDByBatch"));
    QCOMPARE(printed.data.rowCount(), 3);
    // A set, because the order of the classes does not matter here. Three rows and three different
    // classes mean one line in each group.
    QSet<QString> classes;
    for (int r = 0; r < printed.data.rowCount(); ++r)
        classes << printed.data.value(r, QStringLiteral("ClassName")).toString();
    QCOMPARE(classes, (QSet<QString>{QStringLiteral("西药"), QStringLiteral("中成药"), QStringLiteral("中药饮片")}));
    QCOMPARE(printed.data.value(0, QStringLiteral("当前库存数量")).toString(), QStringLiteral("1200.000"));
    QVERIFY(printed.control(QStringLiteral("ShopName")).caption.endsWith(QStringLiteral("按批号盘点单据报表")));
    const Rpt::Control &head = printed.control(QStringLiteral("ShopName"));
    QVERIFY2(head.left > 0 && head.width < 8000, qPrintable(QStringLiteral("%1 %2").arg(head.left).arg(head.width)));
    QCOMPARE(printed.control(QStringLiteral("FormNo")).caption, QStringLiteral("盘点单号：") + w.txtFormNo->text());
}

// The sheet by drug has a batch column blank on every line: its width goes to
// a drug name as long as real ones, which prints whole; the caption stays.
void TestStocktakingWindows::sheetByDrugPrintsLongNamesWhole()
{
    const QString name = QStringLiteral("复方甘草酸苷注射液(小儿专用型)");
    // The name is changed before the take, so that the sheet picks up the long one.
    conn().exec(QStringLiteral("UPDATE MediInfo SET MediName = ? WHERE MediID = '1001'"), {name});
    Msg::Script script;
    Rpt::Report printed;
    PdPrint::onPreview = [&](const Rpt::Report &r) { printed = r; };
    frmPDForm w;
    w.resize(1024, 768);
    chooseStock(w.cboStock, Room);
    w.OptNoBatch->setChecked(true);
    w.cmdRefresh_Click();
    w.cmdSave_Click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("单据保存成功！！")});
    script.clear();
    w.cmdPrint_Click();
    QCOMPARE(printed.name, QStringLiteral("RptDJPDFormCOPY"));
    // Without room from the batch column the name would not fit.
    const int pageRoom = printed.page.printableWidth() - printed.table.width;
    // Guards the test itself: the name with padding on both sides must be wider than its column
    // plus all free page width. If a wider column or page made it fit anyway, the checks below
    // would pass without proving anything about the batch column.
    QVERIFY2(Rpt::textWidth(name, printed.control(QStringLiteral("txt药品名称")).font) + 2 * Rpt::CellPadding + 1
                 > printed.control(QStringLiteral("txt药品名称")).width + pageRoom,
             qPrintable(QString::number(pageRoom)));
    // Laid out here because the hook took the report before any preview could do it.
    const Rpt::PlacedDocument doc = Rpt::paginate(printed);
    QStringList names, cut;
    bool batchCaption = false;
    for (const Rpt::PlacedPage &page : doc.pages)
        for (const Rpt::DrawnText &t : Rpt::drawnTexts(page)) {
            if (t.control == QStringLiteral("txt药品名称"))
                names << t.text;
            // Collects shortened text from any control, so widening the name column at the cost of
            // a neighbour is caught too.
            if (t.cut)
                cut << t.control + QLatin1Char(' ') + t.text;
            batchCaption = batchCaption || (t.control == QStringLiteral("Lbl批号") && t.text == QStringLiteral("批号"));
        }
    QVERIFY2(names.contains(name), qPrintable(names.join(QLatin1Char('|'))));
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    QVERIFY(batchCaption);
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join(QLatin1Char('|'))));
}

// The sheet's preview is modal: once it closes, the cursor is on 新建(&N).
void TestStocktakingWindows::closingTheSheetPreviewFocusesNew()
{
    Msg::Script script;
    frmPDForm w;
    w.resize(1024, 700);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    chooseStock(w.cboStock, Room);
    w.OptBatch->setChecked(true);
    w.cmdRefresh_Click();
    w.cmdSave_Click();
    QVERIFY(w.cmdNew->isEnabled());
    // Focus is put somewhere else first; otherwise the button might have held it all along and the
    // final check would prove nothing.
    w.grdData->setFocus();
    int closed = 0;
    // cmdPrint_Click does not return while the modal preview is open, so nothing after it could
    // close the dialog. The timer still fires inside the dialog's loop, looks for a visible
    // preview every 50 ms and rejects it.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &w, [&] {
        for (QWidget *t : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QPrintPreviewDialog *>(t); d && d->isVisible()) {
                d->reject();
                ++closed;
            }
    });
    poll.start(50);
    w.cmdPrint_Click();
    poll.stop();
    // Exactly one preview was opened and closed. With 0, the print never showed one.
    QCOMPARE(closed, 1);
    // Retries for a while, since focus may move only after pending events have run. Asking the
    // window instead of the application keeps the check independent of which window is active.
    QTRY_COMPARE(w.focusWidget(), w.cmdNew);
    QCOMPARE(script.texts(), QStringList{QStringLiteral("单据保存成功！！")});
}

void TestStocktakingWindows::stockQueryFiltersOnEnter_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("relation");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("rows");
    // Help codes 91001, 91002, 91004 compare as texts.
    QTest::newRow("help code less, as text") << "助记符2" << 3 << "91002" << 1;
    QTest::newRow("help code less or equal") << "助记符2" << 4 << "91002" << 2;
    // Compared as numbers, 10.0 matches both stocks of 10 and leaves out the 2 of drug 1004. As
    // text it would match none.
    QTest::newRow("numeric equal 10.0 = 10") << "库存数量" << 0 << "10.0" << 2;
    QTest::newRow("text equal is case-sensitive") << "药品名称" << 0 << "药品1001" << 1;
    QTest::newRow("contains") << "药品批号" << 6 << "B" << 3;
}

void TestStocktakingWindows::stockQueryFiltersOnEnter()
{
    QFETCH(QString, field);
    QFETCH(int, relation);
    QFETCH(QString, value);
    QFETCH(int, rows);
    Msg::Script script;
    Frm_BrowPD w;
    w.show();
    chooseStock(w.cboStock, Room);
    w.cmdRefresh_Click();
    QCOMPARE(w.grdData->rows() - 1, 3);
    QCOMPARE(w.grdData->textMatrix(1, Frm_BrowPD::ColHelp2), QStringLiteral("91001"));
    w.cboField->setCurrentIndex(w.cboField->findText(field));
    w.cboCondition->setCurrentIndex(relation);
    w.txtValue->setText(value);
    // Pressing Enter in the value box is what applies the filter; no button is clicked.
    QTest::keyClick(w.txtValue, Qt::Key_Return);
    int left = 0;
    // Counts rows that carry a drug code, so blank lines are ignored. The column numbers come from
    // frmPDForm, so the drug and stock columns of both grids must stay in the same places.
    for (int r = 1; r < w.grdData->rows(); ++r)
        if (!w.grdData->textMatrix(r, frmPDForm::ColMedi).isEmpty())
            ++left;
    QCOMPARE(left, rows);
    // Numbers and the stock value follow what is left.
    for (int r = 1; r <= rows; ++r)
        QCOMPARE(w.grdData->textMatrix(r, 0), QString::number(r));
    // The expected value is worked out again from the visible rows at price 6. With 91001 alone
    // left it is 10 x 6 = 60.00, with both stocks of 10 it is 120.00, and with all three rows
    // 132.00.
    Money sum;
    for (int r = 1; r <= rows; ++r)
        sum += *Money::parse(w.grdData->textMatrix(r, frmPDForm::ColStock)) * m("6");
    QCOMPARE(w.lblMoney->text(), sum.toString(2) + QStringLiteral("元"));
    QVERIFY(script.texts().isEmpty());
}

// Supplies main() with a QApplication, which the widgets need. The include after it is required
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestStocktakingWindows)
#include "tst_stocktaking_windows.moc"
