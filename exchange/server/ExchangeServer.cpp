#include "ExchangeServer.h"
#include "ExchangeProcedures.h"
#include "UploadSchema.h"

void ExchangeServer::registerAll()
{
    UploadSchema::registerSchema();
#include "ExchangeProcedures.h"

void ExchangeServer::registerAll()
{
    ExchangeProcedures::registerAll();
}
