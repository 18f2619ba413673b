#include "ExchangeServer.h"
#include "ExchangeProcedures.h"
#include "FdSaleMxView.h"
#include "UploadSchema.h"

void ExchangeServer::registerAll()
{
    UploadSchema::registerSchema();
    ExchangeProcedures::registerAll();
    FdSaleMxView::registerSchema();
}
