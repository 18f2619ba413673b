#pragma once
// The print-outs of a checked wholesale sale bill: the bill grouped by stock
// room and drug class (layout "批发销售单", its columns from the stored layout
// rows) and the fixed sale-out check record, one block per line.
#include "RptModel.h"

#include <QString>

namespace SalePrint {

// What the bill's heading shows besides the rows.
struct Heading {
    QString shopName;     // the store's name
    QString formNo;
    QString jkfs;         // "0-现金" / "1-挂帐"
    QString date;         // yyyy-MM-dd
    QString clientName;
    QString operId;
    QString salerId;
    QString gspNo;
    QString checker;      // "code-name" of a checked bill's checker
};

// The grouped bill; the rows come from the server (Lsp_RptBSSaleForm).
Rpt::Report groupedBill(const Heading &h);
// The sale-out check record (hsp_RPTGspReport) under the shop's name.
Rpt::Report checkRecord(const QString &formNo, const QString &shopName);
}
