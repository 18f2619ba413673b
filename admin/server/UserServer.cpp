/*
 * Guards the saving and deleting of users and user groups on the database side and names the
 * rights they may hold. registerAll hands the schema steps, four procedures and the window's
 * commands to their registries, so a command leads by name to a procedure and from there to a
 * function here. Each procedure reads its arguments by position, opens a transaction, looks the
 * operator up again inside it, tests its rules, writes, and commits last; a refusal is a DbError
 * thrown before the commit. Rights are strings of 0 and 1 tested by position through holds.
 */
#include "UserServer.h"
#include "Connection.h"
#include "DataEnv.h"
#include "DbError.h"
#include "Migrations.h"
#include "Password.h"
#include "Procedures.h"
#include "ShellServer.h"

#include <QDateTime>

namespace {
// The id is both the key in RightIndex and the position in a group's rights string, so renumbering
// one would change what stored groups may do. Right 32 is the character at index 31. Positions 51,
// 52, 54, 56 and 76 to 79 have no entry.
struct NamedRight {
    int id;
    // UTF-8 bytes, which seedRights turns into a QString; the column it goes into is declared with
    // 40 characters.
    const char *name;
};

// One row per right the program tests. A check right follows the right it
// checks and carries "复核" in its name, so the rights list links the two.
const NamedRight kRights[] = {
    {1, "基本信息管理"},         {2, "药品信息管理"},       {3, "设置提成药品"},
    {4, "分店任务管理"},         {5, "订货管理"},           {6, "订货复核"},
    {7, "进货管理"},             {8, "进货复核"},           {9, "退货管理"},
    {10, "退货复核"},            {11, "调拔管理"},          {12, "调拔复核"},
    {13, "报损管理"},            {14, "报损复核"},          {15, "升溢管理"},
    {16, "升溢复核"},            {17, "库存警戒线管理"},    {18, "调整售价"},
    {19, "调价复核"},            {20, "零售管理"},          {21, "零退管理"},
    {22, "批发订单管理"},        {23, "批发订单复核"},      {24, "批发销售"},
    {25, "批发销售复核"},        {26, "批发退货管理"},      {27, "批发退货复核"},
    {28, "进退货结款管理"},      {29, "进退货结款复核"},    {30, "批发结款"},
    {31, "批发结款复核"},        {32, "用户管理"},          {33, "系统设置"},
    {34, "期初库存管理"},        {35, "数据初始化"},        {36, "盘点管理"},
    {37, "每日提示"},            {38, "数据备份与恢复"},    {39, "操作日志"},
    {40, "订货报表"},            {41, "进货报表"},          {42, "退货报表"},
    {43, "库存报表"},            {44, "批发订货报表"},      {45, "销售报表"},
    {46, "结款报表"},            {47, "利润报表"},          {48, "销售分析"},
    {49, "报损报溢报表"},        {50, "查看进价"},          {53, "库存校正"},
    {55, "销售员结账"},          {57, "零售修改售价"},      {58, "零售低于限价销售"},
    {59, "修改成本价"},          {60, "库存变动报表"},      {61, "进项发票管理"},
    {62, "请货管理"},            {63, "分店销售情况查询"},  {64, "赠出管理"},
    {65, "收款员结算"},          {66, "日结算"},            {67, "按药品结款单报表"},
    {68, "会员管理"},            {69, "调价报表"},          {70, "赠品报表"},
    {71, "结算报表"},            {72, "分店数据报表"},      {73, "分店调拨管理"},
    {74, "分店调拨确认"},        {75, "分店信息管理"},      {80, "分店修改单据明细"},
    {81, "清理未复核单据"},      {82, "到期药品分配"},      {83, "修改会员积分余额"},
    {84, "进货单销售打印"},      {85, "删除操作日志"},
};

// Makes the table empty; its rows come with the second migration step. The primary key turns a
// repeated id in kRights into a failed insert instead of two names for one right.
const char *const SchemaV1 = R"SQL(
CREATE TABLE RightIndex (
    RightID INTEGER NOT NULL PRIMARY KEY,
    RightName VARCHAR(40) NOT NULL
);
)SQL";

// Inserts without looking for rows already there, so it needs the fresh table of step 1. A second
// run on the same table would fail at right 1 on the primary key.
void seedRights(Connection &c)
{
    for (const NamedRight &r : kRights)
        c.exec(QStringLiteral("INSERT INTO RightIndex (RightID, RightName) VALUES (?, ?)"),
               {r.id, QString::fromUtf8(r.name)});
}

// Empty unless setAfterUsersDeleted has set it, and shared by the whole process, so whoever sets
// it must also clear it.
std::function<void(Connection &)> g_afterUsersDeleted;

// What the checks know of the caller. It is filled from the database inside the procedure's
// transaction; the window passes nothing but the operator's id.
struct Operator {
    QString group;
    QString rights;
};

// The operator as the database knows it: an enabled user holding the right
// of the user administration, else the call is refused.
Operator requireOperator(Connection &c, const QString &operId)
{
    // An operator without any rights string needs no test of his own: holds is false for each
    // position of an empty string, so he fails the test for right 32 below.
    Operator op{UserServer::userGroup(c, operId), UserServer::userRights(c, operId)};
    if (!UserServer::holds(op.rights, UserServer::RightUserAdmin))
        throw DbError(QStringLiteral("该用户无此权力"));
    return op;
}

// Deletes run for administrators only.
void requireAdminOperator(Connection &c, const QString &operId)
{
    // The right is tested before the group, and both refusals carry the same message, so the
    // caller cannot tell from it which one failed.
    const Operator op = requireOperator(c, operId);
    if (op.group != UserServer::AdminGroup)
        throw DbError(QStringLiteral("该用户无此权力"));
}

QString rightName(Connection &c, int id)
{
    // A position without a row in RightIndex, such as 51, is named by its number, so the refusal
    // still says which right it means.
    const QVariant v = c.scalar(QStringLiteral("SELECT RightName FROM RightIndex WHERE RightID = ?"), {id});
    return v.isValid() ? v.toString() : QString::number(id);
}

// hsp_UpdateUsersGroup(@GroupID, @GroupName, @RightIndex, @NewEdit, @UserID):
// adds (1) or changes (0) a group. Outside the administrators' group nobody
// touches that group or grants a right that they do not hold themselves.
ProcResult hsp_UpdateUsersGroup(Connection &c, QVariantList &args)
{
    const QString groupId = Procedures::argText(args, 0).trimmed();
    const QString name = Procedures::argText(args, 1).trimmed();
    const QString rights = Procedures::argText(args, 2).trimmed();
    // Only 1 means a new group. An empty or unreadable value converts to 0 and is taken as an
    // edit, which then fails if the group does not exist.
    const bool isNew = Procedures::argText(args, 3).toInt() == 1;
    const QString operId = Procedures::argText(args, 4);
    if (groupId.isEmpty())
        throw DbError(QStringLiteral("请填写‘用户组编号’"));
    // The string may be short or empty, since positions past its end count as not held. Other
    // characters are refused here because holds would quietly read them as not held.
    for (QChar ch : rights)
        if (ch != QLatin1Char('0') && ch != QLatin1Char('1'))
            throw DbError(QStringLiteral("用户组权限不合法"));

    Transaction t(c);
    const Operator op = requireOperator(c, operId);
    const bool admin = op.group == UserServer::AdminGroup;
    if (groupId == UserServer::AdminGroup && !admin)
        throw DbError(QStringLiteral("只有系统管理员组的用户才能修改系统管理员组"));
    // Read with the engine's locking suffix, because the rights comparison below relies on the old
    // string staying as read until the update.
    const RowSet old = c.query(QStringLiteral("SELECT RightIndex FROM UsersGroup WHERE GroupID = ?") + Dialect::forUpdate(c.engine()),
                               {groupId});
    if (isNew && !old.isEmpty())
        throw DbError(QStringLiteral("已有此用户组编码（%1）...").arg(groupId));
    if (!isNew && old.isEmpty())
        throw DbError(QStringLiteral("用户组（%1）不存在").arg(groupId));
    // A new group has no earlier rights, so with an empty string here each right set in it counts
    // as newly granted.
    const QString before = old.isEmpty() ? QString() : old.text(0, QStringLiteral("RightIndex")).trimmed();
    if (!admin) {
        // Only positions that turn from 0 to 1 are tested, so rights the group already had may
        // stay though the operator lacks them. With before "0100", rights "0110" and an operator
        // without right 3, position 2 passes as kept and position 3 is refused. Taking rights away
        // is not tested.
        for (int i = 1; i <= rights.size(); ++i)
            if (UserServer::holds(rights, i) && !UserServer::holds(before, i) && !UserServer::holds(op.rights, i))
                throw DbError(QStringLiteral("不能授予您自己没有的权限：%1").arg(rightName(c, i)));
    }
    if (isNew)
        c.exec(QStringLiteral("INSERT INTO UsersGroup (GroupID, GroupName, RightIndex) VALUES (?, ?, ?)"),
               {groupId, name, rights});
    else
        c.exec(QStringLiteral("UPDATE UsersGroup SET GroupName = ?, RightIndex = ? WHERE GroupID = ?"),
               {name, rights, groupId});
    t.commit();
    return ProcResult::ok(0);
}

// hsp_UpdateUsers(@UserID, @GroupID, @UserName, @Enable, @PassWord, @NewEdit,
// @OperID): a new user's password is kept as its hash; an edit keeps the
// stored hash (passwords change only through UpdateUserPassword).
ProcResult hsp_UpdateUsers(Connection &c, QVariantList &args)
{
    const QString userId = Procedures::argText(args, 0).trimmed();
    const QString groupId = Procedures::argText(args, 1).trimmed();
    const QString name = Procedures::argText(args, 2).trimmed();
    // Any number but 0 enables the user; an empty or unreadable value converts to 0 and disables
    // him.
    const int enable = Procedures::argText(args, 3).toInt() != 0 ? 1 : 0;
    // Not trimmed, unlike the ids and the name: blanks at either end belong to the password and go
    // into the hash.
    const QString password = Procedures::argText(args, 4);
    const bool isNew = Procedures::argText(args, 5).toInt() == 1;
    const QString operId = Procedures::argText(args, 6);
    if (userId.isEmpty())
        throw DbError(QStringLiteral("请填写‘用户编号’"));
    // Hashed before the transaction: the hash takes a while, and nothing
    // waits while the write lock is held.
    const QString hash = isNew ? hashPassword(password, PasswordCost::stored(c)) : QString();

    Transaction t(c);
    const Operator op = requireOperator(c, operId);
    const bool admin = op.group == UserServer::AdminGroup;
    const RowSet group = c.query(QStringLiteral("SELECT RightIndex FROM UsersGroup WHERE GroupID = ?"), {groupId});
    if (group.isEmpty())
        throw DbError(QStringLiteral("用户组（%1）不存在").arg(groupId));
    const RowSet old = c.query(QStringLiteral("SELECT GroupID, Enable FROM Users WHERE UserID = ?") + Dialect::forUpdate(c.engine()),
                               {userId});
    if (isNew && !old.isEmpty())
        throw DbError(QStringLiteral("已有此用户(%1)...").arg(userId));
    if (!isNew && old.isEmpty())
        throw DbError(QStringLiteral("用户（%1）不存在").arg(userId));
    // Empty for a new user, so the test below then rests on the target group alone.
    const QString oldGroup = old.isEmpty() ? QString() : old.text(0, QStringLiteral("GroupID")).trimmed();
    // Both ends of a move count: others may neither put a user into the administrators' group nor
    // edit one who is in it already, not even his name.
    if (!admin && (groupId == UserServer::AdminGroup || oldGroup == UserServer::AdminGroup))
        throw DbError(QStringLiteral("只有系统管理员组的用户才能修改系统管理员组"));
    // Putting a user into a group, or enabling him, hands him the group's
    // rights: outside the administrators' group only rights the operator holds.
    const bool gainsRights = isNew || groupId != oldGroup || (enable == 1 && old.value(0, 1).toInt() != 1);
    // A plain change of name gains nothing and passes, even in a group with rights the operator
    // lacks. For a new user the condition above ends at isNew, so the empty row set is never read
    // for its Enable column.
    if (!admin && gainsRights) {
        const QString granted = group.text(0, QStringLiteral("RightIndex")).trimmed();
        // The whole string of the target group is tested, because the user receives all of it at
        // once. A group "011" and an operator without right 3 end in a refusal at position 3.
        for (int i = 1; i <= granted.size(); ++i)
            if (UserServer::holds(granted, i) && !UserServer::holds(op.rights, i))
                throw DbError(QStringLiteral("不能授予您自己没有的权限：%1").arg(rightName(c, i)));
    }
    // Holds for administrators too, and for adding as well as editing. The name of user 0001 can
    // still be changed.
    if (userId == UserServer::AdminUser && (groupId != UserServer::AdminGroup || enable != 1))
        throw DbError(QStringLiteral("用户0001不能移出系统管理员组，也不能停用"));
    // The update leaves Password and CreateDate out, so an edit ignores whatever password the
    // command brought along.
    if (isNew)
        c.exec(QStringLiteral("INSERT INTO Users (UserID, UserName, CreateDate, Enable, Password, GroupID) "
                              "VALUES (?, ?, ?, ?, ?, ?)"),
               {userId, name, QDateTime::currentDateTime(), enable, hash, groupId});
    else
        c.exec(QStringLiteral("UPDATE Users SET UserName = ?, Enable = ?, GroupID = ? WHERE UserID = ?"),
               {name, enable, groupId, userId});
    t.commit();
    return ProcResult::ok(0);
}

// hsp_DeleteUsersGroup(@GroupID, @OperID): a group and its users, together or
// not at all. The administrators' group, a group holding user "0001" or the
// operator's own account stay.
ProcResult hsp_DeleteUsersGroup(Connection &c, QVariantList &args)
{
    const QString groupId = Procedures::argText(args, 0).trimmed();
    const QString operId = Procedures::argText(args, 1).trimmed();
    Transaction t(c);
    requireAdminOperator(c, operId);
    // The query gives a valid value only when the group holds user 0001 or the operator. The
    // administrators' group is named separately and so stays even without such a user.
    if (groupId == UserServer::AdminGroup
        || c.scalar(QStringLiteral("SELECT 1 FROM Users WHERE GroupID = ? AND (UserID = ? OR UserID = ?)"),
                    {groupId, UserServer::AdminUser, operId}).isValid())
        throw DbError(QStringLiteral("不能删除此用户或用户组"));
    // Users go before their group, so no statement leaves a user pointing at a group already gone.
    // An exception from the hook leaves before the commit. An unknown group matches nothing in
    // either delete and still returns 0.
    c.exec(QStringLiteral("DELETE FROM Users WHERE GroupID = ?"), {groupId});
    if (g_afterUsersDeleted)
        g_afterUsersDeleted(c);
    c.exec(QStringLiteral("DELETE FROM UsersGroup WHERE GroupID = ?"), {groupId});
    t.commit();
    return ProcResult::ok(0);
}

// hsp_DeleteUsers(@UserID, @OperID): one user; never "0001" nor the operator.
ProcResult hsp_DeleteUsers(Connection &c, QVariantList &args)
{
    const QString userId = Procedures::argText(args, 0).trimmed();
    const QString operId = Procedures::argText(args, 1).trimmed();
    Transaction t(c);
    requireAdminOperator(c, operId);
    // Compares the trimmed texts, so blanks around an id do not get past the test.
    if (userId == UserServer::AdminUser || userId == operId)
        throw DbError(QStringLiteral("不能删除此用户或用户组"));
    // An id without a row deletes nothing and is still reported as done.
    c.exec(QStringLiteral("DELETE FROM Users WHERE UserID = ?"), {userId});
    t.commit();
    return ProcResult::ok(0);
}

// Short form for text parameters, with the declared length as size; the Byte flags are written out
// in braces where they occur.
CmdParam text(const char *name, int size)
{
    return {QString::fromUtf8(name), ParamType::Text, size};
}

// The parameters of a procedure command must stand in the order in which its function reads them,
// because argText goes by index and not by name. Moving @OperID, for example, would make another
// value the operator.
void registerCommands()
{
    DataEnv::addCommand({QStringLiteral("UserGroupList"), CmdKind::Select,
                         QStringLiteral("SELECT GroupID, GroupName FROM UsersGroup ORDER BY GroupID"), {}, true});
    // No password hash is read into a window.
    DataEnv::addCommand({QStringLiteral("UserInSameGroup"), CmdKind::Select,
                         QStringLiteral("SELECT GroupID, UserID, UserName, CreateDate, Enable FROM Users "
                                        "WHERE GroupID = ? ORDER BY UserID"),
                         {text("Param1", 4)}, true});
    DataEnv::addCommand({QStringLiteral("SelUserGroupOf"), CmdKind::Select,
                         QStringLiteral("SELECT GroupID FROM Users WHERE UserID = ?"), {text("Param1", 4)}, true});
    DataEnv::addCommand({QStringLiteral("SelRight"), CmdKind::Select,
                         QStringLiteral("SELECT RightID, RightName FROM RightIndex ORDER BY RightID"), {}, true});
    // Gives the highest position and not a count: 85 after the seeding, though the table then has
    // 77 rows.
    DataEnv::addCommand({QStringLiteral("SelMaxRight"), CmdKind::Select,
                         QStringLiteral("SELECT MAX(RightID) AS maxrightid FROM RightIndex"), {}, true});
    DataEnv::addCommand({QStringLiteral("SelGroupRight"), CmdKind::Select,
                         QStringLiteral("SELECT RightIndex FROM UsersGroup WHERE GroupID = ?"), {text("Param1", 4)}, true});
    // Here @UserID is the operator who saves, read as argument 4; the group being saved is
    // @GroupID.
    DataEnv::addCommand({QStringLiteral("UpdateUsersGroup"), CmdKind::Procedure, QStringLiteral("hsp_UpdateUsersGroup"),
                         {text("@GroupID", 4), text("@GroupName", 20), text("@RightIndex", 100),
                          {QStringLiteral("@NewEdit"), ParamType::Byte}, text("@UserID", 4)},
                         false});
    DataEnv::addCommand({QStringLiteral("UdateUsers"), CmdKind::Procedure, QStringLiteral("hsp_UpdateUsers"),
                         {text("@UserID", 4), text("@GroupID", 4), text("@UserName", 20),
                          {QStringLiteral("@Enable"), ParamType::Byte}, text("@PassWord", 20),
                          {QStringLiteral("@NewEdit"), ParamType::Byte}, text("@OperID", 4)},
                         false});
    DataEnv::addCommand({QStringLiteral("DeleteUsersGroup"), CmdKind::Procedure, QStringLiteral("hsp_DeleteUsersGroup"),
                         {text("@GroupID", 4), text("@OperID", 4)}, false});
    DataEnv::addCommand({QStringLiteral("DeleteUsers"), CmdKind::Procedure, QStringLiteral("hsp_DeleteUsers"),
                         {text("@UserID", 4), text("@OperID", 4)}, false});
}
}

namespace UserServer {
void setAfterUsersDeleted(std::function<void(Connection &)> hook)
{
    // Passing an empty function takes the hook away again.
    g_afterUsersDeleted = std::move(hook);
}

bool holds(const QString &rights, int right)
{
    // The bounds come first, so that 0, a negative number or a position past the end is false and
    // at() is never asked outside the string. A string of 31 characters gives false for right 32.
    return right >= 1 && right <= rights.size() && rights.at(right - 1) == QLatin1Char('1');
}

QString userRights(Connection &c, const QString &userId)
{
    return ShellServer::enabledUserRights(c, userId);
}

QString userGroup(Connection &c, const QString &userId)
{
    // A missing user gives an invalid value, which turns into an empty string. Enable is not
    // looked at, so the group alone does not show that a user may act; requireOperator tests the
    // rights as well.
    return c.scalar(QStringLiteral("SELECT GroupID FROM Users WHERE UserID = ?"), {userId.trimmed()}).toString().trimmed();
}

void registerAll()
{
    // Step 2 fills the table that step 1 makes, so the numbers must keep this order. These steps
    // make RightIndex only, while the procedures also need Users and UsersGroup.
    Migrations::add(QStringLiteral("adminrights"), 1, QString::fromUtf8(SchemaV1));
    Migrations::add(QStringLiteral("adminrights"), 2, seedRights);
    Procedures::add(QStringLiteral("hsp_UpdateUsersGroup"), hsp_UpdateUsersGroup);
    Procedures::add(QStringLiteral("hsp_UpdateUsers"), hsp_UpdateUsers);
    Procedures::add(QStringLiteral("hsp_DeleteUsersGroup"), hsp_DeleteUsersGroup);
    Procedures::add(QStringLiteral("hsp_DeleteUsers"), hsp_DeleteUsers);
    registerCommands();
}
}
