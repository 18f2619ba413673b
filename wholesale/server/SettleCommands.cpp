// The named commands of the client settlement windows.
#include "DataEnv.h"
#include "SettleClients.h"

// Publishes the named commands through which the client settlement windows list open bills, reload
// saved settlements and start a check. Simple reads are SQL text run against tables and views,
// while reads that must match settlement lines with their source bill, and both checks, name a
// procedure added by registerProcedures. Arguments reach the procedures by position, so each
// parameter list must keep the order in which its procedure reads them.
void ClientSettleServer::registerCommands()
{
    // One definition serves two meanings: the settlement's own number in the load and check
    // commands, and the sale or return bill's number in the source-line commands.
    const CmdParam formNo{QStringLiteral("FormNo"), ParamType::Text, 20};
    const CmdParam clientId{QStringLiteral("ClientID"), ParamType::Text, 10};
    const CmdParam userId{QStringLiteral("UserID"), ParamType::Text, 4};
    // The check procedures open and commit their own transaction whatever value is sent here.
    const CmdParam withTrans{QStringLiteral("WithTrans"), ParamType::Byte};

    // The client's open sale and return bills, in number order.
    DataEnv::addCommand({QStringLiteral("SelBSBTFormNo"), CmdKind::Select,
                         QStringLiteral("SELECT FormNo FROM vBSBTJKInfo WHERE ClientID = ? ORDER BY FormNo"), {clientId}, true});
    // One open bill: amount and open amount raw, a return's negative.
    DataEnv::addCommand({QStringLiteral("SelBSBTFormInfo"), CmdKind::Select,
                         QStringLiteral("SELECT FormNo, CreateDate, SaleMoney AS FormMoney, RestMoney, ClientID "
                                        "FROM vBSBTJKInfo WHERE FormNo = ?"),
                         {formNo}, true});
    // The inner join gives no row when the client record is gone, whereas a missing user still
    // loads, shown as the id and a dash, such as "0012-".
    DataEnv::addCommand({QStringLiteral("LoadBJForm"), CmdKind::Select,
                         QStringLiteral("SELECT F.BJFormNO, TRIM(G.ClientID) || '-' || TRIM(G.ClientName) AS Client, "
                                        "F.SettleMoney, F.CreateDate, F.Memo, "
                                        "TRIM(F.UserID) || '-' || TRIM(COALESCE(U.UserName, '')) AS Users, F.CheckerID "
                                        "FROM BJForm F INNER JOIN Client G ON F.ClientID = G.ClientID "
                                        "LEFT JOIN Users U ON F.UserID = U.UserID WHERE F.BJFormNO = ?"),
                         {formNo}, true});
    // Lines of a settlement, a return's amounts negative again; money raw.
    DataEnv::addCommand({QStringLiteral("LoadBJFormDetail"), CmdKind::Select,
                         QStringLiteral(
                             "SELECT KFD.BJFormNo, KFD.FormNo, V.CreateDate, "
                             "CASE SUBSTR(KFD.FormNo, 1, 2) WHEN 'BT' THEN -V.SaleMoney ELSE V.SaleMoney END AS SaleMoney, "
                             "CASE SUBSTR(KFD.FormNo, 1, 2) WHEN 'BT' THEN -KFD.RestMoney ELSE KFD.RestMoney END AS RestMoney, "
                             "CASE SUBSTR(KFD.FormNo, 1, 2) WHEN 'BT' THEN -KFD.SettleMoney ELSE KFD.SettleMoney END AS SettleMoney, "
                             "CASE SUBSTR(KFD.FormNo, 1, 2) WHEN 'BT' THEN -KFD.LastMoney ELSE KFD.LastMoney END AS LastMoney, "
                             "KFD.EraseMoney FROM BJFormDetail KFD INNER JOIN vBSBTInfo V ON KFD.FormNo = V.FormNo "
                             "WHERE KFD.BJFormNo = ? ORDER BY KFD.FormNo"),
                         {formNo}, true});
    DataEnv::addCommand({QStringLiteral("BJFormCheck"), CmdKind::Procedure, QStringLiteral("hsp_BJFormCheck"),
                         {formNo, userId, withTrans}, false});

    // Here the client is left-joined too, so the header loads even without its client record.
    DataEnv::addCommand({QStringLiteral("LoadBJkmForm"), CmdKind::Select,
                         QStringLiteral("SELECT F.jkmformno, F.createdate, F.checkerid, "
                                        "TRIM(F.clientid) || '-' || TRIM(COALESCE(G.ClientName, '')) AS client, F.formno, "
                                        "F.memo, TRIM(F.userid) || '-' || TRIM(COALESCE(U.UserName, '')) AS users "
                                        "FROM bjkmform F LEFT JOIN Client G ON F.clientid = G.ClientID "
                                        "LEFT JOIN Users U ON F.userid = U.UserID WHERE F.jkmformno = ?"),
                         {formNo}, true});
    // A procedure, because quantity, price and amount come from the source bill's lines, matched
    // on drug, batch and room. The by-line print-out calls the same procedure.
    DataEnv::addCommand({QStringLiteral("LoadBJkmFormDetail"), CmdKind::Procedure, QStringLiteral("LoadBJkmFormDetail"),
                         {formNo}, true});
    // Quantity keeps its stored sign even on a return; only the amounts are negated.
    DataEnv::addCommand({QStringLiteral("SelBJkmSourceLines"), CmdKind::Procedure, QStringLiteral("SelBJkmSourceLines"),
                         {formNo, clientId}, true});
    // Unlike SelBJkmSourceLines, this keeps fully settled lines and does not test the client; rows
    // are sorted by drug code.
    DataEnv::addCommand({QStringLiteral("SelBJkmBrowLines"), CmdKind::Procedure, QStringLiteral("SelBJkmBrowLines"),
                         {formNo}, true});
    DataEnv::addCommand({QStringLiteral("BrowBSJkBills"), CmdKind::Procedure, QStringLiteral("Lsp_BrowBSJkDetailByGhs"),
                         {clientId}, true});
    // After booking, the source bill is loaded again to set the settlement's jkover, so paying one
    // of two open lines leaves it 0.
    DataEnv::addCommand({QStringLiteral("bJkmFormCheck"), CmdKind::Procedure, QStringLiteral("hsp_BJKmFormCheck"),
                         {formNo, userId, withTrans}, false});
}
