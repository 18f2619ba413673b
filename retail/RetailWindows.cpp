#include "RetailWindows.h"
#include "WindowRegistry.h"
#include "frmSaleForm.h"

void RetailWindows::registerAll()
{
    WindowRegistry::add(QStringLiteral("frmSaleForm"), [] { return new frmSaleForm; });
}
