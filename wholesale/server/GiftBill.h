#pragma once
// A gifts-out bill as the window writes it: the header and its lines through
// the typed commands, in the caller's transaction; the check with the
// member's points; and the settling of points left for a member database that
// is not the store's own. The window and the reliability test write here.
//
// The member's points. When the member database is the store's own, the
// points come off inside the check's transaction: a shortfall refuses the
// check, nothing booked. Otherwise the check first reaches the member
// database and reads the member's points (unreachable or short: refused,
// nothing booked); the check then marks the bill (`HyPending`) in its own
// transaction, and after the commit `settle` takes the points once per bill
// (the member database records the bill and re-tests the points under its
// row lock) and clears the mark. A refusal there undoes the check. A mark left
// by a failure or a crash is settled by the next gift check or the next
// opening of the window, so a checked member gift ends with exactly one
// deduction and an unchecked one with none.
#include "Connection.h"
#include "Money.h"
#include "WholesaleBills.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace GiftBill {

// The right that saves and checks gift bills.
constexpr int Right = 64;
const WholesaleBills::BillTable &table();
// "0-自用方式" to "3-会员赠出".
QString useText(int jkfs);
// The running points total after one more line: total + quantity x points per
// unit, rounded to whole points, halves to the even number.
Money addLinePoints(Money total, Money quantity, Money each);

// The texts of the member road.
QString unreachableText();   // "远程连接服务器时失败，不能使用会员！"
QString shortText();         // "会员的积分不足，不能赠出！"

struct Header {
    QString formNo;
    QString memo;
    QString operId;     // the operator shown on the bill
    QString salerId;
    QString jkfs = QStringLiteral("0");
    Money points;       // what the window shows; the server keeps the sum of the lines
    QString hyId;
};

struct Line {
    QString mediId;
    QString batchNo;
    QString unitId;
    Money price;
    Money quantity;
    QString stockId;
    Money points;       // per unit
};

// Writes (newEdit true) or rewrites the bill, header then lines, in the
// caller's transaction. Throws DbError on a refusal; the caller rolls back.
void write(Connection &c, const Header &h, const QVector<Line> &lines, bool newEdit, const QString &userId);

// Where the member database is: the store's own (`isStore`), or another one
// reached through `conn` (null or closed: unreachable).
struct MemberDb {
    Connection *conn = nullptr;
    bool isStore = false;
};

// The check, in the caller's transaction on the store: 0 checked, 1 refused
// for short stock (the caller rolls back). Throws DbError on a refusal with a
// text. On another member database the points follow with `settle` after the
// caller's commit.
int check(Connection &c, const QString &formNo, const QString &userId, const MemberDb &member);

struct Settled {
    int deducted = 0;      // marks cleared: the points are taken
    int waiting = 0;       // the member database could not be asked: left marked
    QStringList undone;    // bills whose points were refused: their checks undone
};
// Takes the points of every marked bill (or of `formNo` alone) on the member
// database and clears the marks; each bill in a store transaction of its own,
// with its header locked. Not inside a caller's transaction.
Settled settle(Connection &store, const MemberDb &member, const QString &userId, const QString &formNo = QString());
}
