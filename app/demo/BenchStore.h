#pragma once
// A generated store of benchmark size: many drugs with prices and many stock
// rows, written fast (one transaction, prepared multi-row inserts). The data
// is deterministic for given sizes, so runs compare.
#include "Connection.h"

#include <QDate>

namespace BenchStore {
struct Sizes {
    int drugs = 0;
    int stockRows = 0;
    int priceRows = 0;
};

// Fills an empty, migrated store database. Drug codes are "1" followed by
// six digits (1000000, 1000001, ...); help codes, in-store codes and
// barcodes follow from the drug's number (see codesOf). Stock rows are
// booked through the stock ledger's bulk path. Throws DbError when the drug
// table is not empty or a statement fails.
Sizes generate(Connection &c, int drugs = 100000, int stockRows = 1000000);

// The lookup keys of generated drug number i (0-based), so a benchmark can
// ask for drugs that exist.
struct Codes {
    QString mediId;
    QString helpWord1;   // help code, upper-case letters
    QString helpWord2;   // in-store code
    QString helpWord3;   // barcode, 13 digits
};
Codes codesOf(int i);

// One statement over the numbers 0 .. n-1 (column i of N, from a recursive
// WITH put before it), in parts that each stay well within a statement's
// time limit.
void overNumbers(Connection &c, qint64 n, const QString &statement);

// One year of bills over the generated drugs and rooms, written set-based
// (one INSERT ... SELECT over a run of numbers per part), every bill checked
// by user 0001. In full mode (divisor 1) a year holds 100,000 sales of 5
// lines, 5,000 retail returns of 2 lines, 5,000 goods receipts of 20 lines,
// 100,000 transfers of 10 lines (1,000,000 transfer lines), 1,000 losses and
// overflows of 5 lines, 500 stock corrections of 10 lines and 10,000
// wholesale bills of 10 lines; a divisor of 50 (the quick mode) keeps one
// bill in 50. Bills are spread evenly over the 365 days from `yearStart`,
// a transfer's 10 lines each of another drug (drug 7919 × line, modulo the
// drugs) between the rooms 1 to 5. Deterministic; numbers by kind:
// "SF", "ST", "JH", "DB", "LS", "PH" and "BS" followed by nine digits. Throws
// DbError when a statement fails or the store has no generated drugs.
struct History {
    qint64 sales = 0, saleLines = 0;
    qint64 returns = 0, returnLines = 0;
    qint64 receipts = 0, receiptLines = 0;
    qint64 transfers = 0, transferLines = 0;
    qint64 losses = 0, lossLines = 0;
    qint64 corrections = 0, correctionLines = 0;
    qint64 wholesale = 0, wholesaleLines = 0;
};
History generateHistory(Connection &c, const QDate &yearStart, int divisor = 1);
}
