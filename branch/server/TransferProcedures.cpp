// Transfers to other stores on the database side.
#include "TransferServer.h"

void FdTransferServer::registerAll()
{
    registerSchema();
}
