#pragma once
// The database side of the wholesale report kinds: sales by drug, class,
// client and salesperson, the line lists of sales, sales on account and
// returns, the distribution reports per client region and the wholesale
// orders against what was sold of them. Checked bills only; a sale counts on
// its bill's date, a return on its own. Amounts and quantities are stored
// counts (ten-thousandths); quantities of the summaries are in the drug's
// base unit.
#include <QString>

class Connection;

namespace WholesaleKindsServer {
// Views, procedures, named commands, the kinds' definitions and the
// delivered rows of their layout names.
void registerAll();

// The delivered style and column rows of every layout name of these kinds,
// each name written only when the store holds no rows of it yet.
void seedLayouts(Connection &c);
}
