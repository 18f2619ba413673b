/*
 * Prepares and drives wholesale returns straight through ReturnBill, with no window. A test seeds
 * the rows, puts stock in, calls sell to create the bill being returned, builds a header and lines
 * with head and line, then runs save and check. Each of these two commits its own transaction, so
 * a saved return stays stored whatever its check gives. The last two functions read back what was
 * booked.
 */
#pragma once
// Rows a wholesale-return test needs on top of the sale fixture: the drug
// D007 of rule 片|板10|[盒]2, user 0005 with the return rights 26 and 27 only
// and user 0006 without them; a checked sale bill; a return written and
// checked as the window sends it.
#include "ReturnBill.h"
#include "SaleFixture.h"

namespace ReturnFixture {
using SaleFixture::m;

inline void seed(Connection &c)
{
    // Must come first: it adds the units PI and HE, the class and the factory that the D007 rows
    // below refer to.
    SaleFixture::seed(c);
    c.exec(QStringLiteral("INSERT INTO MediUnit (UnitID, UnitName) VALUES ('BA', '板')"));
    c.exec(QStringLiteral("INSERT INTO UnitConvertForm (UnitConvertID, Name, HelpCode) VALUES ('R7', '片|板10|[盒]2', '')"));
    c.exec(QStringLiteral("INSERT INTO UnitConvertDetail (UnitConvertId, UnitID, Levels, Quantity, IsBase) VALUES "
                          "('R7', 'PI', 1, ?, 0)"),
           {m("1").toStored()});
    c.exec(QStringLiteral("INSERT INTO UnitConvertDetail (UnitConvertId, UnitID, Levels, Quantity, IsBase) VALUES "
                          "('R7', 'BA', 2, ?, 0)"),
           {m("10").toStored()});
    // Level 3 holds 2 of level 2, which holds 10 of level 1, so a box is 2 x 10 = 20 tablets. The
    // box is the base unit, and the only one given a price row here.
    c.exec(QStringLiteral("INSERT INTO UnitConvertDetail (UnitConvertId, UnitID, Levels, Quantity, IsBase) VALUES "
                          "('R7', 'HE', 3, ?, 1)"),
           {m("2").toStored()});
    c.exec(QStringLiteral("INSERT INTO MediInfo (MediID, MediName, UnitConvertID, BatchSale, IsBind, ClassID, FactID, Spec, "
                          "HelpWord1, DefaultUnit, AllowNo) VALUES ('D007', '阿莫西林胶囊', 'R7', 1, 0, '02', 'F1', '0.25g', "
                          "'AMXL', 'HE', '')"));
    c.exec(QStringLiteral("INSERT INTO MediPriceInfo (MediID, UnitID, SalePrice, BatchPrice, BatchPrice1, BatchPrice2) "
                          "VALUES ('D007', 'HE', ?, ?, ?, ?)"),
           {m("20").toStored(), m("15").toStored(), m("12").toStored(), m("10").toStored()});
    SaleFixture::addUser(c, QStringLiteral("0005"), QStringLiteral("0005"), SaleFixture::rights({26, 27}), 1);
    SaleFixture::addUser(c, QStringLiteral("0006"), QStringLiteral("0006"), SaleFixture::rights({24, 25}), 1);
}

// A sale of the lines to the client, saved and checked by 0001.
inline void sell(Connection &c, const QString &saleNo, const QVector<SaleFixture::Line> &lines,
                 const QString &clientId = QStringLiteral("C01"), bool checked = true)
{
    SaleFixture::Head h;
    h.formNo = saleNo;
    h.clientId = clientId;
    SaleFixture::save(c, h, lines);
    // Checking takes the stock, so the test must have put enough in beforehand; seed adds none. A
    // non-zero result throws at once rather than letting the test go on with an unchecked sale.
    // The save has been committed by then, so the bill remains.
    if (checked && SaleFixture::check(c, saleNo) != 0)
        throw DbError(QStringLiteral("sale not checked"));
}

// userId sets only the operator; the returner stays 0001. For user 0005 the header thus carries
// operId 0005 and returnerId 0001.
inline ReturnBill::Header head(const QString &formNo, const QString &saleNo, const QString &clientId = QStringLiteral("C01"),
                               const QString &userId = QStringLiteral("0001"))
{
    ReturnBill::Header h;
    h.formNo = formNo;
    h.clientId = clientId;
    h.saleNo = saleNo;
    h.operId = userId;
    h.returnerId = QStringLiteral("0001");
    return h;
}

inline ReturnBill::Line line(const QString &mediId, const QString &batchNo, const QString &unitId, const char *price,
                             const char *quantity, const QString &stockId)
{
    // Filled by position, so the order must follow the fields of ReturnBill::Line. The one price
    // goes in twice, with a zero amount between. Both texts must parse as Money, since m
    // dereferences the result.
    return ReturnBill::Line{mediId, batchNo, unitId, m(price), Money(), m(price), m(quantity), stockId};
}

inline void save(Connection &c, const ReturnBill::Header &h, const QVector<ReturnBill::Line> &lines, bool newEdit = true)
{
    Transaction t(c);
    ReturnBill::write(c, h, lines, newEdit);
    // Reached only when write returns normally; an exception from it leaves before the commit.
    t.commit();
}

// Commits whatever the result and hands it back without throwing, unlike sell, so the caller has
// to compare it.
inline int check(Connection &c, const QString &formNo, const QString &userId = QStringLiteral("0001"))
{
    Transaction t(c);
    const int r = ReturnBill::check(c, formNo, userId);
    t.commit();
    return r;
}

inline Money clientReturns(Connection &c, const QString &clientId)
{
    return Money::fromStored(c.scalar(QStringLiteral("SELECT THMoney FROM Client WHERE ClientID = ?"), {clientId}));
}

// Counts over the whole table, not for one bill, so a test with several returns gets their sum.
inline int returnBookings(Connection &c)
{
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM StockBooking WHERE BillKind = 13")).toInt();
}
}
