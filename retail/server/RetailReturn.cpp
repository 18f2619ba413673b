// The road of a retail return into the store database (see RetailReturn.h);
// the procedures themselves are in RetailReturnProcedures.cpp.
#include "RetailReturn.h"

#include "BillConfirm.h"
#include "DbError.h"
#include "FormNoServer.h"
#include "Procedures.h"
#include "RetailSale.h"

#include <QDate>

namespace RetailReturn {

namespace {
// fromValue keeps the Money type inside the variant, so the procedures receive a Money argument
// and not a converted number.
QVariant money(Money m)
{
    return QVariant::fromValue(m);
}

// Gives the lowest FdID when several rows carry the flag, and an empty text when none does.
QString localShopId(Connection &c)
{
    return c.scalar(QStringLiteral("SELECT FdID FROM FdInfo WHERE localflag = 1 ORDER BY FdID")).toString().trimmed();
}
}

// Must run before the lines: with newEdit 0 the procedure deletes the lines already stored.
// Arguments are read by position; the literal 0 fills @WithTrans.
void writeHeader(Connection &c, const Header &h)
{
    Procedures::call(c, QStringLiteral("Hsp_SaleTHFormAdd"),
                     {h.formNo, h.saleFormNo, money(h.thMoney), h.newEdit, 0, h.userId, h.salerThId, h.stockId,
                      h.saleType, h.hyId, money(h.payMoney), money(h.chargeMoney)});
}

// One call can store several rows: 5 units against sale lines with 3 and 4 still open become rows
// of 3 and 2.
void writeLine(Connection &c, const QString &formNo, const Line &line, const QString &userId)
{
    Procedures::call(c, QStringLiteral("Hsp_SaleTHFormDetailAdd"),
                     {formNo, line.mediId, line.batchNo, line.unitId, money(line.thPrice), money(line.quantity), userId, 0,
                      line.stockId, line.salerId, money(line.costPrice), money(line.giftQuantity)});
}

QString saleMember(Connection &c, const QString &saleFormNo)
{
    return c.scalar(QStringLiteral("SELECT Hyid FROM SaleForm WHERE SaleFormNo = ?"), {saleFormNo.trimmed()}).toString().trimmed();
}

// A non-zero return code gives false, while a DbError passes through to the caller.
bool bookMember(Connection &c, const QString &formNo, Money amount, const QString &hyId, const QString &saleFormNo)
{
    return Procedures::call(c, QStringLiteral("Hsp_UpateHyMoney"),
                            {formNo.trimmed(), 1, money(amount), hyId.trimmed(), saleFormNo.trimmed()})
               .ret
           == 0;
}

// Works on the stored rows, so every line must be written first; a return without rows is refused.
void checkReturn(Connection &c, const QString &formNo, const QString &userId)
{
    Procedures::call(c, QStringLiteral("hsp_SaleTHFormCheck"), {formNo.trimmed(), userId, 0});
}

// Two try blocks tell the caller which stage failed, saving or checking.
Result confirmInTransaction(Connection &c, Header &h, const QVector<Line> &lines, const Steps &steps)
{
    Result r;
    try {
        if (h.formNo.trimmed().isEmpty()) {
            const QString shop = steps.shopId.trimmed().isEmpty() ? localShopId(c) : steps.shopId.trimmed();
            h.formNo = FormNoServer::drawBillNo(c, QStringLiteral("ST"), shop, QDate::currentDate());
            // With 1 the header writer refuses a number that already exists instead of rewriting
            // that bill.
            h.newEdit = 1;
        }
        h.formNo = h.formNo.trimmed();
        // Set before the writes so that a later failure still reports the number.
        r.formNo = h.formNo;
        writeHeader(c, h);
        // A line with only a gift quantity is skipped too. If every line is skipped, the check
        // fails and the outcome is Failed.
        for (const Line &l : lines)
            if (!l.quantity.isZero())
                writeLine(c, h.formNo, l, h.userId);
    } catch (const DbError &e) {
        r.outcome = Outcome::SaveFailed;
        r.error = e.text();
        r.dbErrors = e.dbErrors();
        return r;
    }
    try {
        checkReturn(c, h.formNo, h.userId);
        // The member stored is the sale's.
        h.hyId = c.scalar(QStringLiteral("SELECT Hyid FROM SaleTHForm WHERE SaleTHFormNo = ?"), {h.formNo}).toString().trimmed();
        // hyId was just read back from the stored header, so the sale's member is booked even when
        // the caller passed none. An unsuccessful booking without an error leaves the outcome
        // Checked.
        if (steps.bookMember && steps.bookMemberInTransaction && !h.hyId.isEmpty())
            r.memberBooked = bookMember(c, h.formNo, steps.memberAmount, h.hyId, h.saleFormNo.trimmed());
    } catch (const DbError &e) {
        r.outcome = Outcome::Failed;
        r.error = e.text();
        r.dbErrors = e.dbErrors();
        r.memberBooked = false;
        return r;
    }
    r.outcome = Outcome::Checked;
    return r;
}

Result confirmReturn(Connection &c, Header &h, const QVector<Line> &lines, const Steps &steps)
{
    // The lambda captures h by reference, so a drawn number and the stored member reach the
    // caller's header.
    return BillConfirm::inOwnTransaction<Result>(c, h, QStringLiteral("SaleTHForm"), QStringLiteral("SaleTHFormNo"), [&] { return confirmInTransaction(c, h, lines, steps); });
}

}
