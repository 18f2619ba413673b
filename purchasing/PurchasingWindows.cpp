#include "PurchasingWindows.h"
#include "FrmGhsSearchPrice.h"
#include "WindowRegistry.h"
#include "frmJH.h"
#include "frmOrder.h"

void PurchasingWindows::registerAll()
{
    WindowRegistry::add(QStringLiteral("frmOrder"), [] { return new frmOrder; });
    WindowRegistry::add(QStringLiteral("FrmGhsSearchPrice"), [] { return new FrmGhsSearchPrice; });
    WindowRegistry::add(QStringLiteral("frmJH"), [] { return new frmJH; });
}
