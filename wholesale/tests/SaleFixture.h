#pragma once
// Rows a wholesale-sale test needs: clients C01 (level 1) and C02 (level 0),
// rooms K01 and K02, drugs D001 (no batch) and D003 (batch-managed), both
// 盒 of 10 片 and of class 01, D005 of class 02, the bundle G01 made of one
// D001 and two 片 of D003; users 0002 (rights 24 and 25 only) and 0003
// (disabled); and the save and check of a bill as the window sends them.
#include "Connection.h"
#include "DataEnv.h"
#include "DbError.h"
#include "Money.h"
#include "Procedures.h"
#include "StockLedger.h"
#include "TestSupport.h"

#include <QString>
#include <QVector>

namespace SaleFixture {

inline Money m(const char *text) { return *Money::parse(QString::fromLatin1(text)); }

inline void addDrug(Connection &c, const QString &mediId, int batchSale, const QString &classId, int isBind = 0)
{
    const QString ruleId = QStringLiteral("R") + mediId;
    c.exec(QStringLiteral("INSERT INTO UnitConvertForm (UnitConvertID, Name, HelpCode) VALUES (?, ?, ?)"),
           {ruleId, QStringLiteral("盒x10[片]") + mediId, QString()});
    c.exec(QStringLiteral("INSERT INTO UnitConvertDetail (UnitConvertId, UnitID, Levels, Quantity, IsBase) VALUES (?, ?, ?, ?, ?)"),
           {ruleId, QStringLiteral("PI"), 1, m("1").toStored(), 0});
    c.exec(QStringLiteral("INSERT INTO UnitConvertDetail (UnitConvertId, UnitID, Levels, Quantity, IsBase) VALUES (?, ?, ?, ?, ?)"),
           {ruleId, QStringLiteral("HE"), 2, m("10").toStored(), 1});
    c.exec(QStringLiteral("INSERT INTO MediInfo (MediID, MediName, UnitConvertID, BatchSale, IsBind, ClassID, FactID, Spec, "
                          "HelpWord1, DefaultUnit, AllowNo) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 'HE', ?)"),
           {mediId, QStringLiteral("测试药品") + mediId, ruleId, batchSale, isBind, classId, QStringLiteral("F1"),
            QStringLiteral("10片"), mediId, QStringLiteral("国药准字H0001")});
    // Levels 0, 1 and 2: 6.00, 5.00 and 4.50 a box; a tablet a tenth.
    c.exec(QStringLiteral("INSERT INTO MediPriceInfo (MediID, UnitID, SalePrice, BatchPrice, BatchPrice1, BatchPrice2) "
                          "VALUES (?, 'HE', ?, ?, ?, ?)"),
           {mediId, m("8").toStored(), m("6").toStored(), m("5").toStored(), m("4.5").toStored()});
    c.exec(QStringLiteral("INSERT INTO MediPriceInfo (MediID, UnitID, SalePrice, BatchPrice, BatchPrice1, BatchPrice2) "
                          "VALUES (?, 'PI', ?, ?, ?, ?)"),
           {mediId, m("0.8").toStored(), m("0.6").toStored(), m("0.5").toStored(), m("0.45").toStored()});
}

using ::addUser;

// Rights string granting exactly the given rights.
inline QString rights(std::initializer_list<int> granted)
{
    return rightsString(granted);
}

inline void setPara(Connection &c, const QString &name, int value)
{
    c.exec(QStringLiteral("UPDATE SysPara SET Value = ? WHERE name = ?"), {QString::number(value), name});
}

inline void seed(Connection &c)
{
    c.exec(QStringLiteral("INSERT INTO MediUnit (UnitID, UnitName) VALUES ('PI', '片')"));
    c.exec(QStringLiteral("INSERT INTO MediUnit (UnitID, UnitName) VALUES ('HE', '盒')"));
    c.exec(QStringLiteral("INSERT INTO MediClass (ClassID, ClassName) VALUES ('01', '西药')"));
    c.exec(QStringLiteral("INSERT INTO MediClass (ClassID, ClassName) VALUES ('02', '中成药')"));
    c.exec(QStringLiteral("INSERT INTO Factory (FactoryID, FactoryName) VALUES ('F1', '第一药厂')"));
    c.exec(QStringLiteral("INSERT INTO Client (ClientID, ClientName, BatchLevel, LinkMan, Telephone, LocalInfo) "
                          "VALUES ('C01', '康泰诊所', 1, '马建华', '0571-88223344', '0571')"));
    c.exec(QStringLiteral("INSERT INTO Client (ClientID, ClientName, BatchLevel) VALUES ('C02', '二号客户', 0)"));
    c.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName, StockType) VALUES ('K01', '一号库', 1)"));
    c.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName, StockType) VALUES ('K02', '二号库', 1)"));
    addDrug(c, QStringLiteral("D001"), 0, QStringLiteral("01"));
    addDrug(c, QStringLiteral("D003"), 1, QStringLiteral("01"));
    addDrug(c, QStringLiteral("D005"), 0, QStringLiteral("02"));
    addDrug(c, QStringLiteral("G01"), 0, QStringLiteral("01"), 1);
    // One bundle box holds one box of D001 and two tablets of D003.
    c.exec(QStringLiteral("INSERT INTO GroupMedi (ParentMediID, ChildMediID, UnitID, Quantity, MinConvert) VALUES "
                          "('G01', 'D001', 'HE', ?, ?)"),
           {m("1").toStored(), m("10").toStored()});
    c.exec(QStringLiteral("INSERT INTO GroupMedi (ParentMediID, ChildMediID, UnitID, Quantity, MinConvert) VALUES "
                          "('G01', 'D003', 'PI', ?, ?)"),
           {m("2").toStored(), m("2").toStored()});
    addUser(c, QStringLiteral("0002"), QStringLiteral("0002"), rights({24, 25}), 1);
    addUser(c, QStringLiteral("0003"), QStringLiteral("0003"), rights({24, 25, 57, 58}), 0);
    addUser(c, QStringLiteral("0004"), QStringLiteral("0004"), rights({24}), 1);
    setPara(c, QStringLiteral("Fu"), 0);
}

// Opening stock, through the ledger, in boxes.
inline void putStock(Connection &c, const QString &stockId, const QString &mediId, const QString &batch, const char *boxes)
{
    Transaction t(c);
    StockLedger ledger(c);
    ledger.add(StockLine{stockId, mediId, batch.isNull() ? QStringLiteral("") : batch, QDate(2028, 6, 30), m(boxes), QStringLiteral("HE"),
                         StockLedgerTypes::UnitLevel::Base});
    t.commit();
}

inline Money stockMin(Connection &c, const QString &stockId, const QString &mediId, const QString &batch)
{
    const QVariant v = c.scalar(QStringLiteral("SELECT MinConvert FROM Stock WHERE StockID = ? AND MediID = ? AND BatchNo = ?"),
                                {stockId, mediId, batch.isNull() ? QStringLiteral("") : batch});
    return v.isValid() ? Money::fromStored(v) : Money();
}

struct Line {
    QString mediId;
    QString batchNo;
    QString unitId;
    Money price;
    Money quantity;
    QString stockId;
    QString orderNo;
};

struct Head {
    QString formNo;
    QString clientId = QStringLiteral("C01");
    QString memo;
    QString orderNo;
    QString userId = QStringLiteral("0001");
    QString salerId = QStringLiteral("0001");
    QString jkfs = QStringLiteral("1");
    int newEdit = 1;
    Money shownMoney;   // what the window shows; the server keeps the sum of the lines
    int editNo = 0;     // the write count a rewrite read; 0 is not compared
};

// Header and lines in one transaction, as the window's save does.
// Runs a command on `c` with its arguments bound as the command table binds
// them, so a second workstation's connection writes through its own session.
inline int runOn(Connection &c, const QString &name, const QVariantList &args)
{
    const Command *cmd = DataEnv::command(name);
    QVariantList bound = DataEnv::bindArgs(*cmd, args);
    return Procedures::call(c, cmd->text, bound).ret;
}

inline void save(Connection &c, const Head &h, const QVector<Line> &lines)
{
    Transaction t(c);
    if (runOn(c, QStringLiteral("BSFormAdd"),
              {h.formNo, h.clientId, QString(), QVariant::fromValue(h.shownMoney), h.orderNo, h.memo, h.newEdit, 0,
               h.userId, h.salerId, h.jkfs, h.editNo})
        != 0)
        throw DbError(QStringLiteral("header refused"));
    for (const Line &l : lines)
        runOn(c, QStringLiteral("BSFormDetailAdd"),
              {h.formNo, l.mediId, l.batchNo, l.unitId, QVariant::fromValue(l.price), QVariant::fromValue(l.quantity),
               l.orderNo, h.userId, 0, l.stockId});
    t.commit();
}

inline int check(Connection &c, const QString &formNo, const QString &userId = QStringLiteral("0001"))
{
    Transaction t(c);
    const int r = DataEnv::instance().execute(QStringLiteral("BSFormCheck"), {formNo, 0, userId});
    t.commit();
    return r;
}

inline Money clientSale(Connection &c, const QString &clientId)
{
    return Money::fromStored(c.scalar(QStringLiteral("SELECT SaleMoney FROM Client WHERE ClientID = ?"), {clientId}));
}

inline Money headerMoney(Connection &c, const QString &formNo)
{
    return Money::fromStored(c.scalar(QStringLiteral("SELECT SaleMoney FROM BSForm WHERE BSFormNO = ?"), {formNo}));
}
}
