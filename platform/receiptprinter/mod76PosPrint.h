#pragma once
// The counter's narrow tickets on the roll printer: customer receipts and
// in-store detail tickets of sales and returns, gift-out and settlement
// tickets, the cash drawer and the paper cutter. Each ticket exists in 40
// columns (80MM) and 32 columns (57MM), raw to the receipt port (Lpt) or on
// the default printer (Usb). No routine reports to its caller: a ticket goes
// on past a line it cannot read, and a port that does not answer prints
// nothing and shows nothing.
#include <QString>

class RowSet;

// Customer receipt of a bill; kind "1" sale, "2" return. The recordset holds
// one row per line with the bill's header values on every row (columns of
// vRptSaleForm / vRptSaleTHForm as the dispatchers select them).
void PrintReceipt80MMLpt(const RowSet &rs, const QString &kind, const QString &footer);
void PrintReceipt80MMUsb(const RowSet &rs, const QString &kind, const QString &footer);
void PrintReceipt57MMLpt(const RowSet &rs, const QString &kind, const QString &footer);
void PrintReceipt57MMUsb(const RowSet &rs, const QString &kind, const QString &footer);

// In-store detail ticket, one section per salesperson; never opens the drawer.
void PrintDetail80MMLpt(const RowSet &rs, const QString &kind);
void PrintDetail80MMUsb(const RowSet &rs, const QString &kind);
void PrintDetail57MMLpt(const RowSet &rs, const QString &kind);
void PrintDetail57MMUsb(const RowSet &rs, const QString &kind);

// Gift-out ticket (columns of vRptZpZcForm); the two texts are not used.
void PrintZpZc80MMLpt(const RowSet &rs, const QString &kind = {}, const QString &footer = {});
void PrintZpZc80MMUsb(const RowSet &rs, const QString &kind = {}, const QString &footer = {});
void PrintZpZc57MMLpt(const RowSet &rs, const QString &kind = {}, const QString &footer = {});
void PrintZpZc57MMUsb(const RowSet &rs, const QString &kind = {}, const QString &footer = {});

// Settlement ticket: rows of 项目名称 and 金额; kind "1" cashier, "2" day.
void PrintJs80MMLpt(const RowSet &rs, const QString &kind, const QString &formNo, const QString &userName,
                    const QString &start, const QString &end);
void PrintJs80MMUsb(const RowSet &rs, const QString &kind, const QString &formNo, const QString &userName,
                    const QString &start, const QString &end);
void PrintJs57MMLpt(const RowSet &rs, const QString &kind, const QString &formNo, const QString &userName,
                    const QString &start, const QString &end);
void PrintJs57MMUsb(const RowSet &rs, const QString &kind, const QString &formNo, const QString &userName,
                    const QString &start, const QString &end);

// The cash drawer and the cutter on the receipt port DKNAME.
void OpenQx();
void CutPaper();

// Dispatchers: read the bill and print its tickets on each output that is on.
void PrintSale80MM(const QString &formNo, bool againPrint = false);
void PrintSale57MM(const QString &formNo, bool againPrint = false);
void PrintSaleTH80MM(const QString &formNo, bool againPrint = false);
void PrintSaleTH57MM(const QString &formNo, bool againPrint = false);
