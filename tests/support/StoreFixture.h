#pragma once
// The store the bill tests share: the units 片 / 板 / 盒, the factory F1,
// user 0002, drugs of the rule 盒x10板x12[片] (base 盒) priced 12 / 10 / 10
// per unit, and stock booked through the stock ledger. A subsystem's fixture
// adds its own classes, rooms and drugs on top.
#include "Connection.h"
#include "Money.h"
#include "StockLedger.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QStringList>

namespace StoreFixture {
inline Money m(const char *text)
{
    return *Money::parse(QString::fromLatin1(text));
}

// Units PI 片, BA 板, HE 盒, and user 0002 张三 unless there.
inline void seedUnitsAndUser(Connection &c)
{
    for (const QString &u : {QStringLiteral("PI:片"), QStringLiteral("BA:板"), QStringLiteral("HE:盒")})
        c.exec(QStringLiteral("INSERT INTO MediUnit (UnitID, UnitName) VALUES (?, ?)"),
               {u.section(':', 0, 0), u.section(':', 1)});
    if (!c.scalar(QStringLiteral("SELECT UserID FROM Users WHERE UserID = '0002'")).isValid())
        c.exec(QStringLiteral("INSERT INTO Users (UserID, UserName, Enable, Password) VALUES ('0002', '张三', 1, 'x')"));
}

// Drug `mediId` ("药品<id>", factory F1, help code "YP<id>", spec 0.25g) of
// its own rule 盒x10板x12[片] (base 盒, default unit 盒), with the further
// MediInfo columns given, and a price row per unit: sale 12, batch 10, 10 and
// `batchPrice2`.
inline void addDrug(Connection &c, const QString &mediId, const QList<QPair<QString, QVariant>> &columns,
                    Money batchPrice2 = m("10"))
{
    const QString ruleId = QStringLiteral("R") + mediId;
    c.exec(QStringLiteral("INSERT INTO UnitConvertForm (UnitConvertID, Name, HelpCode) VALUES (?, ?, '')"),
           {ruleId, QStringLiteral("[盒]x10板x12片 ") + mediId});
    const QStringList units{QStringLiteral("PI"), QStringLiteral("BA"), QStringLiteral("HE")};
    const QList<Money> qty{m("1"), m("12"), m("10")};
    for (int i = 0; i < 3; ++i)
        c.exec(QStringLiteral("INSERT INTO UnitConvertDetail (UnitConvertId, UnitID, Levels, Quantity, IsBase) "
                              "VALUES (?, ?, ?, ?, ?)"),
               {ruleId, units[i], i + 1, qty[i].toStored(), i == 2 ? 1 : 0});
    QStringList names{QStringLiteral("MediID"),        QStringLiteral("MediName"),  QStringLiteral("FactID"),
                      QStringLiteral("HelpWord1"),     QStringLiteral("Spec"),      QStringLiteral("UnitConvertID"),
                      QStringLiteral("DefaultUnit"),   QStringLiteral("MinUnitID"), QStringLiteral("BaseUnitID"),
                      QStringLiteral("MaxUnitID")};
    QVariantList values{mediId, QStringLiteral("药品") + mediId, QStringLiteral("F1"), QStringLiteral("YP") + mediId,
                        QStringLiteral("0.25g"), ruleId, QStringLiteral("HE"), QStringLiteral("PI"), QStringLiteral("HE"),
                        QStringLiteral("HE")};
    for (const auto &col : columns) {
        names << col.first;   // the test's own column names
        values << col.second;
    }
    QStringList marks;
    for (int i = 0; i < names.size(); ++i)
        marks << QStringLiteral("?");
    c.exec(QStringLiteral("INSERT INTO MediInfo (%1) VALUES (%2)").arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
           values);
    for (int i = 0; i < 3; ++i)
        c.exec(QStringLiteral("INSERT INTO MediPriceInfo (MediID, UnitID, SalePrice, BatchPrice, BatchPrice1, BatchPrice2) "
                              "VALUES (?, ?, ?, ?, ?, ?)"),
               {mediId, units[i], m("12").toStored(), m("10").toStored(), m("10").toStored(), batchPrice2.toStored()});
}

// `boxes` 盒 of batch `batch` (expiring 2028-06-30) booked into room `stockId`.
inline void addStock(Connection &c, const QString &stockId, const QString &mediId, const QString &batch, Money boxes,
                     StockLedgerTypes::StockTable table = StockLedgerTypes::StockTable::Stock)
{
    StockLedger(c, table).add(StockLine{stockId, mediId, batch, QDate(2028, 6, 30), boxes, QStringLiteral("HE"),
                                        StockLedgerTypes::UnitLevel::Base});
}

// The stock of a batch in 盒.
inline Money boxesOf(Connection &c, const QString &stockId, const QString &mediId, const QString &batch)
{
    return Money::fromStored(
        c.scalar(QStringLiteral("SELECT BaseConvert FROM Stock WHERE StockID = ? AND MediID = ? AND BatchNo = ?"),
                 {stockId, mediId, batch}));
}
}
