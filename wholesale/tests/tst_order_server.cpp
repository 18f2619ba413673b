// Wholesale orders on the database side, on the engine under test: save and
// rewrite, exact money, the check that books nothing, a checked order final
// for every writer and for a second workstation, the refusals of the writers,
// the stock figure, and a sale bill that takes an order over.
#include "OrderFixture.h"
#include "TestSupport.h"
#include "UseList.h"

#include <QtTest>
#include <atomic>
#include <thread>

using namespace OrderFixture;

namespace {
// K01 and K02 are rooms and the D codes are drugs. init() stocks D001 without a batch, D003 under
// batch B1 in both rooms, and D005 not at all; the expected figures below rest on that.
const QString K01 = QStringLiteral("K01");
const QString K02 = QStringLiteral("K02");
const QString D001 = QStringLiteral("D001");
const QString D003 = QStringLiteral("D003");
const QString D005 = QStringLiteral("D005");
const QString Order1 = QStringLiteral("BO202612140000011000");
// No test saves an order under this number, so it can stand for the unknown order in
// saleNamesOnlyOwnCheckedOrder().
const QString Order2 = QStringLiteral("BO202612140000021000");
const QString Sale1 = QStringLiteral("BS202612140000011000");
const QString Sale2 = QStringLiteral("BS202612140000021000");

// Reads the total kept in the order's header, which may differ from the shownMoney handed in with
// the save.
Money orderMoney(Connection &c, const QString &no)
{
    return Money::fromStored(headValue(c, no, QStringLiteral("OrderMoney")));
}

// Counts bookings over the whole store, so it is only useful compared before and after a step.
int bookings(Connection &c)
{
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM StockBooking")).toInt();
}

// Writes a sale bill with one line, 2 HE of D001 at 5. The order number goes into both the header
// and the line; an empty one makes a bill without an order, and an empty room provokes the
// writer's refusal.
void saveSale(Connection &c, const QString &no, const QString &client, const QString &orderNo, const QString &room = K01)
{
    SaleFixture::Head h;
    h.formNo = no;
    h.clientId = client;
    h.orderNo = orderNo;
    SaleFixture::save(c, h, {{D001, QString(), QStringLiteral("HE"), m("5"), m("2"), room, orderNo}});
}
}

class TestOrderServer : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test and before each data row, so every case begins on a
    // newly seeded store and may use the same bill numbers again.
    void init()
    {
        m_store = std::make_unique<TestStore>();
        SaleFixture::seed(m_store->conn());
        // The 20 put here are read back by stockMin() as 200, since it counts in the drug's
        // smallest unit: ten to one HE.
        SaleFixture::putStock(m_store->conn(), K01, D001, QString(), "20");
        SaleFixture::putStock(m_store->conn(), K01, D003, QStringLiteral("B1"), "5");
        SaleFixture::putStock(m_store->conn(), K02, D003, QStringLiteral("B1"), "2");
    }
    void cleanup() { m_store.reset(); }

    void saveRewriteAndCheck();
    void checkedOrderIsFinal();
    void refusals_data();
    void refusals();
    void twoConnectionsCheckOneOrder();
    void stockOverAllRooms();
    void inUse();
    void saleTakesOrderOver();
    void saleNamesOnlyOwnCheckedOrder_data();
    void saleNamesOnlyOwnCheckedOrder();

private:
    std::unique_ptr<TestStore> m_store;
};

// Three lines of 3 x 3.335: each 10.005 rounds once to 10.01, the order 30.03
// whatever the window showed; a rewrite replaces the lines; the check stamps
// the checker and books nothing.
void TestOrderServer::saveRewriteAndCheck()
{
    Connection &c = m_store->conn();
    Head h;
    h.formNo = Order1;
    // Quotes and the LIKE wildcards must come back exactly as typed, so the memo has to reach the
    // database as a value and not as part of a statement.
    h.memo = QStringLiteral("急 'A' %_");
    // 30.02 is what rounding only the sum would give: 3 x 10.005 = 30.015. The stored total must
    // be 30.03, from lines rounded one by one, so this figure must not be taken over.
    h.shownMoney = m("30.02");
    save(c, h, {{D001, QStringLiteral("HE"), m("3.335"), m("3")}, {D003, QStringLiteral("HE"), m("3.335"), m("3"), QStringLiteral("B1")},
                {D005, QStringLiteral("HE"), m("3.335"), m("3")}});
    QCOMPARE(lineCount(c, Order1), 3);
    QCOMPARE(orderMoney(c, Order1), m("30.03"));
    QCOMPARE(headValue(c, Order1, QStringLiteral("Memo")).toString(), h.memo);
    QCOMPARE(headValue(c, Order1, QStringLiteral("OrderDate")).toDate(), h.orderDate);

    // newEdit 0 rewrites an existing order, while 1 marks a first save.
    h.newEdit = 0;
    h.orderDate = QDate::currentDate();
    // One line of 15 at 0.5 gives 7.5. Any of the three old lines left behind would show in the
    // line count, and an old total in the money.
    save(c, h, {{D005, QStringLiteral("PI"), m("0.5"), m("15")}});
    QCOMPARE(lineCount(c, Order1), 1);
    QCOMPARE(orderMoney(c, Order1), m("7.5"));
    // A first save of a number that exists is refused.
    h.newEdit = 1;
    QVERIFY(refusal([&] { save(c, h, {}); }).contains(QStringLiteral("已经存在")));
    QCOMPARE(lineCount(c, Order1), 1);

    // Taken before the check, so that only rows added by the check itself could make a difference.
    const int booked = bookings(c);
    QCOMPARE(check(c, Order1), 0);
    QCOMPARE(headValue(c, Order1, QStringLiteral("CheckerID")).toString(), QStringLiteral("0001"));
    // The order names no sale bill yet; that mark is set when a sale bill that took it over is
    // checked, as saleTakesOrderOver() shows.
    QCOMPARE(headValue(c, Order1, QStringLiteral("BSSaleFormNo")).toString(), QString());
    QCOMPARE(bookings(c), booked);
    QCOMPARE(SaleFixture::stockMin(c, K01, D001, QString()), m("200"));
}

// Tries three ways to alter a checked order: a rewrite, a single line added directly, and a second
// check. Each must be refused with the same words, and the order must still hold its one line of 2
// x 5 = 10.
void TestOrderServer::checkedOrderIsFinal()
{
    Connection &c = m_store->conn();
    Head h;
    h.formNo = Order1;
    save(c, h, {{D001, QStringLiteral("HE"), m("5"), m("2")}});
    QCOMPARE(check(c, Order1), 0);
    h.newEdit = 0;
    QVERIFY(refusal([&] { save(c, h, {{D003, QStringLiteral("HE"), m("1"), m("1")}}); }).contains(QStringLiteral("已经复核")));
    // The line procedure is called without the header's save before it, so the refusal has to come
    // from the line writer itself. The commit is reached only if the line was accepted, and then
    // the expected text is missing.
    QVERIFY(refusal([&] {
                Transaction t(c);
                DataEnv::instance().execute(QStringLiteral("BSOrderFormDetailAdd"),
                                            {Order1, D003, QStringLiteral("HE"), QVariant::fromValue(m("1")),
                                             QVariant::fromValue(m("1")), 0, QStringLiteral("0001"), QString()});
                t.commit();
            }).contains(QStringLiteral("已经复核")));
    QVERIFY(refusal([&] { check(c, Order1); }).contains(QStringLiteral("已经复核")));
    QCOMPARE(lineCount(c, Order1), 1);
    QCOMPARE(orderMoney(c, Order1), m("10"));
}

void TestOrderServer::refusals_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");   // empty: accepted
    QTest::newRow("price 0") << "price0" << QStringLiteral("订货价不能小于等于0！！");
    QTest::newRow("price -1") << "price-1" << QStringLiteral("订货价不能小于等于0！！");
    QTest::newRow("quantity 0") << "qty0" << QStringLiteral("订货数量不能小于等于0！！");
    QTest::newRow("quantity -1") << "qty-1" << QStringLiteral("订货数量不能小于等于0！！");
    QTest::newRow("unit the drug lacks") << "unit" << QStringLiteral("此药品没有此单位信息...");
    // The second line also has another unit, PI against HE, so the drug alone decides that the two
    // lines clash.
    QTest::newRow("same drug in another batch") << "duplicate" << QStringLiteral("’的药品已存在，请重新输入！！");
    QTest::newRow("valid until yesterday") << "yesterday" << QStringLiteral("订货单有效日期不能小于订货日期！！");
    // The boundary of the rule: the order's own day is still valid, and only an earlier one is
    // refused.
    QTest::newRow("valid until today") << "today" << QString();
    QTest::newRow("operator without right 22") << "noSaveRight" << QStringLiteral("没有此权限");
    QTest::newRow("checker without right 23") << "noCheckRight" << QStringLiteral("没有此权限");
    QTest::newRow("unknown client") << "client" << QStringLiteral("客户编码为[C99]的客户不存在");
    QTest::newRow("order without lines checked") << "empty" << QStringLiteral("没有药品明细");
}

// Starts from an order that would be accepted and changes the one thing that kind names, so a
// refusal can be put down to that change.
void TestOrderServer::refusals()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    Connection &c = m_store->conn();
    Head h;
    h.formNo = Order1;
    QVector<Line> lines{{D003, QStringLiteral("HE"), m("5"), m("1"), QStringLiteral("B1")}};
    if (kind == QLatin1String("price0"))
        lines[0].price = Money();
    else if (kind == QLatin1String("price-1"))
        lines[0].price = m("-1");
    else if (kind == QLatin1String("qty0"))
        lines[0].quantity = Money();
    else if (kind == QLatin1String("qty-1"))
        lines[0].quantity = m("-1");
    else if (kind == QLatin1String("unit"))
        lines[0].unitId = QStringLiteral("XX");
    else if (kind == QLatin1String("duplicate"))
        lines << Line{D003, QStringLiteral("PI"), m("0.5"), m("1"), QStringLiteral("B2")};
    else if (kind == QLatin1String("yesterday"))
        h.orderDate = QDate::currentDate().addDays(-1);
    else if (kind == QLatin1String("today"))
        h.orderDate = QDate::currentDate();
    else if (kind == QLatin1String("noSaveRight"))
        h.userId = QStringLiteral("0002");   // rights 24 and 25 only
    else if (kind == QLatin1String("client"))
        h.clientId = QStringLiteral("C99");

    // These two orders save without complaint and are refused only at the check, so they leave
    // before the common path below, which expects the save to fail.
    if (kind == QLatin1String("noCheckRight") || kind == QLatin1String("empty")) {
        if (kind == QLatin1String("empty"))
            lines.clear();
        save(c, h, lines);
        // Leaves group 0002 with right 22 but not 23, so checker 0002 lacks just the right to
        // check. The case without lines passes here too, but is checked by 0001 and so fails for
        // its lines alone.
        c.exec(QStringLiteral("UPDATE UsersGroup SET RightIndex = ? WHERE GroupID = '0002'"),
               {SaleFixture::rights({22})});
        const QString checker = kind == QLatin1String("empty") ? QStringLiteral("0001") : QStringLiteral("0002");
        QVERIFY(refusal([&] { check(c, Order1, checker); }).contains(message));
        QCOMPARE(headValue(c, Order1, QStringLiteral("CheckerID")).toString(), QString());
        return;
    }
    // refusal() gives an empty text when nothing was refused, which is how the accepted case is
    // recognised.
    const QString text = refusal([&] { save(c, h, lines); });
    if (message.isEmpty()) {
        QCOMPARE(text, QString());
        QCOMPARE(lineCount(c, Order1), 1);
        return;
    }
    QVERIFY2(text.contains(message), qPrintable(text));
    // Nothing of the order was kept.
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM BSOrderForm")).toInt(), 0);
    QCOMPARE(lineCount(c, Order1), 0);
}

// Two threads check the same order at once, each on a connection of its own. Exactly one may
// succeed, and the other must get a DbError; a non-zero return would count as neither and fail the
// totals.
void TestOrderServer::twoConnectionsCheckOneOrder()
{
    Connection &c = m_store->conn();
    Head h;
    h.formNo = Order1;
    save(c, h, {{D001, QStringLiteral("HE"), m("5"), m("2")}});

    std::atomic<int> ok{0}, refused{0}, ready{0};
    auto worker = [&](int id) {
        Connection conn(QStringLiteral("ordercheck%1").arg(id));
        if (!conn.open(m_store->db.values()))
            return;
        ++ready;
        // Each worker waits until both connections are open, so that the two checks start together
        // and do not simply follow one another.
        while (ready.load() < 2)
            std::this_thread::yield();
        try {
            Transaction t(conn);
            QVariantList args{Order1, QStringLiteral("0001"), 0};
            if (Procedures::call(conn, QStringLiteral("hsp_BSOrderFormCheck"), args).ret == 0) {
                // Keeps the first check uncommitted for a while, so the second runs into a
                // transaction still open and not into a finished one.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                t.commit();
                // Counted after the commit, so a check that fails while committing is not taken
                // for a success.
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
}

// The batch summed over every room, in the drug's default unit (boxes).
void TestOrderServer::stockOverAllRooms()
{
    Connection &c = m_store->conn();
    const RowSet rs = Procedures::call(c, QStringLiteral("Hsp_GetMedidQuanByStock"), {D003, QStringLiteral("B1")}).rows;
    // 5 in K01 and 2 in K02 make 7.
    QCOMPARE(Money::fromStored(rs.value(0, QStringLiteral("quantity"))), m("7"));
    // The quotes must be compared as part of the batch's name; read as a condition they would
    // match other stock. A batch without stock still gives one row, with a null quantity, so a
    // caller has to allow for null.
    const RowSet none = Procedures::call(c, QStringLiteral("Hsp_GetMedidQuanByStock"), {D005, QStringLiteral("B' OR '1'='1")}).rows;
    QCOMPARE(none.count(), 1);
    QVERIFY(none.value(0, QStringLiteral("quantity")).isNull());
}

void TestOrderServer::inUse()
{
    Connection &c = m_store->conn();
    Head h;
    h.formNo = Order1;
    h.clientId = QStringLiteral("C02");
    save(c, h, {{D005, QStringLiteral("HE"), m("5"), m("1")}});
    QCOMPARE(UseList::firstUse(c, QStringLiteral("ClientID"), QStringLiteral("C02")), QStringLiteral("BSOrderForm"));
    // init() puts no stock of D005, so the order's line is the use that is found.
    QCOMPARE(UseList::firstUse(c, QStringLiteral("MediID"), D005), QStringLiteral("BSOrderFormDetail"));
}

// The order's sale bill is checked: the order names it and the picker no
// longer offers the order; a second bill that took the order over checks
// without moving the mark.
void TestOrderServer::saleTakesOrderOver()
{
    Connection &c = m_store->conn();
    Head h;
    h.formNo = Order1;
    save(c, h, {{D001, QStringLiteral("HE"), m("5"), m("2")}});
    QCOMPARE(check(c, Order1), 0);
    // Asks the database anew at each call, so the same question can be put before and after the
    // sale is checked.
    auto offered = [&] { return DataEnv::instance().open(QStringLiteral("SelOrderFormByClient"), {QStringLiteral("C01")}).count(); };
    QCOMPARE(offered(), 1);

    // A line without a room is not written.
    QVERIFY(refusal([&] { saveSale(c, Sale1, QStringLiteral("C01"), Order1, QString()); }).contains(QStringLiteral("请重试")));
    // The header went with the refused line, which leaves the number Sale1 free for the save that
    // follows.
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM BSForm")).toInt(), 0);

    saveSale(c, Sale1, QStringLiteral("C01"), Order1);
    // Both bills are saved while the order still has no mark, so the check of the second one meets
    // a mark already set by the first.
    saveSale(c, Sale2, QStringLiteral("C01"), Order1);
    QCOMPARE(SaleFixture::check(c, Sale1), 0);
    QCOMPARE(headValue(c, Order1, QStringLiteral("BSSaleFormNo")).toString(), Sale1);
    QCOMPARE(offered(), 0);
    QCOMPARE(DataEnv::instance().open(QStringLiteral("SelOrderInBSForm"), {Order1}).count(), 1);
    QCOMPARE(SaleFixture::check(c, Sale2), 0);
    QCOMPARE(headValue(c, Order1, QStringLiteral("BSSaleFormNo")).toString(), Sale1);
    // Both sales took stock although only the first marked the order: 200 less 2 x 20 smallest
    // units is 160.
    QCOMPARE(SaleFixture::stockMin(c, K01, D001, QString()), m("160"));
    // The sale bill's lines show the order's price and quantity.
    const RowSet l = DataEnv::instance().open(QStringLiteral("SelBSFormDetail"), {Sale1});
    QCOMPARE(Money::fromStored(l.value(0, QStringLiteral("OrderPrice"))), m("5"));
    QCOMPARE(Money::fromStored(l.value(0, QStringLiteral("OrderQuan"))), m("2"));
}

void TestOrderServer::saleNamesOnlyOwnCheckedOrder_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("unchecked order") << "unchecked";
    QTest::newRow("another client's order") << "client";
    QTest::newRow("unknown order") << "unknown";
    QTest::newRow("check of a bill naming another client's order") << "check";
}

// Each kind breaks one condition. The unchecked order belongs to the right client, C01; the others
// use a checked order of C02, and the unknown kind names a number that was never saved.
void TestOrderServer::saleNamesOnlyOwnCheckedOrder()
{
    QFETCH(QString, kind);
    Connection &c = m_store->conn();
    Head h;
    h.formNo = Order1;
    h.clientId = kind == QLatin1String("unchecked") ? QStringLiteral("C01") : QStringLiteral("C02");
    save(c, h, {{D001, QStringLiteral("HE"), m("5"), m("2")}});
    if (kind != QLatin1String("unchecked"))
        QCOMPARE(check(c, Order1), 0);
    const QString named = kind == QLatin1String("unknown") ? Order2 : Order1;
    // Compared as a whole, so the message must also carry the number that the bill named.
    const QString expected = QStringLiteral("订货单[%1]不是此批发客户已复核的订单。").arg(named);
    if (kind == QLatin1String("check")) {
        // A bill written before the rule, naming another client's order.
        saveSale(c, Sale1, QStringLiteral("C01"), QString());
        // Set directly in the table, as saveSale() would be refused with this order. The check
        // therefore has to test the order again for itself.
        c.exec(QStringLiteral("UPDATE BSForm SET BSOrderFormNO = ? WHERE BSFormNO = ?"), {Order1, Sale1});
        QCOMPARE(refusal([&] { SaleFixture::check(c, Sale1); }), expected);
        // The refused check must leave no trace: the stock is still 200 and the order carries no
        // sale bill.
        QCOMPARE(SaleFixture::stockMin(c, K01, D001, QString()), m("200"));
        QCOMPARE(headValue(c, Order1, QStringLiteral("BSSaleFormNo")).toString(), QString());
        return;
    }
    QCOMPARE(refusal([&] { saveSale(c, Sale1, QStringLiteral("C01"), named); }), expected);
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM BSForm")).toInt(), 0);
}

// Runs on a core application without a GUI, so these tests need no screen.
QTEST_GUILESS_MAIN(TestOrderServer)
#include "tst_order_server.moc"
