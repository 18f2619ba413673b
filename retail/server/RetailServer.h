#pragma once
// Schema steps, procedures and commands of the retail counter.
#include "Money.h"
#include "RetailSale.h"

namespace RetailServer {
void registerAll();
void registerSchema();
void registerProcedures();
void registerCommands();
// Appends the lines to an unchecked sale (Hsp_saleFormDetailadd, for many
// lines in a few statements); all or none, a failure raised (DbError).
void addSaleLines(Connection &c, const QString &formNo, const QVector<RetailSale::Line> &lines, const QString &userId);
// The same for a header the caller's transaction has just written unchecked
// with room `headerStockId`: the header is not tested again and its amount due
// is left to the check, which sets it from the lines (a caller that does not
// check rolls back).
void addLinesToNewSale(Connection &c, const QString &formNo, const QString &headerStockId,
                       const QVector<RetailSale::Line> &lines, const QString &userId);
// A new sale written already checked, and its stock taken, in the caller's
// transaction (the confirm's road): the header goes in with its amount due,
// its checker (the operator) and the server's time, the lines in one
// statement, the stock through the ledger. Returns 0 when checked, 1 when a
// line's stock is short (nothing taken; the caller rolls back). A failure is
// raised; `written` tells whether header and lines were written before it.
int writeCheckedSale(Connection &c, const RetailSale::Header &h, const QVector<RetailSale::Line> &lines, bool *written);
// A sale line's amount: price x quantity x discount percent / 100, to the cent.
Money lineAmount(Money price, Money quantity, Money discountRate);
}
