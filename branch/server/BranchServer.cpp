#include "BranchServer.h"
#include "RequisitionServer.h"
#include "SalesTaskServer.h"
#include "TransferServer.h"

void BranchServer::registerAll()
{
    RequisitionServer::registerAll();
    SalesTaskServer::registerAll();
    FdTransferServer::registerAll();
}
