// Wholesale orders on the database side: the header and line writers, the
// check that confirms an order, the browse list and the stock figure of the
// order window.
//
// Rules kept here rather than trusted to the window:
//  * a checked order is final: the writers and a second check refuse it (the
//    header is locked first; the checker is stamped by one guarded UPDATE);
//  * `OrderMoney` is the sum of the stored line amounts (Money::lineAmount of
//    each line's price and quantity), whatever amount the caller passes;
//  * a line needs a price and a quantity above 0, a unit of the drug's
//    packaging rule, and names its drug once per order; the valid-until date
//    is not before the server's date;
//  * the operator's rights (save 22, check 23) are tested again here;
//  * an order books no stock.
#include "DbError.h"
#include "Money.h"
#include "Procedures.h"
#include "StockLedger.h"
#include "UseList.h"
#include "ShellServer.h"
#include "WholesaleBills.h"
#include "WholesaleServer.h"

#include <QDate>
#include <QDateTime>

namespace {
using Procedures::argInt;
using Procedures::argMoney;
using Procedures::argText;
const auto nn = Procedures::emptyText;

constexpr int RightSave = 22;
constexpr int RightCheck = 23;

const WholesaleBills::BillTable &orderTable()
{
    static const WholesaleBills::BillTable t{QStringLiteral("BSOrderForm"), QStringLiteral("BSOrderFormNo"),
                                             QStringLiteral("BSOrderFormDetail"), QStringLiteral("BSOrderFormNO"),
                                             QStringLiteral("批发订单")};
    return t;
}

// A date argument given as a date or as a "yyyy-MM-dd" text; invalid when it is neither.
QDate argDate(const QVariantList &args, int i)
{
    if (i >= args.size())
        return QDate();
    const QVariant &v = args.at(i);
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate();
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().date();
    return QDate::fromString(v.toString().trimmed().left(10), QStringLiteral("yyyy-MM-dd"));
}

// hsp_BSOrderFormAdd(@BSOrderFormNo, @ClientID, @OrderDate, @OrderMoney,
// @Memo, @NewEdit, @WithTrans, @UserID). NewEdit 1 creates the order; 0
// rewrites it (its lines removed: the lines that follow are the whole order)
// and creates the header when missing. The amount starts at 0 and grows with
// every line written.
ProcResult hsp_BSOrderFormAdd(Connection &c, QVariantList &args)
{
    const QString formNo = argText(args, 0).trimmed();
    const QString clientId = argText(args, 1).trimmed();
    const QDate orderDate = argDate(args, 2);
    const QString memo = argText(args, 4).trimmed();
    const int newEdit = argInt(args, 5);
    const QString userId = argText(args, 7).trimmed();

    if (formNo.isEmpty())
        throw DbError(QStringLiteral("订货单号不能为空。"));
    if (clientId.isEmpty())
        throw DbError(QStringLiteral("请先选择批发客户！！"));
    ShellServer::requireRight(c, userId, RightSave);
    if (!orderDate.isValid())
        throw DbError(QStringLiteral("订货单有效日期无效。"));

    Transaction t(c);
    const QDateTime now = c.serverNow();
    if (orderDate < now.date())
        throw DbError(QStringLiteral("订货单有效日期不能小于订货日期！！"));
    if (!UseList::lockForUse(c, QStringLiteral("ClientID"), QStringLiteral("Client"), clientId))
        throw DbError(QStringLiteral("客户编码为[%1]的客户不存在。").arg(clientId));
    const bool exists = WholesaleBills::lockOpenHeader(c, orderTable(), formNo);
    if (exists && newEdit == 1)
        throw DbError(QStringLiteral("订货单号[%1]已经存在。").arg(formNo));
    if (exists) {
        c.exec(QStringLiteral("DELETE FROM BSOrderFormDetail WHERE BSOrderFormNO = ?"), {formNo});
        c.exec(QStringLiteral("UPDATE BSOrderForm SET ClientID = ?, OrderDate = ?, OrderMoney = 0, Memo = ?, UserID = ? "
                              "WHERE BSOrderFormNo = ?"),
               {clientId, orderDate, nn(memo), nn(userId), formNo});
    } else {
        c.exec(QStringLiteral("INSERT INTO BSOrderForm (BSOrderFormNo, ClientID, OrderDate, OrderMoney, Memo, UserID, "
                              "CreateDate, CheckerID, BSSaleFormNo) VALUES (?, ?, ?, 0, ?, ?, ?, '', '')"),
               {formNo, clientId, orderDate, nn(memo), nn(userId), now});
    }
    t.commit();
    return ProcResult::ok(0);
}

// hsp_BSOrderFormDetailAdd(@BSOrderFormNo, @MediID, @UnitID, @OrderPrice,
// @OrderQuan, @WithTrans, @UserID, @Batchno).
ProcResult hsp_BSOrderFormDetailAdd(Connection &c, QVariantList &args)
{
    const QString formNo = argText(args, 0).trimmed();
    const QString mediId = argText(args, 1).trimmed();
    const QString unitId = argText(args, 2).trimmed();
    const Money price = argMoney(args, 3);
    const Money quantity = argMoney(args, 4);
    const QString userId = argText(args, 6).trimmed();
    const QString batchNo = argText(args, 7).trimmed();

    ShellServer::requireRight(c, userId, RightSave);
    if (mediId.isEmpty())
        throw DbError(QStringLiteral("药品编码不能为空！！"));
    if (!c.scalar(QStringLiteral("SELECT MediID FROM MediInfo WHERE MediID = ?"), {mediId}).isValid())
        throw DbError(QStringLiteral("药品编码为[%1]的药品不存在。").arg(mediId));
    if (price <= Money())
        throw DbError(QStringLiteral("订货价不能小于等于0！！"));
    if (quantity <= Money())
        throw DbError(QStringLiteral("订货数量不能小于等于0！！"));
    StockLedger ledger(c);
    if (ledger.rule(mediId).indexOf(unitId) < 0)
        throw DbError(QStringLiteral("此药品没有此单位信息..."));
    const Money amount = Money::lineAmount(price, quantity);

    Transaction t(c);
    if (!WholesaleBills::lockOpenHeader(c, orderTable(), formNo))
        throw DbError(QStringLiteral("批发订单[%1]不存在。").arg(formNo));
    // One line a drug, whatever its batch.
    if (c.scalar(QStringLiteral("SELECT MediID FROM BSOrderFormDetail WHERE BSOrderFormNO = ? AND MediID = ?"), {formNo, mediId})
            .isValid())
        throw DbError(QStringLiteral("药品编码为‘%1’的药品已存在，请重新输入！！").arg(mediId));
    c.exec(QStringLiteral("INSERT INTO BSOrderFormDetail (BSOrderFormNO, MediID, UnitID, OrderPrice, OrderQuan, Amount, "
                          "Batchno, UserID) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
           {formNo, mediId, unitId, price.toStored(), quantity.toStored(), amount.toStored(), nn(batchNo), nn(userId)});
    c.exec(QStringLiteral("UPDATE BSOrderForm SET OrderMoney = OrderMoney + ? WHERE BSOrderFormNo = ?"),
           {amount.toStored(), formNo});
    t.commit();
    return ProcResult::ok(0);
}

// hsp_BSOrderFormCheck(@BSOrderFormNo, @UserID, @WithTrans): stamps the
// checker on an unchecked order with lines; books nothing.
ProcResult hsp_BSOrderFormCheck(Connection &c, QVariantList &args)
{
    const QString formNo = argText(args, 0).trimmed();
    const QString userId = argText(args, 1).trimmed();
    ShellServer::requireRight(c, userId, RightCheck);

    Transaction t(c);
    WholesaleBills::stampChecker(c, orderTable(), formNo, userId, c.serverNow());
    if (!c.scalar(QStringLiteral("SELECT MediID FROM BSOrderFormDetail WHERE BSOrderFormNO = ? LIMIT 1"), {formNo}).isValid())
        throw DbError(QStringLiteral("批发订单[%1]没有药品明细。").arg(formNo));
    // The header keeps the stored lines' sum.
    c.exec(QStringLiteral("UPDATE BSOrderForm SET OrderMoney = (SELECT COALESCE(SUM(Amount), 0) FROM BSOrderFormDetail "
                          "WHERE BSOrderFormNO = ?) WHERE BSOrderFormNo = ?"),
           {formNo, formNo});
    t.commit();
    return ProcResult::ok(0);
}

// Lsp_BrowBSOrderForm: the orders for the browse list, newest first.
ProcResult Lsp_BrowBSOrderForm(Connection &c, QVariantList &)
{
    const RowSet rs = c.query(QStringLiteral(
        "SELECT F.BSOrderFormNo, COALESCE(C.ClientName, F.ClientID) AS ClientName, F.OrderMoney, F.CreateDate, F.OrderDate, "
        "F.UserID, F.CheckerID FROM BSOrderForm F LEFT JOIN Client C ON C.ClientID = F.ClientID "
        "ORDER BY F.CreateDate DESC, F.BSOrderFormNo DESC"));
    QVector<QVector<QVariant>> rows;
    rows.reserve(rs.count());
    for (int i = 0; i < rs.count(); ++i)
        rows.push_back({rs.value(i, 0), rs.value(i, 1), QVariant::fromValue(Money::fromStored(rs.value(i, 2))),
                        rs.value(i, 3).toDateTime().toString(QStringLiteral("yyyy-MM-dd")),
                        rs.value(i, 4).toDate().toString(QStringLiteral("yyyy-MM-dd")), rs.value(i, 5),
                        rs.value(i, 6).toString().trimmed().isEmpty() ? QStringLiteral("未复核") : QStringLiteral("已复核")});
    return ProcResult::withRows(RowSet({QStringLiteral("单据号"), QStringLiteral("客户"), QStringLiteral("订货金额"),
                                        QStringLiteral("日期"), QStringLiteral("有效日期"), QStringLiteral("操作员"),
                                        QStringLiteral("状态")},
                                       rows));
}

// Hsp_GetMedidQuanByStock(@MediID, @BatchNo): the batch of the drug over all
// rooms, in the drug's default unit; "quantity" is null when no room holds it.
ProcResult Hsp_GetMedidQuanByStock(Connection &c, QVariantList &args)
{
    const QString mediId = argText(args, 0).trimmed();
    const QString batchNo = argText(args, 1).trimmed();
    const QVariant minQty = c.scalar(QStringLiteral("SELECT SUM(MinConvert) FROM Stock WHERE MediID = ? AND BatchNo = ?"),
                                     {mediId, nn(batchNo)});
    QVariant quantity;
    if (minQty.isValid() && !minQty.isNull()) {
        StockLedger ledger(c);
        const PackRule &rule = ledger.rule(mediId);
        const QString defaultUnit
            = c.scalar(QStringLiteral("SELECT DefaultUnit FROM MediInfo WHERE MediID = ?"), {mediId}).toString().trimmed();
        int level = rule.indexOf(defaultUnit);
        if (level < 0)
            level = rule.indexOf(StockLedgerTypes::UnitLevel::Base);
        quantity = rule.fromMin(Money::fromStored(minQty), level).toStored();
    }
    return ProcResult::withRows(RowSet({QStringLiteral("quantity")}, {{quantity}}));
}
}

void OrderServer::registerProcedures()
{
    Procedures::add(QStringLiteral("hsp_BSOrderFormAdd"), hsp_BSOrderFormAdd);
    Procedures::add(QStringLiteral("hsp_BSOrderFormDetailAdd"), hsp_BSOrderFormDetailAdd);
    Procedures::add(QStringLiteral("hsp_BSOrderFormCheck"), hsp_BSOrderFormCheck);
    Procedures::add(QStringLiteral("Lsp_BrowBSOrderForm"), Lsp_BrowBSOrderForm);
    Procedures::add(QStringLiteral("Hsp_GetMedidQuanByStock"), Hsp_GetMedidQuanByStock);
}
