/*
 * Builds the SQL behind the branch reports, in two parts. The first is a set of views and
 * delivered print layouts, put into the database as schema steps. The second is queries assembled
 * at call time for stock movement, slow sellers and task sales. The Chinese column aliases tie
 * these together: the layouts, the stored-count lists and the task query all refer to columns by
 * those names, so an alias must change everywhere at once. Values are bound by position, so each
 * argument list has to follow the order of the question marks in the finished SQL text.
 */
#include "FdReportViews.h"
#include "Connection.h"
#include "DayRange.h"
#include "FdSaleViews.h"
#include "Migrations.h"
#include "Money.h"
#include "PrintLayoutServer.h"

#include <vector>

namespace {
const QString Sub = QStringLiteral("exchange_fdreports");

// A quantity times a unit price, both stored counts, as a stored amount
// rounded half away from zero.
QString amountSql(const QString &quantity, const QString &price)
{
    // Both inputs carry a factor of 10000, so the product carries it twice and one division takes
    // it out again. 2.5 units at 1.2345 is 25000 * 12345 = 308625000; adding 5000 and dividing
    // gives 30863, that is 3.0863. Integer division cuts toward zero, so a negative product is
    // turned positive first and negated afterwards: -308625000 gives -30863.
    const QString p = QStringLiteral("(%1) * (%2)").arg(quantity, price);
    return QStringLiteral("(CASE WHEN %1 >= 0 THEN (%1 + 5000) / 10000 ELSE -((5000 - %1) / 10000) END)").arg(p);
}

// Whole days from the snapshot's day to the batch's expiry.
QString daysToExpiry(Engine e)
{
    // PostgreSQL yields whole days when one date is subtracted from another, hence the cast of the
    // snapshot time to a date; SQLite has no date type and goes through julianday. The result is
    // negative once the batch has expired.
    return e == Engine::Postgres ? QStringLiteral("(S.usefuldate - CAST(S.createdate AS DATE))")
                                 : QStringLiteral("CAST(julianday(S.usefuldate) - julianday(S.createdate) AS INTEGER)");
}

// The day of a sale, comparable with a task's dates on either engine.
QString saleDay(Engine e)
{
    // The time of day has to go before the comparison with a task's last day. As text, "2024-05-31
    // 09:00:00" sorts after "2024-05-31", so an uncut sale time would drop the sales of that day.
    return e == Engine::Postgres ? QStringLiteral("CAST(S.SaleTime AS DATE)") : QStringLiteral("substr(S.SaleTime, 1, 10)");
}

// The drug's own columns, from vMediInfo M with the line's drug as fallback.
QString drugColumns(const QString &line)
{
    // The query using this must join vMediInfo under the alias M. With a LEFT JOIN, a drug missing
    // there still gets a row, with its code standing in as the name and the other texts empty.
    return QStringLiteral("%1.MediID AS \"药品编码\", COALESCE(M.HelpWord2, '') AS \"店内码\", "
                          "COALESCE(M.MediName, %1.MediID) AS \"药品名称\", COALESCE(M.Spec, '') AS \"规格\", "
                          "COALESCE(M.FactoryName, '') AS \"生产厂家\"")
        .arg(line);
}

// Returns the whole script for one engine; the engines differ only in the date expressions put
// into it.
QString views(Engine e)
{
    // The two inputs are the profit on one base unit and its sale price. A missing price or cost
    // counts as 0, so a drug without a price enters with its cost as a negative profit.
    const QString margin = FdSaleViews::marginSql(QStringLiteral("COALESCE(P.SalePrice, 0) - COALESCE(M.BaseCostPrice, 0)"),
                                                  QStringLiteral("COALESCE(P.SalePrice, 0)"));
    // The first call of arg fills %1 to %8 in one pass and leaves %9, which the second call then
    // fills in both task views. Name lookups are LEFT JOINs so that a missing name never removes a
    // document line. The stock view takes the price of the base unit because its quantity is
    // counted in base units. The task views give one row for each pairing of a task with a sale
    // line, so the task quantity repeats on every row and must not be summed.
    return QStringLiteral(R"SQL(
CREATE VIEW VBrowFdTrans AS
SELECT H.TransFormNo AS "分店调拨单号", H.CreateDate AS "调拨时间",
       H.FromFd || '-' || COALESCE(FF.FdName, '') AS "调出分店", H.ToFd || '-' || COALESCE(TF.FdName, '') AS "调入分店",
       COALESCE(U.UserName, H.UserID) AS "调拨人", H.FdCheckFlag AS "分店接收标志",
       %1, COALESCE(MU.UnitName, D.UnitID) AS "单位",
       D.Quantity AS "调拨数量", D.SalePrice AS "零售价", D.SaleMoney AS "零售金额", D.CostPrice AS "成本价",
       D.CostMoney AS "成本金额", D.SaleMoney - D.CostMoney AS "利润金额", D.BatchNo AS "批号", D.UsefulDate AS "有效期",
       D.UnitID AS UNITID, H.FromStockID AS FROMSTOCKID, D.StockID AS TOSTOCKID, COALESCE(M.HelpWord1, '') AS "助记符"
FROM FdTransFormDetail D
INNER JOIN FdTransForm H ON H.TransFormNo = D.TransFormNo
LEFT JOIN FdInfo FF ON FF.FdID = H.FromFd
LEFT JOIN FdInfo TF ON TF.FdID = H.ToFd
LEFT JOIN Users U ON U.UserID = H.UserID
LEFT JOIN vMediInfo M ON M.MediID = D.MediID
LEFT JOIN MediUnit MU ON MU.UnitID = D.UnitID
WHERE H.ZfFlag = 0;
CREATE VIEW VBrowFdStock AS
SELECT S.Fdid AS "分店编号", COALESCE(F.FdName, '') AS "分店名称", S.createdate AS "截止日期",
       COALESCE(SL.StockName, S.StockID) AS "货位名称", %2 AS "近效期天数",
       %3, COALESCE(M.UnitName, '') AS "单位", S.BatchNo AS "批号", S.usefuldate AS "有效期",
       S.BaseConvert AS "数量", COALESCE(P.SalePrice, 0) AS "零售价", %4 AS "零售金额",
       COALESCE(M.BaseCostPrice, 0) AS "成本价", %5 AS "零售毛利率", COALESCE(M.HelpWord1, '') AS "助记符"
FROM StockByFd S
LEFT JOIN FdInfo F ON F.FdID = S.Fdid
LEFT JOIN StockList SL ON SL.StockID = S.StockID
LEFT JOIN vMediInfo M ON M.MediID = S.MediID
LEFT JOIN MediPriceInfo P ON P.MediID = S.MediID AND P.UnitID = M.BaseUnitID;
CREATE INDEX IX_StockByFd_Date ON StockByFd (createdate, Fdid);
CREATE VIEW VBrowFdTransInput AS
SELECT A.ACFormNo AS "分店确认单号", A.TransFormNo AS "分店调拨单号", A.CheckDate AS "调入时间",
       A.FromFd || '-' || COALESCE(FF.FdName, '') AS "调出分店", A.ToFd || '-' || COALESCE(TF.FdName, '') AS "调入分店",
       %6, COALESCE(MU.UnitName, D.UnitID) AS "单位", D.BatchNo AS "批号", D.UsefulDate AS "有效期",
       D.Quantity AS "调拨数量", D.SalePrice AS "零售价", %7 AS "零售金额", COALESCE(U.UserName, A.UserID) AS "调拨人"
FROM FdAcTransformdetail D
INNER JOIN FdAcTransform A ON A.ACFormNo = D.ACFormNo
LEFT JOIN FdInfo FF ON FF.FdID = A.FromFd
LEFT JOIN FdInfo TF ON TF.FdID = A.ToFd
LEFT JOIN Users U ON U.UserID = A.UserID
LEFT JOIN vMediInfo M ON M.MediID = D.MediID
LEFT JOIN MediUnit MU ON MU.UnitID = D.UnitID
WHERE A.FdCheckFlag <> '';
CREATE VIEW VFdRwInfo AS
SELECT R.FdID AS "分店编号", COALESCE(F.FdName, '') AS "分店名称", %8, COALESCE(M.UnitName, '') AS "单位",
       COALESCE(SU.UserName, S.SalerID) AS "销售员", D.BaseConvert AS "销售数量", R.Quantity AS "任务数量",
       S.SaleTime AS "销售时间", R.StartTime AS "开始时间", R.EndTime AS "结束时间", COALESCE(M.HelpWord1, '') AS "助记符"
FROM FdRwMang R
INNER JOIN FdSaleForm S ON S.Fdid = R.FdID AND S.CheckerID <> '' AND %9 BETWEEN R.StartTime AND R.EndTime
INNER JOIN FdSaleFormDetail D ON D.Fdid = S.Fdid AND D.SaleFormNo = S.SaleFormNo AND D.MediID = R.MediID
LEFT JOIN FdInfo F ON F.FdID = R.FdID
LEFT JOIN vMediInfo M ON M.MediID = D.MediID
LEFT JOIN FdUsers SU ON SU.Fdid = S.Fdid AND SU.UserID = S.SalerID;
CREATE VIEW VBrowRwINfo AS
SELECT R.FdID AS "分店编号", %8, COALESCE(M.UnitName, '') AS "单位",
       COALESCE(SU.UserName, S.SalerID) AS "销售员", D.BaseConvert AS "销售数量", R.Quantity AS "任务数量",
       S.SaleTime AS "销售时间", R.StartTime AS "开始时间", R.EndTime AS "结束时间", COALESCE(M.HelpWord1, '') AS "助记符"
FROM FdRwMang R
INNER JOIN SaleFormDetail D ON D.MediID = R.MediID
INNER JOIN SaleForm S ON S.SaleFormNo = D.SaleFormNo AND S.CheckerID <> '' AND %9 BETWEEN R.StartTime AND R.EndTime
LEFT JOIN vMediInfo M ON M.MediID = D.MediID
LEFT JOIN Users SU ON SU.UserID = S.SalerID;
)SQL")
        .arg(drugColumns(QStringLiteral("D")), daysToExpiry(e), drugColumns(QStringLiteral("S")),
             amountSql(QStringLiteral("S.BaseConvert"), QStringLiteral("COALESCE(P.SalePrice, 0)")), margin,
             drugColumns(QStringLiteral("D")), amountSql(QStringLiteral("D.Quantity"), QStringLiteral("D.SalePrice")),
             drugColumns(QStringLiteral("D")))
        // A sale counts toward the task whose days it falls in: two tasks of
        // one drug never count the same sale twice.
        .arg(saleDay(e));
}

using Col = PrintLayoutServer::DeliveredColumn;
// One print-out: its layout name, as a UTF-8 literal, and its columns in delivered order.
struct Layout {
    const char *name;
    std::vector<Col> cols;
};

// The one source for both seedLayouts and layoutNames. Each caption must equal a column alias of
// the report it prints: the first three lists follow VBrowFdTrans, VBrowFdStock and
// VBrowFdTransInput, the last one the query of transBd.
std::vector<Layout> layouts()
{
    return {
        // The branch transfer list.
        {"分店调拨管理报表",
         {{"分店调拨单号", 1600, 'L', 'Y'}, {"调出分店", 1300, 'L', 'Y'}, {"调入分店", 1300, 'L', 'Y'},
          {"药品编码", 1000, 'L', 'Y'}, {"药品名称", 1800, 'L', 'S'}, {"生产厂家", 1600, 'L', 'N'},
          {"规格", 1000, 'L', 'Y'}, {"单位", 500, 'C', 'Y'}, {"调拨数量", 900, 'R', 'Y'},
          {"批号", 1000, 'L', 'Y'}, {"调拨时间", 1900, 'C', 'Y'}}},
        {"分店库存报表",
         {{"货位名称", 1000, 'L', 'Y'}, {"近效期天数", 900, 'R', 'N'}, {"药品编码", 1000, 'L', 'Y'},
          {"店内码", 900, 'L', 'N'}, {"药品名称", 1800, 'L', 'S'}, {"规格", 1000, 'L', 'Y'},
          {"生产厂家", 1600, 'L', 'Y'}, {"单位", 500, 'C', 'Y'}, {"批号", 1000, 'L', 'Y'},
          {"有效期", 1000, 'C', 'Y'}, {"数量", 900, 'R', 'Y'}, {"零售价", 900, 'R', 'Y'},
          {"零售金额", 1000, 'R', 'Y'}, {"成本价", 900, 'R', 'N'}, {"零售毛利率", 900, 'R', 'N'}}},
        {"分店调入报表",
         {{"分店确认单号", 1500, 'L', 'Y'}, {"分店调拨单号", 1500, 'L', 'Y'}, {"调入时间", 1900, 'C', 'Y'},
          {"调出分店", 1200, 'L', 'N'}, {"调入分店", 1200, 'L', 'Y'}, {"药品编码", 1000, 'L', 'Y'},
          {"店内码", 900, 'L', 'N'}, {"药品名称", 1800, 'L', 'S'}, {"规格", 1000, 'L', 'Y'},
          {"生产厂家", 1600, 'L', 'N'}, {"单位", 500, 'C', 'Y'}, {"批号", 1000, 'L', 'Y'},
          {"有效期", 1000, 'C', 'N'}, {"调拨数量", 900, 'R', 'Y'}, {"零售价", 900, 'R', 'Y'},
          {"零售金额", 1000, 'R', 'Y'}, {"调拨人", 800, 'L', 'N'}}},
        {"分店出库变动报表",
         {{"库房编号", 900, 'L', 'Y'}, {"库房名称", 1200, 'L', 'Y'}, {"药品编码", 1000, 'L', 'Y'},
          {"店内码", 900, 'L', 'N'}, {"药品名称", 1800, 'L', 'S'}, {"规格", 1000, 'L', 'Y'},
          {"生产厂家", 1600, 'L', 'Y'}, {"单位", 500, 'C', 'Y'}, {"批号", 1000, 'L', 'Y'},
          {"库存数量", 1000, 'R', 'Y'}, {"出库数量", 1000, 'R', 'Y'}}},
    };
}

// What came in during the period, one row per drug and batch, so that joining it to stock does not
// multiply rows. Both bounds are exclusive. The head office form binds start, end and store, the
// branch form only start and end. The cast keeps the sum an integer, since PostgreSQL returns
// NUMERIC for a sum of BIGINT.
QString receivedSql(bool headOffice)
{
    return headOffice
        ? QStringLiteral("SELECT b.MediID AS mediid, b.BatchNo AS batchno, CAST(SUM(b.BaseConvert) AS BIGINT) AS quan "
                         "FROM FdTransForm a INNER JOIN FdTransFormDetail b ON b.TransFormNo = a.TransFormNo "
                         "WHERE a.FdCheckFlag <> '' AND a.CreateDate > ? AND a.CreateDate < ? AND a.ToFd = ? "
                         "GROUP BY b.MediID, b.BatchNo")
        : QStringLiteral("SELECT b.MediID AS mediid, b.BatchNo AS batchno, CAST(SUM(b.BaseConvert) AS BIGINT) AS quan "
                         "FROM FdAcTransform a INNER JOIN FdAcTransformdetail b ON b.ACFormNo = a.ACFormNo "
                         "WHERE a.FdCheckFlag <> '' AND a.CreateDate > ? AND a.CreateDate < ? "
                         "GROUP BY b.MediID, b.BatchNo");
}

// What was sold after the start, with no upper bound, so sales made after the receiving period
// count too. The head office form binds the store before the start, the reverse of receivedSql. It
// also joins the lines on store and form number together, so equal form numbers of two stores do
// not mix.
QString soldSql(bool headOffice)
{
    return headOffice
        ? QStringLiteral("SELECT b.MediID AS mediid, b.BatchNo AS batchno, CAST(SUM(b.BaseConvert) AS BIGINT) AS quan "
                         "FROM FdSaleForm a INNER JOIN FdSaleFormDetail b ON b.Fdid = a.Fdid AND b.SaleFormNo = a.SaleFormNo "
                         "WHERE a.CheckerID <> '' AND a.Fdid = ? AND a.SaleTime > ? GROUP BY b.MediID, b.BatchNo")
        : QStringLiteral("SELECT b.MediID AS mediid, b.BatchNo AS batchno, CAST(SUM(b.BaseConvert) AS BIGINT) AS quan "
                         "FROM SaleForm a INNER JOIN SaleFormDetail b ON b.SaleFormNo = a.SaleFormNo "
                         "WHERE a.CheckerID <> '' AND a.SaleTime > ? GROUP BY b.MediID, b.BatchNo");
}
}

namespace FdReportViews {

// The script uses plain CREATE VIEW and CREATE INDEX, so it fails on a database that already holds
// these objects.
void registerSchema()
{
    // After the branch documents, the stock snapshots and the copies they read.
    Migrations::add(Sub, 1, [](Connection &c) { c.execScript(views(c.engine())); });
    // A step of its own, which needs the tables FormatRptStyle and formatrpt to exist already.
    Migrations::add(Sub, 2, seedLayouts);
}

void seedLayouts(Connection &c)
{
    for (const Layout &l : layouts()) {
        const QString name = QString::fromUtf8(l.name);
        // Rows in either table are enough to skip the layout as a whole, so delivered columns are
        // never mixed into settings that are already there.
        if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM FormatRptStyle WHERE RptName = ?"), {name}).toInt() > 0
            || c.scalar(QStringLiteral("SELECT COUNT(*) FROM formatrpt WHERE RptName = ?"), {name}).toInt() > 0)
            continue;
        PrintLayoutServer::writeLayoutRows(c, name, l.cols);
    }
}

QStringList layoutNames()
{
    QStringList names;
    for (const Layout &l : layouts())
        names << QString::fromUtf8(l.name);
    return names;
}

QStringList transMoney()
{
    return {QStringLiteral("调拨数量"), QStringLiteral("零售价"),   QStringLiteral("零售金额"),
            QStringLiteral("成本价"),   QStringLiteral("成本金额"), QStringLiteral("利润金额")};
}

// The days to expiry are left out because they are a plain number: treated as a stored count, 90
// days would show as 0.009. The margin column is not listed either.
QStringList stockMoney()
{
    return {QStringLiteral("数量"), QStringLiteral("零售价"), QStringLiteral("零售金额"), QStringLiteral("成本价")};
}

QStringList transInputMoney()
{
    return {QStringLiteral("调拨数量"), QStringLiteral("零售价"), QStringLiteral("零售金额")};
}

QStringList transBdMoney()
{
    return {QStringLiteral("库存数量"), QStringLiteral("出库数量")};
}

// The cost is listed although slowSellers selects a fixed 0 for it, so it is shown in the same
// form as the other prices.
QStringList slowMoney()
{
    return {QStringLiteral("进货数量"), QStringLiteral("销售数量"), QStringLiteral("库存数量"),
            QStringLiteral("成本价"),   QStringLiteral("零售价"),   QStringLiteral("批发价")};
}

// Only builds the statement; running it is left to the caller. The inner joins drop a batch that
// has no stock row in the sending room, while a stock row with quantity 0 still appears. The
// condition goes inside the summing subquery, in parentheses, so that an OR in it cannot get round
// the date bounds.
Statement transBd(const QDateTime &start, const QDateTime &end, const QString &condition,
                  const QVariantList &conditionArgs)
{
    Statement s;
    s.sql = QStringLiteral(
                "SELECT T.fromstockid AS \"库房编号\", COALESCE(SL.StockName, '') AS \"库房名称\", T.mediid AS \"药品编码\", "
                "COALESCE(M.HelpWord2, '') AS \"店内码\", M.MediName AS \"药品名称\", COALESCE(M.Spec, '') AS \"规格\", "
                "COALESCE(M.FactoryName, '') AS \"生产厂家\", COALESCE(M.UnitName, '') AS \"单位\", T.batchno AS \"批号\", "
                "K.BaseConvert AS \"库存数量\", T.quan AS \"出库数量\", COALESCE(M.HelpWord1, '') AS \"助记符\" "
                "FROM (SELECT a.FromStockID AS fromstockid, b.MediID AS mediid, b.BatchNo AS batchno, "
                "CAST(SUM(b.BaseConvert) AS BIGINT) AS quan FROM FdTransForm a "
                "INNER JOIN FdTransFormDetail b ON b.TransFormNo = a.TransFormNo "
                "WHERE a.CreateDate >= ? AND a.CreateDate < ?%1 GROUP BY a.FromStockID, b.MediID, b.BatchNo) T "
                "INNER JOIN vMediInfo M ON M.MediID = T.mediid "
                "INNER JOIN Stock K ON K.StockID = T.fromstockid AND K.MediID = T.mediid AND K.BatchNo = T.batchno "
                "LEFT JOIN StockList SL ON SL.StockID = T.fromstockid")
                .arg(condition.isEmpty() ? QString() : QStringLiteral(" AND (") + condition + QLatin1Char(')'));
    // The two dates stand before the condition in the SQL, so their values come first. The upper
    // bound is exclusive and lies past the second shown: with an end of 18:00:05, a bill created
    // within that second still counts.
    s.args << start << DayRange::afterEnd(end);
    s.args += conditionArgs;
    return s;
}

// Joins three sets on drug and batch: received (R), in stock (K) and sold (X). The inner join to K
// drops batches without stock; the left join to X keeps those never sold. There is one row per
// stock row, so a batch lying in two rooms repeats its received and sold quantities, which must
// not be added up over the rows.
RowSet slowSellers(Connection &c, const SlowQuery &q)
{
    const QDateTime start(q.from, QTime(0, 0, 0));
    // Midnight at the beginning of the last day, used as an exclusive bound: a period of 1 to 31
    // May takes in receipts up to the end of 30 May.
    const QDateTime end(q.to, QTime(0, 0, 0));
    QVariantList args{start, end};
    QString stock;
    if (q.headOffice) {
        args << q.storeId;
        // The space at the end is needed, because the text is set directly before LEFT JOIN.
        stock = QStringLiteral("INNER JOIN StockByFd K ON K.MediID = R.mediid AND K.BatchNo = R.batchno AND K.BaseConvert > 0 "
                               "AND K.createdate = ? AND K.Fdid = ? ");
        // These follow start, end and store of the received part. The snapshot day and the first
        // store belong to the stock join, the second store and the start to soldSql.
        args << q.snapshot.toString(QStringLiteral("yyyy-MM-dd")) << q.storeId << q.storeId << start;
    } else {
        stock = QStringLiteral("INNER JOIN Stock K ON K.MediID = R.mediid AND K.BatchNo = R.batchno AND K.BaseConvert > 0 ");
        // The branch form has no store or snapshot to bind, so the start for soldSql comes
        // straight after the two dates.
        args << start;
    }
    QString sql = QStringLiteral(
                      "SELECT K.MediID AS \"药品编码\", COALESCE(M.HelpWord2, '') AS \"店内码\", "
                      "COALESCE(M.MediName, K.MediID) AS \"药品名称\", COALESCE(M.Spec, '') AS \"规格\", "
                      "COALESCE(M.FactoryInfo, '') AS \"生产厂家\", COALESCE(M.ClassInfo, '') AS \"类别\", "
                      "COALESCE(M.baseunit, '') AS \"单位\", K.BatchNo AS \"批号\", K.usefuldate AS \"有效期\", "
                      "R.quan AS \"进货数量\", COALESCE(X.quan, 0) AS \"销售数量\", K.BaseConvert AS \"库存数量\", "
                      "0 AS \"成本价\", COALESCE(P.SalePrice, 0) AS \"零售价\", COALESCE(P.BatchPrice, 0) AS \"批发价\", "
                      "K.StockID || '-' || COALESCE(SL.StockName, '') AS \"货位号\" "
                      "FROM (%1) R %2"
                      "LEFT JOIN (%3) X ON X.mediid = R.mediid AND X.batchno = R.batchno "
                      "LEFT JOIN vMediInfo M ON M.MediID = K.MediID "
                      "LEFT JOIN StockList SL ON SL.StockID = K.StockID "
                      "LEFT JOIN MediPriceInfo P ON P.MediID = K.MediID AND P.UnitID = M.DefaultUnit")
                      .arg(receivedSql(q.headOffice), stock, soldSql(q.headOffice));
    // Last in the SQL, so its value is bound last. An unsold batch has no row in X and counts as
    // 0, which keeps it under a limit of 0. The limit is compared as a stored count: 5 units are
    // 50000.
    if (q.limit) {
        sql += QStringLiteral(" WHERE COALESCE(X.quan, 0) <= ?");
        args << q.limit->toStored();
    }
    sql += QStringLiteral(" ORDER BY K.MediID, K.BatchNo, K.StockID");
    return c.query(sql, args);
}

// Adds up the sold quantity per drug, task quantity and salesperson. The task quantity is a
// grouping column, so tasks of one drug with different quantities stay on separate rows.
RowSet taskSales(Connection &c, const TaskQuery &q)
{
    QVariantList args;
    QString select, from, group;
    const QString drug = QStringLiteral("\"药品编码\", \"店内码\", \"药品名称\", \"规格\", \"生产厂家\", \"单位\", \"任务数量\", \"销售员\"");
    if (q.headOffice) {
        select = QStringLiteral("\"分店名称\", ") + drug;
        group = select;
        // By the store's id: two stores may share a name.
        from = QStringLiteral("VFdRwInfo WHERE \"分店编号\" = ? AND ");
        args << q.storeId;
    } else {
        // The store is a bound value in the select list, where PostgreSQL needs the cast to know
        // its type. It is the same on every row and can therefore stay out of the grouping.
        select = QStringLiteral("CAST(? AS VARCHAR(10)) AS \"分店名称\", ") + drug;
        group = drug;
        from = QStringLiteral("VBrowRwINfo WHERE ");
        args << q.storeId;
        // The bound store id stands before the other values.
    }
    // The first pair limits the sale times, the second the task days. For a period of 1 to 31 May,
    // a task that began on 30 April is left out together with its sales, even those made in May.
    args << q.start << DayRange::afterEnd(q.end) << q.start.date() << q.end.date();
    const QString text = q.text.trimmed();
    // The text is escaped before the outer percent signs are added, so only those act as
    // wildcards. Both sides are in upper case, which makes "vc" match as "%VC%". An empty text
    // leaves a pattern that matches everything.
    const QString inside = QLatin1Char('%') + Dialect::likeEscape(text.toUpper()) + QLatin1Char('%');
    const QString leading = Dialect::likeEscape(text.toUpper()) + QLatin1Char('%');
    QStringList likes;
    // Each turn adds one test and its value together, which keeps the question marks and the
    // arguments in step. The in-store code gets the pattern without a leading percent sign and so
    // matches only from its start.
    for (const char *col : {"药品编码", "店内码", "药品名称", "助记符", "生产厂家", "销售员"}) {
        const QString name = QString::fromUtf8(col);
        likes << QStringLiteral("UPPER(\"%1\") LIKE ? ESCAPE '!'").arg(name);
        args << (name == QStringLiteral("店内码") ? leading : inside);
    }
    // The parentheses around the OR list are essential: without them, a match on a later column
    // would let in rows outside the store, the period or the task days.
    const QString sql = QStringLiteral("SELECT %1, CAST(SUM(\"销售数量\") AS BIGINT) AS \"销售数量\" FROM %2"
                                       "\"销售时间\" >= ? AND \"销售时间\" < ? AND \"开始时间\" >= ? AND \"结束时间\" <= ? "
                                       "AND (%3) GROUP BY %4 ORDER BY \"店内码\", \"药品编码\", \"销售员\"")
                            .arg(select, from, likes.join(QStringLiteral(" OR ")), group);
    return c.query(sql, args);
}

}
