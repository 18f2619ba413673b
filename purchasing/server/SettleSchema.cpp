// Settlement bills. Money columns are BIGINT counts of ten-thousandths
// (Money). JKFormDetail keeps due, settled and remaining amounts as absolute
// values and the write-off with its sign (negative on a return); the by-line
// lines keep every amount with the sign of their source bill.
#include "Migrations.h"
#include "SettleServer.h"
#include "UseList.h"

namespace {
const char *const SettleTablesV1 = R"SQL(
CREATE TABLE JKForm (
    JKFormNO VARCHAR(20) NOT NULL PRIMARY KEY,
    GHSID VARCHAR(10) NOT NULL,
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
CREATE INDEX IX_JKForm_GHSID ON JKForm (GHSID);
CREATE TABLE JKFormDetail (
    DetailID {AUTOID},
    JKFormNo VARCHAR(20) NOT NULL,
    FormNo VARCHAR(20) NOT NULL,
    RestMoney BIGINT NOT NULL DEFAULT 0,
    SettleMoney BIGINT NOT NULL DEFAULT 0,
    LastMoney BIGINT NOT NULL DEFAULT 0,
    EraseMoney BIGINT NOT NULL DEFAULT 0
);
CREATE INDEX IX_JKFormDetail_No ON JKFormDetail (JKFormNo);
CREATE INDEX IX_JKFormDetail_FormNo ON JKFormDetail (FormNo);
CREATE TABLE jkmform (
    jkmformno VARCHAR(20) NOT NULL PRIMARY KEY,
    jhformno VARCHAR(20) NOT NULL,
    ghsid VARCHAR(10) NOT NULL,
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
CREATE INDEX IX_jkmform_ghsid ON jkmform (ghsid);
CREATE TABLE jkmformdetail (
    DetailID {AUTOID},
    jkmformno VARCHAR(20) NOT NULL,
    mediid VARCHAR(20) NOT NULL,
    batchno VARCHAR(20) NOT NULL DEFAULT '',
    restmoney BIGINT NOT NULL DEFAULT 0,
    settlemoney BIGINT NOT NULL DEFAULT 0,
    lastmoney BIGINT NOT NULL DEFAULT 0,
    erasemoney BIGINT NOT NULL DEFAULT 0,
    jkover SMALLINT NOT NULL DEFAULT 0
);
CREATE INDEX IX_jkmformdetail_No ON jkmformdetail (jkmformno);
)SQL";
}

void SettleServer::registerSchema()
{
    Migrations::add(QStringLiteral("settlements"), 1, QString::fromUtf8(SettleTablesV1));
    // 1 marks a by-line bill written as a purchase invoice.
    Migrations::add(QStringLiteral("settlements"), 3,
                    QStringLiteral("ALTER TABLE jkmform ADD COLUMN fpbill SMALLINT NOT NULL DEFAULT 0"));
    // A supplier named on a settlement is not deleted; nor a drug on a by-line bill.
    UseList::add(QStringLiteral("GHSID"), QStringLiteral("JKForm"), QStringLiteral("GHSID"));
    UseList::add(QStringLiteral("GHSID"), QStringLiteral("jkmform"), QStringLiteral("ghsid"));
    UseList::add(QStringLiteral("MediID"), QStringLiteral("jkmformdetail"), QStringLiteral("mediid"));
}
