// The transfer confirmation window on the engine under test, offscreen with
// scripted messages, the head office and branch 1001 each a database of its
// own: a branch confirms the head office's transfer read from the head
// office's database (opened through the menu item), the source missing,
// unreachable or its base data failing to copy, the flag that reaches the
// source only later, two workstations confirming one transfer, the head
// office confirming a branch's return from its own copies, the validation,
// the change of source, the print-outs and the window at 1024x768; the
// window opening at once while a source that owes a flag is down.
#include "AcTransPrint.h"
#include "BranchWindows.h"
#include "Connections.h"
#include "DataEnv.h"
#include "FdAcTransServer.h"
#include "FlexGrid.h"
#include "FrmFDACTrans.h"
#include "Globals.h"
#include "HeadBranchStores.h"
#include "MessageService.h"
#include "Procedures.h"
#include "StoreFixture.h"
#include "TestSupport.h"
#include "TransferFixture.h"
#include "WindowRegistry.h"
#include "frmBrow.h"
#include "frmMain.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <memory>

using StoreFixture::m;
using W = FrmFDACTrans;

using HeadBranchStores::grantAll;
using HeadBranchStores::pickInBrowse;

namespace {
const QString Transfer = QStringLiteral("FD20261214001" "1000");
const QString Head = QStringLiteral("1000");
const QString Branch = QStringLiteral("1001");

Connection &conn()
{
    return DataEnv::instance().Conn();
}

QString cell(W &w, int row, int col)
{
    return w.grdData->textMatrix(row, col).trimmed();
}

void chooseSource(W &w, const QString &code)
{
    HeadBranchStores::chooseStore(w.cboFromStock, code);
}

QString flagAtSource(Connection &c, const QString &table = QStringLiteral("FdTransForm"))
{
    return c.scalar(QStringLiteral("SELECT FdCheckFlag FROM %1 WHERE TransFormNo = ?").arg(table), {Transfer}).toString().trimmed();
}

int confirmations(Connection &c)
{
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM FdAcTransform WHERE TransFormNo = ?"), {Transfer}).toInt();
}
}

class TestBranchAcWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void confirmAtBranch();
    void sourceFailures_data();
    void sourceFailures();
    void flagDueIsSetLater_data();
    void flagDueIsSetLater();
    void openingDoesNotWaitForADownSource();
    void secondWorkstationIsRefused_data();
    void secondWorkstationIsRefused();
    void anotherTransferStartsANewBill_data();
    void anotherTransferStartsANewBill();
    void listsOpenByEnterWithTheirTotal_data();
    void listsOpenByEnterWithTheirTotal();
    void headOfficeConfirmsFromItsCopies();
    void validation_data();
    void validation();
    void sourceChange_data();
    void sourceChange();
    void printByGspSetting_data();
    void printByGspSetting();
    void allControlsShownAt1024x768();

private:
    // Branch 1001 (the main connection) with the head office's row in
    // FdInfo; the head office's own database with a checked transfer of 20
    // 盒 of D1 to 1001, location 05.
    void makeStores();
    // The window at the branch with the transfer loaded from source 1000.
    void loadTransfer(W &w);
    std::unique_ptr<TestStore> m_branch;
    std::unique_ptr<TestDb> m_headDb;
    std::unique_ptr<Connection> m_head;
};

void TestBranchAcWindow::init()
{
    gSysPara = SysParaInfo();
    gSysPara.ShopName = QStringLiteral("城北分店");
    gShopId = Branch;
    gCurUser = LoginUser();
    gCurUser.UserID = QStringLiteral("0002");
    gCurUser.UserName = QStringLiteral("张三");
    gCurUser.RightIndex = QString(100, QLatin1Char('1'));
    makeStores();
}

void TestBranchAcWindow::cleanup()
{
    frmBrow::onShown = nullptr;
    AcTransPrint::onPreview = nullptr;
    if (frmMain::exists())
        delete frmMain::instance();
    WindowRegistry::clear();
    gRemoteConn().close();
    m_head.reset();
    m_headDb.reset();
    m_branch.reset();
    gCurUser = LoginUser();
    gSysPara = SysParaInfo();
}

void TestBranchAcWindow::makeStores()
{
    m_branch = std::make_unique<TestStore>();
    m_headDb = std::make_unique<TestDb>(QStringLiteral("head"));
    m_head = std::make_unique<Connection>(QStringLiteral("head"));
    m_headDb->migrate(*m_head);
    Connection &h = *m_head;
    TransferFixture::seed(h);
    HeadBranchStores::addTransfer(h, Transfer);

    // The branch knows the head office by its row: where its database is.
    Connection &b = conn();
    StoreFixture::seedUnitsAndUser(b);
    grantAll(b);
    const ConnValues &v = m_headDb->values();
    HeadBranchStores::pointAtHead(b, v);
}

void TestBranchAcWindow::loadTransfer(W &w)
{
    chooseSource(w, Head);
    pickInBrowse(Transfer);
    w.cmdBrow->click();
    QCOMPARE(w.txtDbFomrNo->text(), Transfer);
}

// The head office's transfer of 20 盒 to 1001, confirmed at 1001 from the
// menu: the lines as sent, the bill checked with its checker, location 05
// holding the goods, the head office's flag set; the same transfer again is
// refused, and a flag lost at the source is put back by that refusal. The
// branch sells no wholesale: those columns are hidden, their prices stored.
void TestBranchAcWindow::confirmAtBranch()
{
    Msg::Script script;
    BranchWindows::registerAll();
    frmMain *main = frmMain::instance();
    main->SetMenu();
    main->show();
    main->runItem(QStringLiteral("TelConnection"));
    auto *w = qobject_cast<W *>(WindowRegistry::find(QStringLiteral("FrmFDACTrans")));
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("分店调拨确认"));
    QCOMPARE(w->state(), 1);

    loadTransfer(*w);
    QCOMPARE(cell(*w, 1, W::ColMedi), TransferFixture::D1);
    QCOMPARE(cell(*w, 1, W::ColQty), QStringLiteral("20.000"));
    QCOMPARE(cell(*w, 1, W::ColToStock).left(3), QStringLiteral("05-"));
    QCOMPARE(w->grdData->colWidth(W::ColPrice), 0);
    QCOMPARE(w->grdData->colWidth(W::ColMoney), 0);
    QVERIFY(w->lblMoney->isHidden());
    QCOMPARE(w->total(), m("200"));

    script.clear();
    w->cmdCheck->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("单据复核成功！！")});
    QCOMPARE(w->state(), 4);
    QVERIFY(!w->imgCheck->isHidden());
    const QString ac = w->txtFormNo->text();
    QVERIFY2(ac.startsWith(QStringLiteral("AC")), qPrintable(ac));
    const RowSet head = conn().query(QStringLiteral("SELECT TransFormNo, FromFd, FdCheckFlag, DBMoney FROM FdAcTransform "
                                                    "WHERE ACFormNo = ?"),
                                     {ac});
    QCOMPARE(head.text(0, QStringLiteral("TransFormNo")).trimmed(), Transfer);
    QCOMPARE(head.text(0, QStringLiteral("FromFd")).trimmed(), Head);
    QCOMPARE(head.text(0, QStringLiteral("FdCheckFlag")).trimmed(), QStringLiteral("0002"));
    QCOMPARE(Money::fromStored(head.value(0, QStringLiteral("DBMoney"))), m("200"));
    // Both stores carry the transfer's one figure: its lines at the transfer
    // price (not at cost).
    QCOMPARE(Money::fromStored(conn().scalar(QStringLiteral("SELECT DcMoney FROM FdAcTransform WHERE ACFormNo = ?"), {ac})),
             Money::fromStored(m_head->scalar(QStringLiteral("SELECT DcMoney FROM FdTransForm WHERE TransFormNo = ?"), {Transfer})));
    QCOMPARE(Money::fromStored(conn().scalar(QStringLiteral("SELECT BatchPrice FROM FdAcTransFormdetail WHERE ACFormNo = ?"),
                                             {ac})),
             m("10"));
    QCOMPARE(StoreFixture::boxesOf(conn(), TransferFixture::Room05, TransferFixture::D1, TransferFixture::Batch), m("20"));
    QCOMPARE(flagAtSource(*m_head), QStringLiteral("1"));

    // Once more: refused, nothing booked twice; a flag lost at the source is
    // written again on the way.
    m_head->exec(QStringLiteral("UPDATE FdTransForm SET FdCheckFlag = '' WHERE TransFormNo = ?"), {Transfer});
    w->cmdNew->click();
    chooseSource(*w, Head);
    script.clear();
    QVERIFY(!w->LoadTransToConfirm(Transfer));
    QCOMPARE(script.texts(), QStringList{FdAcTransServer::alreadyAcceptedText()});
    QCOMPARE(flagAtSource(*m_head), QStringLiteral("1"));
    QCOMPARE(cell(*w, 1, W::ColMedi), QString());
    QCOMPARE(StoreFixture::boxesOf(conn(), TransferFixture::Room05, TransferFixture::D1, TransferFixture::Batch), m("20"));

    // The bill comes back checked from the own list.
    pickInBrowse(ac);
    w->CmdBrowAc->click();
    QCOMPARE(w->txtFormNo->text(), ac);
    QCOMPARE(w->state(), 4);
    QCOMPARE(cell(*w, 1, W::ColQty), QStringLiteral("20.000"));
}

// The source's row missing, its database out of reach, or its base data
// failing to copy: the message, nothing stored here, the transfer waiting
// at the source. `when`: "list" on the transfer list, "check" on the Check
// button after the transfer was loaded.
void TestBranchAcWindow::sourceFailures_data()
{
    QTest::addColumn<QString>("when");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("messages");
    const QString noRow = QStringLiteral("调拨来源信息不详，请重新选择！");
    const QString unreachable = QStringLiteral("远程连接服务器时失败，请检查远程服务器的设置！");
    const QString failedCheck = QStringLiteral("复核单据时，数据存储失败！！");
    QTest::newRow("listing, no row") << "list" << "row" << QStringList{noRow};
    QTest::newRow("listing, unreachable") << "list" << "reach" << QStringList{unreachable};
    QTest::newRow("listing, base data") << "list" << "copy" << QStringList{QStringLiteral("数据没有更新出错，不能确认入库！")};
    QTest::newRow("check, no row") << "check" << "row" << QStringList{noRow, failedCheck};
    QTest::newRow("check, unreachable") << "check" << "reach" << QStringList{unreachable, failedCheck};
}

void TestBranchAcWindow::sourceFailures()
{
    QFETCH(QString, when);
    QFETCH(QString, fault);
    QFETCH(QStringList, messages);
    Msg::Script script;
    W w;
    auto breakSource = [&] {
        if (fault == QLatin1String("row"))
            conn().exec(QStringLiteral("DELETE FROM FdInfo WHERE FdID = '1000'"));
        else if (fault == QLatin1String("reach"))
            conn().exec(QStringLiteral("UPDATE FdInfo SET iporwebname = '127.0.0.1', DataPort = '1', FdDatabase = 'none', "
                                       "PWD = 'pw-of-the-source' WHERE FdID = '1000'"));
        else {   // a packaging rule of its own under the name the source's rule has
            conn().exec(QStringLiteral("INSERT INTO UnitConvertForm (UnitConvertID, Name) VALUES ('RX', '共用规则')"));
            m_head->exec(QStringLiteral("UPDATE UnitConvertForm SET Name = '共用规则' WHERE UnitConvertID = 'RD1'"));
        }
    };
    if (when == QLatin1String("list")) {
        chooseSource(w, Head);
        breakSource();
        pickInBrowse(Transfer);
        script.clear();
        w.cmdBrow->click();
        QCOMPARE(w.txtDbFomrNo->text(), QString());
        QCOMPARE(cell(w, 1, W::ColMedi), QString());
    } else {
        loadTransfer(w);
        breakSource();
        script.clear();
        w.cmdCheck->click();
        QCOMPARE(w.state(), 8);
        QCOMPARE(w.txtFormNo->text(), QString());
        QVERIFY(w.cmdCheck->isEnabled());
    }
    QCOMPARE(script.texts(), messages);
    // The source's password reaches no message and no error record.
    QFile log(m_branch->env.file(QStringLiteral("Error.txt")));
    const QString logged = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    QVERIFY(!logged.contains(QStringLiteral("pw-of-the-source")));
    QVERIFY(!script.texts().join(QString()).contains(QStringLiteral("pw-of-the-source")));
    QCOMPARE(confirmations(conn()), 0);
    QCOMPARE(StoreFixture::boxesOf(conn(), TransferFixture::Room05, TransferFixture::D1, TransferFixture::Batch), Money());
    QCOMPARE(flagAtSource(*m_head), QString());
}

// The source fails after this store committed: the bill is checked here and
// the window says so; the flag still due reaches the source with the next
// listing or the next opening of the window, and the transfer is not
// offered again.
void TestBranchAcWindow::flagDueIsSetLater_data()
{
    QTest::addColumn<bool>("byListing");
    QTest::newRow("next listing") << true;
    QTest::newRow("next opening") << false;
}

void TestBranchAcWindow::flagDueIsSetLater()
{
    QFETCH(bool, byListing);
    Msg::Script script;
    auto w = std::make_unique<W>();
    loadTransfer(*w);
    w->confirmProbe = [](int step) {
        if (step == 4)
            throw DbError(QStringLiteral("源数据库连接中断"));
    };
    script.clear();
    w->cmdCheck->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("单据复核成功！！")});
    QCOMPARE(w->state(), 4);
    QVERIFY(!w->imgCheck->isHidden());
    QCOMPARE(StoreFixture::boxesOf(conn(), TransferFixture::Room05, TransferFixture::D1, TransferFixture::Batch), m("20"));
    QCOMPARE(flagAtSource(*m_head), QString());

    if (byListing) {
        w->confirmProbe = nullptr;
        w->cmdNew->click();
        chooseSource(*w, Head);
        pickInBrowse(Transfer);
        w->cmdBrow->click();
        QCOMPARE(w->txtDbFomrNo->text(), QString());
    } else {
        w.reset();
        gRemoteConn().close();
        W again;
        // Written from the retry's own thread: the window does not wait.
        QTRY_VERIFY_WITH_TIMEOUT(!again.flagsRetryRunning(), 30000);
        QVERIFY(again.unreachableSources().isEmpty());
        QVERIFY(again.StatusBar1->isHidden());
    }
    QCOMPARE(flagAtSource(*m_head), QStringLiteral("1"));
    QCOMPARE(confirmations(conn()), 1);
    QCOMPARE(StoreFixture::boxesOf(conn(), TransferFixture::Room05, TransferFixture::D1, TransferFixture::Batch), m("20"));
}

// A confirmation checked here owes its flag to the head office, whose server
// now takes connections and never answers. The window opens at once: the
// retry still waits for that server when the window is there. Once the
// server is gone for good the retry ends and the status bar names the
// source; the flag stays owed.
void TestBranchAcWindow::openingDoesNotWaitForADownSource()
{
    Msg::Script script;
    {
        W w;
        loadTransfer(w);
        w.confirmProbe = [](int step) {
            if (step == 4)
                throw DbError(QStringLiteral("源数据库连接中断"));
        };
        w.cmdCheck->click();
        QCOMPARE(w.state(), 4);
    }
    gRemoteConn().close();
    QCOMPARE(FdAcTransServer::sourcesWithFlagsDue(conn()), QStringList{Head});

    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    conn().exec(QStringLiteral("UPDATE FdInfo SET iporwebname = '127.0.0.1', DataPort = ?, TimeOut = 120 WHERE FdID = '1000'"),
                {QString::number(silent.serverPort())});
    auto again = std::make_unique<W>();
    QVERIFY(silent.waitForNewConnection(30000));
    QTcpSocket *waiting = silent.nextPendingConnection();
    QVERIFY(waiting);
    // The window is there while its retry still waits on the open connection.
    QVERIFY(again->flagsRetryRunning());
    QVERIFY(!waiting->waitForDisconnected(500));
    QCOMPARE(waiting->state(), QAbstractSocket::ConnectedState);

    silent.close();
    waiting->abort();
    QTRY_VERIFY_WITH_TIMEOUT(!again->flagsRetryRunning(), 60000);
    QCOMPARE(again->unreachableSources(), QStringList{QStringLiteral("1000-总店")});
    QVERIFY(!again->StatusBar1->isHidden());
    QVERIFY2(again->StatusBar1->currentMessage().contains(QStringLiteral("1000-总店")),
             qPrintable(again->StatusBar1->currentMessage()));
    QCOMPARE(flagAtSource(*m_head), QString());
    QCOMPARE(FdAcTransServer::sourcesWithFlagsDue(conn()), QStringList{Head});
}

// Two workstations hold the same transfer; the second one's save or check
// is refused: no number kept, the bill still changed or unsaved as before,
// the goods booked once.
void TestBranchAcWindow::secondWorkstationIsRefused_data()
{
    QTest::addColumn<bool>("viaCheck");
    QTest::newRow("check") << true;
    QTest::newRow("save") << false;
}

void TestBranchAcWindow::secondWorkstationIsRefused()
{
    QFETCH(bool, viaCheck);
    Msg::Script script;
    W first;
    W second;
    loadTransfer(first);
    loadTransfer(second);
    first.cmdCheck->click();
    QCOMPARE(first.state(), 4);

    const bool changedBefore = second.changed();
    const int stateBefore = second.state();
    script.clear();
    script.answer(Msg::AnsYes);
    (viaCheck ? second.cmdCheck : second.cmdSave)->click();
    QVERIFY(!script.texts().isEmpty());
    QVERIFY(!script.texts().contains(QStringLiteral("单据复核成功！！")));
    QCOMPARE(second.txtFormNo->text(), QString());
    QCOMPARE(second.changed(), changedBefore);
    QCOMPARE(second.state(), stateBefore);
    QCOMPARE(confirmations(conn()), 1);
    QCOMPARE(StoreFixture::boxesOf(conn(), TransferFixture::Room05, TransferFixture::D1, TransferFixture::Batch), m("20"));
}

// A bill on show, saved or checked, for one transfer; another transfer
// loaded into the window is a new bill: checking it leaves the first bill as
// it was, still the confirmation of its own transfer.
void TestBranchAcWindow::anotherTransferStartsANewBill_data()
{
    QTest::addColumn<bool>("checkedFirst");
    QTest::newRow("saved bill on show") << false;
    QTest::newRow("checked bill on show") << true;
}

void TestBranchAcWindow::anotherTransferStartsANewBill()
{
    QFETCH(bool, checkedFirst);
    const QString second = QStringLiteral("FD20261214002" "1000");
    TransferFixture::Bill bill;
    bill.formNo = second;
    TransferFixture::save(*m_head, bill, {{TransferFixture::D1, m("5")}});
    TransferFixture::check(*m_head, second);

    Msg::Script script;
    W w;
    loadTransfer(w);
    if (checkedFirst) {
        w.cmdCheck->click();
        QCOMPARE(w.state(), 4);
    } else {
        script.answer(Msg::AnsNo);   // saved, the check not wanted now
        w.cmdSave->click();
        QCOMPARE(w.state(), 3);
    }
    const QString first = w.txtFormNo->text();
    QVERIFY(!first.isEmpty());

    pickInBrowse(second);
    w.cmdBrow->click();
    QCOMPARE(w.txtDbFomrNo->text(), second);
    QCOMPARE(w.txtFormNo->text(), QString());
    script.clear();
    w.cmdCheck->click();
    QCOMPARE(w.state(), 4);
    QVERIFY(w.txtFormNo->text() != first);
    QCOMPARE(conn().scalar(QStringLiteral("SELECT TransFormNo FROM FdAcTransform WHERE ACFormNo = ?"), {first})
                 .toString()
                 .trimmed(),
             Transfer);
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM FdAcTransformdetail WHERE ACFormNo = ?"), {first}).toInt(), 1);
    QCOMPARE(StoreFixture::boxesOf(conn(), TransferFixture::Room05, TransferFixture::D1, TransferFixture::Batch),
             checkedFirst ? m("25") : m("5"));
}

// Both lists of the window, the transfers awaiting confirmation and the own
// confirmations: the list opens with the focus on its first row, Enter on
// the row moved to loads that bill, and the 合计 row adds both amounts.
void TestBranchAcWindow::listsOpenByEnterWithTheirTotal_data()
{
    QTest::addColumn<bool>("own");
    QTest::newRow("transfers awaiting confirmation") << false;
    QTest::newRow("own confirmations") << true;
}

void TestBranchAcWindow::listsOpenByEnterWithTheirTotal()
{
    QFETCH(bool, own);
    const QString second = QStringLiteral("FD20261214002" "1000");
    TransferFixture::Bill bill;
    bill.formNo = second;
    TransferFixture::save(*m_head, bill, {{TransferFixture::D1, m("5")}});
    TransferFixture::check(*m_head, second);

    Msg::Script script;
    W w;
    if (own) {
        for (const QString &no : {Transfer, second}) {
            chooseSource(w, Head);
            pickInBrowse(no);
            w.cmdBrow->click();
            w.cmdCheck->click();
            QCOMPARE(w.state(), 4);
            w.cmdNew->click();
        }
    }
    chooseSource(w, Head);

    QString focused, total, chosen;
    Money kept;
    frmBrow::onShown = [&](frmBrow &b) {
        b.show();
        focused = b.focusWidget() ? b.focusWidget()->objectName() : QString();
        const int last = b.grdData->rows() - 1;
        for (int c = 1; c < b.grdData->cols(); ++c)
            if (b.grdData->textMatrix(0, c) == QStringLiteral("调拨金额")) {
                total = b.grdData->textMatrix(last, c);
                kept = b.grdData->cellMoney(last, c);
            }
        QTest::keyClick(b.focusWidget(), Qt::Key_Down);
        chosen = b.grdData->textMatrix(b.grdData->row(), 1).trimmed();
        QTest::keyClick(b.focusWidget(), Qt::Key_Return);
        if (b.result().isEmpty())
            b.cmdCancel_Click();
    };
    (own ? w.CmdBrowAc : w.cmdBrow)->click();
    QCOMPARE(focused, QStringLiteral("grdData"));
    QCOMPARE(total, QStringLiteral("250.00"));
    QCOMPARE(kept, m("250"));
    QVERIFY(!chosen.isEmpty());
    QCOMPARE(own ? w.txtFormNo->text() : w.txtDbFomrNo->text(), chosen);
    const QString transfer = own ? conn().scalar(QStringLiteral("SELECT TransFormNo FROM FdAcTransform WHERE ACFormNo = ?"), {chosen})
                                       .toString()
                                       .trimmed()
                                 : chosen;
    QCOMPARE(w.txtDbFomrNo->text(), transfer);
    QCOMPARE(cell(w, 1, W::ColQty), transfer == second ? QStringLiteral("5.000") : QStringLiteral("20.000"));
}

// At the head office a branch's return waits in its own copies: it is listed
// and confirmed on the main connection alone, the flag set with the check.
void TestBranchAcWindow::headOfficeConfirmsFromItsCopies()
{
    // The head office is now the main connection's store.
    m_branch.reset();
    m_branch = std::make_unique<TestStore>();
    Connection &h = conn();
    TransferFixture::seed(h);
    grantAll(h);
    h.exec(QStringLiteral("DELETE FROM FdInfo WHERE FdID = '1000'"));
    h.exec(QStringLiteral("INSERT INTO FdInfo (FdID, FdName, FdType) VALUES ('1000', '总店', 1)"));
    gShopId = Head;
    h.exec(QStringLiteral("INSERT INTO FdTransFormByFd (TransFormNo, FromFd, ToFd, UserID, CreateDate, CheckerID, CheckDate) "
                          "VALUES (?, '1001', '1000', '0002', CURRENT_TIMESTAMP, '0002', CURRENT_TIMESTAMP)"),
           {Transfer});
    auto v = [](const char *t) { return m(t).toStored(); };
    h.exec(QStringLiteral("INSERT INTO FdTransFormByFdDetail (TransFormNo, MediID, BatchNo, UnitID, Quantity, MinConvert, "
                          "BaseConvert, MaxConvert, SalePrice, BatchPrice, CostPrice, SaleMoney, BatchMoney, CostMoney, "
                          "UsefulDate, StockID, FromStockID, UserID) VALUES (?, 'D1', 'B1', 'HE', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                          "'2028-06-30', '02', '05', '0002')"),
           {Transfer, v("12"), v("1440"), v("12"), v("12"), v("15"), v("10"), v("8"), v("180"), v("120"), v("96")});
    gRemoteConn().close();

    Msg::Script script;
    W w;
    QVERIFY(w.atHeadOffice());
    QVERIFY(!w.lblMoney->isHidden());
    chooseSource(w, Branch);
    pickInBrowse(Transfer);
    w.cmdBrow->click();
    QCOMPARE(cell(w, 1, W::ColQty), QStringLiteral("12.000"));
    QCOMPARE(w.lblMoney->text(), QStringLiteral("120.00元"));
    script.clear();
    w.cmdCheck->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("单据复核成功！！")});
    QCOMPARE(flagAtSource(h, QStringLiteral("FdTransFormByFd")), QStringLiteral("1"));
    QCOMPARE(StoreFixture::boxesOf(h, TransferFixture::Room02, TransferFixture::D1, TransferFixture::Batch), m("12"));
    QVERIFY(!gRemoteConn().isOpen());
}

// The validation before a write: the first failure's message, in order.
void TestBranchAcWindow::validation_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("medi");
    QTest::addColumn<QString>("batch");
    QTest::addColumn<QString>("qty");
    QTest::addColumn<int>("memoBytes");
    QTest::addColumn<QString>("message");   // empty: passes
    QTest::newRow("no source") << "" << "D1" << "B1" << "20" << 0 << "请选择‘源库房’";
    QTest::newRow("no drug") << "1000" << "" << "B1" << "20" << 0 << "请填写第1行调拨明细的药品编码...";
    QTest::newRow("batch drug without batch") << "1000" << "D1" << "" << "20" << 0 << "请填写第1行调拨明细的药品生产批号...";
    QTest::newRow("no quantity") << "1000" << "D1" << "B1" << "0" << 0 << "请填写第1行调拨明细的调拨数量...";
    QTest::newRow("memo of 200 bytes") << "1000" << "D1" << "B1" << "20" << 200 << "";
    QTest::newRow("memo of 201 bytes") << "1000" << "D1" << "B1" << "20" << 201 << "‘备注’最长不能超过200个字节数...";
}

void TestBranchAcWindow::validation()
{
    QFETCH(QString, source);
    QFETCH(QString, medi);
    QFETCH(QString, batch);
    QFETCH(QString, qty);
    QFETCH(int, memoBytes);
    QFETCH(QString, message);
    Msg::Script script;
    W w;
    if (!source.isEmpty())
        chooseSource(w, source);
    w.grdData->setRows(3);
    w.grdData->setTextMatrix(1, W::ColMedi, medi);
    w.grdData->setTextMatrix(1, W::ColBatch, batch);
    w.grdData->setTextMatrix(1, W::ColBatchSale, QStringLiteral("1"));
    w.grdData->setCellMoney(1, W::ColQty, m(qty.toLatin1().constData()), 3);
    // Chinese characters count two bytes each.
    w.txtMemo->setText(QString(memoBytes / 2, QChar(0x836F)) + QString(memoBytes % 2, QLatin1Char('x')));
    script.clear();
    QCOMPARE(w.Test(), message.isEmpty());
    QCOMPARE(script.texts(), message.isEmpty() ? QStringList() : QStringList{message});
}

// Another source while the lines of one are shown: Yes drops the lines and
// the transfer's number, No goes back to the source they came from.
void TestBranchAcWindow::sourceChange_data()
{
    QTest::addColumn<bool>("yes");
    QTest::addColumn<bool>("typed");   // typed into the box and left, not chosen from the list
    QTest::newRow("chosen, yes") << true << false;
    QTest::newRow("chosen, no") << false << false;
    QTest::newRow("typed and left, yes") << true << true;
    QTest::newRow("typed and left, no") << false << true;
}

void TestBranchAcWindow::sourceChange()
{
    QFETCH(bool, yes);
    QFETCH(bool, typed);
    conn().exec(QStringLiteral("INSERT INTO FdInfo (FdID, FdName, FdType) VALUES ('2001', '加盟店', 2)"));
    Msg::Script script;
    W w;
    loadTransfer(w);
    script.clear();
    script.answer(yes ? Msg::AnsYes : Msg::AnsNo);
    if (typed) {
        w.cboFromStock->setEditText(QStringLiteral("2001"));
        QFocusEvent leave(QEvent::FocusOut);
        QApplication::sendEvent(w.cboFromStock, &leave);
    } else {
        chooseSource(w, QStringLiteral("2001"));
    }
    QCOMPARE(script.texts(), QStringList{QStringLiteral("在改变源库房的时候，调拨药品需要\n重新输入，是否要继续...")});
    QCOMPARE(w.sourceCode(), yes ? QStringLiteral("2001") : Head);
    QCOMPARE(w.txtDbFomrNo->text(), yes ? QString() : Transfer);
    QCOMPARE(cell(w, 1, W::ColMedi), yes ? QString() : TransferFixture::D1);
    // The same source again asks nothing.
    script.clear();
    chooseSource(w, w.sourceCode());
    QVERIFY(script.texts().isEmpty());
}

// The print button of a checked bill: the bill grouped by receiving
// location, or by the setting the quality record.
void TestBranchAcWindow::printByGspSetting_data()
{
    QTest::addColumn<int>("gsp");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<bool>("modal");
    QTest::newRow("bill") << 0 << "调拔单据报表" << false;
    QTest::newRow("quality record") << 1 << "药品购进验收入库记录" << true;
}

void TestBranchAcWindow::printByGspSetting()
{
    QFETCH(int, gsp);
    QFETCH(QString, tag);
    QFETCH(bool, modal);
    Msg::Script script;
    W w;
    loadTransfer(w);
    w.cmdCheck->click();
    QCOMPARE(w.state(), 4);
    gSysPara.GSPReport = short(gsp);
    QList<Rpt::Report> shown;
    QList<bool> modes;
    AcTransPrint::onPreview = [&](const Rpt::Report &r, bool isModal) {
        shown << r;
        modes << isModal;
    };
    script.clear();
    w.cmdPrint->click();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].tag, tag);
    QCOMPARE(modes[0], modal);
    QVERIFY(w.cmdPrint->isEnabled());
    const Rpt::DataSource &data = shown[0].data;
    QVERIFY(data.rowCount() > 0);
    if (gsp == 0) {
        QCOMPARE(data.value(0, QStringLiteral("分店货位")).toString().left(3), QStringLiteral("05-"));
        QCOMPARE(data.value(0, QStringLiteral("数量")).toString(), QStringLiteral("20.000"));
        QCOMPARE(shown[0].control(QStringLiteral("Stock")).caption, QStringLiteral("调拨来源：1000-总店"));
        // The columns the delivered layout prints, in its order.
        Rpt::Section &detail = shown[0].section(QStringLiteral("Section1"));
        QStringList printed;
        for (int i = 1; i <= detail.count(); ++i)
            if (detail.control(i).kind == Rpt::Kind::TextBox && detail.control(i).visible)
                printed << detail.control(i).dataField;
        QCOMPARE(printed, (QStringList{QStringLiteral("店内码"), QStringLiteral("药品名称"), QStringLiteral("规格"),
                                       QStringLiteral("生产厂商"), QStringLiteral("单位"), QStringLiteral("批号"),
                                       QStringLiteral("有效期"), QStringLiteral("数量"), QStringLiteral("零售价"),
                                       QStringLiteral("批发价"), QStringLiteral("合计金额"), QStringLiteral("批发金额")}));
    } else {
        QCOMPARE(data.value(0, QStringLiteral("单号")).toString().trimmed(), w.txtFormNo->text());
    }
}

void TestBranchAcWindow::allControlsShownAt1024x768()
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
    // Both 20-character numbers fit their boxes.
    const QString widest = QStringLiteral("AC") + QString(18, QLatin1Char('8'));
    for (QLineEdit *box : {w.txtFormNo, w.txtDbFomrNo})
        QVERIFY2(box->width() >= box->fontMetrics().horizontalAdvance(widest), qPrintable(box->objectName()));
}

QTEST_MAIN(TestBranchAcWindow)
#include "tst_branch_acwindow.moc"
