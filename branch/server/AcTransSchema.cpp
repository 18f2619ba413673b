// The confirmation tables' later columns. The tables themselves come with
// the first step of "transferconfirm" (column order matters there: the
// branch exchange copies rows by position, so these go to the end).
#include "Migrations.h"
#include "FdAcTransServer.h"

namespace {
// Header: the check's time, the cost total, and FlagDue (1: checked here,
// the source's confirmation flag not yet known to be written). Lines: the
// operator and the three amounts (Money::lineAmount of each price and the
// quantity), so the header's totals are sums of stored amounts.
const char *const ConfirmColumnsV2 = R"SQL(
ALTER TABLE FdAcTransform ADD COLUMN CheckDate TIMESTAMP;
ALTER TABLE FdAcTransform ADD COLUMN DcMoney BIGINT NOT NULL DEFAULT 0;
ALTER TABLE FdAcTransform ADD COLUMN FlagDue SMALLINT NOT NULL DEFAULT 0;
CREATE INDEX IX_FdAcTransform_FlagDue ON FdAcTransform (FlagDue, FromFd);
ALTER TABLE FdAcTransformdetail ADD COLUMN SaleMoney BIGINT NOT NULL DEFAULT 0;
ALTER TABLE FdAcTransformdetail ADD COLUMN BatchMoney BIGINT NOT NULL DEFAULT 0;
ALTER TABLE FdAcTransformdetail ADD COLUMN CostMoney BIGINT NOT NULL DEFAULT 0;
ALTER TABLE FdAcTransformdetail ADD COLUMN UserID VARCHAR(10) NOT NULL DEFAULT '';
)SQL";
}

void FdAcTransServer::registerSchema()
{
    Migrations::add(QStringLiteral("transferconfirm"), 2, QString::fromUtf8(ConfirmColumnsV2));
}
