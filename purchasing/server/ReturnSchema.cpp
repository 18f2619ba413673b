// Returns to suppliers in the store database: one header row per return and
// one row per line. A return refers to one goods receipt (`JHFormNO`); each
// line names the warehouse its goods leave (`thstockid`) and belongs to the
// receipt line with the same drug, batch and warehouse.
//
// Money columns and quantities are BIGINT counts of ten-thousandths (Money).
// `settlemoney` and `jkover` (1 = settled in full) are kept by the
// settlement bills, `fphm` by the purchase invoices, as on receipts.
// `MinTHQuan` keeps a line's quantity in smallest units exactly (0 on lines
// saved before it was kept: their shown quantity stands).
// `JHPrice` and `JHQuan` keep the receipt line's price and quantity as shown
// when the return was saved.
#include "Migrations.h"
#include "ReturnServer.h"
#include "MediServer.h"
#include "UseList.h"

namespace {
const char *const ReturnTablesV1 = R"SQL(
CREATE TABLE THForm (
    THFormNO VARCHAR(20) NOT NULL PRIMARY KEY,
    JHFormNO VARCHAR(20) NOT NULL DEFAULT '',
    GHSID VARCHAR(10) NOT NULL,
    StockID VARCHAR(10) NOT NULL DEFAULT '',
    THMoney BIGINT NOT NULL DEFAULT 0,
    CreateDate TIMESTAMP,
    Memo VARCHAR(255) NOT NULL DEFAULT '',
    UserID VARCHAR(4) NOT NULL DEFAULT '',
    CheckerID VARCHAR(4) NOT NULL DEFAULT '',
    CheckDate TIMESTAMP,
    settlemoney BIGINT NOT NULL DEFAULT 0,
    jkover SMALLINT NOT NULL DEFAULT 0,
    fphm VARCHAR(50) NOT NULL DEFAULT ''
);
CREATE INDEX IX_THForm_GHSID ON THForm (GHSID, CheckerID);
CREATE INDEX IX_THForm_JHFormNO ON THForm (JHFormNO);
CREATE INDEX IX_THForm_CreateDate ON THForm (CreateDate);
CREATE TABLE THFormDetail (
    DetailID {AUTOID},
    THFormNo VARCHAR(20) NOT NULL,
    MediID VARCHAR(20) NOT NULL,
    BatchNo VARCHAR(20) NOT NULL DEFAULT '',
    UnitID VARCHAR(10) NOT NULL,
    JHPrice BIGINT NOT NULL DEFAULT 0,
    JHQuan BIGINT NOT NULL DEFAULT 0,
    THPrice BIGINT NOT NULL DEFAULT 0,
    THQuan BIGINT NOT NULL DEFAULT 0,
    thstockid VARCHAR(10) NOT NULL,
    saleprice BIGINT NOT NULL DEFAULT 0,
    settlemoney BIGINT NOT NULL DEFAULT 0,
    jkover SMALLINT NOT NULL DEFAULT 0,
    fphm VARCHAR(50) NOT NULL DEFAULT ''
);
CREATE UNIQUE INDEX UX_THFormDetail_Line ON THFormDetail (THFormNo, MediID, BatchNo, thstockid);
CREATE INDEX IX_THFormDetail_Medi ON THFormDetail (MediID, THFormNo);
)SQL";
}

void ReturnServer::registerSchema()
{
    Migrations::add(QStringLiteral("returns"), 1, QString::fromUtf8(ReturnTablesV1));
    Migrations::add(QStringLiteral("returns"), 3,
                    QStringLiteral("ALTER TABLE THFormDetail ADD COLUMN MinTHQuan BIGINT NOT NULL DEFAULT 0"));
    // A supplier, drug or warehouse named by a return stays until the return goes.
    UseList::add(QStringLiteral("GHSID"), QStringLiteral("THForm"), QStringLiteral("GHSID"));
    UseList::add(MediServer::useKey(), QStringLiteral("THFormDetail"), QStringLiteral("MediID"));
    UseList::add(QStringLiteral("StockID"), QStringLiteral("THFormDetail"), QStringLiteral("thstockid"));
}
