// Transfers to other stores in the store database, and the head office's
// copies of the transfers branches made out to it. Quantities, prices and
// amounts are BIGINT counts of ten-thousandths (Money). The copies have the
// same columns in the same order as the own tables: the branch exchange
// copies rows by position.
#include "DataInitTables.h"
#include "MediServer.h"
#include "Migrations.h"
#include "FdTransferServer.h"
#include "UseList.h"

namespace {
// %1: the header table, %2: the line table.
const char *const TransferTablesTemplate = R"SQL(
CREATE TABLE %1 (
    TransFormNo VARCHAR(20) NOT NULL PRIMARY KEY,
    FromStockID VARCHAR(10) NOT NULL DEFAULT '',
    FromFd VARCHAR(10) NOT NULL DEFAULT '',
    ToFd VARCHAR(10) NOT NULL DEFAULT '',
    Memo VARCHAR(255) NOT NULL DEFAULT '',
    UserID VARCHAR(4) NOT NULL DEFAULT '',
    CreateDate TIMESTAMP,
    CheckerID VARCHAR(4) NOT NULL DEFAULT '',
    CheckDate TIMESTAMP,
    DcMoney BIGINT NOT NULL DEFAULT 0,
    AcFormNo VARCHAR(50) NOT NULL DEFAULT '',
    SendFlag VARCHAR(1) NOT NULL DEFAULT '',
    FdCheckFlag VARCHAR(4) NOT NULL DEFAULT '',
    ZfFlag SMALLINT NOT NULL DEFAULT 0,
    ZfUserID VARCHAR(4) NOT NULL DEFAULT '',
    ZfDate TIMESTAMP
);
CREATE INDEX IX_%1_ToFd ON %1 (ToFd, CreateDate);
CREATE INDEX IX_%1_Memo ON %1 (Memo);
CREATE TABLE %2 (
    DetailID {AUTOID},
    TransFormNo VARCHAR(20) NOT NULL,
    MediID VARCHAR(20) NOT NULL,
    BatchNo VARCHAR(20) NOT NULL DEFAULT '',
    UnitID VARCHAR(10) NOT NULL,
    Quantity BIGINT NOT NULL DEFAULT 0,
    MinConvert BIGINT NOT NULL DEFAULT 0,
    BaseConvert BIGINT NOT NULL DEFAULT 0,
    MaxConvert BIGINT NOT NULL DEFAULT 0,
    SalePrice BIGINT NOT NULL DEFAULT 0,
    BatchPrice BIGINT NOT NULL DEFAULT 0,
    CostPrice BIGINT NOT NULL DEFAULT 0,
    SaleMoney BIGINT NOT NULL DEFAULT 0,
    BatchMoney BIGINT NOT NULL DEFAULT 0,
    CostMoney BIGINT NOT NULL DEFAULT 0,
    UsefulDate VARCHAR(20) NOT NULL DEFAULT '',
    StockID VARCHAR(10) NOT NULL DEFAULT '',
    FromStockID VARCHAR(10) NOT NULL DEFAULT '',
    UserID VARCHAR(4) NOT NULL DEFAULT ''
);
CREATE UNIQUE INDEX UX_%2_Line ON %2 (TransFormNo, MediID, BatchNo, FromStockID);
CREATE INDEX IX_%2_Medi ON %2 (MediID);
)SQL";

QString tables(const char *header, const char *detail)
{
    return QString::fromUtf8(TransferTablesTemplate).arg(QLatin1String(header), QLatin1String(detail));
}

// Later header columns, at the end of both tables in the same order (the
// exchange copies by position): the bill's remark (备注; Memo keeps the
// requisition number), and the mark a receiving store sets before it books
// the goods ("being received": its token and when it was set), so the
// transfer cannot be voided while the receiving store may have booked it.
const char *const TransferHeaderColumnsTemplate = R"SQL(
ALTER TABLE %1 ADD COLUMN Remark VARCHAR(255) NOT NULL DEFAULT '';
ALTER TABLE %1 ADD COLUMN AcMark VARCHAR(40) NOT NULL DEFAULT '';
ALTER TABLE %1 ADD COLUMN AcMarkDate TIMESTAMP;
)SQL";

QString headerColumns(const char *header)
{
    return QString::fromUtf8(TransferHeaderColumnsTemplate).arg(QLatin1String(header));
}
}

void FdTransferServer::registerSchema()
{
    Migrations::add(QStringLiteral("branch_transfer"), 1,
                    tables("FdTransForm", "FdTransFormDetail") + tables("FdTransFormByFd", "FdTransFormByFdDetail"));
    Migrations::add(QStringLiteral("branch_transfer"), 2, headerColumns("FdTransForm") + headerColumns("FdTransFormByFd"));
    // Transfer lines keep their drugs and the own lines their issuing rooms.
    UseList::add(MediServer::useKey(), QStringLiteral("FdTransFormDetail"), QStringLiteral("MediID"));
    UseList::add(MediServer::useKey(), QStringLiteral("FdTransFormByFdDetail"), QStringLiteral("MediID"));
    UseList::add(QStringLiteral("StockID"), QStringLiteral("FdTransFormDetail"), QStringLiteral("FromStockID"));
    // Data initialisation empties them with the other business data.
    DataInitTables::addUseData({QStringLiteral("FdTransFormDetail"), QStringLiteral("FdTransForm"),
                                QStringLiteral("FdTransFormByFdDetail"), QStringLiteral("FdTransFormByFd")});
}
