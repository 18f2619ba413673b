// Data initialisation: each call empties the tables its subsystems registered
// for it, inside the window's transaction; an error undoes everything.
#include "DataEnv.h"
#include "DataInitTables.h"
#include "DbError.h"
#include "MaintenanceServer.h"
#include "Procedures.h"
#include "UserServer.h"

namespace {
// The totals kept on partners and members that only bills feed: they go with
// the bills, or a client would keep a balance no bill stands behind.
const char *const BillTotals[] = {
    "UPDATE Client SET SaleMoney = 0, THMoney = 0, SettleMoney = 0, EraseMoney = 0",
    "UPDATE GHS SET JHMoney = 0, THMoney = 0, SettleMoney = 0, EraseMoney = 0",
    "UPDATE HyInfo SET HyXfMoney = 0, HyJf = 0",
};

// hsp_DeleteBaseInfo(@TableName, @WithTrans, @OperID): the name only chooses
// among the registered lists; a name nobody registered is refused.
ProcResult hsp_DeleteBaseInfo(Connection &c, QVariantList &args)
{
    const QString name = Procedures::argText(args, 0).trimmed();
    const QString operId = Procedures::argText(args, 2).trimmed();
    DataInitTables::requireOperator(c, operId);
    if (!DataInitTables::hasBase(name))
        throw DbError(QStringLiteral("没有可以初始化的基本信息：%1").arg(name));
    // The users go but the first administrator: an operator other than him
    // would delete his own account while logged in.
    if (name.compare(QLatin1String("Users"), Qt::CaseInsensitive) == 0) {
        const QString refusal = MaintenanceServer::usersInitRefusal(operId);
        if (!refusal.isEmpty())
            throw DbError(refusal);
    }
    DataInitTables::empty(c, DataInitTables::base(name));
    return ProcResult::ok(0);
}

// hsp_DeleteUseData(@WithTrans, @OperID): the bills and bookings of every
// subsystem, and the totals they summed, in one transaction.
ProcResult hsp_DeleteUseData(Connection &c, QVariantList &args)
{
    DataInitTables::requireOperator(c, Procedures::argText(args, 1));
    Transaction t(c);
    DataInitTables::empty(c, DataInitTables::useData());
    for (const char *sql : BillTotals)
        c.exec(QString::fromLatin1(sql));
    t.commit();
    return ProcResult::ok(0);
}

// hsp_ResetFormNoBase(@Kind): the number counters that go with emptied data.
// "Bill": every bill-number counter; "GHS", "Factory", "Client", "Medi": the
// code counter starts again at 00001; "Pack": the packaging-rule counter goes.
ProcResult hsp_ResetFormNoBase(Connection &c, QVariantList &args)
{
    const QString kind = Procedures::argText(args, 0).trimmed();
    static const QHash<QString, QString> restart = {{QStringLiteral("GHS"), QStringLiteral("GHSAAAAA")},
                                                    {QStringLiteral("Factory"), QStringLiteral("FACTORYA")},
                                                    {QStringLiteral("Client"), QStringLiteral("CLIENTAA")},
                                                    {QStringLiteral("Medi"), QStringLiteral("Medi")}};
    if (kind == QLatin1String("Bill"))
        c.exec(QStringLiteral("DELETE FROM FormNoBase WHERE LENGTH(FormType) = 6"));
    else if (kind == QLatin1String("Pack"))
        c.exec(QStringLiteral("DELETE FROM FormNoBase WHERE FormType = ?"), {QStringLiteral("PACK")});
    else if (restart.contains(kind))
        c.exec(QStringLiteral("UPDATE FormNoBase SET FormNo = ? WHERE FormType = ?"),
               {QStringLiteral("00001"), restart.value(kind)});
    else
        throw DbError(QStringLiteral("未知的编号类型：%1").arg(kind));
    return ProcResult::ok(0);
}
}

QString MaintenanceServer::usersInitRefusal(const QString &operId)
{
    if (operId.trimmed() == UserServer::AdminUser)
        return QString();
    return QStringLiteral("不能删除此用户或用户组：初始化用户信息会删除当前登录的用户（%1），只有用户%2可以初始化用户信息。")
        .arg(operId.trimmed(), UserServer::AdminUser);
}

void MaintenanceServer::registerDataInit()
{
    Procedures::add(QStringLiteral("hsp_DeleteBaseInfo"), hsp_DeleteBaseInfo);
    Procedures::add(QStringLiteral("hsp_DeleteUseData"), hsp_DeleteUseData);
    Procedures::add(QStringLiteral("hsp_ResetFormNoBase"), hsp_ResetFormNoBase);
    const CmdParam withTrans{QStringLiteral("@WithTrans"), ParamType::Int};
    const CmdParam operId{QStringLiteral("@OperID"), ParamType::Text, 4};
    DataEnv::addCommand({QStringLiteral("DeleteBaseInfo"), CmdKind::Procedure, QStringLiteral("hsp_DeleteBaseInfo"),
                         {{QStringLiteral("@TableName"), ParamType::Text, 20}, withTrans, operId}, false});
    DataEnv::addCommand({QStringLiteral("DeleteUseData"), CmdKind::Procedure, QStringLiteral("hsp_DeleteUseData"),
                         {withTrans, operId}, false});
    DataEnv::addCommand({QStringLiteral("DeleteStock"), CmdKind::Procedure, QStringLiteral("hsp_DeleteStock"),
                         {withTrans, operId}, false});
    DataEnv::addCommand({QStringLiteral("ResetFormNoBase"), CmdKind::Procedure, QStringLiteral("hsp_ResetFormNoBase"),
                         {{QStringLiteral("@Kind"), ParamType::Text, 10}}, false});
}
