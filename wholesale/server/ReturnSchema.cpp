// Wholesale return bills in the store database: one header row per bill and
// one row per line. Each line names the sale line it takes back (`BSDetailID`)
// and the room the goods go back into (`thstockid`, the sale line's room).
//
// Money columns and quantities are BIGINT counts of ten-thousandths (Money).
// A line keeps its amount (Money::lineAmount of return price and quantity,
// the one figure the header, the client's returns and the settlements add)
// and its quantity at the three unit levels of the drug's packaging rule, so
// the check compares smallest units with what the sale line may still take
// back. `settlemoney` and `jkover` (1 = settled in full) are kept by the
// client settlements.
#include "DataInitTables.h"
#include "MediServer.h"
#include "Migrations.h"
#include "UseList.h"
#include "WholesaleServer.h"

namespace {
const char *const ReturnTablesV1 = R"SQL(
CREATE TABLE BTForm (
    BTFormNO VARCHAR(20) NOT NULL PRIMARY KEY,
    ClientID VARCHAR(10) NOT NULL,
    StockID VARCHAR(10) NOT NULL DEFAULT '',
    BSFormNO VARCHAR(20) NOT NULL,
    THMoney BIGINT NOT NULL DEFAULT 0,
    Memo VARCHAR(255) NOT NULL DEFAULT '',
    UserID VARCHAR(4) NOT NULL DEFAULT '',
    salerthid VARCHAR(4) NOT NULL DEFAULT '',
    CreateDate TIMESTAMP,
    CheckerID VARCHAR(4) NOT NULL DEFAULT '',
    CheckDate TIMESTAMP,
    settlemoney BIGINT NOT NULL DEFAULT 0,
    jkover SMALLINT NOT NULL DEFAULT 0
);
CREATE INDEX IX_BTForm_Client ON BTForm (ClientID, CheckerID);
CREATE INDEX IX_BTForm_BSForm ON BTForm (BSFormNO);
CREATE INDEX IX_BTForm_CreateDate ON BTForm (CreateDate);
CREATE TABLE BTFormDetail (
    DetailID {AUTOID},
    BTFormNO VARCHAR(20) NOT NULL,
    BSDetailID BIGINT NOT NULL,
    MediID VARCHAR(20) NOT NULL,
    BatchNo VARCHAR(20) NOT NULL DEFAULT '',
    UnitID VARCHAR(10) NOT NULL,
    BSPrice BIGINT NOT NULL DEFAULT 0,
    BSQuan BIGINT NOT NULL DEFAULT 0,
    THPrice BIGINT NOT NULL DEFAULT 0,
    THQuantity BIGINT NOT NULL DEFAULT 0,
    THMoney BIGINT NOT NULL DEFAULT 0,
    MinConvert BIGINT NOT NULL DEFAULT 0,
    BaseConvert BIGINT NOT NULL DEFAULT 0,
    MaxConvert BIGINT NOT NULL DEFAULT 0,
    thstockid VARCHAR(10) NOT NULL DEFAULT '',
    UserID VARCHAR(4) NOT NULL DEFAULT '',
    settlemoney BIGINT NOT NULL DEFAULT 0,
    jkover SMALLINT NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX UX_BTFormDetail_Line ON BTFormDetail (BTFormNO, BSDetailID);
CREATE INDEX IX_BTFormDetail_Medi ON BTFormDetail (MediID, BTFormNO);
CREATE INDEX IX_BTFormDetail_Stock ON BTFormDetail (thstockid);
CREATE INDEX IX_BTFormDetail_Sale ON BTFormDetail (BSDetailID);
)SQL";
}

void BTReturnServer::registerSchema()
{
    Migrations::add(QStringLiteral("wholesale_return"), 1, QString::fromUtf8(ReturnTablesV1));
    // Return bills keep their client, drugs and return rooms.
    UseList::add(QStringLiteral("ClientID"), QStringLiteral("BTForm"), QStringLiteral("ClientID"));
    UseList::add(MediServer::useKey(), QStringLiteral("BTFormDetail"), QStringLiteral("MediID"));
    // Data initialisation empties them with the other business data.
    DataInitTables::addUseData({QStringLiteral("BTFormDetail"), QStringLiteral("BTForm")});
    UseList::add(QStringLiteral("StockID"), QStringLiteral("BTFormDetail"), QStringLiteral("thstockid"));
}
