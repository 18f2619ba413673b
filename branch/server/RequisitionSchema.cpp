// Requisitions in the store database. A store writes its own requisitions
// into FdOrderForm / FdOrderFormDetail; the head office keeps the copies the
// branch exchange brings it in FdAcOrderForm / FdAcOrderFormDetail (same
// columns). Quantities and prices are BIGINT counts of ten-thousandths
// (Money). A line keeps its quantity in its own unit and in base units
// (`baseconvert`), and the base units delivered against it (`baseJhquan`).
// What is asked for and what has been delivered are kept of record in the
// drug's smallest units (`MinConvert`, `MinJhQuan`): a base quantity to four
// places drifts (7 片 of a 120-片 box is 0.0583 盒, 6.996 片), so the base
// columns only follow them for the readers that show base units.
// Column order matters: the branch exchange copies rows by position.
#include "DataInitTables.h"
#include "Migrations.h"
#include "MediServer.h"
#include "RequisitionServer.h"
#include "StockLedger.h"
#include "UseList.h"

namespace {
const char *const RequisitionTablesV1 = R"SQL(
CREATE TABLE FdOrderForm (
    FdOrderFormNo VARCHAR(20) NOT NULL PRIMARY KEY,
    FdID VARCHAR(10) NOT NULL DEFAULT '',
    CreateDate TIMESTAMP,
    Memo VARCHAR(200) NOT NULL DEFAULT '',
    UserID VARCHAR(10) NOT NULL DEFAULT '',
    CheckerID VARCHAR(10) NOT NULL DEFAULT '',
    CheckDate TIMESTAMP,
    SendFlag SMALLINT NOT NULL DEFAULT 0
);
CREATE INDEX IX_FdOrderForm_CreateDate ON FdOrderForm (CreateDate);
CREATE TABLE FdOrderFormDetail (
    FdOrderFormNO VARCHAR(20) NOT NULL,
    MediID VARCHAR(20) NOT NULL,
    UnitID VARCHAR(10) NOT NULL,
    Quantity BIGINT NOT NULL DEFAULT 0,
    SalePrice BIGINT NOT NULL DEFAULT 0,
    Memo VARCHAR(255) NOT NULL DEFAULT '',
    baseconvert BIGINT NOT NULL DEFAULT 0,
    baseJhquan BIGINT NOT NULL DEFAULT 0,
    LineNo INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (FdOrderFormNO, MediID)
);
CREATE INDEX IX_FdOrderFormDetail_Medi ON FdOrderFormDetail (MediID);
CREATE TABLE FdAcOrderForm (
    FdOrderFormNo VARCHAR(20) NOT NULL PRIMARY KEY,
    FdID VARCHAR(10) NOT NULL DEFAULT '',
    CreateDate TIMESTAMP,
    Memo VARCHAR(200) NOT NULL DEFAULT '',
    UserID VARCHAR(10) NOT NULL DEFAULT '',
    CheckerID VARCHAR(10) NOT NULL DEFAULT '',
    CheckDate TIMESTAMP,
    SendFlag SMALLINT NOT NULL DEFAULT 0
);
CREATE INDEX IX_FdAcOrderForm_CreateDate ON FdAcOrderForm (CreateDate);
CREATE TABLE FdAcOrderFormDetail (
    FdOrderFormNO VARCHAR(20) NOT NULL,
    MediID VARCHAR(20) NOT NULL,
    UnitID VARCHAR(10) NOT NULL,
    Quantity BIGINT NOT NULL DEFAULT 0,
    SalePrice BIGINT NOT NULL DEFAULT 0,
    Memo VARCHAR(255) NOT NULL DEFAULT '',
    baseconvert BIGINT NOT NULL DEFAULT 0,
    baseJhquan BIGINT NOT NULL DEFAULT 0,
    LineNo INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (FdOrderFormNO, MediID)
);
CREATE INDEX IX_FdAcOrderFormDetail_Medi ON FdAcOrderFormDetail (MediID);
)SQL";

// Requisition lines at the head office, in base units: checked requisitions
// only (an unchecked one asks for nothing yet).
const char *const RequisitionViewsV2 = R"SQL(
CREATE VIEW VBrowFdQhJh AS
SELECT F.FdOrderFormNo AS FdOrderFormNo, F.FdID AS FdID, F.CreateDate AS createdate,
       D.MediID AS mediid, D.baseconvert AS quantity, D.baseJhquan AS baseJhquan
FROM FdAcOrderFormDetail D
INNER JOIN FdAcOrderForm F ON F.FdOrderFormNo = D.FdOrderFormNO
WHERE F.CheckerID <> '';
CREATE VIEW VrptQhReport AS
SELECT D.FdOrderFormNO AS 请货单号, D.MediID AS 药品编码, COALESCE(M.HelpWord2, '') AS 店内码,
       M.MediName AS 药品名称, COALESCE(U.UnitName, D.UnitID) AS 单位, M.Spec AS 规格,
       COALESCE(F.FactoryName, '') AS 生产厂家, D.SalePrice AS 零售价, D.Quantity AS 请货数量,
       COALESCE((SELECT SUM(S.BaseConvert) FROM Stock S WHERE S.MediID = D.MediID), 0) AS 库存数量,
       D.LineNo AS LineNo
FROM FdOrderFormDetail D
INNER JOIN MediInfo M ON M.MediID = D.MediID
LEFT JOIN MediUnit U ON U.UnitID = D.UnitID
LEFT JOIN Factory F ON F.FactoryID = M.FactID;
)SQL";

// The lines also in their own unit, so the plan adds them up exactly (a
// quantity in base units is rounded for each line).
const char *const RequisitionViewsV3 = R"SQL(
DROP VIEW VBrowFdQhJh;
CREATE VIEW VBrowFdQhJh AS
SELECT F.FdOrderFormNo AS FdOrderFormNo, F.FdID AS FdID, F.CreateDate AS createdate,
       D.MediID AS mediid, D.baseconvert AS quantity, D.baseJhquan AS baseJhquan,
       D.UnitID AS unitid, D.Quantity AS unitquantity
FROM FdAcOrderFormDetail D
INNER JOIN FdAcOrderForm F ON F.FdOrderFormNo = D.FdOrderFormNO
WHERE F.CheckerID <> '';
)SQL";

// The smallest units of record, at the end of both line tables.
const char *const RequisitionMinColumnsV4 = R"SQL(
ALTER TABLE FdOrderFormDetail ADD COLUMN MinConvert BIGINT NOT NULL DEFAULT 0;
ALTER TABLE FdOrderFormDetail ADD COLUMN MinJhQuan BIGINT NOT NULL DEFAULT 0;
ALTER TABLE FdAcOrderFormDetail ADD COLUMN MinConvert BIGINT NOT NULL DEFAULT 0;
ALTER TABLE FdAcOrderFormDetail ADD COLUMN MinJhQuan BIGINT NOT NULL DEFAULT 0;
)SQL";

// Lines written before: the quantity asked for comes from the line's own
// quantity and unit (exact), what was delivered from its base quantity,
// rounded to whole smallest units (the best the rounded figure can give).
void fillMinColumns(Connection &c, const QString &table)
{
    const RowSet rs = c.query(QStringLiteral("SELECT FdOrderFormNO, MediID, UnitID, Quantity, baseconvert, baseJhquan "
                                             "FROM %1 WHERE MinConvert = 0")
                                  .arg(table));
    StockLedger ledger(c);
    for (int i = 0; i < rs.count(); ++i) {
        const QString mediId = rs.value(i, 1).toString().trimmed();
        Money wanted, delivered;
        try {
            const PackRule &rule = ledger.rule(mediId);
            const int base = rule.indexOf(StockLedgerTypes::UnitLevel::Base);
            const int level = rule.indexOf(rs.value(i, 2).toString().trimmed());
            wanted = level >= 0 ? rule.toMin(Money::fromStored(rs.value(i, 3)), level)
                                : rule.toMin(Money::fromStored(rs.value(i, 4)), base);
            delivered = rule.toMin(Money::fromStored(rs.value(i, 5)), base);
        } catch (const DbError &) {
            continue;   // a drug without a usable rule keeps its base figures
        }
        c.exec(QStringLiteral("UPDATE %1 SET MinConvert = ?, MinJhQuan = ? WHERE FdOrderFormNO = ? AND MediID = ?").arg(table),
               {wanted.rounded(0).toStored(), delivered.rounded(0).toStored(), rs.value(i, 0), rs.value(i, 1)});
    }
}
}

namespace RequisitionServer {
void registerSchema()
{
    Migrations::add(QStringLiteral("requisitions"), 1, QString::fromUtf8(RequisitionTablesV1));
    Migrations::add(QStringLiteral("requisitions"), 2, QString::fromUtf8(RequisitionViewsV2));
    Migrations::add(QStringLiteral("requisitions"), 3, QString::fromUtf8(RequisitionViewsV3));
    Migrations::add(QStringLiteral("requisitions"), 4, QString::fromUtf8(RequisitionMinColumnsV4));
    Migrations::add(QStringLiteral("requisitions"), 5, [](Connection &c) {
        fillMinColumns(c, QStringLiteral("FdOrderFormDetail"));
        fillMinColumns(c, QStringLiteral("FdAcOrderFormDetail"));
    });
    UseList::add(MediServer::useKey(), QStringLiteral("FdOrderFormDetail"), QStringLiteral("MediID"));
    UseList::add(MediServer::useKey(), QStringLiteral("FdAcOrderFormDetail"), QStringLiteral("MediID"));
    // Data initialisation empties the requisitions with the business data.
    DataInitTables::addUseData({QStringLiteral("FdOrderFormDetail"), QStringLiteral("FdOrderForm"),
                                QStringLiteral("FdAcOrderFormDetail"), QStringLiteral("FdAcOrderForm")});
}
}
