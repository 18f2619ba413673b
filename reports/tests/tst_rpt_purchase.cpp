// The purchase report kinds over a small store: suppliers G and H, clients
// K1 and K2, drugs A and B (西药) and C (中成药), rooms 1, 2, the special
// rooms 9999 and 1000 and the gift room Z; checked and unchecked orders,
// receipts, returns, settlements and price changes. Rows and totals per kind,
// the range edges, the supplier drug list that waits for a filter, the
// print-outs read back as PDF text, the record prints, the exports and the
// road from the menu.
#include "DataEnv.h"
#include "DataInitTables.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "LayoutCheck.h"
#include "MessageService.h"
#include "Procedures.h"
#include "PurchaseKindPrints.h"
#include "PurchaseKindsServer.h"
#include "ReportTestSupport.h"
#include "RptPaginate.h"
#include "RptRender.h"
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
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>
#include <functional>
#include <memory>

using StoreFixture::m;

using ReportTestSupport::pdfText;
using ReportTestSupport::column;

namespace {
// The name init() puts into gSysPara.ShopName. The print-out tests expect it directly before the
// report title in the PDF text, as in 康宁药房赠品入库记录, so setting and expectation have to come from
// this one constant.
const QString Shop = QStringLiteral("康宁药房");

// Fetches the connection from the DataEnv singleton on each call instead of keeping a copy. The
// helpers and the tests thereby work on the same connection as the procedures, including after
// reopen() in the time zone tests.
Connection &conn()
{
    return DataEnv::instance().Conn();
}

// One bill line as a test writes it. Quantity and price are decimal texts that m() turns into
// Money, so 3.3333 reaches the store without passing through a double. Room and unit have
// defaults; since the members are filled in order, a line in tablets must spell out its room
// first, as in {"A", "24", "0.05", "1", "PI"}.
struct Line {
    const char *medi;
    const char *qty;
    const char *price;
    // The receipt and return helpers store it with the line, order() ignores it. A room need not
    // stand in StockList: the large-number test uses rooms 3 and 4, which initTestCase() does not
    // create.
    const char *room = "1";
    // HE is the unit behind most lines here, PI the second one, used where a drug must appear in
    // two units at once.
    const char *unit = "HE";
};

// A receipt saved and checked through the receipt window's commands, then
// stamped `at`; left unchecked when asked.
void receipt(const QString &no, const QString &ghs, const QVector<Line> &lines, const QDateTime &at, bool checked = true,
             const QString &order = QString())
{
    // A QCOMPARE that fails in here returns from this helper alone. The test is marked as failed,
    // but its body goes on with whatever the helper had written by then.
    DataEnv &env = DataEnv::instance();
    Connection &c = conn();
    {
        // Header and lines are written in one transaction and committed together. The check below
        // gets a transaction of its own, so an unchecked bill is a fully saved one for which that
        // second step was left out.
        Transaction t(c);
        // The values are positional and must match the order JHFormAdd takes. The first three are
        // the receipt number, the order number, which stays empty for a receipt without an order,
        // and the supplier.
        QVariantList head{no, order, ghs, QString(), QVariant::fromValue(Money()), QStringLiteral("0002"), QString(), 1, 0,
                          at, QStringLiteral("1"), QString(), QStringLiteral("公司进货")};
        QCOMPARE(env.execute(QStringLiteral("JHFormAdd"), head), 0);
        // Every line gets the same batch B1 and the same expiry date. Two lines of one drug
        // therefore differ by room, unit, price or quantity at most, which
        // recordsOfAllRowsPrintedOnce() relies on to have one batch lying in two rooms.
        for (const Line &l : lines)
            Procedures::call(c, QStringLiteral("hsp_JHFormDetailAdd"),
                             {no, QString::fromLatin1(l.medi), QStringLiteral("B1"), QString::fromLatin1(l.unit), QDate(2028, 6, 30),
                              m(l.price).toStored(), m(l.qty).toStored(), QStringLiteral("0002"), 0, QStringLiteral("合格"),
                              QStringLiteral("合格"), QString::fromLatin1(l.room), m("8").toStored()});
        t.commit();
    }
    // Skipping this leaves the checker unset by the check procedure; the reports are expected to
    // pass such a bill over.
    if (checked) {
        Transaction t(c);
        QCOMPARE(env.execute(QStringLiteral("JHFormCheck"), {no, QStringLiteral("0002"), 0}), 0);
        t.commit();
    }
    // The date is written once more at the very end, after the check, so the bill carries exactly
    // `at`, milliseconds included, whatever the two procedures did with the column. For a checked
    // bill this is also an update of a date that may already count in the period sums.
    c.exec(QStringLiteral("UPDATE JHForm SET CreateDate = ? WHERE JHFormNO = ?"), {at, no});
}

// Orders and returns as their windows leave them once checked (or not).
void order(const QString &no, const QString &ghs, const QVector<Line> &lines, const QDateTime &at, bool checked = true)
{
    // The checker is put into the statement text as '0002' or as an empty string; the empty string
    // is what marks the order as unchecked. CreateDate and OrderDate both get the same moment.
    conn().exec(QStringLiteral("INSERT INTO OrderForm (OrderFormNO, GHSID, CreateDate, OrderDate, UserID, CheckerID) "
                               "VALUES (?, ?, ?, ?, '0002', '%1')").arg(checked ? QStringLiteral("0002") : QString()),
                {no, ghs, at, at});
    // Line numbers start at 1: the counter is raised before it is used, inside the braced list,
    // whose items are evaluated from left to right.
    int n = 0;
    for (const Line &l : lines)
        conn().exec(QStringLiteral("INSERT INTO OrderFormDetail (OrderFormNO, MediID, UnitID, OrderPrice, Quantity, LineNo) "
                                   "VALUES (?, ?, ?, ?, ?, ?)"),
                    {no, QString::fromLatin1(l.medi), QString::fromLatin1(l.unit), m(l.price).toStored(), m(l.qty).toStored(), ++n});
}

// Writes the return straight into its two tables, without a procedure. No receipt has to exist for
// the returned drug, and nothing here touches the stock. The line's room goes into thstockid.
void returnBill(const QString &no, const QString &ghs, const QVector<Line> &lines, const QDateTime &at, bool checked = true)
{
    conn().exec(QStringLiteral("INSERT INTO THForm (THFormNO, GHSID, CreateDate, UserID, CheckerID) VALUES (?, ?, ?, '0002', '%1')")
                    .arg(checked ? QStringLiteral("0002") : QString()),
                {no, ghs, at});
    for (const Line &l : lines)
        conn().exec(QStringLiteral("INSERT INTO THFormDetail (THFormNo, MediID, BatchNo, UnitID, THPrice, THQuan, thstockid) "
                                   "VALUES (?, ?, 'B1', ?, ?, ?, ?)"),
                    {no, QString::fromLatin1(l.medi), QString::fromLatin1(l.unit), m(l.price).toStored(), m(l.qty).toStored(),
                     QString::fromLatin1(l.room)});
}

// The checked receipt lines from `from` to before `before`, summed here by
// drug and unit ("drug unit": lines, quantity, amount), from the lines as
// they are stored.
struct LineSums {
    // Counts the lines behind a sum. It tells a sum whose lines cancel out to zero from a sum that
    // has no lines at all.
    qint64 lines = 0;
    // Both are Money, so they add up in whole stored units of 1/10000 and can be compared through
    // raw() without a tolerance.
    Money quantity, amount;
};
// Gives the tests an expectation that does not go through the report's own SQL. Without `period`
// it keeps the lines with from <= date < before, under keys such as "A HE". With `period` the two
// moments are ignored and each line is added once per period number the function returns, under
// keys such as "202503 A HE". The upper end is exclusive, so callers that have an inclusive last
// second pass end.addSecs(1).
QMap<QString, LineSums> receiptLineSums(const QDateTime &from, const QDateTime &before,
                                        const std::function<QString(const QDateTime &)> &period = {})
{
    // The inner join drops lines whose bill is gone, and CheckerID <> '' drops unchecked bills.
    // Dates are compared below in C++ and not in SQL, so the result does not depend on how an
    // engine compares them.
    const RowSet rs = conn().query(QStringLiteral("SELECT D.MediID, D.UnitID, D.JHPrice, D.Quantity, F.CreateDate FROM JHFormDetail D "
                                                  "INNER JOIN JHForm F ON F.JHFormNO = D.JHFormNo WHERE F.CheckerID <> ''"));
    QMap<QString, LineSums> out;
    for (int r = 0; r < rs.count(); ++r) {
        const QVariant date = rs.value(r, 4);
        // A checked bill without a date belongs to no range and to no period.
        if (date.isNull())
            continue;
        const auto add = [&](const QString &key) {
            // The map creates a zero entry at the first line of a key. The reference is used up
            // within this call, before another key can be inserted.
            LineSums &w = out[key + rs.value(r, 0).toString() + QLatin1Char(' ') + rs.value(r, 1).toString()];
            ++w.lines;
            w.quantity += Money::fromStored(rs.value(r, 3));
            // The amount is rounded per line and then summed, not the other way round: 2 × 3.3333
            // = 6.6666 adds 6.67. Rounding the final sum instead could differ by a fen or more
            // from what the bills show.
            w.amount += Money::lineAmount(Money::fromStored(rs.value(r, 2)), Money::fromStored(rs.value(r, 3)));
        };
        const QDateTime at = storedTime(date);
        if (period) {
            // One line may count in several periods: for "2025 202503" it is added under the year
            // and again under the month.
            for (const QString &p : period(at).split(QLatin1Char(' ')))
                add(p + QLatin1Char(' '));
        } else if (at >= from && at < before) {
            add(QString());
        }
    }
    return out;
}

// What the month and year sums should hold, against what they hold: the
// differences as text, empty when they agree (rows of no lines left out).
QString periodSumsDiffer()
{
    // The period function for the sums table: a year is its number, a month is year × 100 + month.
    // A line of 31 March 2025 thus counts in 2025 and in 202503; the two kinds of number cannot
    // collide for present-day dates.
    const QMap<QString, LineSums> wanted = receiptLineSums({}, {}, [](const QDateTime &at) {
        return QStringLiteral("%1 %2").arg(at.date().year()).arg(at.date().year() * 100 + at.date().month());
    });
    const RowSet rs = conn().query(QStringLiteral("SELECT PeriodNo, MediID, UnitID, LineCount, Quantity, Amount FROM JHPeriodSum"));
    QStringList out;
    // Keys found in the table, so that the second pass can name the expected sums that have no row
    // there.
    QSet<QString> seen;
    for (int r = 0; r < rs.count(); ++r) {
        const QString key = rs.value(r, 0).toString() + QLatin1Char(' ') + rs.value(r, 1).toString() + QLatin1Char(' ') + rs.value(r, 2).toString();
        // A key without counted lines yields zero sums. A table row whose lines have all gone may
        // therefore stay, provided its count, quantity and amount have each returned to exactly
        // zero.
        const LineSums w = wanted.value(key);
        seen << key;
        // The raw stored integers are compared, so a difference of 0.0001 is already reported.
        if (rs.value(r, 3).toLongLong() != w.lines || rs.value(r, 4).toLongLong() != w.quantity.raw()
            || rs.value(r, 5).toLongLong() != w.amount.raw())
            out << QStringLiteral("%1: %2/%3/%4, lines hold %5/%6/%7")
                       .arg(key, rs.value(r, 3).toString(), rs.value(r, 4).toString(), rs.value(r, 5).toString())
                       .arg(w.lines)
                       .arg(w.quantity.raw())
                       .arg(w.amount.raw());
    }
    // The first pass sees only rows that exist. This one catches the opposite case, lines that
    // should count in a period for which the table holds no row.
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it)
        if (!seen.contains(it.key()))
            out << it.key() + QStringLiteral(": missing");
    return out.join(QStringLiteral("; "));
}

// Adds a column up in exact stored units; a record set without rows leaves the total at its
// starting value. The parameter hides the imported function column() inside this body.
Money sumOf(const RowSet &rs, const QString &column)
{
    Money total;
    for (int r = 0; r < rs.count(); ++r)
        total += Money::fromStored(rs.value(r, column));
    return total;
}

// The data rows' texts of a column (the total row left out).
QStringList columnTexts(const frmReport &w, const QString &header)
{
    QStringList out;
    const int c = column(w, header);
    // A list without rows and a header the grid does not have both give an empty result.
    if (c < 0 || w.recordset().isEmpty())
        return out;
    // Row 0 holds the headers and the last row the totals, hence the range from 1 to rows() - 2.
    // With the five rooms of kind 26 the grid has seven rows, of which rows 1 to 5 are returned.
    for (int r = 1; r < w.grdData->rows() - 1; ++r)
        out << w.grdData->textMatrix(r, c);
    return out;
}
}

// Qt Test runs the private slots in the order they are declared. initTestCase() builds the store
// and its master data once; init() and cleanup() surround each data row and reset the bills, the
// globals, the windows and the two output hooks. A test writes bills with the helpers above, then
// either asks the report routine directly through query() or drives a real window through open(),
// and looks at what the hooks collected.
class TestRptPurchase : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // A slot with the suffix _data fills the table for the slot of the same name; that slot then
    // runs once per row and reads its values with QFETCH.
    void rowsAndTotals_data();
    void rowsAndTotals();
    void rangeEdges_data();
    void rangeEdges();
    void supplierDrugsWaitForAFilter();
    void printOuts_data();
    void printOuts();
    void recordPrintOfAnAcceptanceRow();
    void exports_data();
    void exports();
    void receiptFromTheMenuAndPreviewed();
    void layoutRowsDelivered();
    void rangeEndsToTheMillisecond_data();
    void rangeEndsToTheMillisecond();
    void warehousingNoticeWhereTheClocksGoBackAtMidnight();
    void unitsOfOneDrugKeptApart();
    void largeAndNegativeLinesSumExactly_data();
    void largeAndNegativeLinesSumExactly();
    void receiptsByDrugOverAnyShareOfTheBills_data();
    void receiptsByDrugOverAnyShareOfTheBills();
    void periodSumsFollowEveryWrite();
    void receiptsByDrugOverMonthsAndYears_data();
    void receiptsByDrugOverMonthsAndYears();
    void receiptsByDrugWhereAMonthStartsAfterMidnight_data();
    void receiptsByDrugWhereAMonthStartsAfterMidnight();
    void drugWithoutClassOrFactory_data();
    void drugWithoutClassOrFactory();
    void summedKindsFilterTheirSums_data();
    void summedKindsFilterTheirSums();
    void printFollowsTheSortedGrid();
    void longBillNumberPrintedWhole();
    void recordsOfAllRowsPrintedOnce();

private:
    // Shows the report window of a kind in the main window and returns it, or null when no such
    // window was registered.
    frmReport *open(int kind);
    // Runs a kind's routine without a window, for tests that care about rows and not about the
    // grid.
    RowSet query(int kind, const QDateTime &start, const QDateTime &end);
    // Renders a report to a PDF in the store's home directory and returns the text read back from
    // it. The name becomes the file name, so two calls with one name use the same path.
    QString printed(const Rpt::Report &report, const QString &name);
    // Writes the common set of bills. Not called by init(), since many tests need a store with
    // their own bills alone.
    void seedBills();

    // The store for the whole run, created in initTestCase() and released in cleanupTestCase().
    // Its home directory also takes the PDFs.
    std::unique_ptr<TestStore> m_store;
    // What modReport put out, in order, as pairs of mode and report. The tests see 3 for a
    // preview, 4 for a print and 5 for an export.
    QList<QPair<int, Rpt::Report>> m_outputs;
    // The record prints and arrival notices, collected apart from m_outputs because they come
    // through the PurchaseKindPrints hook.
    QList<Rpt::Report> m_records;
    // Today, read once at the start of the run, so that bills and the ranges built from it agree
    // even if a test is running while the date changes.
    QDate m_day;
    // Holds the time zone a test has switched to. cleanup() puts the old one back, also after a
    // test that failed or was skipped halfway.
    ZoneSwitch m_zone;
};

// Creates what the bills refer to: units and user, classes, drugs, suppliers, clients and rooms.
// init() does not delete these rows, so whatever a test adds to them stays for the tests after it.
void TestRptPurchase::initTestCase()
{
    m_store = std::make_unique<TestStore>();
    Connection &c = conn();
    // Has to come before the rights are changed below, because the update needs the row of user
    // 0002 to exist.
    StoreFixture::seedUnitsAndUser(c);
    // The receipts below are saved and checked through the procedures, which
    // test their operator's rights.
    c.exec(QStringLiteral("UPDATE Users SET GroupID = '0001' WHERE UserID = '0002'"));
    c.exec(QStringLiteral("INSERT INTO Factory (FactoryID, FactoryName) VALUES ('F1', '华康药厂')"));
    c.exec(QStringLiteral("INSERT INTO MediClass (ClassID, ClassName) VALUES ('C1', '西药')"));
    c.exec(QStringLiteral("INSERT INTO MediClass (ClassID, ClassName) VALUES ('C2', '中成药')"));
    const struct {
        const char *id, *name, *cls;
    } drugs[] = {{"A", "阿莫西林胶囊", "C1"}, {"B", "布洛芬片", "C1"}, {"C", "板蓝根颗粒", "C2"}};
    // The drug is created first and named afterwards by an update. The names are read as UTF-8
    // since they are Chinese; the codes are plain ASCII, for which Latin-1 is enough.
    for (const auto &d : drugs) {
        StoreFixture::addDrug(c, QString::fromLatin1(d.id), {{QStringLiteral("ClassID"), QString::fromLatin1(d.cls)}});
        c.exec(QStringLiteral("UPDATE MediInfo SET MediName = ? WHERE MediID = ?"), {QString::fromUtf8(d.name), QString::fromLatin1(d.id)});
    }
    c.exec(QStringLiteral("INSERT INTO GHS (GHSID, GHSName, LinkMan, Telephone) VALUES ('G', '供货商G', '李四', '8801')"));
    c.exec(QStringLiteral("INSERT INTO GHS (GHSID, GHSName) VALUES ('H', '供货商H')"));
    c.exec(QStringLiteral("INSERT INTO Client (ClientID, ClientName) VALUES ('K1', '客户一')"));
    c.exec(QStringLiteral("INSERT INTO Client (ClientID, ClientName) VALUES ('K2', '客户二')"));
    // Each text is code:name:type and is split at the colons, so a room name must not contain one.
    // The same array of plain texts keeps the five rooms readable on one line.
    for (const char *room : {"1:零售一库:0", "2:储药二库:2", "9999:特殊库房:0", "1000:总部库房:2", "Z:赠品库:3"}) {
        const QStringList p = QString::fromUtf8(room).split(QLatin1Char(':'));
        c.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName, StockType) VALUES (?, ?, ?)"), {p[0], p[1], p[2].toInt()});
    }
    // Some _data slots read the current date themselves, because they need a day without regard to
    // the bills of other tests; the test bodies use this one.
    m_day = QDate::currentDate();
    // Done once for the run. init() renews the windows and the hooks' functions but does not
    // repeat this call.
    PurchaseKindPrints::registerAll();
}

void TestRptPurchase::cleanupTestCase()
{
    m_store.reset();
}

// Runs before every data row, so no test sees the bills or windows of another. Besides the tables
// it sets the program's globals anew, because the report code reads shop, user and rights from
// there.
void TestRptPurchase::init()
{
    // Details go before their headers. Table names cannot be bound as parameters, so they are
    // joined into the text. JHPeriodSum is not in the list: deleting the receipts brings its sums
    // back to zero, and periodSumsDiffer() accepts rows that stand at zero.
    for (const char *table : {"JHFormDetail", "JHForm", "THFormDetail", "THForm", "OrderFormDetail", "OrderForm", "JKForm",
                              "BJForm", "ChangePriceFormDetail", "ChangePriceForm", "Stock"})
        conn().exec(QStringLiteral("DELETE FROM ") + QString::fromLatin1(table));
    gVersion.Edition = 2;
    // Replaces the whole structure before setting the shop name, so a setting changed by an
    // earlier test does not carry over.
    gSysPara = SysParaInfo();
    gSysPara.ShopName = Shop;
    gShopId = QStringLiteral("1000");
    gCurUser = LoginUser();
    gCurUser.UserID = QStringLiteral("0002");
    gCurUser.UserName = QStringLiteral("张三");
    // A string of a hundred 1s gives user 0002 every right up to that position;
    // receiptFromTheMenuAndPreviewed() expects its menu item to be enabled.
    gCurUser.RightIndex = QString(100, QLatin1Char('1'));
    // Cleared first and filled again afterwards, so the registry starts each test without windows
    // left from the last one.
    WindowRegistry::clear();
    modReport::registerWindows();
    m_outputs.clear();
    m_records.clear();
    // The report is copied into the list and can be rendered and inspected after the window has
    // moved on. The record set that comes with it is not kept. The function captures `this`, which
    // is why cleanup() takes it out again.
    modReport::onOutput = [this](int mode, const Rpt::Report &r, const RowSet &) { m_outputs.append({mode, r}); };
    PurchaseKindPrints::onPrint = [this](const Rpt::Report &r) { m_records.append(r); };
}

// Also runs when a test failed or was skipped, so nothing a test switches on may rely on being
// undone in the test's own last lines.
void TestRptPurchase::cleanup()
{
    // The zone tests reopen the connection after switching the zone, so it is reopened once more
    // after switching back. Otherwise the following tests would go on with a session begun under
    // the other zone.
    if (m_zone.restore())
        conn().reopen();
    // Asks first whether a main window exists, because the tests that use query() open none.
    // Deleting it here gives the next test a fresh one.
    if (frmMain::exists())
        delete frmMain::instance();
    WindowRegistry::clear();
    modReport::onOutput = nullptr;
    PurchaseKindPrints::onPrint = nullptr;
}

// Takes the same main window on a second call within a test, so a test may open two kinds one
// after the other. The window is looked up under the key "ShowReport:" plus the kind, for example
// ShowReport:28; a window of another class would come back as null.
frmReport *TestRptPurchase::open(int kind)
{
    frmMain *main = frmMain::instance();
    main->resize(1024, 768);
    // The menu is built before the window is shown and before the report is asked for, the order
    // in which a user would meet them.
    main->SetMenu();
    main->show();
    ShowReport(kind);
    return qobject_cast<frmReport *>(WindowRegistry::find(QStringLiteral("ShowReport:") + QString::number(kind)));
}

// Passes the range as text with whole seconds. An end of 23:59:59 therefore says nothing about
// milliseconds, and it is up to the routine to take in a bill stamped 23:59:59.500.
RowSet TestRptPurchase::query(int kind, const QDateTime &start, const QDateTime &end)
{
    modReport::Call call;
    call.mode = 2;
    call.kind = kind;
    call.start = start.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    call.end = end.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // qFail() marks the test as failed and returns here, unlike the QVERIFY macros. The caller
    // then continues with the record set as it is, and the message names the kind and the
    // routine's own reason.
    if (!modReport::callRoutine(call))
        QTest::qFail(qPrintable(QStringLiteral("kind %1: %2").arg(kind).arg(call.failure)), __FILE__, __LINE__);
    return call.rs;
}

QString TestRptPurchase::printed(const Rpt::Report &report, const QString &name)
{
    return pdfText(report, QDir(m_store->env.home()).filePath(name + QStringLiteral(".pdf")));
}

// Today at ten: every kind's bills, checked beside unchecked ones.
void TestRptPurchase::seedBills()
{
    // One shared moment for all bills, well inside the day, so these bills test selection and sums
    // and leave the range ends to other tests.
    const QDateTime at(m_day, QTime(10, 0));
    // 10 × 5.00 + 4 × 2.50 = 60.00 and a quantity of 14: these are the totals of kinds 11 to 14.
    order(QStringLiteral("DD01"), QStringLiteral("G"), {{"A", "10", "5.00"}, {"B", "4", "2.50"}}, at);
    // Unchecked. If it counted, the order totals would jump by 500.00 and supplier H would appear.
    order(QStringLiteral("DD02"), QStringLiteral("H"), {{"A", "100", "5.00"}}, at, false);
    // The one receipt that names an order. The arrival notices in recordPrintOfAnAcceptanceRow()
    // hang on this link.
    receipt(QStringLiteral("JH01"), QStringLiteral("G"), {{"A", "10", "5.00", "1"}}, at, true, QStringLiteral("DD01"));
    // 2 × 3.3333 = 6.6666: the line rounds to 6.67.
    receipt(QStringLiteral("JH02"), QStringLiteral("H"), {{"C", "2", "3.3333", "2"}}, at);
    // Unchecked, so its 7.00 and its quantity of 7 must stay out. The checked receipts give 50.00
    // + 6.67 + 9.00 + 8.00 + 6.00 = 79.67 and a quantity of 10 + 2 + 1 + 1 + 3 = 17.
    receipt(QStringLiteral("JH03"), QStringLiteral("G"), {{"B", "7", "1.00", "1"}}, at, false);
    // This receipt and the next lie in the special rooms: they count in the sums by drug, class,
    // supplier and room but are missing from the acceptance record.
    receipt(QStringLiteral("JH04"), QStringLiteral("G"), {{"B", "1", "9.00", "9999"}}, at);
    receipt(QStringLiteral("JH05"), QStringLiteral("H"), {{"B", "1", "8.00", "1000"}}, at);
    // Lies in the gift room: 3 × 2.00 = 6.00, the one row of kind 902. It counts in the ordinary
    // receipt sums as well.
    receipt(QStringLiteral("JH06"), QStringLiteral("G"), {{"C", "3", "2.00", "Z"}}, at);
    // The only checked return, 2 × 5.00 = 10.00. TH02 beside it is unchecked and would otherwise
    // add drug C and supplier H to kinds 31 to 34.
    returnBill(QStringLiteral("TH01"), QStringLiteral("G"), {{"A", "2", "5.00", "1"}}, at);
    returnBill(QStringLiteral("TH02"), QStringLiteral("H"), {{"C", "1", "3.00", "2"}}, at, false);
    Connection &c = conn();
    // The three sums fit together, 50 - 30 = 20, and so do those of JK01 below, 100 - 40 = 60. The
    // reports are expected to total the middle one, the settled money.
    c.exec(QStringLiteral("INSERT INTO BJForm (BJFormNO, ClientID, RestMoney, SettleMoney, LastMoney, CreateDate, UserID, CheckerID) "
                          "VALUES ('BJ01', 'K1', ?, ?, ?, ?, '0002', '0002')"),
           {m("50").toStored(), m("30").toStored(), m("20").toStored(), at});
    c.exec(QStringLiteral("INSERT INTO JKForm (JKFormNO, GHSID, RestMoney, SettleMoney, LastMoney, CreateDate, UserID, CheckerID) "
                          "VALUES ('JK01', 'G', ?, ?, ?, ?, '0002', '0002')"),
           {m("100").toStored(), m("40").toStored(), m("60").toStored(), at});
    c.exec(QStringLiteral("INSERT INTO ChangePriceForm (CSPFormNo, CreateDate, UserID, CheckerID) VALUES ('TJ01', ?, '0002', '0002')"),
           {at});
    c.exec(QStringLiteral("INSERT INTO ChangePriceFormDetail (CSPFormNo, MediID, UnitID, OldSalePrice, NewSalePrice) "
                          "VALUES ('TJ01', 'A', 'HE', ?, ?)"),
           {m("12").toStored(), m("11.5").toStored()});
    // Unchecked, with no prices given. It must not be listed beside TJ01 in kind 30.
    c.exec(QStringLiteral("INSERT INTO ChangePriceForm (CSPFormNo, CreateDate, UserID, CheckerID) VALUES ('TJ02', ?, '0002', '')"),
           {at});
    c.exec(QStringLiteral("INSERT INTO ChangePriceFormDetail (CSPFormNo, MediID, UnitID) VALUES ('TJ02', 'B', 'HE')"));
}

// One day of bills: checked bills only, rooms 9999 and 1000 left out of the
// acceptance record, gifts only from the gift room, lines rounded to the fen.
void TestRptPurchase::rowsAndTotals_data()
{
    // `keys` holds the expected values of the column `key` from first to last row, so it fixes the
    // order of the rows too. `total` is compared with the sum of the column `amount` over the
    // rows.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("key");        // a column and its values, in order
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("total");
    QTest::newRow("11 orders by drug") << 11 << "药品编码" << QStringList{"A", "B"} << "小计金额" << "60.00";
    QTest::newRow("12 orders by class") << 12 << "类别编码" << QStringList{"C1"} << "小计金额" << "60.00";
    QTest::newRow("13 orders by supplier") << 13 << "供货商编码" << QStringList{"G"} << "小计金额" << "60.00";
    // The drug is the key here because a single supplier, G, has a checked order; the two rows
    // differ by drug alone.
    QTest::newRow("14 orders by supplier and drug") << 14 << "药品编码" << QStringList{"A", "B"} << "数量" << "14";
    // A 50.00, B 9.00 + 8.00 = 17.00, C 6.67 + 6.00 = 12.67, together 79.67.
    QTest::newRow("21 receipts by drug") << 21 << "药品编码" << QStringList{"A", "B", "C"} << "小计金额" << "79.67";
    QTest::newRow("22 receipts by class") << 22 << "类别编码" << QStringList{"C1", "C2"} << "进货金额" << "79.67";
    QTest::newRow("23 receipts by supplier") << 23 << "供货商编码" << QStringList{"G", "H"} << "进货金额" << "79.67";
    // G delivered A, B and C, H delivered B and C: five pairs, so a supplier's code repeats once
    // per drug.
    QTest::newRow("24 receipts by supplier and drug") << 24 << "供货商编码" << QStringList{"G", "G", "G", "H", "H"}
                                                      << "进货数量" << "17";
    QTest::newRow("31 returns by drug") << 31 << "药品编码" << QStringList{"A"} << "小计金额" << "10.00";
    QTest::newRow("32 returns by class") << 32 << "类别编码" << QStringList{"C1"} << "退货金额" << "10.00";
    QTest::newRow("33 returns by supplier") << 33 << "供货商编码" << QStringList{"G"} << "退货金额" << "10.00";
    QTest::newRow("34 returns by supplier and drug") << 34 << "药品编码" << QStringList{"A"} << "退货数量" << "2";
    QTest::newRow("20 client settlements") << 20 << "结款单号" << QStringList{"BJ01"} << "结款金额" << "30.00";
    // 50.00 + 6.00 + 6.67 = 62.67. This is the 79.67 of the other receipt kinds less the 9.00 and
    // 8.00 lying in rooms 9999 and 1000. The first two receipts are from G, the last from H.
    QTest::newRow("25 acceptance record") << 25 << "入库单号" << QStringList{"JH01", "JH06", "JH02"} << "进货金额"
                                         << "62.67";
    // The room codes sort as text, so 1000 stands before 2. The amounts in this order are 50.00,
    // 8.00, 6.67, 9.00 and 6.00.
    QTest::newRow("26 by stock room") << 26 << "库房编码" << QStringList{"1", "1000", "2", "9999", "Z"} << "进货金额"
                                      << "79.67";
    // In this kind the column 编码 carries the receipt number. The order follows the rooms 1, 1000,
    // 2, 9999 and Z, which is why JH05 comes before JH02.
    QTest::newRow("27 warehousing notice") << 27 << "编码" << QStringList{"JH01", "JH05", "JH02", "JH04", "JH06"} << "数量"
                                           << "17";
    QTest::newRow("29 supplier settlements") << 29 << "结款单号" << QStringList{"JK01"} << "结款金额" << "40.00";
    QTest::newRow("30 price changes") << 30 << "调价单号" << QStringList{"TJ01"} << "新零售价" << "11.50";
    // The same column 编码 again holds a receipt number, and the amount is that of the gift receipt,
    // 3 × 2.00.
    QTest::newRow("902 gifts received") << 902 << "编码" << QStringList{"JH06"} << "金额" << "6.00";
}

// Checks rows and total in one go and that the routine did its work without a message. A kind that
// lets an unchecked bill through fails on the key list or on the total.
void TestRptPurchase::rowsAndTotals()
{
    QFETCH(int, kind);
    QFETCH(QString, key);
    QFETCH(QStringList, keys);
    QFETCH(QString, amount);
    QFETCH(QString, total);
    seedBills();
    // Stands before the query, so messages raised during it are recorded instead of waiting for a
    // click; the last line expects none.
    Msg::Script script;
    const RowSet rs = query(kind, QDateTime(m_day, QTime(0, 0, 1)), QDateTime(m_day, QTime(23, 59, 59)));
    QStringList listed;
    for (int r = 0; r < rs.count(); ++r)
        listed << rs.text(r, key);
    QCOMPARE(listed, keys);
    // parse() gives an optional value. It is opened without a test because the totals are fixed
    // texts from the table above.
    QCOMPARE(sumOf(rs, amount), *Money::parse(total));
    QVERIFY(script.shown().isEmpty());
}

// The ends of a range: 30 includes its end moment, 902 its last day whole,
// 25 lists nothing when every receipt went to the special rooms.
void TestRptPurchase::rangeEdges_data()
{
    // `stamp` is the moment the bills get, `start` and `end` the range asked for, `rows` the
    // number of rows expected. The day lies three days back, so neither the range nor the day
    // after it touches the future.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QDateTime>("stamp");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<int>("rows");
    const QDate d = QDate::currentDate().addDays(-3);
    const QDateTime moment(d, QTime(15, 30, 0));
    // A range of a single second still finds the change made in that second.
    QTest::newRow("30 start = end = the change") << 30 << moment << moment << moment << 1;
    QTest::newRow("30 a second after") << 30 << moment << moment.addSecs(1) << moment.addSecs(1) << 0;
    // The end is given as 00:00:00, almost a day before the stamp of 23:59:59, and the row is
    // expected all the same: for kind 902 the date of the end counts, not its time.
    QTest::newRow("902 last day 23:59:59") << 902 << QDateTime(d, QTime(23, 59, 59)) << QDateTime(d.addDays(-1), QTime(0, 0, 1))
                                           << QDateTime(d, QTime(0, 0, 0)) << 1;
    // The counterpart: one second after the last day has ended, a receipt is out, so the widening
    // to whole days stops at midnight.
    QTest::newRow("902 the day after") << 902 << QDateTime(d.addDays(1), QTime(0, 0, 0)) << QDateTime(d.addDays(-1), QTime(0, 0, 1))
                                       << QDateTime(d, QTime(23, 59, 59)) << 0;
    // Both receipts lie inside the range, so an empty list here can come from the rooms alone.
    QTest::newRow("25 special rooms only") << 25 << moment << QDateTime(d, QTime(0, 0, 1)) << QDateTime(d, QTime(23, 59, 59)) << 0;
    QTest::newRow("21 a range without bills") << 21 << moment << QDateTime(d.addDays(1), QTime(0, 0, 1))
                                              << QDateTime(d.addDays(1), QTime(23, 59, 59)) << 0;
}

// Writes just the bill the kind reads, so the number of rows can be stated exactly.
void TestRptPurchase::rangeEdges()
{
    QFETCH(int, kind);
    QFETCH(QDateTime, stamp);
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    QFETCH(int, rows);
    if (kind == 30) {
        conn().exec(QStringLiteral("INSERT INTO ChangePriceForm (CSPFormNo, CreateDate, UserID, CheckerID) VALUES ('TJ09', ?, '0002', '0002')"),
                    {stamp});
        conn().exec(QStringLiteral("INSERT INTO ChangePriceFormDetail (CSPFormNo, MediID, UnitID) VALUES ('TJ09', 'A', 'HE')"));
    } else if (kind == 902) {
        receipt(QStringLiteral("ZP01"), QStringLiteral("G"), {{"C", "3", "2.00", "Z"}}, stamp);
    } else {
        // One receipt for each of the two special rooms; leaving out one room but not the other
        // would give a row for kind 25.
        receipt(QStringLiteral("JH91"), QStringLiteral("G"), {{"A", "1", "5.00", "9999"}}, stamp);
        receipt(QStringLiteral("JH92"), QStringLiteral("G"), {{"A", "1", "5.00", "1000"}}, stamp);
    }
    Msg::Script script;
    QCOMPARE(query(kind, start, end).count(), rows);
    QVERIFY(script.shown().isEmpty());
}

// Opened from the menu the list is empty; a filter on 供货商名称 lists that
// supplier's drugs, and 刷新 empties it again.
void TestRptPurchase::supplierDrugsWaitForAFilter()
{
    seedBills();
    Msg::Script script;
    frmReport *w = open(28);
    QVERIFY(w);
    // The date box is disabled: this list takes no range, and what limits it is the filter.
    QVERIFY(!w->dtpStart->isEnabled());
    QVERIFY(w->recordset().isEmpty());
    // The columns exist before there are rows. They have to, because the filter needs a field to
    // be chosen by its name while the list is still empty.
    QVERIFY(column(*w, QStringLiteral("供货商名称")) > 0);
    w->cboField->setCurrentIndex(w->cboField->findText(QStringLiteral("供货商名称")));
    w->cboCondition->setCurrentIndex(w->cboCondition->findText(QStringLiteral("等于")));
    w->txtValue->setText(QStringLiteral("供货商G"));
    // Pressed with the mouse and not called as a method, so the button's connection is part of
    // what is tested.
    QTest::mouseClick(w->cmdField, Qt::LeftButton);
    QCOMPARE(columnTexts(*w, QStringLiteral("药品编码")), (QStringList{"A", "B", "C"}));
    // The contact is a property of the supplier and repeats on each of its drugs.
    QCOMPARE(columnTexts(*w, QStringLiteral("联系人")), (QStringList{"李四", "李四", "李四"}));
    w->toolButton(QStringLiteral("Refresh"))->trigger();
    // Refreshing must drop the filter and not repeat it, otherwise the three drugs would still be
    // there.
    QVERIFY(w->recordset().isEmpty());
    QVERIFY(script.shown().isEmpty());
}

// Print-outs beyond the straight layout, previewed from the window.
void TestRptPurchase::printOuts_data()
{
    // `valueBox` is typed into the filter's value box before printing, `shown` and `notShown` are
    // searched in the PDF text, and `modal` says whether the kind's print-out opens as a modal
    // window, for 打印 too.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("valueBox");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("notShown");
    QTest::addColumn<bool>("modal");
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    QTest::newRow("27 by room") << 27 << QString()
                                << QStringList{Shop + "药品内部调拨单", "销售日期：" + day, "零售一库", "储药二库", "特殊库房",
                                               "小计", "合计", "阿莫西林胶囊", "80.00"}
                                << QStringList{"查询条件"} << true;
    // The text of the value box appears in the heading as 供货企业. Room 1 shows receipts of 50.00 and
    // returns of 10.00 side by side.
    QTest::newRow("26 its own columns") << 26 << QStringLiteral("供货商G")
                                        << QStringList{Shop + "按库房汇总表", "开单日期：" + day, "供货企业：供货商G", "库房编码",
                                                       "进货金额", "退货金额", "票数", "零售一库", "50.00", "10.00"}
                                        << QStringList{"查询条件"} << false;
    // No supplier in the store has this name. It need not exist, as the box is printed as typed;
    // what matters is that the heading has room for it.
    const QString longSupplier = QStringLiteral("国药集团华康医药(长春)有限公司第二分公司");
    QTest::newRow("26 a supplier as long as real ones")
        << 26 << longSupplier << QStringList{Shop + "按库房汇总表", "供货企业：" + longSupplier} << QStringList{} << false;
    // The name of drug A must be missing: it was received on the same day, but not into the gift
    // room.
    QTest::newRow("902 gifts") << 902 << QStringLiteral("供货商G")
                               << QStringList{Shop + "赠品入库记录", "入库日期：" + day, "供货企业：供货商G", "板蓝根颗粒", "6.00"}
                               << QStringList{"查询条件", "阿莫西林胶囊"} << false;
    // The plain layout for comparison: it prints the line 查询条件 with the whole range, which the
    // special layouts replace by headings of their own.
    QTest::newRow("23 straight") << 23 << QString()
                                 << QStringList{Shop + "进货报表(按供货商汇总)", "查询条件：从" + day + " 00:00:00 到" + day + " 23:59:59",
                                                "供货商G", "79.67"}
                                 << QStringList{} << false;
}

// Previews and prints one window, then looks at the printed report twice: as text read back from a
// PDF, and as placed items, where cut or colliding fields can be seen that a text search would
// miss.
void TestRptPurchase::printOuts()
{
    QFETCH(int, kind);
    QFETCH(QString, valueBox);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, notShown);
    QFETCH(bool, modal);
    seedBills();
    Msg::Script script;
    frmReport *w = open(kind);
    QVERIFY(w);
    // The filter button is not pressed, so the typed text does not narrow the rows and serves the
    // heading alone.
    w->txtValue->setText(valueBox);
    w->toolButton(QStringLiteral("Preview"))->trigger();
    QCOMPARE(m_outputs.size(), 1);
    QCOMPARE(m_outputs.last().first, 3);
    // A kind without a hook gives null; the && turns that into false, so such kinds are expected
    // to be not modal.
    const modReport::PrintHook *hook = modReport::printHook(kind);
    QCOMPARE(hook && hook->modal, modal);
    // The notice is shown for 打印 as well; the user prints from its window.
    w->toolButton(QStringLiteral("Print"))->trigger();
    QCOMPARE(m_outputs.size(), 2);
    // For a modal kind 打印 ends in mode 3 again, the preview; the others report mode 4.
    QCOMPARE(m_outputs.last().first, modal ? 3 : 4);
    // Reads the output of the second click. The two rows for kind 26 write to the same file name,
    // one after the other.
    const QString text = printed(m_outputs.last().second, QStringLiteral("kind%1").arg(kind));
    for (const QString &s : shown)
        QVERIFY2(text.contains(s), qPrintable(s + QStringLiteral(" missing in:\n") + text));
    for (const QString &s : notShown)
        QVERIFY2(!text.contains(s), qPrintable(s + QStringLiteral(" shown in:\n") + text));
    // The heading's fields print whole, none touching the next; a count of
    // bills prints as a whole number.
    const Rpt::Report &report = m_outputs.last().second;
    // Laid out afresh from the same report, independently of the PDF.
    const Rpt::PlacedDocument doc = Rpt::paginate(report);
    static const QRegularExpression whole(QStringLiteral("^[0-9]+$"));
    for (const Rpt::PlacedPage &page : doc.pages)
        for (const Rpt::DrawnText &t : Rpt::drawnTexts(page)) {
            // Concerns labels alone: data fields may be cut by their column, a heading may not.
            QVERIFY2(!(t.label && t.cut), qPrintable(t.control + QStringLiteral(": ") + t.text));
            // Matches digits from start to end, so a count printed as 2.00 fails.
            if (t.control == QLatin1String("txt票数"))
                QVERIFY2(whole.match(t.text).hasMatch(), qPrintable(t.text));
        }
    // The layout check may report faults of other sorts; those that say touching or overlap are
    // collected, so a failure lists them together.
    QStringList touching;
    for (const QString &f : LayoutCheck::faults(doc, report.page))
        if (f.contains(QLatin1String("touching")) || f.contains(QLatin1String("overlap")))
            touching << f;
    QVERIFY2(touching.isEmpty(), qPrintable(touching.join(QLatin1Char('\n'))));
    QVERIFY(script.shown().isEmpty());
}

// The pop-up of the acceptance record prints a row's record by its receipt
// number, drug and batch, and the order's arrival notice by the order number.
void TestRptPurchase::recordPrintOfAnAcceptanceRow()
{
    seedBills();
    Msg::Script script;
    frmReport *w = open(25);
    // The pop-up menu belongs to the acceptance record. The last line of this test checks that
    // kind 21 has none.
    QVERIFY(w && w->Mnu_print);
    QStringList items;
    for (QAction *a : w->Mnu_print->actions())
        items << a->text();
    QCOMPARE(items, (QStringList{"打印入库验收所有记录", "打印入库验收单条记录", "打印到货通知单全部", "打印到货通知单单条"}));
    // Finds the actions by object name, since the captions above are what the user reads and are
    // compared separately. The spelling of the names must match the window's exactly, capitals
    // included.
    const auto item = [w](const char *name) { return w->Mnu_print->findChild<QAction *>(QString::fromLatin1(name)); };
    // Row 0 is the header, so row 1 is the first record, the receipt JH01.
    w->grdData->setRow(1);
    item("MnuJHdt")->trigger();
    QCOMPARE(m_records.size(), 1);
    // The caption of the report and the title printed on the page are different texts; the page
    // shows 药品入库通知单, as checked below.
    QCOMPARE(m_records.last().caption, QStringLiteral("药品购进验收入库记录"));
    QCOMPARE(m_records.last().data.rowCount(), 1);
    QCOMPARE(m_records.last().data.value(0, QStringLiteral("进货单号")).toString(), QStringLiteral("JH01"));
    const QString text = printed(m_records.last(), QStringLiteral("record"));
    QVERIFY2(text.contains(Shop + QStringLiteral("药品入库通知单")) && text.contains(QStringLiteral("阿莫西林胶囊")),
             qPrintable(text));

    // Every row: one record per receipt line (the total row holds none).
    item("mnuprint")->trigger();
    // One record from before plus one each for JH01, JH06 and JH02.
    QCOMPARE(m_records.size(), 4);
    // Only JH01 came from an order.
    item("mnuPrintOrderall")->trigger();
    QCOMPARE(m_records.size(), 5);
    QCOMPARE(m_records.last().caption, QStringLiteral("药品到货通知单（验收记录）"));
    // On the arrival notice this column holds the order number DD01 and not the receipt number
    // JH01.
    QCOMPARE(m_records.last().data.value(0, QStringLiteral("进货单号")).toString(), QStringLiteral("DD01"));
    QVERIFY(printed(m_records.last(), QStringLiteral("notice")).contains(Shop + QStringLiteral("药品到货通知单（验收记录）")));
    QVERIFY(script.shown().isEmpty());
    QVERIFY(!open(21)->Mnu_print);
}

// The kinds are split by whether 导出 gives an output: three of them do, the other six listed do
// nothing at all.
void TestRptPurchase::exports_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("exported");
    for (int kind : {25, 30, 31})
        QTest::newRow(qPrintable(QString::number(kind))) << kind << true;
    for (int kind : {11, 21, 26, 27, 33, 902})
        QTest::newRow(qPrintable(QString::number(kind))) << kind << false;
}

// For kinds without an export the click must leave no output and raise no message. For the others
// the output has mode 5.
void TestRptPurchase::exports()
{
    QFETCH(int, kind);
    QFETCH(bool, exported);
    seedBills();
    Msg::Script script;
    frmReport *w = open(kind);
    QVERIFY(w);
    w->toolButton(QStringLiteral("OutPut"))->trigger();
    QCOMPARE(m_outputs.size(), exported ? 1 : 0);
    if (exported)
        QCOMPARE(m_outputs.last().first, 5);
    QVERIFY(script.shown().isEmpty());
}

// A receipt of 10 盒 of A at 5.00 from G, checked: 财务报表(&R) › 进货报表(&B) ›
// 按药品汇总报表(&A) lists A with 进货数量 10 and 小计金额 50.00, and 预览
// prints it under the store's title and the range.
void TestRptPurchase::receiptFromTheMenuAndPreviewed()
{
    // Written before the main window exists, so the report finds the receipt at its first reading.
    receipt(QStringLiteral("JH10"), QStringLiteral("G"), {{"A", "10", "5.00", "1"}}, QDateTime(m_day, QTime(9, 30)));
    Msg::Script script;
    // Unlike the other window tests this one goes through the menu items, captions and enabled
    // state included, and does not call ShowReport() itself.
    frmMain *main = ReportTestSupport::shownMain();
    QCOMPARE(main->menuItem(QStringLiteral("mnuReport"))->text(), QStringLiteral("财务报表(&R)"));
    QCOMPARE(main->menuItem(QStringLiteral("mnuReportJH"))->text(), QStringLiteral("进货报表(&B)"));
    QAction *item = main->menuItem(QStringLiteral("mnuRpt21"));
    QCOMPARE(item->text(), QStringLiteral("按药品汇总报表(&A)"));
    QVERIFY(item->isEnabled());
    item->trigger();
    auto *w = qobject_cast<frmReport *>(WindowRegistry::find(QStringLiteral("ShowReport:21")));
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("进货报表(按药品汇总)"));
    QCOMPARE(columnTexts(*w, QStringLiteral("药品编码")), QStringList{QStringLiteral("A")});
    // Both sides are parsed as Money, so the number of decimals the grid shows for a quantity
    // plays no part.
    QCOMPARE(Money::parse(columnTexts(*w, QStringLiteral("进货数量")).first()), Money::parse(QStringLiteral("10")));
    QCOMPARE(columnTexts(*w, QStringLiteral("小计金额")), QStringList{QStringLiteral("50.00")});
    w->toolButton(QStringLiteral("Preview"))->trigger();
    QCOMPARE(m_outputs.size(), 1);
    const QString day = m_day.toString(QStringLiteral("yyyy-MM-dd"));
    const QString text = printed(m_outputs.last().second, QStringLiteral("menu21"));
    QVERIFY2(text.contains(Shop + QStringLiteral("进货报表(按药品汇总)")), qPrintable(text));
    // The window's range when opened from the menu is the whole current day, and the print-out
    // repeats both ends to the second.
    QVERIFY2(text.contains(QStringLiteral("查询条件：从") + day + QStringLiteral(" 00:00:00 到") + day + QStringLiteral(" 23:59:59")),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("阿莫西林胶囊")) && text.contains(QStringLiteral("50.00")), qPrintable(text));
    QVERIFY(script.shown().isEmpty());
}

// Every layout name of the kinds has its delivered style and column rows;
// rows a user changed stay when the delivery runs again.
void TestRptPurchase::layoutRowsDelivered()
{
    Connection &c = conn();
    const QStringList names = PurchaseKindsServer::layoutNames();
    // A fixed number, so a layout dropped from or added to the list is noticed here and has to be
    // confirmed by changing the count.
    QCOMPARE(names.size(), 19);
    for (const QString &name : names) {
        // At least one column row, but exactly one style row: a second style row under one name
        // would leave it open which of them applies.
        QVERIFY2(c.scalar(QStringLiteral("SELECT COUNT(*) FROM formatrpt WHERE RptName = ?"), {name}).toInt() > 0, qPrintable(name));
        QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM FormatRptStyle WHERE RptName = ?"), {name}).toInt(), 1);
    }
    const QString room = QStringLiteral("进货记录明细报表");
    // Stands for a user who widened a column.
    c.exec(QStringLiteral("UPDATE formatrpt SET Width = 2500 WHERE RptName = ? AND ColID = '票数'"), {room});
    // Runs the delivery a second time on a store that already has its rows. It must add what is
    // absent and leave the rest, so the width of 2500 survives and the style row is not doubled.
    PurchaseKindsServer::seedLayouts(c);
    QCOMPARE(c.scalar(QStringLiteral("SELECT Width FROM formatrpt WHERE RptName = ? AND ColID = '票数'"), {room}).toInt(), 2500);
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM FormatRptStyle WHERE RptName = ?"), {room}).toInt(), 1);
}

// Bill windows stamp their bills to the millisecond: the start moment and
// the whole end second belong to the range, on both engines.
void TestRptPurchase::rangeEndsToTheMillisecond_data()
{
    // Two rows per kind: a bill stamped on the first second of the range, and one stamped half a
    // second into its last. Kind 28 is not among them because it takes no dates.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QTime>("stamp");
    for (int kind : {11, 12, 13, 20, 21, 22, 23, 24, 25, 26, 27, 29, 30, 31, 32, 33, 34, 902}) {
        QTest::newRow(qPrintable(QStringLiteral("%1 start").arg(kind))) << kind << QTime(0, 0, 1);
        // 23:59:59.500 is later than the end text 23:59:59. A comparison with <= on that text
        // would lose the bill; it is kept when the range runs up to the next second.
        QTest::newRow(qPrintable(QStringLiteral("%1 end second").arg(kind))) << kind << QTime(23, 59, 59, 500);
    }
}

// Stamps one bill of each sort with the same moment, so whichever kind is asked finds something.
// The second query ends in the second before the stamp: for 23:59:59.500 one second and 500 ms are
// taken off, which gives 23:59:58.000, and for 00:00:01 it gives 00:00:00. The bill must then be
// gone.
void TestRptPurchase::rangeEndsToTheMillisecond()
{
    QFETCH(int, kind);
    QFETCH(QTime, stamp);
    const QDate d = m_day.addDays(-2);
    const QDateTime at(d, stamp);
    // Order, receipts, return, settlements and price change are all checked, so an empty result
    // can be due to the range alone.
    order(QStringLiteral("DD71"), QStringLiteral("G"), {{"A", "1", "5.00"}}, at);
    receipt(QStringLiteral("JH71"), QStringLiteral("G"), {{"A", "1", "5.00", "1"}}, at);
    // The second receipt is for kind 902, which lists the gift room.
    receipt(QStringLiteral("JH72"), QStringLiteral("G"), {{"C", "1", "2.00", "Z"}}, at);
    returnBill(QStringLiteral("TH71"), QStringLiteral("G"), {{"A", "1", "5.00", "1"}}, at);
    Connection &c = conn();
    c.exec(QStringLiteral("INSERT INTO BJForm (BJFormNO, ClientID, CreateDate, UserID, CheckerID) VALUES ('BJ71', 'K1', ?, '0002', '0002')"),
           {at});
    c.exec(QStringLiteral("INSERT INTO JKForm (JKFormNO, GHSID, CreateDate, UserID, CheckerID) VALUES ('JK71', 'G', ?, '0002', '0002')"),
           {at});
    c.exec(QStringLiteral("INSERT INTO ChangePriceForm (CSPFormNo, CreateDate, UserID, CheckerID) VALUES ('TJ71', ?, '0002', '0002')"),
           {at});
    c.exec(QStringLiteral("INSERT INTO ChangePriceFormDetail (CSPFormNo, MediID, UnitID) VALUES ('TJ71', 'A', 'HE')"));
    Msg::Script script;
    QVERIFY(!query(kind, QDateTime(d, QTime(0, 0, 1)), QDateTime(d, QTime(23, 59, 59))).isEmpty());
    // The warehousing notice reads its own rows over the same range.
    if (kind == 27)
        QCOMPARE(PurchaseKindsServer::warehousingNoticeRows(c, d.toString(QStringLiteral("yyyy-MM-dd 00:00:01")),
                                                            d.toString(QStringLiteral("yyyy-MM-dd 23:59:59")))
                     .count(),
                 2);
    // The second after the range is outside it (902 takes whole days).
    if (kind != 902)
        QVERIFY(query(kind, QDateTime(d.addDays(-1), QTime(0, 0, 1)), QDateTime(d, stamp.addSecs(-1).addMSecs(-stamp.msec())))
                    .isEmpty());
    QVERIFY(script.shown().isEmpty());
}

// A drug received in boxes and in tablets: one row per unit, each with its
// exact quantity and its own average price.
void TestRptPurchase::unitsOfOneDrugKeptApart()
{
    const QDateTime at(m_day, QTime(10, 0));
    // The boxes and the tablets come on two orders because an order holds a drug once.
    order(QStringLiteral("DD81"), QStringLiteral("G"), {{"A", "10", "5.00"}}, at);
    order(QStringLiteral("DD82"), QStringLiteral("G"), {{"A", "24", "0.05", "1", "PI"}}, at);
    receipt(QStringLiteral("JH81"), QStringLiteral("G"), {{"A", "10", "5.00", "1"}}, at);
    // Two lines in tablets, in rooms 1 and 2: 24 × 0.05 = 1.20 and 0.5 × 0.07 = 0.035, rounded to
    // 0.04. They share one row with a quantity of 24.5 and 1.24, since the unit separates rows and
    // the room does not.
    receipt(QStringLiteral("JH82"), QStringLiteral("G"), {{"A", "24", "0.05", "1", "PI"}, {"A", "0.5", "0.07", "2", "PI"}}, at);
    returnBill(QStringLiteral("TH81"), QStringLiteral("G"), {{"A", "1", "5.00", "1"}}, at);
    returnBill(QStringLiteral("TH82"), QStringLiteral("G"), {{"A", "3", "0.05", "1", "PI"}}, at);
    const QDateTime from(m_day, QTime(0, 0, 1)), to(m_day, QTime(23, 59, 59));
    // The same three figures have different column names from kind to kind, so each kind brings
    // its own.
    const struct {
        int kind;
        const char *qty, *avg, *amount;
    } kinds[] = {{11, "数量", "平均单价", "小计金额"},     {14, "数量", "平均单价", "小计金额"},
                 {21, "进货数量", "平均进价", "小计金额"}, {24, "进货数量", "平均进价", "进货金额"},
                 {31, "退货数量", "退货单价", "小计金额"}, {34, "退货数量", "退货单价", "退货金额"}};
    for (const auto &k : kinds) {
        const RowSet rs = query(k.kind, from, to);
        QStringList got;
        for (int r = 0; r < rs.count(); ++r)
            got << QStringLiteral("%1 %2 %3").arg(Money::fromStored(rs.value(r, QString::fromUtf8(k.qty))).toString(4),
                                                  Money::fromStored(rs.value(r, QString::fromUtf8(k.avg))).toString(4),
                                                  Money::fromStored(rs.value(r, QString::fromUtf8(k.amount))).toString(2));
        // Sorted as text, because the order of the two units within a drug is not what this test
        // fixes.
        got.sort();
        // Picked by the tens of the kind: returns from 31, receipts from 21, orders below. The
        // average is amount by quantity, for the receipts 1.24 / 24.5 = 0.0506, which is neither
        // of the two line prices.
        const QStringList wanted = k.kind >= 31 ? QStringList{"1.0000 5.0000 5.00", "3.0000 0.0500 0.15"}
                                  : k.kind >= 21 ? QStringList{"10.0000 5.0000 50.00", "24.5000 0.0506 1.24"}
                                                 : QStringList{"10.0000 5.0000 50.00", "24.0000 0.0500 1.20"};
        QCOMPARE(got, wanted);
    }
}

// Lines far beyond 32 bits, negative lines and lines on either side of 2^20
// stored units (where the server engine splits the numbers it sums) add up
// to the lines' own quantities and amounts in every summed kind; so do
// lines beyond ±2^51 stored units, which the split sums cannot hold.
void TestRptPurchase::largeAndNegativeLinesSumExactly_data()
{
    // Each kind runs twice, with and without the two huge lines; `beyondSplit` decides.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("quantity");   // empty: the kind sums amounts only
    QTest::addColumn<QString>("amount");
    QTest::addColumn<bool>("beyondSplit");
    const struct {
        int kind;
        const char *quantity, *amount;
    } kinds[] = {{11, "数量", "小计金额"},     {13, "", "小计金额"},     {14, "数量", "小计金额"},
                 {21, "进货数量", "小计金额"}, {22, "", "进货金额"},     {23, "", "进货金额"},
                 {24, "进货数量", "进货金额"}, {31, "退货数量", "小计金额"}, {32, "", "退货金额"},
                 {33, "", "退货金额"},         {34, "退货数量", "退货金额"}};
    for (const auto &k : kinds) {
        QTest::addRow("kind %d", k.kind) << k.kind << QString::fromUtf8(k.quantity) << QString::fromUtf8(k.amount) << false;
        QTest::addRow("kind %d, lines beyond 2^51", k.kind)
            << k.kind << QString::fromUtf8(k.quantity) << QString::fromUtf8(k.amount) << true;
    }
}

void TestRptPurchase::largeAndNegativeLinesSumExactly()
{
    QFETCH(int, kind);
    QFETCH(QString, quantity);
    QFETCH(QString, amount);
    QFETCH(bool, beyondSplit);
    // 104.8575, 104.8576 and 104.8577 are 2^20 - 1, 2^20 and 2^20 + 1 stored units. The lines of B
    // cancel out: 104.8576 - 104.8577 + 0.0001 = 0, and the amounts 104.86 - 104.86 + 0.00 = 0 as
    // well. B must still be listed, with a quantity of zero.
    QVector<Line> lines{{"A", "12345678.9876", "987.6543", "1"}, {"A", "-3.5", "2.0001", "2"},
                        {"A", "104.8575", "0.01", "3"},         {"B", "104.8576", "1", "1"},
                        {"B", "-104.8577", "1", "2"},           {"B", "0.0001", "0.0001", "3"}};
    // Adds one positive and one negative line, at different prices, so neither the quantities per
    // drug nor the amounts cancel out.
    if (beyondSplit)   // 2^51 + 1 stored units either way
        lines += {{"A", "225179981368.5249", "0.0001", "4"}, {"B", "-225179981368.5249", "0.0003", "4"}};
    const QDateTime at(m_day, QTime(10, 0));
    // An order holds a drug once: a bill for each line.
    for (int i = 0; i < lines.size(); ++i)
        order(QStringLiteral("DD9%1").arg(i), QStringLiteral("G"), {lines.at(i)}, at);
    returnBill(QStringLiteral("TH91"), QStringLiteral("G"), lines, at);
    // Written as they stand: the receipt window refuses negative lines.
    conn().exec(QStringLiteral("INSERT INTO JHForm (JHFormNO, GHSID, StockID, JHMoney, UserID, CheckerID, CreateDate) "
                               "VALUES ('JH91', 'G', '1', 0, '0002', '0002', ?)"),
                {at});
    for (const Line &l : lines)
        conn().exec(QStringLiteral("INSERT INTO JHFormDetail (JHFormNo, MediID, BatchNo, UnitID, JHPrice, Quantity, stockid) "
                                   "VALUES ('JH91', ?, 'B1', ?, ?, ?, ?)"),
                    {QString::fromLatin1(l.medi), QString::fromLatin1(l.unit), m(l.price).toStored(), m(l.qty).toStored(),
                     QString::fromLatin1(l.room)});
    // The expectation is added up from the test's own lines, each amount rounded before it is
    // added, as on a bill.
    QMap<QString, QPair<Money, Money>> wanted;   // drug: quantity, amount
    Money total;
    for (const Line &l : lines) {
        QPair<Money, Money> &w = wanted[QString::fromLatin1(l.medi)];
        w.first += m(l.qty);
        w.second += Money::lineAmount(m(l.price), m(l.qty));
        total += Money::lineAmount(m(l.price), m(l.qty));
    }
    // Guards the test itself: the total is about 12.19 thousand million, or 1.2 × 10^14 stored
    // units, far past 32 bits. Smaller lines put in later would make the test pass without testing
    // anything.
    QVERIFY(total.raw() > (qint64(1) << 40));

    const RowSet rs = query(kind, QDateTime(m_day, QTime(0, 0, 1)), QDateTime(m_day, QTime(23, 59, 59)));
    QCOMPARE(sumOf(rs, amount).raw(), total.raw());
    // The kinds by class and by supplier have no quantity column; for them the total amount is the
    // whole test.
    if (quantity.isEmpty())
        return;
    // One supplier, one unit and two drugs, so the kinds by drug and those by supplier and drug
    // both give two rows.
    QCOMPARE(rs.count(), 2);
    for (int r = 0; r < rs.count(); ++r) {
        const QPair<Money, Money> w = wanted.value(rs.value(r, QStringLiteral("药品编码")).toString());
        QCOMPARE(Money::fromStored(rs.value(r, quantity)).raw(), w.first.raw());
        QCOMPARE(Money::fromStored(rs.value(r, amount)).raw(), w.second.raw());
    }
}

// Receipts by drug sum the same lines whether the range holds few, much or
// most of the receipts (each read its own way on the embedded engine): an
// unchecked bill, a bill without a date and a line whose bill is gone never
// count, and a drug with only such lines is not listed.
void TestRptPurchase::receiptsByDrugOverAnyShareOfTheBills_data()
{
    // Both columns count days back from today, so `first` is the larger number or equal to `last`.
    QTest::addColumn<int>("first");   // days before today
    QTest::addColumn<int>("last");
    QTest::addColumn<QStringList>("rows");
    // A is received in quantities of 1, 2, 4, 8 and 16, so a sum tells which bills were counted:
    // 15 is the first four, without the unchecked 16. B gives 1 + 3 + 1 + 5 = 10 and 2.00 + 10.00
    // + 2.00 + 10.00 = 24.00.
    QTest::newRow("most: four days") << 3 << 0 << QStringList{"A 15.0000 75.00", "B 10.0000 24.00"};
    QTest::newRow("much: three days") << 2 << 0 << QStringList{"A 12.0000 60.00", "B 6.0000 12.00"};
    QTest::newRow("much: the first day") << 3 << 3 << QStringList{"A 3.0000 15.00", "B 4.0000 12.00"};
    // The 16 of A on this day is unchecked, so A disappears from the list and does not show up
    // with zero.
    QTest::newRow("few: today, its only receipt of A unchecked") << 0 << 0 << QStringList{"B 5.0000 10.00"};
}

// Writes the same bills for every row of the table and changes the range alone. Drug C appears in
// three places that must not count: the unchecked JD2, the undated JN1 and the line of JGONE. A C
// in the result thus points to one of them.
void TestRptPurchase::receiptsByDrugOverAnyShareOfTheBills()
{
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QStringList, rows);
    const auto day = [this](int before) { return QDateTime(m_day.addDays(-before), QTime(10, 0)); };
    receipt(QStringLiteral("JA1"), QStringLiteral("G"), {{"A", "1", "5.00"}}, day(3));
    receipt(QStringLiteral("JA2"), QStringLiteral("G"), {{"A", "2", "5.00"}}, day(3));
    receipt(QStringLiteral("JA3"), QStringLiteral("G"), {{"B", "1", "2.00"}}, day(3));
    // 3 × 3.3333 = 9.9999: the line rounds to 10.00.
    receipt(QStringLiteral("JA4"), QStringLiteral("G"), {{"B", "3", "3.3333"}}, day(3));
    receipt(QStringLiteral("JB1"), QStringLiteral("G"), {{"A", "4", "5.00"}}, day(2));
    receipt(QStringLiteral("JB2"), QStringLiteral("G"), {{"B", "1", "2.00"}}, day(2));
    receipt(QStringLiteral("JC1"), QStringLiteral("G"), {{"A", "8", "5.00"}}, day(1));
    receipt(QStringLiteral("JD1"), QStringLiteral("G"), {{"B", "5", "2.00"}}, day(0));
    receipt(QStringLiteral("JD2"), QStringLiteral("G"), {{"A", "16", "5.00"}, {"C", "2", "1.00"}}, day(0), false);
    receipt(QStringLiteral("JN1"), QStringLiteral("G"), {{"C", "1", "1.00"}}, day(0));
    Connection &c = conn();
    // The receipt helper needs a date to save the bill, so it is removed afterwards. The bill
    // stays checked, and the missing date alone keeps it out.
    c.exec(QStringLiteral("UPDATE JHForm SET CreateDate = NULL WHERE JHFormNO = 'JN1'"));
    // A line under a number for which there is no header, as is left when a header is deleted by
    // itself.
    c.exec(QStringLiteral("INSERT INTO JHFormDetail (JHFormNo, MediID, BatchNo, UnitID, JHPrice, Quantity, stockid) "
                          "VALUES ('JGONE', 'C', 'B1', 'HE', ?, ?, '1')"),
           {m("1.00").toStored(), m("7").toStored()});
    Msg::Script script;
    const RowSet rs = query(21, QDateTime(m_day.addDays(-first), QTime(0, 0, 1)), QDateTime(m_day.addDays(-last), QTime(23, 59, 59)));
    QStringList got;
    for (int r = 0; r < rs.count(); ++r)
        got << QStringLiteral("%1 %2 %3").arg(rs.text(r, QStringLiteral("药品编码")),
                                              Money::fromStored(rs.value(r, QStringLiteral("进货数量"))).toString(4),
                                              Money::fromStored(rs.value(r, QStringLiteral("小计金额"))).toString(2));
    QCOMPARE(got, rows);
    QVERIFY(script.shown().isEmpty());
}

// The month and year sums of the receipts follow every way a bill's lines
// can count or stop counting: the check, a rewrite of a checked bill's date,
// lines and header written in bulk and in either order, a line changed,
// moved or deleted, a bill unchecked, renumbered, deleted or left without a
// date, and the data clearing.
void TestRptPurchase::periodSumsFollowEveryWrite()
{
    Connection &c = conn();
    // Builds a moment; without a time it is ten o'clock, for the steps in which the day alone
    // matters.
    const auto at = [](int y, int mo, int d, int h = 10, int mi = 0, int sec = 0) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, sec));
    };
    // Runs one write and compares the whole sums table with the lines at once, so a failure names
    // the write that caused it. The steps build on each other's bills and must keep their order. A
    // failed check returns from this function alone, and the later steps still run.
    const auto step = [&](const char *what, const std::function<void()> &write) {
        write();
        const QString differ = periodSumsDiffer();
        QVERIFY2(differ.isEmpty(), qPrintable(QString::fromUtf8(what) + QStringLiteral(": ") + differ));
    };
    // Writes a header by plain SQL, without the procedures, so the sums have to follow the tables
    // and not a particular way of saving.
    const auto head = [&](const char *no, const QDateTime &date, bool checked) {
        c.exec(QStringLiteral("INSERT INTO JHForm (JHFormNO, GHSID, StockID, JHMoney, UserID, CheckerID, CreateDate) "
                              "VALUES (?, 'G', '1', 0, '0002', '%1', ?)").arg(checked ? QStringLiteral("0002") : QString()),
               {QString::fromLatin1(no), date});
    };
    // Writes lines under a number whether or not its header exists yet.
    const auto lines = [&](const char *no, const QVector<Line> &ls) {
        for (const Line &l : ls)
            c.exec(QStringLiteral("INSERT INTO JHFormDetail (JHFormNo, MediID, BatchNo, UnitID, JHPrice, Quantity, stockid) "
                                  "VALUES (?, ?, 'B1', ?, ?, ?, ?)"),
                   {QString::fromLatin1(no), QString::fromLatin1(l.medi), QString::fromLatin1(l.unit), m(l.price).toStored(),
                    m(l.qty).toStored(), QString::fromLatin1(l.room)});
    };
    // JP1 lies in the last second of March, JP2 in the first second of April. A month boundary off
    // by a second would put a line into the wrong month.
    step("saved, checked and dated by the procedures", [&] {
        receipt(QStringLiteral("JP1"), QStringLiteral("G"), {{"A", "3", "3.3333"}, {"B", "2", "1.50", "2"}}, at(2025, 3, 31, 23, 59, 59));
        receipt(QStringLiteral("JP2"), QStringLiteral("G"), {{"A", "1", "5.00"}}, at(2025, 4, 1, 0, 0, 0), false);
    });
    // The header counts before it has lines, so each line must be added as it arrives. The date is
    // the last second of 2024, and the line with -1.5 must lower the sums.
    step("checked header, then its lines", [&] {
        head("JP3", at(2024, 12, 31, 23, 59, 59), true);
        lines("JP3", {{"A", "2", "4.00"}, {"A", "1", "0.07", "2", "PI"}, {"C", "-1.5", "2.0001"}});
    });
    // The other way round: the lines wait without a bill, and inserting the header has to bring
    // both of them in together. The date is the first moment of 2025.
    step("lines, then their checked header", [&] {
        lines("JP4", {{"B", "4", "1.25"}, {"C", "7", "0.3333", "2"}});
        head("JP4", at(2025, 1, 1, 0, 0, 0), true);
    });
    // Copies the seven lines of three bills at once under batch B9, with twice the quantity and a
    // price higher by 0.0001. Following a single row per statement would miss six of them.
    step("many lines in one statement", [&] {
        c.exec(QStringLiteral("INSERT INTO JHFormDetail (JHFormNo, MediID, BatchNo, UnitID, JHPrice, Quantity, stockid) "
                              "SELECT JHFormNo, MediID, 'B9', UnitID, JHPrice + 1, Quantity * 2, stockid FROM JHFormDetail "
                              "WHERE JHFormNo IN ('JP1', 'JP3', 'JP4')"));
    });
    // 10000 stored units are a quantity of 1. JP2 is unchecked, so this change must leave the sums
    // as they were.
    step("an unchecked bill's line changed", [&] {
        c.exec(QStringLiteral("UPDATE JHFormDetail SET Quantity = Quantity + 10000 WHERE JHFormNo = 'JP2'"));
    });
    // The first update changes both A lines of JP1, batches B1 and B9. The second changes the drug
    // and unit, so the old sum of B in HE has to lose the lines and the sum of C in PI has to gain
    // them.
    step("a checked line's quantity, price, drug and unit changed", [&] {
        c.exec(QStringLiteral("UPDATE JHFormDetail SET Quantity = Quantity + 10000, JHPrice = 12345 WHERE JHFormNo = 'JP1' AND MediID = 'A'"));
        c.exec(QStringLiteral("UPDATE JHFormDetail SET MediID = 'C', UnitID = 'PI' WHERE JHFormNo = 'JP4' AND MediID = 'B'"));
    });
    // The line goes from a checked bill to an unchecked one, so it leaves December 2024 and counts
    // nowhere for now.
    step("a line moved to another bill", [&] {
        c.exec(QStringLiteral("UPDATE JHFormDetail SET JHFormNo = 'JP2' WHERE JHFormNo = 'JP3' AND MediID = 'C' AND BatchNo = 'B1'"));
    });
    // These columns have no part in quantity or amount. The update touches counted lines and must
    // change nothing in the sums.
    step("a line's settled amount written", [&] {
        c.exec(QStringLiteral("UPDATE JHFormDetail SET settlemoney = 10000, THQuan = 10000 WHERE JHFormNo = 'JP1'"));
    });
    // JP1 leaves 202503 and 2025 and enters 202602 and 2026, on the first moment of the month. Old
    // and new period both have to be corrected, for the month and for the year.
    step("a checked bill dated into another month and year", [&] {
        c.exec(QStringLiteral("UPDATE JHForm SET CreateDate = ? WHERE JHFormNO = 'JP1'"), {at(2026, 2, 1, 0, 0, 0)});
    });
    // JP2 now brings in its own lines and the one moved to it before; JP4 takes its lines out
    // while they stay in the table.
    step("the unchecked bill checked, another unchecked", [&] {
        c.exec(QStringLiteral("UPDATE JHForm SET CheckerID = '0002' WHERE JHFormNO = 'JP2'"));
        c.exec(QStringLiteral("UPDATE JHForm SET CheckerID = '' WHERE JHFormNO = 'JP4'"));
    });
    // The lines keep the number JP3, which no header has any longer, so they stop counting
    // although no line was written.
    step("a checked bill renumbered away from its lines", [&] {
        c.exec(QStringLiteral("UPDATE JHForm SET JHFormNO = 'JP5' WHERE JHFormNO = 'JP3'"));
    });
    // Two changes in one step: out of the sums when the date goes, back in under June when it
    // returns.
    step("a checked bill left without a date, then dated again", [&] {
        c.exec(QStringLiteral("UPDATE JHForm SET CreateDate = NULL WHERE JHFormNO = 'JP2'"));
        // Checks the state in between. Looking at the end alone, a date removal that was ignored
        // could be hidden by the second update.
        QVERIFY(periodSumsDiffer().isEmpty());
        c.exec(QStringLiteral("UPDATE JHForm SET CreateDate = ? WHERE JHFormNO = 'JP2'"), {at(2025, 6, 15)});
    });
    // Deleting the header of JP2 leaves its lines behind without a bill; they must stop counting
    // like those of a renumbered one.
    step("one line and one header deleted", [&] {
        c.exec(QStringLiteral("DELETE FROM JHFormDetail WHERE JHFormNo = 'JP1' AND BatchNo = 'B9' AND MediID = 'A'"));
        c.exec(QStringLiteral("DELETE FROM JHForm WHERE JHFormNO = 'JP2'"));
    });
    // JP5 finds its lines again under its old number. The last update then touches every header:
    // JP1 and JP3 were checked already and must not count twice, while JP4 starts to count.
    step("the headers renumbered back and checked in one statement", [&] {
        c.exec(QStringLiteral("UPDATE JHForm SET JHFormNO = 'JP3' WHERE JHFormNO = 'JP5'"));
        c.exec(QStringLiteral("UPDATE JHForm SET CheckerID = '0003'"));
    });
    // Makes sure there is something to clear; with sums already at zero the next step would prove
    // nothing.
    QVERIFY(c.scalar(QStringLiteral("SELECT COUNT(*) FROM JHPeriodSum WHERE LineCount <> 0")).toLongLong() > 0);
    step("the data clearing", [&] { DataInitTables::empty(c, DataInitTables::useData()); });
    // The clearing removes the rows themselves. Rows left at zero would satisfy
    // periodSumsDiffer(), so the number of rows is looked at as well.
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM JHPeriodSum")).toLongLong(), 0);
}

// Receipts by drug over a range of months or years (read from the month
// and year sums with the lines between the range's ends and the nearest
// month starts) give every drug's figures as its lines do.
void TestRptPurchase::receiptsByDrugOverMonthsAndYears_data()
{
    // `start` and `end` are both inclusive to the second. The rows are built around the moments of
    // the bills in the test below, so moving an end by one second takes a particular bill in or
    // out.
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    const auto at = [](int y, int mo, int d, int h, int mi, int sec) { return QDateTime(QDate(y, mo, d), QTime(h, mi, sec)); };
    // The bill of 1 January 2025 00:00:00 is out and the one a second later is in, so January
    // cannot be taken whole from its month sum.
    QTest::newRow("a year from its second second") << at(2025, 1, 1, 0, 0, 1) << at(2025, 12, 31, 23, 59, 59);
    QTest::newRow("a whole year") << at(2025, 1, 1, 0, 0, 0) << at(2025, 12, 31, 23, 59, 59);
    // Leaves out the bill of 31 December 23:59:59, so the year sum must not be used as it stands.
    QTest::newRow("a year but its last second") << at(2025, 1, 1, 0, 0, 0) << at(2025, 12, 31, 23, 59, 58);
    // Starts right after the bill of 15 November 2024 23:59:59 and ends before that of 15 February
    // 2026 00:00:00: part of a month at either end, with whole months and a whole year between.
    QTest::newRow("mid-month over a year's end") << at(2024, 11, 16, 0, 0, 0) << at(2026, 2, 14, 23, 59, 59);
    QTest::newRow("from late in a month to early in one") << at(2025, 1, 20, 8, 0, 0) << at(2025, 3, 10, 23, 59, 59);
    QTest::newRow("one month") << at(2025, 3, 1, 0, 0, 0) << at(2025, 3, 31, 23, 59, 59);
    // Ends just before the bill of 25 March 00:00:00, so the range starts on a month start without
    // reaching the next.
    QTest::newRow("a month less its last week") << at(2025, 3, 1, 0, 0, 0) << at(2025, 3, 24, 23, 59, 59);
    // The one bill inside is the unchecked one of 15 March, so no drug is listed.
    QTest::newRow("half a month") << at(2025, 3, 10, 0, 0, 0) << at(2025, 3, 24, 23, 59, 59);
    QTest::newRow("two years and more") << at(2024, 1, 1, 0, 0, 0) << at(2026, 12, 31, 23, 59, 59);
    QTest::newRow("a range without lines") << at(2023, 1, 1, 0, 0, 0) << at(2023, 12, 31, 23, 59, 59);
}

// Compares report 21 with receiptLineSums(), which adds up the stored lines one by one. The same
// thirteen bills are written for each range; what changes is which of them come from sums and
// which from single lines.
void TestRptPurchase::receiptsByDrugOverMonthsAndYears()
{
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    Connection &c = conn();
    // A bill at each moment, each on drugs and units of its own mix; the
    // one at noon of 15 March is left unchecked.
    const QDateTime moments[] = {
        {QDate(2024, 11, 15), QTime(23, 59, 59)}, {QDate(2024, 12, 31), QTime(23, 59, 59)}, {QDate(2025, 1, 1), QTime(0, 0, 0)},
        {QDate(2025, 1, 1), QTime(0, 0, 1)},      {QDate(2025, 1, 20), QTime(7, 59, 59)},   {QDate(2025, 2, 28), QTime(23, 59, 59)},
        {QDate(2025, 3, 1), QTime(0, 0, 0)},      {QDate(2025, 3, 15), QTime(12, 0, 0)},    {QDate(2025, 3, 25), QTime(0, 0, 0)},
        {QDate(2025, 12, 31), QTime(23, 59, 59)}, {QDate(2026, 1, 1), QTime(0, 0, 0)},      {QDate(2026, 2, 14), QTime(23, 59, 59)},
        {QDate(2026, 2, 15), QTime(0, 0, 0)}};
    // Lines far beyond 32 bits and beyond 2^51 stored units among them
    // (where the server engine's integer sums split the numbers).
    const Line mix[] = {{"A", "3", "3.3333"},          {"B", "1.5", "2.0001", "2"}, {"A", "24", "0.07", "1", "PI"},
                        {"C", "-2", "1.25"},           {"C", "0.0001", "0.0001", "2", "PI"},
                        {"B", "12345678.9876", "98.7654"}, {"A", "225179981368.5249", "0.0001", "2"}};
    // Raised before use, so it runs from 1 to 13. It numbers the bill, picks its lines and
    // multiplies their quantities.
    int n = 0;
    for (const QDateTime &t : moments) {
        const QString no = QStringLiteral("JM%1").arg(++n);
        const bool checked = t.time() != QTime(12, 0);
        c.exec(QStringLiteral("INSERT INTO JHForm (JHFormNO, GHSID, StockID, JHMoney, UserID, CheckerID, CreateDate) "
                              "VALUES (?, 'G', '1', 0, '0002', '%1', ?)").arg(checked ? QStringLiteral("0002") : QString()),
               {no, t});
        for (int i = 0; i < 3; ++i) {
            // Goes round the seven lines: bill 1 takes positions 1, 2 and 3, bill 6 takes 6, 0 and
            // 1. Together with the quantity multiplied by n, neighbouring bills differ, so
            // mistaking one for another shows in the figures.
            const Line &l = mix[(n + i) % 7];
            c.exec(QStringLiteral("INSERT INTO JHFormDetail (JHFormNo, MediID, BatchNo, UnitID, JHPrice, Quantity, stockid) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                   {no, QString::fromLatin1(l.medi), QStringLiteral("B%1").arg(i), QString::fromLatin1(l.unit),
                    m(l.price).toStored(), (m(l.qty) * int64_t(n)).toStored(), QString::fromLatin1(l.room)});
        }
    }
    // The helper's upper end is exclusive: 23:59:59 becomes 00:00:00 of the next day, which takes
    // in the whole last second.
    const QMap<QString, LineSums> wanted = receiptLineSums(start, end.addSecs(1));
    QStringList want, got;
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it)
        want << QStringLiteral("%1 %2 %3").arg(it.key(), it->quantity.toString(4), it->amount.toString(2));
    Msg::Script script;
    const RowSet rs = query(21, start, end);
    // The report shows a unit by its name while the expectation is keyed by its code, so the names
    // are turned back into codes before comparing.
    const RowSet units = c.query(QStringLiteral("SELECT UnitID, UnitName FROM MediUnit"));
    for (int r = 0; r < rs.count(); ++r) {
        QString unit = rs.text(r, QStringLiteral("UnitName"));
        for (int u = 0; u < units.count(); ++u)
            if (units.value(u, 1).toString() == unit)
                unit = units.value(u, 0).toString();
        const Money qty = Money::fromStored(rs.value(r, QStringLiteral("进货数量")));
        const Money amount = Money::fromStored(rs.value(r, QStringLiteral("小计金额")));
        got << QStringLiteral("%1 %2 %3 %4").arg(rs.text(r, QStringLiteral("药品编码")), unit, qty.toString(4), amount.toString(2));
        // The average is taken from the summed amount and quantity, and is zero where the
        // quantities cancel out, since there is nothing to divide by.
        QCOMPARE(Money::fromStored(rs.value(r, QStringLiteral("平均进价"))).raw(), qty.isZero() ? 0 : (amount / qty).raw());
    }
    // The expectation comes out of a map in key order; sorting the report's rows as text makes the
    // two lists comparable.
    got.sort();
    QCOMPARE(got, want);
    QVERIFY(script.shown().isEmpty());
}

// Where the clocks go back at midnight (Asunción, 25 March 2023: 23:59:59
// is followed by 23:00:00 again), the warehousing notice of that day keeps
// a receipt of its last hour, and none of the next day.
void TestRptPurchase::warehousingNoticeWhereTheClocksGoBackAtMidnight()
{
    // The zone has to be set before the connection is reopened, so the new session starts with it.
    // cleanup() undoes both.
    m_zone.set("America/Asuncion");
    QVERIFY(conn().reopen());
    const QDate day(2023, 3, 25);
    // Noon of the day and noon of the next have different offsets from UTC when the change is
    // known to the system's zone data. If they are equal there is no repeated hour to test, so the
    // test is skipped and not failed.
    if (QDateTime(day, QTime(12, 0)).offsetFromUtc() == QDateTime(day.addDays(1), QTime(12, 0)).offsetFromUtc())
        QSKIP("the zone data lack the end of Asunción's summer time of 2023");
    // 23:30 occurs twice on this day. The receipt belongs to the 25th either way, and an end of
    // day found by simply counting on from midnight could lose it.
    receipt(QStringLiteral("JH81"), QStringLiteral("G"), {{"A", "1", "5.00", "1"}}, QDateTime(day, QTime(23, 30)));
    // The first moment of the 26th, the nearest receipt that must stay out.
    receipt(QStringLiteral("JH82"), QStringLiteral("G"), {{"C", "1", "2.00", "Z"}}, QDateTime(day.addDays(1), QTime(0, 0)));
    const RowSet rs = PurchaseKindsServer::warehousingNoticeRows(conn(), QStringLiteral("2023-03-25 00:00:00"),
                                                                 QStringLiteral("2023-03-25 23:59:59"));
    QCOMPARE(rs.count(), 1);
    // Trimmed, so blanks around the code in this print-oriented row do not matter.
    QCOMPARE(rs.text(0, QStringLiteral("药品编码")).trimmed(), QStringLiteral("A"));
}

// Where summer time starts at midnight on a month's first day (Asunción, 1
// October 2023: the clocks went from 00:00 to 01:00), that month starts at
// 01:00; a range whose ends lie near it still gives its own lines' figures.
void TestRptPurchase::receiptsByDrugWhereAMonthStartsAfterMidnight_data()
{
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    const auto at = [](int mo, int d, int h, int mi, int sec) { return QDateTime(QDate(2023, mo, d), QTime(h, mi, sec)); };
    // Takes in the bills 7, 8 and 9, of 10 October, 15 November and 3 December: a quantity of 24
    // and 24 × 2.50 = 60.00. The bills of 1, 3 and 4 October lie after the month start but before
    // the range.
    QTest::newRow("from days after that month start") << at(10, 5, 0, 0, 0) << at(12, 3, 23, 59, 59);
    // Takes in bills 1 to 5, up to 3 October: a quantity of 15 and 37.50. The bill of 4 October is
    // the first one outside.
    QTest::newRow("to days after that month start") << at(8, 28, 0, 0, 0) << at(10, 3, 23, 59, 59);
}

void TestRptPurchase::receiptsByDrugWhereAMonthStartsAfterMidnight()
{
    m_zone.set("America/Asuncion");
    QVERIFY(conn().reopen());
    // Without the change between these two days in the system's zone data the month would start at
    // midnight as usual, and the case would not arise.
    if (QDateTime(QDate(2023, 9, 30), QTime(12, 0)).offsetFromUtc() == QDateTime(QDate(2023, 10, 2), QTime(12, 0)).offsetFromUtc())
        QSKIP("the zone data lack Asunción's summer time of 2023");
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    Connection &c = conn();
    const QDateTime moments[] = {{QDate(2023, 8, 28), QTime(10, 0)},  {QDate(2023, 9, 30), QTime(12, 0)},
                                 {QDate(2023, 10, 1), QTime(1, 0)},   {QDate(2023, 10, 1), QTime(10, 0)},
                                 {QDate(2023, 10, 3), QTime(10, 0)},  {QDate(2023, 10, 4), QTime(10, 0)},
                                 {QDate(2023, 10, 10), QTime(10, 0)}, {QDate(2023, 11, 15), QTime(10, 0)},
                                 {QDate(2023, 12, 3), QTime(10, 0)}};
    // The quantity of a bill equals its number, so a wrong sum hints at which bill was taken in or
    // left out.
    int n = 0;
    for (const QDateTime &t : moments) {
        const QString no = QStringLiteral("JS%1").arg(++n);
        c.exec(QStringLiteral("INSERT INTO JHForm (JHFormNO, GHSID, StockID, JHMoney, UserID, CheckerID, CreateDate) "
                              "VALUES (?, 'G', '1', 0, '0002', '0002', ?)"),
               {no, t});
        c.exec(QStringLiteral("INSERT INTO JHFormDetail (JHFormNo, MediID, BatchNo, UnitID, JHPrice, Quantity, stockid) "
                              "VALUES (?, 'A', 'B1', 'HE', ?, ?, '1')"),
               {no, m("2.50").toStored(), (m("1") * int64_t(n)).toStored()});
    }
    // A single drug in a single unit, so one key holds the whole expectation, and the report must
    // have one row.
    const LineSums wanted = receiptLineSums(start, end.addSecs(1)).value(QStringLiteral("A HE"));
    const RowSet rs = query(21, start, end);
    QCOMPARE(rs.count(), 1);
    QCOMPARE(Money::fromStored(rs.value(0, QStringLiteral("进货数量"))).raw(), wanted.quantity.raw());
    QCOMPARE(Money::fromStored(rs.value(0, QStringLiteral("小计金额"))).raw(), wanted.amount.raw());
}

// A drug without class or maker is listed under empty names on both engines.
void TestRptPurchase::drugWithoutClassOrFactory_data()
{
    // For kinds that list drugs the expected name is that of the drug itself: the row has to be
    // there at all. For kinds by class it is empty, the name of a class that is not set.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    for (int kind : {11, 14, 21, 24, 25, 27, 31, 34})
        QTest::newRow(qPrintable(QString::number(kind))) << kind << QStringLiteral("药品D");
    for (int kind : {12, 22, 32})
        QTest::newRow(qPrintable(QString::number(kind))) << kind << QString();
}

void TestRptPurchase::drugWithoutClassOrFactory()
{
    QFETCH(int, kind);
    QFETCH(QString, name);
    Connection &c = conn();
    // Drugs survive init(), so D is created for the first row of the table and found again by the
    // later ones; adding it twice is avoided.
    if (!c.scalar(QStringLiteral("SELECT MediID FROM MediInfo WHERE MediID = 'D'")).isValid()) {
        StoreFixture::addDrug(c, QStringLiteral("D"), {});
        // Class and maker are set to NULL afterwards, so D has neither, whatever addDrug() filled
        // in.
        c.exec(QStringLiteral("UPDATE MediInfo SET ClassID = NULL, FactID = NULL WHERE MediID = 'D'"));
    }
    const QDateTime at(m_day, QTime(10, 0));
    // An order, a receipt and a return, so that each of the listed kinds has one line of D to
    // show.
    order(QStringLiteral("DD91"), QStringLiteral("G"), {{"D", "2", "3.00"}}, at);
    receipt(QStringLiteral("JH91"), QStringLiteral("G"), {{"D", "2", "3.00", "1"}}, at);
    returnBill(QStringLiteral("TH91"), QStringLiteral("G"), {{"D", "2", "3.00", "1"}}, at);
    Msg::Script script;
    const RowSet rs = query(kind, QDateTime(m_day, QTime(0, 0, 1)), QDateTime(m_day, QTime(23, 59, 59)));
    // A join that demands a class or a maker would drop the row and give 0 here.
    QCOMPARE(rs.count(), 1);
    // An empty expected name selects the class column. Kind 25 is asked first because it names the
    // drug column 品名.
    const QString nameColumn = kind == 25 ? QStringLiteral("品名") : name.isEmpty() ? QStringLiteral("类别名称") : QStringLiteral("药品名称");
    QCOMPARE(rs.text(0, nameColumn), name);
    QVERIFY(script.shown().isEmpty());
}

// The summing kinds filter what they show: their sums.
void TestRptPurchase::summedKindsFilterTheirSums_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("relation");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("keys");
    // The sum of class C1 is 60.00, but its lines are 50.00 and 10.00. A filter applied to lines
    // before summing would find nothing above 55.
    QTest::newRow("12 sum above a line") << 12 << "小计金额" << "大于" << "55" << "类别编码" << QStringList{"C1"};
    // Room 1 has two checked bills, the receipt JH01 and the return TH01. The other rooms have one
    // each, as TH02 in room 2 is unchecked.
    QTest::newRow("26 bills per room") << 26 << "票数" << "大于" << "1" << "库房编码" << QStringList{"1"};
    // The quotes belong to the value. Taken as text it matches no room, and the list must be
    // empty; if part of it acted as a condition, rooms would be listed.
    QTest::newRow("26 a quoted name") << 26 << "库房名称" << "等于" << "1' or '1'='1" << "库房编码" << QStringList{};
    // The same with 含有, where a percent sign is in the value too.
    QTest::newRow("28 a quoted name") << 28 << "供货商名称" << "含有" << "%' or '1'='1" << "药品编码" << QStringList{};
}

// Filters through the window's own controls, then previews, and expects the print data to have
// exactly the rows the grid shows. An empty list still gives one output, with no rows.
void TestRptPurchase::summedKindsFilterTheirSums()
{
    QFETCH(int, kind);
    QFETCH(QString, field);
    QFETCH(QString, relation);
    QFETCH(QString, value);
    QFETCH(QString, key);
    QFETCH(QStringList, keys);
    seedBills();
    Msg::Script script;
    frmReport *w = open(kind);
    QVERIFY(w);
    w->cboField->setCurrentIndex(w->cboField->findText(field));
    w->cboCondition->setCurrentIndex(w->cboCondition->findText(relation));
    w->txtValue->setText(value);
    QTest::mouseClick(w->cmdField, Qt::LeftButton);
    QCOMPARE(columnTexts(*w, key), keys);
    // Changes the box after filtering, to a text with a quote and a backslash. The button is not
    // pressed again, so the preview has to print the rows already listed and cope with the text.
    w->txtValue->setText(QStringLiteral("G'\\"));
    w->toolButton(QStringLiteral("Preview"))->trigger();
    QCOMPARE(m_outputs.size(), 1);
    QCOMPARE(m_outputs.last().second.data.rowCount(), keys.size());
    QVERIFY(script.shown().isEmpty());
}

// What prints lists the rows in the grid's order after a sort.
void TestRptPurchase::printFollowsTheSortedGrid()
{
    seedBills();
    Msg::Script script;
    frmReport *w = open(26);
    QVERIFY(w);
    // The current column decides what the double-click sorts by, so it is set first.
    w->grdData->setCol(column(*w, QStringLiteral("进货金额")));
    w->grdData_DblClick();
    // Taken from the grid after sorting. The test compares print and grid with each other and does
    // not state an order of its own.
    const QStringList shown = columnTexts(*w, QStringLiteral("库房编码"));
    QCOMPARE(shown.size(), 5);
    w->toolButton(QStringLiteral("Preview"))->trigger();
    QCOMPARE(m_outputs.size(), 1);
    QStringList printedRooms;
    for (int r = 0; r < m_outputs.last().second.data.rowCount(); ++r)
        printedRooms << m_outputs.last().second.data.value(r, QStringLiteral("库房编码")).toString();
    QCOMPARE(printedRooms, shown);
    // The record print of the acceptance record reads the sorted row by name.
    frmReport *rec = open(25);
    rec->grdData->setCol(column(*rec, QStringLiteral("入库单号")));
    rec->grdData_DblClick();
    // A second double-click on the same column sorts once more, so the record print is tested on a
    // list that has been reordered twice.
    rec->grdData_DblClick();
    rec->grdData->setRow(1);
    rec->Mnu_print->findChild<QAction *>(QStringLiteral("MnuJHdt"))->trigger();
    QCOMPARE(m_records.size(), 1);
    // Compared with the first row as the grid now shows it. A print that used the row's place
    // before sorting would bring up another receipt.
    QCOMPARE(m_records.last().data.value(0, QStringLiteral("进货单号")).toString(), columnTexts(*rec, QStringLiteral("入库单号")).first());
    // The last row is the total row. It has no receipt behind it, so the count of records must
    // stay at 1.
    rec->grdData->setRow(rec->grdData->rows() - 1);
    rec->Mnu_print->findChild<QAction *>(QStringLiteral("MnuJHdt"))->trigger();
    QCOMPARE(m_records.size(), 1);
    QVERIFY(script.shown().isEmpty());
}

// A settlement bill's 20-character number prints whole.
void TestRptPurchase::longBillNumberPrintedWhole()
{
    // Two letters and eighteen digits. A field too narrow for it would cut the number, and the
    // search in the PDF text would fail.
    const QString no = QStringLiteral("JK202612150000000001");
    const QString bj = QStringLiteral("BJ202612150000000001");
    const QDateTime at(m_day, QTime(10, 0));
    conn().exec(QStringLiteral("INSERT INTO JKForm (JKFormNO, GHSID, CreateDate, UserID, CheckerID) VALUES (?, 'G', ?, '0002', '0002')"),
                {no, at});
    conn().exec(QStringLiteral("INSERT INTO BJForm (BJFormNO, ClientID, CreateDate, UserID, CheckerID) VALUES (?, 'K1', ?, '0002', '0002')"),
                {bj, at});
    Msg::Script script;
    // Kind 29 lists supplier settlements and kind 20 client settlements; both windows are opened
    // in one main window, and the last output belongs to the one just previewed.
    for (int kind : {29, 20}) {
        frmReport *w = open(kind);
        QVERIFY(w);
        w->toolButton(QStringLiteral("Preview"))->trigger();
        const QString text = printed(m_outputs.last().second, QStringLiteral("long%1").arg(kind));
        QVERIFY2(text.contains(kind == 29 ? no : bj), qPrintable(text));
    }
    QVERIFY(script.shown().isEmpty());
}

// One batch of a drug shelved in two rooms is two rows of the acceptance
// record but one record: printing all rows prints it once, and the order's
// arrival notice of that drug once.
void TestRptPurchase::recordsOfAllRowsPrintedOnce()
{
    const QDateTime at(m_day, QTime(10, 0));
    // The order has 10 of A and 2 of B, and the receipt below delivers them fully, A split into 6
    // and 4.
    order(QStringLiteral("DD51"), QStringLiteral("G"), {{"A", "10", "5.00"}, {"B", "2", "1.00"}}, at);
    receipt(QStringLiteral("JH51"), QStringLiteral("G"), {{"A", "6", "5.00", "1"}, {"A", "4", "5.00", "2"}, {"B", "2", "1.00", "1"}},
            at, true, QStringLiteral("DD51"));
    Msg::Script script;
    frmReport *w = open(25);
    QVERIFY(w && w->Mnu_print);
    // The grid keeps the two rooms of A apart, as two rows; the records printed from it are
    // counted separately below.
    QCOMPARE(columnTexts(*w, QStringLiteral("编码")), (QStringList{"A", "A", "B"}));
    w->Mnu_print->findChild<QAction *>(QStringLiteral("mnuprint"))->trigger();
    QStringList records;
    for (const Rpt::Report &r : std::as_const(m_records))
        records << QStringLiteral("%1 lines").arg(r.data.rowCount());
    // The record of A comes once and carries both lines, that of B carries one. Printing per grid
    // row would give three records, two of them the same.
    QCOMPARE(records, (QStringList{"2 lines", "1 lines"}));
    m_records.clear();
    w->Mnu_print->findChild<QAction *>(QStringLiteral("mnuPrintOrderall"))->trigger();
    // One notice for A and one for B, counted from zero because the list was cleared just before.
    QCOMPARE(m_records.size(), 2);
    // The current row alone still prints its record.
    w->grdData->setRow(2);
    // Row 2 is the second line of A. Leaving out repeats applies to printing all rows, so a row
    // chosen by itself still gives its record.
    w->Mnu_print->findChild<QAction *>(QStringLiteral("MnuJHdt"))->trigger();
    QCOMPARE(m_records.size(), 3);
    QVERIFY(script.shown().isEmpty());
}

// Supplies main() with an application object for the widgets. The class is declared in this source
// file and not in a header, so the generated moc code has to be included after it.
QTEST_MAIN(TestRptPurchase)
#include "tst_rpt_purchase.moc"
