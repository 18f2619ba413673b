#pragma once
// The database road of one retail return (kind 11, "ST") against a checked
// sale: the sale's returnable lines, header and lines, the check that puts
// the goods back into stock through the ledger and raises the sale lines'
// returned quantity, and the member's reversal. The return window, its tests
// and the settlement fixtures all go through `confirmInTransaction` /
// `confirmReturn`.
#include "Connection.h"
#include "Money.h"
#include "RowSet.h"

#include <QString>
#include <QVector>

namespace RetailReturn {

struct Header {
    QString formNo;          // empty: a number is drawn (kind 11, "ST") by the confirm
    int newEdit = 1;         // 1 a new bill, 0 the bill is rewritten
    QString saleFormNo;      // the checked sale taken back
    Money thMoney;           // 应返金额 (the server keeps the sum of the written lines)
    Money payMoney;          // 实返金额
    Money chargeMoney;       // 找零金额
    QString userId;          // operator
    QString salerThId;       // return clerk of the header (may be empty)
    QString stockId;         // return stock room of the header (code)
    QString saleType;        // code part of the sale type, "0" to "5"
    QString hyId;            // member id: the sale's member (another is refused)
};

struct Line {
    QString mediId;
    QString batchNo;
    QString unitId;          // unit code
    Money thPrice;           // return price
    Money quantity;          // returned quantity, in the line's unit
    QString stockId;         // the room taking the line back
    QString salerId;         // the line's return clerk
    Money costPrice;
    Money giftQuantity;      // returned gift quantity, in the line's unit
};

// Lsp_SelSaleFormNo: one row per returnable line of a checked sale, columns
// `stockname` (the sale's room name) and `Users` (salesperson "id-name");
// no rows when the sale does not exist, is not checked or is wholly returned.
RowSet saleSummary(Connection &c, const QString &saleFormNo);
// Command SelSaleByFormNo: the sale's lines with a rest to return, in entry
// order: Users, SaleFormNO, MediID, BatchNo, SalePrice (net: price x
// discount / 100), Quantity, AllowTHQuan, MediName, Class ("id-name"),
// Unit ("id-name"), Spec, BatchSale, IsBind, CostPrice; money and
// quantities as Money values.
RowSet returnableLines(Connection &c, const QString &saleFormNo);

// The first line that returns more than the sale still allows: a line that
// matches no line of the sale (drug, batch), or lines whose quantities
// together exceed sold - returned of the sale lines they take back, or whose
// gift quantities exceed what the sale line gave less the gift given back.
struct OverReturn {
    bool found = false;
    int index = -1;          // into the lines given
    QString mediId;
    Money allowed;           // still returnable, in the line's unit (0 for no match)
    bool gift = false;       // the gift quantity is over, not the quantity
};
OverReturn findOverReturn(Connection &c, const QString &saleFormNo, const QVector<Line> &lines);

// What each line refunds when the lines are confirmed now, as the line
// writer stores it: a line spread over the open sale lines it takes back,
// each sale line refunding its amount x returned / sold (the last return the
// remainder), less when the price is below the sale's net price. A line
// that the sale cannot take back shows price x quantity (the confirm refuses
// it). Zero for lines of no quantity.
QVector<Money> refunds(Connection &c, const QString &saleFormNo, const QVector<Line> &lines);

// The member of a sale (empty without one): a return books that member only.
QString saleMember(Connection &c, const QString &saleFormNo);

// Books a return against its member (Hsp_UpateHyMoney, kind 1): the money
// back and the points that the sale's returns together take back, the sale's
// points less those of the goods kept.
bool bookMember(Connection &c, const QString &formNo, Money amount, const QString &hyId, const QString &saleFormNo);

// Inside Hsp_UpateHyMoney: records the booking of return `formNo` of sale
// `saleFormNo` with the points it takes back; false when the return was
// booked before (nothing recorded).
bool recordBooking(Connection &c, const QString &formNo, const QString &hyId, Money amount, const QString &saleFormNo);

// The writers (Hsp_SaleTHFormAdd, Hsp_SaleTHFormDetailAdd) and the check
// (hsp_SaleTHFormCheck); a refusal or failure is raised (DbError).
void writeHeader(Connection &c, const Header &h);
void writeLine(Connection &c, const QString &formNo, const Line &line, const QString &userId);
void checkReturn(Connection &c, const QString &formNo, const QString &userId);

enum class Outcome { Checked, SaveFailed, Failed };

struct Result {
    Outcome outcome = Outcome::Failed;
    QString formNo;          // the number used (drawn here when the header had none)
    QString error;           // for SaveFailed / Failed: the error text
    QStringList dbErrors;
    bool memberBooked = false;   // booked inside the transaction
};

struct Steps {
    Money memberAmount;                   // points basis; no booking when hyId is empty
    bool bookMemberInTransaction = false; // RetailSale::memberInStore()
    bool bookMember = true;               // false when the store sells to members at member price
    QString shopId;                       // store id of a drawn number; empty: this store's own
};

// Inside the caller's transaction: draws the number when h.formNo is empty
// (written back, h.newEdit 1), writes the header and the lines of non-zero
// quantity, checks, and books the member when asked. A database error comes
// back as SaveFailed (number, header, lines) or Failed (check, member); the
// caller rolls back on anything but Checked.
Result confirmInTransaction(Connection &c, Header &h, const QVector<Line> &lines, const Steps &steps);
// The same in a transaction of its own (a number drawn here is taken out of
// h.formNo again when it fails).
Result confirmReturn(Connection &c, Header &h, const QVector<Line> &lines, const Steps &steps);

// Procedures and commands of returns.
void registerAll();

}
