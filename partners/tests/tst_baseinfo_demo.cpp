// The demo store through the master-data lists, as a user walks it: the
// warehouse list (add, filter, print, export, delete refused), a new dosage
// form, the branch refusal and the member points reset.
#include "BaseDialogTestSupport.h"
#include "BaseInfoTestSupport.h"
#include "DataEnv.h"
#include "DemoStore.h"
#include "DrugsWindows.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MessageService.h"
#include "PartnersWindows.h"
#include "RptModel.h"
#include "RptRender.h"
#include "TestSupport.h"
#include "WindowRegistry.h"
#include "frmAddMediType.h"
#include "frmAddStocklist.h"
#include "frmBaseInfo.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>
#include <memory>

// Drives the list window and its entry dialogs against one seeded database, and checks both what
// the widgets show and what the tables hold. initTestCase builds the store and fills the globals
// once; the slots then run in their declared order on the same data, so a row that one slot adds
// is still there for the next. A slot opens its window through openList, passes toolbar keys such
// as "Add" or "Clear" to it and reads the messages from a Msg::Script. A slot that changes gShopId
// has to put it back, since nothing resets it in between.
class TestBaseInfoDemo : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void warehouses();
    void dosageFormAndBranch();
    void memberPoints();
    void branchListShowsFlagsUnsummed();

private:
    // Usable only between initTestCase and cleanupTestCase: outside them m_store is null and this
    // would dereference it.
    Connection &conn() { return m_store->conn(); }
    std::unique_ptr<TestStore> m_store;
};

void TestBaseInfoDemo::initTestCase()
{
    m_store = std::make_unique<TestStore>();
    QVERIFY(DemoStore::seed(conn()));
    gShopId = QStringLiteral("1000");
    gSysPara = SysParaInfo();
    gSysPara.ShopName = conn().scalar(QStringLiteral("SELECT ShopName FROM SysInfo")).toString();
    gCurUser = LoginUser();
    gCurUser.UserID = QStringLiteral("0001");
    gCurUser.RightIndex = conn().scalar(QStringLiteral("SELECT RightIndex FROM UsersGroup WHERE GroupID = '0001'")).toString();
    // The registry is emptied first, so what it holds afterwards comes from the two registerAll
    // calls.
    WindowRegistry::clear();
    DrugsWindows::registerAll();
    PartnersWindows::registerAll();
}

void TestBaseInfoDemo::cleanupTestCase()
{
    // Windows go before the store, so none of them outlives the connection it reads from.
    closeAllWindows();
    m_store.reset();
}

void TestBaseInfoDemo::warehouses()
{
    frmBaseInfo *w = openList(QStringLiteral("库房信息管理"));
    QCOMPARE(w->recordset().count(), 5);
    QCOMPARE(w->panel1->text(), QStringLiteral("当前记录:5行"));
    Msg::Script script;
    // The handler is set up before the Add key, because the dialog runs modally inside
    // tbCommand_ButtonClick and that call returns only after it closes.
    whileModal<frmAddStocklist>([](frmAddStocklist *d) {
        d->txtStockNO->setText(QStringLiteral("6"));
        d->txtStockName->setText(QStringLiteral("冷藏药库"));
        d->CmbStockType->setCurrentText(QStringLiteral("2-储药库房"));
        d->cmdOK->click();
    });
    w->tbCommand_ButtonClick(QStringLiteral("Add"));
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join('|')));
    // The five seeded records fill rows 1 to 5 below the heading and the sums stand in row 6. The
    // added record goes beneath them, into row 7.
    QCOMPARE(w->grdData->textMatrix(6, 1), QStringLiteral("合计"));
    QCOMPARE(w->grdData->textMatrix(7, 2), QStringLiteral("冷藏药库"));

    w->cboField->setCurrentText(QStringLiteral("库房类型"));
    w->cboCondition->setCurrentText(QStringLiteral("含有"));
    w->txtValue->setText(QStringLiteral("储药"));
    w->cmdField_Click();
    // The heading and two matches make three rows, so the filtered grid has no sums row. The new
    // warehouse matches through its type, 2-储药库房.
    QCOMPARE(w->grdData->rows(), 3);
    QCOMPARE(w->grdData->textMatrix(1, 2), QStringLiteral("中心药库"));
    QCOMPARE(w->grdData->textMatrix(2, 2), QStringLiteral("冷藏药库"));
    QCOMPARE(w->panel2->text(), QStringLiteral("[库房类型] LIKE '储药'"));

    Rpt::Report report;
    // The hook is static and captures a local by reference, so it is taken off again right after
    // the print.
    frmBaseInfo::onPreview = [&report](const Rpt::Report &r) { report = r; };
    w->tbCommand_ButtonClick(QStringLiteral("Print"));
    frmBaseInfo::onPreview = nullptr;
    QTemporaryDir dir;
    QString err;
    QVERIFY2(Rpt::exportPdf(report, dir.filePath(QStringLiteral("p.pdf")), &err), qPrintable(err));
    const QString text = pdfText(dir.filePath(QStringLiteral("p.pdf")));
    QVERIFY2(text.contains(QStringLiteral("Arventa演示药房库房信息")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("中心药库")) && text.contains(QStringLiteral("冷藏药库")));
    // A warehouse that the filter left out must be missing on paper too: the print follows the
    // grid, not the whole table.
    QVERIFY(!text.contains(QStringLiteral("批发库")));

    // Refresh drops the filter before the export. Six warehouses under a heading give the seven
    // rows of A1:D7; the filtered grid had three.
    w->tbCommand_ButtonClick(QStringLiteral("Refresh"));
    frmBaseInfo::exportFileName = dir.filePath(QStringLiteral("x.xlsx"));
    w->tbCommand_ButtonClick(QStringLiteral("Output"));
    frmBaseInfo::exportFileName.clear();
    QVERIFY(xlsxPart(dir.filePath(QStringLiteral("x.xlsx")), QStringLiteral("xl/worksheets/sheet1.xml"))
                .contains(QLatin1String("<dimension ref=\"A1:D7\"/>")));

    // 中心药库 holds the opening stock.
    auto *d = qobject_cast<frmAddStocklist *>(WindowRegistry::instance(QStringLiteral("frmAddStocklist")));
    QVERIFY(d->prepare(QStringLiteral("4")));
    script.clear();
    // The answer is queued before the click, for the question that comes first. The refusal is
    // therefore the second message, index 1.
    script.answer(Msg::AnsYes);
    d->CmdDel->click();
    QCOMPARE(script.texts().value(1), QStringLiteral("此货位正在使用，不能删除！"));
}

void TestBaseInfoDemo::dosageFormAndBranch()
{
    frmBaseInfo *w = openList(QStringLiteral("药品类型信息管理"));
    // The old row count is also the index at which the added row will stand.
    const int rows = w->grdData->rows();
    Msg::Script script;
    whileModal<frmAddMediType>([](frmAddMediType *d) {
        d->txtTypeID->setText(QStringLiteral("12"));
        d->txtTypeName->setText(QStringLiteral("气雾剂"));
        // This click finds no type code, gives the one expected message and leaves the dialog
        // open, so the second click can save.
        d->cmdOK->click();
        d->TxtTypeCode->setText(QStringLiteral("Q"));
        d->cmdOK->click();
    });
    w->tbCommand_ButtonClick(QStringLiteral("Add"));
    QCOMPARE(script.texts(), QStringList{QStringLiteral("请登记剂型码！")});
    QCOMPARE(w->grdData->rows(), rows + 1);
    QCOMPARE(w->grdData->textMatrix(rows, 2), QStringLiteral("气雾剂"));

    // At a branch the same saves are refused.
    gShopId = QStringLiteral("0001");
    script.clear();
    whileModal<frmAddMediType>([](frmAddMediType *d) {
        d->txtTypeID->setText(QStringLiteral("13"));
        d->txtTypeName->setText(QStringLiteral("贴剂"));
        d->TxtTypeCode->setText(QStringLiteral("T"));
        d->cmdOK->click();
    });
    w->tbCommand_ButtonClick(QStringLiteral("Add"));
    // Set back before the checks: a failing QCOMPARE leaves the slot at once and would leave later
    // slots running as a branch.
    gShopId = QStringLiteral("1000");
    QCOMPARE(script.texts(), QStringList{QStringLiteral("本店不是总店,没有建立基本信息的权限！")});
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM MediType WHERE TypeID = '13'")).toInt(), 0);
}

// The branch list: flags, codes and settings as they stand, never summed;
// the record count counts branches, not the sums row.
void TestBaseInfoDemo::branchListShowsFlagsUnsummed()
{
    frmBaseInfo *w = openList(QStringLiteral("分店信息管理"));
    FlexGrid *g = w->grdData;
    const int branches = conn().scalar(QStringLiteral("SELECT COUNT(*) FROM FdInfo")).toInt();
    QCOMPARE(w->panel1->text(), QStringLiteral("当前记录:%1行").arg(branches));
    const int totals = g->rows() - 1;
    QCOMPARE(g->textMatrix(totals, 1), QStringLiteral("合计"));
    // One row per branch lies between heading and sums: with three branches the sums would be in
    // row 4.
    QCOMPARE(totals, branches + 1);
    for (const QString &field : {QStringLiteral("总店标志"), QStringLiteral("本店标志"), QStringLiteral("数据库端口"),
                                 QStringLiteral("数据延时")}) {
        int c = 1;
        // An unknown heading ends the search at cols(), which the next check reports by its name.
        while (c < g->cols() && g->textMatrix(0, c) != field)
            ++c;
        QVERIFY2(c < g->cols(), qPrintable(field));
        QVERIFY2(g->textMatrix(totals, c).isEmpty(), qPrintable(field + QLatin1Char(' ') + g->textMatrix(totals, c)));
        // A flag or port has to read as a whole number, 1 and not 1.00.
        for (int r = 1; r < totals; ++r)
            QVERIFY2(!g->textMatrix(r, c).contains(QLatin1Char('.')), qPrintable(field + QLatin1Char(' ') + g->textMatrix(r, c)));
    }
}

void TestBaseInfoDemo::memberPoints()
{
    const qlonglong money = conn().scalar(QStringLiteral("SELECT SUM(HyXfMoney) FROM HyInfo")).toLongLong();
    // Without points to begin with, the check for zero after the reset would prove nothing.
    QVERIFY(conn().scalar(QStringLiteral("SELECT SUM(HyJf) FROM HyInfo")).toLongLong() > 0);
    frmBaseInfo *w = openList(QStringLiteral("会员信息管理"));
    QVERIFY(w->recordset().count() > 0);
    Msg::Script script;
    script.answer(Msg::AnsYes);
    w->tbCommand_ButtonClick(QStringLiteral("Clear"));
    QCOMPARE(script.texts(), (QStringList{QStringLiteral("你是否确定将会员的积分清零？"), QStringLiteral("会员积分清楚完毕！")}));
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM HyInfo WHERE HyJf <> 0")).toInt(), 0);
    // The reset may touch the points alone; the money spent has to add up to the sum taken before
    // it.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT SUM(HyXfMoney) FROM HyInfo")).toLongLong(), money);
}

QTEST_MAIN(TestBaseInfoDemo)
#include "tst_baseinfo_demo.moc"
