/*
 * Fills an empty store with the base rows purchasing tests build on, by plain INSERTs on the
 * caller's connection. seed is the entry point: it writes units, classes, the maker, suppliers and
 * the warehouse first, then calls addDrug, whose rows name those units, classes and the maker. No
 * transaction is opened here, so a caller that wants all rows or none has to hold one.
 */
#pragma once
// Store rows the purchasing tests share: units, classes, a maker, suppliers
// and drugs with a 盒x10[片] packaging rule and prices.
#include "Connection.h"
#include "Money.h"

#include <QString>

namespace PurchasingFixture {
// The parse result is dereferenced unchecked, so pass only literals that are valid amounts.
inline Money m(const char *text)
{
    return *Money::parse(QString::fromLatin1(text));
}

inline void addDrug(Connection &c, const QString &mediId, const QString &classId, int isBind = 0)
{
    // Each drug gets a packaging rule of its own, named from its code: D001 uses RD001. The rule
    // is written before the MediInfo row that refers to it.
    const QString ruleId = QStringLiteral("R") + mediId;
    c.exec(QStringLiteral("INSERT INTO UnitConvertForm (UnitConvertID, Name, HelpCode) VALUES (?, ?, '')"),
           {ruleId, QStringLiteral("[盒]x10片 ") + mediId});
    c.exec(QStringLiteral("INSERT INTO UnitConvertDetail (UnitConvertId, UnitID, Levels, Quantity, IsBase) "
                          "VALUES (?, 'PI', 1, ?, 0)"),
           {ruleId, m("1").toStored()});
    // One HE holds 10 PI. HE carries the base flag and is also the drug's DefaultUnit below.
    c.exec(QStringLiteral("INSERT INTO UnitConvertDetail (UnitConvertId, UnitID, Levels, Quantity, IsBase) "
                          "VALUES (?, 'HE', 2, ?, 1)"),
           {ruleId, m("10").toStored()});
    c.exec(QStringLiteral("INSERT INTO MediInfo (MediID, MediName, FactID, HelpWord1, HelpWord2, ClassID, Spec, "
                          "UnitConvertID, DefaultUnit, IsBind) VALUES (?, ?, 'F1', ?, ?, ?, '0.25g', ?, 'HE', ?)"),
           {mediId, QStringLiteral("药品") + mediId, QStringLiteral("YP") + mediId, QStringLiteral("N") + mediId, classId,
            ruleId, isBind});
    // Both units get the same sale price of 12.5, so the price alone does not tell which unit's
    // row was read.
    for (const char *unit : {"HE", "PI"})
        c.exec(QStringLiteral("INSERT INTO MediPriceInfo (MediID, UnitID, SalePrice, BatchPrice, BatchPrice1, BatchPrice2) "
                              "VALUES (?, ?, ?, 0, 0, 0)"),
               {mediId, QString::fromLatin1(unit), m("12.5").toStored()});
}

inline void seed(Connection &c)
{
    // section(':', 0, 0) takes the code and section(':', 1) the rest, so "PI:片" becomes PI and 片.
    for (const QString &u : {QStringLiteral("PI:片"), QStringLiteral("HE:盒")})
        c.exec(QStringLiteral("INSERT INTO MediUnit (UnitID, UnitName) VALUES (?, ?)"), {u.section(':', 0, 0), u.section(':', 1)});
    c.exec(QStringLiteral("INSERT INTO MediClass (ClassID, ClassName) VALUES ('0101', '西药')"));
    c.exec(QStringLiteral("INSERT INTO MediClass (ClassID, ClassName) VALUES ('0201', '中成药')"));
    c.exec(QStringLiteral("INSERT INTO Factory (FactoryID, FactoryName) VALUES ('F1', '华康药厂')"));
    c.exec(QStringLiteral("INSERT INTO GHS (GHSID, GHSName, LinkMan, Telephone) VALUES ('G01', '国药控股', '王五', '010-1')"));
    c.exec(QStringLiteral("INSERT INTO GHS (GHSID, GHSName) VALUES ('G02', '华东医药')"));
    c.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName, StockType) VALUES ('K01', '仓库', 2)"));
    addDrug(c, QStringLiteral("D001"), QStringLiteral("0101"));
    addDrug(c, QStringLiteral("D002"), QStringLiteral("0201"));
    addDrug(c, QStringLiteral("D003"), QStringLiteral("0101"));
    addDrug(c, QStringLiteral("D009"), QStringLiteral("0101"), 1);
}
}
