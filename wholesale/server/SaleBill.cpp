#include "SaleBill.h"
#include "DataEnv.h"
#include "DbError.h"
#include "Procedures.h"

namespace SaleBill {
namespace {
// A typed command run on the given connection (the window's is `Conn`; a
// second workstation or a test may bring its own).
int run(Connection &c, const QString &name, const QVariantList &args)
{
    const Command *cmd = DataEnv::command(name);
    if (!cmd)
        throw DbError(QStringLiteral("命令 '%1' 不存在。").arg(name));
    QVariantList bound = DataEnv::bindArgs(*cmd, args);
    return Procedures::call(c, cmd->text, bound).ret;
}
}

void write(Connection &c, const Header &h, const QVector<Line> &lines, bool newEdit, const QString &userId)
{
    Transaction t(c);
    QVariantList head{h.formNo, h.clientId, QString(), QVariant::fromValue(h.shownMoney), h.orderNo, h.memo,
                      newEdit ? 1 : 0, 0, h.operId, h.salerId, h.jkfs, h.editNo};
    if (run(c, QStringLiteral("BSFormAdd"), head) != 0)
        throw DbError(QStringLiteral("批发销售单[%1]没有保存。").arg(h.formNo));
    for (const Line &l : lines) {
        QVariantList args{h.formNo, l.mediId, l.batchNo, l.unitId, QVariant::fromValue(l.price),
                          QVariant::fromValue(l.quantity), l.orderNo, userId, 0, l.stockId};
        if (run(c, QStringLiteral("BSFormDetailAdd"), args) != 0)
            throw DbError(QStringLiteral("药品[%1]没有保存。").arg(l.mediId));
    }
    t.commit();
}

int check(Connection &c, const QString &formNo, const QString &userId)
{
    Transaction t(c);
    const int r = run(c, QStringLiteral("BSFormCheck"), {formNo, 0, userId});
    // A refusal (1) has booked nothing and put the stamp back.
    t.commit();
    return r;
}
}
