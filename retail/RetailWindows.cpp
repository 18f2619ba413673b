#include "RetailWindows.h"
#include "WindowRegistry.h"

void RetailWindows::registerAll()
{
}
