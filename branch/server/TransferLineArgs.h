#pragma once
// The arguments a transfer line and a confirmation line share, read and
// checked one way for both writers: from the drug code on, both take the
// same arguments in the same order.
#include "Connection.h"
#include "DbError.h"
#include "Money.h"
#include "Procedures.h"
#include "RowSet.h"
#include "StockLedger.h"

#include <QString>
#include <QVariantList>

struct TransferLineArgs {
    QString mediId;
    QString batchNo;
    QString unitId;
    Money quantity;
    QString operId;
    Money salePrice;
    Money batchPrice;
    Money costPrice;
    QString usefulDate;
    QString stockId;
    QString fromStockId;
};

// Reads the line from `first` (the drug code) on, the operator two after the
// quantity, and refuses a missing drug, a bound drug when `refuseBound`, a
// batch-kept drug without a batch, a quantity not above 0 and a negative price.
inline TransferLineArgs readTransferLine(Connection &c, const QVariantList &args, int first, bool refuseBound)
{
    using Procedures::argMoney;
    using Procedures::argText;
    TransferLineArgs l;
    l.mediId = argText(args, first).trimmed();
    l.batchNo = argText(args, first + 1).trimmed();
    l.unitId = argText(args, first + 2).trimmed();
    l.quantity = argMoney(args, first + 3);
    l.operId = argText(args, first + 5).trimmed();
    l.salePrice = argMoney(args, first + 6);
    l.batchPrice = argMoney(args, first + 7);
    l.costPrice = argMoney(args, first + 8);
    l.usefulDate = argText(args, first + 9).trimmed();
    l.stockId = argText(args, first + 10).trimmed();
    l.fromStockId = argText(args, first + 11).trimmed();

    if (l.mediId.isEmpty())
        throw DbError(QStringLiteral("药品编码不能为空！！"));
    const RowSet medi = c.query(QStringLiteral("SELECT BatchSale, IsBind FROM MediInfo WHERE MediID = ?"), {l.mediId});
    if (medi.isEmpty())
        throw DbError(QStringLiteral("药品编码为[%1]的药品不存在。").arg(l.mediId));
    if (refuseBound && medi.value(0, 1).toInt() == 1)
        throw DbError(QStringLiteral("不能对捆绑药品进行调拨！！"));
    if (medi.value(0, 0).toInt() > 0 && l.batchNo.isEmpty())
        throw DbError(QStringLiteral("请输入药品批号！！"));
    if (l.quantity <= Money())
        throw DbError(QStringLiteral("调拨数量必须大于0..."));
    if (l.salePrice < Money() || l.batchPrice < Money() || l.costPrice < Money())
        throw DbError(QStringLiteral("药品[%1]的价格不能小于0！！").arg(l.mediId));
    return l;
}

// Refuses a quantity that is not a whole number of the drug's smallest units
// (0.9583 盒 of a 120-片 box is 114.996 片): no bill books part of a 片.
inline void requireWholeMin(const QString &mediId, Money quantity, const QString &unitId, Money minQty)
{
    if (minQty.raw() % Money::Scale != 0)
        throw DbError(QStringLiteral("药品[%1]的数量%2(%3)折合最小单位%4，不是整数，请按最小单位输入数量！")
                          .arg(mediId, quantity.toPlainString(), unitId, minQty.toPlainString()));
}

// The line's quantity in smallest, base and largest units; refuses a unit
// the drug does not have and a quantity of part of a smallest unit.
struct TransferLineQty {
    Money minQty;
    Money baseQty;
    Money maxQty;
};

inline TransferLineQty transferLineQty(Connection &c, const TransferLineArgs &l)
{
    StockLedger ledger(c);
    const PackRule &rule = ledger.rule(l.mediId);
    const int level = rule.indexOf(l.unitId);
    if (level < 0)
        throw DbError(QStringLiteral("药品[%1]没有单位[%2]。").arg(l.mediId, l.unitId));
    TransferLineQty q;
    q.minQty = rule.toMin(l.quantity, level);
    requireWholeMin(l.mediId, l.quantity, l.unitId, q.minQty);
    q.baseQty = rule.fromMin(q.minQty, rule.indexOf(StockLedgerTypes::UnitLevel::Base));
    q.maxQty = rule.fromMin(q.minQty, rule.levelCount() - 1);
    return q;
}
