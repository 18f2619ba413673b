// The sales and profit charts offscreen, messages scripted: the figures of
// checked retail and wholesale lines less returns by class, type and channel,
// the period cut and its list lines, the chart types, the empty range, the
// messages of a reversed range and of a failing query, and the class chart
// from the menu after a sale.
#include "AnalyServer.h"
#include "Connections.h"
#include "DataEnv.h"
#include "DbError.h"
#include "Globals.h"
#include "MessageService.h"
#include "Procedures.h"
#include "ReportTestSupport.h"
#include "RetailSale.h"
#include "StoreFixture.h"
#include "TestSupport.h"
#include "WindowRegistry.h"
#include "frmAnalyGain.h"
#include "frmMain.h"

#include <QAbstractItemView>
#include <QAction>
#include <QBarSeries>
#include <QBarSet>
#include <QCalendarWidget>
#include <QChart>
#include <QChartView>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineSeries>
#include <QListWidget>
#include <QPieSeries>
#include <QToolBar>
#include <QtTest>
#include <memory>

using StoreFixture::m;

namespace {
const QString Shop = QStringLiteral("康宁药房");
const QDate Day(2024, 3, 5);

// Returns a reference to the one connection DataEnv holds, so rows written here are read back by
// the charts over the same connection, and a reopen() through it holds for both.
Connection &conn()
{
    return DataEnv::instance().Conn();
}

// Builds a local time. The zone in force at the call decides the instant, so a test that switches
// zones must do so before it calls this.
QDateTime at(const QDate &d, int h, int min = 0, int s = 0)
{
    return QDateTime(d, QTime(h, min, s));
}

// A bill of one kind with one line: retail sale "SF", retail return "ST",
// wholesale "BS", wholesale return "BT". A retail line costs cost x quantity
// (in 盒); a wholesale line the drug's base cost x quantity.
struct Bill {
    // write() takes a value other than SF, ST or BS as a wholesale return, so a misspelt kind
    // lands in BTForm without an error.
    const char *kind;
    QString no;
    QDateTime time;
    QString medi;
    const char *cost;     // retail lines only
    const char *quantity;
    const char *amount;
    // Comes last with a default, so a row of an initializer list may leave it out; SF3 in
    // seedDay() is the one that passes false.
    bool checked = true;
};

// Inserts the header and its single line straight into the tables, past the sale logic, so a test
// fixes time, cost and checker freely. Nothing is checked here: a repeated number or an unknown
// drug is the caller's mistake.
void write(const Bill &b)
{
    Connection &c = conn();
    // The checker is what makes a bill count: 0002 is the same user that init() signs in.
    const QString checker = b.checked ? QStringLiteral("0002") : QStringLiteral("");
    const QVariant qty = m(b.quantity).toStored(), amount = m(b.amount).toStored();
    const QString kind = QString::fromLatin1(b.kind);
    if (kind == QLatin1String("SF")) {
        c.exec(QStringLiteral("INSERT INTO SaleForm (SaleFormNo, SaleTime, CheckerID) VALUES (?, ?, ?)"), {b.no, b.time, checker});
        // A retail line carries its own cost price, so 4 boxes at 2.5 cost 10 whatever the drug's
        // base cost is.
        c.exec(QStringLiteral("INSERT INTO SaleFormDetail (SaleFormNo, MediID, UnitID, CostPrice, Quantity, Amount, StockID) "
                              "VALUES (?, ?, 'HE', ?, ?, ?, '01')"),
               {b.no, b.medi, m(b.cost).toStored(), qty, amount});
    } else if (kind == QLatin1String("ST")) {
        c.exec(QStringLiteral("INSERT INTO SaleTHForm (SaleTHFormNo, THTime, CheckerID) VALUES (?, ?, ?)"), {b.no, b.time, checker});
        c.exec(QStringLiteral("INSERT INTO SaleTHFormDetail (SaleTHFormNo, MediID, UnitID, CostPrice, Quantity, Amount, "
                              "THStockID) VALUES (?, ?, 'HE', ?, ?, ?, '01')"),
               {b.no, b.medi, m(b.cost).toStored(), qty, amount});
    } else if (kind == QLatin1String("BS")) {
        c.exec(QStringLiteral("INSERT INTO BSForm (BSFormNO, ClientID, CreateDate, CheckerID) VALUES (?, 'C1', ?, ?)"),
               {b.no, b.time, checker});
        // No cost is stored here. The quantity is bound twice, as the quantity sold and as the
        // quantity in base units, so 10 boxes of A cost 10 x 4 = 40 by the drug's BaseCostPrice.
        c.exec(QStringLiteral("INSERT INTO BSFormDetail (BSFormNO, MediID, UnitID, Quantity, BaseConvert, Amount, stockid) "
                              "VALUES (?, ?, 'HE', ?, ?, ?, '01')"),
               {b.no, b.medi, qty, qty, amount});
    } else {
        // Client C1 and bill BS1 are fixed, as is detail 1 in the line below, so a test that
        // writes a return should write a wholesale bill BS1 first, as seedDay() does.
        c.exec(QStringLiteral("INSERT INTO BTForm (BTFormNO, ClientID, BSFormNO, CreateDate, CheckerID) VALUES (?, 'C1', 'BS1', ?, ?)"),
               {b.no, b.time, checker});
        c.exec(QStringLiteral("INSERT INTO BTFormDetail (BTFormNO, BSDetailID, MediID, UnitID, THQuantity, BaseConvert, "
                              "THMoney, thstockid) VALUES (?, 1, ?, 'HE', ?, ?, ?, '01')"),
               {b.no, b.medi, qty, qty, amount});
    }
}

// A day of bills of the drugs A (西药, 片剂, base cost 4) and B (中成药,
// 颗粒, base cost 6), with an unchecked sale and a sale of the day before.
void seedDay()
{
    const QDate before = Day.addDays(-1);
    // For A this leaves sales of 14 - 3.5 retail and 50 - 10 wholesale, together 50.5, and for B
    // 9. SF3 and SF4 carry amounts of 200 and 1000, so a sum that wrongly takes in either is far
    // off the expected figure.
    for (const Bill &b : std::initializer_list<Bill>{
             {"SF", QStringLiteral("SF1"), at(Day, 10), QStringLiteral("A"), "2.5", "4", "14"},
             {"SF", QStringLiteral("SF2"), at(Day, 0), QStringLiteral("B"), "3.3333", "2", "9"},   // cost 6.6666 -> 6.67
             {"SF", QStringLiteral("SF3"), at(Day, 11), QStringLiteral("A"), "100", "1", "200", false},
             {"SF", QStringLiteral("SF4"), at(before, 23, 59, 59), QStringLiteral("A"), "100", "1", "1000"},
             {"ST", QStringLiteral("ST1"), at(Day, 12), QStringLiteral("A"), "2.5", "1", "3.5"},
             {"BS", QStringLiteral("BS1"), at(Day, 9), QStringLiteral("A"), "0", "10", "50"},
             {"BT", QStringLiteral("BT1"), at(Day, 23, 59, 59), QStringLiteral("A"), "0", "2", "10"},
         })
        write(b);
}

// Replaces a procedure for one test; the real ones come back in cleanup().
void failProcedure(const QString &name)
{
    // Adding under an existing name takes the real procedure's place. The text thrown here is what
    // failingQueryIsShown() looks for in the message.
    Procedures::add(name, [](Connection &, QVariantList &) -> ProcResult {
        throw DbError(QStringLiteral("服务器不可用"), 17);
    });
}

// The period procedure failing for the period that starts on `day`.
void failPeriod(const QDate &day)
{
    // The day is captured by value because the procedure runs long after this function has
    // returned. The arguments are the period's start and end, in that order.
    Procedures::add(QStringLiteral("hsp_RptAnalyMonByTime"), [day](Connection &c, QVariantList &args) -> ProcResult {
        const QDateTime from = args.value(0).toDateTime(), to = args.value(1).toDateTime();
        // Only the date of the start is compared. With 1 February, the period from 02-01 to 03-01
        // fails, while those starting on 01-15 and 03-01 go on to the real sums.
        if (from.date() == day)
            throw DbError(QStringLiteral("服务器不可用"), 17);
        // The end is excluded, since the next period starts at that very moment and would count a
        // bill stamped there again.
        const RowSet rs = AnalyServer::sums(c, AnalyServer::By::Total, from, to, AnalyServer::End::Excluded);
        return ProcResult::withRows(rs);
    });
}

// Builds the window directly instead of through WindowRegistry, so the returned pointer owns it
// and it goes when the test ends. Draw() runs in here, so a Msg::Script must already exist when a
// message may come up.
template <class W>
std::unique_ptr<W> open(const QDateTime &from, const QDateTime &to)
{
    auto w = std::make_unique<W>();
    w->resize(1024, 700);
    w->show();
    w->dtpStart->setDateTime(from);
    w->dtpEnd->setDateTime(to);
    w->Draw();
    return w;
}

// Names the chart's series by their runtime class, in chart order. Bars give a single entry, as
// one QBarSeries holds both amounts; pies and lines give one entry per amount.
QStringList seriesKinds(const frmAnalyGain &w)
{
    QStringList out;
    for (QAbstractSeries *s : w.MSChar->chart()->series())
        out << QString::fromLatin1(s->metaObject()->className());
    return out;
}

// Turns a chart row into texts, so that a failed comparison prints readable figures. The texts
// carry no trailing zeros: 39.5, not 39.50.
QStringList moneyTexts(const QVector<Money> &row)
{
    QStringList out;
    for (Money v : row)
        out << v.toPlainString();
    return out;
}
}

// Qt Test runs the private slots in the order declared: initTestCase() once, then init() and
// cleanup() around each test and around each row of a test with a _data slot. The drugs therefore
// last for the whole run, the bills for one test or row.
class TestRptAnaly : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void figuresOfTheDay();
    void theEndSecondCountsWhole_data();
    void theEndSecondCountsWhole();
    void classChartAndItsTypes();
    void typeAndChannelLines();
    void emptyRange_data();
    void emptyRange();
    void calendarPickDraws();
    void calendarKeyPickDraws();
    void periods_data();
    void periods();
    void periodLine_data();
    void periodLine();
    void periodChartCountsEachBillOnce();
    void periodChartCountsTheShownDays();
    void periodChartWhereTheClocksGoBackAtMidnight();
    void endBeforeStartChangesNothing();
    void failingQueryIsShown();
    void failingPeriodIsNamed();
    void fromTheMenuAfterASale();

private:
    // Lives from initTestCase() to cleanupTestCase() and is shared by the tests; init() empties
    // the bill tables in it.
    std::unique_ptr<TestStore> m_store;
    // A member rather than a local, so that cleanup() can put the zone back even when a test stops
    // halfway.
    ZoneSwitch m_zone;
};

// Writes the master data that the tests read but don't change. Bills are left to the single tests,
// because init() deletes them before each one.
void TestRptAnaly::initTestCase()
{
    m_store = std::make_unique<TestStore>();
    Connection &c = conn();
    StoreFixture::seedUnitsAndUser(c);
    c.exec(QStringLiteral("INSERT INTO Factory (FactoryID, FactoryName) VALUES ('F1', '华康药厂')"));
    c.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName, StockType) VALUES ('01', '一号柜', 0)"));
    // The blanks after 西药 here and after 颗粒 below are intended: the queries return the names with
    // them, while the chart labels and list lines must show them trimmed.
    c.exec(QStringLiteral("INSERT INTO MediClass (ClassID, ClassName) VALUES ('01', '西药  '), ('02', '中成药')"));
    c.exec(QStringLiteral("INSERT INTO MediType (TypeID, TypeName) VALUES ('T1', '片剂'), ('T2', '颗粒 ')"));
    // The base costs price the wholesale lines only: 10 sold less 2 returned of A cost 8 x 4 = 32.
    const struct {
        const char *id, *cls, *type, *cost;
    } drugs[] = {{"A", "01", "T1", "4"}, {"B", "02", "T2", "6"}};
    for (const auto &d : drugs)
        StoreFixture::addDrug(c, QString::fromLatin1(d.id),
                              {{QStringLiteral("ClassID"), QString::fromLatin1(d.cls)},
                               {QStringLiteral("TypeID"), QString::fromLatin1(d.type)},
                               {QStringLiteral("BaseCostPrice"), m(d.cost).toStored()}});
}

void TestRptAnaly::cleanupTestCase()
{
    m_store.reset();
}

void TestRptAnaly::init()
{
    // The line tables are emptied before their headers. Stock is not among them, so a test that
    // sells through RetailSale has to set its own.
    for (const char *t : {"SaleFormDetail", "SaleForm", "SaleTHFormDetail", "SaleTHForm", "BSFormDetail", "BSForm",
                          "BTFormDetail", "BTForm"})
        conn().exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
    // The globals are reset as a whole before single fields are set, so nothing a former test left
    // in them carries over. The shop name becomes the front part of the chart title.
    gSysPara = SysParaInfo();
    gSysPara.ShopName = Shop;
    gShopId = QStringLiteral("1000");
    gCurUser = LoginUser();
    gCurUser.UserID = QStringLiteral("0002");
    // Grants the rights at a hundred positions; fromTheMenuAfterASale() needs its menu item
    // enabled.
    gCurUser.RightIndex = QString(100, QLatin1Char('1'));
    // Cleared first, so that the registry holds just the analysis windows, which emptyRange()
    // opens by name.
    WindowRegistry::clear();
    frmAnalyGain::registerWindows();
}

// Qt Test calls this after a failed or skipped test too, so a switched zone or a replaced
// procedure can't reach the next test.
void TestRptAnaly::cleanup()
{
    // restore() tells whether a zone had been set. Only then is the connection reopened, to match
    // the reopening done after the switch.
    if (m_zone.restore())
        conn().reopen();
    // Asks exists() first, so instance() is called only when a main window is there to delete.
    if (frmMain::exists())
        delete frmMain::instance();
    WindowRegistry::clear();
    // Registers the real procedures again over those put in by failProcedure() and failPeriod().
    AnalyServer::registerAll();
}

// Checked sales and wholesale less their returns, both ends of the range
// counted; the unchecked sale and the day before left out; a line's cost
// rounded to the fen.
void TestRptAnaly::figuresOfTheDay()
{
    seedDay();
    // The end is the very second of BT1, so the wholesale return counts only if the end itself
    // belongs to the range.
    const QVariantList range{at(Day, 0), at(Day, 23, 59, 59)};
    DataEnv &env = DataEnv::instance();

    const RowSet byClass = env.open(QStringLiteral("RptAnalyMonByClass"), range);
    QCOMPARE(byClass.count(), 2);
    // The query hands the name over with its stored blanks; trimming is left to the window.
    QCOMPARE(byClass.text(0, QStringLiteral("ClassName")), QStringLiteral("西药  "));
    QCOMPARE(byClass.value(0, QStringLiteral("CostMoney")).value<Money>(), m("39.5"));   // 10 - 2.5 + 40 - 8
    QCOMPARE(byClass.value(0, QStringLiteral("SaleMoney")).value<Money>(), m("50.5"));   // 14 - 3.5 + 50 - 10
    QCOMPARE(byClass.text(1, QStringLiteral("ClassName")), QStringLiteral("中成药"));
    // B has the one sale of 2 at 3.3333: 6.6666, rounded on the line to 6.67.
    QCOMPARE(byClass.value(1, QStringLiteral("CostMoney")).value<Money>(), m("6.67"));
    QCOMPARE(byClass.value(1, QStringLiteral("SaleMoney")).value<Money>(), m("9"));

    const RowSet byType = env.open(QStringLiteral("RptAnalyMonByMediType"), range);
    QCOMPARE(byType.count(), 2);
    QCOMPARE(byType.text(1, QStringLiteral("TypeName")), QStringLiteral("颗粒 "));
    QCOMPARE(byType.value(0, QStringLiteral("CostMoney")).value<Money>(), m("39.5"));

    // Both channels come in a single row, retail in CostMoney and SaleMoney, wholesale in the two
    // bs columns, so the count is 1 and not 2.
    const RowSet channel = env.open(QStringLiteral("RptAnalyMonByBatchSale"), range);
    QCOMPARE(channel.count(), 1);
    QCOMPARE(channel.value(0, QStringLiteral("CostMoney")).value<Money>(), m("14.17"));   // 10 + 6.67 - 2.5
    QCOMPARE(channel.value(0, QStringLiteral("SaleMoney")).value<Money>(), m("19.5"));
    QCOMPARE(channel.value(0, QStringLiteral("bsCostMoney")).value<Money>(), m("32"));
    QCOMPARE(channel.value(0, QStringLiteral("bsMoney")).value<Money>(), m("40"));

    // A period counts its start, not its end: the wholesale return of 23:59:59 is left out.
    const RowSet period = env.open(QStringLiteral("RptAnalyMonByTime"), range);
    QCOMPARE(period.count(), 1);
    // 10 + 6.67 - 2.5 + 40 = 54.17, and the sales are 14 + 9 - 3.5 + 50 = 69.5. With the wholesale
    // return in, they would be 46.17 and 59.5.
    QCOMPARE(period.value(0, QStringLiteral("CostMoney")).value<Money>(), m("54.17"));
    QCOMPARE(period.value(0, QStringLiteral("SaleMoney")).value<Money>(), m("69.5"));
}

// A range to the day's last second takes a bill stamped within that second,
// kept to the millisecond (23:59:59.400), as the profit reports do, and none
// of the next day's 00:00:00: a sale of 14 and a wholesale of 50 of A.
void TestRptAnaly::theEndSecondCountsWhole_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("figure");
    // By class and by type the two channels add up to 14 + 50 = 64; the channel query keeps them
    // apart, hence the two last rows. The bills of the next midnight, 9 and 7, must show in none
    // of them.
    QTest::newRow("by class") << "RptAnalyMonByClass" << "SaleMoney" << "64";
    QTest::newRow("by type") << "RptAnalyMonByMediType" << "SaleMoney" << "64";
    QTest::newRow("retail") << "RptAnalyMonByBatchSale" << "SaleMoney" << "14";
    QTest::newRow("wholesale") << "RptAnalyMonByBatchSale" << "bsMoney" << "50";
}

void TestRptAnaly::theEndSecondCountsWhole()
{
    QFETCH(QString, command);
    QFETCH(QString, column);
    QFETCH(QString, figure);
    const QDateTime last = at(Day, 23, 59, 59), next = at(Day.addDays(1), 0);
    for (const Bill &b : std::initializer_list<Bill>{
             {"SF", QStringLiteral("SF1"), last, QStringLiteral("A"), "2.5", "4", "14"},
             {"SF", QStringLiteral("SF2"), next, QStringLiteral("A"), "2.5", "1", "9"},
             {"BS", QStringLiteral("BS1"), last, QStringLiteral("A"), "0", "10", "50"},
             {"BS", QStringLiteral("BS2"), next, QStringLiteral("A"), "0", "1", "7"},
         })
        write(b);
    // write() stamps whole seconds, so the fraction is put in afterwards as text that spells out
    // the milliseconds.
    const QString fraction = last.addMSecs(400).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    conn().exec(QStringLiteral("UPDATE SaleForm SET SaleTime = ? WHERE SaleFormNo = 'SF1'"), {fraction});
    conn().exec(QStringLiteral("UPDATE BSForm SET CreateDate = ? WHERE BSFormNO = 'BS1'"), {fraction});
    // The range ends at 23:59:59 without a fraction, while the bills stand at 23:59:59.400. A
    // plain comparison with the end would drop both and leave no figures.
    const RowSet rs = DataEnv::instance().open(command, {at(Day, 0), last});
    QCOMPARE(rs.count(), 1);
    QCOMPARE(rs.value(0, column).value<Money>().toPlainString(), figure);
}

// One bar pair per class with its list line; 饼图 transposes into a pie per
// amount, 曲线 draws a line per amount.
void TestRptAnaly::classChartAndItsTypes()
{
    seedDay();
    // Stands before the window, so it takes the messages of the first drawing and is destroyed
    // after the window.
    Msg::Script script;
    auto w = open<frmAnalyGainByClass>(at(Day, 0), at(Day, 23, 59, 59));
    QCOMPARE(w->windowTitle(), QStringLiteral("按分类统计销售利润"));
    QCOMPARE(w->lblTitle->text(), Shop + QStringLiteral("按分类统计销售分析"));
    // The margin is sales less cost: 50.5 - 39.5 = 11 and 9 - 6.67 = 2.33. The names are trimmed,
    // and the two blanks after them belong to the line's own layout.
    QCOMPARE(w->listLines(), (QStringList{QStringLiteral("西药  成本：39.5 元 销售：50.5元 毛利：11 元"),
                                          QStringLiteral("中成药  成本：6.67 元 销售：9元 毛利：2.33 元")}));
    const ChartGrid &bar = w->chartData();
    QCOMPARE(bar.rowLabels, (QStringList{QStringLiteral("西药"), QStringLiteral("中成药")}));
    QCOMPARE(bar.columnLabels, (QStringList{QStringLiteral("成本金额"), QStringLiteral("销售金额")}));
    QCOMPARE(moneyTexts(bar.values[0]), (QStringList{QStringLiteral("39.5"), QStringLiteral("50.5")}));
    QCOMPARE(seriesKinds(*w), QStringList{QStringLiteral("QBarSeries")});
    auto *bars = static_cast<QBarSeries *>(w->MSChar->chart()->series().first());
    // One series with a bar set per amount, and in each set a value per class: two by two here.
    QCOMPARE(bars->count(), 2);
    QCOMPARE(bars->barSets().first()->count(), 2);

    // BT is the tool button's key for the pie and has nothing to do with the bill kind BT above;
    // QX further down is the key for the lines.
    w->toolButton(QStringLiteral("BT"))->trigger();
    QVERIFY(w->piePressed());
    const ChartGrid &pie = w->chartData();
    QCOMPARE(pie.rowLabels, (QStringList{QStringLiteral("成本金额"), QStringLiteral("销售金额")}));
    QCOMPARE(pie.columnLabels, (QStringList{QStringLiteral("西药"), QStringLiteral("中成药")}));
    // After the transposition a row is an amount and a column a class, so row 1 holds the sales of
    // both classes, 50.5 and 9.
    QCOMPARE(moneyTexts(pie.values[1]), (QStringList{QStringLiteral("50.5"), QStringLiteral("9")}));
    QCOMPARE(seriesKinds(*w), (QStringList{QStringLiteral("QPieSeries"), QStringLiteral("QPieSeries")}));
    QCOMPARE(static_cast<QPieSeries *>(w->MSChar->chart()->series().first())->count(), 2);
    // The chart type touches the chart alone; the list keeps its line per class.
    QCOMPARE(w->listLines().size(), 2);

    w->toolButton(QStringLiteral("QX"))->trigger();
    QVERIFY(!w->piePressed());
    QCOMPARE(w->chartData().rowLabels, bar.rowLabels);
    QCOMPARE(seriesKinds(*w), (QStringList{QStringLiteral("QLineSeries"), QStringLiteral("QLineSeries")}));
    QVERIFY(script.shown().isEmpty());
}

void TestRptAnaly::typeAndChannelLines()
{
    seedDay();
    Msg::Script script;
    auto type = open<frmAnalyGainByMediType>(at(Day, 0), at(Day, 23, 59, 59));
    // This window words its line a little differently from the class window: a blank follows the
    // first colon, and a full-width blank (U+3000) parts cost and sales. The comparison is exact,
    // so both matter.
    QCOMPARE(type->listLines().last(), QStringLiteral("颗粒  成本： 6.67 元\u3000销售：9 元 毛利：2.33 元"));
    QCOMPARE(type->chartData().rowLabels.last(), QStringLiteral("颗粒"));
    auto channel = open<frmAnalyGainByBatchSale>(at(Day, 0), at(Day, 23, 59, 59));
    // Two lines made from the one row of the query: 19.5 - 14.17 = 5.33 for retail and 40 - 32 = 8
    // for wholesale.
    QCOMPARE(channel->listLines(), (QStringList{QStringLiteral("零售： 成本 14.17  元  销售 19.5 元 毛利：5.33 元"),
                                                QStringLiteral("批发： 成本 32  元  销售 40 元 毛利：8 元")}));
    QCOMPARE(channel->chartData().rowLabels, (QStringList{QStringLiteral("零售"), QStringLiteral("批发")}));
    QCOMPARE(moneyTexts(channel->chartData().values[1]), (QStringList{QStringLiteral("32"), QStringLiteral("40")}));
    channel->toolButton(QStringLiteral("BT"))->trigger();
    QCOMPARE(channel->chartData().columnLabels, (QStringList{QStringLiteral("零售"), QStringLiteral("批发")}));
    // Transposed for the pie, row 0 is the cost over both channels; before that, row 1 was the
    // wholesale channel with its cost and sales.
    QCOMPARE(moneyTexts(channel->chartData().values[0]), (QStringList{QStringLiteral("14.17"), QStringLiteral("32")}));
    QVERIFY(script.shown().isEmpty());
}

void TestRptAnaly::emptyRange_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("label");
    // The window names are those under which registerWindows() entered them in init(); each window
    // has its own label for a range without figures.
    QTest::newRow("class") << "frmAnalyGainByClass" << "<无类别信息>";
    QTest::newRow("type") << "frmAnalyGainByMediType" << "<无药品类型信息>";
    QTest::newRow("retail/wholesale") << "frmAnalyGainByBatchSale" << "<不确定信息>";
}

// A range without sales: one zero row under its label, an empty list.
void TestRptAnaly::emptyRange()
{
    QFETCH(QString, window);
    QFETCH(QString, label);
    // The bills are there but lie three days before the range, so it is the range that leaves the
    // chart empty and not an empty table.
    seedDay();
    Msg::Script script;
    // A name that is not registered, or a window of another class, gives null and stops the test
    // at the next line.
    auto *w = qobject_cast<frmAnalyGain *>(WindowRegistry::open(window));
    QVERIFY(w);
    w->dtpStart->setDateTime(at(Day.addDays(3), 0));
    w->dtpEnd->setDateTime(at(Day.addDays(3), 23, 59));
    w->toolButton(QStringLiteral("Refresh"))->trigger();
    QCOMPARE(w->chartData().rowLabels, QStringList{label});
    QCOMPARE(moneyTexts(w->chartData().values[0]), (QStringList{QStringLiteral("0"), QStringLiteral("0")}));
    QVERIFY(w->listLines().isEmpty());
    QVERIFY(script.shown().isEmpty());
    w->close();
}

// A date picked in either picker's calendar draws again.
void TestRptAnaly::calendarPickDraws()
{
    seedDay();
    Msg::Script script;
    // Starts on a range without sales, so the two lines at the end can come only from a second
    // drawing.
    auto w = open<frmAnalyGainByClass>(at(Day.addDays(3), 0), at(Day.addDays(3), 23, 59));
    QCOMPARE(w->chartData().rowLabels, QStringList{QStringLiteral("<无类别信息>")});
    w->dtpStart->setDateTime(at(Day, 0));
    w->dtpEnd->setDateTime(at(Day, 23, 59, 59));
    // Emits the calendar's signal itself, without opening the popup or moving a mouse.
    emit w->dtpEnd->calendarWidget()->clicked(Day);
    // Waits with the event loop running, because the drawing need not happen within the signal.
    QTRY_COMPARE(w->listLines().size(), 2);
}

// A date chosen in the calendar with the keyboard (Enter) closes it too, and
// draws again as a click does.
void TestRptAnaly::calendarKeyPickDraws()
{
    seedDay();
    Msg::Script script;
    auto w = open<frmAnalyGainByClass>(at(Day.addDays(3), 0), at(Day.addDays(3), 23, 59, 59));
    QCOMPARE(w->chartData().rowLabels, QStringList{QStringLiteral("<无类别信息>")});
    w->dtpStart->setDateTime(at(Day, 0));
    QCalendarWidget *calendar = w->dtpEnd->calendarWidget();
    // Only moves the calendar's selection; it is the Enter key below that makes it the picker's
    // date.
    calendar->setSelectedDate(Day);
    // QCalendarWidget offers no access to its table of days, so the view that takes the keys is
    // looked up among its children.
    auto *days = calendar->findChild<QAbstractItemView *>();
    QVERIFY(days);
    QTest::keyClick(days, Qt::Key_Return);
    // Must be checked on its own: were the end still three days later, the wider range would list
    // the same two classes.
    QCOMPARE(w->dtpEnd->date(), Day);
    QTRY_COMPARE(w->listLines().size(), 2);
}

void TestRptAnaly::periods_data()
{
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QString>("firstText");
    // A range over several months is cut at each first of the month: 15 January to 10 March gives
    // 01-15 to 02-01, 02-01 to 03-01 and 03-01 to 03-10. The label's end is the next period's
    // start, except in the last one.
    QTest::newRow("months") << at(QDate(2024, 1, 15), 0, 1) << at(QDate(2024, 3, 10), 23, 59)
                            << QStringList{"01-15到02-01", "02-01到03-01", "03-01到03-10"} << "时间从 01-15 到 02-01";
    // Once the range crosses a year, labels and texts carry the year as well.
    QTest::newRow("years") << at(QDate(2023, 12, 30), 0, 1) << at(QDate(2024, 1, 2), 23, 59)
                           << QStringList{"23-12-30到24-01-01", "24-01-01到24-01-02"} << "时间从 23-12-30 到 24-01-01";
    // Two days only, yet in different months, so the cut goes by month and not by day. The second
    // period lies within 1 February and names it at both ends.
    QTest::newRow("month's last day") << at(QDate(2024, 1, 31), 0, 1) << at(QDate(2024, 2, 1), 23, 59)
                                      << QStringList{"01-31到02-01", "02-01到02-01"} << "时间从 01-31 到 02-01";
    // Within one month there is a period per day, labelled with the day alone; the text also names
    // the day after.
    QTest::newRow("days") << at(Day, 0, 1) << at(Day.addDays(2), 23, 59) << QStringList{"05", "06", "07"}
                          << "时间从 05 到 06";
    QTest::newRow("one day") << at(Day, 0, 1) << at(Day, 23, 59) << QStringList{"2024-03-05"} << "时间:  2024-03-05";
}

void TestRptAnaly::periods()
{
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    QFETCH(QStringList, labels);
    QFETCH(QString, firstText);
    // A static function on plain times, so the cut is tested without window or database.
    const QVector<frmAnalyGainByTime::Period> p = frmAnalyGainByTime::periods(start, end);
    QStringList got;
    for (const auto &x : p)
        got << x.label;
    QCOMPARE(got, labels);
    QCOMPARE(p.first().text, firstText);
    QCOMPARE(p.first().from, start);
    QCOMPARE(p.last().to, end);
    // Each period has to begin exactly where the one before ended, and at midnight, so there is
    // neither gap nor overlap. Only the outer ends keep the times given, such as 00:01 and 23:59.
    for (int i = 1; i < p.size(); ++i) {
        QCOMPARE(p[i].from, p[i - 1].to);
        QCOMPARE(p[i].from.time(), QTime(0, 0));
    }
}

void TestRptAnaly::periodLine_data()
{
    QTest::addColumn<bool>("single");
    QTest::addColumn<QString>("cost");
    QTest::addColumn<QString>("sale");
    QTest::addColumn<QString>("line");
    // The rate is the margin over the sales, not over the cost: (200 - 150) / 200 = 25.00%.
    QTest::newRow("margin") << false << "150" << "200" << "P  成本：150 元 销售：200元 毛利：50 元 毛利率：25.00%";
    // Without sales there is nothing to divide by, and the rate reads 0% without decimals.
    QTest::newRow("no sales") << false << "0" << "0" << "P  成本：0 元 销售：0元 毛利：0 元 毛利率：0%";
    QTest::newRow("loss") << false << "120" << "100" << "P  成本：120 元 销售：100元 毛利：-20 元 毛利率：-20.00%";
    // A rate below one is written without its leading zero: 0.5 / 100 gives .50%.
    QTest::newRow("under one percent") << false << "99.5" << "100" << "P  成本：99.5 元 销售：100元 毛利：0.5 元 毛利率：.50%";
    // A single period has one blank after its text where the others have two. The rate is rounded
    // to two places: 1.75 / 3 = 58.33%.
    QTest::newRow("single period") << true << "1.25" << "3" << "P 成本：1.25 元 销售：3元 毛利：1.75 元 毛利率：58.33%";
}

void TestRptAnaly::periodLine()
{
    QFETCH(bool, single);
    QFETCH(QString, cost);
    QFETCH(QString, sale);
    QFETCH(QString, line);
    frmAnalyGainByTime::Period p;
    p.text = QStringLiteral("P");
    p.single = single;
    // The parsed figures are dereferenced unchecked, so the table above may hold valid numbers
    // only.
    QCOMPARE(frmAnalyGainByTime::periodLine(p, *Money::parse(cost), *Money::parse(sale)), line);
}

// Periods meet at midnight: a sale stamped at a period's start counts in
// that period only; the last period ends with the range's end day.
void TestRptAnaly::periodChartCountsEachBillOnce()
{
    // SF1 stands exactly where the first two periods meet, SF2 in the last minute of the end day,
    // and SF3 at the midnight after it, outside the range.
    for (const Bill &b : std::initializer_list<Bill>{
             {"SF", QStringLiteral("SF1"), at(QDate(2024, 2, 1), 0), QStringLiteral("A"), "60", "1", "100"},
             {"SF", QStringLiteral("SF2"), at(QDate(2024, 3, 10), 23, 59), QStringLiteral("A"), "150", "1", "200"},
             {"SF", QStringLiteral("SF3"), at(QDate(2024, 3, 11), 0), QStringLiteral("A"), "1", "1", "1"},
         })
        write(b);
    Msg::Script script;
    auto w = open<frmAnalyGainByTime>(at(QDate(2024, 1, 15), 0, 1), at(QDate(2024, 3, 10), 23, 59));
    QCOMPARE(w->windowTitle(), QStringLiteral("按时间统计销售分析"));
    // The 100 of 1 February, 00:00, shows in the second line and not in the first, and the last
    // line has 200, not 201, as SF3 is left out.
    QCOMPARE(w->listLines(),
             (QStringList{QStringLiteral("时间从 01-15 到 02-01  成本：0 元 销售：0元 毛利：0 元 毛利率：0%"),
                          QStringLiteral("时间从 02-01 到 03-01  成本：60 元 销售：100元 毛利：40 元 毛利率：40.00%"),
                          QStringLiteral("时间从 03-01 到 03-10  成本：150 元 销售：200元 毛利：50 元 毛利率：25.00%")}));
    QCOMPARE(w->chartData().rowLabels, (QStringList{"01-15到02-01", "02-01到03-01", "03-01到03-10"}));
    QCOMPARE(moneyTexts(w->chartData().values[1]), (QStringList{QStringLiteral("60"), QStringLiteral("100")}));
    w->toolButton(QStringLiteral("BT"))->trigger();
    QCOMPARE(w->chartData().columnLabels.size(), 3);
    QCOMPARE(seriesKinds(*w), (QStringList{QStringLiteral("QPieSeries"), QStringLiteral("QPieSeries")}));
    QVERIFY(script.shown().isEmpty());
}

// Where the clocks go back at midnight (Asunción, 25 March 2023: 23:59:59
// is followed by 23:00:00 again), the last period keeps its day's last hour.
void TestRptAnaly::periodChartWhereTheClocksGoBackAtMidnight()
{
    // The zone has to change before the first at(), and the connection is reopened so that it
    // works under the new zone as well.
    m_zone.set("America/Asuncion");
    QVERIFY(conn().reopen());
    const QDate day(2023, 3, 25);
    // Compares the offsets at noon on both sides of the night. If they are equal, the zone data
    // know no change there and the test would prove nothing.
    if (QDateTime(day, QTime(12, 0)).offsetFromUtc() == QDateTime(day.addDays(1), QTime(12, 0)).offsetFromUtc())
        QSKIP("the zone data lack the end of Asunción's summer time of 2023");
    // 23:30 lies in the hour that occurs twice that night; SF2 at the next midnight must stay out.
    for (const Bill &b : std::initializer_list<Bill>{
             {"SF", QStringLiteral("SF1"), at(day, 23, 30), QStringLiteral("A"), "60", "1", "100"},
             {"SF", QStringLiteral("SF2"), at(day.addDays(1), 0), QStringLiteral("A"), "1", "1", "1"},
         })
        write(b);
    Msg::Script script;
    auto w = open<frmAnalyGainByTime>(at(day, 0), at(day, 23, 59, 59));
    QCOMPARE(w->listLines().size(), 1);
    // 60 and 100 mean SF1 alone. A period cut short by the repeated hour would show 0, one that
    // ran on into the next day 61 and 101.
    QVERIFY2(w->listLines().constFirst().contains(QStringLiteral("成本：60 元 销售：100元")), qPrintable(w->listLines().constFirst()));
    QVERIFY(script.shown().isEmpty());
}

// The period window shows days only: the range it reads is every second of
// the shown days, whatever hidden times its pickers hold, so a day's figures
// do not depend on where the range starts.
void TestRptAnaly::periodChartCountsTheShownDays()
{
    // The costs 1, 2, 10, 100 and 1000 make each sum tell which bills it holds. SF1 and SF2 fall
    // in the first minute of the range, SF3 and SF4 in its last.
    for (const Bill &b : std::initializer_list<Bill>{
             {"SF", QStringLiteral("SF1"), at(Day, 0), QStringLiteral("A"), "1", "1", "2"},
             {"SF", QStringLiteral("SF2"), at(Day, 0, 0, 59), QStringLiteral("A"), "2", "1", "4"},
             {"SF", QStringLiteral("SF3"), at(Day.addDays(2), 23, 59, 30), QStringLiteral("A"), "10", "1", "20"},
             {"SF", QStringLiteral("SF4"), at(Day.addDays(2), 23, 59, 59), QStringLiteral("A"), "100", "1", "200"},
             {"SF", QStringLiteral("SF5"), at(Day.addDays(3), 0), QStringLiteral("A"), "1000", "1", "2000"},
         })
        write(b);
    Msg::Script script;
    // Opened through the registry rather than by open(), which would overwrite the times the
    // pickers start with.
    auto *w = qobject_cast<frmAnalyGainByTime *>(WindowRegistry::open(QStringLiteral("frmAnalyGainByTime")));
    QVERIFY(w);
    // Dates picked as the calendar picks them: the day changes, the hidden time stays.
    w->dtpStart->setDate(Day);
    w->dtpEnd->setDate(Day.addDays(2));
    w->toolButton(QStringLiteral("Refresh"))->trigger();
    QCOMPARE(w->chartData().rowLabels, (QStringList{"05", "06", "07"}));
    // 1 + 2 = 3: both bills of the first minute count, 00:00:00 included.
    QCOMPARE(moneyTexts(w->chartData().values[0]), (QStringList{"3", "6"}));
    // 10 + 100 = 110: the last minute counts to its final second, and the 1000 of the following
    // midnight does not.
    QCOMPARE(moneyTexts(w->chartData().values[2]), (QStringList{"110", "220"}));
    // One day: the whole of it.
    w->dtpStart->setDate(Day.addDays(2));
    w->toolButton(QStringLiteral("Refresh"))->trigger();
    QCOMPARE(w->chartData().rowLabels, QStringList{"2024-03-07"});
    QCOMPARE(moneyTexts(w->chartData().values[0]), (QStringList{"110", "220"}));
    QVERIFY(script.shown().isEmpty());
    w->close();
}

void TestRptAnaly::endBeforeStartChangesNothing()
{
    seedDay();
    Msg::Script script;
    auto w = open<frmAnalyGainByTime>(at(Day, 0, 1), at(Day, 23, 59));
    // Kept from the first, valid drawing to compare with after the refused one.
    const QStringList lines = w->listLines();
    const QStringList labels = w->chartData().rowLabels;
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().startsWith(QStringLiteral("时间:  2024-03-05 成本：")));
    // The end moves to the evening before the start. Refresh must then give its one message and
    // stop before it touches list or chart, unlike a failing query, which empties both.
    w->dtpEnd->setDateTime(at(Day.addDays(-1), 23, 59));
    w->toolButton(QStringLiteral("Refresh"))->trigger();
    QCOMPARE(script.shown().size(), 1);
    QCOMPARE(script.shown().first().text, QStringLiteral("结束日期必须比开始日期大..."));
    QCOMPARE(script.shown().first().title, QStringLiteral("提示"));
    QCOMPARE(w->listLines(), lines);
    QCOMPARE(w->chartData().rowLabels, labels);
}

// A failing query is shown and draws nothing: no zero bars for a range
// that may well have sold.
void TestRptAnaly::failingQueryIsShown()
{
    seedDay();
    Msg::Script script;
    auto w = open<frmAnalyGainByClass>(at(Day, 0), at(Day, 23, 59, 59));
    QCOMPARE(w->listLines().size(), 2);
    // Replaced only after a first good drawing, so there are two lines and a chart that the
    // failure has to clear.
    failProcedure(QStringLiteral("hsp_RptAnalyMonByClass"));
    w->toolButton(QStringLiteral("Refresh"))->trigger();
    QCOMPARE(script.shown().size(), 1);
    QVERIFY2(script.shown().first().text.contains(QStringLiteral("服务器不可用")), qPrintable(script.shown().first().text));
    QVERIFY(w->listLines().isEmpty());
    // No rows at all, in contrast to an empty range, which draws a zero row under a label.
    QVERIFY(w->chartData().rowLabels.isEmpty());
    QVERIFY(w->MSChar->chart()->series().isEmpty());
}

void TestRptAnaly::failingPeriodIsNamed()
{
    // One sale in the first period and one in the third, on either side of the period that is made
    // to fail.
    write({"SF", QStringLiteral("SF1"), at(QDate(2024, 1, 20), 10), QStringLiteral("A"), "60", "1", "100"});
    write({"SF", QStringLiteral("SF2"), at(QDate(2024, 3, 2), 10), QStringLiteral("A"), "150", "1", "200"});
    failPeriod(QDate(2024, 2, 1));
    Msg::Script script;
    auto w = open<frmAnalyGainByTime>(at(QDate(2024, 1, 15), 0, 1), at(QDate(2024, 3, 10), 23, 59));
    // The failed period is missing from labels and list instead of standing there with zeros, and
    // the periods after it are still read.
    QCOMPARE(w->chartData().rowLabels, (QStringList{"01-15到02-01", "03-01到03-10"}));
    QCOMPARE(w->listLines().size(), 2);
    QVERIFY(w->listLines().last().contains(QStringLiteral("销售：200元")));
    QCOMPARE(script.shown().size(), 1);
    const QString text = script.shown().first().text;
    // The message names the failed period by its text along with the error, and must not mention
    // the first one, which went well.
    QVERIFY2(text.contains(QStringLiteral("时间从 02-01 到 03-01")) && text.contains(QStringLiteral("服务器不可用"))
                 && !text.contains(QStringLiteral("01-15")),
             qPrintable(text));
}

// A sale at the counter, then 销售分析 › 按分类统计销售利润(&A): a bar pair per
// class and its line; 饼图 shows the pies.
void TestRptAnaly::fromTheMenuAfterASale()
{
    Connection &c = conn();
    // init() leaves Stock alone, so the test clears it and puts in 20 of each drug, more than the
    // 3 and 2 it sells.
    c.exec(QStringLiteral("DELETE FROM Stock"));
    for (const char *drug : {"A", "B"})
        StoreFixture::addStock(c, QStringLiteral("01"), QString::fromLatin1(drug), QStringLiteral("B1"), m("20"));
    RetailSale::Header h;
    h.formNo = QStringLiteral("SF000000000000000001");
    // Covers the bill of 3 x 12 + 2 x 9 = 54.
    h.payMoney = m("100");
    // A rate of 100 means full price, as the sales of 36 and 18 in the list below show.
    h.discountRate = m("100");
    h.userId = QStringLiteral("0002");
    h.stockId = QStringLiteral("01");
    // Noon today: inside the day the window opens on (00:01 to 23:59) whenever the test runs.
    h.saleTime = QDateTime(c.serverNow().date(), QTime(12, 0));
    h.saleType = QStringLiteral("0");
    // Fills in what both lines share; the batch and stock must be those given to addStock() above.
    auto line = [](const char *medi, const char *cost, const char *price, const char *qty) {
        RetailSale::Line l;
        l.mediId = QString::fromLatin1(medi);
        l.batchNo = QStringLiteral("B1");
        l.unitId = QStringLiteral("HE");
        l.costPrice = m(cost);
        l.salePrice = m(price);
        l.quantity = m(qty);
        l.discountRate = m("100");
        l.stockId = QStringLiteral("01");
        return l;
    };
    // Goes through the real sale instead of write(), so the charts read what the counter itself
    // stores.
    const RetailSale::Result r =
        RetailSale::confirmSale(c, h, {line("A", "8", "12", "3"), line("B", "5.5", "9", "2")}, {});
    // The charts count checked bills only, so any other outcome would leave them empty. Cast to
    // int so that a failure prints the values.
    QCOMPARE(int(r.outcome), int(RetailSale::Outcome::Checked));

    Msg::Script script;
    // Deleted in cleanup(), also when a check below fails.
    frmMain *main = ReportTestSupport::shownMain();
    QAction *item = main->menuItem(QStringLiteral("mnuRptAnalyByClass"));
    QVERIFY(item);
    QCOMPARE(item->text(), QStringLiteral("按分类统计销售利润(&A)"));
    QVERIFY(item->isEnabled());
    item->trigger();
    // find() and not open(): the window must already be there because of the menu item.
    auto *w = qobject_cast<frmAnalyGainByClass *>(WindowRegistry::find(QStringLiteral("frmAnalyGainByClass")));
    QVERIFY(w);
    QVERIFY(w->isVisible());
    QCOMPARE(w->chartData().rowLabels, (QStringList{QStringLiteral("西药"), QStringLiteral("中成药")}));
    // value(0) gives null for an empty list where first() would assert, so the check below fails
    // cleanly instead.
    auto *bars = qobject_cast<QBarSeries *>(w->MSChar->chart()->series().value(0));
    QVERIFY(bars);
    QCOMPARE(bars->count(), 2);   // 成本金额 and 销售金额, a bar of each per class
    QCOMPARE(bars->barSets().first()->label(), QStringLiteral("成本金额"));
    QCOMPARE(bars->barSets().first()->count(), 2);
    // 3 x 8 = 24 against 3 x 12 = 36, and 2 x 5.5 = 11 against 2 x 9 = 18. The costs are those of
    // the sale lines, not the base costs 4 and 6.
    QCOMPARE(w->listLines(), (QStringList{QStringLiteral("西药  成本：24 元 销售：36元 毛利：12 元"),
                                          QStringLiteral("中成药  成本：11 元 销售：18元 毛利：7 元")}));
    w->toolButton(QStringLiteral("BT"))->trigger();
    QCOMPARE(seriesKinds(*w), (QStringList{QStringLiteral("QPieSeries"), QStringLiteral("QPieSeries")}));
    QCOMPARE(static_cast<QPieSeries *>(w->MSChar->chart()->series().first())->name(), QStringLiteral("成本金额"));
    QVERIFY(script.shown().isEmpty());

    // All its controls show at 1024x768.
    const QList<QWidget *> parts{w->tbrReport, w->dtpStart, w->dtpEnd, w->MSChar, w->LstMomey, w->lblTitle};
    // Each part must be visible, no lower than its minimum height, and lie wholly within the
    // window. Its corner is mapped to the window first, because a nested widget's position is
    // relative to its parent.
    for (QWidget *part : parts)
        QVERIFY2(part->isVisible() && part->height() >= part->minimumSizeHint().height()
                     && w->rect().contains(QRect(part->mapTo(w, QPoint()), part->size())),
                 qPrintable(part->objectName()));
}

// Supplies main() with the QApplication that widgets need. The moc file is included below because
// the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestRptAnaly)
#include "tst_rpt_analy.moc"
