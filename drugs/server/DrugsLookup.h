#pragma once
// The drug lookups of the bill lines and drug fields: the candidate procedures
// the picker shows (one row per drug, batch and stock room), the chosen-drug
// record and its named command.
//
// Candidate rows, in order: MediID, HelpWord2 (in-store code), MediName,
// FactoryName, Spec, BatchNo, BatchPrice, SalePrice, Quantity (stock in the
// base unit), ConvertName (packaging rule), StockRoom ("code-name"),
// UsefulDate, HyJf (prize points), then StockID (hidden; the full catalogue
// adds UnitConvertID). Prices, quantities and points are stored counts of
// 1/10000. Arguments: text, 0 code / 1 help code, stock room, and optionally
// the number of rows and the rows to skip (a page), and the MediID, StockID
// and BatchNo of the last row held (the page begins after it).
#include <QString>

namespace DrugsServer {
void registerLookups();

// Name of the command that reads the chosen drug's record for the full list:
// one argument, the drug code.
inline QString chosenMediCommand() { return QStringLiteral("SelChosenMediInfo"); }
}
