// The settlement windows offscreen on a store database, answers scripted:
// the by-bill road from open bills to the checked settlement and its print,
// the amount entry of both windows, clearing a settled mark, and the
// purchase invoice bills shared with the by-line window.
#include "DataEnv.h"
#include "FlexGrid.h"
#include "Form3.h"
#include "FrmGHSJkByMedi.h"
#include "FrmJxFpGl.h"
#include "Globals.h"
#include "MessageService.h"
#include "Procedures.h"
#include "RptRender.h"
#include "SettleFixture.h"
#include "TestSupport.h"
#include "clsEditGrid.h"
#include "frmJK.h"
#include "modFunction.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

using namespace SettleFixture;

namespace {
// Fetched from DataEnv at each call and not kept in a variable, so the tests work on the
// connection DataEnv holds at that moment, after init() has built a new store.
Connection &conn()
{
    return DataEnv::instance().Conn();
}

// JH1 is the receipt and TH1 the return that checkedReturn() books against it. Both belong to
// supplier G01 wherever these tests create them.
const QString JH1 = QStringLiteral("JH202603020000011000");
const QString TH1 = QStringLiteral("TH202603030000011000");

// Stands in for a finished cell edit: the current cell is set first, then the window's handler is
// called directly with the typed text. The handler gets a local copy, so whatever it does to the
// text cannot reach the caller's value. A refusal shows afterwards in mclsEdit->isCancelled().
template <class W>
void enter(W &w, int row, int col, const QString &value)
{
    w.grdData->setRow(row);
    w.grdData->setCol(col);
    QString v = value;
    w.mclsEdit_FinishInput(v, row, col);
}

// findText matches the whole item exactly, so the text must be written as the box shows it, code
// and name joined, as in G01-一号供货商. An unknown text gives index -1 and leaves nothing selected.
template <class W>
void chooseSupplier(W &w, const QString &text)
{
    w.cboGHS->setCurrentIndex(w.cboGHS->findText(text));
    w.cboGHS_Click();
}

// Exports the report and reads it back through the external pdftotext tool, which must be on the
// path; the last argument "-" sends its output to stdout. A failed export returns the error text
// instead, so the caller's search fails and prints the cause. If the tool cannot start, the result
// is empty.
QString pdfText(const Rpt::Report &r, const QString &file)
{
    QString error;
    if (!Rpt::exportPdf(r, file, &error))
        return error;
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The texts come back in the order the columns are given, not in grid order, so the expected list
// of a caller must follow its own column list.
QStringList cells(FlexGrid *g, int row, std::initializer_list<int> cols)
{
    QStringList out;
    for (int c : cols)
        out << g->textMatrix(row, c);
    return out;
}
}

// Each slot builds its own bills through the fixtures and then drives a window by its handlers and
// buttons. Qt Test runs init() and cleanup() around each data row too, so no row sees bills booked
// by another.
class TestSettleWindows : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void byBillMainRoad();
    void byBillEntry_data();
    void byBillEntry();
    void byBillRefusesAnotherSuppliersBill();
    void byLineEntry_data();
    void byLineEntry();
    void byLineSavesTheShownBill();
    void byLineKeepsTheSupplierOfTheShownLines();
    void invoiceAndByLineShareTheirBills();
    void invoiceIsRecordedNotPaid_data();
    void invoiceIsRecordedNotPaid();
    void clearMarkNeedsTheCheckRight();
    void saveRefusedWhenTheStoreWithdrewTheRight();

private:
    // Holds the store of the running case; it is empty between cleanup() and the next init().
    std::unique_ptr<TestStore> m_store;
};

// The store must exist before seed() can write through conn(). The globals are what a login would
// leave behind: the rights string has 100 places, all '1', so a test about rights has to take
// single places away itself.
void TestSettleWindows::init()
{
    m_store = std::make_unique<TestStore>();
    ReceiptFixture::seed(conn());
    gShopId = QStringLiteral("1000");
    gCurUser = LoginUser();
    gCurUser.UserID = QStringLiteral("0001");
    gCurUser.UserName = QStringLiteral("系统管理员");
    gCurUser.RightIndex = QString(100, QLatin1Char('1'));
    gVersion.Edition = 1;
    gSysPara.ShopName = QStringLiteral("测试药房");
}

void TestSettleWindows::cleanup()
{
    // The preview hooks are static and the tests put lambdas in them that capture local variables
    // by reference. They are dropped here, where a failed check that left the test early also
    // arrives, so no later case can call into a dead stack frame.
    frmJK::onPreview = nullptr;
    FrmGHSJkByMedi::onPreview = nullptr;
    m_store.reset();
    gCurUser = LoginUser();
}

// One receipt of 5 x 10 = 50.00 and one return of 5 x 4 = 20.00 are settled together, so the
// supplier is paid 50 - 20 = 30.00. The same settlement is then reloaded, printed, and looked for
// once more among the open bills.
void TestSettleWindows::byBillMainRoad()
{
    ReceiptFixture::Head h;
    h.formNo = JH1;
    ReceiptFixture::save(conn(), h, {{QStringLiteral("D003"), QStringLiteral("B1"), QStringLiteral("HE"), m("5"), m("10"),
                                      QStringLiteral("K01")}});
    QCOMPARE(ReceiptFixture::check(conn(), JH1), 0);
    checkedReturn(conn(), TH1, JH1, m("5"), m("4"));

    // The script is in place before the window is built, so messages raised while a supplier is
    // chosen are recorded as well.
    Msg::Script script;
    frmJK w;
    chooseSupplier(w, QStringLiteral("G01-一号供货商"));
    QCOMPARE(w.openBills(), (QStringList{JH1, TH1}));
    // The number is typed in lower case and must come back as the stored upper case number, with
    // the amount and the due amount filled in from the bill.
    enter(w, 1, frmJK::ColForm, JH1.toLower());
    QCOMPARE(cells(w.grdData, 1, {frmJK::ColForm, frmJK::ColMoney, frmJK::ColDue}), (QStringList{JH1, "50.00", "50.00"}));
    enter(w, 1, frmJK::ColSettle, QStringLiteral("50"));
    enter(w, 2, frmJK::ColForm, TH1);
    QCOMPARE(w.grdData->textMatrix(2, frmJK::ColDue), QStringLiteral("-20.00"));
    // The user types a plain 20. The sign comes from the kind of bill, so the cell turns to
    // -20.00.
    enter(w, 2, frmJK::ColSettle, QStringLiteral("20"));
    QCOMPARE(w.grdData->textMatrix(2, frmJK::ColSettle), QStringLiteral("-20.00"));
    // Both amounts equal what is due, so no question about a difference may have come up.
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join('\n')));
    QCOMPARE(w.lblMoney->text(), QStringLiteral("30.00元"));

    // Answers are queued before the click, because the save asks its question within the click.
    // Yes goes on to the check, whose closing message needs no answer of its own.
    script.answer(Msg::AnsYes);
    w.cmdSave->click();
    QCOMPARE(script.texts(), (QStringList{"单据保存成功，是否复核！！", "单据复核成功！！"}));
    QCOMPARE(w.state(), 4);
    // Receipts and returns are summed apart as positive amounts, and the settled balance is their
    // difference: 50 - 20 = 30.
    QCOMPARE(ghsMoney(conn(), QStringLiteral("JHMoney")), m("50"));
    QCOMPARE(ghsMoney(conn(), QStringLiteral("THMoney")), m("20"));
    QCOMPARE(ghsMoney(conn(), QStringLiteral("SettleMoney")), m("30"));
    // Stored absolute, shown negative again.
    QCOMPARE(Money::fromStored(conn().scalar(QStringLiteral("SELECT SettleMoney FROM JKFormDetail WHERE FormNo = ?"), {TH1})),
             m("20"));
    const QString no = w.txtFormNo->text();
    // A second window reads the bill from the store, which shows that the sign and state 4 survive
    // loading and are not just left over in the first window.
    frmJK loaded;
    loaded.LoadBill(no);
    QCOMPARE(cells(loaded.grdData, 2, {frmJK::ColForm, frmJK::ColDue, frmJK::ColSettle}), (QStringList{TH1, "-20.00", "-20.00"}));
    QCOMPARE(loaded.state(), 4);

    QString text;
    // With the hook set, printing hands its report to the lambda, which keeps the text of the
    // exported PDF for the checks below.
    frmJK::onPreview = [&](const Rpt::Report &r) { text = pdfText(r, m_store->env.file(QStringLiteral("jk.pdf"))); };
    w.cmdPrint->click();
    for (const QString &t : {QStringLiteral("合计结款金额：￥叁拾零元零角零分"), QStringLiteral("结款单号：") + no, TH1,
                             QStringLiteral("-20.00"), QStringLiteral("供货商：一号供货商")})
        QVERIFY2(text.contains(t), qPrintable(t + QStringLiteral(" missing in:\n") + text));

    // Both bills are fully settled now, so merely choosing the supplier again brings the message
    // that nothing is open.
    script.clear();
    frmJK again;
    chooseSupplier(again, QStringLiteral("G01-一号供货商"));
    QCOMPARE(script.texts(), (QStringList{"供货商‘G01-一号供货商’没有未结款单据！！"}));
}

// The receipt is due 100.00 and the return -50.00. An answer of 0 means that none is queued. For
// an accepted amount the three expected figures add up to the due amount, unless the typed amount
// was above it and got cut.
void TestSettleWindows::byBillEntry_data()
{
    QTest::addColumn<QString>("bill");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("expected");   // settled, open, written off; empty: refused
    QTest::addColumn<bool>("asked");
    // 100 - 80 leaves 20.00: Yes moves it to the written off column, No leaves it open for a later
    // settlement.
    QTest::newRow("receipt 80, Yes") << "JH" << "80" << int(Msg::AnsYes) << QStringList{"80.00", "0.00", "20.00"} << true;
    QTest::newRow("receipt 80, No") << "JH" << "80" << int(Msg::AnsNo) << QStringList{"80.00", "20.00", "0.00"} << true;
    // An amount above the due one is cut to it, so no difference is left to ask about. The Yes
    // queued here must stay unused, which the false in the last column checks.
    QTest::newRow("receipt 120 is cut") << "JH" << "120" << int(Msg::AnsYes) << QStringList{"100.00", "0.00", "0.00"} << false;
    QTest::newRow("receipt exact") << "JH" << "100" << 0 << QStringList{"100.00", "0.00", "0.00"} << false;
    QTest::newRow("receipt 80, Cancel") << "JH" << "80" << int(Msg::AnsCancel) << QStringList() << true;
    // The typed amount is rounded to 80.01 before the difference is taken, so the rest is 100 -
    // 80.01 = 19.99 and no part of a fen gets lost between the columns.
    QTest::newRow("receipt 80.005, Yes in whole fen") << "JH" << "80.005" << int(Msg::AnsYes)
                                                      << QStringList{"80.01", "0.00", "19.99"} << true;
    QTest::newRow("receipt 80.005, No in whole fen") << "JH" << "80.005" << int(Msg::AnsNo)
                                                     << QStringList{"80.01", "19.99", "0.00"} << true;
    // For a return the typed 30 becomes -30.00 and the rest of -50.00 is -20.00, so the difference
    // carries the bill's sign too.
    QTest::newRow("return 30, Yes") << "TH" << "30" << int(Msg::AnsYes) << QStringList{"-30.00", "0.00", "-20.00"} << true;
    QTest::newRow("return 30, No") << "TH" << "30" << int(Msg::AnsNo) << QStringList{"-30.00", "-20.00", "0.00"} << true;
    QTest::newRow("return 80 is cut") << "TH" << "80" << 0 << QStringList{"-50.00", "0.00", "0.00"} << false;
    QTest::newRow("zero refused") << "JH" << "0" << 0 << QStringList() << false;
}

void TestSettleWindows::byBillEntry()
{
    QFETCH(QString, bill);
    QFETCH(QString, typed);
    QFETCH(int, answer);
    QFETCH(QStringList, expected);
    QFETCH(bool, asked);
    receipt(conn(), JH1, {m("100")});
    // Both bills exist in all rows, although each row enters just one of them; the fixture's
    // return is 5 x 10 = 50.00.
    checkedReturn(conn(), TH1, JH1, m("5"), m("10"), QStringLiteral("D001"), QString());
    Msg::Script script;
    frmJK w;
    chooseSupplier(w, QStringLiteral("G01-一号供货商"));
    enter(w, 1, frmJK::ColForm, bill == QLatin1String("JH") ? JH1 : TH1);
    // Drops the messages of choosing the supplier and the bill, so the texts checked below come
    // from the amount entry alone.
    script.clear();
    if (answer)
        script.answer(answer);
    enter(w, 1, frmJK::ColSettle, typed);
    QCOMPARE(script.texts().contains(QStringLiteral("输入的结款金额不等于应结金额，是否将其差额作为抹零金额？")), asked);
    // Cancel and a zero amount both end here: the edit is marked cancelled and the cell keeps
    // 0.00. Only the zero has a message of its own; Cancel has shown just the question.
    if (expected.isEmpty()) {
        QVERIFY(w.mclsEdit->isCancelled());
        QCOMPARE(w.grdData->textMatrix(1, frmJK::ColSettle), QStringLiteral("0.00"));
        if (typed == QLatin1String("0"))
            QCOMPARE(script.texts(), (QStringList{"‘结款金额’应为大于0的数！！"}));
        return;
    }
    // The order is settled, still open, written off. The by-line test lists written off before
    // open, so rows cannot be copied between the two tables as they stand.
    QCOMPARE(cells(w.grdData, 1, {frmJK::ColSettle, frmJK::ColLast, frmJK::ColErase}), expected);
}

void TestSettleWindows::byBillRefusesAnotherSuppliersBill()
{
    receipt(conn(), JH1, {m("100")});
    receipt(conn(), QStringLiteral("JH202603020000021000"), {m("40")}, QStringLiteral("G02"));
    Msg::Script script;
    frmJK w;
    chooseSupplier(w, QStringLiteral("G01-一号供货商"));
    script.clear();
    enter(w, 1, frmJK::ColForm, QStringLiteral("JH202603020000021000"));
    QCOMPARE(script.texts(),
             (QStringList{"供货商‘G01-一号供货商’不存在‘JH202603020000021000’未结款单据！！"}));
    // The refused number must not stay in the cell; row 1 is used again for the supplier's own
    // bill below.
    QVERIFY(w.grdData->textMatrix(1, frmJK::ColForm).isEmpty());

    // A bill settled in part meanwhile: the save reads its due again and
    // asks for the amount anew.
    enter(w, 1, frmJK::ColForm, JH1);
    enter(w, 1, frmJK::ColSettle, QStringLiteral("100"));
    // The amounts after the number are due, settled, left open and written off: 100 = 40 + 60 + 0.
    // Saving alone is not enough here, the check that follows books it and brings the receipt's
    // due amount down to 60.
    saveJK(conn(), QStringLiteral("JK202603050000091000"), QStringLiteral("G01"), {{JH1, m("100"), m("40"), m("60"), Money()}});
    QCOMPARE(checkCmd(conn(), QStringLiteral("JKFormCheck"), QStringLiteral("JK202603050000091000")), 0);
    script.clear();
    w.cmdSave->click();
    QCOMPARE(script.texts(),
             (QStringList{"单据‘JH202603020000011000’的应结金额已改变，已重新读取，请重新输入结款金额！！"}));
    // 100 - 40 leaves 60.00 due. The 100 typed earlier is reset to 0.00, and the empty form number
    // shows that this save stored no bill.
    QCOMPARE(cells(w.grdData, 1, {frmJK::ColDue, frmJK::ColSettle}), (QStringList{"60.00", "0.00"}));
    QCOMPARE(w.txtFormNo->text(), QString());
}

// The line entered is that of a return, due -50.00. The expected order is paid, written off, open.
void TestSettleWindows::byLineEntry_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("expected");   // paid, written off, open; empty: refused
    QTest::newRow("30, Yes") << "30" << int(Msg::AnsYes) << QStringList{"-30.00", "-20.00", "0.00"};
    QTest::newRow("30, No") << "30" << int(Msg::AnsNo) << QStringList{"-30.00", "0.00", "-20.00"};
    QTest::newRow("70 is cut") << "70" << 0 << QStringList{"-50.00", "0.00", "0.00"};
    QTest::newRow("30.005, Yes in whole fen") << "30.005" << int(Msg::AnsYes) << QStringList{"-30.01", "-19.99", "0.00"};
    // The due amount is negative, yet a typed minus sign is refused: the user enters the size of
    // the amount and the window sets the sign.
    QTest::newRow("-5 refused") << "-5" << 0 << QStringList();
    // The test types "0" for this empty text. Unlike the by-bill window, this one accepts it with
    // Yes as a pure write-off: nothing paid, the whole 50.00 written off.
    QTest::newRow("nothing, Yes: written off") << "" << int(Msg::AnsYes) << QStringList{"0.00", "-50.00", "0.00"};
}

void TestSettleWindows::byLineEntry()
{
    QFETCH(QString, typed);
    QFETCH(int, answer);
    QFETCH(QStringList, expected);
    receipt(conn(), JH1, {m("100")});
    checkedReturn(conn(), TH1, JH1, m("5"), m("10"), QStringLiteral("D001"), QString());
    Msg::Script script;
    FrmGHSJkByMedi w;
    chooseSupplier(w, QStringLiteral("G01-一号供货商"));
    // Takes a return's number as well as a receipt's, and its result must be checked, since
    // without lines there is nothing to enter an amount on.
    QVERIFY(w.LoadReceiptLines(TH1));
    QCOMPARE(w.grdData->textMatrix(1, FrmGHSJkByMedi::ColDue), QStringLiteral("-50.00"));
    if (answer)
        script.answer(answer);
    enter(w, 1, FrmGHSJkByMedi::ColSettle, typed.isEmpty() ? QStringLiteral("0") : typed);
    if (expected.isEmpty()) {
        QCOMPARE(script.texts(), (QStringList{"‘结款金额’应为大于0的数！！"}));
        QVERIFY(w.mclsEdit->isCancelled());
        return;
    }
    QCOMPARE(cells(w.grdData, 1, {FrmGHSJkByMedi::ColSettle, FrmGHSJkByMedi::ColErase, FrmGHSJkByMedi::ColLast}), expected);
    // Saved and checked: the return line is settled as entered.
    script.clear();
    script.answer(Msg::AnsYes);
    w.cmdSave->click();
    QCOMPARE(script.texts().last(), QStringLiteral("单据复核成功！！"));
    // The cells show a return negative while its line is stored positive, so the sign is turned:
    // "-30.00" is compared as 30.
    const Money paid = -leadingMoney(expected[0]);
    const Money erased = -leadingMoney(expected[1]);
    QCOMPARE(Money::fromStored(conn().scalar(QStringLiteral("SELECT settlemoney FROM THFormDetail WHERE THFormNo = ?"), {TH1})),
             paid);
    // The supplier's totals move the opposite way to the stored line: 30 paid on a return counts
    // as -30 settled, and 20 written off as -20.
    QCOMPARE(ghsMoney(conn(), QStringLiteral("SettleMoney")), -paid);
    QCOMPARE(ghsMoney(conn(), QStringLiteral("EraseMoney")), -erased);
    // The return is closed only when nothing stays open. Answering No to 30 leaves -20.00, so the
    // flag must still be 0; the other accepted rows close it.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT jkover FROM THForm WHERE THFormNO = ?"), {TH1}).toInt(),
             leadingMoney(expected[2]).isZero() ? 1 : 0);

    // The printed bill of a return shows its amounts negative.
    QString text;
    FrmGHSJkByMedi::onPreview = [&](const Rpt::Report &r) { text = pdfText(r, m_store->env.file(QStringLiteral("jm.pdf"))); };
    w.cmdPrint->click();
    QVERIFY2(text.contains(QStringLiteral("进货单号：") + TH1), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("-50.00")), qPrintable(text));
}

// Another number typed into the box without Enter: the lines shown are still
// receipt A's, and so are the saved settlement and its booking.
void TestSettleWindows::byLineSavesTheShownBill()
{
    const QString JH2 = QStringLiteral("JH202603020000021000");
    receipt(conn(), JH1, {m("100")});
    receipt(conn(), JH2, {m("40")});
    Msg::Script script;
    FrmGHSJkByMedi w;
    chooseSupplier(w, QStringLiteral("G01-一号供货商"));
    QVERIFY(w.LoadReceiptLines(JH1));
    enter(w, 1, FrmGHSJkByMedi::ColSettle, QStringLiteral("100"));
    // Setting the text does not call the Enter handler, so box and grid now name different
    // receipts when the save starts.
    w.txtJHFormNo->setText(JH2);
    script.answer(Msg::AnsYes);
    w.cmdSave->click();
    QCOMPARE(script.texts(), (QStringList{"单据保存成功，是否复核！！", "单据复核成功！！"}));
    QCOMPARE(conn().scalar(QStringLiteral("SELECT jhformno FROM jkmform")).toString().trimmed(), JH1);
    // After the save the box is back on the receipt that was really saved.
    QCOMPARE(w.txtJHFormNo->text(), JH1);
    // openOf() gives an empty text once a bill has nothing open, so JH1 is settled in full while
    // JH2 still has its 40.00.
    QCOMPARE(openOf(JH1), QString());
    QCOMPARE(openOf(JH2), QStringLiteral("40.00"));
}

// Another supplier's receipt typed with Enter, settled at another workstation
// between this one finding it open and reading its lines: nothing is taken
// over, so the lines shown and the supplier saved stay receipt A's.
void TestSettleWindows::byLineKeepsTheSupplierOfTheShownLines()
{
    const QString JH2 = QStringLiteral("JH202603020000021000");
    receipt(conn(), JH1, {m("100")});
    receipt(conn(), JH2, {m("40")}, QStringLiteral("G02"));
    // A copy, not the pointer, because the entry under this name is replaced below and the
    // original is needed to put it back.
    const Command lookup = *DataEnv::command(QStringLiteral("VBrowJHNoJkover"));
    // Puts the original command back when the test ends, also when a failed check returns early.
    // cleanup() does not do this, so without it later cases would run the altered lookup.
    struct Restore {
        Command cmd;
        ~Restore() { DataEnv::addCommand(cmd); }
    } restore{lookup};
    // Calls the real lookup first and closes the receipt afterwards, but returns the earlier
    // result. The window is therefore told that JH2 is open and then finds no open lines on
    // reading it. JH2 is captured by value, since the registered procedure outlives this
    // function's variables.
    Procedures::add(QStringLiteral("TestLookupThenSettledElsewhere"), [JH2](Connection &c, QVariantList &args) {
        ProcResult found = Procedures::call(c, QStringLiteral("VBrowJHNoJkover"), args);
        c.exec(QStringLiteral("UPDATE JHFormDetail SET jkover = 1 WHERE JHFormNo = ?"), {JH2});
        c.exec(QStringLiteral("UPDATE JHForm SET jkover = 1 WHERE JHFormNo = ?"), {JH2});
        return found;
    });
    // Only the procedure name is changed; the rest of the command is copied from the original, so
    // the window calls it as before.
    Command raced = lookup;
    raced.text = QStringLiteral("TestLookupThenSettledElsewhere");
    DataEnv::addCommand(raced);

    Msg::Script script;
    FrmGHSJkByMedi w;
    chooseSupplier(w, QStringLiteral("G01-一号供货商"));
    QVERIFY(w.LoadReceiptLines(JH1));
    enter(w, 1, FrmGHSJkByMedi::ColSettle, QStringLiteral("100"));
    w.txtJHFormNo->setText(JH2);
    w.txtJHFormNo_KeyDown();
    QCOMPARE(script.texts(), (QStringList{"此供货商没有要结款的单据"}));
    // Number box and supplier box must fall back together. If either kept JH2 or G02, the save
    // below could book receipt A's lines to the wrong supplier.
    QCOMPARE(w.txtJHFormNo->text(), JH1);
    QCOMPARE(w.cboGHS->currentText(), QStringLiteral("G01-一号供货商"));
    script.clear();
    // No saves the bill without checking it, which is enough to read the stored supplier.
    script.answer(Msg::AnsNo);
    w.cmdSave->click();
    QCOMPARE(conn().scalar(QStringLiteral("SELECT ghsid FROM jkmform")).toString().trimmed(), QStringLiteral("G01"));
}

// Both windows save into the same list of bills, and each can load a bill the other one made. The
// receipt has two lines, 60 and 40: the invoice takes the first and the by-line settlement the
// second.
void TestSettleWindows::invoiceAndByLineShareTheirBills()
{
    receipt(conn(), JH1, {m("60"), m("40")});
    Msg::Script script;
    FrmJxFpGl inv;
    QCOMPARE(inv.grdData->textMatrix(0, FrmGHSJkByMedi::ColSettle), QStringLiteral("进项金额"));
    chooseSupplier(inv, QStringLiteral("G01-一号供货商"));
    // A typed number only moves on; lines come from the picker.
    inv.txtJHFormNo->setText(JH1);
    inv.txtJHFormNo_KeyDown();
    QVERIFY(inv.grdData->textMatrix(1, FrmGHSJkByMedi::ColMedi).isEmpty());
    QVERIFY(inv.LoadReceiptLines(JH1));
    enter(inv, 1, FrmGHSJkByMedi::ColSettle, QStringLiteral("60"));
    // Left unchecked on purpose, so the invoice is stored but not yet booked when the other window
    // opens the same receipt.
    script.answer(Msg::AnsNo);
    inv.cmdSave->click();
    const QString invoiceNo = inv.txtFormNo->text();
    QVERIFY(invoiceNo.startsWith(QLatin1String("JM")));

    FrmGHSJkByMedi byLine;
    QCOMPARE(byLine.grdData->textMatrix(0, FrmGHSJkByMedi::ColSettle), QStringLiteral("结款金额"));
    // A typed number takes its bill's supplier.
    byLine.txtJHFormNo->setText(JH1);
    byLine.txtJHFormNo_KeyDown();
    QCOMPARE(byLine.cboGHS->currentText(), QStringLiteral("G01-一号供货商"));
    QCOMPARE(byLine.grdData->textMatrix(2, FrmGHSJkByMedi::ColDue), QStringLiteral("40.00"));
    enter(byLine, 2, FrmGHSJkByMedi::ColSettle, QStringLiteral("40"));
    script.answer(Msg::AnsNo);
    byLine.cmdSave->click();
    const QString byLineNo = byLine.txtFormNo->text();

    const RowSet list = Procedures::call(conn(), QStringLiteral("Lsp_BrowJKmForm"), QVariantList{}).rows;
    QStringList listed;
    for (int i = 0; i < list.count(); ++i)
        listed << list.text(i, QStringLiteral("单据号"));
    QVERIFY(listed.contains(invoiceNo) && listed.contains(byLineNo));
    FrmGHSJkByMedi shown;
    shown.LoadBill(invoiceNo);
    QCOMPARE(shown.txtJHFormNo->text(), JH1);
    QCOMPARE(shown.grdData->textMatrix(1, FrmGHSJkByMedi::ColSettle), QStringLiteral("60.00"));
    FrmJxFpGl shownInv;
    shownInv.LoadBill(byLineNo);
    // The amount was entered on row 2 but stands on row 1 after loading, so the line that was left
    // without an amount does not come before it.
    QCOMPARE(shownInv.grdData->textMatrix(1, FrmGHSJkByMedi::ColSettle), QStringLiteral("40.00"));
}

// A checked invoice marks its receipt lines with its number and leaves every
// settled amount, settled flag and the supplier's balance alone: the payment
// can still be booked, and a paid receipt takes its invoice too.
void TestSettleWindows::invoiceIsRecordedNotPaid_data()
{
    QTest::addColumn<bool>("paidBefore");
    QTest::newRow("open receipt") << false;
    QTest::newRow("paid receipt") << true;
}

void TestSettleWindows::invoiceIsRecordedNotPaid()
{
    QFETCH(bool, paidBefore);
    // The receipt has a single line, which lets the queries below read JHFormDetail and JHForm
    // without naming a bill.
    receipt(conn(), JH1, {m("65")});
    // For the paid row the whole 65 is settled and checked first, so the invoice meets a receipt
    // that is already closed.
    if (paidBefore) {
        saveJK(conn(), QStringLiteral("JK202603050000011000"), QStringLiteral("G01"), {{JH1, m("65"), m("65"), Money(), Money()}});
        QCOMPARE(checkCmd(conn(), QStringLiteral("JKFormCheck"), QStringLiteral("JK202603050000011000")), 0);
    }
    // The values are taken after the optional payment, so the comparison at the end shows the
    // effect of the invoice alone.
    const Money settledBefore = ghsMoney(conn(), QStringLiteral("SettleMoney"));
    const QString linesBefore = conn().scalar(QStringLiteral("SELECT settlemoney || '/' || jkover FROM JHFormDetail")).toString();
    const QString headBefore = conn().scalar(QStringLiteral("SELECT settlemoney || '/' || jkover FROM JHForm")).toString();

    Msg::Script script;
    FrmJxFpGl inv;
    chooseSupplier(inv, QStringLiteral("G01-一号供货商"));
    QVERIFY(inv.LoadReceiptLines(JH1));
    // The full 65.00 is offered in both rows; what counts here is the amount without an invoice,
    // not the amount still unpaid.
    QCOMPARE(inv.grdData->textMatrix(1, FrmGHSJkByMedi::ColDue), QStringLiteral("65.00"));
    enter(inv, 1, FrmGHSJkByMedi::ColSettle, QStringLiteral("65"));
    script.clear();
    script.answer(Msg::AnsYes);
    inv.cmdSave->click();
    QCOMPARE(script.texts(), (QStringList{QStringLiteral("单据保存成功，是否复核！！"), QStringLiteral("单据复核成功！！")}));
    const QString invoiceNo = inv.txtFormNo->text();
    // The check writes the invoice's number into the receipt line, and that is the one change to
    // the receipt this test expects.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT fphm FROM JHFormDetail")).toString(), invoiceNo);
    QCOMPARE(ghsMoney(conn(), QStringLiteral("SettleMoney")), settledBefore);
    QCOMPARE(conn().scalar(QStringLiteral("SELECT settlemoney || '/' || jkover FROM JHFormDetail")).toString(), linesBefore);
    QCOMPARE(conn().scalar(QStringLiteral("SELECT settlemoney || '/' || jkover FROM JHForm")).toString(), headBefore);
    QCOMPARE(openOf(JH1), paidBefore ? QString() : QStringLiteral("65.00"));
}

void TestSettleWindows::clearMarkNeedsTheCheckRight()
{
    receipt(conn(), JH1, {m("60"), m("40")});
    // 80 is paid and 20 written off out of 100, so nothing stays open although the payment was
    // smaller than the bill.
    saveJK(conn(), QStringLiteral("JK202603050000011000"), QStringLiteral("G01"), {{JH1, m("100"), m("80"), Money(), m("20")}});
    QCOMPARE(checkCmd(conn(), QStringLiteral("JKFormCheck"), QStringLiteral("JK202603050000011000")), 0);
    Msg::Script script;
    Form3 f;
    f.TxtDh->setText(JH1);
    f.TxtMedi->setText(QStringLiteral("D003"));
    f.Text1->setText(QStringLiteral("B1"));
    // Both places are taken away before the click, counted from zero. The refusal must leave the
    // receipt closed, which is why openOf() is read right after the message.
    gCurUser.RightIndex[28] = QLatin1Char('0');
    gCurUser.RightIndex[29] = QLatin1Char('0');
    f.Command2_Click();
    QCOMPARE(script.texts(), (QStringList{"您没有复核权限！！"}));
    QCOMPARE(openOf(JH1), QString());
    gCurUser.RightIndex = QString(100, QLatin1Char('1'));
    script.clear();
    f.Command2_Click();
    QCOMPARE(script.texts(), (QStringList{"结款标志清除成功！"}));
    // Of the 100, only the 80 paid still counts: the 20 written off is open again, and the
    // supplier's written off total returns to zero.
    QCOMPARE(openOf(JH1), QStringLiteral("20.00"));
    QCOMPARE(ghsMoney(conn(), QStringLiteral("EraseMoney")), Money());
    script.clear();
    f.TxtDh->setText(JH1);
    f.TxtMedi->setText(QStringLiteral("D009"));
    f.Command2_Click();
    QCOMPARE(script.texts(), (QStringList{"没有找到可清除结款标志的进货明细！"}));
}

// The window tests the rights read at login; the store's are the ones that
// count: a user whose group lost the save right since is refused by the
// procedure, with its message, and nothing of the bill is written.
void TestSettleWindows::saveRefusedWhenTheStoreWithdrewTheRight()
{
    receipt(conn(), JH1, {m("50")});
    // The stored group lacks place 27, while gCurUser keeps the full rights from init() and
    // changes only its user number. The window therefore lets the save start and the refusal has
    // to come from the store.
    QString stored(100, QLatin1Char('1'));
    stored[27] = QLatin1Char('0');
    conn().exec(QStringLiteral("INSERT INTO UsersGroup (GroupID, GroupName, RightIndex) VALUES ('0093', '结款', ?)"), {stored});
    conn().exec(QStringLiteral("INSERT INTO Users (UserID, UserName, Enable, Password, GroupID) "
                               "VALUES ('0093', '李四', 1, 'x', '0093')"));
    gCurUser.UserID = QStringLiteral("0093");

    Msg::Script script;
    frmJK w;
    chooseSupplier(w, QStringLiteral("G01-一号供货商"));
    enter(w, 1, frmJK::ColForm, JH1);
    enter(w, 1, frmJK::ColSettle, QStringLiteral("50"));
    // This Yes would confirm the check if the save went through. Exactly one message is expected,
    // so the question is never reached.
    script.answer(Msg::AnsYes);
    w.cmdSave->click();
    QCOMPARE(script.texts().size(), 1);
    QVERIFY2(script.texts().first().contains(QStringLiteral("用户[0093]没有此权限！！")), qPrintable(script.texts().first()));
    // Head and lines are counted apart, so a save that stopped halfway would show up here.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM JKForm")).toInt(), 0);
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM JKFormDetail")).toInt(), 0);
    QCOMPARE(openOf(JH1), QStringLiteral("50.00"));
}

// The class with Q_OBJECT is declared in this source file and not in a header, so its moc code has
// to be included at the end, after the declaration.
QTEST_MAIN(TestSettleWindows)
#include "tst_settle_windows.moc"
