// The lists behind the retail bill browsers and the void of a held sale.
//
// A bill list covers the days from `days` days before the start of the
// server's today on; a bill dated later (a workstation clock ahead) is still
// listed. Sales listed for reprint and return are the checked ones; the held
// list has only those never checked.
#include "RetailBrowse.h"
#include "Connection.h"
#include "DbError.h"
#include "Money.h"
#include "Procedures.h"

namespace {

QDateTime firstDay(Connection &c, int days)
{
    return c.serverNow().date().startOfDay().addDays(-std::max(days, 0));
}

int argDays(const QVariantList &args)
{
    bool ok = false;
    const int days = Procedures::argText(args, 0).trimmed().toInt(&ok);
    return ok ? days : 0;
}

ProcResult saleList(Connection &c, const QVariantList &args, bool held)
{
    return ProcResult::withRows(
        c.query(QStringLiteral("SELECT SaleFormNo, SaleTime, StockID, SalerID AS salerID FROM SaleForm "
                               "WHERE CheckerID %1 '' AND SaleTime >= ? ORDER BY SaleTime DESC, SaleFormNo DESC")
                    .arg(held ? QStringLiteral("=") : QStringLiteral("<>")),
                {firstDay(c, argDays(args))}));
}

// Lsp_GetRetail(days): checked sales, the ones a return can be made against.
ProcResult Lsp_GetRetail(Connection &c, QVariantList &args)
{
    return saleList(c, args, false);
}

// Lsp_GetGDRetail(days): sales saved but never checked.
ProcResult Lsp_GetGDRetail(Connection &c, QVariantList &args)
{
    return saleList(c, args, true);
}

// Lsp_GetSaleTH(days): returns.
ProcResult Lsp_GetSaleTH(Connection &c, QVariantList &args)
{
    return ProcResult::withRows(c.query(QStringLiteral("SELECT SaleTHFormNo, THTime FROM SaleTHForm WHERE THTime >= ? "
                                                       "ORDER BY THTime DESC, SaleTHFormNo DESC"),
                                        {firstDay(c, argDays(args))}));
}

QString idName(const QVariant &id, const QVariant &name)
{
    return id.toString().trimmed() + QLatin1Char('-') + name.toString().trimmed();
}

// Lsp_SelSaleTHFormNo(return number): the return's lines with MediID,
// MediName, Unit ("id-name"), Spec, THPrice and Quantity (stored counts).
ProcResult Lsp_SelSaleTHFormNo(Connection &c, QVariantList &args)
{
    const RowSet rs = c.query(QStringLiteral("SELECT D.MediID, M.MediName, D.UnitID, U.UnitName, M.Spec, D.THPrice, "
                                             "D.Quantity FROM SaleTHFormDetail D "
                                             "INNER JOIN MediInfo M ON M.MediID = D.MediID "
                                             "LEFT JOIN MediUnit U ON U.UnitID = D.UnitID "
                                             "WHERE D.SaleTHFormNo = ? ORDER BY D.DetailID"),
                              {Procedures::argText(args, 0).trimmed()});
    QVector<QVector<QVariant>> rows;
    rows.reserve(rs.count());
    for (int i = 0; i < rs.count(); ++i)
        rows.push_back({rs.value(i, 0), rs.value(i, 1), idName(rs.value(i, 2), rs.value(i, 3)),
                        rs.value(i, 4).toString(), rs.value(i, 5), rs.value(i, 6)});
    return ProcResult::withRows(RowSet({QStringLiteral("MediID"), QStringLiteral("MediName"), QStringLiteral("Unit"),
                                        QStringLiteral("Spec"), QStringLiteral("THPrice"), QStringLiteral("Quantity")},
                                       rows));
}

QVector<RetailBrowse::Bill> bills(Connection &c, const QString &procedure, int days, bool sale)
{
    const ProcResult r = Procedures::call(c, procedure, {days});
    QVector<RetailBrowse::Bill> out;
    out.reserve(r.rows.count());
    for (int i = 0; i < r.rows.count(); ++i) {
        RetailBrowse::Bill b;
        b.formNo = r.rows.value(i, 0).toString().trimmed();
        const QVariant t = r.rows.value(i, 1);
        b.time = t.toDateTime();
        if (!b.time.isValid())
            b.time = QDateTime::fromString(t.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (sale) {
            b.stockId = r.rows.value(i, 2).toString().trimmed();
            b.salerId = r.rows.value(i, 3).toString().trimmed();
        }
        out.push_back(b);
    }
    return out;
}

}

namespace RetailBrowse {

QVector<Bill> retailBills(Connection &c, int days)
{
    return bills(c, QStringLiteral("Lsp_GetRetail"), days, true);
}

QVector<Bill> heldBills(Connection &c, int days)
{
    return bills(c, QStringLiteral("Lsp_GetGDRetail"), days, true);
}

QVector<Bill> returnBills(Connection &c, int days)
{
    return bills(c, QStringLiteral("Lsp_GetSaleTH"), days, false);
}

Money netPrice(Money price, Money discountRate)
{
    // One rounding, half away from zero, of price x rate / 100 in stored
    // counts: two rounded steps could be a ten-thousandth off.
    const __int128 p = static_cast<__int128>(price.raw()) * discountRate.raw();
    constexpr __int128 d = static_cast<__int128>(100) * Money::Scale;
    const __int128 q = p >= 0 ? (p + d / 2) / d : -((-p + d / 2) / d);
    return Money::fromRaw(static_cast<int64_t>(q));
}

RowSet saleLines(Connection &c, const QString &formNo)
{
    const RowSet rs = c.query(
        QStringLiteral("SELECT FD.SaleFormNo, FD.MediID, FD.BatchNo, FD.SalePrice, FD.DiscountRate, FD.Quantity, "
                       "FD.THQuan, I.MediName, C.ClassID, C.ClassName, MU.UnitID, MU.UnitName, I.Spec, I.BatchSale, "
                       "I.IsBind, U.UserID, U.UserName, FD.SalerID "
                       "FROM SaleForm F INNER JOIN SaleFormDetail FD ON F.SaleFormNo = FD.SaleFormNo "
                       "LEFT JOIN Users U ON U.UserID = FD.SalerID "
                       "INNER JOIN MediInfo I ON I.MediID = FD.MediID "
                       "LEFT JOIN MediClass C ON C.ClassID = I.ClassID "
                       "LEFT JOIN MediUnit MU ON MU.UnitID = FD.UnitID "
                       "WHERE F.SaleFormNo = ? ORDER BY FD.DetailID"),
        {formNo.trimmed()});
    QVector<QVector<QVariant>> rows;
    rows.reserve(rs.count());
    for (int i = 0; i < rs.count(); ++i) {
        auto v = [&](const char *name) { return rs.value(i, QString::fromLatin1(name)); };
        const Money quantity = Money::fromStored(v("Quantity"));
        // A salesperson no longer among the users still shows by id.
        const QString saler = v("UserID").isNull() ? v("SalerID").toString().trimmed()
                                                   : idName(v("UserID"), v("UserName"));
        const QString unit = v("UnitID").isNull() ? QString() : idName(v("UnitID"), v("UnitName"));
        const QString cls = v("ClassID").isNull() ? QString() : idName(v("ClassID"), v("ClassName"));
        rows.push_back({v("MediID").toString().trimmed(), v("MediName").toString(), unit, v("Spec").toString(),
                        QVariant::fromValue(quantity),
                        QVariant::fromValue(netPrice(Money::fromStored(v("SalePrice")), Money::fromStored(v("DiscountRate")))),
                        v("BatchNo").toString().trimmed(),
                        QVariant::fromValue(quantity - Money::fromStored(v("THQuan"))), cls, v("BatchSale").toInt(),
                        v("IsBind").toInt(), saler, saler, v("SaleFormNo").toString().trimmed()});
    }
    return RowSet({QStringLiteral("MediID"), QStringLiteral("MediName"), QStringLiteral("Unit"), QStringLiteral("Spec"),
                   QStringLiteral("Quantity"), QStringLiteral("SalePrice"), QStringLiteral("BatchNo"),
                   QStringLiteral("AllowTHQuan"), QStringLiteral("Class"), QStringLiteral("BatchSale"),
                   QStringLiteral("IsBind"), QStringLiteral("Users"), QStringLiteral("salerName"),
                   QStringLiteral("SaleFormNO")},
                  rows);
}

RowSet returnLines(Connection &c, const QString &formNo)
{
    return Procedures::call(c, QStringLiteral("Lsp_SelSaleTHFormNo"), {formNo.trimmed()})
        .rows.withMoney({QStringLiteral("THPrice"), QStringLiteral("Quantity")});
}

VoidResult voidHeldBill(Connection &c, const QString &formNo, const QString &userId)
{
    const QString no = formNo.trimmed();
    if (no.isEmpty())
        return VoidResult::NotFound;
    Transaction t(c);
    // The header is locked before the test: a check of the same bill waits
    // for the void and then finds no bill, or the void waits for the check
    // and then finds it checked.
    const RowSet head = c.query(QStringLiteral("SELECT CheckerID FROM SaleForm WHERE SaleFormNo = ?")
                                    + Dialect::forUpdate(c.engine()),
                                {no});
    // Nothing written on a refusal: committed so that a caller's own
    // transaction is not spoiled.
    if (head.isEmpty()) {
        t.commit();
        return VoidResult::NotFound;
    }
    if (!head.text(0, QStringLiteral("CheckerID")).trimmed().isEmpty()) {
        t.commit();
        return VoidResult::Checked;
    }
    c.exec(QStringLiteral("DELETE FROM SaleFormDetail WHERE SaleFormNo = ?"), {no});
    if (c.exec(QStringLiteral("DELETE FROM SaleForm WHERE SaleFormNo = ? AND CheckerID = ''"), {no}) != 1)
        throw DbError(QStringLiteral("零售单[%1]作废失败。").arg(no));
    Procedures::call(c, QStringLiteral("hsp_WriteOperationLog"),
                     {QStringLiteral("作废未复核零售单！") + no, userId.trimmed()});
    t.commit();
    return VoidResult::Voided;
}

void registerProcedures()
{
    Procedures::add(QStringLiteral("Lsp_GetRetail"), Lsp_GetRetail);
    Procedures::add(QStringLiteral("Lsp_GetGDRetail"), Lsp_GetGDRetail);
    Procedures::add(QStringLiteral("Lsp_GetSaleTH"), Lsp_GetSaleTH);
    Procedures::add(QStringLiteral("Lsp_SelSaleTHFormNo"), Lsp_SelSaleTHFormNo);
}

}
