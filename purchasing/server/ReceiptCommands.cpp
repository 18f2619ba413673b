// The named commands of the goods receipt window and its order picker.
#include "DataEnv.h"
#include "ReceiptServer.h"

// Fills the DataEnv command table with the statements the receipt window and order picker run by
// name. Each entry couples a name with a procedure or SQL text, the parameters in the order the
// procedure indexes them or the question marks appear, and a closing flag that is true for the
// reads and false for the writing entries. A receipt is saved through JHFormAdd, read back through
// LoadJHForm and LoadJHFormDetail, and booked by JHFormCheck; the small selects supply defaults
// while lines are typed. The order commands lead from a supplier's open orders to an order's lines
// and on to marking the order as taken.
void ReceiptServer::registerCommands()
{
    // Shared descriptors, so that a key has one name, type and length in the commands that reuse
    // it. A changed length here reaches the procedure calls and the selects together.
    const CmdParam formNo{QStringLiteral("JHFormNo"), ParamType::Text, 20};
    const CmdParam orderNo{QStringLiteral("OrderFormNo"), ParamType::Text, 20};
    const CmdParam mediId{QStringLiteral("MediID"), ParamType::Text, 20};
    const CmdParam unitId{QStringLiteral("UnitID"), ParamType::Text, 10};
    const CmdParam ghsId{QStringLiteral("GHSID"), ParamType::Text, 10};

    // hsp_JHFormAdd reads its arguments by index, so the order here is a contract: UserID must
    // stay at 5, NewEdit at 7, createdate at 9 and JhStyle at 12. Inserting a parameter in the
    // middle would shift the later ones silently. StockID and JHMoney hold positions 3 and 4, but
    // the procedure writes '' and 0 to the header, and the amount then grows line by line.
    DataEnv::addCommand({QStringLiteral("JHFormAdd"), CmdKind::Procedure, QStringLiteral("hsp_JHFormAdd"),
                         {formNo,
                          orderNo,
                          ghsId,
                          {QStringLiteral("StockID"), ParamType::Text, 10},
                          {QStringLiteral("JHMoney"), ParamType::Money},
                          {QStringLiteral("UserID"), ParamType::Text, 4},
                          {QStringLiteral("Memo"), ParamType::Text, 255},
                          {QStringLiteral("NewEdit"), ParamType::Byte},
                          {QStringLiteral("WithTrans"), ParamType::Byte},
                          {QStringLiteral("createdate"), ParamType::DateTime},
                          {QStringLiteral("jkfs"), ParamType::Text, 2},
                          {QStringLiteral("card"), ParamType::Text, 50},
                          {QStringLiteral("JhStyle"), ParamType::Text, 50}},
                         false});
    // The user passed here becomes the checker, so it must be the operator who checks, not the one
    // who wrote the receipt. The procedure takes the form number at index 0 and the user at index
    // 1.
    DataEnv::addCommand({QStringLiteral("JHFormCheck"), CmdKind::Procedure, QStringLiteral("hsp_JHFormCheck"),
                         {formNo, {QStringLiteral("UserID"), ParamType::Text, 4},
                          {QStringLiteral("WithTrans"), ParamType::Byte}},
                         false});
    // The inner join on GHS means a receipt whose supplier row is missing comes back as no row at
    // all, while a missing user or salesman only leaves its own column NULL, because || with a
    // NULL operand gives NULL. The salesman is matched on supplier and card together, as the card
    // alone does not tie him to this supplier. A stored jkfs of 1 reads '1-挂帐'; a value outside 0
    // to 2 has no CASE branch and gives NULL.
    DataEnv::addCommand({QStringLiteral("LoadJHForm"), CmdKind::Select,
                         QStringLiteral(
                             "SELECT F.JHFormNO, TRIM(G.GHSID) || '-' || TRIM(G.GHSName) AS GHS, F.JHMoney, F.CreateDate, "
                             "F.Memo, TRIM(U.UserID) || '-' || TRIM(COALESCE(U.UserName, '')) AS Users, F.CheckerID, "
                             "F.OrderFormNO, CASE F.jkfs WHEN 0 THEN '0-现金' WHEN 1 THEN '1-挂帐' WHEN 2 THEN '2-月结' END AS jkfs, "
                             "Y.ywyname || '-' || Y.card AS ywy, F.JhStyle "
                             "FROM JHForm F INNER JOIN GHS G ON F.GHSID = G.GHSID "
                             "LEFT JOIN Users U ON F.UserID = U.UserID "
                             "LEFT JOIN GhsYwy Y ON F.GHSID = Y.GHSID AND F.card = Y.card "
                             "WHERE F.JHFormNO = ?"),
                         {formNo}, true});
    // Lines with the order they were taken from; money columns are raw
    // Money counts, the window formats them.
    DataEnv::addCommand({QStringLiteral("LoadJHFormDetail"), CmdKind::Select,
                         QStringLiteral(
                             "SELECT FD.JHFormNo, M.MediID, M.MediName, FD.BatchNo, FD.UsefulDate, "
                             "TRIM(C.ClassID) || '-' || TRIM(C.ClassName) AS MediClass, "
                             "TRIM(U.UnitID) || '-' || TRIM(U.UnitName) AS Unit, M.Spec, FD.Quantity, FD.JHPrice, "
                             "TRIM(F.FactoryID) || '-' || TRIM(F.FactoryName) AS Factory, "
                             "COALESCE((SELECT MIN(OFD.OrderPrice) FROM OrderFormDetail OFD WHERE OFD.OrderFormNo = JF.OrderFormNO "
                             "  AND OFD.MediID = FD.MediID AND OFD.UnitID = FD.UnitID), 0) AS OrderPrice, "
                             "COALESCE((SELECT MIN(OFD.Quantity) FROM OrderFormDetail OFD WHERE OFD.OrderFormNo = JF.OrderFormNO "
                             "  AND OFD.MediID = FD.MediID AND OFD.UnitID = FD.UnitID), 0) AS OrderQuantity, "
                             "M.BatchSale, FD.zlzk, FD.ysjl, TRIM(SL.StockID) || '-' || TRIM(SL.StockName) AS stock, "
                             "FD.saleprice "
                             "FROM JHFormDetail FD INNER JOIN MediInfo M ON FD.MediID = M.MediID "
                             "INNER JOIN JHForm JF ON FD.JHFormNo = JF.JHFormNO "
                             "LEFT JOIN MediUnit U ON FD.UnitID = U.UnitID "
                             "LEFT JOIN Factory F ON M.FactID = F.FactoryID "
                             "LEFT JOIN MediClass C ON M.ClassID = C.ClassID "
                             "LEFT JOIN StockList SL ON FD.stockid = SL.StockID "
                             "WHERE FD.JHFormNo = ? ORDER BY M.MediID, FD.DetailID"),
                         {formNo}, true});
    // Defaults of a new line: the drug's most recent company purchase.
    DataEnv::addCommand({QStringLiteral("SelJhLastCompanyLine"), CmdKind::Select,
                         QStringLiteral("SELECT B.BatchNo, B.UsefulDate, B.JHPrice FROM JHForm A "
                                        "INNER JOIN JHFormDetail B ON A.JHFormNO = B.JHFormNo AND A.JhStyle = '公司进货' "
                                        "WHERE B.MediID = ? ORDER BY A.CreateDate DESC, B.DetailID DESC LIMIT 1"),
                         {mediId}, true});
    // The drug's last purchase price, any unit and any receipt kind.
    DataEnv::addCommand({QStringLiteral("SelJhLastPrice"), CmdKind::Select,
                         QStringLiteral("SELECT JHPrice FROM JHFormDetail WHERE MediID = ? "
                                        "ORDER BY JHFormNo DESC, DetailID DESC LIMIT 1"),
                         {mediId}, true});
    // The price belongs to the pair of drug and unit, so it has to be read again when the unit of
    // a line changes. A pair without a price row yields an empty result, not a zero.
    DataEnv::addCommand({QStringLiteral("SelMediUnitSalePrice"), CmdKind::Select,
                         QStringLiteral("SELECT SalePrice FROM MediPriceInfo WHERE MediID = ? AND UnitID = ?"),
                         {mediId, unitId}, true});
    // Both parts are coalesced because one NULL would blank the whole text. A supplier with only
    // the telephone 123 gives '-123', one with neither gives '-', and an unknown supplier gives no
    // row.
    DataEnv::addCommand({QStringLiteral("SelGhsLink"), CmdKind::Select,
                         QStringLiteral("SELECT COALESCE(LinkMan, '') || '-' || COALESCE(Telephone, '') AS linkman "
                                        "FROM GHS WHERE GHSID = ?"),
                         {ghsId}, true});

    // The order picker: the supplier's checked orders no receipt took over,
    // an order's lines, and the receipts that already name an order.
    DataEnv::addCommand({QStringLiteral("SelOpenOrderForm"), CmdKind::Select,
                         QStringLiteral("SELECT OrderFormNo, OrderMoney, CreateDate, OrderDate FROM OrderForm "
                                        "WHERE GHSID = ? AND CheckerID <> '' AND COALESCE(JHFormNo, '') = '' "
                                        "ORDER BY OrderFormNo"),
                         {ghsId}, true});
    // A line whose drug is missing from MediInfo is dropped by the inner join; a missing unit,
    // class or factory only empties that column. Sorting is by drug alone, so the relative order
    // of two lines of one drug is not fixed.
    DataEnv::addCommand({QStringLiteral("SelOrderFormDetail"), CmdKind::Select,
                         QStringLiteral(
                             "SELECT D.OrderFormNo AS OrderFormNO, M.MediID, M.MediName, "
                             "TRIM(C.ClassID) || '-' || TRIM(C.ClassName) AS MediClass, "
                             "TRIM(U.UnitID) || '-' || TRIM(U.UnitName) AS Unit, M.Spec, D.Quantity, D.OrderPrice, "
                             "TRIM(F.FactoryID) || '-' || TRIM(F.FactoryName) AS Factory, M.BatchSale "
                             "FROM OrderFormDetail D INNER JOIN MediInfo M ON D.MediID = M.MediID "
                             "LEFT JOIN MediUnit U ON D.UnitID = U.UnitID "
                             "LEFT JOIN MediClass C ON M.ClassID = C.ClassID "
                             "LEFT JOIN Factory F ON M.FactID = F.FactoryID "
                             "WHERE D.OrderFormNo = ? ORDER BY M.MediID"),
                         {orderNo}, true});
    // This looks at the receipt headers, so it also finds receipts not yet checked.
    // SelOpenOrderForm tests OrderForm.JHFormNo instead, which hsp_JHFormCheck fills only at the
    // check, so an order named by an unchecked receipt can still be listed there.
    DataEnv::addCommand({QStringLiteral("SelOrderInJHForm"), CmdKind::Select,
                         QStringLiteral("SELECT JHFormNO FROM JHForm WHERE OrderFormNO = ? ORDER BY JHFormNO"),
                         {orderNo}, true});
    // "生成到货": does an order of the receipt's number exist, and mark it as
    // taken over by that receipt so the picker never offers it again.
    DataEnv::addCommand({QStringLiteral("SelOrderFormByNo"), CmdKind::Select,
                         QStringLiteral("SELECT OrderFormNo FROM OrderForm WHERE OrderFormNo = ?"), {orderNo}, true});
    // The receipt number comes first and the order number second, following the question marks;
    // swapped, the statement would look for an order under the receipt's number. The later check
    // still succeeds for the same receipt, because hsp_JHFormCheck accepts an order whose JHFormNo
    // is empty or already its own.
    DataEnv::addCommand({QStringLiteral("OrderFormTakenByJH"), CmdKind::Select,
                         QStringLiteral("UPDATE OrderForm SET JHFormNo = ? WHERE OrderFormNo = ?"),
                         {formNo, orderNo}, false});
}
