// Gifts-out bills on the database side: the header and line writers, the
// check that takes the gifts out of the gift stock, and the browse list.
//
// Rules kept here rather than trusted to the window:
//  * right 64 is tested at every write and at the check;
//  * the salesperson is an enabled user; the use is 0 to 3, and only a member
//    gift (3) carries a member and points;
//  * the bill's points are recomputed from the stored lines by the window's
//    rule (the running total rounded to whole points after each line, halves
//    to even), whatever figure the caller passes;
//  * a checked bill is never written again and never checked twice;
//  * stock moves only in the check, through the stock ledger on gift stock,
//    and what it took is kept so that a check refused afterwards by the
//    member database can be undone exactly.
#include "BillKinds.h"
#include "DbError.h"
#include "GiftBill.h"
#include "Money.h"
#include "Procedures.h"
#include "StockLedger.h"
#include "ShellServer.h"
#include "WholesaleBills.h"
#include "WholesaleServer.h"

#include <QDate>
#include <QDateTime>
#include <QSet>
#include <map>

namespace {
using Procedures::argMoney;
using Procedures::argText;
using Procedures::argInt;
using StockLedgerTypes::NegativeStock;
using StockLedgerTypes::StockTable;
using StockLedgerTypes::UnitLevel;
const auto nn = Procedures::emptyText;

constexpr int MemberUse = 3;

QString salerRefusal(const QString &id)
{
    return QStringLiteral("没有编号为'%1'的销售员，请重新输入。").arg(id);
}

// The bill's points from its stored lines, written into the header.
Money storePoints(Connection &c, const QString &formNo)
{
    const RowSet rs = c.query(QStringLiteral("SELECT Quantity, zpjf FROM ZpZcFormDetail WHERE BSFormNO = ? ORDER BY DetailID"),
                              {formNo});
    Money total;
    for (int i = 0; i < rs.count(); ++i)
        total = GiftBill::addLinePoints(total, Money::fromStored(rs.value(i, 0)), Money::fromStored(rs.value(i, 1)));
    c.exec(QStringLiteral("UPDATE ZpZcForm SET Totalzpjf = ? WHERE BSFormNO = ?"), {total.toStored(), formNo});
    return total;
}

// Hsp_ZpZcFormAdd(@BSFormNo, @ClientID, @StockID, @Money, @BSOrderFormNo,
// @Memo, @NewEdit, @WithTrans, @UserID, @SalerID, @Jkfs, @Totalzpjf, @Hyid).
// NewEdit 1 creates the bill; 0 rewrites it (its lines removed: the lines that
// follow are the whole bill) and creates the header when missing.
ProcResult Hsp_ZpZcFormAdd(Connection &c, QVariantList &args)
{
    const QString formNo = argText(args, 0).trimmed();
    const QString memo = argText(args, 5).trimmed();
    const int newEdit = argInt(args, 6);
    const QString userId = argText(args, 8).trimmed();
    const QString salerId = argText(args, 9).trimmed();
    const QString jkfsText = argText(args, 10).trimmed();
    QString hyId = argText(args, 12).trimmed();

    if (formNo.isEmpty())
        throw DbError(QStringLiteral("赠出单号不能为空。"));
    ShellServer::requireRight(c, userId, GiftBill::Right);
    if (salerId.isEmpty())
        throw DbError(QStringLiteral("请添入销售员编号！"));
    if (!WholesaleBills::enabledUser(c, salerId))
        throw DbError(salerRefusal(salerId));
    bool ok = false;
    const int jkfs = jkfsText.isEmpty() ? 0 : jkfsText.toInt(&ok);
    if (!jkfsText.isEmpty() && (!ok || jkfs < 0 || jkfs > MemberUse))
        throw DbError(QStringLiteral("使用方式'%1'无效。").arg(jkfsText));
    if (jkfs != MemberUse)
        hyId.clear();
    else if (hyId.isEmpty())
        throw DbError(QStringLiteral("请输入会员编号！"));

    Transaction t(c);
    const bool exists = WholesaleBills::lockOpenHeader(c, GiftBill::table(), formNo);
    if (exists && newEdit == 1)
        throw DbError(QStringLiteral("赠出单号[%1]已经存在。").arg(formNo));
    if (exists) {
        c.exec(QStringLiteral("DELETE FROM ZpZcFormDetail WHERE BSFormNO = ?"), {formNo});
        c.exec(QStringLiteral("UPDATE ZpZcForm SET Memo = ?, UserID = ?, SalerID = ?, Jkfs = ?, Hyid = ?, Totalzpjf = 0 "
                              "WHERE BSFormNO = ?"),
               {nn(memo), nn(userId), salerId, jkfs, nn(hyId), formNo});
    } else {
        c.exec(QStringLiteral("INSERT INTO ZpZcForm (BSFormNO, Memo, UserID, SalerID, Jkfs, Hyid, Totalzpjf, CreateDate, "
                              "CheckerID) VALUES (?, ?, ?, ?, ?, ?, 0, ?, '')"),
               {formNo, nn(memo), nn(userId), salerId, jkfs, nn(hyId), c.serverNow()});
    }
    t.commit();
    return ProcResult::ok(0);
}

// Hsp_ZpZcFormDetailadd(@BSFormNo, @MediID, @BatchNo, @UnitID, @BatchPrice,
// @Quantity, @OrderFormNo, @UserID, @WithTrans, @StockID, @zpjf).
ProcResult Hsp_ZpZcFormDetailadd(Connection &c, QVariantList &args)
{
    const QString formNo = argText(args, 0).trimmed();
    const QString mediId = argText(args, 1).trimmed();
    const QString batchNo = argText(args, 2).trimmed();
    const QString unitId = argText(args, 3).trimmed();
    const Money price = argMoney(args, 4);
    const Money quantity = argMoney(args, 5);
    const QString userId = argText(args, 7).trimmed();
    const QString stockId = argText(args, 9).trimmed();
    Money points = argMoney(args, 10);

    ShellServer::requireRight(c, userId, GiftBill::Right);
    if (mediId.isEmpty())
        throw DbError(QStringLiteral("药品编码不能为空！！"));
    const RowSet medi = c.query(QStringLiteral("SELECT BatchSale, IsBind FROM MediInfo WHERE MediID = ?"), {mediId});
    if (medi.isEmpty())
        throw DbError(QStringLiteral("药品编码为[%1]的药品不存在。").arg(mediId));
    const bool bundle = medi.value(0, 1).toInt() == 1;
    if (!bundle && medi.value(0, 0).toInt() == 1 && batchNo.isEmpty())
        throw DbError(QStringLiteral("请输入药品批号！！"));
    if (quantity <= Money())
        throw DbError(QStringLiteral("批发销售数量不能小于等于0！！"));
    if (price < Money() || points < Money())
        throw DbError(QStringLiteral("药品[%1]的单价或积分不能小于0！！").arg(mediId));
    if (stockId.isEmpty() || !c.scalar(QStringLiteral("SELECT StockID FROM StockList WHERE StockID = ?"), {stockId}).isValid())
        throw DbError(QStringLiteral("库房编码为[%1]的库房不存在。").arg(stockId));

    StockLedger ledger(c, StockTable::Gift);
    const PackRule &rule = ledger.rule(mediId);
    const int level = rule.indexOf(unitId);
    if (level < 0)
        throw DbError(QStringLiteral("药品[%1]没有单位[%2]。").arg(mediId, unitId));
    const Money minQty = rule.toMin(quantity, level);

    Transaction t(c);
    const WholesaleBills::HeaderState head = WholesaleBills::lockHeader(c, GiftBill::table(), formNo);
    if (!head.exists)
        throw DbError(QStringLiteral("赠出单[%1]不存在。").arg(formNo));
    if (head.checked)
        throw DbError(WholesaleBills::checkedText(GiftBill::table(), formNo));
    // Only a member gift carries points.
    if (c.scalar(QStringLiteral("SELECT Jkfs FROM ZpZcForm WHERE BSFormNO = ?"), {formNo}).toInt() != MemberUse)
        points = Money();
    if (c.scalar(QStringLiteral("SELECT MediID FROM ZpZcFormDetail WHERE BSFormNO = ? AND MediID = ? AND BatchNo = ? AND StockID = ?"),
                 {formNo, mediId, nn(batchNo), stockId})
            .isValid())
        throw DbError(QStringLiteral("药品[%1]批号[%2]在库房[%3]中已经录入！").arg(mediId, batchNo, stockId));
    c.exec(QStringLiteral("INSERT INTO ZpZcFormDetail (BSFormNO, MediID, BatchNo, UnitID, BatchPrice, Quantity, MinConvert, "
                          "OrderFormNo, StockID, UserID, zpjf) VALUES (?, ?, ?, ?, ?, ?, ?, '', ?, ?, ?)"),
           {formNo, mediId, nn(batchNo), unitId, price.toStored(), quantity.toStored(), minQty.toStored(), stockId,
            nn(userId), points.toStored()});
    storePoints(c, formNo);
    t.commit();
    return ProcResult::ok(0);
}

struct GiftLine {
    QString stockId, mediId, batchNo, unitId;
    Money quantity;
    bool bundle = false;
};

// Every gift-stock row the lines (and the parts of their bundles) may touch,
// locked in key order before any is read for the booking: two gift bills
// crossing the same rows wait for each other instead of deadlocking.
void lockGiftRows(Connection &c, const std::vector<GiftLine> &lines)
{
    if (c.engine() != Engine::Postgres)
        return;   // the embedded engine's write transaction is the lock
    QStringList where;
    QVariantList args;
    QSet<QString> seen;
    auto add = [&](const QString &stockId, const QString &mediId) {
        if (seen.contains(stockId + QChar(1) + mediId))
            return;
        seen.insert(stockId + QChar(1) + mediId);
        where << QStringLiteral("(StockID = ? AND MediID = ?)");
        args << stockId << mediId;
    };
    for (const GiftLine &l : lines) {
        if (!l.bundle) {
            add(l.stockId, l.mediId);
            continue;
        }
        const RowSet parts = c.query(QStringLiteral("SELECT ChildMediID FROM GroupMedi WHERE ParentMediID = ?"), {l.mediId});
        for (int p = 0; p < parts.count(); ++p)
            add(l.stockId, parts.value(p, 0).toString().trimmed());
    }
    if (where.isEmpty())
        return;
    c.query(QStringLiteral("SELECT StockID FROM StockZp WHERE %1 ORDER BY StockID COLLATE \"C\", MediID COLLATE \"C\", "
                           "BatchNo COLLATE \"C\" FOR UPDATE")
                .arg(where.join(QStringLiteral(" OR "))),
            args);
}

using RowKey = std::tuple<QString, QString, QString>;   // room, drug, batch

// The parts of the bundle lines in smallest units of each part, spread over
// the part's gift-stock batches in the room, earliest expiry first, each down
// to what it holds once the bill's own lines (`ownMin`, smallest units) are
// taken; what no batch holds goes on the last one (or on a new row without a
// batch), where the store's rule on negative stock then judges it.
std::vector<StockLine> bundleParts(Connection &c, StockLedger &ledger, const std::vector<GiftLine> &lines,
                                   std::map<RowKey, Money> ownMin)
{
    std::vector<StockLine> out;
    for (const GiftLine &l : lines) {
        if (!l.bundle)
            continue;
        for (const BundlePart &part : ledger.bundleParts(l.mediId, l.unitId, l.quantity)) {
            const QString &child = part.mediId;
            Money wanted = part.minQty;
            const RowSet rows = c.query(QStringLiteral("SELECT BatchNo, MinConvert FROM StockZp WHERE StockID = ? AND MediID = ? "
                                                       "ORDER BY CASE WHEN usefuldate IS NULL THEN 1 ELSE 0 END, "
                                                       "usefuldate, BatchNo"),
                                        {l.stockId, child});
            for (int r = 0; r < rows.count() && wanted > Money(); ++r) {
                const RowKey key{l.stockId, child, rows.value(r, 0).toString()};
                const Money held = Money::fromStored(rows.value(r, 1)) - ownMin[key];
                const bool last = r == rows.count() - 1;
                const Money take = last ? wanted : std::min(wanted, std::max(held, Money()));
                if (take <= Money())
                    continue;
                out.push_back(StockLine{l.stockId, child, std::get<2>(key), QDate(), take, QString(), UnitLevel::Min});
                ownMin[key] += take;
                wanted -= take;
            }
            if (wanted > Money())
                out.push_back(StockLine{l.stockId, child, QStringLiteral(""), QDate(), wanted, QString(), UnitLevel::Min});
        }
    }
    return out;
}

// hsp_ZpZcFormCheck(@BSFormNo, @WithTrans, @OperID, @HyHere): takes every
// line out of its gift room and batch (a bundle as its parts) and stamps the
// checker. A member gift's points: with @HyHere 1 the member database is this
// one and they come off here, in the check's transaction (a shortfall refuses
// the whole check); otherwise the bill is marked for the member database.
// Returns 1, with nothing booked, when a line's gift stock is short and the
// store does not allow negative stock.
ProcResult hsp_ZpZcFormCheck(Connection &c, QVariantList &args)
{
    const QString formNo = argText(args, 0).trimmed();
    const QString operId = argText(args, 2).trimmed();
    const bool memberHere = argInt(args, 3) == 1;
    ShellServer::requireRight(c, operId, GiftBill::Right);

    Transaction t(c);
    const QDateTime now = c.serverNow();
    WholesaleBills::stampChecker(c, GiftBill::table(), formNo, operId, now);

    const RowSet rs = c.query(QStringLiteral("SELECT D.StockID, D.MediID, D.BatchNo, D.UnitID, D.Quantity, M.IsBind "
                                             "FROM ZpZcFormDetail D INNER JOIN MediInfo M ON M.MediID = D.MediID "
                                             "WHERE D.BSFormNO = ? ORDER BY D.DetailID"),
                              {formNo});
    if (rs.isEmpty())
        throw DbError(QStringLiteral("赠出单[%1]没有药品明细。").arg(formNo));
    std::vector<GiftLine> lines;
    for (int i = 0; i < rs.count(); ++i)
        lines.push_back(GiftLine{rs.value(i, 0).toString().trimmed(), rs.value(i, 1).toString().trimmed(), rs.value(i, 2).toString(), rs.value(i, 3).toString().trimmed(),
                                 Money::fromStored(rs.value(i, 4)), rs.value(i, 5).toInt() == 1});

    lockGiftRows(c, lines);
    StockLedger ledger(c, StockTable::Gift);
    ledger.setBill(BillKinds::GiftOut, formNo, now);
    std::vector<StockLine> own;
    std::map<RowKey, Money> ownMin;   // what each row gives the own lines, smallest units
    for (const GiftLine &l : lines)
        if (!l.bundle) {
            own.push_back(StockLine{l.stockId, l.mediId, l.batchNo, QDate(), l.quantity, l.unitId, UnitLevel::Base});
            const PackRule &rule = ledger.rule(l.mediId);
            const int level = rule.indexOf(l.unitId);
            if (level < 0)
                throw DbError(QStringLiteral("药品[%1]没有单位[%2]。").arg(l.mediId, l.unitId));
            ownMin[{l.stockId, l.mediId, l.batchNo}] += rule.toMin(l.quantity, level);
        }
    // Own lines and bundle parts are tested and taken together: a part short
    // where negative stock is forbidden refuses the check like an own line.
    const std::vector<StockLine> parts = bundleParts(c, ledger, lines, ownMin);
    std::vector<StockLine> all = own;
    all.insert(all.end(), parts.begin(), parts.end());
    if (!ledger.take(all, NegativeStock::FromSysPara).ok) {
        // Nothing was taken: the bill goes back to unchecked.
        c.exec(QStringLiteral("UPDATE ZpZcForm SET CheckerID = '', CheckDate = NULL WHERE BSFormNO = ?"), {formNo});
        t.commit();
        return ProcResult::ok(1);
    }

    // What each row gave, in smallest units, for an exact undo.
    std::map<RowKey, Money> taken = ownMin;
    for (const StockLine &l : parts)
        taken[{l.stockId, l.mediId, l.batchNo}] += l.quantity;
    for (const auto &[key, qty] : taken)
        c.exec(QStringLiteral("INSERT INTO ZpZcStockTaken (BSFormNO, StockID, MediID, BatchNo, MinQuan) VALUES (?, ?, ?, ?, ?)"),
               {formNo, std::get<0>(key), std::get<1>(key), nn(std::get<2>(key)), qty.toStored()});

    const Money points = storePoints(c, formNo);
    const RowSet head = c.query(QStringLiteral("SELECT Jkfs, Hyid FROM ZpZcForm WHERE BSFormNO = ?"), {formNo});
    const QString hyId = head.value(0, 1).toString().trimmed();
    if (head.value(0, 0).toInt() == MemberUse && !hyId.isEmpty() && points > Money()) {
        if (memberHere)
            Procedures::call(c, QStringLiteral("Hsp_UpateHyMoney"), {formNo, 2, QVariant::fromValue(points), hyId});
        else
            c.exec(QStringLiteral("UPDATE ZpZcForm SET HyPending = 1 WHERE BSFormNO = ?"), {formNo});
    }
    t.commit();
    return ProcResult::ok(0);
}

// hsp_ZpZcFormUndoCheck(@BSFormNo, @OperID): a checked member gift whose points the
// member database refused goes back to unchecked, its gift stock put back
// row by row as the check took it. Only a bill still marked for the member
// database is undone; returns 1 and changes nothing otherwise.
ProcResult hsp_ZpZcFormUndoCheck(Connection &c, QVariantList &args)
{
    const QString formNo = argText(args, 0).trimmed();
    ShellServer::requireRight(c, argText(args, 1), GiftBill::Right);
    Transaction t(c);
    if (c.exec(QStringLiteral("UPDATE ZpZcForm SET CheckerID = '', CheckDate = NULL, HyPending = 0 "
                              "WHERE BSFormNO = ? AND HyPending = 1 AND CheckerID <> ''"),
               {formNo})
        != 1) {
        t.commit();
        return ProcResult::ok(1);
    }
    const RowSet rs = c.query(QStringLiteral("SELECT StockID, MediID, BatchNo, MinQuan FROM ZpZcStockTaken WHERE BSFormNO = ? "
                                             "ORDER BY StockID, MediID, BatchNo"),
                              {formNo});
    std::vector<StockLine> back;
    for (int i = 0; i < rs.count(); ++i)
        back.push_back(StockLine{rs.value(i, 0).toString().trimmed(), rs.value(i, 1).toString().trimmed(), rs.value(i, 2).toString(), QDate(),
                                 Money::fromStored(rs.value(i, 3)), QString(), UnitLevel::Min});
    StockLedger ledger(c, StockTable::Gift);
    ledger.setBill(BillKinds::GiftOut, formNo);
    if (!back.empty())
        ledger.add(back);
    c.exec(QStringLiteral("DELETE FROM ZpZcStockTaken WHERE BSFormNO = ?"), {formNo});
    t.commit();
    return ProcResult::ok(0);
}

// Lsp_ZpUnitStock(@StockID, @MediID, @BatchNo, @UnitID): the gift-stock row
// of the batch in the unit: Quantity in the unit, MinQuantity and PerUnit in
// smallest units (stored counts), and the unit's BatchPrice. No row: empty.
ProcResult Lsp_ZpUnitStock(Connection &c, QVariantList &args)
{
    const QString stockId = argText(args, 0).trimmed();
    const QString mediId = argText(args, 1).trimmed();
    const QString batchNo = argText(args, 2).trimmed();
    const QString unitId = argText(args, 3).trimmed();
    const QStringList cols{QStringLiteral("Quantity"), QStringLiteral("MinQuantity"), QStringLiteral("PerUnit"),
                           QStringLiteral("BatchPrice")};
    const QVariant held = c.scalar(QStringLiteral("SELECT MinConvert FROM StockZp WHERE StockID = ? AND MediID = ? AND BatchNo = ?"),
                                   {stockId, mediId, nn(batchNo)});
    if (!held.isValid())
        return ProcResult::withRows(RowSet(cols, {}));
    StockLedger ledger(c, StockTable::Gift);
    const PackRule &rule = ledger.rule(mediId);
    const int level = rule.indexOf(unitId);
    if (level < 0)
        throw DbError(QStringLiteral("药品[%1]没有单位[%2]。").arg(mediId, unitId));
    const Money min = Money::fromStored(held);
    const QVariant price = c.scalar(QStringLiteral("SELECT BatchPrice FROM MediPriceInfo WHERE MediID = ? AND UnitID = ?"),
                                    {mediId, unitId});
    return ProcResult::withRows(RowSet(cols, {{rule.fromMin(min, level).toStored(), min.toStored(), rule.minPer(level).toStored(),
                                               price.isValid() ? price : QVariant(qlonglong(0))}}));
}

// Lsp_InsZpZeroStock(@StockID, @MediID): makes sure the drug has a gift-stock
// row in the room (a new one keyed by today's date), so a gift the user
// accepted into negative stock can be taken when its bill is checked.
ProcResult Lsp_InsZpZeroStock(Connection &c, QVariantList &args)
{
    const QString stockId = argText(args, 0).trimmed();
    const QString mediId = argText(args, 1).trimmed();
    if (stockId.isEmpty() || mediId.isEmpty())
        throw DbError(QStringLiteral("库房编码和药品编码不能为空。"));
    Transaction t(c);
    StockLedger ledger(c, StockTable::Gift);
    ledger.ensureZeroRow(stockId, mediId, c.serverNow().date().toString(QStringLiteral("yyyyMMdd")));
    t.commit();
    return ProcResult::ok(0);
}

// Lsp_BrowZpZcForm: the gift bills for the browse list, newest first.
ProcResult Lsp_BrowZpZcForm(Connection &c, QVariantList &)
{
    const RowSet rs = c.query(QStringLiteral(
        "SELECT F.BSFormNO, F.Jkfs, F.Hyid, F.Totalzpjf, F.CreateDate, F.UserID, F.CheckerID FROM ZpZcForm F "
        "ORDER BY F.CreateDate DESC, F.BSFormNO DESC"));
    QVector<QVector<QVariant>> rows;
    rows.reserve(rs.count());
    for (int i = 0; i < rs.count(); ++i)
        rows.push_back({rs.value(i, 0), GiftBill::useText(rs.value(i, 1).toInt()), rs.value(i, 2),
                        Money::fromStored(rs.value(i, 3)).toPlainString(),
                        rs.value(i, 4).toDateTime().toString(QStringLiteral("yyyy-MM-dd")), rs.value(i, 5),
                        rs.value(i, 6).toString().trimmed().isEmpty() ? QStringLiteral("未复核") : QStringLiteral("已复核")});
    return ProcResult::withRows(RowSet({QStringLiteral("单据号"), QStringLiteral("使用方式"), QStringLiteral("会员编号"),
                                        QStringLiteral("合计积分"), QStringLiteral("日期"), QStringLiteral("操作员"),
                                        QStringLiteral("状态")},
                                       rows));
}
}

void GiftServer::registerProcedures()
{
    Procedures::add(QStringLiteral("Hsp_ZpZcFormAdd"), Hsp_ZpZcFormAdd);
    Procedures::add(QStringLiteral("Hsp_ZpZcFormDetailadd"), Hsp_ZpZcFormDetailadd);
    Procedures::add(QStringLiteral("hsp_ZpZcFormCheck"), hsp_ZpZcFormCheck);
    Procedures::add(QStringLiteral("hsp_ZpZcFormUndoCheck"), hsp_ZpZcFormUndoCheck);
    Procedures::add(QStringLiteral("Lsp_BrowZpZcForm"), Lsp_BrowZpZcForm);
    Procedures::add(QStringLiteral("Lsp_ZpUnitStock"), Lsp_ZpUnitStock);
    Procedures::add(QStringLiteral("Lsp_InsZpZeroStock"), Lsp_InsZpZeroStock);
}
