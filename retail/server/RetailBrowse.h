#pragma once
// What the retail bill browsers read and the void of a held bill: the bills
// of the last days as the list procedures give them, one bill's lines, and
// the deletion of a sale that was saved but never checked.
#include "Money.h"
#include "RowSet.h"

#include <QDateTime>
#include <QString>
#include <QVector>

class Connection;

namespace RetailBrowse {

struct Bill {
    QString formNo;
    QDateTime time;     // sale or return time
    QString stockId;    // sale bills only
    QString salerId;    // sale bills only
};

// Checked sales (Lsp_GetRetail: the ones a return can be made against), held
// sales never checked (Lsp_GetGDRetail), returns (Lsp_GetSaleTH), from the
// start of the server's today less `days` days on, newest first.
QVector<Bill> retailBills(Connection &c, int days);
QVector<Bill> heldBills(Connection &c, int days);
QVector<Bill> returnBills(Connection &c, int days);

// A sale's lines for the browsers: MediID, MediName, Unit ("id-name"), Spec,
// Quantity, SalePrice (the net price after the line discount), BatchNo,
// AllowTHQuan, Class, BatchSale, IsBind, Users, salerName; money and
// quantities as Money values. Lines in the order they were entered.
RowSet saleLines(Connection &c, const QString &formNo);
// A return's lines (Lsp_SelSaleTHFormNo): MediID, MediName, Unit, Spec,
// THPrice, Quantity; money and quantities as Money values.
RowSet returnLines(Connection &c, const QString &formNo);

enum class VoidResult { Voided, NotFound, Checked };
// Deletes a held sale, header and lines in one transaction, with an entry in
// the operation log by `userId`; a checked sale is never deleted. Throws
// DbError when the database fails (nothing is deleted then).
VoidResult voidHeldBill(Connection &c, const QString &formNo, const QString &userId);

// A sale line's net price: price x discount rate / 100, rounded once to four
// places.
Money netPrice(Money price, Money discountRate);

// The list procedures above and Lsp_SelSaleTHFormNo.
void registerProcedures();

}
