// The stock report kinds over a small store: drug A (阿莫西林胶囊, 盒x10板x12[片],
// base 板) in rooms 1, 9999 and 1000 with a gift batch, drug B in room 2, drug
// C with a stock of 0; head office, franchise and branch rows in FdInfo. The
// kinds are asked through the stock routine as the report window asks them,
// print-outs read back as PDF text, and the stock summary opened from the menu.
#include "Connections.h"
#include "DataEnv.h"
#include "DataInitTables.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MessageService.h"
#include "Migrations.h"
#include "Procedures.h"
#include "ReportTestSupport.h"
#include "RptPaginate.h"
#include "RptRender.h"
#include "StockKindsPrint.h"
#include "StoreFixture.h"
#include "TestSupport.h"
#include "WindowRegistry.h"
#include "frmMain.h"
#include "frmReport.h"
#include "modReport.h"

#include <QAction>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QtTest>
#include <QDeadlineTimer>
#include <QThread>
#include <atomic>
#include <future>
#include <memory>
#include <optional>

using ReportKinds::StockChoice;
using StoreFixture::m;

using ReportTestSupport::pdfText;

namespace {
const QString Shop = QStringLiteral("康宁药房");
// The same digits also name one of the stock rooms set up below. Shops live in FdInfo and rooms in
// StockList, so the two values do not refer to each other.
const QString HeadOffice = QStringLiteral("1000");
const QString Franchise = QStringLiteral("3001");
const QString Branch = QStringLiteral("2001");
// Must never be inserted into FdInfo: the cost cases for a store without its row depend on this
// number finding nothing.
const QString NoRow = QStringLiteral("7777");
// A and C share the beginning 阿莫 and B does not, so a filter on %阿莫% leaves exactly these two.
// Renaming one of them changes what the filter cases expect.
const QString DrugA = QStringLiteral("阿莫西林胶囊");
const QString DrugB = QStringLiteral("板蓝根颗粒");
const QString DrugC = QStringLiteral("阿莫西林片");

// The tests and the routine they call work on this one connection, so a ReadSnapshot opened on it
// by a test also covers the report asked for while it is open.
Connection &conn()
{
    return DataEnv::instance().Conn();
}

// What a query came to. Usually filled by ask(); the case of a held table fills it by hand,
// because there the procedure is called on a connection of its own.
struct Asked {
    bool ok = false;
    RowSet rows;
    QString failure;
};

// A kind's query as the report window asks it: the stock choice and a
// filter condition on the result's own columns.
Asked ask(int kind, StockChoice choice = StockChoice::None, const QString &condition = QString(),
          const QVariantList &args = {}, const QDateTime &start = QDateTime(), const QDateTime &end = QDateTime())
{
    modReport::Call call;
    // The modes used in this file are 2 for a query, 3 for a print-out and 5 for an export. Each
    // takes the same Call structure and goes through the same routine.
    call.mode = 2;
    call.kind = kind;
    // The clock is read once, so when neither end is given both are the same second and the range
    // cannot come out reversed.
    const QDateTime now = QDateTime::currentDateTime();
    // The times go over as text with whole seconds. An end of 23:59:59 therefore carries no
    // fraction, which is what the test of the last second relies on.
    call.start = (start.isValid() ? start : now).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    call.end = (end.isValid() ? end : now).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    call.filter.condition = condition;
    call.filter.args = args;
    call.filter.stock = choice;
    Asked a;
    Msg::Script script;   // a failure is shown: answered, not waited for
    a.ok = modReport::callRoutine(call);
    // Rows and failure are both taken over whatever the outcome, so a caller must look at ok
    // before it reads anything into an empty row set.
    a.rows = call.rs;
    a.failure = call.failure;
    return a;
}

// The figure of a column in the rows that match a column's text.
QList<Money> figures(const RowSet &rs, const QString &column, const QString &keyColumn = QString(),
                     const QString &key = QString())
{
    // Without a key column every row counts. A list comes back instead of a sum, so comparing it
    // with a one-element list also proves that exactly one row matched; no match gives an empty
    // list. The row's text is trimmed but the key is not, so pass keys without blanks around them.
    QList<Money> out;
    for (int r = 0; r < rs.count(); ++r)
        if (keyColumn.isEmpty() || rs.text(r, keyColumn).trimmed() == key)
            out << Money::fromStored(rs.value(r, column));
    return out;
}

QStringList texts(const RowSet &rs, const QString &column)
{
    // Row order and duplicates are kept, because several tests compare the result directly with
    // the order in which a report should list its rows.
    QStringList out;
    for (int r = 0; r < rs.count(); ++r)
        out << rs.text(r, column).trimmed();
    return out;
}

// Inserts a row of named columns (the test's own names and values).
void insert(const QString &table, const QVariantMap &values, Connection &on = conn())
{
    QStringList marks;
    // One placeholder per value. QVariantMap hands out keys() and values() in the same key order,
    // so each column name meets its own value even though neither follows the order written at the
    // call.
    for (int i = 0; i < values.size(); ++i)
        marks << QStringLiteral("?");
    // Table and column names become part of the statement's text and only the values are bound, so
    // the names have to be literals from this file.
    on.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                    .arg(table, values.keys().join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                values.values());
}

void book(const QDateTime &at, int billKind, const QString &no, const QString &room, const QString &drug, qint64 tablets,
          Connection &on = conn())
{
    // MinQuan holds smallest units in stored form, hence the stored form of 1 times the tablets.
    // The sign is the direction: -120 is one box of 120 going out, 120 one coming in. The batch is
    // B1 in each booking made here.
    on.exec(QStringLiteral("INSERT INTO StockBooking (BookTime, BillKind, FormNo, StockID, MediID, BatchNo, MinQuan) "
                               "VALUES (?, ?, ?, ?, ?, 'B1', ?)"),
                {at, billKind, no, room, drug, m("1").toStored().toLongLong() * tablets});
}

QVariant money(const char *text)
{
    // The stored form, for binding to a statement. Use m() where a Money is wanted, as in
    // comparisons with figures().
    return m(text).toStored();
}

// A checked wholesale bill of one box of drug YA from room 1, booked on its
// connection: 1 box, 10 yuan unless told.
void sellWholesale(const char *no, const QDateTime &at, Connection &on = conn(), const QVariant &amount = money("10"))
{
    // Header, line and booking are committed together, so another connection sees the whole bill
    // or nothing of it. The snapshot tests need this: a quantity without its amount would
    // otherwise be possible through the test's own doing.
    on.begin();
    // The header's room stays empty and the line names room 1, so a report that took the room from
    // the header would not find this bill under any room.
    insert(QStringLiteral("BSForm"), {{"BSFormNO", no}, {"ClientID", "C1"}, {"StockID", ""}}, on);
    // The amount is passed as a ready stored value instead of being worked out from price and
    // quantity, so that a caller can put in a figure that overflows once two bills are summed.
    insert(QStringLiteral("BSFormDetail"), {{"BSFormNO", no}, {"MediID", "YA"}, {"UnitID", "HE"}, {"stockid", "1"},
                                            {"Quantity", money("1")}, {"BatchPrice", money("10")}, {"Amount", amount}},
           on);
    // One box of 120 tablets leaving room 1, matching the quantity of 1 HE on the line above.
    book(at, 12, QString::fromLatin1(no), QStringLiteral("1"), QStringLiteral("YA"), -120, on);
    on.commit();
}

// Statements sent by connections of threads other than the test's own and
// its helpers': the report's second connection.
std::atomic<int> besideSteps{0};
// True by default in every new thread, so a thread started inside the report is counted without
// knowing of it. The test's thread and its helper threads must set it to false themselves before
// their first statement.
thread_local bool besideThread = true;
// Installed with Connection::setStepHook. It may run in several threads at once, which is why the
// counter is atomic.
void countBesideStep()
{
    if (besideThread)
        ++besideSteps;
}

// Another workstation asking for a table whole (a newer version's
// migration): the report's read transaction reads the table first, so the
// request waits for it; true once the server shows it waiting. The future
// ends when the report's transaction has.
bool tableAskedBehindTheReport(Connection &c, const QString &table, std::future<bool> &migration)
{
    // Reading the table gives this transaction a share lock that lasts until it ends, and that
    // lock is what keeps the exclusive request waiting. The connection must already be inside a
    // transaction, such as a ReadSnapshot; outside one the lock would be gone as soon as the count
    // was read.
    c.query(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table));
    // A copy, handed to the thread by value, so the thread does not touch the connection that the
    // report is using.
    ConnValues patient = c.values();
    patient.timeout = QStringLiteral("120");   // outwaits the report
    // The launch policy matters: a deferred task would not run until somebody asked for its
    // result, and no request would ever appear in the server's lock table.
    migration = std::async(std::launch::async, [patient, table] {
        besideThread = false;
        Connection other(QStringLiteral("migrating workstation"));
        if (!other.open(patient))
            return false;
        // PostgreSQL accepts LOCK TABLE only inside a transaction, and the lock lasts as long as
        // that transaction.
        other.begin();
        other.execScript(QStringLiteral("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(table));
        // Nothing was changed; ending the transaction is what gives the table back to everyone
        // else.
        other.rollback();
        return true;
    });
    // Looks every 5 ms for up to 60 seconds, well inside the 120 seconds the request itself is
    // ready to wait. pg_locks shows the locks of the moment and not those of the transaction's
    // snapshot, so the waiting request does become visible to this open transaction.
    for (QDeadlineTimer limit(60000); !limit.hasExpired(); QThread::msleep(5))
        if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM pg_locks WHERE NOT granted AND relation = CAST(? AS regclass)"),
                     {table.toLower()})
                .toInt()
            == 1)
            return true;
    // The request may still come and wait after this. Its thread can finish only once the caller's
    // snapshot has ended or its own timeout has run out.
    return false;
}

// A kind over a month, to its last second.
Asked askMonth(int kind, const QDate &month)
{
    // The date must be the first of its month. 1 March plus a month less a day is 31 March, so the
    // range runs from 1 March 00:00:00 to 31 March 23:59:59.
    return ask(kind, StockChoice::None, {}, {}, QDateTime(month, QTime(0, 0)),
               QDateTime(month.addMonths(1).addDays(-1), QTime(23, 59, 59)));
}

// The sessions of other connections to the store, as they are now (not as
// the connection's transaction first saw them).
int otherSessions(Connection &on)
{
    on.query(QStringLiteral("SELECT pg_stat_clear_snapshot()"));
    // Own session and server background processes are left out. A session disappears from this
    // view when its server process has ended, which can be a little after the client closed it, so
    // callers poll for the number they expect.
    return on.scalar(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
                                    "AND backend_type = 'client backend' AND pid <> pg_backend_pid()"))
        .toInt();
}

// A movement kind's wholesale quantity and amount (of the room's row, or of
// the drug's), or the kind's failure.
QStringList wholesaleFigures(const Asked &got, const QString &room)
{
    // The failure takes the place of the figures, so a comparison that goes wrong prints the
    // reason and not just an empty list.
    if (!got.ok)
        return {got.failure};
    // The row set by drug has no room to select by, so an empty room leaves the key column empty
    // and figures() takes all rows.
    const QString key = room.isEmpty() ? QString() : QStringLiteral("库房编码");
    QStringList out;
    // The quantity comes first and the amount second. One matching row of one box at 10 gives
    // 1.0000 and 10.0000, and a second matching row would lengthen the list and fail the
    // comparison.
    for (const char *column : {"批发数量", "批发金额"})
        for (const Money &f : figures(got.rows, QString::fromUtf8(column), key, room))
            out << f.toString(4);
    return out;
}

// The goods-out sums and their log against the bookings of the four
// goods-out kinds, per period (year, month), drug and bill kind: empty when
// they agree.
QString outSumsDiffer()
{
    using Held = std::pair<qint64, qint64>;   // bookings, smallest units
    // Both maps use period, drug and bill kind as one text key, for example "202501 YA 10" for a
    // month and "2025 YA 10" for its year.
    QMap<QString, Held> held, wanted;
    // The lambda takes the drug from column 1 and the bill kind from column 2, so each of the
    // three queries below must keep those two positions.
    const auto add = [](QMap<QString, Held> &into, const QString &period, const RowSet &rs, int r, qint64 n, qint64 q) {
        // A key seen for the first time starts at zero lines and zero units, so sums and log
        // entries for one key simply add up.
        Held &h = into[period + QLatin1Char(' ') + rs.value(r, 1).toString().trimmed() + QLatin1Char(' ')
                             + rs.value(r, 2).toString()];
        h.first += n;
        h.second += q;
    };
    const RowSet sums = conn().query(QStringLiteral("SELECT PeriodNo, MediID, BillKind, LineCount, MinQuan FROM StockOutPeriodSum"));
    for (int r = 0; r < sums.count(); ++r)
        add(held, sums.value(r, 0).toString(), sums, r, sums.value(r, 3).toLongLong(), sums.value(r, 4).toLongLong());
    // Log entries are changes not yet taken into the sums, so the true figure is always the two
    // together. An entry names only its month; dividing 202501 by 100 gives 2025, and the entry is
    // added under both.
    const RowSet logged = conn().query(QStringLiteral("SELECT MonthNo, MediID, BillKind, LineCount, MinQuan FROM StockOutPeriodLog"));
    for (int r = 0; r < logged.count(); ++r)
        for (const int period : {logged.value(r, 0).toInt(), logged.value(r, 0).toInt() / 100})
            add(held, QString::number(period), logged, r, logged.value(r, 3).toLongLong(), logged.value(r, 4).toLongLong());
    const RowSet booked = conn().query(QStringLiteral("SELECT BookTime, MediID, BillKind, MinQuan FROM StockBooking"));
    for (int r = 0; r < booked.count(); ++r) {
        // Kinds other than these four must not be in the sums at all. If one were, its key would
        // be held without being wanted and the comparison below would report it.
        if (!QList<int>{3, 5, 10, 12}.contains(booked.value(r, 2).toInt()))
            continue;
        // The period is taken from the booking's own time: 31 January 2025 counts in 202501 and in
        // 2025.
        const QDate d = storedTime(booked.value(r, 0)).date();
        for (const int period : {d.year() * 100 + d.month(), d.year()})
            add(wanted, QString::number(period), booked, r, 1, booked.value(r, 3).toLongLong());
    }
    QStringList out;
    // A key with no bookings compares with the default of zero lines and zero units. A sum that
    // has gone back to zero may therefore stay in the table without counting as a difference.
    for (auto it = held.cbegin(); it != held.cend(); ++it)
        if (it.value() != wanted.value(it.key()))
            out << QStringLiteral("%1: %2/%3 held, %4/%5 booked")
                       .arg(it.key())
                       .arg(it->first)
                       .arg(it->second)
                       .arg(wanted.value(it.key()).first)
                       .arg(wanted.value(it.key()).second);
    // The loop above sees only keys that are held, so bookings that never reached the sums have to
    // be looked for from the other side.
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it)
        if (!held.contains(it.key()))
            out << it.key() + QStringLiteral(": missing");
    // One text, so a single check in the caller shows every difference at once.
    return out.join(QStringLiteral("; "));
}
}

// Qt Test calls initTestCase() once, then init() and cleanup() around each data row, and a slot
// ending in _data supplies the rows of the slot it is named after. The usual path is to put stock
// or bills into the store, query with ask(), then compare figures or hand the rows to print() and
// read the text. init() puts back the globals and the stock, so a test may change those freely;
// bills and bookings are not reset there.
class TestRptStock : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void costFiguresByStoreType_data();
    void costFiguresByStoreType();
    void roomsLeftOut_data();
    void roomsLeftOut();
    void stockChoiceWithFilter_data();
    void stockChoiceWithFilter();
    void unitLevels_data();
    void unitLevels();
    void quantitiesPrintInTheirFormat_data();
    void quantitiesPrintInTheirFormat();
    void quantityOverBatchesConvertedOnce_data();
    void quantityOverBatchesConvertedOnce();
    void twoLevelDrug_data();
    void twoLevelDrug();
    void roomOrderByStoreType_data();
    void roomOrderByStoreType();
    void summaryOrder_data();
    void summaryOrder();
    void stockValueSameForAnyRange();
    void giftStockPrintsUnderItsOwnTitle();
    void exportsOfTheKinds_data();
    void exportsOfTheKinds();
    void movementsOverAMonth_data();
    void movementsOverAMonth();
    void movementAmountsAsTheBillsHoldThem_data();
    void movementAmountsAsTheBillsHoldThem();
    void movementsToTheEndSecondWhole_data();
    void movementsToTheEndSecondWhole();
    void movementsReadOneStateOfTheStore_data();
    void movementsReadOneStateOfTheStore();
    void movementsGoOnPastAWaitingTableLock_data();
    void movementsGoOnPastAWaitingTableLock();
    void movementsFailWithTheStatementThatFails_data();
    void movementsFailWithTheStatementThatFails();
    void movementsReadBesideWaitingBookings_data();
    void movementsReadBesideWaitingBookings();
    void movementsInTheCodesByteOrder_data();
    void movementsInTheCodesByteOrder();
    void goodsOutSumsFollowEveryWrite();
    void goodsOutOverMonthsAndYears_data();
    void goodsOutOverMonthsAndYears();
    void correctionsOfWholeDays();
    void priceMargins_data();
    void priceMargins();
    void priceListPrintHeader();
    void qualityRecordsLocation_data();
    void qualityRecordsLocation();
    void maintenanceRecordArrivalDate();
    void kind414Refused();
    void stockSummaryFromTheMenu();
    void stockSummaryPrintsWholeOnALandscapePage();

private:
    QString print(int kind, const RowSet &rows, const QString &kindText = QString(), const QString &start = QString(),
                  const QString &end = QString());
    // Everything that goes through conn() needs this store, so it is made first in initTestCase()
    // and dropped last. Its home directory also takes the PDF files.
    std::unique_ptr<TestStore> m_store;
    // Mode, report and rows of each output in the order they came, filled by the hook that init()
    // sets. print() and the export and menu tests look at the last entry.
    QVector<std::tuple<int, Rpt::Report, RowSet>> m_outputs;
    // The first day of the month in which the movement tests book their bills.
    QDate m_month;
};

// Builds what all tests share: units, rooms, shops, three drugs and their prices. Whatever a test
// may spoil, such as stock and globals, is left to init().
void TestRptStock::initTestCase()
{
    m_store = std::make_unique<TestStore>();
    Connection &c = conn();
    StoreFixture::seedUnitsAndUser(c);
    c.exec(QStringLiteral("INSERT INTO Factory (FactoryID, FactoryName) VALUES ('F1', '华康药厂')"));
    // Code and name are written as one text and split at the colon. All four rooms get the same
    // type, so a report that leaves out 9999 and 1000 can tell them only by their codes.
    for (const QString &room : {QStringLiteral("1:零售一柜"), QStringLiteral("2:零售二柜"), QStringLiteral("9999:退货库"),
                                QStringLiteral("1000:总部库")})
        c.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName, StockType) VALUES (?, ?, 0)"),
               {room.section(QLatin1Char(':'), 0, 0), room.section(QLatin1Char(':'), 1)});
    // FdType is what separates the two shops for the cost tests: type 2 is shown cost figures and
    // type 0 is not.
    c.exec(QStringLiteral("INSERT INTO FdInfo (FdID, FdName, FdType) VALUES (?, '加盟店', 2)"), {Franchise});
    c.exec(QStringLiteral("INSERT INTO FdInfo (FdID, FdName, FdType) VALUES (?, '分店', 0)"), {Branch});
    // Each drug's base unit is 板: 240 片 are 20 板 and 2 盒.
    const struct {
        // The three costs are the same cost per 盒, 板 and 片: 5 for a box is 0.5 for each of its 10
        // 板 and 5 / 120 = 0.0417 for a tablet. That last rounding is why cost amounts at the
        // smallest level differ slightly from the others.
        const char *id, *name, *hwh, *maxCost, *baseCost, *minCost, *boxPrice;
    } drugs[] = {{"YA", "阿莫西林胶囊", "Z9", "5", "0.5", "0.0417", "12"},
                 {"YB", "板蓝根颗粒", "A1", "6", "0.6", "0.05", "0"},
                 {"YC", "阿莫西林片", "M5", "8", "0.8", "0.0667", "10"}};
    for (const auto &d : drugs) {
        const QString id = QString::fromLatin1(d.id);
        StoreFixture::addDrug(c, id, {});
        // Moves the base mark to the middle level, so that base, smallest and largest unit are
        // three different units and a mix-up between levels shows in the figures.
        c.exec(QStringLiteral("UPDATE UnitConvertDetail SET IsBase = CASE WHEN Levels = 2 THEN 1 ELSE 0 END "
                              "WHERE UnitConvertId = ?"),
               {QStringLiteral("R") + id});
        // The drug's base unit has to name the same unit that IsBase marks in the conversion rows;
        // BA is level 2.
        c.exec(QStringLiteral("UPDATE MediInfo SET MediName = ?, Hwh = ?, BaseUnitID = 'BA', MaxCostPrice = ?, "
                              "BaseCostPrice = ?, MinCostPrice = ? WHERE MediID = ?"),
               {QString::fromUtf8(d.name), QString::fromLatin1(d.hwh), money(d.maxCost), money(d.baseCost),
                money(d.minCost), id});
        // Prices per 盒, 板 and 片 of the same drug.
        const Money box = m(d.boxPrice);
        // A box at 12 gives 1.20 for a 板 and 0.10 for a tablet. Sale and wholesale price are set
        // alike, so both margins of the price list come out the same.
        for (const auto &[unit, per] : {std::pair<QString, int>{QStringLiteral("HE"), 1}, {QStringLiteral("BA"), 10},
                                        {QStringLiteral("PI"), 120}})
            c.exec(QStringLiteral("UPDATE MediPriceInfo SET SalePrice = ?, BatchPrice = ? WHERE MediID = ? AND UnitID = ?"),
                   {(box / per).toStored(), (box / per).toStored(), id, unit});
    }
    // The kinds must be registered before the first query or print-out asks for one.
    StockKindsPrint::registerAll();
    // March of last year. The month itself, the day before it and the days after it have all gone
    // by on whatever day the tests run.
    m_month = QDate(QDate::currentDate().year() - 1, 3, 1);
}

void TestRptStock::cleanupTestCase()
{
    m_store.reset();
}

// Runs before every data row, not just once per test function, so each row starts from the same
// stock and the same globals.
void TestRptStock::init()
{
    Connection &c = conn();
    // Only the two stock tables are refilled here. Bills and bookings stay from one test to the
    // next, which is why each movement test first empties the tables it counts.
    c.exec(QStringLiteral("DELETE FROM Stock"));
    c.exec(QStringLiteral("DELETE FROM StockZp"));
    // Quantities are in boxes: A has 2 in room 1, 1 in room 9999 and 1 in room 1000, so 4 in all
    // but only 2 in a listing that leaves those two rooms out.
    StoreFixture::addStock(c, QStringLiteral("1"), QStringLiteral("YA"), QStringLiteral("B1"), m("2"));
    StoreFixture::addStock(c, QStringLiteral("9999"), QStringLiteral("YA"), QStringLiteral("B1"), m("1"));
    StoreFixture::addStock(c, QStringLiteral("1000"), QStringLiteral("YA"), QStringLiteral("B2"), m("1"));
    StoreFixture::addStock(c, QStringLiteral("2"), QStringLiteral("YB"), QStringLiteral("B1"), m("3"));
    // C needs a stock row that holds 0. Without one it would not turn up under the choices for all
    // drugs or for drugs out of stock.
    StockLedger(c).ensureZeroRow(QStringLiteral("1"), QStringLiteral("YC"), QStringLiteral("B1"));
    // Gift stock is kept in its own table with its own batch number, so it must never add to the
    // figures of the ordinary stock kinds.
    StoreFixture::addStock(c, QStringLiteral("1"), QStringLiteral("YA"), QStringLiteral("ZP1"), m("1"),
                           StockLedgerTypes::StockTable::Gift);
    StoreFixture::addStock(c, QStringLiteral("9999"), QStringLiteral("YA"), QStringLiteral("ZP1"), m("1"),
                           StockLedgerTypes::StockTable::Gift);
    // The level in the table is the one the unit tests change. Level 3 means that figures are in
    // boxes unless a test says otherwise.
    c.exec(QStringLiteral("UPDATE SysInfo SET ReportUnitLevel = 3"));
    gVersion.Edition = 2;
    gSysPara = SysParaInfo();
    gSysPara.ShopName = Shop;
    gSysPara.ReportUnitLevel = 3;
    // The tests that switch to a branch do not switch back; this line does it for them.
    gShopId = HeadOffice;
    gCurUser = LoginUser();
    // The code is printed as the operator on the price list, where a test looks for it.
    gCurUser.UserID = QStringLiteral("0002");
    gCurUser.UserName = QStringLiteral("张三");
    gCurUser.RightIndex = QString(100, QLatin1Char('1'));
    // The registry is emptied before the windows are registered, since the other way round the
    // registration would be lost.
    WindowRegistry::clear();
    modReport::registerWindows();
    // Starts each row at zero outputs, so the export test can compare the size directly with 0 or
    // 1.
    m_outputs.clear();
    // Stands in for a printer or an export dialog: the report and its rows are kept for
    // inspection. The lambda holds this object, so cleanup() has to take it away again.
    modReport::onOutput = [this](int mode, const Rpt::Report &r, const RowSet &rows) { m_outputs.append({mode, r, rows}); };
}

void TestRptStock::cleanup()
{
    // Asked for only when there is one, so that tidying up after a test without a main window does
    // not go through instance().
    if (frmMain::exists())
        delete frmMain::instance();
    WindowRegistry::clear();
    modReport::onOutput = nullptr;
}

// A preview of the rows as the window holds them (stored figures as Money), read back as text.
QString TestRptStock::print(int kind, const RowSet &rows, const QString &kindText, const QString &start,
                            const QString &end)
{
    // The return type is a text, so the Qt Test macros, which return from a void function, cannot
    // be used in here. Trouble is reported through the returned text instead.
    modReport::Call call;
    call.mode = 3;
    call.kind = kind;
    // find() is used without a check, so the kind must be one that has been registered.
    call.caption = ReportKinds::find(kind)->caption;
    call.rs = rows.withMoney(ReportKinds::find(kind)->definition.moneyColumns);
    call.kindText = kindText;
    call.start = start;
    call.end = end;
    // The count is compared afterwards because the routine may succeed without putting out
    // anything; without this the text of an earlier print-out could be read by mistake.
    const int before = m_outputs.size();
    // Whatever the caller looks for is not in this text, so its check fails and shows the
    // routine's failure.
    if (!modReport::callRoutine(call) || m_outputs.size() == before)
        return QStringLiteral("<nothing printed: %1>").arg(call.failure);
    // The file is named after the kind, so printing a kind again uses the same path.
    return pdfText(std::get<1>(m_outputs.last()),
                   QDir(m_store->env.home()).filePath(QStringLiteral("k%1.pdf").arg(kind)));
}

// A branch, and a store without its FdInfo row, see no cost figures; the
// printed sum of 成本金额 is 0 too.
void TestRptStock::costFiguresByStoreType_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("shop");
    QTest::addColumn<QString>("cost");        // A's 成本价 in room 1 (all rooms for 41), per 盒
    QTest::addColumn<QString>("costMoney");   // A's 成本金额
    for (int kind : {41, 42, 43}) {
        // Kind 41 adds up all rooms, 2 + 1 + 1 = 4 boxes at 5, which is 20. The other two are read
        // for room 1 alone, 2 boxes at 5, which is 10.
        const char *money = kind == 41 ? "20" : "10";
        const QByteArray k = QByteArray::number(kind);
        QTest::newRow(k + " head office") << kind << HeadOffice << "5" << money;
        QTest::newRow(k + " franchise") << kind << Franchise << "5" << money;
        QTest::newRow(k + " branch") << kind << Branch << "0" << "0";
        QTest::newRow(k + " no FdInfo row") << kind << NoRow << "0" << "0";
    }
}

// Cost figures must be zero, not missing, where the store may not see them: the columns stay and
// the lists still hold one figure.
void TestRptStock::costFiguresByStoreType()
{
    QFETCH(int, kind);
    QFETCH(QString, shop);
    QFETCH(QString, cost);
    QFETCH(QString, costMoney);
    gShopId = shop;
    Msg::Script script;
    const Asked a = ask(kind, StockChoice::InStock, QStringLiteral("\"药品编码\" = ?"), {QStringLiteral("YA")});
    QVERIFY2(a.ok, qPrintable(a.failure));
    // Kind 41 has no room column, so its one row for the drug is taken as it is.
    const QString key = kind == 41 ? QString() : QStringLiteral("库房编码");
    // Comparing with a list of one also checks that the filter on the drug left a single row for
    // the room.
    QCOMPARE(figures(a.rows, QStringLiteral("成本价"), key, kind == 41 ? QString() : QStringLiteral("1")),
             QList<Money>{*Money::parse(cost)});
    QCOMPARE(figures(a.rows, QStringLiteral("成本金额"), key, kind == 41 ? QString() : QStringLiteral("1")),
             QList<Money>{*Money::parse(costMoney)});
    // Sale figures stay whatever the store: 2 盒 at 12.00.
    QCOMPARE(figures(a.rows, QStringLiteral("销售金额"), key, kind == 41 ? QString() : QStringLiteral("1")).value(0),
             kind == 41 ? m("48") : m("24"));
    // The print-out gets the rows just queried, so figures hidden in the query must stay hidden in
    // the printed total as well.
    const QString text = print(kind, a.rows);
    QVERIFY2(text.contains(QStringLiteral("合计金额：(元)")), qPrintable(text));
    QVERIFY2(text.contains(Money::parse(costMoney)->toString(2)), qPrintable(text));
    // This script covers the whole test: neither the query nor the print-out may have shown a
    // message.
    QVERIFY(script.shown().isEmpty());
}

// Rooms 9999 and 1000 are never listed per room; the totals and the gift
// stock count them.
void TestRptStock::roomsLeftOut_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("roomColumn");
    QTest::addColumn<QStringList>("rooms");
    QTest::addColumn<QString>("quantityA");   // A's 库存数量 over the rows, in 盒
    // 2 + 1 + 1 boxes over rooms 1, 9999 and 1000.
    QTest::newRow("41 counts them") << 41 << "" << QStringList() << "4";
    // The rows follow the locations A1, M5 and Z9, which belong to B in room 2 and to C and A in
    // room 1. That makes the rooms 2, 1, 1.
    QTest::newRow("42, by location") << 42 << "库房编码" << QStringList{"2", "1", "1"} << "2";
    QTest::newRow("43") << 43 << "库房编码" << QStringList{"1", "1", "2"} << "2";
    // One row per room. The quantity is left empty because this kind is checked for its rooms
    // only.
    QTest::newRow("44") << 44 << "库房编码" << QStringList{"1", "2"} << "";
    // One gift box in each of two rooms. Unlike the kinds above, this one lists room 9999 as a row
    // of its own.
    QTest::newRow("901 counts them") << 901 << "库房编码" << QStringList{"1", "9999"} << "2";
}

void TestRptStock::roomsLeftOut()
{
    QFETCH(int, kind);
    QFETCH(QString, roomColumn);
    QFETCH(QStringList, rooms);
    QFETCH(QString, quantityA);
    // Kind 44 is asked without a stock choice; the others with All, so that C with its stock of 0
    // is listed and its room is counted too.
    const Asked a = ask(kind, kind == 44 ? StockChoice::None : StockChoice::All);
    QVERIFY2(a.ok, qPrintable(a.failure));
    // The full list is compared, so both an extra room and a changed order fail.
    if (!roomColumn.isEmpty())
        QCOMPARE(texts(a.rows, roomColumn), rooms);
    if (!quantityA.isEmpty()) {
        // Added up over the rooms, because a kind that lists by room has a row for each place the
        // drug lies in.
        Money sum;
        for (const Money q : figures(a.rows, QStringLiteral("库存数量"), QStringLiteral("药品编码"), QStringLiteral("YA")))
            sum += q;
        QCOMPARE(sum, *Money::parse(quantityA));
    }
}

// The stock choice and a filter on 药品名称 both apply.
void TestRptStock::stockChoiceWithFilter_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("choice");
    QTest::addColumn<bool>("filtered");
    QTest::addColumn<QStringList>("names");
    const QString name = QStringLiteral("药品名称");
    for (int kind : {41, 42, 43, 495}) {
        const QByteArray k = QByteArray::number(kind);
        // The filter leaves A and C. The two rows after this narrow them further, to A with stock
        // and to C without.
        QTest::newRow(k + " all, 阿莫") << kind << int(StockChoice::All) << true << QStringList{DrugA, DrugC};
        QTest::newRow(k + " in stock, 阿莫") << kind << int(StockChoice::InStock) << true << QStringList{DrugA};
        QTest::newRow(k + " no stock, 阿莫") << kind << int(StockChoice::NoStock) << true << QStringList{DrugC};
        // Without the filter B comes back in, and C stays out because it has no stock.
        QTest::newRow(k + " in stock") << kind << int(StockChoice::InStock) << false << QStringList{DrugA, DrugB};
    }
}

void TestRptStock::stockChoiceWithFilter()
{
    QFETCH(int, kind);
    QFETCH(int, choice);
    QFETCH(bool, filtered);
    QFETCH(QStringList, names);
    // Kind 495 gives the same name under another heading, and the condition has to use the heading
    // of the kind's own result.
    const QString column = kind == 495 ? QStringLiteral("通用名称") : QStringLiteral("药品名称");
    const Asked a = ask(kind, StockChoice(choice),
                        filtered ? QStringLiteral("\"%1\" LIKE ?").arg(column) : QString(),
                        filtered ? QVariantList{QStringLiteral("%阿莫%")} : QVariantList());
    QVERIFY2(a.ok, qPrintable(a.failure));
    // A drug can have a row for each room or batch and the order differs between kinds. Only which
    // drugs are listed matters here, so repeats are dropped and both sides sorted.
    QStringList got = texts(a.rows, column);
    got.removeDuplicates();
    got.sort();
    names.sort();
    QCOMPARE(got, names);
}

// 240 片 of A in room 1 at each unit level; a level outside 1 to 3 reads as 2.
void TestRptStock::unitLevels_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("cost");
    QTest::addColumn<QString>("unit");
    // 2 boxes are 2 x 120 = 240 tablets, or 2 x 10 = 20 板, and the cost is the one kept for the
    // same unit.
    QTest::newRow("42 smallest") << 42 << 1 << "240" << "0.0417" << "片";
    QTest::newRow("42 base") << 42 << 2 << "20" << "0.5" << "板";
    QTest::newRow("42 largest") << 42 << 3 << "2" << "5" << "盒";
    QTest::newRow("42 level 0 as base") << 42 << 0 << "20" << "0.5" << "板";
    QTest::newRow("42 level 9 as base") << 42 << 9 << "20" << "0.5" << "板";
    // All rooms together: 4 boxes x 120 = 480 tablets.
    QTest::newRow("41 smallest") << 41 << 1 << "480" << "0.0417" << "片";
    QTest::newRow("43 largest") << 43 << 3 << "2" << "5" << "盒";
    // The gift box in room 1 alone: 1 x 120 tablets.
    QTest::newRow("901 smallest") << 901 << 1 << "120" << "0.0417" << "片";
    // No cost is named, so the test does not look for a cost column in this kind.
    QTest::newRow("495 base") << 495 << 2 << "20" << "" << "板";
}

void TestRptStock::unitLevels()
{
    QFETCH(int, kind);
    QFETCH(int, level);
    QFETCH(QString, quantity);
    QFETCH(QString, cost);
    QFETCH(QString, unit);
    // Only the table is changed while gSysPara still says 3, so these cases pass only if the query
    // takes its level from SysInfo.
    conn().exec(QStringLiteral("UPDATE SysInfo SET ReportUnitLevel = ?"), {level});
    // The room's heading differs between the kinds in one character, and the filter must name it
    // exactly.
    const QString roomCol = kind == 495 ? QStringLiteral("库房编号") : QStringLiteral("库房编码");
    // Kind 41 has one row per drug and no room to filter by, so its condition is the drug alone
    // and its figures are those of all rooms.
    const Asked a = ask(kind, StockChoice::InStock,
                        kind == 41 ? QStringLiteral("\"药品编码\" = ?")
                                   : QStringLiteral("\"药品编码\" = ? AND \"%1\" = '1'").arg(roomCol),
                        {QStringLiteral("YA")});
    QVERIFY2(a.ok, qPrintable(a.failure));
    QCOMPARE(a.rows.count(), 1);
    QCOMPARE(Money::fromStored(a.rows.value(0, QStringLiteral("库存数量"))), *Money::parse(quantity));
    QCOMPARE(a.rows.text(0, QStringLiteral("单位")), unit);
    if (!cost.isEmpty())
        QCOMPARE(Money::fromStored(a.rows.value(0, QStringLiteral("成本价"))), *Money::parse(cost));
}

// A quantity prints as quantities print, with three places, whatever the
// unit level makes of it: 115 片, 120 to the 盒, are 0.9583 盒.
void TestRptStock::quantitiesPrintInTheirFormat_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("printed");
    // 115 / 120 = 0.95833, kept as 0.9583 and printed with three places as 0.958.
    QTest::newRow("41 largest") << 41 << 3 << "0.958";
    QTest::newRow("42 largest") << 42 << 3 << "0.958";
    QTest::newRow("43 largest") << 43 << 3 << "0.958";
    // The same 115 tablets in tablets: a whole number still prints its three places.
    QTest::newRow("42 smallest") << 42 << 1 << "115.000";
}

void TestRptStock::quantitiesPrintInTheirFormat()
{
    QFETCH(int, kind);
    QFETCH(int, level);
    QFETCH(QString, printed);
    Connection &c = conn();
    // All of A's ordinary stock goes, in every room, because kind 41 would otherwise add the boxes
    // of rooms 9999 and 1000 to the 115 tablets.
    c.exec(QStringLiteral("DELETE FROM Stock WHERE MediID = 'YA'"));
    StockLedger(c).add(StockLine{QStringLiteral("1"), QStringLiteral("YA"), QStringLiteral("P1"), QDate(2028, 6, 30),
                                 m("115"), QStringLiteral("PI"), StockLedgerTypes::UnitLevel::Min});
    c.exec(QStringLiteral("UPDATE SysInfo SET ReportUnitLevel = ?"), {level});
    const Asked a = ask(kind, StockChoice::InStock, QStringLiteral("\"药品编码\" = ?"), {QStringLiteral("YA")});
    QVERIFY2(a.ok, qPrintable(a.failure));
    QCOMPARE(a.rows.count(), 1);
    const QString text = print(kind, a.rows);
    // The number has to stand alone between blanks or line ends. A plain search for 0.958 would
    // also be satisfied by 0.9583, which is the very thing the test must tell apart.
    QVERIFY2(QRegularExpression(QStringLiteral("(^|\\s)%1(\\s|$)").arg(QRegularExpression::escape(printed)),
                                QRegularExpression::MultilineOption)
                 .match(text)
                 .hasMatch(),
             qPrintable(printed + QStringLiteral(" missing in:\n") + text));
}

// 120 片 of A in room 1 spread over twelve batches of 10 片 are 1 盒 and 10
// 板: the drug's or room's quantity is its smallest units converted once,
// not the sum of each batch's rounded figure (0.0833 盒 x 12 = 0.9996).
void TestRptStock::quantityOverBatchesConvertedOnce_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("costMoney");
    // 12 x 10 = 120 tablets are exactly 1 box, at a cost of 5. Rounding each batch first would
    // give 0.9996.
    QTest::newRow("41 largest") << 41 << 3 << "1" << "5";
    QTest::newRow("42 largest") << 42 << 3 << "1" << "5";
    QTest::newRow("41 base") << 41 << 2 << "10" << "5";
    // At the smallest level the cost is the rounded price per tablet: 120 x 0.0417 = 5.004.
    QTest::newRow("42 smallest") << 42 << 1 << "120" << "5.004";
    // The amount is 10 板 at 0.5 = 5. The level of 3 is set here too, but the expected value is the
    // one worked out in base units.
    QTest::newRow("44 room 1's cost in base units") << 44 << 3 << "" << "5";
}

void TestRptStock::quantityOverBatchesConvertedOnce()
{
    QFETCH(int, kind);
    QFETCH(int, level);
    QFETCH(QString, quantity);
    QFETCH(QString, costMoney);
    Connection &c = conn();
    c.exec(QStringLiteral("DELETE FROM Stock WHERE MediID = 'YA'"));
    // Batches P1 to P12 with 10 tablets each. Separate batch numbers are needed to get twelve
    // stock rows; one number would let the ledger add them up in smallest units beforehand.
    for (int b = 1; b <= 12; ++b)
        StockLedger(c).add(StockLine{QStringLiteral("1"), QStringLiteral("YA"), QStringLiteral("P%1").arg(b),
                                     QDate(2028, 6, 30), m("10"), QStringLiteral("PI"), StockLedgerTypes::UnitLevel::Base});
    c.exec(QStringLiteral("UPDATE SysInfo SET ReportUnitLevel = ?"), {level});
    // Kind 44 has neither a quantity column nor a drug to filter by, so its cost per room is
    // checked separately.
    if (kind == 44) {
        // Room 1 holds nothing else of any cost.
        const Asked a = ask(kind);
        QVERIFY2(a.ok, qPrintable(a.failure));
        QCOMPARE(figures(a.rows, QStringLiteral("库存成本余额"), QStringLiteral("库房编码"), QStringLiteral("1")).value(0).toString(4),
                 Money::parse(costMoney)->toString(4));
        return;
    }
    const Asked a = ask(kind, StockChoice::InStock, QStringLiteral("\"药品编码\" = ?"), {QStringLiteral("YA")});
    QVERIFY2(a.ok, qPrintable(a.failure));
    QCOMPARE(a.rows.count(), 1);
    // Compared as text with four places, so that a miss by rounding shows up in the message as
    // 0.9996 against 1.0000.
    QCOMPARE(Money::fromStored(a.rows.value(0, QStringLiteral("库存数量"))).toString(4), Money::parse(quantity)->toString(4));
    QCOMPARE(Money::fromStored(a.rows.value(0, QStringLiteral("成本金额"))).toString(4), Money::parse(costMoney)->toString(4));
}

// A drug packed in two levels only, 盒x20[片] with 盒 the base: 241 + 19 片
// are 13 盒 at the base and the largest level, 260 at the smallest; 30 片
// sold are 1.5 盒.
void TestRptStock::twoLevelDrug_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("figure");
    QTest::addColumn<QString>("unit");
    // 241 + 19 = 260 tablets, and 260 / 20 = 13 boxes.
    QTest::newRow("41 largest") << 41 << 3 << "库存数量" << "13" << "盒";
    QTest::newRow("41 base") << 41 << 2 << "库存数量" << "13" << "盒";
    QTest::newRow("42 smallest") << 42 << 1 << "库存数量" << "260" << "片";
    // 13 boxes at a cost of 4 are 52.
    QTest::newRow("42 largest, cost") << 42 << 3 << "成本金额" << "52" << "盒";
    // Kind 43 lists by batch, and batch D1 alone is 241 / 20 = 12.05 boxes.
    QTest::newRow("43 largest, 241 片") << 43 << 3 << "库存数量" << "12.05" << "盒";
    // The 30 tablets sold are 30 / 20 = 1.5 boxes. Base and largest unit are the same here, so
    // both levels must agree.
    QTest::newRow("45 largest") << 45 << 3 << "销售数量" << "1.5" << "盒";
    QTest::newRow("45 base") << 45 << 2 << "销售数量" << "1.5" << "盒";
}

void TestRptStock::twoLevelDrug()
{
    QFETCH(int, kind);
    QFETCH(int, level);
    QFETCH(QString, column);
    QFETCH(QString, figure);
    QFETCH(QString, unit);
    Connection &c = conn();
    const QString d = QStringLiteral("YD");
    // The store is shared by all rows of this test, so the drug is made by the first row and found
    // by the others. It stays in MediInfo afterwards; its stock is emptied by init().
    if (!c.scalar(QStringLiteral("SELECT MediID FROM MediInfo WHERE MediID = ?"), {d}).isValid()) {
        StoreFixture::addDrug(c, d, {});
        // The conversion rows that came with the drug are replaced, since it should have just two
        // levels: a box of 20 tablets, the box being the base.
        c.exec(QStringLiteral("DELETE FROM UnitConvertDetail WHERE UnitConvertId = 'RYD'"));
        c.exec(QStringLiteral("INSERT INTO UnitConvertDetail (UnitConvertId, UnitID, Levels, Quantity, IsBase) VALUES "
                              "('RYD', 'PI', 1, ?, 0), ('RYD', 'HE', 2, ?, 1)"),
               {money("1"), money("20")});
        // The largest and the base unit are both the box, with the same cost of 4, and a tablet
        // costs 4 / 20 = 0.2. Units and costs have to agree with the conversion rows above.
        c.exec(QStringLiteral("UPDATE MediInfo SET MinUnitID = 'PI', BaseUnitID = 'HE', MaxUnitID = 'HE', MaxCostPrice = ?, "
                              "BaseCostPrice = ?, MinCostPrice = ? WHERE MediID = ?"),
               {money("4"), money("4"), money("0.2"), d});
    }
    // Two batches, so the kinds by drug or room have something to add up while the one by batch
    // can be checked on D1.
    for (const auto &[batch, tablets] : {std::pair<const char *, const char *>{"D1", "241"}, {"D2", "19"}})
        StockLedger(c).add(StockLine{QStringLiteral("1"), d, QString::fromLatin1(batch), QDate(2028, 6, 30), m(tablets),
                                     QStringLiteral("PI"), StockLedgerTypes::UnitLevel::Base});
    c.exec(QStringLiteral("DELETE FROM StockBooking"));
    // The sale that kind 45 reads. The stock kinds work from the stock rows, so it does not lessen
    // their 260 tablets.
    book(QDateTime(m_month.addDays(2), QTime(11, 0)), 10, QStringLiteral("SF9"), QStringLiteral("1"), d, -30);
    c.exec(QStringLiteral("UPDATE SysInfo SET ReportUnitLevel = ?"), {level});
    // One call serves all kinds: the range matters to the movements and the stock choice to the
    // stock lists.
    const Asked a = ask(kind, StockChoice::InStock,
                        kind == 43 ? QStringLiteral("\"药品编码\" = ? AND \"批号\" = 'D1'") : QStringLiteral("\"药品编码\" = ?"),
                        {d}, QDateTime(m_month, QTime(0, 0)), QDateTime(m_month.addMonths(1).addDays(-1), QTime(23, 59, 59)));
    QVERIFY2(a.ok, qPrintable(a.failure));
    // Figure and unit are joined to one text, so the right number in the wrong unit fails as well,
    // and so does a second row for the drug.
    QStringList got;
    for (int r = 0; r < a.rows.count(); ++r)
        if (a.rows.text(r, QStringLiteral("药品编码")).trimmed() == d)
            got << Money::fromStored(a.rows.value(r, column)).toString(4) + a.rows.text(r, QStringLiteral("单位"));
    QCOMPARE(got, QStringList{Money::parse(figure)->toString(4) + unit});
}

// Kind 42 lists a head office's rows by location first, a branch's by room.
void TestRptStock::roomOrderByStoreType_data()
{
    QTest::addColumn<QString>("shop");
    QTest::addColumn<QStringList>("drugs");
    // Locations A1, M5 and Z9 belong to B, C and A.
    QTest::newRow("head office by 货位号") << HeadOffice << QStringList{"YB", "YC", "YA"};
    // Room 1 holds A and C and room 2 holds B, so going by room turns the order around for the
    // same stock.
    QTest::newRow("branch by room") << Branch << QStringList{"YA", "YC", "YB"};
}

void TestRptStock::roomOrderByStoreType()
{
    QFETCH(QString, shop);
    QFETCH(QStringList, drugs);
    gShopId = shop;
    const Asked a = ask(42, StockChoice::All);
    QVERIFY2(a.ok, qPrintable(a.failure));
    QCOMPARE(texts(a.rows, QStringLiteral("药品编码")), drugs);
}

// The stock summary lists by class, maker and code, names by their bytes
// (华 before 板 before 阿 on both engines, whatever the server's locale); a
// drug without class or maker comes first. Codes of A, B and C in turn.
void TestRptStock::summaryOrder_data()
{
    QTest::addColumn<QStringList>("classes");   // A's, B's and C's class; "" for none
    QTest::addColumn<QStringList>("makers");    // their makers; "" for none
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QStringList>("drugs");
    const QStringList same{"阿类", "阿类", "阿类"};
    const QStringList oneMaker{"华厂", "华厂", "华厂"};
    const int all = int(StockChoice::All), inStock = int(StockChoice::InStock);
    // With class and maker alike, only the drug's code is left to decide.
    QTest::newRow("by code") << same << oneMaker << all << "" << QStringList{"YA", "YB", "YC"};
    // B's class begins with 板, whose UTF-8 bytes are below those of 阿, so B comes before A and C,
    // which then follow by code.
    QTest::newRow("by class") << QStringList{"阿类", "板类", "阿类"} << oneMaker << all << ""
                              << QStringList{"YB", "YA", "YC"};
    // One class, so the makers decide: 华 for C, 板 for B, 阿 for A, which is the reverse of the
    // codes.
    QTest::newRow("by maker in a class") << same << QStringList{"阿厂", "板厂", "华厂"} << all << ""
                                         << QStringList{"YC", "YB", "YA"};
    // A leads by its class although its maker would come last. B and C share a class, and 华 puts C
    // before B.
    QTest::newRow("class before maker") << QStringList{"板类", "阿类", "阿类"} << QStringList{"阿厂", "板厂", "华厂"}
                                        << all << "" << QStringList{"YA", "YC", "YB"};
    // C has no class and comes first. A and B share one, and there B without a maker goes before
    // A.
    QTest::newRow("none first") << QStringList{"阿类", "阿类", ""} << QStringList{"阿厂", "", "华厂"} << all << ""
                                << QStringList{"YC", "YB", "YA"};
    // The order by class still holds when the choice drops C.
    QTest::newRow("in stock") << QStringList{"阿类", "板类", "阿类"} << oneMaker << inStock << ""
                              << QStringList{"YB", "YA"};
    // The filter takes B out. A and C share a class, and C's maker 板厂 goes before A's 阿厂.
    QTest::newRow("filtered") << QStringList{"阿类", "板类", "阿类"} << QStringList{"阿厂", "华厂", "板厂"} << all
                              << "\"药品名称\" LIKE ?" << QStringList{"YC", "YA"};
}

void TestRptStock::summaryOrder()
{
    QFETCH(QStringList, classes);
    QFETCH(QStringList, makers);
    QFETCH(int, choice);
    QFETCH(QString, condition);
    QFETCH(QStringList, drugs);
    Connection &c = conn();
    const QStringList ids{"YA", "YB", "YC"};
    // Runs on every way out of the function, including the early return of a failed check, so one
    // bad row does not leave its classes and makers to the next.
    const auto restore = qScopeGuard([&c] {
        c.exec(QStringLiteral("UPDATE MediInfo SET ClassID = NULL, FactID = 'F1' WHERE MediID IN ('YA', 'YB', 'YC')"));
        c.exec(QStringLiteral("DELETE FROM MediClass WHERE ClassID LIKE 'T%'"));
        c.exec(QStringLiteral("DELETE FROM Factory WHERE FactoryID LIKE 'T%'"));
    });
    // Each drug gets a class and a maker record of its own, T0 to T2, even where the names are
    // equal. The order therefore has to come from the names: by these codes, "by class" would give
    // YA first instead of YB.
    for (int i = 0; i < ids.size(); ++i) {
        const QString tag = QStringLiteral("T%1").arg(i);
        // Left as they are, these bind as NULL, which is how a drug without class or maker is
        // written.
        QVariant classId, factId;
        if (!classes[i].isEmpty()) {
            c.exec(QStringLiteral("INSERT INTO MediClass (ClassID, ClassName) VALUES (?, ?)"), {tag, classes[i]});
            classId = tag;
        }
        if (!makers[i].isEmpty()) {
            c.exec(QStringLiteral("INSERT INTO Factory (FactoryID, FactoryName) VALUES (?, ?)"), {tag, makers[i]});
            factId = tag;
        }
        c.exec(QStringLiteral("UPDATE MediInfo SET ClassID = ?, FactID = ? WHERE MediID = ?"), {classId, factId, ids[i]});
    }
    const Asked a = ask(41, StockChoice(choice), condition,
                        condition.isEmpty() ? QVariantList() : QVariantList{QStringLiteral("%阿莫%")});
    QVERIFY2(a.ok, qPrintable(a.failure));
    QCOMPARE(texts(a.rows, QStringLiteral("药品编码")), drugs);
    // The ordering must not show in the result: the report still has its 18 columns whatever it
    // was sorted by.
    QCOMPARE(a.rows.columns().size(), 18);
}

// The value per room is the stock of now: any range gives the same rows; the
// print-out states the range.
void TestRptStock::stockValueSameForAnyRange()
{
    // A range years before any stock of this test, against the default range of the present
    // moment. If the range had any effect, the first would be empty.
    const Asked year = ask(44, StockChoice::None, {}, {}, QDateTime(QDate(2020, 1, 1), QTime(0, 0)),
                           QDateTime(QDate(2020, 12, 31), QTime(23, 59, 59)));
    const Asked day = ask(44);
    QVERIFY2(year.ok && day.ok, qPrintable(year.failure + day.failure));
    QCOMPARE(texts(year.rows, QStringLiteral("库房编码")), texts(day.rows, QStringLiteral("库房编码")));
    // Room 1: 20 板 at 0.50 cost and 1.20 sale; room 2: 30 板 of B at 0.60 and 0.
    QCOMPARE(figures(year.rows, QStringLiteral("库存成本余额")), (QList<Money>{m("10"), m("18")}));
    // 20 板 at 1.20 make 24 for room 1. B has a price of 0, so room 2 has a cost but no sale value.
    QCOMPARE(figures(year.rows, QStringLiteral("库存零售余额")), (QList<Money>{m("24"), m("0")}));
    // Sale value less cost: 24 - 10 = 14 and 0 - 18 = -18. The difference may be negative and must
    // not be cut off at zero.
    QCOMPARE(figures(year.rows, QStringLiteral("进销差额")), (QList<Money>{m("14"), m("-18")}));
    const QString text = print(44, year.rows, QString(), QStringLiteral("2020-01-01 00:00:00"),
                               QStringLiteral("2020-12-31 23:59:59"));
    QVERIFY2(text.contains(QStringLiteral("查询条件：从2020-01-01 00:00:00 到2020-12-31 23:59:59")), qPrintable(text));
    QVERIFY2(text.contains(Shop + QStringLiteral("库房库存余额报表")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("28.00")), qPrintable(text));   // 库存成本余额 in all
}

// Kind 901 prints with 43's columns and settings under its own title.
void TestRptStock::giftStockPrintsUnderItsOwnTitle()
{
    const Asked a = ask(901, StockChoice::InStock);
    QVERIFY2(a.ok, qPrintable(a.failure));
    const QString text = print(901, a.rows);
    QVERIFY2(text.contains(Shop + QStringLiteral("赠品库存报表(按批号汇总)")), qPrintable(text));
    // The gift batch number proves that the rows come from the gift stock. No range is printed, as
    // the kind is asked without one.
    QVERIFY2(text.contains(QStringLiteral("批号")) && text.contains(QStringLiteral("ZP1"))
                 && text.contains(QStringLiteral("合计金额：(元)")) && !text.contains(QStringLiteral("查询条件")),
             qPrintable(text));
    // The title differs from kind 43's but the tag is the same, which is what ties the two to one
    // set of settings.
    QCOMPARE(std::get<1>(m_outputs.last()).tag, QStringLiteral("库存报表(按批号汇总)"));
}

void TestRptStock::exportsOfTheKinds_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("exports");
    for (int kind : {41, 42, 43, 44, 413, 495, 496})
        QTest::newRow(QByteArray::number(kind)) << kind << true;
    for (int kind : {901, 45, 411})
        QTest::newRow(QByteArray::number(kind) + " none") << kind << false;
}

void TestRptStock::exportsOfTheKinds()
{
    QFETCH(int, kind);
    QFETCH(bool, exports);
    // Kinds with a range are asked for the present moment and may give no rows; the export is
    // expected all the same where the kind has one.
    const Asked a = ask(kind, StockChoice::All);
    QVERIFY2(a.ok, qPrintable(a.failure));
    modReport::Call call;
    call.mode = 5;
    call.kind = kind;
    call.rs = a.rows;
    // The routine succeeds for kinds without an export too, so its result tells nothing. Only the
    // number of outputs shows whether one was made.
    QVERIFY(modReport::callRoutine(call));
    QCOMPARE(m_outputs.size(), exports ? 1 : 0);
    if (exports)
        QCOMPARE(std::get<2>(m_outputs.last()).count(), a.rows.count());
}

// A month of checked movements of A (in 盒) and one of the month before.
void TestRptStock::movementsOverAMonth_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("room");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QStringList>("figures");
    // In boxes and yuan: 1 returned at 5, 1 lost at 5, 1 sold for 12 and 2 sold wholesale at 10.
    QTest::newRow("45 out by drug") << 45 << ""
                                    << QStringList{"退货数量", "退货金额", "报损数量", "报损金额", "销售数量", "销售金额",
                                                   "批发数量", "批发金额"}
                                    << QStringList{"1", "5", "1", "5", "1", "12", "2", "20"};
    // 10 boxes received at 5 make 50. The transfer column is 0 because room 1 gave the box and did
    // not get it.
    QTest::newRow("46 in, room 1") << 46 << "1"
                                   << QStringList{"进货数量", "进货金额", "升溢数量", "升溢金额", "销售退货数量",
                                                  "销售退货金额", "批发退货数量", "批发退货金额", "调拨数量"}
                                   << QStringList{"10", "50", "1", "5", "0", "0", "0", "0", "0"};
    // Room 2 has a row only through the box transferred to it.
    QTest::newRow("46 in, room 2") << 46 << "2" << QStringList{"进货数量", "调拨数量"} << QStringList{"0", "1"};
    // The same goods as in the summary by drug, plus the transferred box, which leaves this room
    // without leaving the store.
    QTest::newRow("47 out, room 1") << 47 << "1"
                                    << QStringList{"退货数量", "退货金额", "报损数量", "报损金额", "销售数量", "销售金额",
                                                   "批发数量", "批发金额", "调拨数量"}
                                    << QStringList{"1", "5", "1", "5", "1", "12", "2", "20", "1"};
}

// All kinds of bill are written once and each data row reads them through another report, so the
// three views are checked against the same movements.
void TestRptStock::movementsOverAMonth()
{
    QFETCH(int, kind);
    QFETCH(QString, room);
    QFETCH(QStringList, columns);
    QFETCH(QStringList, figures);
    Connection &c = conn();
    // Lines and bookings of earlier tests would otherwise be added to these sums, since init()
    // does not clear them.
    for (const char *t : {"StockBooking", "JHFormDetail", "THFormDetail", "LossForm", "LossFormDetail", "SaleFormDetail",
                          "BSForm", "BSFormDetail"})
        c.exec(QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(t)));
    const QDateTime day(m_month.addDays(9), QTime(10, 0));
    const QString one = QStringLiteral("1");
    const QString a = QStringLiteral("YA");
    // The receipt has a line and a booking but no header row, and so have the sale and the return;
    // these sums need no more than that.
    insert(QStringLiteral("JHFormDetail"), {{"JHFormNo", "JH1"}, {"MediID", a}, {"UnitID", "HE"}, {"stockid", one},
                                            {"Quantity", money("10")}, {"JHPrice", money("5")}, {"BatchNo", "B1"}});
    // 10 boxes x 120 tablets. The quantity in the report comes in boxes, so booking and bill line
    // must describe the same goods.
    book(day, 2, QStringLiteral("JH1"), one, a, 1200);
    insert(QStringLiteral("SaleFormDetail"), {{"SaleFormNo", "SF1"}, {"MediID", a}, {"UnitID", "HE"}, {"StockID", one},
                                              {"Quantity", money("1")}, {"SalePrice", money("12")}, {"Amount", money("12")}});
    book(day, 10, QStringLiteral("SF1"), one, a, -120);
    // As the wholesale bill writes it: the room on the line, the header's empty.
    insert(QStringLiteral("BSForm"), {{"BSFormNO", "BS1"}, {"ClientID", "C1"}, {"StockID", ""}});
    insert(QStringLiteral("BSFormDetail"), {{"BSFormNO", "BS1"}, {"MediID", a}, {"UnitID", "HE"}, {"stockid", one},
                                            {"Quantity", money("2")}, {"BatchPrice", money("10")}, {"Amount", money("20")}});
    book(day, 12, QStringLiteral("BS1"), one, a, -240);
    // A return to a supplier names its room, quantity and price in columns of its own.
    insert(QStringLiteral("THFormDetail"), {{"THFormNo", "TH1"}, {"MediID", a}, {"UnitID", "HE"}, {"thstockid", one},
                                            {"THQuan", money("1")}, {"THPrice", money("5")}});
    book(day, 3, QStringLiteral("TH1"), one, a, -120);
    // One form table serves both directions: type 0 is a loss, booked as kind 5 and going out, and
    // type 1 a surplus, booked as kind 6 and coming in.
    for (const auto &[no, type, kindNo] : {std::tuple<const char *, int, int>{"LS1", 0, 5}, std::tuple<const char *, int, int>{"SY1", 1, 6}}) {
        insert(QStringLiteral("LossForm"), {{"FormNo", no}, {"TypeID", type}, {"StockID", one}});
        insert(QStringLiteral("LossFormDetail"), {{"FormNo", no}, {"Seq", 1}, {"MediID", a}, {"UnitID", "HE"},
                                                  {"Quantity", money("1")}, {"CostPrice", money("5")}});
        book(day, kindNo, QString::fromLatin1(no), one, a, kindNo == 5 ? -120 : 120);
    }
    // A transfer is two bookings under one number and one kind; only the sign tells the giving
    // room from the receiving one.
    book(day, 4, QStringLiteral("DB1"), one, a, -120);
    book(day, 4, QStringLiteral("DB1"), QStringLiteral("2"), a, 120);
    // The month before: in no sum.
    insert(QStringLiteral("SaleFormDetail"), {{"SaleFormNo", "SF0"}, {"MediID", a}, {"UnitID", "HE"}, {"StockID", one},
                                              {"Quantity", money("1")}, {"SalePrice", money("12")}, {"Amount", money("12")}});
    // One second before the month begins, so a start taken too early would count a second sale.
    book(QDateTime(m_month.addDays(-1), QTime(23, 59, 59)), 10, QStringLiteral("SF0"), one, a, -120);

    const Asked got = askMonth(kind, m_month);
    QVERIFY2(got.ok, qPrintable(got.failure));
    // Stays at -1 when no row fits, which is checked before the index is used.
    int row = -1;
    for (int r = 0; r < got.rows.count(); ++r)
        if (room.isEmpty() || got.rows.text(r, QStringLiteral("库房编码")) == room)
            row = r;
    QVERIFY(row >= 0);
    // Goods came into rooms 1 and 2, but only room 1 gave any out and only one drug moved. A zero
    // row for a room without movement would fail here.
    QCOMPARE(got.rows.count(), kind == 46 ? 2 : 1);
    QCOMPARE(got.rows.text(row, QStringLiteral("单位")), QStringLiteral("盒"));
    // Figures are compared as Money, so 1 and 1.0000 are equal; the message names the column that
    // went wrong.
    for (int i = 0; i < columns.size(); ++i)
        QVERIFY2(Money::fromStored(got.rows.value(row, columns.at(i))) == *Money::parse(figures.at(i)),
                 qPrintable(columns.at(i) + QLatin1Char(' ') + got.rows.text(row, columns.at(i))));
    if (kind == 45) {
        // The range is passed as text and merely printed, so it need not match the one that was
        // queried.
        const QString text = print(45, got.rows, QString(), m_month.toString(QStringLiteral("yyyy-MM-dd 00:00:00")),
                                   m_month.toString(QStringLiteral("yyyy-MM-dd 23:59:59")));
        QVERIFY2(text.contains(Shop + QStringLiteral("库存报表(出库汇总)")) && text.contains(QStringLiteral("查询条件：从"))
                     && text.contains(QStringLiteral("20.00")),
                 qPrintable(text));
    }
}

// The amounts of the movements are the bills' own line amounts (in cents, as
// the bills total them), in the room each line took or gave its stock: a
// wholesale bill leaves its header's room empty, a retail return's line may
// name a room other than its header's.
void TestRptStock::movementAmountsAsTheBillsHoldThem_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("room");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("amount");
    // 3 x 3.3333 = 9.9999, which in cents is 10.00. Summing the unrounded products would show
    // 9.9999.
    QTest::newRow("46 receipt 3 x 3.3333") << 46 << "1" << "进货金额" << "10";
    QTest::newRow("46 retail return in its line's room") << 46 << "1" << "销售退货金额" << "12";
    QTest::newRow("47 wholesale in its line's room") << 47 << "1" << "批发金额" << "10";
    QTest::newRow("45 wholesale, the stored amount") << 45 << "" << "批发金额" << "10";
    QTest::newRow("47 loss 3 x 3.3333") << 47 << "1" << "报损金额" << "10";
    QTest::newRow("45 loss 3 x 3.3333") << 45 << "" << "报损金额" << "10";
}

// One bill of each sort is written with a quantity and price whose product needs rounding, or with
// a room that differs from the header's, and each data row looks at one of the results.
void TestRptStock::movementAmountsAsTheBillsHoldThem()
{
    QFETCH(int, kind);
    QFETCH(QString, room);
    QFETCH(QString, column);
    QFETCH(QString, amount);
    Connection &c = conn();
    for (const char *t : {"StockBooking", "JHFormDetail", "LossForm", "LossFormDetail", "BSForm", "BSFormDetail",
                          "SaleTHForm", "SaleTHFormDetail"})
        c.exec(QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(t)));
    const QDateTime day(m_month.addDays(3), QTime(9, 0));
    const QString one = QStringLiteral("1");
    const QString a = QStringLiteral("YA");
    insert(QStringLiteral("JHFormDetail"), {{"JHFormNo", "JH2"}, {"MediID", a}, {"UnitID", "HE"}, {"stockid", one},
                                            {"Quantity", money("3")}, {"JHPrice", money("3.3333")}, {"BatchNo", "B1"}});
    book(day, 2, QStringLiteral("JH2"), one, a, 360);
    insert(QStringLiteral("BSForm"), {{"BSFormNO", "BS2"}, {"ClientID", "C1"}, {"StockID", ""}});
    // The amount is worked out by Money::lineAmount, so the line holds the rounded 10 that a bill
    // would store and not 9.9999.
    insert(QStringLiteral("BSFormDetail"), {{"BSFormNO", "BS2"}, {"MediID", a}, {"UnitID", "HE"}, {"stockid", one},
                                            {"Quantity", money("3")}, {"BatchPrice", money("3.3333")},
                                            {"Amount", Money::lineAmount(m("3.3333"), m("3")).toStored()}});
    book(day, 12, QStringLiteral("BS2"), one, a, -360);
    // The header says room 2 and the line below says room 1. The goods were booked into room 1, so
    // the 12 yuan must appear there.
    insert(QStringLiteral("SaleTHForm"), {{"SaleTHFormNo", "ST2"}, {"StockID", "2"}});
    insert(QStringLiteral("SaleTHFormDetail"), {{"SaleTHFormNo", "ST2"}, {"MediID", a}, {"UnitID", "HE"},
                                                {"THStockID", one}, {"Quantity", money("1")}, {"THPrice", money("12")},
                                                {"Amount", money("12")}});
    book(day, 11, QStringLiteral("ST2"), one, a, 120);
    // Neither the loss nor the receipt above stores an amount, so the report has to round each
    // line's price times quantity itself.
    insert(QStringLiteral("LossForm"), {{"FormNo", "LS2"}, {"TypeID", 0}, {"StockID", one}});
    insert(QStringLiteral("LossFormDetail"), {{"FormNo", "LS2"}, {"Seq", 1}, {"MediID", a}, {"UnitID", "HE"},
                                              {"Quantity", money("3")}, {"CostPrice", money("3.3333")}});
    book(day, 5, QStringLiteral("LS2"), one, a, -360);

    const Asked got = askMonth(kind, m_month);
    QVERIFY2(got.ok, qPrintable(got.failure));
    int row = -1;
    for (int r = 0; r < got.rows.count(); ++r)
        if (room.isEmpty() || got.rows.text(r, QStringLiteral("库房编码")) == room)
            row = r;
    QVERIFY(row >= 0);
    QCOMPARE(Money::fromStored(got.rows.value(row, column)).toString(4), Money::parse(amount)->toString(4));
}

// A booking may hold a fraction of its second (an older store): a range to a day's last second
// takes the receipt and the wholesale bill booked at 23:59:59.400 with their
// lines' amounts, and neither booked at the next day's 00:00:00.
void TestRptStock::movementsToTheEndSecondWhole_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("room");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("figure");
    // Only the first pair of bills may count. With the next day's bills taken in as well, the
    // wholesale quantity would be 1 + 3 = 4.
    QTest::newRow("45 wholesale quantity") << 45 << "" << "批发数量" << "1";
    QTest::newRow("45 wholesale amount") << 45 << "" << "批发金额" << "10";
    QTest::newRow("46 receipt quantity") << 46 << "1" << "进货数量" << "2";
    QTest::newRow("46 receipt amount") << 46 << "1" << "进货金额" << "10";
    QTest::newRow("47 wholesale quantity") << 47 << "1" << "批发数量" << "1";
    QTest::newRow("47 wholesale amount") << 47 << "1" << "批发金额" << "10";
}

// Each pair has different quantities and amounts, so a wrong figure tells which of the bills was
// taken in or left out.
void TestRptStock::movementsToTheEndSecondWhole()
{
    QFETCH(int, kind);
    QFETCH(QString, room);
    QFETCH(QString, column);
    QFETCH(QString, figure);
    Connection &c = conn();
    for (const char *t : {"StockBooking", "JHFormDetail", "BSForm", "BSFormDetail"})
        c.exec(QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(t)));
    const QDate day = m_month.addDays(4);
    // The second time is the first moment that lies outside the range, exactly one second after
    // the last whole second inside it.
    const QDateTime last(day, QTime(23, 59, 59)), next(day.addDays(1), QTime(0, 0));
    const QString one = QStringLiteral("1");
    const QString a = QStringLiteral("YA");
    const struct {
        const char *receipt, *received, *sale, *sold, *amount;
        QDateTime at;
    } bills[] = {{"JH3", "2", "BS3", "1", "10", last}, {"JH4", "3", "BS4", "3", "30", next}};
    for (const auto &b : bills) {
        insert(QStringLiteral("JHFormDetail"), {{"JHFormNo", b.receipt}, {"MediID", a}, {"UnitID", "HE"}, {"stockid", one},
                                                {"Quantity", money(b.received)}, {"JHPrice", money("5")}, {"BatchNo", "B1"}});
        // The quantities are whole numbers written as text, so the same text serves for the bill
        // line and, times 120, for the booking.
        book(b.at, 2, QString::fromLatin1(b.receipt), one, a, 120 * QByteArray(b.received).toInt());
        insert(QStringLiteral("BSForm"), {{"BSFormNO", b.sale}, {"ClientID", "C1"}, {"StockID", ""}});
        insert(QStringLiteral("BSFormDetail"), {{"BSFormNO", b.sale}, {"MediID", a}, {"UnitID", "HE"}, {"stockid", one},
                                                {"Quantity", money(b.sold)}, {"BatchPrice", money("10")},
                                                {"Amount", money(b.amount)}});
        book(b.at, 12, QString::fromLatin1(b.sale), one, a, -120 * QByteArray(b.sold).toInt());
    }
    // The last second's bookings to the millisecond, as the store may hold them.
    c.exec(QStringLiteral("UPDATE StockBooking SET BookTime = ? WHERE FormNo IN ('JH3', 'BS3')"),
           {last.addMSecs(400).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))});
    // Checks the test's own setup: if the store had dropped the fraction, both bookings would sit
    // exactly on 23:59:59 and the test would prove nothing. The next day's bookings are outside
    // this count.
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM StockBooking WHERE BookTime > ? AND BookTime < ?"), {last, next})
                 .toInt(),
             2);

    // The end goes over as 23:59:59 without a fraction, so a plain "not later than" comparison
    // would lose the bookings at .400.
    const Asked got = ask(kind, StockChoice::None, {}, {}, QDateTime(day, QTime(0, 0)), last);
    QVERIFY2(got.ok, qPrintable(got.failure));
    const QList<Money> found = figures(got.rows, column, room.isEmpty() ? QString() : QStringLiteral("库房编码"), room);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().toString(4), Money::parse(figure)->toString(4));
}

// A movement report reads one state of the store, however many connections
// its statements take: a wholesale bill that another workstation books while
// the report's snapshot is open is in neither its quantities nor its amounts.
void TestRptStock::movementsReadOneStateOfTheStore_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("room");
    QTest::newRow("45 goods out by drug") << 45 << "";
    QTest::newRow("47 goods out by room") << 47 << "1";
}

// The snapshot is opened here on the connection the report uses, so two reports in a row inside it
// stand for two statements of one report with a sale in between.
void TestRptStock::movementsReadOneStateOfTheStore()
{
    QFETCH(int, kind);
    QFETCH(QString, room);
    Connection &c = conn();
    for (const char *t : {"StockBooking", "BSForm", "BSFormDetail"})
        c.exec(QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(t)));
    const QDateTime at(m_month.addDays(4), QTime(10, 0));
    sellWholesale("BS5", at);
    Connection other(QStringLiteral("another workstation"));
    QVERIFY(other.open(c.values()));
    {
        ReportKinds::ReadSnapshot snapshot(c);
        // Kept as the yardstick: the second reading inside the snapshot must repeat it exactly.
        const QStringList first = wholesaleFigures(askMonth(kind, m_month), room);
        QCOMPARE(first, (QStringList{QStringLiteral("1.0000"), QStringLiteral("10.0000")}));
        // Committed on another connection while the snapshot is still open, so the bill is really
        // in the store when the next line reads.
        sellWholesale("BS6", at, other);
        QCOMPARE(wholesaleFigures(askMonth(kind, m_month), room), first);
    }
    // With the snapshot gone the new bill appears, 2 boxes and 20 yuan. This shows that it was
    // hidden before and not just missing.
    QCOMPARE(wholesaleFigures(askMonth(kind, m_month), room), (QStringList{QStringLiteral("2.0000"), QStringLiteral("20.0000")}));
}

// A workstation that asks for the bookings table whole (a newer version's
// migration) waits for the report's read transaction to end; the report's
// second connection must not wait behind it in turn, or the report waits for
// a lock that its own transaction keeps from being granted.
void TestRptStock::movementsGoOnPastAWaitingTableLock_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("room");
    QTest::addColumn<QString>("table");   // the one asked for whole
    QTest::newRow("45 goods out by drug") << 45 << "" << "StockBooking";
    QTest::newRow("47 goods out by room") << 47 << "1" << "StockBooking";
    // The tables of the lines' amounts, and the drugs the bundles are found by.
    for (const char *table : {"THFormDetail", "LossFormDetail", "SaleFormDetail", "BSFormDetail", "MediInfo"}) {
        // Each table is tried for both reports, since the request can stand in the way of any one
        // of the line statements.
        QTest::addRow("45 %s", table) << 45 << "" << table;
        QTest::addRow("47 %s", table) << 47 << "1" << table;
    }
}

void TestRptStock::movementsGoOnPastAWaitingTableLock()
{
    if (!testingPostgres())
        QSKIP("the embedded engine reads on the report's own connection");
    QFETCH(int, kind);
    QFETCH(QString, room);
    QFETCH(QString, table);
    Connection &c = conn();
    for (const char *t : {"StockBooking", "BSForm", "BSFormDetail"})
        c.exec(QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(t)));
    sellWholesale("BS7", QDateTime(m_month.addDays(4), QTime(10, 0)));

    // Declared outside the block so that the snapshot ends first, also when a check returns early.
    // The future's destructor waits for its thread, and the thread waits for the lock that the
    // snapshot holds.
    std::future<bool> migration;
    {
        ReportKinds::ReadSnapshot snapshot(c);
        // The request is known to be waiting before the report starts. PostgreSQL queues a later
        // reader behind a waiting exclusive request, so a second connection that simply read this
        // table would now stand still.
        QVERIFY(tableAskedBehindTheReport(c, table, migration));
        // The report's own transaction already holds a lock on the table and may go on reading it,
        // so the figures have to be complete in spite of the queue.
        QCOMPARE(wholesaleFigures(askMonth(kind, m_month), room), (QStringList{QStringLiteral("1.0000"), QStringLiteral("10.0000")}));
    }
    // Now that the snapshot has ended the request can be granted. False would mean that the other
    // connection was never opened.
    QVERIFY(migration.get());
}

// A movement report that cannot read one of its statements fails with that
// statement's failure, whichever of its connections read it, and leaves no
// session of its own behind nor its connection in a transaction: sums of the
// bookings or of the lines' amounts beyond the figures' range, a table
// another workstation holds whole for longer than the report waits. With the
// bookings all outside the range it gives no rows.
void TestRptStock::movementsFailWithTheStatementThatFails_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("cause");   // overflow, lock or none
    QTest::addColumn<QString>("table");   // what overflows or is held
    QTest::addColumn<int>("billKind");
    QTest::newRow("45 bookings' sums") << 45 << "overflow" << "StockBooking" << 12;
    QTest::newRow("47 bookings' sums") << 47 << "overflow" << "StockBooking" << 12;
    QTest::newRow("45 wholesale lines") << 45 << "overflow" << "BSFormDetail" << 12;
    QTest::newRow("47 wholesale lines") << 47 << "overflow" << "BSFormDetail" << 12;
    QTest::newRow("45 retail lines") << 45 << "overflow" << "SaleFormDetail" << 10;
    QTest::newRow("46 retail return lines") << 46 << "overflow" << "SaleTHFormDetail" << 11;
    QTest::newRow("45 wholesale lines held") << 45 << "lock" << "BSFormDetail" << 12;
    // The held table has no line for these bills, but the report reads it all the same and must
    // fail when it cannot.
    QTest::newRow("45 returns to suppliers held") << 45 << "lock" << "THFormDetail" << 12;
    QTest::newRow("47 retail lines held") << 47 << "lock" << "SaleFormDetail" << 12;
    QTest::newRow("46 losses held") << 46 << "lock" << "LossFormDetail" << 11;
    QTest::newRow("45 drugs held") << 45 << "lock" << "MediInfo" << 12;
    QTest::newRow("45 nothing in the range") << 45 << "none" << "" << 12;
    QTest::newRow("46 nothing in the range") << 46 << "none" << "" << 11;
}

// After the failure the same bills are put right and read again, so a connection left in a bad
// state would show in the second reading.
void TestRptStock::movementsFailWithTheStatementThatFails()
{
    QFETCH(int, kind);
    QFETCH(QString, cause);
    QFETCH(QString, table);
    QFETCH(int, billKind);
    if (cause == QLatin1String("lock") && !testingPostgres())
        QSKIP("the embedded engine holds no table for another workstation");
    // The bookings' statement fails while the second connection reads the
    // lines; on the embedded engine the goods-out sums by month would keep
    // such figures past the test.
    if (cause == QLatin1String("overflow") && table == QLatin1String("StockBooking") && !testingPostgres())
        QSKIP("the embedded engine reads every statement on the report's own connection");
    // Only the tables that this test writes are emptied.
    Connection &c = conn();
    for (const char *t : {"StockBooking", "SaleFormDetail", "BSForm", "BSFormDetail", "SaleTHFormDetail"})
        c.exec(QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(t)));
    struct Lines {
        const char *table, *number, *room, *price;
    };
    // The tables have the same shape under different column names. The bill kind picks the names
    // once, so the inserts below need no cases.
    const Lines lines = billKind == 12   ? Lines{"BSFormDetail", "BSFormNO", "stockid", "BatchPrice"}
                        : billKind == 10 ? Lines{"SaleFormDetail", "SaleFormNo", "StockID", "SalePrice"}
                                         : Lines{"SaleTHFormDetail", "SaleTHFormNo", "THStockID", "THPrice"};
    const QDateTime at(m_month.addDays(4), QTime(10, 0));
    const QDateTime start(m_month, QTime(0, 0)), end(m_month.addMonths(1).addDays(-1), QTime(23, 59, 59));
    const bool overflow = cause == QLatin1String("overflow");
    // Each value alone fits a signed 64-bit number, whose largest value is about 9.22 x 10^18.
    // Their sum of 10^19 does not, so the rows can be stored and the failure comes only when they
    // are added.
    const qint64 big = Q_INT64_C(5000000000000000000);   // two of them are beyond a figure's range
    // One box of 120 tablets in the stored form that MinQuan takes.
    const qint64 box = m("1").toStored().toLongLong() * 120;
    // Kind 46 reads goods coming in and the other two goods going out.
    const int sign = kind == 46 ? 1 : -1;
    // Two bills, because one large figure on its own would not overflow.
    for (const char *no : {"OV1", "OV2"}) {
        insert(QString::fromLatin1(lines.table),
               {{lines.number, no}, {"MediID", "YA"}, {"UnitID", "HE"}, {lines.room, "1"}, {"Quantity", money("1")},
                {lines.price, money("10")},
                {"Amount", overflow && table == QLatin1String(lines.table) ? QVariant(big) : money("10")}});
        // Written directly instead of through book(), which would multiply the quantity by the
        // stored form of 1; the large value has to arrive as it is. Without rows wanted, the bills
        // are booked a month later, in April, outside the range.
        c.exec(QStringLiteral("INSERT INTO StockBooking (BookTime, BillKind, FormNo, StockID, MediID, BatchNo, MinQuan) "
                              "VALUES (?, ?, ?, '1', 'YA', 'B1', ?)"),
               {cause == QLatin1String("none") ? at.addMonths(1) : at, billKind, QString::fromLatin1(no),
                sign * (overflow && table == QLatin1String("StockBooking") ? big : box)});
    }
    // Taken before the report runs, to see afterwards whether it left a session of its own.
    const int before = testingPostgres() ? otherSessions(c) : 0;
    Asked got;
    if (cause == QLatin1String("lock")) {
        // Another workstation holds the table; the report waits a second for it.
        Connection other(QStringLiteral("holding workstation"));
        QVERIFY(other.open(c.values()));
        other.begin();
        other.execScript(QStringLiteral("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(table));
        ConnValues impatient = c.values();
        impatient.timeout = QStringLiteral("1");
        Connection report(QStringLiteral("impatient report"));
        QVERIFY(report.open(impatient));
        // The procedure is called by name because ask() works on the shared connection with its
        // usual timeout, and this case needs the impatient one.
        const QString procedure = kind == 45   ? QStringLiteral("hsp_RptStockByOut")
                                  : kind == 46 ? QStringLiteral("hsp_RptStockByInStock")
                                               : QStringLiteral("hsp_RptStockByOutStock");
        try {
            // The snapshot lives inside the try block, so it has ended by the time the failure is
            // caught and the check for an open transaction comes after it.
            ReportKinds::ReadSnapshot snapshot(report);
            QVariantList args{start, end};
            got.rows = Procedures::call(report, procedure, args).rows;
            got.ok = true;
        } catch (const DbError &e) {
            got.failure = e.text();
        }
        QVERIFY(!report.inTransaction());
        // Gives the table back before the repeated reading at the end, which would otherwise have
        // to wait for it too.
        other.rollback();
    } else {
        got = ask(kind, StockChoice::None, {}, {}, start, end);
    }
    // Checked for the shared connection after failures as well: a transaction left open there
    // would hold up every later test.
    QVERIFY(!c.inTransaction());
    if (cause == QLatin1String("none")) {
        QVERIFY2(got.ok, qPrintable(got.failure));
        QCOMPARE(got.rows.count(), 0);
    } else {
        QVERIFY(!got.ok);
        // PostgreSQL words an overflow as out of range and SQLite as an integer overflow, so
        // either text will do.
        const QStringList said = cause == QLatin1String("lock")
                                     ? QStringList{QStringLiteral("timeout")}
                                     : QStringList{QStringLiteral("out of range"), QStringLiteral("overflow")};
        QVERIFY2(std::any_of(said.begin(), said.end(), [&](const QString &s) { return got.failure.contains(s); }),
                 qPrintable(got.failure));
    }
    // Polled, because the server may take a moment to end a session after the client has closed
    // it.
    if (testingPostgres())
        QTRY_COMPARE_WITH_TIMEOUT(otherSessions(c), before, 30000);
    // The same bills read once their figures fit, in the range.
    c.exec(QStringLiteral("UPDATE StockBooking SET BookTime = ?, MinQuan = ?"), {at, sign * box});
    c.exec(QStringLiteral("UPDATE %1 SET Amount = ?").arg(QString::fromLatin1(lines.table)), {money("10")});
    // Two bills of 10 yuan each, so 20 on both engines and for every kind.
    const Asked again = ask(kind, StockChoice::None, {}, {}, start, end);
    QVERIFY2(again.ok, qPrintable(again.failure));
    const QString key = kind == 45 ? QString() : QStringLiteral("库房编码");
    const QString column = billKind == 12 ? QStringLiteral("批发金额")
                           : billKind == 10 ? QStringLiteral("销售金额") : QStringLiteral("销售退货金额");
    // For kind 45 the key column is empty, and figures() then ignores the "1".
    QCOMPARE(figures(again.rows, column, key, QStringLiteral("1")), QList<Money>{*Money::parse(QStringLiteral("20"))});
}

// While the bookings' statement waits for a table another workstation holds,
// the second connection reads the line statements, in the report's state of
// the store: a bill committed meanwhile is in no figure, a line statement
// that fails fails the report with its own failure, and a statement that
// would wait for a table behind a workstation's request for it whole (which
// waits for the report) is read on the report's own connection, with those
// after it.
void TestRptStock::movementsReadBesideWaitingBookings_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("room");
    QTest::addColumn<QString>("meanwhile");   // none, commit or overflow
    QTest::addColumn<QString>("asked");       // the table asked for whole, if any
    QTest::newRow("45 every line beside") << 45 << "" << "none" << "";
    QTest::newRow("47 every line beside") << 47 << "1" << "none" << "";
    QTest::newRow("45 a bill committed meanwhile") << 45 << "" << "commit" << "";
    QTest::newRow("47 a bill committed meanwhile") << 47 << "1" << "commit" << "";
    QTest::newRow("45 a line's amounts overflow") << 45 << "" << "overflow" << "";
    QTest::newRow("47 a line's amounts overflow") << 47 << "1" << "overflow" << "";
    // The table asked for decides how far the second connection gets before it must leave the rest
    // to the report's own connection: nothing, a part, or nearly everything.
    QTest::newRow("45 the first statement's table asked") << 45 << "" << "none" << "THFormDetail";
    QTest::newRow("45 the second statement's table asked") << 45 << "" << "none" << "LossFormDetail";
    QTest::newRow("45 the last statements' table asked") << 45 << "" << "none" << "BSFormDetail";
    QTest::newRow("47 the bundles' drugs asked") << 47 << "1" << "none" << "MediInfo";
    QTest::newRow("47 a bill committed, the first table asked") << 47 << "1" << "commit" << "THFormDetail";
}

// Three parties run side by side: the test thread asks for the report, the holder blocks the
// bookings' statement and lets it go once the other statements have been seen to run, and in some
// rows a migration waits for a table. The order of the steps matters, as each party waits for
// something that another one does.
void TestRptStock::movementsReadBesideWaitingBookings()
{
    if (!testingPostgres())
        QSKIP("the embedded engine reads on the report's own connection");
    QFETCH(int, kind);
    QFETCH(QString, room);
    QFETCH(QString, meanwhile);
    QFETCH(QString, asked);
    Connection &c = conn();
    for (const char *t : {"StockBooking", "BSForm", "BSFormDetail"})
        c.exec(QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(t)));
    const QDateTime at(m_month.addDays(4), QTime(10, 0));
    // The same large value as in the failure test: two bills add up to 10^19, which no 64-bit sum
    // can hold.
    const QVariant amount = meanwhile == QLatin1String("overflow") ? QVariant(Q_INT64_C(5000000000000000000)) : money("10");
    sellWholesale("BS8", at, c, amount);
    sellWholesale("BS9", at, c, amount);

    // This thread's own statements must not count. Any thread that the report starts keeps the
    // default of true and does count.
    besideThread = false;
    besideSteps = 0;
    // Set after the bills are written and before the helpers start, and taken away again once all
    // of them have finished.
    Connection::setStepHook(countBesideStep);
    // Copied here, as the helper threads open connections of their own while this one is busy with
    // the report.
    const ConnValues values = c.values();
    // The report's lock on the table asked for whole, and the request.
    std::optional<ReportKinds::ReadSnapshot> snapshot;
    std::future<bool> migration;
    // Without a table to ask for, the report opens its own transaction and the migration stays an
    // empty future.
    if (!asked.isEmpty()) {
        snapshot.emplace(c);
        QVERIFY(tableAskedBehindTheReport(c, asked, migration));
    }
    // Tells the test thread that the lock on Factory is in place. A report started sooner could
    // get past that table, and nothing would ever be seen waiting.
    std::promise<void> held;
    // Holds the drugs' factories, which only the bookings' statement reads,
    // until the second connection has read its statements and closed.
    std::future<QString> holder = std::async(std::launch::async, [&, values] {
        // Set in this thread too, since the mark is kept per thread and would otherwise count the
        // holder's own polling.
        besideThread = false;
        Connection other(QStringLiteral("holding workstation"));
        if (!other.open(values))
            return QStringLiteral("not opened");
        other.begin();
        other.execScript(QStringLiteral("LOCK TABLE Factory IN ACCESS EXCLUSIVE MODE"));
        // The number of sessions before the report starts. When it is reached again after a step
        // was counted, the second connection has come and gone.
        const int before = otherSessions(other);
        held.set_value();
        QDeadlineTimer limit(60000);
        // All three have to hold at once: the bookings' statement is waiting for Factory, at least
        // one statement was sent from another thread, and the second connection is closed again.
        // The first alone would be true before any line had been read.
        while (!limit.hasExpired()
               && !(other.scalar(QStringLiteral("SELECT COUNT(*) FROM pg_locks WHERE NOT granted "
                                                "AND relation = 'factory'::regclass"))
                            .toInt()
                        == 1
                    && besideSteps > 0 && otherSessions(other) == before))
            QThread::msleep(5);
        // Returned as text and checked in the test thread, because a Qt Test check in here would
        // only leave this lambda.
        if (limit.hasExpired())
            return QStringLiteral("the second connection did not read beside the bookings");
        // The bill is committed while the bookings' statement still waits, after the report fixed
        // its state of the store. It has to be missing from quantities and amounts alike.
        if (meanwhile == QLatin1String("commit")) {
            Connection third(QStringLiteral("selling workstation"));
            if (!third.open(values))
                return QStringLiteral("not opened");
            sellWholesale("BS10", at, third);
        }
        // Releases Factory, which lets the waiting bookings' statement and with it the report go
        // on.
        other.rollback();
        return QString();
    });
    held.get_future().wait();
    // Blocks until the holder has released the table, so it returns only after the checks in that
    // thread are through.
    const Asked got = askMonth(kind, m_month);
    const QString holding = holder.get();
    // Must come before the migration's result is asked for: that thread waits for the lock this
    // snapshot holds, and the other way round both would wait until its timeout.
    snapshot.reset();
    // An empty future means that no table was asked for, and there is nothing to wait for.
    const bool migrated = !migration.valid() || migration.get();
    // The hook and the mark are put back before the first check, because a failed check returns at
    // once and would leave them to later tests.
    Connection::setStepHook(nullptr);
    besideThread = true;
    QVERIFY2(holding.isEmpty(), qPrintable(holding));
    QVERIFY(migrated);
    // The failure has to be the overflow itself and not a message about the second connection.
    if (meanwhile == QLatin1String("overflow")) {
        QVERIFY(!got.ok);
        QVERIFY2(got.failure.contains(QLatin1String("out of range")), qPrintable(got.failure));
        return;
    }
    // BS8 and BS9 only, 2 boxes and 20 yuan. With the bill sold meanwhile it would be 3 and 30,
    // and a mixture such as 2 and 30 would mean that the connections saw different states.
    QCOMPARE(wholesaleFigures(got, room), (QStringList{QStringLiteral("2.0000"), QStringLiteral("20.0000")}));
}

// Movement rows come by the codes' bytes on both engines, whatever the
// server's locale: digits, capitals, small letters, then Chinese.
void TestRptStock::movementsInTheCodesByteOrder_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("billKind");
    QTest::addColumn<QStringList>("order");   // room/drug, or drug
    // By UTF-8 bytes: 1 is 0x31, Y is 0x59, y is 0x79 and 药 begins with 0xE8. A locale's order
    // would usually put YA and ya side by side, before or after Y1 alike.
    const QStringList drugs{QStringLiteral("1A"), QStringLiteral("Y1"), QStringLiteral("YA"), QStringLiteral("ya"),
                            QStringLiteral("药A")};
    QStringList byRoom;
    // Rooms are compared as text as well, so 1000 comes between 1 and 2. Unlike the stock lists,
    // the movements do show room 1000.
    for (const QString &room : {QStringLiteral("1"), QStringLiteral("1000"), QStringLiteral("2")})
        for (const QString &drug : drugs)
            byRoom << room + QLatin1Char('/') + drug;
    QTest::newRow("45 goods out by drug") << 45 << 10 << drugs;
    QTest::newRow("46 goods in by room") << 46 << 2 << byRoom;
    QTest::newRow("47 goods out by room") << 47 << 12 << byRoom;
}

// The bookings have no bill lines and most of the codes no drug record. The rows must be listed
// nonetheless, and only their order is checked.
void TestRptStock::movementsInTheCodesByteOrder()
{
    QFETCH(int, kind);
    QFETCH(int, billKind);
    QFETCH(QStringList, order);
    Connection &c = conn();
    c.exec(QStringLiteral("DELETE FROM StockBooking"));
    const QDateTime at(m_month.addDays(4), QTime(10, 0));
    // Booked in the reverse order of the report's.
    for (qsizetype i = order.size() - 1; i >= 0; --i) {
        // The order for kind 45 names drugs alone, so room 1 stands in; taking the last section as
        // the drug works for both forms.
        const QString room = order.at(i).contains(QLatin1Char('/')) ? order.at(i).section(QLatin1Char('/'), 0, 0)
                                                                    : QStringLiteral("1");
        book(at, billKind, QStringLiteral("NO%1").arg(i), room, order.at(i).section(QLatin1Char('/'), -1),
             kind == 46 ? 12 : -12);
    }
    const Asked got = askMonth(kind, m_month);
    QVERIFY2(got.ok, qPrintable(got.failure));
    QStringList found;
    // Builds the same room/drug text as the expected list, so one comparison covers order, missing
    // rows and extra rows.
    for (int r = 0; r < got.rows.count(); ++r)
        found << (kind == 45 ? QString() : got.rows.text(r, QStringLiteral("库房编码")).trimmed() + QLatin1Char('/'))
                     + got.rows.text(r, QStringLiteral("药品编码")).trimmed();
    QCOMPARE(found, order);
}

// Every step changes the bookings in another way and then compares the kept sums with a fresh
// count. The steps build on each other, so their order and the bill numbers they refer to belong
// together.
void TestRptStock::goodsOutSumsFollowEveryWrite()
{
    Connection &c = conn();
    if (c.engine() != Engine::Sqlite)
        QSKIP("the goods-out month and year sums are kept on the embedded engine");
    c.exec(QStringLiteral("DELETE FROM StockBooking"));
    // A failed check inside the lambda leaves only the lambda, so the remaining steps still run
    // and report for themselves.
    const auto step = [](const char *what, const std::function<void()> &write) {
        write();
        const QString differ = outSumsDiffer();
        QVERIFY2(differ.isEmpty(), qPrintable(QString::fromUtf8(what) + QStringLiteral(": ") + differ));
    };
    const QString one = QStringLiteral("1");
    const QString a = QStringLiteral("YA"), b = QStringLiteral("YB");
    step("bookings of every kind", [&] {
        // Nine kinds in the last second of January, of which 3, 5, 10 and 12 are goods out. The
        // quantity is the kind's own number, so a wrongly counted kind shows in the sum.
        for (const int kind : {2, 3, 4, 5, 6, 10, 11, 12, 13})
            book(QDateTime(QDate(2025, 1, 31), QTime(23, 59, 59)), kind, QStringLiteral("K%1").arg(kind), one, a, -kind);
        // The first second of February, in two rooms. The sums do not know rooms, so both lines
        // fall under one key with 2 bookings and -120 + 5 = -115 tablets.
        book(QDateTime(QDate(2025, 2, 1), QTime(0, 0)), 10, QStringLiteral("SF2"), one, b, -120);
        book(QDateTime(QDate(2025, 2, 1), QTime(0, 0)), 10, QStringLiteral("SF2"), QStringLiteral("2"), b, 5);
    });
    step("a sale taken through the ledger", [&] {
        // Here the ledger writes the booking itself, under the bill set on it, so the sums must
        // follow writes that do not come from a statement of this test.
        StockLedger l(c);
        l.setBill(10, QStringLiteral("SFL"), QDateTime(QDate(2025, 4, 1), QTime(12, 0)));
        QVERIFY(l.take(StockLine{one, a, QStringLiteral("B1"), QDate(), m("3"), QStringLiteral("PI")},
                       StockLedgerTypes::NegativeStock::Allow)
                    .ok);
    });
    step("a booking re-dated into another year", [&] {
        // From February 2025 to December 2024: the line has to leave one month and one year and
        // enter another of each.
        c.exec(QStringLiteral("UPDATE StockBooking SET BookTime = ? WHERE FormNo = 'SF2' AND StockID = '1'"),
               {QDateTime(QDate(2024, 12, 31), QTime(8, 0))});
    });
    step("bookings moved out of goods out and into it", [&] {
        // K12 becomes a receipt and must disappear from the sums, while K4 was a transfer and must
        // now appear in them as a loss.
        c.exec(QStringLiteral("UPDATE StockBooking SET BillKind = 2 WHERE FormNo = 'K12'"));
        c.exec(QStringLiteral("UPDATE StockBooking SET BillKind = 5 WHERE FormNo = 'K4'"));
    });
    step("a booking's drug and quantity changed", [&] {
        // Drug and quantity change in one statement, so the old -3 tablets have to go from A and
        // -9 tablets have to come to B.
        c.exec(QStringLiteral("UPDATE StockBooking SET MediID = ?, MinQuan = MinQuan * 3 WHERE FormNo = 'SFL'"), {b});
    });
    step("batches merged", [&] {
        // The batch is not part of the sums' key, so a change of batch alone must not write a
        // single log entry.
        const qint64 logged = c.scalar(QStringLiteral("SELECT COUNT(*) FROM StockOutPeriodLog")).toLongLong();
        c.exec(QStringLiteral("UPDATE StockBooking SET BatchNo = 'M1'"));
        QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM StockOutPeriodLog")).toLongLong(), logged);
    });
    step("5,000 bookings at once", [&] {
        // One statement for 5,000 rows. By i modulo 4, a quarter each are kinds 3, 5, 10 and 2, so
        // 3,750 are goods out. They are spread over two months in different years and three drugs.
        c.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
                              "INSERT INTO StockBooking (BookTime, BillKind, FormNo, StockID, MediID, BatchNo, MinQuan) "
                              "SELECT CASE i % 2 WHEN 0 THEN '2025-07-15 10:00:00' ELSE '2026-01-01 00:00:00' END, "
                              "CASE i % 4 WHEN 0 THEN 3 WHEN 1 THEN 5 WHEN 2 THEN 10 ELSE 2 END, 'BULK', '1', "
                              "CASE i % 3 WHEN 0 THEN 'YA' WHEN 1 THEN 'YB' ELSE 'YC' END, 'B1', -i FROM n"));
        // Summed into the sums on the way: the log keeps fewer than it was written.
        QVERIFY(c.scalar(QStringLiteral("SELECT COUNT(*) FROM StockOutPeriodLog")).toLongLong() < 4096);
    });
    step("a store from before the sums, opened by this program", [&] {
        // Takes the store back to the state before the sums existed. The triggers go before the
        // tables that they write to.
        for (const char *event : {"LineIn", "LineOut", "LineSet", "Fold"})
            c.execScript(QStringLiteral("DROP TRIGGER IF EXISTS TR_StockOutPeriodSum_%1").arg(QLatin1String(event)));
        c.execScript(QStringLiteral("DROP TABLE StockOutPeriodSum"));
        c.execScript(QStringLiteral("DROP TABLE StockOutPeriodLog"));
        // The recorded version decides what is still to be done; with 2 there is exactly one step
        // left, which the next line checks.
        c.exec(QStringLiteral("UPDATE SchemaVersion SET Version = 2 WHERE Subsystem = 'rptstock'"));
        QCOMPARE(Migrations::apply(c), 1);
        // The rebuilt sums must already cover the bookings that were there before. The comparison
        // after the step proves the figures, and this line that they are not all still in the log.
        QVERIFY(c.scalar(QStringLiteral("SELECT COUNT(*) FROM StockOutPeriodSum")).toLongLong() > 0);
    });
    step("bookings deleted", [&] { c.exec(QStringLiteral("DELETE FROM StockBooking WHERE BillKind = 10 OR FormNo = 'K3'")); });
    step("the stock clearing", [&] { DataInitTables::empty(c, DataInitTables::stock()); });
    // The clearing must empty sums and log together with the bookings. A comparison alone would
    // also accept rows that have gone down to zero.
    for (const char *table : {"StockOutPeriodSum", "StockOutPeriodLog", "StockBooking"})
        QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + QString::fromLatin1(table)).toLongLong(), 0);
}

void TestRptStock::goodsOutOverMonthsAndYears_data()
{
    ReportTestSupport::addPeriodCoverRanges();
}

// Goods out by drug over ranges read from the month and year sums (with the
// bookings between the ends and the nearest month starts) and over short
// ranges from the bookings: every quantity and amount against the bills
// booked in the range, counted here.
void TestRptStock::goodsOutOverMonthsAndYears()
{
    // The range is given by shared data rows. The bills below sit on the first and last seconds of
    // months and years, where a sum by period and a count of single bookings meet.
    QFETCH(QDateTime, from);
    QFETCH(QDateTime, to);
    Connection &c = conn();
    for (const char *t : {"StockBooking", "JHFormDetail", "THFormDetail", "LossForm", "LossFormDetail", "SaleFormDetail",
                          "BSForm", "BSFormDetail"})
        c.exec(QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(t)));
    const auto at = [](int y, int mo, int d, int h = 0, int mi = 0, int s = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi, s)); };
    const QString one = QStringLiteral("1");
    // Each bill one line of one drug: its kind, number, drug, boxes (of 120
    // tablets), amount and booking time.
    const struct Bill {
        int kind;
        const char *no, *drug, *boxes, *amount;
        QDateTime at;
    } bills[] = {{10, "SF1", "YA", "1", "12", at(2024, 12, 31, 23, 59, 59)},
                 {10, "SF2", "YA", "2", "24", at(2025, 1, 1)},
                 {12, "BS3", "YB", "1", "10", at(2025, 1, 20, 10)},
                 {5, "LS4", "YA", "1", "5", at(2025, 2, 28, 23, 59, 59)},
                 {3, "TH5", "YB", "1", "5", at(2025, 3, 1)},
                 {10, "SF6", "YA", "3", "36", at(2025, 3, 10, 8)},
                 {10, "SF7", "YB", "2", "20", at(2025, 3, 10, 9)},
                 {12, "BS8", "YA", "4", "40", at(2025, 6, 30, 23, 59, 59)},
                 {10, "SF9", "YB", "1", "10", at(2025, 12, 31, 23, 59, 59)},
                 {10, "SF10", "YA", "5", "60", at(2026, 1, 1)}};
    // Writes each bill in the tables of its kind. Price times boxes and the stored amount need not
    // agree for sales, as the amount on the line is the one that counts.
    for (const Bill &bl : bills) {
        const QString no = QString::fromLatin1(bl.no), drug = QString::fromLatin1(bl.drug);
        switch (bl.kind) {
        case 10:
            insert(QStringLiteral("SaleFormDetail"), {{"SaleFormNo", no}, {"MediID", drug}, {"UnitID", "HE"}, {"StockID", one},
                                                      {"Quantity", money(bl.boxes)}, {"SalePrice", money("12")},
                                                      {"Amount", money(bl.amount)}});
            break;
        case 12:
            insert(QStringLiteral("BSForm"), {{"BSFormNO", no}, {"ClientID", "C1"}, {"StockID", ""}});
            insert(QStringLiteral("BSFormDetail"), {{"BSFormNO", no}, {"MediID", drug}, {"UnitID", "HE"}, {"stockid", one},
                                                    {"Quantity", money(bl.boxes)}, {"BatchPrice", money("10")},
                                                    {"Amount", money(bl.amount)}});
            break;
        case 5:
            insert(QStringLiteral("LossForm"), {{"FormNo", no}, {"TypeID", 0}, {"StockID", one}});
            insert(QStringLiteral("LossFormDetail"), {{"FormNo", no}, {"Seq", 1}, {"MediID", drug}, {"UnitID", "HE"},
                                                      {"Quantity", money(bl.boxes)}, {"CostPrice", money("5")}});
            break;
        case 3:
            insert(QStringLiteral("THFormDetail"), {{"THFormNo", no}, {"MediID", drug}, {"UnitID", "HE"}, {"thstockid", one},
                                                    {"THQuan", money(bl.boxes)}, {"THPrice", money("5")}});
            break;
        }
        book(bl.at, bl.kind, no, one, drug, -120 * QByteArray(bl.boxes).toInt());
    }
    // Neither a receipt nor a transfer is goods out.
    book(at(2025, 5, 5), 2, QStringLiteral("JH1"), one, QStringLiteral("YC"), 1200);
    // The transfer concerns a drug that also has sales, so counting it would spoil A's figures;
    // the receipt is of C, which would then show up as an extra row.
    book(at(2025, 5, 5), 4, QStringLiteral("DB1"), one, QStringLiteral("YA"), -120);
    // Makes sure that the sums are right to begin with, so that a wrong figure below points to the
    // way the range is put together.
    if (c.engine() == Engine::Sqlite)
        QCOMPARE(outSumsDiffer(), QString());

    const std::map<int, std::pair<QString, QString>> columns{{3, {"退货数量", "退货金额"}}, {5, {"报损数量", "报损金额"}},
                                                             {10, {"销售数量", "销售金额"}}, {12, {"批发数量", "批发金额"}}};
    QMap<QString, QMap<QString, Money>> wanted;   // drug: column: figure
    // The last second counts in full, so the limit is the second after it, exclusive.
    const QDateTime before = to.addSecs(1);
    for (const Bill &bl : bills) {
        if (bl.at < from || bl.at >= before)
            continue;
        QMap<QString, Money> &w = wanted[QString::fromLatin1(bl.drug)];
        // Boxes can be added as they stand, since the report gives its quantities at the largest
        // unit level.
        w[columns.at(bl.kind).first] += *Money::parse(QString::fromLatin1(bl.boxes));
        w[columns.at(bl.kind).second] += *Money::parse(QString::fromLatin1(bl.amount));
    }
    const Asked got = ask(45, StockChoice::None, {}, {}, from, to);
    QVERIFY2(got.ok, qPrintable(got.failure));
    // The map keeps its drugs sorted, which is also the order of the report. A range without bills
    // expects no rows at all.
    QCOMPARE(texts(got.rows, QStringLiteral("药品编码")), QStringList(wanted.keys()));
    // All eight columns are checked for each drug, not only those with a bill. A column without
    // one is expected to be 0, which the map gives as its default value.
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it)
        for (const auto &[kind, pair] : columns)
            for (const QString &column : {pair.first, pair.second}) {
                const QList<Money> found = figures(got.rows, column, QStringLiteral("药品编码"), it.key());
                QCOMPARE(found.size(), 1);
                QVERIFY2(found.first() == it->value(column),
                         qPrintable(QStringLiteral("%1 %2: %3, counted %4")
                                        .arg(it.key(), column, found.first().toString(4), it->value(column).toString(4))));
            }
}

// A correction of the range's last day at 23:59:59 is listed, one of the day
// after is not; the print-outs show no range.
void TestRptStock::correctionsOfWholeDays()
{
    Connection &c = conn();
    // Lines are deleted before their headers.
    c.exec(QStringLiteral("DELETE FROM PHFormDetail"));
    c.exec(QStringLiteral("DELETE FROM PHForm"));
    c.exec(QStringLiteral("DELETE FROM ModifyCPFormDetail"));
    c.exec(QStringLiteral("DELETE FROM ModifyCPForm"));
    const QDate last = m_month.addMonths(1).addDays(-1);
    // RT1 falls in the last second of the range, RT2 at the first moment after it, and RT3 is
    // inside but has no checker.
    const struct {
        const char *no;
        QDateTime at;
        const char *checker;
    } bills[] = {{"RT1", QDateTime(last, QTime(23, 59, 59)), "0002"},
                 {"RT2", QDateTime(last.addDays(1), QTime(0, 0)), "0002"},
                 {"RT3", QDateTime(last, QTime(12, 0)), ""}};
    // The same three numbers are used for stock corrections and cost corrections, so both reports
    // face the same choice.
    for (const auto &b : bills) {
        insert(QStringLiteral("PHForm"), {{"FormNo", b.no}, {"StockID", "1"}, {"CreateTime", b.at}, {"OperID", "0002"},
                                          {"CheckerID", b.checker}});
        insert(QStringLiteral("PHFormDetail"), {{"FormNo", b.no}, {"Seq", 1}, {"MediID", "YA"}, {"UnitID", "HE"},
                                                {"BatchNo", "B1"}, {"StockQuan", money("50")}, {"RealQuan", money("48")}});
        insert(QStringLiteral("ModifyCPForm"), {{"ModifyCPFormNo", b.no}, {"CreateDate", b.at}, {"UserID", "0002"},
                                                {"CheckerID", b.checker}});
        insert(QStringLiteral("ModifyCPFormDetail"), {{"ModifyCPFormNo", b.no}, {"Seq", 1}, {"MediID", "YA"},
                                                      {"UnitID", "HE"}, {"OldCostPrice", money("5")},
                                                      {"NewCostPrice", money("5.5")}});
    }
    // The pickers at 00:00:01 of both days: the whole last day counts.
    const QDateTime start(m_month, QTime(0, 0, 1));
    // Taken literally, this end would leave out RT1, which was made almost 24 hours later on the
    // same day.
    const QDateTime end(last, QTime(0, 0, 1));
    const Asked stock = ask(411, StockChoice::None, {}, {}, start, end);
    QVERIFY2(stock.ok, qPrintable(stock.failure));
    // Only RT1 is left: RT2 belongs to the next day and RT3 has not been checked.
    QCOMPARE(texts(stock.rows, QStringLiteral("校正单号")), QStringList{QStringLiteral("RT1")});
    // Counted less booked quantity: 48 - 50 = -2.
    QCOMPARE(figures(stock.rows, QStringLiteral("差额数量")), QList<Money>{m("-2")});
    QCOMPARE(figures(stock.rows, QStringLiteral("原库存数量")), QList<Money>{m("50")});
    QCOMPARE(stock.rows.text(0, QStringLiteral("经手人")), QStringLiteral("张三"));
    const Asked cost = ask(412, StockChoice::None, {}, {}, start, end);
    QVERIFY2(cost.ok, qPrintable(cost.failure));
    QCOMPARE(figures(cost.rows, QStringLiteral("旧成本价")), QList<Money>{m("5")});
    QCOMPARE(figures(cost.rows, QStringLiteral("新成本价")), QList<Money>{m("5.5")});
    // A range is handed over on purpose, since the print-out must leave it out although it has
    // one.
    const QString text = print(412, cost.rows, QString(), start.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                               end.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    QVERIFY2(text.contains(Shop + QStringLiteral("成本校正明细报表")) && !text.contains(QStringLiteral("查询条件"))
                 && text.contains(QStringLiteral("5.50")),
             qPrintable(text));
}

// Margins: 100 x difference / price to two decimals, 0 on a price of 0.
void TestRptStock::priceMargins_data()
{
    QTest::addColumn<QString>("drug");
    QTest::addColumn<QString>("retail");
    QTest::addColumn<QString>("margin");
    // 100 x (10 - 8) / 10 = 20.
    QTest::newRow("price 10.00, cost 8.00") << "YC" << "10" << "20";
    // With a price of 0 there is nothing to divide by, and the margin is given as 0 although the
    // drug has a cost of 6.
    QTest::newRow("price 0") << "YB" << "0" << "0";
    // 100 x (12 - 5) / 12 = 58.333, cut to 58.33 by the two decimals.
    QTest::newRow("price 12.00, cost 5.00") << "YA" << "12" << "58.33";
}

void TestRptStock::priceMargins()
{
    QFETCH(QString, drug);
    QFETCH(QString, retail);
    QFETCH(QString, margin);
    const Asked a = ask(413, StockChoice::None, QStringLiteral("\"药品编码\" = ?"), {drug});
    QVERIFY2(a.ok, qPrintable(a.failure));
    QCOMPARE(a.rows.count(), 1);
    QCOMPARE(Money::fromStored(a.rows.value(0, QStringLiteral("零售价"))), *Money::parse(retail));
    QCOMPARE(Money::fromStored(a.rows.value(0, QStringLiteral("零售毛利率"))), *Money::parse(margin));
    // Equal to the retail margin because the store is set up with the same price for both.
    QCOMPARE(Money::fromStored(a.rows.value(0, QStringLiteral("批发毛利率"))), *Money::parse(margin));
}

void TestRptStock::priceListPrintHeader()
{
    const Asked a = ask(413);
    QVERIFY2(a.ok, qPrintable(a.failure));
    const QString text = print(413, a.rows);
    QVERIFY2(text.contains(Shop + QStringLiteral("药品利润明细报表")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("打印时间：") + GetServerTime(0)), qPrintable(text));
    // 20.00 is C's margin as worked out in the margin test, here with its printed decimals.
    QVERIFY2(text.contains(QStringLiteral("操作员：0002")) && text.contains(QStringLiteral("20.00")), qPrintable(text));
}

void TestRptStock::qualityRecordsLocation_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("title");
    QTest::newRow("495 A区") << 495 << "A区" << "陈列储存药品质量检查表";
    QTest::newRow("495 empty") << 495 << "" << "陈列储存药品质量检查表";
    QTest::newRow("496 A区") << 496 << "A区" << "库存药品质量养护记录";
}

void TestRptStock::qualityRecordsLocation()
{
    QFETCH(int, kind);
    QFETCH(QString, value);
    QFETCH(QString, title);
    const Asked a = ask(kind, StockChoice::InStock);
    QVERIFY2(a.ok, qPrintable(a.failure));
    // A lies in three rooms and B in one. With rooms 9999 and 1000 left out there would be only
    // two rows, so three or more show that these records do include them.
    QVERIFY(a.rows.count() >= 3);
    const QString text = print(kind, a.rows, value);
    QVERIFY2(text.contains(Shop + title), qPrintable(text));
    // "货位：" followed by the value, or alone at the end of its line.
    const QRegularExpression location(QStringLiteral("货位：") + QRegularExpression::escape(value)
                                      + (value.isEmpty() ? QStringLiteral("\\s") : QString()));
    QVERIFY2(text.contains(location), qPrintable(text));
    QVERIFY2(text.contains(kind == 495 ? QStringLiteral("质量管理：") : QStringLiteral("检查日期：")), qPrintable(text));
}

// The maintenance record's 到货日期 is the day the batch last came into its
// room by a checked receipt: the receipt names the room on its lines (its
// header's room stays empty); an unchecked receipt does not count.
void TestRptStock::maintenanceRecordArrivalDate()
{
    Connection &c = conn();
    // Receipts of other tests for the same batch could carry a later date, so both tables start
    // empty.
    c.exec(QStringLiteral("DELETE FROM JHFormDetail"));
    c.exec(QStringLiteral("DELETE FROM JHForm"));
    const struct {
        const char *no;
        QDateTime checked;
        const char *checker;
    } receipts[] = {{"JH5", QDateTime(m_month, QTime(9, 30)), "0002"},
                    {"JH6", QDateTime(m_month.addDays(5), QTime(9, 30)), ""}};
    // JH6 is the later of the two but has no checker. If it counted, the date would be the 6th and
    // not the 1st of the month.
    for (const auto &r : receipts) {
        insert(QStringLiteral("JHForm"), {{"JHFormNO", r.no}, {"GHSID", "G1"}, {"StockID", ""}, {"CheckerID", r.checker},
                                          {"CheckDate", r.checked}});
        // Room, drug and batch are those of the stock that init() puts into room 1; it is through
        // these three that a stock row and its receipt belong together.
        insert(QStringLiteral("JHFormDetail"), {{"JHFormNo", r.no}, {"MediID", "YA"}, {"UnitID", "HE"}, {"stockid", "1"},
                                                {"Quantity", money("2")}, {"JHPrice", money("5")}, {"BatchNo", "B1"}});
    }
    const Asked a = ask(496);
    QVERIFY2(a.ok, qPrintable(a.failure));
    // A list and not a single value, so that two rows for one batch in one room would be noticed.
    QStringList arrived;
    for (int r = 0; r < a.rows.count(); ++r)
        if (a.rows.text(r, QStringLiteral("库房编号")).trimmed() == QStringLiteral("1")
            && a.rows.text(r, QStringLiteral("品名")) == DrugA && a.rows.text(r, QStringLiteral("生产批号")) == QStringLiteral("B1"))
            arrived << a.rows.text(r, QStringLiteral("到货日期"));
    QCOMPARE(arrived, QStringList{m_month.toString(QStringLiteral("yyyy-MM-dd"))});
}

// The kind has to be refused at both ends: by the routine, with a message, and in the menu, which
// must have no entry for it.
void TestRptStock::kind414Refused()
{
    Msg::Script script;
    QStringList merge;
    QString caption, start, end;
    bool byDate = true;
    RowSet rs;
    QVERIFY(!GetReportINfoKC(1, 414, merge, caption, byDate, rs, start, end, false, QString()));
    // Exactly one message, so the refusal is neither silent nor repeated.
    QCOMPARE(script.texts(), QStringList{QStringLiteral("报表信息错误！！")});
    frmMain *main = frmMain::instance();
    main->SetMenu();
    QVERIFY(!main->menuItem(QStringLiteral("mnuRpt414")));
}

// At the head office room 1 holds 240 片 of A (2 盒 at 5.00), unit level 3.
void TestRptStock::stockSummaryFromTheMenu()
{
    // Kind 41 adds up all rooms, so the stock elsewhere has to go to leave A with 2 boxes instead
    // of 4.
    conn().exec(QStringLiteral("DELETE FROM Stock WHERE StockID <> '1'"));
    Msg::Script script;
    frmMain *main = ReportTestSupport::shownMain();
    QAction *group = main->menuItem(QStringLiteral("mnuReportStock"));
    QVERIFY(group);
    QCOMPARE(group->text(), QStringLiteral("库存报表(&D)"));
    QAction *item = main->menuItem(QStringLiteral("mnuRpt41"));
    QVERIFY(item);
    QCOMPARE(item->text(), QStringLiteral("库存汇总报表(&A)"));
    QVERIFY(item->isEnabled());
    item->trigger();
    // An open report window is registered under its kind, which is how the test gets hold of what
    // the menu opened.
    auto *w = qobject_cast<frmReport *>(WindowRegistry::find(QStringLiteral("ShowReport:41")));
    QVERIFY(w);
    // The summary shows the stock of the moment, so there is no range to pick.
    QVERIFY(!w->dtpStart->isEnabled() && !w->dtpEnd->isEnabled());
    QCOMPARE(w->cboClient->currentText(), QStringLiteral("有库存"));
    // Fetches the shown rows anew at each call, so it can be used again after the refresh. An
    // unknown drug gives an empty value, which reads as a Money of zero.
    const auto cellOf = [&](const QString &header) {
        const RowSet rows = w->shownRows();
        for (int r = 0; r < rows.count(); ++r)
            if (rows.text(r, QStringLiteral("药品名称")) == DrugA)
                return rows.value(r, header);
        return QVariant();
    };
    QCOMPARE(cellOf(QStringLiteral("库存数量")).value<Money>(), m("2"));
    QCOMPARE(cellOf(QStringLiteral("成本金额")).value<Money>(), m("10"));
    // The preview goes to the output hook, so nothing has to be closed on the screen.
    w->toolButton(QStringLiteral("Preview"))->trigger();
    QVERIFY(!m_outputs.isEmpty());
    const QString text = pdfText(std::get<1>(m_outputs.last()), QDir(m_store->env.home()).filePath(QStringLiteral("menu.pdf")));
    QVERIFY2(text.contains(Shop + QStringLiteral("库存报表(库存汇总)")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("合计金额：(元)")) && text.contains(QStringLiteral("10.00")), qPrintable(text));

    // The same report at a branch: no cost figures.
    gShopId = Branch;
    // The window stays open and the shop changes underneath it, so the query must look at the
    // current shop each time it runs.
    w->toolButton(QStringLiteral("Refresh"))->trigger();
    QCOMPARE(cellOf(QStringLiteral("成本价")).value<Money>(), Money());
    QCOMPARE(cellOf(QStringLiteral("成本金额")).value<Money>(), Money());
    // A missing row would read as zero cost too. The unchanged quantity shows that the row is
    // still there and only its cost is hidden.
    QCOMPARE(cellOf(QStringLiteral("库存数量")).value<Money>(), m("2"));
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join(QLatin1Char('|'))));
}

// The stock summary on its landscape page with a maker and a spec as long as
// real ones: the page has room for them, so no cell is cut.
void TestRptStock::stockSummaryPrintsWholeOnALandscapePage()
{
    const QString maker = QStringLiteral("国药集团华康制药(长春)有限公司生物制品分厂");
    const QString spec = QStringLiteral("0.25g×12粒×2板/盒(铝塑包装)");
    // All three drugs have this maker, so the long name appears in each row of the report.
    conn().exec(QStringLiteral("UPDATE Factory SET FactoryName = ? WHERE FactoryID = 'F1'"), {maker});
    conn().exec(QStringLiteral("UPDATE MediInfo SET Spec = ?, FactID = 'F1'"), {spec});
    // The name is put back even when a check returns early, since the record is shared by the
    // whole test class.
    const auto undo = qScopeGuard([&] {
        conn().exec(QStringLiteral("UPDATE Factory SET FactoryName = '华康药厂' WHERE FactoryID = 'F1'"));
    });
    Msg::Script script;
    frmMain *main = ReportTestSupport::shownMain();
    QAction *item = main->menuItem(QStringLiteral("mnuRpt41"));
    QVERIFY(item);
    item->trigger();
    auto *w = qobject_cast<frmReport *>(WindowRegistry::find(QStringLiteral("ShowReport:41")));
    QVERIFY(w);
    w->toolButton(QStringLiteral("Preview"))->trigger();
    QVERIFY(!m_outputs.isEmpty());
    // A reference into the list of outputs: it holds only as long as no further output is added.
    const Rpt::Report &r = std::get<1>(m_outputs.last());
    QVERIFY(r.page.paperWidth > r.page.paperHeight);
    // The report is laid out the way it would be printed and each piece of text is asked whether
    // it was cut, so no PDF has to be read for this.
    const Rpt::PlacedDocument doc = Rpt::paginate(r);
    QVERIFY(!doc.pages.isEmpty());
    QStringList cells, cut;
    for (const Rpt::PlacedPage &page : doc.pages)
        for (const Rpt::DrawnText &t : Rpt::drawnTexts(page)) {
            // Texts from every part of the page are looked at, headings and totals included, and
            // the control's name is noted to find the place in the layout.
            if (t.cut)
                cut << t.control + QStringLiteral(" “") + t.text + QStringLiteral("”");
            // The wanted texts are searched for among the row section's cells only, so a match
            // elsewhere on the page would not do.
            if (t.section == QLatin1String("Section1"))
                cells << t.text;
        }
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    // The list is searched for whole entries, so the maker and the spec must each stand complete
    // in a single cell.
    QVERIFY2(cells.contains(maker) && cells.contains(spec), qPrintable(cells.join(QLatin1Char('|'))));
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join(QLatin1Char('|'))));
}

// The class is declared in this source file, so the code that moc generates for it has to be
// included after it, which the line below does.
QTEST_MAIN(TestRptStock)
#include "tst_rpt_stock.moc"
