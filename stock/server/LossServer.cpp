// Loss and overflow bills on the database side. A bill is written as one
// header call and one call per line; checking it books every line out of
// (loss) or into (overflow) the stock of the bill's warehouse through the
// ledger, all or nothing, and stamps the checker. A checked bill is never
// written or checked again.
#include "StockBillsSchema.h"
#include "DataEnv.h"
#include "DbError.h"
#include "Procedures.h"
#include "BillKinds.h"
#include "StockLedger.h"

#include <QDate>

namespace {
const QString DefaultExpiry = QStringLiteral("2000-01-01");


// An empty code is refused without a query. Otherwise the warehouse exists if the lookup yields a
// valid value, so callers can use the code as given once this returns.
void requireWarehouse(Connection &c, const QString &stockId)
{
    if (stockId.isEmpty() || !c.scalar(QStringLiteral("SELECT StockID FROM StockList WHERE StockID = ?"), {stockId}).isValid())
        throw DbError(QStringLiteral("库房编码为[%1]的库房不存在。").arg(stockId));
}

// The header of an unchecked bill, or DbError.
RowSet openBill(Connection &c, const QString &no)
{
    // Locked: a second check or re-save of the same bill waits, then sees it checked.
    const RowSet rs = c.query(
        QStringLiteral("SELECT TypeID, StockID, CheckerID FROM LossForm WHERE FormNo = ?") + Dialect::forUpdate(c.engine()), {no});
    // Existence is tested before the checker because the next test reads row 0.
    if (rs.isEmpty())
        throw DbError(QStringLiteral("单据[%1]不存在。").arg(no));
    // A blank CheckerID is the only mark of an unchecked bill. The text is trimmed first, so a
    // value of spaces alone also counts as unchecked.
    if (!rs.text(0, QStringLiteral("CheckerID")).trimmed().isEmpty())
        throw DbError(QStringLiteral("单据[%1]已经复核，不能再修改或复核。").arg(no));
    // The row goes back to the caller so that type and warehouse come from the same locked read
    // that proved the bill open.
    return rs;
}

// hsp_LossFormAdd(@LossFormNO, @StockID, @FormType, @Memo, @NewEdit, @WithTrans, @OperID).
// NewEdit 1 creates the bill; 0 replaces the header values of an unchecked
// bill and drops its lines, which the line calls that follow give back.
ProcResult hsp_LossFormAdd(Connection &c, QVariantList &args)
{
    const QString no = Procedures::argText(args, 0).trimmed();
    const QString stockId = Procedures::argText(args, 1).trimmed();
    // 0 is a loss and 1 an overflow. A missing or null argument converts to 0 and so reads as a
    // loss.
    const int type = args.value(2).toInt();
    const QString memo = Procedures::argText(args, 3).trimmed();
    // Only 1 creates a bill; every other value, a missing one included, takes the edit branch and
    // needs an existing unchecked bill.
    const int newEdit = args.value(4).toInt();
    // Argument 5, WithTrans, is not read: the transaction below is opened whatever the caller
    // passes.
    const QString operId = Procedures::argText(args, 6).trimmed();
    if (no.isEmpty())
        throw DbError(QStringLiteral("单据号不能为空。"));
    if (type != 0 && type != 1)
        throw DbError(QStringLiteral("单据类型[%1]无效。").arg(type));
    requireWarehouse(c, stockId);
    // Header and line deletion share one transaction, so an edit cannot commit a new header over
    // the old lines, and the row lock openBill asks for lasts until the commit.
    Transaction t(c);
    if (newEdit == 1) {
        // Creating never overwrites: a number already in use is refused whether that bill is
        // checked or not.
        if (c.scalar(QStringLiteral("SELECT FormNo FROM LossForm WHERE FormNo = ?"), {no}).isValid())
            throw DbError(QStringLiteral("单据[%1]已经存在。").arg(no));
        // CheckerID is written as '' rather than left null, because BrowSql tests it with = '',
        // which a null would not satisfy.
        c.exec(QStringLiteral("INSERT INTO LossForm (FormNo, TypeID, StockID, CreateDate, OperID, CheckerID, Memo) "
                              "VALUES (?, ?, ?, ?, ?, '', ?)"),
               {no, type, stockId, c.serverNow(), operId, memo});
    } else {
        const RowSet head = openBill(c, no);
        // The type is fixed when the bill is created. The update below does not write TypeID, so a
        // differing type is refused instead of being silently ignored.
        if (head.value(0, QStringLiteral("TypeID")).toInt() != type)
            throw DbError(QStringLiteral("单据[%1]的类型不符。").arg(no));
        // CreateDate keeps its first value, while OperID becomes the operator of the latest save.
        c.exec(QStringLiteral("UPDATE LossForm SET StockID = ?, Memo = ?, OperID = ? WHERE FormNo = ?"),
               {stockId, memo, operId, no});
        // The line procedure only appends, so old lines must go first. A bill of 3 lines saved
        // again with 2 would otherwise hold 5, and the check would book them all; with the delete,
        // the two new lines are numbered 1 and 2.
        c.exec(QStringLiteral("DELETE FROM LossFormDetail WHERE FormNo = ?"), {no});
    }
    t.commit();
    return ProcResult::ok(0);
}

// hsp_LossFormDetailAdd(@LossFormNO, @MediID, @BatchNo, @UnitID, @Quantity,
// @WithTrans, @OperID, @Usefuldate[, @MinQuan]): one line, at the unit's cost
// price. @MinQuan, when given, is the quantity in smallest units exactly and
// is what the check books (the unit cannot always hold it).
ProcResult hsp_LossFormDetailAdd(Connection &c, QVariantList &args)
{
    const QString no = Procedures::argText(args, 0).trimmed();
    const QString mediId = Procedures::argText(args, 1).trimmed();
    const QString batchNo = Procedures::argText(args, 2).trimmed();
    const QString unitId = Procedures::argText(args, 3).trimmed();
    const Money qty = Money::fromStored(args.value(4));
    const QString operId = Procedures::argText(args, 6).trimmed();
    // A value that does not convert directly to a date is read from its first ten characters as
    // yyyy-MM-dd. If that fails too, the date stays invalid and the line is saved with a null
    // expiry.
    QDate useful = args.value(7).toDate();
    if (!useful.isValid())
        useful = QDate::fromString(Procedures::argText(args, 7).left(10), QStringLiteral("yyyy-MM-dd"));
    // Called for its refusals alone: a line cannot be added to a bill that is absent or already
    // checked.
    openBill(c, no);
    StockLedger ledger(c);
    if (ledger.rule(mediId).indexOf(unitId) < 0)   // the rule read refuses an unknown drug
        throw DbError(QStringLiteral("单位[%1]不是药品[%2]的单位。").arg(unitId, mediId));
    // The quantity in the line's unit must be above zero even when an exact smallest-unit quantity
    // comes with it.
    if (qty <= Money())
        throw DbError(QStringLiteral("药品[%1]的数量必须大于0。").arg(mediId));
    // Reading past the end of the list gives an invalid value, so a call with eight arguments
    // works like one that passes null here.
    const QVariant minArg = args.value(8);
    // Without an exact quantity this stays null and is stored as null, which tells the check to
    // book Quantity in the line's own unit instead.
    const QVariant minQty = minArg.isValid() && !minArg.isNull() ? Money::fromStored(minArg).toStored() : QVariant();
    if (minQty.isValid() && Money::fromStored(minQty) <= Money())
        throw DbError(QStringLiteral("药品[%1]的数量必须大于0。").arg(mediId));
    QVariantList costArgs{mediId, unitId};
    const ProcResult cost = Procedures::call(c, QStringLiteral("Return_MediUnitCostPrice"), costArgs);
    // A price lookup that returns no rows gives cost 0 and the line is still saved. The price is
    // stored with the line, and SelLossFormDetail shows that stored value.
    const QVariant price = cost.rows.isEmpty() ? QVariant::fromValue<qlonglong>(0) : cost.rows.value(0, QStringLiteral("unitcostprice"));
    // Seq is the bill's highest number plus one: COALESCE turns the null of a bill without lines
    // into 0, so its first line gets 1. The bill number is therefore bound twice. The cast and the
    // typed null date give the database a type even when the value is null.
    c.exec(QStringLiteral("INSERT INTO LossFormDetail (FormNo, Seq, MediID, BatchNo, UnitID, Quantity, CostPrice, "
                          "usefuldate, OperID, MinQuan) VALUES (?, (SELECT COALESCE(MAX(Seq), 0) + 1 FROM LossFormDetail "
                          "WHERE FormNo = ?), ?, ?, ?, ?, ?, ?, ?, CAST(? AS BIGINT))"),
           {no, no, mediId, batchNo, unitId, qty.toStored(), Money::fromStored(price).toStored(),
            useful.isValid() ? QVariant(useful) : QVariant(QMetaType(QMetaType::QDate)), operId, minQty});
    return ProcResult::ok(0);
}

// hsp_LossFormCheck(@LossFormNo, @WithTrans, @OperID): a loss takes its lines
// from the warehouse (refused when any line is short, nothing moved), an
// overflow adds them; then the checker is stamped.
ProcResult hsp_LossFormCheck(Connection &c, QVariantList &args)
{
    const QString no = Procedures::argText(args, 0).trimmed();
    const QString operId = Procedures::argText(args, 2).trimmed();
    // An empty operator would leave CheckerID blank after the stock had moved, so the bill would
    // still count as unchecked and could be booked a second time.
    if (operId.isEmpty())
        throw DbError(QStringLiteral("复核员不能为空。"));
    Transaction t(c);
    // Read inside the transaction, so the lock asked for here covers the stock movement and the
    // stamp as well.
    const RowSet head = openBill(c, no);
    const int type = head.value(0, QStringLiteral("TypeID")).toInt();
    const QString stockId = head.text(0, QStringLiteral("StockID")).trimmed();
    const RowSet rs = c.query(QStringLiteral("SELECT MediID, BatchNo, UnitID, Quantity, usefuldate, MinQuan FROM LossFormDetail "
                                             "WHERE FormNo = ? ORDER BY Seq"),
                              {no});
    // A bill without lines is refused, since stamping it would close it for good with nothing
    // moved.
    if (rs.isEmpty())
        throw DbError(QStringLiteral("单据[%1]没有明细，不能复核。").arg(no));
    std::vector<StockLine> lines;
    lines.reserve(rs.count());
    for (int r = 0; r < rs.count(); ++r) {
        const QVariant d = rs.value(r, QStringLiteral("usefuldate"));
        QDate useful = d.toDate();
        if (!useful.isValid())
            useful = QDate::fromString(d.toString().left(10), QStringLiteral("yyyy-MM-dd"));
        const QVariant minQty = rs.value(r, QStringLiteral("MinQuan"));
        // An exact quantity is passed at the smallest level with no unit code, and Quantity is
        // ignored. For 50 pieces of a drug boxed by 120, the ledger gets 50 smallest units, not a
        // rounded part of a box. Lines without one pass Quantity with their unit code.
        if (!minQty.isNull())
            lines.push_back({stockId, rs.text(r, QStringLiteral("MediID")).trimmed(),
                             rs.text(r, QStringLiteral("BatchNo")).trimmed(), useful, Money::fromStored(minQty), QString(),
                             StockLedgerTypes::UnitLevel::Min});
        else
            lines.push_back({stockId, rs.text(r, QStringLiteral("MediID")).trimmed(),
                             rs.text(r, QStringLiteral("BatchNo")).trimmed(), useful,
                             Money::fromStored(rs.value(r, QStringLiteral("Quantity"))),
                             rs.text(r, QStringLiteral("UnitID")).trimmed(), StockLedgerTypes::UnitLevel::Base});
    }
    StockLedger ledger(c);
    // The ledger is given the bill's kind and number before either movement call below.
    ledger.setBill(type == 0 ? BillKinds::Loss : BillKinds::Overflow, no);
    if (type == 0) {
        // All lines go over in one call. A shortage comes back as a result, not an exception, so
        // it has to be turned into a DbError here, or the bill would be stamped and committed.
        const TakeResult taken = ledger.take(lines, StockLedger::NegativeStock::Refuse);
        if (!taken.ok)
            throw DbError(taken.message());
    } else {
        ledger.add(lines);
    }
    // The stamp commits together with the stock movement. Split apart, a failure between them
    // could leave booked stock on a bill that can be checked again.
    c.exec(QStringLiteral("UPDATE LossForm SET CheckerID = ?, CheckDate = ? WHERE FormNo = ?"),
           {operId, c.serverNow(), no});
    t.commit();
    return ProcResult::ok(0);
}

// The bill list for one type, which replaces %1. The left joins keep bills whose warehouse or user
// has no row, and COALESCE keeps the code visible: warehouse 01 without a name shows as "01-",
// where joining a null would lose the whole text.
const char *const BrowSql =
    "SELECT L.FormNo AS 单据号, "
    "L.StockID || '-' || COALESCE(S.StockName, '') AS 库房信息, "
    "SUBSTR(CAST(L.CreateDate AS VARCHAR(30)), 1, 10) AS 日期, "
    "COALESCE(L.OperID, '') || '-' || COALESCE(U.UserName, '') AS 操作员, "
    "CASE WHEN L.CheckerID = '' THEN '' ELSE L.CheckerID || '-' || COALESCE(K.UserName, '') END AS 复核员, "
    "COALESCE(L.Memo, '') AS 备注 "
    "FROM LossForm L "
    "LEFT JOIN StockList S ON S.StockID = L.StockID "
    "LEFT JOIN Users U ON U.UserID = L.OperID "
    "LEFT JOIN Users K ON K.UserID = L.CheckerID "
    "WHERE L.TypeID = %1 ORDER BY L.FormNo DESC";
}

// Registers the procedures by name and then the commands that reach them by that name. A caller
// saves with LossFormAdd, sends LossFormDetailAdd once per line, and finally runs LossFormCheck,
// which needs at least one line.
void StockBills::registerLoss()
{
    Procedures::add(QStringLiteral("hsp_LossFormAdd"), hsp_LossFormAdd);
    Procedures::add(QStringLiteral("hsp_LossFormDetailAdd"), hsp_LossFormDetailAdd);
    Procedures::add(QStringLiteral("hsp_LossFormCheck"), hsp_LossFormCheck);

    const CmdParam no{QStringLiteral("LossFormNO"), ParamType::Text, 20};
    const CmdParam withTrans{QStringLiteral("WithTrans"), ParamType::Byte};
    const CmdParam operId{QStringLiteral("OperID"), ParamType::Text, 4};
    // The procedures read arguments by position, so the order of parameters here must match their
    // indexes: FormType is 2, NewEdit 4 and OperID 6.
    DataEnv::addCommand({QStringLiteral("LossFormAdd"), CmdKind::Procedure, QStringLiteral("hsp_LossFormAdd"),
                         {no, {QStringLiteral("StockID"), ParamType::Text, 10}, {QStringLiteral("FormType"), ParamType::Byte},
                          {QStringLiteral("Memo"), ParamType::Text, 255}, {QStringLiteral("NewEdit"), ParamType::Byte},
                          withTrans, operId},
                         false});
    // Usefuldate must stay at index 7 and MinQuan at 8, last, since it is the optional one.
    DataEnv::addCommand({QStringLiteral("LossFormDetailAdd"), CmdKind::Procedure, QStringLiteral("hsp_LossFormDetailAdd"),
                         {no, {QStringLiteral("MediID"), ParamType::Text, 20}, {QStringLiteral("BatchNo"), ParamType::Text, 20},
                          {QStringLiteral("UnitID"), ParamType::Text, 10}, {QStringLiteral("Quantity"), ParamType::Decimal},
                          withTrans, operId, {QStringLiteral("Usefuldate"), ParamType::DateTime},
                          {QStringLiteral("MinQuan"), ParamType::Decimal}},
                         false});
    DataEnv::addCommand({QStringLiteral("LossFormCheck"), CmdKind::Procedure, QStringLiteral("hsp_LossFormCheck"),
                         {no, withTrans, operId}, false});
    DataEnv::addCommand(
        {QStringLiteral("SelLossForm"), CmdKind::Select,
         QStringLiteral("SELECT L.FormNo AS LossFormNO, L.CreateDate, COALESCE(L.OperID, '') || '-' || COALESCE(U.UserName, '') AS UserInfo, "
                        "L.CheckerID, L.StockID, L.Memo, L.TypeID FROM LossForm L LEFT JOIN Users U ON U.UserID = L.OperID "
                        "WHERE L.FormNo = ?"),
         {no}, true});
    // Returns MinQuan beside the unit quantity, so an edit, which drops and rewrites the lines,
    // can send the exact amount back. The inner join leaves out a line whose drug is not in
    // vMediInfo; a missing unit name only leaves the name empty.
    DataEnv::addCommand(
        {QStringLiteral("SelLossFormDetail"), CmdKind::Select,
         QStringLiteral("SELECT D.MediID, D.BatchNo, M.MediName, M.ClassInfo, "
                        "D.UnitID || '-' || COALESCE(U.UnitName, '') AS UnitInfo, M.BatchSale, D.CostPrice, "
                        "D.Quantity AS LossQuan, M.Spec, D.usefuldate, D.MinQuan "
                        "FROM LossFormDetail D INNER JOIN vMediInfo M ON M.MediID = D.MediID "
                        "LEFT JOIN MediUnit U ON U.UnitID = D.UnitID WHERE D.FormNo = ? ORDER BY D.Seq"),
         {no}, true});
    // The same query serves both lists: type 0 gives the losses here, type 1 the overflows in
    // BrowLossForm1. The text is decoded as UTF-8 because its column aliases are Chinese.
    DataEnv::addCommand({QStringLiteral("BrowLossForm"), CmdKind::Select, QString::fromUtf8(BrowSql).arg(0), {}, true});
    DataEnv::addCommand({QStringLiteral("BrowLossForm1"), CmdKind::Select, QString::fromUtf8(BrowSql).arg(1), {}, true});
}
