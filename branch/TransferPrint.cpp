#include "TransferPrint.h"

namespace TransferPrint {

Rpt::Report transferBill(Connection &, const Inputs &)
{
    return Rpt::Report();
}

Rpt::Report herbalRecord(Connection &, const Inputs &)
{
    return Rpt::Report();
}

bool printTransferBill(QWidget *, Connection &, const Inputs &)
{
    return false;
}

bool printHerbalRecord(QWidget *, Connection &, const Inputs &)
{
    return false;
}
}
