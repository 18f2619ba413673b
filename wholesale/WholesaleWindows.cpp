#include "WholesaleWindows.h"

void WholesaleWindows::registerAll()
{
}
