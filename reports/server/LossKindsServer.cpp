/*
 * Serves the loss and overflow reports over the lines of checked bills, either summed per room or
 * listed per bill. One table of kinds drives the views, the named procedures, the seeded print
 * layouts and the kind definitions. A screen request passes through the kind's definition to its
 * procedure by name, which reads the kind's view for the range. A grouped print-out skips the
 * procedure and reads the same view twice inside one snapshot, so its groups and lines agree.
 * Nothing is served until the registration at the end has run.
 */
#include "LossKindsServer.h"
#include "Connection.h"
#include "DbError.h"
#include "Migrations.h"
#include "PrintLayoutServer.h"
#include "Procedures.h"
#include "ReportKinds.h"

#include <QHash>

namespace {
// One row per line of a checked loss (TypeID 0) or overflow (TypeID 1) bill.
// 时间 is the bill's date and time; quantities and prices are stored counts,
// the amount the line's cost rounded to the fen, half away from zero, as the
// bill's own print-out rounds it.
QString lineView(const char *name, int type)
{
    // Price and quantity are both ten-thousandths, so their product carries eight decimals;
    // dividing by 1000000 leaves whole fen, and times 100 returns to ten-thousandths. For 2.5 at
    // 1.23, 25000 * 12300 = 307500000, plus 500000 and divided gives 308, stored as 30800 (3.08).
    // The negative branch negates first because integer division truncates toward zero. A missing
    // room, unit, factory or class still leaves the line in place, while a line whose drug is not
    // in MediInfo drops out.
    return QStringLiteral(R"SQL(
CREATE VIEW %1 AS
SELECT L.StockID AS "库房编码", COALESCE(S.StockName, '') AS "库房名称", L.FormNo AS "单据号",
       L.CreateDate AS "时间", D.MediID AS "药品编码", M.MediName AS "药品名称", D.BatchNo AS "批号",
       COALESCE(U.UnitName, D.UnitID) AS "单位", D.Quantity AS "数量", D.CostPrice AS "成本价",
       (CASE WHEN D.CostPrice * D.Quantity < 0 THEN -((-(D.CostPrice * D.Quantity) + 500000) / 1000000)
             ELSE (D.CostPrice * D.Quantity + 500000) / 1000000 END) * 100 AS "小计金额",
       COALESCE(M.Spec, '') AS "规格", COALESCE(F.FactoryName, '') AS "生产厂商",
       COALESCE(C.ClassName, '') AS "药品类别", D.Seq AS Seq
FROM LossFormDetail D
INNER JOIN LossForm L ON L.FormNo = D.FormNo AND L.TypeID = %2 AND L.CheckerID <> ''
INNER JOIN MediInfo M ON M.MediID = D.MediID
LEFT JOIN StockList S ON S.StockID = L.StockID
LEFT JOIN MediUnit U ON U.UnitID = D.UnitID
LEFT JOIN Factory F ON F.FactoryID = M.FactID
LEFT JOIN MediClass C ON C.ClassID = M.ClassID;
)SQL")
        .arg(QString::fromLatin1(name))
        .arg(type);
}

QString schemaV1()
{
    // The total and detail views of a type have the same body and differ in name only; the summing
    // happens in the query over them. The index serves the date range that those queries put on
    // 时间, which is CreateDate underneath.
    return lineView("VLossTotal", 0) + lineView("VLossDetail", 0) + lineView("VLossAddTotal", 1)
           + lineView("VLossAddDetail", 1)
           + QStringLiteral("CREATE INDEX IX_LossForm_RptLossTime ON LossForm (CreateDate);\n");
}

// One report kind and everything looked up by it. The procedure name is both the key it is
// registered under and the key that leads back to this row, so it must be unique, as must the kind
// number.
struct LossKind {
    int kind;
    const char *view;
    const char *procedure;
    bool byBill;            // summed per room (false) or listed per bill
    const char *designer;
    const char *layoutName;
};
const LossKind Kinds[] = {
    {40, "VLossTotal", "RptLossTotal", false, "RptDJLossFormCopyTotal", "报损汇总报表(按库房汇总)"},
    {49, "VLossAddTotal", "RptAddTotal", false, "RptDJLossFormCopyTotal", "升溢汇总报表(按库房汇总)"},
    {400, "VLossDetail", "Lsp_BrowLoss", true, "RptDJLossFormCopyDetail", "报损明细报表(按单据汇总)"},
    {48, "VLossAddDetail", "Lsp_AddLoss", true, "RptDJLossFormCopyDetail", "升溢明细报表(按单据汇总)"},
};

const LossKind *lossKind(int kind)
{
    for (const LossKind &k : Kinds)
        if (k.kind == kind)
            return &k;
    return nullptr;
}

// Throws where the lookup by number returns null: the caller needs a row, and a name outside the
// table has no view to read.
const LossKind &byProcedure(const QString &name)
{
    for (const LossKind &k : Kinds)
        if (name == QLatin1String(k.procedure))
            return k;
    throw DbError(QStringLiteral("存储过程“%1”不存在。").arg(name));
}

// The screen rows of a kind: per room, drug and unit summed (lines of
// different units are not added up), or every line of each bill.
RowSet screenRows(Connection &c, const LossKind &k, const QDateTime &start, const QDateTime &end)
{
    const QString view = QString::fromLatin1(k.view);
    // The upper bound is exclusive, so a bill written during the end's last second still falls
    // inside the range.
    const QDateTime before = ReportKinds::afterEndSecond(end);
    if (k.byBill)
        return c.query(QStringLiteral("SELECT \"库房编码\", \"库房名称\", \"单据号\", \"时间\", \"药品编码\", \"药品名称\", "
                                      "\"生产厂商\" AS \"生产厂家\", \"药品类别\", \"批号\", \"规格\", \"单位\", \"数量\", "
                                      "\"成本价\", \"小计金额\" FROM %1 WHERE \"时间\" >= ? AND \"时间\" < ? "
                                      "ORDER BY \"库房编码\", \"单据号\", Seq")
                           .arg(view),
                       {start, before});
    // The amounts summed are already rounded line by line: two lines of 0.005 count as 0.01 each
    // and give 0.02, not 0.01. The casts keep the sums whole stored counts on engines such as
    // PostgreSQL, where summing BIGINT yields a decimal type.
    return c.query(QStringLiteral("SELECT \"库房编码\", \"库房名称\", \"药品编码\", \"药品名称\", \"生产厂商\" AS \"生产厂家\", "
                                  "\"药品类别\", \"规格\", \"单位\", CAST(SUM(\"数量\") AS BIGINT) AS \"数量\", "
                                  "CAST(SUM(\"小计金额\") AS BIGINT) AS \"小计金额\" FROM %1 "
                                  "WHERE \"时间\" >= ? AND \"时间\" < ? "
                                  "GROUP BY \"库房编码\", \"库房名称\", \"药品编码\", \"药品名称\", \"生产厂商\", "
                                  "\"药品类别\", \"规格\", \"单位\" ORDER BY \"库房编码\", \"药品编码\", \"单位\"")
                       .arg(view),
                   {start, before});
}

// Takes a range bound either as a date-time value or as text in the exact form yyyy-MM-dd
// HH:mm:ss. Text with the date alone, such as 2024-03-01, does not parse and raises DbError rather
// than running an unintended range.
QDateTime rangeArg(const QVariantList &args, int i)
{
    const QVariant v = args.value(i);
    if (v.metaType().id() == QMetaType::QDateTime && v.toDateTime().isValid())
        return v.toDateTime();
    const QString text = Procedures::argText(args, i).trimmed();
    const QDateTime d = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!d.isValid())
        throw DbError(QStringLiteral("日期“%1”无效。").arg(text));
    return d;
}

ProcFn procedure(const char *name)
{
    const QString n = QString::fromLatin1(name);
    // The name is captured as its own string and resolved to its table row on each call; the
    // arguments are start, then end.
    return [n](Connection &c, QVariantList &args) {
        return ProcResult::withRows(screenRows(c, byProcedure(n), rangeArg(args, 0), rangeArg(args, 1)));
    };
}

using Col = PrintLayoutServer::DeliveredColumn;

void seedLayouts(Connection &c)
{
    // These names must match the column aliases of the views, since the grouped print-out hands on
    // the view's own columns. That is why it says 生产厂商 here and not 生产厂家, the alias of the screen
    // rows.
    const std::vector<Col> lines{{"药品编码", 1100, 'L', 'S'}, {"药品名称", 1800, 'L', 'S'}, {"批号", 1000, 'L', 'Y'},
                                 {"单位", 500, 'C', 'Y'},      {"数量", 900, 'R', 'Y'},      {"小计金额", 1100, 'R', 'S'},
                                 {"规格", 1000, 'L', 'Y'},     {"生产厂商", 1600, 'L', 'Y'}, {"药品类别", 1000, 'L', 'N'}};
    for (const LossKind &k : Kinds) {
        const QString name = QString::fromUtf8(k.layoutName);
        // A name already present in either table is left alone, so existing layout rows are
        // neither overwritten nor doubled; the other kinds are still seeded.
        if (c.scalar(QStringLiteral("SELECT RptName FROM FormatRptStyle WHERE RptName = ?"), {name}).isValid()
            || c.scalar(QStringLiteral("SELECT RptName FROM formatrpt WHERE RptName = ?"), {name}).isValid())
            continue;
        std::vector<Col> cols;
        // Only the per-bill layouts need the room as a column; in the per-room ones it is already
        // the group key.
        if (k.byBill)
            cols.push_back({"库房编码", 900, 'L', 'Y'});
        cols.insert(cols.end(), lines.begin(), lines.end());
        PrintLayoutServer::writeLayoutRows(c, name, cols);
    }
}

void defineKinds()
{
    for (const LossKind &k : Kinds) {
        const QString proc = QString::fromLatin1(k.procedure);
        ReportKinds::define(k.kind, ReportKinds::KindDefinition{
                                        [proc](Connection &c, const ReportKinds::KindRequest &r) {
                                            // The procedure takes its range as text, in the one
                                            // format that rangeArg parses. Fractions of a second
                                            // are lost here, and screenRows extends the end to
                                            // cover its whole second again.
                                            QVariantList args{r.start.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                                              r.end.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))};
                                            return Procedures::call(c, proc, args).rows;
                                        },
                                        LossKindsServer::moneyColumns(), ReportKinds::RangeRule::DateTime,
                                        QString::fromLatin1(k.designer), QString::fromUtf8(k.layoutName)});
    }
}
}

QStringList LossKindsServer::moneyColumns()
{
    // Quantities are listed too, because they are stored counts like the prices. All kinds share
    // the list, although the summed ones return no 成本价 column.
    return {QStringLiteral("数量"), QStringLiteral("成本价"), QStringLiteral("小计金额")};
}

QString LossKindsServer::designerOf(int kind)
{
    const LossKind *k = lossKind(kind);
    return k ? QString::fromLatin1(k->designer) : QString();
}

QString LossKindsServer::layoutNameOf(int kind)
{
    const LossKind *k = lossKind(kind);
    return k ? QString::fromUtf8(k->layoutName) : QString();
}

// Returns the range's view lines sorted into groups, by bill number for the per-bill kinds and by
// room code for the others, along with the number of groups. Unlike the two name lookups above,
// which return an empty string, an unknown kind throws here.
LossKindsServer::GroupedLines LossKindsServer::groupedLines(Connection &c, int kind, const QDateTime &start,
                                                            const QDateTime &end)
{
    const LossKind *k = lossKind(kind);
    if (!k)
        throw DbError(QStringLiteral("报表信息错误！！"));
    GroupedLines out;
    out.groupKey = k->byBill ? QStringLiteral("单据号") : QStringLiteral("库房编码");
    const QString view = QString::fromLatin1(k->view);
    const QString key = Dialect::quoteIdent(out.groupKey);
    const QDateTime before = ReportKinds::afterEndSecond(end);
    LossKindsServer::readSnapshot(c, [&] {
        // The groups of the range, and the range's lines only: a line of
        // another date never comes under a group nor into a total.
        const RowSet keys = c.query(QStringLiteral("SELECT DISTINCT %1 FROM %2 WHERE \"时间\" >= ? AND \"时间\" < ? ORDER BY %1")
                                        .arg(key, view),
                                    {start, before});
        // The placeholders are filled by number, not by position, so %2 takes the view although it
        // comes first in the text.
        const RowSet lines = c.query(QStringLiteral("SELECT * FROM %2 WHERE \"时间\" >= ? AND \"时间\" < ? "
                                                    "ORDER BY %1, \"时间\", \"单据号\", Seq")
                                         .arg(key, view),
                                     {start, before});
        // Lines are bucketed by key and then appended in the order of the key query. Appending
        // keeps each bucket in the line query's order, so keys A, B with lines A1, A2, B1 give
        // those three lines and two groups.
        QHash<QString, QVector<QVector<QVariant>>> byKey;
        const int keyCol = int(lines.columns().indexOf(out.groupKey));
        for (int r = 0; r < lines.count(); ++r)
            byKey[lines.row(r).value(keyCol).toString()] << lines.row(r);
        QVector<QVector<QVariant>> ordered;
        for (int g = 0; g < keys.count(); ++g) {
            const auto it = byKey.constFind(keys.value(g, 0).toString());
            if (it == byKey.constEnd())
                continue;
            ordered += *it;
            ++out.groups;
        }
        out.lines = RowSet(lines.columns(), ordered);
    });
    return out;
}

void LossKindsServer::readSnapshot(Connection &c, const std::function<void()> &reads)
{
    // The snapshot must be a named local: it then lives until the reads are done and is released
    // even if they throw. An unnamed temporary would end before the first read.
    ReportKinds::ReadSnapshot snapshot(c);
    reads();
}

void LossKindsServer::registerAll()
{
    // Version 1 creates the views and the index, version 2 seeds the layouts. The kind definitions
    // call the procedures by name, so both registrations must be in place before a report is
    // requested.
    Migrations::add(QStringLiteral("rptloss"), 1, schemaV1());
    Migrations::add(QStringLiteral("rptloss"), 2, seedLayouts);
    for (const LossKind &k : Kinds)
        Procedures::add(QString::fromLatin1(k.procedure), procedure(k.procedure));
    defineKinds();
}
