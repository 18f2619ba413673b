#pragma once
// Rows a gifts-out test needs on top of the sale fixture (drugs D001, D003
// batch-managed, the bundle G01, users 0002 without right 64, 0003 disabled):
// gift room Z1 (StockType 3), gift stock put through the ledger, members on a
// member database, and the save and check of a gift bill.
#include "GiftBill.h"
#include "SaleFixture.h"
#include "TestSupport.h"

namespace GiftFixture {
using SaleFixture::m;

inline void seed(Connection &c)
{
    SaleFixture::seed(c);
    c.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName, StockType) VALUES ('Z1', '赠品库', 3)"));
    c.exec(QStringLiteral("INSERT INTO StockList (StockID, StockName, StockType) VALUES ('Z2', '二号赠品库', 3)"));
    // Points per unit: D001 10, D003 5.
    c.exec(QStringLiteral("UPDATE MediInfo SET HyJf = ? WHERE MediID = 'D001'"), {m("10").toStored()});
    c.exec(QStringLiteral("UPDATE MediInfo SET HyJf = ? WHERE MediID = 'D003'"), {m("5").toStored()});
}

// Opening gift stock, through the ledger, in boxes.
inline void putGift(Connection &c, const QString &stockId, const QString &mediId, const QString &batch, const char *boxes)
{
    Transaction t(c);
    StockLedger ledger(c, StockLedgerTypes::StockTable::Gift);
    ledger.add(StockLine{stockId, mediId, batch.isNull() ? QStringLiteral("") : batch, QDate(2028, 6, 30), m(boxes),
                         QStringLiteral("HE"), StockLedgerTypes::UnitLevel::Base});
    t.commit();
}

inline Money giftMin(Connection &c, const QString &stockId, const QString &mediId, const QString &batch = QString())
{
    const QVariant v = c.scalar(QStringLiteral("SELECT MinConvert FROM StockZp WHERE StockID = ? AND MediID = ? AND BatchNo = ?"),
                                {stockId, mediId, batch.isNull() ? QStringLiteral("") : batch});
    return v.isValid() ? Money::fromStored(v) : Money();
}

inline void addMember(Connection &member, const QString &hyId, const QString &name, const char *points)
{
    member.exec(QStringLiteral("INSERT INTO HyInfo (HyID, HyName, HyJf, HyXfMoney, UsingFlag) VALUES (?, ?, ?, 0, '0')"),
                {hyId, name, m(points).toStored()});
}

inline Money memberPoints(Connection &member, const QString &hyId)
{
    return Money::fromStored(member.scalar(QStringLiteral("SELECT HyJf FROM HyInfo WHERE HyID = ?"), {hyId}));
}

inline int deductions(Connection &member, const QString &formNo)
{
    return member.scalar(QStringLiteral("SELECT COUNT(*) FROM HyMoneyBooking WHERE FormNo = ? AND Kind = 2"), {formNo}).toInt();
}

inline GiftBill::Header head(const QString &formNo, int use = 3, const QString &hyId = QStringLiteral("H001"))
{
    GiftBill::Header h;
    h.formNo = formNo;
    h.operId = QStringLiteral("0001");
    h.salerId = QStringLiteral("0001");
    h.jkfs = QString::number(use);
    h.hyId = hyId;
    return h;
}

inline GiftBill::Line line(const QString &mediId, const char *qty, const char *points = "10",
                           const QString &stockId = QStringLiteral("Z1"), const QString &batch = QString(),
                           const QString &unit = QStringLiteral("HE"))
{
    return GiftBill::Line{mediId, batch, unit, m("1"), m(qty), stockId, m(points)};
}

inline void save(Connection &c, const GiftBill::Header &h, const QVector<GiftBill::Line> &lines, bool newEdit = true,
                 const QString &userId = QStringLiteral("0001"))
{
    Transaction t(c);
    GiftBill::write(c, h, lines, newEdit, userId);
    t.commit();
}

// The check in its own transaction, committed when it passed; then, for a
// member database of its own, the points settled.
inline int check(Connection &c, const QString &formNo, const GiftBill::MemberDb &member,
                 const QString &userId = QStringLiteral("0001"))
{
    int r = 1;
    {
        Transaction t(c);
        r = GiftBill::check(c, formNo, userId, member);
        if (r == 0)
            t.commit();
    }
    if (r == 0 && !member.isStore && member.conn)
        if (!GiftBill::settle(c, member, userId, formNo).undone.isEmpty())
            return 2;
    return r;
}

inline bool isChecked(Connection &c, const QString &formNo)
{
    return !c.scalar(QStringLiteral("SELECT CheckerID FROM ZpZcForm WHERE BSFormNO = ?"), {formNo}).toString().trimmed().isEmpty();
}

// A second store database serving as the member database.
struct MemberStore {
    TestDb db{QStringLiteral("member")};
    Connection conn{QStringLiteral("memberdb")};
    MemberStore() { db.migrate(conn); }
    ~MemberStore() { conn.close(); }
};
}
