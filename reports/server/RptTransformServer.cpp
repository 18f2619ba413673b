#include "RptTransformServer.h"
#include "Connection.h"
#include "Migrations.h"
#include "PrintLayoutServer.h"

namespace {
// One row per transfer line. Quantities and prices are stored counts
// (ten-thousandths). 调拨时间 is the bill's date and time as text
// "yyyy-MM-dd hh:mm:ss" on both engines, so that a line of midnight shows its
// time too; TransTime is the same moment as a timestamp, for the range. The
// code columns (FromStockID, ToStockID, UnitID) and the help codes come along
// for the filter and stay hidden in the grid.
const char *const SchemaV1 = R"SQL(
CREATE INDEX IX_TransForm_CreateDate ON TransForm (CreateDate);
CREATE VIEW vTransFind AS
SELECT T.TransFormNo AS "调拨单号", T.FromStockID AS FromStockID, A.StockName AS "源库房",
       T.ToStockID AS ToStockID, B.StockName AS "目的库房", D.MediID AS "药品编号", M.MediName AS "药品名称",
       M.HelpWord1 AS "药品助记符1", M.HelpWord2 AS "药品助记符2", M.HelpWord3 AS "药品助记符3",
       M.Spec AS "规格", F.FactoryName AS "生产厂家", D.UnitID AS UnitID, U.UnitName AS "单位",
       D.BatchNo AS "批号", D.Quantity AS "数量", D.costprice AS "成本价", D.saleprice AS "零售价",
       CAST(T.CreateDate AS VARCHAR(19)) AS "调拨时间", T.UserID AS "操作员", T.CheckerID AS "复核人",
       T.CreateDate AS TransTime
FROM TransFormDetail D
INNER JOIN TransForm T ON T.TransFormNo = D.TransFormNo
INNER JOIN MediInfo M ON M.MediID = D.MediID
LEFT JOIN StockList A ON A.StockID = T.FromStockID
LEFT JOIN StockList B ON B.StockID = T.ToStockID
LEFT JOIN MediUnit U ON U.UnitID = D.UnitID
LEFT JOIN Factory F ON F.FactoryID = M.FactID;
)SQL";
}

QString RptTransformServer::layoutName()
{
    return QStringLiteral("调拨管理报表");
}

void RptTransformServer::seedLayout(Connection &c)
{
    const QString name = layoutName();
    if (c.scalar(QStringLiteral("SELECT RptName FROM FormatRptStyle WHERE RptName = ?"), {name}).isValid()
        || c.scalar(QStringLiteral("SELECT RptName FROM formatrpt WHERE RptName = ?"), {name}).isValid())
        return;
    PrintLayoutServer::writeLayoutRows(c, name, std::vector<PrintLayoutServer::DeliveredColumn>{
        {"调拨单号", 1300, 'L', 'S'}, {"源库房", 1000, 'L', 'Y'},   {"目的库房", 1000, 'L', 'Y'},
        {"药品编号", 1100, 'L', 'Y'}, {"药品名称", 1800, 'L', 'S'}, {"规格", 1000, 'L', 'Y'},
        {"生产厂家", 1500, 'L', 'N'}, {"单位", 500, 'C', 'Y'},      {"批号", 1000, 'L', 'Y'},
        {"数量", 900, 'R', 'Y'},      {"成本价", 900, 'R', 'N'},    {"零售价", 900, 'R', 'N'},
        {"调拨时间", 1900, 'C', 'Y'}, {"操作员", 800, 'L', 'N'},    {"复核人", 800, 'L', 'N'},
    });
}

void RptTransformServer::registerAll()
{
    Migrations::add(QStringLiteral("rpttransform"), 1, QString::fromUtf8(SchemaV1));
    Migrations::add(QStringLiteral("rpttransform"), 2, seedLayout);
}
