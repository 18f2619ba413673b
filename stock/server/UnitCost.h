#pragma once
// The cost price of one unit of a drug, at any level of its packaging rule.
// The drug keeps cost prices for its smallest, base and largest units; a level
// between them is the base cost scaled by its smallest units per unit:
// base cost x (smallest units here / smallest units per base), rounded to
// 1/10000 half away from zero. The stock lookups and every bill that stores a
// line's cost price use this one rule.
#include "Connection.h"
#include "Money.h"

#include <optional>

class PackRule;

namespace UnitCost {
// Cost of one unit of the level `levelIndex` of the rule (0 = smallest), from
// the drug's three stored cost prices.
Money forLevel(const PackRule &rule, int levelIndex, Money minCost, Money baseCost, Money maxCost);

// The cost price of one `unitId` of the drug; nothing when the drug is unknown
// or the unit is not part of its rule.
std::optional<Money> unitCostPrice(Connection &c, const QString &mediId, const QString &unitId);

// Registers `Return_MediUnitCostPrice`(MediID, UnitID): at most one row with
// column `unitcostprice`.
void registerProcedures();
}
