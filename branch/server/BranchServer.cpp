#include "BranchServer.h"
#include "RequisitionServer.h"
#include "SalesTaskServer.h"

void BranchServer::registerAll()
{
    RequisitionServer::registerAll();
    SalesTaskServer::registerAll();
}
