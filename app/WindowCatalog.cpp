#include "WindowCatalog.h"
#include "DrugsWindows.h"
#include "PrintLayoutWindows.h"

void registerAllWindows()
{
    PrintLayoutWindows::registerAll();
    DrugsWindows::registerAll();
}
