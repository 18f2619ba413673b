#pragma once
// What the shortage list and the requisition plan share: their grid filled
// from a list with a totals row and laid out by caption, and their print-out.
#include "RowSet.h"
#include "RptModel.h"

class FlexGrid;

// Fills the grid (row numbers, totals row "合计") and sets each column's
// caption, alignment and width by the rules of these lists.
void FillShortageGrid(FlexGrid *grid, const RowSet &rs);
// The width in twips of a list column by its caption.
int ShortageColWidth(const QString &caption);
// A list's print-out on layout `resource`, laid out under `layoutName`,
// titled with the shop name and `title`.
Rpt::Report ShortageReport(const QString &resource, const QString &layoutName, const QString &title,
                           const QString &tag, const RowSet &rs);
