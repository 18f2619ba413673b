#pragma once
// The fixed quality record of a bill that moves goods between rooms or
// stores ("药品内部出（入）库复核记录", designer rptGspDBreport): one block a
// line, its fields bound to the rows of hsp_RPTGspDBReport. The transfer and
// the confirmation of a received transfer print it alike.
#include "RptModel.h"

namespace GspDbRecord {
// The layout without data; `shopName` heads it.
Rpt::Report layout(const QString &shopName);
}
