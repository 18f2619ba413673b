// Gifts-out bills in the store database: one header row per bill, one row per
// line, taken from the gift stock (`StockZp`) at the check.
//
// Quantities, prices and points are BIGINT counts of ten-thousandths (Money).
// A line keeps its points per unit (`zpjf`); the header's `Totalzpjf` is the
// bill's points, a whole number, recomputed from the stored lines by every
// line written and by the check. `HyPending` 1 marks a checked member gift
// whose points still have to be taken on a member database that is not this
// one; `ZpZcStockTaken` holds what the check took from each gift-stock row,
// so a check whose points were refused there can be undone exactly.
#include "DataInitTables.h"
#include "MediServer.h"
#include "Migrations.h"
#include "UseList.h"
#include "WholesaleServer.h"

namespace {
const char *const GiftTablesV1 = R"SQL(
CREATE TABLE ZpZcForm (
    BSFormNO VARCHAR(20) NOT NULL PRIMARY KEY,
    ClientID VARCHAR(10) NOT NULL DEFAULT '',
    StockID VARCHAR(10) NOT NULL DEFAULT '',
    BSOrderFormNO VARCHAR(20) NOT NULL DEFAULT '',
    Memo VARCHAR(255) NOT NULL DEFAULT '',
    UserID VARCHAR(4) NOT NULL DEFAULT '',
    SalerID VARCHAR(4) NOT NULL DEFAULT '',
    Jkfs SMALLINT NOT NULL DEFAULT 0,
    Hyid VARCHAR(18) NOT NULL DEFAULT '',
    Totalzpjf BIGINT NOT NULL DEFAULT 0,
    CreateDate TIMESTAMP,
    CheckerID VARCHAR(4) NOT NULL DEFAULT '',
    CheckDate TIMESTAMP,
    HyPending SMALLINT NOT NULL DEFAULT 0
);
CREATE INDEX IX_ZpZcForm_Hy ON ZpZcForm (Hyid);
CREATE INDEX IX_ZpZcForm_Pending ON ZpZcForm (HyPending);
CREATE INDEX IX_ZpZcForm_CreateDate ON ZpZcForm (CreateDate);
CREATE TABLE ZpZcFormDetail (
    DetailID {AUTOID},
    BSFormNO VARCHAR(20) NOT NULL,
    MediID VARCHAR(20) NOT NULL,
    BatchNo VARCHAR(20) NOT NULL DEFAULT '',
    UnitID VARCHAR(10) NOT NULL,
    BatchPrice BIGINT NOT NULL DEFAULT 0,
    Quantity BIGINT NOT NULL DEFAULT 0,
    MinConvert BIGINT NOT NULL DEFAULT 0,
    OrderFormNo VARCHAR(20) NOT NULL DEFAULT '',
    StockID VARCHAR(10) NOT NULL DEFAULT '',
    UserID VARCHAR(4) NOT NULL DEFAULT '',
    zpjf BIGINT NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX UX_ZpZcFormDetail_Line ON ZpZcFormDetail (BSFormNO, MediID, BatchNo, StockID);
CREATE INDEX IX_ZpZcFormDetail_Medi ON ZpZcFormDetail (MediID);
CREATE INDEX IX_ZpZcFormDetail_Stock ON ZpZcFormDetail (StockID);
CREATE TABLE ZpZcStockTaken (
    BSFormNO VARCHAR(20) NOT NULL,
    StockID VARCHAR(10) NOT NULL,
    MediID VARCHAR(20) NOT NULL,
    BatchNo VARCHAR(20) NOT NULL,
    MinQuan BIGINT NOT NULL
);
CREATE INDEX IX_ZpZcStockTaken_Form ON ZpZcStockTaken (BSFormNO);
CREATE VIEW vRptDJZpZcForm AS
SELECT D.BSFormNO AS "批发单号", D.DetailID AS DetailID,
       COALESCE(SL.StockName, D.StockID) AS stockname, COALESCE(C.ClassName, '') AS ClassName,
       D.MediID AS "药品编码", M.MediName AS "药品名称", D.BatchNo AS "批号",
       COALESCE(FA.FactoryName, '') AS "厂商", COALESCE(M.Spec, '') AS "规格",
       COALESCE(MU.UnitName, D.UnitID) AS UnitName, D.Quantity AS "数量", D.zpjf AS "积分",
       D.BatchPrice AS "单价", COALESCE(UC.Name, '') AS "转换规则"
FROM ZpZcFormDetail D
INNER JOIN MediInfo M ON M.MediID = D.MediID
LEFT JOIN StockList SL ON SL.StockID = D.StockID
LEFT JOIN MediClass C ON C.ClassID = M.ClassID
LEFT JOIN Factory FA ON FA.FactoryID = M.FactID
LEFT JOIN MediUnit MU ON MU.UnitID = D.UnitID
LEFT JOIN UnitConvertForm UC ON UC.UnitConvertID = M.UnitConvertID;
CREATE VIEW vRptZpZcForm AS
SELECT F.BSFormNO AS "赠出单号", F.CheckDate AS "赠出时间", COALESCE(U.UserName, F.UserID) AS "经办人",
       CASE F.Jkfs WHEN 0 THEN '自用方式' WHEN 1 THEN '赠出方式' WHEN 2 THEN '其他方式' ELSE '会员赠出' END AS "使用方式",
       F.Hyid AS "会员编号", F.Totalzpjf AS "合计积分", COALESCE(SL.StockName, D.StockID) AS "赠出库房",
       D.MediID AS "赠品编码", COALESCE(M.HelpWord2, '') AS "店内码", M.MediName AS "赠品名称", D.zpjf AS "积分",
       D.Quantity AS "数量", D.DetailID AS DetailID
FROM ZpZcForm F
INNER JOIN ZpZcFormDetail D ON D.BSFormNO = F.BSFormNO
INNER JOIN MediInfo M ON M.MediID = D.MediID
LEFT JOIN Users U ON U.UserID = F.UserID
LEFT JOIN StockList SL ON SL.StockID = D.StockID;
)SQL";
}

void GiftServer::registerSchema()
{
    Migrations::add(QStringLiteral("wholesale_gift"), 1, QString::fromUtf8(GiftTablesV1));
    // Gift bills keep their member, drugs and gift rooms.
    UseList::add(QStringLiteral("HyID"), QStringLiteral("ZpZcForm"), QStringLiteral("Hyid"));
    UseList::add(MediServer::useKey(), QStringLiteral("ZpZcFormDetail"), QStringLiteral("MediID"));
    UseList::add(QStringLiteral("StockID"), QStringLiteral("ZpZcFormDetail"), QStringLiteral("StockID"));
    DataInitTables::addUseData({QStringLiteral("ZpZcStockTaken"), QStringLiteral("ZpZcFormDetail"), QStringLiteral("ZpZcForm")});
}
