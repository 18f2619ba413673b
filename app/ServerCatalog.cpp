#include "ServerCatalog.h"
#include "ShellServer.h"

void registerAllServers()
{
    ShellServer::registerAll();
}
