#pragma once
// The print-out of a checked wholesale order: its lines grouped by drug
// class with a subtotal per class and the order's total (layout "批发订货单",
// its columns from the stored layout rows).
#include "RptModel.h"

#include <QString>

namespace OrderPrint {

struct Heading {
    QString shopName;
    QString formNo;
    QString orderDate;    // yyyy-MM-dd
    QString validUntil;   // yyyy-MM-dd
    QString client;       // the client text ("id-name")
    QString operId;
};

Rpt::Report groupedBill(const Heading &h);
}
