#include "PurchasingWindows.h"
#include "WindowRegistry.h"
#include "frmOrder.h"

void PurchasingWindows::registerAll()
{
    WindowRegistry::add(QStringLiteral("frmOrder"), [] { return new frmOrder; });
}
