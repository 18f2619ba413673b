#include "SettlePrintSeeds.h"

void SettlePrintSeeds::registerAll() {}
