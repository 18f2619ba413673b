/*
 * Gathers the registration of the branch bill modules behind one call, which runs them one after
 * another on the calling thread in a fixed order.
 */
#include "BranchServer.h"
#include "RequisitionServer.h"
#include "SalesTaskServer.h"
#include "FdTransferServer.h"
#include "TransferFill.h"
#include "TransferPrintViews.h"
#include "FdAcTransServer.h"
#include "FdReturnServer.h"

void BranchServer::registerAll()
{
    RequisitionServer::registerAll();
    SalesTaskServer::registerAll();
    FdTransferServer::registerAll();
    TransferFill::registerAll();
    TransferPrintViews::registerAll();
    FdAcTransServer::registerAll();
    FdReturnServer::registerAll();
}
