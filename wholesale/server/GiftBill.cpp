#include "GiftBill.h"
#include "DataEnv.h"
#include "DbError.h"
#include "Procedures.h"

namespace GiftBill {
namespace {
int run(Connection &c, const QString &name, const QVariantList &args)
{
    const Command *cmd = DataEnv::command(name);
    if (!cmd)
        throw DbError(QStringLiteral("命令 '%1' 不存在。").arg(name));
    QVariantList bound = DataEnv::bindArgs(*cmd, args);
    return Procedures::call(c, cmd->text, bound).ret;
}

constexpr int MemberUse = 3;

// The settling asks the member database while it holds the bill's header (on
// the embedded engine, the store's write lock). A member connection set up
// without a time limit gets one for that call, as long as the embedded engine
// waits by default, so a member row held elsewhere cannot hold the store.
constexpr int MemberWaitMs = 10000;

void limitMemberWait(Connection &m)
{
    if (m.engine() != Engine::Postgres)
        return;   // the embedded engine's busy timeout always bounds the wait
    const QString ms = QString::number(MemberWaitMs);
    m.query(QStringLiteral("SELECT set_config('lock_timeout', ?, true) WHERE current_setting('lock_timeout') IN ('0', '0ms')"),
            {ms});
    m.query(QStringLiteral("SELECT set_config('statement_timeout', ?, true) "
                           "WHERE current_setting('statement_timeout') IN ('0', '0ms')"),
            {ms});
}

// The member's points on the member database; false when there is no such member.
bool memberPoints(Connection &m, const QString &hyId, Money *points)
{
    const RowSet rs = m.query(QStringLiteral("SELECT HyJf FROM HyInfo WHERE HyID = ?"), {hyId});
    if (rs.isEmpty())
        return false;
    *points = Money::fromStored(rs.value(0, 0));
    return true;
}
}

const WholesaleBills::BillTable &table()
{
    static const WholesaleBills::BillTable t{QStringLiteral("ZpZcForm"), QStringLiteral("BSFormNO"),
                                             QStringLiteral("ZpZcFormDetail"), QStringLiteral("BSFormNO"),
                                             QStringLiteral("赠出单")};
    return t;
}

QString useText(int jkfs)
{
    switch (jkfs) {
    case 0: return QStringLiteral("0-自用方式");
    case 1: return QStringLiteral("1-赠出方式");
    case 2: return QStringLiteral("2-其他方式");
    case 3: return QStringLiteral("3-会员赠出");
    default: return QString();
    }
}

Money addLinePoints(Money total, Money quantity, Money each)
{
    const int64_t raw = (total + quantity * each).raw();
    const int64_t whole = raw / Money::Scale;
    const int64_t rest = raw % Money::Scale;
    int64_t r = whole;
    const int64_t twice = 2 * (rest < 0 ? -rest : rest);
    if (twice > Money::Scale || (twice == Money::Scale && whole % 2 != 0))
        r += rest < 0 ? -1 : 1;
    return Money::fromInt(r);
}

QString unreachableText() { return QStringLiteral("远程连接服务器时失败，不能使用会员！"); }
QString shortText() { return QStringLiteral("会员的积分不足，不能赠出！"); }

void write(Connection &c, const Header &h, const QVector<Line> &lines, bool newEdit, const QString &userId)
{
    Transaction t(c);
    run(c, QStringLiteral("ZpZcFormAdd"),
        {h.formNo, QString(), QString(), 0, QString(), h.memo, newEdit ? 1 : 0, 0, h.operId, h.salerId, h.jkfs,
         QVariant::fromValue(h.points), h.hyId});
    for (const Line &l : lines)
        run(c, QStringLiteral("ZpZcFormDetailAdd"),
            {h.formNo, l.mediId, l.batchNo, l.unitId, QVariant::fromValue(l.price), QVariant::fromValue(l.quantity), QString(),
             userId, 0, l.stockId, QVariant::fromValue(l.points)});
    t.commit();
}

int check(Connection &c, const QString &formNo, const QString &userId, const MemberDb &member)
{
    Transaction t(c);
    const RowSet head = c.query(QStringLiteral("SELECT Jkfs, Hyid, Totalzpjf FROM ZpZcForm WHERE BSFormNO = ?"), {formNo});
    const bool memberGift = !head.isEmpty() && head.value(0, 0).toInt() == MemberUse
                            && !head.value(0, 1).toString().trimmed().isEmpty() && Money::fromStored(head.value(0, 2)) > Money();
    if (memberGift && !member.isStore) {
        // Reached first: a member database that cannot be asked, or a member
        // without the points, refuses the check before anything is booked.
        if (!member.conn || !member.conn->isOpen())
            throw DbError(unreachableText());
        Money held;
        bool found = false;
        try {
            found = memberPoints(*member.conn, head.value(0, 1).toString().trimmed(), &held);
        } catch (const DbError &) {
            throw DbError(unreachableText());
        }
        if (!found)
            throw DbError(QStringLiteral("会员编号不存在！"));
        if (held < Money::fromStored(head.value(0, 2)))
            throw DbError(shortText());
    }
    const int r = run(c, QStringLiteral("ZpZcFormCheck"), {formNo, 0, userId, member.isStore ? 1 : 0});
    t.commit();
    return r;
}

Settled settle(Connection &store, const MemberDb &member, const QString &userId, const QString &formNo)
{
    Settled out;
    QString sql = QStringLiteral("SELECT BSFormNO FROM ZpZcForm WHERE HyPending = 1");
    QVariantList args;
    if (!formNo.isEmpty()) {
        sql += QStringLiteral(" AND BSFormNO = ?");
        args << formNo;
    }
    const RowSet marked = store.query(sql + QStringLiteral(" ORDER BY BSFormNO"), args);
    for (int i = 0; i < marked.count(); ++i) {
        const QString no = marked.value(i, 0).toString().trimmed();
        Transaction t(store);
        const Procedures::BillHeaderState s = Procedures::billHeader(
            store, table().header, table().key, no, true, {QStringLiteral("Hyid"), QStringLiteral("Totalzpjf"), QStringLiteral("HyPending")});
        if (!s.exists || s.row.value(0, QStringLiteral("HyPending")).toInt() != 1) {
            t.commit();   // settled meanwhile by another workstation
            continue;
        }
        const QString hyId = s.row.text(0, QStringLiteral("Hyid")).trimmed();
        const Money points = Money::fromStored(s.row.value(0, QStringLiteral("Totalzpjf")));
        Connection *m = member.isStore ? &store : member.conn;
        bool taken = false;
        bool refused = false;
        if (m && m->isOpen()) {
            try {
                Transaction tm(*m);
                if (!member.isStore)
                    limitMemberWait(*m);
                Procedures::call(*m, QStringLiteral("Hsp_UpateHyMoney"), {no, 2, QVariant::fromValue(points), hyId});
                tm.commit();
                taken = true;   // taken now, or by an earlier run (recorded once per bill)
            } catch (const DbError &) {
                // What does the member database hold now? A lost reply may
                // have come after the booking.
                try {
                    if (m->scalar(QStringLiteral("SELECT Points FROM HyMoneyBooking WHERE FormNo = ? AND Kind = 2"), {no}).isValid()) {
                        taken = true;
                    } else {
                        Money held;
                        refused = !memberPoints(*m, hyId, &held) || held < points;
                    }
                } catch (const DbError &) {
                    // unreachable: the mark stays for the next run
                }
            }
        }
        if (taken) {
            store.exec(QStringLiteral("UPDATE ZpZcForm SET HyPending = 0 WHERE BSFormNO = ?"), {no});
            ++out.deducted;
        } else if (refused) {
            run(store, QStringLiteral("ZpZcFormUndoCheck"), {no, userId});
            out.undone << no;
        } else {
            ++out.waiting;
        }
        t.commit();
    }
    return out;
}
}
