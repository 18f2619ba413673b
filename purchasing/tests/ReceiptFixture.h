/*
 * Builds goods receipts for tests by running the receipt procedures instead of writing receipt
 * rows directly. seed has to run first, since receipts refer to its suppliers, warehouses and
 * drugs. save then writes an unchecked receipt from a Head and its Lines, check books it, and
 * stock and ghsJhMoney read what reached the warehouse and the supplier's balance. The header and
 * the check go through DataEnv while the lines use the connection passed in, so pass DataEnv's own
 * connection to keep each step inside its transaction.
 */
#pragma once
// Rows a goods-receipt test needs: suppliers G01 and G02, warehouses K01 and
// K02, drugs D001 (no batch, 盒 of 10 片) and D003 (batch-managed, same rule),
// with retail prices; and the save of a receipt as the window sends it.
#include "Connection.h"
#include "DataEnv.h"
#include "DbError.h"
#include "Money.h"
#include "Procedures.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVector>

namespace ReceiptFixture {

// Dereferences the parse result without a test; meant for literals known to parse.
inline Money m(const char *text) { return *Money::parse(QString::fromLatin1(text)); }

inline void addDrug(Connection &c, const QString &mediId, int batchSale)
{
    // The rule code is derived from the drug code, D003 giving RD003, so two drugs never share a
    // rule row.
    const QString ruleId = QStringLiteral("R") + mediId;
    c.exec(QStringLiteral("INSERT INTO UnitConvertForm (UnitConvertID, Name, HelpCode) VALUES (?, ?, ?)"),
           {ruleId, QStringLiteral("盒x10[片]") + mediId, QString()});
    c.exec(QStringLiteral("INSERT INTO UnitConvertDetail (UnitConvertId, UnitID, Levels, Quantity, IsBase) VALUES (?, ?, ?, ?, ?)"),
           {ruleId, QStringLiteral("PI"), 1, m("1").toStored(), 0});
    // The base unit is HE with 10 PI in it. This is why stock(), which reads BaseConvert, answers
    // in HE for these drugs.
    c.exec(QStringLiteral("INSERT INTO UnitConvertDetail (UnitConvertId, UnitID, Levels, Quantity, IsBase) VALUES (?, ?, ?, ?, ?)"),
           {ruleId, QStringLiteral("HE"), 2, m("10").toStored(), 1});
    // The code doubles as help code: a code beginning with a letter is looked up as one.
    c.exec(QStringLiteral("INSERT INTO MediInfo (MediID, MediName, UnitConvertID, BatchSale, ClassID, FactID, Spec, "
                          "HelpWord1, DefaultUnit) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'HE')"),
           {mediId, QStringLiteral("测试药品") + mediId, ruleId, batchSale, QStringLiteral("01"), QStringLiteral("F1"),
            QStringLiteral("10片"), mediId});
    // Only HE gets a retail price here; a test that needs one for PI has to add it.
    c.exec(QStringLiteral("INSERT INTO MediPriceInfo (MediID, UnitID, SalePrice) VALUES (?, ?, ?)"),
           {mediId, QStringLiteral("HE"), m("8").toStored()});
}

inline void seed(Connection &c)
{
    c.exec(QStringLiteral("INSERT INTO MediUnit (UnitID, UnitName) VALUES ('PI', '片')"));
    c.exec(QStringLiteral("INSERT INTO MediUnit (UnitID, UnitName) VALUES ('HE', '盒')"));
    c.exec(QStringLiteral("INSERT INTO MediClass (ClassID, ClassName) VALUES ('01', '西药')"));
    c.exec(QStringLiteral("INSERT INTO Factory (FactoryID, FactoryName) VALUES ('F1', '第一药厂')"));
    c.exec(QStringLiteral("INSERT INTO GHS (GHSID, GHSName, LinkMan, Telephone) VALUES ('G01', '一号供货商', '张三', '123')"));
    c.exec(QStringLiteral("INSERT INTO GHS (GHSID, GHSName) VALUES ('G02', '二号供货商')"));
    c.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName) VALUES ('K01', '一号库')"));
    c.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName) VALUES ('K02', '二号库')"));
    addDrug(c, QStringLiteral("D001"), 0);
    addDrug(c, QStringLiteral("D003"), 1);
}

// One receipt line. Price and quantity are both stated in unitId, so 10 HE at 5 means ten boxes at
// 5 each.
struct Line {
    QString mediId;
    QString batchNo;
    QString unitId;
    Money price;
    Money quantity;
    QString stockId;
};

struct Head {
    // Has no default: set it before save, because the lines are tied to the header by this number.
    QString formNo;
    QString ghsId = QStringLiteral("G01");
    QString memo;
    QString orderNo;
    QString jhStyle = QStringLiteral("公司进货");
    int newEdit = 1;
    Money jhMoney;   // what the window shows; the server keeps the sum of the lines
    QDateTime created = QDateTime(QDate(2026, 3, 2), QTime(10, 0));
};

// Header and lines in one transaction, as the window's save does.
inline void save(Connection &c, const Head &h, const QVector<Line> &lines)
{
    Transaction t(c);
    // The values are matched by position, so their order has to follow the parameters of
    // JHFormAdd.
    QVariantList head{h.formNo, h.orderNo, h.ghsId, QString(), QVariant::fromValue(h.jhMoney), QStringLiteral("0001"),
                      h.memo, h.newEdit, 0, h.created, QStringLiteral("1"), QString(), h.jhStyle};
    // Any result but 0 is turned into an exception before the commit, so no lines are sent for a
    // refused header.
    if (DataEnv::instance().execute(QStringLiteral("JHFormAdd"), head) != 0)
        throw DbError(QStringLiteral("header refused"));
    for (const Line &l : lines) {
        Procedures::call(c, QStringLiteral("hsp_JHFormDetailAdd"),
                         {h.formNo, l.mediId, l.batchNo, l.unitId, QDate(2027, 12, 31), l.price.toStored(),
                          l.quantity.toStored(), QStringLiteral("0001"), 0, QStringLiteral("合格"), QStringLiteral("合格"),
                          l.stockId, m("8").toStored()});
    }
    t.commit();
}

// Commits whatever the result and hands back the procedure's code, 0 meaning checked. Nothing is
// thrown on a refusal, so the caller has to test the value.
inline int check(Connection &c, const QString &formNo)
{
    Transaction t(c);
    const int r = DataEnv::instance().execute(QStringLiteral("JHFormCheck"), {formNo, QStringLiteral("0001"), 0});
    t.commit();
    return r;
}

// Stock in base units. A null batch is looked up as an empty string, because comparing with NULL
// in SQL matches no row. A missing stock row gives zero, the same as a row that holds nothing.
inline Money stock(Connection &c, const QString &stockId, const QString &mediId, const QString &batch)
{
    const QVariant v = c.scalar(QStringLiteral("SELECT BaseConvert FROM Stock WHERE StockID = ? AND MediID = ? AND BatchNo = ?"),
                                {stockId, mediId, batch.isNull() ? QStringLiteral("") : batch});
    return v.isValid() ? Money::fromStored(v) : Money();
}

// Sum of receipts booked on the supplier. Unlike stock(), it does not test for a missing row, so
// name a seeded supplier.
inline Money ghsJhMoney(Connection &c, const QString &ghsId)
{
    return Money::fromStored(c.scalar(QStringLiteral("SELECT JHMoney FROM GHS WHERE GHSID = ?"), {ghsId}));
}

}
