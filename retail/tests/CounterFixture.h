#pragma once
// The counter workstation's side of the retail window tests: who is signed
// in, and a member store that cannot be reached.
#include "Connection.h"
#include "Connections.h"
#include "Globals.h"
#include "RegSettings.h"

namespace RetailFixture {
// Store "1000", the administrator 0001 with every right.
inline void signIn()
{
    gShopId = QStringLiteral("1000");
    gCurUser = LoginUser();
    gCurUser.UserID = QStringLiteral("0001");
    gCurUser.UserName = QStringLiteral("系统管理员");
    gCurUser.RightIndex = QString(100, QLatin1Char('1'));
}

// This store becomes branch "0009" whose members live in another store's
// database that cannot be reached, so the member connection fails to open.
inline void memberStoreUnreachable(Connection &c)
{
    c.exec(QStringLiteral("INSERT INTO FdInfo (FdID, FdName, FdType) VALUES ('0009', '九分店', 0)"));
    gShopId = QStringLiteral("0009");
    const QString s = QStringLiteral("Sysinfo");
    RegSettings::write(s, QStringLiteral("RemoteServer"), QStringLiteral("127.0.0.1"));
    RegSettings::write(s, QStringLiteral("RemoteDataBase"), QStringLiteral("nothere"));
    RegSettings::write(s, QStringLiteral("RemoteUser"), QStringLiteral("nobody"));
    RegSettings::write(s, QStringLiteral("RemoteDk"), QStringLiteral("1"));
    RegSettings::write(s, QStringLiteral("RemoteTimeout"), QStringLiteral("2"));
    gHyConn().close();
}
}
