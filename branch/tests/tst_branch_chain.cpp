// Goods between the head office and a branch, case by case, on two store
// databases: both on the engine under test, and (with a server) the head
// office on the server with the branch embedded, and the reverse. Each case
// names the figures it ends with:
//  * a confirmation whose source COMMIT is lost: the head office cannot void
//    the transfer, the branch's next listing writes the flag; 30 盒 in the
//    chain (through the windows);
//  * a confirmation that is not the transfer (200 盒, a price of 0.01, a
//    drug the transfer never held): refused, nothing booked, no flag, at a
//    branch and at the head office;
//  * the check and the void of a transfer and the check of a requisition by
//    an operator without their right: refused where they run;
//  * requisitions in smallest units: 1 盒 after a transfer of 5 片 leaves
//    115 片 to send, 7 片 stays 7 片; the branch receives and sells exactly
//    that (the head office's fill and check through its window);
//  * the remark of a transfer and of a branch return, kept and loaded again.
#include "ChainStores.h"
#include "Connections.h"
#include "DataEnv.h"
#include "FdTransferServer.h"
#include "FlexGrid.h"
#include "FrmFDACTrans.h"
#include "FrmFdTh.h"
#include "FrmFdTrans.h"
#include "Globals.h"
#include "HeadBranchStores.h"
#include "MessageService.h"
#include "clsEditGrid.h"
#include "frmBrow.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QtTest>
#include <memory>

using StoreFixture::m;
using namespace ChainStores;
using AcTransFixture::Batch;
using AcTransFixture::D1;
using AcTransFixture::D2;
using AcTransFixture::Room05;

namespace {
const QString Transfer = QStringLiteral("FD202612140010001000");
const QString Transfer2 = QStringLiteral("FD202612140020001000");
const QString Req = QStringLiteral("FO202612140010001001");
const QString Room02 = TransferFixture::Room02;

QString mark(Connection &head, const QString &no)
{
    return head.scalar(QStringLiteral("SELECT AcMark FROM FdTransForm WHERE TransFormNo = ?"), {no}).toString().trimmed();
}

int confirmations(Connection &branch)
{
    return branch.scalar(QStringLiteral("SELECT COUNT(*) FROM FdAcTransform")).toInt();
}

// A user of a group that holds every right but `right`.
void userWithout(Connection &c, const QString &userId, int right)
{
    QString rights(100, QLatin1Char('1'));
    rights[right - 1] = QLatin1Char('0');
    const QString group = QStringLiteral("N") + userId.right(3);
    c.exec(QStringLiteral("INSERT INTO UsersGroup (GroupID, GroupName, RightIndex) VALUES (?, '缺权', ?)"), {group, rights});
    c.exec(QStringLiteral("INSERT INTO Users (UserID, UserName, Enable, Password, GroupID) VALUES (?, '缺权', 1, 'x', ?)"),
           {userId, group});
}

// The main connection of the windows goes to one store, which the program
// then is.
void runAs(Stores &s, bool atHead)
{
    Connection &c = DataEnv::instance().Conn();
    c.close();
    QVERIFY(c.open(atHead ? s.headDb.values() : s.branchDb.values()));
    gShopId = atHead ? HeadOffice : Branch;
}

// The confirmation window lists the head office's transfers and picks the
// case's one, as the branch's user does.
void listAtBranch(FrmFDACTrans &w)
{
    HeadBranchStores::chooseStore(w.cboFromStock, HeadOffice);
    HeadBranchStores::pickInBrowse(Transfer);
    w.cmdBrow->click();
}

Money piecesIn(Connection &c, const QString &room, const QString &mediId)
{
    return Money::fromStored(c.scalar(QStringLiteral("SELECT COALESCE(SUM(MinConvert), 0) FROM Stock WHERE StockID = ? "
                                                     "AND MediID = ?"),
                                      {room, mediId}));
}

FdAcTransServer::Outcome confirmAtBranch(Stores &s, const QString &no)
{
    FdAcTransServer::AcBill b = AcTransFixture::billFrom(s.head, no);
    return FdAcTransServer::confirm(s.branch, &s.head, b, Branch, AcTransFixture::Checker).outcome;
}

// A branch's transfer made out to the head office, as the exchange brings it
// into the head office's copies: 12 盒 of D1 at 10.00 back into room 02.
void returnCopyAtHead(Connection &head, const QString &no)
{
    head.exec(QStringLiteral("INSERT INTO FdTransFormByFd (TransFormNo, FromFd, ToFd, UserID, CreateDate, CheckerID, CheckDate, "
                             "DcMoney) VALUES (?, '1001', '1000', '0002', CURRENT_TIMESTAMP, '0002', CURRENT_TIMESTAMP, ?)"),
              {no, m("120").toStored()});
    auto v = [](const char *t) { return m(t).toStored(); };
    head.exec(QStringLiteral("INSERT INTO FdTransFormByFdDetail (TransFormNo, MediID, BatchNo, UnitID, Quantity, MinConvert, "
                             "BaseConvert, MaxConvert, SalePrice, BatchPrice, CostPrice, SaleMoney, BatchMoney, CostMoney, "
                             "UsefulDate, StockID, FromStockID, UserID) VALUES (?, 'D1', 'B1', 'HE', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                             "'2028-06-30', '02', '05', '0002')"),
              {no, v("12"), v("1440"), v("12"), v("12"), v("15"), v("10"), v("8"), v("180"), v("120"), v("96")});
}
}

class TestBranchChain : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void cases_data();
    void cases();

private:
    void lostFlag(Stores &s);
    void notTheTransfer(Stores &s, const QString &change);
    void rightWhereItRuns(Stores &s, const QString &which);
    void smallestUnits(Stores &s, const QString &unit, const char *asked, const char *sentFirst, const char *outstanding);
    void remarkOfTransfer(Stores &s);
    void remarkOfReturn(Stores &s);
    TestEnv *m_env = nullptr;
};

void TestBranchChain::init()
{
    m_env = new TestEnv;
    gSysPara = SysParaInfo();
    gSysPara.ShopName = QStringLiteral("连锁药房");
    gCurUser = LoginUser();
    gCurUser.UserID = QStringLiteral("0002");
    gCurUser.UserName = QStringLiteral("张三");
    gCurUser.RightIndex = QString(100, QLatin1Char('1'));
}

void TestBranchChain::cleanup()
{
    frmBrow::onShown = nullptr;
    gRemoteConn().close();
    DataEnv::instance().Conn().close();
    delete m_env;
    m_env = nullptr;
    gCurUser = LoginUser();
    gSysPara = SysParaInfo();
}

void TestBranchChain::cases_data()
{
    QTest::addColumn<QString>("engines");
    QTest::addColumn<QString>("kase");
    QTest::addColumn<QString>("detail");
    const QList<QPair<QString, QString>> kinds{
        {QStringLiteral("lost flag"), QString()},
        {QStringLiteral("not the transfer"), QStringLiteral("quantity")},
        {QStringLiteral("not the transfer"), QStringLiteral("price")},
        {QStringLiteral("not the transfer"), QStringLiteral("drug")},
        {QStringLiteral("not the transfer"), QStringLiteral("expiry")},
        {QStringLiteral("right"), QStringLiteral("check")},
        {QStringLiteral("right"), QStringLiteral("void")},
        {QStringLiteral("right"), QStringLiteral("requisition")},
        {QStringLiteral("smallest units"), QStringLiteral("1 盒 after 5 片")},
        {QStringLiteral("smallest units"), QStringLiteral("7 片")},
        {QStringLiteral("remark"), QStringLiteral("transfer")},
        {QStringLiteral("remark"), QStringLiteral("return")},
    };
    for (const QString &e : engineNames())
        for (const auto &[kase, detail] : kinds)
            QTest::addRow("%s: %s %s", qPrintable(e), qPrintable(kase), qPrintable(detail)) << e << kase << detail;
}

void TestBranchChain::cases()
{
    QFETCH(QString, engines);
    QFETCH(QString, kase);
    QFETCH(QString, detail);
    if (needsServer(engines) && !testingPostgres())
        QSKIP("two engines need the server of CORVALIS_TEST_PG");
    Stores s(enginesOf(engines));
    // Both stores' other connections end before the stores do.
    const auto closeAll = qScopeGuard([] {
        DataEnv::instance().Conn().close();
        gRemoteConn().close();
    });
    if (kase == QLatin1String("lost flag"))
        lostFlag(s);
    else if (kase == QLatin1String("not the transfer"))
        notTheTransfer(s, detail);
    else if (kase == QLatin1String("right"))
        rightWhereItRuns(s, detail);
    else if (detail == QStringLiteral("1 盒 after 5 片"))
        smallestUnits(s, QStringLiteral("HE"), "1", "5", "115");
    else if (detail == QStringLiteral("7 片"))
        smallestUnits(s, QStringLiteral("PI"), "7", nullptr, "7");
    else if (detail == QLatin1String("transfer"))
        remarkOfTransfer(s);
    else
        remarkOfReturn(s);
}

// The head office transfers 20 盒 out of room 02 (30 -> 10). The branch
// confirms through its window; its commit lands, the source's does not. The
// window says the check succeeded; at the head office the void is refused
// (the transfer is being received); the branch's next listing writes the
// flag. The chain holds 30 盒.
void TestBranchChain::lostFlag(Stores &s)
{
    AcTransFixture::makeTransfer(s.head, Transfer, {m("20")});
    QCOMPARE(AcTransFixture::boxes(s.head, D1, Room02), m("10"));

    runAs(s, false);
    {
        Msg::Script script;
        FrmFDACTrans w;
        listAtBranch(w);
        QCOMPARE(w.txtDbFomrNo->text(), Transfer);
        w.confirmProbe = [](int step) {
            if (step == 4)
                throw DbError(QStringLiteral("源数据库连接中断"));
        };
        script.clear();
        w.cmdCheck->click();
        QCOMPARE(script.texts(), QStringList{QStringLiteral("单据复核成功！！")});
    }
    gRemoteConn().close();
    QCOMPARE(AcTransFixture::boxes(s.branch, D1), m("20"));
    QCOMPARE(AcTransFixture::sourceFlag(s.head, Transfer), QString());
    QVERIFY(!mark(s.head, Transfer).isEmpty());

    // The head office sees the transfer being received and cannot void it.
    runAs(s, true);
    {
        Msg::Script script;
        FrmFdTrans w;
        w.LoadBill(Transfer);
        QCOMPARE(w.txtFormNo->text(), Transfer);
        script.clear();
        script.answer(Msg::AnsYes);
        w.CmdDjZf->click();
        QCOMPARE(script.texts().last(), FdTransferServer::beingReceivedText(Transfer));
        const RowSet list = Procedures::call(s.head, QStringLiteral("Lsp_BrowFDTransForm"), QVariantList{Branch}).rows;
        QCOMPARE(list.text(0, QStringLiteral("状态")), QStringLiteral("接收中"));
    }
    QVERIFY2(!TransferFixture::refusal([&] { TransferFixture::voidBill(s.head, Transfer); }).isEmpty(), "voided");
    QCOMPARE(AcTransFixture::boxes(s.head, D1, Room02), m("10"));

    // The branch's next listing settles it: the flag written, not offered again.
    runAs(s, false);
    {
        Msg::Script script;
        FrmFDACTrans w;
        listAtBranch(w);
        QCOMPARE(w.txtDbFomrNo->text(), QString());
    }
    gRemoteConn().close();
    QCOMPARE(AcTransFixture::sourceFlag(s.head, Transfer), QStringLiteral("1"));
    QCOMPARE(mark(s.head, Transfer), QString());
    QCOMPARE(TransferFixture::refusal([&] { TransferFixture::voidBill(s.head, Transfer); }),
             QStringLiteral("调拨单号为：%1 单据不能作废！").arg(Transfer));
    QCOMPARE(s.chainPieces(D1), m("3600"));
    qInfo("lost flag: head office %s 盒, branch %s 盒, chain %s 盒", qPrintable(AcTransFixture::boxes(s.head, D1, Room02).toPlainString()),
          qPrintable(AcTransFixture::boxes(s.branch, D1).toPlainString()),
          qPrintable((s.chainPieces(D1) / 120).toPlainString()));
}

// Against the checked transfer of 20 盒 at 10.00, a confirmation of 200 盒,
// one at a price of 0.01, one with another expiry, one with a drug the
// transfer never held: refused
// with the drug named, nothing booked, the flag unset, no mark left; and so
// at the head office for a branch's transfer to it.
void TestBranchChain::notTheTransfer(Stores &s, const QString &change)
{
    AcTransFixture::makeTransfer(s.head, Transfer, {m("20")});
    const auto alter = [&](FdAcTransServer::AcBill &b) {
        if (change == QLatin1String("quantity")) {
            b.lines[0].quantity = m("200");
        } else if (change == QLatin1String("price")) {
            b.lines[0].batchPrice = m("0.01");
        } else if (change == QLatin1String("expiry")) {
            // The goods would be booked as lasting three years longer than sent.
            b.lines[0].usefulDate = QStringLiteral("2031-06-30");
        } else {
            FdAcTransServer::AcLine other = b.lines[0];
            other.mediId = D2;
            other.quantity = m("5");
            b.lines.push_back(other);
        }
    };
    const QString drug = change == QLatin1String("drug") ? D2 : D1;

    FdAcTransServer::AcBill bill = AcTransFixture::billFrom(s.head, Transfer);
    alter(bill);
    const FdAcTransServer::ConfirmResult r = FdAcTransServer::confirm(s.branch, &s.head, bill, Branch, AcTransFixture::Checker);
    QCOMPARE(int(r.outcome), int(FdAcTransServer::Outcome::Refused));
    QVERIFY2(r.message.contains(QStringLiteral("药品[%1]").arg(drug)), qPrintable(r.message));
    QCOMPARE(confirmations(s.branch), 0);
    QCOMPARE(AcTransFixture::boxes(s.branch, D1), Money());
    QCOMPARE(AcTransFixture::boxes(s.branch, D2), Money());
    QCOMPARE(AcTransFixture::sourceFlag(s.head, Transfer), QString());
    QCOMPARE(mark(s.head, Transfer), QString());
    // The transfer as sent is confirmed all the same, at its own money.
    QCOMPARE(int(confirmAtBranch(s, Transfer)), int(FdAcTransServer::Outcome::Checked));
    QCOMPARE(Money::fromStored(s.branch.scalar(QStringLiteral("SELECT DBMoney FROM FdAcTransform"))), m("200"));
    QCOMPARE(Money::fromStored(s.branch.scalar(QStringLiteral("SELECT DcMoney FROM FdAcTransform"))),
             Money::fromStored(s.head.scalar(QStringLiteral("SELECT DcMoney FROM FdTransForm WHERE TransFormNo = ?"), {Transfer})));

    // At the head office: a branch's transfer to it, confirmed from its copies.
    const QString copy = QStringLiteral("FD202612140090001001");
    returnCopyAtHead(s.head, copy);
    FdAcTransServer::AcBill atHead = AcTransFixture::billFrom(s.head, copy, true, Branch, HeadOffice);
    alter(atHead);
    const Money before = AcTransFixture::boxes(s.head, D1, Room02);
    const FdAcTransServer::ConfirmResult h = FdAcTransServer::confirm(s.head, nullptr, atHead, HeadOffice, AcTransFixture::Checker);
    QCOMPARE(int(h.outcome), int(FdAcTransServer::Outcome::Refused));
    QVERIFY2(h.message.contains(QStringLiteral("药品[%1]").arg(drug)), qPrintable(h.message));
    QCOMPARE(AcTransFixture::boxes(s.head, D1, Room02), before);
    QCOMPARE(AcTransFixture::sourceFlag(s.head, copy, QStringLiteral("FdTransFormByFd")), QString());
    QCOMPARE(s.head.scalar(QStringLiteral("SELECT COUNT(*) FROM FdAcTransform")).toInt(), 0);
}

// The check (76) and the void (78) of a transfer and the check of a
// requisition (62) by an operator without the right: refused by the
// procedure, nothing changed; the same with the right goes through.
void TestBranchChain::rightWhereItRuns(Stores &s, const QString &which)
{
    if (which == QLatin1String("requisition")) {
        userWithout(s.branch, QStringLiteral("0062"), 62);
        {
            Transaction t(s.branch);
            Procedures::call(s.branch, QStringLiteral("hsp_FdOrderFormAdd"), {Req, QStringLiteral("0002"), Branch, QString(), 1, 0});
            Procedures::call(s.branch, QStringLiteral("hsp_FdOrderFormDetailAdd"),
                             {Req, D1, QStringLiteral("HE"), QVariant::fromValue(m("1")), QStringLiteral("0002"), 0, QString(),
                              QVariant::fromValue(m("12"))});
            t.commit();
        }
        const QString text = TransferFixture::refusal([&] {
            Transaction t(s.branch);
            Procedures::call(s.branch, QStringLiteral("hsp_FdOrderFormCheck"), {Req, QStringLiteral("0062"), 0});
            t.commit();
        });
        QCOMPARE(text, QStringLiteral("您没有复核权限！！"));
        QCOMPARE(s.branch.scalar(QStringLiteral("SELECT CheckerID FROM FdOrderForm")).toString().trimmed(), QString());
        return;
    }
    const int right = which == QLatin1String("check") ? 76 : 78;
    userWithout(s.head, QStringLiteral("0076"), right);
    TransferFixture::save(s.head, AcTransFixture::transferBill(Transfer), {{D1, m("20")}});
    const auto run = [&](const QString &user) {
        return TransferFixture::refusal([&] {
            Transaction t(s.head);
            if (right == 76)
                Procedures::call(s.head, QStringLiteral("hsp_FDTransFormCheck"), {Transfer, QString(), 0, user, 1});
            else
                Procedures::call(s.head, QStringLiteral("hsp_FDTransFormZfCheck"), {Transfer, 0, user});
            t.commit();
        });
    };
    if (right == 78)
        TransferFixture::check(s.head, Transfer);
    const Money before = AcTransFixture::boxes(s.head, D1, Room02);
    QCOMPARE(run(QStringLiteral("0076")), right == 76 ? QStringLiteral("您没有复核权限！！") : QStringLiteral("您没有单据作废权限！！"));
    QCOMPARE(AcTransFixture::boxes(s.head, D1, Room02), before);
    QCOMPARE(s.head.scalar(QStringLiteral("SELECT CheckerID FROM FdTransForm")).toString().trimmed(),
             right == 76 ? QString() : QStringLiteral("0001"));
    QCOMPARE(s.head.scalar(QStringLiteral("SELECT ZfFlag FROM FdTransForm")).toInt(), 0);
    QCOMPARE(run(QStringLiteral("0002")), QString());
    QCOMPARE(AcTransFixture::boxes(s.head, D1, Room02), right == 76 ? m("10") : m("30"));
}

// Rule 盒x10板x12片. The branch asks for `asked` in `unit`; the head office
// first sends `sentFirst` 片 against it (when given), then fills the rest
// through its window: the proposal is `outstanding` 片, in 片; the check
// leaves nothing outstanding and no fraction of a 片 anywhere; the branch
// confirms what came and sells exactly that.
void TestBranchChain::smallestUnits(Stores &s, const QString &unit, const char *asked, const char *sentFirst,
                                    const char *outstanding)
{
    s.head.exec(QStringLiteral("UPDATE MediInfo SET LsGz = '05' WHERE MediID = 'D1'"));
    requisition(s, Req, D1, unit, m(asked));
    const Money askedPieces = unit == QLatin1String("HE") ? m(asked) * 120 : m(asked);
    QCOMPARE(Money::fromStored(s.head.scalar(QStringLiteral("SELECT MinConvert FROM FdAcOrderFormDetail WHERE FdOrderFormNO = ?"),
                                             {Req})),
             askedPieces);
    QStringList sent;
    if (sentFirst) {
        TransferFixture::Bill b = AcTransFixture::transferBill(Transfer);
        b.memo = Req;
        TransferFixture::save(s.head, b, {{D1, m(sentFirst), m("1"), Room02, QStringLiteral("PI")}});
        TransferFixture::check(s.head, Transfer, Req);
        sent << Transfer;
    }

    runAs(s, true);
    QString filled;
    {
        Msg::Script script;
        FrmFdTrans w;
        w.show();
        HeadBranchStores::chooseStore(w.cboToStock, Branch);
        HeadBranchStores::pickInBrowse(Req);
        w.cmdBrowQh_Click();
        QCOMPARE(w.requisitionNo(), Req);
        QCOMPARE(w.grdData->rows(), 3);
        QCOMPARE(w.grdData->textMatrix(1, FrmFdTrans::ColUnit), QStringLiteral("PI-片"));
        QCOMPARE(w.grdData->textMatrix(1, FrmFdTrans::ColQty), m(outstanding).toString(3));
        QCOMPARE(w.grdData->cellQtyInUnit(1, FrmFdTrans::ColQty), m(outstanding));
        script.clear();
        w.cmdCheck->click();
        QCOMPARE(script.texts(), QStringList{QStringLiteral("单据复核成功！！")});
        filled = w.txtFormNo->text();
        sent << filled;
        // Nothing is left to propose.
        w.cmdNew->click();
        HeadBranchStores::chooseStore(w.cboToStock, Branch);
        HeadBranchStores::pickInBrowse(Req);
        script.clear();
        w.cmdBrowQh_Click();
        QCOMPARE(w.grdData->rows(), 2);
        w.setChanged(false);
    }
    const RowSet req =
        s.head.query(QStringLiteral("SELECT MinConvert, MinJhQuan FROM FdAcOrderFormDetail WHERE FdOrderFormNO = ?"), {Req});
    QCOMPARE(Money::fromStored(req.value(0, 1)), askedPieces);
    QCOMPARE(Money::fromStored(s.head.scalar(QStringLiteral("SELECT MinConvert FROM FdTransFormDetail WHERE TransFormNo = ?"),
                                             {filled})),
             m(outstanding));
    // No fraction of a 片 at the head office.
    QCOMPARE(piecesIn(s.head, Room02, D1), m("3600") - askedPieces);

    for (const QString &no : sent)
        QCOMPARE(int(confirmAtBranch(s, no)), int(FdAcTransServer::Outcome::Checked));
    QCOMPARE(piecesIn(s.branch, Room05, D1), askedPieces);
    // The branch sells exactly what it received, in the unit it asked for.
    {
        Transaction t(s.branch);
        const TakeResult sold = StockLedger(s.branch).take(StockLine{Room05, D1, Batch, QDate(), m(asked), unit},
                                                           StockLedgerTypes::NegativeStock::Refuse);
        QVERIFY2(sold.ok, qPrintable(sold.message()));
        t.commit();
    }
    QCOMPARE(piecesIn(s.branch, Room05, D1), Money());
    QCOMPARE(s.chainPieces(D1), m("3600") - askedPieces);
    const QString name = unit == QLatin1String("HE") ? QStringLiteral("盒") : QStringLiteral("片");
    qInfo("%s %s asked, %s 片 outstanding, proposed in 片 and sent; the branch received %s 片 and sold %s %s", asked,
          qPrintable(name), outstanding, qPrintable(askedPieces.toPlainString()), asked, qPrintable(name));
}

// The transfer window's remark is stored beside the requisition number and
// loaded again.
void TestBranchChain::remarkOfTransfer(Stores &s)
{
    s.head.exec(QStringLiteral("UPDATE MediInfo SET LsGz = '05' WHERE MediID = 'D1'"));
    requisition(s, Req, D1, QStringLiteral("HE"), m("2"));
    const QString remark = QStringLiteral("急用，周五前送到");
    runAs(s, true);
    Msg::Script script;
    FrmFdTrans w;
    w.show();
    HeadBranchStores::chooseStore(w.cboToStock, Branch);
    HeadBranchStores::pickInBrowse(Req);
    w.cmdBrowQh_Click();
    w.txtMemo->setText(remark);
    script.answer(Msg::AnsNo);   // saved; the check not wanted now
    w.cmdSave->click();
    QCOMPARE(w.state(), 3);
    const QString no = w.txtFormNo->text();
    const RowSet head = s.head.query(QStringLiteral("SELECT Memo, Remark FROM FdTransForm WHERE TransFormNo = ?"), {no});
    QCOMPARE(head.text(0, QStringLiteral("Memo")).trimmed(), Req);
    QCOMPARE(head.text(0, QStringLiteral("Remark")).trimmed(), remark);
    w.cmdNew->click();
    QCOMPARE(w.txtMemo->text(), QString());
    w.LoadBill(no);
    QCOMPARE(w.txtMemo->text(), remark);
    QCOMPARE(w.requisitionNo(), Req);
}

// The return window's remark likewise.
void TestBranchChain::remarkOfReturn(Stores &s)
{
    AcTransFixture::makeTransfer(s.head, Transfer, {m("20")});
    FdAcTransServer::AcBill bill = AcTransFixture::billFrom(s.head, Transfer);
    QCOMPARE(int(FdAcTransServer::confirm(s.branch, &s.head, bill, Branch, AcTransFixture::Checker).outcome),
             int(FdAcTransServer::Outcome::Checked));
    const QString remark = QStringLiteral("包装破损，退回总店");
    runAs(s, false);
    Msg::Script script;
    FrmFdTh w;
    w.show();
    HeadBranchStores::chooseStore(w.cboGHS, HeadOffice);
    const QString ac = bill.acFormNo;
    w.pickConfirmation = [ac](const QString &) { return ac; };
    w.cmdBrowJHForm_Click();
    w.grdData->setRow(1);
    w.grdData->setCol(FrmFdTh::ColThQty);
    short key = 13;
    w.grdData_KeyPress(key);
    QVERIFY(w.mclsEdit->isInputting());
    w.txtInput1->setText(QStringLiteral("3"));
    QVERIFY(w.mclsEdit->CommitEdit());
    w.txtMemo->setText(remark);
    script.answer(Msg::AnsNo);   // saved; the check not wanted now
    w.cmdSave->click();
    const QString no = w.txtFormNo->text();
    QVERIFY(!no.isEmpty());
    QCOMPARE(s.branch.scalar(QStringLiteral("SELECT Remark FROM FdTransForm WHERE TransFormNo = ?"), {no}).toString().trimmed(),
             remark);
    w.cmdNew->click();
    QCOMPARE(w.txtMemo->text(), QString());
    w.LoadReturnBill(no);
    QCOMPARE(w.txtMemo->text(), remark);
}

QTEST_MAIN(TestBranchChain)
#include "tst_branch_chain.moc"
