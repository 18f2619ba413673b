/*
 * Books what is paid and written off on settlement bills against a partner's source bills, whole
 * bills at a time or drug by drug. The first two letters of a source number choose its tables;
 * load reads header and lines into a Bill, checkAmounts compares the payment with what is open,
 * book spreads it over the lines, closeIfDone closes the header and bookPartner moves the
 * partner's totals. Within these steps a return's amounts are positive and get their minus in the
 * totals. The other functions create, lock, stamp, sum and list the settlement tables.
 */
#include "SettleBills.h"
#include "DbError.h"

#include <map>

namespace SettleBills {
namespace {
// The source kinds differ only in their table and column names. A client's
// bill lines keep their amount (`amount`); a supplier's are priced here.
struct Tables {
    // An empty `amount` means the lines are priced from price and quantity; an empty `room` means
    // no room column is read.
    QString head, headNo, money, detail, detailNo, price, qty, partner, amount, room;
};

const Tables &tablesOf(const QString &kind)
{
    static const Tables jh{QStringLiteral("JHForm"), QStringLiteral("JHFormNO"), QStringLiteral("JHMoney"),
                           QStringLiteral("JHFormDetail"), QStringLiteral("JHFormNo"), QStringLiteral("JHPrice"),
                           QStringLiteral("Quantity"), QStringLiteral("GHSID"), QString(), QString()};
    static const Tables th{QStringLiteral("THForm"), QStringLiteral("THFormNO"), QStringLiteral("THMoney"),
                           QStringLiteral("THFormDetail"), QStringLiteral("THFormNo"), QStringLiteral("THPrice"),
                           QStringLiteral("THQuan"), QStringLiteral("GHSID"), QString(), QString()};
    static const Tables bs{QStringLiteral("BSForm"), QStringLiteral("BSFormNO"), QStringLiteral("SaleMoney"),
                           QStringLiteral("BSFormDetail"), QStringLiteral("BSFormNO"), QStringLiteral("BatchPrice"),
                           QStringLiteral("Quantity"), QStringLiteral("ClientID"), QStringLiteral("Amount"),
                           QStringLiteral("stockid")};
    static const Tables bt{QStringLiteral("BTForm"), QStringLiteral("BTFormNO"), QStringLiteral("THMoney"),
                           QStringLiteral("BTFormDetail"), QStringLiteral("BTFormNO"), QStringLiteral("THPrice"),
                           QStringLiteral("THQuantity"), QStringLiteral("ClientID"), QStringLiteral("THMoney"),
                           QStringLiteral("thstockid")};
    if (kind == QLatin1String("TH"))
        return th;
    if (kind == QLatin1String("BS"))
        return bs;
    if (kind == QLatin1String("BT"))
        return bt;
    // Any other text, an empty kind too, ends at the receipt tables, so a caller has to rule out a
    // wrong number with kindOf first.
    return jh;
}

bool isReturnKind(const QString &kind)
{
    return kind == QLatin1String("TH") || kind == QLatin1String("BT");
}

QString partnerWord(Partner p)
{
    return p == Partner::Client ? QStringLiteral("批发客户") : QStringLiteral("供货商");
}

// The amount the receipt or return booked for the line: the one line rule.
Money lineAmount(const QVariant &price, const QVariant &qty)
{
    // The quantity is stored as a count of 1/10000 just like the price, so both go through
    // fromStored: a stored price of 125000 is 12.50 and a stored quantity of 30000 is 3.
    return Money::lineAmount(Money::fromStored(price), Money::fromStored(qty));
}

// The alias headover keeps the header's flag apart from the line's own jkover. Kinds without an
// amount or room column select a constant under the same alias, so collect reads the same names
// for all four kinds. The caller appends WHERE and an order by bill and line.
QString selectFor(const Tables &t)
{
    return QStringLiteral("SELECT F.%1 AS FormNo, F.%8 AS PartnerID, F.CheckerID, F.jkover AS headover, F.CreateDate, "
                          "F.Memo, F.%2 AS FormMoney, D.DetailID, D.MediID, D.BatchNo, D.%3 AS Price, D.%4 AS Qty, "
                          "%9 AS Amt, %10 AS Room, D.settlemoney, D.jkover "
                          "FROM %5 F LEFT JOIN %6 D ON D.%7 = F.%1 ")
        .arg(t.headNo, t.money, t.price, t.qty, t.head, t.detail, t.detailNo, t.partner,
             t.amount.isEmpty() ? QStringLiteral("0") : QStringLiteral("D.") + t.amount,
             t.room.isEmpty() ? QStringLiteral("''") : QStringLiteral("D.") + t.room);
}

// Rows ordered by bill and line into bills.
std::vector<Bill> collect(const RowSet &rs, const QString &kind, Partner partner)
{
    const bool isReturn = isReturnKind(kind);
    const bool storedAmount = !tablesOf(kind).amount.isEmpty();
    std::vector<Bill> out;
    for (int i = 0; i < rs.count(); ++i) {
        const QString no = rs.text(i, QStringLiteral("FormNo"));
        // Only the last bill is compared, so the rows of one bill must stand together; out of
        // order, one bill would be split into several.
        if (out.empty() || out.back().formNo != no) {
            Bill b;
            b.exists = true;
            b.isReturn = isReturn;
            b.partner = partner;
            b.formNo = no;
            b.partnerId = rs.text(i, QStringLiteral("PartnerID")).trimmed();
            b.checked = !rs.text(i, QStringLiteral("CheckerID")).trimmed().isEmpty();
            b.jkover = rs.value(i, QStringLiteral("headover")).toInt();
            b.created = rs.value(i, QStringLiteral("CreateDate")).toDateTime();
            b.memo = rs.text(i, QStringLiteral("Memo"));
            b.formMoney = Money::fromStored(rs.value(i, QStringLiteral("FormMoney"))).rounded(2);
            out.push_back(b);
        }
        // The LEFT JOIN returns a header without lines as one row whose line columns are null; it
        // stays in the result as a bill with no lines.
        if (rs.value(i, QStringLiteral("DetailID")).isNull())
            continue;
        Line l;
        l.detailId = rs.value(i, QStringLiteral("DetailID")).toLongLong();
        l.mediId = rs.text(i, QStringLiteral("MediID"));
        l.batchNo = rs.text(i, QStringLiteral("BatchNo"));
        l.room = rs.text(i, QStringLiteral("Room")).trimmed();
        // For a supplier's bill Amt is just the constant 0, so the amount has to be worked out
        // from price and quantity.
        l.amount = storedAmount ? Money::fromStored(rs.value(i, QStringLiteral("Amt")))
                                : lineAmount(rs.value(i, QStringLiteral("Price")), rs.value(i, QStringLiteral("Qty")));
        l.settled = Money::fromStored(rs.value(i, QStringLiteral("settlemoney")));
        l.jkover = rs.value(i, QStringLiteral("jkover")).toInt();
        out.back().lines.push_back(l);
    }
    return out;
}
}

// A closed header has nothing open, whatever its lines add up to: a bill of 100 closed with 98
// paid and 2 written off holds 98 as settled, and the missing 2 must not be asked for again.
Money Bill::open() const
{
    Money sum;
    if (jkover == 1)
        return sum;
    for (const Line &l : lines)
        sum += l.open();
    return sum;
}

// Gives the kind only when it belongs to that side, so a JH number asked for as a client's yields
// an empty string. Letter case counts: "bs" is not recognised.
QString kindOf(const QString &formNo, Partner partner)
{
    const QString k = formNo.trimmed().left(2);
    if (partner == Partner::Client)
        return (k == QLatin1String("BS") || k == QLatin1String("BT")) ? k : QString();
    return (k == QLatin1String("JH") || k == QLatin1String("TH")) ? k : QString();
}

// A number of the wrong kind, or one not in the table, yields a default Bill, which sourceBill
// tells apart by `exists`. Row locks last until the transaction ends, so a locking load belongs in
// the same transaction as the booking.
Bill load(Connection &c, const QString &formNo, bool lock, Partner partner)
{
    const QString kind = kindOf(formNo, partner);
    if (kind.isEmpty())
        return Bill();
    const Tables &t = tablesOf(kind);
    if (lock) {
        // Lock the header and lines before they are read for booking.
        c.query(QStringLiteral("SELECT %1 FROM %2 WHERE %1 = ?").arg(t.headNo, t.head) + Dialect::forUpdate(c.engine()),
                {formNo.trimmed()});
        c.query(QStringLiteral("SELECT DetailID FROM %1 WHERE %2 = ?").arg(t.detail, t.detailNo)
                    + Dialect::forUpdate(c.engine()),
                {formNo.trimmed()});
    }
    // Read after the locks are held, so the amounts include what a settlement that held these rows
    // before has booked.
    const RowSet rs = c.query(selectFor(t) + QStringLiteral("WHERE F.%1 = ? ORDER BY D.DetailID").arg(t.headNo),
                              {formNo.trimmed()});
    std::vector<Bill> bills = collect(rs, kind, partner);
    return bills.empty() ? Bill() : bills.front();
}

// An empty partnerId or formNo leaves that filter out. Each side has two kinds, one of them the
// returns, read by separate queries; a given number skips the kind it does not belong to.
std::vector<Bill> openBills(Connection &c, const QString &partnerId, const QString &formNo, Partner partner)
{
    std::vector<Bill> out;
    const bool client = partner == Partner::Client;
    for (const char *const k : {client ? "BS" : "JH", client ? "BT" : "TH"}) {
        const QString kind = QString::fromLatin1(k);
        if (!formNo.isEmpty() && kindOf(formNo, partner) != kind)
            continue;
        const Tables &t = tablesOf(kind);
        QString where = QStringLiteral("WHERE F.CheckerID <> '' AND F.jkover <> 1 ");
        QVariantList args;
        if (!partnerId.isEmpty()) {
            where += QStringLiteral("AND F.%1 = ? ").arg(t.partner);
            args << partnerId;
        }
        if (!formNo.isEmpty()) {
            where += QStringLiteral("AND F.%1 = ? ").arg(t.headNo);
            args << formNo;
        }
        const RowSet rs = c.query(selectFor(t) + where + QStringLiteral("ORDER BY F.%1, D.DetailID").arg(t.headNo), args);
        // A header that is not flagged closed may still have lines that add up to nothing open;
        // such a bill is dropped from the list.
        for (Bill &b : collect(rs, kind, partner))
            if (!b.open().isZero())
                out.push_back(std::move(b));
    }
    std::sort(out.begin(), out.end(), [](const Bill &a, const Bill &b) { return a.formNo < b.formNo; });
    return out;
}

// `lines` holds indexes into bill.lines, and the payment fills them in that order. Both the Bill
// and the tables are changed, so a later call on the same Bill starts from what is still open.
// Paying 70 on lines of 60 and 40 puts 60 on the first and 10 on the second, which keeps 30 open.
void book(Connection &c, Bill &bill, const std::vector<int> &lines, Money settled, bool closeAll)
{
    const Tables &t = tablesOf(kindOf(bill.formNo, bill.partner));
    Money left = settled;
    for (int i : lines) {
        Line &l = bill.lines[i];
        if (l.jkover == 1)
            continue;
        const Money take = std::min(l.open(), left);
        left -= take;
        l.settled += take;
        // closeAll also closes a line that is not fully paid, which is how a write-off ends: on
        // lines of 60 and 40 with 98 paid and 2 written off, the second line keeps 38 as settled
        // but gets jkover 1.
        if (closeAll || l.amount - l.settled <= Money())
            l.jkover = 1;
        c.exec(QStringLiteral("UPDATE %1 SET settlemoney = ?, jkover = ? WHERE DetailID = ?").arg(t.detail),
               {l.settled.toStored(), l.jkover, l.detailId});
    }
    // Money left after the last line means that more was paid than these lines have open. The line
    // updates have already run by then, so a caller must not commit after this error.
    if (!left.isZero())
        throw DbError(QStringLiteral("单据‘%1’结款金额大于应结金额！！").arg(bill.formNo));
    // The Bill does not carry the header's settled total from earlier settlements, so the payment
    // is added to it in SQL instead of being written as a new value.
    c.exec(QStringLiteral("UPDATE %1 SET settlemoney = settlemoney + ? WHERE %2 = ?").arg(t.head, t.headNo),
           {settled.toStored(), bill.formNo});
}

// Without force it judges by the lines in memory, so it has to follow book on the same Bill. A
// bill without lines counts as done. The table alone is changed: bill.jkover keeps the value it
// was loaded with.
void closeIfDone(Connection &c, const Bill &bill, bool force)
{
    bool done = force;
    if (!done) {
        done = true;
        // The flag is tested before the amount because a written-off line is done although less
        // was settled than its amount.
        for (const Line &l : bill.lines)
            if (l.jkover != 1 && !l.open().isZero())
                done = false;
    }
    if (!done)
        return;
    const Tables &t = tablesOf(kindOf(bill.formNo, bill.partner));
    c.exec(QStringLiteral("UPDATE %1 SET jkover = 1 WHERE %2 = ?").arg(t.head, t.headNo), {bill.formNo});
}

// The amounts come signed, so a return lowers the partner's totals: settling a bill of 100
// together with a return of 30 raises SettleMoney by 70.
void bookPartner(Connection &c, Partner partner, const QString &partnerId, Money settleSigned, Money eraseSigned)
{
    c.exec(partner == Partner::Client
               ? QStringLiteral("UPDATE Client SET SettleMoney = SettleMoney + ?, EraseMoney = EraseMoney + ? WHERE ClientID = ?")
               : QStringLiteral("UPDATE GHS SET SettleMoney = SettleMoney + ?, EraseMoney = EraseMoney + ? WHERE GHSID = ?"),
           {settleSigned.toStored(), eraseSigned.toStored(), partnerId});
}

// Expects positive amounts, for returns too. With 100 due, 90 paid and nothing written off passes
// and leaves 10 open; 95 paid and 5 written off passes and closes the bill; 90 and 5 is refused,
// and so is 101.
void checkAmounts(const QString &formNo, Money settled, Money erase, Money due)
{
    if (settled < Money() || erase < Money())
        throw DbError(QStringLiteral("单据‘%1’结款金额无效！！").arg(formNo));
    if (settled + erase > due)
        throw DbError(QStringLiteral("单据‘%1’结款金额大于应结金额！！").arg(formNo));
    // A write-off settles the rest: with an amount still left open it would
    // be booked twice, once written off and once paid later.
    if (!erase.isZero() && settled + erase != due)
        throw DbError(QStringLiteral("单据‘%1’抹零后剩余金额应为0！！").arg(formNo));
}

// Refuses a settlement entered against an amount that has changed since, say a sent due of 100
// when 40 is left open. The comparison is exact, while the message shows both amounts to two
// decimals.
void requireSentDue(const QString &formNo, Money sentDue, Money due)
{
    if (sentDue != due)
        throw DbError(QStringLiteral("单据‘%1’应结金额%2与未结金额%3不符，请重新录入！！")
                          .arg(formNo, sentDue.toString(2), due.toString(2)));
}

// Lets a bill through once it exists, is checked and belongs to the partner, so the booking code
// need not ask again. The loaded partnerId is trimmed; the one passed in must be trimmed as well,
// or the comparison fails.
Bill sourceBill(Connection &c, const QString &formNo, const QString &partnerId, Partner partner, bool lock)
{
    Bill b = load(c, formNo, lock, partner);
    if (!b.exists)
        throw DbError(QStringLiteral("单据‘%1’不存在！！").arg(formNo));
    if (!b.checked)
        throw DbError(QStringLiteral("单据‘%1’没有复核，不能结款！！").arg(formNo));
    if (b.partnerId != partnerId)
        throw DbError(QStringLiteral("单据‘%1’不是此%2的单据！！").arg(formNo, partnerWord(partner)));
    return b;
}

// Settles whole source bills: each entry is spread over all lines of its bill. The totals come
// back signed, ready for bookPartner.
Totals settleByBill(Connection &c, const std::vector<ByBill> &lines, const QString &partnerId, Partner partner)
{
    QStringList sources;
    for (const ByBill &l : lines)
        sources << l.formNo.trimmed();
    // All sources are locked before the first booking, and in sorted order, so two settlements
    // that share bills ask for them in the same order. Otherwise one could hold bill A and wait
    // for B while the other holds B and waits for A. A bill named twice is locked once.
    sources.sort();
    sources.removeDuplicates();
    for (const QString &source : sources)
        load(c, source, true, partner);
    Totals out;
    for (const ByBill &l : lines) {
        // Loaded afresh for each entry, so it shows what an earlier entry of this run has booked
        // on the same bill.
        Bill bill = sourceBill(c, l.formNo.trimmed(), partnerId, partner);
        // The sign of the paid amount is dropped; whether it adds or takes away follows from the
        // kind of the bill alone.
        const Money settled = l.settled < Money() ? -l.settled : l.settled;
        // A sale's write-off is stored positive, a return's negative.
        const Money erase = bill.isReturn ? -l.eraseStored : l.eraseStored;
        const Money due = bill.open();
        checkAmounts(bill.formNo, settled, erase, due);
        std::vector<int> all;
        for (int k = 0; k < static_cast<int>(bill.lines.size()); ++k)
            all.push_back(k);
        // With 100 due, 100 paid closes the bill, and so does 98 paid with 2 written off; 60 paid
        // leaves 40 open.
        const bool closed = settled + erase == due;
        book(c, bill, all, settled, closed);
        closeIfDone(c, bill, closed);
        // A return gets its minus back here: its stored write-off of -2 was checked as 2 and
        // enters the total as -2 again.
        out.settleSigned += bill.isReturn ? -settled : settled;
        out.eraseSigned += bill.isReturn ? -erase : erase;
    }
    return out;
}

// A drug's batch may stand on several lines of the bill, so their open amounts are added up and
// their indexes appended to `group` for book. An empty room matches any room. mediId and batchNo
// are compared with trimmed text and must come trimmed.
Money openOfDrug(const Bill &bill, const QString &mediId, const QString &batchNo, const QString &room,
                 std::vector<int> *group)
{
    bool found = false;
    Money due;
    for (int k = 0; k < static_cast<int>(bill.lines.size()); ++k) {
        const Line &l = bill.lines[k];
        if (l.mediId.trimmed() == mediId && l.batchNo.trimmed() == batchNo && (room.isEmpty() || l.room == room)) {
            found = true;
            if (group)
                group->push_back(k);
            due += l.open();
        }
    }
    // Matching lines that have nothing left open are no error here and give zero; the error is for
    // no match at all or a closed bill.
    if (!found || bill.jkover == 1)
        throw DbError(QStringLiteral("单据‘%1’没有药品‘%2’的未结款明细！！").arg(bill.formNo, mediId));
    return due;
}

// The entries work on one Bill that book keeps current, so two entries for the same drug and batch
// draw on the same open amount: after 60 of 100 is booked, the second finds 40 due.
Totals settleByLine(Connection &c, Bill &bill, const std::vector<ByLine> &lines)
{
    Totals out;
    for (const ByLine &in : lines) {
        std::vector<int> group;
        const Money due = openOfDrug(bill, in.mediId, in.batchNo, in.room, &group);
        // Given with the source bill's sign: a return's amounts are negative.
        const Money settled = bill.isReturn ? -in.settled : in.settled;
        // Unlike in settleByBill, a wrong sign is not dropped: a positive amount on a return turns
        // negative here and checkAmounts refuses it.
        const Money erase = bill.isReturn ? -in.erase : in.erase;
        checkAmounts(bill.formNo, settled, erase, due);
        const bool closed = settled + erase == due;
        // The flag closes the lines of this drug alone; the bill's other lines keep what they have
        // open.
        book(c, bill, group, settled, closed);
        out.settleSigned += bill.isReturn ? -settled : settled;
        out.eraseSigned += bill.isReturn ? -erase : erase;
    }
    // Asked once after the last entry and without force, because one drug being paid does not mean
    // that the bill is: the lines decide.
    closeIfDone(c, bill, false);
    return out;
}

namespace {
// The settlement's header locked for the write: false when there is none;
// a checked one is refused.
bool lockUnchecked(Connection &c, const QString &table, const QString &noCol, const QString &checkerCol,
                   const QString &formNo)
{
    // The statement that reads the checker also locks the row, so the settlement cannot be checked
    // by someone else between this test and the write that follows.
    const RowSet rs = c.query(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(checkerCol, table, noCol)
                                  + Dialect::forUpdate(c.engine()),
                              {formNo});
    if (rs.isEmpty())
        return false;
    if (!rs.value(0, 0).toString().trimmed().isEmpty())
        throw DbError(QStringLiteral("结款单[%1]已经复核，不能再保存！").arg(formNo));
    return true;
}
}

// True means that the header exists and its old lines are deleted, so the caller updates it and
// writes the lines anew; false means that the caller has to insert it. newEdit 1 stands for a new
// settlement, whose number must still be free. The delete comes after the lock and the checker
// test, so a checked settlement keeps its lines.
bool prepareHeader(Connection &c, const QString &table, const QString &noCol, const QString &checkerCol,
                   const QString &detail, const QString &detailNo, const QString &formNo, int newEdit)
{
    if (!lockUnchecked(c, table, noCol, checkerCol, formNo))
        return false;
    if (newEdit == 1)
        throw DbError(QStringLiteral("结款单号[%1]已经存在。").arg(formNo));
    c.exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(detail, detailNo), {formNo});
    return true;
}

// For steps that need a header already saved and not yet checked; the row stays locked until the
// transaction ends.
void requireOpenHeader(Connection &c, const QString &table, const QString &noCol, const QString &checkerCol,
                       const QString &formNo)
{
    if (!lockUnchecked(c, table, noCol, checkerCol, formNo))
        throw DbError(QStringLiteral("结款单[%1]不存在。").arg(formNo));
}

// The test for an empty checker is part of the UPDATE, so of two users checking at the same time
// one changes the row and the other changes none. The lookup afterwards just decides which message
// fits: no such number, or already checked.
void stamp(Connection &c, const QString &table, const QString &noCol, const QString &checkerCol, const QString &dateCol,
           const QString &formNo, const QString &userId)
{
    if (userId.isEmpty())
        throw DbError(QStringLiteral("复核人不能为空。"));
    const int n = c.exec(QStringLiteral("UPDATE %1 SET %2 = ?, %3 = ? WHERE %4 = ? AND %2 = ''")
                             .arg(table, checkerCol, dateCol, noCol),
                         {userId, c.serverNow(), formNo});
    if (n == 1)
        return;
    if (!c.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %1 = ?").arg(noCol, table), {formNo}).isValid())
        throw DbError(QStringLiteral("结款单[%1]不存在。").arg(formNo));
    throw DbError(QStringLiteral("结款单[%1]已经复核！").arg(formNo));
}

// Columns are read by place, not by name: number, partner, due, settled, date and operator, then
// one for each further caption. The SQL must therefore select in that order, with at least six
// columns and no fewer than there are captions.
RowSet browseList(Connection &c, const QString &sql, const QStringList &captions)
{
    const RowSet rs = c.query(sql);
    // Amounts as Money: the list shows them with two decimals and sums them.
    auto money2 = [](const QVariant &stored) { return QVariant::fromValue(Money::fromStored(stored)); };
    QVector<QVector<QVariant>> rows;
    for (int i = 0; i < rs.count(); ++i) {
        QVector<QVariant> row{rs.value(i, 0), rs.value(i, 1), money2(rs.value(i, 2)), money2(rs.value(i, 3)),
                              rs.value(i, 4).toDateTime().toString(QStringLiteral("yyyy-MM-dd")), rs.value(i, 5)};
        for (int col = 6; col < captions.size(); ++col)
            row.push_back(rs.value(i, col));
        rows.push_back(row);
    }
    return RowSet(captions, rows);
}

// ---------------------------------------------------------------- a partner's settlement bills

QString tablesSql(const Settlements &s)
{
    const QString line = s.byLine;
    const QString partner = s.partnerColumn.toLower();
    // arg fills numbered places alone, so the marker %M passes through it and is replaced at the
    // end, giving headers and details the same four amount columns. {AUTOID} stays in the returned
    // text and has to be replaced before the script can run.
    QString sql = QStringLiteral(R"SQL(
CREATE TABLE %1 (
    %1NO VARCHAR(20) NOT NULL PRIMARY KEY,
    %2 VARCHAR(10) NOT NULL,
%M,
    CreateDate TIMESTAMP,
    Memo VARCHAR(255) NOT NULL DEFAULT '',
    UserID VARCHAR(4) NOT NULL DEFAULT '',
    CheckerID VARCHAR(4) NOT NULL DEFAULT '',
    CheckDate TIMESTAMP
);
CREATE INDEX IX_%1_%3 ON %1 (%2);
CREATE TABLE %1Detail (
    DetailID {AUTOID},
    %1No VARCHAR(20) NOT NULL,
    FormNo VARCHAR(20) NOT NULL,
%M
);
CREATE INDEX IX_%1Detail_No ON %1Detail (%1No);
CREATE INDEX IX_%1Detail_FormNo ON %1Detail (FormNo);
)SQL")
                      .arg(s.byBill, s.partnerColumn, s.indexSuffix);
    // A by-line settlement names its one source bill in the header, while the by-bill tables above
    // name a source bill on each detail row.
    sql += QStringLiteral(R"SQL(CREATE TABLE %1 (
    jkmformno VARCHAR(20) NOT NULL PRIMARY KEY,
    %2 VARCHAR(20) NOT NULL,
    %3 VARCHAR(10) NOT NULL,
%M,
    createdate TIMESTAMP,
    userid VARCHAR(4) NOT NULL DEFAULT '',
    checkerid VARCHAR(4) NOT NULL DEFAULT '',
    checkdate TIMESTAMP,
    memo VARCHAR(255) NOT NULL DEFAULT '',
    jkover SMALLINT NOT NULL DEFAULT 0
);
CREATE INDEX IX_%1_%4 ON %1 (%3);
CREATE TABLE %1detail (
    DetailID {AUTOID},
    jkmformno VARCHAR(20) NOT NULL,
    mediid VARCHAR(20) NOT NULL,
    batchno VARCHAR(20) NOT NULL DEFAULT '',
%5%M,
    jkover SMALLINT NOT NULL DEFAULT 0
);
CREATE INDEX IX_%1detail_No ON %1detail (jkmformno);
)SQL")
               .arg(line, s.sourceColumn, partner, s.indexSuffix.toLower(),
                    s.lineRooms ? QStringLiteral("    stockid VARCHAR(10) NOT NULL DEFAULT '',\n") : QString());
    if (s.lineRooms)
        sql += QStringLiteral("CREATE INDEX IX_%1detail_Medi ON %1detail (mediid);\n").arg(line);
    // Due, settled, left open and written off, as every settlement table keeps them.
    return sql.replace(QStringLiteral("%M"), QStringLiteral("    RestMoney BIGINT NOT NULL DEFAULT 0,\n"
                                                            "    SettleMoney BIGINT NOT NULL DEFAULT 0,\n"
                                                            "    LastMoney BIGINT NOT NULL DEFAULT 0,\n"
                                                            "    EraseMoney BIGINT NOT NULL DEFAULT 0"));
}

// Updates the header when prepareHeader finds one and inserts it otherwise. `firstColumns` are
// written on insert alone, so saving again leaves them as they were. `values` and `firstValues`
// must match their column lists in order and number.
void writeHeader(Connection &c, const QString &table, const QString &noCol, const QString &detail, const QString &no,
                 int newEdit, const QStringList &columns, const QVariantList &values, const QStringList &firstColumns,
                 const QVariantList &firstValues)
{
    QVariantList binds = values;
    if (prepareHeader(c, table, noCol, QStringLiteral("CheckerID"), detail, noCol, no, newEdit)) {
        binds << no;
        // The join puts " = ?, " between the names and the format adds the last " = ?": Memo and
        // UserID become "Memo = ?, UserID = ?". `columns` must not be empty.
        c.exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(table, columns.join(QStringLiteral(" = ?, ")), noCol),
               binds);
        return;
    }
    // The order of this list has to stay in step with the binds: the common columns, those for the
    // first save, then the number.
    const QStringList all = columns + firstColumns + QStringList{noCol};
    binds << firstValues << no;
    c.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
               .arg(table, all.join(QStringLiteral(", ")), QStringList(all.size(), QStringLiteral("?")).join(QStringLiteral(", "))),
           binds);
}

void sumByBillHeader(Connection &c, const Settlements &s, const QString &no)
{
    const RowSet rs = c.query(QStringLiteral("SELECT FormNo, RestMoney, SettleMoney, LastMoney, EraseMoney FROM %1Detail "
                                             "WHERE %1No = ?")
                                  .arg(s.byBill),
                              {no});
    Money rest, settle, last, erase;
    for (int i = 0; i < rs.count(); ++i) {
        // The due, settled and open amounts of a return are taken as positive in the detail rows,
        // so they are negated for the header: a bill of 100 and a return of 30 give 70.
        const int sign = isReturnKind(kindOf(rs.text(i, QStringLiteral("FormNo")), s.partner)) ? -1 : 1;
        rest += Money::fromStored(rs.value(i, QStringLiteral("RestMoney"))) * sign;
        settle += Money::fromStored(rs.value(i, QStringLiteral("SettleMoney"))) * sign;
        last += Money::fromStored(rs.value(i, QStringLiteral("LastMoney"))) * sign;
        // The write-off is stored with its sign, so turning it again would count it the wrong way:
        // 2 on a sale and -1 on a return make 1.
        erase += Money::fromStored(rs.value(i, QStringLiteral("EraseMoney")));
    }
    c.exec(QStringLiteral("UPDATE %1 SET RestMoney = ?, SettleMoney = ?, LastMoney = ?, EraseMoney = ? WHERE %1NO = ?").arg(s.byBill),
           {rest.toStored(), settle.toStored(), last.toStored(), erase.toStored(), no});
}

// The lines belong to one source bill and carry its sign already, so a plain SUM is enough.
// COALESCE gives zero when there are no lines, as the header columns do not accept null.
void sumByLineHeader(Connection &c, const Settlements &s, const QString &no)
{
    QStringList sums;
    for (const char *col : {"RestMoney", "SettleMoney", "LastMoney", "EraseMoney"})
        sums << QStringLiteral("%1 = (SELECT COALESCE(SUM(D.%1), 0) FROM %2detail D WHERE D.jkmformno = %2.jkmformno)")
                    .arg(QLatin1String(col), s.byLine);
    c.exec(QStringLiteral("UPDATE %1 SET %2 WHERE jkmformno = ?").arg(s.byLine, sums.join(QStringLiteral(", "))), {no});
}

// Counts the rows already written, so it has to run before the new line is inserted; afterwards it
// would find that line itself.
void requireBillOnce(Connection &c, const Settlements &s, const QString &no, const QString &formNo)
{
    if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1Detail WHERE %1No = ? AND FormNo = ?").arg(s.byBill), {no, formNo}).toInt() > 0)
        throw DbError(QStringLiteral("单据‘%1’重复结款！！").arg(formNo));
}

// Where the settlement keeps rooms, the room is part of the key, so the same batch from two rooms
// may be settled on two lines. This too must run before the insert.
void requireDrugLineOnce(Connection &c, const Settlements &s, const QString &no, const QString &mediId,
                         const QString &batchNo, const QString &room)
{
    QString sql = QStringLiteral("SELECT COUNT(*) FROM %1detail WHERE jkmformno = ? AND mediid = ? AND batchno = ?").arg(s.byLine);
    QVariantList values{no, mediId, batchNo};
    if (s.lineRooms) {
        sql += QStringLiteral(" AND stockid = ?");
        values << room;
    }
    if (c.scalar(sql, values).toInt() > 0)
        throw DbError(QStringLiteral("药品‘%1’重复结款！！").arg(mediId));
}

// The stamp comes first: it refuses a missing or already checked settlement before any money is
// booked, so the same settlement is not booked twice. An error after it must undo the whole
// transaction, or the settlement would stay checked without its bookings.
void checkByBill(Connection &c, const Settlements &s, const QString &no, const QString &userId)
{
    const QString noCol = s.byBill + QStringLiteral("NO");
    stamp(c, s.byBill, noCol, QStringLiteral("CheckerID"), QStringLiteral("CheckDate"), no, userId);
    const QString partnerId =
        c.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(s.partnerColumn, s.byBill, noCol), {no}).toString().trimmed();
    const RowSet lines = c.query(QStringLiteral("SELECT FormNo, SettleMoney, EraseMoney FROM %1Detail WHERE %2 = ? "
                                                "ORDER BY DetailID")
                                     .arg(s.byBill, noCol),
                                 {no});
    if (lines.isEmpty())
        throw DbError(QStringLiteral("结款单[%1]没有明细。").arg(no));
    std::vector<ByBill> byBill;
    for (int i = 0; i < lines.count(); ++i)
        byBill.push_back({lines.text(i, QStringLiteral("FormNo")).trimmed(),
                          Money::fromStored(lines.value(i, QStringLiteral("SettleMoney"))),
                          Money::fromStored(lines.value(i, QStringLiteral("EraseMoney")))});
    const Totals totals = settleByBill(c, byBill, partnerId, s.partner);
    bookPartner(c, s.partner, partnerId, totals.settleSigned, totals.eraseSigned);
}

// Books the lines of a saved by-line settlement on its one source bill and then on the partner.
// Unlike checkByBill it leaves the stamp to the caller. The returned Bill shows its lines as they
// are after booking, but the header flag as it was loaded.
Bill bookByLine(Connection &c, const Settlements &s, const QString &no, const QString &sourceNo, const QString &partnerId,
                const std::function<void(const Bill &, const ByLine &)> &each)
{
    Bill bill = sourceBill(c, sourceNo, partnerId, s.partner);
    const RowSet lines = c.query(QStringLiteral("SELECT mediid, batchno, %1 AS room, settlemoney, erasemoney FROM %2detail "
                                                "WHERE jkmformno = ? ORDER BY DetailID")
                                     .arg(s.lineRooms ? QStringLiteral("stockid") : QStringLiteral("''"), s.byLine),
                                 {no});
    if (lines.isEmpty())
        throw DbError(QStringLiteral("结款单[%1]没有明细。").arg(no));
    std::vector<ByLine> byLine;
    for (int i = 0; i < lines.count(); ++i) {
        byLine.push_back({lines.text(i, QStringLiteral("mediid")).trimmed(), lines.text(i, QStringLiteral("batchno")).trimmed(),
                          lines.text(i, QStringLiteral("room")).trimmed(),
                          Money::fromStored(lines.value(i, QStringLiteral("settlemoney"))),
                          Money::fromStored(lines.value(i, QStringLiteral("erasemoney")))});
        // Called for the lines while they are read, before the first booking, so the callback sees
        // the bill as loaded and an error thrown from it comes before any amount has changed.
        if (each)
            each(bill, byLine.back());
    }
    const Totals totals = settleByLine(c, bill, byLine);
    bookPartner(c, s.partner, partnerId, totals.settleSigned, totals.eraseSigned);
    return bill;
}

// openBills takes an empty partner as no filter, so that case is caught here: without a partner
// the list is empty instead of showing the open bills of all partners.
RowSet openBillRows(Connection &c, const QString &partnerId, Partner partner)
{
    QVector<QVector<QVariant>> rows;
    if (!partnerId.isEmpty())
        for (const Bill &b : openBills(c, partnerId, QString(), partner))
            rows.push_back({b.formNo, b.created.isValid() ? QVariant(b.created) : QVariant(), b.memo});
    return RowSet({QStringLiteral("FormNo"), QStringLiteral("CreateDate"), QStringLiteral("Memo")}, rows);
}

// Factory and unit come back as code and name joined by a dash, the form that byLinePrintRows cuts
// apart again. An unknown drug leaves name, spec and factory unset, and an unknown unit still
// gives its code and the dash. COALESCE is needed because one null part would make the whole
// joined text null.
DrugNames namesOf(Connection &c, const QString &mediId, const QString &unitId)
{
    DrugNames n;
    const RowSet rs = c.query(QStringLiteral("SELECT M.MediName, M.Spec, TRIM(COALESCE(F.FactoryID, '')) || '-' || "
                                             "TRIM(COALESCE(F.FactoryName, '')) AS Factory FROM MediInfo M "
                                             "LEFT JOIN Factory F ON F.FactoryID = M.FactID WHERE M.MediID = ?"),
                              {mediId});
    if (!rs.isEmpty()) {
        n.name = rs.text(0, QStringLiteral("MediName"));
        n.spec = rs.text(0, QStringLiteral("Spec"));
        n.factory = rs.text(0, QStringLiteral("Factory"));
    }
    const QVariant unit = c.scalar(QStringLiteral("SELECT UnitName FROM MediUnit WHERE UnitID = ?"), {unitId});
    n.unit = unitId + QStringLiteral("-") + unit.toString();
    return n;
}

// Cells and captions are matched by place, so a change to one list needs the same change in the
// other. Factory and unit print what follows the first dash: "A1-North-East" becomes "North-East",
// and a text without a dash prints empty.
RowSet byLinePrintRows(const RowSet &rs, const QString &amountCaption)
{
    // A price to three places, or to the fourth when it has one.
    const auto priceText = [](Money p) { return p.toString(p.rounded(3) == p ? 3 : 4); };
    QVector<QVector<QVariant>> rows;
    for (int i = 0; i < rs.count(); ++i) {
        auto m = [&](const char *col) { return Money::fromStored(rs.value(i, QString::fromLatin1(col))); };
        auto fen = [&](const char *col) { return m(col).toString(2); };
        rows.push_back({rs.text(i, QStringLiteral("mediid")), rs.text(i, QStringLiteral("mediname")),
                        rs.text(i, QStringLiteral("spec")), rs.text(i, QStringLiteral("factory")).section(QLatin1Char('-'), 1),
                        rs.text(i, QStringLiteral("unit")).section(QLatin1Char('-'), 1), m("quantity").toPlainString(),
                        priceText(m("price")), fen("formmoney"), rs.text(i, QStringLiteral("batchno")), fen("restmoney"),
                        fen("settlemoney"), fen("lastmoney"), fen("erasemoney")});
    }
    return RowSet({QStringLiteral("药品编码"), QStringLiteral("药品名称"), QStringLiteral("规格"), QStringLiteral("生产厂家"),
                   QStringLiteral("单位"), QStringLiteral("数量"), QStringLiteral("价格"), amountCaption, QStringLiteral("批号"),
                   QStringLiteral("应结金额"), QStringLiteral("结款金额"), QStringLiteral("剩余金额"), QStringLiteral("抹零金额")},
                  rows);
}

// The browse columns: number, partner, due, settled, date, operator, then
// the source bill of a by-line settlement.
static RowSet browseOf(Connection &c, const Settlements &s, bool byLine, const QString &partnerCaption,
                const QString &sourceCaption)
{
    QStringList captions{QStringLiteral("单据号"), partnerCaption, QStringLiteral("应结金额"), QStringLiteral("结款金额"),
                         QStringLiteral("日期"), QStringLiteral("操作员")};
    const QString table = byLine ? s.byLine : s.byBill;
    const QString no = byLine ? QStringLiteral("jkmformno") : s.byBill + QStringLiteral("NO");
    QString source;
    if (byLine) {
        // Caption and SQL column are added together, because browseList reads as many columns as
        // there are captions.
        captions << sourceCaption;
        source = QStringLiteral(", F.") + s.sourceColumn;
    }
    // The partner column must have the same name in both tables, as one placeholder serves both
    // sides of the join. The LEFT JOIN keeps a settlement in the list even when its partner record
    // is gone.
    return browseList(c,
                      QStringLiteral("SELECT F.%1, G.%2, F.RestMoney, F.SettleMoney, F.CreateDate, F.UserID%3 FROM %4 F "
                                     "LEFT JOIN %5 G ON G.%6 = F.%6 ORDER BY F.CreateDate DESC, F.%1 DESC")
                          .arg(no, s.partnerName, source, table, s.partnerTable, s.partnerColumn),
                      captions);
}

RowSet browseByBill(Connection &c, const Settlements &s, const QString &partnerCaption)
{
    return browseOf(c, s, false, partnerCaption, QString());
}

RowSet browseByLine(Connection &c, const Settlements &s, const QString &partnerCaption, const QString &sourceCaption)
{
    return browseOf(c, s, true, partnerCaption, sourceCaption);
}
}
