#include "BranchWindows.h"
#include "FrmFdRwMang.h"
#include "WindowRegistry.h"
#include "FrmBrowQhDh.h"
#include "FrmQhOrder.h"

void BranchWindows::registerAll()
{
    WindowRegistry::add(QStringLiteral("FrmFdRwMang"), [] { return new FrmFdRwMang; });
    WindowRegistry::add(QStringLiteral("FrmQhOrder"), [] { return new FrmQhOrder; });
    WindowRegistry::add(QStringLiteral("FrmBrowQhDh"), [] { return new FrmBrowQhDh; });
}
