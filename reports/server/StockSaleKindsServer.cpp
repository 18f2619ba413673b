#include "StockSaleKindsServer.h"
#include "Connection.h"
#include "DbError.h"
#include "LossKindsServer.h"
#include "Migrations.h"
#include "Money.h"
#include "PrintLayoutServer.h"
#include "Procedures.h"
#include "ReportKinds.h"

#include <QHash>

namespace {
const char *const Levels[] = {"Min", "Base", "Max"};

QString levelName(int level)
{
    return QString::fromLatin1(Levels[level - 1]);
}

// The drug's names and codes every view and list of these kinds shows,
// joined on unique keys (the drug's joins are left joins where the caller
// reads only some columns, so the engines leave the unread ones out).
const char *const DrugJoins = R"SQL(
%4 JOIN MediInfo M ON M.MediID = %1
LEFT JOIN UnitConvertForm R ON R.UnitConvertID = M.UnitConvertID
LEFT JOIN Factory F ON F.FactoryID = M.FactID
LEFT JOIN MediType T ON T.TypeID = M.TypeID
LEFT JOIN MediClass C ON C.ClassID = M.ClassID
LEFT JOIN MediUnit U ON U.UnitID = M.%2UnitID
LEFT JOIN StockList SL ON SL.StockID = %3
)SQL";

QString drugJoins(const QString &mediId, const QString &level, const QString &stockId, bool leftJoin = false)
{
    return QString::fromUtf8(DrugJoins).arg(mediId, level, stockId, leftJoin ? QStringLiteral("LEFT") : QStringLiteral("INNER"));
}

// The columns of a sales kind's row before its stock and sums.
QString saleDrugColumns(bool wholesale, const QString &room, const QString &mediId)
{
    QString sql = QStringLiteral("COALESCE(SL.StockName, %1) AS \"库房\", %2 AS \"药品编码\", ").arg(room, mediId);
    if (!wholesale)
        sql += QStringLiteral("COALESCE(M.HelpWord2, '') AS \"店内码\", ");
    sql += QStringLiteral("M.MediName AS \"药品名称\", COALESCE(M.Spec, '') AS \"规格\", COALESCE(R.Name, '') AS \"转换规则\", "
                          "COALESCE(F.FactoryName, '') AS \"生产厂家\", COALESCE(T.TypeName, '') AS \"剂型\", ");
    if (wholesale)
        sql += QStringLiteral("COALESCE(C.ClassName, '') AS \"类别\", ");
    sql += QStringLiteral("COALESCE(U.UnitName, '') AS \"单位\"");
    return sql;
}

// A room's whole stock of a drug now, in the level's unit.
QString roomStock(const QString &level, const QString &room, const QString &mediId)
{
    return QStringLiteral("COALESCE((SELECT CAST(SUM(S.%1Convert) AS BIGINT) FROM Stock S WHERE S.StockID = %2 "
                          "AND S.MediID = %3), 0) AS \"当前库存\"")
        .arg(level, room, mediId);
}

QString viewName(bool wholesale, const QString &level)
{
    return (wholesale ? QStringLiteral("VBRowBatchSaleMediStockBy") : QStringLiteral("VBRowSaleMediStockBy")) + level;
}

// A column of the drug's own as a subquery: a view's reader that does not
// name it does not pay for it (a report summing the range's lines reads the
// names once a row of its result, not once a line).
QString drugValue(const QString &expr, const QString &mediId, const QString &join = QString())
{
    return QStringLiteral("COALESCE((SELECT %1 FROM MediInfo M %2 WHERE M.MediID = %3), '')").arg(expr, join, mediId);
}

// One row per line of a checked retail (or wholesale) sale: what it sold in
// the level's unit and, beside it, the room's whole stock of the drug now.
QString saleView(bool wholesale, int level)
{
    const QString L = levelName(level);
    const QString room = wholesale ? QStringLiteral("D.stockid") : QStringLiteral("D.StockID");
    const QString drug = QStringLiteral("D.MediID");
    QString sql = QStringLiteral("CREATE VIEW %1 AS\nSELECT %2 AS StockID, "
                                 "COALESCE((SELECT SL.StockName FROM StockList SL WHERE SL.StockID = %2), %2) AS \"库房\", "
                                 "D.MediID AS \"药品编码\", ")
                      .arg(viewName(wholesale, L), room);
    if (!wholesale)
        sql += drugValue(QStringLiteral("M.HelpWord2"), drug) + QStringLiteral(" AS \"店内码\", ");
    sql += drugValue(QStringLiteral("M.MediName"), drug) + QStringLiteral(" AS \"药品名称\", ")
           + drugValue(QStringLiteral("M.Spec"), drug) + QStringLiteral(" AS \"规格\", ")
           + drugValue(QStringLiteral("R.Name"), drug, QStringLiteral("INNER JOIN UnitConvertForm R ON R.UnitConvertID = M.UnitConvertID"))
           + QStringLiteral(" AS \"转换规则\", ")
           + drugValue(QStringLiteral("F.FactoryName"), drug, QStringLiteral("INNER JOIN Factory F ON F.FactoryID = M.FactID"))
           + QStringLiteral(" AS \"生产厂家\", ")
           + drugValue(QStringLiteral("T.TypeName"), drug, QStringLiteral("INNER JOIN MediType T ON T.TypeID = M.TypeID"))
           + QStringLiteral(" AS \"剂型\", ");
    if (wholesale)
        sql += drugValue(QStringLiteral("C.ClassName"), drug, QStringLiteral("INNER JOIN MediClass C ON C.ClassID = M.ClassID"))
               + QStringLiteral(" AS \"类别\", ");
    sql += drugValue(QStringLiteral("U.UnitName"), drug, QStringLiteral("INNER JOIN MediUnit U ON U.UnitID = M.%1UnitID").arg(L))
           + QStringLiteral(" AS \"单位\", ");
    sql += QStringLiteral("%1, D.%2Convert AS \"销售数量\", D.Amount AS \"销售金额\", %3 AS \"销售日期\"\n")
               .arg(roomStock(L, room, drug), L, wholesale ? QStringLiteral("H.CreateDate") : QStringLiteral("H.SaleTime"));
    sql += wholesale ? QStringLiteral("FROM BSFormDetail D\nINNER JOIN BSForm H ON H.BSFormNO = D.BSFormNO AND H.CheckerID <> '';\n")
                     : QStringLiteral("FROM SaleFormDetail D\nINNER JOIN SaleForm H ON H.SaleFormNo = D.SaleFormNo AND H.CheckerID <> '';\n");
    return sql;
}

QString schemaV1()
{
    QString sql;
    for (int level = 1; level <= 3; ++level)
        sql += saleView(false, level) + saleView(true, level);
    sql += QStringLiteral("CREATE INDEX IX_BSForm_RptSaleStock ON BSForm (CheckerID, CreateDate);\n"
                          "CREATE INDEX IX_StockBooking_RptOutTime ON StockBooking (BookTime);\n");
    return sql;
}

const QString DateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QDateTime rangeArg(const QVariantList &args, int i)
{
    const QString text = Procedures::argText(args, i).trimmed();
    const QDateTime d = QDateTime::fromString(text, DateTimeFormat);
    if (!d.isValid())
        throw DbError(QStringLiteral("日期“%1”无效。").arg(text));
    return d;
}

// Smallest units (stored) in one unit of the level of every packaging rule,
// multiplied up the ladder and each product rounded to four places as the
// stock ledger's packaging rule does it: the rule's PerUnit.
QString ladderPerUnit(int level)
{
    return QStringLiteral(
               "WITH RECURSIVE Ladder (RuleID, Lv, PerMin, IsBase) AS ("
               "SELECT UnitConvertId, CAST(Levels AS INTEGER), CAST(10000 AS BIGINT), CAST(IsBase AS INTEGER) "
               "FROM UnitConvertDetail WHERE Levels = 1 "
               "UNION ALL SELECT D.UnitConvertId, CAST(D.Levels AS INTEGER), CAST((L.PerMin * D.Quantity + 5000) / 10000 AS BIGINT), "
               "CAST(D.IsBase AS INTEGER) FROM Ladder L INNER JOIN UnitConvertDetail D "
               "ON D.UnitConvertId = L.RuleID AND D.Levels = L.Lv + 1), "
               "RulePer (RuleID, PerUnit) AS (SELECT RuleID, %1 FROM Ladder GROUP BY RuleID) ")
        .arg(level == 2 ? QStringLiteral("MAX(CASE WHEN IsBase = 1 THEN PerMin END)") : QStringLiteral("MAX(PerMin)"));
}

// A quantity in smallest units (`minQty`, a stored BIGINT: the server
// engine's SUM is a decimal and would not divide as integers) in the unit
// holding `per` of them, rounded half away from zero to four places.
QString levelFromMin(const QString &minQty, const QString &per)
{
    return QStringLiteral("CAST(CASE WHEN %1 >= 0 THEN (2 * %1 * 10000 + %2) / (2 * %2) "
                          "ELSE -((2 * -%1 * 10000 + %2) / (2 * %2)) END AS BIGINT)")
        .arg(minQty, per);
}

// The sales kinds: the range's sales summed per room and drug in smallest
// units, converted once to the level's unit (a sum of lines each converted
// and rounded drifts), then the drug's names and the room's stock once a
// row. The filter names the result's columns, so it runs over those rows.
RowSet salesRows(Connection &c, const ReportKinds::KindRequest &r, bool wholesale)
{
    const int level = StockSaleKindsServer::reportUnitLevel(c);
    const QString L = levelName(level);
    const QString room = QStringLiteral("q.StockID"), drug = QStringLiteral("q.\"药品编码\"");
    QString sold = QStringLiteral("q.\"销售数量\""), stock = roomStock(levelName(1), room, drug), perJoin;
    if (level != 1) {
        // The room's batches too: their smallest units summed, then converted.
        const QString f = QStringLiteral("COALESCE(NULLIF(P.PerUnit, 0), 10000)");
        sold = levelFromMin(QStringLiteral("q.\"销售数量\""), f) + QStringLiteral(" AS \"销售数量\"");
        stock = QStringLiteral("COALESCE((SELECT %1 FROM Stock S WHERE S.StockID = %2 AND S.MediID = %3), 0) AS \"当前库存\"")
                    .arg(levelFromMin(QStringLiteral("CAST(SUM(S.MinConvert) AS BIGINT)"), f), room, drug);
        perJoin = QStringLiteral(" LEFT JOIN RulePer P ON P.RuleID = M.UnitConvertID");
    }
    // A year's lines: compiling the statement costs the server more than it
    // saves, and the sums of every room and drug want more than the default
    // memory. Both hold for this report's read-only transaction only.
    if (c.engine() == Engine::Postgres && c.inTransaction())
        c.execScript(QStringLiteral("SET LOCAL jit = off; SET LOCAL work_mem = '64MB'"));
    ReportKinds::KindStatement s(r);
    s.text((level != 1 ? ladderPerUnit(level) : QString())
           + QStringLiteral("SELECT * FROM (SELECT %1, %2, %4, q.\"销售金额\" FROM (SELECT StockID, \"药品编码\", "
                            "CAST(SUM(\"销售数量\") AS BIGINT) AS \"销售数量\", CAST(SUM(\"销售金额\") AS BIGINT) AS \"销售金额\" "
                            "FROM %3 WHERE ")
                 .arg(saleDrugColumns(wholesale, room, drug), stock, viewName(wholesale, levelName(1)), sold))
        .range(QStringLiteral("销售日期"))
        .text(QStringLiteral(" GROUP BY StockID, \"药品编码\") AS q %1%2) AS r WHERE 1 = 1")
                  .arg(drugJoins(drug, L, room, true), perJoin))
        .filter();
    // The wholesale rows by class, the retail rows by room (the merged
    // columns), each in one order on both engines.
    const QString byRoom = ReportKinds::sameOrder(c, QStringLiteral("\"库房\""));
    if (wholesale)
        s.text(QStringLiteral(" ORDER BY %1, %2, \"药品编码\"").arg(ReportKinds::sameOrder(c, QStringLiteral("\"类别\"")), byRoom));
    else
        s.text(QStringLiteral(" ORDER BY %1, \"药品编码\"").arg(byRoom));
    return s.run(c);
}

// Smallest units in one unit of a level (1, 2, 3) of every packaging rule:
// the level quantities multiplied up to the base (2) or the last level (3),
// each product rounded to four places as the stock ledger rounds it.
QHash<QString, Money> minPerLevel(Connection &c, int level)
{
    QHash<QString, Money> out;
    if (level == 1)
        return out;
    const RowSet rs = c.query(QStringLiteral("SELECT UnitConvertId, Levels, Quantity, IsBase FROM UnitConvertDetail "
                                             "ORDER BY UnitConvertId, Levels"));
    QString rule;
    Money product = Money::fromInt(1);
    bool done = false;
    for (int r = 0; r < rs.count(); ++r) {
        const QString id = rs.value(r, 0).toString();
        if (id != rule) {
            rule = id;
            product = Money::fromInt(1);
            done = false;
        }
        if (done)
            continue;
        if (rs.value(r, 1).toInt() > 1)
            product = product * Money::fromStored(rs.value(r, 2));
        out.insert(id, product);
        if (level == 2 && rs.value(r, 3).toInt() == 1)
            done = true;
    }
    return out;
}

// Which stock bookings are a quantity out: sales, losses and, for a room of
// its own, the transfers out of it (between rooms stock only moves).
const char *const RoomOutKinds = "4, 5, 10, 12";
const char *const StoreOutKinds = "5, 10, 12";

// The planning rows of a room and drug (491) or of a drug over every room (494).
RowSet plan(Connection &c, bool perRoom, const QDateTime &start, const QDateTime &end, int minDays)
{
    const int level = StockSaleKindsServer::reportUnitLevel(c);
    const QString L = levelName(level);
    const QString key = perRoom ? QStringLiteral("StockID, MediID") : QStringLiteral("MediID");
    const QString sql =
        QStringLiteral("SELECT %1M.MediID AS MediID, COALESCE(M.LMediName, '') AS GenericName, M.MediName AS MediName, "
                       "COALESCE(T.TypeName, '') AS TypeName, COALESCE(M.Spec, '') AS Spec, COALESCE(U.UnitName, '') AS UnitName, "
                       "COALESCE(F.FactoryName, '') AS FactoryName, COALESCE(R.Name, '') AS RuleName, "
                       "COALESCE(M.UnitConvertID, '') AS RuleID, S.MinQ AS MinQ, "
                       "COALESCE(O.OutMin, 0) AS OutMin, M.%2CostPrice AS Cost "
                       "FROM (SELECT %3, CAST(SUM(MinConvert) AS BIGINT) AS MinQ "
                       "FROM Stock GROUP BY %3) S "
                       "LEFT JOIN (SELECT %3, CAST(SUM(-MinQuan) AS BIGINT) AS OutMin FROM StockBooking "
                       "WHERE BookTime >= ? AND BookTime < ? AND MinQuan < 0 AND BillKind IN (%4) GROUP BY %3) O "
                       "ON O.MediID = S.MediID%5 %6 ORDER BY %7S.MediID")
            .arg(perRoom ? QStringLiteral("COALESCE(SL.StockName, S.StockID) AS Room, ") : QString(), L, key,
                 QString::fromLatin1(perRoom ? RoomOutKinds : StoreOutKinds),
                 perRoom ? QStringLiteral(" AND O.StockID = S.StockID") : QString(),
                 drugJoins(QStringLiteral("S.MediID"), L, perRoom ? QStringLiteral("S.StockID") : QStringLiteral("''")),
                 perRoom ? QStringLiteral("S.StockID, ") : QString());
    const RowSet rs = c.query(sql, {start, ReportKinds::afterEndSecond(end)});
    const QHash<QString, Money> perUnit = minPerLevel(c, level);
    const qint64 rangeDays = std::max<qint64>(1, start.date().daysTo(end.date()) + 1);

    QStringList columns;
    if (perRoom)
        columns << QStringLiteral("库房");
    columns << QStringLiteral("药品编码") << QStringLiteral("通用名称") << QStringLiteral("药品名称") << QStringLiteral("剂型")
            << QStringLiteral("规格") << QStringLiteral("单位") << QStringLiteral("生产厂家") << QStringLiteral("转换规则")
            << QStringLiteral("当前库存") << QStringLiteral("出库数量") << QStringLiteral("可出天数") << QStringLiteral("拟购数量")
            << QStringLiteral("供货价") << QStringLiteral("金额");
    QVector<QVector<QVariant>> rows;
    for (int r = 0; r < rs.count(); ++r) {
        const Money minStock = Money::fromStored(rs.value(r, QStringLiteral("MinQ")));
        const Money outMin = Money::fromStored(rs.value(r, QStringLiteral("OutMin")));
        const Money factor = perUnit.value(rs.value(r, QStringLiteral("RuleID")).toString(), Money::fromInt(1));
        // Stock and out in smallest units, each converted once.
        const Money stock = factor > Money() ? minStock / factor : minStock;
        const Money out = factor > Money() ? outMin / factor : outMin;
        QVariant days;   // empty: nothing went out, the stock is not used up
        if (outMin > Money())
            days = minStock > Money() ? qlonglong((__int128(minStock.raw()) * rangeDays) / outMin.raw()) : qlonglong(0);
        if (minDays > 0 && !days.isNull() && days.toLongLong() < minDays)
            continue;
        const Money buy = out > stock ? out - stock : Money();
        const Money cost = Money::fromStored(rs.value(r, QStringLiteral("Cost")));
        QVector<QVariant> row;
        if (perRoom)
            row << rs.value(r, QStringLiteral("Room"));
        for (const char *name : {"MediID", "GenericName", "MediName", "TypeName", "Spec", "UnitName", "FactoryName", "RuleName"})
            row << rs.value(r, QString::fromLatin1(name));
        row << stock.toStored() << out.toStored() << days << buy.toStored() << cost.toStored()
            << Money::lineAmount(cost, buy).toStored();
        rows << row;
    }
    return RowSet(columns, rows);
}

ProcFn planProcedure(bool perRoom)
{
    return [perRoom](Connection &c, QVariantList &args) {
        const int days = args.size() > 2 ? Procedures::argInt(args, 2) : 0;
        if (days < 0)
            throw DbError(QStringLiteral("天数不能小于0。"));
        return ProcResult::withRows(plan(c, perRoom, rangeArg(args, 0), rangeArg(args, 1), days));
    };
}

// hsp_RptzxmediByDetail(start, end): the stock of every room and drug that
// no checked retail or wholesale sale of the range touched.
ProcResult hsp_RptzxmediByDetail(Connection &c, QVariantList &args)
{
    const QDateTime start = rangeArg(args, 0);
    const QDateTime before = ReportKinds::afterEndSecond(rangeArg(args, 1));
    const int level = StockSaleKindsServer::reportUnitLevel(c);
    const QString L = levelName(level);
    // The stock in smallest units here, converted once below.
    const RowSet rs = c.query(
        QStringLiteral("SELECT S.StockID AS \"库房编号\", COALESCE(SL.StockName, '') AS \"库房名称\", S.MediID AS \"药品编码\", "
                       "M.MediName AS \"药品名称\", COALESCE(T.TypeName, '') AS \"药品剂型\", COALESCE(M.Spec, '') AS \"规格\", "
                       "COALESCE(U.UnitName, '') AS \"单位\", COALESCE(F.FactoryName, '') AS \"生产厂家\", "
                       "S.MinQ AS \"库存数量\", M.%1CostPrice AS \"成本价\", COALESCE(M.UnitConvertID, '') AS RuleID "
                       "FROM (SELECT StockID, MediID, CAST(SUM(MinConvert) AS BIGINT) AS MinQ FROM Stock "
                       "GROUP BY StockID, MediID HAVING SUM(MinConvert) > 0) S %2"
                       "WHERE NOT EXISTS (SELECT 1 FROM SaleFormDetail D INNER JOIN SaleForm H ON H.SaleFormNo = D.SaleFormNo "
                       "WHERE D.StockID = S.StockID AND D.MediID = S.MediID AND H.CheckerID <> '' "
                       "AND H.SaleTime >= ? AND H.SaleTime < ?) "
                       "AND NOT EXISTS (SELECT 1 FROM BSFormDetail D INNER JOIN BSForm H ON H.BSFormNO = D.BSFormNO "
                       "WHERE D.stockid = S.StockID AND D.MediID = S.MediID AND H.CheckerID <> '' "
                       "AND H.CreateDate >= ? AND H.CreateDate < ?) "
                       "ORDER BY S.StockID, S.MediID")
            .arg(L, drugJoins(QStringLiteral("S.MediID"), L, QStringLiteral("S.StockID"))),
        {start, before, start, before});
    const QHash<QString, Money> perUnit = minPerLevel(c, level);
    QStringList columns = rs.columns();
    columns.removeLast();   // the rule
    columns << QStringLiteral("成本金额");
    const int qtyCol = int(columns.indexOf(QStringLiteral("库存数量")));
    QVector<QVector<QVariant>> rows;
    rows.reserve(rs.count());
    for (int r = 0; r < rs.count(); ++r) {
        QVector<QVariant> row = rs.row(r);
        const Money factor = perUnit.value(row.takeLast().toString(), Money::fromInt(1));
        const Money minQty = Money::fromStored(row.at(qtyCol));
        const Money qty = factor > Money() ? minQty / factor : minQty;
        row[qtyCol] = qty.toStored();
        row << Money::lineAmount(Money::fromStored(rs.value(r, QStringLiteral("成本价"))), qty).toStored();
        rows << row;
    }
    return ProcResult::withRows(RowSet(columns, rows));
}

using Col = PrintLayoutServer::DeliveredColumn;
struct Layout {
    const char *name;
    std::vector<Col> cols;
};

void seedLayouts(Connection &c)
{
    const std::vector<Col> planCols{
        {"药品编码", 1000, 'L', 'S'}, {"通用名称", 1400, 'L', 'Y'}, {"药品名称", 1600, 'L', 'S'}, {"剂型", 600, 'L', 'N'},
        {"规格", 900, 'L', 'Y'},      {"单位", 500, 'C', 'Y'},      {"生产厂家", 1400, 'L', 'Y'}, {"转换规则", 1200, 'L', 'N'},
        {"当前库存", 900, 'R', 'Y'},  {"出库数量", 900, 'R', 'Y'},  {"可出天数", 800, 'R', 'Y'},  {"拟购数量", 900, 'R', 'Y'},
        {"供货价", 800, 'R', 'Y'},    {"金额", 900, 'R', 'Y'}};
    std::vector<Col> roomPlan{{"库房", 900, 'L', 'Y'}};
    roomPlan.insert(roomPlan.end(), planCols.begin(), planCols.end());
    const Layout layouts[] = {
        {"零售药品库存报表",
         {{"库房", 900, 'L', 'Y'}, {"药品编码", 1000, 'L', 'S'}, {"店内码", 900, 'L', 'N'}, {"药品名称", 1600, 'L', 'S'},
          {"规格", 900, 'L', 'Y'}, {"转换规则", 1200, 'L', 'N'}, {"生产厂家", 1400, 'L', 'Y'}, {"剂型", 600, 'L', 'N'},
          {"单位", 500, 'C', 'Y'}, {"当前库存", 900, 'R', 'Y'}, {"销售数量", 900, 'R', 'Y'}, {"销售金额", 1000, 'R', 'S'}}},
        {"批售药品库存报表",
         {{"库房", 900, 'L', 'Y'}, {"药品编码", 1000, 'L', 'S'}, {"药品名称", 1600, 'L', 'S'}, {"规格", 900, 'L', 'Y'},
          {"转换规则", 1200, 'L', 'N'}, {"生产厂家", 1400, 'L', 'Y'}, {"剂型", 600, 'L', 'N'}, {"类别", 900, 'L', 'Y'},
          {"单位", 500, 'C', 'Y'}, {"当前库存", 900, 'R', 'Y'}, {"销售数量", 900, 'R', 'Y'}, {"销售金额", 1000, 'R', 'S'}}},
        {"调拨药品库存报表", roomPlan},
        {"药品采购计划明细报表", planCols},
        {"滞销药品库存明细报表",
         {{"库房编号", 800, 'L', 'Y'}, {"库房名称", 1000, 'L', 'Y'}, {"药品编码", 1000, 'L', 'S'}, {"药品名称", 1600, 'L', 'S'},
          {"药品剂型", 600, 'L', 'N'}, {"规格", 900, 'L', 'Y'}, {"单位", 500, 'C', 'Y'}, {"生产厂家", 1400, 'L', 'Y'},
          {"库存数量", 900, 'R', 'S'}, {"成本价", 800, 'R', 'Y'}, {"成本金额", 1000, 'R', 'Y'}}},
    };
    for (const Layout &l : layouts) {
        const QString name = QString::fromUtf8(l.name);
        if (c.scalar(QStringLiteral("SELECT RptName FROM FormatRptStyle WHERE RptName = ?"), {name}).isValid()
            || c.scalar(QStringLiteral("SELECT RptName FROM formatrpt WHERE RptName = ?"), {name}).isValid())
            continue;
        PrintLayoutServer::writeLayoutRows(c, name, l.cols);
    }
}

ReportKinds::KindQuery byProcedure(const QString &name)
{
    return [name](Connection &c, const ReportKinds::KindRequest &r) {
        QVariantList args{r.start.toString(DateTimeFormat), r.end.toString(DateTimeFormat)};
        return Procedures::call(c, name, args).rows;
    };
}

const QStringList SalesMoney{QStringLiteral("当前库存"), QStringLiteral("销售数量"), QStringLiteral("销售金额")};
const QStringList PlanMoney{QStringLiteral("当前库存"), QStringLiteral("出库数量"), QStringLiteral("拟购数量"),
                            QStringLiteral("供货价"), QStringLiteral("金额")};
const QStringList SlowMoney{QStringLiteral("库存数量"), QStringLiteral("成本价"), QStringLiteral("成本金额")};

void defineKinds()
{
    using ReportKinds::KindDefinition;
    using ReportKinds::RangeRule;
    ReportKinds::define(492, KindDefinition{[](Connection &c, const ReportKinds::KindRequest &r) { return salesRows(c, r, false); },
                                            SalesMoney, RangeRule::DateTime, QStringLiteral("RptLSaleSearchStock"),
                                            QStringLiteral("零售药品库存报表")});
    // Whole days, the last one included.
    ReportKinds::define(490, KindDefinition{[](Connection &c, const ReportKinds::KindRequest &r) { return salesRows(c, r, true); },
                                            SalesMoney, RangeRule::WholeDays, QStringLiteral("RptSaleSearchStock"),
                                            QStringLiteral("批售药品库存报表")});
    ReportKinds::define(491, KindDefinition{byProcedure(QStringLiteral("Lsp_BrowTransmedistock")), PlanMoney,
                                            RangeRule::DateTime, QStringLiteral("RptTransSearchStock"),
                                            QStringLiteral("调拨药品库存报表")});
    ReportKinds::define(494, KindDefinition{byProcedure(QStringLiteral("Lsp_BrowBuyGoodsReport")), PlanMoney,
                                            RangeRule::DateTime, QStringLiteral("RptMediBuyPlan"),
                                            QStringLiteral("药品采购计划明细报表")});
    ReportKinds::define(493, KindDefinition{byProcedure(QStringLiteral("hsp_RptzxmediByDetail")), SlowMoney,
                                            RangeRule::DateTime, QStringLiteral("RptZxMediStock"),
                                            QStringLiteral("滞销药品库存明细报表")});
}
}

int StockSaleKindsServer::reportUnitLevel(Connection &c)
{
    const QVariant v = c.scalar(QStringLiteral("SELECT ReportUnitLevel FROM SysInfo"));
    const int level = v.isValid() && !v.isNull() ? v.toInt() : 2;
    return level >= 1 && level <= 3 ? level : 2;
}

RowSet StockSaleKindsServer::planRows(Connection &c, int kind, const QDateTime &start, const QDateTime &end, int minDays)
{
    if (kind != 491 && kind != 494)
        throw DbError(QStringLiteral("报表信息错误！！"));
    RowSet rows;
    LossKindsServer::readSnapshot(c, [&] {
        QVariantList args{start.toString(DateTimeFormat), end.toString(DateTimeFormat), minDays};
        rows = Procedures::call(c, kind == 491 ? QStringLiteral("Lsp_BrowTransmedistock") : QStringLiteral("Lsp_BrowBuyGoodsReport"),
                                args)
                   .rows;
    });
    return rows;
}

void StockSaleKindsServer::registerAll()
{
    Migrations::add(QStringLiteral("rptstocksale"), 1, schemaV1());
    Migrations::add(QStringLiteral("rptstocksale"), 2, seedLayouts);
    // Every booking a bill writes is one more entry in each index of the
    // bookings. The stock kinds' index (bill kind, time, ...) serves the
    // range of outgoing kinds read here, so the time index goes.
    Migrations::add(QStringLiteral("rptstocksale"), 3, QStringLiteral("DROP INDEX IF EXISTS IX_StockBooking_RptOutTime;"));
    Procedures::add(QStringLiteral("Lsp_BrowTransmedistock"), planProcedure(true));
    Procedures::add(QStringLiteral("Lsp_BrowBuyGoodsReport"), planProcedure(false));
    Procedures::add(QStringLiteral("hsp_RptzxmediByDetail"), hsp_RptzxmediByDetail);
    defineKinds();
}
