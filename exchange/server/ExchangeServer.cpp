#include "ExchangeServer.h"
#include "ExchangeProcedures.h"

void ExchangeServer::registerAll()
{
    ExchangeProcedures::registerAll();
}
