#pragma once
// The cost of goods sold, one rule for every report and chart that shows it.
//
// A line's cost is what it took out of stock (or brought back) at the cost
// price of the unit it was taken in: a counter line its sold and its given
// quantity at the cost price it keeps; a wholesale line its quantity at the
// drug's cost price of the line's unit (the smallest, base and largest units'
// are kept on the drug, a unit between them is priced by the drug's
// packaging rule); a bundle the parts it took, each in its smallest units at
// the part's cost price of that unit. Costs are summed as exact products of
// stored counts (hundred-millionths) and rounded once per figure shown.
//
// A statement sums the products of its lines with productSql(); what SQL
// cannot price (wholesale lines in a unit between the kept ones, bundles)
// comes from extras(), per key, to be added to the statement's sums.
#include "Connection.h"
#include "Money.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>
#include <memory>

namespace SoldCost {
// The sold lines and their returns, each with its own tables (D the line, F
// its header) and time column.
enum Side { RetailSale = 0, RetailReturn, WholesaleSale, WholesaleReturn };

// SQL: a line's cost product as the statement sums it, over the line D and,
// for wholesale, the line's drug under `drug` (a MediInfo alias). A
// wholesale line in a unit between the kept ones counts 0 here.
QString productSql(Side side, const QString &drug = QStringLiteral("M"));

// The products to add per key, one per side: a wholesale line in a unit
// between the kept ones at its unit's cost; a bundle line at its parts' cost,
// less what productSql counted for it. `keys` gives, per side, the key's SQL
// expressions over D, F and M (the line's drug); a side without keys is not
// read. Only checked bills count; the range is `from` <= time and time <=
// `to` (or time < `to` when `toExcluded`). Keys are the expressions' texts
// joined with keyJoin().
using Products = std::array<__int128, 4>;
using Keys = std::array<QStringList, 4>;
QHash<QString, Products> extras(Connection &c, const Keys &keys, const QDateTime &from, const QDateTime &to,
                                bool toExcluded = false);
QChar keyJoin();

// A sum of products as the amount shown: rounded once, half away from zero,
// to the fen.
Money amount(__int128 products);

// What the parts of bundles took, as the stock ledger takes them: each part
// in its smallest units, with its cost product. Reads the parts' cost prices
// once a part.
struct Part {
    QString mediId;
    Money minQty;
    __int128 cost = 0;
};
class Bundles {
public:
    explicit Bundles(Connection &c);
    ~Bundles();
    Bundles(const Bundles &) = delete;
    Bundles &operator=(const Bundles &) = delete;
    // The parts of `quantity` of the bundle in `unit`; empty when the drug
    // has no parts or its rule does not know the unit.
    QVector<Part> parts(const QString &bundle, const QString &unit, Money quantity);

private:
    struct Data;
    std::unique_ptr<Data> d;
};

// An amount spread over weights, each share rounded to the fen and the last
// one taking what is left, so that the shares add up to the amount exactly;
// equal weights when every weight is 0.
QVector<Money> spread(Money amount, const QVector<__int128> &weights);
}
