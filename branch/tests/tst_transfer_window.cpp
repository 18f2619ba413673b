// The transfer window and the slow-selling stock picker on the engine under
// test, offscreen with scripted messages: line entry and its refusals, the
// prices by the receiving store, save, check and void through the window,
// rights tested when a button acts, the fills from a requisition and from
// the picker, the requisition number the bill carries, the closing question
// and the window at 1024x768.
#include "BranchWindows.h"
#include "DataEnv.h"
#include "FlexGrid.h"
#include "FrmBrowFdJxqMedi.h"
#include "FrmFdTrans.h"
#include "Globals.h"
#include "MessageService.h"
#include "StoreFixture.h"
#include "TestSupport.h"
#include "TransferFill.h"
#include "TransferPrint.h"
#include "WalSyncFault.h"
#include "WindowRegistry.h"
#include "clsEditGrid.h"
#include "frmBrow.h"
#include "frmSelHelpWord.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using StoreFixture::m;
using W = FrmFdTrans;

namespace {
Connection &conn()
{
    return DataEnv::instance().Conn();
}

void setRight(int n, bool on)
{
    gCurUser.RightIndex[n - 1] = on ? QLatin1Char('1') : QLatin1Char('0');
}

// The head office's storage room 02 and gift room 9999, the location 05 at
// the receiving stores, the branch 1001 (its own prices for A01: sale 15,
// transfer 10) and the franchise store 1002. A01 is kept by batch: B1 holds
// 30, B8 holds 8, B0 nothing; A03 to A05 have their own costs and wholesale
// prices; B01 is a bundle.
void seed(Connection &c)
{
    StoreFixture::seedUnitsAndUser(c);
    // The operator 0002 is of the group that holds every right: the check
    // and the void test them in the store's own table.
    c.exec(QStringLiteral("UPDATE Users SET GroupID = '0001' WHERE UserID = '0002'"));
    c.exec(QStringLiteral("INSERT INTO Factory (FactoryID, FactoryName) VALUES ('F1', '第一药厂')"));
    for (const QString &r : {QStringLiteral("02:药库:2"), QStringLiteral("05:一号货架:0"), QStringLiteral("9999:特殊库:3")})
        c.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName, StockType) VALUES (?, ?, ?)"),
               {r.section(':', 0, 0), r.section(':', 1, 1), r.section(':', 2, 2).toInt()});
    c.exec(QStringLiteral("DELETE FROM FdInfo WHERE FdID IN ('1000', '1001', '1002')"));
    for (const QString &f : {QStringLiteral("1000:总店:1"), QStringLiteral("1001:一分店:0"), QStringLiteral("1002:加盟店:2")})
        c.exec(QStringLiteral("INSERT INTO FdInfo (FdID, FdName, FdType) VALUES (?, ?, ?)"),
               {f.section(':', 0, 0), f.section(':', 1, 1), f.section(':', 2, 2).toInt()});
    auto cost = [](const char *t) { return m(t).toStored(); };
    StoreFixture::addDrug(c, QStringLiteral("A01"), {{QStringLiteral("HelpWord2"), QStringLiteral("NA01")},
                                                    {QStringLiteral("LsGz"), QStringLiteral("05")},
                                                    {QStringLiteral("BatchSale"), 1},
                                                    {QStringLiteral("BaseCostPrice"), cost("6")}});
    StoreFixture::addDrug(c, QStringLiteral("A02"), {{QStringLiteral("LsGz"), QStringLiteral("05")}});
    StoreFixture::addDrug(c, QStringLiteral("A03"), {{QStringLiteral("BaseCostPrice"), cost("6.5")}});
    StoreFixture::addDrug(c, QStringLiteral("A04"), {{QStringLiteral("BaseCostPrice"), cost("6.5")}});
    StoreFixture::addDrug(c, QStringLiteral("A05"), {{QStringLiteral("BaseCostPrice"), cost("6.5049")}});
    StoreFixture::addDrug(c, QStringLiteral("B01"), {{QStringLiteral("IsBind"), 1}});
    c.exec(QStringLiteral("UPDATE MediPriceInfo SET BatchPrice = 0 WHERE MediID IN ('A03', 'A05')"));
    c.exec(QStringLiteral("UPDATE MediPriceInfo SET BatchPrice = ? WHERE MediID = 'A04'"), {cost("5")});
    c.exec(QStringLiteral("INSERT INTO MediPriceByFd (FdID, MediID, UnitID, SalePrice, BatchPrice) VALUES "
                          "('1001', 'A01', 'HE', ?, ?)"),
           {cost("15"), cost("10")});
    // The empty batch first: the ledger makes one only for a drug the room lacks.
    StockLedger(c).ensureZeroRow(QStringLiteral("02"), QStringLiteral("A01"), QStringLiteral("B0"));
    StoreFixture::addStock(c, QStringLiteral("02"), QStringLiteral("A01"), QStringLiteral("B1"), m("30"));
    StoreFixture::addStock(c, QStringLiteral("02"), QStringLiteral("A01"), QStringLiteral("B8"), m("8"));
    for (const char *id : {"A02", "A03", "A04", "A05", "B01"})
        StoreFixture::addStock(c, QStringLiteral("02"), QString::fromLatin1(id), QStringLiteral("B1"), m("30"));
}

// Opens the cell's editor (Enter), puts the text in and commits it; false
// when no editor opened or the value was refused.
bool enter(W &w, int row, int col, const QString &text)
{
    if (!w.isVisible())
        w.show();
    w.grdData->setRow(row);
    w.grdData->setCol(col);
    short key = 13;
    w.grdData_KeyPress(key);
    if (!w.mclsEdit->isInputting())
        return false;
    if (!w.txtInput1->isHidden())
        w.txtInput1->setText(text);
    else
        w.cboInput1->setEditText(text);
    const bool ok = w.mclsEdit->CommitEdit();
    if (!ok)
        w.mclsEdit->StopInput();
    return ok;
}

void chooseStore(W &w, const QString &code)
{
    for (int i = 0; i < w.cboToStock->count(); ++i)
        if (w.cboToStock->itemText(i).startsWith(code + QLatin1Char('-'))) {
            w.cboToStock->setCurrentIndex(i);
            emit w.cboToStock->activated(i);
            return;
        }
    w.cboToStock->setEditText(code);
}

QString cell(W &w, int row, int col)
{
    return w.grdData->textMatrix(row, col);
}
}

class TestTransferWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void entry_data();
    void entry();
    void costCellByOwnStore_data();
    void costCellByOwnStore();
    void validation_data();
    void validation();
    void mustShow();
    void reopenedBillShowsItsEntry();
    void voidByStore_data();
    void voidByStore();
    void failedWriteKeepsNoNumber_data();
    void failedWriteKeepsNoNumber();
    void rightsTestedWhenTheButtonActs_data();
    void rightsTestedWhenTheButtonActs();
    void editOnASavedBillAsksOnClosing_data();
    void editOnASavedBillAsksOnClosing();
    void requisitionFill();
    void requisitionWithoutStock();
    void fillButtonByStore_data();
    void fillButtonByStore();
    void slowSellerPicker_data();
    void slowSellerPicker();
    void allControlsShownAt1024x768();
    void voidWhoseCommitFailed_data();
    void voidWhoseCommitFailed();
    void voidedBillShowsVoided_data();
    void voidedBillShowsVoided();

private:
    // A line: the drug picked in `room` at `batch`, then unit and quantity
    // when given.
    bool line(W &w, int row, const QString &medi, const QString &batch, const QString &qty = QString(),
              const QString &room = QStringLiteral("02"));
    std::unique_ptr<TestStore> m_store;
    QString m_medi;
    QString m_batch;
    QString m_room;
};

void TestTransferWindow::initTestCase()
{
    WalSyncFault::install();
}

void TestTransferWindow::init()
{
    gSysPara = SysParaInfo();
    gSysPara.ShopName = QStringLiteral("测试总店");
    m_store = std::make_unique<TestStore>();
    seed(conn());
    gShopId = QStringLiteral("1000");
    gCurUser = LoginUser();
    gCurUser.UserID = QStringLiteral("0002");
    gCurUser.UserName = QStringLiteral("张三");
    gCurUser.RightIndex = QString(100, QLatin1Char('1'));
    frmSelHelpWord::onShown = [this](frmSelHelpWord &p) {
        for (int r = 1; r < p.Hflx->rows(); ++r) {
            if (p.Hflx->textMatrix(r, 1).trimmed() != m_medi)
                continue;
            bool inRoom = false;
            bool atBatch = m_batch.isEmpty();
            for (int col = 0; col < p.Hflx->cols(); ++col) {
                const QString t = p.Hflx->textMatrix(r, col).trimmed();
                inRoom = inRoom || t.startsWith(m_room + QLatin1Char('-'));
                atBatch = atBatch || t == m_batch;
            }
            if (!inRoom || !atBatch)
                continue;
            p.Hflx->setRow(r);
            p.cmdOK_Click();
            return;
        }
        p.cmdCancel_Click();
    };
}

void TestTransferWindow::cleanup()
{
    WalSyncFault::failNextSyncs(0);
    frmSelHelpWord::onShown = nullptr;
    frmBrow::onShown = nullptr;
    FrmBrowFdJxqMedi::onShown = nullptr;
    m_store.reset();
    gCurUser = LoginUser();
    gSysPara = SysParaInfo();
}

bool TestTransferWindow::line(W &w, int row, const QString &medi, const QString &batch, const QString &qty,
                              const QString &room)
{
    m_medi = medi;
    m_batch = batch;
    m_room = room;
    // Typed by its help code, as a drug code begins with a digit.
    if (!enter(w, row, W::ColMedi, QStringLiteral("yp") + medi.toLower()))
        return false;
    if (qty.isEmpty())
        return true;
    return enter(w, row, W::ColUnit, QStringLiteral("HE-盒")) && enter(w, row, W::ColQty, qty);
}

// One row a case: the receiving store, Fu, the drug and batch picked, then
// what is typed into which column; the message shown (its start) or none,
// and the cells that follow ("col=text;...").
void TestTransferWindow::entry_data()
{
    QTest::addColumn<QString>("store");
    QTest::addColumn<int>("fu");
    QTest::addColumn<QString>("medi");
    QTest::addColumn<QString>("batch");
    QTest::addColumn<QString>("steps");     // "col=text;..." after the drug
    QTest::addColumn<QString>("message");   // start of the last message, empty: none
    QTest::addColumn<QString>("cells");

    const QString unit = QStringLiteral("5=HE-盒");
    QTest::newRow("no receiving store") << "" << 0 << "A01" << "B1" << "" << "请先选择目的分店..." << "1=";
    QTest::newRow("bundle") << "1001" << 0 << "B01" << "B1" << "" << "不能对捆绑药品进行调拨！！" << "1=";
    QTest::newRow("a batch of 8 lowers 10 to 8")
        << "1001" << 0 << "A01" << "B1" << unit + ";9=10;3=B8" << "" << "3=B8;8=8.000;9=8.000;15=80.00";
    QTest::newRow("0.0011 above the stock refused")
        << "1001" << 0 << "A01" << "B8" << unit + ";9=8.0011"
        << "在当前库房中，编码为[A01]的药品可\r\n调拨的数量最大为8.000(盒)！！" << "9=";
    QTest::newRow("0.001 above the stock accepted")
        << "1001" << 0 << "A01" << "B8" << unit + ";9=8.001" << "" << "9=8.001";
    QTest::newRow("quantity 0 refused") << "1001" << 0 << "A01" << "B1" << unit + ";9=0" << "调拨数量必须大于0..." << "9=";
    QTest::newRow("quantity shown as 0.000 refused")
        << "1001" << 0 << "A01" << "B1" << unit + ";9=0.0004" << "调拨数量必须大于0..." << "9=";
    QTest::newRow("branch prices") << "1001" << 0 << "A01" << "B1" << unit + ";9=20"
                                   << "" << "11=6.000;12=15.00;13=10.00;14=300.00;15=200.00;16=120.00;19=05-一号货架";
    QTest::newRow("branch without its prices") << "1001" << 0 << "A02" << "B1" << unit << "" << "12=0.00;13=0.00";
    QTest::newRow("franchise: wholesale 0 takes the cost") << "1002" << 0 << "A03" << "B1" << unit << ""
                                                           << "11=6.500;12=12.00;13=6.50";
    QTest::newRow("franchise: wholesale below the cost takes the cost")
        << "1002" << 0 << "A04" << "B1" << unit << "" << "13=6.50";
    QTest::newRow("franchise: wholesale above the cost kept") << "1002" << 0 << "A01" << "B1" << unit << "" << "13=10.00";
    QTest::newRow("franchise: a cost rounding below itself refused")
        << "1002" << 0 << "A05" << "B1" << unit << "批发价小于成本价，不能出库,请修改批发价！" << "";
    QTest::newRow("Fu 1 lets a batch of 0 through") << "1001" << 1 << "A01" << "B1" << "3=B0" << "" << "3=B0;8=0.000";
    QTest::newRow("Fu 0 keeps a batch of 0 out") << "1001" << 0 << "A01" << "B1" << "3=B0" << "请填写‘药品批号’" << "3=B1";
    QTest::newRow("negative transfer price refused")
        << "1001" << 0 << "A01" << "B1" << unit + ";9=2;13=-1" << "‘批发单价’应为大于0的数！！" << "13=10.00";
}

void TestTransferWindow::entry()
{
    QFETCH(QString, store);
    QFETCH(int, fu);
    QFETCH(QString, medi);
    QFETCH(QString, batch);
    QFETCH(QString, steps);
    QFETCH(QString, message);
    QFETCH(QString, cells);
    gSysPara.Fu = static_cast<short>(fu);
    conn().exec(QStringLiteral("UPDATE SysPara SET Value = ? WHERE name = 'Fu'"), {fu});
    Msg::Script script;
    W w;
    w.show();
    if (!store.isEmpty())
        chooseStore(w, store);
    line(w, 1, medi, batch);
    for (const QString &step : steps.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        enter(w, 1, step.section(QLatin1Char('='), 0, 0).toInt(), step.section(QLatin1Char('='), 1));
    w.mclsEdit->StopInput();
    if (message.isEmpty())
        QVERIFY2(script.texts().isEmpty(), qPrintable(script.texts().join(QLatin1Char('|'))));
    else
        QVERIFY2(!script.texts().isEmpty() && script.texts().last().startsWith(message),
                 qPrintable(script.texts().join(QLatin1Char('|'))));
    for (const QString &c : cells.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        QCOMPARE(cell(w, 1, c.section(QLatin1Char('='), 0, 0).toInt()), c.section(QLatin1Char('='), 1));
}

// The cost column after a unit is entered: the head office shows the unit's
// cost to three places, any other store has none and shows "0.0"; the cell
// keeps the exact value the save sends.
void TestTransferWindow::costCellByOwnStore_data()
{
    QTest::addColumn<QString>("shop");
    QTest::addColumn<QString>("store");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("value");
    QTest::newRow("head office to a branch") << "1000" << "1001" << "6.000" << "6";
    QTest::newRow("head office to a franchise store") << "1000" << "1002" << "6.000" << "6";
    QTest::newRow("branch to the head office") << "1001" << "1000" << "0.0" << "0";
    QTest::newRow("branch to a franchise store") << "1001" << "1002" << "0.0" << "0";
}

void TestTransferWindow::costCellByOwnStore()
{
    QFETCH(QString, shop);
    QFETCH(QString, store);
    QFETCH(QString, text);
    QFETCH(QString, value);
    gShopId = shop;
    Msg::Script script;
    W w;
    w.show();
    chooseStore(w, store);
    QVERIFY(line(w, 1, QStringLiteral("A01"), QStringLiteral("B1")));
    // Picking the drug fills the cost as the unit's entry does.
    QCOMPARE(cell(w, 1, W::ColCost), text);
    QVERIFY(enter(w, 1, W::ColUnit, QStringLiteral("HE-盒")));
    QVERIFY(enter(w, 1, W::ColQty, QStringLiteral("2")));
    QVERIFY2(script.texts().isEmpty(), qPrintable(script.texts().join(QLatin1Char('|'))));
    QCOMPARE(cell(w, 1, W::ColCost), text);
    QCOMPARE(w.grdData->cellMoney(1, W::ColCost), m(value.toLatin1().constData()));
    QCOMPARE(w.grdData->cellMoney(1, W::ColCostMoney), m(value.toLatin1().constData()) * 2);
}

// What the save refuses, in the order of its tests, and a line deleted.
void TestTransferWindow::validation_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("fu");
    QTest::addColumn<QString>("message");   // empty: saved
    QTest::newRow("no line") << "empty" << 0 << "请填写第1行调拨明细的药品编码...";
    QTest::newRow("no receiving location") << "location" << 0 << "请填写第1行分店货位编号不能为空....";
    QTest::newRow("0.001 above the stock at the save")
        << "over" << 0 << "编码为:A01的药品在此库房\r\n可销售的最大数量是:8.000";
    // Fu 1 lets the save pass the stock, but 8.001 盒 would book part of a 片.
    QTest::newRow("0.001 above the stock where Fu is 1")
        << "over" << 1 << "药品[A01]的数量8.001(HE)折合最小单位960.12，不是整数，请按最小单位输入数量！";
    QTest::newRow("franchise line below its cost") << "cost" << 0 << "批发价小于成本价，不能出库,请修改批发价！";
    QTest::newRow("memo of 201 bytes") << "memo" << 0 << "‘备注’最长不能超过200个字节数...";
    QTest::newRow("the only line deleted") << "deleted" << 0 << "请填写第1行调拨明细的药品编码...";
}

void TestTransferWindow::validation()
{
    QFETCH(QString, kind);
    QFETCH(int, fu);
    QFETCH(QString, message);
    gSysPara.Fu = static_cast<short>(fu);
    Msg::Script script;
    script.answer(Msg::AnsNo);
    W w;
    chooseStore(w, kind == QLatin1String("cost") ? QStringLiteral("1002") : QStringLiteral("1001"));
    if (kind == QLatin1String("cost")) {
        // The price the drug's entry proposes, left as it is: the cost of A05 rounded down.
        QVERIFY(line(w, 1, QStringLiteral("A05"), QStringLiteral("B1")));
        QVERIFY(enter(w, 1, W::ColQty, QStringLiteral("1")));
        QVERIFY(enter(w, 1, W::ColToStock, QStringLiteral("05-一号货架")));
        QCOMPARE(cell(w, 1, W::ColPrice), QStringLiteral("6.50"));
    }
    if (kind == QLatin1String("over"))
        QVERIFY(line(w, 1, QStringLiteral("A01"), QStringLiteral("B8"), QStringLiteral("8.001")));
    else if (kind != QLatin1String("empty") && kind != QLatin1String("cost"))
        QVERIFY(line(w, 1, QStringLiteral("A01"), QStringLiteral("B1"), QStringLiteral("5")));
    if (kind == QLatin1String("location"))
        w.grdData->setTextMatrix(1, W::ColToStock, QString());
    if (kind == QLatin1String("memo"))
        w.txtMemo->setText(QString(201, QLatin1Char('x')));
    if (kind == QLatin1String("deleted")) {
        w.grdData->setRow(1);
        w.cmdDelete->click();
        QCOMPARE(w.state(), 2);
        QCOMPARE(w.lblMoney->text(), QStringLiteral("0.00元"));
    }
    script.clear();
    script.answer(Msg::AnsNo);
    w.cmdSave->click();
    if (message.isEmpty()) {
        QCOMPARE(w.state(), 3);
        return;
    }
    QCOMPARE(script.texts(), QStringList{message});
    QVERIFY(w.txtFormNo->text().isEmpty());
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM FdTransForm")).toInt(), 0);
}

// At the head office for branch 1001: a drug by help code, its batch in
// room 02 (30), 盒, 20, location 05; saved, checked when offered, voided.
void TestTransferWindow::mustShow()
{
    Msg::Script script;
    script.answer(Msg::AnsYes);
    W w;
    w.resize(1024, 768);
    w.show();
    chooseStore(w, QStringLiteral("1001"));
    QVERIFY(line(w, 1, QStringLiteral("A01"), QStringLiteral("B1"), QStringLiteral("20")));
    QCOMPARE(cell(w, 1, W::ColToStock), QStringLiteral("05-一号货架"));
    QCOMPARE(w.lblMoney->text(), QStringLiteral("200.00元"));
    script.clear();
    w.cmdSave->click();
    QCOMPARE(script.texts(), (QStringList{QStringLiteral("是否要对此单据进行复核？！"), QStringLiteral("单据复核成功！！")}));
    const QString no = w.txtFormNo->text();
    QVERIFY2(no.startsWith(QStringLiteral("FD")), qPrintable(no));
    QCOMPARE(w.state(), 4);
    QVERIFY(!w.changed());
    QVERIFY(w.cmdPrint->isEnabled());
    QVERIFY(!w.imgCheck->isHidden());
    QCOMPARE(Money::fromStored(conn().scalar(QStringLiteral("SELECT DcMoney FROM FdTransForm WHERE TransFormNo = ?"), {no})),
             m("200"));
    QCOMPARE(StoreFixture::boxesOf(conn(), QStringLiteral("02"), QStringLiteral("A01"), QStringLiteral("B1")), m("10"));
    // A 20-character number fits its box.
    const QString widest = QStringLiteral("FD") + QString(18, QLatin1Char('8'));
    QVERIFY(w.txtFormNo->width() >= w.txtFormNo->fontMetrics().horizontalAdvance(widest));

    // The print buttons preview the grouped bill and the herbal record.
    QStringList previews;
    TransferPrint::onPreview = [&](const Rpt::Report &r) { previews << r.tag; };
    script.clear();
    w.cmdPrint->click();
    w.Command2->click();
    TransferPrint::onPreview = nullptr;
    QCOMPARE(previews, (QStringList{QStringLiteral("调拔单据报表"), QStringLiteral("分店调拨管理")}));
    QVERIFY(w.cmdPrint->isEnabled());
    QVERIFY(script.texts().isEmpty());

    // A checked bill takes no edit and is never written again.
    script.clear();
    w.grdData->setRow(1);
    w.grdData->setCol(W::ColQty);
    short key = 13;
    w.grdData_KeyPress(key);
    QVERIFY(!w.mclsEdit->isInputting());
    QVERIFY(!w.cmdSave->isEnabled());
    QVERIFY(!w.Test());
    QVERIFY(script.texts().isEmpty());

    script.clear();
    script.answer(Msg::AnsYes);
    w.CmdDjZf->click();
    QCOMPARE(script.texts(), (QStringList{QStringLiteral("您确定将调拨单号为：") + no + QStringLiteral(" 单据作废吗？"),
                                          QStringLiteral("单据作废成功！")}));
    QCOMPARE(StoreFixture::boxesOf(conn(), QStringLiteral("02"), QStringLiteral("A01"), QStringLiteral("B1")), m("30"));
    QCOMPARE(w.state(), 4);
    QCOMPARE(w.txtFormNo->text(), no);
    // Voided once: the bill says so and the button is off.
    QVERIFY(!w.imgCheck->isHidden());
    QCOMPARE(w.imgCheck->text(), QStringLiteral("已作废"));
    QVERIFY(!w.CmdDjZf->isEnabled());
}

// A saved bill opened again shows every column its entry showed: the two
// lines of the entry, cell by cell (the in-store code among them).
void TestTransferWindow::reopenedBillShowsItsEntry()
{
    Msg::Script script;
    script.answer(Msg::AnsNo);
    W entry;
    entry.resize(1024, 768);
    entry.show();
    chooseStore(entry, QStringLiteral("1001"));
    QVERIFY(line(entry, 1, QStringLiteral("A01"), QStringLiteral("B1"), QStringLiteral("20")));
    QVERIFY(line(entry, 2, QStringLiteral("A02"), QString(), QStringLiteral("3")));
    QCOMPARE(cell(entry, 1, W::ColHelp2), QStringLiteral("NA01"));
    entry.cmdSave->click();
    const QString no = entry.txtFormNo->text();
    QVERIFY2(no.startsWith(QStringLiteral("FD")), qPrintable(script.texts().join('\n')));

    W reopened;
    reopened.resize(1024, 768);
    reopened.show();
    chooseStore(reopened, QStringLiteral("1001"));
    reopened.LoadBill(no);
    QCOMPARE(reopened.grdData->rows(), entry.grdData->rows());
    for (int r = 1; r <= 2; ++r)
        for (int c = 1; c < W::ColCount; ++c)
            QVERIFY2(cell(reopened, r, c) == cell(entry, r, c),
                     qPrintable(QStringLiteral("line %1, %2: “%3”, entered “%4”")
                                    .arg(r).arg(entry.grdData->textMatrix(0, c), cell(reopened, r, c), cell(entry, r, c))));
}

// The void at the head office refuses a bill the receiving store confirmed;
// at a branch also one the exchange has sent on.
void TestTransferWindow::voidByStore_data()
{
    QTest::addColumn<QString>("shop");
    QTest::addColumn<QString>("mark");
    QTest::addColumn<bool>("voided");
    QTest::newRow("confirmed, at the head office") << "1000" << "FdCheckFlag" << false;
    QTest::newRow("sent, at the head office") << "1000" << "SendFlag" << true;
    QTest::newRow("sent, at a branch") << "1001" << "SendFlag" << false;
    QTest::newRow("neither, at a branch") << "1001" << "" << true;
}

void TestTransferWindow::voidByStore()
{
    QFETCH(QString, shop);
    QFETCH(QString, mark);
    QFETCH(bool, voided);
    gShopId = shop;
    Msg::Script script;
    script.answer(Msg::AnsYes);
    W w;
    chooseStore(w, shop == QLatin1String("1000") ? QStringLiteral("1001") : QStringLiteral("1000"));
    QVERIFY(line(w, 1, QStringLiteral("A01"), QStringLiteral("B1"), QStringLiteral("20")));
    if (cell(w, 1, W::ColToStock).isEmpty())
        QVERIFY(enter(w, 1, W::ColToStock, QStringLiteral("05-一号货架")));
    w.cmdSave->click();
    QCOMPARE(w.state(), 4);
    const QString no = w.txtFormNo->text();
    if (!mark.isEmpty())
        conn().exec(QStringLiteral("UPDATE FdTransForm SET %1 = '1' WHERE TransFormNo = ?").arg(mark), {no});
    script.clear();
    script.answer(Msg::AnsYes);
    w.CmdDjZf->click();
    QCOMPARE(script.texts().last(), voided ? QStringLiteral("单据作废成功！")
                                           : QStringLiteral("调拨单号为：") + no + QStringLiteral(" 单据不能作废！"));
    QCOMPARE(StoreFixture::boxesOf(conn(), QStringLiteral("02"), QStringLiteral("A01"), QStringLiteral("B1")),
             voided ? m("30") : m("10"));
}

// A save or check the server refuses keeps no number and the changed flag.
void TestTransferWindow::failedWriteKeepsNoNumber_data()
{
    QTest::addColumn<bool>("checkButton");
    QTest::newRow("save") << false;
    QTest::newRow("check") << true;
}

void TestTransferWindow::failedWriteKeepsNoNumber()
{
    QFETCH(bool, checkButton);
    Msg::Script script;
    W w;
    chooseStore(w, QStringLiteral("1001"));
    QVERIFY(line(w, 1, QStringLiteral("A01"), QStringLiteral("B1"), QStringLiteral("5")));
    // The store went away meanwhile: the header's procedure refuses it.
    conn().exec(QStringLiteral("DELETE FROM FdInfo WHERE FdID = '1001'"));
    script.clear();
    if (checkButton)
        w.cmdCheck->click();
    else
        w.cmdSave->click();
    QVERIFY2(script.texts().contains(QStringLiteral("分店编码为[1001]的分店不存在。")),
             qPrintable(script.texts().join(QLatin1Char('|'))));
    QVERIFY(w.txtFormNo->text().isEmpty());
    QVERIFY(w.changed());
    QCOMPARE(w.state(), 8);
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM FdTransForm")).toInt(), 0);
    QCOMPARE(StoreFixture::boxesOf(conn(), QStringLiteral("02"), QStringLiteral("A01"), QStringLiteral("B1")), m("30"));
}

void TestTransferWindow::rightsTestedWhenTheButtonActs_data()
{
    QTest::addColumn<int>("right");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("message");
    QTest::newRow("save without 76") << 76 << "cmdSave" << "您没有保存权限！！";
    QTest::newRow("check without 76") << 76 << "cmdCheck" << "您没有复核权限！！";
    QTest::newRow("browse without 77") << 77 << "cmdBrow" << "你没有此权限！！";
    QTest::newRow("void without 78") << 78 << "CmdDjZf" << "您没有单据作废权限！！";
}

void TestTransferWindow::rightsTestedWhenTheButtonActs()
{
    QFETCH(int, right);
    QFETCH(QString, button);
    QFETCH(QString, message);
    Msg::Script script;
    W w;
    chooseStore(w, QStringLiteral("1001"));
    QVERIFY(line(w, 1, QStringLiteral("A01"), QStringLiteral("B1"), QStringLiteral("5")));
    // The right is taken away after the window enabled its buttons.
    setRight(right, false);
    script.clear();
    if (button == QLatin1String("cmdSave"))
        w.cmdSave_Click();
    else if (button == QLatin1String("cmdCheck"))
        w.cmdCheck_Click();
    else if (button == QLatin1String("cmdBrow"))
        w.cmdBrow_Click();
    else
        w.CmdDjZf_Click();
    QCOMPARE(script.texts(), QStringList{message});
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM FdTransForm")).toInt(), 0);
    QVERIFY(w.txtFormNo->text().isEmpty());
}

// On a saved bill a new transfer price or receiving location is a change:
// the bill may be saved again and closing asks.
void TestTransferWindow::editOnASavedBillAsksOnClosing_data()
{
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("text");
    QTest::newRow("transfer price") << int(W::ColPrice) << "11";
    QTest::newRow("receiving location") << int(W::ColToStock) << "9999-特殊库";
}

void TestTransferWindow::editOnASavedBillAsksOnClosing()
{
    QFETCH(int, col);
    QFETCH(QString, text);
    Msg::Script script;
    script.answer(Msg::AnsNo);   // no check after the save
    W w;
    w.show();
    chooseStore(w, QStringLiteral("1001"));
    QVERIFY(line(w, 1, QStringLiteral("A01"), QStringLiteral("B1"), QStringLiteral("5")));
    w.cmdSave->click();
    QCOMPARE(w.state(), 3);
    QVERIFY(!w.changed());
    QVERIFY(enter(w, 1, col, text));
    QCOMPARE(cell(w, 1, col), col == W::ColPrice ? QStringLiteral("11.000") : text);
    QCOMPARE(w.state(), 8);
    QVERIFY(w.changed());
    QVERIFY(w.cmdSave->isEnabled());
    script.clear();
    script.answer(Msg::AnsCancel);
    QVERIFY(!w.close());
    QCOMPARE(script.texts(), QStringList{QStringLiteral("数据已经改变,退出前是否保存单据？")});
    // Saved again with the new value.
    script.clear();
    script.answer(Msg::AnsNo);
    w.cmdSave->click();
    QCOMPARE(w.state(), 3);
    const QString no = w.txtFormNo->text();
    if (col == W::ColPrice)
        QCOMPARE(Money::fromStored(conn().scalar(QStringLiteral("SELECT DcMoney FROM FdTransForm WHERE TransFormNo = ?"), {no})),
                 m("55"));
    else
        QCOMPARE(conn().scalar(QStringLiteral("SELECT StockID FROM FdTransFormDetail WHERE TransFormNo = ?"), {no}).toString(),
                 QStringLiteral("9999"));
}

namespace {
void addRequisition(Connection &c, const QString &no, const QString &fdId, const QString &medi, const char *asked)
{
    c.exec(QStringLiteral("INSERT INTO FdAcOrderForm (FdOrderFormNo, FdID, CreateDate, UserID, CheckerID) "
                          "VALUES (?, ?, ?, '0002', '0002')"),
           {no, fdId, QDateTime(QDate(2026, 3, 1), QTime(9, 0))});
    c.exec(QStringLiteral("INSERT INTO FdAcOrderFormDetail (FdOrderFormNO, MediID, UnitID, Quantity, baseconvert, "
                          "baseJhquan, LineNo) VALUES (?, ?, 'HE', ?, ?, 0, 1)"),
           {no, medi, m(asked).toStored(), m(asked).toStored()});
}

void pickFirst()
{
    frmBrow::onShown = [](frmBrow &b) {
        b.grdData->setRow(1);
        b.cmdOK_Click();
    };
}
}

// A requisition of 25 盒 of A01 fills the bill (8 of batch B8, 17 of B1):
// the bill is changed and carries the requisition, which the check books
// and a load takes back from the memo; New clears it.
void TestTransferWindow::requisitionFill()
{
    addRequisition(conn(), QStringLiteral("QH0001"), QStringLiteral("1001"), QStringLiteral("A01"), "25");
    pickFirst();
    Msg::Script script;
    script.answer(Msg::AnsYes);
    W w;
    w.show();
    QCOMPARE(w.cmdBrowQh->text(), QStringLiteral("浏览请货(&Q)"));
    w.cmdBrowQh_Click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("请选择目的分店！")});
    QVERIFY(w.requisitionNo().isEmpty());
    chooseStore(w, QStringLiteral("1001"));
    w.SetState(1);
    chooseStore(w, QStringLiteral("1001"));
    w.setChanged(false);
    script.clear();
    w.cmdBrowQh_Click();
    QVERIFY2(script.texts().isEmpty(), qPrintable(script.texts().join(QLatin1Char('|'))));
    QCOMPARE(w.requisitionNo(), QStringLiteral("QH0001"));
    QVERIFY(w.changed());
    QCOMPARE(w.grdData->rows(), 4);
    Money qty;
    for (int r = 1; r <= 2; ++r)
        qty += w.grdData->cellQtyInUnit(r, W::ColQty);
    QCOMPARE(qty, m("25"));
    QCOMPARE(cell(w, 1, W::ColToStock), QStringLiteral("05-一号货架"));

    script.clear();
    script.answer(Msg::AnsYes);
    w.cmdSave->click();
    QCOMPARE(script.texts().last(), QStringLiteral("单据复核成功！！"));
    const QString no = w.txtFormNo->text();
    QCOMPARE(Money::fromStored(conn().scalar(QStringLiteral("SELECT baseJhquan FROM FdAcOrderFormDetail WHERE FdOrderFormNO = 'QH0001'"))),
             m("25"));

    w.cmdNew->click();
    QVERIFY(w.requisitionNo().isEmpty());
    // Browsed and loaded back: the store chosen first marks the new bill
    // changed, so browsing asks to save it first.
    chooseStore(w, QStringLiteral("1001"));
    script.clear();
    script.answer(Msg::AnsNo);
    w.cmdBrow->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("浏览前是否保存单据？")});
    QCOMPARE(w.txtFormNo->text(), no);
    QCOMPARE(w.requisitionNo(), QStringLiteral("QH0001"));
    QCOMPARE(w.state(), 4);
    QCOMPARE(w.grdData->rows(), 4);
}

// A requisition whose drug has no stock leaves an empty bill without a
// requisition number, the earlier lines gone.
void TestTransferWindow::requisitionWithoutStock()
{
    StoreFixture::addDrug(conn(), QStringLiteral("A06"), {});
    addRequisition(conn(), QStringLiteral("QH0002"), QStringLiteral("1001"), QStringLiteral("A06"), "5");
    pickFirst();
    Msg::Script script;
    W w;
    chooseStore(w, QStringLiteral("1001"));
    QVERIFY(line(w, 1, QStringLiteral("A01"), QStringLiteral("B1"), QStringLiteral("5")));
    w.cmdBrowQh_Click();
    QVERIFY(w.requisitionNo().isEmpty());
    QCOMPARE(w.grdData->rows(), 2);
    QVERIFY(cell(w, 1, W::ColMedi).isEmpty());
    QCOMPARE(w.lblMoney->text(), QStringLiteral("0.00元"));
}

// The fill button by the store that runs the window.
void TestTransferWindow::fillButtonByStore_data()
{
    QTest::addColumn<QString>("shop");
    QTest::addColumn<QString>("caption");   // empty: hidden
    QTest::newRow("head office") << "1000" << "浏览请货(&Q)";
    QTest::newRow("branch") << "1001" << "滞销药品";
    QTest::newRow("franchise store") << "1002" << "";
    QTest::newRow("store without its row") << "1009" << "";
}

void TestTransferWindow::fillButtonByStore()
{
    QFETCH(QString, shop);
    QFETCH(QString, caption);
    gShopId = shop;
    Msg::Script script;
    W w;
    w.show();
    QCOMPARE(w.cmdBrowQh->isVisible(), !caption.isEmpty());
    if (!caption.isEmpty())
        QCOMPARE(w.cmdBrowQh->text(), caption);
    // The store list leaves out the store itself.
    for (int i = 0; i < w.cboToStock->count(); ++i)
        QVERIFY(!w.cboToStock->itemText(i).startsWith(shop + QLatin1Char('-')));
}

// At branch 1001 the button opens the slow-selling stock picker; OK with
// rows replaces the lines and marks the bill changed, OK with an empty list
// keeps the bill as it was.
void TestTransferWindow::slowSellerPicker_data()
{
    QTest::addColumn<bool>("widen");
    QTest::newRow("rows") << true;
    QTest::newRow("empty list") << false;
}

void TestTransferWindow::slowSellerPicker()
{
    QFETCH(bool, widen);
    Connection &c = conn();
    gShopId = QStringLiteral("1001");
    const QDateTime yesterday(QDate::currentDate().addDays(-1), QTime(10, 0));
    c.exec(QStringLiteral("INSERT INTO FdAcTransform (ACFormNo, TransFormNo, FromFd, ToFd, CreateDate, UserID, FdCheckFlag) "
                          "VALUES ('AC1', 'FD1', '1000', '1001', ?, '0002', '0002')"),
           {yesterday});
    c.exec(QStringLiteral("INSERT INTO FdAcTransformdetail (ACFormNo, MediID, BatchNo, UnitID, Quantity, BaseConvert, StockID) "
                          "VALUES ('AC1', 'A02', 'B1', 'HE', ?, ?, '02')"),
           {m("30").toStored(), m("30").toStored()});
    Msg::Script script;
    W w;
    QCOMPARE(w.cmdBrowQh->text(), QStringLiteral("滞销药品"));
    chooseStore(w, QStringLiteral("1000"));
    QVERIFY(line(w, 1, QStringLiteral("A01"), QStringLiteral("B1"), QStringLiteral("5")));
    // A branch proposes the drug's own stock room, which A01 lacks.
    QVERIFY(cell(w, 1, W::ColToStock).isEmpty());
    QVERIFY(enter(w, 1, W::ColToStock, QStringLiteral("05-一号货架")));
    script.answer(Msg::AnsNo);
    w.cmdSave_Click();   // without the check: saved, state 3
    QCOMPARE(w.state(), 3);
    QVERIFY2(!w.changed(), qPrintable(script.texts().join(QLatin1Char('|'))));
    script.clear();
    int listed = -1;
    FrmBrowFdJxqMedi::onShown = [&](FrmBrowFdJxqMedi &p) {
        QCOMPARE(p.DtpFrom->date(), QDate::currentDate());
        QCOMPARE(p.TxtMedi->text(), QStringLiteral("3"));
        if (widen) {
            p.DtpFrom->setDate(QDate::currentDate().addDays(-2));
            p.DtpTo->setDate(QDate::currentDate().addDays(1));
            p.TxtMedi->clear();
            p.Command1_Click();
        }
        listed = int(p.rows().size());
        p.CmdOk_Click();
    };
    const int stateBefore = w.state();
    w.cmdBrowQh_Click();
    QCOMPARE(listed, widen ? 1 : 0);
    QVERIFY2(script.texts().isEmpty(), qPrintable(script.texts().join(QLatin1Char('|'))));
    if (widen) {
        QCOMPARE(w.grdData->rows(), 3);
        QCOMPARE(cell(w, 1, W::ColMedi), QStringLiteral("A02"));
        QCOMPARE(cell(w, 1, W::ColQty), QStringLiteral("30.000"));
        QCOMPARE(cell(w, 1, W::ColBatchSale), QStringLiteral("1"));
        QVERIFY(cell(w, 1, W::ColToStock).isEmpty());
        QVERIFY(w.changed());
        QCOMPARE(w.state(), 8);
    } else {
        QCOMPARE(cell(w, 1, W::ColMedi), QStringLiteral("A01"));
        QCOMPARE(w.state(), stateBefore);
        QVERIFY(!w.changed());
    }
}

void TestTransferWindow::allControlsShownAt1024x768()
{
    Msg::Script script;
    W w;
    w.resize(1024, 768);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(w.width() <= 1024 && w.height() <= 768);
    const QRect area = w.rect();
    for (QWidget *c : w.findChildren<QWidget *>()) {
        if (!c->isVisible() || c->parentWidget() == w.grdData || c->objectName().isEmpty())
            continue;
        const QRect r(c->mapTo(&w, QPoint(0, 0)), c->size());
        QVERIFY2(area.contains(r), qPrintable(c->objectName()));
    }
    FrmBrowFdJxqMedi picker(&w);
    picker.show();
    for (QWidget *c : picker.findChildren<QWidget *>()) {
        if (!c->isVisible() || c->objectName().isEmpty())
            continue;
        const QRect r(c->mapTo(&picker, QPoint(0, 0)), c->size());
        QVERIFY2(picker.rect().contains(r), qPrintable(c->objectName()));
    }
}


namespace {
// The void mark the next first opener of the embedded store would find: a
// copy of the store and its log as they are on disk now, opened afresh.
int voidMarkInStoreImage(const QString &formNo)
{
    const QString file = conn().database().databaseName();
    QTemporaryDir dir;
    const QString copy = QDir(dir.path()).filePath(QStringLiteral("image.db"));
    QFile::copy(file, copy);
    if (QFile::exists(file + QStringLiteral("-wal")))
        QFile::copy(file + QStringLiteral("-wal"), copy + QStringLiteral("-wal"));
    int mark = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("image"));
        db.setDatabaseName(copy);
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("SELECT ZfFlag FROM FdTransForm WHERE TransFormNo = ?"));
            q.addBindValue(formNo);
            if (q.exec() && q.next())
                mark = q.value(0).toInt();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("image"));
    return mark;
}
}

// The void's COMMIT fails (the embedded store's log not synced): what the
// window reports agrees with what the store keeps, now and at its next
// first open, or says it cannot tell.
void TestTransferWindow::voidWhoseCommitFailed_data()
{
    QTest::addColumn<bool>("otherOpen");   // another connection holds the store open
    QTest::newRow("store open once") << false;
    QTest::newRow("another connection open") << true;
}

void TestTransferWindow::voidWhoseCommitFailed()
{
    if (testingPostgres())
        QSKIP("the embedded store's log");
    QFETCH(bool, otherOpen);
    Connection other(QStringLiteral("other"));
    if (otherOpen) {
        QVERIFY(other.open(m_store->db.values()));
        QCOMPARE(other.scalar(QStringLiteral("SELECT COUNT(*) FROM FdTransForm")).toInt(), 0);
    }
    Msg::Script script;
    script.answer(Msg::AnsYes);
    W w;
    w.show();
    chooseStore(w, QStringLiteral("1001"));
    QVERIFY(line(w, 1, QStringLiteral("A01"), QStringLiteral("B1"), QStringLiteral("20")));
    w.cmdSave->click();
    QCOMPARE(w.state(), 4);
    const QString no = w.txtFormNo->text();
    script.clear();
    script.answer(Msg::AnsYes);
    WalSyncFault::failNextSyncs(1);
    w.CmdDjZf->click();
    QCOMPARE(WalSyncFault::failedSyncs(), 1);
    const QStringList texts = script.texts();
    const bool unknown = texts.last().contains(QStringLiteral("不能确定是否已作废"));
    const bool voided = texts.last() == QStringLiteral("单据作废成功！");
    QVERIFY2(unknown || voided || texts.last() == QStringLiteral("单据作废失败！"), qPrintable(texts.join(QLatin1Char('|'))));
    if (unknown)
        return;
    QCOMPARE(voidMarkInStoreImage(no), voided ? 1 : 0);
    QCOMPARE(conn().scalar(QStringLiteral("SELECT ZfFlag FROM FdTransForm WHERE TransFormNo = ?"), {no}).toInt(), voided ? 1 : 0);
    QCOMPARE(StoreFixture::boxesOf(conn(), QStringLiteral("02"), QStringLiteral("A01"), QStringLiteral("B1")),
             voided ? m("30") : m("10"));
}

namespace {
QByteArray errorLog(const TestStore &store)
{
    QFile f(store.env.file(QStringLiteral("Error.txt")));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}

// A voided bill, checked or only saved, shows "已作废" with 作废 off, in the
// window that voided it and in any that loads it later; a second workstation
// that still shows it unvoided gets one message when it voids it too, and
// no program error is logged.
void TestTransferWindow::voidedBillShowsVoided_data()
{
    QTest::addColumn<bool>("checked");
    QTest::newRow("checked bill") << true;
    QTest::newRow("saved, unchecked bill") << false;
}

void TestTransferWindow::voidedBillShowsVoided()
{
    QFETCH(bool, checked);
    Msg::Script script;
    W w;
    w.show();
    chooseStore(w, QStringLiteral("1001"));
    QVERIFY(line(w, 1, QStringLiteral("A01"), QStringLiteral("B1"), QStringLiteral("20")));
    script.answer(checked ? Msg::AnsYes : Msg::AnsNo);
    w.cmdSave->click();
    QCOMPARE(w.state(), checked ? 4 : 3);
    const QString no = w.txtFormNo->text();

    // The other workstation has the bill open from its browse list.
    pickFirst();
    W other;
    other.show();
    chooseStore(other, QStringLiteral("1001"));
    // Choosing the store marked the empty bill changed: not saved.
    script.answer(Msg::AnsNo);
    other.cmdBrow->click();
    QCOMPARE(other.txtFormNo->text(), no);
    QVERIFY(other.CmdDjZf->isEnabled());

    script.clear();
    script.answer(Msg::AnsYes);
    w.CmdDjZf->click();
    QCOMPARE(script.texts(), (QStringList{QStringLiteral("您确定将调拨单号为：") + no + QStringLiteral(" 单据作废吗？"),
                                          QStringLiteral("单据作废成功！")}));
    auto showsVoided = [](W &win) {
        QVERIFY(!win.imgCheck->isHidden());
        QCOMPARE(win.imgCheck->text(), QStringLiteral("已作废"));
        QVERIFY(!win.CmdDjZf->isEnabled());
        QVERIFY(!win.cmdCheck->isEnabled());
        QVERIFY(!win.cmdSave->isEnabled());
        QVERIFY(!win.cmdDelete->isEnabled());
        QVERIFY(!win.changed());
        // Its lines take no edit.
        win.grdData->setRow(1);
        win.grdData->setCol(W::ColQty);
        QTest::keyClick(win.grdData, Qt::Key_5);
        QVERIFY(!win.mclsEdit->isInputting());
    };
    showsVoided(w);
    if (QTest::currentTestFailed())
        return;

    const QByteArray logged = errorLog(*m_store);
    script.clear();
    script.answer(Msg::AnsYes);
    other.CmdDjZf->click();
    QCOMPARE(script.texts(), (QStringList{QStringLiteral("您确定将调拨单号为：") + no + QStringLiteral(" 单据作废吗？"),
                                          QStringLiteral("调拨单号为：") + no + QStringLiteral(" 单据已经作废！")}));
    QCOMPARE(errorLog(*m_store), logged);
    showsVoided(other);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(StoreFixture::boxesOf(conn(), QStringLiteral("02"), QStringLiteral("A01"), QStringLiteral("B1")), m("30"));

    // Loaded afresh, it shows the same.
    pickFirst();
    W later;
    later.show();
    chooseStore(later, QStringLiteral("1001"));
    // Choosing the store marked the empty bill changed: not saved.
    script.answer(Msg::AnsNo);
    later.cmdBrow->click();
    QCOMPARE(later.txtFormNo->text(), no);
    showsVoided(later);
    if (QTest::currentTestFailed())
        return;

    // A new bill ends it.
    w.cmdNew->click();
    QVERIFY(w.imgCheck->isHidden());
    QVERIFY(w.CmdDjZf->isEnabled());
    QCOMPARE(w.imgCheck->text(), QStringLiteral("已复核"));
}

QTEST_MAIN(TestTransferWindow)
#include "tst_transfer_window.moc"
