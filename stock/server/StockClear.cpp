// Clearing the stock for data initialisation: every stock row with the
// bookings that made it, in the caller's transaction.
#include "DataInitTables.h"
#include "Procedures.h"
#include "StockServer.h"

namespace {
// hsp_DeleteStock(@WithTrans, @OperID): empties the stock tables registered
// for it. Runs inside the caller's transaction; an error undoes it all.
ProcResult hsp_DeleteStock(Connection &c, QVariantList &args)
{
    DataInitTables::requireOperator(c, Procedures::argText(args, 1));
    DataInitTables::empty(c, DataInitTables::stock());
    return ProcResult::ok(0);
}
}

void StockServer::registerClear()
{
    Procedures::add(QStringLiteral("hsp_DeleteStock"), hsp_DeleteStock);
    // Bookings first: they are the history of the stock rows.
    DataInitTables::addStock({QStringLiteral("StockBooking"), QStringLiteral("Stock"), QStringLiteral("StockZp"),
                              QStringLiteral("StockInit")});
    DataInitTables::addBase(QStringLiteral("MediAssign"), {QStringLiteral("mediassign")});
    DataInitTables::addUseData({QStringLiteral("LossFormDetail"), QStringLiteral("LossForm"),
                                QStringLiteral("PHFormDetail"), QStringLiteral("PHForm"),
                                QStringLiteral("ModifyCPFormDetail"), QStringLiteral("ModifyCPForm"),
                                QStringLiteral("JKFormByMediDetail"), QStringLiteral("JkformByMedi"),
                                QStringLiteral("JKBsFormByMediDetail"), QStringLiteral("JkBsformByMedi"),
                                QStringLiteral("TransFormDetail"), QStringLiteral("TransForm"),
                                QStringLiteral("StockByFd"), QStringLiteral("PDFormDetail"), QStringLiteral("PDForm")});
    DataInitTables::addBase(QStringLiteral("PdByBatchNo"), {QStringLiteral("PdByBatchNodetail"), QStringLiteral("PdByBatchNo")});
}
