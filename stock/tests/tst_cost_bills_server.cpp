// Cost-price correction bills, the allocation of expiring batches and the
// clearing of unchecked bills on the database side.
#include "BillDelServer.h"
#include "DataEnv.h"
#include "DbError.h"
#include "Procedures.h"
#include "StockBillsFixture.h"
#include "TestSupport.h"

#include <QtTest>
#include <memory>

using namespace StockBillsFixture;

namespace {
// Neither drug is among those that seed() stocks, so a test that needs stock of them adds its own.
const QString Drug = QStringLiteral("2001");
const QString Drug2 = QStringLiteral("2002");

// Drug of the rule 片|板6|[盒]2|件100 (base 盒), costs 0.1 / 1.2 / 120.
void addFourLevelDrug(Connection &c, const QString &mediId)
{
    // The rule id is "R" plus the drug id. failedCheckLeavesPricesAndBill builds the same id to
    // remove the rule, so the two must stay alike.
    const QString ruleId = QStringLiteral("R") + mediId;
    c.exec(QStringLiteral("INSERT INTO UnitConvertForm (UnitConvertID, Name, HelpCode) VALUES (?, ?, '')"),
           {ruleId, QStringLiteral("片|板6|[盒]2|件100 ") + mediId});
    const QStringList units{QStringLiteral("PI"), QStringLiteral("BA"), QStringLiteral("HE"), QStringLiteral("JI")};
    // Each quantity counts units of the level just below: 6 片 make a 板, 2 板 a 盒 and 100 盒 a 件. A 盒
    // is therefore 12 片 and a 件 1200 片.
    const QList<Money> qty{m("1"), m("6"), m("2"), m("100")};
    // Levels are stored from 1 up, and i == 2 marks 盒 as the base.
    for (int i = 0; i < 4; ++i)
        c.exec(QStringLiteral("INSERT INTO UnitConvertDetail (UnitConvertId, UnitID, Levels, Quantity, IsBase) "
                              "VALUES (?, ?, ?, ?, ?)"),
               {ruleId, units[i], i + 1, qty[i].toStored(), i == 2 ? 1 : 0});
    // The three costs agree with the rule: 0.1 x 12 = 1.2 per 盒 and 1.2 x 100 = 120 per 件. 板 has
    // no stored cost, so its price has to be worked out.
    c.exec(QStringLiteral("INSERT INTO MediInfo (MediID, MediName, FactID, ClassID, Spec, UnitConvertID, DefaultUnit, "
                          "BatchSale, MinCostPrice, BaseCostPrice, MaxCostPrice, MinUnitID, BaseUnitID, MaxUnitID) "
                          "VALUES (?, ?, 'F1', '010101', '10mg', ?, 'HE', 1, ?, ?, ?, 'PI', 'HE', 'JI')"),
           {mediId, QStringLiteral("药品") + mediId, ruleId, m("0.1").toStored(), m("1.2").toStored(), m("120").toStored()});
}

// The column name goes into the SQL as text because a placeholder can stand for a value but not
// for a column. Callers pass literal names.
Money costOf(const QString &mediId, const char *column)
{
    return Money::fromStored(
        conn().scalar(QStringLiteral("SELECT %1 FROM MediInfo WHERE MediID = ?").arg(QString::fromLatin1(column)), {mediId}));
}

// Asks the lookup procedure instead of the table, so it also covers levels whose cost is not
// stored, such as 板.
Money unitPrice(const QString &mediId, const QString &unit)
{
    const RowSet rs = Procedures::call(conn(), QStringLiteral("hsp_GetMediUnitPriceInfo"), {mediId, unit}).rows;
    return Money::fromStored(rs.value(0, QStringLiteral("Unitcostprice")));
}

// With newEdit 1 the header starts a new bill; with 0 it saves an existing one again, and the
// caller then adds the lines afresh.
void cpHeader(const QString &no, int newEdit = 1)
{
    DataEnv::instance().execute(QStringLiteral("ModifyCPFormAdd"), {no, QStringLiteral("0002"), QStringLiteral("备注"), newEdit, 0});
}

// `cost` is the new price of one `unit`, whatever its level, not of the base unit.
void cpLine(const QString &no, const QString &medi, const QString &unit, Money cost)
{
    Procedures::call(conn(), QStringLiteral("hsp_ModifyCPFormDetailAdd"),
                     {no, medi, unit, m("0").toStored(), cost.toStored(), 0});
}

// Checking is the step that the tests expect to write the new prices to the drugs. A refusal
// arrives as a DbError.
void cpCheck(const QString &no)
{
    DataEnv::instance().execute(QStringLiteral("ModifyCPFormCheck"), {no, QStringLiteral("0002"), 0});
}

// Gives an empty string while the bill is unchecked, which is how the tests tell open bills from
// checked ones.
QString checker(const QString &no)
{
    return conn().scalar(QStringLiteral("SELECT CheckerID FROM ModifyCPForm WHERE ModifyCPFormNo = ?"), {no}).toString();
}

int count(const QString &sql, const QVariantList &args = {})
{
    return conn().scalar(sql, args).toInt();
}

// Uses the same text form in which the procedures here take and return expiry dates, so results
// can be compared as strings.
QString today(int plusDays)
{
    return QDate::currentDate().addDays(plusDays).toString(QStringLiteral("yyyy-MM-dd"));
}
}

// Qt Test runs init and cleanup around each test function, and again around each data row, so rows
// can reuse bill numbers and ids. A slot ending in _data runs before init: it may describe rows
// but must not touch the store.
class TestCostBillsServer : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void checkSetsThreeCostsFromLineUnit_data();
    void checkSetsThreeCostsFromLineUnit();
    void failedCheckLeavesPricesAndBill();
    void checkedBillRefusesWrites();
    void resaveReplacesLines();

    void expiringListAtEachLevel();
    void reallocationKeepsOnlyNewShares();

    void clearingListsAndDeletesUnchecked_data();
    void clearingListsAndDeletesUnchecked();
    void kindsWithoutTablesListNothing();
    void editionsPickKindsByCode_data();
    void editionsPickKindsByCode();
    void adminGroupHoldsNewRights();
    void drugOnCostBillsIsNotDeleted_data();
    void drugOnCostBillsIsNotDeleted();

private:
    // Made in init and dropped in cleanup; nothing a test writes is meant to reach the next one.
    std::unique_ptr<TestStore> m_store;
};

// The order matters: the store comes before its first use through conn(), and seed() adds the
// factory F1 and the class 010101 that the two drugs name. Unit JI is added here because the
// fixture's own drugs do not go beyond 盒.
void TestCostBillsServer::init()
{
    m_store = std::make_unique<TestStore>();
    seed(conn());
    conn().exec(QStringLiteral("INSERT INTO MediUnit (UnitID, UnitName) VALUES ('JI', '件')"));
    addFourLevelDrug(conn(), Drug);
    addFourLevelDrug(conn(), Drug2);
}

void TestCostBillsServer::cleanup()
{
    m_store.reset();
}

// The four rows state one price at four levels: 24 per 盒 is 12 per 板, 2 per 片 and 2400 per 件. The
// test can therefore expect the same three stored costs from each of them.
void TestCostBillsServer::checkSetsThreeCostsFromLineUnit_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("cost");
    QTest::newRow("盒 24") << "HE" << "24";
    QTest::newRow("板 12") << "BA" << "12";
    QTest::newRow("片 2") << "PI" << "2";
    QTest::newRow("件 2400") << "JI" << "2400";
}

// Saves and checks a one-line bill, then reads the result from the drug's columns and from the
// price lookup. This shows that the line's unit decides how its cost is scaled, both up and down.
void TestCostBillsServer::checkSetsThreeCostsFromLineUnit()
{
    QFETCH(QString, unit);
    QFETCH(QString, cost);
    const QString no = QStringLiteral("MC202612130000011000");
    // Header, line and check share one transaction, and the results are read after its commit.
    Transaction t(conn());
    cpHeader(no);
    // The parsed amount is dereferenced without a test, so each cost in the data rows must be a
    // valid number.
    cpLine(no, Drug, unit, *Money::parse(cost));
    cpCheck(no);
    t.commit();
    // Traced for the row "板 12": a 板 is 6 片, so a 片 costs 2, a 盒 of 12 片 costs 24 and a 件 of 100 盒
    // costs 2400.
    QCOMPARE(costOf(Drug, "MinCostPrice"), m("2"));
    QCOMPARE(costOf(Drug, "BaseCostPrice"), m("24"));
    QCOMPARE(costOf(Drug, "MaxCostPrice"), m("2400"));
    // The cost of 板 is derived from the new base cost: 24 x 6 / 12 = 12.
    QCOMPARE(unitPrice(Drug, QStringLiteral("BA")), m("12"));
    QCOMPARE(unitPrice(Drug, QStringLiteral("HE")), m("24"));
    QCOMPARE(checker(no), QStringLiteral("0002"));
    // Nothing else changed, and no stock moved.
    QCOMPARE(costOf(Drug2, "BaseCostPrice"), m("1.2"));
    // The drug began without stock, so a count of 0 shows that the check added no stock row.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Stock WHERE MediID = ?"), {Drug}), 0);
    // Any drug and unit gives one row; a unit outside the rule costs 0.
    QCOMPARE(unitPrice(Drug, QStringLiteral("XX")), m("0"));
    // Even an unknown drug gets its one row, unlike Return_MediUnitCostPrice, which answers such a
    // request with no rows.
    QCOMPARE(Procedures::call(conn(), QStringLiteral("hsp_GetMediUnitPriceInfo"), {QStringLiteral("none"), QStringLiteral("HE")})
                 .rows.count(),
             1);
}

// A check must apply all lines or none. The bill holds a good line before a bad one, so a price
// set for the first drug has to be undone when the second fails.
void TestCostBillsServer::failedCheckLeavesPricesAndBill()
{
    const QString no = QStringLiteral("MC202612130000021000");
    // The bill is saved before the transaction below begins, so undoing the check must not remove
    // it.
    cpHeader(no);
    cpLine(no, Drug, QStringLiteral("HE"), m("24"));
    cpLine(no, Drug2, QStringLiteral("HE"), m("30"));
    // The second drug loses its rule after the save: its line cannot be applied.
    conn().exec(QStringLiteral("DELETE FROM UnitConvertDetail WHERE UnitConvertId = ?"), {QStringLiteral("R") + Drug2});
    {
        // The block ends without a commit, which leaves the failed check's work to be dropped with
        // the transaction.
        Transaction t(conn());
        QVERIFY_THROWS_EXCEPTION(DbError, cpCheck(no));
    }
    // Both prices are still those of addFourLevelDrug, not 24 and 2 as the first line would have
    // made them.
    QCOMPARE(costOf(Drug, "BaseCostPrice"), m("1.2"));
    QCOMPARE(costOf(Drug, "MinCostPrice"), m("0.1"));
    // An empty checker means the bill is still open and can be corrected and checked again.
    QCOMPARE(checker(no), QString());
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM ModifyCPFormDetail WHERE ModifyCPFormNo = ?"), {no}), 2);
}

// Once checked, a bill is closed to every write tried here: saving it again, adding a line,
// checking it twice and starting a new bill under its number.
void TestCostBillsServer::checkedBillRefusesWrites()
{
    const QString no = QStringLiteral("MC202612130000031000");
    cpHeader(no);
    cpLine(no, Drug, QStringLiteral("HE"), m("24"));
    cpCheck(no);
    QVERIFY_THROWS_EXCEPTION(DbError, cpHeader(no, 0));
    QVERIFY_THROWS_EXCEPTION(DbError, cpLine(no, Drug2, QStringLiteral("HE"), m("5")));
    QVERIFY_THROWS_EXCEPTION(DbError, cpCheck(no));
    QVERIFY_THROWS_EXCEPTION(DbError, cpHeader(no, 1));
    // Bad lines of an open bill are refused too.
    const QString open = QStringLiteral("MC202612130000041000");
    // A second, open bill is used so that the refusals below come from the lines themselves and
    // not from a checked header.
    cpHeader(open);
    // A cost of 0 is refused, and so is a unit outside the drug's rule. Neither line is kept,
    // which leaves the bill empty for the check that follows.
    QVERIFY_THROWS_EXCEPTION(DbError, cpLine(open, Drug, QStringLiteral("HE"), m("0")));
    QVERIFY_THROWS_EXCEPTION(DbError, cpLine(open, Drug, QStringLiteral("XX"), m("3")));
    QVERIFY_THROWS_EXCEPTION(DbError, cpCheck(open));   // no lines
}

// Saving a bill again replaces its lines instead of adding to them. The first save has two lines
// and the second has one, so any leftover would show in the count.
void TestCostBillsServer::resaveReplacesLines()
{
    const QString no = QStringLiteral("MC202612130000051000");
    cpHeader(no);
    cpLine(no, Drug, QStringLiteral("HE"), m("24"));
    cpLine(no, Drug2, QStringLiteral("HE"), m("30"));
    cpHeader(no, 0);
    // Unit and cost differ from the first save of this drug, so the loaded line can be told from
    // the old one.
    cpLine(no, Drug2, QStringLiteral("BA"), m("10"));
    // The second save reuses the header row; it does not add another.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM ModifyCPForm")), 1);
    const RowSet lines = DataEnv::instance().open(QStringLiteral("LoadModifyCPFormDetail"), {no});
    QCOMPARE(lines.count(), 1);
    // Units and users come back as "code-name" pairs, which the comparisons must match in full.
    QCOMPARE(lines.text(0, QStringLiteral("Unit")), QStringLiteral("BA-板"));
    QCOMPARE(Money::fromStored(lines.value(0, QStringLiteral("NewcostPrice"))), m("10"));
    const RowSet head = DataEnv::instance().open(QStringLiteral("LoadModifyCPForm"), {no});
    QCOMPARE(head.text(0, QStringLiteral("Users")), QStringLiteral("0002-张三"));
    QCOMPARE(Procedures::call(conn(), QStringLiteral("Lsp_BrowModifyCPForm"), {}).rows.value(0, 0).toString(), no);
}

// The list is asked for batches expiring within 60 days at three unit levels. The batch due in 20
// days is listed and the one due in 200 days is left out.
void TestCostBillsServer::expiringListAtEachLevel()
{
    StockLedger ledger(conn());
    // 3 件 + 1 盒 in two warehouses, expiring in 20 days; another batch in 200 days.
    ledger.add(StockLine{QStringLiteral("01"), Drug, QStringLiteral("E1"), QDate::currentDate().addDays(20), m("3"),
                         QStringLiteral("JI"), StockLedgerTypes::UnitLevel::Base});
    ledger.add(StockLine{QStringLiteral("02"), Drug, QStringLiteral("E1"), QDate::currentDate().addDays(20), m("1"),
                         QStringLiteral("HE"), StockLedgerTypes::UnitLevel::Base});
    ledger.add(StockLine{QStringLiteral("01"), Drug, QStringLiteral("E2"), QDate::currentDate().addDays(200), m("1"),
                         QStringLiteral("HE"), StockLedgerTypes::UnitLevel::Base});
    struct Case {
        int level;
        const char *unit;
        const char *qty;
    };
    // The stock is 3 x 1200 + 12 = 3612 片, which is 3612 / 12 = 301 盒 or 301 / 100 = 3.01 件. The
    // level argument 1, 2 or 3 picks the smallest, base or largest unit; 板 is not among them.
    for (const Case &k : {Case{1, "PI-片", "3612"}, Case{2, "HE-盒", "301"}, Case{3, "JI-件", "3.01"}}) {
        const RowSet rs = Procedures::call(conn(), QStringLiteral("hsp_DQMediBrow"), {60, k.level}).rows;
        // The store holds stock of other drugs as well, so the rows are narrowed to this drug
        // before counting.
        const RowSet mine = rs.filtered(QStringLiteral("MediID"), Drug);
        // One row, because the same batch in two warehouses is added up.
        QCOMPARE(mine.count(), 1);
        QCOMPARE(mine.text(0, QStringLiteral("BatchNo")), QStringLiteral("E1"));
        QCOMPARE(mine.text(0, QStringLiteral("Unit")), QString::fromUtf8(k.unit));
        QCOMPARE(Money::fromStored(mine.value(0, QStringLiteral("Quantity"))), m(k.qty));
        QCOMPARE(mine.text(0, QStringLiteral("UsefulDate")), today(20));
        // 否 means that no share of the batch has been assigned yet; reallocationKeepsOnlyNewShares
        // sees 是 once shares exist.
        QCOMPARE(mine.text(0, QStringLiteral("type")), QStringLiteral("否"));
    }
}

// Allocates one batch of 10 盒 twice and expects just the second split to remain, shown in
// whichever unit is asked for.
void TestCostBillsServer::reallocationKeepsOnlyNewShares()
{
    // The second split needs two salespeople besides 0001, and seed() supplies 0002 but not 0003.
    conn().exec(QStringLiteral("INSERT INTO Users (UserID, UserName, Enable, Password) VALUES ('0003', '李四', 1, 'x')"));
    StockLedger(conn()).add(StockLine{QStringLiteral("01"), Drug, QStringLiteral("E1"), QDate::currentDate().addDays(20),
                                      m("10"), QStringLiteral("HE"), StockLedgerTypes::UnitLevel::Base});
    const QString useful = today(20);
    // Clears and rewrites the shares of a batch in one transaction, so a failure halfway does not
    // leave the batch with its old shares gone and the new ones incomplete.
    const auto save = [&](const QList<QPair<QString, Money>> &shares) {
        Transaction t(conn());
        // Clearing first is what removes a salesperson missing from the new list. The update calls
        // name just the people in `shares`, so without it 0001 would keep the 4 盒 of the first
        // split.
        Procedures::call(conn(), QStringLiteral("hsp_ClearDqMediAssign"), {Drug, QStringLiteral("E1"), useful});
        for (const auto &s : shares)
            Procedures::call(conn(), QStringLiteral("hsp_UpdateDqMediAssign"),
                             {Drug, QStringLiteral("E1"), useful, s.first, QStringLiteral("HE"), s.second.toStored(), 1,
                              QStringLiteral("0001")});
        t.commit();
    };
    // Both splits add up to the 10 盒 in stock: 4 + 3 + 3, then 7.5 + 2.5.
    save({{QStringLiteral("0001"), m("4")}, {QStringLiteral("0002"), m("3")}, {QStringLiteral("0003"), m("3")}});
    save({{QStringLiteral("0002"), m("7.5")}, {QStringLiteral("0003"), m("2.5")}});
    const RowSet list = Procedures::call(conn(), QStringLiteral("hsp_DQMediBrow"), {60, 2}).rows.filtered(QStringLiteral("MediID"), Drug);
    QCOMPARE(list.text(0, QStringLiteral("type")), QStringLiteral("是"));
    struct Case {
        int level;
        const char *unit;
        const char *a;
        const char *b;
    };
    // Shares entered in 盒 are converted to the level asked for: 7.5 x 12 = 90 片 and 7.5 / 100 =
    // 0.075 件; likewise 2.5 盒 gives 30 and 0.025.
    for (const Case &k : {Case{1, "PI-片", "90", "30"}, Case{2, "HE-盒", "7.5", "2.5"}, Case{3, "JI-件", "0.075", "0.025"}}) {
        const RowSet rs = Procedures::call(conn(), QStringLiteral("Lsp_SelDqMediAssign"), {Drug, QStringLiteral("E1"), useful, k.level}).rows;
        // Two rows, so 0001 is gone; 0002 comes before 0003.
        QCOMPARE(rs.count(), 2);
        QCOMPARE(rs.text(0, QStringLiteral("saler")), QStringLiteral("0002-张三"));
        QCOMPARE(rs.text(0, QStringLiteral("unit")), QString::fromUtf8(k.unit));
        QCOMPARE(Money::fromStored(rs.value(0, QStringLiteral("quantity"))), m(k.a));
        QCOMPARE(Money::fromStored(rs.value(1, QStringLiteral("quantity"))), m(k.b));
    }
    // An unknown salesperson or a negative share is refused.
    QVERIFY_THROWS_EXCEPTION(DbError, Procedures::call(conn(), QStringLiteral("hsp_UpdateDqMediAssign"),
                                                       {Drug, QStringLiteral("E1"), useful, QStringLiteral("9999"),
                                                        QStringLiteral("HE"), m("1").toStored(), 1, QStringLiteral("0001")}));
    // The salesperson 0002 is valid here, so the refusal comes from the quantity.
    QVERIFY_THROWS_EXCEPTION(DbError, Procedures::call(conn(), QStringLiteral("hsp_UpdateDqMediAssign"),
                                                       {Drug, QStringLiteral("E1"), useful, QStringLiteral("0002"),
                                                        QStringLiteral("HE"), m("-1").toStored(), 0, QStringLiteral("0001")}));
}

// One row for each bill kind: its sign, SQL templates for a header and a line, the tables and keys
// used to count what is left, and a cell the list must show. A new kind can be covered by adding a
// row.
void TestCostBillsServer::clearingListsAndDeletesUnchecked_data()
{
    QTest::addColumn<int>("sign");
    QTest::addColumn<QString>("header");   // %1 bill number, %2 checker
    QTest::addColumn<QString>("line");     // %1 bill number
    QTest::addColumn<QString>("headerTable");
    QTest::addColumn<QString>("headerKey");
    QTest::addColumn<QString>("lineTable");
    QTest::addColumn<QString>("lineKey");
    QTest::addColumn<QString>("listed");   // a cell of the list row besides the number
    // Amounts are stored in ten-thousandths and listed with two decimals: 123400 appears as 12.34.
    QTest::newRow("purchase order")
        << 2 << "INSERT INTO OrderForm (OrderFormNO, GHSID, OrderMoney, UserID, CheckerID) VALUES ('%1', 'G1', 123400, '0002', '%2')"
        << "INSERT INTO OrderFormDetail (OrderFormNO, MediID, UnitID, OrderPrice, Quantity) VALUES ('%1', '1001', 'HE', 60000, 20000)"
        << "OrderForm" << "OrderFormNO" << "OrderFormDetail" << "OrderFormNO" << "12.34";
    QTest::newRow("goods receipt")
        << 3 << "INSERT INTO JHForm (JHFormNO, GHSID, JHMoney, UserID, CheckerID) VALUES ('%1', 'G1', 50000, '0002', '%2')"
        << "INSERT INTO JHFormDetail (JHFormNo, MediID, BatchNo, UnitID, stockid) VALUES ('%1', '1001', 'B9', 'HE', '01')"
        << "JHForm" << "JHFormNO" << "JHFormDetail" << "JHFormNo" << "供货商甲";
    QTest::newRow("sale-price change")
        << 11 << "INSERT INTO ChangePriceForm (CSPFormNo, UserID, CheckerID) VALUES ('%1', '0002', '%2')"
        << "INSERT INTO ChangePriceFormDetail (CSPFormNo, MediID, UnitID, NewSalePrice) VALUES ('%1', '1001', 'HE', 150000)"
        << "ChangePriceForm" << "CSPFormNo" << "ChangePriceFormDetail" << "CSPFormNo" << "0002";
    // Lines from several warehouses leave the header's warehouse empty.
    QTest::newRow("supplier return")
        << 4 << "INSERT INTO THForm (THFormNO, JHFormNO, GHSID, StockID, THMoney, UserID, CheckerID) VALUES ('%1', 'JH1', 'G1', '', 20000, '0002', '%2')"
        << "INSERT INTO THFormDetail (THFormNo, MediID, BatchNo, UnitID, THQuan, thstockid) VALUES ('%1', '1001', 'B9', 'HE', 10000, '01')"
        << "THForm" << "THFormNO" << "THFormDetail" << "THFormNo" << "供货商甲";
    QTest::newRow("supplier settlement by drug")
        << 14 << "INSERT INTO jkmform (jkmformno, jhformno, ghsid, RestMoney, checkerid) VALUES ('%1', 'JH1', 'G1', 100000, '%2')"
        << "INSERT INTO jkmformdetail (jkmformno, mediid, batchno, restmoney) VALUES ('%1', '1001', 'B9', 100000)"
        << "jkmform" << "jkmformno" << "jkmformdetail" << "jkmformno" << "10.00";
    // The header holds just the client's id, so finding 客户乙 in the list shows that the name was
    // looked up.
    QTest::newRow("client settlement by drug")
        << 16 << "INSERT INTO JkBsformByMedi (JkbsbymediNO, clientid, restmoney, checkerid) VALUES ('%1', 'C1', 100000, '%2')"
        << "INSERT INTO JKBsFormByMediDetail (JkBSbyMediNo, BSFormNo, MediId, SumMoney) VALUES ('%1', 'BS1', '1001', 100000)"
        << "JkBsformByMedi" << "JkbsbymediNO" << "JKBsFormByMediDetail" << "JkBSbyMediNo" << "客户乙";
    // The expected cell is the name of warehouse 02, the one the goods go to.
    QTest::newRow("transfer")
        << 18 << "INSERT INTO TransForm (TransFormNo, FromStockID, ToStockID, UserID, CheckerID) VALUES ('%1', '01', '02', '0002', '%2')"
        << "INSERT INTO TransFormDetail (TransFormNo, Seq, MediID, BatchNo, UnitID, Quantity) VALUES ('%1', 1, '1001', 'B1', 'HE', 10000)"
        << "TransForm" << "TransFormNo" << "TransFormDetail" << "TransFormNo" << "仓库";
    QTest::newRow("loss")
        << 19 << "INSERT INTO LossForm (FormNo, TypeID, StockID, OperID, CheckerID) VALUES ('%1', 0, '01', '0002', '%2')"
        << "INSERT INTO LossFormDetail (FormNo, Seq, MediID, UnitID, Quantity) VALUES ('%1', 1, '1001', 'HE', 10000)"
        << "LossForm" << "FormNo" << "LossFormDetail" << "FormNo" << "零售库";
    // Loss and overflow bills share one table and are told apart by TypeID, 0 for loss and 1 for
    // overflow.
    QTest::newRow("overflow")
        << 20 << "INSERT INTO LossForm (FormNo, TypeID, StockID, OperID, CheckerID) VALUES ('%1', 1, '02', '0002', '%2')"
        << "INSERT INTO LossFormDetail (FormNo, Seq, MediID, UnitID, Quantity) VALUES ('%1', 1, '1001', 'HE', 10000)"
        << "LossForm" << "FormNo" << "LossFormDetail" << "FormNo" << "仓库";
}

// Walks one bill kind through listing, showing lines and deleting. Three bills are used: `open` is
// deleted, `later` is checked after it was listed, and `done` is checked from the start.
void TestCostBillsServer::clearingListsAndDeletesUnchecked()
{
    QFETCH(int, sign);
    QFETCH(QString, header);
    QFETCH(QString, line);
    QFETCH(QString, headerTable);
    QFETCH(QString, headerKey);
    QFETCH(QString, lineTable);
    QFETCH(QString, lineKey);
    QFETCH(QString, listed);
    Connection &c = conn();
    // The supplier and the client exist so that the list can show their names; kinds that use
    // neither ignore them.
    c.exec(QStringLiteral("INSERT INTO GHS (GHSID, GHSName) VALUES ('G1', '供货商甲')"));
    c.exec(QStringLiteral("INSERT INTO Client (ClientID, ClientName) VALUES ('C1', '客户乙')"));
    const QString open = QStringLiteral("XB0001");
    const QString later = QStringLiteral("XB0002");
    const QString done = QStringLiteral("XB0003");
    for (const QString &no : {open, later, done}) {
        // An empty checker marks a bill as unchecked. Both values are filled in by one arg call,
        // and a template without %2 would not fit it.
        c.exec(header.arg(no, no == done ? QStringLiteral("0001") : QString()));
        c.exec(line.arg(no));
    }
    QVERIFY(BillDel::kindAvailable(c, sign));
    QVector<BillDel::Column> cols;
    RowSet list = BillDel::listBills(c, sign, &cols);
    QCOMPARE(list.count(), 2);   // the checked bill is never listed
    // The column descriptions must match the cells of a row one to one.
    QCOMPARE(cols.size(), list.columns().size());
    // Bills come in number order, with the bill number in the first cell.
    QCOMPARE(list.value(0, 0).toString(), open);
    // Whole cells are compared, so the expected text must equal a cell and not just occur inside
    // one.
    QVERIFY2(list.row(0).contains(listed), qPrintable(list.row(0).first().toString()));
    const RowSet lines = BillDel::listLines(c, sign, open);
    QCOMPARE(lines.count(), 1);
    QCOMPARE(lines.value(0, 0).toString(), open);

    QVERIFY(BillDel::deleteBill(c, sign, open));
    // Counts what is left of a bill. Table and key names are put in as text, since they cannot be
    // bound as values.
    const auto rows = [&](const QString &table, const QString &key, const QString &no) {
        return c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(table, key), {no}).toInt();
    };
    QCOMPARE(rows(headerTable, headerKey, open), 0);
    QCOMPARE(rows(lineTable, lineKey, open), 0);
    // Checked between listing and delete: it stays whole.
    c.exec(QStringLiteral("UPDATE %1 SET CheckerID = '0001' WHERE %2 = ?").arg(headerTable, headerKey), {later});
    // deleteBill has to look at the checker itself, because a list read earlier may be out of
    // date. It reports a refusal by returning false, and header and lines must then both remain.
    QVERIFY(!BillDel::deleteBill(c, sign, later));
    QVERIFY(!BillDel::deleteBill(c, sign, done));
    QCOMPARE(rows(headerTable, headerKey, later), 1);
    QCOMPARE(rows(lineTable, lineKey, later), 1);
    QCOMPARE(rows(lineTable, lineKey, done), 1);
    // `open` is deleted and the other two are checked, so nothing is left to clear.
    QCOMPARE(BillDel::listBills(c, sign).count(), 0);
}

// Kinds that cannot be listed must give an empty result instead of an error, so a caller can ask
// for any of these numbers.
void TestCostBillsServer::kindsWithoutTablesListNothing()
{
    Connection &c = conn();
    for (int sign : {0, 1, 5, 99})
        QCOMPARE(BillDel::listBills(c, sign).count(), 0);
    // These kinds are known, but whether their tables exist depends on the store. The inner checks
    // run just for those that are unavailable; kind 4, for one, is available, as the supplier
    // return row above requires.
    for (int sign : {4, 8, 9, 10, 13, 15}) {
        QVERIFY(BillDel::isKnownKind(sign));
        if (!BillDel::kindAvailable(c, sign)) {
            QCOMPARE(BillDel::listBills(c, sign).count(), 0);
            QVERIFY(!BillDel::deleteBill(c, sign, QStringLiteral("X1")));
        }
    }
    // A loss bill is not an overflow bill.
    c.exec(QStringLiteral("INSERT INTO LossForm (FormNo, TypeID, StockID, CheckerID) VALUES ('L1', 0, '01', '')"));
    // The bill has TypeID 0, so as an overflow it is neither listed nor deleted. Finding it under
    // 19 afterwards shows that the refused delete left it in place.
    QCOMPARE(BillDel::listBills(c, 20).count(), 0);
    QVERIFY(!BillDel::deleteBill(c, 20, QStringLiteral("L1")));
    QCOMPARE(BillDel::listBills(c, 19).count(), 1);
}

// `has` and `hasNot` are samples of the codes, so a code named in neither list is not tested.
void TestCostBillsServer::editionsPickKindsByCode_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<QStringList>("has");
    QTest::addColumn<QStringList>("hasNot");
    QTest::newRow("retail") << 0 << QStringList{"01", "0102", "03", "0301", "0401", "0403"}
                            << QStringList{"0101", "0203", "0302"};
    QTest::newRow("wholesale") << 1 << QStringList{"0101", "0203", "0204", "0302", "0403"} << QStringList{"0201", "0202"};
    // An empty `hasNot` means that nothing is ruled out for this edition.
    QTest::newRow("full") << 2 << QStringList{"01", "0101", "0201", "0202", "0304", "0403"} << QStringList{};
}

// Collects the codes offered to an edition and compares them with both samples. The failing code
// is used as the message.
void TestCostBillsServer::editionsPickKindsByCode()
{
    QFETCH(int, edition);
    QFETCH(QStringList, has);
    QFETCH(QStringList, hasNot);
    const RowSet rs = BillDel::billKinds(conn(), edition);
    QStringList codes;
    for (int r = 0; r < rs.count(); ++r)
        codes << rs.text(r, QStringLiteral("typeid")).trimmed();
    for (const QString &code : has)
        QVERIFY2(codes.contains(code), qPrintable(code));
    for (const QString &code : hasNot)
        QVERIFY2(!codes.contains(code), qPrintable(code));
    // Codes sort as text, which puts a group right before its members: 01, 0101, 0102, then 02.
    QStringList sorted = codes;
    sorted.sort();
    QCOMPARE(codes, sorted);
}

void TestCostBillsServer::adminGroupHoldsNewRights()
{
    const QString rights = conn().scalar(QStringLiteral("SELECT RightIndex FROM UsersGroup WHERE GroupID = '0001'")).toString();
    // Positions count from 0, so this reads the 81st and 82nd flags. A shorter string would fail
    // the comparison as well.
    QCOMPARE(rights.mid(80, 2), QStringLiteral("11"));
}

// Each row puts the drug into one table without adding a bill header, so the line alone must be
// enough to block the deletion.
void TestCostBillsServer::drugOnCostBillsIsNotDeleted_data()
{
    QTest::addColumn<QString>("use");
    QTest::newRow("cost-price correction line")
        << "INSERT INTO ModifyCPFormDetail (ModifyCPFormNo, Seq, MediID, UnitID, NewCostPrice) VALUES ('CP1', 1, '%1', 'HE', 10000)";
    QTest::newRow("expiring-batch share")
        << "INSERT INTO mediassign (mediid, batchno, usefuldate, salerid, minquan) VALUES ('%1', 'B1', '2026-01-01', '0002', 10000)";
    QTest::newRow("transfer line")
        << "INSERT INTO TransFormDetail (TransFormNo, Seq, MediID, UnitID) VALUES ('DB1', 1, '%1', 'HE')";
    QTest::newRow("loss line") << "INSERT INTO LossFormDetail (FormNo, Seq, MediID, UnitID) VALUES ('LS1', 1, '%1', 'HE')";
    QTest::newRow("stock correction line")
        << "INSERT INTO PHFormDetail (FormNo, Seq, MediID, UnitID) VALUES ('RT1', 1, '%1', 'HE')";
}

void TestCostBillsServer::drugOnCostBillsIsNotDeleted()
{
    QFETCH(QString, use);
    Connection &c = conn();
    c.exec(use.arg(Drug));
    // A result of 1 means refused and 0 means deleted. The row count confirms that the refusal
    // really kept the drug.
    QCOMPARE(Procedures::call(c, QStringLiteral("Hsp_DeleteMediInfo"), {Drug}).ret, 1);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM MediInfo WHERE MediID = ?"), {Drug}), 1);
    // The second drug is set up the same way but used nowhere, so its deletion shows that the
    // inserted line caused the refusal.
    QCOMPARE(Procedures::call(c, QStringLiteral("Hsp_DeleteMediInfo"), {Drug2}).ret, 0);
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestCostBillsServer)
#include "tst_cost_bills_server.moc"
