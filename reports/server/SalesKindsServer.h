#pragma once
// The database side of the retail sales kinds (by drug, class, operator,
// salesperson and room, the sale and return line lists) and of the
// commission, price, assigned-drug, wholesale-cost and gifts-out kinds: their
// views, procedures, commands, indexes and the delivered rows of their
// print-outs' layout names. Only checked bills count.
#include <QDateTime>
#include <QString>

class Connection;
class RowSet;

namespace SalesKindsServer {
void registerAll();

// The salespeople of checked sales in a range (start <= SaleTime <= end), each
// as user id + "-" + user name (the name empty for a user no longer in
// Users), in order of the id: the groups of the commission print-outs.
RowSet salespeople(Connection &c, const QDateTime &start, const QDateTime &end);

// The rows of kinds 563 and 564 over a range: the commission lines of
// VbrowPriceBlTc summed per salesperson and drug.
RowSet priceCommission(Connection &c, const QDateTime &start, const QDateTime &end);

// Writes the delivered layout rows of every print-out of these kinds that the
// store lacks (rows of a layout name already there stay as they are).
void seedLayouts(Connection &c);
}
