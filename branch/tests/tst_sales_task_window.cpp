// The sales-task window offscreen: a line typed through the drug picker and
// saved, an overlap on every save path keeping nothing of that save, the
// store type tested on every save path, a listed task saved again, a period
// copied, the cell refusals, the deletion by condition (literal texts, a
// failed deletion's error) and the print-out of the last listing.
#include "DataEnv.h"
#include "FlexGrid.h"
#include "FrmFdRwMang.h"
#include "Globals.h"
#include "Login.h"
#include "MessageService.h"
#include "Money.h"
#include "RptModel.h"
#include "StoreFixture.h"
#include "TestSupport.h"
#include "WindowRegistry.h"
#include "clsEditGrid.h"
#include "frmSelHelpWord.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>

namespace {
using C = FrmFdRwMang;
using StoreFixture::m;
// Compared as a complete text, so a reworded message in the window fails these tests. The overlap
// and store-type tests also look for its absence to show that no success was reported.
const QString Saved = QStringLiteral("单据保存成功！！");
const QString NoRight = QStringLiteral("本店没有建立任务设置的权限！");
// Builds the whole refusal for one overlapping line. The store is passed as the combo box shows
// it, code and name together, and the drug as its bare code.
QString overlapText(const QString &store, const QString &medi)
{
    return store + QStringLiteral("中,药品编码为") + medi
         + QStringLiteral("的任务在本次任务期间已经设置，请你重新设置新的任务！");
}
// Dates are written as ISO text. A text that does not parse gives an invalid QDate instead of an
// error, so a typing slip shows up later as a wrong task or listing.
QDate day(const char *text)
{
    return QDate::fromString(QString::fromLatin1(text), Qt::ISODate);
}
}

// Qt Test calls init() and cleanup() around each test function, and around each row of a
// data-driven one, so no test sees tasks stored by another. A slot ending in _data supplies the
// rows for the slot of the same name.
class TestSalesTaskWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void typedLineSaved();
    void overlapKeepsNothing_data();
    void overlapKeepsNothing();
    void storeTypeOnEveryPath_data();
    void storeTypeOnEveryPath();
    void listedTaskSavedAgain();
    void copyPeriod();
    void cellRefusals_data();
    void cellRefusals();
    void deletion_data();
    void deletion();
    void printsLastListing();
    void fitsAt1024x768();

private:
    // Usable only between init() and cleanup(), because m_store holds nothing outside them.
    Connection &conn() { return m_store->conn(); }
    // Puts a task straight into the table, past the window and its checks. Unit and amount are
    // fixed, which is why the expected lists below end in 1.50, and the default quantity reads
    // 5.000.
    void addTask(const char *fd, const char *medi, const char *start, const char *end, const char *quantity = "5")
    {
        conn().exec(QStringLiteral("INSERT INTO FdRwMang (FdID, MediID, UnitID, Quantity, DeductMoney, StartTime, "
                                   "EndTime) VALUES (?, ?, 'HE', ?, ?, ?, ?)"),
                    {QString::fromLatin1(fd), QString::fromLatin1(medi), m(quantity).toStored(), m("1.50").toStored(),
                     day(start), day(end)});
    }
    // "store medi start..end quantity amount" of every task, in order.
    QStringList tasks()
    {
        // The ordering makes the list independent of the order of insertion, so a test can compare
        // it as a whole and would notice an extra, missing or altered task.
        const RowSet rs = conn().query(QStringLiteral("SELECT FdID, MediID, StartTime, EndTime, Quantity, DeductMoney "
                                                      "FROM FdRwMang ORDER BY FdID, MediID, StartTime"));
        QStringList out;
        for (int r = 0; r < rs.count(); ++r)
            out << QStringLiteral("%1 %2 %3..%4 %5 %6")
                       .arg(rs.value(r, 0).toString(), rs.value(r, 1).toString(),
                            rs.value(r, 2).toDate().toString(Qt::ISODate), rs.value(r, 3).toDate().toString(Qt::ISODate),
                            Money::fromStored(rs.value(r, 4)).toString(3), Money::fromStored(rs.value(r, 5)).toString(2));
        return out;
    }
    // Opens the window on one store. The combo entries begin with the store code, so "1001" finds
    // "1001-一分店". A code that is not listed gives index -1 and leaves nothing selected.
    std::unique_ptr<FrmFdRwMang> window(const QString &store = QStringLiteral("1001"))
    {
        auto w = std::make_unique<FrmFdRwMang>();
        // The unique_ptr owns the window. Tests call close() on it, and a window deleting itself
        // on close would then be deleted a second time by the pointer.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->cboFdInfo->setCurrentIndex(w->cboFdInfo->findText(store, Qt::MatchStartsWith));
        return w;
    }
    // Stands in for the end of typing in a cell: it places the cursor, runs the window's own
    // handler, then stores the text as the editor would.
    void finish(FrmFdRwMang &w, int row, int col, const QString &value)
    {
        QString v = value;
        w.grdData->setRow(row);
        w.grdData->setCol(col);
        w.mclsEdit_FinishInput(v, row, col);
        // A cancelled edit leaves the old cell text, which cellRefusals relies on. The drug cell
        // is left to the handler, because the typed text is a help code: after "YPD" the cell has
        // to read "D".
        if (!w.mclsEdit->isCancelled() && col != C::ColMedi)
            w.grdData->setTextMatrix(row, col, v);
    }
    // A whole line as the editor leaves it.
    void putLine(FrmFdRwMang &w, int row, const QString &medi, const char *start, const char *end,
                 const char *quantity = "10")
    {
        // Row 0 is the heading, and one empty row is kept below the line being filled. For row 2
        // in a grid of 3 rows, 3 <= 3 holds and the grid grows to 4.
        if (w.grdData->rows() <= row + 1)
            w.grdData->setRows(row + 2);
        // The cells are written directly, without the handler that finish() runs. Tests that need
        // the window to count as changed therefore call finish() on one cell afterwards.
        w.grdData->setTextMatrix(row, C::ColMedi, medi);
        w.grdData->setTextMatrix(row, C::ColUnit, QStringLiteral("HE-盒"));
        w.grdData->setCellMoney(row, C::ColQuan, m(quantity), 3);
        w.grdData->setCellMoney(row, C::ColMoney, m("2.00"), 2);
        w.grdData->setTextMatrix(row, C::ColStart, QString::fromLatin1(start));
        w.grdData->setTextMatrix(row, C::ColEnd, QString::fromLatin1(end));
        // Marks the line as newly entered. A line that came from a listing carries "1" instead, as
        // listedTaskSavedAgain checks.
        w.grdData->setTextMatrix(row, C::ColFlag, QStringLiteral("0"));
    }
    // Sets the search fields and then presses browse. Option 0 lists the tasks of the period,
    // option 3 copies tasks into it. The copy also needs DtpC and DtpD, which the caller has to
    // set beforehand.
    void list(FrmFdRwMang &w, int option, const char *from, const char *to, int filter = 0,
              const QString &text = QString())
    {
        w.CmbOption->setCurrentIndex(option);
        w.CmbMedi->setCurrentIndex(filter);
        w.TxtMedi->setText(text);
        w.dtpStart->setDate(day(from));
        w.dtpEnd->setDate(day(to));
        w.cmdBrow_Click();
    }
    std::unique_ptr<TestStore> m_store;
};

void TestSalesTaskWindow::init()
{
    m_store = std::make_unique<TestStore>();
    // The own store is the head office, the row with FdType 1 below, which may set tasks. It is a
    // global that storeTypeOnEveryPath changes and cleanup() leaves alone, so it has to be set
    // anew here.
    gShopId = QStringLiteral("1000");
    gCurUser.UserID = QStringLiteral("0002");
    gSysPara = SysParaInfo();
    gSysPara.ShopName = QStringLiteral("测试药房");
    WindowRegistry::clear();
    Connection &c = conn();
    StoreFixture::seedUnitsAndUser(c);
    // Clears whatever stores the fixture brought, so that the combo box and the store-type check
    // see just the three rows that follow.
    c.exec(QStringLiteral("DELETE FROM FdInfo"));
    c.exec(QStringLiteral("INSERT INTO FdInfo (FdID, FdName, FdType, localflag) VALUES ('1000', '总店', 1, 1), "
                          "('1001', '一分店', 0, 0), ('1002', '二分店', 0, 0)"));
    // Inserted only when it is missing, so the code works whether or not the fixture has already
    // created this factory.
    if (!c.scalar(QStringLiteral("SELECT FactoryID FROM Factory WHERE FactoryID = 'F1'")).isValid())
        c.exec(QStringLiteral("INSERT INTO Factory (FactoryID, FactoryName, ShortName) VALUES ('F1', '厂一', '厂一')"));
    // The in-store codes A1, A%1 and AX1 are chosen for the deletion test. Read as a pattern, "A%"
    // would match the three of them; read literally it occurs only in A%1, the code of E. The cost
    // of 6 feeds the sums checked in listedTaskSavedAgain.
    StoreFixture::addDrug(c, QStringLiteral("D"), {{QStringLiteral("HelpWord2"), QStringLiteral("A1")},
                                                   {QStringLiteral("BaseCostPrice"), m("6").toStored()}});
    StoreFixture::addDrug(c, QStringLiteral("E"), {{QStringLiteral("HelpWord2"), QStringLiteral("A%1")},
                                                   {QStringLiteral("BaseCostPrice"), m("6").toStored()}});
    StoreFixture::addDrug(c, QStringLiteral("F"), {{QStringLiteral("HelpWord2"), QStringLiteral("AX1")},
                                                   {QStringLiteral("BaseCostPrice"), m("6").toStored()}});
}

void TestSalesTaskWindow::cleanup()
{
    // The hooks are static and outlive a test, while the one set in printsLastListing refers to a
    // local variable of that test. Left in place, it could be called after that variable is gone.
    // cleanup() also runs after a failed test.
    frmSelHelpWord::onShown = nullptr;
    FrmFdRwMang::onPreview = nullptr;
    WindowRegistry::clear();
    m_store.reset();
    gCurUser = LoginUser();
}

void TestSalesTaskWindow::typedLineSaved()
{
    Msg::Script script;
    // Accepts the picker as soon as it is shown, so whatever row it has selected is taken and the
    // test does not wait for a user.
    frmSelHelpWord::onShown = [](frmSelHelpWord &p) { p.cmdOK_Click(); };
    auto w = window();
    QCOMPARE(w->cboFdInfo->currentText(), QStringLiteral("1001-一分店"));
    QCOMPARE(w->cboFdInfo->findText(QStringLiteral("1000-总店")), -1);   // not the own store
    // The period has to be set before the drug is typed, because the new line takes its start date
    // from here, as the check on ColStart shows.
    w->dtpStart->setDate(day("2024-03-01"));
    w->dtpEnd->setDate(day("2024-03-31"));
    finish(*w, 1, C::ColMedi, QStringLiteral("YPD"));   // its help code
    QCOMPARE(w->grdData->textMatrix(1, C::ColMedi), QStringLiteral("D"));
    QCOMPARE(w->grdData->textMatrix(1, C::ColUnit), QStringLiteral("HE-盒"));
    QCOMPARE(w->grdData->textMatrix(1, C::ColStart), QStringLiteral("2024-03-01"));
    // The drug sells at 12 and costs 6 per box, so the margin is 12 - 6 = 6.00 and the rate 6 / 12
    // = 0.50.
    QCOMPARE(w->grdData->textMatrix(1, C::ColDiff), QStringLiteral("6.00"));
    QCOMPARE(w->grdData->textMatrix(1, C::ColRate), QStringLiteral("0.50"));
    // Heading, the filled line and a fresh empty row: choosing a drug in the last row appends the
    // next one.
    QCOMPARE(w->grdData->rows(), 3);
    QCOMPARE(w->grdData->col(), int(C::ColUnit));
    finish(*w, 1, C::ColUnit, QStringLiteral("HE-盒"));
    finish(*w, 1, C::ColQuan, QStringLiteral("10"));
    finish(*w, 1, C::ColMoney, QStringLiteral("2"));
    QCOMPARE(w->grdData->textMatrix(1, C::ColQuan), QStringLiteral("10.000"));
    QVERIFY(w->isChanged());
    // Drops the messages gathered so far, so the exact comparison after saving covers only what
    // the save itself shows.
    script.clear();
    w->cmdSave_Click();
    QCOMPARE(script.texts(), QStringList{Saved});
    QVERIFY(script.violations().isEmpty());
    QCOMPARE(tasks(), QStringList{QStringLiteral("1001 D 2024-03-01..2024-03-31 10.000 2.00")});
    // Saved: a new, empty list for the same store.
    QVERIFY(!w->isChanged());
    QVERIFY(w->grdData->textMatrix(1, C::ColMedi).isEmpty());
    QCOMPARE(w->cboFdInfo->currentText(), QStringLiteral("1001-一分店"));
}

// The path names the button or action that leads to the save. "new" and "close" reach it through
// the question whether to save the changes.
void TestSalesTaskWindow::overlapKeepsNothing_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("save") << "save";
    QTest::newRow("yes to save before new") << "new";
    QTest::newRow("yes to save before closing") << "close";
}

// A save is all or nothing. D is stored for 1 to 31 January and the new D line starts on 15
// January, so they share 15 to 31 January. E has no stored task and would pass if it were saved
// alone.
void TestSalesTaskWindow::overlapKeepsNothing()
{
    QFETCH(QString, path);
    addTask("1001", "D", "2024-01-01", "2024-01-31");
    Msg::Script script;
    auto w = window();
    // A free line first: it must not stay stored when the next one overlaps.
    putLine(*w, 1, QStringLiteral("E"), "2024-01-15", "2024-02-15");
    putLine(*w, 2, QStringLiteral("D"), "2024-01-15", "2024-02-15");
    finish(*w, 2, C::ColMoney, QStringLiteral("2.00"));   // the window is changed
    QVERIFY(w->isChanged());
    script.clear();
    // Answers yes to the question asked on the "new" and "close" paths, which turns both into a
    // save.
    script.answer(Msg::AnsYes);
    // On the closing path the failed save has to stop the close as well: close() returns false and
    // the window stays open with its lines.
    if (path == QLatin1String("save"))
        w->cmdSave_Click();
    else if (path == QLatin1String("new"))
        w->cmdNew_Click();
    else
        QVERIFY(!w->close());
    // Looks for the text among the messages instead of comparing the whole list, because two of
    // the paths also show their question.
    QVERIFY(script.texts().contains(overlapText(QStringLiteral("1001-一分店"), QStringLiteral("D"))));
    QVERIFY(!script.texts().contains(Saved));
    QVERIFY(script.violations().isEmpty());
    QCOMPARE(tasks(), QStringList{QStringLiteral("1001 D 2024-01-01..2024-01-31 5.000 1.50")});
    // The refused line left the grid; the free one is still there to save.
    QCOMPARE(w->grdData->textMatrix(1, C::ColMedi), QStringLiteral("E"));
    QVERIFY(w->grdData->textMatrix(2, C::ColMedi).isEmpty());
    // The window still counts as changed, so a later new or close would ask again and E is not
    // lost silently.
    QVERIFY(w->isChanged());
}

// The shop is the own store at the moment of saving. 1001 exists as a branch with FdType 0, while
// 9999 has no row in FdInfo and has to be refused in the same way.
void TestSalesTaskWindow::storeTypeOnEveryPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("shop");
    QTest::newRow("save at a branch") << "save" << "1001";
    QTest::newRow("new at a branch") << "new" << "1001";
    QTest::newRow("close at a branch") << "close" << "1001";
    QTest::newRow("close at a store without its row") << "close" << "9999";
}

void TestSalesTaskWindow::storeTypeOnEveryPath()
{
    QFETCH(QString, path);
    QFETCH(QString, shop);
    Msg::Script script;
    auto w = window(QStringLiteral("1002"));
    putLine(*w, 1, QStringLiteral("D"), "2024-01-01", "2024-01-31");
    finish(*w, 1, C::ColMoney, QStringLiteral("2.00"));
    // Changed only after the window is open and filled. The test thus shows that the right is
    // looked up when saving and not just when the window opens.
    gShopId = shop;
    script.clear();
    script.answer(Msg::AnsYes);
    if (path == QLatin1String("save"))
        w->cmdSave_Click();
    else if (path == QLatin1String("new"))
        w->cmdNew_Click();
    else
        QVERIFY(!w->close());
    QVERIFY(script.texts().contains(NoRight));
    QVERIFY(!script.texts().contains(Saved));
    QVERIFY(tasks().isEmpty());
}

// The listed lines match stored tasks of the same drug and period. Saving them again must neither
// treat a task as overlapping itself nor store it twice.
void TestSalesTaskWindow::listedTaskSavedAgain()
{
    addTask("1001", "D", "2024-01-01", "2024-01-31");
    addTask("1001", "E", "2024-01-10", "2024-01-20", "2.5");
    Msg::Script script;
    auto w = window();
    list(*w, 0, "2024-01-01", "2024-01-31");
    // Heading, two tasks and the sums row.
    QCOMPARE(w->grdData->rows(), 4);
    QCOMPARE(w->grdData->textMatrix(1, C::ColFlag), QStringLiteral("1"));
    QCOMPARE(w->grdData->textMatrix(2, C::ColQuan), QStringLiteral("2.500"));
    // 5 boxes at a cost of 6 make 30.00. The sums row covers 5 + 2.5 = 7.5 boxes: 7.5 x 6 = 45.00
    // at cost and 7.5 x 12 = 90.00 at the sale price.
    QCOMPARE(w->grdData->textMatrix(1, C::ColCostMoney), QStringLiteral("30.00"));
    QCOMPARE(w->grdData->textMatrix(3, C::ColCostMoney), QStringLiteral("45.00"));   // the sums row
    QCOMPARE(w->grdData->textMatrix(3, C::ColSaleMoney), QStringLiteral("90.00"));
    QVERIFY(w->cmdPrint->isEnabled());
    w->cmdSave_Click();
    QCOMPARE(script.texts(), QStringList{Saved});
    QCOMPARE(tasks(), (QStringList{QStringLiteral("1001 D 2024-01-01..2024-01-31 5.000 1.50"),
                                   QStringLiteral("1001 E 2024-01-10..2024-01-20 2.500 1.50")}));
    // An empty listing: one row whose sums read 0.00, nothing to print.
    list(*w, 0, "2025-01-01", "2025-01-31");
    // Only the heading and the sums row remain. The print button has to go back to disabled,
    // although the listing before had enabled it.
    QCOMPARE(w->grdData->rows(), 2);
    QCOMPARE(w->grdData->textMatrix(1, C::ColCostMoney), QStringLiteral("0.00"));
    QVERIFY(!w->cmdPrint->isEnabled());
}

// DtpC and DtpD give the period to copy from, the ordinary date fields the period to copy to. Each
// copy takes the whole target period: E ran from 10 to 20 January and becomes 1 to 29 February,
// not a shifted part of it.
void TestSalesTaskWindow::copyPeriod()
{
    addTask("1001", "D", "2024-01-01", "2024-01-31");
    addTask("1001", "E", "2024-01-10", "2024-01-20");
    // A task of another store in the source period. It must not be copied, because the window is
    // open on 1001.
    addTask("1002", "F", "2024-01-01", "2024-01-31");
    Msg::Script script;
    auto w = window();
    w->DtpC->setDate(day("2024-01-01"));
    w->DtpD->setDate(day("2024-01-31"));
    list(*w, 3, "2024-02-01", "2024-02-29");
    // The window is never shown in this test, so isVisible() would be false for both frames.
    // isVisibleTo() tells whether a frame would appear once the window is shown.
    QVERIFY(w->FrmTime->isVisibleTo(w.get()));
    QVERIFY(!w->FrmOption->isVisibleTo(w.get()));
    QCOMPARE(w->grdData->rows(), 4);
    QCOMPARE(w->grdData->textMatrix(1, C::ColStart), QStringLiteral("2024-02-01"));
    QCOMPARE(w->grdData->textMatrix(2, C::ColEnd), QStringLiteral("2024-02-29"));
    w->cmdSave_Click();
    QCOMPARE(script.texts(), QStringList{Saved});
    QCOMPARE(tasks(), (QStringList{QStringLiteral("1001 D 2024-01-01..2024-01-31 5.000 1.50"),
                                   QStringLiteral("1001 D 2024-02-01..2024-02-29 5.000 1.50"),
                                   QStringLiteral("1001 E 2024-01-10..2024-01-20 5.000 1.50"),
                                   QStringLiteral("1001 E 2024-02-01..2024-02-29 5.000 1.50"),
                                   QStringLiteral("1002 F 2024-01-01..2024-01-31 5.000 1.50")}));
}

// An empty refusal means that the value is accepted. The last row marks the boundary: a task may
// start and end on the same day.
void TestSalesTaskWindow::cellRefusals_data()
{
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("quantity 0") << int(C::ColQuan) << "0" << "强制数量不能小于或等于零！";
    QTest::newRow("quantity -1") << int(C::ColQuan) << "-1" << "强制数量不能小于或等于零！";
    QTest::newRow("start after the end") << int(C::ColStart) << "2024-02-01" << "开始时间不能大于结束时间！";
    QTest::newRow("end before the start") << int(C::ColEnd) << "2023-12-31" << "结束时间不能小于开始时间！";
    QTest::newRow("end on the start") << int(C::ColEnd) << "2024-01-01" << "";
}

void TestSalesTaskWindow::cellRefusals()
{
    QFETCH(int, col);
    QFETCH(QString, value);
    QFETCH(QString, refusal);
    Msg::Script script;
    auto w = window();
    putLine(*w, 1, QStringLiteral("D"), "2024-01-01", "2024-01-31");
    // Kept so that a refused value can be shown to leave the cell exactly as it was.
    const QString before = w->grdData->textMatrix(1, col);
    script.clear();
    finish(*w, 1, col, value);
    if (refusal.isEmpty()) {
        QVERIFY(script.texts().isEmpty());
        QCOMPARE(w->grdData->textMatrix(1, col), value);
    } else {
        QCOMPARE(script.texts(), QStringList{refusal});
        QCOMPARE(w->grdData->textMatrix(1, col), before);
    }
    // Saving checks the quantity again.
    w->grdData->setCellMoney(1, C::ColQuan, Money(), 3);
    // The quantity has just been set to zero directly in the grid, past the cell check, so the
    // refusal expected next can only come from the save.
    script.clear();
    w->cmdSave_Click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("是必须登记任务数量！")});
    QVERIFY(tasks().isEmpty());
}

// Filter 2 searches by in-store code. In the failing row "left" stays empty because that branch
// returns before comparing it; it does not mean that the tasks are gone.
void TestSalesTaskWindow::deletion_data()
{
    QTest::addColumn<int>("filter");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("in-store code with %: the literal match only")
        << 2 << "A%" << false
        << QStringList{"1001 D 2024-01-01..2024-01-31 5.000 1.50", "1001 F 2024-01-01..2024-01-31 5.000 1.50",
                       "1002 E 2024-01-01..2024-01-31 5.000 1.50"};
    QTest::newRow("a failed deletion") << 2 << "A%" << true << QStringList{};
}

void TestSalesTaskWindow::deletion()
{
    QFETCH(int, filter);
    QFETCH(QString, text);
    QFETCH(bool, fails);
    QFETCH(QStringList, left);
    for (const char *medi : {"D", "E", "F"})
        addTask("1001", medi, "2024-01-01", "2024-01-31");
    // The same drug at another store. It matches the text and the period but has to survive, since
    // the deletion is limited to the store the window is open on.
    addTask("1002", "E", "2024-01-01", "2024-01-31");
    Msg::Script script;
    auto w = window();
    w->CmbOption->setCurrentIndex(0);
    w->CmbMedi->setCurrentIndex(filter);
    w->TxtMedi->setText(text);
    w->dtpStart->setDate(day("2024-01-01"));
    w->dtpEnd->setDate(day("2024-01-31"));
    // With the table renamed, the delete statement hits a real database error, after the window
    // has been opened normally.
    if (fails)
        conn().execScript(QStringLiteral("ALTER TABLE FdRwMang RENAME TO FdRwMangGone;"));
    script.clear();
    // Two questions come before the deletion, a general one and one naming the condition, and both
    // are answered yes.
    script.answer(Msg::AnsYes).answer(Msg::AnsYes);
    w->CmdClear_Click();
    if (fails) {
        // Two questions and the error message. The table gets its name back before tasks() runs,
        // as that query would fail without it.
        QCOMPARE(script.texts().size(), 3);
        QVERIFY(!script.texts().contains(QStringLiteral("任务清除成功！")));
        QCOMPARE(script.shown().last().title, QStringLiteral("错误"));
        conn().execScript(QStringLiteral("ALTER TABLE FdRwMangGone RENAME TO FdRwMang;"));
        QCOMPARE(tasks().size(), 4);
        QFile log(m_store->env.file(QStringLiteral("Error.txt")));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(log.readAll()).contains(QStringLiteral("frmFdRwMang")));
        return;
    }
    // The question puts the typed text between percent signs, so "A%" appears as '%A%%'. These are
    // plain characters here, not placeholders.
    QCOMPARE(script.texts().mid(0, 3),
             (QStringList{QStringLiteral("您确定要删除药品任务？"), QStringLiteral("您确定要删除店内码为'%A%%'的药品任务)？"),
                          QStringLiteral("任务清除成功！")}));
    QCOMPARE(tasks(), left);
}

void TestSalesTaskWindow::printsLastListing()
{
    addTask("1001", "D", "2024-01-01", "2024-01-31", "12.5");
    Msg::Script script;
    auto w = window();
    list(*w, 0, "2024-01-01", "2024-01-31");
    Rpt::Report printed;
    // Catches the finished report in place of a preview, so its captions and data can be read
    // directly.
    FrmFdRwMang::onPreview = [&](const Rpt::Report &r) { printed = r; };
    w->cmdPrint_Click();
    QCOMPARE(printed.control(QStringLiteral("ShopName")).caption, QStringLiteral("测试药房分店任务管理报表"));
    // Only the beginning is compared, because the print time that follows differs from run to run.
    QVERIFY(printed.control(QStringLiteral("LblFd")).caption.startsWith(QStringLiteral("分店名称：一分店  打印时间：")));
    QCOMPARE(printed.data.rowCount(), 1);
    QCOMPARE(printed.data.value(0, QStringLiteral("任务数量")).toString(), QStringLiteral("12.500"));
    QCOMPARE(printed.data.value(0, QStringLiteral("开始时间")).toString(), QStringLiteral("2024-01-01"));
    // The layout's delivered columns are there to be laid out.
    QVERIFY(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM formatrpt WHERE RptName = ?"),
                          {QStringLiteral("分店任务管理")}).toInt() > 0);
}

void TestSalesTaskWindow::fitsAt1024x768()
{
    Msg::Script script;
    auto w = window();
    w->resize(1024, 768);
    // Positions are reliable only once the window has been shown and laid out, so the test waits
    // for it to be exposed before measuring.
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    const QRect inside = w->rect();
    // The search goes through nested children too. Hidden controls are skipped, since those of the
    // frame not in use need not fit.
    for (QWidget *c : w->findChildren<QWidget *>()) {
        if (!c->isVisible() || !(qobject_cast<QPushButton *>(c) || qobject_cast<QComboBox *>(c)
                                 || qobject_cast<QDateEdit *>(c) || qobject_cast<QLineEdit *>(c)))
            continue;
        // A child's position is relative to its own parent, so it is translated to window
        // coordinates before it is compared with the window's rectangle.
        const QRect r(c->mapTo(w.get(), QPoint(0, 0)), c->size());
        QVERIFY2(inside.contains(r), qPrintable(c->objectName() + QLatin1Char(' ') + c->metaObject()->className()));
    }
    // The loop above would also pass if these controls were hidden, so their visibility is checked
    // separately.
    QVERIFY(w->cmdSave->isVisible());
    QVERIFY(w->TxtMedi->isVisible());   // opened on a named drug
}

// Creates a QApplication, which widgets need. The moc file is included below because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_MAIN(TestSalesTaskWindow)
#include "tst_sales_task_window.moc"
