// The cost-price correction window, the allocation of expiring drugs and the
// clearing of unchecked bills against a store database, offscreen with
// scripted messages.
#include "BillEntry.h"
#include "DataEnv.h"
#include "FlexGrid.h"
#include "FrmBillDel.h"
#include "FrmMediCostPriceModify.h"
#include "Globals.h"
#include "MessageService.h"
#include "Procedures.h"
#include "StockBillsFixture.h"
#include "TestSupport.h"
#include "clsEditGrid.h"
#include "frmDQMediAssign.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

using namespace StockBillsFixture;

namespace {
using BillEntry::enter;

Money baseCost(const QString &medi)
{
    return Money::fromStored(conn().scalar(QStringLiteral("SELECT BaseCostPrice FROM MediInfo WHERE MediID = ?"), {medi}));
}

int count(const QString &sql, const QVariantList &args = {})
{
    return conn().scalar(sql, args).toInt();
}

QTreeWidgetItem *nodeNamed(QTreeWidget *tree, const QString &text)
{
    const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}
}

class TestCostBillsWindows : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void costLineFollowsUnitAndCheckSetsPrices();
    void costBillWithoutCheckRight();
    void evenSplit_data();
    void evenSplit();
    void allocationSumMustMatch();
    void clearingDeletesAnUncheckedTransfer();

private:
    std::unique_ptr<TestStore> m_store;
};

void TestCostBillsWindows::init()
{
    gSysPara = SysParaInfo();
    gSysPara.BeforeDays = 60;
    m_store = std::make_unique<TestStore>();
    seed(conn());
    gShopId = QStringLiteral("1000");
    gCurUser = LoginUser();
    gCurUser.UserID = QStringLiteral("0002");
    gCurUser.UserName = QStringLiteral("张三");
    gCurUser.RightIndex = QString(100, QLatin1Char('1'));
}

void TestCostBillsWindows::cleanup()
{
    m_store.reset();
    gCurUser = LoginUser();
    gSysPara = SysParaInfo();
}

// 1001 is 盒x10板x12[片] with base 盒 at cost 6: 板 costs 0.6.
void TestCostBillsWindows::costLineFollowsUnitAndCheckSetsPrices()
{
    Msg::Script script;
    FrmMediCostPriceModify w;
    QVERIFY(!w.cmdPrint->isEnabled());
    QVERIFY(enter(w, 1, FrmMediCostPriceModify::ColMedi, QStringLiteral("1001")));
    QCOMPARE(w.grdData->textMatrix(1, FrmMediCostPriceModify::ColOldCost), QStringLiteral("6.000"));
    QCOMPARE(w.grdData->textMatrix(1, FrmMediCostPriceModify::ColNewCost), QStringLiteral("0.00"));
    QCOMPARE(w.grdData->rows(), 3);
    QVERIFY(enter(w, 1, FrmMediCostPriceModify::ColUnit, QStringLiteral("BA-板")));
    QCOMPARE(w.grdData->textMatrix(1, FrmMediCostPriceModify::ColOldCost), QStringLiteral("0.600"));
    script.clear();
    QVERIFY(!enter(w, 1, FrmMediCostPriceModify::ColNewCost, QStringLiteral("0")));
    QCOMPARE(script.texts(), QStringList{QStringLiteral("‘新成本价’应为大于0的数！！")});
    QVERIFY(enter(w, 1, FrmMediCostPriceModify::ColNewCost, QStringLiteral("0.8")));
    // The same drug on a second line is refused.
    QVERIFY(!enter(w, 2, FrmMediCostPriceModify::ColMedi, QStringLiteral("1001")));

    script.clear();
    script.answer(Msg::AnsYes);
    w.cmdSave->click();
    QCOMPARE(script.texts(), (QStringList{QStringLiteral("单据保存成功，是否复核！！"), QStringLiteral("单据复核成功！！")}));
    QVERIFY2(w.txtFormNo->text().startsWith(QStringLiteral("MC")), qPrintable(w.txtFormNo->text()));
    QCOMPARE(w.state(), 4);
    QVERIFY(!w.cmdPrint->isEnabled());
    QCOMPARE(baseCost(QStringLiteral("1001")), m("8"));
    QVERIFY(script.violations().isEmpty());

    // Loaded back: checked, lines in place.
    const QString no = w.txtFormNo->text();
    w.cmdNew->click();
    w.LoadBill(no);
    QCOMPARE(w.state(), 4);
    QVERIFY(!w.imgCheck->isHidden());
    QCOMPARE(w.grdData->textMatrix(1, FrmMediCostPriceModify::ColNewCost), QStringLiteral("0.800"));
    QCOMPARE(w.grdData->textMatrix(1, FrmMediCostPriceModify::ColUnit), QStringLiteral("BA-板"));
}

void TestCostBillsWindows::costBillWithoutCheckRight()
{
    gCurUser.RightIndex[5] = QLatin1Char('0');
    Msg::Script script;
    FrmMediCostPriceModify w;
    QVERIFY(enter(w, 1, FrmMediCostPriceModify::ColMedi, QStringLiteral("1002")));
    QVERIFY(enter(w, 1, FrmMediCostPriceModify::ColNewCost, QStringLiteral("7")));
    script.clear();
    w.cmdSave->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("单据保存成功！！")});
    QCOMPARE(w.state(), 3);
    // A second save re-writes the same bill.
    QVERIFY(enter(w, 1, FrmMediCostPriceModify::ColNewCost, QStringLiteral("9")));
    w.cmdSave->click();
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM ModifyCPForm")), 1);
    QCOMPARE(Money::fromStored(conn().scalar(QStringLiteral("SELECT NewCostPrice FROM ModifyCPFormDetail"))), m("9"));
    QCOMPARE(baseCost(QStringLiteral("1002")), m("6"));
    QCOMPARE(conn().scalar(QStringLiteral("SELECT CheckerID FROM ModifyCPForm")).toString(), QString());
}

void TestCostBillsWindows::evenSplit_data()
{
    QTest::addColumn<QString>("q");
    QTest::addColumn<int>("n");
    QTest::addColumn<QStringList>("shares");
    QTest::newRow("10 over 3") << "10" << 3 << QStringList{"4", "3", "3"};
    QTest::newRow("12.5 over 5") << "12.5" << 5 << QStringList{"3.5", "3", "2", "2", "2"};
    QTest::newRow("2 over 3") << "2" << 3 << QStringList{"1", "1", "0"};
    QTest::newRow("0.75 over 2") << "0.75" << 2 << QStringList{"0.75", "0"};
}

void TestCostBillsWindows::evenSplit()
{
    QFETCH(QString, q);
    QFETCH(int, n);
    QFETCH(QStringList, shares);
    const QVector<Money> got = frmDQMediAssign::splitEvenly(*Money::parse(q), n);
    QCOMPARE(got.size(), shares.size());
    Money sum;
    for (int i = 0; i < n; ++i) {
        QCOMPARE(got[i], *Money::parse(shares[i]));
        sum += got[i];
    }
    QCOMPARE(sum, *Money::parse(q));
}

void TestCostBillsWindows::allocationSumMustMatch()
{
    conn().exec(QStringLiteral("UPDATE Users SET GroupID = '0001' WHERE UserID = '0002'"));
    StockLedger(conn()).add(StockLine{QStringLiteral("01"), QStringLiteral("1001"), QStringLiteral("E1"),
                                      QDate::currentDate().addDays(30), m("10"), QStringLiteral("HE"),
                                      StockLedgerTypes::UnitLevel::Base});
    Msg::Script script;
    frmDQMediAssign w;
    w.show();
    QCOMPARE(w.grdDataDQ->rows(), 3);
    QCOMPARE(w.grdDataDQ->textMatrix(1, frmDQMediAssign::DqBatch), QStringLiteral("E1"));
    w.cboGroupofUser->setCurrentIndex(w.cboGroupofUser->findText(QStringLiteral("0001-系统管理员")));
    w.FillSalers();
    QCOMPARE(w.LstSaler->count(), 2);
    w.grdDataDQ->setRow(1);
    w.ListClick();
    QCOMPARE(w.grdData->textMatrix(1, frmDQMediAssign::AsQty), QStringLiteral("5.000"));
    QCOMPARE(w.grdData->textMatrix(2, frmDQMediAssign::AsQty), QStringLiteral("5.000"));
    w.grdData->setTextMatrix(2, frmDQMediAssign::AsQty, QStringLiteral("4.000"));
    script.clear();
    w.Save();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("分配数量合计与到期药品数量不符，请检查登记的数量！")});
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM mediassign")), 0);
    w.grdData->setTextMatrix(1, frmDQMediAssign::AsQty, QStringLiteral("6.000"));
    script.clear();
    w.Save();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("数据保存成功！")});
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM mediassign WHERE mediid = '1001' AND batchno = 'E1'")), 2);
    // Only unallocated batches are shown: the saved one left the list.
    QCOMPARE(w.grdDataDQ->textMatrix(1, frmDQMediAssign::DqMedi), QString());
}

void TestCostBillsWindows::clearingDeletesAnUncheckedTransfer()
{
    Connection &c = conn();
    for (const char *no : {"DB0001", "DB0002"}) {
        c.exec(QStringLiteral("INSERT INTO TransForm (TransFormNo, FromStockID, ToStockID, UserID, CheckerID) "
                              "VALUES (?, '01', '02', '0002', ?)"),
               {QString::fromLatin1(no), QString::fromLatin1(no) == QLatin1String("DB0002") ? QStringLiteral("0001") : QStringLiteral("")});
        c.exec(QStringLiteral("INSERT INTO TransFormDetail (TransFormNo, Seq, MediID, BatchNo, UnitID, Quantity) "
                              "VALUES (?, 1, '1001', 'B1', 'HE', 10000)"),
               {QString::fromLatin1(no)});
    }
    gVersion.Edition = 2;
    Msg::Script script;
    FrmBillDel w;
    w.show();
    QTreeWidgetItem *node = nodeNamed(w.TVwBillNo, QStringLiteral("调拨单"));
    QVERIFY(node);
    w.TVwBillNo->setCurrentItem(node);
    w.TreeClick();
    QCOMPARE(w.LVwMain->rowCount(), 1);
    QCOMPARE(w.LVwMain->item(0, 0)->text(), QStringLiteral("DB0001"));
    QVERIFY(!w.CmdDelBill->isEnabled());
    w.LVwMain->setCurrentCell(0, 0);
    w.LvwMain_Click();
    QCOMPARE(w.LVwDetail->rowCount(), 1);
    QVERIFY(w.CmdDelBill->isEnabled());
    // Without right 81 nothing is deleted.
    gCurUser.RightIndex[80] = QLatin1Char('0');
    script.clear();
    w.CmdDelBill->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("您没有清理未复核单据的权限！！")});
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM TransForm")), 2);
    gCurUser.RightIndex[80] = QLatin1Char('1');
    script.clear();
    script.answer(Msg::AnsYes);
    w.CmdDelBill->click();
    QCOMPARE(script.texts(), (QStringList{QStringLiteral("确认删除单据:DB0001吗?"), QStringLiteral("单据:DB0001删除成功")}));
    QCOMPARE(w.LVwMain->rowCount(), 0);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM TransForm")), 1);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM TransFormDetail WHERE TransFormNo = 'DB0001'")), 0);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM OperationLog WHERE Operation = ?"), {QStringLiteral("删除未复核单据！DB0001")}), 1);
    QVERIFY(script.violations().isEmpty());
    // Clicking the root empties both lists.
    w.TVwBillNo->setCurrentItem(w.TVwBillNo->topLevelItem(0));
    w.TreeClick();
    QCOMPARE(w.LVwMain->columnCount(), 0);
}

QTEST_MAIN(TestCostBillsWindows)
#include "tst_cost_bills_windows.moc"
