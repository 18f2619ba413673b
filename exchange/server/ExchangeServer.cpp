#include "ExchangeServer.h"
#include "UploadSchema.h"

void ExchangeServer::registerAll()
{
    UploadSchema::registerSchema();
}
