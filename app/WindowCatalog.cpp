#include "WindowCatalog.h"
#include "PrintLayoutWindows.h"

void registerAllWindows()
{
    PrintLayoutWindows::registerAll();
}
