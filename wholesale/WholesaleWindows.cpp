#include "WholesaleWindows.h"
#include "FrmZpZc.h"
#include "WindowRegistry.h"
#include "frmBSTH.h"
#include "frmBatchSaleForm.h"

void WholesaleWindows::registerAll()
{
    WindowRegistry::add(QStringLiteral("frmBatchSaleForm"), [] { return new frmBatchSaleForm; });
    WindowRegistry::add(QStringLiteral("frmBSTH"), [] { return new frmBSTH; });
    WindowRegistry::add(QStringLiteral("FrmZpZc"), [] { return new FrmZpZc; });
}
