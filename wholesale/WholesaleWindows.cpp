/*
 * Binds each window's name to a factory that creates it with new. No window is built during
 * registration, only when its factory is called, so registerAll has to run before a window is
 * requested by name. The string is the lookup key and must stay in step with its callers.
 */
#include "WholesaleWindows.h"
#include "FrmZpZc.h"
#include "WindowRegistry.h"
#include "frmBSTH.h"
#include "frmBatchSaleForm.h"
#include "frmBSOrderForm.h"
#include "frmSaleBSOrder.h"
#include "frmBSJKForm.h"
#include "FrmBSJkByMedi.h"

void WholesaleWindows::registerAll()
{
    WindowRegistry::add(QStringLiteral("frmBatchSaleForm"), [] { return new frmBatchSaleForm; });
    WindowRegistry::add(QStringLiteral("frmBSTH"), [] { return new frmBSTH; });
    WindowRegistry::add(QStringLiteral("FrmZpZc"), [] { return new FrmZpZc; });
    WindowRegistry::add(QStringLiteral("frmBSOrderForm"), [] { return new frmBSOrderForm; });
    WindowRegistry::add(QStringLiteral("frmSaleBSOrder"), [] { return new frmSaleBSOrder; });
    WindowRegistry::add(QStringLiteral("frmBSJKForm"), [] { return new frmBSJKForm; });
    WindowRegistry::add(QStringLiteral("FrmBSJkByMedi"), [] { return new FrmBSJkByMedi; });
}
