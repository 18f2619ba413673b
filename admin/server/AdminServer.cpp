#include "AdminServer.h"

void AdminServer::registerAll()
{
}
