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
#include "SettleBills.h"
#include "SettleClients.h"
#include "UseList.h"

namespace {
const char *const ClientSettleViews = R"SQL(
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

const SettleBills::Settlements &ClientSettleServer::settlements()
{
    static const SettleBills::Settlements s{SettleBills::Partner::Client, QStringLiteral("Client"), QStringLiteral("ClientID"),
                                            QStringLiteral("ClientName"), QStringLiteral("BJForm"), QStringLiteral("bjkmform"),
                                            QStringLiteral("formno"), QStringLiteral("Client"), true};
    return s;
}

void ClientSettleServer::registerSchema()
{
    Migrations::add(QStringLiteral("client_settlements"), 1,
                    SettleBills::tablesSql(settlements())
                        + QString::fromUtf8(ClientSettleViews));
    // A client named on a settlement is not deleted; nor a drug on a by-line bill.
    UseList::add(QStringLiteral("ClientID"), QStringLiteral("BJForm"), QStringLiteral("ClientID"));
    UseList::add(QStringLiteral("ClientID"), QStringLiteral("bjkmform"), QStringLiteral("clientid"));
    UseList::add(MediServer::useKey(), QStringLiteral("bjkmformdetail"), QStringLiteral("mediid"));
    DataInitTables::addUseData({QStringLiteral("BJFormDetail"), QStringLiteral("BJForm"), QStringLiteral("bjkmformdetail"),
                                QStringLiteral("bjkmform")});
}
