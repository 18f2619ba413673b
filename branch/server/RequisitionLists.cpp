// The shortage list of a store and the head office's requisition plan. Both
// read sums in SQL with every value bound and work the figures out here in
// Money, so whole-day averages and quantities are exact on both engines.
#include "DbError.h"
#include "RequisitionServer.h"
#include "StockLedger.h"

#include <QHash>

namespace {
// a / b cut to a whole number toward zero, as an integer cast does; exact.
Money wholeQuotient(Money a, Money b)
{
    // Both raw values carry the same scale, so it cancels and integer division drops the fraction:
    // 20 / 7 gives 2. The divisor must not be zero; the callers test for that first.
    return Money::fromInt(a.raw() / b.raw());
}

QVariant money(Money m)
{
    return QVariant::fromValue(m);
}

// A drug's stock in base units from its rows' smallest units, turned once
// (each row's base quantity is rounded); `rounded` when that cannot be done.
Money stockInBase(StockLedger &ledger, const QString &mediId, Money rounded, const QVariant &minQuantity)
{
    // Null means the join found no stock quantity for the drug, so there is nothing to convert and
    // the caller's figure, 0 when no stock row exists, stands.
    if (minQuantity.isNull())
        return rounded;
    try {
        const PackRule &rule = ledger.rule(mediId);
        // Converting the sum once avoids adding up rounding errors: with 3 smallest units to a
        // base unit, three rows of 1 are exactly 1 here, while three rounded thirds fall just
        // short of it.
        return rule.fromMin(Money::fromStored(minQuantity), rule.indexOf(StockLedgerTypes::UnitLevel::Base));
    } catch (const DbError &) {
        return rounded;
    }
}
}

// `days` is both the divisor of the daily average and the number of days the stock should last. It
// is not derived from `from` and `to`, so the caller must pass a period that matches it.
RowSet RequisitionServer::shortageList(Connection &c, int days, const QDateTime &from, const QDateTime &to)
{
    // Also keeps the division by `n` below away from zero.
    if (days < 1)
        throw DbError(QStringLiteral("请货天数必须是不小于1的整数！"));
    // Sales drive the list, so a drug without positive sales in the period (both ends included)
    // does not appear. The left joins keep sold drugs that lack stock, details or a price.
    // `B.minquantity` is left null on purpose, since stockInBase tests for it; the cells are read
    // by position below.
    const RowSet rs = c.query(
        QStringLiteral("SELECT A.mediid, COALESCE(V.HelpWord2, ''), COALESCE(V.MediName, ''), COALESCE(V.Spec, ''), "
                       "COALESCE(V.FactoryName, ''), COALESCE(V.baseunit, ''), P.SalePrice, COALESCE(B.quantity, 0), "
                       "A.quantity, COALESCE(V.HelpWord1, ''), B.minquantity "
                       "FROM (SELECT mediid, SUM(baseconvert) AS quantity FROM VbrowSaleMx "
                       "      WHERE saletime >= ? AND saletime <= ? GROUP BY mediid) A "
                       "LEFT JOIN (SELECT MediID, SUM(BaseConvert) AS quantity, SUM(MinConvert) AS minquantity "
                       "           FROM Stock GROUP BY MediID) B "
                       "       ON B.MediID = A.mediid "
                       "LEFT JOIN vMediInfo V ON V.MediID = A.mediid "
                       "LEFT JOIN MediInfo M ON M.MediID = A.mediid "
                       "LEFT JOIN MediPriceInfo P ON P.MediID = A.mediid AND P.UnitID = M.DefaultUnit "
                       "WHERE A.quantity > 0 ORDER BY COALESCE(V.HelpWord2, ''), A.mediid"),
        {from, to});
    const Money n = Money::fromInt(days);
    QVector<QVector<QVariant>> rows;
    StockLedger ledger(c);
    for (int r = 0; r < rs.count(); ++r) {
        const Money stock = stockInBase(ledger, rs.value(r, 0).toString(), Money::fromStored(rs.value(r, 7)), rs.value(r, 10));
        const Money sold = Money::fromStored(rs.value(r, 8));
        const Money average = wholeQuotient(sold, n);
        // An average cut to 0 (5 sold in 7 days) cannot divide, so the drug is treated as selling
        // one base unit a day and its stock figure serves as the days left.
        const Money lasts = average <= Money() ? stock : wholeQuotient(stock, average);
        // Stock that lasts exactly `n` days is left out. As `n` is whole, passing this test also
        // means the quantity asked for below is above zero.
        if (!(lasts < n))
            continue;
        // With 20 sold in 7 days the average is 2; a stock of 9 lasts 4 days, so 2 * 7 - 9 = 5 are
        // asked for. With average 0 and stock 3 it is 7 - 3 = 4.
        const Money ask = average <= Money() ? n - stock : average * n - stock;
        // The cells must follow the order of the headings below. A missing price stays null, so it
        // is not mistaken for a price of 0.
        rows << QVector<QVariant>{rs.value(r, 0), rs.value(r, 1), rs.value(r, 2), rs.value(r, 3), rs.value(r, 4),
                                  rs.value(r, 5),
                                  rs.value(r, 6).isNull() ? QVariant() : money(Money::fromStored(rs.value(r, 6))),
                                  money(stock), money(sold), money(average), money(lasts), money(ask), rs.value(r, 9)};
    }
    return RowSet({QStringLiteral("药品编码"), QStringLiteral("店内码"), QStringLiteral("药品名称"), QStringLiteral("规格"),
                   QStringLiteral("生产厂家"), QStringLiteral("单位"), QStringLiteral("零售价"), QStringLiteral("库存数量"),
                   QStringLiteral("销售数量"), QStringLiteral("每天平均销量"), QStringLiteral("可出库天数"),
                   QStringLiteral("请货数量"), QStringLiteral("助记符")},
                  rows);
}

RowSet RequisitionServer::planList(Connection &c, const QDate &from, const QDate &to, const QString &filter)
{
    // The end is midnight after `to`, compared with `<`, so the whole last day counts whatever the
    // time of its rows.
    const QVariantList period{QDateTime(from, QTime(0, 0)), QDateTime(to.addDays(1), QTime(0, 0))};
    QString sql = QStringLiteral(
        "SELECT V.MediID, COALESCE(V.HelpWord2, ''), V.MediName, COALESCE(V.Spec, ''), COALESCE(V.FactoryName, ''), "
        "COALESCE(V.ClassInfo, ''), COALESCE(V.baseunit, ''), L.baseJhprice, COALESCE(B.quantity, 0), A.quantity, "
        "COALESCE(V.HelpWord1, ''), B.minquantity "
        "FROM (SELECT mediid, SUM(quantity) AS quantity FROM VBrowFdQhJh "
        "      WHERE createdate >= ? AND createdate < ? GROUP BY mediid) A "
        "LEFT JOIN (SELECT MediID, SUM(BaseConvert) AS quantity, SUM(MinConvert) AS minquantity FROM Stock "
        "           GROUP BY MediID) B ON B.MediID = A.mediid "
        "INNER JOIN vMediInfo V ON V.MediID = A.mediid "
        "LEFT JOIN MediLastJhPrice L ON L.MediID = A.mediid");
    QVariantList values = period;
    const QString text = filter.trimmed();
    if (!text.isEmpty()) {
        sql += QStringLiteral(" WHERE (UPPER(V.MediID) LIKE ? ESCAPE '!' OR UPPER(COALESCE(V.HelpWord2, '')) LIKE ? ESCAPE '!' "
                              "OR UPPER(COALESCE(V.HelpWord1, '')) LIKE ? ESCAPE '!' OR UPPER(V.MediName) LIKE ? ESCAPE '!')");
        // The text is escaped to match the ESCAPE '!' clauses, and bound four times, once for each
        // placeholder in the order they stand after the two dates.
        const QString like = QLatin1Char('%') + Dialect::likeEscape(text.toUpper()) + QLatin1Char('%');
        values << like << like << like << like;
    }
    sql += QStringLiteral(" ORDER BY COALESCE(V.HelpWord2, ''), V.MediID");
    const RowSet rs = c.query(sql, values);

    // The requested quantities per unit: each drug's total is worked out in
    // its smallest units and turned into base units once, as is its stock.
    QHash<QString, QVector<QPair<QString, Money>>> perUnit;
    // Reads the same view and period as the main query but without the filter; entries of drugs
    // the filter dropped are simply not looked up.
    const RowSet units = c.query(QStringLiteral("SELECT mediid, unitid, SUM(unitquantity) FROM VBrowFdQhJh "
                                                "WHERE createdate >= ? AND createdate < ? GROUP BY mediid, unitid"),
                                 period);
    for (int r = 0; r < units.count(); ++r)
        perUnit[units.value(r, 0).toString()].append({units.value(r, 1).toString(), Money::fromStored(units.value(r, 2))});
    StockLedger ledger(c);
    // Replaces `asked` only once every unit has been converted, so an early return or a DbError
    // leaves the rounded sum whole, not half replaced.
    auto exact = [&](const QString &mediId, Money &asked) {
        try {
            const PackRule &rule = ledger.rule(mediId);
            const int base = rule.indexOf(StockLedgerTypes::UnitLevel::Base);
            Money min;
            for (const auto &[unit, quantity] : perUnit.value(mediId)) {
                const int level = rule.indexOf(unit);
                if (level < 0)
                    return;   // a unit the rule lacks: the rounded sums stand
                // Units are brought to one level before adding: 2 packs of 10 and 5 singles make
                // 25, which is 2.5 if the pack is the base unit.
                min += rule.toMin(quantity, level);
            }
            asked = rule.fromMin(min, base);
        } catch (const DbError &) {
            // a drug without a usable packaging rule keeps the rounded sums
        }
    };

    QVector<QVector<QVariant>> rows;
    for (int r = 0; r < rs.count(); ++r) {
        const Money stock = stockInBase(ledger, rs.value(r, 0).toString(), Money::fromStored(rs.value(r, 8)), rs.value(r, 11));
        Money asked = Money::fromStored(rs.value(r, 9));
        exact(rs.value(r, 0).toString(), asked);
        const Money order = asked - stock;
        // Drops drugs whose stock exceeds the request; one that is exactly covered stays, with an
        // order of 0.
        if (order < Money())
            continue;
        // Without a last purchase price both the price and the amount cells stay null; the order
        // quantity is still listed.
        const bool priced = !rs.value(r, 7).isNull();
        const Money price = Money::fromStored(rs.value(r, 7));
        rows << QVector<QVariant>{rs.value(r, 0), rs.value(r, 1), rs.value(r, 2), rs.value(r, 3), rs.value(r, 4),
                                  rs.value(r, 5), rs.value(r, 6), priced ? money(price) : QVariant(), money(stock),
                                  money(asked), money(order),
                                  priced ? money(Money::lineAmount(price, order)) : QVariant(), rs.value(r, 10)};
    }
    return RowSet({QStringLiteral("药品编码"), QStringLiteral("店内码"), QStringLiteral("药品名称"), QStringLiteral("规格"),
                   QStringLiteral("生产厂家"), QStringLiteral("药品类别"), QStringLiteral("单位"), QStringLiteral("订货单价"),
                   QStringLiteral("库存数量"), QStringLiteral("请货数量"), QStringLiteral("订货数量"),
                   QStringLiteral("订货金额"), QStringLiteral("助记符")},
                  rows);
}

namespace RequisitionServer {
// Both lists send their SQL straight through the connection, so there is nothing to register for
// them here.
void registerLists() {}
}
