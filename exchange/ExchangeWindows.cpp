#include "ExchangeWindows.h"
#include "WindowRegistry.h"

void ExchangeWindows::registerAll()
{
}
