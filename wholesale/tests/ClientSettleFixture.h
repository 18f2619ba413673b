#pragma once
// Rows a client-settlement test needs on top of the return fixture: stock to
// sell, user 0007 with the settlement right 30 but not the check right 31 and
// user 0008 with neither; the settlements written and checked as the windows
// send them.
#include "Procedures.h"
#include "ReturnFixture.h"

namespace ClientSettleFixture {
using SaleFixture::m;

inline void seed(Connection &c)
{
    ReturnFixture::seed(c);
    for (const char *medi : {"D001", "D003", "D005"})
        SaleFixture::putStock(c, QStringLiteral("K01"), QString::fromLatin1(medi), QStringLiteral("B1"), "500");
    SaleFixture::putStock(c, QStringLiteral("K02"), QStringLiteral("D001"), QStringLiteral("B1"), "500");
    SaleFixture::addUser(c, QStringLiteral("0007"), QStringLiteral("0007"), SaleFixture::rights({30}), 1);
    SaleFixture::addUser(c, QStringLiteral("0008"), QStringLiteral("0008"), SaleFixture::rights({24}), 1);
}

// A checked sale: one box of each drug at the given prices, from K01 batch B1.
inline void sale(Connection &c, const QString &no, const QVector<const char *> &prices,
                 const QString &client = QStringLiteral("C01"), bool checked = true)
{
    static const QStringList drugs{QStringLiteral("D001"), QStringLiteral("D003"), QStringLiteral("D005")};
    QVector<SaleFixture::Line> lines;
    for (int i = 0; i < prices.size(); ++i)
        lines.push_back({drugs.at(i), QStringLiteral("B1"), QStringLiteral("HE"), m(prices.at(i)), m("1"), QStringLiteral("K01"), QString()});
    ReturnFixture::sell(c, no, lines, client, checked);
}

// A checked return of one box of D001 at `price` from the sale.
inline void giveBack(Connection &c, const QString &no, const QString &saleNo, const char *price,
                     const QString &client = QStringLiteral("C01"))
{
    ReturnFixture::save(c, ReturnFixture::head(no, saleNo, client),
                        {ReturnFixture::line(QStringLiteral("D001"), QStringLiteral("B1"), QStringLiteral("HE"), price, "1",
                                             QStringLiteral("K01"))});
    if (ReturnFixture::check(c, no) != 0)
        throw DbError(QStringLiteral("return not checked"));
}

inline QVariant mv(Money v) { return QVariant::fromValue(v); }

// A settlement by bill, lines as the grid shows them (a return's negative).
struct BJLine {
    QString formNo;
    Money due, settled, last, erase;
};

inline void saveBJ(Connection &c, const QString &no, const QString &client, const QVector<BJLine> &lines,
                   const QString &user = QStringLiteral("0001"), int newEdit = 1)
{
    Money rest, settle, last, erase;
    for (const BJLine &l : lines) {
        rest += l.due;
        settle += l.settled;
        last += l.last;
        erase += l.erase;
    }
    auto abs = [](Money v) { return v < Money() ? -v : v; };
    Transaction t(c);
    Procedures::call(c, QStringLiteral("Hsp_BJFormadd"),
                     {no, client, mv(rest), mv(settle), mv(last), mv(erase), user, QStringLiteral("备注"), newEdit, 0});
    for (const BJLine &l : lines)
        Procedures::call(c, QStringLiteral("Hsp_BJFormDetailadd"),
                         {no, l.formNo, mv(abs(l.due)), mv(abs(l.settled)), mv(abs(l.last)), mv(l.erase), user, 0});
    t.commit();
}

inline int checkBy(Connection &c, const QString &cmd, const QString &no, const QString &user = QStringLiteral("0001"))
{
    Transaction t(c);
    const int r = DataEnv::instance().execute(cmd, {no, user, 0});
    t.commit();
    return r;
}

// A settlement by drug line, amounts signed as the grid shows them.
struct BMLine {
    QString mediId, batchNo, room;
    Money due, settled, last, erase;
};

inline void saveBM(Connection &c, const QString &no, const QString &source, const QString &client,
                   const QVector<BMLine> &lines, const QString &user = QStringLiteral("0001"))
{
    Money rest, settle, last, erase;
    for (const BMLine &l : lines) {
        rest += l.due;
        settle += l.settled;
        last += l.last;
        erase += l.erase;
    }
    Transaction t(c);
    Procedures::call(c, QStringLiteral("hsp_bjkmformadd"),
                     {no, source, client, mv(rest), mv(settle), mv(last), mv(erase), user, QString(), 0, 1, 0});
    for (const BMLine &l : lines)
        Procedures::call(c, QStringLiteral("Hsp_bJKmFormDetailAdd"),
                         {no, l.mediId, l.batchNo, mv(l.due), mv(l.settled), mv(l.last), mv(l.erase),
                          l.last.isZero() ? 1 : 0, user, 0, l.room});
    t.commit();
}

inline Money clientMoney(Connection &c, const QString &client, const char *column)
{
    return Money::fromStored(
        c.scalar(QStringLiteral("SELECT %1 FROM Client WHERE ClientID = ?").arg(QString::fromLatin1(column)), {client}));
}

// The open amount vBSBTJKInfo shows for a bill, "" when it is not listed.
inline QString openOf(const QString &formNo)
{
    const RowSet rs = DataEnv::instance().open(QStringLiteral("SelBSBTFormInfo"), {formNo});
    return rs.isEmpty() ? QString() : Money::fromStored(rs.value(0, QStringLiteral("RestMoney"))).toString(2);
}

inline QStringList lineSettled(Connection &c, const QString &formNo)
{
    const bool ret = formNo.startsWith(QLatin1String("BT"));
    const RowSet rs = c.query(ret ? QStringLiteral("SELECT settlemoney FROM BTFormDetail WHERE BTFormNO = ? ORDER BY DetailID")
                                  : QStringLiteral("SELECT settlemoney FROM BSFormDetail WHERE BSFormNO = ? ORDER BY DetailID"),
                              {formNo});
    QStringList out;
    for (int i = 0; i < rs.count(); ++i)
        out << Money::fromStored(rs.value(i, 0)).toString(2);
    return out;
}
}
