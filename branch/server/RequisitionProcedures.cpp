// Requisitions on the server side: header and line writes, the check, the
// browse list and the load commands. A requisition moves no stock; the check
// only stamps the checker, after which the bill is final.
#include "DataEnv.h"
#include "DbError.h"
#include "FdAcTransServer.h"
#include "Procedures.h"
#include "RequisitionServer.h"
#include "StockLedger.h"
#include "TransferLineArgs.h"

namespace RequisitionServer {
void registerSchema();
void registerLists();
void registerPrints();
}

namespace {
Procedures::BillHeaderState lockedHeader(Connection &c, const QString &formNo)
{
    return Procedures::billHeader(c, QStringLiteral("FdOrderForm"), QStringLiteral("FdOrderFormNo"), formNo);
}

void requireOpen(const Procedures::BillHeaderState &s, const QString &formNo)
{
    Procedures::requireOpenBill(s, QStringLiteral("请货单[%1]不存在。").arg(formNo),
                                QStringLiteral("此请货单已经复核，不能修改！"));
}

// hsp_FdOrderFormAdd(@FormNo, @UserID, @FdID, @Memo, @NewEdit, @WithTrans).
// NewEdit 1 writes a new header; 0 rewrites the header of the number and
// drops its lines (they are written again), creating the header when it is
// missing. A checked requisition is never rewritten.
ProcResult hsp_FdOrderFormAdd(Connection &c, QVariantList &args)
{
    const QString formNo = Procedures::argText(args, 0).trimmed();
    const QString userId = Procedures::emptyText(Procedures::argText(args, 1).trimmed());
    const QString fdId = Procedures::emptyText(Procedures::argText(args, 2).trimmed());
    const QString memo = Procedures::emptyText(Procedures::argText(args, 3).trimmed());
    const int newEdit = Procedures::argInt(args, 4);
    if (formNo.isEmpty())
        throw DbError(QStringLiteral("请货单号不能为空！"));
    Transaction t(c);
    const Procedures::BillHeaderState head = lockedHeader(c, formNo);
    if (newEdit == 1 && head.exists)
        throw DbError(QStringLiteral("请货单号[%1]已经存在。").arg(formNo));
    Procedures::refuseChecked(head, QStringLiteral("此请货单已经复核，不能修改！"));
    if (head.exists) {
        c.exec(QStringLiteral("DELETE FROM FdOrderFormDetail WHERE FdOrderFormNO = ?"), {formNo});
        c.exec(QStringLiteral("UPDATE FdOrderForm SET FdID = ?, UserID = ?, Memo = ? WHERE FdOrderFormNo = ?"),
               {fdId, userId, memo, formNo});
    } else {
        c.exec(QStringLiteral("INSERT INTO FdOrderForm (FdOrderFormNo, FdID, CreateDate, Memo, UserID, CheckerID, SendFlag) "
                              "VALUES (?, ?, ?, ?, ?, '', 0)"),
               {formNo, fdId, c.serverNow(), memo, userId});
    }
    t.commit();
    return ProcResult::ok(0);
}

// hsp_FdOrderFormDetailAdd(@FormNo, @MediID, @UnitID, @Quantity, @UserID,
// @WithTrans, @Memo, @SalePrice): one line after the lines before it, its
// quantity also kept in smallest units (of record, a whole number) and in
// base units.
ProcResult hsp_FdOrderFormDetailAdd(Connection &c, QVariantList &args)
{
    const QString formNo = Procedures::argText(args, 0).trimmed();
    const QString mediId = Procedures::argText(args, 1).trimmed();
    const QString unitId = Procedures::argText(args, 2).trimmed();
    const Money quantity = Procedures::argMoney(args, 3);
    const QString memo = Procedures::emptyText(Procedures::argText(args, 6).trimmed());
    const Money salePrice = Procedures::argMoney(args, 7);
    Transaction t(c);
    requireOpen(lockedHeader(c, formNo), formNo);
    if (!c.scalar(QStringLiteral("SELECT MediID FROM MediInfo WHERE MediID = ?"), {mediId}).isValid())
        throw DbError(QStringLiteral("药品编码为[%1]的药品不存在。").arg(mediId));
    StockLedger ledger(c);
    const PackRule &rule = ledger.rule(mediId);
    const int level = unitId.isEmpty() ? -1 : rule.indexOf(unitId);
    if (level < 0)
        throw DbError(QStringLiteral("药品[%1]没有单位[%2]。").arg(mediId, unitId));
    if (quantity <= Money())
        throw DbError(QStringLiteral("订货数量不能小于等于0！！"));
    if (salePrice < Money())
        throw DbError(QStringLiteral("零售价不能小于0！！"));
    if (c.scalar(QStringLiteral("SELECT MediID FROM FdOrderFormDetail WHERE FdOrderFormNO = ? AND MediID = ?"),
                 {formNo, mediId})
            .isValid())
        throw DbError(QStringLiteral("药品[%1]在请货单中重复。").arg(mediId));
    const Money minQty = rule.toMin(quantity, level);
    requireWholeMin(mediId, quantity, unitId, minQty);
    const Money base = rule.fromMin(minQty, rule.indexOf(StockLedgerTypes::UnitLevel::Base));
    const int lineNo =
        c.scalar(QStringLiteral("SELECT COUNT(*) FROM FdOrderFormDetail WHERE FdOrderFormNO = ?"), {formNo}).toInt() + 1;
    c.exec(QStringLiteral("INSERT INTO FdOrderFormDetail (FdOrderFormNO, MediID, UnitID, Quantity, SalePrice, Memo, "
                          "baseconvert, baseJhquan, LineNo, MinConvert, MinJhQuan) VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?, ?, 0)"),
           {formNo, mediId, unitId, quantity.toStored(), salePrice.toStored(), memo, base.toStored(), lineNo,
            minQty.toStored()});
    t.commit();
    return ProcResult::ok(0);
}

// hsp_FdOrderFormCheck(@FormNo, @UserID, @WithTrans): stamps the checker and
// nothing else. A missing, checked or empty requisition is refused, and so is
// a checker who does not hold right 62 now.
ProcResult hsp_FdOrderFormCheck(Connection &c, QVariantList &args)
{
    const QString formNo = Procedures::argText(args, 0).trimmed();
    const QString userId = Procedures::argText(args, 1).trimmed();
    if (userId.isEmpty())
        throw DbError(QStringLiteral("复核人不能为空。"));
    Transaction t(c);
    if (!FdAcTransServer::userHasRight(c, userId, RequisitionServer::CheckRight))
        throw DbError(QStringLiteral("您没有复核权限！！"));
    const Procedures::BillHeaderState head = lockedHeader(c, formNo);
    if (!head.exists)
        throw DbError(QStringLiteral("请货单[%1]不存在。").arg(formNo));
    if (head.checked)
        throw DbError(QStringLiteral("此请货单已经复核！"));
    if (!c.scalar(QStringLiteral("SELECT MediID FROM FdOrderFormDetail WHERE FdOrderFormNO = ?"), {formNo}).isValid())
        throw DbError(QStringLiteral("请货单中没有药品，不能复核！"));
    // Guarded by the checker again: of two checkers at once one stamps.
    if (c.exec(QStringLiteral("UPDATE FdOrderForm SET CheckerID = ?, CheckDate = ? WHERE FdOrderFormNo = ? AND CheckerID = ''"),
               {userId, c.serverNow(), formNo})
        != 1)
        throw DbError(QStringLiteral("此请货单已经复核！"));
    t.commit();
    return ProcResult::ok(0);
}

// Lsp_BrowFdOrderForm: the requisitions, newest first, number first.
ProcResult Lsp_BrowFdOrderForm(Connection &c, QVariantList &)
{
    const RowSet rs = c.query(QStringLiteral(
        "SELECT F.FdOrderFormNo, F.CreateDate, COALESCE(TRIM(U.UserID) || '-' || TRIM(U.UserName), F.UserID), "
        "CASE WHEN F.CheckerID <> '' THEN '已复核' ELSE '未复核' END "
        "FROM FdOrderForm F LEFT JOIN Users U ON U.UserID = F.UserID "
        "ORDER BY F.CreateDate DESC, F.FdOrderFormNo DESC"));
    QVector<QVector<QVariant>> rows;
    for (int r = 0; r < rs.count(); ++r)
        rows << QVector<QVariant>{rs.value(r, 0), rs.value(r, 1).toDate().toString(QStringLiteral("yyyy-MM-dd")),
                                  rs.value(r, 2), rs.value(r, 3)};
    return ProcResult::withRows(RowSet({QStringLiteral("单据号"), QStringLiteral("日期"), QStringLiteral("操作员"),
                                        QStringLiteral("状态")},
                                       rows));
}
}

void RequisitionServer::registerAll()
{
    registerSchema();
    Procedures::add(QStringLiteral("hsp_FdOrderFormAdd"), hsp_FdOrderFormAdd);
    Procedures::add(QStringLiteral("hsp_FdOrderFormDetailAdd"), hsp_FdOrderFormDetailAdd);
    Procedures::add(QStringLiteral("hsp_FdOrderFormCheck"), hsp_FdOrderFormCheck);
    Procedures::add(QStringLiteral("Lsp_BrowFdOrderForm"), Lsp_BrowFdOrderForm);

    const CmdParam formNo{QStringLiteral("FdOrderFormNo"), ParamType::Text, 20};
    DataEnv::addCommand({QStringLiteral("LoadFdOrderForm"), CmdKind::Select,
                         QStringLiteral("SELECT F.FdOrderFormNo, F.CreateDate, F.Memo, "
                                        "COALESCE(TRIM(U.UserID) || '-' || TRIM(U.UserName), F.UserID) AS Users, F.CheckerID "
                                        "FROM FdOrderForm F LEFT JOIN Users U ON U.UserID = F.UserID "
                                        "WHERE F.FdOrderFormNo = ?"),
                         {formNo}, true});
    // A loaded line brings its stored retail price and the drug's stock (base
    // units and the base unit's name), so a re-save writes what was saved.
    DataEnv::addCommand({QStringLiteral("LoadFdOrderFormDetail"), CmdKind::Select,
                         QStringLiteral("SELECT D.FdOrderFormNO, D.MediID, M.MediName, "
                                        "COALESCE(TRIM(U.UnitID) || '-' || TRIM(U.UnitName), D.UnitID) AS Unit, M.Spec, "
                                        "D.Quantity, COALESCE(TRIM(F.FactoryID) || '-' || TRIM(F.FactoryName), '') AS Factory, "
                                        "D.Memo, D.SalePrice, COALESCE(M.HelpWord2, '') AS HelpWord2, "
                                        "COALESCE((SELECT SUM(S.BaseConvert) FROM Stock S WHERE S.MediID = D.MediID), 0) AS StockQty, "
                                        "COALESCE(V.UnitName, '') AS BaseUnitName "
                                        "FROM FdOrderFormDetail D INNER JOIN MediInfo M ON M.MediID = D.MediID "
                                        "LEFT JOIN MediUnit U ON U.UnitID = D.UnitID "
                                        "LEFT JOIN Factory F ON F.FactoryID = M.FactID "
                                        "LEFT JOIN vMediInfo V ON V.MediID = D.MediID "
                                        "WHERE D.FdOrderFormNO = ? ORDER BY D.MediID"),
                         {formNo}, true});
    registerLists();
    registerPrints();
}
