// Wholesale sale bills on the database side: the header and line writers, the
// check that takes the goods out of stock and books the sale, and the reads
// of the sale window.
//
// Rules kept here rather than trusted to the window:
//  * a checked bill is never written again and never checked twice (the
//    header is locked first; the checker is stamped by one guarded UPDATE, so
//    of two workstations checking at once exactly one books the stock);
//  * the header amount and the client's sales are the sum of the stored line
//    amounts (Money::lineAmount of each line's price and quantity), whatever
//    amount the caller passes;
//  * the operator's rights (save 24, check 25, price rights 57 and 58), the
//    salesperson and the price floor are tested again here;
//  * stock moves only in the check, through the stock ledger.
#include "BillKinds.h"
#include "DbError.h"
#include "Money.h"
#include "Procedures.h"
#include "StockLedger.h"
#include "UseList.h"
#include "ShellServer.h"
#include "WholesaleBills.h"
#include "WholesaleServer.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <algorithm>

namespace {
using Procedures::argMoney;
using Procedures::argText;
using Procedures::argInt;
const auto nn = Procedures::emptyText;

const WholesaleBills::BillTable &saleTable()
{
    static const WholesaleBills::BillTable t{QStringLiteral("BSForm"), QStringLiteral("BSFormNO"),
                                             QStringLiteral("BSFormDetail"), QStringLiteral("BSFormNO"),
                                             QStringLiteral("批发销售单")};
    return t;
}

constexpr int RightSave = 24;
constexpr int RightCheck = 25;
constexpr int RightBelowFloor = 57;
constexpr int RightFloorIsBatchPrice = 58;

QString salerRefusal(const QString &id)
{
    return QStringLiteral("没有编号为'%1'的销售员，请重新输入。").arg(id);
}

// A sale bill names only a checked order of its own client.
void requireTakenOrder(Connection &c, const QString &orderNo, const QString &clientId)
{
    if (orderNo.isEmpty())
        return;
    const RowSet o = c.query(QStringLiteral("SELECT ClientID, CheckerID FROM BSOrderForm WHERE BSOrderFormNo = ?"), {orderNo});
    if (o.isEmpty() || o.value(0, 0).toString().trimmed() != clientId || o.value(0, 1).toString().trimmed().isEmpty())
        throw DbError(QStringLiteral("订货单[%1]不是此批发客户已复核的订单。").arg(orderNo));
}

// Hsp_BSFormAdd(@BSFormNo, @ClientID, @StockID, @SaleMoney, @BSOrderFormNo,
// @Memo, @NewEdit, @WithTrans, @UserID, @salerid, @jkfs, @EditNo). NewEdit 1
// creates the bill; 0 rewrites it (its lines removed: the lines that follow
// are the whole bill) and creates the header when missing. The amount starts
// at 0 and grows with every line written.
//
// Every write counts up the header's EditNo. A rewrite that names the count
// it read (EditNo above 0) is refused when the bill was written since, so of
// two workstations that opened one bill the second save does not silently
// replace the first; 0 (a caller that read none) is not compared.
ProcResult Hsp_BSFormAdd(Connection &c, QVariantList &args)
{
    const QString formNo = argText(args, 0).trimmed();
    const QString clientId = argText(args, 1).trimmed();
    const QString orderNo = argText(args, 4).trimmed();
    const QString memo = argText(args, 5).trimmed();
    const int newEdit = argInt(args, 6);
    const QString userId = argText(args, 8).trimmed();
    const QString salerId = argText(args, 9).trimmed();
    const QString jkfsText = argText(args, 10).trimmed();
    const int editNo = args.size() > 11 ? argInt(args, 11) : 0;

    if (formNo.isEmpty())
        throw DbError(QStringLiteral("批发单号不能为空。"));
    if (clientId.isEmpty())
        throw DbError(QStringLiteral("请先选择批发客户！！"));
    bool jkOk = false;
    const int jkfs = jkfsText.isEmpty() ? 0 : jkfsText.toInt(&jkOk);
    if (!jkfsText.isEmpty() && (!jkOk || jkfs < 0 || jkfs > 1))
        throw DbError(QStringLiteral("结款方式'%1'无效。").arg(jkfsText));
    ShellServer::requireRight(c, userId, RightSave);
    if (salerId.isEmpty())
        throw DbError(QStringLiteral("请添入销售员编号！"));
    if (!WholesaleBills::enabledUser(c, salerId))
        throw DbError(salerRefusal(salerId));

    Transaction t(c);
    if (!UseList::lockForUse(c, QStringLiteral("ClientID"), QStringLiteral("Client"), clientId))
        throw DbError(QStringLiteral("客户编码为[%1]的客户不存在。").arg(clientId));
    const bool exists = WholesaleBills::lockOpenHeader(c, saleTable(), formNo);
    if (exists && newEdit == 1)
        throw DbError(QStringLiteral("批发单号[%1]已经存在。").arg(formNo));
    requireTakenOrder(c, orderNo, clientId);
    if (exists) {
        if (editNo > 0 && c.scalar(QStringLiteral("SELECT EditNo FROM BSForm WHERE BSFormNO = ?"), {formNo}).toInt() != editNo)
            throw DbError(QStringLiteral("批发销售单[%1]已被其他工作站修改，请重新调出后再保存！").arg(formNo));
        c.exec(QStringLiteral("DELETE FROM BSFormDetail WHERE BSFormNO = ?"), {formNo});
        c.exec(QStringLiteral("UPDATE BSForm SET ClientID = ?, StockID = '', SaleMoney = 0, BSOrderFormNO = ?, Memo = ?, "
                              "UserID = ?, salerid = ?, jkfs = ?, EditNo = EditNo + 1 WHERE BSFormNO = ?"),
               {clientId, nn(orderNo), nn(memo), nn(userId), salerId, jkfs, formNo});
    } else {
        c.exec(QStringLiteral("INSERT INTO BSForm (BSFormNO, ClientID, StockID, SaleMoney, BSOrderFormNO, Memo, UserID, "
                              "salerid, jkfs, CreateDate, CheckerID) VALUES (?, ?, '', 0, ?, ?, ?, ?, ?, ?, '')"),
               {formNo, clientId, nn(orderNo), nn(memo), nn(userId), salerId, jkfs, c.serverNow()});
    }
    t.commit();
    return ProcResult::ok(0);
}

// Hsp_BSFormDetailadd(@BSFormNo, @MediID, @BatchNo, @UnitID, @BatchPrice,
// @Quantity, @OrderFormNo, @UserID, @WithTrans, @stockid).
ProcResult Hsp_BSFormDetailadd(Connection &c, QVariantList &args)
{
    const QString formNo = argText(args, 0).trimmed();
    const QString mediId = argText(args, 1).trimmed();
    const QString batchNo = argText(args, 2).trimmed();
    const QString unitId = argText(args, 3).trimmed();
    const Money price = argMoney(args, 4);
    const Money quantity = argMoney(args, 5);
    const QString orderNo = argText(args, 6).trimmed();
    const QString userId = argText(args, 7).trimmed();
    const QString stockId = argText(args, 9).trimmed();

    ShellServer::requireRight(c, userId, RightSave);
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
    if (price < Money())
        throw DbError(QStringLiteral("‘进货单价’应为大于0的数！！"));
    // A line taken over from an order carries no room until its drug is
    // entered again; it cannot be taken from stock, so it is not written.
    if (stockId.isEmpty())
        throw DbError(QStringLiteral("在库房编码为[%1]的库房中没有编码为[%2]\r\n批号为[%3]的药品，请重试...")
                          .arg(stockId, mediId, batchNo));
    if (!c.scalar(QStringLiteral("SELECT StockID FROM StockList WHERE StockID = ?"), {stockId}).isValid())
        throw DbError(QStringLiteral("库房编码为[%1]的库房不存在。").arg(stockId));

    // The price floor, as the window applies it: right 58 makes the wholesale
    // price the floor, else the level-1 price; right 57 may sell below it.
    const RowSet prices = c.query(QStringLiteral("SELECT BatchPrice, BatchPrice1 FROM MediPriceInfo WHERE MediID = ? AND UnitID = ?"),
                                  {mediId, unitId});
    if (prices.isEmpty())
        throw DbError(QStringLiteral("药品价格信息有错误，请重新生成药品价格信息！"));
    const bool floorIsBatchPrice = ShellServer::enabledUserHolds(c, userId, RightFloorIsBatchPrice);
    const Money floor = Money::fromStored(prices.value(0, floorIsBatchPrice ? 0 : 1));
    if (price < floor && !ShellServer::enabledUserHolds(c, userId, RightBelowFloor))
        throw DbError(floorIsBatchPrice ? QStringLiteral("销售价格低于指定批发售价,请调整批发售价后,才能销售！")
                                        : QStringLiteral("销售价格低于指定批发限价,请调整参考(批)后,才能销售！"));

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
    if (!WholesaleBills::lockOpenHeader(c, saleTable(), formNo))
        throw DbError(QStringLiteral("批发销售单[%1]不存在。").arg(formNo));
    if (c.scalar(QStringLiteral("SELECT MediID FROM BSFormDetail WHERE BSFormNO = ? AND MediID = ? AND BatchNo = ? AND stockid = ?"),
                 {formNo, mediId, nn(batchNo), stockId})
            .isValid())
        throw DbError(QStringLiteral("药品[%1]批号[%2]在库房[%3]中已经录入！").arg(mediId, batchNo, stockId));
    c.exec(QStringLiteral("INSERT INTO BSFormDetail (BSFormNO, MediID, BatchNo, UnitID, BatchPrice, Quantity, Amount, "
                          "MinConvert, BaseConvert, MaxConvert, OrderFormNo, stockid, UserID) "
                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
           {formNo, mediId, nn(batchNo), unitId, price.toStored(), quantity.toStored(), amount.toStored(), minQty.toStored(),
            baseQty.toStored(), maxQty.toStored(), nn(orderNo), stockId, nn(userId)});
    c.exec(QStringLiteral("UPDATE BSForm SET SaleMoney = SaleMoney + ? WHERE BSFormNO = ?"), {amount.toStored(), formNo});
    t.commit();
    return ProcResult::ok(0);
}

struct SaleLine {
    QString stockId, mediId, batchNo, unitId;
    Money quantity;
    bool bundle = false;
};

// The parts of the bundle lines, in smallest units of each part, for the
// ledger to spread over the part's batches in the room earliest expiry first
// (what no batch holds on the last one, or on a new row keyed by `today`).
std::vector<SpreadLine> bundleParts(StockLedger &ledger, const std::vector<SaleLine> &lines, const QDate &today)
{
    std::vector<SpreadLine> out;
    for (const SaleLine &l : lines) {
        if (!l.bundle)
            continue;
        for (const BundlePart &p : ledger.bundleParts(l.mediId, l.unitId, l.quantity))
            out.push_back(SpreadLine{l.stockId, p.mediId, p.minQty, today.toString(QStringLiteral("yyyyMMdd"))});
    }
    return out;
}

// hsp_BSFormCheck(@BSFormNo, @WithTrans, @OperID): takes every line out of
// its room and batch (a bundle as its parts), adds the bill's amount to the
// client's sales and stamps the checker. Returns 1, with nothing booked and
// one row a short line ("Message": room, drug, batch, wanted and held), when a
// line's stock is short and the store does not allow negative stock.
ProcResult hsp_BSFormCheck(Connection &c, QVariantList &args)
{
    const QString formNo = argText(args, 0).trimmed();
    const QString operId = argText(args, 2).trimmed();
    ShellServer::requireRight(c, operId, RightCheck);

    Transaction t(c);
    const QDateTime now = c.serverNow();
    WholesaleBills::stampChecker(c, saleTable(), formNo, operId, now);

    // Read under the stamp's lock: a save that committed while this check
    // waited for it has its lines here, not the ones before.
    const RowSet rs = c.query(QStringLiteral("SELECT D.stockid, D.MediID, D.BatchNo, D.UnitID, D.Quantity, D.Amount, M.IsBind "
                                             "FROM BSFormDetail D INNER JOIN MediInfo M ON M.MediID = D.MediID "
                                             "WHERE D.BSFormNO = ? ORDER BY D.DetailID"),
                              {formNo});
    if (rs.isEmpty())
        throw DbError(QStringLiteral("批发销售单[%1]没有药品明细。").arg(formNo));
    std::vector<SaleLine> lines;
    lines.reserve(rs.count());
    Money amount;
    for (int i = 0; i < rs.count(); ++i) {
        SaleLine l;
        l.stockId = rs.text(i, QStringLiteral("stockid")).trimmed();
        l.mediId = rs.text(i, QStringLiteral("MediID")).trimmed();
        l.batchNo = rs.text(i, QStringLiteral("BatchNo"));
        l.unitId = rs.text(i, QStringLiteral("UnitID")).trimmed();
        l.quantity = Money::fromStored(rs.value(i, QStringLiteral("Quantity")));
        l.bundle = rs.value(i, QStringLiteral("IsBind")).toInt() == 1;
        amount += Money::fromStored(rs.value(i, QStringLiteral("Amount")));
        lines.push_back(l);
    }

    std::vector<StockLine> own;
    for (const SaleLine &l : lines)
        if (!l.bundle)
            own.push_back(StockLine{l.stockId, l.mediId, l.batchNo, QDate(), l.quantity, l.unitId,
                                    StockLedgerTypes::UnitLevel::Base});
    StockLedger ledger(c);
    ledger.setBill(BillKinds::WholesaleSale, formNo, now);
    // One take of the ledger locks the own lines' and the bundles' parts' rows
    // at once in key order, so a sale and a return crossing the same drugs
    // never deadlock.
    const std::vector<SpreadLine> parts = bundleParts(ledger, lines, now.date());
    // Nothing was taken: the bill goes back to unchecked, and the lines that
    // refused it (room, drug, batch) go back to say why.
    const auto refuse = [&](const QStringList &why) {
        c.exec(QStringLiteral("UPDATE BSForm SET CheckerID = '', CheckDate = NULL WHERE BSFormNO = ?"), {formNo});
        t.commit();
        QVector<QVector<QVariant>> rows;
        for (const QString &line : why)
            rows.push_back({line});
        ProcResult refused = ProcResult::withRows(RowSet({QStringLiteral("Message")}, rows));
        refused.ret = 1;
        return refused;
    };
    // A line is sold from a batch the room holds: one it has never held would
    // only appear below zero, a batch nobody received.
    QStringList missing;
    for (const StockLine &l : own)
        if (!c.scalar(QStringLiteral("SELECT 1 FROM Stock WHERE StockID = ? AND MediID = ? AND BatchNo = ?"),
                      {l.stockId, l.mediId, l.batchNo})
                 .isValid())
            missing << QStringLiteral("在库房编码为[%1]的库房中没有编码为[%2]批号为[%3]的药品").arg(l.stockId, l.mediId, l.batchNo);
    if (!missing.isEmpty())
        return refuse(missing);
    if (!own.empty() || !parts.empty()) {
        const TakeResult r = ledger.take(own, StockLedgerTypes::NegativeStock::FromSysPara, parts);
        if (!r.ok)
            return refuse(r.message().split(QLatin1Char('\n')));
    }

    // The header and the client's sales take the stored lines' sum.
    c.exec(QStringLiteral("UPDATE BSForm SET SaleMoney = ? WHERE BSFormNO = ?"), {amount.toStored(), formNo});
    const RowSet head = c.query(QStringLiteral("SELECT ClientID, BSOrderFormNO FROM BSForm WHERE BSFormNO = ?"), {formNo});
    const QString clientId = head.value(0, 0).toString();
    c.exec(QStringLiteral("UPDATE Client SET SaleMoney = SaleMoney + ? WHERE ClientID = ?"), {amount.toStored(), clientId});
    // The order taken over is marked with the first checked bill; a later
    // bill that took it over too leaves the mark alone.
    const QString orderNo = head.value(0, 1).toString().trimmed();
    if (!orderNo.isEmpty()) {
        requireTakenOrder(c, orderNo, clientId.trimmed());
        c.exec(QStringLiteral("UPDATE BSOrderForm SET BSSaleFormNo = ? WHERE BSOrderFormNo = ? AND BSSaleFormNo = ''"),
               {formNo, orderNo});
    }
    t.commit();
    return ProcResult::ok(0);
}

// An amount of a list: the Money itself, which the list shows with two
// decimals and sums in its totals row.
QVariant money2(const QVariant &stored)
{
    return QVariant::fromValue(Money::fromStored(stored));
}

// Lsp_BrowBSForm: the sale bills for the browse list, newest first.
ProcResult Lsp_BrowBSForm(Connection &c, QVariantList &)
{
    const RowSet rs = c.query(QStringLiteral(
        "SELECT F.BSFormNO, COALESCE(C.ClientName, F.ClientID) AS ClientName, F.SaleMoney, F.BSOrderFormNO, F.CreateDate, "
        "F.UserID, F.CheckerID FROM BSForm F LEFT JOIN Client C ON C.ClientID = F.ClientID "
        "ORDER BY F.CreateDate DESC, F.BSFormNO DESC"));
    QVector<QVector<QVariant>> rows;
    rows.reserve(rs.count());
    for (int i = 0; i < rs.count(); ++i)
        rows.push_back({rs.value(i, 0), rs.value(i, 1), money2(rs.value(i, 2)), rs.value(i, 3),
                        rs.value(i, 4).toDateTime().toString(QStringLiteral("yyyy-MM-dd")), rs.value(i, 5),
                        rs.value(i, 6).toString().trimmed().isEmpty() ? QStringLiteral("未复核") : QStringLiteral("已复核")});
    return ProcResult::withRows(RowSet({QStringLiteral("单据号"), QStringLiteral("客户"), QStringLiteral("销售金额"),
                                        QStringLiteral("订货单号"), QStringLiteral("日期"), QStringLiteral("操作员"),
                                        QStringLiteral("状态")},
                                       rows));
}

// Return_DisPlayClientPrice(@ClientID, @MediID): the client's most recent
// checked purchase of the drug first.
ProcResult Return_DisPlayClientPrice(Connection &c, QVariantList &args)
{
    const RowSet rs = c.query(
        QStringLiteral("SELECT M.MediName, COALESCE(U.UnitName, D.UnitID) AS UnitName, F.CheckDate, D.BatchNo, D.BatchPrice, "
                       "D.Quantity FROM BSFormDetail D INNER JOIN BSForm F ON F.BSFormNO = D.BSFormNO "
                       "INNER JOIN MediInfo M ON M.MediID = D.MediID LEFT JOIN MediUnit U ON U.UnitID = D.UnitID "
                       "WHERE F.ClientID = ? AND D.MediID = ? AND F.CheckerID <> '' "
                       "ORDER BY F.CheckDate DESC, D.DetailID DESC LIMIT 5"),
        {argText(args, 0).trimmed(), argText(args, 1).trimmed()});
    QVector<QVector<QVariant>> rows;
    for (int i = 0; i < rs.count(); ++i)
        rows.push_back({rs.value(i, 0), rs.value(i, 1),
                        rs.value(i, 2).toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), rs.value(i, 3),
                        Money::fromStored(rs.value(i, 4)).toString(4), Money::fromStored(rs.value(i, 5)).toString(3)});
    return ProcResult::withRows(RowSet({QStringLiteral("mediname"), QStringLiteral("unitname"), QStringLiteral("sj"),
                                        QStringLiteral("batchno"), QStringLiteral("batchprice"), QStringLiteral("quantity")},
                                       rows));
}
}

void SaleServer::registerProcedures()
{
    Procedures::add(QStringLiteral("Hsp_BSFormAdd"), Hsp_BSFormAdd);
    Procedures::add(QStringLiteral("Hsp_BSFormDetailadd"), Hsp_BSFormDetailadd);
    Procedures::add(QStringLiteral("hsp_BSFormCheck"), hsp_BSFormCheck);
    Procedures::add(QStringLiteral("Lsp_BrowBSForm"), Lsp_BrowBSForm);
    Procedures::add(QStringLiteral("Return_DisPlayClientPrice"), Return_DisPlayClientPrice);
}
