#include "PartnersServer.h"

void PartnersServer::registerAll()
{
    registerSchema();
    registerCommands();
    registerBaseInfo();
    registerClients();
    registerStores();
    registerMembers();
}
