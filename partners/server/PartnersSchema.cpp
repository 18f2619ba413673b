// Partners, prices and stock limits in the store database: suppliers with
// their salesmen and agreed prices, wholesale clients, warehouses, members and
// member days, stock warning limits, sale-price change bills and the price
// changes waiting for (or received by) a branch store.
//
// Scale of numbers: money columns (prices, running amounts, balances) and
// quantities or factors that may hold a fraction (limits, stock quantities,
// points, points multiples) are BIGINT counts of ten-thousandths, the scale
// of Money (Money::toStored / Money::fromStored). Whole counts stay integers.
//
// Column order matters: the branch exchange copies rows by position between
// stores, so new columns go to the end of a table in a later step.
#include "Migrations.h"
#include "PartnersServer.h"

namespace {
// Amounts are NOT NULL with default 0, so sums need no null handling; 12.5 is stored as 125000. No
// foreign keys are declared: the database itself accepts a salesman of an unknown supplier or a
// deleted warehouse still named elsewhere, and the code has to guard such links. HyRZk,
// ChangePriceFormDetail, FdMediPriceInfo and FdMediPrice_tmp have plain indexes and no primary
// key, so the same date, drug or unit may occur twice and readers must allow for it. StockLimit is
// keyed by drug and unit, which lets its save update a row first and insert only when none was
// hit.
const char *const PartnerTablesV1 = R"SQL(
CREATE TABLE GHS (
    GHSID VARCHAR(10) NOT NULL PRIMARY KEY,
    GHSName VARCHAR(60) NOT NULL,
    HelpCode VARCHAR(20),
    CreateDate TIMESTAMP,
    LocalInfo VARCHAR(20),
    LinkMan VARCHAR(100),
    Fax VARCHAR(100),
    Telephone VARCHAR(100),
    Address VARCHAR(80),
    THMoney BIGINT NOT NULL DEFAULT 0,
    JHMoney BIGINT NOT NULL DEFAULT 0,
    SettleMoney BIGINT NOT NULL DEFAULT 0,
    EraseMoney BIGINT NOT NULL DEFAULT 0,
    Memo VARCHAR(255),
    GhsType VARCHAR(50),
    Yyzz DATE,
    MediJyzXkz DATE,
    Gsp DATE,
    SwDjz DATE,
    Zlbzxy DATE,
    Sptmz DATE,
    YlqxScxkz DATE,
    YlqxJyxkz DATE,
    Wsxkz DATE,
    Hgghfda VARCHAR(50),
    Zltxzm VARCHAR(50),
    Ybnsr VARCHAR(50),
    Zzjgdmz DATE,
    Ypscxkz DATE,
    XkZBh VARCHAR(255),
    Yyzzbh VARCHAR(255),
    GspGmpBh VARCHAR(255),
    HtFrom DATE,
    HtTo DATE
);
CREATE INDEX IX_GHS_HelpCode ON GHS (HelpCode);
CREATE INDEX IX_GHS_GHSName ON GHS (GHSName);
CREATE TABLE GhsYwy (
    GHSID VARCHAR(10) NOT NULL,
    card VARCHAR(50) NOT NULL,
    ywyname VARCHAR(50),
    telephone VARCHAR(50),
    wts DATE,
    PRIMARY KEY (GHSID, card)
);
CREATE TABLE GhsJsMedi (
    ghsid VARCHAR(10) NOT NULL,
    card VARCHAR(50) NOT NULL,
    MediId VARCHAR(20) NOT NULL,
    Jhbaseprice BIGINT NOT NULL DEFAULT 0,
    PRIMARY KEY (ghsid, card, MediId)
);
CREATE INDEX IX_GhsJsMedi_MediId ON GhsJsMedi (MediId);
CREATE TABLE Client (
    ClientID VARCHAR(10) NOT NULL PRIMARY KEY,
    ClientName VARCHAR(80) NOT NULL,
    HelpCode VARCHAR(20),
    CreateDate TIMESTAMP,
    LocalInfo VARCHAR(40),
    LinkMan VARCHAR(100),
    Fax VARCHAR(100),
    Telephone VARCHAR(100),
    BatchLevel SMALLINT NOT NULL DEFAULT 0,
    Address VARCHAR(90),
    SaleMoney BIGINT NOT NULL DEFAULT 0,
    THMoney BIGINT NOT NULL DEFAULT 0,
    SettleMoney BIGINT NOT NULL DEFAULT 0,
    EraseMoney BIGINT NOT NULL DEFAULT 0,
    Memo VARCHAR(255)
);
CREATE INDEX IX_Client_HelpCode ON Client (HelpCode);
CREATE INDEX IX_Client_ClientName ON Client (ClientName);
CREATE TABLE StockList (
    StockID VARCHAR(10) NOT NULL PRIMARY KEY,
    StockName VARCHAR(40) NOT NULL,
    StockType SMALLINT NOT NULL DEFAULT 0,
    Memo VARCHAR(255)
);
CREATE INDEX IX_StockList_StockType ON StockList (StockType);
CREATE TABLE HyInfo (
    HyID VARCHAR(18) NOT NULL PRIMARY KEY,
    HyName VARCHAR(20) NOT NULL,
    Sex VARCHAR(2),
    CsDate DATE,
    CardId VARCHAR(20),
    TelePhone VARCHAR(255),
    Address VARCHAR(255),
    HyXfMoney BIGINT NOT NULL DEFAULT 0,
    HyJf BIGINT NOT NULL DEFAULT 0,
    Createdate TIMESTAMP,
    UsingFlag VARCHAR(1) NOT NULL DEFAULT '0',
    UserID VARCHAR(10),
    FdID VARCHAR(10),
    Memo VARCHAR(255)
);
CREATE INDEX IX_HyInfo_FdID ON HyInfo (FdID);
CREATE INDEX IX_HyInfo_CardId ON HyInfo (CardId);
CREATE INDEX IX_HyInfo_HyName ON HyInfo (HyName);
CREATE TABLE HyRZk (
    HyDate INTEGER NOT NULL,
    HyZk INTEGER NOT NULL DEFAULT 100,
    begintime VARCHAR(12),
    endtime VARCHAR(12),
    sbjf BIGINT NOT NULL DEFAULT 0,
    flag SMALLINT NOT NULL DEFAULT 0
);
CREATE INDEX IX_HyRZk_HyDate ON HyRZk (HyDate);
CREATE TABLE StockLimit (
    MediID VARCHAR(20) NOT NULL,
    UnitID VARCHAR(10) NOT NULL,
    HiLimit BIGINT NOT NULL DEFAULT 0,
    LowLimit BIGINT NOT NULL DEFAULT 0,
    PRIMARY KEY (MediID, UnitID)
);
CREATE TABLE ChangePriceForm (
    CSPFormNo VARCHAR(17) NOT NULL PRIMARY KEY,
    CreateDate TIMESTAMP,
    UserID VARCHAR(10),
    CheckerID VARCHAR(10),
    Memo VARCHAR(200),
    FdId VARCHAR(10)
);
CREATE INDEX IX_ChangePriceForm_CreateDate ON ChangePriceForm (CreateDate);
CREATE TABLE ChangePriceFormDetail (
    CSPFormNo VARCHAR(17) NOT NULL,
    MediID VARCHAR(20) NOT NULL,
    UnitID VARCHAR(10),
    OldSalePrice BIGINT NOT NULL DEFAULT 0,
    NewSalePrice BIGINT NOT NULL DEFAULT 0,
    OldBatchPrice BIGINT NOT NULL DEFAULT 0,
    NewBatchPrice BIGINT NOT NULL DEFAULT 0,
    OldBatchPrice1 BIGINT NOT NULL DEFAULT 0,
    NewBatchPrice1 BIGINT NOT NULL DEFAULT 0,
    OldBatchPrice2 BIGINT NOT NULL DEFAULT 0,
    NewBatchPrice2 BIGINT NOT NULL DEFAULT 0,
    JhPrice BIGINT NOT NULL DEFAULT 0,
    StockQuan BIGINT NOT NULL DEFAULT 0
);
CREATE INDEX IX_ChangePriceFormDetail_No ON ChangePriceFormDetail (CSPFormNo, MediID);
CREATE INDEX IX_ChangePriceFormDetail_Medi ON ChangePriceFormDetail (MediID);
CREATE TABLE FdMediPriceInfo (
    FdID VARCHAR(10) NOT NULL,
    MediID VARCHAR(20) NOT NULL,
    UnitID VARCHAR(10) NOT NULL,
    SalePrice BIGINT NOT NULL DEFAULT 0,
    BatchPrice BIGINT NOT NULL DEFAULT 0,
    BatchPrice1 BIGINT NOT NULL DEFAULT 0,
    BatchPrice2 BIGINT NOT NULL DEFAULT 0
);
CREATE INDEX IX_FdMediPriceInfo_Fd ON FdMediPriceInfo (FdID, MediID, UnitID);
CREATE TABLE FdMediPrice_tmp (
    MediID VARCHAR(20) NOT NULL,
    UnitID VARCHAR(10) NOT NULL,
    SalePrice BIGINT NOT NULL DEFAULT 0,
    BatchPrice BIGINT NOT NULL DEFAULT 0,
    BatchPrice1 BIGINT NOT NULL DEFAULT 0,
    BatchPrice2 BIGINT NOT NULL DEFAULT 0
);
CREATE INDEX IX_FdMediPrice_tmp_Medi ON FdMediPrice_tmp (MediID, UnitID);
)SQL";

// The supplier and client views the code-or-name searches read.
const char *const PartnerViewsV2 = R"SQL(
CREATE VIEW vGHSInfo AS
SELECT GHSID, GHSName, HelpCode, CreateDate, LocalInfo, LinkMan, Fax, Telephone, Address, GhsType,
       JHMoney, THMoney, SettleMoney, EraseMoney, Memo
FROM GHS;
CREATE VIEW vclientInfo AS
SELECT ClientID, ClientName, HelpCode, CreateDate, LocalInfo, LinkMan, Fax, Telephone, BatchLevel, Address,
       SaleMoney, THMoney, SettleMoney, EraseMoney, Memo
FROM Client;
)SQL";
}

// Only hands the SQL texts to Migrations under the subsystem name "partners". The numbers form one
// series across files: 1 and 2 are used here and 3 by registerBaseInfo for the member list view,
// so a further step must take a number not yet used. The views name their columns one by one,
// which means that a column added to a table later does not show up in them unless they are
// created again.
void PartnersServer::registerSchema()
{
    // The text holds many statements, each ended by a semicolon, and every table stands before its
    // own indexes. This step has to come first because the views of steps 2 and 3 read GHS, Client
    // and HyInfo. A change to a table belongs in a new step and not in this text, since a store
    // that has already taken step 1 has its tables in the present form.
    Migrations::add(QStringLiteral("partners"), 1, QString::fromUtf8(PartnerTablesV1));
    // Both views return the amounts as raw ten-thousandths, so a reader has to convert them as it
    // would for the tables. vGHSInfo leaves out the licence and contract columns and lists JHMoney
    // before THMoney, while the GHS table has them the other way round; its columns should
    // therefore be read by name, not by the table's positions.
    Migrations::add(QStringLiteral("partners"), 2, QString::fromUtf8(PartnerViewsV2));
}
