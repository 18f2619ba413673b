// The drug master data of the store database: drugs, their prices per unit,
// classes, units and packaging rules, dosage forms, manufacturers, supervised,
// commission and bundle drugs.
//
// Scale of numbers: every money column (prices, cost prices, commission
// amounts) and every quantity that may hold a fraction (packaging quantities,
// bundle quantities, ratios, points) is a BIGINT count of ten-thousandths,
// the scale of Money (Money::toStored / Money::fromStored). Counts that are
// whole by nature (levels, days, months, flags) are plain integers.
//
// Column order matters: the branch exchange copies rows by position between
// stores, so new columns go to the end of a table in a later step.
#include "DrugsServer.h"
#include "Migrations.h"

namespace {
const char *const DrugTablesV1 = R"SQL(
CREATE TABLE MediClass (
    ClassID VARCHAR(6) NOT NULL PRIMARY KEY,
    ClassName VARCHAR(80) NOT NULL
);
CREATE TABLE MediUnit (
    UnitID VARCHAR(10) NOT NULL PRIMARY KEY,
    UnitName VARCHAR(10) NOT NULL
);
CREATE TABLE UnitConvertForm (
    UnitConvertID VARCHAR(10) NOT NULL PRIMARY KEY,
    Name VARCHAR(50) NOT NULL,
    HelpCode VARCHAR(20)
);
CREATE UNIQUE INDEX UX_UnitConvertForm_Name ON UnitConvertForm (Name);
CREATE TABLE UnitConvertDetail (
    UnitConvertId VARCHAR(10) NOT NULL,
    UnitID VARCHAR(10) NOT NULL,
    Levels SMALLINT NOT NULL,
    Quantity BIGINT NOT NULL DEFAULT 10000,
    IsBase SMALLINT NOT NULL DEFAULT 0,
    PRIMARY KEY (UnitConvertId, Levels)
);
CREATE UNIQUE INDEX UX_UnitConvertDetail_Unit ON UnitConvertDetail (UnitConvertId, UnitID);
CREATE INDEX IX_UnitConvertDetail_UnitID ON UnitConvertDetail (UnitID);
CREATE TABLE MediType (
    TypeID VARCHAR(10) NOT NULL PRIMARY KEY,
    TypeName VARCHAR(40) NOT NULL,
    TypeCode VARCHAR(4)
);
CREATE TABLE Factory (
    FactoryID VARCHAR(20) NOT NULL PRIMARY KEY,
    FactoryName VARCHAR(80) NOT NULL,
    ShortName VARCHAR(80),
    Memo VARCHAR(255),
    Xkzbh VARCHAR(60),
    xkzyxq DATE,
    YyZzBh VARCHAR(60),
    YyZyxq DATE,
    GMpZsBh VARCHAR(60),
    GmpZsYxq DATE
);
CREATE INDEX IX_Factory_ShortName ON Factory (ShortName);
CREATE TABLE MediInfo (
    MediID VARCHAR(20) NOT NULL PRIMARY KEY,
    MediName VARCHAR(80) NOT NULL,
    EMediName VARCHAR(80),
    LMediName VARCHAR(80),
    FactID VARCHAR(20),
    HelpWord1 VARCHAR(40),
    HelpWord2 VARCHAR(40),
    HelpWord3 VARCHAR(40),
    ClassID VARCHAR(10),
    TypeID VARCHAR(10),
    Spec VARCHAR(60),
    UnitConvertID VARCHAR(10),
    DefaultUnit VARCHAR(10),
    BatchSale SMALLINT NOT NULL DEFAULT 1,
    IsBind SMALLINT NOT NULL DEFAULT 0,
    MaxCostPrice BIGINT NOT NULL DEFAULT 0,
    BaseCostPrice BIGINT NOT NULL DEFAULT 0,
    MinCostPrice BIGINT NOT NULL DEFAULT 0,
    MaxUnitID VARCHAR(10),
    BaseUnitID VARCHAR(10),
    MinUnitID VARCHAR(10),
    AllowNo VARCHAR(60),
    Memo VARCHAR(255),
    CustomID VARCHAR(4) NOT NULL DEFAULT '否',
    SaleType SMALLINT NOT NULL DEFAULT 0,
    YHMonth INTEGER NOT NULL DEFAULT 0,
    Hwh VARCHAR(20),
    HyJf BIGINT NOT NULL DEFAULT 0,
    Xq INTEGER NOT NULL DEFAULT 24,
    Tcbl BIGINT NOT NULL DEFAULT 0,
    JyFs VARCHAR(10) NOT NULL DEFAULT '现金',
    Stock VARCHAR(10),
    Ypzcz DATE,
    Gmp DATE,
    SbZcz DATE,
    Bzh VARCHAR(4),
    Sms VARCHAR(4),
    HpJ VARCHAR(4),
    Wjpw VARCHAR(4),
    Zlbz VARCHAR(4),
    CfLb VARCHAR(20),
    Eth_Id BIGINT NOT NULL DEFAULT 0,
    Eth_UnitCode VARCHAR(40),
    LsGz VARCHAR(10),
    CbBl BIGINT NOT NULL DEFAULT 0,
    UserID VARCHAR(10),
    CreateDate TIMESTAMP
);
CREATE INDEX IX_MediInfo_HelpWord1 ON MediInfo (HelpWord1, MediID);
CREATE INDEX IX_MediInfo_HelpWord2 ON MediInfo (HelpWord2);
CREATE INDEX IX_MediInfo_HelpWord3 ON MediInfo (HelpWord3);
CREATE INDEX IX_MediInfo_ClassID ON MediInfo (ClassID);
CREATE INDEX IX_MediInfo_MediName ON MediInfo (MediName);
CREATE INDEX IX_MediInfo_FactID ON MediInfo (FactID);
CREATE INDEX IX_MediInfo_TypeID ON MediInfo (TypeID);
CREATE INDEX IX_MediInfo_UnitConvertID ON MediInfo (UnitConvertID);
CREATE INDEX IX_MediInfo_Hwh ON MediInfo (Hwh);
CREATE INDEX IX_MediInfo_AllowNo ON MediInfo (AllowNo);
CREATE TABLE MediPriceInfo (
    MediID VARCHAR(20) NOT NULL,
    UnitID VARCHAR(10) NOT NULL,
    SalePrice BIGINT NOT NULL DEFAULT 0,
    BatchPrice BIGINT NOT NULL DEFAULT 0,
    BatchPrice1 BIGINT NOT NULL DEFAULT 0,
    BatchPrice2 BIGINT NOT NULL DEFAULT 0,
    PRIMARY KEY (MediID, UnitID)
);
CREATE TABLE MediPriceByFd (
    FdID VARCHAR(10) NOT NULL,
    MediID VARCHAR(20) NOT NULL,
    UnitID VARCHAR(10) NOT NULL,
    SalePrice BIGINT NOT NULL DEFAULT 0,
    BatchPrice BIGINT NOT NULL DEFAULT 0,
    BatchPrice1 BIGINT NOT NULL DEFAULT 0,
    BatchPrice2 BIGINT NOT NULL DEFAULT 0,
    PRIMARY KEY (FdID, MediID, UnitID)
);
CREATE INDEX IX_MediPriceByFd_Medi ON MediPriceByFd (MediID, UnitID);
CREATE TABLE Ethicals (
    Eth_Id BIGINT NOT NULL DEFAULT 0,
    Eth_tym VARCHAR(80),
    Eth_spm VARCHAR(80),
    Eth_gg VARCHAR(60),
    Eth_sccj VARCHAR(80),
    Eth_pzwh VARCHAR(60),
    Eth_orbit VARCHAR(20),
    Eth_UnitCode VARCHAR(40)
);
CREATE INDEX IX_Ethicals_Match ON Ethicals (Eth_tym, Eth_pzwh, Eth_gg);
CREATE INDEX IX_Ethicals_Pzwh ON Ethicals (Eth_pzwh);
CREATE TABLE DeductMedi (
    MediID VARCHAR(20) NOT NULL,
    UnitID VARCHAR(10),
    DeductMoney BIGINT NOT NULL DEFAULT 0,
    StartTime DATE NOT NULL,
    EndTime DATE,
    ControlType SMALLINT NOT NULL DEFAULT 0,
    ControlQuan BIGINT NOT NULL DEFAULT 0,
    BaseMoney BIGINT NOT NULL DEFAULT 0,
    Quantity BIGINT NOT NULL DEFAULT 0,
    FdID VARCHAR(10),
    PRIMARY KEY (MediID, StartTime)
);
CREATE INDEX IX_DeductMedi_StartTime ON DeductMedi (StartTime);
CREATE TABLE GroupMedi (
    ParentMediID VARCHAR(20) NOT NULL,
    ChildMediID VARCHAR(20) NOT NULL,
    UnitID VARCHAR(13),
    Quantity BIGINT NOT NULL DEFAULT 0,
    MaxConvert BIGINT NOT NULL DEFAULT 0,
    BaseConvert BIGINT NOT NULL DEFAULT 0,
    MinConvert BIGINT NOT NULL DEFAULT 0,
    PRIMARY KEY (ParentMediID, ChildMediID)
);
CREATE INDEX IX_GroupMedi_Child ON GroupMedi (ChildMediID);
CREATE TABLE baserate (
    MediId VARCHAR(20) NOT NULL PRIMARY KEY,
    BaseRate BIGINT NOT NULL DEFAULT 0
);
)SQL";

// The drug views the lookups and bill windows read. The base unit is taken
// from the packaging rule itself, so a view row never disagrees with the rule.
const char *const DrugViewsV2 = R"SQL(
CREATE VIEW vMediInfo AS
SELECT M.*,
       C.ClassName AS ClassName,
       COALESCE(M.ClassID, '') || '-' || COALESCE(C.ClassName, '') AS ClassInfo,
       F.FactoryName AS FactoryName,
       F.ShortName AS ShortName,
       COALESCE(M.FactID, '') || '-' || COALESCE(F.FactoryName, '') AS FactoryInfo,
       T.TypeName AS TypeName,
       R.Name AS Name,
       BU.UnitName AS UnitName,
       COALESCE(B.UnitID, '') || '-' || COALESCE(BU.UnitName, '') AS baseunit,
       DU.UnitName AS DefaultUnitName
FROM MediInfo M
LEFT JOIN MediClass C ON C.ClassID = M.ClassID
LEFT JOIN Factory F ON F.FactoryID = M.FactID
LEFT JOIN MediType T ON T.TypeID = M.TypeID
LEFT JOIN UnitConvertForm R ON R.UnitConvertID = M.UnitConvertID
LEFT JOIN UnitConvertDetail B ON B.UnitConvertId = M.UnitConvertID AND B.IsBase = 1
LEFT JOIN MediUnit BU ON BU.UnitID = B.UnitID
LEFT JOIN MediUnit DU ON DU.UnitID = M.DefaultUnit;
CREATE VIEW vMediInfoUnit AS
SELECT M.MediID, M.UnitConvertID, D.UnitID, U.UnitName, D.Levels, D.Quantity, D.IsBase
FROM MediInfo M
INNER JOIN UnitConvertDetail D ON D.UnitConvertId = M.UnitConvertID
INNER JOIN MediUnit U ON U.UnitID = D.UnitID;
CREATE VIEW VBrowMediSaleDj AS
SELECT M.MediID, M.HelpWord2,
       CASE SUBSTR(COALESCE(M.HelpWord2, ''), 2, 1)
            WHEN '1' THEN 'A' WHEN '2' THEN 'B' WHEN '3' THEN 'C'
            WHEN '4' THEN 'D' WHEN '0' THEN 'Z' ELSE '' END AS xsflag
FROM MediInfo M;
)SQL";
}

void DrugsServer::registerSchema()
{
    Migrations::add(QStringLiteral("drugs"), 1, QString::fromUtf8(DrugTablesV1));
    Migrations::add(QStringLiteral("drugs"), 2, QString::fromUtf8(DrugViewsV2));
    // Help codes are looked up by prefix whatever their case. The range over
    // the upper-cased code must compare in code-point order, which is the
    // embedded engine's own and the "C" collation on PostgreSQL.
    Migrations::add(QStringLiteral("drugs"), 3, [](Connection &c) {
        c.execScript(c.engine() == Engine::Postgres
                   ? QStringLiteral("CREATE INDEX IX_MediInfo_HelpWord1Upper ON MediInfo ((UPPER(HelpWord1) COLLATE \"C\"))")
                   : QStringLiteral("CREATE INDEX IX_MediInfo_HelpWord1Upper ON MediInfo (UPPER(HelpWord1))"));
    });
}
