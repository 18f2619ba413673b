#include "PurchasingWindows.h"
#include "WindowRegistry.h"
#include "frmJH.h"

void PurchasingWindows::registerAll()
{
    WindowRegistry::add(QStringLiteral("frmJH"), [] { return new frmJH; });
}
