// The named commands over the partner tables that the shared list fillers read.
#include "DataEnv.h"
#include "PartnersServer.h"

void PartnersServer::registerCommands()
{
    DataEnv::addCommand({QStringLiteral("StockIDName"), CmdKind::Select,
                         QStringLiteral("SELECT StockID, StockName FROM StockList ORDER BY StockID"), {}, true});
    DataEnv::addCommand({QStringLiteral("GHSIDName"), CmdKind::Select,
                         QStringLiteral("SELECT GHSID, GHSName FROM GHS ORDER BY GHSID"), {}, true});
    DataEnv::addCommand({QStringLiteral("Client"), CmdKind::Select,
                         QStringLiteral("SELECT ClientID, ClientName, BatchLevel FROM Client ORDER BY ClientID"), {}, true});
}
