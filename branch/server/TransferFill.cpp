// The reads behind the transfer window's fill buttons: a requisition's
// outstanding drugs allocated over the head office's storage and gift rooms,
// and a branch's slow-selling stock. Every value is bound; quantities are
// allocated in the drug's smallest units, so a whole batch is taken exactly.
#include "TransferFill.h"
#include "DataInitTables.h"
#include "DbError.h"
#include "MediServer.h"
#include "Migrations.h"
#include "Procedures.h"
#include "StockLedger.h"
#include "UseList.h"
#include "VbConv.h"

namespace {
// Confirmations of received transfers, written by the receiving store. Money
// and quantities are BIGINT counts of 1/10000. `FdCheckFlag` holds the
// checker's user id, empty until the confirmation is checked. A line repeats
// the transfer's line (quantity in its unit, `StockID` the receiving room,
// `FromStockID` the sending store's room) with the quantity at the three unit
// levels and what has been returned of it (`THQuan` in the line's unit, the
// others per level). Column order matters: the branch exchange copies rows by
// position, so new columns go to the end in a later step.
const char *const ConfirmTablesV1 = R"SQL(
CREATE TABLE FdAcTransform (
    ACFormNo VARCHAR(20) NOT NULL PRIMARY KEY,
    TransFormNo VARCHAR(20) NOT NULL,
    FdStock VARCHAR(10) NOT NULL DEFAULT '',
    FromFd VARCHAR(10) NOT NULL DEFAULT '',
    ToFd VARCHAR(10) NOT NULL DEFAULT '',
    CreateDate TIMESTAMP,
    Memo VARCHAR(255) NOT NULL DEFAULT '',
    UserID VARCHAR(10) NOT NULL DEFAULT '',
    FdCheckFlag VARCHAR(10) NOT NULL DEFAULT '',
    DBMoney BIGINT NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX UX_FdAcTransform_TransFormNo ON FdAcTransform (TransFormNo);
CREATE INDEX IX_FdAcTransform_CreateDate ON FdAcTransform (CreateDate);
CREATE TABLE FdAcTransformdetail (
    ACFormNo VARCHAR(20) NOT NULL,
    TransFormNo VARCHAR(20) NOT NULL DEFAULT '',
    MediID VARCHAR(20) NOT NULL,
    BatchNo VARCHAR(20) NOT NULL DEFAULT '',
    UnitID VARCHAR(10) NOT NULL,
    Quantity BIGINT NOT NULL DEFAULT 0,
    SalePrice BIGINT NOT NULL DEFAULT 0,
    BatchPrice BIGINT NOT NULL DEFAULT 0,
    CostPrice BIGINT NOT NULL DEFAULT 0,
    UsefulDate VARCHAR(20) NOT NULL DEFAULT '',
    StockID VARCHAR(10) NOT NULL DEFAULT '',
    FromStockID VARCHAR(10) NOT NULL DEFAULT '',
    THQuan BIGINT NOT NULL DEFAULT 0,
    MinConvert BIGINT NOT NULL DEFAULT 0,
    BaseConvert BIGINT NOT NULL DEFAULT 0,
    MaxConvert BIGINT NOT NULL DEFAULT 0,
    MinTHQuan BIGINT NOT NULL DEFAULT 0,
    BaseTHQuan BIGINT NOT NULL DEFAULT 0,
    MaxTHQuan BIGINT NOT NULL DEFAULT 0,
    DetailID {AUTOID}
);
CREATE INDEX IX_FdAcTransformdetail_Form ON FdAcTransformdetail (ACFormNo);
CREATE INDEX IX_FdAcTransformdetail_MediBatch ON FdAcTransformdetail (MediID, BatchNo);
)SQL";

const QString SpecialRoom = QStringLiteral("9999");

QString text(const QVariant &v)
{
    return v.toString().trimmed();
}

QString codeName(const QString &code, const QVariant &name)
{
    return code + QLatin1Char('-') + text(name);
}

// A stored date as the engine gives it (a date, or ISO text on the embedded one).
QDate dateOf(const QVariant &v)
{
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime)
        return v.toDate();
    return QDate::fromString(v.toString().trimmed().left(10), Qt::ISODate);
}

QString dateText(const QVariant &v)
{
    const QDate d = dateOf(v);
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

// The drug's packaging rule, or none when it is missing or unusable: the
// quantities are then taken in base units as stored.
const PackRule *ruleOf(StockLedger &ledger, const QString &mediId)
{
    try {
        return &ledger.rule(mediId);
    } catch (const DbError &) {
        return nullptr;
    }
}

// The sale and wholesale price of one unit of the drug: its own price row,
// else the default unit's price brought to the unit by the packaging rule;
// 0 when neither is known.
struct BasePrices {
    Money sale;
    Money batch;
};

BasePrices basePrices(Connection &c, const PackRule *rule, const QString &mediId, const QString &baseUnitId,
                      const QString &defaultUnitId)
{
    const QString sql = QStringLiteral("SELECT SalePrice, BatchPrice FROM MediPriceInfo WHERE MediID = ? AND UnitID = ?");
    const RowSet own = c.query(sql, {mediId, baseUnitId});
    if (!own.isEmpty())
        return {Money::fromStored(own.value(0, 0)), Money::fromStored(own.value(0, 1))};
    if (!rule || defaultUnitId.isEmpty())
        return {};
    const int level = rule->indexOf(defaultUnitId);
    const int baseLevel = rule->indexOf(baseUnitId);
    if (level < 0 || baseLevel < 0 || rule->minPer(level) <= Money())
        return {};
    const RowSet def = c.query(sql, {mediId, defaultUnitId});
    if (def.isEmpty())
        return {};
    const auto perBase = [&](const QVariant &v) {
        return Money::fromStored(v) * rule->minPer(baseLevel) / rule->minPer(level);
    };
    return {perBase(def.value(0, 0)), perBase(def.value(0, 1))};
}

// A price per unit of level `from` brought to level `to`.
Money priceAt(const PackRule &rule, Money price, int from, int to)
{
    if (from == to || rule.minPer(from) <= Money())
        return price;
    return price * rule.minPer(to) / rule.minPer(from);
}

// What a requisition line asks for and has been given, in smallest units: the
// columns of record, or for a line written without them its base figures
// brought to whole smallest units.
struct Wanted {
    Money asked;
    Money delivered;
};

Wanted wantedOf(const PackRule *rule, const RowSet &rs, int r)
{
    const Money minAsked = Money::fromStored(rs.value(r, 1));
    const Money minDelivered = Money::fromStored(rs.value(r, 2));
    if (!minAsked.isZero() || !minDelivered.isZero() || !rule)
        return {minAsked, minDelivered};
    const int base = rule->indexOf(StockLedgerTypes::UnitLevel::Base);
    return {rule->toMin(Money::fromStored(rs.value(r, 3)), base).rounded(0),
            rule->toMin(Money::fromStored(rs.value(r, 4)), base).rounded(0)};
}

// Lsp_BrowFdAcOrderForm(@FdID): the requisitions received from the store,
// newest first.
ProcResult Lsp_BrowFdAcOrderForm(Connection &c, QVariantList &args)
{
    const QString fdId = Procedures::argText(args, 0).trimmed();
    const RowSet rs = c.query(
        QStringLiteral("SELECT F.FdOrderFormNo, F.CreateDate, COALESCE(TRIM(U.UserID) || '-' || TRIM(U.UserName), F.UserID), "
                       "(SELECT COUNT(*) FROM FdAcOrderFormDetail D WHERE D.FdOrderFormNO = F.FdOrderFormNo), F.Memo "
                       "FROM FdAcOrderForm F LEFT JOIN Users U ON U.UserID = F.UserID "
                       "WHERE F.FdID = ? ORDER BY F.CreateDate DESC, F.FdOrderFormNo DESC"),
        {fdId});
    QVector<QVector<QVariant>> rows;
    for (int r = 0; r < rs.count(); ++r)
        rows << QVector<QVariant>{text(rs.value(r, 0)), dateText(rs.value(r, 1)), text(rs.value(r, 2)),
                                  rs.value(r, 3).toInt(), text(rs.value(r, 4))};
    return ProcResult::withRows(RowSet({QStringLiteral("请货单号"), QStringLiteral("请货日期"), QStringLiteral("操作员"),
                                        QStringLiteral("品种数"), QStringLiteral("备注")},
                                       rows));
}
}

void TransferFill::registerAll()
{
    Migrations::add(QStringLiteral("transferconfirm"), 1, QString::fromUtf8(ConfirmTablesV1));
    UseList::add(MediServer::useKey(), QStringLiteral("FdAcTransformdetail"), QStringLiteral("MediID"));
    UseList::add(QStringLiteral("StockID"), QStringLiteral("FdAcTransformdetail"), QStringLiteral("StockID"));
    DataInitTables::addUseData({QStringLiteral("FdAcTransformdetail"), QStringLiteral("FdAcTransform")});
    Procedures::add(QStringLiteral("Lsp_BrowFdAcOrderForm"), Lsp_BrowFdAcOrderForm);
}

std::vector<TransferFillLine> TransferFill::fillFromRequisition(Connection &c, const QString &requisitionNo,
                                                                const QString &toFd, int fddb, int jmdck)
{
    const QString fd = toFd.trimmed();
    // One row per drug in the head office's copy; summed all the same.
    const RowSet wanted = c.query(QStringLiteral("SELECT MediID, MinConvert, MinJhQuan, baseconvert, baseJhquan "
                                                 "FROM FdAcOrderFormDetail WHERE FdOrderFormNO = ? ORDER BY MediID"),
                                  {requisitionNo.trimmed()});
    std::vector<TransferFillLine> lines;
    if (wanted.isEmpty())
        return lines;

    const QVariant fdType = c.scalar(QStringLiteral("SELECT FdType FROM FdInfo WHERE FdID = ?"), {fd});
    const bool franchise = fdType.isValid() && fdType.toInt() == 2;

    // Rooms of types 2 and 3, the special room first when it comes last in
    // code order (FDDB 2); a franchise store may be kept from it altogether.
    QString batchSql = QStringLiteral(
        "SELECT S.StockID, L.StockName, S.BatchNo, S.usefuldate, S.MinConvert, S.BaseConvert "
        "FROM Stock S INNER JOIN StockList L ON L.StockID = S.StockID "
        "WHERE S.MediID = ? AND L.StockType IN (2, 3) AND S.MinConvert > 0");
    const bool noSpecial = franchise && jmdck == 1;
    if (noSpecial)
        batchSql += QStringLiteral(" AND S.StockID <> ?");
    batchSql += fddb == 2 ? QStringLiteral(" ORDER BY S.StockID DESC") : QStringLiteral(" ORDER BY S.StockID");
    // Batches without an expiry come after those with one.
    const QString byExpiry = QStringLiteral(", CASE WHEN S.usefuldate IS NULL THEN 1 ELSE 0 END, S.usefuldate");
    batchSql += fddb == 1 ? QStringLiteral(", S.MinConvert") + byExpiry : byExpiry + QStringLiteral(", S.MinConvert");
    batchSql += QStringLiteral(", S.BatchNo");

    StockLedger ledger(c);
    for (int w = 0; w < wanted.count(); ++w) {
        const QString mediId = text(wanted.value(w, 0));
        if (w > 0 && text(wanted.value(w - 1, 0)) == mediId)
            continue;   // summed with its first row below
        const PackRule *rule = ruleOf(ledger, mediId);
        // What is outstanding, in smallest units (base units without a rule).
        Money outstanding;
        for (int r = w; r < wanted.count() && text(wanted.value(r, 0)) == mediId; ++r) {
            const Wanted x = wantedOf(rule, wanted, r);
            outstanding += rule ? x.asked - x.delivered
                                : Money::fromStored(wanted.value(r, 3)) - Money::fromStored(wanted.value(r, 4));
        }
        if (outstanding <= Money())
            continue;   // delivered in full (or more): nothing to send
        const RowSet drug = c.query(
            QStringLiteral("SELECT COALESCE(V.HelpWord2, ''), V.MediName, V.BatchSale, COALESCE(V.Spec, ''), "
                           "COALESCE(V.ClassInfo, ''), COALESCE(V.baseunit, ''), "
                           "(SELECT D.UnitID FROM UnitConvertDetail D WHERE D.UnitConvertId = V.UnitConvertID AND D.IsBase = 1), "
                           "V.BaseCostPrice, COALESCE(V.DefaultUnit, ''), COALESCE(V.LsGz, ''), G.StockName "
                           "FROM vMediInfo V "
                           "LEFT JOIN StockList G ON G.StockID = V.LsGz "
                           "WHERE V.MediID = ?"),
            {mediId});
        if (drug.isEmpty())
            continue;
        QVariantList batchArgs{mediId};
        if (noSpecial)
            batchArgs << SpecialRoom;
        const RowSet batches = c.query(batchSql, batchArgs);
        if (batches.isEmpty())
            continue;

        TransferFillLine base;
        base.mediId = mediId;
        base.helpWord2 = text(drug.value(0, 0));
        base.mediName = text(drug.value(0, 1));
        base.batchSale = drug.value(0, 2).toInt();
        base.spec = text(drug.value(0, 3));
        base.classInfo = text(drug.value(0, 4));
        base.unit = text(drug.value(0, 5));
        base.unitId = text(drug.value(0, 6));
        if (base.unitId.isEmpty())
            base.unitId = base.unit.section(QLatin1Char('-'), 0, 0);
        base.costPrice = Money::fromStored(drug.value(0, 7));
        const QString lsGz = text(drug.value(0, 9));
        const QString receiving = lsGz.isEmpty()           ? QString()
                                  : drug.value(0, 10).isNull() ? lsGz
                                                               : codeName(lsGz, drug.value(0, 10));
        const QVariant sale = c.scalar(
            QStringLiteral("SELECT SalePrice FROM MediPriceByFd WHERE FdID = ? AND MediID = ? AND UnitID = ?"),
            {fd, mediId, base.unitId});
        base.salePrice = sale.isValid() ? Money::fromStored(sale) : Money();

        const int baseLevel = rule ? rule->indexOf(StockLedgerTypes::UnitLevel::Base) : -1;
        // The lines are in base units: so is the transfer price.
        base.batchPrice = basePrices(c, rule, mediId, base.unitId, text(drug.value(0, 8))).batch;
        if (franchise && base.batchPrice <= Money())
            base.batchPrice = base.costPrice;
        base.perUnit = rule ? rule->minPer(baseLevel) : Money();
        // A quantity that is no whole number of base units goes in the
        // smallest unit, with that unit's prices.
        TransferFillLine smallest = base;
        if (rule && baseLevel > 0) {
            smallest.unitId = rule->unitAt(0);
            const QVariant name = c.scalar(QStringLiteral("SELECT UnitName FROM MediUnit WHERE UnitID = ?"), {smallest.unitId});
            smallest.unit = codeName(smallest.unitId, name);
            smallest.perUnit = rule->minPer(0);
            smallest.costPrice = priceAt(*rule, base.costPrice, baseLevel, 0);
            const QVariant ownSale = c.scalar(
                QStringLiteral("SELECT SalePrice FROM MediPriceByFd WHERE FdID = ? AND MediID = ? AND UnitID = ?"),
                {fd, mediId, smallest.unitId});
            smallest.salePrice = ownSale.isValid() ? Money::fromStored(ownSale) : priceAt(*rule, base.salePrice, baseLevel, 0);
            const RowSet ownPrice = c.query(QStringLiteral("SELECT BatchPrice FROM MediPriceInfo WHERE MediID = ? AND UnitID = ?"),
                                            {mediId, smallest.unitId});
            smallest.batchPrice = !ownPrice.isEmpty() ? Money::fromStored(ownPrice.value(0, 0))
                                                      : priceAt(*rule, base.batchPrice, baseLevel, 0);
            if (franchise && smallest.batchPrice <= Money())
                smallest.batchPrice = smallest.costPrice;
        }
        // The rest to send, in smallest units (base units without a rule).
        Money rest = outstanding;
        for (int b = 0; b < batches.count() && rest > Money(); ++b) {
            const Money minQty = Money::fromStored(batches.value(b, 4));
            const Money have = rule ? minQty : Money::fromStored(batches.value(b, 5));
            if (have <= Money())
                continue;
            const Money take = rest > have ? have : rest;
            rest -= take;

            const bool wholeBase = !rule || base.perUnit.raw() <= 0 || take.raw() % base.perUnit.raw() == 0;
            TransferFillLine line = wholeBase ? base : smallest;
            line.fromStockId = text(batches.value(b, 0));
            line.fromStock = codeName(line.fromStockId, batches.value(b, 1));
            line.toStock = line.fromStockId == SpecialRoom ? line.fromStock : receiving;
            line.batchNo = text(batches.value(b, 2));
            line.usefulDate = dateText(batches.value(b, 3));
            line.stockMin = have;
            line.quantityMin = take;
            const int level = wholeBase ? baseLevel : 0;
            line.stock = rule ? rule->fromMin(have, level) : have;
            line.quantity = rule ? rule->fromMin(take, level) : take;
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

std::vector<SlowSeller> TransferFill::slowSellers(Connection &c, const QDate &from, const QDate &to,
                                                  const QString &threshold)
{
    const QDateTime start(from, QTime(0, 0));
    const QDateTime end(to, QTime(0, 0));
    QString sql = QStringLiteral(
        "SELECT S.MediID, COALESCE(V.HelpWord2, ''), COALESCE(V.MediName, ''), COALESCE(V.Spec, ''), "
        "COALESCE(V.FactoryInfo, ''), COALESCE(V.ClassInfo, ''), COALESCE(V.baseunit, ''), "
        "(SELECT D.UnitID FROM UnitConvertDetail D WHERE D.UnitConvertId = V.UnitConvertID AND D.IsBase = 1), "
        "S.BatchNo, S.usefuldate, J.jhquan, COALESCE(X.salequan, 0), S.BaseConvert, S.MinConvert, "
        "COALESCE(V.DefaultUnit, ''), S.StockID, L.StockName "
        "FROM (SELECT B.MediID AS mediid, B.BatchNo AS batchno, SUM(B.BaseConvert) AS jhquan "
        "      FROM FdAcTransform A INNER JOIN FdAcTransformdetail B ON B.ACFormNo = A.ACFormNo "
        "      WHERE A.FdCheckFlag <> '' AND A.CreateDate >= ? AND A.CreateDate < ? "
        "      GROUP BY B.MediID, B.BatchNo) J "
        "INNER JOIN Stock S ON S.MediID = J.mediid AND S.BatchNo = J.batchno AND S.MinConvert > 0 "
        "LEFT JOIN (SELECT D.MediID AS mediid, D.BatchNo AS batchno, SUM(D.BaseConvert) AS salequan "
        "           FROM SaleForm F INNER JOIN SaleFormDetail D ON D.SaleFormNo = F.SaleFormNo "
        "           WHERE F.CheckerID <> '' AND F.SaleTime >= ? "
        "           GROUP BY D.MediID, D.BatchNo) X ON X.mediid = S.MediID AND X.batchno = S.BatchNo "
        "LEFT JOIN vMediInfo V ON V.MediID = S.MediID "
        "LEFT JOIN StockList L ON L.StockID = S.StockID");
    QVariantList args{start, end, start};
    if (!threshold.trimmed().isEmpty()) {
        // The leading number of the text; none (or none an amount holds) is 0.
        const Money limit = Money::parse(leadingNumberText(threshold)).value_or(Money());
        sql += QStringLiteral(" WHERE COALESCE(X.salequan, 0) < ?");
        args << limit.toStored();
    }
    sql += QStringLiteral(" ORDER BY S.MediID, S.BatchNo, S.StockID");
    const RowSet rs = c.query(sql, args);

    std::vector<SlowSeller> rows;
    rows.reserve(rs.count());
    StockLedger ledger(c);
    for (int r = 0; r < rs.count(); ++r) {
        SlowSeller s;
        s.mediId = text(rs.value(r, 0));
        s.helpWord2 = text(rs.value(r, 1));
        s.mediName = text(rs.value(r, 2));
        s.spec = text(rs.value(r, 3));
        s.factoryInfo = text(rs.value(r, 4));
        s.classInfo = text(rs.value(r, 5));
        s.unit = text(rs.value(r, 6));
        s.unitId = text(rs.value(r, 7));
        if (s.unitId.isEmpty())
            s.unitId = s.unit.section(QLatin1Char('-'), 0, 0);
        s.batchNo = text(rs.value(r, 8));
        s.usefulDate = dateOf(rs.value(r, 9));
        s.received = Money::fromStored(rs.value(r, 10));
        s.sold = Money::fromStored(rs.value(r, 11));
        s.stockMin = Money::fromStored(rs.value(r, 13));
        const PackRule *rule = ruleOf(ledger, s.mediId);
        if (rule) {
            const int baseLevel = rule->indexOf(StockLedgerTypes::UnitLevel::Base);
            s.perUnit = rule->minPer(baseLevel);
            s.stock = rule->fromMin(s.stockMin, baseLevel);
        } else {
            s.stock = Money::fromStored(rs.value(r, 12));
        }
        // The row's quantities are in base units: so are its prices.
        const BasePrices prices = basePrices(c, rule, s.mediId, s.unitId, text(rs.value(r, 14)));
        s.salePrice = prices.sale;
        s.batchPrice = prices.batch;
        s.stockId = text(rs.value(r, 15));
        s.room = codeName(s.stockId, rs.value(r, 16));
        rows.push_back(std::move(s));
    }
    return rows;
}

const QVector<TransferFill::ListColumn> &TransferFill::slowSellerColumns()
{
    static const QVector<ListColumn> cols{
        {QStringLiteral("药品编码"), ColumnKind::Text}, {QStringLiteral("店内码"), ColumnKind::Text},
        {QStringLiteral("药品名称"), ColumnKind::Text}, {QStringLiteral("规格"), ColumnKind::Text},
        {QStringLiteral("生产厂家"), ColumnKind::Text}, {QStringLiteral("类别"), ColumnKind::Text},
        {QStringLiteral("单位"), ColumnKind::Text},     {QStringLiteral("批号"), ColumnKind::Text},
        {QStringLiteral("有效期"), ColumnKind::Date},   {QStringLiteral("进货数量"), ColumnKind::Number},
        {QStringLiteral("销售数量"), ColumnKind::Number}, {QStringLiteral("库存数量"), ColumnKind::Number},
        {QStringLiteral("成本价"), ColumnKind::Number}, {QStringLiteral("零售价"), ColumnKind::Number},
        {QStringLiteral("批发价"), ColumnKind::Number}, {QStringLiteral("货位号"), ColumnKind::Text}};
    return cols;
}

RowSet TransferFill::slowSellerRows(const std::vector<SlowSeller> &rows)
{
    QStringList captions;
    for (const ListColumn &col : slowSellerColumns())
        captions << col.caption;
    auto money = [](Money m) { return QVariant::fromValue(m); };
    QVector<QVector<QVariant>> out;
    out.reserve(static_cast<int>(rows.size()));
    for (const SlowSeller &s : rows)
        out << QVector<QVariant>{s.mediId,          s.helpWord2,       s.mediName,     s.spec,
                                 s.factoryInfo,     s.classInfo,       s.unit,         s.batchNo,
                                 s.usefulDate,      money(s.received), money(s.sold),  money(s.stock),
                                 money(s.costPrice), money(s.salePrice), money(s.batchPrice), s.room};
    return RowSet(captions, out);
}

TransferFillLine TransferFill::toFillLine(const SlowSeller &row)
{
    TransferFillLine l;
    l.mediId = row.mediId;
    l.helpWord2 = row.helpWord2;
    l.batchNo = row.batchNo;
    l.mediName = row.mediName;
    l.classInfo = row.classInfo;
    l.unit = row.unit;
    l.unitId = row.unitId;
    l.spec = row.spec;
    l.batchSale = 1;   // the batch is known and must stay on the line
    l.usefulDate = row.usefulDate.isValid() ? row.usefulDate.toString(QStringLiteral("yyyy-MM-dd")) : QString();
    l.fromStockId = row.stockId;
    l.fromStock = row.room;
    l.stock = row.stock;
    l.stockMin = row.stockMin;
    l.quantity = row.stock;
    l.quantityMin = row.stockMin;
    l.perUnit = row.perUnit;
    l.costPrice = row.costPrice;
    l.salePrice = row.salePrice;
    l.batchPrice = row.batchPrice;
    return l;
}
