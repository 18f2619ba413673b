#include "BranchServer.h"
#include "RequisitionServer.h"

void BranchServer::registerAll()
{
    RequisitionServer::registerAll();
}
