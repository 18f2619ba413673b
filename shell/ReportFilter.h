#pragma once
// The condition the report windows add to their queries (defined with the
// other globals); the drug catalogue's refresh clears it.
#include <QString>

extern QString gReportFilter;
