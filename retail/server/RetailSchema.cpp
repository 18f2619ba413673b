// Retail sales in the store database: one header row per sale, one row per
// line, the prescription drug list, the member bookings, and the views the
// counter's audit, gift list and print-outs read.
//
// Money columns and quantities are BIGINT counts of ten-thousandths (Money),
// in the tables and in the views alike; readers format them.
//
// A line keeps its quantity in the sale unit and, like the receipts, at the
// three unit levels of the drug's packaging rule, so returns (`THQuan`, in
// the sale unit) and reports need no conversion of their own. `Amount` is
// the line's amount (price x quantity x discount / 100, to the cent); the
// header's `TotalMoney` is the sum of its lines' amounts.
#include "MediServer.h"
#include "Migrations.h"
#include "RetailServer.h"
#include "UseList.h"

namespace {
const char *const SaleTablesV1 = R"SQL(
CREATE TABLE SaleForm (
    SaleFormNo VARCHAR(20) NOT NULL PRIMARY KEY,
    TotalMoney BIGINT NOT NULL DEFAULT 0,
    PayMoney BIGINT NOT NULL DEFAULT 0,
    DiscountRate BIGINT NOT NULL DEFAULT 1000000,
    DiscountMoney BIGINT NOT NULL DEFAULT 0,
    EraseMoney BIGINT NOT NULL DEFAULT 0,
    ChargeMoney BIGINT NOT NULL DEFAULT 0,
    UserID VARCHAR(10) NOT NULL DEFAULT '',
    SalerID VARCHAR(10) NOT NULL DEFAULT '',
    StockID VARCHAR(10) NOT NULL DEFAULT '',
    SaleTime TIMESTAMP,
    saletype VARCHAR(2) NOT NULL DEFAULT '0',
    Hyid VARCHAR(18) NOT NULL DEFAULT '',
    CheckerID VARCHAR(10) NOT NULL DEFAULT '',
    CheckDate TIMESTAMP
);
CREATE INDEX IX_SaleForm_SaleTime ON SaleForm (SaleTime);
CREATE INDEX IX_SaleForm_Hyid ON SaleForm (Hyid);
CREATE INDEX IX_SaleForm_SalerID ON SaleForm (SalerID, SaleTime);
CREATE TABLE SaleFormDetail (
    DetailID {AUTOID},
    SaleFormNo VARCHAR(20) NOT NULL,
    MediID VARCHAR(20) NOT NULL,
    BatchNo VARCHAR(20) NOT NULL DEFAULT '',
    UnitID VARCHAR(10) NOT NULL,
    CostPrice BIGINT NOT NULL DEFAULT 0,
    SalePrice BIGINT NOT NULL DEFAULT 0,
    Quantity BIGINT NOT NULL DEFAULT 0,
    DiscountRate BIGINT NOT NULL DEFAULT 1000000,
    Amount BIGINT NOT NULL DEFAULT 0,
    ZpQuan BIGINT NOT NULL DEFAULT 0,
    MinConvert BIGINT NOT NULL DEFAULT 0,
    BaseConvert BIGINT NOT NULL DEFAULT 0,
    MaxConvert BIGINT NOT NULL DEFAULT 0,
    THQuan BIGINT NOT NULL DEFAULT 0,
    UserID VARCHAR(10) NOT NULL DEFAULT '',
    StockID VARCHAR(10) NOT NULL,
    SalerID VARCHAR(10) NOT NULL DEFAULT '',
    zdys VARCHAR(50) NOT NULL DEFAULT ''
);
CREATE INDEX IX_SaleFormDetail_Form ON SaleFormDetail (SaleFormNo, DetailID);
CREATE INDEX IX_SaleFormDetail_Medi ON SaleFormDetail (MediID);
CREATE INDEX IX_SaleFormDetail_Stock ON SaleFormDetail (StockID);
CREATE TABLE RecipeEthicals (
    eth_unitcode VARCHAR(40) NOT NULL PRIMARY KEY,
    Memo VARCHAR(255)
);
CREATE TABLE HyMoneyBooking (
    FormNo VARCHAR(20) NOT NULL,
    Kind SMALLINT NOT NULL,
    HyID VARCHAR(18) NOT NULL,
    Amount BIGINT NOT NULL DEFAULT 0,
    Points BIGINT NOT NULL DEFAULT 0,
    BookTime TIMESTAMP,
    PRIMARY KEY (FormNo, Kind)
);
CREATE INDEX IX_HyMoneyBooking_HyID ON HyMoneyBooking (HyID);
CREATE VIEW VbrowZtcMediSale AS
SELECT D.SaleFormNo AS "销售单号", F.SaleTime AS "销售日期", COALESCE(M.AllowNo, '') AS "批准文号",
       M.MediName AS "通用名", D.MediID AS "药品编码", COALESCE(T.TypeName, '') AS "药品剂型",
       COALESCE(M.Spec, '') AS "药品规格", COALESCE(U.UnitName, '') AS "药品单位", D.Quantity AS "药品数量",
       D.SalePrice AS "药品零售价", D.DetailID AS DetailID
FROM SaleFormDetail D
INNER JOIN SaleForm F ON F.SaleFormNo = D.SaleFormNo
INNER JOIN MediInfo M ON M.MediID = D.MediID
INNER JOIN RecipeEthicals R ON R.eth_unitcode = M.Eth_UnitCode
LEFT JOIN MediType T ON T.TypeID = M.TypeID
LEFT JOIN MediUnit U ON U.UnitID = D.UnitID;
CREATE VIEW VbrowHyZp AS
SELECT Z.StockID AS "库房编码", COALESCE(L.StockName, '') AS "库房名称", Z.MediID AS "赠品编码",
       M.MediName AS "赠品名称", COALESCE(U.UnitName, '') AS "单位", SUM(Z.BaseConvert) AS "数量",
       M.HyJf AS "兑换积分"
FROM StockZp Z
INNER JOIN MediInfo M ON M.MediID = Z.MediID
LEFT JOIN StockList L ON L.StockID = Z.StockID
LEFT JOIN UnitConvertDetail B ON B.UnitConvertId = M.UnitConvertID AND B.IsBase = 1
LEFT JOIN MediUnit U ON U.UnitID = B.UnitID
GROUP BY Z.StockID, L.StockName, Z.MediID, M.MediName, U.UnitName, M.HyJf
HAVING SUM(Z.BaseConvert) > 0;
CREATE VIEW vRptSaleForm AS
SELECT D.SaleFormNo AS "零售单号", D.DetailID AS DetailID, D.MediID AS "药品编码", M.MediName AS "药品名称",
       D.BatchNo AS "批号", COALESCE(FA.FactoryName, '') AS "生产厂商",
       COALESCE(FA.ShortName, FA.FactoryName, '') AS "厂商", COALESCE(C.ClassName, '') AS "药品类别",
       COALESCE(U.UnitName, '') AS "单位", COALESCE(M.Spec, '') AS "规格", D.SalePrice AS "零售单价",
       D.DiscountRate AS "折扣率", D.Quantity AS "数量", D.ZpQuan AS "赠品数量", D.Amount AS "小计金额",
       '' AS "件数", COALESCE(R.Name, '') AS "包装", COALESCE(U.UnitName, '') AS UnitName,
       D.StockID AS classid, D.StockID AS stockid, COALESCE(M.CustomID, '') AS "自定义编码",
       COALESCE(P.SalePrice, 0) AS "参考零售价",
       (SELECT MIN(S.usefuldate) FROM Stock S WHERE S.StockID = D.StockID AND S.MediID = D.MediID
         AND S.BatchNo = D.BatchNo) AS "药品效期",
       COALESCE(BU.UnitName, '') AS BaseUnit, D.BaseConvert AS BaseCount,
       COALESCE(BP.SalePrice, 0) AS BaseSalePrice, COALESCE(BP.BatchPrice2, 0) AS BasebatchPrice2,
       COALESCE(SU.UserName, D.SalerID) AS "销售员", COALESCE(M.Eth_UnitCode, '') AS "监管码",
       F.UserID AS receiverid, D.SalerID AS salerid, F.Hyid AS hyid, F.saletype AS saletype,
       COALESCE(M.Hwh, '') AS "店内码", COALESCE(RU.UserName, F.UserID) AS "收银员", F.SaleTime AS saletime,
       F.TotalMoney AS "合计金额", F.PayMoney AS "实收金额", F.ChargeMoney AS "找零金额",
       COALESCE((SELECT SUM(S.BaseConvert) FROM Stock S WHERE S.StockID = D.StockID AND S.MediID = D.MediID
         AND S.BatchNo = D.BatchNo), 0) AS "库存"
FROM SaleFormDetail D
INNER JOIN SaleForm F ON F.SaleFormNo = D.SaleFormNo
INNER JOIN MediInfo M ON M.MediID = D.MediID
LEFT JOIN MediClass C ON C.ClassID = M.ClassID
LEFT JOIN MediUnit U ON U.UnitID = D.UnitID
LEFT JOIN Factory FA ON FA.FactoryID = M.FactID
LEFT JOIN UnitConvertForm R ON R.UnitConvertID = M.UnitConvertID
LEFT JOIN MediPriceInfo P ON P.MediID = D.MediID AND P.UnitID = D.UnitID
LEFT JOIN UnitConvertDetail BD ON BD.UnitConvertId = M.UnitConvertID AND BD.IsBase = 1
LEFT JOIN MediUnit BU ON BU.UnitID = BD.UnitID
LEFT JOIN MediPriceInfo BP ON BP.MediID = D.MediID AND BP.UnitID = BD.UnitID
LEFT JOIN Users SU ON SU.UserID = D.SalerID
LEFT JOIN Users RU ON RU.UserID = F.UserID;
)SQL";

// Retail returns: one header per return, against one checked sale, and one
// row per returned line, naming the sale line it takes back. Like the sale,
// a line keeps its quantity in its unit and at the three unit levels, and its
// amount (THPrice x Quantity, to the cent); the header's THMoney is the
// amount due back. A checked return has CheckerID set and Checkerout '1'.
const char *const ReturnTablesV2 = R"SQL(
CREATE TABLE SaleTHForm (
    SaleTHFormNo VARCHAR(20) NOT NULL PRIMARY KEY,
    SaleFormNo VARCHAR(20) NOT NULL DEFAULT '',
    THMoney BIGINT NOT NULL DEFAULT 0,
    PayMoney BIGINT NOT NULL DEFAULT 0,
    ChargeMoney BIGINT NOT NULL DEFAULT 0,
    UserID VARCHAR(10) NOT NULL DEFAULT '',
    SalerThID VARCHAR(10) NOT NULL DEFAULT '',
    StockID VARCHAR(10) NOT NULL DEFAULT '',
    THTime TIMESTAMP,
    saletype VARCHAR(2) NOT NULL DEFAULT '0',
    Hyid VARCHAR(18) NOT NULL DEFAULT '',
    CheckerID VARCHAR(10) NOT NULL DEFAULT '',
    CheckDate TIMESTAMP,
    Checkerout VARCHAR(1) NOT NULL DEFAULT '0'
);
CREATE INDEX IX_SaleTHForm_THTime ON SaleTHForm (THTime);
CREATE INDEX IX_SaleTHForm_SaleFormNo ON SaleTHForm (SaleFormNo);
CREATE INDEX IX_SaleTHForm_SalerThID ON SaleTHForm (SalerThID, THTime);
CREATE INDEX IX_SaleTHForm_Hyid ON SaleTHForm (Hyid);
CREATE TABLE SaleTHFormDetail (
    DetailID {AUTOID},
    SaleTHFormNo VARCHAR(20) NOT NULL,
    SaleDetailID BIGINT,
    MediID VARCHAR(20) NOT NULL,
    BatchNo VARCHAR(20) NOT NULL DEFAULT '',
    UnitID VARCHAR(10) NOT NULL,
    CostPrice BIGINT NOT NULL DEFAULT 0,
    THPrice BIGINT NOT NULL DEFAULT 0,
    Quantity BIGINT NOT NULL DEFAULT 0,
    ZpQuan BIGINT NOT NULL DEFAULT 0,
    Amount BIGINT NOT NULL DEFAULT 0,
    MinConvert BIGINT NOT NULL DEFAULT 0,
    BaseConvert BIGINT NOT NULL DEFAULT 0,
    MaxConvert BIGINT NOT NULL DEFAULT 0,
    UserID VARCHAR(10) NOT NULL DEFAULT '',
    THStockID VARCHAR(10) NOT NULL,
    THSalerID VARCHAR(10) NOT NULL DEFAULT ''
);
CREATE INDEX IX_SaleTHFormDetail_Form ON SaleTHFormDetail (SaleTHFormNo, DetailID);
CREATE INDEX IX_SaleTHFormDetail_Sale ON SaleTHFormDetail (SaleDetailID);
CREATE INDEX IX_SaleTHFormDetail_Medi ON SaleTHFormDetail (MediID);
CREATE INDEX IX_SaleTHFormDetail_Stock ON SaleTHFormDetail (THStockID);
CREATE INDEX IX_SaleForm_Check ON SaleForm (CheckerID, SaleTime);
CREATE VIEW vRptSaleTHForm AS
SELECT D.SaleTHFormNo AS "零售单号", D.DetailID AS DetailID, F.SaleFormNo AS "销售单号", D.MediID AS "药品编码",
       M.MediName AS "药品名称", D.BatchNo AS "批号", COALESCE(FA.FactoryName, '') AS "生产厂商",
       COALESCE(FA.ShortName, FA.FactoryName, '') AS "厂商", COALESCE(U.UnitName, '') AS "单位",
       COALESCE(M.Spec, '') AS "规格", D.THPrice AS "零售单价", CAST(1000000 AS BIGINT) AS "折扣率",
       D.Quantity AS "数量", D.ZpQuan AS "赠品数量", D.Amount AS "小计金额",
       COALESCE(SU.UserName, D.THSalerID) AS "销售员", COALESCE(M.Eth_UnitCode, '') AS "监管码",
       F.UserID AS receiverid, D.THSalerID AS salerid, D.THStockID AS stockid, F.Hyid AS hyid,
       F.saletype AS saletype, COALESCE(M.Hwh, '') AS "店内码", COALESCE(RU.UserName, F.UserID) AS "收银员",
       F.THTime AS saletime, F.THMoney AS "合计金额", F.PayMoney AS "实收金额", F.ChargeMoney AS "找零金额"
FROM SaleTHFormDetail D
INNER JOIN SaleTHForm F ON F.SaleTHFormNo = D.SaleTHFormNo
INNER JOIN MediInfo M ON M.MediID = D.MediID
LEFT JOIN MediUnit U ON U.UnitID = D.UnitID
LEFT JOIN Factory FA ON FA.FactoryID = M.FactID
LEFT JOIN Users SU ON SU.UserID = D.THSalerID
LEFT JOIN Users RU ON RU.UserID = F.UserID;
)SQL";
}

void RetailServer::registerSchema()
{
    Migrations::add(QStringLiteral("retail"), 1, QString::fromUtf8(SaleTablesV1));
    // Sales keep their member, drugs and stock rooms.
    UseList::add(QStringLiteral("HyID"), QStringLiteral("SaleForm"), QStringLiteral("Hyid"));
    UseList::add(QStringLiteral("StockID"), QStringLiteral("SaleForm"), QStringLiteral("StockID"));
    UseList::add(MediServer::useKey(), QStringLiteral("SaleFormDetail"), QStringLiteral("MediID"));
    UseList::add(QStringLiteral("StockID"), QStringLiteral("SaleFormDetail"), QStringLiteral("StockID"));
    Migrations::add(QStringLiteral("retail"), 2, QString::fromUtf8(ReturnTablesV2));
    UseList::add(QStringLiteral("HyID"), QStringLiteral("SaleTHForm"), QStringLiteral("Hyid"));
    UseList::add(QStringLiteral("StockID"), QStringLiteral("SaleTHForm"), QStringLiteral("StockID"));
    UseList::add(MediServer::useKey(), QStringLiteral("SaleTHFormDetail"), QStringLiteral("MediID"));
    UseList::add(QStringLiteral("StockID"), QStringLiteral("SaleTHFormDetail"), QStringLiteral("THStockID"));
    // On the embedded store every index a sale writes is one more page in its
    // commit. No query seeks a sale header by its salesperson (the lines carry
    // theirs) or by its checker (checked sales are read by time, through
    // IX_SaleForm_SaleTime): those two go. Kept: the header's time and member,
    // the lines by bill, drug and room (the bill's lines, "in use?" of a drug
    // or room).
    Migrations::add(QStringLiteral("retail"), 4, [](Connection &c) {
        if (c.engine() != Engine::Sqlite)
            return;
        c.execScript(QStringLiteral("DROP INDEX IF EXISTS IX_SaleForm_SalerID;\n"
                                    "DROP INDEX IF EXISTS IX_SaleForm_Check;"));
    });
    // No query seeks the member bookings by member (a member's money is on
    // HyInfo; bookings are read by bill): that index goes too.
    Migrations::add(QStringLiteral("retail"), 5, [](Connection &c) {
        if (c.engine() != Engine::Sqlite)
            return;
        c.execScript(QStringLiteral("DROP INDEX IF EXISTS IX_HyMoneyBooking_HyID;"));
    });
    // What the prescription audit service still owes a bill (RetailSale's
    // audit marks): its record once the sale committed (State 1), or the
    // withdrawal of its queue when the sale never did (State 0). Station
    // names the counter that settles it.
    Migrations::add(QStringLiteral("retailaudit"), 1, QStringLiteral(
        "CREATE TABLE SaleAuditMark (\n"
        "    SaleFormNo VARCHAR(20) NOT NULL PRIMARY KEY,\n"
        "    State SMALLINT NOT NULL DEFAULT 0,\n"
        "    Station VARCHAR(255) NOT NULL DEFAULT '',\n"
        "    MarkTime TIMESTAMP\n"
        ")"));
}
