#include "PurchasingServer.h"

void PurchasingServer::registerAll()
{
    registerOrderSchema();
}
