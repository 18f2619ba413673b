#pragma once
// The rows of the tests that confirm a head office's transfer at branch 1001,
// each store a database of its own: the head office's checked transfer of 20
// 盒 of D1 to 1001 with the branch's prices, the branch's row for the head
// office naming where its database is, and a user holding every right.
#include "ConnValues.h"
#include "Connection.h"
#include "StoreFixture.h"
#include "TransferFixture.h"

namespace HeadBranchStores {

// After TransferFixture::seed: the head office's own row, 1001's prices of
// D1, 30 盒 in room 02 and the checked transfer `formNo` of 20 of them.
inline void addTransfer(Connection &h, const QString &formNo)
{
    using StoreFixture::m;
    h.exec(QStringLiteral("DELETE FROM FdInfo WHERE FdID = '1000'"));
    h.exec(QStringLiteral("INSERT INTO FdInfo (FdID, FdName, FdType) VALUES ('1000', '总店', 1)"));
    for (const QString &u : {QStringLiteral("PI"), QStringLiteral("BA"), QStringLiteral("HE")})
        h.exec(QStringLiteral("INSERT INTO MediPriceByFd (FdID, MediID, UnitID, SalePrice, BatchPrice, BatchPrice1, "
                              "BatchPrice2) VALUES ('1001', 'D1', ?, ?, ?, ?, ?)"),
               {u, m("15").toStored(), m("10").toStored(), m("10").toStored(), m("10").toStored()});
    StoreFixture::addStock(h, TransferFixture::Room02, TransferFixture::D1, TransferFixture::Batch, m("30"));
    TransferFixture::Bill bill;
    bill.formNo = formNo;
    TransferFixture::save(h, bill, {{TransferFixture::D1, m("20")}});
    TransferFixture::check(h, formNo);
}

// The branch knows the head office by its row: where its database is.
inline void pointAtHead(Connection &b, const ConnValues &v)
{
    b.exec(QStringLiteral("DELETE FROM FdInfo"));
    b.exec(QStringLiteral("INSERT INTO FdInfo (FdID, FdName, FdType, iporwebname, FdDatabase, Loginname, PWD, DataPort, "
                          "TimeOut) VALUES ('1000', '总店', 1, ?, ?, ?, ?, ?, 5), ('1001', '城北分店', 0, '', '', '', '', '', 0)"),
           {v.server, v.database, v.user, v.password, v.port});
}

// User 0002 holds every right in the store's own table: a check tests it
// there.
inline void grantAll(Connection &c)
{
    c.exec(QStringLiteral("INSERT INTO UsersGroup (GroupID, GroupName, RightIndex) VALUES ('G9', '全部', ?)"),
           {QString(100, QLatin1Char('1'))});
    c.exec(QStringLiteral("UPDATE Users SET GroupID = 'G9', Enable = 1 WHERE UserID = '0002'"));
}

}
