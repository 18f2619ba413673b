// Client settlement bills on the database side: header and line writers, the
// checks that book them, and the reads of the settlement windows.
//
// Rules kept here rather than trusted to the window:
//  * a checked settlement is never written again nor checked twice (the
//    checker is stamped by one guarded UPDATE);
//  * a line names a checked, unsettled bill of the settlement's own client
//    (by line: an open line of the named bill) and never more than is still
//    open on it, read inside the writing transaction, both at the save and
//    at the check;
//  * the remainder is the server's: due less settled less written off;
//  * the save needs right 30, the check right 31, as in the windows;
//  * amounts are booked in the check, in one transaction, through the same
//    booking as the supplier settlements.
#include "DataEnv.h"
#include "DbError.h"
#include "Money.h"
#include "Procedures.h"
#include "SettleBills.h"
#include "SettleClients.h"
#include "UseList.h"
#include "ShellServer.h"
#include "WholesaleBills.h"

#include <QDateTime>

using Procedures::argInt;
using Procedures::argMoney;
using Procedures::argText;
using Procedures::emptyText;
using SettleBills::Partner;

namespace {

constexpr int SaveRight = 30;
constexpr int CheckRight = 31;

Money absM(Money m)
{
    return m < Money() ? -m : m;
}

bool isReturnNo(const QString &formNo)
{
    return formNo.trimmed().left(2).toUpper() == QLatin1String("BT");
}

void lockClient(Connection &c, const QString &clientId)
{
    if (clientId.isEmpty())
        throw DbError(QStringLiteral("批发客户不能为空。"));
    if (!UseList::lockForUse(c, QStringLiteral("ClientID"), QStringLiteral("Client"), clientId))
        throw DbError(QStringLiteral("客户编码为[%1]的批发客户不存在。").arg(clientId));
}

// Settled and written-off amounts are whole fen: a finer amount would leave
// the bill an open rest no window can show or pay exactly.
void requireFen(const QString &formNo, Money settled, Money erase)
{
    if (settled.rounded(2) != settled || erase.rounded(2) != erase)
        throw DbError(QStringLiteral("单据‘%1’结款金额无效！！").arg(formNo));
}

// A bill a settlement line may name now: checked, of the client (read
// without a lock, as a save reads it), with something open.
SettleBills::Bill openSource(Connection &c, const QString &formNo, const QString &clientId)
{
    const SettleBills::Bill b = SettleBills::sourceBill(c, formNo, clientId, Partner::Client, false);
    if (b.open().isZero())
        throw DbError(QStringLiteral("单据‘%1’已经结款！！").arg(formNo));
    return b;
}

// ================================================================ by bill

// Hsp_BJFormadd(BJFormNo, ClientID, RestMoney, SettleMoney, LastMoney,
// EraseMoney, UserID, Memo, NewEdit, WithTrans). The sums are the lines'
// and are written again by each line.
ProcResult Hsp_BJFormadd(Connection &c, QVariantList &args)
{
    const QString no = argText(args, 0).trimmed();
    const QString clientId = argText(args, 1).trimmed();
    const QString userId = argText(args, 6).trimmed();
    if (no.isEmpty())
        throw DbError(QStringLiteral("结款单号不能为空。"));
    Transaction t(c);
    ShellServer::requireRight(c, userId, SaveRight);
    lockClient(c, clientId);
    SettleBills::writeHeader(c, QStringLiteral("BJForm"), QStringLiteral("BJFormNO"), QStringLiteral("BJFormDetail"), no,
                             argInt(args, 8),
                             {QStringLiteral("ClientID"), QStringLiteral("RestMoney"), QStringLiteral("SettleMoney"),
                              QStringLiteral("LastMoney"), QStringLiteral("EraseMoney"), QStringLiteral("Memo"),
                              QStringLiteral("UserID")},
                             {clientId, argMoney(args, 2).toStored(), argMoney(args, 3).toStored(),
                              argMoney(args, 4).toStored(), argMoney(args, 5).toStored(),
                              emptyText(argText(args, 7).trimmed()), emptyText(userId)},
                             {QStringLiteral("CreateDate")}, {c.serverNow()});
    t.commit();
    return ProcResult::ok(0);
}

// Hsp_BJFormDetailadd(BJFormNo, FormNo, RestMoney, SettleMoney, LastMoney,
// EraseMoney, UserID, WithTrans): settled as an absolute amount, the
// write-off with its sign. The due sent must be the bill's open amount;
// the remainder is the server's.
ProcResult Hsp_BJFormDetailadd(Connection &c, QVariantList &args)
{
    const QString no = argText(args, 0).trimmed();
    const QString formNo = argText(args, 1).trimmed().toUpper();
    if (SettleBills::kindOf(formNo, Partner::Client).isEmpty())
        throw DbError(QStringLiteral("单据号‘%1’无效！！").arg(formNo));
    Transaction t(c);
    SettleBills::requireOpenHeader(c, QStringLiteral("BJForm"), QStringLiteral("BJFormNO"), QStringLiteral("CheckerID"), no);
    SettleBills::requireBillOnce(c, ClientSettleServer::settlements(), no, formNo);
    const QString clientId = c.scalar(QStringLiteral("SELECT ClientID FROM BJForm WHERE BJFormNO = ?"), {no}).toString().trimmed();
    const SettleBills::Bill bill = openSource(c, formNo, clientId);
    const Money due = bill.open();
    const Money settled = absM(argMoney(args, 3));
    const Money eraseStored = argMoney(args, 5);
    const Money erase = bill.isReturn ? -eraseStored : eraseStored;
    SettleBills::requireSentDue(formNo, absM(argMoney(args, 2)), due);
    requireFen(formNo, settled, erase);
    SettleBills::checkAmounts(formNo, settled, erase, due);
    c.exec(QStringLiteral("INSERT INTO BJFormDetail (BJFormNo, FormNo, RestMoney, SettleMoney, LastMoney, EraseMoney) "
                          "VALUES (?, ?, ?, ?, ?, ?)"),
           {no, formNo, due.toStored(), settled.toStored(), (due - settled - erase).toStored(), eraseStored.toStored()});
    SettleBills::sumByBillHeader(c, ClientSettleServer::settlements(), no);
    t.commit();
    return ProcResult::ok(0);
}

// hsp_BJFormCheck(BJFormNo, UserID, WithTrans): books every line on its bill
// (SettleBills::settleByBill) and the signed totals on the client.
ProcResult hsp_BJFormCheck(Connection &c, QVariantList &args)
{
    const QString no = argText(args, 0).trimmed();
    const QString userId = argText(args, 1).trimmed();
    Transaction t(c);
    ShellServer::requireRight(c, userId, CheckRight);
    SettleBills::checkByBill(c, ClientSettleServer::settlements(), no, userId);
    t.commit();
    return ProcResult::ok(0);
}

// ================================================================ by drug line

// hsp_bjkmformadd(no, source no, ClientID, RestMoney, SettleMoney,
// LastMoney, EraseMoney, UserID, Memo, settled-in-full, NewEdit, WithTrans).
// The settled-in-full mark is the server's, set by the check.
ProcResult hsp_bjkmformadd(Connection &c, QVariantList &args)
{
    const QString no = argText(args, 0).trimmed();
    const QString source = argText(args, 1).trimmed().toUpper();
    const QString clientId = argText(args, 2).trimmed();
    const QString userId = argText(args, 7).trimmed();
    if (no.isEmpty())
        throw DbError(QStringLiteral("结款单号不能为空。"));
    Transaction t(c);
    ShellServer::requireRight(c, userId, SaveRight);
    lockClient(c, clientId);
    openSource(c, source, clientId);
    SettleBills::writeHeader(
        c, QStringLiteral("bjkmform"), QStringLiteral("jkmformno"), QStringLiteral("bjkmformdetail"), no, argInt(args, 10),
        {QStringLiteral("formno"), QStringLiteral("clientid"), QStringLiteral("RestMoney"), QStringLiteral("SettleMoney"),
         QStringLiteral("LastMoney"), QStringLiteral("EraseMoney"), QStringLiteral("userid"), QStringLiteral("memo")},
        {source, clientId, argMoney(args, 3).toStored(), argMoney(args, 4).toStored(), argMoney(args, 5).toStored(),
         argMoney(args, 6).toStored(), emptyText(userId), emptyText(argText(args, 8).trimmed())},
        {QStringLiteral("createdate")}, {c.serverNow()});
    t.commit();
    return ProcResult::ok(0);
}

// The open amount of one source line (drug, batch, room) of a bill; refuses
// a line that is not an open line of it.
Money openOfLine(const SettleBills::Bill &bill, const QString &mediId, const QString &batchNo, const QString &room)
{
    Money due;
    bool found = false;
    for (const SettleBills::Line &l : bill.lines)
        if (l.mediId.trimmed() == mediId && l.batchNo.trimmed() == batchNo && l.room == room && l.jkover != 1) {
            found = true;
            due += l.open();
        }
    if (!found || due.isZero() || bill.jkover == 1)
        throw DbError(QStringLiteral("单据‘%1’没有药品‘%2’的未结款明细！！").arg(bill.formNo, mediId));
    return due;
}

// Hsp_bJKmFormDetailAdd(no, MediID, BatchNo, restmoney, settlemoney,
// lastmoney, erasemoney, settled-in-full, UserID, WithTrans, StockID):
// amounts with the source bill's sign; due, remainder and the line's mark
// are the server's.
ProcResult Hsp_bJKmFormDetailAdd(Connection &c, QVariantList &args)
{
    const QString no = argText(args, 0).trimmed();
    const QString mediId = argText(args, 1).trimmed();
    const QString batchNo = argText(args, 2).trimmed();
    const QString room = argText(args, 10).trimmed();
    if (mediId.isEmpty())
        throw DbError(QStringLiteral("药品编码不能为空！！"));
    Transaction t(c);
    SettleBills::requireOpenHeader(c, QStringLiteral("bjkmform"), QStringLiteral("jkmformno"), QStringLiteral("checkerid"), no);
    const RowSet head = c.query(QStringLiteral("SELECT formno, clientid FROM bjkmform WHERE jkmformno = ?"), {no});
    const SettleBills::Bill bill = openSource(c, head.text(0, QStringLiteral("formno")).trimmed(),
                                              head.text(0, QStringLiteral("clientid")).trimmed());
    SettleBills::requireDrugLineOnce(c, ClientSettleServer::settlements(), no, mediId, emptyText(batchNo), emptyText(room));
    const int sign = bill.isReturn ? -1 : 1;
    const Money due = openOfLine(bill, mediId, batchNo, room);
    const Money settled = argMoney(args, 4) * sign;
    const Money erase = argMoney(args, 6) * sign;
    requireFen(bill.formNo, settled, erase);
    SettleBills::checkAmounts(bill.formNo, settled, erase, due);
    const Money last = due - settled - erase;
    c.exec(QStringLiteral("INSERT INTO bjkmformdetail (jkmformno, mediid, batchno, stockid, restmoney, settlemoney, lastmoney, "
                          "erasemoney, jkover) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
           {no, mediId, emptyText(batchNo), emptyText(room), (due * sign).toStored(), (settled * sign).toStored(),
            (last * sign).toStored(), (erase * sign).toStored(), last.isZero() ? 1 : 0});
    SettleBills::sumByLineHeader(c, ClientSettleServer::settlements(), no);
    t.commit();
    return ProcResult::ok(0);
}

// hsp_BJKmFormCheck(no, UserID, WithTrans): each line books on its source
// line (SettleBills::settleByLine); the bill's settled-in-full mark is the
// source bill's, from all its lines.
ProcResult hsp_BJKmFormCheck(Connection &c, QVariantList &args)
{
    const QString no = argText(args, 0).trimmed();
    const QString userId = argText(args, 1).trimmed();
    Transaction t(c);
    ShellServer::requireRight(c, userId, CheckRight);
    SettleBills::stamp(c, QStringLiteral("bjkmform"), QStringLiteral("jkmformno"), QStringLiteral("checkerid"),
                       QStringLiteral("checkdate"), no, userId);
    const RowSet head = c.query(QStringLiteral("SELECT formno, clientid FROM bjkmform WHERE jkmformno = ?"), {no});
    const QString clientId = head.text(0, QStringLiteral("clientid")).trimmed();
    const SettleBills::Bill bill = SettleBills::bookByLine(
        c, ClientSettleServer::settlements(), no, head.text(0, QStringLiteral("formno")).trimmed(), clientId,
        [](const SettleBills::Bill &source, const SettleBills::ByLine &l) { openOfLine(source, l.mediId, l.batchNo, l.room); });
    const int over = SettleBills::load(c, bill.formNo, false, Partner::Client).jkover == 1 ? 1 : 0;
    c.exec(QStringLiteral("UPDATE bjkmform SET jkover = ? WHERE jkmformno = ?"), {over, no});
    t.commit();
    return ProcResult::ok(0);
}

// ================================================================ reads

// Lsp_BrowBSJkDetailByGhs(ClientID): the client's bills open for settlement.
ProcResult Lsp_BrowBSJkDetailByGhs(Connection &c, QVariantList &args)
{
    return ProcResult::withRows(SettleBills::openBillRows(c, argText(args, 0).trimmed(), Partner::Client));
}

using SettleBills::DrugNames;
using SettleBills::namesOf;

// Unit, quantity and price of the lines of a client bill, by line id.
struct LineExtra {
    QString unitId;
    Money qty, price;
};

std::map<qlonglong, LineExtra> extrasOf(Connection &c, const QString &formNo)
{
    const RowSet rs = c.query(
        isReturnNo(formNo)
            ? QStringLiteral("SELECT DetailID, UnitID, THQuantity AS Qty, THPrice AS Price FROM BTFormDetail WHERE BTFormNO = ?")
            : QStringLiteral("SELECT DetailID, UnitID, Quantity AS Qty, BatchPrice AS Price FROM BSFormDetail WHERE BSFormNO = ?"),
        {formNo});
    std::map<qlonglong, LineExtra> out;
    for (int i = 0; i < rs.count(); ++i)
        out[rs.value(i, QStringLiteral("DetailID")).toLongLong()] = {rs.text(i, QStringLiteral("UnitID")),
                                                                     Money::fromStored(rs.value(i, QStringLiteral("Qty"))),
                                                                     Money::fromStored(rs.value(i, QStringLiteral("Price")))};
    return out;
}

// SelBJkmSourceLines(FormNo, ClientID): the open lines of the client's bill,
// each offered in full, amounts raw and negative on a return; nothing for a
// bill of another client or one with nothing open.
ProcResult SelBJkmSourceLines(Connection &c, QVariantList &args)
{
    const QString no = argText(args, 0).trimmed().toUpper();
    const QString clientId = argText(args, 1).trimmed();
    QVector<QVector<QVariant>> rows;
    const SettleBills::Bill b = SettleBills::load(c, no, false, Partner::Client);
    if (b.exists && b.checked && b.partnerId == clientId && b.jkover != 1) {
        const int sign = b.isReturn ? -1 : 1;
        const auto extra = extrasOf(c, b.formNo);
        for (const SettleBills::Line &l : b.lines) {
            if (l.open().isZero())
                continue;
            const LineExtra &x = extra.at(l.detailId);
            const DrugNames n = namesOf(c, l.mediId, x.unitId);
            rows.push_back({l.mediId, n.name, n.spec, l.batchNo, n.factory, n.unit, x.qty.toStored(),
                            (l.amount * sign).toStored(), (l.open() * sign).toStored(), l.room});
        }
    }
    return ProcResult::withRows(RowSet({QStringLiteral("mediid"), QStringLiteral("mediname"), QStringLiteral("spec"),
                                        QStringLiteral("batchno"), QStringLiteral("factory"), QStringLiteral("unit"),
                                        QStringLiteral("quantity"), QStringLiteral("formmoney"), QStringLiteral("restmoney"),
                                        QStringLiteral("stockid")},
                                       rows));
}

// SelBJkmBrowLines(FormNo): every line of a bill with what is settled of it
// (the picker), a return's amounts negative.
ProcResult SelBJkmBrowLines(Connection &c, QVariantList &args)
{
    const QString no = argText(args, 0).trimmed().toUpper();
    QVector<QVector<QVariant>> rows;
    const SettleBills::Bill b = SettleBills::load(c, no, false, Partner::Client);
    const int sign = b.isReturn ? -1 : 1;
    const auto extra = extrasOf(c, b.formNo);
    for (const SettleBills::Line &l : b.lines) {
        const DrugNames n = namesOf(c, l.mediId, extra.at(l.detailId).unitId);
        rows.push_back({l.mediId, n.name, n.unit.section(QLatin1Char('-'), 1), n.spec, n.factory,
                        (l.amount * sign).toStored(), (l.settled * sign).toStored()});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a[0].toString() < b[0].toString(); });
    return ProcResult::withRows(RowSet({QStringLiteral("mediid"), QStringLiteral("mediname"), QStringLiteral("unit"),
                                        QStringLiteral("spec"), QStringLiteral("factory"), QStringLiteral("formmoney"),
                                        QStringLiteral("settlemoney")},
                                       rows));
}

// LoadBJkmFormDetail(no): a saved by-line bill's lines with their source
// lines' unit, quantity, price and amount; amounts raw and signed.
ProcResult LoadBJkmFormDetail(Connection &c, QVariantList &args)
{
    const QString no = argText(args, 0).trimmed();
    const QString source = c.scalar(QStringLiteral("SELECT formno FROM bjkmform WHERE jkmformno = ?"), {no}).toString().trimmed();
    const SettleBills::Bill b = SettleBills::load(c, source, false, Partner::Client);
    const int sign = b.isReturn ? -1 : 1;
    const auto extra = extrasOf(c, b.formNo);
    const RowSet rs = c.query(QStringLiteral("SELECT mediid, batchno, stockid, restmoney, settlemoney, lastmoney, erasemoney "
                                             "FROM bjkmformdetail WHERE jkmformno = ? ORDER BY DetailID"),
                              {no});
    QVector<QVector<QVariant>> rows;
    for (int i = 0; i < rs.count(); ++i) {
        const QString mediId = rs.text(i, QStringLiteral("mediid")).trimmed();
        const QString batchNo = rs.text(i, QStringLiteral("batchno")).trimmed();
        const QString room = rs.text(i, QStringLiteral("stockid")).trimmed();
        LineExtra x;
        Money amount;
        for (const SettleBills::Line &l : b.lines)
            if (l.mediId.trimmed() == mediId && l.batchNo.trimmed() == batchNo && l.room == room) {
                x = extra.at(l.detailId);
                amount = l.amount;
            }
        const DrugNames n = namesOf(c, mediId, x.unitId);
        rows.push_back({mediId, n.name, n.spec, batchNo, n.factory, n.unit, x.qty.toStored(), x.price.toStored(),
                        (amount * sign).toStored(), rs.value(i, QStringLiteral("restmoney")),
                        rs.value(i, QStringLiteral("settlemoney")), rs.value(i, QStringLiteral("erasemoney")),
                        rs.value(i, QStringLiteral("lastmoney")), room});
    }
    return ProcResult::withRows(RowSet({QStringLiteral("mediid"), QStringLiteral("mediname"), QStringLiteral("spec"),
                                        QStringLiteral("batchno"), QStringLiteral("factory"), QStringLiteral("unit"),
                                        QStringLiteral("quantity"), QStringLiteral("price"), QStringLiteral("formmoney"),
                                        QStringLiteral("restmoney"), QStringLiteral("settlemoney"),
                                        QStringLiteral("erasemoney"), QStringLiteral("lastmoney"), QStringLiteral("stockid")},
                                       rows));
}

// Lsp_BrowBJForm, Lsp_BrowBJKmForm: the settlements for the browse lists.
ProcResult Lsp_BrowBJForm(Connection &c, QVariantList &)
{
    return ProcResult::withRows(SettleBills::browseByBill(c, ClientSettleServer::settlements(), QStringLiteral("批发客户")));
}

ProcResult Lsp_BrowBJKmForm(Connection &c, QVariantList &)
{
    return ProcResult::withRows(
        SettleBills::browseByLine(c, ClientSettleServer::settlements(), QStringLiteral("批发客户"), QStringLiteral("批发/退单")));
}
}

void ClientSettleServer::registerProcedures()
{
    Procedures::add(QStringLiteral("Hsp_BJFormadd"), Hsp_BJFormadd);
    Procedures::add(QStringLiteral("Hsp_BJFormDetailadd"), Hsp_BJFormDetailadd);
    Procedures::add(QStringLiteral("hsp_BJFormCheck"), hsp_BJFormCheck);
    Procedures::add(QStringLiteral("hsp_bjkmformadd"), hsp_bjkmformadd);
    Procedures::add(QStringLiteral("Hsp_bJKmFormDetailAdd"), Hsp_bJKmFormDetailAdd);
    Procedures::add(QStringLiteral("hsp_BJKmFormCheck"), hsp_BJKmFormCheck);
    Procedures::add(QStringLiteral("Lsp_BrowBSJkDetailByGhs"), Lsp_BrowBSJkDetailByGhs);
    Procedures::add(QStringLiteral("SelBJkmSourceLines"), SelBJkmSourceLines);
    Procedures::add(QStringLiteral("SelBJkmBrowLines"), SelBJkmBrowLines);
    Procedures::add(QStringLiteral("LoadBJkmFormDetail"), LoadBJkmFormDetail);
    Procedures::add(QStringLiteral("Lsp_BrowBJForm"), Lsp_BrowBJForm);
    Procedures::add(QStringLiteral("Lsp_BrowBJKmForm"), Lsp_BrowBJKmForm);
}
