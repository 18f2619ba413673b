/*
 * Hands the registry a factory, so the window is built only when that factory runs.
 */
#include "PrintLayoutWindows.h"
#include "FrmRptSetup.h"
#include "WindowRegistry.h"

void PrintLayoutWindows::registerAll()
{
    WindowRegistry::add(QStringLiteral("FrmRptSetup"), [] { return new FrmRptSetup; });
}
