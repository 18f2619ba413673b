/*
 * Guards a bill header through saving and checking, and formats prices. Saving relies on
 * lockOpenHeader, which throws for a checked bill; checking relies on stampChecker, which writes
 * first and reads the header only to explain a failure.
 */
#include "WholesaleBills.h"
#include "DbError.h"
#include "Procedures.h"

namespace WholesaleBills {

HeaderState lockHeader(Connection &c, const BillTable &t, const QString &formNo)
{
    const Procedures::BillHeaderState b = Procedures::billHeader(c, t.header, t.key, formNo, true);
    return HeaderState{b.exists, b.checked};
}

QString checkedText(const BillTable &t, const QString &formNo)
{
    return QStringLiteral("%1[%2]已经复核，不能再保存！").arg(t.caption, formNo);
}

bool lockOpenHeader(Connection &c, const BillTable &t, const QString &formNo)
{
    const HeaderState s = lockHeader(c, t, formNo);
    if (s.checked)
        throw DbError(checkedText(t, formNo));
    return s.exists;
}

void stampChecker(Connection &c, const BillTable &t, const QString &formNo, const QString &userId,
                  const QDateTime &when)
{
    // An empty CheckerID marks an unchecked bill, so stamping an empty id would leave it open to
    // another check.
    if (userId.trimmed().isEmpty())
        throw DbError(QStringLiteral("复核人不能为空。"));
    const int stamped = c.exec(QStringLiteral("UPDATE %1 SET CheckerID = ?, CheckDate = ? WHERE %2 = ? AND CheckerID = ''")
                                   .arg(t.header, t.key),
                               {userId, when, formNo});
    if (stamped == 1)
        return;
    // No row matched: the bill is missing or already stamped, and this reread picks the message.
    if (!lockHeader(c, t, formNo).exists)
        throw DbError(QStringLiteral("%1[%2]不存在。").arg(t.caption, formNo));
    throw DbError(QStringLiteral("%1[%2]已经复核！").arg(t.caption, formNo));
}

bool enabledUser(Connection &c, const QString &userId)
{
    return c.scalar(QStringLiteral("SELECT UserID FROM Users WHERE UserID = ? AND Enable = 1"), {userId.trimmed()}).isValid();
}

int pricePlaces(Money price, int places)
{
    // Money counts ten-thousandths, so four places always suffice: from 3, 1.25 stays at 3 and
    // 1.0045 moves to 4.
    while (places < 4 && price.rounded(places) != price)
        ++places;
    return places;
}

QString priceText(Money price, int places)
{
    return price.toString(pricePlaces(price, places));
}
}
