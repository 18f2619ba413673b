#include "StockWindows.h"
#include "WindowRegistry.h"

void StockWindows::registerAll()
{
}
