// Drug bundles: the components of a bundle drug (MediInfo.IsBind 1) in table
// GroupMedi, one row per component with its unit and the quantity one
// default unit of the bundle holds. MinConvert, BaseConvert and MaxConvert
// hold that quantity in the component's smallest, base and largest units.
#include "DataEnv.h"
#include "DbError.h"
#include "DrugsServer.h"
#include "Money.h"
#include "Procedures.h"

namespace {
const QString kNoDrug = QStringLiteral("不存在该药品");

// Conversion factors of one component, each counted in its smallest unit. For tablets, strips of
// 10 and boxes of 5 strips, with the strip as base and chosen unit, unitMin is 10, baseMin 10 and
// maxMin 50.
struct Ladder {
    Money unitMin, baseMin, maxMin;   // smallest units in the chosen, base and largest unit
    // Stays false when the rule lacks the chosen unit, and also when the drug has no rule, since
    // the query then returns no rows.
    bool found = false;
};

// Smallest units per unit along the component's packaging rule.
Ladder ladderOf(Connection &c, const QString &mediId, const QString &unitId)
{
    // The order by Levels, smallest unit first, is what makes the running product below correct.
    const RowSet rs = c.query(QStringLiteral("SELECT D.UnitID, D.Quantity, D.IsBase FROM MediInfo M "
                                             "INNER JOIN UnitConvertDetail D ON D.UnitConvertId = M.UnitConvertID "
                                             "WHERE M.MediID = ? ORDER BY D.Levels"),
                              {mediId});
    Ladder l;
    Money per = Money::fromInt(1);
    for (int r = 0; r < rs.count(); ++r) {
        // Each Quantity counts units of the level below, so the factors multiply up: quantities 1,
        // 10 and 5 give 1, 10 and 50. The first row is skipped because the smallest unit is the
        // measure itself.
        if (r > 0)
            per = per * Money::fromStored(rs.value(r, 1));
        if (rs.value(r, 0).toString().trimmed().compare(unitId, Qt::CaseInsensitive) == 0) {
            l.unitMin = per;
            l.found = true;
        }
        if (rs.value(r, 2).toInt() == 1)
            l.baseMin = per;
        // Overwritten on every row, so the last and largest level remains.
        l.maxMin = per;
    }
    // A rule without a base row counts its smallest unit as the base, which keeps the caller's
    // division by baseMin defined. With no rows maxMin stays zero, but found is false then and the
    // caller throws before dividing.
    if (l.baseMin.isZero())
        l.baseMin = Money::fromInt(1);
    return l;
}

// hsp_GroupMediUpdate(@ParentMediID, @ChildMediID, @UnitID, @Quantity,
// @NewEdit, @WithTrans, @OperID): inserts the component (NewEdit 1) or
// changes its unit and quantity (0).
ProcResult hsp_GroupMediUpdate(Connection &c, QVariantList &args)
{
    const QString parent = Procedures::argText(args, 0).trimmed();
    const QString child = Procedures::argText(args, 1).trimmed();
    const QString unit = Procedures::argText(args, 2).trimmed();
    const Money quan = Money::fromStored(args.value(3));
    const bool isNew = args.value(4).toInt() == 1;

    if (quan <= Money())
        throw DbError(QStringLiteral("组成数量必须大于零！"));
    Transaction t(c);
    // An unknown code yields an invalid value that converts to 0, so a missing drug and an
    // ordinary drug are refused with the same message.
    if (c.scalar(QStringLiteral("SELECT IsBind FROM MediInfo WHERE MediID = ?"), {parent}).toInt() != 1)
        throw DbError(QStringLiteral("无此捆绑药品信息！"));
    // Kept as a variant so that a missing component can be told from one whose IsBind is 0.
    const QVariant childBind = c.scalar(QStringLiteral("SELECT IsBind FROM MediInfo WHERE MediID = ?"), {child});
    if (!childBind.isValid())
        throw DbError(kNoDrug);
    // Keeps bundles one level deep. It also stops a bundle from containing itself, as the parent
    // has just been found to have IsBind 1.
    if (childBind.toInt() == 1)
        throw DbError(QStringLiteral("捆绑药品中不能再包含捆绑药品."));
    const Ladder l = ladderOf(c, child, unit);
    if (!l.found)
        throw DbError(QStringLiteral("请选择一个单位名称！"));
    // Everything is converted through the smallest unit. With strips of 10 tablets as the base and
    // boxes of 5 strips, 2 strips make minQ 20, so MaxConvert is 0.4 (stored 4000), BaseConvert 2
    // (20000) and MinConvert 20 (200000).
    const Money minQ = quan * l.unitMin;
    // One list serves both statements: the changed columns come first and the two keys last, as
    // the UPDATE needs them. The INSERT names its columns in that same order, so a new column must
    // be added in all three places.
    const QVariantList values{unit, quan.toStored(), (minQ / l.maxMin).toStored(), (minQ / l.baseMin).toStored(),
                              minQ.toStored(), parent, child};
    if (isNew) {
        // Asked first so that the user reads which drug is already there, instead of a primary key
        // error.
        if (c.scalar(QStringLiteral("SELECT ChildMediID FROM GroupMedi WHERE ParentMediID = ? AND ChildMediID = ?"),
                     {parent, child})
                .isValid())
            throw DbError(QStringLiteral("捆绑药品中已有此药品编码（") + child + QStringLiteral("）..."));
        c.exec(QStringLiteral("INSERT INTO GroupMedi (UnitID, Quantity, MaxConvert, BaseConvert, MinConvert, "
                              "ParentMediID, ChildMediID) VALUES (?, ?, ?, ?, ?, ?, ?)"),
               values);
    } else if (c.exec(QStringLiteral("UPDATE GroupMedi SET UnitID = ?, Quantity = ?, MaxConvert = ?, BaseConvert = ?, "
                                     "MinConvert = ? WHERE ParentMediID = ? AND ChildMediID = ?"),
                      values)
               == 0) {
        // No row changed means the component is not in the bundle, for instance because it was
        // deleted since the editor opened.
        throw DbError(QStringLiteral("无此记录."));
    }
    t.commit();
    return ProcResult::ok(0);
}

// hsp_GroupMediDelete(@ParentMediID, @ChildMediID, @WithTrans, @OperID)
ProcResult hsp_GroupMediDelete(Connection &c, QVariantList &args)
{
    Transaction t(c);
    // The row count is ignored, so deleting a component that is already gone also succeeds.
    c.exec(QStringLiteral("DELETE FROM GroupMedi WHERE ParentMediID = ? AND ChildMediID = ?"),
           {Procedures::argText(args, 0).trimmed(), Procedures::argText(args, 1).trimmed()});
    t.commit();
    return ProcResult::ok(0);
}

// The components of a bundle as the bundle window and its print-out show
// them (quantities exact); one component when @ChildMediID is given.
ProcResult Lsp_BrowMediGroup(Connection &c, QVariantList &args, bool withBundle)
{
    const QString parent = Procedures::argText(args, 0).trimmed();
    const QString child = Procedures::argText(args, 1).trimmed();
    // The left joins keep a component in the list, with blank texts, even when its drug or unit
    // record no longer exists. The loop below reads these columns by position, so their order
    // matters.
    QString sql = QStringLiteral("SELECT G.ChildMediID, M.MediName, U.UnitName, M.Spec, G.Quantity, P.MediID, "
                                 "P.MediName FROM GroupMedi G LEFT JOIN MediInfo M ON M.MediID = G.ChildMediID "
                                 "LEFT JOIN MediUnit U ON U.UnitID = G.UnitID "
                                 "LEFT JOIN MediInfo P ON P.MediID = G.ParentMediID WHERE G.ParentMediID = ?");
    QVariantList binds{parent};
    if (!child.isEmpty()) {
        sql += QStringLiteral(" AND G.ChildMediID = ?");
        binds << child;
    }
    const RowSet rs = c.query(sql + QStringLiteral(" ORDER BY G.ChildMediID"), binds);
    QVector<QVector<QVariant>> rows;
    for (int r = 0; r < rs.count(); ++r) {
        QVector<QVariant> row;
        // The bundle's code and name are selected last but shown first. The headings below are
        // added under the same condition and must stay in step with these cells.
        if (withBundle)
            row << rs.value(r, 5).toString().trimmed() << rs.value(r, 6).toString().trimmed();
        row << rs.value(r, 0).toString().trimmed() << rs.value(r, 1).toString().trimmed()
            << rs.value(r, 2).toString().trimmed() << rs.value(r, 3).toString().trimmed()
            << QVariant::fromValue(Money::fromStored(rs.value(r, 4)));
        rows.push_back(std::move(row));
    }
    QStringList cols;
    if (withBundle)
        cols << QStringLiteral("捆绑药品编码") << QStringLiteral("捆绑药品名称");
    cols << QStringLiteral("药品编号") << QStringLiteral("药品名称") << QStringLiteral("单位") << QStringLiteral("规格")
         << QStringLiteral("组成数量");
    return ProcResult::withRows(RowSet(cols, std::move(rows)));
}

CmdParam text(const char *name, int size)
{
    return {QString::fromLatin1(name), ParamType::Text, size};
}
}

// Both browse procedures share one body; the lambdas fix whether the bundle's own code and name
// lead each row.
void DrugsServer::registerGroupMedi()
{
    Procedures::add(QStringLiteral("hsp_GroupMediUpdate"), hsp_GroupMediUpdate);
    Procedures::add(QStringLiteral("hsp_GroupMediDelete"), hsp_GroupMediDelete);
    Procedures::add(QStringLiteral("Lsp_BrowMediGroup"),
                    [](Connection &c, QVariantList &a) { return Lsp_BrowMediGroup(c, a, false); });
    Procedures::add(QStringLiteral("Lsp_RptGroupMedi"),
                    [](Connection &c, QVariantList &a) { return Lsp_BrowMediGroup(c, a, true); });

    const CmdParam parent = text("@ParentMediID", 20);
    const CmdParam child = text("@ChildMediID", 20);
    const CmdParam byte{QStringLiteral("@WithTrans"), ParamType::Byte, 0};
    auto add = [](const char *name, CmdKind kind, const QString &body, QVector<CmdParam> params, bool rows) {
        DataEnv::addCommand({QString::fromLatin1(name), kind, body, std::move(params), rows});
    };
    // Reads MediInfo and not GroupMedi, so a bundle without components is listed too.
    add("SelGroupMedi", CmdKind::Select,
        QStringLiteral("SELECT MediID, MediName FROM MediInfo WHERE IsBind = 1 ORDER BY MediID"), {}, true);
    add("BrowMediGroup", CmdKind::Procedure, QStringLiteral("Lsp_BrowMediGroup"), {parent, child}, true);
    add("RptGroupMedi", CmdKind::Procedure, QStringLiteral("Lsp_RptGroupMedi"), {parent}, true);
    // Selects the stored counts unconverted, so a quantity of 2 is 20000 in the table, whereas
    // BrowMediGroup turns it into Money.
    add("SelMediGroup", CmdKind::Select,
        QStringLiteral("SELECT G.ParentMediID, G.ChildMediID, G.UnitID, G.Quantity, G.MaxConvert, G.BaseConvert, "
                       "G.MinConvert, U.UnitName FROM GroupMedi G LEFT JOIN MediUnit U ON U.UnitID = G.UnitID "
                       "WHERE G.ParentMediID = ? ORDER BY G.ChildMediID"),
        {parent}, true);
    // The procedure reads its arguments by position, so this order must match its indexes 0 to 4.
    // It does not read the last two, @WithTrans and @OperID, and opens its own transaction
    // whatever they hold.
    add("UpdateGroupMedi", CmdKind::Procedure, QStringLiteral("hsp_GroupMediUpdate"),
        {parent, child, text("@UnitID", 13), {QStringLiteral("@Quantity"), ParamType::Money, 0},
         {QStringLiteral("@NewEdit"), ParamType::Byte, 0}, byte, text("@OperID", 20)},
        false);
    add("DelMediGroup", CmdKind::Procedure, QStringLiteral("hsp_GroupMediDelete"),
        {parent, child, byte, text("@OperID", 20)}, false);
}
