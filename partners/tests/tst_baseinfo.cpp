// The master-data list window over a small store: empty lists, one window per
// caption, new rows below the totals, the grid filter, print and export, the
// member points reset and the masked store password; and the warehouse
// dialogs: refusals, the in-use list, and the quick dialog's opener.
#include "BaseDialogTestSupport.h"
#include "BaseInfoTestSupport.h"
#include "DataEnv.h"
#include "DrugsWindows.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MediAddTarget.h"
#include "MessageService.h"
#include "Money.h"
#include "PartnersWindows.h"
#include "RptModel.h"
#include "RptRender.h"
#include "TestSupport.h"
#include "WindowRegistry.h"
#include "frmAddMediType.h"
#include "frmAddStocklist.h"
#include "frmBaseInfo.h"
#include "modCorvalis.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QPointer>
#include <QtTest>
#include <memory>

namespace {
const QString StockList = QStringLiteral("库房信息管理");
const QString MemberList = QStringLiteral("会员信息管理");
const QString TypeList = QStringLiteral("药品类型信息管理");
const QString BranchList = QStringLiteral("分店信息管理");
const QString HeadOfficeOnly = QStringLiteral("本店不是总店,没有建立基本信息的权限！");
const QString InUse = QStringLiteral("此货位正在使用，不能删除！");

// The parse result is dereferenced without a test, so t must be a literal that Money::parse
// accepts.
Money m(const char *t) { return *Money::parse(QString::fromLatin1(t)); }

// Fills the store with the rows the expected numbers below are worked out from: five warehouses,
// one drug type, three members and two stores. Adding or removing a row here shifts row counts,
// sums and record texts in many tests.
void seed(Connection &c)
{
    Transaction t(c);
    const char *const stocks[][3] = {{"1", "零售一柜", "0"}, {"2", "零售二柜", "0"}, {"3", "批发库", "1"},
                                     {"4", "中心药库", "2"}, {"5", "赠品库", "3"}};
    for (const auto &s : stocks)
        c.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName, StockType, Memo) VALUES (?, ?, ?, '')"),
               {QString::fromUtf8(s[0]), QString::fromUtf8(s[1]), QString::fromUtf8(s[2]).toInt()});
    // Gives warehouse 4 a stock row and leaves warehouse 3 without one, so in stockInUse the row
    // inserted by each case is what decides whether 3 may be deleted.
    c.exec(QStringLiteral("INSERT INTO Stock (StockID, MediID, BatchNo, BaseConvert) VALUES ('4', 'M1', 'B1', 10000)"));
    c.exec(QStringLiteral("INSERT INTO MediType (TypeID, TypeName, TypeCode) VALUES ('01', ?, 'P')"), {QStringLiteral("片剂")});
    // Points are 10, 9.5 and 100, together 119.50. The mix of one, two and three digits before the
    // point makes a comparison as text give other rows than a comparison as numbers, which filter
    // relies on.
    const char *const members[][4] = {{"H1", "张三", "10", "25"}, {"H2", "李四", "9.5", "30"}, {"H3", "王五", "100", "0"}};
    for (const auto &h : members)
        c.exec(QStringLiteral("INSERT INTO HyInfo (HyID, HyName, HyJf, HyXfMoney, UsingFlag, FdID) VALUES (?, ?, ?, ?, '0', '1000')"),
               {QString::fromUtf8(h[0]), QString::fromUtf8(h[1]), m(h[2]).toStored(), m(h[3]).toStored()});
    // Cleared first so that the branch list holds just these two stores: 1000 with FdType 1 and no
    // password, 0001 with FdType 0 and a stored one. The refusal cases switch gShopId between the
    // two.
    c.exec(QStringLiteral("DELETE FROM FdInfo"));
    c.exec(QStringLiteral("INSERT INTO FdInfo (FdID, FdName, FdType, localflag, PWD) VALUES ('1000', ?, 1, 1, NULL), "
                          "('0001', ?, 0, 0, 's3cret!pw')"),
           {QStringLiteral("总店"), QStringLiteral("一分店")});
    t.commit();
}

// Column 1 of every grid row below the header.
QStringList keys(const FlexGrid *g)
{
    QStringList k;
    // Row 0 is the header. A list without records still has one blank row, so its keys are one
    // empty string, not an empty list.
    for (int r = 1; r < g->rows(); ++r)
        k << g->textMatrix(r, 1);
    return k;
}

// One filter condition as it is entered in the window: the column caption, the relation's caption
// and the typed value.
struct Cond {
    QString field;
    QString relation;
    QString value;
};
}
// Qt Test passes data columns as meta types, and filter_data has a column of this type. The macro
// specialises a Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(QVector<Cond>)

class TestBaseInfo : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs init before and cleanup after every test function, and again for each row of a
    // _data function, so a case may change the store and the globals freely.
    void init();
    void cleanup();

    void emptyListAndFirstAdd();
    void oneWindowPerCaption();
    void addsBelowTotalsThenRefresh();
    void editThenRefresh();
    void filter_data();
    void filter();
    void printAfterFilterMatchesGrid();
    void exportHoldsEveryLoadedRow();
    void clearKeepsConsumption();
    void passwordNeverShown();

    void stockRefusals_data();
    void stockRefusals();
    void stockInUse_data();
    void stockInUse();
    void giftWarehouseRoundTrip();
    void quickStockWritesIntoOpener_data();
    void quickStockWritesIntoOpener();

private:
    Connection &conn() { return m_store->conn(); }
    // First column of the first row as a number, for the COUNT(*) checks.
    int count(const QString &sql, const QVariantList &args = {}) { return conn().scalar(sql, args).toInt(); }
    // Owned here and replaced by init. The reference conn() returns is good only until cleanup
    // resets the store.
    std::unique_ptr<TestStore> m_store;
};

// Builds a new seeded store and puts the globals back to known values, since tests change gShopId
// and the user's rights. The window registry is emptied and filled again as well, so a window
// opened in one case is not found by the next.
void TestBaseInfo::init()
{
    m_store = std::make_unique<TestStore>();
    seed(conn());
    gShopId = QStringLiteral("1000");
    gSysPara = SysParaInfo();
    gSysPara.ShopName = QStringLiteral("Arventa演示药房");
    gCurUser = LoginUser();
    gCurUser.UserID = QStringLiteral("0001");
    // One character per right, '1' meaning granted. A right numbered n is at index n - 1, which is
    // how clearKeepsConsumption takes a single one away.
    gCurUser.RightIndex = QString(100, QLatin1Char('1'));
    WindowRegistry::clear();
    DrugsWindows::registerAll();
    PartnersWindows::registerAll();
}

void TestBaseInfo::cleanup()
{
    // Both hooks are static and outlive the test. The preview callbacks capture locals of the test
    // function by reference, so they must be gone before another test can call them.
    frmBaseInfo::onPreview = nullptr;
    frmBaseInfo::exportFileName.clear();
    // Windows are closed while the store they were reading still exists; only then is it released.
    closeAllWindows();
    m_store.reset();
}

// Follows a list from no record to its first one, and checks which buttons are enabled or visible
// on the way, for a list with and a list without the Clear button.
void TestBaseInfo::emptyListAndFirstAdd()
{
    conn().exec(QStringLiteral("DELETE FROM MediType"));
    frmBaseInfo *w = openList(TypeList);
    QVERIFY(w);
    // The header and one blank row, which stands in for the missing records and is not counted in
    // the panel text.
    QCOMPARE(w->grdData->rows(), 2);
    QCOMPARE(w->grdData->textMatrix(1, 1), QString());
    QCOMPARE(w->panel1->text(), QStringLiteral("当前记录:0行"));
    QVERIFY(!w->button(QStringLiteral("Edit"))->isEnabled());
    QVERIFY(w->button(QStringLiteral("Add"))->isEnabled());
    // A list whose dialog is registered offers Add; Edit waits for a row.
    frmBaseInfo *members = openList(MemberList);
    // The member list was already open and loaded, so it learns of the deletion only through
    // Refresh.
    conn().exec(QStringLiteral("DELETE FROM HyInfo"));
    members->tbCommand_ButtonClick(QStringLiteral("Refresh"));
    QVERIFY(members->button(QStringLiteral("Add"))->isEnabled());
    QVERIFY(!members->button(QStringLiteral("Edit"))->isEnabled());
    QVERIFY(members->button(QStringLiteral("Clear"))->isVisible());
    QVERIFY(!w->button(QStringLiteral("Clear"))->isVisible());

    Msg::Script script;
    // Has to be queued before the click that opens the dialog: the click does not return while the
    // dialog is up, and the zero timer fires inside the dialog's own event loop.
    whileModal<frmAddMediType>([](frmAddMediType *d) {
        d->txtTypeID->setText(QStringLiteral("12"));
        d->txtTypeName->setText(QStringLiteral("气雾剂"));
        d->TxtTypeCode->setText(QStringLiteral("Q"));
        d->cmdOK->click();
    });
    w->tbCommand_ButtonClick(QStringLiteral("Add"));
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join('|')));
    // Still two rows: the new type took the place of the blank row. Had it been appended, there
    // would be three and the key would be in row 2.
    QCOMPARE(w->grdData->rows(), 2);
    QCOMPARE(w->grdData->textMatrix(1, 1), QStringLiteral("12"));
    QCOMPARE(w->grdData->textMatrix(1, 2), QStringLiteral("气雾剂"));
    QCOMPARE(w->grdData->textMatrix(1, 3), QStringLiteral("Q"));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM MediType WHERE TypeID = '12' AND TypeCode = 'Q'")), 1);
}

void TestBaseInfo::oneWindowPerCaption()
{
    frmBaseInfo *first = openList(StockList);
    // Header, five warehouses and the sums row make seven.
    QCOMPARE(first->grdData->rows(), 7);
    QCOMPARE(first->panel1->text(), QStringLiteral("当前记录:5行"));   // the records, not the sums row
    // Written straight to the table, behind the open window. If the second openList reloaded the
    // list, the row count would become eight.
    conn().exec(QStringLiteral("INSERT INTO StockList (StockID, StockName, StockType) VALUES ('9', 'X', 0)"));
    // The open window comes forward as it is, not reloaded.
    QCOMPARE(openList(StockList), first);
    QCOMPARE(first->grdData->rows(), 7);
    frmBaseInfo *other = openList(TypeList);
    QVERIFY(other && other != first);
    QCOMPARE(other->windowTitle(), TypeList);
}

void TestBaseInfo::addsBelowTotalsThenRefresh()
{
    frmBaseInfo *w = openList(StockList);
    Msg::Script script;
    // One action saves two warehouses, since after saving a new one the dialog stays open for the
    // next. The codes are entered as 6 and then 0 so that order of entry and sorted order differ.
    whileModal<frmAddStocklist>([](frmAddStocklist *d) {
        for (const char *row : {"6|冷藏药库", "0|前台柜"}) {
            const QStringList p = QString::fromUtf8(row).split('|');
            d->txtStockNO->setText(p[0]);
            d->txtStockName->setText(p[1]);
            d->CmbStockType->setCurrentIndex(2);
            d->cmdOK->click();
        }
    });
    w->tbCommand_ButtonClick(QStringLiteral("Add"));
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join('|')));
    // Rows added from the dialog go to the end in order of entry, after the sums row: 1 to 5 fill
    // grid rows 1 to 5, the sums are row 6, code 6 is row 7 and code 0 is row 8. The number in
    // column 0 counts the sums row too, hence "8" for the last.
    QCOMPARE(keys(w->grdData), (QStringList{"1", "2", "3", "4", "5", "合计", "6", "0"}));
    QCOMPARE(w->grdData->textMatrix(7, 3), QStringLiteral("2-储药库房"));
    QCOMPARE(w->grdData->textMatrix(8, 0), QStringLiteral("8"));
    w->tbCommand_ButtonClick(QStringLiteral("Refresh"));
    // Reading again sorts by code and puts the sums last. The panel then counts the five seeded
    // warehouses and the two new ones, without the sums.
    QCOMPARE(keys(w->grdData), (QStringList{"0", "1", "2", "3", "4", "5", "6", "合计"}));
    QCOMPARE(w->panel1->text(), QStringLiteral("当前记录:7行"));
}

void TestBaseInfo::editThenRefresh()
{
    // The list is filtered first so that grid position and record position differ. An edit that
    // took its key from the unfiltered records would open another warehouse than the selected one.
    frmBaseInfo *w = openList(StockList);
    w->cboField->setCurrentText(QStringLiteral("库房编码"));
    w->cboCondition->setCurrentText(QStringLiteral("大于"));
    w->txtValue->setText(QStringLiteral("3"));
    w->cmdField_Click();
    QCOMPARE(keys(w->grdData), (QStringList{"4", "5", "合计"}));
    // The selected row's key opens the dialog; afterwards the list reads itself again.
    w->grdData->setCurrentIndex(w->grdData->model()->index(1, 1));
    QString opened;
    Msg::Script script;
    whileModal<frmAddStocklist>([&opened](frmAddStocklist *d) {
        opened = d->txtStockNO->text();
        d->txtStockName->setText(QStringLiteral("赠品总库"));
        d->cmdOK->click();
    });
    // The model's rows do not include the header, so model row 1 is grid row 2. With 4, 5 and the
    // sums left by the filter, that is warehouse 5, the key the dialog must show.
    emit w->grdData->DblClick();
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join('|')));
    QCOMPARE(opened, QStringLiteral("5"));
    // After the edit the list is whole again: warehouse 5 is back in grid row 5, the row count is
    // seven and the filter text is gone.
    QCOMPARE(w->grdData->textMatrix(5, 2), QStringLiteral("赠品总库"));
    QCOMPARE(w->grdData->rows(), 7);
    QVERIFY(w->panel2->text().isEmpty());

    // With an empty list Edit is off, so Alt+E opens nothing.
    conn().exec(QStringLiteral("DELETE FROM StockList"));
    w->tbCommand_ButtonClick(QStringLiteral("Refresh"));
    QVERIFY(!w->button(QStringLiteral("Edit"))->isEnabled());
    bool shown = false;
    whileModal<frmAddStocklist>([&shown](frmAddStocklist *) { shown = true; });
    QTest::keyClick(w, Qt::Key_E, Qt::AltModifier);
    // With no dialog open, the queued action is still waiting when keyClick returns. The wait lets
    // it run here, while the local it refers to exists, instead of during a later test.
    QTest::qWait(20);
    QVERIFY(!shown);
}

void TestBaseInfo::filter_data()
{
    // The column kept holds the keys expected in the grid. The sums row is filtered like the
    // others: it stays when its own cells meet the condition and goes when they do not.
    QTest::addColumn<QString>("list");
    QTest::addColumn<QVector<Cond>>("conds");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<QString>("filterText");
    // Texts compare by character code: "合计" sorts after the digits.
    QTest::newRow("text greater by code") << StockList << QVector<Cond>{{"库房编码", "大于", "3"}}
                                          << QStringList{"4", "5", "合计"} << "[库房编码] > '3'";
    // The sums row has no warehouse type, so it drops out here.
    QTest::newRow("contains") << StockList << QVector<Cond>{{"库房类型", "含有", "储药"}} << QStringList{"4"}
                              << "[库房类型] LIKE '储药'";
    // 10.00 is greater than 9 as a number, though not as a text; so is the total 119.50.
    QTest::newRow("numbers as numbers") << MemberList << QVector<Cond>{{"会员积分", "大于", "9.6"}}
                                        << QStringList{"H1", "H3", "合计"} << "[会员积分] > 9.6";
    // The typed 9.5 must match the amount 9.50 as a number, otherwise H2 would stay. The total
    // 119.50 differs from it and is kept.
    QTest::newRow("not equal number") << MemberList << QVector<Cond>{{"会员积分", "不等于", "9.5"}}
                                      << QStringList{"H1", "H3", "合计"} << "[会员积分] <> 9.5";
    // Applying a condition that is already there changes neither the rows nor the text, which
    // shows it once. The sums row goes because its caption is greater than '2'.
    QTest::newRow("same condition twice") << StockList
                                          << QVector<Cond>{{"库房编码", "小于等于", "2"}, {"库房编码", "小于等于", "2"}}
                                          << QStringList{"1", "2"} << "[库房编码] <= '2'";
    // Conditions add up: the first leaves warehouses 1 and 2, the second only 2, and the filter
    // text joins them with And.
    QTest::newRow("two conditions") << StockList
                                    << QVector<Cond>{{"库房类型", "含有", "零售"}, {"库房名称", "等于", "零售二柜"}}
                                    << QStringList{"2"} << "[库房类型] LIKE '零售' And [库房名称] = '零售二柜'";
    // The one empty key is the blank row a grid shows when no row passes.
    QTest::newRow("nothing left") << StockList << QVector<Cond>{{"库房名称", "等于", "无此库"}} << QStringList{""}
                                  << "[库房名称] = '无此库'";
}

void TestBaseInfo::filter()
{
    QFETCH(QString, list);
    QFETCH(QVector<Cond>, conds);
    QFETCH(QStringList, kept);
    QFETCH(QString, filterText);
    frmBaseInfo *w = openList(list);
    // Return in the value box applies the condition, so each pass narrows what the passes before
    // it left.
    for (const Cond &c : conds) {
        w->cboField->setCurrentText(c.field);
        w->cboCondition->setCurrentText(c.relation);
        w->txtValue->setText(c.value);
        QTest::keyClick(w->txtValue, Qt::Key_Return);
    }
    QCOMPARE(keys(w->grdData), kept);
    QCOMPARE(w->panel2->text(), filterText);
    QCOMPARE(w->filterText(), filterText);
    // With nothing left the panel must say zero records. Otherwise column 0 of the last row must
    // equal the number of rows kept, which shows that rows are numbered afresh after filtering:
    // for 4, 5 and the sums the last number is 3, not 6.
    if (kept == QStringList{""})
        QCOMPARE(w->panel1->text(), QStringLiteral("当前记录:0行"));
    else
        QCOMPARE(w->grdData->textMatrix(kept.size(), 0), QString::number(kept.size()));
    // Refresh starts again from every row.
    w->tbCommand_ButtonClick(QStringLiteral("Refresh"));
    QVERIFY(w->panel2->text().isEmpty());
    // Two rows of the grid are not records, the header and the sums: for the warehouses 7 - 2 = 5,
    // for the members 5 - 2 = 3.
    QCOMPARE(w->grdData->rows() - 2, w->recordset().count());
}

void TestBaseInfo::printAfterFilterMatchesGrid()
{
    frmBaseInfo *w = openList(StockList);
    // A second warehouse of type 2, so that the filter leaves two rows and a report of only the
    // first or the selected row would be noticed.
    conn().exec(QStringLiteral("INSERT INTO StockList (StockID, StockName, StockType) VALUES ('6', ?, 2)"),
                {QStringLiteral("冷藏药库")});
    w->tbCommand_ButtonClick(QStringLiteral("Refresh"));
    w->cboField->setCurrentText(QStringLiteral("库房类型"));
    w->cboCondition->setCurrentText(QStringLiteral("含有"));
    w->txtValue->setText(QStringLiteral("储药"));
    w->cmdField_Click();
    QCOMPARE(keys(w->grdData), (QStringList{"4", "6"}));

    Rpt::Report report;
    // Hands the report to the test, which keeps a copy to render after the click has returned.
    frmBaseInfo::onPreview = [&report](const Rpt::Report &r) { report = r; };
    w->tbCommand_ButtonClick(QStringLiteral("Print"));
    // The same two rows as the grid; the filter has removed the sums row as well.
    QCOMPARE(report.data.rowCount(), 2);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("stock.pdf"));
    QString err;
    QVERIFY2(Rpt::exportPdf(report, pdf, &err), qPrintable(err));
    const QString text = pdfText(pdf);
    // The title is the shop name set in init followed by the report's own caption.
    QVERIFY2(text.contains(QStringLiteral("Arventa演示药房库房信息")), qPrintable(text));
    for (int r = 1; r < w->grdData->rows(); ++r)
        QVERIFY2(text.contains(w->grdData->textMatrix(r, 2)), qPrintable(w->grdData->textMatrix(r, 2)));
    // The warehouses hidden by the filter must not be printed either, so the report cannot have
    // been made from all loaded records.
    for (const char *gone : {"零售一柜", "零售二柜", "批发库", "赠品库"})
        QVERIFY2(!text.contains(QString::fromUtf8(gone)), gone);
}

void TestBaseInfo::exportHoldsEveryLoadedRow()
{
    QTemporaryDir dir;
    // Must be set before the Output click, which writes to this path.
    frmBaseInfo::exportFileName = dir.filePath(QStringLiteral("stock.xlsx"));
    frmBaseInfo *w = openList(StockList);
    w->cboField->setCurrentText(QStringLiteral("库房编码"));
    w->cboCondition->setCurrentText(QStringLiteral("等于"));
    w->txtValue->setText(QStringLiteral("1"));
    w->cmdField_Click();
    // One row is visible now. Unlike Print, Output is expected to ignore the filter, which the
    // sheet's size and names show below.
    QCOMPARE(keys(w->grdData), QStringList{"1"});
    Msg::Script script;
    w->tbCommand_ButtonClick(QStringLiteral("Output"));
    QVERIFY(script.shown().isEmpty());
    const QString sheet = xlsxPart(frmBaseInfo::exportFileName, QStringLiteral("xl/worksheets/sheet1.xml"));
    // Six rows by four columns. The five warehouses take five of them, which leaves one row, too
    // few for both a heading and the sums.
    QVERIFY2(sheet.contains(QLatin1String("<dimension ref=\"A1:D6\"/>")), qPrintable(sheet.left(600)));
    const QString strings = xlsxPart(frmBaseInfo::exportFileName, QStringLiteral("xl/sharedStrings.xml"));
    // The last entry is the type as the grid words it, so the export writes the text and not the
    // stored number 3.
    for (const char *name : {"零售一柜", "零售二柜", "批发库", "中心药库", "赠品库", "3-赠品库房"})
        QVERIFY2(strings.contains(QString::fromUtf8(name)), name);
}

// Resets the members' points in three rounds, refused for lack of the right, declined, and
// confirmed, and checks that consumption amounts survive the last.
void TestBaseInfo::clearKeepsConsumption()
{
    const auto money = [this] {
        return conn().query(QStringLiteral("SELECT HyID, HyJf, HyXfMoney FROM HyInfo ORDER BY HyID"));
    };
    // Amounts from before any attempt; the later comparisons go back to these and not to the
    // seed's literals.
    const RowSet before = money();
    frmBaseInfo *w = openList(MemberList);
    QCOMPARE(w->grdData->textMatrix(1, 9), QStringLiteral("10.00"));
    // The sums row under three members: 10 + 9.5 + 100.
    QCOMPARE(w->grdData->textMatrix(4, 9), QStringLiteral("119.50"));

    // Without the points right nothing is asked and nothing changes.
    gCurUser.RightIndex[RightMemberPoints - 1] = QLatin1Char('0');
    {
        // A Script of its own for each round, ended by the block, so that texts() holds the
        // messages of that round alone.
        Msg::Script script;
        w->tbCommand_ButtonClick(QStringLiteral("Clear"));
        QCOMPARE(script.texts(), QStringList{QStringLiteral("你没有此权限！！")});
    }
    QCOMPARE(money().text(0, QStringLiteral("HyJf")), before.text(0, QStringLiteral("HyJf")));
    // No keeps everything as well.
    gCurUser.RightIndex = QString(100, QLatin1Char('1'));
    {
        Msg::Script script;
        script.answer(Msg::AnsNo);
        w->tbCommand_ButtonClick(QStringLiteral("Clear"));
        QCOMPARE(script.texts(), QStringList{QStringLiteral("你是否确定将会员的积分清零？")});
    }
    QCOMPARE(money().text(0, QStringLiteral("HyJf")), before.text(0, QStringLiteral("HyJf")));

    Msg::Script script;
    script.answer(Msg::AnsYes);
    w->tbCommand_ButtonClick(QStringLiteral("Clear"));
    QCOMPARE(script.texts(), (QStringList{QStringLiteral("你是否确定将会员的积分清零？"), QStringLiteral("会员积分清楚完毕！")}));
    const RowSet after = money();
    QCOMPARE(after.count(), 3);
    // Points are zero for the three members, while column 2, the consumption, equals the value
    // read at the start, compared as stored integers.
    for (int r = 0; r < after.count(); ++r) {
        QCOMPARE(after.value(r, 1).toLongLong(), 0LL);
        QCOMPARE(after.value(r, 2).toLongLong(), before.value(r, 2).toLongLong());
    }
    // One entry after three clicks: the refused and the declined attempt leave no trace in the
    // log.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM OperationLog WHERE Operation = ? AND UserID = '0001'"),
                   {QStringLiteral("会员积分清零")}),
             1);
    // The administrators' group as seeded holds the right.
    const QString seeded = conn().scalar(QStringLiteral("SELECT RightIndex FROM UsersGroup WHERE GroupID = '0001'")).toString();
    QCOMPARE(seeded.mid(RightMemberPoints - 1, 1), QStringLiteral("1"));
}

void TestBaseInfo::passwordNeverShown()
{
    QTemporaryDir dir;
    frmBaseInfo::exportFileName = dir.filePath(QStringLiteral("fd.xlsx"));
    frmBaseInfo *w = openList(BranchList);
    // Grid column 0 holds row numbers, so record column k is grid column k + 1. A missing column
    // has index -1 and gives 0, which the next check turns into a failure.
    const int col = w->recordset().columnIndex(QStringLiteral("数据库密码")) + 1;
    QVERIFY(col > 0);
    QCOMPARE(w->grdData->textMatrix(1, 1), QStringLiteral("0001"));
    // Store 0001 sorts first and has a password, shown as a mask; store 1000 has NULL and shows an
    // empty cell.
    QCOMPARE(w->grdData->textMatrix(1, col), QStringLiteral("******"));
    QCOMPARE(w->grdData->textMatrix(2, col), QString());
    // Looks at the records behind the grid too, since those are what an export could write even if
    // the cells were masked.
    for (int r = 0; r < w->recordset().count(); ++r)
        QVERIFY(!w->recordset().row(r).contains(QStringLiteral("s3cret!pw")));
    Msg::Script script;
    w->tbCommand_ButtonClick(QStringLiteral("Output"));
    QVERIFY(!xlsxPart(frmBaseInfo::exportFileName, QStringLiteral("xl/sharedStrings.xml")).contains(QLatin1String("s3cret")));
    // The branch list has no layout: print does nothing.
    bool previewed = false;
    frmBaseInfo::onPreview = [&previewed](const Rpt::Report &) { previewed = true; };
    w->tbCommand_ButtonClick(QStringLiteral("Print"));
    QVERIFY(!previewed);
    QVERIFY(script.shown().isEmpty());
}

// ---------------------------------------------------------------- warehouses

void TestBaseInfo::stockRefusals_data()
{
    // Each row breaks one rule and is valid otherwise, so the expected message can come from that
    // rule alone. Rules shared by both dialogs are tried in both where the way in differs.
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("shopId");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("message");
    QTest::newRow("branch, list dialog") << "frmAddStocklist" << "0001" << "7" << "新库" << 2 << HeadOfficeOnly;
    QTest::newRow("branch, quick dialog") << "FrmAddNewStock" << "0001" << "7" << "新库" << 2 << HeadOfficeOnly;
    QTest::newRow("existing code") << "frmAddStocklist" << "1000" << "4" << "新库" << 2 << "已有此库房编码（4）...";
    QTest::newRow("existing code, quick") << "FrmAddNewStock" << "1000" << "4" << "新库" << 2 << "已有此库房编码（4）...";
    // Index -1 leaves the combo box without a choice.
    QTest::newRow("no type") << "FrmAddNewStock" << "1000" << "7" << "新库" << -1 << "请填写‘库房类型’";
    // The limit counts bytes, not characters: four Chinese characters are within four characters,
    // but take 8 bytes in GBK and 12 in UTF-8.
    QTest::newRow("four Chinese bytes") << "frmAddStocklist" << "1000" << "冷藏药库" << "新库" << 2
                                        << "‘库房编码’最长不能超过4个字节数...";
    QTest::newRow("no name") << "frmAddStocklist" << "1000" << "7" << "" << 2 << "请填写‘库房名称’";
    // Typed past the column: kept whole and refused, never cut to fit.
    QTest::newRow("five letters") << "frmAddStocklist" << "1000" << "70001" << "新库" << 2
                                  << "‘库房编码’最长不能超过4个字节数...";
}

void TestBaseInfo::stockRefusals()
{
    QFETCH(QString, dialog);
    QFETCH(QString, shopId);
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(int, type);
    QFETCH(QString, message);
    gShopId = shopId;
    // Both dialogs share this base class, so one body can fill and check either of them.
    auto *d = qobject_cast<StockDialogBase *>(WindowRegistry::instance(dialog));
    QVERIFY(d);
    // The two are made ready differently: the list dialog by prepare with an empty key, which
    // means a new warehouse, the quick one by Load. The static_cast holds because the data names
    // only these two dialogs.
    if (auto *full = qobject_cast<frmAddStocklist *>(d))
        full->prepare(QString());
    else
        static_cast<FrmAddNewStock *>(d)->Load();
    d->txtStockNO->setText(code);
    d->txtStockName->setText(name);
    d->CmbStockType->setCurrentIndex(type);
    QSignalSpy accepted(d, &QDialog::accepted);
    Msg::Script script;
    d->cmdOK->click();
    QCOMPARE(script.texts(), QStringList{message});
    // After a refusal the user can correct the entry: the text is as typed, the dialog has not
    // been accepted and the button works.
    QCOMPARE(d->txtStockNO->text(), code);
    QCOMPARE(accepted.count(), 0);
    QVERIFY(d->cmdOK->isEnabled());
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM StockList")), 5);
    // The count alone would not notice an existing warehouse being overwritten. In the cases with
    // code 4 this looks for the new name, which must not have replaced the old.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM StockList WHERE StockName = ?"), {QStringLiteral("新库")}), 0);
}

void TestBaseInfo::stockInUse_data()
{
    // Each statement makes one column name warehouse 3. MediInfo appears twice because it can name
    // a warehouse in two columns, Stock and LsGz.
    QTest::addColumn<QString>("use");
    QTest::addColumn<bool>("inUse");
    QTest::newRow("free") << "" << false;
    QTest::newRow("stock") << "INSERT INTO Stock (StockID, MediID, BatchNo) VALUES ('3', 'M2', 'B')" << true;
    QTest::newRow("gift stock") << "INSERT INTO StockZp (StockID, MediID, BatchNo) VALUES ('3', 'M2', 'B')" << true;
    QTest::newRow("opening stock") << "INSERT INTO StockInit (StockID, MediID, BatchNo) VALUES ('3', 'M2', 'B')" << true;
    QTest::newRow("storage place") << "INSERT INTO MediInfo (MediID, MediName, Stock) VALUES ('M2', 'x', '3')" << true;
    QTest::newRow("counter group") << "INSERT INTO MediInfo (MediID, MediName, LsGz) VALUES ('M2', 'x', '3')" << true;
}

void TestBaseInfo::stockInUse()
{
    QFETCH(QString, use);
    QFETCH(bool, inUse);
    if (!use.isEmpty())
        conn().exec(use);
    auto *d = qobject_cast<frmAddStocklist *>(WindowRegistry::instance(QStringLiteral("frmAddStocklist")));
    QVERIFY(d->prepare(QStringLiteral("3")));
    QSignalSpy accepted(d, &QDialog::accepted);
    {
        // No keeps the warehouse and the button.
        Msg::Script script;
        // Three attempts follow on the same open dialog: answered No, confirmed in a branch, and
        // confirmed in the head office. Only the last may delete.
        script.answer(Msg::AnsNo);
        d->CmdDel->click();
        QCOMPARE(script.shown().size(), 1);
        // The second button is the default of the question.
        QCOMPARE(script.shown()[0].defaultButton, 2);
        QVERIFY(d->CmdDel->isEnabled());
    }
    // A branch never deletes.
    gShopId = QStringLiteral("0001");
    {
        Msg::Script script;
        script.answer(Msg::AnsYes);
        // The question comes before the head-office test, so a branch sees both messages.
        d->CmdDel->click();
        QCOMPARE(script.texts(), (QStringList{QStringLiteral("确定要删除此货位吗？"), HeadOfficeOnly}));
    }
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM StockList WHERE StockID = '3'")), 1);
    gShopId = QStringLiteral("1000");
    Msg::Script script;
    script.answer(Msg::AnsYes);
    d->CmdDel->click();
    // Text 0 is the question, text 1 the outcome. value() gives an empty string if there is no
    // second message, so the comparison fails instead of reading past the end.
    QCOMPARE(script.texts().value(1), inUse ? InUse : QStringLiteral("货位删除成功！ "));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM StockList WHERE StockID = '3'")), inUse ? 1 : 0);
    // The dialog closes only after a deletion; when the warehouse is in use it stays open.
    QCOMPARE(accepted.count(), inUse ? 0 : 1);
    QVERIFY(d->CmdDel->isEnabled());
}

void TestBaseInfo::giftWarehouseRoundTrip()
{
    // Opened first because the dialog is used directly here, not through the list's Add button,
    // and must still put its new row into the open list.
    frmBaseInfo *w = openList(StockList);
    auto *d = qobject_cast<frmAddStocklist *>(WindowRegistry::instance(QStringLiteral("frmAddStocklist")));
    QVERIFY(d->prepare(QStringLiteral("5")));
    QCOMPARE(d->CmbStockType->currentText(), QStringLiteral("3-赠品库房"));
    // The code is the row's key, so it cannot be changed in an edit.
    QVERIFY(!d->txtStockNO->isEnabled());
    QCOMPARE(d->cmdOK->text(), QStringLiteral("确定(&Q)"));
    // An edit saves and closes; the list refreshes itself after Edit.
    d->txtStockName->setText(QStringLiteral("赠品二库"));
    d->txtMemo->setPlainText(QStringLiteral("多行\n备注"));
    QSignalSpy accepted(d, &QDialog::accepted);
    Msg::Script script;
    d->cmdOK->click();
    QCOMPARE(accepted.count(), 1);
    QCOMPARE(conn().scalar(QStringLiteral("SELECT StockName FROM StockList WHERE StockID = '5'")).toString(),
             QStringLiteral("赠品二库"));
    // A new gift warehouse is listed with its type text; the dialog is ready for the next.
    QVERIFY(d->prepare(QString()));
    // The same dialog object goes from edit to new: the type is set back to the default 2 and does
    // not keep the 3 of the warehouse edited before.
    QCOMPARE(d->CmbStockType->currentText(), QStringLiteral("2-储药库房"));
    d->txtStockNO->setText(QStringLiteral("8"));
    d->txtStockName->setText(QStringLiteral("赠品三库"));
    d->CmbStockType->setCurrentIndex(3);
    d->cmdOK->click();
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join('|')));
    // The new row is the last one of the grid, below the sums.
    QCOMPARE(w->grdData->textMatrix(w->grdData->rows() - 1, 3), QStringLiteral("3-赠品库房"));
    QCOMPARE(d->txtStockNO->text(), QString());
    QCOMPARE(d->CmbStockType->currentText(), QStringLiteral("2-储药库房"));
    QCOMPARE(conn().scalar(QStringLiteral("SELECT StockType FROM StockList WHERE StockID = '8'")).toInt(), 3);
}

void TestBaseInfo::quickStockWritesIntoOpener_data()
{
    QTest::addColumn<QString>("tag");
    QTest::newRow("quick drug editor") << "MediAdd";
    QTest::newRow("drug editor") << "";
}

void TestBaseInfo::quickStockWritesIntoOpener()
{
    QFETCH(QString, tag);
    const DrugEditors editors = openDrugEditors();
    QVERIFY(editors.catalogue);
    QVERIFY(editors.quick && editors.full);
    auto *d = qobject_cast<FrmAddNewStock *>(WindowRegistry::instance(QStringLiteral("FrmAddNewStock")));
    // The tag tells the dialog which of the two open drug editors gets the new warehouse:
    // "MediAdd" the quick one, empty the full one.
    d->Tag = tag;
    d->Load();
    // No type is preselected here, unlike in the list dialog, which starts on 2.
    QCOMPARE(d->CmbStockType->currentIndex(), -1);
    d->txtStockNO->setText(QStringLiteral("7"));
    d->txtStockName->setText(QStringLiteral("新库"));
    d->CmbStockType->setCurrentIndex(3);
    Msg::Script script;
    d->cmdOK->click();
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join('|')));
    QCOMPARE(editors.written(tag)->stock->currentText(), QStringLiteral("7-新库"));
    // Only the new warehouse is in the opener's box, not the five seeded ones, and the other
    // editor, open at the same time, gets nothing.
    QCOMPARE(editors.written(tag)->stock->count(), 1);
    QCOMPARE(editors.untouched(tag)->stock->count(), 0);
    QCOMPARE(conn().scalar(QStringLiteral("SELECT StockType FROM StockList WHERE StockID = '7'")).toInt(), 3);
}

QTEST_MAIN(TestBaseInfo)
#include "tst_baseinfo.moc"
