// The named commands of the settlement windows.
#include "DataEnv.h"
#include "SettleServer.h"

// Each entry ties a command name to an SQL text or to a procedure name, along with its parameters.
// The two names can differ, as with SelJhThFormNo and vJhThJKInfo, so changing one does not change
// the other. The last argument is false only for the two check commands, JKFormCheck and
// JKmFormCheck, and true for the rest.
void SettleServer::registerCommands()
{
    // These descriptors are shared by the entries below, so a changed name, type or length affects
    // each command that lists them. The 20 matches the width of the bill number columns in the
    // return tables.
    const CmdParam formNo{QStringLiteral("FormNo"), ParamType::Text, 20};
    const CmdParam userId{QStringLiteral("UserID"), ParamType::Text, 4};
    const CmdParam withTrans{QStringLiteral("WithTrans"), ParamType::Byte};

    // Open bills: FormNo, CreateDate, FormMoney, RestMoney (raw Money, a
    // return's negative), GHSID.
    DataEnv::addCommand({QStringLiteral("SelJhThFormNo"), CmdKind::Procedure, QStringLiteral("vJhThJKInfo"),
                         {{QStringLiteral("GHSID"), ParamType::Text, 10}}, true});
    DataEnv::addCommand({QStringLiteral("SelJhThFormInfo"), CmdKind::Procedure, QStringLiteral("SelJhThFormInfo"),
                         {formNo}, true});
    // The inner join to GHS means a settlement whose supplier row is missing gives no row at all,
    // while a missing user still loads. COALESCE is needed there because joining text with NULL
    // gives NULL: user 12 without a name shows as "12-" instead of nothing.
    DataEnv::addCommand({QStringLiteral("LoadJKForm"), CmdKind::Select,
                         QStringLiteral("SELECT F.JKFormNO, TRIM(G.GHSID) || '-' || TRIM(G.GHSName) AS GHS, F.SettleMoney, "
                                        "F.CreateDate, F.Memo, TRIM(F.UserID) || '-' || TRIM(COALESCE(U.UserName, '')) AS Users, "
                                        "F.CheckerID FROM JKForm F INNER JOIN GHS G ON F.GHSID = G.GHSID "
                                        "LEFT JOIN Users U ON F.UserID = U.UserID WHERE F.JKFormNO = ?"),
                         {formNo}, true});
    // Lines of a settlement, a return's due, settled and remaining amounts
    // negative again; money columns raw.
    DataEnv::addCommand({QStringLiteral("LoadJKFormDetail"), CmdKind::Select,
                         QStringLiteral(
                             "SELECT KFD.JKFormNo, KFD.FormNo, V.CreateDate, "
                             "CASE SUBSTR(KFD.FormNo, 1, 2) WHEN 'TH' THEN -V.JHMoney ELSE V.JHMoney END AS JHMoney, "
                             "CASE SUBSTR(KFD.FormNo, 1, 2) WHEN 'TH' THEN -KFD.RestMoney ELSE KFD.RestMoney END AS RestMoney, "
                             "CASE SUBSTR(KFD.FormNo, 1, 2) WHEN 'TH' THEN -KFD.SettleMoney ELSE KFD.SettleMoney END AS SettleMoney, "
                             "CASE SUBSTR(KFD.FormNo, 1, 2) WHEN 'TH' THEN -KFD.LastMoney ELSE KFD.LastMoney END AS LastMoney, "
                             "KFD.EraseMoney FROM JKFormDetail KFD INNER JOIN "
                             "(SELECT JHFormNO AS FormNo, CreateDate, JHMoney FROM JHForm "
                             " UNION ALL SELECT THFormNO AS FormNo, CreateDate, THMoney AS JHMoney FROM THForm) V "
                             "ON KFD.FormNo = V.FormNo WHERE KFD.JKFormNo = ? ORDER BY KFD.FormNo"),
                         {formNo}, true});
    // Receipt's returned value: returned quantity x purchase price.
    DataEnv::addCommand({QStringLiteral("SelJhThMoney"), CmdKind::Select,
                         QStringLiteral("SELECT THQuan, JHPrice FROM JHFormDetail WHERE JHFormNo = ?"), {formNo}, true});
    // Besides the number, the check takes the acting user and the WithTrans byte; JKmFormCheck has
    // the same parameter list.
    DataEnv::addCommand({QStringLiteral("JKFormCheck"), CmdKind::Procedure, QStringLiteral("hsp_JKFormCheck"),
                         {formNo, userId, withTrans}, false});

    // Unlike LoadJKForm, the supplier is LEFT JOINed too, so the form loads even when its GHS row
    // is gone, showing the number followed by a bare dash.
    DataEnv::addCommand({QStringLiteral("LoadJKmForm"), CmdKind::Select,
                         QStringLiteral("SELECT F.jkmformno, F.createdate, F.checkerid, "
                                        "TRIM(F.ghsid) || '-' || TRIM(COALESCE(G.GHSName, '')) AS ghs, F.jhformno, F.memo, "
                                        "TRIM(F.userid) || '-' || TRIM(COALESCE(U.UserName, '')) AS users "
                                        "FROM jkmform F LEFT JOIN GHS G ON F.ghsid = G.GHSID "
                                        "LEFT JOIN Users U ON F.userid = U.UserID WHERE F.jkmformno = ?"),
                         {formNo}, true});
    // The lines come from a procedure here, whereas LoadJKFormDetail is a plain SELECT; a change
    // to the columns belongs in the procedure.
    DataEnv::addCommand({QStringLiteral("LoadJKmFormDetail"), CmdKind::Procedure, QStringLiteral("LoadJKmFormDetail"),
                         {formNo}, true});
    // The only command here with a parameter of its own beside the shared ones: the byte `All`
    // goes to the procedure after the form number.
    DataEnv::addCommand({QStringLiteral("SelJkmSourceLines"), CmdKind::Procedure, QStringLiteral("SelJkmSourceLines"),
                         {formNo, {QStringLiteral("All"), ParamType::Byte}}, true});
    DataEnv::addCommand({QStringLiteral("SelJkmBrowLines"), CmdKind::Procedure, QStringLiteral("SelJkmBrowLines"),
                         {formNo}, true});
    DataEnv::addCommand({QStringLiteral("VBrowJHNoJkover"), CmdKind::Procedure, QStringLiteral("VBrowJHNoJkover"),
                         {formNo}, true});
    // The procedure carries an `hsp_` prefix that the command name lacks, as with JKFormCheck.
    DataEnv::addCommand({QStringLiteral("JKmFormCheck"), CmdKind::Procedure, QStringLiteral("hsp_JKmFormCheck"),
                         {formNo, userId, withTrans}, false});
}
