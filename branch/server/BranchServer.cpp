#include "BranchServer.h"

void BranchServer::registerAll()
{
}
