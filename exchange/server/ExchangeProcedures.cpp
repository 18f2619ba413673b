#include "ExchangeProcedures.h"
#include "Procedures.h"

namespace {
// Lsp_BrowFdACTransMediInfo(@TransFormNo): the drugs of a transfer with their
// unit conversion and manufacturer, one row per drug, for the receiving store
// to copy before it confirms the transfer.
ProcResult Lsp_BrowFdACTransMediInfo(Connection &c, QVariantList &args)
{
    const QString formNo = Procedures::argText(args, 0).trimmed();
    return ProcResult::withRows(c.query(QStringLiteral(
        "SELECT DISTINCT D.MediID AS Mediid, M.UnitConvertID AS unitconvertid, M.FactID AS factid "
        "FROM FdTransForm F INNER JOIN FdTransFormDetail D ON D.TransFormNo = F.TransFormNo "
        "LEFT JOIN MediInfo M ON M.MediID = D.MediID "
        "WHERE F.TransFormNo = ? ORDER BY 1"),
        {formNo}));
}
}

void ExchangeProcedures::registerAll()
{
    Procedures::add(QStringLiteral("Lsp_BrowFdACTransMediInfo"), Lsp_BrowFdACTransMediInfo);
}
