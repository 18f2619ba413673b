// The confirmation across two databases, and its repairs.
//
// No transaction spans the two databases, so the order decides what a
// failure or a kill can leave behind:
//  1. at the source, in its own transaction, the transfer header is locked
//     and re-read: it must still wait for this store;
//  2. here the bill is saved and checked (the goods booked) and marked
//     FlagDue, in one transaction;
//  3. at the source FdCheckFlag '1' is written (the lock is still held);
//  4. this store commits, then the source.
// Dying before 4 leaves nothing anywhere. Dying between the two commits
// leaves the bill checked here and marked FlagDue while the transfer still
// waits at the source: every listing, opening and check first writes those
// flags (retryFlagsDue), and a transfer with a checked confirmation here is
// refused (testAccepted), so the goods are never booked twice.
#include "DbError.h"
#include "FormNoServer.h"
#include "Procedures.h"
#include "FdAcTransServer.h"

#include <QDate>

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

// Writes the flag of one transfer at the source and reads it back.
bool writeSourceFlag(Connection &source, const QString &transFormNo, const QString &shopId)
{
    source.exec(QStringLiteral("UPDATE FdTransForm SET FdCheckFlag = '1' WHERE TransFormNo = ? AND ToFd = ? "
                               "AND FdCheckFlag <> '1'"),
                {transFormNo, shopId});
    return source.scalar(QStringLiteral("SELECT FdCheckFlag FROM FdTransForm WHERE TransFormNo = ? AND ToFd = ?"),
                         {transFormNo, shopId})
               .toString()
               .trimmed()
        == QLatin1String("1");
}

// The check after a failed COMMIT here: was the bill stored checked?
enum class Settled { Checked, NotChecked, Unknown };

Settled settleLocal(Connection &local, const QString &acFormNo, bool existedBefore)
{
    const CommitOutcome o = local.settleFailedCommit(QStringLiteral("FdAcTransform"), QStringLiteral("ACFormNo"), acFormNo);
    if (o == CommitOutcome::Unknown)
        return Settled::Unknown;
    if (o == CommitOutcome::NotStored)
        return Settled::NotChecked;
    try {
        return localState(local, acFormNo).checked ? Settled::Checked : Settled::NotChecked;
    } catch (const DbError &) {
        return existedBefore ? Settled::Unknown : Settled::Checked;
    }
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

QString FdAcTransServer::alreadyAcceptedText()
{
    return QStringLiteral("此药品调拨单已经接收,此单不能再次接收！");
}

void FdAcTransServer::writeBill(Connection &c, AcBill &bill)
{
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
                const Settled s = settleLocal(local, bill.acFormNo, !before.isEmpty());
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

    // Elsewhere: flags left due by an earlier confirmation go first.
    try {
        retryFlagsDue(local, *source, bill.fromFd.trimmed(), shop);
    } catch (const DbError &) {
        // The source is checked again below; a flag still due stays marked.
    }

    bool localCommitted = false;
    try {
        source->begin();
        const RowSet head = source->query(
            QStringLiteral("SELECT CheckerID, ZfFlag, FdCheckFlag, ToFd FROM FdTransForm WHERE TransFormNo = ?")
                + Dialect::forUpdate(source->engine()),
            {transNo});
        if (head.isEmpty() || head.value(0, 0).toString().trimmed().isEmpty() || head.value(0, 1).toInt() != 0
            || head.value(0, 2).toString().trimmed() == QLatin1String("1") || head.value(0, 3).toString().trimmed() != shop)
            throw DbError(QStringLiteral("调拨单[%1]不是等待本店确认的调拨单，不能确认入库！").arg(transNo));
        step(1);

        local.begin();
        saveAndCheck();
        step(2);

        if (source->exec(QStringLiteral("UPDATE FdTransForm SET FdCheckFlag = '1' WHERE TransFormNo = ? AND FdCheckFlag = ''"),
                         {transNo})
            != 1)
            throw DbError(QStringLiteral("调拨单[%1]的确认标志写入失败！").arg(transNo));
        step(3);

        local.commit();
        localCommitted = true;
        step(4);
        source->commit();
        step(5);
    } catch (const DbError &e) {
        const bool failedCommit = !localCommitted && local.commitFailed();
        rollbackQuietly(local);
        if (!localCommitted && failedCommit) {
            const Settled s = settleLocal(local, bill.acFormNo, !before.isEmpty());
            if (s == Settled::Checked) {
                localCommitted = true;
                try {
                    source->commit();
                } catch (const DbError &) {
                    rollbackQuietly(*source);
                    return result(Outcome::CheckedFlagDue, bill.acFormNo);
                }
            } else {
                rollbackQuietly(*source);
                if (s == Settled::Unknown)
                    return result(Outcome::Unknown, bill.acFormNo, Connection::unsettledCommitText(bill.acFormNo));
                bill.acFormNo = before;
                return result(Outcome::Refused, QString(), e.text());
            }
        } else {
            rollbackQuietly(*source);
            if (!localCommitted) {
                bill.acFormNo = before;
                return result(Outcome::Refused, QString(), e.text());
            }
            // Checked here; the source's flag stays due until the next retry.
            return result(Outcome::CheckedFlagDue, bill.acFormNo);
        }
    }

    // The source has the flag: the mark goes. A failure here only leaves the
    // mark for the next retry, which finds the flag written.
    try {
        local.exec(QStringLiteral("UPDATE FdAcTransform SET FlagDue = 0 WHERE ACFormNo = ?"), {bill.acFormNo.trimmed()});
    } catch (const DbError &) {
        return result(Outcome::CheckedFlagDue, bill.acFormNo);
    }
    return result(Outcome::Checked, bill.acFormNo);
}

int FdAcTransServer::retryFlagsDue(Connection &local, Connection &source, const QString &fromFd, const QString &shopId)
{
    const RowSet due = local.query(QStringLiteral("SELECT ACFormNo, TransFormNo FROM FdAcTransform WHERE FlagDue = 1 "
                                                  "AND FdCheckFlag <> '' AND FromFd = ? ORDER BY ACFormNo"),
                                   {fromFd.trimmed()});
    int repaired = 0;
    for (int i = 0; i < due.count(); ++i) {
        const QString acNo = due.value(i, 0).toString().trimmed();
        if (!writeSourceFlag(source, due.value(i, 1).toString().trimmed(), shopId.trimmed()))
            continue;
        local.exec(QStringLiteral("UPDATE FdAcTransform SET FlagDue = 0 WHERE ACFormNo = ?"), {acNo});
        ++repaired;
    }
    return repaired;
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
        if (source) {
            if (writeSourceFlag(*source, transNo, shopId.trimmed()))
                local.exec(QStringLiteral("UPDATE FdAcTransform SET FlagDue = 0 WHERE ACFormNo = ?"),
                           {rs.value(0, 0).toString().trimmed()});
        } else {
            local.exec(QStringLiteral("UPDATE FdTransFormByFd SET FdCheckFlag = '1' WHERE TransFormNo = ? AND ToFd = ?"),
                       {transNo, shopId.trimmed()});
        }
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
