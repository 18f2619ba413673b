#include "WholesaleWindows.h"
#include "WindowRegistry.h"
#include "frmBatchSaleForm.h"

void WholesaleWindows::registerAll()
{
    WindowRegistry::add(QStringLiteral("frmBatchSaleForm"), [] { return new frmBatchSaleForm; });
}
