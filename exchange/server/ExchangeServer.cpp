#include "ExchangeServer.h"
#include "ExchangeProcedures.h"
#include "FdSaleLayouts.h"
#include "FdSaleViews.h"
#include "FdSaleMxView.h"
#include "FdReportViews.h"
#include "UploadSchema.h"

void ExchangeServer::registerAll()
{
    UploadSchema::registerSchema();
    FdSaleViews::registerSchema();
    ExchangeProcedures::registerAll();
    FdSaleLayouts::registerSchema();
    FdSaleMxView::registerSchema();
    FdReportViews::registerSchema();
}
