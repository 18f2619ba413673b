// The supplier list of the demo store, walked as a user does: a new supplier
// with a salesman and an agreed price typed per box and kept per tablet, and
// the same save refused at a branch.
#include "BaseDialogTestSupport.h"
#include "BaseInfoTestSupport.h"
#include "CHelpCode.h"
#include "DataEnv.h"
#include "DemoStore.h"
#include "DrugsWindows.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MessageService.h"
#include "PartnersWindows.h"
#include "TestSupport.h"
#include "WindowRegistry.h"
#include "frmAddGHJInfo.h"
#include "frmBaseInfo.h"
#include "frmSelHelpWord.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>
#include <memory>

// Qt Test runs initTestCase first, then the test slots in the order declared, then
// cleanupTestCase. The tests share one seeded store and the global login and shop, so each must
// leave those globals as the next slot needs them.
class TestSupplierDemo : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void newSupplierWithSalesmanAndPrice();
    void branchSaveRefused();

private:
    Connection &conn() { return m_store->conn(); }
    // Exists from initTestCase to cleanupTestCase; conn() may be called only in between.
    std::unique_ptr<TestStore> m_store;
};

void TestSupplierDemo::initTestCase()
{
    m_store = std::make_unique<TestStore>();
    QVERIFY(DemoStore::seed(conn()));
    gShopId = QStringLiteral("1000");
    gSysPara = SysParaInfo();
    gCurUser = LoginUser();
    gCurUser.UserID = QStringLiteral("0001");
    // The rights come from the seeded group, since the Add button must be enabled for the first
    // test to begin.
    gCurUser.RightIndex = conn().scalar(QStringLiteral("SELECT RightIndex FROM UsersGroup WHERE GroupID = '0001'")).toString();
    WindowRegistry::clear();
    DrugsWindows::registerAll();
    PartnersWindows::registerAll();
}

void TestSupplierDemo::cleanupTestCase()
{
    frmSelHelpWord::onShown = nullptr;
    // Windows close before the store goes, so none outlives the connection.
    closeAllWindows();
    m_store.reset();
}

void TestSupplierDemo::newSupplierWithSalesmanAndPrice()
{
    // The expected prices rest on this packing: a box of 10 strips of 12 tablets is 120 tablets. A
    // drug packed otherwise would give different figures.
    const QString drug = conn()
                             .scalar(QStringLiteral("SELECT M.MediID FROM MediInfo M INNER JOIN UnitConvertForm R "
                                                    "ON R.UnitConvertID = M.UnitConvertID WHERE R.Name = ? "
                                                    "ORDER BY M.MediID LIMIT 1"),
                                     {QStringLiteral("盒x10板x12[片]")})
                             .toString();
    QVERIFY(!drug.isEmpty());
    frmBaseInfo *list = openList(QStringLiteral("供货商信息管理"));
    QVERIFY(list && list->button(QStringLiteral("Add"))->isEnabled());
    const int rows = list->grdData->rows();
    // The handler stays installed after this function returns, so it holds its own copy of the
    // drug number. It picks the matching row, or cancels, so that the modal picker never waits for
    // a user.
    frmSelHelpWord::onShown = [drug](frmSelHelpWord &p) {
        for (int r = 1; r < p.Hflx->rows(); ++r)
            if (p.Hflx->textMatrix(r, 1).trimmed() == drug) {
                p.Hflx->setRow(r);
                p.cmdOK_Click();
                return;
            }
        p.cmdCancel_Click();
    };
    Msg::Script script;
    // Yes to both questions: on to the salesmen, then on to the prices.
    script.answer(Msg::AnsYes).answer(Msg::AnsOK).answer(Msg::AnsYes);
    QString code, grid;
    // This runs while the dialog opened by the Add click further down is modal. A failed step just
    // returns, because QVERIFY here would leave only the lambda; the message and grid comparisons
    // afterwards then fail.
    whileModal<frmAddGHJInfo>([&](frmAddGHJInfo *d) {
        code = d->txtGHSInfo[0]->text();
        // The code of a new supplier is given by the dialog and must not be editable.
        if (d->txtGHSInfo[0]->isEnabled())
            return;
        d->txtGHSInfo[1]->setText(QStringLiteral("华东医药"));
        // Setting the name must already have filled in its help code.
        if (d->txtGHSInfo[2]->text() != gHelpCode().GetHelpCode(QStringLiteral("华东医药")))
            return;
        d->cmdOK->click();
        d->TxtYwyName->setText(QStringLiteral("李明"));
        d->TxtCard->setText(QStringLiteral("370102198805051234"));
        d->TxttelePhone->setText(QStringLiteral("13912345678"));
        d->Command2->click();
        d->TxtMediId->setText(drug);
        if (!d->TxtMediId_Enter())
            return;
        d->CmbUnit->setCurrentIndex(d->CmbUnit->findText(QStringLiteral("盒"), Qt::MatchEndsWith));
        d->TxtJhPrice->setText(QStringLiteral("24"));
        d->CmdAdd->click();
        // Copied out as text now, for comparison once the dialog has closed.
        grid = d->grdData->textMatrix(1, 6) + QLatin1Char('|') + d->grdData->textMatrix(1, 7);
    });
    list->tbCommand_ButtonClick(QStringLiteral("Add"));
    QVERIFY(!code.isEmpty());
    QCOMPARE(script.texts(), (QStringList{QStringLiteral("是否添加业务员信息及经营药品的信息？"),
                                          QStringLiteral("业务员添加成功！"),
                                          QStringLiteral("是否修改业务员信息及经营药品的信息？")}));
    // 24 per box / 120 tablets = 0.200 per tablet.
    QCOMPARE(grid, QStringLiteral("片|0.200"));
    QCOMPARE(list->grdData->rows(), rows + 1);
    // The row count taken before the save is the index of the row added by it.
    QCOMPARE(list->grdData->textMatrix(rows, 1), code);
    // The table keeps the tablet price as a whole number of ten-thousandths: 0.200 x 10000 = 2000.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT Jhbaseprice FROM GhsJsMedi WHERE ghsid = ? AND card = ?"),
                           {code, QStringLiteral("370102198805051234")})
                 .toLongLong(),
             2000LL);
}

void TestSupplierDemo::branchSaveRefused()
{
    const QString branch =
        conn().scalar(QStringLiteral("SELECT FdID FROM FdInfo WHERE FdType = 0 ORDER BY FdID LIMIT 1")).toString();
    QVERIFY(!branch.isEmpty());
    gShopId = branch;
    auto *d = qobject_cast<frmAddGHJInfo *>(WindowRegistry::instance(QStringLiteral("frmAddGHJInfo")));
    QVERIFY(d->prepare(QString()));
    d->txtGHSInfo[1]->setText(QStringLiteral("分店供货商"));
    Msg::Script script;
    d->cmdOK->click();
    // Restored before the comparisons, because a failing QCOMPARE returns at once and would leave
    // the branch number set.
    gShopId = QStringLiteral("1000");
    QCOMPARE(script.texts(), QStringList{QStringLiteral("本店不是总店,没有建立基本信息的权限！")});
    // The message alone does not prove the refusal; no supplier row may have been written either.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM GHS WHERE GHSName = ?"), {QStringLiteral("分店供货商")}).toInt(),
             0);
}

QTEST_MAIN(TestSupplierDemo)
#include "tst_supplier_demo.moc"
