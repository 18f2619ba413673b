#include "SaleAudit.h"

SaleAudit &SaleAudit::instance()
{
    static SaleAudit audit;
    return audit;
}
bool SaleAudit::AuditSaleLines(const QString &) { return false; }
bool SaleAudit::RecordAuditedSale(const QString &) { return false; }
void SaleAudit::ApothecaryAttendance() {}
