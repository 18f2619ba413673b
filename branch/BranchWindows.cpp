#include "BranchWindows.h"
#include "FrmFdRwMang.h"
#include "WindowRegistry.h"

void BranchWindows::registerAll()
{
    WindowRegistry::add(QStringLiteral("FrmFdRwMang"), [] { return new FrmFdRwMang; });
}
