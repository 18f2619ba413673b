// Purchase orders on the server side: header and line writes, the check, the
// load and browse commands. An order moves no stock; checking only stamps the
// checker, after which the order is closed to changes and may be taken over
// by a goods receipt.
#include "DataEnv.h"
#include "DbError.h"
#include "Migrations.h"
#include "Money.h"
#include "PrintLayoutServer.h"
#include "Procedures.h"
#include "PurchasingServer.h"

#include <QDateTime>

namespace {
// The print-out rows of an order: one per line, with the drug's class as the
// group of the print-out.
const char *const OrderViewsV2 = R"SQL(
CREATE VIEW vRptDJOrderForm AS
SELECT D.OrderFormNO AS 订货单号,
       COALESCE(TRIM(C.ClassID) || '-' || TRIM(C.ClassName), '') AS 药品类别,
       D.MediID AS 药品编码, M.MediName AS 药品名称,
       COALESCE(U.UnitName, '') AS 单位, M.Spec AS 规格,
       D.OrderPrice AS 单价, D.Quantity AS 数量,
       D.OrderPrice * D.Quantity / 10000 AS 小计金额,
       COALESCE(F.FactoryName, '') AS 厂家,
       COALESCE(BR.BaseRate, 0) AS baserate, 0 AS maxconvert,
       M.CustomID AS CustomID, D.Memo AS 备注, D.LineNo AS LineNo
FROM OrderFormDetail D
INNER JOIN MediInfo M ON M.MediID = D.MediID
LEFT JOIN MediClass C ON C.ClassID = M.ClassID
LEFT JOIN MediUnit U ON U.UnitID = D.UnitID
LEFT JOIN Factory F ON F.FactoryID = M.FactID
LEFT JOIN baserate BR ON BR.MediId = D.MediID;
)SQL";

// The stored layout of the order print-out ("进货订货单"): its style row and
// one row per column, as the report setup window edits them.
void seedOrderLayout(Connection &c)
{
    // Every entry is one column of the print-out in its printed order, written under the layout
    // name that the order print-out is stored by.
    PrintLayoutServer::writeLayoutRows(c, QStringLiteral("进货订货单"), {{"药品编码", 1134, "左", "S"}, {"药品名称", 2268, "左", "S"}, {"药品类别", 1134, "左", "N"},
                        {"单位", 567, "中", "Y"},      {"单价", 851, "右", "Y"},      {"数量", 851, "右", "Y"},
                        {"小计金额", 1134, "右", "Y"}, {"规格", 1134, "左", "Y"},    {"生产厂商", 1701, "左", "Y"},
                        {"包装", 567, "左", "N"},      {"件数", 567, "右", "N"},      {"自定义编码", 851, "左", "N"},
                        {"备注", 1134, "左", "Y"}});
}


// The header row of an order for a change, locked until the caller commits;
// an invalid variant when the order does not exist.
Procedures::BillHeaderState lockedHeader(Connection &c, const QString &formNo)
{
    // Callers open their Transaction first and then read exists and checked from the state
    // returned here. The lock keeps both answers true until they commit, so a check at another
    // workstation cannot slip in between the test and the write.
    return Procedures::billHeader(c, QStringLiteral("OrderForm"), QStringLiteral("OrderFormNO"), formNo);
}

// Takes the state from lockedHeader, so it has to run inside the same transaction.
// hsp_OrderFormAdd also passes the state of an order that does not exist yet and then inserts it,
// so a missing header must get through here.
void refuseChecked(const Procedures::BillHeaderState &s)
{
    Procedures::refuseChecked(s, QStringLiteral("此订单已经复核，不能修改！"));
}

// The header amount is always the sum of the line amounts.
void updateOrderMoney(Connection &c, const QString &formNo)
{
    // Reads all lines again instead of adding the new one to the old amount, so the header cannot
    // drift away from its lines. It runs in the caller's transaction: line and amount are
    // committed together.
    const RowSet rs = c.query(QStringLiteral("SELECT OrderPrice, Quantity FROM OrderFormDetail WHERE OrderFormNO = ?"),
                              {formNo});
    Money sum;
    // The stored counts become Money before they are multiplied. A price of 25000 and a quantity
    // of 30000 mean 2.5 and 3, which gives 7.5, stored as 75000; the raw product would be 10000
    // times too large.
    for (int r = 0; r < rs.count(); ++r)
        sum += Money::lineAmount(Money::fromStored(rs.value(r, 0)), Money::fromStored(rs.value(r, 1)));
    c.exec(QStringLiteral("UPDATE OrderForm SET OrderMoney = ? WHERE OrderFormNO = ?"), {sum.toStored(), formNo});
}

// hsp_OrderFormAdd(@OrderFormNo, @GHSID, @OrderDate, @OrderMoney, @UserID,
// @Memo, @NewEdit, @WithTrans). NewEdit 1 writes a new header; 0 rewrites the
// header of the number and drops its lines (they are written again), and
// creates the header when it is missing. A checked order is never rewritten.
ProcResult hsp_OrderFormAdd(Connection &c, QVariantList &args)
{
    // Arguments are read by position, in the order of the OrderFormAdd command below. The amount
    // at position 3 is not read: the header starts at 0 and grows with its lines.
    const QString formNo = Procedures::argText(args, 0).trimmed();
    const QString ghsId = Procedures::argText(args, 1).trimmed();
    const QDateTime orderDate = args.value(2).toDateTime();
    // UserID and Memo are NOT NULL columns, so a missing text has to reach the statements as ''
    // and not as NULL.
    const QString userId = Procedures::emptyText(Procedures::argText(args, 4).trimmed());
    const QString memo = Procedures::emptyText(Procedures::argText(args, 5).trimmed());
    // Only 1 means a new order. A missing or unreadable value becomes 0 and takes the rewriting
    // path.
    const int newEdit = args.value(6).toInt();
    if (formNo.isEmpty())
        throw DbError(QStringLiteral("订单号不能为空！"));
    // Opened before the first lock, because the supplier and header locks have to last until the
    // commit. Each refusal below throws before the commit is reached.
    Transaction t(c);
    // Throws for an empty or unknown supplier, so no order is written for one. The supplier is
    // locked before the order header.
    PurchasingServer::lockSupplier(c, ghsId);
    const Procedures::BillHeaderState head = lockedHeader(c, formNo);
    // Tested before refuseChecked, so a new order whose number belongs to a checked one is told
    // that the number exists, not that the order is closed.
    if (newEdit == 1 && head.exists)
        throw DbError(QStringLiteral("订单号[%1]已经存在。").arg(formNo));
    refuseChecked(head);
    if (head.exists) {
        // The old lines must go first: hsp_OrderFormDetailAdd refuses a drug that is already on
        // the order and numbers a line by counting those present. With no lines left, the amount
        // goes back to 0 in the next statement.
        c.exec(QStringLiteral("DELETE FROM OrderFormDetail WHERE OrderFormNO = ?"), {formNo});
        // CreateDate is left alone, so a rewritten order keeps its day and its place in the
        // Lsp_BrowOrderForm list.
        c.exec(QStringLiteral("UPDATE OrderForm SET GHSID = ?, OrderDate = ?, OrderMoney = 0, UserID = ?, Memo = ? "
                              "WHERE OrderFormNO = ?"),
               {ghsId, orderDate, userId, memo, formNo});
    } else {
        // CheckerID starts as '' because hsp_OrderFormCheck looks for exactly that value when it
        // stamps. CreateDate comes from the server's clock, not from the workstation.
        c.exec(QStringLiteral("INSERT INTO OrderForm (OrderFormNO, GHSID, OrderMoney, OrderDate, CreateDate, Memo, UserID, "
                              "CheckerID, JHFormNo) VALUES (?, ?, 0, ?, ?, ?, ?, '', '')"),
               {formNo, ghsId, orderDate, c.serverNow(), memo, userId});
    }
    // At this point the order has a header and no lines; hsp_OrderFormDetailAdd is then called
    // once per line.
    t.commit();
    return ProcResult::ok(0);
}

// hsp_OrderFormDetailAdd(@OrderFormNo, @MediID, @UnitID, @OrderPrice,
// @Quantity, @UserID, @WithTrans, @Memo[, @FreeAllowed]): one line, after the
// lines before it. An arrival notice written from a receipt passes
// @FreeAllowed 1: its free goods come at price 0.
ProcResult hsp_OrderFormDetailAdd(Connection &c, QVariantList &args)
{
    const QString formNo = Procedures::argText(args, 0).trimmed();
    const QString mediId = Procedures::argText(args, 1).trimmed();
    const QString unitId = Procedures::argText(args, 2).trimmed();
    const Money price = Procedures::argMoney(args, 3);
    const Money quantity = Procedures::argMoney(args, 4);
    const QString memo = Procedures::emptyText(Procedures::argText(args, 7).trimmed());
    // The ninth argument is optional. Callers that pass eight get the strict rule, where a price
    // of 0 is refused.
    const bool freeAllowed = args.size() > 8 && args[8].toInt() == 1;
    Transaction t(c);
    // The header lock also makes two additions to one order wait for each other. The duplicate
    // test, the line number and the new amount below depend on that.
    const Procedures::BillHeaderState head = lockedHeader(c, formNo);
    if (!head.exists)
        throw DbError(QStringLiteral("订单号为[%1]的订单不存在。").arg(formNo));
    refuseChecked(head);
    if (!c.scalar(QStringLiteral("SELECT MediID FROM MediInfo WHERE MediID = ?"), {mediId}).isValid())
        throw DbError(QStringLiteral("药品编码为[%1]的药品不存在。").arg(mediId));
    // The unit must belong to the drug's own packaging rule. A drug without a rule finds no row in
    // the join and is refused with the same message.
    if (!c.scalar(QStringLiteral("SELECT D.UnitID FROM MediInfo M INNER JOIN UnitConvertDetail D "
                                 "ON D.UnitConvertId = M.UnitConvertID WHERE M.MediID = ? AND D.UnitID = ?"),
                  {mediId, unitId})
             .isValid())
        throw DbError(QStringLiteral("药品[%1]没有单位[%2]。").arg(mediId, unitId));
    // A negative price is refused in any case. A price of exactly 0 passes only with the free
    // goods flag set.
    if (price < Money() || (price.isZero() && !freeAllowed))
        throw DbError(QStringLiteral("订货价不能小于等于0！！"));
    // The free goods flag does not loosen this: a line at price 0 still needs a quantity above 0.
    if (quantity <= Money())
        throw DbError(QStringLiteral("订货数量不能小于等于0！！"));
    // The table's key is order and drug without the unit, so the same drug in a second unit is
    // refused too. Testing first gives a readable message instead of a key error from the
    // database.
    if (c.scalar(QStringLiteral("SELECT MediID FROM OrderFormDetail WHERE OrderFormNO = ? AND MediID = ?"), {formNo, mediId})
            .isValid())
        throw DbError(QStringLiteral("药品[%1]在订单中重复。").arg(mediId));
    // With three lines present the new one gets number 4. This holds because hsp_OrderFormAdd
    // drops the lines all together; removing a single line would let the count give a number
    // already in use.
    const int lineNo =
        c.scalar(QStringLiteral("SELECT COUNT(*) FROM OrderFormDetail WHERE OrderFormNO = ?"), {formNo}).toInt() + 1;
    c.exec(QStringLiteral("INSERT INTO OrderFormDetail (OrderFormNO, MediID, UnitID, OrderPrice, Quantity, Memo, LineNo) "
                          "VALUES (?, ?, ?, ?, ?, ?, ?)"),
           {formNo, mediId, unitId, price.toStored(), quantity.toStored(), memo, lineNo});
    // Must follow the insert, so that the new line is in the sum, and precede the commit.
    updateOrderMoney(c, formNo);
    t.commit();
    return ProcResult::ok(0);
}

// hsp_OrderFormCheck(@OrderFormNo, @UserID, @WithTrans): stamps the checker.
// A second check, an order without lines or a missing order is refused.
ProcResult hsp_OrderFormCheck(Connection &c, QVariantList &args)
{
    const QString formNo = Procedures::argText(args, 0).trimmed();
    const QString userId = Procedures::argText(args, 1).trimmed();
    // An empty CheckerID is what marks an order as unchecked, so stamping an empty user would
    // leave the order open.
    if (userId.isEmpty())
        throw DbError(QStringLiteral("复核人不能为空。"));
    Transaction t(c);
    const Procedures::BillHeaderState head = lockedHeader(c, formNo);
    if (!head.exists)
        throw DbError(QStringLiteral("订单号为[%1]的订单不存在。").arg(formNo));
    // Has its own message instead of refuseChecked, whose text speaks of changing the order.
    if (head.checked)
        throw DbError(QStringLiteral("此订单已经复核！"));
    // One line is enough, so the query only asks whether any drug is found for the order.
    if (!c.scalar(QStringLiteral("SELECT MediID FROM OrderFormDetail WHERE OrderFormNO = ?"), {formNo}).isValid())
        throw DbError(QStringLiteral("订单中没有药品，不能复核！"));
    // Guarded again by the checker, so two checkers at once stamp once.
    const int n = c.exec(QStringLiteral("UPDATE OrderForm SET CheckerID = ?, CheckDate = ? "
                                        "WHERE OrderFormNO = ? AND CheckerID = ''"),
                         {userId, c.serverNow(), formNo});
    // Zero rows means that the checker was no longer empty; the throw comes before the commit.
    if (n != 1)
        throw DbError(QStringLiteral("此订单已经复核！"));
    t.commit();
    return ProcResult::ok(0);
}

// hsp_RPTGspJhbyOrderReport(@OrderFormNo): the arrival notice of an order in
// the columns of the receipt's acceptance record; the quantity is the one
// ordered, the arrival date the order's due date.
ProcResult hsp_RPTGspJhbyOrderReport(Connection &c, QVariantList &args)
{
    // The left joins keep a line whose factory, supplier, unit or user is not found, and supplier,
    // unit and user then show their bare codes. An order without lines gives no rows.
    const RowSet rs = c.query(
        QStringLiteral("SELECT F.OrderFormNO, F.CreateDate, F.OrderDate, M.MediName, M.Spec, COALESCE(FA.FactoryName, ''), "
                       "COALESCE(G.GHSName, F.GHSID), COALESCE(U.UnitName, D.UnitID), D.Quantity, "
                       "COALESCE(US.UserName, F.UserID), D.Memo "
                       "FROM OrderFormDetail D INNER JOIN OrderForm F ON F.OrderFormNO = D.OrderFormNO "
                       "INNER JOIN MediInfo M ON M.MediID = D.MediID LEFT JOIN Factory FA ON FA.FactoryID = M.FactID "
                       "LEFT JOIN GHS G ON G.GHSID = F.GHSID LEFT JOIN MediUnit U ON U.UnitID = D.UnitID "
                       "LEFT JOIN Users US ON US.UserID = F.UserID WHERE D.OrderFormNO = ? ORDER BY D.MediID"),
        {Procedures::argText(args, 0).trimmed()});
    QVector<QVector<QVariant>> rows;
    // A NULL date becomes an invalid QDate, whose text is empty, so the cell stays blank.
    auto day = [](const QVariant &v) { return v.toDate().toString(QStringLiteral("yyyy-MM-dd")); };
    // The values pair by position with the sixteen headings below. The empty texts stand under
    // batch number, expiry, quality, conclusion and inspector, which an order does not hold. A
    // quantity stored as 125000 shows as 12.500.
    for (int i = 0; i < rs.count(); ++i)
        rows << QVector<QVariant>{rs.value(i, 0), day(rs.value(i, 1)), day(rs.value(i, 2)), rs.value(i, 3),
                                  rs.value(i, 4), rs.value(i, 5), rs.value(i, 6), QString(), QString(), rs.value(i, 7),
                                  Money::fromStored(rs.value(i, 8)).toString(3), QString(), QString(), QString(),
                                  rs.value(i, 9), rs.value(i, 10)};
    return ProcResult::withRows(RowSet({QStringLiteral("进货单号"), QStringLiteral("入库日期"), QStringLiteral("到货日期"),
                                        QStringLiteral("药品名称"), QStringLiteral("规格"), QStringLiteral("生产厂家"),
                                        QStringLiteral("供货单位"), QStringLiteral("批号"), QStringLiteral("有效期"),
                                        QStringLiteral("单位"), QStringLiteral("数量"), QStringLiteral("质量状况"),
                                        QStringLiteral("验收结论"), QStringLiteral("验收人"), QStringLiteral("采购员"),
                                        QStringLiteral("备注")},
                                       rows));
}

// Lsp_BrowOrderForm: the orders, newest first, number in the first column.
ProcResult Lsp_BrowOrderForm(Connection &c, QVariantList &)
{
    // Joining texts with a NULL gives NULL, so a supplier or user that is not found falls back to
    // the bare code. The order number settles the sequence of orders with the same CreateDate.
    const RowSet rs = c.query(QStringLiteral(
        "SELECT F.OrderFormNO, COALESCE(TRIM(G.GHSID) || '-' || TRIM(G.GHSName), F.GHSID) AS GHS, F.OrderMoney, "
        "F.CreateDate, F.OrderDate, COALESCE(TRIM(U.UserID) || '-' || TRIM(U.UserName), F.UserID) AS Users "
        "FROM OrderForm F LEFT JOIN GHS G ON G.GHSID = F.GHSID LEFT JOIN Users U ON U.UserID = F.UserID "
        "ORDER BY F.CreateDate DESC, F.OrderFormNO DESC"));
    QVector<QVector<QVariant>> rows;
    // The amount goes out as a Money value, while the two dates are already turned to text.
    for (int r = 0; r < rs.count(); ++r)
        rows << QVector<QVariant>{rs.value(r, 0), rs.value(r, 1), QVariant::fromValue(Money::fromStored(rs.value(r, 2))),
                                  rs.value(r, 3).toDate().toString(QStringLiteral("yyyy-MM-dd")),
                                  rs.value(r, 4).toDate().toString(QStringLiteral("yyyy-MM-dd")), rs.value(r, 5)};
    return ProcResult::withRows(RowSet({QStringLiteral("单据号"), QStringLiteral("供货商"), QStringLiteral("订货金额"),
                                        QStringLiteral("日期"), QStringLiteral("有效日期"), QStringLiteral("操作员")},
                                       rows));
}
}

// Needs registerOrderSchema before it: that adds step 1 of "orders", whose tables the view of step
// 2 reads. The layout tables must be registered earlier as well, since step 3 writes rows into
// them.
void PurchasingServer::registerOrders()
{
    Migrations::add(QStringLiteral("orders"), 2, QString::fromUtf8(OrderViewsV2));
    Migrations::add(QStringLiteral("orders"), 3, seedOrderLayout);
    Procedures::add(QStringLiteral("hsp_OrderFormAdd"), hsp_OrderFormAdd);
    Procedures::add(QStringLiteral("hsp_OrderFormDetailAdd"), hsp_OrderFormDetailAdd);
    Procedures::add(QStringLiteral("hsp_OrderFormCheck"), hsp_OrderFormCheck);
    Procedures::add(QStringLiteral("Lsp_BrowOrderForm"), Lsp_BrowOrderForm);
    Procedures::add(QStringLiteral("hsp_RPTGspJhbyOrderReport"), hsp_RPTGspJhbyOrderReport);

    const CmdParam formNo{QStringLiteral("OrderFormNo"), ParamType::Text, 20};
    // The parameter order is the contract with hsp_OrderFormAdd, which reads by index: NewEdit,
    // for example, must stay the seventh, at index 6.
    DataEnv::addCommand({QStringLiteral("OrderFormAdd"), CmdKind::Procedure, QStringLiteral("hsp_OrderFormAdd"),
                         {formNo,
                          {QStringLiteral("GHSID"), ParamType::Text, 10},
                          {QStringLiteral("OrderDate"), ParamType::DateTime},
                          {QStringLiteral("OrderMoney"), ParamType::Money},
                          {QStringLiteral("UserID"), ParamType::Text, 10},
                          {QStringLiteral("Memo"), ParamType::Text, 200},
                          {QStringLiteral("NewEdit"), ParamType::Int},
                          {QStringLiteral("WithTrans"), ParamType::Int}},
                         false});
    DataEnv::addCommand({QStringLiteral("OrderFormCheck"), CmdKind::Procedure, QStringLiteral("hsp_OrderFormCheck"),
                         {formNo, {QStringLiteral("UserID"), ParamType::Text, 10}, {QStringLiteral("WithTrans"), ParamType::Int}},
                         false});
    // CheckerID and JHFormNo come back as stored, so the reader can tell from them whether the
    // order is checked and whether a receipt has taken it over.
    DataEnv::addCommand({QStringLiteral("LoadOrderForm"), CmdKind::Select,
                         QStringLiteral("SELECT F.OrderFormNO AS OrderFormNo, "
                                        "COALESCE(TRIM(G.GHSID) || '-' || TRIM(G.GHSName), F.GHSID) AS GHS, F.OrderMoney, "
                                        "F.OrderDate, F.CreateDate, F.Memo, "
                                        "COALESCE(TRIM(U.UserID) || '-' || TRIM(U.UserName), F.UserID) AS Users, "
                                        "F.CheckerID, F.JHFormNo "
                                        "FROM OrderForm F LEFT JOIN GHS G ON G.GHSID = F.GHSID "
                                        "LEFT JOIN Users U ON U.UserID = F.UserID WHERE F.OrderFormNO = ?"),
                         {formNo}, true});
    // Quantity and OrderPrice are selected as the stored counts of ten-thousandths. Lines come by
    // drug code, not by LineNo, as in the arrival notice.
    DataEnv::addCommand({QStringLiteral("LoadOrderFormDetail"), CmdKind::Select,
                         QStringLiteral("SELECT D.OrderFormNO, D.MediID, M.MediName, "
                                        "COALESCE(TRIM(C.ClassID) || '-' || TRIM(C.ClassName), '') AS MediClass, "
                                        "COALESCE(TRIM(U.UnitID) || '-' || TRIM(U.UnitName), D.UnitID) AS Unit, M.Spec, "
                                        "D.Quantity, D.OrderPrice, "
                                        "COALESCE(TRIM(F.FactoryID) || '-' || TRIM(F.FactoryName), '') AS Factory, D.Memo "
                                        "FROM OrderFormDetail D INNER JOIN MediInfo M ON M.MediID = D.MediID "
                                        "LEFT JOIN MediClass C ON C.ClassID = M.ClassID "
                                        "LEFT JOIN MediUnit U ON U.UnitID = D.UnitID "
                                        "LEFT JOIN Factory F ON F.FactoryID = M.FactID "
                                        "WHERE D.OrderFormNO = ? ORDER BY D.MediID"),
                         {formNo}, true});
}
