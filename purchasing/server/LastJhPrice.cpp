// The last purchase price of each drug per base unit, the price the head
// office's requisition plan orders at. The receipt check keeps it; the first
// step fills it from the receipts checked before.
#include "CostPriceServer.h"
#include "DataInitTables.h"
#include "Migrations.h"
#include "Money.h"
#include "ReceiptServer.h"
#include "StockLedger.h"

#include <QMap>

namespace {
const char *const LastJhPriceV1 = R"SQL(
CREATE TABLE MediLastJhPrice (
    MediID VARCHAR(20) NOT NULL PRIMARY KEY,
    baseJhprice BIGINT NOT NULL DEFAULT 0
);
)SQL";

// A line's price in its unit turned to the price of one base unit, by the
// cost prices' own rescaling (exact to the fourth place).
Money basePrice(StockLedger &ledger, const QString &mediId, const QString &unitId, Money price)
{
    const PackRule &rule = ledger.rule(mediId);
    const int level = rule.indexOf(unitId);
    if (level < 0)
        return price;
    return CostBills::costsFromUnit(rule, level, price).baseCost;
}

// One statement per drug: two receipt checks of one drug at once queue on
// its row instead of both inserting it.
void store(Connection &c, const QMap<QString, Money> &prices)
{
    for (auto it = prices.cbegin(); it != prices.cend(); ++it)
        c.exec(QStringLiteral("INSERT INTO MediLastJhPrice (MediID, baseJhprice) VALUES (?, ?) "
                              "ON CONFLICT (MediID) DO UPDATE SET baseJhprice = excluded.baseJhprice"),
               {it.key(), it.value().toStored()});
}

// Lines in booking order: a later line of a drug replaces an earlier one.
QMap<QString, Money> lastPrices(Connection &c, const RowSet &lines)
{
    StockLedger ledger(c);
    QMap<QString, Money> prices;
    for (int i = 0; i < lines.count(); ++i) {
        const QString mediId = lines.value(i, 0).toString();
        try {
            prices[mediId] = basePrice(ledger, mediId, lines.value(i, 1).toString(), Money::fromStored(lines.value(i, 2)));
        } catch (const DbError &) {
            // a drug without a usable packaging rule keeps no price
        }
    }
    return prices;
}

void fillFromCheckedReceipts(Connection &c)
{
    store(c, lastPrices(c, c.query(QStringLiteral(
                               "SELECT D.MediID, D.UnitID, D.JHPrice FROM JHFormDetail D "
                               "INNER JOIN JHForm F ON F.JHFormNO = D.JHFormNo WHERE F.CheckerID <> '' "
                               "ORDER BY F.CheckDate, F.CreateDate, F.JHFormNO, D.DetailID"))));
}
}

void ReceiptServer::registerLastJhPrice()
{
    Migrations::add(QStringLiteral("lastjhprice"), 1, QString::fromUtf8(LastJhPriceV1));
    Migrations::add(QStringLiteral("lastjhprice"), 2, fillFromCheckedReceipts);
    // Emptied with the receipts it is taken from.
    DataInitTables::addUseData({QStringLiteral("MediLastJhPrice")});
}

void ReceiptServer::keepLastJhPrice(Connection &c, const QString &formNo)
{
    store(c, lastPrices(c, c.query(QStringLiteral("SELECT MediID, UnitID, JHPrice FROM JHFormDetail WHERE JHFormNo = ? "
                                                  "ORDER BY DetailID"),
                                   {formNo})));
}
