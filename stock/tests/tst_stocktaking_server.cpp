// Opening stock and stocktaking sheets on the database side: opening rows set
// the key's stock and stop once stock is used; a take reads every movement
// column from the bookings at each unit level; saved sheets move no stock and
// read back and print at any level; the stock as of a day leaves out later
// bookings.
#include "BillKinds.h"
#include "DataEnv.h"
#include "DbError.h"
#include "Procedures.h"
#include "StockBillsFixture.h"
#include "Stocktaking.h"
#include "TestSupport.h"

#include <QtTest>
#include <atomic>
#include <csignal>
#include <memory>
#include <thread>
#include <sys/resource.h>
#include <unistd.h>

using namespace StockBillsFixture;

namespace {
// Most tests here work on this one room and drug with batch B1, so the helpers below take them as
// fixed and ask the caller just for what varies.
const QString Room = QStringLiteral("01");
const QString Drug = QStringLiteral("2001");

// Drug 2001 of rule 片|板6|[盒]2|件100: 12 片 a 盒, 1200 片 a 件.
void addLadderDrug(Connection &c)
{
    // Only 件 is added as a unit here. The codes PI, BA and HE are used below without being
    // inserted, and init() runs seed() before this helper.
    c.exec(QStringLiteral("INSERT INTO MediUnit (UnitID, UnitName) VALUES ('JN', '件')"));
    c.exec(QStringLiteral("INSERT INTO UnitConvertForm (UnitConvertID, Name, HelpCode) VALUES ('R2001', '片|板6|[盒]2|件100', '')"));
    const QStringList units{QStringLiteral("PI"), QStringLiteral("BA"), QStringLiteral("HE"), QStringLiteral("JN")};
    // Each quantity counts units of the level below: 6 片 make a 板, 2 板 a 盒, 100 盒 a 件, so a 盒 is
    // 1*6*2 = 12 片 and a 件 is 1200.
    const QList<Money> qty{m("1"), m("6"), m("2"), m("100")};
    // Levels run from 1 to 4 here, while the procedures take a level of 1 to 3 for smallest, base
    // and largest unit. The third row, 盒, is the one flagged as base.
    for (int i = 0; i < 4; ++i)
        c.exec(QStringLiteral("INSERT INTO UnitConvertDetail (UnitConvertId, UnitID, Levels, Quantity, IsBase) VALUES ('R2001', ?, ?, ?, ?)"),
               {units[i], i + 1, qty[i].toStored(), i == 2 ? 1 : 0});
    // The three cost prices follow the same ladder: 6 a 盒 is 6/12 = 0.5 a 片 and 6*100 = 600 a 件.
    // takeReadsEveryMovement() expects exactly these figures at its three levels.
    c.exec(QStringLiteral("INSERT INTO MediInfo (MediID, MediName, FactID, HelpWord1, HelpWord2, ClassID, Spec, UnitConvertID, "
                          "DefaultUnit, BatchSale, MinCostPrice, BaseCostPrice, MaxCostPrice, MinUnitID, BaseUnitID, MaxUnitID) "
                          "VALUES ('2001', '阶梯药', 'F1', 'JTY', '92001', '010101', '10mg', 'R2001', 'HE', 1, ?, ?, ?, 'PI', 'HE', 'JN')"),
           {m("0.5").toStored(), m("6").toStored(), m("600").toStored()});
}

// Books `qty` 盒 of 2001/B1 in room 01 as a bill of `kind`; negative takes.
void book(int kind, const QString &formNo, const char *qty, const QString &batch = QStringLiteral("B1"))
{
    StockLedger l(conn());
    l.setBill(kind, formNo);
    // The sign just picks the direction. The line itself carries the size without a sign, so "-1"
    // becomes a take of 1 盒.
    const Money q = m(qty);
    const StockLine line{Room, Drug, batch, QDate(2029, 1, 31), q < Money() ? -q : q, QStringLiteral("HE"),
                         StockLedgerTypes::UnitLevel::Base};
    // A failing QVERIFY here leaves this helper, not the test that called it. The failure is still
    // recorded, but the test goes on with the stock unmoved.
    if (q < Money())
        QVERIFY(l.take({line}, StockLedger::NegativeStock::Allow).ok);
    else
        l.add(line);
}

// Redates the bookings of a form number so that a test can place them in another month or day. It
// does not look at the bill kind, so form numbers have to differ within a test.
void moveBookings(const QString &formNo, const QDateTime &to)
{
    conn().exec(QStringLiteral("UPDATE StockBooking SET BookTime = ? WHERE FormNo = ?"), {to, formNo});
}

// For procedure results, whose amounts sit in the variant as Money, whereas columns read by plain
// SQL go through Money::fromStored. A variant that cannot be converted gives a default Money, so a
// wrong column type appears as zero and not as an error.
Money cell(const RowSet &rs, int row, const QString &col)
{
    const QVariant v = rs.value(row, col);
    return v.value<Money>();
}

// Reads the stock row itself in smallest units, so 1 盒 shows as 12. openingStockRefusesNegatives()
// also counts on zero coming back when no opening stock was accepted.
Money minStock(const QString &batch = QStringLiteral("B1"))
{
    return Money::fromStored(conn().scalar(QStringLiteral("SELECT MinConvert FROM Stock WHERE StockID = ? AND MediID = ? AND BatchNo = ?"),
                                           {Room, Drug, batch}));
}

// Saves the opening row of 2001/B1 in room 01. A second call for the same key replaces the
// quantity and does not add to it: 100 盒 and then 80 板 leave 480 片, not 1680. A refusal reaches
// the caller as DbError.
void initEdit(const char *price, const char *qty, const QString &unit = QStringLiteral("HE"))
{
    Procedures::call(conn(), QStringLiteral("hsp_StockInitEdit"),
                     {Room, Drug, QStringLiteral("B1"), QStringLiteral("2029-01-31"), unit, QVariant::fromValue(m(price)),
                      QVariant::fromValue(m(qty)), QStringLiteral("0002"), 1});
}

// The answer is the procedure's return code, not a row: 0 while opening stock is all there is, 1
// once another bill has booked stock.
int useData()
{
    return Procedures::call(conn(), QStringLiteral("hsp_TestStockUseData"), {}).ret;
}
}

// QtTest runs the private slots as tests, with init() before and cleanup() after each one and
// again for each data row. A slot ending in _data supplies the rows for the test of the same name.
// No test can therefore lean on stock left by another.
class TestStocktakingServer : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void openingStockSetsStockAndDeletes();
    void openingStockRefusedOnceUsed();
    void openingStockRefusesNegatives_data();
    void openingStockRefusesNegatives();
    void openingSaveKeepsATransfer();
    void takeReadsEveryMovement_data();
    void takeReadsEveryMovement();
    void savedSheetsMoveNothingAndReadAtAnyLevel_data();
    void savedSheetsMoveNothingAndReadAtAnyLevel();
    void stockAsOfADayLeavesOutLaterBookings();
    void correctionsAndOpeningStockAddUp_data();
    void correctionsAndOpeningStockAddUp();
    void badSavesRefused();
    void sheetTextsStoredAsTheyAre();
    void lineListsOfUnequalSizes_data();
    void lineListsOfUnequalSizes();
    void lineRefusedByTheStoreKeepsNone();
    void failedCommitOpensTheStoreAfresh();

private:
    // Owns the store of the running test. It is set in init() and dropped in cleanup(), and is
    // empty between tests.
    std::unique_ptr<TestStore> m_store;
};

void TestStocktakingServer::init()
{
    // The store has to exist before anything goes through conn(), and the basic data has to be in
    // before the ladder drug is added on top of it.
    m_store = std::make_unique<TestStore>();
    seed(conn());
    addLadderDrug(conn());
}

void TestStocktakingServer::cleanup()
{
    // QtTest calls this after a failed test too, so the old store is gone before init() builds the
    // next one.
    m_store.reset();
}

void TestStocktakingServer::openingStockSetsStockAndDeletes()
{
    QCOMPARE(useData(), 0);
    initEdit("2.5", "100");
    // 100 盒 of 12 片 each.
    QCOMPARE(minStock(), m("1200"));
    const RowSet rs = DataEnv::instance().open(QStringLiteral("SelInitStock"), {Room, Drug, QStringLiteral("B1")});
    QCOMPARE(rs.count(), 1);
    // Units come back as code and name joined by a dash. savedSheetsMoveNothingAndReadAtAnyLevel()
    // cuts the code off again before saving.
    QCOMPARE(rs.text(0, QStringLiteral("Unit")), QStringLiteral("HE-盒"));
    QCOMPARE(Money::fromStored(rs.value(0, QStringLiteral("Price"))), m("2.5"));

    // 80 板 are 480 片: the stock follows exactly, in another unit.
    initEdit("2.5", "80", QStringLiteral("BA"));
    // 80 * 6 = 480, and the 1200 from the first save is gone.
    QCOMPARE(minStock(), m("480"));
    // Opening bookings alone do not count as use.
    QCOMPARE(useData(), 0);

    const RowSet list = Procedures::call(conn(), QStringLiteral("Lsp_BrowInitStock"), {}).rows;
    QCOMPARE(list.count(), 1);
    QCOMPARE(list.text(0, QStringLiteral("库房编码")), QStringLiteral("01-零售库"));
    // The amount is price times quantity in the row's own unit, 2.5 * 80 = 200, with no conversion
    // to 盒 or 片.
    QCOMPARE(cell(list, 0, QStringLiteral("成本金额")), m("200"));

    Procedures::call(conn(), QStringLiteral("hsp_StockInitDel"), {Room, Drug, QStringLiteral("B1"), QStringLiteral("0002")});
    // Deleting has to undo both sides: the stock goes back to zero and the opening row disappears.
    QCOMPARE(minStock(), Money());
    QVERIFY(DataEnv::instance().open(QStringLiteral("SelInitStock"), {Room, Drug, QStringLiteral("B1")}).isEmpty());
}

void TestStocktakingServer::openingStockRefusedOnceUsed()
{
    initEdit("2.5", "100");
    // One loss of 1 盒 is enough to count as use, and it brings the stock to 1200 - 12 = 1188 片.
    book(BillKinds::Loss, QStringLiteral("LS1"), "-1");
    QCOMPARE(useData(), 1);
    const QString inUse = QStringLiteral("已有使用数据不能对期初库存进行修改！");
    try {
        initEdit("2.5", "50");
        QFAIL("change accepted");
    } catch (const DbError &e) {
        // The text is compared as well, so that a DbError raised for some other reason does not
        // pass as the expected refusal.
        QCOMPARE(e.text(), inUse);
    }
    try {
        Procedures::call(conn(), QStringLiteral("hsp_StockInitDel"), {Room, Drug, QStringLiteral("B1"), QStringLiteral("0002")});
        QFAIL("delete accepted");
    } catch (const DbError &e) {
        QCOMPARE(e.text(), inUse);
    }
    // Both refused calls must leave things as they were: stock still at 1188 and the opening row
    // still at 100 盒. A refusal that came after a partial write would show here.
    QCOMPARE(minStock(), m("1188"));
    QCOMPARE(Money::fromStored(conn().scalar(QStringLiteral("SELECT Quantity FROM StockInit"))), m("100"));
}

void TestStocktakingServer::openingStockRefusesNegatives_data()
{
    // Each row has one negative value and one good one, so the message tells which of the two
    // checks answered.
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("qty");
    QTest::addColumn<QString>("message");
    QTest::newRow("price") << "-0.01" << "5" << "‘成本价’不能为负数";
    QTest::newRow("quantity") << "2" << "-1" << "‘数量’不能为负数";
}

void TestStocktakingServer::openingStockRefusesNegatives()
{
    QFETCH(QString, price);
    QFETCH(QString, qty);
    QFETCH(QString, message);
    try {
        // The temporary byte arrays live until the call has returned, so the pointers stay valid
        // while initEdit() reads them.
        initEdit(price.toLatin1().constData(), qty.toLatin1().constData());
        QFAIL("accepted");
    } catch (const DbError &e) {
        QCOMPARE(e.text(), message);
    }
    // An invalid variant means the query found no row, so the refused save left no opening row
    // behind, not even one with a zero quantity.
    QVERIFY(!conn().scalar(QStringLiteral("SELECT MediID FROM StockInit")).isValid());
    QCOMPARE(minStock(), Money());
}

// One workstation saves a new price for a 10-盒 opening row while another
// checks a transfer of 3 盒 out of that room. A third holds the opening row,
// so the save has begun when the transfer commits: the save is refused or
// changes the price alone; the room keeps 7 盒.
void TestStocktakingServer::openingSaveKeepsATransfer()
{
    initEdit("2.5", "10");
    // Both threads open their own connection from these values. The test's connection stays busy
    // holding the row and watching the lock queue.
    const ConnValues values = m_store->db.values();
    const QString inUse = QStringLiteral("已有使用数据不能对期初库存进行修改！");
    // The two strings, here and for the transfer, are written inside a thread and read after its
    // join, which is what makes sharing them without a lock sound.
    std::atomic<bool> refused{false};
    QString failure;
    // Kept behind a pointer so that the transaction can be ended at a chosen moment, by
    // hold.reset(), and not at the end of the test.
    auto hold = std::make_unique<Transaction>(conn());
    // The dialect adds the engine's row-locking clause. The read result is dropped, since the lock
    // is what matters and it lasts as long as the transaction.
    conn().query(QStringLiteral("SELECT Quantity FROM StockInit WHERE StockID = ? AND MediID = ?")
                     + Dialect::forUpdate(conn().engine()),
                 {Room, Drug});
    // The save keeps the quantity at 10 and changes the price from 2.5 to 2.6. Had it worked out
    // the stock before the transfer and written it afterwards, the room would be back at 10 盒 and
    // the 3 moved ones would exist twice.
    std::thread save([&] {
        Connection c(QStringLiteral("openingSave"));
        if (!c.open(values)) {
            failure = QStringLiteral("no connection");
            return;
        }
        try {
            Procedures::call(c, QStringLiteral("hsp_StockInitEdit"),
                             {Room, Drug, QStringLiteral("B1"), QStringLiteral("2029-01-31"), QStringLiteral("HE"),
                              QVariant::fromValue(m("2.6")), QVariant::fromValue(m("10")), QStringLiteral("0002"), 1});
        } catch (const DbError &e) {
            // Being refused because stock is in use is one of the two accepted outcomes, so it is
            // noted apart from real failures.
            if (e.text() == inUse)
                refused = true;
            else
                failure = e.text();
        }
    });
    // Waits until the save is queued behind the held row. Without this the transfer could commit
    // before the save had even begun, and the overlap would not be tested.
    waitForLockWaiters(conn(), 1);
    QString transferFailure;
    std::thread transfer([&] {
        try {
            Connection c(QStringLiteral("transfer"));
            if (!c.open(values))
                throw DbError(QStringLiteral("no connection"));
            Transaction t(c);
            StockLedger l(c);
            l.setBill(BillKinds::Transfer, QStringLiteral("DB1"));
            // A short stock throws, which leaves the block without a commit, so room 02 cannot
            // gain 3 盒 that room 01 did not give.
            if (!l.take({Room, Drug, QStringLiteral("B1"), QDate(), m("3"), QStringLiteral("HE")}, StockLedger::NegativeStock::Refuse).ok)
                throw DbError(QStringLiteral("short"));
            l.add({QStringLiteral("02"), Drug, QStringLiteral("B1"), QDate(2029, 1, 31), m("3"), QStringLiteral("HE")});
            t.commit();
        } catch (const DbError &e) {
            transferFailure = e.text();
        }
    });
    // On the server the transfer runs past the held row; the embedded file
    // queues every writer behind the holder.
    if (conn().engine() == Engine::Postgres)
        transfer.join();
    else
        waitForLockWaiters(conn(), 2);
    hold.reset();
    // On the server this thread is already joined, and joining a thread twice throws.
    if (transfer.joinable())
        transfer.join();
    save.join();
    // Results are checked after both joins. A failing QCOMPARE returns from the test, and
    // destroying a thread that is still joinable ends the program.
    QCOMPARE(failure, QString());
    QCOMPARE(transferFailure, QString());
    // 10 - 3 = 7 盒 are 84 片 here, and the 3 盒 in room 02 are 36. Both hold whether the save was
    // refused or not.
    QCOMPARE(minStock(), m("84"));
    QCOMPARE(Money::fromStored(conn().scalar(QStringLiteral("SELECT MinConvert FROM Stock WHERE StockID = '02'"))), m("36"));
    QCOMPARE(Money::fromStored(conn().scalar(QStringLiteral("SELECT Price FROM StockInit"))), refused ? m("2.5") : m("2.6"));
    // On the server the order is fixed: the transfer commits before the row is released, so the
    // save must find stock in use. On the embedded engine either queued writer may go first, so
    // both outcomes are allowed.
    if (conn().engine() == Engine::Postgres)
        QVERIFY(refused);
}

void TestStocktakingServer::takeReadsEveryMovement_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("unit");
    // Expected figures are written once in 盒 and scaled by this factor: 1 盒 is 1/100 = 0.01 件, or
    // 12 片.
    QTest::addColumn<QString>("perBox");   // units of the level in one 盒
    QTest::newRow("largest 件") << 3 << "JN-件" << "0.01";
    QTest::newRow("base 盒") << 2 << "HE-盒" << "1";
    QTest::newRow("smallest 片") << 1 << "PI-片" << "12";
}

void TestStocktakingServer::takeReadsEveryMovement()
{
    QFETCH(int, level);
    QFETCH(QString, unit);
    QFETCH(QString, perBox);
    using namespace BillKinds;
    initEdit("6", "10");
    // Puts the opening bookings, bill kind 0, two months back, so the 10 盒 come from well before
    // the current month.
    conn().exec(QStringLiteral("UPDATE StockBooking SET BookTime = ? WHERE BillKind = 0"),
                {QDateTime(QDate::currentDate().addMonths(-2), QTime(8, 0))});
    book(Receipt, QStringLiteral("JH0"), "5");   // last month
    // addMonths() shortens the day where the target month is shorter, so 31 March gives the last
    // day of February. The result stays in the previous month on whatever day the test runs.
    moveBookings(QStringLiteral("JH0"), QDateTime(QDate::currentDate().addMonths(-1), QTime(12, 0)));
    // From here each kind books once this month, with amounts that follow the chain 15 + 3 - 1 + 2
    // - 1 + 2 - 1 - 2 + 1 = 18.
    book(Receipt, QStringLiteral("JH1"), "3");
    book(SupplierReturn, QStringLiteral("TH1"), "-1");
    book(Overflow, QStringLiteral("SY1"), "2");
    book(Loss, QStringLiteral("LS1"), "-1");
    // Transfers in and out share one bill kind, so the sheet can tell them apart just by the
    // direction of the booking: 2 in, 1 out.
    book(Transfer, QStringLiteral("DB1"), "2");
    book(Transfer, QStringLiteral("DB2"), "-1");
    book(RetailSale, QStringLiteral("SF1"), "-2");
    book(RetailReturn, QStringLiteral("ST1"), "1");
    // A second batch with nothing booked this month.
    book(Receipt, QStringLiteral("JH2"), "4", QStringLiteral("B2"));
    moveBookings(QStringLiteral("JH2"), QDateTime(QDate::currentDate().addMonths(-1), QTime(12, 0)));

    const Money per = m(perBox.toLatin1().constData());
    const RowSet byBatch = Procedures::call(conn(), QStringLiteral("Lsp_SelPDByBatchNo"), {Room, level}).rows;
    // The sheet lists other drugs and batch B2 as well, so the row is looked up by drug and batch
    // and not by position.
    int row = -1;
    for (int r = 0; r < byBatch.count(); ++r)
        if (byBatch.text(r, QStringLiteral("MediId")) == Drug && byBatch.text(r, QStringLiteral("BatchNo")) == QLatin1String("B1"))
            row = r;
    QVERIFY(row >= 0);
    QCOMPARE(byBatch.text(row, QStringLiteral("unit")), unit);
    // Amounts out are expected as positive numbers too, since the column already says the
    // direction. With the factor applied, StockQuan is 18 盒, 216 片 or 0.18 件.
    const struct {
        const char *col;
        const char *boxes;
    } expect[] = {{"UpStockQuan", "15"}, {"JHQUan", "3"}, {"Thquan", "1"}, {"RiseQuan", "2"}, {"LossQuan", "1"},
                  {"TransInQuan", "2"}, {"TransOutQuan", "1"}, {"SaleQuan", "2"}, {"SaleTHQuan", "1"}, {"StockQuan", "18"}};
    for (const auto &e : expect)
        QVERIFY2(cell(byBatch, row, QString::fromLatin1(e.col)) == m(e.boxes) * per,
                 qPrintable(QString::fromLatin1(e.col) + QLatin1Char(' ') + cell(byBatch, row, QString::fromLatin1(e.col)).toString(4)));
    // 上月库存 and the movements make the current stock.
    const auto q = [&](const char *c) { return cell(byBatch, row, QString::fromLatin1(c)); };
    QCOMPARE(q("UpStockQuan") + q("JHQUan") - q("Thquan") + q("RiseQuan") - q("LossQuan") + q("TransInQuan")
                 - q("TransOutQuan") - q("SaleQuan") + q("SaleTHQuan"),
             q("StockQuan"));
    // Indexed by level - 1: the price of a 片, a 盒 and a 件, so the cost is converted along with the
    // quantities.
    const QString costs[3] = {QStringLiteral("0.5"), QStringLiteral("6"), QStringLiteral("600")};
    QCOMPARE(cell(byBatch, row, QStringLiteral("CostPrice")), m(costs[level - 1].toLatin1().constData()));

    // By drug the batches add up: B2 holds 4 盒 from last month.
    const RowSet byDrug = Procedures::call(conn(), QStringLiteral("hsp_SelPDInfo"), {Room, level}).rows;
    for (int r = 0; r < byDrug.count(); ++r)
        if (byDrug.text(r, QStringLiteral("MediId")) == Drug) {
            // 18 盒 of B1 and 4 of B2 make 22. The month's start is 15 + 4 = 19, while the receipts
            // stay at 3 because B2 was received last month.
            QCOMPARE(cell(byDrug, r, QStringLiteral("StockQuan")), m("22") * per);
            QCOMPARE(cell(byDrug, r, QStringLiteral("UpStockQuan")), m("19") * per);
            QCOMPARE(cell(byDrug, r, QStringLiteral("JHQUan")), m("3") * per);
            // Leaving on the match means that the QFAIL below is reached just when the drug is
            // absent from the sheet.
            return;
        }
    QFAIL("drug not taken");
}

void TestStocktakingServer::savedSheetsMoveNothingAndReadAtAnyLevel_data()
{
    QTest::addColumn<bool>("byBatch");
    // The two kinds of sheet have their own procedures, detail arguments and print views, so the
    // same test runs through both.
    QTest::newRow("by drug") << false;
    QTest::newRow("by batch") << true;
}

void TestStocktakingServer::savedSheetsMoveNothingAndReadAtAnyLevel()
{
    QFETCH(bool, byBatch);
    initEdit("6", "10");
    book(BillKinds::Receipt, QStringLiteral("JH1"), "3");
    // 10 + 3 = 13 盒, or 156 片, the figure that saving the sheet must leave alone.
    const Money before = minStock();
    const RowSet taken = Stocktaking::take(conn(), Room, 2, byBatch);
    QVERIFY(taken.count() >= 3);

    // The whole sheet in one call, each argument a list of one value a line.
    const QString no = byBatch ? QStringLiteral("PB202612130000011000") : QStringLiteral("PD202612130000011000");
    // The header is saved before the lines, which refer to it by number. The 2 is the level the
    // sheet was taken at, base unit.
    Procedures::call(conn(), byBatch ? QStringLiteral("Lsp_PDBatchNoAdd") : QStringLiteral("Hsp_PDFormAdd"),
                     {no, Room, 2, QStringLiteral("0002"), 0});
    QVariantList drugs, costs, units, batches, qty[10];
    // The order matters: the ten quantities are passed by position, so names[k] has to match the
    // k-th quantity argument of the detail procedure.
    const QStringList names{QStringLiteral("UpStockQuan"), QStringLiteral("JHQUan"), QStringLiteral("Thquan"), QStringLiteral("RiseQuan"),
                            QStringLiteral("LossQuan"), QStringLiteral("TransInQuan"), QStringLiteral("TransOutQuan"),
                            QStringLiteral("SaleQuan"), QStringLiteral("SaleTHQuan"), QStringLiteral("StockQuan")};
    for (int r = 0; r < taken.count(); ++r) {
        drugs << taken.text(r, QStringLiteral("MediId"));
        costs << taken.value(r, QStringLiteral("CostPrice"));
        // The taken sheet shows "HE-盒", but the save wants the bare code "HE".
        units << taken.text(r, QStringLiteral("unit")).section(QLatin1Char('-'), 0, 0);
        if (byBatch)
            batches << taken.text(r, QStringLiteral("BatchNo"));
        for (int k = 0; k < 10; ++k)
            qty[k] << taken.value(r, names[k]);
    }
    QVariantList args{no, drugs, costs, units};
    // The by-batch procedure takes one more list, between units and quantities. It is wrapped in a
    // QVariant because appending one QVariantList to another adds its elements one by one, which
    // would shift the later arguments.
    if (byBatch)
        args << QVariant(batches);
    for (const QVariantList &q : qty)
        args << QVariant(q);
    args << 0 << QStringLiteral("0002");
    Procedures::call(conn(), byBatch ? QStringLiteral("Lsp_PDBatchNoDetailAdd") : QStringLiteral("Hsp_PDFormDetailAdd"), args);
    QCOMPARE(minStock(), before);

    const QString load = byBatch ? QStringLiteral("Lsp_BrowPDByBatchNoDetail") : QStringLiteral("hsp_BrowPDDetail");
    // The same saved sheet is read at two levels. It was taken at level 2, so level 1 shows that
    // the stored figures are converted on reading.
    const RowSet atBase = Procedures::call(conn(), load, {no, 2}).rows;
    const RowSet atMin = Procedures::call(conn(), load, {no, 1}).rows;
    QCOMPARE(atBase.count(), taken.count());
    // Rows are compared by index, so this also relies on the saved lines coming back in the order
    // they were taken.
    for (int r = 0; r < taken.count(); ++r) {
        if (taken.text(r, QStringLiteral("MediId")) != Drug)
            continue;
        QCOMPARE(cell(atBase, r, QStringLiteral("StockQuan")), cell(taken, r, QStringLiteral("StockQuan")));
        QCOMPARE(cell(atBase, r, QStringLiteral("JHQUan")), m("3"));
        // 13 盒 read back as 13 * 12 = 156 片.
        QCOMPARE(cell(atMin, r, QStringLiteral("StockQuan")), cell(taken, r, QStringLiteral("StockQuan")) * m("12"));
        QCOMPARE(atMin.text(r, QStringLiteral("unit")), QStringLiteral("PI-片"));
    }
    // The print views in the largest unit: 13 盒 are 0.13 件.
    const QString view = byBatch ? QStringLiteral("V_RptPdMaxByBatch") : QStringLiteral("V_RptPdMaxByClass");
    QCOMPARE(Money::fromStored(conn().scalar(QStringLiteral("SELECT StockQuan FROM %1 WHERE pdformno = ? AND MediID = ?").arg(view),
                                             {no, Drug})),
             m("0.13"));
    const RowSet list = Procedures::call(conn(), QStringLiteral("Lsp_BrowPDForm"), {}).rows;
    // Sheets of both kinds are listed by this one procedure, and the first column is the sheet
    // number.
    QCOMPARE(list.count(), 1);
    QCOMPARE(list.value(0, 0).toString(), no);
}

void TestStocktakingServer::stockAsOfADayLeavesOutLaterBookings()
{
    initEdit("6", "10");
    book(BillKinds::Receipt, QStringLiteral("JH1"), "3");
    book(BillKinds::RetailSale, QStringLiteral("SF1"), "-1");
    // Redating the sale to tomorrow morning leaves the stock row as it is; just the booking time
    // changes.
    moveBookings(QStringLiteral("SF1"), QDateTime(QDate::currentDate().addDays(1), QTime(9, 0)));
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QString yesterday = QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyy-MM-dd"));
    // A drug that is not listed gives -1, which no expected value equals. The check for yesterday
    // therefore needs a row that says zero, not a missing one.
    auto stockOn = [&](const QString &day) {
        const RowSet rs = Procedures::call(conn(), QStringLiteral("Lsp_Browcurstockquan"), {Room, 2, day}).rows;
        for (int r = 0; r < rs.count(); ++r)
            if (rs.text(r, QStringLiteral("MediId")) == Drug)
                return cell(rs, r, QStringLiteral("StockQuan"));
        return m("-1");
    };
    // Today holds the opening stock and the receipt, not tomorrow's sale.
    QCOMPARE(stockOn(today), m("13"));
    QCOMPARE(stockOn(yesterday), Money());
    // The stock row knows no days, so the sale dated tomorrow is already taken off: 12 盒 are 144
    // 片.
    QCOMPARE(minStock(), m("144"));
}

// Corrections show as 升溢 / 报损 and opening stock entered this month counts
// in 上月库存: every row adds up, for the sheet and for stock as of a day.
void TestStocktakingServer::correctionsAndOpeningStockAddUp_data()
{
    QTest::addColumn<bool>("asOfToday");
    QTest::newRow("sheet") << false;
    QTest::newRow("stock as of today") << true;
}

void TestStocktakingServer::correctionsAndOpeningStockAddUp()
{
    QFETCH(bool, asOfToday);
    initEdit("6", "4");   // opening stock this month: 4 盒 of 2001/B1
    // 1001/B1 holds 10 盒 from before (seeded); counted 7 of them, 1002/B1 counted 12.
    Procedures::call(conn(), QStringLiteral("hsp_PHFormAdd"), {QStringLiteral("RT1"), Room, QStringLiteral("2026-12-01"),
                                                               QStringLiteral("0002"), QString(), 1, 1});
    // Counted 7 against 10 on the books, so 3 盒 are missing and should appear as a loss.
    Procedures::call(conn(), QStringLiteral("hsp_PhFormDetailAdd"),
                     {QStringLiteral("RT1"), QStringLiteral("1001"), QStringLiteral("HE"), QStringLiteral("B1"),
                      m("7").toStored(), m("10").toStored(), m("10").toStored(), 0, QString(), m("6").toStored()});
    // Counted 12 against 10, so 2 盒 too many should appear as a rise.
    Procedures::call(conn(), QStringLiteral("hsp_PhFormDetailAdd"),
                     {QStringLiteral("RT1"), QStringLiteral("1002"), QStringLiteral("HE"), QStringLiteral("B1"),
                      m("12").toStored(), m("10").toStored(), m("10").toStored(), 0, QString(), m("6").toStored()});
    // The check comes once both lines are in. The corrections expected below are those of the
    // checked form.
    Procedures::call(conn(), QStringLiteral("hsp_PhFormCheck"), {QStringLiteral("RT1"), QStringLiteral("0002"), QStringLiteral("0"),
                                                                 QStringLiteral("0002")});
    // The day asked for is the server's own date, so a clock that differs on this machine cannot
    // move it to another day.
    const RowSet rs = asOfToday ? Procedures::call(conn(), QStringLiteral("Lsp_Browcurstockquan"),
                                                   {Room, 2, conn().serverNow().date().toString(QStringLiteral("yyyy-MM-dd"))})
                                      .rows
                                : Procedures::call(conn(), QStringLiteral("Lsp_SelPDByBatchNo"), {Room, 2}).rows;
    // Each row closes: 10 - 3 = 7, 10 + 2 = 12, and the opening 4 盒 stand at the month's start and
    // not as a rise.
    const struct {
        const char *medi, *up, *rise, *loss, *now;
    } expect[] = {{"1001", "10", "0", "3", "7"}, {"1002", "10", "2", "0", "12"}, {"2001", "4", "0", "0", "4"}};
    for (const auto &e : expect) {
        int row = -1;
        for (int r = 0; r < rs.count(); ++r)
            if (rs.text(r, QStringLiteral("MediId")) == QLatin1String(e.medi))
                row = r;
        QVERIFY2(row >= 0, e.medi);
        const auto q = [&](const char *c) { return cell(rs, row, QString::fromLatin1(c)); };
        QCOMPARE(q("UpStockQuan"), m(e.up));
        QCOMPARE(q("RiseQuan"), m(e.rise));
        QCOMPARE(q("LossQuan"), m(e.loss));
        QCOMPARE(q("StockQuan"), m(e.now));
        // The table above names just four columns. The full sum also catches a correction that
        // turns up in one of the others, such as purchases or transfers.
        QCOMPARE(q("UpStockQuan") + q("JHQUan") - q("Thquan") + q("RiseQuan") - q("LossQuan") + q("TransInQuan")
                     - q("TransOutQuan") - q("SaleQuan") + q("SaleTHQuan"),
                 q("StockQuan"));
    }
}

void TestStocktakingServer::badSavesRefused()
{
    const QString no = QStringLiteral("PD202612130000021000");
    // This header is meant to succeed. It takes the number that the next calls try to use again,
    // and serves as the sheet for the line refused below.
    Procedures::call(conn(), QStringLiteral("Hsp_PDFormAdd"), {no, Room, 3, QStringLiteral("0002"), 0});
    // The same number again, of either kind.
    QVERIFY_THROWS_EXCEPTION(DbError, Procedures::call(conn(), QStringLiteral("Lsp_PDBatchNoAdd"), {no, Room, 3, QStringLiteral("0002"), 0}));
    QVERIFY_THROWS_EXCEPTION(DbError, Procedures::call(conn(), QStringLiteral("Hsp_PDFormAdd"), {no, QStringLiteral("99"), 3, QStringLiteral("0002"), 0}));
    // A line without a drug is refused and writes nothing.
    QVariantList line{no, QString(), QVariant::fromValue(m("1")), QStringLiteral("HE")};
    // Zero quantities fill the ten places, so the empty drug is what is left to object to.
    for (int k = 0; k < 10; ++k)
        line << QVariant::fromValue(Money());
    line << 0 << QStringLiteral("0002");
    QVERIFY_THROWS_EXCEPTION(DbError, Procedures::call(conn(), QStringLiteral("Hsp_PDFormDetailAdd"), line));
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM PDFormDetail")).toInt(), 0);
}

// A sheet's lines travel as data: a batch number holding a tab, a line end,
// a backslash or quotes is stored as it is, and a line refused after others
// leaves none of them.
void TestStocktakingServer::sheetTextsStoredAsTheyAre()
{
    const QString no = QStringLiteral("PB202612130000031000");
    Procedures::call(conn(), QStringLiteral("Lsp_PDBatchNoAdd"), {no, Room, 2, QStringLiteral("0002"), 0});
    // Tab, line end and backslash have a meaning of their own in text streams such as the COPY
    // format of Postgres, and quotes have one in SQL text. Each batch number would come back
    // changed, or break the save, if it were not escaped properly.
    const QStringList batches{QStringLiteral("B\t1"), QStringLiteral("B\\N"), QStringLiteral("\\."), QStringLiteral("B\n2\r"),
                              QStringLiteral("B'3\""), QStringLiteral("批号\\t")};
    const auto lines = [&](const QStringList &drugList) {
        QVariantList drugs, costs, units, bs, qty[10];
        for (int i = 0; i < batches.size(); ++i) {
            // Positions beyond the given list fall back to Drug, so an empty list saves all six
            // lines with the good drug, and a list of four sets just the first four.
            drugs << drugList.value(i, Drug);
            costs << QVariant::fromValue(m("1.5"));
            units << QStringLiteral("HE");
            bs << batches.at(i);
            for (QVariantList &q : qty)
                q << QVariant::fromValue(m("2"));
        }
        QVariantList args{no, drugs, costs, units, QVariant(bs)};
        for (const QVariantList &q : qty)
            args << QVariant(q);
        args << 0 << QStringLiteral("0002");
        Procedures::call(conn(), QStringLiteral("Lsp_PDBatchNoDetailAdd"), args);
    };
    // The fourth line's drug does not exist: the call writes nothing.
    QVERIFY_THROWS_EXCEPTION(DbError, lines({Drug, Drug, Drug, QStringLiteral("9999")}));
    // The first three lines were good, so a count of zero shows that the call is kept or dropped
    // as a whole.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM PdByBatchNodetail")).toInt(), 0);
    lines({});
    const RowSet rs =
        conn().query(QStringLiteral("SELECT BatchNo, StockQuan FROM PdByBatchNodetail WHERE PDFormNo = ? ORDER BY Seq"), {no});
    QStringList read;
    for (int r = 0; r < rs.count(); ++r) {
        read << rs.value(r, 0).toString();
        // The line was saved as 2 of unit HE, yet the column holds smallest units.
        QCOMPARE(Money::fromStored(rs.value(r, 1)), m("24"));   // 2 盒 of 12 片
    }
    // Compares content and order at once, since the rows are read by their sequence number.
    QCOMPARE(read, batches);
}

// A single value stands for every line, and every list holds one value per
// line: lists of other sizes are refused, whichever argument sets the count,
// and nothing of the call is kept.
void TestStocktakingServer::lineListsOfUnequalSizes_data()
{
    // Held as QVariant because an argument may be a single value or a list, and that difference is
    // what the rows are about.
    QTest::addColumn<QVariant>("drugs");
    QTest::addColumn<QVariant>("batches");
    QTest::addColumn<QStringList>("stored");   // empty with refused: refused
    QTest::addColumn<bool>("refused");
    const QStringList b12{QStringLiteral("B1"), QStringLiteral("B2")};
    // A plain value is repeated for both batches. The same drug given as a list of one, two rows
    // below, is refused, so a short list is not stretched.
    QTest::newRow("one drug for two batches") << QVariant(Drug) << QVariant(b12) << b12 << false;
    QTest::newRow("lists alike") << QVariant(QStringList{Drug, Drug}) << QVariant(b12) << b12 << false;
    QTest::newRow("more batches than drugs") << QVariant(QStringList{Drug}) << QVariant(b12) << QStringList() << true;
    QTest::newRow("more drugs than batches") << QVariant(QStringList{Drug, Drug}) << QVariant(QStringList{QStringLiteral("B1")})
                                             << QStringList() << true;
    // An empty list is not read as "no lines" when another list has two values. With both lists
    // empty, as in the next row, the save is accepted and stores nothing.
    QTest::newRow("no drugs, two batches") << QVariant(QVariantList()) << QVariant(b12) << QStringList() << true;
    QTest::newRow("no lines") << QVariant(QVariantList()) << QVariant(QVariantList()) << QStringList() << false;
}

void TestStocktakingServer::lineListsOfUnequalSizes()
{
    QFETCH(QVariant, drugs);
    QFETCH(QVariant, batches);
    QFETCH(QStringList, stored);
    QFETCH(bool, refused);
    const QString no = QStringLiteral("PB202612130000041000");
    Procedures::call(conn(), QStringLiteral("Lsp_PDBatchNoAdd"), {no, Room, 2, QStringLiteral("0002"), 0});
    // Cost, unit and the ten quantities are single values in all rows, so the number of lines
    // depends on drugs and batches alone.
    QVariantList args{no, drugs, QVariant::fromValue(m("1.5")), QStringLiteral("HE"), batches};
    for (int k = 0; k < 10; ++k)
        args << QVariant::fromValue(m("2"));
    args << 0 << QStringLiteral("0002");
    if (refused)
        QVERIFY_THROWS_EXCEPTION(DbError, Procedures::call(conn(), QStringLiteral("Lsp_PDBatchNoDetailAdd"), args));
    else
        Procedures::call(conn(), QStringLiteral("Lsp_PDBatchNoDetailAdd"), args);
    const RowSet rs = conn().query(QStringLiteral("SELECT BatchNo FROM PdByBatchNodetail WHERE PDFormNo = ? ORDER BY Seq"), {no});
    QStringList read;
    for (int r = 0; r < rs.count(); ++r)
        read << rs.value(r, 0).toString();
    // For the refused rows `stored` is empty, so this one comparison also proves that nothing of a
    // refused call remained.
    QCOMPARE(read, stored);
}

// A big sheet's lines go to the store in a stream of their own: a line the
// store itself refuses, deep in the stream, fails the save with the store's
// message and keeps no line, and the same connection then saves the sheet.
void TestStocktakingServer::lineRefusedByTheStoreKeepsNone()
{
    const QString no = QStringLiteral("PB202612130000051000");
    Procedures::call(conn(), QStringLiteral("Lsp_PDBatchNoAdd"), {no, Room, 2, QStringLiteral("0002"), 0});
    // Makes the store itself turn away rows whose batch is BAD. The procedure's own checks have
    // nothing against the value, so the failure arises while the lines are being written.
    refuseRows(conn(), QStringLiteral("PdByBatchNodetail"), QStringLiteral("BatchNo"), QStringLiteral("BAD"),
               QStringLiteral("line refused"));
    // Takes the position of the bad line as text. A null string converts to 0, which matches no
    // line as counting starts at 1, so the whole sheet is good.
    const auto save = [&](const QString &badOne) {
        QStringList batches;
        for (int i = 1; i <= 300; ++i)
            batches << (badOne.toInt() == i ? QStringLiteral("BAD") : QStringLiteral("B%1").arg(i));
        QVariantList args{no, Drug, QVariant::fromValue(m("1.5")), QStringLiteral("HE"), QVariant(batches)};
        for (int k = 0; k < 10; ++k)
            args << QVariant::fromValue(m("2"));
        args << 0 << QStringLiteral("0002");
        Procedures::call(conn(), QStringLiteral("Lsp_PDBatchNoDetailAdd"), args);
    };
    // The first, a middle and the last line: a refusal must undo what was sent before it and must
    // not be missed at the very end of the stream.
    for (const char *badOne : {"1", "150", "300"}) {
        try {
            save(QString::fromLatin1(badOne));
            QFAIL("a refused line saved");
        } catch (const DbError &e) {
            // The store's own words have to reach the caller, perhaps with other text around them,
            // hence contains() and not an exact comparison.
            QVERIFY2(e.text().contains(QLatin1String("line refused")), qPrintable(e.text()));
        }
        QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM PdByBatchNodetail")).toInt(), 0);
    }
    // The connection has been through three failed saves by now, so this also shows that none of
    // them left it stuck in a stream or a transaction.
    save(QString());
    const RowSet rs = conn().query(
        QStringLiteral("SELECT COUNT(*), MIN(Seq), MAX(Seq), SUM(StockQuan) FROM PdByBatchNodetail WHERE PDFormNo = ?"), {no});
    QCOMPARE(rs.value(0, 0).toInt(), 300);
    QCOMPARE(rs.value(0, 1).toInt(), 1);
    QCOMPARE(rs.value(0, 2).toInt(), 300);
    QCOMPARE(Money::fromStored(rs.value(0, 3)), m("7200"));   // 300 lines of 2 盒 of 12 片
}

namespace {
// The handles this program holds open on files whose path ends with `suffix`.
int openHandles(const QString &suffix)
{
    int n = 0;
    // The entries are links, and those to pipes or sockets point at no real path. QDir::System
    // keeps such links in the listing.
    QDirIterator it(QStringLiteral("/proc/self/fd"), QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        char target[4096];
        // readlink() adds no terminating zero, so the returned length bounds the text below. A
        // handle that has been closed since the listing gives a negative length and is skipped.
        const ssize_t len = ::readlink(QFile::encodeName(it.next()).constData(), target, sizeof target);
        if (len > 0 && QString::fromUtf8(target, int(len)).endsWith(suffix))
            ++n;
    }
    return n;
}
}

// A sheet whose commit fails (the log cannot be written) leaves the outcome
// unknown: the connection closes the store and opens it again. Nothing of the
// save may keep the old connection from closing, or its handles stay open on
// the store for as long as the program runs.
void TestStocktakingServer::failedCommitOpensTheStoreAfresh()
{
    if (conn().engine() != Engine::Sqlite)
        QSKIP("the store's files are the embedded engine's");
    const QString no = QStringLiteral("PB202612130000071000");
    Procedures::call(conn(), QStringLiteral("Lsp_PDBatchNoAdd"), {no, Room, 2, QStringLiteral("0002"), 0});
    const QString file = QStringLiteral(".db");
    // Counts handles on the database file alone: the log and shared-memory files end in .db-wal
    // and .db-shm and do not match the suffix.
    const int handles = openHandles(file);
    // Guards the later comparison: if the listing found nothing at all, 0 would equal 0 and a
    // leaked handle would go unnoticed.
    QVERIFY(handles > 0);
    QStringList batches;
    for (int i = 1; i <= 3000; ++i)
        batches << QStringLiteral("B%1").arg(i);
    QVariantList args{no, Drug, QVariant::fromValue(m("1.5")), QStringLiteral("HE"), QVariant(batches)};
    for (int k = 0; k < 10; ++k)
        args << QVariant::fromValue(m("2"));
    args << 0 << QStringLiteral("0002");
    // An empty log, and no file written past 64 KB: the sheet's pages reach
    // the log only at the commit, which fails.
    const RowSet ckpt = conn().query(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    // The first column is SQLite's busy flag. Zero means the checkpoint ran through, so the log
    // starts empty and the limit below counts from there.
    QCOMPARE(ckpt.value(0, 0).toInt(), 0);
    // By default this signal ends the process when a write passes the size limit. Ignored, the
    // write just returns an error, which the engine can report as a failed commit.
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // Just the soft limit is lowered. The hard limit stays, which is what lets an ordinary process
    // raise the soft one again afterwards.
    small.rlim_cur = 64 * 1024;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The outcome is kept in a flag and checked later. A QFAIL or QVERIFY in here would return
    // with the limit still in force and spoil the tests that follow.
    bool failed = false;
    try {
        Procedures::call(conn(), QStringLiteral("Lsp_PDBatchNoDetailAdd"), args);
    } catch (const DbError &) {
        failed = true;
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    // Put back after the limit, so there is no moment in which a large write could meet the
    // default action and end the program.
    std::signal(SIGXFSZ, oldSignal);
    QVERIFY(failed);
    // Tells a failed commit from a save refused earlier, which would also throw DbError but would
    // not make the connection reopen the store.
    QVERIFY(conn().commitFailed());
    // An equal count means the old connection really closed. A statement still alive from the save
    // would have kept its handle open beside the new one.
    QCOMPARE(openHandles(file), handles);
    // The same arguments are sent again over the reopened store. Exactly 3000 lines show that it
    // works and that the failed attempt left none of its own.
    Procedures::call(conn(), QStringLiteral("Lsp_PDBatchNoDetailAdd"), args);
    QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM PdByBatchNodetail WHERE PDFormNo = ?"), {no}).toInt(), 3000);
}

// Supplies main() and runs the class above. As the class is declared in a .cpp, the generated moc
// code has to be included after it for Q_OBJECT to link.
QTEST_MAIN(TestStocktakingServer)
#include "tst_stocktaking_server.moc"
