#include "DrugsWindows.h"
#include "WindowRegistry.h"
#include "frmClass.h"
#include "frmUnitConvert.h"

void DrugsWindows::registerAll()
{
    WindowRegistry::add(QStringLiteral("frmUnitConvert"), [] { return new frmUnitConvert; });
    frmClass::registerWindow();
}
