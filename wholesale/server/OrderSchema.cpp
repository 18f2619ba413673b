// Wholesale orders in the store database: one header row per order and one
// row per ordered drug. An order books nothing; its check only confirms it.
// `BSSaleFormNo` names the checked sale bill that took the order over (kept
// by the sale bill's check, the first one only).
//
// Money columns and quantities are BIGINT counts of ten-thousandths (Money);
// `OrderMoney` is the sum of the stored line amounts.
#include "DataInitTables.h"
#include "MediServer.h"
#include "Migrations.h"
#include "UseList.h"
#include "WholesaleServer.h"

namespace {
const char *const OrderTablesV1 = R"SQL(
CREATE TABLE BSOrderForm (
    BSOrderFormNo VARCHAR(20) NOT NULL PRIMARY KEY,
    ClientID VARCHAR(10) NOT NULL,
    OrderDate DATE,
    OrderMoney BIGINT NOT NULL DEFAULT 0,
    Memo VARCHAR(255) NOT NULL DEFAULT '',
    UserID VARCHAR(4) NOT NULL DEFAULT '',
    CreateDate TIMESTAMP,
    CheckerID VARCHAR(4) NOT NULL DEFAULT '',
    CheckDate TIMESTAMP,
    BSSaleFormNo VARCHAR(20) NOT NULL DEFAULT ''
);
CREATE INDEX IX_BSOrderForm_Client ON BSOrderForm (ClientID, CheckerID, BSSaleFormNo);
CREATE TABLE BSOrderFormDetail (
    DetailID {AUTOID},
    BSOrderFormNO VARCHAR(20) NOT NULL,
    MediID VARCHAR(20) NOT NULL,
    UnitID VARCHAR(10) NOT NULL,
    OrderPrice BIGINT NOT NULL DEFAULT 0,
    OrderQuan BIGINT NOT NULL DEFAULT 0,
    Amount BIGINT NOT NULL DEFAULT 0,
    Batchno VARCHAR(20) NOT NULL DEFAULT '',
    UserID VARCHAR(4) NOT NULL DEFAULT ''
);
CREATE UNIQUE INDEX UX_BSOrderFormDetail_Medi ON BSOrderFormDetail (BSOrderFormNO, MediID);
CREATE INDEX IX_BSOrderFormDetail_Medi ON BSOrderFormDetail (MediID);
)SQL";
}

void OrderServer::registerSchema()
{
    Migrations::add(QStringLiteral("wholesale_order"), 1, QString::fromUtf8(OrderTablesV1));
    UseList::add(QStringLiteral("ClientID"), QStringLiteral("BSOrderForm"), QStringLiteral("ClientID"));
    UseList::add(MediServer::useKey(), QStringLiteral("BSOrderFormDetail"), QStringLiteral("MediID"));
    DataInitTables::addUseData({QStringLiteral("BSOrderFormDetail"), QStringLiteral("BSOrderForm")});
}
