#include "BranchWindows.h"
#include "WindowRegistry.h"

void BranchWindows::registerAll()
{
}
