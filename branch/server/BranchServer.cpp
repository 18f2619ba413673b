#include "BranchServer.h"
#include "RequisitionServer.h"
#include "SalesTaskServer.h"
#include "TransferFill.h"

void BranchServer::registerAll()
{
    RequisitionServer::registerAll();
    SalesTaskServer::registerAll();
    TransferFill::registerAll();
}
