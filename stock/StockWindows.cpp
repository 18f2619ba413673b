/*
 * Fills the window registry with the stock windows, each under the name by which it is asked for.
 * The entries are lambdas that create a new window whenever they are called, so registering builds
 * none. They run without arguments, except the loss and overflow family, whose lambda gets a kind
 * text.
 */
#include "StockWindows.h"
#include "FrmBillDel.h"
#include "FrmMediCostPriceModify.h"
#include "FrmRight.h"
#include "FrmSearchMedi.h"
#include "FrmStockToStock.h"
#include "WindowRegistry.h"
#include "frmDQMediAssign.h"
#include "frmLossForm.h"
#include "frmTransForm.h"
#include "Frm_BrowPD.h"
#include "frmInitStock.h"
#include "frmPDForm.h"

// The kind text is trimmed before the test: "0" gives the loss window, and whatever else comes, an
// empty text included, gives the overflow window.
void StockWindows::registerAll()
{
    // One loss window ("frmLossForm:0") and one overflow window ("frmLossForm:1").
    WindowRegistry::addFamily(QStringLiteral("frmLossForm"),
                              [](const QString &kind) { return new frmLossForm(kind.trimmed() == QLatin1String("0") ? 0 : 1); });
    WindowRegistry::add(QStringLiteral("FrmRight"), [] { return new FrmRight; });
    WindowRegistry::add(QStringLiteral("frmTransForm"), [] { return new frmTransForm; });
    // Opened modally by the retail sale window.
    WindowRegistry::add(QStringLiteral("FrmStockToStock"), [] { return new FrmStockToStock; });
    WindowRegistry::add(QStringLiteral("FrmSearchMedi"), [] { return new FrmSearchMedi; });
    WindowRegistry::add(QStringLiteral("frmInitStock"), [] { return new frmInitStock; });
    WindowRegistry::add(QStringLiteral("frmPDForm"), [] { return new frmPDForm; });
    WindowRegistry::add(QStringLiteral("Frm_BrowPD"), [] { return new Frm_BrowPD; });
    WindowRegistry::add(QStringLiteral("FrmMediCostPriceModify"), [] { return new FrmMediCostPriceModify; });
    WindowRegistry::add(QStringLiteral("frmDQMediAssign"), [] { return new frmDQMediAssign; });
    WindowRegistry::add(QStringLiteral("FrmBillDel"), [] { return new FrmBillDel; });
}
