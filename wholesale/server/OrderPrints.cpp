// The reads of the order print-out: the print view of an order's lines, the
// drug classes of an order and its lines; the print-out groups the lines by
// class. Money columns are raw Money counts; a line's amount is the one
// stored with it.
#include "DataEnv.h"
#include "Migrations.h"
#include "PrintLayoutServer.h"
#include "WholesaleServer.h"

namespace {
const char *const OrderPrintViewV2 = R"SQL(
CREATE VIEW vRptDjBSOrderForm AS
SELECT D.BSOrderFormNO AS "订货单号", D.DetailID AS DetailID, M.ClassID AS Classid,
       COALESCE(C.ClassName, '') AS "药品类别", D.MediID AS "药品编码", M.MediName AS "药品名称",
       COALESCE(M.Spec, '') AS "规格", COALESCE(FA.FactoryName, '') AS FactoryName,
       COALESCE(MU.UnitName, D.UnitID) AS unitname, D.OrderPrice AS "订货单价", D.OrderQuan AS "数量",
       D.Amount AS "小计金额", COALESCE(BR.BaseRate, 0) AS baserate, D.Batchno AS "批号"
FROM BSOrderFormDetail D
INNER JOIN MediInfo M ON M.MediID = D.MediID
LEFT JOIN MediClass C ON C.ClassID = M.ClassID
LEFT JOIN Factory FA ON FA.FactoryID = M.FactID
LEFT JOIN MediUnit MU ON MU.UnitID = D.UnitID
LEFT JOIN BaseRate BR ON BR.MediId = D.MediID;
)SQL";

// The delivered column settings of the order print-out's layout.
void seedOrderLayout(Connection &c)
{
    const std::vector<PrintLayoutServer::LayoutColumn> cols{
        {"药品编码", 1000, "左", "S"}, {"药品名称", 1800, "左", "S"}, {"规格", 1000, "左", "Y"},
        {"生产厂家", 1600, "左", "Y"}, {"单位", 500, "中", "Y"},     {"批号", 1000, "左", "Y"},
        {"订货单价", 900, "右", "S"},  {"数量", 800, "右", "S"},     {"金额", 1000, "右", "S"},
        {"包装", 800, "左", "N"},      {"件数", 600, "右", "N"}};
    PrintLayoutServer::writeLayoutRows(c, QStringLiteral("批发订货单"), cols);
}
}

void OrderServer::registerPrints()
{
    Migrations::add(QStringLiteral("wholesale_order"), 2, QString::fromUtf8(OrderPrintViewV2));
    Migrations::add(QStringLiteral("wholesale_order"), 3, seedOrderLayout);
    const CmdParam formNo{QStringLiteral("BSOrderFormNo"), ParamType::Text, 20};
    DataEnv::addCommand({QStringLiteral("RptBSOrderFormClass"), CmdKind::Select,
                         QStringLiteral("SELECT DISTINCT Classid, \"药品类别\", \"订货单号\" FROM vRptDjBSOrderForm "
                                        "WHERE \"订货单号\" = ? ORDER BY Classid"),
                         {formNo}, true});
    DataEnv::addCommand({QStringLiteral("RptBSOrderFormLines"), CmdKind::Select,
                         QStringLiteral("SELECT * FROM vRptDjBSOrderForm WHERE \"订货单号\" = ? ORDER BY DetailID"), {formNo},
                         true});
}
