#include "ExchangeServer.h"
#include "ExchangeProcedures.h"
#include "FdSaleViews.h"
#include "FdSaleMxView.h"
#include "UploadSchema.h"

void ExchangeServer::registerAll()
{
    UploadSchema::registerSchema();
    FdSaleViews::registerSchema();
    ExchangeProcedures::registerAll();
    FdSaleMxView::registerSchema();
}
