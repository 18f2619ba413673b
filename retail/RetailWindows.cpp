/*
 * Puts a factory for each retail counter window into the window registry under the window's class
 * name; registering builds no window, it only stores the means to make one.
 */
#include "RetailWindows.h"
#include "WindowRegistry.h"
#include "frmSaleForm.h"
#include "frmSaleSetup.h"
#include "frmSaleTHForm.h"
#include "FrmSkyjs.h"
#include "FrmDayReport.h"
#include "Frm_SaleTotal.h"

void RetailWindows::registerAll()
{
    // Each call of a factory makes a new window; none is shared or cached here.
    WindowRegistry::add(QStringLiteral("frmSaleForm"), [] { return new frmSaleForm; });
    WindowRegistry::add(QStringLiteral("frmSaleTHForm"), [] { return new frmSaleTHForm; });
    WindowRegistry::add(QStringLiteral("FrmSkyjs"), [] { return new FrmSkyjs; });
    WindowRegistry::add(QStringLiteral("FrmDayReport"), [] { return new FrmDayReport; });
    WindowRegistry::add(QStringLiteral("Frm_SaleTotal"), [] { return new Frm_SaleTotal; });
    // Opened modally by the system settings window.
    WindowRegistry::add(QStringLiteral("frmSaleSetup"), [] { return new frmSaleSetup; });
}
