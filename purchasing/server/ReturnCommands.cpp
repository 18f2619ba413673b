// The named commands of the return windows.
#include "DataEnv.h"
#include "ReturnServer.h"

// Binds the names the return windows call to procedures or to fixed SELECT texts, with the type of
// each parameter. The two writers, THFormAdd and THFormCheck, close with false; the commands that
// return rows close with true. LoadTHFormDetail finds the receipt line by receipt, drug, batch and
// warehouse, a unique key in JHFormDetail, so that join never doubles a return line; without a
// match it shows the price and quantity kept on the return line. Its allowthquan is unchanged by
// the check: in one unit, 100 received, 20 returned, 30 sold and 10 on this line give 40 before
// and after.
void ReturnServer::registerCommands()
{
    const CmdParam formNo{QStringLiteral("THFormNo"), ParamType::Text, 20};
    const CmdParam jhNo{QStringLiteral("JHFormNo"), ParamType::Text, 20};
    const CmdParam userId{QStringLiteral("UserID"), ParamType::Text, 4};
    const CmdParam withTrans{QStringLiteral("WithTrans"), ParamType::Byte};
    const CmdParam stockId{QStringLiteral("StockID"), ParamType::Text, 10};

    // The procedure reads its arguments by position, so this list keeps the order of
    // hsp_THFormAdd: GHSID is argument 2, UserID 5, Memo 6 and NewEdit 7. A parameter inserted in
    // the middle would shift the ones after it.
    DataEnv::addCommand({QStringLiteral("THFormAdd"), CmdKind::Procedure, QStringLiteral("hsp_THFormAdd"),
                         {formNo, jhNo, {QStringLiteral("GHSID"), ParamType::Text, 10}, stockId,
                          {QStringLiteral("THMoney"), ParamType::Money}, userId,
                          {QStringLiteral("Memo"), ParamType::Text, 255}, {QStringLiteral("NewEdit"), ParamType::Byte},
                          withTrans},
                         false});
    DataEnv::addCommand({QStringLiteral("THFormCheck"), CmdKind::Procedure, QStringLiteral("hsp_THFormCheck"),
                         {formNo, userId, withTrans}, false});
    // The warehouse may be empty: the receipt line is then looked up in any warehouse, and the one
    // with the lowest DetailID is used.
    DataEnv::addCommand({QStringLiteral("SetJHQuanByUnit"), CmdKind::Procedure, QStringLiteral("Lsp_SetJHQuanByUnit"),
                         {jhNo, {QStringLiteral("MediID"), ParamType::Text, 20},
                          {QStringLiteral("BatchNo"), ParamType::Text, 20},
                          {QStringLiteral("UnitID"), ParamType::Text, 10}, stockId},
                         true});
    DataEnv::addCommand({QStringLiteral("SelJHByFormNo"), CmdKind::Procedure, QStringLiteral("Lsp_SelJHByFormNo"),
                         {jhNo, stockId}, true});
    // The inner join on GHS means a return whose supplier code is unknown loads no row, while an
    // unknown operator still loads, with Users NULL. Stock is empty when the header names no
    // warehouse; the lines carry their own in thstockid.
    DataEnv::addCommand({QStringLiteral("LoadTHForm"), CmdKind::Select,
                         QStringLiteral(
                             "SELECT F.THFormNO, TRIM(G.GHSID) || '-' || TRIM(G.GHSName) AS GHS, F.THMoney, F.CreateDate, "
                             "F.Memo, TRIM(U.UserID) || '-' || TRIM(COALESCE(U.UserName, '')) AS Users, F.CheckerID, "
                             "F.JHFormNO, CASE WHEN F.StockID = '' THEN '' "
                             "ELSE TRIM(F.StockID) || '-' || TRIM(COALESCE(SL.StockName, '')) END AS Stock "
                             "FROM THForm F INNER JOIN GHS G ON F.GHSID = G.GHSID "
                             "LEFT JOIN Users U ON F.UserID = U.UserID "
                             "LEFT JOIN StockList SL ON SL.StockID = F.StockID "
                             "WHERE F.THFormNO = ?"),
                         {formNo}, true});
    // Money columns are raw Money counts; allowthquan is in the receipt
    // line's unit: what it may still give back, this unchecked line included.
    DataEnv::addCommand({QStringLiteral("LoadTHFormDetail"), CmdKind::Select,
                         QStringLiteral(
                             "SELECT D.THFormNo, M.MediID, M.MediName, D.BatchNo, JD.UsefulDate, "
                             "TRIM(C.ClassID) || '-' || TRIM(C.ClassName) AS MediClass, "
                             "TRIM(U.UnitID) || '-' || TRIM(U.UnitName) AS Unit, M.Spec, "
                             "TRIM(FA.FactoryID) || '-' || TRIM(FA.FactoryName) AS Factory, D.THPrice, D.THQuan, "
                             "M.BatchSale, COALESCE(JD.JHPrice, D.JHPrice) AS JHPrice, "
                             "COALESCE(JD.Quantity, D.JHQuan) AS JHQuan, "
                             "TRIM(D.thstockid) || '-' || TRIM(COALESCE(SL.StockName, '')) AS stock, "
                             "CASE WHEN F.CheckerID = '' THEN JD.Quantity - JD.THQuan - JD.SaleQuan - D.THQuan "
                             "ELSE JD.Quantity - JD.THQuan - JD.SaleQuan END AS allowthquan, D.saleprice, D.MinTHQuan "
                             "FROM THFormDetail D INNER JOIN THForm F ON F.THFormNO = D.THFormNo "
                             "INNER JOIN MediInfo M ON M.MediID = D.MediID "
                             "LEFT JOIN JHFormDetail JD ON JD.JHFormNo = F.JHFormNO AND JD.MediID = D.MediID "
                             "AND JD.BatchNo = D.BatchNo AND JD.stockid = D.thstockid "
                             "LEFT JOIN MediUnit U ON U.UnitID = D.UnitID "
                             "LEFT JOIN Factory FA ON FA.FactoryID = M.FactID "
                             "LEFT JOIN MediClass C ON C.ClassID = M.ClassID "
                             "LEFT JOIN StockList SL ON SL.StockID = D.thstockid "
                             "WHERE D.THFormNo = ? ORDER BY D.DetailID"),
                         {formNo}, true});
}
