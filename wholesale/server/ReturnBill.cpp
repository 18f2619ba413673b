/*
 * Writes, checks and queries wholesale returns by running named DataEnv commands on the caller's
 * connection. Each call goes through run, which looks the command up, binds the values by position
 * and calls the procedure; write sends the header before its lines, and a throw skips the commit.
 */
#include "ReturnBill.h"
#include "DataEnv.h"
#include "DbError.h"
#include "Procedures.h"

namespace ReturnBill {
namespace {
// A typed command run on the given connection (the window's is `Conn`; a
// second workstation or a test may bring its own).
ProcResult run(Connection &c, const QString &name, const QVariantList &args)
{
    const Command *cmd = DataEnv::command(name);
    if (!cmd)
        throw DbError(QStringLiteral("命令 '%1' 不存在。").arg(name));
    // The command's text is used as a procedure name, so run suits procedure commands only, not
    // selects.
    QVariantList bound = DataEnv::bindArgs(*cmd, args);
    return Procedures::call(c, cmd->text, bound);
}
}

void write(Connection &c, const Header &h, const QVector<Line> &lines, bool newEdit)
{
    Transaction t(c);
    // The order follows BTFormAdd's parameter list. The header's room is sent as a blank, since
    // each line carries its own stockId.
    QVariantList head{h.formNo, h.clientId, QStringLiteral(" "), h.saleNo, QVariant::fromValue(h.shownMoney), h.memo,
                      newEdit ? 1 : 0, 0, h.operId, h.returnerId};
    if (run(c, QStringLiteral("BTFormAdd"), head).ret != 0)
        throw DbError(QStringLiteral("批发退货单[%1]没有保存。").arg(h.formNo));
    for (const Line &l : lines) {
        // Lines at zero or below are passed over without an error, so a bill can end up with a
        // header alone.
        if (l.quantity <= Money())
            continue;
        QVariantList args{h.formNo, l.mediId, l.batchNo, l.unitId, QVariant::fromValue(l.salePrice),
                          QVariant::fromValue(l.saleQuantity), QVariant::fromValue(l.price), QVariant::fromValue(l.quantity),
                          h.operId, 0, l.stockId};
        if (run(c, QStringLiteral("BTFormDetailAdd"), args).ret != 0)
            throw DbError(QStringLiteral("药品[%1]没有保存。").arg(l.mediId));
    }
    t.commit();
}

int check(Connection &c, const QString &formNo, const QString &userId)
{
    Transaction t(c);
    const int r = run(c, QStringLiteral("BTFormCheck"), {formNo, userId, 0}).ret;
    t.commit();
    return r;
}

QVariant allowed(Connection &c, const QString &saleNo, const QString &mediId, const QString &batchNo,
                 const QString &unitId, const QString &stockId)
{
    const RowSet rs = run(c, QStringLiteral("BSFormDetailSel"), {saleNo, mediId, batchNo, unitId, stockId}).rows;
    return rs.isEmpty() ? QVariant() : rs.value(0, 0);
}
}
