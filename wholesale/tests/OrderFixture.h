#pragma once
// Orders as the order window writes them, on the sale fixture's rows: the
// header and lines in one transaction, and the check.
#include "SaleFixture.h"

#include <QDate>

namespace OrderFixture {
using SaleFixture::m;

struct Line {
    QString mediId;
    QString unitId = QStringLiteral("HE");
    Money price;
    Money quantity;
    QString batchNo = QString();
};

struct Head {
    QString formNo;
    QString clientId = QStringLiteral("C01");
    QDate orderDate = QDate::currentDate().addDays(5);
    QString memo;
    QString userId = QStringLiteral("0001");
    int newEdit = 1;
    Money shownMoney;   // what the window shows; the server keeps the sum of the lines
};

inline void save(Connection &c, const Head &h, const QVector<Line> &lines)
{
    Transaction t(c);
    DataEnv::instance().execute(QStringLiteral("BSOrderFormAdd"),
                                {h.formNo, h.clientId, h.orderDate, QVariant::fromValue(h.shownMoney), h.memo, h.newEdit, 0,
                                 h.userId});
    for (const Line &l : lines)
        DataEnv::instance().execute(QStringLiteral("BSOrderFormDetailAdd"),
                                    {h.formNo, l.mediId, l.unitId, QVariant::fromValue(l.price),
                                     QVariant::fromValue(l.quantity), 0, h.userId, l.batchNo});
    t.commit();
}

inline int check(Connection &c, const QString &formNo, const QString &userId = QStringLiteral("0001"))
{
    Transaction t(c);
    const int r = DataEnv::instance().execute(QStringLiteral("BSOrderFormCheck"), {formNo, userId, 0});
    t.commit();
    return r;
}

inline QVariant headValue(Connection &c, const QString &formNo, const QString &column)
{
    // `column` is a plain name written in the tests.
    return c.scalar(QStringLiteral("SELECT %1 FROM BSOrderForm WHERE BSOrderFormNo = ?").arg(column), {formNo});
}

inline int lineCount(Connection &c, const QString &formNo)
{
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM BSOrderFormDetail WHERE BSOrderFormNO = ?"), {formNo}).toInt();
}

inline QString refusal(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const DbError &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}
}
