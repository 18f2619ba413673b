#pragma once
// Settlement test rows: checked receipts (through the receipt procedures)
// and settlements saved and checked as the windows send them.
#include "ReceiptFixture.h"

#include <QVector>
#include <optional>

namespace SettleFixture {
using ReceiptFixture::m;

// A checked receipt of `ghs` with one line per amount (quantity 1, price =
// amount) of drug D001 in batches "", then D003 in batches B1, B2, ...
inline void receipt(Connection &c, const QString &no, const QVector<Money> &amounts, const QString &ghs = QStringLiteral("G01"),
                    bool checked = true)
{
    QVector<ReceiptFixture::Line> lines;
    for (int i = 0; i < amounts.size(); ++i)
        lines.push_back({i == 0 ? QStringLiteral("D001") : QStringLiteral("D003"),
                         i == 0 ? QString() : QStringLiteral("B%1").arg(i), QStringLiteral("HE"), amounts[i], m("1"),
                         QStringLiteral("K01")});
    ReceiptFixture::Head h;
    h.formNo = no;
    h.ghsId = ghs;
    ReceiptFixture::save(c, h, lines);
    if (checked && ReceiptFixture::check(c, no) != 0)
        throw DbError(QStringLiteral("receipt check failed"));
}

// A checked return of one line (price x quantity) against a receipt, with
// the supplier's returned sum, as a return's check leaves them.
inline void checkedReturn(Connection &c, const QString &no, const QString &jhNo, Money price, Money qty,
                          const QString &mediId = QStringLiteral("D003"), const QString &batch = QStringLiteral("B1"),
                          const QString &ghs = QStringLiteral("G01"))
{
    const Money amount = price * qty;
    c.exec(QStringLiteral("INSERT INTO THForm (THFormNO, JHFormNO, GHSID, THMoney, CreateDate, UserID, CheckerID) "
                          "VALUES (?, ?, ?, ?, ?, '0001', '0001')"),
           {no, jhNo, ghs, amount.toStored(), QDateTime(QDate(2026, 3, 3), QTime(9, 0))});
    c.exec(QStringLiteral("INSERT INTO THFormDetail (THFormNo, MediID, BatchNo, UnitID, THPrice, THQuan, thstockid) "
                          "VALUES (?, ?, ?, 'HE', ?, ?, 'K01')"),
           {no, mediId, batch.isNull() ? QStringLiteral("") : batch, price.toStored(), qty.toStored()});
    c.exec(QStringLiteral("UPDATE GHS SET THMoney = THMoney + ? WHERE GHSID = ?"), {amount.toStored(), ghs});
}

// One settled bill as the by-bill window writes it: amounts as shown
// (a return's negative), stored absolute but for the write-off.
struct JkLine {
    QString formNo;
    Money rest, settle, last, erase;
};

// Header sums as a client may send them, other than its lines'.
struct Sums {
    Money rest, settle, last, erase;
};

inline void saveJK(Connection &c, const QString &no, const QString &ghs, const QVector<JkLine> &lines, int newEdit = 1,
                   const std::optional<Sums> &sent = std::nullopt)
{
    Money rest, settle, last, erase;
    for (const JkLine &l : lines) {
        rest += l.rest;
        settle += l.settle;
        last += l.last;
        erase += l.erase;
    }
    if (sent)
        std::tie(rest, settle, last, erase) = std::tie(sent->rest, sent->settle, sent->last, sent->erase);
    Transaction t(c);
    Procedures::call(c, QStringLiteral("Hsp_JkFormadd"),
                     {no, ghs, rest.toStored(), settle.toStored(), last.toStored(), erase.toStored(),
                      QStringLiteral("0001"), QStringLiteral("备注"), newEdit, 0, QDateTime(QDate(2026, 3, 5), QTime(9, 0))});
    for (const JkLine &l : lines) {
        auto abs = [](Money v) { return v < Money() ? -v : v; };
        Procedures::call(c, QStringLiteral("Hsp_JkFormDetailadd"),
                         {no, l.formNo, abs(l.rest).toStored(), abs(l.settle).toStored(), abs(l.last).toStored(),
                          l.erase.toStored(), QStringLiteral("0001"), 0});
    }
    t.commit();
}

inline int checkCmd(Connection &c, const QString &cmd, const QString &no)
{
    Transaction t(c);
    const int r = DataEnv::instance().execute(cmd, {no, QStringLiteral("0001"), 0});
    t.commit();
    return r;
}

// One by-line bill: per drug line (drug, batch, due, paid, open, written off).
struct JmLine {
    QString mediId, batchNo;
    Money rest, settle, last, erase;
};

// `invoice`: a purchase invoice rather than a payment.
inline void saveJM(Connection &c, const QString &no, const QString &source, const QString &ghs, const QVector<JmLine> &lines,
                   int newEdit = 1, bool invoice = false)
{
    Money rest, settle, last, erase;
    bool allDone = true;
    for (const JmLine &l : lines) {
        rest += l.rest;
        settle += l.settle;
        last += l.last;
        erase += l.erase;
        allDone = allDone && l.last.isZero();
    }
    Transaction t(c);
    Procedures::call(c, QStringLiteral("hsp_jkmformadd"),
                     {no, source, ghs, rest.toStored(), settle.toStored(), last.toStored(), erase.toStored(),
                      QStringLiteral("0001"), QString(), allDone ? -1 : 0, newEdit, 0, invoice ? 1 : 0});
    for (const JmLine &l : lines)
        Procedures::call(c, QStringLiteral("Hsp_JKmFormDetailAdd"),
                         {no, l.mediId, l.batchNo, l.rest.toStored(), l.settle.toStored(), l.last.toStored(),
                          l.erase.toStored(), l.last.isZero() ? -1 : 0, QStringLiteral("0001"), 0});
    t.commit();
}

inline Money ghsMoney(Connection &c, const QString &col, const QString &ghs = QStringLiteral("G01"))
{
    // The column name is the test's own, never input.
    return Money::fromStored(c.scalar(QStringLiteral("SELECT %1 FROM GHS WHERE GHSID = ?").arg(col), {ghs}));
}

// settlemoney of a receipt's lines in line order.
inline QStringList lineSettled(Connection &c, const QString &no)
{
    QStringList out;
    const RowSet rs = c.query(QStringLiteral("SELECT settlemoney FROM JHFormDetail WHERE JHFormNo = ? ORDER BY DetailID"), {no});
    for (int i = 0; i < rs.count(); ++i)
        out << Money::fromStored(rs.value(i, 0)).toString(2);
    return out;
}

// Open amount of a bill as the by-bill window reads it ("" when not open).
inline QString openOf(const QString &no)
{
    const RowSet rs = DataEnv::instance().open(QStringLiteral("SelJhThFormInfo"), {no});
    return rs.isEmpty() ? QString() : Money::fromStored(rs.value(0, QStringLiteral("RestMoney"))).toString(2);
}
}
