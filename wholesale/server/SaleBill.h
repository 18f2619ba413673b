#pragma once
// A wholesale sale bill as the window writes it: the header and its lines
// through the typed commands, in the caller's transaction, and the check.
// The window, the benchmark and the reliability test all write bills here.
#include "Connection.h"
#include "Money.h"

#include <QString>
#include <QVector>

namespace SaleBill {

struct Header {
    QString formNo;
    QString clientId;
    QString orderNo;
    QString memo;
    QString operId;     // the operator shown on the bill
    QString salerId;
    QString jkfs = QStringLiteral("0");   // "0" cash, "1" on account
    Money shownMoney;   // what the window shows; the server keeps the sum of the lines
    int editNo = 0;     // the header's write count a rewrite read (0: not compared)
};

struct Line {
    QString mediId;
    QString batchNo;
    QString unitId;
    Money price;
    Money quantity;
    QString orderNo;
    QString stockId;
};

// Writes (newEdit true) or rewrites the bill, header then lines, in the
// caller's transaction; `userId` is the current user stamped on the lines.
// Throws DbError on a refusal; the caller rolls back.
void write(Connection &c, const Header &h, const QVector<Line> &lines, bool newEdit, const QString &userId);

// Runs the check command in the caller's transaction: 0 checked, any other
// value refused (the caller rolls back). Throws DbError on a refusal with a text.
int check(Connection &c, const QString &formNo, const QString &userId);
}
