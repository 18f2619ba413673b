// Wholesale sale bills in the store database: one header row per bill and one
// row per line. The stock room is held per line (`stockid`); the header's
// `StockID` stays empty.
//
// Money columns and quantities are BIGINT counts of ten-thousandths (Money).
// A line keeps its amount (Money::lineAmount of price and quantity, the one
// figure headers, balances and settlements add), its quantity at the three
// unit levels of the drug's packaging rule and the returned quantity at the
// same levels, so returns and settlements need no conversion of their own.
// `settlemoney` and `jkover` (1 = settled in full) are kept by the client
// settlements; `THMoney` by the returns.
#include "DataInitTables.h"
#include "MediServer.h"
#include "Migrations.h"
#include "UseList.h"
#include "WholesaleServer.h"

namespace {
const char *const SaleTablesV1 = R"SQL(
CREATE TABLE BSForm (
    BSFormNO VARCHAR(20) NOT NULL PRIMARY KEY,
    ClientID VARCHAR(10) NOT NULL,
    StockID VARCHAR(10) NOT NULL DEFAULT '',
    SaleMoney BIGINT NOT NULL DEFAULT 0,
    BSOrderFormNO VARCHAR(20) NOT NULL DEFAULT '',
    Memo VARCHAR(255) NOT NULL DEFAULT '',
    UserID VARCHAR(4) NOT NULL DEFAULT '',
    salerid VARCHAR(4) NOT NULL DEFAULT '',
    jkfs SMALLINT NOT NULL DEFAULT 0,
    CreateDate TIMESTAMP,
    CheckerID VARCHAR(4) NOT NULL DEFAULT '',
    CheckDate TIMESTAMP,
    THMoney BIGINT NOT NULL DEFAULT 0,
    settlemoney BIGINT NOT NULL DEFAULT 0,
    jkover SMALLINT NOT NULL DEFAULT 0
);
CREATE INDEX IX_BSForm_Client ON BSForm (ClientID, CheckerID);
CREATE INDEX IX_BSForm_Order ON BSForm (BSOrderFormNO);
CREATE INDEX IX_BSForm_CreateDate ON BSForm (CreateDate);
CREATE TABLE BSFormDetail (
    DetailID {AUTOID},
    BSFormNO VARCHAR(20) NOT NULL,
    MediID VARCHAR(20) NOT NULL,
    BatchNo VARCHAR(20) NOT NULL DEFAULT '',
    UnitID VARCHAR(10) NOT NULL,
    BatchPrice BIGINT NOT NULL DEFAULT 0,
    Quantity BIGINT NOT NULL DEFAULT 0,
    Amount BIGINT NOT NULL DEFAULT 0,
    MinConvert BIGINT NOT NULL DEFAULT 0,
    BaseConvert BIGINT NOT NULL DEFAULT 0,
    MaxConvert BIGINT NOT NULL DEFAULT 0,
    THQuan BIGINT NOT NULL DEFAULT 0,
    MinTHQuan BIGINT NOT NULL DEFAULT 0,
    BaseTHQuan BIGINT NOT NULL DEFAULT 0,
    MaxTHQuan BIGINT NOT NULL DEFAULT 0,
    OrderFormNo VARCHAR(20) NOT NULL DEFAULT '',
    stockid VARCHAR(10) NOT NULL DEFAULT '',
    UserID VARCHAR(4) NOT NULL DEFAULT '',
    settlemoney BIGINT NOT NULL DEFAULT 0,
    jkover SMALLINT NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX UX_BSFormDetail_Line ON BSFormDetail (BSFormNO, MediID, BatchNo, stockid);
CREATE INDEX IX_BSFormDetail_Medi ON BSFormDetail (MediID, BSFormNO);
CREATE INDEX IX_BSFormDetail_Stock ON BSFormDetail (stockid);
)SQL";
}

void SaleServer::registerSchema()
{
    Migrations::add(QStringLiteral("wholesale_sale"), 1, QString::fromUtf8(SaleTablesV1));
    // How many times the header was written: a rewrite names the count it
    // read, so a bill written elsewhere since is not silently replaced.
    // (Step 2 is the print view, laid out with the print-outs.)
    Migrations::add(QStringLiteral("wholesale_sale"), 3,
                    QStringLiteral("ALTER TABLE BSForm ADD COLUMN EditNo INTEGER NOT NULL DEFAULT 1"));
    // Sale bills keep their client, drugs and stock rooms.
    UseList::add(QStringLiteral("ClientID"), QStringLiteral("BSForm"), QStringLiteral("ClientID"));
    UseList::add(MediServer::useKey(), QStringLiteral("BSFormDetail"), QStringLiteral("MediID"));
    // Data initialisation empties them with the other business data.
    DataInitTables::addUseData({QStringLiteral("BSFormDetail"), QStringLiteral("BSForm")});
    UseList::add(QStringLiteral("StockID"), QStringLiteral("BSFormDetail"), QStringLiteral("stockid"));
}
