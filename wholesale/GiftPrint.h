#pragma once
// The print-outs of a checked gifts-out bill: the bill grouped by gift room
// and drug class (layout "赠品赠出单") and the counter's gift-out tickets.
#include "RptModel.h"

#include <QString>

namespace GiftPrint {

struct Heading {
    QString shopName;
    QString formNo;
    QString date;       // yyyy-MM-dd
    QString use;        // "0-自用方式" .. "3-会员赠出"
    QString operId;
    QString salerId;
    QString hyId;       // empty: no member line
    QString hyText;     // the member box ("id-name")
};

// The grouped bill; the rows come from the server (Lsp_RptZpZcForm). A member
// database that cannot be asked leaves the member line empty.
Rpt::Report groupedBill(const Heading &h);
// The tickets by the station's SalePrint (1: 40 columns, 2: 32 columns),
// SalePrintCopy times, on each output that is on.
void tickets(const QString &formNo);
}
