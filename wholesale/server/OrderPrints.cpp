#include "WholesaleServer.h"

void OrderServer::registerPrints()
{
}
