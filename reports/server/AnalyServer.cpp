#include "AnalyServer.h"
#include "DataEnv.h"
#include "DbError.h"
#include "Money.h"
#include "Procedures.h"
#include "ReportKinds.h"
#include "SoldCost.h"

#include <QHash>

namespace {
// One source of lines: its header and line tables, the header's time column,
// the sale amount and the sign; its cost is the one rule of SoldCost.
struct Source {
    const char *tables;
    const char *time;
    SoldCost::Side side;
    const char *sale;
    bool wholesale;
    bool isReturn;
};

const Source Sources[] = {
    {"SaleForm F INNER JOIN SaleFormDetail D ON D.SaleFormNo = F.SaleFormNo", "F.SaleTime", SoldCost::RetailSale,
     "D.Amount", false, false},
    {"SaleTHForm F INNER JOIN SaleTHFormDetail D ON D.SaleTHFormNo = F.SaleTHFormNo", "F.THTime", SoldCost::RetailReturn,
     "D.Amount", false, true},
    {"BSForm F INNER JOIN BSFormDetail D ON D.BSFormNO = F.BSFormNO", "F.CreateDate", SoldCost::WholesaleSale, "D.Amount",
     true, false},
    {"BTForm F INNER JOIN BTFormDetail D ON D.BTFormNO = F.BTFormNO", "F.CreateDate", SoldCost::WholesaleReturn,
     "D.THMoney", true, true},
};

QString keyOf(AnalyServer::By by, const Source &s)
{
    switch (by) {
    case AnalyServer::By::Class:
        return QStringLiteral("COALESCE(M.ClassID, '')");
    case AnalyServer::By::MediType:
        return QStringLiteral("COALESCE(M.TypeID, '')");
    case AnalyServer::By::Channel:
        return s.wholesale ? QStringLiteral("'BS'") : QStringLiteral("'LS'");
    case AnalyServer::By::Total:
        break;
    }
    return QStringLiteral("''");
}

QDateTime argDate(const QVariantList &args, int i, const char *name)
{
    const QDateTime d = i < args.size() ? args.at(i).toDateTime() : QDateTime();
    if (!d.isValid())
        throw DbError(QStringLiteral("参数 %1 不是有效的日期。").arg(QLatin1String(name)));
    return d;
}

const QStringList MoneyCols{QStringLiteral("CostMoney"), QStringLiteral("SaleMoney")};

// Names of the keys (class or type) in one read of the small table.
QHash<QString, QString> names(Connection &c, const QString &sql)
{
    QHash<QString, QString> out;
    const RowSet rs = c.query(sql);
    for (int i = 0; i < rs.count(); ++i)
        out.insert(rs.value(i, 0).toString(), rs.value(i, 1).toString());
    return out;
}

// Rows of name, CostMoney and SaleMoney per key; a key without a name row
// shows its code.
ProcResult byName(Connection &c, QVariantList &args, AnalyServer::By by, const QString &namesSql, const QString &nameCol)
{
    // The end second counts whole, as in the profit reports.
    const RowSet rs = AnalyServer::sums(c, by, argDate(args, 0, "BeginDate"),
                                        ReportKinds::afterEndSecond(argDate(args, 1, "EndDate")), AnalyServer::End::Excluded);
    const QHash<QString, QString> name = names(c, namesSql);
    QVector<QVector<QVariant>> rows;
    for (int i = 0; i < rs.count(); ++i) {
        const QString key = rs.text(i, QStringLiteral("K"));
        rows.push_back({name.value(key, key), rs.value(i, QStringLiteral("CostMoney")), rs.value(i, QStringLiteral("SaleMoney"))});
    }
    return ProcResult::withRows(RowSet({nameCol, MoneyCols[0], MoneyCols[1]}, rows));
}

// hsp_RptAnalyMonByClass(@BeginDate, @EndDate): one row per drug class.
ProcResult hsp_RptAnalyMonByClass(Connection &c, QVariantList &args)
{
    return byName(c, args, AnalyServer::By::Class, QStringLiteral("SELECT ClassID, ClassName FROM MediClass"),
                  QStringLiteral("ClassName"));
}

// hsp_RptAnalyMonByMediType(@BeginDate, @EndDate): one row per drug type.
ProcResult hsp_RptAnalyMonByMediType(Connection &c, QVariantList &args)
{
    return byName(c, args, AnalyServer::By::MediType, QStringLiteral("SELECT TypeID, TypeName FROM MediType"),
                  QStringLiteral("TypeName"));
}

// hsp_RptAnalyMonByBatchSale(@BeginDate, @EndDate): one row, retail
// (CostMoney, SaleMoney) beside wholesale (bsCostMoney, bsMoney); no row when
// neither sold in the range.
ProcResult hsp_RptAnalyMonByBatchSale(Connection &c, QVariantList &args)
{
    const RowSet rs = AnalyServer::sums(c, AnalyServer::By::Channel, argDate(args, 0, "BeginDate"),
                                        ReportKinds::afterEndSecond(argDate(args, 1, "EndDate")), AnalyServer::End::Excluded);
    const QStringList cols{QStringLiteral("CostMoney"), QStringLiteral("SaleMoney"), QStringLiteral("bsCostMoney"),
                           QStringLiteral("bsMoney")};
    if (rs.isEmpty())
        return ProcResult::withRows(RowSet(cols, {}));
    QVector<QVariant> row(4, QVariant::fromValue(Money()));
    for (int i = 0; i < rs.count(); ++i) {
        const int at = rs.text(i, QStringLiteral("K")) == QLatin1String("BS") ? 2 : 0;
        row[at] = rs.value(i, QStringLiteral("CostMoney"));
        row[at + 1] = rs.value(i, QStringLiteral("SaleMoney"));
    }
    return ProcResult::withRows(RowSet(cols, {row}));
}

// hsp_RptAnalyMonByTime(@BeginDate, @EndDate): one row, CostMoney and
// SaleMoney of the period from BeginDate up to, not including, EndDate, so
// that periods that meet count a bill once.
ProcResult hsp_RptAnalyMonByTime(Connection &c, QVariantList &args)
{
    const RowSet rs = AnalyServer::sums(c, AnalyServer::By::Total, argDate(args, 0, "BeginDate"),
                                        argDate(args, 1, "EndDate"), AnalyServer::End::Excluded);
    QVector<QVariant> row{QVariant::fromValue(Money()), QVariant::fromValue(Money())};
    if (!rs.isEmpty())
        row = {rs.value(0, QStringLiteral("CostMoney")), rs.value(0, QStringLiteral("SaleMoney"))};
    return ProcResult::withRows(RowSet(MoneyCols, {row}));
}

void addCommand(const char *name, const char *procedure)
{
    const CmdParam begin{QStringLiteral("BeginDate"), ParamType::DateTime};
    const CmdParam end{QStringLiteral("EndDate"), ParamType::DateTime};
    DataEnv::addCommand({QString::fromLatin1(name), CmdKind::Procedure, QString::fromLatin1(procedure), {begin, end}, true});
}
}

RowSet AnalyServer::sums(Connection &c, By by, const QDateTime &begin, const QDateTime &end, End endRule)
{
    // Built from the fixed fragments above only; the range is bound.
    QStringList parts;
    QVariantList args;
    SoldCost::Keys keys;
    const bool byDrug = by == By::Class || by == By::MediType;
    for (const Source &s : Sources) {
        const QString sign = s.isReturn ? QStringLiteral("-") : QString();
        // A retail line carries its own cost: the drug is read only for its
        // class or type (the period chart reads a year of lines this way).
        const QString drug = byDrug || s.wholesale ? QStringLiteral("INNER JOIN MediInfo M ON M.MediID = D.MediID ")
                                                   : QString();
        parts << QStringLiteral("SELECT %1 AS K, %2(%3) AS Cost, %2(%4) AS Sale FROM %5 %8"
                                "WHERE F.CheckerID <> '' AND %6 >= ? AND %6 %7 ?")
                     .arg(keyOf(by, s), sign, SoldCost::productSql(s.side), QString::fromLatin1(s.sale),
                          QString::fromLatin1(s.tables), QString::fromLatin1(s.time),
                          endRule == End::Included ? QStringLiteral("<=") : QStringLiteral("<"), drug);
        args << begin << end;
        keys[size_t(s.side)] = {keyOf(by, s)};
    }
    // Cost products summed exactly; each figure is rounded once.
    const QString sql = QStringLiteral("SELECT X.K AS K, CAST(SUM(X.Cost) AS BIGINT) AS CostMoney, "
                                       "CAST(SUM(X.Sale) AS BIGINT) AS SaleMoney FROM (%1) X GROUP BY X.K ORDER BY X.K")
                            .arg(parts.join(QStringLiteral(" UNION ALL ")));
    const RowSet rs = c.query(sql, args);
    const QHash<QString, SoldCost::Products> extras
        = SoldCost::extras(c, keys, begin, end, endRule == End::Excluded);
    QVector<QVector<QVariant>> rows;
    rows.reserve(rs.count());
    for (int i = 0; i < rs.count(); ++i) {
        const QString key = rs.value(i, 0).toString();
        const SoldCost::Products e = extras.value(key, SoldCost::Products{});
        const __int128 cost = static_cast<__int128>(rs.value(i, 1).toLongLong()) + e[SoldCost::RetailSale]
                              - e[SoldCost::RetailReturn] + e[SoldCost::WholesaleSale] - e[SoldCost::WholesaleReturn];
        rows.push_back({key, QVariant::fromValue(SoldCost::amount(cost)),
                        QVariant::fromValue(Money::fromStored(rs.value(i, 2)))});
    }
    return RowSet({QStringLiteral("K"), MoneyCols[0], MoneyCols[1]}, rows);
}

void AnalyServer::registerAll()
{
    Procedures::add(QStringLiteral("hsp_RptAnalyMonByClass"), hsp_RptAnalyMonByClass);
    Procedures::add(QStringLiteral("hsp_RptAnalyMonByMediType"), hsp_RptAnalyMonByMediType);
    Procedures::add(QStringLiteral("hsp_RptAnalyMonByBatchSale"), hsp_RptAnalyMonByBatchSale);
    Procedures::add(QStringLiteral("hsp_RptAnalyMonByTime"), hsp_RptAnalyMonByTime);
    addCommand("RptAnalyMonByClass", "hsp_RptAnalyMonByClass");
    addCommand("RptAnalyMonByMediType", "hsp_RptAnalyMonByMediType");
    addCommand("RptAnalyMonByBatchSale", "hsp_RptAnalyMonByBatchSale");
    addCommand("RptAnalyMonByTime", "hsp_RptAnalyMonByTime");
}
