// The named commands of the wholesale return window: typed calls of the
// procedures, and the reads of a sale bill, a return bill and its lines.
#include "DataEnv.h"
#include "WholesaleServer.h"

// Enters the return window's calls in DataEnv: three writers for header, line and check, and the
// reads that find a sale bill, show its lines and reload a return. ReturnBill runs the writers and
// BSFormDetailSel by name and passes plain value lists, so the order of the parameters here is a
// contract with that code. The closing flag is false on the writers and true on the reads, also
// where a read is a procedure.
void BTReturnServer::registerCommands()
{
    const CmdParam formNo{QStringLiteral("BTFormNo"), ParamType::Text, 20};
    const CmdParam saleNo{QStringLiteral("BSFormNO"), ParamType::Text, 20};
    const CmdParam clientId{QStringLiteral("ClientID"), ParamType::Text, 10};
    const CmdParam mediId{QStringLiteral("MediID"), ParamType::Text, 20};
    const CmdParam batchNo{QStringLiteral("BatchNo"), ParamType::Text, 20};
    const CmdParam unitId{QStringLiteral("UnitID"), ParamType::Text, 10};
    // Used by BSFormDetailSel alone; the header and line writers declare room parameters of their
    // own, StockID and thstockid.
    const CmdParam stockId{QStringLiteral("stockid"), ParamType::Text, 10};
    const CmdParam userId{QStringLiteral("UserID"), ParamType::Text, 4};
    // ReturnBill sends 0 for it each time, but its place differs: eighth in BTFormAdd, tenth in
    // BTFormDetailAdd, third in BTFormCheck.
    const CmdParam withTrans{QStringLiteral("WithTrans"), ParamType::Byte};

    // Ten values, in the order in which ReturnBill::write builds its head list. THMoney is the
    // amount the window shows, not the one that is kept, and salerthid takes the returner's id.
    DataEnv::addCommand({QStringLiteral("BTFormAdd"), CmdKind::Procedure, QStringLiteral("hsp_BTFormAdd"),
                         {formNo,
                          clientId,
                          {QStringLiteral("StockID"), ParamType::Text, 10},
                          saleNo,
                          {QStringLiteral("THMoney"), ParamType::Money},
                          {QStringLiteral("Memo"), ParamType::Text, 255},
                          {QStringLiteral("NewEdit"), ParamType::Byte},
                          withTrans,
                          userId,
                          {QStringLiteral("salerthid"), ParamType::Text, 4}},
                         false});
    // The sale's price and quantity come before the return's. All four are Money, so swapping the
    // pairs would not show up as a type mismatch; ReturnBill::write has to keep the same order.
    DataEnv::addCommand({QStringLiteral("BTFormDetailAdd"), CmdKind::Procedure, QStringLiteral("hsp_BTFormDetailadd"),
                         {formNo,
                          mediId,
                          batchNo,
                          unitId,
                          {QStringLiteral("BSPrice"), ParamType::Money},
                          {QStringLiteral("BSQuan"), ParamType::Money},
                          {QStringLiteral("THPrice"), ParamType::Money},
                          {QStringLiteral("THQuantity"), ParamType::Money},
                          userId,
                          withTrans,
                          {QStringLiteral("thstockid"), ParamType::Text, 10}},
                         false});
    // The user is declared as OperID here, but it is the second value that counts, as
    // ReturnBill::check passes number, user and 0.
    DataEnv::addCommand({QStringLiteral("BTFormCheck"), CmdKind::Procedure, QStringLiteral("hsp_BTFormCheck"),
                         {formNo, {QStringLiteral("OperID"), ParamType::Text, 4}, withTrans}, false});
    // ReturnBill::allowed takes the first column of the first row as the quantity that may still
    // come back, and treats an empty result as no such sale line.
    DataEnv::addCommand({QStringLiteral("BSFormDetailSel"), CmdKind::Procedure, QStringLiteral("hsp_BSFormDetailSel"),
                         {saleNo, mediId, batchNo, unitId, stockId}, true});
    DataEnv::addCommand({QStringLiteral("GetBsDetailByClient"), CmdKind::Procedure, QStringLiteral("Lsp_GetBsDetailByClient"),
                         {clientId}, true});
    // Takes the sale bill before the client, the same order as SelBSFormByFormNo below.
    DataEnv::addCommand({QStringLiteral("GetBsReturnLines"), CmdKind::Procedure, QStringLiteral("Lsp_GetBsReturnLines"),
                         {saleNo, clientId}, true});
    // Has no parameters, so the caller binds an empty list.
    DataEnv::addCommand({QStringLiteral("BrowBTForm"), CmdKind::Procedure, QStringLiteral("Lsp_BrowBTForm"), {}, true});
    // A typed sale-bill number is found only among the client's checked bills.
    DataEnv::addCommand({QStringLiteral("SelBSFormByFormNo"), CmdKind::Select,
                         QStringLiteral("SELECT BSFormNO FROM BSForm WHERE CheckerID <> '' AND BSFormNO = ? AND ClientID = ?"),
                         {saleNo, clientId}, true});
    // Every line of one sale bill, for the picker's list (also lines already
    // returned in full).
    DataEnv::addCommand({QStringLiteral("SelBSFormLines"), CmdKind::Select,
                         QStringLiteral("SELECT V.MediID, V.MediName, V.FactoryInfo, V.ClassInfo, B.BatchPrice, B.Quantity, "
                                        "B.Quantity - B.THQuan AS AllTHQuan, B.BatchNo, V.BatchSale, M.UnitName AS Unit, V.Spec "
                                        "FROM BSFormDetail B INNER JOIN vMediInfo V ON B.MediID = V.MediID "
                                        "INNER JOIN MediUnit M ON B.UnitID = M.UnitID WHERE B.BSFormNO = ? ORDER BY B.DetailID"),
                         {saleNo}, true});
    // Users is joined three times: for the operator of the return, for salerthid, and for the
    // salesman of the sale bill. The last one reads S.salerid, so BSForm has to be joined before
    // it. The left joins keep the header when a user or the sale bill is missing; the names and
    // salerid then come back as empty text, and userInfo for user 0012 as "0012-".
    DataEnv::addCommand({QStringLiteral("SelBTForm"), CmdKind::Select,
                         QStringLiteral(
                             "SELECT F.ClientID, F.BTFormNO, F.StockID, F.BSFormNO, F.CreateDate, F.CheckerID, F.Memo, "
                             "TRIM(F.UserID) || '-' || TRIM(COALESCE(U.UserName, '')) AS userInfo, F.THMoney, F.salerthid, "
                             "COALESCE(U2.UserName, '') AS salerthname, COALESCE(S.salerid, '') AS salerid, "
                             "COALESCE(U3.UserName, '') AS salername "
                             "FROM BTForm F LEFT JOIN Users U ON F.UserID = U.UserID "
                             "LEFT JOIN Users U2 ON F.salerthid = U2.UserID LEFT JOIN BSForm S ON S.BSFormNO = F.BSFormNO "
                             "LEFT JOIN Users U3 ON S.salerid = U3.UserID WHERE F.BTFormNO = ?"),
                         {formNo}, true});
    // Money columns are raw Money counts; the window formats them.
    DataEnv::addCommand({QStringLiteral("SelBTFormDetail"), CmdKind::Select,
                         QStringLiteral(
                             "SELECT B.MediID, V.MediName, TRIM(M.UnitID) || '-' || TRIM(M.UnitName) AS Unit, V.ClassInfo, "
                             "B.THPrice, B.THQuantity, B.THMoney, B.MinConvert, B.BatchNo, B.BSQuan, B.BSPrice, V.FactoryInfo, V.BatchSale, "
                             "V.Spec, TRIM(B.thstockid) || '-' || TRIM(COALESCE(S.StockName, '')) AS thstock "
                             "FROM BTFormDetail B INNER JOIN vMediInfo V ON B.MediID = V.MediID "
                             "INNER JOIN MediUnit M ON B.UnitID = M.UnitID LEFT JOIN StockList S ON B.thstockid = S.StockID "
                             "WHERE B.BTFormNO = ? ORDER BY B.DetailID"),
                         {formNo}, true});
}
