#include "WindowCatalog.h"
#include "DrugsWindows.h"
#include "DrugsBaseInfoWindows.h"
#include "PartnersWindows.h"
#include "PrintLayoutWindows.h"

void registerAllWindows()
{
    PrintLayoutWindows::registerAll();
    DrugsWindows::registerAll();
    DrugsBaseInfoWindows::registerAll();
    PartnersWindows::registerAll();
}
