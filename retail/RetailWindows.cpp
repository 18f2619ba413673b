#include "RetailWindows.h"
#include "WindowRegistry.h"
#include "frmSaleForm.h"
#include "frmSaleSetup.h"

void RetailWindows::registerAll()
{
    WindowRegistry::add(QStringLiteral("frmSaleForm"), [] { return new frmSaleForm; });
    // Opened modally by the system settings window.
    WindowRegistry::add(QStringLiteral("frmSaleSetup"), [] { return new frmSaleSetup; });
}
