// The reports against a small store of known bills, every figure worked
// out by hand, on the day the test runs: counter sales at the day's first
// second and at ten, and one the second before; a sale with a gift; bundles,
// a drug by the 片 and a plain drug sold wholesale; four counter lines of a
// 片 at a cost of 0.125; a bill of two salespeople with erased fen under a
// third's name; a client settlement with 0.50 written off. Every report is
// opened from the menu as a user opens it, and its figures, its row order
// and, where it prints, its print-out are read back; both engines give the
// same.
//
// The day's bills (D the day, 01 the counter, K01 the warehouse):
//   D005 盒 (cost 6.00): 2 at 8.00 at 00:00:00, 1 at 8.00 at 10:00; 1 at
//     8.00 at 23:59:59 the day before.
//   D001 盒 (cost 5.00): 3 at 8.00 and 1 given, 11:00.
//   D003 (盒 3.00, 片 0.30): 1 盒 at 8.00 by 0005 and 5 片 at 0.80 by 0006,
//     12:00, 0.40 erased, the bill in 0007's name.
//   D009 片 (cost 0.125): four bills of one 片 at 0.20 by 0006, 13:00 on.
//   Wholesale: 2 G01 (1 盒 D001 and 2 片 D003 each) at 20.00 and 1 片 of
//     D008 (盒 of 12 at 1,200.00) at 150.00 to C01; 10 盒 D005 at 6.00 to
//     C02, settled by 59.50 with 0.50 written off.
#include "ClientSettleFixture.h"
#include "Connections.h"
#include "DataEnv.h"
#include "FlexGrid.h"
#include "FrmRptFormDetail.h"
#include "Globals.h"
#include "MessageService.h"
#include "ProfitKindsPrint.h"
#include "ReportTestSupport.h"
#include "RowField.h"
#include "RetailSale.h"
#include "RptRender.h"
#include "SalesKindsPrint.h"
#include "StockKindsPrint.h"
#include "TestSupport.h"
#include "WindowRegistry.h"
#include "frmAnalyGain.h"
#include "frmMain.h"
#include "frmReport.h"
#include "modReport.h"

#include <QAction>
#include <QDateTimeEdit>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QtTest>

#include <memory>

using ReportTestSupport::column;
using ReportTestSupport::pdfText;
using SaleFixture::m;

namespace {
const QString Shop = QStringLiteral("康宁药房");
const QString Room = QStringLiteral("01");
const QString SettleNo = QStringLiteral("BJ202612140000011000");
const QString EmptyBill = QStringLiteral("SF202612149999991000");

Connection &conn()
{
    return DataEnv::instance().Conn();
}

// A money or quantity figure as the grid shows it, to the fen; the text as
// it is when it is none.
QString fen(const QString &text)
{
    const std::optional<Money> v = Money::parse(text.trimmed());
    return v ? v->toString(2) : text;
}

// The grid row whose `keyColumn` reads `key`; -1 when none does.
int rowOf(const FlexGrid *grid, int keyColumn, const QString &key)
{
    for (int r = 1; r < grid->rows(); ++r)
        if (grid->textMatrix(r, keyColumn).trimmed() == key)
            return r;
    return -1;
}

// The texts of a column, the total row left out.
QStringList columnTexts(const frmReport &w, const QString &header)
{
    QStringList out;
    const RowSet rows = w.shownRows();
    const int c = rows.columnIndex(header);
    for (int r = 0; r < rows.count(); ++r)
        out << (c < 0 ? QStringLiteral("<no column %1>").arg(header) : rows.value(r, c).toString().trimmed());
    return out;
}

// The numeric words of the print-out's line that holds `text` (the first
// such line), each to the fen.
QStringList printedFigures(const QString &pdf, const QString &text)
{
    for (const QString &line : pdf.split(QLatin1Char('\n'))) {
        if (!line.contains(text))
            continue;
        QStringList figures;
        for (const QString &word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            if (Money::parse(word) && word.contains(QLatin1Char('.')))
                figures << word;
        return figures;
    }
    return {QStringLiteral("<no line with %1>").arg(text)};
}

void addDrug(Connection &c, const char *id, int tabletsPerBox, const char *cls, const char *factory, const char *boxCost,
             const char *tabletCost)
{
    const QString medi = QString::fromLatin1(id), rule = QStringLiteral("R") + medi;
    c.exec(QStringLiteral("INSERT INTO UnitConvertForm (UnitConvertID, Name, HelpCode) VALUES (?, ?, '')"),
           {rule, QStringLiteral("盒x%1[片]").arg(tabletsPerBox) + medi});
    c.exec(QStringLiteral("INSERT INTO UnitConvertDetail (UnitConvertId, UnitID, Levels, Quantity, IsBase) "
                          "VALUES (?, 'PI', 1, ?, 0)"),
           {rule, m("1").toStored()});
    c.exec(QStringLiteral("INSERT INTO UnitConvertDetail (UnitConvertId, UnitID, Levels, Quantity, IsBase) "
                          "VALUES (?, 'HE', 2, ?, 1)"),
           {rule, Money::fromInt(tabletsPerBox).toStored()});
    c.exec(QStringLiteral("INSERT INTO MediInfo (MediID, MediName, UnitConvertID, ClassID, FactID, Spec, HelpWord1, "
                          "DefaultUnit) VALUES (?, ?, ?, ?, ?, '', ?, 'HE')"),
           {medi, QStringLiteral("测试药品") + medi, rule, QString::fromLatin1(cls), QString::fromLatin1(factory), medi});
    c.exec(QStringLiteral("UPDATE MediInfo SET MinCostPrice = ?, BaseCostPrice = ?, MaxCostPrice = ?, MinUnitID = 'PI', "
                          "BaseUnitID = 'HE', MaxUnitID = 'HE' WHERE MediID = ?"),
           {m(tabletCost).toStored(), m(boxCost).toStored(), m(boxCost).toStored(), medi});
    for (const char *unit : {"PI", "HE"})
        c.exec(QStringLiteral("INSERT INTO MediPriceInfo (MediID, UnitID, SalePrice, BatchPrice, BatchPrice1, BatchPrice2) "
                              "VALUES (?, ?, 0, 0, 0, 0)"),
               {medi, QString::fromLatin1(unit)});
}

struct Sold {
    const char *medi, *unit, *price, *qty, *cost, *gift, *saler;
};

// A counter sale confirmed as the counter confirms it.
void counterSale(const QString &no, const QDateTime &at, const QVector<Sold> &lines, const char *erase = "0",
                 const char *billSaler = "0005")
{
    RetailSale::Header h;
    h.formNo = no;
    QVector<RetailSale::Line> out;
    for (const Sold &s : lines) {
        RetailSale::Line l;
        l.mediId = QString::fromLatin1(s.medi);
        l.batchNo = QStringLiteral("B1");
        l.unitId = QString::fromLatin1(s.unit);
        l.costPrice = m(s.cost);
        l.salePrice = m(s.price);
        l.quantity = m(s.qty);
        l.discountRate = m("100");
        l.stockId = Room;
        l.salerId = QString::fromLatin1(s.saler);
        l.giftQuantity = m(s.gift);
        h.totalMoney += Money::lineAmount(l.salePrice, l.quantity);
        out << l;
    }
    h.eraseMoney = m(erase);
    h.payMoney = h.totalMoney - h.eraseMoney;
    h.discountRate = m("100");
    h.userId = QStringLiteral("0002");
    h.salerId = QString::fromLatin1(billSaler);
    h.stockId = Room;
    h.saleTime = at;
    h.saleType = QStringLiteral("0");
    const RetailSale::Result r = RetailSale::confirmSale(conn(), h, out, RetailSale::Steps());
    if (r.outcome != RetailSale::Outcome::Checked)
        throw DbError(QStringLiteral("sale %1 not checked: %2").arg(no, r.error));
}
}

class TestRptTruth : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void figures_data();
    void figures();
    void rowOrder_data();
    void rowOrder();
    void printed_data();
    void printed();
    void theDaysFirstSecondInTodayOnly();
    void counterBundleCostsItsParts();
    void salespeopleShareTheErasedFen();
    void chartsCostAsTheProfitReports();
    void minimisedReportComesForward_data();
    void minimisedReportComesForward();
    void detailOfTheChosenRecordOnly();

private:
    frmReport *fromMenu(int kind);
    QString printedText(int kind, const QString &name);

    std::unique_ptr<TestStore> m_store;
    QDate m_day;
    QVector<Rpt::Report> m_reports;
};

void TestRptTruth::initTestCase()
{
    m_store = std::make_unique<TestStore>();
    Connection &c = conn();
    ClientSettleFixture::seed(c);
    c.exec(QStringLiteral("INSERT INTO Factory (FactoryID, FactoryName) VALUES ('F2', '华东药厂')"));
    c.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName, StockType) VALUES ('01', '零售柜', 0)"));
    c.exec(QStringLiteral("UPDATE SysInfo SET ReportUnitLevel = 2"));
    // The cost of a 盒 and of a 片 of the fixture's drugs; the bundle has none of its own.
    for (const auto &[medi, box, tablet] : {std::tuple{"D001", "5", "0.5"}, {"D003", "3", "0.3"}, {"D005", "6", "0.6"}})
        c.exec(QStringLiteral("UPDATE MediInfo SET MinCostPrice = ?, BaseCostPrice = ?, MaxCostPrice = ?, MinUnitID = 'PI', "
                              "BaseUnitID = 'HE', MaxUnitID = 'HE' WHERE MediID = ?"),
               {m(tablet).toStored(), m(box).toStored(), m(box).toStored(), QString::fromLatin1(medi)});
    c.exec(QStringLiteral("UPDATE MediInfo SET ClassID = '02' WHERE MediID = 'D005'"));
    addDrug(c, "D008", 12, "02", "F1", "1200", "100");
    addDrug(c, "D009", 8, "02", "F2", "1", "0.125");
    for (const char *medi : {"D001", "D003", "D005", "D009"})
        SaleFixture::putStock(c, Room, QString::fromLatin1(medi), QStringLiteral("B1"), "100");
    SaleFixture::putStock(c, QStringLiteral("K01"), QStringLiteral("D008"), QStringLiteral("B1"), "10");

    m_day = QDate::currentDate();
    const auto at = [this](int h, int min = 0, int s = 0) { return QDateTime(m_day, QTime(h, min, s)); };
    counterSale(QStringLiteral("SF202612140000011000"), at(0), {{"D005", "HE", "8", "2", "6", "0", "0005"}});
    counterSale(QStringLiteral("SF202612140000021000"), at(10), {{"D005", "HE", "8", "1", "6", "0", "0005"}});
    counterSale(QStringLiteral("SF202612140000031000"), at(11), {{"D001", "HE", "8", "3", "5", "1", "0005"}});
    counterSale(QStringLiteral("SF202612140000041000"), at(12),
                {{"D003", "HE", "8", "1", "3", "0", "0005"}, {"D003", "PI", "0.8", "5", "0.3", "0", "0006"}}, "0.4", "0007");
    for (int i = 0; i < 4; ++i)
        counterSale(QStringLiteral("SF20261214000005%11000").arg(i), at(13, i),
                    {{"D009", "PI", "0.2", "1", "0.125", "0", "0006"}});
    // The day before, at its last second: written as it was, booked that day.
    const QDateTime before(m_day.addDays(-1), QTime(23, 59, 59));
    c.exec(QStringLiteral("INSERT INTO SaleForm (SaleFormNo, SaleTime, TotalMoney, PayMoney, UserID, SalerID, StockID, "
                          "CheckerID, CheckDate) VALUES ('SF202612130000011000', ?, ?, ?, '0002', '0005', '01', '0002', ?)"),
           {before, m("8").toStored(), m("8").toStored(), before});
    c.exec(QStringLiteral("INSERT INTO SaleFormDetail (SaleFormNo, MediID, BatchNo, UnitID, CostPrice, SalePrice, Quantity, "
                          "Amount, MinConvert, BaseConvert, MaxConvert, StockID, SalerID) "
                          "VALUES ('SF202612130000011000', 'D005', 'B1', 'HE', ?, ?, ?, ?, ?, ?, ?, '01', '0005')"),
           {m("6").toStored(), m("8").toStored(), m("1").toStored(), m("8").toStored(), m("10").toStored(),
            m("1").toStored(), m("1").toStored()});
    // A bundle sold at the counter the day before, at a cost of its own of 0.
    c.exec(QStringLiteral("INSERT INTO SaleForm (SaleFormNo, SaleTime, TotalMoney, PayMoney, UserID, SalerID, StockID, "
                          "CheckerID, CheckDate) VALUES ('SF202612130000021000', ?, ?, ?, '0002', '0005', '01', '0002', ?)"),
           {before.addSecs(-3600), m("20").toStored(), m("20").toStored(), before});
    c.exec(QStringLiteral("INSERT INTO SaleFormDetail (SaleFormNo, MediID, BatchNo, UnitID, CostPrice, SalePrice, Quantity, "
                          "Amount, MinConvert, BaseConvert, MaxConvert, StockID, SalerID) "
                          "VALUES ('SF202612130000021000', 'G01', '', 'HE', 0, ?, ?, ?, ?, ?, ?, '01', '0005')"),
           {m("20").toStored(), m("1").toStored(), m("20").toStored(), m("10").toStored(), m("1").toStored(),
            m("1").toStored()});
    // A checked bill of the day without lines.
    c.exec(QStringLiteral("INSERT INTO SaleForm (SaleFormNo, SaleTime, UserID, StockID, CheckerID, CheckDate) "
                          "VALUES (?, ?, '0002', '01', '0002', ?)"),
           {EmptyBill, at(23, 59, 59), at(23, 59, 59)});

    const auto line = [](const char *medi, const char *unit, const char *price, const char *qty, const char *batch) {
        return SaleFixture::Line{QString::fromLatin1(medi), QString::fromLatin1(batch), QString::fromLatin1(unit), m(price),
                                 m(qty), QStringLiteral("K01"), QString()};
    };
    ReturnFixture::sell(c, QStringLiteral("BS202612140000011000"),
                        {line("G01", "HE", "20", "2", ""), line("D008", "PI", "150", "1", "B1")}, QStringLiteral("C01"));
    ReturnFixture::sell(c, QStringLiteral("BS202612140000021000"), {line("D005", "HE", "6", "10", "B1")},
                        QStringLiteral("C02"));
    ClientSettleFixture::saveBJ(c, SettleNo, QStringLiteral("C02"),
                                {{QStringLiteral("BS202612140000021000"), m("60"), m("59.5"), Money(), m("0.5")}});
    QCOMPARE(ClientSettleFixture::checkBy(c, QStringLiteral("BJFormCheck"), SettleNo), 0);
}

void TestRptTruth::cleanupTestCase()
{
    m_store.reset();
}

void TestRptTruth::init()
{
    // The store's bills are the day's: a run across midnight has no day to read.
    if (QDate::currentDate() != m_day)
        QSKIP("the day of the store's bills is over");
    WindowRegistry::clear();
    modReport::registerWindows();
    FrmRptFormDetail::registerWindows();
    frmAnalyGain::registerWindows();
    SalesKindsPrint::registerAll();
    ProfitKindsPrint::registerAll();
    StockKindsPrint::registerAll();
    ReportTestSupport::signIn(Shop, QStringLiteral("0001"));
    m_reports.clear();
    modReport::onOutput = [this](int, const Rpt::Report &r, const RowSet &) { m_reports.append(r); };
}

void TestRptTruth::cleanup()
{
    ReportTestSupport::signOut();
}

frmReport *TestRptTruth::fromMenu(int kind)
{
    frmMain *main = ReportTestSupport::shownMain();
    QAction *item = main->menuItem(QStringLiteral("mnuRpt") + QString::number(kind));
    if (!item || !item->isEnabled())
        return nullptr;
    item->trigger();
    return ReportTestSupport::reportWindow(kind);
}

// The kind's print-out of the rows shown, through 打印, read back.
QString TestRptTruth::printedText(int kind, const QString &name)
{
    frmReport *w = ReportTestSupport::reportWindow(kind);
    if (!w)
        return QStringLiteral("<no window>");
    const int before = int(m_reports.size());
    w->toolButton(QStringLiteral("Print"))->trigger();
    if (m_reports.size() != before + 1)
        return QStringLiteral("<nothing printed>");
    return pdfText(m_reports.last(), m_store->env.file(name + QStringLiteral(".pdf")));
}

// Each report of the day as the menu opens it: one row's figure.
void TestRptTruth::figures_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("keyColumn");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("figureColumn");
    QTest::addColumn<QString>("figure");
    const struct {
        int kind;
        const char *keyColumn, *key, *column, *figure;
    } rows[] = {
        // Retail sales: the day from its first second (16.00 + 8.00).
        {511, "药品编码", "D005", "实际销售金额", "24.00"},
        {511, "药品编码", "D005", "实际销售数量", "3.00"},
        {511, "药品编码", "D001", "实际销售金额", "24.00"},
        {511, "药品编码", "D009", "实际销售金额", "0.80"},
        {512, "类别编码", "02", "实际销售金额", "24.80"},
        {512, "类别编码", "01", "实际销售金额", "36.00"},
        {513, "操作员编码", "0002", "抹零金额", "0.40"},
        {513, "操作员编码", "0002", "实际销售金额", "60.40"},
        {1002, "库房编码", "01", "实际销售金额", "60.80"},
        // Retail profit: the gift costs as the goods sold (4 盒 at 5.00).
        {83, "药品编码", "D001", "销售成本金额", "20.00"},
        {83, "药品编码", "D001", "利润", "4.00"},
        {83, "药品编码", "D005", "销售成本金额", "18.00"},
        {83, "药品编码", "D003", "销售成本金额", "4.50"},
        {83, "药品编码", "D009", "销售成本金额", "0.50"},
        // Wholesale profit: a bundle costs the parts it took (2 × 5.00 + 4 × 0.30).
        {84, "药品编码", "G01", "批发金额", "40.00"},
        {84, "药品编码", "G01", "批发成本金额", "11.20"},
        {84, "药品编码", "G01", "利润", "28.80"},
        {84, "药品编码", "D008", "批发成本金额", "100.00"},
        {84, "药品编码", "D005", "批发成本金额", "60.00"},
        {81, "药品编码", "G01", "合计成本金额", "11.20"},
        {81, "药品编码", "D001", "合计成本金额", "20.00"},
        {81, "药品编码", "D001", "利润", "4.00"},
        {82, "类别编码", "01", "合计成本金额", "35.70"},
        {82, "类别编码", "01", "合计销售金额", "76.00"},
        {82, "类别编码", "02", "合计成本金额", "178.50"},
        {82, "类别编码", "02", "合计销售金额", "234.80"},
        {85, "销售员", "用户0005", "成本金额", "41.00"},
        {85, "销售员", "用户0005", "利润", "15.00"},
        {85, "销售员", "用户0006", "成本金额", "2.00"},
        {1003, "类别编码", "01", "成本金额", "24.50"},
        {1003, "类别编码", "02", "成本金额", "18.50"},
        {101, "货位", "K01", "成本金额", "171.20"},
        {101, "货位", "K01", "毛利", "78.80"},
        {103, "药品编码", "G01", "成本金额", "11.20"},
        {103, "药品编码", "D008", "成本金额", "100.00"},
        // What left stock: the gift counts, the bundle's parts take its amount by their cost.
        {45, "药品编码", "D001", "销售数量", "4.00"},
        {45, "药品编码", "D001", "销售金额", "24.00"},
        {45, "药品编码", "D001", "批发数量", "2.00"},
        {45, "药品编码", "D001", "批发金额", "35.71"},
        {45, "药品编码", "D003", "批发数量", "0.40"},
        {45, "药品编码", "D003", "批发金额", "4.29"},
        {45, "药品编码", "D003", "销售金额", "12.00"},
        // Settlements: what was written off is not owed.
        {73, "批发单据号", "BJ202612140000011000", "抹零金额", "0.50"},
        {73, "批发单据号", "BJ202612140000011000", "剩余金额", "0.00"},
        {74, "客户编码", "C01", "应结帐款", "190.00"},
        {551, "药品编码", "G01", "实际批发金额", "40.00"},
    };
    for (const auto &r : rows)
        QTest::newRow(qPrintable(QStringLiteral("%1 %2 %3").arg(r.kind).arg(QString::fromLatin1(r.key), QString::fromUtf8(r.column))))
            << r.kind << QString::fromUtf8(r.keyColumn) << QString::fromUtf8(r.key) << QString::fromUtf8(r.column)
            << QString::fromLatin1(r.figure);
}

void TestRptTruth::figures()
{
    QFETCH(int, kind);
    QFETCH(QString, keyColumn);
    QFETCH(QString, key);
    QFETCH(QString, figureColumn);
    QFETCH(QString, figure);
    Msg::Script script;
    frmReport *w = fromMenu(kind);
    QVERIFY(w);
    const int k = column(*w, keyColumn), f = column(*w, figureColumn);
    QVERIFY2(k > 0 && f > 0, qPrintable(keyColumn + QLatin1Char('/') + figureColumn));
    const int r = rowOf(w->grdData, k, key);
    QVERIFY2(r > 0, qPrintable(columnTexts(*w, keyColumn).join(QLatin1Char(','))));
    QCOMPARE(fen(w->grdData->textMatrix(r, f)), figure);
    QVERIFY2(script.shown().isEmpty(), qPrintable(script.texts().join(QLatin1Char('|'))));
}

// Rows come in one stated order on both engines.
void TestRptTruth::rowOrder_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("keyColumn");
    QTest::addColumn<QStringList>("keys");
    // By class (中成药 before 西药), then maker (华东药厂 before 第一药厂), then code.
    QTest::newRow("41 stock") << 41 << "药品编码" << QStringList{"D009", "D005", "D008", "D001", "D003"};
    QTest::newRow("45 out") << 45 << "药品编码" << QStringList{"D001", "D003", "D005", "D008", "D009"};
    QTest::newRow("84 wholesale profit") << 84 << "药品编码" << QStringList{"D005", "D008", "G01"};
    QTest::newRow("514 salespeople") << 514 << "销售员编码" << QStringList{"0005", "0006"};
    QTest::newRow("553 clients") << 553 << "客户编码" << QStringList{"C01", "C02"};
}

void TestRptTruth::rowOrder()
{
    QFETCH(int, kind);
    QFETCH(QString, keyColumn);
    QFETCH(QStringList, keys);
    Msg::Script script;
    frmReport *w = fromMenu(kind);
    QVERIFY(w);
    QCOMPARE(columnTexts(*w, keyColumn), keys);
    QVERIFY(script.shown().isEmpty());
}

// The print-outs show the figures of the grid.
void TestRptTruth::printed_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("figures");
    // 销售数量 8.00 销售金额 … 实际销售金额: the day from its first second.
    QTest::newRow("511") << 511 << "测试药品D005" << QStringList{"3.00", "24.00", "0.00", "0.00", "0.00", "3.00", "24.00"};
    QTest::newRow("83 the gift sale") << 83 << "测试药品D001" << QStringList{"24.00", "20.00", "4.00", "16.67"};
    QTest::newRow("84 the bundles") << 84 << "测试药品G01" << QStringList{"40.00", "11.20", "28.80", "72.00"};
    QTest::newRow("73 the settlement") << 73 << "二号客户" << QStringList{"60.00", "59.50", "0.50", "0.00"};
    QTest::newRow("73 its footer") << 73 << "合计" << QStringList{"60.00", "59.50", "0.50", "0.00"};
}

void TestRptTruth::printed()
{
    QFETCH(int, kind);
    QFETCH(QString, line);
    QFETCH(QStringList, figures);
    Msg::Script script;
    QVERIFY(fromMenu(kind));
    const QString text = printedText(kind, QStringLiteral("truth%1").arg(kind));
    QVERIFY2(text.contains(Shop), qPrintable(text));
    QCOMPARE(printedFigures(text, line), figures);
    QVERIFY(script.shown().isEmpty());
}

// The window opens on the whole day: the sale of its first second is in
// the day's report and in no other day's, as in the day's bill list.
void TestRptTruth::theDaysFirstSecondInTodayOnly()
{
    Msg::Script script;
    frmReport *w = fromMenu(511);
    QVERIFY(w);
    QCOMPARE(w->dtpStart->dateTime(), QDateTime(m_day, QTime(0, 0, 0)));
    QCOMPARE(w->dtpEnd->dateTime(), QDateTime(m_day, QTime(23, 59, 59)));
    const int k = column(*w, QStringLiteral("药品编码")), f = column(*w, QStringLiteral("实际销售金额"));
    QCOMPARE(fen(w->grdData->textMatrix(rowOf(w->grdData, k, QStringLiteral("D005")), f)), QStringLiteral("24.00"));
    // The day before holds its own last second only.
    w->dtpStart->setDateTime(QDateTime(m_day.addDays(-1), QTime(0, 0, 0)));
    w->dtpEnd->setDateTime(QDateTime(m_day.addDays(-1), QTime(23, 59, 59)));
    w->toolButton(QStringLiteral("Refresh"))->trigger();
    QCOMPARE(fen(w->grdData->textMatrix(rowOf(w->grdData, k, QStringLiteral("D005")), f)), QStringLiteral("8.00"));

    frmMain *main = ReportTestSupport::shownMain();
    main->menuItem(QStringLiteral("mnuRptD1203"))->trigger();
    auto *list = qobject_cast<FrmRptFormDetail *>(WindowRegistry::find(QStringLiteral("ShowReportDetail:1203")));
    QVERIFY(list);
    QVERIFY(rowOf(list->grdData, 1, QStringLiteral("SF202612140000011000")) > 0);
    QCOMPARE(rowOf(list->grdData, 1, QStringLiteral("SF202612130000011000")), -1);
    // The day's bills by time, then number: the first second first.
    QCOMPARE(list->grdData->textMatrix(1, 1), QStringLiteral("SF202612140000011000"));
    QVERIFY(script.shown().isEmpty());
}

// A bundle sold at the counter costs the parts it took, as one sold
// wholesale: 1 盒 of D001 and 2 片 of D003.
void TestRptTruth::counterBundleCostsItsParts()
{
    Msg::Script script;
    frmReport *w = fromMenu(83);
    QVERIFY(w);
    w->dtpStart->setDateTime(QDateTime(m_day.addDays(-1), QTime(0, 0, 0)));
    w->dtpEnd->setDateTime(QDateTime(m_day.addDays(-1), QTime(23, 59, 59)));
    w->toolButton(QStringLiteral("Refresh"))->trigger();
    const int k = column(*w, QStringLiteral("药品编码"));
    const int r = rowOf(w->grdData, k, QStringLiteral("G01"));
    QVERIFY(r > 0);
    QCOMPARE(fen(w->grdData->textMatrix(r, column(*w, QStringLiteral("销售金额")))), QStringLiteral("20.00"));
    QCOMPARE(fen(w->grdData->textMatrix(r, column(*w, QStringLiteral("销售成本金额")))), QStringLiteral("5.60"));
    QCOMPARE(fen(w->grdData->textMatrix(r, column(*w, QStringLiteral("利润")))), QStringLiteral("14.40"));
    QVERIFY(script.shown().isEmpty());
}

// A bill's erased fen are its salespeople's, each by his share of the bill;
// the bill's own name sold nothing and has no row.
void TestRptTruth::salespeopleShareTheErasedFen()
{
    Msg::Script script;
    frmReport *w = fromMenu(514);
    QVERIFY(w);
    QCOMPARE(columnTexts(*w, QStringLiteral("销售员编码")), (QStringList{QStringLiteral("0005"), QStringLiteral("0006")}));
    const int k = column(*w, QStringLiteral("销售员编码"));
    const auto figure = [&](const char *saler, const char *col) {
        return fen(w->grdData->textMatrix(rowOf(w->grdData, k, QString::fromLatin1(saler)), column(*w, QString::fromUtf8(col))));
    };
    QCOMPARE(figure("0005", "抹零金额"), QStringLiteral("0.27"));   // 0.40 × 8.00 / 12.00
    QCOMPARE(figure("0005", "实际销售金额"), QStringLiteral("55.73"));
    QCOMPARE(figure("0006", "抹零金额"), QStringLiteral("0.13"));   // the rest
    QCOMPARE(figure("0006", "实际销售金额"), QStringLiteral("4.67"));
    Money net;
    const RowSet rows = w->shownRows();
    for (int r = 0; r < rows.count(); ++r) {
        const Money v = moneyOfValue(rows.value(r, QStringLiteral("实际销售金额")));
        QVERIFY2(!(v < Money()), qPrintable(v.toString(2)));
        net += v;
    }
    QCOMPARE(net.toString(2), QStringLiteral("60.40"));   // 60.80 sold less 0.40 erased
    QVERIFY(script.shown().isEmpty());
}

// The charts open on the whole day and cost the day's lines as the profit
// reports do: retail as kind 83's total, wholesale as kind 84's.
void TestRptTruth::chartsCostAsTheProfitReports()
{
    Msg::Script script;
    const auto total = [this](int kind, const char *col) {
        frmReport *w = fromMenu(kind);
        Money sum;
        const RowSet rows = w->shownRows();
        const int c = rows.columnIndex(QString::fromUtf8(col));
        for (int r = 0; r < rows.count(); ++r)
            sum += moneyOfValue(rows.value(r, c));
        return sum.toString(2);
    };
    QCOMPARE(total(83, "销售成本金额"), QStringLiteral("43.00"));
    QCOMPARE(total(84, "批发成本金额"), QStringLiteral("171.20"));

    frmMain *main = ReportTestSupport::shownMain();
    main->menuItem(QStringLiteral("mnuRptAnaleyBySaleBatch"))->trigger();
    auto *channels = qobject_cast<frmAnalyGain *>(WindowRegistry::find(QStringLiteral("frmAnalyGainByBatchSale")));
    QVERIFY(channels);
    QCOMPARE(channels->dtpStart->dateTime(), QDateTime(m_day, QTime(0, 0, 0)));
    QCOMPARE(channels->dtpEnd->dateTime(), QDateTime(m_day, QTime(23, 59, 59)));
    const ChartGrid &g = channels->chartData();
    QCOMPARE(g.rowLabels, (QStringList{QStringLiteral("零售"), QStringLiteral("批发")}));
    QCOMPARE(g.values[0][0].toString(2), QStringLiteral("43.00"));
    QCOMPARE(g.values[0][1].toString(2), QStringLiteral("60.80"));
    QCOMPARE(g.values[1][0].toString(2), QStringLiteral("171.20"));
    QCOMPARE(g.values[1][1].toString(2), QStringLiteral("250.00"));

    main->menuItem(QStringLiteral("mnuRptAnalyByClass"))->trigger();
    auto *classes = qobject_cast<frmAnalyGain *>(WindowRegistry::find(QStringLiteral("frmAnalyGainByClass")));
    QVERIFY(classes);
    const ChartGrid &c = classes->chartData();
    QCOMPARE(c.rowLabels, (QStringList{QStringLiteral("西药"), QStringLiteral("中成药")}));
    QCOMPARE(c.values[0][0].toString(2), QStringLiteral("35.70"));   // as kind 82's 合计成本金额
    QCOMPARE(c.values[1][0].toString(2), QStringLiteral("178.50"));
    QVERIFY(script.shown().isEmpty());
}

// Chosen again while minimised, a report comes forward maximised on every
// road, without a second window and without a new query.
void TestRptTruth::minimisedReportComesForward_data()
{
    QTest::addColumn<QString>("road");
    QTest::newRow("menu") << "menu";
    QTest::newRow("report entry") << "ShowReport";
    QTest::newRow("document list from the menu") << "list";
}

void TestRptTruth::minimisedReportComesForward()
{
    QFETCH(QString, road);
    Msg::Script script;
    frmMain *main = ReportTestSupport::shownMain();
    const bool list = road == QLatin1String("list");
    const QString name = list ? QStringLiteral("ShowReportDetail:1203") : QStringLiteral("ShowReport:511");
    const QString item = list ? QStringLiteral("mnuRptD1203") : QStringLiteral("mnuRpt511");
    main->menuItem(item)->trigger();
    QWidget *w = WindowRegistry::find(name);
    QVERIFY(w);
    auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget());
    QVERIFY(sub);
    sub->showMinimized();
    QVERIFY(sub->isMinimized());
    // Another report is the active one meanwhile.
    main->menuItem(QStringLiteral("mnuRpt83"))->trigger();
    QVERIFY(main->mdiArea()->activeSubWindow() != sub);
    const int windows = int(main->mdiArea()->subWindowList().size());
    w->setProperty("marker", 1);

    if (road == QLatin1String("ShowReport"))
        ShowReport(511);
    else
        main->menuItem(item)->trigger();
    QCOMPARE(WindowRegistry::find(name), w);
    QCOMPARE(w->property("marker").toInt(), 1);
    QCOMPARE(int(main->mdiArea()->subWindowList().size()), windows);
    QVERIFY(!sub->isMinimized());
    QVERIFY(sub->isMaximized());
    QVERIFY(sub->isVisible());
    QCOMPARE(main->mdiArea()->activeSubWindow(), sub);
    QVERIFY(script.shown().isEmpty());
}

// A chosen record without lines (a bill, a drug without movements) shows
// none, never the lines of the record chosen before.
void TestRptTruth::detailOfTheChosenRecordOnly()
{
    Msg::Script script;
    frmMain *main = ReportTestSupport::shownMain();
    main->menuItem(QStringLiteral("mnuRptD1203"))->trigger();
    auto *bills = qobject_cast<FrmRptFormDetail *>(WindowRegistry::find(QStringLiteral("ShowReportDetail:1203")));
    QVERIFY(bills);
    bills->grdData->setRow(rowOf(bills->grdData, 1, QStringLiteral("SF202612140000041000")));
    emit bills->grdData->DblClick();
    QCOMPARE(bills->LblFromNo->text(), QStringLiteral("单号： SF202612140000041000"));
    QCOMPARE(bills->grdDataDetail->rows(), 3);   // the header and two lines
    bills->grdData->setRow(rowOf(bills->grdData, 1, EmptyBill));
    emit bills->grdData->DblClick();
    QCOMPARE(bills->LblFromNo->text(), QStringLiteral("单号： ") + EmptyBill);
    QVERIFY2(bills->grdDataDetail->rows() <= 1, qPrintable(bills->grdDataDetail->textMatrix(1, 1)));
    QVERIFY(!bills->CmdDetailPrint->isEnabled());

    main->menuItem(QStringLiteral("mnuRptD1601"))->trigger();
    auto *drugs = qobject_cast<FrmRptFormDetail *>(WindowRegistry::find(QStringLiteral("ShowReportDetail:1601")));
    QVERIFY(drugs);
    // Bookings carry the time of the check: the day's range holds them.
    drugs->grdData->setRow(rowOf(drugs->grdData, 1, QStringLiteral("D001")));
    emit drugs->grdData->DblClick();
    QVERIFY2(drugs->grdDataDetail->rows() > 1, "D001 moved today");
    drugs->grdData->setRow(rowOf(drugs->grdData, 1, QStringLiteral("D007")));
    emit drugs->grdData->DblClick();
    QCOMPARE(drugs->LblFromNo->text(), QStringLiteral("单号： D007"));
    QVERIFY2(drugs->grdDataDetail->rows() <= 1, qPrintable(drugs->grdDataDetail->textMatrix(1, 1)));
    QVERIFY(script.shown().isEmpty());
}

QTEST_MAIN(TestRptTruth)
#include "tst_rpt_truth.moc"
