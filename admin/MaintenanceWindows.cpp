/*
 * Ties window names to lambdas that create the windows, so a window is built when its lambda runs
 * and not at registration.
 */
#include "MaintenanceWindows.h"
#include "WindowRegistry.h"
#include "frmBackup.h"
#include "frmDataInit.h"
#include "frmDailyTip.h"

void MaintenanceWindows::registerAll()
{
    WindowRegistry::add(QStringLiteral("frmDataInit"), [] { return new frmDataInit; });
    WindowRegistry::add(QStringLiteral("frmBackup"), [] { return new frmBackup; });
    // frmRestore is declared in frmBackup.h, beside frmBackup.
    WindowRegistry::add(QStringLiteral("frmRestore"), [] { return new frmRestore; });
    WindowRegistry::add(QStringLiteral("frmDailyTip"), [] { return new frmDailyTip; });
    WindowRegistry::add(QStringLiteral("frmSaleDailyTip"), [] { return new frmSaleDailyTip; });
}
