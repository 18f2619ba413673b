// Wholesale sale bills on the database side, on the engine under test: save,
// the rewrite of a saved bill, the server's refusals (checked bill, rights,
// salesperson, price floor, stock room), the check that takes stock once in
// smallest units, exact money, and two workstations checking one bill.
#include "BillDelServer.h"
#include "DbError.h"
#include "Procedures.h"
#include "SaleFixture.h"
#include "TestSupport.h"
#include "UseList.h"

#include <QtTest>
#include <atomic>
#include <thread>

using namespace SaleFixture;

namespace {
// The rooms, drugs, units and bill number shared by the tests. Reusing one number is fine because
// each test starts on a new store.
const QString K01 = QStringLiteral("K01");
const QString K02 = QStringLiteral("K02");
const QString D001 = QStringLiteral("D001");
const QString D003 = QStringLiteral("D003");
const QString D005 = QStringLiteral("D005");
// A box (HE) of D001 holds ten of the smallest unit (PI): 15 PI is stored as 1.5 base units, and
// selling 2 HE takes 20 from stock.
const QString HE = QStringLiteral("HE");
const QString PI = QStringLiteral("PI");
const QString No1 = QStringLiteral("BS202612140000011000");

// Counts detail lines only, so it shows whether a refused save or rewrite left lines behind or
// removed the ones that were there.
int lineCount(Connection &c, const QString &formNo)
{
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM BSFormDetail WHERE BSFormNO = ?"), {formNo}).toInt();
}

// Runs the call and turns a DbError into its message; an empty string means nothing was refused.
// Any other exception passes through and fails the test. A return code is not seen here, so a
// check that answers 1 for short stock has to be tested by its result instead.
QString refusal(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const DbError &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}
}

// The tests share no data: every one gets its own store, so they can count whole tables and run in
// any order. Most of them save through the fixture, check the bill, then read header, lines, stock
// and client sales back from the database.
class TestSaleServer : public QObject {
    Q_OBJECT
private slots:
    // Opening stock is given in boxes and read back by stockMin in smallest units: D001 200 and
    // D003 batch B1 50 in K01, D005 30 in K02. The expected values in all tests start from these
    // figures, so changing one here shifts them all.
    void init()
    {
        m_store = std::make_unique<TestStore>();
        seed(m_store->conn());
        putStock(m_store->conn(), K01, D001, QString(), "20");
        // D003 is the batch-managed drug: its stock sits under B1, and a line for it without a
        // batch is refused.
        putStock(m_store->conn(), K01, D003, QStringLiteral("B1"), "5");
        putStock(m_store->conn(), K02, D005, QString(), "3");
    }
    void cleanup() { m_store.reset(); }

    void saveAndCheck();
    void resaveReplacesTheLines();
    void resaveOfAStaleCopyIsRefused();
    void moneyIsTheSumOfRoundedLines();
    void shortStockStoresNothing();
    void negativeStockWhenTheStoreAllowsIt();
    void shortLinesNamedAndNoBatchFromNowhere();
    void bundleTakesItsParts();
    void checkedBillIsRefusedEverywhere();
    void refusals_data();
    void refusals();
    void priceFloor_data();
    void priceFloor();
    void inUse();
    void twoConnectionsCheckOneBill();
    void crossingSalesDoNotDeadlock();
    void billClearingListsOpenBills();

private:
    // Also read by the worker threads, which take the connection values from it to open the same
    // database themselves. They are joined before cleanup drops the store.
    std::unique_ptr<TestStore> m_store;
};

void TestSaleServer::saveAndCheck()
{
    Connection &c = m_store->conn();
    Head h;
    h.formNo = No1;
    // Quotes and the LIKE wildcards must come back unchanged, which would fail if the memo were
    // pasted into the SQL text.
    h.memo = QStringLiteral("送货 'A' %_");
    // One line by the box and one by the smallest unit, so both conversions are covered. The total
    // is 2 x 5 + 15 x 0.5 = 17.5.
    save(c, h, {{D003, QStringLiteral("B1"), HE, m("5"), m("2"), K01}, {D001, QString(), PI, m("0.5"), m("15"), K01}});
    QCOMPARE(lineCount(c, No1), 2);
    QCOMPARE(c.scalar(QStringLiteral("SELECT Memo FROM BSForm WHERE BSFormNO = ?"), {No1}).toString(), h.memo);
    QCOMPARE(c.scalar(QStringLiteral("SELECT jkfs FROM BSForm WHERE BSFormNO = ?"), {No1}).toInt(), 1);
    // The line keeps its quantity in smallest and base units.
    const RowSet l = c.query(QStringLiteral("SELECT MinConvert, BaseConvert, Amount FROM BSFormDetail WHERE MediID = ?"), {D001});
    // 15 PI are 15 smallest units and 1.5 boxes; the amount is 15 x 0.5 = 7.5, taken from the
    // quantity as entered and not from a converted one.
    QCOMPARE(Money::fromStored(l.value(0, 0)), m("15"));
    QCOMPARE(Money::fromStored(l.value(0, 1)), m("1.5"));
    QCOMPARE(Money::fromStored(l.value(0, 2)), m("7.5"));

    QCOMPARE(check(c, No1), 0);
    QCOMPARE(c.scalar(QStringLiteral("SELECT CheckerID FROM BSForm WHERE BSFormNO = ?"), {No1}).toString(), QStringLiteral("0001"));
    // Two boxes leave 50 - 20 = 30, and 15 single units leave 200 - 15 = 185.
    QCOMPARE(stockMin(c, K01, D003, QStringLiteral("B1")), m("30"));
    QCOMPARE(stockMin(c, K01, D001, QString()), m("185"));
    QCOMPARE(headerMoney(c, No1), m("17.5"));
    QCOMPARE(clientSale(c, QStringLiteral("C01")), m("17.5"));
    // Each line booked once, as kind 12, in smallest units.
    const RowSet b = c.query(QStringLiteral("SELECT MediID, MinQuan FROM StockBooking WHERE BillKind = 12 AND FormNo = ? "
                                            "ORDER BY MediID"),
                             {No1});
    QCOMPARE(b.count(), 2);
    // Sorted by drug, D001 comes first although it was entered second. Sales are booked as
    // negative quantities.
    QCOMPARE(Money::fromStored(b.value(0, 1)), m("-15"));
    QCOMPARE(Money::fromStored(b.value(1, 1)), m("-20"));
}

void TestSaleServer::resaveReplacesTheLines()
{
    Connection &c = m_store->conn();
    Head h;
    h.formNo = No1;
    save(c, h, {{D003, QStringLiteral("B1"), HE, m("5"), m("1"), K01}, {D001, QString(), HE, m("5"), m("1"), K01},
                {D005, QString(), HE, m("5"), m("1"), K02}});
    // From here the save is a rewrite of an existing bill. Header and lines are both replaced:
    // three lines become one, the client changes, and the total is 2 x 6 = 12 with nothing left
    // over from the old lines.
    h.newEdit = 0;
    h.clientId = QStringLiteral("C02");
    save(c, h, {{D001, QString(), HE, m("6"), m("2"), K01}});
    QCOMPARE(lineCount(c, No1), 1);
    QCOMPARE(headerMoney(c, No1), m("12"));
    QCOMPARE(c.scalar(QStringLiteral("SELECT ClientID FROM BSForm WHERE BSFormNO = ?"), {No1}).toString(), QStringLiteral("C02"));
    // A first save of a number that exists is refused.
    h.newEdit = 1;
    // The line list is empty, so the refusal can only come from the number itself, and the stored
    // line must survive the attempt.
    QVERIFY(refusal([&] { save(c, h, {}); }).contains(QStringLiteral("已经存在")));
    QCOMPARE(lineCount(c, No1), 1);
}

// Two workstations read one unchecked bill at write count 1. The first
// rewrite counts it up; the second, naming 1, is refused with nothing
// changed, also from its own connection; naming the count it reads now, it
// goes through. A caller that names none (0) is not compared.
void TestSaleServer::resaveOfAStaleCopyIsRefused()
{
    Connection &c = m_store->conn();
    Head h;
    h.formNo = No1;
    save(c, h, {{D001, QString(), HE, m("5"), m("1"), K01}});
    // Reads the count from the database each time, so it shows what was stored and not what the
    // Head in memory says.
    const auto editNo = [&] { return c.scalar(QStringLiteral("SELECT EditNo FROM BSForm WHERE BSFormNO = ?"), {No1}).toInt(); };
    QCOMPARE(editNo(), 1);
    h.newEdit = 0;
    h.editNo = 1;
    save(c, h, {{D001, QString(), HE, m("5"), m("3"), K01}});
    QCOMPARE(editNo(), 2);

    Connection other(QStringLiteral("second"));
    QVERIFY(other.open(m_store->db.values()));
    // The copy still carries write count 1 while the database is at 2. It also changes the client,
    // so that a partly applied header would show up below.
    Head stale = h;
    stale.clientId = QStringLiteral("C02");
    QVERIFY(refusal([&] { save(other, stale, {{D001, QString(), HE, m("5"), m("7"), K01}}); })
                .contains(QStringLiteral("已被其他工作站修改")));
    // Still the first rewrite's 3 x 5 = 15 and its client C01; neither the 7 boxes nor C02 got in.
    QCOMPARE(headerMoney(c, No1), m("15"));
    QCOMPARE(c.scalar(QStringLiteral("SELECT ClientID FROM BSForm WHERE BSFormNO = ?"), {No1}).toString(), QStringLiteral("C01"));
    QCOMPARE(editNo(), 2);

    stale.editNo = 2;
    save(other, stale, {{D001, QString(), HE, m("5"), m("7"), K01}});
    other.close();
    QCOMPARE(headerMoney(c, No1), m("35"));
    QCOMPARE(editNo(), 3);
    // Zero skips the comparison but the write is still counted, so other workstations holding
    // count 3 would be refused afterwards.
    h.editNo = 0;
    save(c, h, {{D001, QString(), HE, m("5"), m("2"), K01}});
    QCOMPARE(editNo(), 4);
}

// Three lines of 3 x 3.335: each 10.005 rounds once to 10.01; the bill, the
// header and the client's sales are 30.03, not 3 x 3 x 3.335 = 30.015 -> 30.02.
void TestSaleServer::moneyIsTheSumOfRoundedLines()
{
    Connection &c = m_store->conn();
    Head h;
    h.formNo = No1;
    // The total the caller shows is deliberately one cent off; the header must hold the sum the
    // server forms from the rounded lines.
    h.shownMoney = m("30.02");
    save(c, h, {{D001, QString(), HE, m("3.335"), m("3"), K01}, {D003, QStringLiteral("B1"), HE, m("3.335"), m("3"), K01},
                {D005, QString(), HE, m("3.335"), m("3"), K02}});
    const RowSet a = c.query(QStringLiteral("SELECT Amount FROM BSFormDetail WHERE BSFormNO = ?"), {No1});
    for (int i = 0; i < a.count(); ++i)
        QCOMPARE(Money::fromStored(a.value(i, 0)), m("10.01"));
    // Compared before and after the check, because the check must not work out the total again in
    // another way.
    QCOMPARE(headerMoney(c, No1), m("30.03"));
    QCOMPARE(check(c, No1), 0);
    QCOMPARE(headerMoney(c, No1), m("30.03"));
    QCOMPARE(clientSale(c, QStringLiteral("C01")), m("30.03"));
}

void TestSaleServer::shortStockStoresNothing()
{
    Connection &c = m_store->conn();
    Head h;
    h.formNo = No1;
    // The first line alone could be booked (20 of 200), the second asks for 40 of 30. Having the
    // good line first shows that its stock is not taken when a later line fails.
    save(c, h, {{D001, QString(), HE, m("5"), m("2"), K01}, {D005, QString(), HE, m("5"), m("4"), K02}});
    // Short stock is reported by return value 1, not by an exception, so the checks that follow
    // must prove that nothing was stored.
    QCOMPARE(check(c, No1), 1);
    QCOMPARE(c.scalar(QStringLiteral("SELECT CheckerID FROM BSForm WHERE BSFormNO = ?"), {No1}).toString(), QString());
    QCOMPARE(stockMin(c, K01, D001, QString()), m("200"));
    QCOMPARE(stockMin(c, K02, D005, QString()), m("30"));
    QCOMPARE(clientSale(c, QStringLiteral("C01")), Money());
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM StockBooking WHERE FormNo = ?"), {No1}).toInt(), 0);
}

void TestSaleServer::negativeStockWhenTheStoreAllowsIt()
{
    Connection &c = m_store->conn();
    // With this parameter at 1 the same 4 boxes that were refused above are booked: 30 - 40 = -10.
    setPara(c, QStringLiteral("Fu"), 1);
    Head h;
    h.formNo = No1;
    save(c, h, {{D005, QString(), HE, m("5"), m("4"), K02}});
    QCOMPARE(check(c, No1), 0);
    QCOMPARE(stockMin(c, K02, D005, QString()), m("-10"));
}

// A refused check says which lines refused it: a line short of stock, and,
// where stock may go below zero, a batch the room never held (no row is made
// for it). Nothing is booked either way.
void TestSaleServer::shortLinesNamedAndNoBatchFromNowhere()
{
    Connection &c = m_store->conn();
    Head h;
    h.formNo = No1;
    save(c, h, {{D005, QString(), HE, m("5"), m("4"), K02}});
    // The procedure is called directly because the test needs its result rows, which name the
    // refused lines, as well as the return value.
    ProcResult r = Procedures::call(c, QStringLiteral("hsp_BSFormCheck"), {No1, 0, QStringLiteral("0001")});
    QCOMPARE(r.ret, 1);
    QCOMPARE(r.rows.count(), 1);
    // Only the beginning is compared, since more text may follow. The empty brackets are the batch
    // of a line that has none.
    QVERIFY2(r.rows.text(0, QStringLiteral("Message")).startsWith(QStringLiteral("库房[K02]药品[D005]批号[]库存不足")),
             qPrintable(r.rows.text(0, QStringLiteral("Message"))));

    setPara(c, QStringLiteral("Fu"), 1);
    h.formNo = QStringLiteral("BS202612140000021000");
    // D001 is in K01, but not under batch B9. Permission to go below zero applies to a batch the
    // room has a row for, so this line is still refused.
    save(c, h, {{D001, QStringLiteral("B9"), HE, m("5"), m("2"), K01}});
    r = Procedures::call(c, QStringLiteral("hsp_BSFormCheck"), {h.formNo, 0, QStringLiteral("0001")});
    QCOMPARE(r.ret, 1);
    QCOMPARE(r.rows.text(0, QStringLiteral("Message")),
             QStringLiteral("在库房编码为[K01]的库房中没有编码为[D001]批号为[B9]的药品"));
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM Stock WHERE BatchNo = 'B9'")).toInt(), 0);
    QCOMPARE(c.scalar(QStringLiteral("SELECT CheckerID FROM BSForm WHERE BSFormNO = ?"), {h.formNo}).toString(), QString());
    QCOMPARE(clientSale(c, QStringLiteral("C01")), Money());
}

void TestSaleServer::bundleTakesItsParts()
{
    Connection &c = m_store->conn();
    Head h;
    h.formNo = No1;
    // G01 is sold as one line but made up of other drugs. Three of them take 30 of D001 (10 each)
    // and 6 of D003 batch B1 (2 each), leaving 170 and 44.
    save(c, h, {{QStringLiteral("G01"), QString(), HE, m("5"), m("3"), K01}});
    QCOMPARE(check(c, No1), 0);
    QCOMPARE(stockMin(c, K01, D001, QString()), m("170"));
    QCOMPARE(stockMin(c, K01, D003, QStringLiteral("B1")), m("44"));
    // The bundle itself must not get a stock row, while the client is charged its own price, 3 x 5
    // = 15.
    QVERIFY(!c.scalar(QStringLiteral("SELECT MediID FROM Stock WHERE MediID = 'G01'")).isValid());
    QCOMPARE(clientSale(c, QStringLiteral("C01")), m("15"));
}

void TestSaleServer::checkedBillIsRefusedEverywhere()
{
    Connection &c = m_store->conn();
    Head h;
    h.formNo = No1;
    save(c, h, {{D001, QString(), HE, m("5"), m("2"), K01}});
    QCOMPARE(check(c, No1), 0);
    h.newEdit = 0;
    // Three ways to touch a checked bill are tried: a rewrite, a single line sent straight to the
    // add-line statement, and a second check. Each must raise an error, since a return value would
    // leave the refusal text empty.
    QVERIFY(refusal([&] { save(c, h, {{D001, QString(), HE, m("5"), m("9"), K01}}); }).contains(QStringLiteral("已经复核")));
    QVERIFY(refusal([&] {
                DataEnv::instance().execute(QStringLiteral("BSFormDetailAdd"),
                                            {No1, D005, QString(), HE, QVariant::fromValue(m("5")),
                                             QVariant::fromValue(m("1")), QString(), QStringLiteral("0001"), 0, K02});
            }).contains(QStringLiteral("已经复核")));
    QVERIFY(refusal([&] { check(c, No1); }).contains(QStringLiteral("已经复核")));
    // The figures are those of the first check, 200 - 20 = 180 and 2 x 5 = 10, so no attempt added
    // a line or booked twice.
    QCOMPARE(lineCount(c, No1), 1);
    QCOMPARE(stockMin(c, K01, D001, QString()), m("180"));
    QCOMPARE(clientSale(c, QStringLiteral("C01")), m("10"));
}

void TestSaleServer::refusals_data()
{
    // The kind picks the one thing that is spoiled in an otherwise valid bill; the message is a
    // fragment the refusal must contain. A new row needs a matching branch in the test, or the
    // valid bill is saved and the row fails.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown salesperson") << "salerUnknown" << QStringLiteral("没有编号为'9999'的销售员，请重新输入。");
    QTest::newRow("disabled salesperson") << "salerDisabled" << QStringLiteral("没有编号为'0003'的销售员，请重新输入。");
    QTest::newRow("operator without right 24") << "noSaveRight" << QStringLiteral("没有此权限");
    QTest::newRow("checker without right 25") << "noCheckRight" << QStringLiteral("没有此权限");
    QTest::newRow("unknown client") << "client" << QStringLiteral("客户编码为[C99]的客户不存在");
    QTest::newRow("line without stock room") << "noRoom" << QStringLiteral("的药品，请重试...");
    QTest::newRow("batch-managed line without batch") << "noBatch" << QStringLiteral("请输入药品批号！！");
    QTest::newRow("quantity zero") << "qty" << QStringLiteral("批发销售数量不能小于等于0！！");
    QTest::newRow("same drug, batch and room twice") << "duplicate" << QStringLiteral("已经录入");
    QTest::newRow("no price row in the unit") << "priceRow" << QStringLiteral("药品价格信息有错误，请重新生成药品价格信息！");
    QTest::newRow("settlement mode") << "jkfs" << QStringLiteral("结款方式");
}

void TestSaleServer::refusals()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    Connection &c = m_store->conn();
    Head h;
    h.formNo = No1;
    // One line that would be accepted as it stands, so whatever the branch below changes is the
    // sole cause of the refusal.
    QVector<Line> lines{{D001, QString(), HE, m("5"), m("1"), K01}};
    if (kind == QLatin1String("salerUnknown"))
        h.salerId = QStringLiteral("9999");
    else if (kind == QLatin1String("salerDisabled"))
        h.salerId = QStringLiteral("0003");
    else if (kind == QLatin1String("noSaveRight"))
        c.exec(QStringLiteral("UPDATE UsersGroup SET RightIndex = ? WHERE GroupID = '0001'"), {rights({25, 57, 58})});
    else if (kind == QLatin1String("client"))
        h.clientId = QStringLiteral("C99");
    else if (kind == QLatin1String("noRoom"))
        lines[0].stockId.clear();
    else if (kind == QLatin1String("noBatch"))
        lines[0] = {D003, QString(), HE, m("5"), m("1"), K01};
    else if (kind == QLatin1String("qty"))
        lines[0].quantity = Money();
    else if (kind == QLatin1String("duplicate"))
        lines << lines[0];
    else if (kind == QLatin1String("priceRow"))
        c.exec(QStringLiteral("DELETE FROM MediPriceInfo WHERE MediID = ? AND UnitID = 'HE'"), {D001});
    else if (kind == QLatin1String("jkfs"))
        h.jkfs = QStringLiteral("2");

    // This kind has no branch above because the save has to succeed first: user 0004 may save but
    // not check. It returns early, as the bill then rightly exists and the empty-table test at the
    // end would fail.
    if (kind == QLatin1String("noCheckRight")) {
        h.userId = QStringLiteral("0004");
        save(c, h, lines);
        QVERIFY(refusal([&] { check(c, No1, QStringLiteral("0004")); }).contains(message));
        QCOMPARE(stockMin(c, K01, D001, QString()), m("200"));
        return;
    }
    const QString text = refusal([&] { save(c, h, lines); });
    QVERIFY2(text.contains(message), qPrintable(text));
    // Nothing of the bill was kept.
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM BSForm")).toInt(), 0);
    QCOMPARE(lineCount(c, No1), 0);
}

// The floor is BatchPrice1 (5.00 a box) without right 58, BatchPrice (6.00)
// with it; without right 57 a price below the floor is refused.
void TestSaleServer::priceFloor_data()
{
    QTest::addColumn<bool>("r57");
    QTest::addColumn<bool>("r58");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("message");   // empty: accepted
    const QString limit = QStringLiteral("销售价格低于指定批发限价,请调整参考(批)后,才能销售！");
    const QString batch = QStringLiteral("销售价格低于指定批发售价,请调整批发售价后,才能销售！");
    // The floor itself is allowed: 4.99 is refused and 5 passes. Right 58 raises it, so 5.99 is
    // refused with 58 though it would pass without.
    QTest::newRow("no rights, below level-1 price") << false << false << "4.99" << limit;
    QTest::newRow("no rights, at level-1 price") << false << false << "5" << QString();
    QTest::newRow("no rights, above") << false << false << "5.5" << QString();
    QTest::newRow("58, below wholesale price") << false << true << "5.99" << batch;
    QTest::newRow("58, at wholesale price") << false << true << "6" << QString();
    QTest::newRow("57, below level-1 price") << true << false << "4" << QString();
    QTest::newRow("57 and 58, below wholesale price") << true << true << "0" << QString();
}

void TestSaleServer::priceFloor()
{
    QFETCH(bool, r57);
    QFETCH(bool, r58);
    QFETCH(QString, price);
    QFETCH(QString, message);
    Connection &c = m_store->conn();
    // Rights 24 (save) and 25 (check) are granted in every row, so a refusal here can only be
    // about the price.
    QList<int> granted{24, 25};
    if (r57)
        granted << 57;
    if (r58)
        granted << 58;
    // Rights are kept as a string of 0 and 1 in which right k is character k - 1, so right 24 sits
    // at index 23. The string must be at least as long as the highest right granted.
    QString r(100, QLatin1Char('0'));
    for (int k : granted)
        r[k - 1] = QLatin1Char('1');
    c.exec(QStringLiteral("UPDATE UsersGroup SET RightIndex = ? WHERE GroupID = '0002'"), {r});
    Head h;
    h.formNo = No1;
    h.userId = QStringLiteral("0002");
    const QString text = refusal([&] { save(c, h, {{D001, QString(), HE, *Money::parse(price), m("1"), K01}}); });
    // Compared whole, unlike in the refusals test: an empty expected message means that no error
    // at all may occur.
    QCOMPARE(text, message);
    QCOMPARE(lineCount(c, No1), message.isEmpty() ? 1 : 0);
}

void TestSaleServer::inUse()
{
    Connection &c = m_store->conn();
    Head h;
    h.formNo = No1;
    h.clientId = QStringLiteral("C02");
    save(c, h, {{D005, QString(), HE, m("5"), m("1"), K02}});
    // The bill header is the first place that names this client, so the answer is its table. For
    // the drug and the room any table name will do.
    QCOMPARE(UseList::firstUse(c, QStringLiteral("ClientID"), QStringLiteral("C02")), QStringLiteral("BSForm"));
    QVERIFY(!UseList::firstUse(c, QStringLiteral("MediID"), D005).isEmpty());
    QVERIFY(!UseList::firstUse(c, QStringLiteral("StockID"), K02).isEmpty());
    // False means that the client was kept because a bill still refers to it.
    QVERIFY(!UseList::deleteUnlessUsed(c, QStringLiteral("ClientID"), QStringLiteral("Client"), QStringLiteral("C02")));
}

void TestSaleServer::twoConnectionsCheckOneBill()
{
    Connection &c = m_store->conn();
    Head h;
    h.formNo = No1;
    save(c, h, {{D003, QStringLiteral("B1"), HE, m("5"), m("2"), K01}, {D001, QString(), HE, m("2"), m("4"), K01}});

    // The workers only count; the comparisons run on the main thread after both are joined,
    // because the test macros are not meant for other threads.
    std::atomic<int> ok{0}, refused{0}, ready{0};
    auto worker = [&](int id) {
        Connection conn(QStringLiteral("check%1").arg(id));
        if (!conn.open(m_store->db.values()))
            return;
        ++ready;
        // Holds each worker until both connections are open, so that the two checks start together
        // instead of one after the other.
        while (ready.load() < 2)
            std::this_thread::yield();
        try {
            // The transaction lives inside the try block, so it has ended by the time the
            // connection is closed, also after an exception.
            Transaction t(conn);
            QVariantList args{No1, 0, QStringLiteral("0001")};
            if (Procedures::call(conn, QStringLiteral("hsp_BSFormCheck"), args).ret == 0) {
                // Keeps the winner's transaction open for a while, so the other check runs into a
                // bill that is booked but not yet committed.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                t.commit();
                ++ok;
            }
        } catch (const DbError &) {
            // The loser must fail with an error; a plain nonzero return would be counted on
            // neither side and fail the test.
            ++refused;
        }
        conn.close();
    };
    std::thread a(worker, 1), b(worker, 2);
    a.join();
    b.join();
    QCOMPARE(ok.load(), 1);
    QCOMPARE(refused.load(), 1);
    // One booking gives 50 - 20 = 30, 200 - 40 = 160 and 10 + 8 = 18. A second one would show as
    // 10, 120 and 36.
    QCOMPARE(stockMin(c, K01, D003, QStringLiteral("B1")), m("30"));
    QCOMPARE(stockMin(c, K01, D001, QString()), m("160"));
    QCOMPARE(clientSale(c, QStringLiteral("C01")), m("18"));
}

// Two bills naming the same drugs in opposite orders, checked at once many
// times: both book, none deadlocks (rows are locked in key order).
void TestSaleServer::crossingSalesDoNotDeadlock()
{
    Connection &c = m_store->conn();
    // Puts D005 in K01 too, so that both bills of a pair compete for the same two stock rows.
    putStock(c, K01, D005, QString(), "100");
    constexpr int Rounds = 10;
    for (int i = 0; i < Rounds; ++i) {
        Head a, b;
        // The index is padded to five digits, so round 3 gives BS2026121400003A1000. The workers
        // build the same numbers again and must stay in step with this pattern.
        a.formNo = QStringLiteral("BS20261214%1A1000").arg(i, 5, 10, QLatin1Char('0'));
        b.formNo = QStringLiteral("BS20261214%1B1000").arg(i, 5, 10, QLatin1Char('0'));
        save(c, a, {{D001, QString(), PI, m("5"), m("1"), K01}, {D005, QString(), PI, m("5"), m("1"), K01}});
        save(c, b, {{D005, QString(), PI, m("5"), m("1"), K01}, {D001, QString(), PI, m("5"), m("1"), K01}});
    }
    std::atomic<int> ok{0};
    QStringList errors;
    std::mutex mu;
    auto worker = [&](QChar side) {
        Connection conn(QStringLiteral("cross%1").arg(side));
        if (!conn.open(m_store->db.values()))
            return;
        for (int i = 0; i < Rounds; ++i) {
            // The ending is passed as an argument of its own because a digit right after %2 would
            // be read as part of the marker: %21000 means marker 21 to QString.
            const QString no = QStringLiteral("BS20261214%1%2%3").arg(i, 5, 10, QLatin1Char('0')).arg(side).arg(QStringLiteral("1000"));
            try {
                Transaction t(conn);
                QVariantList args{no, 0, QStringLiteral("0001")};
                if (Procedures::call(conn, QStringLiteral("hsp_BSFormCheck"), args).ret == 0) {
                    t.commit();
                    ++ok;
                }
            } catch (const DbError &e) {
                // Both threads append to one list. A deadlock would arrive here as a DbError, and
                // its text is shown when the test fails.
                std::lock_guard<std::mutex> g(mu);
                errors << QString::fromUtf8(e.what());
            }
        }
        conn.close();
    };
    std::thread ta(worker, QLatin1Char('A')), tb(worker, QLatin1Char('B'));
    ta.join();
    tb.join();
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    // An empty error list is not enough, since a check that returns nonzero raises nothing; all 20
    // bills must have been committed.
    QCOMPARE(ok.load(), 2 * Rounds);
    // Each of the 20 bills takes one smallest unit of D001, so 200 - 20 = 180 remain and no update
    // was lost between the threads.
    QCOMPARE(stockMin(c, K01, D001, QString()), m("200") - Money::fromInt(2 * Rounds));
}

// The bill clearing window lists an unchecked wholesale bill, whose header
// names no room, and never a checked one.
void TestSaleServer::billClearingListsOpenBills()
{
    Connection &c = m_store->conn();
    Head h;
    h.formNo = No1;
    save(c, h, {{D001, QString(), HE, m("5"), m("1"), K01}});
    // Bill clearing knows wholesale sales as kind 9, whereas their stock bookings carry kind 12;
    // the two numberings must not be mixed.
    QVERIFY(BillDel::kindAvailable(c, 9));
    RowSet list = BillDel::listBills(c, 9);
    QCOMPARE(list.count(), 1);
    QCOMPARE(list.value(0, 0).toString(), No1);
    QCOMPARE(BillDel::listLines(c, 9, No1).count(), 1);
    QCOMPARE(check(c, No1), 0);
    QCOMPARE(BillDel::listBills(c, 9).count(), 0);
    // Leaving a checked bill off the list is not sufficient, so deletion by its number must be
    // turned down as well.
    QVERIFY(!BillDel::deleteBill(c, 9, No1));
}

// Nothing here draws or measures text, so the test runs without a GUI application, unlike the
// print-out tests that need fonts.
QTEST_GUILESS_MAIN(TestSaleServer)
#include "tst_sale_server.moc"
