#pragma once
// Two stores for the confirmation tests, each a database of its own on the
// engine under test: the head office 1000 (the source: rooms 02 and 05,
// drugs D1 and D2 kept by batch, 30 盒 of D1 and D2 batch B1 in room 02) and
// branch 1001 (its own store type 0, room 05, the same drugs). A transfer is
// written and checked at the head office as the transfer window does.
#include "FdAcTransServer.h"
#include "TestSupport.h"
#include "TransferFixture.h"

namespace AcTransFixture {
using StoreFixture::m;
using TransferFixture::Batch;
using TransferFixture::D1;
using TransferFixture::D2;
using TransferFixture::Room05;

const QString HeadOffice = QStringLiteral("1000");
const QString Branch = QStringLiteral("1001");
const QString Checker = QStringLiteral("0001");

inline void seedSource(Connection &h)
{
    TransferFixture::seed(h);
    for (const QString &d : {D1, D2})
        StoreFixture::addStock(h, TransferFixture::Room02, d, Batch, m("30"));
}

inline void seedBranch(Connection &b)
{
    StoreFixture::seedUnitsAndUser(b);
    b.exec(QStringLiteral("INSERT INTO Factory (FactoryID, FactoryName) VALUES ('F1', '第一药厂')"));
    b.exec(QStringLiteral("INSERT INTO FdInfo (FdID, FdName, FdType) VALUES ('1001', '城北分店', 0)"));
    b.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName, StockType) VALUES ('05', '分店货位', 0)"));
    for (const QString &d : {D1, D2})
        StoreFixture::addDrug(b, d, {{QStringLiteral("BatchSale"), 1}});
}

inline TransferFixture::Bill transferBill(const QString &formNo, const QString &toFd = Branch)
{
    TransferFixture::Bill b;
    b.formNo = formNo;
    b.toFd = toFd;
    return b;
}

// Transfer `formNo` from the head office to `toFd`: `quantities` 盒 of D1
// (and of D2 when a second is given) into location 05, saved and checked.
inline void makeTransfer(Connection &h, const QString &formNo, const QVector<Money> &quantities,
                         const QString &toFd = Branch)
{
    const TransferFixture::Bill b = transferBill(formNo, toFd);
    QVector<TransferFixture::Line> lines;
    for (int i = 0; i < quantities.size(); ++i)
        lines.push_back({i == 0 ? D1 : D2, quantities.at(i)});
    TransferFixture::save(h, b, lines);
    TransferFixture::check(h, formNo);
}

inline QString code(const QVariant &codeName)
{
    return codeName.toString().section(QLatin1Char('-'), 0, 0).trimmed();
}

// The confirmation the window builds from the transfer as it loads it.
inline FdAcTransServer::AcBill billFrom(Connection &source, const QString &transNo, bool headOffice = false,
                                        const QString &fromFd = HeadOffice, const QString &toFd = Branch)
{
    FdAcTransServer::AcBill b;
    b.transFormNo = transNo;
    b.fromFd = fromFd;
    b.toFd = toFd;
    b.operId = Checker;
    b.dbMoney = m("999");   // the window's total: the stored lines decide
    const RowSet rs = FdAcTransServer::transferLines(source, headOffice, transNo);
    for (int r = 0; r < rs.count(); ++r) {
        FdAcTransServer::AcLine l;
        l.mediId = rs.text(r, QStringLiteral("MediID")).trimmed();
        l.batchNo = rs.text(r, QStringLiteral("BatchNo")).trimmed();
        l.unitId = rs.text(r, QStringLiteral("UnitID")).trimmed();
        l.quantity = Money::fromStored(rs.value(r, QStringLiteral("Quantity")));
        l.salePrice = Money::fromStored(rs.value(r, QStringLiteral("saleprice")));
        l.batchPrice = Money::fromStored(rs.value(r, QStringLiteral("batchprice")));
        l.costPrice = Money::fromStored(rs.value(r, QStringLiteral("costprice")));
        l.usefulDate = rs.text(r, QStringLiteral("usefuldate")).trimmed();
        l.stockId = code(rs.value(r, QStringLiteral("stockid")));
        l.fromStockId = code(rs.value(r, QStringLiteral("fromstockid")));
        b.lines.push_back(l);
    }
    return b;
}

inline QString sourceFlag(Connection &h, const QString &transNo, const QString &table = QStringLiteral("FdTransForm"))
{
    return h.scalar(QStringLiteral("SELECT FdCheckFlag FROM %1 WHERE TransFormNo = ?").arg(table), {transNo})
        .toString()
        .trimmed();
}

// The confirmations of a transfer here: "number:checker:due" each.
inline QStringList confirmations(Connection &b, const QString &transNo)
{
    const RowSet rs = b.query(QStringLiteral("SELECT ACFormNo, FdCheckFlag, FlagDue FROM FdAcTransform WHERE TransFormNo = ? "
                                             "ORDER BY ACFormNo"),
                              {transNo});
    QStringList out;
    for (int r = 0; r < rs.count(); ++r)
        out << rs.value(r, 0).toString().trimmed().left(2) + QLatin1Char(':') + rs.value(r, 1).toString().trimmed()
                + QLatin1Char(':') + rs.value(r, 2).toString();
    return out;
}

inline Money boxes(Connection &c, const QString &mediId, const QString &room = Room05)
{
    return StoreFixture::boxesOf(c, room, mediId, Batch);
}

// The head office and the branch, both migrated and seeded.
struct Stores {
    TestEnv env;
    TestDb sourceDb{QStringLiteral("source")};
    TestDb branchDb{QStringLiteral("branch")};
    Connection source{QStringLiteral("source")};
    Connection branch{QStringLiteral("branch")};
    Stores()
    {
        sourceDb.migrate(source);
        branchDb.migrate(branch);
        seedSource(source);
        seedBranch(branch);
    }
    ~Stores()
    {
        source.close();
        branch.close();
    }
};
}
