// The reads of the return print-out: the header of a checked bill (a row
// only when its checker and returner are users), the drug classes of its
// lines and the lines; the print-out groups the lines by class. Amounts and
// quantities come negative, as the print-out shows them; money columns are
// raw Money counts.
#include "DataEnv.h"
#include "Migrations.h"
#include "PrintLayoutServer.h"
#include "WholesaleServer.h"

namespace {
// The delivered column settings of the return print-out's layout.
void seedReturnLayout(Connection &c)
{
    // Each entry is title, width, alignment (左 left, 中 centre, 右 right) and a one-letter setting.
    // Titles need not equal the column aliases of BSTHGroupDetail: 退价 here, 退货单价 there.
    const std::vector<PrintLayoutServer::LayoutColumn> cols{
        {"药品编码", 1000, "左", "S"}, {"药品名称", 1800, "左", "S"}, {"药品批号", 1000, "左", "Y"},
        {"单位", 500, "中", "Y"},     {"规格", 1000, "左", "Y"},     {"生产厂商", 1600, "左", "Y"},
        {"批价", 800, "右", "Y"},     {"批发数量", 800, "右", "Y"},  {"退价", 800, "右", "S"},
        {"退货数量", 800, "右", "S"}, {"退货金额", 1000, "右", "S"}, {"包装", 800, "左", "N"},
        {"件数", 600, "右", "N"}};
    // The layout key 批销退货单 differs from the bill title 批发退货单 used by the return procedures, so the
    // two texts are not interchangeable.
    PrintLayoutServer::writeLayoutRows(c, QStringLiteral("批销退货单"), cols);
}
}

// Only registers: the layout seed is handed over as a function and the three reads as SQL text, so
// no query runs here.
void BTReturnServer::registerPrints()
{
    Migrations::add(QStringLiteral("wholesale_return"), 2, seedReturnLayout);
    // Shared by all three commands, whose SQL each holds exactly one placeholder, the bill number.
    const CmdParam formNo{QStringLiteral("BTFormNo"), ParamType::Text, 20};
    // A new bill is stored with an empty CheckerID, which the inner join on U1 normally matches to
    // no user; the two line reads below have no such test. The operator is joined loosely: without
    // COALESCE a missing user would turn the whole Userinfo null, with it the text is the ID and a
    // dash.
    DataEnv::addCommand({QStringLiteral("BTForm"), CmdKind::Select,
                         QStringLiteral(
                             "SELECT C.ClientName AS client, -B.THMoney AS THMoney, B.BSFormNO, B.CreateDate, "
                             "TRIM(B.UserID) || '-' || TRIM(COALESCE(U.UserName, '')) AS Userinfo, "
                             "TRIM(B.CheckerID) || '-' || TRIM(U1.UserName) AS Checker, B.BTFormNO, "
                             "TRIM(B.salerthid) || '-' || TRIM(U2.UserName) AS salerth "
                             "FROM BTForm B INNER JOIN Client C ON B.ClientID = C.ClientID "
                             "LEFT JOIN Users U ON B.UserID = U.UserID "
                             "INNER JOIN Users U1 ON B.CheckerID = U1.UserID "
                             "INNER JOIN Users U2 ON B.salerthid = U2.UserID WHERE B.BTFormNO = ?"),
                         {formNo}, true});
    // DISTINCT folds lines into classes: three lines of classes 01, 01 and 02 give two rows. A
    // class without a MediClass row stays, with an empty name.
    DataEnv::addCommand({QStringLiteral("BSTHGroup"), CmdKind::Select,
                         QStringLiteral("SELECT DISTINCT I.ClassID, COALESCE(MC.ClassName, '') AS ClassName FROM BTFormDetail B "
                                        "LEFT JOIN MediInfo I ON B.MediID = I.MediID LEFT JOIN MediClass MC ON I.ClassID = MC.ClassID "
                                        "WHERE B.BTFormNO = ? ORDER BY I.ClassID"),
                         {formNo}, true});
    // Rows come in DetailID order, so classes may interleave and ClassID must tie each line to its
    // group. Only the returned amount and quantity are negated: 3 returned of 10 sold reads -3
    // beside 10. A missing factory, base rate or room leaves the line in place, but a missing unit
    // or drug row drops it.
    DataEnv::addCommand({QStringLiteral("BSTHGroupDetail"), CmdKind::Select,
                         QStringLiteral(
                             "SELECT I.ClassID, B.MediID AS \"药品编码\", I.MediName AS \"药品名称\", B.BatchNo AS \"药品批号\", "
                             "U.UnitName AS \"单位\", I.Spec AS \"规格\", B.THPrice AS \"退货单价\", -B.THMoney AS \"退货金额\", "
                             "-B.THQuantity AS \"退货数量\", B.BSPrice AS \"批发价格\", B.BSQuan AS \"批发数量\", "
                             "COALESCE(F.FactoryName, '') AS \"厂商\", B.MaxConvert, COALESCE(BR.BaseRate, 0) AS BaseRate, "
                             "COALESCE(ST.StockName, '') AS \"退货货位\" "
                             "FROM BTFormDetail B INNER JOIN MediUnit U ON U.UnitID = B.UnitID "
                             "INNER JOIN MediInfo I ON B.MediID = I.MediID LEFT JOIN Factory F ON I.FactID = F.FactoryID "
                             "LEFT JOIN BaseRate BR ON I.MediID = BR.MediId LEFT JOIN StockList ST ON B.thstockid = ST.StockID "
                             "WHERE B.BTFormNO = ? ORDER BY B.DetailID"),
                         {formNo}, true});
}
