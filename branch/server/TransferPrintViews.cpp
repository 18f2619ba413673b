// The reads of the transfer print-outs. vRptDJFDTransForm: one row a bill
// line with the names the bill's layout and the herbal record bind, grouped
// by receiving location (分店货位, the room's code and name) and information
// text (信息, the receiving store), sorted by the drug's location number.
// vRptDJFDTransFormByJm: the settlement sheet's lines. Money and quantities
// stay stored counts; the amounts are the ones stored with each line.
#include "Migrations.h"
#include "PrintLayoutServer.h"
#include "TransferPrintViews.h"

namespace {
const char *const TransferPrintViewsV1 = R"SQL(
CREATE VIEW vRptDJFDTransForm AS
SELECT D.TransFormNo AS "调拨单号", D.DetailID AS DetailID,
       D.StockID || '-' || COALESCE(S.StockName, '') AS "分店货位",
       '目的分店：' || H.ToFd || '-' || COALESCE(F.FdName, '') AS "信息",
       COALESCE(M.Hwh, '') AS "货位号", D.MediID AS "药品编码", COALESCE(M.HelpWord2, '') AS "店内码",
       M.MediName AS "药品名称", COALESCE(M.Spec, '') AS "规格", COALESCE(FA.FactoryName, '') AS "生产厂商",
       COALESCE(U.UnitName, D.UnitID) AS "单位", D.Quantity AS "数量", D.SaleMoney AS "合计金额",
       D.BatchMoney AS "批发金额", D.BatchNo AS "批号", D.UsefulDate AS "有效期",
       COALESCE(C.ClassName, '') AS "药品类别", COALESCE(T.TypeName, '') AS "剂型", M.CustomID AS "自定义编码",
       COALESCE(R.Name, '') AS "包装", D.MaxConvert AS "件数", COALESCE(R.Name, '') AS "换算规则",
       D.SalePrice AS "零售价", D.BatchPrice AS "批发价", D.CostPrice AS "成本价",
       '' AS "质量状况", '' AS "验收结论"
FROM FdTransFormDetail D
INNER JOIN FdTransForm H ON H.TransFormNo = D.TransFormNo
INNER JOIN MediInfo M ON M.MediID = D.MediID
LEFT JOIN StockList S ON S.StockID = D.StockID
LEFT JOIN FdInfo F ON F.FdID = H.ToFd
LEFT JOIN Factory FA ON FA.FactoryID = M.FactID
LEFT JOIN MediUnit U ON U.UnitID = D.UnitID
LEFT JOIN MediClass C ON C.ClassID = M.ClassID
LEFT JOIN MediType T ON T.TypeID = M.TypeID
LEFT JOIN UnitConvertForm R ON R.UnitConvertID = M.UnitConvertID;
CREATE VIEW vRptDJFDTransFormByJm AS
SELECT D.TransFormNo AS "调拨单号", D.DetailID AS LineOrder, M.MediName AS "药品名称",
       COALESCE(M.HelpWord2, '') AS "店内码", COALESCE(M.Spec, '') AS "规格", COALESCE(U.UnitName, D.UnitID) AS "单位",
       D.Quantity AS "数量", D.BatchPrice AS "批发价", D.BatchMoney AS "金额", D.BatchNo AS "批号",
       D.UsefulDate AS "有效期", COALESCE(FA.FactoryName, '') AS "生产厂商"
FROM FdTransFormDetail D
INNER JOIN MediInfo M ON M.MediID = D.MediID
LEFT JOIN Factory FA ON FA.FactoryID = M.FactID
LEFT JOIN MediUnit U ON U.UnitID = D.UnitID;
)SQL";

// The settlement sheet's expiry cell holds 8 display columns: the date goes
// as "yyyyMMdd", so the day is never cut off ("2028-06-" of "2028-06-30").
const char *const TransferPrintViewsV3 = R"SQL(
DROP VIEW vRptDJFDTransFormByJm;
CREATE VIEW vRptDJFDTransFormByJm AS
SELECT D.TransFormNo AS "调拨单号", D.DetailID AS LineOrder, M.MediName AS "药品名称",
       COALESCE(M.HelpWord2, '') AS "店内码", COALESCE(M.Spec, '') AS "规格", COALESCE(U.UnitName, D.UnitID) AS "单位",
       D.Quantity AS "数量", D.BatchPrice AS "批发价", D.BatchMoney AS "金额", D.BatchNo AS "批号",
       SUBSTR(REPLACE(D.UsefulDate, '-', ''), 1, 8) AS "有效期", COALESCE(FA.FactoryName, '') AS "生产厂商"
FROM FdTransFormDetail D
INNER JOIN MediInfo M ON M.MediID = D.MediID
LEFT JOIN Factory FA ON FA.FactoryID = M.FactID
LEFT JOIN MediUnit U ON U.UnitID = D.UnitID;
)SQL";

// The delivered column settings of the two layouts.
void seedLayouts(Connection &c)
{
    PrintLayoutServer::writeLayoutRows(
        c, QStringLiteral("分店调拨管理单"),
        {{"药品编码", 1100, "左", "N"}, {"店内码", 1000, "左", "Y"},   {"药品名称", 2000, "左", "Y"},
         {"规格", 1100, "左", "Y"},     {"生产厂商", 1800, "左", "Y"}, {"单位", 500, "中", "Y"},
         {"批号", 1000, "左", "Y"},     {"有效期", 1000, "中", "Y"},   {"数量", 800, "右", "Y"},
         {"零售价", 800, "右", "Y"},    {"批发价", 800, "右", "Y"},    {"合计金额", 1000, "右", "S"},
         {"批发金额", 1000, "右", "S"}, {"药品类别", 1000, "左", "N"}, {"剂型", 800, "左", "N"},
         {"自定义编码", 900, "左", "N"}, {"包装", 1000, "左", "N"},    {"件数", 600, "右", "N"},
         {"换算规则", 1000, "左", "N"}, {"成本价", 800, "右", "N"},    {"质量状况", 900, "左", "N"},
         {"验收结论", 900, "左", "N"},  {"分店货位", 1100, "左", "N"}});
    PrintLayoutServer::writeLayoutRows(
        c, QStringLiteral("中药装斗记录"),
        {{"品名", 1800, "左", "Y"},     {"规格", 1000, "左", "Y"},   {"生产厂家", 1600, "左", "Y"},
         {"生产日期", 1000, "中", "Y"}, {"单位", 500, "中", "Y"},    {"装斗数量", 900, "右", "Y"},
         {"备注", 1000, "左", "Y"},     {"操作人", 800, "左", "Y"},  {"质量状况", 900, "左", "Y"},
         {"复核人", 800, "左", "Y"}});
}
}

void TransferPrintViews::registerAll()
{
    Migrations::add(QStringLiteral("branch_transfer_print"), 1, QString::fromUtf8(TransferPrintViewsV1));
    Migrations::add(QStringLiteral("branch_transfer_print"), 2, seedLayouts);
    Migrations::add(QStringLiteral("branch_transfer_print"), 3, QString::fromUtf8(TransferPrintViewsV3));
}
