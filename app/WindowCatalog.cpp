#include "WindowCatalog.h"
#include "DrugsWindows.h"
#include "PartnersWindows.h"
#include "PrintLayoutWindows.h"

void registerAllWindows()
{
    PrintLayoutWindows::registerAll();
    DrugsWindows::registerAll();
    PartnersWindows::registerAll();
}
