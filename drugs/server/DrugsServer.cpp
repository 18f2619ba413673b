#include "DrugsServer.h"
#include "DrugsLookup.h"

void DrugsServer::registerAll()
{
    registerSchema();
    registerCommands();
    registerLookups();
    registerUnitConvert();
    registerClasses();
    registerBaseInfo();
    registerMedi();
    registerDeduct();
    registerGroupMedi();
    registerCatalogue();
}
