#pragma once

// Bill kinds as bill numbers are drawn (GetNextFormNo) and as stock bookings
// record them (StockLedger::setBill).
namespace BillKinds {
constexpr int OpeningStock = 0;   // no bill: opening stock entry
constexpr int Receipt = 2;        // JH
constexpr int SupplierReturn = 3; // TH
constexpr int Transfer = 4;       // DB: out negative, in positive
constexpr int Loss = 5;           // LS
constexpr int Overflow = 6;       // SY
constexpr int RetailSale = 10;    // SF
constexpr int RetailReturn = 11;  // ST
constexpr int WholesaleSale = 12; // BS
constexpr int WholesaleReturn = 13; // BT
constexpr int StockCorrection = 19; // RT
constexpr int GiftOut = 22;       // ZC: out of gift stock
}
