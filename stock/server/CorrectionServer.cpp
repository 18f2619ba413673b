// Stock correction bills on the database side. A line holds the book quantity
// seen when it was entered and the counted quantity, both in the line's unit,
// and the book quantity in smallest units as the stock stood (a unit of 120
// cannot hold 50 of them exactly). Checking the bill books each line's
// difference (counted - book), worked out in smallest units, into the stock of
// the bill's warehouse through the ledger: the whole bill in one take and one
// add, all or nothing. A checked bill is never written or checked again.
#include "StockBillsSchema.h"
#include "DbError.h"
#include "Procedures.h"
#include "BillKinds.h"
#include "StockLedger.h"

namespace {

// The warehouse of an unchecked bill, or DbError.
QString openBill(Connection &c, const QString &no)
{
    // Locked: a second check or re-save of the same bill waits, then sees it checked.
    const Procedures::BillHeaderState head =
        Procedures::billHeader(c, QStringLiteral("PHForm"), QStringLiteral("FormNo"), no, true, {QStringLiteral("StockID")});
    Procedures::requireOpenBill(head, QStringLiteral("单据[%1]不存在。").arg(no),
                                QStringLiteral("单据[%1]已经复核，不能再修改或复核。").arg(no));
    return head.row.text(0, QStringLiteral("StockID")).trimmed();
}

// hsp_PHFormAdd(@PhFormNO, @StockID, @BillDate, @OperID, @Memo, @NewEdit, @WithTrans).
// NewEdit 1 creates the bill; 0 replaces the header values of an unchecked
// bill and drops its lines, which the line calls that follow give back.
ProcResult hsp_PHFormAdd(Connection &c, QVariantList &args)
{
    const QString no = Procedures::argText(args, 0).trimmed();
    const QString stockId = Procedures::argText(args, 1).trimmed();
    const QString billDate = Procedures::argText(args, 2).trimmed();
    const QString operId = Procedures::argText(args, 3).trimmed();
    const QString memo = Procedures::argText(args, 4).trimmed();
    const int newEdit = args.value(5).toInt();
    if (no.isEmpty())
        throw DbError(QStringLiteral("单据号不能为空。"));
    if (stockId.isEmpty() || !c.scalar(QStringLiteral("SELECT StockID FROM StockList WHERE StockID = ?"), {stockId}).isValid())
        throw DbError(QStringLiteral("库房编码为[%1]的库房不存在。").arg(stockId));
    Transaction t(c);
    if (newEdit == 1) {
        if (c.scalar(QStringLiteral("SELECT FormNo FROM PHForm WHERE FormNo = ?"), {no}).isValid())
            throw DbError(QStringLiteral("单据[%1]已经存在。").arg(no));
        c.exec(QStringLiteral("INSERT INTO PHForm (FormNo, StockID, CreateTime, BillDate, OperID, CheckerID, Memo) "
                              "VALUES (?, ?, ?, ?, ?, '', ?)"),
               {no, stockId, c.serverNow(), billDate, operId, memo});
    } else {
        openBill(c, no);
        c.exec(QStringLiteral("UPDATE PHForm SET StockID = ?, BillDate = ?, OperID = ?, Memo = ? WHERE FormNo = ?"),
               {stockId, billDate, operId, memo, no});
        c.exec(QStringLiteral("DELETE FROM PHFormDetail WHERE FormNo = ?"), {no});
    }
    t.commit();
    return ProcResult::ok(0);
}

// hsp_PhFormDetailAdd(@PhFormNO, @MediID, @UnitID, @BatchNo, @RealQuan,
// @StockQuan, @BatchNoQuan, @WithTrans, @Memo, @CostPrice[, @StockMin]): one
// line. @StockMin is the book quantity in smallest units; without it the book
// quantity in the line's unit stands for it.
ProcResult hsp_PhFormDetailAdd(Connection &c, QVariantList &args)
{
    const QString no = Procedures::argText(args, 0).trimmed();
    const QString mediId = Procedures::argText(args, 1).trimmed();
    const QString unitId = Procedures::argText(args, 2).trimmed();
    const QString batchNo = Procedures::argText(args, 3).trimmed();
    const Money real = Procedures::argMoney(args, 4);
    const Money book = Procedures::argMoney(args, 5);
    const Money batchTotal = Procedures::argMoney(args, 6);
    const QString memo = Procedures::argText(args, 8).trimmed();
    const Money cost = Procedures::argMoney(args, 9);
    const QVariant bookMin = args.size() > 10 && !args.value(10).isNull() ? Procedures::argMoney(args, 10).toStored() : QVariant();
    if (real < Money())
        throw DbError(QStringLiteral("药品[%1]的实盘数量不能小于0。").arg(mediId));
    // One statement a line (a bill may have thousands): written only while
    // the bill is unchecked (its header locked) and the unit is one of the
    // drug's rule; otherwise nothing is written and the reason is looked up.
    const int n = c.exec(
        QStringLiteral("INSERT INTO PHFormDetail (FormNo, Seq, MediID, UnitID, BatchNo, RealQuan, StockQuan, BatchNoQuan, "
                       "Memo, CostPrice, StockMin) SELECT F.FormNo, (SELECT COALESCE(MAX(D.Seq), 0) + 1 FROM PHFormDetail D "
                       "WHERE D.FormNo = F.FormNo), ?, ?, ?, ?, ?, ?, ?, ?, CAST(? AS BIGINT) FROM PHForm F WHERE F.FormNo = ? "
                       "AND F.CheckerID = '' AND EXISTS (SELECT 1 FROM MediInfo M INNER JOIN UnitConvertDetail U "
                       "ON U.UnitConvertId = M.UnitConvertID WHERE M.MediID = ? AND U.UnitID = ?)")
            + Dialect::forUpdate(c.engine()),
        {mediId, unitId, batchNo, real.toStored(), book.toStored(), batchTotal.toStored(), memo, cost.toStored(), bookMin,
         no, mediId, unitId});
    if (n == 1)
        return ProcResult::ok(0);
    openBill(c, no);
    StockLedger ledger(c);
    if (ledger.rule(mediId).indexOf(unitId) < 0)   // the rule read refuses an unknown drug
        throw DbError(QStringLiteral("单位[%1]不是药品[%2]的单位。").arg(unitId, mediId));
    throw DbError(QStringLiteral("药品[%1]的明细未能保存。").arg(mediId));
}

// hsp_PhFormCheck(@PhFormNO, @CheckerID, @WithTrans, @OperID): books every
// line's counted - book quantity in smallest units (the count turned into
// smallest units by the rule, the book quantity as it was seen), so a row
// whose stock is the book quantity ends at exactly the count; a take that
// would leave a row below zero refuses the whole bill.
ProcResult hsp_PhFormCheck(Connection &c, QVariantList &args)
{
    const QString no = Procedures::argText(args, 0).trimmed();
    const QString checker = Procedures::argText(args, 1).trimmed();
    if (checker.isEmpty())
        throw DbError(QStringLiteral("复核员不能为空。"));
    Transaction t(c);
    const QString stockId = openBill(c, no);
    const RowSet rs = c.query(QStringLiteral("SELECT MediID, UnitID, BatchNo, RealQuan, StockQuan, StockMin FROM PHFormDetail "
                                             "WHERE FormNo = ? ORDER BY Seq"),
                              {no});
    if (rs.isEmpty())
        throw DbError(QStringLiteral("单据[%1]没有明细，不能复核。").arg(no));
    StockLedger ledger(c);
    std::vector<StockLine> takes;
    std::vector<StockLine> adds;
    for (int r = 0; r < rs.count(); ++r) {
        const QString mediId = rs.value(r, 0).toString().trimmed();
        const QString unitId = rs.value(r, 1).toString().trimmed();
        const PackRule &rule = ledger.rule(mediId);
        const int idx = rule.indexOf(unitId);
        if (idx < 0)
            throw DbError(QStringLiteral("单位[%1]不是药品[%2]的单位。").arg(unitId, mediId));
        const Money realMin = rule.toMin(Money::fromStored(rs.value(r, 3)), idx);
        const Money bookMin = rs.value(r, 5).isNull() ? rule.toMin(Money::fromStored(rs.value(r, 4)), idx)
                                                      : Money::fromStored(rs.value(r, 5));
        const Money diff = realMin - bookMin;
        if (diff.isZero())
            continue;
        StockLine line{stockId, mediId, rs.value(r, 2).toString().trimmed(), QDate(),
                       diff < Money() ? -diff : diff, QString(), StockLedgerTypes::UnitLevel::Min};
        (diff < Money() ? takes : adds).push_back(std::move(line));
    }
    // Every row of the bill is locked in the ledger's key order before anything
    // is booked: locking the rows of the adds only after the takes deadlocks
    // against a bill that takes the same rows.
    // One statement, byte order as the ledger sorts its keys.
    if (!Dialect::forUpdate(c.engine()).isEmpty())
        c.query(QStringLiteral("SELECT S.MinConvert FROM Stock S WHERE S.StockID = ? AND EXISTS (SELECT 1 FROM PHFormDetail D "
                               "WHERE D.FormNo = ? AND D.MediID = S.MediID AND D.BatchNo = S.BatchNo) "
                               "ORDER BY S.StockID COLLATE \"C\", S.MediID COLLATE \"C\", S.BatchNo COLLATE \"C\"")
                    + Dialect::forUpdate(c.engine()),
                {stockId, no});
    ledger.setBill(BillKinds::StockCorrection, no);
    if (!takes.empty()) {
        const TakeResult taken = ledger.take(takes, StockLedger::NegativeStock::Refuse);
        if (!taken.ok)
            throw DbError(taken.message());
    }
    if (!adds.empty())
        ledger.add(adds);
    c.exec(QStringLiteral("UPDATE PHForm SET CheckerID = ?, CheckTime = ? WHERE FormNo = ?"), {checker, c.serverNow(), no});
    t.commit();
    return ProcResult::ok(0);
}

ProcResult Lsp_BrowMainPHForm(Connection &c, QVariantList &)
{
    return ProcResult::withRows(c.query(QStringLiteral(
        "SELECT P.FormNo AS 单据号, P.StockID || '-' || COALESCE(S.StockName, '') AS 库房, "
        "SUBSTR(CAST(P.CreateTime AS VARCHAR(30)), 1, 10) AS 日期, "
        "COALESCE(P.OperID, '') || '-' || COALESCE(U.UserName, '') AS 操作员, "
        "CASE WHEN P.CheckerID = '' THEN '' ELSE P.CheckerID || '-' || COALESCE(K.UserName, '') END AS 复核员 "
        "FROM PHForm P LEFT JOIN StockList S ON S.StockID = P.StockID "
        "LEFT JOIN Users U ON U.UserID = P.OperID LEFT JOIN Users K ON K.UserID = P.CheckerID "
        "ORDER BY P.FormNo DESC")));
}

ProcResult Lsp_BrowPHForm(Connection &c, QVariantList &args)
{
    return ProcResult::withRows(c.query(
        QStringLiteral("SELECT P.FormNo AS PhFormNO, P.CreateTime, P.StockID || '-' || COALESCE(S.StockName, '') AS StockInfo, "
                       "P.Memo, COALESCE(P.OperID, '') || '-' || COALESCE(U.UserName, '') AS Operid, P.CheckerID, "
                       "P.StockID || '-' || COALESCE(S.StockName, '') AS Stock "
                       "FROM PHForm P LEFT JOIN StockList S ON S.StockID = P.StockID "
                       "LEFT JOIN Users U ON U.UserID = P.OperID WHERE P.FormNo = ?"),
        {Procedures::argText(args, 0).trimmed()}));
}

// The lines with, after the columns the window names, the book quantity in
// smallest units (StockMin, as the book quantity in the unit when not kept)
// and the smallest units in one of the line's unit (PerUnit).
ProcResult Lsp_BrowPHDetail(Connection &c, QVariantList &args)
{
    RowSet rs = c.query(
        QStringLiteral("SELECT D.MediID, M.MediName, D.UnitID || '-' || COALESCE(U.UnitName, '') AS Unit, M.Spec, "
                       "M.ClassInfo AS MediClass, M.FactoryInfo AS Factory, M.BatchSale, D.BatchNo AS BatchNO, "
                       "D.BatchNoQuan, D.StockQuan, D.RealQuan, D.Memo AS memo, D.CostPrice AS costprice, "
                       "D.StockMin, D.UnitID AS UnitCode "
                       "FROM PHFormDetail D INNER JOIN vMediInfo M ON M.MediID = D.MediID "
                       "LEFT JOIN MediUnit U ON U.UnitID = D.UnitID WHERE D.FormNo = ? ORDER BY D.Seq"),
        {Procedures::argText(args, 0).trimmed()});
    QStringList cols = rs.columns();
    cols << QStringLiteral("PerUnit");
    const int iMin = rs.columnIndex(QStringLiteral("StockMin"));
    const int iBook = rs.columnIndex(QStringLiteral("StockQuan"));
    StockLedger ledger(c);
    QVector<QVector<QVariant>> rows;
    rows.reserve(rs.count());
    for (int r = 0; r < rs.count(); ++r) {
        QVector<QVariant> row = rs.row(r);
        Money per;
        try {
            const PackRule &rule = ledger.rule(row.at(0).toString().trimmed());
            const int idx = rule.indexOf(row.at(14).toString().trimmed());
            if (idx >= 0)
                per = rule.minPer(idx);
        } catch (const DbError &) {
        }
        if (row.at(iMin).isNull())
            row[iMin] = (per.isZero() ? Money::fromStored(row.at(iBook)) : Money::fromStored(row.at(iBook)) * per).toStored();
        row << per.toStored();
        rows << row;
    }
    return ProcResult::withRows(RowSet(cols, rows));
}
}

void StockBills::registerCorrection()
{
    Procedures::add(QStringLiteral("hsp_PHFormAdd"), hsp_PHFormAdd);
    Procedures::add(QStringLiteral("hsp_PhFormDetailAdd"), hsp_PhFormDetailAdd);
    Procedures::add(QStringLiteral("hsp_PhFormCheck"), hsp_PhFormCheck);
    Procedures::add(QStringLiteral("Lsp_BrowMainPHForm"), Lsp_BrowMainPHForm);
    Procedures::add(QStringLiteral("Lsp_BrowPHForm"), Lsp_BrowPHForm);
    Procedures::add(QStringLiteral("Lsp_BrowPHDetail"), Lsp_BrowPHDetail);
}
