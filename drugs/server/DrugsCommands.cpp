// The named commands over the drug tables that the shared list fillers read.
#include "DataEnv.h"
#include "DrugsServer.h"

// Each command takes one drug code and fills the single placeholder in its SQL with it.
void DrugsServer::registerCommands()
{
    // Shared by the three commands, so a change of width reaches them all.
    const CmdParam mediId{QStringLiteral("MediID"), ParamType::Text, 20};
    // Units of the drug's packaging rule, smallest first.
    DataEnv::addCommand({QStringLiteral("SelALlUnitBymediID"), CmdKind::Select,
                         QStringLiteral("SELECT D.UnitID, U.UnitName FROM MediInfo M "
                                        "INNER JOIN UnitConvertDetail D ON D.UnitConvertId = M.UnitConvertID "
                                        "INNER JOIN MediUnit U ON U.UnitID = D.UnitID "
                                        "WHERE M.MediID = ? ORDER BY D.Levels"),
                         {mediId}, true});
    // Joins code and name into one text, so unit "01" named "盒" reads "01-盒". TRIM drops padding
    // around both parts, and DISTINCT then folds rows that give the same text. There is no ORDER
    // BY, so callers cannot rely on the order of the units.
    DataEnv::addCommand({QStringLiteral("MediUnitInfo"), CmdKind::Select,
                         QStringLiteral("SELECT DISTINCT TRIM(UnitID) || '-' || TRIM(UnitName) AS UnitInfo "
                                        "FROM vMediInfoUnit WHERE MediID = ?"),
                         {mediId}, true});
    // Priced units, cheapest first.
    DataEnv::addCommand({QStringLiteral("SelUnitByMediID"), CmdKind::Select,
                         QStringLiteral("SELECT TRIM(U.UnitID) || '-' || TRIM(U.UnitName) AS Unit FROM MediPriceInfo P "
                                        "INNER JOIN MediUnit U ON U.UnitID = P.UnitID "
                                        "WHERE P.MediID = ? ORDER BY P.SalePrice, P.UnitID"),
                         {mediId}, true});
}
