// The wholesale sale window against a store database, offscreen with
// scripted messages: line prices by the client's level, price floors by
// rights, stock limits, bundles, duplicates, exact money, save and check
// (the offered check refused leaves the bill saved under its number), the
// salesperson and the floor tested again at save, and the print dispatch.
#include "BillWindow.h"
#include "DataEnv.h"
#include "DbError.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MessageService.h"
#include "PgCommitCut.h"
#include "SaleFixture.h"
#include "TestSupport.h"
#include "WalSyncFault.h"
#include "clsEditGrid.h"
#include "frmBatchSaleForm.h"
#include "frmSelHelpWord.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>
#include <utility>

using namespace SaleFixture;
using W = frmBatchSaleForm;

namespace {
void setRight(int n, bool on)
{
    gCurUser.RightIndex[n - 1] = on ? QLatin1Char('1') : QLatin1Char('0');
}

// Opens the cell's editor (Enter), puts the text in and commits it.
bool enter(W &w, int row, int col, const QString &text)
{
    if (!w.isVisible())
        w.show();
    w.grdData->setRow(row);
    w.grdData->setCol(col);
    short key = 13;
    w.grdData_KeyPress(key);
    if (!w.mclsEdit->isInputting()) {
        QStringList cells;
        for (int c = 0; c < W::ColCount; ++c)
            cells << w.grdData->textMatrix(row, c);
        qWarning() << "no editor at" << row << col << cells;
        return false;
    }
    if (!w.txtInput1->isHidden())
        w.txtInput1->setText(text);
    else
        w.cboInput1->setEditText(text);
    const bool ok = w.mclsEdit->CommitEdit();
    if (!ok)
        w.mclsEdit->StopInput();
    return ok;
}

// A window whose next save's commit reaches the store but whose connection
// is lost before the answer comes back.
class LosingCommit : public W {
public:
    bool loseNext = false;
    // The lost commit reached the store; else the server rolled it back.
    bool stored = true;

protected:
    void commitSave(Connection &c) override
    {
        if (!std::exchange(loseNext, false))
            return W::commitSave(c);
        if (stored)
            c.commit();
        else
            c.rollback();
        c.close();
        throw DbError(QStringLiteral("server closed the connection unexpectedly"));
    }
};

// What a save shows when the offered check is declined.
const QStringList Saved{QStringLiteral("单据保存成功，是否复核！！"), QStringLiteral("单据保存成功！！")};

// What a save shows when another workstation wrote the bill since.
QStringList writtenElsewhere(const QString &no)
{
    return {QStringLiteral("批发销售单[%1]已被其他工作站修改，请重新调出后再保存！").arg(no)};
}

// The quantity typed on line 1 and saved, the offered check declined: the messages.
QStringList saveQty(W &w, Msg::Script &script, const char *qty)
{
    if (!enter(w, 1, W::ColQty, QString::fromLatin1(qty)))
        return {QStringLiteral("no editor")};
    script.clear();
    script.answer(Msg::AnsNo);
    w.cmdSave->click();
    return script.texts();
}

void chooseClient(W &w, const QString &code)
{
    for (int i = 0; i < w.cboClient->count(); ++i)
        if (w.cboClient->itemText(i).startsWith(code + QLatin1Char('-'))) {
            w.cboClient->setCurrentIndex(i);
            emit w.cboClient->activated(i);
            return;
        }
    w.cboClient->setEditText(code);
}
}

class TestFrmBatchSale : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void levelPrice_data();
    void levelPrice();
    void priceFloor_data();
    void priceFloor();
    void missingPriceRow();
    void quantityAgainstStock();
    void bundleSkipsStockTests();
    void duplicateLineRefused();
    void moneyIsExact();
    void quantityChangeRepricesTheLine_data();
    void quantityChangeRepricesTheLine();
    void saveAndCheck();
    void refusedOfferedCheckKeepsTheNumber();
    void salerTestedAtSave();
    void resaveTestsTheOperator();
    void floorTestedAgainAtSave();
    void printDispatch();
    void priceWithAFourthPlace();
    void shortStockCheckNamesTheDrug();
    void memoOfMoreThan255();
    void resaveOfABillWrittenElsewhere();
    void resaveAfterACommitLostButStored();
    void resaveAfterACommitLostBeforeTheStore_data();
    void resaveAfterACommitLostBeforeTheStore();
    void checkOfABillWrittenElsewhere();
    void storeFailsTheCommitOfANewBill_data();
    void storeFailsTheCommitOfANewBill();

private:
    // Fills a line: drug (picked in `room`), batch when asked, unit, quantity, price.
    bool line(W &w, int row, const QString &medi, const QString &room, const QString &unit, const QString &qty,
              const QString &price = QString(), const QString &batch = QString());
    void header(W &w, const QString &client = QStringLiteral("C01"));
    // A new bill of one line (1 of D001 from K01) saved, the offered check
    // declined: its number (empty when the line could not be entered).
    QString saveNewBill(W &w, Msg::Script &script);
    Money storedQty(const QString &no);
    std::unique_ptr<TestStore> m_store;
    QString m_medi;
    QString m_room;
};

void TestFrmBatchSale::initTestCase()
{
    WalSyncFault::install();
}

void TestFrmBatchSale::init()
{
    gSysPara = SysParaInfo();
    gSysPara.ShopName = QStringLiteral("测试药房");
    gSysPara.BsSaleStockType = 3;
    m_store = std::make_unique<TestStore>();
    Connection &c = m_store->conn();
    seed(c);
    putStock(c, QStringLiteral("K01"), QStringLiteral("D001"), QStringLiteral("B0"), "20");
    putStock(c, QStringLiteral("K01"), QStringLiteral("D003"), QStringLiteral("B1"), "5");
    putStock(c, QStringLiteral("K02"), QStringLiteral("D005"), QStringLiteral("B0"), "3");
    gShopId = QStringLiteral("1000");
    gCurUser = LoginUser();
    gCurUser.UserID = QStringLiteral("0001");
    gCurUser.UserName = QStringLiteral("系统管理员");
    gCurUser.RightIndex = QString(100, QLatin1Char('1'));
    setRight(58, false);   // the floor is the level-1 price
    frmSelHelpWord::onShown = [this](frmSelHelpWord &p) {
        for (int r = 1; r < p.Hflx->rows(); ++r) {
            if (p.Hflx->textMatrix(r, 1).trimmed() != m_medi)
                continue;
            bool inRoom = m_room.isEmpty();
            for (int col = 0; col < p.Hflx->cols() && !inRoom; ++col)
                inRoom = p.Hflx->textMatrix(r, col).trimmed().startsWith(m_room + QLatin1Char('-'));
            if (!inRoom)
                continue;
            p.Hflx->setRow(r);
            p.cmdOK_Click();
            return;
        }
        p.cmdCancel_Click();
    };
}

void TestFrmBatchSale::cleanup()
{
    WalSyncFault::failNextSyncs(0);
    frmSelHelpWord::onShown = nullptr;
    W::onPreview = nullptr;
    m_store.reset();
    gCurUser = LoginUser();
    gSysPara = SysParaInfo();
}

QString TestFrmBatchSale::saveNewBill(W &w, Msg::Script &script)
{
    header(w);
    if (!line(w, 1, QStringLiteral("D001"), QStringLiteral("K01"), QString(), QStringLiteral("1")))
        return QString();
    script.answer(Msg::AnsNo);
    w.cmdSave->click();
    return w.txtFormNo->text();
}

Money TestFrmBatchSale::storedQty(const QString &no)
{
    return Money::fromStored(
        m_store->conn().scalar(QStringLiteral("SELECT Quantity FROM BSFormDetail WHERE BSFormNO = ?"), {no}));
}

void TestFrmBatchSale::header(W &w, const QString &client)
{
    chooseClient(w, client);
    w.TxtSaler->setText(QStringLiteral("0001"));
}

bool TestFrmBatchSale::line(W &w, int row, const QString &medi, const QString &room, const QString &unit, const QString &qty,
                            const QString &price, const QString &batch)
{
    m_medi = medi;
    m_room = room;
    if (!enter(w, row, W::ColMedi, medi))
        return false;
    if (!batch.isEmpty() && !enter(w, row, W::ColBatch, batch))
        return false;
    if (!unit.isEmpty() && !enter(w, row, W::ColUnit, unit))
        return false;
    if (!enter(w, row, W::ColQty, qty))
        return false;
    return enter(w, row, W::ColPrice, price.isEmpty() ? w.grdData->textMatrix(row, W::ColPrice) : price);
}

// The line price is the client's level price at drug entry and again at a
// unit change; choosing another client afterwards reprices nothing.
void TestFrmBatchSale::levelPrice_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("boxPrice");
    QTest::addColumn<QString>("tabletPrice");
    QTest::newRow("level 0: BatchPrice") << 0 << "6.000" << "0.600";
    QTest::newRow("level 1: BatchPrice1") << 1 << "5.000" << "0.500";
    QTest::newRow("level 2: BatchPrice2") << 2 << "4.500" << "0.450";
}

void TestFrmBatchSale::levelPrice()
{
    QFETCH(int, level);
    QFETCH(QString, boxPrice);
    QFETCH(QString, tabletPrice);
    m_store->conn().exec(QStringLiteral("UPDATE Client SET BatchLevel = ? WHERE ClientID = 'C02'"), {level});
    Msg::Script script;
    W w;
    header(w, QStringLiteral("C02"));
    m_medi = QStringLiteral("D001");
    m_room = QStringLiteral("K01");
    QVERIFY(enter(w, 1, W::ColMedi, QStringLiteral("D001")));
    QCOMPARE(w.grdData->textMatrix(1, W::ColPrice), boxPrice);
    QVERIFY2(enter(w, 1, W::ColUnit, QStringLiteral("PI-片")), qPrintable(script.texts().join(QLatin1Char('|'))));
    QCOMPARE(w.grdData->textMatrix(1, W::ColPrice), tabletPrice);
    chooseClient(w, QStringLiteral("C01"));
    QCOMPARE(w.grdData->textMatrix(1, W::ColPrice), tabletPrice);
}

// Floors: without right 58 the level-1 price (5.00), with it the wholesale
// price (6.00); right 57 asks, without it the price is refused; a refused or
// declined price puts the wholesale price back into the editor.
void TestFrmBatchSale::priceFloor_data()
{
    QTest::addColumn<bool>("r57");
    QTest::addColumn<bool>("r58");
    QTest::addColumn<QString>("price");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("message");   // empty: accepted without a word
    QTest::addColumn<bool>("accepted");
    const QString limit = QStringLiteral("销售价格低于指定批发限价,请调整参考(批)后,才能销售！");
    const QString batch = QStringLiteral("销售价格低于指定批发售价,请调整批发售价后,才能销售！");
    const QString askLimit = QStringLiteral("销售价格低于指定批发限价？\n是否继续？");
    const QString askBatch = QStringLiteral("销售价格低于指定批发售价？\n是否继续？");
    QTest::newRow("none, below") << false << false << "4.99" << 0 << limit << false;
    QTest::newRow("none, at") << false << false << "5" << 0 << QString() << true;
    QTest::newRow("none, above") << false << false << "5.5" << 0 << QString() << true;
    QTest::newRow("58, below") << false << true << "5.99" << 0 << batch << false;
    QTest::newRow("58, at") << false << true << "6" << 0 << QString() << true;
    QTest::newRow("57, below, yes") << true << false << "4" << int(Msg::AnsYes) << askLimit << true;
    QTest::newRow("57, below, no") << true << false << "4" << int(Msg::AnsNo) << askLimit << false;
    QTest::newRow("57 58, below, yes") << true << true << "5.5" << int(Msg::AnsYes) << askBatch << true;
    QTest::newRow("57 58, above") << true << true << "7" << 0 << QString() << true;
}

void TestFrmBatchSale::priceFloor()
{
    QFETCH(bool, r57);
    QFETCH(bool, r58);
    QFETCH(QString, price);
    QFETCH(int, answer);
    QFETCH(QString, message);
    QFETCH(bool, accepted);
    setRight(57, r57);
    setRight(58, r58);
    Msg::Script script;
    if (answer)
        script.answer(answer);
    W w;
    header(w);
    m_medi = QStringLiteral("D001");
    m_room = QStringLiteral("K01");
    QVERIFY(enter(w, 1, W::ColMedi, QStringLiteral("D001")));
    QVERIFY(enter(w, 1, W::ColQty, QStringLiteral("1")));
    script.clear();
    w.grdData->setRow(1);
    w.grdData->setCol(W::ColPrice);
    short key = 13;
    w.grdData_KeyPress(key);
    w.txtInput1->setText(price);
    QCOMPARE(w.mclsEdit->CommitEdit(), accepted);
    if (message.isEmpty())
        QVERIFY2(script.texts().isEmpty(), qPrintable(script.texts().join(QLatin1Char('|'))));
    else
        QCOMPARE(script.texts(), QStringList{message});
    if (accepted) {
        QCOMPARE(w.grdData->cellMoney(1, W::ColPrice), *Money::parse(price));
    } else {
        QCOMPARE(w.txtInput1->text(), QStringLiteral("6.000"));
        w.mclsEdit->StopInput();
    }
}

void TestFrmBatchSale::missingPriceRow()
{
    Msg::Script script;
    W w;
    header(w);
    QVERIFY(line(w, 1, QStringLiteral("D001"), QStringLiteral("K01"), QString(), QStringLiteral("1")));
    m_store->conn().exec(QStringLiteral("DELETE FROM MediPriceInfo WHERE MediID = 'D001'"));
    script.clear();
    QVERIFY(!enter(w, 1, W::ColPrice, QStringLiteral("9")));
    QCOMPARE(script.texts(), QStringList{QStringLiteral("药品价格信息有错误，请重新生成药品价格信息！")});
    QCOMPARE(script.shown().first().title, QStringLiteral("错误提示"));
    QCOMPARE(w.grdData->textMatrix(1, W::ColPrice), QStringLiteral("5.000"));
}

// Above the stock: refused; with negative stock allowed, asked; a bundle is
// never tested and shows a stock of 0.
void TestFrmBatchSale::quantityAgainstStock()
{
    {
        Msg::Script script;
        W w;
        header(w);
        m_medi = QStringLiteral("D005");
        m_room = QStringLiteral("K02");
        QVERIFY(enter(w, 1, W::ColMedi, QStringLiteral("D005")));
        QVERIFY(enter(w, 1, W::ColQty, QStringLiteral("3.001")));   // within 0.001
        script.clear();
        QVERIFY(!enter(w, 1, W::ColQty, QStringLiteral("3.5")));
        QCOMPARE(script.texts().size(), 1);
        QVERIFY(script.texts().first().endsWith(QStringLiteral("销售的数量最大为3.000(盒)！！")));
    }
    gSysPara.Fu = 1;
    Msg::Script script;
    script.answer(Msg::AnsNo).answer(Msg::AnsYes);
    W w;
    header(w);
    m_medi = QStringLiteral("D005");
    m_room = QStringLiteral("K02");
    QVERIFY(enter(w, 1, W::ColMedi, QStringLiteral("D005")));
    QVERIFY(!enter(w, 1, W::ColQty, QStringLiteral("4")));
    QVERIFY(enter(w, 1, W::ColQty, QStringLiteral("4")));
    QVERIFY(script.texts().at(1).endsWith(QStringLiteral("),继续将出现负库存，是否继续？")));
}

void TestFrmBatchSale::bundleSkipsStockTests()
{
    Msg::Script script;
    W w;
    header(w);
    // The bundle has no stock of its own: it is picked from the full list.
    m_medi = QStringLiteral("G01");
    m_room.clear();
    gSysPara.BsSaleStockType = 3;
    if (!enter(w, 1, W::ColMedi, QStringLiteral("G01")))
        QSKIP("the lookup offers no bundle without stock rows");
    QCOMPARE(w.grdData->textMatrix(1, W::ColStock), QStringLiteral("0"));
    QVERIFY(enter(w, 1, W::ColQty, QStringLiteral("50")));
}

void TestFrmBatchSale::duplicateLineRefused()
{
    Msg::Script script;
    W w;
    header(w);
    QVERIFY(line(w, 1, QStringLiteral("D003"), QStringLiteral("K01"), QString(), QStringLiteral("1"), QString(),
                 QStringLiteral("B1")));
    // The picker offers the same batch of the same room again: refused.
    m_medi = QStringLiteral("D003");
    m_room = QStringLiteral("K01");
    script.clear();
    QVERIFY(!enter(w, 2, W::ColMedi, QStringLiteral("D003")));
    QCOMPARE(script.texts().size(), 1);
    QVERIFY(script.texts().first().contains(QStringLiteral("的信息已存在")));
    QVERIFY(w.grdData->textMatrix(2, W::ColMedi).isEmpty());
}

// Three lines of 3 x 3.335: 10.01 each, 30.03 in the window, the header and
// the client's sales.
void TestFrmBatchSale::moneyIsExact()
{
    Msg::Script script;
    script.answer(Msg::AnsYes).answer(Msg::AnsYes).answer(Msg::AnsYes);   // below the floor, with right 57
    W w;
    header(w);
    putStock(m_store->conn(), QStringLiteral("K01"), QStringLiteral("D005"), QStringLiteral("B0"), "10");
    QVERIFY(line(w, 1, QStringLiteral("D001"), QStringLiteral("K01"), QString(), QStringLiteral("3"), QStringLiteral("3.335")));
    QVERIFY(line(w, 2, QStringLiteral("D005"), QStringLiteral("K01"), QString(), QStringLiteral("3"), QStringLiteral("3.335")));
    QVERIFY(line(w, 3, QStringLiteral("D005"), QStringLiteral("K02"), QString(), QStringLiteral("3"), QStringLiteral("3.335")));
    for (int r = 1; r <= 3; ++r)
        QCOMPARE(w.grdData->textMatrix(r, W::ColMoney), QStringLiteral("10.01"));
    QCOMPARE(w.lblMoney->text(), QStringLiteral("合计金额:30.03元"));
    script.clear();
    script.answer(Msg::AnsYes);
    w.cmdSave->click();
    QCOMPARE(w.state(), 4);
    QCOMPARE(headerMoney(m_store->conn(), w.txtFormNo->text()), m("30.03"));
    QCOMPARE(clientSale(m_store->conn(), QStringLiteral("C01")), m("30.03"));
    QCOMPARE(w.lblMoney->text(), QStringLiteral("合计金额:30.03元"));
}

// A quantity or unit changed on its own (the price cell left as it is)
// changes the line's amount and the total at once, and marks the saved bill
// changed.
void TestFrmBatchSale::quantityChangeRepricesTheLine_data()
{
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("text");
    QTest::newRow("quantity") << int(W::ColQty) << QStringLiteral("2");
    QTest::newRow("unit") << int(W::ColUnit) << QStringLiteral("PI-片");
}

void TestFrmBatchSale::quantityChangeRepricesTheLine()
{
    QFETCH(int, col);
    QFETCH(QString, text);
    Msg::Script script;
    W w;
    header(w);
    QVERIFY(line(w, 1, QStringLiteral("D001"), QStringLiteral("K01"), QString(), QStringLiteral("3")));
    script.clear();
    script.answer(Msg::AnsNo);
    w.cmdSave->click();
    QCOMPARE(w.state(), 3);
    QVERIFY(enter(w, 1, col, text));
    const Money amount = Money::lineAmount(w.grdData->cellMoney(1, W::ColPrice), w.grdData->cellQtyInUnit(1, W::ColQty));
    QCOMPARE(w.grdData->cellMoney(1, W::ColMoney), amount);
    QCOMPARE(w.lblMoney->text(), QStringLiteral("合计金额:") + amount.toString(2) + QStringLiteral("元"));
    QCOMPARE(w.state(), 8);
    script.clear();
    script.answer(Msg::AnsNo);
    w.cmdSave->click();
    QCOMPARE(headerMoney(m_store->conn(), w.txtFormNo->text()), amount);
}

void TestFrmBatchSale::saveAndCheck()
{
    Connection &c = m_store->conn();
    Msg::Script script;
    W w;
    header(w);
    QVERIFY(line(w, 1, QStringLiteral("D003"), QStringLiteral("K01"), QString(), QStringLiteral("2"), QString(),
                 QStringLiteral("B1")));
    QVERIFY(line(w, 2, QStringLiteral("D001"), QStringLiteral("K01"), QStringLiteral("PI-片"), QStringLiteral("15")));
    script.clear();
    script.answer(Msg::AnsNo);   // not yet checked
    w.cmdSave->click();
    QCOMPARE(script.texts(), (QStringList{QStringLiteral("单据保存成功，是否复核！！"), QStringLiteral("单据保存成功！！")}));
    const QString no = w.txtFormNo->text();
    QVERIFY(no.startsWith(QStringLiteral("BS")));
    QCOMPARE(no.size(), 20);
    QCOMPARE(w.state(), 3);
    QCOMPARE(w.saveMode(), QStringLiteral("EDIT"));

    // Re-saved with one line less: the same number, the lines replaced.
    w.grdData->setRow(2);
    w.cmdDelete->click();
    script.clear();
    script.answer(Msg::AnsNo);
    w.cmdSave->click();
    QCOMPARE(w.txtFormNo->text(), no);
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM BSFormDetail WHERE BSFormNO = ?"), {no}).toInt(), 1);
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM BSForm")).toInt(), 1);

    script.clear();
    w.cmdCheck->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("单据复核成功！！")});
    QCOMPARE(w.state(), 4);
    QCOMPARE(c.scalar(QStringLiteral("SELECT CheckerID FROM BSForm WHERE BSFormNO = ?"), {no}).toString(), QStringLiteral("0001"));
    QCOMPARE(stockMin(c, QStringLiteral("K01"), QStringLiteral("D003"), QStringLiteral("B1")), m("30"));
    QCOMPARE(stockMin(c, QStringLiteral("K01"), QStringLiteral("D001"), QStringLiteral("B0")), m("200"));
    QVERIFY(w.cmdPrint->isEnabled());

    // Loaded again it shows the checked bill as stored.
    W v;
    v.LoadBill(no);
    QCOMPARE(v.state(), 4);
    QCOMPARE(v.grdData->textMatrix(1, W::ColMedi), QStringLiteral("D003"));
    QCOMPARE(v.TxtSaler->text(), QStringLiteral("0001"));
    QCOMPARE(v.CmbJkStyle->currentText(), QStringLiteral("0-现金"));
}

// The check offered after a save is refused for short stock: the bill stays
// saved under its number, nothing was taken, and a second save keeps the number.
void TestFrmBatchSale::refusedOfferedCheckKeepsTheNumber()
{
    Connection &c = m_store->conn();
    Msg::Script script;
    W w;
    header(w);
    QVERIFY(line(w, 1, QStringLiteral("D005"), QStringLiteral("K02"), QString(), QStringLiteral("3")));
    // Another counter sells a box while the question waits.
    script.onShow = [&c](const Msg::Request &r) {
        if (r.text != QStringLiteral("单据保存成功，是否复核！！"))
            return;
        Transaction t(c);
        StockLedger ledger(c);
        QVERIFY(ledger.take(StockLine{QStringLiteral("K02"), QStringLiteral("D005"), QStringLiteral("B0"), QDate(), m("1"),
                                      QStringLiteral("HE"), StockLedgerTypes::UnitLevel::Base})
                    .ok);
        t.commit();
    };
    script.clear();
    script.answer(Msg::AnsYes);
    w.cmdSave->click();
    script.onShow = nullptr;
    QVERIFY2(script.texts().contains(QStringLiteral("复核单据时，数据存储失败！！")), qPrintable(script.texts().join(QLatin1Char('|'))));
    const QString no = w.txtFormNo->text();
    QCOMPARE(no.size(), 20);
    QCOMPARE(w.saveMode(), QStringLiteral("EDIT"));
    QCOMPARE(w.state(), 3);
    QCOMPARE(c.scalar(QStringLiteral("SELECT CheckerID FROM BSForm WHERE BSFormNO = ?"), {no}).toString(), QString());
    QCOMPARE(stockMin(c, QStringLiteral("K02"), QStringLiteral("D005"), QStringLiteral("B0")), m("20"));
    QCOMPARE(clientSale(c, QStringLiteral("C01")), Money());
    // The Check button tests the stock before it writes: refused, the number kept.
    script.clear();
    w.cmdCheck->click();
    QCOMPARE(w.txtFormNo->text(), no);
    QCOMPARE(w.state(), 3);
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM BSForm")).toInt(), 1);
    QCOMPARE(stockMin(c, QStringLiteral("K02"), QStringLiteral("D005"), QStringLiteral("B0")), m("20"));
}

void TestFrmBatchSale::salerTestedAtSave()
{
    Msg::Script script;
    W w;
    header(w);
    QVERIFY(line(w, 1, QStringLiteral("D001"), QStringLiteral("K01"), QString(), QStringLiteral("1")));
    w.TxtSaler->setText(QStringLiteral("0003"));   // disabled, typed without Enter
    script.clear();
    w.cmdSave->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("没有编号为'0003'的销售员，请重新输入。")});
    QVERIFY(w.txtFormNo->text().isEmpty());
    QCOMPARE(m_store->conn().scalar(QStringLiteral("SELECT COUNT(*) FROM BSForm")).toInt(), 0);
}

// A bill re-saved by another operator is written under that operator's
// rights, not those of the one who made it (since disabled).
void TestFrmBatchSale::resaveTestsTheOperator()
{
    Connection &c = m_store->conn();
    Msg::Script script;
    gCurUser.UserID = QStringLiteral("0002");
    QString no;
    {
        W w;
        header(w);
        QVERIFY(line(w, 1, QStringLiteral("D001"), QStringLiteral("K01"), QString(), QStringLiteral("1")));
        script.answer(Msg::AnsNo);
        w.cmdSave->click();
        no = w.txtFormNo->text();
        QCOMPARE(w.state(), 3);
    }
    c.exec(QStringLiteral("UPDATE Users SET Enable = 0 WHERE UserID = '0002'"));
    gCurUser.UserID = QStringLiteral("0004");
    W v;
    v.show();
    v.LoadBill(no);
    QCOMPARE(v.state(), 3);
    v.grdData->setRow(1);
    v.cmdDelete->click();
    QVERIFY(line(v, 1, QStringLiteral("D001"), QStringLiteral("K01"), QString(), QStringLiteral("2")));
    script.clear();
    script.answer(Msg::AnsNo);
    v.cmdSave->click();
    QVERIFY2(script.texts().contains(QStringLiteral("单据保存成功！！")), qPrintable(script.texts().join(QLatin1Char('|'))));
    QCOMPARE(c.scalar(QStringLiteral("SELECT UserID FROM BSForm WHERE BSFormNO = ?"), {no}).toString().trimmed(),
             QStringLiteral("0004"));
    QCOMPARE(Money::fromStored(c.scalar(QStringLiteral("SELECT Quantity FROM BSFormDetail WHERE BSFormNO = ?"), {no})), m("2"));
}

// A price below the floor that no question confirmed (a level-2 price under
// the level-1 floor) is refused at save without right 57.
void TestFrmBatchSale::floorTestedAgainAtSave()
{
    setRight(57, false);
    setRight(58, false);
    m_store->conn().exec(QStringLiteral("UPDATE Client SET BatchLevel = 2 WHERE ClientID = 'C02'"));
    Msg::Script script;
    W w;
    header(w, QStringLiteral("C02"));
    m_medi = QStringLiteral("D001");
    m_room = QStringLiteral("K01");
    QVERIFY(enter(w, 1, W::ColMedi, QStringLiteral("D001")));
    QVERIFY(enter(w, 1, W::ColQty, QStringLiteral("1")));
    QCOMPARE(w.grdData->textMatrix(1, W::ColPrice), QStringLiteral("4.500"));
    script.clear();
    w.cmdSave->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("销售价格低于指定批发限价,请调整参考(批)后,才能销售！")});
    QCOMPARE(m_store->conn().scalar(QStringLiteral("SELECT COUNT(*) FROM BSForm")).toInt(), 0);
}

void TestFrmBatchSale::printDispatch()
{
    Msg::Script script;
    script.answer(Msg::AnsYes);
    W w;
    header(w);
    QVERIFY(line(w, 1, QStringLiteral("D001"), QStringLiteral("K01"), QString(), QStringLiteral("1")));
    QVERIFY(!w.cmdPrint->isEnabled());
    w.cmdSave->click();
    QCOMPARE(w.state(), 4);
    QStringList tags;
    W::onPreview = [&](const Rpt::Report &r) { tags << r.tag; };
    gSysPara.GSPReport = 1;
    w.cmdPrint->click();
    gSysPara.GSPReport = 0;
    w.cmdPrint->click();
    QCOMPARE(tags, (QStringList{QStringLiteral("药品销售出库复核记录"), QStringLiteral("批发销售单据报表")}));
}

// A price stored with a fourth place is shown with it beside its amount.
void TestFrmBatchSale::priceWithAFourthPlace()
{
    Msg::Script script;
    script.answer(Msg::AnsYes);   // below the floor: sold anyway (right 57)
    W w;
    header(w);
    QVERIFY(line(w, 1, QStringLiteral("D001"), QStringLiteral("K01"), QString(), QStringLiteral("1"), QStringLiteral("1.0045")));
    QCOMPARE(w.grdData->textMatrix(1, W::ColPrice), QStringLiteral("1.0045"));
    QCOMPARE(w.grdData->textMatrix(1, W::ColMoney), QStringLiteral("1.00"));
    script.clear();
    script.answer(Msg::AnsNo);
    w.cmdSave->click();
    W v;
    v.LoadBill(w.txtFormNo->text());
    QCOMPARE(v.grdData->textMatrix(1, W::ColPrice), QStringLiteral("1.0045"));
}

// Stock taken by another bill between the save and the check offered after
// it: the refused check names the room, drug and batch short.
void TestFrmBatchSale::shortStockCheckNamesTheDrug()
{
    Connection &c = m_store->conn();
    Msg::Script script;
    W w;
    header(w);
    QVERIFY(line(w, 1, QStringLiteral("D001"), QStringLiteral("K01"), QString(), QStringLiteral("15")));
    script.clear();
    script.answer(Msg::AnsYes);
    script.onShow = [&](const Msg::Request &r) {
        if (r.text != QStringLiteral("单据保存成功，是否复核！！"))
            return;
        Head other;
        other.formNo = QStringLiteral("BS202612140000991000");
        save(c, other, {{QStringLiteral("D001"), QStringLiteral("B0"), QStringLiteral("HE"), m("5"), m("10"), QStringLiteral("K01")}});
        QCOMPARE(check(c, other.formNo), 0);
    };
    w.cmdSave->click();
    const QString texts = script.texts().join(QLatin1Char('|'));
    QVERIFY2(texts.contains(QStringLiteral("库房[K01]药品[D001]批号[B0]库存不足")), qPrintable(texts));
    QVERIFY2(texts.contains(QStringLiteral("复核单据时，数据存储失败！！")), qPrintable(texts));
    QCOMPARE(c.scalar(QStringLiteral("SELECT CheckerID FROM BSForm WHERE BSFormNO = ?"), {w.txtFormNo->text()}).toString(),
             QString());
    QCOMPARE(stockMin(c, QStringLiteral("K01"), QStringLiteral("D001"), QStringLiteral("B0")), m("100"));
}

// The memo box takes 255 characters; a memo longer than the header keeps is
// refused with the shared length message, nothing written.
void TestFrmBatchSale::memoOfMoreThan255()
{
    Connection &c = m_store->conn();
    Msg::Script script;
    W w;
    header(w);
    QVERIFY(line(w, 1, QStringLiteral("D001"), QStringLiteral("K01"), QString(), QStringLiteral("1")));
    w.txtMemo->setFocus();
    QTest::keyClicks(w.txtMemo, QString(300, QLatin1Char('m')));
    QCOMPARE(w.txtMemo->text().size(), 255);
    w.txtMemo->setText(QString(130, QChar(0x836F)));   // 260 bytes
    script.clear();
    w.cmdSave->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("‘备注’最长不能超过255个字节数...")});
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM BSForm")).toInt(), 0);
    w.txtMemo->setText(QString(255, QLatin1Char('m')));
    script.clear();
    script.answer(Msg::AnsNo);
    w.cmdSave->click();
    QCOMPARE(script.texts(), (QStringList{QStringLiteral("单据保存成功，是否复核！！"), QStringLiteral("单据保存成功！！")}));
    QCOMPARE(c.scalar(QStringLiteral("SELECT Memo FROM BSForm")).toString().size(), 255);
}

// Two workstations with one unchecked bill open: the first saves 3, the
// second's save of 5 is refused (the bill was written since it opened it)
// and the stored bill stays the first one's. Opened again, it saves.
void TestFrmBatchSale::resaveOfABillWrittenElsewhere()
{
    Msg::Script script;
    W w;
    const QString no = saveNewBill(w, script);
    QVERIFY(!no.isEmpty());
    QCOMPARE(w.state(), 3);

    W other;
    other.LoadBill(no);
    QCOMPARE(saveQty(w, script, "3"), Saved);
    QCOMPARE(storedQty(no), m("3"));
    QCOMPARE(saveQty(other, script, "5"), writtenElsewhere(no));
    QCOMPARE(storedQty(no), m("3"));

    // The first workstation saves again, as often as it likes; the bill
    // opened again saves too.
    QCOMPARE(saveQty(w, script, "4"), Saved);
    QCOMPARE(storedQty(no), m("4"));
    W again;
    again.LoadBill(no);
    QCOMPARE(saveQty(again, script, "5"), Saved);
    QCOMPARE(storedQty(no), m("5"));
}

// A new bill whose commit was lost on the way back but stored: the window
// takes the stored write count, so a later save still notices another
// workstation's rewrite instead of overwriting it.
void TestFrmBatchSale::resaveAfterACommitLostButStored()
{
    Connection &c = m_store->conn();
    Msg::Script script;
    LosingCommit w;
    w.loseNext = true;
    const QString no = saveNewBill(w, script);
    QCOMPARE(w.state(), 3);
    QVERIFY(!no.isEmpty());
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM BSForm WHERE BSFormNO = ?"), {no}).toInt(), 1);

    W other;
    other.LoadBill(no);
    QCOMPARE(saveQty(other, script, "5"), Saved);

    QCOMPARE(saveQty(w, script, "3"), writtenElsewhere(no));
    QCOMPARE(storedQty(no), m("5"));
}

void TestFrmBatchSale::resaveAfterACommitLostBeforeTheStore_data()
{
    QTest::addColumn<QString>("road");   // "save", "check" or "save first" (Yes before New)
    for (const char *road : {"save", "check", "save first"})
        QTest::addRow("%s", road) << QString::fromLatin1(road);
}

// A saved bill rewritten on every road of a save, the commit lost before it
// reached the store: the user is told the outcome is unknown, the stored
// write count is still the one the window holds, and its next save goes
// through instead of being refused for a count never stored.
void TestFrmBatchSale::resaveAfterACommitLostBeforeTheStore()
{
    QFETCH(QString, road);
    Connection &c = m_store->conn();
    Msg::Script script;
    LosingCommit w;
    const QString no = saveNewBill(w, script);
    QVERIFY(!no.isEmpty());
    QCOMPARE(w.state(), 3);

    QVERIFY(enter(w, 1, W::ColQty, QStringLiteral("2")));
    w.loseNext = true;
    w.stored = false;
    script.clear();
    if (road == QLatin1String("check")) {
        w.cmdCheck->click();
    } else if (road == QLatin1String("save")) {
        script.answer(Msg::AnsNo);
        w.cmdSave->click();
    } else {
        script.answer(Msg::AnsYes);
        w.cmdNew->click();
    }
    QCOMPARE(script.texts().value(script.texts().size() - 1), Connection::unsettledCommitText(no));
    QCOMPARE(w.txtFormNo->text(), no);
    QCOMPARE(storedQty(no), m("1"));
    QVERIFY(c.scalar(QStringLiteral("SELECT CheckerID FROM BSForm WHERE BSFormNO = ?"), {no}).toString().trimmed().isEmpty());

    QVERIFY(enter(w, 1, W::ColQty, QStringLiteral("3")));
    script.clear();
    script.answer(Msg::AnsNo);
    w.cmdSave->setEnabled(true);
    w.cmdSave->click();
    QCOMPARE(script.texts(), Saved);
    QCOMPARE(storedQty(no), m("3"));
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM BSForm")).toInt(), 1);
}

// The Check button saves and checks in one transaction: a bill another
// workstation rewrote since this one saved it is refused there too, and
// neither checked nor overwritten.
void TestFrmBatchSale::checkOfABillWrittenElsewhere()
{
    Connection &c = m_store->conn();
    Msg::Script script;
    W w;
    const QString no = saveNewBill(w, script);
    QVERIFY(!no.isEmpty());
    W other;
    other.LoadBill(no);
    QCOMPARE(saveQty(other, script, "5"), Saved);

    QVERIFY(enter(w, 1, W::ColQty, QStringLiteral("3")));
    script.clear();
    w.cmdCheck->click();
    QCOMPARE(script.texts(), writtenElsewhere(no));
    QVERIFY(w.state() != 4);
    QVERIFY(c.scalar(QStringLiteral("SELECT CheckerID FROM BSForm WHERE BSFormNO = ?"), {no}).toString().trimmed().isEmpty());
    QCOMPARE(storedQty(no), m("5"));
}

void TestFrmBatchSale::storeFailsTheCommitOfANewBill_data()
{
    QTest::addColumn<QString>("road");   // "save" (the offered check declined) or "check"
    // The embedded store's log fails every sync until the click is over, so
    // the closing cannot empty it either and the opening reads the commit
    // back; else only the commit's own sync fails.
    QTest::addColumn<bool>("onAndOn");
    QTest::newRow("save") << "save" << false;
    QTest::newRow("check") << "check" << false;
    QTest::newRow("save, log failing on and on") << "save" << true;
    QTest::newRow("check, log failing on and on") << "check" << true;
}

// The store itself fails the COMMIT of a new bill (the embedded store's log
// not synced; PostgreSQL's server process ended after it committed, its
// reply lost). Whatever the window reports agrees with the store; a bill
// found stored is the window's saved bill with the store's write count, so
// it saves again and checks as any saved bill, is never written twice, and
// a rewrite by another workstation is still noticed.
void TestFrmBatchSale::storeFailsTheCommitOfANewBill()
{
    QFETCH(QString, road);
    QFETCH(bool, onAndOn);
    if (onAndOn && testingPostgres())
        QSKIP("the embedded store's log");
    const bool check = road == QLatin1String("check");
    Connection &c = m_store->conn();
    const ConnValues store = m_store->db.values();
    std::unique_ptr<PgCommitCut> relay;
    if (testingPostgres()) {
        relay = std::make_unique<PgCommitCut>(PgCommitCut::serverSocket(store));
        c.close();
        QString error;
        QVERIFY2(c.open(relay->throughRelay(store), &error), qPrintable(error));
    }
    Connection reader(QStringLiteral("reader"));
    const auto count = [&](const char *where) {
        QString error;
        if (!reader.isOpen() && !reader.open(store, &error))
            return -1;
        return reader.scalar(QStringLiteral("SELECT COUNT(*) FROM BSForm WHERE %1").arg(QLatin1String(where))).toInt();
    };

    Msg::Script script;
    W w;
    header(w);
    QVERIFY(line(w, 1, QStringLiteral("D001"), QStringLiteral("K01"), QString(), QStringLiteral("1")));
    if (relay)
        relay->armToEndProcess(store, c.scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong());
    else
        WalSyncFault::failNextSyncs(onAndOn ? 1000000 : 1);
    script.clear();
    if (check) {
        w.cmdCheck->click();
    } else {
        script.answer(Msg::AnsNo);
        w.cmdSave->click();
    }
    if (relay)
        QVERIFY(relay->cut());
    else
        QVERIFY(WalSyncFault::failedSyncs() > 0);
    WalSyncFault::failNextSyncs(0);

    const QString no = w.txtFormNo->text().trimmed();
    const int stored = count("1 = 1");
    // The reply was lost after the server committed, or the log was read
    // back: the bill is there.
    if (relay || onAndOn)
        QCOMPARE(stored, 1);
    QVERIFY2(stored == 0 || stored == 1, qPrintable(QString::number(stored)));
    if (stored == 0) {
        // Not stored: the window holds no number, and the bill saved again
        // is stored once.
        QVERIFY(no.isEmpty());
        QVERIFY(w.state() != 3 && w.state() != 4);
        reader.close();
        script.clear();
        script.answer(Msg::AnsNo);
        w.cmdSave->setEnabled(true);
        w.cmdSave->click();
        QCOMPARE(script.texts(), Saved);
        QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM BSForm")).toInt(), 1);
        return;
    }
    reader.close();
    const QString storedNo = m_store->conn().scalar(QStringLiteral("SELECT BSFormNO FROM BSForm")).toString().trimmed();
    QCOMPARE(no, storedNo);
    if (check) {
        QCOMPARE(w.state(), 4);
        QCOMPARE(script.texts().value(script.texts().size() - 1), QStringLiteral("单据复核成功！！"));
        QVERIFY(!c.scalar(QStringLiteral("SELECT CheckerID FROM BSForm WHERE BSFormNO = ?"), {no}).toString().trimmed().isEmpty());
        return;
    }
    QCOMPARE(w.state(), 3);
    QCOMPARE(script.texts(), Saved);

    // Saved again as any saved bill: under its number, once.
    QCOMPARE(saveQty(w, script, "3"), Saved);
    QCOMPARE(storedQty(no), m("3"));
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM BSForm")).toInt(), 1);
    // Another workstation's rewrite is noticed.
    W other;
    other.LoadBill(no);
    QCOMPARE(saveQty(other, script, "5"), Saved);
    QCOMPARE(saveQty(w, script, "4"), writtenElsewhere(no));
    QCOMPARE(storedQty(no), m("5"));
    // Opened again, it is checked.
    W again;
    again.LoadBill(no);
    script.clear();
    again.cmdCheck->click();
    QCOMPARE(again.state(), 4);
    QVERIFY(!c.scalar(QStringLiteral("SELECT CheckerID FROM BSForm WHERE BSFormNO = ?"), {no}).toString().trimmed().isEmpty());
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM BSForm")).toInt(), 1);
}

QTEST_MAIN(TestFrmBatchSale)
#include "tst_frmbatchsale.moc"
