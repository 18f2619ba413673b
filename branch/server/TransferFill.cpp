#include "TransferFill.h"

void TransferFill::registerAll() {}

std::vector<TransferFillLine> TransferFill::fillFromRequisition(Connection &, const QString &, const QString &, int, int)
{
    return {};
}

std::vector<SlowSeller> TransferFill::slowSellers(Connection &, const QDate &, const QDate &, const QString &)
{
    return {};
}

const QVector<TransferFill::ListColumn> &TransferFill::slowSellerColumns()
{
    static const QVector<ListColumn> cols;
    return cols;
}

RowSet TransferFill::slowSellerRows(const std::vector<SlowSeller> &)
{
    return {};
}

TransferFillLine TransferFill::toFillLine(const SlowSeller &)
{
    return {};
}
