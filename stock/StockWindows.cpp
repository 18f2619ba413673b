#include "StockWindows.h"
#include "WindowRegistry.h"
#include "FrmSearchMedi.h"
#include "FrmStockToStock.h"
#include "frmTransForm.h"

void StockWindows::registerAll()
{
    WindowRegistry::add(QStringLiteral("frmTransForm"), [] { return new frmTransForm; });
    // Opened modally by the retail sale window.
    WindowRegistry::add(QStringLiteral("FrmStockToStock"), [] { return new FrmStockToStock; });
    WindowRegistry::add(QStringLiteral("FrmSearchMedi"), [] { return new FrmSearchMedi; });
}
