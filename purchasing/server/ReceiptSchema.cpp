// Goods receipts in the store database: one header row per receipt and one
// row per line. The warehouse is held per line (`stockid`); the header's
// `StockID` stays empty.
//
// Money columns and quantities are BIGINT counts of ten-thousandths (Money).
// A line keeps its quantity at the three unit levels of the drug's packaging
// rule, and the returned and sold quantities at the same levels, so returns
// and settlements need no conversion of their own. `settlemoney` and
// `jkover` (1 = settled in full) are kept by the settlement bills; `fphm` by
// the purchase invoices.
#include "Migrations.h"
#include "UseList.h"
#include "MediServer.h"
#include "ReceiptServer.h"

namespace {
const char *const ReceiptTablesV1 = R"SQL(
CREATE TABLE JHForm (
    JHFormNO VARCHAR(20) NOT NULL PRIMARY KEY,
    OrderFormNO VARCHAR(20) NOT NULL DEFAULT '',
    GHSID VARCHAR(10) NOT NULL,
    StockID VARCHAR(10) NOT NULL DEFAULT '',
    JHMoney BIGINT NOT NULL DEFAULT 0,
    CreateDate TIMESTAMP,
    Memo VARCHAR(255) NOT NULL DEFAULT '',
    UserID VARCHAR(4) NOT NULL DEFAULT '',
    CheckerID VARCHAR(4) NOT NULL DEFAULT '',
    CheckDate TIMESTAMP,
    jkfs SMALLINT NOT NULL DEFAULT 1,
    card VARCHAR(50) NOT NULL DEFAULT '',
    JhStyle VARCHAR(50) NOT NULL DEFAULT '',
    settlemoney BIGINT NOT NULL DEFAULT 0,
    jkover SMALLINT NOT NULL DEFAULT 0,
    fphm VARCHAR(50) NOT NULL DEFAULT ''
);
CREATE INDEX IX_JHForm_GHSID ON JHForm (GHSID, CheckerID);
CREATE INDEX IX_JHForm_OrderFormNO ON JHForm (OrderFormNO);
CREATE INDEX IX_JHForm_CreateDate ON JHForm (CreateDate);
CREATE TABLE JHFormDetail (
    DetailID {AUTOID},
    JHFormNo VARCHAR(20) NOT NULL,
    MediID VARCHAR(20) NOT NULL,
    BatchNo VARCHAR(20) NOT NULL DEFAULT '',
    UnitID VARCHAR(10) NOT NULL,
    UsefulDate DATE,
    JHPrice BIGINT NOT NULL DEFAULT 0,
    Quantity BIGINT NOT NULL DEFAULT 0,
    MinConvert BIGINT NOT NULL DEFAULT 0,
    BaseConvert BIGINT NOT NULL DEFAULT 0,
    MaxConvert BIGINT NOT NULL DEFAULT 0,
    THQuan BIGINT NOT NULL DEFAULT 0,
    MinTHQuan BIGINT NOT NULL DEFAULT 0,
    BaseTHQuan BIGINT NOT NULL DEFAULT 0,
    MaxTHQuan BIGINT NOT NULL DEFAULT 0,
    SaleQuan BIGINT NOT NULL DEFAULT 0,
    MinSaleQuan BIGINT NOT NULL DEFAULT 0,
    BaseSaleQuan BIGINT NOT NULL DEFAULT 0,
    MaxSaleQuan BIGINT NOT NULL DEFAULT 0,
    zlzk VARCHAR(50) NOT NULL DEFAULT '',
    ysjl VARCHAR(50) NOT NULL DEFAULT '',
    stockid VARCHAR(10) NOT NULL,
    saleprice BIGINT NOT NULL DEFAULT 0,
    settlemoney BIGINT NOT NULL DEFAULT 0,
    jkover SMALLINT NOT NULL DEFAULT 0,
    fphm VARCHAR(50) NOT NULL DEFAULT ''
);
CREATE UNIQUE INDEX UX_JHFormDetail_Line ON JHFormDetail (JHFormNo, MediID, BatchNo, stockid);
CREATE INDEX IX_JHFormDetail_Medi ON JHFormDetail (MediID, JHFormNo);
)SQL";
}

void ReceiptServer::registerSchema()
{
    Migrations::add(QStringLiteral("receipts"), 1, QString::fromUtf8(ReceiptTablesV1));
    // Receipts keep their supplier, drugs and warehouses.
    UseList::add(QStringLiteral("GHSID"), QStringLiteral("JHForm"), QStringLiteral("GHSID"));
    UseList::add(MediServer::useKey(), QStringLiteral("JHFormDetail"), QStringLiteral("MediID"));
    UseList::add(QStringLiteral("StockID"), QStringLiteral("JHFormDetail"), QStringLiteral("stockid"));
}
