/*
 * Lets clients browse the operation log and purge a range of it. registerAll binds the purge
 * procedure to its name and adds the commands, one of which refers to that procedure by the same
 * name. The purge checks the range, then the user's right, and flags rows that both select
 * commands then leave out.
 */
#include "OperLogServer.h"
#include "Connection.h"
#include "DataEnv.h"
#include "DbError.h"
#include "Procedures.h"
#include "UserServer.h"

#include <QDateTime>

namespace {
// A missing argument or unreadable text gives an invalid time, which the caller has to test for.
QDateTime argTime(const QVariantList &args, int i)
{
    const QVariant v = i < args.size() ? args.at(i) : QVariant();
    QDateTime t = v.toDateTime();
    if (!t.isValid())
        t = QDateTime::fromString(v.toString().trimmed(), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    return t;
}

// hsp_SetDelOperLog(@StartTime, @EndTime, @UserID): marks the shown entries
// of the range, both ends taken whole to the second, as removed. Only a user
// holding the purge right may run it; the result is the number marked.
ProcResult hsp_SetDelOperLog(Connection &c, QVariantList &args)
{
    const QDateTime start = argTime(args, 0);
    const QDateTime end = argTime(args, 1);
    const QString user = Procedures::argText(args, 2).trimmed();
    if (!start.isValid() || !end.isValid() || end < start)
        throw DbError(QStringLiteral("所选日期不能为空,不得小于其始日期!"));
    Transaction t(c);
    if (!UserServer::holds(UserServer::userRights(c, user), UserServer::RightDelOperLog))
        throw DbError(QStringLiteral("你没有此权限！！"));
    // Fractions of a second are cut and the end moves to the next full second, which the query
    // excludes. An end of 10:20:30.250 becomes 10:20:31, so an entry at 10:20:30.999 is still
    // marked.
    const QDateTime from(start.date(), QTime(start.time().hour(), start.time().minute(), start.time().second()));
    const QDateTime to = QDateTime(end.date(), QTime(end.time().hour(), end.time().minute(), end.time().second())).addSecs(1);
    // Asking for IsDel = 0 keeps entries marked earlier out of the returned count.
    const int n = c.exec(QStringLiteral("UPDATE OperationLog SET IsDel = 1 WHERE IsDel = 0 AND CreateDate >= ? AND CreateDate < ?"),
                         {from, to});
    t.commit();
    return ProcResult::ok(n);
}

void registerCommands()
{
    DataEnv::addCommand({QStringLiteral("BrowOperLog"), CmdKind::Select,
                         QStringLiteral("SELECT UserID AS \"操作员编码\", MechineName AS \"计算机名称\", Operation AS \"操作\", "
                                        "CreateDate AS \"生成日期\" FROM OperationLog WHERE IsDel = 0 ORDER BY CreateDate, LogID"),
                         {}, true});
    // With no shown entries, MIN still returns one row, holding NULL.
    DataEnv::addCommand({QStringLiteral("SelStartTime"), CmdKind::Select,
                         QStringLiteral("SELECT MIN(CreateDate) AS StartTime FROM OperationLog WHERE IsDel = 0"), {}, true});
    DataEnv::addCommand({QStringLiteral("DelOperLog"), CmdKind::Procedure, QStringLiteral("hsp_SetDelOperLog"),
                         {{QStringLiteral("@StartTime"), ParamType::DateTime},
                          {QStringLiteral("@EndTime"), ParamType::DateTime},
                          {QStringLiteral("@UserID"), ParamType::Text, 4}},
                         false});
}
}

namespace OperLogServer {
QString purgeEntry(const QString &start, const QString &end)
{
    return QStringLiteral("清操作日志！") + start + QStringLiteral(" 至 ") + end;
}

void registerAll()
{
    Procedures::add(QStringLiteral("hsp_SetDelOperLog"), hsp_SetDelOperLog);
    registerCommands();
}
}
