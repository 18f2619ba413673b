#include "StockWindows.h"
#include "WindowRegistry.h"
#include "frmTransForm.h"

void StockWindows::registerAll()
{
    WindowRegistry::add(QStringLiteral("frmTransForm"), [] { return new frmTransForm; });
}
