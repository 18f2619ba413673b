// Branch returns on the engine under test, at branch 1001 whose goods came
// from the head office 1000: the return window offscreen with scripted
// messages (the capped return quantity, validation, save and check, a typed
// confirmation number), the confirmation picker, the check's bounds on the
// server (what is left to return, the stock, the store the goods go back to)
// with two workstations at once, and the branch's purchase figures read from
// its confirmations.
#include "AcTransFixture.h"
#include "BranchWindows.h"
#include "DataEnv.h"
#include "DbError.h"
#include "FlexGrid.h"
#include "FrmFdTh.h"
#include "FrmFdThByDb.h"
#include "Globals.h"
#include "MessageService.h"
#include "Procedures.h"
#include "StoreFixture.h"
#include "TestSupport.h"
#include "TransferPrint.h"
#include "WindowRegistry.h"
#include "clsEditGrid.h"
#include "modFunction.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

using StoreFixture::m;
using W = FrmFdTh;

namespace {
const QString D1 = QStringLiteral("D1");
const QString D2 = QStringLiteral("D2");
const QString Batch = QStringLiteral("B1");
const QString Room = QStringLiteral("05");   // the branch location the goods lie in
const QString Ac1 = QStringLiteral("AC202612140010001001");
const QString Ac2 = QStringLiteral("AC202612140020001001");
const QString Ret1 = QStringLiteral("FD202612150010001001");
const QString Ret2 = QStringLiteral("FD202612150020001001");

Connection &conn()
{
    return DataEnv::instance().Conn();
}

// The stores (head office 1000, this branch 1001, the franchise store 2001),
// the branch location 05, drugs D1 and D2 kept by batch (rule 盒x10板x12[片]).
void seed(Connection &c)
{
    StoreFixture::seedUnitsAndUser(c);
    // The operator 0002 is of the group that holds every right.
    c.exec(QStringLiteral("UPDATE Users SET GroupID = '0001' WHERE UserID = '0002'"));
    c.exec(QStringLiteral("INSERT INTO Factory (FactoryID, FactoryName) VALUES ('F1', '第一药厂')"));
    c.exec(QStringLiteral("DELETE FROM FdInfo WHERE FdID IN ('1000', '1001', '2001')"));
    c.exec(QStringLiteral("INSERT INTO FdInfo (FdID, FdName, FdType) VALUES ('1000', '总店', 1), ('1001', '城北分店', 0), "
                          "('2001', '加盟店', 2)"));
    c.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName, StockType) VALUES ('05', '分店货位', 0)"));
    for (const QString &d : {D1, D2})
        StoreFixture::addDrug(c, d, {{QStringLiteral("BatchSale"), 1}});
}

// A confirmation header of goods from `fromFd`, checked unless told.
void acHead(Connection &c, const QString &ac, const QString &fromFd = QStringLiteral("1000"), bool checked = true,
            const QString &memo = QStringLiteral("首批"))
{
    c.exec(QStringLiteral("INSERT INTO FdAcTransform (ACFormNo, TransFormNo, FdStock, FromFd, ToFd, CreateDate, Memo, UserID, "
                          "FdCheckFlag, DBMoney) VALUES (?, ?, '05', ?, '1001', ?, ?, '0002', ?, ?)"),
           {ac, QStringLiteral("FD") + ac.mid(2), fromFd, QDateTime(QDate(2026, 12, 14), QTime(9, 0)), memo,
            checked ? QStringLiteral("0002") : QStringLiteral(""), m("200").toStored()});
}

// A line of `boxes` 盒 at `price` a 盒 into location `room`, `returned` of it
// already returned.
void acLine(Connection &c, const QString &ac, const QString &medi, Money boxes, Money returned = Money(),
            Money price = m("10"), const QString &room = Room, const QString &fromRoom = QStringLiteral("02"))
{
    const Money perBox = m("120");
    c.exec(QStringLiteral("INSERT INTO FdAcTransformdetail (ACFormNo, TransFormNo, MediID, BatchNo, UnitID, Quantity, SalePrice, "
                          "BatchPrice, CostPrice, UsefulDate, StockID, FromStockID, THQuan, MinConvert, BaseConvert, "
                          "MaxConvert, MinTHQuan, BaseTHQuan, MaxTHQuan) "
                          "VALUES (?, ?, ?, ?, 'HE', ?, ?, ?, ?, '2028-06-30', ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
           {ac, QStringLiteral("FD") + ac.mid(2), medi, Batch, boxes.toStored(), m("15").toStored(), price.toStored(),
            m("8").toStored(), room, fromRoom, returned.toStored(), (boxes * perBox).toStored(), boxes.toStored(), boxes.toStored(),
            (returned * perBox).toStored(), returned.toStored(), returned.toStored()});
}

Money returnedBoxes(Connection &c, const QString &ac = Ac1, const QString &medi = D1)
{
    return Money::fromStored(
        c.scalar(QStringLiteral("SELECT THQuan FROM FdAcTransformdetail WHERE ACFormNo = ? AND MediID = ?"), {ac, medi}));
}

Money stockBoxes(Connection &c, const QString &medi = D1)
{
    return StoreFixture::boxesOf(c, Room, medi, Batch);
}

// What is still returnable of a confirmation line, in 盒.
Money returnable(Connection &c, const QString &ac = Ac1, const QString &medi = D1)
{
    const RowSet rs = Procedures::call(c, QStringLiteral("Lsp_FHQuanByUnit"), QVariantList{ac, medi, Batch, QStringLiteral("HE"), Room})
                          .rows;
    return rs.isEmpty() ? m("-1") : Money::fromStored(rs.value(0, QStringLiteral("AllowTHQuan")));
}

// A return as the window writes it: header and one line of `boxes` 盒.
void saveReturn(Connection &c, const QString &no, const QString &ac, Money boxes, const QString &toFd = QStringLiteral("1000"),
                const QString &medi = D1)
{
    Transaction t(c);
    Procedures::call(c, QStringLiteral("hsp_FdTransFormAdd"),
                     {no, QString(), QStringLiteral("1001"), toFd, QString(), 1, 0, QStringLiteral("0002"),
                      QVariant::fromValue(Money()), ac});
    Procedures::call(c, QStringLiteral("hsp_FDTransFormDetailAdd"),
                     {no, medi, Batch, QStringLiteral("HE"), QVariant::fromValue(boxes), 0, QStringLiteral("0002"),
                      QVariant::fromValue(m("15")), QVariant::fromValue(m("10")), QVariant::fromValue(m("8")),
                      QStringLiteral("2028-06-30"), QStringLiteral("02"), Room});
    t.commit();
}

void checkReturn(Connection &c, const QString &no, const QString &ac)
{
    Transaction t(c);
    Procedures::call(c, QStringLiteral("hsp_FDTransFormCheck"), {no, ac, 0, QStringLiteral("0002"), 0});
    t.commit();
}

QString refusal(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const DbError &e) {
        return e.text();
    }
    return QString();
}

void chooseStore(W &w, const QString &code)
{
    for (int i = 0; i < w.cboGHS->count(); ++i)
        if (w.cboGHS->itemText(i).startsWith(code + QLatin1Char('-'))) {
            w.cboGHS->setCurrentIndex(i);
            emit w.cboGHS->activated(i);
            return;
        }
    w.cboGHS->setEditText(code);
}

// Opens the cell's editor (Enter), types the text and commits it; false when
// no editor opened or the value was refused (the editor is then left open).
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
    w.txtInput1->setText(text);
    return w.mclsEdit->CommitEdit();
}

QString cell(W &w, int row, int col)
{
    return w.grdData->textMatrix(row, col);
}

// The window with store 1000 chosen and the lines of `ac` taken.
void openWith(W &w, const QString &ac = Ac1)
{
    w.show();
    chooseStore(w, QStringLiteral("1000"));
    w.pickConfirmation = [ac](const QString &) { return ac; };
    w.cmdBrowJHForm_Click();
}
}

class TestBranchFdTh : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void returnQuantity_data();
    void returnQuantity();
    void validation_data();
    void validation();
    void saveAndCheck_data();
    void saveAndCheck();
    void capAtLooseStock();
    void typedNumber_data();
    void typedNumber();
    void picker();
    void serverBounds_data();
    void serverBounds();
    void twoWorkstationsReturnOneLine();
    void linesOfOneKey_data();
    void linesOfOneKey();
    void purchaseFigures();
    void storeChangeWithLines_data();
    void storeChangeWithLines();
    void allControlsShownAt1024x768();
    void mustShow();

private:
    std::unique_ptr<TestStore> m_store;
};

void TestBranchFdTh::init()
{
    gSysPara = SysParaInfo();
    gSysPara.ShopName = QStringLiteral("城北分店");
    m_store = std::make_unique<TestStore>();
    seed(conn());
    gShopId = QStringLiteral("1001");
    gCurUser = LoginUser();
    gCurUser.UserID = QStringLiteral("0002");
    gCurUser.UserName = QStringLiteral("张三");
    gCurUser.RightIndex = QString(100, QLatin1Char('1'));
    BranchWindows::registerAll();
}

void TestBranchFdTh::cleanup()
{
    FrmFdThByDb::onShown = nullptr;
    TransferPrint::onPreview = nullptr;
    m_store.reset();
    gCurUser = LoginUser();
    gSysPara = SysParaInfo();
}

// One row a case: what is returnable and in stock (盒), the quantity typed
// and the answer to the capped-quantity question; the question asked or not,
// the cell that follows, whether the editor stays open, and the last message.
void TestBranchFdTh::returnQuantity_data()
{
    QTest::addColumn<QString>("allow");
    QTest::addColumn<QString>("stock");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<bool>("editorOpen");
    QTest::addColumn<QString>("message");   // start of the last message, empty: none
    QTest::newRow("above the stock, yes takes the stock") << "20" << "12" << "15" << int(Msg::AnsYes) << true << "12.000"
                                                          << false << "";
    QTest::newRow("equal to both limits, no question") << "20" << "20" << "20" << 0 << false << "20.000" << false << "";
    QTest::newRow("above the stock, no leaves 0") << "20" << "12" << "15" << int(Msg::AnsNo) << true << "0" << true << "";
    QTest::newRow("above what is left, yes takes what is left")
        << "8" << "20" << "9" << int(Msg::AnsYes) << true << "8.000" << false << "";
    QTest::newRow("negative") << "20" << "12" << "-1" << 0 << false << "0.00" << true << "‘退货数量’应为大于0的数！！";
}

void TestBranchFdTh::returnQuantity()
{
    QFETCH(QString, allow);
    QFETCH(QString, stock);
    QFETCH(QString, typed);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(QString, cell);
    QFETCH(bool, editorOpen);
    QFETCH(QString, message);
    Connection &c = conn();
    acHead(c, Ac1);
    acLine(c, Ac1, D1, m("20"), m("20") - *Money::parse(allow));
    StoreFixture::addStock(c, Room, D1, Batch, *Money::parse(stock));
    Msg::Script script;
    if (answer)
        script.answer(answer);
    W w;
    openWith(w);
    QCOMPARE(::cell(w, 1, W::ColAllow), *Money::parse(allow) == m("20") ? QStringLiteral("20.000") : allow + QStringLiteral(".000"));
    QCOMPARE(::cell(w, 1, W::ColStockQty), stock + QStringLiteral(".000"));
    script.clear();
    const bool taken = enter(w, 1, W::ColThQty, typed);
    QCOMPARE(taken, !editorOpen);
    QCOMPARE(w.mclsEdit->isInputting(), editorOpen);
    const QStringList texts = script.texts();
    QCOMPARE(!texts.isEmpty() && texts.first().contains(QStringLiteral("是否按最大可退货数量处理？")), asked);
    if (!message.isEmpty())
        QVERIFY2(!texts.isEmpty() && texts.last().startsWith(message), qPrintable(texts.join(QLatin1Char('|'))));
    QCOMPARE(::cell(w, 1, W::ColThQty), cell);
    w.mclsEdit->StopInput();
}

// Validation before any write: the message, and nothing stored.
void TestBranchFdTh::validation_data()
{
    QTest::addColumn<bool>("chooseStore");
    QTest::addColumn<bool>("takeLines");
    QTest::addColumn<QString>("message");
    QTest::newRow("no store") << false << false << "请先选择‘调拨来源’信息！！";
    QTest::newRow("no lines") << true << false << "请先输入数据！！";
    QTest::newRow("no quantity") << true << true << "请输入退货数量！";
}

void TestBranchFdTh::validation()
{
    QFETCH(bool, chooseStore);
    QFETCH(bool, takeLines);
    QFETCH(QString, message);
    Connection &c = conn();
    acHead(c, Ac1);
    acLine(c, Ac1, D1, m("20"));
    StoreFixture::addStock(c, Room, D1, Batch, m("20"));
    Msg::Script script;
    W w;
    w.show();
    if (chooseStore)
        ::chooseStore(w, QStringLiteral("1000"));
    if (takeLines) {
        w.pickConfirmation = [](const QString &) { return Ac1; };
        w.cmdBrowJHForm_Click();
    }
    script.clear();
    w.cmdSave_Click();
    QCOMPARE(script.texts().value(0), message);
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM FdTransForm")).toInt(), 0);
    QVERIFY(w.txtFormNo->text().isEmpty());
}

// Save with two lines, one of them 0: only the other is written. With right
// 79 the check offered after the save books it; without it the save alone.
void TestBranchFdTh::saveAndCheck_data()
{
    QTest::addColumn<bool>("right79");
    QTest::newRow("with the check right") << true;
    QTest::newRow("without it") << false;
}

void TestBranchFdTh::saveAndCheck()
{
    QFETCH(bool, right79);
    Connection &c = conn();
    acHead(c, Ac1);
    acLine(c, Ac1, D1, m("20"));
    acLine(c, Ac1, D2, m("5"));
    StoreFixture::addStock(c, Room, D1, Batch, m("12"));
    StoreFixture::addStock(c, Room, D2, Batch, m("5"));
    if (!right79)
        gCurUser.RightIndex[W::RightCheck - 1] = QLatin1Char('0');
    Msg::Script script;
    W w;
    openWith(w);
    QCOMPARE(cell(w, 2, W::ColMedi), D2);
    QVERIFY(enter(w, 1, W::ColThQty, QStringLiteral("12")));
    script.clear();
    script.answer(Msg::AnsYes);
    w.cmdSave->click();
    QCOMPARE(script.texts(), right79 ? (QStringList{QStringLiteral("单据保存成功，是否复核！！"), QStringLiteral("单据复核成功！！")})
                                     : QStringList{QStringLiteral("单据保存成功！！")});
    QCOMPARE(w.state(), right79 ? 4 : 3);
    const QString no = w.txtFormNo->text();
    QVERIFY(no.startsWith(QStringLiteral("FD")));
    const RowSet head = c.query(QStringLiteral("SELECT FromFd, ToFd, AcFormNo, CheckerID FROM FdTransForm WHERE TransFormNo = ?"), {no});
    QCOMPARE(head.value(0, 0).toString(), QStringLiteral("1001"));
    QCOMPARE(head.value(0, 1).toString(), QStringLiteral("1000"));
    QCOMPARE(head.value(0, 2).toString(), Ac1);
    QCOMPARE(head.value(0, 3).toString(), right79 ? QStringLiteral("0002") : QString());
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM FdTransFormDetail WHERE TransFormNo = ?"), {no}).toInt(), 1);
    QCOMPARE(stockBoxes(c), right79 ? Money() : m("12"));
    QCOMPARE(stockBoxes(c, D2), m("5"));
    QCOMPARE(returnedBoxes(c), right79 ? m("12") : Money());
    QCOMPARE(returnable(c), right79 ? m("8") : m("20"));

    // Loaded again, the bill shows what was stored.
    W again;
    again.show();
    again.LoadReturnBill(no);
    QCOMPARE(again.state(), right79 ? 4 : 3);
    QCOMPARE(cell(again, 1, W::ColThQty), QStringLiteral("12.000"));
    QCOMPARE(again.txtJHFormNo->text(), Ac1);
    QCOMPARE(again.grdData->rows(), 3);
}

// Stock left in loose 片, not a whole number of 盒: the capped answer returns
// the most whole 片 the bill can carry in 盒 (125 片: 123 片, 1.025 盒), and
// the check books exactly that; no part of a 片 is left.
void TestBranchFdTh::capAtLooseStock()
{
    Connection &c = conn();
    acHead(c, Ac1);
    acLine(c, Ac1, D1, m("20"));
    {
        Transaction t(c);
        StockLedger(c).add(StockLine{Room, D1, Batch, QDate(2028, 6, 30), m("125"), QStringLiteral("PI")});
        t.commit();
    }
    Msg::Script script;
    W w;
    openWith(w);
    script.answer(Msg::AnsYes);
    QVERIFY(enter(w, 1, W::ColThQty, QStringLiteral("15")));
    QCOMPARE(cell(w, 1, W::ColThQty), QStringLiteral("1.025"));
    script.clear();
    script.answer(Msg::AnsYes);
    w.cmdSave->click();
    QCOMPARE(script.texts(), (QStringList{QStringLiteral("单据保存成功，是否复核！！"), QStringLiteral("单据复核成功！！")}));
    QCOMPARE(w.state(), 4);
    const Money left = Money::fromStored(c.scalar(
        QStringLiteral("SELECT MinConvert FROM Stock WHERE StockID = ? AND MediID = ? AND BatchNo = ?"), {Room, D1, Batch}));
    QCOMPARE(left, m("2"));
}

// A number typed into txtJHFormNo is taken like a pick: a confirmation of
// this store's goods from the chosen store with something left to return.
void TestBranchFdTh::typedNumber_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("loads");
    QTest::newRow("a confirmation from the chosen store") << Ac1.toLower() << true;
    QTest::newRow("one from another store") << Ac2 << false;
    QTest::newRow("unknown") << "AC209912310000001001" << false;
    QTest::newRow("a purchase receipt number") << "JH202612140000011001" << false;
}

void TestBranchFdTh::typedNumber()
{
    QFETCH(QString, typed);
    QFETCH(bool, loads);
    Connection &c = conn();
    acHead(c, Ac1);
    acLine(c, Ac1, D1, m("20"));
    acHead(c, Ac2, QStringLiteral("2001"));
    acLine(c, Ac2, D1, m("20"));
    Msg::Script script;
    W w;
    w.show();
    chooseStore(w, QStringLiteral("1000"));
    w.txtJHFormNo->setText(typed);
    QCOMPARE(w.takeTypedNumber(), loads);
    QCOMPARE(cell(w, 1, W::ColMedi), loads ? D1 : QString());
    if (loads) {
        QCOMPARE(w.TxtDbFormno->text(), Ac1);
        QVERIFY(script.texts().isEmpty());
    } else {
        QCOMPARE(script.texts().value(0), QStringLiteral("此进货单中不存在可退货药品\n或不存在此进货单！！"));
    }
}

// The picker: the chosen store's confirmations as nodes, a bill's lines by
// any of its nodes (a line without a stock row at its location not listed),
// the search among that store's confirmations only, OK without a bill asked,
// the close box as Cancel.
void TestBranchFdTh::picker()
{
    Connection &c = conn();
    acHead(c, Ac1);
    acLine(c, Ac1, D1, m("20"));
    acLine(c, Ac1, D2, m("5"));
    acHead(c, Ac2, QStringLiteral("2001"));
    acLine(c, Ac2, D1, m("20"));
    // D1 lies at 05 (even at 0); D2 has no stock row there.
    StoreFixture::addStock(c, Room, D1, Batch, m("0"));
    StockLedger(c).ensureZeroRow(Room, D1, Batch);
    // A wholly returned confirmation is not offered.
    const QString done = QStringLiteral("AC202612130010001001");
    acHead(c, done);
    acLine(c, done, D1, m("4"), m("4"));

    Msg::Script script;
    QStringList seen;
    QString shownOnClick;
    FrmFdThByDb::onShown = [&](FrmFdThByDb &p) {
        QTreeWidgetItem *root = p.tvwOrder->topLevelItem(0);
        seen << root->text(0) << QString::number(root->childCount());
        QTreeWidgetItem *bill = root->child(0);
        seen << bill->text(0);
        for (int i = 0; i < bill->childCount(); ++i)
            seen << bill->child(i)->text(0);
        QCOMPARE(p.choice(), QStringLiteral("R"));
        p.cmdOK_Click();   // no bill chosen yet
        p.NodeClick(bill->child(1));   // the amount node stands for its bill
        shownOnClick = p.lvwOrderDetail->topLevelItemCount() == 1 ? p.lvwOrderDetail->topLevelItem(0)->text(0) : QString();
        p.TxtMediid->setText(D1);
        p.TxtBatchNo->setText(Batch);
        p.CmdSearch_Click();
        seen << QString::number(p.tvwOrder->topLevelItem(0)->childCount()) << p.tvwOrder->topLevelItem(0)->child(0)->text(0);
        // A search that finds nothing leaves the empty root
        // alone, no bill chosen, the list empty under its seven columns.
        p.NodeClick(p.tvwOrder->topLevelItem(0)->child(0));
        QCOMPARE(p.lvwOrderDetail->topLevelItemCount(), 1);
        p.TxtBatchNo->setText(QStringLiteral("NOBATCH"));
        p.CmdSearch_Click();
        QCOMPARE(p.tvwOrder->topLevelItemCount(), 1);
        QCOMPARE(p.tvwOrder->topLevelItem(0)->text(0), QString());
        QCOMPARE(p.tvwOrder->topLevelItem(0)->childCount(), 0);
        QCOMPARE(p.choice(), QStringLiteral("R"));
        QCOMPARE(p.lvwOrderDetail->topLevelItemCount(), 0);
        QStringList heads;
        for (int c = 0; c < p.lvwOrderDetail->columnCount(); ++c)
            heads << p.lvwOrderDetail->headerItem()->text(c);
        QCOMPARE(heads, (QStringList{QStringLiteral("药品编码"), QStringLiteral("药品名称"), QStringLiteral("单位"),
                                     QStringLiteral("规格"), QStringLiteral("批号"), QStringLiteral("调拨价格"),
                                     QStringLiteral("调拨数量")}));
        p.close();
    };
    auto *dlg = qobject_cast<FrmFdThByDb *>(WindowRegistry::instance(QStringLiteral("FrmFdThByDb")));
    QVERIFY(dlg);
    QCOMPARE(dlg->Init(QStringLiteral("1000"), QString(), QString()), QString());
    QCOMPARE(seen, (QStringList{QStringLiteral("1000"), QStringLiteral("1"), QStringLiteral("调拨单号:") + Ac1,
                                QStringLiteral("调拨日期:2026-12-14"), QStringLiteral("调拨金额:200.00"), QStringLiteral("备注:首批"),
                                QStringLiteral("1"), QStringLiteral("调拨单号:") + Ac1}));
    QCOMPARE(shownOnClick, D1);
    QCOMPARE(script.texts(), (QStringList{QStringLiteral("请先选择‘调拨单’信息！！"), QStringLiteral("此调拨来源没有可退的调拨单！！")}));

    // OK on a bill gives its number; a store with nothing to return, none.
    FrmFdThByDb::onShown = [](FrmFdThByDb &p) {
        p.NodeClick(p.tvwOrder->topLevelItem(0)->child(0)->child(0));
        p.cmdOK_Click();
    };
    QCOMPARE(dlg->Init(QStringLiteral("1000"), QString(), QString()), Ac1);
    script.clear();
    QCOMPARE(dlg->Init(QStringLiteral("2999"), QString(), QString()), QString());
    QCOMPARE(script.texts(), QStringList{QStringLiteral("此调拨来源没有可退的调拨单！！")});
}

// A check refused for its bounds books nothing: the branch's stock, what was
// returned of the confirmation and the bill's checker stay as they were.
void TestBranchFdTh::serverBounds_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("message");
    QTest::newRow("more than is left after another return") << "second" << QStringLiteral("药品‘D1’最大退货数量为5.000");
    QTest::newRow("stock taken meanwhile") << "stockTaken"
                                           << QStringLiteral("库房[05]药品[D1]批号[B1]库存不足：需要15.0000，现有10.0000");
    QTest::newRow("to a store that did not send the goods")
        << "otherStore" << QStringLiteral("分店调拨确认单‘%1’的药品来自分店[1000]，只能退回该店。").arg(Ac1);
    QTest::newRow("an unchecked confirmation") << "unchecked" << QStringLiteral("分店调拨确认单‘%1’还没有复核，不能退货。").arg(Ac1);
    QTest::newRow("a drug not on the confirmation") << "otherDrug"
                                                    << QStringLiteral("分店调拨确认单‘%1’中不存在可退药品‘D2’").arg(Ac1);
    QTest::newRow("checked already") << "again" << QStringLiteral("调拨单[%1]已经复核！").arg(Ret1);
    QTest::newRow("a checker whose group lost the right") << "noRight" << QStringLiteral("您没有复核权限！！");
}

void TestBranchFdTh::serverBounds()
{
    QFETCH(QString, setup);
    QFETCH(QString, message);
    Connection &c = conn();
    acHead(c, Ac1, QStringLiteral("1000"), setup != QLatin1String("unchecked"));
    acLine(c, Ac1, D1, m("20"));
    StoreFixture::addStock(c, Room, D1, Batch, m("30"));
    StoreFixture::addStock(c, Room, D2, Batch, m("30"));
    QString no = Ret1;
    if (setup == QLatin1String("second") || setup == QLatin1String("again")) {
        saveReturn(c, Ret1, Ac1, m("15"));
        if (setup == QLatin1String("second"))
            saveReturn(c, Ret2, Ac1, m("15"));
        checkReturn(c, Ret1, Ac1);
        if (setup == QLatin1String("second"))
            no = Ret2;
    } else {
        saveReturn(c, Ret1, Ac1, m("15"), setup == QLatin1String("otherStore") ? QStringLiteral("2001") : QStringLiteral("1000"),
                   setup == QLatin1String("otherDrug") ? D2 : D1);
    }
    if (setup == QLatin1String("noRight")) {
        QString rights(100, QLatin1Char('1'));
        rights[W::RightCheck - 1] = QLatin1Char('0');
        c.exec(QStringLiteral("UPDATE UsersGroup SET RightIndex = ? WHERE GroupID = '0001'"), {rights});
    }
    if (setup == QLatin1String("stockTaken")) {
        Transaction t(c);
        StockLedger(c).take(StockLine{Room, D1, Batch, QDate(), m("20"), QStringLiteral("HE")});
        t.commit();
    }
    const Money stockBefore = stockBoxes(c);
    const Money returnedBefore = returnedBoxes(c);
    const QString checkerBefore = c.scalar(QStringLiteral("SELECT CheckerID FROM FdTransForm WHERE TransFormNo = ?"), {no}).toString();
    QCOMPARE(refusal([&] { checkReturn(c, no, Ac1); }), message);
    QCOMPARE(stockBoxes(c), stockBefore);
    QCOMPARE(stockBoxes(c, D2), m("30"));
    QCOMPARE(returnedBoxes(c), returnedBefore);
    QCOMPARE(c.scalar(QStringLiteral("SELECT CheckerID FROM FdTransForm WHERE TransFormNo = ?"), {no}).toString(), checkerBefore);
}

// Two workstations check two returns of the same line at once, each within
// what was left when it was saved: one books, the other is refused.
void TestBranchFdTh::twoWorkstationsReturnOneLine()
{
    Connection &c = conn();
    acHead(c, Ac1);
    acLine(c, Ac1, D1, m("20"));
    StoreFixture::addStock(c, Room, D1, Batch, m("30"));
    saveReturn(c, Ret1, Ac1, m("15"));
    saveReturn(c, Ret2, Ac1, m("15"));
    std::atomic<int> ok{0}, ready{0};
    QStringList refusals;
    std::mutex mu;
    auto worker = [&](const QString &no) {
        Connection other(QStringLiteral("ret") + no.right(8));
        if (!other.open(m_store->db.values()))
            return;
        ++ready;
        while (ready.load() < 2)
            std::this_thread::yield();
        try {
            Transaction t(other);
            Procedures::call(other, QStringLiteral("hsp_FDTransFormCheck"), {no, Ac1, 0, QStringLiteral("0002"), 0});
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            t.commit();
            ++ok;
        } catch (const DbError &e) {
            std::lock_guard<std::mutex> g(mu);
            refusals << e.text();
        }
        other.close();
    };
    std::thread a(worker, Ret1), b(worker, Ret2);
    a.join();
    b.join();
    QCOMPARE(ok.load(), 1);
    QCOMPARE(refusals, QStringList{QStringLiteral("药品‘D1’最大退货数量为5.000")});
    QCOMPARE(stockBoxes(c), m("15"));
    QCOMPARE(returnedBoxes(c), m("15"));
    QCOMPARE(returnable(c), m("5"));
}

// Two confirmation lines of one drug and batch into one location (sent from
// two rooms): one returnable line of their sum; a return is counted on the
// first line, the rest on the next.
void TestBranchFdTh::linesOfOneKey_data()
{
    QTest::addColumn<QString>("boxes");
    QTest::addColumn<QString>("onLines");   // 盒 returned of the first and second line
    QTest::newRow("within the first line") << "5" << "5/0";
    QTest::newRow("over both") << "15" << "10/5";
}

void TestBranchFdTh::linesOfOneKey()
{
    QFETCH(QString, boxes);
    QFETCH(QString, onLines);
    Connection &c = conn();
    c.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName, StockType) VALUES ('9999', '特殊库', 3)"));
    acHead(c, Ac1);
    acLine(c, Ac1, D1, m("10"));
    acLine(c, Ac1, D1, m("10"), Money(), m("10"), Room, QStringLiteral("9999"));
    StoreFixture::addStock(c, Room, D1, Batch, m("30"));
    const RowSet offered = Procedures::call(c, QStringLiteral("Hsp_BrowFDAcDetail"), QVariantList{Ac1, QStringLiteral("1000")}).rows;
    QCOMPARE(offered.count(), 1);
    QCOMPARE(Money::fromStored(offered.value(0, QStringLiteral("AllowTHQuan"))), m("20"));
    saveReturn(c, Ret1, Ac1, *Money::parse(boxes));
    QCOMPARE(refusal([&] { checkReturn(c, Ret1, Ac1); }), QString());
    const RowSet lines = c.query(QStringLiteral("SELECT THQuan FROM FdAcTransformdetail WHERE ACFormNo = ? ORDER BY DetailID"), {Ac1});
    QCOMPARE(Money::fromStored(lines.value(0, 0)).toString(0) + QLatin1Char('/') + Money::fromStored(lines.value(1, 0)).toString(0),
             onLines);
    QCOMPARE(returnable(c), m("20") - *Money::parse(boxes));
    QCOMPARE(stockBoxes(c), m("30") - *Money::parse(boxes));
}

// The branch's purchase figures come from its checked confirmations, each
// price brought to the unit asked for; an unchecked one does not count.
void TestBranchFdTh::purchaseFigures()
{
    Connection &c = conn();
    auto figures = [&](const QString &unit) {
        const RowSet rs = Procedures::call(c, QStringLiteral("Return_JHPriceByFd"), QVariantList{D1, unit}).rows;
        QStringList out;
        for (int i = 0; i < 3; ++i)
            out << (rs.value(0, i).isNull() ? QStringLiteral("-") : Money::fromStored(rs.value(0, i)).toString(4));
        return out.join(QLatin1Char('/'));
    };
    QCOMPARE(figures(QStringLiteral("HE")), QStringLiteral("-/-/-"));
    acHead(c, Ac1);
    acLine(c, Ac1, D1, m("20"), Money(), m("10"));
    acHead(c, Ac2);
    acLine(c, Ac2, D1, m("10"), Money(), m("12"));
    const QString open = QStringLiteral("AC202612140030001001");
    acHead(c, open, QStringLiteral("1000"), false);
    acLine(c, open, D1, m("10"), Money(), m("99"));
    QCOMPARE(figures(QStringLiteral("HE")), QStringLiteral("12.0000/10.0000/10.6667"));
    QCOMPARE(figures(QStringLiteral("BA")), QStringLiteral("1.2000/1.0000/1.0667"));

    // A line received in 片 weighs its exact count, however small in 盒.
    c.exec(QStringLiteral("INSERT INTO FdAcTransformdetail (ACFormNo, TransFormNo, MediID, BatchNo, UnitID, Quantity, SalePrice, "
                          "BatchPrice, CostPrice, UsefulDate, StockID, FromStockID, THQuan, MinConvert, BaseConvert, "
                          "MaxConvert, MinTHQuan, BaseTHQuan, MaxTHQuan) "
                          "VALUES (?, ?, ?, ?, 'PI', ?, ?, ?, ?, '2028-06-30', '05', '02', 0, ?, ?, ?, 0, 0, 0)"),
           {Ac1, QStringLiteral("FD") + Ac1.mid(2), D2, Batch, m("1").toStored(), m("0.2").toStored(), m("0.1").toStored(),
            m("0.1").toStored(), m("1").toStored(), m("0.0083").toStored(), m("0.0083").toStored()});
    auto d2 = [&](const QString &unit) {
        const RowSet rs = Procedures::call(c, QStringLiteral("Return_JHPriceByFd"), QVariantList{D2, unit}).rows;
        return Money::fromStored(rs.value(0, 2)).toString(4);
    };
    QCOMPARE(d2(QStringLiteral("HE")), QStringLiteral("12.0000"));
    QCOMPARE(d2(QStringLiteral("BA")), QStringLiteral("1.2000"));
}

// Another store chosen while the lines are unsaved: the question whether to
// save first; Cancel keeps the store and the lines, No starts a new bill for
// the store chosen (its lines gone with the old confirmation).
void TestBranchFdTh::storeChangeWithLines_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("store");
    QTest::addColumn<QString>("line");
    QTest::newRow("cancel") << int(Msg::AnsCancel) << "1000" << "D1";
    QTest::newRow("no") << int(Msg::AnsNo) << "2001" << "";
}

void TestBranchFdTh::storeChangeWithLines()
{
    QFETCH(int, answer);
    QFETCH(QString, store);
    QFETCH(QString, line);
    Connection &c = conn();
    acHead(c, Ac1);
    acLine(c, Ac1, D1, m("20"));
    StoreFixture::addStock(c, Room, D1, Batch, m("20"));
    Msg::Script script;
    W w;
    openWith(w);
    QVERIFY(enter(w, 1, W::ColThQty, QStringLiteral("3")));
    script.clear();
    script.answer(answer);
    chooseStore(w, QStringLiteral("2001"));
    QCOMPARE(script.texts().value(0), QStringLiteral("数据已经改变,重新选择前是否保存单据？"));
    QCOMPARE(GetItemCode(w.cboGHS->currentText()), store);
    QCOMPARE(cell(w, 1, W::ColMedi), line);
    QCOMPARE(w.txtJHFormNo->text().isEmpty(), line.isEmpty());
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM FdTransForm")).toInt(), 0);
}

// Every control inside the window and the picker at 1024x768.
void TestBranchFdTh::allControlsShownAt1024x768()
{
    Msg::Script script;
    W w;
    w.resize(1024, 768);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY2(w.width() <= 1024 && w.height() <= 768, qPrintable(QStringLiteral("%1x%2").arg(w.width()).arg(w.height())));
    for (QWidget *c : w.findChildren<QWidget *>()) {
        if (!c->isVisible() || c->parentWidget() == w.grdData || c->objectName().isEmpty())
            continue;
        const QRect r(c->mapTo(&w, QPoint(0, 0)), c->size());
        QVERIFY2(w.rect().contains(r), qPrintable(c->objectName()));
    }
    FrmFdThByDb picker;
    picker.show();
    for (QWidget *c : picker.findChildren<QWidget *>()) {
        if (!c->isVisible() || c->objectName().isEmpty())
            continue;
        const QRect r(c->mapTo(&picker, QPoint(0, 0)), c->size());
        QVERIFY2(picker.rect().contains(r), qPrintable(c->objectName()));
    }
}

// The head office's transfer of 20 盒 confirmed at the branch from the head
// office's own database; 8 盒 sold since. The branch returns 15 of it: the
// capped question, Yes takes the 12 in stock; Save offers the check, which
// empties the location and leaves 8 returnable.
void TestBranchFdTh::mustShow()
{
    Connection &c = conn();
    TestDb sourceDb(QStringLiteral("source"));
    Connection source(QStringLiteral("source"));
    sourceDb.migrate(source);
    AcTransFixture::seedSource(source);
    const QString trans = QStringLiteral("FD202612140010001000");
    AcTransFixture::makeTransfer(source, trans, {m("20")});
    FdAcTransServer::AcBill bill = AcTransFixture::billFrom(source, trans);
    QCOMPARE(int(FdAcTransServer::confirm(c, &source, bill, QStringLiteral("1001"), QStringLiteral("0002")).outcome),
             int(FdAcTransServer::Outcome::Checked));
    const QString ac = bill.acFormNo;
    QCOMPARE(stockBoxes(c), m("20"));
    {
        Transaction t(c);
        StockLedger(c).take(StockLine{Room, D1, Batch, QDate(), m("8"), QStringLiteral("HE")});
        t.commit();
    }

    FrmFdThByDb::onShown = [](FrmFdThByDb &p) {
        p.NodeClick(p.tvwOrder->topLevelItem(0)->child(0));
        p.cmdOK_Click();
    };
    Msg::Script script;
    auto *w = qobject_cast<W *>(WindowRegistry::open(QStringLiteral("FrmFdTh")));
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("分店返货管理"));
    chooseStore(*w, QStringLiteral("1000"));
    QCOMPARE(w->cmdBrowJHForm->text(), QStringLiteral("浏览调拨单(&F)"));
    w->cmdBrowJHForm->click();
    QCOMPARE(w->txtJHFormNo->text(), ac);
    QCOMPARE(cell(*w, 1, W::ColJhQty), QStringLiteral("20.000"));
    QCOMPARE(cell(*w, 1, W::ColStockQty), QStringLiteral("12.000"));
    script.answer(Msg::AnsYes).answer(Msg::AnsYes);
    QVERIFY(enter(*w, 1, W::ColThQty, QStringLiteral("15")));
    QCOMPARE(cell(*w, 1, W::ColThQty), QStringLiteral("12.000"));
    w->cmdSave->click();
    QVERIFY(script.texts().contains(QStringLiteral("单据保存成功，是否复核！！")));
    QCOMPARE(script.texts().last(), QStringLiteral("单据复核成功！！"));
    QCOMPARE(w->state(), 4);
    const RowSet head = c.query(QStringLiteral("SELECT TransFormNo, FromFd, ToFd, CheckerID FROM FdTransForm WHERE AcFormNo = ?"), {ac});
    QCOMPARE(head.count(), 1);
    QVERIFY(head.text(0, QStringLiteral("TransFormNo")).startsWith(QStringLiteral("FD")));
    QCOMPARE(head.text(0, QStringLiteral("ToFd")), QStringLiteral("1000"));
    QCOMPARE(head.text(0, QStringLiteral("CheckerID")), QStringLiteral("0002"));
    QCOMPARE(stockBoxes(c), Money());
    QCOMPARE(returnable(c, ac), m("8"));
    QVERIFY(script.violations().isEmpty());
    // The checked return prints on the transfer bill's layout.
    QString printed;
    TransferPrint::onPreview = [&](const Rpt::Report &r) { printed = r.tag; };
    QVERIFY(w->cmdPrint->isEnabled());
    w->cmdPrint->click();
    QVERIFY(!printed.isEmpty());
    w->close();
    source.close();
}

QTEST_MAIN(TestBranchFdTh)
#include "tst_branch_fdth.moc"
