// Goods receipts on the database side: the header and line writers, the
// check that books the goods in, and the reads of the receipt window.
//
// Rules kept here rather than trusted to the window:
//  * only the head office writes or checks a receipt, and only an enabled
//    operator holding the save or check right;
//  * a checked receipt is never written again and never checked twice (the
//    checker is stamped by one guarded UPDATE, so of two workstations checking
//    at once exactly one books the stock);
//  * the header amount is the sum of its line amounts (Money::lineAmount of
//    each line's price and quantity), whatever amount the caller passes;
//  * stock moves only in the check, through the stock ledger.
#include "DataEnv.h"
#include "DbError.h"
#include "Money.h"
#include "Procedures.h"
#include "PurchasingServer.h"
#include "ReceiptServer.h"
#include "BillKinds.h"
#include "ShellServer.h"
#include "StockLedger.h"

#include <QDate>
#include <QDateTime>

namespace {
using Procedures::argText;
using Procedures::argMoney;
using Procedures::argInt;
using Procedures::BillHeaderState;
using Procedures::emptyText;

// Receipts are written at the head office only (this store's own row).
void requireHeadOffice(Connection &c)
{
    const QVariant type = c.scalar(QStringLiteral("SELECT FdType FROM FdInfo WHERE localflag = 1"));
    if (!type.isValid() || type.toInt() != 1)
        throw DbError(QStringLiteral("本店不是总店,没有建立基本信息的权限！"));
}

BillHeaderState headerState(Connection &c, const QString &formNo, bool lock)
{
    return Procedures::billHeader(c, QStringLiteral("JHForm"), QStringLiteral("JHFormNO"), formNo, lock);
}

// hsp_JHFormAdd(@JHFormNo, @OrderFormNo, @GHSID, @StockID, @JHMoney, @UserID,
// @Memo, @NewEdit, @WithTrans, @createdate, @jkfs, @card, @JhStyle).
// NewEdit 1 creates the receipt; 0 rewrites it (its lines removed, the lines
// that follow are the whole receipt) and creates the header when missing.
ProcResult hsp_JHFormAdd(Connection &c, QVariantList &args)
{
    const QString formNo = argText(args, 0).trimmed();
    const QString orderNo = argText(args, 1).trimmed();
    const QString ghsId = argText(args, 2).trimmed();
    const QString userId = argText(args, 5).trimmed();
    const QString memo = argText(args, 6).trimmed();
    const int newEdit = argInt(args, 7);
    QDateTime created = (args.size() > 9) ? args[9].toDateTime() : QDateTime();
    const QString jkfsText = argText(args, 10).trimmed();
    const QString card = argText(args, 11).trimmed();
    const QString jhStyle = argText(args, 12).trimmed();

    if (formNo.isEmpty())
        throw DbError(QStringLiteral("进货单号不能为空。"));
    if (ghsId.isEmpty())
        throw DbError(QStringLiteral("供货商不能为空。"));
    requireHeadOffice(c);
    ShellServer::requireRight(c, userId, ReceiptServer::SaveRight);
    bool jkOk = false;
    const int jkfs = jkfsText.isEmpty() ? 1 : jkfsText.toInt(&jkOk);
    if (!jkfsText.isEmpty() && (!jkOk || jkfs < 0 || jkfs > 2))
        throw DbError(QStringLiteral("结款方式'%1'无效。").arg(jkfsText));
    if (!created.isValid())
        created = c.serverNow();

    Transaction t(c);
    PurchasingServer::lockSupplier(c, ghsId);
    const BillHeaderState s = headerState(c, formNo, true);
    if (s.checked)
        throw DbError(QStringLiteral("进货单[%1]已经复核，不能再保存！").arg(formNo));
    if (s.exists && newEdit == 1)
        throw DbError(QStringLiteral("进货单号[%1]已经存在。").arg(formNo));
    if (s.exists) {
        c.exec(QStringLiteral("DELETE FROM JHFormDetail WHERE JHFormNo = ?"), {formNo});
        c.exec(QStringLiteral("UPDATE JHForm SET OrderFormNO = ?, GHSID = ?, StockID = '', JHMoney = 0, CreateDate = ?, "
                              "Memo = ?, UserID = ?, jkfs = ?, card = ?, JhStyle = ? WHERE JHFormNO = ?"),
               {emptyText(orderNo), ghsId, created, emptyText(memo), emptyText(userId), jkfs, emptyText(card), emptyText(jhStyle), formNo});
    } else {
        c.exec(QStringLiteral("INSERT INTO JHForm (JHFormNO, OrderFormNO, GHSID, StockID, JHMoney, CreateDate, Memo, "
                              "UserID, CheckerID, jkfs, card, JhStyle) VALUES (?, ?, ?, '', 0, ?, ?, ?, '', ?, ?, ?)"),
               {formNo, emptyText(orderNo), ghsId, created, emptyText(memo), emptyText(userId), jkfs, emptyText(card), emptyText(jhStyle)});
    }
    t.commit();
    return ProcResult::ok(0);
}

// hsp_JHFormDetailAdd(@JHFormNo, @MediID, @BatchNo, @UnitID, @UsefulDate,
// @JHPrice, @Quantity, @UserID, @WithTrans, zlzk, ysjl, stockid, saleprice).
// The quantity is kept at the three unit levels by the ledger's packaging rule.
ProcResult hsp_JHFormDetailAdd(Connection &c, QVariantList &args)
{
    const QString formNo = argText(args, 0).trimmed();
    const QString mediId = argText(args, 1).trimmed();
    const QString batchNo = argText(args, 2).trimmed();
    const QString unitId = argText(args, 3).trimmed();
    QDate useful = (args.size() > 4) ? args[4].toDate() : QDate();
    if (!useful.isValid() && args.size() > 4)
        useful = QDate::fromString(argText(args, 4).trimmed().left(10), QStringLiteral("yyyy-MM-dd"));
    const Money price = argMoney(args, 5);
    const Money quantity = argMoney(args, 6);
    const QString zlzk = argText(args, 9);
    const QString ysjl = argText(args, 10);
    const QString stockId = argText(args, 11).trimmed();
    const Money salePrice = argMoney(args, 12);

    ShellServer::requireRight(c, argText(args, 7), ReceiptServer::SaveRight);
    if (mediId.isEmpty())
        throw DbError(QStringLiteral("药品编码不能为空！！"));
    const RowSet medi = c.query(QStringLiteral("SELECT BatchSale FROM MediInfo WHERE MediID = ?"), {mediId});
    if (medi.isEmpty())
        throw DbError(QStringLiteral("药品编码为[%1]的药品不存在。").arg(mediId));
    if (medi.value(0, 0).toInt() == 1 && batchNo.isEmpty())
        throw DbError(QStringLiteral("请输入药品批号！！"));
    if (quantity <= Money())
        throw DbError(QStringLiteral("进货数量不能小于等于0！！"));
    if (price < Money())
        throw DbError(QStringLiteral("进货单价不能小于0！！"));
    if (stockId.isEmpty())
        throw DbError(QStringLiteral("库房不能为空！！"));
    if (!c.scalar(QStringLiteral("SELECT StockID FROM StockList WHERE StockID = ?"), {stockId}).isValid())
        throw DbError(QStringLiteral("库房编码为[%1]的库房不存在。").arg(stockId));
    if (c.scalar(QStringLiteral("SELECT MediID FROM JHFormDetail WHERE JHFormNo = ? AND MediID = ? AND BatchNo = ? "
                                "AND stockid = ?"),
                 {formNo, mediId, emptyText(batchNo), stockId})
            .isValid())
        throw DbError(QStringLiteral("药品[%1]批号[%2]在库房[%3]中已经录入！").arg(mediId, batchNo, stockId));

    StockLedger ledger(c);
    const PackRule &rule = ledger.rule(mediId);
    const int level = rule.indexOf(unitId);
    if (level < 0)
        throw DbError(QStringLiteral("药品[%1]没有单位[%2]。").arg(mediId, unitId));
    const Money minQty = rule.toMin(quantity, level);
    const Money baseQty = rule.fromMin(minQty, rule.indexOf(StockLedgerTypes::UnitLevel::Base));
    const Money maxQty = rule.fromMin(minQty, rule.levelCount() - 1);
    const Money amount = Money::lineAmount(price, quantity);

    Transaction t(c);
    // The header takes the line's amount only while it is unchecked; this
    // one guarded statement is the header test of every line.
    if (c.exec(QStringLiteral("UPDATE JHForm SET JHMoney = JHMoney + ? WHERE JHFormNO = ? AND CheckerID = ''"),
               {amount.toStored(), formNo})
        != 1) {
        if (headerState(c, formNo, false).exists)
            throw DbError(QStringLiteral("进货单[%1]已经复核，不能再保存！").arg(formNo));
        throw DbError(QStringLiteral("进货单[%1]不存在。").arg(formNo));
    }
    c.exec(QStringLiteral("INSERT INTO JHFormDetail (JHFormNo, MediID, BatchNo, UnitID, UsefulDate, JHPrice, Quantity, "
                          "MinConvert, BaseConvert, MaxConvert, zlzk, ysjl, stockid, saleprice) "
                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
           {formNo, mediId, emptyText(batchNo), unitId, useful.isValid() ? QVariant(useful) : QVariant(QMetaType(QMetaType::QDate)),
            price.toStored(), quantity.toStored(), minQty.toStored(), baseQty.toStored(), maxQty.toStored(), emptyText(zlzk), emptyText(ysjl),
            stockId, salePrice.toStored()});
    t.commit();
    return ProcResult::ok(0);
}

// hsp_JHFormCheck(@JHFormNo, @UserID, @WithTrans): books every line into its
// warehouse, adds the amount to the supplier's purchases, stamps the checker
// and marks the order it was taken from as received.
ProcResult hsp_JHFormCheck(Connection &c, QVariantList &args)
{
    const QString formNo = argText(args, 0).trimmed();
    const QString userId = argText(args, 1).trimmed();
    if (userId.isEmpty())
        throw DbError(QStringLiteral("复核人不能为空。"));
    requireHeadOffice(c);
    ShellServer::requireRight(c, userId, ReceiptServer::CheckRight);

    Transaction t(c);
    // The guarded stamp decides who checks: a second checker (also one
    // waiting on the row lock) changes no row and is refused.
    const int stamped = c.exec(QStringLiteral("UPDATE JHForm SET CheckerID = ?, CheckDate = ? "
                                              "WHERE JHFormNO = ? AND CheckerID = ''"),
                               {userId, c.serverNow(), formNo});
    if (stamped != 1) {
        if (!headerState(c, formNo, false).exists)
            throw DbError(QStringLiteral("进货单[%1]不存在。").arg(formNo));
        throw DbError(QStringLiteral("进货单[%1]已经复核！").arg(formNo));
    }
    // Read under the stamp's lock: a save that committed while this check
    // waited for it has its supplier and order here, not the ones before.
    const RowSet head = c.query(QStringLiteral("SELECT GHSID, OrderFormNO FROM JHForm WHERE JHFormNO = ?"), {formNo});

    const RowSet lines = c.query(QStringLiteral("SELECT stockid, MediID, BatchNo, UsefulDate, Quantity, UnitID "
                                                "FROM JHFormDetail WHERE JHFormNo = ? ORDER BY DetailID"),
                                 {formNo});
    if (lines.isEmpty())
        throw DbError(QStringLiteral("进货单[%1]没有药品明细。").arg(formNo));
    std::vector<StockLine> stock;
    stock.reserve(lines.count());
    for (int i = 0; i < lines.count(); ++i) {
        StockLine l;
        l.stockId = lines.text(i, QStringLiteral("stockid"));
        l.mediId = lines.text(i, QStringLiteral("MediID"));
        l.batchNo = lines.text(i, QStringLiteral("BatchNo"));
        l.usefulDate = lines.value(i, QStringLiteral("UsefulDate")).toDate();
        l.quantity = Money::fromStored(lines.value(i, QStringLiteral("Quantity")));
        l.unitId = lines.text(i, QStringLiteral("UnitID"));
        stock.push_back(l);
    }
    StockLedger ledger(c);
    ledger.setBill(BillKinds::Receipt, formNo);
    ledger.add(stock);

    // The header amount is recomputed from the lines it books, so the
    // supplier's balance never drifts from the goods received.
    Money amount;
    const RowSet sums = c.query(QStringLiteral("SELECT JHPrice, Quantity FROM JHFormDetail WHERE JHFormNo = ?"), {formNo});
    for (int i = 0; i < sums.count(); ++i)
        amount += Money::lineAmount(Money::fromStored(sums.value(i, 0)), Money::fromStored(sums.value(i, 1)));
    c.exec(QStringLiteral("UPDATE JHForm SET JHMoney = ? WHERE JHFormNO = ?"), {amount.toStored(), formNo});
    c.exec(QStringLiteral("UPDATE GHS SET JHMoney = JHMoney + ? WHERE GHSID = ?"),
           {amount.toStored(), head.text(0, QStringLiteral("GHSID"))});

    // The receipt claims its order under the order's row lock: of two
    // receipts taking over one order, the second to check is refused.
    const QString orderNo = head.text(0, QStringLiteral("OrderFormNO")).trimmed();
    if (!orderNo.isEmpty()
        && c.exec(QStringLiteral("UPDATE OrderForm SET JHFormNo = ? WHERE OrderFormNo = ? "
                                 "AND (JHFormNo IS NULL OR JHFormNo = '' OR JHFormNo = ?)"),
                  {formNo, orderNo, formNo})
               == 0) {
        const QVariant taken = c.scalar(QStringLiteral("SELECT JHFormNo FROM OrderForm WHERE OrderFormNo = ?"), {orderNo});
        if (taken.isValid())
            throw DbError(QStringLiteral("订货单:%1 已在进货单:%2中使用，不能重复进货！").arg(orderNo, taken.toString().trimmed()));
    }
    ReceiptServer::keepLastJhPrice(c, formNo);
    t.commit();
    return ProcResult::ok(0);
}

// An amount of a list: the Money itself, which the list shows with two
// decimals and sums in its totals row.
QVariant money2(const QVariant &stored)
{
    return QVariant::fromValue(Money::fromStored(stored));
}

// Lsp_BrowJHForm: the receipts for the browse list, newest first.
ProcResult Lsp_BrowJHForm(Connection &c, QVariantList &)
{
    const RowSet rs = c.query(QStringLiteral(
        "SELECT F.JHFormNO, G.GHSName, F.JHMoney, F.CreateDate, F.UserID, "
        "(SELECT MIN(L.StockName) FROM JHFormDetail D INNER JOIN StockList L ON L.StockID = D.stockid "
        " WHERE D.JHFormNo = F.JHFormNO) AS StockName "
        "FROM JHForm F LEFT JOIN GHS G ON G.GHSID = F.GHSID ORDER BY F.CreateDate DESC, F.JHFormNO DESC"));
    QVector<QVector<QVariant>> rows;
    rows.reserve(rs.count());
    for (int i = 0; i < rs.count(); ++i) {
        rows.push_back({rs.value(i, 0), rs.value(i, 1), rs.value(i, 5), money2(rs.value(i, 2)),
                        rs.value(i, 3).toDateTime().toString(QStringLiteral("yyyy-MM-dd")), rs.value(i, 4)});
    }
    return ProcResult::withRows(RowSet({QStringLiteral("单据号"), QStringLiteral("供货商"), QStringLiteral("库房"),
                                        QStringLiteral("进货金额"), QStringLiteral("日期"), QStringLiteral("操作员")},
                                       rows));
}
}

void ReceiptServer::registerProcedures()
{
    Procedures::add(QStringLiteral("hsp_JHFormAdd"), hsp_JHFormAdd);
    Procedures::add(QStringLiteral("hsp_JHFormDetailAdd"), hsp_JHFormDetailAdd);
    Procedures::add(QStringLiteral("hsp_JHFormCheck"), hsp_JHFormCheck);
    Procedures::add(QStringLiteral("Lsp_BrowJHForm"), Lsp_BrowJHForm);
}
