// The named commands of the wholesale order window and of the order picker of
// the sale bill: typed calls of the procedures and the reads of an order.
// Money columns are raw Money counts; the windows format them.
#include "DataEnv.h"
#include "WholesaleServer.h"

// Enters the calls of the order window and the picker in DataEnv, each with a name, a kind, a
// text, typed parameters and a closing flag. A procedure's text is the name it has in
// OrderServer::registerProcedures, a select's text is its SQL. Parameters count by position: the
// procedures read their arguments by index and a select has one ? for each entry, so a list and
// its reader have to change together. The flag is true on the reads and false on the three
// writers.
void OrderServer::registerCommands()
{
    // 20 characters is the width of the order number column in both order tables.
    const CmdParam formNo{QStringLiteral("BSOrderFormNo"), ParamType::Text, 20};
    const CmdParam userId{QStringLiteral("UserID"), ParamType::Text, 4};
    // The order procedures do not read this argument, yet it holds a place: without it UserID in
    // BSOrderFormAdd would leave index 7, where the rights test takes it from.
    const CmdParam withTrans{QStringLiteral("WithTrans"), ParamType::Byte};

    // OrderMoney fills index 3 but is not used, as the header starts at 0 and each line adds its
    // amount. NewEdit 0 deletes the stored lines, so the caller has to send them all again.
    DataEnv::addCommand({QStringLiteral("BSOrderFormAdd"), CmdKind::Procedure, QStringLiteral("hsp_BSOrderFormAdd"),
                         {formNo,
                          {QStringLiteral("ClientID"), ParamType::Text, 10},
                          {QStringLiteral("OrderDate"), ParamType::Date},
                          {QStringLiteral("OrderMoney"), ParamType::Money},
                          {QStringLiteral("Memo"), ParamType::Text, 255},
                          {QStringLiteral("NewEdit"), ParamType::Byte},
                          withTrans,
                          userId},
                         false});
    // Needs the header from BSOrderFormAdd first and is refused without it. The quantity is typed
    // Money like the price: 2.5 units are stored as 25000.
    DataEnv::addCommand({QStringLiteral("BSOrderFormDetailAdd"), CmdKind::Procedure, QStringLiteral("hsp_BSOrderFormDetailAdd"),
                         {formNo,
                          {QStringLiteral("MediID"), ParamType::Text, 20},
                          {QStringLiteral("UnitID"), ParamType::Text, 10},
                          {QStringLiteral("OrderPrice"), ParamType::Money},
                          {QStringLiteral("OrderQuan"), ParamType::Money},
                          withTrans,
                          userId,
                          {QStringLiteral("Batchno"), ParamType::Text, 20}},
                         false});
    // UserID comes before WithTrans here, unlike in the two writers above, because the check reads
    // the user at index 1.
    DataEnv::addCommand({QStringLiteral("BSOrderFormCheck"), CmdKind::Procedure, QStringLiteral("hsp_BSOrderFormCheck"),
                         {formNo, userId, withTrans}, false});

    // The left join keeps an order whose user row is missing, and COALESCE keeps UserInfo from
    // turning null: user 0012 then shows as "0012-".
    DataEnv::addCommand({QStringLiteral("SelBSOrderForm"), CmdKind::Select,
                         QStringLiteral("SELECT B.ClientID, B.OrderDate, TRIM(B.UserID) || '-' || TRIM(COALESCE(U.UserName, '')) "
                                        "AS UserInfo, B.CreateDate, B.CheckerID, B.Memo, B.OrderMoney, B.BSSaleFormNo, "
                                        "B.BSOrderFormNo FROM BSOrderForm B LEFT JOIN Users U ON B.UserID = U.UserID "
                                        "WHERE B.BSOrderFormNo = ?"),
                         {formNo}, true});
    // DetailID order gives the lines as they were written; the inner joins leave out a line whose
    // drug or unit has no row.
    DataEnv::addCommand({QStringLiteral("SelBSOrderFormDetail"), CmdKind::Select,
                         QStringLiteral("SELECT V.MediID, V.MediName, V.ClassInfo, V.FactoryInfo, "
                                        "TRIM(U.UnitID) || '-' || TRIM(U.UnitName) AS UnitInfo, B.OrderQuan, B.OrderPrice, "
                                        "B.Amount, V.Spec, B.Batchno FROM BSOrderFormDetail B "
                                        "INNER JOIN vMediInfo V ON B.MediID = V.MediID INNER JOIN MediUnit U ON B.UnitID = U.UnitID "
                                        "WHERE B.BSOrderFormNO = ? ORDER BY B.DetailID"),
                         {formNo}, true});

    // The order picker: a client's checked orders no sale bill has taken
    // over, an order's lines, and the checked sale bills that name an order.
    DataEnv::addCommand({QStringLiteral("SelOrderFormByClient"), CmdKind::Select,
                         QStringLiteral("SELECT BSOrderFormNo, OrderMoney, CreateDate, OrderDate FROM BSOrderForm "
                                        "WHERE ClientID = ? AND CheckerID <> '' AND BSSaleFormNo = '' ORDER BY BSOrderFormNo"),
                         {{QStringLiteral("ClientID"), ParamType::Text, 10}}, true});
    // A missing class or factory row does not drop the line: the drug's own id stands in, so class
    // 05 shows as "05-".
    DataEnv::addCommand({QStringLiteral("SelBSOrdeDetail"), CmdKind::Select,
                         QStringLiteral("SELECT FD.BSOrderFormNO AS OrderFormNo, M.MediID, M.MediName, "
                                        "TRIM(COALESCE(C.ClassID, M.ClassID)) || '-' || TRIM(COALESCE(C.ClassName, '')) AS MediClass, "
                                        "TRIM(U.UnitID) || '-' || TRIM(U.UnitName) AS Unit, FD.OrderQuan AS Quantity, FD.OrderPrice, "
                                        "TRIM(COALESCE(F.FactoryID, M.FactID)) || '-' || TRIM(COALESCE(F.FactoryName, '')) AS Factory, "
                                        "M.BatchSale, M.IsBind, M.Spec, FD.Batchno AS batchno FROM BSOrderFormDetail FD "
                                        "INNER JOIN MediInfo M ON FD.MediID = M.MediID INNER JOIN MediUnit U ON FD.UnitID = U.UnitID "
                                        "LEFT JOIN Factory F ON M.FactID = F.FactoryID LEFT JOIN MediClass C ON M.ClassID = C.ClassID "
                                        "WHERE FD.BSOrderFormNO = ? ORDER BY M.MediID"),
                         {formNo}, true});
    // Several checked sale bills can name one order, so this may give more than one row, earliest
    // check first.
    DataEnv::addCommand({QStringLiteral("SelOrderInBSForm"), CmdKind::Select,
                         QStringLiteral("SELECT BSFormNO, BSOrderFormNO FROM BSForm WHERE CheckerID <> '' AND BSOrderFormNO = ? "
                                        "ORDER BY CheckDate, BSFormNO"),
                         {formNo}, true});
}
