#pragma once
// A wholesale return bill as the window writes it: the header and its lines
// through the typed commands, in the caller's transaction, and the check.
// The window and the tests write returns here.
#include "Connection.h"
#include "Money.h"

#include <QString>
#include <QVector>

namespace ReturnBill {

struct Header {
    QString formNo;
    QString clientId;
    QString saleNo;
    QString memo;
    QString operId;
    QString returnerId;
    Money shownMoney;   // what the window shows; the server keeps the sum of the lines
};

struct Line {
    QString mediId;
    QString batchNo;
    QString unitId;
    Money salePrice;
    Money saleQuantity;
    Money price;
    Money quantity;
    QString stockId;
};

// Writes (newEdit true) or rewrites the bill, header then the lines whose
// quantity is above 0, in the caller's transaction. Throws DbError on a
// refusal; the caller rolls back.
void write(Connection &c, const Header &h, const QVector<Line> &lines, bool newEdit);

// Runs the check command in the caller's transaction: 0 checked. Throws
// DbError on a refusal, with nothing booked.
int check(Connection &c, const QString &formNo, const QString &userId);

// What the sale line may still take back, in the given unit; invalid when
// the checked sale bill has no such line.
QVariant allowed(Connection &c, const QString &saleNo, const QString &mediId, const QString &batchNo,
                 const QString &unitId, const QString &stockId);
}
