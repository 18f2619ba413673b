#pragma once
// Cost-price correction bills, the allocation of expiring drugs to
// salespeople and the clearing of unchecked bills: their tables (subsystem key
// "costbills"), procedures and named commands.
#include "Money.h"

class Connection;
class PackRule;

namespace CostBills {
void registerAll();
void registerCostPrice();
void registerDqAssign();
void registerBillDel();

// The three stored cost prices of a drug whose unit at ladder index
// `levelIndex` is to cost `cost`; each rounded to 1/10000 half away from zero.
struct CostPrices {
    Money minCost;
    Money baseCost;
    Money maxCost;
};
CostPrices costsFromUnit(const PackRule &rule, int levelIndex, Money cost);
}
