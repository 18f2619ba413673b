// The one road of a retail sale into the store database (see RetailSale.h).
#include "RetailSale.h"

#include "BillConfirm.h"
#include "DataEnv.h"
#include "DbError.h"
#include "FormNoServer.h"
#include "Procedures.h"
#include "RetailServer.h"

#include <QDate>

namespace RetailSale {

namespace {
// Hands Money over as its own type inside the QVariant, with no detour through text or floating
// point.
QVariant money(Money m)
{
    return QVariant::fromValue(m);
}

// Takes the lowest FdID among the rows flagged local, so the choice is stable when several carry
// the flag. A null result becomes an empty string.
QString localShopId(Connection &c)
{
    return c.scalar(QStringLiteral("SELECT FdID FROM FdInfo WHERE localflag = 1 ORDER BY FdID")).toString().trimmed();
}
}

void writeHeader(Connection &c, const Header &h)
{
    // The values go by position, so their order must stay that of the procedure's parameters. An
    // invalid sale time is passed as a null value.
    Procedures::call(c, QStringLiteral("Hsp_saleFormadd"),
                     {h.formNo, money(h.totalMoney), money(h.payMoney), money(h.discountRate), money(h.discountMoney),
                      money(h.eraseMoney), money(h.chargeMoney), h.newEdit, 0, h.userId, h.salerId, h.stockId,
                      h.saleTime.isValid() ? QVariant(h.saleTime) : QVariant(), h.saleType, h.hyId});
}

void writeLine(Connection &c, const QString &formNo, const Line &line, const QString &userId)
{
    Procedures::call(c, QStringLiteral("Hsp_saleFormDetailadd"),
                     {formNo, line.mediId, line.batchNo, line.unitId, money(line.costPrice), money(line.salePrice),
                      money(line.quantity), money(line.discountRate), userId, 0, line.stockId, line.salerId,
                      money(line.giftQuantity)});
}

void writeLines(Connection &c, const QString &formNo, const QVector<Line> &lines, const QString &userId)
{
    RetailServer::addSaleLines(c, formNo, lines, userId);
}

int checkSale(Connection &c, const QString &formNo, const QString &userId, const QString &stockId)
{
    return Procedures::call(c, QStringLiteral("hsp_SaleFormCheck"), {formNo, 0, userId, stockId}).ret;
}

RowSet shortLines(Connection &c, const QString &formNo)
{
    return Procedures::call(c, QStringLiteral("hsp_SaleStockQuanCheck"), {formNo}).rows;
}

bool memberInStore(Connection &c, const QString &shopId)
{
    // A blank id falls back to this store's own row. Where no type is found the answer is false,
    // so an unknown store never counts as type 1 or 2.
    const QVariant type = shopId.trimmed().isEmpty()
                              ? c.scalar(QStringLiteral("SELECT FdType FROM FdInfo WHERE localflag = 1 ORDER BY FdID"))
                              : c.scalar(QStringLiteral("SELECT FdType FROM FdInfo WHERE FdID = ?"), {shopId.trimmed()});
    return type.isValid() && (type.toInt() == 1 || type.toInt() == 2);
}

bool memberInStore()
{
    // A database error counts as "not in this store", so callers of this overload get an answer
    // and no exception.
    try {
        return memberInStore(DataEnv::instance().Conn(), QString());
    } catch (const DbError &) {
        return false;
    }
}

bool bookMember(Connection &c, const QString &formNo, int kind, Money amount, const QString &hyId)
{
    return Procedures::call(c, QStringLiteral("Hsp_UpateHyMoney"), {formNo, kind, money(amount), hyId}).ret == 0;
}

int recordPharmacist(Connection &c, const QString &formNo, const QString &pharmacist)
{
    // The subquery limits the update to prescription drugs, so other lines keep their zdys. A null
    // string would bind as SQL NULL, which the NOT NULL column refuses, hence the empty literal.
    // The cut at 50 matches the column's width.
    return c.exec(QStringLiteral("UPDATE SaleFormDetail SET zdys = ? WHERE SaleFormNo = ? AND MediID IN "
                                 "(SELECT M.MediID FROM MediInfo M INNER JOIN RecipeEthicals R ON R.eth_unitcode = M.Eth_UnitCode)"),
                  {pharmacist.isNull() ? QStringLiteral("") : pharmacist.left(50), formNo.trimmed()});
}

void markAudited(Connection &c, const QString &formNo, const QString &station)
{
    // SaleFormNo is the table's primary key, so a repeated audit must delete the old mark before
    // inserting. One transaction keeps the bill from being left without a mark between the two
    // statements.
    Transaction t(c);
    c.exec(QStringLiteral("DELETE FROM SaleAuditMark WHERE SaleFormNo = ?"), {formNo.trimmed()});
    c.exec(QStringLiteral("INSERT INTO SaleAuditMark (SaleFormNo, State, Station, MarkTime) VALUES (?, ?, ?, ?)"),
           {formNo.trimmed(), int(AuditMarkState::Audited), station.left(255), QDateTime::currentDateTime()});
    t.commit();
}

void markRecordOwed(Connection &c, const QString &formNo)
{
    // Only an existing mark is changed. Without a row from markAudited nothing is updated and no
    // error is raised, so the mark has to be there before the sale's transaction.
    c.exec(QStringLiteral("UPDATE SaleAuditMark SET State = ? WHERE SaleFormNo = ?"),
           {int(AuditMarkState::RecordOwed), formNo.trimmed()});
}

void clearAuditMark(Connection &c, const QString &formNo)
{
    c.exec(QStringLiteral("DELETE FROM SaleAuditMark WHERE SaleFormNo = ?"), {formNo.trimmed()});
}

QVector<AuditMark> auditMarks(Connection &c, const QString &station)
{
    // The station is cut to 255 characters exactly as markAudited stores it; otherwise a longer
    // name would never match its own marks. The bill number settles the order of equal times.
    const RowSet rs = c.query(QStringLiteral("SELECT SaleFormNo, State FROM SaleAuditMark WHERE Station = ? "
                                             "ORDER BY MarkTime, SaleFormNo"),
                              {station.left(255)});
    QVector<AuditMark> out;
    for (int r = 0; r < rs.count(); ++r) {
        AuditMark m;
        m.formNo = rs.value(r, 0).toString().trimmed();
        m.state = rs.value(r, 1).toInt() == int(AuditMarkState::RecordOwed) ? AuditMarkState::RecordOwed
                                                                              : AuditMarkState::Audited;
        out << m;
    }
    return out;
}

Result confirmInTransaction(Connection &c, Header &h, const QVector<Line> &lines, const Steps &steps)
{
    Result r;
    try {
        if (h.formNo.trimmed().isEmpty()) {
            const QString shop = steps.shopId.trimmed().isEmpty() ? localShopId(c) : steps.shopId.trimmed();
            // Drawn inside the caller's transaction, so a rollback gives the number back. A bill
            // that had no number cannot be a rewrite, hence newEdit becomes 1.
            h.formNo = FormNoServer::drawBillNo(c, QStringLiteral("SF"), shop, QDate::currentDate());
            h.newEdit = 1;
        }
        h.formNo = h.formNo.trimmed();
        r.formNo = h.formNo;
    } catch (const DbError &e) {
        r.outcome = Outcome::SaveFailed;
        r.error = e.text();
        r.dbErrors = e.dbErrors();
        return r;
    }
    // A new bill with its lines and operator goes in already checked, in the
    // fewest statements; a rewrite takes the writers and the check one by one.
    const bool oneGo = h.newEdit == 1 && !lines.isEmpty() && !h.userId.trimmed().isEmpty();
    // Tells the catch below how far the work got: an error while this is false is SaveFailed, and
    // one after it turned true is Failed.
    bool written = false;
    try {
        if (oneGo) {
            // The shortage must be read here, before the caller rolls back, because the bill's
            // lines exist only inside this transaction.
            if (RetailServer::writeCheckedSale(c, h, lines, &written) != 0) {
                r.outcome = Outcome::StockShort;
                r.shortage = shortLines(c, h.formNo);
                return r;
            }
        } else {
            writeHeader(c, h);
            // Written just now, unchecked: the lines need not test it again.
            RetailServer::addLinesToNewSale(c, h.formNo, h.stockId, lines, h.userId);
            written = true;
        }
    } catch (const DbError &e) {
        r.outcome = written ? Outcome::Failed : Outcome::SaveFailed;
        r.error = e.text();
        r.dbErrors = e.dbErrors();
        return r;
    }
    try {
        // Only the step-by-step path still needs the check; a second one on an already checked
        // bill would be raised as an error. For example, a new bill with two lines but a blank
        // operator is checked here.
        if (!oneGo && checkSale(c, h.formNo, h.userId, h.stockId) != 0) {
            r.outcome = Outcome::StockShort;
            r.shortage = shortLines(c, h.formNo);
            return r;
        }
        // Committed with the sale or not at all: the record the audit
        // service owes this sale.
        if (steps.recordOwed)
            markRecordOwed(c, h.formNo);
        // A booking that returns false only leaves memberBooked false and the sale still ends as
        // Checked; only a raised error turns it into Failed.
        if (steps.bookMemberInTransaction && !h.hyId.trimmed().isEmpty()) {
            // The header was written from h just now, in this transaction: its
            // member is h's.
            r.memberBooked = bookMember(c, h.formNo, 0, steps.memberAmount, h.hyId.trimmed());
        }
    } catch (const DbError &e) {
        r.outcome = Outcome::Failed;
        r.error = e.text();
        r.dbErrors = e.dbErrors();
        return r;
    }
    r.outcome = Outcome::Checked;
    return r;
}

RowSet auditRows(Connection &c, const QString &formNo, const QDateTime &saleTime, const QVector<Line> &lines)
{
    QVector<QVector<QVariant>> rows;
    for (const Line &l : lines) {
        // Values bind in the order of the placeholders, so the unit for the join comes before the
        // drug id. The inner join on RecipeEthicals is what drops drugs that need no audit.
        const RowSet rs = c.query(
            QStringLiteral("SELECT COALESCE(M.AllowNo, ''), M.MediName, COALESCE(T.TypeName, ''), COALESCE(M.Spec, ''), "
                           "COALESCE(U.UnitName, '') FROM MediInfo M "
                           "INNER JOIN RecipeEthicals R ON R.eth_unitcode = M.Eth_UnitCode "
                           "LEFT JOIN MediType T ON T.TypeID = M.TypeID "
                           "LEFT JOIN MediUnit U ON U.UnitID = ? WHERE M.MediID = ?"),
            {l.unitId, l.mediId});
        if (rs.isEmpty())
            continue;
        // Quantity and price go in as stored ten-thousandths, as the view returns them: a quantity
        // of 2 becomes 20000.
        rows.append({formNo.trimmed(), saleTime, rs.value(0, 0), rs.value(0, 1), l.mediId, rs.value(0, 2), rs.value(0, 3),
                     rs.value(0, 4), l.quantity.toStored(), l.salePrice.toStored()});
    }
    return RowSet({QStringLiteral("销售单号"), QStringLiteral("销售日期"), QStringLiteral("批准文号"), QStringLiteral("通用名"),
                   QStringLiteral("药品编码"), QStringLiteral("药品剂型"), QStringLiteral("药品规格"), QStringLiteral("药品单位"),
                   QStringLiteral("药品数量"), QStringLiteral("药品零售价")},
                  rows);
}

QString drawNumberForAudit(Connection &c, const QString &shopId)
{
    const QString shop = shopId.trimmed().isEmpty() ? localShopId(c) : shopId.trimmed();
    // Committed by itself so that the number outlives a later rollback of the sale.
    Transaction t(c);
    const QString no = FormNoServer::drawBillNo(c, QStringLiteral("SF"), shop, QDate::currentDate());
    t.commit();
    return no;
}

Result confirmSale(Connection &c, Header &h, const QVector<Line> &lines, const Steps &given)
{
    // A copy, because recordOwed is set below and the caller's steps are const.
    Steps steps = given;
    bool audited = false;
    if (steps.audit) {
        Result r;
        r.formNo = h.formNo;
        try {
            // This first pass may run with an empty bill number; it only shows whether any line
            // needs the audit. Without such lines no number is drawn here, and
            // confirmInTransaction draws it later.
            RowSet rows = auditRows(c, h.formNo, h.saleTime, lines);
            if (!rows.isEmpty() && h.formNo.trimmed().isEmpty()) {
                h.formNo = drawNumberForAudit(c, steps.shopId);
                h.newEdit = 1;
                r.formNo = h.formNo;
                // Built again because each row carries the bill number, which was still empty in
                // the first pass.
                rows = auditRows(c, h.formNo, h.saleTime, lines);
            }
            // Runs before the sale's transaction opens, so no locks are held while the audit waits
            // for an answer.
            if (!rows.isEmpty() && !steps.audit(h.formNo.trimmed(), rows)) {
                r.outcome = Outcome::AuditRefused;
                return r;
            }
            // Without prescription rows the audit was not called, so no record is owed.
            audited = !rows.isEmpty();
        } catch (const DbError &e) {
            r.outcome = Outcome::Failed;
            r.error = e.text();
            r.dbErrors = e.dbErrors();
            return r;
        }
    }
    // A flag already set by the caller is kept even when no audit ran here.
    steps.recordOwed = steps.recordOwed || audited;
    return BillConfirm::inOwnTransaction<Result>(c, h, QStringLiteral("SaleForm"), QStringLiteral("SaleFormNo"), [&] { return confirmInTransaction(c, h, lines, steps); });
}

}
