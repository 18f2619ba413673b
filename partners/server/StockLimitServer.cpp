// Stock warning limits: the list of the drugs of a class with their limits in
// the base unit, the limits of one drug, the stored limits for print, and the
// store of one drug's two limits.
//
// Limits are Money-scaled counts (the StockLimit columns hold ten-thousandths);
// a drug without a row has the limits 0 and 0, and a highest limit of 0 means
// "none".
#include "DataEnv.h"
#include "DbError.h"
#include "Migrations.h"
#include "Money.h"
#include "PartnersServer.h"
#include "Procedures.h"
#include "ShellServer.h"

namespace {
using Procedures::argText;

// The right that opens the limits window.
constexpr int LimitsRight = 17;

// One row per drug in its base unit; the class id stays last for the class
// prefix the list is asked for.
const char *const StockLimitViewV1 = R"SQL(
CREATE VIEW VbrowStockLimit AS
SELECT M.MediID AS "药品编码", M.HelpWord2 AS "店内码", M.MediName AS "药品名称", M.Spec AS "规格",
       F.FactoryName AS "生产厂家",
       COALESCE(B.UnitID, '') || '-' || COALESCE(BU.UnitName, '') AS "单位",
       COALESCE(S.HiLimit, 0) AS "最高警戒线", COALESCE(S.LowLimit, 0) AS "最低警戒线",
       M.HelpWord1 AS "助记符1", M.HelpWord2 AS "助记符2", M.HelpWord3 AS "助记符3",
       M.ClassID AS ClassID
FROM MediInfo M
LEFT JOIN Factory F ON F.FactoryID = M.FactID
LEFT JOIN UnitConvertDetail B ON B.UnitConvertId = M.UnitConvertID AND B.IsBase = 1
LEFT JOIN MediUnit BU ON BU.UnitID = B.UnitID
LEFT JOIN StockLimit S ON S.MediID = M.MediID AND S.UnitID = B.UnitID;
)SQL";

const QStringList LimitColumns{QStringLiteral("最高警戒线"), QStringLiteral("最低警戒线")};

const QString ListColumns = QStringLiteral(
    "SELECT \"药品编码\", \"店内码\", \"药品名称\", \"规格\", \"生产厂家\", \"单位\", \"最高警戒线\", \"最低警戒线\", "
    "\"助记符1\", \"助记符2\", \"助记符3\" FROM VbrowStockLimit ");

// The class id prefix, bound: no character of it has a meaning of its own.
QString classCondition(const QString &column, const QString &prefix, QVariantList &args)
{
    if (prefix.isEmpty())
        return QString();
    args << static_cast<int>(prefix.size()) << prefix;
    return QStringLiteral("WHERE SUBSTR(%1, 1, ?) = ? ").arg(column);
}

// BrowStockLimit(@ClassID): the drugs of every class whose id begins with the
// prefix (all drugs for an empty one), with their limits.
ProcResult BrowStockLimit(Connection &c, QVariantList &args)
{
    QVariantList bound;
    const QString where = classCondition(QStringLiteral("ClassID"), argText(args, 0).trimmed(), bound);
    RowSet rs = c.query(ListColumns + where + QStringLiteral("ORDER BY \"药品编码\""), bound);
    return ProcResult::withRows(std::move(rs).withMoney(LimitColumns));
}

// SelStockLimit(@MediID, @Unit): the drug's row of VbrowStockLimit; with a
// unit text, only when it is the drug's base unit as the list shows it.
ProcResult SelStockLimit(Connection &c, QVariantList &args)
{
    QVariantList bound{argText(args, 0).trimmed()};
    QString sql = ListColumns + QStringLiteral("WHERE \"药品编码\" = ?");
    const QString unit = argText(args, 1).trimmed();
    if (!unit.isEmpty()) {
        sql += QStringLiteral(" AND \"单位\" = ?");
        bound << unit;
    }
    return ProcResult::withRows(c.query(sql, bound).withMoney(LimitColumns));
}

// RptStockLimit(@ClassID): the stored limits of the class, for print.
ProcResult RptStockLimit(Connection &c, QVariantList &args)
{
    QVariantList bound;
    const QString where = classCondition(QStringLiteral("M.ClassID"), argText(args, 0).trimmed(), bound);
    RowSet rs = c.query(
        QStringLiteral("SELECT S.MediID AS \"药品编码\", M.MediName AS \"药品名称\", U.UnitName AS \"单位\", "
                       "M.Spec AS \"规格\", F.FactoryName AS \"生产厂商\", S.HiLimit AS \"最高警戒线\", "
                       "S.LowLimit AS \"最低警戒线\" FROM StockLimit S INNER JOIN MediInfo M ON M.MediID = S.MediID "
                       "LEFT JOIN MediUnit U ON U.UnitID = S.UnitID LEFT JOIN Factory F ON F.FactoryID = M.FactID ")
            + where + QStringLiteral("ORDER BY S.MediID"),
        bound);
    return ProcResult::withRows(std::move(rs).withMoney(LimitColumns));
}

Money limitArg(const QVariantList &args, int i, const QString &caption)
{
    const QVariant v = args.value(i);
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>();
    const QString text = v.toString().trimmed();
    if (text.isEmpty())
        return Money();
    const std::optional<Money> m = Money::parse(text);
    if (!m)
        throw DbError(QStringLiteral("‘%1’应为数字！").arg(caption));
    return *m;
}

// Hsp_UpdateStockLimit(@MediID, @UnitID, @HiLimit, @LowLimit, @UserID):
// inserts or updates the limit row of the drug and unit. Limits are kept as
// the window shows them (three decimals). The operator must be an enabled
// user holding the limits window's right.
ProcResult Hsp_UpdateStockLimit(Connection &c, QVariantList &args)
{
    ShellServer::requireRight(c, argText(args, 4).trimmed(), LimitsRight);
    const QString medi = argText(args, 0).trimmed();
    const QString unit = argText(args, 1).trimmed();
    const Money hi = limitArg(args, 2, QStringLiteral("最高警戒线")).rounded(3);
    const Money low = limitArg(args, 3, QStringLiteral("最低警戒线")).rounded(3);
    if (medi.isEmpty() || unit.isEmpty())
        throw DbError(QStringLiteral("药品信息不正确，请重新选择！"));
    if (hi < Money())
        throw DbError(QStringLiteral("‘最高警戒线’不能为负数"));
    if (low < Money())
        throw DbError(QStringLiteral("‘最低警戒线’不能为负数"));
    if (!hi.isZero() && hi < low)
        throw DbError(QStringLiteral("最高警戒线不能小于最低警戒线！"));
    if (!c.scalar(QStringLiteral("SELECT MediID FROM MediInfo WHERE MediID = ?"), {medi}).isValid())
        throw DbError(QStringLiteral("药品信息不正确，请重新选择！"));
    Transaction t(c);
    if (c.exec(QStringLiteral("UPDATE StockLimit SET HiLimit = ?, LowLimit = ? WHERE MediID = ? AND UnitID = ?"),
               {hi.toStored(), low.toStored(), medi, unit})
        == 0)
        c.exec(QStringLiteral("INSERT INTO StockLimit (MediID, UnitID, HiLimit, LowLimit) VALUES (?, ?, ?, ?)"),
               {medi, unit, hi.toStored(), low.toStored()});
    t.commit();
    return ProcResult::ok();
}
}

void PartnersServer::registerStockLimits()
{
    Migrations::add(QStringLiteral("stocklimits"), 1, QString::fromUtf8(StockLimitViewV1));

    Procedures::add(QStringLiteral("BrowStockLimit"), BrowStockLimit);
    Procedures::add(QStringLiteral("SelStockLimit"), SelStockLimit);
    Procedures::add(QStringLiteral("RptStockLimit"), RptStockLimit);
    Procedures::add(QStringLiteral("Hsp_UpdateStockLimit"), Hsp_UpdateStockLimit);

    const CmdParam classParam{QStringLiteral("@ClassID"), ParamType::Text, 10};
    const CmdParam mediParam{QStringLiteral("@MediID"), ParamType::Text, 20};
    DataEnv::addCommand({QStringLiteral("BrowStockLimit"), CmdKind::Procedure, QStringLiteral("BrowStockLimit"),
                         {classParam}, true});
    DataEnv::addCommand({QStringLiteral("RptStockLimit"), CmdKind::Procedure, QStringLiteral("RptStockLimit"),
                         {classParam}, true});
    DataEnv::addCommand({QStringLiteral("SelStockLimit"), CmdKind::Procedure, QStringLiteral("SelStockLimit"),
                         {mediParam, {QStringLiteral("@Unit"), ParamType::Text, 60}}, true});
    DataEnv::addCommand({QStringLiteral("UpdateStockLimit"), CmdKind::Procedure, QStringLiteral("Hsp_UpdateStockLimit"),
                         {mediParam,
                          {QStringLiteral("@UnitID"), ParamType::Text, 10},
                          {QStringLiteral("@HiLimit"), ParamType::Text, 20},
                          {QStringLiteral("@LowLimit"), ParamType::Text, 20},
                          {QStringLiteral("@UserID"), ParamType::Text, 10}},
                         false});
}
