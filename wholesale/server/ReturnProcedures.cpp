// Wholesale return bills on the database side: the header and line writers,
// the check that puts the goods back through the stock ledger and books the
// return on the sale line and the client, and the reads of the return window.
//
// Rules kept here rather than trusted to the window:
//  * a return takes back only what its sale line still holds, counted in
//    smallest units: the save tests it, and the check tests it again with the
//    sale lines locked, so two returns of one line with old limits cannot
//    pass it together;
//  * every line is a line of the named sale bill (same drug, batch and room),
//    the sale bill is checked and belongs to the bill's client;
//  * a checked bill is never written again and never checked twice;
//  * the header amount and the client's returns are the sum of the stored
//    line amounts (Money::lineAmount of return price and quantity);
//  * the operator's rights (save 26, check 27) and the returner are tested
//    here as well as in the window;
//  * stock moves only in the check, through the stock ledger.
//
// Locking order (PostgreSQL): the return header, the sale lines in DetailID
// order, the stock rows in key order (the ledger's), the client last. A sale
// check locks its header, its stock rows in key order and its client last,
// so a return and a sale crossing the same drugs never deadlock.
#include "BillKinds.h"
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
#include <QHash>
#include <map>

namespace {
using Procedures::argInt;
using Procedures::argMoney;
using Procedures::argText;
const auto nn = Procedures::emptyText;

const WholesaleBills::BillTable &returnTable()
{
    static const WholesaleBills::BillTable t{QStringLiteral("BTForm"), QStringLiteral("BTFormNO"),
                                             QStringLiteral("BTFormDetail"), QStringLiteral("BTFormNO"),
                                             QStringLiteral("批发退货单")};
    return t;
}

constexpr int RightSave = 26;
constexpr int RightCheck = 27;

QString notFound(const QString &saleNo)
{
    return QStringLiteral("此批发单中不存在可退货药品\n或不存在此批发单！！[%1]").arg(saleNo);
}

// The sale bill a return names: it exists, is checked and is the client's.
void requireReturnableSale(Connection &c, const QString &saleNo, const QString &clientId)
{
    const RowSet rs = c.query(QStringLiteral("SELECT ClientID, CheckerID FROM BSForm WHERE BSFormNO = ?"), {saleNo});
    if (rs.isEmpty() || rs.value(0, 1).toString().trimmed().isEmpty())
        throw DbError(notFound(saleNo));
    if (rs.value(0, 0).toString().trimmed() != clientId)
        throw DbError(QStringLiteral("批发单[%1]不是客户[%2]的销售单。").arg(saleNo, clientId));
}

// A sale line as the returns see it, read (and on PostgreSQL locked) inside
// the caller's transaction.
struct SaleLine {
    qint64 detailId = 0;
    QString mediId, batchNo, unitId, stockId;
    Money price, quantity, amount;
    Money minSold, minReturned;
    Money left() const { return minSold - minReturned; }
};

SaleLine saleLine(const RowSet &rs, int i)
{
    SaleLine l;
    l.detailId = rs.value(i, QStringLiteral("DetailID")).toLongLong();
    l.mediId = rs.text(i, QStringLiteral("MediID")).trimmed();
    l.batchNo = rs.text(i, QStringLiteral("BatchNo"));
    l.unitId = rs.text(i, QStringLiteral("UnitID")).trimmed();
    l.stockId = rs.text(i, QStringLiteral("stockid")).trimmed();
    l.price = Money::fromStored(rs.value(i, QStringLiteral("BatchPrice")));
    l.quantity = Money::fromStored(rs.value(i, QStringLiteral("Quantity")));
    l.minSold = Money::fromStored(rs.value(i, QStringLiteral("MinConvert")));
    l.minReturned = Money::fromStored(rs.value(i, QStringLiteral("MinTHQuan")));
    l.amount = Money::fromStored(rs.value(i, QStringLiteral("Amount")));
    return l;
}

const QString SaleLineColumns =
    QStringLiteral("DetailID, MediID, BatchNo, UnitID, stockid, BatchPrice, Quantity, Amount, MinConvert, MinTHQuan");

// The refund of `minQty` smallest units of a sale line, of which `before`
// were returned already. The refunds of a line add up to its stored amount x
// returned / sold, rounded once to the fen: the return that takes its last
// units takes the remainder, and together they never exceed what the line
// took in, also against an earlier return that refunded more (`refunded`,
// the checked returns' amounts). A return price below the sale price refunds
// at that price, never more than the share.
Money refundOf(const PackRule &rule, const SaleLine &sale, Money before, Money minQty, Money refunded, Money price,
               int level)
{
    const auto share = [&](Money taken) {
        if (taken >= sale.minSold || sale.minSold <= Money())
            return sale.amount;
        return Money::fromRaw(roundHalfAwayDiv(static_cast<__int128>(sale.amount.raw()) * taken.raw(),
                                               static_cast<__int128>(sale.minSold.raw()) * 100)
                              * 100);
    };
    const Money target = share(before + minQty);
    Money refund = std::max(Money(), std::min(target - share(before), target - refunded));
    const int saleLevel = std::max(rule.indexOf(sale.unitId), 0);
    if (static_cast<__int128>(price.raw()) * rule.minPer(saleLevel).raw()
        < static_cast<__int128>(sale.price.raw()) * rule.minPer(level).raw())
        refund = std::min(refund, Money::lineAmount(price, rule.fromMin(minQty, level)));
    return refund;
}

// What the checked returns other than `formNo` refunded of a sale line.
Money refundedOf(Connection &c, qint64 saleDetailId, const QString &formNo)
{
    return Money::fromStored(c.scalar(QStringLiteral("SELECT CAST(COALESCE(SUM(D.THMoney), 0) AS BIGINT) FROM BTFormDetail D "
                                                     "INNER JOIN BTForm H ON H.BTFormNO = D.BTFormNO "
                                                     "WHERE D.BSDetailID = ? AND H.CheckerID <> '' AND H.BTFormNO <> ?"),
                                      {saleDetailId, formNo}));
}

QString exceedText(const QString &mediId, Money allow, const QString &unitName)
{
    return QStringLiteral("药品[%1]可退货的最大数量\r\n为%2(%3)...").arg(mediId, allow.toString(3), unitName);
}

QString unitName(Connection &c, const QString &unitId)
{
    const QVariant v = c.scalar(QStringLiteral("SELECT UnitName FROM MediUnit WHERE UnitID = ?"), {unitId});
    return v.isValid() ? v.toString().trimmed() : unitId;
}

// hsp_BTFormAdd(@BTFormNo, @ClientID, @StockID, @BSFormNO, @THMoney, @Memo,
// @NewEdit, @WithTrans, @UserID, @salerthid). NewEdit 1 creates the bill; 0
// rewrites it (its lines removed: the lines that follow are the whole bill)
// and creates the header when missing. The amount starts at 0 and grows with
// every line written; the header's room stays empty (each line has its own).
ProcResult hsp_BTFormAdd(Connection &c, QVariantList &args)
{
    const QString formNo = argText(args, 0).trimmed();
    const QString clientId = argText(args, 1).trimmed();
    const QString saleNo = argText(args, 3).trimmed().toUpper();
    const QString memo = argText(args, 5).trimmed();
    const int newEdit = argInt(args, 6);
    const QString userId = argText(args, 8).trimmed();
    const QString returnerId = argText(args, 9).trimmed();

    if (formNo.isEmpty())
        throw DbError(QStringLiteral("退货单号不能为空。"));
    if (clientId.isEmpty())
        throw DbError(QStringLiteral("请先选择批发客户！！"));
    ShellServer::requireRight(c, userId, RightSave);
    if (returnerId.isEmpty())
        throw DbError(QStringLiteral("请添入退货员编号！"));
    if (!WholesaleBills::enabledUser(c, returnerId))
        throw DbError(QStringLiteral("没有编号为'%1'的销售员，请重新输入。").arg(returnerId));

    Transaction t(c);
    if (!UseList::lockForUse(c, QStringLiteral("ClientID"), QStringLiteral("Client"), clientId))
        throw DbError(QStringLiteral("客户编码为[%1]的客户不存在。").arg(clientId));
    requireReturnableSale(c, saleNo, clientId);
    const bool exists = WholesaleBills::lockOpenHeader(c, returnTable(), formNo);
    if (exists && newEdit == 1)
        throw DbError(QStringLiteral("退货单号[%1]已经存在。").arg(formNo));
    if (exists) {
        c.exec(QStringLiteral("DELETE FROM BTFormDetail WHERE BTFormNO = ?"), {formNo});
        c.exec(QStringLiteral("UPDATE BTForm SET ClientID = ?, StockID = '', BSFormNO = ?, THMoney = 0, Memo = ?, UserID = ?, "
                              "salerthid = ? WHERE BTFormNO = ?"),
               {clientId, saleNo, nn(memo), nn(userId), returnerId, formNo});
    } else {
        c.exec(QStringLiteral("INSERT INTO BTForm (BTFormNO, ClientID, StockID, BSFormNO, THMoney, Memo, UserID, salerthid, "
                              "CreateDate, CheckerID) VALUES (?, ?, '', ?, 0, ?, ?, ?, ?, '')"),
               {formNo, clientId, saleNo, nn(memo), nn(userId), returnerId, c.serverNow()});
    }
    t.commit();
    return ProcResult::ok(0);
}

// hsp_BTFormDetailadd(@BTFormNo, @MediID, @BatchNo, @UnitID, @BSPrice,
// @BSQuan, @THPrice, @THQuantity, @UserID, @WithTrans, @thstockid). The line
// must match a line of the header's sale bill (drug, batch, room) and stay
// within what that line may still take back. The sale price and quantity
// stored are the sale line's own.
ProcResult hsp_BTFormDetailadd(Connection &c, QVariantList &args)
{
    const QString formNo = argText(args, 0).trimmed();
    const QString mediId = argText(args, 1).trimmed();
    const QString batchNo = argText(args, 2).trimmed();
    const QString unitId = argText(args, 3).trimmed();
    const Money price = argMoney(args, 6);
    const Money quantity = argMoney(args, 7);
    const QString userId = argText(args, 8).trimmed();
    const QString stockId = argText(args, 10).trimmed();

    ShellServer::requireRight(c, userId, RightSave);
    if (mediId.isEmpty())
        throw DbError(QStringLiteral("药品编码不能为空！！"));
    if (quantity <= Money())
        throw DbError(QStringLiteral("‘退货数量’应为大于0的数！！"));
    if (price < Money())
        throw DbError(QStringLiteral("‘退货单价’应为大于0的数！！"));

    Transaction t(c);
    if (!WholesaleBills::lockOpenHeader(c, returnTable(), formNo))
        throw DbError(QStringLiteral("批发退货单[%1]不存在。").arg(formNo));
    const QString saleNo = c.scalar(QStringLiteral("SELECT BSFormNO FROM BTForm WHERE BTFormNO = ?"), {formNo}).toString().trimmed();
    // Read without a lock: the check tests the limit again with the sale
    // lines locked in key order, so saves never hold them in grid order.
    const RowSet rs = c.query(QStringLiteral("SELECT %1 FROM BSFormDetail WHERE BSFormNO = ? AND MediID = ? AND BatchNo = ? "
                                             "AND stockid = ?")
                                  .arg(SaleLineColumns),
                              {saleNo, mediId, nn(batchNo), stockId});
    if (rs.isEmpty())
        throw DbError(QStringLiteral("批发单[%1]中没有库房[%2]编码为[%3]批号为[%4]的药品。").arg(saleNo, stockId, mediId, batchNo));
    const SaleLine sale = saleLine(rs, 0);
    if (c.scalar(QStringLiteral("SELECT DetailID FROM BTFormDetail WHERE BTFormNO = ? AND BSDetailID = ?"), {formNo, sale.detailId})
            .isValid())
        throw DbError(QStringLiteral("药品[%1]批号[%2]在库房[%3]中已经录入！").arg(mediId, batchNo, stockId));

    StockLedger ledger(c);
    const PackRule &rule = ledger.rule(mediId);
    const int level = rule.indexOf(unitId);
    if (level < 0)
        throw DbError(QStringLiteral("药品[%1]没有单位[%2]。").arg(mediId, unitId));
    const Money minQty = rule.toMin(quantity, level);
    if (minQty > sale.left())
        throw DbError(exceedText(mediId, rule.fromMin(std::max(sale.left(), Money()), level), unitName(c, unitId)));
    const Money baseQty = rule.fromMin(minQty, rule.indexOf(StockLedgerTypes::UnitLevel::Base));
    const Money maxQty = rule.fromMin(minQty, rule.levelCount() - 1);
    const Money amount = refundOf(rule, sale, sale.minReturned, minQty, refundedOf(c, sale.detailId, formNo), price, level);

    c.exec(QStringLiteral("INSERT INTO BTFormDetail (BTFormNO, BSDetailID, MediID, BatchNo, UnitID, BSPrice, BSQuan, THPrice, "
                          "THQuantity, THMoney, MinConvert, BaseConvert, MaxConvert, thstockid, UserID) "
                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
           {formNo, sale.detailId, mediId, nn(batchNo), unitId, sale.price.toStored(), sale.quantity.toStored(),
            price.toStored(), quantity.toStored(), amount.toStored(), minQty.toStored(), baseQty.toStored(),
            maxQty.toStored(), stockId, nn(userId)});
    c.exec(QStringLiteral("UPDATE BTForm SET THMoney = THMoney + ? WHERE BTFormNO = ?"), {amount.toStored(), formNo});
    t.commit();
    return ProcResult::ok(0);
}

struct ReturnLine {
    qint64 saleDetailId = 0;
    QString stockId, mediId, batchNo, unitId;
    Money quantity, minQty, amount;
    bool bundle = false;
};

// The parts of a returned bundle, in smallest units of each part, back into
// the batches the sale took them from (its bookings in that room, in order);
// what those do not hold goes on the last one, or on the earliest-expiry
// batch, or on a new row keyed by today's date.
void bundleParts(Connection &c, StockLedger &ledger, const QString &saleNo, const ReturnLine &l,
                 std::vector<StockLine> &out)
{
    const PackRule &own = ledger.rule(l.mediId);
    const QString defaultUnit
        = c.scalar(QStringLiteral("SELECT DefaultUnit FROM MediInfo WHERE MediID = ?"), {l.mediId}).toString().trimmed();
    int defIndex = own.indexOf(defaultUnit);
    if (defIndex < 0)
        defIndex = own.indexOf(StockLedgerTypes::UnitLevel::Base);
    const RowSet parts = c.query(QStringLiteral("SELECT ChildMediID, MinConvert FROM GroupMedi WHERE ParentMediID = ? "
                                                "ORDER BY ChildMediID"),
                                 {l.mediId});
    for (int p = 0; p < parts.count(); ++p) {
        const QString child = parts.value(p, 0).toString().trimmed();
        Money wanted = l.minQty * Money::fromStored(parts.value(p, 1)) / own.minPer(defIndex);
        if (wanted <= Money())
            continue;
        RowSet rows = c.query(QStringLiteral("SELECT BatchNo, -SUM(MinQuan) FROM StockBooking WHERE BillKind = ? AND FormNo = ? "
                                             "AND StockID = ? AND MediID = ? GROUP BY BatchNo ORDER BY MIN(ID)"),
                              {BillKinds::WholesaleSale, saleNo, l.stockId, child});
        if (rows.isEmpty())
            rows = c.query(QStringLiteral("SELECT BatchNo, MinConvert FROM Stock WHERE StockID = ? AND MediID = ? "
                                          "ORDER BY CASE WHEN usefuldate IS NULL THEN 1 ELSE 0 END, usefuldate, BatchNo LIMIT 1"),
                           {l.stockId, child});
        if (rows.isEmpty()) {
            const QString batch = c.serverNow().date().toString(QStringLiteral("yyyyMMdd"));
            out.push_back(StockLine{l.stockId, child, batch, QDate(), wanted, QString(), StockLedgerTypes::UnitLevel::Min});
            continue;
        }
        for (int r = 0; r < rows.count() && wanted > Money(); ++r) {
            const bool last = r == rows.count() - 1;
            const Money took = Money::fromStored(rows.value(r, 1));
            const Money put = last ? wanted : std::min(wanted, std::max(took, Money()));
            if (put <= Money())
                continue;
            out.push_back(StockLine{l.stockId, child, rows.value(r, 0).toString(), QDate(), put, QString(),
                                    StockLedgerTypes::UnitLevel::Min});
            wanted -= put;
        }
    }
}

// hsp_BTFormCheck(@BTFormNo, @OperID, @WithTrans): puts every line back into
// its sale line's room and batch (a bundle as its parts), raises the sale
// lines' returned quantities, adds the bill's amount to the client's returns
// and stamps the checker. Any refusal raises DbError with nothing booked.
ProcResult hsp_BTFormCheck(Connection &c, QVariantList &args)
{
    const QString formNo = argText(args, 0).trimmed();
    const QString operId = argText(args, 1).trimmed();
    ShellServer::requireRight(c, operId, RightCheck);

    Transaction t(c);
    const QDateTime now = c.serverNow();
    WholesaleBills::stampChecker(c, returnTable(), formNo, operId, now);
    const RowSet head = c.query(QStringLiteral("SELECT ClientID, BSFormNO FROM BTForm WHERE BTFormNO = ?"), {formNo});
    const QString clientId = head.value(0, 0).toString().trimmed();
    const QString saleNo = head.value(0, 1).toString().trimmed();
    requireReturnableSale(c, saleNo, clientId);

    const RowSet rs = c.query(QStringLiteral("SELECT D.DetailID, D.BSDetailID, D.thstockid, D.MediID, D.BatchNo, D.UnitID, "
                                             "D.THQuantity, D.THPrice, D.MinConvert, D.THMoney, M.IsBind FROM BTFormDetail D "
                                             "INNER JOIN MediInfo M ON M.MediID = D.MediID "
                                             "WHERE D.BTFormNO = ? ORDER BY D.DetailID"),
                              {formNo});
    if (rs.isEmpty())
        throw DbError(QStringLiteral("批发退货单[%1]没有药品明细。").arg(formNo));

    // The sale lines, locked in DetailID order before any stock row.
    const RowSet sl = c.query(QStringLiteral("SELECT %1 FROM BSFormDetail WHERE BSFormNO = ? ORDER BY DetailID").arg(SaleLineColumns)
                                  + Dialect::forUpdate(c.engine()),
                              {saleNo});
    std::map<qint64, SaleLine> sales;
    for (int i = 0; i < sl.count(); ++i) {
        SaleLine s = saleLine(sl, i);
        sales.emplace(s.detailId, s);
    }

    std::vector<ReturnLine> lines;
    std::map<qint64, Money> taken;
    Money amount;
    StockLedger ledger(c);
    for (int i = 0; i < rs.count(); ++i) {
        ReturnLine l;
        l.saleDetailId = rs.value(i, QStringLiteral("BSDetailID")).toLongLong();
        l.stockId = rs.text(i, QStringLiteral("thstockid")).trimmed();
        l.mediId = rs.text(i, QStringLiteral("MediID")).trimmed();
        l.batchNo = rs.text(i, QStringLiteral("BatchNo"));
        l.unitId = rs.text(i, QStringLiteral("UnitID")).trimmed();
        l.quantity = Money::fromStored(rs.value(i, QStringLiteral("THQuantity")));
        l.minQty = Money::fromStored(rs.value(i, QStringLiteral("MinConvert")));
        l.amount = Money::fromStored(rs.value(i, QStringLiteral("THMoney")));
        l.bundle = rs.value(i, QStringLiteral("IsBind")).toInt() == 1;
        const auto it = sales.find(l.saleDetailId);
        if (it == sales.end() || it->second.mediId != l.mediId || it->second.batchNo != l.batchNo
            || it->second.stockId != l.stockId)
            throw DbError(QStringLiteral("批发单[%1]中没有库房[%2]编码为[%3]批号为[%4]的药品。")
                              .arg(saleNo, l.stockId, l.mediId, l.batchNo));
        Money &sum = taken[l.saleDetailId];
        const Money before = sum;
        sum += l.minQty;
        const PackRule &rule = ledger.rule(l.mediId);
        const int level = std::max(rule.indexOf(l.unitId), 0);
        if (l.minQty <= Money() || sum > it->second.left())
            throw DbError(exceedText(l.mediId, rule.fromMin(std::max(it->second.left(), Money()), level),
                                     unitName(c, l.unitId)));
        // The refund again, with the sale line locked: returns checked since
        // the save may have taken its earlier units or its remainder.
        const Money refund = refundOf(rule, it->second, it->second.minReturned + before, l.minQty,
                                      refundedOf(c, l.saleDetailId, formNo),
                                      Money::fromStored(rs.value(i, QStringLiteral("THPrice"))), level);
        if (refund != l.amount) {
            l.amount = refund;
            c.exec(QStringLiteral("UPDATE BTFormDetail SET THMoney = ? WHERE DetailID = ?"),
                   {refund.toStored(), rs.value(i, QStringLiteral("DetailID"))});
        }
        amount += l.amount;
        lines.push_back(l);
    }

    // Own lines and bundle parts in one add: the ledger changes its rows in
    // key order.
    std::vector<StockLine> back;
    for (const ReturnLine &l : lines) {
        if (l.bundle)
            bundleParts(c, ledger, saleNo, l, back);
        else
            back.push_back(StockLine{l.stockId, l.mediId, l.batchNo, QDate(), l.minQty, QString(),
                                     StockLedgerTypes::UnitLevel::Min});
    }
    ledger.setBill(BillKinds::WholesaleReturn, formNo, now);
    ledger.add(back);

    // The sale lines' returned quantities, recomputed at each level from the
    // exact smallest-unit count.
    for (const auto &[detailId, minQty] : taken) {
        const SaleLine &s = sales.at(detailId);
        const PackRule &rule = ledger.rule(s.mediId);
        const Money minReturned = s.minReturned + minQty;
        const int saleLevel = std::max(rule.indexOf(s.unitId), 0);
        c.exec(QStringLiteral("UPDATE BSFormDetail SET MinTHQuan = ?, THQuan = ?, BaseTHQuan = ?, MaxTHQuan = ? WHERE DetailID = ?"),
               {minReturned.toStored(), rule.fromMin(minReturned, saleLevel).toStored(),
                rule.fromMin(minReturned, rule.indexOf(StockLedgerTypes::UnitLevel::Base)).toStored(),
                rule.fromMin(minReturned, rule.levelCount() - 1).toStored(), detailId});
    }
    c.exec(QStringLiteral("UPDATE BTForm SET THMoney = ? WHERE BTFormNO = ?"), {amount.toStored(), formNo});
    c.exec(QStringLiteral("UPDATE BSForm SET THMoney = THMoney + ? WHERE BSFormNO = ?"), {amount.toStored(), saleNo});
    c.exec(QStringLiteral("UPDATE Client SET THMoney = THMoney + ? WHERE ClientID = ?"), {amount.toStored(), clientId});
    t.commit();
    return ProcResult::ok(0);
}

// hsp_BSFormDetailSel(@BSFormNO, @MediID, @BatchNo, @UnitID, @stockid): the
// quantity of that sale line that may still be returned, in the given unit
// (no row for no such line of a checked bill).
ProcResult hsp_BSFormDetailSel(Connection &c, QVariantList &args)
{
    const RowSet rs = c.query(QStringLiteral("SELECT D.MediID, D.MinConvert, D.MinTHQuan FROM BSFormDetail D "
                                             "INNER JOIN BSForm F ON F.BSFormNO = D.BSFormNO "
                                             "WHERE D.BSFormNO = ? AND D.MediID = ? AND D.BatchNo = ? AND D.stockid = ? "
                                             "AND F.CheckerID <> ''"),
                              {argText(args, 0).trimmed().toUpper(), argText(args, 1).trimmed(), argText(args, 2).trimmed(),
                               argText(args, 4).trimmed()});
    QVector<QVector<QVariant>> rows;
    if (!rs.isEmpty()) {
        StockLedger ledger(c);
        const PackRule &rule = ledger.rule(rs.value(0, 0).toString().trimmed());
        const int level = rule.indexOf(argText(args, 3).trimmed());
        if (level >= 0) {
            const Money left = Money::fromStored(rs.value(0, 1)) - Money::fromStored(rs.value(0, 2));
            rows.push_back({QVariant::fromValue(rule.fromMin(std::max(left, Money()), level)),
                            QVariant::fromValue(std::max(left, Money())), QVariant::fromValue(rule.minPer(level))});
        }
    }
    // AllowMin and PerUnit: the same limit in smallest units, and smallest
    // units in one of the given unit, for an exact comparison.
    return ProcResult::withRows(RowSet({QStringLiteral("AllowTHQuan"), QStringLiteral("AllowMin"), QStringLiteral("PerUnit")}, rows));
}

// Lsp_GetBsDetailByClient(@ClientID): the client's checked sale bills with a
// line still returnable, newest first.
ProcResult Lsp_GetBsDetailByClient(Connection &c, QVariantList &args)
{
    const RowSet rs = c.query(QStringLiteral("SELECT F.BSFormNO, F.CreateDate, F.Memo FROM BSForm F "
                                             "WHERE F.ClientID = ? AND F.CheckerID <> '' AND EXISTS (SELECT 1 FROM BSFormDetail D "
                                             "WHERE D.BSFormNO = F.BSFormNO AND D.MinConvert > D.MinTHQuan) "
                                             "ORDER BY F.CreateDate DESC, F.BSFormNO DESC"),
                              {argText(args, 0).trimmed()});
    return ProcResult::withRows(rs);
}

// Lsp_GetBsReturnLines(@BSFormNO, @ClientID): the lines of the client's
// checked sale bill that may still take returns, with what each may take
// back in its own unit.
ProcResult Lsp_GetBsReturnLines(Connection &c, QVariantList &args)
{
    const RowSet rs = c.query(
        QStringLiteral("SELECT V.MediID, V.MediName, V.FactoryInfo, V.ClassInfo, B.BatchPrice, B.Quantity, B.MinConvert, "
                       "B.MinTHQuan, F.salerid, COALESCE(U.UserName, '') AS username, B.BatchNo, V.BatchSale, "
                       "TRIM(B.UnitID) || '-' || TRIM(M.UnitName) AS Unit, B.UnitID, V.Spec, "
                       "TRIM(B.stockid) || '-' || TRIM(COALESCE(SL.StockName, '')) AS stockid "
                       "FROM BSFormDetail B INNER JOIN BSForm F ON F.BSFormNO = B.BSFormNO "
                       "LEFT JOIN Users U ON F.salerid = U.UserID "
                       "INNER JOIN vMediInfo V ON B.MediID = V.MediID INNER JOIN MediUnit M ON B.UnitID = M.UnitID "
                       "LEFT JOIN StockList SL ON B.stockid = SL.StockID "
                       "WHERE B.BSFormNO = ? AND F.ClientID = ? AND F.CheckerID <> '' AND B.MinConvert > B.MinTHQuan "
                       "ORDER BY B.DetailID"),
        {argText(args, 0).trimmed().toUpper(), argText(args, 1).trimmed()});
    QVector<QVector<QVariant>> rows;
    rows.reserve(rs.count());
    StockLedger ledger(c);
    for (int i = 0; i < rs.count(); ++i) {
        const PackRule &rule = ledger.rule(rs.text(i, QStringLiteral("MediID")).trimmed());
        const int level = std::max(rule.indexOf(rs.text(i, QStringLiteral("UnitID")).trimmed()), 0);
        const Money left = Money::fromStored(rs.value(i, QStringLiteral("MinConvert")))
                           - Money::fromStored(rs.value(i, QStringLiteral("MinTHQuan")));
        rows.push_back({rs.value(i, 0), rs.value(i, 1), rs.value(i, 2), rs.value(i, 3),
                        QVariant::fromValue(Money::fromStored(rs.value(i, 4))),
                        QVariant::fromValue(Money::fromStored(rs.value(i, 5))),
                        QVariant::fromValue(rule.fromMin(std::max(left, Money()), level)), rs.value(i, 8), rs.value(i, 9),
                        rs.value(i, 10), rs.value(i, 11), rs.value(i, 12), rs.value(i, 14), rs.value(i, 15),
                        QVariant::fromValue(std::max(left, Money())), QVariant::fromValue(rule.minPer(level))});
    }
    return ProcResult::withRows(RowSet({QStringLiteral("MediID"), QStringLiteral("MediName"), QStringLiteral("FactoryInfo"),
                                        QStringLiteral("ClassInfo"), QStringLiteral("BatchPrice"), QStringLiteral("Quantity"),
                                        QStringLiteral("AllTHQuan"), QStringLiteral("salerid"), QStringLiteral("username"),
                                        QStringLiteral("BatchNo"), QStringLiteral("BatchSale"), QStringLiteral("Unit"),
                                        QStringLiteral("Spec"), QStringLiteral("stockid"), QStringLiteral("AllowMin"),
                                        QStringLiteral("PerUnit")},
                                       rows));
}

// Lsp_BrowBTForm: the return bills for the browse list, newest first.
ProcResult Lsp_BrowBTForm(Connection &c, QVariantList &)
{
    const RowSet rs = c.query(QStringLiteral(
        "SELECT F.BTFormNO, TRIM(F.ClientID) || '-' || TRIM(COALESCE(C.ClientName, '')) AS Client, F.StockID, F.BSFormNO, "
        "F.THMoney, F.CreateDate, F.CheckerID, COALESCE(K.UserName, '') AS CheckerName, F.UserID, F.Memo "
        "FROM BTForm F LEFT JOIN Client C ON C.ClientID = F.ClientID LEFT JOIN Users K ON K.UserID = F.CheckerID "
        "ORDER BY F.CreateDate DESC, F.BTFormNO DESC"));
    QVector<QVector<QVariant>> rows;
    rows.reserve(rs.count());
    for (int i = 0; i < rs.count(); ++i) {
        const QString checker = rs.text(i, QStringLiteral("CheckerID")).trimmed();
        rows.push_back({rs.value(i, 0), rs.value(i, 1), rs.value(i, 2), rs.value(i, 3),
                        QVariant::fromValue(Money::fromStored(rs.value(i, 4))),
                        rs.value(i, 5).toDateTime().toString(QStringLiteral("yyyy-MM-dd")),
                        checker.isEmpty() ? QString() : checker + QLatin1Char('-') + rs.text(i, QStringLiteral("CheckerName")).trimmed(),
                        rs.value(i, 8), rs.value(i, 9)});
    }
    return ProcResult::withRows(RowSet({QStringLiteral("单据号"), QStringLiteral("批发客户"), QStringLiteral("库房"),
                                        QStringLiteral("批发单号"), QStringLiteral("退货金额"), QStringLiteral("退货时间"),
                                        QStringLiteral("复核员"), QStringLiteral("操作员"), QStringLiteral("备注")},
                                       rows));
}
}

void BTReturnServer::registerProcedures()
{
    Procedures::add(QStringLiteral("hsp_BTFormAdd"), hsp_BTFormAdd);
    Procedures::add(QStringLiteral("hsp_BTFormDetailadd"), hsp_BTFormDetailadd);
    Procedures::add(QStringLiteral("hsp_BTFormCheck"), hsp_BTFormCheck);
    Procedures::add(QStringLiteral("hsp_BSFormDetailSel"), hsp_BSFormDetailSel);
    Procedures::add(QStringLiteral("Lsp_GetBsDetailByClient"), Lsp_GetBsDetailByClient);
    Procedures::add(QStringLiteral("Lsp_GetBsReturnLines"), Lsp_GetBsReturnLines);
    Procedures::add(QStringLiteral("Lsp_BrowBTForm"), Lsp_BrowBTForm);
}
