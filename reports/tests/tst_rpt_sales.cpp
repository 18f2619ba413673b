// The sales kinds over a small store: drugs Y1 阿莫西林胶囊 and Y3 感冒灵 of
// class 01 西药, Y2 板蓝根颗粒 of class 02 中成药; salespeople 0003 王五 and
// 0004 赵六, operators 0002 张三 and 0005 钱七; rooms 01 一号柜 and 02 二号柜.
// Sales and returns go through the counter's own confirm; a held bill is
// written but never checked. Prints are read back as PDF text.
#include "Connections.h"
#include "DataEnv.h"
#include "DataInitTables.h"
#include "FlexGrid.h"
#include "Globals.h"
#include "MessageService.h"
#include "Migrations.h"
#include "ReportTestSupport.h"
#include "Procedures.h"
#include "RetailReturn.h"
#include "RetailSale.h"
#include "RptRender.h"
#include "SalesKindsPrint.h"
#include "SalesKindsServer.h"
#include "StoreFixture.h"
#include "TestSupport.h"
#include "WindowRegistry.h"
#include "frmMain.h"
#include "frmReport.h"
#include "modReport.h"

#include <QAction>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDesktopServices>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>
#include <functional>
#include <memory>

using StoreFixture::m;

using ReportTestSupport::pdfText;
using ReportTestSupport::column;

namespace {
// init puts this name into gSysPara, and the print tests look for it directly in front of the
// report title, as in Shop + "药品销售价格报表".
const QString Shop = QStringLiteral("康宁药房");
// The expected rows in the _data functions and the bulk insert spell these ids out as Y1, Y2 and
// Y3, so a change here has to be made there too.
const QString A = QStringLiteral("Y1"), B = QStringLiteral("Y2"), C = QStringLiteral("Y3");

Connection &conn()
{
    return DataEnv::instance().Conn();
}

// One line of a sale in the order a test writes it. The members from `rate` on have defaults, so
// {A, "3", "8"} is a whole line: 3 盒 at 8.00, no discount, salesperson 0003, room 01. To set a
// later member, those before it must be given as well. Numbers are decimal text, which m() turns
// into Money.
struct Sold {
    QString medi;
    // Counts whatever `unit` says, 盒 being just the default: {A, "3", "1", "100", saler, room,
    // "BA"} is 3 板 at 1.00 a 板.
    const char *boxes;
    const char *price;
    const char *rate = "100";      // discount, percent
    QString saler = QStringLiteral("0003");
    QString room = QStringLiteral("01");
    QString unit = QStringLiteral("HE");
};

// A sale confirmed at the counter (checked unless `held`), stamped `at`; its number.
QString sell(const QDateTime &at, const QVector<Sold> &lines, const QString &oper = QStringLiteral("0002"),
             const char *erase = "0", bool held = false)
{
    RetailSale::Header h;
    // The bill as a whole has no discount; a discount comes from the lines' own rates.
    h.discountRate = m("100");
    h.eraseMoney = m(erase);
    h.userId = oper;
    // The bill takes its salesperson and room from the first line, so `lines` must not be empty.
    // Lines of one bill may still name others of their own.
    h.salerId = lines.first().saler;
    h.stockId = lines.first().room;
    h.saleType = QStringLiteral("0");
    h.saleTime = at;
    QVector<RetailSale::Line> out;
    Money due;
    for (const Sold &s : lines) {
        RetailSale::Line l;
        l.mediId = s.medi;
        l.batchNo = QStringLiteral("B1");
        l.unitId = s.unit;
        l.costPrice = m("5");
        l.salePrice = m(s.price);
        l.quantity = m(s.boxes);
        l.discountRate = m(s.rate);
        l.stockId = s.room;
        l.salerId = s.saler;
        // The sum due uses the same rounding per line that the tests expect of the stored amounts:
        // 2 盒 at 8.00 with rate 90 give 14.40.
        due += Money::lineAmount(l.salePrice, l.quantity, l.discountRate);
        out << l;
    }
    // The erased money comes off the bill, not off a line: 14.40 with 0.40 erased is paid with
    // 14.00, while the line keeps its 14.40. The reports by operator and by salesperson show the
    // difference.
    h.payMoney = due - m(erase);
    if (held) {
        // A held bill does not pass through the confirm that hands out numbers, so it makes its
        // own from the time of day: 12:00:00 gives SFHELD120000. Two held bills of one test
        // therefore need different times of day, even on different dates.
        h.formNo = QStringLiteral("SFHELD") + at.toString(QStringLiteral("hhmmss"));
        // Header and lines are written in one transaction, so the bill is stored whole once commit
        // is reached.
        Transaction t(conn());
        RetailSale::writeHeader(conn(), h);
        for (const RetailSale::Line &l : std::as_const(out))
            RetailSale::writeLine(conn(), h.formNo, l, h.userId);
        t.commit();
        return h.formNo;
    }
    // A sale that fails to check stops the whole program, because the figures expected later rest
    // on it. QVERIFY cannot be used here: it returns without a value, and this function has to
    // return a number.
    const RetailSale::Result r = RetailSale::confirmSale(conn(), h, out, {});
    if (r.outcome != RetailSale::Outcome::Checked)
        qFatal("sale not checked: %s", qPrintable(r.error));
    return r.formNo;
}

// A checked return of `boxes` 盒 of a drug of a sale, at `price`.
void giveBack(const QString &saleNo, const QString &medi, const char *boxes, const char *price,
              const QString &saler = QStringLiteral("0003"))
{
    // The operator, room, unit and batch are fixed to those of a default sale line. The time is
    // not a parameter: a test that needs the return at a given moment updates THTime afterwards.
    RetailReturn::Header h;
    h.saleFormNo = saleNo;
    h.userId = QStringLiteral("0002");
    h.salerThId = saler;
    h.stockId = QStringLiteral("01");
    h.saleType = QStringLiteral("0");
    RetailReturn::Line l;
    l.mediId = medi;
    l.batchNo = QStringLiteral("B1");
    l.unitId = QStringLiteral("HE");
    l.thPrice = m(price);
    l.quantity = m(boxes);
    l.stockId = QStringLiteral("01");
    l.salerId = saler;
    l.costPrice = m("5");
    const QVector<RetailReturn::Line> lines{l};
    // The refund is worked out before the confirm, from the sale as stored and the one line given,
    // so the first entry is the whole amount. It is then paid out in full.
    h.thMoney = RetailReturn::refunds(conn(), saleNo, lines).value(0);
    h.payMoney = h.thMoney;
    const RetailReturn::Result r = RetailReturn::confirmReturn(conn(), h, lines, {});
    if (r.outcome != RetailReturn::Outcome::Checked)
        qFatal("return not checked: %s", qPrintable(r.error));
}

// An amount as a row holds it: a Money value, or its stored count.
Money moneyOf(const QVariant &v)
{
    // Report rows may carry finished Money values while plain queries give the stored count.
    // Asking for the type first keeps a Money from being read as a count, which would change its
    // scale.
    return v.metaType() == QMetaType::fromType<Money>() ? v.value<Money>() : Money::fromStored(v);
}

QString text(const QDateTime &t)
{
    // Whole seconds: a fraction in the time is dropped. An invalid QDateTime gives an empty text,
    // which is what the price list of kind 1001 is called with.
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Mode 2 of a sales kind over a range.
RowSet query(int kind, const QDateTime &from, const QDateTime &to, bool allUnits = false)
{
    // The call fills these variables by reference. The tests here look at the rows alone, so the
    // caption and the merge columns are dropped on return.
    QStringList merge;
    QString caption, start = text(from), end = text(to);
    bool byDate = true;
    RowSet rs;
    // As in sell, a failure ends the program, since a function that returns rows cannot use the
    // test macros.
    if (!GetReportInfoXS(2, kind, merge, caption, byDate, rs, start, end, allUnits, QString()))
        qFatal("kind %d failed", kind);
    return rs;
}

// "column=value" cells of the row whose key column holds `key`; money compared exactly.
QString rowMismatch(const RowSet &rs, const QString &keyCol, const QString &key, const QStringList &cells)
{
    // The first row with the key decides, and the first cell that differs is reported. An empty
    // result means that row agrees in the cells given; it says nothing of further rows, so callers
    // that care compare the row count as well.
    for (int r = 0; r < rs.count(); ++r) {
        if (rs.text(r, keyCol) != key)
            continue;
        for (const QString &cell : cells) {
            // The split is at the first '=', and whatever follows belongs to the wanted value.
            const QString col = cell.section(QLatin1Char('='), 0, 0), want = cell.section(QLatin1Char('='), 1);
            const QVariant v = rs.value(r, col);
            // A wanted value that reads as a number is compared as money, so "40" matches 40.0000
            // however the row stores it. Anything else, such as "盒", is compared as text.
            const std::optional<Money> wanted = Money::parse(want);
            const bool same = wanted ? moneyOf(v) == *wanted : v.toString() == want;
            // Giving the four texts in one arg call keeps a percent sign within a value from being
            // taken for a placeholder.
            if (!same)
                return QStringLiteral("%1 %2: %3 instead of %4").arg(key, col, v.toString(), want);
        }
        return QString();
    }
    return QStringLiteral("no row %1").arg(key);
}

// The texts of a column over the data rows (the total row left out).
QStringList columnTexts(const frmReport &w, const QString &header)
{
    QStringList out;
    const int c = column(w, header);
    // Row 0 holds the headers and the last row the totals, hence 1 to rows - 1. A negative column
    // index ends the loop at once, and the list stays empty.
    for (int r = 1; c >= 0 && r < w.grdData->rows() - 1; ++r)
        out << w.grdData->textMatrix(r, c);
    return out;
}

// The checked sale lines (or return lines) summed here from the lines as
// stored, under the keys `keysOf` gives a line's time followed by "drug unit":
// lines, quantity, amount before discount (sales), amount.
struct SaleSums {
    // The number of lines is compared too, so a line counted twice or left behind shows up even
    // where its amounts are zero or cancel out.
    qint64 lines = 0;
    Money quantity, gross, amount;
    bool operator==(const SaleSums &o) const
    {
        return lines == o.lines && quantity == o.quantity && gross == o.gross && amount == o.amount;
    }
};
// `keysOf` decides where a line counts. It may give no key (the line is outside a range), one, or
// several: the period check gives a year and a month, so one line is added under both "2025 Y1 HE"
// and "202501 Y1 HE".
QMap<QString, SaleSums> saleLineSums(bool returns, const std::function<QStringList(const QDateTime &)> &keysOf)
{
    // Both statements give their columns in the same order, so one loop serves both. The return
    // lines have 0 in the price column, which leaves their gross at zero. The test on CheckerID
    // drops held bills, and a NULL checker as well.
    const RowSet rs = conn().query(
        returns ? QStringLiteral("SELECT D.MediID, D.UnitID, 0, D.Quantity, D.Amount, F.THTime FROM SaleTHFormDetail D "
                                 "INNER JOIN SaleTHForm F ON F.SaleTHFormNo = D.SaleTHFormNo WHERE F.CheckerID <> ''")
                : QStringLiteral("SELECT D.MediID, D.UnitID, D.SalePrice, D.Quantity, D.Amount, F.SaleTime FROM SaleFormDetail D "
                                 "INNER JOIN SaleForm F ON F.SaleFormNo = D.SaleFormNo WHERE F.CheckerID <> ''"));
    QMap<QString, SaleSums> out;
    for (int r = 0; r < rs.count(); ++r) {
        // A bill with no time belongs to no month or year, so its lines are left out here and must
        // be absent from the kept sums too.
        if (rs.value(r, 5).isNull())
            continue;
        for (const QString &key : keysOf(storedTime(rs.value(r, 5)))) {
            SaleSums &w = out[key + rs.value(r, 0).toString() + QLatin1Char(' ') + rs.value(r, 1).toString()];
            ++w.lines;
            w.quantity += Money::fromStored(rs.value(r, 3));
            // Each line is rounded first and then added. Adding unrounded products and rounding
            // once at the end could differ by some fen from what the reports are expected to give.
            w.gross += Money::lineAmount(Money::fromStored(rs.value(r, 2)), Money::fromStored(rs.value(r, 3)));
            w.amount += Money::fromStored(rs.value(r, 4));
        }
    }
    return out;
}

// What the month and year sums with their logs should hold against what
// they hold: the differences as text, empty when they agree (rows of no
// lines left out).
QString salePeriodSumsDiffer()
{
    // This works in both directions: what the sums hold must be in the lines, and what is in the
    // lines must be held. It is run for the sales and then for the returns, and the differences
    // are collected rather than stopping at the first.
    QStringList out;
    for (const bool returns : {false, true}) {
        const QString table = returns ? QStringLiteral("SaleTHPeriodSum") : QStringLiteral("SalePeriodSum");
        const QString log = returns ? QStringLiteral("SaleTHPeriodLog") : QStringLiteral("SalePeriodLog");
        // The gross is put into the statements as a column name for sales and as a literal 0 for
        // returns, to match the zero gross that saleLineSums gives them.
        const QString gross = returns ? QStringLiteral("0") : QStringLiteral("Gross");
        QMap<QString, SaleSums> held;
        // The period is passed apart from the row because a log row is added twice under different
        // periods. Rows of the sum table and of the log that share a key add up in `held`, so it
        // does not matter which of the two a line currently sits in.
        const auto add = [&](const QString &period, const RowSet &rs, int r) {
            SaleSums &h = held[period + QLatin1Char(' ') + rs.value(r, 1).toString() + QLatin1Char(' ') + rs.value(r, 2).toString()];
            h.lines += rs.value(r, 3).toLongLong();
            h.quantity += Money::fromStored(rs.value(r, 4));
            h.gross += Money::fromStored(rs.value(r, 5));
            h.amount += Money::fromStored(rs.value(r, 6));
        };
        const RowSet sums = conn().query(
            QStringLiteral("SELECT PeriodNo, MediID, UnitID, LineCount, Quantity, %1, Amount FROM %2").arg(gross, table));
        for (int r = 0; r < sums.count(); ++r)
            add(sums.value(r, 0).toString(), sums, r);
        // The log is read under its month number alone, whereas the sum table has rows for both
        // months and years.
        const RowSet logged = conn().query(
            QStringLiteral("SELECT MonthNo, MediID, UnitID, LineCount, Quantity, %1, Amount FROM %2").arg(gross, log));
        for (int r = 0; r < logged.count(); ++r) {
            add(logged.value(r, 0).toString(), logged, r);
            // A logged line also counts for its year, which is the month number without its last
            // two digits: 202501 / 100 = 2025.
            add(QString::number(logged.value(r, 0).toInt() / 100), logged, r);
        }
        // The keys end in a space so that they join to "202501 Y1 HE", the same form `add` builds.
        // A month is numbered year * 100 + month, a year by itself.
        const QMap<QString, SaleSums> wanted = saleLineSums(returns, [](const QDateTime &at) {
            return QStringList{QStringLiteral("%1 ").arg(at.date().year()),
                               QStringLiteral("%1 ").arg(at.date().year() * 100 + at.date().month())};
        });
        // A key unknown to the lines gives a SaleSums of zeros. A kept row that has gone down to
        // no lines and no amounts equals that and is not reported; one with anything left in it
        // is.
        for (auto it = held.cbegin(); it != held.cend(); ++it)
            if (!(it.value() == wanted.value(it.key())))
                out << QStringLiteral("%1%2: %3/%4/%5/%6 held, %7/%8/%9/%10 in the lines")
                           .arg(returns ? QStringLiteral("return ") : QString(), it.key())
                           .arg(it->lines)
                           .arg(it->quantity.toString(4), it->gross.toString(4), it->amount.toString(4))
                           .arg(wanted.value(it.key()).lines)
                           .arg(wanted.value(it.key()).quantity.toString(4), wanted.value(it.key()).gross.toString(4),
                                wanted.value(it.key()).amount.toString(4));
        // Only keys that `held` lacks altogether are left to find here, as those with differing
        // figures were reported by the loop above.
        for (auto it = wanted.cbegin(); it != wanted.cend(); ++it)
            if (!held.contains(it.key()))
                out << QStringLiteral("%1%2: missing").arg(returns ? QStringLiteral("return ") : QString(), it.key());
    }
    return out.join(QStringLiteral("; "));
}

// Takes the place of the desktop when an exported file is opened: it notes the path and starts no
// program. It needs Q_OBJECT because the handler is called by name.
class Opened : public QObject {
    Q_OBJECT
public:
    QStringList files;
public slots:
    // setUrlHandler names this slot as text, so a new name here would break the export test at run
    // time, not when compiling.
    void open(const QUrl &url) { files << url.toLocalFile(); }
};
}

// The tests share one store. initTestCase fills in drugs, users, rooms and stock once; init
// empties the bills before each test and data row; cleanup takes the windows away. Stock and cost
// prices are not put back in between, so a test that depends on a cost price sets it itself.
class TestRptSales : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void retailKinds_data();
    void retailKinds();
    void summaryInCallersTransactionKeepsItsSettings_data();
    void summaryInCallersTransactionKeepsItsSettings();
    void salePeriodSumsFollowEveryWrite();
    void salesByDrugOverMonthsAndYears_data();
    void salesByDrugOverMonthsAndYears();
    void summariesTakeTheLastHourWhereItRepeats_data();
    void summariesTakeTheLastHourWhereItRepeats();
    void lineListsTakeBothEndsAndRequery_data();
    void lineListsTakeBothEndsAndRequery();
    void commissionPrintGroupsBySalesperson();
    void pricedCommissionPrintsItsOwnFigures();
    void commissionCountsEveryUnitInTheRegisteredOne_data();
    void commissionCountsEveryUnitInTheRegisteredOne();
    void assignedDrugSalesInBaseUnitsExactly();
    void kindsWithoutPrintOutputNothing_data();
    void kindsWithoutPrintOutputNothing();
    void salePricesByUnitAndHeader();
    void costAndStockListsListRows();
    void costAmountsAreLineAmounts();
    void rangeEndsWithItsLastSecond_data();
    void rangeEndsWithItsLastSecond();
    void fromTheMenuAfterTheCounter();

private:
    frmReport *openFromMenu(const QString &item);
    QString printed(const Rpt::Report &report, const QString &name);

    std::unique_ptr<TestStore> m_store;
    // Set by the one test that runs in another time zone. cleanup puts the zone back even when
    // that test fails or is skipped halfway.
    ZoneSwitch m_zone;
    // Read once at the start, so that the bills and ranges of one run lie on the same day.
    QDate m_day;
    // What the windows put out in the current test, oldest first: the mode, the report and the
    // rows. An export arrives with mode 5.
    QVector<std::tuple<int, Rpt::Report, RowSet>> m_outputs;
};

void TestRptSales::initTestCase()
{
    // The store has to exist before conn() is used for the first time, as the rest of the setup
    // writes to it.
    m_store = std::make_unique<TestStore>();
    Connection &c = conn();
    StoreFixture::seedUnitsAndUser(c);
    c.exec(QStringLiteral("UPDATE SysPara SET Value = 0 WHERE name = 'Fu'"));
    c.exec(QStringLiteral("INSERT INTO MediClass (ClassID, ClassName) VALUES ('01', '西药')"));
    c.exec(QStringLiteral("INSERT INTO MediClass (ClassID, ClassName) VALUES ('02', '中成药')"));
    c.exec(QStringLiteral("INSERT INTO Factory (FactoryID, FactoryName) VALUES ('F1', '华康药厂')"));
    c.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName, StockType) VALUES ('01', '一号柜', 0)"));
    c.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName, StockType) VALUES ('02', '二号柜', 0)"));
    // Id and name are packed as "id:name" and split at the colon. fromUtf8 is needed for the
    // Chinese names; fromLatin1 would garble them.
    for (const char *u : {"0003:王五", "0004:赵六", "0005:钱七"})
        c.exec(QStringLiteral("INSERT INTO Users (UserID, UserName, Enable, Password) VALUES (?, ?, 1, 'x')"),
               {QString::fromUtf8(u).section(':', 0, 0), QString::fromUtf8(u).section(':', 1)});
    const struct {
        QString id;
        const char *name, *cls;
    } drugs[] = {{A, "阿莫西林胶囊", "01"}, {B, "板蓝根颗粒", "02"}, {C, "感冒灵", "01"}};
    for (const auto &d : drugs) {
        StoreFixture::addDrug(c, d.id, {{QStringLiteral("ClassID"), QString::fromLatin1(d.cls)}});
        c.exec(QStringLiteral("UPDATE MediInfo SET MediName = ? WHERE MediID = ?"), {QString::fromUtf8(d.name), d.id});
        // Both rooms get the batch B1, because sell and giveBack write that batch whatever the
        // drug or room. The quantity is large since init does not fill the stock up again between
        // tests.
        for (const char *room : {"01", "02"})
            StoreFixture::addStock(c, QString::fromLatin1(room), d.id, QStringLiteral("B1"), m("1000"));
    }
    // 感冒灵 earns 5 % of its amount.
    c.exec(QStringLiteral("UPDATE MediInfo SET Tcbl = ? WHERE MediID = ?"), {m("5").toStored(), C});
    m_day = QDate::currentDate();
}

void TestRptSales::cleanupTestCase()
{
    m_store.reset();
}

void TestRptSales::init()
{
    Connection &c = conn();
    // The detail tables stand before the tables of their bills, so no lines are left without a
    // bill on the way. Drugs, users and stock are kept.
    for (const char *table : {"SaleTHFormDetail", "SaleTHForm", "SaleFormDetail", "SaleForm", "DeductMedi",
                              "ZpZcFormDetail", "ZpZcForm", "BSFormDetail", "BSForm", "mediassign"})
        c.exec(QStringLiteral("DELETE FROM ") + QString::fromLatin1(table));
    // Salesperson 0004 is added only when missing, so the id is not inserted twice.
    if (!c.scalar(QStringLiteral("SELECT UserID FROM Users WHERE UserID = '0004'")).isValid())
        c.exec(QStringLiteral("INSERT INTO Users (UserID, UserName, Enable, Password) VALUES ('0004', '赵六', 1, 'x')"));
    // The registry is emptied and filled again for each test. openFromMenu looks the report window
    // up there, so without the registrations it would have nothing to find.
    WindowRegistry::clear();
    modReport::registerWindows();
    SalesKindsPrint::registerAll();
    gVersion.Edition = 2;
    // A fresh set of parameters, so that nothing an earlier test or window changed carries over;
    // the shop name is then filled in for the print titles.
    gSysPara = SysParaInfo();
    gSysPara.ShopName = Shop;
    gShopId = QStringLiteral("1000");
    gCurUser = LoginUser();
    gCurUser.UserID = QStringLiteral("0002");
    gCurUser.UserName = QStringLiteral("张三");
    gCurUser.RightIndex = QString(100, QLatin1Char('1'));
    m_outputs.clear();
    // Output is caught here instead of going on to a printer or a file. The report and rows are
    // copied, so they can still be read after the window is gone. The hook holds `this`, which is
    // why cleanup takes it off.
    modReport::onOutput = [this](int mode, const Rpt::Report &r, const RowSet &rows) { m_outputs.append({mode, r, rows}); };
}

void TestRptSales::cleanup()
{
    // The connection is opened again only when the zone had really been changed, and after the
    // zone is back, so that it works in the usual zone from then on.
    if (m_zone.restore())
        conn().reopen();
    // exists() is asked first because many tests open no window, and cleanup should not call for a
    // main window just to delete it. It goes before the registry is cleared.
    if (frmMain::exists())
        delete frmMain::instance();
    WindowRegistry::clear();
    modReport::onOutput = nullptr;
}

QString TestRptSales::printed(const Rpt::Report &report, const QString &name)
{
    // The file is placed in the store's own home directory. A test that prints twice needs two
    // names, or the second print overwrites the first.
    return pdfText(report, QDir(m_store->env.home()).filePath(name + QStringLiteral(".pdf")));
}

// Opens a report the way a user does. It returns null when the item is missing or disabled, or
// when the registered window is not a frmReport, so callers check the result before using it.
frmReport *TestRptSales::openFromMenu(const QString &item)
{
    frmMain *main = ReportTestSupport::shownMain();
    QAction *action = main->menuItem(item);
    if (!action || !action->isEnabled())
        return nullptr;
    action->trigger();
    // The report number is what follows the six letters of "mnuRpt": "mnuRpt511" is looked up as
    // "ShowReport:511".
    return qobject_cast<frmReport *>(WindowRegistry::find(QStringLiteral("ShowReport:") + item.mid(6)));
}

// A 3 盒 at 8.00 (0003, room 01, operator 0002) and 2 盒 at 8.00 with 10 %
// off (0004, room 02, operator 0005, 0.40 erased); 1 盒 of the first back;
// B 1 盒 at 12.00 (0003, room 01); a held bill of A 7 盒 counts nowhere.
void TestRptSales::retailKinds_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("keyColumn");
    // Each text starts with the key of the row, followed by the cells to check. Columns not named
    // are not compared.
    QTest::addColumn<QStringList>("rows");   // key|column=value|...
    // For Y1, 3 x 8 + 2 x 8 = 40 before discount, 10 % of 16 is 1.6, and 40 - 1.6 - 8 returned =
    // 30.4. The 0.40 erased from the second bill is not taken off a drug. Y2 has no return and
    // still shows zeros for it.
    QTest::newRow("511 by drug") << 511 << "药品编码"
                                 << QStringList{"Y1|单位=盒|销售数量=5|销售金额=40|折扣金额=1.6|销售退货数量=1|销售退货金额=8|"
                                                "实际销售数量=4|实际销售金额=30.4",
                                                "Y2|销售数量=1|销售金额=12|折扣金额=0|销售退货数量=0|实际销售金额=12"};
    // Y3 is also of class 01 but is not sold here, so the class has the figures of Y1 alone.
    QTest::newRow("512 by class") << 512 << "类别编码"
                                  << QStringList{"01|类别名称=西药|销售金额=40|折扣金额=1.6|销售退货金额=8|实际销售金额=30.4",
                                                 "02|类别名称=中成药|销售金额=12|折扣金额=0|销售退货金额=0|实际销售金额=12"};
    // By operator the erased money does count: 16 - 1.6 - 0.4 = 14. Operator 0002 has 24 + 12 = 36
    // and also took the return back, which leaves 28.
    QTest::newRow("513 by operator")
        << 513 << "操作员编码"
        << QStringList{"0002|操作员姓名=张三|销售金额=36|折扣金额=0|抹零金额=0|销售退货金额=8|实际销售金额=28",
                       "0005|操作员姓名=钱七|销售金额=16|折扣金额=1.6|抹零金额=0.4|销售退货金额=0|实际销售金额=14"};
    // The figures are those by operator because the two bills of 0003 were entered by 0002 and the
    // one of 0004 by 0005.
    QTest::newRow("514 by salesperson")
        << 514 << "销售员编码"
        << QStringList{"0003|销售员姓名=王五|销售金额=36|折扣金额=0|抹零金额=0|销售退货金额=8|实际销售金额=28",
                       "0004|销售员姓名=赵六|销售金额=16|折扣金额=1.6|抹零金额=0.4|销售退货金额=0|实际销售金额=14"};
    // By room the erased money is left out again: room 02 shows 16 - 1.6 = 14.4, where operator
    // and salesperson show 14.
    QTest::newRow("1002 by room") << 1002 << "库房编码"
                                  << QStringList{"01|库房名称=一号柜|销售金额=36|折扣金额=0|销售退货金额=8|实际销售金额=28",
                                                 "02|库房名称=二号柜|销售金额=16|折扣金额=1.6|销售退货金额=0|实际销售金额=14.4"};
}

void TestRptSales::retailKinds()
{
    QFETCH(int, kind);
    QFETCH(QString, keyColumn);
    QFETCH(QStringList, rows);
    const QString first = sell(QDateTime(m_day, QTime(9, 0)), {{A, "3", "8"}});
    sell(QDateTime(m_day, QTime(10, 0)), {{A, "2", "8", "90", QStringLiteral("0004"), QStringLiteral("02")}},
         QStringLiteral("0005"), "0.40");
    sell(QDateTime(m_day, QTime(11, 0)), {{B, "1", "12"}});
    sell(QDateTime(m_day, QTime(12, 0)), {{A, "7", "8"}}, QStringLiteral("0002"), "0", true);
    giveBack(first, A, "1", "8");

    // The server settings the report takes for its own read stay with it.
    const auto settings = [] {
        // Only the Postgres engine has these settings. On the other one the list is empty before
        // and after, and the comparison holds without saying anything.
        QStringList out;
        if (conn().engine() == Engine::Postgres)
            for (const char *name : {"parallel_tuple_cost", "work_mem"})
                out << conn().scalar(QStringLiteral("SELECT current_setting(?)"), {QString::fromLatin1(name)}).toString();
        return out;
    };
    const QStringList before = settings();
    const RowSet rs = query(kind, QDateTime(m_day, QTime(0, 0, 1)), QDateTime(m_day, QTime(23, 59, 59)));
    QCOMPARE(settings(), before);
    // The count rules out additional groups, which rowMismatch would not notice. The held bill is
    // of Y1 as well, so if it were counted it would show in the figures: 12 sold instead of 5.
    QCOMPARE(rs.count(), rows.size());
    for (const QString &row : rows) {
        QStringList cells = row.split(QLatin1Char('|'));
        const QString key = cells.takeFirst();
        const QString mismatch = rowMismatch(rs, keyColumn, key, cells);
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }
    // Another day holds nothing of them.
    QCOMPARE(query(kind, QDateTime(m_day.addDays(-1), QTime(0, 0, 1)), QDateTime(m_day.addDays(-1), QTime(23, 59, 59))).count(), 0);
}

void TestRptSales::summaryInCallersTransactionKeepsItsSettings_data()
{
    // The procedures are called by name here, not through the report kinds, so that the caller's
    // own transaction stays around the read.
    QTest::addColumn<QString>("procedure");
    QTest::newRow("511") << "hsp_RptSaleByMedi";
    QTest::newRow("512") << "hsp_RptSaleByClass";
    QTest::newRow("513") << "hsp_RptSaleByOper";
    QTest::newRow("514") << "hsp_RptSaleBySaler";
    QTest::newRow("1002") << "Lsp_RptSaleByStock";
}

// A summary read inside a transaction of its caller (not the report's own
// read) leaves that transaction's server settings as it found them: the
// caller's later statements are planned as before.
void TestRptSales::summaryInCallersTransactionKeepsItsSettings()
{
    QFETCH(QString, procedure);
    if (conn().engine() != Engine::Postgres)
        QSKIP("server settings belong to the server engine");
    // One sale gives one group in each of the five summaries, which is why a single row is
    // expected whichever is called.
    sell(QDateTime(m_day, QTime(9, 0)), {{A, "3", "8"}});
    Connection &c = conn();
    const auto cost = [&c] { return c.scalar(QStringLiteral("SELECT current_setting('parallel_tuple_cost')")).toString(); };
    // Both readings lie inside this transaction. A setting made for a transaction alone lapses at
    // its end, so a reading taken afterwards would find the old value in either case.
    Transaction t(c);
    const QString before = cost();
    QVariantList args{QDateTime(m_day, QTime(0, 0, 1)), QDateTime(m_day, QTime(23, 59, 59))};
    QCOMPARE(Procedures::call(c, procedure, args).rows.count(), 1);
    QCOMPARE(cost(), before);
}

// The month and year sums of the sale and return lines (and their logs)
// agree with the lines after every kind of write: the counter, a held bill
// checked later, lines changed, moved or deleted, a bill re-dated, unchecked
// or deleted, returns, a bill of more lines than the log holds (summed into
// the sums on the way), and the data clearing.
void TestRptSales::salePeriodSumsFollowEveryWrite()
{
    Connection &c = conn();
    if (c.engine() != Engine::Sqlite)
        QSKIP("the sales' month and year sums are kept on the embedded engine");
    // Makes one change and compares the sums straight after, so a difference is reported under the
    // step that caused it. The macro returns from this lambda alone: after a failed step the
    // following ones still run.
    const auto step = [](const char *what, const std::function<void()> &write) {
        write();
        const QString differ = salePeriodSumsDiffer();
        QVERIFY2(differ.isEmpty(), qPrintable(QString::fromUtf8(what) + QStringLiteral(": ") + differ));
    };
    // These numbers are carried from step to step. The steps build on each other and cannot be
    // reordered or run alone.
    QString first, held;
    step("the counter", [&] {
        // The two sales lie on either side of a month's end. At 23:59:59.600 the first still
        // belongs to January, and the second, at midnight sharp, to February.
        first = sell(QDateTime(QDate(2025, 1, 31), QTime(23, 59, 59, 600)), {{A, "3", "8"}, {B, "1", "12.5", "90"}});
        sell(QDateTime(QDate(2025, 2, 1), QTime(0, 0)), {{A, "2", "8"}});
    });
    step("a held bill", [&] {
        // Nothing may change in the sums yet: the lines are stored, but an unchecked bill counts
        // on neither side of the comparison.
        held = sell(QDateTime(QDate(2025, 3, 5), QTime(9, 0)), {{C, "4", "6.6"}}, QStringLiteral("0002"), "0", true);
    });
    step("the held bill checked", [&] {
        // Checking turns the stored lines into counted ones without writing them again, so the
        // sums have to pick them up from the change to the bill.
        QVariantList args{held, 0, QStringLiteral("0002"), QStringLiteral("01")};
        QCOMPARE(Procedures::call(c, QStringLiteral("hsp_SaleFormCheck"), args).ret, 0);
    });
    step("a line's quantity and price changed", [&] {
        // Amount is left as it was while price and quantity change, so the gross has to move and
        // the amount has to stay. The values are stored counts, not decimal figures.
        c.exec(QStringLiteral("UPDATE SaleFormDetail SET Quantity = Quantity + 10000, SalePrice = 90000 WHERE SaleFormNo = ? AND MediID = ?"),
               {first, A});
    });
    step("a line moved to another drug and unit", [&] {
        // The line leaves one key and enters another: one line fewer under Y2 HE and one more
        // under Y3 PI, for the month and for the year.
        c.exec(QStringLiteral("UPDATE SaleFormDetail SET MediID = ?, UnitID = 'PI' WHERE SaleFormNo = ? AND MediID = ?"), {C, first, B});
    });
    // Neither column goes into the sums, so they must stay as they are although every sale line is
    // updated.
    step("settled columns", [&] { c.exec(QStringLiteral("UPDATE SaleFormDetail SET THQuan = 10000, zdys = 'x'")); });
    step("a bill re-dated into another year", [&] {
        // The bill moves from 202501 to 202412 and from 2025 to 2024, so each of its lines has to
        // leave two periods and enter two others.
        c.exec(QStringLiteral("UPDATE SaleForm SET SaleTime = ? WHERE SaleFormNo = ?"), {QDateTime(QDate(2024, 12, 31), QTime(8, 0)), first});
    });
    // The held bill can take a return by now because it was checked above. C was sold on it at
    // 6.6.
    step("a return", [&] { giveBack(held, C, "1", "6.6"); });
    step("the return re-dated", [&] {
        // No bill is named, as this is the one return in the store.
        c.exec(QStringLiteral("UPDATE SaleTHForm SET THTime = ?"), {QDateTime(QDate(2025, 6, 1), QTime(0, 0))});
    });
    step("a bill unchecked, and checked again", [&] {
        c.exec(QStringLiteral("UPDATE SaleForm SET CheckerID = '' WHERE SaleFormNo = ?"), {held});
        // The sums are compared in the middle too. A mistake made while unchecking could be undone
        // by checking again, and the comparison at the end of the step would miss it.
        QCOMPARE(salePeriodSumsDiffer(), QString());
        c.exec(QStringLiteral("UPDATE SaleForm SET CheckerID = '0002' WHERE SaleFormNo = ?"), {held});
    });
    // The bill stays checked but drops out of its month and year.
    step("a bill with no time", [&] { c.exec(QStringLiteral("UPDATE SaleForm SET SaleTime = NULL WHERE SaleFormNo = ?"), {held}); });
    step("a line deleted", [&] { c.exec(QStringLiteral("DELETE FROM SaleFormDetail WHERE SaleFormNo = ? AND MediID = ?"), {first, A}); });
    step("5,000 lines at once", [&] {
        c.exec(QStringLiteral("INSERT INTO SaleForm (SaleFormNo, SaleTime, CheckerID) VALUES ('SFBULK', ?, '0002')"),
               {QDateTime(QDate(2025, 7, 15), QTime(10, 0))});
        // The numbers 1 to 5000 are turned into lines, with the three drugs taking turns by i % 3.
        // One statement writes more lines than the 4096 log rows allowed below, so the sums have
        // to be brought up to date while it runs.
        c.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
                              "INSERT INTO SaleFormDetail (SaleFormNo, MediID, UnitID, SalePrice, Quantity, Amount, StockID) "
                              "SELECT 'SFBULK', CASE i % 3 WHEN 0 THEN 'Y1' WHEN 1 THEN 'Y2' ELSE 'Y3' END, 'HE', 12345, "
                              "i * 10000, i * 12300, '01' FROM n"));
        // Summed into the sums on the way: the log keeps fewer than it was written.
        QVERIFY(c.scalar(QStringLiteral("SELECT COUNT(*) FROM SalePeriodLog")).toLongLong() < 4096);
    });
    step("a store from before the sums, opened by this program", [&] {
        // The triggers go before the tables they write to, so that no trigger is left pointing at
        // a table that is gone.
        for (const char *family : {"SalePeriodSum", "SaleTHPeriodSum"})
            for (const char *event : {"LineIn", "LineOut", "LineSet", "BillIn", "BillOut", "BillSet", "Fold"})
                c.execScript(QStringLiteral("DROP TRIGGER IF EXISTS TR_%1_%2").arg(QLatin1String(family), QLatin1String(event)));
        for (const char *table : {"SalePeriodSum", "SalePeriodLog", "SaleTHPeriodSum", "SaleTHPeriodLog"})
            c.execScript(QStringLiteral("DROP TABLE %1").arg(QLatin1String(table)));
        // With the recorded version put back to 2, the migration has one step to do, and apply
        // returns 1. That step has to build tables and triggers and also fill the sums from the
        // lines already stored.
        c.exec(QStringLiteral("UPDATE SchemaVersion SET Version = 2 WHERE Subsystem = 'rptsales'"));
        QCOMPARE(Migrations::apply(c), 1);
        QVERIFY(c.scalar(QStringLiteral("SELECT COUNT(*) FROM SalePeriodSum")).toLongLong() > 0);
    });
    // Only the bills are deleted. Their lines stay behind, and since the comparison joins lines to
    // bills, the sums must drop them too.
    step("a return bill deleted", [&] { c.exec(QStringLiteral("DELETE FROM SaleTHForm")); });
    step("the bulk bill deleted with its lines", [&] {
        // Here the lines go first and the bill last, so the deleted bill has nothing left to take
        // out. The amounts must not be subtracted a second time.
        c.exec(QStringLiteral("DELETE FROM SaleFormDetail WHERE SaleFormNo = 'SFBULK'"));
        c.exec(QStringLiteral("DELETE FROM SaleForm WHERE SaleFormNo = 'SFBULK'"));
    });
    step("the data clearing", [&] { DataInitTables::empty(c, DataInitTables::useData()); });
    // The tables are counted as well because the comparison passes over kept rows with no lines.
    // After the clearing not even such rows may remain.
    for (const char *table : {"SalePeriodSum", "SalePeriodLog", "SaleTHPeriodSum", "SaleTHPeriodLog"})
        QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + QString::fromLatin1(table)).toLongLong(), 0);
}

void TestRptSales::salesByDrugOverMonthsAndYears_data()
{
    ReportTestSupport::addPeriodCoverRanges();
}

// Kind 511 over ranges read from the month and year sums (with the lines of
// the pieces between the ends and the nearest month starts) and over short
// ranges from the lines: every figure against the lines summed here, the
// end second whole (sales stamped within the last second count).
void TestRptSales::salesByDrugOverMonthsAndYears()
{
    QFETCH(QDateTime, from);
    QFETCH(QDateTime, to);
    const auto at = [](int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
    };
    // The sales are placed on and right beside the ends of months and years, where a range put
    // together from sums and single lines could count one twice or miss it.
    sell(at(2024, 12, 31, 23, 59, 59, 500), {{A, "1", "8"}});
    sell(at(2025, 1, 1), {{C, "2", "5"}});
    const QString jan = sell(at(2025, 1, 20, 10), {{A, "3", "8", "90"}});
    sell(at(2025, 2, 10, 12), {{B, "1", "12"}});
    sell(at(2025, 2, 28, 23, 59, 59, 900), {{A, "2", "8"}});
    sell(at(2025, 3, 1), {{B, "2", "12"}});
    sell(at(2025, 3, 10, 8), {{A, "1", "8"}, {B, "1", "12", "80"}});
    const QString last = sell(at(2025, 12, 31, 23, 59, 59, 700), {{B, "1", "12"}});
    sell(at(2026, 1, 1), {{A, "5", "8"}});
    giveBack(jan, A, "1", "8");
    // The return is moved to 15 February although the sale was in January: a return counts by its
    // own time, not by that of its sale. The other return likewise falls into the year after its
    // sale.
    conn().exec(QStringLiteral("UPDATE SaleTHForm SET THTime = ? WHERE SaleFormNo = ?"), {at(2025, 2, 15, 9), jan});
    giveBack(last, B, "1", "12");
    conn().exec(QStringLiteral("UPDATE SaleTHForm SET THTime = ? WHERE SaleFormNo = ?"), {at(2026, 1, 1), last});
    // The kept sums are checked before the report, so that a wrong figure further down points to
    // the report and not to the sums.
    if (conn().engine() == Engine::Sqlite)
        QCOMPARE(salePeriodSumsDiffer(), QString());

    // The upper end is the following second, left out. With an end of 23:59:59 a sale at
    // 23:59:59.900 is inside and one at 00:00:00 is not.
    const QDateTime before = to.addSecs(1);
    // A line in range gets one empty key, so that it is summed under "Y1 HE" without a period; a
    // line outside gets none.
    const auto inRange = [&](const QDateTime &t) { return t >= from && t < before ? QStringList{QString()} : QStringList{}; };
    const QMap<QString, SaleSums> sold = saleLineSums(false, inRange), back = saleLineSums(true, inRange);
    const RowSet rs = query(511, from, to);
    QStringList drugs;
    // A drug gets a row when it was sold or returned in the range. Both maps are needed, because a
    // range may hold the return of a drug and none of its sales.
    for (auto it = sold.cbegin(); it != sold.cend(); ++it)
        drugs << it.key().section(QLatin1Char(' '), 0, 0);
    for (auto it = back.cbegin(); it != back.cend(); ++it)
        drugs << it.key().section(QLatin1Char(' '), 0, 0);
    drugs.removeDuplicates();
    QCOMPARE(rs.count(), drugs.size());
    for (const QString &drug : std::as_const(drugs)) {
        // Every line of this test is in HE, so one key per drug covers it. A drug missing on one
        // side gives zeros there.
        const SaleSums s = sold.value(drug + QStringLiteral(" HE")), r = back.value(drug + QStringLiteral(" HE"));
        // The discount is the gross less the amount, and the actual sales are the amount less what
        // was returned. The 3 盒 at 8.00 with rate 90 give 24, 21.6 and so 2.4 discount.
        const QString mismatch = rowMismatch(
            rs, QStringLiteral("药品编码"), drug,
            {QStringLiteral("销售数量=") + s.quantity.toString(4), QStringLiteral("销售金额=") + s.gross.toString(4),
             QStringLiteral("折扣金额=") + (s.gross - s.amount).toString(4), QStringLiteral("销售退货数量=") + r.quantity.toString(4),
             QStringLiteral("销售退货金额=") + r.amount.toString(4),
             QStringLiteral("实际销售金额=") + (s.amount - r.amount).toString(4)});
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }
}

void TestRptSales::summariesTakeTheLastHourWhereItRepeats_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QDateTime>("from");
    const QDateTime day(QDate(2023, 3, 25), QTime(0, 0)), month(QDate(2023, 3, 1), QTime(0, 0));
    QTest::newRow("511 over the day") << 511 << day;
    // Kind 511 is also run from a month's first day, as it may read such a range from the month
    // sums instead of the lines.
    QTest::newRow("511 from the month start") << 511 << month;
    QTest::newRow("512 over the day") << 512 << day;
    QTest::newRow("513 over the day") << 513 << day;
    QTest::newRow("514 over the day") << 514 << day;
    QTest::newRow("1002 over the day") << 1002 << day;
}

// Where summer time ends at midnight (Asunción, 26 March 2023: the clocks
// went from 00:00 back to 23:00), the day's last hour comes twice; a range
// to the day's last second takes the sales of that hour, as the store keeps
// them by the wall clock.
void TestRptSales::summariesTakeTheLastHourWhereItRepeats()
{
    QFETCH(int, kind);
    QFETCH(QDateTime, from);
    // The zone is switched first and the connection opened again after it, so that the store's
    // times are read and written in the new zone.
    m_zone.set("America/Asuncion");
    QVERIFY(conn().reopen());
    // Noon on both days is clear of the repeated hour. If the two offsets are equal, the zone data
    // know of no change that night and there is nothing to test.
    if (QDateTime(QDate(2023, 3, 25), QTime(12, 0)).offsetFromUtc() == QDateTime(QDate(2023, 3, 26), QTime(12, 0)).offsetFromUtc())
        QSKIP("the zone data lack Asunción's summer time of 2023");
    // The first two sales belong to the 25th, 8 + 12 = 20, the second of them at a time that comes
    // twice. The third, at midnight sharp, belongs to the next day and would make it 26.
    sell(QDateTime(QDate(2023, 3, 25), QTime(10, 0)), {{A, "1", "8"}});
    sell(QDateTime(QDate(2023, 3, 25), QTime(23, 30)), {{B, "1", "12"}});
    sell(QDateTime(QDate(2023, 3, 26), QTime(0, 0)), {{C, "1", "6"}});
    const RowSet rs = query(kind, from, QDateTime(QDate(2023, 3, 25), QTime(23, 59, 59)));
    // The kinds group differently, by drug, class, person or room, but the groups add up to the
    // same total, so one figure serves them all.
    Money sold;
    for (int r = 0; r < rs.count(); ++r)
        sold += moneyOf(rs.value(r, QStringLiteral("销售金额")));
    QCOMPARE(sold.toString(4), m("20").toString(4));
}

// Lines at exactly the start and the end are listed, a second outside each
// is not; a field condition queries the store again (a line sold after the
// window's refresh shows up), and its quoted value stays a value.
void TestRptSales::lineListsTakeBothEndsAndRequery_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("timeColumn");
    QTest::newRow("1004 sales") << 1004 << "销售时间";
    QTest::newRow("1005 returns") << 1005 << "退货时间";
}

void TestRptSales::lineListsTakeBothEndsAndRequery()
{
    QFETCH(int, kind);
    QFETCH(QString, timeColumn);
    const QDateTime from(m_day, QTime(8, 0, 0)), to(m_day, QTime(9, 0, 0));
    // The counter's picker may hand over milliseconds: the sale keeps its second.
    const QDateTime times[] = {from.addSecs(-1), from, to.addMSecs(700), to.addSecs(1)};
    QStringList sales;
    // Each of the four sales has a line of A and one of B. Two of the times lie within the range
    // and two just outside it.
    for (const QDateTime &t : times)
        sales << sell(t, {{A, "1", "8"}, {B, "1", "12"}});
    // The third sale was entered at 09:00:00.700 and is read back as 09:00:00, which puts it on
    // the end of the range and not past it.
    QCOMPARE(conn().scalar(QStringLiteral("SELECT SaleTime FROM SaleForm WHERE SaleFormNo = ?"), {sales[2]}).toDateTime(), to);
    // An unchecked bill in the middle of the range, which the list must leave out.
    sell(from.addSecs(60), {{A, "5", "8"}}, QStringLiteral("0002"), "0", true);
    if (kind == 1005) {
        // Only A is given back, so each sale has one return line where it had two sale lines.
        for (const QString &no : std::as_const(sales))
            giveBack(no, A, "1", "8");
        // Returns are stamped by the store's clock: put them on the sales' times.
        for (int i = 0; i < sales.size(); ++i)
            conn().exec(QStringLiteral("UPDATE SaleTHForm SET THTime = ? WHERE SaleFormNo = ?"), {times[i], sales[i]});
    }
    // Takes the messages the windows would show. That none came is checked at the end.
    Msg::Script script;
    frmReport *w = openFromMenu(QStringLiteral("mnuRpt") + QString::number(kind));
    QVERIFY(w);
    w->dtpStart->setDateTime(from);
    w->dtpEnd->setDateTime(to);
    w->toolButton(QStringLiteral("Refresh"))->trigger();
    const QStringList listed = columnTexts(*w, timeColumn);
    // Two sales in range with two lines each make 4; two returns in range with one line each make
    // 2.
    const int lines = kind == 1004 ? 4 : 2;
    QCOMPARE(listed.size(), lines);
    for (const QString &t : listed)
        QVERIFY2(t.contains(from.toString(QStringLiteral("HH:mm:ss"))) || t.contains(to.toString(QStringLiteral("HH:mm:ss"))),
                 qPrintable(t));

    // Something new comes into the range after the refresh: another sale of A, or the return from
    // before the range moved into it. Either way there is one more line of A than the window knows
    // of.
    if (kind == 1004)
        sell(from.addSecs(30), {{A, "2", "8"}});
    else
        conn().exec(QStringLiteral("UPDATE SaleTHForm SET THTime = ? WHERE SaleFormNo = ?"), {from.addSecs(30), sales[0]});
    w->cboField->setCurrentIndex(w->cboField->findText(QStringLiteral("药品名称")));
    w->cboCondition->setCurrentIndex(w->cboCondition->findText(QStringLiteral("等于")));
    w->txtValue->setText(QStringLiteral("阿莫西林胶囊"));
    QTest::mouseClick(w->cmdField, Qt::LeftButton);
    // The lines of A in range plus the new one. That is 4 / 2 + 1 = 3 for the sales and 2 / 1 + 1
    // = 3 for the returns.
    QCOMPARE(columnTexts(*w, QStringLiteral("药品名称")), QStringList(lines / (kind == 1004 ? 2 : 1) + 1, QStringLiteral("阿莫西林胶囊")));
    // No drug has this whole text as its name, so an empty list shows that the quote marks were
    // compared as part of the name.
    w->txtValue->setText(QStringLiteral("阿莫西林胶囊' or '1'='1"));
    QTest::mouseClick(w->cmdField, Qt::LeftButton);
    QVERIFY(columnTexts(*w, QStringLiteral("药品名称")).isEmpty());
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join('|')));

    // The list exports as the window holds it.
    w->toolButton(QStringLiteral("OutPut"))->trigger();
    QCOMPARE(m_outputs.size(), 1);
    QCOMPARE(std::get<0>(m_outputs.last()), 5);
}

// 0003 sells 3 盒 of A, 0004 2 盒, 0006 (no longer a user) 1 盒; A pays 0.50
// a 盒 once 2 盒 are reached. The print lists every salesperson's lines
// under their own name with a subtotal, then one total, whatever the grid's
// filter.
void TestRptSales::commissionPrintGroupsBySalesperson()
{
    // The commission has to be reached: 2 盒 or more pay 0.50 each, fewer pay nothing. It began ten
    // days ago and has no end.
    conn().exec(QStringLiteral("INSERT INTO DeductMedi (MediID, UnitID, DeductMoney, StartTime, EndTime, ControlType, "
                               "ControlQuan) VALUES (?, 'HE', ?, ?, NULL, 1, ?)"),
                {A, m("0.5").toStored(), m_day.addDays(-10), m("2").toStored()});
    // The user exists while the sale is made and is deleted afterwards, so the sale keeps an id
    // that has no name. The lists show it as "0006-".
    conn().exec(QStringLiteral("INSERT INTO Users (UserID, UserName, Enable, Password) VALUES ('0006', '孙八', 1, 'x')"));
    sell(QDateTime(m_day, QTime(9, 0)), {{A, "3", "8"}});
    sell(QDateTime(m_day, QTime(10, 0)), {{A, "2", "8", "100", QStringLiteral("0004")}});
    sell(QDateTime(m_day, QTime(11, 0)), {{A, "1", "8", "100", QStringLiteral("0006")}});
    conn().exec(QStringLiteral("DELETE FROM Users WHERE UserID = '0006'"));

    Msg::Script script;
    frmReport *w = openFromMenu(QStringLiteral("mnuRpt561"));
    QVERIFY(w);
    QCOMPARE(columnTexts(*w, QStringLiteral("销售员")),
             (QStringList{QStringLiteral("0003-王五"), QStringLiteral("0004-赵六"), QStringLiteral("0006-")}));
    const RowSet shown = w->shownRows();
    QCOMPARE(shown.count(), 3);
    // 3 x 0.5 = 1.5 and 2 x 0.5 = 1; the single 盒 of 0006 stays below 2 and earns 0, but keeps its
    // row.
    const char *const amounts[] = {"1.5", "1", "0"};
    for (int r = 0; r < 3; ++r)
        QCOMPARE(moneyOf(shown.value(r, QStringLiteral("提成金额"))), m(amounts[r]));
    // The grid is narrowed to one salesperson before printing, to show below that the print does
    // not follow it.
    w->cboField->setCurrentIndex(w->cboField->findText(QStringLiteral("销售员")));
    w->cboCondition->setCurrentIndex(w->cboCondition->findText(QStringLiteral("等于")));
    w->txtValue->setText(QStringLiteral("0004-赵六"));
    QTest::mouseClick(w->cmdField, Qt::LeftButton);
    QCOMPARE(columnTexts(*w, QStringLiteral("销售员")).size(), 1);

    w->toolButton(QStringLiteral("Print"))->trigger();
    QCOMPARE(m_outputs.size(), 1);
    const QString pdf = printed(std::get<1>(m_outputs.last()), QStringLiteral("commission"));
    // The range in the window was left untouched, so the print has to state the one it opens with:
    // today from the first second to the last.
    const QString from = m_day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
    const QString to = m_day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59");
    QVERIFY2(pdf.contains(Shop + QStringLiteral("提成报表(强制数量药品提成)")), qPrintable(pdf));
    QVERIFY2(pdf.contains(QStringLiteral("时间从") + from + QStringLiteral(" 到 ") + to), qPrintable(pdf));
    // The places in the text give the order of the groups. A missing name would have -1, which the
    // chain of comparisons rules out as well.
    const int g3 = pdf.indexOf(QStringLiteral("0003-王五")), g4 = pdf.indexOf(QStringLiteral("0004-赵六")),
              g6 = pdf.indexOf(QStringLiteral("0006-"));
    QVERIFY2(g3 >= 0 && g3 < g4 && g4 < g6, qPrintable(pdf));
    QCOMPARE(pdf.count(QStringLiteral("销售员：")), 3);
    QCOMPARE(pdf.count(QStringLiteral("小计金额：(元)")), 3);
    QCOMPARE(pdf.count(QStringLiteral("合计金额：(元)")), 1);
    // The search starts at the total's label, so the figure has to stand after it: 1.50 + 1.00 +
    // 0.00 = 2.50.
    QVERIFY2(pdf.mid(pdf.indexOf(QStringLiteral("合计金额：(元)"))).contains(QStringLiteral("2.50")), qPrintable(pdf));
    // The grid's rows export as the window holds them.
    w->toolButton(QStringLiteral("OutPut"))->trigger();
    QCOMPARE(m_outputs.size(), 2);
    QCOMPARE(std::get<0>(m_outputs.last()), 5);
    // Unlike the print, the export follows the filter and has one row.
    QCOMPARE(std::get<2>(m_outputs.last()).count(), 1);
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join('|')));
}

// 563 prints its own rows (VbrowPriceBlTc), the figures the grid shows.
void TestRptSales::pricedCommissionPrintsItsOwnFigures()
{
    // A commission drug of the not-forced kind, so that kind 562 would print other figures.
    conn().exec(QStringLiteral("INSERT INTO DeductMedi (MediID, UnitID, DeductMoney, StartTime, ControlType) "
                               "VALUES (?, 'HE', ?, ?, 0)"),
                {A, m("0.3").toStored(), m_day.addDays(-1)});
    // A is sold too but has no percentage of its own, so this kind leaves it out. Both salespeople
    // sell C, the second at rate 90.
    sell(QDateTime(m_day, QTime(9, 0)), {{C, "2", "10"}, {A, "1", "8"}});
    sell(QDateTime(m_day, QTime(10, 0)), {{C, "3", "10", "90", QStringLiteral("0004")}});
    Msg::Script script;
    frmReport *w = openFromMenu(QStringLiteral("mnuRpt563"));
    QVERIFY(w);
    const RowSet screen = w->shownRows();
    QCOMPARE(screen.count(), 2);
    w->toolButton(QStringLiteral("Preview"))->trigger();
    QCOMPARE(m_outputs.size(), 1);
    // A reference into the stored output, good as long as no further output is added to the list.
    const Rpt::DataSource &data = std::get<1>(m_outputs.last()).data;
    QCOMPARE(data.rowCount(), screen.count());
    for (int r = 0; r < screen.count(); ++r) {
        QCOMPARE(data.value(r, QStringLiteral("销售员")).toString(), screen.text(r, QStringLiteral("销售员")));
        // The print's data give text and the grid's rows give money, so both are turned into Money
        // before they are compared.
        for (const QString &col : {QStringLiteral("销售数量"), QStringLiteral("销售金额"), QStringLiteral("提成金额")})
            QCOMPARE(Money::parse(data.value(r, col).toString()), std::optional<Money>(moneyOf(screen.value(r, col))));
    }
    const QString pdf = printed(std::get<1>(m_outputs.last()), QStringLiteral("price"));
    // 20.00 x 5 % and 27.00 x 5 %.
    QVERIFY2(pdf.contains(QStringLiteral("1.00")) && pdf.contains(QStringLiteral("1.35")) && pdf.contains(QStringLiteral("2.35")),
             qPrintable(pdf));
    QVERIFY2(pdf.contains(Shop + QStringLiteral("提成报表(按药品售价提成报表)")), qPrintable(pdf));
    // A would be printed if the rows of kind 562 were used, since it is registered there.
    QVERIFY2(!pdf.contains(QStringLiteral("阿莫西林胶囊")), qPrintable(pdf));
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join('|')));
}

// A commission registered in 片, 板 or 盒 counts what was sold in any unit
// in the registered one, converted once: 1 盒, 3 板 and six lines of 1 片
// of A are 162 片, 13.5 板 or 1.35 盒 (not six times 0.0083 盒).
void TestRptSales::commissionCountsEveryUnitInTheRegisteredOne_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("unitName");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("amount");
    // The figures follow from 12 片 to a 板 and 10 板 to a 盒: 120 + 36 + 6 = 162 片. At 0.1 a 片 that
    // makes 16.2.
    QTest::newRow("片") << "PI" << "片" << "162" << "16.2";
    QTest::newRow("板") << "BA" << "板" << "13.5" << "1.35";
    // 162 / 120 = 1.35 盒. At 0.1 a 盒 the commission is 0.135, rounded to 0.14.
    QTest::newRow("盒") << "HE" << "盒" << "1.35" << "0.14";
}

void TestRptSales::commissionCountsEveryUnitInTheRegisteredOne()
{
    QFETCH(QString, unit);
    QFETCH(QString, unitName);
    QFETCH(QString, quantity);
    QFETCH(QString, amount);
    // With control type 0 there is no quantity to reach, so everything sold earns the 0.1 per
    // registered unit.
    conn().exec(QStringLiteral("INSERT INTO DeductMedi (MediID, UnitID, DeductMoney, StartTime, ControlType) "
                               "VALUES (?, ?, ?, ?, 0)"),
                {A, unit, m("0.1").toStored(), m_day.addDays(-1)});
    const QString saler = QStringLiteral("0003"), room = QStringLiteral("01");
    QVector<Sold> lines{{A, "1", "8"}, {A, "3", "1", "100", saler, room, QStringLiteral("BA")}};
    // Six lines and not one of 6 片, because converting line by line would show: 1 片 is 0.0083 盒
    // when rounded, six of them 0.0498 instead of 0.05.
    for (int i = 0; i < 6; ++i)
        lines << Sold{A, "1", "0.1", "100", saler, room, QStringLiteral("PI")};
    sell(QDateTime(m_day, QTime(9, 0)), lines);
    const RowSet rs = query(562, QDateTime(m_day, QTime(0, 0)), QDateTime(m_day, QTime(23, 59, 59)));
    QCOMPARE(rs.count(), 1);
    const QString mismatch = rowMismatch(rs, QStringLiteral("药品编码"), A,
                                         {QStringLiteral("单位=") + unitName, QStringLiteral("销售数量=") + quantity,
                                          QStringLiteral("提成金额=") + amount});
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

// An assigned batch's sales are counted in 盒 from the tablets sold: six
// lines of 1 片 and one of 3 板 are 0.35 盒.
void TestRptSales::assignedDrugSalesInBaseUnitsExactly()
{
    // The batch, the drug and the salesperson are those the sale below uses, and the assignment is
    // an hour older than the sale.
    conn().exec(QStringLiteral("INSERT INTO mediassign (mediid, batchno, usefuldate, salerid, basequan, createdate) "
                               "VALUES (?, 'B1', '2028-06-30', '0003', ?, ?)"),
                {A, m("1").toStored(), QDateTime(m_day, QTime(8, 0))});
    const QString saler = QStringLiteral("0003"), room = QStringLiteral("01");
    // 3 x 12 + 6 = 42 片, and 42 / 120 = 0.35 盒. The amount is 3 x 1.00 + 6 x 0.10 = 3.60.
    QVector<Sold> lines{{A, "3", "1", "100", saler, room, QStringLiteral("BA")}};
    for (int i = 0; i < 6; ++i)
        lines << Sold{A, "1", "0.1", "100", saler, room, QStringLiteral("PI")};
    sell(QDateTime(m_day, QTime(9, 0)), lines);
    const RowSet rs = query(571, QDateTime(m_day, QTime(0, 0)), QDateTime(m_day, QTime(23, 59, 59)));
    QCOMPARE(rs.count(), 1);
    const QString mismatch = rowMismatch(rs, QStringLiteral("药品编码"), A,
                                         {QStringLiteral("单位=盒"), QStringLiteral("分配数量=1"),
                                          QStringLiteral("销售数量=0.35"), QStringLiteral("销售金额=3.6")});
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

void TestRptSales::kindsWithoutPrintOutputNothing_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("571") << 571;
    QTest::newRow("903") << 903;
}

void TestRptSales::kindsWithoutPrintOutputNothing()
{
    QFETCH(int, kind);
    // The rows for both kinds are written in either case. One assigned batch and one gift give
    // each kind exactly one row to show.
    conn().exec(QStringLiteral("INSERT INTO mediassign (mediid, batchno, usefuldate, salerid, basequan, createdate) "
                               "VALUES (?, 'B1', '2028-06-30', '0003', ?, ?)"),
                {A, m("5").toStored(), QDateTime(m_day, QTime(8, 0))});
    sell(QDateTime(m_day, QTime(9, 0)), {{A, "2", "8"}});
    conn().exec(QStringLiteral("INSERT INTO ZpZcForm (BSFormNO, StockID, UserID, Jkfs, CreateDate, CheckerID, CheckDate) "
                               "VALUES ('ZC1', '01', '0002', 1, ?, '0002', ?)"),
                {QDateTime(m_day, QTime(9, 0)), QDateTime(m_day, QTime(9, 0))});
    conn().exec(QStringLiteral("INSERT INTO ZpZcFormDetail (BSFormNO, MediID, BatchNo, UnitID, Quantity, StockID) "
                               "VALUES ('ZC1', ?, 'B1', 'HE', ?, '01')"),
                {B, m("1").toStored()});
    Msg::Script script;
    frmReport *w = openFromMenu(QStringLiteral("mnuRpt") + QString::number(kind));
    QVERIFY(w);
    // The window has to hold a row first; otherwise the lack of any output below would prove
    // nothing.
    QCOMPARE(w->shownRows().count(), 1);
    if (kind == 571)
        QCOMPARE(moneyOf(w->shownRows().value(0, QStringLiteral("销售数量"))), m("2"));
    // Both buttons are there and can be pressed, but they produce neither a report nor a message.
    for (const char *key : {"Preview", "Print"})
        w->toolButton(QString::fromLatin1(key))->trigger();
    QVERIFY(m_outputs.isEmpty());
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join('|')));
    if (kind == 903) {
        // The field filter queries the gifts again.
        w->cboField->setCurrentIndex(w->cboField->findText(QStringLiteral("药品编码")));
        w->cboCondition->setCurrentIndex(w->cboCondition->findText(QStringLiteral("等于")));
        w->txtValue->setText(A);
        // The one gift is of B, so asking for A must leave nothing.
        QTest::mouseClick(w->cmdField, Qt::LeftButton);
        QCOMPARE(w->shownRows().count(), 0);
    }
}

// 基本单位: one price row per drug, its base unit; 全部单位: every priced
// unit. The print states the server's date and the operator's id.
void TestRptSales::salePricesByUnitAndHeader()
{
    // The price list needs no range, so invalid times are passed. Three drugs give three rows in
    // their base unit.
    QCOMPARE(query(1001, QDateTime(), QDateTime()).count(), 3);
    const RowSet all = query(1001, QDateTime(), QDateTime(), true);
    // Each of the three drugs is priced in three units.
    QCOMPARE(all.count(), 9);
    QCOMPARE(rowMismatch(query(1001, QDateTime(), QDateTime()), QStringLiteral("药品编码"), A,
                         {QStringLiteral("单位=盒"), QStringLiteral("零售价=12"), QStringLiteral("批发价=10")}),
             QString());
    Msg::Script script;
    frmReport *w = openFromMenu(QStringLiteral("mnuRpt1001"));
    QVERIFY(w);
    QCOMPARE(w->shownRows().count(), 3);
    // Choosing the option does not change the grid by itself here; the refresh that follows reads
    // the list again.
    w->OptAllPrice->setChecked(true);
    w->toolButton(QStringLiteral("Refresh"))->trigger();
    QCOMPARE(w->shownRows().count(), 9);
    w->toolButton(QStringLiteral("Preview"))->trigger();
    QCOMPARE(m_outputs.size(), 1);
    const QString pdf = printed(std::get<1>(m_outputs.last()), QStringLiteral("prices"));
    QVERIFY2(pdf.contains(Shop + QStringLiteral("药品销售价格报表")), qPrintable(pdf));
    QVERIFY2(pdf.contains(QStringLiteral("打印时间：") + GetServerTime(0)), qPrintable(pdf));
    QVERIFY2(pdf.contains(QStringLiteral("操作员：0002")), qPrintable(pdf));
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join('|')));
}

// The hidden kinds list the checked wholesale lines of the range at cost and
// the stock of each room.
void TestRptSales::costAndStockListsListRows()
{
    conn().exec(QStringLiteral("UPDATE MediInfo SET BaseCostPrice = ? WHERE MediID = ?"), {m("5").toStored(), A});
    // The two bills differ in nothing but the checker. If BS2 were counted, each figure below
    // would be doubled.
    for (const char *no : {"BS1", "BS2"}) {
        const bool checked = QByteArray(no) == "BS1";
        // QString("") is an empty text and not a null one, so the unchecked bill is stored with an
        // empty checker instead of NULL.
        conn().exec(QStringLiteral("INSERT INTO BSForm (BSFormNO, ClientID, StockID, CreateDate, CheckerID) "
                                   "VALUES (?, 'K1', '01', ?, ?)"),
                    {QString::fromLatin1(no), QDateTime(m_day, QTime(9, 0)), checked ? QStringLiteral("0002") : QString("")});
        conn().exec(QStringLiteral("INSERT INTO BSFormDetail (BSFormNO, MediID, BatchNo, UnitID, BatchPrice, Quantity, Amount, "
                                   "BaseConvert, stockid) VALUES (?, ?, 'B1', 'HE', ?, ?, ?, ?, '01')"),
                    {QString::fromLatin1(no), A, m("10").toStored(), m("4").toStored(), m("40").toStored(), m("4").toStored()});
    }
    const QDateTime from(m_day, QTime(0, 0, 1)), to(m_day, QTime(23, 59, 59));
    // 4 盒 at 10.00 are 40 and cost 4 x 5.00 = 20, which leaves 20 of profit. The room appears here
    // under its id.
    QCOMPARE(rowMismatch(query(101, from, to), QStringLiteral("货位"), QStringLiteral("01"),
                         {QStringLiteral("批发金额=40"), QStringLiteral("成本金额=20"), QStringLiteral("毛利=20")}),
             QString());
    const RowSet detail = query(103, from, to);
    QCOMPARE(detail.count(), 1);
    QCOMPARE(rowMismatch(detail, QStringLiteral("批发单号"), QStringLiteral("BS1"), {QStringLiteral("成本金额=20")}), QString());
    // In this list the same column holds the room's name, not its id.
    const RowSet stock = query(102, from, to);
    QCOMPARE(rowMismatch(stock, QStringLiteral("药品编码"), A, {QStringLiteral("货位=一号柜"), QStringLiteral("销售数量=4")}),
             QString());
}

// A cost amount is a line amount, rounded once to the fen: 0.5 盒 of B at
// a cost of 3.3333 costs 1.67, not 1.6667; a room's stock of B likewise.
void TestRptSales::costAmountsAreLineAmounts()
{
    // 0.5 x 3.3333 = 1.66665. The four decimals of the cost are needed, as a cost of 3.33 would
    // give the same rounded amount less clearly.
    const Money cost = m("3.3333");
    conn().exec(QStringLiteral("UPDATE MediInfo SET BaseCostPrice = ? WHERE MediID = ?"), {cost.toStored(), B});
    conn().exec(QStringLiteral("INSERT INTO BSForm (BSFormNO, ClientID, StockID, CreateDate, CheckerID) "
                               "VALUES ('BS9', 'K1', '01', ?, '0002')"),
                {QDateTime(m_day, QTime(9, 0))});
    conn().exec(QStringLiteral("INSERT INTO BSFormDetail (BSFormNO, MediID, BatchNo, UnitID, BatchPrice, Quantity, Amount, "
                               "BaseConvert, stockid) VALUES ('BS9', ?, 'B1', 'HE', ?, ?, ?, ?, '01')"),
                {B, m("4").toStored(), m("0.5").toStored(), m("2").toStored(), m("0.5").toStored()});
    const QDateTime from(m_day, QTime(0, 0, 1)), to(m_day, QTime(23, 59, 59));
    QCOMPARE(rowMismatch(query(103, from, to), QStringLiteral("批发单号"), QStringLiteral("BS9"),
                         {QStringLiteral("成本金额=1.67")}),
             QString());
    // The profit is taken from the rounded cost: 2.00 - 1.67 = 0.33.
    QCOMPARE(rowMismatch(query(101, from, to), QStringLiteral("货位"), QStringLiteral("01"),
                         {QStringLiteral("批发金额=2"), QStringLiteral("成本金额=1.67"), QStringLiteral("毛利=0.33")}),
             QString());
    // The quantity in stock depends on what other tests sold, so the expected amount is worked out
    // from each row's own quantity.
    const RowSet stock = query(102, from, to);
    for (int r = 0; r < stock.count(); ++r) {
        if (stock.text(r, QStringLiteral("药品编码")) != B)
            continue;
        const Money quantity = moneyOf(stock.value(r, QStringLiteral("库存数量")));
        QCOMPARE(moneyOf(stock.value(r, QStringLiteral("库存金额"))), Money::lineAmount(cost, quantity));
    }
}

// A day's report holds the bills stamped within its last second, kept to
// the millisecond (23:59:59.400), and none of the next day's 00:00:00: on the
// day, retail A 3 盒 and C 1 盒 at 20.00 (0003), wholesale A 4 盒 at 10.00 and
// 10 板 at 1.00 (cost 6.00 a 盒); the same again and more the next day.
void TestRptSales::rangeEndsWithItsLastSecond_data()
{
    QTest::addColumn<int>("kind");   // 0: the salespeople of the commission print
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("figure");   // the column summed over the rows
    // A is registered with a quantity to reach and C without, so this row sees the 3 盒 of A and
    // the next sees the 1 盒 of C. With the next day's sales they would be 5 and 3.
    QTest::newRow("561 forced commission") << 561 << "销售数量" << "3";
    QTest::newRow("562 commission") << 562 << "销售数量" << "1";
    // C earns 5 % of its 20.00.
    QTest::newRow("563 priced commission") << 563 << "提成金额" << "1";
    QTest::newRow("571 assigned batches") << 571 << "销售数量" << "3";
    // 4 x 10.00 and 10 x 1.00 make 50.
    QTest::newRow("101 wholesale by room") << 101 << "批发金额" << "50";
    // 4 盒 cost 24, and 10 板 are one 盒 and cost 6.
    QTest::newRow("101 its cost, units between the kept ones too") << 101 << "成本金额" << "30";
    QTest::newRow("103 wholesale lines") << 103 << "批发金额" << "50";
    QTest::newRow("103 their cost") << 103 << "成本金额" << "30";
    // Retail and wholesale together, in 盒: 3 of A and 1 of C over the counter, then 4 盒 and 10 板
    // (one 盒) of A, so 3 + 1 + 4 + 1 = 9.
    QTest::newRow("102 sold out of the rooms") << 102 << "销售数量" << "9";
    // The day has 0003 alone. Salesperson 0004 first sells on the next day and would make it 2.
    QTest::newRow("commission print's salespeople") << 0 << "销售员" << "1";
}

void TestRptSales::rangeEndsWithItsLastSecond()
{
    QFETCH(int, kind);
    QFETCH(QString, column);
    QFETCH(QString, figure);
    Connection &c = conn();
    // A month's last day, so the second after the range also begins a new month.
    const QDate day(2025, 3, 31);
    const QDateTime lastSecond(day, QTime(23, 59, 59, 400)), next(day.addDays(1), QTime(0, 0));
    // The lowest price is the cost of a 片: 6.00 / 120 = 0.05. A 板 has no cost price of its own and
    // lies between the two.
    for (const QString &drug : {A, C})
        c.exec(QStringLiteral("UPDATE MediInfo SET BaseCostPrice = ?, MaxCostPrice = ?, MinCostPrice = ? WHERE MediID = ?"),
               {m("6").toStored(), m("6").toStored(), m("0.05").toStored(), drug});
    c.exec(QStringLiteral("INSERT INTO DeductMedi (MediID, UnitID, DeductMoney, StartTime, ControlType, ControlQuan) "
                          "VALUES (?, 'HE', ?, ?, 1, ?)"),
           {A, m("0.5").toStored(), day.addDays(-10), m("1").toStored()});
    c.exec(QStringLiteral("INSERT INTO DeductMedi (MediID, UnitID, DeductMoney, StartTime, ControlType) VALUES (?, 'HE', ?, ?, 0)"),
           {C, m("0.5").toStored(), day.addDays(-10)});
    c.exec(QStringLiteral("INSERT INTO mediassign (mediid, batchno, usefuldate, salerid, basequan, createdate) "
                          "VALUES (?, 'B1', '2028-06-30', '0003', ?, ?)"),
           {A, m("10").toStored(), QDateTime(day.addDays(-1), QTime(8, 0))});
    // The counter keeps whole seconds, so the sale is entered at 23:59:59 and gets its fraction by
    // an update further down.
    const QString sale = sell(QDateTime(day, QTime(23, 59, 59)), {{A, "3", "8"}, {C, "1", "20"}});
    sell(next, {{A, "2", "8"}, {C, "2", "20", "100", QStringLiteral("0004")}});
    // Wholesale: 盒 at the cost SQL sums, 板 (between the kept units) at the cost summed apart.
    const struct {
        const char *no, *batch, *unit, *qty, *price, *amount, *base;
        QDateTime at;
    } lines[] = {{"BS1", "B1", "HE", "4", "10", "40", "4", lastSecond}, {"BS1", "B2", "BA", "10", "1", "10", "1", lastSecond},
                 {"BS2", "B1", "HE", "5", "10", "50", "5", next},       {"BS2", "B2", "BA", "10", "1", "10", "1", next}};
    for (const auto &l : lines) {
        const QString no = QString::fromLatin1(l.no);
        // The list holds two lines per bill, so the header is written with the first of them and
        // found again with the second.
        if (!c.scalar(QStringLiteral("SELECT BSFormNO FROM BSForm WHERE BSFormNO = ?"), {no}).isValid())
            c.exec(QStringLiteral("INSERT INTO BSForm (BSFormNO, ClientID, StockID, CreateDate, CheckerID) "
                                  "VALUES (?, 'K1', '01', ?, '0002')"),
                   {no, l.at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))});
        c.exec(QStringLiteral("INSERT INTO BSFormDetail (BSFormNO, MediID, BatchNo, UnitID, BatchPrice, Quantity, Amount, "
                              "BaseConvert, stockid) VALUES (?, ?, ?, ?, ?, ?, ?, ?, '01')"),
               {no, A, QString::fromLatin1(l.batch), QString::fromLatin1(l.unit), m(l.price).toStored(), m(l.qty).toStored(), m(l.amount).toStored(),
                m(l.base).toStored()});
    }
    // The store keeps the fraction as the server engine keeps a stamp's.
    c.exec(QStringLiteral("UPDATE SaleForm SET SaleTime = ? WHERE SaleFormNo = ?"),
           {lastSecond.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")), sale});
    const QDateTime end(day, QTime(23, 59, 59));
    // Makes sure that one sale and one wholesale bill really lie between 23:59:59 and midnight. If
    // the store had dropped the fraction, the test would pass without touching the case it is for.
    for (const auto &[table, time] : {std::pair("SaleForm", "SaleTime"), std::pair("BSForm", "CreateDate")})
        QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 > ? AND %2 < ?")
                              .arg(QLatin1String(table), QLatin1String(time)),
                          {end, next})
                     .toInt(),
                 1);

    const QDateTime from(day, QTime(0, 0));
    // Kind 0 asks the server part directly, since the salespeople of the print are not a report of
    // their own.
    const RowSet rs = kind == 0 ? SalesKindsServer::salespeople(c, from, end) : query(kind, from, end);
    Money sum;
    // For the salespeople the rows are counted, not added up, so that the same comparison can end
    // both cases.
    if (kind == 0)
        sum = Money::fromInt(rs.count());
    for (int r = 0; kind != 0 && r < rs.count(); ++r)
        sum += moneyOf(rs.value(r, column));
    // Compared as text with four decimals, so that a failure shows the two figures.
    QCOMPARE(sum.toString(4), m(figure.toLatin1().constData()).toString(4));
}

// Sell A at the counter, 3 盒 at 8.00 and then 2 盒 at 8.00, and take 1 盒 of
// the first back: 按药品汇总报表 shows 5 sold for 40.00, 1 returned and 32.00
// actually sold; its preview carries the store's title and the range; the
// line list holds the two sale lines and exports them to a workbook.
void TestRptSales::fromTheMenuAfterTheCounter()
{
    const QString first = sell(QDateTime(m_day, QTime(9, 0)), {{A, "3", "8"}});
    sell(QDateTime(m_day, QTime(9, 5)), {{A, "2", "8"}});
    giveBack(first, A, "1", "8");
    Msg::Script script;
    frmMain *main = frmMain::instance();
    main->resize(1024, 768);
    // The menu is built before its texts are read and before an item is triggered.
    main->SetMenu();
    main->show();
    QCOMPARE(main->menuItem(QStringLiteral("mnuReport"))->text(), QStringLiteral("财务报表(&R)"));
    QCOMPARE(main->menuItem(QStringLiteral("mnuReportSale"))->text(), QStringLiteral("销售报表(&E)"));
    QCOMPARE(main->menuItem(QStringLiteral("mnuRptSale"))->text(), QStringLiteral("零售报表(&A)"));
    QCOMPARE(main->menuItem(QStringLiteral("mnuRpt511"))->text(), QStringLiteral("按药品汇总报表(&A)"));
    frmReport *w = openFromMenu(QStringLiteral("mnuRpt511"));
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("销售报表(按药品汇总)"));
    QCOMPARE(columnTexts(*w, QStringLiteral("药品名称")), QStringList{QStringLiteral("阿莫西林胶囊")});
    // Reads the one data row of the grid. The result is optional and is compared as such, so a
    // text that is no number fails the comparison.
    const auto cell = [&](const QString &col) { return Money::parse(columnTexts(*w, col).value(0)); };
    QCOMPARE(cell(QStringLiteral("销售数量")), std::optional<Money>(m("5")));
    QCOMPARE(cell(QStringLiteral("销售金额")), std::optional<Money>(m("40")));
    QCOMPARE(cell(QStringLiteral("销售退货数量")), std::optional<Money>(m("1")));
    // 40 sold less 1 盒 at 8.00 returned.
    QCOMPARE(cell(QStringLiteral("实际销售金额")), std::optional<Money>(m("32")));

    w->toolButton(QStringLiteral("Preview"))->trigger();
    QCOMPARE(m_outputs.size(), 1);
    const QString day = m_day.toString(QStringLiteral("yyyy-MM-dd"));
    const QString pdf = printed(std::get<1>(m_outputs.last()), QStringLiteral("bydrug"));
    QVERIFY2(pdf.contains(Shop + QStringLiteral("销售报表(按药品汇总)")), qPrintable(pdf));
    QVERIFY2(pdf.contains(QStringLiteral("查询条件：从") + day + QStringLiteral(" 00:00:00 到") + day + QStringLiteral(" 23:59:59")),
             qPrintable(pdf));
    QVERIFY2(pdf.contains(QStringLiteral("32.00")) && pdf.contains(QStringLiteral("40.00")), qPrintable(pdf));

    frmReport *lines = openFromMenu(QStringLiteral("mnuRpt1004"));
    QVERIFY(lines);
    QCOMPARE(columnTexts(*lines, QStringLiteral("销售数量")).size(), 2);
    // The lines come in the order of the sales: the 3 盒 of 09:00 and then the 2 盒 of 09:05.
    QCOMPARE(Money::parse(columnTexts(*lines, QStringLiteral("销售数量")).value(0)), std::optional<Money>(m("3")));
    QCOMPARE(Money::parse(columnTexts(*lines, QStringLiteral("销售数量")).value(1)), std::optional<Money>(m("2")));

    // The hook is taken off so that the export goes all the way to a real file, which the window
    // then asks the desktop to open.
    modReport::onOutput = nullptr;
    Opened opened;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
    lines->toolButton(QStringLiteral("OutPut"))->trigger();
    // The handler is removed at once because it points to a local object that is gone when the
    // test returns.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(opened.files.size(), 1);
    // unzip comes with scripts/install-deps.sh.
    QProcess p;
    // A workbook is a zip archive: the texts of the cells are in sharedStrings.xml and the rows in
    // sheet1.xml. With -p unzip writes the part to its output and leaves no files.
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), opened.files[0], QStringLiteral("xl/sharedStrings.xml")});
    QVERIFY(p.waitForFinished());
    const QString strings = QString::fromUtf8(p.readAllStandardOutput());
    QProcess sheet;
    sheet.start(QStringLiteral("unzip"), {QStringLiteral("-p"), opened.files[0], QStringLiteral("xl/worksheets/sheet1.xml")});
    QVERIFY(sheet.waitForFinished());
    const QString rows = QString::fromUtf8(sheet.readAllStandardOutput());
    // Both parts have been read, so the workbook is deleted before its content is checked and does
    // not stay behind if a check fails.
    QFile::remove(opened.files[0]);
    QVERIFY2(strings.contains(QStringLiteral("销售时间")) && strings.contains(QStringLiteral("阿莫西林胶囊")), qPrintable(strings));
    // The column names and the two lines.
    QCOMPARE(rows.count(QStringLiteral("<row ")), 3);
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join('|')));
}

// QTEST_MAIN sets up the application the windows need and runs the tests. The moc file has to be
// included below because the classes with Q_OBJECT are declared in a source file and not in a
// header.
QTEST_MAIN(TestRptSales)
#include "tst_rpt_sales.moc"
