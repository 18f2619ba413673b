// Wholesale return bills on the database side, on the engine under test: the
// check that puts goods back into the sale line's room and batch and books
// the return on the sale line and the client; returns counted in smallest
// units never exceeding the sale; the server's refusals, each booking
// nothing; two workstations returning one line; a return and a sale crossing
// the same drugs.
#include "DbError.h"
#include "ReturnFixture.h"
#include "TestSupport.h"
#include "UseList.h"

#include <QtTest>
#include <atomic>
#include <mutex>
#include <thread>

using namespace ReturnFixture;

namespace {
const QString K01 = QStringLiteral("K01");
const QString K02 = QStringLiteral("K02");
const QString D001 = QStringLiteral("D001");
const QString D003 = QStringLiteral("D003");
const QString D005 = QStringLiteral("D005");
const QString D007 = QStringLiteral("D007");
const QString HE = QStringLiteral("HE");
const QString B1 = QStringLiteral("B1");
// A bill number has 20 characters: BS for a sale or BT for a return, the date 20261214, six digits
// that tell the bills apart, then 1000. Sale1 carries 000001 and Sale2 000002.
const QString Sale1 = QStringLiteral("BS202612140000011000");
const QString Sale2 = QStringLiteral("BS202612140000021000");
const QString Ret1 = QStringLiteral("BT202612140000011000");
const QString Ret2 = QStringLiteral("BT202612140000021000");

// Runs one action and hands back the text of the DbError it threw. An action that goes through
// gives an empty string, which contains none of the expected messages, so a missing refusal fails
// the caller's test. Exceptions of another type pass through.
QString refusal(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const DbError &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

// The column name is spliced into the statement because SQL cannot bind a name as a parameter, so
// callers pass literals. Bill and drug alone pick the row, which works while a test bill has one
// line per drug.
Money saleLineMoney(Connection &c, const QString &saleNo, const QString &mediId, const char *column)
{
    return Money::fromStored(c.scalar(QStringLiteral("SELECT %1 FROM BSFormDetail WHERE BSFormNO = ? AND MediID = ?")
                                          .arg(QString::fromLatin1(column)),
                                      {saleNo, mediId}));
}

// Counts what the return form would offer for a sale bill. The client is fixed to C01, so it suits
// bills sold to that client.
int returnLinesOffered(Connection &c, const QString &saleNo)
{
    return DataEnv::instance().open(QStringLiteral("GetBsReturnLines"), {saleNo, QStringLiteral("C01")}).count();
}
}

// Qt Test runs init() and cleanup() around each test function and each data row, so no case sees
// the stock or bills of another.
class TestReturnServer : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_store = std::make_unique<TestStore>();
        Connection &c = m_store->conn();
        ReturnFixture::seed(c);
        // Quantities here are in boxes, while stockMin() reads smallest units: 20 boxes of D003
        // are 200, and 5 boxes of D007 are 100.
        SaleFixture::putStock(c, K01, D003, B1, "20");
        SaleFixture::putStock(c, K01, D001, QString(), "20");
        SaleFixture::putStock(c, K02, D005, QString(), "20");
        SaleFixture::putStock(c, K01, D007, B1, "5");
    }
    void cleanup() { m_store.reset(); }

    void goodCheck();
    void smallestUnitsCloseTheLine();
    void refusals_data();
    void refusals();
    void resaveAndZeroLines();
    void pickerListsReturnableBills();
    void inUse();
    void twoConnectionsReturnOneLine();
    void twoConnectionsCheckOneBill();
    void returnAndSaleCrossing();
    void splitReturnsCheckedInEitherOrder_data();
    void splitReturnsCheckedInEitherOrder();

private:
    // The reference from conn() is valid only while this store lives. Threads in the tests open
    // connections of their own from its db.values().
    std::unique_ptr<TestStore> m_store;
};

void TestReturnServer::goodCheck()
{
    Connection &c = m_store->conn();
    sell(c, Sale1, {{D003, B1, HE, m("5.5"), m("10"), K01}, {D005, QString(), HE, m("5"), m("2"), K02}});
    // sell() has also checked the sale, so its goods have left: 20 x 10 - 10 x 10 = 100 smallest
    // units.
    QCOMPARE(SaleFixture::stockMin(c, K01, D003, B1), m("100"));
    save(c, head(Ret1, Sale1), {line(D003, B1, HE, "5.5", "4", K01)});
    // Unchecked: nothing booked yet, the line still offers all ten.
    QCOMPARE(ReturnBill::allowed(c, Sale1, D003, B1, HE, K01).value<Money>(), m("10"));
    QCOMPARE(returnBookings(c), 0);

    QCOMPARE(check(c, Ret1), 0);
    // Four boxes come back to the batch they were sold from: 100 + 4 x 10 = 140.
    QCOMPARE(SaleFixture::stockMin(c, K01, D003, B1), m("140"));
    const RowSet b = c.query(QStringLiteral("SELECT StockID, MediID, BatchNo, MinQuan FROM StockBooking WHERE BillKind = 13 AND FormNo = ?"),
                             {Ret1});
    QCOMPARE(b.count(), 1);
    QCOMPARE(b.value(0, 0).toString(), K01);
    QCOMPARE(b.value(0, 2).toString(), B1);
    // A return books a positive quantity, 4 x 10, since goods come in.
    QCOMPARE(Money::fromStored(b.value(0, 3)), m("40"));
    // The sale line keeps the returned quantity in three columns, and the check must move them
    // together: 4, 4 and, in smallest units, 40.
    QCOMPARE(saleLineMoney(c, Sale1, D003, "THQuan"), m("4"));
    QCOMPARE(saleLineMoney(c, Sale1, D003, "BaseTHQuan"), m("4"));
    QCOMPARE(saleLineMoney(c, Sale1, D003, "MinTHQuan"), m("40"));
    // 4 x 5.5 = 22, booked on the client and equal to the bill's own amount below.
    QCOMPARE(clientReturns(c, QStringLiteral("C01")), m("22"));
    QCOMPARE(Money::fromStored(c.scalar(QStringLiteral("SELECT THMoney FROM BTForm WHERE BTFormNO = ?"), {Ret1})), m("22"));
    QCOMPARE(c.scalar(QStringLiteral("SELECT CheckerID FROM BTForm WHERE BTFormNO = ?"), {Ret1}).toString(), QStringLiteral("0001"));

    // A new return of that sale offers the rest.
    QCOMPARE(ReturnBill::allowed(c, Sale1, D003, B1, HE, K01).value<Money>(), m("6"));
    const RowSet offered = DataEnv::instance().open(QStringLiteral("GetBsReturnLines"), {Sale1, QStringLiteral("C01")});
    // The partly returned D003 line and the untouched D005 line both still have something to give
    // back.
    QCOMPARE(offered.count(), 2);
    // Row 0 is the D003 line, with 10 - 4 = 6 left, so the test also relies on the order in which
    // the lines are offered.
    QCOMPARE(offered.value(0, QStringLiteral("AllTHQuan")).value<Money>(), m("6"));
    QCOMPARE(offered.value(0, QStringLiteral("Unit")).toString(), QStringLiteral("HE-盒"));
    QCOMPARE(offered.value(0, QStringLiteral("stockid")).toString(), QStringLiteral("K01-一号库"));
}

// 片|板10|[盒]2, one 盒 sold: 0.3 and 0.7 盒 (6 and 14 片) close the line.
void TestReturnServer::smallestUnitsCloseTheLine()
{
    Connection &c = m_store->conn();
    // One box is 20 pieces, so the limit of this line is 20 in smallest units.
    sell(c, Sale1, {{D007, B1, HE, m("15"), m("1"), K01}});
    save(c, head(Ret1, Sale1), {line(D007, B1, HE, "15", "0.3", K01)});
    QCOMPARE(check(c, Ret1), 0);
    save(c, head(Ret2, Sale1), {line(D007, B1, HE, "15", "0.7", K01)});
    // Saved while the line still had 0.7 left; its check comes too late.
    const QString late = QStringLiteral("BT202612140000031000");
    // 0.001 box is 0.02 piece. The save accepts it because Ret2 is still unchecked: a saved return
    // does not use up the line, a checked one does.
    save(c, head(late, Sale1), {line(D007, B1, HE, "15", "0.001", K01)});
    QCOMPARE(check(c, Ret2), 0);
    // 0.3 x 20 + 0.7 x 20 = 6 + 14 = 20, exactly what was sold, with no remainder left by the
    // fractions of a box.
    QCOMPARE(saleLineMoney(c, Sale1, D007, "MinTHQuan"), m("20"));
    QCOMPARE(saleLineMoney(c, Sale1, D007, "THQuan"), m("1"));
    QCOMPARE(ReturnBill::allowed(c, Sale1, D007, B1, HE, K01).value<Money>(), Money());
    // A line with nothing left drops out of the offer instead of showing a zero.
    QCOMPARE(returnLinesOffered(c, Sale1), 0);
    QCOMPARE(SaleFixture::stockMin(c, K01, D007, B1), m("100"));

    // The check measures the bill against the line as it stands now, not as it stood at the save,
    // so even 0.02 piece is too much.
    const QString text = refusal([&] { check(c, late); });
    QVERIFY2(text.contains(QStringLiteral("可退货的最大数量")), qPrintable(text));
    // With the line closed, a new return is already stopped at the save.
    QVERIFY(refusal([&] { save(c, head(QStringLiteral("BT202612140000041000"), Sale1), {line(D007, B1, HE, "15", "0.001", K01)}); })
                .contains(QStringLiteral("可退货的最大数量")));
    QCOMPARE(SaleFixture::stockMin(c, K01, D007, B1), m("100"));
    // The refused bill stays saved and unchecked.
    QCOMPARE(c.scalar(QStringLiteral("SELECT CheckerID FROM BTForm WHERE BTFormNO = ?"), {late}).toString(), QString());
}

// Each refusal books nothing: stock, bookings, returned quantities and the
// client's returns stay as they were.
void TestReturnServer::refusals_data()
{
    // The step selects a branch in refusals(). A key that matches none there leaves the action
    // empty, and calling an empty std::function throws something other than DbError.
    QTest::addColumn<QString>("step");
    // A fragment of the server's message, matched with contains(), so the bill, client or quantity
    // named around it does not matter.
    QTest::addColumn<QString>("message");
    QTest::newRow("second return after the first used the line up") << "usedUp" << "可退货的最大数量";
    // The same message serves a wrong drug and a wrong room, because the sale line is looked up by
    // both together.
    QTest::newRow("a drug the sale bill lacks") << "otherDrug" << "中没有库房";
    QTest::newRow("another client's sale bill") << "otherClient" << "不是客户";
    // An unchecked sale is reported as if the bill did not exist.
    QTest::newRow("an unchecked sale bill") << "unchecked" << "不存在此批发单";
    QTest::newRow("a room other than the sale line's") << "otherRoom" << "中没有库房";
    QTest::newRow("a second check of one bill") << "checkTwice" << "已经复核";
    QTest::newRow("above the line on the save") << "aboveOnSave" << "可退货的最大数量";
    QTest::newRow("saver without right 26") << "noSaveRight" << "没有此权限";
    QTest::newRow("checker without right 27") << "noCheckRight" << "没有此权限";
    QTest::newRow("a disabled returner") << "disabledReturner" << "没有编号为'0003'的销售员";
}

void TestReturnServer::refusals()
{
    QFETCH(QString, step);
    QFETCH(QString, message);
    Connection &c = m_store->conn();
    sell(c, Sale1, {{D003, B1, HE, m("5"), m("10"), K01}});
    // Sale2 belongs to C02, while head() names C01 unless told otherwise. That mismatch is what
    // the otherClient row needs.
    sell(c, Sale2, {{D005, QString(), HE, m("5"), m("2"), K02}}, QStringLiteral("C02"));
    const QString unchecked = QStringLiteral("BS202612140000031000");
    // The last argument leaves this sale saved but not checked.
    sell(c, unchecked, {{D003, B1, HE, m("5"), m("1"), K01}}, QStringLiteral("C01"), false);

    std::function<void()> act;
    // Built for every row but used by one. It is declared at this level because the action holds
    // it by reference and runs further down.
    ReturnBill::Header disabled = head(Ret2, Sale1);
    disabled.returnerId = QStringLiteral("0003");
    if (step == QLatin1String("usedUp") || step == QLatin1String("checkTwice")) {
        // Each return of 6 fits the 10 sold, so both can be saved. Checking the first leaves 4:
        // the second then asks for too much, and the first cannot be checked again.
        save(c, head(Ret1, Sale1), {line(D003, B1, HE, "5", "6", K01)});
        save(c, head(Ret2, Sale1), {line(D003, B1, HE, "5", "6", K01)});
        QCOMPARE(check(c, Ret1), 0);
        // The two lambdas have different types, so both are wrapped in std::function to give the
        // conditional one common type.
        act = step == QLatin1String("usedUp") ? std::function<void()>([&] { check(c, Ret2); })
                                               : std::function<void()>([&] { check(c, Ret1); });
    } else if (step == QLatin1String("otherDrug")) {
        // D001 lies in stock in K01, so the refusal comes from the sale bill lacking it and not
        // from the room.
        act = [&] { save(c, head(Ret2, Sale1), {line(D001, QString(), HE, "5", "1", K01)}); };
    } else if (step == QLatin1String("otherClient")) {
        act = [&] { save(c, head(Ret2, Sale2), {line(D005, QString(), HE, "5", "1", K02)}); };
    } else if (step == QLatin1String("unchecked")) {
        act = [&] { save(c, head(Ret2, unchecked), {line(D003, B1, HE, "5", "1", K01)}); };
    } else if (step == QLatin1String("otherRoom")) {
        act = [&] { save(c, head(Ret2, Sale1), {line(D003, B1, HE, "5", "1", K02)}); };
    } else if (step == QLatin1String("aboveOnSave")) {
        // 10.0001 against 10 sold: an excess in the fourth decimal must not be rounded away.
        act = [&] { save(c, head(Ret2, Sale1), {line(D003, B1, HE, "5", "10.0001", K01)}); };
    } else if (step == QLatin1String("noSaveRight")) {
        act = [&] { save(c, head(Ret2, Sale1, QStringLiteral("C01"), QStringLiteral("0006")), {line(D003, B1, HE, "5", "1", K01)}); };
    } else if (step == QLatin1String("noCheckRight")) {
        // The save runs under a user who may save, so the refusal can come only from the check by
        // 0006.
        save(c, head(Ret2, Sale1), {line(D003, B1, HE, "5", "1", K01)});
        act = [&] { check(c, Ret2, QStringLiteral("0006")); };
    } else if (step == QLatin1String("disabledReturner")) {
        act = [&] { save(c, disabled, {line(D003, B1, HE, "5", "1", K01)}); };
    }
    // Read after the preparation and just before the refused step. In the usedUp and checkTwice
    // rows the first return is already booked, with 60 smallest units on the sale line, so the
    // later comparison is with these figures and not with zero.
    const Money stock = SaleFixture::stockMin(c, K01, D003, B1);
    const int bookings = returnBookings(c);
    const Money returned = saleLineMoney(c, Sale1, D003, "MinTHQuan");
    const Money clientTh = clientReturns(c, QStringLiteral("C01"));
    const QString checker = c.scalar(QStringLiteral("SELECT CheckerID FROM BTForm WHERE BTFormNO = ?"), {Ret2}).toString();

    const QString text = refusal(act);
    QVERIFY2(text.contains(message), qPrintable(text));
    QCOMPARE(SaleFixture::stockMin(c, K01, D003, B1), stock);
    QCOMPARE(returnBookings(c), bookings);
    QCOMPARE(saleLineMoney(c, Sale1, D003, "MinTHQuan"), returned);
    QCOMPARE(clientReturns(c, QStringLiteral("C01")), clientTh);
    QCOMPARE(c.scalar(QStringLiteral("SELECT CheckerID FROM BTForm WHERE BTFormNO = ?"), {Ret2}).toString(), checker);
}

// A rewrite replaces the lines; a line of quantity 0 is not written and its
// amount counts nowhere; amounts are price x quantity rounded once.
void TestReturnServer::resaveAndZeroLines()
{
    Connection &c = m_store->conn();
    sell(c, Sale1, {{D003, B1, HE, m("5"), m("10"), K01}, {D001, QString(), HE, m("5"), m("10"), K01}});
    ReturnBill::Header h = head(Ret1, Sale1);
    // A total shown by the form that disagrees with the lines; the saved amount must come from the
    // lines instead.
    h.shownMoney = m("999");
    save(c, h, {line(D003, B1, HE, "3.335", "3", K01), line(D001, QString(), HE, "5", "0", K01)});
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM BTFormDetail WHERE BTFormNO = ?"), {Ret1}).toInt(), 1);
    // 3.335 x 3 = 10.005, rounded once to 10.01. Rounding the price to 3.34 first would give
    // 10.02.
    QCOMPARE(Money::fromStored(c.scalar(QStringLiteral("SELECT THMoney FROM BTForm WHERE BTFormNO = ?"), {Ret1})), m("10.01"));
    // The last argument tells a new bill from a rewrite: false replaces the saved lines, and true
    // is refused below because the number is taken.
    save(c, h, {line(D001, QString(), HE, "5", "2", K01)}, false);
    QCOMPARE(c.scalar(QStringLiteral("SELECT MediID FROM BTFormDetail WHERE BTFormNO = ?"), {Ret1}).toString(), D001);
    QCOMPARE(Money::fromStored(c.scalar(QStringLiteral("SELECT THMoney FROM BTForm WHERE BTFormNO = ?"), {Ret1})), m("10"));
    QVERIFY(refusal([&] { save(c, h, {line(D001, QString(), HE, "5", "2", K01)}, true); }).contains(QStringLiteral("已经存在")));
    QCOMPARE(check(c, Ret1), 0);
    // The client is booked with the rewritten bill, 2 x 5 = 10, and nothing of the earlier 10.01.
    QCOMPARE(clientReturns(c, QStringLiteral("C01")), m("10"));
    // Once checked, a bill can no longer be rewritten, or its lines would part from what was
    // booked.
    QVERIFY(refusal([&] { save(c, h, {line(D001, QString(), HE, "5", "1", K01)}, false); }).contains(QStringLiteral("已经复核")));
}

// Three sales differ in one point each: checked for C01, checked for C02, and unchecked for C01.
// Only the first may be listed for C01, and it must vanish when all of it has come back.
void TestReturnServer::pickerListsReturnableBills()
{
    Connection &c = m_store->conn();
    sell(c, Sale1, {{D003, B1, HE, m("5"), m("1"), K01}});
    sell(c, Sale2, {{D005, QString(), HE, m("5"), m("2"), K02}}, QStringLiteral("C02"));
    sell(c, QStringLiteral("BS202612140000031000"), {{D001, QString(), HE, m("5"), m("1"), K01}}, QStringLiteral("C01"), false);
    RowSet rs = DataEnv::instance().open(QStringLiteral("GetBsDetailByClient"), {QStringLiteral("C01")});
    QCOMPARE(rs.count(), 1);
    QCOMPARE(rs.text(0, QStringLiteral("BSFormNO")), Sale1);
    save(c, head(Ret1, Sale1), {line(D003, B1, HE, "5", "1", K01)});
    QCOMPARE(check(c, Ret1), 0);
    QCOMPARE(DataEnv::instance().open(QStringLiteral("GetBsDetailByClient"), {QStringLiteral("C01")}).count(), 0);
    // The typed number is found only among the client's checked bills.
    QCOMPARE(DataEnv::instance().open(QStringLiteral("SelBSFormByFormNo"), {Sale2, QStringLiteral("C01")}).count(), 0);
    // The same number is found under its own client, which shows that the empty result above comes
    // from the client filter.
    QCOMPARE(DataEnv::instance().open(QStringLiteral("SelBSFormByFormNo"), {Sale2, QStringLiteral("C02")}).count(), 1);
    rs = DataEnv::instance().open(QStringLiteral("BrowBTForm"));
    QCOMPARE(rs.count(), 1);
    QCOMPARE(rs.columns().size(), 9);
    QCOMPARE(rs.value(0, 1).toString(), QStringLiteral("C01-康泰诊所"));
    // The expected name is read from Users and trimmed, so the test does not depend on how the
    // user is called or padded.
    QCOMPARE(rs.value(0, 6).toString(), QStringLiteral("0001-%1").arg(c.scalar(QStringLiteral("SELECT UserName FROM Users WHERE UserID = '0001'")).toString().trimmed()));
}

void TestReturnServer::inUse()
{
    Connection &c = m_store->conn();
    sell(c, Sale2, {{D005, QString(), HE, m("5"), m("2"), K02}}, QStringLiteral("C02"));
    c.exec(QStringLiteral("DELETE FROM BSFormDetail"));
    c.exec(QStringLiteral("DELETE FROM BSForm"));
    sell(c, Sale2, {{D005, QString(), HE, m("5"), m("2"), K02}}, QStringLiteral("C02"));
    // The save looks the sale up, so the sale must still exist here and can be deleted only
    // afterwards.
    save(c, head(Ret1, Sale2, QStringLiteral("C02")), {line(D005, QString(), HE, "5", "1", K02)});
    // Only the return bill keeps them now.
    for (const char *table : {"BSFormDetail", "BSForm", "Stock", "StockBooking"})
        c.exec(QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(table)));
    // firstUse() names a single table, so the sale and stock tables had to be emptied for the
    // return tables to show. The client is found in the bill's head, the drug and the room in its
    // lines.
    QCOMPARE(UseList::firstUse(c, QStringLiteral("ClientID"), QStringLiteral("C02")), QStringLiteral("BTForm"));
    QCOMPARE(UseList::firstUse(c, QStringLiteral("MediID"), D005), QStringLiteral("BTFormDetail"));
    QCOMPARE(UseList::firstUse(c, QStringLiteral("StockID"), K02), QStringLiteral("BTFormDetail"));
}

// Two returns of one line, each within the limit alone and above it
// together, checked at once on two connections: one passes.
void TestReturnServer::twoConnectionsReturnOneLine()
{
    Connection &c = m_store->conn();
    sell(c, Sale1, {{D003, B1, HE, m("5"), m("10"), K01}});
    save(c, head(Ret1, Sale1), {line(D003, B1, HE, "5", "6", K01)});
    save(c, head(Ret2, Sale1), {line(D003, B1, HE, "5", "6", K01)});

    std::atomic<int> ok{0}, refused{0}, ready{0};
    // Either bill may win, so everything checked after the join is the same for both outcomes.
    auto worker = [&](const QString &no) {
        Connection conn(QStringLiteral("ret") + no);
        if (!conn.open(m_store->db.values()))
            return;
        ++ready;
        // Each thread waits until the other is connected, so that the two checks start close
        // together.
        while (ready.load() < 2)
            std::this_thread::yield();
        try {
            Transaction t(conn);
            if (ReturnBill::check(conn, no, QStringLiteral("0001")) == 0) {
                // Keeps the transaction open after a successful check, so that the other check
                // runs into an uncommitted return rather than a finished one.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                t.commit();
                ++ok;
            }
        } catch (const DbError &) {
            ++refused;
        }
        conn.close();
    };
    std::thread a(worker, Ret1), b(worker, Ret2);
    a.join();
    b.join();
    QCOMPARE(ok.load(), 1);
    QCOMPARE(refused.load(), 1);
    // 200 - 100 + 60 = 160. Had both passed, 12 boxes would have come back for 10 sold and the
    // stock would read 220.
    QCOMPARE(SaleFixture::stockMin(c, K01, D003, B1), m("160"));
    QCOMPARE(saleLineMoney(c, Sale1, D003, "MinTHQuan"), m("60"));
    QCOMPARE(clientReturns(c, QStringLiteral("C01")), m("30"));
    QCOMPARE(returnBookings(c), 1);
}

// Two workstations checking one return at once: it is booked once.
void TestReturnServer::twoConnectionsCheckOneBill()
{
    Connection &c = m_store->conn();
    sell(c, Sale1, {{D003, B1, HE, m("5"), m("10"), K01}});
    // Three boxes twice would still fit the ten sold, so the quantity limit cannot stop the second
    // check; only the bill's own checked state can.
    save(c, head(Ret1, Sale1), {line(D003, B1, HE, "5", "3", K01)});
    std::atomic<int> ok{0}, refused{0}, ready{0};
    auto worker = [&](int id) {
        Connection conn(QStringLiteral("same%1").arg(id));
        if (!conn.open(m_store->db.values()))
            return;
        ++ready;
        while (ready.load() < 2)
            std::this_thread::yield();
        try {
            Transaction t(conn);
            if (ReturnBill::check(conn, Ret1, QStringLiteral("0001")) == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                t.commit();
                ++ok;
            }
        } catch (const DbError &) {
            ++refused;
        }
        conn.close();
    };
    std::thread a(worker, 1), b(worker, 2);
    a.join();
    b.join();
    QCOMPARE(ok.load(), 1);
    QCOMPARE(refused.load(), 1);
    // 200 - 100 + 30 = 130, with 3 x 5 = 15 for the client: one booking's worth.
    QCOMPARE(SaleFixture::stockMin(c, K01, D003, B1), m("130"));
    QCOMPARE(saleLineMoney(c, Sale1, D003, "MinTHQuan"), m("30"));
    QCOMPARE(clientReturns(c, QStringLiteral("C01")), m("15"));
    QCOMPARE(returnBookings(c), 1);
}

// A return check and a sale check naming two drugs in opposite orders, run
// at once many times: both finish.
void TestReturnServer::returnAndSaleCrossing()
{
    Connection &c = m_store->conn();
    // The common preparation puts D005 in K02 only, and this test needs both drugs in one room.
    SaleFixture::putStock(c, K01, D005, QString(), "100");
    constexpr int Rounds = 8;
    for (int i = 0; i < Rounds; ++i) {
        // A letter replaces the last of the six digits, keeping 20 characters: for round 3 the
        // sale is BS2026121400003S1000, its return has R, and the sale still to be checked has T.
        const QString sold = QStringLiteral("BS20261214%1S1000").arg(i, 5, 10, QLatin1Char('0'));
        sell(c, sold, {{D001, QString(), HE, m("5"), m("1"), K01}, {D005, QString(), HE, m("5"), m("1"), K01}});
        save(c, head(QStringLiteral("BT20261214%1R1000").arg(i, 5, 10, QLatin1Char('0')), sold),
             {line(D001, QString(), HE, "5", "1", K01), line(D005, QString(), HE, "5", "1", K01)});
        SaleFixture::Head h;
        h.formNo = QStringLiteral("BS20261214%1T1000").arg(i, 5, 10, QLatin1Char('0'));
        // Saved but not checked, and with D005 before D001, the reverse of the return. If the
        // checks locked stock in line order, each could hold the drug the other waits for.
        SaleFixture::save(c, h, {{D005, QString(), HE, m("5"), m("1"), K01}, {D001, QString(), HE, m("5"), m("1"), K01}});
    }
    std::atomic<int> ok{0};
    // Both threads append here, hence the mutex; the counter is atomic and needs none.
    QStringList errors;
    std::mutex mu;
    auto worker = [&](QChar side) {
        Connection conn(QStringLiteral("cross%1").arg(side));
        if (!conn.open(m_store->db.values()))
            return;
        for (int i = 0; i < Rounds; ++i) {
            // Rebuilds the numbers saved above from the side letter, R or T, and the round.
            const QString no = QStringLiteral("%1%2%3%4")
                                   .arg(side == QLatin1Char('R') ? QStringLiteral("BT20261214") : QStringLiteral("BS20261214"))
                                   .arg(i, 5, 10, QLatin1Char('0'))
                                   .arg(side)
                                   .arg(QStringLiteral("1000"));
            try {
                Transaction t(conn);
                const int r = side == QLatin1Char('R') ? ReturnBill::check(conn, no, QStringLiteral("0001"))
                                                       : Procedures::call(conn, QStringLiteral("hsp_BSFormCheck"),
                                                                          {no, 0, QStringLiteral("0001")})
                                                             .ret;
                if (r == 0) {
                    t.commit();
                    ++ok;
                }
            } catch (const DbError &e) {
                std::lock_guard<std::mutex> g(mu);
                errors << QString::fromUtf8(e.what());
            }
        }
        conn.close();
    };
    std::thread ta(worker, QLatin1Char('R')), tb(worker, QLatin1Char('T'));
    ta.join();
    tb.join();
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    // Also catches a check that gave a nonzero result without throwing, which leaves no text in
    // errors.
    QCOMPARE(ok.load(), 2 * Rounds);
    // In each round D001 goes out with the first sale, comes back with the return and goes out
    // with the second sale, a net 10 units: 200 - 80 = 120.
    QCOMPARE(SaleFixture::stockMin(c, K01, D001, QString()), m("200") - Money::fromInt(10 * Rounds));
}

// A line of 4 片 at 0.0850 took in 0.34. Returns of 1 and of 3 片, both
// saved before either is checked, refund what the line took in whichever is
// checked first: the check works the refund out again under the line's lock.
void TestReturnServer::splitReturnsCheckedInEitherOrder_data()
{
    QTest::addColumn<bool>("largerFirst");
    QTest::addColumn<QStringList>("refunds");   // of the 1 and of the 3
    // The single piece is refunded 0.085, rounded to 0.09, and the closing return gets the rest:
    // 0.34 - 0.09 = 0.25. Rounding each alone would pay 0.09 + 0.26 = 0.35.
    QTest::newRow("1 then 3") << false << QStringList{"0.09", "0.25"};
    // Three pieces come to 0.255, rounded to 0.26, which leaves 0.08 for the last one.
    QTest::newRow("3 then 1") << true << QStringList{"0.08", "0.26"};
}

void TestReturnServer::splitReturnsCheckedInEitherOrder()
{
    QFETCH(bool, largerFirst);
    QFETCH(QStringList, refunds);
    Connection &c = m_store->conn();
    // Gives D007 a price row for the unit PI, so that it can be sold by the piece at 0.085.
    c.exec(QStringLiteral("INSERT INTO MediPriceInfo (MediID, UnitID, SalePrice, BatchPrice, BatchPrice1, BatchPrice2) "
                          "VALUES ('D007', 'PI', ?, ?, ?, ?)"),
           {m("0.1").toStored(), m("0.085").toStored(), m("0.08").toStored(), m("0.075").toStored()});
    sell(c, Sale1, {{D007, B1, QStringLiteral("PI"), m("0.085"), m("4"), K01}});
    const Money before = clientReturns(c, QStringLiteral("C01"));
    save(c, head(Ret1, Sale1), {line(D007, B1, QStringLiteral("PI"), "0.085", "1", K01)});
    save(c, head(Ret2, Sale1), {line(D007, B1, QStringLiteral("PI"), "0.085", "3", K01)});
    const QStringList order = largerFirst ? QStringList{Ret2, Ret1} : QStringList{Ret1, Ret2};
    for (const QString &no : order)
        QCOMPARE(check(c, no), 0);
    const auto refund = [&](const QString &no) {
        return Money::fromStored(c.scalar(QStringLiteral("SELECT THMoney FROM BTForm WHERE BTFormNO = ?"), {no})).toString(2);
    };
    // The refunds are listed by bill, not by order of checking. The extra parentheses keep the
    // comma inside the braces from splitting the macro's arguments.
    QCOMPARE((QStringList{refund(Ret1), refund(Ret2)}), refunds);
    QCOMPARE(clientReturns(c, QStringLiteral("C01")) - before, m("0.34"));
    // Sums the whole table, which holds just these two returns: the lines must carry the reworked
    // refunds as well as the heads.
    QCOMPARE(Money::fromStored(c.scalar(QStringLiteral("SELECT SUM(THMoney) FROM BTFormDetail"))), m("0.34"));
}

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestReturnServer)
#include "tst_return_server.moc"
