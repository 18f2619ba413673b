#include "ExchangeWindows.h"
#include "Frm_Accept.h"
#include "Frm_TelSend.h"
#include "FrmFdSale.h"
#include "FrmUpdate.h"
#include "FrmZpMang.h"
#include "FrmFdQhReport.h"
#include "FrmFdWpsMedi.h"
#include "FrmFdRwSearch.h"
#include "FrmFdStock.h"
#include "FrmFdTransBd.h"
#include "FrmFdTransBrow.h"
#include "FrmFdTransInput.h"
#include "FrmFdZxMedi.h"
#include "WindowRegistry.h"

void ExchangeWindows::registerAll()
{
    // The file transfer windows: registered, no menu item opens them.
    WindowRegistry::add(QStringLiteral("Frm_TelSend"), [] { return new Frm_TelSend; });
    WindowRegistry::add(QStringLiteral("Frm_Accept"), [] { return new Frm_Accept; });
    // The reminder window takes this frame into its tab "数据更新".
    WindowRegistry::add(QStringLiteral("FrmUpdate"), [] { return new FrmUpdate; });
    // The head office's branch information query (menu 分店信息情况查询).
    WindowRegistry::add(QStringLiteral("FrmFdSale"), [] { return new FrmFdSale; });
    // The branch sales query (menu "分店销售情况查询").
    WindowRegistry::add(QStringLiteral("FrmZpMang"), [] { return new FrmZpMang; });
    // The branch requisition report and its purchase plan (menu "分店请货报表").
    WindowRegistry::add(QStringLiteral("FrmFdQhReport"), [] { return new FrmFdQhReport; });
    // The undelivered branch drugs (menu "分店未配送药品").
    WindowRegistry::add(QStringLiteral("FrmFdWpsMedi"), [] { return new FrmFdWpsMedi; });
    // The branch report windows of transfers out and in, stock snapshots,
    // stock movement, slow sellers and sales tasks (menu "分店数据报表" and
    // "分店调拨库存报表").
    WindowRegistry::add(QStringLiteral("FrmFdTransBrow"), [] { return new FrmFdTransBrow; });
    WindowRegistry::add(QStringLiteral("FrmFdStock"), [] { return new FrmFdStock; });
    WindowRegistry::add(QStringLiteral("FrmFdTransInput"), [] { return new FrmFdTransInput; });
    WindowRegistry::add(QStringLiteral("FrmFdTransBd"), [] { return new FrmFdTransBd; });
    WindowRegistry::add(QStringLiteral("FrmFdZxMedi"), [] { return new FrmFdZxMedi; });
    WindowRegistry::add(QStringLiteral("FrmFdRwSearch"), [] { return new FrmFdRwSearch; });
}
