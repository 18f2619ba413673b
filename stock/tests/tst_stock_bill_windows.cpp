// The loss, overflow and correction windows against a store database, offscreen
// with scripted messages: line entry refusals, rights, save and check, a check
// that fails leaving nothing, the overflow expiry rule, correction amounts and
// the warehouse changes of a correction bill.
#include "BillEntry.h"
#include "BillWindow.h"
#include "DataEnv.h"
#include "FlexGrid.h"
#include "FrmRight.h"
#include "Globals.h"
#include "MessageService.h"
#include "Procedures.h"
#include "StockBillPrint.h"
#include "StockBillsFixture.h"
#include "TestSupport.h"
#include "clsEditGrid.h"
#include "frmBrow.h"
#include "frmLossForm.h"
#include "frmSelHelpWord.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>

using namespace StockBillsFixture;

namespace {
const QString Room = QStringLiteral("01");
const QString B1 = QStringLiteral("B1");

void setRight(int n, bool on)
{
    gCurUser.RightIndex[n - 1] = on ? QLatin1Char('1') : QLatin1Char('0');
}

void chooseStock(QComboBox *cbo, const QString &code)
{
    for (int i = 0; i < cbo->count(); ++i)
        if (cbo->itemText(i).startsWith(code + QLatin1Char('-'))) {
            cbo->setCurrentIndex(i);
            emit cbo->activated(i);
            return;
        }
    QFAIL("warehouse not listed");
}

using BillEntry::enter;
}

class TestStockBillWindows : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void lossAboveStockRefused();
    void lossSaveAndCheckTakes_data();
    void lossSaveAndCheckTakes();
    void failedCheckLeavesNothing();
    void overflowNeedsAnExpiry();
    void loadedLossBillKeepsLinesWhoseStockIsGone();
    void printGroupsByClass();
    void correctionPrintGroupsByLocation();
    void correctionAmountsAndCheck_data();
    void correctionAmountsAndCheck();
    void correctionWithoutCheckRight();
    void correctionMemoTooLong();
    void correctionWarehouseChange_data();
    void correctionWarehouseChange();
    void correctionBatchChangeRereadsBook();

private:
    std::unique_ptr<TestStore> m_store;
    QString m_wanted;
};

void TestStockBillWindows::init()
{
    gSysPara = SysParaInfo();
    m_store = std::make_unique<TestStore>();
    seed(conn());
    gShopId = QStringLiteral("1000");
    gCurUser = LoginUser();
    gCurUser.UserID = QStringLiteral("0002");
    gCurUser.UserName = QStringLiteral("张三");
    gCurUser.RightIndex = QString(100, QLatin1Char('1'));
    m_wanted.clear();
    frmSelHelpWord::onShown = [this](frmSelHelpWord &p) {
        for (int r = 1; r < p.Hflx->rows(); ++r)
            if (p.Hflx->textMatrix(r, 1).trimmed() == m_wanted) {
                p.Hflx->setRow(r);
                p.cmdOK_Click();
                return;
            }
        p.cmdCancel_Click();
    };
}

void TestStockBillWindows::cleanup()
{
    frmSelHelpWord::onShown = nullptr;
    frmBrow::onShown = nullptr;
    StockBillPrint::onPreview = nullptr;
    m_store.reset();
    gCurUser = LoginUser();
    gSysPara = SysParaInfo();
}

// The editor accepts the stock (+0.001 at most) and refuses more with the
// window's own text; the drug must be in the warehouse at all.
void TestStockBillWindows::lossAboveStockRefused()
{
    Msg::Script script;
    frmLossForm w(0);
    chooseStock(w.cboStock, Room);
    m_wanted = QStringLiteral("1001");
    QVERIFY(enter(w, 1, frmLossForm::ColMedi, QStringLiteral("1001")));
    QCOMPARE(w.grdData->textMatrix(1, frmLossForm::ColExpiry), QStringLiteral("2000-01-01"));
    QVERIFY(enter(w, 1, frmLossForm::ColBatch, B1));
    QCOMPARE(w.grdData->textMatrix(1, frmLossForm::ColExpiry), QStringLiteral("2028-06-30"));
    QVERIFY(enter(w, 1, frmLossForm::ColUnit, QStringLiteral("HE-盒")));
    QCOMPARE(w.grdData->textMatrix(1, frmLossForm::ColStock), QStringLiteral("10.000"));
    QCOMPARE(w.grdData->textMatrix(1, frmLossForm::ColCost), QStringLiteral("6.000"));
    script.clear();
    QVERIFY(!enter(w, 1, frmLossForm::ColQty, QStringLiteral("10.0011")));
    QCOMPARE(script.texts().size(), 1);
    QVERIFY2(script.texts()[0].contains(QStringLiteral("报损的数量最大为10.000(盒)")), qPrintable(script.texts()[0]));
    QVERIFY(enter(w, 1, frmLossForm::ColQty, QStringLiteral("2.5")));
    QCOMPARE(w.grdData->textMatrix(1, frmLossForm::ColMoney), QStringLiteral("15.00"));
    QCOMPARE(w.lblMoney->text(), QStringLiteral("15.00元"));

    // A drug the warehouse lacks is refused by the stock test.
    m_wanted = QStringLiteral("1003");
    script.clear();
    QVERIFY(!enter(w, 2, frmLossForm::ColMedi, QStringLiteral("1003")));
    QVERIFY(w.grdData->textMatrix(2, frmLossForm::ColMedi).isEmpty());
}

void TestStockBillWindows::lossSaveAndCheckTakes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("right");
    QTest::addColumn<QString>("after");
    QTest::newRow("loss, right 14: saved and checked") << 0 << true << "7";
    QTest::newRow("loss without right 14: saved only") << 0 << false << "10";
    QTest::newRow("overflow, right 16: saved and checked") << 1 << true << "13";
    QTest::newRow("overflow without right 16: saved only") << 1 << false << "10";
}

void TestStockBillWindows::lossSaveAndCheckTakes()
{
    QFETCH(int, type);
    QFETCH(bool, right);
    QFETCH(QString, after);
    setRight(type == 0 ? 14 : 16, right);
    Msg::Script script;
    frmLossForm w(type);
    QCOMPARE(w.windowTitle(), type == 0 ? QStringLiteral("报损单管理") : QStringLiteral("升溢单管理"));
    QCOMPARE(w.cmdCheck->isEnabled(), right);
    chooseStock(w.cboStock, Room);
    m_wanted = QStringLiteral("1001");
    QVERIFY(enter(w, 1, frmLossForm::ColMedi, QStringLiteral("1001")));
    QVERIFY(enter(w, 1, frmLossForm::ColBatch, B1));
    QVERIFY(enter(w, 1, frmLossForm::ColUnit, QStringLiteral("HE-盒")));
    QVERIFY(enter(w, 1, frmLossForm::ColQty, QStringLiteral("3")));
    if (type == 1)
        w.grdData->setTextMatrix(1, frmLossForm::ColExpiry, QStringLiteral("2029-05-31"));
    script.clear();
    script.answer(Msg::AnsYes);
    w.cmdSave->click();
    const QString no = w.txtFormNo->text();
    QVERIFY2(no.startsWith(type == 0 ? QStringLiteral("LS") : QStringLiteral("SY")), qPrintable(no));
    if (right) {
        QCOMPARE(script.texts(), (QStringList{QStringLiteral("是否要对此单据进行复核？！"), QStringLiteral("单据复核成功！！")}));
        QCOMPARE(w.state(), 4);
    } else {
        QCOMPARE(script.texts(), QStringList{QStringLiteral("单据保存成功！！")});
        QCOMPARE(w.state(), 3);
        QVERIFY(!w.cmdCheck->isEnabled());
        script.clear();
        w.cmdCheck_Click();
        QCOMPARE(script.texts(), QStringList{QStringLiteral("您没有复核权限！！")});
    }
    QCOMPARE(boxesOf(Room, QStringLiteral("1001"), B1), *Money::parse(after));

    // Each browse lists its own kind.
    QStringList listed;
    frmBrow::onShown = [&](frmBrow &b) {
        for (int r = 1; r < b.grdData->rows(); ++r)
            listed << b.grdData->textMatrix(r, 1).trimmed();
        b.cmdCancel_Click();
    };
    const QString other = type == 0 ? QStringLiteral("SY9999") : QStringLiteral("LS9999");
    DataEnv::instance().execute(QStringLiteral("LossFormAdd"),
                                {other, Room, 1 - type, QString(), 1, 0, QStringLiteral("0002")});
    w.browseBills();
    QVERIFY2(listed.contains(no) && !listed.contains(other), qPrintable(listed.join(',')));
}

// Two lines of one batch, each within the stock but together above it: the
// window's line test passes, the check on the server refuses. Nothing is
// kept, the window keeps no number and stays changed.
void TestStockBillWindows::failedCheckLeavesNothing()
{
    Msg::Script script;
    frmLossForm w(0);
    chooseStock(w.cboStock, Room);
    m_wanted = QStringLiteral("1001");
    QVERIFY(enter(w, 1, frmLossForm::ColMedi, QStringLiteral("1001")));
    QVERIFY(enter(w, 1, frmLossForm::ColBatch, B1));
    QVERIFY(enter(w, 1, frmLossForm::ColUnit, QStringLiteral("HE-盒")));
    QVERIFY(enter(w, 1, frmLossForm::ColQty, QStringLiteral("6")));
    w.grdData->setRows(4);
    for (int c = 1; c < frmLossForm::ColCount; ++c)
        w.grdData->setTextMatrix(2, c, w.grdData->textMatrix(1, c));
    script.clear();
    w.cmdCheck_Click();
    QCOMPARE(script.texts().size(), 2);
    QVERIFY2(script.texts()[0].contains(QStringLiteral("1001")), qPrintable(script.texts()[0]));
    QCOMPARE(script.texts()[1], QStringLiteral("复核单据时，数据存储失败！！"));
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM LossForm")).toInt(), 0);
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM LossFormDetail")).toInt(), 0);
    QVERIFY(w.txtFormNo->text().isEmpty());
    QVERIFY(w.changed());
    QVERIFY(w.cmdCheck->isEnabled());
    QCOMPARE(boxesOf(Room, QStringLiteral("1001"), B1), m("10"));
    QVERIFY(script.violations().isEmpty());
}

void TestStockBillWindows::overflowNeedsAnExpiry()
{
    Msg::Script script;
    frmLossForm w(1);
    chooseStock(w.cboStock, Room);
    m_wanted = QStringLiteral("1002");
    QVERIFY(enter(w, 1, frmLossForm::ColMedi, QStringLiteral("1002")));
    QVERIFY(enter(w, 1, frmLossForm::ColBatch, QStringLiteral("N1")));
    QVERIFY(enter(w, 1, frmLossForm::ColUnit, QStringLiteral("HE-盒")));
    QVERIFY(enter(w, 1, frmLossForm::ColQty, QStringLiteral("2")));
    QCOMPARE(w.grdData->col(), int(frmLossForm::ColExpiry));
    script.clear();
    QVERIFY(!w.Test());
    QCOMPARE(script.texts(), QStringList{QStringLiteral("请选择第1行单据明细的有效期...")});
    QCOMPARE(w.grdData->col(), int(frmLossForm::ColExpiry));
    w.grdData->setTextMatrix(1, frmLossForm::ColExpiry, QStringLiteral("2029-03-31"));
    script.clear();
    script.answer(Msg::AnsYes);
    w.cmdSave->click();
    QCOMPARE(w.state(), 4);
    QCOMPARE(boxesOf(Room, QStringLiteral("1002"), QStringLiteral("N1")), m("2"));
    QCOMPARE(conn().scalar(QStringLiteral("SELECT usefuldate FROM Stock WHERE MediID = '1002' AND BatchNo = 'N1'"))
                 .toDate(),
             QDate(2029, 3, 31));
}

// A saved loss bill whose stock is gone loads with every line, so a re-save
// cannot shorten it.
void TestStockBillWindows::loadedLossBillKeepsLinesWhoseStockIsGone()
{
    const QString no = QStringLiteral("LS0007");
    DataEnv &env = DataEnv::instance();
    env.execute(QStringLiteral("LossFormAdd"), {no, Room, 0, QString(), 1, 0, QStringLiteral("0002")});
    for (const QString &medi : {QStringLiteral("1001"), QStringLiteral("1002")})
        env.execute(QStringLiteral("LossFormDetailAdd"),
                    {no, medi, B1, QStringLiteral("HE"), QVariant::fromValue(m("1")), 0, QStringLiteral("0002"),
                     QDateTime(QDate(2028, 6, 30), QTime())});
    StockLedger(conn()).take(StockLine{Room, QStringLiteral("1001"), B1, QDate(), m("10"), QStringLiteral("HE"),
                                       StockLedgerTypes::UnitLevel::Base});
    Msg::Script script;
    frmLossForm w(0);
    w.LoadBill(no);
    QCOMPARE(w.state(), 3);
    QCOMPARE(w.grdData->rows(), 4);
    QCOMPARE(w.grdData->textMatrix(2, frmLossForm::ColMedi), QStringLiteral("1002"));
    QCOMPARE(w.lblMoney->text(), QStringLiteral("12.00元"));
    w.txtMemo->setText(QStringLiteral("改"));
    w.SetState(8);
    QVERIFY(!w.SaveBill(1));   // the stock test refuses the line whose stock is gone
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM LossFormDetail WHERE FormNo = ?"), {no}).toInt(), 2);
}

void TestStockBillWindows::printGroupsByClass()
{
    const QString no = QStringLiteral("SY0005");
    DataEnv &env = DataEnv::instance();
    env.execute(QStringLiteral("LossFormAdd"), {no, Room, 1, QStringLiteral("盘盈"), 1, 0, QStringLiteral("0002")});
    env.execute(QStringLiteral("LossFormDetailAdd"), {no, QStringLiteral("1001"), B1, QStringLiteral("HE"),
                                                      QVariant::fromValue(m("2")), 0, QStringLiteral("0002"),
                                                      QDateTime(QDate(2028, 6, 30), QTime())});
    env.execute(QStringLiteral("LossFormDetailAdd"), {no, QStringLiteral("1002"), B1, QStringLiteral("PI"),
                                                      QVariant::fromValue(m("3")), 0, QStringLiteral("0002"),
                                                      QDateTime(QDate(2028, 6, 30), QTime())});
    Msg::Script script;
    frmLossForm w(1);
    w.LoadBill(no);
    Rpt::Report printed;
    StockBillPrint::onPreview = [&](const Rpt::Report &r) { printed = r; };
    w.PrintBill(no);
    QVERIFY(script.texts().isEmpty());
    QCOMPARE(printed.tag, QStringLiteral("升溢单据报表"));
    QCOMPARE(printed.data.rowCount(), 2);
    QCOMPARE(printed.data.value(0, QStringLiteral("ClassName")).toString(), QStringLiteral("西药"));
    QCOMPARE(printed.data.value(1, QStringLiteral("ClassName")).toString(), QStringLiteral("中成药"));
    QCOMPARE(printed.data.value(0, QStringLiteral("小计金额")).toString(), QStringLiteral("12.00"));
    QCOMPARE(printed.data.value(1, QStringLiteral("小计金额")).toString(), QStringLiteral("0.15"));
    QCOMPARE(printed.control(QStringLiteral("FormNo")).caption, QStringLiteral("升溢单号：") + no);
    const Rpt::Control &head = printed.control(QStringLiteral("ShopName"));
    QVERIFY2(head.left > 0 && head.width < 8000, qPrintable(QStringLiteral("%1 %2").arg(head.left).arg(head.width)));
    QVERIFY(printed.control(QStringLiteral("txt药品名称")).visible);
    QVERIFY(printed.control(QStringLiteral("FunSection5小计金额")).visible);
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM formatrpt WHERE RptName = '升溢单据报表'")).toInt(), 11);
}

void TestStockBillWindows::correctionPrintGroupsByLocation()
{
    const QString no = QStringLiteral("RT0005");
    Procedures::call(conn(), QStringLiteral("hsp_PHFormAdd"),
                     {no, Room, QStringLiteral("2026-12-13"), QStringLiteral("0002"), QString(), 1, 0});
    Procedures::call(conn(), QStringLiteral("hsp_PhFormDetailAdd"),
                     {no, QStringLiteral("1001"), QStringLiteral("HE"), B1, m("7").toStored(), m("10").toStored(),
                      m("10").toStored(), 0, QString(), m("6").toStored()});
    Procedures::call(conn(), QStringLiteral("hsp_PhFormDetailAdd"),
                     {no, QStringLiteral("1002"), QStringLiteral("PI"), B1, m("130").toStored(), m("120").toStored(),
                      m("120").toStored(), 0, QString(), m("0.05").toStored()});
    Msg::Script script;
    FrmRight w;
    w.LoadBill(no);
    QCOMPARE(w.state(), 3);
    QCOMPARE(w.lblMoney->text(), QStringLiteral("-17.50元"));
    QVERIFY(w.cmdPrint->isEnabled());
    Rpt::Report printed;
    StockBillPrint::onPreview = [&](const Rpt::Report &r) { printed = r; };
    w.cmdPrint->click();
    QVERIFY(script.texts().isEmpty());
    QCOMPARE(printed.tag, QStringLiteral("库存校正单"));
    QCOMPARE(printed.data.rowCount(), 2);
    QCOMPARE(printed.data.value(0, QStringLiteral("货位名称")).toString(), QStringLiteral("A-01"));
    QCOMPARE(printed.data.value(1, QStringLiteral("货位名称")).toString(), QStringLiteral("B-02"));
    QCOMPARE(printed.data.value(0, QStringLiteral("损益金额")).toString(), QStringLiteral("-18.00"));
    QCOMPARE(printed.data.value(1, QStringLiteral("损益金额")).toString(), QStringLiteral("0.50"));
    QCOMPARE(printed.control(QStringLiteral("FormNo")).caption, QStringLiteral("单号：") + no);
    QVERIFY(printed.control(QStringLiteral("FunSection7损益金额")).visible);
    QVERIFY(!printed.control(QStringLiteral("LblRptShowSoft")).visible);
    QVERIFY(w.cmdPrint->isEnabled());
}

void TestStockBillWindows::correctionAmountsAndCheck_data()
{
    QTest::addColumn<QString>("counted");
    QTest::addColumn<QString>("diff");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("after");
    QTest::newRow("book 10 counted 7") << "7" << "-3.000" << "-18.00" << "-18.00元" << "7";
    QTest::newRow("book 10 counted 12") << "12" << "2.000" << "12.00" << "12.00元" << "12";
    QTest::newRow("empty count is 0") << "" << "-10.000" << "-60.00" << "-60.00元" << "0";
}

void TestStockBillWindows::correctionAmountsAndCheck()
{
    QFETCH(QString, counted);
    QFETCH(QString, diff);
    QFETCH(QString, value);
    QFETCH(QString, total);
    QFETCH(QString, after);
    Msg::Script script;
    FrmRight w;
    QVERIFY(w.cmdCheck->isEnabled());
    chooseStock(w.cboStock, Room);
    m_wanted = QStringLiteral("1001");
    QVERIFY(enter(w, 1, FrmRight::ColMedi, QStringLiteral("1001")));
    QVERIFY(enter(w, 1, FrmRight::ColBatch, B1));
    QCOMPARE(w.grdData->textMatrix(1, FrmRight::ColBook), QStringLiteral("10.000"));
    QVERIFY(enter(w, 1, FrmRight::ColUnit, QStringLiteral("HE-盒")));
    QCOMPARE(w.grdData->textMatrix(1, FrmRight::ColCost), QStringLiteral("6.000"));
    QVERIFY(enter(w, 1, FrmRight::ColReal, counted));
    QCOMPARE(w.grdData->textMatrix(1, FrmRight::ColDiff), diff);
    QCOMPARE(w.grdData->textMatrix(1, FrmRight::ColValue), value);
    QCOMPARE(w.lblMoney->text(), total);
    script.clear();
    script.answer(Msg::AnsYes);
    w.cmdSave->click();
    QCOMPARE(script.texts(), (QStringList{QStringLiteral("单据保存成功，是否复核！！"), QStringLiteral("单据复核成功！！")}));
    QVERIFY2(w.txtFormNo->text().startsWith(QStringLiteral("RT")), qPrintable(w.txtFormNo->text()));
    QCOMPARE(w.state(), 4);
    QCOMPARE(boxesOf(Room, QStringLiteral("1001"), B1), *Money::parse(after));
    QVERIFY(script.violations().isEmpty());
}

void TestStockBillWindows::correctionWithoutCheckRight()
{
    setRight(8, false);
    Msg::Script script;
    FrmRight w;
    QVERIFY(!w.cmdCheck->isEnabled());
    chooseStock(w.cboStock, Room);
    m_wanted = QStringLiteral("1001");
    QVERIFY(enter(w, 1, FrmRight::ColMedi, QStringLiteral("1001")));
    QVERIFY(enter(w, 1, FrmRight::ColBatch, B1));
    QVERIFY(enter(w, 1, FrmRight::ColUnit, QStringLiteral("HE-盒")));
    QVERIFY(enter(w, 1, FrmRight::ColReal, QStringLiteral("9")));
    QVERIFY(!w.cmdCheck->isEnabled());
    script.clear();
    w.cmdSave->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("单据保存成功！！")});
    QCOMPARE(w.state(), 3);
    QVERIFY(!w.cmdCheck->isEnabled());
    QCOMPARE(boxesOf(Room, QStringLiteral("1001"), B1), m("10"));
}

void TestStockBillWindows::correctionMemoTooLong()
{
    Msg::Script script;
    FrmRight w;
    chooseStock(w.cboStock, Room);
    m_wanted = QStringLiteral("1001");
    QVERIFY(enter(w, 1, FrmRight::ColMedi, QStringLiteral("1001")));
    QVERIFY(enter(w, 1, FrmRight::ColBatch, B1));
    QVERIFY(enter(w, 1, FrmRight::ColUnit, QStringLiteral("HE-盒")));
    QVERIFY(enter(w, 1, FrmRight::ColReal, QStringLiteral("9")));
    w.txtMemo->setText(QString(201, QLatin1Char('x')));
    script.clear();
    w.cmdSave->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("‘备注’最长不能超过200个字节数...")});
    QVERIFY(w.txtFormNo->text().isEmpty());
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM PHForm")).toInt(), 0);
    QVERIFY(script.violations().isEmpty());
}

void TestStockBillWindows::correctionWarehouseChange_data()
{
    QTest::addColumn<bool>("saved");   // the bill was saved before the change
    QTest::newRow("changed bill, Yes saves under the old warehouse") << false;
    QTest::newRow("saved bill, change starts a new bill") << true;
}

void TestStockBillWindows::correctionWarehouseChange()
{
    QFETCH(bool, saved);
    setRight(8, false);
    Msg::Script script;
    FrmRight w;
    chooseStock(w.cboStock, Room);
    m_wanted = QStringLiteral("1001");
    QVERIFY(enter(w, 1, FrmRight::ColMedi, QStringLiteral("1001")));
    QVERIFY(enter(w, 1, FrmRight::ColBatch, B1));
    QVERIFY(enter(w, 1, FrmRight::ColUnit, QStringLiteral("HE-盒")));
    QVERIFY(enter(w, 1, FrmRight::ColReal, QStringLiteral("9")));
    if (saved) {
        w.cmdSave->click();
        QCOMPARE(w.state(), 3);
        QVERIFY(!w.txtFormNo->text().isEmpty());
    }
    script.clear();
    script.answer(Msg::AnsYes);
    chooseStock(w.cboStock, QStringLiteral("02"));
    if (!saved) {
        QCOMPARE(script.texts(), (QStringList{QStringLiteral("数据已经改变,重新选择前是否保存单据？"),
                                              QStringLiteral("单据保存成功！！")}));
    } else {
        QVERIFY(script.texts().isEmpty());
    }
    QCOMPARE(conn().scalar(QStringLiteral("SELECT StockID FROM PHForm")).toString(), Room);
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM PHForm")).toInt(), 1);
    // A new bill in the new warehouse.
    QCOMPARE(w.state(), 1);
    QCOMPARE(w.saveMode(), QStringLiteral("NEW"));
    QVERIFY(w.txtFormNo->text().isEmpty());
    QVERIFY(w.cboStock->currentText().startsWith(QStringLiteral("02-")));
    QVERIFY(w.grdData->textMatrix(1, FrmRight::ColMedi).isEmpty());
}

// A batch chosen after the count reads the book of that batch in the line's
// unit and recomputes the difference and its value.
void TestStockBillWindows::correctionBatchChangeRereadsBook()
{
    addStock(conn(), Room, QStringLiteral("1001"), QStringLiteral("B2"), m("4"));
    Msg::Script script;
    FrmRight w;
    chooseStock(w.cboStock, Room);
    m_wanted = QStringLiteral("1001");
    QVERIFY(enter(w, 1, FrmRight::ColMedi, QStringLiteral("1001")));
    QVERIFY(enter(w, 1, FrmRight::ColBatch, B1));
    QVERIFY(enter(w, 1, FrmRight::ColUnit, QStringLiteral("BA-板")));
    QCOMPARE(w.grdData->textMatrix(1, FrmRight::ColBook), QStringLiteral("100.000"));
    QCOMPARE(w.grdData->textMatrix(1, FrmRight::ColCost), QStringLiteral("0.600"));
    QVERIFY(enter(w, 1, FrmRight::ColReal, QStringLiteral("60")));
    QCOMPARE(w.grdData->textMatrix(1, FrmRight::ColDiff), QStringLiteral("-40.000"));
    QVERIFY(enter(w, 1, FrmRight::ColBatch, QStringLiteral("B2")));
    QCOMPARE(w.grdData->textMatrix(1, FrmRight::ColBook), QStringLiteral("40.000"));
    QCOMPARE(w.grdData->textMatrix(1, FrmRight::ColDiff), QStringLiteral("20.000"));
    QCOMPARE(w.grdData->textMatrix(1, FrmRight::ColValue), QStringLiteral("12.00"));
    QCOMPARE(w.lblMoney->text(), QStringLiteral("12.00元"));
}

QTEST_MAIN(TestStockBillWindows)
#include "tst_stock_bill_windows.moc"
