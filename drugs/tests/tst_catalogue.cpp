// The drug catalogue against a store database: class listing, the field
// filter, new drugs from the editor, print and export, the switch to
// batch-number management with its stock merge, the supervised-drug list and
// the special-price mark.
#include "BaseDialogTestSupport.h"
#include "DataEnv.h"
#include "DemoStore.h"
#include "DrugsWindows.h"
#include "FlexGrid.h"
#include "FrmJgMedi.h"
#include "FrmSetTjMedi.h"
#include "Globals.h"
#include "ReportFilter.h"
#include "MessageService.h"
#include "Money.h"
#include "RptModel.h"
#include "StockLedger.h"
#include "TestSupport.h"
#include "WindowRegistry.h"
#include "frmMedi.h"
#include "frmMediInfo.h"
#include "modCorvalis.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

namespace {
// The refusal a branch store gets. Tests that set gShopId to "0001" expect exactly this text, from
// the batch switch as well as from the special-price dialog.
const QString HeadOfficeOnly = QStringLiteral("本店不是总店,没有建立基本信息的权限！");

// Finds a column by its caption in row 0, so a test does not depend on column positions. Rows with
// a blank column 1 are skipped, which leaves out the blank row of an empty grid. An unknown
// caption gives an empty list, just as a grid without data does.
QStringList column(FlexGrid *g, const QString &caption)
{
    int col = -1;
    for (int c = 1; c < g->cols(); ++c)
        if (g->textMatrix(0, c) == caption)
            col = c;
    QStringList out;
    for (int r = 1; r < g->rows() && col > 0; ++r)
        if (!g->textMatrix(r, 1).isEmpty())
            out << g->textMatrix(r, col);
    return out;
}
}

// Each test function, and each row of a data-driven one, runs between its own init() and
// cleanup(), so a test may change stored rows without disturbing the next one.
class TestCatalogue : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void classClickAndRoot();
    void filter_data();
    void filter();
    void filterHistory();
    void addNewInfoFollowsTheNode();
    void altNEditsThenRefreshes();
    void printGroupsByClassAndExport();
    void batchSwitch_data();
    void batchSwitch();
    void batchSwitchRefusals_data();
    void batchSwitchRefusals();
    void supervisedList();
    void specialPrice_data();
    void specialPrice();
    void demoWalk();

private:
    Connection &conn() { return m_store->conn(); }
    // Cost is in stored form, ten thousandths of a unit: 125000 is 12.5. The default batchSale of
    // 1 makes a drug batch-managed, so the switch tests pass 0 to get one that is not.
    void addDrug(const QString &id, const QString &name, const QString &classId, qint64 cost = 0,
                 const QString &ename = QString(), int batchSale = 1);
    frmMediInfo *openCatalogue();
    void clickClass(frmMediInfo *w, const QString &code);
    void filterBy(frmMediInfo *w, const QString &field, const QString &relation, const QString &value);
    std::unique_ptr<TestStore> m_store;
};

// Builds a new store, the globals, the window registrations and seven drugs. Counts expected
// elsewhere, such as 7 rows at the root, rest on this set, so a drug added here changes them.
void TestCatalogue::init()
{
    m_store = std::make_unique<TestStore>();
    gShopId = QStringLiteral("1000");
    gCurUser.UserID = QStringLiteral("0001");
    gSysPara = SysParaInfo();
    gSysPara.ShopName = QStringLiteral("测试药房");
    DrugsWindows::registerAll();
    Connection &c = conn();
    c.exec(QStringLiteral("INSERT INTO MediUnit (UnitID, UnitName) VALUES ('01', ?), ('03', ?)"),
           {QStringLiteral("片"), QStringLiteral("盒")});
    // 盒x10[片], the box being the base unit: 5 片 is half a box.
    c.exec(QStringLiteral("INSERT INTO UnitConvertForm (UnitConvertID, Name, HelpCode) VALUES ('00001', ?, 'h10p')"),
           {QStringLiteral("盒x10[片]")});
    // One 盒 equals ten 片 and carries the IsBase mark, so 505 片 read as 50.50 in both the base and
    // the maximum unit. batchSwitchRefusals() clears the mark to make the merge fail.
    c.exec(QStringLiteral("INSERT INTO UnitConvertDetail (UnitConvertId, UnitID, Levels, Quantity, IsBase) VALUES "
                          "('00001', '01', 1, ?, 0), ('00001', '03', 2, ?, 1)"),
           {Money::fromInt(1).toStored(), Money::fromInt(10).toStored()});
    // Each level adds two digits, so a class code begins with its parent's: 010101 lies under
    // 0101, and that under 01.
    c.exec(QStringLiteral("INSERT INTO MediClass (ClassID, ClassName) VALUES ('01', ?), ('0101', ?), ('010101', ?), "
                          "('010102', ?), ('02', ?), ('0201', ?), ('020101', ?)"),
           {QStringLiteral("西药"), QStringLiteral("抗生素"), QStringLiteral("青霉素类"), QStringLiteral("头孢类"),
            QStringLiteral("中成药"), QStringLiteral("感冒药"), QStringLiteral("颗粒剂")});
    c.exec(QStringLiteral("INSERT INTO Factory (FactoryID, FactoryName, ShortName) VALUES ('201', ?, 'HK')"),
           {QStringLiteral("华康制药有限公司")});
    c.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName, StockType) VALUES ('1', ?, 2), ('2', ?, 0)"),
           {QStringLiteral("中心药库"), QStringLiteral("零售柜")});
    // The costs sit on and beside the limits used in filter_data(): this drug costs exactly 12.5,
    // 1002 exactly 9, and 1003 just over at 12.51.
    addDrug(QStringLiteral("1001"), QStringLiteral("阿莫西林胶囊"), QStringLiteral("010101"), 125000, QStringLiteral("Amoxicillin"));
    addDrug(QStringLiteral("1002"), QStringLiteral("青霉素V钾片"), QStringLiteral("010101"), 90000);
    addDrug(QStringLiteral("1003"), QStringLiteral("头孢拉定胶囊"), QStringLiteral("010102"), 125100);
    addDrug(QStringLiteral("2001"), QStringLiteral("感冒清热颗粒"), QStringLiteral("020101"), 300000, QStringLiteral("GANMAO"));
    addDrug(QStringLiteral("2002"), QStringLiteral("复方感冒灵"), QStringLiteral("020101"), 50000);
    // This name holds both LIKE wildcards and a quote, while 2004 below has plain letters in the
    // place of % and _. A filter that let the wildcards act as such would return more than 2003.
    addDrug(QStringLiteral("2003"), QStringLiteral("感冒%_'特效"), QStringLiteral("020101"), 10000);
    addDrug(QStringLiteral("2004"), QStringLiteral("感冒xx特效"), QStringLiteral("020101"), 10000);
}

// The windows are closed while their database still exists, and the store goes last. The two
// static members outlive the window, so they are cleared for the next test.
void TestCatalogue::cleanup()
{
    closeAllWindows();
    // The print test installs a lambda that refers to its own local variables. Those are gone by
    // now, so the hook must not stay set.
    frmMediInfo::onPreview = nullptr;
    frmMediInfo::exportFileName.clear();
    m_store.reset();
}

// Adds one drug with its price row. Factory 201, rule 00001 and units 01 and 03 have to exist
// already; init() inserts them. An empty ename is stored as NULL, not as empty text.
void TestCatalogue::addDrug(const QString &id, const QString &name, const QString &classId, qint64 cost,
                            const QString &ename, int batchSale)
{
    conn().exec(QStringLiteral("INSERT INTO MediInfo (MediID, MediName, EMediName, ClassID, FactID, UnitConvertID, "
                               "DefaultUnit, BaseUnitID, MinUnitID, MaxUnitID, BaseCostPrice, BatchSale, AllowNo) "
                               "VALUES (?, ?, ?, ?, '201', '00001', '03', '03', '01', '03', ?, ?, ?)"),
                {id, name, ename.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(ename), classId, cost,
                 batchSale, QStringLiteral("国药准字H%1").arg(id)});
    conn().exec(QStringLiteral("INSERT INTO MediPriceInfo (MediID, UnitID, SalePrice, BatchPrice, BatchPrice1, BatchPrice2) "
                               "VALUES (?, '03', ?, ?, ?, ?)"),
                {id, 200000, 180000, 170000, 160000});
}

// Gives null when the registry returns nothing or a window of another type, so the first use in a
// test is checked with QVERIFY.
frmMediInfo *TestCatalogue::openCatalogue()
{
    auto *w = dynamic_cast<frmMediInfo *>(WindowRegistry::instance(QStringLiteral("frmMediInfo")));
    if (w)
        w->show();
    return w;
}

// Calls the click handler directly, without mouse events. Tree keys are the class code behind an
// A, or R for the root, so an empty code selects the root.
void TestCatalogue::clickClass(frmMediInfo *w, const QString &code)
{
    QTreeWidgetItem *node = TreeNodeByKey(w->tvwClass, code.isEmpty() ? QStringLiteral("R") : QLatin1Char('A') + code);
    QVERIFY(node);
    w->tvwClass_NodeClick(node);
}

// findText() gives -1 for a text the box does not have. The check catches that before the value is
// entered, so a misspelt caption fails the test.
void TestCatalogue::filterBy(frmMediInfo *w, const QString &field, const QString &relation, const QString &value)
{
    w->cboField->setCurrentIndex(w->cboField->findText(field));
    w->cboCondition->setCurrentIndex(w->cboCondition->findText(relation));
    QVERIFY(w->cboField->currentIndex() >= 0 && w->cboCondition->currentIndex() >= 0);
    w->txtValue->setText(value);
    w->cmdField_Click();
}

// Goes from a leaf class to a middle class, the root and an empty class. No answers are queued,
// and the check at the end shows that no message came up.
void TestCatalogue::classClickAndRoot()
{
    Msg::Script script;
    frmMediInfo *w = openCatalogue();
    QVERIFY(w);
    QCOMPARE(w->tvwClass->currentItem()->text(0), QStringLiteral("药品类别"));
    clickClass(w, QStringLiteral("010101"));
    QCOMPARE(column(w->grdData, QStringLiteral("药品编码")), (QStringList{"1001", "1002"}));
    QCOMPARE(w->panel1->text(), QStringLiteral("当前记录:2行"));
    QCOMPARE(column(w->grdData, QStringLiteral("药品类别")).first(), QStringLiteral("青霉素类"));
    // A middle class lists its sub-classes' drugs; the root every drug.
    clickClass(w, QStringLiteral("01"));
    QCOMPARE(column(w->grdData, QStringLiteral("药品编码")), (QStringList{"1001", "1002", "1003"}));
    // Without a class the drug belongs to no node below the root, yet the root must still list it:
    // three drugs under 01 and four others make the 7 expected.
    conn().exec(QStringLiteral("UPDATE MediInfo SET ClassID = NULL WHERE MediID = '2004'"));
    clickClass(w, QString());
    QCOMPARE(column(w->grdData, QStringLiteral("药品编码")).size(), 7);
    QCOMPARE(w->panel1->text(), QStringLiteral("当前记录:7行"));
    // A class without drugs.
    conn().exec(QStringLiteral("INSERT INTO MediClass (ClassID, ClassName) VALUES ('03', ?)"), {QStringLiteral("空")});
    // The INSERT goes past the window. EditNode() with true adds the node that the next click
    // looks up as A03.
    w->EditNode(QStringLiteral("03"), QStringLiteral("空"), true);
    clickClass(w, QStringLiteral("03"));
    QCOMPARE(w->panel1->text(), QStringLiteral("当前记录:0行"));
    w->EditNode(QStringLiteral("03"), QStringLiteral("空类"), false);
    QCOMPARE(TreeNodeByKey(w->tvwClass, QStringLiteral("A03"))->text(0), QStringLiteral("03-空类"));
    // The field list: columns 1 to 30 without the bundle flag.
    QCOMPARE(w->cboField->count(), 29);
    QCOMPARE(w->cboField->findText(QStringLiteral("是否为捆绑药品")), -1);
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join('|')));
}

// The condition column is the status text, with the value exactly as typed. It differs from the
// search itself: %, _ and the quote stand bare in the text but must match as ordinary characters.
void TestCatalogue::filter_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("relation");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QStringList>("codes");
    // filter() has class 010101 open at this point, while the four hits are filed under 020101, so
    // the filter must search past the selected class.
    QTest::newRow("contains, any class") << "药品名称" << "含有" << "感冒" << "[药品名称] LIKE '%感冒%'"
                                         << QStringList{"2001", "2002", "2003", "2004"};
    QTest::newRow("percent literal") << "药品名称" << "含有" << "%" << "[药品名称] LIKE '%%%'" << QStringList{"2003"};
    QTest::newRow("underscore literal") << "药品名称" << "含有" << "%_" << "[药品名称] LIKE '%%_%'" << QStringList{"2003"};
    QTest::newRow("quote literal") << "药品名称" << "含有" << "'特" << "[药品名称] LIKE '%'特%'" << QStringList{"2003"};
    QTest::newRow("case ignored") << "英文名称" << "含有" << "ganMao" << "[英文名称] LIKE '%ganMao%'" << QStringList{"2001"};
    QTest::newRow("equal text") << "药品编码" << "等于" << "1003" << "[药品编码] = '1003'" << QStringList{"1003"};
    // Money, not text: "9.0000" would sort above "12.5" as text.
    QTest::newRow("cost above 12.5") << "基本成本价" << "大于" << "12.5" << "[基本成本价] > 12.5"
                                     << QStringList{"1003", "2001"};
    // The limit itself counts: 1002 costs exactly 9 and is in. In the row above, 1001 costs
    // exactly 12.5 and is out, while 1003 at 12.51 is in.
    QTest::newRow("cost at most 9") << "基本成本价" << "小于等于" << "9" << "[基本成本价] <= 9"
                                    << QStringList{"2002", "2003", "2004", "1002"};
}

void TestCatalogue::filter()
{
    QFETCH(QString, field);
    QFETCH(QString, relation);
    QFETCH(QString, value);
    QFETCH(QString, condition);
    QFETCH(QStringList, codes);
    Msg::Script script;
    frmMediInfo *w = openCatalogue();
    clickClass(w, QStringLiteral("010101"));
    filterBy(w, field, relation, value);
    QStringList got = column(w->grdData, QStringLiteral("药品编码"));
    got.sort();
    codes.sort();
    QCOMPARE(got, codes);
    QCOMPARE(w->panel2->text(), condition);
    QCOMPARE(w->panel1->text(), QStringLiteral("当前记录:%1行").arg(codes.size()));
    QVERIFY(script.shown().isEmpty());
}

void TestCatalogue::filterHistory()
{
    Msg::Script script;
    frmMediInfo *w = openCatalogue();
    filterBy(w, QStringLiteral("药品名称"), QStringLiteral("含有"), QStringLiteral("感冒"));
    QCOMPARE(column(w->grdData, QStringLiteral("药品编码")).size(), 4);
    // The same single condition again runs nothing: a drug added meanwhile stays unseen.
    addDrug(QStringLiteral("2005"), QStringLiteral("感冒灵胶囊"), QStringLiteral("020101"));
    // 2005 also matches 感冒, so running the query again would give 5 rows.
    filterBy(w, QStringLiteral("药品名称"), QStringLiteral("含有"), QStringLiteral("感冒"));
    QCOMPARE(column(w->grdData, QStringLiteral("药品编码")).size(), 4);
    // A second condition: the status shows both, the grid the second alone.
    filterBy(w, QStringLiteral("药品编码"), QStringLiteral("等于"), QStringLiteral("1001"));
    QCOMPARE(column(w->grdData, QStringLiteral("药品编码")), QStringList{"1001"});
    QCOMPARE(w->panel2->text(), QStringLiteral("[药品名称] LIKE '%感冒%' And [药品编码] = '1001'"));
    // A value the money field cannot take filters nothing.
    filterBy(w, QStringLiteral("基本成本价"), QStringLiteral("大于"), QStringLiteral("abc"));
    QCOMPARE(column(w->grdData, QStringLiteral("药品编码")), QStringList{"1001"});
    // Refresh forgets the history and keeps the lists' choice.
    gReportFilter = QStringLiteral("x");
    w->tbCommand_ButtonClick(QStringLiteral("Refresh"));
    QVERIFY(w->filterHistory().isEmpty());
    QVERIFY(gReportFilter.isEmpty());
    QCOMPARE(w->cboField->currentText(), QStringLiteral("基本成本价"));
    // The seven drugs from init() and 2005 make 8. No class was clicked in this test, so the root
    // listing comes back.
    QCOMPARE(column(w->grdData, QStringLiteral("药品编码")).size(), 8);
    QVERIFY(script.shown().isEmpty());
}

// Plays the part of an editor reporting a saved drug. The drugs are written straight to the
// database, so the open grid learns of them through AddNewInfo().
void TestCatalogue::addNewInfoFollowsTheNode()
{
    Msg::Script script;
    frmMediInfo *w = openCatalogue();
    clickClass(w, QStringLiteral("010101"));
    addDrug(QStringLiteral("1009"), QStringLiteral("氨苄西林胶囊"), QStringLiteral("010101"));
    addDrug(QStringLiteral("1010"), QStringLiteral("头孢氨苄片"), QStringLiteral("010102"));
    auto row = [](const QString &id) { return DataEnv::instance().open(QStringLiteral("MediInfoSel"), {id}); };
    // 010102 is neither the selected class nor below it, so this drug must not appear. The next
    // call names the right class but hands over columns without a row, which must be ignored too.
    w->AddNewInfo(QStringLiteral("010102"), row(QStringLiteral("1010")));
    w->AddNewInfo(QStringLiteral("010101"), RowSet(row(QStringLiteral("1009")).columns(), {}));
    QCOMPARE(column(w->grdData, QStringLiteral("药品编码")), (QStringList{"1001", "1002"}));
    w->AddNewInfo(QStringLiteral("010101"), row(QStringLiteral("1009")));
    QCOMPARE(column(w->grdData, QStringLiteral("药品编码")), (QStringList{"1001", "1002", "1009"}));
    QCOMPARE(column(w->grdData, QStringLiteral("药品名称")).last(), QStringLiteral("氨苄西林胶囊"));
    QCOMPARE(w->panel1->text(), QStringLiteral("当前记录:3行"));
    // An empty grid takes the drug into its first row; the root takes every class.
    clickClass(w, QString());
    w->AddNewInfo(QStringLiteral("010102"), row(QStringLiteral("1010")));
    QCOMPARE(column(w->grdData, QStringLiteral("药品编码")).last(), QStringLiteral("1010"));
    conn().exec(QStringLiteral("INSERT INTO MediClass (ClassID, ClassName) VALUES ('03', ?)"), {QStringLiteral("空")});
    w->EditNode(QStringLiteral("03"), QStringLiteral("空"), true);
    clickClass(w, QStringLiteral("03"));
    // The row's own class is 010102, but the call says 03 and the drug is taken, so the code
    // passed in decides. The two grid rows afterwards are the captions and the filled first row;
    // nothing was appended below it.
    w->AddNewInfo(QStringLiteral("03"), row(QStringLiteral("1010")));
    QCOMPARE(w->grdData->rows(), 2);
    QCOMPARE(w->grdData->textMatrix(1, 1), QStringLiteral("1010"));
}

// altKey() opens a modal editor and returns after it closes, so the work inside the dialog has to
// be queued beforehand.
void TestCatalogue::altNEditsThenRefreshes()
{
    Msg::Script script;
    frmMediInfo *w = openCatalogue();
    clickClass(w, QStringLiteral("010101"));
    w->grdData->setRow(2);
    QString opened;
    // The timer fires in the editor's own event loop, while altKey() still keeps these locals
    // alive. If it never ran, opened would stay empty and the comparison below would fail.
    QTimer::singleShot(0, [&] {
        auto *editor = qobject_cast<frmMedi *>(QApplication::activeModalWidget());
        QVERIFY(editor);
        opened = editor->txtMediID->text();
        QVERIFY(editor->editFlag);
        conn().exec(QStringLiteral("UPDATE MediInfo SET MediName = ? WHERE MediID = '1002'"), {QStringLiteral("青霉素V钾片(新)")});
        // The editor is dismissed without saving, so the new name can reach the grid only if the
        // catalogue reads the database again after closing.
        editor->reject();
    });
    w->altKey(Qt::Key_N);
    QCOMPARE(opened, QStringLiteral("1002"));
    QCOMPARE(column(w->grdData, QStringLiteral("药品名称")).at(1), QStringLiteral("青霉素V钾片(新)"));
    QVERIFY(w->tbCommand->isEnabled());
}

void TestCatalogue::printGroupsByClassAndExport()
{
    Msg::Script script;
    frmMediInfo *w = openCatalogue();
    Rpt::Report shown;
    int previews = 0;
    // The hook copies each report and counts the calls, so a print that is refused shows up as an
    // unchanged count.
    frmMediInfo::onPreview = [&](const Rpt::Report &r) {
        shown = r;
        ++previews;
    };
    clickClass(w, QStringLiteral("01"));
    w->tbCommand_ButtonClick(QStringLiteral("Print"));
    QCOMPARE(previews, 1);
    QCOMPARE(shown.control(QStringLiteral("Label15")).caption, QStringLiteral("测试药房药品信息"));
    QStringList classes, codes;
    for (int r = 0; r < shown.data.rowCount(); ++r) {
        classes << shown.data.value(r, QStringLiteral("类别")).toString();
        codes << shown.data.value(r, QStringLiteral("编码")).toString();
    }
    QCOMPARE(classes, (QStringList{"青霉素类", "青霉素类", "头孢类"}));
    QCOMPARE(codes, (QStringList{"1001", "1002", "1003"}));
    QCOMPARE(shown.data.value(0, QStringLiteral("售价")).toString(), QStringLiteral("20.00"));
    // The group footer counts the class's drugs.
    const Rpt::Control &count = shown.control(QString::fromUtf8("FunSelAllMediInfo_Footer名称"));
    QVERIFY(count.visible);
    QCOMPARE(count.function, Rpt::FunctionKind::Count);
    QCOMPARE(shown.section(QStringLiteral("SelAllMediInfo_Header")).groupBy, QStringList{"类别"});

    // A class without drugs has nothing to print.
    conn().exec(QStringLiteral("INSERT INTO MediClass (ClassID, ClassName) VALUES ('03', ?)"), {QStringLiteral("空")});
    w->EditNode(QStringLiteral("03"), QStringLiteral("空"), true);
    clickClass(w, QStringLiteral("03"));
    w->tbCommand_ButtonClick(QStringLiteral("Print"));
    QCOMPARE(previews, 1);
    QCOMPARE(script.texts(), QStringList{"没有要打印的数据！"});

    // The directory and the exported file are removed when dir goes out of scope. The path is set
    // in advance, and cleanup() clears it again.
    QTemporaryDir dir;
    frmMediInfo::exportFileName = dir.filePath(QStringLiteral("drugs.xlsx"));
    clickClass(w, QStringLiteral("010101"));
    w->tbCommand_ButtonClick(QStringLiteral("OutPut"));
    QVERIFY(QFileInfo(frmMediInfo::exportFileName).size() > 0);
    QCOMPARE(w->recordset().count(), 2);
}

// Drug 3001 held as 盒x10[片]: warehouse 1 two batches, warehouse 2 one.
void TestCatalogue::batchSwitch_data()
{
    QTest::addColumn<int>("batchSale");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("merged");
    QTest::newRow("not batch-managed, yes") << 0 << int(Msg::AnsYes) << true;
    // Answering yes for a drug that is already batch-managed still reports success, but its
    // separate batches must survive.
    QTest::newRow("already batch-managed") << 1 << int(Msg::AnsYes) << false;
    QTest::newRow("answer no") << 0 << int(Msg::AnsNo) << false;
}

// Switches drug 3001 and checks messages, flag and stock rows. A merge may change how the stock is
// split into batches, never its total.
void TestCatalogue::batchSwitch()
{
    QFETCH(int, batchSale);
    QFETCH(int, answer);
    QFETCH(bool, merged);
    addDrug(QStringLiteral("3001"), QStringLiteral("维生素C片"), QStringLiteral("010102"), 0, QString(), batchSale);
    {
        Transaction t(conn());
        StockLedger l(conn());
        // 30.5 and 20 boxes (305 and 200 片), then 5 boxes.
        l.add({QStringLiteral("1"), QStringLiteral("3001"), QStringLiteral("A1"), QDate(2027, 5, 1), Money::fromInt(305), QString(),
               StockLedgerTypes::UnitLevel::Min});
        l.add({QStringLiteral("1"), QStringLiteral("3001"), QStringLiteral("B2"), QDate(2026, 12, 31), Money::fromInt(20), QString(),
               StockLedgerTypes::UnitLevel::Base});
        l.add({QStringLiteral("2"), QStringLiteral("3001"), QStringLiteral("C3"), QDate(2027, 1, 1), Money::fromInt(5), QString(),
               StockLedgerTypes::UnitLevel::Base});
        t.commit();
    }
    // Turns each stock row into one line: warehouse, batch, expiry date, then the quantity in
    // smallest, base and largest unit. The fixed order makes before and after comparable.
    auto rows = [this] {
        QStringList out;
        const RowSet rs = conn().query(QStringLiteral("SELECT StockID, BatchNo, usefuldate, MinConvert, BaseConvert, "
                                                      "MaxConvert FROM Stock WHERE MediID = '3001' ORDER BY StockID, BatchNo"));
        for (int r = 0; r < rs.count(); ++r)
            out << QStringLiteral("%1 %2 %3 %4 %5 %6")
                       .arg(rs.value(r, 0).toString(), rs.value(r, 1).toString(), rs.value(r, 2).toDate().toString(Qt::ISODate),
                            Money::fromStored(rs.value(r, 3)).toString(1), Money::fromStored(rs.value(r, 4)).toString(2),
                            Money::fromStored(rs.value(r, 5)).toString(2));
        return out;
    };
    const QStringList before = rows();
    // 305, 200 and 50 片 make 555, kept as 5550000. Comparing the stored integers would show a
    // difference of even one ten thousandth.
    const qlonglong totalBefore = conn().scalar(QStringLiteral("SELECT SUM(MinConvert) FROM Stock")).toLongLong();

    Msg::Script script;
    // Has to be queued before the click, because the question is asked and answered inside
    // MnuDeleMedi_Click().
    script.answer(answer);
    frmMediInfo *w = openCatalogue();
    clickClass(w, QStringLiteral("010102"));
    w->grdData->setRow(2);
    QCOMPARE(w->grdData->textMatrix(2, 1), QStringLiteral("3001"));
    w->MnuDeleMedi_Click();
    QStringList expectedTexts{QStringLiteral("您确定将药品编码为:3001的药品设置成批号管理吗？")};
    if (answer == Msg::AnsYes)
        expectedTexts << QStringLiteral("批号管理设置成功！");
    QCOMPARE(script.texts(), expectedTexts);
    QCOMPARE(column(w->grdData, QStringLiteral("是否管理批号")).at(1),
             answer == Msg::AnsYes || batchSale == 1 ? QStringLiteral("是") : QStringLiteral("否"));
    QCOMPARE(conn().scalar(QStringLiteral("SELECT SUM(MinConvert) FROM Stock")).toLongLong(), totalBefore);
    QCOMPARE(conn().scalar(QStringLiteral("SELECT BatchSale FROM MediInfo WHERE MediID = '3001'")).toInt(),
             answer == Msg::AnsYes ? 1 : batchSale);
    // Warehouse 1 ends with one batch numbered 1, holding 305 + 200 = 505 片 or 50.50 boxes, with
    // the earlier of its two dates, 2026-12-31. Warehouse 2 has a single batch, which is
    // renumbered too but keeps its date and its 50 片.
    if (merged)
        QCOMPARE(rows(), (QStringList{"1 1 2026-12-31 505.0 50.50 50.50", "2 1 2027-01-01 50.0 5.00 5.00"}));
    else
        QCOMPARE(rows(), before);
}

void TestCatalogue::batchSwitchRefusals_data()
{
    QTest::addColumn<QString>("shop");
    QTest::addColumn<QString>("failure");
    QTest::newRow("branch store") << "0001" << HeadOfficeOnly;
    QTest::newRow("rule without base unit") << "1000" << "包装规则必须有且只有一个基本单位。";
}

// Both cases answer yes and are refused afterwards. The drug starts with batchSale 0 and two
// batches, the state in which a merge would really take place.
void TestCatalogue::batchSwitchRefusals()
{
    QFETCH(QString, shop);
    QFETCH(QString, failure);
    addDrug(QStringLiteral("3001"), QStringLiteral("维生素C片"), QStringLiteral("010102"), 0, QString(), 0);
    conn().exec(QStringLiteral("INSERT INTO Stock (StockID, MediID, BatchNo, MinConvert, BaseConvert, MaxConvert) "
                               "VALUES ('1', '3001', 'A1', 300000, 30000, 30000), ('1', '3001', 'B2', 100000, 10000, 10000)"));
    // The failure comes after the drug's flag was already changed in the transaction.
    if (shop == QLatin1String("1000"))
        conn().exec(QStringLiteral("UPDATE UnitConvertDetail SET IsBase = 0"));
    gShopId = shop;
    Msg::Script script;
    script.answer(Msg::AnsYes);
    frmMediInfo *w = openCatalogue();
    clickClass(w, QStringLiteral("010102"));
    w->grdData->setRow(2);
    w->MnuDeleMedi_Click();
    // The question and then the refusal: even a branch store is asked first and turned down after
    // the yes.
    QCOMPARE(script.texts().size(), 2);
    QCOMPARE(script.texts().last(), failure);
    // The flag must read 0 and both batches must be there. For the rule without a base unit this
    // shows that the change already made was rolled back.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT BatchSale FROM MediInfo WHERE MediID = '3001'")).toInt(), 0);
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM Stock WHERE MediID = '3001'")).toInt(), 2);
}

// Two editors of the same class are open under different names, so a choice written into the wrong
// one is noticed.
void TestCatalogue::supervisedList()
{
    conn().exec(QStringLiteral("INSERT INTO Ethicals (Eth_Id, Eth_tym, Eth_gg, Eth_pzwh, Eth_orbit, Eth_UnitCode) VALUES "
                               "(0, ?, '0.25g', 'H1', ?, 'JG000'), (123456, ?, '0.5g', 'H1', ?, 'JG123'), "
                               "(77, ?, '1g', 'H2', ?, 'JG077')"),
                {QStringLiteral("阿莫西林"), QStringLiteral("处方药"), QStringLiteral("阿莫西林"), QStringLiteral("甲类非处方药"),
                 QStringLiteral("头孢"), QStringLiteral("处方药")});
    Msg::Script script;
    auto *full = dynamic_cast<frmMedi *>(WindowRegistry::instance(QStringLiteral("frmMedi")));
    auto *quick = dynamic_cast<frmMedi *>(WindowRegistry::instance(QStringLiteral("FrmMediAdd")));
    QVERIFY(full && quick);
    // The spaces must be trimmed before the comparison. H1 then has two rows, and the third, under
    // H2, stays out.
    full->txtAllowNO->setText(QStringLiteral(" H1 "));
    quick->TxtEth_Id->setText(QStringLiteral("keep"));
    // Row 2 comes first, so the field holds 123456 when row 1 overwrites it with 0. If 0 were
    // taken for no choice, 123456 would be left behind.
    for (const int row : {2, 1}) {
        auto *list = dynamic_cast<FrmJgMedi *>(WindowRegistry::instance(QStringLiteral("FrmJgMedi")));
        QVERIFY(list);
        // Under the plain name the list learns its opener from this property; further down the
        // opener follows the colon in the window name.
        list->setProperty("Opener", QStringLiteral("frmMedi"));
        list->LoadList();
        QCOMPARE(column(list->grdData, QStringLiteral("监管码")), (QStringList{"JG000", "JG123"}));
        list->grdData->setRow(row);
        list->cmdOk_Click();
        list->close();
    }
    // The last choice was the row numbered 0: written as "0".
    QCOMPARE(full->TxtEth_Id->text(), QStringLiteral("0"));
    QCOMPARE(full->TxtEth_UnitCode->text(), QStringLiteral("JG000"));
    QCOMPARE(quick->TxtEth_Id->text(), QStringLiteral("keep"));

    // The family names the opener; OK on an empty list changes nothing.
    quick->txtAllowNO->setText(QStringLiteral("H9"));
    auto *list = dynamic_cast<FrmJgMedi *>(WindowRegistry::instance(QStringLiteral("FrmJgMedi:FrmMediAdd")));
    QVERIFY(list);
    QCOMPARE(list->opener(), quick);
    list->LoadList();
    QCOMPARE(column(list->grdData, QStringLiteral("监管码")), QStringList());
    list->cmdOk_Click();
    QCOMPARE(quick->TxtEth_Id->text(), QStringLiteral("keep"));
    QVERIFY(script.shown().isEmpty());
}

// The stored column is the mark of drug 1001, also in the row that enters 9999. addDrug() sets no
// CustomID, so the 否 after a refusal is what a new drug starts with.
void TestCatalogue::specialPrice_data()
{
    QTest::addColumn<QString>("shop");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("mark");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("stored");
    QTest::newRow("mark") << "1000" << "1001" << "是" << "特价药品设置成功！" << "是";
    QTest::newRow("no such drug") << "1000" << "9999" << "是" << "特价药品设置失败！" << "否";
    QTest::newRow("bad mark") << "1000" << "1001" << "特" << "特价药品不能为空！" << "否";
    QTest::newRow("branch") << "0001" << "1001" << "是" << HeadOfficeOnly << "否";
}

void TestCatalogue::specialPrice()
{
    QFETCH(QString, shop);
    QFETCH(QString, code);
    QFETCH(QString, mark);
    QFETCH(QString, message);
    QFETCH(QString, stored);
    gShopId = shop;
    Msg::Script script;
    FrmSetTjMedi w;
    QCOMPARE(w.CmbTj->currentText(), QStringLiteral("否"));
    w.TxtMediId->setText(code);
    // Typed text may lie outside the list. Here 特 is answered with the message for an empty mark.
    w.CmbTj->setEditText(mark);
    w.CmdAdd_Click();
    QCOMPARE(script.texts(), QStringList{message});
    QCOMPARE(conn().scalar(QStringLiteral("SELECT CustomID FROM MediInfo WHERE MediID = '1001'")).toString(), stored);
}

// Repeats the main steps on demo data whose size is not fixed here, so expected counts are taken
// from the grid or the database.
void TestCatalogue::demoWalk()
{
    // The demo store on its own: a fresh database without this test's rows.
    m_store.reset();
    m_store = std::make_unique<TestStore>();
    QVERIFY(DemoStore::seed(conn()));
    Msg::Script script;
    frmMediInfo *w = openCatalogue();
    clickClass(w, QStringLiteral("010101"));
    const QStringList names = column(w->grdData, QStringLiteral("药品名称"));
    QVERIFY(names.contains(QStringLiteral("阿莫西林胶囊")));
    QCOMPARE(w->panel1->text(), QStringLiteral("当前记录:%1行").arg(names.size()));
    filterBy(w, QStringLiteral("药品名称"), QStringLiteral("含有"), QStringLiteral("感冒"));
    QVERIFY(column(w->grdData, QStringLiteral("药品名称")).contains(QStringLiteral("感冒清热颗粒")));
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join('|')));

    // Already batch-managed: the switch succeeds and its batches stay.
    clickClass(w, QStringLiteral("010101"));
    // indexOf() counts from 0, but grid row 0 holds the captions, so the first drug is row 1.
    const int row = column(w->grdData, QStringLiteral("药品名称")).indexOf(QStringLiteral("阿莫西林胶囊")) + 1;
    w->grdData->setRow(row);
    const QString code = w->grdData->textMatrix(row, 1);
    const QString batches = QStringLiteral("SELECT COUNT(*) FROM Stock S INNER JOIN StockList L ON L.StockID = S.StockID "
                                           "WHERE S.MediID = ? AND L.StockName = ?");
    const qlonglong before = conn().scalar(batches, {code, QStringLiteral("中心药库")}).toLongLong();
    // With fewer than two batches an equal count afterwards would prove nothing, as merging one
    // batch leaves one.
    QVERIFY(before >= 2);
    script.answer(Msg::AnsYes);
    w->MnuDeleMedi_Click();
    QCOMPARE(script.texts(), (QStringList{QStringLiteral("您确定将药品编码为:%1的药品设置成批号管理吗？").arg(code),
                                          QStringLiteral("批号管理设置成功！")}));
    QCOMPARE(conn().scalar(batches, {code, QStringLiteral("中心药库")}).toLongLong(), before);
}

QTEST_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
