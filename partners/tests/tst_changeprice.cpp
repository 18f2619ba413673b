// The sale-price change window and its procedures against a store database,
// offscreen with scripted messages: the three targets, rights, a hand-over
// that fails, re-saving, the finality of a checked bill, the branch's received
// changes and the print grouped by class.
#include "BillEntry.h"
#include "ChangePricePrint.h"
#include "DataEnv.h"
#include "DbError.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MessageService.h"
#include "PartnersServer.h"
#include "Procedures.h"
#include "RptRender.h"
#include "StockBillsFixture.h"
#include "TestSupport.h"
#include "clsEditGrid.h"
#include "frmChangeSalePrice.h"
#include "frmSelHelpWord.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QtTest>
#include <memory>

using namespace StockBillsFixture;
using W = frmChangeSalePrice;

namespace {
// The unit code of 盒. The grid shows it as HE-盒, while the tables and procedures take the bare
// code.
const QString HE = QStringLiteral("HE");

// Rights are counted from 1 and the string from 0, so right 19 is the character at index 18. The
// string must already be at least n long; init makes it 100 characters.
void setRight(int n, bool on)
{
    gCurUser.RightIndex[n - 1] = on ? QLatin1Char('1') : QLatin1Char('0');
}

using BillEntry::enter;

// A line: drug, unit 盒 and a new sale price.
void addLine(W &w, int row, const QString &drug, const QString &newSale)
{
    // The drug comes first, because entering it loads the line's unit and present prices. A
    // failing QVERIFY leaves only this helper: the test is marked as failed, but its caller goes
    // on with the next statement.
    QVERIFY(enter(w, row, W::ColMedi, drug));
    QVERIFY(enter(w, row, W::ColUnit, QStringLiteral("HE-盒")));
    QVERIFY(enter(w, row, W::ColNewSale, newSale));
}

// Picks the target whose text is the code itself, as with 全部分店, or starts with the code and a
// hyphen, as 2001 does in 2001-分店2001. The hyphen keeps a shorter code such as 200 from matching
// 2001.
void chooseTarget(W &w, const QString &code)
{
    for (int i = 0; i < w.cboToStock->count(); ++i)
        if (w.cboToStock->itemText(i) == code || w.cboToStock->itemText(i).startsWith(code + QLatin1Char('-'))) {
            w.cboToStock->setCurrentIndex(i);
            return;
        }
    QFAIL("target not listed");
}

// The own store's sale price in 盒, from MediPriceInfo. Three places are written out, so a price of
// 12 compares as 12.000.
QString salePrice(const QString &medi)
{
    return Money::fromStored(conn().scalar(QStringLiteral("SELECT SalePrice FROM MediPriceInfo WHERE MediID = ? AND UnitID = 'HE'"),
                                           {medi}))
        .toString(3);
}

// Store:price of every waiting row, or of every store price row, of a drug in 盒.
QStringList storeRows(const QString &table, const QString &medi)
{
    // A table name cannot be bound as a parameter, so it is put into the text, while the drug is
    // bound. The order by store makes the result comparable with a fixed list.
    const RowSet rs = conn().query(
        QStringLiteral("SELECT FdID, SalePrice FROM %1 WHERE MediID = ? AND UnitID = 'HE' ORDER BY FdID").arg(table), {medi});
    QStringList out;
    // A row of store 2001 with a price of 12 becomes 2001:12.000. An empty list means that the
    // table has no row for this drug in 盒.
    for (int r = 0; r < rs.count(); ++r)
        out << rs.text(r, QStringLiteral("FdID")) + QLatin1Char(':') + Money::fromStored(rs.value(r, 1)).toString(3);
    return out;
}

// Who checked the bill, or an empty string while it is unchecked. Trimming makes a blank column
// and a null one read alike.
QString checker(const QString &no)
{
    return conn().scalar(QStringLiteral("SELECT CheckerID FROM ChangePriceForm WHERE CSPFormNo = ?"), {no}).toString().trimmed();
}

QString pdfText(const QString &path)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    // Without the tool the hint itself is returned as the text. The caller's search then fails and
    // prints it, so the test log says what to install.
    if (tool.isEmpty())
        return QStringLiteral("<pdftotext missing: install poppler-utils>");
    QProcess p;
    // The lone hyphen sends the text to standard output, from which it is read once the process
    // has ended or 30 seconds have passed.
    p.start(tool, {QStringLiteral("-layout"), path, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}
}

// Tests the window and the price procedures together. Unlike a shared store, each test gets its
// own from init, so prices, waiting rows and bills start out the same whatever ran before. Three
// tables tell where a change went: MediPriceInfo holds the own prices, MediPriceByFd those of the
// other stores, and FdMediPriceInfo the rows waiting to be handed to them. The tests also read the
// window's state: 1 is a new bill, 8 one with lines not yet saved, 3 saved, 2 changed after
// saving, and 4 checked.
class TestChangePrice : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void targets_data();
    void targets();
    void emptyBillAndRights();
    void failedHandOverChangesNothing();
    void resaveStoresGridLinesAndCheckedIsFinal();
    void retypedCodeOnlyMovesOn();
    void branchTakesReceivedChanges();
    void branchGridNeedsRight80();
    void laterBillReplacesWaitingRow();
    void linesAtOnce();
    void linesAtOnceRefuseTheFirstBadLine_data();
    void linesAtOnceRefuseTheFirstBadLine();
    void missingPriceRowRefusedByName();
    void unitWithoutPricesRefused_data();
    void unitWithoutPricesRefused();
    void untouchedPricesStoredAsTheyStand();
    void printGroupsByClass();

private:
    std::unique_ptr<TestStore> m_store;
};

void TestChangePrice::init()
{
    gSysPara = SysParaInfo();
    gVersion = VersionInfo();
    gVersion.Edition = 2;
    m_store = std::make_unique<TestStore>();
    Connection &c = conn();
    seed(c);
    // A third class with a drug of its own, 1004, lets the print test see a heading after the
    // second group.
    c.exec(QStringLiteral("INSERT INTO MediClass (ClassID, ClassName) VALUES ('010103', '保健品')"));
    addDrug(c, QStringLiteral("1004"), QStringLiteral("010103"));
    addStock(c, QStringLiteral("01"), QStringLiteral("1004"), QStringLiteral("B1"), m("4"));
    // With the own store and the entry for all stores, these three make the five targets that the
    // window lists.
    for (const QString &fd : {QStringLiteral("2001"), QStringLiteral("2002"), QStringLiteral("2003")})
        c.exec(QStringLiteral("INSERT INTO FdInfo (FdID, FdName, FdType, localflag) VALUES (?, ?, 0, 0)"),
               {fd, QStringLiteral("分店") + fd});
    // Only the first branch has its own price rows yet.
    c.exec(QStringLiteral("INSERT INTO MediPriceByFd (FdID, MediID, UnitID, SalePrice, BatchPrice, BatchPrice1, BatchPrice2) "
                          "SELECT '2001', MediID, UnitID, SalePrice, BatchPrice, BatchPrice1, BatchPrice2 FROM MediPriceInfo"));
    gShopId = QStringLiteral("1000");
    gCurUser = LoginUser();
    gCurUser.UserID = QStringLiteral("0002");
    gCurUser.UserName = QStringLiteral("张三");
    // All rights are granted here; a test that needs a refusal takes a single one away with
    // setRight.
    gCurUser.RightIndex = QString(100, QLatin1Char('1'));
    // The help list accepts its current row as soon as it shows. Without this it would wait for a
    // user whenever an entry opens it.
    frmSelHelpWord::onShown = [](frmSelHelpWord &p) { p.cmdOK_Click(); };
}

// Runs after a failed test as well, so hooks, replaced procedures and globals do not reach the
// next one. The hooks are static and may hold references to locals of the test that has just
// ended.
void TestChangePrice::cleanup()
{
    frmSelHelpWord::onShown = nullptr;
    ChangePricePrint::onShow = nullptr;
    PartnersServer::registerPriceBills();   // undoes a stand-in procedure
    m_store.reset();
    gCurUser = LoginUser();
    gSysPara = SysParaInfo();
    gVersion = VersionInfo();
    gShopId.clear();
}

// Each row names a target and what has to stand afterwards in the own prices, the waiting rows and
// the other stores' prices. Drug 1001 starts at 12.000, in the own store and in 2001.
void TestChangePrice::targets_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("ownPrice");
    QTest::addColumn<QStringList>("waiting");
    QTest::addColumn<QStringList>("storePrices");
    QTest::newRow("every store") << "全部分店" << "15.125"
                                 << QStringList{"2001:15.125", "2002:15.125", "2003:15.125"}
                                 << QStringList{"2001:15.125", "2002:15.125", "2003:15.125"};
    // For the own store nothing waits and 2001 keeps its 12.000, because the change ends in
    // MediPriceInfo.
    QTest::newRow("own store") << "1000" << "15.125" << QStringList{} << QStringList{"2001:12.000"};
    // Store 2002 had no price row, so the hand-over has to create one; the own price and that of
    // 2001 stay at 12.000.
    QTest::newRow("another store") << "2002" << "12.000" << QStringList{"2002:15.125"}
                                   << QStringList{"2001:12.000", "2002:15.125"};
}

void TestChangePrice::targets()
{
    QFETCH(QString, target);
    QFETCH(QString, ownPrice);
    QFETCH(QStringList, waiting);
    QFETCH(QStringList, storePrices);
    Msg::Script script;
    W w;
    QCOMPARE(w.windowTitle(), QStringLiteral("变价信息管理"));
    QCOMPARE(w.cboToStock->itemText(0), QStringLiteral("全部分店"));
    QCOMPARE(w.cboToStock->count(), 5);
    chooseTarget(w, target);
    addLine(w, 1, QStringLiteral("1001"), QStringLiteral("15.125"));
    // Entering the drug has filled in the present price and the stock, which are not typed by the
    // helper.
    QCOMPARE(w.grdData->textMatrix(1, W::ColSale), QStringLiteral("12.000"));
    QCOMPARE(w.grdData->textMatrix(1, W::ColStock), QStringLiteral("10.000"));
    QVERIFY(!w.cmdPrint->isEnabled());
    // One Yes is enough: saving asks whether to check the bill and, on Yes, does so within the
    // same click.
    script.answer(Msg::AnsYes);
    w.cmdSave->click();
    QCOMPARE(script.texts(), (QStringList{QStringLiteral("是否要对此单据进行复核？！"), QStringLiteral("单据复核成功！！")}));
    const QString no = w.txtFormNo->text();
    // The number is made when saving: TJ and 18 more characters.
    QVERIFY2(no.startsWith(QStringLiteral("TJ")) && no.size() == 20, qPrintable(no));
    QCOMPARE(w.state(), 4);
    QVERIFY(w.cmdPrint->isEnabled());
    QCOMPARE(checker(no), QStringLiteral("0002"));
    QCOMPARE(salePrice(QStringLiteral("1001")), ownPrice);
    QCOMPARE(storeRows(QStringLiteral("FdMediPriceInfo"), QStringLiteral("1001")), waiting);
    // The store rows change along with the waiting rows, so both tables show the new price as soon
    // as the bill is checked.
    QCOMPARE(storeRows(QStringLiteral("MediPriceByFd"), QStringLiteral("1001")), storePrices);
    // The old prices were stored with the line.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT OldSalePrice FROM ChangePriceFormDetail WHERE CSPFormNo = ?"), {no}),
             m("12").toStored());
}

void TestChangePrice::emptyBillAndRights()
{
    Msg::Script script;
    W w;
    // The empty first line stops the save before the question about checking, so no answer is
    // queued here.
    w.cmdSave->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("请填写第1行单据明细的药品编码...")});

    // Right 19 answered No: saved, not checked.
    addLine(w, 1, QStringLiteral("1001"), QStringLiteral("13"));
    script.clear();
    script.answer(Msg::AnsNo);
    w.cmdSave->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("是否要对此单据进行复核？！")});
    // State 3 is saved but unchecked. The bill is in the tables, yet the price is still 12.000 and
    // printing stays off.
    QCOMPARE(w.state(), 3);
    QVERIFY(!w.cmdPrint->isEnabled());
    QCOMPARE(checker(w.txtFormNo->text()), QString());
    QCOMPARE(salePrice(QStringLiteral("1001")), QStringLiteral("12.000"));

    // Without right 19 the check is refused.
    setRight(19, false);
    script.clear();
    w.cmdCheck_Click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("您没有复核权限！！")});
    QCOMPARE(checker(w.txtFormNo->text()), QString());
}

// The hand-over to the other stores fails after it wrote the first ones:
// nothing changed anywhere, the bill stays unchecked and the Check button
// says so.
void TestChangePrice::failedHandOverChangesNothing()
{
    // Takes the place of the registered procedure until cleanup registers the real one again. It
    // writes rows for two stores and then throws, so there is something to undo when the error
    // arrives.
    Procedures::add(QStringLiteral("hsp_ChangePriceFdAddAll"), [](Connection &c, QVariantList &) -> ProcResult {
        for (const char *fd : {"2001", "2002"})
            c.exec(QStringLiteral("INSERT INTO FdMediPriceInfo (FdID, MediID, UnitID) VALUES (?, 'X', 'HE')"),
                   {QString::fromLatin1(fd)});
        throw DbError(QStringLiteral("分店2003不可用"));
    });
    Msg::Script script;
    W w;
    addLine(w, 1, QStringLiteral("1001"), QStringLiteral("15"));
    // Saved with No, so that the check runs afterwards as a step of its own and its failure cannot
    // be mixed up with one of saving.
    script.answer(Msg::AnsNo);
    w.cmdSave->click();
    QCOMPARE(w.state(), 3);
    const QString no = w.txtFormNo->text();
    script.clear();
    w.cmdCheck_Click();
    // The procedure's own reason comes first, then the window's general message.
    QCOMPARE(script.texts(), (QStringList{QStringLiteral("分店2003不可用"), QStringLiteral("复核单据时，数据存储失败！！")}));
    QCOMPARE(w.state(), 3);
    QCOMPARE(checker(no), QString());
    QCOMPARE(salePrice(QStringLiteral("1001")), QStringLiteral("12.000"));
    // Even the two rows written before the error are gone. Hand-over, price change and check mark
    // have to stand or fall together; otherwise some stores would get a price that the head office
    // does not have.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM FdMediPriceInfo")).toInt(), 0);
    QCOMPARE(storeRows(QStringLiteral("MediPriceByFd"), QStringLiteral("1001")), QStringList{"2001:12.000"});
}

void TestChangePrice::resaveStoresGridLinesAndCheckedIsFinal()
{
    Msg::Script script;
    W w;
    addLine(w, 1, QStringLiteral("1001"), QStringLiteral("13"));
    addLine(w, 2, QStringLiteral("1002"), QStringLiteral("14"));
    script.answer(Msg::AnsNo);
    w.cmdSave->click();
    const QString no = w.txtFormNo->text();
    // Delete works on the grid's current row, so the row is chosen first. Drug 1001 goes and 1002
    // is left.
    w.grdData->setRow(1);
    w.cmdDelete->click();
    // Deleting a line of a saved bill makes it a changed one, state 2, which can be saved again.
    QCOMPARE(w.state(), 2);
    script.answer(Msg::AnsYes);
    w.cmdSave->click();
    QCOMPARE(w.state(), 4);
    const RowSet lines = conn().query(QStringLiteral("SELECT MediID FROM ChangePriceFormDetail WHERE CSPFormNo = ?"), {no});
    // Saving again replaces the stored lines by those in the grid. If it only added or updated
    // lines, the deleted 1001 would still be there and the check would change its price.
    QCOMPARE(lines.count(), 1);
    QCOMPARE(lines.text(0, QStringLiteral("MediID")), QStringLiteral("1002"));
    QCOMPARE(salePrice(QStringLiteral("1001")), QStringLiteral("12.000"));
    QCOMPARE(salePrice(QStringLiteral("1002")), QStringLiteral("14.000"));

    // Checked: the grid takes no typing, also at the head office.
    w.grdData->setRow(1);
    w.grdData->setCol(W::ColNewSale);
    short key = '9';
    // The key is passed straight to the handler. No cell editor may open, although this user holds
    // every right.
    w.grdData_KeyPress(key);
    QVERIFY(!w.mclsEdit->isInputting());

    // Nor do the procedures take it again.
    DataEnv &env = DataEnv::instance();
    // Each call is a function of its own, so that each has to throw by itself; in one block the
    // first error would hide the other three. They try to save, check, hand over and mark the same
    // bill.
    const QList<std::function<void()>> calls{
        [&] { env.execute(QStringLiteral("ChangePriceFormAdd"), {no, QString(), 0, 1, QStringLiteral("0002"), QStringLiteral("全部分店")}); },
        [&] { env.execute(QStringLiteral("ChangePriceCheck"), {no, 1, QStringLiteral("0002")}); },
        [&] { env.execute(QStringLiteral("ChangePriceFdAdd"), {QStringLiteral("2001"), no}); },
        [&] { env.execute(QStringLiteral("ChangePriceFormChecked"), {no, QStringLiteral("0001")}); }};
    for (const auto &call : calls)
        QVERIFY_THROWS_EXCEPTION(DbError, call());
    // The last call named 0001 as checker, so 0002 here shows that it did not overwrite the first
    // check.
    QCOMPARE(checker(no), QStringLiteral("0002"));
    // The three rows of the first hand-over remain, one for each other store, with none added by
    // the refused calls.
    QCOMPARE(storeRows(QStringLiteral("FdMediPriceInfo"), QStringLiteral("1002")).size(), 3);

    // Loaded again it is the checked bill.
    W again;
    again.LoadBill(no);
    QCOMPARE(again.state(), 4);
    QCOMPARE(again.grdData->textMatrix(1, W::ColNewSale), QStringLiteral("14.000"));
    // The line shows the old price stored with it, 12.000, although MediPriceInfo now holds
    // 14.000. A loaded bill tells what was changed then, not what holds today.
    QCOMPARE(again.grdData->textMatrix(1, W::ColSale), QStringLiteral("12.000"));
    QCOMPARE(again.cboToStock->currentText(), QStringLiteral("全部分店"));
}

void TestChangePrice::retypedCodeOnlyMovesOn()
{
    Msg::Script script;
    W w;
    addLine(w, 1, QStringLiteral("1001"), QStringLiteral("20"));
    QCOMPARE(w.state(), 8);
    QVERIFY(!w.cmdPrint->isEnabled());
    // Typing the code the line already has counts as moving on to the unit. Were it treated as a
    // new drug, the line would be filled afresh and the typed 20.000 lost.
    QVERIFY(enter(w, 1, W::ColMedi, QStringLiteral("1001")));
    QCOMPARE(w.grdData->col(), int(W::ColUnit));
    QCOMPARE(w.grdData->textMatrix(1, W::ColNewSale), QStringLiteral("20.000"));
    // The same drug and unit on a second line is refused.
    QVERIFY(!enter(w, 2, W::ColMedi, QStringLiteral("1001")));
    QVERIFY(w.grdData->textMatrix(2, W::ColMedi).trimmed().isEmpty());
    QCOMPARE(script.texts().size(), 1);
}

void TestChangePrice::branchTakesReceivedChanges()
{
    gShopId = QStringLiteral("2001");
    // The database has to agree with gShopId on which store this is. The CASE flags 2001 and
    // clears the flag of the others in one statement.
    conn().exec(QStringLiteral("UPDATE FdInfo SET localflag = CASE WHEN FdID = '2001' THEN 1 ELSE 0 END"));
    Msg::Script script;
    W w;
    // A branch changes its own prices only, so the target is fixed to itself.
    QVERIFY(!w.cboToStock->isEnabled());
    QCOMPARE(w.cboToStock->currentText(), QStringLiteral("2001-分店2001"));
    QVERIFY(w.CmdBrowTjPrice->isEnabled());
    w.CmdBrowTjPrice->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("没有调价信息！")});

    // One received change, with four different prices, so that a mix-up of the price columns would
    // show in the grid.
    conn().exec(QStringLiteral("INSERT INTO FdMediPrice_tmp (MediID, UnitID, SalePrice, BatchPrice, BatchPrice1, BatchPrice2) "
                               "VALUES ('1001', 'HE', ?, ?, ?, ?)"),
                {m("12.5").toStored(), m("11").toStored(), m("10.5").toStored(), m("9").toStored()});
    script.clear();
    w.CmdBrowTjPrice->click();
    QCOMPARE(script.texts(), QStringList{});
    QCOMPARE(w.grdData->rows(), 3);
    QCOMPARE(w.grdData->textMatrix(1, W::ColMedi), QStringLiteral("1001"));
    // The present price comes from MediPriceInfo and the new one from the received row: 12.000
    // beside 12.500.
    QCOMPARE(w.grdData->textMatrix(1, W::ColSale), QStringLiteral("12.000"));
    QCOMPARE(w.grdData->textMatrix(1, W::ColNewSale), QStringLiteral("12.500"));
    QCOMPARE(w.grdData->textMatrix(1, W::ColNewBatch2), QStringLiteral("9.000"));
    script.answer(Msg::AnsYes);
    w.cmdSave->click();
    QCOMPARE(w.state(), 4);
    QCOMPARE(salePrice(QStringLiteral("1001")), QStringLiteral("12.500"));
    // Checking the bill uses up the received rows; if they stayed, the next click would offer the
    // same change again.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM FdMediPrice_tmp")).toInt(), 0);
    QCOMPARE(conn().scalar(QStringLiteral("SELECT FdId FROM ChangePriceForm WHERE CSPFormNo = ?"), {w.txtFormNo->text()})
                 .toString(),
             QStringLiteral("2001"));

    // On the checked bill the button starts a new one, then finds nothing.
    script.clear();
    w.CmdBrowTjPrice->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("没有调价信息！")});
    QCOMPARE(w.state(), 1);
}

// With right 80 missing, a branch cannot enter a drug in the grid; with it, the same entry is
// taken.
void TestChangePrice::branchGridNeedsRight80()
{
    gShopId = QStringLiteral("2001");
    Msg::Script script;
    setRight(80, false);
    {
        // The block ends the first window before the right is given back, so the second attempt
        // starts with a new window and an empty grid.
        W w;
        QVERIFY(!enter(w, 1, W::ColMedi, QStringLiteral("1001")));
    }
    setRight(80, true);
    W w;
    QVERIFY(enter(w, 1, W::ColMedi, QStringLiteral("1001")));
}

// One waiting row per store, drug and unit: a later bill replaces it.
void TestChangePrice::laterBillReplacesWaitingRow()
{
    DataEnv &env = DataEnv::instance();
    // Two bills for the same store and drug, the first at 13 and the second at 14, written through
    // the procedures without a window. Neither is checked before it is handed over.
    for (const char *no : {"TJ1", "TJ2"}) {
        const QString bill = QString::fromLatin1(no);
        const Money price = bill == QLatin1String("TJ1") ? m("13") : m("14");
        env.execute(QStringLiteral("ChangePriceFormAdd"), {bill, QString(), 1, 1, QStringLiteral("0002"), QStringLiteral("2002")});
        env.execute(QStringLiteral("ChangePriceFormDetailAdd"),
                    {bill, QStringLiteral("1001"), HE, QVariant::fromValue(price), QVariant::fromValue(m("10")),
                     QVariant::fromValue(m("10")), QVariant::fromValue(m("10")), 1, QStringLiteral("0002"),
                     QVariant::fromValue(Money()), QVariant::fromValue(Money())});
        env.execute(QStringLiteral("ChangePriceFdAdd"), {QStringLiteral("2002"), bill});
    }
    // The first hand-over left 2002:13.000. The second replaces it, so the store will not receive
    // an outdated price beside the new one.
    QCOMPARE(storeRows(QStringLiteral("FdMediPriceInfo"), QStringLiteral("1001")), QStringList{"2002:14.000"});
    // The first bill created the price row of 2002 and the second updated it; 2001 was not a
    // target and keeps its 12.000.
    QCOMPARE(storeRows(QStringLiteral("MediPriceByFd"), QStringLiteral("1001")), (QStringList{"2001:12.000", "2002:14.000"}));
    // The same drug and unit twice in one bill is refused.
    QVERIFY_THROWS_EXCEPTION(DbError, env.execute(QStringLiteral("ChangePriceFormDetailAdd"),
                                                  {QStringLiteral("TJ2"), QStringLiteral("1001"), HE, QVariant::fromValue(m("1")),
                                                   QVariant::fromValue(m("1")), QVariant::fromValue(m("1")),
                                                   QVariant::fromValue(m("1")), 1, QStringLiteral("0002"),
                                                   QVariant::fromValue(Money()), QVariant::fromValue(Money())}));
}

namespace {
// The line call of a bill with every line at once: drug, unit and new sale
// price of each line (the other prices 10).
void addLines(const QString &bill, const QStringList &drugs, const QStringList &units, const QStringList &sale)
{
    // One list per column, all of the same length: the entries at index i together form line i.
    // The bill, the flag and the user that follow in args are single values which hold for the
    // whole call.
    QVariantList prices, tens, zeros;
    for (const QString &p : sale) {
        // The result of parse is dereferenced without a test, so the price texts given here have
        // to be valid numbers. A negative one like -1 passes and is left to the procedure to
        // refuse.
        prices << QVariant::fromValue(*Money::parse(p));
        tens << QVariant::fromValue(m("10"));
        zeros << QVariant::fromValue(Money());
    }
    QVariantList args{bill, QVariant(drugs), QVariant(units), QVariant(prices), QVariant(tens), QVariant(tens),
                      QVariant(tens), 1, QStringLiteral("0002"), QVariant(zeros), QVariant(zeros)};
    Procedures::call(conn(), QStringLiteral("hsp_ChangePriceFormDetailAdd"), args);
}
}

// A bill's lines in one call: written in their order after the lines the
// bill holds, each with its unit's prices as they stand as the old ones.
void TestChangePrice::linesAtOnce()
{
    DataEnv &env = DataEnv::instance();
    env.execute(QStringLiteral("ChangePriceFormAdd"), {QStringLiteral("TJ5"), QString(), 1, 1, QStringLiteral("0002"), QStringLiteral("1000")});
    // A first call with one line, so that the second has to go on counting from 2 rather than
    // start again at 1.
    addLines(QStringLiteral("TJ5"), {QStringLiteral("1002")}, {HE}, {QStringLiteral("3")});
    addLines(QStringLiteral("TJ5"), {QStringLiteral("1004"), QStringLiteral("1001")}, {HE, HE},
             {QStringLiteral("5.5"), QStringLiteral("16")});
    // Reading by Seq tells whether 1004 stayed ahead of 1001, as it was passed, instead of being
    // sorted by drug.
    const RowSet rs = conn().query(QStringLiteral("SELECT MediID, Seq, OldSalePrice, NewSalePrice, NewBatchPrice "
                                                  "FROM ChangePriceFormDetail WHERE CSPFormNo = 'TJ5' ORDER BY Seq"));
    QStringList lines;
    for (int r = 0; r < rs.count(); ++r)
        lines << QStringLiteral("%1 %2 %3>%4 %5")
                     .arg(rs.text(r, QStringLiteral("MediID")), rs.text(r, QStringLiteral("Seq")),
                          Money::fromStored(rs.value(r, 2)).toString(3), Money::fromStored(rs.value(r, 3)).toString(3),
                          Money::fromStored(rs.value(r, 4)).toString(3));
    QCOMPARE(lines, (QStringList{QStringLiteral("1002 1 %1>3.000 10.000").arg(salePrice(QStringLiteral("1002"))),
                                 QStringLiteral("1004 2 %1>5.500 10.000").arg(salePrice(QStringLiteral("1004"))),
                                 QStringLiteral("1001 3 12.000>16.000 10.000")}));
    // Handed to every store but the own one: each has the new price, the own prices wait for the check.
    env.execute(QStringLiteral("ChangePriceFdAddAll"), {QStringLiteral("TJ5"), QStringLiteral("1000")});
    QCOMPARE(storeRows(QStringLiteral("FdMediPriceInfo"), QStringLiteral("1001")),
             (QStringList{"2001:16.000", "2002:16.000", "2003:16.000"}));
    QCOMPARE(storeRows(QStringLiteral("MediPriceByFd"), QStringLiteral("1004")),
             (QStringList{"2001:5.500", "2002:5.500", "2003:5.500"}));
    QCOMPARE(salePrice(QStringLiteral("1001")), QStringLiteral("12.000"));
}

void TestChangePrice::linesAtOnceRefuseTheFirstBadLine_data()
{
    QTest::addColumn<QStringList>("drugs");
    QTest::addColumn<QStringList>("units");
    QTest::addColumn<QStringList>("prices");
    QTest::addColumn<QString>("refusal");
    // The third line repeats the first and is the first bad one, so its reason is given whatever
    // the fourth line would lead to.
    QTest::newRow("a drug twice") << QStringList{"1001", "1002", "1001", "9999"} << QStringList{"HE", "HE", "HE", "HE"}
                                  << QStringList{"1", "1", "1", "1"} << QStringLiteral("调价单中已有药品[1001]单位[HE]。");
    QTest::newRow("a unit the drug lacks") << QStringList{"1001", "1002", "1001"} << QStringList{"HE", "XX", "HE"}
                                           << QStringList{"1", "1", "1"} << QStringLiteral("药品[1002]没有单位[XX]。");
    QTest::newRow("a line the bill holds") << QStringList{"1002", "1003"} << QStringList{"HE", "HE"}
                                           << QStringList{"1", "1"} << QStringLiteral("调价单中已有药品[1003]单位[HE]。");
    QTest::newRow("a price out of range") << QStringList{"1001", "1002", "1003"} << QStringList{"HE", "XX", "HE"}
                                          << QStringList{"-1", "1", "1"} << QStringLiteral("药品[1001]的价格无效。");
}

// A call that holds a line which cannot be written writes none of its lines
// and gives the reason of the first such line, as that line's own call would.
void TestChangePrice::linesAtOnceRefuseTheFirstBadLine()
{
    QFETCH(QStringList, drugs);
    QFETCH(QStringList, units);
    QFETCH(QStringList, prices);
    QFETCH(QString, refusal);
    DataEnv &env = DataEnv::instance();
    env.execute(QStringLiteral("ChangePriceFormAdd"), {QStringLiteral("TJ6"), QString(), 1, 1, QStringLiteral("0002"), QStringLiteral("1000")});
    // The bill already holds 1003 before the call under test; this serves the third data row and
    // the count at the end.
    addLines(QStringLiteral("TJ6"), {QStringLiteral("1003")}, {HE}, {QStringLiteral("2")});
    try {
        addLines(QStringLiteral("TJ6"), drugs, units, prices);
        QFAIL("lines stored");
    } catch (const DbError &e) {
        QCOMPARE(e.text(), refusal);
    }
    // Only the line from before is left. In the third case 1002 could have been written, but it
    // must not stay when 1003 is refused.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM ChangePriceFormDetail WHERE CSPFormNo = 'TJ6'")).toInt(), 1);
}

void TestChangePrice::missingPriceRowRefusedByName()
{
    DataEnv &env = DataEnv::instance();
    env.execute(QStringLiteral("ChangePriceFormAdd"), {QStringLiteral("TJ9"), QString(), 1, 1, QStringLiteral("0002"), QStringLiteral("1000")});
    env.execute(QStringLiteral("ChangePriceFormDetailAdd"),
                {QStringLiteral("TJ9"), QStringLiteral("1002"), QStringLiteral("BA"), QVariant::fromValue(m("2")),
                 QVariant::fromValue(m("1")), QVariant::fromValue(m("1")), QVariant::fromValue(m("1")), 1,
                 QStringLiteral("0002"), QVariant::fromValue(Money()), QVariant::fromValue(Money())});
    // The line was accepted while its price row existed; the row goes afterwards. The check
    // therefore has to look for it again, since an update that finds no row would otherwise pass
    // in silence.
    conn().exec(QStringLiteral("DELETE FROM MediPriceInfo WHERE MediID = '1002' AND UnitID = 'BA'"));
    try {
        env.execute(QStringLiteral("ChangePriceCheck"), {QStringLiteral("TJ9"), 1, QStringLiteral("0002")});
        QFAIL("check passed");
    } catch (const DbError &e) {
        // The text must name both drug and unit, so that a user can find the line in a long bill.
        QVERIFY2(e.text().contains(QStringLiteral("1002")) && e.text().contains(QStringLiteral("BA")), qPrintable(e.text()));
    }
    // The unit lookup: no row for a unit the drug lacks.
    QCOMPARE(env.open(QStringLiteral("SelMediUnit"), {QStringLiteral("1002"), QStringLiteral("XX")}).count(), 0);
    // The row for HE is still found, so the lookup fails by unit and not for the whole drug.
    QCOMPARE(env.open(QStringLiteral("SelMediUnit"), {QStringLiteral("1002"), HE}).count(), 1);
}

void TestChangePrice::unitWithoutPricesRefused_data()
{
    QTest::addColumn<QString>("unitWithout");   // the unit of drug 1002 without a price row
    QTest::addColumn<QString>("chosen");        // the unit then chosen, empty for none
    QTest::addColumn<QString>("unitShown");
    // The unit filled in by default has no price. The drug is still taken, but its unit cell stays
    // empty.
    QTest::newRow("default unit") << "HE" << "" << "";
    // The default unit HE has its price. Choosing BA is refused and the cell keeps HE.
    QTest::newRow("chosen unit") << "BA" << "BA-板" << "HE";
}

void TestChangePrice::unitWithoutPricesRefused()
{
    QFETCH(QString, unitWithout);
    QFETCH(QString, chosen);
    QFETCH(QString, unitShown);
    conn().exec(QStringLiteral("DELETE FROM MediPriceInfo WHERE MediID = '1002' AND UnitID = ?"), {unitWithout});
    // The unit list offers every unit of the drug's rule, priced or not.
    gSysPara.ShowUnit = 1;
    const QString noUnit = QStringLiteral("此药品没有此单位信息...");
    DataEnv &env = DataEnv::instance();
    QCOMPARE(env.open(QStringLiteral("SelMediUnit"), {QStringLiteral("1002"), unitWithout}).count(), 0);
    Msg::Script script;
    W w;
    QVERIFY(enter(w, 1, W::ColMedi, QStringLiteral("1002")));
    // Without a chosen unit the message has already come while the drug was entered; with one it
    // comes here. Either way there is exactly one.
    if (!chosen.isEmpty())
        QVERIFY(!enter(w, 1, W::ColUnit, chosen));
    QCOMPARE(script.texts(), QStringList{noUnit});
    // The first two characters are the unit code, HE out of HE-盒; an empty cell gives an empty
    // text.
    QCOMPARE(w.grdData->textMatrix(1, W::ColUnit).left(2), unitShown);
    if (unitShown.isEmpty()) {
        // Saved as it stands, the line without a unit is refused by the window.
        script.clear();
        w.cmdSave->click();
        QCOMPARE(script.texts(), QStringList{QStringLiteral("请选择第1行要调价药品的单位...")});
        // Nothing was written: the window looks at the lines before it stores the bill.
        QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM ChangePriceFormDetail")).toLongLong(), 0);
    }
    // The line procedure refuses such a line on its own.
    env.execute(QStringLiteral("ChangePriceFormAdd"), {QStringLiteral("TJ8"), QString(), 1, 1, QStringLiteral("0002"), QStringLiteral("1000")});
    // Called directly, the procedure gets no help from the window's checks. Its message tells a
    // missing price apart from a unit that the drug does not have at all.
    try {
        env.execute(QStringLiteral("ChangePriceFormDetailAdd"),
                    {QStringLiteral("TJ8"), QStringLiteral("1002"), unitWithout, QVariant::fromValue(m("2")),
                     QVariant::fromValue(m("1")), QVariant::fromValue(m("1")), QVariant::fromValue(m("1")), 1,
                     QStringLiteral("0002"), QVariant::fromValue(Money()), QVariant::fromValue(Money())});
        QFAIL("line stored");
    } catch (const DbError &e) {
        QCOMPARE(e.text(), QStringLiteral("药品[1002]没有单位[%1]的价格信息，不能调价。").arg(unitWithout));
    }
}

void TestChangePrice::untouchedPricesStoredAsTheyStand()
{
    // Prices of four places: only the new sale price is typed; the others
    // are stored as they stand, not as their three shown places.
    conn().exec(QStringLiteral("UPDATE MediPriceInfo SET BatchPrice = ?, BatchPrice2 = ? WHERE MediID = '1001' AND UnitID = 'HE'"),
                {m("10.0125").toStored(), m("2.5555").toStored()});
    Msg::Script script;
    W w;
    chooseTarget(w, QStringLiteral("1000"));
    addLine(w, 1, QStringLiteral("1001"), QStringLiteral("15.1255"));
    // The cell shows 2.5555 rounded to three places, 2.556, while the figure behind it keeps all
    // four.
    QCOMPARE(w.grdData->textMatrix(1, W::ColNewBatch2), QStringLiteral("2.556"));
    script.answer(Msg::AnsNo);
    w.cmdSave->click();
    QCOMPARE(w.state(), 3);
    const RowSet d = conn().query(QStringLiteral("SELECT NewSalePrice, NewBatchPrice, NewBatchPrice2, OldBatchPrice2 "
                                                 "FROM ChangePriceFormDetail WHERE MediID = '1001'"));
    QCOMPARE(d.count(), 1);
    QCOMPARE(Money::fromStored(d.value(0, 0)), m("15.1255"));
    QCOMPARE(Money::fromStored(d.value(0, 1)), m("10.0125"));
    // If saving read the shown text back, this would be 2.556 and the bill would change a price
    // that nobody typed.
    QCOMPARE(Money::fromStored(d.value(0, 2)), m("2.5555"));
    QCOMPARE(Money::fromStored(d.value(0, 3)), m("2.5555"));
    // Reloaded, the cell keeps the stored figure.
    const QString no = w.txtFormNo->text();
    W again;
    again.LoadBill(no);
    // cellMoney gives the figure and not the cell's text, so a loaded bill can be saved again
    // without losing the fourth place.
    QCOMPARE(again.grdData->cellMoney(1, W::ColNewBatch), m("10.0125"));
}

void TestChangePrice::printGroupsByClass()
{
    Msg::Script script;
    W w;
    // Three drugs from three classes, so each forms a group of its own in the print.
    addLine(w, 1, QStringLiteral("1001"), QStringLiteral("15"));
    addLine(w, 2, QStringLiteral("1002"), QStringLiteral("16"));
    addLine(w, 3, QStringLiteral("1004"), QStringLiteral("17"));
    // The bill has to be checked, as printing is off until then.
    script.answer(Msg::AnsYes);
    w.cmdSave->click();
    QCOMPARE(w.state(), 4);
    // Empty until the hook runs, which tells a report that was not shown from one that was shown
    // without content.
    std::optional<Rpt::Report> shown;
    ChangePricePrint::onShow = [&](const Rpt::Report &r) { shown = r; };
    w.cmdPrint->click();
    QVERIFY(shown.has_value());
    QVERIFY(w.cmdPrint->isEnabled());
    const QString pdf = m_store->env.file(QStringLiteral("bill.pdf"));
    QString error;
    QVERIFY2(Rpt::exportPdf(*shown, pdf, &error), qPrintable(error));
    const QString text = pdfText(pdf);
    for (const QString &s : {QStringLiteral("调售价单号：") + w.txtFormNo->text(), QStringLiteral("调价分店：全部分店"),
                             QStringLiteral("操作员：0002"), QStringLiteral("药品1001"), QStringLiteral("16.00")})
        QVERIFY2(text.contains(s), qPrintable(s + QLatin1Char('\n') + text));
    // The order of the class names in the text stands for the order of the groups. A name that is
    // not found gives -1; testing the first for 0 or more and the others for rising positions
    // rules that out for all three.
    const int a = text.indexOf(QStringLiteral("西药")), b = text.indexOf(QStringLiteral("中成药")),
              c = text.indexOf(QStringLiteral("保健品"));
    QVERIFY2(a >= 0 && a < b && b < c, qPrintable(text));
    // Drug 1002 has to stand between the second heading and the third, so it is printed beneath
    // its own class and not merely somewhere on the page.
    QVERIFY(text.indexOf(QStringLiteral("药品1002")) > b && text.indexOf(QStringLiteral("药品1002")) < c);
}

QTEST_MAIN(TestChangePrice)
#include "tst_changeprice.moc"
