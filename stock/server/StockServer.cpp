#include "StockServer.h"
#include "CostPriceServer.h"
#include "DbError.h"
#include "Migrations.h"
#include "Procedures.h"
#include "StockBillsSchema.h"
#include "StockLedger.h"
#include "Stocktaking.h"
#include "TransferServer.h"
#include "UnitCost.h"

#include <QDate>

namespace {
// Quantities and prices are Money counts of 1/10000 (BIGINT). Current stock
// and gift stock have one row per warehouse, drug and batch; opening stock
// has the same key.
const char *const SchemaV1 = R"SQL(
CREATE TABLE Stock (
    StockID VARCHAR(10) NOT NULL,
    MediID VARCHAR(20) NOT NULL,
    BatchNo VARCHAR(20) NOT NULL,
    usefuldate DATE,
    MinConvert BIGINT NOT NULL DEFAULT 0,
    BaseConvert BIGINT NOT NULL DEFAULT 0,
    MaxConvert BIGINT NOT NULL DEFAULT 0,
    PRIMARY KEY (StockID, MediID, BatchNo)
);
CREATE INDEX IX_Stock_MediBatch ON Stock (MediID, BatchNo);
CREATE TABLE StockZp (
    StockID VARCHAR(10) NOT NULL,
    MediID VARCHAR(20) NOT NULL,
    BatchNo VARCHAR(20) NOT NULL,
    usefuldate DATE,
    MinConvert BIGINT NOT NULL DEFAULT 0,
    BaseConvert BIGINT NOT NULL DEFAULT 0,
    MaxConvert BIGINT NOT NULL DEFAULT 0,
    PRIMARY KEY (StockID, MediID, BatchNo)
);
CREATE INDEX IX_StockZp_MediBatch ON StockZp (MediID, BatchNo);
CREATE TABLE StockInit (
    StockID VARCHAR(10) NOT NULL,
    MediID VARCHAR(20) NOT NULL,
    BatchNo VARCHAR(20) NOT NULL,
    UsefulDate DATE,
    UnitID VARCHAR(10),
    Price BIGINT NOT NULL DEFAULT 0,
    Quantity BIGINT NOT NULL DEFAULT 0,
    PRIMARY KEY (StockID, MediID, BatchNo)
);
CREATE INDEX IX_StockInit_Medi ON StockInit (MediID);
CREATE VIEW vSelSumStock AS
SELECT StockID, MediID, BatchNo, usefuldate,
       MinConvert AS MinStock, BaseConvert AS BaseStock, MaxConvert AS MaxStock
FROM Stock;
)SQL";

// Every stock booking of a bill (see StockLedger::setBill): signed quantities
// in smallest units (Money counts), read by stocktaking and stock-as-of-date.
const char *const BookingsV2 = R"SQL(
CREATE TABLE StockBooking (
    ID {AUTOID},
    BookTime TIMESTAMP NOT NULL,
    BillKind INTEGER NOT NULL,
    FormNo VARCHAR(20) NOT NULL DEFAULT '',
    StockID VARCHAR(10) NOT NULL,
    MediID VARCHAR(20) NOT NULL,
    BatchNo VARCHAR(20) NOT NULL,
    MinQuan BIGINT NOT NULL
);
CREATE INDEX IX_StockBooking_Stock ON StockBooking (StockID, BookTime);
CREATE INDEX IX_StockBooking_Kind ON StockBooking (BillKind);
)SQL";

// Lsp_InsZeroStock(@StockID, @MediID, @Today yyyymmdd): makes sure the drug
// has a stock row in the warehouse, so a sale the user accepted may take it
// below zero when its bill is checked. A new row is keyed by today's date as
// its batch number and has no expiry.
ProcResult Lsp_InsZeroStock(Connection &c, QVariantList &args)
{
    const QString stockId = Procedures::argText(args, 0).trimmed();
    const QString mediId = Procedures::argText(args, 1).trimmed();
    const QString today = Procedures::argText(args, 2).trimmed();
    if (stockId.isEmpty() || mediId.isEmpty())
        throw DbError(QStringLiteral("库房编码和药品编码不能为空。"));
    if (!QDate::fromString(today, QStringLiteral("yyyyMMdd")).isValid())
        throw DbError(QStringLiteral("日期'%1'无效。").arg(today));
    if (!c.scalar(QStringLiteral("SELECT StockID FROM StockList WHERE StockID = ?"), {stockId}).isValid())
        throw DbError(QStringLiteral("库房编码为[%1]的库房不存在。").arg(stockId));
    StockLedger ledger(c);
    ledger.rule(mediId);   // refuses an unknown drug
    ledger.ensureZeroRow(stockId, mediId, today);
    return ProcResult::ok(0);
}
}

void StockServer::registerAll()
{
    Migrations::add(QStringLiteral("stock"), 1, QString::fromUtf8(SchemaV1));
    Migrations::add(QStringLiteral("stock"), 2, QString::fromUtf8(BookingsV2));
    Procedures::add(QStringLiteral("Lsp_InsZeroStock"), Lsp_InsZeroStock);
    registerCommands();
    UnitCost::registerProcedures();
    TransferServer::registerAll();
    StockBills::registerAll();
    Stocktaking::registerAll();
    CostBills::registerAll();
    registerClear();
}
