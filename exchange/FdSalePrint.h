#pragma once
// The print-outs of the branch information query: one report layout a kind,
// laid out by the layout engine from the stored settings of its layout name,
// titled with the store's name and bound to the rows the window shows.
#include "RowSet.h"
#include "RptModel.h"

#include <QString>

namespace FdSalePrint {

struct Layout {
    const char *kind;       // the tree node's text
    const char *designer;   // the layout file
    const char *rptName;    // layout name and title
    bool loss;              // the loss layout: sums in its footer, no condition line
    const char *title = nullptr;   // the title after the store's name where it is not the layout name
};

// The print-out of a kind; nullptr for the kinds without one.
const Layout *layoutOf(const QString &kindText);

// The laid-out report over the rows, ready to preview or print. The condition
// line names the range by its dates (`startDate`, `endDate`). Throws
// (Rpt::RptError, DbError) when the layout cannot be laid out or a column it
// prints is not among the rows.
Rpt::Report build(const Layout &layout, const RowSet &rows, const QString &startDate, const QString &endDate,
                  const QString &shopName);

}
