#pragma once
// The print-outs of the sales kinds that are more than the straight rows of
// their layout: the commission reports, grouped by salesperson with each
// one's subtotal and a grand total, queried afresh for the print; and the
// price list's print date and operator.
namespace SalesKindsPrint {
void registerAll();
}
