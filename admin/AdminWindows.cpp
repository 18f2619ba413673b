/*
 * Ties the names of administration windows to lambdas that create them, then passes on to
 * MaintenanceWindows, so one registerAll() call covers both groups.
 */
#include "AdminWindows.h"
#include "WindowRegistry.h"
#include "frmUserAdmin.h"
#include "frmSetSysInfo.h"
#include "frmOperLog.h"

#include "MaintenanceWindows.h"

void AdminWindows::registerAll()
{
    WindowRegistry::add(QStringLiteral("frmUserAdmin"), [] { return new frmUserAdmin; });
    WindowRegistry::add(QStringLiteral("frmSetSysInfo"), [] { return new frmSetSysInfo; });
    WindowRegistry::add(QStringLiteral("frmOperLog"), [] { return new frmOperLog; });
    MaintenanceWindows::registerAll();
}
