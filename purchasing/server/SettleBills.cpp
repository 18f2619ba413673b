/*
 * Reads receipts and returns into one Bill shape and writes settlements back to their rows. The
 * kind comes from the first two letters of the number and picks a set of table and column names,
 * which the queries are built from. Booking works on a Bill from load: book spreads an amount over
 * its lines and updates both the rows and the Bill in memory, and closeIfDone then judges the
 * header from those updated lines. No transaction is opened or committed here, so the caller's
 * transaction must hold the steps together.
 */
#include "SettleBills.h"
#include "DbError.h"

#include <map>

namespace SettleBills {
namespace {
// The two source kinds differ only in their table and column names.
struct Tables {
    // `head` and `detail` are tables, the rest are columns. `price` and `qty` are multiplied for a
    // line's amount, while `money` is the header's own total.
    QString head, headNo, money, detail, detailNo, price, qty;
};

// Everything but "TH" gets the receipt tables, even an empty kind, so callers must sort out
// unknown numbers first.
const Tables &tablesOf(const QString &kind)
{
    static const Tables jh{QStringLiteral("JHForm"), QStringLiteral("JHFormNO"), QStringLiteral("JHMoney"),
                           QStringLiteral("JHFormDetail"), QStringLiteral("JHFormNo"), QStringLiteral("JHPrice"),
                           QStringLiteral("Quantity")};
    static const Tables th{QStringLiteral("THForm"), QStringLiteral("THFormNO"), QStringLiteral("THMoney"),
                           QStringLiteral("THFormDetail"), QStringLiteral("THFormNo"), QStringLiteral("THPrice"),
                           QStringLiteral("THQuan")};
    return kind == QLatin1String("TH") ? th : jh;
}

// The amount the receipt or return booked for the line: the one line rule.
Money lineAmount(const QVariant &price, const QVariant &qty)
{
    return Money::lineAmount(Money::fromStored(price), Money::fromStored(qty));
}

QString selectFor(const Tables &t)
{
    // The LEFT JOIN keeps a bill without lines as one row whose line columns are null. Both tables
    // have a `jkover`, hence the alias `headover` for the header's. The text ends in a space
    // because callers append their WHERE directly.
    return QStringLiteral("SELECT F.%1 AS FormNo, F.GHSID, F.CheckerID, F.jkover AS headover, F.CreateDate, F.Memo, "
                          "F.%2 AS FormMoney, D.DetailID, D.MediID, D.BatchNo, D.%3 AS Price, D.%4 AS Qty, "
                          "D.settlemoney, D.jkover "
                          "FROM %5 F LEFT JOIN %6 D ON D.%7 = F.%1 ")
        .arg(t.headNo, t.money, t.price, t.qty, t.head, t.detail, t.detailNo);
}

// Rows ordered by bill and line into bills.
std::vector<Bill> collect(const RowSet &rs, bool isReturn)
{
    std::vector<Bill> out;
    for (int i = 0; i < rs.count(); ++i) {
        const QString no = rs.text(i, QStringLiteral("FormNo"));
        // Only the last bill is compared, so rows of one bill must arrive next to each other;
        // otherwise it would be split into several.
        if (out.empty() || out.back().formNo != no) {
            Bill b;
            b.exists = true;
            b.isReturn = isReturn;
            b.formNo = no;
            b.ghsId = rs.text(i, QStringLiteral("GHSID")).trimmed();
            b.checked = !rs.text(i, QStringLiteral("CheckerID")).trimmed().isEmpty();
            b.jkover = rs.value(i, QStringLiteral("headover")).toInt();
            b.created = rs.value(i, QStringLiteral("CreateDate")).toDateTime();
            b.memo = rs.text(i, QStringLiteral("Memo"));
            b.formMoney = Money::fromStored(rs.value(i, QStringLiteral("FormMoney"))).rounded(2);
            out.push_back(b);
        }
        // A null DetailID is the row of a bill without lines: the bill stays, with `lines` empty.
        if (rs.value(i, QStringLiteral("DetailID")).isNull())
            continue;
        Line l;
        l.detailId = rs.value(i, QStringLiteral("DetailID")).toLongLong();
        l.mediId = rs.text(i, QStringLiteral("MediID"));
        l.batchNo = rs.text(i, QStringLiteral("BatchNo"));
        l.amount = lineAmount(rs.value(i, QStringLiteral("Price")), rs.value(i, QStringLiteral("Qty")));
        l.settled = Money::fromStored(rs.value(i, QStringLiteral("settlemoney")));
        l.jkover = rs.value(i, QStringLiteral("jkover")).toInt();
        out.back().lines.push_back(l);
    }
    return out;
}
}

// Sums the lines rather than using `formMoney`. With one line of 100 settled for 30 and another of
// 50 marked settled, the result is 70.
Money Bill::open() const
{
    Money sum;
    if (jkover == 1)
        return sum;
    for (const Line &l : lines)
        sum += l.open();
    return sum;
}

QString kindOf(const QString &formNo)
{
    const QString k = formNo.trimmed().left(2);
    return (k == QLatin1String("JH") || k == QLatin1String("TH")) ? k : QString();
}

Bill load(Connection &c, const QString &formNo, bool lock)
{
    const QString kind = kindOf(formNo);
    if (kind.isEmpty())
        return Bill();
    const Tables &t = tablesOf(kind);
    // The header is locked before the lines; code locking the same rows should keep that order to
    // avoid deadlocks. The results are dropped, because the values are read by the query below,
    // once the locks are held.
    if (lock) {
        // Lock the header and lines before they are read for booking.
        c.query(QStringLiteral("SELECT %1 FROM %2 WHERE %1 = ?").arg(t.headNo, t.head) + Dialect::forUpdate(c.engine()),
                {formNo.trimmed()});
        c.query(QStringLiteral("SELECT DetailID FROM %1 WHERE %2 = ?").arg(t.detail, t.detailNo)
                    + Dialect::forUpdate(c.engine()),
                {formNo.trimmed()});
    }
    const RowSet rs = c.query(selectFor(t) + QStringLiteral("WHERE F.%1 = ? ORDER BY D.DetailID").arg(t.headNo),
                              {formNo.trimmed()});
    std::vector<Bill> bills = collect(rs, kind == QLatin1String("TH"));
    // A number of unknown kind or without a header row yields a default Bill, so callers test
    // `exists`.
    return bills.empty() ? Bill() : bills.front();
}

std::vector<Bill> openBills(Connection &c, const QString &ghsId, const QString &formNo)
{
    std::vector<Bill> out;
    for (const char *const k : {"JH", "TH"}) {
        const QString kind = QString::fromLatin1(k);
        // A given number is looked up only in its own kind's tables; one that is neither "JH" nor
        // "TH" skips both rounds and gives an empty list.
        if (!formNo.isEmpty() && kindOf(formNo) != kind)
            continue;
        const Tables &t = tablesOf(kind);
        QString where = QStringLiteral("WHERE F.CheckerID <> '' AND F.jkover <> 1 ");
        QVariantList args;
        if (!ghsId.isEmpty()) {
            where += QStringLiteral("AND F.GHSID = ? ");
            args << ghsId;
        }
        if (!formNo.isEmpty()) {
            where += QStringLiteral("AND F.%1 = ? ").arg(t.headNo);
            args << formNo;
        }
        const RowSet rs = c.query(selectFor(t) + where + QStringLiteral("ORDER BY F.%1, D.DetailID").arg(t.headNo), args);
        // The SQL filter sees only the header's flag. A bill not yet marked but with nothing open
        // on its lines, or with no lines at all, is dropped here.
        for (Bill &b : collect(rs, kind == QLatin1String("TH")))
            if (!b.open().isZero())
                out.push_back(std::move(b));
    }
    // Orders both kinds together by number, which puts "JH" bills ahead of "TH" bills.
    std::sort(out.begin(), out.end(), [](const Bill &a, const Bill &b) { return a.formNo < b.formNo; });
    return out;
}

// Example: open lines of 60 and 50 with 80 to book. The first takes 60 and is marked settled, the
// second takes 20 and keeps 30 open, unless `closeAll` marks it too. The indexes are not checked
// and must be valid for `bill.lines`.
void book(Connection &c, Bill &bill, const std::vector<int> &lines, Money settled, bool closeAll)
{
    const Tables &t = tablesOf(bill.isReturn ? QStringLiteral("TH") : QStringLiteral("JH"));
    Money left = settled;
    for (int i : lines) {
        // A reference, so the new amounts and flags stay in the caller's bill for closeIfDone.
        Line &l = bill.lines[i];
        if (l.jkover == 1)
            continue;
        const Money take = std::min(l.open(), left);
        left -= take;
        l.settled += take;
        if (closeAll || l.amount - l.settled <= Money())
            l.jkover = 1;
        c.exec(QStringLiteral("UPDATE %1 SET settlemoney = ?, jkover = ? WHERE DetailID = ?").arg(t.detail),
               {l.settled.toStored(), l.jkover, l.detailId});
    }
    // Booking 120 on those lines would leave 10 over and end here. The line updates have already
    // run by then, so the caller must roll back.
    if (!left.isZero())
        throw DbError(QStringLiteral("单据‘%1’结款金额大于应结金额！！").arg(bill.formNo));
    // The header grows by the full amount, which equals what the lines took because nothing is
    // left over.
    c.exec(QStringLiteral("UPDATE %1 SET settlemoney = settlemoney + ? WHERE %2 = ?").arg(t.head, t.headNo),
           {settled.toStored(), bill.formNo});
}

void closeIfDone(Connection &c, const Bill &bill, bool force)
{
    bool done = force;
    if (!done) {
        // A bill without lines counts as done. `force` skips the test and marks the header alone;
        // the lines' own flags are not touched.
        done = true;
        for (const Line &l : bill.lines)
            if (l.jkover != 1 && !l.open().isZero())
                done = false;
    }
    if (!done)
        return;
    const Tables &t = tablesOf(bill.isReturn ? QStringLiteral("TH") : QStringLiteral("JH"));
    c.exec(QStringLiteral("UPDATE %1 SET jkover = 1 WHERE %2 = ?").arg(t.head, t.headNo), {bill.formNo});
}

void bookSupplier(Connection &c, const QString &ghsId, Money settleSigned, Money eraseSigned)
{
    // Adds to the stored sums instead of writing totals computed beforehand, so earlier bookings
    // are kept. Settling 50 of a return is passed as -50 and lowers SettleMoney.
    c.exec(QStringLiteral("UPDATE GHS SET SettleMoney = SettleMoney + ?, EraseMoney = EraseMoney + ? WHERE GHSID = ?"),
           {settleSigned.toStored(), eraseSigned.toStored(), ghsId});
}
}
