// Settlement bills on the database side: header and line writers, the
// checks that book them, and the reads of the settlement windows.
//
// Rules kept here rather than trusted to the window:
//  * a checked settlement is never written again nor checked twice (the
//    checker is stamped by one guarded UPDATE);
//  * a check settles only checked bills of the settlement's own supplier,
//    and never more than is still open on them (settled plus written off);
//  * amounts are booked in the check, in one transaction;
//  * only an enabled operator holding the save right (the invoice right for
//    a purchase invoice) writes a settlement, and the check right checks it;
//  * a settlement line's due is the open amount the store holds for its bill
//    (or drug line), and its settled, written-off and remaining amounts add
//    up to it: a line written against a stale or forged due is refused;
//  * a settlement names a bill (by line: a drug line) once, and a settlement
//    by bill's header sums are its stored lines', whatever the window sent.
#include "DataEnv.h"
#include "DbError.h"
#include "Money.h"
#include "Procedures.h"
#include "PurchasingServer.h"
#include "SettleBills.h"
#include "SettleServer.h"
#include "ShellServer.h"

#include <QDateTime>
#include <map>

using Procedures::argText;
using Procedures::argMoney;
using Procedures::argInt;
using Procedures::emptyText;

namespace {

Money absM(Money m)
{
    return m < Money() ? -m : m;
}


void requireSupplier(const QString &ghsId)
{
    if (ghsId.isEmpty())
        throw DbError(QStringLiteral("供货商不能为空。"));
}

using SettleBills::requireOpenHeader;
using SettleBills::stamp;

// A line's amounts as sizes against the open amount the store holds: the due
// sent must be that amount, settled and written off must fit it, and what is
// left open must be the rest.
void requireLineAmounts(const QString &formNo, Money sentDue, Money settled, Money erase, Money last, Money due)
{
    SettleBills::requireSentDue(formNo, sentDue, due);
    SettleBills::checkAmounts(formNo, settled, erase, due);
    if (last != due - settled - erase)
        throw DbError(QStringLiteral("单据‘%1’剩余金额与应结金额不符！！").arg(formNo));
}

// ================================================================ by bill

// Hsp_JkFormadd(JKFormNo, GHSID, RestMoney, SettleMoney, LastMoney,
// EraseMoney, UserID, Memo, NewEdit, WithTrans, CreateDate). The sums sent
// are not kept: they are the lines', none yet (a rewrite drops the former
// ones), and each line writes them again.
ProcResult Hsp_JkFormadd(Connection &c, QVariantList &args)
{
    const QString no = argText(args, 0).trimmed();
    const QString ghsId = argText(args, 1).trimmed();
    ShellServer::requireRight(c, argText(args, 6), SettleServer::SaveRight);
    if (no.isEmpty())
        throw DbError(QStringLiteral("结款单号不能为空。"));
    requireSupplier(ghsId);
    QDateTime created = args.size() > 10 ? args[10].toDateTime() : QDateTime();
    if (!created.isValid() && args.size() > 10)
        created = QDateTime::fromString(argText(args, 10).trimmed(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!created.isValid())
        created = c.serverNow();
    Transaction t(c);
    PurchasingServer::lockSupplier(c, ghsId);
    SettleBills::writeHeader(c, QStringLiteral("JKForm"), QStringLiteral("JKFormNO"), QStringLiteral("JKFormDetail"), no,
                             argInt(args, 8),
                             {QStringLiteral("GHSID"), QStringLiteral("RestMoney"), QStringLiteral("SettleMoney"),
                              QStringLiteral("LastMoney"), QStringLiteral("EraseMoney"), QStringLiteral("CreateDate"),
                              QStringLiteral("Memo"), QStringLiteral("UserID")},
                             {ghsId, 0, 0, 0, 0, created, emptyText(argText(args, 7).trimmed()),
                              emptyText(argText(args, 6).trimmed())});
    t.commit();
    return ProcResult::ok(0);
}

// Hsp_JkFormDetailadd(JKFormNo, FormNo, RestMoney, SettleMoney, LastMoney,
// EraseMoney, UserID, WithTrans): due, settled and remaining as absolute
// amounts, the write-off with its sign.
ProcResult Hsp_JkFormDetailadd(Connection &c, QVariantList &args)
{
    const QString no = argText(args, 0).trimmed();
    const QString formNo = argText(args, 1).trimmed().toUpper();
    ShellServer::requireRight(c, argText(args, 6), SettleServer::SaveRight);
    if (SettleBills::kindOf(formNo).isEmpty())
        throw DbError(QStringLiteral("单据号‘%1’无效！！").arg(formNo));
    const Money due = absM(argMoney(args, 2));
    const Money settled = absM(argMoney(args, 3));
    const Money last = absM(argMoney(args, 4));
    const Money eraseStored = argMoney(args, 5);
    Transaction t(c);
    requireOpenHeader(c, QStringLiteral("JKForm"), QStringLiteral("JKFormNO"), QStringLiteral("CheckerID"), no);
    SettleBills::requireBillOnce(c, SettleServer::settlements(), no, formNo);
    const QString ghsId = c.scalar(QStringLiteral("SELECT GHSID FROM JKForm WHERE JKFormNO = ?"), {no}).toString().trimmed();
    const SettleBills::Bill bill = SettleBills::sourceBill(c, formNo, ghsId, SettleBills::Partner::Supplier, false);
    // A return's write-off is stored negative.
    requireLineAmounts(formNo, due, settled, bill.isReturn ? -eraseStored : eraseStored, last, bill.open());
    c.exec(QStringLiteral("INSERT INTO JKFormDetail (JKFormNo, FormNo, RestMoney, SettleMoney, LastMoney, EraseMoney) "
                          "VALUES (?, ?, ?, ?, ?, ?)"),
           {no, formNo, due.toStored(), settled.toStored(), last.toStored(), eraseStored.toStored()});
    SettleBills::sumByBillHeader(c, SettleServer::settlements(), no);
    t.commit();
    return ProcResult::ok(0);
}

// hsp_JKFormCheck(JKFormNo, UserID, WithTrans): each line's settled amount
// is spread over its bill's open lines in line order; a bill left with
// nothing open (paid or written off) is marked settled with all its lines;
// the supplier's settled and written-off sums take the signed totals.
ProcResult hsp_JKFormCheck(Connection &c, QVariantList &args)
{
    const QString no = argText(args, 0).trimmed();
    const QString userId = argText(args, 1).trimmed();
    ShellServer::requireRight(c, userId, SettleServer::CheckRight);
    Transaction t(c);
    SettleBills::checkByBill(c, SettleServer::settlements(), no, userId);
    t.commit();
    return ProcResult::ok(0);
}

// ================================================================ by drug line

// hsp_jkmformadd(no, source no, GHSID, RestMoney, SettleMoney, LastMoney,
// EraseMoney, UserID, Memo, settled-in-full, NewEdit, WithTrans[, invoice]).
// The bill's supplier is its source bill's. Invoice 1 makes the bill a
// purchase invoice: recorded against the source bill, never a payment. The
// sums are the window's: its lines left unpaid are not written, yet count.
ProcResult hsp_jkmformadd(Connection &c, QVariantList &args)
{
    const QString no = argText(args, 0).trimmed();
    const QString source = argText(args, 1).trimmed();
    const QString ghsId = argText(args, 2).trimmed();
    const bool invoice = args.size() > 12 && argInt(args, 12) == 1;
    ShellServer::requireRight(c, argText(args, 7), invoice ? SettleServer::InvoiceRight : SettleServer::SaveRight);
    if (no.isEmpty())
        throw DbError(QStringLiteral("结款单号不能为空。"));
    requireSupplier(ghsId);
    const SettleBills::Bill src = SettleBills::load(c, source, false);
    if (!src.exists)
        throw DbError(QStringLiteral("单据‘%1’不存在！！").arg(source));
    if (src.partnerId != ghsId)
        throw DbError(QStringLiteral("单据‘%1’不是此供货商的单据！！").arg(source));
    Transaction t(c);
    PurchasingServer::lockSupplier(c, ghsId);
    SettleBills::writeHeader(
        c, QStringLiteral("jkmform"), QStringLiteral("jkmformno"), QStringLiteral("jkmformdetail"), no, argInt(args, 10),
        {QStringLiteral("jhformno"), QStringLiteral("ghsid"), QStringLiteral("RestMoney"), QStringLiteral("SettleMoney"),
         QStringLiteral("LastMoney"), QStringLiteral("EraseMoney"), QStringLiteral("createdate"), QStringLiteral("userid"),
         QStringLiteral("memo"), QStringLiteral("jkover"), QStringLiteral("fpbill")},
        {source, ghsId, argMoney(args, 3).toStored(), argMoney(args, 4).toStored(), argMoney(args, 5).toStored(),
         argMoney(args, 6).toStored(), c.serverNow(), emptyText(argText(args, 7).trimmed()),
         emptyText(argText(args, 8).trimmed()), argInt(args, 9) != 0 ? 1 : 0, invoice ? 1 : 0});
    t.commit();
    return ProcResult::ok(0);
}

// Hsp_JKmFormDetailAdd(no, MediID, BatchNo, restmoney, settlemoney,
// lastmoney, erasemoney, settled-in-full, UserID, WithTrans): amounts with
// the source bill's sign. A payment's amounts must fit the open amount of
// the drug line; an invoice's are recorded as they stand (its check books
// no money).
ProcResult Hsp_JKmFormDetailAdd(Connection &c, QVariantList &args)
{
    const QString no = argText(args, 0).trimmed();
    const QString mediId = argText(args, 1).trimmed();
    const QString batchNo = argText(args, 2).trimmed();
    if (mediId.isEmpty())
        throw DbError(QStringLiteral("药品编码不能为空！！"));
    Transaction t(c);
    requireOpenHeader(c, QStringLiteral("jkmform"), QStringLiteral("jkmformno"), QStringLiteral("checkerid"), no);
    // A purchase invoice when its header says so.
    const RowSet head = c.query(QStringLiteral("SELECT jhformno, ghsid, fpbill FROM jkmform WHERE jkmformno = ?"), {no});
    const bool invoice = head.value(0, QStringLiteral("fpbill")).toInt() == 1;
    ShellServer::requireRight(c, argText(args, 8), invoice ? SettleServer::InvoiceRight : SettleServer::SaveRight);
    SettleBills::requireDrugLineOnce(c, SettleServer::settlements(), no, mediId, emptyText(batchNo));
    if (!invoice) {
        const SettleBills::Bill bill =
            SettleBills::sourceBill(c, head.text(0, QStringLiteral("jhformno")).trimmed(),
                                    head.text(0, QStringLiteral("ghsid")).trimmed(), SettleBills::Partner::Supplier, false);
        const Money due = SettleBills::openOfDrug(bill, mediId, batchNo, QString());
        const int sign = bill.isReturn ? -1 : 1;
        requireLineAmounts(bill.formNo, argMoney(args, 3) * sign, argMoney(args, 4) * sign, argMoney(args, 6) * sign,
                           argMoney(args, 5) * sign, due);
    }
    c.exec(QStringLiteral("INSERT INTO jkmformdetail (jkmformno, mediid, batchno, restmoney, settlemoney, lastmoney, "
                          "erasemoney, jkover) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
           {no, mediId, emptyText(batchNo), argMoney(args, 3).toStored(), argMoney(args, 4).toStored(),
            argMoney(args, 5).toStored(), argMoney(args, 6).toStored(), argInt(args, 7) != 0 ? 1 : 0});
    t.commit();
    return ProcResult::ok(0);
}

// A checked purchase invoice marks the source lines of its drugs and batches
// with its number; its amounts and date stay on the invoice. Settled amounts,
// settled flags and the supplier's balance are the payments' alone, so a
// paid bill takes its invoice as well.
void recordInvoice(Connection &c, const QString &no, const QString &source)
{
    const QString kind = SettleBills::kindOf(source);
    const bool isReturn = kind == QLatin1String("TH");
    const QString table = isReturn ? QStringLiteral("THFormDetail") : QStringLiteral("JHFormDetail");
    const QString noCol = isReturn ? QStringLiteral("THFormNo") : QStringLiteral("JHFormNo");
    // Only a checked bill's lines stay as they are; paid ones take invoices too.
    if (!SettleBills::load(c, source, false).checked)
        throw DbError(QStringLiteral("单据‘%1’没有复核，不能结款！！").arg(source));
    const RowSet lines = c.query(QStringLiteral("SELECT mediid, batchno FROM jkmformdetail WHERE jkmformno = ? ORDER BY DetailID"),
                                 {no});
    if (lines.isEmpty())
        throw DbError(QStringLiteral("结款单[%1]没有明细。").arg(no));
    for (int i = 0; i < lines.count(); ++i) {
        const QString mediId = lines.text(i, QStringLiteral("mediid")).trimmed();
        const int n = c.exec(QStringLiteral("UPDATE %1 SET fphm = ? WHERE %2 = ? AND MediID = ? AND BatchNo = ?").arg(table, noCol),
                             {no, source, mediId, emptyText(lines.text(i, QStringLiteral("batchno")).trimmed())});
        if (n == 0)
            throw DbError(QStringLiteral("单据‘%1’没有药品‘%2’的明细！！").arg(source, mediId));
    }
}

// hsp_JKmFormCheck(no, UserID, WithTrans): each line books on the source
// lines of its drug and batch (in line order); a line left with nothing open
// marks them settled, and the bill is marked once none of its lines is open.
ProcResult hsp_JKmFormCheck(Connection &c, QVariantList &args)
{
    const QString no = argText(args, 0).trimmed();
    const QString userId = argText(args, 1).trimmed();
    ShellServer::requireRight(c, userId, SettleServer::CheckRight);
    Transaction t(c);
    stamp(c, QStringLiteral("jkmform"), QStringLiteral("jkmformno"), QStringLiteral("checkerid"),
          QStringLiteral("checkdate"), no, userId);
    const RowSet head = c.query(QStringLiteral("SELECT jhformno, ghsid, fpbill FROM jkmform WHERE jkmformno = ?"), {no});
    const QString ghsId = head.text(0, QStringLiteral("ghsid")).trimmed();
    if (head.value(0, QStringLiteral("fpbill")).toInt() == 1) {
        recordInvoice(c, no, head.text(0, QStringLiteral("jhformno")).trimmed());
        t.commit();
        return ProcResult::ok(0);
    }
    SettleBills::bookByLine(c, SettleServer::settlements(), no, head.text(0, QStringLiteral("jhformno")).trimmed(), ghsId);
    t.commit();
    return ProcResult::ok(0);
}

// ================================================================ reads

QVariant dateOf(const QDateTime &d)
{
    return d.isValid() ? QVariant(d) : QVariant();
}

// The open bills (vJhThJKInfo): FormNo, CreateDate, JHMoney and RestMoney
// (a return's negative, as raw Money counts), GHSID. Arguments: supplier,
// number; either may be empty.
ProcResult vJhThJKInfo(Connection &c, QVariantList &args)
{
    const auto bills = SettleBills::openBills(c, argText(args, 0).trimmed(), argText(args, 1).trimmed().toUpper());
    QVector<QVector<QVariant>> rows;
    for (const auto &b : bills) {
        const int sign = b.isReturn ? -1 : 1;
        rows.push_back({b.formNo, dateOf(b.created), (b.formMoney * sign).toStored(), (b.open() * sign).toStored(), b.partnerId});
    }
    return ProcResult::withRows(RowSet({QStringLiteral("FormNo"), QStringLiteral("CreateDate"), QStringLiteral("FormMoney"),
                                        QStringLiteral("RestMoney"), QStringLiteral("GHSID")},
                                       rows));
}

// Lsp_BrowJkDetailByGhs(GHSID[, all]): the supplier's bills with open lines;
// all = 1: every checked receipt and return (invoices come for paid ones too).
ProcResult Lsp_BrowJkDetailByGhs(Connection &c, QVariantList &args)
{
    if (args.size() > 1 && argInt(args, 1) == 1)
        return ProcResult::withRows(c.query(
            QStringLiteral("SELECT JHFormNO AS FormNo, CreateDate, Memo FROM JHForm WHERE GHSID = ? AND CheckerID <> '' "
                           "UNION ALL SELECT THFormNO, CreateDate, Memo FROM THForm WHERE GHSID = ? AND CheckerID <> '' "
                           "ORDER BY FormNo"),
            {argText(args, 0).trimmed(), argText(args, 0).trimmed()}));
    return ProcResult::withRows(SettleBills::openBillRows(c, argText(args, 0).trimmed(), SettleBills::Partner::Supplier));
}

// VBrowJHNoJkover for one number: the bill and its supplier (code-name).
ProcResult VBrowJHNoJkover(Connection &c, QVariantList &args)
{
    const auto bills = SettleBills::openBills(c, QString(), argText(args, 0).trimmed().toUpper());
    QVector<QVector<QVariant>> rows;
    for (const auto &b : bills) {
        const QString name = c.scalar(QStringLiteral("SELECT GHSName FROM GHS WHERE GHSID = ?"), {b.partnerId}).toString();
        rows.push_back({b.formNo, b.partnerId + QStringLiteral("-") + name.trimmed()});
    }
    return ProcResult::withRows(RowSet({QStringLiteral("jhformno"), QStringLiteral("Ghs")}, rows));
}

// The drug lines of a source bill, one per drug and batch (lines of one
// batch in several warehouses are settled together). `openOnly`: the lines
// still open, as the by-line window takes them; else every line with what
// is settled of it, as the bill browser shows them.
struct DrugLine {
    QString mediId, batchNo, unitId;
    Money qty, amount, open, settled, returned;
};

std::vector<DrugLine> drugLines(Connection &c, const QString &formNo, bool openOnly)
{
    const QString kind = SettleBills::kindOf(formNo);
    std::vector<DrugLine> out;
    if (kind.isEmpty())
        return out;
    const SettleBills::Bill b = SettleBills::load(c, formNo, false);
    if (!b.exists || (openOnly && b.jkover == 1))
        return out;
    const bool jh = kind == QLatin1String("JH");
    const RowSet extra = c.query(
        jh ? QStringLiteral("SELECT DetailID, UnitID, Quantity AS Qty, JHPrice AS Price, THQuan FROM JHFormDetail WHERE JHFormNo = ?")
           : QStringLiteral("SELECT DetailID, UnitID, THQuan AS Qty, THPrice AS Price, 0 AS THQuan FROM THFormDetail WHERE THFormNo = ?"),
        {b.formNo});
    std::map<qlonglong, int> rowOf;
    for (int i = 0; i < extra.count(); ++i)
        rowOf[extra.value(i, QStringLiteral("DetailID")).toLongLong()] = i;
    for (const SettleBills::Line &l : b.lines) {
        if (openOnly && l.jkover == 1)
            continue;
        const int r = rowOf[l.detailId];
        auto it = std::find_if(out.begin(), out.end(),
                               [&](const DrugLine &d) { return d.mediId == l.mediId && d.batchNo == l.batchNo; });
        if (it == out.end()) {
            out.push_back({l.mediId, l.batchNo, extra.text(r, QStringLiteral("UnitID")), {}, {}, {}, {}, {}});
            it = out.end() - 1;
        }
        it->qty += Money::fromStored(extra.value(r, QStringLiteral("Qty")));
        it->amount += l.amount;
        it->open += l.amount - l.settled;
        it->settled += l.settled;
        it->returned += Money::lineAmount(Money::fromStored(extra.value(r, QStringLiteral("Price"))),
                                          Money::fromStored(extra.value(r, QStringLiteral("THQuan"))));
    }
    return out;
}

using SettleBills::DrugNames;
using SettleBills::namesOf;

// The open lines of a source bill for the by-line window (every line for an
// invoice: all = 1): amounts raw, negative on a return.
ProcResult SelJkmSourceLines(Connection &c, QVariantList &args)
{
    const QString no = argText(args, 0).trimmed();
    const bool all = args.size() > 1 && argInt(args, 1) == 1;
    const int sign = SettleBills::kindOf(no) == QLatin1String("TH") ? -1 : 1;
    QVector<QVector<QVariant>> rows;
    for (const DrugLine &d : drugLines(c, no, !all)) {
        const DrugNames n = namesOf(c, d.mediId, d.unitId);
        rows.push_back({d.mediId, d.batchNo, n.name, n.spec, n.factory, n.unit, d.qty.toStored(),
                        (d.amount * sign).toStored(), (d.open * sign).toStored(), d.returned.toStored()});
    }
    return ProcResult::withRows(RowSet({QStringLiteral("mediid"), QStringLiteral("batchno"), QStringLiteral("mediname"),
                                        QStringLiteral("spec"), QStringLiteral("factory"), QStringLiteral("unit"),
                                        QStringLiteral("quantity"), QStringLiteral("formmoney"), QStringLiteral("restmoney"),
                                        QStringLiteral("ThMoney")},
                                       rows));
}

// Every line of a source bill with what is settled of it (the bill browser).
ProcResult SelJkmBrowLines(Connection &c, QVariantList &args)
{
    const QString no = argText(args, 0).trimmed();
    const int sign = SettleBills::kindOf(no) == QLatin1String("TH") ? -1 : 1;
    QVector<QVector<QVariant>> rows;
    for (const DrugLine &d : drugLines(c, no, false)) {
        const DrugNames n = namesOf(c, d.mediId, d.unitId);
        rows.push_back({d.mediId, n.name, n.unit, n.spec, n.factory, (d.amount * sign).toStored(),
                        (d.settled * sign).toStored()});
    }
    return ProcResult::withRows(RowSet({QStringLiteral("mediid"), QStringLiteral("mediname"), QStringLiteral("unit"),
                                        QStringLiteral("spec"), QStringLiteral("factory"), QStringLiteral("formmoney"),
                                        QStringLiteral("settlemoney")},
                                       rows));
}

// A saved by-line bill's lines with their source lines' quantity and amount.
ProcResult LoadJKmFormDetail(Connection &c, QVariantList &args)
{
    const QString no = argText(args, 0).trimmed();
    const QString source = c.scalar(QStringLiteral("SELECT jhformno FROM jkmform WHERE jkmformno = ?"), {no}).toString().trimmed();
    const int sign = SettleBills::kindOf(source) == QLatin1String("TH") ? -1 : 1;
    const std::vector<DrugLine> src = drugLines(c, source, false);
    const RowSet rs = c.query(QStringLiteral("SELECT mediid, batchno, restmoney, settlemoney, lastmoney, erasemoney "
                                             "FROM jkmformdetail WHERE jkmformno = ? ORDER BY DetailID"),
                              {no});
    QVector<QVector<QVariant>> rows;
    for (int i = 0; i < rs.count(); ++i) {
        const QString mediId = rs.text(i, QStringLiteral("mediid"));
        const QString batchNo = rs.text(i, QStringLiteral("batchno"));
        DrugLine d;
        for (const DrugLine &s : src)
            if (s.mediId == mediId && s.batchNo == batchNo)
                d = s;
        const DrugNames n = namesOf(c, mediId, d.unitId);
        rows.push_back({mediId, n.name, n.spec, n.factory, n.unit, d.qty.toStored(), (d.amount * sign).toStored(), batchNo,
                        rs.value(i, QStringLiteral("restmoney")), rs.value(i, QStringLiteral("settlemoney")),
                        rs.value(i, QStringLiteral("lastmoney")), rs.value(i, QStringLiteral("erasemoney")),
                        d.amount.isZero() || d.qty.isZero() ? QVariant(qlonglong(0)) : (d.amount / d.qty).toStored()});
    }
    return ProcResult::withRows(RowSet({QStringLiteral("mediid"), QStringLiteral("mediname"), QStringLiteral("spec"),
                                        QStringLiteral("factory"), QStringLiteral("unit"), QStringLiteral("quantity"),
                                        QStringLiteral("formmoney"), QStringLiteral("batchno"), QStringLiteral("restmoney"),
                                        QStringLiteral("settlemoney"), QStringLiteral("lastmoney"),
                                        QStringLiteral("erasemoney"), QStringLiteral("price")},
                                       rows));
}

// Lsp_BrowJKForm, Lsp_BrowJKmForm: the settlements for the browse lists
// (by-line bills and invoices alike).
ProcResult Lsp_BrowJKForm(Connection &c, QVariantList &)
{
    return ProcResult::withRows(SettleBills::browseByBill(c, SettleServer::settlements(), QStringLiteral("供货商")));
}

ProcResult Lsp_BrowJKmForm(Connection &c, QVariantList &)
{
    return ProcResult::withRows(
        SettleBills::browseByLine(c, SettleServer::settlements(), QStringLiteral("供货商"), QStringLiteral("进退货单")));
}

// hsp_ClearJkFlag(receipt, drug, batch, UserID): opens a settled receipt
// line again, in one transaction. Its operator needs the right of the
// settlement window its dialog is opened from, and no other. Its settled amount stays, so what it offers again is
// its unpaid part, which leaves the supplier's written-off sum. Returns 1
// and changes nothing when no such line can be cleared; else the old memo
// and invoice number.
ProcResult hsp_ClearJkFlag(Connection &c, QVariantList &args)
{
    const QString no = argText(args, 0).trimmed();
    const QString mediId = argText(args, 1).trimmed();
    const QString batchNo = argText(args, 2).trimmed();
    const QString cleared = QStringLiteral("已经清除");
    ShellServer::requireRight(c, argText(args, 3), SettleServer::SaveRight);
    Transaction t(c);
    const RowSet head = c.query(QStringLiteral("SELECT GHSID, Memo FROM JHForm WHERE JHFormNO = ?")
                                    + Dialect::forUpdate(c.engine()),
                                {no});
    const RowSet lines = c.query(QStringLiteral("SELECT DetailID, JHPrice, Quantity, settlemoney, jkover, fphm FROM JHFormDetail "
                                                "WHERE JHFormNo = ? AND MediID = ? AND BatchNo = ? AND fphm <> ?")
                                     + Dialect::forUpdate(c.engine()),
                                 {no, mediId, emptyText(batchNo), cleared});
    if (head.isEmpty() || lines.isEmpty())
        return ProcResult::ok(1);
    const int headOver = c.scalar(QStringLiteral("SELECT jkover FROM JHForm WHERE JHFormNO = ?"), {no}).toInt();
    Money reopened;
    QVector<QVector<QVariant>> rows;
    for (int i = 0; i < lines.count(); ++i) {
        const Money amount = Money::lineAmount(Money::fromStored(lines.value(i, QStringLiteral("JHPrice"))),
                                               Money::fromStored(lines.value(i, QStringLiteral("Quantity"))));
        const Money unpaid = amount - Money::fromStored(lines.value(i, QStringLiteral("settlemoney")));
        // Only a line closed by a settlement had its unpaid part written off.
        if (lines.value(i, QStringLiteral("jkover")).toInt() == 1 || headOver == 1)
            reopened += unpaid;
        c.exec(QStringLiteral("UPDATE JHFormDetail SET jkover = 0, fphm = ? WHERE DetailID = ?"),
               {cleared, lines.value(i, QStringLiteral("DetailID"))});
        rows.push_back({head.text(0, QStringLiteral("Memo")), lines.text(i, QStringLiteral("fphm"))});
    }
    c.exec(QStringLiteral("UPDATE JHForm SET jkover = 0, Memo = ? WHERE JHFormNO = ?"), {cleared, no});
    SettleBills::bookSupplier(c, head.text(0, QStringLiteral("GHSID")).trimmed(), Money(), -reopened);
    t.commit();
    ProcResult r = ProcResult::withRows(RowSet({QStringLiteral("Memo"), QStringLiteral("fphm")}, rows));
    r.ret = 0;
    return r;
}
}

void SettleServer::registerProcedures()
{
    Procedures::add(QStringLiteral("Hsp_JkFormadd"), Hsp_JkFormadd);
    Procedures::add(QStringLiteral("Hsp_JkFormDetailadd"), Hsp_JkFormDetailadd);
    Procedures::add(QStringLiteral("hsp_JKFormCheck"), hsp_JKFormCheck);
    Procedures::add(QStringLiteral("hsp_jkmformadd"), hsp_jkmformadd);
    Procedures::add(QStringLiteral("Hsp_JKmFormDetailAdd"), Hsp_JKmFormDetailAdd);
    Procedures::add(QStringLiteral("hsp_JKmFormCheck"), hsp_JKmFormCheck);
    Procedures::add(QStringLiteral("vJhThJKInfo"), vJhThJKInfo);
    // The open bills of one number (the supplier's column tells whose it is).
    Procedures::add(QStringLiteral("SelJhThFormInfo"), [](Connection &c, QVariantList &args) {
        QVariantList a{QString(), argText(args, 0)};
        return vJhThJKInfo(c, a);
    });
    Procedures::add(QStringLiteral("Lsp_BrowJkDetailByGhs"), Lsp_BrowJkDetailByGhs);
    Procedures::add(QStringLiteral("VBrowJHNoJkover"), VBrowJHNoJkover);
    Procedures::add(QStringLiteral("SelJkmSourceLines"), SelJkmSourceLines);
    Procedures::add(QStringLiteral("SelJkmBrowLines"), SelJkmBrowLines);
    Procedures::add(QStringLiteral("LoadJKmFormDetail"), LoadJKmFormDetail);
    Procedures::add(QStringLiteral("Lsp_BrowJKForm"), Lsp_BrowJKForm);
    Procedures::add(QStringLiteral("Lsp_BrowJKmForm"), Lsp_BrowJKmForm);
    Procedures::add(QStringLiteral("hsp_ClearJkFlag"), hsp_ClearJkFlag);
}
