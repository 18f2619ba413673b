#include "RetailServer.h"
#include "RetailPrintSeeds.h"

void RetailServer::registerAll()
{
    RetailPrintSeeds::registerAll();
}
