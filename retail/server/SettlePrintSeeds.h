#pragma once
// Print-layout rows of the settlement reports.
namespace SettlePrintSeeds {
void registerAll();
}
