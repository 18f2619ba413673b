// Purchase orders and supplier quotes in the store database.
//
// Money columns (prices, amounts) and quantities are BIGINT counts of
// ten-thousandths, the scale of Money (Money::toStored / Money::fromStored).
// Column order matters: the branch exchange copies rows by position between
// stores, so new columns go to the end of a table in a later step.
#include "Migrations.h"
#include "UseList.h"
#include "MediServer.h"
#include "PurchasingServer.h"

namespace {
// OrderForm.OrderDate is the date the order stays valid to; CreateDate the
// day it was written. CheckerID is empty while the order is unchecked, and
// JHFormNo empty until a checked goods receipt has taken the order over.
const char *const OrderTablesV1 = R"SQL(
CREATE TABLE OrderForm (
    OrderFormNO VARCHAR(20) NOT NULL PRIMARY KEY,
    GHSID VARCHAR(10) NOT NULL,
    OrderMoney BIGINT NOT NULL DEFAULT 0,
    OrderDate TIMESTAMP,
    CreateDate TIMESTAMP,
    Memo VARCHAR(200) NOT NULL DEFAULT '',
    UserID VARCHAR(10) NOT NULL DEFAULT '',
    CheckerID VARCHAR(10) NOT NULL DEFAULT '',
    CheckDate TIMESTAMP,
    JHFormNo VARCHAR(20) NOT NULL DEFAULT ''
);
CREATE INDEX IX_OrderForm_GHS ON OrderForm (GHSID, CheckerID, JHFormNo);
CREATE INDEX IX_OrderForm_CreateDate ON OrderForm (CreateDate);
CREATE TABLE OrderFormDetail (
    OrderFormNO VARCHAR(20) NOT NULL,
    MediID VARCHAR(20) NOT NULL,
    UnitID VARCHAR(10) NOT NULL,
    OrderPrice BIGINT NOT NULL DEFAULT 0,
    Quantity BIGINT NOT NULL DEFAULT 0,
    Memo VARCHAR(200) NOT NULL DEFAULT '',
    LineNo INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (OrderFormNO, MediID)
);
CREATE INDEX IX_OrderFormDetail_Medi ON OrderFormDetail (MediID);
CREATE TABLE GhsMediBj (
    GHSID VARCHAR(10) NOT NULL,
    MediID VARCHAR(20) NOT NULL,
    UnitID VARCHAR(10) NOT NULL,
    Price BIGINT NOT NULL DEFAULT 0,
    BjDate TIMESTAMP,
    PRIMARY KEY (GHSID, MediID, UnitID)
);
CREATE INDEX IX_GhsMediBj_Medi ON GhsMediBj (MediID);
)SQL";
}

void PurchasingServer::registerOrderSchema()
{
    Migrations::add(QStringLiteral("orders"), 1, QString::fromUtf8(OrderTablesV1));
    // Orders and quotes keep their supplier and drugs.
    UseList::add(QStringLiteral("GHSID"), QStringLiteral("OrderForm"), QStringLiteral("GHSID"));
    UseList::add(QStringLiteral("GHSID"), QStringLiteral("GhsMediBj"), QStringLiteral("GHSID"));
    UseList::add(MediServer::useKey(), QStringLiteral("OrderFormDetail"), QStringLiteral("MediID"));
    UseList::add(MediServer::useKey(), QStringLiteral("GhsMediBj"), QStringLiteral("MediID"));
}
