#include "WholesaleWindows.h"
#include "WindowRegistry.h"
#include "frmBSTH.h"
#include "frmBatchSaleForm.h"
#include "frmBSJKForm.h"
#include "FrmBSJkByMedi.h"

void WholesaleWindows::registerAll()
{
    WindowRegistry::add(QStringLiteral("frmBatchSaleForm"), [] { return new frmBatchSaleForm; });
    WindowRegistry::add(QStringLiteral("frmBSTH"), [] { return new frmBSTH; });
    WindowRegistry::add(QStringLiteral("frmBSJKForm"), [] { return new frmBSJKForm; });
    WindowRegistry::add(QStringLiteral("FrmBSJkByMedi"), [] { return new FrmBSJkByMedi; });
}
