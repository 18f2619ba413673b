#pragma once
// The print-outs of the purchase report kinds beyond the straight layout:
// the header lines of the acceptance record, the room summary, the supplier
// drug list and the gift receipts; the warehousing notice grouped by stock
// room and shown modally; and the acceptance record's record prints (the
// receipt line's acceptance record, the order's arrival notice) from the
// pop-up of its grid.
#include "RptModel.h"

#include <QString>
#include <functional>

class frmReport;

namespace PurchaseKindPrints {
// Sets the print hooks and the acceptance record's pop-up (at start-up).
void registerAll();

// The acceptance record of one receipt line, and the arrival notice of one
// drug of an order, on the receipt's record layout. Throw on a data or layout error.
Rpt::Report ysRecord(const QString &jhFormNo, const QString &mediId, const QString &batchNo);
Rpt::Report arriveNotice(const QString &orderFormNo, const QString &mediId);
// Each prints all pages without a printer dialog.
void PrintYsRecord(const QString &jhFormNo, const QString &mediId, const QString &batchNo);
void PrintArriveNotice(const QString &orderFormNo, const QString &mediId);

// The record prints of the rows the window shows (every row, or the current
// one), each row's numbers read by column name, each record once. A record
// that fails is logged and the others are printed.
void printRecords(frmReport &w, bool arrivalNotice, bool allRows);

// Record prints are handed here instead of the printer when set (tests).
extern std::function<void(const Rpt::Report &report)> onPrint;
}
