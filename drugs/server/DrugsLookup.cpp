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
#include "DrugsLookup.h"
#include "DataEnv.h"
#include "DrugsServer.h"
#include "Procedures.h"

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
RowSet candidateRows(Connection &c, Source source, int stockType, const QString &room, const QString &where,
                     const QVariantList &whereBinds)
{
    QVariantList binds;
    QString stockJoin;
    if (source != Source::NoStock) {
        const QString table = source == Source::GiftStock ? QStringLiteral("StockZp") : QStringLiteral("Stock");
        stockJoin = QStringLiteral(" LEFT JOIN %1 S ON S.MediID = M.MediID AND S.MinConvert <> 0").arg(table);
        if (!room.isEmpty()) {
            stockJoin += QStringLiteral(" AND S.StockID = ?");
            binds << room;
        } else if (source == Source::StockOfKind) {
            stockJoin += QStringLiteral(" AND S.StockID IN (SELECT StockID FROM StockList WHERE StockType = ?)");
            binds << stockType;
        }
        stockJoin += QStringLiteral(" LEFT JOIN StockList L ON L.StockID = S.StockID");
    }
    binds << whereBinds;

    QString sql = QStringLiteral(
        "SELECT M.MediID, COALESCE(M.HelpWord2, '') AS HelpWord2, M.MediName, "
        "COALESCE(F.FactoryName, '') AS FactoryName, COALESCE(M.Spec, '') AS Spec, ");
    if (source == Source::NoStock) {
        // The whole catalogue: the drug's stock over every room.
        sql += QStringLiteral(
            "'' AS BatchNo, COALESCE(P.BatchPrice, 0) AS BatchPrice, COALESCE(P.SalePrice, 0) AS SalePrice, "
            "COALESCE((SELECT CAST(SUM(T.BaseConvert) AS BIGINT) FROM Stock T WHERE T.MediID = M.MediID), 0) AS Quantity, "
            "COALESCE(R.Name, '') AS ConvertName, '' AS StockRoom, NULL AS UsefulDate, M.HyJf AS HyJf, "
            "'' AS StockID ");
    } else {
        sql += QStringLiteral(
            "COALESCE(S.BatchNo, '') AS BatchNo, COALESCE(P.BatchPrice, 0) AS BatchPrice, "
            "COALESCE(P.SalePrice, 0) AS SalePrice, COALESCE(S.BaseConvert, 0) AS Quantity, "
            "COALESCE(R.Name, '') AS ConvertName, "
            "COALESCE(TRIM(S.StockID) || '-' || TRIM(L.StockName), COALESCE(S.StockID, '')) AS StockRoom, "
            "S.usefuldate AS UsefulDate, M.HyJf AS HyJf, COALESCE(S.StockID, '') AS StockID ");
    }
    sql += QStringLiteral(
        "FROM MediInfo M "
        "LEFT JOIN Factory F ON F.FactoryID = M.FactID "
        "LEFT JOIN MediPriceInfo P ON P.MediID = M.MediID AND P.UnitID = M.DefaultUnit "
        "LEFT JOIN UnitConvertForm R ON R.UnitConvertID = M.UnitConvertID");
    sql += stockJoin;
    sql += QStringLiteral(" WHERE ") + where;
    sql += source == Source::NoStock ? QStringLiteral(" ORDER BY M.MediID")
                                     : QStringLiteral(" ORDER BY M.MediID, S.StockID, S.BatchNo");
    return c.query(sql, binds);
}

// Candidate rows of the picker, one per drug, batch and room.
RowSet candidates(Connection &c, Source source, int stockType, const QVariantList &args)
{
    const QString text = Procedures::argText(args, 0).trimmed();
    const QString room = source == Source::NoStock ? QString() : roomOf(args, 2);
    if (isHelpCodeFlag(args, 1)) {
        const QString prefix = text.toUpper();
        const QString like = Dialect::likeEscape(prefix) + QLatin1Char('%');
        const QString upper = prefixEnd(prefix);
        if (upper.isEmpty())
            return candidateRows(c, source, stockType, room, QStringLiteral("UPPER(M.HelpWord1) LIKE ? ESCAPE '!'"),
                                 {like});
        // The range reaches the drugs through the index on the upper-cased
        // code; the LIKE keeps the result exact.
        const QString key = c.engine() == Engine::Postgres ? QStringLiteral("UPPER(M.HelpWord1) COLLATE \"C\"")
                                                           : QStringLiteral("UPPER(M.HelpWord1)");
        return candidateRows(c, source, stockType, room,
                             QStringLiteral("%1 >= ? AND %1 < ? AND UPPER(M.HelpWord1) LIKE ? ESCAPE '!'").arg(key),
                             {prefix, upper, like});
    }

    // A code names one drug, rarely a few. Reading each by its key keeps the
    // stock rows reached through the drug, however fresh the statistics are.
    QStringList columns;
    QVector<QVector<QVariant>> rows;
    for (const QString &id : drugsOfCode(c, text)) {
        const RowSet one = candidateRows(c, source, stockType, room, QStringLiteral("M.MediID = ?"), {id});
        columns = one.columns();
        for (int r = 0; r < one.count(); ++r)
            rows << one.row(r);
    }
    if (columns.isEmpty())
        return candidateRows(c, source, stockType, room, QStringLiteral("1 = 0"), {});
    return RowSet(columns, rows);
}

// The stock text of the chosen-drug record: the stored count as a plain
// number with no trailing zeros ("12", "12.5", "-0.25").
QString stockText(const QString &v)
{
    return QStringLiteral(
               "(CASE WHEN %1 < 0 THEN '-' ELSE '' END || CAST(ABS(%1) / 10000 AS VARCHAR(20)) || "
               "CASE WHEN ABS(%1) % 10000 = 0 THEN '' "
               "ELSE '.' || RTRIM(SUBSTR(CAST(10000 + ABS(%1) % 10000 AS VARCHAR(20)), 2), '0') END)")
        .arg(v);
}

// The chosen drug's record: its default unit's prices, the stock in its base
// unit (of one room, or of all rooms) and the codes and names the bill lines
// read. Binds: the drug code, [the room,] the drug code.
QString chosenRecordSql(bool oneRoom)
{
    return QStringLiteral(
               "SELECT COALESCE(TRIM(C.ClassID) || '-' || TRIM(C.ClassName), '') AS Class, M.MediID, M.MediName, "
               "COALESCE(TRIM(U.UnitID) || '-' || TRIM(U.UnitName), '') AS Unit, M.Spec, "
               "COALESCE(P.SalePrice, 0) AS SalePrice, COALESCE(P.BatchPrice, 0) AS BatchPrice, "
               "COALESCE(P.BatchPrice1, 0) AS BatchPrice1, COALESCE(P.BatchPrice2, 0) AS BatchPrice2, "
               "COALESCE(BR.BaseRate, 0) AS BaseRate, M.BatchSale, M.BaseCostPrice, "
               "COALESCE(TRIM(F.FactoryID) || '-' || TRIM(F.FactoryName), '') AS Factory, M.IsBind, "
               "F.FactoryName AS factoryName, "
               "%1 || COALESCE(BU.UnitName, '') AS basestock, '' AS a, M.HelpWord2 AS helpword2 "
               "FROM MediInfo M "
               "LEFT JOIN MediUnit U ON U.UnitID = M.DefaultUnit "
               "LEFT JOIN MediClass C ON C.ClassID = M.ClassID "
               "LEFT JOIN MediPriceInfo P ON P.MediID = M.MediID AND P.UnitID = M.DefaultUnit "
               "LEFT JOIN Factory F ON F.FactoryID = M.FactID "
               "LEFT JOIN (SELECT MediID, CAST(SUM(BaseStock) AS BIGINT) AS basestock FROM vSelSumStock "
               "WHERE MediID = ?%2 GROUP BY MediID) VS ON VS.MediID = M.MediID "
               "LEFT JOIN baserate BR ON BR.MediId = M.MediID "
               "LEFT JOIN UnitConvertDetail BD ON BD.UnitConvertId = M.UnitConvertID AND BD.IsBase = 1 "
               "LEFT JOIN MediUnit BU ON BU.UnitID = BD.UnitID "
               "WHERE M.MediID = ?")
        .arg(stockText(QStringLiteral("COALESCE(VS.basestock, 0)")),
             oneRoom ? QStringLiteral(" AND StockID = ?") : QString());
}

ProcResult hsp_SelectMediInfo(Connection &c, QVariantList &args)
{
    // The second argument (0) is accepted as the callers send it; it selects nothing.
    const QString mediId = Procedures::argText(args, 0).trimmed();
    const QString room = roomOf(args, 2);
    QVariantList binds{mediId};
    if (!room.isEmpty())
        binds << room;
    binds << mediId;
    return ProcResult::withRows(c.query(chosenRecordSql(!room.isEmpty()), binds));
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

    const CmdParam mediId{QStringLiteral("MediID"), ParamType::Text, 20};
    DataEnv::addCommand({chosenMediCommand(), CmdKind::Select, chosenRecordSql(false), {mediId, mediId}, true});
}
