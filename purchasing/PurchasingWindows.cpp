/*
 * Gives the window registry a name and a factory for each purchasing window. A factory builds its
 * window when it is called, so registering creates no window and runs no query. The name is the
 * key under which a window is later asked for, and each class is created without a parent.
 */
#include "PurchasingWindows.h"
#include "FrmGhsSearchPrice.h"
#include "WindowRegistry.h"
#include "frmJH.h"
#include "frmJK.h"
#include "FrmGHSJkByMedi.h"
#include "FrmJxFpGl.h"
#include "frmOrder.h"
#include "frmTH.h"
#include "frmTHNew.h"

void PurchasingWindows::registerAll()
{
    WindowRegistry::add(QStringLiteral("frmOrder"), [] { return new frmOrder; });
    WindowRegistry::add(QStringLiteral("FrmGhsSearchPrice"), [] { return new FrmGhsSearchPrice; });
    WindowRegistry::add(QStringLiteral("frmJH"), [] { return new frmJH; });
    WindowRegistry::add(QStringLiteral("frmTH"), [] { return new frmTH; });
    // Opened by no menu item.
    WindowRegistry::add(QStringLiteral("frmTHNew"), [] { return new frmTHNew; });
    WindowRegistry::add(QStringLiteral("frmJK"), [] { return new frmJK; });
    WindowRegistry::add(QStringLiteral("FrmGHSJkByMedi"), [] { return new FrmGHSJkByMedi; });
    WindowRegistry::add(QStringLiteral("FrmJxFpGl"), [] { return new FrmJxFpGl; });
}
