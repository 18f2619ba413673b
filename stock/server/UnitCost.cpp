/*
 * Prices one unit of a drug from its three stored cost prices. The procedure trims its two
 * arguments and asks unitCostPrice, which reads the prices and the packaging rule, finds the
 * unit's level and leaves the choice of price to forLevel. An unknown drug, a unit outside the
 * rule and a DbError all end as the same empty result, which still carries its column.
 */
#include "UnitCost.h"
#include "DbError.h"
#include "Procedures.h"
#include "StockLedger.h"

Money UnitCost::forLevel(const PackRule &rule, int levelIndex, Money minCost, Money baseCost, Money maxCost)
{
    const int baseIndex = rule.indexOf(StockLedgerTypes::UnitLevel::Base);
    // The smallest level is tested first, so it takes minCost even when it is also the base.
    if (levelIndex == 0)
        return minCost;
    if (levelIndex == baseIndex)
        return baseCost;
    if (levelIndex == rule.levelCount() - 1)
        return maxCost;
    // The product is taken in 128 bits so that large raw values do not overflow before the
    // division. With base cost 1.2, 6 smallest units here and 12 per base, the result is 0.6.
    return Money::fromRaw(roundHalfAwayDiv(static_cast<__int128>(baseCost.raw()) * rule.minPer(levelIndex).raw(),
                                           rule.minPerBase().raw()));
}

std::optional<Money> UnitCost::unitCostPrice(Connection &c, const QString &mediId, const QString &unitId)
{
    const RowSet rs = c.query(QStringLiteral("SELECT MinCostPrice, BaseCostPrice, MaxCostPrice FROM MediInfo WHERE MediID = ?"),
                              {mediId});
    if (rs.isEmpty())
        return std::nullopt;
    StockLedger ledger(c);
    const PackRule &rule = ledger.rule(mediId);
    const int index = rule.indexOf(unitId);
    if (index < 0)
        return std::nullopt;
    return forLevel(rule, index, Money::fromStored(rs.value(0, 0)), Money::fromStored(rs.value(0, 1)),
                    Money::fromStored(rs.value(0, 2)));
}

namespace {
ProcResult Return_MediUnitCostPrice(Connection &c, QVariantList &args)
{
    const QString mediId = Procedures::argText(args, 0).trimmed();
    const QString unitId = Procedures::argText(args, 1).trimmed();
    const QStringList columns{QStringLiteral("unitcostprice")};
    std::optional<Money> cost;
    try {
        cost = UnitCost::unitCostPrice(c, mediId, unitId);
    } catch (const DbError &) {
        // A drug without a usable rule has no unit cost; the caller shows "0.0".
        cost.reset();
    }
    if (!cost)
        return ProcResult::withRows(RowSet(columns, {}));
    return ProcResult::withRows(RowSet(columns, {{cost->toStored()}}));
}
}

void UnitCost::registerProcedures()
{
    Procedures::add(QStringLiteral("Return_MediUnitCostPrice"), Return_MediUnitCostPrice);
}
