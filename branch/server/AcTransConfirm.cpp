// The confirmation across two databases, and its repairs.
//
// No transaction spans the two databases, so the order decides what a
// failure or a kill can leave behind:
//  1. at the source, in a transaction of its own that commits, the transfer
//     header is locked and re-read (it must still wait for this store) and
//     marked "being received" with a token of this attempt (AcMark): from
//     now on the source refuses to void it;
//  2. the source's header is locked again and the mark must still be this
//     attempt's; here the bill is saved and checked (the goods booked) and
//     marked FlagDue, and its lines are compared with the transfer's;
//  3. at the source FdCheckFlag '1' is written and the mark cleared;
//  4. this store commits, then the source.
// Dying before 4 leaves nothing booked here and at most the mark there;
// dying between the two commits leaves the bill checked here (FlagDue) and
// the transfer marked there. Either way the transfer cannot be voided while
// this store may hold the goods, and the repair road (every listing, every
// check, the window's opening) settles each mark under the source's lock by
// what this store holds: a checked confirmation gets the flag, none gets the
// mark cleared. A repair that clears the mark of an attempt still running
// makes that attempt refuse at step 2, so nothing is booked twice or kept
// for a voided transfer.
// A COMMIT here that fails is settled from this store opened afresh, after
// the source's lock is given up: a check found stored gets its flag as the
// repair road writes it; a check that may still lie in this store's log
// (the embedded engine reads it back at its next first opening) keeps the
// mark, and so does every repair until that log has been emptied.
#include "DbError.h"
#include "FormNoServer.h"
#include "Procedures.h"
#include "FdAcTransServer.h"

#include <QDate>
#include <QUuid>
#include <map>
#include <tuple>

namespace {
const QString HeadOffice = QStringLiteral("1000");

struct LocalState {
    bool exists = false;
    bool checked = false;
};

LocalState localState(Connection &c, const QString &acFormNo)
{
    const RowSet rs = c.query(QStringLiteral("SELECT FdCheckFlag FROM FdAcTransform WHERE ACFormNo = ?"), {acFormNo});
    LocalState s;
    s.exists = !rs.isEmpty();
    s.checked = s.exists && !rs.value(0, 0).toString().trimmed().isEmpty();
    return s;
}

int ownStoreType(Connection &c, const QString &shopId)
{
    const QVariant t = c.scalar(QStringLiteral("SELECT FdType FROM FdInfo WHERE FdID = ?"), {shopId});
    return t.isValid() ? t.toInt() : (shopId == HeadOffice ? 1 : 0);
}

void rollbackQuietly(Connection &c)
{
    try {
        while (c.inTransaction())
            c.rollback();
    } catch (const DbError &) {
        // The connection is gone: the database rolled back for it.
    }
}

// Clears this attempt's mark at the source, when it can; a mark left is
// cleared by the repair road.
void clearMark(Connection &source, const QString &transFormNo, const QString &token)
{
    try {
        rollbackQuietly(source);
        source.exec(QStringLiteral("UPDATE FdTransForm SET AcMark = '', AcMarkDate = NULL WHERE TransFormNo = ? AND AcMark = ?"),
                    {transFormNo, token});
    } catch (const DbError &) {
    }
}

QString notWaitingText(const QString &transFormNo)
{
    return QStringLiteral("调拨单[%1]不是等待本店确认的调拨单，不能确认入库！").arg(transFormNo);
}

QString fdLines(const QString &table)
{
    return QStringLiteral("SELECT MediID, BatchNo, FromStockID, UnitID, Quantity, MinConvert, SalePrice, BatchPrice, CostPrice, "
                          "BatchMoney, UsefulDate FROM %1 WHERE %2 = ? ORDER BY DetailID")
        .arg(table, table == QLatin1String("FdAcTransformdetail") ? QStringLiteral("ACFormNo") : QStringLiteral("TransFormNo"));
}

// The check after a failed COMMIT here: was the bill stored checked? Read
// from this store opened afresh; a bill found unchecked is the state before
// the check, and the check's pages may still sit in the log.
enum class Settled { Checked, NotChecked, Unknown };

Settled settleLocal(Connection &local, const QString &acFormNo)
{
    switch (local.settleFailedCommit(QStringLiteral("FdAcTransform"), QStringLiteral("ACFormNo"), acFormNo,
                                     QStringLiteral("TRIM(COALESCE(FdCheckFlag, '')) <> ''"))) {
    case CommitOutcome::Stored:
        return Settled::Checked;
    case CommitOutcome::NotStored:
        return Settled::NotChecked;
    case CommitOutcome::Unknown:
        break;
    }
    return Settled::Unknown;
}

FdAcTransServer::ConfirmResult result(FdAcTransServer::Outcome o, const QString &no, const QString &message = QString())
{
    FdAcTransServer::ConfirmResult r;
    r.outcome = o;
    r.acFormNo = no;
    r.message = message;
    return r;
}
}

QString FdAcTransServer::unsettledCheckText(const QString &acFormNo)
{
    return QStringLiteral("确认单%1复核时数据库写入失败，暂时不能确定药品是否已入库！\n"
                          "调拨单仍为接收中，不能作废；重新浏览调拨单时将核对此单的结果。")
        .arg(acFormNo);
}

QString FdAcTransServer::alreadyAcceptedText()
{
    return QStringLiteral("此药品调拨单已经接收,此单不能再次接收！");
}

std::vector<FdAcTransServer::LineFacts> FdAcTransServer::lineFacts(Connection &c, const QString &table, const QString &formNo)
{
    const RowSet rs = c.query(fdLines(table), {formNo.trimmed()});
    std::vector<LineFacts> out;
    out.reserve(rs.count());
    for (int i = 0; i < rs.count(); ++i) {
        LineFacts f;
        f.mediId = rs.value(i, 0).toString().trimmed();
        f.batchNo = rs.value(i, 1).toString().trimmed();
        f.fromStockId = rs.value(i, 2).toString().trimmed();
        f.unitId = rs.value(i, 3).toString().trimmed();
        f.quantity = Money::fromStored(rs.value(i, 4));
        f.minQty = Money::fromStored(rs.value(i, 5));
        f.salePrice = Money::fromStored(rs.value(i, 6));
        f.batchPrice = Money::fromStored(rs.value(i, 7));
        f.costPrice = Money::fromStored(rs.value(i, 8));
        f.batchMoney = Money::fromStored(rs.value(i, 9));
        f.usefulDate = rs.value(i, 10).toString().trimmed().left(10);
        out.push_back(f);
    }
    return out;
}

void FdAcTransServer::requireSameLines(const std::vector<LineFacts> &confirmed, const std::vector<LineFacts> &sent,
                                       const QString &transFormNo)
{
    using Key = std::tuple<QString, QString, QString>;
    std::map<Key, const LineFacts *> byKey;
    for (const LineFacts &l : sent)
        byKey[{l.mediId, l.batchNo, l.fromStockId}] = &l;
    const QString refused = QStringLiteral("，不能确认入库！");
    for (const LineFacts &l : confirmed) {
        const auto it = byKey.find({l.mediId, l.batchNo, l.fromStockId});
        if (it == byKey.end() || !it->second)
            throw DbError(QStringLiteral("药品[%1]批号[%2]不在调拨单[%3]中").arg(l.mediId, l.batchNo, transFormNo) + refused);
        const LineFacts &t = *it->second;
        if (l.unitId != t.unitId || l.minQty != t.minQty)
            throw DbError(QStringLiteral("药品[%1]批号[%2]的确认数量%3(%4)与调拨数量%5(%6)不符")
                              .arg(l.mediId, l.batchNo, l.quantity.toPlainString(), l.unitId, t.quantity.toPlainString(),
                                   t.unitId)
                          + refused);
        if (l.batchPrice != t.batchPrice || l.salePrice != t.salePrice || l.costPrice != t.costPrice)
            throw DbError(QStringLiteral("药品[%1]批号[%2]的确认价格(批发价%3、零售价%4、成本价%5)与调拨单(批发价%6、零售价%7、"
                                         "成本价%8)不符")
                              .arg(l.mediId, l.batchNo, l.batchPrice.toPlainString(), l.salePrice.toPlainString(),
                                   l.costPrice.toPlainString(), t.batchPrice.toPlainString(), t.salePrice.toPlainString(),
                                   t.costPrice.toPlainString())
                          + refused);
        if (l.batchMoney != t.batchMoney)
            throw DbError(QStringLiteral("药品[%1]批号[%2]的确认金额%3与调拨金额%4不符")
                              .arg(l.mediId, l.batchNo, l.batchMoney.toString(2), t.batchMoney.toString(2))
                          + refused);
        // The goods are booked with the confirmation's expiry: it must be the one sent.
        if (l.usefulDate != t.usefulDate)
            throw DbError(QStringLiteral("药品[%1]批号[%2]的确认有效期%3与调拨单的有效期%4不符")
                              .arg(l.mediId, l.batchNo, l.usefulDate, t.usefulDate)
                          + refused);
        it->second = nullptr;   // each transfer line is confirmed once
    }
    for (const auto &[key, left] : byKey)
        if (left)
            throw DbError(QStringLiteral("调拨单[%1]中的药品[%2]批号[%3]没有确认").arg(transFormNo, left->mediId, left->batchNo)
                          + refused);
}

void FdAcTransServer::writeBill(Connection &c, AcBill &bill)
{
    // A confirmation is never stored without a line.
    if (bill.lines.empty()) {
        const QString no = bill.acFormNo.trimmed();
        throw DbError(QStringLiteral("分店调拨确认单") + (no.isEmpty() ? QString() : QStringLiteral("[%1]").arg(no))
                      + QStringLiteral("没有药品明细。"));
    }
    Transaction t(c);
    int newEdit = 0;
    if (bill.acFormNo.trimmed().isEmpty()) {
        bill.acFormNo = FormNoServer::drawBillNo(c, QStringLiteral("AC"), bill.toFd, c.serverNow().date());
        newEdit = 1;
    }
    const QString no = bill.acFormNo.trimmed();
    Procedures::call(c, QStringLiteral("hsp_FdACTransFormAdd"),
                     {no, bill.transFormNo.trimmed(), QString(), bill.fromFd.trimmed(), bill.toFd.trimmed(),
                      bill.memo.trimmed(), newEdit, 0, bill.operId.trimmed(), QVariant::fromValue(bill.dbMoney)});
    for (const AcLine &l : bill.lines)
        Procedures::call(c, QStringLiteral("hsp_FDACTransFormDetailAdd"),
                         {no, bill.transFormNo.trimmed(), l.mediId.trimmed(), l.batchNo.trimmed(), l.unitId.trimmed(),
                          QVariant::fromValue(l.quantity), 0, bill.operId.trimmed(), QVariant::fromValue(l.salePrice),
                          QVariant::fromValue(l.batchPrice), QVariant::fromValue(l.costPrice), l.usefulDate.trimmed(),
                          l.stockId.trimmed(), l.fromStockId.trimmed()});
    t.commit();
}

FdAcTransServer::ConfirmResult FdAcTransServer::saveBill(Connection &local, AcBill &bill)
{
    const QString before = bill.acFormNo;
    try {
        Transaction t(local);
        writeBill(local, bill);
        t.commit();
        return result(Outcome::Saved, bill.acFormNo);
    } catch (const DbError &e) {
        rollbackQuietly(local);
        if (local.commitFailed()) {
            const CommitOutcome o = local.settleFailedCommit(QStringLiteral("FdAcTransform"), QStringLiteral("ACFormNo"),
                                                             bill.acFormNo);
            if (o == CommitOutcome::Stored && before.isEmpty())
                return result(Outcome::Saved, bill.acFormNo);
            if (o == CommitOutcome::Unknown || (o == CommitOutcome::Stored && !before.isEmpty()))
                return result(Outcome::Unknown, bill.acFormNo, Connection::unsettledCommitText(bill.acFormNo));
        }
        bill.acFormNo = before;   // a number drawn in the rolled-back transaction is given again
        return result(Outcome::Refused, QString(), e.text());
    }
}

FdAcTransServer::ConfirmResult FdAcTransServer::confirm(Connection &local, Connection *source, AcBill &bill,
                                                        const QString &shopId, const QString &checkerId,
                                                        const std::function<void(int)> &probe)
{
    const auto step = [&](int s) {
        if (probe)
            probe(s);
    };
    const QString before = bill.acFormNo;
    const QString transNo = bill.transFormNo.trimmed();
    const QString shop = shopId.trimmed();
    if (local.inTransaction() || (source && source->inTransaction()))
        return result(Outcome::Refused, QString(), QStringLiteral("确认入库不能在另一事务中进行。"));

    const auto saveAndCheck = [&] {
        if (!bill.lines.empty() || bill.acFormNo.trimmed().isEmpty())
            writeBill(local, bill);
        Procedures::call(local, QStringLiteral("hsp_FdAcTransFormCheck"),
                         {bill.acFormNo.trimmed(), transNo, 0, checkerId.trimmed(), ownStoreType(local, shop)});
    };

    if (!source) {
        // Head office: the transfer and its flag live here; one transaction.
        bool committed = false;
        try {
            local.begin();
            saveAndCheck();
            step(2);
            local.commit();
            committed = true;
            step(4);
        } catch (const DbError &e) {
            const bool failedCommit = !committed && local.commitFailed();
            rollbackQuietly(local);
            if (committed)
                return result(Outcome::Checked, bill.acFormNo);
            if (failedCommit) {
                const Settled s = settleLocal(local, bill.acFormNo);
                if (s == Settled::Checked)
                    return result(Outcome::Checked, bill.acFormNo);
                if (s == Settled::Unknown)
                    return result(Outcome::Unknown, bill.acFormNo, Connection::unsettledCommitText(bill.acFormNo));
            }
            bill.acFormNo = before;
            return result(Outcome::Refused, QString(), e.text());
        }
        return result(Outcome::Checked, bill.acFormNo);
    }

    // Elsewhere: flags owed by earlier confirmations go first (the marks of
    // other attempts are the listing's: one may be running now).
    try {
        retryFlagsDue(local, *source, bill.fromFd.trimmed(), shop, false);
    } catch (const DbError &) {
        // The source is checked again below; what is still due stays marked.
    }

    // 1. The source marks the transfer as being received by this attempt.
    const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    try {
        source->begin();
        const RowSet head = source->query(
            QStringLiteral("SELECT CheckerID, ZfFlag, FdCheckFlag, ToFd FROM FdTransForm WHERE TransFormNo = ?")
                + Dialect::forUpdate(source->engine()),
            {transNo});
        if (head.isEmpty() || head.value(0, 0).toString().trimmed().isEmpty() || head.value(0, 1).toInt() != 0
            || head.value(0, 2).toString().trimmed() == QLatin1String("1") || head.value(0, 3).toString().trimmed() != shop)
            throw DbError(notWaitingText(transNo));
        source->exec(QStringLiteral("UPDATE FdTransForm SET AcMark = ?, AcMarkDate = ? WHERE TransFormNo = ?"),
                     {token, source->serverNow(), transNo});
        source->commit();
    } catch (const DbError &e) {
        // Nothing booked here; a mark that reached the source all the same
        // is cleared by the repair road.
        rollbackQuietly(*source);
        return result(Outcome::Refused, QString(), e.text());
    }

    bool localCommitted = false;
    try {
        step(1);
        // 2. Still this attempt's mark (a repair or another workstation may
        // have taken it), locked to the end; the bill saved and checked here
        // and its lines held against the transfer's.
        source->begin();
        const RowSet head = source->query(
            QStringLiteral("SELECT AcMark, FdCheckFlag, ZfFlag FROM FdTransForm WHERE TransFormNo = ?")
                + Dialect::forUpdate(source->engine()),
            {transNo});
        if (head.isEmpty() || head.value(0, 1).toString().trimmed() == QLatin1String("1") || head.value(0, 2).toInt() != 0)
            throw DbError(notWaitingText(transNo));
        if (head.value(0, 0).toString().trimmed() != token)
            throw DbError(QStringLiteral("调拨单[%1]正在由另一工作站确认入库，请稍后重新操作！").arg(transNo));
        const std::vector<LineFacts> sent = lineFacts(*source, QStringLiteral("FdTransFormDetail"), transNo);

        local.begin();
        saveAndCheck();
        requireSameLines(lineFacts(local, QStringLiteral("FdAcTransformdetail"), bill.acFormNo), sent, transNo);
        step(2);

        // 3. The flag, in place of the mark.
        if (source->exec(QStringLiteral("UPDATE FdTransForm SET FdCheckFlag = '1', AcMark = '', AcMarkDate = NULL "
                                        "WHERE TransFormNo = ? AND FdCheckFlag = '' AND AcMark = ?"),
                         {transNo, token})
            != 1)
            throw DbError(QStringLiteral("调拨单[%1]的确认标志写入失败！").arg(transNo));
        step(3);

        // 4. This store, then the source.
        local.commit();
        localCommitted = true;
        step(4);
        source->commit();
        step(5);
    } catch (const DbError &e) {
        const bool failedCommit = !localCommitted && local.commitFailed();
        rollbackQuietly(local);
        // The source's lock is not held while this store is asked what it
        // holds: that may wait for the store's other readers.
        rollbackQuietly(*source);
        if (localCommitted) {
            // Checked here; the mark stays at the source until the repair
            // road writes the flag.
            return result(Outcome::CheckedFlagDue, bill.acFormNo);
        }
        const Settled s = failedCommit ? settleLocal(local, bill.acFormNo) : Settled::NotChecked;
        if (s == Settled::Unknown) {
            // The mark stays, so the transfer is not voided before this store
            // knows what it holds; the next listing settles it.
            return result(Outcome::Unknown, bill.acFormNo, unsettledCheckText(bill.acFormNo));
        }
        if (s == Settled::NotChecked) {
            clearMark(*source, transNo, token);
            bill.acFormNo = before;
            return result(Outcome::Refused, QString(), e.text());
        }
        // Stored checked after all, FlagDue with it: the flag is written as
        // the repair road writes it, under the source's lock again.
        try {
            if (settleTransfer(local, *source, transNo, shop) == Settlement::Flagged)
                return result(Outcome::Checked, bill.acFormNo);
        } catch (const DbError &) {
        }
        return result(Outcome::CheckedFlagDue, bill.acFormNo);
    }

    // The source has the flag: the mark here goes. A failure only leaves the
    // mark for the next repair, which finds the flag written.
    try {
        local.exec(QStringLiteral("UPDATE FdAcTransform SET FlagDue = 0 WHERE ACFormNo = ?"), {bill.acFormNo.trimmed()});
    } catch (const DbError &) {
        return result(Outcome::CheckedFlagDue, bill.acFormNo);
    }
    return result(Outcome::Checked, bill.acFormNo);
}

FdAcTransServer::Settlement FdAcTransServer::settleTransfer(Connection &local, Connection &source, const QString &transFormNo,
                                                            const QString &shopId)
{
    const QString transNo = transFormNo.trimmed();
    const QString shop = shopId.trimmed();
    if (source.inTransaction())
        return Settlement::Untouched;
    try {
        source.begin();
        const RowSet head = source.query(
            QStringLiteral("SELECT FdCheckFlag, ZfFlag, AcMark FROM FdTransForm WHERE TransFormNo = ? AND ToFd = ?")
                + Dialect::forUpdate(source.engine()),
            {transNo, shop});
        if (head.isEmpty()) {
            rollbackQuietly(source);
            return Settlement::Untouched;
        }
        const bool flagged = head.value(0, 0).toString().trimmed() == QLatin1String("1");
        const bool voided = head.value(0, 1).toInt() != 0;
        const bool marked = !head.value(0, 2).toString().trimmed().isEmpty();
        // Read here only now: an attempt that holds the source's lock has
        // committed or rolled back here by the time the lock is ours.
        const RowSet ac = local.query(QStringLiteral("SELECT ACFormNo, FdCheckFlag FROM FdAcTransform WHERE TransFormNo = ?"),
                                      {transNo});
        const bool checkedHere = !ac.isEmpty() && !ac.value(0, 1).toString().trimmed().isEmpty();
        if (!checkedHere) {
            // Nothing booked here, unless a check whose commit failed still
            // lies in this store's log, to be read back at its next opening:
            // the mark goes only once the log is empty (without waiting for
            // this store's other readers while the source's lock is held).
            if (marked && !local.clearUnseenLog(false)) {
                rollbackQuietly(source);
                return Settlement::Untouched;
            }
            // The transfer waits again (or stays void).
            if (marked)
                source.exec(QStringLiteral("UPDATE FdTransForm SET AcMark = '', AcMarkDate = NULL WHERE TransFormNo = ?"),
                            {transNo});
            source.commit();
            return marked ? Settlement::Released : Settlement::Untouched;
        }
        const QString acNo = ac.value(0, 0).toString().trimmed();
        if (!flagged) {
            // A voided transfer is never flagged (it would hide the conflict),
            // nor one whose confirmation is not the transfer itself.
            if (voided) {
                rollbackQuietly(source);
                return Settlement::Conflict;
            }
            try {
                requireSameLines(lineFacts(local, QStringLiteral("FdAcTransformdetail"), acNo),
                                 lineFacts(source, QStringLiteral("FdTransFormDetail"), transNo), transNo);
            } catch (const DbError &) {
                rollbackQuietly(source);
                return Settlement::Conflict;
            }
        }
        source.exec(QStringLiteral("UPDATE FdTransForm SET FdCheckFlag = '1', AcMark = '', AcMarkDate = NULL "
                                   "WHERE TransFormNo = ?"),
                    {transNo});
        source.commit();
        local.exec(QStringLiteral("UPDATE FdAcTransform SET FlagDue = 0 WHERE ACFormNo = ?"), {acNo});
        return Settlement::Flagged;
    } catch (const DbError &) {
        rollbackQuietly(source);
        throw;
    }
}

int FdAcTransServer::retryFlagsDue(Connection &local, Connection &source, const QString &fromFd, const QString &shopId,
                                   bool marksToo)
{
    QStringList numbers;
    const RowSet due = local.query(QStringLiteral("SELECT TransFormNo FROM FdAcTransform WHERE FlagDue = 1 "
                                                  "AND FdCheckFlag <> '' AND FromFd = ?"),
                                   {fromFd.trimmed()});
    for (int i = 0; i < due.count(); ++i)
        numbers << due.value(i, 0).toString().trimmed();
    if (marksToo) {
        const RowSet marked = source.query(QStringLiteral("SELECT TransFormNo FROM FdTransForm WHERE ToFd = ? AND AcMark <> ''"),
                                           {shopId.trimmed()});
        for (int i = 0; i < marked.count(); ++i)
            numbers << marked.value(i, 0).toString().trimmed();
    }
    numbers.removeDuplicates();
    numbers.sort();
    int settled = 0;
    for (const QString &no : numbers) {
        const Settlement s = settleTransfer(local, source, no, shopId);
        if (s == Settlement::Flagged || s == Settlement::Released)
            ++settled;
    }
    return settled;
}

QStringList FdAcTransServer::sourcesWithFlagsDue(Connection &local)
{
    const RowSet rs = local.query(QStringLiteral("SELECT DISTINCT FromFd FROM FdAcTransform WHERE FlagDue = 1 "
                                                 "AND FdCheckFlag <> '' ORDER BY FromFd"));
    QStringList out;
    for (int i = 0; i < rs.count(); ++i)
        out << rs.value(i, 0).toString().trimmed();
    return out;
}

bool FdAcTransServer::testAccepted(Connection &local, Connection *source, const QString &transFormNo, const QString &shopId)
{
    const QString transNo = transFormNo.trimmed();
    const RowSet rs = local.query(QStringLiteral("SELECT ACFormNo, FdCheckFlag, FromFd FROM FdAcTransform WHERE TransFormNo = ?"),
                                  {transNo});
    if (rs.isEmpty())
        return false;
    // Only a checked confirmation has booked the goods: only then is the
    // transfer marked confirmed where it waits. An unchecked one is refused
    // all the same; it is checked from its own bill.
    if (rs.value(0, 1).toString().trimmed().isEmpty())
        return true;
    try {
        if (source)
            settleTransfer(local, *source, transNo, shopId);
        else
            local.exec(QStringLiteral("UPDATE FdTransFormByFd SET FdCheckFlag = '1' WHERE TransFormNo = ? AND ToFd = ? "
                                      "AND ZfFlag = 0"),
                       {transNo, shopId.trimmed()});
    } catch (const DbError &) {
        // The mark stays; the next listing or check writes the flag.
    }
    return true;
}

RowSet FdAcTransServer::browseTransfers(Connection &local, Connection *source, const QString &fromFd, const QString &shopId)
{
    if (!source)
        return Procedures::call(local, QStringLiteral("Lsp_BrowFdACTransFormBydetail"), {fromFd.trimmed(), shopId.trimmed()})
            .rows;
    retryFlagsDue(local, *source, fromFd, shopId);
    return Procedures::call(*source, QStringLiteral("Lsp_BrowFDACTransForm"), {shopId.trimmed()}).rows;
}

RowSet FdAcTransServer::transferHeader(Connection &c, bool headOffice, const QString &transFormNo, const QString &shopId)
{
    const QString sql = headOffice
        ? QStringLiteral("SELECT F.TransFormNo, F.FromFd AS FromStockID, F.ToFd, F.CreateDate, F.CheckerID, F.Memo, "
                         "TRIM(F.UserID) AS UserInfo FROM FdTransFormByFd F ")
        : QStringLiteral("SELECT F.TransFormNo, F.FromFd AS FromStockID, F.ToFd, F.CreateDate, F.CheckerID, F.Memo, "
                         "TRIM(F.UserID) || '-' || TRIM(COALESCE(U.UserName, '')) AS UserInfo FROM FdTransForm F "
                         "LEFT JOIN Users U ON U.UserID = F.UserID ");
    return c.query(sql + QStringLiteral("WHERE F.FdCheckFlag = '' AND F.CheckerID <> '' AND F.ZfFlag = 0 "
                                        "AND F.TransFormNo = ? AND F.ToFd = ?"),
                   {transFormNo.trimmed(), shopId.trimmed()});
}

RowSet FdAcTransServer::transferLines(Connection &c, bool headOffice, const QString &transFormNo)
{
    const QString table = headOffice ? QStringLiteral("FdTransFormByFdDetail") : QStringLiteral("FdTransFormDetail");
    return c.query(
        QStringLiteral("SELECT D.BatchNo, D.Quantity, V.MediID, V.MediName, V.ClassInfo, V.BatchSale, "
                       "TRIM(U.UnitID) || '-' || TRIM(U.UnitName) AS UnitInfo, V.Spec, D.SalePrice AS saleprice, "
                       "D.BatchPrice AS batchprice, D.CostPrice AS costprice, D.UsefulDate AS usefuldate, "
                       "D.SaleMoney AS salemoney, D.BatchMoney AS batchmoney, D.CostMoney AS costmoney, "
                       "D.FromStockID || '-' || COALESCE(ST.StockName, '') AS fromstockid, "
                       "D.StockID || '-' || COALESCE(S.StockName, '') AS stockid, V.HelpWord2 AS helpword2, "
                       "D.UnitID, D.MinConvert "
                       "FROM %1 D INNER JOIN MediUnit U ON D.UnitID = U.UnitID "
                       "INNER JOIN vMediInfo V ON D.MediID = V.MediID "
                       "LEFT JOIN StockList S ON D.StockID = S.StockID "
                       "LEFT JOIN StockList ST ON D.FromStockID = ST.StockID "
                       "WHERE D.TransFormNo = ? ORDER BY V.HelpWord2, V.MediID")
            .arg(table),
        {transFormNo.trimmed()});
}
