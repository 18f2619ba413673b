// The retail return on the database side: what a confirmed return stores and
// puts back, what the writers and the check refuse (leaving nothing), returns
// in another unit of the packaging rule, two returns racing for the last
// unit, the sale's returnable lines and the over-return finder.
#include "DataEnv.h"
#include "DbError.h"
#include "Procedures.h"
#include "RetailFixture.h"
#include "RetailReturn.h"
#include "RetailSale.h"
#include "TestSupport.h"

#include <QtTest>
#include <memory>
#include <thread>

using namespace RetailFixture;

namespace QTest {
// QCOMPARE looks this specialisation up when two Money values differ, so a failure prints both
// amounts instead of only saying that they differ. It must stand before the first comparison of
// Money that uses it.
template <>
char *toString(const Money &m)
{
    // The text is copied because the byte array is gone at the end of the statement; QTest frees
    // the returned pointer with delete[], which qstrdup's new[] matches.
    return qstrdup(m.toString(4).toUtf8().constData());
}
}
using RetailReturn::Outcome;

namespace {
const QString B1 = QStringLiteral("B1");
const QString R01 = QStringLiteral("01");
const QString R02 = QStringLiteral("02");
const QString D1001 = QStringLiteral("1001");
const QString D1002 = QStringLiteral("1002");
// Unit codes: HE is 盒, BA is 板 and PI is 片, so one HE is 10 BA or 120 PI in the worked numbers of
// the tests below.
const QString HE = QStringLiteral("HE");
const QString BA = QStringLiteral("BA");
const QString PI = QStringLiteral("PI");

// Also the default argument of confirm(), which is evaluated anew at each call.
Connection &conn()
{
    return DataEnv::instance().Conn();
}

// The price is the one before discount and the rate a percentage: price 10 at rate 90 sells at 9.
// Amounts are passed as text, so no binary fraction gets into them. The room is fixed to "01" and
// the batch to B1; the bundle test clears the batch afterwards.
RetailSale::Line saleLine(const QString &medi, const char *qty, const char *price, const char *rate,
                          const QString &unit = HE, const char *gift = "0")
{
    RetailSale::Line l;
    l.mediId = medi;
    l.batchNo = B1;
    l.unitId = unit;
    l.costPrice = m("2");
    l.salePrice = m(price);
    l.quantity = m(qty);
    l.discountRate = m(rate);
    l.stockId = R01;
    l.salerId = QStringLiteral("0002");
    l.giftQuantity = m(gift);
    return l;
}

// A checked counter sale (no salesperson on the header, as the counter
// writes it); its number.
QString sell(const QVector<RetailSale::Line> &lines, bool check = true)
{
    RetailSale::Header h;
    h.payMoney = m("100");
    h.discountRate = m("100");
    h.userId = QStringLiteral("0002");
    h.stockId = R01;
    h.saleType = QStringLiteral("0");
    h.hyId = QStringLiteral("H001");
    // The unchecked sale is only written, not confirmed. Its number is fixed, so a test can hold
    // one such sale; init() gives every test a new store, which keeps the number free.
    if (!check) {
        h.formNo = QStringLiteral("SF202612130000091000");
        Transaction t(conn());
        RetailSale::writeHeader(conn(), h);
        for (const RetailSale::Line &l : lines)
            RetailSale::writeLine(conn(), h.formNo, l, h.userId);
        t.commit();
        return h.formNo;
    }
    const RetailSale::Result r = RetailSale::confirmSale(conn(), h, lines, {});
    // QVERIFY cannot be used here, since it leaves with a bare return and this function has a
    // result. Without a sale no test could go on, so the whole run stops.
    if (r.outcome != RetailSale::Outcome::Checked)
        qFatal("sale not checked: %s", qPrintable(r.error));
    return r.formNo;
}

// Sells 2 盒 of 1001 at 10.000, discount 90, and 3 盒 of 1002 at 5.000 with 1
// 盒 given; 1001 holds 8 盒 in "01" afterwards, 1002 6 盒.
QString standardSale()
{
    // The lines take in 18.00 (2 x 10.000 at 90 %) and 15.00 (3 x 5.000), so one 盒 refunds 9.00 or
    // 5.00. The store is seeded with 10 盒 of each drug in "01", and a gift leaves stock as sold
    // goods do: 10 - 3 - 1 = 6.
    return sell({saleLine(D1001, "2", "10", "90"), saleLine(D1002, "3", "5", "100", HE, "1")});
}

// The number is left empty here, so confirming draws one and writes it into the header. To confirm
// another return, build a new header; keeping the old one would carry the drawn number along. An
// empty hyId means a return without a member.
RetailReturn::Header returnHeader(const QString &saleNo, const QString &hyId = QString())
{
    RetailReturn::Header h;
    h.saleFormNo = saleNo;
    h.thMoney = m("999");   // the server keeps the lines' sum
    h.payMoney = m("20");
    h.chargeMoney = m("2");
    h.userId = QStringLiteral("0002");
    h.salerThId = QStringLiteral("0002");
    h.stockId = R01;
    h.saleType = QStringLiteral("0");
    h.hyId = hyId;
    return h;
}

// Price and quantity are both per the line's own unit: 5 at 1.2 in BA is 5 板 at 1.20 each. The
// room is the one the goods go back into, which need not be the room they were sold from.
RetailReturn::Line retLine(const QString &medi, const char *qty, const char *price, const QString &room = R01,
                           const QString &unit = HE, const char *gift = "0", const QString &batch = B1)
{
    RetailReturn::Line l;
    l.mediId = medi;
    l.batchNo = batch;
    l.unitId = unit;
    l.thPrice = m(price);
    l.quantity = m(qty);
    l.stockId = room;
    l.salerId = QStringLiteral("0002");
    l.costPrice = m("2");
    l.giftQuantity = m(gift);
    return l;
}

int count(const QString &sql, const QVariantList &args = {})
{
    return conn().scalar(sql, args).toInt();
}

// What has been returned so far, in the unit of the sale line. The sum runs over all lines of the
// drug in the sale, so it speaks for one line only while a test sells each drug on a single line,
// as they all do here.
Money thQuan(const QString &saleNo, const QString &medi)
{
    return Money::fromStored(conn().scalar(
        QStringLiteral("SELECT SUM(THQuan) FROM SaleFormDetail WHERE SaleFormNo = ? AND MediID = ?"), {saleNo, medi}));
}

Money hyMoney()
{
    return Money::fromStored(conn().scalar(QStringLiteral("SELECT HyXfMoney FROM HyInfo WHERE HyID = 'H001'")));
}

// The header is taken by reference because the drawn number is written back into it. The
// connection can be replaced, which the racing test needs for its second counter.
RetailReturn::Result confirm(RetailReturn::Header &h, const QVector<RetailReturn::Line> &lines, Connection &c = conn())
{
    RetailReturn::Steps steps;
    Money sum;
    // The member is booked the refunds, as the window adds them.
    try {
        // The refunds are worked out before the loop starts, so if that throws, the sum stays
        // zero. The error is swallowed on purpose: the refusal under test has to come from
        // confirmReturn below, with its own text.
        for (Money refund : RetailReturn::refunds(c, h.saleFormNo, lines))
            sum += refund;
    } catch (const DbError &) {
    }
    steps.memberAmount = sum;
    steps.bookMemberInTransaction = true;
    return RetailReturn::confirmReturn(c, h, lines, steps);
}

// What a refused return must leave as it was.
struct Snapshot {
    int returns = 0, returnLines = 0;
    Money thQuan1001, thQuan1002, stock1001, stock1002, stock1002in02, member;
    static Snapshot take(const QString &saleNo)
    {
        Snapshot s;
        s.returns = count(QStringLiteral("SELECT COUNT(*) FROM SaleTHForm"));
        s.returnLines = count(QStringLiteral("SELECT COUNT(*) FROM SaleTHFormDetail"));
        s.thQuan1001 = thQuan(saleNo, D1001);
        s.thQuan1002 = thQuan(saleNo, D1002);
        s.stock1001 = boxesOf(conn(), R01, D1001, B1);
        s.stock1002 = boxesOf(conn(), R01, D1002, B1);
        s.stock1002in02 = boxesOf(conn(), R02, D1002, B1);
        s.member = hyMoney();
        return s;
    }
    // The object itself holds the expected values and the argument the actual ones. A failing
    // QCOMPARE returns from this method only, not from the test that called it, so the call
    // belongs at the end of a test.
    void compare(const Snapshot &o) const
    {
        QCOMPARE(o.returns, returns);
        QCOMPARE(o.returnLines, returnLines);
        QCOMPARE(o.thQuan1001, thQuan1001);
        QCOMPARE(o.thQuan1002, thQuan1002);
        QCOMPARE(o.stock1001, stock1001);
        QCOMPARE(o.stock1002, stock1002);
        QCOMPARE(o.stock1002in02, stock1002in02);
        QCOMPARE(o.member, member);
    }
};
}

// QTest runs each private slot as a test, with init() before and cleanup() after it, and does so
// for every data row too. A slot ending in _data supplies the rows for the slot of the same name
// without the ending.
class TstRetailReturnServer : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void goodReturnStoresAndPutsBack();
    void savedReturnRewrittenThenChecked();
    void refusalsLeaveNothing_data();
    void refusalsLeaveNothing();
    void otherUnitCountsAgainstSaleLine();
    void piecesOfBoxAddUpToTheBox();
    void bundleReturnPutsPartsBack();
    void racingReturnsForLastUnit();
    void refundBoundHeldInTheCheck();
    void cheapReturnGivesNoExtraLater();
    void returnableLinesAndSummary();
    void findOverReturn_data();
    void findOverReturn();

private:
    // The store of the running test. The racing test reads its connection values to open a second
    // connection to the same data.
    std::unique_ptr<TestStore> m_store;
};

// Every test and every data row starts from the same seeded store, so the tests may use fixed form
// numbers and count whole tables without seeing each other's returns.
void TstRetailReturnServer::init()
{
    m_store = std::make_unique<TestStore>();
    seed(conn());
}

void TstRetailReturnServer::cleanup()
{
    // Needed although init() assigns a new store: that assignment builds the new store first and
    // destroys the old one afterwards, so without the reset both would exist at once. QTest calls
    // cleanup() after a failed test as well.
    m_store.reset();
}

void TstRetailReturnServer::goodReturnStoresAndPutsBack()
{
    const QString saleNo = standardSale();
    // Read after the sale, so that whatever the sale did to the member is already in it and only
    // the return is measured.
    const Money memberBefore = hyMoney();
    RetailReturn::Header h = returnHeader(saleNo, QStringLiteral("H001"));
    // 1 盒 of 1001 at 9.00 into "02"; 1002: a line of quantity 0 (not
    // written) and 5 板 at 1.20 with 1 板 given back into "02": half a box
    // that took in 2.50 refunds 2.50, whatever price is typed.
    const RetailReturn::Result r = confirm(h, {retLine(D1001, "1", "9", R02), retLine(D1002, "0", "5"),
                                               retLine(D1002, "5", "1.2", R02, BA, "1")});
    QVERIFY2(r.outcome == Outcome::Checked, qPrintable(r.error));
    QVERIFY(r.formNo.startsWith(QStringLiteral("ST")));
    QCOMPARE(h.formNo, r.formNo);
    QVERIFY(r.memberBooked);

    const RowSet head = conn().query(QStringLiteral("SELECT SaleFormNo, THMoney, PayMoney, ChargeMoney, CheckerID, Checkerout, "
                                                    "THTime, Hyid, SalerThID, StockID FROM SaleTHForm WHERE SaleTHFormNo = ?"),
                                     {r.formNo});
    QCOMPARE(head.count(), 1);
    QCOMPARE(head.text(0, QStringLiteral("SaleFormNo")), saleNo);
    // 9.00 for the 盒 of 1001 and 2.50 for the half 盒 of 1002, replacing the 999 on the header. The
    // typed 5 x 1.20 = 6.00 does not count, as half a 盒 took in only 0.5 x 5.00.
    QCOMPARE(Money::fromStored(head.value(0, QStringLiteral("THMoney"))), m("11.5"));
    QCOMPARE(Money::fromStored(head.value(0, QStringLiteral("PayMoney"))), m("20"));
    QCOMPARE(Money::fromStored(head.value(0, QStringLiteral("ChargeMoney"))), m("2"));
    QCOMPARE(head.text(0, QStringLiteral("CheckerID")), QStringLiteral("0002"));
    QCOMPARE(head.text(0, QStringLiteral("Checkerout")), QStringLiteral("1"));
    QVERIFY(head.value(0, QStringLiteral("THTime")).toDateTime().isValid());
    QCOMPARE(head.text(0, QStringLiteral("Hyid")), QStringLiteral("H001"));

    // The left join keeps a return line whose sale line is not found: it would show as a row with
    // an empty SaleMedi and fail the comparison, where an inner join would only drop it from the
    // count.
    const RowSet lines = conn().query(QStringLiteral("SELECT D.MediID, D.Amount, D.THStockID, D.MinConvert, D.ZpQuan, "
                                                     "S.MediID AS SaleMedi FROM SaleTHFormDetail D LEFT JOIN SaleFormDetail S "
                                                     "ON S.DetailID = D.SaleDetailID WHERE D.SaleTHFormNo = ? ORDER BY D.DetailID"),
                                      {r.formNo});
    QCOMPARE(lines.count(), 2);
    QCOMPARE(lines.text(0, QStringLiteral("SaleMedi")), D1001);
    QCOMPARE(lines.text(1, QStringLiteral("SaleMedi")), D1002);
    QCOMPARE(Money::fromStored(lines.value(1, QStringLiteral("Amount"))), m("2.5"));
    // 5 板 of 12 片 each make 60; the 1 板 given back, another 12 片, is not in it.
    QCOMPARE(Money::fromStored(lines.value(1, QStringLiteral("MinConvert"))), m("60"));
    QCOMPARE(lines.text(1, QStringLiteral("THStockID")), R02);

    // Back into each line's room (a new row for 1001 in "02"), gift included.
    QCOMPARE(boxesOf(conn(), R02, D1001, B1), m("1"));
    QCOMPARE(boxesOf(conn(), R01, D1001, B1), m("8"));
    // The room held 5 盒 before; 5 板 returned and 1 板 of the gift add 0.5 and 0.1.
    QCOMPARE(boxesOf(conn(), R02, D1002, B1), m("5.6"));
    // Returned in the sale line's unit.
    QCOMPARE(thQuan(saleNo, D1001), m("1"));
    // 5 of the 10 板 in a 盒. The gift went into stock above but does not count as returned
    // quantity, otherwise this would be 0.6.
    QCOMPARE(thQuan(saleNo, D1002), m("0.5"));
    // The member's money goes down by the amount, once.
    QCOMPARE(hyMoney(), memberBefore - m("11.5"));
    // A second booking under the same return number, even with another amount, gives false and
    // leaves the member's money alone.
    QVERIFY(!RetailSale::bookMember(conn(), r.formNo, 1, m("15"), QStringLiteral("H001")));
    QCOMPARE(hyMoney(), memberBefore - m("11.5"));
}

// The save-first road through the window's commands: a saved return is
// rewritten under its number (its lines replaced, the amount theirs) and then
// checked; a line written without a cost price takes the sale line's, per
// unit of the return line.
void TstRetailReturnServer::savedReturnRewrittenThenChecked()
{
    const QString saleNo = standardSale();
    const QString no = QStringLiteral("ST202612130000011000");
    DataEnv &env = DataEnv::instance();
    // The window's commands are given amounts as Money inside a QVariant, while the procedures
    // further down get them as text; the test covers both forms.
    auto mv = [](const char *t) { return QVariant::fromValue(m(t)); };
    {
        // The first save through the window's commands.
        Transaction t(conn());
        // The fourth argument is 1 on this first save and 0 when the return is saved again under
        // the same number.
        env.execute(QStringLiteral("SaleTHFormAdd"), {no, saleNo, mv("999"), 1, 0, QStringLiteral("0002"),
                                                       QStringLiteral("0002"), R01, QStringLiteral("0"), QString(),
                                                       mv("30"), mv("0")});
        // In these argument lists the price comes before the quantity, the other way round from
        // retLine(): here 2 盒 at 9, in the next call 3 盒 at 5.
        env.execute(QStringLiteral("SaleTHFormDetailAdd"), {no, D1001, B1, HE, mv("9"), mv("2"), QStringLiteral("0002"), 0,
                                                             R01, QStringLiteral("0002"), mv("2"), mv("0")});
        env.execute(QStringLiteral("SaleTHFormDetailAdd"), {no, D1002, B1, HE, mv("5"), mv("3"), QStringLiteral("0002"), 0,
                                                             R01, QStringLiteral("0002"), mv("2"), mv("0")});
        t.commit();
    }
    // 2 x 9 + 3 x 5 = 33, the sum of the lines; the 999 passed with the header is not kept.
    QCOMPARE(Money::fromStored(conn().scalar(QStringLiteral("SELECT THMoney FROM SaleTHForm WHERE SaleTHFormNo = ?"), {no})),
             m("33"));
    {
        // Saved again, as the statements give it: the cost price left empty.
        Transaction t(conn());
        // Header and new line go in one transaction, so the return is not seen between losing its
        // two old lines and getting the new one.
        Procedures::call(conn(), QStringLiteral("Hsp_SaleTHFormAdd"),
                         {no, saleNo, QStringLiteral("999"), 0, 0, QStringLiteral("0002"), QStringLiteral("0002"), R01,
                          QStringLiteral("0"), QString(), QStringLiteral("30"), QStringLiteral("0")});
        Procedures::call(conn(), QStringLiteral("Hsp_SaleTHFormDetailAdd"),
                         {no, D1001, B1, BA, QStringLiteral("0.9"), QStringLiteral("5"), QStringLiteral("0002"), 0, R02,
                          QStringLiteral("0002"), QString(), QStringLiteral("0")});
        t.commit();
    }
    // One line where there were two: the rewriting has dropped the lines of the first save, 1002
    // included.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM SaleTHFormDetail WHERE SaleTHFormNo = ?"), {no}), 1);
    // 2.000 a 盒 on the sale line: 0.200 a 板.
    QCOMPARE(Money::fromStored(conn().scalar(QStringLiteral("SELECT CostPrice FROM SaleTHFormDetail WHERE SaleTHFormNo = ?"),
                                             {no})),
             m("0.2"));
    QCOMPARE(boxesOf(conn(), R02, D1001, B1), Money());   // saved only: no stock moves

    RetailReturn::checkReturn(conn(), no, QStringLiteral("0002"));
    const RowSet head = conn().query(QStringLiteral("SELECT THMoney, PayMoney, Checkerout FROM SaleTHForm WHERE SaleTHFormNo = ?"),
                                     {no});
    // 5 板 at 0.90 make 4.50, the amount of the new line alone.
    QCOMPARE(Money::fromStored(head.value(0, 0)), m("4.5"));
    QCOMPARE(Money::fromStored(head.value(0, 1)), m("30"));
    QCOMPARE(head.text(0, QStringLiteral("Checkerout")), QStringLiteral("1"));
    QCOMPARE(boxesOf(conn(), R02, D1001, B1), m("0.5"));
    // 5 板 are half a 盒 of the sale line. 1002 stays at zero, because its line went with the first
    // save and the check counts only the lines the return has now.
    QCOMPARE(thQuan(saleNo, D1001), m("0.5"));
    QCOMPARE(thQuan(saleNo, D1002), Money());
}

void TstRetailReturnServer::refusalsLeaveNothing_data()
{
    // The kind steers the test body twice: first what is set up before the snapshot, then what is
    // wrong with the return. A new row therefore needs its branch there, or it tries the plain
    // good return and fails by being checked.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");   // part of the error text, may be empty
    QTest::newRow("unchecked sale") << "unchecked" << QStringLiteral("还没有复核");
    QTest::newRow("unknown sale") << "unknown" << QStringLiteral("不存在");
    QTest::newRow("unknown room") << "room" << QStringLiteral("库房");
    QTest::newRow("drug not in the sale") << "drug" << QStringLiteral("1003");
    QTest::newRow("batch not in the sale") << "batch" << QStringLiteral("B9");
    QTest::newRow("negative quantity") << "negative" << QStringLiteral("退货数量不能小于0！！");
    QTest::newRow("negative gift") << "negativeGift" << QStringLiteral("退货数量不能小于0！！");
    QTest::newRow("over-return") << "over" << QStringLiteral("药品‘1001’最大可退货数量为2.000");
    // 1 + 2 盒 against 2 sold. The text names what the sale line still allows before this return,
    // 2.000, and does not take off the return's own earlier line; findOverReturn does, see its
    // rows below.
    QTest::newRow("over-return over two lines") << "overTwoLines" << QStringLiteral("药品‘1001’最大可退货数量为2.000");
    QTest::newRow("over-return after an earlier return") << "overAfter" << QStringLiteral("药品‘1001’最大可退货数量为1.000");
    QTest::newRow("gift over what the sale gave") << "overGift" << QStringLiteral("药品‘1002’最大可退赠数量为1.000");
    // 11 板 against a gift of 1 盒, which is 10 板. The limit in the text is in the sale line's unit,
    // hence 1.000 and not 10.
    QTest::newRow("gift in 板 over what the sale gave") << "overGiftBa" << QStringLiteral("药品‘1002’最大可退赠数量为1.000");
    QTest::newRow("gift given back before") << "overGiftAfter" << QStringLiteral("药品‘1002’最大可退赠数量为0.000");
    QTest::newRow("checked return saved again") << "resave" << QStringLiteral("已经复核");
    QTest::newRow("checked return checked again") << "recheck" << QStringLiteral("已经复核");
    QTest::newRow("new return under a taken number") << "taken" << QStringLiteral("已经存在");
    QTest::newRow("no lines") << "noLines" << QStringLiteral("没有药品明细");
}

void TstRetailReturnServer::refusalsLeaveNothing()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QString saleNo = kind == QLatin1String("unchecked") ? sell({saleLine(D1001, "2", "10", "90")}, false) : standardSale();
    QString earlier;
    // Left unchecked so that the refusal can only be about the number being taken, not about a
    // return that is already checked.
    if (kind == QLatin1String("taken")) {
        // Saved, not checked (the save-first road answered No).
        RetailReturn::Header h = returnHeader(saleNo);
        h.formNo = QStringLiteral("ST202612130000011000");
        Transaction t(conn());
        RetailReturn::writeHeader(conn(), h);
        RetailReturn::writeLine(conn(), h.formNo, retLine(D1001, "1", "9"), h.userId);
        t.commit();
        earlier = h.formNo;
    }
    // Gives back the one 盒 that came with the sale, so any further gift is too much although 2 盒
    // of 1002 could still be returned.
    if (kind == QLatin1String("overGiftAfter")) {
        RetailReturn::Header h = returnHeader(saleNo);
        const RetailReturn::Result r = confirm(h, {retLine(D1002, "1", "5", R01, HE, "1")});
        QVERIFY2(r.outcome == Outcome::Checked, qPrintable(r.error));
    }
    // These three kinds share a checked return of 1 盒 of 1001. It leaves 1 of the 2 sold, so the 2
    // that overAfter asks for are one too many.
    if (kind == QLatin1String("overAfter") || kind == QLatin1String("resave") || kind == QLatin1String("recheck")) {
        RetailReturn::Header h = returnHeader(saleNo, QStringLiteral("H001"));
        const RetailReturn::Result r = confirm(h, {retLine(D1001, "1", "9")});
        QVERIFY2(r.outcome == Outcome::Checked, qPrintable(r.error));
        earlier = r.formNo;
    }
    // Must come after the preparing steps above: what they stored is rightly there and belongs to
    // the state the refusal has to keep.
    const Snapshot before = Snapshot::take(saleNo);

    RetailReturn::Header h = returnHeader(saleNo, QStringLiteral("H001"));
    // This line is good by itself. Most kinds add a bad line behind it, so the refusal also has to
    // undo or hold back the good one; the kinds that need the whole return to be wrong replace it.
    QVector<RetailReturn::Line> lines{retLine(D1001, "1", "9")};
    if (kind == QLatin1String("unknown"))
        h.saleFormNo = QStringLiteral("SF209912319999991000");
    else if (kind == QLatin1String("room"))
        h.stockId = QStringLiteral("99");
    else if (kind == QLatin1String("drug"))
        lines << retLine(QStringLiteral("1003"), "1", "9");
    else if (kind == QLatin1String("batch"))
        lines << retLine(D1001, "1", "9", R01, HE, "0", QStringLiteral("B9"));
    else if (kind == QLatin1String("negative"))
        lines << retLine(D1002, "-1", "5");
    else if (kind == QLatin1String("negativeGift"))
        lines << retLine(D1002, "1", "5", R01, HE, "-1");
    else if (kind == QLatin1String("over"))
        lines = {retLine(D1001, "3", "9")};
    else if (kind == QLatin1String("overTwoLines"))
        lines << retLine(D1001, "2", "9", R02);
    else if (kind == QLatin1String("overAfter"))
        lines = {retLine(D1001, "2", "9")};
    else if (kind == QLatin1String("overGift"))
        lines << retLine(D1002, "1", "5", R01, HE, "2");
    else if (kind == QLatin1String("overGiftBa"))
        lines << retLine(D1002, "1", "0.5", R01, BA, "11");
    else if (kind == QLatin1String("overGiftAfter"))
        lines << retLine(D1002, "1", "5", R01, HE, "1");
    else if (kind == QLatin1String("resave")) {
        // The number of a checked return with newEdit 0 asks for a rewrite; the taken kind below
        // uses newEdit 1, which asks for a new return under a number in use.
        h.formNo = earlier;
        h.newEdit = 0;
    } else if (kind == QLatin1String("taken")) {
        h.formNo = earlier;
        h.newEdit = 1;
    } else if (kind == QLatin1String("noLines"))
        lines = {retLine(D1001, "0", "9")};

    QString error;
    if (kind == QLatin1String("recheck")) {
        // checkReturn reports a refusal by throwing, unlike confirmReturn, which hands it back in
        // the result. The text is collected from either road and compared once below.
        try {
            RetailReturn::checkReturn(conn(), earlier, QStringLiteral("0002"));
        } catch (const DbError &e) {
            error = e.text();
        }
        QVERIFY2(!error.isEmpty(), "a checked return must not be checked again");
    } else {
        const QString givenNo = h.formNo;
        const RetailReturn::Result r = confirm(h, lines);
        QVERIFY(r.outcome != Outcome::Checked);
        // The number is compared with the one given, not with an empty one, because the resave and
        // taken kinds bring their own.
        QCOMPARE(h.formNo, givenNo);   // a drawn number is forgotten
        error = r.error;
    }
    QVERIFY2(error.contains(message), qPrintable(error));
    // Checked before the snapshot, which is read over the same connection: inside a transaction
    // left open it would see changes that were not committed.
    QVERIFY(!conn().inTransaction());
    before.compare(Snapshot::take(saleNo));
}

// The packaging rule 盒x10板x12片: a return in 板 or 片 counts against a sale
// line in 盒, and one in 盒 against a sale line in 板.
void TstRetailReturnServer::otherUnitCountsAgainstSaleLine()
{
    // 1001 is sold in 盒 and 1002 in 板, so the same rule is tried in both directions. The price of
    // 1 for 1002 is per 板, which is why its return in 盒 is typed at 10.
    const QString saleNo = sell({saleLine(D1001, "2", "10", "100"), saleLine(D1002, "5", "1", "100", BA)});
    RetailReturn::Header h = returnHeader(saleNo);
    // 1 盒 and 10 板 are two lines against one sale line and together make the 2 盒 sold.
    RetailReturn::Result r = confirm(h, {retLine(D1001, "1", "10"), retLine(D1001, "10", "1", R01, BA)});
    QVERIFY2(r.outcome == Outcome::Checked, qPrintable(r.error));
    QCOMPARE(thQuan(saleNo, D1001), m("2"));
    QCOMPARE(boxesOf(conn(), R01, D1001, B1), m("10"));

    // Nothing of 1001 is left, not even one 片.
    h = returnHeader(saleNo);
    r = confirm(h, {retLine(D1001, "1", "0.1", R01, PI)});
    QCOMPARE(int(r.outcome), int(Outcome::Failed));
    QVERIFY2(r.error.contains(QStringLiteral("药品‘1001’最大可退货数量为0.000")), qPrintable(r.error));

    // 5 板 sold: 1 盒 (10 板) is too much, half a 盒 is all of it.
    h = returnHeader(saleNo);
    r = confirm(h, {retLine(D1002, "1", "10")});
    QCOMPARE(int(r.outcome), int(Outcome::Failed));
    // The limit is 5.000, counted in 板 as the sale line is, although the return was typed in 盒.
    QVERIFY2(r.error.contains(QStringLiteral("药品‘1002’最大可退货数量为5.000")), qPrintable(r.error));
    h = returnHeader(saleNo);
    r = confirm(h, {retLine(D1002, "0.5", "10")});
    QVERIFY2(r.outcome == Outcome::Checked, qPrintable(r.error));
    QCOMPARE(thQuan(saleNo, D1002), m("5"));
    QCOMPARE(RetailReturn::returnableLines(conn(), saleNo).count(), 0);
}

// A 盒 sold (120 片) taken back 片 by 片 in three returns: 2/120 盒 is no
// count of 1/10000, yet the three together are exactly the 盒 and close the
// sale line.
void TstRetailReturnServer::piecesOfBoxAddUpToTheBox()
{
    const QString saleNo = sell({saleLine(D1001, "1", "12", "100")});
    // Rounded to four places each, the returns would be 0.0167 + 0.0167 + 0.9667 = 1.0001 盒, and
    // the last would be refused as too much. The finder is asked before each return, so that it
    // and the check have to agree on the same pieces.
    for (const char *pieces : {"2", "2", "116"}) {
        const RetailReturn::OverReturn o = RetailReturn::findOverReturn(conn(), saleNo, {retLine(D1001, pieces, "0.1", R01, PI)});
        QVERIFY2(!o.found, qPrintable(o.allowed.toString(4)));
        RetailReturn::Header h = returnHeader(saleNo);
        const RetailReturn::Result r = confirm(h, {retLine(D1001, pieces, "0.1", R01, PI)});
        QVERIFY2(r.outcome == Outcome::Checked, qPrintable(r.error));
    }
    QCOMPARE(thQuan(saleNo, D1001), m("1"));
    QCOMPARE(boxesOf(conn(), R01, D1001, B1), m("10"));
    QCOMPARE(RetailReturn::returnableLines(conn(), saleNo).count(), 0);
    RetailReturn::Header h = returnHeader(saleNo);
    const RetailReturn::Result r = confirm(h, {retLine(D1001, "1", "0.1", R01, PI)});
    // With the line closed at exactly 1 盒, even a single 片 more is refused.
    QVERIFY2(r.error.contains(QStringLiteral("药品‘1001’最大可退货数量为0.000")), qPrintable(r.error));
}

// A bundle sold took its parts out of stock; returned, the parts go back
// (2 盒 of 1001 and 1 板 of 1002 per bundle), never the bundle itself.
void TstRetailReturnServer::bundleReturnPutsPartsBack()
{
    RetailSale::Line bundle = saleLine(QStringLiteral("2001"), "2", "30", "100");
    // The bundle is sold without a batch, and its return line below has to name the same empty
    // batch to match the sale line.
    bundle.batchNo.clear();
    const QString saleNo = sell({bundle});
    // Two bundles take 2 x 2 盒 of 1001 and 2 x 1 板 of 1002 out of the 10 盒 each: 6 and 9.8 are
    // left.
    QCOMPARE(boxesOf(conn(), R01, D1001, B1), m("6"));
    QCOMPARE(boxesOf(conn(), R01, D1002, B1), m("9.8"));
    RetailReturn::Header h = returnHeader(saleNo);
    const RetailReturn::Result r = confirm(h, {retLine(QStringLiteral("2001"), "1", "30", R01, HE, "0", QString())});
    QVERIFY2(r.outcome == Outcome::Checked, qPrintable(r.error));
    QCOMPARE(boxesOf(conn(), R01, D1001, B1), m("8"));
    QCOMPARE(boxesOf(conn(), R01, D1002, B1), m("9.9"));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Stock WHERE MediID = '2001'")), 0);
    // The returned quantity is kept on the bundle's own sale line, while only the parts move in
    // stock.
    QCOMPARE(thQuan(saleNo, QStringLiteral("2001")), m("1"));
}

// Two counters return the last unit of a sale line at once: the second check
// waits for the first's locks, then finds nothing left and is refused; stock
// and THQuan move once.
void TstRetailReturnServer::racingReturnsForLastUnit()
{
    const QString saleNo = standardSale();
    {
        // Takes back the first of the 2 盒, so that exactly one is left to race for.
        RetailReturn::Header h = returnHeader(saleNo);
        QVERIFY(confirm(h, {retLine(D1001, "1", "9")}).outcome == Outcome::Checked);
    }
    Connection &c = conn();
    RetailReturn::Header first = returnHeader(saleNo);
    RetailReturn::Result firstResult;
    RetailReturn::Result secondResult;
    // Runs on a thread of its own when testing on PostgreSQL, so it opens its own connection and
    // hence its own transaction. It checks nothing itself and leaves its result in secondResult,
    // which is read only after it has ended.
    auto second = [&] {
        Connection cc(QStringLiteral("second"));
        if (!cc.open(m_store->db.values())) {
            secondResult.error = QStringLiteral("not opened");
            return;
        }
        // Numbered already: it waits on the sale line, not on the number counter.
        RetailReturn::Header h = returnHeader(saleNo);
        h.formNo = QStringLiteral("ST202612130000991000");
        secondResult = confirm(h, {retLine(D1001, "1", "9")}, cc);
        cc.close();
    };
    if (testingPostgres()) {
        c.begin();
        // Does the work of a confirmed return but leaves the commit to the caller, so the locks
        // stay held until c.commit() below.
        firstResult = RetailReturn::confirmInTransaction(c, first, {retLine(D1001, "1", "9")}, {});
        QVERIFY2(firstResult.outcome == Outcome::Checked, qPrintable(firstResult.error));
        // There must be no QVERIFY between here and the join: its early return would destroy a
        // running std::thread, which ends the whole program.
        std::thread other(second);
        // The commit waits until the second counter is really blocked. Committing earlier could
        // let it start after the first was done, and the test would no longer show a race.
        waitForLockWaiters(c, 1);
        c.commit();
        other.join();
    } else {
        // One writer at a time on the embedded file: the second comes after.
        firstResult = confirm(first, {retLine(D1001, "1", "9")});
        QVERIFY2(firstResult.outcome == Outcome::Checked, qPrintable(firstResult.error));
        second();
    }
    QCOMPARE(int(secondResult.outcome), int(Outcome::Failed));
    QVERIFY2(secondResult.error.contains(QStringLiteral("药品‘1001’最大可退货数量为0.000")), qPrintable(secondResult.error));
    QCOMPARE(thQuan(saleNo, D1001), m("2"));
    QCOMPARE(boxesOf(c, R01, D1001, B1), m("10"));
    // The return made at the start and the winner of the race; the refused one left no header
    // although it had a number.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM SaleTHForm")), 2);
}

// A return saved before another one of the same sale line is checked: its
// check, under the sale line's lock, refunds no more than the line has left.
void TstRetailReturnServer::refundBoundHeldInTheCheck()
{
    // 3 盒 at 3.335 took in 10.01: one 盒 is 3.34 alone, 3.33 after another.
    const QString saleNo = sell({saleLine(D1001, "3", "3.335", "100")});
    // Saved first and checked late: its amount is worked out while no 盒 has been returned yet, and
    // the other return then changes what is left.
    RetailReturn::Header saved = returnHeader(saleNo);
    saved.formNo = QStringLiteral("ST202612130000011000");
    {
        Transaction t(conn());
        RetailReturn::writeHeader(conn(), saved);
        RetailReturn::writeLine(conn(), saved.formNo, retLine(D1001, "1", "3.335"), saved.userId);
        t.commit();
    }
    QCOMPARE(Money::fromStored(conn().scalar(QStringLiteral("SELECT THMoney FROM SaleTHForm WHERE SaleTHFormNo = ?"),
                                             {saved.formNo})),
             m("3.34"));
    RetailReturn::Header other = returnHeader(saleNo);
    const RetailReturn::Result r = confirm(other, {retLine(D1001, "1", "3.335")});
    QVERIFY2(r.outcome == Outcome::Checked, qPrintable(r.error));
    QString error;
    try {
        // The transaction stands inside the try block, so it is over before the catch runs and the
        // later steps start without it.
        Transaction t(conn());
        RetailReturn::checkReturn(conn(), saved.formNo, QStringLiteral("0002"));
        t.commit();
    } catch (const DbError &e) {
        error = e.text();
    }
    // The saved 3.34 is one cent above the 3.33 now allowed, so the check refuses it instead of
    // quietly lowering the amount.
    QCOMPARE(error, QStringLiteral("药品‘1001’最大可退金额为3.33"));
    QCOMPARE(thQuan(saleNo, D1001), m("1"));
    // Saved again, it refunds what is left; the three returns add up to the line.
    saved.newEdit = 0;
    const RetailReturn::Result again = confirm(saved, {retLine(D1001, "1", "3.335")});
    QVERIFY2(again.outcome == Outcome::Checked, qPrintable(again.error));
    // The first two returns have refunded 3.34 and 3.33, which leaves 10.01 - 6.67 = 3.34 for the
    // last 盒.
    RetailReturn::Header last = returnHeader(saleNo);
    QVERIFY(confirm(last, {retLine(D1001, "1", "3.335")}).outcome == Outcome::Checked);
    QCOMPARE(Money::fromStored(conn().scalar(QStringLiteral("SELECT SUM(THMoney) FROM SaleTHForm WHERE SaleFormNo = ?"),
                                             {saleNo})),
             m("10.01"));
}

// A box taken back cheaply does not raise what the next box refunds: of 2 盒
// at 10.00 the first back at 2.00 refunds 2.00 and the second at the sale's
// price 10.00, not the 18.00 the line still holds.
void TstRetailReturnServer::cheapReturnGivesNoExtraLater()
{
    const QString saleNo = sell({saleLine(D1001, "2", "10", "100")});
    RetailReturn::Header first = returnHeader(saleNo);
    QVERIFY(confirm(first, {retLine(D1001, "1", "2")}).outcome == Outcome::Checked);
    // The refund is asked for before the second return is stored and has to be the same 10 that
    // the stored return shows afterwards.
    QCOMPARE(RetailReturn::refunds(conn(), saleNo, {retLine(D1001, "1", "10")}).value(0), m("10"));
    RetailReturn::Header second = returnHeader(saleNo);
    const RetailReturn::Result r = confirm(second, {retLine(D1001, "1", "10")});
    QVERIFY2(r.outcome == Outcome::Checked, qPrintable(r.error));
    QCOMPARE(Money::fromStored(conn().scalar(QStringLiteral("SELECT THMoney FROM SaleTHForm WHERE SaleTHFormNo = ?"),
                                             {r.formNo})),
             m("10"));
    // 2.00 + 10.00; the 8.00 not refunded on the first 盒 stays with the sale.
    QCOMPARE(Money::fromStored(conn().scalar(QStringLiteral("SELECT SUM(THMoney) FROM SaleTHForm WHERE SaleFormNo = ?"),
                                             {saleNo})),
             m("12"));
}

void TstRetailReturnServer::returnableLinesAndSummary()
{
    const QString saleNo = standardSale();
    RowSet rs = RetailReturn::returnableLines(conn(), saleNo);
    QCOMPARE(rs.count(), 2);
    // Comparing the list pins the spelling and the order of the columns as well, so a renamed,
    // moved or added column fails here.
    QCOMPARE(rs.columns(),
             QStringList({QStringLiteral("Users"), QStringLiteral("SaleFormNO"), QStringLiteral("MediID"),
                          QStringLiteral("BatchNo"), QStringLiteral("SalePrice"), QStringLiteral("Quantity"),
                          QStringLiteral("AllowTHQuan"), QStringLiteral("MediName"), QStringLiteral("Class"),
                          QStringLiteral("Unit"), QStringLiteral("Spec"), QStringLiteral("BatchSale"),
                          QStringLiteral("IsBind"), QStringLiteral("CostPrice"), QStringLiteral("helpword2")}));
    QCOMPARE(rs.text(0, QStringLiteral("Users")), QStringLiteral("0002-张三"));
    QCOMPARE(rs.text(0, QStringLiteral("SaleFormNO")), saleNo);
    QCOMPARE(rs.text(0, QStringLiteral("MediID")), D1001);
    QCOMPARE(rs.value(0, QStringLiteral("SalePrice")).value<Money>(), m("9"));   // 10.000 at 90 %
    QCOMPARE(rs.value(0, QStringLiteral("Quantity")).value<Money>(), m("2"));
    QCOMPARE(rs.value(0, QStringLiteral("AllowTHQuan")).value<Money>(), m("2"));
    QCOMPARE(rs.value(0, QStringLiteral("CostPrice")).value<Money>(), m("2"));
    QCOMPARE(rs.text(0, QStringLiteral("Class")), QStringLiteral("01-西药"));
    QCOMPARE(rs.text(0, QStringLiteral("Unit")), QStringLiteral("HE-盒"));
    QCOMPARE(rs.value(0, QStringLiteral("BatchSale")).toInt(), 1);

    RowSet summary = RetailReturn::saleSummary(conn(), saleNo);
    QCOMPARE(summary.count(), 2);
    QCOMPARE(summary.text(0, QStringLiteral("stockname")), QStringLiteral("一号柜"));
    QCOMPARE(summary.text(0, QStringLiteral("Users")), QStringLiteral("0002-张三"));
    // The command of the window gives the same lines.
    QCOMPARE(DataEnv::instance().open(QStringLiteral("SelSaleByFormNo"), {saleNo}).count(), 2);

    // 1001 wholly returned: only 1002 is left, with its rest.
    RetailReturn::Header h = returnHeader(saleNo);
    QVERIFY(confirm(h, {retLine(D1001, "2", "9"), retLine(D1002, "1", "5")}).outcome == Outcome::Checked);
    rs = RetailReturn::returnableLines(conn(), saleNo);
    QCOMPARE(rs.count(), 1);
    QCOMPARE(rs.text(0, QStringLiteral("MediID")), D1002);
    // 1 of the 3 盒 is back. The gift is not part of this figure.
    QCOMPARE(rs.value(0, QStringLiteral("AllowTHQuan")).value<Money>(), m("2"));
    h = returnHeader(saleNo);
    QVERIFY(confirm(h, {retLine(D1002, "2", "5")}).outcome == Outcome::Checked);
    // The 1 盒 given with 1002 was not brought back, yet the line is gone: only the sold quantity
    // keeps a line returnable.
    QCOMPARE(RetailReturn::returnableLines(conn(), saleNo).count(), 0);
    QCOMPARE(RetailReturn::saleSummary(conn(), saleNo).count(), 0);

    // Unknown and unchecked sales give no rows either.
    QCOMPARE(RetailReturn::saleSummary(conn(), QStringLiteral("SF209912319999991000")).count(), 0);
    const QString held = sell({saleLine(D1001, "1", "10", "100")}, false);
    QCOMPARE(RetailReturn::saleSummary(conn(), held).count(), 0);
    QCOMPARE(RetailReturn::returnableLines(conn(), held).count(), 0);
}

void TstRetailReturnServer::findOverReturn_data()
{
    // Lines as "drug:quantity:unit[:batch[:gift]]"; the sale has 2 盒 of 1001
    // and 3 盒 of 1002 with 1 盒 given.
    QTest::addColumn<QStringList>("lines");
    // The index of the first line that goes too far, or -1 when all lines pass. The allowed
    // quantity is in that line's own unit, so 21 板 against 2 盒 gives 20.
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("allowed");
    QTest::addColumn<bool>("gift");
    QTest::newRow("all of it") << QStringList{"1001:2:HE", "1002:3:HE"} << -1 << "" << false;
    QTest::newRow("one too many") << QStringList{"1001:3:HE"} << 0 << "2" << false;
    QTest::newRow("in 板") << QStringList{"1001:21:BA"} << 0 << "20" << false;
    QTest::newRow("lines together") << QStringList{"1001:1:HE", "1002:1:HE", "1001:0:HE", "1001:2:HE"} << 3 << "1" << false;
    QTest::newRow("drug not sold") << QStringList{"1001:1:HE", "1003:1:HE"} << 1 << "0" << false;
    QTest::newRow("batch not sold") << QStringList{"1001:1:HE:B9"} << 0 << "0" << false;
    QTest::newRow("zero lines pass") << QStringList{"1003:0:HE"} << -1 << "" << false;
    QTest::newRow("gift as given") << QStringList{"1002:1:BA:B1:10"} << -1 << "" << false;
    // The sold quantity of 1 板 passes; the 11 板 of gift exceed the 10 板 in the given 盒, and the
    // last column says that the limit is the gift's.
    QTest::newRow("gift over") << QStringList{"1002:1:BA:B1:11"} << 0 << "10" << true;
    QTest::newRow("gift over two lines") << QStringList{"1002:1:HE:B1:1", "1002:1:HE:B1:1"} << 1 << "0" << true;
}

void TstRetailReturnServer::findOverReturn()
{
    QFETCH(QStringList, lines);
    QFETCH(int, index);
    QFETCH(QString, allowed);
    QFETCH(bool, gift);
    const QString saleNo = standardSale();
    QVector<RetailReturn::Line> given;
    for (const QString &s : lines) {
        const QStringList p = s.split(QLatin1Char(':'));
        // The temporary texts behind qPrintable live until the end of this statement, long enough
        // for retLine() to turn them into Money; the pointers must not be kept beyond it.
        given << retLine(p[0], qPrintable(p[1]), "1", R01, p[2], p.size() > 4 ? qPrintable(p[4]) : "0",
                         p.size() > 3 ? p[3] : B1);
    }
    const RetailReturn::OverReturn o = RetailReturn::findOverReturn(conn(), saleNo, given);
    QCOMPARE(o.found, index >= 0);
    QCOMPARE(o.index, index);
    // With nothing found there is no line to look up, since the index is -1, and the row's allowed
    // text is empty.
    if (index >= 0) {
        QCOMPARE(o.mediId, given[index].mediId);
        QCOMPARE(o.allowed, m(qPrintable(allowed)));
        QCOMPARE(o.gift, gift);
    }
}

// The class with Q_OBJECT is declared in a .cpp, so the moc output has to be included here, after
// the class, for its slots to be found.
QTEST_MAIN(TstRetailReturnServer)
#include "tst_retail_return_server.moc"
