#include "AdminWindows.h"
#include "WindowRegistry.h"
#include "frmUserAdmin.h"

void AdminWindows::registerAll()
{
    WindowRegistry::add(QStringLiteral("frmUserAdmin"), [] { return new frmUserAdmin; });
}
