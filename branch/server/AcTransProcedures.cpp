// Confirmations of received transfers on the database side: the header and
// line writers, the check that books the goods into the receiving rooms, and
// the browse lists.
//
// Rules kept here rather than trusted to the window:
//  * a checked confirmation is final: never written or checked again; the
//    checker is stamped by one guarded UPDATE before anything is booked, so
//    of two workstations exactly one books;
//  * one transfer has at most one confirmation (a unique key; the writer and
//    the check also say so in words);
//  * the check tests right 12 of the checker in its own transaction;
//  * DBMoney and DcMoney are the sum of the stored lines' transfer amounts
//    (Money::lineAmount), whatever the caller passes: the transfer's own
//    DcMoney, so both stores carry one figure;
//  * at the head office the confirmation must repeat the transfer's lines
//    (drug, batch, unit, smallest units, prices): the check compares them
//    with the copy it confirms (elsewhere the two-database routine does, under
//    the source's lock);
//  * stock moves only in the check, through the stock ledger, all lines in
//    one add (rows changed in key order);
//  * at the head office the transfer's flag in FdTransFormByFd is set in the
//    check's transaction; elsewhere the check marks the bill FlagDue and the
//    two-database routine writes the source's flag and clears the mark.
#include "DataEnv.h"
#include "DbError.h"
#include "Money.h"
#include "Procedures.h"
#include "ShellServer.h"
#include "StockLedger.h"
#include "FdAcTransServer.h"
#include "TransferLineArgs.h"

#include <QDate>
#include <QDateTime>

bool FdAcTransServer::userHasRight(Connection &c, const QString &userId, int right)
{
    return ShellServer::enabledUserHolds(c, userId, right);
}

namespace {
using FdAcTransServer::userHasRight;
using Procedures::argInt;
using Procedures::argMoney;
using Procedures::argText;
const auto nn = Procedures::emptyText;

const QString HeadOfficeType = QStringLiteral("1");

QString caption(const QString &formNo)
{
    return QStringLiteral("分店调拨确认单[%1]").arg(formNo);
}

struct AcHead {
    bool exists = false;
    bool checked = false;
    QString transFormNo, fromFd, toFd;
};

AcHead lockHead(Connection &c, const QString &formNo)
{
    const Procedures::BillHeaderState s = Procedures::billHeader(
        c, QStringLiteral("FdAcTransform"), QStringLiteral("ACFormNo"), formNo, true,
        {QStringLiteral("TransFormNo"), QStringLiteral("FromFd"), QStringLiteral("ToFd")}, QStringLiteral("FdCheckFlag"));
    AcHead h;
    h.exists = s.exists;
    if (!s.exists)
        return h;
    h.checked = s.checked;
    h.transFormNo = s.row.value(0, 1).toString().trimmed();
    h.fromFd = s.row.value(0, 2).toString().trimmed();
    h.toFd = s.row.value(0, 3).toString().trimmed();
    return h;
}

void refuseChecked(const AcHead &h, const QString &formNo)
{
    if (h.checked)
        throw DbError(QStringLiteral("%1已经复核，不能再保存！").arg(caption(formNo)));
}

// Another confirmation of the same transfer already here.
void refuseSecond(Connection &c, const QString &transFormNo, const QString &formNo)
{
    if (c.scalar(QStringLiteral("SELECT ACFormNo FROM FdAcTransform WHERE TransFormNo = ? AND ACFormNo <> ?"),
                 {transFormNo, formNo})
            .isValid())
        throw DbError(FdAcTransServer::alreadyAcceptedText());
}

int storeType(Connection &c, const QString &fdId)
{
    if (fdId.isEmpty())
        return -1;
    const QVariant t = c.scalar(QStringLiteral("SELECT FdType FROM FdInfo WHERE FdID = ?"), {fdId});
    return t.isValid() ? t.toInt() : -1;
}

// The header's totals from its stored lines: the transfer amounts, as the
// transfer's header adds them.
void storeTotals(Connection &c, const QString &formNo)
{
    const Money total = Money::fromStored(
        c.scalar(QStringLiteral("SELECT COALESCE(SUM(BatchMoney), 0) FROM FdAcTransformdetail WHERE ACFormNo = ?"), {formNo}));
    c.exec(QStringLiteral("UPDATE FdAcTransform SET DBMoney = ?, DcMoney = ? WHERE ACFormNo = ?"),
           {total.toStored(), total.toStored(), formNo});
}

// hsp_FdACTransFormAdd(@ACFormNo, @TransFormNO, @FdStock, @FromFd, @ToFd,
// @Memo, @NewEdit, @WithTrans, @OperID, @DBMoney). NewEdit 1 creates the
// bill; 0 rewrites it with its lines removed (the lines that follow are the
// whole bill), creating the header when missing. The totals start at 0 and
// are the sums of the lines written.
ProcResult hsp_FdACTransFormAdd(Connection &c, QVariantList &args)
{
    const QString formNo = argText(args, 0).trimmed();
    const QString transFormNo = argText(args, 1).trimmed();
    const QString fdStock = argText(args, 2).trimmed();
    const QString fromFd = argText(args, 3).trimmed();
    const QString toFd = argText(args, 4).trimmed();
    const QString memo = argText(args, 5).trimmed();
    const int newEdit = argInt(args, 6);
    const QString operId = argText(args, 8).trimmed();

    if (formNo.isEmpty())
        throw DbError(QStringLiteral("确认单号不能为空。"));
    if (transFormNo.isEmpty())
        throw DbError(QStringLiteral("调拨单号不能为空。"));
    if (storeType(c, fromFd) < 0)
        throw DbError(QStringLiteral("调拨来源信息不详，请重新选择！"));
    if (toFd.isEmpty() || toFd == fromFd)
        throw DbError(QStringLiteral("调拨来源不能是本店！"));

    Transaction t(c);
    const AcHead h = lockHead(c, formNo);
    if (h.exists && newEdit == 1)
        throw DbError(QStringLiteral("确认单号[%1]已经存在。").arg(formNo));
    refuseSecond(c, transFormNo, formNo);
    if (h.exists) {
        refuseChecked(h, formNo);
        c.exec(QStringLiteral("DELETE FROM FdAcTransformdetail WHERE ACFormNo = ?"), {formNo});
        c.exec(QStringLiteral("UPDATE FdAcTransform SET TransFormNo = ?, FdStock = ?, FromFd = ?, ToFd = ?, Memo = ?, "
                              "UserID = ?, DBMoney = 0, DcMoney = 0 WHERE ACFormNo = ?"),
               {transFormNo, nn(fdStock), fromFd, toFd, nn(memo), nn(operId), formNo});
    } else {
        c.exec(QStringLiteral("INSERT INTO FdAcTransform (ACFormNo, TransFormNo, FdStock, FromFd, ToFd, CreateDate, Memo, "
                              "UserID, FdCheckFlag, DBMoney, DcMoney, FlagDue) VALUES (?, ?, ?, ?, ?, ?, ?, ?, '', 0, 0, 0)"),
               {formNo, transFormNo, nn(fdStock), fromFd, toFd, c.serverNow(), nn(memo), nn(operId)});
    }
    t.commit();
    return ProcResult::ok(0);
}

// hsp_FDACTransFormDetailAdd(@ACFormNo, @TransFormNo, @MediID, @BatchNo,
// @UnitID, @Quantity, @WithTrans, @OperID, @SalePrice, @BatchPrice,
// @CostPrice, @UsefulDate, @StockID, @FromStockID): one line, its quantity
// also at the three unit levels and its amounts at the three prices.
ProcResult hsp_FDACTransFormDetailAdd(Connection &c, QVariantList &args)
{
    const QString formNo = argText(args, 0).trimmed();
    const QString transFormNo = argText(args, 1).trimmed();
    const TransferLineArgs l = readTransferLine(c, args, 2, false);
    if (l.stockId.isEmpty() || !c.scalar(QStringLiteral("SELECT StockID FROM StockList WHERE StockID = ?"), {l.stockId}).isValid())
        throw DbError(QStringLiteral("库房编码为[%1]的库房不存在。").arg(l.stockId));
    const TransferLineQty q = transferLineQty(c, l);

    Transaction t(c);
    const AcHead h = lockHead(c, formNo);
    if (!h.exists)
        throw DbError(QStringLiteral("%1不存在。").arg(caption(formNo)));
    refuseChecked(h, formNo);
    if (!transFormNo.isEmpty() && transFormNo != h.transFormNo)
        throw DbError(QStringLiteral("%1不是调拨单[%2]的确认单。").arg(caption(formNo), transFormNo));
    if (c.scalar(QStringLiteral("SELECT MediID FROM FdAcTransformdetail WHERE ACFormNo = ? AND MediID = ? AND BatchNo = ? "
                                "AND FromStockID = ? AND StockID = ?"),
                 {formNo, l.mediId, nn(l.batchNo), nn(l.fromStockId), l.stockId})
            .isValid())
        throw DbError(QStringLiteral("药品[%1]批号[%2]已经录入！").arg(l.mediId, l.batchNo));
    c.exec(QStringLiteral("INSERT INTO FdAcTransformdetail (ACFormNo, TransFormNo, MediID, BatchNo, UnitID, Quantity, "
                          "SalePrice, BatchPrice, CostPrice, UsefulDate, StockID, FromStockID, THQuan, MinConvert, "
                          "BaseConvert, MaxConvert, MinTHQuan, BaseTHQuan, MaxTHQuan, SaleMoney, BatchMoney, CostMoney, "
                          "UserID) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, 0, 0, 0, ?, ?, ?, ?)"),
           {formNo, h.transFormNo, l.mediId, nn(l.batchNo), l.unitId, l.quantity.toStored(), l.salePrice.toStored(),
            l.batchPrice.toStored(), l.costPrice.toStored(), nn(l.usefulDate), l.stockId, nn(l.fromStockId), q.minQty.toStored(),
            q.baseQty.toStored(), q.maxQty.toStored(), Money::lineAmount(l.salePrice, l.quantity).toStored(),
            Money::lineAmount(l.batchPrice, l.quantity).toStored(), Money::lineAmount(l.costPrice, l.quantity).toStored(),
            nn(l.operId)});
    storeTotals(c, formNo);
    t.commit();
    return ProcResult::ok(0);
}

// hsp_FdAcTransFormCheck(@acFormno, @TransFormNo, @WithTrans, @OperID,
// @FdType): stamps the checker, books every line into its receiving room
// and batch (expiry kept) and marks the transfer: at the head office (the
// receiving store's type in FdInfo, not the argument) its FdTransFormByFd row
// gets FdCheckFlag '1' here; elsewhere the bill is marked FlagDue for the
// two-database routine. Refused: a missing or checked bill, a checker
// without right 12, another confirmation of the transfer, a bill without
// lines, a head-office transfer no longer waiting.
ProcResult hsp_FdAcTransFormCheck(Connection &c, QVariantList &args)
{
    const QString formNo = argText(args, 0).trimmed();
    const QString transFormNo = argText(args, 1).trimmed();
    const QString operId = argText(args, 3).trimmed();
    if (operId.isEmpty())
        throw DbError(QStringLiteral("复核人不能为空。"));

    Transaction t(c);
    if (!userHasRight(c, operId, FdAcTransServer::CheckRight))
        throw DbError(QStringLiteral("您没有复核权限！！"));
    const QDateTime now = c.serverNow();
    // One guarded statement: of two workstations checking at once exactly
    // one stamps; the other waits for it and then finds the bill checked.
    if (c.exec(QStringLiteral("UPDATE FdAcTransform SET FdCheckFlag = ?, CheckDate = ? WHERE ACFormNo = ? AND FdCheckFlag = ''"),
               {operId, now, formNo})
        != 1) {
        if (!lockHead(c, formNo).exists)
            throw DbError(QStringLiteral("%1不存在。").arg(caption(formNo)));
        throw DbError(QStringLiteral("%1已经复核！").arg(caption(formNo)));
    }
    const AcHead h = lockHead(c, formNo);
    if (!transFormNo.isEmpty() && transFormNo != h.transFormNo)
        throw DbError(QStringLiteral("%1不是调拨单[%2]的确认单。").arg(caption(formNo), transFormNo));
    refuseSecond(c, h.transFormNo, formNo);

    const RowSet rs = c.query(QStringLiteral("SELECT StockID, MediID, BatchNo, UsefulDate, Quantity, UnitID "
                                             "FROM FdAcTransformdetail WHERE ACFormNo = ? ORDER BY DetailID"),
                              {formNo});
    if (rs.isEmpty())
        throw DbError(QStringLiteral("%1没有药品明细。").arg(caption(formNo)));
    std::vector<StockLine> lines;
    lines.reserve(rs.count());
    for (int i = 0; i < rs.count(); ++i) {
        const Money q = Money::fromStored(rs.value(i, 4));
        if (q <= Money())
            throw DbError(QStringLiteral("%1中药品[%2]的调拨数量必须大于0...").arg(caption(formNo), rs.value(i, 1).toString()));
        lines.push_back(StockLine{rs.value(i, 0).toString().trimmed(), rs.value(i, 1).toString().trimmed(),
                                  rs.value(i, 2).toString(),
                                  QDate::fromString(rs.value(i, 3).toString().trimmed().left(10), Qt::ISODate), q,
                                  rs.value(i, 5).toString().trimmed(), StockLedgerTypes::UnitLevel::Base});
    }

    if (QString::number(storeType(c, h.toFd)) == HeadOfficeType) {
        // The transfer a branch made out to the head office, as the exchange
        // brought it: still waiting, checked there, not void, to this store,
        // and confirmed line for line as it was sent.
        if (c.exec(QStringLiteral("UPDATE FdTransFormByFd SET FdCheckFlag = '1' WHERE TransFormNo = ? AND ToFd = ? "
                                  "AND FromFd = ? AND FdCheckFlag = '' AND CheckerID <> '' AND ZfFlag = 0"),
                   {h.transFormNo, h.toFd, h.fromFd})
            != 1)
            throw DbError(QStringLiteral("调拨单[%1]不存在或已经确认，不能确认入库！").arg(h.transFormNo));
        FdAcTransServer::requireSameLines(FdAcTransServer::lineFacts(c, QStringLiteral("FdAcTransformdetail"), formNo),
                                          FdAcTransServer::lineFacts(c, QStringLiteral("FdTransFormByFdDetail"), h.transFormNo),
                                          h.transFormNo);
    } else {
        c.exec(QStringLiteral("UPDATE FdAcTransform SET FlagDue = 1 WHERE ACFormNo = ?"), {formNo});
    }

    StockLedger ledger(c);
    ledger.setBill(FdAcTransServer::FormKind, formNo, now);
    ledger.add(lines);
    storeTotals(c, formNo);
    t.commit();
    return ProcResult::ok(0);
}

QString fdText(const RowSet &rs, int r, int code, int name)
{
    return rs.value(r, code).toString().trimmed() + QLatin1Char('-') + rs.value(r, name).toString().trimmed();
}

QString dayText(const QVariant &v)
{
    return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd"));
}

// Lsp_BrowFdACTrans(@FromFd): this store's confirmations (from that source;
// all when empty), newest first; the bill number first.
ProcResult Lsp_BrowFdACTrans(Connection &c, QVariantList &args)
{
    const QString fromFd = argText(args, 0).trimmed();
    const RowSet rs = c.query(
        QStringLiteral("SELECT A.ACFormNo, A.TransFormNo, A.FromFd, COALESCE(FI.FdName, ''), A.DBMoney, A.CreateDate, "
                       "A.FdCheckFlag FROM FdAcTransform A LEFT JOIN FdInfo FI ON FI.FdID = A.FromFd "
                       "WHERE (? = '' OR A.FromFd = ?) ORDER BY A.CreateDate DESC, A.ACFormNo DESC"),
        {nn(fromFd), nn(fromFd)});
    QVector<QVector<QVariant>> rows;
    rows.reserve(rs.count());
    for (int i = 0; i < rs.count(); ++i)
        rows.push_back({rs.value(i, 0).toString().trimmed(), rs.value(i, 1).toString().trimmed(), fdText(rs, i, 2, 3),
                        QVariant::fromValue(Money::fromStored(rs.value(i, 4))), dayText(rs.value(i, 5)),
                        rs.value(i, 6).toString().trimmed()});
    return ProcResult::withRows(RowSet({QStringLiteral("确认单号"), QStringLiteral("调拨单号"), QStringLiteral("调拨来源"),
                                        QStringLiteral("调拨金额"), QStringLiteral("确认日期"), QStringLiteral("复核人")},
                                       rows));
}

// The transfers of one header table awaiting confirmation by `toFd`: checked,
// not void, not yet confirmed; `fromFd` empty: from every store.
ProcResult waitingTransfers(Connection &c, const QString &table, const QString &fromFd, const QString &toFd)
{
    const RowSet rs = c.query(
        QStringLiteral("SELECT F.TransFormNo, F.FromFd, COALESCE(FI.FdName, ''), F.CreateDate, F.DcMoney, F.UserID, "
                       "F.CheckerID FROM %1 F LEFT JOIN FdInfo FI ON FI.FdID = F.FromFd "
                       "WHERE F.ToFd = ? AND (? = '' OR F.FromFd = ?) AND F.FdCheckFlag = '' AND F.CheckerID <> '' "
                       "AND F.ZfFlag = 0 ORDER BY F.CreateDate, F.TransFormNo")
            .arg(table),
        {toFd, nn(fromFd), nn(fromFd)});
    QVector<QVector<QVariant>> rows;
    rows.reserve(rs.count());
    for (int i = 0; i < rs.count(); ++i)
        rows.push_back({rs.value(i, 0).toString().trimmed(), fdText(rs, i, 1, 2), dayText(rs.value(i, 3)),
                        QVariant::fromValue(Money::fromStored(rs.value(i, 4))), rs.value(i, 5).toString().trimmed(),
                        rs.value(i, 6).toString().trimmed()});
    return ProcResult::withRows(RowSet({QStringLiteral("调拨单号"), QStringLiteral("调拨来源"), QStringLiteral("调拨日期"),
                                        QStringLiteral("调拨金额"), QStringLiteral("操作员"), QStringLiteral("复核人")},
                                       rows));
}

// Lsp_BrowFdACTransFormBydetail(@FromFd, @ToFd): at the head office, the
// transfers branches made out to it (their returns) awaiting confirmation.
ProcResult Lsp_BrowFdACTransFormBydetail(Connection &c, QVariantList &args)
{
    return waitingTransfers(c, QStringLiteral("FdTransFormByFd"), argText(args, 0).trimmed(), argText(args, 1).trimmed());
}

// Lsp_BrowFDACTransForm(@ToFd): run on the source store's database, its
// transfers to that store awaiting confirmation.
ProcResult Lsp_BrowFDACTransForm(Connection &c, QVariantList &args)
{
    return waitingTransfers(c, QStringLiteral("FdTransForm"), QString(), argText(args, 0).trimmed());
}
}

void FdAcTransServer::registerCommands()
{
    const CmdParam formNo{QStringLiteral("ACFormNo"), ParamType::Text, 20};
    const CmdParam transNo{QStringLiteral("TransFormNO"), ParamType::Text, 20};
    const CmdParam withTrans{QStringLiteral("WithTrans"), ParamType::Byte};
    const CmdParam operId{QStringLiteral("OperID"), ParamType::Text, 4};

    DataEnv::addCommand({QStringLiteral("FdACTransFormAdd"), CmdKind::Procedure, QStringLiteral("hsp_FdACTransFormAdd"),
                         {formNo,
                          transNo,
                          {QStringLiteral("FdStock"), ParamType::Text, 10},
                          {QStringLiteral("FromFd"), ParamType::Text, 10},
                          {QStringLiteral("ToFd"), ParamType::Text, 10},
                          {QStringLiteral("Memo"), ParamType::Text, 255},
                          {QStringLiteral("NewEdit"), ParamType::Byte},
                          withTrans,
                          operId,
                          {QStringLiteral("DBMoney"), ParamType::Money}},
                         false});
    DataEnv::addCommand({QStringLiteral("FDACTransFormDetailAdd"), CmdKind::Procedure,
                         QStringLiteral("hsp_FDACTransFormDetailAdd"),
                         {formNo,
                          transNo,
                          {QStringLiteral("MediID"), ParamType::Text, 20},
                          {QStringLiteral("BatchNo"), ParamType::Text, 20},
                          {QStringLiteral("UnitID"), ParamType::Text, 10},
                          {QStringLiteral("Quantity"), ParamType::Money},
                          withTrans,
                          operId,
                          {QStringLiteral("SalePrice"), ParamType::Money},
                          {QStringLiteral("BatchPrice"), ParamType::Money},
                          {QStringLiteral("CostPrice"), ParamType::Money},
                          {QStringLiteral("UsefulDate"), ParamType::Text, 20},
                          {QStringLiteral("StockID"), ParamType::Text, 10},
                          {QStringLiteral("FromStockID"), ParamType::Text, 10}},
                         false});
    DataEnv::addCommand({QStringLiteral("FDacTransFormCheck"), CmdKind::Procedure, QStringLiteral("hsp_FdAcTransFormCheck"),
                         {{QStringLiteral("acFormno"), ParamType::Text, 20},
                          {QStringLiteral("TransFormNo"), ParamType::Text, 20},
                          withTrans,
                          operId,
                          {QStringLiteral("FdType"), ParamType::Int}},
                         false});
    // A confirmation's header for loading: operator and checker as
    // code-name, the source as code-name, and whether the source's flag is due.
    DataEnv::addCommand({QStringLiteral("SelFdAcTransForm"), CmdKind::Select,
                         QStringLiteral(
                             "SELECT F.ACFormNo, F.TransFormNo, F.FromFd || '-' || COALESCE(FI.FdName, '') AS FromStockID, "
                             "F.CreateDate, F.Memo, TRIM(F.UserID) || '-' || TRIM(COALESCE(U.UserName, '')) AS UserInfo, "
                             "CASE WHEN F.FdCheckFlag = '' THEN '' ELSE TRIM(F.FdCheckFlag) || '-' || "
                             "TRIM(COALESCE(U1.UserName, '')) END AS UserInfo1, F.DBMoney, F.FlagDue, F.FromFd "
                             "FROM FdAcTransform F LEFT JOIN Users U ON F.UserID = U.UserID "
                             "LEFT JOIN Users U1 ON F.FdCheckFlag = U1.UserID "
                             "LEFT JOIN FdInfo FI ON F.FromFd = FI.FdID WHERE F.ACFormNo = ?"),
                         {formNo}, true});
    // Its lines in the order written, with the columns of a transfer's lines.
    DataEnv::addCommand({QStringLiteral("SelFdAcTransFormDetail"), CmdKind::Select,
                         QStringLiteral(
                             "SELECT D.BatchNo, D.Quantity, V.MediID, V.MediName, V.ClassInfo, V.BatchSale, "
                             "TRIM(U.UnitID) || '-' || TRIM(U.UnitName) AS UnitInfo, V.Spec, D.SalePrice AS saleprice, "
                             "D.BatchPrice AS batchprice, D.CostPrice AS costprice, D.UsefulDate AS usefuldate, "
                             "D.SaleMoney AS salemoney, D.BatchMoney AS batchmoney, D.CostMoney AS costmoney, "
                             "D.FromStockID || '-' || COALESCE(FS.StockName, '') AS fromstockid, "
                             "D.StockID || '-' || COALESCE(S.StockName, '') AS stockid, V.HelpWord2 AS helpword2, "
                             "D.UnitID, D.MinConvert "
                             "FROM FdAcTransformdetail D INNER JOIN MediUnit U ON D.UnitID = U.UnitID "
                             "INNER JOIN vMediInfo V ON D.MediID = V.MediID "
                             "LEFT JOIN StockList S ON D.StockID = S.StockID "
                             "LEFT JOIN StockList FS ON D.FromStockID = FS.StockID "
                             "WHERE D.ACFormNo = ? ORDER BY D.DetailID"),
                         {formNo}, true});
}

void FdAcTransServer::registerAll()
{
    registerSchema();
    Procedures::add(QStringLiteral("hsp_FdACTransFormAdd"), hsp_FdACTransFormAdd);
    Procedures::add(QStringLiteral("hsp_FDACTransFormDetailAdd"), hsp_FDACTransFormDetailAdd);
    Procedures::add(QStringLiteral("hsp_FdAcTransFormCheck"), hsp_FdAcTransFormCheck);
    Procedures::add(QStringLiteral("Lsp_BrowFdACTrans"), Lsp_BrowFdACTrans);
    Procedures::add(QStringLiteral("Lsp_BrowFdACTransFormBydetail"), Lsp_BrowFdACTransFormBydetail);
    Procedures::add(QStringLiteral("Lsp_BrowFDACTransForm"), Lsp_BrowFDACTransForm);
    registerCommands();
    registerPrint();
}
