// The head office's branch report views. One text serves both engines; the
// only engine word, the day of a date-time, is put in per engine.
//
// A line's amount is the stored price × quantity rounded once, half away
// from zero, to the fen (as every view of the store computes it). Returns
// count against sales in the profit and commission views. The store's name
// is FdInfo's (the rows of a store without a FdInfo row keep an empty name).
#include "FdSaleViews.h"
#include "MoneySql.h"
#include "Connection.h"
#include "Migrations.h"
#include "Money.h"
#include "UploadSchema.h"

#include <cstdlib>

namespace {
// The key both schema steps in registerSchema are added under; the step numbers 1 and 2 count
// within it, so the text must stay as it is for the steps to keep their identity.
const QString Sub = QStringLiteral("fdreports");

// A product of stored counts divided down to whole fen, half away from zero.
QString toFen(const QString &product, qint64 divisor)
{
    // Half the divisor is added before the whole-number division cuts the rest off. A negative
    // product is turned positive first and the result turned back, so it rounds like its positive
    // twin: -250 by 100 gives -((250 + 50) / 100) = -3 fen, where adding 50 to -250 would give -2.
    // The last × 100 turns fen into stored counts, one fen being 100 of them, so -3 fen reads
    // -300.
    return QStringLiteral("((CASE WHEN %1 < 0 THEN -((-(%1) + %2) / %3) ELSE (%1 + %2) / %3 END) * 100)")
        .arg(product, QString::number(divisor / 2), QString::number(divisor));
}

// price × quantity (stored counts) to the fen, half away from zero.
QString amount(const QString &price, const QString &qty)
{
    return MoneySql::lineAmount(price, qty);
}

// amount × rate percent (stored counts) to the fen, half away from zero.
QString share(const QString &amountSql, const QString &rate)
{
    // Both factors carry 10000 and the rate is a percentage, so dividing by 100000000 leaves fen.
    // 12.50 at 3% is 125000 × 30000 = 3750000000; with half the divisor added that divides to 38
    // fen, which toFen returns as 3800, that is 0.38.
    return toFen(QStringLiteral("(%1) * (%2)").arg(amountSql, rate), 100000000);
}

// The sale type names the counter gives its codes.
QString saleTypeName(const QString &column)
{
    // A name's place in the list is its code: the first is '0', the last '5'. A name put in
    // anywhere but at the end would shift the codes after it.
    const QStringList names{QStringLiteral("现金销售"), QStringLiteral("市保销售"), QStringLiteral("省保销售"),
                            QStringLiteral("铁保销售"), QStringLiteral("刷卡销售"), QStringLiteral("Quessel销售")};
    QString s = QStringLiteral("CASE %1").arg(column);
    // Codes are compared as text, hence the quotes around the number.
    for (int i = 0; i < names.size(); ++i)
        s += QStringLiteral(" WHEN '%1' THEN '%2'").arg(i).arg(names[i]);
    // A code outside the list is shown as it is stored instead of disappearing.
    return s + QStringLiteral(" ELSE %1 END").arg(column);
}

// The day lets a date-time be compared with whole days. The other engine holds date-times as text,
// whose first ten characters are the day, as in 2024-05-31.
QString dayOf(Engine e, const QString &column)
{
    return e == Engine::Postgres ? QStringLiteral("CAST(%1 AS DATE)").arg(column)
                                 : QStringLiteral("substr(%1, 1, 10)").arg(column);
}

// A table counts as present when it has at least one declared column, so both engines are asked
// the same way through UploadSchema.
bool tableExists(Connection &c, const QString &table)
{
    return !UploadSchema::declaredColumns(c, table).isEmpty();
}

// The drug's own columns every view shows the same way.
const char *const DrugJoins = R"SQL(
LEFT JOIN MediInfo M ON M.MediID = D.MediID
LEFT JOIN MediUnit U ON U.UnitID = D.UnitID
LEFT JOIN Factory FA ON FA.FactoryID = M.FactID)SQL";

// One row per sale line. A form number is only matched together with its store, since Fdid is part
// of the join. The drug, unit and maker are left joins, so a line whose drug is not in MediInfo
// still shows, with its code for a name. 应收金额 is computed from price and quantity, while 实收金额 is
// the amount stored with the line, and the two may differ.
QString saleLines()
{
    // DrugJoins relies on the aliases here: it reads D.MediID and D.UnitID and supplies M, U and
    // FA to the column list.
    return QStringLiteral(R"SQL(
CREATE VIEW VBRowSaleByDetailByfd AS
SELECT F.SaleTime AS "销售时间", FI.FdName AS "分店名称", D.MediID AS "药品编码",
       COALESCE(M.HelpWord2, '') AS "店内码", COALESCE(M.LMediName, '') AS "通用名称",
       COALESCE(M.MediName, D.MediID) AS "药品名称", COALESCE(U.UnitName, D.UnitID) AS "单位",
       D.SalePrice AS "零售价", D.BatchNo AS "药品批号", D.Quantity AS "销售数量",
       COALESCE(FA.FactoryName, '') AS "生产厂商", COALESCE(M.Spec, '') AS "规格",
       %1 AS "应收金额", D.Amount AS "实收金额"
FROM FdSaleFormDetail D
INNER JOIN FdSaleForm F ON F.Fdid = D.Fdid AND F.SaleFormNo = D.SaleFormNo
LEFT JOIN FdInfo FI ON FI.FdID = F.Fdid%2;
)SQL")
        .arg(amount(QStringLiteral("D.SalePrice"), QStringLiteral("D.Quantity")), QLatin1String(DrugJoins));
}

// The counterpart of saleLines for returns. Quantities and amounts stay positive here, unlike in
// VBrowFdSaleLines, where returns are negated. The salesperson is looked up by store and user id
// together, so that the same id in two stores finds each store's own user.
QString returnLines()
{
    return QStringLiteral(R"SQL(
CREATE VIEW VBRowSaleThByDetailbyFd AS
SELECT F.THTime AS "退货时间", FI.FdName AS "分店名称", D.MediID AS "药品编码",
       COALESCE(SU.UserName, D.THSalerID) AS "销售员", COALESCE(SL.StockName, D.THStockID) AS "销售货位",
       COALESCE(M.MediName, D.MediID) AS "药品名称", COALESCE(U.UnitName, D.UnitID) AS "单位",
       D.THPrice AS "退货价", D.BatchNo AS "药品批号", D.Quantity AS "退货数量",
       COALESCE(FA.FactoryName, '') AS "生产厂商", COALESCE(M.Spec, '') AS "规格",
       D.Amount AS "退货金额", %1 AS "销售方式"
FROM FdSaleTHFormDetail D
INNER JOIN FdSaleTHForm F ON F.Fdid = D.Fdid AND F.SaleTHFormNo = D.SaleTHFormNo
LEFT JOIN FdInfo FI ON FI.FdID = F.Fdid
LEFT JOIN FdUsers SU ON SU.Fdid = D.Fdid AND SU.UserID = D.THSalerID
LEFT JOIN StockList SL ON SL.StockID = D.THStockID%2;
)SQL")
        .arg(saleTypeName(QStringLiteral("F.saletype")), QLatin1String(DrugJoins));
}

// The three closing views need nothing put in, so they are plain text. Unit and store room names
// in VBRowFdStockJs come from the closing's own row, not from the lists. 药品批号 and 备注 have no
// source and are typed empty strings, which keeps the column set that views() names.
const char *const Closings = R"SQL(
CREATE VIEW VBRowFdStockJs AS
SELECT F.JsDateFrom AS "上次结算时间", F.JsDateTo AS "本次结算时间", FI.FdName AS "分店名称",
       D.MediId AS "药品编码", COALESCE(M.HelpWord2, '') AS "店内码", COALESCE(JU.UserName, F.UserId) AS "结算人",
       COALESCE(M.MediName, D.MediId) AS "药品名称", D.UnitName AS "单位", D.StockQuan AS "库存数量",
       CAST('' AS VARCHAR(20)) AS "药品批号", D.SaleQuan AS "销售数量", D.StockName AS "库房名称",
       COALESCE(M.Spec, '') AS "规格", D.SaleMoney AS "销售金额"
FROM FdStockJsFormDetail D
INNER JOIN FdStockJsForm F ON F.Fdid = D.Fdid AND F.StockJsFormNo = D.StockJsFormNo
LEFT JOIN FdInfo FI ON FI.FdID = F.Fdid
LEFT JOIN FdUsers JU ON JU.Fdid = F.Fdid AND JU.UserID = F.UserId
LEFT JOIN MediInfo M ON M.MediID = D.MediId;
CREATE VIEW VBRowFdDayJs AS
SELECT F.JsDateFrom AS "上次结算时间", F.JsDateTo AS "本次结算时间", FI.FdName AS "分店名称",
       D.Xmname AS "结算项", COALESCE(JU.UserName, F.UserId) AS "结算人", D.je AS "金额",
       CAST('' AS VARCHAR(255)) AS "备注"
FROM FdDayJsFormDetail D
INNER JOIN FdDayJsForm F ON F.Fdid = D.Fdid AND F.DayJsFormNo = D.DayJsFormNo
LEFT JOIN FdInfo FI ON FI.FdID = F.Fdid
LEFT JOIN FdUsers JU ON JU.Fdid = F.Fdid AND JU.UserID = F.UserId;
CREATE VIEW VBRowFdUserJs AS
SELECT F.JsDateFrom AS "开始结算时间", F.JsDateTo AS "本次结算时间", FI.FdName AS "分店名称",
       D.Xmname AS "结算项", COALESCE(JU.UserName, F.UserId) AS "结算人", D.je AS "金额"
FROM FdUserJsFormDetail D
INNER JOIN FdUserJsForm F ON F.Fdid = D.Fdid AND F.UserJsFormNo = D.UserJsFormNo
LEFT JOIN FdInfo FI ON FI.FdID = F.Fdid
LEFT JOIN FdUsers JU ON JU.Fdid = F.Fdid AND JU.UserID = F.UserId;
)SQL";

// The head office's checked transfers out that were not voided.
QString transfers()
{
    // FdTransForm is joined by form number alone and the user is looked up in Users, not FdUsers,
    // because these are the head office's own forms. The test on CheckerID drops null as well as
    // empty. VBrowJmdDetail further keeps only the stores of FdType 2 by an inner join. DrugJoins
    // starts with a line break, which is what separates its first LEFT JOIN from that 2.
    return QStringLiteral(R"SQL(
CREATE VIEW VBRowDayStockTrans AS
SELECT F.CheckDate AS "调拨时间", D.MediID AS "药品编码", COALESCE(M.HelpWord2, '') AS "店内码",
       COALESCE(SL.StockName, D.FromStockID) AS "出库库房", COALESCE(M.MediName, D.MediID) AS "药品名称",
       D.SalePrice AS "销售价", COALESCE(TU.UserName, F.UserID) AS "调拨人", D.Quantity AS "调拨数量",
       COALESCE(TI.FdName, F.ToFd) AS "调入分店", COALESCE(M.Spec, '') AS "规格", D.CostPrice AS "成本价",
       D.UsefulDate AS "有效期"
FROM FdTransFormDetail D
INNER JOIN FdTransForm F ON F.TransFormNo = D.TransFormNo
LEFT JOIN FdInfo TI ON TI.FdID = F.ToFd
LEFT JOIN Users TU ON TU.UserID = F.UserID
LEFT JOIN StockList SL ON SL.StockID = D.FromStockID
LEFT JOIN MediInfo M ON M.MediID = D.MediID
WHERE F.CheckerID <> '' AND F.ZfFlag = 0;
CREATE VIEW VBrowJmdDetail AS
SELECT F.CheckDate AS "调拨时间", F.TransFormNo AS "调拨单号", F.ToFd AS "加盟店编号",
       COALESCE(TI.FdName, F.ToFd) AS "加盟店名称", D.MediID AS "药品编码", COALESCE(M.HelpWord2, '') AS "店内码",
       COALESCE(M.MediName, D.MediID) AS "药品名称", COALESCE(M.Spec, '') AS "规格",
       COALESCE(U.UnitName, D.UnitID) AS "单位", COALESCE(FA.FactoryName, '') AS "生产厂家",
       D.BatchNo AS "药品批号", D.UsefulDate AS "有效期", D.Quantity AS "调拨数量",
       D.BatchPrice AS "调拨价", D.BatchMoney AS "调拨金额"
FROM FdTransFormDetail D
INNER JOIN FdTransForm F ON F.TransFormNo = D.TransFormNo
INNER JOIN FdInfo TI ON TI.FdID = F.ToFd AND TI.FdType = 2%1
WHERE F.CheckerID <> '' AND F.ZfFlag = 0;
)SQL")
        .arg(QLatin1String(DrugJoins));
}

// Each drug's base unit and the smallest units one base unit holds: the
// levels' own quantities multiplied up to the base level, each product
// rounded to 1/10000 as the stock ledger's packaging rule does. Quantities
// summed in smallest units are converted with it once, so tablets sold line
// by line add up to whole boxes.
const char *const BaseUnits = R"SQL(
CREATE VIEW VFdMediBaseUnit AS
WITH RECURSIVE ladder (ruleid, levels, per) AS (
    SELECT UnitConvertId, Levels, CAST(10000 AS BIGINT) FROM UnitConvertDetail WHERE Levels = 1
    UNION ALL
    SELECT D.UnitConvertId, D.Levels, CAST((L.per * D.Quantity + 5000) / 10000 AS BIGINT)
    FROM ladder L INNER JOIN UnitConvertDetail D ON D.UnitConvertId = L.ruleid AND D.Levels = L.levels + 1
)
SELECT M.MediID AS mediid, COALESCE(U.UnitName, B.UnitID) AS unitname, L.per AS minperbase
FROM MediInfo M
INNER JOIN UnitConvertDetail B ON B.UnitConvertId = M.UnitConvertID AND B.IsBase = 1
INNER JOIN ladder L ON L.ruleid = B.UnitConvertId AND L.levels = B.Levels
LEFT JOIN MediUnit U ON U.UnitID = B.UnitID;
)SQL";

// Sales and returns line by line, returns negative: the profit views and the
// commission by profit share read it. A line's quantity is in its own unit
// (quantity) and in smallest units (minqty).
QString profitLines()
{
    // Used in both halves of the union, as the sale and the return lines each go by the alias D
    // with the same two columns. The return half puts a minus before it.
    const QString saleCost = amount(QStringLiteral("D.CostPrice"), QStringLiteral("D.Quantity"));
    // The line's own salesperson goes first; when it is empty or null, the form's is taken. The
    // return half below follows the same rule with its own columns.
    const QString saler = QStringLiteral("CASE WHEN D.SalerID <> '' THEN D.SalerID ELSE F.SalerID END");
    const QString thSaler = QStringLiteral("CASE WHEN D.THSalerID <> '' THEN D.THSalerID ELSE F.SalerThID END");
    // 10000 is the stored count of 1, so a drug without a base unit is counted in its smallest
    // units, one for one, and the division in baseQuantitySql has a divisor.
    const QString perBase = QStringLiteral("COALESCE(BU.minperbase, 10000)");
    const QString baseQty = FdSaleViews::baseQuantitySql(QStringLiteral("L.minqty"), perBase);
    // UNION ALL is needed because two equal lines are two sales; UNION would merge them. Returns
    // negate quantity, cost, amount and minqty, so plain sums give net figures, but unitgain and
    // unitprice keep their sign, so a returned line shows the same kind of margin as a sold one.
    // minqty and minperbase go out beside the rounded 销售数量 for sums: three lines of one piece from
    // a pack of three show 0.3333 each, adding up to 0.9999, while 30000 by 30000 gives exactly 1.
    QString sql = QStringLiteral(R"SQL(
CREATE VIEW VBrowFdSaleLines AS
SELECT F.SaleTime AS saletime, F.Fdid AS fdid, FI.FdName AS fdname, %1 AS salerid, D.MediID AS mediid,
       D.UnitID AS unitid, D.Quantity AS quantity, %2 AS cost, D.Amount AS amount,
       D.SalePrice - D.CostPrice AS unitgain, D.SalePrice AS unitprice, D.MinConvert AS minqty
FROM FdSaleFormDetail D
INNER JOIN FdSaleForm F ON F.Fdid = D.Fdid AND F.SaleFormNo = D.SaleFormNo
LEFT JOIN FdInfo FI ON FI.FdID = F.Fdid
UNION ALL
SELECT F.THTime, F.Fdid, FI.FdName, %3, D.MediID, D.UnitID, -D.Quantity, -%2, -D.Amount,
       D.THPrice - D.CostPrice, D.THPrice, -D.MinConvert
FROM FdSaleTHFormDetail D
INNER JOIN FdSaleTHForm F ON F.Fdid = D.Fdid AND F.SaleTHFormNo = D.SaleTHFormNo
LEFT JOIN FdInfo FI ON FI.FdID = F.Fdid;
CREATE VIEW VBrowFdSaleGain AS
SELECT L.saletime AS saletime, L.fdname AS "分店名称", L.mediid AS "药品编码", COALESCE(M.HelpWord2, '') AS "店内码",
       COALESCE(M.LsGz, '') AS "柜组", COALESCE(M.MediName, L.mediid) AS "药品名称", COALESCE(M.Spec, '') AS "规格",
       COALESCE(FA.FactoryName, '') AS "生产厂家", %6 AS "销售数量", L.cost AS "销售成本",
       %4 AS "零售毛利率", L.amount AS "销售金额", L.amount - L.cost AS "销售利润",
       L.fdid AS "分店编号", COALESCE(BU.unitname, '') AS "单位", L.minqty AS minqty, %7 AS minperbase
FROM VBrowFdSaleLines L
LEFT JOIN MediInfo M ON M.MediID = L.mediid
LEFT JOIN Factory FA ON FA.FactoryID = M.FactID
LEFT JOIN VFdMediBaseUnit BU ON BU.mediid = L.mediid;
CREATE VIEW VBrowFdSaleGainBySaler AS
SELECT L.saletime AS saletime, L.fdname AS "分店名称", COALESCE(SU.UserName, L.salerid) AS "销售员",
       L.cost AS "销售成本", L.amount AS "销售金额", L.amount - L.cost AS "销售利润", L.fdid AS "分店编号"
FROM VBrowFdSaleLines L
LEFT JOIN FdUsers SU ON SU.Fdid = L.fdid AND SU.UserID = L.salerid;
CREATE VIEW VBrowFdSaleHZGain AS
SELECT L.saletime AS saletime, L.fdname AS "分店名称", L.cost AS "销售成本", L.amount AS "销售金额",
       L.amount - L.cost AS "销售利润", L.fdid AS "分店编号"
FROM VBrowFdSaleLines L;
CREATE VIEW VBrowSalerSaleMoney AS
SELECT L.saletime AS saletime, L.fdid AS "分店编号", L.fdname AS "分店名称", L.salerid AS "销售员编号",
       COALESCE(SU.UserName, L.salerid) AS "销售员", L.mediid AS "药品编码", COALESCE(M.HelpWord2, '') AS "店内码",
       COALESCE(M.MediName, L.mediid) AS "药品名称", COALESCE(M.Spec, '') AS "规格",
       COALESCE(FA.FactoryName, '') AS "生产厂家", %6 AS "销售数量", L.cost AS "成本金额",
       L.amount AS "销售金额", %5 AS "提成金额", COALESCE(BU.unitname, '') AS "单位", L.minqty AS minqty,
       %7 AS minperbase
FROM VBrowFdSaleLines L
LEFT JOIN FdUsers SU ON SU.Fdid = L.fdid AND SU.UserID = L.salerid
LEFT JOIN MediInfo M ON M.MediID = L.mediid
LEFT JOIN Factory FA ON FA.FactoryID = M.FactID
LEFT JOIN VFdMediBaseUnit BU ON BU.mediid = L.mediid;
)SQL");
    // BaseUnits goes first because the views after it join VFdMediBaseUnit. All seven texts go in
    // with one arg call, so a percent sign inside an inserted expression, such as the one
    // marginSql writes, is never taken for a place marker.
    return QString::fromUtf8(BaseUnits)
        + sql.arg(saler, saleCost, thSaler, FdSaleViews::marginSql(QStringLiteral("L.unitgain"), QStringLiteral("L.unitprice")),
                  share(QStringLiteral("L.amount - L.cost"), QStringLiteral("COALESCE(M.Tcbl, 0)")), baseQty, perBase);
}

// Commission per unit sold of the drugs registered for it, by the
// registration in force on the day of the sale (an open end reads as
// 2045-01-01) for the unit of the line, of this store or of every store.
QString commission(Engine e)
{
    // Comparing the day and not the full time keeps a sale late on the last day of a registration,
    // say at 23:50, within it.
    const QString day = dayOf(e, QStringLiteral("L.saletime"));
    // The inner join drops lines with no registration in force and gives a row for each
    // registration that matches. An empty or null UnitID or FdID in DeductMedi stands for every
    // unit or store. The quantity is the one in the line's own unit, not the base unit, since the
    // money is set per that unit; it is negative for returns, which therefore take commission
    // back.
    return QStringLiteral(R"SQL(
CREATE VIEW VBrowFdSaleDecut AS
SELECT L.saletime AS saletime, L.fdname AS "分店名称", L.salerid AS "销售员编号",
       COALESCE(SU.UserName, L.salerid) AS "销售员", L.mediid AS "药品编码", COALESCE(M.HelpWord2, '') AS "店内码",
       COALESCE(M.MediName, L.mediid) AS "药品名称", COALESCE(M.Spec, '') AS "规格",
       COALESCE(FA.FactoryName, '') AS "生产厂家", COALESCE(U.UnitName, L.unitid) AS "单位",
       DM.DeductMoney AS "提成", L.quantity AS "数量", %1 AS "提成金额", L.fdid AS "分店编号"
FROM VBrowFdSaleLines L
INNER JOIN DeductMedi DM ON DM.MediID = L.mediid
    AND (DM.UnitID IS NULL OR DM.UnitID = '' OR DM.UnitID = L.unitid)
    AND (DM.FdID IS NULL OR DM.FdID = '' OR DM.FdID = L.fdid)
    AND %2 >= DM.StartTime AND %2 <= COALESCE(DM.EndTime, '2045-01-01')
LEFT JOIN FdUsers SU ON SU.Fdid = L.fdid AND SU.UserID = L.salerid
LEFT JOIN MediInfo M ON M.MediID = L.mediid
LEFT JOIN MediUnit U ON U.UnitID = L.unitid
LEFT JOIN Factory FA ON FA.FactoryID = M.FactID;
)SQL")
        .arg(amount(QStringLiteral("DM.DeductMoney"), QStringLiteral("L.quantity")), day);
}

// One row per sale form with a member on it, returns not taken off. It is kept apart from
// MemberSales because schema step 2 makes this view again and leaves the other alone. 当前积分 is the
// member's present balance, repeated on each of the member's rows, so it must not be summed.
const char *const MemberSalesSummary = R"SQL(
CREATE VIEW VBRowHYSaleHZ AS
SELECT F.SaleTime AS "销售时间", F.Hyid AS "会员编号", COALESCE(H.HyName, '') AS "会员姓名",
       COALESCE(H.HyJf, 0) AS "当前积分", FI.FdName AS "分店名称", F.TotalMoney AS "销售金额", F.Fdid AS "分店编号"
FROM FdSaleForm F
LEFT JOIN HyInfo H ON H.HyID = F.Hyid
LEFT JOIN FdInfo FI ON FI.FdID = F.Fdid
WHERE F.Hyid <> '';
)SQL";

// One row per sale line, but 实付金额, 找零金额, 折扣金额 and 抹零金额 belong to the whole form and repeat on each
// of its lines. A form of three lines shows its payment three times, so only the line's own
// quantity and amount may be added up.
const char *const MemberSales = R"SQL(
CREATE VIEW VBRowHYSaleDetail AS
SELECT F.Hyid AS "会员编号", COALESCE(H.HyName, '') AS "会员姓名", FI.FdName AS "分店名称",
       F.SaleTime AS "销售时间", COALESCE(M.MediName, D.MediID) AS "药品名称", COALESCE(M.HelpWord2, '') AS "店内码",
       D.SalePrice AS "药品零销价", D.Quantity AS "数量", D.Amount AS "药品金额", F.PayMoney AS "实付金额",
       F.ChargeMoney AS "找零金额", D.DiscountRate AS "折扣率", F.DiscountMoney AS "折扣金额",
       F.EraseMoney AS "抹零金额"
FROM FdSaleFormDetail D
INNER JOIN FdSaleForm F ON F.Fdid = D.Fdid AND F.SaleFormNo = D.SaleFormNo
LEFT JOIN HyInfo H ON H.HyID = F.Hyid
LEFT JOIN FdInfo FI ON FI.FdID = F.Fdid
LEFT JOIN MediInfo M ON M.MediID = D.MediID
WHERE F.Hyid <> '';
)SQL";

// Gifts handed to members, from the gifts-out copy.
QString memberGifts()
{
    // The gift's worth at its batch price, rounded line by line; the summary view adds up the
    // rounded values, so it agrees with the sum of the detail rows.
    const QString value = amount(QStringLiteral("D.BatchPrice"), QStringLiteral("D.Quantity"));
    // The summary gives one row per form and drug, so several batches of one gift on a form become
    // one row. Fdid and BSFormNO are in the GROUP BY though not shown: without them two forms of
    // one member at the same time would merge. The other columns are there because each selected
    // column outside SUM has to be grouped.
    return QStringLiteral(R"SQL(
CREATE VIEW VBRowHYpresentHZ AS
SELECT F.CreateDate AS "赠品时间", F.Hyid AS "会员编号", COALESCE(H.HyName, '') AS "会员姓名",
       COALESCE(M.HelpWord2, '') AS "店内码", COALESCE(M.MediName, D.MediID) AS "赠品名称",
       COALESCE(H.HyJf, 0) AS "会员当前积分", SUM(%1) AS "赠品金额"
FROM FdZpZcFormDetail D
INNER JOIN FdZpZcForm F ON F.Fdid = D.Fdid AND F.BSFormNO = D.BSFormNO
LEFT JOIN HyInfo H ON H.HyID = F.Hyid
LEFT JOIN MediInfo M ON M.MediID = D.MediID
WHERE F.Hyid <> ''
GROUP BY F.Fdid, F.BSFormNO, F.CreateDate, F.Hyid, H.HyName, M.HelpWord2, D.MediID, M.MediName, H.HyJf;
CREATE VIEW VBRowHYpresentDetail AS
SELECT F.CreateDate AS "赠品时间", F.Hyid AS "会员编号", COALESCE(H.HyName, '') AS "会员姓名",
       COALESCE(M.HelpWord2, '') AS "店内码", F.Totalzpjf AS "总赠品积分", COALESCE(H.HyJf, 0) AS "会员当前积分",
       COALESCE(M.MediName, D.MediID) AS "赠品名称", D.Quantity AS "赠品数量", %1 AS "赠品金额"
FROM FdZpZcFormDetail D
INNER JOIN FdZpZcForm F ON F.Fdid = D.Fdid AND F.BSFormNO = D.BSFormNO
LEFT JOIN HyInfo H ON H.HyID = F.Hyid
LEFT JOIN MediInfo M ON M.MediID = D.MediID
WHERE F.Hyid <> '';
)SQL")
        .arg(value);
}

// Without a gifts-out copy there is nothing to list: the views keep their
// columns and return no row.
const char *const NoMemberGifts = R"SQL(
CREATE VIEW VBRowHYpresentHZ AS
SELECT CAST(NULL AS TIMESTAMP) AS "赠品时间", CAST('' AS VARCHAR(18)) AS "会员编号", CAST('' AS VARCHAR(20)) AS "会员姓名",
       CAST('' AS VARCHAR(40)) AS "店内码", CAST('' AS VARCHAR(80)) AS "赠品名称", CAST(0 AS BIGINT) AS "会员当前积分",
       CAST(0 AS BIGINT) AS "赠品金额"
FROM FdInfo WHERE 1 = 0;
CREATE VIEW VBRowHYpresentDetail AS
SELECT CAST(NULL AS TIMESTAMP) AS "赠品时间", CAST('' AS VARCHAR(18)) AS "会员编号", CAST('' AS VARCHAR(20)) AS "会员姓名",
       CAST('' AS VARCHAR(40)) AS "店内码", CAST(0 AS BIGINT) AS "总赠品积分", CAST(0 AS BIGINT) AS "会员当前积分",
       CAST('' AS VARCHAR(80)) AS "赠品名称", CAST(0 AS BIGINT) AS "赠品数量", CAST(0 AS BIGINT) AS "赠品金额"
FROM FdInfo WHERE 1 = 0;
)SQL";

// Losses and overflows at cost and at retail value. The quantity is shown as stored for both
// kinds; only 操作类型 tells them apart, with TypeID 1 as 升溢处理 and any other value as 报损处理.
QString losses()
{
    // The store's own price for the drug and unit wins, then the general price, then 0. These are
    // the prices at the time of reading, so 零售金额 changes when a price does.
    const QString price = QStringLiteral("COALESCE(PF.SalePrice, P.SalePrice, 0)");
    // Both price tables are joined on the unit as well as the drug, as a box and a tablet of one
    // drug have different prices. They are left joins, so a loss without any price still shows.
    return QStringLiteral(R"SQL(
CREATE VIEW VbBrowFdLoss AS
SELECT F.CreateDate AS "创建时间", CASE F.TypeID WHEN 1 THEN '升溢处理' ELSE '报损处理' END AS "操作类型",
       D.MediID AS "药品编码", COALESCE(M.MediName, D.MediID) AS "药品名称", D.Quantity AS "数量",
       COALESCE(U.UnitName, D.UnitID) AS "单位", D.CostPrice AS "成本价", %1 AS "成本金额",
       F.Fdid AS "分店编号", FI.FdName AS "分店名称", %2 AS "零售价", %3 AS "零售金额",
       COALESCE(M.Spec, '') AS "规格", COALESCE(FA.FactoryName, '') AS "生产厂家", D.BatchNo AS "批号",
       D.usefuldate AS "有效期", COALESCE(M.HelpWord2, '') AS "店内码",
       COALESCE(CU.UserName, F.CheckerID) AS "复核人", COALESCE(SL.StockName, F.StockID) AS "库房"
FROM FdLossFormDetail D
INNER JOIN FdLossForm F ON F.Fdid = D.Fdid AND F.FormNo = D.FormNo
LEFT JOIN FdInfo FI ON FI.FdID = F.Fdid
LEFT JOIN FdUsers CU ON CU.Fdid = F.Fdid AND CU.UserID = F.CheckerID
LEFT JOIN StockList SL ON SL.StockID = F.StockID
LEFT JOIN MediPriceByFd PF ON PF.FdID = F.Fdid AND PF.MediID = D.MediID AND PF.UnitID = D.UnitID
LEFT JOIN MediPriceInfo P ON P.MediID = D.MediID AND P.UnitID = D.UnitID%4;
)SQL")
        .arg(amount(QStringLiteral("D.CostPrice"), QStringLiteral("D.Quantity")), price,
             amount(price, QStringLiteral("D.Quantity")), QLatin1String(DrugJoins));
}

// The copies are read by store and time (the branch sales query makes the
// same indexes of the sales under the same names).
const char *const Indexes = R"SQL(
CREATE INDEX IF NOT EXISTS IX_FdSaleForm_SaleTime ON FdSaleForm (SaleTime);
CREATE INDEX IF NOT EXISTS IX_FdSaleForm_FdidSaleTime ON FdSaleForm (Fdid, SaleTime);
CREATE INDEX IF NOT EXISTS IX_FdSaleTHForm_THTime ON FdSaleTHForm (THTime);
CREATE INDEX IF NOT EXISTS IX_FdSaleTHForm_FdidTHTime ON FdSaleTHForm (Fdid, THTime);
CREATE INDEX IF NOT EXISTS IX_FdInfo_FdName ON FdInfo (FdName);
)SQL";

// Makes the whole set in one script. The views are created without IF NOT EXISTS, so it expects a
// database that has none of them yet.
void createViews(Connection &c)
{
    // The order matters where a view reads another: profitLines must come before commission, whose
    // view selects from VBrowFdSaleLines.
    QString script = saleLines() + returnLines() + QString::fromUtf8(Closings) + transfers() + profitLines()
        + commission(c.engine()) + QString::fromUtf8(MemberSalesSummary) + QString::fromUtf8(MemberSales) + losses()
        + QString::fromUtf8(Indexes);
    // Both the form and its lines are needed, as the gift views join them. The choice is made when
    // this step runs and is then fixed in the views.
    const bool gifts = tableExists(c, QStringLiteral("FdZpZcForm")) && tableExists(c, QStringLiteral("FdZpZcFormDetail"));
    script += gifts ? memberGifts() : QString::fromUtf8(NoMemberGifts);
    c.execScript(script);
}

// Twice the numerator plus the divisor, over twice the divisor, rounds a half up without
// fractions. For 2.537 of 10, (20000 × 25370 + 100000) / 200000 cuts to 2537, read as 25.37%. The
// caller must rule out s = 0 first. The product fits 64 bits while p stays under about 4.6 × 10^14
// counts, some 46 billion in money.
QString roundedPercent(const QString &p, const QString &s)
{
    // |100 × p ÷ s| in hundredths, half away from zero.
    return QStringLiteral("((20000 * abs(%1) + abs(%2)) / (2 * abs(%2)))").arg(p, s);
}
}

namespace FdSaleViews {

// Built once on the first call and shared by reference afterwards. The lists are kept by hand and
// must follow the SELECT lists above, name for name and in the same order. The helper views
// VFdMediBaseUnit and VBrowFdSaleLines are not listed, so the lookups below find nothing for them.
const QList<View> &views()
{
    static const QList<View> all = [] {
        // Turns the literals into a string list; they are read as UTF-8 because the column names
        // are Chinese.
        auto L = [](std::initializer_list<const char *> names) {
            QStringList out;
            for (const char *n : names)
                out << QString::fromUtf8(n);
            return out;
        };
        // Each entry is the view's name, all its columns, then those that hold stored counts.
        // 零售毛利率 is left out of the last list because it is already text, and minqty and minperbase
        // because they stay raw for further arithmetic.
        return QList<View>{
            {QStringLiteral("VBRowSaleByDetailByfd"),
             L({"销售时间", "分店名称", "药品编码", "店内码", "通用名称", "药品名称", "单位", "零售价", "药品批号",
                "销售数量", "生产厂商", "规格", "应收金额", "实收金额"}),
             L({"零售价", "销售数量", "应收金额", "实收金额"})},
            {QStringLiteral("VBRowSaleThByDetailbyFd"),
             L({"退货时间", "分店名称", "药品编码", "销售员", "销售货位", "药品名称", "单位", "退货价", "药品批号",
                "退货数量", "生产厂商", "规格", "退货金额", "销售方式"}),
             L({"退货价", "退货数量", "退货金额"})},
            {QStringLiteral("VBRowFdStockJs"),
             L({"上次结算时间", "本次结算时间", "分店名称", "药品编码", "店内码", "结算人", "药品名称", "单位",
                "库存数量", "药品批号", "销售数量", "库房名称", "规格", "销售金额"}),
             L({"库存数量", "销售数量", "销售金额"})},
            {QStringLiteral("VBRowFdDayJs"),
             L({"上次结算时间", "本次结算时间", "分店名称", "结算项", "结算人", "金额", "备注"}), L({"金额"})},
            {QStringLiteral("VBRowFdUserJs"), L({"开始结算时间", "本次结算时间", "分店名称", "结算项", "结算人", "金额"}),
             L({"金额"})},
            {QStringLiteral("VBRowDayStockTrans"),
             L({"调拨时间", "药品编码", "店内码", "出库库房", "药品名称", "销售价", "调拨人", "调拨数量", "调入分店",
                "规格", "成本价", "有效期"}),
             L({"销售价", "调拨数量", "成本价"})},
            {QStringLiteral("VBrowFdSaleGain"),
             L({"saletime", "分店名称", "药品编码", "店内码", "柜组", "药品名称", "规格", "生产厂家", "销售数量",
                "销售成本", "零售毛利率", "销售金额", "销售利润", "分店编号", "单位", "minqty", "minperbase"}),
             L({"销售数量", "销售成本", "销售金额", "销售利润"})},
            {QStringLiteral("VBrowFdSaleGainBySaler"),
             L({"saletime", "分店名称", "销售员", "销售成本", "销售金额", "销售利润", "分店编号"}),
             L({"销售成本", "销售金额", "销售利润"})},
            {QStringLiteral("VBrowFdSaleDecut"),
             L({"saletime", "分店名称", "销售员编号", "销售员", "药品编码", "店内码", "药品名称", "规格", "生产厂家",
                "单位", "提成", "数量", "提成金额", "分店编号"}),
             L({"提成", "数量", "提成金额"})},
            {QStringLiteral("VBrowSalerSaleMoney"),
             L({"saletime", "分店编号", "分店名称", "销售员编号", "销售员", "药品编码", "店内码", "药品名称", "规格",
                "生产厂家", "销售数量", "成本金额", "销售金额", "提成金额", "单位", "minqty", "minperbase"}),
             L({"销售数量", "成本金额", "销售金额", "提成金额"})},
            {QStringLiteral("VBrowFdSaleHZGain"),
             L({"saletime", "分店名称", "销售成本", "销售金额", "销售利润", "分店编号"}),
             L({"销售成本", "销售金额", "销售利润"})},
            {QStringLiteral("VBRowHYSaleHZ"),
             L({"销售时间", "会员编号", "会员姓名", "当前积分", "分店名称", "销售金额", "分店编号"}),
             L({"当前积分", "销售金额"})},
            {QStringLiteral("VBRowHYSaleDetail"),
             L({"会员编号", "会员姓名", "分店名称", "销售时间", "药品名称", "店内码", "药品零销价", "数量", "药品金额",
                "实付金额", "找零金额", "折扣率", "折扣金额", "抹零金额"}),
             L({"药品零销价", "数量", "药品金额", "实付金额", "找零金额", "折扣率", "折扣金额", "抹零金额"})},
            {QStringLiteral("VBRowHYpresentHZ"),
             L({"赠品时间", "会员编号", "会员姓名", "店内码", "赠品名称", "会员当前积分", "赠品金额"}),
             L({"会员当前积分", "赠品金额"})},
            {QStringLiteral("VBRowHYpresentDetail"),
             L({"赠品时间", "会员编号", "会员姓名", "店内码", "总赠品积分", "会员当前积分", "赠品名称", "赠品数量",
                "赠品金额"}),
             L({"总赠品积分", "会员当前积分", "赠品数量", "赠品金额"})},
            {QStringLiteral("VBrowJmdDetail"),
             L({"调拨时间", "调拨单号", "加盟店编号", "加盟店名称", "药品编码", "店内码", "药品名称", "规格", "单位",
                "生产厂家", "药品批号", "有效期", "调拨数量", "调拨价", "调拨金额"}),
             L({"调拨数量", "调拨价", "调拨金额"})},
            {QStringLiteral("VbBrowFdLoss"),
             L({"创建时间", "操作类型", "药品编码", "药品名称", "数量", "单位", "成本价", "成本金额", "分店编号",
                "分店名称", "零售价", "零售金额", "规格", "生产厂家", "批号", "有效期", "店内码", "复核人", "库房"}),
             L({"数量", "成本价", "成本金额", "零售价", "零售金额"})},
        };
    }();
    return all;
}

namespace {
// A view of the list by its name, in any letter case; nullptr when none.
const View *viewNamed(const QString &name)
{
    // Case is ignored because the view names are written without quotes in the SQL, where neither
    // engine tells case apart.
    for (const View &v : views())
        if (v.name.compare(name, Qt::CaseInsensitive) == 0)
            return &v;
    return nullptr;
}
}

// The returned names are the ones to hand to RowSet::withMoney. An empty list can mean an unknown
// view, since each listed view has at least one such column.
QStringList moneyColumns(const QString &view)
{
    const View *v = viewNamed(view);
    return v ? v->money : QStringList();
}

QStringList columns(const QString &view)
{
    const View *v = viewNamed(view);
    return v ? v->columns : QStringList();
}

// Builds the text from whole numbers only: sign, whole percent, point, two digits. With a profit
// of -500 and sales of 100000 the size is 50 hundredths, giving "-0.50%". The sign is written
// separately because the whole part, 0, could not carry it. marginText does the same in C++, so a
// change to one must be made in the other.
QString marginSql(const QString &profit, const QString &sales)
{
    // Sums are NUMERIC on the store server: made whole numbers again so that
    // the divisions below stay whole-number divisions on both engines.
    const QString p = QStringLiteral("CAST(%1 AS BIGINT)").arg(profit);
    // Either argument may be a sum, so both are cast before they are used in any division.
    const QString s = QStringLiteral("CAST(%1 AS BIGINT)").arg(sales);
    const QString mag = roundedPercent(p, s);
    // True only when the signs differ; two negatives, as when returns exceed sales on both sides,
    // give a positive margin.
    const QString negative = QStringLiteral("((%1 < 0 AND %2 > 0) OR (%1 > 0 AND %2 < 0))").arg(p, s);
    // The last two digits of the size, worked out left to right with whole-number division: 2537 -
    // 25 × 100 = 37.
    const QString cents = QStringLiteral("(%1 - %1 / 100 * 100)").arg(mag);
    // A profit under 50 counts is less than half a fen and shows as 0. The test for zero sales
    // stands in the same first branch, ahead of the divisions by sales. The minus also asks for a
    // size above 0, so a tiny loss never reads "-0.00%", and a single last digit gets a 0 before
    // it, as in "25.05%".
    return QStringLiteral("(CASE WHEN abs(%1) < 50 OR %2 = 0 THEN '0' ELSE "
                          "CASE WHEN %3 AND %4 > 0 THEN '-' ELSE '' END || CAST(%4 / 100 AS VARCHAR(20)) || '.' || "
                          "CASE WHEN %5 < 10 THEN '0' ELSE '' END || CAST(%5 AS VARCHAR(20)) || '%' END)")
        .arg(p, s, negative, mag, cents);
}

// Example: 36 tablets from boxes of 24 are 360000 by 240000, and (20000 × 360000 + 240000) /
// 480000 cuts to 15000, that is 1.5 boxes.
QString baseQuantitySql(const QString &minQty, const QString &minPerBase)
{
    // |q| × 10000 ÷ per in ten-thousandths, half away from zero.
    const QString q = QStringLiteral("CAST(%1 AS BIGINT)").arg(minQty);
    // This is the divisor, so it must be above 0; profitLines puts 10000 in where a drug has no
    // base unit.
    const QString per = QStringLiteral("CAST(%1 AS BIGINT)").arg(minPerBase);
    // The negative branch works on the positive size and puts the minus back, so a return cancels
    // a sale of the same quantity exactly.
    return QStringLiteral("(CASE WHEN %1 < 0 THEN -((20000 * -(%1) + %2) / (2 * %2)) ELSE (20000 * %1 + %2) / (2 * %2) END)")
        .arg(q, per);
}

// Gives a number where marginSql gives text, so it can be sorted or calculated with. Unlike
// marginSql it has no limit for small profits: a profit below half a fen still gives its quotient.
QString quotientSql(const QString &profit, const QString &sales)
{
    const QString p = QStringLiteral("CAST(%1 AS BIGINT)").arg(profit);
    const QString s = QStringLiteral("CAST(%1 AS BIGINT)").arg(sales);
    // |p ÷ s| in ten-thousandths equals |100 × p ÷ s| in hundredths.
    const QString mag = roundedPercent(p, s);
    // Zero sales are caught first, before the branches that divide. The size has no sign of its
    // own, so the middle branch adds the minus when the signs differ.
    return QStringLiteral("(CASE WHEN %2 = 0 THEN 0 WHEN (%1 < 0 AND %2 > 0) OR (%1 > 0 AND %2 < 0) THEN -%3 ELSE %3 END)")
        .arg(p, s, mag);
}

// Follows marginSql step by step, so a total worked out in the program reads the same as a row
// from the database.
QString marginText(const Money &profit, const Money &sales)
{
    // The raw stored counts, the same units the SQL works in, so the limit of 50 below means half
    // a fen here too.
    const int64_t p = profit.raw();
    const int64_t s = sales.raw();
    if (std::llabs(p) < 50 || s == 0)
        return QStringLiteral("0");
    // The formula of roundedPercent; sales are not 0 here because of the return above.
    const int64_t mag = (20000 * std::llabs(p) + std::llabs(s)) / (2 * std::llabs(s));
    // A size rounded down to 0 takes no minus, as in the SQL.
    const bool negative = mag > 0 && ((p < 0) != (s < 0));
    // The hundredths are padded to two digits: 2505 becomes "25.05%", not "25.5%". The last
    // percent sign has no digit after it and so stays as text.
    return QStringLiteral("%1%2.%3%")
        .arg(negative ? QStringLiteral("-") : QString())
        .arg(mag / 100)
        .arg(mag % 100, 2, 10, QLatin1Char('0'));
}

// Only hands the steps over; the views are made when a step is run with its connection. Both steps
// use the current text of the functions above, so a changed view text reaches a database that has
// already taken these steps only through a further step.
void registerSchema()
{
    // After the copies: the views read them.
    Migrations::add(Sub, 1, [](Connection &c) { createViews(c); });
    // The profit views count quantities in the drug's base unit, summed in
    // smallest units, and every view a kind groups by store names the store
    // by its id: made again where an earlier step made them otherwise.
    Migrations::add(Sub, 2, [](Connection &c) {
        // Views that read others go first: the five over VBrowFdSaleLines, then that view, then
        // VFdMediBaseUnit. Postgres refuses to drop a view that another still reads. The list must
        // cover everything the next call creates, or its CREATE VIEW would meet an existing name.
        c.execScript(QStringLiteral("DROP VIEW IF EXISTS VBrowFdSaleDecut;\n"
                                    "DROP VIEW IF EXISTS VBrowSalerSaleMoney;\n"
                                    "DROP VIEW IF EXISTS VBrowFdSaleHZGain;\n"
                                    "DROP VIEW IF EXISTS VBrowFdSaleGainBySaler;\n"
                                    "DROP VIEW IF EXISTS VBrowFdSaleGain;\n"
                                    "DROP VIEW IF EXISTS VBrowFdSaleLines;\n"
                                    "DROP VIEW IF EXISTS VFdMediBaseUnit;\n"
                                    "DROP VIEW IF EXISTS VBRowHYSaleHZ;\n"));
        // The same order as in createViews, with the lines and base units before the commission
        // view that builds on them.
        c.execScript(profitLines() + commission(c.engine()) + QString::fromUtf8(MemberSalesSummary));
    });
}

}
