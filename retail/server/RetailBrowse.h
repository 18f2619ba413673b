#pragma once
// What the retail bill browsers read and the void of a held bill: the bills
// of the last days as the list procedures give them, one bill's lines, and
// the deletion of a sale that was saved but never checked.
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

// Checked and held sales (Lsp_GetRetail), held sales only (Lsp_GetGDRetail),
// returns (Lsp_GetSaleTH), of the last `days` days, newest first.
QVector<Bill> retailBills(Connection &c, int days);
QVector<Bill> heldBills(Connection &c, int days);
QVector<Bill> returnBills(Connection &c, int days);

// A sale's lines for the browsers: MediID, MediName, Unit ("id-name"), Spec,
// Quantity, SalePrice (the net price after the line discount), BatchNo,
// AllowTHQuan, Class, BatchSale, IsBind, Users, salerName; money and
// quantities as Money values.
RowSet saleLines(Connection &c, const QString &formNo);
// A return's lines (Lsp_SelSaleTHFormNo): MediID, MediName, Unit, Spec,
// THPrice, Quantity; money and quantities as Money values.
RowSet returnLines(Connection &c, const QString &formNo);

enum class VoidResult { Voided, NotFound, Checked };
// Deletes a held sale, header and lines in one transaction, with an entry in
// the operation log by `userId`; a checked sale is never deleted. Throws
// DbError when the database fails (nothing is deleted then).
VoidResult voidHeldBill(Connection &c, const QString &formNo, const QString &userId);

}
