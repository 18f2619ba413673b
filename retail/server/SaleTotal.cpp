// Salesperson totals (see SaleTotal.h).
//
// Counter sale headers carry no salesperson: the salesperson of a sale is the
// one on its line. A return therefore counts under the salesperson of the
// sale line it takes back, and it is a refund "for others" when the clerk of
// the return header is not that salesperson. Only checked bills count; a
// range runs from the start of its first day up to the end of its last.
#include "SaleTotal.h"

#include "DbError.h"
#include "Procedures.h"
#include "RetailBrowse.h"

#include <QDateTime>

namespace SaleTotal {

namespace {

QDateTime dayStart(const QDate &d)
{
    return QDateTime(d, QTime(0, 0));
}

// The first instant after the last day of the range.
QDateTime afterDay(const QDate &d)
{
    return QDateTime(d.addDays(1), QTime(0, 0));
}

QVariant money(const QVariant &stored)
{
    return QVariant::fromValue(Money::fromStored(stored));
}

QDate argDate(const QVariantList &args, int i)
{
    const QVariant v = args.value(i);
    if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime)
        return v.toDate();
    const QString text = v.toString().trimmed();
    QDate d = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        throw DbError(QStringLiteral("日期'%1'无效。").arg(text));
    return d;
}

// FindSale(@code, @from, @to)
ProcResult FindSale(Connection &c, QVariantList &args)
{
    return ProcResult::withRows(
        findSale(c, Procedures::argText(args, 0), argDate(args, 1), argDate(args, 2)));
}

}

QStringList salers(Connection &c)
{
    const RowSet rs = c.query(QStringLiteral("SELECT UserID, COALESCE(UserName, '') FROM Users ORDER BY UserID"));
    QStringList out;
    out.reserve(rs.count());
    for (int i = 0; i < rs.count(); ++i)
        out << rs.value(i, 0).toString().trimmed() + QLatin1Char('-') + rs.value(i, 1).toString().trimmed();
    return out;
}

RowSet findSale(Connection &c, const QString &salerId, const QDate &from, const QDate &to)
{
    const QString code = salerId.trimmed();
    const QVariantList range{code, dayStart(from), afterDay(to)};

    // The sale lines and the taken-back lines in one list, each in bill-time order.
    const RowSet sold = c.query(
        QStringLiteral("SELECT FD.SalerID, U.UserName, FD.MediID, I.MediName, FD.BatchNo, MU.UnitName, P.SalePrice AS ListPrice, "
                       "FD.Quantity, FD.SalePrice, FD.DiscountRate, FD.Amount "
                       "FROM SaleForm F INNER JOIN SaleFormDetail FD ON FD.SaleFormNo = F.SaleFormNo "
                       "LEFT JOIN Users U ON U.UserID = FD.SalerID "
                       "LEFT JOIN MediInfo I ON I.MediID = FD.MediID "
                       "LEFT JOIN MediUnit MU ON MU.UnitID = FD.UnitID "
                       "LEFT JOIN MediPriceInfo P ON P.MediID = FD.MediID AND P.UnitID = FD.UnitID "
                       "WHERE FD.SalerID = ? AND F.CheckerID <> '' AND F.SaleTime >= ? AND F.SaleTime < ? "
                       "ORDER BY F.SaleTime, F.SaleFormNo, FD.DetailID"),
        range);
    const RowSet returned = c.query(
        QStringLiteral("SELECT SD.SalerID, U.UserName, D.MediID, I.MediName, D.BatchNo, MU.UnitName, P.SalePrice AS ListPrice, "
                       "D.Quantity, D.THPrice, D.Amount "
                       "FROM SaleTHForm H INNER JOIN SaleTHFormDetail D ON D.SaleTHFormNo = H.SaleTHFormNo "
                       "INNER JOIN SaleFormDetail SD ON SD.DetailID = D.SaleDetailID "
                       "LEFT JOIN Users U ON U.UserID = SD.SalerID "
                       "LEFT JOIN MediInfo I ON I.MediID = D.MediID "
                       "LEFT JOIN MediUnit MU ON MU.UnitID = D.UnitID "
                       "LEFT JOIN MediPriceInfo P ON P.MediID = D.MediID AND P.UnitID = D.UnitID "
                       "WHERE SD.SalerID = ? AND H.CheckerID <> '' AND H.THTime >= ? AND H.THTime < ? "
                       "ORDER BY H.THTime, H.SaleTHFormNo, D.DetailID"),
        range);

    const QVariant zero = QVariant::fromValue(Money());
    auto text = [](const QVariant &v) { return QVariant(v.toString().trimmed()); };
    QVector<QVector<QVariant>> rows;
    rows.reserve(sold.count() + returned.count());
    for (int i = 0; i < sold.count(); ++i) {
        const QVector<QVariant> &r = sold.row(i);
        const Money amount = Money::fromStored(r[10]);
        const Money price = RetailBrowse::netPrice(Money::fromStored(r[8]), Money::fromStored(r[9]));
        rows.push_back({text(r[0]), text(r[1]), text(r[2]), text(r[3]), text(r[4]), text(r[5]), money(r[6]), money(r[7]),
                        QVariant::fromValue(price), QVariant::fromValue(amount), zero, zero, zero,
                        QVariant::fromValue(amount)});
    }
    for (int i = 0; i < returned.count(); ++i) {
        const QVector<QVariant> &r = returned.row(i);
        const Money amount = Money::fromStored(r[9]);
        rows.push_back({text(r[0]), text(r[1]), text(r[2]), text(r[3]), text(r[4]), text(r[5]), money(r[6]), zero, zero,
                        zero, money(r[7]), money(r[8]), QVariant::fromValue(amount), QVariant::fromValue(-amount)});
    }
    return RowSet({QStringLiteral("销售员编号"), QStringLiteral("销售员名称"), QStringLiteral("药品编号"),
                   QStringLiteral("药品名称"), QStringLiteral("药品批号"), QStringLiteral("药品单位"),
                   QStringLiteral("规定售价"), QStringLiteral("销售数量"), QStringLiteral("销售价格"),
                   QStringLiteral("销售金额"), QStringLiteral("退货数量"), QStringLiteral("退货价格"),
                   QStringLiteral("退货金额"), QStringLiteral("应收金额")},
                  rows);
}

Money refundsForOthers(Connection &c, const QString &salerId, const QDate &from, const QDate &to)
{
    // The return keeps its clerk's code as the user's, while the window asks
    // with the code upper-cased: codes compare regardless of case.
    const QString code = salerId.trimmed();
    return Money::fromStored(c.scalar(
        QStringLiteral("SELECT COALESCE(SUM(D.Amount), 0) "
                       "FROM SaleTHForm H INNER JOIN SaleTHFormDetail D ON D.SaleTHFormNo = H.SaleTHFormNo "
                       "INNER JOIN SaleFormDetail SD ON SD.DetailID = D.SaleDetailID "
                       "WHERE UPPER(H.SalerThID) = UPPER(?) AND UPPER(SD.SalerID) <> UPPER(?) "
                       "AND H.CheckerID <> '' AND H.THTime >= ? AND H.THTime < ?"),
        {code, code, dayStart(from), afterDay(to)}));
}

void registerAll()
{
    Procedures::add(QStringLiteral("FindSale"), FindSale);
}

}
