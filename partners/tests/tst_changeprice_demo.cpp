// The demo store's head office through the sale-price change window, as a
// user walks it from the menu's window name: the empty bill refused, a bill
// for every store saved and checked, its prices at the own store and the
// three branches, the closed grid, the print, and the check refused without
// right 19.
#include "ChangePricePrint.h"
#include "DataEnv.h"
#include "DemoStore.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MessageService.h"
#include "Money.h"
#include "PartnersWindows.h"
#include "TestSupport.h"
#include "WindowRegistry.h"
#include "clsEditGrid.h"
#include "frmChangeSalePrice.h"
#include "frmSelHelpWord.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>

using W = frmChangeSalePrice;

namespace {
// Types one value into a grid cell the way a user would: select the cell, press Enter (key 13) to
// open the editor, fill it, commit. Returns false if the cell does not open for input or the
// commit is refused, so callers wrap it in QVERIFY.
bool enter(W &w, int row, int col, const QString &text)
{
    w.grdData->setRow(row);
    w.grdData->setCol(col);
    short key = 13;
    w.grdData_KeyPress(key);
    if (!w.mclsEdit->isInputting())
        return false;
    // The editor is either the text box or the combo box. isHidden() reports only an explicit
    // hide, so the choice holds even when the window itself is not on screen.
    if (!w.txtInput1->isHidden())
        w.txtInput1->setText(text);
    else
        w.cboInput1->setEditText(text);
    const bool ok = w.mclsEdit->CommitEdit();
    // A refused commit must not leave the grid in input mode, or the next call would start inside
    // the old edit.
    if (!ok)
        w.mclsEdit->StopInput();
    return ok;
}
}

// Qt Test runs initTestCase first and cleanupTestCase last, even when the test between them fails,
// so the globals and hooks set here get undone.
class TestChangePriceDemo : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void headOfficeBillForEveryStore();

private:
    Connection &conn() { return m_store->conn(); }
    std::unique_ptr<TestStore> m_store;
};

void TestChangePriceDemo::initTestCase()
{
    // Has to come first: conn() dereferences m_store.
    m_store = std::make_unique<TestStore>();
    QVERIFY(DemoStore::seed(conn()));
    gShopId = QStringLiteral("1000");
    gSysPara = SysParaInfo();
    gVersion = VersionInfo();
    gVersion.Edition = 2;
    gSysPara.ShopName = conn().scalar(QStringLiteral("SELECT ShopName FROM SysInfo")).toString();
    gCurUser = LoginUser();
    gCurUser.UserID = QStringLiteral("0001");
    gCurUser.RightIndex = conn().scalar(QStringLiteral("SELECT RightIndex FROM UsersGroup WHERE GroupID = '0001'")).toString();
    WindowRegistry::clear();
    PartnersWindows::registerAll();
    // Presses OK as soon as the help window shows, since no user is there to pick an entry.
    frmSelHelpWord::onShown = [](frmSelHelpWord &p) { p.cmdOK_Click(); };
}

void TestChangePriceDemo::cleanupTestCase()
{
    // The hooks are static and outlive the test; the print hook also holds a reference to a local
    // of the finished test function.
    frmSelHelpWord::onShown = nullptr;
    ChangePricePrint::onShow = nullptr;
    WindowRegistry::clear();
    m_store.reset();
    gCurUser = LoginUser();
    gVersion = VersionInfo();
}

void TestChangePriceDemo::headOfficeBillForEveryStore()
{
    Msg::Script script;
    auto *w = qobject_cast<W *>(WindowRegistry::open(QStringLiteral("frmChangeSalePrice")));
    QVERIFY(w);
    QCOMPARE(w->cboToStock->currentText(), QStringLiteral("全部分店"));
    // Row 1 is still blank, so the save must stop at this one message.
    w->cmdSave->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("请填写第1行单据明细的药品编码...")});

    // Drug D: a drug in stock, in its base unit.
    const RowSet d = conn().query(QStringLiteral(
        "SELECT S.MediID, V.UnitID || '-' || V.UnitName AS Unit FROM Stock S "
        "INNER JOIN vMediInfoUnit V ON V.MediID = S.MediID AND V.IsBase = 1 WHERE S.MinConvert > 0 ORDER BY S.MediID LIMIT 1"));
    QVERIFY(!d.isEmpty());
    const QString medi = d.text(0, QStringLiteral("MediID"));
    // The unit reads as id, dash, name: "01-Box" would give "01", the key used in the price
    // tables.
    const QString unit = d.text(0, QStringLiteral("Unit")).section(QLatin1Char('-'), 0, 0);
    QVERIFY(enter(*w, 1, W::ColMedi, medi));
    QVERIFY(enter(*w, 1, W::ColUnit, d.text(0, QStringLiteral("Unit"))));
    QVERIFY(enter(*w, 1, W::ColNewSale, QStringLiteral("12.000")));
    script.clear();
    // Answers the question that follows the save; with Yes, the same click also checks the bill.
    script.answer(Msg::AnsYes);
    w->cmdSave->click();
    QCOMPARE(script.texts(), (QStringList{QStringLiteral("是否要对此单据进行复核？！"), QStringLiteral("单据复核成功！！")}));
    QVERIFY(!w->imgCheck->isHidden());
    QVERIFY(w->cmdPrint->isEnabled());

    const Money twelve = Money::fromInt(12);
    QCOMPARE(conn().scalar(QStringLiteral("SELECT SalePrice FROM MediPriceInfo WHERE MediID = ? AND UnitID = ?"), {medi, unit}),
             twelve.toStored());
    // One row for every store but the head office.
    const int stores = conn().scalar(QStringLiteral("SELECT COUNT(*) FROM FdInfo WHERE FdID <> '1000'")).toInt();
    // Keeps the loop below from passing on too few stores.
    QVERIFY(stores >= 3);
    const RowSet waiting = conn().query(
        QStringLiteral("SELECT FdID, SalePrice FROM FdMediPriceInfo WHERE MediID = ? AND UnitID = ? ORDER BY FdID"), {medi, unit});
    // This query does not leave out store 1000, so an extra row for the head office would fail the
    // count. Equal counts also keep the loop's row index in range.
    QCOMPARE(waiting.count(), stores);
    const RowSet storePrices = conn().query(
        QStringLiteral("SELECT FdID, SalePrice FROM MediPriceByFd WHERE MediID = ? AND UnitID = ? AND FdID <> '1000' ORDER BY FdID"),
        {medi, unit});
    QCOMPARE(storePrices.count(), stores);
    for (int r = 0; r < stores; ++r) {
        QCOMPARE(waiting.value(r, 1), twelve.toStored());
        QCOMPARE(storePrices.value(r, 1), twelve.toStored());
    }
    QCOMPARE(conn().scalar(QStringLiteral("SELECT CheckerID FROM ChangePriceForm WHERE CSPFormNo = ?"), {w->txtFormNo->text()})
                 .toString(),
             QStringLiteral("0001"));

    // The checked grid takes no typing; the print shows.
    w->grdData->setRow(1);
    w->grdData->setCol(W::ColNewSale);
    short key = '5';
    w->grdData_KeyPress(key);
    QVERIFY(!w->mclsEdit->isInputting());
    bool printed = false;
    // Stays false if the print never reaches the hook or the report does not hold exactly the
    // bill's one row.
    ChangePricePrint::onShow = [&](const Rpt::Report &r) { printed = r.data.rowCount() == 1; };
    w->cmdPrint->click();
    QVERIFY(printed);

    // A user without right 19 is refused the check.
    gCurUser.RightIndex[18] = QLatin1Char('0');
    w->cmdNew->click();
    QVERIFY(enter(*w, 1, W::ColMedi, medi));
    script.clear();
    // Called directly because click() does nothing on a disabled button.
    w->cmdCheck_Click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("您没有复核权限！！")});
    // The new bill is unsaved, so its changed flag is cleared before closing.
    w->setChanged(false);
    w->close();
}

QTEST_MAIN(TestChangePriceDemo)
#include "tst_changeprice_demo.moc"
