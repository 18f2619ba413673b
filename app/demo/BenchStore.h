#pragma once
// A generated store of benchmark size: many drugs with prices and many stock
// rows, written fast (one transaction, prepared multi-row inserts). The data
// is deterministic for given sizes, so runs compare.
#include "Connection.h"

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
}
