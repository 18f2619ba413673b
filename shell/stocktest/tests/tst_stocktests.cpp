// The stock tests and batch lists against a store database: the transfer and
// negative-stock offers, the zero-stock refusals, quantities and cost prices
// in every level of a packaging rule, a failing database, the batch combos
// and the zero stock entry a sale may then take below zero.
#include "DataEnv.h"
#include "DbError.h"
#include "Globals.h"
#include "MessageService.h"
#include "StockLedger.h"
#include "StockTests.h"
#include "TestSupport.h"
#include "frmMain.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QtTest>
#include <memory>

namespace {
// The text has to be a number that Money can parse, because the result is dereferenced without a
// check. It suits literals written in this file, not input of unknown form.
Money m(const char *text) { return *Money::parse(QString::fromLatin1(text)); }
// RowSet::text gives the stored number, not the decimal, so an expected amount is turned into the
// same raw form first. Zero reads "0" in both forms, which is why the zero checks compare with a
// plain "0".
QString raw(const char *text) { return QString::number(m(text).raw()); }

const QString Crlf = QStringLiteral("\r\n");
// Stops before the closing bracket on purpose: each caller adds "]" and its own ending, as the
// plain report and the two questions share this lead. The line break inside it is part of the
// compared text.
QString missingLead(const QString &stock, const QString &medi)
{
    return QStringLiteral("在库房编码为[") + stock + QStringLiteral("]的库房中没有") + Crlf + QStringLiteral("编码为[") + medi;
}

// Rule text smallest first, "PI:1:base,BA:12,HE:10" is 盒x10板x12[片].
void addDrug(Connection &c, const QString &mediId, const QString &ruleName, const QString &ladder,
             const QString &customId = QStringLiteral("否"))
{
    // Each drug gets a rule of its own, D1 the rule RD1, so changing one drug's ladder leaves the
    // others as they are.
    const QString ruleId = QStringLiteral("R") + mediId;
    c.exec(QStringLiteral("INSERT INTO UnitConvertForm (UnitConvertID, Name, HelpCode) VALUES (?, ?, ?)"),
           {ruleId, ruleName, QString()});
    const QStringList levels = ladder.split(QLatin1Char(','));
    // Levels counts from 1 at the smallest unit, and Quantity says how many of the next smaller
    // unit go into this one. With "PI:1:base,BA:12,HE:10" a BA is 12 PI and a HE is 10 x 12 = 120
    // PI. A part without a third field gets IsBase 0, since value(2) then gives an empty string.
    for (int i = 0; i < levels.size(); ++i) {
        const QStringList p = levels[i].split(QLatin1Char(':'));
        c.exec(QStringLiteral("INSERT INTO UnitConvertDetail (UnitConvertId, UnitID, Levels, Quantity, IsBase) "
                              "VALUES (?, ?, ?, ?, ?)"),
               {ruleId, p[0], i + 1, m(p[1].toLatin1().constData()).toStored(), p.value(2) == QLatin1String("base") ? 1 : 0});
    }
    // The three cost prices are the same whichever level is the base: 0.1 for the smallest, 0.1
    // for the base and 12 for the largest. The cost figures in unitStockLevels_data depend on
    // this, also for D4, whose base is BA.
    c.exec(QStringLiteral("INSERT INTO MediInfo (MediID, MediName, FactID, HelpWord2, ClassID, Spec, UnitConvertID, "
                          "DefaultUnit, MinCostPrice, BaseCostPrice, MaxCostPrice, CustomID, LsGz, Stock) "
                          "VALUES (?, ?, 'F1', ?, '010101', '10mg', ?, 'HE', ?, ?, ?, ?, 'L1', 'S1')"),
           {mediId, QStringLiteral("药品") + mediId, QStringLiteral("1001"), ruleId, m("0.1").toStored(),
            m("0.1").toStored(), m("12").toStored(), customId});
    // Prices per unit: retail, wholesale, reference wholesale, member.
    const QList<QPair<QString, QStringList>> prices{
        {QStringLiteral("PI"), {QStringLiteral("0.2"), QStringLiteral("0.15"), QStringLiteral("0.16"), QStringLiteral("0.18")}},
        {QStringLiteral("BA"), {QStringLiteral("2.4"), QStringLiteral("1.8"), QStringLiteral("1.9"), QStringLiteral("2.2")}},
        {QStringLiteral("HE"), {QStringLiteral("24"), QStringLiteral("18"), QStringLiteral("19"), QStringLiteral("22")}}};
    // Each drug gets the same price list, so a price found in a test tells which unit was looked
    // up, not which drug.
    for (const auto &[unit, p] : prices)
        c.exec(QStringLiteral("INSERT INTO MediPriceInfo (MediID, UnitID, SalePrice, BatchPrice, BatchPrice1, BatchPrice2) "
                              "VALUES (?, ?, ?, ?, ?, ?)"),
               {mediId, unit, Money::parse(p[0])->toStored(), Money::parse(p[1])->toStored(),
                Money::parse(p[2])->toStored(), Money::parse(p[3])->toStored()});
}

// The unit code decides what the quantity counts; the level in the last field stays Base. Calls
// that take stock pass a null date and name the batch by its number alone.
StockLine line(const QString &stock, const QString &medi, const QString &batch, const QDate &useful, Money q,
               const QString &unit)
{
    return {stock, medi, batch, useful, q, unit, StockLedgerTypes::UnitLevel::Base};
}

// Sets the switch both in memory and in the SysPara table, so that code reading either one sees
// the same value. The UPDATE needs the Fu row to be there already; it adds none.
void setFu(Connection &c, int fu)
{
    gSysPara.Fu = short(fu);
    c.exec(QStringLiteral("UPDATE SysPara SET Value = ? WHERE name = ?"), {fu, QStringLiteral("Fu")});
}

// Keeps the order of the list, so comparing the result checks the sorting as well as the content.
QStringList items(const QComboBox &combo)
{
    QStringList l;
    for (int i = 0; i < combo.count(); ++i)
        l << combo.itemText(i);
    return l;
}

// Column names are compared without regard to case; their number and order still count.
QStringList lowered(const QStringList &l)
{
    QStringList out;
    for (const QString &s : l)
        out << s.toLower();
    return out;
}

// A recordset the routines must leave alone when they fail.
RowSet sentinel() { return RowSet({QStringLiteral("sentinel")}, {{1}}); }
}

// Qt Test runs init and cleanup around each test function and around each row of its _data
// function. A row therefore starts from a fresh store and default parameters, and may change stock
// or rename tables without harm to the next one.
class TestStockTests : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void saleStockRows();
    void saleStockMissingWithoutOffer();
    void saleStockOffers_data();
    void saleStockOffers();
    void zeroStock_data();
    void zeroStock();
    void unitStockMissing_data();
    void unitStockMissing();
    void unitStockLevels_data();
    void unitStockLevels();
    void batchStockDatabaseError();
    void batchFillers_data();
    void batchFillers();
    void sumStock_data();
    void sumStock();
    void insZeroStockThenSaleBelowZero();

private:
    // Owns the database of the current row. It is set only between init and cleanup, and conn()
    // dereferences it without a check.
    std::unique_ptr<TestStore> m_store;
    Connection &conn() { return m_store->conn(); }
};

// Builds the stock that the expected figures below are worked out from. Counted in PI, warehouse
// 01 holds D1 as B1 240, B2 5 and B0 0, and D4 as B1 123; warehouse 02 holds D1 as B3 6. D3 has no
// stock at all, which the missing-drug tests need. Changing a quantity or an expiry date here
// changes results in several tests.
void TestStockTests::init()
{
    // Back to default parameters first, so a test sets only the switches it is about.
    gSysPara = SysParaInfo();
    m_store = std::make_unique<TestStore>();
    Connection &c = conn();
    setFu(c, 0);
    for (const QString &u : {QStringLiteral("PI:片"), QStringLiteral("BA:板"), QStringLiteral("HE:盒")})
        c.exec(QStringLiteral("INSERT INTO MediUnit (UnitID, UnitName) VALUES (?, ?)"), {u.section(':', 0, 0), u.section(':', 1)});
    c.exec(QStringLiteral("INSERT INTO MediClass (ClassID, ClassName) VALUES ('010101', '西药')"));
    c.exec(QStringLiteral("INSERT INTO Factory (FactoryID, FactoryName) VALUES ('F1', '华康药厂')"));
    // The three parts are the warehouse code, its name and its StockType.
    for (const QString &s : {QStringLiteral("01:零售库:0"), QStringLiteral("02:仓库:2"), QStringLiteral("03:赠品库:3")})
        c.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName, StockType) VALUES (?, ?, ?)"),
               {s.section(':', 0, 0), s.section(':', 1, 1), s.section(':', 2).toInt()});
    addDrug(c, QStringLiteral("D1"), QStringLiteral("盒x10板x12[片]"), QStringLiteral("PI:1:base,BA:12,HE:10"));
    addDrug(c, QStringLiteral("D3"), QStringLiteral("盒x10板x12[片] "), QStringLiteral("PI:1:base,BA:12,HE:10"));
    // The only drug whose base unit is not its smallest one. It shows up code that takes the two
    // for the same.
    addDrug(c, QStringLiteral("D4"), QStringLiteral("盒x10[板]x12片"), QStringLiteral("PI:1,BA:12:base,HE:10"));

    StockLedger ledger(c);
    // 2 HE are 2 x 10 x 12 = 240 PI.
    ledger.add(line(QStringLiteral("01"), QStringLiteral("D1"), QStringLiteral("B1"), QDate(2027, 6, 30), m("2"), QStringLiteral("HE")));
    ledger.add(line(QStringLiteral("01"), QStringLiteral("D1"), QStringLiteral("B2"), QDate(2026, 1, 31), m("5"), QStringLiteral("PI")));
    // Adding one piece and taking it out again leaves a batch row with quantity 0, which is not
    // the same as having no row. The zero-stock tests and the batch lists need this row to exist.
    ledger.add(line(QStringLiteral("01"), QStringLiteral("D1"), QStringLiteral("B0"), QDate(2028, 3, 1), m("1"), QStringLiteral("PI")));
    QVERIFY(ledger.take(line(QStringLiteral("01"), QStringLiteral("D1"), QStringLiteral("B0"), QDate(), m("1"), QStringLiteral("PI")),
                        StockLedgerTypes::NegativeStock::Refuse).ok);
    ledger.add(line(QStringLiteral("02"), QStringLiteral("D1"), QStringLiteral("B3"), QDate(2027, 1, 1), m("6"), QStringLiteral("PI")));
    // These two lines go into the same batch: 1 HE is 120 PI, and 3 PI more make 123. The odd
    // pieces give fractions in the larger units.
    ledger.add(line(QStringLiteral("01"), QStringLiteral("D4"), QStringLiteral("B1"), QDate(2027, 6, 30), m("1"), QStringLiteral("HE")));
    ledger.add(line(QStringLiteral("01"), QStringLiteral("D4"), QStringLiteral("B1"), QDate(2027, 6, 30), m("3"), QStringLiteral("PI")));
    // Gift stock is kept in a table of its own, so Z1 must not turn up in the ordinary batch lists
    // or in the stock sums.
    StockLedger gifts(c, StockLedgerTypes::StockTable::Gift);
    gifts.add(line(QStringLiteral("03"), QStringLiteral("D1"), QStringLiteral("Z1"), QDate(2027, 1, 1), m("1"), QStringLiteral("HE")));
}

// Runs after a failed test too, so a window or a switch left by one row cannot change the next.
void TestStockTests::cleanup()
{
    // A main window opened by saleStockOffers would otherwise live on and spoil the rows that need
    // there to be none. It is deleted before the store is closed, so it does not outlive the
    // database it was opened with.
    if (frmMain::exists())
        delete frmMain::instance();
    m_store.reset();
    gSysPara = SysParaInfo();
}

// The drug is in stock, so the rows come back without any message and answer keeps its 0.
void TestStockTests::saleStockRows()
{
    Msg::Script script;
    RowSet rs;
    short answer = 0;
    QVERIFY(TestSaleStock(QStringLiteral("01"), QStringLiteral("D1"), rs, true, 1, answer));
    QVERIFY(script.shown().isEmpty());
    QCOMPARE(answer, short(0));
    QCOMPARE(lowered(rs.columns()),
             lowered({"StockID", "MediID", "helpword2", "MediName", "Class", "Unit", "BatchSale", "BaseCostPrice",
                      "Quantity", "SalePrice", "BatchPrice", "BatchPrice1", "BatchPrice2", "FactoryInfo", "Spec",
                      "name", "LsGz", "Stock", "customid"}));
    // The empty batch is left out; the smaller batch comes first.
    QCOMPARE(rs.count(), 2);
    // Quantities are in the smallest unit, 5 and 240 PI, although the Unit column names HE, the
    // drug's default unit. The sale prices further down are those of one HE.
    QCOMPARE(rs.text(0, "Quantity"), raw("5"));
    QCOMPARE(rs.text(1, "Quantity"), raw("240"));
    // The stored help word is 1001; the query puts "Z-" in front of it.
    QCOMPARE(rs.text(0, "helpword2"), QStringLiteral("Z-1001"));
    QCOMPARE(rs.text(0, "Class"), QStringLiteral("010101-西药"));
    QCOMPARE(rs.text(0, "Unit"), QStringLiteral("HE-盒"));
    QCOMPARE(rs.text(0, "FactoryInfo"), QStringLiteral("F1-华康药厂"));
    QCOMPARE(rs.text(0, "name"), QStringLiteral("盒x10板x12[片]"));
    QCOMPARE(rs.text(0, "SalePrice"), raw("24"));
    QCOMPARE(rs.text(0, "BatchPrice2"), raw("22"));
    QCOMPARE(rs.text(0, "BaseCostPrice"), raw("0.1"));
    QCOMPARE(rs.text(0, "customid"), QStringLiteral("否"));
}

// Both offers are switched on, yet this call, for warehouse 02 and with 0 as its fifth argument,
// only reports the missing drug and asks nothing.
void TestStockTests::saleStockMissingWithoutOffer()
{
    gSysPara.DiaoBo = 1;
    gSysPara.Fu = 1;
    Msg::Script script;
    RowSet rs = sentinel();
    // 5 is none of the results 0, 1 and 2 that the offers give, so finding it again shows that
    // answer was not written to.
    short answer = 5;
    QVERIFY(!TestSaleStock(QStringLiteral("02"), QStringLiteral("D4"), rs, true, 0, answer));
    QCOMPARE(answer, short(5));
    QCOMPARE(rs.columns(), sentinel().columns());
    QCOMPARE(script.texts(), QStringList{missingLead("02", "D4") + QStringLiteral("]的药品，请重试...")});
    QCOMPARE(script.shown()[0].icon, int(Msg::Information));
    QCOMPARE(script.shown()[0].title, QStringLiteral("提示"));
}

// The result column is what answer must hold afterwards: 1 when the transfer was accepted, 2 when
// the sale below zero was accepted, 0 when neither was.
void TestStockTests::saleStockOffers_data()
{
    QTest::addColumn<int>("diaoBo");
    QTest::addColumn<int>("fu");
    QTest::addColumn<QString>("transferItem");   // "enabled", "disabled", "hidden", "no window"
    QTest::addColumn<QList<int>>("answers");     // in the order the questions come
    QTest::addColumn<QString>("asked");          // T transfer question, N negative-stock question
    QTest::addColumn<int>("result");
    const int Y = Msg::AnsYes, N = Msg::AnsNo;
    // With nothing to offer, no message appears at all. The Yes is scripted all the same; a
    // question asked by mistake would show up when the texts are compared.
    QTest::newRow("nothing offered") << 0 << 0 << "enabled" << QList<int>{Y} << "" << 0;
    QTest::newRow("negative only, yes") << 0 << 1 << "enabled" << QList<int>{Y} << "N" << 2;
    QTest::newRow("negative only, no") << 0 << 1 << "enabled" << QList<int>{N} << "N" << 0;
    QTest::newRow("transfer, yes") << 1 << 0 << "enabled" << QList<int>{Y} << "T" << 1;
    QTest::newRow("transfer, no") << 1 << 0 << "enabled" << QList<int>{N} << "T" << 0;
    QTest::newRow("transfer item disabled, no Fu") << 1 << 0 << "disabled" << QList<int>{Y} << "" << 0;
    QTest::newRow("transfer item hidden, no Fu") << 1 << 0 << "hidden" << QList<int>{Y} << "" << 0;
    QTest::newRow("no main window, no Fu") << 1 << 0 << "no window" << QList<int>{Y} << "" << 0;
    // The transfer question comes first. Yes to it ends the matter, and only No leads on to the
    // negative-stock question.
    QTest::newRow("transfer yes skips negative") << 1 << 1 << "enabled" << QList<int>{Y} << "T" << 1;
    QTest::newRow("transfer no, negative yes") << 1 << 1 << "enabled" << QList<int>{N, Y} << "TN" << 2;
    QTest::newRow("transfer no, negative no") << 1 << 1 << "enabled" << QList<int>{N, N} << "TN" << 0;
    // A transfer that the menu does not permit is not offered, and the negative-stock question
    // then comes at once. The same holds when there is no main window to look at.
    QTest::newRow("item disabled, negative yes") << 1 << 1 << "disabled" << QList<int>{Y} << "N" << 2;
    QTest::newRow("item disabled, negative no") << 1 << 1 << "disabled" << QList<int>{N} << "N" << 0;
    QTest::newRow("no main window, negative yes") << 1 << 1 << "no window" << QList<int>{Y} << "N" << 2;
}

void TestStockTests::saleStockOffers()
{
    QFETCH(int, diaoBo);
    QFETCH(int, fu);
    QFETCH(QString, transferItem);
    QFETCH(QList<int>, answers);
    QFETCH(QString, asked);
    QFETCH(int, result);
    gSysPara.DiaoBo = short(diaoBo);
    gSysPara.Fu = short(fu);
    // The "no window" rows must not reach instance(), or there would be a main window after all.
    if (transferItem != QLatin1String("no window")) {
        QAction *item = frmMain::instance()->menuItem(QStringLiteral("mnuStockTrans"));
        QVERIFY(item);
        // Each property is set apart from the other: "hidden" leaves the item enabled, and
        // "disabled" leaves it visible.
        item->setEnabled(transferItem != QLatin1String("disabled"));
        item->setVisible(transferItem != QLatin1String("hidden"));
    }
    // Turns the letters into full texts in the order asked, so "TN" expects two messages. The
    // transfer text ends in a space after its question mark, which the exact comparison needs.
    QStringList expected;
    for (const QChar k : asked)
        expected << missingLead("01", "D3")
                + (k == QLatin1Char('T') ? QStringLiteral("]的药品，是否现在调拨？ ")
                                         : QStringLiteral("]的药品，出售将出现负库存，是否继续？"));

    Msg::Script script;
    for (int a : answers)
        script.answer(a);
    RowSet rs = sentinel();
    short answer = 0;
    // The function returns false even after a Yes, because no rows were found. What the user chose
    // reaches the caller only through answer.
    QVERIFY(!TestSaleStock(QStringLiteral("01"), QStringLiteral("D3"), rs, true, 1, answer));
    QCOMPARE(script.texts(), expected);
    for (const Msg::Request &r : script.shown()) {
        QCOMPARE(r.buttons, int(Msg::YesNo));
        QCOMPARE(r.icon, int(Msg::Question));
        QCOMPARE(r.title, QStringLiteral("提示"));
        // Only the negative-stock question defaults to No.
        QCOMPARE(r.defaultButton, r.text.endsWith(QStringLiteral("是否继续？")) ? 2 : 1);
    }
    QCOMPARE(answer, short(result));
    QCOMPARE(rs.columns(), sentinel().columns());
}

// A refusal needs both conditions: the zero test is asked for and Fu is 0. Dropping either one
// lets the empty batch through.
void TestStockTests::zeroStock_data()
{
    QTest::addColumn<QString>("test");   // "batch" or "unit"
    QTest::addColumn<int>("showUnit");
    QTest::addColumn<int>("fu");
    QTest::addColumn<bool>("testZero");
    QTest::addColumn<bool>("ok");
    for (const char *t : {"batch", "unit"}) {
        for (int showUnit : {0, 1}) {
            // The batch test runs with ShowUnit 0 only, which leaves three rows for it and six for
            // the unit test.
            if (QByteArray(t) == "batch" && showUnit == 1)
                continue;
            const QByteArray name = QByteArray(t) + (QByteArray(t) == "unit" ? " ShowUnit " + QByteArray::number(showUnit) : "");
            QTest::newRow(name + ", Fu 0 refuses") << t << showUnit << 0 << true << false;
            QTest::newRow(name + ", Fu 1 allows") << t << showUnit << 1 << true << true;
            QTest::newRow(name + ", no zero test") << t << showUnit << 0 << false << true;
        }
    }
}

// Uses batch B0, which exists with quantity 0. An allowed call returns that one row without a
// message; a refused one reports it and leaves the recordset as it was.
void TestStockTests::zeroStock()
{
    QFETCH(QString, test);
    QFETCH(int, showUnit);
    QFETCH(int, fu);
    QFETCH(bool, testZero);
    QFETCH(bool, ok);
    gSysPara.ShowUnit = short(showUnit);
    gSysPara.Fu = short(fu);
    Msg::Script script;
    RowSet rs = sentinel();
    const bool got = test == QLatin1String("batch")
        ? TestBatchStock(QStringLiteral("01"), QStringLiteral("D1"), QStringLiteral("B0"), rs, testZero)
        : TestUnitStock(QStringLiteral("01"), QStringLiteral("D1"), QStringLiteral("B0"), QStringLiteral("HE"), rs, testZero, true);
    QCOMPARE(got, ok);
    if (ok) {
        QVERIFY(script.shown().isEmpty());
        QCOMPARE(rs.count(), 1);
        QCOMPARE(rs.text(0, "Quantity"), QStringLiteral("0"));
    } else {
        QCOMPARE(script.texts(), QStringList{QStringLiteral("在库房编码为[01]的库房中,编码为[D1]") + Crlf
                                             + QStringLiteral("且批号为[B0]的药品,库存数量为0...")});
        QCOMPARE(script.shown()[0].title, QStringLiteral("提示"));
        QCOMPARE(rs.columns(), sentinel().columns());
    }
}

// Here the batch does not exist at all. With Fu 1 the call still succeeds but gives an empty
// recordset, so a True result does not promise a row. With Fu 0 it fails, and reportMissing
// decides only whether a message is shown.
void TestStockTests::unitStockMissing_data()
{
    QTest::addColumn<int>("showUnit");
    QTest::addColumn<int>("fu");
    QTest::addColumn<bool>("reportMissing");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("reported");
    for (int showUnit : {0, 1}) {
        const QByteArray s = "ShowUnit " + QByteArray::number(showUnit);
        QTest::newRow(s + ", Fu 1: empty and True") << showUnit << 1 << true << true << false;
        QTest::newRow(s + ", Fu 0: reported") << showUnit << 0 << true << false << true;
        QTest::newRow(s + ", Fu 0: quiet") << showUnit << 0 << false << false << false;
    }
}

void TestStockTests::unitStockMissing()
{
    QFETCH(int, showUnit);
    QFETCH(int, fu);
    QFETCH(bool, reportMissing);
    QFETCH(bool, ok);
    QFETCH(bool, reported);
    gSysPara.ShowUnit = short(showUnit);
    gSysPara.Fu = short(fu);
    Msg::Script script;
    RowSet rs = sentinel();
    QCOMPARE(TestUnitStock(QStringLiteral("01"), QStringLiteral("D1"), QStringLiteral("NOPE"), QStringLiteral("HE"), rs,
                           true, reportMissing),
             ok);
    // On success the sentinel must have been replaced by an empty recordset; on failure it must
    // still be there.
    if (ok)
        QVERIFY(rs.isEmpty());
    else
        QCOMPARE(rs.columns(), sentinel().columns());
    QCOMPARE(script.texts(), reported ? QStringList{QStringLiteral("在库房编码为[01]的库房中没有编码为[D1]") + Crlf
                                                    + QStringLiteral("批号为[NOPE]的药品，请重试...")}
                                      : QStringList());
}

// Both ShowUnit settings must give the same figures for the same unit, so each case is run under
// both.
void TestStockTests::unitStockLevels_data()
{
    QTest::addColumn<int>("showUnit");
    QTest::addColumn<QString>("medi");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("unitName");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("cost");
    QTest::addColumn<QString>("salePrice");
    for (int showUnit : {0, 1}) {
        const QByteArray s = "ShowUnit " + QByteArray::number(showUnit) + ", ";
        // 240 片 of 盒x10板x12[片]: the 板 level has no column of its own.
        QTest::newRow(s + "smallest = base") << showUnit << "D1" << "PI" << "片" << "240" << "0.1" << "0.2";
        // 240 / 12 = 20 BA. The cost is worked out from the base, 0.1 x 12 = 1.2, as no cost price
        // is stored for this level.
        QTest::newRow(s + "middle level") << showUnit << "D1" << "BA" << "板" << "20" << "1.2" << "2.4";
        QTest::newRow(s + "largest") << showUnit << "D1" << "HE" << "盒" << "2" << "12" << "24";
        // 123 片 of 盒x10[板]x12片.
        QTest::newRow(s + "smallest, base above") << showUnit << "D4" << "PI" << "片" << "123" << "0.1" << "0.2";
        // 123 / 12 = 10.25 BA. BA is the base of D4, so its cost is the stored base cost of 0.1
        // and not twelve times the smallest one.
        QTest::newRow(s + "base in the middle") << showUnit << "D4" << "BA" << "板" << "10.25" << "0.1" << "2.4";
        // 123 / 120 = 1.025 HE, with the stored largest cost of 12.
        QTest::newRow(s + "largest, base below") << showUnit << "D4" << "HE" << "盒" << "1.025" << "12" << "24";
    }
}

void TestStockTests::unitStockLevels()
{
    QFETCH(int, showUnit);
    QFETCH(QString, medi);
    QFETCH(QString, unit);
    QFETCH(QString, unitName);
    QFETCH(QString, quantity);
    QFETCH(QString, cost);
    QFETCH(QString, salePrice);
    gSysPara.ShowUnit = short(showUnit);
    Msg::Script script;
    RowSet rs;
    QVERIFY(TestUnitStock(QStringLiteral("01"), medi, QStringLiteral("B1"), unit, rs, true, true));
    QVERIFY(script.shown().isEmpty());
    QCOMPARE(lowered(rs.columns()), lowered({"UnitName", "Quantity", "CostPrice", "SalePrice", "BatchPrice",
                                             "BatchPrice1", "BatchPrice2", "CustomId", "MinQuantity", "PerUnit"}));
    QCOMPARE(rs.count(), 1);
    QCOMPARE(rs.text(0, "UnitName"), unitName);
    // Compared as Money, not as text, so the expected values can be written as plain decimals.
    QCOMPARE(Money::fromStored(rs.value(0, "Quantity")), *Money::parse(quantity));
    QCOMPARE(Money::fromStored(rs.value(0, "CostPrice")), *Money::parse(cost));
    QCOMPARE(Money::fromStored(rs.value(0, "SalePrice")), *Money::parse(salePrice));
    QCOMPARE(rs.text(0, "CustomId"), QStringLiteral("否"));
}

// A database failure must not escape as an exception: the call returns false, leaves the recordset
// alone, shows one critical message and writes Error.txt.
void TestStockTests::batchStockDatabaseError()
{
    // The stock table is gone: the lookup fails inside the database.
    conn().execScript(QStringLiteral("ALTER TABLE Stock RENAME TO StockGone"));
    Msg::Script script;
    RowSet rs = sentinel();
    QVERIFY(!TestBatchStock(QStringLiteral("01"), QStringLiteral("D1"), QStringLiteral("B1"), rs, true));
    QCOMPARE(rs.columns(), sentinel().columns());
    QCOMPARE(script.shown().size(), 1);
    QCOMPARE(script.shown()[0].title, QStringLiteral("错误"));
    QCOMPARE(script.shown()[0].icon, int(Msg::Critical));
    // The wording comes with the failure, so only its presence is checked.
    QVERIFY(!script.shown()[0].text.isEmpty());
    QVERIFY(QFile::exists(m_store->env.file(QStringLiteral("Error.txt"))));
}

void TestStockTests::batchFillers_data()
{
    QTest::addColumn<QString>("filler");   // "stock", "gift" or "sale"
    QTest::addColumn<QString>("stock");
    QTest::addColumn<QString>("medi");
    QTest::addColumn<int>("fu");
    QTest::addColumn<QStringList>("expected");
    // Earliest expiry first; the empty batch B0 only where stock may go below zero.
    QTest::newRow("warehouse batches") << "stock" << "01" << "D1" << 0 << QStringList{"B2", "B1"};
    // B0 expires in 2028, later than B1 and B2, so it comes last.
    QTest::newRow("warehouse batches, Fu 1") << "stock" << "01" << "D1" << 1 << QStringList{"B2", "B1", "B0"};
    QTest::newRow("drug without batch") << "stock" << "01" << "D3" << 0 << QStringList();
    QTest::newRow("gift stock") << "gift" << "03" << "D1" << 0 << QStringList{"Z1"};
    QTest::newRow("gift stock, not the ordinary") << "gift" << "01" << "D1" << 0 << QStringList();
    // This list goes by batch number, not by expiry: B2 would come first by date. It covers
    // warehouses 01 and 02 and the empty B0, but not the gift batch Z1. No warehouse is passed, so
    // the stock column stays empty.
    QTest::newRow("for returns: every batch") << "sale" << "" << "D1" << 0 << QStringList{"B0", "B1", "B2", "B3"};
    QTest::newRow("for returns: no batch") << "sale" << "" << "D3" << 0 << QStringList();
}

void TestStockTests::batchFillers()
{
    QFETCH(QString, filler);
    QFETCH(QString, stock);
    QFETCH(QString, medi);
    QFETCH(int, fu);
    QFETCH(QStringList, expected);
    // Goes through setFu and not just the global, so the SysPara row matches as well.
    setFu(conn(), fu);
    QComboBox combo;
    // An item already in the box shows whether the filler clears it first, also when it finds no
    // batch to add.
    combo.addItem(QStringLiteral("left over"));
    if (filler == QLatin1String("stock"))
        FillBatchNoCbo(&combo, stock, medi);
    else if (filler == QLatin1String("gift"))
        FillZpBatchNoCbo(&combo, stock, medi);
    else
        FillSaleBatchNoCbo(&combo, medi);
    QCOMPARE(items(combo), expected);
}

void TestStockTests::sumStock_data()
{
    QTest::addColumn<QString>("medi");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("quantity");
    // D1: 240 + 5 片 in 01 and 6 片 in 02 of 盒x10板x12[片].
    QTest::newRow("smallest") << "D1" << "PI" << 1 << "251";
    // 240 + 5 + 6 = 251 PI; 251 / 12 is rounded to 20.9167, and 251 / 120 in the next row to
    // 2.0917. The gift HE in warehouse 03 is not counted.
    QTest::newRow("middle") << "D1" << "BA" << 1 << "20.9167";
    QTest::newRow("largest") << "D1" << "HE" << 1 << "2.0917";
    // D4: 123 片 of 盒x10[板]x12片.
    QTest::newRow("base in the middle") << "D4" << "BA" << 1 << "10.25";
    QTest::newRow("largest, base below") << "D4" << "HE" << 1 << "1.025";
    // A drug without stock still gives one row, with 0. A unit that is not in the drug's rule
    // gives no row at all, as the next case shows.
    QTest::newRow("no stock anywhere") << "D3" << "HE" << 1 << "0";
    QTest::newRow("unit outside the rule") << "D1" << "XX" << 0 << "";
}

void TestStockTests::sumStock()
{
    QFETCH(QString, medi);
    QFETCH(QString, unit);
    QFETCH(int, rows);
    QFETCH(QString, quantity);
    Msg::Script script;
    RowSet rs = sentinel();
    SelSumMediStock(medi, unit, rs);
    QVERIFY(script.shown().isEmpty());
    QCOMPARE(lowered(rs.columns()), lowered({"mediid", "Quantity"}));
    QCOMPARE(rs.count(), rows);
    // Without a row there is nothing to read, and the expected quantity is then empty text that
    // must not be parsed.
    if (rows) {
        QCOMPARE(rs.text(0, "mediid"), medi);
        QCOMPARE(Money::fromStored(rs.value(0, "Quantity")), *Money::parse(quantity));
    }
}

// Follows the way a drug without stock gets sold: first a zero entry is made, then the sale takes
// it below zero.
void TestStockTests::insZeroStockThenSaleBelowZero()
{
    // The zero entry uses the current date, written as yyyyMMdd, for its batch number.
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    InsZeroStock(QStringLiteral("01"), QStringLiteral("D3"));
    InsZeroStock(QStringLiteral("01"), QStringLiteral("D3"));   // a second call changes nothing
    const RowSet rows = conn().query(QStringLiteral("SELECT BatchNo, MinConvert FROM Stock WHERE StockID = ? AND MediID = ?"),
                                     {QStringLiteral("01"), QStringLiteral("D3")});
    QCOMPARE(rows.count(), 1);
    QCOMPARE(rows.text(0, "BatchNo"), today);
    QCOMPARE(rows.text(0, "MinConvert"), QStringLiteral("0"));

    // The accepted sale, checked through the ledger, takes the entry below zero.
    StockLedger ledger(conn());
    // 2 HE are 240 PI, taken from an entry of 0, so the ledger must show -240. Allow is what lets
    // the quantity go below zero.
    const TakeResult r = ledger.take(line(QStringLiteral("01"), QStringLiteral("D3"), today, QDate(), m("2"), QStringLiteral("HE")),
                                     StockLedgerTypes::NegativeStock::Allow);
    QVERIFY(r.ok);
    QCOMPARE(ledger.quantity(QStringLiteral("01"), QStringLiteral("D3"), today, QStringLiteral("PI")), m("-240"));

    // A warehouse that does not exist is the caller's error to handle.
    QVERIFY_THROWS_EXCEPTION(DbError, InsZeroStock(QStringLiteral("99"), QStringLiteral("D3")));
}

// Supplies main() with the application object that the combo box and the main window need. The moc
// include after it is required because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestStockTests)
#include "tst_stocktests.moc"
