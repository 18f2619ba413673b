// Settlement tables and the views of the retail lines they count.
//
// A settlement header keeps its period (start excluded, end included, to the
// second) and the server's date of saving; the UNIQUE constraints keep a
// cashier to one settlement a day and the store to one day close a day,
// whichever workstation saves. Item and stock rows keep an auto id so they
// read back in the order they were written. Money and quantities are BIGINT
// counts of ten-thousandths (Money), as everywhere in the store database.
//
// VBrowSaleJs and VbrowSaleMx show checked bills only (a held bill has no
// checker); return lines carry negative quantities and amounts, so a sum over
// a period is what the counter took in and what left the shelves.
#include "Migrations.h"
#include "RetailSettleImpl.h"

namespace {
const char *const SettleTablesV3 = R"SQL(
CREATE TABLE UserJsForm (
    UserJsFormNo VARCHAR(20) NOT NULL PRIMARY KEY,
    JsDateFrom TIMESTAMP NOT NULL,
    JsDateTo TIMESTAMP NOT NULL,
    UserId VARCHAR(10) NOT NULL,
    CreateDate DATE NOT NULL,
    SendFlag SMALLINT NOT NULL DEFAULT 0,
    CONSTRAINT UQ_UserJsForm_Day UNIQUE (UserId, CreateDate)
);
CREATE INDEX IX_UserJsForm_Date ON UserJsForm (CreateDate);
CREATE TABLE UserJsFormDetail (
    DetailID {AUTOID},
    UserJsFormNo VARCHAR(20) NOT NULL,
    Xmid VARCHAR(20) NOT NULL DEFAULT '',
    Xmname VARCHAR(40) NOT NULL DEFAULT '',
    flag VARCHAR(1) NOT NULL DEFAULT 'b',
    je BIGINT NOT NULL DEFAULT 0
);
CREATE INDEX IX_UserJsFormDetail_Form ON UserJsFormDetail (UserJsFormNo, DetailID);
CREATE TABLE DayJsForm (
    DayJsFormNo VARCHAR(20) NOT NULL PRIMARY KEY,
    JsDateFrom TIMESTAMP NOT NULL,
    JsDateTo TIMESTAMP NOT NULL,
    UserId VARCHAR(10) NOT NULL DEFAULT '',
    CreateDate DATE NOT NULL,
    SendFlag SMALLINT NOT NULL DEFAULT 0,
    CONSTRAINT UQ_DayJsForm_Day UNIQUE (CreateDate)
);
CREATE TABLE DayJsFormDetail (
    DetailID {AUTOID},
    DayJsFormNo VARCHAR(20) NOT NULL,
    Xmid VARCHAR(20) NOT NULL DEFAULT '',
    Xmname VARCHAR(40) NOT NULL DEFAULT '',
    flag VARCHAR(1) NOT NULL DEFAULT 'b',
    je BIGINT NOT NULL DEFAULT 0
);
CREATE INDEX IX_DayJsFormDetail_Form ON DayJsFormDetail (DayJsFormNo, DetailID);
CREATE TABLE StockJsForm (
    StockJsFormNo VARCHAR(20) NOT NULL PRIMARY KEY,
    JsDateFrom TIMESTAMP NOT NULL,
    JsDateTo TIMESTAMP NOT NULL,
    UserId VARCHAR(10) NOT NULL DEFAULT '',
    CreateDate DATE NOT NULL,
    SendFlag SMALLINT NOT NULL DEFAULT 0,
    CONSTRAINT UQ_StockJsForm_Day UNIQUE (CreateDate)
);
CREATE TABLE StockJsFormDetail (
    DetailID {AUTOID},
    StockJsFormNo VARCHAR(20) NOT NULL,
    StockName VARCHAR(40) NOT NULL DEFAULT '',
    MediId VARCHAR(20) NOT NULL,
    UnitName VARCHAR(20) NOT NULL DEFAULT '',
    StockQuan BIGINT NOT NULL DEFAULT 0,
    SaleQuan BIGINT NOT NULL DEFAULT 0,
    SaleMoney BIGINT NOT NULL DEFAULT 0
);
CREATE INDEX IX_StockJsFormDetail_Form ON StockJsFormDetail (StockJsFormNo, DetailID);
CREATE INDEX IX_SaleTHForm_Check ON SaleTHForm (CheckerID, THTime);
CREATE INDEX IX_SaleForm_UserTime ON SaleForm (UserID, SaleTime);
CREATE INDEX IX_SaleTHForm_UserTime ON SaleTHForm (UserID, THTime);
CREATE VIEW VBrowSaleJs AS
SELECT F.SaleFormNo AS "单据号", F.SaleTime AS "销售时间", F.UserID AS "收款员",
       COALESCE(M.HelpWord1, '') AS "助记符", COALESCE(M.HelpWord2, '') AS "店内码",
       COALESCE(S.StockName, D.StockID) AS "货位", '销售' AS "类别", {TYPENAME} AS "销售类型",
       D.MediID AS "药品编码", M.MediName AS "药品名称", COALESCE(M.Spec, '') AS "规格",
       COALESCE(U.UnitName, '') AS "单位", D.Quantity AS "数量", D.SalePrice AS "单价", D.Amount AS "金额"
FROM SaleFormDetail D
INNER JOIN SaleForm F ON F.SaleFormNo = D.SaleFormNo
INNER JOIN MediInfo M ON M.MediID = D.MediID
LEFT JOIN StockList S ON S.StockID = D.StockID
LEFT JOIN MediUnit U ON U.UnitID = D.UnitID
WHERE F.CheckerID <> ''
UNION ALL
SELECT F.SaleTHFormNo, F.THTime, F.UserID,
       COALESCE(M.HelpWord1, ''), COALESCE(M.HelpWord2, ''),
       COALESCE(S.StockName, D.THStockID), '退货', {TYPENAME},
       D.MediID, M.MediName, COALESCE(M.Spec, ''),
       COALESCE(U.UnitName, ''), -D.Quantity, D.THPrice, -D.Amount
FROM SaleTHFormDetail D
INNER JOIN SaleTHForm F ON F.SaleTHFormNo = D.SaleTHFormNo
INNER JOIN MediInfo M ON M.MediID = D.MediID
LEFT JOIN StockList S ON S.StockID = D.THStockID
LEFT JOIN MediUnit U ON U.UnitID = D.UnitID
WHERE F.CheckerID <> '';
CREATE VIEW VbrowSaleMx AS
SELECT D.StockID AS stockid, D.MediID AS mediid, D.BaseConvert AS baseconvert,
       CASE WHEN D.Quantity <> 0 THEN D.ZpQuan * D.BaseConvert / D.Quantity ELSE 0 END AS ZpBaseConvert,
       D.Amount AS salemoney, F.SaleTime AS saletime
FROM SaleFormDetail D
INNER JOIN SaleForm F ON F.SaleFormNo = D.SaleFormNo
WHERE F.CheckerID <> ''
UNION ALL
SELECT D.THStockID, D.MediID, -D.BaseConvert,
       CASE WHEN D.Quantity <> 0 THEN -(D.ZpQuan * D.BaseConvert / D.Quantity) ELSE 0 END,
       -D.Amount, F.THTime
FROM SaleTHFormDetail D
INNER JOIN SaleTHForm F ON F.SaleTHFormNo = D.SaleTHFormNo
WHERE F.CheckerID <> '';
)SQL";

// Each settlement marks the checked bills it took: a cashier's settlement
// the bills of its cashier, the day close every bill. A bill belongs to the
// first settlement saved after it was checked whose end is not before its
// time, so none is counted twice or missed, whenever it was started or its
// transaction began. Bills up to the end of the settlements saved before
// are given to the first of them that ends at or after their time (a bill
// in no period, which the old time cut missed, goes to the next close), so
// only bills after the last settlement are open after the upgrade.
const char *const SettleMarksV1 = R"SQL(
ALTER TABLE SaleForm ADD COLUMN UserJsFormNo VARCHAR(20) NOT NULL DEFAULT '';
ALTER TABLE SaleForm ADD COLUMN DayJsFormNo VARCHAR(20) NOT NULL DEFAULT '';
ALTER TABLE SaleTHForm ADD COLUMN UserJsFormNo VARCHAR(20) NOT NULL DEFAULT '';
ALTER TABLE SaleTHForm ADD COLUMN DayJsFormNo VARCHAR(20) NOT NULL DEFAULT '';
UPDATE SaleForm SET UserJsFormNo = COALESCE((SELECT J.UserJsFormNo FROM UserJsForm J WHERE J.UserId = SaleForm.UserID
    AND SaleForm.SaleTime <= J.JsDateTo ORDER BY J.JsDateTo LIMIT 1), '')
WHERE CheckerID <> '';
UPDATE SaleForm SET DayJsFormNo = COALESCE((SELECT J.DayJsFormNo FROM DayJsForm J
    WHERE SaleForm.SaleTime <= J.JsDateTo ORDER BY J.JsDateTo LIMIT 1), '')
WHERE CheckerID <> '';
UPDATE SaleTHForm SET UserJsFormNo = COALESCE((SELECT J.UserJsFormNo FROM UserJsForm J WHERE J.UserId = SaleTHForm.UserID
    AND SaleTHForm.THTime <= J.JsDateTo ORDER BY J.JsDateTo LIMIT 1), '')
WHERE CheckerID <> '';
UPDATE SaleTHForm SET DayJsFormNo = COALESCE((SELECT J.DayJsFormNo FROM DayJsForm J
    WHERE SaleTHForm.THTime <= J.JsDateTo ORDER BY J.JsDateTo LIMIT 1), '')
WHERE CheckerID <> '';
CREATE INDEX IX_SaleForm_UserJs ON SaleForm (UserJsFormNo, UserID);
CREATE INDEX IX_SaleForm_DayJs ON SaleForm (DayJsFormNo);
CREATE INDEX IX_SaleTHForm_UserJs ON SaleTHForm (UserJsFormNo, UserID);
CREATE INDEX IX_SaleTHForm_DayJs ON SaleTHForm (DayJsFormNo);
DROP VIEW VBrowSaleJs;
DROP VIEW VbrowSaleMx;
CREATE VIEW VBrowSaleJs AS
SELECT F.SaleFormNo AS "单据号", F.SaleTime AS "销售时间", F.UserID AS "收款员",
       COALESCE(M.HelpWord1, '') AS "助记符", COALESCE(M.HelpWord2, '') AS "店内码",
       COALESCE(S.StockName, D.StockID) AS "货位", '销售' AS "类别", {TYPENAME} AS "销售类型",
       D.MediID AS "药品编码", M.MediName AS "药品名称", COALESCE(M.Spec, '') AS "规格",
       COALESCE(U.UnitName, '') AS "单位", D.Quantity AS "数量", D.SalePrice AS "单价", D.Amount AS "金额",
       F.UserJsFormNo AS UserJsFormNo, F.DayJsFormNo AS DayJsFormNo
FROM SaleFormDetail D
INNER JOIN SaleForm F ON F.SaleFormNo = D.SaleFormNo
INNER JOIN MediInfo M ON M.MediID = D.MediID
LEFT JOIN StockList S ON S.StockID = D.StockID
LEFT JOIN MediUnit U ON U.UnitID = D.UnitID
WHERE F.CheckerID <> ''
UNION ALL
SELECT F.SaleTHFormNo, F.THTime, F.UserID,
       COALESCE(M.HelpWord1, ''), COALESCE(M.HelpWord2, ''),
       COALESCE(S.StockName, D.THStockID), '退货', {TYPENAME},
       D.MediID, M.MediName, COALESCE(M.Spec, ''),
       COALESCE(U.UnitName, ''), -D.Quantity, D.THPrice, -D.Amount,
       F.UserJsFormNo, F.DayJsFormNo
FROM SaleTHFormDetail D
INNER JOIN SaleTHForm F ON F.SaleTHFormNo = D.SaleTHFormNo
INNER JOIN MediInfo M ON M.MediID = D.MediID
LEFT JOIN StockList S ON S.StockID = D.THStockID
LEFT JOIN MediUnit U ON U.UnitID = D.UnitID
WHERE F.CheckerID <> '';
CREATE VIEW VbrowSaleMx AS
SELECT D.StockID AS stockid, D.MediID AS mediid, D.BaseConvert AS baseconvert,
       CASE WHEN D.Quantity <> 0 THEN D.ZpQuan * D.BaseConvert / D.Quantity ELSE 0 END AS ZpBaseConvert,
       D.Amount AS salemoney, F.SaleTime AS saletime, F.UserID AS userid, F.UserJsFormNo AS userjsformno,
       F.DayJsFormNo AS dayjsformno
FROM SaleFormDetail D
INNER JOIN SaleForm F ON F.SaleFormNo = D.SaleFormNo
WHERE F.CheckerID <> ''
UNION ALL
SELECT D.THStockID, D.MediID, -D.BaseConvert,
       CASE WHEN D.Quantity <> 0 THEN -(D.ZpQuan * D.BaseConvert / D.Quantity) ELSE 0 END,
       -D.Amount, F.THTime, F.UserID, F.UserJsFormNo, F.DayJsFormNo
FROM SaleTHFormDetail D
INNER JOIN SaleTHForm F ON F.SaleTHFormNo = D.SaleTHFormNo
WHERE F.CheckerID <> '';
)SQL";
}

namespace RetailSettleImpl {

QString saleTypeNameSql(const QString &column)
{
    QString s = QStringLiteral("CASE %1").arg(column);
    const QStringList names = saleTypeNames();
    for (int i = 0; i < names.size(); ++i)
        s += QStringLiteral(" WHEN '%1' THEN '%2'").arg(i).arg(names[i]);
    return s + QStringLiteral(" ELSE %1 END").arg(column);
}

QStringList saleTypeNames()
{
    return {QStringLiteral("现金销售"), QStringLiteral("市保销售"), QStringLiteral("省保销售"),
            QStringLiteral("铁保销售"), QStringLiteral("刷卡销售"), QStringLiteral("Quessel销售")};
}

void registerSchema()
{
    QString script = QString::fromUtf8(SettleTablesV3);
    script.replace(QStringLiteral("{TYPENAME}"), saleTypeNameSql(QStringLiteral("F.saletype")));
    Migrations::add(QStringLiteral("retail"), 3, script);
    QString marks = QString::fromUtf8(SettleMarksV1);
    marks.replace(QStringLiteral("{TYPENAME}"), saleTypeNameSql(QStringLiteral("F.saletype")));
    Migrations::add(QStringLiteral("retailsettle"), 1, marks);
}

}
