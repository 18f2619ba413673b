#pragma once
// The database road of one retail sale: header, lines, the check that moves
// the stock through the ledger, the member's money and points. The sale
// window, the benchmark and the kill test all go through `confirmSale`
// (or, inside a transaction the caller holds, `confirmInTransaction`).
#include "Connection.h"
#include "Money.h"
#include "RowSet.h"

#include <QDateTime>
#include <QString>
#include <QVector>
#include <functional>

namespace RetailSale {

struct Header {
    QString formNo;          // empty: a number is drawn (kind 10, "SF") by confirmSale
    int newEdit = 1;         // 1 a new bill, 0 the bill is rewritten
    Money totalMoney;        // 应收金额 (sum of the written lines' amounts, recomputed by the server)
    Money payMoney;          // 实收金额
    Money discountRate;      // percent, 100 = none
    Money discountMoney;
    Money eraseMoney;
    Money chargeMoney;       // 找零金额
    QString userId;          // operator
    QString salerId;         // bill salesperson (may be empty)
    QString stockId;         // counter stock room (code)
    QDateTime saleTime;
    QString saleType;        // code part of the sale type, "0" to "5"
    QString hyId;            // member id, empty without a member
};

struct Line {
    QString mediId;
    QString batchNo;
    QString unitId;          // unit code
    Money costPrice;
    Money salePrice;
    Money quantity;          // sold quantity (in the line's unit)
    Money discountRate;      // percent
    QString stockId;         // the line's stock room
    QString salerId;         // the line's salesperson
    Money giftQuantity;
};

// Writes (or, with newEdit 0, rewrites) the header; a failure is raised (DbError).
void writeHeader(Connection &c, const Header &h);
// Appends one line; a failure is raised.
void writeLine(Connection &c, const QString &formNo, const Line &line, const QString &userId);
// Appends the lines in a few statements; all or none, a failure raised.
void writeLines(Connection &c, const QString &formNo, const QVector<Line> &lines, const QString &userId);

// The check (command "SaleFormCheck"): 0 checked and stock taken; non-zero
// when stock is short (nothing taken). A checked bill is refused (raised).
int checkSale(Connection &c, const QString &formNo, const QString &userId, const QString &stockId);
// The lines whose stock is short (hsp_SaleStockQuanCheck): drug, batch, stock
// room name, base unit, sold quantity, stock quantity.
RowSet shortLines(Connection &c, const QString &formNo);

// True when the member connection reaches this store's own database (store
// types 1 and 2): the member booking then joins the sale's transaction on the
// main connection.
bool memberInStore();
// The same for the given store on the given connection (its FdInfo row).
bool memberInStore(Connection &c, const QString &shopId);
// Books a member's money and points (Hsp_UpateHyMoney): kind 0 sale, 1 return.
// At most once per bill and kind; false when it was booked before.
bool bookMember(Connection &c, const QString &formNo, int kind, Money amount, const QString &hyId);

// After the commit: stores the approving pharmacist (zdys, at most 50
// characters) on the bill's prescription lines (drugs whose supervision code
// is in RecipeEthicals); returns the number of lines changed.
int recordPharmacist(Connection &c, const QString &formNo, const QString &pharmacist);

// The audit's mark on a sale (table SaleAuditMark), kept in the store so
// that nothing the audit service owes is lost with the counter: a bill is
// marked Audited before the service audits it, outside any transaction; the
// sale's own transaction turns the mark into RecordOwed; the mark goes once
// the service has recorded the sale, or has withdrawn what an audit queued
// when no audited sale committed. Each counter settles its own marks
// (`station`).
enum class AuditMarkState { Audited = 0, RecordOwed = 1 };
struct AuditMark {
    QString formNo;
    AuditMarkState state = AuditMarkState::Audited;
};
// Marks a bill about to be audited (again: the mark starts over), in a
// transaction of its own unless one is open.
void markAudited(Connection &c, const QString &formNo, const QString &station);
// Inside the sale's transaction: the sale's record is owed.
void markRecordOwed(Connection &c, const QString &formNo);
void clearAuditMark(Connection &c, const QString &formNo);
// This counter's marks, oldest first.
QVector<AuditMark> auditMarks(Connection &c, const QString &station);

enum class Outcome { Checked, SaveFailed, AuditRefused, StockShort, Failed };

struct Result {
    Outcome outcome = Outcome::Failed;
    QString formNo;          // the number used (drawn here when the header had none)
    RowSet shortage;         // for StockShort
    QString error;           // for Failed / SaveFailed: the error text
    QStringList dbErrors;
    bool memberBooked = false;   // booked inside the transaction
};

// The prescription lines of a bill about to be written as the audit view
// VbrowZtcMediSale gives a stored bill's, under the number `formNo`. Empty
// when no line needs the audit.
RowSet auditRows(Connection &c, const QString &formNo, const QDateTime &saleTime, const QVector<Line> &lines);
// A new bill's number drawn and committed on its own (store `shopId`, empty:
// this store's FdInfo row). The audit service keys its queue by the bill
// number and the record of the sale must find it, so a new bill with
// prescription lines gets its number before the audit; the audit itself runs
// outside the sale's transaction. A refused sale leaves the number unused.
QString drawNumberForAudit(Connection &c, const QString &shopId);

// What the road asks of its caller: the prescription audit of the lines
// (given as auditRows gives them; true passes), run before the transaction
// opens so that no counter waits on a pharmacist while this one holds its
// locks, and the member booking amount (the amount due times the member-day
// factor; the booking is skipped when hyId is empty or the store sells to
// members at member price).
struct Steps {
    std::function<bool(const QString &formNo, const RowSet &rows)> audit;   // may be empty: passes
    Money memberAmount;
    bool bookMemberInTransaction = false;               // memberInStore()
    bool recordOwed = false;  // the audit passed: the sale's mark becomes RecordOwed (set by confirmSale itself)
    QString shopId;          // store id of a drawn number; empty: this store's own FdInfo row
};

// Inside the caller's transaction: draws the number when h.formNo is empty
// (written back to h.formNo, h.newEdit 1), writes header and lines, checks,
// books the member when asked (hyId set and bookMemberInTransaction). It does
// not audit: a caller with prescription lines audits before its transaction.
// A database error comes back as SaveFailed (number, header, lines) or Failed
// (audit, check, member) with its text; the caller rolls back on anything but
// Checked and then forgets a number drawn here (it will be drawn again).
Result confirmInTransaction(Connection &c, Header &h, const QVector<Line> &lines, const Steps &steps);
// The same in a transaction of its own, after the audit (AuditRefused, with
// nothing written, when it refuses): committed on Checked, else rolled back
// (a number drawn here is taken out of h.formNo again; Result.formNo keeps it).
// A new bill with prescription lines gets its number before the audit
// (drawNumberForAudit); h.formNo keeps that one after a refusal or failure.
Result confirmSale(Connection &c, Header &h, const QVector<Line> &lines, const Steps &steps);

}
