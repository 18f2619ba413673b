// Requisitions on the database side, on the engine under test: save with base
// quantities, the rewrite of a saved bill, the refusals, the check that only
// stamps the checker, two checkers at once, the shortage list and the head
// office's plan with its last purchase prices.
#include "Migrations.h"
#include "RequisitionFixture.h"
#include "RequisitionServer.h"
#include "StockLedger.h"
#include "TestSupport.h"

#include <QtTest>
#include <atomic>
#include <mutex>
#include <thread>

using namespace RequisitionFixture;

namespace {
// The bill cases share this number. init() builds a new store before each test function and each
// data row, so the number is free again every time.
const QString No = QStringLiteral("FO202601010000011001");

// Callers test isValid() on the result to tell a missing row from a found one, as the quantity
// case and the head office setup do.
QVariant col(Connection &c, const QString &sql, const QVariantList &args = {})
{
    return c.scalar(sql, args);
}

// Looks for the drug id in column 0, so it only suits lists that put the id first. It returns the
// first match and -1 when the drug is not listed, which several tests expect as the correct
// outcome.
int rowOf(const RowSet &rs, const QString &mediId)
{
    for (int r = 0; r < rs.count(); ++r)
        if (rs.value(r, 0).toString() == mediId)
            return r;
    return -1;
}

// QVariant::value gives a default Money when the cell holds none, so a null cell reads the same as
// zero here. Where the difference matters, the tests ask isNull() on the cell itself.
Money moneyAt(const RowSet &rs, int r, const QString &column)
{
    return rs.value(r, column).value<Money>();
}
}

class TestRequisitionServer : public QObject {
    Q_OBJECT
private slots:
    // Runs before each data row as well, so no case sees the bills, stock or sales left by
    // another.
    void init()
    {
        m_store = std::make_unique<TestStore>();
        seed(m_store->conn());
    }
    void cleanup() { m_store.reset(); }

    void bills_data();
    void bills();
    void twoCheckersStampOnce();
    void shortageList_data();
    void shortageList();
    void shortageListBindsItsDays();
    void shortageStockInSmallUnitsExact();
    void planList();
    void planSumsSmallUnitsExactly();
    void lastPurchasePriceKeptByReceiptCheck();
    void twoReceiptChecksOfOneDrugAtOnce();

private:
    std::unique_ptr<TestStore> m_store;
};

// The kind text must match one of the branches in bills() exactly. A kind that matches none would
// run no check at all and still pass, so a new row needs its own branch.
void TestRequisitionServer::bills_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("saved with base quantities and the retail price; check stamps the checker only") << "main";
    QTest::newRow("a re-save replaces the lines") << "resave";
    QTest::newRow("a checked bill is neither rewritten nor checked again") << "checked";
    QTest::newRow("an empty bill is not checked") << "empty";
    QTest::newRow("quantity 0 or below refused") << "quantity";
    QTest::newRow("a unit not of the drug refused") << "unit";
    QTest::newRow("a drug twice refused; a new number twice refused") << "twice";
}

void TestRequisitionServer::bills()
{
    QFETCH(QString, kind);
    Connection &c = m_store->conn();
    // Captures the connection by reference and counts afresh at each call, so it can be asked
    // again after a later save.
    auto lines = [&] { return col(c, QStringLiteral("SELECT COUNT(*) FROM FdOrderFormDetail WHERE FdOrderFormNO = ?"), {No}).toInt(); };
    if (kind == QLatin1String("main")) {
        // The two lines use two different small units, so the conversion is tested with both
        // factors. A01 also carries a price of its own, which must be stored as given.
        save(c, No, {{QStringLiteral("A01"), QStringLiteral("BA"), m("5"), m("12.5")}, {QStringLiteral("A02"), QStringLiteral("PI"), m("6")}});
        QCOMPARE(lines(), 2);
        // baseconvert is the quantity in 盒. With 10 板 a 盒, 5 板 give 5 / 10 = 0.5; with 120 片 a 盒,
        // 6 片 give 6 / 120 = 0.05.
        QCOMPARE(Money::fromStored(col(c, QStringLiteral("SELECT baseconvert FROM FdOrderFormDetail WHERE MediID = 'A01'"))), m("0.5"));
        QCOMPARE(Money::fromStored(col(c, QStringLiteral("SELECT baseconvert FROM FdOrderFormDetail WHERE MediID = 'A02'"))), m("0.05"));
        QCOMPARE(Money::fromStored(col(c, QStringLiteral("SELECT SalePrice FROM FdOrderFormDetail WHERE MediID = 'A01'"))), m("12.5"));
        QCOMPARE(col(c, QStringLiteral("SELECT FdID FROM FdOrderForm WHERE FdOrderFormNo = ?"), {No}).toString(), QStringLiteral("1001"));
        check(c, No);
        QCOMPARE(col(c, QStringLiteral("SELECT CheckerID FROM FdOrderForm WHERE FdOrderFormNo = ?"), {No}).toString(), QStringLiteral("0002"));
        // The check books no stock and leaves SendFlag at 0; the checker's id is the change it is
        // expected to make.
        QCOMPARE(col(c, QStringLiteral("SELECT COUNT(*) FROM Stock")).toInt(), 0);
        QCOMPARE(col(c, QStringLiteral("SELECT SendFlag FROM FdOrderForm WHERE FdOrderFormNo = ?"), {No}).toInt(), 0);
    } else if (kind == QLatin1String("resave")) {
        save(c, No, {{QStringLiteral("A01"), QStringLiteral("HE"), m("1")}, {QStringLiteral("A02"), QStringLiteral("HE"), m("2")}});
        // The closing 0 asks for a rewrite of a bill that already exists. Both old lines must go,
        // so one line for A03 is left and not three.
        save(c, No, {{QStringLiteral("A03"), QStringLiteral("HE"), m("3")}}, 0);
        QCOMPARE(lines(), 1);
        QCOMPARE(col(c, QStringLiteral("SELECT MediID FROM FdOrderFormDetail WHERE FdOrderFormNO = ?"), {No}).toString(), QStringLiteral("A03"));
    } else if (kind == QLatin1String("checked")) {
        save(c, No, {{QStringLiteral("A01"), QStringLiteral("HE"), m("1")}});
        check(c, No);
        // The rewrite names A02 while the stored line is A01, so the last comparison of this case
        // shows whether the refused call touched the lines.
        QVERIFY(refused([&] { save(c, No, {{QStringLiteral("A02"), QStringLiteral("HE"), m("1")}}, 0); }));
        QVERIFY(refused([&] { check(c, No); }));
        QCOMPARE(col(c, QStringLiteral("SELECT MediID FROM FdOrderFormDetail WHERE FdOrderFormNO = ?"), {No}).toString(), QStringLiteral("A01"));
    } else if (kind == QLatin1String("empty")) {
        // A bill without lines can be saved; the refusal comes only at the check.
        save(c, No, {});
        QVERIFY(refused([&] { check(c, No); }));
        // A null and an empty QString compare equal, so this holds whether the column is NULL or
        // an empty text.
        QCOMPARE(col(c, QStringLiteral("SELECT CheckerID FROM FdOrderForm WHERE FdOrderFormNo = ?"), {No}).toString(), QString());
        // A number that was never saved is refused too, rather than passing as a check of nothing.
        QVERIFY(refused([&] { check(c, QStringLiteral("FO-none")); }));
    } else if (kind == QLatin1String("quantity")) {
        QVERIFY(refused([&] { save(c, No, {{QStringLiteral("A01"), QStringLiteral("HE"), m("0")}}); }));
        QVERIFY(refused([&] { save(c, No, {{QStringLiteral("A01"), QStringLiteral("HE"), m("-1")}}); }));
        // The query has no condition, so a head left behind by either refused save would be found.
        // The head must be undone together with its line.
        QVERIFY(!col(c, QStringLiteral("SELECT FdOrderFormNo FROM FdOrderForm")).isValid());   // nothing half saved
    } else if (kind == QLatin1String("unit")) {
        // The unit is made known first, so the refusal comes from 瓶 not being a unit of A01 and
        // not from an unknown unit id.
        c.exec(QStringLiteral("INSERT INTO MediUnit (UnitID, UnitName) VALUES ('PN', '瓶')"));
        QVERIFY(refused([&] { save(c, No, {{QStringLiteral("A01"), QStringLiteral("PN"), m("1")}}); }));
        QVERIFY(refused([&] { save(c, No, {{QStringLiteral("A01"), QString(), m("1")}}); }));
    } else if (kind == QLatin1String("twice")) {
        // The two lines differ in unit, 盒 and 片, and are refused all the same: a drug may stand
        // only once in a bill, whatever its units.
        QVERIFY(refused([&] { save(c, No, {{QStringLiteral("A01"), QStringLiteral("HE"), m("1")}, {QStringLiteral("A01"), QStringLiteral("PI"), m("1")}}); }));
        save(c, No, {{QStringLiteral("A01"), QStringLiteral("HE"), m("1")}});
        // The closing 1 marks the bill as new. Its number is already taken, so it is refused,
        // where the same call with 0 would be a rewrite.
        QVERIFY(refused([&] { save(c, No, {{QStringLiteral("A02"), QStringLiteral("HE"), m("1")}}, 1); }));
        QCOMPARE(lines(), 1);
    }
}

// Two threads check one bill, each on its own connection and in its own transaction. Exactly one
// may succeed; the other has to end in a DbError, not in a second stamp over the first.
void TestRequisitionServer::twoCheckersStampOnce()
{
    Connection &c = m_store->conn();
    save(c, No, {{QStringLiteral("A01"), QStringLiteral("HE"), m("1")}});
    std::atomic<int> ok{0}, no{0}, ready{0};
    auto worker = [&](int id) {
        // The id makes the connection name different for each thread, so the two do not share one
        // session.
        Connection conn(QStringLiteral("qhcheck%1").arg(id));
        if (!conn.open(m_store->db.values()))
            return;
        ++ready;
        // Both threads wait here until the other has connected too. Without this the first could
        // finish before the second had started, and nothing would be tested at once.
        while (ready.load() < 2)
            std::this_thread::yield();
        try {
            Transaction t(conn);
            Procedures::call(conn, QStringLiteral("hsp_FdOrderFormCheck"), {No, QStringLiteral("000%1").arg(id), 0});
            // Keeps the transaction open after the call, so that the other thread's call most
            // likely falls between this stamp and its commit.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            t.commit();
            ++ok;
        } catch (const DbError &) {
            // The Transaction belongs to the try block, so it is already destroyed when this runs
            // and the connection is closed only after it.
            ++no;
        }
        conn.close();
    };
    std::thread a(worker, 1), b(worker, 2);
    a.join();
    b.join();
    // Read after both joins, so the counts are final. Two successes would mean the second checker
    // had overwritten the first.
    QCOMPARE(ok.load(), 1);
    QCOMPARE(no.load(), 1);
}

void TestRequisitionServer::shortageList_data()
{
    QTest::addColumn<QString>("sold");
    QTest::addColumn<QString>("stock");   // empty: never stocked
    QTest::addColumn<bool>("listed");
    QTest::addColumn<QString>("average");
    QTest::addColumn<QString>("days");
    QTest::addColumn<QString>("ask");
    // The list is asked for 3 days. 9 sold give 9 / 3 = 3 a day, 2 in stock last no whole day, and
    // 3 x 3 - 2 = 7 are asked for.
    QTest::newRow("9 sold, 2 in stock") << "9" << "2" << true << "3" << "0" << "7";
    // 2 / 3 is cut to an average of 0. The other two figures agree with reckoning 1 a day instead:
    // the stock lasts 1 / 1 = 1 day and 3 x 1 - 1 = 2 are asked for.
    QTest::newRow("2 sold, 1 in stock: average 0") << "2" << "1" << true << "0" << "1" << "2";
    // 4 / 3 is cut to 1 a day, so 3 x 1 - 0 = 3 are asked for, not the 4 sold. A drug without a
    // stock row must still be listed.
    QTest::newRow("sold but never stocked") << "4" << "" << true << "1" << "0" << "3";
    // 3 / 3 = 1 a day and 3 in stock last exactly the 3 days, which is enough to keep the drug off
    // the list. The figures stay blank because they are not read.
    QTest::newRow("stock lasts the period") << "3" << "3" << false << "" << "" << "";
    QTest::newRow("no sales") << "" << "1" << false << "" << "" << "";
}

void TestRequisitionServer::shortageList()
{
    QFETCH(QString, sold);
    QFETCH(QString, stock);
    QFETCH(bool, listed);
    QFETCH(QString, average);
    QFETCH(QString, days);
    QFETCH(QString, ask);
    Connection &c = m_store->conn();
    const QDate today = QDate::currentDate();
    if (!sold.isEmpty()) {
        const Money s = *Money::parse(sold);
        // The sales are split over two days, for example 8 yesterday and 1 today for 9, so the
        // average must come from the sum over the period and not from a single day.
        addSale(c, QStringLiteral("A01"), s - m("1"), QDateTime(today.addDays(-1), QTime(9, 0)));
        addSale(c, QStringLiteral("A01"), m("1"), QDateTime(today, QTime(8, 0)));
    }
    if (!stock.isEmpty())
        StoreFixture::addStock(c, QStringLiteral("K01"), QStringLiteral("A01"), QStringLiteral("B1"), *Money::parse(stock));
    // Outside the period: the day before it and a sale three days ago at noon.
    addSale(c, QStringLiteral("A02"), m("50"), QDateTime(today.addDays(-3), QTime(12, 0)));
    // Starting at the last second of the day three days ago leaves exactly three calendar days:
    // the day before yesterday, yesterday and today.
    const RowSet rs = RequisitionServer::shortageList(c, 3, QDateTime(today.addDays(-3), QTime(23, 59, 59)),
                                                      QDateTime(today, QTime(23, 59, 59)));
    // A02 sold 50 and has no stock, so it would certainly be listed if the sale before the period
    // were counted.
    QCOMPARE(rowOf(rs, QStringLiteral("A02")), -1);
    const int r = rowOf(rs, QStringLiteral("A01"));
    QCOMPARE(r >= 0, listed);
    // A drug that is rightly left out has no row, so there are no figures to compare.
    if (!listed)
        return;
    QCOMPARE(moneyAt(rs, r, QStringLiteral("每天平均销量")), *Money::parse(average));
    QCOMPARE(moneyAt(rs, r, QStringLiteral("可出库天数")), *Money::parse(days));
    QCOMPARE(moneyAt(rs, r, QStringLiteral("请货数量")), *Money::parse(ask));
    QCOMPARE(moneyAt(rs, r, QStringLiteral("零售价")), m("12"));
    QCOMPARE(rs.text(r, QStringLiteral("单位")), QStringLiteral("HE-盒"));
}

// The number of days divides the sales, so 0 must be refused rather than answered with a list.
void TestRequisitionServer::shortageListBindsItsDays()
{
    Connection &c = m_store->conn();
    QVERIFY(refused([&] { RequisitionServer::shortageList(c, 0, QDateTime::currentDateTime(), QDateTime::currentDateTime()); }));
}

// One 盒 in stock kept as 120 片 in three batches counts as 1 盒.
void TestRequisitionServer::shortageStockInSmallUnitsExact()
{
    Connection &c = m_store->conn();
    const QDate today = QDate::currentDate();
    addSale(c, QStringLiteral("A01"), m("3"), QDateTime(today, QTime(8, 0)));
    // 40 片 are 40 / 120 = 0.3333 盒 when rounded to four places, and three such batches add up to
    // 0.9999. The small units must be added first and converted once.
    for (const char *batch : {"B1", "B2", "B3"})
        StockLedger(c).add(StockLine{QStringLiteral("K01"), QStringLiteral("A01"), QString::fromLatin1(batch),
                                     QDate(2028, 6, 30), m("40"), QStringLiteral("PI")});
    const RowSet rs = RequisitionServer::shortageList(c, 3, QDateTime(today.addDays(-3), QTime(23, 59, 59)),
                                                      QDateTime(today, QTime(23, 59, 59)));
    const int r = rowOf(rs, QStringLiteral("A01"));
    QVERIFY(r >= 0);
    // With 0.9999 the stock would last no whole day at 1 a day. The exact 1 gives 1 day and 3 x 1
    // - 1 = 2 to ask for.
    QCOMPARE(moneyAt(rs, r, QStringLiteral("库存数量")), m("1"));
    QCOMPARE(moneyAt(rs, r, QStringLiteral("可出库天数")), m("1"));
    QCOMPARE(moneyAt(rs, r, QStringLiteral("请货数量")), m("2"));
}

// Received requisitions of today and yesterday against the head office's
// stock, at the last purchase price; the filter takes its text literally.
void TestRequisitionServer::planList()
{
    Connection &c = m_store->conn();
    const QDateTime now = QDateTime::currentDateTime();
    // Writes a head and one line directly to the received tables. The line is in 盒, so quantity
    // and base quantity are the same number. An empty CheckerID makes the requisition unchecked.
    auto received = [&](const QString &no, const QDateTime &when, const QString &medi, Money base, bool checked = true) {
        c.exec(QStringLiteral("INSERT INTO FdAcOrderForm (FdOrderFormNo, FdID, CreateDate, UserID, CheckerID) VALUES (?, '1001', ?, '0002', ?)"),
               {no, when, checked ? QStringLiteral("0002") : QStringLiteral("")});
        c.exec(QStringLiteral("INSERT INTO FdAcOrderFormDetail (FdOrderFormNO, MediID, UnitID, Quantity, baseconvert) VALUES (?, ?, 'HE', ?, ?)"),
               {no, medi, base.toStored(), base.toStored()});
    };
    received(QStringLiteral("FO1"), now, QStringLiteral("A01"), m("5"));
    received(QStringLiteral("FO2"), now, QStringLiteral("A02"), m("2"));
    received(QStringLiteral("FO3"), now, QStringLiteral("A03"), m("1"));
    received(QStringLiteral("FO4"), now.addDays(-1), QStringLiteral("A04"), m("9"));
    received(QStringLiteral("FO5"), now, QStringLiteral("A04"), m("9"), false);   // unchecked: asks for nothing
    StoreFixture::addStock(c, QStringLiteral("K01"), QStringLiteral("A01"), QStringLiteral("B1"), m("2"));
    StoreFixture::addStock(c, QStringLiteral("K01"), QStringLiteral("A02"), QStringLiteral("B1"), m("2"));
    StoreFixture::addStock(c, QStringLiteral("K01"), QStringLiteral("A03"), QStringLiteral("B1"), m("3"));
    // Only A01 gets a last price; A02 is left without one to show what the plan does then.
    c.exec(QStringLiteral("INSERT INTO MediLastJhPrice (MediID, baseJhprice) VALUES ('A01', ?)"), {m("1.255").toStored()});

    const QDate today = QDate::currentDate();
    RowSet rs = RequisitionServer::planList(c, today, today, QString());
    // A01 is short by 5 - 2 = 3, and A02 asks for exactly the 2 in stock and stays listed. A drug
    // drops out only when the stock is above what is asked for, as with A03.
    QCOMPARE(rs.count(), 2);   // A03 has enough; A04 was asked for yesterday
    int r = rowOf(rs, QStringLiteral("A01"));
    QCOMPARE(moneyAt(rs, r, QStringLiteral("订货数量")), m("3"));
    // The product is 3.765, which becomes 3.77. Rounding the price to 1.26 first would give 3.78.
    QCOMPARE(moneyAt(rs, r, QStringLiteral("订货金额")), m("3.77"));   // 3 x 1.255, rounded once
    r = rowOf(rs, QStringLiteral("A02"));
    QCOMPARE(moneyAt(rs, r, QStringLiteral("订货数量")), Money());
    // Without a last price the price and the amount are null, not 0. moneyAt() would hide that, so
    // the cells are asked directly.
    QVERIFY(rs.value(r, QStringLiteral("订货单价")).isNull());
    QVERIFY(rs.value(r, QStringLiteral("订货金额")).isNull());

    // Starting a day earlier brings in FO4 and with it A04. The unchecked FO5 names the same drug
    // but adds no row.
    QCOMPARE(RequisitionServer::planList(c, today.addDays(-1), today, QString()).count(), 3);
    QCOMPARE(RequisitionServer::planList(c, today, today, QStringLiteral("a01")).count(), 1);    // part of the id, any case
    QCOMPARE(RequisitionServer::planList(c, today, today, QStringLiteral("品A0")).count(), 2);   // part of the name
    QCOMPARE(RequisitionServer::planList(c, today, today, QStringLiteral("%")).count(), 0);      // taken literally
    // As a LIKE pattern, % would match both drugs and A_1 would match A01. Counts of 0 show that
    // the two characters are not read as wildcards.
    QCOMPARE(RequisitionServer::planList(c, today, today, QStringLiteral("A_1")).count(), 0);
}

// Requisitions in 片 of a drug of 120 片 a 盒 add up to whole 盒: twelve of 10
// 片 ask for 1 盒, not twelve rounded twelfths.
void TestRequisitionServer::planSumsSmallUnitsExactly()
{
    Connection &c = m_store->conn();
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 1; i <= 12; ++i) {
        const QString no = QStringLiteral("FO%1").arg(i);
        c.exec(QStringLiteral("INSERT INTO FdAcOrderForm (FdOrderFormNo, FdID, CreateDate, UserID, CheckerID) VALUES (?, '1001', ?, '0002', '0002')"),
               {no, now});
        // The stored base quantity is already rounded: 10 / 120 becomes 0.0833, and twelve of them
        // make 0.9996. A correct plan has to work from Quantity and UnitID.
        c.exec(QStringLiteral("INSERT INTO FdAcOrderFormDetail (FdOrderFormNO, MediID, UnitID, Quantity, baseconvert) VALUES (?, 'A01', 'PI', ?, ?)"),
               {no, m("10").toStored(), m("0.0833").toStored()});
        c.exec(QStringLiteral("INSERT INTO FdAcOrderFormDetail (FdOrderFormNO, MediID, UnitID, Quantity, baseconvert) VALUES (?, 'A02', 'PI', ?, ?)"),
               {no, m("10").toStored(), m("0.0833").toStored()});
    }
    // A02: one 盒 in stock, kept as 120 片 in three rows of 40.
    for (const char *batch : {"B1", "B2", "B3"})
        StockLedger(c).add(StockLine{QStringLiteral("K01"), QStringLiteral("A02"), QString::fromLatin1(batch),
                                     QDate(2028, 6, 30), m("40"), QStringLiteral("PI")});
    c.exec(QStringLiteral("INSERT INTO MediLastJhPrice (MediID, baseJhprice) VALUES ('A01', ?)"), {m("100").toStored()});
    const QDate today = QDate::currentDate();
    const RowSet rs = RequisitionServer::planList(c, today, today, QString());
    const int a01 = rowOf(rs, QStringLiteral("A01"));
    QVERIFY(a01 >= 0);
    // 12 x 10 = 120 片 are exactly 1 盒. Nothing is in stock, so 1 is ordered at 100; with the
    // rounded sum the amount would be 99.96.
    QCOMPARE(moneyAt(rs, a01, QStringLiteral("请货数量")), m("1"));
    QCOMPARE(moneyAt(rs, a01, QStringLiteral("订货数量")), m("1"));
    QCOMPARE(moneyAt(rs, a01, QStringLiteral("订货金额")), m("100"));
    // Asked for exactly what is in stock: listed with nothing to order.
    const int a02 = rowOf(rs, QStringLiteral("A02"));
    // With 0.9996 asked for against 1 in stock, A02 would count as having enough and drop off the
    // list. This row appears only when both sides are summed exactly.
    QVERIFY(a02 >= 0);
    QCOMPARE(moneyAt(rs, a02, QStringLiteral("库存数量")), m("1"));
    QCOMPARE(moneyAt(rs, a02, QStringLiteral("订货数量")), Money());
}

// The receipt check keeps each drug's last price per base unit.
void TestRequisitionServer::lastPurchasePriceKeptByReceiptCheck()
{
    Connection &c = m_store->conn();
    // Receipts are booked here as the head office, so the local shop is set to type 1. When there
    // is no local row the update changes nothing and the insert below supplies one.
    c.exec(QStringLiteral("UPDATE FdInfo SET FdType = 1 WHERE localflag = 1"));
    if (!col(c, QStringLiteral("SELECT FdID FROM FdInfo WHERE localflag = 1")).isValid())
        c.exec(QStringLiteral("INSERT INTO FdInfo (FdID, FdName, FdType, localflag) VALUES ('1000', '总店', 1, 1)"));
    c.exec(QStringLiteral("INSERT INTO GHS (GHSID, GHSName) VALUES ('G01', '供货商')"));
    // Enters the head, one line of 2 units of A01 and the check in a single transaction, so each
    // call leaves a receipt that is already checked. Only number, unit and price vary.
    auto receipt = [&](const QString &no, const QString &unit, Money price) {
        Transaction t(c);
        Procedures::call(c, QStringLiteral("hsp_JHFormAdd"),
                         {no, QString(), QStringLiteral("G01"), QString(), 0, QStringLiteral("0002"), QString(), 1, 0,
                          QDateTime::currentDateTime(), QStringLiteral("1"), QString(), QStringLiteral("公司进货")});
        Procedures::call(c, QStringLiteral("hsp_JHFormDetailAdd"),
                         {no, QStringLiteral("A01"), QStringLiteral("B1"), unit, QDate(2028, 1, 1), price.toStored(),
                          m("2").toStored(), QStringLiteral("0002"), 0, QString(), QString(), QStringLiteral("K01"),
                          m("12").toStored()});
        Procedures::call(c, QStringLiteral("hsp_JHFormCheck"), {no, QStringLiteral("0002"), 0});
        t.commit();
    };
    receipt(QStringLiteral("JH1"), QStringLiteral("HE"), m("8"));
    QCOMPARE(Money::fromStored(col(c, QStringLiteral("SELECT baseJhprice FROM MediLastJhPrice WHERE MediID = 'A01'"))), m("8"));
    // Bought by the 板, so the price has to be converted: 0.9 x 10 = 9 per 盒. It replaces the 8 of
    // the first receipt; an unconverted 0.9 would show here.
    receipt(QStringLiteral("JH2"), QStringLiteral("BA"), m("0.9"));   // 10 板 a 盒
    QCOMPARE(Money::fromStored(col(c, QStringLiteral("SELECT baseJhprice FROM MediLastJhPrice WHERE MediID = 'A01'"))), m("9"));

    // The step that fills the table from receipts checked before it existed;
    // an unchecked receipt bought nothing yet.
    {
        // JH3 is entered but not checked. Dated a minute ahead and priced at 20, it would win as
        // the newest receipt if the step below did not look at the check.
        Transaction t(c);
        Procedures::call(c, QStringLiteral("hsp_JHFormAdd"),
                         {QStringLiteral("JH3"), QString(), QStringLiteral("G01"), QString(), 0, QStringLiteral("0002"), QString(), 1, 0,
                          QDateTime::currentDateTime().addSecs(60), QStringLiteral("1"), QString(), QStringLiteral("公司进货")});
        Procedures::call(c, QStringLiteral("hsp_JHFormDetailAdd"),
                         {QStringLiteral("JH3"), QStringLiteral("A01"), QStringLiteral("B1"), QStringLiteral("HE"), QDate(2028, 1, 1),
                          m("20").toStored(), m("1").toStored(), QStringLiteral("0002"), 0, QString(), QString(),
                          QStringLiteral("K01"), m("12").toStored()});
        t.commit();
    }
    c.exec(QStringLiteral("DELETE FROM MediLastJhPrice"));
    // Putting the recorded version back makes apply() run the filling step again on the emptied
    // table.
    c.exec(QStringLiteral("UPDATE SchemaVersion SET Version = 1 WHERE Subsystem = 'lastjhprice'"));
    QCOMPARE(Migrations::apply(c), 1);
    // 9 is the price of JH2, the later of the two checked receipts, again converted to 盒. 8 would
    // mean the wrong order and 20 that JH3 was counted.
    QCOMPARE(Money::fromStored(col(c, QStringLiteral("SELECT baseJhprice FROM MediLastJhPrice WHERE MediID = 'A01'"))), m("9"));
}

// Two receipts of one drug from different suppliers checked at once on two
// connections: both are booked and the price of the later one is kept.
void TestRequisitionServer::twoReceiptChecksOfOneDrugAtOnce()
{
    Connection &c = m_store->conn();
    c.exec(QStringLiteral("UPDATE FdInfo SET FdType = 1 WHERE localflag = 1"));
    if (!col(c, QStringLiteral("SELECT FdID FROM FdInfo WHERE localflag = 1")).isValid())
        c.exec(QStringLiteral("INSERT INTO FdInfo (FdID, FdName, FdType, localflag) VALUES ('1000', '总店', 1, 1)"));
    // Both receipts are committed before the threads start, so each new connection can see them.
    // They differ in supplier, batch and price but share the drug, which is what the two checks
    // contend for.
    for (int id : {1, 2}) {
        const QString no = QStringLiteral("JH%1").arg(id);
        const QString ghs = QStringLiteral("G0%1").arg(id);
        c.exec(QStringLiteral("INSERT INTO GHS (GHSID, GHSName) VALUES (?, ?)"), {ghs, ghs});
        Transaction t(c);
        Procedures::call(c, QStringLiteral("hsp_JHFormAdd"),
                         {no, QString(), ghs, QString(), 0, QStringLiteral("0002"), QString(), 1, 0,
                          QDateTime::currentDateTime(), QStringLiteral("1"), QString(), QStringLiteral("公司进货")});
        Procedures::call(c, QStringLiteral("hsp_JHFormDetailAdd"),
                         {no, QStringLiteral("A01"), QStringLiteral("B%1").arg(id), QStringLiteral("HE"), QDate(2028, 1, 1),
                          m(id == 1 ? "8" : "9").toStored(), m("2").toStored(), QStringLiteral("0002"), 0, QString(),
                          QString(), QStringLiteral("K01"), m("12").toStored()});
        t.commit();
    }
    std::atomic<int> ok{0}, ready{0};
    QStringList errors;
    // Both threads may append to the list, and QStringList has no locking of its own. The counters
    // are atomic and need no guard.
    std::mutex guard;
    auto worker = [&](int id) {
        Connection conn(QStringLiteral("jhcheck%1").arg(id));
        if (!conn.open(m_store->db.values()))
            return;
        ++ready;
        while (ready.load() < 2)
            std::this_thread::yield();
        try {
            Transaction t(conn);
            Procedures::call(conn, QStringLiteral("hsp_JHFormCheck"), {QStringLiteral("JH%1").arg(id), QStringLiteral("0002"), 0});
            // Holds the first check's changes uncommitted for a while, so the other check runs
            // into them instead of following after.
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            t.commit();
            ++ok;
        } catch (const DbError &e) {
            const std::lock_guard<std::mutex> lock(guard);
            errors << e.text();
        }
        conn.close();
    };
    std::thread a(worker, 1), b(worker, 2);
    a.join();
    b.join();
    // Unlike two checks of one bill, neither may fail here. The threads have ended, so the list is
    // read without the lock.
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    QCOMPARE(ok.load(), 2);
    // No receipt was checked before, so both threads may try to write the first price row of A01.
    // Still only one row may result.
    QCOMPARE(col(c, QStringLiteral("SELECT COUNT(*) FROM MediLastJhPrice WHERE MediID = 'A01'")).toInt(), 1);
    const Money kept = Money::fromStored(col(c, QStringLiteral("SELECT baseJhprice FROM MediLastJhPrice WHERE MediID = 'A01'")));
    // Which thread comes last is not fixed, so either price is right; a mixture or a third value
    // is not.
    QVERIFY2(kept == m("8") || kept == m("9"), qPrintable(kept.toPlainString()));
}

// Nothing here opens a window, so the main without a GUI is enough. The moc file has to be
// included because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestRequisitionServer)
#include "tst_requisition_server.moc"
