// The settlements on the database side: items and location summaries of a
// day of checked sales and returns (a held bill never counts), the stored
// settlement, the once-a-day rules, period bounds, the stock settlement rows
// and the retail lines the windows list.
#include "DataEnv.h"
#include "DbError.h"
#include "Procedures.h"
#include "RetailFixture.h"
#include "RetailSettle.h"
#include "TestSupport.h"

#include <QtTest>
#include <memory>

using namespace RetailFixture;
using RetailSettle::Kind;
using RetailSettle::SaveOutcome;

namespace {
// Looked up on every call instead of being kept in a static, because init() builds a new store for
// each test and a kept reference could outlive it.
Connection &conn()
{
    return DataEnv::instance().Conn();
}

// 08:00 on the server's date. Bills and periods are fixed offsets from it whatever the hour of the
// run, so a period's end may lie ahead of the server clock.
QDateTime T0()
{
    return QDateTime(conn().serverNow().date(), QTime(8, 0, 0));
}

// Writes only the bill's header, with 01 as its room; the room a sale counts for is given line by
// line in addLine. A checked bill carries the cashier's own ID as checker, and that column is all
// that sets it apart from a held one.
void addBill(const QString &no, const QString &user, const QString &type, const QDateTime &time, bool checked)
{
    conn().exec(QStringLiteral("INSERT INTO SaleForm (SaleFormNo, UserID, StockID, SaleTime, saletype, CheckerID) "
                               "VALUES (?, ?, '01', ?, ?, ?)"),
                {no, user, time, type, checked ? user : QString(QLatin1String(""))});
}

// A line of `qty` 盒 (base units) at 10.00 a 盒 unless money is given.
void addLine(const QString &no, const QString &medi, const QString &room, const char *qty, const char *amount)
{
    // The price is worked out as amount divided by quantity, so qty must not be zero: "2" and "20"
    // give a price of 10. The quantity is bound twice, as Quantity and as BaseConvert.
    conn().exec(QStringLiteral("INSERT INTO SaleFormDetail (SaleFormNo, MediID, BatchNo, UnitID, SalePrice, Quantity, "
                               "Amount, BaseConvert, StockID) VALUES (?, ?, 'B1', 'HE', ?, ?, ?, ?, ?)"),
                {no, medi, (m(amount) / m(qty)).toStored(), m(qty).toStored(), m(amount).toStored(), m(qty).toStored(),
                 room});
}

// Writes a checked return, header and single line, always against bill S1 and with sale type 0, so
// it is listed under cash. Quantity and amount go in as positive figures; the sale lines show them
// negative (-1 and -10 for R1), while the item rows show a positive 退货金额 that is taken off the
// total.
void addReturn(const QString &no, const QString &user, const QDateTime &time, const QString &medi, const QString &room,
               const char *qty, const char *amount)
{
    conn().exec(QStringLiteral("INSERT INTO SaleTHForm (SaleTHFormNo, SaleFormNo, UserID, StockID, THTime, saletype, "
                               "CheckerID, Checkerout) VALUES (?, 'S1', ?, ?, ?, '0', ?, '1')"),
                {no, user, room, time, user});
    conn().exec(QStringLiteral("INSERT INTO SaleTHFormDetail (SaleTHFormNo, MediID, BatchNo, UnitID, THPrice, Quantity, "
                               "Amount, BaseConvert, THStockID) VALUES (?, ?, 'B1', 'HE', ?, ?, ?, ?, ?)"),
                {no, medi, (m(amount) / m(qty)).toStored(), m(qty).toStored(), m(amount).toStored(), m(qty).toStored(),
                 room});
}

// Rooms 01 "甲柜" and 02 "二号柜" (so name order is not code order); drugs
// 1001 (in-store code B02), 1002 (Z01, help code "X%Y"), 1003 (C03, help code
// "O'K_1", no stock row in 02). Cashier 0002 sells cash and card, cashier
// 0003 a city-insurance sale; 0002 takes one 1001 back; a held bill.
void seedDay()
{
    // The seed comes first: the updates below change rows by ID and would quietly change nothing
    // if those rows were not there yet.
    seed(conn());
    conn().exec(QStringLiteral("UPDATE StockList SET StockName = '甲柜' WHERE StockID = '01'"));
    // The user is added only when the seed has not already brought him, so the insert cannot clash
    // with an existing row.
    if (!conn().scalar(QStringLiteral("SELECT UserID FROM Users WHERE UserID = '0003'")).isValid())
        conn().exec(QStringLiteral("INSERT INTO Users (UserID, UserName, Enable, Password) VALUES ('0003', '王五', 1, 'x')"));
    conn().exec(QStringLiteral("UPDATE MediInfo SET HelpWord2 = 'B02' WHERE MediID = '1001'"));
    conn().exec(QStringLiteral("UPDATE MediInfo SET HelpWord2 = 'Z01', HelpWord1 = 'X%Y' WHERE MediID = '1002'"));
    // The doubled quote is SQL's way of writing one, so the stored help code is O'K_1. Together
    // with X%Y it gives the search tests a quote, an underscore and a percent sign to find.
    conn().exec(QStringLiteral("UPDATE MediInfo SET HelpWord2 = 'C03', HelpWord1 = 'O''K_1' WHERE MediID = '1003'"));
    const QDateTime t = T0();
    // S1 at 09:00 is the cash sale of 32, split over two rooms: 20 in 甲柜 and 12 in 二号柜. S2 at
    // 10:00 is the card sale of 30, and S3 at 11:00 the city-insurance sale of 10.
    addBill(QStringLiteral("S1"), QStringLiteral("0002"), QStringLiteral("0"), t.addSecs(3600), true);
    addLine(QStringLiteral("S1"), QStringLiteral("1001"), QStringLiteral("01"), "2", "20");
    addLine(QStringLiteral("S1"), QStringLiteral("1002"), QStringLiteral("02"), "1", "12");
    addBill(QStringLiteral("S2"), QStringLiteral("0002"), QStringLiteral("4"), t.addSecs(7200), true);
    addLine(QStringLiteral("S2"), QStringLiteral("1003"), QStringLiteral("02"), "1", "30");
    addBill(QStringLiteral("S3"), QStringLiteral("0003"), QStringLiteral("1"), t.addSecs(10800), true);
    addLine(QStringLiteral("S3"), QStringLiteral("1001"), QStringLiteral("01"), "1", "10");
    // The held bill lies between S2 and S3, inside every full-day period. If it were counted,
    // cashier 0002's total would be 102 instead of 52.
    addBill(QStringLiteral("H1"), QStringLiteral("0002"), QStringLiteral("0"), t.addSecs(7300), false);
    addLine(QStringLiteral("H1"), QStringLiteral("1001"), QStringLiteral("01"), "5", "50");
    // The return is stamped 12:00, an hour before the 13:00 end most tests use, but after the
    // 10:30 end of the first settlement in everyBillCountedOnce.
    addReturn(QStringLiteral("R1"), QStringLiteral("0002"), t.addSecs(14400), QStringLiteral("1001"), QStringLiteral("01"),
              "1", "10");
}

// Rows as "a|b|c" texts, Money columns in their shortest form.
QStringList rowsOf(const RowSet &rs, const QStringList &columns = {})
{
    // With no columns named, all columns of the row set are taken in their own order, so a changed
    // column list also shows up as a changed text.
    QStringList out;
    const QStringList cols = columns.isEmpty() ? rs.columns() : columns;
    for (int i = 0; i < rs.count(); ++i) {
        QStringList cells;
        for (const QString &c : cols) {
            const QVariant v = rs.value(i, c);
            // A null value turns into an empty cell, which is why summary rows with no remark end
            // in a bar, as in "甲柜|10|". Trimming drops the padding of fixed-width text columns.
            cells << (v.userType() == qMetaTypeId<Money>() ? v.value<Money>().toPlainString() : v.toString().trimmed());
        }
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// Naming the columns keeps item expectations in the form name|flag|amount, whatever other columns
// or order liveItems and storedItems return.
const QStringList ItemCols{QStringLiteral("Xmname"), QStringLiteral("flag"), QStringLiteral("je")};
}

// Every test starts from the same seeded day with nothing settled, so the tests do not depend on
// each other's order. Most read the open figures, save a settlement and then read back what was
// stored under its number. The expected figures are worked out by hand from the bills in seedDay,
// so a change there means recalculating them throughout.
class TstRetailSettleServer : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void itemsAndLocationSummary_data();
    void itemsAndLocationSummary();
    void saveStoresItemsAsGiven();
    void onceADay();
    void everyBillCountedOnce_data();
    void everyBillCountedOnce();
    void overlappingPeriodRefused_data();
    void overlappingPeriodRefused();
    void stockSettlementRows();
    void failingStockRowLeavesNothing();
    void saleLinesFilters_data();
    void saleLinesFilters();
    void stockChangeColumns();
    void latestOnDateAndPeriodStart();

private:
    std::unique_ptr<TestStore> m_store;
};

void TstRetailSettleServer::init()
{
    // The store has to exist before seedDay runs, because seeding reaches the database through
    // conn().
    m_store = std::make_unique<TestStore>();
    seedDay();
}

void TstRetailSettleServer::cleanup()
{
    // Frees the store between tests. Left to the assignment in init(), the old store would still
    // be standing while the new one is built, as make_unique runs before the old pointer is
    // released.
    m_store.reset();
}

void TstRetailSettleServer::itemsAndLocationSummary_data()
{
    QTest::addColumn<bool>("day");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QStringList>("byStock");
    // The total is 32 cash + 30 card - 10 returned = 52. The room rows are already net of returns:
    // 甲柜 has 20 - 10 = 10 and 二号柜 12 + 30 = 42, again 52 together. Rows flagged a are headings
    // with amount 0, and rows flagged b carry the figures.
    QTest::newRow("cashier 0002") << false << QStringLiteral("0002")
                                  << QStringList{"销售|a|0", "现金销售|b|32", "刷卡销售|b|30", "退货|a|0", "退货金额|b|10",
                                                 "合计金额|b|52"}
                                  << QStringList{"二号柜|42|", "甲柜|10|", "现金销售|32|", "刷卡销售|30|", "退货金额|10|",
                                                 "合计金额|52|"};
    // A sale type with no sales gets no row, so cash and card are missing here, but the return
    // amount stays even at 0. For the store below, the total is 32 + 10 + 30 - 10 = 62, and 甲柜 has
    // 20 + 10 - 10 = 20.
    QTest::newRow("cashier 0003") << false << QStringLiteral("0003")
                                  << QStringList{"销售|a|0", "市保销售|b|10", "退货|a|0", "退货金额|b|0", "合计金额|b|10"}
                                  << QStringList{"甲柜|10|", "市保销售|10|", "退货金额|0|", "合计金额|10|"};
    // The store's close counts every cashier, whoever closes.
    QTest::newRow("store") << true << QStringLiteral("0003")
                           << QStringList{"销售|a|0", "现金销售|b|32", "市保销售|b|10", "刷卡销售|b|30", "退货|a|0",
                                          "退货金额|b|10", "合计金额|b|62"}
                           << QStringList{"二号柜|42|", "甲柜|20|", "现金销售|32|", "市保销售|10|", "刷卡销售|30|",
                                          "退货金额|10|", "合计金额|62|"};
}

void TstRetailSettleServer::itemsAndLocationSummary()
{
    QFETCH(bool, day);
    QFETCH(QString, user);
    QFETCH(QStringList, items);
    QFETCH(QStringList, byStock);
    const Kind kind = day ? Kind::Day : Kind::User;
    // The period runs from 08:00 to 13:00 and so takes in every seeded bill; only the held one
    // must stay out.
    const QDateTime from = T0(), to = T0().addSecs(5 * 3600);
    QCOMPARE(rowsOf(RetailSettle::liveItems(conn(), kind, user, from, to), ItemCols), items);
    QCOMPARE(rowsOf(RetailSettle::byStock(conn(), kind, user, from, to)), byStock);
    // The procedures themselves give stored counts, in the windows' argument order.
    const RowSet raw = Procedures::call(conn(), day ? QStringLiteral("Lsp_BrowSaleJsByStock")
                                                    : QStringLiteral("Lsp_BrowSaleJsByStockByUser"),
                                        {from, to, user})
                           .rows;
    QCOMPARE(raw.columns(), (QStringList{"项目名称", "金额", "备注"}));
    // The last row is the total and column 1 its amount. The raw count is converted with
    // fromStored and compared with the middle part of the expected text, so "合计金额|52|" gives 52.
    QCOMPARE(Money::fromStored(raw.value(raw.count() - 1, 1)).toPlainString(), byStock.last().section('|', 1, 1));
}

void TstRetailSettleServer::saveStoresItemsAsGiven()
{
    const QDateTime from = T0(), to = T0().addSecs(5 * 3600);
    // The open items must be read before saving, because saving takes the bills and the same query
    // then gives a total of 0.
    const QStringList live = rowsOf(RetailSettle::liveItems(conn(), Kind::User, QStringLiteral("0002"), from, to), ItemCols);
    const RetailSettle::SaveResult r = RetailSettle::save(conn(), Kind::User, QStringLiteral("0002"), from, to);
    QCOMPARE(int(r.outcome), int(SaveOutcome::Saved));
    QVERIFY(r.formNo.startsWith(QLatin1String("UJ")));
    // A close that fails at its second step reports 2 as well (see failingStockRowLeavesNothing),
    // so the step alone does not tell success; the outcome does.
    QCOMPARE(r.step, 2);
    QCOMPARE(rowsOf(RetailSettle::storedItems(conn(), Kind::User, r.formNo), ItemCols), live);
    // What it took is no longer open.
    QCOMPARE(rowsOf(RetailSettle::liveItems(conn(), Kind::User, QStringLiteral("0002"), from, to), ItemCols).last(),
             QStringLiteral("合计金额|b|0"));
    // The printed list leaves out the heading rows 销售 and 退货 and keeps just the amounts.
    QCOMPARE(rowsOf(RetailSettle::printItems(conn(), Kind::User, r.formNo)),
             (QStringList{"现金销售|32|", "刷卡销售|30|", "退货金额|10|", "合计金额|52|"}));

    // The store's close covers the same hours the cashier has just settled and still totals 62,
    // because cashier and store settlements mark a bill in separate columns. A cashier's
    // settlement therefore takes nothing away from the day's.
    const RetailSettle::SaveResult d = RetailSettle::save(conn(), Kind::Day, QStringLiteral("0003"), from, to);
    QCOMPARE(int(d.outcome), int(SaveOutcome::Saved));
    QVERIFY(d.formNo.startsWith(QLatin1String("RJ")));
    QVERIFY(d.stockFormNo.startsWith(QLatin1String("SJ")));
    QCOMPARE(rowsOf(RetailSettle::printItems(conn(), Kind::Day, d.formNo)).last(), QStringLiteral("合计金额|62|"));
    // The form records who closed, 0003, although its amounts cover all cashiers.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT UserId FROM DayJsForm WHERE DayJsFormNo = ?"), {d.formNo}).toString(),
             QStringLiteral("0003"));
}

void TstRetailSettleServer::onceADay()
{
    const QDateTime from = T0(), to = T0().addSecs(5 * 3600);
    QCOMPARE(int(RetailSettle::save(conn(), Kind::User, QStringLiteral("0002"), from, to).outcome), int(SaveOutcome::Saved));
    // This period starts exactly where the first one ended, so there is no overlap and the refusal
    // can come only from the once-a-day rule.
    const RetailSettle::SaveResult again = RetailSettle::save(conn(), Kind::User, QStringLiteral("0002"), to, to.addSecs(60));
    QCOMPARE(int(again.outcome), int(SaveOutcome::AlreadySettled));
    QVERIFY(again.formNo.isEmpty());
    // Another cashier settles on his own.
    QCOMPARE(int(RetailSettle::save(conn(), Kind::User, QStringLiteral("0003"), from, to).outcome), int(SaveOutcome::Saved));

    QCOMPARE(int(RetailSettle::save(conn(), Kind::Day, QStringLiteral("0002"), from, to).outcome), int(SaveOutcome::Saved));
    // A different cashier is refused here, unlike with cashier settlements: the store's close is
    // limited to one a day for the whole store.
    QCOMPARE(int(RetailSettle::save(conn(), Kind::Day, QStringLiteral("0003"), to, to.addSecs(60)).outcome),
             int(SaveOutcome::AlreadySettled));
    // A workstation that never looked: the writers themselves refuse.
    for (const char *proc : {"hsp_UserJsFormAdd", "hsp_DayJsFormAdd", "hsp_StockJsFormAdd"}) {
        // Each writer gets its own transaction, since on PostgreSQL a failed statement makes the
        // rest of its transaction unusable and the next call would fail for the wrong reason.
        Transaction t(conn());
        try {
            Procedures::call(conn(), QString::fromLatin1(proc), {QStringLiteral("XX1"), to, to.addSecs(60),
                                                                 QStringLiteral("0002"), 0});
            // Reached only if the writer accepted the row; the message then names the procedure.
            QFAIL(proc);
        } catch (const DbError &e) {
            // The text is checked so that some other database error, such as a wrong argument
            // count, does not pass for the refusal.
            QVERIFY2(e.text().contains(QStringLiteral("今日已经")), qPrintable(e.text()));
        }
    }
    // Two cashiers settled and the store closed once, which also wrote one stock settlement. The
    // refused attempts must add nothing to these counts.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM UserJsForm")).toInt(), 2);
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM DayJsForm")).toInt(), 1);
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM StockJsForm")).toInt(), 1);
}

void TstRetailSettleServer::everyBillCountedOnce_data()
{
    QTest::addColumn<bool>("day");
    QTest::newRow("cashier") << false;
    QTest::newRow("store") << true;
}

// A bill committed after a settlement that ended at or after its stamp (a
// sale started before the close, a transaction stamped at its start, the
// same second as the end) falls to the next settlement; none counts it twice.
void TstRetailSettleServer::everyBillCountedOnce()
{
    QFETCH(bool, day);
    const Kind kind = day ? Kind::Day : Kind::User;
    const QString user = QStringLiteral("0002");
    // The first period ends at 10:30, after S1 and S2 but before S3 and R1. The second runs from
    // there to 13:00.
    const QDateTime end = T0().addSecs(9000), next = T0().addSecs(5 * 3600);
    auto total = [&](const QString &formNo) {
        return rowsOf(RetailSettle::printItems(conn(), kind, formNo)).last();
    };
    const RetailSettle::SaveResult first = RetailSettle::save(conn(), kind, user, T0(), end);
    QCOMPARE(int(first.outcome), int(SaveOutcome::Saved));
    // Cashier 0002: S1 32 + S2 30 (R1 is later); the store adds nothing more by then.
    QCOMPARE(total(first.formNo), QStringLiteral("合计金额|62|"));
    // Checked after that settlement, stamped before its end and at its very second.
    addBill(QStringLiteral("L1"), user, QStringLiteral("0"), end.addSecs(-600), true);
    // L1 is stamped 10:20, before the second period even starts, and L2 exactly 10:30. Both must
    // still be picked up, so the second settlement cannot go by the time stamp alone.
    addLine(QStringLiteral("L1"), QStringLiteral("1002"), QStringLiteral("02"), "1", "7");
    addBill(QStringLiteral("L2"), user, QStringLiteral("0"), end, true);
    addLine(QStringLiteral("L2"), QStringLiteral("1002"), QStringLiteral("02"), "1", "5");
    // Moving the first settlement to yesterday lifts the once-a-day rule, which would otherwise
    // refuse the second save. The table name is put in with arg because SQL placeholders stand for
    // values, not for names.
    conn().exec(QStringLiteral("UPDATE %1 SET CreateDate = ?").arg(day ? QStringLiteral("DayJsForm") : QStringLiteral("UserJsForm")),
                {conn().serverNow().date().addDays(-1)});
    // The store's close also wrote a stock settlement with a once-a-day rule of its own, so that
    // row has to be moved back too.
    if (day)
        conn().exec(QStringLiteral("UPDATE StockJsForm SET CreateDate = ?"), {conn().serverNow().date().addDays(-1)});
    const RetailSettle::SaveResult second = RetailSettle::save(conn(), kind, user, end, next);
    QCOMPARE(int(second.outcome), int(SaveOutcome::Saved));
    // L1 7 + L2 5 - R1 10, and S3 10 for the store.
    QCOMPARE(total(second.formNo), day ? QStringLiteral("合计金额|12|") : QStringLiteral("合计金额|2|"));
    const QString mark = day ? QStringLiteral("DayJsFormNo") : QStringLiteral("UserJsFormNo");
    // The store's settlement marks S3, L1 and L2, the cashier's only L1 and L2. R1 is not in this
    // count because returns are kept in SaleTHForm.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM SaleForm WHERE %1 = ?").arg(mark), {second.formNo}).toInt(),
             day ? 3 : 2);
    // Given the settlement's number, the summary includes L1 despite its earlier stamp: 7 + 5 =
    // 12. The figure is the same for both kinds because S3 was sold in 甲柜.
    QCOMPARE(rowsOf(RetailSettle::byStock(conn(), kind, user, end, next, second.formNo)).first(),
             day ? QStringLiteral("二号柜|12|") : QStringLiteral("二号柜|12|"));
    // An empty user means all cashiers. The lines are L1, L2 and the return R1, plus S3 for the
    // store.
    QCOMPARE(RetailSettle::saleLines(conn(), day ? QString() : user, end, next, QString(), QString(), second.formNo).count(),
             day ? 4 : 3);
    // Nothing is left open; the held bill never counts.
    QCOMPARE(rowsOf(RetailSettle::liveItems(conn(), kind, user, next, next.addSecs(3600)), ItemCols).last(),
             QStringLiteral("合计金额|b|0"));
}

void TstRetailSettleServer::overlappingPeriodRefused_data()
{
    QTest::addColumn<bool>("day");
    QTest::newRow("cashier") << false;
    QTest::newRow("store") << true;
}

void TstRetailSettleServer::overlappingPeriodRefused()
{
    QFETCH(bool, day);
    const Kind kind = day ? Kind::Day : Kind::User;
    const QDateTime from = T0(), to = T0().addSecs(5 * 3600);
    const QString user = QStringLiteral("0002");
    const RetailSettle::SaveResult first = RetailSettle::save(conn(), kind, user, from, to);
    QCOMPARE(int(first.outcome), int(SaveOutcome::Saved));
    // Saved yesterday, while a window opened before it still shows its old period.
    const QDate yesterday = conn().serverNow().date().addDays(-1);
    // The settlement is dated back so that the once-a-day rule no longer applies and the refusal
    // below can come only from the overlapping period. A store close needs both of its forms
    // moved.
    if (day) {
        conn().exec(QStringLiteral("UPDATE DayJsForm SET CreateDate = ?"), {yesterday});
        conn().exec(QStringLiteral("UPDATE StockJsForm SET CreateDate = ?"), {yesterday});
    } else {
        conn().exec(QStringLiteral("UPDATE UserJsForm SET CreateDate = ?"), {yesterday});
    }
    // The stale period, 08:00 to 12:00, lies wholly inside the settled one, 08:00 to 13:00.
    const RetailSettle::SaveResult stale = RetailSettle::save(conn(), kind, user, from, to.addSecs(-3600));
    // An overlap is reported as Failed, not as AlreadySettled, which is kept for a second
    // settlement on the same day.
    QCOMPARE(int(stale.outcome), int(SaveOutcome::Failed));
    QVERIFY(stale.formNo.isEmpty());
    const QString table = day ? QStringLiteral("DayJsForm") : QStringLiteral("UserJsForm");
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt(), 1);
    // The period that starts where the last one ended is taken.
    QCOMPARE(int(RetailSettle::save(conn(), kind, user, to, to.addSecs(60)).outcome), int(SaveOutcome::Saved));
}

void TstRetailSettleServer::stockSettlementRows()
{
    const QDateTime from = T0(), to = T0().addSecs(5 * 3600);
    const QStringList cols{QStringLiteral("货位名称"), QStringLiteral("药品编码"), QStringLiteral("店内码"),
                           QStringLiteral("单位"),     QStringLiteral("库存数量"), QStringLiteral("销售数量"),
                           QStringLiteral("销售金额")};
    // Room name order, then in-store code; 1003 has no stock row in 二号柜.
    const QStringList expected{"二号柜|1003|C03|盒|0|1|30", "二号柜|1002|Z01|盒|5|1|12", "甲柜|1001|B02|盒|10|2|20"};
    const QDate today = conn().serverNow().date();
    // Nothing is saved for today yet, so these rows are worked out from the sales. Returns are
    // netted: 1001 in 甲柜 has 2 + 1 - 1 = 2 sold for 20 + 10 - 10 = 20.
    QCOMPARE(rowsOf(RetailSettle::stockSummary(conn(), today, from, to, QString(), QString()), cols), expected);
    const RetailSettle::SaveResult r = RetailSettle::save(conn(), Kind::Day, QStringLiteral("0002"), from, to);
    QCOMPARE(int(r.outcome), int(SaveOutcome::Saved));
    // Ordering by DetailID shows that the rows were written in the same order as the summary lists
    // them. withMoney turns the stored counts into Money, so rowsOf prints 30 and not the raw
    // count.
    QCOMPARE(rowsOf(conn().query(QStringLiteral("SELECT StockName, MediId, UnitName, StockQuan, SaleQuan, SaleMoney FROM "
                                                "StockJsFormDetail WHERE StockJsFormNo = ? ORDER BY DetailID"),
                                 {r.stockFormNo})
                        .withMoney({QStringLiteral("StockQuan"), QStringLiteral("SaleQuan"), QStringLiteral("SaleMoney")})),
             (QStringList{"二号柜|1003|盒|0|1|30", "二号柜|1002|盒|5|1|12", "甲柜|1001|盒|10|2|20"}));
    // The saved rows of that date from now on, whatever is sold later.
    addBill(QStringLiteral("S9"), QStringLiteral("0002"), QStringLiteral("0"), to.addSecs(-10), true);
    // S9 is stamped ten seconds before the period's end, so a fresh calculation would give 5 sold
    // for 50 in 甲柜. Getting the old rows back shows that the saved ones are read.
    addLine(QStringLiteral("S9"), QStringLiteral("1001"), QStringLiteral("01"), "3", "30");
    QCOMPARE(rowsOf(RetailSettle::stockSummary(conn(), today, from, to, QString(), QString()), cols), expected);
    // Room and search text apply together: 二号柜 holds C03 and Z01, and C0 leaves only C03, drug
    // 1003.
    QCOMPARE(rowsOf(RetailSettle::stockSummary(conn(), today, from, to, QStringLiteral("二号柜"), QStringLiteral("C0")),
                    {QStringLiteral("药品编码")}),
             QStringList{"1003"});
}

void TstRetailSettleServer::failingStockRowLeavesNothing()
{
    // The refusal is set on 1002, the second stock row in writing order, so the close fails when
    // the day's form and one stock row have already been written. That makes it a real test of the
    // rollback.
    refuseRows(conn(), QStringLiteral("StockJsFormDetail"), QStringLiteral("MediId"), QStringLiteral("1002"),
               QStringLiteral("row refused"));
    const QDateTime from = T0(), to = T0().addSecs(5 * 3600);
    const RetailSettle::SaveResult r = RetailSettle::save(conn(), Kind::Day, QStringLiteral("0002"), from, to);
    QCOMPARE(int(r.outcome), int(SaveOutcome::Failed));
    QVERIFY(r.formNo.isEmpty());
    QVERIFY(r.stockFormNo.isEmpty());
    QCOMPARE(r.step, 2);
    QVERIFY2(r.error.contains(QLatin1String("row refused")), qPrintable(r.error));
    QVERIFY(!r.lastStatement.isEmpty());
    // A transaction left open would swallow the next save on this same connection.
    QVERIFY(!conn().inTransaction());
    // The day's own tables must be empty as well: both forms are saved together or not at all.
    for (const char *table : {"DayJsForm", "DayJsFormDetail", "StockJsForm", "StockJsFormDetail"})
        QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QString::fromLatin1(table))).toInt(), 0);
    allowRows(conn(), QStringLiteral("StockJsFormDetail"));
    // The numbers went back to their counters: the next close draws them again.
    const RetailSettle::SaveResult ok = RetailSettle::save(conn(), Kind::Day, QStringLiteral("0002"), from, to);
    QCOMPARE(int(ok.outcome), int(SaveOutcome::Saved));
    // Characters 11 to 16 hold the running number. A 000001 after a failed attempt shows that the
    // attempt used none up.
    QCOMPARE(ok.formNo.mid(10, 6), QStringLiteral("000001"));
    QCOMPARE(ok.stockFormNo.mid(10, 6), QStringLiteral("000001"));
}

void TstRetailSettleServer::saleLinesFilters_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("rowText");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("lines");
    // The lines every filter starts from: sales first, then the return with negative quantity and
    // amount. The held bill H1 is missing although its stamp lies in the period.
    const QStringList all{"S1|1001|甲柜|现金销售|销售|2|20", "S1|1002|二号柜|现金销售|销售|1|12",
                          "S2|1003|二号柜|刷卡销售|销售|1|30", "S3|1001|甲柜|市保销售|销售|1|10",
                          "R1|1001|甲柜|现金销售|退货|-1|-10"};
    QTest::newRow("all") << QString() << QString() << QString() << all;
    // The row text is the caption of the summary row picked in the window. The total row narrows
    // nothing, while the return, sale type and room captions each pick out their own lines.
    QTest::newRow("total") << QString() << QStringLiteral("合计金额") << QString() << all;
    QTest::newRow("returns") << QString() << QStringLiteral("退货金额") << QString() << QStringList{all[4]};
    QTest::newRow("card type") << QString() << QStringLiteral("刷卡销售") << QString() << QStringList{all[2]};
    // Picking a room also brings its returns, so the listed amounts add up to the room's net
    // figure: 20 + 10 - 10 = 20.
    QTest::newRow("room") << QString() << QStringLiteral("甲柜") << QString() << QStringList{all[0], all[3], all[4]};
    QTest::newRow("cashier") << QStringLiteral("0002") << QString() << QString()
                             << QStringList{all[0], all[1], all[2], all[4]};
    QTest::newRow("cashier and room") << QStringLiteral("0003") << QStringLiteral("甲柜") << QString()
                                      << QStringList{all[3]};
    // Taken as a wildcard, the percent sign would match every line; taken literally, it is found
    // only in X%Y, the help code of 1002.
    QTest::newRow("percent literal") << QString() << QString() << QStringLiteral("%") << QStringList{all[1]};
    QTest::newRow("underscore literal") << QString() << QString() << QStringLiteral("K_") << QStringList{all[2]};
    // The quote must reach the database as part of the value; pasted bare into the statement it
    // would end the text early.
    QTest::newRow("quote literal") << QString() << QString() << QStringLiteral("O'K") << QStringList{all[2]};
    // The search also covers the in-store code, here Z01 of drug 1002, and works together with the
    // chosen room.
    QTest::newRow("in-store code") << QString() << QStringLiteral("二号柜") << QStringLiteral("z0")
                                   << QStringList{all[1]};
}

void TstRetailSettleServer::saleLinesFilters()
{
    QFETCH(QString, user);
    QFETCH(QString, rowText);
    QFETCH(QString, search);
    QFETCH(QStringList, lines);
    // SQLite's LIKE ignores case for ASCII; PostgreSQL's does not.
    if (testingPostgres() && search == QLatin1String("z0"))
        search = QStringLiteral("Z0");
    const RowSet rs = RetailSettle::saleLines(conn(), user, T0(), T0().addSecs(5 * 3600), rowText, search);
    QCOMPARE(rowsOf(rs, {QStringLiteral("单据号"), QStringLiteral("药品编码"), QStringLiteral("货位"), QStringLiteral("销售类型"),
                         QStringLiteral("类别"), QStringLiteral("数量"), QStringLiteral("金额")}),
             lines);
}

void TstRetailSettleServer::stockChangeColumns()
{
    const QDateTime from = T0(), to = T0().addSecs(5 * 3600);
    const RowSet full = RetailSettle::stockChanges(conn(), from, to, false, QStringLiteral("甲柜"));
    QCOMPARE(full.columns(), (QStringList{"货位名称", "店内码", "药品名称", "规格", "生产厂家", "单位", "销售价", "库存数量",
                                          "销售数量", "赠品数量", "销售金额", "药品编码"}));
    // With the flag false the room text does not narrow the list: the drugs sold in 二号柜 appear
    // too. The price is 12 for all three although 1001 was sold at 10 and 1003 at 30, so it does
    // not come from the sale lines.
    QCOMPARE(rowsOf(full, {QStringLiteral("药品编码"), QStringLiteral("库存数量"), QStringLiteral("销售价")}),
             (QStringList{"1003|0|12", "1002|5|12", "1001|10|12"}));
    const RowSet room = RetailSettle::stockChanges(conn(), from, to, true, QStringLiteral("甲柜"));
    // Columns 8 to 11 are the ones whose order depends on the row picked: a room puts the sales
    // amount before the gift quantity, the total row the other way round.
    QCOMPARE(room.columns().mid(7, 4), (QStringList{"库存数量", "销售数量", "销售金额", "赠品数量"}));
    // For a single room the stock column is there but empty, hence the two bars in a row.
    QCOMPARE(rowsOf(room, {QStringLiteral("药品编码"), QStringLiteral("库存数量"), QStringLiteral("销售金额")}),
             QStringList{"1001||20"});
    const RowSet total = RetailSettle::stockChanges(conn(), from, to, true, QStringLiteral("合计金额"));
    QCOMPARE(total.columns().mid(7, 4), (QStringList{"库存数量", "销售数量", "赠品数量", "销售金额"}));
    QCOMPARE(total.count(), 3);
}

void TstRetailSettleServer::latestOnDateAndPeriodStart()
{
    // The start given when nothing has been settled yet, so that a first settlement reaches back
    // over all earlier bills.
    const QDateTime first(QDate(2000, 1, 1), QTime(0, 0, 0));
    QCOMPARE(RetailSettle::periodStart(conn(), Kind::User, QStringLiteral("0002")), first);
    QCOMPARE(RetailSettle::periodStart(conn(), Kind::Day), first);
    QVERIFY(!RetailSettle::latest(conn(), Kind::Day));
    // The odd 17 seconds would show up any rounding of the stored end to minutes, since the next
    // period must start at exactly this time.
    const QDateTime from = T0().addSecs(-3600), to = T0().addSecs(5 * 3600 + 17);
    const RetailSettle::SaveResult r = RetailSettle::save(conn(), Kind::User, QStringLiteral("0002"), from, to);
    QCOMPARE(int(r.outcome), int(SaveOutcome::Saved));
    QCOMPARE(RetailSettle::periodStart(conn(), Kind::User, QStringLiteral("0002")), to);
    // Cashier 0002's settlement moves only his own start; the other cashier and the store still
    // begin at the first date.
    QCOMPARE(RetailSettle::periodStart(conn(), Kind::User, QStringLiteral("0003")), first);
    QCOMPARE(RetailSettle::periodStart(conn(), Kind::Day), first);
    const QDate today = conn().serverNow().date();
    const auto s = RetailSettle::latest(conn(), Kind::User, QStringLiteral("0002"));
    // Checked before s is dereferenced below; QVERIFY leaves the test at once when no settlement
    // is found.
    QVERIFY(s);
    QCOMPARE(s->formNo, r.formNo);
    QCOMPARE(s->from, from);
    QCOMPARE(s->to, to);
    // The name comes back as user ID and name joined by a hyphen, ready to be shown.
    QCOMPARE(s->userName, QStringLiteral("0002-张三"));
    QCOMPARE(s->createDate, today);
    QVERIFY(RetailSettle::onDate(conn(), Kind::User, today, QStringLiteral("0002")));
    QVERIFY(!RetailSettle::onDate(conn(), Kind::User, today, QStringLiteral("0003")));
    QVERIFY(!RetailSettle::onDate(conn(), Kind::User, today.addDays(-1), QStringLiteral("0002")));
    const RetailSettle::SaveResult d = RetailSettle::save(conn(), Kind::Day, QStringLiteral("0003"), from, to);
    // The store's settlement is looked up by date alone, as there can be only one a day, whoever
    // closed.
    const auto day = RetailSettle::onDate(conn(), Kind::Day, today);
    QVERIFY(day);
    QCOMPARE(day->formNo, d.formNo);
    QCOMPARE(day->userName, QStringLiteral("0003-王五"));
    QCOMPARE(RetailSettle::periodStart(conn(), Kind::Day), to);
}

QTEST_MAIN(TstRetailSettleServer)
#include "tst_retail_settle_server.moc"
