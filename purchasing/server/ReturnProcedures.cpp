// Returns to suppliers on the database side: the header and line writers, the
// check that books the goods out, and the reads of the return windows.
//
// Rules kept here rather than trusted to the window:
//  * only an enabled operator holding the save or check right writes or
//    checks a return;
//  * a return names one checked receipt of its own supplier, and each line
//    one line of that receipt (same drug, batch and warehouse);
//  * a checked return is never written again and never checked twice (the
//    checker is stamped by one guarded UPDATE);
//  * the check refuses, booking nothing, a line above what its receipt line
//    can still give back (received - returned - sold, in smallest units) or
//    above the stock of its warehouse;
//  * a line's amount is Money::lineAmount of its price and quantity, and the
//    header amount the sum of its line amounts;
//  * a line keeps its quantity in smallest units beside the shown one, so a
//    return of everything left takes exactly that and leaves nothing behind;
//  * stock moves only in the check, through the stock ledger.
#include "BillKinds.h"
#include "DbError.h"
#include "Money.h"
#include "Procedures.h"
#include "PurchasingServer.h"
#include "ReturnServer.h"
#include "ShellServer.h"
#include "StockLedger.h"

#include <QDateTime>

namespace {
using Procedures::argText;
using Procedures::argMoney;
using Procedures::BillHeaderState;
using Procedures::emptyText;




BillHeaderState headerState(Connection &c, const QString &formNo, bool lock)
{
    return Procedures::billHeader(c, QStringLiteral("THForm"), QStringLiteral("THFormNO"), formNo, lock);
}

// The receipt a return may name: it exists, is checked and is the supplier's.
void requireReceipt(Connection &c, const QString &jhNo, const QString &ghsId)
{
    const RowSet jh = c.query(QStringLiteral("SELECT GHSID, CheckerID FROM JHForm WHERE JHFormNO = ?"), {jhNo});
    if (jh.isEmpty())
        throw DbError(QStringLiteral("进货单[%1]不存在。").arg(jhNo));
    if (jh.text(0, QStringLiteral("CheckerID")).trimmed().isEmpty())
        throw DbError(QStringLiteral("进货单[%1]没有复核，不能退货！").arg(jhNo));
    if (jh.text(0, QStringLiteral("GHSID")).trimmed() != ghsId)
        throw DbError(QStringLiteral("进货单[%1]不是供货商[%2]的进货单。").arg(jhNo, ghsId));
}

// hsp_THFormAdd(@THFormNo, @JHFormNo, @GHSID, @StockID, @THMoney, @UserID,
// @Memo, @NewEdit, @WithTrans). NewEdit 1 creates the return; 0 rewrites it
// (its lines removed, the lines that follow are the whole return) and creates
// the header when missing.
ProcResult hsp_THFormAdd(Connection &c, QVariantList &args)
{
    const QString formNo = argText(args, 0).trimmed();
    const QString jhNo = argText(args, 1).trimmed().toUpper();
    const QString ghsId = argText(args, 2).trimmed();
    const QString stockId = argText(args, 3).trimmed();
    const QString userId = argText(args, 5).trimmed();
    const QString memo = argText(args, 6).trimmed();
    const int newEdit = args.size() > 7 ? args[7].toInt() : 0;

    if (formNo.isEmpty())
        throw DbError(QStringLiteral("退货单号不能为空。"));
    ShellServer::requireRight(c, userId, ReturnServer::SaveRight);
    if (ghsId.isEmpty())
        throw DbError(QStringLiteral("供货商不能为空。"));
    if (jhNo.isEmpty())
        throw DbError(QStringLiteral("进货单号不能为空。"));
    requireReceipt(c, jhNo, ghsId);
    if (!stockId.isEmpty() && !c.scalar(QStringLiteral("SELECT StockID FROM StockList WHERE StockID = ?"), {stockId}).isValid())
        throw DbError(QStringLiteral("库房编码为[%1]的库房不存在。").arg(stockId));

    Transaction t(c);
    PurchasingServer::lockSupplier(c, ghsId);
    const BillHeaderState s = headerState(c, formNo, true);
    if (s.checked)
        throw DbError(QStringLiteral("退货单[%1]已经复核，不能再保存！").arg(formNo));
    if (s.exists && newEdit == 1)
        throw DbError(QStringLiteral("退货单号[%1]已经存在。").arg(formNo));
    if (s.exists) {
        c.exec(QStringLiteral("DELETE FROM THFormDetail WHERE THFormNo = ?"), {formNo});
        c.exec(QStringLiteral("UPDATE THForm SET JHFormNO = ?, GHSID = ?, StockID = ?, THMoney = 0, Memo = ?, UserID = ? "
                              "WHERE THFormNO = ?"),
               {jhNo, ghsId, emptyText(stockId), emptyText(memo), emptyText(userId), formNo});
    } else {
        c.exec(QStringLiteral("INSERT INTO THForm (THFormNO, JHFormNO, GHSID, StockID, THMoney, CreateDate, Memo, UserID, "
                              "CheckerID) VALUES (?, ?, ?, ?, 0, ?, ?, ?, '')"),
               {formNo, jhNo, ghsId, emptyText(stockId), c.serverNow(), emptyText(memo), emptyText(userId)});
    }
    t.commit();
    return ProcResult::ok(0);
}

// The receipt line a return line belongs to; an empty warehouse (a return
// whose warehouse is its header's) takes the header's, else any.
RowSet receiptLine(Connection &c, const QString &jhNo, const QString &mediId, const QString &batchNo,
                   const QString &stockId, bool lock)
{
    QString sql = QStringLiteral("SELECT DetailID, stockid, UnitID, Quantity, JHPrice, MinConvert, MinTHQuan, MinSaleQuan, "
                                 "saleprice FROM JHFormDetail WHERE JHFormNo = ? AND MediID = ? AND BatchNo = ?");
    QVariantList params{jhNo, mediId, emptyText(batchNo)};
    if (!stockId.isEmpty()) {
        sql += QStringLiteral(" AND stockid = ?");
        params << stockId;
    }
    sql += QStringLiteral(" ORDER BY DetailID");
    if (lock)
        sql += Dialect::forUpdate(c.engine());
    return c.query(sql, params);
}

// hsp_THFormDetailAdd(@THFormNo, @MediID, @BatchNo, @UnitID, @JHPrice,
// @JHQuan, @THPrice, @THQuan, @UserID, @WithTrans, @StockID, @SalePrice).
// Without a warehouse the line leaves the header's warehouse.
ProcResult hsp_THFormDetailAdd(Connection &c, QVariantList &args)
{
    const QString formNo = argText(args, 0).trimmed();
    const QString mediId = argText(args, 1).trimmed();
    const QString batchNo = argText(args, 2).trimmed();
    const QString unitId = argText(args, 3).trimmed();
    const Money jhPrice = argMoney(args, 4);
    const Money jhQuan = argMoney(args, 5);
    const Money price = argMoney(args, 6);
    const Money quantity = argMoney(args, 7);
    QString stockId = argText(args, 10).trimmed();
    const Money salePrice = argMoney(args, 11);
    // The exact quantity in smallest units, when the window knows it.
    const Money givenMin = argMoney(args, 12);

    ShellServer::requireRight(c, argText(args, 8), ReturnServer::SaveRight);
    if (mediId.isEmpty())
        throw DbError(QStringLiteral("药品编码不能为空！！"));
    // A remainder too small for the line's unit to show is still returned
    // by its count in smallest units.
    if (quantity < Money() || givenMin < Money() || (quantity.isZero() && givenMin.isZero()))
        throw DbError(QStringLiteral("‘退货数量’应为大于0的数！！"));
    if (price < Money())
        throw DbError(QStringLiteral("‘退货单价’应为大于0的数！！"));
    // The header is locked before it is read: a check running meanwhile
    // finishes first, and its bill then takes no line.
    Transaction t(c);
    const RowSet head = c.query(QStringLiteral("SELECT JHFormNO, StockID, CheckerID FROM THForm WHERE THFormNO = ?")
                                    + Dialect::forUpdate(c.engine()),
                                {formNo});
    if (head.isEmpty())
        throw DbError(QStringLiteral("退货单[%1]不存在。").arg(formNo));
    if (!head.text(0, QStringLiteral("CheckerID")).trimmed().isEmpty())
        throw DbError(QStringLiteral("退货单[%1]已经复核，不能再保存！").arg(formNo));
    if (stockId.isEmpty())
        stockId = head.text(0, QStringLiteral("StockID")).trimmed();
    if (stockId.isEmpty())
        throw DbError(QStringLiteral("库房不能为空！！"));
    const QString jhNo = head.text(0, QStringLiteral("JHFormNO")).trimmed();
    if (receiptLine(c, jhNo, mediId, batchNo, stockId, false).isEmpty())
        throw DbError(QStringLiteral("进货单‘%1’中不存在可退药品‘%2’").arg(jhNo, mediId));
    StockLedger ledger(c);
    const PackRule &rule = ledger.rule(mediId);
    const int level = rule.indexOf(unitId);
    if (level < 0)
        throw DbError(QStringLiteral("药品[%1]没有单位[%2]。").arg(mediId, unitId));
    // The smallest-unit count must be the shown quantity within its rounding
    // (half a ten-thousandth of the unit); else the shown one is the truth.
    Money minQty = rule.toMin(quantity, level);
    if (!givenMin.isZero() && rule.fromMin(givenMin, level) == quantity)
        minQty = givenMin;

    if (c.scalar(QStringLiteral("SELECT MediID FROM THFormDetail WHERE THFormNo = ? AND MediID = ? AND BatchNo = ? "
                                "AND thstockid = ?"),
                 {formNo, mediId, emptyText(batchNo), stockId})
            .isValid())
        throw DbError(QStringLiteral("药品[%1]批号[%2]在库房[%3]中已经录入！").arg(mediId, batchNo, stockId));
    c.exec(QStringLiteral("INSERT INTO THFormDetail (THFormNo, MediID, BatchNo, UnitID, JHPrice, JHQuan, THPrice, THQuan, "
                          "thstockid, saleprice, MinTHQuan) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
           {formNo, mediId, emptyText(batchNo), unitId, jhPrice.toStored(), jhQuan.toStored(), price.toStored(),
            quantity.toStored(), stockId, salePrice.toStored(), minQty.toStored()});
    c.exec(QStringLiteral("UPDATE THForm SET THMoney = THMoney + ? WHERE THFormNO = ?"),
           {Money::lineAmount(price, quantity).toStored(), formNo});
    t.commit();
    return ProcResult::ok(0);
}

// hsp_THFormCheck(@THFormNo, @UserID, @WithTrans): takes every line out of its
// warehouse, adds it to its receipt line's returned quantities and the amount
// to the supplier's returns, and stamps the checker. All or nothing.
ProcResult hsp_THFormCheck(Connection &c, QVariantList &args)
{
    const QString formNo = argText(args, 0).trimmed();
    const QString userId = argText(args, 1).trimmed();
    if (userId.isEmpty())
        throw DbError(QStringLiteral("复核人不能为空。"));
    ShellServer::requireRight(c, userId, ReturnServer::CheckRight);

    Transaction t(c);
    const int stamped = c.exec(QStringLiteral("UPDATE THForm SET CheckerID = ?, CheckDate = ? "
                                              "WHERE THFormNO = ? AND CheckerID = ''"),
                               {userId, c.serverNow(), formNo});
    if (stamped != 1) {
        if (!headerState(c, formNo, false).exists)
            throw DbError(QStringLiteral("退货单[%1]不存在。").arg(formNo));
        throw DbError(QStringLiteral("退货单[%1]已经复核！").arg(formNo));
    }
    const RowSet head = c.query(QStringLiteral("SELECT GHSID, JHFormNO FROM THForm WHERE THFormNO = ?"), {formNo});
    const QString ghsId = head.text(0, QStringLiteral("GHSID")).trimmed();
    const QString jhNo = head.text(0, QStringLiteral("JHFormNO")).trimmed();
    requireReceipt(c, jhNo, ghsId);

    const RowSet lines = c.query(QStringLiteral("SELECT MediID, BatchNo, UnitID, THPrice, THQuan, thstockid, MinTHQuan "
                                                "FROM THFormDetail WHERE THFormNo = ? ORDER BY DetailID"),
                                 {formNo});
    if (lines.isEmpty())
        throw DbError(QStringLiteral("退货单[%1]没有药品明细。").arg(formNo));
    // The receipt's lines are locked in line order first, whatever the order
    // of the return's lines: two returns of one receipt cannot deadlock.
    c.query(QStringLiteral("SELECT DetailID FROM JHFormDetail WHERE JHFormNo = ? ORDER BY DetailID")
                + Dialect::forUpdate(c.engine()),
            {jhNo});

    StockLedger ledger(c);
    ledger.setBill(BillKinds::SupplierReturn, formNo);
    std::vector<StockLine> stock;
    Money amount;
    for (int i = 0; i < lines.count(); ++i) {
        const QString mediId = lines.text(i, QStringLiteral("MediID"));
        const QString batchNo = lines.text(i, QStringLiteral("BatchNo"));
        const QString unitId = lines.text(i, QStringLiteral("UnitID"));
        const QString stockId = lines.text(i, QStringLiteral("thstockid"));
        const Money qty = Money::fromStored(lines.value(i, QStringLiteral("THQuan")));
        const Money price = Money::fromStored(lines.value(i, QStringLiteral("THPrice")));
        if (qty < Money() || (qty.isZero() && Money::fromStored(lines.value(i, QStringLiteral("MinTHQuan"))) <= Money()))
            throw DbError(QStringLiteral("‘退货数量’应为大于0的数！！"));
        // The receipt line is locked: two returns of it check one after the other.
        const RowSet jl = receiptLine(c, jhNo, mediId, batchNo, stockId, true);
        if (jl.isEmpty())
            throw DbError(QStringLiteral("进货单‘%1’中不存在可退药品‘%2’").arg(jhNo, mediId));
        const PackRule &rule = ledger.rule(mediId);
        const int level = rule.indexOf(unitId);
        if (level < 0)
            throw DbError(QStringLiteral("药品[%1]没有单位[%2]。").arg(mediId, unitId));
        // Lines saved before the smallest-unit count was kept have none.
        const Money keptMin = Money::fromStored(lines.value(i, QStringLiteral("MinTHQuan")));
        const Money minQty = keptMin > Money() ? keptMin : rule.toMin(qty, level);
        const Money received = Money::fromStored(jl.value(0, QStringLiteral("MinConvert")));
        const Money returned = Money::fromStored(jl.value(0, QStringLiteral("MinTHQuan")));
        const Money sold = Money::fromStored(jl.value(0, QStringLiteral("MinSaleQuan")));
        const Money open = received - returned - sold;
        if (minQty > open)
            throw DbError(QStringLiteral("药品‘%1’最大退货数量为%2").arg(mediId, rule.fromMin(open, level).toString(3)));

        const Money newMin = returned + minQty;
        const int jhLevel = rule.indexOf(jl.text(0, QStringLiteral("UnitID")));
        c.exec(QStringLiteral("UPDATE JHFormDetail SET THQuan = ?, MinTHQuan = ?, BaseTHQuan = ?, MaxTHQuan = ? "
                              "WHERE DetailID = ?"),
               {rule.fromMin(newMin, jhLevel < 0 ? 0 : jhLevel).toStored(), newMin.toStored(),
                rule.fromMin(newMin, rule.indexOf(StockLedgerTypes::UnitLevel::Base)).toStored(),
                rule.fromMin(newMin, rule.levelCount() - 1).toStored(), jl.value(0, QStringLiteral("DetailID"))});

        StockLine l;
        l.stockId = stockId;
        l.mediId = mediId;
        l.batchNo = batchNo;
        l.quantity = minQty;
        l.level = StockLedgerTypes::UnitLevel::Min;
        stock.push_back(l);
        amount += Money::lineAmount(price, qty);
    }
    const TakeResult taken = ledger.take(stock, StockLedgerTypes::NegativeStock::Refuse);
    if (!taken.ok)
        throw DbError(QStringLiteral("库存数量不足，不能退货！\n") + taken.message());

    c.exec(QStringLiteral("UPDATE THForm SET THMoney = ? WHERE THFormNO = ?"), {amount.toStored(), formNo});
    c.exec(QStringLiteral("UPDATE GHS SET THMoney = THMoney + ? WHERE GHSID = ?"), {amount.toStored(), ghsId});
    t.commit();
    return ProcResult::ok(0);
}

QString codeName(const RowSet &rs, int i, const char *code, const char *name)
{
    const QString c = rs.text(i, QString::fromLatin1(code)).trimmed();
    if (c.isEmpty())
        return QString();
    return c + QLatin1Char('-') + rs.text(i, QString::fromLatin1(name)).trimmed();
}

// The receipt lines that can still give goods back, with their open quantity
// in smallest units; `jhNo` empty lists every checked receipt of `ghsId`.
const char *const OpenLinesSql =
    "SELECT D.JHFormNo, D.MediID, D.BatchNo, D.UnitID, D.UsefulDate, D.JHPrice, D.Quantity, D.stockid, D.saleprice, "
    "D.MinConvert - D.MinTHQuan - D.MinSaleQuan AS OpenMin, "
    "(SELECT S.MinConvert FROM Stock S WHERE S.StockID = D.stockid AND S.MediID = D.MediID "
    "AND S.BatchNo = D.BatchNo) AS StockMin, M.MediName, M.Spec, M.BatchSale, "
    "M.ClassID, C.ClassName, M.FactID, FA.FactoryName, U.UnitName, SL.StockName "
    "FROM JHFormDetail D INNER JOIN JHForm F ON F.JHFormNO = D.JHFormNo AND F.CheckerID <> '' "
    "INNER JOIN MediInfo M ON M.MediID = D.MediID "
    "LEFT JOIN MediClass C ON C.ClassID = M.ClassID "
    "LEFT JOIN Factory FA ON FA.FactoryID = M.FactID "
    "LEFT JOIN MediUnit U ON U.UnitID = D.UnitID "
    "LEFT JOIN StockList SL ON SL.StockID = D.stockid "
    "WHERE D.MinConvert - D.MinTHQuan - D.MinSaleQuan > 0 ";

// Hsp_BrowJHDetail(@JHFormNo): the receipt's returnable lines, in the unit
// of each line.
ProcResult Hsp_BrowJHDetail(Connection &c, QVariantList &args)
{
    const QString jhNo = argText(args, 0).trimmed();
    const RowSet rs = c.query(QString::fromLatin1(OpenLinesSql) + QStringLiteral("AND D.JHFormNo = ? ORDER BY D.DetailID"),
                              {jhNo});
    StockLedger ledger(c);
    QVector<QVector<QVariant>> rows;
    for (int i = 0; i < rs.count(); ++i) {
        const QString mediId = rs.text(i, QStringLiteral("MediID"));
        const PackRule &rule = ledger.rule(mediId);
        const int level = qMax(0, rule.indexOf(rs.text(i, QStringLiteral("UnitID"))));
        const Money openMin = Money::fromStored(rs.value(i, QStringLiteral("OpenMin")));
        const Money allow = rule.fromMin(openMin, level);
        rows.push_back({mediId, rs.text(i, QStringLiteral("MediName")), codeName(rs, i, "UnitID", "UnitName"),
                        rs.text(i, QStringLiteral("Spec")), rs.text(i, QStringLiteral("BatchNo")),
                        codeName(rs, i, "ClassID", "ClassName"), rs.value(i, QStringLiteral("UsefulDate")),
                        codeName(rs, i, "FactID", "FactoryName"),
                        QVariant::fromValue(Money::fromStored(rs.value(i, QStringLiteral("JHPrice")))),
                        QVariant::fromValue(Money::fromStored(rs.value(i, QStringLiteral("Quantity")))),
                        QVariant::fromValue(allow), rs.value(i, QStringLiteral("BatchSale")),
                        codeName(rs, i, "stockid", "StockName"),
                        QVariant::fromValue(Money::fromStored(rs.value(i, QStringLiteral("saleprice")))),
                        QVariant::fromValue(rule.minPer(level)), QVariant::fromValue(openMin),
                        QVariant::fromValue(Money::fromStored(rs.value(i, QStringLiteral("StockMin"))))});
    }
    return ProcResult::withRows(RowSet({QStringLiteral("MediID"), QStringLiteral("MediName"), QStringLiteral("Unit"),
                                        QStringLiteral("Spec"), QStringLiteral("BatchNo"), QStringLiteral("Class"),
                                        QStringLiteral("UsefulDate"), QStringLiteral("Factory"), QStringLiteral("JHPrice"),
                                        QStringLiteral("BaseConvert"), QStringLiteral("AllowTHQuan"),
                                        QStringLiteral("BatchSale"), QStringLiteral("STOCK"), QStringLiteral("saleprice"),
                                        QStringLiteral("PerUnit"), QStringLiteral("OpenMin"), QStringLiteral("StockMin")},
                                       rows));
}

// Lsp_SetJHQuanByUnit(@JHFormNo, @MediID, @BatchNo, @UnitID, @StockID): the
// receipt line in the given unit: received quantity, price and the quantity
// still returnable. An empty warehouse matches the line in any warehouse.
ProcResult Lsp_SetJHQuanByUnit(Connection &c, QVariantList &args)
{
    const QString jhNo = argText(args, 0).trimmed();
    const QString mediId = argText(args, 1).trimmed();
    const QString batchNo = argText(args, 2).trimmed();
    const QString unitId = argText(args, 3).trimmed();
    const QString stockId = argText(args, 4).trimmed();
    const QStringList cols{QStringLiteral("UnitName"), QStringLiteral("UnitID"), QStringLiteral("MediID"),
                           QStringLiteral("JHQuan"), QStringLiteral("JHPrice"), QStringLiteral("AllowTHQuan"),
                           QStringLiteral("PerUnit"), QStringLiteral("OpenMin"), QStringLiteral("JHMin"),
                           QStringLiteral("StockMin")};
    const RowSet jl = receiptLine(c, jhNo, mediId, batchNo, stockId, false);
    const QVariant checked = c.scalar(QStringLiteral("SELECT CheckerID FROM JHForm WHERE JHFormNO = ?"), {jhNo});
    if (jl.isEmpty() || checked.toString().trimmed().isEmpty())
        return ProcResult::withRows(RowSet(cols, {}));
    StockLedger ledger(c);
    const PackRule &rule = ledger.rule(mediId);
    const int level = rule.indexOf(unitId);
    if (level < 0)
        return ProcResult::withRows(RowSet(cols, {}));
    const Money received = Money::fromStored(jl.value(0, QStringLiteral("MinConvert")));
    const Money open = received - Money::fromStored(jl.value(0, QStringLiteral("MinTHQuan")))
                       - Money::fromStored(jl.value(0, QStringLiteral("MinSaleQuan")));
    const Money jhQuan = rule.fromMin(received, level);
    // In the receipt line's own unit the price is its stored price, exactly.
    const Money jhPrice = Money::fromStored(jl.value(0, QStringLiteral("JHPrice")));
    const int jhLevel = rule.indexOf(jl.text(0, QStringLiteral("UnitID")));
    Money price = jhPrice;
    if (jhLevel != level)
        price = jhLevel < 0 ? Money() : jhPrice * rule.minPer(level) / rule.minPer(jhLevel);
    const QVariant unitName = c.scalar(QStringLiteral("SELECT UnitName FROM MediUnit WHERE UnitID = ?"), {unitId});
    // The stock of the line's warehouse, exactly, in smallest units.
    const Money stockMin = Money::fromStored(c.scalar(
        QStringLiteral("SELECT MinConvert FROM Stock WHERE StockID = ? AND MediID = ? AND BatchNo = ?"),
        {jl.text(0, QStringLiteral("stockid")), mediId, emptyText(batchNo)}));
    return ProcResult::withRows(RowSet(cols, {{unitName.toString(), unitId, mediId, QVariant::fromValue(jhQuan),
                                               QVariant::fromValue(price), QVariant::fromValue(rule.fromMin(open, level)),
                                               QVariant::fromValue(rule.minPer(level)), QVariant::fromValue(open),
                                               QVariant::fromValue(received), QVariant::fromValue(stockMin)}}));
}

// Lsp_SelJHByFormNo(@JHFormNo, @StockID): the receipt's supplier when it has a
// returnable line (in the warehouse, or in any when it is empty) that still
// has stock there.
ProcResult Lsp_SelJHByFormNo(Connection &c, QVariantList &args)
{
    const QString jhNo = argText(args, 0).trimmed().toUpper();
    const QString stockId = argText(args, 1).trimmed();
    QString sql = QStringLiteral("SELECT DISTINCT F.JHFormNO, F.GHSID FROM JHForm F "
                                 "INNER JOIN JHFormDetail D ON D.JHFormNo = F.JHFormNO "
                                 "INNER JOIN Stock S ON S.StockID = D.stockid AND S.MediID = D.MediID "
                                 "AND S.BatchNo = D.BatchNo AND S.MinConvert > 0 "
                                 "WHERE F.JHFormNO = ? AND F.CheckerID <> '' "
                                 "AND D.MinConvert - D.MinTHQuan - D.MinSaleQuan > 0");
    QVariantList params{jhNo};
    if (!stockId.isEmpty()) {
        sql += QStringLiteral(" AND D.stockid = ?");
        params << stockId;
    }
    return ProcResult::withRows(c.query(sql, params));
}

// Lsp_GetJhDetailByGhs(@GHSID): the supplier's checked receipts that still
// have goods to return, newest first.
ProcResult Lsp_GetJhDetailByGhs(Connection &c, QVariantList &args)
{
    const QString ghsId = argText(args, 0).trimmed();
    const RowSet rs = c.query(
        QStringLiteral("SELECT F.JHFormNO, F.CreateDate, F.JHMoney, F.Memo FROM JHForm F "
                       "WHERE F.GHSID = ? AND F.CheckerID <> '' AND EXISTS (SELECT 1 FROM JHFormDetail D "
                       "WHERE D.JHFormNo = F.JHFormNO AND D.MinConvert - D.MinTHQuan - D.MinSaleQuan > 0) "
                       "ORDER BY F.CreateDate DESC, F.JHFormNO DESC"),
        {ghsId});
    QVector<QVector<QVariant>> rows;
    for (int i = 0; i < rs.count(); ++i)
        rows.push_back({rs.value(i, 0), rs.value(i, 1), QVariant::fromValue(Money::fromStored(rs.value(i, 2))),
                        rs.value(i, 3)});
    return ProcResult::withRows(RowSet({QStringLiteral("JHFormNo"), QStringLiteral("CreateDate"),
                                        QStringLiteral("JHMONEY"), QStringLiteral("Memo")},
                                       rows));
}

// Lsp_BrowTHForm: the returns for the browse list, newest number first.
ProcResult Lsp_BrowTHForm(Connection &c, QVariantList &)
{
    const RowSet rs = c.query(QStringLiteral(
        "SELECT F.THFormNO, G.GHSName, "
        "COALESCE(SL.StockName, (SELECT MIN(L.StockName) FROM THFormDetail D INNER JOIN StockList L "
        " ON L.StockID = D.thstockid WHERE D.THFormNo = F.THFormNO)) AS StockName, "
        "F.THMoney, F.CreateDate, F.UserID, U.UserName, F.CheckerID, CU.UserName AS CheckerName "
        "FROM THForm F LEFT JOIN GHS G ON G.GHSID = F.GHSID "
        "LEFT JOIN StockList SL ON SL.StockID = F.StockID AND F.StockID <> '' "
        "LEFT JOIN Users U ON U.UserID = F.UserID LEFT JOIN Users CU ON CU.UserID = F.CheckerID "
        "ORDER BY F.THFormNO DESC"));
    QVector<QVector<QVariant>> rows;
    for (int i = 0; i < rs.count(); ++i) {
        rows.push_back({rs.value(i, 0), rs.value(i, 1), rs.value(i, 2),
                        QVariant::fromValue(Money::fromStored(rs.value(i, 3))),
                        rs.value(i, 4).toDateTime().toString(QStringLiteral("yyyy-MM-dd")),
                        codeName(rs, i, "UserID", "UserName"), codeName(rs, i, "CheckerID", "CheckerName")});
    }
    return ProcResult::withRows(RowSet({QStringLiteral("退货单号"), QStringLiteral("供货商"), QStringLiteral("库房"),
                                        QStringLiteral("退货金额"), QStringLiteral("退货日期"), QStringLiteral("操作员"),
                                        QStringLiteral("复核员")},
                                       rows));
}
}

void ReturnServer::registerProcedures()
{
    Procedures::add(QStringLiteral("hsp_THFormAdd"), hsp_THFormAdd);
    Procedures::add(QStringLiteral("hsp_THFormDetailAdd"), hsp_THFormDetailAdd);
    Procedures::add(QStringLiteral("hsp_THFormCheck"), hsp_THFormCheck);
    Procedures::add(QStringLiteral("Hsp_BrowJHDetail"), Hsp_BrowJHDetail);
    Procedures::add(QStringLiteral("Lsp_SetJHQuanByUnit"), Lsp_SetJHQuanByUnit);
    Procedures::add(QStringLiteral("Lsp_SelJHByFormNo"), Lsp_SelJHByFormNo);
    Procedures::add(QStringLiteral("Lsp_GetJhDetailByGhs"), Lsp_GetJhDetailByGhs);
    Procedures::add(QStringLiteral("Lsp_BrowTHForm"), Lsp_BrowTHForm);
}
