// The named commands of the transfer window: typed calls of the procedures
// and the reads of a bill. Money columns are stored counts; the window
// formats them.
#include "DataEnv.h"
#include "FdTransferServer.h"

// Describes to DataEnv the five named commands the transfer window uses for a bill: three
// procedure calls that write its header, write a line and check it, and two selects that read the
// header and the lines back. Nothing is run here; each entry pairs a name with its target and
// typed parameters. The bill number links all five, so a bill written through the first two can be
// loaded again by the same number. Procedures are registered with a last argument of false, the
// row-returning selects with true. A name or parameter changed here must also change where the
// command is called.
void FdTransferServer::registerCommands()
{
    // Shared by all five commands; in the two selects it fills the single ? placeholder. The width
    // of 20 equals that of TransFormNo in the confirmation tables.
    const CmdParam formNo{QStringLiteral("TransFormNO"), ParamType::Text, 20};
    // Passed to the three writing procedures only; the selects take nothing but the bill number.
    const CmdParam withTrans{QStringLiteral("WithTrans"), ParamType::Byte};
    const CmdParam operId{QStringLiteral("OperID"), ParamType::Text, 4};

    // Keep the parameter order in step with the procedure: Procedures::argText picks an argument
    // by its index, so a swapped pair of text parameters would not be caught by type. DcMoney
    // travels as a count of 1/10000, so 12.50 is sent as 125000.
    DataEnv::addCommand({QStringLiteral("FdTransFormAdd"), CmdKind::Procedure, QStringLiteral("hsp_FdTransFormAdd"),
                         {formNo,
                          {QStringLiteral("FromStockID"), ParamType::Text, 10},
                          {QStringLiteral("FromFd"), ParamType::Text, 10},
                          {QStringLiteral("ToFd"), ParamType::Text, 10},
                          {QStringLiteral("Memo"), ParamType::Text, 255},
                          {QStringLiteral("NewEdit"), ParamType::Byte},
                          withTrans,
                          operId,
                          {QStringLiteral("DcMoney"), ParamType::Money},
                          {QStringLiteral("AcFormno"), ParamType::Text, 50},
                          {QStringLiteral("Remark"), ParamType::Text, 255}},
                         false});
    // Carries one drug batch, so a bill of three lines takes three calls. Quantity is typed Money
    // because quantities use the same 1/10000 scale: 2.5 of the given UnitID is sent as 25000.
    // MinConvert and BaseConvert, which SelFdTransFormDetail reads from the stored line, are not
    // parameters, so the caller cannot supply them here.
    DataEnv::addCommand({QStringLiteral("FDTransFormDetailAdd"), CmdKind::Procedure, QStringLiteral("hsp_FDTransFormDetailAdd"),
                         {formNo,
                          {QStringLiteral("MediID"), ParamType::Text, 20},
                          {QStringLiteral("BatchNo"), ParamType::Text, 20},
                          {QStringLiteral("UnitID"), ParamType::Text, 10},
                          {QStringLiteral("Quantity"), ParamType::Money},
                          withTrans,
                          operId,
                          {QStringLiteral("saleprice"), ParamType::Money},
                          {QStringLiteral("batchprice"), ParamType::Money},
                          {QStringLiteral("costprice"), ParamType::Money},
                          {QStringLiteral("usefuldate"), ParamType::Text, 20},
                          {QStringLiteral("stockid"), ParamType::Text, 10},
                          {QStringLiteral("FromStockid"), ParamType::Text, 50}},
                         false});
    // Of the bill itself only the number is passed, without lines or amounts, so header and lines
    // have to be stored before this is called. For FdType, fillFromRequisition treats the value 2
    // in FdInfo as a franchise store.
    DataEnv::addCommand({QStringLiteral("FDTransFormCheck"), CmdKind::Procedure, QStringLiteral("hsp_FDTransFormCheck"),
                         {formNo,
                          {QStringLiteral("FdOrderFormNo"), ParamType::Text, 20},
                          withTrans,
                          operId,
                          {QStringLiteral("FdType"), ParamType::Int}},
                         false});

    // The header for loading, with what the window needs to tell a checked,
    // confirmed, sent or voided bill.
    DataEnv::addCommand({QStringLiteral("SelFdTransForm"), CmdKind::Select,
                         QStringLiteral(
                             "SELECT F.TransFormNo, F.ToFd || '-' || COALESCE(FI.FdName, '') AS ToFd, F.CreateDate, F.CheckerID, "
                             "F.Memo, TRIM(F.UserID) || '-' || TRIM(COALESCE(U.UserName, '')) AS UserInfo, F.DcMoney, "
                             "F.FromFd, F.AcFormNo, F.SendFlag, F.FdCheckFlag, F.ZfFlag, F.Remark, F.AcMark "
                             "FROM FdTransForm F LEFT JOIN Users U ON F.UserID = U.UserID "
                             "LEFT JOIN FdInfo FI ON F.ToFd = FI.FdID WHERE F.TransFormNo = ?"),
                         {formNo}, true});
    // The lines in the order they were written, with the current base stock
    // of each batch in its issuing room and the quantity in smallest units.
    DataEnv::addCommand({QStringLiteral("SelFdTransFormDetail"), CmdKind::Select,
                         QStringLiteral(
                             "SELECT D.BatchNo, D.Quantity, V.MediID, V.MediName, V.ClassInfo, V.BatchSale, "
                             "TRIM(U.UnitID) || '-' || TRIM(U.UnitName) AS UnitInfo, V.Spec, D.SalePrice AS saleprice, "
                             "D.BatchPrice AS batchprice, D.CostPrice AS costprice, D.UsefulDate AS usefuldate, "
                             "D.SaleMoney AS salemoney, D.BatchMoney AS batchmoney, D.CostMoney AS costmoney, "
                             "D.StockID || '-' || COALESCE(S.StockName, '') AS stockid, "
                             "D.FromStockID || '-' || COALESCE(FS.StockName, '') AS fromstockid, "
                             "COALESCE(ST.BaseStock, 0) AS Stock, D.MinConvert, D.BaseConvert, D.UnitID, V.HelpWord2 AS helpword2 "
                             "FROM FdTransFormDetail D INNER JOIN MediUnit U ON D.UnitID = U.UnitID "
                             "INNER JOIN vMediInfo V ON D.MediID = V.MediID "
                             "LEFT JOIN StockList S ON D.StockID = S.StockID "
                             "LEFT JOIN StockList FS ON D.FromStockID = FS.StockID "
                             "LEFT JOIN vSelSumStock ST ON D.FromStockID = ST.StockID AND D.MediID = ST.MediID "
                             "AND D.BatchNo = ST.BatchNo "
                             "WHERE D.TransFormNo = ? ORDER BY D.DetailID"),
                         {formNo}, true});
}
