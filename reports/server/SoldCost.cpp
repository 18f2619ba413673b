/*
 * Prices sold and returned goods at cost, in two complementary parts. A caller's statement sums
 * productSql() over its lines; extras() then returns, per key and side, the correction for the
 * lines SQL cannot price, and amount() rounds the sum of both once. extras() works by grouping
 * those lines in SQL, then asking Bundles for a bundle's parts or UnitCost for an in-between unit.
 * Everything stays an exact 128-bit product until amount() or spread() rounds to the fen, so
 * rounding errors do not pile up across lines.
 */
#include "SoldCost.h"
#include "DbError.h"
#include "StockLedger.h"
#include "UnitCost.h"

#include <optional>

namespace {
struct SideSql {
    const char *tables;
    const char *time;
    const char *quantity;   // what left (or came back to) stock, in the line's unit
    // When true, the cost price is read from the drug, not the line, so the statement must join
    // MediInfo under the alias given to productSql().
    bool wholesale;
};

// Indexed by SoldCost::Side, so the rows must keep the enum's order.
const SideSql Sides[] = {
    {"SaleForm F INNER JOIN SaleFormDetail D ON D.SaleFormNo = F.SaleFormNo", "F.SaleTime", "D.Quantity + D.ZpQuan", false},
    {"SaleTHForm F INNER JOIN SaleTHFormDetail D ON D.SaleTHFormNo = F.SaleTHFormNo", "F.THTime", "D.Quantity + D.ZpQuan",
     false},
    {"BSForm F INNER JOIN BSFormDetail D ON D.BSFormNO = F.BSFormNO", "F.CreateDate", "D.Quantity", true},
    {"BTForm F INNER JOIN BTFormDetail D ON D.BTFormNO = F.BTFormNO", "F.CreateDate", "D.THQuantity", true},
};

// The cost price of a wholesale line's unit when the drug keeps it (its
// smallest, base or largest unit), else 0.
QString keptUnitCost(const QString &w)
{
    // The first match wins when one unit fills two levels, and a NULL unit on the drug matches
    // nothing and falls through to 0.
    return QStringLiteral("(CASE WHEN D.UnitID = %1.MinUnitID THEN %1.MinCostPrice WHEN D.UnitID = %1.BaseUnitID "
                          "THEN %1.BaseCostPrice WHEN D.UnitID = %1.MaxUnitID THEN %1.MaxCostPrice ELSE 0 END)")
        .arg(w);
}

// Picks exactly the lines keptUnitCost() prices at 0 for want of a matching unit. Without COALESCE
// a single NULL unit on the drug would make NOT IN unknown and silently drop the line.
QString notKeptUnit(const QString &w)
{
    return QStringLiteral("D.UnitID NOT IN (COALESCE(%1.MinUnitID, ''), COALESCE(%1.BaseUnitID, ''), "
                          "COALESCE(%1.MaxUnitID, ''))")
        .arg(w);
}
}

QString SoldCost::productSql(Side side, const QString &drug)
{
    const SideSql &s = Sides[side];
    // The parentheses matter: the quantity may be a sum, and the price must multiply both terms.
    const QString qty = QStringLiteral("(") + QString::fromLatin1(s.quantity) + QLatin1Char(')');
    if (!s.wholesale)
        return QStringLiteral("D.CostPrice * ") + qty;
    return keptUnitCost(drug) + QStringLiteral(" * ") + qty;
}

// A control character keeps joined texts distinct: "a" with "bc" and "ab" with "c" give different
// keys.
QChar SoldCost::keyJoin()
{
    return QChar(0x1f);
}

// Example: 2 units (20000) at 1.2345 (12345) give 246900000; divided by 1000000 that rounds to 247
// fen, stored as 24700, or 2.47.
Money SoldCost::amount(__int128 products)
{
    // Products are in hundred-millionths; a fen is a hundred stored counts.
    return Money::fromRaw(roundHalfAwayDiv(products, static_cast<__int128>(Money::Scale) * 100) * 100);
}

struct SoldCost::Bundles::Data {
    // Held by reference, so the connection must outlive the Bundles object.
    Connection &c;
    StockLedger ledger;
    QHash<QString, Money> minCost;
    explicit Data(Connection &conn) : c(conn), ledger(conn) {}
};

SoldCost::Bundles::Bundles(Connection &c) : d(std::make_unique<Data>(c)) {}

// Defined here because unique_ptr can only delete Data where the type is complete.
SoldCost::Bundles::~Bundles() = default;

QVector<SoldCost::Part> SoldCost::Bundles::parts(const QString &bundle, const QString &unit, Money quantity)
{
    QVector<Part> out;
    std::vector<BundlePart> taken;
    try {
        taken = d->ledger.bundleParts(bundle.trimmed(), unit.trimmed(), quantity);
    } catch (const DbError &) {
        // A bundle whose rule lost the unit takes nothing the report can price.
        return out;
    }
    for (const BundlePart &p : taken) {
        auto it = d->minCost.constFind(p.mediId);
        if (it == d->minCost.cend())
            it = d->minCost.insert(p.mediId, Money::fromStored(d->c.scalar(
                                                 QStringLiteral("SELECT MinCostPrice FROM MediInfo WHERE MediID = ?"),
                                                 {p.mediId})));
        // The cast comes before the multiplication, so the product is formed in 128 bits.
        out.push_back({p.mediId, p.minQty, static_cast<__int128>(p.minQty.raw()) * it->raw()});
    }
    return out;
}

QHash<QString, SoldCost::Products> SoldCost::extras(Connection &c, const Keys &keys, const QDateTime &from,
                                                    const QDateTime &to, bool toExcluded)
{
    QHash<QString, Products> out;
    Bundles bundles(c);
    // An empty optional records a failed lookup, so the same drug and unit are not tried again.
    QHash<QString, std::optional<Money>> unitCosts;
    for (int side = RetailSale; side <= WholesaleReturn; ++side) {
        const QStringList &key = keys[size_t(side)];
        if (key.isEmpty())
            continue;
        const SideSql &s = Sides[side];
        // Only bundles and, in wholesale, units between the kept ones: the
        // counter's other lines never join their drug here.
        const QString which = s.wholesale
            ? QStringLiteral("(M.IsBind = 1 OR %1)").arg(notKeptUnit(QStringLiteral("M")))
            : QStringLiteral("D.MediID IN (SELECT MediID FROM MediInfo WHERE IsBind = 1)");
        // The keys are named in a derived table: a key may be a constant.
        QStringList named, names;
        for (int k = 0; k < key.size(); ++k) {
            named << QStringLiteral("%1 AS k%2").arg(key.at(k)).arg(k);
            names << QStringLiteral("X.k%1").arg(k);
        }
        const QString keyList = names.join(QStringLiteral(", "));
        const RowSet rs = c.query(
            QStringLiteral("SELECT %1, X.mi, X.ui, X.ib, CAST(SUM(X.q) AS BIGINT), CAST(SUM(X.p) AS BIGINT) FROM ("
                           "SELECT %2, D.MediID AS mi, D.UnitID AS ui, M.IsBind AS ib, %3 AS q, %4 AS p "
                           "FROM %5 INNER JOIN MediInfo M ON M.MediID = D.MediID "
                           "WHERE F.CheckerID <> '' AND %6 >= ? AND %6 %7 ? AND %8) X "
                           "GROUP BY %1, X.mi, X.ui, X.ib")
                .arg(keyList, named.join(QStringLiteral(", ")), QString::fromLatin1(s.quantity), productSql(Side(side)),
                     QString::fromLatin1(s.tables), QString::fromLatin1(s.time),
                     toExcluded ? QStringLiteral("<") : QStringLiteral("<="), which),
            {from, to});
        // The key columns come first; drug, unit, bundle flag, quantity and counted product follow
        // from column n.
        const int n = int(key.size());
        for (int r = 0; r < rs.count(); ++r) {
            QStringList parts;
            for (int k = 0; k < n; ++k)
                parts << rs.value(r, k).toString();
            const QString medi = rs.value(r, n).toString(), unit = rs.value(r, n + 1).toString();
            const bool bundle = rs.value(r, n + 2).toInt() == 1;
            const Money qty = Money::fromStored(rs.value(r, n + 3));
            const __int128 own = rs.value(r, n + 4).toLongLong();
            __int128 cost = 0;
            if (bundle) {
                // With no parts the loop adds nothing, and the subtraction below brings the
                // bundle's total cost to 0.
                for (const Part &p : bundles.parts(medi, unit, qty))
                    cost += p.cost;
                // A bundle is its parts: what its own cost price counted goes.
                cost -= own;
            } else {
                const QString pair = medi + keyJoin() + unit;
                auto it = unitCosts.constFind(pair);
                if (it == unitCosts.cend()) {
                    std::optional<Money> unitCost;
                    try {
                        unitCost = UnitCost::unitCostPrice(c, medi.trimmed(), unit.trimmed());
                    } catch (const DbError &) {
                        // A drug without a usable rule has no cost of its unit.
                    }
                    it = unitCosts.insert(pair, unitCost);
                }
                // Nothing is subtracted here, since productSql() counted 0 for these lines; a unit
                // without a cost adds 0.
                cost = static_cast<__int128>(it->value_or(Money()).raw()) * qty.raw();
            }
            // Several drugs and units may share a key, hence the addition; a new entry starts with
            // zeros on all four sides.
            out[parts.join(keyJoin())][size_t(side)] += cost;
        }
    }
    return out;
}

// Example: 1.00 over three zero weights gives 0.33, 0.33 and, as the remainder, 0.34.
QVector<Money> SoldCost::spread(Money amount, const QVector<__int128> &weights)
{
    QVector<Money> shares(weights.size());
    if (weights.isEmpty())
        return shares;
    __int128 total = 0;
    for (const __int128 w : weights)
        total += w;
    const bool equal = total == 0;
    // Each weight then counts as 1, which also avoids dividing by zero.
    if (equal)
        total = weights.size();
    Money given;
    // Stops before the last share, which is set from the remainder; a single weight therefore
    // receives the whole amount unrounded.
    for (int i = 0; i + 1 < weights.size(); ++i) {
        const __int128 w = equal ? 1 : weights.at(i);
        // The share to the fen (a hundred stored counts).
        shares[i] = Money::fromRaw(roundHalfAwayDiv(static_cast<__int128>(amount.raw()) * w, total * 100) * 100);
        given += shares.at(i);
    }
    shares.last() = amount - given;
    return shares;
}
