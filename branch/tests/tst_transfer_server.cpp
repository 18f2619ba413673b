// Transfers to other stores on the database side, on the engine under test:
// the check that takes the lines out of their rooms once and books the
// requisition, the refusals of a closed bill and of a bill that cannot be
// checked, the re-save that replaces the lines, the void that puts a checked
// transfer back, two workstations checking one bill, and crossing transfers.
#include "DataEnv.h"
#include "DemoStore.h"
#include "TestSupport.h"
#include "TransferFixture.h"

#include <QtTest>
#include <atomic>
#include <mutex>
#include <thread>

using namespace TransferFixture;

namespace {
// This number stands for the bill in every test but the crossing one. It is also the default of
// the read helpers below, so a test with a second bill has to pass that number explicitly.
const QString No1 = QStringLiteral("FD202612140000011000");

// Reads one header column of a bill. A bill without a header gives an invalid variant, which
// saveRefusals() uses as proof that nothing was stored.
QVariant head(Connection &c, const QString &column, const QString &formNo = No1)
{
    // An SQL placeholder can carry a value but not a column name, so the column is pasted into the
    // text and has to be a literal from this file.
    return c.scalar(QStringLiteral("SELECT %1 FROM FdTransForm WHERE TransFormNo = ?").arg(column), {formNo});
}

int lineCount(Connection &c, const QString &formNo = No1)
{
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM FdTransFormDetail WHERE TransFormNo = ?"), {formNo}).toInt();
}

// Counts the bookings of every transfer in the store, not of one bill. A test with earlier
// bookings must therefore compare against a count taken beforehand.
int bookingCount(Connection &c)
{
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM StockBooking WHERE BillKind = ?"), {TransferKind}).toInt();
}

// What the bill moved of a drug, smallest units, signed.
Money booked(Connection &c, const QString &mediId, const QString &formNo = No1)
{
    // SUM over no rows is NULL in SQL, and COALESCE turns it into 0. A drug that was never booked
    // therefore reads the same as one whose bookings cancel out.
    return Money::fromStored(c.scalar(QStringLiteral("SELECT COALESCE(SUM(MinQuan), 0) FROM StockBooking WHERE BillKind = ? "
                                                     "AND FormNo = ? AND MediID = ?"),
                                      {TransferKind, formNo, mediId}));
}

// Runs one of the application's named commands, so the tests read a bill through the same SQL text
// as DataEnv hands out. An unknown name is thrown as a DbError carrying that name.
RowSet command(Connection &c, const QString &name, const QVariantList &args)
{
    const Command *cmd = DataEnv::command(name);
    if (!cmd)
        throw DbError(name);
    return c.query(cmd->text, DataEnv::bindArgs(*cmd, args));
}

// Sets just the number and the memo; the stores keep the defaults of Bill unless a test overwrites
// them. The memo is where a bill names its requisition, so bill(Requisition) is a delivery against
// it and bill() is a transfer without one.
Bill bill(const QString &memo = QString())
{
    Bill b;
    b.formNo = No1;
    b.memo = memo;
    return b;
}
}

// Qt Test runs init() and cleanup() around every test function and every data row, so each case
// starts on a new store and no case depends on another. The tests go through save, check and void,
// then read rooms, requisition, bookings and header back from the tables. A slot with a _data
// partner runs once per row of that table.
class TestTransferServer : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_store = std::make_unique<TestStore>();
        // The demo store test fills the store itself, so the fixture's rows must not be there
        // first. QByteArray makes this a comparison of text; two plain char pointers would be
        // compared by address.
        if (QByteArray(QTest::currentTestFunction()) == "demoStoreTransfersToItsBranch")
            return;
        seed(m_store->conn());
        // The expected room quantities in the fixture tests start from these 30 boxes of D1 and
        // D2: a bill of 20 leaves 10, and a completed void leads back to 30.
        for (const QString &d : {D1, D2})
            StoreFixture::addStock(m_store->conn(), Room02, d, Batch, m("30"));
    }
    // Runs after a failed test as well, so a comparison that returns early still gives up its
    // store before the next one is built.
    void cleanup() { m_store.reset(); }

    void checkBooksTheTransfer();
    void resaveReplacesTheLines();
    void saveRefusals_data();
    void saveRefusals();
    void closedBillRefused_data();
    void closedBillRefused();
    void checkRefusals_data();
    void checkRefusals();
    void voidPutsTheTransferBack();
    void voidRefusals_data();
    void voidRefusals();
    void voidWaitsForAConfirmation();
    void twoConnectionsCheckOneBill();
    void crossingTransfersDoNotDeadlock();
    void demoStoreTransfersToItsBranch();

private:
    std::unique_ptr<TestStore> m_store;
};

// Room 02 holds 30, the bill takes 20 at transfer price 10 to location 05:
// room 02 keeps 10, the bill is worth 200 whatever total the window sent,
// the requisition has 20 delivered; the window's reads give the bill back.
void TestTransferServer::checkBooksTheTransfer()
{
    Connection &c = m_store->conn();
    save(c, bill(Requisition), {{D1, m("20")}});
    QCOMPARE(bookingCount(c), 0);   // a save moves nothing
    // The bill says what it is: the requisition is its own and the stores
    // are those of FdInfo, whatever the caller passes.
    {
        Transaction t(c);
        // The second argument is empty here, while other tests pass the requisition. The 20
        // delivered further down can therefore come only from the memo stored with the bill.
        Procedures::call(c, QStringLiteral("hsp_FDTransFormCheck"), {No1, QString(), 0, QStringLiteral("0001"), 2});
        t.commit();
    }

    QCOMPARE(boxes(c, D1), m("10"));
    QCOMPARE(booked(c, D1), m("-2400"));   // 20 盒 of 120 片
    // 20 boxes at transfer price 10 make 200.
    QCOMPARE(Money::fromStored(head(c, QStringLiteral("DcMoney"))), m("200"));
    QCOMPARE(head(c, QStringLiteral("CheckerID")).toString(), QStringLiteral("0001"));
    QCOMPARE(delivered(c, D1), m("20"));
    // D2 is on no line of this bill, so its delivered quantity has to stay 0.
    QCOMPARE(delivered(c, D2), Money());

    const RowSet h = command(c, QStringLiteral("SelFdTransForm"), {No1});
    QCOMPARE(h.count(), 1);
    QCOMPARE(h.value(0, QStringLiteral("ToFd")).toString(), QStringLiteral("1001-城北分店"));
    QCOMPARE(h.value(0, QStringLiteral("Memo")).toString(), Requisition);
    QCOMPARE(h.value(0, QStringLiteral("UserInfo")).toString(), QStringLiteral("0001-系统管理员"));
    const RowSet d = command(c, QStringLiteral("SelFdTransFormDetail"), {No1});
    QCOMPARE(d.count(), 1);
    QCOMPARE(d.value(0, QStringLiteral("UnitInfo")).toString(), QStringLiteral("HE-盒"));
    // The three amounts are for the same 20 boxes at three prices: 200 is 10 a box for the
    // transfer, 300 is 15 for the sale and 160 is 8 for the cost.
    QCOMPARE(Money::fromStored(d.value(0, QStringLiteral("batchmoney"))), m("200"));
    QCOMPARE(Money::fromStored(d.value(0, QStringLiteral("salemoney"))), m("300"));
    QCOMPARE(Money::fromStored(d.value(0, QStringLiteral("costmoney"))), m("160"));
    // Stock is what the room holds now, after the check: 30 less 20.
    QCOMPARE(Money::fromStored(d.value(0, QStringLiteral("Stock"))), m("10"));
    // The line gives its quantity in smallest units without a sign, 20 times 120, where the
    // booking of the same line is -2400.
    QCOMPARE(Money::fromStored(d.value(0, QStringLiteral("MinConvert"))), m("2400"));
    QCOMPARE(d.value(0, QStringLiteral("stockid")).toString(), QStringLiteral("05-分店货位"));
    QCOMPARE(d.value(0, QStringLiteral("fromstockid")).toString(), QStringLiteral("02-中心药库"));

    QVariantList args{Branch};
    const RowSet list = Procedures::call(c, QStringLiteral("Lsp_BrowFDTransForm"), args).rows;
    QCOMPARE(list.count(), 1);
    // The list is read by position: 0 is the bill number, 3 the amount and 5 the state text. A
    // column inserted before these shifts the checks below.
    QCOMPARE(list.value(0, 0).toString(), No1);
    QCOMPARE(list.value(0, 3).value<Money>(), m("200"));
    QCOMPARE(list.value(0, 5).toString(), QStringLiteral("已复核"));
}

// A re-save sends every line again: the stored lines are replaced, never
// doubled, and the amount is the sum of the lines rounded one by one,
// whatever the caller passed. A number kept from a rolled-back check is
// saved with NewEdit 0 and gets its header.
void TestTransferServer::resaveReplacesTheLines()
{
    Connection &c = m_store->conn();
    // 3 times 0.335 is 1.005, which rounds to 1.01 a line, so two lines make 2.02. Rounding after
    // adding would give 2.01, and the next check would fail.
    save(c, bill(), {{D1, m("3"), m("0.335")}, {D2, m("3"), m("0.335")}}, 0);
    QCOMPARE(lineCount(c), 2);
    QCOMPARE(Money::fromStored(head(c, QStringLiteral("DcMoney"))), m("2.02"));
    // The new set of lines leaves D2 out, so its stored line has to go: one line of 4 at 10
    // remains, worth 40.
    save(c, bill(), {{D1, m("4")}}, 0);
    QCOMPARE(lineCount(c), 1);
    QCOMPARE(Money::fromStored(head(c, QStringLiteral("DcMoney"))), m("40"));
    // The same two lines are sent twice. Replacing them gives 2 lines worth 4 times 10 plus 2
    // times 10, that is 60; appending them would leave more lines and a higher amount.
    save(c, bill(), {{D1, m("4")}, {D2, m("2")}}, 0);
    save(c, bill(), {{D1, m("4")}, {D2, m("2")}}, 0);
    QCOMPARE(lineCount(c), 2);
    QCOMPARE(Money::fromStored(head(c, QStringLiteral("DcMoney"))), m("60"));
    // A second new bill under a stored number is refused.
    QVERIFY(!refusal([&] { save(c, bill(), {{D1, m("1")}}, 1); }).isEmpty());
    // The refused save carried a single line, so a count of 2 shows that the stored lines were not
    // replaced before the refusal.
    QCOMPARE(lineCount(c), 2);
}

// Each row spoils one thing, the target store, the drug or the quantity, and keeps the rest valid,
// so the message can be traced to that one fault.
void TestTransferServer::saveRefusals_data()
{
    QTest::addColumn<QString>("toFd");
    QTest::addColumn<QString>("mediId");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("message");
    QTest::newRow("own store") << "1000" << "D1" << "1" << "目的分店不能是本店！";
    QTest::newRow("unknown store") << "7777" << "D1" << "1" << "分店编码为[7777]的分店不存在。";
    QTest::newRow("no store") << "" << "D1" << "1" << "请先选择目的分店...";
    QTest::newRow("quantity 0") << "1001" << "D1" << "0" << "调拨数量必须大于0...";
    QTest::newRow("bundle") << "1001" << "D9" << "1" << "不能对捆绑药品进行调拨！！";
    // 0.9583 盒 of 120 片 a box would book 114.996 片.
    QTest::newRow("part of a smallest unit") << "1001" << "D1" << "0.9583"
                                             << "药品[D1]的数量0.9583(HE)折合最小单位114.996，不是整数，请按最小单位输入数量！";
}

// A refused save leaves no header and no line behind.
void TestTransferServer::saveRefusals()
{
    QFETCH(QString, toFd);
    QFETCH(QString, mediId);
    QFETCH(QString, quantity);
    QFETCH(QString, message);
    Connection &c = m_store->conn();
    // D9 is added for every row, though just the bundle row names it. With the drug on file, that
    // row is refused for being a bundle and not for being unknown.
    StoreFixture::addDrug(c, QStringLiteral("D9"), {{QStringLiteral("IsBind"), 1}});
    Bill b = bill();
    b.toFd = toFd;
    // The parse result is dereferenced without a test, so every quantity in the table has to be a
    // readable number.
    QCOMPARE(refusal([&] { save(c, b, {{mediId, *Money::parse(quantity)}}); }), message);
    QVERIFY(!head(c, QStringLiteral("TransFormNo")).isValid());
    QCOMPARE(lineCount(c), 0);
}

// How the bill was closed before the act: checked, voided without a check, or checked and then
// voided.
enum class Closed { Checked, Voided, CheckedVoided };
// What is then tried on the closed bill; closedBillRefused() maps each value to one call.
enum class Act { Check, Resave, AddLine, Void };
// Lets the enum travel in a QVariant, as the columns of a data table do. The macro belongs at
// global scope, so the two enums stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Closed)
Q_DECLARE_METATYPE(Act)

void TestTransferServer::closedBillRefused_data()
{
    QTest::addColumn<Closed>("state");
    QTest::addColumn<Act>("act");
    QTest::addColumn<QString>("message");
    // The two beginnings are shared by the rows, and each act adds its own ending: a second check
    // ends at once, while a save adds that the bill can no longer be saved.
    const QString checked = QStringLiteral("调拨单[%1]已经复核").arg(No1);
    const QString voided = QStringLiteral("调拨单[%1]已经作废").arg(No1);
    QTest::newRow("second check") << Closed::Checked << Act::Check << checked + "！";
    QTest::newRow("re-save of a checked bill") << Closed::Checked << Act::Resave << checked + "，不能再保存！";
    QTest::newRow("line added to a checked bill") << Closed::Checked << Act::AddLine << checked + "，不能再保存！";
    QTest::newRow("check of a voided bill") << Closed::Voided << Act::Check << voided + "，不能复核！";
    QTest::newRow("re-save of a voided bill") << Closed::Voided << Act::Resave << voided + "，不能再保存！";
    // This bill is both checked and voided, and the message has to name the void: that state takes
    // precedence over the check.
    QTest::newRow("check of a voided checked bill") << Closed::CheckedVoided << Act::Check << voided + "，不能复核！";
    QTest::newRow("second void") << Closed::CheckedVoided << Act::Void << "调拨单号为：" + No1 + " 单据已经作废！";
}

// A checked or voided bill is final: nothing is written, taken or booked again.
void TestTransferServer::closedBillRefused()
{
    QFETCH(Closed, state);
    QFETCH(Act, act);
    QFETCH(QString, message);
    Connection &c = m_store->conn();
    save(c, bill(Requisition), {{D1, m("20")}});
    // Checked runs this step alone, Voided runs the next one alone, and CheckedVoided runs both in
    // this order.
    if (state != Closed::Voided)
        check(c, No1, Requisition);
    if (state != Closed::Checked)
        voidBill(c, No1);
    // The reference values are read after the bill is closed because they differ by state: a
    // checked bill has left 10 in the room and 20 delivered, a voided one 30 and 0.
    const Money before = boxes(c, D1);
    const Money deliveredBefore = delivered(c, D1);
    const int bookings = bookingCount(c);

    QCOMPARE(refusal([&] {
                 switch (act) {
                 case Act::Check: check(c, No1, Requisition); break;
                 // The quantity differs from the stored 20 on purpose: if the save went through,
                 // the last check would read 5.
                 case Act::Resave: save(c, bill(Requisition), {{D1, m("5")}}, 0); break;
                 // Calls the line procedure by itself, with no header save before it, so the
                 // refusal has to come from that procedure. An accepted D2 line would raise the
                 // line count to 2.
                 case Act::AddLine: {
                     Transaction t(c);
                     Procedures::call(c, QStringLiteral("hsp_FDTransFormDetailAdd"),
                                      {No1, D2, Batch, QStringLiteral("HE"), QVariant::fromValue(m("1")), 0,
                                       QStringLiteral("0001"), 0, 0, 0, QString(), Room05, Room02});
                     t.commit();
                     break;
                 }
                 case Act::Void: voidBill(c, No1); break;
                 }
             }),
             message);
    QCOMPARE(boxes(c, D1), before);
    QCOMPARE(delivered(c, D1), deliveredBefore);
    QCOMPARE(bookingCount(c), bookings);
    QCOMPARE(lineCount(c), 1);
    // The query names no drug, which is sound because the line count was just checked to be 1.
    QCOMPARE(Money::fromStored(c.scalar(QStringLiteral("SELECT Quantity FROM FdTransFormDetail WHERE TransFormNo = ?"), {No1})),
             m("20"));
}

// The SQL changes the bill after it was saved, which brings the check to states that a save would
// have refused. The statements have no bill number in them because the store holds a single bill
// at that point.
void TestTransferServer::checkRefusals_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("d2Quantity");
    QTest::addColumn<QString>("message");
    QTest::newRow("store deleted since the save") << "UPDATE FdTransForm SET ToFd = '7777'" << "5"
                                                  << "分店编码为[7777]的分店不存在。";
    QTest::newRow("own store") << "UPDATE FdTransForm SET ToFd = '1000'" << "5" << "目的分店不能是本店！";
    QTest::newRow("empty bill") << "DELETE FROM FdTransFormDetail" << "5"
                                << "调拨单[" + No1 + "]没有药品明细。";
    QTest::newRow("line of 0") << "UPDATE FdTransFormDetail SET Quantity = 0 WHERE MediID = 'D2'" << "5"
                               << "调拨单[" + No1 + "]中药品[D2]的调拨数量必须大于0...";
    // No SQL is needed, the quantity is the fault: 31 against the 30 in the room. The 20 of D1
    // would fit, yet they must stay in the room too, since a bill is checked whole or not at all.
    QTest::newRow("short line") << "" << "31" << "库房[02]药品[D2]批号[B1]库存不足：需要31.0000，现有30.0000";
    QTest::newRow("a return without its confirmation") << "UPDATE FdTransForm SET AcFormNo = 'AC202612140000011001'" << "5"
                              << QStringLiteral("分店调拨确认单‘AC202612140000011001’不存在。");
    // The requisition is handed to store 2001 while the bill still goes to 1001, so the two no
    // longer match.
    QTest::newRow("another store's requisition") << "UPDATE FdAcOrderForm SET FdID = '2001'" << "5"
                                                 << "请货单[" + Requisition + "]不是分店[1001]的请货单。";
}

// A check refused for its bill books nothing and leaves the bill unchecked.
void TestTransferServer::checkRefusals()
{
    QFETCH(QString, change);
    QFETCH(QString, d2Quantity);
    QFETCH(QString, message);
    Connection &c = m_store->conn();
    save(c, bill(Requisition), {{D1, m("20")}, {D2, *Money::parse(d2Quantity)}});
    // An empty change marks the row whose fault is already in the saved quantity.
    if (!change.isEmpty())
        c.exec(change);
    QCOMPARE(refusal([&] { check(c, No1, Requisition); }), message);
    QCOMPARE(head(c, QStringLiteral("CheckerID")).toString(), QString());
    QCOMPARE(boxes(c, D1), m("30"));
    QCOMPARE(boxes(c, D2), m("30"));
    QCOMPARE(delivered(c, D1), Money());
    QCOMPARE(bookingCount(c), 0);
}

// The void of a checked transfer gives the rooms and the requisition back
// what the check took; an unchecked bill is only marked.
void TestTransferServer::voidPutsTheTransferBack()
{
    Connection &c = m_store->conn();
    // D2 goes out in pieces, 5 PI, while D1 goes out in boxes, so the void has to put back a part
    // of a box as well.
    save(c, bill(Requisition), {{D1, m("20")}, {D2, m("5"), m("10"), Room02, QStringLiteral("PI")}});
    check(c, No1, Requisition);
    QCOMPARE(boxes(c, D1), m("10"));
    // The requisition counts in boxes: 5 of 120 pieces are 0.041666..., kept as 0.0417. The void
    // must still bring both this figure and the room back exactly.
    QCOMPARE(delivered(c, D2), m("0.0417"));
    voidBill(c, No1);
    QCOMPARE(boxes(c, D1), m("30"));
    QCOMPARE(boxes(c, D2), m("30"));
    QCOMPARE(delivered(c, D1), Money());
    QCOMPARE(delivered(c, D2), Money());
    // Tests the sum and not the number of rows: what the check booked and what the void booked
    // cancel out, -2400 against 2400.
    QCOMPARE(booked(c, D1), Money());
    QCOMPARE(head(c, QStringLiteral("ZfFlag")).toInt(), 1);
    QCOMPARE(head(c, QStringLiteral("ZfUserID")).toString(), QStringLiteral("0001"));
    QVariantList args{Branch};
    // The bill was checked before it was voided, and the list has to show the void. The call
    // stands before the second bill is saved, so row 0 can only be No1.
    QCOMPARE(Procedures::call(c, QStringLiteral("Lsp_BrowFDTransForm"), args).rows.value(0, 5).toString(),
             QStringLiteral("已作废"));

    const QString no2 = QStringLiteral("FD202612140000021000");
    Bill b = bill();
    b.formNo = no2;
    save(c, b, {{D1, m("3")}});
    // The first bill has left bookings behind, so the void of the unchecked bill is measured
    // against this count and not against 0.
    const int bookings = bookingCount(c);
    voidBill(c, no2);
    QCOMPARE(head(c, QStringLiteral("ZfFlag"), no2).toInt(), 1);
    QCOMPARE(bookingCount(c), bookings);
    QCOMPARE(boxes(c, D1), m("30"));
}

// The flags column is the SET part of an UPDATE. A set FdCheckFlag refuses the void whatever the
// direction of the transfer; a set SendFlag alone refuses it only when the bill comes from branch
// 1001 and not from 1000.
void TestTransferServer::voidRefusals_data()
{
    QTest::addColumn<QString>("fromFd");
    QTest::addColumn<QString>("toFd");
    QTest::addColumn<QString>("flags");
    QTest::addColumn<bool>("refused");
    QTest::newRow("confirmed") << "1000" << "1001" << "SendFlag = '1', FdCheckFlag = '1'" << true;
    QTest::newRow("confirmed, not sent") << "1000" << "1001" << "FdCheckFlag = '1'" << true;
    QTest::newRow("sent from a branch") << "1001" << "1000" << "SendFlag = '1'" << true;
    QTest::newRow("sent from the head office") << "1000" << "1001" << "SendFlag = '1'" << false;
    QTest::newRow("not sent from a branch") << "1001" << "1000" << "SendFlag = ''" << false;
}

// Confirmed (anywhere) or sent (from a branch): the void is refused with the
// window's words and nothing moves.
void TestTransferServer::voidRefusals()
{
    QFETCH(QString, fromFd);
    QFETCH(QString, toFd);
    QFETCH(QString, flags);
    QFETCH(bool, refused);
    Connection &c = m_store->conn();
    Bill b = bill();
    b.fromFd = fromFd;
    b.toFd = toFd;
    save(c, b, {{D1, m("20")}});
    check(c, No1);
    // The flags are set after the check, so the bill has really taken its 20 boxes and a void that
    // goes through has something to put back.
    c.exec(QStringLiteral("UPDATE FdTransForm SET %1").arg(flags));
    const QString text = refusal([&] { voidBill(c, No1); });
    // An empty text means that the void raised no error, which is the expected result for the rows
    // that are not refused.
    QCOMPARE(text, refused ? "调拨单号为：" + No1 + " 单据不能作废！" : QString());
    QCOMPARE(boxes(c, D1), refused ? m("10") : m("30"));
    QCOMPARE(head(c, QStringLiteral("ZfFlag")).toInt(), refused ? 0 : 1);
    // A bill that is not there cannot be voided either.
    QCOMPARE(refusal([&] { voidBill(c, QStringLiteral("FD202612149999991000")); }),
             QStringLiteral("调拨单号为：FD202612149999991000 单据不能作废！"));
}

// A confirmation under way at another workstation holds the header: the
// void waits for it, then finds the bill confirmed and moves nothing.
void TestTransferServer::voidWaitsForAConfirmation()
{
    Connection &c = m_store->conn();
    save(c, bill(Requisition), {{D1, m("20")}});
    check(c, No1, Requisition);

    // Turns 1 once the other thread holds the header or has failed. Every way out of that thread
    // sets it, otherwise the loop below would spin forever.
    std::atomic<int> stage{0};
    QString failure;
    std::thread confirmer([&] {
        // The thread needs a connection of its own: a row lock holds back other sessions, not the
        // one that owns it.
        Connection conn(QStringLiteral("confirm"));
        if (!conn.open(m_store->db.values())) {
            failure = QStringLiteral("open");
            stage = 1;
            return;
        }
        try {
            Transaction t(conn);
            // The update locks the header row until the commit. Its conditions let it confirm only
            // a bill that is neither confirmed nor voided yet.
            conn.exec(QStringLiteral("UPDATE FdTransForm SET FdCheckFlag = '1' WHERE TransFormNo = ? AND FdCheckFlag = '' "
                                     "AND ZfFlag = 0"),
                      {No1});
            stage = 1;
            // Keeps the transaction open long enough for the void to start and run into the lock.
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            t.commit();
        } catch (const DbError &e) {
            failure = e.text();
            stage = 1;
        }
        conn.close();
    });
    // The void may not start before the update is done. If it came first, it would find an
    // unconfirmed bill and go through.
    while (stage.load() == 0)
        std::this_thread::yield();
    const QString text = refusal([&] { voidBill(c, No1); });
    // The join comes before the comparisons for two reasons: failure may still be written until
    // the thread ends, and a failing QCOMPARE returns at once, where destroying a running
    // std::thread ends the program.
    confirmer.join();
    QCOMPARE(failure, QString());
    QCOMPARE(text, "调拨单号为：" + No1 + " 单据不能作废！");
    QCOMPARE(boxes(c, D1), m("10"));
    QCOMPARE(delivered(c, D1), m("20"));
    QCOMPARE(head(c, QStringLiteral("ZfFlag")).toInt(), 0);
}

// Both workstations check the same bill at the same moment. One commits; the other has to see that
// result and be refused, so rooms, requisition and bookings move once.
void TestTransferServer::twoConnectionsCheckOneBill()
{
    Connection &c = m_store->conn();
    save(c, bill(Requisition), {{D1, m("10")}, {D2, m("4")}});

    std::atomic<int> ok{0}, ready{0};
    QStringList refusals;
    std::mutex mu;
    auto worker = [&](int id) {
        Connection conn(QStringLiteral("check%1").arg(id));
        if (!conn.open(m_store->db.values()))
            return;
        ++ready;
        // Each worker waits here until both are connected, so the two checks start together and
        // not one after the other's commit.
        while (ready.load() < 2)
            std::this_thread::yield();
        try {
            Transaction t(conn);
            Procedures::call(conn, QStringLiteral("hsp_FDTransFormCheck"), {No1, Requisition, 0, QStringLiteral("0001"), 1});
            // Holds the finished check uncommitted for a while, so the other worker's call falls
            // inside this transaction.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            t.commit();
            ++ok;
        } catch (const DbError &e) {
            std::lock_guard<std::mutex> g(mu);
            refusals << e.text();
        }
        conn.close();
    };
    std::thread a(worker, 1), b(worker, 2);
    a.join();
    b.join();
    QCOMPARE(ok.load(), 1);
    // The full text is compared, so a deadlock or a lock timeout in the second worker fails the
    // test as well: it has to be refused for the right reason.
    QCOMPARE(refusals, QStringList{QStringLiteral("调拨单[%1]已经复核！").arg(No1)});
    // One check leaves 30 less 4 of D2 and 30 less 10 of D1, and books 10 times 120 pieces. A
    // second one would show as 22, 10 and -2400.
    QCOMPARE(boxes(c, D2), m("26"));
    QCOMPARE(boxes(c, D1), m("20"));
    QCOMPARE(delivered(c, D1), m("10"));
    QCOMPARE(booked(c, D1), m("-1200"));
}

// Two bills naming the same rows in opposite orders, checked at once many
// times from two workstations: every check books, none deadlocks.
void TestTransferServer::crossingTransfersDoNotDeadlock()
{
    Connection &c = m_store->conn();
    constexpr int Rounds = 10;
    // Builds a number as long as No1 with the side letter in place of the sixth digit: round 3 of
    // side A gives FD2026121400003A1000. The two sides can never share a number.
    auto number = [](int i, QChar side) {
        return QStringLiteral("FD20261214%1%2%3").arg(i, 5, 10, QLatin1Char('0')).arg(side).arg(QStringLiteral("1000"));
    };
    for (int i = 0; i < Rounds; ++i) {
        Bill a = bill(Requisition), b = bill(Requisition);
        a.formNo = number(i, QLatin1Char('A'));
        b.formNo = number(i, QLatin1Char('B'));
        save(c, a, {{D1, m("1")}, {D2, m("1")}});
        // The same drugs in the opposite order. Were the rows locked in line order, one check
        // could hold D1 and wait for D2 while the other held D2 and waited for D1.
        save(c, b, {{D2, m("1")}, {D1, m("1")}});
    }
    std::atomic<int> ok{0};
    QStringList errors;
    std::mutex mu;
    auto worker = [&](QChar side) {
        Connection conn(QStringLiteral("cross%1").arg(side));
        // A worker that cannot connect adds no error text, but its ten checks are then missing
        // from ok and the count below fails.
        if (!conn.open(m_store->db.values()))
            return;
        for (int i = 0; i < Rounds; ++i) {
            try {
                Transaction t(conn);
                Procedures::call(conn, QStringLiteral("hsp_FDTransFormCheck"),
                                 {number(i, side), Requisition, 0, QStringLiteral("0001"), 1});
                t.commit();
                ++ok;
            } catch (const DbError &e) {
                // Both workers append to the same list. The loop goes on after an error, so the
                // list shows how many rounds were hit.
                std::lock_guard<std::mutex> g(mu);
                errors << e.text();
            }
        }
        conn.close();
    };
    std::thread ta(worker, QLatin1Char('A')), tb(worker, QLatin1Char('B'));
    ta.join();
    tb.join();
    // Tested before the count so that a failure prints the database's own messages.
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    QCOMPARE(ok.load(), 2 * Rounds);
    // Ten rounds from two sides are 20 bills of one box of each drug, so 10 of the 30 remain and
    // the shared requisition has 20 delivered.
    QCOMPARE(boxes(c, D1), m("10"));
    QCOMPARE(boxes(c, D2), m("10"));
    QCOMPARE(delivered(c, D1), m("20"));
    QCOMPARE(delivered(c, D2), m("20"));
}

// The demo store has branch 1001 with its own prices and a franchise store:
// a transfer of its first drug from the central store room books.
void TestTransferServer::demoStoreTransfersToItsBranch()
{
    Connection &c = m_store->conn();
    QVERIFY(DemoStore::seed(c));
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM FdInfo WHERE FdID = '1001' AND FdType = 0")).toInt(), 1);
    QVERIFY(c.scalar(QStringLiteral("SELECT COUNT(*) FROM FdInfo WHERE FdType = 2")).toInt() >= 1);
    // Takes the drugs that branch 1001 sells at 15 and receives at 10. The order by drug makes the
    // first row, and with it the expected amounts, the same on every run.
    const RowSet price = c.query(QStringLiteral("SELECT MediID, UnitID, BatchPrice FROM MediPriceByFd WHERE FdID = '1001' "
                                                "AND SalePrice = ? AND BatchPrice = ? ORDER BY MediID"),
                                 {m("15").toStored(), m("10").toStored()});
    QVERIFY(price.count() >= 3);
    const QString mediId = price.value(0, 0).toString();
    const RowSet batch = c.query(QStringLiteral("SELECT BatchNo, BaseConvert FROM Stock WHERE StockID = '4' AND MediID = ? "
                                                "ORDER BY BatchNo"),
                                 {mediId});
    QVERIFY(!batch.isEmpty());
    const Money before = Money::fromStored(batch.value(0, 1));
    {
        Transaction t(c);
        // The header goes in before its line, and both share one transaction, so a refused line
        // cannot leave a committed header without lines.
        Procedures::call(c, QStringLiteral("hsp_FdTransFormAdd"),
                         {No1, QString(), QStringLiteral("1000"), Branch, QString(), 1, 0, QStringLiteral("0001"), 0, QString()});
        Procedures::call(c, QStringLiteral("hsp_FDTransFormDetailAdd"),
                         {No1, mediId, batch.value(0, 0), price.value(0, 1), QVariant::fromValue(m("2")), 0,
                          QStringLiteral("0001"), QVariant::fromValue(m("15")), price.value(0, 2), 0, QString(),
                          QStringLiteral("4"), QStringLiteral("4")});
        t.commit();
    }
    check(c, No1);
    // 2 units at the branch's transfer price of 10 make 20.
    QCOMPARE(Money::fromStored(head(c, QStringLiteral("DcMoney"))), m("20"));
    // Reads the same batch as before the transfer, since the drug may lie in the room in several
    // batches and the bill names just the first.
    QCOMPARE(Money::fromStored(c.scalar(QStringLiteral("SELECT BaseConvert FROM Stock WHERE StockID = '4' AND MediID = ? "
                                                       "AND BatchNo = ?"),
                                        {mediId, batch.value(0, 0)})),
             before - m("2"));
}

// Supplies a main() with a QCoreApplication, so the tests run without a display. The moc include
// after it is needed because a Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestTransferServer)
#include "tst_transfer_server.moc"
