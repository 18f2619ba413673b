// Purchase-price figures of a drug in one unit, read by the order and receipt
// windows: highest, lowest and average price, the last price, and the
// purchase history. Only checked receipts count: an unchecked one bought
// nothing yet.
#include "Money.h"
#include "Procedures.h"
#include "PurchasingServer.h"

#include <QDateTime>

namespace {
// Lines of checked receipts of a drug in a unit, newest first.
RowSet boughtLines(Connection &c, const QString &mediId, const QString &unitId)
{
    return c.query(QStringLiteral("SELECT D.JHPrice, D.Quantity FROM JHFormDetail D "
                                  "INNER JOIN JHForm F ON F.JHFormNO = D.JHFormNo "
                                  "WHERE D.MediID = ? AND D.UnitID = ? AND F.CheckerID <> '' "
                                  "ORDER BY F.CreateDate DESC, F.JHFormNO DESC"),
                   {mediId, unitId});
}

QVariant priceOrNull(bool has, Money m)
{
    return has ? m.toStored() : QVariant();
}

// Prices come as stored Money counts (Money::fromStored), as in the tables.

// Return_JHPrice(@MediID, @UnitID): one row 最高进价, 最低进价, 平均进价 (the
// average weighted by quantity); null figures when nothing was bought.
ProcResult Return_JHPrice(Connection &c, QVariantList &args)
{
    const RowSet rs = boughtLines(c, Procedures::argText(args, 0).trimmed(), Procedures::argText(args, 1).trimmed());
    Money hi, lo, amount, quantity;
    for (int r = 0; r < rs.count(); ++r) {
        const Money p = Money::fromStored(rs.value(r, 0));
        const Money q = Money::fromStored(rs.value(r, 1));
        if (r == 0 || p > hi)
            hi = p;
        if (r == 0 || p < lo)
            lo = p;
        amount += p * q;
        quantity += q;
    }
    const bool has = rs.count() > 0;
    const bool hasAvg = has && quantity > Money();
    return ProcResult::withRows(RowSet({QStringLiteral("最高进价"), QStringLiteral("最低进价"), QStringLiteral("平均进价")},
                                       {{priceOrNull(has, hi), priceOrNull(has, lo),
                                         priceOrNull(hasAvg, hasAvg ? amount / quantity : Money())}}));
}

// Return_LastPrice(@MediID, @UnitID): no row when never bought, else 最近进价.
ProcResult Return_LastPrice(Connection &c, QVariantList &args)
{
    const RowSet rs = boughtLines(c, Procedures::argText(args, 0).trimmed(), Procedures::argText(args, 1).trimmed());
    QVector<QVector<QVariant>> rows;
    if (rs.count() > 0)
        rows << QVector<QVariant>{rs.value(0, 0)};
    return ProcResult::withRows(RowSet({QStringLiteral("最近进价")}, rows));
}

// Lsp_ShowMediJhPrice(@MediID, @UnitID): the purchase history, newest first.
ProcResult Lsp_ShowMediJhPrice(Connection &c, QVariantList &args)
{
    const RowSet rs = c.query(
        QStringLiteral("SELECT M.MediName, M.Spec, D.BatchNo, COALESCE(FA.FactoryName, ''), "
                       "COALESCE(TRIM(G.GHSID) || '-' || TRIM(G.GHSName), F.GHSID), COALESCE(G.LinkMan, ''), "
                       "COALESCE(G.Telephone, ''), F.CreateDate, D.JHPrice, D.Quantity, COALESCE(G.Fax, '') "
                       "FROM JHFormDetail D INNER JOIN JHForm F ON F.JHFormNO = D.JHFormNo "
                       "INNER JOIN MediInfo M ON M.MediID = D.MediID "
                       "LEFT JOIN Factory FA ON FA.FactoryID = M.FactID LEFT JOIN GHS G ON G.GHSID = F.GHSID "
                       "WHERE D.MediID = ? AND D.UnitID = ? AND F.CheckerID <> '' "
                       "ORDER BY F.CreateDate DESC, F.JHFormNO DESC"),
        {Procedures::argText(args, 0).trimmed(), Procedures::argText(args, 1).trimmed()});
    QVector<QVector<QVariant>> rows;
    for (int r = 0; r < rs.count(); ++r) {
        QVector<QVariant> row = rs.row(r);
        row[7] = rs.value(r, 7).toDateTime().toString(QStringLiteral("yyyy-MM-dd"));
        row[8] = Money::fromStored(rs.value(r, 8)).toString(2);
        row[9] = Money::fromStored(rs.value(r, 9)).toString(3);
        rows << row;
    }
    return ProcResult::withRows(RowSet({QStringLiteral("药品名称"), QStringLiteral("规格"), QStringLiteral("生产批号"),
                                        QStringLiteral("生产厂商"), QStringLiteral("供货商"), QStringLiteral("联系人"),
                                        QStringLiteral("联系电话"), QStringLiteral("进货时间"), QStringLiteral("进货价格"),
                                        QStringLiteral("进货数量"), QStringLiteral("传真")},
                                       rows));
}
}

void PurchasingServer::registerPrices()
{
    Procedures::add(QStringLiteral("Return_JHPrice"), Return_JHPrice);
    Procedures::add(QStringLiteral("Return_LastPrice"), Return_LastPrice);
    Procedures::add(QStringLiteral("Lsp_ShowMediJhPrice"), Lsp_ShowMediJhPrice);
    // A branch keeps its own receipts: the same history over them.
    Procedures::add(QStringLiteral("Lsp_ShowMediJhPriceByzd"), Lsp_ShowMediJhPrice);
}
