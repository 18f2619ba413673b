#include "RetailServer.h"

void RetailServer::registerAll()
{
}
