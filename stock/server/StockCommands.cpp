// The stock and batch lookups of the bill windows: the named commands and the
// procedures behind the stock tests and the batch combos. They only read.
//
// Quantities and prices come back as stored counts of 1/10000. A quantity "in
// a unit" is worked out from the smallest units (`MinConvert`, the quantity
// of record) by the ledger's rounding rule, once: over several rows the
// smallest units are summed first, so three batches of 40 片 of 盒x10板x12[片]
// read exactly 1 盒, never the 0.9999 that adding the rows' rounded box
// counts would give. Whether a row holds anything is tested in smallest units.
#include "StockServer.h"
#include "DataEnv.h"
#include "DbError.h"
#include "Procedures.h"
#include "StockLedger.h"
#include "UnitCost.h"

namespace {
const CmdParam StockIdParam{QStringLiteral("StockID"), ParamType::Text, 10};
const CmdParam MediIdParam{QStringLiteral("MediID"), ParamType::Text, 20};
const CmdParam BatchNoParam{QStringLiteral("BatchNo"), ParamType::Text, 20};
const CmdParam UnitIdParam{QStringLiteral("UnitID"), ParamType::Text, 10};

// The drug's stock rows in one warehouse that hold something, smallest first.
const char *const SelStockMediInfoSql =
    "SELECT S.StockID, S.MediID, "
    "COALESCE(V.xsflag, '') || '-' || COALESCE(M.HelpWord2, '') AS helpword2, "
    "M.MediName, "
    "COALESCE(M.ClassID, '') || '-' || COALESCE(C.ClassName, '') AS Class, "
    "COALESCE(M.DefaultUnit, '') || '-' || COALESCE(U.UnitName, '') AS Unit, "
    "M.BatchSale, M.BaseCostPrice, S.BaseConvert AS Quantity, "
    "COALESCE(P.SalePrice, 0) AS SalePrice, COALESCE(P.BatchPrice, 0) AS BatchPrice, "
    "COALESCE(P.BatchPrice1, 0) AS BatchPrice1, COALESCE(P.BatchPrice2, 0) AS BatchPrice2, "
    "CASE WHEN F.FactoryID IS NULL THEN '' ELSE F.FactoryID || '-' || COALESCE(F.FactoryName, '') END AS FactoryInfo, "
    "M.Spec, R.Name AS name, M.LsGz, M.Stock, M.CustomID AS customid "
    "FROM Stock S "
    "INNER JOIN MediInfo M ON M.MediID = S.MediID "
    "LEFT JOIN MediUnit U ON U.UnitID = M.DefaultUnit "
    "LEFT JOIN MediClass C ON C.ClassID = M.ClassID "
    "LEFT JOIN MediPriceInfo P ON P.MediID = M.MediID AND P.UnitID = M.DefaultUnit "
    "LEFT JOIN Factory F ON F.FactoryID = M.FactID "
    "LEFT JOIN UnitConvertForm R ON R.UnitConvertID = M.UnitConvertID "
    "LEFT JOIN VBrowMediSaleDj V ON V.MediID = M.MediID "
    "WHERE S.StockID = ? AND S.MediID = ? AND S.MinConvert > 0 "
    "ORDER BY S.MinConvert, S.BatchNo";

const char *const SelStockByBatchNoSql =
    "SELECT S.StockID, S.MediID, S.BaseConvert AS Quantity, "
    "COALESCE(M.DefaultUnit, '') || '-' || COALESCE(U.UnitName, '') AS Unit, "
    "S.BatchNo, COALESCE(P.SalePrice, 0) AS SalePrice, COALESCE(P.BatchPrice, 0) AS BatchPrice, "
    "COALESCE(P.BatchPrice2, 0) AS BatchPrice2, COALESCE(P.BatchPrice1, 0) AS BatchPrice1, S.usefuldate "
    "FROM Stock S "
    "INNER JOIN MediInfo M ON M.MediID = S.MediID "
    "LEFT JOIN MediUnit U ON U.UnitID = M.DefaultUnit "
    "LEFT JOIN MediPriceInfo P ON P.MediID = M.MediID AND P.UnitID = M.DefaultUnit "
    "WHERE S.StockID = ? AND S.MediID = ? AND S.BatchNo = ?";

// Batches of a warehouse (args: StockID, MediID), earliest expiry first (rows
// without expiry last on both engines). Empty and negative batches are
// offered only where sales may take stock below zero.
RowSet batchList(Connection &c, const QVariantList &args, StockLedgerTypes::StockTable table)
{
    StockLedger ledger(c, table);
    return c.query(QStringLiteral("SELECT BatchNo FROM %1 WHERE StockID = ? AND MediID = ? AND (MinConvert > 0 OR ? = 1) "
                                  "ORDER BY CASE WHEN usefuldate IS NULL THEN 1 ELSE 0 END, usefuldate, BatchNo")
                       .arg(ledger.tableName()),
                   {Procedures::argText(args, 0).trimmed(), Procedures::argText(args, 1).trimmed(),
                    ledger.negativeAllowed() ? 1 : 0});
}

// Where a unit sits in its drug's packaging rule.
struct UnitPlace {
    int index = -1;        // ladder index, 0 = smallest
    bool isMin = false;
    bool isBase = false;
    bool isMax = false;
};

// Index -1 when the unit is not part of the rule.
UnitPlace placeOf(const PackRule &r, const QString &unitId)
{
    UnitPlace p;
    p.index = r.indexOf(unitId);
    if (p.index < 0)
        return p;
    p.isMin = p.index == 0;
    p.isBase = p.index == r.indexOf(StockLedgerTypes::UnitLevel::Base);
    p.isMax = p.index == r.levelCount() - 1;
    return p;
}

// A quantity in the unit's level from smallest units, by the ledger's rule.
Money quantityIn(const PackRule &r, const UnitPlace &p, Money minQ)
{
    return p.isMin ? minQ : r.fromMin(minQ, p.index);
}

// Lsp_GetStockbyUnit(@StockID, @MediID, @BatchNo, @UnitID), also behind the
// command SelStockByUnit: one row when the warehouse holds the batch and the
// unit belongs to the drug's rule, else none. Columns UnitName, Quantity and
// CostPrice in the unit, that unit's prices, CustomId, then the exact stock in
// smallest units (MinQuantity) and the smallest units in one of the unit (PerUnit).
ProcResult Lsp_GetStockbyUnit(Connection &c, QVariantList &args)
{
    const QString stockId = Procedures::argText(args, 0).trimmed();
    const QString mediId = Procedures::argText(args, 1).trimmed();
    const QString batchNo = Procedures::argText(args, 2).trimmed();
    const QString unitId = Procedures::argText(args, 3).trimmed();
    const QStringList columns{QStringLiteral("UnitName"), QStringLiteral("Quantity"), QStringLiteral("CostPrice"),
                              QStringLiteral("SalePrice"), QStringLiteral("BatchPrice"), QStringLiteral("BatchPrice1"),
                              QStringLiteral("BatchPrice2"), QStringLiteral("CustomId"), QStringLiteral("MinQuantity"),
                              QStringLiteral("PerUnit")};
    const RowSet rs = c.query(
        QStringLiteral("SELECT U.UnitName, S.MinConvert, S.BaseConvert, S.MaxConvert, "
                       "M.MinCostPrice, M.BaseCostPrice, M.MaxCostPrice, "
                       "COALESCE(P.SalePrice, 0), COALESCE(P.BatchPrice, 0), COALESCE(P.BatchPrice1, 0), "
                       "COALESCE(P.BatchPrice2, 0), M.CustomID "
                       "FROM Stock S "
                       "INNER JOIN MediInfo M ON M.MediID = S.MediID "
                       "INNER JOIN vMediInfoUnit U ON U.MediID = S.MediID AND U.UnitID = ? "
                       "LEFT JOIN MediPriceInfo P ON P.MediID = S.MediID AND P.UnitID = U.UnitID "
                       "WHERE S.StockID = ? AND S.MediID = ? AND S.BatchNo = ?"),
        {unitId, stockId, mediId, batchNo});
    if (rs.isEmpty())
        return ProcResult::withRows(RowSet(columns, {}));

    StockLedger ledger(c);
    const PackRule &rule = ledger.rule(mediId);   // throws when the drug or its rule is missing
    const UnitPlace p = placeOf(rule, unitId);
    if (p.index < 0)
        return ProcResult::withRows(RowSet(columns, {}));
    const auto money = [&](int col) { return Money::fromStored(rs.value(0, col)); };
    const Money qty = quantityIn(rule, p, money(1));
    const Money cost = UnitCost::forLevel(rule, p.index, money(4), money(5), money(6));
    QVector<QVariant> row{rs.value(0, 0), qty.toStored(), cost.toStored(), rs.value(0, 7), rs.value(0, 8),
                          rs.value(0, 9), rs.value(0, 10), rs.value(0, 11), money(1).toStored(),
                          (p.isMin ? Money::fromInt(1) : rule.minPer(p.index)).toStored()};
    return ProcResult::withRows(RowSet(columns, {row}));
}

// Lsp_GetSumMediStock(@MediID, @UnitID), behind the command GetSumMediStock:
// the drug's stock over every warehouse and batch in the unit's level; one
// row (0 without stock) when the unit belongs to the drug's rule, else none.
ProcResult Lsp_GetSumMediStock(Connection &c, QVariantList &args)
{
    const QString mediId = Procedures::argText(args, 0).trimmed();
    const QString unitId = Procedures::argText(args, 1).trimmed();
    const QStringList columns{QStringLiteral("mediid"), QStringLiteral("Quantity")};
    if (!c.scalar(QStringLiteral("SELECT UnitID FROM vMediInfoUnit WHERE MediID = ? AND UnitID = ?"), {mediId, unitId})
             .isValid())
        return ProcResult::withRows(RowSet(columns, {}));
    StockLedger ledger(c);
    const PackRule &rule = ledger.rule(mediId);   // throws when the drug or its rule is missing
    const UnitPlace p = placeOf(rule, unitId);
    if (p.index < 0)
        return ProcResult::withRows(RowSet(columns, {}));
    const QVariant minSum = c.scalar(
        QStringLiteral("SELECT CAST(COALESCE(SUM(MinConvert), 0) AS BIGINT) FROM Stock WHERE MediID = ?"), {mediId});
    const Money qty = quantityIn(rule, p, Money::fromStored(minSum));
    return ProcResult::withRows(RowSet(columns, {{mediId, qty.toStored()}}));
}

// Lsp_SelStockBatchNo(@StockID, @MediID): the batches of the drug in the warehouse.
ProcResult Lsp_SelStockBatchNo(Connection &c, QVariantList &args)
{
    return ProcResult::withRows(batchList(c, args, StockLedgerTypes::StockTable::Stock));
}

// Lsp_SelStockZpBatchNo(@StockID, @MediID): the same over gift stock.
ProcResult Lsp_SelStockZpBatchNo(Connection &c, QVariantList &args)
{
    return ProcResult::withRows(batchList(c, args, StockLedgerTypes::StockTable::Gift));
}

// Lsp_SelStockBatchNoforsale(@MediID): every batch the drug has in any
// warehouse, whatever is left of it, for goods coming back over the counter.
ProcResult Lsp_SelStockBatchNoforsale(Connection &c, QVariantList &args)
{
    return ProcResult::withRows(c.query(QStringLiteral("SELECT DISTINCT BatchNo FROM Stock WHERE MediID = ? ORDER BY BatchNo"),
                                        {Procedures::argText(args, 0).trimmed()}));
}
}

void StockServer::registerCommands()
{
    Procedures::add(QStringLiteral("Lsp_GetStockbyUnit"), Lsp_GetStockbyUnit);
    Procedures::add(QStringLiteral("Lsp_GetSumMediStock"), Lsp_GetSumMediStock);
    Procedures::add(QStringLiteral("Lsp_SelStockBatchNo"), Lsp_SelStockBatchNo);
    Procedures::add(QStringLiteral("Lsp_SelStockZpBatchNo"), Lsp_SelStockZpBatchNo);
    Procedures::add(QStringLiteral("Lsp_SelStockBatchNoforsale"), Lsp_SelStockBatchNoforsale);

    DataEnv::addCommand({QStringLiteral("SelStockMediInfo"), CmdKind::Select, QString::fromUtf8(SelStockMediInfoSql),
                         {StockIdParam, MediIdParam}, true});
    DataEnv::addCommand({QStringLiteral("SelStockByBatchNo"), CmdKind::Select, QString::fromUtf8(SelStockByBatchNoSql),
                         {StockIdParam, MediIdParam, BatchNoParam}, true});
    DataEnv::addCommand({QStringLiteral("SelStockByUnit"), CmdKind::Procedure, QStringLiteral("Lsp_GetStockbyUnit"),
                         {StockIdParam, MediIdParam, BatchNoParam, UnitIdParam}, true});
    DataEnv::addCommand({QStringLiteral("GetSumMediStock"), CmdKind::Procedure, QStringLiteral("Lsp_GetSumMediStock"),
                         {MediIdParam, UnitIdParam}, true});
    DataEnv::addCommand({QStringLiteral("SelMediBatchNo"), CmdKind::Select,
                         QStringLiteral("SELECT DISTINCT BatchNo FROM Stock WHERE StockID = ? AND MediID = ? ORDER BY BatchNo"),
                         {StockIdParam, MediIdParam}, true});
}
