#pragma once
// The head office 1000 and branch 1001 as two store databases, each on the
// engine a case asks for (the one under test, or the embedded one and the
// server apart), for the tests that follow goods from one store to the
// other: the head office as the transfer tests seed it (rooms 02 and 05,
// drugs D1 and D2 kept by batch, rule 盒x10板x12[片], 30 盒 of each in room 02,
// its own row of type 1), the branch as the confirmation tests seed it
// (location 05, the same drugs) with its row for the head office naming
// where that database is. User 0002 holds every right in both stores.
#include "AcTransFixture.h"
#include "HeadBranchRows.h"
#include "Procedures.h"

#include <QtTest>

namespace ChainStores {
using AcTransFixture::Branch;
using AcTransFixture::HeadOffice;

// The engines of one case: "same" (both on the engine under test), "head
// server" (head office on the server, branch embedded), "branch server".
struct Engines {
    TestEngine head;
    TestEngine branch;
};

inline Engines enginesOf(const QString &name)
{
    if (name == QLatin1String("head server"))
        return {TestEngine::Server, TestEngine::Embedded};
    if (name == QLatin1String("branch server"))
        return {TestEngine::Embedded, TestEngine::Server};
    return {TestEngine::UnderTest, TestEngine::UnderTest};
}

// The engine combinations a run can test: mixed ones need the server.
inline QStringList engineNames()
{
    return {QStringLiteral("same"), QStringLiteral("head server"), QStringLiteral("branch server")};
}

inline bool needsServer(const QString &name)
{
    return name != QLatin1String("same");
}

struct Stores {
    TestDb headDb;
    TestDb branchDb;
    Connection head{QStringLiteral("chain-head")};
    Connection branch{QStringLiteral("chain-branch")};

    explicit Stores(const Engines &e)
        : headDb(QStringLiteral("head"), e.head), branchDb(QStringLiteral("branch"), e.branch)
    {
        headDb.migrate(head);
        branchDb.migrate(branch);
        AcTransFixture::seedSource(head);
        head.exec(QStringLiteral("DELETE FROM FdInfo WHERE FdID = '1000'"));
        head.exec(QStringLiteral("INSERT INTO FdInfo (FdID, FdName, FdType) VALUES ('1000', '总店', 1)"));
        HeadBranchStores::grantAll(head);
        AcTransFixture::seedBranch(branch);
        HeadBranchStores::pointAtHead(branch, headDb.values());
        HeadBranchStores::grantAll(branch);
    }
    ~Stores()
    {
        head.close();
        branch.close();
    }

    // A drug's stock in smallest units, all rooms of one store together.
    static Money pieces(Connection &c, const QString &mediId)
    {
        return Money::fromStored(
            c.scalar(QStringLiteral("SELECT COALESCE(SUM(MinConvert), 0) FROM Stock WHERE MediID = ?"), {mediId}));
    }
    // The chain's stock of a drug in smallest units.
    Money chainPieces(const QString &mediId) { return pieces(head, mediId) + pieces(branch, mediId); }
};

// Copies rows of one table of `from` into the same-shaped table of `to`
// (column by column, by name, but those left out), as the exchange brings a
// store's bills.
inline void copyRows(Connection &from, const QString &table, Connection &to, const QString &target, const QString &key,
                     const QString &value, const QStringList &leaveOut = {})
{
    const RowSet rs = from.query(QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(table, key), {value});
    for (int r = 0; r < rs.count(); ++r) {
        QStringList names, marks;
        QVariantList values;
        for (int c = 0; c < rs.columns().size(); ++c) {
            if (leaveOut.contains(rs.columns().at(c), Qt::CaseInsensitive))
                continue;
            names << rs.columns().at(c);
            marks << QStringLiteral("?");
            values << rs.value(r, c);
        }
        to.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(target, names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                values);
    }
}

// A requisition of the branch as the requisition window writes and checks
// it, and its copy at the head office as the exchange brings it.
inline void requisition(Stores &s, const QString &no, const QString &mediId, const QString &unitId, Money quantity)
{
    {
        Transaction t(s.branch);
        Procedures::call(s.branch, QStringLiteral("hsp_FdOrderFormAdd"),
                         {no, QStringLiteral("0002"), Branch, QString(), 1, 0});
        Procedures::call(s.branch, QStringLiteral("hsp_FdOrderFormDetailAdd"),
                         {no, mediId, unitId, QVariant::fromValue(quantity), QStringLiteral("0002"), 0, QString(),
                          QVariant::fromValue(StoreFixture::m("12"))});
        Procedures::call(s.branch, QStringLiteral("hsp_FdOrderFormCheck"), {no, QStringLiteral("0002"), 0});
        t.commit();
    }
    copyRows(s.branch, QStringLiteral("FdOrderForm"), s.head, QStringLiteral("FdAcOrderForm"), QStringLiteral("FdOrderFormNo"), no);
    copyRows(s.branch, QStringLiteral("FdOrderFormDetail"), s.head, QStringLiteral("FdAcOrderFormDetail"),
             QStringLiteral("FdOrderFormNO"), no);
}
}
