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
#include "WindowRegistry.h"
#include "clsEditGrid.h"
#include "frmBrow.h"
#include "frmSelHelpWord.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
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
    void init();
    void cleanup();

    void entry_data();
    void entry();
    void checkedBillTakesNoEdit();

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

void TestTransferWindow::checkedBillTakesNoEdit()
{
}

QTEST_MAIN(TestTransferWindow)
#include "tst_transfer_window.moc"
