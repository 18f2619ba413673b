#include "ExchangeServer.h"

void ExchangeServer::registerAll()
{
}
