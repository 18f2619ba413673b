#pragma once
// The bills a settlement pays, as the settlements see them: the supplier's
// receipts ("JH") and returns ("TH"), the client's wholesale sales ("BS") and
// returns ("BT"). Per line the amount and what is settled of it, per bill the
// open amount. Amounts here are positive for both directions; the callers
// give returns their minus sign.
//
// Both partners' settlements share the booking, the amount checks and the
// locking in number order below, so a supplier and a client are settled by
// the same rules.
#include "Connection.h"
#include "Money.h"

#include <QDateTime>
#include <functional>
#include <vector>

namespace SettleBills {

enum class Partner { Supplier, Client };

struct Line {
    qlonglong detailId = 0;
    QString mediId;
    QString batchNo;
    QString room;    // the line's stock room (client bills; empty for a supplier's)
    Money amount;    // the line's amount, in fen as the partner is paid
    Money settled;   // settlemoney
    int jkover = 0;
    Money open() const { return jkover == 1 ? Money() : amount - settled; }
};

struct Bill {
    bool exists = false;
    bool isReturn = false;
    bool checked = false;
    int jkover = 0;
    Partner partner = Partner::Supplier;
    QString formNo;
    QString partnerId;   // GHSID or ClientID
    QString memo;
    QDateTime created;
    Money formMoney;   // the bill's amount
    std::vector<Line> lines;
    // Open amount: nothing once the bill is marked settled.
    Money open() const;
};

// The bill kind as stored, upper case ("JH"/"TH" of a supplier, "BS"/"BT"
// of a client); empty for a number of any other kind.
QString kindOf(const QString &formNo, Partner partner = Partner::Supplier);
// Reads one bill with its lines (locked for the check when `lock`).
Bill load(Connection &c, const QString &formNo, bool lock, Partner partner = Partner::Supplier);
// The checked, unsettled bills with an open amount: of one partner, or the
// one number, or all when both are empty.
std::vector<Bill> openBills(Connection &c, const QString &partnerId, const QString &formNo,
                            Partner partner = Partner::Supplier);

// Books `settled` (positive) onto `lines` (indexes into bill.lines) in their
// order, each line taking at most its open amount; a line left with nothing
// open is marked settled, and so is every line of the group when
// `closeAll`. Writes the lines and the bill's own settled sum.
void book(Connection &c, Bill &bill, const std::vector<int> &lines, Money settled, bool closeAll);
// Marks the bill settled when none of its lines is open any more, or when `force`.
void closeIfDone(Connection &c, const Bill &bill, bool force);
// The partner's balance: settled and written off, signed (a return negative).
void bookPartner(Connection &c, Partner partner, const QString &partnerId, Money settleSigned, Money eraseSigned);
inline void bookSupplier(Connection &c, const QString &ghsId, Money settleSigned, Money eraseSigned)
{
    bookPartner(c, Partner::Supplier, ghsId, settleSigned, eraseSigned);
}

// ---------------------------------------------------------------- the checks

// Settled and written-off amounts of one line, both as positive sizes,
// against the open amount read inside the writing transaction: more than is
// due is refused, and so is a write-off that leaves something open.
void checkAmounts(const QString &formNo, Money settled, Money erase, Money due);
// The due a window sent with a line (a size) against the open amount read
// inside the writing transaction: a settlement entered against a due that
// another settlement's check has changed since is refused.
void requireSentDue(const QString &formNo, Money sentDue, Money due);
// The source bill a settlement may book on: checked, of the settlement's
// partner. Locked for the check; a save reads it without a lock, since it
// names its bills in line order and locking them there could cross another
// save (the check locks them in number order and tests them again).
Bill sourceBill(Connection &c, const QString &formNo, const QString &partnerId, Partner partner, bool lock = true);

// One line of a settlement by bill: the bill, the settled amount as a size
// and the write-off signed as stored (negative on a return).
struct ByBill {
    QString formNo;
    Money settled;
    Money eraseStored;
};
struct Totals {
    Money settleSigned;
    Money eraseSigned;
};
// Books a settlement by bill: the bills are locked in number order first,
// whatever the line order, so two settlements naming the same bills cannot
// deadlock; each settled amount is spread over its bill's open lines in
// line order; a bill left with nothing open is marked settled with all its
// lines. Does not touch the partner's balance.
Totals settleByBill(Connection &c, const std::vector<ByBill> &lines, const QString &partnerId, Partner partner);

// The open amount of a drug and batch (and room; an empty one takes every
// room) on a bill, and the indexes of the lines that hold it into `group`;
// refuses when the bill holds no such line or is marked settled.
Money openOfDrug(const Bill &bill, const QString &mediId, const QString &batchNo, const QString &room,
                 std::vector<int> *group = nullptr);

// One line of a settlement by drug line, amounts with the source bill's sign.
// An empty `room` takes the drug and batch in every room.
struct ByLine {
    QString mediId;
    QString batchNo;
    QString room;
    Money settled;
    Money erase;
};
// Books each line on the source lines of its drug, batch (and room) in line
// order; a line left with nothing open marks them settled, and the bill is
// marked once none of its lines is open. A line that names no open line of
// the bill is refused.
Totals settleByLine(Connection &c, Bill &bill, const std::vector<ByLine> &lines);

// ---------------------------------------------------------------- settlement headers

// The header of a settlement is written while it is unchecked: refuses a
// checked one, a new number that exists; on a rewrite its lines go.
// Returns whether the header existed.
bool prepareHeader(Connection &c, const QString &table, const QString &noCol, const QString &checkerCol,
                   const QString &detail, const QString &detailNo, const QString &formNo, int newEdit);
// A line is written only to a settlement that exists unchecked; the header
// is locked, so a check running meanwhile finishes first.
void requireOpenHeader(Connection &c, const QString &table, const QString &noCol, const QString &checkerCol,
                       const QString &formNo);
// Stamps the checker once: of two checks exactly one passes.
void stamp(Connection &c, const QString &table, const QString &noCol, const QString &checkerCol, const QString &dateCol,
           const QString &formNo, const QString &userId);
// The browse list of settlements: `sql` (fixed text, no values) gives number,
// partner, due, settled, date, operator and any further columns as they stand;
// the amounts are shown in fen, the date as a day.
RowSet browseList(Connection &c, const QString &sql, const QStringList &captions);

// ---------------------------------------------------------------- a partner's settlement bills

// A partner's two settlement bills as stored: by bill (header `byBill`, key
// <byBill>NO, lines <byBill>Detail) and by drug line (header `byLine`, key
// jkmformno, naming one source bill in `sourceColumn`, lines <byLine>detail
// per drug and batch, and per stock room when `lineRooms`).
struct Settlements {
    Partner partner = Partner::Supplier;
    QString partnerTable;    // "GHS", "Client"
    QString partnerColumn;   // its key: "GHSID", "ClientID"
    QString partnerName;     // "GHSName", "ClientName"
    QString byBill;          // "JKForm", "BJForm"
    QString byLine;          // "jkmform", "bjkmform"
    QString sourceColumn;    // "jhformno", "formno"
    QString indexSuffix;     // the headers' partner index: "GHSID", "Client"
    bool lineRooms = false;
};

// The four tables, as schema step 1 of the partner's settlements.
QString tablesSql(const Settlements &s);

// Writes a settlement's header while it is unchecked: `columns` take
// `values` on every save, `firstColumns` take `firstValues` only when the
// header is new; a rewrite drops its lines (prepareHeader).
void writeHeader(Connection &c, const QString &table, const QString &noCol, const QString &detail, const QString &no,
                 int newEdit, const QStringList &columns, const QVariantList &values,
                 const QStringList &firstColumns = {}, const QVariantList &firstValues = {});

// A settlement header's four sums made the sums of its stored lines, by bill
// signed (a return's line is stored absolute but for its write-off), by line
// as stored (with the source bill's sign).
void sumByBillHeader(Connection &c, const Settlements &s, const QString &no);
void sumByLineHeader(Connection &c, const Settlements &s, const QString &no);

// A settlement names a bill (by line: a drug line, with its room where the
// lines name one) once: a second line of it would settle it twice over.
// Refuses ("重复结款") inside the line writer's transaction.
void requireBillOnce(Connection &c, const Settlements &s, const QString &no, const QString &formNo);
void requireDrugLineOnce(Connection &c, const Settlements &s, const QString &no, const QString &mediId,
                         const QString &batchNo, const QString &room = QString());

// The check of a settlement by bill inside the caller's transaction: the
// checker stamped once, every line booked on its bill (settleByBill), the
// signed totals on the partner.
void checkByBill(Connection &c, const Settlements &s, const QString &no, const QString &userId);

// The lines of a settlement by drug line booked on their source bill
// (settleByLine) and the signed totals on the partner; `each` sees every line
// first and may refuse it. The source bill as booked.
Bill bookByLine(Connection &c, const Settlements &s, const QString &no, const QString &sourceNo, const QString &partnerId,
                const std::function<void(const Bill &, const ByLine &)> &each = {});

// The partner's bills open for settlement, one row each: FormNo, CreateDate,
// Memo (the by-line pickers).
RowSet openBillRows(Connection &c, const QString &partnerId, Partner partner);

// A drug's name, specification and maker ("id-name"), and a unit as
// "id-name".
struct DrugNames {
    QString name, spec, factory, unit;
};
DrugNames namesOf(Connection &c, const QString &mediId, const QString &unitId);

// The printed rows of a by-line settlement from its loaded lines (mediid,
// mediname, spec, factory, unit, quantity, price, formmoney, batchno and the
// four amounts, raw): names as printed, the quantity as it is, the price to
// its own places (three at least), amounts to the fen; the source amount under `amountCaption`.
RowSet byLinePrintRows(const RowSet &loaded, const QString &amountCaption);

// The browse lists of a partner's settlements, newest first.
RowSet browseByBill(Connection &c, const Settlements &s, const QString &partnerCaption);
RowSet browseByLine(Connection &c, const Settlements &s, const QString &partnerCaption, const QString &sourceCaption);
}
