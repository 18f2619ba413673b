// Client settlement bills. Money columns are BIGINT counts of
// ten-thousandths (Money). BJFormDetail keeps due, settled and remaining
// amounts as absolute values and the write-off with its sign (negative on a
// return); the by-line lines keep every amount with the sign of their source
// bill and name the source line by drug, batch and stock room.
//
// vBSBTJKInfo lists the checked sale and return bills with an amount still
// open (a return's amounts negative); vBSBTInfo every sale and return bill
// with its amount.
#include "DataInitTables.h"
#include "MediServer.h"
#include "Migrations.h"
#include "SettleClients.h"
#include "UseList.h"

namespace {
const char *const ClientSettleV1 = R"SQL(
CREATE TABLE BJForm (
    BJFormNO VARCHAR(20) NOT NULL PRIMARY KEY,
    ClientID VARCHAR(10) NOT NULL,
    RestMoney BIGINT NOT NULL DEFAULT 0,
    SettleMoney BIGINT NOT NULL DEFAULT 0,
    LastMoney BIGINT NOT NULL DEFAULT 0,
    EraseMoney BIGINT NOT NULL DEFAULT 0,
    CreateDate TIMESTAMP,
    Memo VARCHAR(255) NOT NULL DEFAULT '',
    UserID VARCHAR(4) NOT NULL DEFAULT '',
    CheckerID VARCHAR(4) NOT NULL DEFAULT '',
    CheckDate TIMESTAMP
);
CREATE INDEX IX_BJForm_Client ON BJForm (ClientID);
CREATE TABLE BJFormDetail (
    DetailID {AUTOID},
    BJFormNo VARCHAR(20) NOT NULL,
    FormNo VARCHAR(20) NOT NULL,
    RestMoney BIGINT NOT NULL DEFAULT 0,
    SettleMoney BIGINT NOT NULL DEFAULT 0,
    LastMoney BIGINT NOT NULL DEFAULT 0,
    EraseMoney BIGINT NOT NULL DEFAULT 0
);
CREATE INDEX IX_BJFormDetail_No ON BJFormDetail (BJFormNo);
CREATE INDEX IX_BJFormDetail_FormNo ON BJFormDetail (FormNo);
CREATE TABLE bjkmform (
    jkmformno VARCHAR(20) NOT NULL PRIMARY KEY,
    formno VARCHAR(20) NOT NULL,
    clientid VARCHAR(10) NOT NULL,
    RestMoney BIGINT NOT NULL DEFAULT 0,
    SettleMoney BIGINT NOT NULL DEFAULT 0,
    LastMoney BIGINT NOT NULL DEFAULT 0,
    EraseMoney BIGINT NOT NULL DEFAULT 0,
    createdate TIMESTAMP,
    userid VARCHAR(4) NOT NULL DEFAULT '',
    checkerid VARCHAR(4) NOT NULL DEFAULT '',
    checkdate TIMESTAMP,
    memo VARCHAR(255) NOT NULL DEFAULT '',
    jkover SMALLINT NOT NULL DEFAULT 0
);
CREATE INDEX IX_bjkmform_client ON bjkmform (clientid);
CREATE TABLE bjkmformdetail (
    DetailID {AUTOID},
    jkmformno VARCHAR(20) NOT NULL,
    mediid VARCHAR(20) NOT NULL,
    batchno VARCHAR(20) NOT NULL DEFAULT '',
    stockid VARCHAR(10) NOT NULL DEFAULT '',
    restmoney BIGINT NOT NULL DEFAULT 0,
    settlemoney BIGINT NOT NULL DEFAULT 0,
    lastmoney BIGINT NOT NULL DEFAULT 0,
    erasemoney BIGINT NOT NULL DEFAULT 0,
    jkover SMALLINT NOT NULL DEFAULT 0
);
CREATE INDEX IX_bjkmformdetail_No ON bjkmformdetail (jkmformno);
CREATE INDEX IX_bjkmformdetail_Medi ON bjkmformdetail (mediid);
CREATE VIEW vBSBTJKInfo AS
SELECT F.BSFormNO AS FormNo, F.ClientID, F.CreateDate, F.SaleMoney, O.RestMoney
FROM BSForm F INNER JOIN
    (SELECT BSFormNO, CAST(SUM(Amount - settlemoney) AS BIGINT) AS RestMoney FROM BSFormDetail
     WHERE jkover <> 1 GROUP BY BSFormNO) O ON O.BSFormNO = F.BSFormNO
WHERE F.CheckerID <> '' AND F.jkover <> 1 AND O.RestMoney <> 0
UNION ALL
SELECT F.BTFormNO AS FormNo, F.ClientID, F.CreateDate, -F.THMoney AS SaleMoney, -O.RestMoney AS RestMoney
FROM BTForm F INNER JOIN
    (SELECT BTFormNO, CAST(SUM(THMoney - settlemoney) AS BIGINT) AS RestMoney FROM BTFormDetail
     WHERE jkover <> 1 GROUP BY BTFormNO) O ON O.BTFormNO = F.BTFormNO
WHERE F.CheckerID <> '' AND F.jkover <> 1 AND O.RestMoney <> 0;
CREATE VIEW vBSBTInfo AS
SELECT BSFormNO AS FormNo, ClientID, CreateDate, SaleMoney FROM BSForm
UNION ALL
SELECT BTFormNO AS FormNo, ClientID, CreateDate, THMoney AS SaleMoney FROM BTForm;
)SQL";
}

void ClientSettleServer::registerSchema()
{
    Migrations::add(QStringLiteral("client_settlements"), 1, QString::fromUtf8(ClientSettleV1));
    // A client named on a settlement is not deleted; nor a drug on a by-line bill.
    UseList::add(QStringLiteral("ClientID"), QStringLiteral("BJForm"), QStringLiteral("ClientID"));
    UseList::add(QStringLiteral("ClientID"), QStringLiteral("bjkmform"), QStringLiteral("clientid"));
    UseList::add(MediServer::useKey(), QStringLiteral("bjkmformdetail"), QStringLiteral("mediid"));
    DataInitTables::addUseData({QStringLiteral("BJFormDetail"), QStringLiteral("BJForm"), QStringLiteral("bjkmformdetail"),
                                QStringLiteral("bjkmform")});
}
