#include "BranchServer.h"
#include "RequisitionServer.h"
#include "SalesTaskServer.h"
#include "TransferServer.h"
#include "TransferPrintViews.h"

void BranchServer::registerAll()
{
    RequisitionServer::registerAll();
    SalesTaskServer::registerAll();
    FdTransferServer::registerAll();
    TransferPrintViews::registerAll();
}
