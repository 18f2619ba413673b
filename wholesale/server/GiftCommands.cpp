// The named commands of the gifts-out window: typed calls of the procedures
// and the reads of a bill.
#include "DataEnv.h"
#include "WholesaleServer.h"

// Registers the window's commands with DataEnv: four typed procedure calls that write a gift bill,
// and four reads. A bill goes through them in order: ZpZcFormAdd writes the header,
// ZpZcFormDetailAdd adds the lines one at a time, and ZpZcFormCheck books the stock.
// ZpZcFormUndoCheck applies only while a checked bill still waits for the member database. The
// procedures take their arguments by index, so the order of each parameter list is a contract with
// the code in GiftProcedures.cpp.
void GiftServer::registerCommands()
{
    // Shared by the commands below so that a bill number has the same type and length in each; a
    // change here reaches both the writers and the reads.
    const CmdParam formNo{QStringLiteral("BSFormNo"), ParamType::Text, 20};
    const CmdParam userId{QStringLiteral("UserID"), ParamType::Text, 4};
    // Holds a position in three of the lists: in the check it sits at index 1, which puts OperID
    // at 2 and HyHere at 3, where the procedure reads them.
    const CmdParam withTrans{QStringLiteral("WithTrans"), ParamType::Byte};
    const CmdParam operId{QStringLiteral("OperID"), ParamType::Text, 4};

    // NewEdit (index 6) decides what happens to an existing bill: 1 refuses it, 0 deletes its
    // lines, so every line must be sent again afterwards. Totalzpjf does not set the stored total,
    // which starts at 0 and is recomputed as lines arrive.
    DataEnv::addCommand({QStringLiteral("ZpZcFormAdd"), CmdKind::Procedure, QStringLiteral("Hsp_ZpZcFormAdd"),
                         {formNo,
                          {QStringLiteral("ClientID"), ParamType::Text, 10},
                          {QStringLiteral("StockID"), ParamType::Text, 10},
                          {QStringLiteral("Money"), ParamType::Money},
                          {QStringLiteral("BSOrderFormNo"), ParamType::Text, 20},
                          {QStringLiteral("Memo"), ParamType::Text, 255},
                          {QStringLiteral("NewEdit"), ParamType::Byte},
                          withTrans,
                          userId,
                          {QStringLiteral("SalerID"), ParamType::Text, 4},
                          {QStringLiteral("Jkfs"), ParamType::Text, 2},
                          {QStringLiteral("Totalzpjf"), ParamType::Money},
                          {QStringLiteral("Hyid"), ParamType::Text, 18}},
                         false});
    // Needs the header first: the procedure refuses a line whose bill is missing or already
    // checked. zpjf is the points of one unit, and is stored as 0 unless the bill's use is 3.
    DataEnv::addCommand({QStringLiteral("ZpZcFormDetailAdd"), CmdKind::Procedure, QStringLiteral("Hsp_ZpZcFormDetailadd"),
                         {formNo,
                          {QStringLiteral("MediID"), ParamType::Text, 20},
                          {QStringLiteral("BatchNo"), ParamType::Text, 20},
                          {QStringLiteral("UnitID"), ParamType::Text, 10},
                          {QStringLiteral("BatchPrice"), ParamType::Money},
                          {QStringLiteral("Quantity"), ParamType::Money},
                          {QStringLiteral("OrderFormNo"), ParamType::Text, 20},
                          userId,
                          withTrans,
                          {QStringLiteral("StockID"), ParamType::Text, 10},
                          {QStringLiteral("zpjf"), ParamType::Money}},
                         false});
    // The caller must look at the result: 0 means booked, 1 means gift stock was short and the
    // bill is unchecked again. HyHere 1 takes the member's points in the same transaction; any
    // other value sets HyPending on a member gift with points.
    DataEnv::addCommand({QStringLiteral("ZpZcFormCheck"), CmdKind::Procedure, QStringLiteral("hsp_ZpZcFormCheck"),
                         {formNo, withTrans, operId, {QStringLiteral("HyHere"), ParamType::Byte}}, false});
    // There is no WithTrans here, so the operator is at index 1, not 2 as in the check. A result
    // of 1 means the bill was not waiting and nothing changed.
    DataEnv::addCommand({QStringLiteral("ZpZcFormUndoCheck"), CmdKind::Procedure, QStringLiteral("hsp_ZpZcFormUndoCheck"),
                         {formNo, operId}, false});

    // The left joins keep the bill when a user row is gone. The salesperson's code comes from the
    // bill itself, so '0012' without a user still reads '0012-', while UserInfo is built from the
    // joined row and becomes NULL.
    DataEnv::addCommand({QStringLiteral("SelZpZcForm"), CmdKind::Select,
                         QStringLiteral(
                             "SELECT F.ClientID, F.StockID, F.BSOrderFormNO, TRIM(U.UserID) || '-' || TRIM(COALESCE(U.UserName, '')) "
                             "AS UserInfo, F.CheckerID, F.Memo, F.BSFormNO, F.CreateDate, "
                             "F.SalerID || '-' || COALESCE(U1.UserName, '') AS saler, "
                             "CASE F.Jkfs WHEN 0 THEN '0-自用方式' WHEN 1 THEN '1-赠出方式' WHEN 2 THEN '2-其他方式' "
                             "WHEN 3 THEN '3-会员赠出' END AS jkfs, F.Hyid, F.Totalzpjf "
                             "FROM ZpZcForm F LEFT JOIN Users U ON F.UserID = U.UserID "
                             "LEFT JOIN Users U1 ON F.SalerID = U1.UserID WHERE F.BSFormNO = ?"),
                         {formNo}, true});
    // Money columns are raw Money counts; the window formats them.
    DataEnv::addCommand({QStringLiteral("SelZpZcFormDetail"), CmdKind::Select,
                         QStringLiteral(
                             "SELECT B.BSFormNO, B.MediID, B.BatchNo, V.MediName, V.ClassInfo, V.FactoryInfo, "
                             "TRIM(M.UnitID) || '-' || TRIM(M.UnitName) AS Unit, B.BatchPrice, B.Quantity, B.OrderFormNo, "
                             "V.IsBind, V.BatchSale, 0 AS OrderPrice, 0 AS OrderQuan, V.Spec, V.Name, "
                             "TRIM(S.StockID) || '-' || TRIM(S.StockName) AS stockid, B.zpjf, B.MinConvert "
                             "FROM ZpZcFormDetail B INNER JOIN vMediInfo V ON B.MediID = V.MediID "
                             "INNER JOIN MediUnit M ON B.UnitID = M.UnitID "
                             "LEFT JOIN StockList S ON B.StockID = S.StockID "
                             "WHERE B.BSFormNO = ? ORDER BY B.DetailID"),
                         {formNo}, true});
    // What the line entry reads of a gift drug besides the lookup's record.
    DataEnv::addCommand({QStringLiteral("SelZpMediExtra"), CmdKind::Select,
                         QStringLiteral("SELECT M.HyJf, COALESCE(R.Name, '') AS name FROM MediInfo M "
                                        "LEFT JOIN UnitConvertForm R ON R.UnitConvertID = M.UnitConvertID WHERE M.MediID = ?"),
                         {{QStringLiteral("MediID"), ParamType::Text, 20}}, true});
    // Counts over all bills, hence no parameter. The check sets HyPending to 1 when the points
    // must come off in another database, and the undo sets it back to 0.
    DataEnv::addCommand({QStringLiteral("SelZpPending"), CmdKind::Select,
                         QStringLiteral("SELECT COUNT(*) FROM ZpZcForm WHERE HyPending = 1"), {}, true});
}
