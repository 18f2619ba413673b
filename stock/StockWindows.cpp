#include "StockWindows.h"
#include "FrmRight.h"
#include "WindowRegistry.h"
#include "frmLossForm.h"

void StockWindows::registerAll()
{
    // One loss window ("frmLossForm:0") and one overflow window ("frmLossForm:1").
    WindowRegistry::addFamily(QStringLiteral("frmLossForm"),
                              [](const QString &kind) { return new frmLossForm(kind.trimmed() == QLatin1String("0") ? 0 : 1); });
    WindowRegistry::add(QStringLiteral("FrmRight"), [] { return new FrmRight; });
}
