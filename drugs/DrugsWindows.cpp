/*
 * Fills the window registry with the drug windows, each under a fixed name with a factory that
 * builds a new instance when it runs. The names are plain strings, so a renamed entry is no longer
 * found by code that looks up the old one.
 */
#include "DrugsWindows.h"
#include "FrmDeductMedi.h"
#include "FrmJgMedi.h"
#include "FrmSetTjMedi.h"
#include "Frmaddfactory.h"
#include "WindowRegistry.h"
#include "frmAddFactoryInfo.h"
#include "frmAddGroupMedi.h"
#include "frmAddMediType.h"
#include "frmClass.h"
#include "frmGroupMedi.h"
#include "frmMedi.h"
#include "frmMediInfo.h"
#include "frmUnitConvert.h"

void DrugsWindows::registerAll()
{
    WindowRegistry::add(QStringLiteral("frmUnitConvert"), [] { return new frmUnitConvert; });
    // This class registers itself, so its name and factory are kept there, as with FrmJgMedi
    // below.
    frmClass::registerWindow();
    // DrugsBaseInfoWindows registers the same three names with the same types, so change both
    // places together.
    WindowRegistry::add(QStringLiteral("frmAddMediType"), [] { return new frmAddMediType; });
    WindowRegistry::add(QStringLiteral("frmAddFactoryInfo"), [] { return new frmAddFactoryInfo; });
    WindowRegistry::add(QStringLiteral("Frmaddfactory"), [] { return new Frmaddfactory; });
    WindowRegistry::add(QStringLiteral("frmMedi"), [] { return new frmMedi; });
    WindowRegistry::add(QStringLiteral("FrmMediAdd"), [] { return new FrmMediAdd; });
    WindowRegistry::add(QStringLiteral("FrmDeductMedi"), [] { return new FrmDeductMedi; });
    WindowRegistry::add(QStringLiteral("frmGroupMedi"), [] { return new frmGroupMedi; });
    WindowRegistry::add(QStringLiteral("frmAddGroupMedi"), [] { return new frmAddGroupMedi; });
    WindowRegistry::add(QStringLiteral("frmMediInfo"), [] { return new frmMediInfo; });
    WindowRegistry::add(QStringLiteral("FrmSetTjMedi"), [] { return new FrmSetTjMedi; });
    FrmJgMedi::registerWindow();
}
