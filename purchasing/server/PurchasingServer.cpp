#include "PurchasingServer.h"
#include "ReceiptServer.h"

void PurchasingServer::registerAll()
{
    ReceiptServer::registerAll();
}
