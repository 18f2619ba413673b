// The settlement and profit reports over a small store: two suppliers, two
// wholesale clients, three drugs in two classes, checked and unchecked bills
// on days of their own; the kinds' rows through the report routine, the
// print-outs read back as PDF text, and the road from the menu over a
// receipt checked and a counter sale.
#include "Connections.h"
#include "DataEnv.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MessageService.h"
#include "ProfitKindsPrint.h"
#include "ProfitKindsServer.h"
#include "ReportTestSupport.h"
#include "RetailSale.h"
#include "RptRender.h"
#include "StoreFixture.h"
#include "TestSupport.h"
#include "UnitCost.h"
#include "WindowRegistry.h"
#include "frmMain.h"
#include "frmReport.h"
#include "modReport.h"

#include <QAction>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QtTest>
#include <memory>

using StoreFixture::m;

using ReportTestSupport::pdfText;
using ReportTestSupport::column;

namespace {
// Copied into gSysPara.ShopName by init() and expected in front of each report caption, so the
// title checks compare against Shop + caption.
const QString Shop = QStringLiteral("康宁药房");
// The fixture's first day; each scene has a day of its own after it.
const QDate Day0(2026, 3, 10);

// Asks DataEnv for the connection at each call instead of keeping a reference, so nothing here
// depends on when the store was set up.
Connection &conn()
{
    return DataEnv::instance().Conn();
}

// Time stamp counted from Day0: at(5) is 2026-03-15 10:00. Ten o'clock keeps a bill well inside
// its day; the scenes about the edges of a day overwrite the stamp afterwards.
QDateTime at(int day, int hour = 10)
{
    return QDateTime(Day0.addDays(day), QTime(hour, 0, 0));
}

// Converts readable text such as "0.5" to the stored form of an amount, the form that the row
// checks decode again with Money::fromStored.
QVariant money(const char *text)
{
    return m(text).toStored();
}

// The SQL goes through fromUtf8 and the values are bound by position, so the order of args must
// follow the question marks in the statement.
void exec(const char *sql, const QVariantList &args)
{
    conn().exec(QString::fromUtf8(sql), args);
}

// A receipt of one line (price x quantity), settled in part, checked or not.
void receipt(const char *no, const char *ghs, const char *price, const char *qty, const char *settled, bool checked, int day)
{
    // The bill's total is worked out from its single line, so head and line agree: 10 x 10 gives
    // 100.00.
    const Money amount = Money::lineAmount(m(price), m(qty));
    // An unchecked bill is one with an empty CheckerID; the reports are expected to leave such
    // bills out.
    exec("INSERT INTO JHForm (JHFormNO, GHSID, JHMoney, CreateDate, CheckerID, settlemoney) VALUES (?, ?, ?, ?, ?, ?)",
         {no, ghs, amount.toStored(), at(day), checked ? "0002" : "", money(settled)});
    // The settled amount is written to the line as well as to the head. With one line per bill
    // both are equal, and a change to one has to be made in the other.
    exec("INSERT INTO JHFormDetail (JHFormNo, MediID, BatchNo, UnitID, JHPrice, Quantity, stockid, settlemoney) "
         "VALUES (?, 'A', 'B1', 'HE', ?, ?, '1', ?)",
         {no, money(price), money(qty), money(settled)});
}

// The return is stored with a positive amount and is always checked. Report 72 is expected to turn
// the sign: 2 at 10.00 shows as -20.
void supplierReturn(const char *no, const char *ghs, const char *price, const char *qty, int day)
{
    exec("INSERT INTO THForm (THFormNO, GHSID, THMoney, CreateDate, CheckerID) VALUES (?, ?, ?, ?, '0002')",
         {no, ghs, Money::lineAmount(m(price), m(qty)).toStored(), at(day)});
    exec("INSERT INTO THFormDetail (THFormNo, MediID, BatchNo, UnitID, THPrice, THQuan, thstockid) "
         "VALUES (?, 'A', 'B1', 'HE', ?, ?, '1')",
         {no, money(price), money(qty)});
}

// A settlement is a head row without lines. The checked flag decides whether report 71 may count
// it.
void supplierSettlement(const char *no, const char *ghs, const char *settle, const char *erase, bool checked, int day)
{
    exec("INSERT INTO JKForm (JKFormNO, GHSID, SettleMoney, EraseMoney, CreateDate, CheckerID) VALUES (?, ?, ?, ?, ?, ?)",
         {no, ghs, money(settle), money(erase), at(day), checked ? "0002" : ""});
}

// Takes the open amount and the amount paid separately. Report 73 is expected to show the
// difference: 300 open and 100 paid leave 200.
void clientSettlement(const char *no, const char *client, const char *rest, const char *settle, bool checked, int day)
{
    exec("INSERT INTO BJForm (BJFormNO, ClientID, RestMoney, SettleMoney, EraseMoney, CreateDate, CheckerID) "
         "VALUES (?, ?, ?, ?, 0, ?, ?)",
         {no, client, money(rest), money(settle), at(day), checked ? "0002" : ""});
}

// The 片 in one unit of the fixture's drugs: 片, 板 and 盒 (the base unit).
Money tablets(const char *unit)
{
    // Any code other than PI or BA counts as a 盒 of 120, so a new unit needs a branch of its own
    // here. The QByteArray makes the comparison one of contents, not of pointers.
    return QByteArray(unit) == "PI" ? m("1") : QByteArray(unit) == "BA" ? m("12") : m("120");
}

// A checked wholesale sale (or return) of one line: its amount and its
// quantity in `unit` (the quantity in 盒 rounded to four places, as the bill
// keeps it).
void wholesale(const char *no, const char *client, const char *drug, const char *amount, const char *qty, int day,
               const char *unit = "HE")
{
    // Only the head carries the date and the checker; the line below is tied to it by the bill
    // number.
    exec("INSERT INTO BSForm (BSFormNO, ClientID, SaleMoney, CreateDate, CheckerID) VALUES (?, ?, ?, ?, '0002')",
         {no, client, money(amount), at(day)});
    // The unit price is left at 0 and the amount is given outright, so sales figures must come
    // from Amount. The quantity is stored three ways: 7 PI gives Quantity 7, MinConvert 7 and
    // BaseConvert 7 / 120 = 0.0583.
    exec("INSERT INTO BSFormDetail (BSFormNO, MediID, BatchNo, UnitID, BatchPrice, Quantity, Amount, MinConvert, BaseConvert, "
         "stockid) VALUES (?, ?, 'B1', ?, 0, ?, ?, ?, ?, '1')",
         {no, drug, unit, money(qty), money(amount), (m(qty) * tablets(unit)).toStored(),
          (m(qty) * tablets(unit) / m("120")).toStored()});
}

// Amount and quantity are passed as positive numbers; the reports deduct them. The sale's number
// goes into the head, while the line's reference to a sale line is 0, so a return is matched to
// its sale by bill number alone.
void wholesaleReturn(const char *no, const char *client, const char *sale, const char *drug, const char *amount,
                     const char *qty, int day, const char *unit = "HE")
{
    exec("INSERT INTO BTForm (BTFormNO, ClientID, BSFormNO, THMoney, CreateDate, CheckerID) VALUES (?, ?, ?, ?, ?, '0002')",
         {no, client, sale, money(amount), at(day)});
    // Converts the quantity just as wholesale() does. The two must stay alike, or a sale and its
    // return in the same unit would no longer cancel out.
    exec("INSERT INTO BTFormDetail (BTFormNO, BSDetailID, MediID, BatchNo, UnitID, THPrice, THQuantity, THMoney, MinConvert, "
         "BaseConvert, thstockid) VALUES (?, 0, ?, 'B1', ?, 0, ?, ?, ?, ?, '1')",
         {no, drug, unit, money(qty), money(amount), (m(qty) * tablets(unit)).toStored(),
          (m(qty) * tablets(unit) / m("120")).toStored()});
}

// A checked counter sale (or return) of one line in 盒: cost price, quantity
// and the amount the line took.
void counterSale(const char *no, const char *drug, const char *room, const char *saler, const char *cost, const char *qty,
                 const char *amount, int day)
{
    // Room and salesperson are written to the head and to the line. Keep both the same, since the
    // reports by room and by salesperson group on them.
    exec("INSERT INTO SaleForm (SaleFormNo, SaleTime, TotalMoney, SalerID, StockID, CheckerID) VALUES (?, ?, ?, ?, ?, '0002')",
         {no, at(day), money(amount), saler, room});
    // SalePrice is 0, so sales can come only from Amount. The cost follows from CostPrice times
    // Quantity: 15 x 10 gives the 150.00 that margins() expects.
    exec("INSERT INTO SaleFormDetail (SaleFormNo, MediID, BatchNo, UnitID, CostPrice, SalePrice, Quantity, Amount, StockID, "
         "SalerID) VALUES (?, ?, 'B1', 'HE', ?, 0, ?, ?, ?, ?)",
         {no, drug, money(cost), money(qty), money(amount), room, saler});
}

// Mirrors counterSale() in the return tables, with positive figures that the reports deduct. The
// cost goes back too: 2 盒 at 6 take 12.00 off the cost of the day.
void counterReturn(const char *no, const char *drug, const char *room, const char *saler, const char *cost, const char *qty,
                   const char *amount, int day)
{
    // Stamped at 11:00, an hour after the sales that at() places at 10:00, so a return follows its
    // sale within the same day.
    exec("INSERT INTO SaleTHForm (SaleTHFormNo, THTime, THMoney, SalerThID, StockID, CheckerID) VALUES (?, ?, ?, ?, ?, '0002')",
         {no, at(day, 11), money(amount), saler, room});
    exec("INSERT INTO SaleTHFormDetail (SaleTHFormNo, MediID, BatchNo, UnitID, CostPrice, THPrice, Quantity, Amount, THStockID, "
         "THSalerID) VALUES (?, ?, 'B1', 'HE', ?, 0, ?, ?, ?, ?)",
         {no, drug, money(cost), money(qty), money(amount), room, saler});
}

// Mode 2 of the routine over whole fixture days.
RowSet query(int kind, int fromDay, int toDay)
{
    // The routine takes these variables as arguments beside the range; the row checks here use
    // just the row set.
    QStringList merge;
    QString caption;
    bool byDate = true;
    RowSet rs;
    // The range is passed as text to the second, from 00:00:00 of the first day to 23:59:59 of the
    // last. query(kind, 5, 5) therefore covers the whole of day 5.
    QString start = QDateTime(Day0.addDays(fromDay), QTime(0, 0, 0)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QString end = QDateTime(Day0.addDays(toDay), QTime(23, 59, 59)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!GetReportINfoLR(2, kind, merge, caption, byDate, rs, start, end, false))
        return RowSet({QStringLiteral("<query failed>")}, {});
    return rs;
}

// The grid's cell of a column in the row whose key column holds `key`.
QString cell(const frmReport &w, const QString &keyColumn, const QString &key, const QString &header)
{
    // Both columns are looked up by header text. A negative index for the wanted column is
    // reported only once the row has been found, so the message tells a missing column from a
    // missing row.
    const int k = column(w, keyColumn), c = column(w, header);
    for (int r = 1; r < w.grdData->rows(); ++r)
        if (w.grdData->textMatrix(r, k) == key)
            return c < 0 ? QStringLiteral("<no column %1>").arg(header) : w.grdData->textMatrix(r, c);
    // Returned as text in place of a cell, so a failed comparison prints which key was not found.
    // In the menu scene such text does not parse as an amount and turns into -999999.00.
    return QStringLiteral("<no row %1>").arg(key);
}
}

// Runs the report kinds against one store that is filled once and shared by all test functions.
// The scenes are kept apart by date, so a new bill must go on a day no other scene queries, or the
// counts and sums of that day change. Global settings, registered windows and recorded outputs are
// rebuilt by init() before each function and each data row. Row checks go through query(), print
// checks through print() and printed(), and window checks drive a frmReport as a user would.
class TestRptProfit : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void kindRows_data();
    void kindRows();
    void margins_data();
    void margins();
    void classFooterMarginFromTheSums();
    void conditionLine_data();
    void conditionLine();
    void roomsGroupedWhateverTheFilter();
    void receiptAndCounterSaleFromTheMenu();
    // Its bills are not part of initTestCase(); endSecondScene() adds them on days 10 and 11,
    // which the other scenes do not query.
    void endSecondCountsWhole_data();
    void endSecondCountsWhole();

private:
    frmReport *open(int kind);
    Rpt::Report print(int kind, int fromDay, int toDay);
    QString printed(const Rpt::Report &report, const QString &name);

    // Owns the store for the whole run; its home directory also receives the PDF files of
    // printed().
    std::unique_ptr<TestStore> m_store;
    // Filled by the modReport::onOutput hook: the mode, the report and its rows, one entry per
    // output. Tests read the last entry, and some check that there is exactly one.
    QVector<std::tuple<int, Rpt::Report, RowSet>> m_outputs;
};

void TestRptProfit::initTestCase()
{
    // Created before conn() is used, since everything seeded below goes into this store.
    m_store = std::make_unique<TestStore>();
    Connection &c = conn();
    StoreFixture::seedUnitsAndUser(c);
    // 王五 (0003) and 李四 (0004) are the salespeople of the counter bills. Report 85 is searched by
    // these names, so they must differ from each other.
    c.exec(QStringLiteral("INSERT INTO Users (UserID, UserName, Enable, Password) VALUES ('0003', '王五', 1, 'x')"));
    c.exec(QStringLiteral("INSERT INTO Users (UserID, UserName, Enable, Password) VALUES ('0004', '李四', 1, 'x')"));
    c.exec(QStringLiteral("INSERT INTO Factory (FactoryID, FactoryName) VALUES ('F1', '华康药厂')"));
    c.exec(QStringLiteral("INSERT INTO MediClass (ClassID, ClassName) VALUES ('C1', '西药')"));
    c.exec(QStringLiteral("INSERT INTO MediClass (ClassID, ClassName) VALUES ('C2', '中成药')"));
    // Two retail rooms, so that report 1003 has two groups to print. Their names are looked for in
    // the PDF text.
    c.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName, StockType) VALUES ('1', '零售一柜', 0)"));
    c.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName, StockType) VALUES ('2', '零售二柜', 0)"));
    // G serves only the receipt entered in the menu scene, so its 50.00 is not mixed with the
    // fixture receipts of G1 and G2.
    c.exec(QStringLiteral("INSERT INTO GHS (GHSID, GHSName) VALUES ('G', '华北医药')"));
    c.exec(QStringLiteral("INSERT INTO GHS (GHSID, GHSName) VALUES ('G1', '甲供货商')"));
    c.exec(QStringLiteral("INSERT INTO GHS (GHSID, GHSName) VALUES ('G2', '乙供货商')"));
    c.exec(QStringLiteral("INSERT INTO Client (ClientID, ClientName) VALUES ('K1', '甲客户')"));
    c.exec(QStringLiteral("INSERT INTO Client (ClientID, ClientName) VALUES ('K2', '乙客户')"));
    // The cost price of a 盒, as the counter and wholesale take it.
    // D: 12.00 a 盒 of 120 片, 0.10 a 片.
    const struct {
        // boxCost goes to BaseCostPrice and tabletCost to MinCostPrice. Wholesale cost is expected
        // from these prices (9 盒 of A at 5 cost 45), while a counter line brings its own cost
        // price.
        const char *id, *name, *cls, *boxCost, *tabletCost;
    } drugs[] = {{"A", "阿莫西林胶囊", "C1", "5", "0"},
                 {"B", "维生素C片", "C1", "1", "0"},
                 {"C", "板蓝根颗粒", "C2", "15", "0"},
                 {"D", "复方甘草片", "C2", "12", "0.1"}};
    for (const auto &d : drugs) {
        // The drug is added first and named by the UPDATE after it, so the row exists when the
        // name is set. Names are read as UTF-8, codes as Latin-1.
        StoreFixture::addDrug(c, QString::fromLatin1(d.id),
                              {{QStringLiteral("ClassID"), QString::fromLatin1(d.cls)},
                               {QStringLiteral("BaseCostPrice"), money(d.boxCost)},
                               {QStringLiteral("MinCostPrice"), money(d.tabletCost)}});
        c.exec(QStringLiteral("UPDATE MediInfo SET MediName = ? WHERE MediID = ?"),
               {QString::fromUtf8(d.name), QString::fromLatin1(d.id)});
    }

    // Day 0: settlements and what stays open.
    receipt("JH0001", "G1", "10", "10", "40", true, 0);     // 100.00, 40.00 settled
    // Its 30.00 would lift the open receipts of G1 from 60 to 90 if report 72 took unchecked
    // bills.
    receipt("JH0002", "G1", "10", "3", "0", false, 0);      // unchecked: owes nothing yet
    // With the 60.00 still open on JH0001 this leaves 40.00 owed to G1 in total.
    supplierReturn("TH0001", "G1", "10", "2", 0);           // 20.00 back
    supplierSettlement("JK0001", "G1", "40", "0.5", true, 0);
    wholesale("BS0001", "K1", "A", "300", "10", 0);
    wholesaleReturn("BT0001", "K1", "BS0001", "A", "50", "1", 0);
    clientSettlement("BJ0001", "K1", "300", "100", true, 0);
    // Day 1: settlements nobody checked.
    supplierSettlement("JK0002", "G2", "10", "0", false, 1);
    // Day 1 holds nothing but unchecked settlements, so reports 71 and 73 must come out empty
    // there. It has no counter sales either, which the empty rows of 85 and 1003 rely on.
    clientSettlement("BJ0002", "K2", "30", "10", false, 1);
    // Days 2 to 4: one drug each at the counter.
    counterSale("SF0001", "A", "1", "0003", "15", "10", "200", 2);   // 200.00 at a cost of 150.00
    // Sales of 0 make the margin a division by zero unless it is treated apart; margins() expects
    // 0.00 with a profit of -5.00.
    counterSale("SF0002", "B", "1", "0003", "5", "1", "0", 3);       // given away at a cost of 5.00
    counterSale("SF0003", "C", "1", "0003", "12", "10", "100", 4);   // 100.00 at a cost of 120.00
    // Day 5: two classes, 25 % of 100.00 at the counter and 50 % of 300.00 in wholesale.
    counterSale("SF0004", "A", "1", "0003", "7.5", "10", "100", 5);
    // The cost comes from the drug's 15 a 盒: 10 盒 cost 150.00 of 300.00. The amounts differ from
    // those at the counter on purpose of the footer check, as equal sales would make the average
    // of the margins right as well.
    wholesale("BS0002", "K2", "C", "300", "10", 5);
    // Day 6: two rooms and two salespeople, a return deducted.
    counterSale("SF0005", "A", "1", "0003", "6", "10", "100", 6);
    // Leaves A in room 1 with sales of 100 - 20 = 80 and a cost of 60 - 12 = 48, a profit of 32.
    counterReturn("ST0001", "A", "1", "0003", "6", "2", "20", 6);
    // Another room, salesperson and class than the sale above: 50.00 at a cost of 30.00, a profit
    // of 20.00.
    counterSale("SF0006", "C", "2", "0004", "3", "10", "50", 6);
    // Day 7: D in wholesale by the 片, 7 sold and 2 back, whose quantities in
    // 盒 (0.0583 and 0.0167) are not exact; and a 板 (1.20).
    wholesale("BS0003", "K2", "D", "1", "7", 7, "PI");
    // The drug's day: sales 1.00 - 0.30 + 2.00 = 2.70 and cost 0.70 - 0.20 + 1.20 = 1.70 by the 片.
    // From the rounded 盒 quantities at 12.00 it would be 0.6996 - 0.2004 + 1.2 = 1.6992, which the
    // expected figures tell apart.
    wholesaleReturn("BT0003", "K2", "BS0003", "D", "0.3", "2", 7, "PI");
    wholesale("BS0004", "K2", "D", "2", "1", 7, "BA");
    // Day 8 at its first and last second, and day 9 at its first.
    counterSale("SF0007", "B", "2", "0004", "1", "1", "3", 8);
    // With SF0007 it makes 7.00 for day 8. The 100.00 of SF0009 would show at once if the next
    // midnight slipped into the range.
    counterSale("SF0008", "B", "2", "0004", "1", "1", "4", 8);
    counterSale("SF0009", "B", "2", "0004", "1", "1", "100", 9);
    // 100.00 on day 8 against 10.00 on day 9: one bill too many would give 110.
    receipt("JH0003", "G2", "10", "10", "0", true, 8);
    receipt("JH0004", "G2", "10", "1", "0", true, 9);
    supplierSettlement("JK0003", "G2", "10", "0", true, 8);
    supplierSettlement("JK0004", "G2", "1", "0", true, 9);
    // The helpers stamp bills at 10:00, so the edge times are set afterwards by the updates below.
    const QDateTime first(Day0.addDays(8), QTime(0, 0, 0)), last(Day0.addDays(8), QTime(23, 59, 59));
    const QDateTime next(Day0.addDays(9), QTime(0, 0, 0));
    // The first entry spells out std::tuple to fix the element type; the braced ones after it
    // convert to that type. Only head tables are updated, as the fixture's lines carry no date.
    // The placeholders are numbered, so %3 may stand before %2, but the bound values follow the
    // question marks: time first, then number.
    for (const auto &[table, noColumn, timeColumn, no, when] :
         {std::tuple{"SaleForm", "SaleFormNo", "SaleTime", "SF0007", first}, {"SaleForm", "SaleFormNo", "SaleTime", "SF0008", last},
          {"SaleForm", "SaleFormNo", "SaleTime", "SF0009", next}, {"JHForm", "JHFormNO", "CreateDate", "JH0003", last},
          {"JHForm", "JHFormNO", "CreateDate", "JH0004", next}, {"JKForm", "JKFormNO", "CreateDate", "JK0003", first},
          {"JKForm", "JKFormNO", "CreateDate", "JK0004", next}})
        c.exec(QStringLiteral("UPDATE %1 SET %3 = ? WHERE %2 = ?").arg(QLatin1String(table), QLatin1String(noColumn),
                                                                        QLatin1String(timeColumn)),
               {when, QLatin1String(no)});
}

// Rows added by the menu scene and by endSecondScene() stay in the store until this point; nothing
// removes them between tests.
void TestRptProfit::cleanupTestCase()
{
    m_store.reset();
}

void TestRptProfit::init()
{
    // Clearing comes before registering, so windows left by an earlier test cannot be found in
    // place of new ones.
    WindowRegistry::clear();
    modReport::registerWindows();
    // The print routines are registered after the windows and before any test calls print() or
    // presses Preview.
    ProfitKindsPrint::registerAll();
    gVersion.Edition = 2;
    // Assigning a fresh SysParaInfo drops whatever an earlier test changed; the shop name has to
    // be set after it.
    gSysPara = SysParaInfo();
    gSysPara.ShopName = Shop;
    gShopId = QStringLiteral("1000");
    gCurUser = LoginUser();
    gCurUser.UserID = QStringLiteral("0002");
    // One hundred '1' characters. The menu scene checks that its two report items are enabled for
    // this user.
    gCurUser.RightIndex = QString(100, QLatin1Char('1'));
    m_outputs.clear();
    // Copies each output into m_outputs, where the tests read it. The lambda holds this, which is
    // why cleanup() takes the hook out again.
    modReport::onOutput = [this](int mode, const Rpt::Report &r, const RowSet &rows) { m_outputs.append({mode, r, rows}); };
}

void TestRptProfit::cleanup()
{
    // Most tests do not open the main window, so it is asked for before being deleted. The
    // deletion comes before the registry is cleared.
    if (frmMain::exists())
        delete frmMain::instance();
    WindowRegistry::clear();
    modReport::onOutput = nullptr;
}

frmReport *TestRptProfit::open(int kind)
{
    return ReportTestSupport::openReport(kind);
}

// Mode 2 and then mode 4 of the routine over whole fixture days.
Rpt::Report TestRptProfit::print(int kind, int fromDay, int toDay)
{
    // The same argument variables serve both calls below, so whatever mode 2 leaves in them is
    // what mode 4 receives.
    QStringList merge;
    // The catalogue's caption is passed in, as the printed title is checked to be the shop name
    // followed by the caption.
    QString caption = ReportKinds::catalogued(kind)->caption;
    bool byDate = true;
    RowSet rs;
    QString start = QDateTime(Day0.addDays(fromDay), QTime(0, 0, 0)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QString end = QDateTime(Day0.addDays(toDay), QTime(23, 59, 59)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Mode 2 must run first, because the rows it fetches are the ones handed to mode 4. A failure
    // in either call returns an empty Report, whose missing rows or controls the callers then
    // notice.
    if (!GetReportINfoLR(2, kind, merge, caption, byDate, rs, start, end, false))
        return Rpt::Report();
    // The rows as the window holds them: amounts as Money.
    rs = std::move(rs).withMoney(ReportKinds::find(kind)->definition.moneyColumns);
    // The report does not come back through an argument but through the onOutput hook, hence the
    // check that something was recorded.
    if (!GetReportINfoLR(4, kind, merge, caption, byDate, rs, start, end, false) || m_outputs.isEmpty())
        return Rpt::Report();
    return std::get<1>(m_outputs.last());
}

// The name becomes the PDF's file name in the store's home directory. Callers give each print-out
// its own, such as condition71, so one does not replace another.
QString TestRptProfit::printed(const Rpt::Report &report, const QString &name)
{
    return pdfText(report, QDir(m_store->env.home()).filePath(name + QStringLiteral(".pdf")));
}

// Each kind over its day: the rows, and the figures of one row.
void TestRptProfit::kindRows_data()
{
    // The day is both start and end of the range, and rows is the count before filtering. An empty
    // keyColumn means that the count is all there is to check.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("keyColumn");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("figures");   // column=amount

    QTest::newRow("71 paid to a supplier") << 71 << 0 << 1 << "供货商编码" << "G1"
                                           << QStringList{"供货商名称=甲供货商", "结款金额=40", "抹零金额=0.5"};
    QTest::newRow("71 unchecked only") << 71 << 1 << 0 << "" << "" << QStringList();
    // 100.00 less the 40.00 settled leaves 60, the return takes off 20, and 40 remains. The
    // unchecked JH0002 must not appear in the sum.
    QTest::newRow("72 receipt of 100.00 settled 40.00, a return")
        << 72 << 0 << 1 << "供货商编码" << "G1"
        << QStringList{"供货商名称=甲供货商", "进货应结金额=60", "退货应结金额=-20", "合计应结金额=40"};
    QTest::newRow("73 paid by a client") << 73 << 0 << 1 << "批发单据号" << "BJ0001"
                                         << QStringList{"客户名称=甲客户", "应结金额=300", "结款金额=100", "剩余金额=200"};
    QTest::newRow("73 unchecked only") << 73 << 1 << 0 << "" << "" << QStringList();
    // 300 sold less 50 returned. The 100.00 that BJ0001 settled on the same day does not lower the
    // figure.
    QTest::newRow("74 a return negative")
        << 74 << 0 << 1 << "客户编码" << "K1"
        << QStringList{"客户名称=甲客户", "销售应结帐款=300", "退货应结帐款=-50", "应结帐款=250"};
    // C was sold in wholesale only, so its counter sales are 0 and the totals equal the wholesale
    // figures: 300 - 150 = 150, which is 50 % of 300. The second row of the day is A.
    QTest::newRow("81 retail and wholesale by drug")
        << 81 << 5 << 2 << "药品编码" << "C"
        << QStringList{"药品类别=中成药", "批发金额=300", "批发成本金额=150", "销售金额=0", "合计销售金额=300",
                       "合计成本金额=150", "利润=150", "毛利率=50"};
    // The counter side of the same day: 10 盒 of A at a cost of 7.5 are 75 of 100.
    QTest::newRow("82 by class") << 82 << 5 << 2 << "类别编码" << "C1"
                                 << QStringList{"零售销售金额=100", "零售成本=75", "合计销售金额=100", "利润=25", "毛利率=25"};
    // 10 盒 sold and 1 returned leave 9, at 5 a cost of 45. Sales are 250, the profit 205, and 205
    // / 250 is 82 %.
    QTest::newRow("84 wholesale, a return deducted")
        << 84 << 0 << 1 << "药品编码" << "A"
        << QStringList{"批发金额=250", "批发成本金额=45", "利润=205", "毛利率=82"};
    // Profit 2.7 - 1.7 = 1, and 1 / 2.7 rounds to 37.04 %. Reports 81 and 82 below must reach the
    // same cost from the same bills.
    QTest::newRow("84 by the 片 and the 板") << 84 << 7 << 1 << "药品编码" << "D"
                                            << QStringList{"批发金额=2.7", "批发成本金额=1.7", "利润=1", "毛利率=37.04"};
    QTest::newRow("81 by the 片 and the 板")
        << 81 << 7 << 1 << "药品编码" << "D" << QStringList{"批发成本金额=1.7", "合计成本金额=1.7", "利润=1", "毛利率=37.04"};
    QTest::newRow("82 by the 片 and the 板") << 82 << 7 << 1 << "类别编码" << "C2"
                                            << QStringList{"批发成本金额=1.7", "利润=1", "毛利率=37.04"};
    // JK0003 lies exactly on the start of the range and counts; JK0004, worth 1, lies on the next
    // midnight and does not.
    QTest::newRow("71 at the first second") << 71 << 8 << 1 << "供货商编码" << "G2" << QStringList{"结款金额=10"};
    QTest::newRow("72 at the last second") << 72 << 8 << 1 << "供货商编码" << "G2" << QStringList{"进货应结金额=100"};
    // 3 from the first second and 4 from the last. A sum of 3 or 4 would mean that one edge was
    // cut off, 107 that the next day came in.
    QTest::newRow("83 at both ends of the day") << 83 << 8 << 1 << "药品编码" << "B" << QStringList{"销售金额=7"};
    QTest::newRow("85 at both ends of the day") << 85 << 8 << 1 << "销售员" << "李四" << QStringList{"销售金额=7"};
    QTest::newRow("1003 at both ends of the day") << 1003 << 8 << 1 << "货位编码" << "2" << QStringList{"销售金额=7"};
    // Unlike the net figures of report 1003, sales and returns stand in columns of their own here:
    // 100, 20 and the 80 left of them.
    QTest::newRow("85 per salesperson, returns deducted")
        << 85 << 6 << 2 << "销售员" << "王五"
        << QStringList{"销售金额=100", "退货金额=20", "实际销售金额=80", "成本金额=48", "利润=32"};
    QTest::newRow("85 the other salesperson") << 85 << 6 << 2 << "销售员" << "李四"
                                              << QStringList{"销售金额=50", "成本金额=30", "利润=20"};
    // The room code alone finds one row, because room 1 sold a single class on day 6. With a
    // second class the filter in kindRows() would match two rows and fail.
    QTest::newRow("1003 by room and class") << 1003 << 6 << 2 << "货位编码" << "1"
                                            << QStringList{"货位名称=零售一柜", "药品类别=西药", "销售金额=80", "成本金额=48",
                                                           "利润=32"};
    QTest::newRow("85 without sales") << 85 << 1 << 0 << "" << "" << QStringList();
    QTest::newRow("1003 without sales") << 1003 << 1 << 0 << "" << "" << QStringList();
}

void TestRptProfit::kindRows()
{
    QFETCH(int, kind);
    QFETCH(int, day);
    QFETCH(int, rows);
    QFETCH(QString, keyColumn);
    QFETCH(QString, key);
    QFETCH(QStringList, figures);
    // Stands before the query so that a message shown during it is recorded; the check below wants
    // none.
    Msg::Script script;
    const RowSet rs = query(kind, day, day);
    QCOMPARE(rs.count(), rows);
    QVERIFY(script.shown().isEmpty());
    // For the empty reports the count has said everything, and there is no row to look up.
    if (keyColumn.isEmpty())
        return;
    const RowSet row = rs.filtered(keyColumn, key);
    QCOMPARE(row.count(), 1);
    // Amount columns arrive in stored form and are decoded before comparing; the others are
    // compared as text. The plain form drops trailing zeros, which is why the table says 40 and
    // 0.5 and not 40.00 and 0.50.
    const QStringList money = ReportKinds::find(kind)->definition.moneyColumns;
    for (const QString &f : figures) {
        // Each entry is split at the equals sign: 利润=32 gives the column 利润 and the wanted text
        // 32.
        const QString col = f.section(QLatin1Char('='), 0, 0);
        const QString want = f.section(QLatin1Char('='), 1);
        const QString got = money.contains(col) ? Money::fromStored(row.value(0, col)).toPlainString() : row.text(0, col);
        QVERIFY2(got == want, qPrintable(col + QStringLiteral(": ") + got + QStringLiteral(" != ") + want));
    }
}

// The margin of one drug's counter sales: profit over sales to two
// decimals, 0 without sales, negative below cost.
void TestRptProfit::margins_data()
{
    QTest::addColumn<int>("day");
    QTest::addColumn<QString>("drug");
    QTest::addColumn<QString>("sales");
    QTest::addColumn<QString>("cost");
    QTest::addColumn<QString>("profit");
    QTest::addColumn<QString>("margin");
    // Profit 200 - 150 = 50, and 50 / 200 is 25 %. The texts carry two decimals because margins()
    // formats with toString(2).
    QTest::newRow("200.00 at 150.00") << 2 << "A" << "200.00" << "150.00" << "50.00" << "25.00";
    QTest::newRow("sales 0") << 3 << "B" << "0.00" << "5.00" << "-5.00" << "0.00";
    QTest::newRow("cost above sales") << 4 << "C" << "100.00" << "120.00" << "-20.00" << "-20.00";
}

void TestRptProfit::margins()
{
    QFETCH(int, day);
    QFETCH(QString, drug);
    QFETCH(QString, sales);
    QFETCH(QString, cost);
    QFETCH(QString, profit);
    QFETCH(QString, margin);
    // Days 2 to 4 have no wholesale, so the report over both trades (81) and the retail one (83)
    // must give the same figures.
    for (int kind : {81, 83}) {
        const RowSet row = query(kind, day, day).filtered(QStringLiteral("药品编码"), drug);
        QCOMPARE(row.count(), 1);
        const auto text = [&](const char *col) { return Money::fromStored(row.value(0, QString::fromUtf8(col))).toString(2); };
        QCOMPARE(text("销售金额"), sales);
        QCOMPARE(text("销售成本金额"), cost);
        QCOMPARE(text("利润"), profit);
        QCOMPARE(text("毛利率"), margin);
    }
    // The margin takes profit first and sales second. Printed with four places it shows that
    // rounding stops at two: 1 / 3 is 33.3300, not 33.3333.
    QCOMPARE(ProfitKindsServer::margin(m("1"), m("3")).toString(4), QStringLiteral("33.3300"));
    QCOMPARE(ProfitKindsServer::margin(m("-2"), m("3")).toString(4), QStringLiteral("-66.6700"));
}

// 25.00 % on 100.00 and 50.00 % on 300.00: 175.00 of 400.00 is 43.75 %, not
// the rows' average 37.50 %.
void TestRptProfit::classFooterMarginFromTheSums()
{
    Msg::Script script;
    // Day 5 gives one row for each class, which makes the two ways of reckoning the footer margin
    // come out differently.
    const Rpt::Report report = print(82, 5, 5);
    QCOMPARE(report.data.rowCount(), 2);
    Rpt::Report copy = report;
    // Reads the footer's caption from the report itself, before any rendering; the PDF text is
    // checked after it.
    QCOMPARE(copy.control(QStringLiteral("FunSection5毛利率")).caption, QStringLiteral("43.75"));
    const QString text = printed(report, QStringLiteral("class"));
    // The wrong figure is ruled out by name too, so a footer printing the average beside the right
    // margin would fail.
    QVERIFY2(text.contains(QStringLiteral("43.75")) && !text.contains(QStringLiteral("37.50")), qPrintable(text));
    // The summed profit and sales beside it, exact.
    QVERIFY2(text.contains(QStringLiteral("175.00")) && text.contains(QStringLiteral("400.00")), qPrintable(text));
    QVERIFY2(text.contains(Shop + QStringLiteral("利润报表(按药品分类汇总)")), qPrintable(text));
    QVERIFY(script.shown().isEmpty());
}

// The header of each print-out: the store's title, centred over the
// printed columns, and the condition line where the kind has one.
void TestRptProfit::conditionLine_data()
{
    // titleLabel names the control holding the title, which is a different one in kind 73.
    // condition tells whether the range is printed, and shows lists texts that must appear in the
    // PDF.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("day");
    QTest::addColumn<QString>("titleLabel");
    QTest::addColumn<bool>("condition");
    QTest::addColumn<QStringList>("shows");
    QTest::newRow("71") << 71 << 0 << "ShopName" << true << QStringList{"甲供货商", "40.00", "0.50"};
    QTest::newRow("72") << 72 << 0 << "ShopName" << false << QStringList{"甲供货商", "60.00", "-20.00"};
    QTest::newRow("73") << 73 << 0 << "lblShopName" << false << QStringList{"BJ0001", "300.00", "200.00"};
    QTest::newRow("74") << 74 << 0 << "ShopName" << false << QStringList{"甲客户", "-50.00", "250.00"};
    QTest::newRow("81") << 81 << 2 << "ShopName" << true << QStringList{"阿莫西林胶囊", "150.00", "25.00"};
    QTest::newRow("85") << 85 << 6 << "ShopName" << true << QStringList{"王五", "李四", "32.00"};
}

void TestRptProfit::conditionLine()
{
    QFETCH(int, kind);
    QFETCH(int, day);
    QFETCH(QString, titleLabel);
    QFETCH(bool, condition);
    QFETCH(QStringList, shows);
    Msg::Script script;
    Rpt::Report report = print(kind, day, day);
    // The caption is taken from the kind as registered, and the title is compared with it rather
    // than with a text written out here.
    const QString caption = ReportKinds::find(kind)->caption;
    // The printed row ends at the right edge of its last field or rule: the
    // columns may be wider than stored, for captions printed whole.
    const Rpt::Section &data = report.section(QStringLiteral("Section1"));
    // Controls are numbered from 1. The loop looks for the rightmost edge among the visible ones
    // of the data row.
    int width = 0;
    for (int i = 1; i <= data.count(); ++i) {
        const Rpt::Control &c = data.control(i);
        // A line of width 0 is a vertical rule, whose right edge is its left position. Other kinds
        // of control and lines with a width are passed over, as they need not end where the
        // columns do.
        if (c.visible && (c.kind == Rpt::Kind::TextBox || (c.kind == Rpt::Kind::Line && c.width == 0)))
            width = std::max(width, c.left + c.width);
    }
    const Rpt::Control &title = report.control(titleLabel);
    QCOMPARE(title.caption, Shop + caption);
    QVERIFY(title.left > 0);
    // Whole-number centring: a row 10000 wide with a title 4000 wide puts the title at 3000. The
    // check above also rules out a title that starts at the very edge.
    QCOMPARE(title.left, (width - title.width) / 2);
    const QString text = printed(report, QStringLiteral("condition%1").arg(kind));
    QVERIFY2(text.contains(Shop + caption), qPrintable(text));
    for (const QString &s : shows)
        QVERIFY2(text.contains(s), qPrintable(s + QStringLiteral(" in ") + text));
    const QString day0 = Day0.addDays(day).toString(QStringLiteral("yyyy-MM-dd"));
    // Compared with the flag rather than merely required, so the kinds without a condition line
    // must really lack it. The next check looks for the label alone and catches a line printed
    // with another range.
    QCOMPARE(text.contains(QStringLiteral("查询条件：从") + day0 + QStringLiteral(" 00:00:00 到") + day0 + QStringLiteral(" 23:59:59")),
             condition);
    QCOMPARE(text.contains(QStringLiteral("查询条件")), condition);
    QVERIFY(script.shown().isEmpty());
}

// Profit by retail stock room prints every room of the range, each with
// its 小计, and one 合计, after the window's filter narrowed the grid.
void TestRptProfit::roomsGroupedWhateverTheFilter()
{
    Msg::Script script;
    frmReport *w = open(1003);
    QVERIFY(w);
    // The range is set in the window's own fields and takes effect through Refresh, as it would
    // for a user.
    w->dtpStart->setDateTime(QDateTime(Day0.addDays(6), QTime(0, 0, 0)));
    w->dtpEnd->setDateTime(QDateTime(Day0.addDays(6), QTime(23, 59, 59)));
    w->toolButton(QStringLiteral("Refresh"))->trigger();
    QCOMPARE(w->shownRows().count(), 2);
    // The filter is put together from field, operator and value, and the click on cmdField applies
    // it. The row count falls from two to one.
    w->cboField->setCurrentIndex(w->cboField->findText(QStringLiteral("货位编码")));
    w->cboCondition->setCurrentIndex(w->cboCondition->findText(QStringLiteral("等于")));
    w->txtValue->setText(QStringLiteral("1"));
    QTest::mouseClick(w->cmdField, Qt::LeftButton);
    QCOMPARE(w->shownRows().count(), 1);
    // Preview is pressed while the grid still shows room 1 alone, which is the state this test is
    // about.
    w->toolButton(QStringLiteral("Preview"))->trigger();
    QCOMPARE(m_outputs.size(), 1);
    const Rpt::Report &report = std::get<1>(m_outputs.last());
    // Two rows in the report against one in the grid: the print-out covers the range and not the
    // filtered rows.
    QCOMPARE(report.data.rowCount(), 2);
    const QString text = printed(report, QStringLiteral("rooms"));
    QVERIFY2(text.contains(Shop + QStringLiteral("利润报表(按零售货位汇总)")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("零售一柜")) && text.contains(QStringLiteral("零售二柜")), qPrintable(text));
    QCOMPARE(text.count(QStringLiteral("小计")), 2);
    QCOMPARE(text.count(QStringLiteral("合计")), 1);
    // Room 1 before room 2, each subtotal after its room; the total of both last.
    const int one = text.indexOf(QStringLiteral("零售一柜")), two = text.indexOf(QStringLiteral("零售二柜"));
    // The texts searched for were found by the checks above, so none of these positions is -1 and
    // the order below compares real places.
    const int firstSub = text.indexOf(QStringLiteral("小计"));
    QVERIFY2(one < firstSub && firstSub < two && two < text.lastIndexOf(QStringLiteral("小计"))
                 && text.lastIndexOf(QStringLiteral("小计")) < text.indexOf(QStringLiteral("合计")),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("52.00")), qPrintable(text));   // 32.00 + 20.00
    QVERIFY(script.shown().isEmpty());
}

// A receipt of 10 盒 of A at 5.00 from G checked, 3 盒 sold at 8.00 at the
// counter: 利润报表(&H) › 按药品汇总报表(&A) and 进货结款报表(&A) › 应结帐款报表(&B).
void TestRptProfit::receiptAndCounterSaleFromTheMenu()
{
    Connection &c = conn();
    DataEnv &env = DataEnv::instance();
    // Also passed to the detail and check calls below, which tie the line and the check to this
    // head.
    const QString no = QStringLiteral("JH202612150001");
    {
        // Unlike the fixture's direct inserts, this bill goes through the store's procedures. Head
        // and line share one transaction, and a failed comparison leaves the function before
        // commit().
        Transaction t(c);
        // The values are positional and must keep this order. The 50 is the bill's total and has
        // to agree with the line below: 10 at 5.
        QVariantList head{no, QString(), QStringLiteral("G"), QString(), QVariant::fromValue(m("50")), QStringLiteral("0001"),
                          QString(), 1, 0, QDateTime::currentDateTime(), QStringLiteral("1"), QString(),
                          QStringLiteral("公司进货")};
        QCOMPARE(env.execute(QStringLiteral("JHFormAdd"), head), 0);
        Procedures::call(c, QStringLiteral("hsp_JHFormDetailAdd"),
                         {no, QStringLiteral("A"), QStringLiteral("B1"), QStringLiteral("HE"), QDate(2028, 6, 30),
                          m("5").toStored(), m("10").toStored(), QStringLiteral("0001"), 0, QStringLiteral("合格"),
                          QStringLiteral("合格"), QStringLiteral("1"), m("8").toStored()});
        t.commit();
    }
    {
        // The check has a transaction of its own, started after the bill was committed.
        Transaction t(c);
        QCOMPARE(env.execute(QStringLiteral("JHFormCheck"), {no, QStringLiteral("0001"), 0}), 0);
        t.commit();
    }
    RetailSale::Header h;
    // Total and payment equal the line: 3 at 8.00 is 24.00, with both discount rates at 100.
    h.totalMoney = m("24");
    h.payMoney = m("24");
    h.discountRate = m("100");
    h.userId = QStringLiteral("0002");
    h.salerId = QStringLiteral("0002");
    h.stockId = QStringLiteral("1");
    h.saleTime = QDateTime::currentDateTime();
    h.saleType = QStringLiteral("0");
    RetailSale::Line l;
    l.mediId = QStringLiteral("A");
    l.batchNo = QStringLiteral("B1");
    l.unitId = QStringLiteral("HE");
    // Read after the receipt was checked, so it can be the 5.00 of that receipt. Without a cost
    // price it becomes zero, and the cost of 15.00 expected below would fail.
    l.costPrice = UnitCost::unitCostPrice(c, l.mediId, l.unitId).value_or(Money());
    l.salePrice = m("8");
    l.quantity = m("3");
    l.discountRate = m("100");
    l.stockId = QStringLiteral("1");
    l.salerId = QStringLiteral("0002");
    const RetailSale::Result sold = RetailSale::confirmSale(c, h, {l}, RetailSale::Steps());
    QVERIFY2(sold.outcome == RetailSale::Outcome::Checked, qPrintable(sold.error));

    // Created after the sale, so it records the messages of the windows opened from here on.
    Msg::Script script;
    frmMain *main = ReportTestSupport::shownMain();
    QCOMPARE(main->menuItem(QStringLiteral("mnuReportGain"))->text(), QStringLiteral("利润报表(&H)"));
    QAction *gain = main->menuItem(QStringLiteral("mnuRpt81"));
    QCOMPARE(gain->text(), QStringLiteral("按药品汇总报表(&A)"));
    QVERIFY(gain->isEnabled());
    // Triggering the menu item opens the window, which is then fetched from the registry under the
    // key ShowReport: followed by the kind. The cast gives null if nothing suitable is there.
    gain->trigger();
    frmReport *w = qobject_cast<frmReport *>(WindowRegistry::find(QStringLiteral("ShowReport:81")));
    QVERIFY(w);
    const QString A = QStringLiteral("A");
    // Turns the grid's text into an amount with two decimals, whatever format the cell has. Text
    // that does not parse becomes -999999.00, a value none of the checks expects.
    const auto figure = [&](frmReport *win, const QString &key, const QString &keyText, const QString &col) {
        return Money::parse(cell(*win, key, keyText, col)).value_or(m("-999999")).toString(2);
    };
    QCOMPARE(figure(w, QStringLiteral("药品编码"), A, QStringLiteral("销售金额")), QStringLiteral("24.00"));
    QCOMPARE(figure(w, QStringLiteral("药品编码"), A, QStringLiteral("销售成本金额")), QStringLiteral("15.00"));
    QCOMPARE(figure(w, QStringLiteral("药品编码"), A, QStringLiteral("利润")), QStringLiteral("9.00"));
    // Profit 24 - 15 = 9, and 9 / 24 is 37.5 %.
    QCOMPARE(figure(w, QStringLiteral("药品编码"), A, QStringLiteral("毛利率")), QStringLiteral("37.50"));

    QCOMPARE(main->menuItem(QStringLiteral("mnuRptJHJK"))->text(), QStringLiteral("进货结款报表(&A)"));
    QAction *payable = main->menuItem(QStringLiteral("mnuRpt72"));
    QCOMPARE(payable->text(), QStringLiteral("应结帐款报表(&B)"));
    QVERIFY(payable->isEnabled());
    payable->trigger();
    frmReport *p = qobject_cast<frmReport *>(WindowRegistry::find(QStringLiteral("ShowReport:72")));
    QVERIFY(p);
    QCOMPARE(cell(*p, QStringLiteral("供货商编码"), QStringLiteral("G"), QStringLiteral("供货商名称")), QStringLiteral("华北医药"));
    // Nothing of the receipt has been settled, so its full 10 x 5.00 is open.
    QCOMPARE(figure(p, QStringLiteral("供货商编码"), QStringLiteral("G"), QStringLiteral("进货应结金额")), QStringLiteral("50.00"));
    QVERIFY(script.shown().isEmpty());
}

// Day 10: one bill of each kind at 23:59:59.400, kept to the millisecond as
// bills may reach the store, and one more of each at day 11's 00:00:00.
void endSecondScene()
{
    // Called for each data row while the store lasts for the whole run, so the presence of SF0010
    // decides whether the scene is already there. A second insert would double the sums.
    Connection &c = conn();
    if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM SaleForm WHERE SaleFormNo = 'SF0010'")).toInt() > 0)
        return;
    // Each pair has amounts far enough apart to show a bill taken by mistake: 3 on day 10, but 103
    // with the one of day 11.
    counterSale("SF0010", "B", "2", "0004", "1", "1", "3", 10);
    counterSale("SF0011", "B", "2", "0004", "1", "1", "100", 11);
    counterReturn("ST0010", "B", "2", "0004", "1", "1", "1", 10);
    counterReturn("ST0011", "B", "2", "0004", "1", "1", "50", 11);
    wholesale("BS0010", "K2", "B", "30", "1", 10);
    wholesale("BS0011", "K2", "B", "500", "1", 11);
    wholesaleReturn("BT0010", "K2", "BS0010", "B", "10", "1", 10);
    wholesaleReturn("BT0011", "K2", "BS0011", "B", "200", "1", 11);
    receipt("JH0010", "G2", "10", "10", "0", true, 10);
    receipt("JH0011", "G2", "10", "1", "0", true, 11);
    supplierSettlement("JK0010", "G2", "7", "0", true, 10);
    supplierSettlement("JK0011", "G2", "99", "0", true, 11);
    clientSettlement("BJ0010", "K2", "30", "9", true, 10);
    clientSettlement("BJ0011", "K2", "70", "60", true, 11);
    const QDateTime last(Day0.addDays(10), QTime(23, 59, 59)), next(Day0.addDays(11), QTime(0, 0));
    // The prefix together with 0010 or 0011 gives the bill numbers, so the bills above must keep
    // to that pattern.
    for (const auto &[table, noColumn, timeColumn, prefix] :
         {std::tuple{"SaleForm", "SaleFormNo", "SaleTime", "SF"}, {"SaleTHForm", "SaleTHFormNo", "THTime", "ST"},
          {"BSForm", "BSFormNO", "CreateDate", "BS"}, {"BTForm", "BTFormNO", "CreateDate", "BT"},
          {"JHForm", "JHFormNO", "CreateDate", "JH"}, {"JKForm", "JKFormNO", "CreateDate", "JK"},
          {"BJForm", "BJFormNO", "CreateDate", "BJ"}}) {
        const QString update = QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?")
                                   .arg(QLatin1String(table), QLatin1String(timeColumn), QLatin1String(noColumn));
        // Bound as text with .zzz to carry the 400 milliseconds into the store.
        c.exec(update, {last.addMSecs(400).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")),
                        QLatin1String(prefix) + QStringLiteral("0010")});
        c.exec(update, {next, QLatin1String(prefix) + QStringLiteral("0011")});
        // The store holds the fraction: the scene is one of the end second's fraction.
        QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 > ? AND %2 < ?")
                              .arg(QLatin1String(table), QLatin1String(timeColumn)),
                          {last, next})
                     .toInt(),
                 1);
    }
}

// A range to day 10's last second takes that second's bills whole and none
// of day 11's first moment.
void TestRptProfit::endSecondCountsWhole_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("keyColumn");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("figure");
    // With JK0011 of day 11 the figure would be 106; with the last second cut off there would be
    // no row at all.
    QTest::newRow("71 supplier settlement") << 71 << "供货商编码" << "G2" << "结款金额" << "7";
    QTest::newRow("72 receipt open") << 72 << "供货商编码" << "G2" << "进货应结金额" << "100";
    QTest::newRow("73 client settlement") << 73 << "批发单据号" << "BJ0010" << "结款金额" << "9";
    // 30 from BS0010; the 500 of BS0011 stays out. The row after it checks the return of the same
    // client, shown as -10.
    QTest::newRow("74 wholesale open") << 74 << "客户编码" << "K2" << "销售应结帐款" << "30";
    QTest::newRow("74 wholesale return open") << 74 << "客户编码" << "K2" << "退货应结帐款" << "-10";
    // Net of the return: 30 - 10 = 20. At the counter it is 3 - 1 = 2.
    QTest::newRow("81 wholesale") << 81 << "药品编码" << "B" << "批发金额" << "20";
    QTest::newRow("81 retail") << 81 << "药品编码" << "B" << "销售金额" << "2";
    // Report 82 keeps counter sales and returns in separate columns, so the sale shows its full 3
    // and the return its 1. Report 85 does the same further down.
    QTest::newRow("82 retail sale") << 82 << "类别编码" << "C1" << "零售销售金额" << "3";
    QTest::newRow("82 retail return") << 82 << "类别编码" << "C1" << "零售退货金额" << "1";
    QTest::newRow("82 wholesale") << 82 << "类别编码" << "C1" << "批发金额" << "20";
    QTest::newRow("83 retail") << 83 << "药品编码" << "B" << "销售金额" << "2";
    QTest::newRow("84 wholesale") << 84 << "药品编码" << "B" << "批发金额" << "20";
    QTest::newRow("85 sale") << 85 << "销售员" << "李四" << "销售金额" << "3";
    QTest::newRow("85 return") << 85 << "销售员" << "李四" << "退货金额" << "1";
    QTest::newRow("1003 room") << 1003 << "货位编码" << "2" << "销售金额" << "2";
}

void TestRptProfit::endSecondCountsWhole()
{
    QFETCH(int, kind);
    QFETCH(QString, keyColumn);
    QFETCH(QString, key);
    QFETCH(QString, column);
    QFETCH(QString, figure);
    // Must come before the query, as the bills of day 10 are not in the store until the scene has
    // been set up.
    endSecondScene();
    Msg::Script script;
    // The end is passed as 23:59:59 without a fraction, yet the bills at 23:59:59.400 must be in
    // the result.
    const RowSet row = query(kind, 10, 10).filtered(keyColumn, key);
    QCOMPARE(row.count(), 1);
    QCOMPARE(Money::fromStored(row.value(0, column)).toPlainString(), figure);
    if (kind == 1003) {
        // The print-out's grouped rows read the same range.
        const ProfitKindsServer::RoomProfit printed = ProfitKindsServer::roomProfit(
            conn(), QDateTime(Day0.addDays(10), QTime(0, 0)), QDateTime(Day0.addDays(10), QTime(23, 59, 59)));
        // All counter bills of day 10 are in room 2, so one room is right. A second would mean
        // rows from outside the range.
        QCOMPARE(printed.rooms.count(), 1);
        const RowSet classes = printed.classes.filtered(keyColumn, key);
        QCOMPARE(classes.count(), 1);
        QCOMPARE(Money::fromStored(classes.value(0, column)).toPlainString(), figure);
    }
    QVERIFY(script.shown().isEmpty());
}

QTEST_MAIN(TestRptProfit)
#include "tst_rpt_profit.moc"
