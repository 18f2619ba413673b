/*
 * Computes the settlement and profit reports from checked bills and hooks them into the report
 * system. A kind's query runs either a registered command or a procedure for a start and end.
 * Profit procedures fetch sums from SQL, add the cost products that SQL cannot price, and round to
 * money at the end. Each range's end is turned into an exclusive bound once, either by the caller
 * or by the helper that runs the SQL. Column titles tie the procedures, the kinds' money lists and
 * the delivered layouts together, so a title has to change in all of them. registerAll wires
 * everything up.
 */
#include "ProfitKindsServer.h"
#include "Connection.h"
#include "DataEnv.h"
#include "DbError.h"
#include "Migrations.h"
#include "PrintLayoutServer.h"
#include "Procedures.h"
#include "ReportKinds.h"
#include "SettleBills.h"
#include "SoldCost.h"

#include <QMap>

#include <vector>

using ReportKinds::KindDefinition;
using ReportKinds::KindRequest;
using ReportKinds::RangeRule;

namespace {
// Both migration steps in registerAll are added under this one name, numbered 1 and 2.
const QString Module = QStringLiteral("rptprofit");

// One row per sold or returned retail line, a return's quantity and amount
// negative, with the line's stock room and the drug's class. Only checked
// bills count. SalePrice is the unit price before discount; Amount what the
// line took. The room report sums the same lines straight from the bill
// tables (RoomDrugSums below): through the view every line pays for its
// joins before the range and the grouping narrow anything.
const char *const RoomViewV1 = R"SQL(
CREATE VIEW VrptSaleGrainBYstock AS
SELECT D.StockID AS Stockid, COALESCE(L.StockName, '') AS StockName, COALESCE(M.ClassID, '') AS Classid,
       COALESCE(C.ClassName, '') AS className, F.SaleTime AS SaleTime, D.SalePrice AS SalePrice,
       D.CostPrice AS CostPrice, D.Quantity AS Quantity, D.Amount AS Amount
FROM SaleFormDetail D
INNER JOIN SaleForm F ON F.SaleFormNo = D.SaleFormNo
INNER JOIN MediInfo M ON M.MediID = D.MediID
LEFT JOIN MediClass C ON C.ClassID = M.ClassID
LEFT JOIN StockList L ON L.StockID = D.StockID
WHERE F.CheckerID <> ''
UNION ALL
SELECT D.THStockID, COALESCE(L.StockName, ''), COALESCE(M.ClassID, ''), COALESCE(C.ClassName, ''), F.THTime,
       D.THPrice, D.CostPrice, -D.Quantity, -D.Amount
FROM SaleTHFormDetail D
INNER JOIN SaleTHForm F ON F.SaleTHFormNo = D.SaleTHFormNo
INNER JOIN MediInfo M ON M.MediID = D.MediID
LEFT JOIN MediClass C ON C.ClassID = M.ClassID
LEFT JOIN StockList L ON L.StockID = D.THStockID
WHERE F.CheckerID <> '';
)SQL";

// ---------------------------------------------------------------- amounts

Money stored(const RowSet &rs, int row, int col)
{
    // Reads an amount cell in its stored form; v() below goes the other way when a result row is
    // built. Cost products must not pass through here, because they are not amounts until
    // SoldCost::amount has rounded them.
    return Money::fromStored(rs.value(row, col));
}

// ---------------------------------------------------------------- payables and receivables

// The open amounts of the partner's checked, unsettled bills created in the
// range (its end second whole): per partner the bills, the returns
// (negative) and their sum.
ProcResult openByPartner(Connection &c, const QVariantList &args, SettleBills::Partner partner)
{
    // The lower bound is included and `before` is excluded, so a bill created exactly at `before`
    // falls outside the range.
    const QDateTime from = ReportKinds::rangeArg(args, 0);
    const QDateTime before = ReportKinds::endArg(args, 1);
    struct Due {
        Money bills;
        Money returns;
    };
    // Keyed by partner ID, so the rows come out in ID order without a sort. A partner gets an
    // entry only when one of its open bills falls in the range, hence there are no all-zero rows
    // for idle partners.
    QMap<QString, Due> due;
    // openBills is given no dates, so the range is applied here to each bill's creation time.
    for (const SettleBills::Bill &b : SettleBills::openBills(c, QString(), QString(), partner)) {
        if (b.created < from || b.created >= before)
            continue;
        // The first bill of a partner creates its entry. Returns are kept as a negative figure:
        // open bills of 100 and 50 with an open return of 30 give bills 150 and returns -30.
        Due &d = due[b.partnerId];
        if (b.isReturn)
            d.returns -= b.open();
        else
            d.bills += b.open();
    }
    // Only the titles and the name lookup differ between the two sides; the row layout of five
    // columns is shared. The three amount titles must stay equal to those in the Kinds table and
    // in the delivered layouts.
    const bool client = partner == SettleBills::Partner::Client;
    const QStringList columns = client ? QStringList{QStringLiteral("客户编码"), QStringLiteral("客户名称"),
                                                     QStringLiteral("销售应结帐款"), QStringLiteral("退货应结帐款"),
                                                     QStringLiteral("应结帐款")}
                                       : QStringList{QStringLiteral("供货商编码"), QStringLiteral("供货商名称"),
                                                     QStringLiteral("进货应结金额"), QStringLiteral("退货应结金额"),
                                                     QStringLiteral("合计应结金额")};
    // Names are looked up one partner at a time after the summing. A partner with no matching
    // record still gets its row, with an empty name.
    const QString nameOf = client ? QStringLiteral("SELECT ClientName FROM Client WHERE ClientID = ?")
                                  : QStringLiteral("SELECT GHSName FROM GHS WHERE GHSID = ?");
    QVector<QVector<QVariant>> rows;
    for (auto it = due.cbegin(); it != due.cend(); ++it) {
        const QString name = c.scalar(nameOf, {it.key()}).toString().trimmed();
        // The total adds the two figures because returns are already negative: 150 and -30 give
        // 120.
        rows.push_back({it.key(), name, it->bills.toStored(), it->returns.toStored(), (it->bills + it->returns).toStored()});
    }
    return ProcResult::withRows(RowSet(columns, rows));
}

// What is owed to suppliers, under the supplier titles.
ProcResult hsp_RptJKByShoudJK(Connection &c, QVariantList &args)
{
    return openByPartner(c, args, SettleBills::Partner::Supplier);
}

// What customers owe, under the customer titles.
ProcResult hsp_RptJKByShouBatchJK(Connection &c, QVariantList &args)
{
    return openByPartner(c, args, SettleBills::Partner::Client);
}

// ---------------------------------------------------------------- profit

// Sums per key of the sources a report takes: retail sales and returns,
// wholesale sales and returns, each its amount and its cost products (the
// one cost rule of SoldCost; what its SQL cannot price comes from
// SoldCost::extras).
const char *const RetailSales =
    "SELECT D.MediID AS MediID, CAST(SUM(D.Amount) AS BIGINT) AS ra, CAST(SUM(%1) AS BIGINT) AS rc, "
    "0 AS ta, 0 AS tc, 0 AS wa, 0 AS wc, 0 AS ba, 0 AS bc "
    "FROM SaleFormDetail D INNER JOIN SaleForm F ON F.SaleFormNo = D.SaleFormNo "
    "WHERE F.CheckerID <> '' AND F.SaleTime >= ? AND F.SaleTime < ? GROUP BY D.MediID";
// The four source statements are joined with UNION ALL, which matches columns by position, so each
// lists the same nine columns in the same order and puts 0 where another source's figures go.
// Return amounts stay positive here; Figures subtracts them.
const char *const RetailReturns =
    "SELECT D.MediID AS MediID, 0 AS ra, 0 AS rc, CAST(SUM(D.Amount) AS BIGINT) AS ta, "
    "CAST(SUM(%1) AS BIGINT) AS tc, 0 AS wa, 0 AS wc, 0 AS ba, 0 AS bc "
    "FROM SaleTHFormDetail D INNER JOIN SaleTHForm F ON F.SaleTHFormNo = D.SaleTHFormNo "
    "WHERE F.CheckerID <> '' AND F.THTime >= ? AND F.THTime < ? GROUP BY D.MediID";
// MediInfo is joined as W because sourceSql hands that alias to SoldCost::productSql for the cost
// expression that replaces %1. Wholesale bills are placed in the range by their CreateDate, retail
// bills by their sale or return time.
const char *const WholesaleSales =
    "SELECT D.MediID AS MediID, 0 AS ra, 0 AS rc, 0 AS ta, 0 AS tc, CAST(SUM(D.Amount) AS BIGINT) AS wa, "
    "CAST(SUM(%1) AS BIGINT) AS wc, 0 AS ba, 0 AS bc "
    "FROM BSFormDetail D INNER JOIN BSForm F ON F.BSFormNO = D.BSFormNO INNER JOIN MediInfo W ON W.MediID = D.MediID "
    "WHERE F.CheckerID <> '' AND F.CreateDate >= ? AND F.CreateDate < ? GROUP BY D.MediID";
// The returned amount comes from THMoney, not from a column named Amount as in the other three
// sources. The figures fill the last pair, ba and bc.
const char *const WholesaleReturns =
    "SELECT D.MediID AS MediID, 0 AS ra, 0 AS rc, 0 AS ta, 0 AS tc, 0 AS wa, 0 AS wc, CAST(SUM(D.THMoney) AS BIGINT) AS ba, "
    "CAST(SUM(%1) AS BIGINT) AS bc "
    "FROM BTFormDetail D INNER JOIN BTForm F ON F.BTFormNO = D.BTFormNO INNER JOIN MediInfo W ON W.MediID = D.MediID "
    "WHERE F.CheckerID <> '' AND F.CreateDate >= ? AND F.CreateDate < ? GROUP BY D.MediID";

// Chooses the grouping of profitSums and with it the number of key columns before the figures:
// four for Drug, two for Class. Callers pass that number to Figures as `first`.
enum class By { Drug, Class };

// The two halves of one result. `extras` is keyed by the same text as column 0 of `rows`, and
// Figures brings them together by that key.
struct Sums {
    RowSet rows;
    QHash<QString, SoldCost::Products> extras;
};

// Puts the cost expression of one side into a source statement. The side has to fit the statement,
// since the expression refers to that statement's own tables.
QString sourceSql(const char *statement, SoldCost::Side side)
{
    return QString::fromLatin1(statement).arg(SoldCost::productSql(side, QStringLiteral("W")));
}

// The sums of the range by drug or class, over retail and/or wholesale:
// key columns first, then ra, rc, ta, tc, wa, wc, ba, bc. The range takes its
// end second whole (see ReportKinds::afterEndSecond).
Sums profitSums(Connection &c, const QDateTime &from, const QDateTime &to, By by, bool retail, bool wholesale)
{
    // Worked out once and used both for the statement and for SoldCost::extras, so that the two
    // cover the same lines. Callers must therefore pass the plain end, not one already moved on.
    const QDateTime before = ReportKinds::afterEndSecond(to);
    QStringList parts;
    QVariantList args;
    // The key expression for SoldCost::extras. It has to yield the same text as the first key
    // column of the statement below; with a differing key the lookup in Figures would find nothing
    // and quietly leave those costs out.
    const QStringList key{by == By::Drug ? QStringLiteral("D.MediID") : QStringLiteral("COALESCE(M.ClassID, '')")};
    SoldCost::Keys keys;
    if (retail) {
        // Each source statement holds two placeholders, start and exclusive end, so every
        // statement added to `parts` needs its own pair in `args`, in the same order. Retail alone
        // binds four values, retail and wholesale together eight.
        parts << sourceSql(RetailSales, SoldCost::RetailSale) << sourceSql(RetailReturns, SoldCost::RetailReturn);
        args << from << before << from << before;
        keys[SoldCost::RetailSale] = keys[SoldCost::RetailReturn] = key;
    }
    // With one side left out its columns are still there as zeros, because every source statement
    // supplies all eight figures. The column offsets used by Figures therefore hold for any choice
    // of sides. At least one side must be chosen, or the inner statement would be empty.
    if (wholesale) {
        parts << sourceSql(WholesaleSales, SoldCost::WholesaleSale)
              << sourceSql(WholesaleReturns, SoldCost::WholesaleReturn);
        args << from << before << from << before;
        keys[SoldCost::WholesaleSale] = keys[SoldCost::WholesaleReturn] = key;
    }
    // Summed per drug first, so that each drug's name, class and maker are
    // looked up once.
    const QString perDrug = QStringLiteral("SELECT U.MediID AS MediID, SUM(U.ra) AS ra, SUM(U.rc) AS rc, SUM(U.ta) AS ta, "
                                           "SUM(U.tc) AS tc, SUM(U.wa) AS wa, SUM(U.wc) AS wc, SUM(U.ba) AS ba, "
                                           "SUM(U.bc) AS bc FROM (%1) U GROUP BY U.MediID")
                                .arg(parts.join(QStringLiteral(" UNION ALL ")));
    // By drug, X already has one row for each key and the values are passed on as they are; by
    // class the drugs of a class are summed again. The casts keep the figures 64-bit integers
    // whatever type the engine's SUM gives. Their order is what Figures counts on.
    const QString sums = by == By::Drug
        ? QStringLiteral("CAST(X.ra AS BIGINT), CAST(X.rc AS BIGINT), CAST(X.ta AS BIGINT), CAST(X.tc AS BIGINT), "
                         "CAST(X.wa AS BIGINT), CAST(X.wc AS BIGINT), CAST(X.ba AS BIGINT), CAST(X.bc AS BIGINT)")
        : QStringLiteral("CAST(SUM(X.ra) AS BIGINT), CAST(SUM(X.rc) AS BIGINT), CAST(SUM(X.ta) AS BIGINT), "
                         "CAST(SUM(X.tc) AS BIGINT), CAST(SUM(X.wa) AS BIGINT), CAST(SUM(X.wc) AS BIGINT), "
                         "CAST(SUM(X.ba) AS BIGINT), CAST(SUM(X.bc) AS BIGINT)");
    // Column 0 is the key that extras is looked up by. Drugs without a class share the empty class
    // code, so they form one group in the class report.
    const QString keyColumns = by == By::Drug
        ? QStringLiteral("X.MediID, M.MediName, COALESCE(C.ClassName, ''), COALESCE(FA.FactoryName, '')")
        : QStringLiteral("COALESCE(M.ClassID, ''), COALESCE(C.ClassName, '')");
    // The class grouping repeats the key expressions of the select list, as SQL requires for
    // columns that are not summed.
    const QString tail = by == By::Drug ? QStringLiteral("ORDER BY X.MediID")
                                        : QStringLiteral("GROUP BY COALESCE(M.ClassID, ''), COALESCE(C.ClassName, '') ORDER BY 1");
    // The multi-argument arg() fills all four places in one pass, so text inserted for one place
    // is not searched for the next. The LEFT JOINs keep a drug that has no class or maker; the
    // lookups then give empty text.
    const QString sql = QStringLiteral("SELECT %1, %2 FROM (%3) X INNER JOIN MediInfo M ON M.MediID = X.MediID "
                                       "LEFT JOIN MediClass C ON C.ClassID = M.ClassID "
                                       "LEFT JOIN Factory FA ON FA.FactoryID = M.FactID %4")
                            .arg(keyColumns, sums, perDrug, tail);
    Sums out;
    // The exact products are left unrounded here. Statement and extras must use the same bounds
    // and the same sides, which is why `keys` was filled next to `parts`.
    out.rows = c.query(sql, args);
    out.extras = SoldCost::extras(c, keys, from, before, true);
    return out;
}

// One key's figures out of the sums row (`first`: the column of ra); the
// costs as exact products, each figure rounded once.
struct Figures {
    // `wholesale` is already net of returns, while retail keeps sales and returns apart because
    // the class report shows both.
    Money retailSales, retailReturns, wholesale;
    // Unrounded cost products, in 128 bits so that adding several 64-bit sums cannot overflow.
    // They become money only in the methods below.
    __int128 retailCostP = 0, returnCostP = 0, wholesaleCostP = 0;

    // The eight figures are read at fixed offsets from `first`. With first = 4, ra is column 4, rc
    // 5, ta 6, tc 7, wa 8, wc 9, ba 10 and bc 11. A wrong `first` would read amounts as costs
    // without any error.
    Figures(const Sums &sums, int r, int first)
    {
        const RowSet &rs = sums.rows;
        // A key without extras gets a value-initialised Products, so nothing is added to its
        // costs.
        const SoldCost::Products extra = sums.extras.value(rs.value(r, 0).toString(), SoldCost::Products{});
        const auto products = [&](int col) { return static_cast<__int128>(rs.value(r, col).toLongLong()); };
        retailSales = stored(rs, r, first);
        retailCostP = products(first + 1) + extra[SoldCost::RetailSale];
        retailReturns = stored(rs, r, first + 2);
        returnCostP = products(first + 3) + extra[SoldCost::RetailReturn];
        // Wholesale sales less wholesale returns. The next line nets the costs in the same way,
        // taking the SQL part and the extra part of each side together.
        wholesale = stored(rs, r, first + 4) - stored(rs, r, first + 6);
        wholesaleCostP = products(first + 5) + extra[SoldCost::WholesaleSale] - products(first + 7)
                         - extra[SoldCost::WholesaleReturn];
    }
    Money retailCost() const { return SoldCost::amount(retailCostP); }
    Money returnCost() const { return SoldCost::amount(returnCostP); }
    Money wholesaleCost() const { return SoldCost::amount(wholesaleCostP); }
    Money retailNet() const { return retailSales - retailReturns; }
    // Rounds the exact difference, not the difference of two rounded costs. If the costs were 10.4
    // and 3.6 rounding units, this gives 6.8, rounded to 7, whereas retailCost() less returnCost()
    // gives 10 - 4 = 6. The class report shows all three, so they can differ by a unit.
    Money retailNetCost() const { return SoldCost::amount(retailCostP - returnCostP); }
    Money sales() const { return retailNet() + wholesale; }
    // Again one rounding over all the products, so the total cost may differ slightly from
    // retailNetCost() plus wholesaleCost().
    Money cost() const { return SoldCost::amount(retailCostP - returnCostP + wholesaleCostP); }
};

QString textAt(const RowSet &rs, int row, int col)
{
    return rs.value(row, col).toString();
}

QVariant v(Money m)
{
    return m.toStored();
}

ProcResult hsp_RptGainByMedi(Connection &c, QVariantList &args)
{
    // The end goes in through rangeArg, not endArg, because profitSums moves it past its last
    // second itself; using endArg here would extend the range twice.
    const Sums sums
        = profitSums(c, ReportKinds::rangeArg(args, 0), ReportKinds::rangeArg(args, 1), By::Drug, true, true);
    const RowSet &rs = sums.rows;
    QVector<QVector<QVariant>> rows;
    for (int r = 0; r < rs.count(); ++r) {
        // Four key columns come first: drug code, name, class and maker.
        const Figures f(sums, r, 4);
        // Taken from the two figures that are also shown, so in each row the profit is exactly
        // total sales less total cost.
        const Money profit = f.sales() - f.cost();
        // Class and maker are delivered twice, under their Chinese titles and again as ClsName and
        // FacName. The delivered drug layouts refer to the latter pair, so neither may be dropped.
        const QString cls = textAt(rs, r, 2), fac = textAt(rs, r, 3);
        rows.push_back({textAt(rs, r, 0), textAt(rs, r, 1), cls, fac, v(f.wholesale), v(f.wholesaleCost()), v(f.retailNet()),
                        v(f.retailNetCost()), v(f.sales()), v(f.cost()), v(profit),
                        v(ProfitKindsServer::margin(profit, f.sales())), cls, fac});
    }
    return ProcResult::withRows(RowSet(
        {QStringLiteral("药品编码"), QStringLiteral("药品名称"), QStringLiteral("药品类别"), QStringLiteral("生产厂家"),
         QStringLiteral("批发金额"), QStringLiteral("批发成本金额"), QStringLiteral("销售金额"), QStringLiteral("销售成本金额"),
         QStringLiteral("合计销售金额"), QStringLiteral("合计成本金额"), QStringLiteral("利润"), QStringLiteral("毛利率"),
         QStringLiteral("ClsName"), QStringLiteral("FacName")},
        rows));
}

// Profit by drug class, with retail sales, returns and their costs shown separately as well as
// net. Wholesale appears net only.
ProcResult hsp_RptGainByClass(Connection &c, QVariantList &args)
{
    const Sums sums
        = profitSums(c, ReportKinds::rangeArg(args, 0), ReportKinds::rangeArg(args, 1), By::Class, true, true);
    const RowSet &rs = sums.rows;
    QVector<QVector<QVariant>> rows;
    for (int r = 0; r < rs.count(); ++r) {
        // Only class code and class name come before the figures here, so they start at column 2.
        const Figures f(sums, r, 2);
        const Money profit = f.sales() - f.cost();
        // The order of the values has to follow the fourteen titles below; nothing checks one
        // against the other beyond their position.
        rows.push_back({textAt(rs, r, 0), textAt(rs, r, 1), v(f.wholesale), v(f.wholesaleCost()), v(f.retailSales),
                        v(f.retailReturns), v(f.retailCost()), v(f.returnCost()), v(f.retailNet()), v(f.retailNetCost()),
                        v(f.sales()), v(f.cost()), v(profit), v(ProfitKindsServer::margin(profit, f.sales()))});
    }
    return ProcResult::withRows(RowSet(
        {QStringLiteral("类别编码"), QStringLiteral("类别名称"), QStringLiteral("批发金额"), QStringLiteral("批发成本金额"),
         QStringLiteral("零售销售金额"), QStringLiteral("零售退货金额"), QStringLiteral("零售成本"), QStringLiteral("零退成本"),
         QStringLiteral("实际零售销售金额"), QStringLiteral("实际零售成本金额"), QStringLiteral("合计销售金额"),
         QStringLiteral("合计成本金额"), QStringLiteral("利润"), QStringLiteral("毛利率")},
        rows));
}

// Profit by drug of one side: retail (销售金额, 销售成本金额) or wholesale
// (批发金额, 批发成本金额).
ProcResult gainBySide(Connection &c, const QVariantList &args, bool retail)
{
    // Exactly one side is summed. A drug with no lines on that side in the range gets no row, and
    // the figures of the other side stay zero.
    const Sums sums
        = profitSums(c, ReportKinds::rangeArg(args, 0), ReportKinds::rangeArg(args, 1), By::Drug, retail, !retail);
    const RowSet &rs = sums.rows;
    QVector<QVector<QVariant>> rows;
    for (int r = 0; r < rs.count(); ++r) {
        const Figures f(sums, r, 4);
        // Both choices are net of returns, and each takes its cost from the same side. The margin
        // is then worked out on that side's net sales alone.
        const Money sales = retail ? f.retailNet() : f.wholesale;
        const Money cost = retail ? f.retailNetCost() : f.wholesaleCost();
        const QString cls = textAt(rs, r, 2), fac = textAt(rs, r, 3);
        rows.push_back({textAt(rs, r, 0), textAt(rs, r, 1), cls, fac, v(sales), v(cost), v(sales - cost),
                        v(ProfitKindsServer::margin(sales - cost, sales)), cls, fac});
    }
    return ProcResult::withRows(RowSet(
        {QStringLiteral("药品编码"), QStringLiteral("药品名称"), QStringLiteral("药品类别"), QStringLiteral("生产厂家"),
         retail ? QStringLiteral("销售金额") : QStringLiteral("批发金额"),
         retail ? QStringLiteral("销售成本金额") : QStringLiteral("批发成本金额"), QStringLiteral("利润"),
         QStringLiteral("毛利率"), QStringLiteral("ClsName"), QStringLiteral("FacName")},
        rows));
}

// The retail half of gainBySide, with the retail titles.
ProcResult hsp_RptGainBySaleMedi(Connection &c, QVariantList &args)
{
    return gainBySide(c, args, true);
}

// The wholesale half of gainBySide, with the wholesale titles.
ProcResult hsp_RptGainByBatchMedi(Connection &c, QVariantList &args)
{
    return gainBySide(c, args, false);
}

// Retail profit by salesperson: the line's salesperson, else the bill's.
ProcResult Lsp_RptGainByStockSaler(Connection &c, QVariantList &args)
{
    // The SQL is run right here, so the end is taken as an exclusive bound through endArg, unlike
    // in the drug and class procedures.
    const QDateTime from = ReportKinds::rangeArg(args, 0), before = ReportKinds::endArg(args, 1);
    // NULLIF turns an empty salesperson on the line into NULL so that COALESCE moves on to the
    // bill's. A line with S2 on a bill of S1 counts for S2; a line left empty counts for S1.
    const QString saler = QStringLiteral("COALESCE(NULLIF(D.SalerID, ''), F.SalerID)");
    const QString returnSaler = QStringLiteral("COALESCE(NULLIF(D.THSalerID, ''), F.SalerThID)");
    // The places are %1 and %2 for the salesperson and cost of a sale, %3 and %4 for those of a
    // return. Sales and returns sit in separate columns because both are shown. The LEFT JOIN
    // keeps sales whose salesperson is not in Users.
    const RowSet rs = c.query(
        QStringLiteral(
            "SELECT X.SalerID, COALESCE(U.UserName, ''), CAST(SUM(X.sa) AS BIGINT), CAST(SUM(X.sc) AS BIGINT), "
            "CAST(SUM(X.ta) AS BIGINT), CAST(SUM(X.tc) AS BIGINT) FROM ("
            "SELECT %1 AS SalerID, D.Amount AS sa, %2 AS sc, "
            "0 AS ta, 0 AS tc FROM SaleFormDetail D INNER JOIN SaleForm F ON F.SaleFormNo = D.SaleFormNo "
            "WHERE F.CheckerID <> '' AND F.SaleTime >= ? AND F.SaleTime < ? "
            "UNION ALL SELECT %3, 0, 0, D.Amount, %4 "
            "FROM SaleTHFormDetail D INNER JOIN SaleTHForm F ON F.SaleTHFormNo = D.SaleTHFormNo "
            "WHERE F.CheckerID <> '' AND F.THTime >= ? AND F.THTime < ?) X "
            "LEFT JOIN Users U ON U.UserID = X.SalerID GROUP BY X.SalerID, U.UserName ORDER BY 1")
            .arg(saler, SoldCost::productSql(SoldCost::RetailSale), returnSaler,
                 SoldCost::productSql(SoldCost::RetailReturn)),
        {from, before, from, before});
    // The same expressions as in the statement serve as keys, so extras are credited to the
    // salesperson the line was counted for.
    SoldCost::Keys keys;
    keys[SoldCost::RetailSale] = {saler};
    keys[SoldCost::RetailReturn] = {returnSaler};
    const QHash<QString, SoldCost::Products> extras = SoldCost::extras(c, keys, from, before, true);
    QVector<QVector<QVariant>> rows;
    for (int r = 0; r < rs.count(); ++r) {
        // Trimmed for display only. The lookup in extras further down uses the untrimmed text,
        // because that is the key as the database gave it.
        const QString id = textAt(rs, r, 0).trimmed();
        const QString name = textAt(rs, r, 1).trimmed();
        const Money sales = stored(rs, r, 2), returns = stored(rs, r, 4);
        const SoldCost::Products extra = extras.value(textAt(rs, r, 0), SoldCost::Products{});
        // Sale products plus their extras, less return products and theirs, rounded once. The cast
        // on the first operand makes the whole chain 128-bit.
        const Money cost = SoldCost::amount(static_cast<__int128>(rs.value(r, 3).toLongLong()) + extra[SoldCost::RetailSale]
                                            - rs.value(r, 5).toLongLong() - extra[SoldCost::RetailReturn]);
        // Shows the ID when no name is found. Rows are grouped by ID, so two salespeople of the
        // same name stay on separate rows.
        rows.push_back({name.isEmpty() ? id : name, v(sales), v(returns), v(sales - returns), v(cost),
                        v(sales - returns - cost)});
    }
    return ProcResult::withRows(RowSet({QStringLiteral("销售员"), QStringLiteral("销售金额"), QStringLiteral("退货金额"),
                                        QStringLiteral("实际销售金额"), QStringLiteral("成本金额"), QStringLiteral("利润")},
                                       rows));
}

// The checked retail lines of the range summed per stock room and drug, a
// return's negative: the rows of the stock-room view, summed before the
// drug's class and the room's name are looked up (once a drug, not once a
// line).
const char *const RoomDrugSums =
    "SELECT D.StockID AS StockID, D.MediID AS MediID, SUM(D.Amount) AS a, SUM(%1) AS c "
    "FROM SaleFormDetail D INNER JOIN SaleForm F ON F.SaleFormNo = D.SaleFormNo "
    "WHERE F.CheckerID <> '' AND F.SaleTime >= ? AND F.SaleTime < ? GROUP BY D.StockID, D.MediID "
    "UNION ALL SELECT D.THStockID, D.MediID, -SUM(D.Amount), -SUM(%2) "
    "FROM SaleTHFormDetail D INNER JOIN SaleTHForm F ON F.SaleTHFormNo = D.SaleTHFormNo "
    "WHERE F.CheckerID <> '' AND F.THTime >= ? AND F.THTime < ? GROUP BY D.THStockID, D.MediID";

// The rooms' profit by class: key columns, sales, cost products (what the
// statement cannot price added). The range ends before `before`.
RowSet roomClassSums(Connection &c, const QDateTime &from, const QDateTime &before)
{
    // arg() applies only to the middle part, RoomDrugSums, where %1 is the sale cost and %2 the
    // return cost. Returns are negated in that part, so one sum for each room and class is already
    // net: sales of 500 and returns of 80 give 420. A return counts for the room named on its own
    // line.
    const RowSet rs = c.query(QStringLiteral("SELECT X.StockID, COALESCE(L.StockName, ''), COALESCE(M.ClassID, ''), "
                                             "COALESCE(C.ClassName, ''), CAST(SUM(X.a) AS BIGINT), CAST(SUM(X.c) AS BIGINT) FROM (")
                                  + QString::fromLatin1(RoomDrugSums)
                                        .arg(SoldCost::productSql(SoldCost::RetailSale),
                                             SoldCost::productSql(SoldCost::RetailReturn))
                                  + QStringLiteral(") X INNER JOIN MediInfo M ON M.MediID = X.MediID "
                                                   "LEFT JOIN MediClass C ON C.ClassID = M.ClassID "
                                                   "LEFT JOIN StockList L ON L.StockID = X.StockID "
                                                   "GROUP BY X.StockID, L.StockName, M.ClassID, C.ClassName ORDER BY 1, 3"),
                              {from, before, from, before});
    SoldCost::Keys keys;
    // Two key parts, room first and class second. SoldCost::extras joins them into one text, and
    // the lookup below must build its key in the same order.
    keys[SoldCost::RetailSale] = {QStringLiteral("D.StockID"), QStringLiteral("COALESCE(M.ClassID, '')")};
    keys[SoldCost::RetailReturn] = {QStringLiteral("D.THStockID"), QStringLiteral("COALESCE(M.ClassID, '')")};
    const QHash<QString, SoldCost::Products> extras = SoldCost::extras(c, keys, from, before, true);
    // With nothing to add, the rows are passed on as read.
    if (extras.isEmpty())
        return rs;
    QVector<QVector<QVariant>> rows;
    rows.reserve(rs.count());
    for (int r = 0; r < rs.count(); ++r) {
        QVector<QVariant> row = rs.row(r);
        // Columns 0 and 2 are the room ID and the class ID, joined by the same separator that
        // extras uses. The names in columns 1 and 3 play no part in the key.
        const SoldCost::Products e
            = extras.value(textAt(rs, r, 0) + SoldCost::keyJoin() + textAt(rs, r, 2), SoldCost::Products{});
        // Column 5 holds net cost products, so a sale's extra is added and a return's taken off.
        // The value stays an unrounded product; roomClassRows does the rounding.
        row[5] = static_cast<qlonglong>(row.at(5).toLongLong() + e[SoldCost::RetailSale] - e[SoldCost::RetailReturn]);
        rows << row;
    }
    // The column names are kept, so the caller gets the same shape whether or not there were
    // extras.
    return RowSet(rs.columns(), rows);
}

// Turns the raw sums into the shown rows. The caller names the class column because the grid
// expects 药品类别 while the delivered layout of kind 1003 refers to 类别名称.
RowSet roomClassRows(const RowSet &rs, const QString &classColumn)
{
    QVector<QVector<QVariant>> rows;
    for (int r = 0; r < rs.count(); ++r) {
        // Column 4 is a stored amount and column 5 a cost product, so they need different
        // conversions. Profit is the difference of the two shown figures.
        const Money sales = stored(rs, r, 4);
        const Money cost = SoldCost::amount(rs.value(r, 5).toLongLong());
        rows.push_back({textAt(rs, r, 0), textAt(rs, r, 1), textAt(rs, r, 2), textAt(rs, r, 3), v(sales), v(cost), v(sales - cost)});
    }
    return RowSet({QStringLiteral("货位编码"), QStringLiteral("货位名称"), QStringLiteral("类别编码"), classColumn,
                   QStringLiteral("销售金额"), QStringLiteral("成本金额"), QStringLiteral("利润")},
                  rows);
}

// Retail profit by stock room and drug class; the class name under the
// grid's merge name 药品类别.
ProcResult Lsp_RptGainByStockClass(Connection &c, QVariantList &args)
{
    // roomClassSums wants an exclusive end, hence endArg for the second argument.
    return ProcResult::withRows(
        roomClassRows(roomClassSums(c, ReportKinds::rangeArg(args, 0), ReportKinds::endArg(args, 1)),
                      QStringLiteral("药品类别")));
}

// ---------------------------------------------------------------- commands and kinds

const char *const JKByGHS =
    "SELECT G.GHSID AS \"供货商编码\", G.GHSName AS \"供货商名称\", CAST(SUM(J.SettleMoney) AS BIGINT) AS \"结款金额\", "
    "CAST(SUM(J.EraseMoney) AS BIGINT) AS \"抹零金额\", G.HelpCode AS \"供货商助记符\" "
    "FROM GHS G INNER JOIN JKForm J ON G.GHSID = J.GHSID "
    "WHERE J.CheckerID <> '' AND J.CreateDate >= ? AND J.CreateDate < ? GROUP BY G.GHSID, G.GHSName, G.HelpCode ORDER BY G.GHSID";
// What remains of a settlement is what was due less what was paid and what
// was written off.
const char *const JKByBatchJK =
    "SELECT C.ClientID AS \"客户编码\", C.ClientName AS \"客户名称\", B.BJFormNO AS \"批发单据号\", "
    "CAST(SUM(B.RestMoney) AS BIGINT) AS \"应结金额\", CAST(SUM(B.SettleMoney) AS BIGINT) AS \"结款金额\", "
    "CAST(SUM(B.EraseMoney) AS BIGINT) AS \"抹零金额\", "
    "CAST(SUM(B.RestMoney - B.SettleMoney - B.EraseMoney) AS BIGINT) AS \"剩余金额\", "
    "C.HelpCode AS \"客户助记符\" FROM BJForm B INNER JOIN Client C ON B.ClientID = C.ClientID "
    "WHERE B.CheckerID <> '' AND B.CreateDate >= ? AND B.CreateDate < ? "
    "GROUP BY C.ClientID, C.ClientName, B.BJFormNO, C.HelpCode ORDER BY C.ClientID, B.BJFormNO";

// Registers the commands that the Kinds rows marked as commands refer to by name. The salesperson
// and stock-room procedures are absent because their kinds call them directly.
void registerCommands()
{
    // Builds the two date parameters, start first. That order matches the placeholders of the
    // statements and the argument positions the procedures read.
    const auto range = [](const char *first, const char *second) {
        return QVector<CmdParam>{{QString::fromLatin1(first), ParamType::DateTime}, {QString::fromLatin1(second), ParamType::DateTime}};
    };
    // The statement text is read as UTF-8 because its column titles are Chinese; command,
    // procedure and parameter names are plain ASCII.
    DataEnv::addCommand({QStringLiteral("RptJKByGHS"), CmdKind::Select, QString::fromUtf8(JKByGHS), range("Param1", "Param2"), true});
    DataEnv::addCommand({QStringLiteral("RptJKByBatchJK"), CmdKind::Select, QString::fromUtf8(JKByBatchJK),
                         range("Param1", "Param2"), true});
    // Each command here runs one of the procedures added in registerAll, matched by the text of
    // its name, so renaming a procedure means changing both places.
    const struct {
        const char *command, *procedure, *from, *to;
    } procs[] = {
        {"RptJKByShoudJK", "hsp_RptJKByShoudJK", "FromDate", "ToDate"},
        {"RptJKByShouBatchJK", "hsp_RptJKByShouBatchJK", "FromDate", "ToDate"},
        {"RptGainByMedi", "hsp_RptGainByMedi", "StartDate", "EndDate"},
        {"RptGainByClass", "hsp_RptGainByClass", "StartDate", "EndDate"},
        {"RptGainBySaleMedi", "hsp_RptGainBySaleMedi", "StartDate", "EndDate"},
        {"RptGainByBatchMedi", "hsp_RptGainByBatchMedi", "StartDate", "EndDate"},
    };
    for (const auto &p : procs)
        DataEnv::addCommand({QString::fromLatin1(p.command), CmdKind::Procedure, QString::fromLatin1(p.procedure),
                             range(p.from, p.to), true});
}

// A command kind: the named command with the range, start first, run on the
// kind's connection. A procedure takes the range's end second; a statement
// reads to before the second after it (see ReportKinds::afterEndSecond).
ReportKinds::KindQuery command(const QString &name)
{
    // The name is copied into the closure and looked up on each run, so a kind may be defined
    // before its command is registered. A name that is still unknown when the report runs raises
    // DbError.
    return [name](Connection &c, const KindRequest &r) -> RowSet {
        const Command *cmd = DataEnv::command(name);
        if (!cmd)
            throw DbError(QStringLiteral("命令“%1”不存在").arg(name));
        // The procedures push the end past its last second themselves, the plain statements
        // compare with `<` and do not. For an end of 18:30:15 a procedure gets 18:30:15 and a
        // statement 18:30:16, and both include bills of that last second.
        const QDateTime end = cmd->kind == CmdKind::Procedure ? r.end : ReportKinds::afterEndSecond(r.end);
        QVariantList args = DataEnv::bindArgs(*cmd, {r.start, end});
        if (cmd->kind == CmdKind::Procedure)
            return Procedures::call(c, cmd->text, args).rows;
        return c.query(cmd->text, args);
    };
}

// A procedure kind: the registered procedure with the range.
ReportKinds::KindQuery procedure(const QString &name)
{
    // The plain end is passed on, as for a command that runs a procedure.
    return [name](Connection &c, const KindRequest &r) -> RowSet {
        return Procedures::call(c, name, QVariantList{r.start, r.end}).rows;
    };
}

// One report kind as plain text, which defineKinds turns into a KindDefinition. `isCommand`
// decides whether `source` is looked up among the commands or among the procedures.
struct KindRow {
    int kind;
    const char *source;   // command or procedure
    bool isCommand;
    const char *designer;
    const char *layoutName;
    const char *money;    // comma-separated
};

// The money names must equal the titles the source returns. 毛利率 is among them because margin()
// hands back its percentage as a Money. Each layout name must equal one in seeds(), since the
// delivered rows are stored under it. A designer name can differ from its source, as in kinds 73
// and 85.
const KindRow Kinds[] = {
    {71, "RptJKByGHS", true, "RptJKByGHS", "进货结款报表(按供货商汇总)", "结款金额,抹零金额"},
    {72, "RptJKByShoudJK", true, "RptJKByShoudJK", "进货结款报表(应结帐款报表)", "进货应结金额,退货应结金额,合计应结金额"},
    {73, "RptJKByBatchJK", true, "RptJKByBatchJKNew", "批发结款报表(按批发客户汇总)", "应结金额,结款金额,抹零金额,剩余金额"},
    {74, "RptJKByShouBatchJK", true, "RptJKByShouBatchJk", "批发结款报表(应结帐款报表)", "销售应结帐款,退货应结帐款,应结帐款"},
    {81, "RptGainByMedi", true, "RptGainByMedi", "利润报表(按药品汇总)",
     "批发金额,批发成本金额,销售金额,销售成本金额,合计销售金额,合计成本金额,利润,毛利率"},
    {82, "RptGainByClass", true, "RptGainByClass", "利润报表(按药品分类汇总)",
     "批发金额,批发成本金额,零售销售金额,零售退货金额,零售成本,零退成本,实际零售销售金额,实际零售成本金额,合计销售金额,"
     "合计成本金额,利润,毛利率"},
    {83, "RptGainBySaleMedi", true, "RptGainBySaleMedi", "利润报表(统计销售利润)", "销售金额,销售成本金额,利润,毛利率"},
    {84, "RptGainByBatchMedi", true, "RptGainByBatchMedi", "利润报表(统计批发利润)", "批发金额,批发成本金额,利润,毛利率"},
    {85, "Lsp_RptGainByStockSaler", false, "RptGainBySalerNew", "利润报表(按销售员统计)",
     "销售金额,退货金额,实际销售金额,成本金额,利润"},
    {1003, "Lsp_RptGainByStockClass", false, "RptGainBySaleStock", "利润报表(按零售货位汇总)", "销售金额,成本金额,利润"},
};

void defineKinds()
{
    // The money list is split at the commas with no trimming, so a space after a comma would
    // become part of a column name.
    for (const KindRow &k : Kinds) {
        const QString source = QString::fromLatin1(k.source);
        ReportKinds::define(k.kind, KindDefinition{k.isCommand ? command(source) : procedure(source),
                                                   QString::fromUtf8(k.money).split(QLatin1Char(',')),
                                                   RangeRule::DateTime, QString::fromLatin1(k.designer),
                                                   QString::fromUtf8(k.layoutName)});
    }
}

// ---------------------------------------------------------------- delivered layout rows

using Col = PrintLayoutServer::DeliveredColumn;
// The delivered columns of one print-out, in the order they are listed.
struct Seed {
    const char *layoutName;
    std::vector<Col> cols;
};

// Built on the first call and shared by layoutNames and seedLayouts. Column names must be ones the
// kind's rows carry: the drug layouts use ClsName and FacName, and the stock-room layout uses the
// 类别名称 column that roomProfit supplies.
const std::vector<Seed> &seeds()
{
    static const std::vector<Seed> s{
        {"进货结款报表(按供货商汇总)",
         {{"供货商编码", 1200, 'L', 'Y'}, {"供货商名称", 2600, 'L', 'S'}, {"结款金额", 1400, 'R', 'Y'}, {"抹零金额", 1400, 'R', 'Y'}}},
        {"进货结款报表(应结帐款报表)",
         {{"供货商编码", 1200, 'L', 'Y'},
          {"供货商名称", 2600, 'L', 'S'},
          {"进货应结金额", 1400, 'R', 'Y'},
          {"退货应结金额", 1400, 'R', 'Y'},
          {"合计应结金额", 1400, 'R', 'Y'}}},
        {"批发结款报表(按批发客户汇总)",
         {{"客户名称", 2600, 'L', 'S'},
          {"批发单据号", 1500, 'L', 'Y'},
          {"应结金额", 1300, 'R', 'Y'},
          {"结款金额", 1300, 'R', 'Y'},
          {"抹零金额", 1200, 'R', 'Y'},
          {"剩余金额", 1300, 'R', 'Y'}}},
        {"批发结款报表(应结帐款报表)",
         {{"客户编码", 1200, 'L', 'Y'},
          {"客户名称", 2600, 'L', 'S'},
          {"销售应结帐款", 1400, 'R', 'Y'},
          {"退货应结帐款", 1400, 'R', 'Y'},
          {"应结帐款", 1400, 'R', 'Y'}}},
        {"利润报表(按药品汇总)",
         {{"药品编码", 1100, 'L', 'Y'},
          {"药品名称", 1800, 'L', 'S'},
          {"ClsName", 1000, 'L', 'Y'},
          {"FacName", 1500, 'L', 'Y'},
          {"批发金额", 1100, 'R', 'Y'},
          {"批发成本金额", 1200, 'R', 'Y'},
          {"销售金额", 1100, 'R', 'Y'},
          {"销售成本金额", 1200, 'R', 'Y'},
          {"合计销售金额", 1200, 'R', 'Y'},
          {"合计成本金额", 1200, 'R', 'Y'},
          {"利润", 1100, 'R', 'Y'},
          {"毛利率", 800, 'R', 'Y'}}},
        {"利润报表(按药品分类汇总)",
         {{"类别编码", 900, 'L', 'Y'},
          {"类别名称", 1300, 'L', 'S'},
          {"批发金额", 1000, 'R', 'Y'},
          {"批发成本金额", 1100, 'R', 'Y'},
          {"零售销售金额", 1100, 'R', 'Y'},
          {"零售退货金额", 1100, 'R', 'Y'},
          {"零售成本", 1000, 'R', 'Y'},
          {"零退成本", 1000, 'R', 'Y'},
          {"实际零售销售金额", 1300, 'R', 'Y'},
          {"实际零售成本金额", 1300, 'R', 'Y'},
          {"合计销售金额", 1200, 'R', 'Y'},
          {"合计成本金额", 1200, 'R', 'Y'},
          {"利润", 1100, 'R', 'Y'},
          {"毛利率", 800, 'R', 'Y'}}},
        {"利润报表(统计销售利润)",
         {{"药品编码", 1100, 'L', 'Y'},
          {"药品名称", 2000, 'L', 'S'},
          {"ClsName", 1100, 'L', 'Y'},
          {"FacName", 1800, 'L', 'Y'},
          {"销售金额", 1200, 'R', 'Y'},
          {"销售成本金额", 1300, 'R', 'Y'},
          {"利润", 1200, 'R', 'Y'},
          {"毛利率", 900, 'R', 'Y'}}},
        {"利润报表(统计批发利润)",
         {{"药品编码", 1100, 'L', 'Y'},
          {"药品名称", 2000, 'L', 'S'},
          {"ClsName", 1100, 'L', 'Y'},
          {"FacName", 1800, 'L', 'Y'},
          {"批发金额", 1200, 'R', 'Y'},
          {"批发成本金额", 1300, 'R', 'Y'},
          {"利润", 1200, 'R', 'Y'},
          {"毛利率", 900, 'R', 'Y'}}},
        {"利润报表(按销售员统计)",
         {{"销售员", 1500, 'L', 'S'},
          {"销售金额", 1300, 'R', 'Y'},
          {"退货金额", 1300, 'R', 'Y'},
          {"实际销售金额", 1400, 'R', 'Y'},
          {"成本金额", 1300, 'R', 'Y'},
          {"利润", 1300, 'R', 'Y'}}},
        {"利润报表(按零售货位汇总)",
         {{"货位名称", 1600, 'L', 'Y'},
          {"类别编码", 1000, 'L', 'Y'},
          {"类别名称", 1600, 'L', 'S'},
          {"销售金额", 1400, 'R', 'Y'},
          {"成本金额", 1400, 'R', 'Y'},
          {"利润", 1400, 'R', 'Y'}}},
    };
    return s;
}
}

// Profit as a percentage of sales with two decimals. A profit of 1 on sales of 3 gives 10000 / 3,
// rounded to 3333 hundredths, which is 33.33 percent. The product is formed in 128 bits because
// multiplying a large raw amount by 10000 could overflow 64 bits.
Money ProfitKindsServer::margin(Money profit, Money sales)
{
    // Net sales can be zero when returns cancel the sales out. The margin is then reported as
    // zero, which also avoids dividing by zero.
    if (sales.isZero())
        return Money();
    // Hundredths of a percent, rounded once.
    const int64_t hundredths = roundHalfAwayDiv(static_cast<__int128>(profit.raw()) * 100 * 100, sales.raw());
    // The raw result is a multiple of 100, so nothing finer than a hundredth of a percent is
    // carried along.
    return Money::fromRaw(hundredths * 100);
}

// Gives the names in the order of seeds(), without touching the database.
QStringList ProfitKindsServer::layoutNames()
{
    QStringList out;
    for (const Seed &s : seeds())
        out << QString::fromUtf8(s.layoutName);
    return out;
}

// Migration step 2: writes the delivered columns for layout names the database does not have yet.
void ProfitKindsServer::seedLayouts(Connection &c)
{
    for (const Seed &s : seeds()) {
        const QString name = QString::fromUtf8(s.layoutName);
        // A name found in either table is skipped whole, so rows already stored under it are left
        // as they are. For the same reason a changed seed does not reach a database that already
        // has that name.
        if (c.scalar(QStringLiteral("SELECT RptName FROM FormatRptStyle WHERE RptName = ?"), {name}).isValid()
            || c.scalar(QStringLiteral("SELECT RptName FROM formatrpt WHERE RptName = ?"), {name}).isValid())
            continue;
        PrintLayoutServer::writeLayoutRows(c, name, s.cols);
    }
}

// Delivers the stock-room print-out: the rooms with checked retail lines in the range, and their
// sums by class.
ProfitKindsServer::RoomProfit ProfitKindsServer::roomProfit(Connection &c, const QDateTime &start, const QDateTime &end)
{
    // Both statements read one snapshot and write nothing.
    ReportKinds::ReadSnapshot snapshot(c);
    // Both the room list and the sums use this one exclusive bound, so that they cover the same
    // bills.
    const QDateTime before = ReportKinds::afterEndSecond(end);
    RoomProfit out;
    // UNION without ALL removes duplicates, so a room with both sales and returns is listed once.
    // Sorting by room ID gives the same room order as the class rows, which are sorted by room and
    // then class.
    out.rooms = c.query(QStringLiteral("SELECT D.StockID FROM SaleFormDetail D INNER JOIN SaleForm F ON F.SaleFormNo = D.SaleFormNo "
                                       "WHERE F.CheckerID <> '' AND F.SaleTime >= ? AND F.SaleTime < ? "
                                       "UNION SELECT D.THStockID FROM SaleTHFormDetail D "
                                       "INNER JOIN SaleTHForm F ON F.SaleTHFormNo = D.SaleTHFormNo "
                                       "WHERE F.CheckerID <> '' AND F.THTime >= ? AND F.THTime < ? ORDER BY 1"),
                        {start, before, start, before});
    // The class name goes under 类别名称 here, the title the delivered layout uses, not under the
    // grid's 药品类别.
    out.classes = roomClassRows(roomClassSums(c, start, before), QStringLiteral("类别名称"));
    return out;
}

// Makes everything above known to the migrations, procedures, commands and kinds; the functions in
// the unnamed namespace can be reached from outside only through these registrations.
void ProfitKindsServer::registerAll()
{
    Migrations::add(Module, 1, QString::fromUtf8(RoomViewV1));
    // The layouts are written by a function, not by SQL text, because each name has to be checked
    // before its rows are inserted.
    Migrations::add(Module, 2, seedLayouts);
    // The names are the ones registerCommands and the Kinds table refer to. A misspelt one would
    // show up only when the report is run.
    Procedures::add(QStringLiteral("hsp_RptJKByShoudJK"), hsp_RptJKByShoudJK);
    Procedures::add(QStringLiteral("hsp_RptJKByShouBatchJK"), hsp_RptJKByShouBatchJK);
    Procedures::add(QStringLiteral("hsp_RptGainByMedi"), hsp_RptGainByMedi);
    Procedures::add(QStringLiteral("hsp_RptGainByClass"), hsp_RptGainByClass);
    Procedures::add(QStringLiteral("hsp_RptGainBySaleMedi"), hsp_RptGainBySaleMedi);
    Procedures::add(QStringLiteral("hsp_RptGainByBatchMedi"), hsp_RptGainByBatchMedi);
    Procedures::add(QStringLiteral("Lsp_RptGainByStockSaler"), Lsp_RptGainByStockSaler);
    Procedures::add(QStringLiteral("Lsp_RptGainByStockClass"), Lsp_RptGainByStockClass);
    // Commands and kinds are tied by name alone and resolved when a report runs.
    registerCommands();
    defineKinds();
}
