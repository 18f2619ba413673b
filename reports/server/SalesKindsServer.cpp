/*
 * Builds the sales, commission, wholesale and stock reports and registers them as procedures,
 * named commands, schema steps, print layouts and report kinds. A kind's query reaches SQL through
 * a procedure, a command, a view wrapped in a KindStatement, or a direct function; registerAll()
 * wires all of these up. The summaries by drug, class, person and room share one path: a Split
 * names the keys, summed() writes the grouped inner statement and runSummary() joins the names and
 * orders the rows. Other reports finish their figures in C++ after the query, because unit
 * conversion, cost and the spreading of erased fen are worked out there.
 */
#include "SalesKindsServer.h"
#include "MoneySql.h"
#include "Connection.h"
#include "DataEnv.h"
#include "DbError.h"
#include "DataInitTables.h"
#include "Migrations.h"
#include "PeriodSums.h"
#include "PrintLayoutServer.h"
#include "Procedures.h"
#include "ReportKinds.h"
#include "SoldCost.h"

#include <QDate>
#include <QHash>

using ReportKinds::KindDefinition;
using ReportKinds::KindRequest;
using ReportKinds::KindStatement;

namespace {
// Amounts and quantities are stored counts (ten-thousandths). A sale line's
// amount before its discount is price x quantity rounded half up to the fen,
// as the counter rounds it; its discount is that less the line's amount.
QString gross(const QString &line)
{
    // Price and quantity each carry four decimals, so their product carries eight; dividing by
    // 1000000 leaves whole fen and the final 100 brings back four decimals. Price 1.25 and
    // quantity 0.5 give 12500 * 5000 = 62500000, plus 500000 is 63000000, then 63, then 6300,
    // which is 0.63. The integer division must come before the last multiplication, or nothing is
    // rounded. The view VBRowSaleByDetail spells out the same formula, so the two have to change
    // together.
    return QStringLiteral("((%1.SalePrice * %1.Quantity + 500000) / 1000000 * 100)").arg(line);
}

// The checked sales' and returns' lines summed by month and by year, per
// drug and unit, for the summary by drug over long ranges. Through a log: the
// counter writes a sale's lines with its check, one page more instead of one
// sums page per drug (kept on the embedded engine only).
PeriodSums::Family saleSums()
{
    // The value names Quantity, Gross and Amount are the columns summed() reads back from the kept
    // rows, and inputs lists the line columns those values are computed from, so a new value needs
    // its source columns there too. Gross uses the same gross() as the single lines: summed() adds
    // and subtracts lines against these totals, and a different rounding would leave odd fen
    // behind.
    return {.table = QStringLiteral("SalePeriodSum"),
            .prefix = QStringLiteral("salesum"),
            .head = QStringLiteral("SaleForm"),
            .headKey = QStringLiteral("SaleFormNo"),
            .date = QStringLiteral("SaleTime"),
            .lines = QStringLiteral("SaleFormDetail"),
            .lineKey = QStringLiteral("SaleFormNo"),
            .inputs = {QStringLiteral("SalePrice"), QStringLiteral("Quantity"), QStringLiteral("Amount")},
            .values = {{QStringLiteral("Quantity"), QStringLiteral("S.Quantity")},
                       {QStringLiteral("Gross"), gross(QStringLiteral("S"))},
                       {QStringLiteral("Amount"), QStringLiteral("S.Amount")}},
            .log = QStringLiteral("SalePeriodLog")};
}

// The counterpart of saleSums() for return lines. A return's amount is taken as stored and no
// discount is worked out for it, so there is no Gross value and no price among the inputs.
// summed() reads both families with the same cover, so their rows speak of the same months.
PeriodSums::Family returnSums()
{
    return {.table = QStringLiteral("SaleTHPeriodSum"),
            .prefix = QStringLiteral("salethsum"),
            .head = QStringLiteral("SaleTHForm"),
            .headKey = QStringLiteral("SaleTHFormNo"),
            .date = QStringLiteral("THTime"),
            .lines = QStringLiteral("SaleTHFormDetail"),
            .lineKey = QStringLiteral("SaleTHFormNo"),
            .inputs = {QStringLiteral("Quantity"), QStringLiteral("Amount")},
            .values = {{QStringLiteral("Quantity"), QStringLiteral("S.Quantity")},
                       {QStringLiteral("Amount"), QStringLiteral("S.Amount")}},
            .log = QStringLiteral("SaleTHPeriodLog")};
}

// The line lists of retail sales and returns, checked bills only; the
// commission lines by sale price (drugs with a commission rate, a percentage
// of the amount, rounded to the fen); the gifts handed out.
const char *const ViewsV1 = R"SQL(
CREATE VIEW VBRowSaleByDetail AS
SELECT F.SaleFormNo AS "销售单号", D.MediID AS "药品编码", M.MediName AS "药品名称", M.MediName AS "通用名称",
       COALESCE(M.Spec, '') AS "规格", COALESCE(T.TypeName, '') AS "剂型", COALESCE(U.UnitName, '') AS "单位",
       COALESCE(FA.FactoryName, '') AS "生产厂商", COALESCE(M.AllowNo, '') AS "批准文号", D.BatchNo AS "药品批号",
       (SELECT MIN(S.usefuldate) FROM Stock S WHERE S.StockID = D.StockID AND S.MediID = D.MediID
         AND S.BatchNo = D.BatchNo) AS "有效期",
       F.SaleTime AS "销售时间", D.SalePrice AS "零售价", D.Quantity AS "销售数量", D.ZpQuan AS "赠品数量",
       ((D.SalePrice * D.Quantity + 500000) / 1000000 * 100) AS "应收金额",
       ((D.SalePrice * D.Quantity + 500000) / 1000000 * 100) - D.Amount AS "折扣金额", D.Amount AS "实收金额",
       F.saletype AS "销售方式", COALESCE(SU.UserName, D.SalerID) AS "销售员", COALESCE(SL.StockName, D.StockID) AS "销售货位",
       F.Hyid AS "会员编号"
FROM SaleForm F
INNER JOIN SaleFormDetail D ON D.SaleFormNo = F.SaleFormNo
INNER JOIN MediInfo M ON M.MediID = D.MediID
LEFT JOIN MediType T ON T.TypeID = M.TypeID
LEFT JOIN MediUnit U ON U.UnitID = D.UnitID
LEFT JOIN Factory FA ON FA.FactoryID = M.FactID
LEFT JOIN Users SU ON SU.UserID = D.SalerID
LEFT JOIN StockList SL ON SL.StockID = D.StockID
WHERE F.CheckerID <> '';
CREATE VIEW VBRowSaleThByDetail AS
SELECT F.SaleTHFormNo AS "退货单号", F.SaleFormNo AS "销售单号", D.MediID AS "药品编码", M.MediName AS "药品名称",
       COALESCE(M.Spec, '') AS "规格", COALESCE(U.UnitName, '') AS "单位", COALESCE(FA.FactoryName, '') AS "生产厂商",
       D.BatchNo AS "药品批号", F.THTime AS "退货时间", D.THPrice AS "退货价", D.Quantity AS "退货数量",
       D.ZpQuan AS "赠品数量", D.Amount AS "退货金额", COALESCE(SU.UserName, D.THSalerID) AS "退货员",
       COALESCE(SL.StockName, D.THStockID) AS "退货货位", F.Hyid AS "会员编号"
FROM SaleTHForm F
INNER JOIN SaleTHFormDetail D ON D.SaleTHFormNo = F.SaleTHFormNo
INNER JOIN MediInfo M ON M.MediID = D.MediID
LEFT JOIN MediUnit U ON U.UnitID = D.UnitID
LEFT JOIN Factory FA ON FA.FactoryID = M.FactID
LEFT JOIN Users SU ON SU.UserID = D.THSalerID
LEFT JOIN StockList SL ON SL.StockID = D.THStockID
WHERE F.CheckerID <> '';
CREATE VIEW VbrowPriceBlTc AS
SELECT D.SalerID || '-' || COALESCE(SU.UserName, '') AS "销售员", D.MediID AS "药品编码", COALESCE(M.Hwh, '') AS "店内码",
       M.MediName AS "药品名称", COALESCE(M.Spec, '') AS "规格", COALESCE(FA.FactoryName, '') AS "生产厂家",
       COALESCE(U.UnitName, '') AS "单位", D.SalePrice AS "销售价", M.Tcbl AS "提成比例", D.Quantity AS "销售数量",
       D.Amount AS "销售金额", ((D.Amount * M.Tcbl + 50000000) / 100000000 * 100) AS "提成金额", F.SaleTime AS "销售时间"
FROM SaleForm F
INNER JOIN SaleFormDetail D ON D.SaleFormNo = F.SaleFormNo
INNER JOIN MediInfo M ON M.MediID = D.MediID
LEFT JOIN MediUnit U ON U.UnitID = D.UnitID
LEFT JOIN Factory FA ON FA.FactoryID = M.FactID
LEFT JOIN Users SU ON SU.UserID = D.SalerID
WHERE F.CheckerID <> '' AND M.Tcbl <> 0;
CREATE VIEW VBRowZpZcReport AS
SELECT F.BSFormNO AS "赠出单号", F.CheckDate AS "销售日期", D.MediID AS "药品编码", M.MediName AS "药品名称",
       COALESCE(M.Spec, '') AS "规格", COALESCE(U.UnitName, D.UnitID) AS "单位", COALESCE(FA.FactoryName, '') AS "生产厂商",
       D.BatchNo AS "批号", D.Quantity AS "数量", D.BatchPrice AS "单价", D.zpjf AS "积分",
       COALESCE(SL.StockName, D.StockID) AS "赠出库房", COALESCE(OU.UserName, F.UserID) AS "经办人",
       CASE F.Jkfs WHEN 0 THEN '自用方式' WHEN 1 THEN '赠出方式' WHEN 2 THEN '其他方式' ELSE '会员赠出' END AS "使用方式",
       F.Hyid AS "会员编号"
FROM ZpZcForm F
INNER JOIN ZpZcFormDetail D ON D.BSFormNO = F.BSFormNO
INNER JOIN MediInfo M ON M.MediID = D.MediID
LEFT JOIN MediUnit U ON U.UnitID = D.UnitID
LEFT JOIN Factory FA ON FA.FactoryID = M.FactID
LEFT JOIN StockList SL ON SL.StockID = D.StockID
LEFT JOIN Users OU ON OU.UserID = F.UserID
WHERE F.CheckerID <> '';
CREATE INDEX IX_ZpZcForm_CheckDate ON ZpZcForm (CheckDate);
)SQL";

// Sales less discounts and returns of a range [start, before), in one
// statement: checked sale lines, checked return lines and (when the kind
// shows it) the checked sale headers' erased fen, each summed per key.
// `keys` gives each branch's two key expressions (sale line D/F, return line
// D/F, sale header F).
struct Split {
    // Has to alias its two expressions as k1 and k2: it heads the first SELECT of the union, which
    // gives the columns their names, and the outer statement groups by those names. The return and
    // erase keys are matched by position alone and need no aliases, but must give the same two
    // keys in the same order.
    QString saleKeys;
    QString returnKeys;
    QString eraseKeys;   // empty: the kind has no 抹零金额
    // Inserted directly before WHERE, so a join given here has to end with a space; the same holds
    // for returnJoin.
    QString saleJoin;    // extra joins of the line branches (e.g. the drug)
    QString returnJoin;
    // Requires the keys to be exactly drug and unit, because the kept sums hold no finer or other
    // key. The path through those sums has no branch for erased fen, so a Split with this flag
    // leaves eraseKeys empty.
    bool byDrug = false; // keyed by drug and unit: long ranges read the month and year sums
};

// PostgreSQL widens the SUM of a BIGINT to NUMERIC; the cast brings the total back to a whole
// BIGINT, so that it is read as a stored count on both engines.
QString sumCast(const char *expr)
{
    return QStringLiteral("CAST(SUM(%1) AS BIGINT)").arg(QString::fromLatin1(expr));
}

// The signed lines of sales and of returns from `start` to before `before`.
QString saleLines(const Split &s, const QString &sign, QVariantList &args, const QDateTime &start, const QDateTime &before)
{
    // Two ranges are appended because the statement below has two pairs of marks, sales first and
    // returns second. The values are bound by position, so they must be appended in the order in
    // which the text is joined to the rest of the statement.
    args << start << before << start << before;
    // Both branches give the same nine columns: two keys, the line count n, three sale figures,
    // two return figures and the erased fen, with zeros where a branch has nothing to say. The
    // sign goes in front of the finished gross figure, so a line taken off cancels exactly what it
    // added: a line of gross 37.05 and amount 35.00 gives 370500 and 20500, and with "-" it gives
    // -370500 and -20500.
    return QStringLiteral("SELECT %1, %2 1 AS n, %2 D.Quantity AS sq, %2 %3 AS sg, %2 (%3 - D.Amount) AS sd, 0 AS rq, "
                          "0 AS ra, 0 AS em FROM SaleForm F INNER JOIN SaleFormDetail D ON D.SaleFormNo = F.SaleFormNo %4"
                          "WHERE F.SaleTime >= ? AND F.SaleTime < ? AND F.CheckerID <> '' "
                          "UNION ALL "
                          "SELECT %5, %2 1, 0, 0, 0, %2 D.Quantity, %2 D.Amount, 0 "
                          "FROM SaleTHForm F INNER JOIN SaleTHFormDetail D ON D.SaleTHFormNo = F.SaleTHFormNo %6"
                          "WHERE F.THTime >= ? AND F.THTime < ? AND F.CheckerID <> '' ")
        .arg(s.saleKeys, sign, gross(QStringLiteral("D")), s.saleJoin, s.returnKeys, s.returnJoin);
}

// Writes the inner statement with one row per key pair and appends its bound values to `args`. It
// works either from the kept month and year sums corrected by single lines, or straight from the
// lines of the range; both ways give the same column names, so runSummary() need not know which
// was taken.
QString summed(const Connection &c, const Split &s, QVariantList &args, const QDateTime &start, const QDateTime &before)
{
    const QString outer = QStringLiteral("SELECT t.k1 AS k1, t.k2 AS k2, %1 AS sq, %2 AS sg, %3 AS sd, %4 AS rq, %5 AS ra, "
                                         "%6 AS em FROM (")
                              .arg(sumCast("t.sq"), sumCast("t.sg"), sumCast("t.sd"), sumCast("t.rq"), sumCast("t.ra"),
                                   sumCast("t.em"));
    // The kept sums are considered for a Split by drug and unit alone, and then only where the
    // store has them. When they are absent, or no cover is found for the range, control falls
    // through to the plain statement below, which is correct for any range.
    const bool kept = s.byDrug && PeriodSums::kept(c, saleSums());
    if (const std::optional<PeriodSums::Cover> cover = kept ? PeriodSums::cover(start, before) : std::nullopt) {
        // The month and year sums, and the lines between the range's ends and
        // the month starts nearest to them. A drug whose lines are all taken
        // off is left out.
        QString sql = outer + QStringLiteral("SELECT P.MediID AS k1, P.UnitID AS k2, P.LineCount AS n, P.Quantity AS sq, "
                                             "P.Gross AS sg, P.Gross - P.Amount AS sd, 0 AS rq, 0 AS ra, 0 AS em FROM (")
            + PeriodSums::coverRows(saleSums(), *cover, args)
            + QStringLiteral(") P UNION ALL SELECT R.MediID, R.UnitID, R.LineCount, 0, 0, 0, R.Quantity, R.Amount, 0 FROM (")
            + PeriodSums::coverRows(returnSums(), *cover, args) + QStringLiteral(") R ");
        // A piece is a stretch of time by which the cover differs from the asked range. If the
        // cover begins on the 1st and the range on the 3rd, the lines of the 1st and 2nd come as a
        // piece to take off, with the sign "-"; a stretch the cover leaves out comes as a piece to
        // add.
        for (const PeriodSums::Cover::Piece &p : cover->pieces)
            sql += QStringLiteral("UNION ALL ") + saleLines(s, p.add ? QString() : QStringLiteral("-"), args, p.from, p.before);
        // n counts lines with their sign, so it tells whether anything of the drug is left. A drug
        // sold once, on a day outside the range but inside a covered month, has 1 from the sums
        // and -1 from the piece: the total is 0 and the row goes. Testing the amounts instead
        // would also drop drugs that really were sold for nothing.
        return sql + QStringLiteral(") t GROUP BY t.k1, t.k2 HAVING SUM(t.n) > 0");
    }
    // No HAVING is needed on this path, since nothing is taken off and a group exists only because
    // a row of the range made it.
    QString sql = outer + saleLines(s, QString(), args, start, before);
    // Erased fen belong to the bill's header, so they are read in a branch of their own without
    // the lines. Joined to the lines, a bill of three lines would count its erased fen three
    // times. The seven leading columns after the keys keep their places with zeros, and the range
    // is bound once more because this branch stands last in the text.
    if (!s.eraseKeys.isEmpty()) {
        sql += QStringLiteral("UNION ALL SELECT %1, 0, 0, 0, 0, 0, 0, F.EraseMoney FROM SaleForm F "
                              "WHERE F.SaleTime >= ? AND F.SaleTime < ? AND F.CheckerID <> '' AND F.EraseMoney <> 0 ")
                   .arg(s.eraseKeys);
        args << start << before;
    }
    return sql + QStringLiteral(") t GROUP BY t.k1, t.k2");
}

// The rows in the order of their codes' bytes on both engines (the server's
// own collation would sort them by language rules, and more slowly).
RowSet runSummary(Connection &c, const QVariantList &in, const Split &s, const QString &select, const QString &joins,
                  const QStringList &order)
{
    QVariantList args;
    // summed() fills `args` while it writes the text, so it must run before the query is sent.
    // Argument 0 is the first moment taken and argument 1 becomes the first moment no longer
    // taken, which is why the statements compare with "<" at the end.
    const QString inner = summed(c, s, args, ReportKinds::rangeArg(in, 0), ReportKinds::endArg(in, 1));
    QStringList keys;
    for (const QString &k : order)
        keys << ReportKinds::sameOrder(c, k);
    // The year's sale lines are joined to their bills by parallel workers
    // only when handing a row over from a worker is priced nearer its cost
    // than the server's default: half a million lines then take about two
    // thirds of the time. Set for this report's read alone: a caller's own
    // transaction gets its value back, as its later statements are not the
    // report's.
    const bool tuned = c.engine() == Engine::Postgres && c.inTransaction();
    // The last argument `true` of set_config limits a setting to the current transaction, so the
    // tuning is tried only when one is open. The old value is read first, as the text set_config
    // takes back afterwards.
    QVariant cost;
    if (tuned) {
        cost = c.scalar(QStringLiteral("SELECT current_setting('parallel_tuple_cost')"));
        c.query(QStringLiteral("SELECT set_config('parallel_tuple_cost', '0.01', true)"));
    }
    // The inner statement is known as x here, and the callers' select lists, joins and order keys
    // refer to x.k1, x.k2 and the x figures by that name. The inner statement holds all the marks,
    // so `args` needs nothing added for the outer part.
    RowSet rs = c.query(QStringLiteral("SELECT %1 FROM (%2) x %3 ORDER BY %4").arg(select, inner, joins, keys.join(QStringLiteral(", "))),
                        args);
    if (tuned)
        c.query(QStringLiteral("SELECT set_config('parallel_tuple_cost', ?, true)"), {cost});
    return rs;
}

// The trailing space matters: saleLines() puts WHERE straight after this text. As an inner join it
// also leaves out lines whose drug has no row in MediInfo.
const QString DrugJoin = QStringLiteral("INNER JOIN MediInfo M ON M.MediID = D.MediID ");

// One row per drug and unit, so a drug sold by the box and by the strip has two rows and their
// quantities are never mixed. The net figures are derived in the outer select: gross 100.00,
// discount 5.00 and returns 10.00 give a net amount of 85.00. The left joins keep a drug on the
// report, with empty names, when its master data is gone.
ProcResult hsp_RptSaleByMedi(Connection &c, QVariantList &args)
{
    // The final `true` allows the kept month and year sums, which these two keys match. No erase
    // keys are given, as a bill's erased fen have no drug.
    const Split s{QStringLiteral("D.MediID AS k1, D.UnitID AS k2"), QStringLiteral("D.MediID, D.UnitID"), QString(), {}, {}, true};
    return ProcResult::withRows(runSummary(
        c, args, s,
        QStringLiteral("x.k1 AS \"药品编码\", COALESCE(M.MediName, '') AS \"药品名称\", COALESCE(C.ClassName, '') AS \"药品类别\", "
                       "COALESCE(M.Spec, '') AS \"规格\", COALESCE(U.UnitName, '') AS \"单位\", "
                       "COALESCE(FA.FactoryName, '') AS \"生产厂商\", x.sq AS \"销售数量\", x.sg AS \"销售金额\", "
                       "x.sd AS \"折扣金额\", x.rq AS \"销售退货数量\", x.ra AS \"销售退货金额\", "
                       "x.sq - x.rq AS \"实际销售数量\", x.sg - x.sd - x.ra AS \"实际销售金额\", "
                       "COALESCE(C.ClassName, '') AS ClsName, COALESCE(U.UnitName, '') AS UnitName"),
        QStringLiteral("LEFT JOIN MediInfo M ON M.MediID = x.k1 LEFT JOIN MediClass C ON C.ClassID = M.ClassID "
                       "LEFT JOIN MediUnit U ON U.UnitID = x.k2 LEFT JOIN Factory FA ON FA.FactoryID = M.FactID"),
        {QStringLiteral("x.k1"), QStringLiteral("x.k2")}));
}

// The class is not on the sale line, so both line branches join the drug to find it. Drugs without
// a class, whether NULL or empty, fall together under the empty code and show an empty class name.
// The second key is a constant, which leaves one row per class.
ProcResult hsp_RptSaleByClass(Connection &c, QVariantList &args)
{
    const Split s{QStringLiteral("COALESCE(M.ClassID, '') AS k1, '' AS k2"), QStringLiteral("COALESCE(M.ClassID, ''), ''"),
                  QString(), DrugJoin, DrugJoin};
    return ProcResult::withRows(runSummary(
        c, args, s,
        QStringLiteral("x.k1 AS \"类别编码\", COALESCE(C.ClassName, '') AS \"类别名称\", x.sg AS \"销售金额\", "
                       "x.sd AS \"折扣金额\", x.ra AS \"销售退货金额\", x.sg - x.sd - x.ra AS \"实际销售金额\""),
        QStringLiteral("LEFT JOIN MediClass C ON C.ClassID = x.k1"), {QStringLiteral("x.k1")}));
}

// Operators and salespeople: the erased fen of a bill count with the bill's
// operator; a salesperson's are spread over the bill's lines (hsp_RptSaleBySaler).
RowSet byPerson(Connection &c, const QVariantList &args, const Split &s, const QString &code, const QString &name)
{
    // Shared by the reports per operator and per salesperson; they differ in their Split and in
    // the two column titles. For a Split without erase keys the erased fen are 0 here, and
    // hsp_RptSaleBySaler fills them in afterwards, finding the columns by these titles.
    return runSummary(c, args, s,
                      QStringLiteral("x.k1 AS \"%1\", COALESCE(P.UserName, '') AS \"%2\", x.sg AS \"销售金额\", "
                                     "x.sd AS \"折扣金额\", x.em AS \"抹零金额\", x.ra AS \"销售退货金额\", "
                                     "x.sg - x.sd - x.em - x.ra AS \"实际销售金额\"")
                          .arg(code, name),
                      QStringLiteral("LEFT JOIN Users P ON P.UserID = x.k1"), {QStringLiteral("x.k1")});
}

ProcResult hsp_RptSaleByOper(Connection &c, QVariantList &args)
{
    // Sales, returns and erased fen are each credited to the operator on their own bill's header.
    // A return therefore counts against whoever entered the return, who may be another person than
    // the operator of the sale.
    const Split s{QStringLiteral("F.UserID AS k1, '' AS k2"), QStringLiteral("F.UserID, ''"), QStringLiteral("F.UserID, ''"),
                  {}, {}};
    return ProcResult::withRows(byPerson(c, args, s, QStringLiteral("操作员编码"), QStringLiteral("操作员姓名")));
}

// The erased fen of the range's checked bills spread over each bill's lines
// by their amounts (the last line the rest), per salesperson of the line: a
// bill's 抹零 is its sellers', each his own share.
QHash<QString, Money> erasedBySaler(Connection &c, const QDateTime &start, const QDateTime &before)
{
    // The order is part of the method: the loop below finds a bill as a run of neighbouring rows,
    // so rows of one bill must stand together, and DetailID settles which line comes last and
    // takes the rest. Bills without erased fen are left out since they have nothing to spread.
    const RowSet rs = c.query(QStringLiteral("SELECT F.SaleFormNo, F.EraseMoney, D.SalerID, D.Amount "
                                             "FROM SaleForm F INNER JOIN SaleFormDetail D ON D.SaleFormNo = F.SaleFormNo "
                                             "WHERE F.SaleTime >= ? AND F.SaleTime < ? AND F.CheckerID <> '' "
                                             "AND F.EraseMoney <> 0 ORDER BY F.SaleFormNo, D.DetailID"),
                              {start, before});
    QHash<QString, Money> out;
    for (int first = 0; first < rs.count();) {
        int last = first;
        // Moves `last` to the final row of the bill that begins at `first`. The bound is tested
        // before the next row is read, so the last bill of the result ends cleanly; an empty
        // result never enters the outer loop.
        while (last + 1 < rs.count() && rs.value(last + 1, 0) == rs.value(first, 0))
            ++last;
        QVector<__int128> weights;
        for (int r = first; r <= last; ++r)
            weights << Money::fromStored(rs.value(r, 3)).raw();
        // One share comes back per weight, in the same order, so row r of the bill owns share r -
        // first. An erased 0.40 over lines of 30.00 and 10.00 gives 0.30 and 0.10. A salesperson
        // with several lines or bills collects the shares in the same hash entry.
        const QVector<Money> shares = SoldCost::spread(Money::fromStored(rs.value(first, 1)), weights);
        for (int r = first; r <= last; ++r)
            out[rs.value(r, 2).toString()] += shares.at(r - first);
        first = last + 1;
    }
    return out;
}

// Runs the common summary per salesperson first and then puts the erased fen on top, since a bill
// can have several sellers and SQL would have to divide the fen among them. Returns count with the
// salesperson on the return line.
ProcResult hsp_RptSaleBySaler(Connection &c, QVariantList &args)
{
    const Split s{QStringLiteral("D.SalerID AS k1, '' AS k2"), QStringLiteral("D.THSalerID, ''"), QString(), {}, {}};
    const RowSet rs = byPerson(c, args, s, QStringLiteral("销售员编码"), QStringLiteral("销售员姓名"));
    // Uses the same range and the same checked condition as the sale lines of the summary, so a
    // salesperson who has a share here also has a row there and no share is lost. A change to one
    // condition must be made in the other.
    const QHash<QString, Money> erased = erasedBySaler(c, ReportKinds::rangeArg(args, 0), ReportKinds::endArg(args, 1));
    if (erased.isEmpty())
        return ProcResult::withRows(rs);
    const int code = rs.columnIndex(QStringLiteral("销售员编码"));
    const int erase = rs.columnIndex(QStringLiteral("抹零金额"));
    const int net = rs.columnIndex(QStringLiteral("实际销售金额"));
    QVector<QVector<QVariant>> rows;
    rows.reserve(rs.count());
    for (int r = 0; r < rs.count(); ++r) {
        QVector<QVariant> row = rs.row(r);
        // A salesperson without erased fen has no entry, and value() then gives a zero amount,
        // which leaves the row's figures as they were.
        const Money share = erased.value(row.at(code).toString());
        // The summary left 0 in the erased column and did not take the fen off the net, so both
        // are corrected here: with a net of 95.00 and a share of 0.30 the row shows 0.30 erased
        // and 94.70 net. Doing one without the other would break the sum across the row.
        row[erase] = (Money::fromStored(row.at(erase)) + share).toStored();
        row[net] = (Money::fromStored(row.at(net)) - share).toStored();
        rows << row;
    }
    return ProcResult::withRows(RowSet(rs.columns(), rows));
}

// The room comes from the line, not the bill, so one bill may be split over several rooms.
// Returned goods count with the room on the return line.
ProcResult Lsp_RptSaleByStock(Connection &c, QVariantList &args)
{
    const Split s{QStringLiteral("D.StockID AS k1, '' AS k2"), QStringLiteral("D.THStockID, ''"), QString(), {}, {}};
    return ProcResult::withRows(runSummary(
        c, args, s,
        QStringLiteral("x.k1 AS \"库房编码\", COALESCE(L.StockName, '') AS \"库房名称\", x.sg AS \"销售金额\", "
                       "x.sd AS \"折扣金额\", x.ra AS \"销售退货金额\", x.sg - x.sd - x.ra AS \"实际销售金额\""),
        QStringLiteral("LEFT JOIN StockList L ON L.StockID = x.k1"), {QStringLiteral("x.k1")}));
}

// The day of a stored date-time, comparable with a DATE column on each engine.
QString dayOf(Engine e, const QString &column)
{
    // Cutting off the time lets a registration's end day count in full. SQLite compares these
    // values as text, where a longer text that begins with the same day is the greater one, so a
    // sale at 18:20 on the end day would otherwise fall after that day.
    return e == Engine::Sqlite ? QStringLiteral("SUBSTR(%1, 1, 10)").arg(column) : QStringLiteral("CAST(%1 AS DATE)").arg(column);
}

// Smallest units in one unit of a level of a packaging rule: the levels' own
// quantities multiplied up to it, read once per rule and level. Quantities
// summed in smallest units are converted with it once, so that tablets sold
// line by line add up to whole boxes (each line's own rounded conversion
// would add up its rounding).
class UnitLadder {
public:
    explicit UnitLadder(Connection &c) : m_c(c) {}
    // Multiplies the quantities of the levels above 1 up to the asked level. With 10 tablets to a
    // strip at level 2 and 12 strips to a box at level 3, level 3 gives 120 and level 2 gives 10.
    // Level 1, level 0 or a rule without rows finds nothing to multiply and gives 1, so the
    // caller's quantity stays in smallest units.
    Money minPer(const QString &rule, int level)
    {
        // The separator keeps pairs apart that would otherwise run together: rule "1" at level 12
        // and rule "11" at level 2 are "1/12" and "11/2".
        const QString key = rule + QLatin1Char('/') + QString::number(level);
        if (const auto it = m_cache.constFind(key); it != m_cache.cend())
            return *it;
        Money per = Money::fromInt(1);
        const RowSet lv = m_c.query(QStringLiteral("SELECT Quantity FROM UnitConvertDetail WHERE UnitConvertId = ? "
                                                   "AND Levels > 1 AND Levels <= ? ORDER BY Levels"),
                                    {rule, level});
        for (int i = 0; i < lv.count(); ++i)
            per = per * Money::fromStored(lv.value(i, 0));
        m_cache.insert(key, per);
        return per;
    }

private:
    Connection &m_c;
    // Lives as long as the ladder, and each report makes its own, so a changed packaging rule is
    // seen by the next report without clearing anything.
    QHash<QString, Money> m_cache;
};

// The commission rows of DeductMedi: per salesperson and drug, the checked
// sales of the range that fall within a registration (its start day to its
// end day, an open end read as 2045-01-01), the quantity in the
// registration's unit (the base unit when it names none or a unit outside the
// drug's rule), the commission amount per unit times that quantity. A forced
// registration pays only once its forced quantity is reached.
RowSet deductRows(Connection &c, const QVariantList &in, bool forced)
{
    // Does the work for both commission reports; `forced` picks the registrations, two of the
    // columns and the rule of the forced quantity. SQL adds up the quantities and amounts, and the
    // loop converts units and rounds, so that rounding happens once per row and not once per sale
    // line.
    const QDateTime start = ReportKinds::rangeArg(in, 0), before = ReportKinds::endArg(in, 1);
    const QString day = dayOf(c.engine(), QStringLiteral("F.SaleTime"));
    // RL is the registered unit when the drug's rule has it, BL the rule's base unit used
    // otherwise. Quantities are kept in two sums: q for lines sold in that very unit, and qm, in
    // smallest units, for the others. If the drug has neither unit, the comparison is never true
    // and all its lines go to qm. A sale whose day lies in two registrations of the drug counts in
    // each of them, as the start day is part of the grouping.
    const QString sql = QStringLiteral(
        "SELECT x.SalerID AS salerid, x.SalerID || '-' || COALESCE(SU.UserName, '') AS saler, x.MediID AS mediid, "
        "M.MediName AS mediname, COALESCE(M.Spec, '') AS spec, COALESCE(U.UnitName, '') AS unitname, "
        "COALESCE(FA.FactoryName, '') AS factory, x.DeductMoney AS deduct, x.ControlQuan AS controlquan, x.q AS q, x.a AS a, "
        "x.RuleID AS ruleid, x.RegLevel AS reglevel, x.qm AS qm "
        "FROM (SELECT D.SalerID AS SalerID, D.MediID AS MediID, DM.StartTime AS StartTime, "
        "COALESCE(RL.UnitID, BL.UnitID) AS UnitID, DM.DeductMoney AS DeductMoney, DM.ControlQuan AS ControlQuan, "
        "MI.UnitConvertID AS RuleID, COALESCE(RL.Levels, BL.Levels) AS RegLevel, "
        "CAST(SUM(CASE WHEN D.UnitID = COALESCE(RL.UnitID, BL.UnitID) THEN D.Quantity ELSE 0 END) AS BIGINT) AS q, "
        "CAST(SUM(CASE WHEN D.UnitID = COALESCE(RL.UnitID, BL.UnitID) THEN 0 ELSE D.MinConvert END) AS BIGINT) AS qm, "
        "CAST(SUM(D.Amount) AS BIGINT) AS a "
        "FROM SaleForm F INNER JOIN SaleFormDetail D ON D.SaleFormNo = F.SaleFormNo "
        "INNER JOIN DeductMedi DM ON DM.MediID = D.MediID AND %1 >= DM.StartTime AND %1 <= COALESCE(DM.EndTime, ?) "
        "INNER JOIN MediInfo MI ON MI.MediID = D.MediID "
        "LEFT JOIN UnitConvertDetail RL ON RL.UnitConvertId = MI.UnitConvertID AND RL.UnitID = DM.UnitID "
        "LEFT JOIN UnitConvertDetail BL ON BL.UnitConvertId = MI.UnitConvertID AND BL.IsBase = 1 "
        "WHERE F.SaleTime >= ? AND F.SaleTime < ? AND F.CheckerID <> '' AND DM.ControlType %2 0 "
        "GROUP BY D.SalerID, D.MediID, DM.StartTime, COALESCE(RL.UnitID, BL.UnitID), DM.DeductMoney, DM.ControlQuan, "
        "MI.UnitConvertID, COALESCE(RL.Levels, BL.Levels)) x "
        "INNER JOIN MediInfo M ON M.MediID = x.MediID LEFT JOIN MediUnit U ON U.UnitID = x.UnitID "
        "LEFT JOIN Factory FA ON FA.FactoryID = M.FactID LEFT JOIN Users SU ON SU.UserID = x.SalerID "
        "ORDER BY x.SalerID, x.MediID, x.StartTime")
                            .arg(day, forced ? QStringLiteral("<>") : QStringLiteral("="));
    const RowSet rs = c.query(sql, {QDate(2045, 1, 1), start, before});
    QStringList cols{QStringLiteral("销售员"), QStringLiteral("药品编码"), QStringLiteral("药品名称"),
                     QStringLiteral("规格"),   QStringLiteral("单位"),     QStringLiteral("生产厂商"),
                     QStringLiteral("提成")};
    // These two columns differ between the reports, and the loop below appends its two values
    // under the same test. Both must keep the same order, as a row's values find their columns by
    // position alone.
    if (forced)
        cols << QStringLiteral("强制数量") << QStringLiteral("销售数量");
    else
        cols << QStringLiteral("销售数量") << QStringLiteral("销售金额");
    cols << QStringLiteral("提成金额");
    UnitLadder ladder(c);
    QVector<QVector<QVariant>> rows;
    rows.reserve(rs.count());
    for (int r = 0; r < rs.count(); ++r) {
        const Money deduct = Money::fromStored(rs.value(r, 7));
        const Money control = Money::fromStored(rs.value(r, 8));
        // Starts with what was sold in the registered unit itself and then gains the rest,
        // converted as one total. With 10 tablets to a strip, 2 strips and 25 loose tablets give 2
        // + 25 / 10 = 4.5 strips.
        Money q = Money::fromStored(rs.value(r, 9));
        // Lines sold in another unit than the registered one: their smallest units.
        if (const Money qm = Money::fromStored(rs.value(r, 13)); !qm.isZero())
            q += qm / ladder.minPer(rs.value(r, 11).toString(), rs.value(r, 12).toInt());
        // The rate times the whole quantity, rounded once to the fen: 0.50 a strip for 4.5 strips
        // is 2.25. With a forced quantity of 5 the same row pays nothing but is still listed, so
        // the salesperson sees how far the sales have come; at exactly 5 the whole quantity is
        // paid, not just what exceeds it.
        Money amount = (deduct * q).rounded(2);
        if (forced && q < control)
            amount = Money();
        QVector<QVariant> row{rs.value(r, 1), rs.value(r, 2), rs.value(r, 3), rs.value(r, 4),
                              rs.value(r, 5), rs.value(r, 6), deduct.toStored()};
        if (forced)
            row << control.toStored() << q.toStored();
        else
            row << q.toStored() << rs.value(r, 10).toLongLong();
        row << amount.toStored();
        rows << row;
    }
    return RowSet(cols, rows);
}

// Takes registrations whose ControlType is not 0; hsp_RptMediDeduct takes those where it is 0, so
// a registration with a ControlType appears in exactly one of the two reports.
ProcResult hsp_RptMediDeductSaler(Connection &c, QVariantList &args)
{
    return ProcResult::withRows(deductRows(c, args, true));
}

ProcResult hsp_RptMediDeduct(Connection &c, QVariantList &args)
{
    return ProcResult::withRows(deductRows(c, args, false));
}

// Expiring batches assigned to salespeople, with what each of them sold of
// the batch (checked sales of the range, base units).
ProcResult hsp_RptMediAssign(Connection &c, QVariantList &args)
{
    const QDateTime start = ReportKinds::rangeArg(args, 0), before = ReportKinds::endArg(args, 1);
    // The sales are summed per salesperson, drug and batch before they are joined, so an
    // assignment keeps a single row however many lines were sold. It starts from the assignments:
    // one with no sales shows zeros, and sales of a batch that was not assigned to the seller do
    // not appear. Two assignments of the same batch to the same person would each show the full
    // sales.
    const RowSet rs = c.query(
        QStringLiteral(
            "SELECT A.salerid || '-' || COALESCE(SU.UserName, '') AS saler, A.mediid AS mediid, "
            "M.MediName AS mediname, COALESCE(M.Spec, '') AS spec, COALESCE(BU.UnitName, '') AS unitname, "
            "A.batchno AS batchno, A.usefuldate AS usefuldate, A.basequan AS basequan, "
            "COALESCE(S.qmin, 0) AS qmin, COALESCE(S.a, 0) AS a, M.UnitConvertID AS ruleid, BD.Levels AS baselevel "
            "FROM mediassign A INNER JOIN MediInfo M ON M.MediID = A.mediid "
            "LEFT JOIN UnitConvertDetail BD ON BD.UnitConvertId = M.UnitConvertID AND BD.IsBase = 1 "
            "LEFT JOIN MediUnit BU ON BU.UnitID = BD.UnitID LEFT JOIN Users SU ON SU.UserID = A.salerid "
            "LEFT JOIN (SELECT D.SalerID AS salerid, D.MediID AS mediid, D.BatchNo AS batchno, "
            "CAST(SUM(D.MinConvert) AS BIGINT) AS qmin, CAST(SUM(D.Amount) AS BIGINT) AS a "
            "FROM SaleForm F INNER JOIN SaleFormDetail D ON D.SaleFormNo = F.SaleFormNo "
            "WHERE F.SaleTime >= ? AND F.SaleTime < ? AND F.CheckerID <> '' "
            "GROUP BY D.SalerID, D.MediID, D.BatchNo) S "
            "ON S.salerid = A.salerid AND S.mediid = A.mediid AND S.batchno = A.batchno "
            "ORDER BY A.salerid, A.mediid, A.batchno"),
        {start, before});
    // What each one sold, in base units converted once from the smallest.
    UnitLadder ladder(c);
    QVector<QVector<QVariant>> rows;
    rows.reserve(rs.count());
    for (int r = 0; r < rs.count(); ++r) {
        const Money qmin = Money::fromStored(rs.value(r, 8));
        // Divides the total of smallest units once by the size of the base unit: 250 tablets at
        // 100 to the base unit give 2.5. Nothing sold skips the lookup of the packaging rule.
        const Money sold = qmin.isZero() ? Money() : qmin / ladder.minPer(rs.value(r, 10).toString(), rs.value(r, 11).toInt());
        rows << QVector<QVariant>{rs.value(r, 0), rs.value(r, 1), rs.value(r, 2), rs.value(r, 3), rs.value(r, 4),
                                  rs.value(r, 5), rs.value(r, 6), rs.value(r, 7), sold.toStored(), rs.value(r, 9)};
    }
    return ProcResult::withRows(RowSet({QStringLiteral("销售员"), QStringLiteral("药品编码"), QStringLiteral("药品名称"),
                                        QStringLiteral("规格"), QStringLiteral("单位"), QStringLiteral("批号"),
                                        QStringLiteral("有效期"), QStringLiteral("分配数量"), QStringLiteral("销售数量"),
                                        QStringLiteral("销售金额")},
                                       rows));
}

// Sale prices of every drug: of every priced unit with argument 1, else of
// the base unit.
ProcResult Lsp_SelMediPrice(Connection &c, QVariantList &args)
{
    // An argument other than 1 lists base units. Kind 1001 passes 1 when all units are wanted and
    // an empty list when not.
    const bool every = Procedures::argInt(args, 0) == 1;
    // The choice is bound as a value, so the statement's text is the same either way. With all
    // units, a price whose unit is not in the drug's packaging rule is listed as well, under its
    // unit code if the unit has no name; with base units it drops out, as it has no IsBase to
    // match.
    return ProcResult::withRows(c.query(
        QStringLiteral("SELECT P.MediID AS \"药品编码\", M.MediName AS \"药品名称\", COALESCE(M.Spec, '') AS \"规格\", "
                       "COALESCE(FA.FactoryName, '') AS \"生产厂商\", COALESCE(R.Name, '') AS \"包装\", "
                       "COALESCE(U.UnitName, P.UnitID) AS \"单位\", P.SalePrice AS \"零售价\", P.BatchPrice AS \"批发价\", "
                       "P.BatchPrice1 AS \"参考批发价\", P.BatchPrice2 AS \"会员价\" "
                       "FROM MediPriceInfo P INNER JOIN MediInfo M ON M.MediID = P.MediID "
                       "LEFT JOIN UnitConvertDetail UD ON UD.UnitConvertId = M.UnitConvertID AND UD.UnitID = P.UnitID "
                       "LEFT JOIN UnitConvertForm R ON R.UnitConvertID = M.UnitConvertID "
                       "LEFT JOIN MediUnit U ON U.UnitID = P.UnitID LEFT JOIN Factory FA ON FA.FactoryID = M.FactID "
                       "WHERE ? = 1 OR UD.IsBase = 1 ORDER BY P.MediID, UD.Levels"),
        {every ? 1 : 0}));
}

// The amount of a quantity at a price (stored counts) in SQL: their product
// rounded once, half away from zero, to the fen, as a bill line's amount is.
QString lineAmountSql(const char *quantity, const char *price)
{
    // MoneySql::lineAmount takes the price first and this function the quantity first, so the
    // arguments change places here.
    return MoneySql::lineAmount(QString::fromLatin1(price), QString::fromLatin1(quantity));
}

// Wholesale sales of the range [from, before) per room and line by line, at
// the one cost rule of the profit reports (SoldCost), each figure rounded once.
const char *const BatchLines =
    "FROM BSForm F INNER JOIN BSFormDetail D ON D.BSFormNO = F.BSFormNO INNER JOIN MediInfo M ON M.MediID = D.MediID "
    "LEFT JOIN StockList L ON L.StockID = D.stockid "
    "WHERE F.CreateDate >= ? AND F.CreateDate < ? AND F.CheckerID <> '' ";

// The wholesale cost products SQL cannot give, per key, of the same range.
QHash<QString, SoldCost::Products> batchExtras(Connection &c, const QString &key, const QDateTime &from,
                                               const QDateTime &before)
{
    // The key is an SQL expression and its value, as text, is how a result row finds its extra
    // products. It has to be the same column the caller's own statement groups by or lists: the
    // room for the summary, the line's DetailID for the detail.
    SoldCost::Keys keys;
    keys[SoldCost::WholesaleSale] = {key};
    return SoldCost::extras(c, keys, from, before, true);
}

// Adds the products SQL summed to those worked out apart and turns them into money in one step.
// The sum is made in 128 bits so that it cannot overflow, and before the conversion, so that the
// cost is rounded once and not in two parts. A key without an entry in `extras` gets a default
// Products.
Money batchCost(const QHash<QString, SoldCost::Products> &extras, const QString &key, const QVariant &products)
{
    return SoldCost::amount(static_cast<__int128>(products.toLongLong())
                            + extras.value(key, SoldCost::Products{})[SoldCost::WholesaleSale]);
}

ProcResult Lsp_RptbatchSale(Connection &c, QVariantList &args)
{
    const QDateTime from = ReportKinds::rangeArg(args, 0), before = ReportKinds::endArg(args, 1);
    // Here %1 is the shared FROM and WHERE text, which ends with a space so that GROUP BY may
    // follow directly, and which holds both marks of the range. The cost column is still a sum of
    // raw products, not an amount of money, until batchCost() has converted it.
    const RowSet rs = c.query(
        QStringLiteral("SELECT x.stockid, x.stockname, x.a, x.cost FROM (SELECT D.stockid AS stockid, "
                       "COALESCE(L.StockName, '') AS stockname, CAST(SUM(D.Amount) AS BIGINT) AS a, "
                       "CAST(SUM(%2) AS BIGINT) AS cost %1"
                       "GROUP BY D.stockid, COALESCE(L.StockName, '')) x ORDER BY x.stockid")
            .arg(QString::fromLatin1(BatchLines), SoldCost::productSql(SoldCost::WholesaleSale)),
        {from, before});
    const QHash<QString, SoldCost::Products> extras = batchExtras(c, QStringLiteral("D.stockid"), from, before);
    QVector<QVector<QVariant>> rows;
    rows.reserve(rs.count());
    for (int r = 0; r < rs.count(); ++r) {
        const Money amount = Money::fromStored(rs.value(r, 2));
        const Money cost = batchCost(extras, rs.value(r, 0).toString(), rs.value(r, 3));
        // The margin is taken from the two figures shown, so the row always adds up: 500.00 sold
        // at a cost of 420.00 leaves 80.00.
        rows << QVector<QVariant>{rs.value(r, 0), rs.value(r, 1), amount.toStored(), cost.toStored(),
                                  (amount - cost).toStored()};
    }
    return ProcResult::withRows(RowSet({QStringLiteral("货位"), QStringLiteral("货位名称"), QStringLiteral("批发金额"),
                                        QStringLiteral("成本金额"), QStringLiteral("毛利")},
                                       rows));
}

// Lists the same bill lines as Lsp_RptbatchSale, with the cost worked out per line instead of per
// room. Here each line's cost is converted by itself, while the summary converts a room's total,
// so the lines need not add up to the room to the last fen.
ProcResult Lsp_RptbatchSaledetail(Connection &c, QVariantList &args)
{
    const QDateTime from = ReportKinds::rangeArg(args, 0), before = ReportKinds::endArg(args, 1);
    const RowSet rs = c.query(
        QStringLiteral("SELECT COALESCE(L.StockName, D.stockid) AS \"货位\", F.BSFormNO AS \"批发单号\", "
                       "F.CreateDate AS \"销售日期\", D.MediID AS \"药品编码\", M.MediName AS \"药品名称\", "
                       "COALESCE(M.Spec, '') AS \"规格\", D.BatchNo AS \"批号\", D.BaseConvert AS \"基本数量\", "
                       "D.Amount AS \"批发金额\", M.BaseCostPrice AS \"成本价\", "
                       "%2 AS \"成本金额\", D.DetailID AS line %1"
                       "ORDER BY D.stockid, F.CreateDate, F.BSFormNO, D.DetailID")
            .arg(QString::fromLatin1(BatchLines), SoldCost::productSql(SoldCost::WholesaleSale)),
        {from, before});
    const QHash<QString, SoldCost::Products> extras = batchExtras(c, QStringLiteral("D.DetailID"), from, before);
    // The column `line` carries DetailID for finding the extra products and is not part of the
    // report. It is dropped from the titles and from each row alike, or the values would slip
    // against their titles.
    const int costAt = rs.columnIndex(QStringLiteral("成本金额")), lineAt = rs.columnIndex(QStringLiteral("line"));
    QStringList columns = rs.columns();
    columns.removeAt(lineAt);
    QVector<QVector<QVariant>> rows;
    rows.reserve(rs.count());
    for (int r = 0; r < rs.count(); ++r) {
        QVector<QVariant> row = rs.row(r);
        // Replaces the raw products by the finished cost. This has to come before the removal
        // below, since the lookup needs the line's key; the cost column stands before `line`, so
        // its index stays right either way.
        row[costAt] = batchCost(extras, row.at(lineAt).toString(), row.at(costAt)).toStored();
        row.removeAt(lineAt);
        rows << row;
    }
    return ProcResult::withRows(RowSet(columns, rows));
}

// Stock per room and drug (base units, at base cost) with what left the room
// in the range by checked retail and wholesale sales.
ProcResult Lsp_Rptstockgoodsdetail(Connection &c, QVariantList &args)
{
    const QDateTime start = ReportKinds::rangeArg(args, 0), before = ReportKinds::endArg(args, 1);
    // Stock, retail sales and wholesale sales are each summed to one row per room and drug before
    // they are joined; joining the single rows would multiply the quantities. The stock is what
    // the store holds now, whatever the range, and the range governs just the quantity sold. The
    // list starts from Stock, so a drug sold from a room that has no stock row left is not shown.
    // The range is bound twice, for retail and then for wholesale.
    return ProcResult::withRows(c.query(
        QStringLiteral(
            "SELECT COALESCE(L.StockName, S.StockID) AS \"货位\", S.MediID AS \"药品编码\", M.MediName AS \"药品名称\", "
            "COALESCE(M.Spec, '') AS \"规格\", S.q AS \"库存数量\", M.BaseCostPrice AS \"成本价\", "
            "%1 AS \"库存金额\", COALESCE(R.q, 0) + COALESCE(W.q, 0) AS \"销售数量\" "
            "FROM (SELECT StockID, MediID, CAST(SUM(BaseConvert) AS BIGINT) AS q FROM Stock GROUP BY StockID, MediID) S "
            "INNER JOIN MediInfo M ON M.MediID = S.MediID LEFT JOIN StockList L ON L.StockID = S.StockID "
            "LEFT JOIN (SELECT D.StockID AS StockID, D.MediID AS MediID, CAST(SUM(D.BaseConvert) AS BIGINT) AS q "
            "FROM SaleForm F INNER JOIN SaleFormDetail D ON D.SaleFormNo = F.SaleFormNo "
            "WHERE F.SaleTime >= ? AND F.SaleTime < ? AND F.CheckerID <> '' GROUP BY D.StockID, D.MediID) R "
            "ON R.StockID = S.StockID AND R.MediID = S.MediID "
            "LEFT JOIN (SELECT D.stockid AS StockID, D.MediID AS MediID, CAST(SUM(D.BaseConvert) AS BIGINT) AS q "
            "FROM BSForm F INNER JOIN BSFormDetail D ON D.BSFormNO = F.BSFormNO "
            "WHERE F.CreateDate >= ? AND F.CreateDate < ? AND F.CheckerID <> '' GROUP BY D.stockid, D.MediID) W "
            "ON W.StockID = S.StockID AND W.MediID = S.MediID "
            "ORDER BY S.StockID, S.MediID")
            .arg(lineAmountSql("S.q", "M.BaseCostPrice")),
        {start, before, start, before}));
}

// A kind run through a registered procedure with the range, start first.
ReportKinds::KindQuery procedureKind(const QString &name)
{
    // Captures the name by value, because the query is kept in the kind's definition and runs long
    // after this call has returned. The end is passed on as it was picked: the procedures widen it
    // themselves with endArg(), and widening it here too would take in another second.
    return [name](Connection &c, const KindRequest &r) {
        return Procedures::call(c, name, {r.start, r.end}).rows;
    };
}

// A kind run through a named command with the parameters StartDate and EndDate.
ReportKinds::KindQuery commandKind(const QString &command)
{
    return [command](Connection &c, const KindRequest &r) {
        // The command is looked up at each run and not when the kind is defined, so a missing
        // command shows as a DbError when the report is opened. The command's text is used as a
        // procedure name, so the command has to be of the procedure kind.
        const Command *cmd = DataEnv::command(command);
        if (!cmd)
            throw DbError(QStringLiteral("命令“%1”不存在").arg(command));
        QVariantList args = DataEnv::bindArgs(*cmd, {r.start, r.end});
        return Procedures::call(c, cmd->text, args).rows;
    };
}

// These are the result columns that hold stored counts, matched by title, so a renamed column in a
// query must be renamed here as well. PersonMoney adds the erased fen, which the reports per
// person alone have.
const QStringList SumMoney{QStringLiteral("销售金额"), QStringLiteral("折扣金额"), QStringLiteral("销售退货金额"),
                           QStringLiteral("实际销售金额")};
const QStringList PersonMoney{QStringLiteral("销售金额"), QStringLiteral("折扣金额"), QStringLiteral("抹零金额"),
                              QStringLiteral("销售退货金额"), QStringLiteral("实际销售金额")};

void defineKinds()
{
    using ReportKinds::define;
    // Quantities are stored in ten-thousandths just like amounts, so they belong in the list of
    // money columns; left out, a quantity of 3 would stand as 30000.
    QStringList medi = SumMoney;
    medi << QStringLiteral("销售数量") << QStringLiteral("销售退货数量") << QStringLiteral("实际销售数量");
    define(511, KindDefinition{commandKind(QStringLiteral("RptSaleByMedi")), medi, ReportKinds::RangeRule::DateTime,
                               QStringLiteral("RptSaleByMedi"), QStringLiteral("销售报表(按药品汇总)")});
    define(512, KindDefinition{commandKind(QStringLiteral("RptSaleByClass")), SumMoney, ReportKinds::RangeRule::DateTime,
                               QStringLiteral("RptSaleByClass"), QStringLiteral("销售报表(按类别汇总)")});
    define(513, KindDefinition{commandKind(QStringLiteral("RptSaleByOper")), PersonMoney, ReportKinds::RangeRule::DateTime,
                               QStringLiteral("RptSaleByOper"), QStringLiteral("销售报表(按操作员汇总)")});
    // Goes straight to its procedure, like the kinds after it that have no named command;
    // registerAll() adds commands just for the reports by drug, class and operator.
    define(514, KindDefinition{procedureKind(QStringLiteral("hsp_RptSaleBySaler")), PersonMoney,
                               ReportKinds::RangeRule::DateTime, QStringLiteral("RptSaleBySaler"),
                               QStringLiteral("销售报表(按销售员汇总)")});
    define(1002, KindDefinition{procedureKind(QStringLiteral("Lsp_RptSaleByStock")), SumMoney,
                                ReportKinds::RangeRule::DateTime, QStringLiteral("RptSumSaleByStock"),
                                QStringLiteral("按零售货位汇总报表")});
    // The order of the calls is the order of the text and of the bound values: the range completes
    // the open WHERE and gives the first two values, then the filter adds its own beginning with "
    // AND ". The filter can name the view's columns because the statement selects from the view
    // itself. KindStatement keeps a reference to the request, so it is built and run in one
    // expression while `r` exists.
    define(1004, KindDefinition{[](Connection &c, const KindRequest &r) {
                                    return KindStatement(r)
                                        .text(QStringLiteral("SELECT * FROM VBRowSaleByDetail WHERE "))
                                        .range(QStringLiteral("销售时间"))
                                        .filter()
                                        .text(QStringLiteral(" ORDER BY \"销售时间\", \"销售单号\""))
                                        .run(c);
                                },
                                {QStringLiteral("零售价"), QStringLiteral("销售数量"), QStringLiteral("赠品数量"),
                                 QStringLiteral("应收金额"), QStringLiteral("折扣金额"), QStringLiteral("实收金额")},
                                ReportKinds::RangeRule::DateTime, QStringLiteral("RptSaleD"),
                                QStringLiteral("零售明细报表")});
    // Works as kind 1004 does, on the return lines. An empty designer means the kind has no
    // print-out.
    define(1005, KindDefinition{[](Connection &c, const KindRequest &r) {
                                    return KindStatement(r)
                                        .text(QStringLiteral("SELECT * FROM VBRowSaleThByDetail WHERE "))
                                        .range(QStringLiteral("退货时间"))
                                        .filter()
                                        .text(QStringLiteral(" ORDER BY \"退货时间\", \"退货单号\""))
                                        .run(c);
                                },
                                {QStringLiteral("退货价"), QStringLiteral("退货数量"), QStringLiteral("赠品数量"),
                                 QStringLiteral("退货金额")},
                                ReportKinds::RangeRule::DateTime, QString(), QString()});

    // Each list has to follow the columns deductRows() builds for its variant: the forced quantity
    // in one, the sales amount in the other.
    const QStringList forcedMoney{QStringLiteral("提成"), QStringLiteral("强制数量"), QStringLiteral("销售数量"),
                                  QStringLiteral("提成金额")};
    const QStringList deductMoney{QStringLiteral("提成"), QStringLiteral("销售数量"), QStringLiteral("销售金额"),
                                  QStringLiteral("提成金额")};
    define(561, KindDefinition{procedureKind(QStringLiteral("hsp_RptMediDeductSaler")), forcedMoney,
                               ReportKinds::RangeRule::DateTime, QString(), QStringLiteral("提成报表(强制数量药品提成)")});
    define(562, KindDefinition{procedureKind(QStringLiteral("hsp_RptMediDeduct")), deductMoney,
                               ReportKinds::RangeRule::DateTime, QString(), QStringLiteral("提成报表(不强制数量药品提成)")});
    const QStringList priceMoney{QStringLiteral("销售价"), QStringLiteral("提成比例"), QStringLiteral("销售数量"),
                                 QStringLiteral("销售金额"), QStringLiteral("提成金额")};
    // Kinds 563 and 564 share this query and its money columns; here they differ in the layout
    // name alone. Kind 563 keeps its settings under the same name as kind 562, so a change to that
    // stored layout reaches both.
    const auto price = [](Connection &c, const KindRequest &r) { return SalesKindsServer::priceCommission(c, r.start, r.end); };
    define(563, KindDefinition{price, priceMoney, ReportKinds::RangeRule::DateTime, QString(),
                               QStringLiteral("提成报表(不强制数量药品提成)")});
    define(564, KindDefinition{price, priceMoney, ReportKinds::RangeRule::DateTime, QString(), QString()});
    define(571, KindDefinition{procedureKind(QStringLiteral("hsp_RptMediAssign")),
                               {QStringLiteral("分配数量"), QStringLiteral("销售数量"), QStringLiteral("销售金额")},
                               ReportKinds::RangeRule::DateTime, QString(), QString()});
    // A price list has no period, so the request's range is not used; the rule given below merely
    // fills its place in the definition.
    define(1001, KindDefinition{[](Connection &c, const KindRequest &r) {
                                    QVariantList args;
                                    if (r.allUnits)
                                        args << 1;
                                    return Procedures::call(c, QStringLiteral("Lsp_SelMediPrice"), args).rows;
                                },
                                {QStringLiteral("零售价"), QStringLiteral("批发价"), QStringLiteral("参考批发价"),
                                 QStringLiteral("会员价")},
                                ReportKinds::RangeRule::DateTime, QStringLiteral("RptMediPrice"),
                                QStringLiteral("药品销售价格报表")});
    define(101, KindDefinition{procedureKind(QStringLiteral("Lsp_RptbatchSale")),
                               {QStringLiteral("批发金额"), QStringLiteral("成本金额"), QStringLiteral("毛利")},
                               ReportKinds::RangeRule::DateTime, QString(), QString()});
    define(102, KindDefinition{procedureKind(QStringLiteral("Lsp_Rptstockgoodsdetail")),
                               {QStringLiteral("库存数量"), QStringLiteral("成本价"), QStringLiteral("库存金额"),
                                QStringLiteral("销售数量")},
                               ReportKinds::RangeRule::DateTime, QString(), QString()});
    define(103, KindDefinition{procedureKind(QStringLiteral("Lsp_RptbatchSaledetail")),
                               {QStringLiteral("基本数量"), QStringLiteral("批发金额"), QStringLiteral("成本价"),
                                QStringLiteral("成本金额")},
                               ReportKinds::RangeRule::DateTime, QString(), QString()});
    // The same pattern as kind 1004 over the gifts handed out, where the range falls on the bill's
    // check date.
    define(903, KindDefinition{[](Connection &c, const KindRequest &r) {
                                   return KindStatement(r)
                                       .text(QStringLiteral("SELECT * FROM VBRowZpZcReport WHERE "))
                                       .range(QStringLiteral("销售日期"))
                                       .filter()
                                       .text(QStringLiteral(" ORDER BY \"销售日期\", \"赠出单号\""))
                                       .run(c);
                               },
                               {QStringLiteral("数量"), QStringLiteral("单价"), QStringLiteral("积分")},
                               ReportKinds::RangeRule::DateTime, QString(), QString()});
}

// Writes a layout unless either table already has a row of that name, so running it again changes
// nothing and settings a user has stored stay as they are. One row in one of the two tables is
// enough to hold it back.
void seedOne(Connection &c, const QString &name, const std::vector<PrintLayoutServer::DeliveredColumn> &cols)
{
    if (c.scalar(QStringLiteral("SELECT RptName FROM FormatRptStyle WHERE RptName = ?"), {name}).isValid()
        || c.scalar(QStringLiteral("SELECT RptName FROM formatrpt WHERE RptName = ?"), {name}).isValid())
        return;
    PrintLayoutServer::writeLayoutRows(c, name, cols);
}
}

RowSet SalesKindsServer::salespeople(Connection &c, const QDateTime &start, const QDateTime &end)
{
    // Gives the salesperson as code, hyphen and name, the same form the commission reports show,
    // so a chosen entry can be compared with their column as text. A code without a user keeps the
    // hyphen and an empty name. The end is widened here because this function receives the picked
    // end second itself.
    return c.query(QStringLiteral("SELECT x.salerid || '-' || COALESCE(U.UserName, '') AS \"销售员\" FROM "
                                  "(SELECT DISTINCT D.SalerID AS salerid FROM SaleForm F "
                                  "INNER JOIN SaleFormDetail D ON D.SaleFormNo = F.SaleFormNo "
                                  "WHERE F.SaleTime >= ? AND F.SaleTime < ? AND F.CheckerID <> '') x "
                                  "LEFT JOIN Users U ON U.UserID = x.salerid ORDER BY x.salerid"),
                   {start, ReportKinds::afterEndSecond(end)});
}

RowSet SalesKindsServer::priceCommission(Connection &c, const QDateTime &start, const QDateTime &end)
{
    // The view rounds each line's commission to the fen and this adds up the rounded figures. A
    // line of 12.34 at 2.5 percent is 123400 * 25000 = 3085000000, plus 50000000 and divided by
    // 100000000 is 31, so 0.31. Price and rate are part of the grouping, so a drug sold at two
    // prices has two rows and each row shows one price.
    return c.query(QStringLiteral("SELECT \"销售员\", \"药品编码\", \"店内码\", \"药品名称\", \"规格\", \"生产厂家\", \"单位\", "
                                  "\"销售价\", \"提成比例\", CAST(SUM(\"销售数量\") AS BIGINT) AS \"销售数量\", "
                                  "CAST(SUM(\"销售金额\") AS BIGINT) AS \"销售金额\", "
                                  "CAST(SUM(\"提成金额\") AS BIGINT) AS \"提成金额\" FROM VbrowPriceBlTc "
                                  "WHERE \"销售时间\" >= ? AND \"销售时间\" < ? "
                                  "GROUP BY \"销售员\", \"药品编码\", \"店内码\", \"药品名称\", \"规格\", \"生产厂家\", "
                                  "\"单位\", \"销售价\", \"提成比例\" ORDER BY \"销售员\", \"药品编码\", \"销售价\""),
                   {start, ReportKinds::afterEndSecond(end)});
}

// A name here has to equal the layout name in defineKinds() letter for letter, as that is the key
// the stored rows are found by. The titles in the lists are those of result columns. The function
// runs as schema step 2, and seedOne() makes it harmless to call again.
void SalesKindsServer::seedLayouts(Connection &c)
{
    seedOne(c, QStringLiteral("销售报表(按药品汇总)"),
            {{"药品编码", 1100, 'L', 'S'}, {"药品名称", 1800, 'L', 'S'}, {"药品类别", 900, 'L', 'N'},
             {"规格", 1000, 'L', 'Y'}, {"单位", 500, 'C', 'Y'}, {"生产厂商", 1500, 'L', 'N'},
             {"销售数量", 900, 'R', 'Y'}, {"销售金额", 1000, 'R', 'Y'}, {"折扣金额", 900, 'R', 'Y'},
             {"销售退货数量", 900, 'R', 'Y'}, {"销售退货金额", 1000, 'R', 'Y'}, {"实际销售数量", 900, 'R', 'Y'},
             {"实际销售金额", 1100, 'R', 'Y'}});
    seedOne(c, QStringLiteral("销售报表(按类别汇总)"),
            {{"类别编码", 1000, 'L', 'S'}, {"类别名称", 1800, 'L', 'S'}, {"销售金额", 1200, 'R', 'Y'},
             {"折扣金额", 1200, 'R', 'Y'}, {"销售退货金额", 1200, 'R', 'Y'}, {"实际销售金额", 1300, 'R', 'Y'}});
    seedOne(c, QStringLiteral("销售报表(按操作员汇总)"),
            {{"操作员编码", 1000, 'L', 'S'}, {"操作员姓名", 1400, 'L', 'S'}, {"销售金额", 1200, 'R', 'Y'},
             {"折扣金额", 1100, 'R', 'Y'}, {"抹零金额", 1100, 'R', 'Y'}, {"销售退货金额", 1200, 'R', 'Y'},
             {"实际销售金额", 1300, 'R', 'Y'}});
    seedOne(c, QStringLiteral("销售报表(按销售员汇总)"),
            {{"销售员编码", 1000, 'L', 'S'}, {"销售员姓名", 1400, 'L', 'S'}, {"销售金额", 1200, 'R', 'Y'},
             {"折扣金额", 1100, 'R', 'Y'}, {"抹零金额", 1100, 'R', 'Y'}, {"销售退货金额", 1200, 'R', 'Y'},
             {"实际销售金额", 1300, 'R', 'Y'}});
    seedOne(c, QStringLiteral("按零售货位汇总报表"),
            {{"货位编码", 1000, 'L', 'S'}, {"货位名称", 1600, 'L', 'S'}, {"销售金额", 1200, 'R', 'Y'},
             {"折扣金额", 1200, 'R', 'Y'}, {"销售退货金额", 1200, 'R', 'Y'}, {"实际销售金额", 1300, 'R', 'Y'}});
    seedOne(c, QStringLiteral("零售明细报表"),
            {{"药品编码", 1000, 'L', 'S'}, {"药品名称", 1600, 'L', 'S'}, {"通用名称", 1400, 'L', 'N'},
             {"规格", 900, 'L', 'Y'}, {"剂型", 600, 'L', 'N'}, {"单位", 500, 'C', 'Y'}, {"生产厂商", 1400, 'L', 'N'},
             {"批准文号", 1400, 'L', 'N'}, {"药品批号", 900, 'L', 'Y'}, {"有效期", 1000, 'C', 'N'},
             {"销售时间", 1900, 'C', 'Y'}, {"零售价", 800, 'R', 'Y'}, {"销售数量", 800, 'R', 'Y'},
             {"赠品数量", 800, 'R', 'N'}, {"应收金额", 900, 'R', 'Y'}, {"折扣金额", 900, 'R', 'Y'},
             {"实收金额", 900, 'R', 'Y'}, {"销售方式", 700, 'C', 'N'}, {"销售员", 800, 'L', 'Y'},
             {"销售货位", 900, 'L', 'N'}, {"会员编号", 1000, 'L', 'N'}});
    seedOne(c, QStringLiteral("提成报表(强制数量药品提成)"),
            {{"药品编码", 1100, 'L', 'S'}, {"药品名称", 1800, 'L', 'S'}, {"规格", 1000, 'L', 'Y'},
             {"单位", 500, 'C', 'Y'}, {"生产厂商", 1500, 'L', 'Y'}, {"销售员", 1200, 'L', 'N'},
             {"提成", 800, 'R', 'Y'}, {"强制数量", 900, 'R', 'Y'}, {"销售数量", 900, 'R', 'Y'},
             {"提成金额", 1000, 'R', 'Y'}});
    seedOne(c, QStringLiteral("提成报表(不强制数量药品提成)"),
            {{"药品编码", 1100, 'L', 'S'}, {"药品名称", 1800, 'L', 'S'}, {"规格", 1000, 'L', 'Y'},
             {"单位", 500, 'C', 'Y'}, {"生产厂商", 1500, 'L', 'Y'}, {"销售员", 1200, 'L', 'N'},
             {"提成", 800, 'R', 'Y'}, {"销售数量", 900, 'R', 'Y'}, {"销售金额", 1000, 'R', 'Y'},
             {"提成金额", 1000, 'R', 'Y'}});
    seedOne(c, QStringLiteral("药品销售价格报表"),
            {{"药品编码", 1100, 'L', 'S'}, {"药品名称", 1800, 'L', 'S'}, {"规格", 1000, 'L', 'Y'},
             {"生产厂商", 1500, 'L', 'Y'}, {"包装", 1200, 'L', 'N'}, {"单位", 500, 'C', 'Y'},
             {"零售价", 900, 'R', 'Y'}, {"批发价", 900, 'R', 'Y'}, {"参考批发价", 1000, 'R', 'N'},
             {"会员价", 900, 'R', 'Y'}});
}

void SalesKindsServer::registerAll()
{
    // Kinds and commands reach a procedure by these texts alone, so a name changed here must be
    // changed in defineKinds() or in the commands below too.
    Procedures::add(QStringLiteral("hsp_RptSaleByMedi"), hsp_RptSaleByMedi);
    Procedures::add(QStringLiteral("hsp_RptSaleByClass"), hsp_RptSaleByClass);
    Procedures::add(QStringLiteral("hsp_RptSaleByOper"), hsp_RptSaleByOper);
    Procedures::add(QStringLiteral("hsp_RptSaleBySaler"), hsp_RptSaleBySaler);
    Procedures::add(QStringLiteral("Lsp_RptSaleByStock"), Lsp_RptSaleByStock);
    Procedures::add(QStringLiteral("hsp_RptMediDeductSaler"), hsp_RptMediDeductSaler);
    Procedures::add(QStringLiteral("hsp_RptMediDeduct"), hsp_RptMediDeduct);
    Procedures::add(QStringLiteral("hsp_RptMediAssign"), hsp_RptMediAssign);
    Procedures::add(QStringLiteral("Lsp_SelMediPrice"), Lsp_SelMediPrice);
    Procedures::add(QStringLiteral("Lsp_RptbatchSale"), Lsp_RptbatchSale);
    Procedures::add(QStringLiteral("Lsp_Rptstockgoodsdetail"), Lsp_Rptstockgoodsdetail);
    Procedures::add(QStringLiteral("Lsp_RptbatchSaledetail"), Lsp_RptbatchSaledetail);
    // The order matters: the start becomes argument 0 and the end argument 1, as rangeArg() and
    // endArg() in the procedures expect, and commandKind() supplies its values in the same order.
    const QVector<CmdParam> range{{QStringLiteral("StartDate"), ParamType::DateTime},
                                  {QStringLiteral("EndDate"), ParamType::DateTime}};
    DataEnv::addCommand({QStringLiteral("RptSaleByMedi"), CmdKind::Procedure, QStringLiteral("hsp_RptSaleByMedi"), range, true});
    DataEnv::addCommand({QStringLiteral("RptSaleByClass"), CmdKind::Procedure, QStringLiteral("hsp_RptSaleByClass"), range, true});
    DataEnv::addCommand({QStringLiteral("RptSaleByOper"), CmdKind::Procedure, QStringLiteral("hsp_RptSaleByOper"), range, true});
    Migrations::add(QStringLiteral("rptsales"), 1, QString::fromUtf8(ViewsV1));
    Migrations::add(QStringLiteral("rptsales"), 2, seedLayouts);
    // Creates the kept sums from the same two descriptions that summed() reads them with, so what
    // is stored and what is read cannot drift apart in their names.
    Migrations::add(QStringLiteral("rptsales"), 3, [](Connection &c) {
        PeriodSums::create(c, saleSums());
        PeriodSums::create(c, returnSums());
    });
    // Emptied after the sales and returns, whose deletion writes to the log.
    DataInitTables::addUseData({QStringLiteral("SalePeriodLog"), QStringLiteral("SalePeriodSum"),
                                QStringLiteral("SaleTHPeriodLog"), QStringLiteral("SaleTHPeriodSum")});
    defineKinds();
}
