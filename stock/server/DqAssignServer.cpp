// The allocation of expiring batches to salespeople. The list sums a batch's
// stock over all warehouses; a share is kept at the three levels of the
// drug's packaging rule (smallest, base, largest unit), converted by the
// ledger's rounding rule, so it reads back at any level.
#include "CostPriceServer.h"
#include "DbError.h"
#include "Procedures.h"
#include "StockLedger.h"

#include <QDate>
#include <QHash>
#include <QSet>

namespace {
using Level = StockLedgerTypes::UnitLevel;

// Unit level code 1, 2 or 3 of the windows; anything else is refused.
Level levelOf(int code)
{
    switch (code) {
    case 1:
        return Level::Min;
    case 2:
        return Level::Base;
    case 3:
        return Level::Max;
    default:
        throw DbError(QStringLiteral("单位级别[%1]无效。").arg(code));
    }
}

QString dateText(const QVariant &v)
{
    QDate d;
    if (v.metaType().id() == QMetaType::QDate)
        d = v.toDate();
    else if (v.metaType().id() == QMetaType::QDateTime)
        d = v.toDateTime().date();
    else
        d = QDate::fromString(v.toString().left(10), Qt::ISODate);
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

QHash<QString, QString> unitNames(Connection &c)
{
    QHash<QString, QString> names;
    const RowSet rs = c.query(QStringLiteral("SELECT UnitID, UnitName FROM MediUnit"));
    for (int r = 0; r < rs.count(); ++r)
        names.insert(rs.value(r, 0).toString().trimmed(), rs.value(r, 1).toString().trimmed());
    return names;
}

// The unit code of the rule at a level.
QString unitAt(Connection &c, const QString &mediId, int index)
{
    const RowSet rs = c.query(QStringLiteral("SELECT D.UnitID FROM MediInfo M INNER JOIN UnitConvertDetail D "
                                             "ON D.UnitConvertId = M.UnitConvertID WHERE M.MediID = ? ORDER BY D.Levels"),
                              {mediId});
    return index >= 0 && index < rs.count() ? rs.value(index, 0).toString().trimmed() : QString();
}

// hsp_DQMediBrow(@Days, @UnitLevel): the batches in stock whose expiry falls
// between today and today + Days, with their summed quantity at the level and
// whether they are allocated ("是"/"否"). Batches already expired are left
// out: they are no longer for sale. After the named columns: the exact
// quantity in smallest units (MinQuantity) and the smallest units in one of
// the level's unit (PerUnit).
ProcResult hsp_DQMediBrow(Connection &c, QVariantList &args)
{
    const int days = args.value(0).toInt();
    const Level level = levelOf(args.value(1).toInt());
    const QDate today = c.serverNow().date();
    const RowSet rs = c.query(
        QStringLiteral("SELECT S.MediID, S.BatchNo, S.usefuldate, SUM(S.MinConvert) AS MinQty, M.MediName, M.Spec, "
                       "M.FactoryInfo FROM Stock S INNER JOIN vMediInfo M ON M.MediID = S.MediID "
                       "WHERE S.usefuldate IS NOT NULL AND S.usefuldate >= ? AND S.usefuldate <= ? "
                       "GROUP BY S.MediID, S.BatchNo, S.usefuldate, M.MediName, M.Spec, M.FactoryInfo "
                       "HAVING SUM(S.MinConvert) > 0 ORDER BY S.usefuldate, S.MediID, S.BatchNo"),
        {today, today.addDays(days)});
    QSet<QString> assigned;
    const RowSet done = c.query(QStringLiteral("SELECT DISTINCT mediid, batchno, usefuldate FROM mediassign"));
    for (int r = 0; r < done.count(); ++r)
        assigned.insert(done.value(r, 0).toString() + QChar(1) + done.value(r, 1).toString() + QChar(1)
                        + done.value(r, 2).toString());
    const QHash<QString, QString> names = unitNames(c);
    StockLedger ledger(c);
    QVector<QVector<QVariant>> rows;
    for (int r = 0; r < rs.count(); ++r) {
        const QString mediId = rs.value(r, 0).toString().trimmed();
        const QString batch = rs.value(r, 1).toString().trimmed();
        const QString useful = dateText(rs.value(r, 2));
        const PackRule &rule = ledger.rule(mediId);
        const int index = rule.indexOf(level);
        const QString unit = unitAt(c, mediId, index);
        const Money qty = rule.fromMin(Money::fromStored(rs.value(r, 3)), index);
        const bool isAssigned = assigned.contains(mediId + QChar(1) + batch + QChar(1) + useful);
        rows.push_back({mediId, rs.value(r, 4).toString().trimmed(), rs.value(r, 5).toString().trimmed(),
                        rs.value(r, 6).toString().trimmed(), unit + QLatin1Char('-') + names.value(unit),
                        qty.toStored(), useful, batch, isAssigned ? QStringLiteral("是") : QStringLiteral("否"),
                        rs.value(r, 3), rule.minPer(index).toStored()});
    }
    return ProcResult::withRows(RowSet({QStringLiteral("MediID"), QStringLiteral("MediName"), QStringLiteral("Spec"),
                                        QStringLiteral("Factoryinfo"), QStringLiteral("Unit"), QStringLiteral("Quantity"),
                                        QStringLiteral("UsefulDate"), QStringLiteral("BatchNo"), QStringLiteral("type"),
                                        QStringLiteral("MinQuantity"), QStringLiteral("PerUnit")},
                                       std::move(rows)));
}

void checkBatchKey(const QString &mediId, const QString &batch, const QString &useful)
{
    if (mediId.isEmpty() || !QDate::fromString(useful, QStringLiteral("yyyy-MM-dd")).isValid())
        throw DbError(QStringLiteral("药品编码和有效期不能为空。"));
    Q_UNUSED(batch);
}

// hsp_UpdateDqMediAssign(@MediID, @BatchNo, @UsefulDate, @SalerID, @UnitID,
// @Quantity, @NewFlag, @OperID[, @MinQuantity]): one salesperson's share of
// a batch, in the given unit; it replaces that salesperson's earlier share.
// @MinQuantity, when given, is the share in smallest units exactly (a share of
// a 50-piece batch shown in boxes of 120 cannot be said in boxes).
ProcResult hsp_UpdateDqMediAssign(Connection &c, QVariantList &args)
{
    const QString mediId = Procedures::argText(args, 0).trimmed();
    const QString batch = Procedures::argText(args, 1).trimmed();
    const QString useful = Procedures::argText(args, 2).trimmed();
    const QString saler = Procedures::argText(args, 3).trimmed();
    const QString unitId = Procedures::argText(args, 4).trimmed();
    const Money qty = Money::fromStored(args.value(5));
    const QString oper = Procedures::argText(args, 7).trimmed();
    checkBatchKey(mediId, batch, useful);
    if (!c.scalar(QStringLiteral("SELECT UserID FROM Users WHERE UserID = ?"), {saler}).isValid())
        throw DbError(QStringLiteral("销售员[%1]不存在。").arg(saler));
    if (qty < Money())
        throw DbError(QStringLiteral("分配数量不能小于0。"));
    StockLedger ledger(c);
    const PackRule &rule = ledger.rule(mediId);
    const int index = rule.indexOf(unitId);
    if (index < 0)
        throw DbError(QStringLiteral("单位[%1]不是药品[%2]的单位。").arg(unitId, mediId));
    const bool exact = args.size() > 8 && !args.value(8).isNull();
    const Money minQty = exact ? Money::fromStored(args.value(8)) : rule.toMin(qty, index);
    if (minQty < Money())
        throw DbError(QStringLiteral("分配数量不能小于0。"));
    Transaction t(c);
    c.exec(QStringLiteral("DELETE FROM mediassign WHERE mediid = ? AND batchno = ? AND usefuldate = ? AND salerid = ?"),
           {mediId, batch, useful, saler});
    c.exec(QStringLiteral("INSERT INTO mediassign (mediid, batchno, usefuldate, salerid, minquan, basequan, maxquan, "
                          "operid, createdate) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
           {mediId, batch, useful, saler, minQty.toStored(), rule.fromMin(minQty, rule.indexOf(Level::Base)).toStored(),
            rule.fromMin(minQty, rule.indexOf(Level::Max)).toStored(), oper, c.serverNow()});
    t.commit();
    return ProcResult::ok(0);
}

// hsp_ClearDqMediAssign(@MediID, @BatchNo, @UsefulDate): drops a batch's
// allocation, so the shares saved after it are its whole allocation.
ProcResult hsp_ClearDqMediAssign(Connection &c, QVariantList &args)
{
    const QString mediId = Procedures::argText(args, 0).trimmed();
    const QString batch = Procedures::argText(args, 1).trimmed();
    const QString useful = Procedures::argText(args, 2).trimmed();
    checkBatchKey(mediId, batch, useful);
    c.exec(QStringLiteral("DELETE FROM mediassign WHERE mediid = ? AND batchno = ? AND usefuldate = ?"),
           {mediId, batch, useful});
    return ProcResult::ok(0);
}

// Lsp_SelDqMediAssign(@MediID, @BatchNo, @UsefulDate, @UnitLevel): the stored
// shares of a batch at the level: saler ("id-name"), unit ("id-name"), quantity,
// then the share in smallest units (minquan) and the smallest units in one of
// the unit (PerUnit).
ProcResult Lsp_SelDqMediAssign(Connection &c, QVariantList &args)
{
    const QString mediId = Procedures::argText(args, 0).trimmed();
    const QString batch = Procedures::argText(args, 1).trimmed();
    const QString useful = Procedures::argText(args, 2).trimmed();
    const Level level = levelOf(args.value(3).toInt());
    const char *column = level == Level::Min ? "minquan" : level == Level::Base ? "basequan" : "maxquan";
    const RowSet rs = c.query(
        QStringLiteral("SELECT A.salerid || '-' || COALESCE(U.UserName, ''), A.%1, A.minquan FROM mediassign A "
                       "LEFT JOIN Users U ON U.UserID = A.salerid "
                       "WHERE A.mediid = ? AND A.batchno = ? AND A.usefuldate = ? ORDER BY A.salerid")
            .arg(QString::fromLatin1(column)),
        {mediId, batch, useful});
    QVector<QVector<QVariant>> rows;
    if (!rs.isEmpty()) {
        StockLedger ledger(c);
        const PackRule &rule = ledger.rule(mediId);
        const QString unit = unitAt(c, mediId, rule.indexOf(level));
        const QString unitText = unit + QLatin1Char('-') + unitNames(c).value(unit);
        const QVariant per = rule.minPer(rule.indexOf(level)).toStored();
        for (int r = 0; r < rs.count(); ++r)
            rows.push_back({rs.value(r, 0).toString(), unitText, rs.value(r, 1), rs.value(r, 2), per});
    }
    return ProcResult::withRows(RowSet({QStringLiteral("saler"), QStringLiteral("unit"), QStringLiteral("quantity"),
                                        QStringLiteral("minquan"), QStringLiteral("PerUnit")},
                                       std::move(rows)));
}
}

void CostBills::registerDqAssign()
{
    Procedures::add(QStringLiteral("hsp_DQMediBrow"), hsp_DQMediBrow);
    Procedures::add(QStringLiteral("hsp_UpdateDqMediAssign"), hsp_UpdateDqMediAssign);
    Procedures::add(QStringLiteral("hsp_ClearDqMediAssign"), hsp_ClearDqMediAssign);
    Procedures::add(QStringLiteral("Lsp_SelDqMediAssign"), Lsp_SelDqMediAssign);
}
