// The road of goods from the head office to branch 1001 and back, on the
// engine under test, each store a database of its own and every step through
// its window (offscreen, scripted messages): the head office's checked
// transfer confirmed at the branch, part of it returned and checked there,
// the return uploaded from the reminder window's tab "数据更新", and the head
// office confirming the return from its own copies on its main connection.
#include "AdminWindows.h"
#include "BranchWindows.h"
#include "Connections.h"
#include "DataEnv.h"
#include "ExchangeWindows.h"
#include "FlexGrid.h"
#include "FrmFDACTrans.h"
#include "FrmFdTh.h"
#include "FrmFdThByDb.h"
#include "FrmUpdate.h"
#include "Globals.h"
#include "HeadBranchStores.h"
#include "MessageService.h"
#include "RegSettings.h"
#include "StockLedger.h"
#include "StoreFixture.h"
#include "TestSupport.h"
#include "TransferFixture.h"
#include "WindowRegistry.h"
#include "clsEditGrid.h"
#include "frmBrow.h"
#include "frmDailyTip.h"
#include "frmMain.h"
#include "modCorvalis.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

using StoreFixture::m;
using TransferFixture::Batch;
using TransferFixture::D1;
using TransferFixture::Room02;
using TransferFixture::Room05;

using HeadBranchStores::grantAll;
using HeadBranchStores::pickInBrowse;

namespace {
const QString Transfer = QStringLiteral("FD202612140011000");
const QString Head = QStringLiteral("1000");
const QString Branch = QStringLiteral("1001");

Connection &conn()
{
    return DataEnv::instance().Conn();
}

Money boxes(Connection &c, const QString &room)
{
    return StoreFixture::boxesOf(c, room, D1, Batch);
}

QString flag(Connection &c, const QString &table, const QString &no)
{
    return c.scalar(QStringLiteral("SELECT FdCheckFlag FROM %1 WHERE TransFormNo = ?").arg(table), {no}).toString().trimmed();
}
}

class TestBranchReturnRoundtrip : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void transferConfirmedReturnedUploadedAndConfirmed();

private:
    std::unique_ptr<TestStore> m_branch;   // the main connection at first
    std::unique_ptr<TestDb> m_headDb;
    std::unique_ptr<Connection> m_head;
};

void TestBranchReturnRoundtrip::init()
{
    WindowRegistry::clear();
    AdminWindows::registerAll();
    ExchangeWindows::registerAll();
    BranchWindows::registerAll();
    gVersion.Edition = 2;
    gSysPara = SysParaInfo();
    gSysPara.ShopName = QStringLiteral("城北分店");
    gShowTip = 0;
    gShopId = Branch;
    gCurUser = LoginUser();
    gCurUser.UserID = QStringLiteral("0002");
    gCurUser.UserName = QStringLiteral("张三");
    gCurUser.RightIndex = QString(100, QLatin1Char('1'));

    m_branch = std::make_unique<TestStore>();
    m_headDb = std::make_unique<TestDb>(QStringLiteral("head"));
    m_head = std::make_unique<Connection>(QStringLiteral("head"));
    m_headDb->migrate(*m_head);

    // The head office: 30 盒 in room 02, a checked transfer of 20 to 1001
    // into location 05, the branch's prices.
    Connection &h = *m_head;
    TransferFixture::seed(h);
    grantAll(h);
    HeadBranchStores::addTransfer(h, Transfer);

    // The branch knows the head office by its row in FdInfo, and reaches it
    // for the upload through the remote settings.
    Connection &b = conn();
    StoreFixture::seedUnitsAndUser(b);
    grantAll(b);
    const ConnValues &v = m_headDb->values();
    HeadBranchStores::pointAtHead(b, v);
    const QString s = QStringLiteral("Sysinfo");
    RegSettings::write(s, QStringLiteral("RemoteServer"), v.server);
    RegSettings::write(s, QStringLiteral("RemoteDataBase"), v.database);
    RegSettings::write(s, QStringLiteral("RemoteUser"), v.user);
    RegSettings::write(s, QStringLiteral("RemotePwd"), v.password);
    RegSettings::write(s, QStringLiteral("RemoteDk"), v.port);
    RegSettings::write(s, QStringLiteral("RemoteTimeout"), v.timeout);
}

void TestBranchReturnRoundtrip::cleanup()
{
    frmBrow::onShown = nullptr;
    FrmFdThByDb::onShown = nullptr;
    if (frmMain::exists())
        delete frmMain::instance();
    WindowRegistry::clear();
    gRemoteConn().close();
    conn().close();
    m_head.reset();
    m_headDb.reset();
    m_branch.reset();
    gCurUser = LoginUser();
    gSysPara = SysParaInfo();
    gShopId.clear();
}

void TestBranchReturnRoundtrip::transferConfirmedReturnedUploadedAndConfirmed()
{
    Connection &b = conn();
    Connection &h = *m_head;

    // At the branch: the head office's transfer confirmed.
    QString ac;
    {
        Msg::Script script;
        auto *w = qobject_cast<FrmFDACTrans *>(WindowRegistry::open(QStringLiteral("FrmFDACTrans")));
        QVERIFY(w);
        HeadBranchStores::chooseStore(w->cboFromStock, Head);
        pickInBrowse(Transfer);
        w->cmdBrow->click();
        QCOMPARE(w->txtDbFomrNo->text(), Transfer);
        QCOMPARE(w->grdData->textMatrix(1, FrmFDACTrans::ColQty).trimmed(), QStringLiteral("20.000"));
        script.clear();
        w->cmdCheck->click();
        QCOMPARE(script.texts(), QStringList{QStringLiteral("单据复核成功！！")});
        ac = w->txtFormNo->text();
        QVERIFY2(ac.startsWith(QStringLiteral("AC")), qPrintable(ac));
        QCOMPARE(boxes(b, Room05), m("20"));
        QCOMPARE(flag(h, QStringLiteral("FdTransForm"), Transfer), QStringLiteral("1"));
        w->close();
    }

    // 8 盒 sold meanwhile: 12 left to send back.
    {
        Transaction t(b);
        StockLedger(b).take(StockLine{Room05, D1, Batch, QDate(), m("8"), QStringLiteral("HE")});
        t.commit();
    }

    // A return of 15 typed, capped to the 12 in stock, saved and checked.
    QString ret;
    {
        FrmFdThByDb::onShown = [](FrmFdThByDb &p) {
            p.NodeClick(p.tvwOrder->topLevelItem(0)->child(0));
            p.cmdOK_Click();
        };
        Msg::Script script;
        auto *w = qobject_cast<FrmFdTh *>(WindowRegistry::open(QStringLiteral("FrmFdTh")));
        QVERIFY(w);
        HeadBranchStores::chooseStore(w->cboGHS, Head);
        w->cmdBrowJHForm->click();
        QCOMPARE(w->txtJHFormNo->text(), ac);
        script.answer(Msg::AnsYes).answer(Msg::AnsYes);
        w->grdData->setRow(1);
        w->grdData->setCol(FrmFdTh::ColThQty);
        short key = 13;
        w->grdData_KeyPress(key);
        QVERIFY(w->mclsEdit->isInputting());
        w->txtInput1->setText(QStringLiteral("15"));
        QVERIFY(w->mclsEdit->CommitEdit());
        QCOMPARE(w->grdData->textMatrix(1, FrmFdTh::ColThQty), QStringLiteral("12.000"));
        w->cmdSave->click();
        QCOMPARE(script.texts().last(), QStringLiteral("单据复核成功！！"));
        ret = w->txtFormNo->text();
        QVERIFY2(ret.startsWith(QStringLiteral("FD")), qPrintable(ret));
        QCOMPARE(boxes(b, Room05), Money());
        QVERIFY(script.violations().isEmpty());
        w->close();
    }

    // The upload of transfers from the reminder window's tab.
    {
        frmMain *main = frmMain::instance();
        main->resize(1024, 768);
        main->SetMenu();
        main->show();
        QAction *item = main->menuItem(QStringLiteral("mnuToolEveryTip"));
        QVERIFY(item && item->isEnabled());
        item->trigger();
        auto *tip = qobject_cast<frmDailyTip *>(WindowRegistry::find(QStringLiteral("frmDailyTip")));
        QVERIFY(tip);
        tip->selectTab(QStringLiteral("Update"));
        auto *frame = tip->findChild<FrmUpdate *>();
        QVERIFY(frame && frame->isVisible());
        frame->ChkTrans->setChecked(true);
        Msg::Script script;
        frame->CmdSendDate->click();
        QCOMPARE(script.texts(), QStringList{QStringLiteral("数据上传成功完成！")});
        QCOMPARE(h.scalar(QStringLiteral("SELECT FromFd FROM FdTransFormByFd WHERE TransFormNo = ?"), {ret}).toString().trimmed(),
                 Branch);
        tip->close();
        delete main;
        WindowRegistry::clear();
        BranchWindows::registerAll();
    }

    // The head office, on its own main connection, confirms the return.
    gRemoteConn().close();
    b.close();
    QString error;
    QVERIFY2(conn().open(m_headDb->values(), &error), qPrintable(error));
    gShopId = Head;
    gSysPara.ShopName = QStringLiteral("总店");
    const Money before = boxes(h, Room02);
    {
        Msg::Script script;
        auto *w = qobject_cast<FrmFDACTrans *>(WindowRegistry::open(QStringLiteral("FrmFDACTrans")));
        QVERIFY(w);
        QVERIFY(w->atHeadOffice());
        HeadBranchStores::chooseStore(w->cboFromStock, Branch);
        pickInBrowse(ret);
        w->cmdBrow->click();
        QCOMPARE(w->txtDbFomrNo->text(), ret);
        QCOMPARE(w->grdData->textMatrix(1, FrmFDACTrans::ColQty).trimmed(), QStringLiteral("12.000"));
        script.clear();
        w->cmdCheck->click();
        QCOMPARE(script.texts(), QStringList{QStringLiteral("单据复核成功！！")});
        w->close();
    }
    QCOMPARE(boxes(h, Room02), before + m("12"));
    // One checked confirmation of the return, its total the stored lines' (12 盒 at 10).
    const RowSet acAtHead = h.query(QStringLiteral("SELECT FdCheckFlag, DBMoney FROM FdAcTransform WHERE TransFormNo = ?"), {ret});
    QCOMPARE(acAtHead.count(), 1);
    QCOMPARE(acAtHead.text(0, QStringLiteral("FdCheckFlag")).trimmed(), QStringLiteral("0002"));
    QCOMPARE(Money::fromStored(acAtHead.value(0, QStringLiteral("DBMoney"))), m("120"));
    QCOMPARE(flag(h, QStringLiteral("FdTransFormByFd"), ret), QStringLiteral("1"));
    QVERIFY(!gRemoteConn().isOpen());
}

QTEST_MAIN(TestBranchReturnRoundtrip)
#include "tst_branch_return_roundtrip.moc"
