#include "BranchServer.h"
#include "SalesTaskServer.h"

void BranchServer::registerAll()
{
    SalesTaskServer::registerAll();
#include "RequisitionServer.h"

void BranchServer::registerAll()
{
    RequisitionServer::registerAll();
}
