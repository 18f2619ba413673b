// The drug lookups: which drugs a typed text names, and which of their
// batches in which stock rooms the picker offers.
//
// A code (flag 0) names a drug by its drug code, in-store code or barcode,
// exactly; a help code (flag 1) by the beginning of its pinyin initials,
// whatever the case. The typed text only ever goes in as a bound value, and
// in a help code "%", "_" and "!" stand for themselves.
//
// Stock rooms: "allstockid" or an empty room means every room of the lookup's
// kind (retail, wholesale or storage; every room for the general lookup and
// the gift lookup); any other value is one room, whatever its kind, because
// the window chose it. A matching drug with no stock in those rooms still
// gets one row, without batch and room, so that the user sees it exists and
// is not asked to add it again.
//
// The text is read as its NFKC form (full-width digits and letters as ASCII),
// and a blank text names no drug. Optional fourth and fifth arguments page the
// candidates: at most that many rows, after skipping that many, in one fixed
// order (drug, room, batch), so a window holds only what it shows. Optional
// sixth to eighth arguments (drug, room, batch of the last row held) start
// the page after that row.
//
// Quantities summed over several stock rows are the sum of the smallest units
// (`MinConvert`), converted once to the unit shown by the stock ledger's
// rounding rule; the rows' own rounded base quantities are never added up.
#include "DrugsLookup.h"
#include "DataEnv.h"
#include "DbError.h"
#include "DrugsServer.h"
#include "Procedures.h"
#include "StockLedger.h"

#include <QHash>

namespace {
enum class Source { StockOfKind, AnyStock, GiftStock, NoStock };

// The least text above every text that begins with `prefix`, in code-point
// order: the prefix with its last character raised by one. Empty when there
// is no such bound (no prefix, or a last character that cannot be raised).
QString prefixEnd(const QString &prefix)
{
    if (prefix.isEmpty())
        return QString();
    const QChar last = prefix.back();
    if (last.isSurrogate() || last.unicode() >= 0xD7FF)
        return QString();
    return prefix.left(prefix.size() - 1) + QChar(last.unicode() + 1);
}

bool isHelpCodeFlag(const QVariantList &args, int i)
{
    return Procedures::argText(args, i).trimmed() == QLatin1String("1");
}

// The room argument: empty for every room; a "code-name" text (as the picker
// shows rooms) stands for its code.
QString roomOf(const QVariantList &args, int i)
{
    QString room = Procedures::argText(args, i).trimmed();
    if (room.compare(QLatin1String("allstockid"), Qt::CaseInsensitive) == 0)
        return QString();
    const int dash = static_cast<int>(room.indexOf(QLatin1Char('-')));
    if (dash > 0)
        room = room.left(dash).trimmed();
    return room;
}

// The typed text as the lookups read it: NFKC, trimmed.
QString lookupText(const QVariantList &args)
{
    return Procedures::argText(args, 0).normalized(QString::NormalizationForm_KC).trimmed();
}

// The page the caller asks for: the number of rows (0: all), the rows
// skipped, and the key of the last row the caller holds (drug, room, batch;
// an empty room for a row without stock). A page that follows that key stays
// joined to the one before however the stock changed in between.
struct Page {
    qlonglong limit = 0;
    qlonglong offset = 0;
    bool after = false;
    QString afterMedi;
    QString afterRoom;
    QString afterBatch;
};

Page pageOf(const QVariantList &args)
{
    Page p;
    if (args.size() > 3 && !args.at(3).isNull())
        p.limit = std::max<qlonglong>(0, args.at(3).toLongLong());
    if (args.size() > 4 && !args.at(4).isNull())
        p.offset = std::max<qlonglong>(0, args.at(4).toLongLong());
    if (args.size() > 5 && !args.at(5).isNull()) {
        p.after = true;
        p.afterMedi = Procedures::argText(args, 5);
        p.afterRoom = Procedures::argText(args, 6);
        p.afterBatch = Procedures::argText(args, 7);
    }
    return p;
}

// Only the rows after the page's key, in the candidates' order (drug, room, batch).
QString afterKey(Source source, const Page &page, QVariantList &binds)
{
    if (source == Source::NoStock || page.afterRoom.isEmpty()) {
        binds << page.afterMedi;
        return QStringLiteral("M.MediID > ?");
    }
    binds << page.afterMedi << page.afterMedi << page.afterRoom << page.afterRoom << page.afterBatch;
    return QStringLiteral("(M.MediID > ? OR (M.MediID = ? AND S.StockID IS NOT NULL AND "
                          "(S.StockID > ? OR (S.StockID = ? AND S.BatchNo > ?))))");
}

// Packaging rules by rule id, read once per lookup.
class RuleCache {
public:
    explicit RuleCache(Connection &c) : m_conn(c) {}
    // Nullptr when the rule is missing or unusable: nothing to convert by.
    const PackRule *rule(const QString &ruleId)
    {
        const auto it = m_rules.constFind(ruleId);
        if (it != m_rules.constEnd())
            return it->has_value() ? &**it : nullptr;
        const RowSet rs = m_conn.query(QStringLiteral("SELECT Quantity, IsBase, UnitID FROM UnitConvertDetail "
                                                      "WHERE UnitConvertId = ? ORDER BY Levels"),
                                       {ruleId});
        std::vector<PackRule::Level> levels;
        for (int i = 0; i < rs.count(); ++i)
            levels.push_back({rs.value(i, 2).toString(), i == 0 ? Money::fromInt(1) : Money::fromStored(rs.value(i, 0)),
                              rs.value(i, 1).toInt() != 0});
        std::optional<PackRule> r;
        try {
            r = PackRule::fromLevels(levels);
        } catch (const DbError &) {
            // shown unconverted below
        }
        const auto added = m_rules.insert(ruleId, r);
        return added->has_value() ? &**added : nullptr;
    }

private:
    Connection &m_conn;
    QHash<QString, std::optional<PackRule>> m_rules;
};

// Smallest units in the base unit of the rule, by the ledger's rounding rule.
// Without a usable rule the count stays as it is.
Money baseOfMin(RuleCache &rules, const QString &ruleId, Money minQty)
{
    const PackRule *r = rules.rule(ruleId);
    if (!r)
        return minQty;
    return r->fromMin(minQty, r->indexOf(StockLedgerTypes::UnitLevel::Base));
}

// The drugs a code names: drug code, in-store code or barcode, exactly.
QStringList drugsOfCode(Connection &c, const QString &code)
{
    const RowSet rs = c.query(QStringLiteral("SELECT MediID FROM MediInfo WHERE MediID = ? "
                                             "UNION SELECT MediID FROM MediInfo WHERE HelpWord2 = ? "
                                             "UNION SELECT MediID FROM MediInfo WHERE HelpWord3 = ? ORDER BY 1"),
                              {code, code, code});
    QStringList ids;
    for (int r = 0; r < rs.count(); ++r)
        ids << rs.value(r, 0).toString();
    return ids;
}

// One statement per search: `where` picks the drugs, with its values last.
RowSet candidateRows(Connection &c, Source source, int stockType, const QString &room, const QString &whereOf,
                     const QVariantList &whereBinds, const Page &page = Page())
{
    QString where = whereOf;
    QVariantList afterBinds;
    if (page.after)
        where = QStringLiteral("(%1) AND %2").arg(whereOf, afterKey(source, page, afterBinds));
    QVariantList binds;
    QString stockJoin;
    QString table;
    if (source != Source::NoStock) {
        table = source == Source::GiftStock ? QStringLiteral("StockZp") : QStringLiteral("Stock");
        stockJoin = QStringLiteral(" LEFT JOIN %1 S ON S.MediID = M.MediID AND S.MinConvert <> 0").arg(table);
        if (!room.isEmpty()) {
            stockJoin += QStringLiteral(" AND S.StockID = ?");
            binds << room;
        } else if (source == Source::StockOfKind) {
            stockJoin += QStringLiteral(" AND S.StockID IN (SELECT StockID FROM StockList WHERE StockType = ?)");
            binds << stockType;
        }
    }
    binds << whereBinds << afterBinds;

    QString sql = QStringLiteral(
        "SELECT M.MediID, COALESCE(M.HelpWord2, '') AS HelpWord2, M.MediName, "
        "COALESCE(F.FactoryName, '') AS FactoryName, COALESCE(M.Spec, '') AS Spec, ");
    if (source == Source::NoStock) {
        // The whole catalogue: the drug's stock over every room.
        sql += QStringLiteral(
            "'' AS BatchNo, COALESCE(P.BatchPrice, 0) AS BatchPrice, COALESCE(P.SalePrice, 0) AS SalePrice, "
            "COALESCE((SELECT CAST(SUM(T.MinConvert) AS BIGINT) FROM Stock T WHERE T.MediID = M.MediID), 0) AS Quantity, "
            "COALESCE(R.Name, '') AS ConvertName, '' AS StockRoom, NULL AS UsefulDate, M.HyJf AS HyJf, "
            "'' AS StockID, M.UnitConvertID AS UnitConvertID ");
    } else {
        sql += QStringLiteral(
            "COALESCE(S.BatchNo, '') AS BatchNo, COALESCE(P.BatchPrice, 0) AS BatchPrice, "
            "COALESCE(P.SalePrice, 0) AS SalePrice, COALESCE(S.BaseConvert, 0) AS Quantity, "
            "COALESCE(R.Name, '') AS ConvertName, "
            "COALESCE(TRIM(S.StockID) || '-' || TRIM(L.StockName), COALESCE(S.StockID, '')) AS StockRoom, "
            "S.usefuldate AS UsefulDate, M.HyJf AS HyJf, COALESCE(S.StockID, '') AS StockID ");
    }
    const QString details = QStringLiteral(
        " LEFT JOIN Factory F ON F.FactoryID = M.FactID "
        "LEFT JOIN MediPriceInfo P ON P.MediID = M.MediID AND P.UnitID = M.DefaultUnit "
        "LEFT JOIN UnitConvertForm R ON R.UnitConvertID = M.UnitConvertID");
    if (source != Source::NoStock && page.limit > 0) {
        // A page: the keys of its rows are chosen, sorted and cut first, and
        // only those rows are dressed with names, prices and rooms.
        sql += QStringLiteral(
                   "FROM (SELECT M.MediID AS KM, S.StockID AS KS, S.BatchNo AS KB FROM MediInfo M%1 WHERE %2 "
                   "ORDER BY M.MediID, S.StockID, S.BatchNo LIMIT ? OFFSET ?) K "
                   "INNER JOIN MediInfo M ON M.MediID = K.KM%3 "
                   "LEFT JOIN %4 S ON S.StockID = K.KS AND S.MediID = K.KM AND S.BatchNo = K.KB "
                   "LEFT JOIN StockList L ON L.StockID = S.StockID "
                   "ORDER BY K.KM, K.KS, K.KB")
                   .arg(stockJoin, where, details, table);
        binds << page.limit << page.offset;
        return c.query(sql, binds);
    }
    sql += QStringLiteral("FROM MediInfo M") + details + stockJoin;
    if (source != Source::NoStock)
        sql += QStringLiteral(" LEFT JOIN StockList L ON L.StockID = S.StockID");
    sql += QStringLiteral(" WHERE ") + where;
    sql += source == Source::NoStock ? QStringLiteral(" ORDER BY M.MediID")
                                     : QStringLiteral(" ORDER BY M.MediID, S.StockID, S.BatchNo");
    if (page.limit > 0) {
        sql += QStringLiteral(" LIMIT ? OFFSET ?");
        binds << page.limit << page.offset;
    }
    RowSet rs = c.query(sql, binds);
    if (source != Source::NoStock)
        return rs;
    // The catalogue's stock: every room's smallest units, shown in the base unit.
    const int q = rs.columnIndex(QStringLiteral("Quantity"));
    const int rule = rs.columnIndex(QStringLiteral("UnitConvertID"));
    RuleCache rules(c);
    QVector<QVector<QVariant>> rows;
    rows.reserve(rs.count());
    for (int r = 0; r < rs.count(); ++r) {
        QVector<QVariant> row = rs.row(r);
        row[q] = baseOfMin(rules, rs.value(r, rule).toString(), Money::fromStored(row.at(q))).toStored();
        rows << row;
    }
    return RowSet(rs.columns(), rows);
}

// Candidate rows of the picker, one per drug, batch and room.
RowSet candidates(Connection &c, Source source, int stockType, const QVariantList &args)
{
    const QString text = lookupText(args);
    const QString room = source == Source::NoStock ? QString() : roomOf(args, 2);
    const Page page = pageOf(args);
    // A blank text names nothing: it must never list the whole store.
    if (text.isEmpty())
        return candidateRows(c, source, stockType, room, QStringLiteral("1 = 0"), {});
    if (isHelpCodeFlag(args, 1)) {
        const QString prefix = text.toUpper();
        const QString like = Dialect::likeEscape(prefix) + QLatin1Char('%');
        const QString upper = prefixEnd(prefix);
        if (upper.isEmpty())
            return candidateRows(c, source, stockType, room, QStringLiteral("UPPER(M.HelpWord1) LIKE ? ESCAPE '!'"),
                                 {like}, page);
        // The range reaches the drugs through the index on the upper-cased
        // code; the LIKE keeps the result exact.
        const QString key = c.engine() == Engine::Postgres ? QStringLiteral("UPPER(M.HelpWord1) COLLATE \"C\"")
                                                           : QStringLiteral("UPPER(M.HelpWord1)");
        return candidateRows(c, source, stockType, room,
                             QStringLiteral("%1 >= ? AND %1 < ? AND UPPER(M.HelpWord1) LIKE ? ESCAPE '!'").arg(key),
                             {prefix, upper, like}, page);
    }

    // A code names one drug, rarely a few. Reading each by its key keeps the
    // stock rows reached through the drug, however fresh the statistics are.
    QStringList columns;
    QVector<QVector<QVariant>> rows;
    Page after = page;
    after.limit = 0;
    after.offset = 0;
    for (const QString &id : drugsOfCode(c, text)) {
        const RowSet one = candidateRows(c, source, stockType, room, QStringLiteral("M.MediID = ?"), {id}, after);
        columns = one.columns();
        for (int r = 0; r < one.count(); ++r)
            rows << one.row(r);
    }
    if (columns.isEmpty())
        return candidateRows(c, source, stockType, room, QStringLiteral("1 = 0"), {});
    if (page.limit > 0 || page.offset > 0) {
        const qsizetype from = std::min<qsizetype>(page.offset, rows.size());
        rows = rows.mid(from, page.limit > 0 ? page.limit : -1);
    }
    return RowSet(columns, rows);
}

// The chosen drug's record: its default unit's prices, the stock in its base
// unit (of one room, or of all rooms; `basestock` is filled in afterwards) and
// the codes and names the bill lines read. Binds: the drug code.
QString chosenRecordSql()
{
    return QStringLiteral(
        "SELECT COALESCE(TRIM(C.ClassID) || '-' || TRIM(C.ClassName), '') AS Class, M.MediID, M.MediName, "
        "COALESCE(TRIM(U.UnitID) || '-' || TRIM(U.UnitName), '') AS Unit, M.Spec, "
        "COALESCE(P.SalePrice, 0) AS SalePrice, COALESCE(P.BatchPrice, 0) AS BatchPrice, "
        "COALESCE(P.BatchPrice1, 0) AS BatchPrice1, COALESCE(P.BatchPrice2, 0) AS BatchPrice2, "
        "COALESCE(BR.BaseRate, 0) AS BaseRate, M.BatchSale, M.BaseCostPrice, "
        "COALESCE(TRIM(F.FactoryID) || '-' || TRIM(F.FactoryName), '') AS Factory, M.IsBind, "
        "F.FactoryName AS factoryName, "
        "COALESCE(BU.UnitName, '') AS basestock, '' AS a, M.HelpWord2 AS helpword2, "
        "M.UnitConvertID AS UnitConvertID "
        "FROM MediInfo M "
        "LEFT JOIN MediUnit U ON U.UnitID = M.DefaultUnit "
        "LEFT JOIN MediClass C ON C.ClassID = M.ClassID "
        "LEFT JOIN MediPriceInfo P ON P.MediID = M.MediID AND P.UnitID = M.DefaultUnit "
        "LEFT JOIN Factory F ON F.FactoryID = M.FactID "
        "LEFT JOIN baserate BR ON BR.MediId = M.MediID "
        "LEFT JOIN UnitConvertDetail BD ON BD.UnitConvertId = M.UnitConvertID AND BD.IsBase = 1 "
        "LEFT JOIN MediUnit BU ON BU.UnitID = BD.UnitID "
        "WHERE M.MediID = ?");
}

// The chosen drug's record with its stock: the smallest units of the rooms
// summed, then shown in the base unit. Gift lookups read gift stock.
RowSet chosenRecord(Connection &c, const QString &mediId, const QString &room, bool gifts)
{
    const RowSet rs = c.query(chosenRecordSql(), {mediId});
    if (rs.isEmpty())
        return RowSet(rs.columns().mid(0, rs.columns().size() - 1), {});
    QString sumSql = QStringLiteral("SELECT CAST(COALESCE(SUM(MinConvert), 0) AS BIGINT) FROM %1 WHERE MediID = ?")
                         .arg(gifts ? QStringLiteral("StockZp") : QStringLiteral("Stock"));
    QVariantList binds{mediId};
    if (!room.isEmpty()) {
        sumSql += QStringLiteral(" AND StockID = ?");
        binds << room;
    }
    RuleCache rules(c);
    const int ruleCol = rs.columnIndex(QStringLiteral("UnitConvertID"));
    const Money base = baseOfMin(rules, rs.value(0, ruleCol).toString(), Money::fromStored(c.scalar(sumSql, binds)));
    QVector<QVariant> row = rs.row(0);
    const int stockCol = rs.columnIndex(QStringLiteral("basestock"));
    row[stockCol] = base.toPlainString() + row.at(stockCol).toString();
    row.removeLast();   // the rule id was only needed here
    return RowSet(rs.columns().mid(0, rs.columns().size() - 1), {row});
}

// hsp_SelectMediInfo(@MediID, @Stock, @Room): the second argument 1 reads
// gift stock; the callers of ordinary stock send 0.
ProcResult hsp_SelectMediInfo(Connection &c, QVariantList &args)
{
    const QString mediId = Procedures::argText(args, 0).trimmed();
    const bool gifts = Procedures::argText(args, 1).trimmed() == QLatin1String("1");
    return ProcResult::withRows(chosenRecord(c, mediId, roomOf(args, 2), gifts));
}

// SelChosenMediInfo(@MediID, @MediID): the full-list record, every room.
ProcResult Lsp_SelChosenMediInfo(Connection &c, QVariantList &args)
{
    return ProcResult::withRows(chosenRecord(c, Procedures::argText(args, 0).trimmed(), QString(), false));
}

ProcFn stockLookup(Source source, int stockType = 0)
{
    return [source, stockType](Connection &c, QVariantList &args) {
        return ProcResult::withRows(candidates(c, source, stockType, args));
    };
}
}

void DrugsServer::registerLookups()
{
    Procedures::add(QStringLiteral("sp_SaleSelMediInfoBySale"), stockLookup(Source::StockOfKind, 0));
    Procedures::add(QStringLiteral("sp_SaleSelMediInfoByBs"), stockLookup(Source::StockOfKind, 1));
    Procedures::add(QStringLiteral("sp_SaleSelMediInfoByStock"), stockLookup(Source::StockOfKind, 2));
    Procedures::add(QStringLiteral("sp_SaleSelMediInfo"), stockLookup(Source::AnyStock));
    Procedures::add(QStringLiteral("sp_SaleZpSelMediInfo"), stockLookup(Source::GiftStock));
    Procedures::add(QStringLiteral("Lsp_SelJhOrderMediInfo"), stockLookup(Source::NoStock));
    Procedures::add(QStringLiteral("hsp_SelectMediInfo"), hsp_SelectMediInfo);
    Procedures::add(QStringLiteral("Lsp_SelChosenMediInfo"), Lsp_SelChosenMediInfo);

    const CmdParam mediId{QStringLiteral("MediID"), ParamType::Text, 20};
    DataEnv::addCommand(
        {chosenMediCommand(), CmdKind::Procedure, QStringLiteral("Lsp_SelChosenMediInfo"), {mediId, mediId}, true});
}
