#include "BranchServer.h"
#include "RequisitionServer.h"
#include "SalesTaskServer.h"
#include "FdTransferServer.h"
#include "TransferFill.h"
#include "TransferPrintViews.h"
#include "FdReturnServer.h"

void BranchServer::registerAll()
{
    RequisitionServer::registerAll();
    SalesTaskServer::registerAll();
    FdTransferServer::registerAll();
    TransferFill::registerAll();
    TransferPrintViews::registerAll();
    FdReturnServer::registerAll();
}
