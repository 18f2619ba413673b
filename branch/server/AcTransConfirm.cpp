// The confirmation across two databases and its repairs.
#include "DbError.h"
#include "FdAcTransServer.h"

namespace {
[[noreturn]] void notBuilt()
{
    throw DbError(QStringLiteral("not built yet"));
}
}

QString FdAcTransServer::alreadyAcceptedText()
{
    return QStringLiteral("此药品调拨单已经接收,此单不能再次接收！");
}

void FdAcTransServer::writeBill(Connection &, AcBill &) { notBuilt(); }
FdAcTransServer::ConfirmResult FdAcTransServer::saveBill(Connection &, AcBill &) { notBuilt(); }
FdAcTransServer::ConfirmResult FdAcTransServer::confirm(Connection &, Connection *, AcBill &, const QString &,
                                                        const QString &, const std::function<void(int)> &)
{
    notBuilt();
}
int FdAcTransServer::retryFlagsDue(Connection &, Connection &, const QString &, const QString &) { notBuilt(); }
QStringList FdAcTransServer::sourcesWithFlagsDue(Connection &) { notBuilt(); }
bool FdAcTransServer::testAccepted(Connection &, Connection *, const QString &, const QString &) { notBuilt(); }
RowSet FdAcTransServer::browseTransfers(Connection &, Connection *, const QString &, const QString &) { notBuilt(); }
RowSet FdAcTransServer::transferHeader(Connection &, bool, const QString &, const QString &) { notBuilt(); }
RowSet FdAcTransServer::transferLines(Connection &, bool, const QString &) { notBuilt(); }
