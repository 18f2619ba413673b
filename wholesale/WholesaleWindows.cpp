#include "WholesaleWindows.h"
#include "WindowRegistry.h"
#include "frmBSTH.h"

void WholesaleWindows::registerAll()
{
    WindowRegistry::add(QStringLiteral("frmBSTH"), [] { return new frmBSTH; });
}
