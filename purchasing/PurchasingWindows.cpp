#include "PurchasingWindows.h"
#include "WindowRegistry.h"

void PurchasingWindows::registerAll()
{
}
