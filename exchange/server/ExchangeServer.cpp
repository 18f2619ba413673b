#include "ExchangeServer.h"
#include "ExchangeProcedures.h"
#include "FdSaleLayouts.h"
#include "UploadSchema.h"

void ExchangeServer::registerAll()
{
    UploadSchema::registerSchema();
    ExchangeProcedures::registerAll();
    FdSaleLayouts::registerSchema();
}
