#pragma once
// Opening stock and stocktaking sheets on the database side.
//
// A sheet is a book snapshot of one warehouse: per drug (or drug and batch)
// the current stock, what each bill kind booked since the 1st of the month
// (from the ledger's bookings) and the stock at the end of last month, which
// is the current stock less every booking since the 1st. Quantities are
// summed in smallest units and turned into the unit level asked once, by the
// drug's packaging rule.
#include "Connection.h"
#include "Money.h"

#include <QDateTime>

namespace Stocktaking {
void registerAll();
void registerInitStock();

// A procedure argument as an amount: a Money value, a decimal text, or a
// stored count of 1/10000.
Money moneyArg(const QVariant &v);
// The rows with the named columns' stored counts turned into Money values.
RowSet withAmounts(RowSet rs, const QStringList &columns);

// The snapshot of a warehouse at unit level 1 (smallest), 2 (base) or 3
// (largest). Without `asOf` it is taken now; with it, as of the end of that
// day (the period then starts on the 1st of that day's month). Columns:
// MediId, MediName, unit, spec, facName, [BatchNo,] ClassInfo, CostPrice,
// UpStockQuan, JHQUan, Thquan, RiseQuan, LossQuan, TransInQuan, TransOutQuan,
// SaleQuan, SaleTHQuan, StockQuan, HelpWord1, HelpWord2; amounts as Money.
RowSet take(Connection &c, const QString &stockId, int unitType, bool byBatch, const QDate &asOf = QDate());
}
