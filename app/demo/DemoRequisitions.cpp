/*
 * Gives the demo store recent counter sales of one drug and purchase requisitions from two
 * branches. seed first books three sales through counterSale, which writes the bill and takes its
 * stock, then sizes the requisitions from the stock that is left, and finally sets the last
 * purchase prices. Drugs, prices and stock must already be there. No transaction is opened here,
 * so keeping it all together is up to the caller.
 */
#include "DemoRequisitions.h"
#include "BillKinds.h"
#include "FormNoServer.h"
#include "StockLedger.h"
#include "UnitCost.h"

#include <QDateTime>

namespace {
// A checked counter sale of `base` base units, its stock taken.
void counterSale(Connection &c, const DemoRequisitions::Drug &d, Money base, const QDateTime &when)
{
    StockLedger ledger(c);
    // The rule is used by reference, so the ledger has to outlive it.
    const PackRule &rule = ledger.rule(d.mediId);
    const int baseLevel = rule.indexOf(StockLedgerTypes::UnitLevel::Base);
    const QString unit = rule.unitAt(baseLevel);
    // The line stores its quantity in three units, converted by way of the smallest. With 24
    // smallest units to a base unit and 100 base units to the largest, a sale of 4 gives 96 and
    // 0.04.
    const Money min = rule.toMin(base, baseLevel);
    const Money max = rule.fromMin(min, rule.levelCount() - 1);
    const Money price = Money::fromStored(
        c.scalar(QStringLiteral("SELECT SalePrice FROM MediPriceInfo WHERE MediID = ? AND UnitID = ?"), {d.mediId, unit}));
    // The line's cost as the counter stores it, for the profit reports and returns.
    const Money cost = UnitCost::unitCostPrice(c, d.mediId, unit).value_or(Money());
    // The bill has a single line, so this amount is also the header's total and the sum paid.
    const Money amount = Money::lineAmount(price, base);
    const QString no = FormNoServer::drawBillNo(c, QStringLiteral("SF"), QStringLiteral("1000"), when.date());
    // The whole quantity is taken from one batch, the lowest batch number at this counter, so that
    // batch should hold enough.
    const QString batch =
        c.scalar(QStringLiteral("SELECT MIN(BatchNo) FROM Stock WHERE StockID = ? AND MediID = ?"), {d.counter, d.mediId}).toString();
    c.exec(QStringLiteral("INSERT INTO SaleForm (SaleFormNo, TotalMoney, PayMoney, ChargeMoney, UserID, SalerID, StockID, "
                          "SaleTime, CheckerID, CheckDate) VALUES (?, ?, ?, 0, '0001', '0001', ?, ?, '0001', ?)"),
           {no, amount.toStored(), amount.toStored(), d.counter, when, when});
    c.exec(QStringLiteral("INSERT INTO SaleFormDetail (SaleFormNo, MediID, BatchNo, UnitID, CostPrice, SalePrice, Quantity, "
                          "Amount, MinConvert, BaseConvert, MaxConvert, UserID, StockID) "
                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '0001', ?)"),
           {no, d.mediId, batch, unit, cost.toStored(), price.toStored(), base.toStored(), amount.toStored(), min.toStored(),
            base.toStored(), max.toStored(), d.counter});
    // The bill is named before the stock is taken, so that the movement can be booked against it.
    ledger.setBill(BillKinds::RetailSale, no);
    ledger.take(StockLine{d.counter, d.mediId, batch, QDate(), base, unit, StockLedgerTypes::UnitLevel::Base});
}
}

void DemoRequisitions::seed(Connection &c, const Drug &shortDrug, const std::vector<Drug> &asked)
{
    const QDate today = QDate::currentDate();
    // Nine base units over three days, today included, all leave the stock before it is summed
    // below.
    counterSale(c, shortDrug, Money::fromInt(4), QDateTime(today.addDays(-2), QTime(10, 30)));
    counterSale(c, shortDrug, Money::fromInt(3), QDateTime(today.addDays(-1), QTime(15, 10)));
    counterSale(c, shortDrug, Money::fromInt(2), QDateTime(today, QTime(9, 5)));

    const QDateTime now(today, QTime(8, 30));
    const QStringList branches{QStringLiteral("0001"), QStringLiteral("0002")};
    for (int b = 0; b < branches.size(); ++b) {
        const QString no = FormNoServer::drawBillNo(c, QStringLiteral("FO"), branches[b], today);
        c.exec(QStringLiteral("INSERT INTO FdAcOrderForm (FdOrderFormNo, FdID, CreateDate, Memo, UserID, CheckerID, CheckDate, "
                              "SendFlag) VALUES (?, ?, ?, '', '0001', '0001', ?, 1)"),
               {no, branches[b], now, now});
        // Line numbers start again at 1 for each branch's bill.
        int line = 0;
        for (const Drug &d : asked) {
            StockLedger ledger(c);
            const PackRule &rule = ledger.rule(d.mediId);
            const QString unit = rule.unitAt(rule.indexOf(StockLedgerTypes::UnitLevel::Base));
            // Sums the drug over all rooms. Fractions are cut off when halving: a stock of 101
            // makes the first branch ask for 50 + 5 = 55 and the second for 56, together 111. With
            // no stock they still ask for 5 and 6.
            const Money stock = Money::fromStored(
                c.scalar(QStringLiteral("SELECT COALESCE(SUM(BaseConvert), 0) FROM Stock WHERE MediID = ?"), {d.mediId}));
            // Together the two branches ask for the whole stock and 10 more per drug.
            const Money half = Money::fromRaw((stock.raw() / Money::Scale / 2 + 5 + b) * Money::Scale);
            const Money minQty = rule.toMin(half, rule.indexOf(StockLedgerTypes::UnitLevel::Base));
            // The unit is the base unit, so Quantity and baseconvert get the same value.
            c.exec(QStringLiteral("INSERT INTO FdAcOrderFormDetail (FdOrderFormNO, MediID, UnitID, Quantity, SalePrice, Memo, "
                                  "baseconvert, baseJhquan, LineNo, MinConvert, MinJhQuan) VALUES (?, ?, ?, ?, 0, '', ?, 0, ?, ?, 0)"),
                   {no, d.mediId, unit, half.toStored(), half.toStored(), ++line, minQty.toStored()});
        }
    }
    for (const Drug &d : asked) {
        // Deleting first leaves one price row per drug, even when one was already stored.
        c.exec(QStringLiteral("DELETE FROM MediLastJhPrice WHERE MediID = ?"), {d.mediId});
        c.exec(QStringLiteral("INSERT INTO MediLastJhPrice (MediID, baseJhprice) VALUES (?, ?)"), {d.mediId, d.baseCost.toStored()});
    }
}
