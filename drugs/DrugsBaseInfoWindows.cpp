/*
 * Ties each dialog name to a factory that builds a new instance per call; the names must match the
 * strings used for lookup.
 */
#include "DrugsBaseInfoWindows.h"
#include "Frmaddfactory.h"
#include "WindowRegistry.h"
#include "frmAddFactoryInfo.h"
#include "frmAddMediType.h"

void DrugsBaseInfoWindows::registerAll()
{
    WindowRegistry::add(QStringLiteral("frmAddMediType"), [] { return new frmAddMediType; });
    WindowRegistry::add(QStringLiteral("frmAddFactoryInfo"), [] { return new frmAddFactoryInfo; });
    WindowRegistry::add(QStringLiteral("Frmaddfactory"), [] { return new Frmaddfactory; });
}
