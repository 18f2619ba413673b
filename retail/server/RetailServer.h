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
// A sale line's amount: price x quantity x discount percent / 100, to the cent.
Money lineAmount(Money price, Money quantity, Money discountRate);
}
