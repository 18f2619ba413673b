#pragma once
// Confirmation of a received transfer (bill kind 26, "AC"): the receiving
// store writes a bill that repeats the transfer's lines, checks it (the
// goods are booked into each line's receiving room through the stock
// ledger) and marks the transfer confirmed where it was written.
//
// Tables (written only by the procedures below):
//  * FdAcTransform: ACFormNo, TransFormNo (at most one confirmation per
//    transfer: a unique key), FdStock, FromFd, ToFd, CreateDate, Memo,
//    UserID, FdCheckFlag (the checker's user id, empty while unchecked),
//    DBMoney (sum of the stored lines' transfer-price amounts), CheckDate,
//    DcMoney (the same sum: the transfer's own DcMoney, the figure both
//    stores agree on) and FlagDue: 1 while the bill is checked here but the
//    transfer's FdCheckFlag at the source is not yet known to be written;
//  * FdAcTransformdetail: the transfer's line (quantity in its unit and in
//    smallest, base and largest units), its prices and amounts, the
//    receiving room StockID and the sending room FromStockID, and what has
//    been returned of it: THQuan in the line's unit, MinTHQuan, BaseTHQuan,
//    MaxTHQuan per level (kept by the return's check).
//
// Procedures: hsp_FdACTransFormAdd, hsp_FDACTransFormDetailAdd,
// hsp_FdAcTransFormCheck, Lsp_BrowFdACTrans, Lsp_BrowFdACTransFormBydetail
// (head office), Lsp_BrowFDACTransForm (run on the source store's database).
// Commands: FdACTransFormAdd, FDACTransFormDetailAdd, FDacTransFormCheck,
// SelFdAcTransForm, SelFdAcTransFormDetail. Print view vRptDJFDAcTransForm.
#include "Connection.h"
#include "Money.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace FdAcTransServer {
// The bill kind as its numbers are drawn ("AC").
constexpr int FormKind = 26;
// The right that allows checking a confirmation.
constexpr int CheckRight = 12;

// Whether the user is enabled and his group holds `right` now (read as the
// caller's transaction runs, not as it was at the login).
bool userHasRight(Connection &c, const QString &userId, int right);

// What a confirmation line must repeat of its transfer line.
struct LineFacts {
    QString mediId, batchNo, fromStockId, unitId;
    Money quantity;   // in the line's unit (shown in messages)
    Money minQty;     // in smallest units (compared)
    Money salePrice, batchPrice, costPrice;
    Money batchMoney;
    QString usefulDate;   // the expiry day, as the stock is booked with it
};
// The lines of a transfer ("FdTransFormDetail", "FdTransFormByFdDetail": by
// transfer number) or of a confirmation ("FdAcTransformdetail": by its own
// number), as stored.
std::vector<LineFacts> lineFacts(Connection &c, const QString &table, const QString &formNo);
// Throws DbError, naming the drug, unless every confirmed line is a line of
// the transfer (drug, batch, sending room) with its unit, quantity in
// smallest units, prices, amount and expiry, and every transfer line is
// confirmed once.
void requireSameLines(const std::vector<LineFacts> &confirmed, const std::vector<LineFacts> &sent,
                      const QString &transFormNo);

// The answer to a second confirmation of one transfer.
QString alreadyAcceptedText();   // "此药品调拨单已经接收,此单不能再次接收！"

void registerAll();
void registerSchema();
void registerCommands();
// The print view, the layout's delivered columns and the quality record
// of "AC" numbers (hsp_RPTGspDBReport).
void registerPrint();

// One line of a confirmation as the window holds it (the transfer's line).
struct AcLine {
    QString mediId;
    QString batchNo;
    QString unitId;
    Money quantity;       // in the line's unit
    Money salePrice;
    Money batchPrice;     // transfer (wholesale) price
    Money costPrice;
    QString usefulDate;   // "yyyy-MM-dd" or empty
    QString stockId;      // receiving room
    QString fromStockId;  // sending room at the source
};

// A confirmation as the window writes it. `acFormNo` empty: a new bill, its
// number drawn by the save and written back here.
struct AcBill {
    QString acFormNo;
    QString transFormNo;
    QString fromFd;       // source store
    QString toFd;         // this store
    QString memo;
    QString operId;       // operator
    Money dbMoney;        // the window's total; the stored lines decide
    std::vector<AcLine> lines;
};

// Writes header and lines through hsp_FdACTransFormAdd and
// hsp_FDACTransFormDetailAdd inside the caller's transaction (a number is
// drawn for a new bill, `bill.acFormNo` set). Throws DbError.
void writeBill(Connection &c, AcBill &bill);

enum class Outcome {
    Saved,           // saved, not checked (saveBill)
    Checked,         // checked here and flagged at the source
    CheckedFlagDue,  // checked here; the source's flag is still due (retried later)
    Refused,         // nothing stored anywhere; `message` says why
    Unknown          // a COMMIT failed and the bill could not be found either way
};

// A check whose COMMIT failed and whose outcome this store cannot tell yet.
QString unsettledCheckText(const QString &acFormNo);

struct ConfirmResult {
    Outcome outcome = Outcome::Refused;
    QString acFormNo;     // the bill's number when it was stored
    QString message;      // the refusal or error text (never a password)
};

// Saves the bill in a transaction of its own (the Save button). A failed
// COMMIT is settled by looking the number up.
ConfirmResult saveBill(Connection &local, AcBill &bill);

// Saves (when `bill.lines` is not empty) and checks the confirmation, and
// marks the transfer confirmed: the one routine behind the Check button and
// the check offered after a save.
//  * `source` null (head office): save, check and the flag on
//    FdTransFormByFd in one transaction on `local`;
//  * elsewhere `source` is the sending store's database: (1) there, in a
//    transaction of its own that commits, the transfer header is locked and
//    re-read (checked, not void, not yet confirmed, ToFd = `shopId`), else
//    refused, and marked as being received (AcMark, a token of this
//    attempt: the source then refuses to void it); (2) there the header is
//    locked again and must still carry the token; here the bill is saved and
//    checked, marked FlagDue, and its stored lines must be the transfer's
//    (requireSameLines), else refused; (3) there FdCheckFlag '1' is written
//    and the mark cleared; (4) this store commits, then the source; FlagDue
//    is cleared once the source has committed. A refusal clears the mark.
// `checkerId` needs right 12, tested in the check's transaction.
// `probe`, when given, is called with the step just done (1 after the mark's
// commit, 2 after the check here, 3 after the flag there, 4 after this
// store's commit, 5 after the source's); a throw from it acts as a failure
// at that point (tests).
ConfirmResult confirm(Connection &local, Connection *source, AcBill &bill, const QString &shopId,
                      const QString &checkerId, const std::function<void(int)> &probe = {});

// What the repair road did with one transfer.
enum class Settlement {
    Untouched,   // nothing owed (or the transfer is not at the source)
    Flagged,     // checked here: the flag written there, both marks cleared
    Released,    // nothing booked here: the source's mark cleared
    Conflict     // checked here, but the transfer is void there or its lines
                 // differ: nothing written, the mark here stays
};
// Settles one transfer of `source` to this store under the source's lock:
// a checked confirmation here gets the source's flag (never on a voided
// transfer or one whose lines the confirmation does not repeat), a mark
// without one is cleared. Throws DbError when a database fails.
Settlement settleTransfer(Connection &local, Connection &source, const QString &transFormNo, const QString &shopId);
// The repair road for one source: settles every confirmation of this store
// from `fromFd` still marked FlagDue and, with `marksToo`, every transfer of
// the source to this store still marked as being received. Returns the
// number settled. Called before every listing and when the window opens
// (marks too), and before every check (the owed flags only: another
// workstation's attempt may hold a mark); throws DbError when a database
// fails (nothing is lost: the marks stay for the next call).
int retryFlagsDue(Connection &local, Connection &source, const QString &fromFd, const QString &shopId,
                  bool marksToo = true);
// The sources that have confirmations marked FlagDue (to open each one).
QStringList sourcesWithFlagsDue(Connection &local);

// Whether this store already holds a confirmation of `transFormNo`. A
// checked one first has its flag written at `source` (when given; the head
// office passes null and sets FdTransFormByFd). True: refuse the transfer
// with alreadyAcceptedText().
bool testAccepted(Connection &local, Connection *source, const QString &transFormNo, const QString &shopId);

// The transfers from `fromFd` awaiting confirmation here, for the browse
// list: at the head office (source null) Lsp_BrowFdACTransFormBydetail on
// `local`; elsewhere the due flags are retried first and
// Lsp_BrowFDACTransForm runs on `source`. First column the transfer number.
RowSet browseTransfers(Connection &local, Connection *source, const QString &fromFd, const QString &shopId);

// The transfer's header and lines as the window loads them (only a checked,
// not voided transfer to `shopId` still awaiting confirmation; empty
// otherwise). `headOffice`: read FdTransFormByFd / FdTransFormByFdDetail.
RowSet transferHeader(Connection &c, bool headOffice, const QString &transFormNo, const QString &shopId);
RowSet transferLines(Connection &c, bool headOffice, const QString &transFormNo);
}
