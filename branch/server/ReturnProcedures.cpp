// Returns of received goods at a branch: the reads of the return window and
// its confirmation picker, and the check's road for a return (bookReturn,
// called by hsp_FDTransFormCheck for a bill that carries a confirmation
// number).
//
// What is returnable is kept in smallest units: a confirmation line's
// `MinConvert` less its `MinTHQuan`. Lines of one confirmation that share a
// drug, batch and branch location are one returnable line (the return bill
// holds each such key once). Quantities in a unit are that count brought to
// the unit by the drug's packaging rule, and every read that a window keeps
// exactly also gives the smallest units and the smallest units per unit.
#include "FdReturnServer.h"
#include "DataEnv.h"
#include "DbError.h"
#include "FdAcTransServer.h"
#include "FdTransferServer.h"
#include "Money.h"
#include "Procedures.h"
#include "StockLedger.h"

#include <map>
#include <tuple>
#include <vector>

namespace {
using Procedures::argText;
using StockLedgerTypes::NegativeStock;
using StockLedgerTypes::UnitLevel;

QString text(const QVariant &v)
{
    return v.toString().trimmed();
}

// One line of a confirmation as the return road reads it.
struct AcLine {
    qint64 detailId = 0;
    QString mediId, batchNo, stockId, fromStockId, unitId, usefulDate;
    Money quantity, minConvert, minTh, batchPrice, salePrice, costPrice;
};

std::vector<AcLine> acLines(Connection &c, const QString &acFormNo, bool lock)
{
    const RowSet rs = c.query(
        QStringLiteral("SELECT DetailID, MediID, BatchNo, StockID, FromStockID, UnitID, UsefulDate, Quantity, MinConvert, "
                       "MinTHQuan, BatchPrice, SalePrice, CostPrice FROM FdAcTransformdetail WHERE ACFormNo = ? "
                       "ORDER BY MediID, BatchNo, StockID, DetailID")
            + (lock ? Dialect::forUpdate(c.engine()) : QString()),
        {acFormNo});
    std::vector<AcLine> out;
    out.reserve(rs.count());
    for (int i = 0; i < rs.count(); ++i) {
        AcLine l;
        l.detailId = rs.value(i, 0).toLongLong();
        l.mediId = text(rs.value(i, 1));
        l.batchNo = text(rs.value(i, 2));
        l.stockId = text(rs.value(i, 3));
        l.fromStockId = text(rs.value(i, 4));
        l.unitId = text(rs.value(i, 5));
        l.usefulDate = text(rs.value(i, 6));
        l.quantity = Money::fromStored(rs.value(i, 7));
        l.minConvert = Money::fromStored(rs.value(i, 8));
        l.minTh = Money::fromStored(rs.value(i, 9));
        l.batchPrice = Money::fromStored(rs.value(i, 10));
        l.salePrice = Money::fromStored(rs.value(i, 11));
        l.costPrice = Money::fromStored(rs.value(i, 12));
        out.push_back(l);
    }
    return out;
}

using Key = std::tuple<QString, QString, QString>;   // drug, batch, branch location

Key keyOf(const AcLine &l)
{
    return {l.mediId, l.batchNo, l.stockId};
}

// The confirmation's lines grouped by key, in key order.
std::map<Key, std::vector<AcLine>> grouped(const std::vector<AcLine> &lines)
{
    std::map<Key, std::vector<AcLine>> g;
    for (const AcLine &l : lines)
        g[keyOf(l)].push_back(l);
    return g;
}

// What one returnable line holds, in smallest units.
struct Returnable {
    Money received;
    Money returnable;
};

Returnable sumOf(const std::vector<AcLine> &lines)
{
    Returnable r;
    for (const AcLine &l : lines) {
        r.received += l.minConvert;
        r.returnable += l.minConvert - l.minTh;
    }
    return r;
}

// Smallest units per unit of level `i` (1 for the smallest unit).
Money perUnit(const PackRule &rule, int i)
{
    return i <= 0 ? Money::fromInt(1) : rule.minPer(i);
}

// The line's price brought to another unit of its rule.
Money priceIn(const PackRule &rule, const AcLine &l, int level)
{
    const int own = rule.indexOf(l.unitId);
    if (own < 0 || own == level)
        return l.batchPrice;
    return l.batchPrice * perUnit(rule, level) / perUnit(rule, own);
}

struct AcHead {
    bool exists = false;
    QString fromFd, toFd, checker;
};

AcHead acHead(Connection &c, const QString &acFormNo, bool lock)
{
    const RowSet rs = c.query(QStringLiteral("SELECT FromFd, ToFd, FdCheckFlag FROM FdAcTransform WHERE ACFormNo = ?")
                                  + (lock ? Dialect::forUpdate(c.engine()) : QString()),
                              {acFormNo});
    AcHead h;
    if (rs.isEmpty())
        return h;
    h.exists = true;
    h.fromFd = text(rs.value(0, 0));
    h.toFd = text(rs.value(0, 1));
    h.checker = text(rs.value(0, 2));
    return h;
}

QString roomText(const QString &id, const QVariant &name)
{
    return id.isEmpty() ? QString() : id + QLatin1Char('-') + text(name);
}

// Hsp_BrowFDAcDetail(@ACFormNo[, @FromFd]): the lines of a checked
// confirmation that still hold something to return, one row per drug, batch
// and branch location, by drug code. With a store given, only a confirmation
// of goods from that store answers. Money columns are stored counts;
// AllowTHQuan and BaseConvert are in the line's unit, AllowMin in smallest
// units with PerUnit the smallest units in one of the unit.
ProcResult Hsp_BrowFDAcDetail(Connection &c, QVariantList &args)
{
    const QString acFormNo = argText(args, 0).trimmed();
    const QString fromFd = argText(args, 1).trimmed();
    const QStringList columns{QStringLiteral("Acformno"),  QStringLiteral("MediID"),      QStringLiteral("MediName"),
                              QStringLiteral("Unit"),      QStringLiteral("Spec"),        QStringLiteral("BatchNo"),
                              QStringLiteral("Class"),     QStringLiteral("UsefulDate"),  QStringLiteral("Factory"),
                              QStringLiteral("batchprice"), QStringLiteral("BaseConvert"), QStringLiteral("AllowTHQuan"),
                              QStringLiteral("BatchSale"), QStringLiteral("STOCK"),       QStringLiteral("FromSTOCK"),
                              QStringLiteral("saleprice"), QStringLiteral("CostPrice"),   QStringLiteral("AllowMin"),
                              QStringLiteral("PerUnit")};
    const AcHead h = acHead(c, acFormNo, false);
    if (!h.exists || h.checker.isEmpty() || (!fromFd.isEmpty() && h.fromFd != fromFd))
        return ProcResult::withRows(RowSet(columns, {}));
    StockLedger ledger(c);
    QVector<QVector<QVariant>> rows;
    for (const auto &[key, lines] : grouped(acLines(c, acFormNo, false))) {
        const Returnable r = sumOf(lines);
        if (r.returnable <= Money())
            continue;
        const AcLine &l = lines.front();
        const RowSet m = c.query(
            QStringLiteral("SELECT V.MediName, V.Spec, V.ClassInfo, V.FactoryInfo, V.BatchSale, "
                           "TRIM(U.UnitID) || '-' || TRIM(U.UnitName), S.StockName, FS.StockName "
                           "FROM vMediInfo V LEFT JOIN MediUnit U ON U.UnitID = ? "
                           "LEFT JOIN StockList S ON S.StockID = ? LEFT JOIN StockList FS ON FS.StockID = ? "
                           "WHERE V.MediID = ?"),
            {l.unitId, l.stockId, l.fromStockId, l.mediId});
        if (m.isEmpty())
            continue;
        const PackRule &rule = ledger.rule(l.mediId);
        const int level = rule.indexOf(l.unitId);
        if (level < 0)
            continue;
        const Money per = perUnit(rule, level);
        rows.push_back({acFormNo, l.mediId, m.value(0, 0), m.value(0, 5), m.value(0, 1), l.batchNo, m.value(0, 2),
                        l.usefulDate, m.value(0, 3), l.batchPrice.toStored(), rule.fromMin(r.received, level).toStored(),
                        rule.fromMin(r.returnable, level).toStored(), m.value(0, 4).toInt(), roomText(l.stockId, m.value(0, 6)),
                        roomText(l.fromStockId, m.value(0, 7)), l.salePrice.toStored(), l.costPrice.toStored(),
                        r.returnable.toStored(), per.toStored()});
    }
    return ProcResult::withRows(RowSet(columns, rows));
}

// Lsp_FHQuanByUnit(@ACFormNo, @MediID, @BatchNo, @UnitID, @StockID), behind
// the command SetFHQuanByUnit: for the unit of a return line, the quantity
// the confirmation line received (JHQuan), its price per unit (JHPrice) and
// what is still returnable (AllowTHQuan), with AllowMin and PerUnit; no row
// when the confirmation holds no such line or the unit is not the drug's.
ProcResult Lsp_FHQuanByUnit(Connection &c, QVariantList &args)
{
    const QString acFormNo = argText(args, 0).trimmed();
    const Key key{argText(args, 1).trimmed(), argText(args, 2).trimmed(), argText(args, 4).trimmed()};
    const QString unitId = argText(args, 3).trimmed();
    const QStringList columns{QStringLiteral("UnitName"), QStringLiteral("UnitID"),      QStringLiteral("MediID"),
                              QStringLiteral("JHQuan"),   QStringLiteral("JHPrice"),     QStringLiteral("AllowTHQuan"),
                              QStringLiteral("AllowMin"), QStringLiteral("PerUnit"),     QStringLiteral("JHMin")};
    std::vector<AcLine> lines;
    for (const AcLine &l : acLines(c, acFormNo, false))
        if (keyOf(l) == key)
            lines.push_back(l);
    if (lines.empty())
        return ProcResult::withRows(RowSet(columns, {}));
    StockLedger ledger(c);
    const PackRule &rule = ledger.rule(std::get<0>(key));
    const int level = rule.indexOf(unitId);
    if (level < 0)
        return ProcResult::withRows(RowSet(columns, {}));
    const Returnable r = sumOf(lines);
    const QVariant unitName = c.scalar(QStringLiteral("SELECT UnitName FROM MediUnit WHERE UnitID = ?"), {unitId});
    return ProcResult::withRows(RowSet(
        columns, {{unitName, unitId, std::get<0>(key), rule.fromMin(r.received, level).toStored(),
                   priceIn(rule, lines.front(), level).toStored(), rule.fromMin(r.returnable, level).toStored(),
                   r.returnable.toStored(), perUnit(rule, level).toStored(), r.received.toStored()}}));
}

// Lsp_LoadFhFormDetail(@TransFormNo), behind the command LoadFhFormDetail:
// the lines of a return in the order written, with the confirmation line's
// price and received quantity and what is still returnable, in the return
// line's unit.
ProcResult Lsp_LoadFhFormDetail(Connection &c, QVariantList &args)
{
    const QString formNo = argText(args, 0).trimmed();
    const QStringList columns{QStringLiteral("THFormNo"), QStringLiteral("MediID"),     QStringLiteral("MediName"),
                              QStringLiteral("BatchNo"),  QStringLiteral("UsefulDate"), QStringLiteral("MediClass"),
                              QStringLiteral("Unit"),     QStringLiteral("Spec"),       QStringLiteral("Factory"),
                              QStringLiteral("ThPrice"),  QStringLiteral("THQuan"),     QStringLiteral("BatchSale"),
                              QStringLiteral("JHPrice"),  QStringLiteral("JHQuan"),     QStringLiteral("stock"),
                              QStringLiteral("Fromstock"), QStringLiteral("allowthquan"), QStringLiteral("saleprice"),
                              QStringLiteral("CostPrice"), QStringLiteral("THMin"),     QStringLiteral("AllowMin"),
                              QStringLiteral("PerUnit"),  QStringLiteral("ThMoney")};
    const RowSet rs = c.query(
        QStringLiteral("SELECT D.MediID, V.MediName, D.BatchNo, D.UsefulDate, V.ClassInfo, "
                       "TRIM(U.UnitID) || '-' || TRIM(U.UnitName), V.Spec, V.FactoryInfo, D.BatchPrice, D.Quantity, "
                       "V.BatchSale, D.FromStockID, SL.StockName, D.StockID, ST.StockName, D.SalePrice, D.CostPrice, "
                       "D.MinConvert, D.UnitID, F.AcFormNo, D.BatchMoney "
                       "FROM FdTransFormDetail D INNER JOIN FdTransForm F ON F.TransFormNo = D.TransFormNo "
                       "INNER JOIN vMediInfo V ON V.MediID = D.MediID LEFT JOIN MediUnit U ON U.UnitID = D.UnitID "
                       "LEFT JOIN StockList SL ON SL.StockID = D.FromStockID LEFT JOIN StockList ST ON ST.StockID = D.StockID "
                       "WHERE D.TransFormNo = ? ORDER BY D.DetailID"),
        {formNo});
    StockLedger ledger(c);
    std::map<Key, std::vector<AcLine>> ac;
    if (!rs.isEmpty())
        ac = grouped(acLines(c, text(rs.value(0, 19)), false));
    QVector<QVector<QVariant>> rows;
    rows.reserve(rs.count());
    for (int i = 0; i < rs.count(); ++i) {
        const QString medi = text(rs.value(i, 0));
        const QString batch = text(rs.value(i, 2));
        const QString from = text(rs.value(i, 11));
        const QString unitId = text(rs.value(i, 18));
        const PackRule &rule = ledger.rule(medi);
        const int level = rule.indexOf(unitId);
        const Money per = level < 0 ? Money::fromInt(1) : perUnit(rule, level);
        QVariant jhPrice, jhQuan, allow, allowMin;
        const auto it = ac.find(Key{medi, batch, from});
        if (it != ac.end() && level >= 0) {
            const Returnable r = sumOf(it->second);
            jhPrice = priceIn(rule, it->second.front(), level).toStored();
            jhQuan = rule.fromMin(r.received, level).toStored();
            allow = rule.fromMin(r.returnable, level).toStored();
            allowMin = r.returnable.toStored();
        }
        rows.push_back({formNo, medi, rs.value(i, 1), batch, rs.value(i, 3), rs.value(i, 4), rs.value(i, 5), rs.value(i, 6),
                        rs.value(i, 7), rs.value(i, 8), rs.value(i, 9), rs.value(i, 10), jhPrice, jhQuan,
                        roomText(from, rs.value(i, 12)), roomText(text(rs.value(i, 13)), rs.value(i, 14)), allow,
                        rs.value(i, 15), rs.value(i, 16), rs.value(i, 17), allowMin, per.toStored(), rs.value(i, 20)});
    }
    return ProcResult::withRows(RowSet(columns, rows));
}

// The confirmations of one store's goods that a return may still draw on:
// checked, with a line not yet wholly returned; newest first. `extra` narrows
// the lines (a drug and batch), its values bound after the store.
ProcResult confirmations(Connection &c, const QString &fromFd, const QString &extra, const QVariantList &extraArgs)
{
    QVariantList values{fromFd};
    values += extraArgs;
    const RowSet rs = c.query(
        QStringLiteral("SELECT A.ACFormNo, A.CreateDate, A.DBMoney, A.Memo FROM FdAcTransform A "
                       "WHERE A.FromFd = ? AND A.FdCheckFlag <> '' AND EXISTS (SELECT 1 FROM FdAcTransformdetail D "
                       "WHERE D.ACFormNo = A.ACFormNo AND D.MinConvert > D.MinTHQuan")
            + extra + QStringLiteral(") ORDER BY A.CreateDate DESC, A.ACFormNo DESC"),
        values);
    return ProcResult::withRows(RowSet({QStringLiteral("JHFormNo"), QStringLiteral("CreateDate"), QStringLiteral("JHMONEY"),
                                        QStringLiteral("Memo")},
                                       [&] {
                                           QVector<QVector<QVariant>> rows;
                                           for (int i = 0; i < rs.count(); ++i)
                                               rows.push_back(rs.row(i));
                                           return rows;
                                       }()));
}

// Lsp_GetDbDetailByFd(@FdID): the confirmations of goods from that store
// that can still be returned from.
ProcResult Lsp_GetDbDetailByFd(Connection &c, QVariantList &args)
{
    return confirmations(c, argText(args, 0).trimmed(), QString(), {});
}

// Lsp_GetDbDetailByFDMedid(@MediID, @BatchNo, @FdID): the same, for the
// confirmations holding the drug (and the batch, when one is given) with
// something of it left to return; always of one store's goods.
ProcResult Lsp_GetDbDetailByFDMedid(Connection &c, QVariantList &args)
{
    const QString medi = argText(args, 0).trimmed();
    const QString batch = argText(args, 1).trimmed();
    QString extra = QStringLiteral(" AND D.MediID = ?");
    QVariantList values{medi};
    if (!batch.isEmpty()) {
        extra += QStringLiteral(" AND D.BatchNo = ?");
        values << batch;
    }
    return confirmations(c, argText(args, 2).trimmed(), extra, values);
}

// Lsp_BrowFHForm: this store's return bills, newest first; the bill number
// first, then the store the goods go back to, the confirmation, the amount,
// the date and the operator.
ProcResult Lsp_BrowFHForm(Connection &c, QVariantList &)
{
    const RowSet rs = c.query(
        QStringLiteral("SELECT F.TransFormNo, F.ToFd || '-' || COALESCE(FI.FdName, ''), F.AcFormNo, F.DcMoney, F.CreateDate, "
                       "TRIM(F.UserID) || '-' || COALESCE(U.UserName, ''), F.CheckerID FROM FdTransForm F "
                       "LEFT JOIN FdInfo FI ON FI.FdID = F.ToFd LEFT JOIN Users U ON U.UserID = F.UserID "
                       "WHERE F.AcFormNo <> '' AND F.ZfFlag = 0 ORDER BY F.CreateDate DESC, F.TransFormNo DESC"));
    QVector<QVector<QVariant>> rows;
    rows.reserve(rs.count());
    for (int i = 0; i < rs.count(); ++i)
        rows.push_back({rs.value(i, 0), rs.value(i, 1), rs.value(i, 2), QVariant::fromValue(Money::fromStored(rs.value(i, 3))),
                        rs.value(i, 4).toDateTime().toString(QStringLiteral("yyyy-MM-dd")), rs.value(i, 5)});
    return ProcResult::withRows(RowSet({QStringLiteral("单据号"), QStringLiteral("供货商"), QStringLiteral("库房"),
                                        QStringLiteral("退货金额"), QStringLiteral("日期"), QStringLiteral("操作员")},
                                       rows));
}
}

void FdReturnServer::bookReturn(Connection &c, const QString &formNo, const QString &acFormNo, const QString &fromFd,
                                const QString &toFd, const QString &checkerId, const QDateTime &now)
{
    if (!FdAcTransServer::userHasRight(c, checkerId, CheckRight))
        throw DbError(QStringLiteral("您没有复核权限！！"));
    // The confirmation's header first, then its lines in key order, then the
    // stock rows (the ledger, in key order): two returns of one confirmation
    // meet at its header, and no two roads take these rows the other way.
    const AcHead ac = acHead(c, acFormNo, true);
    if (!ac.exists)
        throw DbError(QStringLiteral("分店调拨确认单‘%1’不存在。").arg(acFormNo));
    if (ac.checker.isEmpty())
        throw DbError(QStringLiteral("分店调拨确认单‘%1’还没有复核，不能退货。").arg(acFormNo));
    if (ac.fromFd != toFd)
        throw DbError(QStringLiteral("分店调拨确认单‘%1’的药品来自分店[%2]，只能退回该店。").arg(acFormNo, ac.fromFd));
    if (!ac.toFd.isEmpty() && ac.toFd != fromFd)
        throw DbError(QStringLiteral("分店调拨确认单‘%1’不是本店的确认单。").arg(acFormNo));
    std::map<Key, std::vector<AcLine>> lines = grouped(acLines(c, acFormNo, true));

    const RowSet rs = c.query(QStringLiteral("SELECT FromStockID, MediID, BatchNo, UnitID, Quantity, MinConvert, UsefulDate "
                                             "FROM FdTransFormDetail WHERE TransFormNo = ? ORDER BY DetailID"),
                              {formNo});
    if (rs.isEmpty())
        throw DbError(QStringLiteral("调拨单[%1]没有药品明细。").arg(formNo));
    StockLedger ledger(c);
    std::vector<StockLine> take;
    take.reserve(rs.count());
    // Smallest units each confirmation line gives back, by detail id.
    std::map<qint64, Money> given;
    std::map<qint64, const AcLine *> byId;
    for (int i = 0; i < rs.count(); ++i) {
        const QString room = text(rs.value(i, 0));
        const QString medi = text(rs.value(i, 1));
        const QString batch = text(rs.value(i, 2));
        const QString unitId = text(rs.value(i, 3));
        const Money qty = Money::fromStored(rs.value(i, 4));
        Money wanted = Money::fromStored(rs.value(i, 5));
        const auto it = lines.find(Key{medi, batch, room});
        if (it == lines.end())
            throw DbError(QStringLiteral("分店调拨确认单‘%1’中不存在可退药品‘%2’").arg(acFormNo, medi));
        if (qty <= Money() || wanted <= Money())
            throw DbError(QStringLiteral("药品‘%1’的退货数量必须大于0。").arg(medi));
        const auto givenOf = [&](qint64 id) {
            const auto g = given.find(id);
            return g == given.end() ? Money() : g->second;
        };
        Money left;
        for (const AcLine &l : it->second)
            left += l.minConvert - l.minTh - givenOf(l.detailId);
        if (wanted > left) {
            const PackRule &rule = ledger.rule(medi);
            const int level = std::max(0, rule.indexOf(unitId));
            throw DbError(QStringLiteral("药品‘%1’最大退货数量为%2").arg(medi, rule.fromMin(std::max(left, Money()), level).toString(3)));
        }
        for (const AcLine &l : it->second) {
            const Money part = std::min(l.minConvert - l.minTh - givenOf(l.detailId), wanted);
            if (part > Money()) {
                given[l.detailId] += part;
                byId[l.detailId] = &l;
                wanted -= part;
            }
        }
        take.push_back(StockLine{room, medi, batch, QDate::fromString(text(rs.value(i, 6)).left(10), Qt::ISODate), qty, unitId,
                                 UnitLevel::Base});
    }
    ledger.setBill(FdTransferServer::FormKind, formNo, now);
    const TakeResult r = ledger.take(take, NegativeStock::Refuse);
    if (!r.ok)
        throw DbError(r.message());
    // The returned quantity at the three levels and in the line's unit, each
    // from the smallest units of record, so they never drift.
    for (const auto &[id, part] : given) {
        const auto found = byId.find(id);
        if (found == byId.end() || part <= Money())
            continue;
        const AcLine &l = *found->second;
        const PackRule &rule = ledger.rule(l.mediId);
        const Money minTh = l.minTh + part;
        const int own = rule.indexOf(l.unitId);
        c.exec(QStringLiteral("UPDATE FdAcTransformdetail SET MinTHQuan = ?, BaseTHQuan = ?, MaxTHQuan = ?, THQuan = ? "
                              "WHERE DetailID = ?"),
               {minTh.toStored(), rule.fromMin(minTh, rule.indexOf(UnitLevel::Base)).toStored(),
                rule.fromMin(minTh, rule.levelCount() - 1).toStored(),
                rule.fromMin(minTh, own < 0 ? rule.indexOf(UnitLevel::Base) : own).toStored(), id});
    }
}

void FdReturnServer::registerAll()
{
    Procedures::add(QStringLiteral("Hsp_BrowFDAcDetail"), Hsp_BrowFDAcDetail);
    Procedures::add(QStringLiteral("Lsp_FHQuanByUnit"), Lsp_FHQuanByUnit);
    Procedures::add(QStringLiteral("Lsp_LoadFhFormDetail"), Lsp_LoadFhFormDetail);
    Procedures::add(QStringLiteral("Lsp_GetDbDetailByFd"), Lsp_GetDbDetailByFd);
    Procedures::add(QStringLiteral("Lsp_GetDbDetailByFDMedid"), Lsp_GetDbDetailByFDMedid);
    Procedures::add(QStringLiteral("Lsp_BrowFHForm"), Lsp_BrowFHForm);

    const CmdParam formNo{QStringLiteral("Param1"), ParamType::Text, 20};
    // A return's header, the store the goods go back to as "id-name".
    DataEnv::addCommand({QStringLiteral("LoadFhForm"), CmdKind::Select,
                         QStringLiteral("SELECT F.TransFormNo AS TransFormNO, F.ToFd || '-' || COALESCE(G.FdName, '') AS GHS, "
                                        "F.DcMoney, F.CreateDate, F.Memo, TRIM(F.UserID) || '-' || COALESCE(U.UserName, '') "
                                        "AS Users, F.CheckerID, F.AcFormNo AS AcFormNO, F.Remark FROM FdTransForm F "
                                        "LEFT JOIN FdInfo G ON F.ToFd = G.FdID LEFT JOIN Users U ON F.UserID = U.UserID "
                                        "WHERE F.TransFormNo = ? AND F.AcFormNo <> ''"),
                         {formNo}, true});
    DataEnv::addCommand({QStringLiteral("LoadFhFormDetail"), CmdKind::Procedure, QStringLiteral("Lsp_LoadFhFormDetail"),
                         {formNo}, true});
    DataEnv::addCommand({QStringLiteral("SetFHQuanByUnit"), CmdKind::Procedure, QStringLiteral("Lsp_FHQuanByUnit"),
                         {{QStringLiteral("Param1"), ParamType::Text, 20},
                          {QStringLiteral("Param2"), ParamType::Text, 20},
                          {QStringLiteral("Param3"), ParamType::Text, 20},
                          {QStringLiteral("Param4"), ParamType::Text, 10},
                          {QStringLiteral("Param5"), ParamType::Text, 10}},
                         true});
    // The picker's lines of one confirmation: those with a stock row (of any
    // quantity) for their drug, batch and location, by drug code.
    DataEnv::addCommand({QStringLiteral("SelFdAcDetailWithStock"), CmdKind::Select,
                         QStringLiteral("SELECT I.MediID, I.MediName, JD.BatchNo, I.FactoryInfo AS Factory, I.ClassName AS Class, "
                                        "JD.BatchPrice AS JhPrice, JD.Quantity AS BaseConvert, JD.UsefulDate, U.UnitName AS Unit, "
                                        "I.Spec, I.BatchSale, JD.Quantity - JD.THQuan AS AllowTHQuan "
                                        "FROM FdAcTransformdetail JD INNER JOIN Stock S ON JD.MediID = S.MediID "
                                        "AND JD.BatchNo = S.BatchNo AND JD.StockID = S.StockID "
                                        "INNER JOIN vMediInfo I ON I.MediID = JD.MediID "
                                        "LEFT JOIN MediUnit U ON JD.UnitID = U.UnitID "
                                        "WHERE JD.ACFormNo = ? ORDER BY I.MediID, JD.DetailID"),
                         {formNo}, true});
}
