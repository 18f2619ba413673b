#include "BranchServer.h"
#include "SalesTaskServer.h"

void BranchServer::registerAll()
{
    SalesTaskServer::registerAll();
}
