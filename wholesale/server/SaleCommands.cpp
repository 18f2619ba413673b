// The named commands of the wholesale sale window: typed calls of the
// procedures, and the reads of a bill, a client, a salesperson and a price row.
#include "DataEnv.h"
#include "WholesaleServer.h"

// Puts the sale window's database calls into DataEnv under fixed names, each with a typed
// parameter list. SaleBill looks a command up by name, lets DataEnv::bindArgs fit its values to
// that list and passes them to Procedures::call, where the procedure reads them by index. The
// order of the parameters is therefore a contract between this list, SaleBill and the procedures.
// A save runs BSFormAdd and then BSFormDetailAdd once for each line, in one transaction;
// BSFormCheck follows on the stored bill. The selects fill the window, but the procedures test
// salesperson and price floor again on what comes back.
void SaleServer::registerCommands()
{
    // Declared once and shared, so that a key is bound with the same type and length in each
    // command that takes it.
    const CmdParam formNo{QStringLiteral("BSFormNo"), ParamType::Text, 20};
    const CmdParam clientId{QStringLiteral("ClientID"), ParamType::Text, 10};
    const CmdParam mediId{QStringLiteral("MediID"), ParamType::Text, 20};
    const CmdParam unitId{QStringLiteral("UnitID"), ParamType::Text, 10};
    const CmdParam userId{QStringLiteral("UserID"), ParamType::Text, 4};
    // Holds a position in the argument list: SaleBill passes 0 here, and Hsp_BSFormAdd reads the
    // operator from the index after it. Taking it out would shift the later arguments.
    const CmdParam withTrans{QStringLiteral("WithTrans"), ParamType::Byte};

    // SaleMoney is only what the window shows; the procedure starts the header at 0 and lets the
    // lines add to it. EditNo is last: 0 skips the comparison, a higher value must equal the
    // stored count or the rewrite is refused.
    DataEnv::addCommand({QStringLiteral("BSFormAdd"), CmdKind::Procedure, QStringLiteral("Hsp_BSFormAdd"),
                         {formNo,
                          clientId,
                          {QStringLiteral("StockID"), ParamType::Text, 10},
                          {QStringLiteral("SaleMoney"), ParamType::Money},
                          {QStringLiteral("BSOrderFormNo"), ParamType::Text, 20},
                          {QStringLiteral("Memo"), ParamType::Text, 255},
                          {QStringLiteral("NewEdit"), ParamType::Byte},
                          withTrans,
                          userId,
                          {QStringLiteral("salerid"), ParamType::Text, 4},
                          {QStringLiteral("jkfs"), ParamType::Text, 2},
                          {QStringLiteral("EditNo"), ParamType::Int}},
                         false});
    // Quantity is typed as Money because quantities are also kept as counts of ten-thousandths, so
    // 1.5 units travel as 15000. The header must be written first: the procedure refuses a line
    // whose bill does not exist.
    DataEnv::addCommand({QStringLiteral("BSFormDetailAdd"), CmdKind::Procedure, QStringLiteral("Hsp_BSFormDetailadd"),
                         {formNo,
                          mediId,
                          {QStringLiteral("BatchNo"), ParamType::Text, 20},
                          unitId,
                          {QStringLiteral("BatchPrice"), ParamType::Money},
                          {QStringLiteral("Quantity"), ParamType::Money},
                          {QStringLiteral("OrderFormNo"), ParamType::Text, 20},
                          userId,
                          withTrans,
                          {QStringLiteral("stockid"), ParamType::Text, 10}},
                         false});
    // A result of 1 means stock was short or a batch was missing, and nothing was booked. The
    // reasons come back as rows, which SaleBill::check does not pass on, as it returns the number
    // alone.
    DataEnv::addCommand({QStringLiteral("BSFormCheck"), CmdKind::Procedure, QStringLiteral("hsp_BSFormCheck"),
                         {formNo, withTrans, {QStringLiteral("OperID"), ParamType::Text, 4}}, false});

    // EditNo must be kept by the caller and handed back to BSFormAdd, or a save made meanwhile at
    // another workstation goes unnoticed. The jkfs text is for display: the save accepts a bare 0
    // or 1, so '1-挂帐' has to be reduced to its digit first. The left joins keep the bill readable
    // when a user row is gone.
    DataEnv::addCommand({QStringLiteral("SelBSForm"), CmdKind::Select,
                         QStringLiteral(
                             "SELECT F.ClientID, F.StockID, F.BSOrderFormNO, TRIM(U.UserID) || '-' || TRIM(COALESCE(U.UserName, '')) "
                             "AS UserInfo, F.CheckerID, F.Memo, F.BSFormNO, F.CreateDate, "
                             "F.salerid || '-' || COALESCE(U1.UserName, '') AS saler, "
                             "CASE F.jkfs WHEN 0 THEN '0-现金' WHEN 1 THEN '1-挂帐' END AS jkfs, F.SaleMoney, F.EditNo "
                             "FROM BSForm F LEFT JOIN Users U ON F.UserID = U.UserID "
                             "LEFT JOIN Users U1 ON F.salerid = U1.UserID WHERE F.BSFormNO = ?"),
                         {formNo}, true});
    // Lines with the order number they came from and that order's price and
    // quantity of the drug; money columns are raw Money counts, the window
    // formats them.
    DataEnv::addCommand({QStringLiteral("SelBSFormDetail"), CmdKind::Select,
                         QStringLiteral(
                             "SELECT B.BSFormNO, B.MediID, B.BatchNo, V.MediName, V.ClassInfo, V.FactoryInfo, "
                             "TRIM(M.UnitID) || '-' || TRIM(M.UnitName) AS Unit, B.BatchPrice, B.Quantity, B.Amount, "
                             "B.OrderFormNo, V.IsBind, V.BatchSale, "
                             "COALESCE(BS.OrderPrice, 0) AS OrderPrice, COALESCE(BS.OrderQuan, 0) AS OrderQuan, "
                             "V.Spec, V.Name, TRIM(S.StockID) || '-' || TRIM(S.StockName) AS stockid, B.MinConvert "
                             "FROM BSFormDetail B INNER JOIN vMediInfo V ON B.MediID = V.MediID "
                             "INNER JOIN MediUnit M ON B.UnitID = M.UnitID "
                             "LEFT JOIN BSOrderFormDetail BS ON BS.BSOrderFormNO = B.OrderFormNo AND BS.MediID = B.MediID "
                             "AND BS.UnitID = B.UnitID "
                             "LEFT JOIN StockList S ON B.stockid = S.StockID "
                             "WHERE B.BSFormNO = ? ORDER BY B.DetailID"),
                         {formNo}, true});
    // No row means the client does not exist, which differs from a client whose level is 0.
    DataEnv::addCommand({QStringLiteral("SelClientLevel"), CmdKind::Select,
                         QStringLiteral("SELECT BatchLevel FROM Client WHERE ClientID = ?"), {clientId}, true});
    DataEnv::addCommand({QStringLiteral("SelClientContact"), CmdKind::Select,
                         QStringLiteral("SELECT LinkMan, Telephone FROM Client WHERE ClientID = ?"), {clientId}, true});
    // A disabled user gives no row, just like an unknown number, so neither can be accepted as
    // salesperson.
    DataEnv::addCommand({QStringLiteral("SelEnabledSaler"), CmdKind::Select,
                         QStringLiteral("SELECT UserName FROM Users WHERE UserID = ? AND Enable = 1"), {userId}, true});
    // Prices are kept by drug and unit, so a change of unit needs a new read. The line writer
    // takes its floor from the same row: BatchPrice for holders of right 58, otherwise
    // BatchPrice1. Without a row it refuses the line.
    DataEnv::addCommand({QStringLiteral("SelBSMediPrice"), CmdKind::Select,
                         QStringLiteral("SELECT SalePrice, BatchPrice, BatchPrice1, BatchPrice2 FROM MediPriceInfo "
                                        "WHERE MediID = ? AND UnitID = ?"),
                         {mediId, unitId}, true});
    // The same prices of the drug's default unit, the unit a picked drug's line starts in.
    DataEnv::addCommand({QStringLiteral("SelBSMediDefaultPrice"), CmdKind::Select,
                         QStringLiteral("SELECT P.SalePrice, P.BatchPrice, P.BatchPrice1, P.BatchPrice2 FROM MediPriceInfo P "
                                        "INNER JOIN MediInfo M ON M.MediID = P.MediID AND M.DefaultUnit = P.UnitID "
                                        "WHERE M.MediID = ?"),
                         {mediId}, true});
}
