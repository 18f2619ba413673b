// The bill-window base against a store database: the state table, the number
// drawn at the first save, header and lines in one transaction, the check in
// one transaction with the save, and a window left as it was by a failure.
#include "BillWindow.h"
#include "clsEditGrid.h"
#include "DataEnv.h"
#include "DbError.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MessageService.h"
#include "Procedures.h"
#include "TestSupport.h"
#include "frmBrow.h"
#include "modCorvalis.h"

#include <QDateEdit>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>

namespace {
// The connection is looked up at each call and not kept in a static, so no reference taken in one
// test is used after init() has put a new store in place.
Connection &conn()
{
    return DataEnv::instance().Conn();
}

// What the test procedures saw, and where they are told to fail.
struct ProcLog {
    // One entry for each header call: 1 for an insert, 0 for an update. It is added before the
    // procedure writes, so it outlives a rollback and shows that the writer was reached even when
    // the store ends up with nothing.
    QList<int> newEdits;
    // The flag passed with each header call: 1 from the Save button, whose save stands alone, and
    // 0 from the Check button, where save and check share one transaction held by the window.
    QList<int> headerWithTrans;
    // Likewise for the check: 1 when it follows a committed save in a transaction of its own, 0
    // when it shares the transaction of the save.
    QList<int> checkWithTrans;
    // Bill numbers as the check received them, noted before it writes or refuses. After a rollback
    // this is where a test can still read the number that was drawn and given back.
    QStringList checkedNos;
    QString failLineOn;     // a drug code the line procedure refuses
    bool failCheck = false;
    bool failCheckCommit = false;   // the check writes a row its commit refuses
} gProcs;

void createTestSchema()
{
    // The key from TstBillMark to TstBillForm is deferred, so a row naming a missing bill passes
    // its INSERT and is refused only at COMMIT; failCheckCommit depends on that. TstBillFormDetail
    // has no key to the header, so only the procedures and the transaction keep lines and header
    // together. Quantity holds the typed quantity times 10000.
    conn().execScript(QStringLiteral(
        "CREATE TABLE TstBillForm (FormNo VARCHAR(20) PRIMARY KEY, Memo VARCHAR(200), UserID VARCHAR(4), "
        "CheckerID VARCHAR(4));\n"
        "CREATE TABLE TstBillFormDetail (FormNo VARCHAR(20), Seq INTEGER, MediID VARCHAR(20), Quantity BIGINT);\n"
        "CREATE TABLE TstBillMark (FormNo VARCHAR(20) REFERENCES TstBillForm (FormNo) DEFERRABLE INITIALLY DEFERRED)"));

    // Header: inserted at the first save, updated with its lines cleared at a
    // later one, so the bill holds exactly the lines sent after it.
    Procedures::add(QStringLiteral("tsp_TstBillFormAdd"), [](Connection &c, QVariantList &a) {
        // Arguments are read by position and must stay in the order TestBill::saveHeader sends
        // them: 0 number, 1 memo, 2 insert or update, 3 the transaction flag, 4 the user.
        const QString no = Procedures::argText(a, 0);
        const int newEdit = a.value(2).toInt();
        gProcs.newEdits << newEdit;
        gProcs.headerWithTrans << a.value(3).toInt();
        // On the Check button's road the window already holds a transaction when this one is
        // opened. failedCheckUndoesTheSave relies on the commit below not making the header
        // permanent there, since a later refusal must still undo it.
        Transaction t(c);
        if (newEdit == 1) {
            c.exec(QStringLiteral("INSERT INTO TstBillForm (FormNo, Memo, UserID, CheckerID) VALUES (?, ?, ?, '')"),
                   {no, Procedures::argText(a, 1), Procedures::argText(a, 4)});
        } else {
            // A count other than 1 means that no bill has this number. Stopping here keeps the
            // line procedure from storing lines that belong to no header, which the schema itself
            // would accept.
            if (c.exec(QStringLiteral("UPDATE TstBillForm SET Memo = ? WHERE FormNo = ?"), {Procedures::argText(a, 1), no}) != 1)
                throw DbError(QStringLiteral("单据不存在：") + no);
            // Without this, a bill saved as A1, B2 and saved again as C3, A1, D4 would hold five
            // lines. Clearing them also lets Seq start again at 1.
            c.exec(QStringLiteral("DELETE FROM TstBillFormDetail WHERE FormNo = ?"), {no});
        }
        t.commit();
        return ProcResult::ok();
    });
    Procedures::add(QStringLiteral("tsp_TstBillFormDetailAdd"), [](Connection &c, QVariantList &a) {
        const QString medi = Procedures::argText(a, 1);
        // The refusal comes at the named line, after the header and the lines before it were
        // written. With A1, BAD, C3 the store already holds the header and A1, so the rollback has
        // something real to undo.
        if (!gProcs.failLineOn.isEmpty() && medi == gProcs.failLineOn)
            throw DbError(QStringLiteral("药品不存在：") + medi);
        // Seq is the number of lines already stored plus one, so the first line gets 1 and the
        // third gets 3. The order of the calls thus becomes the order of the lines, provided the
        // header procedure has cleared the old ones first.
        c.exec(QStringLiteral("INSERT INTO TstBillFormDetail (FormNo, Seq, MediID, Quantity) "
                              "VALUES (?, (SELECT COUNT(*) + 1 FROM TstBillFormDetail WHERE FormNo = ?), ?, ?)"),
               {Procedures::argText(a, 0), Procedures::argText(a, 0), medi, a.value(2).toLongLong()});
        return ProcResult::ok();
    });
    // Check: marks the bill, then refuses when told to, after its write.
    Procedures::add(QStringLiteral("tsp_TstBillCheck"), [](Connection &c, QVariantList &a) {
        // Both notes are taken before any write, so a check that is refused further down still
        // leaves its trace in gProcs.
        gProcs.checkWithTrans << a.value(1).toInt();
        gProcs.checkedNos << Procedures::argText(a, 0);
        Transaction t(c);
        c.exec(QStringLiteral("UPDATE TstBillForm SET CheckerID = ? WHERE FormNo = ?"),
               {Procedures::argText(a, 2), Procedures::argText(a, 0)});
        // Thrown after the UPDATE and before the commit, so the checker's id is already written
        // and has to be rolled back with everything else in the transaction.
        if (gProcs.failCheck)
            throw DbError(QStringLiteral("库存不足，不能复核！"));
        // Refused only when the transaction commits.
        if (gProcs.failCheckCommit)
            c.exec(QStringLiteral("INSERT INTO TstBillMark (FormNo) VALUES ('NONE')"));
        t.commit();
        return ProcResult::ok();
    });
}

// A small bill: lines of drug code (column 1) and quantity (column 2).
class TestBill : public BillWindow {
public:
    // Both arguments are 1-based places in the user's RightIndex. A rightSave of 0 leaves saving
    // open: firstSaveDrawsTheNumberLaterSavesKeepIt saves with no right granted at all.
    // saveRightOnEveryPath passes a real right to turn the test on.
    explicit TestBill(int rightCheck = 19, int rightSave = 0)
    {
        BillConfig cfg(QStringLiteral("TstBillForm"), QStringLiteral("FormNo"));
        cfg.billKind = 8;
        cfg.rightCheck = rightCheck;
        cfg.rightSave = rightSave;
        cfg.caption = QStringLiteral("测试单据");
        cfg.title = QStringLiteral("测试单");
        // Error log entries are made of this name, a backslash and the routine, as in
        // frmTstBill\cmdSave_Click; failedSaveLeavesTheWindowAsItWas looks for that text.
        cfg.errModule = QStringLiteral("frmTstBill");
        cfg.operLogOpen = QStringLiteral("进入测试单管理系统！！");
        cfg.operLogClose = QStringLiteral("退出测试单管理系统！！");
        // Called from this constructor body, where TestBill's own overrides are already in force,
        // so its newGrid() and stateChanged() run for the opening state. Overrides of classes
        // derived from TestBill are not yet in force here, so a derived window cannot count on
        // them during opening.
        initWindow(cfg);
    }

    // Plays the part of a header box: saveHeader sends it and FlowBill::LoadBill fills it again.
    QString memo;
    bool testResult = true;
    bool testStockResult = true;
    // Counts the grids set up, so a test can tell that opening the window did it exactly once.
    int newGrids = 0;
    int browsed = 0;
    // The states in the order they were entered. The constructor already adds the opening state,
    // so a test that compares the whole list clears it first.
    QList<int> hookStates;
    // The next commit of a save loses the connection, before or after the
    // server committed.
    enum class Lost { No, BeforeCommit, AfterCommit } lost = Lost::No;

    void setLines(const QStringList &codes)
    {
        // Row 0 is the heading and the last row is the entry row, hence two rows more than codes.
        // Two codes make four rows: lines in rows 1 and 2 with quantities 1 and 2, and row 3 for
        // the next entry.
        grdData->setRows(codes.size() + 2);
        for (int i = 0; i < codes.size(); ++i) {
            grdData->setTextMatrix(i + 1, 1, codes[i]);
            grdData->setTextMatrix(i + 1, 2, QString::number(i + 1));
        }
        // Marks the bill changed and turns Save on. A saved bill has Save disabled, and click() on
        // a disabled button does nothing, so a second save in a test would otherwise never start.
        SetState(8);
    }

    bool Test() override
    {
        // The window gives its own reason and returns false. The base adds no text after it, as
        // refusedValidationWritesNothing finds this message alone.
        if (!testResult)
            Msg::info(QStringLiteral("请填写第1行单据明细的药品编码..."));
        return testResult;
    }
    bool TestStock() override
    {
        if (!testStockResult)
            Msg::info(QStringLiteral("请选择‘调拨来源’"));
        return testStockResult;
    }
    void saveHeader(const BillSaveArgs &a) override
    {
        // The order of these values is the order in which tsp_TstBillFormAdd picks them by index,
        // so both must change together.
        Procedures::call(conn(), QStringLiteral("tsp_TstBillFormAdd"),
                         {a.formNo, memo, a.newEdit, a.withTrans, a.operId});
    }
    void saveLine(const BillSaveArgs &a, int row) override
    {
        // Quantities are stored times 10000, so a 2 in the grid is stored as 20000 and
        // FlowBill::LoadBill divides it back. The last two values are sent along but not read by
        // the test procedure.
        Procedures::call(conn(), QStringLiteral("tsp_TstBillFormDetailAdd"),
                         {a.formNo, grdData->textMatrix(row, 1).trimmed(),
                          grdData->textMatrix(row, 2).toLongLong() * 10000, a.withTrans, a.operId});
    }
    bool applyCheck(int withTrans) override
    {
        // The number is taken from the box, so the base must have put a freshly drawn number there
        // before it calls this. A refusal arrives as a DbError from the procedure, which is why
        // the return value is always true.
        Procedures::call(conn(), QStringLiteral("tsp_TstBillCheck"),
                         {txtFormNo->text().trimmed(), withTrans, gCurUser.UserID});
        return true;
    }
    void newGrid() override
    {
        ++newGrids;
        // Column 0 holds the row number, column 1 the drug code and column 2 the quantity.
        grdData->setCols(3);
        BillWindow::newGrid();
    }
    void stateChanged(int state) override { hookStates << state; }
    void commitSave(Connection &c) override
    {
        // The ordinary case goes straight to the base. Otherwise the transaction is really
        // committed or really rolled back first, and then the same error is thrown in both cases,
        // so the base cannot tell them apart by the error and has to ask the store.
        if (lost == Lost::No)
            return BillWindow::commitSave(c);
        if (lost == Lost::AfterCommit)
            c.commit();
        else
            c.rollback();
        // Reset before the throw, so the loss happens once and the next save in the same test
        // commits normally.
        lost = Lost::No;
        // The connection is truly closed, so the base must open it again before it can look the
        // bill up; the test later checks that it is open.
        c.close();
        throw DbError(QStringLiteral("server closed the connection unexpectedly"));
    }
    // Only counts the call, which lets a test see whether the browse road went on after the
    // question.
    void browseBills() override { ++browsed; }
};

// Builds a RightIndex of 100 characters with '1' for each right granted. Rights count from 1 and
// the string from 0, so right 19 sets index 18 and right 76 sets index 75. The numbers must lie
// between 1 and 100.
QString rights(std::initializer_list<int> granted)
{
    QString r(100, QLatin1Char('0'));
    for (int n : granted)
        r[n - 1] = QLatin1Char('1');
    return r;
}

int headerCount()
{
    return conn().scalar(QStringLiteral("SELECT COUNT(*) FROM TstBillForm")).toInt();
}

// The codes in the order of Seq, so a comparison with the grid tests the order of the lines as
// well as their content.
QStringList savedLines(const QString &no)
{
    QStringList out;
    const RowSet rs = conn().query(
        QStringLiteral("SELECT MediID FROM TstBillFormDetail WHERE FormNo = ? ORDER BY Seq"), {no});
    for (int r = 0; r < rs.count(); ++r)
        out << rs.text(r, QStringLiteral("MediID"));
    return out;
}

// An unchecked bill gives an empty string, because the header procedure inserts '' as CheckerID.
QString checker(const QString &no)
{
    return conn().scalar(QStringLiteral("SELECT CheckerID FROM TstBillForm WHERE FormNo = ?"), {no}).toString();
}

// A window with steps of its own around the check: one between the save and
// the check inside the transaction, one after the commit.
class HookBill : public TestBill {
public:
    // Makes the step between save and check refuse, without any error from the store.
    bool refuseBefore = false;
    QStringList events;
    bool beforeCheckInTransaction() override
    {
        // The bill is written and not yet checked, inside the open transaction.
        events << QStringLiteral("before:%1:%2:%3")
                      .arg(conn().inTransaction())
                      .arg(headerCount())
                      .arg(checker(txtFormNo->text().trimmed()).isEmpty());
        // A box asked for inside a transaction is refused and recorded as a violation. The message
        // is therefore handed to notify(), and the test finds it among the boxes really shown.
        if (refuseBefore)
            notify([] { Msg::info(QStringLiteral("处方审核未通过，请重新确认！")); });
        return !refuseBefore;
    }
    void afterCheckCommitted() override
    {
        // Notes that no transaction is open and that the checker is already stored, as in
        // after:0:0002. The box below can be shown directly because the commit is over.
        events << QStringLiteral("after:%1:%2").arg(conn().inTransaction()).arg(checker(txtFormNo->text().trimmed()));
        Msg::info(QStringLiteral("after"));
    }
    // Yes to "save first?": save, then the check in a transaction of its own.
    bool saveAnswered() override
    {
        if (!SaveBill(1))
            return false;
        // The save is committed by now, so the window is put in the saved state before the check
        // is tried. A refusal then returns false and stops the action, while the bill stays on
        // file, unchecked.
        SetState(3);
        return checkInOwnTransaction();
    }
};

// A window on the base's shared flows: its Save offers the check, its
// browse lists and loads through the flows, its print dispatches.
class FlowBill : public TestBill {
public:
    using TestBill::TestBill;
    // A log of which print routine ran with which number, and of the grid's row count when a load
    // has finished.
    QStringList printed;
    // Whether the window offers a quality record to print besides the bill.
    bool withRecord = true;
    void cmdSave_Click() override { saveClickThenOfferCheck(); }
    bool saveAnswered() override { return saveThenOfferCheck(1); }
    void browseBills() override
    {
        // The flow lists what the query returns and hands the number of the chosen bill to the
        // last lambda, so loading from the list and calling LoadBill directly take the same path.
        browseAndLoad([] { return conn().query(QStringLiteral("SELECT FormNo, Memo FROM TstBillForm ORDER BY FormNo")); },
                      QStringLiteral("测试单"), {1500, 1500}, {1, 1}, [this](const QString &no) { LoadBill(no); });
    }
    bool LoadBill(const QString &no)
    {
        // Fills in the window's own parts of a load and leaves their order to loadBillWith: find
        // the header, read the lines, show each of them, then report that all is shown. The
        // lambdas that hold this are handed over for this one call.
        BillLoad load;
        load.header = [](const QString &n) {
            return conn().query(QStringLiteral("SELECT FormNo, Memo, CheckerID FROM TstBillForm WHERE FormNo = ?"), {n});
        };
        load.lines = [](const QString &n) {
            // Ordered by Seq so that the lines come back in the order they were saved; without it
            // the store may return them in another order.
            return conn().query(QStringLiteral("SELECT MediID, Quantity FROM TstBillFormDetail WHERE FormNo = ? ORDER BY Seq"),
                                {n});
        };
        load.showHeader = [this](const RowSet &head) {
            txtFormNo->setText(head.text(0, QStringLiteral("FormNo")));
            memo = head.text(0, QStringLiteral("Memo"));
        };
        // i counts the result from 0 and row is the grid row it goes to, one further because of
        // the heading: the third line, i = 2, lands in row 3.
        load.showLine = [this](const RowSet &lines, int i, int row) {
            grdData->setTextMatrix(row, 1, lines.text(i, QStringLiteral("MediID")));
            // The reverse of saveLine: 20000 in the store is shown as 2.
            grdData->setTextMatrix(row, 2, QString::number(lines.value(i, QStringLiteral("Quantity")).toLongLong() / 10000));
        };
        // Runs once for a completed load and notes the grid size, 5 for a bill of three lines. A
        // load that finds no bill adds no entry.
        load.shown = [this](const RowSet &, const RowSet &) { printed << QStringLiteral("shown:%1").arg(grdData->rows()); };
        return loadBillWith(no, load);
    }
    void cmdPrint_Click()
    {
        // Left empty when the window has no record. The flow then prints the bill even where the
        // setting asks for the record, as the row "no record in this window" shows.
        std::function<void(const QString &)> record;
        if (withRecord)
            record = [this](const QString &no) { printed << QStringLiteral("record:") + no; };
        printBillOrRecord([this](const QString &no) {
            // Noted before the throw, so the test can see that this routine was the one chosen
            // even though the print failed.
            printed << QStringLiteral("bill:") + no;
            if (no == QLatin1String("FAIL"))
                throw DbError(QStringLiteral("打印失败"));
        }, record);
    }
};

// A window that does not write its lines of quantity 0 (column 2): it says
// so in lineRows, or, as a faulty window might, only leaves them out in
// saveLine. Its Save and "save first?" go plainly (the base's) or offer the
// check (the shared flow).
class ZeroQtyBill : public FlowBill {
public:
    // True sends Save and "save first?" through the shared flows that offer the check, false
    // through the base's plain ones.
    bool flows = false;
    // True makes lineRows report lines of quantity 0 as if they would be written, while saveLine
    // still drops them. The base can then notice an empty bill only from what the store holds.
    bool faulty = false;
    // Compares the text, not a number: only "0", with or without blanks around it, counts. An
    // empty quantity cell does not.
    static bool zero(const FlexGrid *g, int row) { return g->textMatrix(row, 2).trimmed() == QLatin1String("0"); }
    QVector<int> lineRows() const override
    {
        QVector<int> rows;
        // Narrows the rows the base would send, so the base's own rules about the heading and the
        // entry row still hold here.
        for (int r : BillWindow::lineRows())
            if (faulty || !zero(grdData, r))
                rows << r;
        return rows;
    }
    void saveLine(const BillSaveArgs &a, int row) override
    {
        // Drops the line without an error, so to the caller a dropped line looks like a written
        // one.
        if (!zero(grdData, row))
            TestBill::saveLine(a, row);
    }
    void cmdSave_Click() override
    {
        if (flows)
            saveClickThenOfferCheck();
        else
            BillWindow::cmdSave_Click();
    }
    bool saveAnswered() override { return flows ? saveThenOfferCheck(1) : BillWindow::saveAnswered(); }
    // Back to counting calls in place of FlowBill's real list, because takeRoad reads browsed to
    // see whether the browse road went on.
    void browseBills() override { ++browsed; }
    // Every line's quantity set to `qty`.
    void setQuantities(int qty)
    {
        // Stops at rows() - 2, the last line before the entry row. With two lines the grid has
        // four rows, so rows 1 and 2 are set and row 3 is left alone.
        for (int r = 1; r <= grdData->rows() - 2; ++r)
            grdData->setTextMatrix(r, 2, QString::number(qty));
    }
    QStringList lines() const
    {
        QStringList out;
        // Goes up to the entry row as well, so the comparison also catches text left there or a
        // row added. Two lines of quantity 0 give "A1:0", "B2:0" and a last entry for the entry
        // row.
        for (int r = 1; r < grdData->rows(); ++r)
            out << grdData->textMatrix(r, 1) + QLatin1Char(':') + grdData->textMatrix(r, 2);
        return out;
    }
};

// A picture of the number counters as "type=number" texts. Taken before and after an action, two
// equal lists show that no number was used up, or that one drawn was given back.
QStringList counters()
{
    QStringList out;
    const RowSet rs = conn().query(QStringLiteral("SELECT FormType, FormNo FROM FormNoBase ORDER BY FormType"));
    for (int r = 0; r < rs.count(); ++r)
        out << rs.text(r, QStringLiteral("FormType")) + QLatin1Char('=') + rs.text(r, QStringLiteral("FormNo"));
    return out;
}

using ButtonList = QList<bool>;
// The order is save, new, delete, check, browse, print, and the lists in stateTable_data must
// follow it.
ButtonList buttons(const BillWindow &w)
{
    return {w.cmdSave->isEnabled(), w.cmdNew->isEnabled(),   w.cmdDelete->isEnabled(),
            w.cmdCheck->isEnabled(), w.cmdBrow->isEnabled(), w.cmdPrint->isEnabled()};
}
}

// Qt Test runs the private slots as tests in the order they are declared. A slot whose name ends
// in _data supplies the rows for the test of the same name, so the two names must stay in step.
class TestBillBase : public QObject {
    Q_OBJECT
private slots:
    // Run before each test and again before each of its data rows, with cleanup() after it, so a
    // row starts from a new store and does not see the bills of the row before.
    void init();
    void cleanup();

    void stateTable_data();
    void stateTable();
    void openingStartsANewBill();
    void firstSaveDrawsTheNumberLaterSavesKeepIt();
    void refusedValidationWritesNothing_data();
    void refusedValidationWritesNothing();
    void noBoxInsideATransaction();
    void failedSaveLeavesTheWindowAsItWas_data();
    void failedSaveLeavesTheWindowAsItWas();
    void noNumberDrawnShowsNoEarlierError_data();
    void noNumberDrawnShowsNoEarlierError();
    void checkButton();
    void failedCheckUndoesTheSave();
    void checkAfterSaveQuestion_data();
    void checkAfterSaveQuestion();
    void checkWithoutRight();
    void stepsAroundTheCheck_data();
    void stepsAroundTheCheck();
    void failedCommitOfTheCheckAfterASave();
    void connectionLostDuringTheCommit_data();
    void connectionLostDuringTheCommit();
    void saveRightOnEveryPath_data();
    void saveRightOnEveryPath();
    void questionsBeforeNewAndClose_data();
    void questionsBeforeNewAndClose();
    void closingAskOnlyWhatASaveWouldKeep_data();
    void closingAskOnlyWhatASaveWouldKeep();
    void branchGridEditRight_data();
    void branchGridEditRight();
    void saveThenOfferCheck_data();
    void saveThenOfferCheck();
    void loadBillWith();
    void browseAndLoad();
    void printBillOrRecord_data();
    void printBillOrRecord();
    // Every road that saves refuses a bill none of whose lines would be
    // stored, before anything is written, or by what the store holds.
    void noBillWithoutALine_data();
    void noBillWithoutALine();
    // The same roads still save a bill with a line among lines of quantity 0.
    void aLineAmongEmptyOnesIsSaved_data();
    void aLineAmongEmptyOnesIsSaved();

private:
    // Held by pointer so that each test can have its own store, created in init() and destroyed in
    // cleanup().
    std::unique_ptr<TestStore> m_store;
};

void TestBillBase::init()
{
    // The store comes first, since createTestSchema() already works on its connection.
    m_store = std::make_unique<TestStore>();
    createTestSchema();
    // The tables are new with each store, but gProcs and the globals below outlive it. They are
    // set back here, so a failure switch, a foreign shop id or other rights from an earlier test
    // cannot leak into this one.
    gProcs = ProcLog();
    gShopId = QStringLiteral("1000");
    gCurUser = LoginUser();
    gCurUser.UserID = QStringLiteral("0002");
    gCurUser.UserName = QStringLiteral("张三");
    // The check right that TestBill asks for by default. With it the Save button asks whether to
    // check the bill; tests that want a plain save take it away.
    gCurUser.RightIndex = rights({19});
}

void TestBillBase::cleanup()
{
    m_store.reset();
    gCurUser = LoginUser();
}

void TestBillBase::stateTable_data()
{
    QTest::addColumn<QList<int>>("states");   // entered in this order
    QTest::addColumn<bool>("checkRight");
    // save, new, delete, check, browse, print
    QTest::addColumn<ButtonList>("enabled");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<bool>("stamp");
    QTest::addColumn<bool>("formInfo");

    // The buttons of a bill that can still be edited: everything but print. States 1 and 8 of a
    // new bill and state 2 of a saved one share it.
    const ButtonList all{true, true, true, true, true, false};
    QTest::newRow("1 new") << QList<int>{1} << true << all << "NEW" << false << false << true;
    QTest::newRow("1 new, no check right") << QList<int>{1} << false
                                           << ButtonList{true, true, true, false, true, false} << "NEW" << false
                                           << false << true;
    QTest::newRow("8 changed again") << QList<int>{1, 8} << true << all << "NEW" << true << false << true;
    QTest::newRow("3 saved") << QList<int>{1, 8, 3} << true << ButtonList{false, true, true, true, true, false}
                             << "EDIT" << false << false << true;
    QTest::newRow("3 saved, no check right") << QList<int>{1, 8, 3} << false
                                             << ButtonList{false, true, true, false, true, false} << "EDIT" << false
                                             << false << true;
    QTest::newRow("2 changed after saved") << QList<int>{1, 3, 2} << true << all << "EDIT" << true << false << true;
    // Checking turns save, delete, check and the form information off and print on, and shows the
    // stamp.
    QTest::newRow("4 checked") << QList<int>{1, 3, 4} << true << ButtonList{false, true, false, false, true, true}
                               << "EDIT" << false << true << false;
    // State 8 on a checked bill brings back Save and Check and marks it changed, but what the
    // check left otherwise stays: the stamp, print on, delete off, form information locked.
    QTest::newRow("8 after checked") << QList<int>{1, 3, 4, 8} << true
                                     << ButtonList{true, true, false, true, true, true} << "EDIT" << true << true
                                     << false;
    QTest::newRow("8 after checked, no check right") << QList<int>{1, 3, 4, 8} << false
                                                     << ButtonList{true, true, false, false, true, true} << "EDIT"
                                                     << true << true << false;
    // States 2 and 8 differ after a check only in the print button: 2 turns it off and 8 leaves it
    // on.
    QTest::newRow("2 after checked disables print") << QList<int>{1, 3, 4, 2} << true
                                                    << ButtonList{true, true, false, true, true, false} << "EDIT"
                                                    << true << true << false;
    // Going back to the saved state removes the marks of the check: the stamp goes, the form
    // information opens and delete is on again.
    QTest::newRow("3 after checked") << QList<int>{1, 3, 4, 8, 3} << true
                                     << ButtonList{false, true, true, true, true, false} << "EDIT" << false << false
                                     << true;
}

void TestBillBase::stateTable()
{
    QFETCH(QList<int>, states);
    QFETCH(bool, checkRight);
    QFETCH(ButtonList, enabled);
    QFETCH(QString, mode);
    QFETCH(bool, changed);
    QFETCH(bool, stamp);
    QFETCH(bool, formInfo);

    // Set before the window is built, as the constructor already enters state 1 and with it
    // decides about the Check button.
    gCurUser.RightIndex = checkRight ? rights({19}) : rights({});
    TestBill w;
    // Drops the opening state recorded by the constructor, so the list compared at the end holds
    // only the states of this row.
    w.hookStates.clear();
    for (int s : states)
        w.SetState(s);
    QCOMPARE(buttons(w), enabled);
    QCOMPARE(w.saveMode(), mode);
    QCOMPARE(w.changed(), changed);
    QCOMPARE(!w.imgCheck->isHidden(), stamp);
    QCOMPARE(w.fraFormInfo->isEnabled(), formInfo);
    QVERIFY(!w.fraDJ->isEnabled());
    QCOMPARE(w.state(), states.last());
    QCOMPARE(w.hookStates, states);   // the window's extras run after every state
}

void TestBillBase::openingStartsANewBill()
{
    // Takes the place of the dialogs for the test: what would be shown is recorded, questions take
    // their reply from the queued answers, and boxes asked for inside a transaction go to
    // violations().
    Msg::Script script;
    TestBill w;
    QCOMPARE(w.state(), 1);
    QCOMPARE(w.newGrids, 1);
    // The heading and one entry row, with no lines yet.
    QCOMPARE(w.grdData->rows(), 2);
    QVERIFY(w.txtFormNo->text().isEmpty());
    QCOMPARE(w.txtUsers->text(), QStringLiteral("0002-张三"));
    QCOMPARE(w.dtpCreateDate->date(), QDate::currentDate());
    QCOMPARE(w.windowTitle(), QStringLiteral("测试单据"));
    QVERIFY(w.lblShopName->text().endsWith(QStringLiteral("测试单")));
    QVERIFY(script.shown().isEmpty());

    // A new bill empties the grid behind the editor: an open editor is closed.
    w.grdData->setRow(1);
    w.grdData->setCol(1);
    w.mclsEdit->ShowText('A', 1, 13, true, false);
    QVERIFY(w.mclsEdit->isInputting());
    w.SetState(1);
    QVERIFY(!w.mclsEdit->isInputting());
    QVERIFY(w.txtInput1->isHidden());

    // An unchanged bill closes without a question, so no answer is queued. Closing also writes the
    // second of the two log entries read below.
    QVERIFY(w.close());
    const RowSet log = conn().query(QStringLiteral("SELECT Operation FROM OperationLog ORDER BY LogID"));
    QCOMPARE(log.count(), 2);
    QCOMPARE(log.text(0, QStringLiteral("Operation")), QStringLiteral("进入测试单管理系统！！"));
    QCOMPARE(log.text(1, QStringLiteral("Operation")), QStringLiteral("退出测试单管理系统！！"));
}

void TestBillBase::firstSaveDrawsTheNumberLaterSavesKeepIt()
{
    gCurUser.RightIndex = rights({});   // no check right: no question
    Msg::Script script;
    TestBill w;
    w.setLines({QStringLiteral("A1"), QStringLiteral("B2")});
    w.cmdSave->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("单据保存成功！！")});
    const QString no = w.txtFormNo->text();
    // The number starts with letters for the kind of bill and ends with the shop id set in init().
    QVERIFY2(no.startsWith(QStringLiteral("TJ")) && no.endsWith(QStringLiteral("1000")), qPrintable(no));
    QCOMPARE(w.state(), 3);
    QCOMPARE(w.saveMode(), QStringLiteral("EDIT"));
    QVERIFY(!w.changed());
    QCOMPARE(gProcs.newEdits, QList<int>{1});
    QCOMPARE(gProcs.headerWithTrans, QList<int>{1});
    QCOMPARE(savedLines(no), (QStringList{QStringLiteral("A1"), QStringLiteral("B2")}));

    // A second save keeps the number and leaves exactly the lines sent.
    w.setLines({QStringLiteral("C3"), QStringLiteral("A1"), QStringLiteral("D4")});
    w.cmdSave->click();
    QCOMPARE(w.txtFormNo->text(), no);
    // The second header call is an update, so the bill keeps its number and its one header row.
    QCOMPARE(gProcs.newEdits, (QList<int>{1, 0}));
    QCOMPARE(headerCount(), 1);
    QCOMPARE(savedLines(no), (QStringList{QStringLiteral("C3"), QStringLiteral("A1"), QStringLiteral("D4")}));

    // Row 1 alone is sent when the grid has two rows.
    w.setLines({QStringLiteral("E5")});
    // setLines makes three rows for one code; cutting off the entry row leaves the heading and the
    // line. Counting lines as rows - 2 would give 0 here, yet the line in row 1 must still be
    // stored.
    w.grdData->setRows(2);
    w.cmdSave->click();
    QCOMPARE(savedLines(no), QStringList{QStringLiteral("E5")});
}

void TestBillBase::refusedValidationWritesNothing_data()
{
    QTest::addColumn<bool>("fromCheck");
    QTest::newRow("save button") << false;
    QTest::newRow("check button") << true;
}

void TestBillBase::refusedValidationWritesNothing()
{
    QFETCH(bool, fromCheck);
    Msg::Script script;
    TestBill w;
    w.setLines({QStringLiteral("A1")});
    w.testResult = false;
    (fromCheck ? w.cmdCheck : w.cmdSave)->click();
    QVERIFY(script.violations().isEmpty());
    QCOMPARE(script.texts(), QStringList{QStringLiteral("请填写第1行单据明细的药品编码...")});
    QVERIFY(w.txtFormNo->text().isEmpty());
    // An empty list shows that the refusal came before the header procedure was called, not
    // through a rollback afterwards.
    QVERIFY(gProcs.newEdits.isEmpty());
    QCOMPARE(w.state(), 8);
    QVERIFY(w.cmdSave->isEnabled());
    QVERIFY(w.cmdCheck->isEnabled());
}

// A box asked for inside an open transaction is refused and recorded; the
// base's failures above are all shown after their rollback.
void TestBillBase::noBoxInsideATransaction()
{
    Msg::Script script;
    script.answer(Msg::AnsNo);
    // The transaction is opened by hand, with no window involved, so the rule is tested on Msg
    // itself.
    conn().begin();
    QCOMPARE(Msg::box(QStringLiteral("继续？"), Msg::YesNo, Msg::Question, QStringLiteral("提示")), int(Msg::AnsNo));
    conn().rollback();
    QVERIFY(script.shown().isEmpty());
    QCOMPARE(script.violations().size(), 1);
    QCOMPARE(script.violations()[0].text, QStringLiteral("继续？"));
    // With the transaction over, the same script shows boxes again, and the count of violations
    // stays at one.
    Msg::info(QStringLiteral("好"));
    QCOMPARE(script.texts(), QStringList{QStringLiteral("好")});
    QCOMPARE(script.violations().size(), 1);
}

void TestBillBase::failedSaveLeavesTheWindowAsItWas_data()
{
    QTest::addColumn<bool>("fromCheck");   // the Check button, else the Save button
    QTest::addColumn<bool>("savedBefore");
    QTest::newRow("save button, new bill") << false << false;
    QTest::newRow("save button, saved bill changed again") << false << true;
    QTest::newRow("check button, new bill") << true << false;
    QTest::newRow("check button, saved bill changed again") << true << true;
}

void TestBillBase::failedSaveLeavesTheWindowAsItWas()
{
    QFETCH(bool, fromCheck);
    QFETCH(bool, savedBefore);
    gCurUser.RightIndex = rights({19});
    Msg::Script script;
    TestBill w;
    QString no;
    if (savedBefore) {
        w.setLines({QStringLiteral("A1"), QStringLiteral("B2")});
        // With the check right the Save button asks about the check. No leaves the bill saved in
        // state 3, the start this row needs.
        script.answer(Msg::AnsNo);   // no check after the save
        w.cmdSave->click();
        no = w.txtFormNo->text();
        QVERIFY(!no.isEmpty());
        QCOMPARE(w.state(), 3);
    }
    w.setLines({QStringLiteral("A1"), QStringLiteral("BAD"), QStringLiteral("C3")});
    // The refused code is the second line, so the header and A1 are written before the failure.
    // For a saved bill the old lines have been deleted as well by then.
    gProcs.failLineOn = QStringLiteral("BAD");
    const QString modeBefore = w.saveMode();
    script.clear();
    (fromCheck ? w.cmdCheck : w.cmdSave)->click();

    QVERIFY(script.violations().isEmpty());
    QCOMPARE(script.texts().value(0), QStringLiteral("药品不存在：BAD"));
    QCOMPARE(script.shown().value(0).title, QStringLiteral("提示"));
    QCOMPARE(script.shown().size(), 1);
    // For a new bill no is still empty, so this one comparison covers both cases: no number kept,
    // or the old number kept.
    QCOMPARE(w.txtFormNo->text(), no);      // a number drawn in the failed save is forgotten
    QCOMPARE(w.state(), 8);
    QCOMPARE(w.saveMode(), modeBefore);
    QVERIFY(w.changed());
    QVERIFY(w.cmdSave->isEnabled());
    QVERIFY(w.cmdCheck->isEnabled());
    QVERIFY(w.imgCheck->isHidden());
    if (savedBefore) {
        QCOMPARE(headerCount(), 1);
        // The header procedure had already deleted these lines for the update; that they are back
        // shows the whole save was one transaction.
        QCOMPARE(savedLines(no), (QStringList{QStringLiteral("A1"), QStringLiteral("B2")}));
    } else {
        QCOMPARE(headerCount(), 0);
        QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM TstBillFormDetail")).toInt(), 0);
    }
    // The error log names the window and the routine.
    QFile log(m_store->env.file(QStringLiteral("Error.txt")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString entry = QString::fromLocal8Bit(log.readAll());
    QVERIFY(entry.contains(QStringLiteral("frmTstBill\\") + (fromCheck ? "cmdCheck_Click" : "cmdSave_Click")));

    // The same bill saves once the line is put right, with the number it
    // would have had.
    gProcs.failLineOn.clear();
    // Without the check right no question follows the save, so the success message is the only
    // box.
    gCurUser.RightIndex = rights({});
    script.clear();
    w.cmdSave->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("单据保存成功！！")});
    QCOMPARE(savedLines(w.txtFormNo->text()),
             (QStringList{QStringLiteral("A1"), QStringLiteral("BAD"), QStringLiteral("C3")}));
    // A new bill is inserted again because its first header was rolled back; a saved one is
    // updated.
    QCOMPARE(gProcs.newEdits.last(), savedBefore ? 0 : 1);
}

void TestBillBase::noNumberDrawnShowsNoEarlierError_data()
{
    QTest::addColumn<bool>("fromCheck");
    QTest::newRow("save button") << false;
    QTest::newRow("check button") << true;
}

// A number that cannot be drawn for a reason of its own (a store id longer
// than the counter's) is reported as a failed save, never with the text of
// an earlier, unrelated failure of the connection.
void TestBillBase::noNumberDrawnShowsNoEarlierError()
{
    QFETCH(bool, fromCheck);
    Msg::Script script;
    TestBill w;
    w.setLines({QStringLiteral("A1")});
    // Leaves an unrelated error text on the connection, which the next lines confirm is really
    // there. Without it the test could not show that the old text is kept out of the message.
    QVERIFY_THROWS_EXCEPTION(DbError, conn().exec(QStringLiteral("SELECT NoSuchColumn FROM TstBillForm")));
    const QStringList earlier = conn().lastErrors();
    QVERIFY(!earlier.isEmpty());
    // Five characters in place of four, which makes drawing the number fail without an error from
    // the store. init() sets the id back for the next test.
    gShopId = QStringLiteral("10001");
    (fromCheck ? w.cmdCheck : w.cmdSave)->click();
    QVERIFY(script.violations().isEmpty());
    QCOMPARE(script.texts(), QStringList{QStringLiteral("保存单据时，数据存储失败！！")});
    QCOMPARE(headerCount(), 0);
    QVERIFY(w.txtFormNo->text().isEmpty());
    QCOMPARE(w.state(), 8);
    QVERIFY(w.changed());
    QVERIFY(!conn().inTransaction());
}

void TestBillBase::checkButton()
{
    Msg::Script script;
    TestBill w;
    // The bill has never been saved, so one click on Check has to draw the number, write header
    // and lines and check the bill.
    w.setLines({QStringLiteral("A1")});
    w.cmdCheck->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("单据复核成功！！")});
    const QString no = w.txtFormNo->text();
    QVERIFY(!no.isEmpty());
    QCOMPARE(checker(no), QStringLiteral("0002"));
    QCOMPARE(w.state(), 4);
    QVERIFY(!w.imgCheck->isHidden());
    QVERIFY(!w.cmdCheck->isEnabled());
    QVERIFY(w.cmdPrint->isEnabled());
    // One transaction held by the window: both calls were told so.
    QCOMPARE(gProcs.headerWithTrans, QList<int>{0});
    QCOMPARE(gProcs.checkWithTrans, QList<int>{0});
    QVERIFY(!conn().inTransaction());
}

void TestBillBase::failedCheckUndoesTheSave()
{
    Msg::Script script;
    TestBill w;
    w.setLines({QStringLiteral("A1"), QStringLiteral("B2")});
    gProcs.failCheck = true;
    w.cmdCheck->click();
    QVERIFY(script.violations().isEmpty());
    // Two boxes after the rollback: first the reason given by the procedure, then the general text
    // that nothing was stored.
    QCOMPARE(script.texts(),
             (QStringList{QStringLiteral("库存不足，不能复核！"), QStringLiteral("复核单据时，数据存储失败！！")}));
    QCOMPARE(script.shown()[1].title, QStringLiteral("错误"));
    QCOMPARE(headerCount(), 0);
    QVERIFY(w.txtFormNo->text().isEmpty());
    QCOMPARE(w.state(), 8);
    QCOMPARE(w.saveMode(), QStringLiteral("NEW"));
    QVERIFY(w.changed());
    QVERIFY(w.cmdCheck->isEnabled());
    QVERIFY(w.imgCheck->isHidden());
    QVERIFY(!conn().inTransaction());

    // The number given back is drawn again by the next check, which succeeds.
    const QString givenBack = gProcs.checkedNos.value(0);
    QVERIFY(!givenBack.isEmpty());
    gProcs.failCheck = false;
    script.clear();
    w.cmdCheck->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("单据复核成功！！")});
    // The same number again shows that the counter was rolled back together with the bill, leaving
    // no gap.
    QCOMPARE(w.txtFormNo->text(), givenBack);
    QCOMPARE(checker(givenBack), QStringLiteral("0002"));
}

void TestBillBase::checkAfterSaveQuestion_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("checkFails");
    QTest::addColumn<int>("state");
    QTest::addColumn<QStringList>("texts");
    const QString q = QStringLiteral("是否要对此单据进行复核？！");
    QTest::newRow("no") << int(Msg::AnsNo) << false << 3 << QStringList{q};
    QTest::newRow("yes") << int(Msg::AnsYes) << false << 4 << QStringList{q, QStringLiteral("单据复核成功！！")};
    // Here a refused check gives only the reason of the procedure. The shared flow in
    // saveThenOfferCheck adds the general failure text to it.
    QTest::newRow("yes, check refused") << int(Msg::AnsYes) << true << 3
                                        << QStringList{q, QStringLiteral("库存不足，不能复核！")};
}

void TestBillBase::checkAfterSaveQuestion()
{
    QFETCH(int, answer);
    QFETCH(bool, checkFails);
    QFETCH(int, state);
    QFETCH(QStringList, texts);
    Msg::Script script;
    TestBill w;
    w.setLines({QStringLiteral("A1")});
    gProcs.failCheck = checkFails;
    script.answer(answer);
    w.cmdSave->click();
    QCOMPARE(script.texts(), texts);
    QCOMPARE(script.shown()[0].buttons, int(Msg::YesNo));
    QCOMPARE(script.shown()[0].icon, int(Msg::Question));
    const QString no = w.txtFormNo->text();
    // The bill stays saved whatever the check did.
    QCOMPARE(headerCount(), 1);
    QCOMPARE(savedLines(no), QStringList{QStringLiteral("A1")});
    QCOMPARE(w.state(), state);
    // Only state 4 goes with a stored checker; a refused check must have undone its UPDATE.
    QCOMPARE(checker(no), state == 4 ? QStringLiteral("0002") : QString());
    QVERIFY(!w.cmdSave->isEnabled());
    QCOMPARE(w.saveMode(), QStringLiteral("EDIT"));
    if (answer == Msg::AnsYes)
        QCOMPARE(gProcs.checkWithTrans, QList<int>{1});
    QVERIFY(!conn().inTransaction());
}

void TestBillBase::stepsAroundTheCheck_data()
{
    QTest::addColumn<bool>("saveFirst");
    QTest::addColumn<bool>("refuse");
    QTest::newRow("check button") << false << false;
    QTest::newRow("check button, refused between") << false << true;
    QTest::newRow("save first") << true << false;
    QTest::newRow("save first, refused between") << true << true;
}

// Both roads run the step between save and check inside the transaction and
// the step after the commit outside it; a refusal between rolls back (the
// Check button's road: nothing stored, no "storing failed") and skips the
// step after.
void TestBillBase::stepsAroundTheCheck()
{
    QFETCH(bool, saveFirst);
    QFETCH(bool, refuse);
    Msg::Script script;
    HookBill w;
    w.setLines({QStringLiteral("A1")});
    w.refuseBefore = refuse;
    if (saveFirst) {
        // The Yes leads to HookBill::saveAnswered, which saves, commits and then checks in a
        // second transaction.
        script.answer(Msg::AnsYes);   // save before the new bill
        w.cmdNew->click();
    } else {
        w.cmdCheck->click();
    }
    QVERIFY(!conn().inTransaction());
    // In a transaction, one header on file, no checker yet. On the Check road the header is the
    // uncommitted one of the same transaction; on the save-first road it was committed just
    // before.
    QCOMPARE(w.events.value(0), QStringLiteral("before:1:1:1"));
    QStringList texts;
    if (saveFirst)
        texts << QStringLiteral("新建前是否保存单据？");
    if (refuse) {
        QCOMPARE(w.events.size(), 1);
        texts << QStringLiteral("处方审核未通过，请重新确认！");
        QCOMPARE(script.texts(), texts);
        // The saved bill stays saved on the save-first road, unchecked.
        QCOMPARE(headerCount(), saveFirst ? 1 : 0);
        // The check procedure was never called: the refusal stops the road before it, not after.
        QVERIFY(gProcs.checkedNos.isEmpty());
        if (!saveFirst) {
            QVERIFY(w.txtFormNo->text().isEmpty());
            QVERIFY(w.changed());
            QVERIFY(w.cmdCheck->isEnabled());
        }
        return;
    }
    QCOMPARE(w.events.size(), 2);
    QCOMPARE(w.events[1], QStringLiteral("after:0:0002"));
    texts << QStringLiteral("after");
    // Only the Check button reports success. On the save-first road the user asked for a new bill,
    // so the action goes on without that box.
    if (!saveFirst)
        texts << QStringLiteral("单据复核成功！！");
    QCOMPARE(script.texts(), texts);
}

void TestBillBase::checkWithoutRight()
{
    gCurUser.RightIndex = rights({});
    Msg::Script script;
    TestBill w;
    w.setLines({QStringLiteral("A1")});
    w.cmdCheck->setEnabled(true);   // enabled by hand: the button still tests the right
    w.cmdCheck->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("您没有复核权限！！")});
    QCOMPARE(headerCount(), 0);
    QVERIFY(w.cmdCheck->isEnabled());
    QCOMPARE(w.state(), 8);
}

// The check after a save fails only when its transaction commits: the user is
// told, and the window is the saved bill it was before the check.
void TestBillBase::failedCommitOfTheCheckAfterASave()
{
    Msg::Script script;
    TestBill w;
    w.setLines({QStringLiteral("A1")});
    gProcs.failCheckCommit = true;
    script.answer(Msg::AnsYes);
    w.cmdSave->click();
    QVERIFY(script.violations().isEmpty());
    // No procedure refused anything, so there is no reason to show and the general text stands
    // alone after the question. Compare checkAfterSaveQuestion, where the reason of the procedure
    // is shown.
    QCOMPARE(script.texts(),
             (QStringList{QStringLiteral("是否要对此单据进行复核？！"), QStringLiteral("复核单据时，数据存储失败！！")}));
    const QString no = w.txtFormNo->text();
    QCOMPARE(headerCount(), 1);
    QCOMPARE(checker(no), QString());
    QCOMPARE(w.state(), 3);
    QVERIFY(!w.changed());
    QCOMPARE(w.saveMode(), QStringLiteral("EDIT"));
    QVERIFY(!w.cmdSave->isEnabled());
    QVERIFY(w.cmdCheck->isEnabled());
    QVERIFY(w.imgCheck->isHidden());
    QVERIFY(!conn().inTransaction());

    // The check goes through once the cause is gone.
    gProcs.failCheckCommit = false;
    script.clear();
    w.cmdCheck->click();
    QCOMPARE(script.texts(), QStringList{QStringLiteral("单据复核成功！！")});
    QCOMPARE(checker(no), QStringLiteral("0002"));
}

void TestBillBase::connectionLostDuringTheCommit_data()
{
    QTest::addColumn<bool>("fromCheck");
    QTest::addColumn<bool>("committed");   // the server committed before the connection was lost
    QTest::newRow("save, committed") << false << true;
    QTest::newRow("save, not committed") << false << false;
    QTest::newRow("check, committed") << true << true;
    QTest::newRow("check, not committed") << true << false;
}

// The outcome of a commit whose connection was lost is looked up: a new bill
// found under its number was saved and is reported so; the next save then
// writes the same bill again, never a second one.
void TestBillBase::connectionLostDuringTheCommit()
{
    QFETCH(bool, fromCheck);
    QFETCH(bool, committed);
    // The Save rows run without the check right, so no question mixes with the messages compared
    // below.
    gCurUser.RightIndex = fromCheck ? rights({19}) : rights({});
    Msg::Script script;
    TestBill w;
    w.setLines({QStringLiteral("A1")});
    w.lost = committed ? TestBill::Lost::AfterCommit : TestBill::Lost::BeforeCommit;
    (fromCheck ? w.cmdCheck : w.cmdSave)->click();
    QVERIFY(script.violations().isEmpty());
    // commitSave closed the connection, so the base must have opened it again to look for the
    // bill.
    QVERIFY(conn().isOpen());
    QVERIFY(!conn().inTransaction());
    if (committed) {
        // The commit threw an error, yet success is reported, because the bill was found under its
        // number.
        QCOMPARE(script.texts(), QStringList{fromCheck ? QStringLiteral("单据复核成功！！") : QStringLiteral("单据保存成功！！")});
        const QString no = w.txtFormNo->text();
        QVERIFY(!no.isEmpty());
        QCOMPARE(w.state(), fromCheck ? 4 : 3);
        QVERIFY(!w.changed());
        QCOMPARE(headerCount(), 1);
        QCOMPARE(checker(no), fromCheck ? QStringLiteral("0002") : QString());
        // Saved again after a change: the same bill.
        gCurUser.RightIndex = rights({});
        // setLines also puts the window in state 8, which turns Save on again, after a check too.
        w.setLines({QStringLiteral("B2")});
        script.clear();
        w.cmdSave->click();
        QCOMPARE(script.texts(), QStringList{QStringLiteral("单据保存成功！！")});
        QCOMPARE(w.txtFormNo->text(), no);
        // Still one header: the window took the bill as saved, so this save was an update and not
        // an insert under a new number.
        QCOMPARE(headerCount(), 1);
        QCOMPARE(savedLines(no), QStringList{QStringLiteral("B2")});
    } else {
        // The Check button shows its general text, the Save button the text of the error itself.
        QCOMPARE(script.texts(), QStringList{fromCheck ? QStringLiteral("复核单据时，数据存储失败！！")
                                                       : QStringLiteral("server closed the connection unexpectedly")});
        QVERIFY(w.txtFormNo->text().isEmpty());
        QCOMPARE(w.state(), 8);
        QVERIFY(w.changed());
        QCOMPARE(headerCount(), 0);
        // The number given back is drawn again.
        gCurUser.RightIndex = rights({});
        script.clear();
        // The lines are not entered again; the window still holds them and still counts as
        // changed, so the click alone is enough.
        w.cmdSave->click();
        QCOMPARE(script.texts(), QStringList{QStringLiteral("单据保存成功！！")});
        QCOMPARE(headerCount(), 1);
    }
}

void TestBillBase::saveRightOnEveryPath_data()
{
    QTest::addColumn<QString>("action");   // "new", "close", "browse" or "save"
    for (const char *what : {"new", "close", "browse", "save"})
        QTest::addRow("%s", what) << QString::fromLatin1(what);
}

// Without the window's save right nothing saves: the Save button says so, and
// Yes to a "save first?" question is refused and stops the action.
void TestBillBase::saveRightOnEveryPath()
{
    QFETCH(QString, action);
    // Any right other than the check right 19 would do; it is passed to the window and later
    // granted to the user.
    constexpr int RightSave = 76;
    gCurUser.RightIndex = rights({19});
    Msg::Script script;
    TestBill w(19, RightSave);
    w.setLines({QStringLiteral("A1")});
    script.answer(Msg::AnsYes);
    bool wentOn = false;
    if (action == QLatin1String("close")) {
        wentOn = w.close();
    } else if (action == QLatin1String("new")) {
        w.cmdNew->click();
        wentOn = w.state() == 1;
    } else if (action == QLatin1String("browse")) {
        w.cmdBrow->click();
        wentOn = w.browsed == 1;
    } else {
        w.cmdSave->setEnabled(true);   // enabled by hand: the button still tests the right
        w.cmdSave->click();
    }
    // The last text is compared because the "save first?" question comes before the refusal on
    // three of the four roads.
    QCOMPARE(script.texts().value(script.texts().size() - 1),
             action == QLatin1String("save") ? QStringLiteral("您没有保存权限！！") : QStringLiteral("你没有此权限！！"));
    QVERIFY(!wentOn);
    QCOMPARE(headerCount(), 0);
    QVERIFY(gProcs.newEdits.isEmpty());
    QCOMPARE(w.state(), 8);
    QVERIFY(w.changed());
    // Called directly, without a button or a question, to show that SaveBill tests the right
    // itself.
    QVERIFY(!w.SaveBill(1));
    QCOMPARE(headerCount(), 0);

    // With the right, Yes saves.
    gCurUser.RightIndex = rights({19, RightSave});
    script.clear();
    // On the "save first?" roads Yes is the reply to that question. For the Save button the first
    // question is the one about the check, so Yes goes there. Either way one header is stored.
    script.answer(Msg::AnsYes).answer(Msg::AnsNo);
    if (action == QLatin1String("close"))
        QVERIFY(w.close());
    else if (action == QLatin1String("new"))
        w.cmdNew->click();
    else if (action == QLatin1String("browse"))
        w.cmdBrow->click();
    else
        w.cmdSave->click();
    QCOMPARE(headerCount(), 1);
}

void TestBillBase::closingAskOnlyWhatASaveWouldKeep_data()
{
    QTest::addColumn<QString>("bill");   // what the window holds when it is closed
    QTest::addColumn<bool>("asks");
    QTest::newRow("new, boxes written while starting it") << "fresh" << false;
    QTest::newRow("new, a line typed") << "line" << true;
    QTest::newRow("saved, changed again") << "saved" << true;
}

// A window that marks its new bill changed while starting it (as the counter
// does) still closes untouched without a question; a line or a saved bill asks.
void TestBillBase::closingAskOnlyWhatASaveWouldKeep()
{
    QFETCH(QString, bill);
    QFETCH(bool, asks);
    Msg::Script script;
    TestBill w;
    w.setChanged(true);
    if (bill == QLatin1String("line")) {
        w.grdData->setTextMatrix(1, 1, QStringLiteral("A1"));
        w.setChanged(true);
    } else if (bill == QLatin1String("saved")) {
        w.setLines({QStringLiteral("A1")});
        w.cmdSave->click();
        QVERIFY(!w.txtFormNo->text().isEmpty());
        w.SetState(8);
    }
    script.clear();
    // Cancel keeps the window open if the question comes. If it does not, the answer stays unused
    // and the window closes, so close() returns the opposite of asks.
    script.answer(Msg::AnsCancel);
    QCOMPARE(w.close(), !asks);
    QCOMPARE(script.texts(), asks ? QStringList{QStringLiteral("数据已经改变,退出前是否保存单据？")} : QStringList());
}

void TestBillBase::questionsBeforeNewAndClose_data()
{
    QTest::addColumn<QString>("action");    // "new", "close" or "browse"
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("saveFails");
    QTest::addColumn<bool>("stockTestFails");   // the warehouse test the Save button runs first
    QTest::addColumn<bool>("goesOn");       // New ran / the window closed / the list opened
    QTest::addColumn<int>("headers");

    // Five rows for each action. Only a save that succeeds and a No let the action go on; No
    // leaves nothing stored, while a failed save, refused warehouses and Cancel all keep the bill
    // in the window.
    for (const char *what : {"new", "close", "browse"}) {
        QTest::addRow("%s, yes", what) << QString::fromLatin1(what) << int(Msg::AnsYes) << false << false << true << 1;
        QTest::addRow("%s, yes, save fails", what) << QString::fromLatin1(what) << int(Msg::AnsYes) << true << false
                                                   << false << 0;
        QTest::addRow("%s, yes, warehouses refused", what) << QString::fromLatin1(what) << int(Msg::AnsYes) << false
                                                           << true << false << 0;
        QTest::addRow("%s, no", what) << QString::fromLatin1(what) << int(Msg::AnsNo) << false << false << true << 0;
        QTest::addRow("%s, cancel", what) << QString::fromLatin1(what) << int(Msg::AnsCancel) << false << false << false
                                          << 0;
    }
}

void TestBillBase::questionsBeforeNewAndClose()
{
    QFETCH(QString, action);
    QFETCH(int, answer);
    QFETCH(bool, saveFails);
    QFETCH(bool, stockTestFails);
    QFETCH(bool, goesOn);
    QFETCH(int, headers);
    Msg::Script script;
    TestBill w;
    w.setLines({QStringLiteral("A1"), QStringLiteral("B2")});
    // The second line is refused, so the first has been written and the header count of 0 depends
    // on the rollback.
    if (saveFails)
        gProcs.failLineOn = QStringLiteral("B2");
    w.testStockResult = !stockTestFails;
    script.answer(answer);
    bool wentOn = false;
    QString question;
    if (action == QLatin1String("close")) {
        wentOn = w.close();
        question = QStringLiteral("数据已经改变,退出前是否保存单据？");
    } else if (action == QLatin1String("new")) {
        w.cmdNew->click();
        // State 1 is the state of a new bill; a window that was stopped is still in state 8.
        wentOn = w.state() == 1;
        question = QStringLiteral("新建前是否保存单据？");
    } else {
        w.cmdBrow->click();
        wentOn = w.browsed == 1;
        question = QStringLiteral("浏览前是否保存单据？");
    }
    QCOMPARE(script.texts().value(0), question);
    QCOMPARE(script.shown()[0].buttons, int(Msg::YesNoCancel));
    QCOMPARE(wentOn, goesOn);
    QCOMPARE(headerCount(), headers);
    if (stockTestFails)
        QCOMPARE(script.texts().value(1), QStringLiteral("请选择‘调拨来源’"));
    if (!goesOn) {
        // Still the bill as it was, lines and all.
        QCOMPARE(w.state(), 8);
        QVERIFY(w.changed());
        QVERIFY(w.txtFormNo->text().isEmpty());
        QCOMPARE(w.grdData->textMatrix(2, 1), QStringLiteral("B2"));
    } else if (action == QLatin1String("new")) {
        QVERIFY(w.txtFormNo->text().isEmpty());
        QCOMPARE(w.grdData->rows(), 2);
        QVERIFY(!w.changed());
    }
    // An unchanged bill asks nothing.
    script.clear();
    // Set by hand so that the roads that kept their changed bill are tested here as well. No
    // answer is queued, since neither button may ask.
    w.setChanged(false);
    w.cmdNew->click();
    w.cmdBrow->click();
    QVERIFY(script.shown().isEmpty());
}

void TestBillBase::branchGridEditRight_data()
{
    QTest::addColumn<QString>("shop");
    QTest::addColumn<bool>("right80");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("editable");
    // The head office may edit the grid in both rows, checked bill or not. A branch needs the
    // right, and even with it a checked bill stays closed.
    QTest::newRow("head office") << "1000" << false << false << true;
    QTest::newRow("head office, checked bill") << "1000" << false << true << true;
    QTest::newRow("branch without the right") << "1001" << false << false << false;
    QTest::newRow("branch with the right") << "1001" << true << false << true;
    QTest::newRow("branch with the right, checked bill") << "1001" << true << true << false;
}

void TestBillBase::branchGridEditRight()
{
    QFETCH(QString, shop);
    QFETCH(bool, right80);
    QFETCH(bool, checked);
    QFETCH(bool, editable);
    gShopId = shop;
    // User "0001" gets nothing from its id any more; only the right counts.
    gCurUser.UserID = QStringLiteral("0001");
    gCurUser.RightIndex = right80 ? rights({19, RightBranchGridEdit}) : rights({19});
    Msg::Script script;
    TestBill w;
    // Entering state 4 is enough to make the window treat the bill as checked; nothing needs to be
    // saved for it.
    if (checked)
        w.SetState(4);
    QCOMPARE(w.gridEditable(), editable);
}

void TestBillBase::saveThenOfferCheck_data()
{
    QTest::addColumn<bool>("checkRight");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("checkFails");
    QTest::addColumn<int>("state");
    QTest::addColumn<QStringList>("texts");
    const QString ask = QStringLiteral("单据保存成功，是否复核！！");
    const QString saved = QStringLiteral("单据保存成功！！");
    // An answer of 0 means that none is queued, because without the check right no question is
    // due.
    QTest::newRow("no check right") << false << 0 << false << 3 << QStringList{saved};
    // After a No the plain success message still follows; after a Yes the message about the check
    // takes its place.
    QTest::newRow("no") << true << int(Msg::AnsNo) << false << 3 << QStringList{ask, saved};
    QTest::newRow("yes") << true << int(Msg::AnsYes) << false << 4 << QStringList{ask, QStringLiteral("单据复核成功！！")};
    QTest::newRow("yes, check refused")
        << true << int(Msg::AnsYes) << true << 3
        << QStringList{ask, QStringLiteral("库存不足，不能复核！"), QStringLiteral("复核单据时，数据存储失败！！")};
}

// Save, then the check offered: once committed the bill stays saved whatever
// the check does, and the Save button stays off on a saved bill.
void TestBillBase::saveThenOfferCheck()
{
    QFETCH(bool, checkRight);
    QFETCH(int, answer);
    QFETCH(bool, checkFails);
    QFETCH(int, state);
    QFETCH(QStringList, texts);
    gCurUser.RightIndex = checkRight ? rights({19}) : rights({});
    Msg::Script script;
    FlowBill w;
    w.setLines({QStringLiteral("A1"), QStringLiteral("B2")});
    gProcs.failCheck = checkFails;
    if (answer)
        script.answer(answer);
    w.cmdSave->click();
    QCOMPARE(script.texts(), texts);
    QVERIFY(script.violations().isEmpty());
    const QString no = w.txtFormNo->text();
    QCOMPARE(headerCount(), 1);
    QCOMPARE(savedLines(no), (QStringList{QStringLiteral("A1"), QStringLiteral("B2")}));
    QCOMPARE(w.state(), state);
    QCOMPARE(checker(no), state == 4 ? QStringLiteral("0002") : QString());
    // Only a Yes reaches the check, and it then runs in a transaction of its own, because the save
    // is already committed.
    QCOMPARE(gProcs.checkWithTrans, answer == Msg::AnsYes ? QList<int>{1} : QList<int>{});
    QVERIFY(!w.cmdSave->isEnabled());
    QVERIFY(!conn().inTransaction());
}

// Header and lines through the window's procedures; the grid holds one row a
// line and the entry row; a checked bill is shown checked; a missing bill
// changes nothing.
void TestBillBase::loadBillWith()
{
    Msg::Script script;
    {
        // This window lives only in the inner block, so what the second window shows can have come
        // only from the store.
        FlowBill w;
        w.memo = QStringLiteral("备注");
        w.setLines({QStringLiteral("A1"), QStringLiteral("B2"), QStringLiteral("C3")});
        script.answer(Msg::AnsNo);
        w.cmdSave->click();
    }
    const QString no = conn().scalar(QStringLiteral("SELECT FormNo FROM TstBillForm")).toString();
    FlowBill w;
    // An unsaved line, so that the failed loads below can be seen to leave the grid and the state
    // alone.
    w.setLines({QStringLiteral("X9")});
    QVERIFY(!w.LoadBill(QStringLiteral("NONE")));
    QCOMPARE(w.grdData->textMatrix(1, 1), QStringLiteral("X9"));
    QCOMPARE(w.state(), 8);
    QVERIFY(!w.LoadBill(QStringLiteral("  ")));

    // The blank in front is removed before the lookup, and the box then shows the number as
    // stored.
    QVERIFY(w.LoadBill(QLatin1Char(' ') + no));
    QCOMPARE(w.txtFormNo->text(), no);
    QCOMPARE(w.memo, QStringLiteral("备注"));
    // The heading, three lines and the entry row.
    QCOMPARE(w.grdData->rows(), 5);
    QCOMPARE(w.grdData->textMatrix(3, 1), QStringLiteral("C3"));
    QCOMPARE(w.grdData->textMatrix(2, 2), QStringLiteral("2"));
    QCOMPARE(w.grdData->textMatrix(4, 1), QString());
    // Column 0 is not set by showLine; the row number comes from the base.
    QCOMPARE(w.grdData->textMatrix(2, 0), QStringLiteral("2"));
    // One entry only: the two loads that found nothing did not reach shown.
    QCOMPARE(w.printed, QStringList{QStringLiteral("shown:5")});
    QCOMPARE(w.state(), 3);
    QVERIFY(!w.changed());
    QCOMPARE(w.saveMode(), QStringLiteral("EDIT"));

    // The bill is checked behind the window's back, so the window can learn of it only by loading
    // the bill again.
    conn().exec(QStringLiteral("UPDATE TstBillForm SET CheckerID = '0002'"));
    QVERIFY(w.LoadBill(no));
    QCOMPARE(w.state(), 4);
    QVERIFY(!w.imgCheck->isHidden());
}

void TestBillBase::browseAndLoad()
{
    Msg::Script script;
    {
        FlowBill w;
        w.setLines({QStringLiteral("A1")});
        script.answer(Msg::AnsNo);
        w.cmdSave->click();
    }
    FlowBill w;
    // Plays the user in the list: picks the first bill and presses OK. It must be set before the
    // click.
    frmBrow::onShown = [](frmBrow &b) {
        b.grdData->setRow(1);
        b.cmdOK_Click();
    };
    w.cmdBrow->click();
    // The hook is static and would otherwise act on lists opened by later tests.
    frmBrow::onShown = nullptr;
    QVERIFY(!w.txtFormNo->text().isEmpty());
    QCOMPARE(w.grdData->textMatrix(1, 1), QStringLiteral("A1"));
    QCOMPARE(w.state(), 3);
}

void TestBillBase::printBillOrRecord_data()
{
    QTest::addColumn<int>("gspReport");
    QTest::addColumn<bool>("withRecord");
    QTest::addColumn<QString>("no");
    QTest::addColumn<QString>("printed");
    // The blanks around the number are removed before it reaches the print routine.
    QTest::newRow("bill") << 0 << true << " A1 " << "bill:A1";
    QTest::newRow("quality record") << 1 << true << "A1" << "record:A1";
    QTest::newRow("no record in this window") << 1 << false << "A1" << "bill:A1";
    QTest::newRow("failed print") << 0 << true << "FAIL" << "bill:FAIL";
}

void TestBillBase::printBillOrRecord()
{
    QFETCH(int, gspReport);
    QFETCH(bool, withRecord);
    QFETCH(QString, no);
    QFETCH(QString, printed);
    // init() does not set GSPReport, so the test keeps the old value and puts it back before the
    // first QCOMPARE. A failing QCOMPARE leaves the function at once and would skip a restore
    // placed after it.
    const int before = gSysPara.GSPReport;
    gSysPara.GSPReport = gspReport;
    Msg::Script script;
    FlowBill w;
    w.withRecord = withRecord;
    w.txtFormNo->setText(no);
    w.cmdPrint_Click();
    gSysPara.GSPReport = before;
    QCOMPARE(w.printed, QStringList{printed});
    // A failed print is logged, never left with its button off.
    QVERIFY(w.cmdPrint->isEnabled());
    // The error of the failed print goes to the log without a box.
    QVERIFY(script.texts().isEmpty());
}


namespace {
// Takes `road` on the window: the Save or Check button, or a "save first?"
// question (new bill, browse, close) answered yes. Returns whether the
// window went on (new bill started, list shown, window closed).
bool takeRoad(ZeroQtyBill &w, const QString &road)
{
    // Save and Check have nothing to go on to, so for them the result is false whatever happened
    // to the bill. Callers must look at the store for that.
    if (road == QLatin1String("save"))
        w.cmdSave->click();
    else if (road == QLatin1String("check"))
        w.cmdCheck->click();
    else if (road == QLatin1String("new"))
        w.cmdNew->click();
    else if (road == QLatin1String("browse"))
        w.cmdBrow->click();
    else if (road == QLatin1String("close"))
        return w.close();
    return (road == QLatin1String("new") && w.state() == 1) || (road == QLatin1String("browse") && w.browsed > 0);
}

void addRoads(const char *what, bool savedBefore)
{
    // Four roads with two flows and two kinds of writer make 16 rows, and Check with one flow adds
    // 2, so one call adds 18. The caller must have declared the columns road, flows, faulty and
    // savedBefore in this order.
    for (const char *road : {"save", "check", "new", "browse", "close"}) {
        for (bool flows : {false, true}) {
            // The Check button writes in its own transaction whatever the flow.
            if (flows && QByteArray(road) == "check")
                continue;
            for (bool faulty : {false, true}) {
                const QByteArray name = QByteArray(what) + ", " + road + (flows ? ", check offered" : "")
                                        + (faulty ? ", lines left out by the writer" : "");
                QTest::newRow(name.constData()) << QString::fromLatin1(road) << flows << faulty << savedBefore;
            }
        }
    }
}
}

void TestBillBase::noBillWithoutALine_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<bool>("flows");
    QTest::addColumn<bool>("faulty");
    QTest::addColumn<bool>("savedBefore");
    addRoads("new bill", false);
    addRoads("saved bill", true);
}

void TestBillBase::noBillWithoutALine()
{
    QFETCH(QString, road);
    QFETCH(bool, flows);
    QFETCH(bool, faulty);
    QFETCH(bool, savedBefore);
    Msg::Script script;
    // Queues a Yes at the moment a question appears, so the test need not know how many questions
    // a road asks. Boxes with only an OK button need no answer.
    script.onShow = [&script](const Msg::Request &r) {
        if (r.buttons != Msg::OK)
            script.answer(Msg::AnsYes);
    };
    ZeroQtyBill w;
    w.flows = flows;
    w.faulty = faulty;
    QString no;
    if (savedBefore) {
        w.setLines({QStringLiteral("A1"), QStringLiteral("B2")});
        // The first save takes the plain flow without the check right, so it asks nothing and
        // leaves the bill saved and unchecked. Flow and right are put back afterwards for the road
        // under test.
        w.flows = false;
        gCurUser.RightIndex = rights({});   // saved, not checked
        w.cmdSave->click();
        gCurUser.RightIndex = rights({19});
        w.flows = flows;
        no = w.txtFormNo->text();
        QVERIFY(!no.isEmpty());
        QCOMPARE(savedLines(no), (QStringList{QStringLiteral("A1"), QStringLiteral("B2")}));
    } else {
        w.setLines({QStringLiteral("A1"), QStringLiteral("B2")});
    }
    // Nothing given on any line, and the bill counts as changed.
    w.setQuantities(0);
    // State 2 is a saved bill changed again, state 8 a new bill with changes; both turn Save and
    // Check on, so each road can be taken.
    w.SetState(savedBefore ? 2 : 8);
    const QStringList lines = w.lines();
    // Taken after the preparing save, which may itself have used a number.
    const QStringList countersBefore = counters();
    const QString modeBefore = w.saveMode();
    const int stateBefore = w.state();
    script.clear();
    gProcs.newEdits.clear();

    const bool wentOn = takeRoad(w, road);

    QVERIFY2(script.violations().isEmpty(), qPrintable(script.violations().value(0).text));
    // Said once and as the last box: no second message, and no offer to check a bill that was not
    // stored.
    QCOMPARE(script.texts().count(QStringLiteral("请先输入数据！！")), 1);
    QCOMPARE(script.texts().last(), QStringLiteral("请先输入数据！！"));
    QVERIFY(!wentOn);
    // Nothing stored: no header of a new bill, the saved bill's lines as they were.
    QCOMPARE(headerCount(), savedBefore ? 1 : 0);
    if (savedBefore)
        QCOMPARE(savedLines(no), (QStringList{QStringLiteral("A1"), QStringLiteral("B2")}));
    QVERIFY(gProcs.checkedNos.isEmpty());
    // Only the faulty window reached the writers (and the store refused).
    QCOMPARE(gProcs.newEdits.isEmpty(), !faulty);
    // No number drawn, or none kept.
    QCOMPARE(counters(), countersBefore);
    // The window keeps the bill as it was.
    QCOMPARE(w.txtFormNo->text(), no);
    QCOMPARE(w.state(), stateBefore);
    QCOMPARE(w.saveMode(), modeBefore);
    QVERIFY(w.changed());
    QCOMPARE(w.lines(), lines);
    QVERIFY(w.imgCheck->isHidden());
}

void TestBillBase::aLineAmongEmptyOnesIsSaved_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<bool>("flows");
    QTest::addColumn<bool>("faulty");
    QTest::addColumn<bool>("savedBefore");
    // Four columns are declared although the test reads only three, because addRoads fills
    // savedBefore as well.
    addRoads("new bill", false);
}

void TestBillBase::aLineAmongEmptyOnesIsSaved()
{
    QFETCH(QString, road);
    QFETCH(bool, flows);
    QFETCH(bool, faulty);
    Msg::Script script;
    // The check offered after a save is declined: the bill stays saved.
    script.onShow = [&script](const Msg::Request &r) {
        // Told apart by their text: the two offers to check get No, other questions such as "save
        // first?" get Yes.
        if (r.buttons != Msg::OK)
            script.answer(r.text == QStringLiteral("单据保存成功，是否复核！！")
                                  || r.text == QStringLiteral("是否要对此单据进行复核？！")
                              ? Msg::AnsNo
                              : Msg::AnsYes);
    };
    ZeroQtyBill w;
    w.flows = flows;
    w.faulty = faulty;
    w.setLines({QStringLiteral("A1"), QStringLiteral("B2"), QStringLiteral("C3")});
    w.setQuantities(0);
    // Only the middle line gets a quantity, so the rows before and after it must both be passed
    // over.
    w.grdData->setTextMatrix(2, 2, QStringLiteral("4"));
    w.SetState(8);

    // The result is ignored, as it differs between the roads; what counts here is the bill in the
    // store.
    takeRoad(w, road);

    QVERIFY2(script.violations().isEmpty(), qPrintable(script.violations().value(0).text));
    QVERIFY2(!script.texts().contains(QStringLiteral("请先输入数据！！")), qPrintable(script.texts().join(QLatin1Char('|'))));
    QCOMPARE(headerCount(), 1);
    // Read from the store, because a road such as New has already emptied the number box.
    const QString no = conn().scalar(QStringLiteral("SELECT FormNo FROM TstBillForm")).toString();
    QCOMPARE(savedLines(no), QStringList{QStringLiteral("B2")});
}

// Supplies main() with the application object that widgets need. The include below is required
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestBillBase)
#include "tst_bill.moc"
