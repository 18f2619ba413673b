// Transfers to other stores on the database side: the header and line
// writers, the check that takes the goods out of the issuing rooms and books
// the delivered quantities of the requisition the bill was filled from, the
// void that puts a checked transfer back, and the browse list.
//
// Rules kept here rather than trusted to the window:
//  * a checked or voided bill is never written, checked or voided again; the
//    header is locked (the checker stamped by one guarded UPDATE) before
//    anything is read for a booking, so of two workstations exactly one books;
//  * a re-save (NewEdit 0) clears the stored lines: the lines that follow are
//    the whole bill;
//  * the header's DcMoney is the sum of the stored line amounts
//    (Money::lineAmount of transfer price and quantity), whatever the caller
//    passes;
//  * transfer or return is read from the bill (a return carries the number
//    of the confirmation it returns against), the stores from FdInfo;
//  * stock moves only in the check and the void, through the stock ledger,
//    all lines in one take: a short line refuses the check, nothing booked;
//  * the check and the void test the operator's right (76 and 78) as they
//    run; a transfer that a receiving store has marked as being received
//    (AcMark) is never voided: that store may have booked it already;
//  * what is delivered against a requisition is booked in smallest units.
#include "DataEnv.h"
#include "DbError.h"
#include "FdAcTransServer.h"
#include "Money.h"
#include "Procedures.h"
#include "StockLedger.h"
#include "FdTransferServer.h"
#include "FdReturnServer.h"
#include "TransferLineArgs.h"

#include <QDate>
#include <QDateTime>
#include <map>

namespace {
using Procedures::argInt;
using Procedures::argMoney;
using Procedures::argText;
using StockLedgerTypes::NegativeStock;
using StockLedgerTypes::UnitLevel;
const auto nn = Procedures::emptyText;

const QString HeadOffice = QStringLiteral("1000");

QString caption(const QString &formNo)
{
    return QStringLiteral("调拨单[%1]").arg(formNo);
}

QString cannotVoid(const QString &formNo)
{
    return QStringLiteral("调拨单号为：%1 单据不能作废！").arg(formNo);
}

// The rights the procedures test of their operator.
constexpr int CheckRight = 76;
constexpr int VoidRight = 78;

// The header as the writers, the check and the void find it, locked until
// the transaction ends.
struct Head {
    bool exists = false;
    bool checked = false;
    bool voided = false;
    QString fromFd, toFd, memo, acFormNo, sendFlag, fdCheckFlag, acMark;
};

Head lockHead(Connection &c, const QString &formNo)
{
    const Procedures::BillHeaderState s = Procedures::billHeader(
        c, QStringLiteral("FdTransForm"), QStringLiteral("TransFormNo"), formNo, true,
        {QStringLiteral("ZfFlag"), QStringLiteral("FromFd"), QStringLiteral("ToFd"), QStringLiteral("Memo"),
         QStringLiteral("AcFormNo"), QStringLiteral("SendFlag"), QStringLiteral("FdCheckFlag"), QStringLiteral("AcMark")});
    Head h;
    h.exists = s.exists;
    if (!s.exists)
        return h;
    h.checked = s.checked;
    h.voided = s.row.value(0, 1).toInt() != 0;
    h.fromFd = s.row.value(0, 2).toString().trimmed();
    h.toFd = s.row.value(0, 3).toString().trimmed();
    h.memo = s.row.value(0, 4).toString().trimmed();
    h.acFormNo = s.row.value(0, 5).toString().trimmed();
    h.sendFlag = s.row.value(0, 6).toString().trimmed();
    h.fdCheckFlag = s.row.value(0, 7).toString().trimmed();
    h.acMark = s.row.value(0, 8).toString().trimmed();
    return h;
}

// A written bill is open while it is neither checked nor voided.
void refuseClosed(const Head &h, const QString &formNo)
{
    if (h.voided)
        throw DbError(QStringLiteral("%1已经作废，不能再保存！").arg(caption(formNo)));
    if (h.checked)
        throw DbError(QStringLiteral("%1已经复核，不能再保存！").arg(caption(formNo)));
}

// The type of a store in FdInfo; -1 when the store is unknown.
int storeType(Connection &c, const QString &fdId)
{
    if (fdId.isEmpty())
        return -1;
    const QVariant t = c.scalar(QStringLiteral("SELECT FdType FROM FdInfo WHERE FdID = ?"), {fdId});
    return t.isValid() ? t.toInt() : -1;
}

// The receiving store must be a store of the chain other than the issuing one.
void requireTarget(Connection &c, const QString &fromFd, const QString &toFd)
{
    if (toFd.isEmpty())
        throw DbError(QStringLiteral("请先选择目的分店..."));
    if (storeType(c, toFd) < 0)
        throw DbError(QStringLiteral("分店编码为[%1]的分店不存在。").arg(toFd));
    if (toFd == fromFd)
        throw DbError(QStringLiteral("目的分店不能是本店！"));
}

// The requisition a transfer was filled from: one the receiving store sent.
void requireRequisition(Connection &c, const QString &requisitionNo, const QString &toFd)
{
    const QVariant fd = c.scalar(QStringLiteral("SELECT FdID FROM FdAcOrderForm WHERE FdOrderFormNo = ?"), {requisitionNo});
    if (!fd.isValid() || fd.toString().trimmed() != toFd)
        throw DbError(QStringLiteral("请货单[%1]不是分店[%2]的请货单。").arg(requisitionNo, toFd));
}

// The header's amount from its stored lines.
Money storeAmount(Connection &c, const QString &formNo)
{
    const Money total = Money::fromStored(
        c.scalar(QStringLiteral("SELECT COALESCE(SUM(BatchMoney), 0) FROM FdTransFormDetail WHERE TransFormNo = ?"), {formNo}));
    c.exec(QStringLiteral("UPDATE FdTransForm SET DcMoney = ? WHERE TransFormNo = ?"), {total.toStored(), formNo});
    return total;
}

// hsp_FdTransFormAdd(@TransFormNO, @FromStockID, @FromFd, @ToFd, @Memo,
// @NewEdit, @WithTrans, @OperID, @DcMoney, @AcFormno, @Remark). NewEdit 1
// creates the bill; 0 rewrites it, its lines removed (the lines that follow
// are the whole bill), and creates the header when missing. The amount starts
// at 0 and is the sum of the lines written. @Memo is the requisition number,
// @Remark the bill's remark (a caller that passes none writes it empty).
ProcResult hsp_FdTransFormAdd(Connection &c, QVariantList &args)
{
    const QString formNo = argText(args, 0).trimmed();
    const QString fromStockId = argText(args, 1).trimmed();
    const QString fromFd = argText(args, 2).trimmed();
    const QString toFd = argText(args, 3).trimmed();
    const QString memo = argText(args, 4).trimmed();
    const int newEdit = argInt(args, 5);
    const QString operId = argText(args, 7).trimmed();
    const QString acFormNo = argText(args, 9).trimmed();
    const QString remark = argText(args, 10).trimmed();

    if (formNo.isEmpty())
        throw DbError(QStringLiteral("调拨单号不能为空。"));
    if (storeType(c, fromFd) < 0)
        throw DbError(QStringLiteral("分店编码为[%1]的分店不存在。").arg(fromFd));
    requireTarget(c, fromFd, toFd);

    Transaction t(c);
    const Head h = lockHead(c, formNo);
    if (h.exists && newEdit == 1)
        throw DbError(QStringLiteral("调拨单号[%1]已经存在。").arg(formNo));
    if (h.exists) {
        refuseClosed(h, formNo);
        c.exec(QStringLiteral("DELETE FROM FdTransFormDetail WHERE TransFormNo = ?"), {formNo});
        c.exec(QStringLiteral("UPDATE FdTransForm SET FromStockID = ?, FromFd = ?, ToFd = ?, Memo = ?, UserID = ?, DcMoney = 0, "
                              "AcFormNo = ?, Remark = ? WHERE TransFormNo = ?"),
               {nn(fromStockId), fromFd, toFd, nn(memo), nn(operId), nn(acFormNo), nn(remark), formNo});
    } else {
        c.exec(QStringLiteral("INSERT INTO FdTransForm (TransFormNo, FromStockID, FromFd, ToFd, Memo, UserID, CreateDate, "
                              "CheckerID, DcMoney, AcFormNo, SendFlag, FdCheckFlag, ZfFlag, Remark) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, '', 0, ?, '', '', 0, ?)"),
               {formNo, nn(fromStockId), fromFd, toFd, nn(memo), nn(operId), c.serverNow(), nn(acFormNo), nn(remark)});
    }
    t.commit();
    return ProcResult::ok(0);
}

// hsp_FDTransFormDetailAdd(@TransFormNO, @MediID, @BatchNo, @UnitID,
// @Quantity, @WithTrans, @OperID, @saleprice, @batchprice, @costprice,
// @usefuldate, @stockid, @FromStockid): one line, its quantity also in
// smallest, base and largest units and its amounts at the three prices.
ProcResult hsp_FDTransFormDetailAdd(Connection &c, QVariantList &args)
{
    const QString formNo = argText(args, 0).trimmed();
    const TransferLineArgs l = readTransferLine(c, args, 1, true);
    if (l.fromStockId.isEmpty()
        || !c.scalar(QStringLiteral("SELECT StockID FROM StockList WHERE StockID = ?"), {l.fromStockId}).isValid())
        throw DbError(QStringLiteral("库房编码为[%1]的库房不存在。").arg(l.fromStockId));
    const TransferLineQty q = transferLineQty(c, l);

    Transaction t(c);
    const Head h = lockHead(c, formNo);
    if (!h.exists)
        throw DbError(QStringLiteral("%1不存在。").arg(caption(formNo)));
    refuseClosed(h, formNo);
    if (c.scalar(QStringLiteral("SELECT MediID FROM FdTransFormDetail WHERE TransFormNo = ? AND MediID = ? AND BatchNo = ? "
                                "AND FromStockID = ?"),
                 {formNo, l.mediId, nn(l.batchNo), l.fromStockId})
            .isValid())
        throw DbError(QStringLiteral("药品[%1]批号[%2]在库房[%3]中已经录入！").arg(l.mediId, l.batchNo, l.fromStockId));
    c.exec(QStringLiteral("INSERT INTO FdTransFormDetail (TransFormNo, MediID, BatchNo, UnitID, Quantity, MinConvert, "
                          "BaseConvert, MaxConvert, SalePrice, BatchPrice, CostPrice, SaleMoney, BatchMoney, CostMoney, "
                          "UsefulDate, StockID, FromStockID, UserID) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
           {formNo, l.mediId, nn(l.batchNo), l.unitId, l.quantity.toStored(), q.minQty.toStored(), q.baseQty.toStored(), q.maxQty.toStored(),
            l.salePrice.toStored(), l.batchPrice.toStored(), l.costPrice.toStored(),
            Money::lineAmount(l.salePrice, l.quantity).toStored(), Money::lineAmount(l.batchPrice, l.quantity).toStored(),
            Money::lineAmount(l.costPrice, l.quantity).toStored(), nn(l.usefulDate), nn(l.stockId), l.fromStockId, nn(l.operId)});
    storeAmount(c, formNo);
    t.commit();
    return ProcResult::ok(0);
}

struct Line {
    QString fromStockId, mediId, batchNo, unitId;
    Money quantity;
    Money baseQty;
    Money minQty;
    QDate usefulDate;
};

std::vector<Line> storedLines(Connection &c, const QString &formNo)
{
    const RowSet rs = c.query(QStringLiteral("SELECT FromStockID, MediID, BatchNo, UnitID, Quantity, BaseConvert, UsefulDate, "
                                             "MinConvert FROM FdTransFormDetail WHERE TransFormNo = ? ORDER BY DetailID"),
                              {formNo});
    std::vector<Line> lines;
    lines.reserve(rs.count());
    for (int i = 0; i < rs.count(); ++i) {
        Line l;
        l.fromStockId = rs.value(i, 0).toString().trimmed();
        l.mediId = rs.value(i, 1).toString().trimmed();
        l.batchNo = rs.value(i, 2).toString();
        l.unitId = rs.value(i, 3).toString().trimmed();
        l.quantity = Money::fromStored(rs.value(i, 4));
        l.baseQty = Money::fromStored(rs.value(i, 5));
        l.usefulDate = QDate::fromString(rs.value(i, 6).toString().trimmed().left(10), Qt::ISODate);
        l.minQty = Money::fromStored(rs.value(i, 7));
        lines.push_back(l);
    }
    return lines;
}

std::vector<StockLine> stockLines(const std::vector<Line> &lines)
{
    std::vector<StockLine> out;
    out.reserve(lines.size());
    for (const Line &l : lines)
        out.push_back(StockLine{l.fromStockId, l.mediId, l.batchNo, l.usefulDate, l.quantity, l.unitId, UnitLevel::Base});
    return out;
}

// Adds (sign 1) or takes back (sign -1) the lines' smallest units to the
// delivered quantities of the requisition, drug by drug in code order so two
// bills of one requisition never deadlock. The base figure follows the
// smallest units of record (never added to, so it never drifts).
void bookDelivered(Connection &c, const QString &requisitionNo, const std::vector<Line> &lines, int sign)
{
    if (requisitionNo.isEmpty())
        return;
    std::map<QString, Money> perDrug;
    for (const Line &l : lines)
        perDrug[l.mediId] += l.minQty;
    StockLedger ledger(c);
    for (const auto &[mediId, qty] : perDrug) {
        const PackRule &rule = ledger.rule(mediId);
        const int base = rule.indexOf(UnitLevel::Base);
        // A line written without its smallest units gets them from its base
        // figures first (whole smallest units), so the two never mix.
        const RowSet old = c.query(QStringLiteral("SELECT baseconvert, baseJhquan FROM FdAcOrderFormDetail WHERE FdOrderFormNO = ? "
                                                  "AND MediID = ? AND MinConvert = 0 AND MinJhQuan = 0"),
                                   {requisitionNo, mediId});
        if (!old.isEmpty())
            c.exec(QStringLiteral("UPDATE FdAcOrderFormDetail SET MinConvert = ?, MinJhQuan = ? WHERE FdOrderFormNO = ? "
                                  "AND MediID = ?"),
                   {rule.toMin(Money::fromStored(old.value(0, 0)), base).rounded(0).toStored(),
                    rule.toMin(Money::fromStored(old.value(0, 1)), base).rounded(0).toStored(), requisitionNo, mediId});
        if (c.exec(QStringLiteral("UPDATE FdAcOrderFormDetail SET MinJhQuan = MinJhQuan + ? WHERE FdOrderFormNO = ? "
                                  "AND MediID = ?"),
                   {(sign < 0 ? -qty : qty).toStored(), requisitionNo, mediId})
            == 0)
            continue;
        const Money delivered = Money::fromStored(c.scalar(
            QStringLiteral("SELECT MinJhQuan FROM FdAcOrderFormDetail WHERE FdOrderFormNO = ? AND MediID = ?"),
            {requisitionNo, mediId}));
        c.exec(QStringLiteral("UPDATE FdAcOrderFormDetail SET baseJhquan = ? WHERE FdOrderFormNO = ? AND MediID = ?"),
               {rule.fromMin(delivered, base).toStored(), requisitionNo, mediId});
    }
}

// A checked return has given its goods back to the store that sent them and
// its quantities back to the confirmation: it is not voided here.
[[noreturn]] void refuseReturn(const QString &formNo)
{
    throw DbError(QStringLiteral("%1是分店返货单，返货单不能在此作废。").arg(caption(formNo)));
}

// hsp_FDTransFormCheck(@TransFormNo, @FdOrderFormNo, @WithTrans, @OperID,
// @FdType): stamps the checker, takes every line out of its issuing room and
// batch and adds the lines' base quantities to the delivered quantities of
// the bill's own requisition. The requisition is the one the bill carries
// (its Memo), the road (transfer or return) and the stores are read from the
// bill and FdInfo; the last two arguments are not trusted. A short line
// refuses the check with the ledger's text, nothing booked. A return (a bill
// carrying a confirmation number) takes the return road of FdReturnServer.
ProcResult hsp_FDTransFormCheck(Connection &c, QVariantList &args)
{
    const QString formNo = argText(args, 0).trimmed();
    const QString operId = argText(args, 3).trimmed();
    if (operId.isEmpty())
        throw DbError(QStringLiteral("复核人不能为空。"));

    Transaction t(c);
    // A transfer needs right 76, a return right 79 (its road tests it).
    if (c.scalar(QStringLiteral("SELECT AcFormNo FROM FdTransForm WHERE TransFormNo = ?"), {formNo}).toString().trimmed().isEmpty()
        && !FdAcTransServer::userHasRight(c, operId, CheckRight))
        throw DbError(QStringLiteral("您没有复核权限！！"));
    const QDateTime now = c.serverNow();
    // One guarded statement: of two workstations checking at once exactly
    // one stamps; the other waits for it and then finds the bill checked.
    if (c.exec(QStringLiteral("UPDATE FdTransForm SET CheckerID = ?, CheckDate = ? WHERE TransFormNo = ? AND CheckerID = '' "
                              "AND ZfFlag = 0"),
               {operId, now, formNo})
        != 1) {
        const Head h = lockHead(c, formNo);
        if (!h.exists)
            throw DbError(QStringLiteral("%1不存在。").arg(caption(formNo)));
        if (h.voided)
            throw DbError(QStringLiteral("%1已经作废，不能复核！").arg(caption(formNo)));
        throw DbError(QStringLiteral("%1已经复核！").arg(caption(formNo)));
    }
    const Head h = lockHead(c, formNo);
    if (storeType(c, h.fromFd) < 0)
        throw DbError(QStringLiteral("分店编码为[%1]的分店不存在。").arg(h.fromFd));
    requireTarget(c, h.fromFd, h.toFd);
    if (!h.memo.isEmpty())
        requireRequisition(c, h.memo, h.toFd);

    const std::vector<Line> lines = storedLines(c, formNo);
    if (lines.empty())
        throw DbError(QStringLiteral("%1没有药品明细。").arg(caption(formNo)));
    for (const Line &l : lines)
        if (l.quantity <= Money())
            throw DbError(QStringLiteral("%1中药品[%2]的调拨数量必须大于0...").arg(caption(formNo), l.mediId));

    if (!h.acFormNo.isEmpty()) {
        // A return: bounded by its confirmation and by the branch's stock.
        FdReturnServer::bookReturn(c, formNo, h.acFormNo, h.fromFd, h.toFd, operId, now);
        storeAmount(c, formNo);
        t.commit();
        return ProcResult::ok(0);
    }
    StockLedger ledger(c);
    ledger.setBill(FdTransferServer::FormKind, formNo, now);
    const TakeResult r = ledger.take(stockLines(lines), NegativeStock::FromSysPara);
    if (!r.ok)
        throw DbError(r.message());
    bookDelivered(c, h.memo, lines, 1);
    storeAmount(c, formNo);
    t.commit();
    return ProcResult::ok(0);
}

// hsp_FDTransFormZfCheck(@TransFormNo, @WithTrans, @OperID): voids a bill.
// Refused for an operator without right 78, a bill missing, voided,
// confirmed by the receiving store or marked as being received there, or
// (issued at a store other than the head office) already sent on by the
// exchange. A checked transfer gives its lines back to their rooms and
// batches and its smallest units back to its requisition. The header stays
// locked to the end, so a confirmation waits for the void and then finds it.
ProcResult hsp_FDTransFormZfCheck(Connection &c, QVariantList &args)
{
    const QString formNo = argText(args, 0).trimmed();
    const QString operId = argText(args, 2).trimmed();

    Transaction t(c);
    if (!FdAcTransServer::userHasRight(c, operId, VoidRight))
        throw DbError(QStringLiteral("您没有单据作废权限！！"));
    const Head h = lockHead(c, formNo);
    if (!h.exists)
        throw DbError(cannotVoid(formNo));
    if (h.voided)
        throw DbError(FdTransferServer::alreadyVoidedText(formNo));
    if (h.fdCheckFlag == QLatin1String("1"))
        throw DbError(cannotVoid(formNo));
    if (!h.acMark.isEmpty())
        throw DbError(FdTransferServer::beingReceivedText(formNo));
    if (h.fromFd != HeadOffice && h.sendFlag == QLatin1String("1"))
        throw DbError(cannotVoid(formNo));
    const QDateTime now = c.serverNow();
    if (h.checked) {
        if (!h.acFormNo.isEmpty())
            refuseReturn(formNo);
        const std::vector<Line> lines = storedLines(c, formNo);
        StockLedger ledger(c);
        ledger.setBill(FdTransferServer::FormKind, formNo, now);
        if (!lines.empty())
            ledger.add(stockLines(lines));
        bookDelivered(c, h.memo, lines, -1);
    }
    c.exec(QStringLiteral("UPDATE FdTransForm SET ZfFlag = 1, ZfUserID = ?, ZfDate = ? WHERE TransFormNo = ?"),
           {nn(operId), now, formNo});
    t.commit();
    return ProcResult::ok(0);
}

QString statusText(const RowSet &rs, int i)
{
    if (rs.value(i, QStringLiteral("ZfFlag")).toInt() != 0)
        return QStringLiteral("已作废");
    if (rs.value(i, QStringLiteral("FdCheckFlag")).toString().trimmed() == QLatin1String("1"))
        return QStringLiteral("已确认");
    // The receiving store began to book it and has not written the outcome.
    if (!rs.value(i, QStringLiteral("AcMark")).toString().trimmed().isEmpty())
        return QStringLiteral("接收中");
    if (!rs.value(i, QStringLiteral("CheckerID")).toString().trimmed().isEmpty())
        return QStringLiteral("已复核");
    return QStringLiteral("未复核");
}

// Lsp_BrowFDTransForm(@ToFd): the transfers to one store, newest first; the
// bill number first, its state last ("接收中": the receiving store owes the
// outcome of its confirmation).
ProcResult Lsp_BrowFDTransForm(Connection &c, QVariantList &args)
{
    const RowSet rs = c.query(
        QStringLiteral("SELECT F.TransFormNo, F.ToFd || '-' || COALESCE(FI.FdName, '') AS ToFdInfo, F.CreateDate, F.DcMoney, "
                       "F.UserID, F.CheckerID, F.FdCheckFlag, F.ZfFlag, F.AcMark FROM FdTransForm F "
                       "LEFT JOIN FdInfo FI ON FI.FdID = F.ToFd WHERE F.ToFd = ? "
                       "ORDER BY F.CreateDate DESC, F.TransFormNo DESC"),
        {argText(args, 0).trimmed()});
    QVector<QVector<QVariant>> rows;
    rows.reserve(rs.count());
    for (int i = 0; i < rs.count(); ++i)
        rows.push_back({rs.value(i, 0), rs.value(i, 1), rs.value(i, 2).toDateTime().toString(QStringLiteral("yyyy-MM-dd")),
                        QVariant::fromValue(Money::fromStored(rs.value(i, 3))), rs.value(i, 4), statusText(rs, i)});
    return ProcResult::withRows(RowSet({QStringLiteral("调拨单号"), QStringLiteral("目的分店"), QStringLiteral("调拨日期"),
                                        QStringLiteral("调拨金额"), QStringLiteral("操作员"), QStringLiteral("状态")},
                                       rows));
}
}

QString FdTransferServer::beingReceivedText(const QString &formNo)
{
    return QStringLiteral("调拨单号为：%1 的单据已由收货门店开始确认入库，结果尚未回写，不能作废！\n"
                          "请收货门店在“分店调拨确认”窗口中浏览本店的调拨单，确认结果写回后再处理。")
        .arg(formNo);
}

QString FdTransferServer::alreadyVoidedText(const QString &formNo)
{
    return QStringLiteral("调拨单号为：%1 单据已经作废！").arg(formNo);
}

void FdTransferServer::registerAll()
{
    registerSchema();
    Procedures::add(QStringLiteral("hsp_FdTransFormAdd"), hsp_FdTransFormAdd);
    Procedures::add(QStringLiteral("hsp_FDTransFormDetailAdd"), hsp_FDTransFormDetailAdd);
    Procedures::add(QStringLiteral("hsp_FDTransFormCheck"), hsp_FDTransFormCheck);
    Procedures::add(QStringLiteral("hsp_FDTransFormZfCheck"), hsp_FDTransFormZfCheck);
    Procedures::add(QStringLiteral("Lsp_BrowFDTransForm"), Lsp_BrowFDTransForm);
    registerCommands();
}
