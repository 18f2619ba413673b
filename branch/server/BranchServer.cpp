#include "BranchServer.h"
#include "RequisitionServer.h"
#include "SalesTaskServer.h"
#include "FdTransferServer.h"
#include "TransferFill.h"
#include "TransferPrintViews.h"
<<<<<<< HEAD
#include "FdReturnServer.h"
=======
#include "FdAcTransServer.h"
>>>>>>> acsrv

void BranchServer::registerAll()
{
    RequisitionServer::registerAll();
    SalesTaskServer::registerAll();
    FdTransferServer::registerAll();
    TransferFill::registerAll();
    TransferPrintViews::registerAll();
<<<<<<< HEAD
    FdReturnServer::registerAll();
=======
    FdAcTransServer::registerAll();
>>>>>>> acsrv
}
