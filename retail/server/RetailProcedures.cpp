// Retail sales on the database side: the header and line writers, the check
// that takes the goods out of stock, the shortage list, the member booking and
// the branch's purchase-price figures.
//
// Rules kept here rather than trusted to the counter:
//  * a checked sale is never written again and never checked twice;
//  * the header's amount due is the exact sum of its lines' amounts, whatever
//    amount the caller passes;
//  * stock moves only in the check, through the stock ledger, all or nothing
//    (the store's "Fu" decides whether a line may go below zero); a bundle's
//    parts are always taken, below zero if need be, since the counter tests
//    no stock for them;
//  * a member is booked at most once per bill and kind (sale, return).
#include "BillKinds.h"
#include "DataEnv.h"
#include "DbError.h"
#include "Money.h"
#include "Procedures.h"
#include "RetailServer.h"
#include "RetailReturn.h"
#include "RetailSale.h"
#include "StockLedger.h"

#include <QHash>
#include <QSet>

#include <QDateTime>
#include <map>

namespace {
using Procedures::argText;
using Procedures::argMoney;


// A missing, null or blank argument gives the default.
Money argMoneyOr(const QVariantList &args, int i, Money fallback)
{
    if (i >= args.size() || args[i].isNull()
        || (args[i].userType() == QMetaType::QString && args[i].toString().trimmed().isEmpty()))
        return fallback;
    return argMoney(args, i);
}

int argInt(const QVariantList &args, int i)
{
    return i < args.size() ? args[i].toInt() : 0;
}

// A bound null text would be NULL in the database: empty texts stay texts.
QString nn(const QString &s)
{
    return s.isNull() ? QStringLiteral("") : s;
}

// A time bound in a SELECT list: PostgreSQL must be told its type; a cast
// on the embedded engine would turn it into a number.
QString timeParam(Connection &c)
{
    return c.engine() == Engine::Postgres ? QStringLiteral("CAST(? AS TIMESTAMP)") : QStringLiteral("?");
}

struct HeaderState {
    bool exists = false;
    bool checked = false;
    QString stockId;
};

HeaderState headerState(Connection &c, const QString &formNo, bool lock)
{
    const RowSet rs = c.query(QStringLiteral("SELECT CheckerID, StockID FROM SaleForm WHERE SaleFormNo = ?")
                                  + (lock ? Dialect::forUpdate(c.engine()) : QString()),
                              {formNo});
    HeaderState s;
    if (!rs.isEmpty()) {
        s.exists = true;
        s.checked = !rs.text(0, QStringLiteral("CheckerID")).trimmed().isEmpty();
        s.stockId = rs.text(0, QStringLiteral("StockID")).trimmed();
    }
    return s;
}

QString checkedText(const QString &formNo)
{
    return QStringLiteral("零售单[%1]已经复核，不能再保存！").arg(formNo);
}

// Hsp_saleFormadd(SaleFormNO, @TotalMoney, @PayMoney, @DiscountRate,
// @DiscountMoney, @EraseMoney, @ChargeMoney, @NewEdit, @WithTrans, @UserID,
// @salerID, @StockID, @SaleTime, @saletype, @Hyid). NewEdit 1 creates the
// sale; 0 rewrites it (its lines removed: the lines that follow are the whole
// sale) and creates it when missing. The amount due starts at 0 and grows
// with every line written.
ProcResult Hsp_saleFormadd(Connection &c, QVariantList &args)
{
    const QString formNo = argText(args, 0).trimmed();
    const Money pay = argMoney(args, 2);
    const Money rate = argMoneyOr(args, 3, Money::fromInt(100));
    const Money discount = argMoney(args, 4);
    const Money erase = argMoney(args, 5);
    const Money charge = argMoney(args, 6);
    const int newEdit = argInt(args, 7);
    const QString userId = argText(args, 9).trimmed();
    const QString salerId = argText(args, 10).trimmed();
    const QString stockId = argText(args, 11).trimmed();
    QDateTime saleTime = args.value(12).toDateTime();
    if (!saleTime.isValid())
        saleTime = QDateTime::fromString(argText(args, 12).trimmed(), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    QString saleType = argText(args, 13).trimmed();
    const QString hyId = argText(args, 14).trimmed();

    if (formNo.isEmpty())
        throw DbError(QStringLiteral("零售单号不能为空。"));
    if (formNo.size() > 20)
        throw DbError(QStringLiteral("零售单号[%1]太长。").arg(formNo));
    if (saleType.isEmpty())
        saleType = QStringLiteral("0");
    if (saleType.size() > 2)
        throw DbError(QStringLiteral("销售方式'%1'无效。").arg(saleType));
    if (pay < Money())
        throw DbError(QStringLiteral("付款金额不能小于0！"));
    if (!saleTime.isValid())
        saleTime = c.serverNow();
    const QVariantList values{pay.toStored(),    rate.toStored(),   discount.toStored(), erase.toStored(),
                              charge.toStored(), nn(userId),        nn(salerId),         nn(stockId),
                              saleTime,          saleType,          nn(hyId),            formNo};

    Transaction t(c);
    if (newEdit == 1) {
        // A new bill in one statement: written only when its room exists (or
        // none is named) and its number is free; otherwise nothing is written
        // and the reason is looked up.
        QVariantList args = values;
        args << nn(stockId);
        if (c.exec(QStringLiteral("INSERT INTO SaleForm (TotalMoney, PayMoney, DiscountRate, DiscountMoney, EraseMoney, "
                                  "ChargeMoney, UserID, SalerID, StockID, SaleTime, saletype, Hyid, SaleFormNo, CheckerID) "
                                  "SELECT 0, CAST(? AS BIGINT), CAST(? AS BIGINT), CAST(? AS BIGINT), CAST(? AS BIGINT), "
                                  "CAST(? AS BIGINT), CAST(? AS VARCHAR(10)), CAST(? AS VARCHAR(10)), CAST(? AS VARCHAR(10)), "
                                  "%1, CAST(? AS VARCHAR(2)), CAST(? AS VARCHAR(18)), CAST(? AS VARCHAR(20)), '' "
                                  "WHERE CAST(? AS VARCHAR(10)) IN ('', "
                                  "(SELECT StockID FROM StockList WHERE StockID = ?)) ON CONFLICT (SaleFormNo) DO NOTHING")
                       .arg(timeParam(c)),
                   args << stockId)
            == 1) {
            t.commit();
            return ProcResult::ok(0);
        }
        if (!headerState(c, formNo, false).exists)
            throw DbError(QStringLiteral("库房编码为[%1]的库房不存在。").arg(stockId));
        if (headerState(c, formNo, false).checked)
            throw DbError(checkedText(formNo));
        throw DbError(QStringLiteral("零售单号[%1]已经存在。").arg(formNo));
    }
    if (!stockId.isEmpty()
        && !c.scalar(QStringLiteral("SELECT StockID FROM StockList WHERE StockID = ?"), {stockId}).isValid())
        throw DbError(QStringLiteral("库房编码为[%1]的库房不存在。").arg(stockId));
    const HeaderState s = headerState(c, formNo, true);
    if (s.checked)
        throw DbError(checkedText(formNo));
    if (s.exists) {
        c.exec(QStringLiteral("DELETE FROM SaleFormDetail WHERE SaleFormNo = ?"), {formNo});
        c.exec(QStringLiteral("UPDATE SaleForm SET TotalMoney = 0, PayMoney = ?, DiscountRate = ?, DiscountMoney = ?, "
                              "EraseMoney = ?, ChargeMoney = ?, UserID = ?, SalerID = ?, StockID = ?, SaleTime = ?, "
                              "saletype = ?, Hyid = ? WHERE SaleFormNo = ?"),
               values);
    } else {
        c.exec(QStringLiteral("INSERT INTO SaleForm (TotalMoney, PayMoney, DiscountRate, DiscountMoney, EraseMoney, "
                              "ChargeMoney, UserID, SalerID, StockID, SaleTime, saletype, Hyid, SaleFormNo, CheckerID) "
                              "VALUES (0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '')"),
               values);
    }
    t.commit();
    return ProcResult::ok(0);
}

// Hsp_saleFormDetailadd(SaleFormNo, @MediID, @BatchNo, @UnitID, @CostPrice,
// @SalePrice, @Quantity, @DiscountRate, @UserID, @WithTrans, stock room,
// salesperson, gift quantity). The line's stock room defaults to the
// header's.
ProcResult Hsp_saleFormDetailadd(Connection &c, QVariantList &args)
{
    RetailSale::Line l;
    l.mediId = argText(args, 1).trimmed();
    l.batchNo = argText(args, 2).trimmed();
    l.unitId = argText(args, 3).trimmed();
    l.costPrice = argMoney(args, 4);
    l.salePrice = argMoney(args, 5);
    l.quantity = argMoney(args, 6);
    l.discountRate = argMoneyOr(args, 7, Money::fromInt(100));
    l.stockId = argText(args, 10).trimmed();
    l.salerId = argText(args, 11).trimmed();
    l.giftQuantity = argMoney(args, 12);
    RetailServer::addSaleLines(c, argText(args, 0).trimmed(), {l}, argText(args, 8).trimmed());
    return ProcResult::ok(0);
}

QString marks(qsizetype n)
{
    QStringList m;
    for (qsizetype i = 0; i < n; ++i)
        m << QStringLiteral("?");
    return m.join(QLatin1Char(','));
}

struct SaleLine {
    QString stockId, mediId, batchNo, unitId;
    Money quantity;   // sold + gift, in the line's unit
    bool bundle = false;
};

QVector<SaleLine> saleLines(Connection &c, const QString &formNo, const QString &defaultStock)
{
    const RowSet rs = c.query(QStringLiteral("SELECT D.StockID, D.MediID, D.BatchNo, D.UnitID, D.Quantity, D.ZpQuan, "
                                             "M.IsBind FROM SaleFormDetail D INNER JOIN MediInfo M ON M.MediID = D.MediID "
                                             "WHERE D.SaleFormNo = ? ORDER BY D.DetailID"),
                              {formNo});
    QVector<SaleLine> out;
    out.reserve(rs.count());
    for (int i = 0; i < rs.count(); ++i) {
        SaleLine l;
        l.stockId = rs.text(i, QStringLiteral("StockID")).trimmed();
        if (l.stockId.isEmpty())
            l.stockId = defaultStock;
        l.mediId = rs.text(i, QStringLiteral("MediID"));
        l.batchNo = rs.text(i, QStringLiteral("BatchNo"));
        l.unitId = rs.text(i, QStringLiteral("UnitID"));
        l.quantity = Money::fromStored(rs.value(i, QStringLiteral("Quantity")))
                     + Money::fromStored(rs.value(i, QStringLiteral("ZpQuan")));
        l.bundle = rs.value(i, QStringLiteral("IsBind")).toInt() == 1;
        out.push_back(l);
    }
    return out;
}

// The parts of the bundle lines, in smallest units of each part, for the
// ledger to spread over the part's batches in the room earliest expiry first
// (what no batch holds on the last one, or on a new row keyed by `today`).
std::vector<SpreadLine> bundleParts(StockLedger &ledger, const QVector<SaleLine> &lines, const QDate &today)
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

// Takes a checked sale's lines out of stock in the caller's transaction:
// the own lines tested by the store's rule, a bundle's parts always, in one
// take of the ledger (which locks both kinds' rows at once, in key order).
// Returns 1, with nothing taken and the header unchecked again, when an own
// line is short.
int takeSaleStock(Connection &c, StockLedger &ledger, const QString &formNo, const QVector<SaleLine> &lines,
                  const QDate &today)
{
    std::vector<StockLine> own;
    for (const SaleLine &l : lines)
        if (!l.bundle)
            own.push_back(StockLine{l.stockId, l.mediId, l.batchNo, QDate(), l.quantity, l.unitId,
                                    StockLedgerTypes::UnitLevel::Base});
    const std::vector<SpreadLine> parts = bundleParts(ledger, lines, today);
    if (own.empty() && parts.empty())
        return 0;
    const TakeResult r = ledger.take(own, StockLedgerTypes::NegativeStock::FromSysPara, parts);
    if (!r.ok) {
        // Nothing was taken: the bill goes back to unchecked.
        c.exec(QStringLiteral("UPDATE SaleForm SET CheckerID = '', CheckDate = NULL WHERE SaleFormNo = ?"), {formNo});
        return 1;
    }
    return 0;
}

// hsp_SaleFormCheck(SaleFormNo, @WithTrans, @UserID, @StockID): takes every
// line's sold and gift quantity out of its room and stamps the checker.
// Returns 1, with nothing changed, when a line's stock is short.
ProcResult hsp_SaleFormCheck(Connection &c, QVariantList &args)
{
    const QString formNo = argText(args, 0).trimmed();
    const QString userId = argText(args, 2).trimmed();
    const QString stockId = argText(args, 3).trimmed();
    if (userId.isEmpty())
        throw DbError(QStringLiteral("复核人不能为空。"));

    Transaction t(c);
    // The guarded stamp decides who checks: a second checker (also one
    // waiting on the row lock) changes no row and is refused.
    const QDateTime now = c.serverNow();
    if (c.exec(QStringLiteral("UPDATE SaleForm SET CheckerID = ?, CheckDate = ? WHERE SaleFormNo = ? AND CheckerID = ''"),
               {userId, now, formNo})
        != 1) {
        if (!headerState(c, formNo, false).exists)
            throw DbError(QStringLiteral("零售单[%1]不存在。").arg(formNo));
        throw DbError(QStringLiteral("零售单[%1]已经复核！").arg(formNo));
    }
    // The amount due is recomputed from the lines it books, whatever the
    // writers left. Not in the stamp: a stamp that waited for a rewrite would
    // sum the lines as they were before the wait.
    c.exec(QStringLiteral("UPDATE SaleForm SET TotalMoney = (SELECT COALESCE(SUM(Amount), 0) FROM SaleFormDetail "
                          "WHERE SaleFormNo = ?) WHERE SaleFormNo = ?"),
           {formNo, formNo});
    // Every stored line names its room (the header's when it was written without).
    const QVector<SaleLine> lines = saleLines(c, formNo, stockId);
    if (lines.isEmpty())
        throw DbError(QStringLiteral("零售单[%1]没有药品明细。").arg(formNo));

    StockLedger ledger(c);
    // The stock moves are booked at the check's own time.
    ledger.setBill(BillKinds::RetailSale, formNo, now);
    const int ret = takeSaleStock(c, ledger, formNo, lines, now.date());
    t.commit();
    return ProcResult::ok(ret);
}

// hsp_SaleStockQuanCheck(SaleFormNo): the lines (bundles aside) whose room
// holds less than the bill takes of their batch, with the room's name, the
// base unit and both quantities in base units.
ProcResult hsp_SaleStockQuanCheck(Connection &c, QVariantList &args)
{
    const QString formNo = argText(args, 0).trimmed();
    const QString headStock = headerState(c, formNo, false).stockId;
    const QVector<SaleLine> lines = saleLines(c, formNo, headStock);
    StockLedger ledger(c);
    // Wanted per room, drug and batch, in smallest units, in first-line order.
    std::map<std::tuple<QString, QString, QString>, Money> wanted;
    QVector<std::tuple<QString, QString, QString>> order;
    for (const SaleLine &l : lines) {
        if (l.bundle)
            continue;
        const PackRule &rule = ledger.rule(l.mediId);
        const int level = rule.indexOf(l.unitId);
        if (level < 0)
            continue;
        const auto key = std::make_tuple(l.stockId, l.mediId, l.batchNo);
        if (!wanted.count(key))
            order.push_back(key);
        wanted[key] += rule.toMin(l.quantity, level);
    }
    QVector<QVector<QVariant>> rows;
    for (const auto &key : order) {
        const auto &[stock, medi, batch] = key;
        const Money held = Money::fromStored(
            c.scalar(QStringLiteral("SELECT MinConvert FROM Stock WHERE StockID = ? AND MediID = ? AND BatchNo = ?"),
                     {stock, medi, batch}));
        if (wanted[key] <= held)
            continue;
        const PackRule &rule = ledger.rule(medi);
        const int base = rule.indexOf(StockLedgerTypes::UnitLevel::Base);
        const RowSet names = c.query(
            QStringLiteral("SELECT (SELECT StockName FROM StockList WHERE StockID = ?), "
                           "(SELECT U.UnitName FROM MediInfo M INNER JOIN UnitConvertDetail D ON D.UnitConvertId = M.UnitConvertID "
                           " AND D.IsBase = 1 INNER JOIN MediUnit U ON U.UnitID = D.UnitID WHERE M.MediID = ?)"),
            {stock, medi});
        rows.push_back({medi, batch, names.isEmpty() ? QVariant(QString()) : QVariant(names.value(0, 0).toString()),
                        names.isEmpty() ? QVariant(QString()) : QVariant(names.value(0, 1).toString()),
                        rule.fromMin(wanted[key], base).toString(3), rule.fromMin(held, base).toString(3)});
    }
    return ProcResult::withRows(RowSet({QStringLiteral("药品编码"), QStringLiteral("生产批号"), QStringLiteral("库房名称"),
                                        QStringLiteral("基本单位"), QStringLiteral("销售数量"), QStringLiteral("库存数量")},
                                       rows));
}

// Kind 2 of Hsp_UpateHyMoney: a gift handed out against points. The record
// of the bill goes in first (once per bill: a repeat returns 1 and takes
// nothing); the points come off in one guarded statement, so the member's
// points are tested under the row's lock and a shortfall refuses the whole
// booking, record included.
ProcResult deductGiftPoints(Connection &c, const QString &formNo, Money points, const QString &hyId)
{
    if (points < Money() || points != points.rounded(0))
        throw DbError(QStringLiteral("赠出积分'%1'无效。").arg(points.toPlainString()));
    Transaction t(c);
    const int recorded = c.exec(QStringLiteral("INSERT INTO HyMoneyBooking (FormNo, Kind, HyID, Amount, Points, BookTime) "
                                               "VALUES (?, 2, ?, 0, ?, %1) ON CONFLICT (FormNo, Kind) DO NOTHING")
                                    .arg(timeParam(c)),
                                {formNo, hyId, points.toStored(), QDateTime::currentDateTime()});
    if (recorded != 1) {
        t.commit();
        return ProcResult::ok(1);
    }
    if (c.exec(QStringLiteral("UPDATE HyInfo SET HyJf = HyJf - ? WHERE HyID = ? AND HyJf >= ?"),
               {points.toStored(), hyId, points.toStored()})
        != 1) {
        if (!c.scalar(QStringLiteral("SELECT HyID FROM HyInfo WHERE HyID = ?"), {hyId}).isValid())
            throw DbError(QStringLiteral("会员编号[%1]不存在。").arg(hyId));
        throw DbError(QStringLiteral("会员的积分不足，不能赠出！"));
    }
    t.commit();
    return ProcResult::ok(0);
}

// Hsp_UpateHyMoney(bill number, kind 0 sale / 1 return, amount, member):
// the member's consumption money grows (sale) or shrinks (return) by the
// amount, the points by the whole points the amount earns (amount divided by
// SysPara "HYJFChange", rounded down; none while that is 0). A bill books a
// kind once: a repeat returns 1 and books nothing. Kind 2 takes the gift
// bill's points (the third argument) off the member's points.
ProcResult Hsp_UpateHyMoney(Connection &c, QVariantList &args)
{
    const QString formNo = argText(args, 0).trimmed();
    const int kind = argInt(args, 1);
    const Money amount = argMoney(args, 2);
    const QString hyId = argText(args, 3).trimmed();
    if (formNo.isEmpty() || hyId.isEmpty())
        throw DbError(QStringLiteral("单据号和会员编号不能为空。"));
    if (kind == 2)
        return deductGiftPoints(c, formNo, amount, hyId);
    if (kind != 0 && kind != 1)
        throw DbError(QStringLiteral("会员消费类型'%1'无效。").arg(kind));
    if (amount < Money())
        throw DbError(QStringLiteral("会员消费金额不能小于0。"));

    const int sign = kind == 0 ? 1 : -1;
    // A return names its sale: the sale's returns together take back its
    // points less those of the goods kept.
    const QString saleFormNo = kind == 1 ? argText(args, 4).trimmed() : QString();

    Transaction t(c);
    if (!saleFormNo.isEmpty()) {
        if (!RetailReturn::recordBooking(c, formNo, hyId, amount, saleFormNo)) {
            t.commit();
            return ProcResult::ok(1);
        }
    } else {
        // The record goes first, with the points worked out by the database from
        // the store's "HYJFChange" (its start-up default 1 when never written):
        // of two bookings of the same bill and kind only one inserts it.
        const QString record =
            QStringLiteral("INSERT INTO HyMoneyBooking (FormNo, Kind, HyID, Amount, Points, BookTime) "
                           "SELECT CAST(? AS VARCHAR(20)), CAST(? AS SMALLINT), CAST(? AS VARCHAR(18)), CAST(? AS BIGINT), "
                           "CASE WHEN COALESCE(P.Value, 1) > 0 "
                           "THEN (CAST(? AS BIGINT) / (COALESCE(P.Value, 1) * 10000)) * 10000 ELSE 0 END, %1 "
                           "FROM (SELECT 1 AS One) O LEFT JOIN SysPara P ON P.name = 'HYJFChange' WHERE O.One = 1 "
                           "ON CONFLICT (FormNo, Kind) DO NOTHING")
                .arg(timeParam(c));
        const QVariantList recordArgs{formNo, kind, hyId, amount.toStored(), amount.toStored(), QDateTime::currentDateTime()};
        if (c.engine() == Engine::Postgres) {
            // The server books record and member in one statement: the member
            // changes only when the record went in.
            QVariantList bothArgs = recordArgs;
            bothArgs << (amount * sign).toStored() << sign << hyId;
            const RowSet rs = c.query(QStringLiteral("WITH recorded AS (%1 RETURNING Points), "
                                                     "booked AS (UPDATE HyInfo SET HyXfMoney = HyXfMoney + CAST(? AS BIGINT), "
                                                     "HyJf = HyJf + CAST(? AS BIGINT) * recorded.Points FROM recorded "
                                                     "WHERE HyID = ? RETURNING 1) "
                                                     "SELECT (SELECT COUNT(*) FROM recorded), (SELECT COUNT(*) FROM booked)")
                                          .arg(record),
                                      bothArgs);
            if (rs.value(0, 0).toInt() != 1) {
                t.commit();
                return ProcResult::ok(1);
            }
            if (rs.value(0, 1).toInt() != 1)
                throw DbError(QStringLiteral("会员编号[%1]不存在。").arg(hyId));
            t.commit();
            return ProcResult::ok(0);
        }
        if (c.exec(record, recordArgs) != 1) {
            t.commit();
            return ProcResult::ok(1);
        }
    }
    if (c.exec(QStringLiteral("UPDATE HyInfo SET HyXfMoney = HyXfMoney + ?, HyJf = HyJf + ? * "
                              "(SELECT Points FROM HyMoneyBooking WHERE FormNo = ? AND Kind = ?) WHERE HyID = ?"),
               {(amount * sign).toStored(), sign, formNo, kind, hyId})
        != 1)
        throw DbError(QStringLiteral("会员编号[%1]不存在。").arg(hyId));
    t.commit();
    return ProcResult::ok(0);
}

// Return_JHPriceByFd(@MediID, @UnitID): the purchase figures of this branch,
// 最高进价, 最低进价 and 平均进价 (weighted by quantity), over the prices at
// which it received the drug: the lines of its checked transfer
// confirmations, each price brought to the asked unit by the drug's packaging
// rule. Null figures when nothing was received or the unit is not the drug's.
ProcResult Return_JHPriceByFd(Connection &c, QVariantList &args)
{
    const QString mediId = Procedures::argText(args, 0).trimmed();
    const QString unitId = Procedures::argText(args, 1).trimmed();
    const QStringList columns{QStringLiteral("最高进价"), QStringLiteral("最低进价"), QStringLiteral("平均进价")};
    const RowSet rs = c.query(QStringLiteral("SELECT D.UnitID, D.BatchPrice, D.Quantity, D.MinConvert FROM FdAcTransformdetail D "
                                             "INNER JOIN FdAcTransform A ON A.ACFormNo = D.ACFormNo "
                                             "WHERE D.MediID = ? AND A.FdCheckFlag <> '' ORDER BY D.ACFormNo, D.DetailID"),
                              {mediId});
    Money hi, lo, amount, quantity, askedPer = Money::fromInt(1);
    bool has = false;
    if (!rs.isEmpty()) {
        StockLedger ledger(c);
        const PackRule &rule = ledger.rule(mediId);
        const int level = rule.indexOf(unitId);
        const auto per = [&](int i) { return i <= 0 ? Money::fromInt(1) : rule.minPer(i); };
        if (level >= 0)
            askedPer = per(level);
        for (int r = 0; level >= 0 && r < rs.count(); ++r) {
            const int own = rule.indexOf(rs.value(r, 0).toString().trimmed());
            if (own < 0)
                continue;
            const Money price = Money::fromStored(rs.value(r, 1)) * per(level) / per(own);
            if (!has || price > hi)
                hi = price;
            if (!has || price < lo)
                lo = price;
            has = true;
            amount += Money::fromStored(rs.value(r, 1)) * Money::fromStored(rs.value(r, 2));
            // Counted in smallest units: a few 片 are too small a part of a
            // 盒 to weigh right once brought to four places.
            quantity += Money::fromStored(rs.value(r, 3));
        }
    }
    const bool hasAvg = has && quantity > Money();
    if (hasAvg)
        amount = amount * askedPer;
    const auto figure = [](bool on, Money m) { return on ? QVariant(m.toStored()) : QVariant(); };
    return ProcResult::withRows(
        RowSet(columns, {{figure(has, hi), figure(has, lo), figure(hasAvg, hasAvg ? amount / quantity : Money())}}));
}
}

namespace {
void testLines(const QVector<RetailSale::Line> &lines)
{
    for (const RetailSale::Line &l : lines) {
        if (l.mediId.trimmed().isEmpty())
            throw DbError(QStringLiteral("药品编码不能为空！！"));
        if (l.quantity < Money() || l.giftQuantity < Money())
            throw DbError(QStringLiteral("销售数量不能小于0！！"));
        if (l.quantity + l.giftQuantity <= Money())
            throw DbError(QStringLiteral("销售数量或赠品不能小于等于0！！"));
        if (l.quantity > Money() && l.salePrice <= Money())
            throw DbError(QStringLiteral("销售价格不能为零！！"));
        if (l.salePrice < Money() || l.costPrice < Money())
            throw DbError(QStringLiteral("销售价格不能小于0！！"));
        if (l.discountRate < Money() || l.discountRate > Money::fromInt(1000))
            throw DbError(QStringLiteral("折扣'%1'无效。").arg(l.discountRate.toString(2)));
    }
}

Money linesTotal(const QVector<RetailSale::Line> &lines)
{
    Money total;
    for (const RetailSale::Line &l : lines)
        total += RetailServer::lineAmount(l.salePrice, l.quantity, l.discountRate);
    return total;
}

// The lines as they are stored, with what the check needs of them: the
// drugs' packaging rules and bundle marks are read in one statement, rooms
// other than a header's known one in another.
struct StoredLines {
    QVariantList values;                 // SaleFormDetail columns, line after line
    QHash<QString, PackRule> rules;      // by drug
    QVector<SaleLine> stock;             // what each line takes out of stock
};
constexpr int LineColumns = 16;

StoredLines storedLines(Connection &c, const QString &formNo, const QString &headerStock, bool headerStockKnown,
                        const QVector<RetailSale::Line> &lines, const QString &userId)
{
    QStringList medis, rooms;
    for (const RetailSale::Line &l : lines) {
        const QString m = l.mediId.trimmed();
        const QString r = l.stockId.trimmed().isEmpty() ? headerStock : l.stockId.trimmed();
        if (!medis.contains(m))
            medis << m;
        if (r.isEmpty())
            throw DbError(QStringLiteral("库房不能为空！！"));
        if (!rooms.contains(r))
            rooms << r;
    }
    struct Drug {
        bool batchSale = false, bundle = false;
        std::vector<PackRule::Level> levels;
    };
    QHash<QString, Drug> drugs;
    const RowSet dr = c.query(QStringLiteral("SELECT m.MediID, m.BatchSale, m.IsBind, d.Quantity, d.IsBase, d.UnitID "
                                             "FROM MediInfo m LEFT JOIN UnitConvertDetail d ON d.UnitConvertId = m.UnitConvertID "
                                             "WHERE m.MediID IN (%1) ORDER BY m.MediID, d.Levels")
                                  .arg(marks(medis.size())),
                              QVariantList(medis.cbegin(), medis.cend()));
    for (int i = 0; i < dr.count(); ++i) {
        Drug &d = drugs[dr.value(i, 0).toString()];
        d.batchSale = dr.value(i, 1).toInt() == 1;
        d.bundle = dr.value(i, 2).toInt() == 1;
        if (dr.value(i, 5).isNull())
            continue;
        PackRule::Level lv;
        lv.unitId = dr.value(i, 5).toString().trimmed();
        lv.quantity = d.levels.empty() ? Money::fromInt(1) : Money::fromStored(dr.value(i, 3));
        lv.isBase = dr.value(i, 4).toInt() != 0;
        d.levels.push_back(lv);
    }
    QSet<QString> knownRooms;
    if (headerStockKnown && !headerStock.isEmpty()) {
        knownRooms.insert(headerStock);
        rooms.removeAll(headerStock);
    }
    if (!rooms.isEmpty()) {
        const RowSet rr = c.query(QStringLiteral("SELECT StockID FROM StockList WHERE StockID IN (%1)").arg(marks(rooms.size())),
                                  QVariantList(rooms.cbegin(), rooms.cend()));
        for (int i = 0; i < rr.count(); ++i)
            knownRooms.insert(rr.value(i, 0).toString().trimmed());
    }

    StoredLines out;
    out.stock.reserve(lines.size());
    for (const RetailSale::Line &l : lines) {
        const QString mediId = l.mediId.trimmed();
        const QString batchNo = l.batchNo.trimmed();
        const QString unitId = l.unitId.trimmed();
        const QString stockId = l.stockId.trimmed().isEmpty() ? headerStock : l.stockId.trimmed();
        const auto d = drugs.constFind(mediId);
        if (d == drugs.constEnd())
            throw DbError(QStringLiteral("药品编码为[%1]的药品不存在。").arg(mediId));
        if (!d->bundle && d->batchSale && batchNo.isEmpty())
            throw DbError(QStringLiteral("请输入药品批号！！"));
        if (!knownRooms.contains(stockId))
            throw DbError(QStringLiteral("库房编码为[%1]的库房不存在。").arg(stockId));
        if (d->levels.empty())
            throw DbError(QStringLiteral("编码为[%1]的药品没有包装规则。").arg(mediId));
        if (!out.rules.contains(mediId))
            out.rules.insert(mediId, PackRule::fromLevels(d->levels));
        const PackRule &rule = out.rules[mediId];
        const int level = rule.indexOf(unitId);
        if (level < 0)
            throw DbError(QStringLiteral("药品[%1]没有单位[%2]。").arg(mediId, unitId));
        const Money minQty = rule.toMin(l.quantity, level);
        const Money amount = RetailServer::lineAmount(l.salePrice, l.quantity, l.discountRate);
        out.values << formNo << mediId << nn(batchNo) << unitId << l.costPrice.toStored() << l.salePrice.toStored()
                   << l.quantity.toStored() << l.discountRate.toStored() << amount.toStored() << l.giftQuantity.toStored()
                   << minQty.toStored() << rule.fromMin(minQty, rule.indexOf(StockLedgerTypes::UnitLevel::Base)).toStored()
                   << rule.fromMin(minQty, rule.levelCount() - 1).toStored() << nn(userId) << stockId
                   << nn(l.salerId.trimmed());
        SaleLine take;
        take.stockId = stockId;
        take.mediId = mediId;
        take.batchNo = nn(batchNo);
        take.unitId = unitId;
        take.quantity = l.quantity + l.giftQuantity;
        take.bundle = d->bundle;
        out.stock.push_back(take);
    }
    return out;
}

// The lines in one statement (up to 50 lines a statement).
void insertLines(Connection &c, const StoredLines &sl)
{
    constexpr int Chunk = 50;
    const int count = int(sl.stock.size());
    for (int first = 0; first < count; first += Chunk) {
        const int n = std::min<int>(Chunk, count - first);
        QStringList rows;
        for (int i = 0; i < n; ++i)
            rows << QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, '')");
        c.exec(QStringLiteral("INSERT INTO SaleFormDetail (SaleFormNo, MediID, BatchNo, UnitID, CostPrice, SalePrice, Quantity, "
                              "DiscountRate, Amount, ZpQuan, MinConvert, BaseConvert, MaxConvert, THQuan, UserID, StockID, "
                              "SalerID, zdys) VALUES ")
                   + rows.join(QStringLiteral(", ")),
               sl.values.mid(first * LineColumns, n * LineColumns));
    }
}

// `newHeaderStock`: the room of a header written just now in the caller's
// transaction (not tested again); null: the header is tested and its amount
// due raised by the lines'.
void writeSaleLines(Connection &c, const QString &formNo, const QString *newHeaderStock,
                    const QVector<RetailSale::Line> &lines, const QString &userId)
{
    if (lines.isEmpty())
        return;
    testLines(lines);
    const Money total = linesTotal(lines);
    Transaction t(c);
    HeaderState s;
    if (newHeaderStock) {
        s.exists = true;
        s.stockId = newHeaderStock->trimmed();
    } else {
        // The header takes the lines' amount only while it is unchecked; this
        // one guarded statement is the header test.
        if (c.exec(QStringLiteral("UPDATE SaleForm SET TotalMoney = TotalMoney + ? WHERE SaleFormNo = ? AND CheckerID = ''"),
                   {total.toStored(), formNo})
            != 1) {
            if (!headerState(c, formNo, false).exists)
                throw DbError(QStringLiteral("零售单[%1]不存在。").arg(formNo));
            throw DbError(checkedText(formNo));
        }
        for (const RetailSale::Line &l : lines)
            if (l.stockId.trimmed().isEmpty()) {
                s = headerState(c, formNo, false);
                break;
            }
    }
    // A header written just now was written only with a room that exists.
    insertLines(c, storedLines(c, formNo, s.stockId, newHeaderStock != nullptr, lines, userId));
    t.commit();
}

QString nowExpr(Connection &c)
{
    return c.engine() == Engine::Postgres ? QStringLiteral("LOCALTIMESTAMP(0)") : QStringLiteral("datetime('now','localtime')");
}
}

int RetailServer::writeCheckedSale(Connection &c, const RetailSale::Header &h, const QVector<RetailSale::Line> &lines,
                                   bool *written)
{
    *written = false;
    const QString formNo = h.formNo.trimmed();
    const QString userId = h.userId.trimmed();
    const QString stockId = h.stockId.trimmed();
    QString saleType = h.saleType.trimmed();
    if (formNo.isEmpty())
        throw DbError(QStringLiteral("零售单号不能为空。"));
    if (formNo.size() > 20)
        throw DbError(QStringLiteral("零售单号[%1]太长。").arg(formNo));
    if (saleType.isEmpty())
        saleType = QStringLiteral("0");
    if (saleType.size() > 2)
        throw DbError(QStringLiteral("销售方式'%1'无效。").arg(saleType));
    if (h.payMoney < Money())
        throw DbError(QStringLiteral("付款金额不能小于0！"));
    if (userId.isEmpty())
        throw DbError(QStringLiteral("复核人不能为空。"));
    if (lines.isEmpty())
        throw DbError(QStringLiteral("零售单[%1]没有药品明细。").arg(formNo));
    testLines(lines);

    Transaction t(c);
    // The header's room is tested by the header's own statement below.
    const StoredLines sl = storedLines(c, formNo, stockId, true, lines, userId);
    // The header goes in checked, with its amount due (the sum of the line
    // amounts written with it), its checker and the server's time, in one
    // statement; nothing is written when its room is missing or its number taken.
    const bool givenTime = h.saleTime.isValid();
    QVariantList args{linesTotal(lines).toStored(), h.payMoney.toStored(), h.discountRate.toStored(), h.discountMoney.toStored(),
                      h.eraseMoney.toStored(), h.chargeMoney.toStored(), userId, nn(h.salerId.trimmed()), nn(stockId)};
    if (givenTime)
        args << h.saleTime;
    args << saleType << nn(h.hyId.trimmed()) << formNo << userId << nn(stockId) << stockId;
    const RowSet head = c.query(
        QStringLiteral("INSERT INTO SaleForm (TotalMoney, PayMoney, DiscountRate, DiscountMoney, EraseMoney, ChargeMoney, "
                       "UserID, SalerID, StockID, SaleTime, saletype, Hyid, SaleFormNo, CheckerID, CheckDate) "
                       "SELECT CAST(? AS BIGINT), CAST(? AS BIGINT), CAST(? AS BIGINT), CAST(? AS BIGINT), CAST(? AS BIGINT), "
                       "CAST(? AS BIGINT), CAST(? AS VARCHAR(10)), CAST(? AS VARCHAR(10)), CAST(? AS VARCHAR(10)), "
                       "%1, CAST(? AS VARCHAR(2)), CAST(? AS VARCHAR(18)), CAST(? AS VARCHAR(20)), CAST(? AS VARCHAR(10)), %2 "
                       "WHERE CAST(? AS VARCHAR(10)) IN ('', (SELECT StockID FROM StockList WHERE StockID = ?)) "
                       "ON CONFLICT (SaleFormNo) DO NOTHING RETURNING CheckDate")
            .arg(givenTime ? timeParam(c) : nowExpr(c), nowExpr(c)),
        args);
    if (head.isEmpty()) {
        const HeaderState s = headerState(c, formNo, false);
        if (!s.exists)
            throw DbError(QStringLiteral("库房编码为[%1]的库房不存在。").arg(stockId));
        if (s.checked)
            throw DbError(checkedText(formNo));
        throw DbError(QStringLiteral("零售单号[%1]已经存在。").arg(formNo));
    }
    QDateTime checkTime = head.value(0, 0).toDateTime();
    if (!checkTime.isValid())
        checkTime = QDateTime::fromString(head.value(0, 0).toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    insertLines(c, sl);
    *written = true;

    StockLedger ledger(c);
    for (auto it = sl.rules.cbegin(); it != sl.rules.cend(); ++it)
        ledger.useRule(it.key(), it.value());
    // The stock moves are booked at the check's own time.
    ledger.setBill(BillKinds::RetailSale, formNo, checkTime);
    const int ret = takeSaleStock(c, ledger, formNo, sl.stock, checkTime.date());
    t.commit();
    return ret;
}

void RetailServer::addSaleLines(Connection &c, const QString &formNo, const QVector<RetailSale::Line> &lines,
                                const QString &userId)
{
    writeSaleLines(c, formNo, nullptr, lines, userId);
}

void RetailServer::addLinesToNewSale(Connection &c, const QString &formNo, const QString &headerStockId,
                                     const QVector<RetailSale::Line> &lines, const QString &userId)
{
    writeSaleLines(c, formNo, &headerStockId, lines, userId);
}

Money RetailServer::lineAmount(Money price, Money quantity, Money discountRate)
{
    return Money::lineAmount(price, quantity, discountRate);
}

void RetailServer::registerProcedures()
{
    Procedures::add(QStringLiteral("Hsp_saleFormadd"), Hsp_saleFormadd);
    Procedures::add(QStringLiteral("Hsp_saleFormDetailadd"), Hsp_saleFormDetailadd);
    Procedures::add(QStringLiteral("hsp_SaleFormCheck"), hsp_SaleFormCheck);
    Procedures::add(QStringLiteral("hsp_SaleStockQuanCheck"), hsp_SaleStockQuanCheck);
    Procedures::add(QStringLiteral("Hsp_UpateHyMoney"), Hsp_UpateHyMoney);
    Procedures::add(QStringLiteral("Return_JHPriceByFd"), Return_JHPriceByFd);
}

void RetailServer::registerCommands()
{
    DataEnv::addCommand({QStringLiteral("SaleFormCheck"), CmdKind::Procedure, QStringLiteral("hsp_SaleFormCheck"),
                         {{QStringLiteral("SaleFormNo"), ParamType::Text, 20},
                          {QStringLiteral("@WithTrans"), ParamType::Byte},
                          {QStringLiteral("@UserID"), ParamType::Text, 10},
                          {QStringLiteral("@StockID"), ParamType::Text, 10}},
                         false});
}
