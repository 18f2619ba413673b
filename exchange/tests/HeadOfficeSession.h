#pragma once
// The head office's session the branch report window tests start from: the
// exchange windows registered afresh, the chain edition, the head office
// 总店 1000 and user 0002 with every right.
#include "ExchangeWindows.h"
#include "Globals.h"
#include "WindowRegistry.h"

#include <QString>

inline void startHeadOfficeSession()
{
    WindowRegistry::clear();
    ExchangeWindows::registerAll();
    gVersion.Edition = 2;
    gSysPara = SysParaInfo();
    gSysPara.ShopName = QStringLiteral("总店");
    gShopId = QStringLiteral("1000");
    gCurUser = LoginUser();
    gCurUser.UserID = QStringLiteral("0002");
    gCurUser.RightIndex = QString(100, QLatin1Char('1'));
}
