/*
 * Builds the wholesale reports: sales and returns summed by drug, class, client or salesperson,
 * lists of single lines, settlements by region, and orders set against the sales taken from them.
 * registerAll enters migrations, procedures, commands and report kinds, which refer to one another
 * by name. A run goes from the kind number to viaCommand, viaProcedure or viaView, and from there
 * to a procedure or a view. Bills count once their CheckerID is filled. Summaries add quantities
 * in smallest units and turn them into base units once per row, after the grouping.
 */
#include "WholesaleKindsServer.h"
#include "Connection.h"
#include "DataEnv.h"
#include "DbError.h"
#include "Migrations.h"
#include "Money.h"
#include "PrintLayoutServer.h"
#include "Procedures.h"
#include "ReportKinds.h"
#include "StockLedger.h"

#include <QDateTime>

#include <map>

using ReportKinds::KindDefinition;
using ReportKinds::KindRequest;
using ReportKinds::RangeRule;

namespace {
// The name under which registerAll files the four numbered migration steps of these reports.
const QString Sub = QStringLiteral("rptwholesale");

// The line lists. 销售日期 and 退货日期 are the bills' own times; quantities
// and prices are in the line's unit. A sale on account (jkfs 1) shows its
// amount as 挂帐销售金额, any other as 现金销售金额.
const char *const ViewsV1 = R"SQL(
CREATE VIEW VBRowBatchsale AS
SELECT F.CreateDate AS "销售日期", COALESCE(C.ClientName, F.ClientID) AS "购货单位", F.BSFormNO AS "单号",
       D.MediID AS "药品编码", COALESCE(M.MediName, D.MediID) AS "药品名称", COALESCE(M.LMediName, '') AS "通用名称",
       COALESCE(T.TypeName, '') AS "剂型", COALESCE(M.Spec, '') AS "规格", COALESCE(U.UnitName, D.UnitID) AS "单位",
       COALESCE(FA.FactoryName, '') AS "生产企业", D.BatchNo AS "生产批号", S.usefuldate AS "有效期至",
       D.BatchPrice AS "销售价格", D.Quantity AS "销售数量", D.Amount AS "销售金额",
       CASE WHEN F.jkfs = 1 THEN 0 ELSE D.Amount END AS "现金销售金额",
       CASE WHEN F.jkfs = 1 THEN D.Amount ELSE 0 END AS "挂帐销售金额",
       COALESCE(SU.UserName, F.salerid) AS "销售员", COALESCE(SL.StockName, D.stockid) AS "销售货位", F.Memo AS "备注"
FROM BSFormDetail D
INNER JOIN BSForm F ON F.BSFormNO = D.BSFormNO
LEFT JOIN Client C ON C.ClientID = F.ClientID
LEFT JOIN MediInfo M ON M.MediID = D.MediID
LEFT JOIN MediType T ON T.TypeID = M.TypeID
LEFT JOIN MediUnit U ON U.UnitID = D.UnitID
LEFT JOIN Factory FA ON FA.FactoryID = M.FactID
LEFT JOIN Stock S ON S.StockID = D.stockid AND S.MediID = D.MediID AND S.BatchNo = D.BatchNo
LEFT JOIN Users SU ON SU.UserID = F.salerid
LEFT JOIN StockList SL ON SL.StockID = D.stockid
WHERE F.CheckerID <> '';
CREATE VIEW VBRowBatchsaleGZ AS
SELECT F.CreateDate AS "销售日期", COALESCE(C.ClientName, F.ClientID) AS "购货单位", F.BSFormNO AS "单号",
       D.MediID AS "药品编码", COALESCE(M.MediName, D.MediID) AS "药品名称", COALESCE(M.LMediName, '') AS "通用名称",
       COALESCE(T.TypeName, '') AS "剂型", COALESCE(M.Spec, '') AS "规格", COALESCE(U.UnitName, D.UnitID) AS "单位",
       COALESCE(FA.FactoryName, '') AS "生产企业", D.BatchNo AS "生产批号", S.usefuldate AS "有效期至",
       D.BatchPrice AS "销售价格", D.Quantity AS "销售数量", D.Amount AS "销售金额",
       COALESCE(SU.UserName, F.salerid) AS "销售员", COALESCE(SL.StockName, D.stockid) AS "销售货位", F.Memo AS "备注"
FROM BSFormDetail D
INNER JOIN BSForm F ON F.BSFormNO = D.BSFormNO
LEFT JOIN Client C ON C.ClientID = F.ClientID
LEFT JOIN MediInfo M ON M.MediID = D.MediID
LEFT JOIN MediType T ON T.TypeID = M.TypeID
LEFT JOIN MediUnit U ON U.UnitID = D.UnitID
LEFT JOIN Factory FA ON FA.FactoryID = M.FactID
LEFT JOIN Stock S ON S.StockID = D.stockid AND S.MediID = D.MediID AND S.BatchNo = D.BatchNo
LEFT JOIN Users SU ON SU.UserID = F.salerid
LEFT JOIN StockList SL ON SL.StockID = D.stockid
WHERE F.CheckerID <> '' AND F.jkfs = 1;
CREATE VIEW VBRowBSTHByDetail AS
SELECT T.CreateDate AS "退货日期", COALESCE(C.ClientName, T.ClientID) AS "退货单位", T.BTFormNO AS "退货单号",
       T.BSFormNO AS "批发单号", R.MediID AS "药品编码", COALESCE(M.MediName, R.MediID) AS "药品名称",
       COALESCE(MT.TypeName, '') AS "剂型", COALESCE(M.Spec, '') AS "规格", COALESCE(U.UnitName, R.UnitID) AS "单位",
       COALESCE(FA.FactoryName, '') AS "生产企业", R.BatchNo AS "生产批号", S.usefuldate AS "有效期至",
       R.THPrice AS "退货价格", R.THQuantity AS "退货数量", R.THMoney AS "退货金额",
       COALESCE(RU.UserName, T.salerthid) AS "退货员", COALESCE(SL.StockName, R.thstockid) AS "退货货位", T.Memo AS "备注"
FROM BTFormDetail R
INNER JOIN BTForm T ON T.BTFormNO = R.BTFormNO
LEFT JOIN Client C ON C.ClientID = T.ClientID
LEFT JOIN MediInfo M ON M.MediID = R.MediID
LEFT JOIN MediType MT ON MT.TypeID = M.TypeID
LEFT JOIN MediUnit U ON U.UnitID = R.UnitID
LEFT JOIN Factory FA ON FA.FactoryID = M.FactID
LEFT JOIN Stock S ON S.StockID = R.thstockid AND S.MediID = R.MediID AND S.BatchNo = R.BatchNo
LEFT JOIN Users RU ON RU.UserID = T.salerthid
LEFT JOIN StockList SL ON SL.StockID = R.thstockid
WHERE T.CheckerID <> '';
)SQL";

// The summaries read a year of lines by their bills' times: the bills found
// by time and check, each bill's lines with their drug and figures, all from
// the indexes.
const char *const IndexesV3 = R"SQL(
CREATE INDEX IX_BSForm_RptCreateDate ON BSForm (CreateDate, CheckerID, BSFormNO, ClientID, salerid);
CREATE INDEX IX_BSFormDetail_Rpt ON BSFormDetail (BSFormNO, MediID, BaseConvert, Amount);
)SQL";

// The quantities are summed in smallest units (see batchByMedi): the lines'
// index carries those instead.
const char *const IndexesV4 = R"SQL(
DROP INDEX IF EXISTS IX_BSFormDetail_Rpt;
CREATE INDEX IX_BSFormDetail_RptMin ON BSFormDetail (BSFormNO, MediID, MinConvert, Amount);
)SQL";

// The checked sale and return lines of a range as one list
// L(K, SaleQty, SaleMoney, RetQty, RetMoney): K is the grouping key of each
// side, quantities in smallest units. A return counts for the salesperson of the
// sale it takes back. Four marks: sale range, return range, each from its
// start to before the second after its end (ReportKinds::afterEndSecond).
QString movements(const QString &saleKey, const QString &returnKey)
{
    // UNION ALL matches columns by position and takes their names from the first arm, so both arms
    // must keep the same order. It also keeps equal rows, which a plain UNION would merge, losing
    // one of two identical lines. A sale of 1000 and a return of 300 under one key come out as two
    // rows, (1000, 0) and (0, 300) in money. SF is joined from the left so that a return whose
    // sale bill is not found still counts; SF's columns are null then.
    return QStringLiteral("(SELECT %1 AS K, D.MinConvert AS SaleQty, D.Amount AS SaleMoney, 0 AS RetQty, 0 AS RetMoney "
                          "FROM BSFormDetail D INNER JOIN BSForm F ON F.BSFormNO = D.BSFormNO "
                          "WHERE F.CheckerID <> '' AND F.CreateDate >= ? AND F.CreateDate < ? "
                          "UNION ALL "
                          "SELECT %2 AS K, 0, 0, R.MinConvert, R.THMoney "
                          "FROM BTFormDetail R INNER JOIN BTForm T ON T.BTFormNO = R.BTFormNO "
                          "LEFT JOIN BSForm SF ON SF.BSFormNO = T.BSFormNO "
                          "WHERE T.CheckerID <> '' AND T.CreateDate >= ? AND T.CreateDate < ?) L")
        .arg(saleKey, returnKey);
}

// The sums of one group: sale, return and what is left, all from one pass.
QString sums(const QString &money, const QString &returned, const QString &left)
{
    // movements puts 0, not null, on the side a row does not belong to, so a group with sales
    // alone or returns alone still gives numbers: 1000 sold and 300 returned leave 700, and 300
    // returned alone leaves -300. The cast brings the sum back to a 64-bit integer, since
    // PostgreSQL widens a sum of big integers to numeric. The names go into the SQL as quoted
    // aliases and must not hold a double quote.
    return QStringLiteral("CAST(SUM(L.SaleMoney) AS BIGINT) AS \"%1\", CAST(SUM(L.RetMoney) AS BIGINT) AS \"%2\", "
                          "CAST(SUM(L.SaleMoney) - SUM(L.RetMoney) AS BIGINT) AS \"%3\"")
        .arg(money, returned, left);
}

// The values for the four marks of movements. Marks are filled in the order they stand in the
// text, so the range is given once for the sale arm and once for the return arm.
QVariantList twice(const QDateTime &start, const QDateTime &before)
{
    return {start, before, start, before};
}

// A year's summary is one large grouping: on the server engine, compiling it
// (JIT) costs more than it saves, and its sorts and hashes stay in memory.
// For the report's own read-only transaction only.
void summaryQuery(Connection &c)
{
    // SET LOCAL lasts until the transaction ends and has no effect outside one, hence the second
    // test. The embedded engine does not know these settings. PostgreSQL grants work_mem to each
    // sort or hash of a query, not once to the whole query.
    if (c.engine() == Engine::Postgres && c.inTransaction())
        c.execScript(QStringLiteral("SET LOCAL jit = off; SET LOCAL work_mem = '64MB'"));
}

// Smallest units per base unit of every packaging rule, by rule code (a rule
// the ledger would refuse is left out).
std::map<QString, Money> minPerBaseByRule(Connection &c)
{
    // The order is part of the method: the loop below expects the rows of one rule to stand
    // together, with the lowest level first.
    const RowSet rs = c.query(QStringLiteral("SELECT UnitConvertId, UnitID, Quantity, IsBase FROM UnitConvertDetail "
                                             "ORDER BY UnitConvertId, Levels"));
    std::map<QString, Money> out;
    std::vector<PackRule::Level> levels;
    QString current;
    // Closes the rule collected so far and stores its factor. It does nothing while no level has
    // been collected, which covers the first change of rule and an empty table.
    const auto flush = [&] {
        if (levels.empty())
            return;
        // A refused rule must not fail the whole report, so its error ends here and the map simply
        // gets no entry for it.
        try {
            out.emplace(current, PackRule::fromLevels(levels).minPerBase());
        } catch (const DbError &) {
        }
        // This is reached after a refused rule too; otherwise its levels would be mixed into the
        // next rule.
        levels.clear();
    };
    for (int i = 0; i < rs.count(); ++i) {
        const QString rule = rs.value(i, 0).toString();
        // A new code means the previous rule is complete, so it has to be closed before the first
        // level of the new one is added.
        if (rule != current) {
            flush();
            current = rule;
        }
        // The first level of a rule is the smallest unit itself, so it counts as 1 whatever
        // quantity is stored with it. The higher levels use their stored quantity.
        levels.push_back({rs.value(i, 1).toString(), levels.empty() ? Money::fromInt(1) : Money::fromStored(rs.value(i, 2)),
                          rs.value(i, 3).toInt() != 0});
    }
    // The last rule has no following row to close it.
    flush();
    return out;
}

// The rows with their quantity columns turned from sums of smallest units
// into base units, once per row by the drug's rule (its code in the last
// column, which is left out), so they round as the ledger's own base
// quantities do and never by the line; and with further columns copied from
// columns they hold (the names a print layout binds), added here rather than
// sent again by the server.
RowSet inBaseUnits(Connection &c, const RowSet &rs, const QStringList &quantities,
                   const QVector<QPair<QString, QString>> &copies)
{
    // Read once for the whole result, so that the rows need no query of their own.
    const std::map<QString, Money> perBase = minPerBaseByRule(c);
    QStringList cols = rs.columns();
    // The query must select the rule code last. As that column is dropped, its index is also the
    // number of columns kept.
    const int ruleColumn = static_cast<int>(cols.size()) - 1;
    cols.removeLast();
    // Both lists hold column positions of the query's result. They fit the new rows as well,
    // because the only column removed is the last one.
    QVector<int> converted, from;
    for (const QString &q : quantities)
        converted << rs.columnIndex(q);
    // Each pair is the new column's name first, then the column it is copied from. The new columns
    // follow in the order of the pairs, and the values are added below in that same order.
    for (const auto &[name, source] : copies) {
        cols << name;
        from << rs.columnIndex(source);
    }
    QVector<QVector<QVariant>> rows;
    rows.reserve(rs.count());
    for (int r = 0; r < rs.count(); ++r) {
        const QVector<QVariant> &in = rs.row(r);
        QVector<QVariant> row;
        row.reserve(cols.size());
        for (int i = 0; i < ruleColumn; ++i)
            row << in.at(i);
        // A drug without master data has an empty rule code. When the map has no entry for the
        // code, the quantities stay as they were summed. Otherwise each listed column is divided
        // on its own: 300 smallest units at 100 to the base unit become 3. The net quantity is
        // likewise converted from its own sum, not worked out from two figures already rounded.
        const auto it = perBase.find(in.at(ruleColumn).toString());
        if (it != perBase.end())
            for (int i : converted)
                row[i] = (Money::fromStored(in.at(i)) / it->second).toStored();
        // This must follow the conversion: it copies from the new row, so a copied quantity would
        // show the base unit like its source.
        for (int i : from)
            row << row.at(i);
        rows.push_back(std::move(row));
    }
    return RowSet(cols, std::move(rows));
}

// By drug: the sold drugs' sums grouped straight from the lines' indexes and
// the range's returns beside them, a drug only returned in the range too.
ProcResult batchByMedi(Connection &c, QVariantList &args)
{
    // The first two arguments are the range. The end comes back as a bound that is itself
    // excluded: the queries compare with "< before", not "<= before".
    const QDateTime start = ReportKinds::rangeArg(args, 0), before = ReportKinds::endArg(args, 1);
    // This has to come before the query, because the settings act on the statements that follow in
    // the same transaction.
    summaryQuery(c);
    // Each side is grouped by drug before the two are joined. Joining the lines directly would
    // pair them: a drug with 3 sale lines and 2 return lines would give 6 rows, and both sums
    // would be too large.
    const QString sold = QStringLiteral(
        "SELECT D.MediID AS K, CAST(SUM(D.MinConvert) AS BIGINT) AS Q, CAST(SUM(D.Amount) AS BIGINT) AS A "
        "FROM BSFormDetail D INNER JOIN BSForm F ON F.BSFormNO = D.BSFormNO "
        "WHERE F.CheckerID <> '' AND F.CreateDate >= ? AND F.CreateDate < ? GROUP BY D.MediID");
    // A return belongs to the range by its own bill's time, whenever the sale was made. That is
    // why a drug can have returns here and no sale.
    const QString returned = QStringLiteral(
        "SELECT R.MediID AS K, CAST(SUM(R.MinConvert) AS BIGINT) AS Q, CAST(SUM(R.THMoney) AS BIGINT) AS A "
        "FROM BTFormDetail R INNER JOIN BTForm T ON T.BTFormNO = R.BTFormNO "
        "WHERE T.CheckerID <> '' AND T.CreateDate >= ? AND T.CreateDate < ? GROUP BY R.MediID");
    // Every drug sold or returned in the range once, in the order of the codes
    // (compared as bytes: the server engine's language rules would only slow
    // the sort of a year's drugs). The server engine joins
    // the two sides in full; the embedded one would compare every pair there,
    // so it adds the drugs only returned, each tested on its own lines.
    QString both;
    // The values for the marks of the text built below. The two engines get texts with different
    // numbers of marks, so text and values have to be changed together.
    QVariantList values;
    if (c.engine() == Engine::Postgres) {
        // The full join leaves the missing side null. The key is therefore taken from whichever
        // side has one, and the figures fall back to 0.
        both = QStringLiteral("SELECT COALESCE(S.K, R.K) AS K, COALESCE(S.Q, 0) AS SaleQty, COALESCE(S.A, 0) AS SaleMoney, "
                              "COALESCE(R.Q, 0) AS RetQty, COALESCE(R.A, 0) AS RetMoney "
                              "FROM (%1) S FULL OUTER JOIN (%2) R ON R.K = S.K")
                   .arg(sold, returned);
        // Two marks in the sales query, then two in the returns query.
        values = twice(start, before);
    } else {
        // The first arm gives the drugs sold in the range with their returns, if there are any;
        // the second gives the returned drugs that have no checked sale line in the range. The two
        // conditions exclude each other, so a drug stands in one arm alone and UNION ALL repeats
        // none.
        both = QStringLiteral("SELECT S.K, S.Q AS SaleQty, S.A AS SaleMoney, COALESCE(R.Q, 0) AS RetQty, "
                              "COALESCE(R.A, 0) AS RetMoney FROM (%1) S LEFT JOIN (%2) R ON R.K = S.K "
                              "UNION ALL SELECT R.K, 0, 0, R.Q, R.A FROM (%2) R WHERE NOT EXISTS "
                              "(SELECT 1 FROM BSFormDetail D2 INNER JOIN BSForm F2 ON F2.BSFormNO = D2.BSFormNO "
                              "WHERE D2.MediID = R.K AND F2.CheckerID <> '' AND F2.CreateDate >= ? AND F2.CreateDate < ?)")
                   .arg(sold, returned);
        // The returns query is inserted twice and its marks with it. The four ranges are, in the
        // order of the text: sales, returns, returns again, and the test for a sale.
        values = twice(start, before) + twice(start, before);
    }
    // The left joins keep a drug without master data, shown by its code in place of the name. The
    // unit shown is the rule's base level, the one inBaseUnits converts to; the join counts on one
    // base level per rule, as a second would repeat the drug's row. RuleID has to stay the last
    // column, because inBaseUnits takes it from there and removes it.
    const RowSet rows = c.query(
        QStringLiteral("SELECT B.K AS \"药品编码\", COALESCE(M.MediName, B.K) AS \"药品名称\", "
                       "COALESCE(FA.FactoryName, '') AS \"生产厂家\", COALESCE(MC.ClassName, '') AS \"药品类别\", "
                       "COALESCE(M.Spec, '') AS \"规格\", COALESCE(U.UnitName, '') AS \"单位\", "
                       "B.SaleQty AS \"批发数量\", B.SaleMoney AS \"批发金额\", B.RetQty AS \"批发退货数量\", "
                       "B.RetMoney AS \"批发退货金额\", B.SaleQty - B.RetQty AS \"实际批发数量\", "
                       "B.SaleMoney - B.RetMoney AS \"实际批发金额\", COALESCE(M.UnitConvertID, '') AS RuleID "
                       "FROM (%1) B "
                       "LEFT JOIN MediInfo M ON M.MediID = B.K "
                       "LEFT JOIN MediClass MC ON MC.ClassID = M.ClassID "
                       "LEFT JOIN Factory FA ON FA.FactoryID = M.FactID "
                       "LEFT JOIN UnitConvertDetail UB ON UB.UnitConvertId = M.UnitConvertID AND UB.IsBase = 1 "
                       "LEFT JOIN MediUnit U ON U.UnitID = UB.UnitID "
                       "ORDER BY B.K%2")
            .arg(both, c.engine() == Engine::Postgres ? QStringLiteral(" COLLATE \"C\"") : QString()),
        values);
    // Only the three quantity columns are converted; the amounts do not depend on a unit. The
    // delivered layout binds 生产厂商 where the query says 生产厂家, so that column is needed under both
    // names.
    return ProcResult::withRows(inBaseUnits(c, rows,
                                            {QStringLiteral("批发数量"), QStringLiteral("批发退货数量"),
                                             QStringLiteral("实际批发数量")},
                                            {{QStringLiteral("生产厂商"), QStringLiteral("生产厂家")},
                                             {QStringLiteral("ClsName"), QStringLiteral("药品类别")},
                                             {QStringLiteral("UnitName"), QStringLiteral("单位")}}));
}

// Sums by drug class. The lines carry no class, so movements delivers them by drug code and the
// class is joined afterwards. Lines whose drug has no class or no master data gather in one row
// with an empty code, so the total still covers every checked line of the range. No quantities are
// shown, since the drugs of a class are counted in different units.
ProcResult batchByClass(Connection &c, QVariantList &args)
{
    const QDateTime start = ReportKinds::rangeArg(args, 0), before = ReportKinds::endArg(args, 1);
    summaryQuery(c);
    return ProcResult::withRows(c.query(
        QStringLiteral("SELECT COALESCE(M.ClassID, '') AS \"类别编码\", COALESCE(MC.ClassName, '') AS \"类别名称\", ")
            + sums(QStringLiteral("批发金额"), QStringLiteral("批发退货金额"), QStringLiteral("实际批发金额"))
            + QStringLiteral(" FROM ") + movements(QStringLiteral("D.MediID"), QStringLiteral("R.MediID"))
            + QStringLiteral(" LEFT JOIN MediInfo M ON M.MediID = L.K LEFT JOIN MediClass MC ON MC.ClassID = M.ClassID "
                             "GROUP BY COALESCE(M.ClassID, ''), COALESCE(MC.ClassName, '') "
                             "ORDER BY COALESCE(M.ClassID, '')"),
        twice(start, before)));
}

// Sums by client. Each side takes the client from its own bill, and a client without master data
// is shown by the code. ClientName stands in the grouping because it is selected.
ProcResult batchByClient(Connection &c, QVariantList &args)
{
    const QDateTime start = ReportKinds::rangeArg(args, 0), before = ReportKinds::endArg(args, 1);
    summaryQuery(c);
    return ProcResult::withRows(c.query(
        QStringLiteral("SELECT L.K AS \"客户编码\", COALESCE(C.ClientName, L.K) AS \"客户名称\", ")
            + sums(QStringLiteral("批发金额"), QStringLiteral("批发退货金额"), QStringLiteral("实际批发金额"))
            + QStringLiteral(" FROM ") + movements(QStringLiteral("F.ClientID"), QStringLiteral("T.ClientID"))
            + QStringLiteral(" LEFT JOIN Client C ON C.ClientID = L.K GROUP BY L.K, C.ClientName ORDER BY L.K"),
        twice(start, before)));
}

// Sums by salesperson. The key of a return is the salerid of the sale it refers to, and the
// return's own salerthid when that is not found. If one person sells for 1000 and another takes
// back 200 of it, the first shows 1000, 200 and 800, and the second gets no row from it. The name
// is selected twice because the delivered layout binds 销售员姓名.
ProcResult batchSaleBySaler(Connection &c, QVariantList &args)
{
    const QDateTime start = ReportKinds::rangeArg(args, 0), before = ReportKinds::endArg(args, 1);
    summaryQuery(c);
    return ProcResult::withRows(c.query(
        QStringLiteral("SELECT L.K AS \"销售员编码\", COALESCE(U.UserName, '') AS \"销售员名称\", "
                       "COALESCE(U.UserName, '') AS \"销售员姓名\", ")
            + sums(QStringLiteral("销售金额"), QStringLiteral("销售退货金额"), QStringLiteral("实际销售金额"))
            + QStringLiteral(" FROM ") + movements(QStringLiteral("F.salerid"), QStringLiteral("COALESCE(SF.salerid, T.salerthid)"))
            + QStringLiteral(" LEFT JOIN Users U ON U.UserID = L.K GROUP BY L.K, U.UserName ORDER BY L.K"),
        twice(start, before)));
}

// The region of the distribution reports: the clients whose region is the
// text given (an empty text: the clients without one).
const char *const InRegion = "COALESCE(C.LocalInfo, '') = ?";

// The settlement of a region, one row per client. It adds the totals kept on the bills and does
// not read their lines. A client with neither a sale nor a return in the range has no row.
ProcResult psReport(Connection &c, QVariantList &args)
{
    const QDateTime start = ReportKinds::rangeArg(args, 0), before = ReportKinds::endArg(args, 1);
    // An empty region is a real choice here, not "all regions": it selects the clients whose
    // LocalInfo is empty or null.
    const QString region = Procedures::argText(args, 2);
    QVariantList values = twice(start, before);
    // The mark for the region stands behind the subquery with its four range marks, so its value
    // has to come last.
    values << region;
    // The inner join is needed because the region is kept with the client; a bill whose client is
    // not on file is left out. The client code after the name in the order gives clients of the
    // same name a fixed sequence.
    return ProcResult::withRows(c.query(
        QStringLiteral("SELECT B.ClientID AS \"客户编码\", COALESCE(C.ClientName, B.ClientID) AS \"客户名称\", "
                       "CAST(SUM(B.SaleMoney) AS BIGINT) AS \"批发金额\", CAST(SUM(B.RetMoney) AS BIGINT) AS \"退货金额\", "
                       "CAST(SUM(B.SaleMoney) - SUM(B.RetMoney) AS BIGINT) AS \"实际批发金额\", "
                       "COALESCE(C.Memo, '') AS \"备注\" "
                       "FROM (SELECT F.ClientID, F.SaleMoney, 0 AS RetMoney FROM BSForm F "
                       "WHERE F.CheckerID <> '' AND F.CreateDate >= ? AND F.CreateDate < ? "
                       "UNION ALL SELECT T.ClientID, 0, T.THMoney FROM BTForm T "
                       "WHERE T.CheckerID <> '' AND T.CreateDate >= ? AND T.CreateDate < ?) B "
                       "INNER JOIN Client C ON C.ClientID = B.ClientID WHERE ")
            + QString::fromLatin1(InRegion)
            + QStringLiteral(" GROUP BY B.ClientID, C.ClientName, C.Memo ORDER BY ")
            + ReportKinds::sameOrder(c, QStringLiteral("COALESCE(C.ClientName, B.ClientID)")) + QStringLiteral(", B.ClientID"),
        values));
}

// One row per sale bill of the range (金额 its sale, 实际金额 less what the
// range's returns took back of it) and one per return of the range against a
// sale outside it (金额 0, 实际金额 less the return): per client the rows
// add up to the settlement report's figures.
ProcResult psDetailReport(Connection &c, QVariantList &args)
{
    // The same range and region as in psReport, read the same way, so that the two reports can be
    // compared for one request.
    const QDateTime start = ReportKinds::rangeArg(args, 0), before = ReportKinds::endArg(args, 1);
    const QString region = Procedures::argText(args, 2);
    // Nine values in the order of the marks: the returns deducted from a sale, which come first
    // because they stand in the select list; the sales; the returns; the test for a sale inside
    // the range; and the region.
    const QVariantList values{start, before, start, before, start, before, start, before, region};
    // Take a sale of 1000 in the range, 300 returned of it, and another 300 returned of an earlier
    // sale. The sale's row shows 1000 and 700, the earlier sale's return shows 0 and -300, and the
    // real amounts add up to 400. psReport gets the same: 1000 less 600. NOT EXISTS keeps the
    // first return from getting a row of its own, which would deduct it twice.
    return ProcResult::withRows(c.query(
        QStringLiteral("SELECT COALESCE(C.ClientName, B.ClientID) AS \"客户名称\", B.FormNo AS \"单号\", "
                       "B.FormKind AS \"单据类型\", B.FormDate AS \"日期\", B.Amount AS \"金额\", "
                       "B.RealAmount AS \"实际金额\", B.Memo AS \"备注\", B.ClientID AS \"客户编码\" "
                       "FROM (SELECT F.ClientID, F.BSFormNO AS FormNo, '批发' AS FormKind, F.CreateDate AS FormDate, "
                       "F.SaleMoney AS Amount, F.SaleMoney - COALESCE((SELECT CAST(SUM(T.THMoney) AS BIGINT) FROM BTForm T "
                       "WHERE T.BSFormNO = F.BSFormNO AND T.CheckerID <> '' AND T.CreateDate >= ? AND T.CreateDate < ?), 0) "
                       "AS RealAmount, F.Memo FROM BSForm F "
                       "WHERE F.CheckerID <> '' AND F.CreateDate >= ? AND F.CreateDate < ? "
                       "UNION ALL SELECT T.ClientID, T.BTFormNO, '退货', T.CreateDate, 0, -T.THMoney, T.Memo FROM BTForm T "
                       "WHERE T.CheckerID <> '' AND T.CreateDate >= ? AND T.CreateDate < ? AND NOT EXISTS "
                       "(SELECT 1 FROM BSForm F2 WHERE F2.BSFormNO = T.BSFormNO AND F2.CheckerID <> '' "
                       "AND F2.CreateDate >= ? AND F2.CreateDate < ?)) B "
                       "INNER JOIN Client C ON C.ClientID = B.ClientID WHERE ")
            + QString::fromLatin1(InRegion)
            + QStringLiteral(" ORDER BY ") + ReportKinds::sameOrder(c, QStringLiteral("COALESCE(C.ClientName, B.ClientID)"))
            + QStringLiteral(", B.ClientID, B.FormDate, B.FormNo"),
        values));
}

// ---- wholesale orders against what was sold of them

enum class OrderGroup { Medi, Class, Client, ClientMedi };

// One row of an order report while it is being summed. The texts come from the line that opened
// the group, so only those that belong to the grouping mean something: in a sum by class, mediId
// is just the drug met first. The base unit quantities are filled only for the groupings that
// include the drug.
struct OrderSum {
    QString clientId, clientName, mediId, mediName, classId, className, factory, spec, unit;
    Money orderMin, orderMoney, saleMin, saleMoney;   // quantities in the drug's smallest units
    Money orderQty, saleQty;                          // the same in its base unit, once summed
};

// The drug's describing columns as both order queries read them.
const char *const DrugColumns =
    "COALESCE(M.MediName, %1.MediID) AS MediName, COALESCE(M.ClassID, '') AS ClassID, "
    "COALESCE(MC.ClassName, '') AS ClassName, COALESCE(FA.FactoryName, '') AS FactoryName, COALESCE(M.Spec, '') AS Spec, "
    "COALESCE(U.UnitName, '') AS BaseUnit";
// The marker stands for the alias of the line table, D for orders and SD for sales. DrugColumns
// reads the aliases M, MC, FA and U that are set up here, so the two texts must be used together.
// The leading blank separates the text from the join it is appended to.
const char *const DrugJoins =
    " LEFT JOIN MediInfo M ON M.MediID = %1.MediID LEFT JOIN MediClass MC ON MC.ClassID = M.ClassID "
    "LEFT JOIN Factory FA ON FA.FactoryID = M.FactID "
    "LEFT JOIN UnitConvertDetail UB ON UB.UnitConvertId = M.UnitConvertID AND UB.IsBase = 1 "
    "LEFT JOIN MediUnit U ON U.UnitID = UB.UnitID";

// The checked orders of the range (by their entry time) and the checked sale
// lines taken from them (a line added to such a sale by hand was not
// ordered), summed by the group; quantities summed in smallest units and
// shown in base units.
RowSet ordersAgainstSales(Connection &c, const QVariantList &args, OrderGroup group)
{
    const QDateTime start = ReportKinds::rangeArg(args, 0), before = ReportKinds::endArg(args, 1);
    // The order lines are fetched singly, not summed by the server: their quantity is in the unit
    // of the line and has to pass through the drug's packaging rule first.
    const RowSet ordered = c.query(
        QStringLiteral("SELECT O.ClientID, COALESCE(C.ClientName, O.ClientID) AS ClientName, D.MediID, D.UnitID, "
                       "D.OrderQuan, D.Amount, ")
            + QString::fromLatin1(DrugColumns).arg(QStringLiteral("D"))
            + QStringLiteral(" FROM BSOrderFormDetail D INNER JOIN BSOrderForm O ON O.BSOrderFormNo = D.BSOrderFormNO "
                             "LEFT JOIN Client C ON C.ClientID = O.ClientID")
            + QString::fromLatin1(DrugJoins).arg(QStringLiteral("D"))
            + QStringLiteral(" WHERE O.CheckerID <> '' AND O.CreateDate >= ? AND O.CreateDate < ?"),
        {start, before});
    // The range is tested on the order's time, not the sale's. An order entered on the last day of
    // the range and sold two days later counts with both its figures, so the report shows how far
    // these orders were fulfilled, not what was sold in the range. The order and the sale must
    // both be checked.
    const RowSet sold = c.query(
        QStringLiteral("SELECT O.ClientID, COALESCE(C.ClientName, O.ClientID) AS ClientName, SD.MediID, SD.MinConvert, "
                       "SD.Amount, ")
            + QString::fromLatin1(DrugColumns).arg(QStringLiteral("SD"))
            + QStringLiteral(" FROM BSFormDetail SD INNER JOIN BSForm F ON F.BSFormNO = SD.BSFormNO "
                             "INNER JOIN BSOrderForm O ON O.BSOrderFormNo = F.BSOrderFormNO "
                             "LEFT JOIN Client C ON C.ClientID = O.ClientID")
            + QString::fromLatin1(DrugJoins).arg(QStringLiteral("SD"))
            + QStringLiteral(" WHERE F.CheckerID <> '' AND F.BSOrderFormNO <> '' AND SD.OrderFormNo = F.BSOrderFormNO AND O.CheckerID <> '' "
                             "AND O.CreateDate >= ? AND O.CreateDate < ?"),
        {start, before});

    // The map keeps its keys sorted, which puts the rows in the order of their codes without any
    // sorting in the queries.
    std::map<QString, OrderSum> groups;
    // Finds the sum a line belongs to, or opens it with the line's texts. Both result sets must
    // therefore deliver these columns under the same names. The reference stays valid while
    // further groups are added, because a std::map does not move its entries.
    const auto sumOf = [&](const RowSet &rs, int i) -> OrderSum & {
        const QString client = rs.text(i, QStringLiteral("ClientID")), medi = rs.text(i, QStringLiteral("MediID"));
        const QString classId = rs.text(i, QStringLiteral("ClassID"));
        QString key;
        switch (group) {
        case OrderGroup::Medi: key = medi; break;
        case OrderGroup::Class: key = classId; break;
        case OrderGroup::Client: key = client; break;
        // The separator keeps pairs apart that would read the same when joined: client A1 with
        // drug 2, and client A with drug 12. Being lower than any printable character, it also
        // sorts the rows by client first and by drug within the client.
        case OrderGroup::ClientMedi: key = client + QChar(1) + medi; break;
        }
        // A sale line can open a group too, if no order line has its key; the ordered figures then
        // stay as they started.
        auto it = groups.find(key);
        if (it == groups.end()) {
            OrderSum s;
            s.clientId = client;
            s.clientName = rs.text(i, QStringLiteral("ClientName"));
            s.mediId = medi;
            s.mediName = rs.text(i, QStringLiteral("MediName"));
            s.classId = classId;
            s.className = rs.text(i, QStringLiteral("ClassName"));
            s.factory = rs.text(i, QStringLiteral("FactoryName"));
            s.spec = rs.text(i, QStringLiteral("Spec"));
            s.unit = rs.text(i, QStringLiteral("BaseUnit"));
            it = groups.emplace(key, s).first;
        }
        return it->second;
    };
    // One ledger serves both the conversion of the order lines and the change to base units
    // further down, so the two use the same packaging rules.
    StockLedger ledger(c);
    for (int i = 0; i < ordered.count(); ++i) {
        OrderSum &s = sumOf(ordered, i);
        const QString medi = ordered.text(i, QStringLiteral("MediID"));
        const Money qty = Money::fromStored(ordered.value(i, QStringLiteral("OrderQuan")));
        // An order line is kept in its own unit (one the rule lacks: taken as the base unit).
        const PackRule &rule = ledger.rule(medi);
        const int level = rule.indexOf(ordered.text(i, QStringLiteral("UnitID")));
        // An order of 3 in a unit holding 10 smallest units adds 30. If the rule does not have the
        // line's unit, indexOf gives a negative level and the quantity is multiplied by the
        // smallest units in one base unit.
        s.orderMin += level >= 0 ? rule.toMin(qty, level) : qty * rule.minPerBase();
        s.orderMoney += Money::fromStored(ordered.value(i, QStringLiteral("Amount")));
    }
    for (int i = 0; i < sold.count(); ++i) {
        OrderSum &s = sumOf(sold, i);
        // Sale lines already carry their quantity in smallest units, so no rule is needed here.
        s.saleMin += Money::fromStored(sold.value(i, QStringLiteral("MinConvert")));
        s.saleMoney += Money::fromStored(sold.value(i, QStringLiteral("Amount")));
    }

    // Only these two groupings hold a single drug per row. A class or client row mixes drugs whose
    // units cannot be added sensibly, and its columns show amounts alone.
    if (group == OrderGroup::Medi || group == OrderGroup::ClientMedi)
        for (auto &[key, s] : groups) {
            // Dividing after the summing rounds once per row. Three lines of 1 smallest unit at 3
            // to the base unit give 3 / 3 = 1, where adding three rounded thirds could miss it.
            const Money perBase = ledger.rule(s.mediId).minPerBase();
            s.orderQty = s.orderMin / perBase;
            s.saleQty = s.saleMin / perBase;
        }

    // The headings and the values below are matched by position alone, so a column added to a
    // grouping must go to the same place in both switches.
    QStringList cols;
    switch (group) {
    case OrderGroup::Medi:
        // The last three columns repeat class, maker and unit under a second set of names.
        cols = {QStringLiteral("药品编码"), QStringLiteral("药品名称"), QStringLiteral("生产厂家"), QStringLiteral("药品类别"),
                QStringLiteral("规格"), QStringLiteral("单位"), QStringLiteral("订货数量"), QStringLiteral("订货金额"),
                QStringLiteral("销售数量"), QStringLiteral("销售金额"), QStringLiteral("ClsName"), QStringLiteral("FacName"),
                QStringLiteral("UnitName")};
        break;
    case OrderGroup::Class:
        cols = {QStringLiteral("类别编码"), QStringLiteral("类别名称"), QStringLiteral("订货金额"), QStringLiteral("销售金额")};
        break;
    case OrderGroup::Client:
        cols = {QStringLiteral("客户编码"), QStringLiteral("客户名称"), QStringLiteral("订货金额"), QStringLiteral("销售金额")};
        break;
    case OrderGroup::ClientMedi:
        // The client columns are named 批发客户编码 and 批发客户名称 here, unlike the sum by client; the
        // delivered layout of this report binds exactly these names.
        cols = {QStringLiteral("批发客户编码"), QStringLiteral("批发客户名称"), QStringLiteral("药品编码"),
                QStringLiteral("药品名称"), QStringLiteral("生产厂家"), QStringLiteral("药品类别"), QStringLiteral("规格"),
                QStringLiteral("单位"), QStringLiteral("订货数量"), QStringLiteral("订货金额"), QStringLiteral("销售数量"),
                QStringLiteral("销售金额"), QStringLiteral("ClsName"), QStringLiteral("FacName"), QStringLiteral("UnitName")};
        break;
    }
    QVector<QVector<QVariant>> rows;
    // The map is walked in key order, so the rows leave here sorted by code. Amounts and
    // quantities go out in their stored form, as the other procedures return them.
    for (const auto &[key, s] : groups) {
        switch (group) {
        case OrderGroup::Medi:
            rows.push_back({s.mediId, s.mediName, s.factory, s.className, s.spec, s.unit, s.orderQty.toStored(),
                            s.orderMoney.toStored(), s.saleQty.toStored(), s.saleMoney.toStored(), s.className, s.factory,
                            s.unit});
            break;
        case OrderGroup::Class:
            rows.push_back({s.classId, s.className, s.orderMoney.toStored(), s.saleMoney.toStored()});
            break;
        case OrderGroup::Client:
            rows.push_back({s.clientId, s.clientName, s.orderMoney.toStored(), s.saleMoney.toStored()});
            break;
        case OrderGroup::ClientMedi:
            rows.push_back({s.clientId, s.clientName, s.mediId, s.mediName, s.factory, s.className, s.spec, s.unit,
                            s.orderQty.toStored(), s.orderMoney.toStored(), s.saleQty.toStored(), s.saleMoney.toStored(),
                            s.className, s.factory, s.unit});
            break;
        }
    }
    return RowSet(cols, rows);
}

// A command kind: the named command's procedure with the range as its two
// date-time parameters, on the report's own connection.
ReportKinds::KindQuery viaCommand(const QString &name)
{
    // The name is captured by value because the function is kept and run long after this call. The
    // command is looked up when the report runs, so it need not exist yet when the kind is
    // defined.
    return [name](Connection &c, const KindRequest &r) {
        const Command *cmd = DataEnv::command(name);
        if (!cmd)
            throw DbError(QStringLiteral("命令 '%1' 不存在。").arg(name));
        // The values are given in the order of the command's parameters, start before end, as
        // addCommand declares them. For these commands cmd->text is the name of the procedure.
        QVariantList args = DataEnv::bindArgs(*cmd, {r.start, r.end});
        return Procedures::call(c, cmd->text, args).rows;
    };
}

QString dateTimeText(const QDateTime &d)
{
    // Fractions of a second are dropped. That fits the ranges here, whose end is counted in whole
    // seconds.
    return d.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A procedure kind: the range as two date-time texts, then the kind's own values.
ReportKinds::KindQuery viaProcedure(const QString &name, bool withRegion)
{
    // The region goes third because psReport and psDetailReport read it as argument 2. The other
    // procedure called this way takes the range alone.
    return [name, withRegion](Connection &c, const KindRequest &r) {
        QVariantList args{dateTimeText(r.start), dateTimeText(r.end)};
        if (withRegion)
            args << r.kindText;
        return Procedures::call(c, name, args).rows;
    };
}

// A line-list kind: its view over the range, the window's filter after it.
ReportKinds::KindQuery viaView(const QString &view, const QString &dateColumn, const QString &otherColumn,
                               const QString &formColumn)
{
    // Everything is captured by value, since the function outlives this call. The parts must be
    // added in this order, because together they form the statement: the range opens the
    // condition, the filter extends it and the sorting closes it. Bills of the same time are
    // sorted by the other party, then by number, which keeps the lines of one bill together.
    return [=](Connection &c, const KindRequest &r) {
        return ReportKinds::KindStatement(r)
            .text(QStringLiteral("SELECT * FROM ") + view + QStringLiteral(" WHERE "))
            .range(dateColumn)
            .filter()
            .text(QStringLiteral(" ORDER BY \"%1\", %2, \"%3\"")
                      .arg(dateColumn, ReportKinds::sameOrder(c, QLatin1Char('"') + otherColumn + QLatin1Char('"')),
                           formColumn))
            .run(c);
    };
}

// Registers a command for a procedure whose parameters are the two ends of the range. The start's
// name is passed in because the commands do not all spell it alike; the end is EndDate for each.
// The start must be declared first, since viaCommand binds by position.
void addCommand(const QString &name, const QString &procedure, const QString &startName)
{
    DataEnv::addCommand({name, CmdKind::Procedure, procedure,
                         {{startName, ParamType::DateTime}, {QStringLiteral("EndDate"), ParamType::DateTime}}, true});
}

using Col = PrintLayoutServer::DeliveredColumn;

// Writes a delivered layout unless one of that name is present. A row in either table is enough to
// leave it alone, so a layout already in the database is not overwritten.
void seedOne(Connection &c, const QString &name, const std::vector<Col> &cols)
{
    if (c.scalar(QStringLiteral("SELECT RptName FROM FormatRptStyle WHERE RptName = ?"), {name}).isValid()
        || c.scalar(QStringLiteral("SELECT RptName FROM formatrpt WHERE RptName = ?"), {name}).isValid())
        return;
    PrintLayoutServer::writeLayoutRows(c, name, cols);
}

// Turns literals into strings. They hold Chinese column names in UTF-8, which a Latin-1 conversion
// would garble.
QStringList list(std::initializer_list<const char *> names)
{
    QStringList out;
    for (const char *n : names)
        out << QString::fromUtf8(n);
    return out;
}
}

// Delivers the print layouts as migration step 2. A layout's name must equal the one in the
// matching kind definition in registerAll, and the column names must equal those the kind's query
// returns. Since seedOne skips names that are present, changing a layout here does not reach a
// database that already has it.
void WholesaleKindsServer::seedLayouts(Connection &c)
{
    // 生产厂商 is not a column of the query itself; inBaseUnits adds it as a copy of 生产厂家. The
    // returned quantity and amount are in the result but not in this layout.
    seedOne(c, QStringLiteral("批发销售报表(按药品汇总)"),
            {{"药品编码", 1100, 'L', 'S'}, {"药品名称", 1800, 'L', 'S'}, {"药品类别", 900, 'L', 'Y'}, {"单位", 500, 'C', 'Y'},
             {"规格", 1000, 'L', 'Y'}, {"生产厂商", 1500, 'L', 'Y'}, {"批发数量", 900, 'R', 'Y'}, {"批发金额", 1100, 'R', 'Y'},
             {"实际批发数量", 1000, 'R', 'Y'}, {"实际批发金额", 1200, 'R', 'Y'}});
    seedOne(c, QStringLiteral("批发销售报表(按类别汇总)"),
            {{"类别编码", 1000, 'L', 'S'}, {"类别名称", 1600, 'L', 'S'}, {"批发金额", 1300, 'R', 'Y'},
             {"批发退货金额", 1300, 'R', 'Y'}, {"实际批发金额", 1300, 'R', 'Y'}});
    seedOne(c, QStringLiteral("批发销售报表(按客户汇总)"),
            {{"客户编码", 1000, 'L', 'S'}, {"客户名称", 2000, 'L', 'S'}, {"批发金额", 1300, 'R', 'Y'},
             {"批发退货金额", 1300, 'R', 'Y'}, {"实际批发金额", 1300, 'R', 'Y'}});
    // 销售员姓名 is the second name batchSaleBySaler gives the user's name.
    seedOne(c, QStringLiteral("批发销售报表(按销售员汇总)"),
            {{"销售员编码", 1000, 'L', 'S'}, {"销售员姓名", 1200, 'L', 'S'}, {"销售金额", 1300, 'R', 'Y'},
             {"销售退货金额", 1300, 'R', 'Y'}, {"实际销售金额", 1300, 'R', 'Y'}});
    seedOne(c, QStringLiteral("批发销售明细报表"),
            {{"销售日期", 1900, 'C', 'S'}, {"购货单位", 1600, 'L', 'S'}, {"药品编码", 1000, 'L', 'N'},
             {"药品名称", 1600, 'L', 'S'}, {"通用名称", 1400, 'L', 'N'}, {"剂型", 600, 'L', 'N'}, {"规格", 900, 'L', 'Y'},
             {"单位", 500, 'C', 'Y'}, {"生产企业", 1400, 'L', 'N'}, {"生产批号", 1000, 'L', 'Y'}, {"有效期至", 1100, 'C', 'N'},
             {"销售价格", 900, 'R', 'Y'}, {"销售数量", 900, 'R', 'Y'}, {"销售金额", 1100, 'R', 'Y'},
             {"现金销售金额", 1100, 'R', 'Y'}, {"挂帐销售金额", 1100, 'R', 'Y'}, {"销售员", 800, 'L', 'Y'},
             {"销售货位", 900, 'L', 'N'}, {"备注", 1200, 'L', 'N'}});
    // The split into cash and account is missing because the view behind this list holds sales on
    // account only, where the whole amount would stand in one of the two columns.
    seedOne(c, QStringLiteral("批发挂帐销售明细报表"),
            {{"销售日期", 1900, 'C', 'S'}, {"购货单位", 1600, 'L', 'S'}, {"药品编码", 1000, 'L', 'N'},
             {"药品名称", 1600, 'L', 'S'}, {"通用名称", 1400, 'L', 'N'}, {"剂型", 600, 'L', 'N'}, {"规格", 900, 'L', 'Y'},
             {"单位", 500, 'C', 'Y'}, {"生产企业", 1400, 'L', 'N'}, {"生产批号", 1000, 'L', 'Y'}, {"有效期至", 1100, 'C', 'N'},
             {"销售价格", 900, 'R', 'Y'}, {"销售数量", 900, 'R', 'Y'}, {"销售金额", 1100, 'R', 'Y'},
             {"销售员", 800, 'L', 'Y'}, {"销售货位", 900, 'L', 'N'}, {"备注", 1200, 'L', 'N'}});
    seedOne(c, QStringLiteral("批发销售退货明细报表"),
            {{"退货日期", 1900, 'C', 'S'}, {"退货单位", 1600, 'L', 'S'}, {"药品编码", 1000, 'L', 'N'},
             {"药品名称", 1600, 'L', 'S'}, {"剂型", 600, 'L', 'N'}, {"规格", 900, 'L', 'Y'}, {"单位", 500, 'C', 'Y'},
             {"生产企业", 1400, 'L', 'N'}, {"生产批号", 1000, 'L', 'Y'}, {"有效期至", 1100, 'C', 'N'},
             {"退货价格", 900, 'R', 'Y'}, {"退货数量", 900, 'R', 'Y'}, {"退货金额", 1100, 'R', 'Y'},
             {"退货员", 800, 'L', 'Y'}, {"退货货位", 900, 'L', 'N'}, {"备注", 1200, 'L', 'N'}});
    seedOne(c, QStringLiteral("配送结算报表"),
            {{"客户名称", 2200, 'L', 'S'}, {"批发金额", 1400, 'R', 'Y'}, {"退货金额", 1400, 'R', 'Y'},
             {"实际批发金额", 1400, 'R', 'Y'}, {"备注", 1800, 'L', 'Y'}});
    // The query also returns the kind and the time of each bill. The layout leaves them out, so on
    // paper a return is recognised by its amount of 0 and its negative real amount.
    seedOne(c, QStringLiteral("配送明细报表"),
            {{"客户名称", 2200, 'L', 'S'}, {"单号", 1600, 'L', 'S'}, {"金额", 1400, 'R', 'Y'}, {"实际金额", 1400, 'R', 'Y'},
             {"备注", 1800, 'L', 'Y'}});
    seedOne(c, QStringLiteral("批发订货报表(按药品汇总)"),
            {{"药品编码", 1100, 'L', 'S'}, {"药品名称", 1800, 'L', 'S'}, {"药品类别", 900, 'L', 'Y'},
             {"生产厂家", 1500, 'L', 'Y'}, {"单位", 500, 'C', 'Y'}, {"规格", 1000, 'L', 'Y'}, {"订货数量", 900, 'R', 'Y'},
             {"订货金额", 1100, 'R', 'Y'}, {"销售数量", 900, 'R', 'Y'}, {"销售金额", 1100, 'R', 'Y'}});
    seedOne(c, QStringLiteral("批发订货报表(按类别汇总)"),
            {{"类别编码", 1000, 'L', 'S'}, {"类别名称", 1600, 'L', 'S'}, {"订货金额", 1300, 'R', 'Y'},
             {"销售金额", 1300, 'R', 'Y'}});
    seedOne(c, QStringLiteral("批发订货报表(按批发客户汇总)"),
            {{"客户编码", 1000, 'L', 'S'}, {"客户名称", 2000, 'L', 'S'}, {"订货金额", 1300, 'R', 'Y'},
             {"销售金额", 1300, 'R', 'Y'}});
    // The query delivers the drug's code and specification as well, but they are not part of this
    // layout.
    seedOne(c, QStringLiteral("批发订货报表(按批发客户明细)"),
            {{"批发客户编码", 1100, 'L', 'S'}, {"批发客户名称", 1800, 'L', 'S'}, {"药品名称", 1800, 'L', 'S'},
             {"药品类别", 900, 'L', 'Y'}, {"生产厂家", 1500, 'L', 'Y'}, {"单位", 500, 'C', 'Y'},
             {"订货数量", 900, 'R', 'Y'}, {"订货金额", 1100, 'R', 'Y'}, {"销售数量", 900, 'R', 'Y'},
             {"销售金额", 1100, 'R', 'Y'}});
}

// Enters everything the wholesale reports need. The strings tie the parts together: a kind names a
// command or a procedure, a command names a procedure, and a line list names a view from step 1.
// Renaming one means changing each place that refers to it.
void WholesaleKindsServer::registerAll()
{
    // The steps build on one another: step 4 drops the line index that step 3 creates and puts one
    // on MinConvert in its place, so their numbers must keep this order.
    Migrations::add(Sub, 1, QString::fromUtf8(ViewsV1));
    Migrations::add(Sub, 2, seedLayouts);
    Migrations::add(Sub, 3, QString::fromUtf8(IndexesV3));
    Migrations::add(Sub, 4, QString::fromUtf8(IndexesV4));

    // These are the names that viaProcedure and the commands below pass to Procedures::call.
    Procedures::add(QStringLiteral("hsp_RptBatchByMedi"), batchByMedi);
    Procedures::add(QStringLiteral("hsp_RptBatchByClass"), batchByClass);
    Procedures::add(QStringLiteral("hsp_RptBatchByClient"), batchByClient);
    Procedures::add(QStringLiteral("hsp_RptBatchSaleBySaler"), batchSaleBySaler);
    Procedures::add(QStringLiteral("hsp_RptPsReport"), psReport);
    Procedures::add(QStringLiteral("hsp_RptPsDetailReport"), psDetailReport);
    // The four order procedures share one function and differ only in the grouping, which decides
    // the key of a row and its columns.
    Procedures::add(QStringLiteral("hsp_RptBSOrderByMedi"), [](Connection &c, QVariantList &args) {
        return ProcResult::withRows(ordersAgainstSales(c, args, OrderGroup::Medi));
    });
    Procedures::add(QStringLiteral("hsp_RptBSOrderByClass"), [](Connection &c, QVariantList &args) {
        return ProcResult::withRows(ordersAgainstSales(c, args, OrderGroup::Class));
    });
    Procedures::add(QStringLiteral("hsp_RptBSOrderByClient"), [](Connection &c, QVariantList &args) {
        return ProcResult::withRows(ordersAgainstSales(c, args, OrderGroup::Client));
    });
    Procedures::add(QStringLiteral("hsp_RptBSOrderByClientDetail"), [](Connection &c, QVariantList &args) {
        return ProcResult::withRows(ordersAgainstSales(c, args, OrderGroup::ClientMedi));
    });

    // The name of the start parameter for most of the commands; the two order commands by client
    // write it with a small first letter.
    const QString start = QStringLiteral("StartDate");
    addCommand(QStringLiteral("RptBatchByMedi"), QStringLiteral("hsp_RptBatchByMedi"), start);
    addCommand(QStringLiteral("RptBatchByClass"), QStringLiteral("hsp_RptBatchByClass"), start);
    addCommand(QStringLiteral("RptBatchByClient"), QStringLiteral("hsp_RptBatchByClient"), start);
    addCommand(QStringLiteral("RptBSOrderByMedi"), QStringLiteral("hsp_RptBSOrderByMedi"), start);
    // Note the small b in the command's name. Kind 62 looks the command up by this same spelling,
    // while the procedure has a capital B.
    addCommand(QStringLiteral("RptBSOrderbyClass"), QStringLiteral("hsp_RptBSOrderByClass"), start);
    addCommand(QStringLiteral("RptBSOrderByClient"), QStringLiteral("hsp_RptBSOrderByClient"), QStringLiteral("startDate"));
    addCommand(QStringLiteral("RptBSOrderByClientDetail"), QStringLiteral("hsp_RptBSOrderByClientDetail"),
               QStringLiteral("startDate"));

    // Despite their names, these lists hold quantities and prices as well as amounts. Each entry
    // is the name of a column that the kind's query returns, so a renamed column has to be changed
    // here too.
    const QStringList moneyByMedi = list({"批发数量", "批发金额", "批发退货数量", "批发退货金额", "实际批发数量", "实际批发金额"});
    const QStringList moneyBatch = list({"批发金额", "批发退货金额", "实际批发金额"});
    const QStringList moneySaler = list({"销售金额", "销售退货金额", "实际销售金额"});
    const QStringList moneyLines = list({"销售价格", "销售数量", "销售金额", "现金销售金额", "挂帐销售金额"});
    const QStringList moneyReturns = list({"退货价格", "退货数量", "退货金额"});
    const QStringList moneyOrders = list({"订货数量", "订货金额", "销售数量", "销售金额"});
    // Shared by the kinds whose range has a time of day at both ends. The list of returned lines
    // is the one kind here that uses whole days.
    const RangeRule both = RangeRule::DateTime;
    // The longest path of the three: the kind finds the command, the command names
    // hsp_RptBatchByMedi, and that procedure is called with the range as date-time values.
    ReportKinds::define(551, {viaCommand(QStringLiteral("RptBatchByMedi")), moneyByMedi, both,
                              QStringLiteral("RptBatchByMedi"), QStringLiteral("批发销售报表(按药品汇总)")});
    ReportKinds::define(552, {viaCommand(QStringLiteral("RptBatchByClass")), moneyBatch, both,
                              QStringLiteral("RptBatchByClass"), QStringLiteral("批发销售报表(按类别汇总)")});
    ReportKinds::define(553, {viaCommand(QStringLiteral("RptBatchByClient")), moneyBatch, both,
                              QStringLiteral("RptBatchByClient"), QStringLiteral("批发销售报表(按客户汇总)")});
    // There is no command for this report, so it calls the procedure directly and hands over the
    // range as two texts.
    ReportKinds::define(554, {viaProcedure(QStringLiteral("hsp_RptBatchSaleBySaler"), false), moneySaler, both,
                              QStringLiteral("RptBatchSaleBySaler"), QStringLiteral("批发销售报表(按销售员汇总)")});
    // The three column names are the date the range is tested on, the other party for sorting, and
    // the bill number. All must be columns of the view.
    ReportKinds::define(555, {viaView(QStringLiteral("VBRowBatchsale"), QStringLiteral("销售日期"), QStringLiteral("购货单位"),
                                      QStringLiteral("单号")),
                              moneyLines, both, QStringLiteral("RptBatchSaleD"), QStringLiteral("批发销售明细报表")});
    // This list names its three figures itself, because moneyLines includes the cash and account
    // columns, which this view does not have.
    ReportKinds::define(559, {viaView(QStringLiteral("VBRowBatchsaleGZ"), QStringLiteral("销售日期"), QStringLiteral("购货单位"),
                                      QStringLiteral("单号")),
                              list({"销售价格", "销售数量", "销售金额"}), both, QStringLiteral("RptBatchSaleGzD"),
                              QStringLiteral("批发挂帐销售明细报表")});
    // Returns by whole days: the last day counts to its end.
    ReportKinds::define(556, {viaView(QStringLiteral("VBRowBSTHByDetail"), QStringLiteral("退货日期"), QStringLiteral("退货单位"),
                                      QStringLiteral("退货单号")),
                              moneyReturns, RangeRule::WholeDays, QStringLiteral("RptBatchTHSaleD"),
                              QStringLiteral("批发销售退货明细报表")});
    // The flag makes viaProcedure add the request's kindText, which the procedure reads as the
    // region. The same holds for kind 558.
    ReportKinds::define(557, {viaProcedure(QStringLiteral("hsp_RptPsReport"), true), list({"批发金额", "退货金额", "实际批发金额"}),
                              both, QStringLiteral("RptPsReport"), QStringLiteral("配送结算报表")});
    ReportKinds::define(558, {viaProcedure(QStringLiteral("hsp_RptPsDetailReport"), true), list({"金额", "实际金额"}), both,
                              QStringLiteral("RptPsDetailReport"), QStringLiteral("配送明细报表")});
    ReportKinds::define(61, {viaCommand(QStringLiteral("RptBSOrderByMedi")), moneyOrders, both,
                             QStringLiteral("RptBSOrderByMedi"), QStringLiteral("批发订货报表(按药品汇总)")});
    // The class and client summaries of orders name two amounts only, as ordersAgainstSales gives
    // them no quantity columns.
    ReportKinds::define(62, {viaCommand(QStringLiteral("RptBSOrderbyClass")), list({"订货金额", "销售金额"}), both,
                             QStringLiteral("RptBSOrderByClass"), QStringLiteral("批发订货报表(按类别汇总)")});
    ReportKinds::define(63, {viaCommand(QStringLiteral("RptBSOrderByClient")), list({"订货金额", "销售金额"}), both,
                             QStringLiteral("RptBSOrderByClient"), QStringLiteral("批发订货报表(按批发客户汇总)")});
    ReportKinds::define(64, {viaCommand(QStringLiteral("RptBSOrderByClientDetail")), moneyOrders, both,
                             QStringLiteral("RptBSOrderByClientDetail"), QStringLiteral("批发订货报表(按批发客户明细)")});
}
