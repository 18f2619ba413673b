// The gifts-out window against a store database, offscreen with scripted
// messages: the four uses and the member box, the points total and its
// warning, save and check of a member gift on both member roads, right 64,
// a load whose member cannot be read, and the print-outs.
#include "Connections.h"
#include "DemoStore.h"
#include "DataEnv.h"
#include "FlexGrid.h"
#include "FrmZpZc.h"
#include "GiftFixture.h"
#include "Globals.h"
#include "MessageService.h"
#include "clsEditGrid.h"
#include "frmSelHelpWord.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QApplication>
#include <QtTest>
#include <memory>

using namespace GiftFixture;
using W = FrmZpZc;

namespace {
const QString H001 = QStringLiteral("H001");

// Types one grid cell as a user would: moves to the cell, opens its editor with Enter, fills it
// and commits. False means either that the cell did not open for input or that the commit was
// refused, so a caller expecting a refusal can test for it with a negation.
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
    // The grid edits through either a text box or a combo box, and the one not hidden is the
    // editor of this cell.
    if (!w.txtInput1->isHidden())
        w.txtInput1->setText(text);
    else
        w.cboInput1->setEditText(text);
    const bool ok = w.mclsEdit->CommitEdit();
    // After a refused commit the editor is closed here, so the next call does not start with input
    // still open.
    if (!ok)
        w.mclsEdit->StopInput();
    return ok;
}
}

// QtTest runs init and cleanup around every test function, and around every data row of one, so
// each run gets its own store database and freshly set globals.
class TestGiftWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void uses_data();
    void uses();
    void pointsTotalAndWarning();
    void memberGiftSavedAndChecked_data();
    void memberGiftSavedAndChecked();
    void memberRefusalAfterTheCommitShowsNoSuccess();
    void right64TestedAtSaveAndCheck();
    void loadWithUnreadableMember();
    void groupedPrint();
    void ticketsToThePort();
    void demoWalk();
    void opensAtTheSalesperson();
    void memoOfMoreThan255();
    void drugWithoutGiftStockNamesTheRoom();

private:
    // Fills one bill line; the batch is typed only when one is given.
    bool line(W &w, int row, const QString &medi, const QString &qty, const QString &batch = QString());
    void member(W &w, int use = 3);
    std::unique_ptr<TestStore> m_store;
    // Filled only by the row that keeps members in a separate database; otherwise it stays null
    // and its reset in cleanup does nothing.
    std::unique_ptr<MemberStore> m_member;
    // The drug the picker hook of init chooses. It must be set before a drug cell is entered, or
    // the hook cancels the picker.
    QString m_medi;
};

void TestGiftWindow::init()
{
    // The settings are process-wide globals, so they are put back to defaults first; a test such
    // as the ticket print changes them.
    gSysPara = SysParaInfo();
    gSysPara.ShopName = QStringLiteral("测试药房");
    gStation = StationInfo();
    m_store = std::make_unique<TestStore>();
    Connection &c = m_store->conn();
    if (QByteArray(QTest::currentTestFunction()) != "demoWalk") {   // the demo store brings its own rows
        seed(c);
        // 20 boxes of D001 read as 200 in giftMin, ten smallest units a box, which is where the
        // later 170 and 200 come from. D003 is stocked here under batch B1, so its lines name that
        // batch.
        putGift(c, QStringLiteral("Z1"), QStringLiteral("D001"), QString(), "20");
        putGift(c, QStringLiteral("Z1"), QStringLiteral("D003"), QStringLiteral("B1"), "5");
        addMember(c, H001, QStringLiteral("张伟"), "50");
        // The store is a head office: its own database is the member database.
        c.exec(QStringLiteral("UPDATE FdInfo SET FdType = 1 WHERE FdID = '1000'"));
    }
    storeLocalValues(m_store->db.values());
    gShopId = QStringLiteral("1000");
    // No member connection is open when a test begins; a test that plays a branch opens its own or
    // relies on there being none.
    gHyConn().close();
    gCurUser = LoginUser();
    gCurUser.UserID = QStringLiteral("0001");
    gCurUser.UserName = QStringLiteral("系统管理员");
    // A hundred ones grant each right up to 100; a test takes one away by changing a single
    // character.
    gCurUser.RightIndex = QString(100, QLatin1Char('1'));
    // Answers the drug picker in place of a user. It looks below the header row for m_medi in
    // column 1 and confirms that row; without a match it cancels, so the picker is answered either
    // way.
    frmSelHelpWord::onShown = [this](frmSelHelpWord &p) {
        for (int r = 1; r < p.Hflx->rows(); ++r) {
            if (p.Hflx->textMatrix(r, 1).trimmed() != m_medi)
                continue;
            p.Hflx->setRow(r);
            p.cmdOK_Click();
            return;
        }
        p.cmdCancel_Click();
    };
}

void TestGiftWindow::cleanup()
{
    // Both hooks are static and outlive the test, while their lambdas hold the test object or
    // local variables of a test function. They are cleared so that no later window calls into
    // something gone.
    frmSelHelpWord::onShown = nullptr;
    W::onPreview = nullptr;
    // The member connection may be open on either store's database, so it is closed before the
    // stores are destroyed.
    gHyConn().close();
    m_member.reset();
    m_store.reset();
    gCurUser = LoginUser();
    gSysPara = SysParaInfo();
    gStation = StationInfo();
}

bool TestGiftWindow::line(W &w, int row, const QString &medi, const QString &qty, const QString &batch)
{
    // Set before the drug cell is entered, because the picker hook reads it while that entry is
    // running.
    m_medi = medi;
    if (!enter(w, row, W::ColMedi, medi))
        return false;
    if (!batch.isEmpty() && !enter(w, row, W::ColBatch, batch))
        return false;
    // The quantity goes in last, when drug and batch are already settled.
    return enter(w, row, W::ColQty, qty);
}

// Salesperson, the use chosen with Enter and, for a member gift, the member.
void TestGiftWindow::member(W &w, int use)
{
    w.TxtSaler->setText(QStringLiteral("0001"));
    w.TxtSaler_Enter();
    // The list index equals the digit that starts each use, so 3 selects 3-会员赠出. Setting the index
    // is followed by the Enter handler, as the user would confirm the choice.
    w.CmbJkStyle->setCurrentIndex(use);
    w.CmbJkStyle_Enter();
    // The member box is enabled for use 3 alone, so the other uses leave it untouched.
    if (use == 3) {
        w.txtHyInfo->setText(H001);
        w.txtHyInfo_Enter();
    }
}

void TestGiftWindow::uses_data()
{
    QTest::addColumn<int>("use");
    QTest::addColumn<bool>("memberBox");
    QTest::addColumn<QString>("points");
    QTest::newRow("0-自用方式") << 0 << false << "0";
    QTest::newRow("1-赠出方式") << 1 << false << "0";
    QTest::newRow("2-其他方式") << 2 << false << "0";
    // Only the member gift carries points; the same drug gives 10 here and 0 under the other three
    // uses.
    QTest::newRow("3-会员赠出") << 3 << true << "10";
}

void TestGiftWindow::uses()
{
    QFETCH(int, use);
    QFETCH(bool, memberBox);
    QFETCH(QString, points);
    Msg::Script script;
    W w;
    QCOMPARE(w.CmbJkStyle->currentText(), QStringLiteral("0-自用方式"));
    QVERIFY(!w.txtHyInfo->isEnabled());
    member(w, use);
    QCOMPARE(w.txtHyInfo->isEnabled(), memberBox);
    if (memberBox)
        QCOMPARE(w.lblHyJf->text(), QStringLiteral("积分：50分"));
    QVERIFY(line(w, 1, QStringLiteral("D001"), QStringLiteral("3")));
    // The column holds the points of one box, not of the line: three boxes still show 10.
    QCOMPARE(w.grdData->textMatrix(1, W::ColPoints), points);
    // The points column edits only for the member gift.
    w.grdData->setRow(1);
    w.grdData->setCol(W::ColPoints);
    short key = 13;
    w.grdData_KeyPress(key);
    QCOMPARE(w.mclsEdit->isInputting(), memberBox);
    w.mclsEdit->StopInput();
    // Leaving the use empties the member and resets both points labels.
    w.CmbJkStyle_Leave();
    QVERIFY(w.txtHyInfo->text().isEmpty());
    QCOMPARE(w.lblHyJf->text(), QStringLiteral("0分"));
    QCOMPARE(w.lbljf->text(), QStringLiteral("0分"));
}

// 3 x 10 and 2 x 5 make 40: a member with 30 is warned while editing and the
// save is refused.
void TestGiftWindow::pointsTotalAndWarning()
{
    // The points are lowered before member() runs, since the window reads them when the member is
    // entered.
    m_store->conn().exec(QStringLiteral("UPDATE HyInfo SET HyJf = ? WHERE HyID = ?"), {m("30").toStored(), H001});
    Msg::Script script;
    W w;
    member(w);
    QVERIFY(line(w, 1, QStringLiteral("D001"), QStringLiteral("3")));
    QVERIFY(enter(w, 1, W::ColPoints, QStringLiteral("10")));
    QVERIFY(line(w, 2, QStringLiteral("D003"), QStringLiteral("2"), QStringLiteral("B1")));
    // 30 from the first line and 2 x 5 from the second, whose 5 points come with the drug and are
    // not typed.
    QCOMPARE(w.lbljf->text(), QStringLiteral("40分"));
    QCOMPARE(w.lblMoney->text(), QStringLiteral("合计金额:40分"));
    QVERIFY(script.texts().contains(QStringLiteral("当前赠出物品积分已经超出会员现有积分！")));
    // Emptied so that the next check sees only what the save reports, not the warning from
    // editing.
    script.clear();
    w.cmdSave->click();
    QVERIFY2(script.texts().contains(GiftBill::shortText()), qPrintable(script.texts().join(QLatin1Char('|'))));
    // The refusal comes before any bill is written, so the table is still empty.
    QCOMPARE(m_store->conn().scalar(QStringLiteral("SELECT COUNT(*) FROM ZpZcForm")).toInt(), 0);
}

// The walk of a member gift: 3 boxes at 10 points from 50. The member
// database is the store's own (head office) or another one (a branch).
void TestGiftWindow::memberGiftSavedAndChecked_data()
{
    QTest::addColumn<bool>("ownDatabase");
    QTest::newRow("member database of the store") << true;
    QTest::newRow("member database elsewhere") << false;
}

void TestGiftWindow::memberGiftSavedAndChecked()
{
    QFETCH(bool, ownDatabase);
    Connection &c = m_store->conn();
    // Points and deductions are read back through this pointer, so the same checks serve both
    // roads.
    Connection *memberConn = &c;
    if (!ownDatabase) {
        // Type 0 makes the store a branch, and the window then takes members from gHyConn instead
        // of its own database.
        c.exec(QStringLiteral("UPDATE FdInfo SET FdType = 0 WHERE FdID = '1000'"));
        m_member = std::make_unique<MemberStore>();
        addMember(m_member->conn, H001, QStringLiteral("张伟"), "50");
        QVERIFY(gHyConn().open(m_member->db.values()));
        memberConn = &m_member->conn;
    }
    Msg::Script script;
    // The Yes lets the single click on save carry on into the check, so the bill ends up checked
    // without a click on cmdCheck.
    script.answer(Msg::AnsYes);
    W w;
    member(w);
    QCOMPARE(w.lblHyJf->text(), QStringLiteral("积分：50分"));
    QVERIFY(line(w, 1, QStringLiteral("D001"), QStringLiteral("3")));
    QCOMPARE(w.lbljf->text(), QStringLiteral("30分"));
    w.cmdSave->click();
    QVERIFY2(script.texts().contains(QStringLiteral("单据复核成功！！")), qPrintable(script.texts().join(QLatin1Char('|'))));
    // State 4 is a checked bill; a bill that is saved but not checked has state 3.
    QCOMPARE(w.state(), 4);
    const QString no = w.txtFormNo->text().trimmed();
    // A number such as ZC202612140000011000 is ZC, eight digits of date, a six-digit serial and
    // the store id 1000, 20 characters together.
    QCOMPARE(no.size(), 20);
    QVERIFY(no.startsWith(QStringLiteral("ZC")));
    const RowSet head = c.query(QStringLiteral("SELECT Jkfs, Hyid, Totalzpjf, HyPending FROM ZpZcForm WHERE BSFormNO = ?"), {no});
    QCOMPARE(head.value(0, 0).toInt(), 3);
    QCOMPARE(head.value(0, 1).toString(), H001);
    QCOMPARE(Money::fromStored(head.value(0, 2)), m("30"));
    // The check sets this mark to 1 on its way; back at 0 it shows that the points step was
    // finished.
    QCOMPARE(head.value(0, 3).toInt(), 0);
    // Three boxes of ten units leave 170 of 200, and 3 x 10 points leave the member 20 of 50. One
    // deduction is recorded under the bill number.
    QCOMPARE(giftMin(c, QStringLiteral("Z1"), QStringLiteral("D001")), m("170"));
    QCOMPARE(memberPoints(*memberConn, H001), m("20"));
    QCOMPARE(deductions(*memberConn, no), 1);
}

// The member database refuses the points after the check's commit (the
// member spent them meanwhile, here as the check marks the bill): the check is
// undone and the window never reports it a success.
void TestGiftWindow::memberRefusalAfterTheCommitShowsNoSuccess()
{
    Connection &c = m_store->conn();
    c.exec(QStringLiteral("UPDATE FdInfo SET FdType = 0 WHERE FdID = '1000'"));
    // A trigger body takes no bound parameters, so the stored form of 20 points is written into
    // its text.
    const QString left = QString::number(m("20").toStored().toLongLong());
    // The two engines write triggers differently: Postgres needs a separate function, the other
    // takes the update inline. Both fire when the check sets HyPending to 1 and leave 20 points,
    // fewer than the 30 the bill needs.
    if (c.engine() == Engine::Postgres) {
        c.execScript(QStringLiteral("CREATE FUNCTION spend_points() RETURNS trigger AS $$ BEGIN "
                                    "UPDATE HyInfo SET HyJf = %1 WHERE HyID = 'H001'; RETURN NEW; END $$ LANGUAGE plpgsql;\n"
                                    "CREATE TRIGGER spend_points AFTER UPDATE OF HyPending ON ZpZcForm FOR EACH ROW "
                                    "WHEN (NEW.HyPending = 1) EXECUTE FUNCTION spend_points();")
                         .arg(left));
    } else {
        c.exec(QStringLiteral("CREATE TRIGGER spend_points AFTER UPDATE OF HyPending ON ZpZcForm "
                              "WHEN NEW.HyPending = 1 BEGIN UPDATE HyInfo SET HyJf = %1 WHERE HyID = 'H001'; END")
                   .arg(left));
    }
    // The member database is reached as another database (the store's file here).
    ConnValues hy = m_store->db.values();
    hy.timeout = QStringLiteral("1");
    QVERIFY(gHyConn().open(hy));
    Msg::Script script;
    script.answer(Msg::AnsYes);
    W w;
    member(w);
    QVERIFY(line(w, 1, QStringLiteral("D001"), QStringLiteral("3")));
    w.cmdSave->click();
    // Messages still queued are delivered before the texts are collected, so a success reported
    // late would be caught too.
    QApplication::processEvents();
    const QString texts = script.texts().join(QLatin1Char('|'));
    QVERIFY2(!script.texts().contains(QStringLiteral("单据复核成功！！")), qPrintable(texts));
    QVERIFY2(script.texts().contains(GiftBill::shortText()), qPrintable(texts));
    const QString no = w.txtFormNo->text().trimmed();
    QVERIFY(!no.isEmpty());
    QVERIFY(!isChecked(c, no));
    // Only the check is undone: the bill stays saved under its number, unchecked, and its stock is
    // back at 200.
    QCOMPARE(w.state(), 3);
    QCOMPARE(giftMin(c, QStringLiteral("Z1"), QStringLiteral("D001")), m("200"));
    // Readable through the store's connection because gHyConn was opened on the same database. The
    // 20 is what the trigger left; the bill itself took nothing.
    QCOMPARE(memberPoints(c, H001), m("20"));
    QCOMPARE(deductions(c, no), 0);
}

void TestGiftWindow::right64TestedAtSaveAndCheck()
{
    Msg::Script script;
    script.answer(Msg::AnsYes);
    W w;
    member(w, 1);
    QVERIFY(line(w, 1, QStringLiteral("D001"), QStringLiteral("3")));
    // Rights count from 1 and string positions from 0, so right 64 is character 63. It is taken
    // away after the line is typed, so that only save and check meet the missing right.
    gCurUser.RightIndex[GiftBill::Right - 1] = QLatin1Char('0');
    w.cmdSave->click();
    w.cmdCheck->click();
    QVERIFY(w.state() != 4);
    // The refused save wrote no bill, and the refused check moved no stock.
    QCOMPARE(m_store->conn().scalar(QStringLiteral("SELECT COUNT(*) FROM ZpZcForm")).toInt(), 0);
    QCOMPARE(giftMin(m_store->conn(), QStringLiteral("Z1"), QStringLiteral("D001")), m("200"));
}

// The member cannot be read at the load: the load completes, keeps the
// member id, and a save waits until the member is read.
void TestGiftWindow::loadWithUnreadableMember()
{
    Connection &c = m_store->conn();
    save(c, head(QStringLiteral("ZC202612140000011000")), {GiftFixture::line(QStringLiteral("D001"), "2")});
    save(c, head(QStringLiteral("ZC202612140000021000"), 1, QString()), {GiftFixture::line(QStringLiteral("D003"), "1", "0", QStringLiteral("Z1"), QStringLiteral("B1"))});
    // A branch whose member database cannot be reached.
    c.exec(QStringLiteral("UPDATE FdInfo SET FdType = 0 WHERE FdID = '1000'"));
    Msg::Script script;
    W w;
    // A bill without a member is loaded first, so the second load has old contents to replace.
    w.LoadBill(QStringLiteral("ZC202612140000021000"));
    w.LoadBill(QStringLiteral("ZC202612140000011000"));
    QVERIFY(script.texts().contains(GiftBill::unreachableText()));
    QCOMPARE(w.state(), 3);
    QCOMPARE(w.txtFormNo->text(), QStringLiteral("ZC202612140000011000"));
    QCOMPARE(w.grdData->textMatrix(1, W::ColMedi), QStringLiteral("D001"));
    // The header, the one line of this bill and one further row. With D001 in row 1 this shows
    // that the D003 line was replaced, not added to.
    QCOMPARE(w.grdData->rows(), 3);
    QCOMPARE(w.CmbJkStyle->currentText(), QStringLiteral("3-会员赠出"));
    script.clear();
    w.cmdCheck->click();
    QVERIFY(script.texts().contains(GiftBill::unreachableText()));
    QVERIFY(!isChecked(c, QStringLiteral("ZC202612140000011000")));
    // Still the member and the line of the loaded bill.
    QCOMPARE(c.scalar(QStringLiteral("SELECT Hyid FROM ZpZcForm WHERE BSFormNO = 'ZC202612140000011000'")).toString(), H001);
    QCOMPARE(c.scalar(QStringLiteral("SELECT MediID FROM ZpZcFormDetail WHERE BSFormNO = 'ZC202612140000011000'")).toString(),
             QStringLiteral("D001"));
}

void TestGiftWindow::groupedPrint()
{
    Connection &c = m_store->conn();
    putGift(c, QStringLiteral("Z2"), QStringLiteral("D005"), QString(), "5");
    const QString no = QStringLiteral("ZC202612140000011000");
    save(c, head(no), {GiftFixture::line(QStringLiteral("D001"), "2"), GiftFixture::line(QStringLiteral("D005"), "1", "3", QStringLiteral("Z2"))});
    // Zero means the check succeeded. The points leave the member here: 2 x 10 and 1 x 3 take 23
    // of 50, hence the 27 in the printed member line.
    QCOMPARE(check(c, no, {&c, true}), 0);
    Msg::Script script;
    W w;
    w.LoadBill(no);
    QCOMPARE(w.state(), 4);
    QList<Rpt::Report> shown;
    W::onPreview = [&](const Rpt::Report &r) { shown << r; };
    w.cmdPrint->click();
    QCOMPARE(shown.size(), 1);
    // This reference points into the list and may dangle once the second print appends to it, so
    // the later checks index the list again.
    Rpt::Report &r = shown.first();
    QCOMPARE(r.tag, QStringLiteral("赠品赠出单"));
    QCOMPARE(r.control(QStringLiteral("ShopName")).caption, QStringLiteral("测试药房赠品赠出单据"));
    QCOMPARE(r.control(QStringLiteral("LblHy")).caption, QStringLiteral("会员名称：H001-张伟 当前积分：27"));
    // Two rooms, one group each, in order.
    const RowSet rows = Procedures::call(c, QStringLiteral("Lsp_RptZpZcForm"), QVariantList{no}).rows;
    QCOMPARE(rows.count(), 2);
    QCOMPARE(rows.text(0, QStringLiteral("stockname")), QStringLiteral("二号赠品库"));
    QCOMPARE(rows.text(1, QStringLiteral("stockname")), QStringLiteral("赠品库"));
    // The subtotal belongs to the room: 2 x 10 for the D001 line alone, without the 3 points from
    // the other room.
    QCOMPARE(rows.value(1, QStringLiteral("小计积分")).value<Money>(), m("20"));
    // The member database unreachable: printed with an empty member line.
    c.exec(QStringLiteral("UPDATE FdInfo SET FdType = 0 WHERE FdID = '1000'"));
    // Being a branch with the connection closed is what makes the member unreadable; either one
    // alone would not set up this case.
    gHyConn().close();
    w.cmdPrint->click();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[1].control(QStringLiteral("LblHy")).caption, QString());
}

void TestGiftWindow::ticketsToThePort()
{
    Connection &c = m_store->conn();
    const QString no = QStringLiteral("ZC202612140000011000");
    save(c, head(no), {GiftFixture::line(QStringLiteral("D001"), "2")});
    QCOMPARE(check(c, no, {&c, true}), 0);
    gStation.SalePrint = 1;
    gSysPara.SalePrintCopy = 2;
    gStation.LPT = QStringLiteral("True");
    gStation.USB = QStringLiteral("False");
    // The port is an ordinary file in the test's own folder, so the bytes sent to the printer can
    // be read back.
    gStation.DKNAME = m_store->env.file(QStringLiteral("port.bin"));
    gStation.Row = QStringLiteral("0");
    Msg::Script script;
    W w;
    w.LoadBill(no);
    w.cmdPrint->click();
    QFile port(gStation.DKNAME);
    QVERIFY(port.open(QIODevice::ReadOnly));
    const QByteArray out = port.readAll();
    // Each ticket carries the bill number once, so two hits stand for the two copies set above.
    QCOMPARE(out.count(no.toLatin1()), 2);
}

// The demo store as 0001: 张伟 (1250 points) gets 3 of a gift worth 10
// points from 5-赠品库.
void TestGiftWindow::demoWalk()
{
    Connection &c = m_store->conn();
    QVERIFY(DemoStore::seed(c));
    // Shop id and local values are set again now that the demo rows are in the database.
    gShopId = QStringLiteral("1000");
    storeLocalValues(m_store->db.values());
    gCurUser.UserID = QStringLiteral("0001");
    // The real rights of the demo group replace the hundred ones from init, so the walk also shows
    // that they suffice.
    gCurUser.RightIndex = c.scalar(QStringLiteral("SELECT RightIndex FROM UsersGroup WHERE GroupID = '0001'")).toString();
    const QString hyId = c.scalar(QStringLiteral("SELECT HyID FROM HyInfo WHERE HyName = '张伟'")).toString().trimmed();
    // The lowest drug id in room 5 worth 10 points. It goes into m_medi so that the picker hook
    // finds it.
    m_medi = c.scalar(QStringLiteral("SELECT Z.MediID FROM StockZp Z INNER JOIN MediInfo M ON M.MediID = Z.MediID "
                                     "WHERE Z.StockID = '5' AND M.HyJf = ? ORDER BY Z.MediID LIMIT 1"),
                      {m("10").toStored()})
                 .toString();
    QVERIFY(!m_medi.isEmpty());
    const QString batch = c.scalar(QStringLiteral("SELECT BatchNo FROM StockZp WHERE StockID = '5' AND MediID = ?"), {m_medi}).toString();
    const Money before = giftMin(c, QStringLiteral("5"), m_medi, batch);
    Msg::Script script;
    script.answer(Msg::AnsYes);
    W w;
    w.TxtSaler->setText(QStringLiteral("0001"));
    w.TxtSaler_Enter();
    w.CmbJkStyle->setCurrentIndex(3);
    w.CmbJkStyle_Enter();
    w.txtHyInfo->setText(hyId);
    w.txtHyInfo_Enter();
    QCOMPARE(w.lblHyJf->text(), QStringLiteral("积分：1250分"));
    QVERIFY(enter(w, 1, W::ColMedi, m_medi));
    // The batch may already be filled in after the drug is chosen; it is typed only when the cell
    // is still empty, which is why line() is not used.
    if (w.grdData->textMatrix(1, W::ColBatch).trimmed().isEmpty())
        QVERIFY(enter(w, 1, W::ColBatch, batch));
    QVERIFY(enter(w, 1, W::ColQty, QStringLiteral("3")));
    QCOMPARE(w.grdData->textMatrix(1, W::ColPoints), QStringLiteral("10"));
    QCOMPARE(w.lbljf->text(), QStringLiteral("30分"));
    w.cmdSave->click();
    QVERIFY2(script.texts().contains(QStringLiteral("单据复核成功！！")), qPrintable(script.texts().join(QLatin1Char('|'))));
    const QString no = w.txtFormNo->text().trimmed();
    QCOMPARE(no.size(), 20);
    QVERIFY(no.endsWith(QStringLiteral("1000")));
    QCOMPARE(Money::fromStored(c.scalar(QStringLiteral("SELECT Totalzpjf FROM ZpZcForm WHERE BSFormNO = ?"), {no})), m("30"));
    QCOMPARE(memberPoints(c, hyId), m("1220"));
    // The stock must fall by exactly the smallest-unit quantity stored on the bill line, so the
    // test needs no pack size of the demo drug.
    const Money per = Money::fromStored(c.scalar(QStringLiteral("SELECT MinConvert FROM ZpZcFormDetail WHERE BSFormNO = ?"), {no}));
    QCOMPARE(giftMin(c, QStringLiteral("5"), m_medi, batch), before - per);
}

// The window opens, and a new bill starts, with the focus on 销售员.
void TestGiftWindow::opensAtTheSalesperson()
{
    Msg::Script script;
    W w;
    w.show();
    // Qt reports no focus widget until a window of the application is active, so the test waits
    // for that first.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.TxtSaler));
    // Moves the focus away, or the next check would pass even if a new bill did not set it.
    w.grdData->setFocus();
    w.cmdNew->click();
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.TxtSaler));
}

// The memo box takes 255 characters; a longer memo is refused with the
// shared length message before anything is written.
void TestGiftWindow::memoOfMoreThan255()
{
    Msg::Script script;
    W w;
    member(w, 0);
    QVERIFY(line(w, 1, QStringLiteral("D001"), QStringLiteral("1")));
    w.txtMemo->setFocus();
    QTest::keyClicks(w.txtMemo, QString(300, QLatin1Char('m')));
    QCOMPARE(w.txtMemo->text().size(), 255);
    // 130 Chinese characters pass the box's limit of 255 characters, but at two bytes or more each
    // they come to at least 260 bytes. The save counts bytes and refuses.
    w.txtMemo->setText(QString(130, QChar(0x836F)));
    script.clear();
    w.cmdSave->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("‘备注’最长不能超过255个字节数...")});
    QCOMPARE(m_store->conn().scalar(QStringLiteral("SELECT COUNT(*) FROM ZpZcForm")).toInt(), 0);
}

// A drug the picker found in no gift room is refused naming the store's gift
// room, not an empty one.
void TestGiftWindow::drugWithoutGiftStockNamesTheRoom()
{
    Msg::Script script;
    W w;
    member(w, 0);
    // Replaces the hook from init, which would cancel for lack of a matching m_medi; this one
    // confirms the first row whatever it holds.
    frmSelHelpWord::onShown = [](frmSelHelpWord &p) {
        p.Hflx->setRow(1);
        p.cmdOK_Click();
    };
    QVERIFY(!enter(w, 1, W::ColMedi, QStringLiteral("D005")));
    QCOMPARE(script.texts(), QStringList{QStringLiteral("在库房编码为[Z1]的库房中没有\r\n编码为[D005]的药品，请重试...")});
}

// Supplies main() with a QApplication. The moc include after it is needed because the Q_OBJECT
// class is declared in a source file, not in a header.
QTEST_MAIN(TestGiftWindow)
#include "tst_gift_window.moc"
