// Retail returns on the database side: the sale's returnable lines, the
// return's header and line writers, and the check that puts the goods back.
//
// Rules kept here rather than trusted to the counter:
//  * a return is made only against a checked sale; a line takes back the
//    open lines of that sale of the same drug and batch, spread over them in
//    sale order (same unit first), one stored row per sale line taken back;
//  * per sale line, all refunds together never exceed what the line took in:
//    the refunds so far follow the line's amount x returned / sold, rounded
//    once, so returning the whole line refunds exactly its amount;
//  * per sale line, all returns together never take back more than was sold
//    (in the sale line's unit); the check tests it under the sale lines'
//    locks, so of two returns racing for the last unit only one passes;
//  * the header's amount due back is the exact sum of its lines' amounts;
//  * a checked return is never written again and never checked twice; stock
//    moves only in the check, through the stock ledger.
#include "BillKinds.h"
#include "DataEnv.h"
#include "DbError.h"
#include "Migrations.h"
#include "Procedures.h"
#include "RetailBrowse.h"
#include "RetailReturn.h"
#include "StockLedger.h"

#include <QDateTime>
#include <QHash>
#include <algorithm>
#include <map>

namespace {
using Procedures::argMoney;
using Procedures::argText;

bool argBlank(const QVariantList &args, int i)
{
    return i >= args.size() || args[i].isNull()
           || (args[i].userType() == QMetaType::QString && args[i].toString().trimmed().isEmpty());
}

int argInt(const QVariantList &args, int i)
{
    return i < args.size() ? args[i].toInt() : 0;
}

// A bound null text would be NULL in the database: empty texts stay texts.
QString nn(const QString &s)
{
    return s.isNull() ? QStringLiteral("") : s;
}

QString idName(const QVariant &id, const QVariant &name)
{
    return id.toString().trimmed() + QLatin1Char('-') + name.toString().trimmed();
}

QString marks(qsizetype n)
{
    QStringList m;
    for (qsizetype i = 0; i < n; ++i)
        m << QStringLiteral("?");
    return m.join(QLatin1Char(','));
}

// ---------------------------------------------------------------------------
// Which sale line a return line takes back, and how much each still allows.

struct SaleRow {
    qlonglong detailId = 0;
    QString saleFormNo;
    QString mediId, batchNo, unitId;
    Money quantity, thQuan, costPrice, zpQuan;
    Money amount, netPrice;
};

QVector<SaleRow> readSaleRows(const RowSet &rs)
{
    QVector<SaleRow> out;
    out.reserve(rs.count());
    for (int i = 0; i < rs.count(); ++i) {
        SaleRow r;
        r.detailId = rs.value(i, QStringLiteral("DetailID")).toLongLong();
        r.saleFormNo = rs.text(i, QStringLiteral("SaleFormNo")).trimmed();
        r.mediId = rs.text(i, QStringLiteral("MediID")).trimmed();
        r.batchNo = rs.text(i, QStringLiteral("BatchNo")).trimmed();
        r.unitId = rs.text(i, QStringLiteral("UnitID")).trimmed();
        r.quantity = Money::fromStored(rs.value(i, QStringLiteral("Quantity")));
        r.thQuan = Money::fromStored(rs.value(i, QStringLiteral("THQuan")));
        r.costPrice = Money::fromStored(rs.value(i, QStringLiteral("CostPrice")));
        r.zpQuan = Money::fromStored(rs.value(i, QStringLiteral("ZpQuan")));
        r.amount = Money::fromStored(rs.value(i, QStringLiteral("Amount")));
        r.netPrice = RetailBrowse::netPrice(Money::fromStored(rs.value(i, QStringLiteral("SalePrice"))),
                                            Money::fromStored(rs.value(i, QStringLiteral("DiscountRate"))));
        out.push_back(r);
    }
    return out;
}

const QString SaleRowColumns
    = QStringLiteral("DetailID, SaleFormNo, MediID, BatchNo, UnitID, Quantity, THQuan, CostPrice, ZpQuan, Amount, SalePrice, "
                     "DiscountRate");

QVector<SaleRow> saleRows(Connection &c, const QString &saleFormNo)
{
    return readSaleRows(c.query(QStringLiteral("SELECT %1 FROM SaleFormDetail WHERE SaleFormNo = ? ORDER BY DetailID")
                                    .arg(SaleRowColumns),
                                {saleFormNo}));
}

// The sale rows still open to returns, in smallest units of each drug, with
// what the lines assigned so far take of them.
class Allocation {
public:
    // `formNo`: the return being checked, whose own gift is not yet given back.
    Allocation(Connection &c, QVector<SaleRow> rows, const QString &formNo = QString())
        : m_c(c), m_ledger(c), m_rows(std::move(rows)), m_formNo(nn(formNo))
    {
    }

    const QVector<SaleRow> &rows() const { return m_rows; }
    PackRule rule(const QString &mediId) { return m_ledger.rule(mediId); }

    // Smallest units of `q` in `unitId` of the drug; throws when the drug has
    // no such unit.
    Money toMin(const QString &mediId, const QString &unitId, Money q)
    {
        const PackRule &r = m_ledger.rule(mediId);
        const int level = r.indexOf(unitId);
        if (level < 0)
            throw DbError(QStringLiteral("药品[%1]没有单位[%2]。").arg(mediId, unitId));
        return r.toMin(q, level);
    }

    // Still returnable of row i, in smallest units, before the lines assigned:
    // counted from the smallest units the checked returns took back, as THQuan
    // in the sale line's unit is rounded (a 片 of a 盒 is 1/120 盒).
    Money openMin(int i)
    {
        const SaleRow &s = m_rows[i];
        return toMin(s.mediId, s.unitId, s.quantity) - returnedMin(i);
    }
    // Smallest units of row i that checked returns took back.
    Money returnedMin(int i)
    {
        const qlonglong id = m_rows[i].detailId;
        if (!m_returned.contains(id))
            m_returned.insert(id, Money::fromStored(m_c.scalar(
                                      QStringLiteral("SELECT CAST(COALESCE(SUM(D.MinConvert), 0) AS BIGINT) FROM SaleTHFormDetail D "
                                                     "INNER JOIN SaleTHForm H ON H.SaleTHFormNo = D.SaleTHFormNo "
                                                     "WHERE D.SaleDetailID = ? AND H.CheckerID <> '' AND H.SaleTHFormNo <> ?"),
                                      {id, m_formNo})));
        return m_returned.value(id);
    }
    Money restMin(int i) { return openMin(i) - m_used.value(m_rows[i].detailId); }

    // The sale row a line of drug, batch and unit takes back: of the rows of
    // that drug and batch, the first of the same unit with a rest, else the
    // first with a rest, else the first of the same unit, else the first;
    // -1 when the sale has no such drug and batch.
    int match(const QString &mediId, const QString &batchNo, const QString &unitId)
    {
        int sameUnit = -1, any = -1, sameUnitOpen = -1, anyOpen = -1;
        for (int i = 0; i < m_rows.size(); ++i) {
            const SaleRow &s = m_rows[i];
            if (s.mediId != mediId || s.batchNo != batchNo)
                continue;
            const bool open = restMin(i) > Money();
            if (any < 0)
                any = i;
            if (s.unitId == unitId && sameUnit < 0)
                sameUnit = i;
            if (open && anyOpen < 0)
                anyOpen = i;
            if (open && s.unitId == unitId && sameUnitOpen < 0)
                sameUnitOpen = i;
        }
        if (sameUnitOpen >= 0)
            return sameUnitOpen;
        if (anyOpen >= 0)
            return anyOpen;
        return sameUnit >= 0 ? sameUnit : any;
    }

    int indexOf(qlonglong detailId) const
    {
        for (int i = 0; i < m_rows.size(); ++i)
            if (m_rows[i].detailId == detailId)
                return i;
        return -1;
    }

    void use(int i, Money minQty) { m_used[m_rows[i].detailId] += minQty; }

    // Gift of row i still to give back, in smallest units: what the sale line
    // gave less what checked returns gave back of it, before the lines assigned.
    Money giftOpenMin(int i)
    {
        const SaleRow &s = m_rows[i];
        Money open = toMin(s.mediId, s.unitId, s.zpQuan);
        const RowSet back = m_c.query(QStringLiteral("SELECT D.MediID, D.UnitID, D.ZpQuan FROM SaleTHFormDetail D "
                                                     "INNER JOIN SaleTHForm H ON H.SaleTHFormNo = D.SaleTHFormNo "
                                                     "WHERE D.SaleDetailID = ? AND D.ZpQuan <> 0 AND H.CheckerID <> '' "
                                                     "AND H.SaleTHFormNo <> ?"),
                                      {s.detailId, m_formNo});
        for (int k = 0; k < back.count(); ++k)
            open -= toMin(back.value(k, 0).toString().trimmed(), back.value(k, 1).toString().trimmed(),
                          Money::fromStored(back.value(k, 2)));
        return open;
    }
    Money giftRestMin(int i) { return giftOpenMin(i) - m_giftUsed.value(m_rows[i].detailId); }
    bool giftUsed(int i) const { return m_giftUsed.value(m_rows[i].detailId) > Money(); }
    void useGift(int i, Money minQty) { m_giftUsed[m_rows[i].detailId] += minQty; }

    // The sale rows a line of drug and batch takes back, and how much of each
    // in smallest units: the open rows of the same unit first, then the
    // others, each in sale order. `over` is what no row has room for.
    struct Piece {
        int row = -1;
        Money minQty;
    };
    struct Spread {
        bool matched = false;     // the sale has the drug and batch at all
        QVector<Piece> pieces;
        Money over;               // smallest units left over
        Money open;               // smallest units the matching rows still allow
    };
    Spread spread(const QString &mediId, const QString &batchNo, const QString &unitId, Money wanted, bool gift = false)
    {
        Spread s;
        QVector<int> order;
        for (int pass = 0; pass < 2; ++pass)
            for (int i = 0; i < m_rows.size(); ++i) {
                const SaleRow &r = m_rows[i];
                if (r.mediId != mediId || r.batchNo != batchNo || (r.unitId == unitId) != (pass == 0))
                    continue;
                s.matched = true;
                order << i;
            }
        Money left = wanted;
        for (int i : order) {
            const Money rest = gift ? giftRestMin(i) : restMin(i);
            if (rest <= Money())
                continue;
            s.open += rest;
            const Money take = std::min(rest, left);
            if (take > Money()) {
                s.pieces.push_back({i, take});
                left -= take;
            }
        }
        s.over = left;
        return s;
    }

    // What checked returns (this one aside) refunded of row i.
    Money refundedMin(int i)
    {
        const qlonglong id = m_rows[i].detailId;
        if (!m_refunded.contains(id))
            m_refunded.insert(id, Money::fromStored(m_c.scalar(
                                      QStringLiteral("SELECT CAST(COALESCE(SUM(D.Amount), 0) AS BIGINT) FROM SaleTHFormDetail D "
                                                     "INNER JOIN SaleTHForm H ON H.SaleTHFormNo = D.SaleTHFormNo "
                                                     "WHERE D.SaleDetailID = ? AND H.CheckerID <> '' AND H.SaleTHFormNo <> ?"),
                                      {id, m_formNo})));
        return m_refunded.value(id) + m_refundUsed.value(id);
    }

    // The refund of `minQty` smallest units of row i at `price` for a unit of
    // `unitMin` smallest units, taken now (the row's use raised by it). The
    // refunds of a sale line add up to its amount x returned / sold, rounded
    // once to the fen: the last return takes the remainder and they never
    // exceed the line. A price below the line's net price refunds less.
    Money takeRefund(int i, Money minQty, Money price, Money unitMin)
    {
        const SaleRow &s = m_rows[i];
        const Money soldMin = toMin(s.mediId, s.unitId, s.quantity);
        const Money before = returnedMin(i) + m_used.value(s.detailId);
        const Money after = before + minQty;
        auto share = [&](Money taken) {
            if (taken >= soldMin || soldMin <= Money())
                return s.amount;
            return Money::fromRaw(
                roundHalfAwayDiv(static_cast<__int128>(s.amount.raw()) * taken.raw(), static_cast<__int128>(soldMin.raw()) * 100)
                * 100);
        };
        const Money target = share(after);
        // This return's own share: what an earlier return refunded less (a
        // lower price) is not made up by this one.
        Money refund = std::max(Money(), std::min(target - share(before), target - refundedMin(i)));
        // Price per smallest unit against the line's net price per smallest unit.
        const Money saleUnitMin = toMin(s.mediId, s.unitId, Money::fromInt(1));
        if (static_cast<__int128>(price.raw()) * saleUnitMin.raw() < static_cast<__int128>(s.netPrice.raw()) * unitMin.raw()
            && unitMin > Money())
            refund = std::min(refund, Money::fromRaw(roundHalfAwayDiv(static_cast<__int128>(price.raw()) * minQty.raw(),
                                                                      static_cast<__int128>(unitMin.raw()) * 100)
                                                     * 100));
        use(i, minQty);
        addRefund(i, refund);
        return refund;
    }
    void addRefund(int i, Money amount) { m_refundUsed[m_rows[i].detailId] += amount; }

private:
    Connection &m_c;
    StockLedger m_ledger;
    QVector<SaleRow> m_rows;
    QString m_formNo;
    QHash<qlonglong, Money> m_used;
    QHash<qlonglong, Money> m_returned;
    QHash<qlonglong, Money> m_giftUsed;
    QHash<qlonglong, Money> m_refunded;
    QHash<qlonglong, Money> m_refundUsed;
};

QString overText(const QString &mediId, Money rest)
{
    return QStringLiteral("药品‘%1’最大可退货数量为%2").arg(mediId, rest.toString(3));
}

QString overGiftText(const QString &mediId, Money rest)
{
    return QStringLiteral("药品‘%1’最大可退赠数量为%2").arg(mediId, rest.toString(3));
}

// ---------------------------------------------------------------------------
// Headers.

struct ReturnState {
    bool exists = false;
    bool checked = false;
    QString saleFormNo;
    QString stockId;
};

ReturnState returnState(Connection &c, const QString &formNo, bool lock)
{
    const RowSet rs = c.query(QStringLiteral("SELECT CheckerID, SaleFormNo, StockID FROM SaleTHForm WHERE SaleTHFormNo = ?")
                                  + (lock ? Dialect::forUpdate(c.engine()) : QString()),
                              {formNo});
    ReturnState s;
    if (!rs.isEmpty()) {
        s.exists = true;
        s.checked = !rs.text(0, QStringLiteral("CheckerID")).trimmed().isEmpty();
        s.saleFormNo = rs.text(0, QStringLiteral("SaleFormNo")).trimmed();
        s.stockId = rs.text(0, QStringLiteral("StockID")).trimmed();
    }
    return s;
}

QString checkedText(const QString &formNo)
{
    return QStringLiteral("零退单[%1]已经复核，不能再保存！").arg(formNo);
}

QString missingText(const QString &formNo)
{
    return QStringLiteral("零退单[%1]不存在。").arg(formNo);
}

// The sale a return is made against must exist and be checked.
void requireCheckedSale(Connection &c, const QString &saleFormNo)
{
    if (saleFormNo.isEmpty())
        throw DbError(QStringLiteral("销售单号不能为空。"));
    const RowSet rs = c.query(QStringLiteral("SELECT CheckerID FROM SaleForm WHERE SaleFormNo = ?"), {saleFormNo});
    if (rs.isEmpty())
        throw DbError(QStringLiteral("销售单[%1]不存在。").arg(saleFormNo));
    if (rs.text(0, QStringLiteral("CheckerID")).trimmed().isEmpty())
        throw DbError(QStringLiteral("销售单[%1]还没有复核，不能退货。").arg(saleFormNo));
}

void requireRoom(Connection &c, const QString &stockId)
{
    if (!c.scalar(QStringLiteral("SELECT StockID FROM StockList WHERE StockID = ?"), {stockId}).isValid())
        throw DbError(QStringLiteral("库房编码为[%1]的库房不存在。").arg(stockId));
}

// Hsp_SaleTHFormAdd(SaleTHFormNo, SaleFormNO, @THMoney, @NewEdit, @WithTrans,
// @UserID, @SalerTH, @StockID, saletype, Hyid, PayMoney, ChargeMoney).
// NewEdit 1 creates the return; 0 rewrites an unchecked one (its lines
// removed: the lines that follow are the whole return) or creates it when
// missing. The amount due back starts at 0 and grows with every line written;
// the amount passed is not used.
ProcResult Hsp_SaleTHFormAdd(Connection &c, QVariantList &args)
{
    const QString formNo = argText(args, 0).trimmed();
    const QString saleFormNo = argText(args, 1).trimmed();
    const int newEdit = argInt(args, 3);
    const QString userId = argText(args, 5).trimmed();
    const QString salerTh = argText(args, 6).trimmed();
    const QString stockId = argText(args, 7).trimmed();
    QString saleType = argText(args, 8).trimmed();
    const QString hyId = argText(args, 9).trimmed();
    const Money pay = argMoney(args, 10);
    const Money charge = argMoney(args, 11);

    if (formNo.isEmpty())
        throw DbError(QStringLiteral("零退单号不能为空。"));
    if (formNo.size() > 20)
        throw DbError(QStringLiteral("零退单号[%1]太长。").arg(formNo));
    if (saleType.isEmpty())
        saleType = QStringLiteral("0");
    if (saleType.size() > 2)
        throw DbError(QStringLiteral("销售方式'%1'无效。").arg(saleType));
    if (pay < Money() || charge < Money())
        throw DbError(QStringLiteral("付款金额不能小于0！"));
    if (userId.size() > 10 || salerTh.size() > 10 || stockId.size() > 10 || hyId.size() > 18)
        throw DbError(QStringLiteral("零退单[%1]的操作员、退货员、库房或会员编号太长。").arg(formNo));

    Transaction t(c);
    requireCheckedSale(c, saleFormNo);
    if (!stockId.isEmpty())
        requireRoom(c, stockId);
    // The goods go back from the sale's member: the return books that member
    // and no other.
    const QString saleMember
        = c.scalar(QStringLiteral("SELECT Hyid FROM SaleForm WHERE SaleFormNo = ?"), {saleFormNo}).toString().trimmed();
    if (!hyId.isEmpty() && hyId != saleMember)
        throw DbError(saleMember.isEmpty()
                          ? QStringLiteral("销售单[%1]没有会员，不能退给会员[%2]！").arg(saleFormNo, hyId)
                          : QStringLiteral("销售单[%1]的会员是[%2]，不能退给会员[%3]！").arg(saleFormNo, saleMember, hyId));
    const QDateTime now = c.serverNow();
    const QVariantList values{saleFormNo, pay.toStored(), charge.toStored(), nn(userId), nn(salerTh), nn(stockId),
                              now,        saleType,       nn(saleMember),    formNo};
    const ReturnState s = returnState(c, formNo, true);
    if (s.checked)
        throw DbError(checkedText(formNo));
    if (s.exists && newEdit == 1)
        throw DbError(QStringLiteral("零退单号[%1]已经存在。").arg(formNo));
    if (s.exists) {
        c.exec(QStringLiteral("DELETE FROM SaleTHFormDetail WHERE SaleTHFormNo = ?"), {formNo});
        c.exec(QStringLiteral("UPDATE SaleTHForm SET THMoney = 0, SaleFormNo = ?, PayMoney = ?, ChargeMoney = ?, UserID = ?, "
                              "SalerThID = ?, StockID = ?, THTime = ?, saletype = ?, Hyid = ? "
                              "WHERE SaleTHFormNo = ? AND CheckerID = ''"),
               values);
    } else {
        c.exec(QStringLiteral("INSERT INTO SaleTHForm (THMoney, SaleFormNo, PayMoney, ChargeMoney, UserID, SalerThID, StockID, "
                              "THTime, saletype, Hyid, SaleTHFormNo, CheckerID, Checkerout) "
                              "VALUES (0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '', '0')"),
               values);
    }
    t.commit();
    return ProcResult::ok(0);
}

// Hsp_SaleTHFormDetailAdd(SaleTHFormNo, @MediID, @BatchNo, @UnitID, @THPrice,
// @THQuantity, @UserID, @WithTrans, THStockID, THSalerID, CostPrice, ZpQuan).
// The line takes back a line of the return's sale (drug and batch); an empty
// cost price takes that sale line's, an empty room the header's.
ProcResult Hsp_SaleTHFormDetailAdd(Connection &c, QVariantList &args)
{
    const QString formNo = argText(args, 0).trimmed();
    const QString mediId = argText(args, 1).trimmed();
    const QString batchNo = argText(args, 2).trimmed();
    const QString unitId = argText(args, 3).trimmed();
    const Money price = argMoney(args, 4);
    const Money quantity = argMoney(args, 5);
    const QString userId = argText(args, 6).trimmed();
    QString stockId = argText(args, 8).trimmed();
    const QString salerId = argText(args, 9).trimmed();
    const bool costGiven = !argBlank(args, 10);
    Money cost = argMoney(args, 10);
    const Money gift = argMoney(args, 11);

    if (mediId.isEmpty())
        throw DbError(QStringLiteral("药品编码不能为空！！"));
    if (quantity < Money() || gift < Money())
        throw DbError(QStringLiteral("退货数量不能小于0！！"));
    if (price < Money() || cost < Money())
        throw DbError(QStringLiteral("退货价格不能小于0！！"));
    if (userId.size() > 10 || salerId.size() > 10 || stockId.size() > 10)
        throw DbError(QStringLiteral("操作员、退货员或库房编号太长。"));
    Transaction t(c);
    const ReturnState head = returnState(c, formNo, true);
    if (!head.exists)
        throw DbError(missingText(formNo));
    if (head.checked)
        throw DbError(checkedText(formNo));
    if (stockId.isEmpty())
        stockId = head.stockId;
    if (stockId.isEmpty())
        throw DbError(QStringLiteral("退货库房不能为空！"));
    requireRoom(c, stockId);

    Allocation alloc(c, saleRows(c, head.saleFormNo), formNo);
    // What the lines written before on this return already take back and refund.
    const RowSet written = c.query(QStringLiteral("SELECT SaleDetailID, MinConvert, ZpQuan, MediID, UnitID, Amount "
                                                  "FROM SaleTHFormDetail WHERE SaleTHFormNo = ? ORDER BY DetailID"),
                                   {formNo});
    for (int i = 0; i < written.count(); ++i) {
        const int row = alloc.indexOf(written.value(i, 0).toLongLong());
        if (row < 0)
            continue;
        alloc.use(row, Money::fromStored(written.value(i, 1)));
        alloc.useGift(row, alloc.toMin(written.value(i, 3).toString().trimmed(), written.value(i, 4).toString().trimmed(),
                                       Money::fromStored(written.value(i, 2))));
        alloc.addRefund(row, Money::fromStored(written.value(i, 5)));
    }
    const PackRule rule = alloc.rule(mediId);
    const int level = rule.indexOf(unitId);
    if (level < 0)
        throw DbError(QStringLiteral("药品[%1]没有单位[%2]。").arg(mediId, unitId));
    const Money unitMin = rule.toMin(Money::fromInt(1), level);
    const Money minQty = rule.toMin(quantity, level);
    const Money giftMin = rule.toMin(gift, level);
    Allocation::Spread qs = alloc.spread(mediId, batchNo, unitId, minQty);
    if (!qs.matched)
        throw DbError(QStringLiteral("销售单[%1]中没有编码为[%2]、批号为[%3]的药品，不能退货。")
                          .arg(head.saleFormNo, mediId, batchNo));
    if (qs.over > Money()) {
        // More than the sale still allows: written against a matching line
        // so that the check, under the sale lines' locks, refuses it.
        const int row = alloc.match(mediId, batchNo, unitId);
        auto it = std::find_if(qs.pieces.begin(), qs.pieces.end(), [&](const Allocation::Piece &p) { return p.row == row; });
        if (it != qs.pieces.end())
            it->minQty += qs.over;
        else
            qs.pieces.push_back({row, qs.over});
    }
    // Pieces of quantity, then the gift spread over the rows that gave it.
    struct Out {
        int row;
        Money minQty, giftMin, amount;
    };
    QVector<Out> out;
    for (const Allocation::Piece &p : qs.pieces)
        out.push_back({p.row, p.minQty, Money(), alloc.takeRefund(p.row, p.minQty, price, unitMin)});
    if (giftMin > Money()) {
        Allocation::Spread gs = alloc.spread(mediId, batchNo, unitId, giftMin, true);
        if (gs.over > Money())
            gs.pieces.push_back({out.isEmpty() ? alloc.match(mediId, batchNo, unitId) : out.last().row, gs.over});
        for (const Allocation::Piece &p : gs.pieces) {
            alloc.useGift(p.row, p.minQty);
            auto it = std::find_if(out.begin(), out.end(), [&](const Out &o) { return o.row == p.row; });
            if (it != out.end())
                it->giftMin += p.minQty;
            else
                out.push_back({p.row, Money(), p.minQty, Money()});
        }
    }
    if (out.isEmpty())
        out.push_back({alloc.match(mediId, batchNo, unitId), Money(), Money(), Money()});

    Money total;
    Money qtyLeft = quantity;
    Money giftLeft = gift;
    for (int k = 0; k < out.size(); ++k) {
        const Out &o = out[k];
        const SaleRow &sale = alloc.rows()[o.row];
        const bool last = k == out.size() - 1;
        // The pieces' quantities add up to the line's exactly.
        const Money q = last ? qtyLeft : rule.fromMin(o.minQty, level);
        const Money g = last ? giftLeft : rule.fromMin(o.giftMin, level);
        qtyLeft -= q;
        giftLeft -= g;
        Money pieceCost = cost;
        if (!costGiven) {
            // The sale line's cost, per unit of this line.
            const int saleLevel = rule.indexOf(sale.unitId);
            pieceCost = saleLevel < 0 ? Money()
                                      : (sale.costPrice * unitMin / rule.toMin(Money::fromInt(1), saleLevel)).rounded(4);
        }
        const Money pieceMin = o.minQty;
        c.exec(QStringLiteral("INSERT INTO SaleTHFormDetail (SaleTHFormNo, SaleDetailID, MediID, BatchNo, UnitID, CostPrice, "
                              "THPrice, Quantity, ZpQuan, Amount, MinConvert, BaseConvert, MaxConvert, UserID, THStockID, "
                              "THSalerID) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               {formNo, sale.detailId, mediId, nn(batchNo), unitId, pieceCost.toStored(), price.toStored(), q.toStored(),
                g.toStored(), o.amount.toStored(), pieceMin.toStored(),
                rule.fromMin(pieceMin, rule.indexOf(StockLedgerTypes::UnitLevel::Base)).toStored(),
                rule.fromMin(pieceMin, rule.levelCount() - 1).toStored(), nn(userId), stockId, nn(salerId)});
        total += o.amount;
    }
    c.exec(QStringLiteral("UPDATE SaleTHForm SET THMoney = THMoney + ? WHERE SaleTHFormNo = ? AND CheckerID = ''"),
           {total.toStored(), formNo});
    t.commit();
    return ProcResult::ok(0);
}

bool isBundle(Connection &c, const QString &mediId)
{
    return c.scalar(QStringLiteral("SELECT IsBind FROM MediInfo WHERE MediID = ?"), {mediId}).toInt() == 1;
}

// A bundle returned: each part's share, in smallest units of the part, goes
// back onto the part's batch in the room that expires first (a new row of
// today's date when the room holds none), as the sale took them.
void bundlePartsBack(Connection &c, const PackRule &own, const QString &room, const QString &mediId, Money returnedMin,
                     std::vector<StockLine> &back)
{
    const QString defaultUnit
        = c.scalar(QStringLiteral("SELECT DefaultUnit FROM MediInfo WHERE MediID = ?"), {mediId}).toString().trimmed();
    int defIndex = own.indexOf(defaultUnit);
    if (defIndex < 0)
        defIndex = own.indexOf(StockLedgerTypes::UnitLevel::Base);
    const RowSet parts = c.query(QStringLiteral("SELECT ChildMediID, MinConvert FROM GroupMedi WHERE ParentMediID = ? "
                                                "ORDER BY ChildMediID"),
                                 {mediId});
    for (int p = 0; p < parts.count(); ++p) {
        const QString child = parts.value(p, 0).toString().trimmed();
        const Money share = returnedMin * Money::fromStored(parts.value(p, 1)) / own.minPer(defIndex);
        if (share <= Money())
            continue;
        const RowSet rows = c.query(QStringLiteral("SELECT BatchNo FROM Stock WHERE StockID = ? AND MediID = ? "
                                                   "ORDER BY CASE WHEN usefuldate IS NULL THEN 1 ELSE 0 END, usefuldate, BatchNo"),
                                    {room, child});
        const QString batch = rows.isEmpty() ? c.serverNow().date().toString(QStringLiteral("yyyyMMdd"))
                                             : rows.value(0, 0).toString();
        back.push_back(StockLine{room, child, batch, QDate(), share, QString(), StockLedgerTypes::UnitLevel::Min});
    }
}

// hsp_SaleTHFormCheck(SaleTHFormNo, UserID, WithTrans): stamps the checker,
// raises the returned quantity of the sale lines taken back and puts each
// line's quantity and gift back into its room. Refused, with nothing changed,
// when the return would take back more than a sale line still allows.
ProcResult hsp_SaleTHFormCheck(Connection &c, QVariantList &args)
{
    const QString formNo = argText(args, 0).trimmed();
    const QString userId = argText(args, 1).trimmed();
    if (userId.isEmpty())
        throw DbError(QStringLiteral("复核人不能为空。"));

    Transaction t(c);
    // The guarded stamp decides who checks: a second checker (also one
    // waiting on the row lock) changes no row and is refused.
    const QDateTime now = c.serverNow();
    if (c.exec(QStringLiteral("UPDATE SaleTHForm SET CheckerID = ?, CheckDate = ?, Checkerout = '1' "
                              "WHERE SaleTHFormNo = ? AND CheckerID = ''"),
               {userId, now, formNo})
        != 1) {
        if (!returnState(c, formNo, false).exists)
            throw DbError(missingText(formNo));
        throw DbError(QStringLiteral("零退单[%1]已经复核！").arg(formNo));
    }
    c.exec(QStringLiteral("UPDATE SaleTHForm SET THMoney = (SELECT COALESCE(SUM(Amount), 0) FROM SaleTHFormDetail "
                          "WHERE SaleTHFormNo = ?) WHERE SaleTHFormNo = ?"),
           {formNo, formNo});
    const QString saleFormNo = returnState(c, formNo, false).saleFormNo;
    const RowSet lines = c.query(QStringLiteral("SELECT SaleDetailID, MediID, BatchNo, UnitID, Quantity, ZpQuan, THStockID, "
                                                "MinConvert, THPrice, Amount "
                                                "FROM SaleTHFormDetail WHERE SaleTHFormNo = ? ORDER BY DetailID"),
                                 {formNo});
    if (lines.isEmpty())
        throw DbError(QStringLiteral("零退单[%1]没有药品明细。").arg(formNo));

    // The sale lines taken back, locked in key order: of two returns of the
    // same sale the second waits here and then reads what the first took back.
    QVariantList ids;
    for (int i = 0; i < lines.count(); ++i)
        if (!lines.value(i, 0).isNull() && !ids.contains(lines.value(i, 0).toLongLong()))
            ids << lines.value(i, 0).toLongLong();
    QVector<SaleRow> rows;
    if (!ids.isEmpty())
        rows = readSaleRows(c.query(QStringLiteral("SELECT %1 FROM SaleFormDetail WHERE DetailID IN (%2) ORDER BY DetailID")
                                            .arg(SaleRowColumns, marks(ids.size()))
                                        + Dialect::forUpdate(c.engine()),
                                    ids));
    Allocation alloc(c, rows, formNo);
    std::vector<StockLine> back;
    QString overRefund;   // told after the quantities
    for (int i = 0; i < lines.count(); ++i) {
        const QString mediId = lines.text(i, QStringLiteral("MediID")).trimmed();
        const QString batchNo = lines.text(i, QStringLiteral("BatchNo")).trimmed();
        const int row = lines.value(i, 0).isNull() ? -1 : alloc.indexOf(lines.value(i, 0).toLongLong());
        if (row < 0 || alloc.rows()[row].saleFormNo != saleFormNo)
            throw DbError(QStringLiteral("销售单[%1]中没有编码为[%2]、批号为[%3]的药品，不能退货。")
                              .arg(saleFormNo, mediId, batchNo));
        const QString unitId = lines.text(i, QStringLiteral("UnitID")).trimmed();
        const Money quantity = Money::fromStored(lines.value(i, QStringLiteral("Quantity")));
        // The refund bound, under the sale lines' locks: what this line may
        // refund after every refund already checked against the sale line.
        const Money unitMin = alloc.toMin(mediId, unitId, Money::fromInt(1));
        const Money refund = alloc.takeRefund(row, Money::fromStored(lines.value(i, QStringLiteral("MinConvert"))),
                                              Money::fromStored(lines.value(i, QStringLiteral("THPrice"))), unitMin);
        if (Money::fromStored(lines.value(i, QStringLiteral("Amount"))) > refund && overRefund.isEmpty())
            overRefund = QStringLiteral("药品‘%1’最大可退金额为%2").arg(mediId, refund.toString(2));
        const Money gift = Money::fromStored(lines.value(i, QStringLiteral("ZpQuan")));
        alloc.useGift(row, alloc.toMin(mediId, unitId, gift));
        const Money all = quantity + gift;
        const QString room = lines.text(i, QStringLiteral("THStockID")).trimmed();
        if (all > Money() && isBundle(c, mediId)) {
            // The sale took the bundle's parts, not the bundle: they go back.
            bundlePartsBack(c, alloc.rule(mediId), room, mediId, alloc.toMin(mediId, unitId, all), back);
        } else if (all > Money()) {
            // A room that never held the batch takes the batch's known expiry.
            const QDate useful = c.scalar(QStringLiteral("SELECT MIN(usefuldate) FROM Stock WHERE MediID = ? AND BatchNo = ?"),
                                          {mediId, batchNo})
                                     .toDate();
            back.push_back(StockLine{room, mediId, batchNo, useful, all, unitId, StockLedgerTypes::UnitLevel::Base});
        }
    }
    for (int r = 0; r < alloc.rows().size(); ++r) {
        if (alloc.restMin(r) >= Money())
            continue;
        const SaleRow &s = alloc.rows()[r];
        const PackRule rule = alloc.rule(s.mediId);
        const Money open = alloc.openMin(r);
        throw DbError(overText(s.mediId, open > Money() ? rule.fromMin(open, rule.indexOf(s.unitId)) : Money()));
    }
    for (int r = 0; r < alloc.rows().size(); ++r) {
        if (!alloc.giftUsed(r) || alloc.giftRestMin(r) >= Money())
            continue;
        const SaleRow &s = alloc.rows()[r];
        const PackRule rule = alloc.rule(s.mediId);
        const Money open = alloc.giftOpenMin(r);
        throw DbError(overGiftText(s.mediId, open > Money() ? rule.fromMin(open, rule.indexOf(s.unitId)) : Money()));
    }
    if (!overRefund.isEmpty())
        throw DbError(overRefund);
    for (int r = 0; r < alloc.rows().size(); ++r) {
        const SaleRow &s = alloc.rows()[r];
        if (alloc.openMin(r) == alloc.restMin(r))
            continue;
        // All returns of the line so far, rounded once; a line wholly taken
        // back reads exactly its quantity.
        const PackRule rule = alloc.rule(s.mediId);
        const Money returned = alloc.restMin(r) == Money()
                                   ? s.quantity
                                   : rule.fromMin(alloc.returnedMin(r) + alloc.openMin(r) - alloc.restMin(r),
                                                  rule.indexOf(s.unitId));
        c.exec(QStringLiteral("UPDATE SaleFormDetail SET THQuan = ? WHERE DetailID = ?"), {returned.toStored(), s.detailId});
    }
    if (!back.empty()) {
        StockLedger ledger(c);
        ledger.setBill(BillKinds::RetailReturn, formNo, now);
        ledger.add(back);
    }
    t.commit();
    return ProcResult::ok(0);
}

// The sale's lines with a rest to return, as stored counts (see
// RetailReturn::returnableLines). `Users`: the line's salesperson, else the
// header's, else its operator.
RowSet saleReturnRows(Connection &c, const QString &saleFormNo)
{
    const RowSet rs = c.query(
        QStringLiteral("SELECT FD.SaleFormNo, FD.MediID, FD.BatchNo, FD.SalePrice, FD.DiscountRate, FD.Quantity, FD.THQuan, "
                       "FD.CostPrice, I.MediName, I.HelpWord2, C.ClassID, C.ClassName, MU.UnitID, MU.UnitName, I.Spec, I.BatchSale, "
                       "I.IsBind, FD.SalerID, F.SalerID AS HeadSaler, F.UserID AS HeadUser, "
                       "LU.UserName AS LineName, HS.UserName AS HeadSalerName, HU.UserName AS HeadUserName "
                       "FROM SaleForm F INNER JOIN SaleFormDetail FD ON F.SaleFormNo = FD.SaleFormNo "
                       "LEFT JOIN MediInfo I ON I.MediID = FD.MediID "
                       "LEFT JOIN MediClass C ON C.ClassID = I.ClassID "
                       "LEFT JOIN MediUnit MU ON MU.UnitID = FD.UnitID "
                       "LEFT JOIN Users LU ON LU.UserID = FD.SalerID "
                       "LEFT JOIN Users HS ON HS.UserID = F.SalerID "
                       "LEFT JOIN Users HU ON HU.UserID = F.UserID "
                       "WHERE F.SaleFormNo = ? AND F.CheckerID <> '' AND FD.Quantity > FD.THQuan ORDER BY FD.DetailID"),
        {saleFormNo.trimmed()});
    QVector<QVector<QVariant>> rows;
    rows.reserve(rs.count());
    for (int i = 0; i < rs.count(); ++i) {
        auto v = [&](const char *name) { return rs.value(i, QString::fromLatin1(name)); };
        auto person = [&](const char *id, const char *name) {
            // Someone no longer among the users still shows by id.
            return v(name).isNull() ? v(id).toString().trimmed() : idName(v(id), v(name));
        };
        QString users;
        if (!v("SalerID").toString().trimmed().isEmpty())
            users = person("SalerID", "LineName");
        else if (!v("HeadSaler").toString().trimmed().isEmpty())
            users = person("HeadSaler", "HeadSalerName");
        else
            users = person("HeadUser", "HeadUserName");
        const Money quantity = Money::fromStored(v("Quantity"));
        const Money net = RetailBrowse::netPrice(Money::fromStored(v("SalePrice")), Money::fromStored(v("DiscountRate")));
        rows.push_back({users, v("SaleFormNo").toString().trimmed(), v("MediID").toString().trimmed(),
                        v("BatchNo").toString().trimmed(), net.toStored(), quantity.toStored(),
                        (quantity - Money::fromStored(v("THQuan"))).toStored(), v("MediName").toString(),
                        v("ClassID").isNull() ? QString() : idName(v("ClassID"), v("ClassName")),
                        v("UnitID").isNull() ? QString() : idName(v("UnitID"), v("UnitName")), v("Spec").toString(),
                        v("BatchSale").toInt(), v("IsBind").toInt(), Money::fromStored(v("CostPrice")).toStored(),
                        v("HelpWord2").toString().trimmed()});
    }
    return RowSet({QStringLiteral("Users"), QStringLiteral("SaleFormNO"), QStringLiteral("MediID"), QStringLiteral("BatchNo"),
                   QStringLiteral("SalePrice"), QStringLiteral("Quantity"), QStringLiteral("AllowTHQuan"),
                   QStringLiteral("MediName"), QStringLiteral("Class"), QStringLiteral("Unit"), QStringLiteral("Spec"),
                   QStringLiteral("BatchSale"), QStringLiteral("IsBind"), QStringLiteral("CostPrice"),
                   QStringLiteral("helpword2")},
                  rows);
}

// Lsp_SelSaleByFormNo(sale number): the rows of the command SelSaleByFormNo.
ProcResult Lsp_SelSaleByFormNo(Connection &c, QVariantList &args)
{
    return ProcResult::withRows(saleReturnRows(c, argText(args, 0)));
}

// Lsp_SelSaleFormNo(sale number): one row per returnable line, with the
// sale's room name and the salesperson of its first returnable line.
ProcResult Lsp_SelSaleFormNo(Connection &c, QVariantList &args)
{
    const QString saleFormNo = argText(args, 0).trimmed();
    const RowSet lines = saleReturnRows(c, saleFormNo);
    QVector<QVector<QVariant>> rows;
    if (!lines.isEmpty()) {
        const QVariant room = c.scalar(QStringLiteral("SELECT L.StockName FROM SaleForm F INNER JOIN StockList L "
                                                      "ON L.StockID = F.StockID WHERE F.SaleFormNo = ?"),
                                       {saleFormNo});
        const QString users = lines.text(0, QStringLiteral("Users"));
        for (int i = 0; i < lines.count(); ++i)
            rows.push_back({room.isValid() ? room.toString().trimmed() : QString(), users});
    }
    return ProcResult::withRows(RowSet({QStringLiteral("stockname"), QStringLiteral("Users")}, rows));
}
}

namespace RetailReturn {

OverReturn findOverReturn(Connection &c, const QString &saleFormNo, const QVector<Line> &lines)
{
    Allocation alloc(c, saleRows(c, saleFormNo.trimmed()));
    OverReturn out;
    for (int i = 0; i < lines.size(); ++i) {
        const Line &l = lines[i];
        if (l.quantity <= Money())
            continue;
        const QString mediId = l.mediId.trimmed();
        const QString unitId = l.unitId.trimmed();
        const QString batchNo = l.batchNo.trimmed();
        const PackRule rule = alloc.rule(mediId);
        const int level = rule.indexOf(unitId);
        const Allocation::Spread qs = alloc.spread(mediId, batchNo, unitId, alloc.toMin(mediId, unitId, l.quantity));
        out.index = i;
        out.mediId = mediId;
        if (!qs.matched) {
            out.found = true;
            return out;
        }
        if (qs.over > Money()) {
            out.found = true;
            out.allowed = qs.open > Money() ? rule.fromMin(qs.open, level) : Money();
            return out;
        }
        for (const Allocation::Piece &p : qs.pieces)
            alloc.use(p.row, p.minQty);
        const Money gift = alloc.toMin(mediId, unitId, l.giftQuantity);
        if (gift > Money()) {
            const Allocation::Spread gs = alloc.spread(mediId, batchNo, unitId, gift, true);
            if (gs.over > Money()) {
                out.found = true;
                out.gift = true;
                out.allowed = gs.open > Money() ? rule.fromMin(gs.open, level) : Money();
                return out;
            }
            for (const Allocation::Piece &p : gs.pieces)
                alloc.useGift(p.row, p.minQty);
        }
    }
    return OverReturn{};
}

QVector<Money> refunds(Connection &c, const QString &saleFormNo, const QVector<Line> &lines)
{
    Allocation alloc(c, saleRows(c, saleFormNo.trimmed()));
    QVector<Money> out;
    out.reserve(lines.size());
    for (const Line &l : lines) {
        const QString mediId = l.mediId.trimmed();
        const QString unitId = l.unitId.trimmed();
        Money amount = Money::lineAmount(l.thPrice, l.quantity);
        const PackRule rule = alloc.rule(mediId);
        const int level = rule.indexOf(unitId);
        if (l.quantity > Money() && level >= 0) {
            const Money unitMin = rule.toMin(Money::fromInt(1), level);
            const Allocation::Spread qs = alloc.spread(mediId, l.batchNo.trimmed(), unitId, rule.toMin(l.quantity, level));
            if (qs.matched && qs.over.isZero()) {
                amount = Money();
                for (const Allocation::Piece &p : qs.pieces)
                    amount += alloc.takeRefund(p.row, p.minQty, l.thPrice, unitMin);
            }
        } else if (l.quantity <= Money()) {
            amount = Money();
        }
        out.push_back(amount);
    }
    return out;
}

bool recordBooking(Connection &c, const QString &formNo, const QString &hyId, Money amount, const QString &saleFormNo)
{
    const QVariant rate = c.scalar(QStringLiteral("SELECT Value FROM SysPara WHERE name = 'HYJFChange'"));
    const qint64 perPoint = rate.isValid() && !rate.isNull() ? rate.toLongLong() : 1;
    auto pointsOf = [perPoint](Money m) {
        return perPoint > 0 && m > Money() ? Money::fromRaw(m.raw() / (perPoint * Money::Scale) * Money::Scale) : Money();
    };
    // The sale's booking is locked: returns of one sale book one after another.
    const RowSet sale = c.query(QStringLiteral("SELECT Amount, Points FROM HyMoneyBooking WHERE FormNo = ? AND Kind = 0 "
                                               "AND HyID = ?")
                                    + Dialect::forUpdate(c.engine()),
                                {saleFormNo, hyId});
    Money points = pointsOf(amount);
    if (!sale.isEmpty()) {
        const Money saleAmount = Money::fromStored(sale.value(0, 0));
        const Money salePoints = Money::fromStored(sale.value(0, 1));
        const RowSet before = c.query(QStringLiteral("SELECT CAST(COALESCE(SUM(Amount), 0) AS BIGINT), "
                                                     "CAST(COALESCE(SUM(Points), 0) AS BIGINT) FROM HyMoneyBooking "
                                                     "WHERE Kind = 1 AND SaleFormNo = ? AND HyID = ? AND FormNo <> ?"),
                                      {saleFormNo, hyId, formNo});
        const Money returned = Money::fromStored(before.value(0, 0));
        const Money taken = Money::fromStored(before.value(0, 1));
        const Money kept = saleAmount - returned - amount;
        points = std::clamp(salePoints - pointsOf(kept) - taken, Money(), std::max(Money(), salePoints - taken));
    }
    return c.exec(QStringLiteral("INSERT INTO HyMoneyBooking (FormNo, Kind, HyID, Amount, Points, BookTime, SaleFormNo) "
                                 "VALUES (?, 1, ?, ?, ?, %1, ?) ON CONFLICT (FormNo, Kind) DO NOTHING")
                      .arg(c.engine() == Engine::Postgres ? QStringLiteral("CAST(? AS TIMESTAMP)") : QStringLiteral("?")),
                  {formNo, hyId, amount.toStored(), points.toStored(), QDateTime::currentDateTime(), saleFormNo})
           == 1;
}

RowSet saleSummary(Connection &c, const QString &saleFormNo)
{
    return Procedures::call(c, QStringLiteral("Lsp_SelSaleFormNo"), {saleFormNo.trimmed()}).rows;
}

RowSet returnableLines(Connection &c, const QString &saleFormNo)
{
    return saleReturnRows(c, saleFormNo)
        .withMoney({QStringLiteral("SalePrice"), QStringLiteral("Quantity"), QStringLiteral("AllowTHQuan"),
                    QStringLiteral("CostPrice")});
}

// Member bookings of returns name their sale.
const char *const ReturnBookingsV1 = R"SQL(
ALTER TABLE HyMoneyBooking ADD COLUMN SaleFormNo VARCHAR(20) NOT NULL DEFAULT '';
UPDATE HyMoneyBooking SET SaleFormNo = COALESCE((SELECT T.SaleFormNo FROM SaleTHForm T
    WHERE T.SaleTHFormNo = HyMoneyBooking.FormNo), '') WHERE Kind = 1;
CREATE INDEX IX_HyMoneyBooking_Sale ON HyMoneyBooking (SaleFormNo, Kind);
)SQL";

void registerAll()
{
    Migrations::add(QStringLiteral("retailreturn"), 1, QString::fromUtf8(ReturnBookingsV1));
    // Only the returns' bookings are sought by their sale; on the embedded
    // store a sale's own booking then writes no page of this index.
    Migrations::add(QStringLiteral("retailreturn"), 2, [](Connection &c) {
        if (c.engine() != Engine::Sqlite)
            return;
        c.execScript(QStringLiteral("DROP INDEX IF EXISTS IX_HyMoneyBooking_Sale;\n"
                                    "CREATE INDEX IX_HyMoneyBooking_Sale ON HyMoneyBooking (SaleFormNo) WHERE Kind = 1;"));
    });
    Procedures::add(QStringLiteral("Lsp_SelSaleFormNo"), Lsp_SelSaleFormNo);
    Procedures::add(QStringLiteral("Lsp_SelSaleByFormNo"), Lsp_SelSaleByFormNo);
    Procedures::add(QStringLiteral("Hsp_SaleTHFormAdd"), Hsp_SaleTHFormAdd);
    Procedures::add(QStringLiteral("Hsp_SaleTHFormDetailAdd"), Hsp_SaleTHFormDetailAdd);
    Procedures::add(QStringLiteral("hsp_SaleTHFormCheck"), hsp_SaleTHFormCheck);

    DataEnv::addCommand({QStringLiteral("SelSaleByFormNo"), CmdKind::Procedure, QStringLiteral("Lsp_SelSaleByFormNo"),
                         {{QStringLiteral("SaleFormNo"), ParamType::Text, 20}}, true});
    DataEnv::addCommand({QStringLiteral("SaleTHFormAdd"), CmdKind::Procedure, QStringLiteral("Hsp_SaleTHFormAdd"),
                         {{QStringLiteral("SaleTHFormNo"), ParamType::Text, 20},
                          {QStringLiteral("SaleFormNO"), ParamType::Text, 20},
                          {QStringLiteral("@THMoney"), ParamType::Money},
                          {QStringLiteral("@NewEdit"), ParamType::Byte},
                          {QStringLiteral("@WithTrans"), ParamType::Byte},
                          {QStringLiteral("@UserID"), ParamType::Text, 10},
                          {QStringLiteral("@SalerTH"), ParamType::Text, 10},
                          {QStringLiteral("@StockID"), ParamType::Text, 10},
                          {QStringLiteral("@saletype"), ParamType::Text, 2},
                          {QStringLiteral("@Hyid"), ParamType::Text, 18},
                          {QStringLiteral("@PayMoney"), ParamType::Money},
                          {QStringLiteral("@ChargeMoney"), ParamType::Money}},
                         false});
    DataEnv::addCommand({QStringLiteral("SaleTHFormDetailAdd"), CmdKind::Procedure, QStringLiteral("Hsp_SaleTHFormDetailAdd"),
                         {{QStringLiteral("SaleTHFormNo"), ParamType::Text, 20},
                          {QStringLiteral("@MediID"), ParamType::Text, 20},
                          {QStringLiteral("@BatchNo"), ParamType::Text, 20},
                          {QStringLiteral("@UnitID"), ParamType::Text, 10},
                          {QStringLiteral("@THPrice"), ParamType::Money},
                          {QStringLiteral("@THQuantity"), ParamType::Money},
                          {QStringLiteral("@UserID"), ParamType::Text, 10},
                          {QStringLiteral("@WithTrans"), ParamType::Byte},
                          {QStringLiteral("@THStockID"), ParamType::Text, 10},
                          {QStringLiteral("@THSalerID"), ParamType::Text, 10},
                          {QStringLiteral("@CostPrice"), ParamType::Money},
                          {QStringLiteral("@ZpQuan"), ParamType::Money}},
                         false});
}

}
