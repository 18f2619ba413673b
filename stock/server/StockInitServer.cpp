// Opening stock on the database side: the list, the stock-use test, and the
// procedures that store or remove one opening row. The key's stock follows
// the opening quantity through the ledger, booked as opening stock (kind 0),
// in the same transaction as the row; once anything else has been booked the
// opening stock can no longer change.
//
// Another workstation may book the same key while an opening row is saved. A
// save therefore locks the opening row and then the key's stock row (the
// order every opening-stock path keeps) before it asks "in use?": a booking of
// the key either went first and is seen, or waits for the save. And a save
// books only the change of its opening row, never "stock := opening", so a
// booking of another key that the test cannot see is never undone.
#include "BillKinds.h"
#include "DataEnv.h"
#include "DbError.h"
#include "Procedures.h"
#include "StockLedger.h"
#include "Stocktaking.h"

#include <QDate>

namespace {
const QString InUseText = QStringLiteral("已有使用数据不能对期初库存进行修改！");

// The columns of the list, in its order; the numeric ones are amounts.
const char *const BrowSql =
    "SELECT 库房编码, 药品编码, 药品名称, 药品批号, 规格, 单位, 生产厂商, 成本价, 数量, 成本金额, 有效日期, "
    "助记符1, 助记符2, 商品码, 生产厂商助记符 FROM vBrowInitStock ORDER BY StockID, 药品编码, 药品批号";

bool stockUsed(Connection &c)
{
    return c.scalar(QStringLiteral("SELECT 1 FROM StockBooking WHERE BillKind <> ? LIMIT 1"), {BillKinds::OpeningStock})
        .isValid();
}

ProcResult hsp_TestStockUseData(Connection &c, QVariantList &)
{
    return ProcResult::ok(stockUsed(c) ? 1 : 0);
}

ProcResult Lsp_BrowInitStock(Connection &c, QVariantList &)
{
    return ProcResult::withRows(Stocktaking::withAmounts(c.query(QString::fromUtf8(BrowSql)),
                                                         {QStringLiteral("成本价"), QStringLiteral("数量"),
                                                          QStringLiteral("成本金额")}));
}

// A key argument as the tables hold it: trimmed, empty rather than null.
QString keyArg(const QVariantList &args, int i)
{
    const QString t = Procedures::argText(args, i).trimmed();
    return t.isNull() ? QStringLiteral("") : t;
}

QDate dateOf(const QVariant &v)
{
    QDate d = v.toDate();
    if (!d.isValid())
        d = QDate::fromString(v.toString().left(10), QStringLiteral("yyyy-MM-dd"));
    return d;
}

// Locks the key's opening row (read back: unit and quantity, empty without a
// row) and then its stock row, and refuses once stock is in use.
RowSet lockKey(Connection &c, const QString &stockId, const QString &mediId, const QString &batchNo)
{
    const QString lock = Dialect::forUpdate(c.engine());
    const RowSet row = c.query(QStringLiteral("SELECT UnitID, Quantity FROM StockInit WHERE StockID = ? AND MediID = ? AND BatchNo = ?")
                                   + lock,
                               {stockId, mediId, batchNo});
    c.query(QStringLiteral("SELECT MinConvert FROM Stock WHERE StockID = ? AND MediID = ? AND BatchNo = ?") + lock,
            {stockId, mediId, batchNo});
    if (stockUsed(c))
        throw DbError(InUseText);
    return row;
}

// Books the change of the key's opening quantity, in smallest units.
void bookChange(StockLedger &ledger, const StockLine &key, Money minFrom, Money minTo)
{
    StockLine l = key;
    l.unitId.clear();
    l.level = StockLedgerTypes::UnitLevel::Min;
    if (minTo > minFrom) {
        l.quantity = minTo - minFrom;
        ledger.add(l);
    } else if (minTo < minFrom) {
        l.quantity = minFrom - minTo;
        const TakeResult r = ledger.take(l, StockLedger::NegativeStock::Allow);
        if (!r.ok)
            throw DbError(r.message());
    }
}

// hsp_StockInitEdit(@StockId, @MediID, @BatchNo, @UseFulDate, @UnitID, @Price,
// @Quantity, @OperID, @WithTrans): stores the opening row of the key; the
// key's stock moves by the change of its opening quantity.
ProcResult hsp_StockInitEdit(Connection &c, QVariantList &args)
{
    const QString stockId = Procedures::argText(args, 0).trimmed();
    const QString mediId = Procedures::argText(args, 1).trimmed();
    const QString batchNo = keyArg(args, 2);
    const QDate useful = dateOf(args.value(3));
    const QString unitId = Procedures::argText(args, 4).trimmed();
    const Money price = Stocktaking::moneyArg(args.value(5));
    const Money qty = Stocktaking::moneyArg(args.value(6));
    if (stockId.isEmpty() || !c.scalar(QStringLiteral("SELECT StockID FROM StockList WHERE StockID = ?"), {stockId}).isValid())
        throw DbError(QStringLiteral("库房编码为[%1]的库房不存在。").arg(stockId));
    if (price < Money())
        throw DbError(QStringLiteral("‘成本价’不能为负数"));
    if (qty < Money())
        throw DbError(QStringLiteral("‘数量’不能为负数"));
    Transaction t(c);
    const RowSet old = lockKey(c, stockId, mediId, batchNo);
    StockLedger ledger(c);
    const PackRule &rule = ledger.rule(mediId);   // refuses an unknown drug
    const int idx = rule.indexOf(unitId);
    if (idx < 0)
        throw DbError(QStringLiteral("单位[%1]不是药品[%2]的单位。").arg(unitId, mediId));
    Money oldMin;
    if (!old.isEmpty()) {
        const QString oldUnit = old.text(0, QStringLiteral("UnitID")).trimmed();
        const int oldIdx = rule.indexOf(oldUnit);
        if (oldIdx < 0)
            throw DbError(QStringLiteral("单位[%1]不是药品[%2]的单位。").arg(oldUnit, mediId));
        oldMin = rule.toMin(Stocktaking::moneyArg(old.value(0, 1)), oldIdx);
    }
    const QVariant usefulArg = useful.isValid() ? QVariant(useful) : QVariant(QMetaType::fromType<QDate>());
    if (c.exec(QStringLiteral("UPDATE StockInit SET UsefulDate = ?, UnitID = ?, Price = ?, Quantity = ? "
                              "WHERE StockID = ? AND MediID = ? AND BatchNo = ?"),
               {usefulArg, unitId, price.toStored(), qty.toStored(), stockId, mediId, batchNo})
        == 0)
        c.exec(QStringLiteral("INSERT INTO StockInit (StockID, MediID, BatchNo, UsefulDate, UnitID, Price, Quantity) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?)"),
               {stockId, mediId, batchNo, usefulArg, unitId, price.toStored(), qty.toStored()});
    ledger.setBill(BillKinds::OpeningStock, QString());
    bookChange(ledger, StockLine{stockId, mediId, batchNo, useful, Money(), QString(), StockLedgerTypes::UnitLevel::Min},
               oldMin, rule.toMin(qty, idx));
    t.commit();
    return ProcResult::ok(0);
}

// hsp_StockInitDel(@StockId, @MediID, @BatchNo, @OperID): removes the opening
// row and books its quantity out of the key's stock.
ProcResult hsp_StockInitDel(Connection &c, QVariantList &args)
{
    const QString stockId = Procedures::argText(args, 0).trimmed();
    const QString mediId = Procedures::argText(args, 1).trimmed();
    const QString batchNo = keyArg(args, 2);
    Transaction t(c);
    const RowSet row = lockKey(c, stockId, mediId, batchNo);
    if (row.isEmpty())
        throw DbError(QStringLiteral("期初库存中没有此药品信息。"));
    StockLedger ledger(c);
    const Money qty = Stocktaking::moneyArg(row.value(0, 1));
    if (qty > Money()) {
        ledger.setBill(BillKinds::OpeningStock, QString());
        const TakeResult r = ledger.take(StockLine{stockId, mediId, batchNo, QDate(), qty, row.text(0, QStringLiteral("UnitID")).trimmed(),
                                                   StockLedgerTypes::UnitLevel::Base},
                                         StockLedger::NegativeStock::Allow);
        if (!r.ok)
            throw DbError(r.message());
    }
    c.exec(QStringLiteral("DELETE FROM StockInit WHERE StockID = ? AND MediID = ? AND BatchNo = ?"), {stockId, mediId, batchNo});
    t.commit();
    return ProcResult::ok(0);
}
}

void Stocktaking::registerInitStock()
{
    Procedures::add(QStringLiteral("hsp_TestStockUseData"), hsp_TestStockUseData);
    Procedures::add(QStringLiteral("Lsp_BrowInitStock"), Lsp_BrowInitStock);
    Procedures::add(QStringLiteral("hsp_StockInitEdit"), hsp_StockInitEdit);
    Procedures::add(QStringLiteral("hsp_StockInitDel"), hsp_StockInitDel);

    const CmdParam stockId{QStringLiteral("StockID"), ParamType::Text, 10};
    const CmdParam mediId{QStringLiteral("MediID"), ParamType::Text, 20};
    const CmdParam batchNo{QStringLiteral("BatchNo"), ParamType::Text, 20};
    DataEnv::addCommand({QStringLiteral("TestStockUseData"), CmdKind::Procedure, QStringLiteral("hsp_TestStockUseData"), {}, false});
    DataEnv::addCommand(
        {QStringLiteral("SelInitStock"), CmdKind::Select,
         QStringLiteral("SELECT s.StockID, s.MediID, s.BatchNo, s.Quantity, s.Price, m.Spec, "
                        "s.UnitID || '-' || COALESCE(u.UnitName, '') AS Unit, m.MediName, m.BatchSale, s.UsefulDate AS UseFulDate, "
                        "m.FactID, f.FactoryName FROM StockInit s INNER JOIN MediInfo m ON s.MediID = m.MediID "
                        "LEFT JOIN MediUnit u ON s.UnitID = u.UnitID LEFT JOIN Factory f ON m.FactID = f.FactoryID "
                        "WHERE s.StockID = ? AND s.MediID = ? AND s.BatchNo = ?"),
         {stockId, mediId, batchNo}, true});
}
