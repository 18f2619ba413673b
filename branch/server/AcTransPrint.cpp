// The reads of the confirmation's print-outs. vRptDJFDAcTransForm: one row a
// bill line with the names the layout "分店调拨确认单" binds, grouped by
// receiving location (分店货位, the room's code and name). The quality record
// of a confirmation is answered by hsp_RPTGspDBReport for "AC" numbers.
// Money and quantities stay stored counts in the view; the amounts are the
// ones stored with each line.
#include "Migrations.h"
#include "PrintLayoutServer.h"
#include "Procedures.h"
#include "TransferServer.h"
#include "FdAcTransServer.h"

namespace {
const char *const ConfirmPrintViewV3 = R"SQL(
CREATE VIEW vRptDJFDAcTransForm AS
SELECT D.ACFormNo AS "确认单号", D.DetailID AS DetailID,
       D.StockID || '-' || COALESCE(S.StockName, '') AS "分店货位",
       D.MediID AS "药品编码", COALESCE(M.HelpWord2, '') AS "店内码", M.MediName AS "药品名称",
       D.BatchNo AS "批号", COALESCE(U.UnitName, D.UnitID) AS "单位", COALESCE(C.ClassName, '') AS "药品类别",
       D.Quantity AS "数量", COALESCE(M.Spec, '') AS "规格", COALESCE(FA.FactoryName, '') AS "生产厂商",
       M.CustomID AS "自定义编码", COALESCE(R.Name, '') AS "包装", D.MaxConvert AS "件数",
       COALESCE(R.Name, '') AS "换算规则", D.SalePrice AS "零售价", D.BatchPrice AS "批发价",
       D.CostPrice AS "成本价", D.UsefulDate AS "有效期", D.SaleMoney AS "合计金额",
       D.BatchMoney AS "批发金额", D.CostMoney AS "成本金额"
FROM FdAcTransformdetail D
INNER JOIN MediInfo M ON M.MediID = D.MediID
LEFT JOIN StockList S ON S.StockID = D.StockID
LEFT JOIN Factory FA ON FA.FactoryID = M.FactID
LEFT JOIN MediUnit U ON U.UnitID = D.UnitID
LEFT JOIN MediClass C ON C.ClassID = M.ClassID
LEFT JOIN UnitConvertForm R ON R.UnitConvertID = M.UnitConvertID;
)SQL";

// The quality record of a confirmation: one row per line, amounts as text
// rounded to the fen (the stored wholesale amount), the receiving location
// as 区号; quality condition and conclusion are left for the pen.
ProcResult acGspReport(Connection &c, QVariantList &args)
{
    const QString no = Procedures::argText(args, 0).trimmed();
    const RowSet rs = c.query(
        QStringLiteral("SELECT D.StockID, A.CreateDate, D.Quantity, D.SalePrice, D.BatchPrice, D.BatchNo, D.UsefulDate, "
                       "M.MediName, M.LMediName, M.Spec, U.UnitName, R.Name, Y.TypeName, F.FactoryName, M.AllowNo, "
                       "A.UserID, US.UserName, D.BatchMoney "
                       "FROM FdAcTransformdetail D INNER JOIN FdAcTransform A ON A.ACFormNo = D.ACFormNo "
                       "INNER JOIN MediInfo M ON M.MediID = D.MediID LEFT JOIN MediUnit U ON U.UnitID = D.UnitID "
                       "LEFT JOIN UnitConvertForm R ON R.UnitConvertID = M.UnitConvertID "
                       "LEFT JOIN MediType Y ON Y.TypeID = M.TypeID LEFT JOIN Factory F ON F.FactoryID = M.FactID "
                       "LEFT JOIN Users US ON US.UserID = A.UserID WHERE D.ACFormNo = ? ORDER BY D.DetailID"),
        {no});
    const QStringList cols{QStringLiteral("区号"),   QStringLiteral("销售日期"), QStringLiteral("单号"),
                           QStringLiteral("通用名"), QStringLiteral("商品名"),   QStringLiteral("规格"),
                           QStringLiteral("单位"),   QStringLiteral("数量"),     QStringLiteral("销售价"),
                           QStringLiteral("批发价"), QStringLiteral("零售价"),   QStringLiteral("包装"),
                           QStringLiteral("金额"),   QStringLiteral("产品批号"), QStringLiteral("剂型"),
                           QStringLiteral("生产厂商"), QStringLiteral("批准文号"), QStringLiteral("有效期至"),
                           QStringLiteral("质量状况"), QStringLiteral("验收结论"), QStringLiteral("制单人")};
    QVector<QVector<QVariant>> rows;
    rows.reserve(rs.count());
    for (int r = 0; r < rs.count(); ++r) {
        const auto money = [&](int i) { return Money::fromStored(rs.value(r, i)); };
        const QString generic = rs.value(r, 8).toString().trimmed().isEmpty() ? rs.value(r, 7).toString() : rs.value(r, 8).toString();
        rows.push_back(QVector<QVariant>{rs.value(r, 0).toString().trimmed(),
                                         rs.value(r, 1).toDateTime().toString(QStringLiteral("yyyy-MM-dd")), no, generic,
                                         rs.value(r, 7).toString(), rs.value(r, 9), rs.value(r, 10), money(2).toString(3),
                                         money(4).toString(3), money(4).toString(2), money(3).toString(2), rs.value(r, 11),
                                         money(17).toString(2), rs.value(r, 5), rs.value(r, 12), rs.value(r, 13),
                                         rs.value(r, 14), rs.value(r, 6), QString(), QString(),
                                         rs.value(r, 15).toString().trimmed() + QLatin1Char('-') + rs.value(r, 16).toString()});
    }
    return ProcResult::withRows(RowSet(cols, rows));
}

// The delivered column settings of the confirmation's print-out: without
// them it prints every designed column, hidden ones too, at the designer's
// widths, and the report setup window has nothing of it to offer.
void seedLayout(Connection &c)
{
    PrintLayoutServer::writeLayoutRows(
        c, QStringLiteral("分店调拨确认单"),
        {{"药品编码", 1100, "左", "N"}, {"店内码", 1000, "左", "Y"},   {"药品名称", 2000, "左", "Y"},
         {"规格", 1100, "左", "Y"},     {"生产厂商", 1800, "左", "Y"}, {"单位", 500, "中", "Y"},
         {"批号", 1000, "左", "Y"},     {"有效期", 1000, "中", "Y"},   {"数量", 800, "右", "Y"},
         {"零售价", 800, "右", "Y"},    {"批发价", 800, "右", "Y"},    {"合计金额", 1000, "右", "S"},
         {"批发金额", 1000, "右", "S"}, {"药品类别", 1000, "左", "N"}, {"自定义编码", 900, "左", "N"},
         {"包装", 1000, "左", "N"},     {"件数", 600, "右", "N"},      {"换算规则", 1000, "左", "N"},
         {"成本价", 800, "右", "N"},    {"分店货位", 1100, "左", "N"}});
}
}

void FdAcTransServer::registerPrint()
{
    Migrations::add(QStringLiteral("transferconfirm"), 3, QString::fromUtf8(ConfirmPrintViewV3));
    Migrations::add(QStringLiteral("transferconfirm"), 4, seedLayout);
    TransferServer::addGspReportSource(QStringLiteral("AC"), acGspReport);
}
