#pragma once
// The stock tests and batch lists the bill windows use while a drug line is
// entered: does the warehouse hold the drug (as a whole, in one batch, in one
// unit of a batch), its stock and price rows, the transfer and negative-stock
// offers, and the batch combos. Quantities and prices in the rows handed out
// are stored counts (Money::fromStored).
#include "RowSet.h"

#include <QString>

class QComboBox;

// What the sale test's offer came to.
enum StockOffer : short {
    OfferNone = 0,       // nothing chosen
    OfferTransfer = 1,   // the user wants to transfer the drug in now
    OfferNegative = 2    // the user accepts a sale into negative stock
};

// The drug's stock rows in the warehouse (batches holding something,
// smallest first). With `offer` above 0 a missing drug offers a transfer
// and then a sale into negative stock; `answer` is set only when the user
// accepts one. True only together with the rows in `rs`.
bool TestSaleStock(const QString &stockId, const QString &mediId, RowSet &rs, bool testZero, short offer,
                   short &answer);
// The batch's stock row. True only together with the row in `rs`.
bool TestBatchStock(const QString &stockId, const QString &mediId, const QString &batchNo, RowSet &rs,
                    bool testZero);
// The batch's stock row in one unit. Where sales may go below zero a missing
// batch gives True with an empty `rs`.
bool TestUnitStock(const QString &stockId, const QString &mediId, const QString &batchNo, const QString &unitId,
                   RowSet &rs, bool testZero, bool reportMissing);
// The drug's stock over all warehouses in the unit (`mediid`, `Quantity`);
// `rs` is left as it was when the lookup fails.
void SelSumMediStock(const QString &mediId, const QString &unitId, RowSet &rs);

// Batch combos (no first item). Database errors are raised (DbError).
void FillBatchNoCbo(QComboBox *combo, const QString &stockId, const QString &mediId);
void FillZpBatchNoCbo(QComboBox *combo, const QString &stockId, const QString &mediId);
void FillSaleBatchNoCbo(QComboBox *combo, const QString &mediId);

// Makes sure the drug has a stock entry in the warehouse so an accepted sale
// may take it below zero. Database errors are raised (DbError).
void InsZeroStock(const QString &stockId, const QString &mediId);
