/*
 * Gathers the exchange modules' registrations behind one call; no connection is passed in, so each
 * module can only register work here.
 */
#include "ExchangeServer.h"
#include "ExchangeProcedures.h"
#include "FdSaleLayouts.h"
#include "FdSaleViews.h"
#include "FdSaleMxView.h"
#include "FdReportViews.h"
#include "UploadSchema.h"
#include "FdQhReportServer.h"
#include "FdWpsMediServer.h"

void ExchangeServer::registerAll()
{
    UploadSchema::registerSchema();
    FdSaleViews::registerSchema();
    ExchangeProcedures::registerAll();
    FdSaleLayouts::registerSchema();
    FdSaleMxView::registerSchema();
    // Adds three numbered migration steps, one procedure and the plan table for data
    // initialisation.
    FdQhReportServer::registerAll();
    FdWpsMediServer::registerAll();
    FdReportViews::registerSchema();
}
