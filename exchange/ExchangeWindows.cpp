#include "ExchangeWindows.h"
#include "FrmUpdate.h"
#include "WindowRegistry.h"

void ExchangeWindows::registerAll()
{
    // The reminder window takes this frame into its tab "数据更新".
    WindowRegistry::add(QStringLiteral("FrmUpdate"), [] { return new FrmUpdate; });
}
