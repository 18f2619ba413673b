#include "StockBillsSchema.h"
#include "Migrations.h"

namespace {
// Quantities and prices are Money counts of 1/10000 (BIGINT). A loss bill
// (TypeID 0) and an overflow bill (TypeID 1) share one header table; a bill
// is checked once its CheckerID is not empty. Lines keep their order (Seq).
// The views' amounts are rounded to the fen, half away from zero.
const char *const SchemaV1 = R"SQL(
CREATE TABLE LossForm (
    FormNo VARCHAR(20) NOT NULL PRIMARY KEY,
    TypeID SMALLINT NOT NULL DEFAULT 0,
    StockID VARCHAR(10) NOT NULL,
    CreateDate TIMESTAMP,
    OperID VARCHAR(4),
    CheckerID VARCHAR(4) NOT NULL DEFAULT '',
    CheckDate TIMESTAMP,
    Memo VARCHAR(255)
);
CREATE INDEX IX_LossForm_Type ON LossForm (TypeID, FormNo);
CREATE TABLE LossFormDetail (
    FormNo VARCHAR(20) NOT NULL,
    Seq INTEGER NOT NULL,
    MediID VARCHAR(20) NOT NULL,
    BatchNo VARCHAR(20) NOT NULL DEFAULT '',
    UnitID VARCHAR(10) NOT NULL,
    Quantity BIGINT NOT NULL DEFAULT 0,
    CostPrice BIGINT NOT NULL DEFAULT 0,
    usefuldate DATE,
    OperID VARCHAR(4),
    PRIMARY KEY (FormNo, Seq)
);
CREATE TABLE PHForm (
    FormNo VARCHAR(20) NOT NULL PRIMARY KEY,
    StockID VARCHAR(10) NOT NULL,
    CreateTime TIMESTAMP,
    BillDate VARCHAR(20),
    OperID VARCHAR(4),
    CheckerID VARCHAR(4) NOT NULL DEFAULT '',
    CheckTime TIMESTAMP,
    Memo VARCHAR(255)
);
CREATE TABLE PHFormDetail (
    FormNo VARCHAR(20) NOT NULL,
    Seq INTEGER NOT NULL,
    MediID VARCHAR(20) NOT NULL,
    UnitID VARCHAR(10) NOT NULL,
    BatchNo VARCHAR(20) NOT NULL DEFAULT '',
    RealQuan BIGINT NOT NULL DEFAULT 0,
    StockQuan BIGINT NOT NULL DEFAULT 0,
    BatchNoQuan BIGINT NOT NULL DEFAULT 0,
    Memo VARCHAR(100),
    CostPrice BIGINT NOT NULL DEFAULT 0,
    PRIMARY KEY (FormNo, Seq)
);
CREATE VIEW V_RptDjLossByClass AS
SELECT COALESCE(M.ClassID, '') AS Classid,
       COALESCE(C.ClassName, '') AS ClassName,
       D.FormNo AS Lossformno,
       D.Seq AS Seq,
       D.MediID AS 药品编码,
       M.MediName AS 药品名称,
       D.BatchNo AS 批号,
       COALESCE(U.UnitName, D.UnitID) AS 单位,
       D.CostPrice AS 成本价,
       D.Quantity AS 数量,
       (CASE WHEN D.CostPrice * D.Quantity < 0 THEN -((-(D.CostPrice * D.Quantity) + 500000) / 1000000) ELSE (D.CostPrice * D.Quantity + 500000) / 1000000 END) * 100 AS 小计金额,
       M.Spec AS 规格,
       COALESCE(F.FactoryName, '') AS 生产厂商,
       M.CustomID AS customid,
       D.usefuldate AS 有效期
FROM LossFormDetail D
INNER JOIN MediInfo M ON M.MediID = D.MediID
LEFT JOIN MediClass C ON C.ClassID = M.ClassID
LEFT JOIN MediUnit U ON U.UnitID = D.UnitID
LEFT JOIN Factory F ON F.FactoryID = M.FactID;
CREATE VIEW vRptDJPhForm AS
SELECT D.FormNo AS 校正单号,
       D.Seq AS Seq,
       COALESCE(M.Hwh, '') AS 货位名称,
       D.MediID AS 药品编码,
       COALESCE(M.HelpWord2, '') AS 店内码,
       M.MediName AS 药品名称,
       M.Spec AS 规格,
       COALESCE(F.FactoryName, '') AS 生产厂家,
       D.BatchNo AS 批号,
       COALESCE(U.UnitName, D.UnitID) AS 单位,
       D.StockQuan AS 校正前数量,
       D.RealQuan AS 校正后数量,
       D.RealQuan - D.StockQuan AS 损益数量,
       D.CostPrice AS 成本价,
       (CASE WHEN (D.RealQuan - D.StockQuan) * D.CostPrice < 0 THEN -((-((D.RealQuan - D.StockQuan) * D.CostPrice) + 500000) / 1000000) ELSE ((D.RealQuan - D.StockQuan) * D.CostPrice + 500000) / 1000000 END) * 100 AS 损益金额
FROM PHFormDetail D
INNER JOIN MediInfo M ON M.MediID = D.MediID
LEFT JOIN MediUnit U ON U.UnitID = D.UnitID
LEFT JOIN Factory F ON F.FactoryID = M.FactID;
)SQL";
}

void StockBills::registerAll()
{
    Migrations::add(QStringLiteral("stockbills"), 1, QString::fromUtf8(SchemaV1));
    // A correction line's book quantity and a loss line's quantity in smallest
    // units, exactly (the line's unit cannot always hold them: 50 of 120 a box).
    Migrations::add(QStringLiteral("stockbills"), 2,
                    QStringLiteral("ALTER TABLE PHFormDetail ADD COLUMN StockMin BIGINT;\n"
                                   "ALTER TABLE LossFormDetail ADD COLUMN MinQuan BIGINT;"));
    registerLoss();
    registerCorrection();
}
