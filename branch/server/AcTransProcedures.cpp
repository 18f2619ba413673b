// The confirmation's procedures and commands.
#include "FdAcTransServer.h"

void FdAcTransServer::registerCommands() {}

void FdAcTransServer::registerAll()
{
    registerSchema();
    registerCommands();
}
