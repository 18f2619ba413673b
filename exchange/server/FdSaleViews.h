#pragma once
// The head office's views over what its branches send: sales and returns,
// losses and overflows, stock, day and cashier closings, the head office's
// transfers out, sales profit and commission, member sales and member gifts.
// They read the copies (FdSaleForm …), FdInfo for the store's name and the
// transfer tables, and keep the full date and time of every row.
//
// Amounts, prices, quantities and points are the stored counts of
// ten-thousandths, as in every table: a window shows them through
// RowSet::withMoney with the view's moneyColumns(). The profit views give a
// line's quantity in the drug's base unit (单位) and in smallest units
// (minqty, with minperbase), so a sum of lines of several units is made in
// smallest units and converted once. Every view a kind groups by store names
// the store by its id (分店编号): two stores may share a name.
#include <QString>
#include <QStringList>

class Money;

namespace FdSaleViews {
// Registers the views as a schema step after the copies.
void registerSchema();

struct View {
    QString name;
    QStringList columns;   // in view order
    QStringList money;     // the columns that hold stored counts
};

// Every view with its columns, in the order of the branch information tree.
const QList<View> &views();

// The stored-count columns of a view (empty for an unknown name).
QStringList moneyColumns(const QString &view);

// The columns of a view (empty for an unknown name).
QStringList columns(const QString &view);

// The margin as text, for the profit and sales expressions given (stored
// counts, sums allowed): "0" when the profit rounded to the fen is 0 or there
// are no sales, else 100 × profit ÷ sales rounded half away from zero to two
// decimals with a "%" sign ("25.37%"). The expressions are the caller's own
// column names, never outside text.
QString marginSql(const QString &profit, const QString &sales);

// A quantity in smallest units (stored counts, a sum allowed) in the
// drug's base unit: `minQty` ÷ `minPerBase` (the smallest units one base
// unit holds, a stored count) rounded once, half away from zero, to 1/10000.
// The expressions are the caller's own column names, never outside text.
QString baseQuantitySql(const QString &minQty, const QString &minPerBase);

// The plain quotient profit ÷ sales as stored counts (0.2537 is 2537),
// rounded half away from zero; 0 when there are no sales.
QString quotientSql(const QString &profit, const QString &sales);

// The same margin text computed here, for rows already read.
QString marginText(const Money &profit, const Money &sales);
}
