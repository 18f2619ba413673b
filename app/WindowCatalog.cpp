#include "WindowCatalog.h"
#include "DrugsBaseInfoWindows.h"
#include "PartnersWindows.h"
#include "PrintLayoutWindows.h"

void registerAllWindows()
{
    PrintLayoutWindows::registerAll();
    DrugsBaseInfoWindows::registerAll();
    PartnersWindows::registerAll();
}
