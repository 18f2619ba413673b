#include "ExchangeServer.h"
#include "ExchangeProcedures.h"
#include "UploadSchema.h"

void ExchangeServer::registerAll()
{
    UploadSchema::registerSchema();
    ExchangeProcedures::registerAll();
}
